// The 10/100 module's entry: the device table, identification, the private
// record, initialisation by init-flag level, register access by memory or
// I/O port, start, stop, reset and release, and the slot filler.
#include "adapters/fastether/demby_i.h"

#include <string.h>

#include "src/devicegen_i.h"
#include "src/zylpci.h"

// ------------------------------------------------------------ device table
const ZylDembyDeviceEntry ZylDembyDeviceTable[] = {
    {kDembyVendor, 0x1029, kDembyGeneration0}, {kDembyVendor, 0x1030, kDembyGeneration0},
    {kDembyVendor, 0x1059, kDembyGeneration0}, {kDembyVendor, 0x1209, kDembyGeneration0},
    {kDembyVendor, 0x1229, kDembyGeneration0}, {kDembyVendor, 0x2449, kDembyGeneration2},
    {kDembyVendor, 0x2459, kDembyGeneration2}, {kDembyVendor, 0x1031, kDembyGeneration3},
    {kDembyVendor, 0x1032, kDembyGeneration3}, {kDembyVendor, 0x1033, kDembyGeneration3},
    {kDembyVendor, 0x1034, kDembyGeneration3}, {kDembyVendor, 0x1038, kDembyGeneration3},
    {kDembyVendor, 0x1039, kDembyGeneration4}, {kDembyVendor, 0x103A, kDembyGeneration4},
    {kDembyVendor, 0x103B, kDembyGeneration4}, {kDembyVendor, 0x103C, kDembyGeneration4},
    {kDembyVendor, 0x103D, kDembyGeneration4}, {kDembyVendor, 0x103E, kDembyGeneration4},
    {kDembyVendor, 0x1050, kDembyGeneration5}, {kDembyVendor, 0x1051, kDembyGeneration5},
    {kDembyVendor, 0x1052, kDembyGeneration5}, {kDembyVendor, 0x1053, kDembyGeneration5},
    {kDembyVendor, 0x1054, kDembyGeneration5}, {kDembyVendor, 0x1055, kDembyGeneration5},
    {kDembyVendor, 0x1056, kDembyGeneration5}, {kDembyVendor, 0x1057, kDembyGeneration5},
    {kDembyVendor, 0x1064, kDembyGeneration6}, {kDembyVendor, 0x1065, kDembyGeneration6},
    {kDembyVendor, 0x1066, kDembyGeneration6}, {kDembyVendor, 0x1067, kDembyGeneration6},
    {kDembyVendor, 0x1068, kDembyGeneration6}, {kDembyVendor, 0x1069, kDembyGeneration6},
    {kDembyVendor, 0x106A, kDembyGeneration6}, {kDembyVendor, 0x106B, kDembyGeneration6},
    {kDembyVendor, 0x27DC, kDembyGeneration7}, {kDembyVendor, 0x1091, kDembyGeneration7},
    {kDembyVendor, 0x1092, kDembyGeneration7}, {kDembyVendor, 0x1093, kDembyGeneration7},
    {kDembyVendor, 0x1094, kDembyGeneration7}, {kDembyVendor, 0x1095, kDembyGeneration7},
    {kDembyVendor, 0x10FE, kDembyGeneration7},
};
// Users of the table outside this unit see an array of unknown length, so the row count is worked
// out here, where the size is known.
const uint32_t ZylDembyDeviceTableRows = sizeof(ZylDembyDeviceTable) / sizeof(ZylDembyDeviceTable[0]);
// Adding or removing a row stops the build until this number is changed as well.
static_assert(sizeof(ZylDembyDeviceTable) / sizeof(ZylDembyDeviceTable[0]) == 41, "41 rows");

namespace {

constexpr uint16_t kSpecialDeviceA = 0x1059;
constexpr uint16_t kSpecialDeviceB = 0x04CD;
constexpr uint16_t kPlainSubsystemA = 0x70, kPlainSubsystemB = 0x71;  // not special on device B
constexpr uint8_t kMdixRevision = 15;
constexpr uint32_t kDefaultReceiveCount = 256;
constexpr uint32_t kDefaultCbCount = 64;
constexpr uint32_t kPhyResetPulseMs = 100;
constexpr uint32_t kResetWaitUs = 20;

// Configuration space is little-endian: the bytes 0x34, 0x12 give 0x1234 on a host of either byte
// order.
uint16_t Get16(const uint8_t *bytes, uint32_t offset) { return (uint16_t)(bytes[offset] | bytes[offset + 1] << 8); }

ZYL_STATUS InvalidRegister() { return ZylStatus(kZylWordInvalidMacRegister); }

// Builds the settings from a cleared structure, so fields not named here are 0. Initialisation
// calls it twice: without autonegotiation for an open that leaves the hardware alone, and with it
// once the rings are allocated.
void DefaultLinkSettings(ZYL_ADAPTER *adapter, uint8_t autoNeg) {
  ZylLinkSettings *s = &adapter->LinkSettings;
  memset(s, 0, sizeof(*s));
  s->Size = sizeof(ZylLinkSettings);
  s->AutoNegEnabled = autoNeg;
  s->AutoNegAdvertisedSpeedDuplex = kDembySpeedAll;
  s->AutoNegAdvertisedFlowControl = 0;
  s->ForcedSpeedDuplex = kDembySpeedNone;
  s->LoopbackMode = kDembyLoopbackUnchanged;
  s->WaitForLink = 0;
}

}  // namespace

// The row is copied out only on a match and is left as it was otherwise, so callers that need an
// answer for an unknown id fill it beforehand. A null row asks just whether the id is listed.
bool _ZylDembyFindDeviceEntry(uint16_t deviceId, ZylDembyDeviceEntry *row) {
  for (uint32_t i = 0; i < ZylDembyDeviceTableRows; ++i) {
    if (ZylDembyDeviceTable[i].DeviceId != deviceId) continue;
    if (row != nullptr) *row = ZylDembyDeviceTable[i];
    return true;
  }
  return false;
}

// The buffer must reach at least past the vendor and device id fields, since no length is passed
// in.
bool _ZylDembyIsDeviceSupported(const uint8_t *config) {
  if (config == nullptr) return false;
  return Get16(config, kZylPciVendorId) == kDembyVendor &&
         _ZylDembyFindDeviceEntry(Get16(config, kZylPciDeviceId), nullptr);
}

// Device 0x1059 is special whatever its revision. Device 0x04CD is special at revisions 15 and 16
// unless its subsystem id is 0x70 or 0x71: revision 15 with subsystem 0x70 gives false, with 0x72
// true.
bool _ZylDembyIsSpecialDevice(uint16_t deviceId, uint8_t revision, uint16_t subsystemId) {
  if (deviceId == kSpecialDeviceA) return true;
  return deviceId == kSpecialDeviceB && (revision == 15 || revision == 16) && subsystemId != kPlainSubsystemA &&
         subsystemId != kPlainSubsystemB;
}

// ------------------------------------------------------------ shared helpers
ZylDembyAdapterInterface *_ZylDembyPrivate(ZYL_ADAPTER *adapter) {
  return adapter == nullptr ? nullptr : static_cast<ZylDembyAdapterInterface *>(adapter->ModuleHardware);
}

// The handle check comes first and must stay first, because only an accepted handle is
// dereferenced for its record.
bool _ZylDembyValid(ZYL_ADAPTER *adapter) {
  return ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleHardware != nullptr;
}

ZylDembyGeneration _ZylDembyGeneration(ZYL_ADAPTER *adapter) {
  // An id missing from the table counts as generation 0, because the lookup leaves this preset row
  // alone. The adapter itself must not be null.
  ZylDembyDeviceEntry row = {0, 0, kDembyGeneration0};
  _ZylDembyFindDeviceEntry(adapter->DeviceId, &row);
  return row.Generation;
}

bool _ZylDembyIsFiberBoard(const ZYL_ADAPTER *adapter) {
  return adapter->SubsystemVendorId == kDembyFiberSubsystemVendor && adapter->SubsystemId == kDembyFiberSubsystem;
}

bool _ZylDembyIsSpecialPhy(uint32_t phyId) { return phyId == kDembySpecialPhyA || phyId == kDembySpecialPhyB; }

// Register access from inside the module goes through the installed slots,
// so that the access mode chosen for the adapter holds for every access.
uint8_t _ZylDembyRead8(ZYL_ADAPTER *adapter, uint32_t offset) {
  // The value starts at 0 and the slot's status is dropped, so a refused access reads as 0. Code
  // that waits for a bit to clear takes that for a clear bit.
  uint8_t value = 0;
  ZylCallSlot<kZylSlotReadMacRegister8>(adapter, offset, &value);
  return value;
}
uint16_t _ZylDembyRead16(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint16_t value = 0;
  ZylCallSlot<kZylSlotReadMacRegister16>(adapter, offset, &value);
  return value;
}
uint32_t _ZylDembyRead32(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint32_t value = 0;
  ZylCallSlot<kZylSlotReadMacRegister32>(adapter, offset, &value);
  return value;
}
// The status of the slot is dropped here too, so a caller cannot tell a refused write from one
// that was made.
void _ZylDembyWrite8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value) {
  ZylCallSlot<kZylSlotWriteMacRegister8>(adapter, offset, value);
}
void _ZylDembyWrite32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  ZylCallSlot<kZylSlotWriteMacRegister32>(adapter, offset, value);
}

ZYL_STATUS _ZylDembyStartRequired(void) { return ZylStatus(kZylWordAdapterStartRequired); }
ZYL_STATUS _ZylDembyNoLink(void) { return ZylStatus(kZylWordNoLink); }
ZYL_STATUS _ZylDembyIndexBad(void) { return ZylStatus(kZylWordEepromIndexBad); }

// ------------------------------------------------------------ register access
// Memory family: checks the handle; the register set is 32 bytes, all the
// module maps, so an access must lie wholly inside it.
template <typename T>
static bool InRegisterSet(uint32_t offset) {
  // The sum is made in 64 bits so that an offset near the top of the 32-bit range cannot wrap
  // round and pass. With 32 bytes mapped, a 32-bit access at offset 28 ends at 32 and passes,
  // while one at 29 is refused.
  return (uint64_t)offset + sizeof(T) <= kDembyRegisterSetSize;
}
template <typename T, T (*Read)(ZYL_ADAPTER *, uint64_t)>
static ZYL_STATUS MemoryRead(ZYL_ADAPTER *adapter, uint32_t offset, T *value) {
  // The checks run from the handle to the pointer to the offset, and the caller's value is written
  // only when all three pass.
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  if (!InRegisterSet<T>(offset)) return InvalidRegister();
  *value = Read(adapter, adapter->RegisterBase + offset);
  return kZylSuccess;
}
template <typename T, bool (*Write)(ZYL_ADAPTER *, uint64_t, T)>
static ZYL_STATUS MemoryWrite(ZYL_ADAPTER *adapter, uint32_t offset, T value) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  if (!InRegisterSet<T>(offset)) return InvalidRegister();
  // The accessor's own result is not passed on; success here means that the arguments were
  // accepted and the write was attempted.
  Write(adapter, adapter->RegisterBase + offset, value);
  return kZylSuccess;
}
// Port family: no handle table, only the pointers.
template <typename T, T (*Read)(ZYL_ADAPTER *, uint16_t)>
static ZYL_STATUS PortRead(ZYL_ADAPTER *adapter, uint32_t offset, T *value) {
  // The port base is not tested, so these functions must not be installed for an adapter without
  // one. ZylDembySetRegisterAccessMode and the initialisation both see to that.
  if (adapter == nullptr || value == nullptr) return kZylInvalidParameter;
  if (!InRegisterSet<T>(offset)) return InvalidRegister();
  *value = Read(adapter, (uint16_t)(adapter->IoPortBase + offset));
  return kZylSuccess;
}
template <typename T, bool (*Write)(ZYL_ADAPTER *, uint16_t, T)>
static ZYL_STATUS PortWrite(ZYL_ADAPTER *adapter, uint32_t offset, T value) {
  if (adapter == nullptr) return kZylInvalidParameter;
  if (!InRegisterSet<T>(offset)) return InvalidRegister();
  // Port addresses are 16 bits wide, so the sum is cut back to that width before the access.
  Write(adapter, (uint16_t)(adapter->IoPortBase + offset), value);
  return kZylSuccess;
}

// This function and the eleven after it bind a width and an accessor to the templates above. They
// exist as plain functions because the operation slots take function pointers, and each memory
// version has the same signature as its port version, so either can fill the same slot.
ZYL_STATUS ZylDembyReadMacRegister32(ZYL_ADAPTER *a, uint32_t o, uint32_t *v) {
  return MemoryRead<uint32_t, ZylReadAdapterMemory32>(a, o, v);
}
ZYL_STATUS ZylDembyReadMacRegister16(ZYL_ADAPTER *a, uint32_t o, uint16_t *v) {
  return MemoryRead<uint16_t, ZylReadAdapterMemory16>(a, o, v);
}
ZYL_STATUS ZylDembyReadMacRegister8(ZYL_ADAPTER *a, uint32_t o, uint8_t *v) {
  return MemoryRead<uint8_t, ZylReadAdapterMemory8>(a, o, v);
}
ZYL_STATUS ZylDembyWriteMacRegister32(ZYL_ADAPTER *a, uint32_t o, uint32_t v) {
  return MemoryWrite<uint32_t, ZylWriteAdapterMemory32>(a, o, v);
}
ZYL_STATUS ZylDembyWriteMacRegister16(ZYL_ADAPTER *a, uint32_t o, uint16_t v) {
  return MemoryWrite<uint16_t, ZylWriteAdapterMemory16>(a, o, v);
}
ZYL_STATUS ZylDembyWriteMacRegister8(ZYL_ADAPTER *a, uint32_t o, uint8_t v) {
  return MemoryWrite<uint8_t, ZylWriteAdapterMemory8>(a, o, v);
}
// The port versions start here; _ZylDembySetupFunctionTable installs them in place of the memory
// versions when port access is asked for.
ZYL_STATUS ZylDembyReadMacRegisterIo32(ZYL_ADAPTER *a, uint32_t o, uint32_t *v) {
  return PortRead<uint32_t, ZylReadAdapterPort32>(a, o, v);
}
ZYL_STATUS ZylDembyReadMacRegisterIo16(ZYL_ADAPTER *a, uint32_t o, uint16_t *v) {
  return PortRead<uint16_t, ZylReadAdapterPort16>(a, o, v);
}
ZYL_STATUS ZylDembyReadMacRegisterIo8(ZYL_ADAPTER *a, uint32_t o, uint8_t *v) {
  return PortRead<uint8_t, ZylReadAdapterPort8>(a, o, v);
}
ZYL_STATUS ZylDembyWriteMacRegisterIo32(ZYL_ADAPTER *a, uint32_t o, uint32_t v) {
  return PortWrite<uint32_t, ZylWriteAdapterPort32>(a, o, v);
}
ZYL_STATUS ZylDembyWriteMacRegisterIo16(ZYL_ADAPTER *a, uint32_t o, uint16_t v) {
  return PortWrite<uint16_t, ZylWriteAdapterPort16>(a, o, v);
}
ZYL_STATUS ZylDembyWriteMacRegisterIo8(ZYL_ADAPTER *a, uint32_t o, uint8_t v) {
  return PortWrite<uint8_t, ZylWriteAdapterPort8>(a, o, v);
}

ZYL_STATUS ZylDembySetRegisterAccessMode(ZYL_ADAPTER *adapter, uint32_t mode, uint32_t second) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  // Without an I/O BAR the port family would reach ports 0 to 31 of the
  // host; the registers stay where they are.
  if (mode == 1 && adapter->IoPortBase == 0) return ZylStatus(kZylWordIoFailure);
  // A mode other than 1 selects memory access, so a caller can always go back to it.
  uint32_t flags = mode == 1 ? kDembyInitIoAccess : 0;
  if (second == 2) flags |= kDembyInitSecondMode2;
  if (second == 1) flags |= kDembyInitSecondMode1;
  // Changing the mode fills the whole operation table again, not just the six register slots. A
  // slot that was replaced from elsewhere in the meantime gets the module's own function back.
  _ZylDembySetupFunctionTable(adapter, flags);
  return kZylSuccess;
}

// Gives the mapped address as the result and the bus address through the optional pointer. For a
// bad handle both are 0, so a caller that ignores the result does not go on with an old address.
uint64_t ZylDembyGetRegisterWindow(ZYL_ADAPTER *adapter, uint64_t *physical) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) {
    if (physical != nullptr) *physical = 0;
    return 0;
  }
  if (physical != nullptr) *physical = adapter->RegisterPhysical;
  return adapter->RegisterBase;
}

// A result of 0 stands for a null adapter as well as for one whose firmware assigned no I/O BAR.
uint16_t ZylDembyGetIoBase(ZYL_ADAPTER *adapter) { return adapter == nullptr ? 0 : adapter->IoPortBase; }

int32_t ZylDembyGetAdapterModule(ZYL_ADAPTER *) { return 1; }

// ------------------------------------------------------------ identification
static void IdentifyDevice(ZYL_ADAPTER *adapter) {
  adapter->MacType = kDembyMacTypeNone;
  ZylDembyDeviceEntry row = {0, 0, kDembyGeneration0};
  _ZylDembyFindDeviceEntry(adapter->DeviceId, &row);
  // Generation 0 covers many controllers that differ by revision alone, so the revision goes into
  // the low bits of the type. Revision 8, for example, gives the base value with 8 merged in.
  // Later generations share one value.
  adapter->MacType = row.Generation == kDembyGeneration0 ? (uint64_t)(kDembyMacTypeBase | adapter->RevisionId)
                                                         : (uint64_t)kDembyMacTypeLater;
}

// Some PHYs tell a later controller inside an older id. It needs the PHY
// slots, so it runs once they are filled.
void _ZylDembyRefineMacType(ZYL_ADAPTER *adapter) {
  uint16_t led = 0;
  // The PHY id is asked for only when the identify bit is set. A failed read leaves the MAC type
  // found from the device id as it is, and so does an id that matches none of those below.
  if (ZylReadPhyRegister16(adapter, kDembyPhyLed, &led) != kZylSuccess || (led & kDembyPhyLedIdentifyBit) == 0) return;
  uint32_t id = 0;
  if (ZylGetPhyId(adapter, &id) != kZylSuccess) return;
  if (_ZylDembyIsSpecialPhy(id) || id == kDembyPhyRefineA)
    adapter->MacType = kDembyMacTypePhyA;
  else if (id == kDembyPhyRefineB)
    adapter->MacType = kDembyMacTypePhyB;
  else if (id == kDembyPhyRefineC)
    adapter->MacType = kDembyMacTypePhyC;
}

// ------------------------------------------------------------ slot filler
// Fills one operation slot by its position.
template <uint32_t Position>
static void Slot(ZYL_ADAPTER *adapter, typename ZylSlotOf<Position>::Op op) {
  // The slot's type comes from its position, so a function with the wrong signature fails to
  // compile instead of being called wrongly later.
  ZylSlotOf<Position>::Set(adapter, op);
}

// Runs at initialisation, when the access mode changes and through its own slot. It writes the
// operation table and touches no register, so it can run before the hardware has been reset.
// DeviceId must be set already, as one slot depends on the generation.
void _ZylDembySetupFunctionTable(ZYL_ADAPTER *adapter, uint32_t flags) {
  if (adapter == nullptr) return;
  Slot<kZylSlotInitializeAdapter>(adapter, ZylDembyInitializeAdapter);
  Slot<kZylSlotReleaseAdapter>(adapter, _ZylDembyReleaseAdapter);
  Slot<kZylSlotStartAdapter>(adapter, ZylDembyStartAdapter);
  Slot<kZylSlotStopAdapter>(adapter, ZylDembyStopAdapter);
  Slot<kZylSlotResetAdapter>(adapter, ZylDembyResetAdapter);
  Slot<kZylSlotSetRegisterAccessMode>(adapter, ZylDembySetRegisterAccessMode);
  Slot<kZylSlotSetLed>(adapter, ZylDembySetLed);
  Slot<kZylSlotGetRegisterWindow>(adapter, ZylDembyGetRegisterWindow);
  // Both branches fill the same six slots, so switching the mode replaces the complete set and
  // never mixes port and memory access.
  if ((flags & kDembyInitIoAccess) != 0) {
    Slot<kZylSlotReadMacRegister32>(adapter, ZylDembyReadMacRegisterIo32);
    Slot<kZylSlotReadMacRegister16>(adapter, ZylDembyReadMacRegisterIo16);
    Slot<kZylSlotReadMacRegister8>(adapter, ZylDembyReadMacRegisterIo8);
    Slot<kZylSlotWriteMacRegister32>(adapter, ZylDembyWriteMacRegisterIo32);
    Slot<kZylSlotWriteMacRegister16>(adapter, ZylDembyWriteMacRegisterIo16);
    Slot<kZylSlotWriteMacRegister8>(adapter, ZylDembyWriteMacRegisterIo8);
  } else {
    Slot<kZylSlotReadMacRegister32>(adapter, ZylDembyReadMacRegister32);
    Slot<kZylSlotReadMacRegister16>(adapter, ZylDembyReadMacRegister16);
    Slot<kZylSlotReadMacRegister8>(adapter, ZylDembyReadMacRegister8);
    Slot<kZylSlotWriteMacRegister32>(adapter, ZylDembyWriteMacRegister32);
    Slot<kZylSlotWriteMacRegister16>(adapter, ZylDembyWriteMacRegister16);
    Slot<kZylSlotWriteMacRegister8>(adapter, ZylDembyWriteMacRegister8);
  }
  Slot<kZylSlotGetIoPortBase>(adapter, ZylDembyGetIoBase);
  Slot<kZylSlotGetPhyType>(adapter, ZylDembyGetPhyType);
  Slot<kZylSlotGetPhyId>(adapter, ZylDembyGetPhyId);
  Slot<kZylSlotReadPhyRegister16>(adapter, ZylDembyReadPhyRegister16);
  Slot<kZylSlotWritePhyRegister16>(adapter, ZylDembyWritePhyRegister16);
  // Paged PHY access uses the layer's shared functions, unlike the plain PHY access above.
  Slot<kZylSlotReadPhyRegister16Ex>(adapter, ZylReadPagedPhyRegister);
  Slot<kZylSlotWritePhyRegister16Ex>(adapter, ZylWritePagedPhyRegister);
  Slot<kZylSlotAllocateTransmitResources>(adapter, ZylDembyAllocateTransmitResources);
  Slot<kZylSlotAllocateReceiveResources>(adapter, ZylDembyAllocateReceiveResources);
  Slot<kZylSlotFreeTransmitResources>(adapter, ZylDembyFreeTransmitResources);
  Slot<kZylSlotFreeReceiveResources>(adapter, ZylDembyFreeReceiveResources);
  Slot<kZylSlotSetTransmitUnit>(adapter, ZylDembySetTransmitUnit);
  Slot<kZylSlotSetReceiveUnit>(adapter, ZylDembySetReceiveUnit);
  Slot<kZylSlotSetInterrupts>(adapter, ZylDembySetInterrupts);
  Slot<kZylSlotTransmitData>(adapter, ZylDembyTransmitData);
  Slot<kZylSlotTransmitDataAndWait>(adapter, ZylDembyTransmitDataAndWait);
  Slot<kZylSlotReceiveData>(adapter, ZylDembyReceiveData);
  Slot<kZylSlotGetTransmitResourceCount>(adapter, ZylDembyGetTransmitResourceCount);
  Slot<kZylSlotCheckCompletions>(adapter, ZylDembyCheckCompletions);
  Slot<kZylSlotLoadPackets>(adapter, ZylDembyLoadPackets);
  Slot<kZylSlotLoadAndTransmitPackets>(adapter, ZylDembyLoadAndTransmitPackets);
  Slot<kZylSlotGetReceiveQueueInfo>(adapter, ZylDembyGetReceiveQueueInfo);
  Slot<kZylSlotGetTransmitQueueInfo>(adapter, ZylDembyGetTransmitQueueInfo);
  // Null marks an operation this module does not offer; the variants for a chosen queue have no
  // use here, as the module runs one ring in each direction.
  Slot<kZylSlotGetReceiveQueueInfoOnQueue>(adapter, nullptr);
  Slot<kZylSlotGetTransmitQueueInfoOnQueue>(adapter, nullptr);
  Slot<kZylSlotGetReceiveQueueState>(adapter, ZylDembyGetReceiveQueueState);
  Slot<kZylSlotGetTransmitQueueState>(adapter, ZylDembyGetTransmitQueueState);
  Slot<kZylSlotResetLink>(adapter, ZylDembyResetLink);
  Slot<kZylSlotGetLinkState>(adapter, ZylDembyGetLinkState);
  Slot<kZylSlotGetLinkSettings>(adapter, ZylDembyGetLinkSettings);
  Slot<kZylSlotGetFlowControlPauseTime>(adapter, ZylDembyGetFlowControlPauseTime);
  Slot<kZylSlotSetFlowControlPauseTime>(adapter, ZylDembySetFlowControlPauseTime);
  Slot<kZylSlotGetLinkCapabilities>(adapter, ZylDembyGetLinkCapabilities);
  Slot<kZylSlotCheckLinkStatusChange>(adapter, ZylDembyCheckLinkStatusChange);
  Slot<kZylSlotReadAdapterMacAddress>(adapter, ZylDembyReadAdapterMacAddress);
  Slot<kZylSlotGetEepromSize>(adapter, ZylDembyGetEepromSize);
  Slot<kZylSlotReadEeprom16>(adapter, ZylDembyReadEeprom16);
  Slot<kZylSlotWriteEeprom16>(adapter, ZylDembyWriteEeprom16);
  Slot<kZylSlotUpdateEepromChecksum>(adapter, ZylDembyUpdateEepromChecksum);
  Slot<kZylSlotCalculateEepromChecksum>(adapter, ZylDembyCalculateEepromChecksum);
  Slot<kZylSlotWriteEepromImage>(adapter, ZylDembyWriteEepromImage);
  Slot<kZylSlotWriteEepromImageToBuffer>(adapter, _ZylWriteEepromImageToBuffer);
  Slot<kZylSlotEvaluateManageabilityCrcs>(adapter, ZylDembyEvaluateManageabilityCrcs);
  Slot<kZylSlotUpdateManageabilityCrcs>(adapter, _ZylDembyHasManageabilityCrc);
  Slot<kZylSlotGetEepromVersion>(adapter, ZylDembyGetEepromVersion);
  // Generation 6 and later get a function that answers not supported, since their version words
  // took the place of the part number. Older ones leave the slot null.
  Slot<kZylSlotReadPbaNumber>(adapter,
                              _ZylDembyGeneration(adapter) >= kDembyGeneration6 ? ZylDembyReadPbaNumber : nullptr);
  Slot<kZylSlotGetStatistics>(adapter, ZylDembyGetStatistics);
  Slot<kZylSlotClearStatistics>(adapter, ZylDembyClearStatistics);
  Slot<kZylSlotUpdateStatistics>(adapter, ZylDembyUpdateStatistics);
  Slot<kZylSlotReadStatisticsCounters>(adapter, ZylDembyReadStatisticsCounters);
  // The flash slots take the layer's general functions, which work through the window that
  // _ZylDembyMapAndIdFlash leaves mapped.
  Slot<kZylSlotReadFlash32>(adapter, _ZylReadMappedFlash32);
  Slot<kZylSlotReadFlash16>(adapter, _ZylReadMappedFlash16);
  Slot<kZylSlotReadFlash8>(adapter, _ZylReadMappedFlash8);
  Slot<kZylSlotWriteFlash32>(adapter, _ZylWriteMappedFlash32);
  Slot<kZylSlotWriteFlash16>(adapter, _ZylWriteMappedFlash16);
  Slot<kZylSlotWriteFlash8>(adapter, _ZylWriteMappedFlash8);
  Slot<kZylSlotEraseFlashImage>(adapter, _ZylEraseParallelFlash);
  Slot<kZylSlotWriteFlashImage>(adapter, _ZylGenericWriteFlashImage);
  Slot<kZylSlotVerifyFlash>(adapter, _ZylGenericVerifyFlash);
  Slot<kZylSlotEnableFlashWrites>(adapter, ZylDembyEnableFlashWrites);
  Slot<kZylSlotDisableFlashWrites>(adapter, ZylDembyDisableFlashWrites);
  Slot<kZylSlotGetMediaType>(adapter, ZylDembyGetMediaType);
  Slot<kZylSlotGetConfigurationByteMap>(adapter, ZylDembyGetConfigurationByteMap);
  Slot<kZylSlotSetConfigurationByteMap>(adapter, _ZylDembySetConfigurationByteMap);
  Slot<kZylSlotGetAdapterModule>(adapter, ZylDembyGetAdapterModule);
  Slot<kZylSlotGetFirmwareVersion>(adapter, nullptr);
  // The function installs itself, so the layer can have the table filled again without knowing the
  // module.
  Slot<kZylSlotSetFunctionTable>(adapter, _ZylDembySetupFunctionTable);
}

// ------------------------------------------------------------ initialisation
ZYL_STATUS ZylDembyInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                     uint32_t flags) {
  ZylMaskedDebugPrint(kDembyTraceInitEntry, "Entering ZylDembyInitializeAdapter\n");
  ZylMaskedDebugPrint(kDembyTraceInit, "  DeviceInfo      = 0x%p\n", (void *)device);
  ZylMaskedDebugPrint(kDembyTraceInit, "  Handle          = 0x%p\n", (void *)handle);
  ZylMaskedDebugPrint(kDembyTraceInit, "  InitFlags       = 0x%08X\n", flags);
  if (handle == nullptr || device == nullptr) return kZylInvalidParameter;
  // The record must exist before the call: the handle points at an adapter that the caller has
  // allocated, and this function fills it in.
  ZYL_ADAPTER *adapter = *handle;
  if (adapter == nullptr) return ZylStatusAdapterHandleInvalid();

  ZylDembyAdapterInterface *priv = static_cast<ZylDembyAdapterInterface *>(
      ZylAllocateMemory(sizeof(ZylDembyAdapterInterface), __FILE__, __LINE__));
  // Nothing has been attached to the adapter yet, so there is nothing to release on this path.
  if (priv == nullptr) return ZylStatusAllocationFailed();
  // Zero is a meaningful start for these fields: the EEPROM is not sized, no reset has been done,
  // the units are off and the ring pointers are null. The release relies on it when an open fails
  // halfway.
  memset(priv, 0, sizeof(*priv));
  // Attached before anything else is acquired, because _ZylDembyReleaseAdapter does nothing for an
  // adapter without its private record.
  adapter->ModuleHardware = priv;
  adapter->Location = location;

  // Works from the ids in the adapter record alone, so it needs no mapped registers. The finer
  // answer from the PHY comes later, in _ZylDembyRefineMacType.
  IdentifyDevice(adapter);

  if ((flags & kDembyInitPciCommand) != 0) {
    ZylMaskedDebugPrint(kDembyTraceInit, "Setting up PCI command register\n");
    // Comes before the mapping below, since a device whose memory decoding is off does not answer
    // register reads.
    ZylSetPciCommandRegister(&location, 1);
  }

  // Zero means not mapped, both for the test further down and for the release.
  adapter->RegisterBase = 0;
  // The device record skips a BAR the firmware left unassigned, and would
  // give the flash's BAR as the first memory BAR: that is no register set.
  adapter->RegisterPhysical = ZylGetRegisterBarAddress(&location, device);
  if (adapter->RegisterPhysical != 0) {
    uint32_t length = kDembyRegisterSetSize;
    if (ZylMapPhysicalMemory(&adapter->RegisterBase, adapter->RegisterPhysical, &length) != kZylSuccess)
      adapter->RegisterBase = 0;
  }
  adapter->IoPortBase = (uint16_t)ZylGetDeviceBarAddress(device, 0, kZylBarTypeIo);

  uint32_t working = flags;
  // Flash detection reads the EEPROM configuration word to recognise a LAN-on-motherboard design,
  // so asking for the flash brings in the EEPROM step.
  if ((working & kDembyInitFlash) != 0) working |= kDembyInitEeprom;
  // Port access asked for where the firmware assigned no I/O BAR: the
  // registers are reached through the memory window mapped above instead.
  if (adapter->IoPortBase == 0) working &= ~kDembyInitIoAccess;

  // A failed open gives back what it took here: before the slots are filled
  // there is no release operation, and after a failure the layer drops the
  // device binding at once, so DMA blocks freed later never reach the firmware.
  ZYL_STATUS status = kZylSuccess;
  // The register window is required even when port access was asked for; without it the open
  // fails.
  if (adapter->RegisterBase == 0) {
    ZylMaskedDebugPrint(kDembyTraceInit, "Failed to memory map the specified Dunmar adapter.\n");
    _ZylDembyReleaseAdapter(adapter);
    return ZylStatusAdapterInitFailed();
  }

  // From here on the register and PHY helpers have slots to call. The steps below that read the
  // PHY, the EEPROM or the flash must stay behind this line.
  _ZylDembySetupFunctionTable(adapter, working);
  memset(priv->Statistics, 0, sizeof(priv->Statistics));
  DefaultLinkSettings(adapter, 0);
  // Needs the PHY slots, and has to run before the first start, where the MAC type decides the
  // byte count of the configuration map.
  _ZylDembyRefineMacType(adapter);

  if ((working & kDembyInitEeprom) != 0) {
    ZylMaskedDebugPrint(kDembyTraceInit, "Getting EEPROM size (several EEPROM bit-clocks)\n");
    // Sizing now keeps the cost inside the open. Without this flag the first word access does the
    // same work.
    _ZylDembyKnownEepromSize(adapter);
    ZylMaskedDebugPrint(kDembyTraceInit, "Adapter has %d word EEPROM.\n", (int)priv->EepromSize);
  }
  if ((working & kDembyInitFlash) != 0) {
    ZylMaskedDebugPrint(kDembyTraceInit, "Detecting and mapping Flash ROM...\n");
    // Neither flash result is checked: a board without a flash part still opens. Detection leaves
    // the physical address at 0 in that case, and the mapping step returns at once when it sees
    // that.
    _ZylDembyDetectFlash(adapter, device);
    _ZylDembyMapAndIdFlash(adapter);
  }
  ZylMaskedDebugPrint(kDembyTraceInit, "  Memory BAR = 0x%08X'%08X\n", (uint32_t)(adapter->RegisterPhysical >> 32),
                      (uint32_t)adapter->RegisterPhysical);
  ZylMaskedDebugPrint(kDembyTraceInit, "  IO BAR     = 0x%04X\n", adapter->IoPortBase);
  ZylMaskedDebugPrint(kDembyTraceInit, "  Flash BAR  = 0x%08X'%08X\n", (uint32_t)(adapter->FlashInfo.Physical >> 32),
                      (uint32_t)adapter->FlashInfo.Physical);

  // The rings and the statistics memory are allocated only for an open that is meant to run the
  // hardware. An open for the registers or the EEPROM alone passes this block by.
  if ((working & kDembyInitHardware) != 0) {
    ZylMaskedDebugPrint(kDembyTraceInit, "Allocating receive resources\n");
    status = ZylDembyAllocateReceiveResources(adapter, kDefaultReceiveCount, nullptr);
    if (status != kZylSuccess) {
      ZylMaskedDebugPrint(kDembyTraceInit, "ZylDembyInitializeAdapter failed to allocate RU resources\n");
      // The release takes back whatever was acquired so far, the register mapping and the private
      // record included. The private record must not be used after it, which is why the status is
      // kept in a local variable.
      _ZylDembyReleaseAdapter(adapter);
      return status;
    }
    ZylMaskedDebugPrint(kDembyTraceInit, "Allocating transmit resources\n");
    // Allocated after the receive ring, so a failure here has that ring to give back as well; the
    // release does it.
    status = ZylDembyAllocateTransmitResources(adapter, kDefaultCbCount, nullptr);
    if (status != kZylSuccess) {
      ZylMaskedDebugPrint(kDembyTraceInit, "ZylDembyInitializeAdapter failed to allocate CU resources\n");
      _ZylDembyReleaseAdapter(adapter);
      return status;
    }
    // Replaces the settings made earlier, now with autonegotiation on, as this open may bring up a
    // link.
    DefaultLinkSettings(adapter, 1);
    status = _ZylDembyAllocateStatistics(adapter);
    if (status != kZylSuccess) {
      ZylMaskedDebugPrint(kDembyTraceInit, "ZylDembyInitializeAdapter failed to allocate stats memory\n");
      _ZylDembyReleaseAdapter(adapter);
      return status;
    }
  }
  uint32_t maxDma = ZylGetMaxDmaBufferSize();
  // The smaller limit wins, since a frame has to fit one DMA buffer of the platform as well as the
  // controller's own maximum.
  priv->MaxFrameSize = maxDma < kDembyMaxFrame ? maxDma : kDembyMaxFrame;
  // Packet loading checks against the record's buffer size: a node's buffer.
  adapter->PacketBufferSize = kDembyCbSize;
  return kZylSuccess;
}

// ------------------------------------------------------------ hardware reset
void _ZylDembyResetHardware(ZYL_ADAPTER *adapter) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr) return;
  ZylMaskedDebugPrint(kDembyTraceStart, "Resetting the hardware\n");
  uint32_t phyId = 0;
  ZylDembyGetPhyId(adapter, &phyId);
  // These PHYs need their reset line pulsed through the general control register before the
  // ordinary PHY reset. Both writes start from the value read once, so the reset bit is clear at
  // the end and the other bits are as they were.
  if (_ZylDembyIsSpecialPhy(phyId)) {
    uint8_t control = _ZylDembyRead8(adapter, kDembyGeneralControl);
    _ZylDembyWrite8(adapter, kDembyGeneralControl, (uint8_t)(control | kDembyGeneralControlPhyReset));
    ZylDelayMilliseconds(kPhyResetPulseMs);
    _ZylDembyWrite8(adapter, kDembyGeneralControl, (uint8_t)(control & ~kDembyGeneralControlPhyReset));
    ZylDelayMilliseconds(kPhyResetPulseMs);
  }
  ZylMaskedDebugPrint(kDembyTraceStart, "Resetting the PHY\n");
  // Autonegotiation is requested together with the reset, so the PHY comes back looking for a link
  // instead of staying in a forced mode.
  ZylDembyWritePhyRegister16(adapter, kDembyPhyControl, kDembyPhyControlReset | kDembyPhyControlAutoNeg);
  ZylMaskedDebugPrint(kDembyTraceStart, "Put CU and RU into selective reset\n");
  // The selective reset goes first: it brings both units to idle and off the bus, so the full
  // reset that follows does not cut into a transfer.
  _ZylDembyWrite32(adapter, kDembyPort, kDembyPortSelectiveReset);
  ZylDelayMicroseconds(kResetWaitUs);
  ZylMaskedDebugPrint(kDembyTraceStart, "Write the software reset port command to CSR register\n");
  _ZylDembyWrite32(adapter, kDembyPort, kDembyPortSoftwareReset);
  // The controller must not be accessed while it resets; the commands below would be lost without
  // this wait.
  ZylDelayMicroseconds(kResetWaitUs);
  // The reset idles a receive unit enabled before it; a later start runs no
  // reset and leaves one enabled in between running.
  priv->ReceiveUnitEnabled = 0;
  ZylMaskedDebugPrint(kDembyTraceStart, "Issue CUC load base and RUC load base commands\n");
  // A base of 0 for both units makes later pointers plain physical addresses, which is how
  // _ZylDembyIssueFirstCb passes node->Physical. This has to be done again after each software
  // reset.
  _ZylDembyIssueScbCommand(adapter, kDembyCuLoadBase, 0);
  _ZylDembyIssueScbCommand(adapter, kDembyRuLoadBase, 0);
  ZylMaskedDebugPrint(kDembyTraceStart, "Setup MDI/MDI-X mode\n");
  if (adapter->RevisionId >= kMdixRevision) {
    uint16_t word = 0, mdix = 0;
    ZylDembyReadEeprom16(adapter, kDembyEeWordConfig, &word);
    ZylDembyReadPhyRegister16(adapter, kDembyPhyMdix, &mdix);
    // The EEPROM decides the crossover mode. Its bit is merged in without a shift, so
    // kDembyEeConfigMdix and kDembyPhyMdixBit must stand at the same bit position. If the EEPROM
    // cannot be read, the word stays 0 and the bit is cleared.
    mdix = (uint16_t)((mdix & ~kDembyPhyMdixBit) | (word & kDembyEeConfigMdix));
    ZylDembyWritePhyRegister16(adapter, kDembyPhyMdix, mdix);
  }
  ZylMaskedDebugPrint(kDembyTraceStart, "Mask off interrupts - they were enabled after reset\n");
  ZylDembySetInterrupts(adapter, 0);
  priv->LoopbackMode = kDembyLoopbackNone;
  // Tells ZylDembyStartAdapter that it need not reset again. A stop leaves this flag alone, so
  // stopping and starting costs no PHY reset and no new link negotiation.
  priv->HardwareResetDone = 1;
}

// ------------------------------------------------------------ start, stop, reset, release
ZYL_STATUS ZylDembyStartAdapter(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kDembyTraceStartEntry, "Entering ZylDembyStartAdapter\n");
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  // A second start without a stop in between succeeds without touching the hardware, so rings in
  // use are not rebuilt.
  if (priv->AdapterStarted == 1) return kZylSuccess;
  // Each real start goes back to the default map. A caller that wants its own map has to set it
  // after the start.
  _ZylDembySetDefaultConfigByteMap(adapter);
  // Runs before the ring preparation below, because the reset also clears ReceiveUnitEnabled,
  // which decides whether the receive unit is stopped and started again.
  if (priv->HardwareResetDone == 0) _ZylDembyResetHardware(adapter);
  // A stop whose block the unit has not run yet (its resume not taken up)
  // goes through first: the preparation would rewrite that block under the
  // unit, which reads suspended meanwhile, so no first block would go.
  if (priv->CbRing != nullptr && priv->CommandUnitRunning != 1) (void)_ZylDembyCommandUnitStopped(adapter);
  ZylMaskedDebugPrint(kDembyTraceStart, "Setup transmit and receive structures\n");
  // A receive unit switched on since the stop would go on through
  // descriptors rewritten under it, away from where the software reads
  // next: it is stopped meanwhile and started again on the first. One that
  // does not come back is the start's answer, unless a later step fails.
  const bool receiving = priv->ReceiveUnitEnabled != 0;
  if (receiving) (void)ZylDembySetReceiveUnit(adapter, 0);
  // The rings are rebuilt while both units stand still, and the first block cannot be issued until
  // CbToSend points into the fresh ring.
  _ZylDembySetupTransmitStructures(adapter);
  _ZylDembySetupReceiveStructures(adapter);
  const ZYL_STATUS receiveStatus = receiving ? ZylDembySetReceiveUnit(adapter, 1) : kZylSuccess;
  ZYL_STATUS status = kZylSuccess;
  bool firstIssued = true;
  // A start command is meant for an idle unit. The commands further down depend on it, as
  // _ZylDembyExecuteCb refuses them unless CommandUnitRunning is 1, which _ZylDembyIssueFirstCb
  // sets.
  if (_ZylDembyGetCuStatus(adapter) == 0) {
    ZylMaskedDebugPrint(kDembyTraceStart, "Command unit is idle, issue first CB\n");
    status = _ZylDembyIssueFirstCb(adapter);
    if (status != kZylSuccess) {
      ZylMaskedDebugPrint(kDembyTraceStart, "_ZylDembyIssueFirstCb failed.\n");
      firstIssued = false;
    }
  }
  if (firstIssued) {
    ZylMaskedDebugPrint(kDembyTraceStart, "Reading MAC address\n");
    uint8_t mac[6] = {};
    // Goes through the layer's general call, and thus through the slot, rather than straight to
    // the module's own reader.
    status = ZylReadAdapterMacAddress(adapter, mac);
    if (status != kZylSuccess) {
      ZylMaskedDebugPrint(kDembyTraceStart, "ZylDembyStartAdapter: ZylReadAdapterMacAddress failed.\n");
    } else {
      // The station address is queued before the configure block, and the configure block only if
      // the address was accepted. Both pass through the ring, so the unit runs them in this order.
      status = _ZylDembyExecuteCb(adapter, mac, sizeof(mac), _ZylDembyFillIaSetupCb);
      if (status != kZylSuccess)
        ZylMaskedDebugPrint(kDembyTraceStart, "_ZylDembySetupMacAddress failed.\n");
      else
        status = _ZylDembyExecuteCb(adapter, nullptr, 0, _ZylDembyFillConfigureCb);
    }
  }
  priv->AdapterStarted = 1;
  ZylMaskedDebugPrint(kDembyTraceStart, "Clearing adapter stats\n");
  // Counting starts from zero with each start; what was counted before has been collected by the
  // stop.
  ZylDembyClearStatistics(adapter);
  // A failure on the command side is reported ahead of one from the receive unit.
  return status != kZylSuccess ? status : receiveStatus;
}

ZYL_STATUS ZylDembyStopAdapter(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kDembyTraceStartEntry, "Entering ZylDembyStopAdapter\n");
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  ZylMaskedDebugPrint(kDembyTraceStart, "Updating stats one last time\n");
  // The counters are collected while the units still run, since the command unit has to carry out
  // the request.
  ZylDembyUpdateStatistics(adapter, 0, 0);
  ZylMaskedDebugPrint(kDembyTraceStart, "Disabling transmitter, receiver, and interrupts\n");
  ZylDembySetReceiveUnit(adapter, 0);
  ZylDembySetTransmitUnit(adapter, 0);
  ZylDembySetInterrupts(adapter, 0);
  // The flags are cleared whatever the units answered. The next start therefore does not switch
  // the receive unit on by itself, and commands are refused until a new first block has gone out.
  priv->ReceiveUnitEnabled = 0;
  priv->CommandUnitRunning = 0;
  priv->AdapterStarted = 0;
  return kZylSuccess;
}

ZYL_STATUS ZylDembyResetAdapter(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kDembyTraceEntry, "Entering ZylDembyResetAdapter\n");
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  // The stop also clears AdapterStarted; without that the start below would return at once and
  // leave the freshly reset hardware without its rings.
  ZylDembyStopAdapter(adapter);
  _ZylDembyResetHardware(adapter);
  // Given back after the hardware reset, when the controller has stopped using the memory.
  _ZylDembyFreeStatistics(adapter);
  // A reset that ran out of memory or could not start the units has not
  // left a working adapter: the caller hears the first failure.
  ZYL_STATUS status = _ZylDembyAllocateStatistics(adapter);
  // The start is attempted even when the statistics memory could not be had, and that earlier
  // failure is still the one returned.
  ZYL_STATUS started = ZylDembyStartAdapter(adapter);
  if (status == kZylSuccess) status = started;
  // The caller gets the adapter back with interrupts masked and has to enable them through
  // ZylDembySetInterrupts. The receive unit is off as well, because the stop and the reset both
  // cleared its flag.
  ZylDembySetInterrupts(adapter, 0);
  return status;
}

ZYL_STATUS _ZylDembyReleaseAdapter(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kDembyTraceRelease, "_ZylDembyReleaseAdapter: Begin ");
  ZYL_STATUS result = kZylSuccess;
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  // Both tests are needed, as this also runs for an open that failed early. An adapter already
  // released has no private record and passes through with success.
  if (ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__) && priv != nullptr) {
    // The units can be running only if the open included the hardware, and they can be stopped
    // only while the registers are mapped.
    if ((adapter->InitFlags & kDembyInitHardware) != 0 && adapter->RegisterBase != 0) {
      ZylMaskedDebugPrint(kDembyTraceRelease, "Reset the PHY\n");
      ZylDembyWritePhyRegister16(adapter, kDembyPhyControl, kDembyPhyControlReset);
      ZylMaskedDebugPrint(kDembyTraceRelease, "Stopping the adapter\n");
      ZylDembyStopAdapter(adapter);
    }
    ZylMaskedDebugPrint(kDembyTraceRelease, "Freeing tx/rx resources\n");
    // Both frees are called before either result is looked at, so a refusal by one ring does not
    // keep the other from going.
    ZYL_STATUS transmit = ZylDembyFreeTransmitResources(adapter);
    ZYL_STATUS receive = ZylDembyFreeReceiveResources(adapter);
    if (transmit != kZylSuccess || receive != kZylSuccess) {
      // A unit that ignored its stop command cannot ignore the selective
      // reset; its rings go with the adapter only after it.
      _ZylDembyWrite32(adapter, kDembyPort, kDembyPortSelectiveReset);
      ZylDelayMicroseconds(kResetWaitUs);
      // The second round calls both frees again although one may have succeeded before, so each
      // has to accept a ring that is already gone.
      transmit = ZylDembyFreeTransmitResources(adapter);
      receive = ZylDembyFreeReceiveResources(adapter);
      // Units that run on even through the reset still reach their rings:
      // the refused frees keep them (nothing names them once the record is
      // gone), the rest goes, and the caller hears the refusal.
      result = transmit != kZylSuccess ? transmit : receive;
    }
    ZylMaskedDebugPrint(kDembyTraceRelease, "Freeing stats memory\n");
    // Comes after the units have been stopped or reset, so the controller does not write its
    // counters into memory that was given back.
    _ZylDembyFreeStatistics(adapter);
    ZylMaskedDebugPrint(kDembyTraceRelease, "Unmapping register set and flash\n");
    if (adapter->RegisterBase != 0) {
      // Nothing below this line may touch a register. Unmapping the flash is still possible, as it
      // works with PCI configuration space and its own window.
      ZylUnmapPhysicalMemory(adapter->RegisterBase, adapter->RegisterPhysical, kDembyRegisterSetSize);
      adapter->RegisterBase = 0;
    }
    _ZylDembyUnmapFlash(adapter);
    // The private record goes last because the steps above read it.
    ZylFreeMemory(priv, __FILE__, __LINE__);
    // With the pointer cleared, _ZylDembyPrivate returns null and _ZylDembyValid returns false, so
    // later calls are turned away instead of reading freed memory.
    adapter->ModuleHardware = nullptr;
  }
  ZylMaskedDebugPrint(kDembyTraceRelease, "_ZylDembyReleaseAdapter: End ");
  return result;
}
