// The 10/100 PHY and link: the management bus, link reset with
// auto-negotiation, forced speed and loopback, the fiber board, link
// state, LED and the link-change indication.
#include "demby_fixture.h"

using namespace dembytest;
using sim::nic::fastether::PhyRegister;

namespace {

// Tests start from the adapter's current settings and change just the fields they are about, so a
// link reset sees ordinary values in the rest.
ZylLinkSettings Settings(ZYL_ADAPTER *a) {
  ZylLinkSettings s = {};
  EXPECT_EQ(ZylGetLinkSettings(a, &s), 0u);
  return s;
}

}  // namespace

TEST(DembyLink, PhyRegistersOverTheManagementBus) {
  // Opened with no level flags: PHY access has to work without rings, EEPROM sizing or a started
  // adapter.
  Adapter ad(Nic(0x1229), 0);
  ASSERT_EQ(ad.status, 0u);
  uint32_t id = 0;
  EXPECT_EQ(ZylGetPhyId(ad.a, &id), 0u);
  EXPECT_EQ(id, 0x02A80330u);
  EXPECT_EQ(ZylWritePhyRegister16(ad.a, kDembyPhyLed, 0x1234), 0u);
  uint16_t value = 0;
  EXPECT_EQ(ZylReadPhyRegister16(ad.a, kDembyPhyLed, &value), 0u);
  EXPECT_EQ(value, 0x1234);
  // Paged access reaches the same registers through the layer.
  EXPECT_EQ(ZylReadPhyRegister16Ex(ad.a, 0, kDembyPhyLed, &value), 0u);
  EXPECT_EQ(value, 0x1234);
  // Calls the module's function directly, past the layer's entry point, to check its own answer to
  // a null out-pointer: status 1.
  EXPECT_EQ(ZylDembyReadPhyRegister16(ad.a, kDembyPhyLed, nullptr), 1u);
  EXPECT_EQ(ZylGetPhyType(ad.a), 1);
  EXPECT_EQ(ZylGetMediaType(ad.a), 0u);
}

TEST(DembyLink, AutoNegotiatedLink) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ZylLinkState state = {};
  state.Size = sizeof(state);
  EXPECT_EQ(ZylResetLink(ad.a, nullptr, &state), 0u) << "a reset on a stopped adapter starts it";
  EXPECT_EQ(ad.P()->AdapterStarted, 1);
  EXPECT_EQ(state.LinkEstablished, 1);
  // Speeds are one bit per mode: 1 is 10 half, 2 is 10 full, 4 is 100 half and 8 is 100 full. The
  // same bits combine into the advertised mask, so 3 offers both 10 Mb/s modes and 15 offers all
  // four.
  EXPECT_EQ(state.LinkSpeedDuplex, 8u);
  EXPECT_EQ(state.MediaPresent, 1);
  EXPECT_EQ(state.MediaType, 0u);

  // 10 Mb/s only: the link resolves to 10 full.
  ZylLinkSettings s = Settings(ad.a);
  s.AutoNegAdvertisedSpeedDuplex = kDembySpeed10Half | kDembySpeed10Full;
  EXPECT_EQ(ZylResetLink(ad.a, &s, &state), 0u);
  EXPECT_EQ(state.LinkSpeedDuplex, 2u);
  // Masked to the ability bits, so this proves that the 100 Mb/s modes were withdrawn as well as
  // that the 10 Mb/s modes are offered.
  EXPECT_EQ(PhyRegister(ad.F(), kDembyPhyAdvertise) & kDembyPhyAdvertiseAbilities,
            kDembyPhyAdvertise10Half | kDembyPhyAdvertise10Full);
  EXPECT_EQ(Settings(ad.a).AutoNegAdvertisedSpeedDuplex, 3u) << "the request is remembered";

  sim::nic::fastether::SetLinkPartner(ad.F(), false);
  EXPECT_EQ(ZylResetLink(ad.a, nullptr, nullptr), kNoLink);
  EXPECT_TRUE(ZylCheckLinkStatusChange(ad.a));
  EXPECT_FALSE(ZylCheckLinkStatusChange(ad.a)) << "reading it back cleared the indication";
}

TEST(DembyLink, FlowControlSettings) {
  // The set and clear masks name the bits of the flow byte that must be 1 and 0 afterwards; bits
  // in neither mask are not checked. Mode 3, for example, needs 0x18 set and 0x04 clear, while
  // mode 1 says nothing about 0x10. Mode 7 is out of range and must be refused with status 1.
  struct Case {
    uint32_t mode;
    bool pause;
    uint8_t set, clear;
    ZYL_STATUS status;
  } cases[] = {{0, false, 0x04, 0x18, 0}, {1, true, 0x0C, 0x00, 0}, {2, true, 0x00, 0x04, 0},
               {3, true, 0x18, 0x04, 0}, {7, true, 0x00, 0x00, 1}};
  for (const Case &c : cases) {
    Adapter ad;
    ASSERT_EQ(ad.status, 0u);
    ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
    ZylLinkSettings s = Settings(ad.a);
    s.AutoNegAdvertisedFlowControl = c.mode;
    // Kept so that the refused mode can be shown to leave the byte as it was, which its empty
    // masks alone would not prove.
    uint8_t before = ad.P()->ConfigByteMap[kDembyConfigFlowByte];
    EXPECT_EQ(_ZylDembySetFlowControl(ad.a, &s), c.status);
    uint8_t after = ad.P()->ConfigByteMap[kDembyConfigFlowByte];
    EXPECT_EQ(after & c.set, c.set) << c.mode;
    EXPECT_EQ(after & c.clear, 0) << c.mode;
    if (c.status != 0) {
      EXPECT_EQ(after, before);
    }
    EXPECT_EQ((PhyRegister(ad.F(), kDembyPhyAdvertise) & kDembyPhyAdvertisePause) != 0, c.pause) << c.mode;
  }
  // Through a link reset the map reaches the controller.
  Adapter ad;
  ZylLinkSettings s = Settings(ad.a);
  s.AutoNegAdvertisedFlowControl = 3;
  EXPECT_EQ(ZylResetLink(ad.a, &s, nullptr), 0u);
  // Reads the configuration the controller model took, where the loop above looked at the
  // adapter's own map. The mask 0x1C covers the three bits of the table, so 0x18 means both upper
  // bits set and 0x04 clear.
  EXPECT_EQ(sim::nic::fastether::Configuration(ad.F(), nullptr)[kDembyConfigFlowByte] & 0x1C, 0x18);
  EXPECT_NE(PhyRegister(ad.F(), kDembyPhyControl) & kDembyPhyControlAutoNeg, 0);
}

TEST(DembyLink, ForcedSpeed) {
  // The control column is the PHY control register under 0x3100, which is speed (0x2000),
  // auto-negotiation (0x1000) and duplex (0x0100). No row has 0x1000, so forcing a speed must also
  // turn negotiation off.
  struct Case {
    uint32_t forced;
    uint16_t control;
    bool full;
    ZYL_STATUS status;
  } cases[] = {{1, 0x0000, false, 0}, {2, 0x0100, true, 0}, {4, 0x2000, false, 0}, {8, 0x2100, true, 0},
               {0x30, 0x2100, true, 1}};
  for (const Case &c : cases) {
    Adapter ad;
    ASSERT_EQ(ad.status, 0u);
    ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
    ZylLinkSettings s = Settings(ad.a);
    s.AutoNegEnabled = 0;
    // Forcing 100 full first gives each case a known start of 0x2100 with full duplex on. Case 1
    // then has to clear both bits to reach 0x0000, and the refused value 0x30 has to leave 0x2100
    // standing.
    s.ForcedSpeedDuplex = 8;
    _ZylDembySetForcedSpeedDuplex(ad.a, &s);
    s.ForcedSpeedDuplex = c.forced;
    EXPECT_EQ(_ZylDembySetForcedSpeedDuplex(ad.a, &s), c.status);
    EXPECT_EQ(PhyRegister(ad.F(), kDembyPhyControl) & 0x3100, c.control) << c.forced;
    EXPECT_EQ((ad.P()->ConfigByteMap[kDembyConfigFlowByte] & kDembyConfigFullDuplex) != 0, c.full);
  }
  // The same request through the whole link reset, on an adapter that was not started first.
  Adapter ad;
  ZylLinkSettings s = Settings(ad.a);
  s.AutoNegEnabled = 0;
  s.ForcedSpeedDuplex = 4;
  ZylLinkState state = {};
  EXPECT_EQ(ZylResetLink(ad.a, &s, &state), 0u);
  EXPECT_EQ(state.LinkSpeedDuplex, 4u) << "forced: the requested speed";
}

TEST(DembyLink, LoopbackModes) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ZylLinkSettings s = Settings(ad.a);
  s.LoopbackMode = kDembyLoopbackPhy;
  ZylLinkState state = {};
  ZylResetLink(ad.a, &s, &state);
  // Compared without a mask: in PHY loopback no other bit of the control register may be set,
  // auto-negotiation included.
  EXPECT_EQ(PhyRegister(ad.F(), kDembyPhyControl), kDembyPhyControlLoopback);
  EXPECT_EQ(sim::nic::fastether::Configuration(ad.F(), nullptr)[kDembyConfigLoopbackByte] & 0xC0, 0xC0);
  EXPECT_EQ(ZylGetLinkState(ad.a, &state), kNoLink) << "no speed while looping back";
  EXPECT_EQ(state.LoopbackMode, 2u);

  // Loopback 0 removes it and sets the link up; the record comes back with 0xFFFF.
  s.LoopbackMode = kDembyLoopbackNone;
  EXPECT_EQ(ZylResetLink(ad.a, &s, &state), 0u);
  // The reset writes to the caller's record, so a test that wants loopback again has to set the
  // mode anew, as the external case below does.
  EXPECT_EQ(s.LoopbackMode, 0xFFFFu);
  EXPECT_EQ(PhyRegister(ad.F(), kDembyPhyControl) & kDembyPhyControlLoopback, 0);
  EXPECT_EQ(sim::nic::fastether::Configuration(ad.F(), nullptr)[kDembyConfigLoopbackByte] & 0xC0, 0);
  EXPECT_EQ(state.LoopbackMode, 0u);
  EXPECT_EQ(state.LinkSpeedDuplex, 8u);

  // External loopback waits for the link, and says when it never comes.
  sim::nic::fastether::SetLinkPartner(ad.F(), false);
  // Calls the loopback step directly rather than through a link reset, so the status is that of
  // the step itself. With the partner gone it gives up with no link; once the partner is back the
  // same request succeeds.
  s.LoopbackMode = kDembyLoopbackExternal;
  EXPECT_EQ(_ZylDembySetLoopbackMode(ad.a, &s), kNoLink);
  sim::nic::fastether::SetLinkPartner(ad.F(), true);
  EXPECT_EQ(_ZylDembySetLoopbackMode(ad.a, &s), 0u);
}

// On the special PHYs the forced speed of external loopback stands.
TEST(DembyLink, SpecialPhyExternalLoopbackKeepsForcedSpeed) {
  Adapter ad(Nic(0x1229) + "fastether.phy_id = 0x154061\n");
  ASSERT_EQ(ad.status, 0u);
  ZylLinkSettings s = Settings(ad.a);
  s.ForcedSpeedDuplex = 4;
  s.LoopbackMode = kDembyLoopbackExternal;
  EXPECT_EQ(_ZylDembySetLoopbackMode(ad.a, &s), 0u);
  // Forced value 4 is 100 half: the speed bit alone, with duplex and auto-negotiation clear.
  EXPECT_EQ(PhyRegister(ad.F(), kDembyPhyControl) & 0x3100, 0x2000);
  ZylLinkState state = {};
  // Changes the adapter's record by hand instead of through a link reset, which would set up the
  // PHY again. The state is then read with the forced external loopback still in the PHY.
  ad.P()->LoopbackMode = kDembyLoopbackUnchanged;
  EXPECT_EQ(ZylGetLinkState(ad.a, &state), 0u);
  EXPECT_EQ(state.LinkEstablished, 1) << "the link bit of register 17";
}

TEST(DembyLink, FiberBoard) {
  // The device id is the ordinary one; the subsystem pair 0x0E11 and 0xB0E1 is what makes this a
  // fiber board.
  Adapter ad(Nic(0x1229, 8, 0x0E11, 0xB0E1));
  ASSERT_EQ(ad.status, 0u);
  EXPECT_EQ(ZylGetPhyType(ad.a), 0);
  EXPECT_EQ(ZylGetMediaType(ad.a), 1u);
  uint32_t capabilities = 0;
  EXPECT_EQ(ZylGetLinkCapabilities(ad.a, &capabilities), 0u);
  EXPECT_EQ(capabilities, 8u);
  ZylLinkSettings s = Settings(ad.a);
  // Asks for 10 half, which this board can't do. The reset must override the request and write
  // what it used, forced 100 full, back into the caller's record.
  s.AutoNegAdvertisedSpeedDuplex = 1;
  ZylLinkState state = {};
  EXPECT_EQ(ZylResetLink(ad.a, &s, &state), 0u);
  EXPECT_EQ(s.AutoNegEnabled, 0) << "fiber is never auto-negotiated";
  EXPECT_EQ(s.ForcedSpeedDuplex, 8u);
  EXPECT_EQ(state.LinkSpeedDuplex, 8u);
  // Of the two bits under 0xC0 the upper one must be set and the lower one clear.
  EXPECT_EQ(PhyRegister(ad.F(), kDembyPhyFiber) & 0xC0, 0x80);
}

TEST(DembyLink, CopperCapabilities) {
  Adapter copper;
  uint32_t capabilities = 0;
  EXPECT_EQ(ZylGetLinkCapabilities(copper.a, &capabilities), 0u);
  EXPECT_EQ(capabilities, 15u);
}

TEST(DembyLink, Led) {
  // The PHY id decides which LED register is written and with what values: the default PHY takes 4
  // or 5 in one register, and 0x4DD061 takes 0x55 or 0 in another. On the default PHY mode 2 gives
  // the same value as mode 0.
  struct Case {
    uint32_t phyId;
    uint8_t mode;
    uint32_t reg;
    uint16_t value;
  } cases[] = {{0x02A80330, 1, kDembyPhyLed, 4},        {0x02A80330, 0, kDembyPhyLed, 5},
               {0x02A80330, 2, kDembyPhyLed, 5},        {0x4DD061, 1, kDembyPhySpecialLed, 0x55},
               {0x4DD061, 0, kDembyPhySpecialLed, 0}};
  for (const Case &c : cases) {
    char ini[64];
    snprintf(ini, sizeof(ini), "fastether.phy_id = 0x%X\n", c.phyId);
    Adapter ad(Nic(0x1229, 5) + ini, 0);
    ASSERT_EQ(ad.status, 0u);
    EXPECT_EQ(ZylSetLed(ad.a, c.mode), 0u);
    EXPECT_EQ(PhyRegister(ad.F(), c.reg), c.value) << std::hex << c.phyId << " mode " << (int)c.mode;
  }
}

TEST(DembyLink, PauseTimeAndMacAddress) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  EXPECT_EQ(ZylSetFlowControlPauseTime(ad.a, 0x1234), 0u);
  // Stored low byte first: 0x1234 becomes 0x34, then 0x12.
  EXPECT_EQ(ad.P()->PauseTimeSetting[0], 0x34);
  EXPECT_EQ(ad.P()->PauseTimeSetting[1], 0x12);
  ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
  // Starts at 1 so that the expected 0 must come from the call. The time set above does not come
  // back here, because the getter reads a different place from the one the setter fills.
  uint32_t pause = 1;
  EXPECT_EQ(ZylGetFlowControlPauseTime(ad.a, &pause), 0u);
  EXPECT_EQ(pause, 0u) << "the copy of configuration byte 16";
  uint8_t mac[6];
  EXPECT_EQ(ZylReadAdapterMacAddress(ad.a, mac), 0u);
  EXPECT_EQ(mac[1], 0xAA);
  EXPECT_EQ(mac[5], 0x56);
  EXPECT_EQ(ZylDembyReadAdapterMacAddress(ad.a, nullptr), 1u);
}
