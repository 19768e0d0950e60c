// The 10-gigabit PHY layer against the PHY model on the MDIO bus:
// identification over the 32 port addresses, MDIO cycles and their
// time-outs, the semaphore, resets, copper auto-negotiation, link and
// version of the type-2 PHY, and the EEPROM init script.
#include <gtest/gtest.h>

#include "tenphy_fixture.h"

namespace {

using namespace tenphytest;
using sim::nic::tengig::SetEepromWord;

// Packs an MDIO device and register into one key, so Reg(7, 0x20) is 0x70020. The model logs each
// write to the PHY as such a key with its value, and the tests compare that log in order, so a
// missing, extra or misplaced write fails them.
uint32_t Reg(uint32_t device, uint32_t reg) { return device << 16 | reg; }

class TenPhy : public Phy {};

TEST_F(TenPhy, IdentificationFindsThePhyAndTypesIt) {
  struct Case {
    int address;
    // Split over registers 2 (high half) and 3 (low half) of device 1. Identification takes the
    // low four bits off as the revision: 0x00A19415 gives id 0x00A19410 and revision 5.
    uint32_t id;
    // Goes into register 11 and decides the type when the id is not a known one: 0x12345670 is
    // copper_unknown with 0x0004 but generic with 0x0001.
    uint16_t ext;
    int32_t status;
    uint32_t addr, phyId, revision, type;
  } cases[] = {
      // Only the last address answers: found after 31 silent probes.
      {31, 0x00A19415, 0x0024, 0, 31, 0x00A19410, 5, zorb_phy_tnx},
      {0, 0x03429050, 0x0000, 0, 0, 0x03429050, 0, zorb_phy_nl},
      {7, 0x0043A401, 0x0000, 0, 7, 0x0043A400, 1, zorb_phy_copper_plain},
      {3, 0x03A1B420, 0x0000, 0, 3, 0x03A1B420, 0, zorb_phy_copper_fw},
      {5, 0x12345670, 0x0004, 0, 5, 0x12345670, 0, zorb_phy_copper_unknown},
      {5, 0x12345670, 0x0001, 0, 5, 0x12345670, 0, zorb_phy_generic},
      {sim::nic::tengig::kNoPhy, 0, 0, ZORB_ERR_PHY_ADDR_INVALID, 0, 0, 0, zorb_phy_unknown},
  };
  zorb_hw *hw = Hw(kGenerations[1]);
  PhyModel &bus = Bus(1);
  for (const Case &c : cases) {
    bus.address = c.address;
    SetPhyRegister(Model(1), 1, 2, (uint16_t)(c.id >> 16));
    SetPhyRegister(Model(1), 1, 3, (uint16_t)c.id);
    SetPhyRegister(Model(1), 1, 11, c.ext);
    // Cleared for each case, because an adapter that already has an identified PHY would skip the
    // probing and keep the previous row's result.
    hw->phy.type = 0;
    hw->phy.id = 0;
    // 99 lies outside the 32 port addresses, so the address check below can pass only if the call
    // wrote the field, even when no PHY answers and it must become 0.
    hw->phy.addr = 99;
    EXPECT_EQ(zorb_identify_phy_generic(hw), c.status) << c.address;
    EXPECT_EQ(hw->phy.addr, c.addr) << c.address;
    EXPECT_EQ(hw->phy.type, c.type) << std::hex << c.id;
    if (c.status == 0) {
      EXPECT_EQ(hw->phy.id, c.phyId);
      EXPECT_EQ(hw->phy.revision, c.revision);
    }
  }
}

TEST_F(TenPhy, AnIdentifiedPhyIsNotProbedAgain) {
  zorb_hw *hw = Hw(kGenerations[1]);
  Bus(1).address = 2;
  ASSERT_EQ(zorb_identify_phy_generic(hw), 0);
  // Taken after the first identification, so an equal count later proves that the second call
  // returned without a single bus cycle.
  uint32_t cycles = Bus(1).mdioCycles;
  EXPECT_EQ(zorb_identify_phy_generic(hw), 0);
  EXPECT_EQ(Bus(1).mdioCycles, cycles);
}

TEST_F(TenPhy, RegistersReadAndWriteThroughMdio) {
  zorb_hw *hw = Hw(kGenerations[1]);
  Bus(1).address = 4;
  hw->phy.addr = 4;
  hw->phy.type = zorb_phy_generic;
  // The layer's calls take the register before the device, while PhyRegister and SetPhyRegister
  // take the device first: this writes register 0xC123 of device 30.
  ASSERT_EQ(zorb_write_phy_reg_generic(hw, 0xC123, 30, 0xBEEF), 0);
  EXPECT_EQ(PhyRegister(Model(1), 30, 0xC123), 0xBEEF);
  uint16_t value = 0;
  ASSERT_EQ(zorb_read_phy_reg_generic(hw, 0xC123, 30, &value), 0);
  EXPECT_EQ(value, 0xBEEF);
  // Through the layer: the adapter's PHY register slots reach the same bus.
  uint16_t firmware = 0;
  EXPECT_EQ(zorb_get_phy_firmware_version_generic(hw, &firmware), 0);
  EXPECT_EQ(firmware, 0x0102);
}

TEST_F(TenPhy, AnAddressCycleThatNeverEndsStopsBeforeTheDataCycle) {
  zorb_hw *hw = Hw(kGenerations[1]);
  Bus(1).address = 0;
  Bus(1).mdioSilent = true;
  uint32_t cycles = Bus(1).mdioCycles;
  // A marker: a failed read must leave the caller's value as it was.
  uint16_t value = 0x1234;
  EXPECT_EQ(zorb_read_phy_reg_mdi(hw, 2, 1, &value), ZORB_ERR_PHY);
  EXPECT_EQ(zorb_write_phy_reg_mdi(hw, 2, 1, 0), ZORB_ERR_PHY);
  // Two failed calls add two cycles. Had either gone on to its data cycle after the address cycle
  // timed out, the count would be higher.
  EXPECT_EQ(Bus(1).mdioCycles, cycles + 2);  // one address cycle each
  EXPECT_EQ(value, 0x1234);
}

class TenPhyFirmwareHolds : public Phy {
 protected:
  // The fault line is handed to the base fixture's constructor, so the semaphore is already held
  // when a test of this class starts.
  TenPhyFirmwareHolds() : Phy("fault.tengig.firmware_holds = 0x40\n") {}
};

TEST_F(TenPhyFirmwareHolds, ARefusedSemaphoreMeansNoBusTraffic) {
  zorb_hw *hw = Hw(kGenerations[1]);
  hw->phy.type = zorb_phy_generic;
  Bus(1).address = 0;
  uint32_t cycles = Bus(1).mdioCycles;
  uint16_t value = 0;
  EXPECT_EQ(zorb_read_phy_reg_generic(hw, 2, 1, &value), ZORB_ERR_SWFW_SYNC);
  EXPECT_EQ(zorb_write_phy_reg_generic(hw, 2, 1, 0), ZORB_ERR_SWFW_SYNC);
  // An unchanged count shows that the semaphore is asked for before the first cycle, not between
  // the address and data cycles.
  EXPECT_EQ(Bus(1).mdioCycles, cycles);
}

TEST_F(TenPhy, GenericResetWaitsForThePhyAndSparesAHotOne) {
  zorb_hw *hw = Hw(kGenerations[1]);
  PhyModel &bus = Bus(1);
  bus.address = 1;
  ASSERT_EQ(zorb_reset_phy_generic(hw), 0);  // identifies first
  EXPECT_EQ(hw->phy.type, zorb_phy_tnx);
  ASSERT_FALSE(bus.writes.empty());
  EXPECT_EQ(bus.writes.back(), (std::pair<uint32_t, uint16_t>{Reg(4, 0), 0x8000}));
  // The reset bit clears itself in the model, and the call waits for that. With resetStuck the bit
  // stays set, and the same wait ends in ZORB_ERR_RESET_FAILED.
  EXPECT_EQ(PhyRegister(Model(1), 4, 0) & 0x8000, 0);

  bus.resetStuck = true;
  EXPECT_EQ(zorb_reset_phy_generic(hw), ZORB_ERR_RESET_FAILED);
  EXPECT_EQ(hw->phy.type, zorb_phy_tnx);  // keeps its type

  // No PHY: nothing to reset.
  bus.writes.clear();
  hw->phy.type = zorb_phy_none;
  EXPECT_EQ(zorb_reset_phy_generic(hw), 0);
  EXPECT_TRUE(bus.writes.empty());

  // The over-temperature alarm is read on device 151C only.
  SetPhyRegister(Model(1), 1, 0x9005, 0x0008);
  hw->phy.type = zorb_phy_tnx;
  // The alarm bit is already set here, so the 0 comes from the device id alone. The same register
  // yields ZORB_ERR_OVERTEMP once the id is 0x151C.
  EXPECT_EQ(zorb_tn_check_overtemp(hw), 0);
  hw->device_id = 0x151C;
  bus.writes.clear();
  // Must be released before the last reset below, which really writes the reset bit and would
  // otherwise time out.
  bus.resetStuck = false;
  EXPECT_EQ(zorb_tn_check_overtemp(hw), ZORB_ERR_OVERTEMP);
  // A hot PHY is left alone, yet the call still reports success, so a caller cannot tell from the
  // status that no reset took place. Only reset_if_overtemp makes it write.
  EXPECT_EQ(zorb_reset_phy_generic(hw), 0);
  EXPECT_TRUE(bus.writes.empty());
  hw->phy.reset_if_overtemp = true;
  EXPECT_EQ(zorb_reset_phy_generic(hw), 0);
  EXPECT_EQ(bus.writes.size(), 1u);
}

TEST_F(TenPhy, AutonegotiationAdvertisesOnlyWhatThePhyCanDo) {
  struct Case {
    // Loaded into register 4 of device 1. 0x0010 stands for 1 Gb/s alone; 0x0031 adds the two bits
    // that bring in the writes to registers 0x20 and 0x10.
    uint16_t ability;
    bool tnx;
    // Order counts: the restart, 0x0200 to register 0, comes last, so that negotiation begins with
    // every advertisement bit already in place.
    std::vector<std::pair<uint32_t, uint16_t>> writes;
  } cases[] = {
      // Every speed wanted, only 1 Gb/s possible: the provisioning bit and the restart.
      {0x0010, false, {{Reg(7, 0xC400), 0x8000}, {Reg(7, 0), 0x0200}}},
      {0x0031, false, {{Reg(7, 0x20), 0x1000}, {Reg(7, 0xC400), 0x8000}, {Reg(7, 0x10), 0x0100}, {Reg(7, 0), 0x0200}}},
      {0x0031, true, {{Reg(7, 0x20), 0x1000}, {Reg(7, 0x17), 0x4000}, {Reg(7, 0x10), 0x0100}, {Reg(7, 0), 0x0200}}},
  };
  zorb_hw *hw = Hw(kGenerations[1]);
  PhyModel &bus = Bus(1);
  bus.address = 0;
  hw->phy.type = zorb_phy_generic;
  for (const Case &c : cases) {
    SetPhyRegister(Model(1), 1, 4, c.ability);
    SetPhyRegister(Model(1), 7, 0x10, 0x0080);  // half duplex bit: cleared by the generic set-up only
    bus.writes.clear();
    // The speed call only stores the wanted speeds and then goes through this slot, so swapping it
    // tests both set-ups. They differ in the 1 Gb/s register: 0xC400 for the generic one, 0x17 for
    // tnx.
    hw->phy.ops.setup_link = c.tnx ? zorb_setup_phy_link_tnx : zorb_setup_phy_link_generic;
    EXPECT_EQ(zorb_setup_phy_link_speed(hw, 0xFF, true), 0);
    // 0xFF is cut down to 0x80, 0x20 and 0x08, which make 0xA8. This holds for the 1 Gb/s-only PHY
    // too: its abilities limit what is written to the registers, not this field.
    EXPECT_EQ(hw->phy.autoneg_advertised, 0xA8u);
    std::vector<std::pair<uint32_t, uint16_t>> expected = c.writes;
    // The table lists the generic values. The tnx set-up keeps the preset 0x0080 while adding
    // 0x0100, so its expected write becomes 0x0180.
    for (auto &w : expected)
      if (w.first == Reg(7, 0x10) && c.tnx) w.second |= 0x0080;
    EXPECT_EQ(bus.writes, expected) << c.ability << (c.tnx ? " tnx" : "");
  }
  // Nothing advertised: the bits go clear.
  SetPhyRegister(Model(1), 7, 0x20, 0x1000);
  // Set directly, and the set-up called without the speed call, which would fill the field again.
  // The ability is still 0x0031 from the last case, so the bit is cleared for want of advertising,
  // not of ability.
  hw->phy.autoneg_advertised = 0;
  EXPECT_EQ(zorb_setup_phy_link_generic(hw), 0);
  EXPECT_EQ(PhyRegister(Model(1), 7, 0x20), 0);

  bus.autonegStuck = true;
  EXPECT_EQ(zorb_setup_phy_link_generic(hw), ZORB_ERR_LINK_SETUP);
  EXPECT_EQ(zorb_setup_phy_link_tnx(hw), ZORB_ERR_LINK_SETUP);
  // The speed set-up drops the set-up's result.
  EXPECT_EQ(zorb_setup_phy_link_speed_generic(hw, 0x80, false), 0);
}

TEST_F(TenPhy, CopperCapabilitiesAndTypeTwoLink) {
  zorb_hw *hw = Hw(kGenerations[1]);
  Bus(1).address = 0;
  hw->phy.type = zorb_phy_tnx;
  zorb_link_speed speed = 0;
  bool autoneg = false;
  SetPhyRegister(Model(1), 1, 4, 0x0021);
  EXPECT_EQ(zorb_get_copper_link_capabilities_generic(hw, &speed, &autoneg), 0);
  // Ability 0x0021 has two bits set, and each gives one speed: 0x80 and 0x08, together 0x88.
  EXPECT_EQ(speed, 0x88u);
  EXPECT_TRUE(autoneg);

  struct Case {
    // Bit 0x0008 means link up, and 0x0010 lowers the speed to 0x20 only together with it. With
    // the link down, 0x0010 alone still reports 0x80.
    uint16_t status;
    bool up;
    zorb_link_speed speed;
  } cases[] = {{0x0008, true, 0x80}, {0x0018, true, 0x20}, {0x0010, false, 0x80}, {0x0000, false, 0x80}};
  for (const Case &c : cases) {
    SetPhyRegister(Model(1), 30, 1, c.status);
    // Starts as the opposite of the expected answer, so a call that never sets it fails.
    bool up = !c.up;
    EXPECT_EQ(zorb_check_phy_link_tnx(hw, &speed, &up), 0);
    EXPECT_EQ(up, c.up) << c.status;
    EXPECT_EQ(speed, c.speed) << c.status;
  }
  SetPhyRegister(Model(1), 30, 0xB, 0x0405);
  uint16_t version = 0;
  EXPECT_EQ(zorb_get_phy_firmware_version_tnx(hw, &version), 0);
  EXPECT_EQ(version, 0x0405);
}

// The init script of a type-7 PHY: list at 0x100 maps module class 5 to
// the script at 0x110.
void WriteScript(sim::nic::Function &f, const std::vector<uint16_t> &script) {
  // The lookup goes from word 0x2B to the list at 0x100, whose entries from 0x101 are pairs of
  // class and script address; 0xFFFF closes the list.
  SetEepromWord(f, 0x2B, 0x100);
  SetEepromWord(f, 0x101, 5);
  SetEepromWord(f, 0x102, 0x110);
  SetEepromWord(f, 0x103, 0xFFFF);
  // Words beyond the script keep what they held, so a script without an end record runs on into
  // them.
  for (size_t i = 0; i < script.size(); ++i) SetEepromWord(f, (uint32_t)(0x110 + i), script[i]);
}

TEST_F(TenPhy, InitScriptRunsItsRecords) {
  zorb_hw *hw = Hw(kGenerations[1]);
  PhyModel &bus = Bus(1);
  bus.address = 0;
  hw->phy.type = zorb_phy_nl;
  hw->phy.sfp_type = zorb_sfp_type_srlr_core0;
  // The top four bits of a record give its type. After the leading 0, 0xF000 starts the script,
  // 0x0005 waits 5 ms, 0x1002 writes two words to consecutive registers from 0xC000, and 0xFFFF
  // ends it.
  WriteScript(Model(1), {0x0000, 0xF000, 0x0005, 0x1002, 0xC000, 0xAAAA, 0xBBBB, 0xFFFF});
  uint64_t before = Model(1).NowUs();
  EXPECT_EQ(zorb_reset_phy_nl(hw), 0);
  EXPECT_GE(Model(1).NowUs() - before, 5000u);
  std::vector<std::pair<uint32_t, uint16_t>> expected = {
      {Reg(4, 0), 0x8000}, {Reg(1, 0xC000), 0xAAAA}, {Reg(1, 0xC001), 0xBBBB}};
  EXPECT_EQ(bus.writes, expected);

  struct Bad {
    std::vector<uint16_t> script;
    int32_t status;
  } bad[] = {
      {{0x0000, 0x2000}, ZORB_ERR_PHY},          // type 2
      {{0x0000, 0xF001}, ZORB_ERR_PHY},          // control neither start nor end
      {{0x0000, 0xF000, 0xF000, 0x1000, 0x0000, 0xF000}, ZORB_ERR_PHY},  // no end before the EEPROM wraps
  };
  for (const Bad &b : bad) {
    // Overwrites the end record left by the earlier script. With start records everywhere, a bad
    // script cannot stop early by chance on old words.
    for (uint32_t w = 0x110; w < 0x200; ++w) SetEepromWord(Model(1), w, 0xF000);
    WriteScript(Model(1), b.script);
    EXPECT_EQ(zorb_reset_phy_nl(hw), b.status);
  }
  // A script the list does not have: the lookup's status.
  hw->phy.sfp_type = zorb_sfp_type_unknown;
  EXPECT_EQ(zorb_reset_phy_nl(hw), ZORB_ERR_SFP_NOT_SUPPORTED);
  bus.resetStuck = true;
  // The SFP type is still the unknown one, so this status shows that the stuck reset is noticed
  // before the script is looked up. The generic reset reports the same condition as
  // ZORB_ERR_RESET_FAILED.
  EXPECT_EQ(zorb_reset_phy_nl(hw), ZORB_ERR_PHY);
}

}  // namespace
