// Copper link set-up and flow-control resolution against the PHY model:
// the local advertisement and the partner's pause bits give the mode the
// MAC is forced to.
#include "giglink_fixture.h"

namespace {

using gigtest::Adapter;

constexpr uint32_t kCtrl = 0x0000, kStatus = 0x0008;
constexpr uint32_t kRfce = 1u << 27, kTfce = 1u << 28;

struct FcCase {
  quon_fc_mode wanted;
  int partnerPause;   // bit 0 symmetric, bit 1 asymmetric
  int partner;        // speed/duplex abilities
  quon_fc_mode resolved;
};

TEST(GigLinkFlowControl, ResolutionAfterAutonegotiation) {
  const FcCase cases[] = {
      {quon_fc_full, 3, 0x2F, quon_fc_full},          // P|A and P|A, full asked
      {quon_fc_rx_pause, 3, 0x2F, quon_fc_rx_pause},  // P|A and P|A, full not asked
      {quon_fc_full, 1, 0x2F, quon_fc_full},          // P|A and P
      {quon_fc_tx_pause, 3, 0x2F, quon_fc_tx_pause},  // A and P|A
      {quon_fc_tx_pause, 1, 0x2F, quon_fc_none},      // A and P
      {quon_fc_full, 2, 0x2F, quon_fc_rx_pause},      // P|A and A
      {quon_fc_rx_pause, 2, 0x2F, quon_fc_rx_pause},  // P|A and A
      {quon_fc_none, 3, 0x2F, quon_fc_none},          // nothing and P|A
      {quon_fc_full, 0, 0x2F, quon_fc_none},          // P|A and nothing
      {quon_fc_tx_pause, 2, 0x2F, quon_fc_none},      // A and A
      {quon_fc_full, 3, 0x04, quon_fc_none},          // half duplex turns pause off
  };
  for (const FcCase &c : cases) {
    char ini[96];
    snprintf(ini, sizeof(ini), "gigabit.partner_pause = %d\ngigabit.partner = 0x%x\n", c.partnerPause, c.partner);
    Adapter a(ini);
    quon_hw *hw = a.hw();
    giglink::UseCopperM88(hw);
    hw->fc.wanted_mode = c.wanted;
    SCOPED_TRACE(testing::Message() << "wanted " << c.wanted << " partner pause " << c.partnerPause);
    ASSERT_EQ(quon_setup_link(hw), 0);
    EXPECT_EQ(hw->fc.current_mode, c.resolved);
    uint32_t ctrl = a.f().Peek(kCtrl);
    bool rx = c.resolved == quon_fc_rx_pause || c.resolved == quon_fc_full;
    bool tx = c.resolved == quon_fc_tx_pause || c.resolved == quon_fc_full;
    EXPECT_EQ((ctrl & kRfce) != 0, rx);
    EXPECT_EQ((ctrl & kTfce) != 0, tx);
  }
}

TEST(GigLinkFlowControl, SpeedsWatermarksAndBadModes) {
  Adapter a("gigabit.partner = 0x0F\n");
  quon_hw *hw = a.hw();
  giglink::UseCopperM88(hw);
  hw->fc.wanted_mode = quon_fc_rx_pause;
  hw->fc.rx_high_mark = 0x5000;
  hw->fc.rx_low_mark = 0x4000;
  hw->fc.xon_enabled = true;
  ASSERT_EQ(quon_setup_link(hw), 0);
  uint16_t speed = 0, duplex = 0;
  ASSERT_EQ(quon_get_speed_and_duplex(hw, &speed, &duplex), 0);
  EXPECT_EQ(speed, 100);
  EXPECT_EQ(duplex, 2);
  // Receive pause only sends no pause frames: no watermarks.
  EXPECT_EQ(a.f().Peek(0x2160), 0u);
  EXPECT_EQ(a.f().Peek(0x2168), 0u);
  EXPECT_EQ(a.f().Peek(0x0030), 0x8808u);
  hw->fc.current_mode = quon_fc_full;
  quon_set_fc_watermarks_generic(hw);
  EXPECT_EQ(a.f().Peek(0x2160), 0x80004000u);
  EXPECT_EQ(a.f().Peek(0x2168), 0x5000u);

  // A mode outside 0-3 is refused before anything is written.
  uint32_t ctrl = a.f().Peek(kCtrl);
  hw->fc.current_mode = (quon_fc_mode)255;
  a.f().StartRecording();
  EXPECT_EQ(quon_phy_setup_autoneg(hw), QUON_ERR_CONFIG);
  EXPECT_EQ(quon_force_mac_fc_generic(hw), QUON_ERR_CONFIG);
  EXPECT_EQ(quon_commit_fc_settings_generic(hw), QUON_ERR_CONFIG);
  EXPECT_TRUE(testbed::Writes(a.f().StopRecording()).size() <= 2u);  // the two advertisement reads' frames
  EXPECT_EQ(a.f().Peek(kCtrl), ctrl);
}

TEST(GigLinkFlowControl, DefaultFromTheNvm) {
  struct {
    uint16_t word;
    quon_fc_mode mode;
  } cases[] = {{0x2000, quon_fc_tx_pause}, {0x1000, quon_fc_full}, {0x3000, quon_fc_full}, {0x0000, quon_fc_none}};
  Adapter a;
  quon_hw *hw = a.hw();
  a.UseRegisterRead();
  for (auto &c : cases) {
    gigtest::gb::SetEepromWord(a.model().eeprom, 0x0F, c.word);
    EXPECT_EQ(quon_set_default_fc_generic(hw), 0);
    EXPECT_EQ(hw->fc.wanted_mode, c.mode) << c.word;
  }
  // A failing read asks for full flow control and still reports the failure.
  hw->nvm.ops.read = [](quon_hw *, uint16_t, uint16_t, uint16_t *) -> int32_t { return QUON_ERR_NVM; };
  EXPECT_EQ(quon_set_default_fc_generic(hw), QUON_ERR_NVM);
  EXPECT_EQ(hw->fc.wanted_mode, quon_fc_full);
}

TEST(GigLinkCopper, ForcedSpeedAndNoCable) {
  {
    Adapter a;
    quon_hw *hw = a.hw();
    giglink::UseCopperM88(hw);
    hw->mac.autoneg = false;
    hw->mac.forced_link_mode = 0x08;  // 100 full
    hw->fc.wanted_mode = quon_fc_full;
    ASSERT_EQ(quon_setup_link(hw), 0);
    EXPECT_EQ(hw->fc.current_mode, quon_fc_none);  // forcing turns pause off
    uint32_t status = a.f().Peek(kStatus);
    EXPECT_EQ(status & 0xC3u, 0x43u);  // link, full duplex, 100
  }
  {
    Adapter a("gigabit.partner = 0\n");
    quon_hw *hw = a.hw();
    giglink::UseCopperM88(hw);
    hw->fc.wanted_mode = quon_fc_full;
    ASSERT_EQ(quon_setup_link(hw), 0);
    bool link = true;
    EXPECT_EQ(quon_phy_has_link_generic(hw, 1, 0, &link), 0);
    EXPECT_FALSE(link);
    EXPECT_EQ(hw->fc.current_mode, quon_fc_full);  // left as requested
  }
}

TEST(GigLinkCopper, AdvertisementFollowsTheMask) {
  Adapter a;
  quon_hw *hw = a.hw();
  giglink::UseCopperM88(hw);
  hw->fc.current_mode = quon_fc_none;
  hw->phy.autoneg_advertised = 0;
  ASSERT_EQ(quon_copper_link_autoneg(hw), 0);
  EXPECT_EQ(hw->phy.autoneg_advertised, 0x2F);
  uint16_t adv = 0, gig = 0;
  ASSERT_EQ(quon_read_phy_reg(hw, 4, &adv), 0);
  ASSERT_EQ(quon_read_phy_reg(hw, 9, &gig), 0);
  EXPECT_EQ(adv & 0x0DE0, 0x01E0);
  EXPECT_EQ(gig & 0x0300, 0x0200);
  // 1000 half alone is denied: no speed bit at all.
  hw->phy.advertise_allowed = 0x1F;
  hw->phy.autoneg_advertised = 0x10;
  ASSERT_EQ(quon_phy_setup_autoneg(hw), 0);
  ASSERT_EQ(quon_read_phy_reg(hw, 4, &adv), 0);
  EXPECT_EQ(adv & 0x01E0, 0);
}

}  // namespace

namespace {

TEST(GigLinkSerdes, GivingUpAutonegotiationThenForcingThenBack) {
  Adapter a("gigabit.partner = 0\n");
  quon_hw *hw = a.hw();
  hw->phy.media_type = quon_media_type_internal_serdes;
  hw->mac.ops.check_for_link = quon_check_for_serdes_link_generic;
  hw->fc.current_mode = quon_fc_full;
  ASSERT_EQ(quon_commit_fc_settings_generic(hw), 0);
  EXPECT_EQ(a.f().Peek(0x178), 0x800001A0u);
  // No link and no /C/: the first check only notes it.
  ASSERT_EQ(quon_check_for_link(hw), 0);
  EXPECT_TRUE(hw->mac.fiber_autoneg_gave_up);
  EXPECT_EQ(a.f().Peek(kCtrl) & 0x41u, 0u);
  // The second forces the link, autonegotiation off in the word.
  ASSERT_EQ(quon_check_for_link(hw), 0);
  EXPECT_EQ(a.f().Peek(kCtrl) & 0x41u, 0x41u);
  EXPECT_EQ(a.f().Peek(0x178), 0x000001A0u);
  EXPECT_EQ(a.f().Peek(kCtrl) & (kRfce | kTfce), kRfce | kTfce);  // the mode in force
  // /C/ again while forced: autonegotiation comes back.
  a.f().Poke(0x180, 1u << 29);
  ASSERT_EQ(quon_check_for_link(hw), 0);
  EXPECT_EQ(a.f().Peek(kCtrl) & 0x40u, 0u);
  EXPECT_EQ(a.f().Peek(0x178), 0x800001A0u);
  // With autonegotiation back on, a STATUS without link reports it down.
  EXPECT_FALSE(hw->mac.serdes_link_up);
}

}  // namespace
