// Every unit, in every state, under the board: the table each family runs.
// An adapter is taken to a state (opened at an init level, started,
// stopped, reset, its resources freed, released and opened again), its
// units are switched, it is started again or not, it sends and loops frames
// as the adapter test driver does, and it is released. Whatever each call
// answers, the board notes no software fault (DMA memory given back under
// an enabled unit, a unit on over memory the software does not hold) and
// nothing is left with the layer; where the start leaves the adapter
// started with its units on, the traffic gets through. A family gives its
// devices, its levels, its own states, how it drives an adapter and what
// its traffic gets through; the states, the unit switches and the run are
// here.
#pragma once

#include <ctype.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "pal_board.h"
#include "platform/sim/board.h"
#include "src/zyl.h"
#include "testbed_accounting.h"

namespace unitstates {

// The platform flash at its smallest: the board builds its image at each
// power-on, and no case reads it.
constexpr const char *kSmallFlash = "flash.size = 0x80000\n";

// What takes an adapter from one state to the next. A release and a new
// open is one step: without flags, or with the case's own.
enum class Step { Start, Stop, Reset, FreeTx, FreeRx, AllocateTx, AllocateRx, ReopenPlain, ReopenFlags };

inline const char *StepName(Step step) {
  switch (step) {
    case Step::Start: return "start";
    case Step::Stop: return "stop";
    case Step::Reset: return "reset";
    case Step::FreeTx: return "free tx";
    case Step::FreeRx: return "free rx";
    case Step::AllocateTx: return "allocate tx";
    case Step::AllocateRx: return "allocate rx";
    case Step::ReopenPlain: return "release, open without flags";
    case Step::ReopenFlags: return "release, open with the flags";
  }
  return "?";
}

// A state: the steps after the open at the case's level.
struct State {
  const char *name;
  std::vector<Step> steps;
};

// The states of every family: the open itself, start, stop and reset, and
// each free before and after a start.
inline const std::vector<State> kCommonStates = {
    {"open", {}},
    {"start", {Step::Start}},
    {"start, stop", {Step::Start, Step::Stop}},
    {"start, reset", {Step::Start, Step::Reset}},
    {"reset", {Step::Reset}},
    {"start, free tx", {Step::Start, Step::FreeTx}},
    {"start, free rx", {Step::Start, Step::FreeRx}},
    {"start, free both", {Step::Start, Step::FreeTx, Step::FreeRx}},
    {"free tx", {Step::FreeTx}},
    {"free rx", {Step::FreeRx}},
    {"free both", {Step::FreeTx, Step::FreeRx}},
};
// A release and a new open of an adapter never started.
inline const std::vector<State> kReopened = {
    {"release, open without flags", {Step::ReopenPlain}},
    {"release, open with the flags", {Step::ReopenFlags}},
};
// The same of a started one.
inline const std::vector<State> kReopenedAfterStart = {
    {"start, release, open without flags", {Step::Start, Step::ReopenPlain}},
    {"start, release, open with the flags", {Step::Start, Step::ReopenFlags}},
};

// The lists one after another.
inline std::vector<State> Join(std::initializer_list<const std::vector<State> *> lists) {
  std::vector<State> all;
  for (const std::vector<State> *list : lists) all.insert(all.end(), list->begin(), list->end());
  return all;
}

// The states of every family: its own come beside them.
inline const std::vector<State> kEveryState = Join({&kCommonStates, &kReopened, &kReopenedAfterStart});

// The state's name as a test's: "start, free tx" is StartFreeTx.
inline std::string Key(const State &s) {
  std::string key;
  bool upper = true;
  for (const char *c = s.name; *c != 0; ++c) {
    if (*c == ' ' || *c == ',') {
      upper = true;
      continue;
    }
    key += upper ? (char)toupper((unsigned char)*c) : *c;
    upper = false;
  }
  return key;
}

// A table split into a test for each row of the family's (a device, a
// controller) in each state, so that a long table runs as several
// processes: the indexes, and the test's name from the row's key and the
// state's.
using RowState = std::tuple<int, int>;
template <typename Row, size_t N>
auto RowsInStates(const Row (&)[N], const std::vector<State> &states) {
  return ::testing::Combine(::testing::Range(0, (int)N), ::testing::Range(0, (int)states.size()));
}
template <typename Row, size_t N>
auto RowStateName(const Row (&rows)[N], const std::vector<State> &states) {
  return [&rows, &states](const ::testing::TestParamInfo<RowState> &info) {
    return std::string(rows[std::get<0>(info.param)].key) + "_" + Key(states[std::get<1>(info.param)]);
  };
}
// The same with one row.
inline auto EachState(const std::vector<State> &states) { return ::testing::Range(0, (int)states.size()); }
inline auto StateName(const std::vector<State> &states) {
  return [&states](const ::testing::TestParamInfo<int> &info) { return Key(states[info.param]); };
}

// The unit switches, named as the driver's commands.
struct Unit {
  const char *name;
  bool receive;
  uint8_t on;
};
inline constexpr Unit kUnits[] = {
    {"unit rx on", true, 1}, {"unit tx on", false, 1}, {"unit rx off", true, 0}, {"unit tx off", false, 0}};
inline constexpr size_t kUnitCount = sizeof(kUnits) / sizeof(kUnits[0]);

// What a case does once its adapter is in the state, before the release:
// unit switches, a start and test traffic, in order.
struct Action {
  enum Kind { kSwitch, kStart, kSend, kLoopback } kind;
  const Unit *unit;  // the switch's
};
struct Script {
  std::string name;
  std::vector<Action> actions;
  // The switches a script's start comes with (after them, or before them
  // where `startsFirst`); a script without them has no start.
  std::vector<const Unit *> startedWith = {};
  bool startsFirst = false;
};

// A case for each unit: the switch, then a send and a loopback.
inline std::vector<Script> EachUnit() {
  std::vector<Script> scripts;
  for (const Unit &u : kUnits) scripts.push_back({u.name, {{Action::kSwitch, &u}, {Action::kSend, nullptr},
                                                           {Action::kLoopback, nullptr}}});
  return scripts;
}

// A case for each unit: the switch, then a start, a send and a loopback.
// The start comes after whatever the switch left, so the traffic is what a
// caller gets from an adapter started over a unit it switched before.
inline std::vector<Script> EachUnitThenStart() {
  std::vector<Script> scripts;
  for (const Unit &u : kUnits)
    scripts.push_back({std::string(u.name) + ", start",
                       {{Action::kSwitch, &u}, {Action::kStart, nullptr}, {Action::kSend, nullptr},
                        {Action::kLoopback, nullptr}},
                       {&u}});
  return scripts;
}

// Both units switched on.
inline std::vector<const Unit *> BothOn() { return {&kUnits[0], &kUnits[1]}; }

// Both units switched on, then a start, a send and a loopback: what a
// caller gets from an adapter started over units it switched on before.
inline std::vector<Script> BothUnitsThenStart() {
  Script script{"unit rx on, unit tx on, start", {}, BothOn()};
  for (const Unit *u : script.startedWith) script.actions.push_back({Action::kSwitch, u});
  script.actions.insert(script.actions.end(),
                        {{Action::kStart, nullptr}, {Action::kSend, nullptr}, {Action::kLoopback, nullptr}});
  return {script};
}

// A start, then both units switched on, a send and a loopback: for a
// family whose start leaves its units off.
inline std::vector<Script> StartThenBothUnits() {
  Script script{"start, unit rx on, unit tx on", {{Action::kStart, nullptr}}, BothOn(), true};
  for (const Unit *u : script.startedWith) script.actions.push_back({Action::kSwitch, u});
  script.actions.insert(script.actions.end(), {{Action::kSend, nullptr}, {Action::kLoopback, nullptr}});
  return {script};
}

// The lists one after another.
inline std::vector<Script> Join(std::initializer_list<std::vector<Script>> lists) {
  std::vector<Script> all;
  for (const std::vector<Script> &list : lists) all.insert(all.end(), list.begin(), list.end());
  return all;
}

// One case: every switch in turn, then a send and a loopback.
inline std::vector<Script> AllUnitsInTurn() {
  Script script;
  for (const Unit &u : kUnits) script.actions.push_back({Action::kSwitch, &u});
  script.actions.insert(script.actions.end(), {{Action::kSend, nullptr}, {Action::kLoopback, nullptr}});
  return {script};
}

// A case starting from each unit and going on round the list, each switch
// followed by a send and a loopback: every switch comes first once, and
// every pair of units on and off is passed through.
inline std::vector<Script> EachUnitFirst() {
  std::vector<Script> scripts;
  for (size_t first = 0; first < kUnitCount; ++first) {
    Script script{std::string("from ") + kUnits[first].name, {}};
    for (size_t i = 0; i < kUnitCount; ++i)
      script.actions.insert(script.actions.end(), {{Action::kSwitch, &kUnits[(first + i) % kUnitCount]},
                                                   {Action::kSend, nullptr},
                                                   {Action::kLoopback, nullptr}});
    scripts.push_back(script);
  }
  return scripts;
}

// Every fault the board noted since the last look, a line each.
inline std::string Faults() {
  std::string all;
  for (const std::string &f : sim::TakeSoftwareFaults()) all += f + "\n";
  return all;
}

inline std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// The adapter test driver's `send COUNT SIZE`: broadcast frames from the
// adapter's address, each waited for. The first failure's answer, or 0.
inline ZYL_STATUS SendFrames(ZYL_ADAPTER *adapter, uint32_t count, uint32_t size) {
  std::vector<uint8_t> frame(size);
  memset(frame.data(), 0xFF, 6);
  if (ZylReadAdapterMacAddress(adapter, frame.data() + 6) != 0) memset(frame.data() + 6, 0, 6);
  for (uint32_t n = 0; n < count; ++n) {
    for (uint32_t i = 12; i < size; ++i) frame[i] = (uint8_t)(n + i);
    uint8_t flags[64] = {};
    ZYL_STATUS status = ZylTransmitDataAndWait(adapter, frame.data(), size, 0, flags);
    if (status != 0) return status;
  }
  return 0;
}

// Its `loopback 1 COUNT SIZE`: MAC loopback through a link reset, then each
// frame sent to the adapter's own address and polled for, 1 ms apart. 0
// when every frame came back.
inline ZYL_STATUS LoopFrames(ZYL_ADAPTER *adapter, uint32_t count, uint32_t size, uint32_t polls) {
  constexpr uint32_t kMacLoopback = 1, kPollMicroseconds = 1000, kLargestFrame = 16128;
  ZylLinkSettings settings = {};
  settings.Size = sizeof(settings);
  ZYL_STATUS status = ZylGetLinkSettings(adapter, &settings);
  if (status != 0) return status;
  settings.LoopbackMode = kMacLoopback;
  ZylLinkState state = {};
  state.Size = sizeof(state);
  status = ZylResetLink(adapter, &settings, &state);
  if (status != 0) return status;
  std::vector<uint8_t> frame(size), back(kLargestFrame);
  if (ZylReadAdapterMacAddress(adapter, frame.data()) != 0) memset(frame.data(), 0xFF, 6);
  memcpy(frame.data() + 6, frame.data(), 6);
  for (uint32_t n = 0; n < count; ++n) {
    for (uint32_t i = 12; i < size; ++i) frame[i] = (uint8_t)(n + i);
    uint8_t flags[64] = {};
    status = ZylTransmitData(adapter, frame.data(), size, flags);
    if (status != 0) return status;
    ZYL_STATUS received = 1;
    for (uint32_t poll = 0; poll < polls && received != 0; ++poll) {
      uint32_t length = kLargestFrame;
      received = ZylReceiveData(adapter, back.data(), &length, flags);
      if (received != 0) ZylDelayMicroseconds(kPollMicroseconds);
    }
    if (received != 0) return received;
  }
  return 0;
}

// One adapter's life on a board of its own, as its family drives it.
class Life {
 public:
  virtual ~Life() = default;
  virtual ZYL_ADAPTER *Adapter() const = 0;
  // Opens the adapter, or opens it again after a release.
  virtual ZYL_STATUS Open(uint32_t flags) = 0;
  virtual ZYL_STATUS Release() = 0;
  // Every step but the release and new open, through the layer.
  virtual void Take(Step step) {
    ZYL_ADAPTER *a = Adapter();
    switch (step) {
      case Step::Start: (void)ZylStartAdapter(a); break;
      case Step::Stop: (void)ZylStopAdapter(a); break;
      case Step::Reset: (void)ZylResetAdapter(a); break;
      case Step::FreeTx: (void)ZylFreeTransmitResources(a); break;
      case Step::FreeRx: (void)ZylFreeReceiveResources(a); break;
      case Step::AllocateTx: (void)ZylAllocateTransmitResources(a, 0, nullptr); break;
      case Step::AllocateRx: (void)ZylAllocateReceiveResources(a, 0, nullptr); break;
      case Step::ReopenPlain:
      case Step::ReopenFlags: ADD_FAILURE() << StepName(step) << ": the table's own"; break;
    }
  }
  virtual void Switch(const Unit &unit) = 0;
  virtual ZYL_STATUS Send() = 0;
  virtual ZYL_STATUS Loopback() = 0;
};

// The frames a family's send and loopback put out.
struct Traffic {
  uint32_t sends;      // `send COUNT 60`
  uint32_t loops;      // `loopback 1 COUNT SIZE`
  uint32_t loopBytes;  // its SIZE
  uint32_t polls;      // for each frame looped
};

// A family driven through the layer's API: the board, the adapter's
// location and its handle; the family powers the board on and sets the
// location.
class LayerLife : public Life {
 public:
  explicit LayerLife(const Traffic &traffic) : traffic_(traffic) {}
  ~LayerLife() override { (void)LayerLife::Release(); }
  ZYL_ADAPTER *Adapter() const override { return adapter; }
  ZYL_STATUS Open(uint32_t flags) override { return ZylInitializeAdapter(&location, nullptr, &adapter, flags); }
  ZYL_STATUS Release() override {
    ZYL_STATUS status = adapter != nullptr ? ZylReleaseAdapter(adapter) : 0;
    adapter = nullptr;
    return status;
  }
  void Switch(const Unit &unit) override {
    (void)(unit.receive ? ZylSetReceiveUnit(adapter, unit.on) : ZylSetTransmitUnit(adapter, unit.on));
  }
  ZYL_STATUS Send() override { return SendFrames(adapter, traffic_.sends, 60); }
  ZYL_STATUS Loopback() override { return LoopFrames(adapter, traffic_.loops, traffic_.loopBytes, traffic_.polls); }

 protected:
  paltest::Board board;  // goes after the adapter
  ZylDeviceLocation location = {};
  ZYL_ADAPTER *adapter = nullptr;

 private:
  Traffic traffic_;
};

// Every family sets its rings up only at the hardware level of the init
// flags.
constexpr uint32_t kHardwareLevel = 0x80000000u;

// Where a state leaves an adapter, as its steps tell.
struct Left {
  uint32_t flags = 0;         // of the last open
  bool started = false;       // a start or reset since that open, and no stop after
  bool everStarted = false;   // a start or reset since that open
  bool freedTx = false;       // a transmit ring freed since that open
  bool lacksTx = false;       // ... and not allocated again
  bool lacksRx = false;       // a receive ring freed and not allocated again
  // The case's level and state, for a family whose units outlive an open
  // or a start in a way of its own.
  uint32_t level = 0;
  const State *state = nullptr;
};

inline Left After(uint32_t level, const State &state) {
  Left left;
  left.flags = left.level = level;
  left.state = &state;
  for (Step step : state.steps) switch (step) {
      case Step::Start:
      case Step::Reset: left.started = left.everStarted = true; break;
      case Step::Stop: left.started = false; break;
      case Step::FreeTx: left.freedTx = left.lacksTx = true; break;
      case Step::FreeRx: left.lacksRx = true; break;
      case Step::AllocateTx: left.lacksTx = false; break;
      case Step::AllocateRx: left.lacksRx = false; break;
      case Step::ReopenPlain:
      case Step::ReopenFlags:
        left = Left();
        left.flags = step == Step::ReopenPlain ? 0 : level;
        left.level = level;
        left.state = &state;
        break;
    }
  return left;
}

// What the traffic of a script with a start must get through: its send,
// its loopback. A family answers from where the state left the adapter and
// the units switched before the start; what it does not ask for may fail.
// A script whose start comes first is asked as the state with that start
// and then its switches followed by a start that does nothing: every
// family's start of a started adapter does nothing.
struct Through {
  bool send = false, loop = false;
};
// The units a script switched, as it left each.
struct Switched {
  enum Was { kUntouched, kOn, kOff };
  Was rx = kUntouched, tx = kUntouched;
  bool TxOn() const { return tx == kOn; }
  bool RxOn() const { return rx == kOn; }
};
inline Switched SwitchedBy(const std::vector<const Unit *> &units) {
  Switched switched;
  for (const Unit *u : units) (u->receive ? switched.rx : switched.tx) = u->on ? Switched::kOn : Switched::kOff;
  return switched;
}
using Expect = std::function<Through(const Left &left, const Switched &switched)>;

// A family whose start sets its rings up with both units off (it stops the
// adapter first) and does nothing to an adapter started already: a send
// gets through where a started adapter's transmit unit is switched on over
// its ring, and a frame loops back where its receive unit is on too.
inline Through SwitchedOnWhileStarted(const Left &left, const Switched &switched) {
  const bool send = (left.flags & kHardwareLevel) != 0 && left.started && !left.lacksTx && switched.TxOn();
  return {send, send && !left.lacksRx && switched.RxOn()};
}

// The same for a virtual function, which loops nothing back of its own: its
// frames come back only through its physical function's MAC loopback.
inline Through VfSwitchedOnWhileStarted(const Left &left, const Switched &switched) {
  return {SwitchedOnWhileStarted(left, switched).send, false};
}

// How often the traffic of a table got through.
struct Tally {
  int sent = 0, looped = 0;
};

// One case, checked after each call: the open at the level, the state's
// steps, the script, the release.
inline void RunCase(Life &life, uint32_t level, const State &state, const Script &script, const Through &must,
                    Tally &tally) {
  ASSERT_EQ(life.Open(level), 0u) << "open";
  ASSERT_NE(life.Adapter(), nullptr);
  EXPECT_EQ(Faults(), "") << "open";
  for (Step step : state.steps) {
    if (step == Step::ReopenPlain || step == Step::ReopenFlags) {
      (void)life.Release();
      EXPECT_EQ(Faults(), "") << "release";
      ASSERT_EQ(life.Open(step == Step::ReopenPlain ? 0 : level), 0u) << "open again";
      ASSERT_NE(life.Adapter(), nullptr);
      EXPECT_EQ(Faults(), "") << "open again";
      continue;
    }
    life.Take(step);
    EXPECT_EQ(Faults(), "") << StepName(step);
  }
  std::string last;  // the last call of the script
  for (const Action &a : script.actions) {
    switch (a.kind) {
      case Action::kSwitch:
        life.Switch(*a.unit);
        last = a.unit->name;
        EXPECT_EQ(Faults(), "") << last;
        break;
      case Action::kStart:
        life.Take(Step::Start);
        last += ", start";
        EXPECT_EQ(Faults(), "") << last;
        break;
      case Action::kSend: {
        ZYL_STATUS status = life.Send();
        if (status == 0) ++tally.sent;
        if (must.send) EXPECT_EQ(Hex(status), Hex(0)) << last << ", send: it must get through";
        EXPECT_EQ(Faults(), "") << last << ", send";
        break;
      }
      case Action::kLoopback: {
        ZYL_STATUS status = life.Loopback();
        if (status == 0) ++tally.looped;
        if (must.loop) EXPECT_EQ(Hex(status), Hex(0)) << last << ", loopback: it must get through";
        EXPECT_EQ(Faults(), "") << last << ", loopback";
        break;
      }
    }
  }
  EXPECT_EQ(life.Release(), 0u) << "release";
  // A controller takes some commands up a while after they were given:
  // whatever it reaches then is the release's.
  ZylDelayMilliseconds(1);
  EXPECT_EQ(Faults(), "") << "release";
}

// Every script in every state at every level, each case on a board of its
// own that `make` powers on; the traffic of the scripts with a start as
// `expect` asks. What the family's send and loopback got through, for the
// family to ask.
inline Tally EveryUnitInEveryState(const std::vector<uint32_t> &levels, const std::vector<State> &states,
                                   const std::vector<Script> &scripts,
                                   const std::function<std::unique_ptr<Life>()> &make, const Expect &expect = {}) {
  Tally tally;
  for (uint32_t level : levels)
    for (const State &state : states)
      for (const Script &script : scripts) {
        SCOPED_TRACE("open " + Hex(level) + ", " + state.name + (script.name.empty() ? "" : ", " + script.name));
        State startedFirst = state;
        if (script.startsFirst) startedFirst.steps.push_back(Step::Start);
        const Through must = expect && !script.startedWith.empty()
                                 ? expect(After(level, startedFirst), SwitchedBy(script.startedWith))
                                 : Through{};
        ZylRunResetHooks();
        {
          // Nothing left after the release, nor once the board is off.
          testbed::NoLeaks nothingLeftWithTheBoard;
          std::unique_ptr<Life> life = make();
          testbed::NoLeaks nothingLeft;
          RunCase(*life, level, state, script, must, tally);
        }
        EXPECT_EQ(Faults(), "") << "board off";
      }
  return tally;
}

// Where init levels differ only in the open: the open alone (the states
// without steps) at each of `openOnly`, every state at `levels`.
inline void EveryUnitInEveryState(const std::vector<uint32_t> &openOnly, const std::vector<uint32_t> &levels,
                                  const std::vector<State> &states, const std::vector<Script> &scripts,
                                  const std::function<std::unique_ptr<Life>()> &make, const Expect &expect) {
  std::vector<State> opened;
  for (const State &state : states)
    if (state.steps.empty()) opened.push_back(state);
  EveryUnitInEveryState(openOnly, opened, scripts, make, expect);
  EveryUnitInEveryState(levels, states, scripts, make, expect);
}

}  // namespace unitstates
