// The gigabit module's lifecycle, slot filler, register services and link
// slots.
#pragma once

#include "adapters/gigabit/corla.h"

// Init flags the module tests.
constexpr uint32_t kZylCorlaFlagConfigSpace = 0x00000001u;
constexpr uint32_t kZylCorlaFlagIoBar = 0x00000002u;
// A flags word of 0, 4 or 8 gives zero under this mask, since only bits 0 and 1 count as a choice
// of register access.
constexpr uint32_t kZylCorlaFlagAccessMask = kZylCorlaFlagConfigSpace | kZylCorlaFlagIoBar;
constexpr uint32_t kZylCorlaFlagModuleFlash = 0x00000008u;
constexpr uint32_t kZylCorlaFlagPciCommand = 0x08000000u;
constexpr uint32_t kZylCorlaFlagPhyReset = 0x10000000u;
// Doubles as a done marker: _ZylCorlaBlinkLeds sets it in InitFlags once it has started the NVM or
// flash set-up, so a second blink skips that work.
constexpr uint32_t kZylCorlaFlagNvm = 0x20000000u;
// CorlaSetupFlashRegisters tests this bit both ways: set, it detects the flash registers; clear,
// it unmaps the flash window and zeroes the recorded id and sizes.
constexpr uint32_t kZylCorlaFlagFlash = 0x40000000u;
constexpr uint32_t kZylCorlaFlagTxRx = 0x80000000u;
// Covers the bits 24 to 31, so it includes the five flags above from the PCI command bit to TxRx.
// Code that tests it asks whether at least one such level was requested, not whether all were.
constexpr uint32_t kZylCorlaFlagTopByte = 0xFF000000u;
// This byte shares bits with the config space, I/O BAR and module flash flags (0x01, 0x02 and
// 0x08), so a value taken through it can contain them.
constexpr uint32_t kZylCorlaFlagVfMask = 0x000000FFu;

// Debug categories widened around a shared-code call.
struct ZylCorlaMaskScope {
  // The push fills level and the pop takes it back, so it has to live as long as the scope does.
  uint32_t test, level = 0;
  bool pushed;
  ZylCorlaMaskScope(uint32_t testMask, uint32_t mask) : test(testMask) {
    // A push result of 0 means the mask was really widened. The destructor relies on this to keep
    // pushes and pops paired.
    pushed = ZylPushDebugMaskIfSet(testMask, mask, &level, 1) == 0;
  }
  // Runs on every way out of the block, early returns included. Give the scope a name: an unnamed
  // temporary would pop again at the end of its own statement, before the shared-code call.
  ~ZylCorlaMaskScope() {
    if (pushed) ZylPopDebugMaskIfSet(test, level);
  }
};

// Lifecycle.
ZYL_STATUS ZylCorlaReleaseAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylCorlaStartAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaStopAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS ResetAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaResetAdapterNoop(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaResetPhy(ZYL_ADAPTER *adapter);
bool _ZylCorlaInitHardware(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaPerformHardwareReset(ZYL_ADAPTER *adapter, bool full);
ZYL_STATUS _ZylCorlaInitializeSharedCode(ZYL_ADAPTER *adapter, uint32_t flags);
void _ZylCorlaMapRegisterBar(ZYL_ADAPTER *adapter, ZYL_DEVICE *device);
void _ZylCorlaGetIoBar(ZYL_ADAPTER *adapter, ZYL_DEVICE *device);
void _ZylCorlaSetQueueCounts(ZYL_ADAPTER *adapter, uint32_t flags);
void _ZylCorlaSetFunctionTable(ZYL_ADAPTER *adapter, uint32_t flags);

// Register services.
uint64_t _ZylCorlaGetRegisterWindow(ZYL_ADAPTER *adapter, uint64_t *physical);
uint16_t _ZylCorlaGetIoPortBase(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetRegisterAccessMode(ZYL_ADAPTER *adapter, uint32_t accessType, uint32_t flashKind);
int32_t _ZylCorlaGetPhyAddress(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetPhyAddress(ZYL_ADAPTER *adapter, uint32_t address);
ZYL_STATUS _ZylCorlaGetPhyId(ZYL_ADAPTER *adapter, uint32_t *id);
ZYL_STATUS _ZylCorlaReadPhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *value);
ZYL_STATUS _ZylCorlaWritePhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value);
void _ZylCorlaEnsurePhyParams(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaReadAdapterMacAddress(ZYL_ADAPTER *adapter, uint8_t *address);
ZYL_STATUS _ZylCorlaSetInterrupts(ZYL_ADAPTER *adapter, uint8_t mode);
uint32_t _ZylCorlaGetMediaType(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylCorlaGetFifoSize(ZYL_ADAPTER *adapter, uint32_t type);
ZYL_STATUS _ZylCorlaUpdateMaxFrameSize(ZYL_ADAPTER *adapter);
void _ZylCorlaSetDriverLoadedBit(ZYL_ADAPTER *adapter, bool set);

// Link settings and state.
void _ZylCorlaInitLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *settings);
void _ZylCorlaApplyLinkSettings(const ZylLinkSettings *settings, quon_hw *hw);
void _ZylCorlaGetLinkSettingsFromHw(const quon_hw *hw, ZylLinkSettings *settings);
void _ZylCorlaSetForcedSpeedDuplex(quon_hw *hw, uint32_t speedDuplex);
uint32_t _ZylCorlaGetForcedSpeedDuplex(const quon_hw *hw);
ZYL_STATUS _ZylCorlaGetLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *settings);
ZYL_STATUS _ZylCorlaGetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t *value);
ZYL_STATUS _ZylCorlaSetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t value);
ZYL_STATUS _ZylCorlaGetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *capabilities);
// Null settings renegotiate with the adapter's current ones, and a null state makes the call use a
// record of its own. Passed settings are also written to, because LoopbackMode carries a marker
// during the call.
ZYL_STATUS ZylCorlaResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings, void *state);
ZYL_STATUS ZylCorlaGetLinkState(ZYL_ADAPTER *adapter, void *state);
bool _ZylCorlaCheckLinkStatusChange(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaGetLoopbackMode(ZYL_ADAPTER *adapter, uint32_t *mode, uint32_t mediaHint);

// MAC ids 50-56: the chipset LANs, tested as one group.
inline bool _ZylCorlaIsChipsetLan(uint64_t id) {
  // Both ends are included, so 50 and 56 pass while 49 and 57 fail. A MAC id added inside the
  // range joins the group without further change.
  return id >= kZylCorlaMacPelk8lanA && id <= kZylCorlaMacPelk8lanLast;
}

// The module's record of an adapter (null for a bad handle).
inline ZylCorlaAdapterInterface *_ZylCorlaModule(ZYL_ADAPTER *adapter) {
  return (ZylCorlaAdapterInterface *)adapter->ModuleHardware;
}
// Takes an address inside the module record, so the result can't be tested for a missing record.
// Test ModuleHardware first, as the overheating and thermal state slots do.
inline quon_hw *_ZylCorlaHw(ZYL_ADAPTER *adapter) { return &_ZylCorlaModule(adapter)->hw; }

