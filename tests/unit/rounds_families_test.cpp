// Every family, and each generation that sets its rings up its own way,
// lives an adapter's life again and again in one run of the adapter test
// driver: five rounds of open, start, traffic, stop and release, the first
// of which also resets the started adapter and then the stopped one, and
// between the first and the second a reset of an adapter never started.
// Every start and every reset is followed by the steps the family takes
// after its first start and the same traffic, which must get through each
// time: a board that loses something across a reset or a reopen, where
// hardware would not, fails here. Each block of traffic has a frame size of
// its own, so that a frame left over from an earlier one cannot pass for
// its own. Every line's answer is checked; at the end nothing is left with
// the layer and the board noted no software fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pal_board.h"
#include "unit_states.h"
#include "zyltest_run.h"

namespace {

// A command and the line it must print; an answer ending in '*' is a prefix
// (the adapter's name and address).
struct Line {
  std::string command;
  std::string answer;
  std::string where = "";  // the part of the run it stands in
};

struct Family {
  const char *key;  // the test's name
  std::string board;
  std::vector<Line> open;     // opens the adapter at the family's full level
  std::vector<Line> started;  // what a start or a reset leaves to the caller before it sends
  int loopback;               // the family's loopback mode, 0 where the adapter loops nothing back of its own
};

// What a start leaves to the caller: a gigabit adapter's link (the open's
// settings bring none up on every controller) and its units; the units
// alone; a VF's transmit unit.
const std::vector<Line> kGigabitStarted = {
    {"relink 0x2F 0", "ok up speed 0x0020 fc 0"}, {"unit tx on", "ok"}, {"unit rx on", "ok"}};
const std::vector<Line> kBothUnits = {{"unit tx on", "ok"}, {"unit rx on", "ok"}};
const std::vector<Line> kTransmitUnit = {{"unit tx on", "ok"}};

std::vector<Line> Opened(const char *flags) { return {{std::string("open 3:0.0 ") + flags, "ok 03:00.0 *"}}; }

// Virtual function 1 of the physical function at 3:0.0, which the line
// pfOpen opens; the function opened with flags.
std::vector<Line> VfOpened(const std::string &pfOpen, const char *flags) {
  return {{pfOpen, "ok 03:00.0 *"}, {"vf enable 2", "ok"}, {std::string("vf open 1 ") + flags, "ok vf 1 *"}};
}

std::string Nic(const char *ids) { return std::string("nic.0 = 3:0.0 ") + ids + "\n"; }
const std::string kQueuePairFunctions = Nic("1678 0100") + "nic.1 = 3:0.1 1678 0100\n";

// The gigabit generations: the oldest controller (its own register map),
// a PCI one (ring registers only), a client PCI Express one (extended
// receive control, no queue enables), the two server set-ups and a VF. The
// 10-gigabit generations: the first with complemented descriptors (PCI
// revision 0) and plain ones, the second, third and fourth, and a VF. The
// queue-pair controller's two functions.
const Family kFamilies[] = {
    {"GigabitOldest", Nic("8086 1000"), Opened("0xF0000000"), kGigabitStarted, 1},
    {"GigabitPci", Nic("8086 100e"), Opened("0xF0000000"), kGigabitStarted, 1},
    {"GigabitClient", Nic("8086 10d3"), Opened("0xF0000000"), kGigabitStarted, 1},
    {"GigabitServer", Nic("8086 10c9"), Opened("0xF0000000"), kGigabitStarted, 1},
    {"GigabitLaterServer", Nic("8086 1521"), Opened("0xF0000000"), kGigabitStarted, 1},
    {"GigabitVf", Nic("8086 10c9"), VfOpened("open 3:0.0 0xF0000000", "0xF0000000"), kTransmitUnit, 0},
    {"TenGigFirstComplemented", Nic("8086 10c6"), Opened("0xE0000000"), kBothUnits, 1},
    {"TenGigFirstPlain", Nic("8086 10c6 8086 0000 01"), Opened("0xE0000000"), kBothUnits, 1},
    {"TenGigSecond", Nic("8086 10fb"), Opened("0xE0000000"), kBothUnits, 1},
    {"TenGigThird", Nic("8086 1528"), Opened("0xE0000000"), kBothUnits, 1},
    {"TenGigFourth", Nic("8086 1563"), Opened("0xE0000000"), kBothUnits, 1},
    {"TenGigSecondVf", Nic("8086 10fb"), VfOpened("open 3:0.0", "0xE0000000"), kTransmitUnit, 0},
    {"FortyGig", Nic("8086 1572"), Opened("0xE0000000"), {}, 1},
    {"FirstTenGig", Nic("8086 1048"), Opened("0xE0000000"),
     {{"reg write 0x600 0x7", "ok"}, {"reg write 0x100 0x0403801A", "ok"}}, 1},
    {"FastEther", Nic("8086 1229"), Opened("0xA8000000"), {{"unit rx on", "ok"}}, 1},
    {"QueuePair", kQueuePairFunctions, Opened("0xE8000000"), {}, 2},
    {"QueuePairSecondFunction", kQueuePairFunctions, {{"open 3:0.1 0xE8000000", "ok 03:00.1 *"}}, {}, 2},
};

// The run's lines: the family's steps after a start or reset, then two
// frames looped back byte-exact (leaving the loopback after) and two sent,
// of the next size.
class Life {
 public:
  explicit Life(const Family &f) : family_(f) {}
  // The lines that follow stand in this part of the run.
  Life &At(const std::string &where) {
    where_ = where;
    return *this;
  }
  Life &Add(const std::vector<Line> &lines) {
    for (Line line : lines) {
      line.where = where_;
      lines_.push_back(line);
    }
    return *this;
  }
  Life &Add(const char *command) { return Add({{command, "ok"}}); }
  Life &Traffic() {
    Add(family_.started);
    const std::string size = std::to_string(size_++);
    if (family_.loopback != 0)
      Add({{"loopback " + std::to_string(family_.loopback) + " 2 " + size, "ok 2"}, {"loopback 0 0 60", "ok 0"}});
    return Add({{"send 2 " + size, "ok 2"}});
  }
  Life &Open() { return Add(family_.open); }
  const std::vector<Line> &Lines() const { return lines_; }

 private:
  const Family &family_;
  std::vector<Line> lines_;
  std::string where_;
  uint32_t size_ = 64;
};

constexpr int kRounds = 5;

class Rounds : public ::testing::TestWithParam<int> {};

TEST_P(Rounds, TrafficGetsThroughAfterEveryResetAndInEveryRound) {
  const Family &f = kFamilies[GetParam()];
  Life life(f);
  life.At("round 1").Open().Add("start").Traffic();
  life.At("round 1, reset").Add("reset").Traffic();
  life.At("round 1, stop and reset").Add("stop").Add("reset").Traffic().Add("stop").Add("release");
  life.At("reset of an adapter never started").Open().Add("reset").Traffic().Add("release");
  for (int round = 2; round <= kRounds; ++round)
    life.At("round " + std::to_string(round)).Open().Add("start").Traffic().Add("stop").Add("release");
  const std::vector<Line> &lines = life.Lines();

  std::string script;
  for (const Line &l : lines) script += l.command + "\n";
  int exit = -1;
  std::vector<std::string> out;
  {
    paltest::Board board;
    board.Start(unitstates::kSmallFlash + f.board);
    out = zyltest_run::Lines(zyltest_run::RunScript(script, &exit));
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string got = i < out.size() ? out[i] : "(no answer)";
    const std::string &want = lines[i].answer;
    const bool prefix = !want.empty() && want.back() == '*';
    if (prefix ? got.compare(0, want.size() - 1, want, 0, want.size() - 1) != 0 : got != want)
      ADD_FAILURE() << lines[i].where << ", line " << i + 1 << ": `" << lines[i].command << "` answered `" << got
                    << "`, not `" << want << "`";
  }
  for (size_t i = lines.size(); i < out.size(); ++i) ADD_FAILURE() << "after the run: " << out[i];
  EXPECT_EQ(exit, 0) << "the driver's exit code";
  EXPECT_EQ(unitstates::Faults(), "") << "software faults the board noted";
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, Rounds, ::testing::Range(0, (int)(sizeof kFamilies / sizeof kFamilies[0])),
                         [](const ::testing::TestParamInfo<int> &info) { return kFamilies[info.param].key; });

}  // namespace
