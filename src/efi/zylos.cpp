// Start and stop of the platform access layer: which firmware protocol
// carries PCI configuration, port and memory accesses, and the table of PCI
// root bridges.
#include <stdlib.h>
#include <string.h>

#include "src/efi/zylaccess.h"
#include "src/efi/zylos.h"
#include "src/hwbus_i.h"
#include "src/zylbios.h"

namespace {

// Binds the layer to the firmware and keeps what it finds in module-wide variables that the
// getters hand out. The start picks one of two protocol families by firmware revision: the older
// yields a single Device I/O protocol, the newer a table of root bridges with the bus range of
// each. The matching access set is installed on the way, and its functions come back here for the
// protocol or the current bridge. Release drops the bridge table and closes the default log.
constexpr uint32_t kQwordDescriptorSize = 46;
// Byte offsets inside one descriptor. The maximum begins at 22 because the minimum takes eight
// bytes from 14.
constexpr uint32_t kDescriptorTypeOffset = 3;
constexpr uint32_t kDescriptorMinimumOffset = 14;
constexpr uint32_t kDescriptorMaximumOffset = 22;
// A descriptor list without an end tag must not walk through memory forever.
constexpr uint32_t kMaxDescriptors = 256;
constexpr uint16_t kFullBusRange = 255;

EFI_HANDLE ImageHandle;
uint32_t FirmwareRevision;
EFI_SYSTEM_TABLE *SystemTable;
EFI_BOOT_SERVICES *BootServices;
EFI_DEVICE_IO_PROTOCOL *DeviceIo;
// Owned here: allocated by StartRootBridgeFamily and freed through ForgetRootBridges, which resets
// the count and the current index with it.
ZylRootBridgeEntry *RootBridges;
uint64_t RootBridgeCount;
uint16_t CurrentRootBridge;

uint64_t ReadLittle64(const uint8_t *p) {
  uint64_t v = 0;
  // Goes from the last byte to the first, so p[0] ends in the lowest bits: 0x40, 0x01 and six
  // zeros give 0x140. Reading by bytes also needs no alignment.
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

bool StartDeviceIoFamily() {
  // The device path that holds the end node alone.
  uint8_t endNode[4] = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
  EFI_DEVICE_PATH_PROTOCOL *path = (EFI_DEVICE_PATH_PROTOCOL *)endNode;
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(BootServices->LocateDevicePath(&gEfiDeviceIoProtocolGuid, &path, &handle))) return false;
  ZylInstallDeviceIoAccessSet();
  void *interface = nullptr;
  if (EFI_ERROR(BootServices->HandleProtocol(handle, &gEfiDeviceIoProtocolGuid, &interface)) || interface == nullptr)
    return false;
  DeviceIo = (EFI_DEVICE_IO_PROTOCOL *)interface;
  return true;
}

void ForgetRootBridges() {
  free(RootBridges);
  RootBridges = nullptr;
  RootBridgeCount = 0;
  CurrentRootBridge = 0;
}

bool StartRootBridgeFamily() {
  UINTN size = sizeof(EFI_HANDLE);
  EFI_HANDLE *handles = (EFI_HANDLE *)malloc(size);
  if (handles == nullptr) return false;
  EFI_STATUS status = BootServices->LocateHandle(ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, nullptr, &size, handles);
  // The first call offers room for one handle. With three bridges and 8-byte handles it fails and
  // sets size to 24; the second call fills the new buffer and count becomes 24 / 8 = 3.
  if (status == EFI_BUFFER_TOO_SMALL) {
    free(handles);
    handles = (EFI_HANDLE *)malloc(size);
    if (handles == nullptr) return false;
    status = BootServices->LocateHandle(ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, nullptr, &size, handles);
  }
  uint64_t count = size / sizeof(EFI_HANDLE);
  // After a failed lookup size can still be nonzero, so count alone would not show the failure.
  if (EFI_ERROR(status) || count == 0) {
    free(handles);
    return false;
  }
  RootBridges = (ZylRootBridgeEntry *)calloc((size_t)count, sizeof(ZylRootBridgeEntry));
  if (RootBridges == nullptr) {
    free(handles);
    return false;
  }
  RootBridgeCount = count;
  bool all = true;
  for (uint64_t i = 0; i < count; ++i) {
    void *interface = nullptr;
    if (EFI_ERROR(BootServices->HandleProtocol(handles[i], &gEfiPciRootBridgeIoProtocolGuid, &interface)) ||
        interface == nullptr) {
      all = false;
      break;
    }
    RootBridges[i].Protocol = (EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *)interface;
    ZylGetRootBridgeBusRange(RootBridges[i].Protocol, &RootBridges[i].LowestBus, &RootBridges[i].HighestBus);
  }
  CurrentRootBridge = 0;
  free(handles);
  if (!all) {
    // A partial start leaves nothing behind.
    ForgetRootBridges();
    return false;
  }
  // Installed only with a complete table, so a failed start leaves the access set as it was.
  ZylInstallRootBridgeAccessSet();
  return true;
}

}  // namespace

ZYL_STATUS ZylInitializeOsLayer(EFI_HANDLE image, EFI_SYSTEM_TABLE *systemTable) {
  // Assumes failure; only a started family turns it to 0.
  ZYL_STATUS status = ZylStatusInitializationFailed();
  ImageHandle = image;
  SystemTable = systemTable;
  BootServices = systemTable != nullptr ? systemTable->BootServices : nullptr;
  FirmwareRevision = systemTable != nullptr ? systemTable->Hdr.Revision : 0;

  uint32_t mask = 0;
  // The log is optional: a missing variable or a file that does not open leaves the start to go on
  // without it.
  if (ZylGetDebugMaskFromEnvironment(&mask) && ZylOpenDefaultDebugLogFile() == 0) ZylSetDebugLogMask(mask);

  bool started = false;
  if (BootServices != nullptr) {
    // A repeated start would otherwise lose the old table's memory, and a Device I/O start would
    // keep bridges from the earlier run.
    ForgetRootBridges();
    started = FirmwareRevision < kZylFirmwareRevision110 ? StartDeviceIoFamily() : StartRootBridgeFamily();
  }
  if (started) {
    status = 0;
    ZylInitializeTimers();
    ZylCalibrateTimeStampCounter();
    ZylResetDebugTimeBase();
    ZylClearDmaTable();
  }
  // A new run looks for the configuration window afresh.
  _ZylForgetPciExBaseAddress();
  // This and the resets around it run after a failed start too, so nothing from an earlier run
  // stays in these tables.
  memset(ZylAdapterHandleTable, 0, sizeof ZylAdapterHandleTable);
  ZylClearDeviceIdOverrides();
  memset(PciExpConfigStore, 0, sizeof PciExpConfigStore);
  return status;
}

ZYL_STATUS ZylReleaseOsLayer(void) {
  // The access set stays installed. With the count at 0 the root-bridge functions find no bridge,
  // so reads give all ones and writes false.
  if (RootBridges != nullptr) ForgetRootBridges();
  ZylCloseDefaultDebugLogFile();
  return 0;
}

uint32_t ZylFindRootBridgeBySegment(uint8_t segment) {
  // The first match wins. Without one the answer is index 0, the same as a match on the first
  // bridge.
  for (uint64_t i = 0; i < RootBridgeCount; ++i)
    if (RootBridges[i].Protocol != nullptr && RootBridges[i].Protocol->SegmentNumber == segment) return (uint32_t)i;
  return 0;
}

void ZylGetRootBridgeBusRange(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *protocol, uint16_t *lowestBus, uint16_t *highestBus) {
  uint16_t lowest = 0, highest = kFullBusRange;
  void *resources = nullptr;
  if (protocol != nullptr && !EFI_ERROR(protocol->Configuration(protocol, &resources)) && resources != nullptr) {
    // The walk steps by a fixed 46 bytes, to 0, 46, 92 and so on, and ends at the first bus
    // descriptor. A minimum of 0x40 and a maximum of 0x7F give buses 64 to 127.
    const uint8_t *d = (const uint8_t *)resources;
    // A list without a bus-number descriptor keeps the full range.
    for (uint32_t n = 0; n < kMaxDescriptors && d[0] != ACPI_END_TAG_DESCRIPTOR; ++n, d += kQwordDescriptorSize) {
      if (d[kDescriptorTypeOffset] == ACPI_ADDRESS_SPACE_TYPE_BUS) {
        lowest = (uint16_t)ReadLittle64(d + kDescriptorMinimumOffset);
        highest = (uint16_t)ReadLittle64(d + kDescriptorMaximumOffset);
        break;
      }
    }
  }
  if (lowestBus != nullptr) *lowestBus = lowest;
  if (highestBus != nullptr) *highestBus = highest;
}

EFI_HANDLE ZylGetImageHandle(void) { return ImageHandle; }
uint32_t ZylGetFirmwareRevision(void) { return FirmwareRevision; }
EFI_BOOT_SERVICES *ZylGetBootServices(void) { return BootServices; }
EFI_DEVICE_IO_PROTOCOL *ZylGetDeviceIoProtocol(void) { return DeviceIo; }
uint64_t ZylGetRootBridgeCount(void) { return RootBridgeCount; }
// The pointer leads into the table itself, so it is valid only until the next start or release
// frees that table.
const ZylRootBridgeEntry *ZylGetRootBridge(uint64_t index) {
  return index < RootBridgeCount ? &RootBridges[index] : nullptr;
}
uint16_t ZylGetCurrentRootBridge(void) { return CurrentRootBridge; }
// The index is not checked here; one outside the table makes ZylGetRootBridge return null at the
// next access.
void ZylSetCurrentRootBridge(uint16_t index) { CurrentRootBridge = index; }
