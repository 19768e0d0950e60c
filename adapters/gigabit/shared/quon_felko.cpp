// The TBI generation (MAC types 2 and 3): a fibre port or a copper port
// with an external PHY, which MAC type 2 reaches by driving the management
// interface's pins itself; and the TBI compatibility mode that keeps the
// frames the TBI port marks bad while the link runs at 1000 Mb/s.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_nvm.h"
#include "adapters/gigabit/shared/quon_old.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "adapters/gigabit/shared/quon_phy_ids.h"

namespace {

// Wait after every change on the management pins. A sent bit takes three steps (data, clock high,
// clock low), so at least 30 us.
constexpr uint32_t kMdioStepUs = 10;
// The MDIO frame carries the register number in five bits, so 0 to 31 are valid and 32 is the
// first one refused.
constexpr uint32_t kMaxPhyRegister = 32;
constexpr uint16_t kFibreIds[] = {0x1001, 0x1009};
// Two bits of one flags word. The second is set only while the first is set, and records that RCTL
// has been told to store bad frames.
constexpr uint32_t kTbiCompatibility = 1u << 0, kTbiStoreBad = 1u << 1;

bool IsFelko(const quon_hw *hw) { return hw->mac.type == quon_felko_a; }
bool IsFibre(const quon_hw *hw) { return hw->phy.media_type == quon_media_type_fiber; }

// Puts one pin state on the wire. The flush comes before the delay so that the wait runs from the
// pin change and not from a write still on its way.
void MdioStep(quon_hw *hw, uint32_t control) {
  quon_write_reg(hw, QUON_CTRL, control);
  quon_write_flush(hw);
  ZylDelayMicroseconds(kMdioStepUs);
}

// One full clock cycle. It works on the caller's copy of the control word and leaves the clock low
// there, so the next data bit changes while the clock is low.
void Pulse(quon_hw *hw, uint32_t *control) {
  quon_mdio_clock_high_felko(hw, control);
  quon_mdio_clock_low_felko(hw, control);
}

// Gate for the compatibility flags. On MAC type 3 it logs the caller's name and returns false,
// which turns setters into no-ops and makes queries answer false.
bool CompatibilityFor(quon_hw *hw, const char *caller) {
  if (IsFelko(hw)) return true;
  ZylMaskedDebugPrint(kQuonDebugError, "%s: TBI compatibility workaround for felko only.\n", caller);
  return false;
}

// A statistics count taken back never goes below zero: a caller's record
// that did not count the frame must not wrap.
void TakeBack(uint64_t *count) {
  if (*count > 0) --*count;
}

// Forced 10 Mb/s: the PHY needs its polarity re-learned.
bool Forced10(const quon_hw *hw) { return !hw->mac.autoneg && (hw->mac.forced_link_mode & QUON_ALL_10_SPEED) != 0; }

}  // namespace

// Installs just the three set-up entries; the rest of the tables is filled when those run. The MAC
// entry has to run before the PHY entry, because it decides the media type the PHY entry branches
// on.
void quon_init_function_pointers_felko(quon_hw *hw) {
  QUON_TRACE();
  hw->mac.ops.init_mac_params = quon_init_mac_params_felko;
  hw->nvm.ops.init_nvm_params = quon_init_nvm_params_felko;
  hw->phy.ops.init_phy_params = quon_init_phy_params_felko;
}

// ------------------------------------------------------------ set-up
int32_t quon_init_mac_params_felko(quon_hw *hw) {
  QUON_TRACE();
  // The PCI device id alone tells fibre from copper: 0x1001 and 0x1009 are fibre, any other id is
  // treated as copper.
  bool fibre = hw->device_id == kFibreIds[0] || hw->device_id == kFibreIds[1];
  hw->phy.media_type = fibre ? quon_media_type_fiber : quon_media_type_copper;
  hw->mac.mc_table_size = 128;
  hw->mac.rx_addr_count = 15;
  quon_mac_ops &ops = hw->mac.ops;
  ops.get_bus_info = quon_get_bus_info_pci_generic;
  ops.set_lan_id = quon_set_lan_id_multi_port_pci;
  ops.reset_hw = quon_reset_hw_felko;
  ops.init_hw = quon_init_hw_felko;
  ops.setup_link = quon_setup_link_felko;
  // These three slots must agree on the medium, so all of them follow the same flag.
  ops.setup_media_link = fibre ? quon_setup_fiber_link_felko : quon_setup_copper_link_felko;
  ops.check_for_link = fibre ? quon_check_for_fiber_link_felko : quon_check_for_copper_link_felko;
  ops.get_link_up_info =
      fibre ? quon_get_speed_and_duplex_fiber_serdes_generic : quon_get_speed_and_duplex_copper_generic;
  ops.update_mc_addr_list = quon_update_mc_addr_list_generic;
  ops.write_vfta = quon_write_vfta_felko;
  ops.clear_vfta = quon_clear_vfta_generic;
  ops.led_on = quon_led_on_felko;
  ops.led_off = quon_led_off_felko;
  ops.clear_hw_cntrs = quon_clear_hw_cntrs_felko;
  // Compatibility is meant for a copper port on MAC type 2, so that one combination keeps whatever
  // setting it already has. On type 3 the call only logs and returns.
  if (!IsFelko(hw) || fibre) quon_set_tbi_compatibility_felko(hw, false);
  return QUON_SUCCESS;
}

int32_t quon_init_nvm_params_felko(quon_hw *hw) {
  QUON_TRACE();
  quon_microwire64_nvm_params(hw);
  hw->nvm.ops.valid_led_default = quon_valid_led_default_generic;
  return QUON_SUCCESS;
}

int32_t quon_init_phy_params_felko(quon_hw *hw) {
  QUON_TRACE();
  quon_phy_info &phy = hw->phy;
  // A fibre port has no PHY to talk to, so its PHY operations are left unfilled. Code shared by
  // both media has to allow for null entries there.
  if (phy.media_type != quon_media_type_copper) {
    phy.type = kQuonPhyNone;
    return QUON_SUCCESS;
  }
  quon_phy_ops &ops = phy.ops;
  ops.power_up = quon_power_up_phy_copper;
  ops.power_down = quon_power_down_phy_copper;
  ops.check_polarity = quon_check_polarity_m88;
  ops.phy_sw_reset = quon_phy_sw_reset_generic;
  ops.get_cable_length = quon_get_cable_length_m88;
  ops.get_cfg_done = quon_get_cfg_done_generic;
  ops.get_phy_info = quon_get_phy_info_m88;
  ops.force_speed_duplex = quon_phy_force_speed_duplex_felko;
  // MAC type 2 has to clock each PHY access through the CTRL pins and reset the PHY through a
  // software pin; type 3 uses the common register routines.
  ops.read_reg = IsFelko(hw) ? quon_read_phy_reg_felko : quon_read_phy_reg_m88;
  ops.write_reg = IsFelko(hw) ? quon_write_phy_reg_felko : quon_write_phy_reg_m88;
  ops.phy_hw_reset = IsFelko(hw) ? quon_phy_hw_reset_felko : quon_phy_hw_reset_generic;
  phy.addr = 1;
  phy.advertise_allowed = QUON_ALL_SPEED_DUPLEX;
  phy.reset_hold_us = 10000;
  phy.type = quon_phy_m88;
  int32_t status;
  // The PHY may still be held in reset, so it is reset before its id is read. The family flag lets
  // a caller skip this, and then the PHY must already answer.
  if (!quon_init_phy_disabled_felko(hw)) {
    status = ops.phy_hw_reset(hw);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Resetting PHY during init failed.\n");
      return status;
    }
    ZylDelayMilliseconds(20);
  }
  status = quon_get_phy_id(hw);
  if (status != QUON_SUCCESS) return status;
  // Each MAC type is accepted with one PHY id only. A readable PHY of the other kind still ends in
  // QUON_ERR_PHY.
  if (hw->mac.type == quon_felko_a && phy.id == kQuonPhyIdFelko) return QUON_SUCCESS;
  if (hw->mac.type == quon_felko_b && phy.id == kQuonPhyIdGaspo) return QUON_SUCCESS;
  return QUON_ERR_PHY;
}

// ------------------------------------------------------------ TBI compatibility and family flags
void quon_set_tbi_compatibility_felko(quon_hw *hw, bool on) {
  QUON_TRACE();
  if (!CompatibilityFor(hw, __func__)) return;
  uint32_t &flags = quon_felko_of(hw)->tbi_compatibility;
  flags = on ? flags | kTbiCompatibility : flags & ~kTbiCompatibility;
}

bool quon_tbi_compatibility_enabled_felko(quon_hw *hw) {
  QUON_TRACE();
  return CompatibilityFor(hw, __func__) && (quon_felko_of(hw)->tbi_compatibility & kTbiCompatibility);
}

// Asking for on while compatibility is off clears the bit instead of setting it. This changes the
// flag alone; the caller has to change the SBP bit in RCTL to match.
void quon_set_tbi_sbp_felko(quon_hw *hw, bool on) {
  QUON_TRACE();
  uint32_t &flags = quon_felko_of(hw)->tbi_compatibility;
  if (on && quon_tbi_compatibility_enabled_felko(hw))
    flags |= kTbiStoreBad;
  else
    flags &= ~kTbiStoreBad;
}

bool quon_tbi_sbp_enabled_felko(quon_hw *hw) {
  QUON_TRACE();
  return CompatibilityFor(hw, __func__) && (quon_felko_of(hw)->tbi_compatibility & kTbiStoreBad);
}

bool quon_init_phy_disabled_felko(quon_hw *hw) { return IsFelko(hw) && quon_felko_of(hw)->init_phy_disabled; }

void quon_disable_init_phy_felko(quon_hw *hw, bool value) {
  if (IsFelko(hw)) quon_felko_of(hw)->init_phy_disabled = value;
}

// Corrects a caller's statistics for one frame that the hardware counted as bad but the driver
// accepted. Call it once per such frame, with the length as received; it does nothing unless bad
// frames are being stored.
void quon_tbi_adjust_stats_felko(quon_hw *hw, quon_felko_stats *stats, uint32_t frame_len, const uint8_t *mac_addr,
                                 uint32_t max_frame_size) {
  if ((quon_felko_of(hw)->tbi_compatibility & kTbiStoreBad) == 0) return;
  // The TBI port counted one byte too many and called the frame bad.
  --frame_len;
  TakeBack(&stats->crcerrs);
  stats->gprc++;
  stats->gorc += frame_len;
  // Two 0xFF bytes are taken as a broadcast address without looking at the other four. Otherwise
  // the low bit of the first byte marks a multicast.
  if (mac_addr[0] == 0xFF && mac_addr[1] == 0xFF)
    stats->bprc++;
  else if (mac_addr[0] & 1)
    stats->mprc++;
  // The extra byte pushed a frame of exactly the maximum size over the limit, so its oversize
  // count is taken back.
  if (frame_len == max_frame_size && stats->roc > 0) stats->roc--;
  uint64_t *bins[] = {&stats->prc64, &stats->prc127, &stats->prc255, &stats->prc511, &stats->prc1023, &stats->prc1522};
  const uint32_t ends[] = {64, 127, 255, 511, 1023};
  for (uint32_t i = 0; i < 5; ++i) {
    // Only a true length at the top of a bin was counted one bin too high. A frame received as 65
    // bytes is really 64: prc127 loses one and prc64 gains one. One received as 1024 moves from
    // prc1522 to prc1023.
    if (frame_len == ends[i]) {
      TakeBack(bins[i + 1]);
      (*bins[i])++;
    }
  }
  // Received as 1523 bytes, such a frame lay beyond the last bin, so there is no count to take
  // back, only one to add.
  if (frame_len == 1522) stats->prc1522++;
}

// ------------------------------------------------------------ bit-banged management interface
void quon_mdio_clock_high_felko(quon_hw *hw, uint32_t *control) {
  *control |= QUON_CTRL_MDC_FELKO;
  MdioStep(hw, *control);
}

// Both clock helpers update the caller's control word as well as the register, so the next write
// built from that word keeps the clock level.
void quon_mdio_clock_low_felko(quon_hw *hw, uint32_t *control) {
  *control &= ~QUON_CTRL_MDC_FELKO;
  MdioStep(hw, *control);
}

// Sends the low count bits of value, highest first: value 5 with count 3 goes out as 1, 0, 1.
// Higher bits are ignored, and a count of 0 writes nothing. Both pins are made outputs with the
// first write.
void quon_mdio_send_bits_felko(quon_hw *hw, uint32_t value, uint16_t count) {
  uint32_t control = quon_read_reg(hw, QUON_CTRL) | QUON_CTRL_MDIO_DIR_FELKO | QUON_CTRL_MDC_DIR_FELKO;
  for (int32_t bit = count - 1; bit >= 0; --bit) {
    control = (value >> bit) & 1 ? control | QUON_CTRL_MDIO_FELKO : control & ~QUON_CTRL_MDIO_FELKO;
    MdioStep(hw, control);
    Pulse(hw, &control);
  }
}

// Must follow the read header directly. Releasing the data pin first lets the PHY drive it; with
// the pin still an output, both ends would drive the same line.
uint16_t quon_mdio_receive_word_felko(quon_hw *hw) {
  uint32_t control = quon_read_reg(hw, QUON_CTRL) & ~(QUON_CTRL_MDIO_DIR_FELKO | QUON_CTRL_MDIO_FELKO);
  quon_write_reg(hw, QUON_CTRL, control);
  quon_write_flush(hw);
  // This cycle covers the turnaround between the sent header and the first data bit.
  Pulse(hw, &control);
  uint16_t word = 0;
  for (int i = 0; i < 16; ++i) {
    word = (uint16_t)(word << 1);
    quon_mdio_clock_high_felko(hw, &control);
    // Each bit is sampled while the clock is high and shifted in from the right, so the first one
    // received ends up as bit 15.
    if (quon_read_reg(hw, QUON_CTRL) & QUON_CTRL_MDIO_FELKO) word |= 1;
    quon_mdio_clock_low_felko(hw, &control);
  }
  Pulse(hw, &control);
  return word;
}

// Busy-waits through the whole frame: 46 sent bits at three steps plus 18 clock cycles at two make
// 174 steps, or at least 1.74 ms. An out-of-range register leaves *data untouched. A PHY that does
// not answer is not detected.
int32_t quon_read_phy_reg_felko(quon_hw *hw, uint32_t offset, uint16_t *data) {
  QUON_TRACE();
  if (offset >= kMaxPhyRegister) {
    QUON_DEBUG("PHY Address %d is out of range\n", (int)offset);
    return QUON_ERR_PARAM;
  }
  quon_mdio_send_bits_felko(hw, QUON_MDIO_PREAMBLE, 32);
  // Start (2 bits), operation (2), PHY address (5) and register (5) make 14 bits. The shift right
  // drops the turnaround and data places below them, which the PHY drives during a read.
  quon_mdio_send_bits_felko(
      hw, (QUON_MDIO_START | QUON_MDIO_OP_READ | hw->phy.addr << QUON_MDIO_PHY_SHIFT | offset << QUON_MDIO_REG_SHIFT) >>
              QUON_MDIO_REG_SHIFT,
      14);
  *data = quon_mdio_receive_word_felko(hw);
  return QUON_SUCCESS;
}

int32_t quon_write_phy_reg_felko(quon_hw *hw, uint32_t offset, uint16_t data) {
  QUON_TRACE();
  if (offset >= kMaxPhyRegister) {
    QUON_DEBUG("PHY Address %d is out of range\n", (int)offset);
    return QUON_ERR_PARAM;
  }
  quon_mdio_send_bits_felko(hw, QUON_MDIO_PREAMBLE, 32);
  uint32_t header = QUON_MDIO_START | QUON_MDIO_OP_WRITE | hw->phy.addr << QUON_MDIO_PHY_SHIFT |
                    offset << QUON_MDIO_REG_SHIFT | QUON_MDIO_TURNAROUND;
  // A write has no change of direction, so the turnaround is sent too: the 16-bit header fills the
  // upper half and the data the lower half of one 32-bit send.
  quon_mdio_send_bits_felko(hw, header << 16 | data, 32);
  return QUON_SUCCESS;
}

// Resets the PHY through software pin 4: driven low for 10 ms, then high, then 150 us for the PHY
// to recover before its configuration is awaited.
int32_t quon_phy_hw_reset_felko(quon_hw *hw) {
  QUON_TRACE();
  uint32_t ext = quon_read_reg(hw, QUON_CTRL_EXT);
  ext = (ext | QUON_CTRL_EXT_SDP4_DIR) & ~QUON_CTRL_EXT_SDP4_DATA;
  quon_write_reg(hw, QUON_CTRL_EXT, ext);
  quon_write_flush(hw);
  ZylDelayMilliseconds(10);
  quon_write_reg(hw, QUON_CTRL_EXT, ext | QUON_CTRL_EXT_SDP4_DATA);
  quon_write_flush(hw);
  ZylDelayMicroseconds(150);
  return hw->phy.ops.get_cfg_done != nullptr ? hw->phy.ops.get_cfg_done(hw) : QUON_SUCCESS;
}

int32_t quon_phy_force_speed_duplex_felko(quon_hw *hw) {
  QUON_TRACE();
  int32_t status = quon_phy_force_speed_duplex_m88(hw);
  // The polarity fix breaks and restores the link, so it runs only after forcing succeeded and
  // only for 10 Mb/s.
  if (status == QUON_SUCCESS && Forced10(hw)) return quon_polarity_reversal_fix_felko(hw);
  return status;
}

// Slow path: it sleeps at least 1.15 s, plus up to 2 s in the loop and the final link wait, so the
// calling context must allow that. A failing register access returns at once, leaving the extended
// registers as the last write set them.
int32_t quon_polarity_reversal_fix_felko(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.ops.write_reg == nullptr) return QUON_SUCCESS;
  auto write = [hw](uint32_t reg, uint16_t value) { return hw->phy.ops.write_reg(hw, reg, value); };
  int32_t status;
  if ((status = write(QUON_M88_EXT_PAGE, QUON_M88_EXT_PAGE_POLARITY_FIX)) != QUON_SUCCESS ||
      (status = write(QUON_M88_EXT_DATA, QUON_M88_POLARITY_FIX_HOLD)) != QUON_SUCCESS ||
      (status = write(QUON_M88_EXT_PAGE, 0)) != QUON_SUCCESS)
    return status;
  for (uint32_t i = 0; i < 20; ++i) {
    uint16_t value = 0;
    if ((status = hw->phy.ops.read_reg(hw, QUON_PHY_STATUS, &value)) != QUON_SUCCESS) return status;
    // The link bit of the MII status register latches low, so the first read may report an old
    // loss; the second shows the present state.
    if ((status = hw->phy.ops.read_reg(hw, QUON_PHY_STATUS, &value)) != QUON_SUCCESS) return status;
    if ((value & ~QUON_MII_SR_LINK_STATUS) == 0) break;
    ZylDelayMilliseconds(100);
  }
  ZylDelayMilliseconds(1000);
  if ((status = write(QUON_M88_EXT_PAGE, QUON_M88_EXT_PAGE_POLARITY_FIX)) != QUON_SUCCESS) return status;
  ZylDelayMilliseconds(50);
  if ((status = write(QUON_M88_EXT_DATA, QUON_M88_POLARITY_FIX_STEP1)) != QUON_SUCCESS) return status;
  ZylDelayMilliseconds(50);
  if ((status = write(QUON_M88_EXT_DATA, QUON_M88_POLARITY_FIX_STEP2)) != QUON_SUCCESS) return status;
  ZylDelayMilliseconds(50);
  if ((status = write(QUON_M88_EXT_DATA, 0)) != QUON_SUCCESS || (status = write(QUON_M88_EXT_PAGE, 0)) != QUON_SUCCESS)
    return status;
  bool link = false;
  // Whether the link came back stays in a local variable; the caller learns only of failed PHY
  // accesses.
  return quon_phy_has_link_generic(hw, 20, 100000, &link);
}

// ------------------------------------------------------------ reset and initialisation
int32_t quon_reset_hw_felko(quon_hw *hw) {
  QUON_TRACE();
  QUON_DEBUG("Masking off all interrupts\n");
  // Interrupts, receiver and transmitter are stopped first, and the 10 ms below let traffic under
  // way finish before the reset.
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  quon_write_reg(hw, QUON_RCTL, 0);
  quon_write_reg(hw, QUON_TCTL, QUON_TCTL_PSP);
  quon_write_flush(hw);
  // RCTL has just been zeroed, which also cleared its SBP bit. If the flag stayed set, the link
  // check would believe the bit was still on and never set it again.
  quon_set_tbi_sbp_felko(hw, false);
  ZylDelayMilliseconds(10);
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  QUON_DEBUG("Issuing a global reset to felko/gaspo MAC\n");
  // MAC type 2 takes the reset through its mapped register, type 3 through I/O space. The result
  // of the I/O write is ignored.
  if (IsFelko(hw))
    quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_RST);
  else
    (void)quon_write_reg_io(hw->adapter, QUON_CTRL, ctrl | QUON_CTRL_RST);
  quon_reload_nvm(hw);
  ZylDelayMilliseconds(2);
  // The mask is written again because the reset also covers the interrupt registers; reading ICR
  // then discards any cause already pending.
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  (void)quon_read_reg(hw, QUON_ICR);
  return QUON_SUCCESS;
}

int32_t quon_init_hw_felko(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_info &mac = hw->mac;
  quon_write_reg(hw, QUON_VET, 0);
  mac.ops.clear_vfta(hw);
  quon_init_rx_addrs_generic(hw, mac.rx_addr_count);
  QUON_DEBUG("Zeroing the MTA\n");
  // The flush inside the loop pushes out each table word before the next one is written.
  for (uint32_t i = 0; i < mac.mc_table_size; ++i) {
    quon_write_reg_array(hw, QUON_MTA, i, 0);
    quon_write_flush(hw);
  }
  if (IsFelko(hw) && quon_felko_of(hw)->ctrl_bit2_at_init)
    quon_write_reg(hw, QUON_CTRL, quon_read_reg(hw, QUON_CTRL) | QUON_CTRL_DMA_PRIORITY_OLD);
  quon_pcix_mmrbc_workaround_generic(hw);
  int32_t status = mac.ops.setup_link(hw);
  // Cleared after link set-up, so that errors counted while the link was coming up do not remain.
  // This happens even when set-up failed, and the set-up status is still what is returned.
  quon_clear_hw_cntrs_felko(hw);
  return status;
}

int32_t quon_setup_link_felko(quon_hw *hw) {
  QUON_TRACE();
  if (IsFelko(hw)) {
    uint16_t word = 0;
    if (hw->nvm.ops.read(hw, QUON_NVM_INIT_CONTROL2, 1, &word) != QUON_SUCCESS) {
      QUON_DEBUG("NVM Read Error\n");
      return QUON_ERR_NVM;
    }
    uint32_t directions = (word & QUON_NVM_INIT_CONTROL2_SWDPIO_EXT_MASK) >> QUON_NVM_INIT_CONTROL2_SWDPIO_EXT_SHIFT;
    // The whole register is replaced, not merged: everything outside the pin-direction field
    // becomes 0. The PHY reset later adds its own pin direction on top.
    quon_write_reg(hw, QUON_CTRL_EXT, directions << QUON_CTRL_EXT_SWDPIO_SHIFT);
  }
  return quon_setup_link_generic(hw);
}

int32_t quon_setup_copper_link_felko(quon_hw *hw) {
  QUON_TRACE();
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL) | QUON_CTRL_SLU;
  int32_t status;
  // MAC type 2 does not follow the PHY's speed and duplex by itself, so both are forced here and
  // copied from the PHY once there is link. Type 3 clears the force bits.
  if (IsFelko(hw)) {
    quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_FRCDPX | QUON_CTRL_FRCSPD);
    status = hw->phy.ops.phy_hw_reset(hw);
    if (status != QUON_SUCCESS) return status;
    hw->phy.reset_blocked = false;
  } else {
    quon_write_reg(hw, QUON_CTRL, ctrl & ~(QUON_CTRL_FRCDPX | QUON_CTRL_FRCSPD));
  }
  status = quon_copper_link_setup_m88(hw);
  if (status != QUON_SUCCESS) return status;
  if (hw->mac.autoneg) {
    status = quon_copper_link_autoneg(hw);
    if (status != QUON_SUCCESS) return status;
  } else {
    QUON_DEBUG("Forcing Speed and Duplex\n");
    status = quon_phy_force_speed_duplex_felko(hw);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Error Forcing Speed and Duplex\n");
      return status;
    }
  }
  bool link = false;
  status = quon_phy_has_link_generic(hw, 10, 10, &link);
  if (status != QUON_SUCCESS) return status;
  // No link is not an error: the cable may be unplugged. MAC speed and flow control are then left
  // for the periodic link check.
  if (!link) {
    QUON_DEBUG("Unable to establish link!!!\n");
    return QUON_SUCCESS;
  }
  QUON_DEBUG("Valid link established!!!\n");
  if (IsFelko(hw)) {
    status = quon_config_mac_to_phy_felko(hw);
    if (status != QUON_SUCCESS) return status;
  } else {
    hw->mac.ops.config_collision_dist(hw);
  }
  return quon_config_fc_after_link_up_generic(hw);
}

int32_t quon_setup_fiber_link_felko(quon_hw *hw) {
  QUON_TRACE();
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL) & ~QUON_CTRL_LRST;
  hw->mac.ops.config_collision_dist(hw);
  int32_t status = quon_commit_fc_settings_generic(hw);
  if (status != QUON_SUCCESS) return status;
  QUON_DEBUG("Auto-negotiation enabled\n");
  quon_write_reg(hw, QUON_CTRL, ctrl);
  quon_write_flush(hw);
  ZylDelayMilliseconds(1);
  // A high pin 1 means the optics see no signal. Polling for link would then be a wasted wait, so
  // set-up ends successfully.
  if (quon_read_reg(hw, QUON_CTRL) & QUON_CTRL_SWDPIN1) {
    QUON_DEBUG("No signal detected\n");
    return QUON_SUCCESS;
  }
  return quon_poll_fiber_serdes_link_generic(hw);
}

// Does its work once per link change: link_check_pending is cleared when link is found, and later
// calls return at once until it is set again. While there is no link it stays set and the next
// call tries again.
int32_t quon_check_for_copper_link_felko(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_info &mac = hw->mac;
  if (!mac.link_check_pending) return QUON_SUCCESS;
  bool link = false;
  int32_t status = quon_phy_has_link_generic(hw, 1, 0, &link);
  if (status != QUON_SUCCESS || !link) return status;
  mac.link_check_pending = false;
  (void)quon_check_downshift_generic(hw);
  if (!mac.autoneg) {
    if (Forced10(hw)) {
      // The fix drops and restores the link, which would raise link interrupts of its own. They
      // are masked meanwhile; afterwards the pending causes are read and raised again without the
      // link change, so that no other event is lost.
      quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
      (void)quon_polarity_reversal_fix_felko(hw);
      uint32_t icr = quon_read_reg(hw, QUON_ICR);
      quon_write_reg(hw, QUON_ICS, icr & ~QUON_ICR_LSC);
      quon_write_reg(hw, QUON_IMS, QUON_IMS_FELKO_LINK_FIX);
    }
    // Returned with link up and nothing failed: with forced settings there is no negotiated result
    // to apply. Callers must not take it for a dead link.
    return QUON_ERR_CONFIG;
  }
  if (IsFelko(hw)) {
    status = quon_config_mac_to_phy_felko(hw);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Error configuring MAC to PHY settings\n");
      return status;
    }
  } else {
    mac.ops.config_collision_dist(hw);
  }
  int32_t result = quon_config_fc_after_link_up_generic(hw);
  if (result != QUON_SUCCESS) QUON_DEBUG("Error configuring flow control\n");
  // The flag and the SBP bit in RCTL change together, and only when the speed calls for it, so
  // repeated checks at the same speed do not touch RCTL.
  if (quon_tbi_compatibility_enabled_felko(hw)) {
    uint16_t speed = 0, duplex = 0;
    if (mac.ops.get_link_up_info(hw, &speed, &duplex) != QUON_SUCCESS) {
      QUON_DEBUG("Error getting link speed and duplex\n");
    } else if (speed == 1000) {
      if (!quon_tbi_sbp_enabled_felko(hw)) {
        quon_set_tbi_sbp_felko(hw, true);
        quon_write_reg(hw, QUON_RCTL, quon_read_reg(hw, QUON_RCTL) | QUON_RCTL_SBP);
      }
    } else if (quon_tbi_sbp_enabled_felko(hw)) {
      quon_set_tbi_sbp_felko(hw, false);
      quon_write_reg(hw, QUON_RCTL, quon_read_reg(hw, QUON_RCTL) & ~QUON_RCTL_SBP);
    }
  }
  return result;
}

// Moves between negotiated and forced link. Received /C/ code words mean the partner negotiates,
// so forcing is undone; a signal with neither link nor /C/ for two checks means it does not, so
// link is forced.
int32_t quon_check_for_fiber_link_felko(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_info &mac = hw->mac;
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  uint32_t status = quon_read_reg(hw, QUON_STATUS);
  uint32_t rxcw = quon_read_reg(hw, QUON_RXCW);
  if ((ctrl & QUON_CTRL_SWDPIN1) || (status & QUON_STATUS_LU) || (rxcw & QUON_RXCW_C)) {
    if ((ctrl & QUON_CTRL_SLU) && (rxcw & QUON_RXCW_C)) {
      QUON_DEBUG("RXing /C/, enable AutoNeg and stop forcing link.\n");
      quon_write_reg(hw, QUON_TXCW, mac.tx_config_word);
      // The CTRL value read at the top is reused, so nothing in between may change that register.
      quon_write_reg(hw, QUON_CTRL, ctrl & ~QUON_CTRL_SLU);
      mac.serdes_link_up = true;
    }
    return QUON_SUCCESS;
  }
  // Signal without link or /C/: give negotiation one more check, then force.
  if (!mac.fiber_autoneg_gave_up) {
    mac.fiber_autoneg_gave_up = true;
    return QUON_SUCCESS;
  }
  QUON_DEBUG("NOT RXing /C/, disable AutoNeg and force link.\n");
  quon_write_reg(hw, QUON_TXCW, mac.tx_config_word & ~QUON_TXCW_ANE);
  quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_SLU | QUON_CTRL_FD);
  int32_t result = quon_config_fc_after_link_up_generic(hw);
  if (result != QUON_SUCCESS) QUON_DEBUG("Error configuring flow control\n");
  return result;
}

// Copies the speed and duplex the PHY settled on into CTRL, so it is only useful once there is
// link. A failed PHY read returns before CTRL is given the new settings.
int32_t quon_config_mac_to_phy_felko(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.ops.read_reg == nullptr) return QUON_SUCCESS;
  uint32_t ctrl =
      (quon_read_reg(hw, QUON_CTRL) | QUON_CTRL_FRCDPX | QUON_CTRL_FRCSPD) & ~(QUON_CTRL_ILOS | QUON_CTRL_SPEED_MASK);
  uint16_t specific = 0;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_PHY_SPEC_STATUS, &specific);
  if (status != QUON_SUCCESS) return status;
  ctrl = specific & QUON_M88_PSSR_DPLX ? ctrl | QUON_CTRL_FD : ctrl & ~QUON_CTRL_FD;
  hw->mac.ops.config_collision_dist(hw);
  // The speed field was cleared above, so a PHY reporting neither 1000 nor 100 leaves it at 0,
  // which selects 10 Mb/s.
  if ((specific & QUON_M88_PSSR_SPEED_MASK) == QUON_M88_PSSR_1000MBS)
    ctrl |= QUON_CTRL_SPEED_1000;
  else if ((specific & QUON_M88_PSSR_SPEED_MASK) == QUON_M88_PSSR_100MBS)
    ctrl |= QUON_CTRL_SPEED_100;
  quon_write_reg(hw, QUON_CTRL, ctrl);
  return QUON_SUCCESS;
}

void quon_write_vfta_felko(quon_hw *hw, uint32_t index, uint32_t value) {
  QUON_TRACE();
  // Only an odd index on MAC type 3 takes the longer path, so index - 1 below is at least 0.
  if (hw->mac.type != quon_felko_b || (index & 1) == 0) {
    quon_write_vfta_generic(hw, index, value);
    return;
  }
  // This MAC loses the even neighbour of an odd word: it is written back.
  uint32_t neighbour = quon_read_reg_array(hw, QUON_VFTA, index - 1);
  quon_write_reg_array(hw, QUON_VFTA, index, value);
  quon_write_flush(hw);
  quon_write_reg_array(hw, QUON_VFTA, index - 1, neighbour);
  quon_write_flush(hw);
}

int32_t quon_led_on_felko(quon_hw *hw) {
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  QUON_TRACE();
  // Copper boards with MAC type 3 light the LED with the pin low, the others with it high.
  // quon_led_off_felko must keep the opposite levels.
  if (hw->mac.type == quon_felko_b && !IsFibre(hw))
    ctrl = (ctrl & ~QUON_CTRL_SWDPIN0) | QUON_CTRL_SWDPIO0;
  else
    ctrl |= QUON_CTRL_SWDPIN0 | QUON_CTRL_SWDPIO0;
  quon_write_reg(hw, QUON_CTRL, ctrl);
  return QUON_SUCCESS;
}

int32_t quon_led_off_felko(quon_hw *hw) {
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  QUON_TRACE();
  if (hw->mac.type == quon_felko_b && !IsFibre(hw))
    ctrl |= QUON_CTRL_SWDPIN0 | QUON_CTRL_SWDPIO0;
  else
    ctrl = (ctrl & ~QUON_CTRL_SWDPIN0) | QUON_CTRL_SWDPIO0;
  quon_write_reg(hw, QUON_CTRL, ctrl);
  return QUON_SUCCESS;
}

void quon_clear_hw_cntrs_felko(quon_hw *hw) {
  QUON_TRACE();
  quon_clear_hw_cntrs_base_generic(hw);
  quon_clear_older_counters(hw, kQuonOlderCountersFelko);
}
