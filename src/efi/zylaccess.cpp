// Port and physical-memory accesses through the firmware protocol chosen at
// start, and the mapping of physical ranges.
#include "src/efi/zylaccess.h"

#include "src/efi/zylos.h"

// Routes port and physical-memory accesses through two tables of function pointers, one for
// platform-wide accesses and one for accesses tied to an adapter. The layer's start fills the
// first table with either the root-bridge functions or the Device I/O functions, and each public
// dispatcher calls the cell for its direction and width. The functions behind the platform cells
// look their protocol up again at each call and keep no state of their own. A read that finds no
// function or no protocol gives all ones and such a write gives false, so no status code reaches
// the caller. Mapping is the identity and only keeps a count.
ZylOsAccessSet ZylOsAccessFunctions;
// Installed separately from the platform table, so adapter accesses can still be without functions
// while platform accesses already work. Static storage starts it with null cells, which the
// adapter dispatchers test for.
ZylAdapterAccessSet ZylAdapterAccessFunctions;

namespace {

// Reads start from all ones, so a read the firmware does not complete never
// hands back an uninitialised value.
template <typename T>
T AllOnes() {
  // The outer cast is needed because ~ works on a promoted int: for uint8_t the inner result is
  // -1, and the cast brings it back to 0xFF.
  return (T)~(T)0;
}

// Picks the width from the operand size. Any size other than 1 or 2 falls to 32 bits, so T must
// not be wider than uint32_t.
template <typename T>
constexpr EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH RootBridgeWidth() {
  return sizeof(T) == 1 ? EfiPciWidthUint8 : sizeof(T) == 2 ? EfiPciWidthUint16 : EfiPciWidthUint32;
}
// The same choice in the older protocol's own enumeration, which is a separate type, so each
// family keeps its own helper.
template <typename T>
constexpr EFI_IO_WIDTH DeviceIoWidth() {
  return sizeof(T) == 1 ? IO_UINT8 : sizeof(T) == 2 ? IO_UINT16 : IO_UINT32;
}

// Looks the bridge up at each access, so ZylSetCurrentRootBridge takes effect with the next one.
// The result is null when the index lies outside the table, which holds for any index once the
// table has been dropped.
EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *CurrentBridge() {
  const ZylRootBridgeEntry *entry = ZylGetRootBridge(ZylGetCurrentRootBridge());
  return entry != nullptr ? entry->Protocol : nullptr;
}

// Root-bridge set.
template <typename T>
T BridgeIoRead(uint16_t port) {
  T value = AllOnes<T>();
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *rb = CurrentBridge();
  // The failure path returns a fresh all-ones value and not the local variable, because a failed
  // call may have written to it.
  if (rb == nullptr || EFI_ERROR(rb->Io.Read(rb, RootBridgeWidth<T>(), port, 1, &value))) return AllOnes<T>();
  return value;
}
template <typename T>
bool BridgeIoWrite(uint16_t port, T value) {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *rb = CurrentBridge();
  // Only EFI_SUCCESS counts as written, so a warning status makes the write false. Reads differ:
  // EFI_ERROR lets a warning pass and the value is returned.
  return rb != nullptr && rb->Io.Write(rb, RootBridgeWidth<T>(), port, 1, &value) == EFI_SUCCESS;
}
template <typename T>
T BridgeMemRead(uint64_t address) {
  T value = AllOnes<T>();
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *rb = CurrentBridge();
  // A count of 1 with T's width asks for one access of that size. Device registers can react
  // differently to one 32-bit read and to four 8-bit reads.
  if (rb == nullptr || EFI_ERROR(rb->Mem.Read(rb, RootBridgeWidth<T>(), address, 1, &value))) return AllOnes<T>();
  return value;
}
template <typename T>
bool BridgeMemWrite(uint64_t address, T value) {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *rb = CurrentBridge();
  return rb != nullptr && rb->Mem.Write(rb, RootBridgeWidth<T>(), address, 1, &value) == EFI_SUCCESS;
}

// Device-I/O set (old firmware).
template <typename T>
T DevIoRead(uint16_t port) {
  T value = AllOnes<T>();
  EFI_DEVICE_IO_PROTOCOL *io = ZylGetDeviceIoProtocol();
  // The protocol can be null here although this set is installed: the Device I/O start installs
  // the functions before it has obtained the pointer.
  if (io == nullptr || EFI_ERROR(io->Io.Read(io, DeviceIoWidth<T>(), port, 1, &value))) return AllOnes<T>();
  return value;
}
template <typename T>
bool DevIoWrite(uint16_t port, T value) {
  EFI_DEVICE_IO_PROTOCOL *io = ZylGetDeviceIoProtocol();
  return io != nullptr && io->Io.Write(io, DeviceIoWidth<T>(), port, 1, &value) == EFI_SUCCESS;
}
template <typename T>
T DevMemRead(uint64_t address) {
  T value = AllOnes<T>();
  EFI_DEVICE_IO_PROTOCOL *io = ZylGetDeviceIoProtocol();
  if (io == nullptr || EFI_ERROR(io->Mem.Read(io, DeviceIoWidth<T>(), address, 1, &value))) return AllOnes<T>();
  return value;
}
template <typename T>
bool DevMemWrite(uint64_t address, T value) {
  EFI_DEVICE_IO_PROTOCOL *io = ZylGetDeviceIoProtocol();
  // The && stops before the call when there is no protocol, so a missing protocol and a refused
  // write give the same false.
  return io != nullptr && io->Mem.Write(io, DeviceIoWidth<T>(), address, 1, &value) == EFI_SUCCESS;
}

}  // namespace

// Replaces the whole table in one assignment, so no cell of the other family is left behind. The
// initialiser is positional and must follow the member order of ZylOsAccessSet. The root-bridge
// start calls this last, once its table is complete.
void ZylInstallRootBridgeAccessSet(void) {
  ZylOsAccessFunctions = ZylOsAccessSet{
      BridgeIoRead<uint8_t>,   BridgeIoRead<uint16_t>,   BridgeIoRead<uint32_t>,
      BridgeIoWrite<uint8_t>,  BridgeIoWrite<uint16_t>,  BridgeIoWrite<uint32_t>,
      BridgeMemRead<uint8_t>,  BridgeMemRead<uint16_t>,  BridgeMemRead<uint32_t>,
      BridgeMemWrite<uint8_t>, BridgeMemWrite<uint16_t>, BridgeMemWrite<uint32_t>,
  };
}

void ZylInstallDeviceIoAccessSet(void) {
  ZylOsAccessFunctions = ZylOsAccessSet{
      DevIoRead<uint8_t>,   DevIoRead<uint16_t>,   DevIoRead<uint32_t>,
      DevIoWrite<uint8_t>,  DevIoWrite<uint16_t>,  DevIoWrite<uint32_t>,
      DevMemRead<uint8_t>,  DevMemRead<uint16_t>,  DevMemRead<uint32_t>,
      DevMemWrite<uint8_t>, DevMemWrite<uint16_t>, DevMemWrite<uint32_t>,
  };
}

// ------------------------------------------------------------ platform dispatchers
// Before start no set is installed: reads give all ones and writes fail.
uint8_t ZylReadPort8(uint16_t port) {
  // There are two different fallbacks: 0 when port access is not available, all ones when it is
  // but no function is installed. ZylIsIoPortAccessAvailable returns 1 on this platform, so the 0
  // does not occur here.
  if (ZylIsIoPortAccessAvailable() != 1) return 0;
  return ZylOsAccessFunctions.PortRead8 ? ZylOsAccessFunctions.PortRead8(port) : AllOnes<uint8_t>();
}
uint16_t ZylReadPort16(uint16_t port) {
  if (ZylIsIoPortAccessAvailable() != 1) return 0;
  return ZylOsAccessFunctions.PortRead16 ? ZylOsAccessFunctions.PortRead16(port) : AllOnes<uint16_t>();
}
uint32_t ZylReadPort32(uint16_t port) {
  if (ZylIsIoPortAccessAvailable() != 1) return 0;
  return ZylOsAccessFunctions.PortRead32 ? ZylOsAccessFunctions.PortRead32(port) : AllOnes<uint32_t>();
}
bool ZylWritePort8(uint16_t port, uint8_t value) {
  // Writes use false for both causes, so a caller cannot tell them from a write the firmware
  // refused.
  if (ZylIsIoPortAccessAvailable() != 1 || !ZylOsAccessFunctions.PortWrite8) return false;
  return ZylOsAccessFunctions.PortWrite8(port, value);
}
bool ZylWritePort16(uint16_t port, uint16_t value) {
  if (ZylIsIoPortAccessAvailable() != 1 || !ZylOsAccessFunctions.PortWrite16) return false;
  return ZylOsAccessFunctions.PortWrite16(port, value);
}
bool ZylWritePort32(uint16_t port, uint32_t value) {
  if (ZylIsIoPortAccessAvailable() != 1 || !ZylOsAccessFunctions.PortWrite32) return false;
  return ZylOsAccessFunctions.PortWrite32(port, value);
}
uint8_t ZylReadMemory8(uint64_t address) {
  // Memory accesses have no availability gate, unlike ports; an installed function is the only
  // condition.
  return ZylOsAccessFunctions.MemoryRead8 ? ZylOsAccessFunctions.MemoryRead8(address) : AllOnes<uint8_t>();
}
uint16_t ZylReadMemory16(uint64_t address) {
  return ZylOsAccessFunctions.MemoryRead16 ? ZylOsAccessFunctions.MemoryRead16(address) : AllOnes<uint16_t>();
}
uint32_t ZylReadMemory32(uint64_t address) {
  return ZylOsAccessFunctions.MemoryRead32 ? ZylOsAccessFunctions.MemoryRead32(address) : AllOnes<uint32_t>();
}
bool ZylWriteMemory8(uint64_t address, uint8_t value) {
  // The && guards the empty cell and also forms the result: false without a function, otherwise
  // what the function returned.
  return ZylOsAccessFunctions.MemoryWrite8 && ZylOsAccessFunctions.MemoryWrite8(address, value);
}
bool ZylWriteMemory16(uint64_t address, uint16_t value) {
  return ZylOsAccessFunctions.MemoryWrite16 && ZylOsAccessFunctions.MemoryWrite16(address, value);
}
bool ZylWriteMemory32(uint64_t address, uint32_t value) {
  return ZylOsAccessFunctions.MemoryWrite32 && ZylOsAccessFunctions.MemoryWrite32(address, value);
}

// ------------------------------------------------------------ adapter dispatchers
uint8_t ZylReadAdapterPort8(ZYL_ADAPTER *adapter, uint16_t port) {
  if (ZylIsIoPortAccessAvailable() != 1) return 0;
  // The adapter is handed on as it came; this level tests only the gate and the cell. Until an
  // adapter set is installed, reads give all ones even if the platform ports already work.
  return ZylAdapterAccessFunctions.PortRead8 ? ZylAdapterAccessFunctions.PortRead8(adapter, port)
                                              : AllOnes<uint8_t>();
}
uint16_t ZylReadAdapterPort16(ZYL_ADAPTER *adapter, uint16_t port) {
  if (ZylIsIoPortAccessAvailable() != 1) return 0;
  return ZylAdapterAccessFunctions.PortRead16 ? ZylAdapterAccessFunctions.PortRead16(adapter, port)
                                              : AllOnes<uint16_t>();
}
uint32_t ZylReadAdapterPort32(ZYL_ADAPTER *adapter, uint16_t port) {
  if (ZylIsIoPortAccessAvailable() != 1) return 0;
  return ZylAdapterAccessFunctions.PortRead32 ? ZylAdapterAccessFunctions.PortRead32(adapter, port)
                                              : AllOnes<uint32_t>();
}
bool ZylWriteAdapterPort8(ZYL_ADAPTER *adapter, uint16_t port, uint8_t value) {
  if (ZylIsIoPortAccessAvailable() != 1 || !ZylAdapterAccessFunctions.PortWrite8) return false;
  return ZylAdapterAccessFunctions.PortWrite8(adapter, port, value);
}
bool ZylWriteAdapterPort16(ZYL_ADAPTER *adapter, uint16_t port, uint16_t value) {
  if (ZylIsIoPortAccessAvailable() != 1 || !ZylAdapterAccessFunctions.PortWrite16) return false;
  return ZylAdapterAccessFunctions.PortWrite16(adapter, port, value);
}
bool ZylWriteAdapterPort32(ZYL_ADAPTER *adapter, uint16_t port, uint32_t value) {
  if (ZylIsIoPortAccessAvailable() != 1 || !ZylAdapterAccessFunctions.PortWrite32) return false;
  return ZylAdapterAccessFunctions.PortWrite32(adapter, port, value);
}
uint8_t ZylReadAdapterMemory8(ZYL_ADAPTER *adapter, uint64_t address) {
  // Served from the adapter table alone: an empty cell does not fall back to the platform-wide
  // memory functions.
  return ZylAdapterAccessFunctions.MemoryRead8 ? ZylAdapterAccessFunctions.MemoryRead8(adapter, address)
                                                : AllOnes<uint8_t>();
}
uint16_t ZylReadAdapterMemory16(ZYL_ADAPTER *adapter, uint64_t address) {
  return ZylAdapterAccessFunctions.MemoryRead16 ? ZylAdapterAccessFunctions.MemoryRead16(adapter, address)
                                                 : AllOnes<uint16_t>();
}
uint32_t ZylReadAdapterMemory32(ZYL_ADAPTER *adapter, uint64_t address) {
  return ZylAdapterAccessFunctions.MemoryRead32 ? ZylAdapterAccessFunctions.MemoryRead32(adapter, address)
                                                 : AllOnes<uint32_t>();
}
bool ZylWriteAdapterMemory8(ZYL_ADAPTER *adapter, uint64_t address, uint8_t value) {
  return ZylAdapterAccessFunctions.MemoryWrite8 && ZylAdapterAccessFunctions.MemoryWrite8(adapter, address, value);
}
bool ZylWriteAdapterMemory16(ZYL_ADAPTER *adapter, uint64_t address, uint16_t value) {
  return ZylAdapterAccessFunctions.MemoryWrite16 && ZylAdapterAccessFunctions.MemoryWrite16(adapter, address, value);
}
bool ZylWriteAdapterMemory32(ZYL_ADAPTER *adapter, uint64_t address, uint32_t value) {
  return ZylAdapterAccessFunctions.MemoryWrite32 && ZylAdapterAccessFunctions.MemoryWrite32(adapter, address, value);
}

// ------------------------------------------------------------ mapping
ZYL_STATUS ZylMapPhysicalMemory(uint64_t *virtualAddress, uint64_t physicalAddress, uint32_t *length) {
  // Both pointers are required, although length is neither read nor changed. A refused call counts
  // nothing, so it must not be followed by an unmap.
  if (virtualAddress == nullptr || length == nullptr) return kZylInvalidParameter;
  *virtualAddress = physicalAddress;
  _ZylCountResource(&ZylResourceCounts::Mappings, 1);
  return 0;
}

// Identity mapping: nothing to undo but the count.
ZYL_STATUS ZylUnmapPhysicalMemory(uint64_t, uint64_t, uint32_t) {
  // Call this once for each successful map: the arguments are not looked at, so nothing else ties
  // the two together.
  _ZylCountResource(&ZylResourceCounts::Mappings, -1);
  return 0;
}

// The port dispatchers compare with exactly 1, so any other value would turn port accesses off:
// reads would give 0 and writes false.
uint8_t ZylIsIoPortAccessAvailable(void) { return 1; }
