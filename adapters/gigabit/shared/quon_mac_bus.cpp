// The hardware semaphore, the wait for the automatic NVM read, the LEDs,
// PCI Express master and no-snoop control, adaptive inter-frame spacing,
// the MDI check and the indirect 8-bit control write.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"

namespace {

// Changes device registers by reading them, altering selected bits and writing them back, and
// waits for hardware by polling a status bit a bounded number of times before returning an error.
// LED state is kept as three LEDCTL values in hw->mac: quon_id_led_init_generic derives the saved,
// off and on words, and the other LED routines write them back, so on copper it has to run first.
// The adaptive spacing routines share the ifs fields there and mirror the current value to the AIT
// register; the reset loads the limits that the update relies on. A successful semaphore get must
// be paired with a put.
constexpr uint32_t kSemaphorePollUs = 50;
constexpr uint32_t kAutoReadPolls = 10;
constexpr uint32_t kMasterDisablePolls = 800;
constexpr uint32_t kMasterDisablePollUs = 100;
constexpr uint32_t kCtrlRegReadyPolls = 640;
constexpr uint32_t kCtrlRegPollUs = 5;
constexpr uint32_t kAdaptiveTxThreshold = 1000;
constexpr uint16_t kIfsStart = 40, kIfsUpper = 80, kIfsIncrement = 10, kIfsRatio = 4;
constexpr uint8_t kMdiAuto = 0, kMdiAutoAlt = 3, kMdiForced = 1;

enum LedChange : uint8_t { kKeep, kOn, kOff };
// What each 4-bit code of the LED word does to the off and on values.
struct LedCodeAction {
  LedChange off, on;
};
// Indexed by the code itself, so the order of entries matters. Code 8, for instance, is {kOff,
// kOn}: the LED is dark in the off word and lit in the on word. Codes 0, 1 and 10 to 15 leave both
// words as the register had them.
constexpr LedCodeAction kLedCodes[16] = {
    {kKeep, kKeep}, {kKeep, kKeep}, {kKeep, kOn},  {kKeep, kOff}, {kOn, kKeep},   {kOn, kOn},
    {kOn, kOff},    {kOff, kKeep},  {kOff, kOn},   {kOff, kOff},  {kKeep, kKeep}, {kKeep, kKeep},
    {kKeep, kKeep}, {kKeep, kKeep}, {kKeep, kKeep}, {kKeep, kKeep},
};

uint32_t ApplyLed(uint32_t value, uint32_t led, LedChange change) {
  if (change == kKeep) return value;
  uint32_t mode = change == kOn ? QUON_LEDCTL_MODE_LED_ON : QUON_LEDCTL_MODE_LED_OFF;
  // Each LED owns one byte of LEDCTL, and the whole byte is replaced, so its invert and blink bits
  // are lost along with the old mode. For LED 2 the shift is 16 and the mask clears 0xFF0000.
  return (value & ~(0xFFu << (8 * led))) | mode << (8 * led);
}

}  // namespace

// ------------------------------------------------------------ hardware semaphore
bool quon_poll_smbi(quon_hw *hw, uint32_t polls) {
  for (uint32_t i = 0; i < polls; ++i) {
    if ((quon_read_reg(hw, QUON_SWSM) & QUON_SWSM_SMBI) == 0) return true;
    ZylDelayMicroseconds(kSemaphorePollUs);
  }
  return false;
}

int32_t quon_claim_swesmbi(quon_hw *hw, const char *caller) {
  // The wait scales with the NVM size, and the added one guarantees at least one attempt when
  // word_size is 0. With 64 words it makes 65 attempts 50 us apart, about 3.3 ms.
  uint32_t polls = (uint32_t)hw->nvm.word_size + 1;
  for (uint32_t i = 0; i < polls; ++i) {
    uint32_t swsm = quon_read_reg(hw, QUON_SWSM);
    quon_write_reg(hw, QUON_SWSM, swsm | QUON_SWSM_SWESMBI);
    // Writing the bit is only a request; ownership is proved by reading it back as set.
    if (quon_read_reg(hw, QUON_SWSM) & QUON_SWSM_SWESMBI) return QUON_SUCCESS;
    ZylDelayMicroseconds(kSemaphorePollUs);
  }
  // A failed claim also drops SMBI, which the caller may already hold from the first stage, so the
  // caller must not release again.
  quon_put_hw_semaphore_generic(hw);
  ZylMaskedDebugPrint(kQuonDebugError, "%s: Driver can't access the NVM\n", caller);
  return QUON_ERR_NVM;
}

int32_t quon_get_hw_semaphore_generic(quon_hw *hw) {
  QUON_TRACE();
  // The two stages are ordered: SMBI must be seen clear before SWESMBI is requested. A time-out
  // here returns without touching either bit, since another holder may own them.
  if (!quon_poll_smbi(hw, (uint32_t)hw->nvm.word_size + 1)) {
    QUON_DEBUG("Driver can't access device - SMBI bit is set.\n");
    return QUON_ERR_NVM;
  }
  return quon_claim_swesmbi(hw, __func__);
}

void quon_put_hw_semaphore_generic(quon_hw *hw) {
  QUON_TRACE();
  uint32_t swsm = quon_read_reg(hw, QUON_SWSM);
  quon_write_reg(hw, QUON_SWSM, swsm & ~(QUON_SWSM_SMBI | QUON_SWSM_SWESMBI));
}

// Waits up to 10 polls of 1 ms for the device to report that it has loaded its settings from the
// NVM.
int32_t quon_get_auto_rd_done_generic(quon_hw *hw) {
  QUON_TRACE();
  for (uint32_t i = 0; i < kAutoReadPolls; ++i) {
    if (quon_read_reg(hw, QUON_EECD) & QUON_EECD_AUTO_RD) return QUON_SUCCESS;
    ZylDelayMilliseconds(1);
  }
  QUON_DEBUG("Auto read by HW from NVM has not completed.\n");
  return QUON_ERR_RESET;
}

// ------------------------------------------------------------ LEDs
int32_t quon_valid_led_default_generic(quon_hw *hw, uint16_t *data) {
  QUON_TRACE();
  // A failed read is turned into a blank word, which the next line replaces with the default. The
  // function therefore reports success in every case and leaves a usable word in *data.
  if (quon_read_nvm(hw, QUON_NVM_ID_LED_SETTINGS, 1, data) != QUON_SUCCESS) *data = QUON_NVM_BLANK_WORD;
  if (*data == 0 || *data == QUON_NVM_BLANK_WORD) *data = QUON_ID_LED_DEFAULT;
  return QUON_SUCCESS;
}

int32_t quon_id_led_init_generic(quon_hw *hw) {
  QUON_TRACE();
  uint16_t word = 0;
  int32_t status = hw->nvm.ops.valid_led_default(hw, &word);
  if (status != QUON_SUCCESS) return status;
  uint32_t ledctl = quon_read_reg(hw, QUON_LEDCTL);
  hw->mac.led_ctl_saved = ledctl;
  hw->mac.led_ctl_off = ledctl;
  hw->mac.led_ctl_on = ledctl;
  for (uint32_t i = 0; i < 4; ++i) {
    // Takes one 4-bit code per LED, lowest first. If bits 8 to 11 hold 6, LED 2 gets {kOn, kOff}:
    // byte 2 of the off word is set to lit and byte 2 of the on word to dark.
    const LedCodeAction &action = kLedCodes[(word >> (4 * i)) & QUON_ID_LED_CODE_MASK];
    hw->mac.led_ctl_off = ApplyLed(hw->mac.led_ctl_off, i, action.off);
    hw->mac.led_ctl_on = ApplyLed(hw->mac.led_ctl_on, i, action.on);
  }
  return QUON_SUCCESS;
}

int32_t quon_setup_led_generic(quon_hw *hw) {
  QUON_TRACE();
  // Refuses to run if a different set-up routine is installed for this device.
  if (hw->mac.ops.setup_led != quon_setup_led_generic) return QUON_ERR_CONFIG;
  if (hw->phy.media_type == quon_media_type_fiber) {
    uint32_t ledctl = quon_read_reg(hw, QUON_LEDCTL);
    // Saved again here so that quon_cleanup_led_generic restores the register as it was just
    // before this change.
    hw->mac.led_ctl_saved = ledctl;
    uint32_t byte0 = (ledctl & QUON_LEDCTL_LED0_KEEP_FIBRE) | QUON_LEDCTL_MODE_LED_OFF;
    quon_write_reg(hw, QUON_LEDCTL, (ledctl & ~0xFFu) | byte0);
  } else if (hw->phy.media_type == quon_media_type_copper) {
    quon_write_reg(hw, QUON_LEDCTL, hw->mac.led_ctl_off);
  }
  return QUON_SUCCESS;
}

int32_t quon_cleanup_led_generic(quon_hw *hw) {
  QUON_TRACE();
  quon_write_reg(hw, QUON_LEDCTL, hw->mac.led_ctl_saved);
  return QUON_SUCCESS;
}

int32_t quon_blink_led_generic(quon_hw *hw) {
  QUON_TRACE();
  uint32_t value;
  if (hw->phy.media_type == quon_media_type_fiber) {
    value = QUON_LEDCTL_LED0_BLINK_ON;
  } else {
    value = hw->mac.led_ctl_on;
    for (uint32_t i = 0; i < 4; ++i) {
      uint32_t shift = 8 * i;
      uint32_t mode = (hw->mac.led_ctl_on >> shift) & QUON_LEDCTL_LED0_MODE_MASK;
      // The polarity comes from the saved word because ApplyLed may have overwritten the invert
      // bit in led_ctl_on. On an inverted LED, the off mode is the one that lights it, so that is
      // the mode to turn into blinking.
      bool inverted = ((hw->mac.led_ctl_saved >> shift) & QUON_LEDCTL_LED0_IVRT) != 0;
      uint32_t lit = inverted ? QUON_LEDCTL_MODE_LED_OFF : QUON_LEDCTL_MODE_LED_ON;
      if (mode == lit) {
        value &= ~(QUON_LEDCTL_LED0_MODE_MASK << shift);
        value |= QUON_LEDCTL_LED0_BLINK_ON << shift;
      }
    }
  }
  quon_write_reg(hw, QUON_LEDCTL, value);
  return QUON_SUCCESS;
}

int32_t quon_led_on_generic(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.media_type == quon_media_type_copper) {
    quon_write_reg(hw, QUON_LEDCTL, hw->mac.led_ctl_on);
  } else if (hw->phy.media_type == quon_media_type_fiber) {
    uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
    // On fibre the LED hangs on software pin 0 and is active low: clearing the pin lights it, and
    // quon_led_off_generic sets it. SWDPIO0 makes the pin an output in both cases.
    quon_write_reg(hw, QUON_CTRL, (ctrl & ~QUON_CTRL_SWDPIN0) | QUON_CTRL_SWDPIO0);
  }
  return QUON_SUCCESS;
}

int32_t quon_led_off_generic(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.media_type == quon_media_type_copper) {
    quon_write_reg(hw, QUON_LEDCTL, hw->mac.led_ctl_off);
  } else if (hw->phy.media_type == quon_media_type_fiber) {
    uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
    quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_SWDPIN0 | QUON_CTRL_SWDPIO0);
  }
  return QUON_SUCCESS;
}

// ------------------------------------------------------------ PCI Express control
void quon_set_pcie_no_snoop_generic(quon_hw *hw, uint32_t no_snoop) {
  QUON_TRACE();
  // Zero means leave the register alone, not clear the bits. A nonzero value replaces the whole
  // no-snoop field and is not masked, so it must hold no other bits.
  if (hw->bus.type != quon_bus_type_pci_express || no_snoop == 0) return;
  uint32_t gcr = quon_read_reg(hw, QUON_GCR);
  quon_write_reg(hw, QUON_GCR, (gcr & ~QUON_GCR_NO_SNOOP_ALL) | no_snoop);
}

int32_t quon_enable_pcie_master_generic(quon_hw *hw) {
  QUON_TRACE();
  if (hw->bus.type == quon_bus_type_pci_express) {
    uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
    quon_write_reg(hw, QUON_CTRL, ctrl & ~QUON_CTRL_GIO_MASTER_DISABLE);
  }
  return QUON_SUCCESS;
}

int32_t quon_disable_pcie_master_generic(quon_hw *hw) {
  QUON_TRACE();
  if (hw->bus.type != quon_bus_type_pci_express) return QUON_SUCCESS;
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_GIO_MASTER_DISABLE);
  // Setting the disable bit only asks; requests already under way must drain before STATUS shows
  // the master as off. The limit is 800 polls of 100 us, 80 ms, and after a time-out the disable
  // bit stays set.
  for (uint32_t i = 0; i < kMasterDisablePolls; ++i) {
    if ((quon_read_reg(hw, QUON_STATUS) & QUON_STATUS_GIO_MASTER_ENABLE) == 0) return QUON_SUCCESS;
    ZylDelayMicroseconds(kMasterDisablePollUs);
  }
  QUON_DEBUG("Master requests are pending.\n");
  return QUON_ERR_MASTER_REQUESTS_PENDING;
}

// ------------------------------------------------------------ adaptive IFS
void quon_reset_adaptive_generic(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_info &mac = hw->mac;
  if (!mac.ifs_adaptive) {
    QUON_DEBUG("Not in Adaptive IFS mode!\n");
    return;
  }
  mac.ifs_current = 0;
  mac.ifs_start = kIfsStart;
  mac.ifs_upper = kIfsUpper;
  mac.ifs_increment = kIfsIncrement;
  mac.ifs_trigger_ratio = kIfsRatio;
  mac.ifs_active = false;
  quon_write_reg(hw, QUON_AIT, 0);
}

void quon_update_adaptive_generic(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_info &mac = hw->mac;
  if (!mac.ifs_adaptive) {
    QUON_DEBUG("Not in Adaptive IFS mode!\n");
    return;
  }
  // Tests for more than one collision per ifs_trigger_ratio packets without dividing; the 64-bit
  // product cannot wrap. With ratio 4 and 1001 packets, 251 collisions give 1004 and trigger,
  // while 250 give 1000 and do not.
  if ((uint64_t)mac.collisions_since_update * mac.ifs_trigger_ratio > mac.tx_packets_since_update) {
    if (mac.tx_packets_since_update > kAdaptiveTxThreshold) {
      mac.ifs_active = true;
      if (mac.ifs_current < mac.ifs_upper) {
        // The first step jumps to the start value and later ones add the increment: 40, 50, 60,
        // 70, 80, then no further writes.
        mac.ifs_current = mac.ifs_current == 0 ? mac.ifs_start : (uint16_t)(mac.ifs_current + mac.ifs_increment);
        quon_write_reg(hw, QUON_AIT, mac.ifs_current);
      }
    }
  } else if (mac.ifs_active && mac.tx_packets_since_update <= kAdaptiveTxThreshold) {
    mac.ifs_current = 0;
    mac.ifs_active = false;
    quon_write_reg(hw, QUON_AIT, 0);
  }
}

// ------------------------------------------------------------ MDI and indirect control
int32_t quon_validate_mdi_setting_generic(quon_hw *hw) {
  QUON_TRACE();
  // Without autonegotiation the automatic crossover settings are not accepted. The setting is
  // corrected to the forced one, yet the error is still returned so the caller learns of the
  // change.
  if (!hw->mac.autoneg && (hw->phy.mdi_setting == kMdiAuto || hw->phy.mdi_setting == kMdiAutoAlt)) {
    QUON_DEBUG("Invalid MDI setting detected\n");
    hw->phy.mdi_setting = kMdiForced;
    return QUON_ERR_CONFIG;
  }
  return QUON_SUCCESS;
}

int32_t quon_validate_mdi_setting_crossover_generic(quon_hw *) {
  QUON_TRACE();
  return QUON_SUCCESS;
}

int32_t quon_write_8bit_ctrl_reg_generic(quon_hw *hw, uint32_t reg, uint32_t offset, uint8_t data) {
  QUON_TRACE();
  quon_write_reg(hw, reg, (uint32_t)data | offset << QUON_CTRL_REG8_ADDRESS_SHIFT);
  for (uint32_t i = 0; i < kCtrlRegReadyPolls; ++i) {
    // The delay comes before each read, giving the device time to take the write before its ready
    // bit is tested. The wait is at most 640 times 5 us, 3.2 ms.
    ZylDelayMicroseconds(kCtrlRegPollUs);
    if (quon_read_reg(hw, reg) & QUON_CTRL_REG8_READY) return QUON_SUCCESS;
  }
  QUON_DEBUG("Reg %08x did not indicate ready\n", reg);
  return QUON_ERR_PHY;
}
