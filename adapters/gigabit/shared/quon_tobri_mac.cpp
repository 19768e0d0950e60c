// The client PCI Express generations' MAC: media by device id, reset and
// initialisation with each type's register fix-ups, the VLAN table that
// keeps the manageability VLAN, link set-ups, the SerDes link state
// machine and the locally administered address of the first type.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_mng.h"
#include "adapters/gigabit/shared/quon_old.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"

namespace {

// 128 words of 32 bits give one bit to each of the 4096 VLAN ids.
constexpr uint32_t kVftaWords = 128;
// Number of further RXCW readings, 10 us apart, before a set IV bit is put aside.
constexpr uint32_t kSerdesPolls = 5;

constexpr uint16_t kFibreIds[] = {0x105F, 0x107E, 0x10A1, 0x10A5, 0x10C1};
constexpr uint16_t kSerdesIds[] = {0x1060, 0x107F, 0x10D9, 0x10DA};
constexpr uint16_t kSpecialId = 0xF0F3;
// Registers that quon_clear_hw_cntrs_tobri reads in addition to those the base routine handles.
constexpr uint32_t kCounters[] = {0x04004, 0x0400C, 0x04034, 0x0403C, 0x0405C, 0x04060, 0x04064, 0x04068,
                                  0x0406C, 0x04070, 0x040B4, 0x040B8, 0x040BC, 0x040D8, 0x040DC, 0x040E0,
                                  0x040E4, 0x040E8, 0x040EC, 0x040F8, 0x040FC, 0x04100, 0x04104, 0x04108,
                                  0x0410C, 0x04110, 0x04118, 0x0411C, 0x04120, 0x04124};

bool IsVorda(const quon_hw *hw) { return hw->mac.type == quon_tobri_c; }
bool IsWexlo(const quon_hw *hw) { return hw->mac.type == quon_tobri_d || hw->mac.type == quon_tobri_e; }
bool IsEarly(const quon_hw *hw) { return hw->mac.type == quon_tobri_a || hw->mac.type == quon_tobri_b; }

template <size_t N>
bool Listed(const uint16_t (&ids)[N], uint16_t id) {
  for (uint16_t i : ids)
    if (i == id) return true;
  return false;
}

// clear is applied before set, so a bit named in both ends up set. The read and the write are
// separate accesses; two callers changing the same register at once could lose an update.
void Modify(quon_hw *hw, uint32_t offset, uint32_t clear, uint32_t set) {
  quon_write_reg(hw, offset, (quon_read_reg(hw, offset) & ~clear) | set);
}

// The receive side must see its thresholds before traffic starts.
void SetTxdctlThresholds(quon_hw *hw, uint32_t offset) {
  quon_write_reg(hw, offset, (quon_read_reg(hw, offset) & ~QUON_TXDCTL_WTHRESH_MASK) | QUON_TXDCTL_INIT_THRESHOLDS);
}

// Stale SMBI left by a boot agent that never released it.
void CleanStaleSmbi(quon_hw *hw) {
  // On the early types a marker register makes this a one-time job: the first caller finds DONE
  // clear, sets it and goes on, while later ones return without touching an SMBI that may by then
  // be properly held. The other types clear SMBI on every call.
  if (IsEarly(hw)) {
    uint32_t marker = quon_read_reg(hw, QUON_SMBI_CLEANUP_MARKER);
    if (marker & QUON_SMBI_CLEANUP_MARKER_DONE) return;
    quon_write_reg(hw, QUON_SMBI_CLEANUP_MARKER, marker | QUON_SMBI_CLEANUP_MARKER_DONE);
  }
  uint32_t swsm = quon_read_reg(hw, QUON_SWSM);
  if (swsm & QUON_SWSM_SMBI) QUON_DEBUG("Please update your tobri Bootagent\n");
  quon_write_reg(hw, QUON_SWSM, swsm & ~QUON_SWSM_SMBI);
}

void SerdesDown(quon_hw *hw) {
  hw->mac.serdes_state = quon_serdes_down;
  hw->mac.serdes_link_up = false;
  QUON_DEBUG("ANYSTATE  -> DOWN\n");
}

}  // namespace

int32_t quon_init_mac_params_tobri(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_info &mac = hw->mac;
  quon_mac_ops &ops = mac.ops;
  // The device id alone decides the media, and an id in neither list is taken as copper. The
  // choice steers the link ops below and, later, quon_init_phy_params_tobri.
  if (Listed(kFibreIds, hw->device_id))
    hw->phy.media_type = quon_media_type_fiber;
  else if (Listed(kSerdesIds, hw->device_id))
    hw->phy.media_type = quon_media_type_internal_serdes;
  else
    hw->phy.media_type = quon_media_type_copper;
  if (hw->device_id == kSpecialId) mac.special_device_id = true;
  bool copper = hw->phy.media_type == quon_media_type_copper;
  ops.setup_media_link = copper ? quon_setup_copper_link_tobri : quon_setup_fiber_serdes_link_tobri;
  // Only internal SerDes ports run the state machine in this file; copper and fibre use the
  // generic checks.
  if (copper)
    ops.check_for_link = quon_check_for_copper_link_generic;
  else if (hw->phy.media_type == quon_media_type_fiber)
    ops.check_for_link = quon_check_for_fiber_link_generic;
  else
    ops.check_for_link = quon_check_for_serdes_link_tobri;
  ops.get_link_up_info =
      copper ? quon_get_speed_and_duplex_copper_generic : quon_get_speed_and_duplex_fiber_serdes_generic;

  mac.mc_table_size = 128;
  // On type a the last of these entries, index 14, can be reserved for a copy of the address;
  // quon_init_hw_tobri then leaves it out.
  mac.rx_addr_count = 15;
  mac.mng_firmware_present = true;
  mac.ifs_adaptive = true;
  ops.get_bus_info = quon_get_bus_info_pcie_generic;
  ops.reset_hw = quon_reset_hw_tobri;
  ops.init_hw = quon_init_hw_tobri;
  ops.setup_link = quon_setup_link_tobri;
  ops.update_mc_addr_list = quon_update_mc_addr_list_generic;
  ops.write_vfta = quon_write_vfta_generic;
  ops.clear_vfta = quon_clear_vfta_tobri;
  ops.read_mac_addr = quon_read_mac_addr_tobri;
  ops.id_led_init = quon_id_led_init_generic;
  ops.setup_led = quon_setup_led_generic;
  ops.cleanup_led = quon_cleanup_led_generic;
  ops.led_off = quon_led_off_generic;
  ops.clear_hw_cntrs = quon_clear_hw_cntrs_tobri;
  if (!IsEarly(hw)) ops.set_lan_id = quon_set_lan_id_single_port;
  ops.check_mng_mode = IsWexlo(hw) ? quon_check_mng_mode_wexlo : quon_check_mng_mode_generic;
  ops.led_on = IsWexlo(hw) ? quon_led_on_wexlo : quon_led_on_generic;
  // Types d and e are given no blink routine here.
  if (!IsWexlo(hw)) ops.blink_led = quon_blink_led_generic;

  if (IsVorda(hw)) {
    mac.fw_semaphore_present = true;
    // A firmware mode of zero means that there is no manageability subsystem. The register is
    // consulted for type c only; the flag is not touched for the others.
    mac.mng_subsystem_present = (quon_read_reg(hw, QUON_FWSM) & QUON_FWSM_MODE_MASK) != 0;
  } else if (IsEarly(hw)) {
    mac.fw_semaphore_present = true;
  }
  CleanStaleSmbi(hw);
  // The count starts afresh now that a stale SMBI is out of the way; old timeouts would otherwise
  // cut the polling in quon_get_hw_semaphore_tobri to a single try.
  quon_tobri_of(hw)->smbi_timeout_count = 0;
  return QUON_SUCCESS;
}

int32_t quon_reset_hw_tobri(quon_hw *hw) {
  QUON_TRACE();
  // A bus master that will not stop is only logged, and the reset goes ahead regardless.
  if (quon_disable_pcie_master_generic(hw) != QUON_SUCCESS) QUON_DEBUG("PCI-E Master disable polling has failed.\n");
  QUON_DEBUG("Masking off all interrupts\n");
  // The device is quietened before the reset: interrupts masked, the receiver switched off whole,
  // and on the transmit side only the enable bit dropped. The flush makes sure these writes have
  // arrived before the 10 ms wait starts.
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  quon_write_reg(hw, QUON_RCTL, 0);
  Modify(hw, QUON_TCTL, QUON_TCTL_EN, 0);
  quon_write_flush(hw);
  ZylDelayMilliseconds(10);
  bool locked = false;
  if (IsVorda(hw)) (void)quon_get_hw_semaphore_vorda(hw);
  if (IsWexlo(hw)) locked = quon_get_hw_semaphore_wexlo(hw) == QUON_SUCCESS;
  QUON_DEBUG("Issuing a global reset to MAC\n");
  quon_write_reg(hw, QUON_CTRL, quon_read_reg(hw, QUON_CTRL) | QUON_CTRL_RST);
  // Only a lock that was really obtained is given back; without it the reset has still been
  // issued.
  if (locked) quon_put_hw_semaphore_wexlo(hw);
  // This depends on nvm.type, so the NVM parameters must be initialised before the reset for flash
  // parts to get the extra EE_RST step.
  if (hw->nvm.type == quon_nvm_flash_hw) {
    ZylDelayMicroseconds(10);
    Modify(hw, QUON_CTRL_EXT, 0, QUON_CTRL_EXT_EE_RST);
    quon_write_flush(hw);
  }
  int32_t status = quon_get_auto_rd_done_generic(hw);
  // If the automatic NVM read does not finish, the routine stops here and touches no further
  // registers.
  if (status != QUON_SUCCESS) return status;
  if (IsEarly(hw))
    Modify(hw, QUON_EECD, QUON_EECD_REQ | QUON_EECD_GNT, 0);
  else
    ZylDelayMilliseconds(25);
  // The mask written before the reset cannot be relied on after it, so it is written again. ICR is
  // then read with the value dropped, to get rid of causes raised in the meantime.
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  (void)quon_read_reg(hw, QUON_ICR);
  if (hw->mac.type == quon_tobri_a) {
    status = quon_check_alt_mac_addr_generic(hw);
    if (status != QUON_SUCCESS) return status;
    // Writes the current address into the last receive entry as well and marks the copy active, so
    // that the next quon_init_hw_tobri leaves that entry alone.
    quon_set_laa_state_tobri(hw, true);
  }
  // Restarts the link state machine, so that the next check negotiates afresh and does not build
  // on a state from before the reset.
  if (hw->phy.media_type == quon_media_type_internal_serdes) hw->mac.serdes_state = quon_serdes_down;
  return QUON_SUCCESS;
}

void quon_initialize_hw_bits_tobri(quon_hw *hw) {
  QUON_TRACE();
  // The flag skips the fix-ups as a whole; there is no way to leave out single ones.
  if (hw->mac.skip_family_fixups) return;
  quon_mac_type type = hw->mac.type;
  Modify(hw, QUON_TXDCTL0, 0, QUON_TXDCTL_COUNT_DESC);
  Modify(hw, QUON_TXDCTL1, 0, QUON_TXDCTL_COUNT_DESC);
  // Every group clears the same TARC0 bits; only the bits set afterwards differ.
  if (IsEarly(hw))
    Modify(hw, QUON_TARC0, QUON_TARC_INIT_CLEAR_30_27, QUON_TARC0_INIT_SET_26_23);
  else if (IsVorda(hw))
    Modify(hw, QUON_TARC0, QUON_TARC_INIT_CLEAR_30_27, 0);
  else
    Modify(hw, QUON_TARC0, QUON_TARC_INIT_CLEAR_30_27, QUON_TARC0_INIT_SET_26);
  if (IsEarly(hw)) {
    // MULR_INVERSE in TARC1 has to be the opposite of MULR in TCTL: with MULR set it is cleared,
    // with MULR clear it is set. Code that changes MULR later must bring this bit into line.
    uint32_t tarc = (quon_read_reg(hw, QUON_TARC1) & ~QUON_TARC1_INIT_CLEAR_30_29) | QUON_TARC1_INIT_SET;
    if (quon_read_reg(hw, QUON_TCTL) & QUON_TCTL_MULR)
      tarc &= ~QUON_TARC1_MULR_INVERSE;
    else
      tarc |= QUON_TARC1_MULR_INVERSE;
    quon_write_reg(hw, QUON_TARC1, tarc);
  } else {
    Modify(hw, QUON_CTRL, QUON_CTRL_TOBRI_INIT_CLEAR, 0);
    Modify(hw, QUON_CTRL_EXT, QUON_CTRL_EXT_TOBRI_INIT_CLEAR, QUON_CTRL_EXT_INIT_SET_22);
  }
  if (type == quon_tobri_a) Modify(hw, QUON_TOBRI_FIXUP, 0, QUON_TOBRI_FIXUP_SET);
  if (IsEarly(hw)) Modify(hw, QUON_CTRL_EXT, QUON_CTRL_EXT_TOBRI_EARLY_CLEAR, 0);
  if (!IsWexlo(hw)) Modify(hw, QUON_RFCTL, 0, QUON_RFCTL_INIT_SET_17_16);
  if (IsWexlo(hw)) {
    Modify(hw, QUON_GCR, 0, QUON_GCR_INIT_SET_22);
    Modify(hw, QUON_WEXLO_FIXUP, 0, QUON_WEXLO_FIXUP_SET);
  }
}

int32_t quon_init_hw_tobri(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_info &mac = hw->mac;
  // The register fix-ups come first, so that the rest of the set-up runs on a corrected device.
  quon_initialize_hw_bits_tobri(hw);
  // Without its LED settings the port can still carry traffic, so this failure is only logged.
  if (mac.ops.id_led_init(hw) != QUON_SUCCESS) QUON_DEBUG("Error initializing identification LED\n");
  QUON_DEBUG("Initializing the IEEE VLAN\n");
  mac.ops.clear_vfta(hw);
  // The last entry keeps the address copy while it is active.
  uint16_t count = mac.rx_addr_count;
  // With the copy active on type a the count falls from 15 to 14, so the generic routine covers
  // entries 0 to 13 and the copy at index 14 survives.
  if (quon_get_laa_state_tobri(hw) && count > 0) --count;
  quon_init_rx_addrs_generic(hw, count);
  QUON_DEBUG("Zeroing the MTA\n");
  for (uint32_t i = 0; i < mac.mc_table_size; ++i) quon_write_reg_array(hw, QUON_MTA, i, 0);
  // A link failure does not cut the set-up short: thresholds, filtering and counters are still
  // dealt with, and the status is returned at the end.
  int32_t status = mac.ops.setup_link(hw);
  SetTxdctlThresholds(hw, QUON_TXDCTL0);
  if (IsVorda(hw)) (void)quon_enable_tx_pkt_filtering_generic(hw);
  if (IsEarly(hw))
    SetTxdctlThresholds(hw, QUON_TXDCTL1);
  else
    Modify(hw, QUON_GCR, 0, QUON_GCR_INIT_SET_27);
  // Comes after the link set-up, so that counts gathered while the link was coming up are dropped
  // too.
  quon_clear_hw_cntrs_tobri(hw);
  return status;
}

void quon_clear_vfta_tobri(quon_hw *hw) {
  QUON_TRACE();
  uint16_t vlan = hw->mng_info.vlan_id;
  // Id 0 stands for no manageability VLAN, and the early types clear the table completely in any
  // case.
  bool keep = !IsEarly(hw) && vlan != 0;
  // The upper seven bits of the id pick the word, the lower five the bit: VLAN 100 is word 3, bit
  // 4, so word 3 is written as 0x10 and all others as 0.
  uint32_t keepWord = (vlan >> 5) & (kVftaWords - 1), keepBit = 1u << (vlan & 31);
  for (uint32_t i = 0; i < kVftaWords; ++i) {
    quon_write_reg_array(hw, QUON_VFTA, i, keep && i == keepWord ? keepBit : 0);
    quon_write_flush(hw);
  }
}

int32_t quon_led_on_wexlo(quon_hw *hw) {
  QUON_TRACE();
  uint32_t ledctl = hw->mac.led_ctl_on;
  // Without link, each LED whose mode byte is plain "on" also gets its invert bit. The LEDs take
  // one byte each: for i = 2 the mode is read from bits 16 to 23 and the invert bit is shifted by
  // the same 16. led_ctl_on itself is not changed.
  if ((quon_read_reg(hw, QUON_STATUS) & QUON_STATUS_LU) == 0) {
    for (uint32_t i = 0; i < 4; ++i)
      if (((ledctl >> (8 * i)) & 0xFF) == QUON_LEDCTL_MODE_LED_ON) ledctl |= QUON_LEDCTL_LED0_IVRT << (8 * i);
  }
  quon_write_reg(hw, QUON_LEDCTL, ledctl);
  return QUON_SUCCESS;
}

int32_t quon_setup_link_tobri(quon_hw *hw) {
  QUON_TRACE();
  // Types c to e settle an open flow-control request as full before the generic set-up sees it. An
  // explicit choice is kept, and the early types pass the default on.
  if (!IsEarly(hw) && hw->fc.wanted_mode == quon_fc_default) hw->fc.wanted_mode = quon_fc_full;
  return quon_setup_link_generic(hw);
}

int32_t quon_setup_copper_link_tobri(quon_hw *hw) {
  QUON_TRACE();
  // Forced speed and duplex are lifted so that negotiation can settle them, and SLU is set to let
  // the link come up.
  Modify(hw, QUON_CTRL, QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX, QUON_CTRL_SLU);
  int32_t status;
  switch (hw->phy.type) {
    case quon_phy_m88:
    case quon_phy_m88_gen2: status = quon_copper_link_setup_m88(hw); break;
    case quon_phy_vrek_2: status = quon_copper_link_setup_vrek(hw); break;
    // A PHY type not set by quon_init_phy_params_tobri ends here, after CTRL has already been
    // changed.
    default: return QUON_ERR_PHY;
  }
  if (status != QUON_SUCCESS) return status;
  return quon_setup_copper_link_generic(hw);
}

int32_t quon_setup_fiber_serdes_link_tobri(quon_hw *hw) {
  QUON_TRACE();
  // Loopback is switched off first, so that the set-up works on the real line even if loopback had
  // been left enabled.
  if (IsEarly(hw)) quon_write_reg(hw, QUON_SCTL, QUON_SCTL_DISABLE_SERDES_LOOPBACK);
  return quon_setup_fiber_serdes_link_generic(hw);
}

// Moves the SerDes link at most one state per call, so it has to be called repeatedly: from down,
// the first call starts negotiation and a second at the earliest reports the link up. The outcome
// is in serdes_link_up; the return value signals only a flow-control failure.
int32_t quon_check_for_serdes_link_tobri(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_info &mac = hw->mac;
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  uint32_t status = quon_read_reg(hw, QUON_STATUS);
  (void)quon_read_reg(hw, QUON_RXCW);
  // RXCW is read twice and only the second value is used, so that conditions latched before this
  // call do not count.
  ZylDelayMicroseconds(10);
  uint32_t rxcw = quon_read_reg(hw, QUON_RXCW);
  bool link = status & QUON_STATUS_LU;
  // Loss of synchronisation overrules the current state, whatever it is.
  if ((rxcw & QUON_RXCW_SYNCH) == 0) {
    SerdesDown(hw);
    return QUON_SUCCESS;
  }
  // Synchronised but with IV set, so five more readings decide. One that has IV without both SYNCH
  // and C brings the link down; if none does, the IV report is put aside and negotiation restarts.
  if (rxcw & QUON_RXCW_IV) {
    for (uint32_t i = 0; i < kSerdesPolls; ++i) {
      ZylDelayMicroseconds(10);
      rxcw = quon_read_reg(hw, QUON_RXCW);
      if ((rxcw & QUON_RXCW_IV) && !((rxcw & QUON_RXCW_SYNCH) && (rxcw & QUON_RXCW_C))) {
        SerdesDown(hw);
        return QUON_SUCCESS;
      }
    }
    quon_write_reg(hw, QUON_TXCW, quon_read_reg(hw, QUON_TXCW) | QUON_TXCW_ANE);
    mac.serdes_state = quon_serdes_an_prog;
    mac.serdes_link_up = false;
    QUON_DEBUG("ANYSTATE  -> AN_PROG\n");
    return QUON_SUCCESS;
  }
  // From here on the receiver is in sync with no IV report. config says whether the partner is
  // sending negotiation words.
  bool config = rxcw & QUON_RXCW_C;
  switch (mac.serdes_state) {
    case quon_serdes_an_up:
      if (link) {
        mac.serdes_link_up = true;
      } else {
        // A lost link first goes back to negotiation and is declared down only if that fails.
        mac.serdes_state = quon_serdes_an_prog;
        mac.serdes_link_up = false;
        QUON_DEBUG("AN_UP     -> AN_PROG\n");
      }
      break;
    case quon_serdes_forced_up:
      if (!config) {
        mac.serdes_link_up = true;
      } else {
        // The partner has begun to negotiate after all, so forcing is undone: the stored transmit
        // word returns and SLU is cleared.
        quon_write_reg(hw, QUON_TXCW, mac.tx_config_word);
        quon_write_reg(hw, QUON_CTRL, ctrl & ~QUON_CTRL_SLU);
        mac.serdes_state = quon_serdes_an_prog;
        mac.serdes_link_up = false;
        QUON_DEBUG("FORCED_UP -> AN_PROG\n");
      }
      break;
    case quon_serdes_an_prog:
      if (config && link) {
        mac.serdes_state = quon_serdes_an_up;
        mac.serdes_link_up = true;
        QUON_DEBUG("AN_PROG   -> AN_UP\n");
      } else if (config) {
        // The partner negotiated but no link resulted. serdes_link_up needs no change, because
        // each step into AN_PROG in this function has already cleared it.
        mac.serdes_state = quon_serdes_down;
        QUON_DEBUG("AN_PROG   -> DOWN\n");
      } else {
        // The partner does not negotiate: force the link.
        quon_write_reg(hw, QUON_TXCW, mac.tx_config_word & ~QUON_TXCW_ANE);
        quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_SLU | QUON_CTRL_FD);
        // Runs before the state changes: if it fails, the state stays AN_PROG with the link
        // reported as down, and the next call tries again.
        int32_t fc = quon_config_fc_after_link_up_generic(hw);
        if (fc != QUON_SUCCESS) {
          QUON_DEBUG("Error config flow control\n");
          return fc;
        }
        mac.serdes_state = quon_serdes_forced_up;
        mac.serdes_link_up = true;
        QUON_DEBUG("AN_PROG   -> FORCED_UP\n");
      }
      break;
    // Covers the down state and any unexpected value, and starts negotiation again from the stored
    // transmit word.
    default:
      quon_write_reg(hw, QUON_TXCW, mac.tx_config_word);
      quon_write_reg(hw, QUON_CTRL, ctrl & ~QUON_CTRL_SLU);
      mac.serdes_state = quon_serdes_an_prog;
      mac.serdes_link_up = false;
      QUON_DEBUG("DOWN      -> AN_PROG\n");
      break;
  }
  return QUON_SUCCESS;
}

bool quon_get_laa_state_tobri(quon_hw *hw) {
  QUON_TRACE();
  // The type is tested first, so the flag counts for type a only.
  return hw->mac.type == quon_tobri_a && quon_tobri_of(hw)->laa_active;
}

void quon_set_laa_state_tobri(quon_hw *hw, bool state) {
  QUON_TRACE();
  if (hw->mac.type != quon_tobri_a) return;
  quon_tobri_of(hw)->laa_active = state;
  // With 15 entries the copy goes to index 14. Turning the state off does not erase the entry; it
  // only lets quon_init_hw_tobri include it again.
  if (state && hw->mac.rx_addr_count > 0) hw->mac.ops.rar_set(hw, hw->mac.addr, hw->mac.rx_addr_count - 1u);
}

int32_t quon_read_mac_addr_tobri(quon_hw *hw) {
  QUON_TRACE();
  // On type a an alternative address has to be dealt with before the generic read, so that the
  // read can take it into account. An error ends the call before any address is read.
  if (hw->mac.type == quon_tobri_a) {
    int32_t status = quon_check_alt_mac_addr_generic(hw);
    if (status != QUON_SUCCESS) return status;
  }
  return quon_read_mac_addr_generic(hw);
}

void quon_clear_hw_cntrs_tobri(quon_hw *hw) {
  QUON_TRACE();
  quon_clear_hw_cntrs_base_generic(hw);
  // The values are thrown away; the reads are made for their clearing effect on the counters.
  for (uint32_t offset : kCounters) (void)quon_read_reg(hw, offset);
}
