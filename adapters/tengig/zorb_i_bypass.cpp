// The bypass boards' operations: each event's action, the watchdog's
// timeout and enable bit in the bypass controller's control register, and
// clearing the event log the controller keeps in its EEPROM.
#include "adapters/tengig/shared/zorb_bypass.h"
#include "adapters/tengig/zorb_i.h"

namespace {

constexpr uint16_t kBypassHamli = 0x155D;
constexpr uint16_t kBypassBolsk = 0x155C;
constexpr uint32_t kEvents = 6;
constexpr uint32_t kWatchdogEnable = 0x4000;
constexpr uint32_t kWatchdogTimeoutMask = 0x70000;
constexpr uint32_t kWatchdogTimeoutShift = 16;
constexpr uint32_t kConfigFailed = 0x0006;
constexpr uint32_t kLogPositionWrite = 0xA0000100;
constexpr uint32_t kLogPositionRead = 0x80000100;
constexpr uint32_t kLogEntries = 44;
constexpr uint32_t kLogEntryBytes = 5;
constexpr uint32_t kEntryValid = 1u << 26;
constexpr uint32_t kEntryLast = 1u << 27;
constexpr uint32_t kEepromByteWrite = 0xA0010000;

// Event 0 sits in bits 1:0; event k of 1-5 in bits 2k+3:2k+2.
uint32_t EventShift(uint32_t event) { return event == 0 ? 0 : 2 * event + 2; }

ZYL_STATUS ConfigFailed() { return ZylStatusOf(kConfigFailed, "Configuration failed"); }

bool ReadControl(ZYL_ADAPTER *adapter, uint32_t *control) {
  return zorb_bypass_rw(ZylZorbHw(adapter), 0, control) == ZORB_SUCCESS;
}

}  // namespace

ZYL_STATUS _ZylZorbSetupBypass(ZYL_ADAPTER *adapter) {
  if (adapter->DeviceId != kBypassHamli && adapter->DeviceId != kBypassBolsk) return 0;
  // As the boards are wired: the pins are recorded on the second function.
  if (((ZylLocationPacked(&adapter->Location) >> 13) & 0x7) != 1) return 0;
  adapter->Bypass.Present = 1;
  if (adapter->MacType == kZylZorbMacHamli) {
    adapter->Bypass.Pins[0] = {0x20, 0x01, 0x100};
    adapter->Bypass.Pins[1] = {0x20, 0x80, 0x8000};
    adapter->Bypass.Pins[2] = {0x20, 0x40, 0x4000};
  } else if (adapter->MacType == kZylZorbMacBolsk) {
    adapter->Bypass.Pins[0] = {0x20, 0x08, 0x800};
    adapter->Bypass.Pins[1] = {0x20, 0x02, 0x200};
    adapter->Bypass.Pins[2] = {0x20, 0x01, 0x100};
  }
  return 0;
}

void _ZylZorbSetBypassSlots(ZYL_ADAPTER *adapter) {
  if (adapter->DeviceId != kBypassHamli && adapter->DeviceId != kBypassBolsk) return;
  if (((ZylLocationPacked(&adapter->Location) >> 13) & 0x7) != 0) return;
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->SetBypassMode = _ZylZorbSetBypassMode;
  t->SetBypassWatchdogTimeout = _ZylZorbSetBypassWatchdogTimeout;
  t->EnableBypassWatchdog = _ZylZorbEnableBypassWatchdog;
  t->GetBypassMode = _ZylZorbGetBypassMode;
  t->GetBypassWatchdogStatus = _ZylZorbGetBypassWatchdogStatus;
  t->ClearBypassLog = _ZylZorbClearBypassLog;
}

ZYL_STATUS _ZylZorbSetBypassMode(ZYL_ADAPTER *adapter, uint32_t event, uint32_t mode) {
  if (mode > 4 || event >= kEvents) return 1;
  uint32_t action = mode == 4 ? 0 : mode;
  uint32_t shift = EventShift(event);
  return zorb_bypass_set(ZylZorbHw(adapter), 0, 0x3u << shift, action << shift) == ZORB_SUCCESS ? 0 : 1;
}

ZYL_STATUS _ZylZorbSetBypassWatchdogTimeout(ZYL_ADAPTER *adapter, uint32_t code) {
  if (code > 7) return 1;
  return zorb_bypass_set(ZylZorbHw(adapter), 0, kWatchdogTimeoutMask, code << kWatchdogTimeoutShift) == ZORB_SUCCESS
             ? 0
             : 1;
}

ZYL_STATUS _ZylZorbEnableBypassWatchdog(ZYL_ADAPTER *adapter, uint8_t enable) {
  return zorb_bypass_set(ZylZorbHw(adapter), 0, kWatchdogEnable, enable == 1 ? kWatchdogEnable : 0) == ZORB_SUCCESS
             ? 0
             : 1;
}

ZYL_STATUS _ZylZorbGetBypassMode(ZYL_ADAPTER *adapter, uint32_t event, uint32_t *mode) {
  uint32_t control = 0;
  if (!ReadControl(adapter, &control)) return ConfigFailed();
  if (event >= kEvents || mode == nullptr) return 1;
  uint32_t field = (control >> EventShift(event)) & 0x3;
  // An event other than 0 reports "no action" as mode 4.
  *mode = (field == 0 && event != 0) ? 4 : field;
  return 0;
}

ZYL_STATUS _ZylZorbGetBypassWatchdogStatus(ZYL_ADAPTER *adapter, uint8_t *enabled, uint32_t *code) {
  uint32_t control = 0;
  if (!ReadControl(adapter, &control)) return ConfigFailed();
  if (enabled != nullptr) *enabled = (control & kWatchdogEnable) ? 1 : 0;
  if (code != nullptr) *code = (control & kWatchdogTimeoutMask) >> kWatchdogTimeoutShift;
  return 0;
}

ZYL_STATUS _ZylZorbClearBypassLog(ZYL_ADAPTER *adapter) {
  zorb_hw *hw = ZylZorbHw(adapter);
  const char *rwFailed = "Error in _ZylZorbClearBypassLog: zorb_bypass_rw() failed ";
  const char *eepFailed = "Error in _ZylZorbClearBypassLog: zorb_bypass_rd_eep() failed ";
  uint32_t position = 0;
  if (zorb_bypass_rw(hw, kLogPositionWrite, &position) != ZORB_SUCCESS ||
      zorb_bypass_rw(hw, kLogPositionRead, &position) != ZORB_SUCCESS) {
    ZylMaskedDebugPrint(0x40, "%s", rwFailed);
    return ConfigFailed();
  }
  const uint32_t base = position & 0xFF;
  uint32_t entry = (position >> 20) & 0xFF;
  struct Collected {
    uint32_t word, address;
  } collected[kLogEntries - 1];
  uint32_t count = 0;
  ZYL_STATUS result = 0;
  // Newest first, at most 43 entries, until an empty or last entry.
  while (count < kLogEntries - 1) {
    uint32_t address = base + kLogEntryBytes * entry;
    uint32_t word = 0;
    for (uint32_t b = 0; b < 4 && result == 0; ++b) {
      uint8_t byte = 0;
      if (zorb_bypass_rd_eep(hw, address + b, &byte) != ZORB_SUCCESS) {
        ZylMaskedDebugPrint(0x40, "%s", eepFailed);
        result = ZylZorbStatus(kZylZorbCodeEepromRead);
      } else {
        word |= (uint32_t)byte << (8 * b);
      }
    }
    uint8_t unused = 0;
    if (zorb_bypass_rd_eep(hw, address + 4, &unused) != ZORB_SUCCESS) {
      ZylMaskedDebugPrint(0x40, "%s", eepFailed);
      result = ZylZorbStatus(kZylZorbCodeEepromRead);
      break;
    }
    if ((word & kEntryLast) != 0 || (word & kEntryValid) == 0) break;
    collected[count++] = {word, address};
    entry = entry == 0 ? kLogEntries - 1 : entry - 1;
  }
  if (result != 0) return result;
  // Oldest first: clear each entry's valid-and-more bit 27 in its byte 3.
  for (uint32_t i = count; i-- > 0;) {
    uint32_t command = kEepromByteWrite | (((collected[i].address + 3) << 8) & 0xFF00) |
                       ((collected[i].word & ~kEntryLast) >> 24);
    uint32_t status = 0;
    if (zorb_bypass_rw(hw, command, &status) != ZORB_SUCCESS) {
      ZylMaskedDebugPrint(0x40, "%s", rwFailed);
      return ConfigFailed();
    }
  }
  return 0;
}
