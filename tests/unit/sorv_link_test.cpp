// Link reset and state, loopback modes and statistics of the queue-pair
// 10-gigabit module.
#include "sorv_fixture.h"

namespace {

using namespace sorvtest;

class SorvLink : public Sorv {
 protected:
  // Zeroes the record first, so fields not named here are 0. In these tests 0x80 is ten gigabits,
  // and 0xFFFF is the forced value an adapter holds after opening.
  static ZylLinkSettings Settings(uint8_t autoneg, uint32_t advertised, uint32_t forced, uint32_t loopback) {
    ZylLinkSettings s = {};
    s.Size = sizeof(s);
    s.AutoNegEnabled = autoneg;
    s.AutoNegAdvertisedSpeedDuplex = advertised;
    s.ForcedSpeedDuplex = forced;
    s.LoopbackMode = loopback;
    return s;
  }
  // Fills the record with 0xAB instead of zero, so that a field the driver leaves alone can be
  // told from one it set to 0.
  ZylLinkState Blank() {
    ZylLinkState state;
    memset(&state, 0xAB, sizeof(state));
    return state;
  }
};

TEST_F(SorvLink, ResetAcceptsOnlySpeedsTheCapabilitiesHold) {
  // With autonegotiation on, the advertised speed decides: a type-4 PHY takes 0x80 and refuses
  // 0x20. With it off, the forced speed decides, and 0xFFFF is refused on types 1, 2 and 4. The
  // last row repeats the refused 0x20 with loopback mode 2 and is accepted.
  struct Case {
    uint32_t type;
    ZylLinkSettings settings;
    ZYL_STATUS result;
  } cases[] = {
      {4, Settings(1, 0x80, 0xFFFF, 0), 0}, {4, Settings(1, 0x20, 0xFFFF, 0), 1}, {4, Settings(0, 0x80, 0x80, 0), 0},
      {1, Settings(0, 0x80, 0xFFFF, 0), 1}, {4, Settings(0, 0x80, 0xFFFF, 0), 1}, {2, Settings(0, 0x80, 0xFFFF, 0), 1},
      {2, Settings(1, 0x80, 0xFFFF, 2), 0}, {4, Settings(1, 0x20, 0xFFFF, 2), 0},
  };
  for (const Case &c : cases) {
    Board("qp10g.phy_type = " + std::to_string(c.type) + "\n");
    ASSERT_EQ(Open(), 0u);
    ZylLinkSettings s = c.settings;
    EXPECT_EQ(ZylResetLink(adapter_, &s, nullptr), c.result)
        << "type " << c.type << " autoneg " << (int)s.AutoNegEnabled << " forced " << s.ForcedSpeedDuplex;
    ZylLinkSettings kept = {};
    ZylGetLinkSettings(adapter_, &kept);
    // The settings are stored even when the reset is refused: the second row returns 1 and still
    // reads back 0x20.
    EXPECT_EQ(kept.AutoNegAdvertisedSpeedDuplex, c.settings.AutoNegAdvertisedSpeedDuplex);
    ZylReleaseAdapter(adapter_);
    // The adapter is released before the next row powers the board anew, and the pointer is
    // cleared so that TearDown does not release it a second time.
    adapter_ = nullptr;
  }
}

TEST_F(SorvLink, StateOfAnExternalPhyAndOfTheMacLink) {
  // The media value is compared only in the rows with a link, so the 0 in the link-down row is
  // never looked at.
  struct Case {
    const char *ini;
    bool up;
    uint32_t media;
  } cases[] = {{"", true, 1}, {"qp10g.link = false\n", false, 0}, {"qp10g.phy_type = 1\n", true, 3}};
  for (const Case &c : cases) {
    Board(c.ini);
    ASSERT_EQ(Open(), 0u);
    ZylLinkState state = Blank();
    // A missing link is not an error: the call returns 0 in all three rows, and only the untouched
    // fields tell the caller.
    EXPECT_EQ(ZylGetLinkState(adapter_, &state), 0u) << c.ini;
    EXPECT_EQ(state.LoopbackMode, 0u);
    if (c.up) {
      EXPECT_EQ(state.LinkEstablished, 1) << c.ini;
      EXPECT_EQ(state.LinkSpeedDuplex, 0x80u) << c.ini;
      EXPECT_EQ(state.MediaPresent, 1) << c.ini;
      EXPECT_EQ(state.MediaType, c.media) << c.ini;
    } else {
      EXPECT_EQ(state.LinkEstablished, 0xAB) << "no link leaves the fields";
      EXPECT_EQ(state.LinkSpeedDuplex, 0xABABABABu);
    }
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
  }
}

TEST_F(SorvLink, APendingLinkInterruptReenablesTheFunction) {
  ASSERT_EQ(Open(), 0u);
  // This value and the one poked into register 0x30 go straight into the model, standing for an
  // interrupt that nobody has handled yet.
  State().indirect[0x2010] = 0x8000;
  Model().Poke(0x30, 0x100);
  ZylLinkState state = Blank();
  uint64_t before = sim::NowNanoseconds();
  EXPECT_EQ(ZylGetLinkState(adapter_, &state), 0u);
  // The poked 0x100 is still there, with 0x1D added to it.
  EXPECT_EQ(Model().Peek(0x30), 0x11Du);
  // Measured on the simulated clock as a lower bound: the call has to wait at least half a second.
  EXPECT_GE(sim::NowNanoseconds() - before, 500'000'000u);
}

TEST_F(SorvLink, PhyLoopbackCarriesFramesBack) {
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  // No unit is switched on in this test: both are on from power-on, and the start leaves them as
  // they are.
  ZylLinkSettings s = Settings(1, 0x80, 0xFFFF, 2);
  ZylLinkState state = Blank();
  ASSERT_EQ(ZylResetLink(adapter_, &s, &state), 0u);
  EXPECT_EQ(state.LoopbackMode, 2u);
  EXPECT_EQ(Private()->LoopbackMode, 2u);
  uint8_t frame[60] = {1, 2, 3};
  ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame, 60, 0, nullptr), 0u);
  uint8_t got[64] = {};
  // In: the room in the buffer. Out: the length of the frame received, 60.
  uint32_t length = 64;
  ASSERT_EQ(ZylReceiveData(adapter_, got, &length, nullptr), 0u);
  EXPECT_EQ(length, 60u);
  EXPECT_EQ(memcmp(frame, got, 60), 0);
  s.LoopbackMode = 0;
  ASSERT_EQ(ZylResetLink(adapter_, &s, nullptr), 0u);
  // Leaving loopback is checked on both sides, in the model's PHY and in the mode the adapter
  // keeps, since either could change without the other.
  EXPECT_FALSE(sim::nic::qp10g::PhyLoopback(Model()));
  EXPECT_EQ(Private()->LoopbackMode, 0u);
}

TEST_F(SorvLink, InvalidModesFallBackToNone) {
  // Mode 4 holds on a type-1 PHY but falls back to 0 on type 4, as do 1, 5 and all ones.
  struct Case {
    uint32_t type, mode, inForce;
  } cases[] = {{1, 4, 4}, {4, 4, 0}, {4, 1, 0}, {4, 5, 0}, {4, 0xFFFFFFFF, 0}};
  for (const Case &c : cases) {
    Board("qp10g.phy_type = " + std::to_string(c.type) + "\n");
    ASSERT_EQ(Open(), 0u);
    // The record is built anew for each row because the reset writes the corrected mode back into
    // it. No speed is advertised, and the reset still returns 0.
    ZylLinkSettings s = Settings(1, 0, 0xFFFF, c.mode);
    ZylLinkState state = Blank();
    EXPECT_EQ(ZylResetLink(adapter_, &s, &state), 0u);
    EXPECT_EQ(Private()->LoopbackMode, c.inForce) << c.type << " " << c.mode;
    EXPECT_EQ(s.LoopbackMode, c.inForce == 0 ? 0u : c.mode) << "the caller's record is corrected";
    EXPECT_EQ(state.LoopbackMode, c.inForce);
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
  }
}

TEST_F(SorvLink, TheTypeNinePhyResetsOnceForLoopbackAndOnceBack) {
  Board("qp10g.phy_type = 9\n");
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  ZylLinkSettings s = Settings(1, 0x80, 0xFFFF, 2);
  // The count of control work requests is the witness of a restart: it grows when the adapter is
  // brought up again and stands still when nothing is done.
  uint32_t wqes = State().controlWqes;
  ASSERT_EQ(ZylResetLink(adapter_, &s, nullptr), 0u);
  EXPECT_GT(State().controlWqes, wqes) << "the adapter restarted";
  EXPECT_EQ(sim::nic::qp10g::PhyPeek(Model(), 0, 3, 0x26), 0x0E03) << "the PHY sequence with loopback";
  wqes = State().controlWqes;
  // The same settings a second time must not restart the adapter, which would interrupt traffic
  // for no change.
  ASSERT_EQ(ZylResetLink(adapter_, &s, nullptr), 0u);
  EXPECT_EQ(State().controlWqes, wqes) << "already applied";
  s.LoopbackMode = 0;
  ASSERT_EQ(ZylResetLink(adapter_, &s, nullptr), 0u);
  EXPECT_GT(State().controlWqes, wqes);
  // Only the two low bits differ from the 0x0E03 read with loopback on.
  EXPECT_EQ(sim::nic::qp10g::PhyPeek(Model(), 0, 3, 0x26), 0x0E00);
  EXPECT_EQ(adapter_->Started, 1);
}

TEST_F(SorvLink, TheAdaptersShareTheLastLinkStateSeen) {
  ZYL_ADAPTER *second = nullptr;
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(Open(1, kAllFlags, &second), 0u);
  others_.push_back(second);
  // The order of the three calls matters. The first one notices the change and records it for both
  // functions, so the two after it find nothing new.
  EXPECT_TRUE(ZylCheckLinkStatusChange(adapter_));
  EXPECT_FALSE(ZylCheckLinkStatusChange(second)) << "the first adapter saw the change";
  EXPECT_FALSE(ZylCheckLinkStatusChange(adapter_));
}

TEST_F(SorvLink, StatisticsAddTheClearOnReadCounters) {
  ASSERT_EQ(Open(), 0u);
  // A reference to the model's own registers, so values planted here are what the driver reads.
  // They all differ, so a counter fed from the wrong register gives a wrong sum.
  auto &r = State().indirect;
  r[0x2108] = 2;  // 14 low
  r[0x210C] = 1;  // 14 high
  r[0x2138] = 3;  // 15
  r[0x2118] = 4;  // 18
  r[0x2184] = 5;  // 1
  r[0x2144] = 6;  // 2 low
  r[0x217C] = 7;  // 7
  r[0x2154] = 8;  // 9
  r[0x2188] = 9;  // 10
  r[0x2180] = 10;
  r[0x2100] = 11;  // 13 low
  uint64_t counters[19] = {};
  // Nineteen counters of eight bytes take 152 bytes, so 151 is one byte short.
  EXPECT_EQ(ZylGetStatistics(adapter_, counters, 151), kNotEnoughSpace);
  EXPECT_EQ(r[0x2108], 2u) << "a short buffer reads nothing";
  ASSERT_EQ(ZylGetStatistics(adapter_, counters, sizeof(counters)), 0u);
  // The high register's 1 lands above bit 31 and the low register's 2 below it. Counter 12 then
  // adds 3 and 4 to this, giving 0x100000009.
  EXPECT_EQ(counters[14], 0x100000002u);
  EXPECT_EQ(counters[12], counters[14] + counters[15] + counters[18]);
  // These six registers add up to 45.
  EXPECT_EQ(counters[11], 5u + 6u + 7u + 8u + 9u + 10u);
  EXPECT_EQ(counters[13], 11u);
  EXPECT_EQ(counters[0], 0u);
  // The registers cleared when read: another read adds nothing.
  uint64_t again[19] = {};
  ASSERT_EQ(ZylGetStatistics(adapter_, again, sizeof(again)), 0u);
  // The adapter keeps running totals, so a read that finds the registers at zero returns the same
  // numbers.
  EXPECT_EQ(memcmp(counters, again, sizeof(again)), 0);
  r[0x2110] = 3;
  EXPECT_EQ(ZylClearStatistics(adapter_), 0u);
  // The model drops a register's entry when it is read, so a missing entry proves that the clear
  // read it. What had built up before the clear then stays out of the next totals.
  EXPECT_EQ(r.count(0x2110), 0u) << "clearing reads the counters";
  ASSERT_EQ(ZylGetStatistics(adapter_, again, sizeof(again)), 0u);
  EXPECT_EQ(again[12], 0u);
  EXPECT_EQ(again[17], 0u);
}

}  // namespace
