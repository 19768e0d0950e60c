// The hamli backplane downshift on a partner whose fastest mode never
// trains, its choice at initialisation, and the link stop for D3.
#include <gtest/gtest.h>

#include "adapters/tengig/shared/zorb_hamli.h"
#include "ten_fixture.h"

namespace {

using sim::nic::tengig::SetEepromWord;
using tentest::kGenerations;

// Runs the backplane link set-up against a modelled partner and judges it by the offers left in
// kAutoc, the kelbrin_active flag and the simulated time it took. Start opens the adapter and then
// puts the link registers and the saved settings into a known state, so it comes before any set-up
// call. TenBackplane has a partner that trains, while TenBackplaneFails adds the fault that keeps
// the fastest mode down. The last two tests look at which set-up function is chosen and at the
// register written for D3.
constexpr uint32_t kAutoc = 0x42A0;
constexpr uint32_t kAutoc2 = 0x42A8;
constexpr uint32_t kLinks = 0x42A4;
constexpr uint32_t kAnlp1 = 0x42B0;
constexpr uint32_t kFastestOffer = 1u << 16;
// The upper half carries the slower offers: the test without a slower offer keeps just 0xC000 of
// this value.
constexpr uint32_t kNegotiated = 0xC000C000u;  // both speeds offered, auto-negotiated

class TenBackplane : public tentest::Board {
 protected:
  explicit TenBackplane(const std::string &extra = "")
      : tentest::Board("nic.7 = 10:0.0 8086 10f8\n" + extra) {}
  zorb_hw *Start(uint32_t autoc) {
    zorb_hw *hw = ZylZorbHw(Open(0x10));
    sim::nic::Function &f = Model(7);
    f.Poke(kAutoc, autoc);
    f.Poke(kAnlp1, 1u << 16);  // the pipeline reset sees negotiation
    // Opening may have saved link settings already. Clearing both fields makes the next set-up
    // work from the register value poked above.
    hw->mac.orig_link_settings_stored = false;
    hw->mac.cached_autoc = 0;
    return hw;
  }
};

class TenBackplaneFails : public TenBackplane {
 protected:
  TenBackplaneFails() : TenBackplane("fault.tengig.backplane_fastest_fails = yes\n") {}
};

TEST_F(TenBackplaneFails, TheLinkComesUpWithoutTheFastestOffer) {
  zorb_hw *hw = Start(kNegotiated | kFastestOffer);
  sim::nic::Function &f = Model(7);
  // Fifteen checks of 100 ms each give the lower bound of 1,500,000 microseconds below.
  const uint64_t before = f.NowUs();
  EXPECT_EQ(zorb_setup_mac_link_kelbrin(hw, 0xA0, false), 0);
  EXPECT_TRUE(hw->phy.kelbrin_active);
  EXPECT_EQ(f.Peek(kAutoc) & kFastestOffer, 0u);
  // The speeds asked for stay recorded in full, although the link came up at the slower one.
  EXPECT_EQ(hw->phy.autoneg_advertised, 0xA0u);
  // Three set-ups of five checks each came first.
  EXPECT_GE(f.NowUs() - before, 1'500'000u);
  zorb_link_speed speed = 0;
  bool up = false;
  EXPECT_EQ(zorb_check_link(hw, &speed, &up, false), 0);
  EXPECT_TRUE(up);
  EXPECT_EQ(speed, ZORB_LINK_SPEED_1GB_FULL);
  // Later plain set-ups keep the offer out while the flag stands.
  hw->mac.cached_autoc = 0;
  EXPECT_EQ(zorb_setup_mac_link_hamli(hw, 0xA0, false), 0);
  EXPECT_EQ(f.Peek(kAutoc) & kFastestOffer, 0u);
}

TEST_F(TenBackplaneFails, WithoutASlowerOfferThereIsNoDownshift) {
  zorb_hw *hw = Start(0xC000 | kFastestOffer);
  // The call still returns 0: with nothing slower to fall back to, the offer is simply left in
  // place.
  EXPECT_EQ(zorb_setup_mac_link_kelbrin(hw, 0x80, false), 0);
  EXPECT_FALSE(hw->phy.kelbrin_active);
  EXPECT_NE(Model(7).Peek(kAutoc) & kFastestOffer, 0u);
}

TEST_F(TenBackplane, ALinkThatComesUpAtOnceKeepsItsOffer) {
  zorb_hw *hw = Start(kNegotiated | kFastestOffer);
  sim::nic::Function &f = Model(7);
  const uint64_t before = f.NowUs();
  EXPECT_EQ(zorb_setup_mac_link_kelbrin(hw, 0xA0, false), 0);
  EXPECT_FALSE(hw->phy.kelbrin_active);
  EXPECT_NE(f.Peek(kAutoc) & kFastestOffer, 0u);
  // A full round of five checks would take 500 ms, so the link was seen before the first round
  // ended.
  EXPECT_LT(f.NowUs() - before, 400'000u);
}

TEST_F(TenBackplane, NoPartnerAtAllEndsWithTheOfferBackAndTheFlagClear) {
  zorb_hw *hw = Start(kNegotiated | kFastestOffer);
  sim::nic::Function &f = Model(7);
  // Set-ups start from the settings the first reset saved.
  hw->mac.orig_autoc = kNegotiated | kFastestOffer;
  hw->mac.orig_link_settings_stored = true;
  f.Poke(kLinks, 0);
  // Success here does not mean a link: the call returns 0 with no partner, and a caller has to
  // check the link itself.
  EXPECT_EQ(zorb_setup_mac_link_kelbrin(hw, 0xA0, false), 0);
  EXPECT_FALSE(hw->phy.kelbrin_active);
  EXPECT_NE(f.Peek(kAutoc) & kFastestOffer, 0u);
}

TEST_F(TenBackplane, TheDownshiftIsChosenOnlyWhenItsModeAllows) {
  zorb_hw *hw = ZylZorbHw(Open(0x10));
  // The module opens with the downshift off.
  EXPECT_EQ(hw->mac.ops.setup_link, zorb_setup_mac_link_hamli);
  hw->phy.kelbrin_mode = 0;
  // The set-up function is chosen in this call, so a changed mode has no effect until it runs
  // again.
  zorb_init_mac_link_ops_hamli(hw);
  EXPECT_EQ(hw->mac.ops.setup_link, zorb_setup_mac_link_kelbrin);
  // Not on a fiber port.
  zorb_hw *fiber = ZylZorbHw(Open(kGenerations[1]));
  fiber->phy.kelbrin_mode = 1;
  zorb_init_mac_link_ops_hamli(fiber);
  EXPECT_NE(fiber->mac.ops.setup_link, zorb_setup_mac_link_kelbrin);
}

TEST_F(TenBackplane, TheD3StopFollowsEepromWordOneAndTheFlags) {
  const struct {
    bool manageability, keepLink, wordBit;
    bool stops;
  } rows[] = {{false, false, true, true},
              {true, false, true, false},
              {false, true, true, false},
              {false, false, false, false}};
  zorb_hw *hw = ZylZorbHw(Open(0x10));
  sim::nic::Function &f = Model(7);
  for (const auto &r : rows) {
    // Cleared for each row, so that a stop written by an earlier row cannot pass for one of this
    // row.
    f.Poke(kAutoc2, 0);
    // 0xFFFD sets every bit except bit 1, which shows that this bit alone in the word decides.
    SetEepromWord(f, 1, r.wordBit ? 0x0002 : 0xFFFD);
    hw->mng_fw_enabled = r.manageability;
    hw->wol_enabled = r.keepLink;
    zorb_stop_mac_link_on_d3_hamli(hw);
    EXPECT_EQ(f.Peek(kAutoc2), r.stops ? 0x50000000u : 0u) << r.manageability << r.keepLink << r.wordBit;
  }
}

}  // namespace
