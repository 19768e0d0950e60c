// Opening, register access, stop, reset and release of the queue-pair
// 10-gigabit module, through the layer's API on the controller's model.
#include "sorv_fixture.h"
#include "testbed_accounting.h"
#include "zyltest_session.h"

namespace {

using namespace sorvtest;
using testbed::SameTrace;
using testbed::W;
using testbed::Writes;

TEST(SorvDeviceCheck, AcceptsOnlyItsTwoDevices) {
  struct Case {
    uint16_t vendor, device;
    uint64_t macType;
  } cases[] = {{0x1678, 0x0100, 0x40001}, {0x1678, 0x0110, 0x40001}, {0x1678, 0x0111, 0}, {0x8086, 0x0100, 0}};
  for (const Case &c : cases) {
    uint8_t config[64] = {};
    memcpy(config, &c.vendor, 2);
    memcpy(config + 2, &c.device, 2);
    EXPECT_EQ(_ZylSorvGetMacTypeFromPci(config), c.macType) << std::hex << c.vendor << ":" << c.device;
    EXPECT_EQ(_ZylSorvIsDeviceSupported(config), c.macType != 0);
  }
  EXPECT_FALSE(_ZylSorvIsDeviceSupported(nullptr));
}

using SorvOpen = Sorv;

TEST_F(SorvOpen, OpensWithItsRecordsAndStarts) {
  ASSERT_EQ(Open(), 0u);
  EXPECT_EQ(ZylGetMacType(adapter_), 0x40001u);
  EXPECT_EQ(ZylGetAdapterModule(adapter_), 4);
  EXPECT_NE(adapter_->InitFlags & kSorvInitHardware, 0u);
  EXPECT_EQ(ZylGetTransmitQueueCount(adapter_), 1u);
  ZylLinkSettings s = {};
  ASSERT_EQ(ZylGetLinkSettings(adapter_, &s), 0u);
  EXPECT_EQ(s.Size, 28u);
  EXPECT_EQ(s.AutoNegEnabled, 1) << "autonegotiation on";
  EXPECT_EQ(s.AutoNegAdvertisedSpeedDuplex, 0x80u) << "a type-4 PHY advertises ten gigabits";
  EXPECT_EQ(s.ForcedSpeedDuplex, 0xFFFFu);
  EXPECT_EQ(s.LoopbackMode, 0u);
  EXPECT_EQ(Private()->MaxFrameSize, 2048u);

  EXPECT_EQ(ZylStartAdapter(adapter_), 0u);
  EXPECT_EQ(adapter_->Started, 1);
  uint32_t wqes = State().controlWqes;
  EXPECT_EQ(ZylStartAdapter(adapter_), 0u) << "a second start does nothing";
  EXPECT_EQ(State().controlWqes, wqes);
}

TEST_F(SorvOpen, InitFlagsAskForThePciCommandAndThePhySetUp) {
  ZylDeviceLocation location = {};
  Board();
  ZylDeviceLocation plain = adaptertest::Plain(3, 0, 0);
  ASSERT_EQ(ZylResolvePciLocation(&plain, &location), 0u);
  uint32_t command = 0;
  ASSERT_EQ(ZylWritePciConfig32(&location, 1, 0), 0u);
  ASSERT_EQ(Open(0, kSorvInitPciCommand | kSorvInitPhy), 0u);
  ASSERT_EQ(ZylReadPciConfig32(&location, 1, &command), 0u);
  EXPECT_EQ(command & 0x6, 0x6u) << "memory space and bus master";
  // A type-4 PHY gets its MAC-side set-up at initialisation.
  EXPECT_EQ(State().indirect[0x2004], 0x15u);
}

TEST_F(SorvOpen, ABlankFlashOrEepromKeepsTheHardwareUntouched) {
  for (const char *ini : {"qp10g.flash_blank = true\n", "qp10g.eeprom_blank = true\n"}) {
    Board(ini);
    ASSERT_EQ(Open(), 0u) << ini;
    EXPECT_EQ(adapter_->InitFlags & kSorvInitHardware, 0u) << ini;
    EXPECT_EQ(ZylStartAdapter(adapter_), 0u);
    EXPECT_EQ(adapter_->Started, 0) << ini;
    EXPECT_EQ(State().controlWqes, 0u) << ini;
    EXPECT_EQ(ZylReleaseAdapter(adapter_), 0u);
    adapter_ = nullptr;
  }
}

TEST_F(SorvOpen, DirectRegistersStayInsideTheWindow) {
  ASSERT_EQ(Open(), 0u);
  Model().Poke(0xFFC, 0x12345678);
  uint32_t value = 0;
  EXPECT_EQ(ZylReadMacRegister32(adapter_, 0xFFC, &value), 0u);
  EXPECT_EQ(value, 0x12345678u);
  // A 32-bit access at 0xFFD-0xFFF would run past the 4 KiB window.
  for (uint32_t offset : {0xFFDu, 0xFFFu, 0x1000u}) {
    EXPECT_EQ(ZylReadMacRegister32(adapter_, offset, &value), 0xC86A2006u) << std::hex << offset;
    EXPECT_EQ(ZylWriteMacRegister32(adapter_, offset, 1), 0xC86A2006u) << std::hex << offset;
  }
  EXPECT_EQ(ZylSorvReadMacRegister32(adapter_, 0, nullptr), 1u);
}

TEST_F(SorvOpen, TheMdioRegisterAlwaysUsesPairZero) {
  ZYL_ADAPTER *second = nullptr;
  ASSERT_EQ(Open(1, kAllFlags, &second), 0u);
  others_.push_back(second);
  sim::nic::Function &f = Model(1);
  uint32_t value = 0;
  f.StartRecording();
  ZylReadIndirectRegister(second, 0x2084, &value);
  ZylWriteIndirectRegister(second, 0x6000, 0x44);
  auto trace = f.StopRecording();
  EXPECT_TRUE(SameTrace({W(0x50, 0x2084), testbed::R(0x54, value), W(0x58, 0x6000), W(0x5C, 0x44)}, trace));
}

TEST_F(SorvOpen, ResetOfAStoppedAdapterRunsTheFullSetUpAndStarts) {
  for (bool ready : {true, false}) {
    Board(ready ? "" : "qp10g.hardware_ready = false\n");
    ASSERT_EQ(Open(), 0u);
    EXPECT_EQ(ZylResetAdapter(adapter_), 0u);
    EXPECT_EQ(adapter_->Started, 1);
    // The hardware set-up runs only when register 0xA0 reads 0x80.
    EXPECT_EQ(State().indirect.count(0x5004), ready ? 1u : 0u);
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
  }
}

TEST_F(SorvOpen, StopClearsBothUnitsAndResetRestarts) {
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  ZylSetTransmitUnit(adapter_, 1);
  ZylSetReceiveUnit(adapter_, 1);
  EXPECT_EQ(State().indirect[0x2000], 1u);
  EXPECT_EQ(State().indirect[0x200C], 1u);
  EXPECT_EQ(ZylStopAdapter(adapter_), 0u);
  EXPECT_EQ(State().indirect[0x2000], 0u);
  EXPECT_EQ(State().indirect[0x200C], 0u);
  // A started adapter is torn down and brought up again, without the set-up;
  // the function reset of its MAC reset turns both units back on.
  State().indirect.erase(0x5004);
  EXPECT_EQ(ZylResetAdapter(adapter_), 0u);
  EXPECT_EQ(adapter_->Started, 1);
  EXPECT_EQ(State().indirect.count(0x5004), 0u);
  EXPECT_EQ(State().qps.size(), 1u);
  EXPECT_EQ(State().indirect[0x2000], 1u);
  EXPECT_EQ(State().indirect[0x200C], 1u);
}

// The stop leaves the adapter started with both units off, so a start does
// nothing and the port carries nothing until a unit is switched on again: a
// send announced meanwhile waits and goes out then, and a frame looped back
// with the receive unit off is dropped.
TEST_F(SorvOpen, FramesMoveOnlyWhileTheirUnitIsOn) {
  Board("qp10g.wire_loop = true\n");
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  ASSERT_EQ(ZylStopAdapter(adapter_), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  std::vector<uint8_t> frame(60, 0x5A);
  EXPECT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 60, 0, nullptr), 0xC86A8001u);
  EXPECT_EQ(State().sent.size(), 0u) << "nothing goes out with the transmit unit off";
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 1), 0u);
  ZylDelayMilliseconds(1);
  EXPECT_EQ(State().sent.size(), 1u) << "the waiting send goes out once the unit is on";
  EXPECT_EQ(State().receiveDropped, 1u) << "and is not taken in with the receive unit off";
  ASSERT_EQ(ZylSetReceiveUnit(adapter_, 1), 0u);
  EXPECT_EQ(ZylTransmitData(adapter_, frame.data(), 60, nullptr), 0u);
  std::vector<uint8_t> back(100);
  uint32_t length = 100;
  EXPECT_EQ(ZylReceiveData(adapter_, back.data(), &length, nullptr), 0u);
  EXPECT_EQ(length, 60u);
  EXPECT_EQ(State().sent.size(), 2u);
}

TEST_F(SorvOpen, TheHardwareSetUpWritesItsSequence) {
  ASSERT_EQ(Open(), 0u);
  sim::nic::Function &f = Model();
  f.StartRecording();
  _ZylSorvSetupHardware(adapter_);
  auto trace = Writes(f.StopRecording());
  std::vector<sim::nic::Traced> expected;
  auto indirect = [&expected](uint32_t reg, uint32_t value) {
    expected.push_back(W(0x50, reg));
    expected.push_back(W(0x54, value));
  };
  indirect(0x5004, 0x10001);
  indirect(0x2838, 0x11110000);
  indirect(0x2000, 1);
  indirect(0x2004, 0x15);
  indirect(0x2008, 0xFFFF);
  indirect(0x200C, 1);
  indirect(0x2010, 0x3C1);
  indirect(0x08E8, 0x81800000);
  for (uint32_t reg : {0x5008u, 0x5010u, 0x5018u, 0x5020u}) indirect(reg, 0x1F1F1F1F);
  indirect(0x10C8, 3);
  indirect(0x60C0, 0x28E);
  indirect(0x60B8, 3);
  indirect(0x60C8, 0x20);
  EXPECT_TRUE(SameTrace(expected, trace));
}

// An open that fails before its slots are filled has no release operation
// to give its record back: the released record leaves nothing behind.
TEST_F(SorvOpen, AnOpenWithoutARegisterWindowIsReleasedWithNothingLeft) {
  Board();
  ZylDeviceLocation plain = adaptertest::Plain(3, 0, 0);
  for (uint32_t bar = 4; bar < 10; ++bar) ASSERT_EQ(ZylWritePciConfig32(&plain, bar, 0), 0u);
  testbed::NoLeaks guard;
  EXPECT_EQ(Open(), kAdapterInitFailed);
  ASSERT_NE(adapter_, nullptr);
  EXPECT_EQ(ZylReleaseAdapter(adapter_), 0u);
  adapter_ = nullptr;
}

TEST_F(SorvOpen, ReleaseOfANeverStartedAdapterOnlyFrees) {
  ASSERT_EQ(Open(0, kSorvInitFlash), 0u);
  EXPECT_EQ(ZylStartAdapter(adapter_), 0u);
  EXPECT_EQ(adapter_->Started, 0);
  EXPECT_EQ(ZylReleaseAdapter(adapter_), 0u);
  adapter_ = nullptr;
  EXPECT_EQ(State().controlWqes, 0u);
}

TEST_F(SorvOpen, TheReceiveFiltersOfFunctionOne) {
  ZYL_ADAPTER *second = nullptr;
  ASSERT_EQ(Open(1, 0, &second), 0u);
  others_.push_back(second);
  std::vector<sim::nic::Traced> e;
  auto set = [&e](uint32_t reg, uint32_t value) {
    e.push_back(W(0x58, reg));
    e.push_back(W(0x5C, value));
  };
  auto orBit = [&e, &set](uint32_t reg, uint32_t value) {
    e.push_back(W(0x58, reg));  // read, then write back with the bit
    set(reg, value);
  };
  set(0x6000, 0x44);
  orBit(0x6010, 2);
  // The MAC address from the EEPROM: the signature, then three words.
  for (uint32_t word : {31u, 34u, 35u, 36u}) e.push_back(W(0x20, 0x10000 | word));
  set(0x6200, 0x21A5C301);  // 00:1B:21:A5:C3:00 plus the function number
  set(0x6204, 0x10001B);
  orBit(0x6030, 2);
  set(0x6000, 0x44);
  set(0x6070, 0);
  set(0x6078, 0);
  for (uint32_t reg : {0x6010u, 0x6020u, 0x6028u, 0x6018u}) orBit(reg, 2);
  set(0x6070, 0);
  set(0x6078, 0);
  orBit(0x6010, 2);
  sim::nic::Function &f = Model(1);
  f.StartRecording();
  _ZylSorvSetupReceiveFilters(second);
  EXPECT_TRUE(SameTrace(e, Writes(f.StopRecording())));
}

// A reset at the hardware level, and the release of a started adapter, run
// the MAC reset, whose function reset brings both unit enables back on as
// at power-on. Before, the stop that both run left them off, and only a
// unit switch carried frames again. On both functions: a reset of a
// started adapter, of one stopped, and of one never started carries
// frames, a stop followed by a start does not, and every round of open,
// start, loopback, stop and release in one run carries them.
TEST(SorvLife, TrafficAfterAResetAndInEveryRound) {
  const std::string board = std::string(unitstates::kSmallFlash) + kTwoFunctions;
  for (const char *location : {"3:0.0", "3:0.1"}) {
    SCOPED_TRACE(location);
    const std::string open = std::string("open ") + location + " 0xE8000000";
    struct Case {
      std::vector<std::string> steps;
      bool through;
    } cases[] = {
        {{"start", "reset"}, true},
        {{"start", "stop", "reset"}, true},
        {{"reset"}, true},
        {{"start", "stop", "start"}, false},
    };
    for (const Case &c : cases) {
      std::string what;
      for (const std::string &step : c.steps) what += step + ", ";
      SCOPED_TRACE(what + "loopback");
      paltest::Board powered;
      powered.Start(board);
      zyltest_run::Session session;
      ASSERT_EQ(session.Run(open), 0u);
      for (const std::string &step : c.steps) ASSERT_EQ(session.Run(step), 0u);
      EXPECT_EQ(session.Run("loopback 2 2 64"), c.through ? 0u : kInitializationFailed);
      EXPECT_EQ(unitstates::Faults(), "");
    }
    paltest::Board powered;
    powered.Start(board);
    zyltest_run::Session session;
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(testing::Message() << "round " << round);
      ASSERT_EQ(session.Run(open), 0u);
      ASSERT_EQ(session.Run("start"), 0u);
      EXPECT_EQ(session.Run("loopback 2 2 64"), 0u);
      ASSERT_EQ(session.Run("stop"), 0u);
      ASSERT_EQ(session.Run("release"), 0u);
      EXPECT_EQ(unitstates::Faults(), "");
    }
  }
}

// The function's unit enables outlive a start and an open: on from
// power-on, switched off by a stop, and on again by a switch or by the
// function reset of the MAC reset, which a reset at the hardware level and
// the release of a started adapter run after their stop (the hardware
// set-up of a reset of an adapter not started switches them on too); a
// start leaves them as they are. What the steps leave them.
struct SorvEnables {
  bool tx = true, rx = true;
  bool started = false;  // the queue pair is up
};
SorvEnables SorvAfter(const unitstates::Left &left) {
  using unitstates::Step;
  SorvEnables e;
  uint32_t flags = left.level;
  for (Step step : left.state->steps) {
    const bool hardware = (flags & kSorvInitHardware) != 0;
    switch (step) {
      case Step::Start: e.started = e.started || hardware; break;
      case Step::Stop: e.tx = e.rx = false; break;
      case Step::Reset:
        e.tx = e.rx = hardware;
        e.started = e.started || hardware;
        break;
      case Step::ReopenPlain:
      case Step::ReopenFlags:
        if (hardware && e.started) e.tx = e.rx = true;
        e.started = false;
        flags = step == Step::ReopenPlain ? 0 : left.level;
        break;
      default: break;
    }
  }
  return e;
}

// At the hardware level a start creates the queue pair; one of an adapter
// started already does nothing, so a transmit ring freed stays gone (the
// receive buffers of a started adapter are not given back: its queue pair
// names them). A frame goes out with the transmit unit on, and comes back
// through PHY loopback (which needs the PHY set up) with the receive unit
// on.
unitstates::Through SorvThrough(const unitstates::Left &left, const unitstates::Switched &switched) {
  SorvEnables e = SorvAfter(left);
  if (switched.tx != unitstates::Switched::kUntouched) e.tx = switched.TxOn();
  if (switched.rx != unitstates::Switched::kUntouched) e.rx = switched.RxOn();
  const bool send = (left.flags & kSorvInitHardware) != 0 && !(left.started && left.lacksTx) && e.tx;
  return {send, send && (left.flags & kSorvInitPhy) != 0 && e.rx};
}

// Every unit in every state under the board, on device 0100: both devices
// are one generation with one queue set-up, which differs only by function
// (queue ids from 16 or 18, the function's status and context registers
// and control doorbell), so each function runs the table. The units are
// the function's enable registers over the queue pair that start creates.
// PHY loopback (the board's PHY is external) is the family's loopback.
class SorvUnits : public ::testing::TestWithParam<int> {};

TEST_P(SorvUnits, EveryUnitUnderTheBoard) {
  const uint32_t full = kAllFlags | kSorvInitPciCommand;
  for (const char *location : {"3:0.0", "3:0.1"})
    zyltest_run::EveryUnitInEveryState(
        {.board = kTwoFunctions,
         .location = location,
         .levels = {0, kSorvInitPhy, kSorvInitFlash, kSorvInitHardware | kSorvInitPciCommand, full},
         .full = full,
         .loopback = "loopback 2 2 60",
         .expect = SorvThrough,
         .startLeavesUnitsOff = false},
        {unitstates::kEveryState[GetParam()]});
}

INSTANTIATE_TEST_SUITE_P(EveryState, SorvUnits, unitstates::EachState(unitstates::kEveryState),
                         unitstates::StateName(unitstates::kEveryState));

}  // namespace
