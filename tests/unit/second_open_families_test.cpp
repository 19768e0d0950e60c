// Two records on one function. A program opens an adapter, starts it, and
// opens the same function again in a second handle place without releasing
// the first: every family's rows (and a virtual function beside its open
// physical function) × each pair of open levels (the full level, the
// EEPROM and the flash levels, and on the 40-gigabit family flags 0, the
// tools register set without an admin queue). Then calls on the first
// record, the second's release, calls and traffic on the first, its stop
// and release. Each line of the first record is held to what the same
// script answers without the second record's lines: an answer that differs
// is a finding, and so is a crash, a software fault the board notes, an
// error without a text, and what the layer still holds after both
// releases. A second record that writes an EEPROM image leaves the first
// reading what a fresh open reads.
//
// A virtual function's own open opens its parent beside a parent the
// program holds: both work, and the function's release leaves the parent
// as it was; a parent released first leaves the function its release; and
// a parent opened again while the function runs leaves it running.
//
// Each row a suite of its own (a typed suite named after the row), which
// ctest runs in a process of its own; each script in a child process of its
// own (script_runs.h).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "script_runs.h"
#include "unit_states.h"

namespace {

using scriptruns::ErrorWithText;
using scriptruns::IsError;
using unitstates::Hex;

constexpr uint32_t kEepromLevel = 0x20000000, kFlashLevel = 0x40000000, kToolsLevel = 0;
constexpr uint32_t kGigabitLevel = 0xF0000000, kTenGigLevel = 0xE0000000, kFastEtherLevel = 0xE8000000;

struct SecondRow {
  const char *key;
  std::string board;
  std::vector<uint32_t> levels;      // the open levels paired, the full level first
  std::vector<std::string> started;  // what a start leaves to the caller before it sends
  std::string loopback = "loopback 1 2 64";
  // A virtual function: the physical function's level (it stays open in
  // place 2, its functions enabled); 0 for a physical function.
  uint32_t parentLevel = 0;
};

std::string Nic(const char *ids, const char *more = "") { return std::string("nic.0 = 3:0.0 ") + ids + "\n" + more; }

const std::vector<std::string> kGigabitStarted = {"relink 0x2F 0", "unit tx on", "unit rx on"};
const std::vector<std::string> kBothUnits = {"unit tx on", "unit rx on"};
const std::vector<std::string> kTransmitUnit = {"unit tx on"};

std::vector<uint32_t> Levels(uint32_t full) { return {full, kEepromLevel, kFlashLevel}; }

SecondRow Gigabit(const char *key, const char *ids) {
  return {.key = key, .board = Nic(ids), .levels = Levels(kGigabitLevel), .started = kGigabitStarted};
}
SecondRow TenGig(const char *key, const char *ids) {
  return {.key = key, .board = Nic(ids), .levels = Levels(kTenGigLevel), .started = kBothUnits};
}
// Virtual function 1 of the row's physical function.
SecondRow Vf(const char *key, const char *ids, uint32_t full) {
  return {.key = key, .board = Nic(ids), .levels = Levels(full), .started = kTransmitUnit, .loopback = "",
          .parentLevel = full};
}

const SecondRow kRows[] = {
    Gigabit("Gigabit1000", "8086 1000"),
    Gigabit("Gigabit10D3", "8086 10d3"),
    Gigabit("Gigabit10C9", "8086 10c9"),
    Gigabit("Gigabit1521", "8086 1521"),
    Gigabit("Gigabit153A", "8086 153a"),
    Vf("Gigabit10C9Vf", "8086 10c9", kGigabitLevel),
    TenGig("TenGig10C6", "8086 10c6"),
    TenGig("TenGig10FB", "8086 10fb"),
    TenGig("TenGig1528", "8086 1528"),
    TenGig("TenGig1563", "8086 1563"),
    Vf("TenGig10FBVf", "8086 10fb", kTenGigLevel),
    {.key = "FortyGig1572",
     .board = Nic("8086 1572"),
     .levels = {kTenGigLevel, kEepromLevel, kFlashLevel, kToolsLevel}},
    {.key = "FirstTenGig1048",
     .board = Nic("8086 1048"),
     .levels = Levels(kTenGigLevel),
     .started = {"reg write 0x600 0x7", "reg write 0x100 0x0403801A"}},
    {.key = "FastEther1229", .board = Nic("8086 1229"), .levels = Levels(kFastEtherLevel), .started = {"unit rx on"}},
    {.key = "QueuePair",
     .board = Nic("1678 0100", "nic.1 = 3:0.1 1678 0100\n"),
     .levels = Levels(kFastEtherLevel),
     .loopback = "loopback 2 2 64"},
};

std::string LevelName(const SecondRow &row, uint32_t level) {
  if (level == row.levels[0]) return "full";
  if (level == kEepromLevel) return "EEPROM";
  if (level == kFlashLevel) return "flash";
  return "flags 0";
}

// A script's lines, each with its kind: the first record's (held to the
// run without the second record's lines), the second record's, the set-up,
// and lines whose answer nothing holds (a crash or a board note there is
// still a finding).
enum class Kind { First, Second, SetUp, Free };
struct Script {
  std::vector<std::string> lines;
  std::vector<Kind> kinds;
  void Add(Kind kind, std::initializer_list<std::string> more) { Add(kind, std::vector<std::string>(more)); }
  void Add(Kind kind, const std::vector<std::string> &more) {
    for (const std::string &line : more) lines.push_back(line), kinds.push_back(kind);
  }
  // The script without the second record's lines and the free ones, and
  // where each of the others stands in it.
  Script Alone(std::vector<int> *at) const {
    Script alone;
    at->assign(lines.size(), -1);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (kinds[i] == Kind::Second || kinds[i] == Kind::Free) continue;
      (*at)[i] = (int)alone.lines.size();
      alone.Add(kinds[i], {lines[i]});
    }
    return alone;
  }
};

// Reads of what the first record set up, and what it leaves the caller.
std::vector<std::string> Reads() { return {"reg read 0x8", "mac", "eeprom read 0 8", "link"}; }

// The sequence: the first record opened at a and started, the second opened
// at b, calls on the first, the second released, calls and traffic on the
// first, its stop and release.
Script Sequence(const SecondRow &row, uint32_t a, uint32_t b) {
  Script s;
  const bool vf = row.parentLevel != 0;
  if (vf) {
    s.Add(Kind::SetUp, {"handle 2", "open 3:0.0 " + Hex(row.parentLevel), "vf enable 2"});
    s.Add(Kind::First, {"vf open 1 " + Hex(a) + " 0"});
  } else {
    s.Add(Kind::First, {"open 3:0.0 " + Hex(a)});
  }
  s.Add(Kind::First, {"start"});
  s.Add(Kind::First, row.started);
  if (vf)
    s.Add(Kind::Second, {"handle 2", "vf open 1 " + Hex(b) + " 1", "handle 0"});
  else
    s.Add(Kind::Second, {"handle 1", "open 3:0.0 " + Hex(b), "handle 0"});
  s.Add(Kind::First, Reads());
  s.Add(Kind::Second, {"handle 1", "release", "handle 0"});
  s.Add(Kind::First, Reads());
  s.Add(Kind::First, {"send 2 60"});
  if (!row.loopback.empty()) s.Add(Kind::First, {row.loopback, "loopback 0 0 60"});
  s.Add(Kind::First, {"link", "stop", "release"});
  if (vf) s.Add(Kind::SetUp, {"handle 2", "release"});
  return s;
}

std::string Place(const Script &s, size_t i) {
  if (i >= s.lines.size()) return "the end of the run";
  return "line " + std::to_string(i + 1) + " `" + s.lines[i] + "`";
}

// What the second record's lines answer: `ok` or an error with a text (a
// second open the layer refuses), or `ok` alone (the second record works).
enum class SecondAnswers { WithAText, Ok };

// The script, and the same without the second record's lines: every line
// of the first record answers as it does there. The runs alone are kept by
// their script, which several pairs share.
void HoldToAlone(scriptruns::Findings &found, const std::string &board, const Script &script,
                 const std::string &where, std::map<std::vector<std::string>, scriptruns::Run> &runsAlone,
                 SecondAnswers second = SecondAnswers::WithAText) {
  std::vector<int> at;
  const Script alone = script.Alone(&at);
  if (runsAlone.find(alone.lines) == runsAlone.end()) {
    runsAlone[alone.lines] = scriptruns::RunScript(board, alone.lines);
    scriptruns::NoteRun(
        found, runsAlone[alone.lines], alone.lines.size(), [&alone](size_t i) { return Place(alone, i); }, "alone ",
        where);
  }
  const scriptruns::Run &reference = runsAlone[alone.lines];
  const scriptruns::Run run = scriptruns::RunScript(board, script.lines);
  scriptruns::NoteRun(
      found, run, script.lines.size(), [&script](size_t i) { return Place(script, i); }, "", where);
  for (size_t i = 0; i < run.answers.size(); ++i) {
    const std::string &answer = run.answers[i];
    if (script.kinds[i] == Kind::Free) continue;
    if (script.kinds[i] == Kind::Second) {
      if (second == SecondAnswers::Ok && IsError(answer))
        found.Note(Place(script, i), "the second record answers `" + answer + "`", where);
      else if (IsError(answer) && !ErrorWithText(answer))
        found.Note(Place(script, i), "the second record answers an error without a text: " + answer, where);
      continue;
    }
    const size_t j = (size_t)at[i];
    if (j >= reference.answers.size()) continue;  // past the crash of the run alone
    if (answer != reference.answers[j])
      found.Note(Place(script, i), "answers `" + answer + "` where it answers `" + reference.answers[j] + "` alone",
                 where);
  }
}

template <typename T>
class SecondOpen : public ::testing::Test {};
TYPED_TEST_SUITE(SecondOpen, scriptruns::TableRows<kRows>, scriptruns::TableRowKey);

TYPED_TEST(SecondOpen, TheFirstRecordAnswersAsAloneWhateverTheSecondOpenDoes) {
  const SecondRow &row = TypeParam::Get();
  scriptruns::Findings found;
  std::map<std::vector<std::string>, scriptruns::Run> runsAlone;
  for (uint32_t a : row.levels)
    for (uint32_t b : row.levels)
      HoldToAlone(found, row.board, Sequence(row, a, b),
                  "first " + LevelName(row, a) + ", second " + LevelName(row, b), runsAlone);
  EXPECT_EQ(found.Text(), "") << row.key;
}

// The second record writes an EEPROM image (the words of image.bin) and is
// released: what the first record then reads of the EEPROM is what a record
// opened afresh reads. A record that kept what it read at its open (a
// section table, a size) would read the old layout.
const std::vector<std::string> kEepromReads = {"eeprom read 0 16", "mac", "eeprom check"};

TYPED_TEST(SecondOpen, AfterTheSecondRecordWritesTheEepromTheFirstReadsAsAFreshOpen) {
  const SecondRow &row = TypeParam::Get();
  if (row.parentLevel != 0) GTEST_SKIP() << "a virtual function has no EEPROM of its own";
  Script s;
  s.Add(Kind::First, {"open 3:0.0 " + Hex(row.levels[0]), "start"});
  s.Add(Kind::First, row.started);
  s.Add(Kind::First, kEepromReads);
  s.Add(Kind::Second, {"handle 1", "open 3:0.0 " + Hex(kEepromLevel), "eeprom image image.bin", "release", "handle 0"});
  const size_t first = s.lines.size();  // the first record's reads after the second's release
  s.Add(Kind::First, kEepromReads);
  s.Add(Kind::First, {"stop", "release", "open 3:0.0 " + Hex(row.levels[0])});
  const size_t fresh = s.lines.size();  // the fresh record's
  s.Add(Kind::First, kEepromReads);
  s.Add(Kind::First, {"release"});
  const scriptruns::Run run = scriptruns::RunScript(row.board, s.lines);
  scriptruns::Findings found;
  scriptruns::NoteRun(
      found, run, s.lines.size(), [&s](size_t i) { return Place(s, i); }, "", "the image");
  for (size_t k = 0; k < kEepromReads.size(); ++k) {
    if (fresh + k >= run.answers.size()) break;  // a crash, noted above
    if (run.answers[first + k] != run.answers[fresh + k])
      found.Note(Place(s, first + k),
                 "answers `" + run.answers[first + k] + "` where a fresh open answers `" + run.answers[fresh + k] + "`",
                 "the image");
  }
  EXPECT_EQ(found.Text(), "") << row.key;
}

// A virtual function beside the physical function the program holds: the
// function's own open opens its parent for itself.
struct VfRow {
  const char *key;
  std::string board;
  uint32_t parentLevel, vfLevel;
  std::vector<std::string> parentStarted;
};

const VfRow kVfRows[] = {
    {.key = "Gigabit10C9", .board = Nic("8086 10c9"), .parentLevel = kGigabitLevel, .vfLevel = kGigabitLevel,
     .parentStarted = kGigabitStarted},
    {.key = "TenGig10FB", .board = Nic("8086 10fb"), .parentLevel = kTenGigLevel, .vfLevel = kTenGigLevel,
     .parentStarted = kBothUnits},
    {.key = "TenGig1528", .board = Nic("8086 1528"), .parentLevel = kTenGigLevel, .vfLevel = kTenGigLevel,
     .parentStarted = kBothUnits},
};

// The physical function opened and started, with traffic.
void ParentRunning(Script &s, const VfRow &row, Kind kind) {
  s.Add(kind, {"open 3:0.0 " + Hex(row.parentLevel), "start"});
  s.Add(kind, row.parentStarted);
  s.Add(kind, {"send 2 60"});
}
// The function started, with traffic.
const std::vector<std::string> kVfRunning = {"start", "unit tx on", "send 2 60"};

// The parent running in place 0, the function opened beside it in place 1
// and running; place 0 the current one again.
Script BothRunning(const VfRow &row) {
  Script s;
  ParentRunning(s, row, Kind::First);
  s.Add(Kind::First, {"vf enable 2"});
  s.Add(Kind::Second, {"vf open 1 " + Hex(row.vfLevel) + " 1"});
  s.Add(Kind::Second, kVfRunning);
  s.Add(Kind::Second, {"handle 0"});
  return s;
}

std::string Held(const VfRow &row, const Script &s, const std::string &where, SecondAnswers second) {
  scriptruns::Findings found;
  std::map<std::vector<std::string>, scriptruns::Run> runsAlone;
  HoldToAlone(found, row.board, s, where, runsAlone, second);
  return found.Text();
}

template <typename T>
class VfBesideItsParent : public ::testing::Test {};
TYPED_TEST_SUITE(VfBesideItsParent, scriptruns::TableRows<kVfRows>, scriptruns::TableRowKey);

// The parent open and started, the function opened beside it and started,
// traffic on both, the function released: the parent answers as it does
// without the function, and every line of the function answers `ok`.
TYPED_TEST(VfBesideItsParent, BothWorkAndTheParentAnswersAsWithoutTheFunction) {
  const VfRow &row = TypeParam::Get();
  Script s = BothRunning(row);
  s.Add(Kind::First, {"send 2 60", "link"});
  s.Add(Kind::Second, {"handle 1", "send 2 60", "stop", "release", "handle 0"});
  s.Add(Kind::First, {"reg read 0x8", "mac", "link", "send 2 60", "loopback 1 2 64", "loopback 0 0 60", "link", "stop",
                      "release"});
  EXPECT_EQ(Held(row, s, "the function released first", SecondAnswers::Ok), "") << row.key;
}

// The same with the parent released first. Its release stops and resets
// the controller, whose functions go with it: what the function's calls
// answer after it is not held, but its release gives everything back.
TYPED_TEST(VfBesideItsParent, TheParentReleasedFirstLeavesTheFunctionItsRelease) {
  const VfRow &row = TypeParam::Get();
  Script s = BothRunning(row);
  s.Add(Kind::First, {"send 2 60", "link", "stop", "release"});
  s.Add(Kind::Second, {"handle 1"});
  s.Add(Kind::Free, {"send 2 60", "link", "stop"});
  s.Add(Kind::Second, {"release"});
  EXPECT_EQ(Held(row, s, "the parent released first", SecondAnswers::Ok), "") << row.key;
}

// The function opened first (the program's parent released, the function
// holding its own), then the parent opened again, started, with traffic,
// stopped and released: the function answers as it does without that
// second record on its parent.
TYPED_TEST(VfBesideItsParent, TheParentOpenedAgainLeavesTheFunctionRunning) {
  const VfRow &row = TypeParam::Get();
  Script s;
  s.Add(Kind::SetUp, {"open 3:0.0 " + Hex(row.parentLevel), "vf enable 2"});
  s.Add(Kind::First, {"vf open 1 " + Hex(row.vfLevel)});
  s.Add(Kind::First, kVfRunning);
  s.Add(Kind::Second, {"handle 1"});
  ParentRunning(s, row, Kind::Second);
  s.Add(Kind::Second, {"handle 0"});
  s.Add(Kind::First, {"send 2 60", "link"});
  s.Add(Kind::Second, {"handle 1", "stop", "release", "handle 0"});
  s.Add(Kind::First, {"send 2 60", "link", "stop", "release"});
  EXPECT_EQ(Held(row, s, "the parent opened again", SecondAnswers::WithAText), "") << row.key;
}

}  // namespace
