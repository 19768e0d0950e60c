// Copper link control of the other PHY families: their copper options,
// forcing, low-power link-up in D3, polarity, cable length, the PHY
// information read and the fixed script of the third vrek generation.
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy_ids.h"
#include "adapters/gigabit/shared/quon_phy.h"

namespace {

// 112 is the last index of the 113-entry gain table, so it bounds the gains read from hardware and
// seeds the search for the smallest one. 15 is the margin put on both sides of the averaged
// length.
constexpr uint32_t kMaxGain = 112, kCableSpread = 15;
// Force hands this pair to the link check twice, so raising either value lengthens a forced set-up
// without link by double the amount.
constexpr uint32_t kForcedPolls = 20, kForcedPollUs = 100000;
constexpr uint32_t kFixedLinkResetWaitMs = 100;
// Stored in place of the cable length and both receiver flags when the link is not at gigabit. It
// is non-zero, so a reader must compare the receiver flags with 1 and not just test them for true.
constexpr uint16_t kNotAtGigabit = 255;
constexpr uint32_t kGen2MeasuredIdA = 0x01410DC0, kGen2MeasuredIdB = 0x01410DF0;
constexpr uint32_t kGen2MeasuredIdC = QUON_M88_YELTA_PHY_ID;
constexpr uint32_t kZelpPhyId = 0x01410C00;
constexpr uint16_t kCentimetresPerMetre = 100;

// Entry i is the lower end of code i's range and entry i + 1 its upper end, so six codes need
// seven entries. Code 1 means 50 to 80, code 5 means 140 to 255.
constexpr uint16_t kM88CableTable[] = {0, 50, 80, 110, 140, 140, 255};
// The highest code that still has an upper neighbour in the table; index 5 + 1 is its last entry.
constexpr uint32_t kM88CableLast = 5;
// Indexed by gain, and not monotonic: the lengths rise in runs that start again lower, for example
// gain 15 gives 21 but gain 16 gives 0. Code that ranks gains must therefore compare the lengths
// looked up here, not the gains.
constexpr uint16_t kVrek2CableTable[] = {
    0,   0,   0,   0,   0,   0,   0,   0,   3,   5,   8,   11,  13,  16,  18,  21,  0,   0,   0,   3,   6,   10,  13,
    16,  19,  23,  26,  29,  32,  35,  38,  41,  6,   10,  14,  18,  22,  26,  30,  33,  37,  41,  44,  48,  51,  54,
    58,  61,  21,  26,  31,  35,  40,  44,  49,  53,  57,  61,  65,  68,  72,  75,  79,  82,  40,  45,  51,  56,  61,
    66,  70,  75,  79,  83,  87,  91,  94,  98,  101, 104, 60,  66,  72,  77,  82,  87,  92,  96,  100, 104, 108, 111,
    114, 117, 119, 121, 83,  89,  95,  100, 105, 109, 113, 116, 119, 122, 124, 104, 109, 114, 118, 121, 124};
// Ties the table to kMaxGain: a shorter table would let an accepted gain of 112 read past its end.
static_assert(sizeof(kVrek2CableTable) / sizeof(kVrek2CableTable[0]) == 113, "113 gain entries");

struct ScriptWrite {
  uint16_t offset, value;
};
// Entries are written from first to last. Offset 0x0000 appears twice, with 0x0140 in the middle
// and 0x1340 at the very end, so sorting or merging entries would change what that register goes
// through and is left with.
constexpr ScriptWrite kVrek3Script[] = {
    {0x2F5B, 0x9018}, {0x2F52, 0x0000}, {0x2FB1, 0x8B24}, {0x2FB2, 0xF8F0}, {0x2010, 0x10B0}, {0x2011, 0x0000},
    {0x20DD, 0x249A}, {0x20DE, 0x00D3}, {0x28B4, 0x04CE}, {0x2F70, 0x29E4}, {0x0000, 0x0140}, {0x1F30, 0x1606},
    {0x1F31, 0xB814}, {0x1F35, 0x002A}, {0x1F3E, 0x0067}, {0x1F54, 0x0065}, {0x1F55, 0x002A}, {0x1F56, 0x002A},
    {0x1F72, 0x3FB0}, {0x1F76, 0xC0FF}, {0x1F77, 0x1DEC}, {0x1F78, 0xF9EF}, {0x1F79, 0x0210}, {0x1895, 0x0003},
    {0x1796, 0x0008}, {0x1798, 0xD008}, {0x1898, 0xD918}, {0x187A, 0x0800}, {0x0019, 0x008D}, {0x001B, 0x2080},
    {0x0014, 0x0045}, {0x0000, 0x1340},
};
static_assert(sizeof(kVrek3Script) / sizeof(kVrek3Script[0]) == 32, "32 script writes");

// Goes straight through the PHY's function table, so read_reg must be installed before any caller
// here runs; only quon_set_d3_lplu_state_generic tests for it first.
int32_t ReadReg(quon_hw *hw, uint32_t reg, uint16_t *value) { return hw->phy.ops.read_reg(hw, reg, value); }
int32_t WriteReg(quon_hw *hw, uint32_t reg, uint16_t value) { return hw->phy.ops.write_reg(hw, reg, value); }

// Resets the PHY through its own software reset slot so that settings already written take effect.
// The caller's name is passed in because __func__ here would name this helper in the log.
int32_t Commit(quon_hw *hw, const char *caller) {
  int32_t status = hw->phy.ops.phy_sw_reset(hw);
  if (status != QUON_SUCCESS) ZylMaskedDebugPrint(kQuonDebugError, "%s: Error committing the PHY changes\n", caller);
  return status;
}

// Forcing through register 0 with a family's PHY-specific register
// cleared first, then the optional waits for the link.
int32_t Force(quon_hw *hw, uint32_t reg, uint16_t clear, const char *label, const char *waiting, const char *name) {
  uint16_t control = 0;
  int32_t status = ReadReg(hw, QUON_PHY_CONTROL, &control);
  if (status != QUON_SUCCESS) return status;
  // Edits the control word in memory only; the write that follows is what forces the PHY.
  quon_phy_force_speed_duplex_setup(hw, &control);
  status = WriteReg(hw, QUON_PHY_CONTROL, control);
  if (status != QUON_SUCCESS) return status;
  uint16_t value = 0;
  status = ReadReg(hw, reg, &value);
  if (status != QUON_SUCCESS) return status;
  // Only the family's given bits are dropped; the rest of the register goes back as it was read.
  value &= (uint16_t)~clear;
  status = WriteReg(hw, reg, value);
  if (status != QUON_SUCCESS) return status;
  ZylMaskedDebugPrint(kQuonDebugError, label, name, value);
  ZylDelayMicroseconds(1);
  // Without the wait, success means only that the registers were written, not that a link exists.
  if (!hw->phy.wait_for_autoneg) return QUON_SUCCESS;
  ZylMaskedDebugPrint(kQuonDebugError, waiting, name);
  bool link = false;
  status = quon_phy_has_link_generic(hw, kForcedPolls, kForcedPollUs, &link);
  if (status != QUON_SUCCESS) return status;
  // A missing link is logged, not returned as an error. The check then runs a second time and only
  // its status is returned, so a caller that needs the link must test for it itself.
  if (!link) ZylMaskedDebugPrint(kQuonDebugError, "%s: Link taking longer than expected.\n", name);
  return quon_phy_has_link_generic(hw, kForcedPolls, kForcedPollUs, &link);
}

}  // namespace

// Builds the whole specific-control value from one read, writes it once and then commits it with a
// software reset. When resets are blocked it reports success with nothing written, since the
// settings could not be committed.
int32_t quon_copper_link_setup_m88_gen2(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.reset_blocked) return QUON_SUCCESS;
  uint16_t value = 0;
  int32_t status = ReadReg(hw, QUON_PHY_SPEC_CTRL, &value);
  if (status != QUON_SUCCESS) return status;
  // Cleared before the switch so that setting 1 has nothing to add and the other settings do not
  // mix with an old mode.
  value &= (uint16_t)~QUON_M88_PSCR_AUTO_X_MODE;
  switch (hw->phy.mdi_setting) {
    case 1: break;
    case 2: value |= QUON_M88_PSCR_MDIX_MANUAL_MODE; break;
    // The media-swap PHY gets the full automatic mode here, the same as the default case; the
    // other PHYs get the 1000T variant.
    case 3:
      value |= hw->phy.id == kQuonPhyIdM88MediaSwap ? QUON_M88_PSCR_AUTO_X_MODE : QUON_M88_PSCR_AUTO_X_1000T;
      break;
    default: value |= QUON_M88_PSCR_AUTO_X_MODE; break;
  }
  value &= (uint16_t)~QUON_M88_PSCR_POLARITY_REVERSAL;
  if (hw->phy.polarity_fix_off) value |= QUON_M88_PSCR_POLARITY_REVERSAL;
  // The downshift field is masked out first, otherwise the old count's bits would be ORed into the
  // new one.
  value =
      (uint16_t)((value & ~QUON_M88_PSCR_DOWNSHIFT_MASK) | QUON_M88_PSCR_DOWNSHIFT_6X | QUON_M88_PSCR_ASSERT_CRS_ON_TX);
  status = WriteReg(hw, QUON_PHY_SPEC_CTRL, value);
  if (status != QUON_SUCCESS) return status;
  status = Commit(hw, __func__);
  if (status != QUON_SUCCESS) return status;
  // The master/slave type is applied here for the zelp type only, and after the reset above.
  return hw->phy.type == quon_phy_zelp ? quon_apply_ms_type(hw) : QUON_SUCCESS;
}

// Hardware reset first, then low-power link-up off, then crossover, then the gigabit master/slave
// choice. The reset has to lead, because it could undo settings written before it.
int32_t quon_copper_link_setup_vrek(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.reset_blocked) return QUON_SUCCESS;
  int32_t status = hw->phy.ops.phy_hw_reset(hw);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Error resetting the PHY.\n");
    return status;
  }
  // Gives the PHY time after the reset before the first register access below.
  ZylDelayMilliseconds(kFixedLinkResetWaitMs);
  if (hw->phy.type == quon_phy_vrek) {
    status = hw->phy.ops.set_d3_lplu_state(hw, false);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Error Disabling LPLU D3\n");
      return status;
    }
  }
  // The D0 slot is optional and skipped when empty; the D3 slot above is called without a test, so
  // the plain vrek type must install it.
  if (hw->phy.ops.set_d0_lplu_state != nullptr) {
    status = hw->phy.ops.set_d0_lplu_state(hw, false);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Error Disabling LPLU D0\n");
      return status;
    }
  }
  uint16_t value = 0;
  status = ReadReg(hw, QUON_VREK_PSCR, &value);
  if (status != QUON_SUCCESS) return status;
  // With the automatic bit cleared, setting 1 also clears the force bit and setting 2 sets it. Any
  // other value turns automatic back on and leaves the force bit as it was read.
  value &= (uint16_t)~QUON_VREK_PSCR_AUTO_MDIX;
  if (hw->phy.mdi_setting == 1)
    value &= (uint16_t)~QUON_VREK_PSCR_FORCE_MDIX;
  else if (hw->phy.mdi_setting == 2)
    value |= QUON_VREK_PSCR_FORCE_MDIX;
  else
    value |= QUON_VREK_PSCR_AUTO_MDIX;
  status = WriteReg(hw, QUON_VREK_PSCR, value);
  if (status != QUON_SUCCESS) return status;
  // With forced speed there is no master/slave negotiation to prepare, so the set-up ends here.
  if (!hw->mac.autoneg) return QUON_SUCCESS;
  // When 1000 full is the only advertised mode there is no lower speed to fall back to, so smart
  // speed is switched off and the manual master/slave enable is cleared. In quon_modify_phy_reg
  // the third argument is the bits to clear and the fourth the bits to set.
  if (hw->phy.autoneg_advertised == QUON_ADVERTISE_1000_FULL) {
    status = quon_modify_phy_reg(hw, QUON_PHY_SPEC_CTRL, QUON_PHY_SPEC_CTRL_SMART_SPEED, 0);
    if (status == QUON_SUCCESS) status = quon_modify_phy_reg(hw, QUON_PHY_1000T_CTRL, QUON_CR_1000T_MS_ENABLE, 0);
    if (status != QUON_SUCCESS) return status;
  }
  return quon_apply_ms_type(hw);
}

int32_t quon_copper_link_setup_abrun(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.reset_blocked) return QUON_SUCCESS;
  int32_t status;
  // Only this type is reset here; the other abrun types go straight to the port settings.
  if (hw->phy.type == quon_phy_abrun_d) {
    status = hw->phy.ops.phy_hw_reset(hw);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Error resetting the PHY.\n");
      return status;
    }
  }
  // Types b and c get the common port bits without the top one; the other types reaching this
  // function get both.
  bool plain = hw->phy.type == quon_phy_abrun_b || hw->phy.type == quon_phy_abrun_c;
  status = quon_modify_phy_reg(hw, QUON_ABRUN_PORT_CTRL, 0,
                               (uint16_t)(QUON_ABRUN_PORT_CTRL_SET | (plain ? 0 : QUON_ABRUN_PORT_CTRL_TOP)));
  if (status != QUON_SUCCESS) return status;
  // Setting 1 is the all-zero field, so it relies on the mask below clearing the old mode.
  // Anything other than 1 or 2, including 0, selects automatic.
  uint16_t set = hw->phy.mdi_setting == 1   ? 0
                 : hw->phy.mdi_setting == 2 ? QUON_ABRUN_MDI_CTRL_MDIX
                                            : QUON_ABRUN_MDI_CTRL_AUTO;
  status = quon_modify_phy_reg(hw, QUON_ABRUN_MDI_CTRL, QUON_ABRUN_MDI_CTRL_MASK, set);
  if (status != QUON_SUCCESS) return status;
  return quon_apply_ms_type(hw);
}

// Clears both the automatic and the force crossover bits, the same state that
// quon_copper_link_setup_vrek writes for setting 1, so a forced link runs without crossover
// whatever mdi_setting says.
int32_t quon_phy_force_speed_duplex_vrek(quon_hw *hw) {
  QUON_TRACE();
  return Force(hw, QUON_VREK_PSCR, (QUON_VREK_PSCR_AUTO_MDIX | QUON_VREK_PSCR_FORCE_MDIX), "%s: VREK PSCR: %X\n",
               "%s: Waiting for forced speed/duplex link on VREK phy.\n", __func__);
}

int32_t quon_phy_force_speed_duplex_oxu(quon_hw *hw) {
  QUON_TRACE();
  return Force(hw, QUON_OXU_PMC, QUON_OXU_PMC_FORCE_CLEAR, "%s: OXU PMC: %X\n",
               "%s: Waiting for forced speed/duplex link on OXU phy.\n", __func__);
}

// Clearing the low-power bit also restores smart speed from downshift_setting: 1 sets it, 2 clears
// it, any other value leaves it alone. A PHY without a read_reg slot counts as success with
// nothing done.
int32_t quon_set_d3_lplu_state_generic(quon_hw *hw, bool active) {
  QUON_TRACE();
  if (hw->phy.ops.read_reg == nullptr) return QUON_SUCCESS;
  uint16_t value = 0;
  int32_t status = ReadReg(hw, QUON_PHY_POWER_MGMT, &value);
  if (status != QUON_SUCCESS) return status;
  if (!active) {
    status = WriteReg(hw, QUON_PHY_POWER_MGMT, (uint16_t)(value & ~QUON_PHY_POWER_MGMT_D3_LPLU));
    if (status != QUON_SUCCESS) return status;
    if (hw->phy.downshift_setting == 1)
      return quon_modify_phy_reg(hw, QUON_PHY_SPEC_CTRL, 0, QUON_PHY_SPEC_CTRL_SMART_SPEED);
    if (hw->phy.downshift_setting == 2)
      return quon_modify_phy_reg(hw, QUON_PHY_SPEC_CTRL, QUON_PHY_SPEC_CTRL_SMART_SPEED, 0);
    return QUON_SUCCESS;
  }
  uint16_t adv = hw->phy.autoneg_advertised;
  // The advertised modes must equal one of these sets exactly. With 1000 full alone, for example,
  // nothing is written and success is still returned, so success does not prove that low-power
  // link-up is on.
  if (adv == QUON_ALL_SPEED_DUPLEX || adv == QUON_ALL_NOT_GIG || adv == QUON_ALL_10_SPEED) {
    status = WriteReg(hw, QUON_PHY_POWER_MGMT, (uint16_t)(value | QUON_PHY_POWER_MGMT_D3_LPLU));
    if (status != QUON_SUCCESS) return status;
    // Smart speed goes off only once the low-power bit has been written.
    return quon_modify_phy_reg(hw, QUON_PHY_SPEC_CTRL, QUON_PHY_SPEC_CTRL_SMART_SPEED, 0);
  }
  return QUON_SUCCESS;
}

int32_t quon_check_polarity_vrek(quon_hw *hw) {
  QUON_TRACE();
  uint16_t value = 0;
  int32_t status = ReadReg(hw, QUON_PHY_SPEC_STATUS, &value);
  if (status != QUON_SUCCESS) return status;
  uint16_t mask = QUON_VREK_PSSR_REV_POLARITY;
  // At gigabit the polarity comes from another register with its own mask; value is reused for it,
  // so the test at the end must use the mask chosen here.
  if ((value & QUON_VREK_PSSR_SPEED_1000) == QUON_VREK_PSSR_SPEED_1000) {
    status = ReadReg(hw, QUON_VREK_POLARITY, &value);
    if (status != QUON_SUCCESS) return status;
    mask = QUON_VREK_POLARITY_MASK;
  }
  hw->phy.polarity_found = (value & mask) ? 1 : 0;
  return QUON_SUCCESS;
}

// polarity_fix_on chooses both the register and the bit, so it must be current before this call;
// quon_get_phy_info_oxu sets it first. A failed read leaves polarity_found unchanged.
int32_t quon_check_polarity_oxu(quon_hw *hw) {
  QUON_TRACE();
  uint16_t value = 0;
  uint32_t reg = hw->phy.polarity_fix_on ? QUON_PHY_SPEC_CTRL : QUON_PHY_SPEC_STATUS;
  uint16_t mask = hw->phy.polarity_fix_on ? QUON_OXU_PSCR_REV_POLARITY : QUON_OXU_PSSR_REV_POLARITY;
  int32_t status = ReadReg(hw, reg, &value);
  if (status == QUON_SUCCESS) hw->phy.polarity_found = (value & mask) ? 1 : 0;
  return status;
}

namespace {

// The m88 PHYs report a range code in bits 9:7 of the register.
int32_t CableFromM88Code(quon_hw *hw, uint16_t value) {
  uint32_t i = (value & QUON_M88_PSSR_CABLE_LENGTH_MASK) >> QUON_M88_PSSR_CABLE_LENGTH_SHIFT;
  // The field has three bits, so codes 6 and 7 can be read; they are refused because the i + 1
  // lookup would run past the table.
  if (i > kM88CableLast) return QUON_ERR_PHY;
  hw->phy.cable_length_min = kM88CableTable[i];
  hw->phy.cable_length_max = kM88CableTable[i + 1];
  // The middle of the range, rounded down: code 2 gives 80 and 110, so 95.
  hw->phy.cable_length = (uint16_t)((hw->phy.cable_length_min + hw->phy.cable_length_max) / 2);
  return QUON_SUCCESS;
}

// The newer m88 PHYs measure the length: in centimetres, or in metres when
// the control register says so.
int32_t CableFromMeasurement(quon_hw *hw, uint32_t lengthReg, uint32_t controlReg) {
  uint16_t length = 0, control = 0;
  int32_t status = ReadReg(hw, lengthReg, &length);
  if (status == QUON_SUCCESS) status = ReadReg(hw, controlReg, &control);
  if (status != QUON_SUCCESS) return status;
  // Whole metres, rounded down: 1250 cm becomes 12. A measured length has no range, so minimum and
  // maximum get the same value.
  uint16_t metres = (control & QUON_M88_GEN2_CABLE_IN_METRES) ? length : (uint16_t)(length / kCentimetresPerMetre);
  hw->phy.cable_length = hw->phy.cable_length_min = hw->phy.cable_length_max = metres;
  return QUON_SUCCESS;
}

// Runs `measure` on `page` of a PHY whose page register is 22, and puts the
// page back once it succeeded.
template <typename Measure>
int32_t OnM88Page(quon_hw *hw, uint16_t page, Measure measure) {
  uint16_t saved = 0;
  int32_t status = ReadReg(hw, QUON_M88_PAGE_SELECT, &saved);
  if (status == QUON_SUCCESS) status = WriteReg(hw, QUON_M88_PAGE_SELECT, page);
  // The callback's register numbers mean something only while this page is selected, so all its
  // reads must happen inside it.
  if (status == QUON_SUCCESS) status = measure();
  if (status != QUON_SUCCESS) return status;
  return WriteReg(hw, QUON_M88_PAGE_SELECT, saved);
}

}  // namespace

int32_t quon_get_cable_length_m88(quon_hw *hw) {
  QUON_TRACE();
  uint16_t value = 0;
  int32_t status = ReadReg(hw, QUON_PHY_SPEC_STATUS, &value);
  if (status != QUON_SUCCESS) return status;
  return CableFromM88Code(hw, value);
}

int32_t quon_get_cable_length_m88_gen2(quon_hw *hw) {
  QUON_TRACE();
  // The length register's number is offset by the PHY's address, while the control register's is
  // not.
  uint32_t addr = hw->phy.addr;
  switch (hw->phy.id) {
    // This PHY takes the page as part of the register number, so no page switch or restore is
    // needed.
    case kZelpPhyId:
      return CableFromMeasurement(
          hw, (QUON_M88_GEN2_CABLE_PAGE << QUON_ZELP_PAGE_SHIFT | QUON_M88_GEN2_CABLE_LENGTH) + addr,
          (QUON_M88_GEN2_CABLE_PAGE << QUON_ZELP_PAGE_SHIFT | QUON_M88_GEN2_CABLE_CONTROL));
    // Reports a range code in a register of its own page, so it shares the table lookup with the
    // older PHYs instead of the measured length.
    case kQuonPhyIdM88MediaSwap:
      return OnM88Page(hw, QUON_M88_GEN2_CABLE_CODE_PAGE, [hw] {
        uint16_t value = 0;
        int32_t status = ReadReg(hw, QUON_M88_GEN2_CABLE_CODE, &value);
        return status != QUON_SUCCESS ? status : CableFromM88Code(hw, value);
      });
    case kGen2MeasuredIdA:
    case kGen2MeasuredIdB:
    case kGen2MeasuredIdC:
      return OnM88Page(hw, QUON_M88_GEN2_CABLE_PAGE, [hw, addr] {
        return CableFromMeasurement(hw, QUON_M88_GEN2_CABLE_LENGTH + addr, QUON_M88_GEN2_CABLE_CONTROL);
      });
    default:
      return QUON_ERR_PHY;
  }
}

// Turns each gain into a length, drops the shortest and the longest, and averages the rest. Gains
// 8, 10, 12 and 14 give 3, 8, 13 and 18: the sum 42 less 21 leaves 21, and the average is 10. The
// minimum is then 0, the maximum 25 and the reported length 12.
int32_t quon_get_cable_length_vrek_2(quon_hw *hw) {
  QUON_TRACE();
  // The seeds are the table's extremes: gain 112 maps to 124, its highest length, and gain 0 to 0,
  // so the first real reading replaces them or equals them.
  uint32_t sum = 0, smallest = kMaxGain, largest = 0;
  for (uint32_t reg : QUON_VREK2_AGC_REGS) {
    uint16_t value = 0;
    int32_t status = ReadReg(hw, reg, &value);
    if (status != QUON_SUCCESS) return status;
    uint32_t g = (value >> QUON_VREK2_AGC_GAIN_SHIFT) & QUON_VREK2_AGC_GAIN_MASK;
    // Gain 0 is no reading, and anything above 112 would index past the table. One bad register
    // fails the whole measurement before any cable field is changed.
    if (g == 0 || g > kMaxGain) return QUON_ERR_PHY;
    sum += kVrek2CableTable[g];
    if (kVrek2CableTable[g] < kVrek2CableTable[smallest]) smallest = g;
    if (kVrek2CableTable[g] > kVrek2CableTable[largest]) largest = g;
  }
  // Two lengths leave the sum, so the division by 2 holds only for a list of four gain registers.
  sum -= kVrek2CableTable[smallest] + kVrek2CableTable[largest];
  uint32_t average = sum / 2;
  // Clamped at 0 because the subtraction is unsigned and would wrap for an average below 15. After
  // clamping, the middle of the range is no longer the average.
  hw->phy.cable_length_min = (uint16_t)(average > kCableSpread ? average - kCableSpread : 0);
  hw->phy.cable_length_max = (uint16_t)(average + kCableSpread);
  hw->phy.cable_length = (uint16_t)((hw->phy.cable_length_min + hw->phy.cable_length_max) / 2);
  return QUON_SUCCESS;
}

namespace {

// How one PHY kind reports what its information read gathers.
struct InfoKind {
  uint32_t crossoverReg;
  uint16_t crossoverBit;
  uint16_t gigabitBits;  // bits 15:14 of the specific status at 1000 Mb/s; 0: never read
};
constexpr InfoKind kM88Info = {QUON_PHY_SPEC_STATUS, QUON_M88_PSSR_MDIX, QUON_M88_PSSR_1000MBS};
constexpr InfoKind kVrekInfo = {QUON_PHY_SPEC_STATUS, QUON_VREK_PSSR_MDIX, QUON_VREK_PSSR_SPEED_1000};
// Zero gigabit bits make FinishInfo skip the cable and receiver reads, so this kind ends with 255
// in those fields.
constexpr InfoKind kOxuInfo = {QUON_OXU_PMC, QUON_OXU_PMC_MDIX, 0};

// Checks once without waiting. The info functions call it before their own register reads, so with
// the link down they return a configuration error and leave the stored information as it was.
int32_t NeedLink(quon_hw *hw) {
  bool link = false;
  int32_t status = quon_phy_has_link_generic(hw, 1, 0, &link);
  if (status != QUON_SUCCESS) return status;
  if (!link) {
    QUON_DEBUG("Phy info is only valid if link is up\n");
    return QUON_ERR_CONFIG;
  }
  return QUON_SUCCESS;
}

// Crossover, then cable and receivers, which only a gigabit link measures.
int32_t FinishInfo(quon_hw *hw, const InfoKind &kind) {
  uint16_t value = 0;
  int32_t status = ReadReg(hw, kind.crossoverReg, &value);
  if (status != QUON_SUCCESS) return status;
  hw->phy.crossover_found = (value & kind.crossoverBit) != 0;
  // When the crossover bit came from the specific status register, that same reading serves for
  // the speed; it is read again only if the crossover bit sits elsewhere.
  uint16_t pssr = value;
  if (kind.gigabitBits != 0 && kind.crossoverReg != QUON_PHY_SPEC_STATUS) {
    status = ReadReg(hw, QUON_PHY_SPEC_STATUS, &pssr);
    if (status != QUON_SUCCESS) return status;
  }
  if (kind.gigabitBits != 0 && (pssr & QUON_M88_PSSR_SPEED_MASK) == kind.gigabitBits) {
    // The PHY's own slot fills in the cable fields. If it fails, the receiver flags keep their
    // earlier values although the crossover result is already stored.
    status = hw->phy.ops.get_cable_length(hw);
    if (status != QUON_SUCCESS) return status;
    status = ReadReg(hw, QUON_PHY_1000T_STATUS, &value);
    if (status != QUON_SUCCESS) return status;
    hw->phy.local_receiver_ok = (value & QUON_SR_1000T_LOCAL_RX) ? 1 : 0;
    hw->phy.remote_receiver_ok = (value & QUON_SR_1000T_REMOTE_RX) ? 1 : 0;
  } else {
    // Only cable_length is marked here; cable_length_min and cable_length_max keep whatever an
    // earlier gigabit reading left.
    hw->phy.cable_length = kNotAtGigabit;
    hw->phy.local_receiver_ok = kNotAtGigabit;
    hw->phy.remote_receiver_ok = kNotAtGigabit;
  }
  return QUON_SUCCESS;
}

}  // namespace

int32_t quon_get_phy_info_m88(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.media_type != quon_media_type_copper) {
    QUON_DEBUG("Phy info is only valid for copper media\n");
    return QUON_ERR_CONFIG;
  }
  int32_t status = NeedLink(hw);
  if (status != QUON_SUCCESS) return status;
  uint16_t value = 0;
  status = ReadReg(hw, QUON_PHY_SPEC_CTRL, &value);
  if (status != QUON_SUCCESS) return status;
  hw->phy.polarity_fix_on = (value & QUON_M88_PSCR_POLARITY_REVERSAL) != 0;
  status = quon_check_polarity_m88(hw);
  return status != QUON_SUCCESS ? status : FinishInfo(hw, kM88Info);
}

int32_t quon_get_phy_info_vrek(quon_hw *hw) {
  QUON_TRACE();
  int32_t status = NeedLink(hw);
  if (status != QUON_SUCCESS) return status;
  // Set without reading any register: for this family correction is taken as being on.
  hw->phy.polarity_fix_on = true;
  status = quon_check_polarity_vrek(hw);
  return status != QUON_SUCCESS ? status : FinishInfo(hw, kVrekInfo);
}

int32_t quon_get_phy_info_oxu(quon_hw *hw) {
  QUON_TRACE();
  int32_t status = NeedLink(hw);
  if (status != QUON_SUCCESS) return status;
  uint16_t value = 0;
  status = ReadReg(hw, QUON_PHY_SPEC_STATUS, &value);
  if (status != QUON_SUCCESS) return status;
  // The bit means correction is off, hence the inverted test. It must be stored before
  // quon_check_polarity_oxu, which picks its register by it; with correction off, the status
  // already read holds the polarity bit and no second read is needed.
  hw->phy.polarity_fix_on = (value & QUON_OXU_PSSR_CORRECTION_OFF) == 0;
  if (hw->phy.polarity_fix_on)
    status = quon_check_polarity_oxu(hw);
  else
    hw->phy.polarity_found = (value & QUON_OXU_PSSR_REV_POLARITY) ? 1 : 0;
  return status != QUON_SUCCESS ? status : FinishInfo(hw, kOxuInfo);
}

int32_t quon_phy_init_script_vrek3(quon_hw *hw) {
  QUON_DEBUG("Running VREK 3 PHY init script\n");
  // Write results are dropped on purpose by the cast, so the script runs to its end regardless and
  // the success returned says nothing about the single writes.
  for (const ScriptWrite &w : kVrek3Script) (void)WriteReg(hw, w.offset, w.value);
  return QUON_SUCCESS;
}
