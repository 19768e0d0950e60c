// The 10-gigabit two-wire bus against the module model on the I2C control
// register: byte reads and writes, retries on a missing acknowledge, a
// slave holding the clock, module identification per generation and port,
// and the init-sequence lookup in the adapter EEPROM.
#include <gtest/gtest.h>

#include "adapters/tengig/shared/zorb_gorsi.h"
#include "tenphy_fixture.h"

namespace {

using namespace tenphytest;
using sim::nic::tengig::SetEepromWord;

// Checks module access from single bus bytes up to classification and the search for a module's
// init sequence. Module contents live in byte arrays of the PHY model, while the adapter EEPROM
// supplies the capability word and the sequence list, so a test sets both before it calls a
// routine. Bus faults are chosen by a configuration line handed to the fixture's constructor,
// which is why each fault has a fixture class of its own. Identification leaves its results in the
// hardware record, and tests that reuse a record reset the fields that would carry over.
constexpr uint32_t kSwFwSync = 0x10160;
// Bit 0 of this EEPROM word admits optics of other vendors; the cases set it to 1 for that.
constexpr uint16_t kDeviceCapsWord = 0x2C;

class TenI2c : public Phy {};

TEST_F(TenI2c, ModuleBytesReadAndWriteOverTheBus) {
  zorb_hw *hw = Hw(kGenerations[1]);
  uint8_t value = 0;
  EXPECT_EQ(zorb_read_i2c_eeprom(hw, 0, &value), 0);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(zorb_read_i2c_eeprom(hw, 38, &value), 0);
  // Byte 38 is the middle byte of the vendor OUI 0x001B21.
  EXPECT_EQ(value, 0x1B);
  EXPECT_EQ(zorb_write_i2c_eeprom(hw, 0x80, 0x5A), 0);
  EXPECT_EQ(Bus(1).module[0x80], 0x5A);
  // The diagnostic bytes form a separate page from the module bytes, reached by a read routine of
  // its own.
  Bus(1).diag[0x6E] = 0xC3;
  EXPECT_EQ(zorb_read_i2c_sff8472_generic(hw, 0x6E, &value), 0);
  EXPECT_EQ(value, 0xC3);
  // Both lines are released once a transfer is over.
  uint32_t i2cctl = ZylGetMacRegister32(Open(kGenerations[1]), ZORB_I2CCTL);
  EXPECT_EQ(i2cctl & 0xF, 0xFu);
}

class TenI2cNack : public Phy {
 protected:
  TenI2cNack() : Phy("fault.tengig.i2c_nack = yes\n") {}
};

TEST_F(TenI2cNack, AMissingAcknowledgeIsTriedTenTimes) {
  zorb_hw *hw = Hw(kGenerations[1]);
  sim::nic::Function &f = Model(1);
  uint8_t value = 0x77;
  uint64_t before = f.NowUs();
  f.StartRecording();
  EXPECT_EQ(zorb_read_i2c_byte_generic(hw, 0, 0xA0, &value), ZORB_ERR_I2C);
  std::vector<sim::nic::Traced> trace = f.StopRecording();
  // A failed read clears the caller's byte instead of leaving 0x77 in it.
  EXPECT_EQ(value, 0);
  // One take and one give of the PHY semaphore per attempt, 100 ms apart.
  int takes = 0, gives = 0;
  // A write that sets the PHY bit counts as a take, one without it as a give. Equal counts show
  // that the semaphore is let go after each failed attempt, so others can use the bus during the
  // pauses.
  for (const sim::nic::Traced &t : trace)
    if (t.write && t.offset == kSwFwSync) ((t.value & ZORB_GSSR_PHY0_SM) != 0 ? takes : gives)++;
  EXPECT_EQ(takes, 10);
  EXPECT_EQ(gives, 10);
  EXPECT_GE(f.NowUs() - before, 1'000'000u);
  // A write gives up after one attempt.
  before = f.NowUs();
  EXPECT_EQ(zorb_write_i2c_byte_generic(hw, 0, 0xA0, 1), ZORB_ERR_I2C);
  // Staying under 100 ms rules out even one retry pause.
  EXPECT_LT(f.NowUs() - before, 100'000u);
  // No module answers: nothing is present, and the record says so.
  hw->phy.type = 0;
  EXPECT_EQ(zorb_identify_module_generic(hw), ZORB_ERR_SFP_NOT_PRESENT);
  EXPECT_EQ(hw->phy.sfp_type, (uint32_t)zorb_sfp_type_not_present);
  EXPECT_EQ(hw->phy.type, 0u);
}

class TenI2cHold : public Phy {
 protected:
  TenI2cHold() : Phy("fault.tengig.i2c_clock_hold = yes\n") {}
};

TEST_F(TenI2cHold, AClockHeldLowEndsInAnErrorNotAHang) {
  zorb_hw *hw = Hw(kGenerations[1]);
  uint8_t value = 0;
  // The wait for the clock to rise is bounded, so a stuck slave yields the ordinary bus error.
  EXPECT_EQ(zorb_read_i2c_byte_generic(hw, 0, 0xA0, &value), ZORB_ERR_I2C);
}

class TenI2cFirmwareHolds : public Phy {
 protected:
  TenI2cFirmwareHolds() : Phy("fault.tengig.firmware_holds = 0x40\n") {}
};

TEST_F(TenI2cFirmwareHolds, ARefusedSemaphoreEndsAtOnce) {
  zorb_hw *hw = Hw(kGenerations[1]);
  uint8_t value = 0x77;
  // The semaphore's own error comes back, not the bus error, and the output byte is cleared
  // although no transfer took place.
  EXPECT_EQ(zorb_read_i2c_byte_generic(hw, 0, 0xA0, &value), ZORB_ERR_SWFW_SYNC);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(zorb_write_i2c_byte_generic(hw, 0, 0xA0, 1), ZORB_ERR_SWFW_SYNC);
}

// Module bytes of the model: identifier, 10G and 1G compliance, cable
// technology, OUI and byte 60.
struct Module {
  uint8_t id, comp10g, comp1g, cable;
  uint32_t oui;
  // Matters for active cables: 0x04 marks a limiting one, and without it the class stays unknown
  // (0xFFFF).
  uint8_t cableSpec;
};
// Clearing all 256 bytes first keeps the previous module's codes from leaking into the next case.
// The OUI is stored high byte first, so 0x001B21 becomes 0x00, 0x1B, 0x21 in bytes 37 to 39.
void Plug(PhyModel &bus, const Module &m) {
  bus.module.assign(256, 0);
  bus.module[0] = m.id;
  bus.module[3] = m.comp10g;
  bus.module[6] = m.comp1g;
  bus.module[8] = m.cable;
  bus.module[37] = (uint8_t)(m.oui >> 16);
  bus.module[38] = (uint8_t)(m.oui >> 8);
  bus.module[39] = (uint8_t)m.oui;
  bus.module[60] = m.cableSpec;
}

constexpr uint32_t kOwn = 0x001B21, kOther = 0x123456;

TEST_F(TenI2c, HamliModulesAreClassedByPortAndAcceptedByRule) {
  struct Case {
    const char *name;
    int nic;
    Module module;
    uint16_t caps;
    int32_t status;
    uint32_t sfp, phy;
    bool multispeed;
  } cases[] = {
      {"sr own", 1, {3, 0x10, 0, 0, kOwn, 0}, 0, 0, 5, 15, false},
      {"sr other", 1, {3, 0x10, 0, 0, kOther, 0}, 0, ZORB_ERR_SFP_NOT_SUPPORTED, 5, 16, false},
      {"sr other, any allowed", 1, {3, 0x10, 0, 0, kOther, 0}, 1, 0, 5, 14, false},
      {"1g-sx other", 1, {3, 0, 0x01, 0, kOther, 0}, 0, 0, 11, 14, false},
      {"sr+sx", 1, {3, 0x10, 0x01, 0, kOwn, 0}, 0, 0, 5, 15, true},
      {"lr+lx", 7, {3, 0x20, 0x02, 0, kOwn, 0}, 0, 0, 6, 15, true},
      {"er", 7, {3, 0x80, 0, 0, kOwn, 0}, 0, 0, 16, 15, false},
      {"1g-t", 7, {3, 0, 0x08, 0, kOwn, 0}, 0, 0, 10, 15, false},
      {"1g-lx", 1, {3, 0, 0x02, 0, kOwn, 0}, 0, 0, 13, 15, false},
      {"passive vendor", 1, {3, 0, 0, 0x04, 0x004076, 0}, 0, 0, 3, 8, false},
      {"passive other", 7, {3, 0, 0, 0x04, kOther, 0}, 0, 0, 4, 9, false},
      {"active limiting", 7, {3, 0, 0, 0x08, kOther, 0x04}, 0, 0, 8, 10, false},
      {"active, not limiting", 7, {3, 0, 0, 0x08, kOther, 0x00}, 0, 0, 0xFFFF, 10, false},
      {"active vendor b", 1, {3, 0, 0, 0x08, 0x009065, 0x04}, 0, 0, 7, 13, false},
      {"vendor b optic", 1, {3, 0x10, 0, 0, 0x009065, 0}, 0, ZORB_ERR_SFP_NOT_SUPPORTED, 5, 16, false},
      {"vendor a optic", 1, {3, 0x20, 0, 0, 0x00176A, 0}, 0, ZORB_ERR_SFP_NOT_SUPPORTED, 5, 16, false},
      {"nothing known", 1, {3, 0, 0, 0, kOwn, 0}, 0, 0, 0xFFFF, 15, false},
  };
  // In this table the known classes are odd on the first port and even on the second: a passive
  // cable is 3 or 4, a 10 Gb/s optic with short or long reach 5 or 6.
  zorb_hw *ports[] = {Hw(kGenerations[1]), HwAt(4, 1)};
  for (const Case &c : cases) {
    zorb_hw *hw = ports[c.nic == 1 ? 0 : 1];
    Plug(Bus(c.nic), c.module);
    SetEepromWord(Model(c.nic), kDeviceCapsWord, c.caps);
    // Both ports serve many cases, so the record is put back to unidentified before each one.
    hw->phy.type = 0;
    hw->phy.sfp_type = ZORB_SFP_TYPE_NOT_IDENTIFIED;
    hw->phy.multispeed_fiber = false;
    // Without the capability bit, 10 Gb/s optics of other vendors are refused, but 1 Gb/s modules
    // and cables pass. An unknown class alone is no refusal.
    EXPECT_EQ(zorb_identify_module_generic(hw), c.status) << c.name;
    // The class is recorded even when the module is refused: "sr other" still gets 5, with PHY
    // type 16.
    EXPECT_EQ(hw->phy.sfp_type, c.sfp) << c.name;
    EXPECT_EQ(hw->phy.type, c.phy) << c.name;
    EXPECT_EQ(hw->phy.id, 3u) << c.name;
    // Set when the module offers both a 10 Gb/s and a 1 Gb/s optical mode, as with 0x10 in byte 3
    // and 0x01 in byte 6.
    EXPECT_EQ(hw->phy.multispeed_fiber, c.multispeed) << c.name;
  }
}

TEST_F(TenI2c, AModuleThatIsNoSfpKeepsItsClass) {
  zorb_hw *hw = Hw(kGenerations[1]);
  Plug(Bus(1), {0x0D, 0x10, 0, 0, kOwn, 0});
  hw->phy.sfp_type = 6;
  hw->phy.sfp_setup_needed = false;
  // Identifier 0x0D is rejected before the compliance codes count; otherwise 0x10 would have
  // turned class 6 into 5.
  EXPECT_EQ(zorb_identify_sfp_module_generic(hw), ZORB_ERR_SFP_NOT_SUPPORTED);
  EXPECT_EQ(hw->phy.type, 16u);
  EXPECT_EQ(hw->phy.sfp_type, 6u);
  EXPECT_FALSE(hw->phy.sfp_setup_needed);
  // A change of class asks for the module set-up; the type-7 PHY keeps its id.
  Plug(Bus(1), {3, 0x10, 0, 0, kOther, 0});
  hw->phy.type = zorb_phy_nl;
  hw->phy.id = 0x03429050;
  SetEepromWord(Model(1), kDeviceCapsWord, 1);
  EXPECT_EQ(zorb_identify_sfp_module_generic(hw), 0);
  // The class went from 6 to 5, and that difference raises the flag.
  EXPECT_TRUE(hw->phy.sfp_setup_needed);
  EXPECT_EQ(hw->phy.type, (uint32_t)zorb_phy_nl);
  EXPECT_EQ(hw->phy.id, 0x03429050u);
}

TEST_F(TenI2c, MediaOtherThanFiberHaveNoModule) {
  zorb_hw *hw = Hw(kGenerations[1]);
  hw->phy.type = zorb_phy_tnx;  // a copper PHY makes the port copper
  EXPECT_EQ(zorb_identify_module_generic(hw), ZORB_ERR_SFP_NOT_PRESENT);
  EXPECT_EQ(hw->phy.sfp_type, (uint32_t)zorb_sfp_type_not_present);
  EXPECT_EQ(zorb_identify_qsfp_module_generic(hw), ZORB_ERR_SFP_NOT_PRESENT);
  // The type must be cleared as well, or the copper PHY would still decide the medium.
  hw->phy.type = 0;
  hw->device_id = 0x1558;  // the QSFP port
  EXPECT_EQ(zorb_identify_module_generic(hw), 0);
}

TEST_F(TenI2c, GorsiReadsItsModuleThroughThePhyAndAcceptsEveryClass) {
  struct Case {
    Module module;
    uint32_t sfp;
  } cases[] = {{{3, 0, 0, 0x04, kOther, 0}, 0}, {{3, 0x10, 0, 0, kOther, 0}, 1},
               {{3, 0x20, 0, 0, kOther, 0}, 2}, {{3, 0, 0x01, 0, kOther, 0}, 0xFFFF}};
  zorb_hw *hw = Hw(kGenerations[0]);
  Bus(0).address = 0;
  // The model's bus address and the one in the record must agree, or the PHY would not answer.
  hw->phy.addr = 0;
  hw->phy.type = zorb_phy_nl;
  for (const Case &c : cases) {
    Plug(Bus(0), c.module);
    // Classes here name the kind of module without regard to port: 0 passive cable, 1 short reach,
    // 2 long reach. Other vendors pass with no capability bit set.
    EXPECT_EQ(zorb_identify_sfp_module_generic(hw), 0);
    EXPECT_EQ(hw->phy.sfp_type, c.sfp);
    EXPECT_EQ(hw->phy.type, (uint32_t)zorb_phy_nl);
  }
  uint8_t value = 0;
  Bus(0).diag[5] = 0x42;
  EXPECT_EQ(zorb_read_i2c_sff8472_gorsi(hw, 5, &value), 0);
  EXPECT_EQ(value, 0x42);
  // Another PHY cannot reach the module; a module that does not answer fails the read.
  hw->phy.type = zorb_phy_tnx;
  EXPECT_EQ(zorb_read_i2c_eeprom(hw, 0, &value), ZORB_ERR_PHY);
  hw->phy.type = zorb_phy_nl;
  Bus(0).i2cNack = true;
  EXPECT_EQ(zorb_read_i2c_eeprom(hw, 0, &value), ZORB_ERR_SFP_NOT_PRESENT);
}

// The list at 0x100: pairs {module id, data offset} up to 0xFFFF.
void WriteList(sim::nic::Function &f, uint16_t pointer, const std::vector<uint16_t> &pairs) {
  // Word 0x2B points at the list, whose pairs start one word after the pointer. The pairs always
  // go to 0x101, so only a pointer of 0x100 leads to them.
  SetEepromWord(f, 0x2B, pointer);
  for (size_t i = 0; i < pairs.size(); ++i) SetEepromWord(f, (uint32_t)(0x101 + i), pairs[i]);
}

TEST_F(TenI2c, InitSequenceLookupMapsClassesToTheirPortsOptics) {
  zorb_hw *hw = Hw(kGenerations[1]);
  WriteList(Model(1), 0x100, {3, 0x120, 5, 0x140, 6, 0x160, 4, 0, 0xFFFF});
  struct Case {
    uint32_t sfp;
    int32_t status;
    uint16_t list, data;
  } cases[] = {
      {3, 0, 0x102, 0x120},      {5, 0, 0x104, 0x140},   {9, 0, 0x104, 0x140},   {15, 0, 0x104, 0x140},
      {16, 0, 0x106, 0x160},     {8, 0, 0x106, 0x160},   {4, ZORB_ERR_SFP_NOT_SUPPORTED, 0, 0},
      {1, ZORB_ERR_SFP_NOT_SUPPORTED, 0, 0},             {0xFFFF, ZORB_ERR_SFP_NOT_SUPPORTED, 0, 0},
      {0xFFFE, ZORB_ERR_SFP_NOT_PRESENT, 0, 0},
  };
  for (const Case &c : cases) {
    hw->phy.sfp_type = c.sfp;
    uint16_t list = 0, data = 0;
    // The list offset returned is that of the pair's data word: id 5 sits at 0x103, so its data
    // word is 0x104. Classes 9 and 15 share the entry of 5, and 8 and 16 that of 6. Class 4 is
    // listed, but its data offset of 0 means unsupported.
    EXPECT_EQ(zorb_get_sfp_init_sequence_offsets(hw, &list, &data), c.status) << c.sfp;
    if (c.status == 0) {
      EXPECT_EQ(list, c.list) << c.sfp;
      EXPECT_EQ(data, c.data) << c.sfp;
    }
  }
  // Class 5 is still in the list, so the failures below come from the pointer alone.
  hw->phy.sfp_type = 5;
  uint16_t list = 0, data = 0;
  for (uint16_t pointer : {0x0000, 0xFFFF}) {
    SetEepromWord(Model(1), 0x2B, pointer);
    EXPECT_EQ(zorb_get_sfp_init_sequence_offsets(hw, &list, &data), ZORB_ERR_SFP_NO_INIT_SEQ_PRESENT);
  }
  // A list without its end marker ends at the end of the EEPROM.
  for (uint32_t w = 0x100; w < 0x200; ++w) SetEepromWord(Model(1), w, 0x0001);
  SetEepromWord(Model(1), 0x2B, 0x100);
  // Each id read is 1, which neither matches class 5 nor ends the list, so the search runs on
  // until a read past word 0x1FF fails.
  EXPECT_EQ(zorb_get_sfp_init_sequence_offsets(hw, &list, &data), ZORB_ERR_PHY);
}

}  // namespace
