// The gigabit module's identification and diagnostics slots: blinking and
// cycling the LEDs, the thermal state of the server controllers and the
// EEPROM's version text.
#include <stdio.h>
#include <string.h>

#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_flash.h"
#include "adapters/gigabit/corla_ident.h"
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "src/device_i.h"

namespace {

// The module's LED test: mode 0x0E (the header's LED_ON) leaves an LED dark here,
// 0x0F (LED_OFF) lights it.
constexpr uint32_t kLedOff = QUON_LEDCTL_MODE_LED_ON, kLedOn = QUON_LEDCTL_MODE_LED_OFF;
// One nibble per LED, lowest first: LED 0 gets 1, LED 1 gets 8, LED 2 gets 9 and LED 3 gets 1.
constexpr uint16_t kLedNibbles = 0x1981, kNibbleMask = 0xF;
// The order low, middle, high must match kAlarmOf in _ZylCorlaGetThermalState, which walks both
// tables with one index.
constexpr uint32_t kThermalEnables[] = {QUON_THLOWTC, QUON_THMIDTC, QUON_THHIGHTC};
constexpr uint32_t kDebugEeprom = kZylDebugPhyType | kZylDebugEeprom;
constexpr uint32_t kMediaCopper = 0;

enum ThermalState : uint32_t { kThermalNormal = 0, kThermalWarn = 1, kThermalAlarm = 2, kThermalCrossed = 3, kThermalNa = 4 };

const ZylCorlaMacRow &Row(uint64_t id) { return ZylCorlaMacRowOf(id); }
bool Chipset(uint64_t id) { return Row(id).chipsetLan; }
bool FlashChipset(uint64_t id) { return Row(id).ledFlashChipset; }

// The LED byte values of a mode nibble of the fixed word.
void LocalLedModes(quon_hw *hw, uint32_t saved) {
  // All three words start from the saved register value, so an LED whose nibble matches no case
  // below keeps its present setting. With the fixed word that holds for LEDs 0 and 3, whose nibble
  // is 1.
  hw->mac.led_ctl_saved = hw->mac.led_ctl_off = hw->mac.led_ctl_on = saved;
  for (uint32_t k = 0; k < 4; ++k) {
    // Nibble k controls byte k of the register. For k = 1 the shift is 8, the nibble is 8, and the
    // LED 0 mask moves up to the second byte.
    uint32_t nibble = (kLedNibbles >> (4 * k)) & kNibbleMask, shift = 8 * k, mask = QUON_LEDCTL_LED0_MASK << shift;
    // Nibbles 4 to 9 decide the off word here, and the next pair of tests decides the on word
    // separately. LED 1 with nibble 8 is lit in the off word and dark in the on word; LED 2 with
    // nibble 9 is lit in both.
    if (nibble >= 4 && nibble <= 6) hw->mac.led_ctl_off = (hw->mac.led_ctl_off & ~mask) | kLedOff << shift;
    if (nibble >= 7 && nibble <= 9) hw->mac.led_ctl_off = (hw->mac.led_ctl_off & ~mask) | kLedOn << shift;
    if (nibble == 2 || nibble == 5 || nibble == 8) hw->mac.led_ctl_on = (hw->mac.led_ctl_on & ~mask) | kLedOff << shift;
    if (nibble == 3 || nibble == 6 || nibble == 9) hw->mac.led_ctl_on = (hw->mac.led_ctl_on & ~mask) | kLedOn << shift;
  }
}

ZYL_STATUS Unavailable() { return ZylStatusResourceUnavailable(); }

}  // namespace

// Prepares the LED words, blinks for the requested time and then puts the LEDs back. If either
// time is zero the set-up and the restore still run, but nothing blinks and the result is 1.
ZYL_STATUS _ZylCorlaBlinkLeds(ZYL_ADAPTER *adapter, uint32_t seconds, uint32_t intervalMs) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint64_t id = ZylGetMacType(adapter);
  quon_hw *hw = _ZylCorlaHw(adapter);
  // Controllers outside the chipset group need their NVM parameters before the shared LED calls
  // can be used. The flag keeps this to one time per adapter.
  if (!Chipset(id) && (adapter->InitFlags & kZylCorlaFlagNvm) == 0) {
    _ZylCorlaInitNvmParams(adapter);
    adapter->InitFlags |= kZylCorlaFlagNvm;
  }
  // Only chipset parts can still have the flag clear here. It is set before the mapping, whose
  // result is ignored, so a failed mapping is not tried again by the next blink.
  if (FlashChipset(id) && (adapter->InitFlags & kZylCorlaFlagNvm) == 0) {
    adapter->InitFlags |= kZylCorlaFlagNvm;
    (void)ZylCorlaMapAndIdFlash(adapter);
  }
  // The chipset PHYs take their LED writes through the chipset's own accessor.
  if (Row(id).ledSvtPhyWrites) hw->phy.ops.write_reg = quon_write_phy_reg_svt;
  uint32_t saved = 0;
  // Must come before the LED set-up below, which may change the register; this value is what the
  // end of the function writes back.
  if (Row(id).ledctlSaved) saved = ZylGetMacRegister32(adapter, QUON_LEDCTL);
  if (adapter->InitFlags & kZylCorlaFlagNvm) {
    uint32_t size = 0;
    (void)ZylGetEepromSize(adapter, &size);
    (void)quon_id_led_init(hw);
    (void)quon_setup_led(hw);
  } else {
    // Reached by chipset parts that have neither the flag nor the flash row, so the modes come
    // from the fixed word instead of the shared LED set-up.
    LocalLedModes(hw, saved);
  }
  ZYL_STATUS result = 1;
  if (seconds != 0 && intervalMs != 0) {
    bool shared = Row(id).ledSharedBlink && hw->phy.type != 7;
    if (shared) {
      (void)quon_blink_led(hw);
      // On this path intervalMs only has to be nonzero; the length comes from seconds alone.
      ZylDelayMilliseconds(seconds * 1000);
      (void)quon_cleanup_led(hw);
    } else {
      uint32_t n = 0;
      // The 64-bit arithmetic keeps seconds * 1000 from wrapping. A last interval that has begun
      // runs to its end: 1 second at 300 ms gives passes at 0, 300, 600 and 900, so 1200 ms in
      // all, with the LED value going 0, 1, 0, 1.
      for (uint64_t elapsed = 0; elapsed < (uint64_t)seconds * 1000; elapsed += intervalMs, ++n) {
        ZylSetLed(adapter, (uint8_t)(n & 1));
        ZylDelayMilliseconds(intervalMs);
      }
    }
    result = 0;
  }
  if (FlashChipset(id))
    (void)quon_cleanup_led(hw);
  else if (Row(id).ledctlSaved)
    ZylWriteMacRegister32(adapter, QUON_LEDCTL, saved);
  return result;
}

ZYL_STATUS _ZylCorlaCycleLeds(ZYL_ADAPTER *adapter, uint32_t seconds, uint32_t intervalMs) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint32_t saved = ZylGetMacRegister32(adapter, QUON_LEDCTL);
  // One step is a sixteenth of the interval but at least 100 ms: 3200 gives 200, while 1599 and
  // below give 100.
  uint64_t step = intervalMs >= 1600 ? intervalMs / 16 : 100;
  uint64_t total = (uint64_t)seconds * 1000;
  // Sets a floor of 64 steps. With a step of 100 ms, a request for 1 second is raised from 1000 to
  // 6400.
  if (total < 64 * step) total = 64 * step;
  bool last = Row(adapter->MacType).ledCycleThermalIo;
  uint32_t savedIo = 0;
  uint16_t phy10 = 0, phy12 = 0;
  bool phySaved = false;
  if (last) {
    savedIo = ZylGetMacRegister32(adapter, QUON_THIO_SELECT);
    ZylWriteMacRegister32(adapter, QUON_THIO_SELECT, QUON_THIO_SELECT_CYCLE);
    total *= 5;
    // The PHY is touched only if the adapter was opened with at least one of the top-byte levels.
    if (adapter->InitFlags & kZylCorlaFlagTopByte) {
      // Both registers must be read before either is changed. If one read fails, phySaved stays
      // false and the PHY is neither modified nor restored.
      phySaved = ZylReadPhyRegister16Ex(adapter, QUON_M88_LED_PAGE, QUON_M88_LED_FUNC_CTRL, &phy10) == 0 &&
                 ZylReadPhyRegister16Ex(adapter, QUON_M88_LED_PAGE, QUON_M88_LED_TIMER_CTRL, &phy12) == 0;
      if (phySaved) {
        ZylWritePhyRegister16Ex(adapter, QUON_M88_LED_PAGE, QUON_M88_LED_FUNC_CTRL,
                                (uint16_t)((phy10 & QUON_M88_LED_FUNC_KEEP) | QUON_M88_LED_FUNC_BLINK));
        ZylWritePhyRegister16Ex(adapter, QUON_M88_LED_PAGE, QUON_M88_LED_TIMER_CTRL,
                                (uint16_t)((phy12 & QUON_M88_LED_TIMER_KEEP) | QUON_M88_LED_TIMER_BLINK));
      }
    }
  }
  uint32_t v = 0;
  // The comparison is strict, so the last 16 steps are not run: a total of 6400 with a step of 100
  // gives three passes, at 6400, 4800 and 3200.
  while (total > 16 * step) {
    if (last) {
      // v carries over between passes and the final exclusive-or flips bit 0, so LED 0 alternates
      // between 0x0F, lit, and 0x0E, dark.
      v = ((v & ~QUON_LEDCTL_ALL_IVRT) | kLedOff) ^ 1;
      ZylWriteMacRegister32(adapter, QUON_LEDCTL, v);
      ZylDelayMilliseconds((uint32_t)(5 * step));
    } else {
      for (uint32_t i = 0; i < 16; ++i) {
        // Counts in binary on the four LEDs: each bit of i lands in bit 0 of one LED's byte and
        // turns its mode from dark to lit. For i = 5 the bits 0 and 16 are added, which lights
        // LEDs 0 and 2.
        uint32_t pattern =
            QUON_LEDCTL_ALL_MODE_LED_ON | (i & 1) | (i >> 1 & 1) << 8 | (i >> 2 & 1) << 16 | (i >> 3 & 1) << 24;
        ZylWriteMacRegister32(adapter, QUON_LEDCTL, pattern);
        ZylDelayMilliseconds((uint32_t)step);
      }
    }
    total -= 16 * step;
  }
  ZylWriteMacRegister32(adapter, QUON_LEDCTL, saved);
  if (last) {
    ZylWriteMacRegister32(adapter, QUON_THIO_SELECT, savedIo);
    if (phySaved) {
      ZylWritePhyRegister16Ex(adapter, QUON_M88_LED_PAGE, QUON_M88_LED_FUNC_CTRL, phy10);
      ZylWritePhyRegister16Ex(adapter, QUON_M88_LED_PAGE, QUON_M88_LED_TIMER_CTRL, phy12);
    }
  }
  return 0;
}

ZYL_STATUS _ZylCorlaCheckOverheating(ZYL_ADAPTER *adapter, uint32_t *overheated) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (adapter->ModuleHardware == nullptr || overheated == nullptr) return Unavailable();
  quon_hw *hw = _ZylCorlaHw(adapter);
  // The status register is read under the hardware semaphore. If it can't be taken, the caller's
  // value stays unwritten.
  if (quon_get_hw_semaphore_generic(hw) != QUON_SUCCESS) return Unavailable();
  *overheated = (quon_read_reg(hw, QUON_THSTAT) & QUON_THSTAT_CROSSED_MASK) != 0 ? 1 : 0;
  quon_put_hw_semaphore_generic(hw);
  return 0;
}

ZYL_STATUS _ZylCorlaGetThermalState(ZYL_ADAPTER *adapter, void *out) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  auto *state = (uint32_t *)out;
  if (state == nullptr || adapter->ModuleHardware == nullptr) return Unavailable();
  // Media other than copper gets the not-applicable state as a success, without taking the
  // semaphore.
  if (ZylGetMediaType(adapter) != kMediaCopper) {
    *state = kThermalNa;
    return 0;
  }
  quon_hw *hw = _ZylCorlaHw(adapter);
  if (quon_get_hw_semaphore_generic(hw) != QUON_SUCCESS) return Unavailable();
  *state = kThermalNormal;
  uint32_t status = quon_read_reg(hw, QUON_THSTAT);
  // The order sets the priority: alarm hides warning, and crossed thresholds are looked at only
  // when neither bit is set.
  if (status & QUON_THSTAT_ALARM) {
    *state = kThermalAlarm;
  } else if (status & QUON_THSTAT_WARN) {
    *state = kThermalWarn;
  } else {
    // Each threshold's enable pairs with one alarm bit of the status.
    static constexpr uint32_t kAlarmOf[] = {QUON_THSTAT_LOW_CROSSED, QUON_THSTAT_MID_CROSSED,
                                             QUON_THSTAT_HIGH_CROSSED};
    // A threshold counts only if it is enabled and its own status bit is set, so a bit left by a
    // disabled threshold is ignored.
    for (uint32_t i = 0; i < 3; ++i)
      if ((quon_read_reg(hw, kThermalEnables[i]) & QUON_THTC_ENABLE) && (status & kAlarmOf[i]))
        *state = kThermalCrossed;
  }
  // Every branch above must fall through to here; a return added between would leave the semaphore
  // held.
  quon_put_hw_semaphore_generic(hw);
  return 0;
}

// The caller's data receives a copy of the three sensor entries.
ZYL_STATUS _ZylXernoReadThermalData(ZYL_ADAPTER *adapter, void *data) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylMaskedDebugPrint(kZylDebugEntry, "Entering _ZylXernoReadThermalData");
  quon_hw *hw = _ZylCorlaHw(adapter);
  // The sensors are read before data is tested, so a null pointer still refreshes the copy in
  // hw->mac.
  if (quon_get_thermal_sensor_data(hw) != QUON_SUCCESS) return ZylStatusNotImplemented();
  if (data == nullptr) return kZylInvalidParameter;
  // The size is that of the whole sensor array, so the caller's buffer must be at least that
  // large.
  memcpy(data, hw->mac.thermal_sensor_data, sizeof(hw->mac.thermal_sensor_data));
  return 0;
}

ZYL_STATUS _ZylCorlaGetEepromVersionText(ZYL_ADAPTER *adapter, void *out) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  auto *text = (char16_t *)out;
  if (text == nullptr) return 1;
  uint16_t p = 0, q = 0, a = 0, b = 0, c = 0;
  // Follows a chain: the word at the fixed offset gives p, the word at p + 1 gives q, and the
  // text's values lie at q + 5 to q + 7. Each read runs only if the one before succeeded, because
  // its address depends on it.
  ZYL_STATUS status = ZylReadEeprom16(adapter, QUON_NVM_MNG_PTR_XERNO, &p);
  if (status == 0) status = ZylReadEeprom16(adapter, (uint16_t)(p + 1), &q);
  if (status == 0) status = ZylReadEeprom16(adapter, (uint16_t)(q + 5), &a);
  if (status == 0) status = ZylReadEeprom16(adapter, (uint16_t)(q + 6), &b);
  if (status != 0) {
    ZylMaskedDebugPrint(kDebugEeprom, "Failed to read EEPROM.");
    return status;
  }
  // A failure here doesn't stop the text: the date is already known, so the string is still
  // written and the failure becomes the return value.
  ZYL_STATUS last = ZylReadEeprom16(adapter, (uint16_t)(q + 7), &c);
  if (last != 0) ZylMaskedDebugPrint(kDebugEeprom, "Failed to read EEPROM.");
  char narrow[kZylCorlaVersionTextChars];
  // High and low bytes are printed as decimal numbers. With a = 0x0304, b = 0x0005 and c = 0x0102
  // the text is "DATE:3-4-5 REV:1.2".
  snprintf(narrow, sizeof(narrow), "DATE:%d-%d-%d REV:%d.%d", a >> 8, (uint8_t)a, (uint8_t)b, c >> 8, (uint8_t)c);
  _ZylCorlaWideText(text, narrow);
  return last;
}

void _ZylCorlaFillLedSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable &op = adapter->Operations;
  const ZylCorlaMacRow &row = Row(adapter->MacType);
  op.BlinkLeds = _ZylCorlaBlinkLeds;
  // Rows without thermal slots get blinking alone, and their other slots stay as they were. The
  // version text slot therefore needs both row flags.
  if (!row.thermalSlots) return;
  op.ConfigureLed = _ZylCorlaCycleLeds;
  op.CheckOverheating = _ZylCorlaCheckOverheating;
  op.GetThermalThresholds = _ZylCorlaGetThermalState;
  op.ReadThermalData = _ZylXernoReadThermalData;
  if (row.firmwareVersionFromEeprom) op.GetFirmwareVersion = _ZylCorlaGetEepromVersionText;
}
