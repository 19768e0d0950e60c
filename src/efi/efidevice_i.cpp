// Adapter binding: the OS record, the adapter accessor sets over PCI I/O or
// Device I/O, and the release.
#include "src/efi/efidevice_i.h"

#include "platform/runtime/runtime.h"
#include "src/efi/zylaccess.h"
#include "src/efi/zylos.h"
#include "src/hwbus_i.h"

namespace {

// Binds an adapter to the firmware interface through which its registers are reached, and undoes
// that on release. Initialisation picks Device I/O or PCI I/O by firmware revision, and the chosen
// binder installs the matching accessor set in the shared ZylAdapterAccessFunctions table and
// stores the protocol pointer in the adapter's OS record. The accessors take the adapter on each
// call and look that pointer up again, so one table serves several adapters, and without a bound
// record reads give all ones and writes give false. Release frees the record first and then lets
// the stopped network drivers start again.
constexpr uint64_t kDecodeAttributes = EFI_PCI_DEVICE_ENABLE;  // I/O, memory, bus master

template <typename T>
T AllOnes() {
  // The outer cast matters for narrow types: for uint8_t the operand is promoted to int, so ~0 is
  // -1, and casting back gives 0xFF.
  return (T)~(T)0;
}
template <typename T>
constexpr EFI_PCI_IO_PROTOCOL_WIDTH PciIoWidth() {
  // The width comes from the register type, so the count of 1 passed by the accessors means one
  // element of that size. A type that is neither one nor two bytes wide is treated as 32-bit.
  return sizeof(T) == 1 ? EfiPciIoWidthUint8 : sizeof(T) == 2 ? EfiPciIoWidthUint16 : EfiPciIoWidthUint32;
}
template <typename T>
constexpr EFI_IO_WIDTH DeviceIoWidth() {
  return sizeof(T) == 1 ? IO_UINT8 : sizeof(T) == 2 ? IO_UINT16 : IO_UINT32;
}

EFI_PCI_IO_PROTOCOL *PciIoOf(ZYL_ADAPTER *adapter) {
  // Null covers three cases alike: no adapter, no OS record yet, or a record bound through Device
  // I/O instead.
  ZylOsAdapterRecord *r = ZylGetOsAdapterRecord(adapter);
  return r != nullptr ? r->PciIo : nullptr;
}
EFI_DEVICE_IO_PROTOCOL *DeviceIoOf(ZYL_ADAPTER *adapter) {
  ZylOsAdapterRecord *r = ZylGetOsAdapterRecord(adapter);
  return r != nullptr ? r->DeviceIo : nullptr;
}

// PCI I/O set: the pass-through BAR, so the offset is the absolute port or
// address. Reads start from all ones.
template <typename T>
T PciIoPortRead(ZYL_ADAPTER *adapter, uint16_t port) {
  T value = AllOnes<T>();
  EFI_PCI_IO_PROTOCOL *io = PciIoOf(adapter);
  // On an error the buffer's content is not relied on, so all ones is returned afresh. A caller
  // cannot tell a failed read from a register that really holds all ones.
  if (io == nullptr || EFI_ERROR(io->Io.Read(io, PciIoWidth<T>(), EFI_PCI_IO_PASS_THROUGH_BAR, port, 1, &value)))
    return AllOnes<T>();
  return value;
}
template <typename T>
bool PciIoPortWrite(ZYL_ADAPTER *adapter, uint16_t port, T value) {
  EFI_PCI_IO_PROTOCOL *io = PciIoOf(adapter);
  // Writes count only exact EFI_SUCCESS as done, whereas the reads use EFI_ERROR, which lets
  // warning codes through.
  return io != nullptr &&
         io->Io.Write(io, PciIoWidth<T>(), EFI_PCI_IO_PASS_THROUGH_BAR, port, 1, &value) == EFI_SUCCESS;
}
template <typename T>
T PciIoMemRead(ZYL_ADAPTER *adapter, uint64_t address) {
  T value = AllOnes<T>();
  EFI_PCI_IO_PROTOCOL *io = PciIoOf(adapter);
  if (io == nullptr || EFI_ERROR(io->Mem.Read(io, PciIoWidth<T>(), EFI_PCI_IO_PASS_THROUGH_BAR, address, 1, &value)))
    return AllOnes<T>();
  return value;
}
template <typename T>
bool PciIoMemWrite(ZYL_ADAPTER *adapter, uint64_t address, T value) {
  EFI_PCI_IO_PROTOCOL *io = PciIoOf(adapter);
  return io != nullptr &&
         io->Mem.Write(io, PciIoWidth<T>(), EFI_PCI_IO_PASS_THROUGH_BAR, address, 1, &value) == EFI_SUCCESS;
}

// Device I/O set (older firmware).
template <typename T>
T DevIoPortRead(ZYL_ADAPTER *adapter, uint16_t port) {
  T value = AllOnes<T>();
  EFI_DEVICE_IO_PROTOCOL *io = DeviceIoOf(adapter);
  // Device I/O takes no BAR argument; the port is already absolute, as it is with the pass-through
  // BAR of the PCI I/O set.
  if (io == nullptr || EFI_ERROR(io->Io.Read(io, DeviceIoWidth<T>(), port, 1, &value))) return AllOnes<T>();
  return value;
}
template <typename T>
bool DevIoPortWrite(ZYL_ADAPTER *adapter, uint16_t port, T value) {
  EFI_DEVICE_IO_PROTOCOL *io = DeviceIoOf(adapter);
  return io != nullptr && io->Io.Write(io, DeviceIoWidth<T>(), port, 1, &value) == EFI_SUCCESS;
}
template <typename T>
T DevIoMemRead(ZYL_ADAPTER *adapter, uint64_t address) {
  T value = AllOnes<T>();
  EFI_DEVICE_IO_PROTOCOL *io = DeviceIoOf(adapter);
  if (io == nullptr || EFI_ERROR(io->Mem.Read(io, DeviceIoWidth<T>(), address, 1, &value))) return AllOnes<T>();
  return value;
}
template <typename T>
bool DevIoMemWrite(ZYL_ADAPTER *adapter, uint64_t address, T value) {
  EFI_DEVICE_IO_PROTOCOL *io = DeviceIoOf(adapter);
  return io != nullptr && io->Mem.Write(io, DeviceIoWidth<T>(), address, 1, &value) == EFI_SUCCESS;
}

// Direct set: physical memory through the runtime's primitives; ports have
// no direct form and read as all ones.
template <typename T>
T DirectPortRead(ZYL_ADAPTER *, uint16_t) {
  return AllOnes<T>();
}
template <typename T>
bool DirectPortWrite(ZYL_ADAPTER *, uint16_t, T) {
  // False tells the caller that nothing was written, matching the all-ones answer of the port
  // reads.
  return false;
}
// The adapter serves only as a null guard here. No OS record is consulted, so these reads work
// before an adapter is bound.
uint8_t DirectRead8(ZYL_ADAPTER *a, uint64_t address) { return a ? PhysRead8(address) : 0xFF; }
uint16_t DirectRead16(ZYL_ADAPTER *a, uint64_t address) { return a ? PhysRead16(address) : 0xFFFF; }
uint32_t DirectRead32(ZYL_ADAPTER *a, uint64_t address) { return a ? PhysRead32(address) : 0xFFFFFFFF; }
bool DirectWrite8(ZYL_ADAPTER *a, uint64_t address, uint8_t v) {
  if (a) PhysWrite8(address, v);
  return true;
}
bool DirectWrite16(ZYL_ADAPTER *a, uint64_t address, uint16_t v) {
  if (a) PhysWrite16(address, v);
  return true;
}
bool DirectWrite32(ZYL_ADAPTER *a, uint64_t address, uint32_t v) {
  if (a) PhysWrite32(address, v);
  return true;
}

// Packs the location as Device I/O expects it, with the low byte left zero for the register
// offset. Bus 2, device 3, function 1 gives 0x02000000 | 0x00030000 | 0x00000100 = 0x02030100. The
// casts to 64 bits come before the shifts so that a high bus number cannot reach a sign bit.
uint64_t FirmwarePciAddress(const ZylDeviceLocation *l) {
  return (uint64_t)ZylLocationBus(l) << 24 | (uint64_t)ZylLocationDevice(l) << 16 |
         (uint64_t)ZylLocationFunction(l) << 8;
}

// The device-I/O protocol allocated the path for us: returning it keeps
// repeated opens from leaking pool.
void ForgetDevicePath(ZylOsAdapterRecord *record) {
  EFI_BOOT_SERVICES *bs = ZylGetBootServices();
  if (record->DevicePath != nullptr && bs != nullptr) bs->FreePool(record->DevicePath);
  // Clearing the pointer makes a second call on the same record do nothing.
  record->DevicePath = nullptr;
}

}  // namespace

// Entries are positional: port reads, port writes, memory reads, memory writes, each in 8, 16 and
// 32-bit order. The two install functions below follow the same order.
const ZylAdapterAccessSet ZylDirectAdapterAccessFunctions = {
    DirectPortRead<uint8_t>,  DirectPortRead<uint16_t>,  DirectPortRead<uint32_t>,
    DirectPortWrite<uint8_t>, DirectPortWrite<uint16_t>, DirectPortWrite<uint32_t>,
    DirectRead8,              DirectRead16,              DirectRead32,
    DirectWrite8,             DirectWrite16,             DirectWrite32,
};

// Overwrites the whole shared table, so the set installed last applies to every adapter that goes
// through it, not just the one being bound.
void ZylInstallPciIoAdapterAccessSet(void) {
  ZylAdapterAccessFunctions = ZylAdapterAccessSet{
      PciIoPortRead<uint8_t>,  PciIoPortRead<uint16_t>,  PciIoPortRead<uint32_t>,
      PciIoPortWrite<uint8_t>, PciIoPortWrite<uint16_t>, PciIoPortWrite<uint32_t>,
      PciIoMemRead<uint8_t>,   PciIoMemRead<uint16_t>,   PciIoMemRead<uint32_t>,
      PciIoMemWrite<uint8_t>,  PciIoMemWrite<uint16_t>,  PciIoMemWrite<uint32_t>,
  };
}

void ZylInstallDeviceIoAdapterAccessSet(void) {
  ZylAdapterAccessFunctions = ZylAdapterAccessSet{
      DevIoPortRead<uint8_t>,  DevIoPortRead<uint16_t>,  DevIoPortRead<uint32_t>,
      DevIoPortWrite<uint8_t>, DevIoPortWrite<uint16_t>, DevIoPortWrite<uint32_t>,
      DevIoMemRead<uint8_t>,   DevIoMemRead<uint16_t>,   DevIoMemRead<uint32_t>,
      DevIoMemWrite<uint8_t>,  DevIoMemWrite<uint16_t>,  DevIoMemWrite<uint32_t>,
  };
}

ZylOsAdapterRecord *ZylGetOsAdapterRecord(ZYL_ADAPTER *adapter) {
  return adapter != nullptr ? (ZylOsAdapterRecord *)adapter->OsRecord : nullptr;
}

// The virtual case has to be tested first, because such a location would not pass the later check
// for an interface of its own. In both cases the record only borrows the PCI I/O pointer; release
// does not close or free it.
ZYL_STATUS _ZylBindPciIoProtocolOs(const ZylDeviceLocation *location, ZylOsAdapterRecord *record) {
  // A virtual function's location carries its parent in place of an
  // interface: it reaches its registers through the parent's adapter, and
  // takes its DMA memory through the parent's interface.
  if (location != nullptr && record != nullptr && ZylIsPciIoLocation(location) &&
      location->Virtual.Kind == kZylVirtualKind) {
    ZylDeviceLocation parent = {};
    // The parent is looked up again from its packed slot at bind time. If it is not found or has
    // no interface, binding fails before the shared table or the record is touched.
    if (ZylGetDeviceLocationFromPciExpressSlot(location->Virtual.ParentPacked, &parent) != 0 || parent.PciIo == nullptr)
      return ZylStatusDriverConnectionFailed();
    ZylInstallPciIoAdapterAccessSet();
    record->PciIo = parent.PciIo;
    return 0;
  }
  // Only a location that carries its PCI I/O interface can be bound: a
  // plain one would leave the adapter without any way to its registers.
  if (location == nullptr || record == nullptr || !ZylIsPciIoLocation(location) || location->PciIo == nullptr)
    return ZylStatusDriverConnectionFailed();
  ZylInstallPciIoAdapterAccessSet();
  record->PciIo = location->PciIo;
  // The enable operation adds these attribute bits to those already set. Without memory or I/O
  // decoding the device would not answer register accesses, and without bus mastering it could not
  // do DMA.
  record->PciIo->Attributes(record->PciIo, EfiPciIoAttributeOperationEnable, kDecodeAttributes, nullptr);
  return 0;
}

// Goes from PCI address to device path, from the path to the handle that carries Device I/O, and
// from there to the interface kept in the record. A failure after the path was obtained leaves it
// in the record, and the caller must free it with ForgetDevicePath.
ZYL_STATUS _ZylBindDeviceIoProtocolOs(const ZylDeviceLocation *location, ZylOsAdapterRecord *record) {
  ZYL_STATUS failed = ZylStatusDriverConnectionFailed();
  if (location == nullptr || record == nullptr) return failed;
  ZylInstallDeviceIoAdapterAccessSet();
  record->PciAddress = FirmwarePciAddress(location);
  EFI_DEVICE_IO_PROTOCOL *layerIo = ZylGetDeviceIoProtocol();
  EFI_BOOT_SERVICES *bs = ZylGetBootServices();
  if (layerIo == nullptr || bs == nullptr) return failed;
  if (EFI_ERROR(layerIo->PciDevicePath(layerIo, record->PciAddress, &record->DevicePath)) ||
      record->DevicePath == nullptr)
    return failed;
  // LocateDevicePath advances the pointer it is given past the part it matched. It therefore works
  // on a copy, since record->DevicePath must keep the start of the allocation for FreePool.
  EFI_DEVICE_PATH_PROTOCOL *path = record->DevicePath;
  EFI_HANDLE handle = nullptr;
  void *interface = nullptr;
  if (EFI_ERROR(bs->LocateDevicePath(&gEfiDeviceIoProtocolGuid, &path, &handle)) ||
      EFI_ERROR(bs->HandleProtocol(handle, &gEfiDeviceIoProtocolGuid, &interface)) || interface == nullptr)
    return failed;
  record->DeviceIo = (EFI_DEVICE_IO_PROTOCOL *)interface;
  return 0;
}

// A null adapter or a failed allocation returns the invalid-handle status. Any later failure,
// whether in binding or in stopping the drivers, is folded into the single initialization-failed
// status.
ZYL_STATUS _ZylInitializeAdapterOs(const ZylDeviceLocation *location, ZYL_DEVICE *, ZYL_ADAPTER *adapter,
                                   uint32_t initFlags) {
  ZYL_STATUS status = ZylStatusAdapterHandleInvalid();
  ZylMaskedDebugPrint(kZylDebugEntry | kZylDebugInit, "Entering EFI _ZylInitializeAdapterOs\n");
  if (adapter == nullptr) return status;
  ZylOsAdapterRecord *record =
      (ZylOsAdapterRecord *)ZylAllocateMemory(sizeof(ZylOsAdapterRecord), __FILE__, __LINE__);
  if (record == nullptr) return status;
  ZYL_STATUS bound;
  if (ZylGetFirmwareRevision() < kZylFirmwareRevision110) {
    ZylMaskedDebugPrint(kZylDebugInit, "EFI v1.02 or lower, using device protocol\n");
    bound = _ZylBindDeviceIoProtocolOs(location, record);
  } else {
    ZylMaskedDebugPrint(kZylDebugInit, "EFI v1.1 or higher, using PCI protocol\n");
    bound = _ZylBindPciIoProtocolOs(location, record);
    // The drivers are stopped only once binding has succeeded, so a failed bind never needs a
    // matching start. A refused stop takes the same cleanup path as a failed bind.
    if (bound == 0 && (initFlags & kZylInitStopNetworkDriver)) bound = _ZylStopUefiNetworkDrivers(adapter);
  }
  if (bound != 0) {
    uint64_t first = 0;
    // Signature fills the upper 32 bits and Packed the lower, and the message prints them as two
    // halves. A null location prints as zeros.
    if (location != nullptr) first = (uint64_t)location->Signature << 32 | location->Packed;
    ZylMaskedDebugPrint(kZylDebugInit, "Failed to get IO protocol for PCI device 0x%08X'%08X\n",
                        (unsigned)(first >> 32), (unsigned)first);
    // A failed binding leaves no record behind.
    ForgetDevicePath(record);
    ZylFreeMemory(record, __FILE__, __LINE__);
    return ZylStatusInitializationFailed();
  }
  // The record is attached last, so the adapter never points at one that the failure path has
  // freed.
  adapter->OsRecord = record;
  return 0;
}

ZYL_STATUS _ZylReleaseAdapterOs(ZYL_ADAPTER *adapter) {
  if (adapter == nullptr) return ZylStatusAdapterHandleInvalid();
  ZylOsAdapterRecord *record = ZylGetOsAdapterRecord(adapter);
  if (record != nullptr) {
    ZylMaskedDebugPrint(kZylDebugRelease, "_ZylReleaseAdapterOs: DEVICE_IO %p\n", (void *)record->DeviceIo);
    ZylMaskedDebugPrint(kZylDebugRelease, "                      EFI PCI Addr: 0x%08X'%08X\n",
                        (unsigned)(record->PciAddress >> 32), (unsigned)record->PciAddress);
    ForgetDevicePath(record);
    ZylFreeMemory(record, __FILE__, __LINE__);
    // With the pointer cleared, later register accesses find no record and take the all-ones or
    // false path instead of using freed memory.
    adapter->OsRecord = nullptr;
  }
  // The condition mirrors the one at initialisation, but reads the flags kept in the adapter, so
  // InitFlags must still be intact at release. It stands outside the record check and so also runs
  // for an adapter without a record.
  if (ZylGetFirmwareRevision() >= kZylFirmwareRevision110 && (adapter->InitFlags & kZylInitStopNetworkDriver))
    _ZylStartUefiNetworkDrivers(adapter);
  return 0;
}

// These three hooks hold no state here: nothing is marked, no driver is reported unavailable, and
// requests are answered as not implemented.
bool _ZylMarkAdapterInUseOs(ZYL_ADAPTER *, const ZylDeviceLocation *, uint8_t) { return false; }
bool _ZylIsDriverUnavailableOs(void) { return false; }
ZYL_STATUS _ZylAdapterRequestOs(ZYL_ADAPTER *, void *, void *) { return ZylStatusNotImplemented(); }

bool _ZylHasInterruptOccurredOs(ZYL_ADAPTER *adapter) {
  ZylOsAdapterRecord *record = ZylGetOsAdapterRecord(adapter);
  // The order of the operands matters: without a record there is no vector to ask about, so the
  // pending state is neither checked nor cleared.
  return record != nullptr && ZylCheckAndClearIrqPending(record->InterruptVector);
}
