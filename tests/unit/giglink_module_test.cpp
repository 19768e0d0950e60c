// The gigabit module through the adapter layer: opening with its init
// flags, the slots it fills per MAC id, start, link, stop and release, and
// the maximum frame size that the packet buffer split allows.
#include "adapters/gigabit/corla_init.h"
#include "giglink_open.h"
#include "testbed_accounting.h"

namespace {

using testbed::Outstanding;

using giglink::Open;

TEST(GigLinkOpen, BothAccessFlagsAreRefusedBeforeAnyAllocation) {
  paltest::Board board;
  board.Start("nic.0 = 3:0.0 8086 10c9\n");
  ZylDeviceLocation location = adaptertest::Plain(3, 0, 0);
  ZYL_ADAPTER record;
  memset(&record, 0, sizeof(record));
  ZYL_ADAPTER *handle = &record;
  ZYL_DEVICE device;
  memset(&device, 0, sizeof(device));
  device.DeviceId = 0x10C9;
  Outstanding before = Outstanding::Now();
  // The handle check comes first; a record the layer does not know fails it.
  EXPECT_EQ(ZylCorlaInitializeAdapter(location, &device, &handle, 0x3), ZylStatusAdapterHandleInvalid());
  EXPECT_EQ(ZylCorlaInitializeAdapter(location, nullptr, &handle, 0x3), 1u);
  // Through the layer, with a real record.
  ZYL_ADAPTER *opened = nullptr;
  EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &opened, 0x3), 1u);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(ZylReleaseAdapter(opened), 0u);
  EXPECT_EQ(testbed::LeakReport(before, Outstanding::Now()), "");
}

TEST(GigLinkOpen, OnlyMacId62GetsItsOwnSlots) {
  struct {
    uint16_t device;
    uint64_t macId;
  } cases[] = {{0x10C9, 62}, {0x10A7, 60}, {0x150E, 64}, {0x1521, 65}, {0x105E, 20}, {0x1533, 68}};
  for (auto &c : cases) {
    Open a(c.device, 0);
    ASSERT_EQ(a.status, 0u) << std::hex << c.device;
    EXPECT_EQ(a.handle->MacType, c.macId);
    const ZylAdapterFunctionTable &op = a.handle->Operations;
    bool own = c.macId == 62;
    EXPECT_EQ(op.EnableVirtualDevices != nullptr, own) << c.macId;        // slot 237
    EXPECT_EQ(op.GetVirtualFunctionList != nullptr, own) << c.macId;      // slot 238
    EXPECT_EQ(op.SetFifoSize != nullptr, own) << c.macId;                 // slot 230
    EXPECT_EQ(op.ReadExtendedConfigValue != nullptr, own) << c.macId;     // slot 243
    EXPECT_EQ(op.GetNumOfSupportedVfs != nullptr, own) << c.macId;        // slot 256
    EXPECT_EQ(op.ReadMacRegister32, _ZylCorlaReadMacRegister32);
    EXPECT_EQ(op.ReadMacRegister16, nullptr);
    EXPECT_EQ(op.ResetLink, ZylCorlaResetLink);
  }
  // The I/O BAR's accessors when asked for.
}

TEST(GigLinkOpen, TheIoBarWhenAskedFor) {
  Open io(0x10C9, 0x2);
  ASSERT_EQ(io.status, 0u);
  EXPECT_EQ(io.handle->Operations.ReadMacRegister32, _ZylCorlaReadMacRegisterIo32);
  uint32_t value = 0;
  EXPECT_EQ(ZylReadMacRegister32(io.handle, 0x5400, &value), 0u);
  EXPECT_EQ(value, 0x00000002u);  // the station address, through the address/data pair
  // A dword that would run past the register set is refused as the memory
  // form refuses it; the last whole one is read and written.
  for (uint32_t back = 1; back <= 8; ++back) {
    uint32_t offset = 0x20000 - back;
    ZYL_STATUS expected = back >= 4 ? 0u : 0xC86A2006u;
    EXPECT_EQ(ZylReadMacRegister32(io.handle, offset, &value), expected) << back;
    EXPECT_EQ(ZylWriteMacRegister32(io.handle, offset, 0), expected) << back;
  }
}

TEST(GigLinkOpen, QueueCountsAndAStoppedAdapter) {
  {
    Open a(0x10C9, 0);
    ASSERT_EQ(a.status, 0u);
    EXPECT_EQ(a.module()->tx_queue_count, 16u);
    EXPECT_EQ(a.module()->rx_queue_count, 16u);
    EXPECT_EQ(a.handle->Stopped, 1);
    EXPECT_TRUE(a.module()->hw.phy.reset_blocked);  // no PHY resets without bit 28
  }
  Open b(0x1521, 0x10000000);
  ASSERT_EQ(b.status, 0u);
  EXPECT_EQ(b.module()->tx_queue_count, 8u);
  EXPECT_FALSE(b.module()->hw.phy.reset_blocked);
}

TEST(GigLinkLifecycle, StartLinkStopRelease) {
  Open a(0x10C9, 0x10000000, "gigabit.partner = 0x0F\n");
  ASSERT_EQ(a.status, 0u);
  quon_hw *hw = &a.module()->hw;
  giglink::UseCopperM88(hw);
  ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
  EXPECT_EQ(a.handle->Stopped, 0);
  EXPECT_EQ(a.handle->Started, 1);  // flags 0x10000000 ask for the hardware set-up
  // A second start leaves the hardware alone.
  (*sim::nic::FunctionOf(0)).StartRecording();
  EXPECT_EQ(ZylStartAdapter(a.handle), 0u);
  EXPECT_TRUE((*sim::nic::FunctionOf(0)).StopRecording().empty());

  ZylLinkSettings settings;
  ASSERT_EQ(ZylGetLinkSettings(a.handle, &settings), 0u);
  EXPECT_EQ(settings.AutoNegEnabled, 1);  // autonegotiate
  // The generation that makes this adapter copper is not set up here, so
  // the opening chose the fibre defaults; ask for what copper advertises.
  settings.AutoNegAdvertisedSpeedDuplex = 0x2F;
  settings.AutoNegAdvertisedFlowControl = quon_fc_full;
  settings.WaitForLink = 1;
  ZylLinkState state;
  memset(&state, 0, sizeof(state));
  state.Size = sizeof(state);
  ASSERT_EQ(ZylResetLink(a.handle, &settings, &state), 0u);
  EXPECT_EQ(state.LinkEstablished, 1);
  EXPECT_EQ(state.LinkSpeedDuplex, 0x08u);  // the partner stops at 100 full
  EXPECT_EQ(state.LinkFlowControl, (uint32_t)quon_fc_full);
  EXPECT_EQ(state.MediaType, 0u);
  EXPECT_EQ(state.LoopbackMode, 0u);

  ASSERT_EQ(ZylStopAdapter(a.handle), 0u);
  EXPECT_EQ(a.handle->Stopped, 1);
}

TEST(GigLinkLifecycle, NoCableMeansNoLink) {
  Open a(0x10C9, 0x10000000, "gigabit.partner = 0\n");
  ASSERT_EQ(a.status, 0u);
  giglink::UseCopperM88(&a.module()->hw);
  ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
  ZylLinkState state;
  memset(&state, 0, sizeof(state));
  EXPECT_EQ(ZylResetLink(a.handle, nullptr, &state), ZylStatusOf(0x2008, "Adapter has no link"));
  EXPECT_EQ(state.LinkEstablished, 0);
  EXPECT_EQ(state.LinkSpeedDuplex, kZylLinkNone);
  // Entering a loopback mode is not in this build: refused, no link.
  ZylLinkSettings settings;
  ZylGetLinkSettings(a.handle, &settings);
  settings.LoopbackMode = 1;
  EXPECT_EQ(ZylResetLink(a.handle, &settings, nullptr), ZylStatusOf(0x2008, "Adapter has no link"));
}

TEST(GigLinkLifecycle, OnlyNewSettingsChangeTheFlowControlAskedFor) {
  Open a(0x10C9, 0x10000000, "gigabit.partner = 0\n");
  ASSERT_EQ(a.status, 0u);
  quon_hw *hw = a.hw();
  giglink::UseCopperM88(hw);
  ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
  // The last link settled on less than was asked for; a renegotiation
  // without settings asks for the stored request again.
  hw->fc.wanted_mode = quon_fc_full;
  hw->fc.current_mode = quon_fc_rx_pause;
  ZylLinkState state = {};
  state.Size = sizeof(state);
  EXPECT_EQ(ZylResetLink(a.handle, nullptr, &state), ZylStatusOf(0x2008, "Adapter has no link"));
  EXPECT_EQ(hw->fc.wanted_mode, quon_fc_full);
  EXPECT_EQ(hw->fc.current_mode, quon_fc_full);
  // New settings' mode becomes the request.
  ZylLinkSettings settings;
  ASSERT_EQ(ZylGetLinkSettings(a.handle, &settings), 0u);
  settings.AutoNegAdvertisedFlowControl = quon_fc_tx_pause;
  EXPECT_EQ(ZylResetLink(a.handle, &settings, &state), ZylStatusOf(0x2008, "Adapter has no link"));
  EXPECT_EQ(hw->fc.wanted_mode, quon_fc_tx_pause);
  EXPECT_EQ(hw->fc.current_mode, quon_fc_tx_pause);
}

// Speed and duplex as a shared-code query leaves them, whatever it answers.
int32_t g_speedStatus;
uint16_t g_speed, g_duplex;
int32_t FakeLinkUpInfo(quon_hw *, uint16_t *speed, uint16_t *duplex) {
  *speed = g_speed;
  *duplex = g_duplex;
  return g_speedStatus;
}

TEST(GigLinkLifecycle, SpeedAndDuplexAreMappedWhateverTheQueryAnswers) {
  Open a(0x10C9, 0x10000000, "gigabit.partner = 0x0F\n");
  ASSERT_EQ(a.status, 0u);
  quon_hw *hw = a.hw();
  giglink::UseCopperM88(hw);
  ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
  ZylLinkSettings settings;
  ASSERT_EQ(ZylGetLinkSettings(a.handle, &settings), 0u);
  settings.AutoNegAdvertisedSpeedDuplex = 0x2F;
  settings.WaitForLink = 1;
  ZylLinkState state = {};
  state.Size = sizeof(state);
  ASSERT_EQ(ZylResetLink(a.handle, &settings, &state), 0u);
  hw->mac.ops.get_link_up_info = FakeLinkUpInfo;
  struct {
    int32_t status;
    uint16_t speed, duplex;
    uint32_t expected;
  } cases[] = {
      {QUON_SUCCESS, 1000, 2, 0x20},
      {QUON_ERR_PHY, 1000, 2, 0x20},  // a workaround after the query failed
      {QUON_ERR_PHY, 100, 1, 0x04},
      {QUON_ERR_PHY, 10, 2, 0x02},
      {QUON_ERR_PHY, 0, 0, kZylLinkNone},  // nothing set: unknown
  };
  for (auto &c : cases) {
    g_speedStatus = c.status;
    g_speed = c.speed;
    g_duplex = c.duplex;
    state = {};
    state.Size = sizeof(state);
    ASSERT_EQ(ZylGetLinkState(a.handle, &state), 0u);
    EXPECT_EQ(state.LinkEstablished, 1);
    EXPECT_EQ(state.LinkSpeedDuplex, c.expected) << c.status << " " << c.speed;
  }
}

TEST(GigLinkFrameSize, ThePacketBufferLimitsTheFrame) {
  struct {
    uint16_t device;
    uint32_t pba;  // receive KB in bits 9:0, transmit KB in bits 31:16
    uint32_t expected;
    bool refused;
  } cases[] = {
      {0x105E, 16u << 16 | 32, 16367, false},  // limit 16 KB is not below the start
      {0x105E, 10u << 16 | 10, 10223, false},
      {0x10F5, 10u << 16 | 10, 9216, false},   // chipset LAN: at most 9,216
      {0x105E, 64u << 16 | 64, 16367, false},  // 64 KB shares do not wrap to 0
      {0x105E, 16u << 16 | 0, 0, true},        // no receive share: no frame fits
  };
  for (auto &c : cases) {
    Open a(c.device, 0);
    ASSERT_EQ(a.status, 0u);
    quon_hw *hw = &a.module()->hw;
    hw->mac.max_frame_size = 1234;
    (*sim::nic::FunctionOf(0)).Poke(0x1000, c.pba);
    ZYL_STATUS status = _ZylCorlaUpdateMaxFrameSize(a.handle);
    EXPECT_EQ(status != 0, c.refused) << std::hex << c.pba;
    EXPECT_EQ(hw->mac.max_frame_size, c.refused ? 1234u : c.expected) << std::hex << c.pba;
  }
}

}  // namespace

namespace {

TEST(GigLinkSettings, TheSharedCodeRecordRoundTrips) {
  Open a(0x10C9, 0);
  ASSERT_EQ(a.status, 0u);
  ZylLinkSettings in = {};
  in.Size = sizeof(in);
  in.AutoNegEnabled = 0;
  in.AutoNegAdvertisedSpeedDuplex = 0x1002F;       // only the low 16 bits are advertised
  in.AutoNegAdvertisedFlowControl = 2;
  in.ForcedSpeedDuplex = 0x108;  // only the low byte is forced
  in.LoopbackMode = 1;
  in.WaitForLink = 1;
  quon_hw *hw = a.hw();
  _ZylCorlaApplyLinkSettings(&in, hw);
  EXPECT_EQ(hw->phy.autoneg_advertised, 0x2F);
  EXPECT_EQ(_ZylCorlaGetForcedSpeedDuplex(hw), 0x08u);
  ZylLinkSettings out;
  _ZylCorlaGetLinkSettingsFromHw(hw, &out);
  EXPECT_EQ(out.Size, 28u);
  EXPECT_EQ(out.AutoNegEnabled, 0);
  EXPECT_EQ(out.AutoNegAdvertisedSpeedDuplex, 0x2Fu);
  EXPECT_EQ(out.AutoNegAdvertisedFlowControl, 2u);
  EXPECT_EQ(out.ForcedSpeedDuplex, 0x08u);
  EXPECT_EQ(out.LoopbackMode, kZylLinkNone);  // the record holds no loopback
  EXPECT_EQ(out.WaitForLink, 1);
}

}  // namespace

namespace {

TEST(GigLinkLoopbackQuery, WhereTheModeIsFound) {
  struct {
    uint16_t device;
    uint32_t rctl;
    uint16_t phyControl;
    uint32_t hint;
    uint32_t phyType;  // 0: as identified
    uint32_t recorded;
    uint32_t expected;
    bool phyRead;
  } cases[] = {
      {0x10C9, 0x40, 0x0000, 0, 0, 0, 1, false},  // MAC loopback in the receive control
      {0x10C9, 0xC0, 0x0000, 0, 0, 0, 3, false},  // transceiver loopback
      {0x10C9, 0x80, 0x4000, 0, 0, 0, 2, true},   // 0x80 is none: the PHY's loopback bit
      {0x10C9, 0x00, 0x0000, 1, 0, 6, 6, true},   // nothing in hardware: the recorded mode
      {0x1004, 0x00, 0x4000, 1, 0, 0, 0, false},  // old fibre MAC with a hint: no PHY read
      {0x1004, 0x00, 0x4000, 0, 0, 0, 2, true},
      {0x10F5, 0x40, 0x4000, 0, 7, 4, 4, false},  // chipset LAN, ozm PHY: always the record
  };
  for (auto &c : cases) {
    Open a(c.device, 0);
    ASSERT_EQ(a.status, 0u) << std::hex << c.device;
    quon_hw *hw = a.hw();
    giglink::UseCopperM88(hw);
    if (c.phyType != 0) hw->phy.type = (quon_phy_type)c.phyType;
    a.module()->loopback_mode = c.recorded;
    a.f().Poke(0x0100, c.rctl);
    auto &phy = sim::nic::gigabit::StateOf(a.f()).phy;
    phy.regs[0] = c.phyControl;
    uint32_t frames = phy.mdiFrames;
    uint32_t mode = 0xEEEE;
    ASSERT_EQ(_ZylCorlaGetLoopbackMode(a.handle, &mode, c.hint), 0u);
    EXPECT_EQ(mode, c.expected) << std::hex << c.device << " rctl " << c.rctl;
    EXPECT_EQ(phy.mdiFrames != frames, c.phyRead) << std::hex << c.device << " rctl " << c.rctl;
  }
}

}  // namespace
