// The second PCI generation (MAC types 9-12) with its integrated PHY: set-up,
// reset and initialisation, the PHY init script, the DSP and FFE
// adjustments after link changes, the cable-length estimate from the AGC
// channels, and the work-arounds kept for the transmit FIFO and link-down
// periods.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_nvm.h"
#include "adapters/gigabit/shared/quon_old.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"

namespace {

// The cable estimate reads these four in turn and needs a usable value from each, so one bad
// channel spoils the estimate.
constexpr uint32_t kAgc[] = {QUON_BEMLA_PHY_AGC_A, QUON_BEMLA_PHY_AGC_B, QUON_BEMLA_PHY_AGC_C, QUON_BEMLA_PHY_AGC_D};
constexpr uint32_t kDsp[] = {QUON_BEMLA_PHY_DSP_A, QUON_BEMLA_PHY_DSP_B, QUON_BEMLA_PHY_DSP_C, QUON_BEMLA_PHY_DSP_D};
// Readings of 0 and of 127 or more are refused, so 126 is the largest that reaches the average.
constexpr uint32_t kAgcMax = 127;
// PHY control: forced gigabit full duplex, and a restarted negotiation.
constexpr uint16_t kPhyForced1000 = QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX;
constexpr uint16_t kPhyAutonegRestart =
    QUON_MII_CR_SPEED_100 | QUON_MII_CR_AUTO_NEG_EN | QUON_MII_CR_RESTART_AUTO_NEG | QUON_MII_CR_FULL_DUPLEX;
// A frame takes its length plus a 16-byte header in the transmit FIFO,
// rounded up to 16 bytes; frames up to kFifoShortFrame bytes, or with
// kFifoRoom bytes to spare before the FIFO's end, need no work-around.
constexpr uint32_t kFifoPadding = 31, kFifoAlign = 0xF;
// Both limits are compared with the padded size, not the raw length. A 1514-byte frame counts as
// (1514 + 31) & ~15 = 1536, and 992 is the longest raw length that still pads to 0x3F0.
constexpr uint32_t kFifoShortFrame = 0x3F0, kFifoRoom = 0x3E0;

struct ScriptWrite {
  uint32_t reg;
  uint16_t value;
};
// The early PHY's init script, register and value per write, in order.
constexpr ScriptWrite kInitScript[] = {
    {0x1F95, 0x0001}, {0x1F71, 0xBD21}, {0x1F79, 0x0018}, {0x1F30, 0x1600}, {0x1F31, 0x0014},
    {0x1F32, 0x161C}, {0x1F94, 0x0003}, {0x1F96, 0x003F}, {0x2010, 0x0008},
};

// The integrated PHY's cable length in metres by averaged AGC value, as runs.
struct CableRun {
  // The highest AGC average that belongs to this run, inclusive; the run starts just after the
  // previous entry's last.
  uint8_t last;
  uint8_t metres;
};
// Entries must stay in ascending order of last, because the lookup stops at the first run that
// reaches the index.
constexpr CableRun kCableRuns[] = {{16, 5},  {23, 10}, {28, 20},  {35, 25},  {39, 30},  {48, 40},  {55, 50},
                                   {64, 60}, {70, 70}, {76, 80},  {85, 90},  {99, 100}, {117, 110}, {127, 120}};

// Types 9 and 11 carry the early PHY that needs the full script.
bool EarlyPhy(const quon_hw *hw) { return hw->mac.type == quon_bemla_a || hw->mac.type == quon_bemla_c; }
// Types 10 and 12, which handle D3 low power through their own PHY control register; the other
// types take the generic path.
bool LateType(const quon_hw *hw) { return hw->mac.type == quon_bemla_b || hw->mac.type == quon_bemla_d; }

// Both helpers go through the operation table, so quon_init_phy_params_bemla must have filled it
// in before they are used.
int32_t ReadPhy(quon_hw *hw, uint32_t reg, uint16_t *value) { return hw->phy.ops.read_reg(hw, reg, value); }
int32_t WritePhy(quon_hw *hw, uint32_t reg, uint16_t value) { return hw->phy.ops.write_reg(hw, reg, value); }

// Replaces just the masked LED bits and keeps the rest of the register. It is called again after
// the steps that reset or set up the PHY.
void SetLeds(quon_hw *hw) {
  quon_write_reg(hw, QUON_LEDCTL, (quon_read_reg(hw, QUON_LEDCTL) & ~QUON_LEDCTL_BEMLA_MASK) | QUON_LEDCTL_BEMLA_VALUE);
}

// The PHY's register writes between a forced gigabit link and a restarted
// negotiation, with the script guard opened around them.
template <typename Body>
int32_t BetweenRestarts(quon_hw *hw, Body body) {
  // The guard's earlier value is read first, so that the last step can put back exactly what was
  // there.
  uint16_t saved = 0;
  int32_t status = ReadPhy(hw, QUON_BEMLA_PHY_SCRIPT_GUARD, &saved);
  if (status != QUON_SUCCESS) return status;
  if ((status = WritePhy(hw, QUON_BEMLA_PHY_SCRIPT_GUARD, QUON_BEMLA_PHY_SCRIPT_GUARD_OPEN)) != QUON_SUCCESS)
    return status;
  ZylDelayMilliseconds(20);
  if ((status = WritePhy(hw, QUON_PHY_CONTROL, kPhyForced1000)) != QUON_SUCCESS) return status;
  // The body runs while the link is forced to gigabit, and its writes take effect before
  // negotiation starts again.
  if ((status = body()) != QUON_SUCCESS) return status;
  if ((status = WritePhy(hw, QUON_PHY_CONTROL, kPhyAutonegRestart)) != QUON_SUCCESS) return status;
  ZylDelayMilliseconds(20);
  return WritePhy(hw, QUON_BEMLA_PHY_SCRIPT_GUARD, saved);
}

}  // namespace

// Scans for the first run whose end reaches the index: 50 passes the run ending at 48, stops at
// the one ending at 55 and gives 50 metres. An index above 127 falls through to the last entry's
// 120 metres.
uint16_t quon_cable_length_bemla(uint32_t index) {
  for (const CableRun &run : kCableRuns)
    if (index <= run.last) return run.metres;
  return kCableRuns[sizeof(kCableRuns) / sizeof(kCableRuns[0]) - 1].metres;
}

// Installs just the three parameter initialisers. The remaining operations are filled in when
// those run, so they must run before any other operation in the tables is relied on.
void quon_init_function_pointers_bemla(quon_hw *hw) {
  QUON_TRACE();
  hw->mac.ops.init_mac_params = quon_init_mac_params_bemla;
  hw->nvm.ops.init_nvm_params = quon_init_nvm_params_bemla;
  hw->phy.ops.init_phy_params = quon_init_phy_params_bemla;
}

// ------------------------------------------------------------ set-up
int32_t quon_init_mac_params_bemla(quon_hw *hw) {
  // This step fills in fields and pointers without touching a register, so it cannot fail.
  QUON_TRACE();
  hw->phy.media_type = quon_media_type_copper;
  // quon_init_hw_bemla clears this many multicast table words, and passes the count below to the
  // receive address set-up.
  hw->mac.mc_table_size = 128;
  hw->mac.rx_addr_count = 15;
  hw->mac.mng_firmware_present = true;
  quon_mac_ops &ops = hw->mac.ops;
  ops.get_bus_info = quon_get_bus_info_pci_generic;
  ops.set_lan_id = quon_set_lan_id_single_port;
  ops.reset_hw = quon_reset_hw_bemla;
  ops.init_hw = quon_init_hw_bemla;
  ops.setup_link = quon_setup_link_generic;
  ops.setup_media_link = quon_setup_copper_link_bemla;
  ops.check_for_link = quon_check_for_link_bemla;
  ops.get_link_up_info = quon_get_link_up_info_bemla;
  ops.update_mc_addr_list = quon_update_mc_addr_list_generic;
  ops.write_vfta = quon_write_vfta_generic;
  ops.clear_vfta = quon_clear_vfta_generic;
  ops.id_led_init = quon_id_led_init_generic;
  ops.led_on = quon_led_on_generic;
  ops.led_off = quon_led_off_generic;
  ops.setup_led = quon_setup_led_bemla;
  ops.cleanup_led = quon_cleanup_led_bemla;
  ops.clear_hw_cntrs = quon_clear_hw_cntrs_bemla;
  return QUON_SUCCESS;
}

int32_t quon_init_phy_params_bemla(quon_hw *hw) {
  QUON_TRACE();
  quon_phy_info &phy = hw->phy;
  phy.addr = 1;
  phy.advertise_allowed = QUON_ALL_SPEED_DUPLEX;
  phy.reset_hold_us = 10000;
  phy.type = quon_phy_vrek;
  quon_phy_ops &ops = phy.ops;
  ops.get_phy_info = quon_get_phy_info_vrek;
  ops.check_polarity = quon_check_polarity_vrek;
  ops.force_speed_duplex = quon_phy_force_speed_duplex_vrek;
  ops.get_cable_length = quon_get_cable_length_vrek_bemla;
  ops.get_cfg_done = quon_get_cfg_done_generic;
  ops.read_reg = quon_read_phy_reg_vrek;
  ops.write_reg = quon_write_phy_reg_vrek;
  ops.phy_hw_reset = quon_phy_hw_reset_bemla;
  ops.set_d3_lplu_state = quon_set_d3_lplu_state_bemla;
  ops.power_up = quon_power_up_phy_copper;
  ops.power_down = quon_power_down_phy_copper_bemla;
  // The operations are installed before the PHY is asked for its identity. An unexpected identity
  // gives QUON_ERR_PHY, with the fields and pointers above already set.
  int32_t status = quon_get_phy_id(hw);
  if (status != QUON_SUCCESS) return status;
  return phy.id == QUON_VREK2_PHY_ID ? QUON_SUCCESS : QUON_ERR_PHY;
}

int32_t quon_init_nvm_params_bemla(quon_hw *hw) {
  QUON_TRACE();
  quon_nvm_info &nvm = hw->nvm;
  // The overrides below change this local copy and never write it back. They work by making the
  // size bits look as the override wants, so the later code needs no separate case for them.
  uint32_t eecd = quon_read_reg(hw, QUON_EECD);
  bool spi;
  switch (nvm.size_override) {
    case quon_nvm_override_spi_small: spi = true, eecd &= ~QUON_EECD_ADDR_BITS; break;
    case quon_nvm_override_spi_large: spi = true, eecd |= QUON_EECD_ADDR_BITS; break;
    case quon_nvm_override_microwire_small: spi = false, eecd &= ~QUON_EECD_MICROWIRE_SIZE; break;
    case quon_nvm_override_microwire_large: spi = false, eecd |= QUON_EECD_MICROWIRE_SIZE; break;
    // Without an override the device's own type bit picks SPI or Microwire, and the size bits are
    // used as read.
    default: spi = (eecd & QUON_EECD_TYPE) != 0; break;
  }
  nvm.ops.acquire = quon_acquire_nvm_generic;
  nvm.ops.release = quon_release_nvm_generic;
  nvm.ops.validate = quon_validate_nvm_checksum_generic;
  nvm.ops.update = quon_update_nvm_checksum_generic;
  nvm.ops.valid_led_default = quon_valid_led_default_generic;
  if (!spi) {
    bool large = eecd & QUON_EECD_MICROWIRE_SIZE;
    nvm.type = quon_nvm_eeprom_microwire;
    nvm.address_bits = large ? 8 : 6;
    // The word count follows from the address width: 8 bits reach 256 words and 6 bits reach 64.
    nvm.word_size = large ? 256 : 64;
    nvm.bit_delay_us = 50;
    nvm.opcode_bits = 3;
    nvm.ops.read = quon_read_nvm_microwire;
    nvm.ops.write = quon_write_nvm_microwire;
    return QUON_SUCCESS;
  }
  bool wide = eecd & QUON_EECD_ADDR_BITS;
  nvm.type = quon_nvm_eeprom_spi;
  nvm.address_bits = wide ? 16 : 8;
  nvm.bit_delay_us = 1;
  nvm.opcode_bits = 8;
  // Address width and page size come from the same bit, so the large SPI override gives 16 address
  // bits together with 32-byte pages.
  nvm.page_size = wide ? 32 : 8;
  nvm.ops.read = quon_read_nvm_spi;
  nvm.ops.write = quon_write_nvm_spi;
  // This size stands when the EEPROM reports a size field of 0.
  nvm.word_size = 64;
  // The EEPROM says its own size in word 0x12, bits 12:10.
  uint16_t word = 0;
  // The read goes through the operation installed just above, so the SPI parameters have to be
  // complete by this point.
  int32_t status = nvm.ops.read(hw, QUON_NVM_EEPROM_SIZE, 1, &word);
  if (status != QUON_SUCCESS) return status;
  uint32_t size = (word >> QUON_NVM_EEPROM_SIZE_SHIFT) & QUON_NVM_EEPROM_SIZE_MASK;
  // A field of 1 gives 1 << 8 = 256 words and 2 gives 512. The three-bit field tops out at 1 << 14
  // = 16384, which still fits in 16 bits.
  if (size != 0) nvm.word_size = (uint16_t)(1u << (size + 7));
  return QUON_SUCCESS;
}

// ------------------------------------------------------------ reset and initialisation
int32_t quon_reset_hw_bemla(quon_hw *hw) {
  QUON_TRACE();
  QUON_DEBUG("Masking off all interrupts\n");
  // Interrupts, receive and transmit are stopped before the reset, and the flush and 10 ms wait
  // below let traffic in progress settle.
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  quon_write_reg(hw, QUON_RCTL, 0);
  quon_write_reg(hw, QUON_TCTL, QUON_TCTL_PSP);
  quon_write_flush(hw);
  // The software copy of the FIFO position restarts with the hardware; a stale value would make
  // the work-around for type 11 judge frames against the wrong place.
  quon_bemla_of(hw)->tx_fifo_head = 0;
  ZylDelayMilliseconds(10);
  // Read once and used for both resets. The PHY reset bit is added only to the first write, so the
  // global reset below does not carry it.
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  if (EarlyPhy(hw)) {
    quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_PHY_RST);
    quon_write_flush(hw);
    ZylDelayMilliseconds(5);
  }
  QUON_DEBUG("Issuing a global reset to bemla/kesma MAC\n");
  // The first two types must be reset through the I/O window.
  if (hw->mac.type == quon_bemla_a || hw->mac.type == quon_bemla_b)
    (void)quon_write_reg_io(hw->adapter, QUON_CTRL, ctrl | QUON_CTRL_RST);
  else
    quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_RST);
  // The device needs time to come out of reset before the register accesses that follow.
  ZylDelayMilliseconds(20);
  quon_write_reg(hw, QUON_MANC, quon_read_reg(hw, QUON_MANC) & ~QUON_MANC_ARP_EN);
  if (EarlyPhy(hw)) {
    (void)quon_phy_init_script_bemla(hw);
    // The global reset undoes LED settings, so they are made again once the PHY script has run.
    SetLeds(hw);
  }
  QUON_DEBUG("Masking off all interrupts\n");
  // Masked a second time because the reset came after the first mask. The cause register is then
  // read for its effect, with the value dropped.
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  (void)quon_read_reg(hw, QUON_ICR);
  return QUON_SUCCESS;
}

int32_t quon_init_hw_bemla(quon_hw *hw) {
  QUON_TRACE();
  quon_bemla_family *family = quon_bemla_of(hw);
  quon_mac_info &mac = hw->mac;
  // A failure here is only logged, since the adapter can work without the identification LED.
  if (mac.ops.id_led_init(hw) != QUON_SUCCESS) QUON_DEBUG("Error initializing identification LED\n");
  // Keeps the PHY control value that quon_cleanup_led_bemla writes back, so it is valid even
  // before an LED set-up has run.
  int32_t status = ReadPhy(hw, QUON_BEMLA_PHY_CTRL, &family->saved_phy_reg20);
  if (status != QUON_SUCCESS) return status;
  uint32_t pba = quon_read_reg(hw, QUON_PBA);
  // The start counts eight-byte units and the size counts bytes, hence the two factors. With 48
  // for receive and 16 for transmit, the start is 48 * 128 = 6144 and the size is 16 * 1024 =
  // 16384 bytes.
  family->tx_fifo_start = (pba & QUON_PBA_RX_MASK) * 128;
  family->tx_fifo_size = (pba >> QUON_PBA_TX_SHIFT) * 1024;
  QUON_DEBUG("Initializing the IEEE VLAN\n");
  mac.ops.clear_vfta(hw);
  quon_init_rx_addrs_generic(hw, mac.rx_addr_count);
  QUON_DEBUG("Zeroing the MTA\n");
  for (uint32_t i = 0; i < mac.mc_table_size; ++i) {
    quon_write_reg_array(hw, QUON_MTA, i, 0);
    quon_write_flush(hw);
  }
  // A link failure does not end the initialisation: the status is held while the descriptor
  // control and counters are still set up, and is returned at the end.
  status = mac.ops.setup_link(hw);
  quon_write_reg(hw, QUON_TXDCTL0,
                 (quon_read_reg(hw, QUON_TXDCTL0) & ~QUON_TXDCTL_WTHRESH_MASK) | QUON_TXDCTL_WTHRESH_GRAN);
  // Cleared last, so that counts gathered during set-up are not taken for traffic.
  quon_clear_hw_cntrs_bemla(hw);
  return status;
}

int32_t quon_setup_copper_link_bemla(quon_hw *hw) {
  QUON_TRACE();
  quon_bemla_family *family = quon_bemla_of(hw);
  // Clears the forced speed and duplex bits so that the MAC does not override the PHY's result,
  // and sets the link-up bit.
  quon_write_reg(hw, QUON_CTRL,
                 (quon_read_reg(hw, QUON_CTRL) & ~(QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX)) | QUON_CTRL_SLU);
  hw->phy.reset_blocked = false;
  // With quon_dsp_off neither branch of quon_config_dsp_after_link_change_bemla touches the DSP
  // registers; the later types start armed, ready for the first long gigabit link.
  if (EarlyPhy(hw)) {
    family->dsp_config = quon_dsp_off;
    hw->phy.mdi_setting = 1;
  } else {
    family->dsp_config = quon_dsp_armed;
  }
  int32_t status = quon_copper_link_setup_vrek(hw);
  if (status != QUON_SUCCESS) return status;
  // An equaliser change from an earlier link is marked as armed again, so that the next short
  // gigabit link is measured afresh.
  if (hw->mac.autoneg && family->ffe_config == quon_ffe_applied) family->ffe_config = quon_ffe_armed;
  SetLeds(hw);
  return quon_setup_copper_link_generic(hw);
}

int32_t quon_check_for_link_bemla(quon_hw *hw) {
  QUON_TRACE();
  // Nothing is asked of the PHY unless a link change is waiting to be handled.
  if (!hw->mac.link_check_pending) return QUON_SUCCESS;
  bool link = false;
  int32_t status = quon_phy_has_link_generic(hw, 1, 0, &link);
  if (status != QUON_SUCCESS) return status;
  // The pending flag stays set while the link is down, so the next call polls again, and earlier
  // PHY adjustments are taken back meanwhile.
  if (!link) return quon_config_dsp_after_link_change_bemla(hw, false);
  hw->mac.link_check_pending = false;
  (void)quon_check_downshift_generic(hw);
  // With negotiation off there is no result to act on: the DSP, collision distance and flow
  // control steps are skipped, and the caller sees QUON_ERR_CONFIG.
  if (!hw->mac.autoneg) return QUON_ERR_CONFIG;
  (void)quon_config_dsp_after_link_change_bemla(hw, true);
  hw->mac.ops.config_collision_dist(hw);
  status = quon_config_fc_after_link_up_generic(hw);
  if (status != QUON_SUCCESS) QUON_DEBUG("Error configuring flow control\n");
  return status;
}

// Moves two small state machines. On a gigabit link an armed setting may become applied; on link
// loss an applied one is undone and armed again. The DSP change needs a minimum length of 50
// metres or more and the FFE change less than 50, so one link-up makes at most one of them.
int32_t quon_config_dsp_after_link_change_bemla(quon_hw *hw, bool link_up) {
  QUON_TRACE();
  quon_bemla_family *family = quon_bemla_of(hw);
  int32_t status;
  if (link_up) {
    uint16_t speed = 0, duplex = 0;
    status = hw->mac.ops.get_link_up_info(hw, &speed, &duplex);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Error getting link speed and duplex\n");
      return status;
    }
    // Both adjustments are for gigabit links, so slower ones leave the registers and the states
    // alone.
    if (speed < 1000) return QUON_SUCCESS;
    // A failed estimate keeps the earlier one, which the work-arounds then use.
    (void)hw->phy.ops.get_cable_length(hw);
    // The minimum is the table length less 10, so this starts with the 60-metre run, at AGC
    // averages from 56.
    if (family->dsp_config == quon_dsp_armed && hw->phy.cable_length_min >= 50) {
      for (uint32_t reg : kDsp) {
        uint16_t value = 0;
        if ((status = ReadPhy(hw, reg, &value)) != QUON_SUCCESS) return status;
        if ((status = WritePhy(hw, reg, (uint16_t)(value & QUON_BEMLA_PHY_DSP_KEEP))) != QUON_SUCCESS) return status;
      }
      // Marked as applied only after the four channels are written, so a failure part-way leaves
      // the state armed.
      family->dsp_config = quon_dsp_applied;
    }
    if (family->ffe_config == quon_ffe_armed && hw->phy.cable_length_min < 50) {
      uint16_t idle = 0;
      // The idle error count restarts when it is read, so this first value is thrown away and the
      // sum covers just the samples below.
      if ((status = ReadPhy(hw, QUON_PHY_1000T_STATUS, &idle)) != QUON_SUCCESS) return status;
      // A clean link is sampled 20 times at 1 ms intervals. The first error stretches that to 100
      // samples, and a sum above 5 applies the change at once: counts of 2, 0 and 4 reach 6 on the
      // third sample.
      uint32_t sum = 0, limit = 20;
      for (uint32_t i = 0; i < limit; ++i) {
        ZylDelayMicroseconds(1000);
        if ((status = ReadPhy(hw, QUON_PHY_1000T_STATUS, &idle)) != QUON_SUCCESS) return status;
        sum += idle & QUON_SR_1000T_IDLE_ERROR_CNT;
        if (sum > 0) limit = 100;
        if (sum > 5) {
          // The state changes before the write, so even after a failed write the next link loss
          // puts the default back.
          family->ffe_config = quon_ffe_applied;
          if ((status = WritePhy(hw, QUON_BEMLA_PHY_FFE, QUON_BEMLA_PHY_FFE_APPLIED)) != QUON_SUCCESS) return status;
          break;
        }
      }
    }
    return QUON_SUCCESS;
  }
  if (family->dsp_config == quon_dsp_applied) {
    // The channels are rewritten while the PHY is forced to gigabit, and the first failure ends
    // the loop and is passed out through BetweenRestarts.
    status = BetweenRestarts(hw, [hw] {
      for (uint32_t reg : kDsp) {
        uint16_t value = 0;
        int32_t s = ReadPhy(hw, reg, &value);
        if (s == QUON_SUCCESS)
          s = WritePhy(hw, reg, (uint16_t)((value & QUON_BEMLA_PHY_DSP_KEEP) | QUON_BEMLA_PHY_DSP_SET));
        if (s != QUON_SUCCESS) return s;
      }
      return (int32_t)QUON_SUCCESS;
    });
    if (status != QUON_SUCCESS) return status;
    // Reached only when the restore succeeded. Otherwise the state stays applied and a later call
    // with the link down tries again.
    family->dsp_config = quon_dsp_armed;
  }
  if (family->ffe_config == quon_ffe_applied) {
    // The FFE default goes through its own force-and-restart cycle, separate from the DSP one
    // above.
    status = BetweenRestarts(hw, [hw] { return WritePhy(hw, QUON_BEMLA_PHY_FFE, QUON_BEMLA_PHY_FFE_DEFAULT); });
    if (status != QUON_SUCCESS) return status;
    family->ffe_config = quon_ffe_armed;
  }
  return QUON_SUCCESS;
}

// Averages the four AGC channels and turns the result into a range. Readings of 60 four times sum
// to 240, average 60 and give 60 metres; 40, 40, 40 and 10 sum to 130, so the 10 is dropped and
// (130 - 10) / 3 = 40 gives 40 metres.
int32_t quon_get_cable_length_vrek_bemla(quon_hw *hw) {
  QUON_TRACE();
  // The starting value lies above any accepted reading, so the first channel always replaces it.
  uint32_t sum = 0, smallest = 128;
  for (uint32_t reg : kAgc) {
    uint16_t value = 0;
    int32_t status = ReadPhy(hw, reg, &value);
    if (status != QUON_SUCCESS) return status;
    uint32_t channel = value >> QUON_BEMLA_PHY_AGC_SHIFT;
    // Returning here leaves the earlier lengths in place, since they are stored only once the four
    // channels have passed.
    if (channel == 0 || channel >= kAgcMax) return QUON_ERR_PHY;
    sum += channel;
    if (channel < smallest) smallest = channel;
  }
  // A single short channel would pull the average down: it is left out.
  uint32_t index = sum >= 200 ? sum / 4 : (sum - smallest) / 3;
  uint16_t metres = quon_cable_length_bemla(index);
  // The range is 10 metres either way and stops at 0: 60 metres gives 50 to 70, while 5 metres
  // gives 0 to 15 with 7 as the middle.
  hw->phy.cable_length_min = metres > 10 ? (uint16_t)(metres - 10) : 0;
  hw->phy.cable_length_max = (uint16_t)(metres + 10);
  hw->phy.cable_length = (uint16_t)((hw->phy.cable_length_min + hw->phy.cable_length_max) / 2);
  return QUON_SUCCESS;
}

int32_t quon_set_d3_lplu_state_bemla(quon_hw *hw, bool active) {
  QUON_TRACE();
  if (!LateType(hw)) return quon_set_d3_lplu_state_generic(hw, active);
  uint16_t value = 0, port = 0;
  int32_t status = ReadPhy(hw, QUON_BEMLA_PHY_CTRL, &value);
  if (status != QUON_SUCCESS) return status;
  if (active) {
    uint16_t adv = hw->phy.autoneg_advertised;
    // Low power is entered only for these three advertised sets. With another set the call
    // succeeds and writes nothing.
    if (adv != QUON_ALL_SPEED_DUPLEX && adv != QUON_ALL_NOT_GIG && adv != QUON_ALL_10_SPEED) return QUON_SUCCESS;
    if ((status = WritePhy(hw, QUON_BEMLA_PHY_CTRL, (uint16_t)(value | QUON_BEMLA_PHY_CTRL_D3_LPLU))) != QUON_SUCCESS)
      return status;
    if ((status = ReadPhy(hw, QUON_PHY_SPEC_CTRL, &port)) != QUON_SUCCESS) return status;
    // SmartSpeed is switched off while the low-power setting is on.
    return WritePhy(hw, QUON_PHY_SPEC_CTRL, (uint16_t)(port & ~QUON_PHY_SPEC_CTRL_SMART_SPEED));
  }
  if ((status = WritePhy(hw, QUON_BEMLA_PHY_CTRL, (uint16_t)(value & ~QUON_BEMLA_PHY_CTRL_D3_LPLU))) != QUON_SUCCESS)
    return status;
  // A downshift setting of 1 turns SmartSpeed back on and 2 turns it off; other values leave the
  // register as it is.
  if (hw->phy.downshift_setting != 1 && hw->phy.downshift_setting != 2) return QUON_SUCCESS;
  if ((status = ReadPhy(hw, QUON_PHY_SPEC_CTRL, &port)) != QUON_SUCCESS) return status;
  port = hw->phy.downshift_setting == 1 ? (uint16_t)(port | QUON_PHY_SPEC_CTRL_SMART_SPEED)
                                        : (uint16_t)(port & ~QUON_PHY_SPEC_CTRL_SMART_SPEED);
  return WritePhy(hw, QUON_PHY_SPEC_CTRL, port);
}

int32_t quon_phy_hw_reset_bemla(quon_hw *hw) {
  QUON_TRACE();
  // The script runs only after the generic reset has succeeded, because the reset would discard
  // what the script writes.
  int32_t status = quon_phy_hw_reset_generic(hw);
  if (status != QUON_SUCCESS) return status;
  (void)quon_phy_init_script_bemla(hw);
  if (EarlyPhy(hw)) SetLeds(hw);
  return QUON_SUCCESS;
}

int32_t quon_phy_init_script_bemla(quon_hw *hw) {
  QUON_TRACE();
  // The script is opt-in through quon_init_script_state_bemla, and skipping it counts as success.
  if (!quon_bemla_of(hw)->phy_init_script) return QUON_SUCCESS;
  ZylDelayMilliseconds(20);
  uint16_t saved = 0;
  // This read's status is what the method returns at the end; the results of the later writes are
  // dropped and the sequence carries on.
  int32_t status = ReadPhy(hw, QUON_BEMLA_PHY_SCRIPT_GUARD, &saved);
  (void)WritePhy(hw, QUON_BEMLA_PHY_SCRIPT_GUARD, QUON_BEMLA_PHY_SCRIPT_GUARD_OPEN);
  ZylDelayMilliseconds(20);
  (void)WritePhy(hw, QUON_PHY_CONTROL, kPhyForced1000);
  ZylDelayMilliseconds(5);
  // The early PHY gets the whole table in order, while the later types need a single write.
  if (EarlyPhy(hw)) {
    for (const ScriptWrite &w : kInitScript) (void)WritePhy(hw, w.reg, w.value);
  } else {
    (void)WritePhy(hw, QUON_BEMLA_PHY_LATE_SCRIPT, QUON_BEMLA_PHY_LATE_SCRIPT_VALUE);
  }
  (void)WritePhy(hw, QUON_PHY_CONTROL, kPhyAutonegRestart);
  ZylDelayMilliseconds(20);
  (void)WritePhy(hw, QUON_BEMLA_PHY_SCRIPT_GUARD, saved);
  uint16_t trimmed = 0;
  // Trimming is for type 11 alone, and only while the PHY does not report it as done.
  if (hw->mac.type == quon_bemla_c && ReadPhy(hw, QUON_BEMLA_PHY_TRIM_STATUS, &trimmed) == QUON_SUCCESS &&
      !(trimmed & QUON_BEMLA_PHY_TRIM_STATUS_DONE)) {
    uint16_t v = 0;
    (void)ReadPhy(hw, QUON_BEMLA_PHY_TRIM, &v);
    // Held as signed numbers so that the subtractions may pass below zero; the masks in the write
    // below cut the results back to their fields.
    int32_t fine = v & QUON_BEMLA_PHY_TRIM_FINE, coarse = v & QUON_BEMLA_PHY_TRIM_COARSE;
    // Above the middle both parts drop by a step, at the middle only the fine part changes, and
    // below it the values pass through unaltered.
    if (coarse > QUON_BEMLA_PHY_TRIM_COARSE_MIDDLE) {
      coarse -= QUON_BEMLA_PHY_TRIM_COARSE_STEP;
      fine -= QUON_BEMLA_PHY_TRIM_FINE_STEP;
    } else if (coarse == QUON_BEMLA_PHY_TRIM_COARSE_MIDDLE) {
      fine -= QUON_BEMLA_PHY_TRIM_FINE_AT_MIDDLE;
    }
    (void)WritePhy(hw, QUON_BEMLA_PHY_TRIM_OUT,
                   (uint16_t)((v & QUON_BEMLA_PHY_TRIM_KEEP) | (fine & QUON_BEMLA_PHY_TRIM_FINE) |
                              (coarse & QUON_BEMLA_PHY_TRIM_COARSE)));
    (void)WritePhy(hw, QUON_BEMLA_PHY_TRIM_APPLY, QUON_BEMLA_PHY_TRIM_APPLY_VALUE);
  }
  return status;
}

int32_t quon_setup_led_bemla(quon_hw *hw) {
  QUON_TRACE();
  quon_bemla_family *family = quon_bemla_of(hw);
  // Saves the register for quon_cleanup_led_bemla. Clean up before setting up again, or a second
  // call saves the value with the hardware LED bit already cleared.
  int32_t status = ReadPhy(hw, QUON_BEMLA_PHY_CTRL, &family->saved_phy_reg20);
  if (status != QUON_SUCCESS) return status;
  status = WritePhy(hw, QUON_BEMLA_PHY_CTRL, (uint16_t)(family->saved_phy_reg20 & ~QUON_BEMLA_PHY_CTRL_LED_HW));
  if (status != QUON_SUCCESS) return status;
  quon_write_reg(hw, QUON_LEDCTL, hw->mac.led_ctl_off);
  return QUON_SUCCESS;
}

int32_t quon_cleanup_led_bemla(quon_hw *hw) {
  QUON_TRACE();
  // Puts the PHY register back before the MAC's LED control, and on a PHY error leaves the MAC
  // side as it was.
  int32_t status = WritePhy(hw, QUON_BEMLA_PHY_CTRL, quon_bemla_of(hw)->saved_phy_reg20);
  if (status != QUON_SUCCESS) return status;
  quon_write_reg(hw, QUON_LEDCTL, hw->mac.led_ctl_saved);
  return QUON_SUCCESS;
}

int32_t quon_get_link_up_info_bemla(quon_hw *hw, uint16_t *speed, uint16_t *duplex) {
  QUON_TRACE();
  int32_t status = quon_get_speed_and_duplex_copper_generic(hw, speed, duplex);
  // The generic answer stands unless the speed fell back; then the negotiated duplex may not hold
  // and the partner's abilities are checked.
  if (status != QUON_SUCCESS || !hw->phy.speed_fell_back) return status;
  uint16_t value = 0;
  status = ReadPhy(hw, QUON_PHY_AUTONEG_EXP, &value);
  if (status != QUON_SUCCESS) return status;
  // A partner that does not negotiate cannot have agreed to full duplex, so the link is reported
  // as half duplex, which is 1 here.
  if ((value & QUON_NWAY_ER_LP_NWAY_CAPS) == 0) {
    *duplex = 1;
    return status;
  }
  status = ReadPhy(hw, QUON_PHY_LP_ABILITY, &value);
  if (status != QUON_SUCCESS) return status;
  // The partner must offer full duplex at the speed in use: at 100 without the 100TX full-duplex
  // bit, the result becomes half duplex.
  if ((*speed == 100 && !(value & QUON_NWAY_LPAR_100TX_FD_CAPS)) ||
      (*speed == 10 && !(value & QUON_NWAY_LPAR_10T_FD_CAPS)))
    *duplex = 1;
  return status;
}

void quon_power_down_phy_copper_bemla(quon_hw *hw) {
  // With ASF management on, the PHY stays powered because the management traffic needs the link.
  if (quon_read_reg(hw, QUON_MANC) & QUON_MANC_ASF_EN) return;
  quon_power_down_phy_copper(hw);
}

void quon_clear_hw_cntrs_bemla(quon_hw *hw) {
  QUON_TRACE();
  quon_clear_hw_cntrs_base_generic(hw);
  // Walks the whole list of older counters; the oldest generation clears just a leading part of
  // the same list.
  quon_clear_older_counters(hw, sizeof(kQuonOlderCounters) / sizeof(kQuonOlderCounters[0]));
}

// ------------------------------------------------------------ transmit FIFO and TTL work-arounds
void quon_update_tx_fifo_head_kesma(quon_hw *hw, uint16_t length) {
  QUON_TRACE();
  if (hw->mac.type != quon_bemla_c) return;
  quon_bemla_family *family = quon_bemla_of(hw);
  family->tx_fifo_head += ((uint32_t)length + kFifoPadding) & ~kFifoAlign;
  // Wraps the position: with a 16384-byte FIFO, 15872 + 1536 = 17408 becomes 1024. Keep the
  // padding the same as in quon_fifo_workaround_kesma, which compares against this position.
  if (family->tx_fifo_head > family->tx_fifo_size) family->tx_fifo_head -= family->tx_fifo_size;
}

int32_t quon_fifo_workaround_kesma(quon_hw *hw, uint16_t length) {
  QUON_TRACE();
  if (hw->mac.type != quon_bemla_c) return QUON_SUCCESS;
  quon_bemla_family *family = quon_bemla_of(hw);
  uint32_t n = ((uint32_t)length + kFifoPadding) & 0xFFFF & ~kFifoAlign;
  // With a 16384-byte FIFO the limit is 16384 + 992 = 17376. A padded frame of 1536 at position
  // 15360 ends at 16896 and may go; at 15872 it would end at 17408 and needs the pointers moved.
  if (n <= kFifoShortFrame || n + family->tx_fifo_head < family->tx_fifo_size + kFifoRoom) return QUON_SUCCESS;
  // The pointers can be moved only when the ring and FIFO have drained, which shows as three equal
  // pairs. Until then QUON_ERR_FIFO means that the frame must wait.
  if (quon_read_reg(hw, QUON_TDT0) != quon_read_reg(hw, QUON_TDH0) ||
      quon_read_reg(hw, QUON_TDFT) != quon_read_reg(hw, QUON_TDFH) ||
      quon_read_reg(hw, QUON_TDFTS) != quon_read_reg(hw, QUON_TDFHS))
    return QUON_ERR_FIFO;
  uint32_t tctl = quon_read_reg(hw, QUON_TCTL);
  // The transmitter is off while its pointers move, and the saved control value then restores its
  // earlier state.
  quon_write_reg(hw, QUON_TCTL, tctl & ~QUON_TCTL_EN);
  static constexpr uint32_t kFifoPointers[] = {QUON_TDFT, QUON_TDFH, QUON_TDFTS, QUON_TDFHS};
  for (uint32_t reg : kFifoPointers) quon_write_reg(hw, reg, family->tx_fifo_start);
  quon_write_reg(hw, QUON_TCTL, tctl);
  quon_write_flush(hw);
  // The software position follows the hardware pointers back to the start.
  family->tx_fifo_head = 0;
  return QUON_SUCCESS;
}

int32_t quon_vrek_ttl_workaround_kesma(quon_hw *hw) {
  QUON_TRACE();
  if (!quon_ttl_workaround_enabled_bemla(hw)) return QUON_SUCCESS;
  quon_bemla_family *family = quon_bemla_of(hw);
  bool link = false;
  int32_t status = quon_phy_has_link_generic(hw, 1, 0, &link);
  if (status != QUON_SUCCESS) return status;
  if (link) {
    // When the link returns, a running sequence is ended with one write of 0; with none running
    // the PHY is left alone.
    if (family->ttl_workaround_count == 0) return QUON_SUCCESS;
    family->ttl_workaround_count = 0;
    return WritePhy(hw, QUON_BEMLA_PHY_TTL, 0);
  }
  if (family->ttl_workaround_count == 0) {
    uint16_t expansion = 0;
    if ((status = ReadPhy(hw, QUON_PHY_AUTONEG_EXP, &expansion)) != QUON_SUCCESS) return status;
    // A new sequence starts only if the PHY shows this bit; a count of 0 means that none is
    // running.
    if ((expansion & QUON_NWAY_ER_BEMLA_TTL) == 0) return QUON_SUCCESS;
    family->ttl_workaround_count = 1;
  }
  uint16_t value = 0;
  // Counts 1 to 10 write 2 and 0 in turn, starting with 2. The next call writes 0 and resets the
  // count, so the bit is tested again before another sequence.
  if (family->ttl_workaround_count > 10) {
    family->ttl_workaround_count = 0;
  } else {
    value = (family->ttl_workaround_count & 1) ? 2 : 0;
    family->ttl_workaround_count++;
  }
  return WritePhy(hw, QUON_BEMLA_PHY_TTL, value);
}

// Sets whether the script runs at the next PHY or MAC reset. It relies on the PHY type, so call it
// after quon_init_phy_params_bemla.
void quon_init_script_state_bemla(quon_hw *hw, bool state) {
  QUON_TRACE();
  if (hw->phy.type != quon_phy_vrek) {
    QUON_DEBUG("Initialization script not necessary.\n");
    return;
  }
  quon_bemla_of(hw)->phy_init_script = state;
}

namespace {
bool VrekOnly(quon_hw *hw, const char *caller) {
  if (hw->phy.type == quon_phy_vrek) return true;
  ZylMaskedDebugPrint(kQuonDebugError, "%s: Supported only on VREK (Rev 1) PHY.\n", caller);
  return false;
}
}  // namespace

void quon_get_ffe_config_bemla(quon_hw *hw, uint32_t *state) {
  QUON_TRACE();
  // On another PHY type *state is left untouched, so the caller should give it a value first.
  if (VrekOnly(hw, __func__)) *state = quon_bemla_of(hw)->ffe_config;
}
void quon_set_ffe_config_bemla(quon_hw *hw, uint32_t state) {
  QUON_TRACE();
  if (VrekOnly(hw, __func__)) quon_bemla_of(hw)->ffe_config = state;
}
void quon_get_dsp_config_bemla(quon_hw *hw, uint32_t *state) {
  QUON_TRACE();
  if (VrekOnly(hw, __func__)) *state = quon_bemla_of(hw)->dsp_config;
}
void quon_set_dsp_config_bemla(quon_hw *hw, uint32_t state) {
  QUON_TRACE();
  // Stored as given, with no register written; the next quon_setup_copper_link_bemla overwrites
  // it.
  if (VrekOnly(hw, __func__)) quon_bemla_of(hw)->dsp_config = state;
}

void quon_set_ttl_workaround_state_bemla(quon_hw *hw, bool state) {
  QUON_TRACE();
  // The request is ignored on the later types, and the query below checks the type as well.
  if (EarlyPhy(hw)) quon_bemla_of(hw)->ttl_workaround = state;
}

bool quon_ttl_workaround_enabled_bemla(quon_hw *hw) {
  QUON_TRACE();
  return EarlyPhy(hw) && quon_bemla_of(hw)->ttl_workaround;
}
