// The hamli generation's reset, start and device operations: PHY set-up
// and identification, the MAC reset that restores the saved link control,
// the two starts, receive enable, the analog window, EEPROM reads beyond
// the read register's reach, protected blocks, the I2C bus shared with the
// other port, and the firmware checks.
#include "adapters/tengig/shared/zorb_hamli.h"

#include "adapters/tengig/shared/zorb_phy.h"

namespace {

// One poll per microsecond, so a reset pass waits about 10 us before it is reported as failed.
constexpr uint32_t kResetPolls = 10;
// Spent at the end of each pass, so a double reset sleeps for at least 100 ms.
constexpr uint32_t kResetSettleMs = 50;
constexpr uint32_t kRarEntries = 128;

constexpr uint32_t kAnalogSettleUs = 10;

// 200 polls of 5 ms each: the wait for the bus gives up after about one second.
constexpr uint32_t kGrantPolls = 200;
constexpr uint32_t kGrantPollMs = 5;
constexpr uint16_t kSharedBusDevice = 0x1558;

// Exclusive bound: version 5 is rejected and 6 is the lowest accepted.
constexpr uint16_t kFirmwareVersionMin = 5;

// Word, attribute, by pointer, offset, size, mask.
constexpr zorb_protected_block kProtected[] = {
    {0x07, 0x008, true, 1, 1, 0x0100},  {0x08, 0x008, true, 1, 1, 0x0100}, {0x09, 0x001, true, 1, 3, 0xFFFF},
    {0x0A, 0x001, true, 1, 3, 0xFFFF},  {0x09, 0x200, true, 0, 0, 0xFFFF}, {0x0A, 0x200, true, 0, 0, 0xFFFF},
    {0x17, 0x080, true, 0, 0, 0xFFFF},  {0x28, 0x800, true, 0, 6, 0xFFFF}, {0x27, 0x400, true, 0, 8, 0xFFFF},
    {0x30, 0x040, false, 0, 7, 0xFFFF}, {0x37, 0x002, true, 0, 6, 0xFFFF}, {0x38, 0x020, false, 0, 1, 0x0003},
    {0x06, 0x100, true, 7, 1, 0x2700},  {0x06, 0x020, true, 0x11, 3, 0xFFFF},
};
constexpr uint32_t kProtectedRows = sizeof(kProtected) / sizeof(kProtected[0]);

// Either value means there is no usable pointer, so a pointer chain has to stop here instead of
// adding an offset to it.
bool Absent(uint16_t word) { return word == 0 || word == ZORB_EEPROM_BLANK_WORD; }

// One reset pass. The link reset bit is the default; the plain reset bit takes its place, not
// joins it, when a link is up and no full reset is forced. zorb_reset_hw_hamli may run this twice.
int32_t ResetPass(zorb_hw *hw) {
  uint32_t bit = ZORB_CTRL_LNK_RST;
  if (!hw->force_full_reset) {
    zorb_link_speed speed = 0;
    bool up = false;
    (void)zorb_check_link(hw, &speed, &up, false);
    if (up) bit = ZORB_CTRL_RST;
  }
  ZORB_WRITE_REG(hw, ZORB_CTRL, ZORB_READ_REG(hw, ZORB_CTRL) | bit);
  // Pushes the posted write out to the device, so the polls below do not start ahead of it.
  ZORB_WRITE_FLUSH(hw);
  bool done = false;
  for (uint32_t i = 0; i < kResetPolls && !done; ++i) {
    ZylDelayMicroseconds(1);
    // Both bits are tested whichever one was set, so the loop ends only when no reset is pending.
    done = (ZORB_READ_REG(hw, ZORB_CTRL) & (ZORB_CTRL_RST | ZORB_CTRL_LNK_RST)) == 0;
  }
  int32_t status = ZORB_SUCCESS;
  if (!done) {
    status = ZORB_ERR_RESET_FAILED;
    ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: Reset polling failed to complete.\n", "zorb_reset_hw_hamli");
  }
  // Runs after a timeout too, so the caller touches the device only after the settle time,
  // whatever the status.
  ZylDelayMilliseconds(kResetSettleMs);
  return status;
}

// last is the highest word address wanted, and the limit is inclusive. When this is false the
// EEPROM readers fall back to bit-banging.
bool InRegisterReach(zorb_hw *hw, uint32_t last) {
  return hw->eeprom.type == zorb_eeprom_spi && last <= ZORB_EERW_ADDR_LAST;
}

// The other port's driver shares the bus: ask for it first.
template <typename Transfer>
int32_t OnSharedBus(zorb_hw *hw, const char *name, Transfer transfer) {
  // Without the shared bus there is nobody to ask, so the transfer runs at once and its status is
  // returned unchanged. Otherwise SDP0 carries the request and SDP1 the grant.
  if (!hw->phy.qsfp_shared_i2c_bus) return transfer();
  ZORB_WRITE_REG(hw, ZORB_ESDP, ZORB_READ_REG(hw, ZORB_ESDP) | ZORB_ESDP_SDP0);
  ZORB_WRITE_FLUSH(hw);
  bool granted = false;
  for (uint32_t i = 0; i < kGrantPolls && !granted; ++i) {
    granted = (ZORB_READ_REG(hw, ZORB_ESDP) & ZORB_ESDP_SDP1) != 0;
    // Sleeps only after a refused poll, so a grant that is already there costs no delay.
    if (!granted) ZylDelayMilliseconds(kGrantPollMs);
  }
  // Stands as the result if no grant arrives; the transfer is then not called at all.
  int32_t status = ZORB_ERR_I2C;
  if (granted)
    status = transfer();
  else
    ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: Driver can't access resource, acquiring I2C bus timeout.\n", name);
  // The request is withdrawn after success, transfer failure and timeout alike; left set, it would
  // keep claiming the bus from the other port.
  ZORB_WRITE_REG(hw, ZORB_ESDP, ZORB_READ_REG(hw, ZORB_ESDP) & ~ZORB_ESDP_SDP0);
  ZORB_WRITE_FLUSH(hw);
  return status;
}

}  // namespace

// Reached through phy.ops.init during a reset. The returned status is that of identification
// alone, and the operations below are still chosen when it fails.
int32_t zorb_init_phy_ops_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_phy_ops_hamli");
  if (hw->device_id == kSharedBusDevice) {
    hw->phy.qsfp_shared_i2c_bus = true;
    // SDP0 becomes the request output and SDP1 the grant input, both taken off their native
    // functions. SDP0 also starts clear, so no request is pending before the first transfer.
    ZORB_WRITE_REG(hw, ZORB_ESDP,
                   (ZORB_READ_REG(hw, ZORB_ESDP) | ZORB_ESDP_SDP0_DIR) &
                       ~(ZORB_ESDP_SDP1_DIR | ZORB_ESDP_SDP0 | ZORB_ESDP_SDP0_NATIVE | ZORB_ESDP_SDP1_NATIVE));
    ZORB_WRITE_FLUSH(hw);
    hw->phy.ops.read_i2c_byte = zorb_read_i2c_byte_hamli;
    hw->phy.ops.write_i2c_byte = zorb_write_i2c_byte_hamli;
  }
  // Has to come before the choices below, which read the PHY and module types.
  const int32_t status = hw->phy.ops.identify != nullptr ? hw->phy.ops.identify(hw) : ZORB_NOT_IMPLEMENTED;
  // Must precede the copper branch, so that the copper entries have the last word on setup_link
  // and get_link_capabilities.
  zorb_init_mac_link_ops_hamli(hw);
  // With a known module type there is no PHY reset; zorb_reset_hw_hamli tests the pointer for null
  // before calling it.
  if (hw->phy.sfp_type != zorb_sfp_type_unknown) hw->phy.ops.reset = nullptr;
  if (zorb_get_media_type(hw) == zorb_media_type_copper) {
    hw->mac.ops.setup_link = zorb_setup_copper_link_hamli;
    hw->mac.ops.get_link_capabilities = zorb_get_copper_link_capabilities_generic;
  }
  if (hw->phy.type == zorb_phy_tnx) {
    hw->phy.ops.setup_link = zorb_setup_phy_link_tnx;
    hw->phy.ops.check_link = zorb_check_phy_link_tnx;
    hw->phy.ops.get_firmware_version = zorb_get_phy_firmware_version_tnx;
  } else if (hw->phy.type == zorb_phy_copper_fw) {
    hw->phy.ops.get_firmware_version = zorb_get_phy_firmware_version_generic;
  }
  return status;
}

// All three conditions must hold, and the later registers are read only if the earlier tests pass.
// zorb_install_ops_hamli stores the answer in mng_fw_enabled.
bool zorb_check_mng_fw_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_check_mng_fw_hamli");
  return (ZORB_READ_REG(hw, ZORB_FWSM) & ZORB_FWSM_MODE_MASK) == ZORB_FWSM_MODE_IPMI &&
         (ZORB_READ_REG(hw, ZORB_MANC) & ZORB_MANC_RCV_TCO_EN) != 0 &&
         (ZORB_READ_REG(hw, ZORB_FACTPS) & ZORB_FACTPS_MNGCG) == 0;
}

// Stops the adapter, sets up the PHY, resets the MAC, then restores link control and the receive
// addresses. Most failures are only recorded in status while the sequence goes on; a failed stop
// or a refused semaphore returns early.
int32_t zorb_reset_hw_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_reset_hw_hamli");
  int32_t status = zorb_stop_adapter(hw);
  if (status != ZORB_SUCCESS) return status;
  zorb_flush_pcie_pending(hw);
  status = hw->phy.ops.init != nullptr ? hw->phy.ops.init(hw) : ZORB_SUCCESS;
  // The flag is cleared whatever setup_sfp returns, and that result replaces the status from the
  // PHY init.
  if (hw->phy.sfp_setup_needed) {
    if (hw->mac.ops.setup_sfp != nullptr) status = hw->mac.ops.setup_sfp(hw);
    hw->phy.sfp_setup_needed = false;
  }
  if (!hw->phy.reset_disable && hw->phy.ops.reset != nullptr) (void)hw->phy.ops.reset(hw);
  // The link mode has to be captured before the reset, because cached_autoc is reloaded from the
  // register afterwards. A cached value of zero counts as not cached.
  const uint32_t mode =
      (hw->mac.cached_autoc != 0 ? hw->mac.cached_autoc : ZORB_READ_REG(hw, ZORB_AUTOC)) & ZORB_AUTOC_LMS_MASK;
  int32_t pass = ResetPass(hw);
  if (pass != ZORB_SUCCESS) status = pass;
  // A one-shot request: the flag is dropped before the second pass, so the next reset does a
  // single one. If the first pass fails and the second succeeds, the first failure is still what
  // gets returned.
  if ((hw->mac.flags & ZORB_FLAGS_DOUBLE_RESET_REQUIRED) != 0) {
    hw->mac.flags &= (uint8_t)~ZORB_FLAGS_DOUBLE_RESET_REQUIRED;
    pass = ResetPass(hw);
    if (pass != ZORB_SUCCESS) status = pass;
  }
  hw->mac.cached_autoc = ZORB_READ_REG(hw, ZORB_AUTOC);
  uint32_t autoc2 = ZORB_READ_REG(hw, ZORB_AUTOC2);
  // Cleared before the settings are saved below, so the stored original never holds the
  // link-disable bits.
  if ((autoc2 & ZORB_AUTOC2_LINK_DISABLE_MASK) != 0) {
    autoc2 &= ~ZORB_AUTOC2_LINK_DISABLE_MASK;
    ZORB_WRITE_REG(hw, ZORB_AUTOC2, autoc2);
    ZORB_WRITE_FLUSH(hw);
  }
  // The first reset records the settings as the originals; each later one compares against them
  // and writes back what differs.
  if (!hw->mac.orig_link_settings_stored) {
    hw->mac.orig_autoc = hw->mac.cached_autoc;
    hw->mac.orig_autoc2 = autoc2;
    hw->mac.orig_link_settings_stored = true;
  } else {
    // With managed multispeed fiber or wake-on-LAN, the link mode from before the reset is merged
    // into the original, so the restore keeps that mode instead of the first one recorded.
    if ((hw->phy.multispeed_fiber && hw->mng_fw_enabled) || hw->wol_enabled)
      hw->mac.orig_autoc = (hw->mac.orig_autoc & ~ZORB_AUTOC_LMS_MASK) | mode;
    if (hw->mac.cached_autoc != hw->mac.orig_autoc) {
      // When this check reports true, the AUTOC write and the pipeline reset must both happen
      // under the semaphore. Failing to get it returns before AUTOC is touched.
      const bool locked = zorb_verify_lesm_fw_enabled_hamli(hw);
      if (locked && zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
      ZORB_WRITE_REG(hw, ZORB_AUTOC, hw->mac.orig_autoc);
      hw->mac.cached_autoc = hw->mac.orig_autoc;
      (void)zorb_reset_pipeline_hamli(hw);
      if (locked) zorb_release_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM);
    }
    // Only the upper bits are compared and restored; the lower ones keep their current values.
    if ((autoc2 & ZORB_AUTOC2_UPPER_MASK) != (hw->mac.orig_autoc2 & ZORB_AUTOC2_UPPER_MASK))
      ZORB_WRITE_REG(hw, ZORB_AUTOC2,
                     (hw->mac.orig_autoc2 & ZORB_AUTOC2_UPPER_MASK) | (autoc2 & ~ZORB_AUTOC2_UPPER_MASK));
  }
  (void)zorb_get_mac_addr(hw, hw->mac.perm_addr);
  // Reloaded on every reset, so the decrement below does not add up over repeated resets.
  hw->mac.num_rar_entries = kRarEntries;
  (void)zorb_init_rx_addrs(hw);
  (void)zorb_get_san_mac_addr(hw, hw->mac.san_addr);
  // A valid SAN address takes the last entry: index 128 - 1 = 127. The count then drops to 127,
  // leaving entries 0 to 126 for other addresses.
  if (zorb_validate_mac_addr(hw->mac.san_addr) == ZORB_SUCCESS) {
    hw->mac.san_mac_rar_index = (uint8_t)(hw->mac.num_rar_entries - 1);
    (void)zorb_set_rar(hw, hw->mac.san_mac_rar_index, hw->mac.san_addr, 0, ZORB_RAH_AV);
    hw->mac.num_rar_entries--;
  }
  (void)zorb_get_wwn_prefix(hw, &hw->mac.wwnn_prefix, &hw->mac.wwpn_prefix);
  return status;
}

// Start for revision 0, which does its own steps instead of calling zorb_start_hw_generic. Results
// of the helper calls are dropped, so it returns success in every case.
int32_t zorb_start_hw_rev0_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_start_hw_rev0_hamli");
  hw->phy.media_type = zorb_get_media_type(hw);
  if (hw->phy.ops.identify != nullptr) (void)hw->phy.ops.identify(hw);
  (void)zorb_init_rx_addrs(hw);
  (void)zorb_clear_vfta(hw);
  (void)zorb_clear_hw_cntrs(hw);
  ZORB_WRITE_REG(hw, ZORB_CTRL_EXT, ZORB_READ_REG(hw, ZORB_CTRL_EXT) | ZORB_CTRL_EXT_NS_DIS);
  ZORB_WRITE_FLUSH(hw);
  ZORB_WRITE_REG(hw, ZORB_REV0_CLEAR_HAMLI, 0);
  ZORB_WRITE_FLUSH(hw);
  for (uint32_t i = 0; i < hw->mac.max_tx_queues; ++i) {
    // RTTDQSEL picks the queue that the next RTTBCNRC write applies to, so the two writes must
    // stay paired and in this order.
    ZORB_WRITE_REG(hw, ZORB_RTTDQSEL, i);
    ZORB_WRITE_REG(hw, ZORB_RTTBCNRC, 0);
  }
  ZORB_WRITE_FLUSH(hw);
  // Read first so that the other bits of the PCI configuration word survive the write.
  const uint16_t word = ZylReadAdapterPciConfig16(hw->back, ZORB_PCIE_DEVICE_CONTROL2);
  (void)ZylWriteAdapterPciConfig16(hw->back, ZORB_PCIE_DEVICE_CONTROL2,
                                   (uint16_t)(word | ZORB_PCIE_DEVICE_CONTROL2_16MS));
  hw->adapter_stopped = false;
  return ZORB_SUCCESS;
}

// Each stage must succeed before the next runs, and autotry_restart is set only after both.
int32_t zorb_start_hw_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_start_hw_hamli");
  int32_t status = zorb_start_hw_generic(hw);
  if (status != ZORB_SUCCESS) return status;
  status = zorb_start_hw_queue_defaults(hw);
  if (status != ZORB_SUCCESS) return status;
  hw->mac.autotry_restart = true;
  return ZORB_SUCCESS;
}

// Tries the PHY first and looks for a module only if that fails on non-copper media; on copper the
// PHY error is final.
int32_t zorb_identify_phy_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_identify_phy_hamli");
  int32_t status = zorb_identify_phy_generic(hw);
  if (status != ZORB_SUCCESS) {
    if (zorb_get_media_type(hw) == zorb_media_type_copper) return status;
    status = zorb_identify_module_generic(hw);
  }
  // Finding nothing is not an error: the type becomes none and any earlier failure is replaced by
  // success.
  if (hw->phy.type == zorb_phy_unknown) {
    hw->phy.type = zorb_phy_none;
    status = ZORB_SUCCESS;
  }
  if (hw->phy.type == zorb_phy_sfp_unsupported) return ZORB_ERR_SFP_NOT_SUPPORTED;
  return status;
}

// The security receive path is stopped around the RXCTRL write and started again after it.
int32_t zorb_enable_rx_dma_hamli(zorb_hw *hw, uint32_t rxctrl) {
  ZORB_ENTER("zorb_enable_rx_dma_hamli");
  (void)zorb_disable_sec_rx_path(hw);
  ZORB_WRITE_REG(hw, ZORB_RXCTRL, rxctrl);
  (void)zorb_enable_sec_rx_path(hw);
  return ZORB_SUCCESS;
}

// The same register serves for command and answer: the register number goes out with the read
// flag, and after the settle time the low byte holds the value.
int32_t zorb_read_analog_reg8_hamli(zorb_hw *hw, uint32_t reg, uint8_t *value) {
  ZORB_ENTER("zorb_read_analog_reg8_hamli");
  ZORB_WRITE_REG(hw, ZORB_ANALOG_HAMLI, (reg << ZORB_ANALOG_REG_SHIFT) | ZORB_ANALOG_READ);
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMicroseconds(kAnalogSettleUs);
  *value = (uint8_t)ZORB_READ_REG(hw, ZORB_ANALOG_HAMLI);
  return ZORB_SUCCESS;
}

// Register number and value travel in one word, with the value in the low eight bits and no read
// flag.
int32_t zorb_write_analog_reg8_hamli(zorb_hw *hw, uint32_t reg, uint8_t value) {
  ZORB_ENTER("zorb_write_analog_reg8_hamli");
  ZORB_WRITE_REG(hw, ZORB_ANALOG_HAMLI, (reg << ZORB_ANALOG_REG_SHIFT) | value);
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMicroseconds(kAnalogSettleUs);
  return ZORB_SUCCESS;
}

int32_t zorb_read_eeprom_hamli(zorb_hw *hw, uint16_t offset, uint16_t *data) {
  ZORB_ENTER("zorb_read_eeprom_hamli");
  (void)zorb_init_eeprom_params(hw);
  return InRegisterReach(hw, offset) ? zorb_read_eerd_single(hw, offset, data)
                                     : zorb_read_eeprom_bit_bang_generic(hw, offset, data);
}

int32_t zorb_read_eeprom_buffer_hamli(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  ZORB_ENTER("zorb_read_eeprom_buffer_hamli");
  (void)zorb_init_eeprom_params(hw);
  // Computed in 32 bits so it cannot wrap: offset 0xFFFF with 2 words gives 0x10000. The last word
  // decides the route for the whole block, and a zero-length request goes to the bit-bang reader.
  const uint32_t last = (uint32_t)offset + words - 1;
  return words != 0 && InRegisterReach(hw, last) ? zorb_read_eerd_buffer_generic(hw, offset, words, data)
                                                 : zorb_read_eeprom_buffer_bit_bang_generic(hw, offset, words, data);
}

int32_t zorb_get_protected_blocks_hamli(zorb_hw *hw, zorb_protected_block *blocks, uint16_t *count,
                                        uint32_t selector, uint16_t *image, uint32_t size) {
  ZORB_ENTER("zorb_get_protected_blocks_hamli");
  // Only count is checked here; the other arguments go to the table reader as they are.
  if (count == nullptr) return ZORB_ERR_INVALID_ARGUMENT;
  return zorb_get_protected_blocks_from_table(hw, kProtected, kProtectedRows, blocks, count, selector, image, size);
}

int32_t zorb_read_i2c_byte_hamli(zorb_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data) {
  ZORB_ENTER("zorb_read_i2c_byte_hamli");
  return OnSharedBus(hw, "zorb_read_i2c_byte_hamli", [=] { return zorb_read_i2c_byte_generic(hw, byte_offset, dev_addr, data); });
}

int32_t zorb_write_i2c_byte_hamli(zorb_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data) {
  ZORB_ENTER("zorb_write_i2c_byte_hamli");
  return OnSharedBus(hw, "zorb_write_i2c_byte_hamli", [=] { return zorb_write_i2c_byte_generic(hw, byte_offset, dev_addr, data); });
}

// Follows two pointers to the version word: the word at ZORB_EEPROM_FW_PTR leads to a second
// pointer, which leads to the version. Media other than fiber pass without any read.
int32_t zorb_verify_fw_version_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_verify_fw_version_hamli");
  if (zorb_get_media_type(hw) != zorb_media_type_fiber) return ZORB_SUCCESS;
  uint16_t at = ZORB_EEPROM_FW_PTR, word = 0;
  const uint16_t steps[] = {ZORB_EEPROM_FW_VERSION_LINK, ZORB_EEPROM_FW_VERSION};
  if (zorb_read_eeprom(hw, at, &word) != ZORB_SUCCESS) {
    ZORB_NOTE("eeprom read at offset %d failed", (int)at);
    return ZORB_ERR_EEPROM_VERSION;
  }
  for (uint16_t step : steps) {
    // Tested before each addition, so neither a missing first pointer nor a missing second one is
    // followed.
    if (Absent(word)) return ZORB_ERR_EEPROM_VERSION;
    at = (uint16_t)(word + step);
    if (zorb_read_eeprom(hw, at, &word) != ZORB_SUCCESS) {
      ZORB_NOTE("eeprom read at offset %d failed", (int)at);
      return ZORB_ERR_EEPROM_VERSION;
    }
  }
  return word > kFirmwareVersionMin ? ZORB_SUCCESS : ZORB_ERR_EEPROM_VERSION;
}

void zorb_install_ops_hamli(zorb_hw *hw) {
  zorb_mac_ops *mac = &hw->mac.ops;
  mac->reset_hw = zorb_reset_hw_hamli;
  // revision_id must already be filled in, since the start routine is picked once here.
  mac->start_hw = hw->revision_id == 0 ? zorb_start_hw_rev0_hamli : zorb_start_hw_hamli;
  mac->enable_rx_dma = zorb_enable_rx_dma_hamli;
  mac->read_analog_reg8 = zorb_read_analog_reg8_hamli;
  mac->write_analog_reg8 = zorb_write_analog_reg8_hamli;
  hw->phy.ops.init = zorb_init_phy_ops_hamli;
  hw->phy.ops.identify = zorb_identify_phy_hamli;
  hw->eeprom.ops.read = zorb_read_eeprom_hamli;
  hw->eeprom.ops.read_buffer = zorb_read_eeprom_buffer_hamli;
  hw->eeprom.ops.get_protected_blocks = zorb_get_protected_blocks_hamli;
  mac->get_link_capabilities = zorb_get_link_capabilities_hamli;
  mac->get_supported_physical_layer = zorb_get_supported_physical_layer_hamli;
  mac->setup_sfp = zorb_setup_sfp_modules_hamli;
  // Runs before the PHY is identified; zorb_init_phy_ops_hamli calls it again afterwards, so the
  // choice can follow the detected type.
  zorb_init_mac_link_ops_hamli(hw);
  // A snapshot: later resets use this stored flag and do not read the firmware registers again.
  hw->mng_fw_enabled = zorb_check_mng_fw_hamli(hw);
}
