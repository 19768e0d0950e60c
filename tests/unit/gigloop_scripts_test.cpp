// The PHY loopback scripts of the server controllers with their link poll,
// and the transceiver scripts of the server generations, against the
// model.
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_loopback.h"
#include "adapters/gigabit/shared/quon_old.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "gigold_fixture.h"
#include "gigold_trace.h"
#include "platform/sim/nic/gigabit/phy.h"

namespace {

using gigold::Looped;
using gigold::MdicWrites;
using testbed::W;
namespace gb = sim::nic::gigabit;

constexpr uint16_t kServerA = 0x10A7;  // MAC id 60
constexpr uint16_t kServerB = 0x10C9;  // MAC id 62
constexpr uint16_t kServerC = 0x150E;  // MAC id 64
const std::string kBoard = "gigabit.phy_id = 0x01410CC0\n";

std::vector<sim::nic::Traced> MacWrites(const std::vector<sim::nic::Traced> &trace) {
  std::vector<sim::nic::Traced> out;
  for (const auto &t : testbed::Writes(trace))
    if (t.offset != gb::kMdic) out.push_back(t);
  return out;
}

uint32_t LastControl(const gigold::Frames &frames) {
  uint32_t control = 0;
  for (auto [reg, value] : frames)
    if (reg == 0) control = value;
  return control;
}

// The server controllers' script forces the PHY into loopback at the speed
// asked, sets the MAC's forced speed and waits for the PHY's link.
TEST(GigloopScripts, ServerPhyLoopbackBySpeed) {
  struct Case {
    uint16_t device;
    uint32_t forced;
    uint32_t control, speedBits;
  } cases[] = {{kServerB, 0x20, 0x4140, 0x1A01}, {kServerB, 0x02, 0x4100, 0x1801}, {kServerA, 0x08, 0x6100, 0x1901},
               {kServerA, 0x01, 0x4140, 0x1A01}};
  for (const Case &c : cases) {
    Looped l(c.device, kBoard);
    l.a.f().Poke(QUON_CTRL, 0x300);
    l.a.f().StartRecording();
    ASSERT_TRUE(l.Apply(kZylCorlaLoopbackPhy, c.forced)) << c.forced;
    gigold::Frames frames = MdicWrites(l.a.f().StopRecording());
    EXPECT_EQ(LastControl(frames), c.control) << c.forced;
    EXPECT_EQ(l.a.f().Peek(QUON_CTRL) & 0x1B41, c.speedBits) << c.forced;
    EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackPhy);
    EXPECT_FALSE(l.a.hw()->mac.autoneg);
  }
}

// The link poll ends when the PHY reports its speed, at once at 10 Mb/s,
// and gives up after five seconds without failing the loopback.
TEST(GigloopScripts, ServerLinkPollIsBounded) {
  struct Case {
    bool phyAnswers;
    uint32_t forced;
    uint64_t atLeastMs, atMostMs;
  } cases[] = {
      {true, 0x20, 250, 1000},    // the PHY links in loopback (after the script's 250 ms)
      {false, 0x20, 5250, 5300},  // no PHY answers: no link ever
      {false, 0x02, 0, 10},       // 10 Mb/s does not wait
  };
  for (const Case &c : cases) {
    Looped l(kServerB, kBoard);
    if (!c.phyAnswers) {
      // The PHY stops answering and the MAC sees no link.
      gb::Phy &phy = gb::PhyOf(l.a.f());
      phy.id = 0;
      phy.link = false;
      phy.partner = 0;
      l.a.f().Poke(QUON_STATUS, 0);
    }
    uint64_t start = gigtest::NowUs();
    EXPECT_TRUE(l.Apply(kZylCorlaLoopbackPhy, c.forced)) << c.phyAnswers;
    uint64_t ms = (gigtest::NowUs() - start) / 1000;
    EXPECT_GE(ms, c.atLeastMs) << c.phyAnswers << c.forced;
    EXPECT_LE(ms, c.atMostMs) << c.phyAnswers << c.forced;
    EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackPhy);
  }
}

// Transceiver loopback on the server generations' SerDes ports: each has
// its own sequence; a PCS without link forces the loss-of-signal input.
TEST(GigloopScripts, ServerTransceiverScripts) {
  struct Case {
    const char *name;
    uint16_t device;
    uint32_t pcsStatus;
    std::vector<std::pair<uint32_t, uint32_t>> pokes;
    std::vector<sim::nic::Traced> writes;
  } cases[] = {
      {"first server type, link down",
       kServerA,
       0,
       {{QUON_CTRL, 0x80}, {0x4208, 0}},
       {W(0x0000, 0), W(0x4208, 0x3D), W(0x0000, 0x80), W(0x0024, 0x410)}},
      {"first server type, link up", kServerA, 0x10, {{QUON_CTRL, 0x80}}, {W(0x0000, 0), W(0x0024, 0x410)}},
      {"second server type",
       kServerB,
       0,
       {{QUON_CTRL, 0x18000008}, {QUON_RCTL, 0}, {0x0034, 0x4}, {0x4208, 0x10000}},
       {W(0x0100, 0xC0), W(0x0024, 0x410), W(0x0000, 0x41), W(0x0034, 0), W(0x4208, 0x3D)}},
      {"later server types, link down",
       kServerC,
       0,
       {{QUON_CTRL, 0x18000080}, {QUON_RCTL, 0}, {0x0034, 0x4}, {0x4200, 0}, {0x4208, 0x10000}},
       {W(0x0000, 0x41), W(0x0100, 0xC0), W(0x0034, 0), W(0x4200, 1), W(0x4208, 0x3D), W(0x0000, 0xC1),
        W(0x0024, 0x410)}},
  };
  for (const Case &c : cases) {
    Looped l(c.device, kBoard);
    l.a.hw()->phy.media_type = quon_media_type_internal_serdes;
    for (auto [reg, value] : c.pokes) l.a.f().Poke(reg, value);
    l.a.f().Poke(0x420C, c.pcsStatus);
    l.a.f().StartRecording();
    EXPECT_TRUE(l.Apply(kZylCorlaLoopbackSerdes)) << c.name;
    EXPECT_TRUE(testbed::SameTrace(c.writes, MacWrites(l.a.f().StopRecording()))) << c.name;
    EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackSerdes) << c.name;
  }
}

}  // namespace

namespace {

bool InOrder(const gigold::Frames &expected, const gigold::Frames &frames) {
  size_t at = 0;
  for (const auto &frame : frames)
    if (at < expected.size() && frame == expected[at]) ++at;
  return at == expected.size();
}

// External loopback at 1 Gb/s: the rows are tried by PHY type, then by
// controller; each leaves its own frames on the management bus.
TEST(GigloopScripts, ExternalGigabitScriptByPhy) {
  struct Case {
    const char *name;
    uint32_t phyType;
    uint64_t macId;  // 0: the fixture's own
    gigold::Frames frames;
    std::vector<sim::nic::Traced> macWrites;  // the first MAC writes, when the row makes any
  } cases[] = {
      {"first vrek PHY",
       quon_phy_vrek,
       0,
       {{0, 0x0140}, {9, 0x1A00}, {0x12, 0x0C10}, {0x12, 0x1C10}},
       {W(0x0000, 0x40), W(0x0100, 0x803E), W(0x0018, 0x0DD0)}},
      {"second vrek PHY", quon_phy_vrek_2, 0, {{0, 0x0140}, {9, 0x1A00}, {0x12, 0x0C10}, {0x12, 0x1C10}}, {}},
      {"third vrek PHY", quon_phy_vrek_3, 0, {{0, 0x0140}, {9, 0x1B00}, {0x12, 0x1610}}, {}},
      {"svt PHY", quon_phy_svt, 0, {{29, 0x000B}, {30, 0x3C00}, {29, 0x0011}, {30, 0x7553}, {0, 0x8140}}, {}},
      {"second client generation",
       quon_phy_unknown,
       kZylCorlaMacTobriB,
       {{0x12, 0}, {9, 0x1B00}, {0x1D, 7}, {0x1D, 0x10}, {0x1D, 0x12}},
       {}},
  };
  for (const Case &c : cases) {
    Looped l;
    l.a.hw()->phy.type = c.phyType;
    if (c.macId != 0) l.a.handle()->MacType = c.macId;
    l.a.f().StartRecording();
    EXPECT_TRUE(l.Apply(kZylCorlaLoopbackExternal, 0x20)) << c.name;
    auto trace = l.a.f().StopRecording();
    EXPECT_TRUE(InOrder(c.frames, MdicWrites(trace))) << c.name;
    auto writes = MacWrites(trace);
    if (!c.macWrites.empty()) {
      ASSERT_GE(writes.size(), c.macWrites.size()) << c.name;
      writes.resize(c.macWrites.size());
      EXPECT_TRUE(testbed::SameTrace(c.macWrites, writes)) << c.name;
    }
    EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackExternal) << c.name;
  }
}

}  // namespace

namespace {

constexpr uint16_t kChipset = 0x10EA;  // MAC id 53
constexpr uint32_t kCtrlExt = 0x0018, kIlvr = 0x0034;

// The loopback fixture on a chipset LAN, whose NVM lives in the flash
// window that the open maps first.
struct ChipsetLooped {
  ChipsetLooped() : a("gigabit.phy_id = 0x01540090\n", kChipset) {
    EXPECT_EQ(a.status(), 0u);
    a.hw()->flash_reg_base = (uint8_t *)(uintptr_t)a.f().BarBase(1);
    EXPECT_EQ(quon_setup_init_funcs(a.hw(), true), QUON_SUCCESS);
    ZylAdapterFunctionTable &op = a.handle()->Operations;
    op.ReadPhyRegister16 = _ZylCorlaReadPhyRegister16;
    op.WritePhyRegister16 = _ZylCorlaWritePhyRegister16;
    op.GetMediaType = _ZylCorlaGetMediaType;
  }
  bool Apply(uint32_t mode, uint32_t forced = 0) {
    ZylLinkSettings settings = {};
    settings.Size = sizeof(settings);
    settings.LoopbackMode = mode;
    settings.ForcedSpeedDuplex = forced;
    return _ZylCorlaApplyLoopbackMode(a.handle(), &settings);
  }
  uint32_t Mode() { return _ZylCorlaModule(a.handle())->loopback_mode; }
  gigtest::Adapter a;
};

// The chipset LANs pick a PHY loopback script by PHY type; the types that
// run through the interconnect also move CTRL_EXT to the loopback clocking.
TEST(GigloopScripts, ChipsetPhyLoopbackByPhyType) {
  struct Case {
    uint32_t phyType, forced;
    bool ok;
    uint32_t control;
    bool clocking;
  } cases[] = {
      {quon_phy_abrun_a, 0x20, true, 0x4140, false}, {quon_phy_abrun_b, 0x08, true, 0x6100, false},
      {quon_phy_svt, 0x02, true, 0x4100, false},     {quon_phy_m88_gen2, 0x20, true, 0x4140, false},
      {quon_phy_ozm, 0x20, true, 0x6100, true},      {quon_phy_vrek_3, 0x20, true, 0x4140, true},
      {quon_phy_unknown, 0x20, false, 0, false},
  };
  for (const Case &c : cases) {
    ChipsetLooped l;
    l.a.hw()->phy.type = c.phyType;
    l.a.f().Poke(kCtrlExt, 0x80000);
    l.a.f().StartRecording();
    EXPECT_EQ(l.Apply(kZylCorlaLoopbackPhy, c.forced), c.ok) << c.phyType;
    gigold::Frames frames = MdicWrites(l.a.f().StopRecording());
    EXPECT_EQ(l.Mode(), c.ok ? (uint32_t)kZylCorlaLoopbackPhy : 0u) << c.phyType;
    if (!c.ok) continue;
    EXPECT_EQ(LastControl(frames), c.control) << c.phyType;
    EXPECT_EQ(l.a.f().Peek(kCtrlExt), c.clocking ? 0x8000u : 0x80000u) << c.phyType;
  }
}

// Only the gigabit external rows end with the chipset PHY's own setting.
TEST(GigloopScripts, ChipsetExternalGigabitRowsEndWithThePhySetting) {
  struct Case {
    uint32_t phyType, forced;
    bool setting;
  } cases[] = {{quon_phy_unknown, 0x02, false}, {quon_phy_unknown, 0x08, false}, {quon_phy_abrun_a, 0x20, true},
               {quon_phy_unknown, 0x8000, true}};
  for (const Case &c : cases) {
    ChipsetLooped l;
    l.a.hw()->phy.type = c.phyType;
    l.a.f().StartRecording();
    EXPECT_TRUE(l.Apply(kZylCorlaLoopbackExternal, c.forced)) << c.forced;
    bool written = false;
    for (auto [reg, value] : MdicWrites(l.a.f().StopRecording())) written |= value == 0x9004;
    EXPECT_EQ(written, c.setting) << c.forced;
  }
}

// MAC loopback on a chipset LAN runs the interconnect script first and
// keeps the MAC's speed bits.
TEST(GigloopScripts, ChipsetMacLoopbackRunsTheInterconnectScript) {
  ChipsetLooped l;
  l.a.f().Poke(QUON_CTRL, 0x200);
  l.a.f().Poke(QUON_RCTL, 0);
  l.a.f().StartRecording();
  ASSERT_TRUE(l.Apply(kZylCorlaLoopbackMac));
  std::vector<uint32_t> ilvr;
  for (const auto &t : testbed::Writes(l.a.f().StopRecording()))
    if (t.offset == kIlvr) ilvr.push_back((uint32_t)t.value & 0x1FFFFF);
  EXPECT_EQ(ilvr, (std::vector<uint32_t>{0x205CC, 0x31000, 0x1F2590}));
  EXPECT_EQ(l.a.f().Peek(QUON_CTRL) & 0x1F41, 0x1A41u);
  EXPECT_EQ(l.a.f().Peek(QUON_RCTL) & 0xC0, 0u);
  EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackMac);
}

}  // namespace
