// The 10-gigabit module's private record, its layer MAC types and the
// module functions behind the adapter record's operation slots.
#pragma once

#include <string.h>

#include "adapters/tengig/module3.h"
#include "adapters/tengig/shared/zorb_api.h"

// Layer MAC types of this module, compared by order.
enum ZylZorbMacType : uint64_t {
  kZylZorbMacNone = 0,
  kZylZorbMacGorsi = 0x30001,
  kZylZorbMacHamli = 0x30002,
  kZylZorbMacBolsk = 0x30003,
  kZylZorbMacCundo = 0x30004,
  kZylZorbMacVirtual = 0x30064,
};

constexpr uint32_t kZylZorbStatisticsCount = 200;
// The most queues of a direction on any generation.
constexpr uint32_t kZylZorbMaxQueues = 128;

// The module's private record; the shared code's record comes first, so the
// two share an address.
struct ZylZorbAdapterInterface {
  zorb_hw hw;
  uint32_t TransmitQueueCount;
  uint32_t ReceiveQueueCount;
  uint32_t CurrentTransmitQueue;
  uint32_t CurrentReceiveQueue;
  uint32_t TransmitFifoMode;
  uint32_t ReceiveFifoMode;
  uint32_t TransmitFifoSize;
  uint32_t ReceiveFifoSize;
  uint32_t TransmitCacheSize;
  uint32_t ReceiveCacheSize;
  ZylQueueInfo *TransmitQueues;
  ZylQueueInfo *ReceiveQueues;
  uint32_t LoopbackMode;
  // Set while a loopback this module applied holds the link mode it saved
  // in the shared code's original link mode.
  uint8_t LinkModeSaved;
  uint64_t Statistics[kZylZorbStatisticsCount];
  // The queues this handle turned on (the units, the queue selection, a
  // receive set-up) and has not turned off since (nor stopped or reset),
  // one bit each, receive then transmit: the release turns these off and
  // leaves alone what another driver runs.
  uint64_t QueuesTurnedOn[2][kZylZorbMaxQueues / 64];
};
static_assert(offsetof(ZylZorbAdapterInterface, hw) == 0, "the shared-code record starts the module record");

// Init flags as this module reads them.
constexpr uint32_t kZylZorbInitConfigSpaceAccess = 0x1;
constexpr uint32_t kZylZorbInitIoPortAccess = 0x2;
constexpr uint32_t kZylZorbInitAccessMask = 0x3;
constexpr uint32_t kZylZorbInitVirtualMask = 0xFF;
constexpr uint32_t kZylZorbInitPciCommand = 0x08000000;
constexpr uint32_t kZylZorbInitEepromAccess = 0x20000000;
constexpr uint32_t kZylZorbInitFlashAccess = 0x40000000;
constexpr uint32_t kZylZorbInitHardware = 0x80000000;

// The layer's offload word as this module reads it.
constexpr uint32_t kZylZorbOffloadIpChecksum = 0x1;
constexpr uint32_t kZylZorbOffloadTcpChecksum = 0x4;
constexpr uint32_t kZylZorbOffloadUdpChecksum = 0x8;
constexpr uint32_t kZylZorbOffloadNoRegister = 0xF0;  // offloads that need no register
constexpr uint32_t kZylZorbOffloadSegmentation = 0x2000;
constexpr uint32_t kZylZorbOffloadVantrel = 0x4000;
constexpr uint32_t kZylZorbOffloadIpsec = 0x8000;
constexpr uint32_t kZylZorbOffloadTimeSync = 0x10000;
constexpr uint32_t kZylZorbOffloadReceive = 0x20000;  // receive offload registers; segments as 0x2000 does
constexpr uint32_t kZylZorbOffloadTuples = 0x40000;
constexpr uint32_t kZylZorbOffloadBcn = 0x80000;
constexpr uint32_t kZylZorbOffloadQueueControl = 0x100000;  // eight packet buffers
constexpr uint32_t kZylZorbOffloadSctpCrc = 0x200000;
constexpr uint32_t kZylZorbOffloadFcoeCrc = 0x800000;
constexpr uint32_t kZylZorbOffloadRss = 0x1000000;
constexpr uint32_t kZylZorbOffloadFlowFilters = 0x2000000;
constexpr uint32_t kZylZorbOffloadTupleFilters = 0x4000000;
constexpr uint32_t kZylZorbOffloadTagTestA = 0x10000000;
constexpr uint32_t kZylZorbOffloadTagTestB = 0x20000000;  // also IPsec bits for a CTSL3 header
constexpr uint32_t kZylZorbOffloadTagTestC = 0x40000000;

// Debug masks of the module.
constexpr uint32_t kZylZorbTraceInit = kZylDebugInit;
constexpr uint32_t kZylZorbTraceRelease = kZylDebugRelease;
constexpr uint32_t kZylZorbTraceEntry = kZylDebugEntry;
constexpr uint32_t kZylZorbTraceAllocation = kZylDebugDma;
constexpr uint32_t kZylZorbTraceFlash = kZylDebugFlash;

// Device, FIFO and buffer sizes more than one part of the module uses.
constexpr uint16_t kZylZorbDevice10FB = 0x10FB;
constexpr uint32_t kZylZorbTransmitFifoGorsi = 0x50000;
constexpr uint32_t kZylZorbTransmitFifo = 0x28000;
constexpr uint32_t kZylZorbReceiveFifo = 0x60000;
// Virtual functions a port has at most; the per-VF registers (mailboxes
// among them) hold no more, and past them lie other blocks.
constexpr uint32_t kZylZorbMaxVfs = 64;

// Register windows.
constexpr uint32_t kZylZorbWindowSize = 0x20000;
constexpr uint32_t kZylZorbWindowSizeCundo = 0x40000;
constexpr uint32_t kZylZorbSecondaryWindowSize = 0x4000;

// Module status codes (severity 3, module 10).
ZYL_STATUS ZylZorbStatus(uint32_t code);

inline ZylZorbAdapterInterface *ZylZorbInterface(ZYL_ADAPTER *adapter) {
  return static_cast<ZylZorbAdapterInterface *>(adapter->ModuleHardware);
}
inline zorb_hw *ZylZorbHw(ZYL_ADAPTER *adapter) { return &ZylZorbInterface(adapter)->hw; }
// The adapter's PCI function: bits 15:13 of its packed location.
inline uint32_t ZylZorbPciFunction(ZYL_ADAPTER *adapter) { return (ZylLocationPacked(&adapter->Location) >> 13) & 7; }

// The receive-side-scaling hash of the last frame taken, kept in the layer's
// adapter record.
inline uint32_t ZylZorbLastReceiveHash(const ZYL_ADAPTER *adapter) { return adapter->LastReceiveHash; }
inline void ZylZorbSetLastReceiveHash(ZYL_ADAPTER *adapter, uint32_t hash) { adapter->LastReceiveHash = hash; }
uint32_t _ZylZorbWindowSize(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ entry and initialisation
bool _ZylZorbIsDeviceSupported(const uint8_t *config);
uint64_t _ZylZorbGetMacTypeFromPci(const uint8_t *config);
bool _ZylZorbGetMacTypeFromAdapter(ZYL_ADAPTER *adapter);
uint64_t _ZylZorbGetMacTypeFromSharedCode(zorb_hw *hw);
uint16_t _ZylZorbIsVfDeviceId(uint16_t deviceId);
ZYL_STATUS _ZylZorbReleaseAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbSetControlBit28(ZYL_ADAPTER *adapter, uint8_t on);
void _ZylZorbSetupFunctionTable(ZYL_ADAPTER *adapter, uint32_t flags);
// The adapter's link settings: what the link offers.
void _ZylZorbFillLinkSettings(ZYL_ADAPTER *adapter, zorb_hw *hw);
// Clears the shared-code record and fills it from the adapter record.
void _ZylZorbResetHwRecord(ZYL_ADAPTER *adapter, zorb_hw *hw);
ZYL_STATUS _ZylZorbResetAdapterNoop(ZYL_ADAPTER *adapter);

// Later layers of the module that initialisation and release call.
ZYL_STATUS _ZylZorbSetupFlashBitBang(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbSetupFlswRegisters(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbDetectFlash(ZYL_ADAPTER *adapter);
void _ZylZorbSetFlashSlots(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbStopAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbFreeTransmitResources(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbFreeReceiveResources(ZYL_ADAPTER *adapter);
// Both frees, as the releases run them: the first refusal.
ZYL_STATUS _ZylZorbFreeMemoryTheQueuesReach(ZYL_ADAPTER *adapter);
// The queues this handle turned on go off again (release).
void _ZylZorbTurnOwnQueuesOff(ZYL_ADAPTER *adapter);
// A queue this handle turns on, noted for the release: was it off before.
void ZylZorbNoteQueueTurnedOn(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit, bool wasOn);
// A queue this handle turned off, or all of them (a stop, a reset): no
// longer the handle's to turn off at release.
void ZylZorbNoteQueueTurnedOff(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit);
void ZylZorbNoteQueuesOff(ZYL_ADAPTER *adapter);
// Before a queue is named with a new ring: turns it off and forgets the old
// ring; false when it stays on.
bool ZylZorbReadyQueueForRing(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit);
ZYL_STATUS _ZylZorbInitializeOffloadCapabilities(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbSetTestFeatureDefaults(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbSetupBypass(ZYL_ADAPTER *adapter);
void _ZylZorbSetBypassSlots(ZYL_ADAPTER *adapter);
void _ZylZorbSetFilterSlots(ZYL_ADAPTER *adapter);
void _ZylZorbSetModeSlots(ZYL_ADAPTER *adapter);
void _ZylZorbSetTimeSyncSlots(ZYL_ADAPTER *adapter);
void _ZylZorbSetPfMailboxSlots(ZYL_ADAPTER *adapter);
void _ZylZorbSetVirtualDeviceSlots(ZYL_ADAPTER *adapter);
void _ZylZorbSetOffloadSlots(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbSetupTimeSync(ZYL_ADAPTER *adapter, uint8_t loadDefaults, uint8_t enable);
ZYL_STATUS _ZylZorbSetDefaultTimeSyncParameters(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbSetClockPeriod(ZYL_ADAPTER *adapter, ZylScaledValue period);
ZYL_STATUS _ZylZorbSetSystemTime(ZYL_ADAPTER *adapter, uint64_t time);
ZYL_STATUS _ZylZorbSetupTagTest(ZYL_ADAPTER *adapter, uint32_t flags, uint8_t enable);
uint32_t _ZylZorbGetLinkMode(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbSetLinkMode(ZYL_ADAPTER *adapter, uint32_t code);
ZYL_STATUS _ZylZorbGetSupportedLinkModes(ZYL_ADAPTER *adapter, uint32_t *codes, uint32_t *count);
ZYL_STATUS _ZylZorbCheckOverheating(ZYL_ADAPTER *adapter, uint32_t *overheated);
bool _ZylZorbIsManageabilityActive(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbReadThermalData(ZYL_ADAPTER *adapter, void *destination);
ZYL_STATUS _ZylZorbGetFirmwareStatus(ZYL_ADAPTER *adapter, uint32_t *corrupted);
ZYL_STATUS _ZylZorbGetFirmwareVersion(ZYL_ADAPTER *adapter, void *text);
uint32_t _ZylZorbGetFilterCount(ZYL_ADAPTER *adapter, uint32_t type);
ZYL_STATUS _ZylZorbConfigureBcnQueueFilter(ZYL_ADAPTER *adapter, uint8_t queue, uint8_t filter, uint16_t etherType,
                                           uint8_t enable);
ZYL_STATUS _ZylZorbSetupBcn(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS ZylZorbEnableRxFcoeFiltering(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS _ZylZorbTestFcoe(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS _ZylZorbSetBypassMode(ZYL_ADAPTER *adapter, uint32_t event, uint32_t mode);
ZYL_STATUS _ZylZorbSetBypassWatchdogTimeout(ZYL_ADAPTER *adapter, uint32_t code);
ZYL_STATUS _ZylZorbEnableBypassWatchdog(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS _ZylZorbGetBypassMode(ZYL_ADAPTER *adapter, uint32_t event, uint32_t *mode);
ZYL_STATUS _ZylZorbGetBypassWatchdogStatus(ZYL_ADAPTER *adapter, uint8_t *enabled, uint32_t *code);
ZYL_STATUS _ZylZorbClearBypassLog(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ registers, windows, PHY
ZYL_STATUS _ZylZorbReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS _ZylZorbWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS _ZylZorbReadMacRegister32Io(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS _ZylZorbWriteMacRegister32Io(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS _ZylZorbSetRegisterAccessMode(ZYL_ADAPTER *adapter, uint32_t mode, uint32_t secondMode);
uint64_t _ZylZorbGetRegisterWindow(ZYL_ADAPTER *adapter, uint64_t *physical);
uint16_t _ZylZorbGetIoPortBase(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbReadSecondaryWindow32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t *value);
ZYL_STATUS _ZylZorbWriteSecondaryWindow32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t value);
uint32_t _ZylZorbGetSecondaryWindowSize(ZYL_ADAPTER *adapter);
bool _ZylZorbCheckCsrConfigSpaceAccess(ZYL_ADAPTER *adapter);
int32_t _ZylZorbGetPhyAddress(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbSetPhyAddress(ZYL_ADAPTER *adapter, uint32_t address);
ZYL_STATUS _ZylZorbGetPhyId(ZYL_ADAPTER *adapter, uint32_t *id);
ZYL_STATUS _ZylZorbReadPhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *value);
ZYL_STATUS _ZylZorbReadPhyRegister16Ex(ZYL_ADAPTER *adapter, uint32_t deviceType, uint32_t reg, uint16_t *value);
ZYL_STATUS _ZylZorbWritePhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value);
ZYL_STATUS _ZylZorbWritePhyRegister16Ex(ZYL_ADAPTER *adapter, uint32_t deviceType, uint32_t reg, uint16_t value);
ZYL_STATUS _ZylZorbGetPhyFirmwareVersion(ZYL_ADAPTER *adapter, uint16_t *version);
ZYL_STATUS _ZylZorbReadSfpModuleByte(ZYL_ADAPTER *adapter, uint8_t offset, uint8_t *value);
ZYL_STATUS _ZylZorbWriteSfpModuleByte(ZYL_ADAPTER *adapter, uint8_t offset, uint8_t value);
ZYL_STATUS _ZylZorbReadI2cByte(ZYL_ADAPTER *adapter, uint8_t offset, uint8_t address, uint8_t *value);
ZYL_STATUS _ZylZorbWriteI2cByte(ZYL_ADAPTER *adapter, uint8_t offset, uint8_t address, uint8_t value);
ZYL_STATUS _ZylZorbReadAnalogRegister8(ZYL_ADAPTER *adapter, uint32_t reg, uint8_t *value);
ZYL_STATUS _ZylZorbWriteAnalogRegister8(ZYL_ADAPTER *adapter, uint32_t reg, uint8_t value);
ZYL_STATUS _ZylZorbReadPagedAnalogRegister8(ZYL_ADAPTER *adapter, uint32_t page, uint32_t reg, uint8_t *value);
ZYL_STATUS _ZylZorbWritePagedAnalogRegister8(ZYL_ADAPTER *adapter, uint32_t page, uint32_t reg, uint8_t value);
ZYL_STATUS _ZylZorbSetPhyLoopback(ZYL_ADAPTER *adapter, uint8_t on);
ZYL_STATUS _ZylZorbSetupCsrConfigSpaceAccess(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ packet buffer and receive addresses
uint32_t _ZylZorbGetPacketBufferMemorySize(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbGetPacketBufferLayout(ZYL_ADAPTER *adapter, uint32_t kind, uint32_t *start, uint32_t *end);
uint32_t _ZylZorbGetReceiveAddressCount(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbSetReceiveAddressEntry(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address);
int32_t _ZylZorbGetAdapterModule(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ EEPROM and identity
ZYL_STATUS _ZylZorbGetEepromSize(ZYL_ADAPTER *adapter, uint32_t *words);
ZYL_STATUS _ZylZorbReadEeprom16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value);
ZYL_STATUS _ZylZorbReadEepromBuffer16(ZYL_ADAPTER *adapter, uint32_t first, uint32_t count, uint16_t *words);
ZYL_STATUS _ZylZorbWriteEeprom16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value);
ZYL_STATUS _ZylZorbWriteEepromBuffer16(ZYL_ADAPTER *adapter, uint32_t first, uint32_t count, uint16_t *words);
ZYL_STATUS _ZylZorbUpdateEepromChecksum(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbCalculateEepromChecksum(ZYL_ADAPTER *adapter, uint16_t *checksum);
bool _ZylZorbIsEepromChecksumValid(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbManuallyDetectEeprom(ZYL_ADAPTER *adapter);
void _ZylZorbFillEepromInfo(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbReadAdapterMacAddress(ZYL_ADAPTER *adapter, uint8_t *address);
ZYL_STATUS _ZylZorbCalculateEepromSizeWord(ZYL_ADAPTER *adapter, uint16_t *word);
ZYL_STATUS _ZylZorbUpdateEepromSizeWord(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t imageWords, uint8_t *changed);
ZYL_STATUS _ZylZorbVerifyEepromSizeWord(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbEvaluateManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool update);
uint32_t _ZylZorbUpdateManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words);
uint32_t _ZylZorbGetLanFunctionId(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbReadMacAddressFromEeprom(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address);
ZYL_STATUS _ZylZorbWriteMacAddressToEeprom(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address);
bool _ZylZorbIsEepromWordAPointer(ZYL_ADAPTER *adapter, uint32_t word);
ZYL_STATUS _ZylZorbWriteEepromImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint8_t skipMacKeep,
                                    uint16_t *compare);
ZYL_STATUS _ZylZorbWriteEepromImageEx(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint8_t skipMacKeep,
                                      uint8_t skipPointerKeep, void *compare);
ZYL_STATUS ZylZorbWriteEepromImageKeepConfig(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words,
                                             uint8_t writeAfterwards, uint16_t *current, uint32_t selector,
                                             void *callerBlocks, uint16_t callerCount);
// The version words as a number (gorsi, hamli: word 41 << 16 | word 42;
// later: word 24), and as text into a buffer of size bytes (at most 10).
ZYL_STATUS _ZylZorbGetEepromVersion(ZYL_ADAPTER *adapter, char *text, uint32_t textSize);
// The module block's hooks for the image's 32-bit NVM id.
ZYL_STATUS _ZylZorbGetNvmId32(ZYL_ADAPTER *adapter, uint32_t *id);
ZYL_STATUS _ZylZorbSetNvmId32(ZYL_ADAPTER *adapter, uint32_t id);
void _ZylZorbSetEepromVersionSlot(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbWriteEepromImageToBuffer(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words,
                                            uint8_t skipMacKeep, uint16_t *target, uint32_t targetWords);
