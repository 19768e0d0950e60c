// The gigabit module's peripheral slots: link modes, pools and receive-side
// scaling, tuple filters, the time-stamping clock and wake-up, receive
// addresses, queue memory and the fixed answers, offload features.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "src/zyl.h"
ZYL_STATUS _ZylCorlaNotSupported();

// Link modes of the MAC/PHY interface, as custom status codes.
enum ZylCorlaLinkMode : uint32_t {
  // Value 1 has no name here, so code that tables the modes by number must allow for the gap.
  kZylCorlaLinkUnknown = 0,
  kZylCorlaLinkCopper = 2,
  kZylCorlaLinkSgmii = 3,
  kZylCorlaLinkSerdes = 4,
  kZylCorlaLinkKx = 5,
};

// One entry of the layer's tuple-filter item array.
struct ZylCorlaTupleItem {
  // The fields take 18 bytes and the compiler pads the item to 20 for the 4-byte alignment. An
  // item cleared to zero is a request to program a TCP filter, since 0 is a meaningful value for
  // both Protocol and State.
  uint32_t SourceAddress;
  uint32_t DestinationAddress;
  uint16_t SourcePort;
  uint16_t DestinationPort;
  uint8_t Protocol;  // 0 TCP, 1 UDP, 2 SCTP
  uint8_t Priority;
  uint8_t Flags;
  uint8_t PortBit29;
  uint8_t ControlBit8;
  uint8_t State;  // 0 program, 1 clear
};
// The item is an array element, so its size is also the stride. Up to two more bytes at the end
// would fit into the padding and not trip this check.
static_assert(sizeof(ZylCorlaTupleItem) == 20, "the layer's filter item");
// Catches a field inserted or widened ahead of the ports, which the size check alone could miss
// because of the padding.
static_assert(offsetof(ZylCorlaTupleItem, DestinationPort) == 10, "the destination port");
constexpr uint32_t kZylCorlaFilterBlockBytes = 232;
constexpr uint32_t kZylCorlaClearAllAt = 10;

// Returns the mode itself rather than a status, so there is no separate error result;
// kZylCorlaLinkUnknown is the value 0.
uint32_t _ZylCorlaGetLinkMode(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetLinkMode(ZYL_ADAPTER *adapter, uint32_t mode);
ZYL_STATUS _ZylCorlaGetSupportedLinkModes(ZYL_ADAPTER *adapter, uint32_t *codes, uint32_t *count);
ZYL_STATUS _ZylCorlaGetPoolConfiguration(ZYL_ADAPTER *adapter, uint32_t *pools, uint32_t *second);
void _ZylCorlaFillRedirectionTable(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetRss(ZYL_ADAPTER *adapter, bool enable);
// The entry comes back as the return value, which leaves no room for a status to report a bad
// index.
uint32_t _ZylCorlaGetRedirectionTableEntry(ZYL_ADAPTER *adapter, uint32_t index);
void _ZylCorlaClearTupleFilter(ZYL_ADAPTER *adapter, uint32_t n);
ZYL_STATUS _ZylCorlaSetupTupleFilters(ZYL_ADAPTER *adapter, uint32_t enable);
ZYL_STATUS _ZylCorlaSetDefaultTupleFilters(ZYL_ADAPTER *adapter);

ZYL_STATUS _ZylCorlaGetSystemTime(ZYL_ADAPTER *adapter, uint64_t *time);
ZYL_STATUS _ZylCorlaGetTransmitTimestamp(ZYL_ADAPTER *adapter, uint64_t *time);
ZYL_STATUS _ZylCorlaGetReceiveTimestamp(ZYL_ADAPTER *adapter, uint64_t *time);
ZYL_STATUS _ZylCorlaClearTransmitTimestamp(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaClearReceiveTimestamp(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaGetTimestampUpperHalf(ZYL_ADAPTER *adapter, uint16_t *value);
ZYL_STATUS _ZylCorlaSetSystemTime(ZYL_ADAPTER *adapter, uint64_t time);
// The delta is an untyped pointer, so the compiler accepts any record here and the caller must
// pass the layout that the implementation reads. The same goes for the other void pointers in
// these declarations.
ZYL_STATUS _ZylCorlaAdjustSystemTime(ZYL_ADAPTER *adapter, void *delta);
ZYL_STATUS _ZylCorlaAdjustSystemTimeStepped(ZYL_ADAPTER *adapter, void *delta);
ZYL_STATUS _ZylCorlaServiceTargetTime(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaResetTargetTime(ZYL_ADAPTER *adapter, uint8_t flag);
ZYL_STATUS _ZylCorlaSetWakeUpFilters(ZYL_ADAPTER *adapter, uint32_t filters);
ZYL_STATUS _ZylCorlaClearWakeUpStatus(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaGetWakeUpStatus(ZYL_ADAPTER *adapter, uint32_t *status);

ZYL_STATUS _ZylCorlaInitOffloadCapabilities(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetChecksumOffload(ZYL_ADAPTER *adapter, uint32_t requested);
// Reset comes before enable, as in _ZylCorlaSetIpsec and _ZylCorlaSetTimeSync. Both are bool, so
// swapped arguments compile without a warning; _ZylCorlaSetRss and _ZylCorlaSetBcn take enable
// alone.
ZYL_STATUS _ZylCorlaSetVantrel(ZYL_ADAPTER *adapter, bool reset, bool enable);
ZYL_STATUS _ZylCorlaSetVantrelDefaults(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetDefaultTimeSyncParameters(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaApplyOffloadDefaults(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetIpsec(ZYL_ADAPTER *adapter, bool reset, bool enable);
uint32_t _ZylCorlaGetIpsecRxTableSize(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetTimeSync(ZYL_ADAPTER *adapter, bool reset, bool enable);
ZYL_STATUS _ZylCorlaSetTimeIncrementPeriod(ZYL_ADAPTER *adapter, ZylScaledValue period);
ZYL_STATUS _ZylCorlaSetTimeIncrementPeriodEx(ZYL_ADAPTER *adapter, ZylScaledValue period);
ZYL_STATUS _ZylCorlaAdjustTimeIncrement(ZYL_ADAPTER *adapter, void *base, void *delta);
ZYL_STATUS _ZylCorlaAdjustTimeIncrementEx(ZYL_ADAPTER *adapter, void *base, void *delta);
ZYL_STATUS _ZylCorlaTestTimeSyncRegisters(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetBcn(ZYL_ADAPTER *adapter, bool enable);
ZYL_STATUS _ZylCorlaConfigureBcnQueueFilter(ZYL_ADAPTER *adapter, uint8_t queue, uint8_t filter, uint16_t frameType,
                                            uint8_t enable);
// Takes no adapter, so a caller cannot limit the reset to one controller through the arguments.
void _ZylCorlaResetOffloadState();

// The size is in bytes while the accessors below take a dword index, so valid indexes run from 0
// to size / 4 - 1. An invalid adapter gives 0.
uint32_t _ZylCorlaGetPacketBufferMemorySize(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaReadPacketBufferMemory32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t *value);
// Replaces one dword and keeps its neighbours even where the hardware takes whole 16-byte lines.
// An index past the end returns 1 and writes nothing.
ZYL_STATUS _ZylCorlaWritePacketBufferMemory32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t value);
// Type picks the region on per-port controllers and has no effect on flashless ones. Value must
// point to a uint32_t, and the index is not checked against the buffer size.
ZYL_STATUS _ZylCorlaReadPacketBufferIndirect(ZYL_ADAPTER *adapter, uint32_t index, uint32_t type, void *value);
// Start and end are dword indexes with end excluded, so equal values mean an empty region.
ZYL_STATUS _ZylCorlaGetPacketBufferLayout(ZYL_ADAPTER *adapter, uint32_t type, uint32_t *start, uint32_t *end);

// Duration is in seconds and the interval in milliseconds; both are uint32_t, so the compiler does
// not notice a swap.
ZYL_STATUS _ZylCorlaBlinkLeds(ZYL_ADAPTER *adapter, uint32_t seconds, uint32_t intervalMs);
ZYL_STATUS _ZylCorlaCycleLeds(ZYL_ADAPTER *adapter, uint32_t seconds, uint32_t intervalMs);
ZYL_STATUS _ZylCorlaCheckOverheating(ZYL_ADAPTER *adapter, uint32_t *overheated);
ZYL_STATUS _ZylCorlaGetThermalState(ZYL_ADAPTER *adapter, void *state);
ZYL_STATUS _ZylXernoReadThermalData(ZYL_ADAPTER *adapter, void *data);
ZYL_STATUS _ZylCorlaGetEepromVersionText(ZYL_ADAPTER *adapter, void *text);

// Page comes before register, and the data is 16 bits wide, while the MPHY pair below moves 32-bit
// values.
ZYL_STATUS _ZylCorlaReadPhyRegisterPaged(ZYL_ADAPTER *adapter, uint32_t page, uint32_t reg, uint16_t *value);
ZYL_STATUS _ZylCorlaWritePhyRegisterPaged(ZYL_ADAPTER *adapter, uint32_t page, uint32_t reg, uint16_t value);
ZYL_STATUS _ZylCorlaReadMphyRegister(ZYL_ADAPTER *adapter, uint32_t address, uint32_t *value);
ZYL_STATUS _ZylCorlaWriteMphyRegister(ZYL_ADAPTER *adapter, uint32_t address, uint32_t value);
ZYL_STATUS _ZylCorlaSetMphyGbeMode(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetMphyAltMode(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetMphyLoopbackMode(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaWriteMailbox(ZYL_ADAPTER *adapter, void *record);
ZYL_STATUS _ZylCorlaReadMailbox(ZYL_ADAPTER *adapter, void *record);
ZYL_STATUS _ZylCorlaReadSecondaryWindow32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t *value);
ZYL_STATUS _ZylCorlaWriteSecondaryWindow32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t value);
uint32_t _ZylCorlaGetSecondaryWindowSize(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetPhyLoopbackBit(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS _ZylCorlaGetBusInfo(ZYL_ADAPTER *adapter);

ZYL_STATUS _ZylCorlaConfigureCsrConfigAccess(ZYL_ADAPTER *adapter);
bool _ZylCorlaCheckCsrConfigSpaceAccess(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetEeeConfiguration(ZYL_ADAPTER *adapter, uint32_t parameter, uint32_t value);
ZYL_STATUS _ZylCorlaGetEeeConfiguration(ZYL_ADAPTER *adapter, uint32_t parameter, uint32_t *value);
ZYL_STATUS _ZylCorlaApplyEeeDefaults(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaGetEeeAdvertised(ZYL_ADAPTER *adapter, void *out);
ZYL_STATUS _ZylCorlaSetRegister100cBit16(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS _ZylCorlaSetEeeMode(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS _ZylCorlaConfigureK1(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS _ZylCorlaSetJumboWorkaround(ZYL_ADAPTER *adapter, uint8_t enable);
bool _ZylCorlaIsManageabilityActive(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaLoadFirmware(ZYL_ADAPTER *adapter, const void *image, uint32_t size);
ZYL_STATUS _ZylCorlaGetFirmwareStatus(ZYL_ADAPTER *adapter, uint32_t *out);
bool _ZylCorlaSetSabroPhyLoopback(ZYL_ADAPTER *adapter, uint32_t speed);

// Install the peripheral slots by MAC id.
void _ZylCorlaFillFeatureSlots(ZYL_ADAPTER *adapter);
void _ZylCorlaFillAccessSlots(ZYL_ADAPTER *adapter);
void _ZylCorlaFillLedSlots(ZYL_ADAPTER *adapter);
// Chooses by the adapter's MacType, which must be set first. The indirect read slot is left
// untouched on kinds that do not use it.
void _ZylCorlaFillPacketBufferSlots(ZYL_ADAPTER *adapter);
void _ZylCorlaFillOffloadSlots(ZYL_ADAPTER *adapter);
void _ZylCorlaFillServerSlots(ZYL_ADAPTER *adapter);
// Also needs MacType, as the MAC row decides whether the filter count and queue memory slots are
// installed.
void _ZylCorlaFillQuerySlots(ZYL_ADAPTER *adapter);
