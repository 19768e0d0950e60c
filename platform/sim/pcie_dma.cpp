// DMA buffers of the PCI I/O instances running out: after a set number of
// allocations in the run, every further AllocateBuffer fails.
#include <map>

#include "platform/sim/board.h"

namespace sim {
namespace {

uint64_t gFailAfter = 0;
uint64_t gAllocations = 0;
std::map<EFI_PCI_IO_PROTOCOL *, decltype(EFI_PCI_IO_PROTOCOL::AllocateBuffer)> gOriginal;

EFI_STATUS EFIAPI CountedAllocateBuffer(EFI_PCI_IO_PROTOCOL *This, EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType,
                                        UINTN pages, VOID **host, UINT64 attributes) {
  auto original = gOriginal.find(This);
  if (original == gOriginal.end()) return EFI_DEVICE_ERROR;
  if (gFailAfter != 0 && gAllocations >= gFailAfter) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS status = original->second(This, type, memoryType, pages, host, attributes);
  if (status == EFI_SUCCESS) ++gAllocations;
  return status;
}

void Declare() {
  DeclareKey("fault.pcie.dma_fail_after", KeyType::Number, "0",
             "the PCI I/O instances' AllocateBuffer succeeds this many times in the run, then fails with "
             "EFI_OUT_OF_RESOURCES; 0 never");
}

void PowerOn() {
  gOriginal.clear();
  gAllocations = 0;
  gFailAfter = KeyNumber("fault.pcie.dma_fail_after");
}

// Once every PCI I/O instance exists: count their allocations.
void Ready() {
  if (gFailAfter == 0) return;
  EFI_BOOT_SERVICES *bs = SystemTable()->BootServices;
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (bs->LocateHandleBuffer(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &count, &handles) != EFI_SUCCESS) return;
  for (UINTN i = 0; i < count; ++i) {
    EFI_PCI_IO_PROTOCOL *io = nullptr;
    if (bs->HandleProtocol(handles[i], &gEfiPciIoProtocolGuid, (VOID **)&io) != EFI_SUCCESS || io == nullptr) continue;
    if (gOriginal.count(io) != 0) continue;
    gOriginal[io] = io->AllocateBuffer;
    io->AllocateBuffer = CountedAllocateBuffer;
  }
  bs->FreePool(handles);
}

// After the bus driver's instances and their extras.
DeviceRegistrar registrar(Device{"pcie-dma", Declare, PowerOn, nullptr, Ready, 10});

}  // namespace
}  // namespace sim
