// The bypass boards' operations: each event's action, the watchdog's
// timeout and enable bit in the bypass controller's control register, and
// clearing the event log the controller keeps in its EEPROM.
#include "adapters/tengig/shared/zorb_bypass.h"
#include "adapters/tengig/zorb_i.h"

namespace {

// Both set-up functions below act only on these two device IDs; a board with another ID leaves
// them with its record untouched.
constexpr uint16_t kBypassHamli = 0x155D;
constexpr uint16_t kBypassBolsk = 0x155C;
constexpr uint32_t kEvents = 6;
// The shift binds tighter than the OR, so only the log position's address moves into the address
// field and the page bits stay in place.
constexpr uint32_t kLogPositionRead =
    ZORB_BYPASS_PAGE_EEPROM | ZORB_BYPASS_LOG_POSITION_ADDR << ZORB_BYPASS_EEPROM_ADDR_SHIFT;
constexpr uint32_t kLogPositionWrite = kLogPositionRead | ZORB_BYPASS_WE;
constexpr uint32_t kLogEntries = 44;
constexpr uint32_t kLogEntryBytes = 5;
constexpr uint32_t kEepromByteWrite = ZORB_BYPASS_PAGE_EEPROM | ZORB_BYPASS_WE | ZORB_BYPASS_EEPROM_WRITE;
constexpr uint32_t kPinsFunction = 1;  // the PCI function that records the pins
constexpr uint32_t kSlotsFunction = 0;  // and the one that gets the operations

// Event 0 sits in bits 1:0; event k of 1-5 in bits 2k+3:2k+2.
uint32_t EventShift(uint32_t event) { return event == 0 ? 0 : 2 * event + 2; }

ZYL_STATUS ConfigFailed() { return ZylStatus(kZylWordConfigurationFailed); }

// Sends the control page command without ZORB_BYPASS_WE, so the exchange fetches the register for
// the two getters; they start the word at 0 and use it only when this returns true.
bool ReadControl(ZYL_ADAPTER *adapter, uint32_t *control) {
  return zorb_bypass_rw(ZylZorbHw(adapter), ZORB_BYPASS_PAGE_CONTROL, control) == ZORB_SUCCESS;
}

}  // namespace

// Acts on PCI function 1 while _ZylZorbSetBypassSlots acts on function 0, so the two never both
// change the same adapter record. Returns 0 even when it has nothing to do.
ZYL_STATUS _ZylZorbSetupBypass(ZYL_ADAPTER *adapter) {
  if (adapter->DeviceId != kBypassHamli && adapter->DeviceId != kBypassBolsk) return 0;
  // As the boards are wired: the pins are recorded on the second function.
  if (ZylZorbPciFunction(adapter) != kPinsFunction) return 0;
  adapter->Bypass.Present = 1;
  // The pin wiring goes by MAC type, not device ID. With any other MAC type Present is still set
  // and the pins keep what they held.
  if (adapter->MacType == kZylZorbMacHamli) {
    adapter->Bypass.Pins[0] = {ZORB_ESDP, ZORB_ESDP_SDP0, ZORB_ESDP_SDP0_DIR};
    adapter->Bypass.Pins[1] = {ZORB_ESDP, ZORB_ESDP_SDP7, ZORB_ESDP_SDP7_DIR};
    adapter->Bypass.Pins[2] = {ZORB_ESDP, ZORB_ESDP_SDP6, ZORB_ESDP_SDP6_DIR};
  } else if (adapter->MacType == kZylZorbMacBolsk) {
    adapter->Bypass.Pins[0] = {ZORB_ESDP, ZORB_ESDP_SDP3, ZORB_ESDP_SDP3_DIR};
    adapter->Bypass.Pins[1] = {ZORB_ESDP, ZORB_ESDP_SDP1, ZORB_ESDP_SDP1_DIR};
    adapter->Bypass.Pins[2] = {ZORB_ESDP, ZORB_ESDP_SDP0, ZORB_ESDP_SDP0_DIR};
  }
  return 0;
}

void _ZylZorbSetBypassSlots(ZYL_ADAPTER *adapter) {
  if (adapter->DeviceId != kBypassHamli && adapter->DeviceId != kBypassBolsk) return;
  if (ZylZorbPciFunction(adapter) != kSlotsFunction) return;
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->SetBypassMode = _ZylZorbSetBypassMode;
  t->SetBypassWatchdogTimeout = _ZylZorbSetBypassWatchdogTimeout;
  t->EnableBypassWatchdog = _ZylZorbEnableBypassWatchdog;
  t->GetBypassMode = _ZylZorbGetBypassMode;
  t->GetBypassWatchdogStatus = _ZylZorbGetBypassWatchdogStatus;
  t->ClearBypassLog = _ZylZorbClearBypassLog;
}

// Changes one event's action field through a masked set, leaving the other events and the watchdog
// bits out of the mask. A bad argument and a failed exchange both return 1.
ZYL_STATUS _ZylZorbSetBypassMode(ZYL_ADAPTER *adapter, uint32_t event, uint32_t mode) {
  if (mode > 4 || event >= kEvents) return 1;
  // Mode 4 is the callers' "no action" and is stored as 0. For events 1 to 5 modes 0 and 4
  // therefore write the same bits, and _ZylZorbGetBypassMode reports both as 4.
  uint32_t action = mode == 4 ? 0 : mode;
  // Event 3 with mode 2 gives shift 8, so the bits written are 2 << 8 = 0x200.
  uint32_t shift = EventShift(event);
  return zorb_bypass_set(ZylZorbHw(adapter), ZORB_BYPASS_PAGE_CONTROL, ZORB_BYPASS_CTL_ACTION_MASK << shift,
                         action << shift) == ZORB_SUCCESS
             ? 0
             : 1;
}

ZYL_STATUS _ZylZorbSetBypassWatchdogTimeout(ZYL_ADAPTER *adapter, uint32_t code) {
  // The limit keeps the shifted code from running past the values 0 to 7 into higher control bits.
  if (code > 7) return 1;
  return zorb_bypass_set(ZylZorbHw(adapter), ZORB_BYPASS_PAGE_CONTROL, ZORB_BYPASS_CTL_WDT_TIMEOUT_MASK,
                         code << ZORB_BYPASS_CTL_WDT_TIMEOUT_SHIFT) == ZORB_SUCCESS
             ? 0
             : 1;
}

ZYL_STATUS _ZylZorbEnableBypassWatchdog(ZYL_ADAPTER *adapter, uint8_t enable) {
  // Only the value 1 turns the watchdog on; any other value, 2 for example, turns it off.
  return zorb_bypass_set(ZylZorbHw(adapter), ZORB_BYPASS_PAGE_CONTROL, ZORB_BYPASS_CTL_WDT_EN,
                         enable == 1 ? ZORB_BYPASS_CTL_WDT_EN : 0) == ZORB_SUCCESS
             ? 0
             : 1;
}

ZYL_STATUS _ZylZorbGetBypassMode(ZYL_ADAPTER *adapter, uint32_t event, uint32_t *mode) {
  uint32_t control = 0;
  if (!ReadControl(adapter, &control)) return ConfigFailed();
  // The arguments are checked after the read, so a failed exchange is reported ahead of a bad
  // event or a null pointer.
  if (event >= kEvents || mode == nullptr) return 1;
  uint32_t field = (control >> EventShift(event)) & ZORB_BYPASS_CTL_ACTION_MASK;
  // An event other than 0 reports "no action" as mode 4.
  *mode = (field == 0 && event != 0) ? 4 : field;
  return 0;
}

// Either output may be null and is then skipped. When the read fails neither is written.
ZYL_STATUS _ZylZorbGetBypassWatchdogStatus(ZYL_ADAPTER *adapter, uint8_t *enabled, uint32_t *code) {
  uint32_t control = 0;
  if (!ReadControl(adapter, &control)) return ConfigFailed();
  if (enabled != nullptr) *enabled = (control & ZORB_BYPASS_CTL_WDT_EN) ? 1 : 0;
  if (code != nullptr) *code = (control & ZORB_BYPASS_CTL_WDT_TIMEOUT_MASK) >> ZORB_BYPASS_CTL_WDT_TIMEOUT_SHIFT;
  return 0;
}

// Works in two passes: it first walks back through the ring collecting entries, then writes to the
// EEPROM, so a read error is known before anything is changed.
ZYL_STATUS _ZylZorbClearBypassLog(ZYL_ADAPTER *adapter) {
  zorb_hw *hw = ZylZorbHw(adapter);
  const char *rwFailed = "Error in _ZylZorbClearBypassLog: zorb_bypass_rw() failed ";
  const char *eepFailed = "Error in _ZylZorbClearBypassLog: zorb_bypass_rd_eep() failed ";
  uint32_t position = 0;
  // The write-enabled command must go first and the plain one second; the position used below is
  // what the second exchange leaves.
  if (zorb_bypass_rw(hw, kLogPositionWrite, &position) != ZORB_SUCCESS ||
      zorb_bypass_rw(hw, kLogPositionRead, &position) != ZORB_SUCCESS) {
    ZylMaskedDebugPrint(kZylDebugShared, "%s", rwFailed);
    return ConfigFailed();
  }
  const uint32_t base = position & ZORB_BYPASS_LOG_BASE_MASK;
  uint32_t entry = (position >> ZORB_BYPASS_LOG_ENTRY_SHIFT) & ZORB_BYPASS_LOG_ENTRY_MASK;
  // Holds 43 of the ring's 44 entries, the same bound as the walk's loop, so the walk cannot
  // overrun it or come round to its starting entry.
  struct Collected {
    uint32_t word, address;
  } collected[kLogEntries - 1];
  uint32_t count = 0;
  ZYL_STATUS result = 0;
  // Newest first, at most 43 entries, until an empty or last entry.
  while (count < kLogEntries - 1) {
    // Entries are 5 bytes apart, so entry 3 starts at base + 15.
    uint32_t address = base + kLogEntryBytes * entry;
    uint32_t word = 0;
    // A failed byte skips the rest of this word only; the walk goes on.
    bool wordFailed = false;
    for (uint32_t b = 0; b < 4 && !wordFailed; ++b) {
      uint8_t byte = 0;
      if (zorb_bypass_rd_eep(hw, address + b, &byte) != ZORB_SUCCESS) {
        ZylMaskedDebugPrint(kZylDebugShared, "%s", eepFailed);
        // The error stays in result even if later entries read well, and it stops the write pass.
        result = ZylStatus(kZylWordEepromReadFailed);
        wordFailed = true;
      } else {
        // The lowest address gives the lowest byte: 0x11, 0x22, 0x33, 0x44 become 0x44332211.
        word |= (uint32_t)byte << (8 * b);
      }
    }
    uint8_t unused = 0;
    // The fifth byte is read only for its status. Unlike a failure in the first four, one here
    // ends the walk at once.
    if (zorb_bypass_rd_eep(hw, address + 4, &unused) != ZORB_SUCCESS) {
      ZylMaskedDebugPrint(kZylDebugShared, "%s", eepFailed);
      result = ZylStatus(kZylWordEepromReadFailed);
      break;
    }
    // The entry that ends the walk is not collected, so the write pass leaves it alone.
    if ((word & ZORB_BYPASS_LOG_LAST) != 0 || (word & ZORB_BYPASS_LOG_VALID) == 0) break;
    collected[count++] = {word, address};
    // The log is a ring: the entry before 0 is 43.
    entry = entry == 0 ? kLogEntries - 1 : entry - 1;
  }
  if (result != 0) return result;
  // Oldest first: clear each entry's valid-and-more bit 27 in its byte 3.
  for (uint32_t i = count; i-- > 0;) {
    uint32_t command = kEepromByteWrite |
                       (((collected[i].address + 3) << ZORB_BYPASS_EEPROM_ADDR_SHIFT) & ZORB_BYPASS_EEPROM_ADDR_MASK) |
                       ((collected[i].word & ~ZORB_BYPASS_LOG_LAST) >> 24);
    uint32_t status = 0;
    if (zorb_bypass_rw(hw, command, &status) != ZORB_SUCCESS) {
      ZylMaskedDebugPrint(kZylDebugShared, "%s", rwFailed);
      // Nothing is rolled back: entries written before the failure stay written.
      return ConfigFailed();
    }
  }
  return 0;
}
