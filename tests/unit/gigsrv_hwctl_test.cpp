// The chipset LAN's hardware control against the gigabit model: LEDs,
// the MAC reset's K1 setting, the link check's bookkeeping, the
// interconnect lock-loss work-around and the bus width.
#include "adapters/gigabit/shared/quon_pelk8lan.h"
#include "gig_fixture.h"
#include "gigsrv_support.h"

#include <algorithm>

namespace {

using gigtest::Adapter;
namespace gb = sim::nic::gigabit;

uint16_t gWords[0x40];
// The value outlives a test, so whoever sets it has to put it back; the later tests rely on reads
// that succeed.
bool gReadFails = false;
int32_t ReadWords(quon_hw *, uint16_t offset, uint16_t words, uint16_t *data) {
  if (gReadFails) return QUON_ERR_NVM;
  for (uint16_t i = 0; i < words; ++i) data[i] = gWords[(offset + i) % 0x40];
  return QUON_SUCCESS;
}

struct Lan {
  Adapter a;
  Lan(uint16_t device, uint32_t phy) : a("gigabit.phy_id = " + std::to_string(phy) + "\n", device) {
    EXPECT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
    EXPECT_EQ(gigtest::UseGbeFlash(a.hw(), a.f()), QUON_SUCCESS);
    EXPECT_EQ(quon_init_phy_params(a.hw()), QUON_SUCCESS);
  }
  quon_hw *hw() { return a.hw(); }
};

TEST(GigsrvHwctl, LedDefaultAndTheNewerGroupsLedFields) {
  Lan lan(0x10EA, 0x004DD040);
  quon_hw *hw = lan.hw();
  hw->nvm.ops.read = ReadWords;
  uint16_t word = 0;
  for (bool fails : {false, true}) {
    gReadFails = fails;
    gWords[4] = 0;
    // A failed read and a word of 0 both end in the default 0x1981 and report success.
    EXPECT_EQ(hw->nvm.ops.valid_led_default(hw, &word), QUON_SUCCESS);
    EXPECT_EQ(word, 0x1981);
  }
  gReadFails = false;
  lan.a.f().Poke(QUON_LEDCTL, 0);
  // 0x1981 has a hex digit per LED, LED 0 lowest: 1, 8, 9, 1. The PHY's fields are five bits wide,
  // so LED 1 starts at bit 5 and LED 2 at bit 10.
  ASSERT_EQ(hw->mac.ops.id_led_init(hw), QUON_SUCCESS);
  // LED 0 code 1 and LED 3 code 1 unchanged; LED 1 code 8 off 10 on 2; LED 2 code 9 off and on 10.
  EXPECT_EQ(hw->mac.led_ctl_off, 10u << 5 | 10u << 10);
  EXPECT_EQ(hw->mac.led_ctl_on, 2u << 5 | 10u << 10);
  // Without link an "on" field blinks the other way.
  hw->mac.led_ctl_on = 2 | 10u << 5;
  ASSERT_EQ(hw->mac.ops.led_on(hw), QUON_SUCCESS);
  // The two modes differ in bit 3 alone: 2 ^ 8 = 10. With the link down LED 0's 2 turns into 10
  // and LED 1's 10 into 2; once STATUS shows a link the fields go out unchanged.
  EXPECT_EQ(lan.a.model().phy.regs[768 << 5 | 30], 0x0A | 2u << 5);
  lan.a.f().SetBits(QUON_STATUS, 1u << 1);
  ASSERT_EQ(hw->mac.ops.led_on(hw), QUON_SUCCESS);
  EXPECT_EQ(lan.a.model().phy.regs[768 << 5 | 30], 2 | 10u << 5);
}

TEST(GigsrvHwctl, ResetTakesK1FromTheNvmAndRunsThePostResetWork) {
  for (uint16_t k1 : {0, 1}) {
    SCOPED_TRACE(k1);
    Lan lan(0x10EA, 0x004DD040);
    quon_hw *hw = lan.hw();
    gWords[0x1B] = k1;
    hw->nvm.ops.read = ReadWords;
    // Starting from the opposite of word 0x1B makes sure that the value seen afterwards was set by
    // the reset.
    quon_pelk8lan_of(hw)->k1_enabled = !k1;
    ASSERT_EQ(hw->mac.ops.reset_hw(hw), QUON_SUCCESS);
    EXPECT_EQ(quon_pelk8lan_of(hw)->k1_enabled, k1 == 1);
    EXPECT_EQ(lan.a.f().Peek(0x05F50), 0x65656565u);
    EXPECT_EQ(lan.a.f().Peek(0x03004) & 0x50000u, 0x50000u);
    EXPECT_EQ(lan.a.f().Peek(QUON_EXTCNF_CTRL) & QUON_EXTCNF_CTRL_SWFLAG, 0u);
  }
}

TEST(GigsrvHwctl, LinkCheckBookkeeping) {
  Lan lan(0x153A, 0x015400A0);
  quon_hw *hw = lan.hw();
  hw->mac.link_check_pending = false;
  lan.a.f().StartRecording();
  EXPECT_EQ(hw->mac.ops.check_for_link(hw), QUON_SUCCESS);
  EXPECT_TRUE(lan.a.f().StopRecording().empty()) << "nothing pending, nothing touched";
  // Link down: the partner's EEE abilities are forgotten, the check stays pending.
  lan.a.model().phy.partner = 0;
  hw->mac.link_check_pending = true;
  hw->mac.autoneg = true;
  quon_pelk8lan_of(hw)->eee_partner_ability = 6;
  quon_write_reg(hw, QUON_CTRL, quon_read_reg(hw, QUON_CTRL) | (1u << 31));  // PHY reset: the link drops
  EXPECT_EQ(hw->mac.ops.check_for_link(hw), QUON_SUCCESS);
  // The flag has to survive a call that finds no link, because a call without it returns before it
  // touches a register, as shown above.
  EXPECT_TRUE(hw->mac.link_check_pending);
  EXPECT_EQ(quon_pelk8lan_of(hw)->eee_partner_ability, 0);
}

// PHY access that fails one register's reads and records every register written.
uint32_t gFailRead = ~0u;
std::vector<uint32_t> gWritten;
int32_t (*gRead)(quon_hw *, uint32_t, uint16_t *);
int32_t (*gReadLocked)(quon_hw *, uint32_t, uint16_t *);
int32_t (*gWrite)(quon_hw *, uint32_t, uint16_t);
int32_t (*gWriteLocked)(quon_hw *, uint32_t, uint16_t);
// On the forced error *v is left alone, so code that goes on regardless works with whatever it
// held before.
int32_t FailingRead(quon_hw *hw, uint32_t reg, uint16_t *v) {
  return reg == gFailRead ? QUON_ERR_PHY : gRead(hw, reg, v);
}
int32_t FailingReadLocked(quon_hw *hw, uint32_t reg, uint16_t *v) {
  return reg == gFailRead ? QUON_ERR_PHY : gReadLocked(hw, reg, v);
}
// The register is recorded before the real write, so an attempt counts even if that write fails.
int32_t RecordedWrite(quon_hw *hw, uint32_t reg, uint16_t v) {
  gWritten.push_back(reg);
  return gWrite(hw, reg, v);
}
int32_t RecordedWriteLocked(quon_hw *hw, uint32_t reg, uint16_t v) {
  gWritten.push_back(reg);
  return gWriteLocked(hw, reg, v);
}
// Both the plain and the locked hooks are replaced, since a path may use either. The originals are
// saved first; a second call on the same quon_hw would save these wrappers as the originals, and
// they would then call themselves without end.
void FailReadsOf(quon_hw *hw, uint32_t reg) {
  gFailRead = reg;
  gWritten.clear();
  gRead = hw->phy.ops.read_reg, gReadLocked = hw->phy.ops.read_reg_locked;
  gWrite = hw->phy.ops.write_reg, gWriteLocked = hw->phy.ops.write_reg_locked;
  hw->phy.ops.read_reg = FailingRead, hw->phy.ops.read_reg_locked = FailingReadLocked;
  hw->phy.ops.write_reg = RecordedWrite, hw->phy.ops.write_reg_locked = RecordedWriteLocked;
}
bool Wrote(uint32_t reg) { return std::find(gWritten.begin(), gWritten.end(), reg) != gWritten.end(); }

TEST(GigsrvHwctl, ARegisterWhoseReadFailedIsNotWrittenBack) {
  struct Case {
    const char *path;
    uint32_t reg;
    int32_t (*run)(quon_hw *);
  };
  const Case kCases[] = {
      {"post-reset", QUON_SVT_PORT_GEN_CFG, [](quon_hw *hw) { return hw->phy.ops.phy_hw_reset(hw); }},
      {"init", QUON_SVT_PORT_GEN_CFG, [](quon_hw *hw) { return hw->mac.ops.init_hw(hw); }},
      {"link check", QUON_SVT_LINK_CTRL, [](quon_hw *hw) {
         ZylDelayMilliseconds(400);  // the link is up
         // The flag is set inside the run because the case runs twice, and a flag cleared by the
         // first run would make the second return at once.
         hw->mac.link_check_pending = true;
         return hw->mac.ops.check_for_link(hw);
       }},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.path);
    Lan lan(0x10EA, 0x004DD040);
    quon_hw *hw = lan.hw();
    hw->mac.autoneg = true;
    FailReadsOf(hw, c.reg);
    (void)c.run(hw);
    EXPECT_FALSE(Wrote(c.reg));
    // ~0u matches no register in use, so the hooks stay in place but let reads through. This
    // second run proves that the path does write the register; without it the check above would
    // also pass for a path that does not get there.
    gFailRead = ~0u;
    gWritten.clear();
    (void)c.run(hw);
    EXPECT_TRUE(Wrote(c.reg)) << "a good read is written back";
  }
}

TEST(GigsrvHwctl, PostResetKeepsTheOemBitsFailureOverTheEmiWrite) {
  Lan lan(0x1502, 0x01540090);  // MAC type 23
  quon_hw *hw = lan.hw();
  lan.a.f().Poke(QUON_FEXTNVM, QUON_FEXTNVM_SW_CONFIG_NEWER);
  FailReadsOf(hw, QUON_SVT_OEM_BITS);
  // The steps after the failed read still run, and their success may not hide the error: the EMI
  // value arrives and QUON_ERR_PHY is returned all the same.
  EXPECT_EQ(quon_post_phy_reset_pelk8lan(hw), QUON_ERR_PHY);
  EXPECT_EQ(lan.a.model().phy.emi.at(QUON_EMI_NESKO2_SETTING), QUON_EMI_NESKO2_SETTING_VALUE) << "still written";
  gFailRead = ~0u;
  EXPECT_EQ(quon_post_phy_reset_pelk8lan(hw), QUON_SUCCESS);
}

TEST(GigsrvHwctl, LockLossWorkaroundAndBusWidth) {
  Lan lan(0x294C, 0x02A80390);  // MAC type 20
  std::string log = gigtest::Messages([&] {
    EXPECT_FALSE(quon_get_ilvr_lock_loss_workaround_pelk8lan(lan.hw()));
    quon_set_ilvr_lock_loss_workaround_pelk8lan(lan.hw(), true);
  });
  EXPECT_NE(log.find("Workaround applies to PELK8 only.\n"), std::string::npos);
  EXPECT_FALSE(quon_pelk8lan_of(lan.hw())->ilvr_lock_loss_workaround_enabled);
  ASSERT_EQ(lan.hw()->mac.ops.get_bus_info(lan.hw()), QUON_SUCCESS);
  EXPECT_NE(lan.hw()->bus.width, 0u) << "a width the bus does not report is one lane";
}

TEST(GigsrvHwctl, LockLossAtGigabitResetsThePhyTenTimesThenTurnsGigabitOff) {
  Adapter a("gigabit.phy_id = 0x02A80390\nfault.gigabit.ilvr_lock_loss = 1\n", 0x1049);
  ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
  ASSERT_EQ(quon_init_phy_params(a.hw()), QUON_SUCCESS);
  quon_hw *hw = a.hw();
  // The lock loss matters at gigabit speed, so the link has to be up first. Recording starts after
  // the wait, which keeps resets from the set-up out of the count.
  ZylDelayMilliseconds(400);  // the link is up at 1000 Mb/s
  a.f().StartRecording();
  uint64_t start = gigtest::NowUs();
  uint16_t speed = 0, duplex = 0;
  EXPECT_EQ(hw->mac.ops.get_link_up_info(hw, &speed, &duplex), QUON_ERR_PHY);
  // Ten resets at 5 ms apiece make at least 50 ms.
  EXPECT_GE(gigtest::NowUs() - start, 10u * 5000);
  int resets = 0;
  // A write of QUON_CTRL with bit 31 set is one PHY reset; the condition adds 1 or 0.
  for (const auto &t : a.f().StopRecording()) resets += t.write && t.offset == QUON_CTRL && (t.value & (1u << 31));
  EXPECT_EQ(resets, 10);
  EXPECT_EQ(a.f().Peek(QUON_PHY_CTRL) & 0x48u, 0x48u) << "gigabit off in every power state";
}

}  // namespace

