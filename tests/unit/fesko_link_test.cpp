// The first 10-gigabit module's link slots: reset with flow control and
// loopback, link state and settings, LED and pause time.
#include "fesko_fixture.h"

namespace {

using namespace feskotest;

using FeskoLink = Fesko;

TEST_F(FeskoLink, ResetWithoutArgumentsProgramsNothing) {
  ASSERT_EQ(Open(), 0u);
  Model().StartRecording();
  EXPECT_EQ(ZylResetLink(adapter_, nullptr, nullptr), 0u);
  // Only writes are counted; reading the link state is allowed.
  EXPECT_TRUE(testbed::Writes(Model().StopRecording()).empty());
  Board("firstxg.link = false\n");
  ASSERT_EQ(Open(), 0u);
  EXPECT_EQ(ZylResetLink(adapter_, nullptr, nullptr), kNoLink);
}

TEST_F(FeskoLink, LoopbackAndFlowControlRequests) {
  ASSERT_EQ(Open(), 0u);
  ZylLinkSettings s = adapter_->LinkSettings;
  s.LoopbackMode = 1;
  // Flow control 1 is receive, 2 is transmit and 3 is both.
  s.AutoNegAdvertisedFlowControl = 3;
  ZylLinkState state = {};
  state.Size = sizeof(state);
  EXPECT_EQ(ZylResetLink(adapter_, &s, &state), 0u);
  EXPECT_NE(Reg(wimba::kCtrl) & wimba::kCtrlMacLoopback, 0u);
  EXPECT_NE(Reg(wimba::kLoopbackControl) & wimba::kLoopbackControlMac, 0u);
  EXPECT_EQ(Reg(wimba::kCtrl) & (wimba::kCtrlFlowReceive | wimba::kCtrlFlowTransmit), 0u)
      << "a loopback request leaves flow control as it was";
  EXPECT_EQ(state.LoopbackMode, 1u);
  EXPECT_EQ(state.LinkEstablished, 1);
  EXPECT_EQ(state.LinkSpeedDuplex, 0x80u);
  // The control register has neither flow bit set at this point, so the reported 3 does not come
  // from those bits.
  EXPECT_EQ(state.LinkFlowControl, 3u);
  EXPECT_EQ(state.MediaType, 1u);

  // Request 0 switches loopback off and, unlike request 1, also programs the flow control asked
  // for, so both flow bits appear now.
  s.LoopbackMode = 0;
  EXPECT_EQ(ZylResetLink(adapter_, &s, nullptr), 0u);
  EXPECT_EQ(Reg(wimba::kCtrl) & wimba::kCtrlMacLoopback, 0u);
  EXPECT_EQ(Reg(wimba::kCtrl) & (wimba::kCtrlFlowReceive | wimba::kCtrlFlowTransmit),
            wimba::kCtrlFlowReceive | wimba::kCtrlFlowTransmit);
  EXPECT_EQ(adapter_->LinkSettings.AutoNegAdvertisedFlowControl, 3u);

  // The accepted requests are 0, 1 and 0xFF, so 2 is refused, with the same status as a bad
  // handle.
  s.LoopbackMode = 2;
  EXPECT_EQ(ZylResetLink(adapter_, &s, nullptr), kHandleInvalid) << "an unknown loopback request";
}

TEST_F(FeskoLink, NoLinkAfterTheResetStillStoresTheSettings) {
  Board("firstxg.link = false\n");
  ASSERT_EQ(Open(), 0u);
  ZylLinkSettings s = adapter_->LinkSettings;
  s.AutoNegAdvertisedFlowControl = 2;
  // 0xFF leaves loopback as it is, but flow control is still programmed.
  s.LoopbackMode = 0xFF;
  ZylLinkState state = {};
  // The missing link is reported only after the work is done: the state is filled in, the settings
  // are stored and the transmit flow bit is set. A caller must not take this status to mean that
  // nothing changed.
  EXPECT_EQ(ZylResetLink(adapter_, &s, &state), kNoLink);
  EXPECT_EQ(state.LinkEstablished, 0);
  EXPECT_EQ(state.MediaPresent, 0);
  EXPECT_EQ(state.LinkSpeedDuplex, 0xFFFFu);
  EXPECT_EQ(adapter_->LinkSettings.AutoNegAdvertisedFlowControl, 2u);
  EXPECT_NE(Reg(wimba::kCtrl) & wimba::kCtrlFlowTransmit, 0u);
}

TEST_F(FeskoLink, SettingsReportTheSharedCodesView) {
  ASSERT_EQ(Open(), 0u);
  ZylLinkSettings s = {};
  // A marker value, to show that the call fills in the other fields and skips this one.
  s.ForcedSpeedDuplex = 0x1234;
  EXPECT_EQ(ZylGetLinkSettings(adapter_, &s), 0u);
  EXPECT_EQ(s.Size, 28u);
  EXPECT_EQ(s.AutoNegEnabled, 1);
  EXPECT_EQ(s.AutoNegAdvertisedSpeedDuplex, 0x80u);
  EXPECT_EQ(s.AutoNegAdvertisedFlowControl, 0u);
  EXPECT_EQ(s.LoopbackMode, 0u);
  EXPECT_EQ(s.ForcedSpeedDuplex, 0x1234u) << "the caller's forced speed stays";
  EXPECT_EQ(ZylFeskoGetLinkSettings(adapter_, nullptr), 1u);
  EXPECT_EQ(ZylFeskoGetLinkState(adapter_, nullptr), 1u);
  EXPECT_EQ(ZylFeskoGetLinkState(nullptr, &s), kHandleInvalid);
}

TEST_F(FeskoLink, LedPauseTimeAndLinkChange) {
  ASSERT_EQ(Open(), 0u);
  EXPECT_EQ(ZylSetLed(adapter_, 0), 0u);
  // The register bit means off, so LED request 0 sets it and request 1 clears it.
  EXPECT_NE(Reg(wimba::kCtrl) & wimba::kCtrlLedOff, 0u);
  EXPECT_EQ(ZylSetLed(adapter_, 1), 0u);
  EXPECT_EQ(Reg(wimba::kCtrl) & wimba::kCtrlLedOff, 0u);
  EXPECT_EQ(ZylSetFlowControlPauseTime(adapter_, 0x10680), 0u);
  // Starts at 1 so that the 0 expected below must have been written by the call.
  uint32_t pause = 1;
  EXPECT_EQ(ZylGetFlowControlPauseTime(adapter_, &pause), 0u);
  EXPECT_EQ(pause, 0u) << "the device sees it at the next flow-control set-up";
  ZylLinkSettings s = adapter_->LinkSettings;
  // The pause time reaches the device only in the modes that transmit pause frames, 2 and 3, so
  // mode 0 or 1 would leave the register at 0.
  s.AutoNegAdvertisedFlowControl = 2;
  s.LoopbackMode = 0xFF;
  ASSERT_EQ(ZylResetLink(adapter_, &s, nullptr), 0u);
  EXPECT_EQ(ZylGetFlowControlPauseTime(adapter_, &pause), 0u);
  // The register takes 16 bits, so 0x10680 arrives as 0x680.
  EXPECT_EQ(pause, 0x680u);
  // Puts the link-change cause in place as the device would; the first check reads and so clears
  // it, and the second finds nothing.
  Model().Poke(wimba::kIcr, wimba::kIcrLinkChange);
  EXPECT_TRUE(ZylCheckLinkStatusChange(adapter_));
  EXPECT_FALSE(ZylCheckLinkStatusChange(adapter_)) << "the cause cleared when read";
  uint64_t physical = 0;
  EXPECT_EQ(ZylGetRegisterWindow(adapter_, &physical), adapter_->RegisterBase);
  EXPECT_EQ(physical, Model().BarBase(0));
  EXPECT_EQ(ZylGetIoPortBase(adapter_), Model().BarBase(1));
}

}  // namespace
