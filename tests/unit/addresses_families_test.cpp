// The addresses an open sets (the register window, the I/O port base, the
// flash window) where the firmware left a BAR unassigned, and a switch of
// the register access mode after any open: every family's rows, each BAR
// register written 0 before the open (or none), each open path the row
// takes (the memory window, the configuration window, the I/O BAR), each
// switch of the register access mode (or none), then the register, NVM,
// flash, link and traffic calls as the driver runs them. Each line is held
// to what the same script answers on an untouched board through the same
// path without the switch: an `ok` that answers otherwise is a finding, and
// so is an error without a text, a crash, a software fault the board notes,
// what the layer still holds at the end, and any memory or I/O port the
// layer reaches below every function's BARs. An open refused with a text is
// a sound answer there, and the switch is not tried after it.
//
// Each row a suite of its own (a typed suite named after the row), which
// ctest runs in a process of its own; each script in a child process of its
// own (script_runs.h).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "script_runs.h"
#include "unit_states.h"

namespace {

using unitstates::Hex;

constexpr char kLoopback[] = "loopback 1 2 64";

struct AddressRow {
  const char *key;
  std::string board;                 // the board.ini lines that place the device at 3:0.0
  uint32_t level;                    // the open level the calls need
  bool window = false;               // the generation takes the configuration window (flag bit 0)
  bool io = true;                    // the family takes the I/O BAR flag (bit 1)
  std::vector<std::string> started;  // what a start leaves to the caller before it sends
  std::string loopback = kLoopback;
  std::string scratch = "0x5400";  // a register that keeps what is written
  // The switch's second mode picks the module's flash access (the gigabit
  // flash kind): after a second mode other than 0 the flash lines answer
  // as on the untouched board after the same switch.
  bool flashKind = false;
};

std::string Nic(const char *ids, const char *more = "") { return std::string("nic.0 = 3:0.0 ") + ids + "\n" + more; }

const std::vector<std::string> kGigabitStarted = {"relink 0x2F 0", "unit tx on", "unit rx on"};
const std::vector<std::string> kBothUnits = {"unit tx on", "unit rx on"};
const std::vector<std::string> kReceiveUnit = {"unit rx on"};
const std::vector<std::string> kFirstTenGigStarted = {"reg write 0x600 0x7", "reg write 0x100 0x0403801A"};
constexpr char kFastEtherFlash[] = "fastether.flash_id = 0xBFB4\n";
constexpr uint32_t kGigabitLevel = 0xF0000000, kTenGigLevel = 0xE0000000, kFastEtherLevel = 0xE8000000;

AddressRow Gigabit(const char *key, const char *ids, bool window, const char *more = "") {
  return {.key = key, .board = Nic(ids, more), .level = kGigabitLevel, .window = window, .started = kGigabitStarted,
          .flashKind = true};
}
AddressRow TenGig(const char *key, const char *ids, bool window) {
  return {.key = key, .board = Nic(ids), .level = kTenGigLevel, .window = window, .started = kBothUnits};
}
AddressRow FastEther(const char *key, const char *ids, const char *more = "") {
  return {.key = key, .board = Nic(ids, more), .level = kFastEtherLevel, .started = kReceiveUnit, .scratch = "0x4"};
}

const AddressRow kRows[] = {
    // A client generation without the configuration window.
    Gigabit("Gigabit10D3", "8086 10d3", false),
    // Server generations that take the window.
    Gigabit("Gigabit1521", "8086 1521", true),
    Gigabit("Gigabit150E", "8086 150e", true),
    // The flashless one, on its one-time-programmable store.
    Gigabit("Gigabit1533NoFlash", "8086 1533", true, "gigabit.flash = 0\n"),
    // Chipset LANs, their NVM in the platform flash.
    Gigabit("Gigabit1502", "8086 1502", true),
    Gigabit("Gigabit153A", "8086 153a", true),
    // The oldest, a PCI controller, whose memory window moves the later
    // generations' register offsets to its own (its I/O pair does not):
    // its station address register is the same both ways.
    [] {
      AddressRow row = Gigabit("Gigabit1000", "8086 1000", false);
      row.scratch = "0x40";
      return row;
    }(),
    TenGig("TenGig10C6", "8086 10c6", false),
    TenGig("TenGig10FB", "8086 10fb", false),
    TenGig("TenGig1528", "8086 1528", true),
    TenGig("TenGig1563", "8086 1563", true),
    FastEther("FastEther1229", "8086 1229"),
    FastEther("FastEther1229Flash", "8086 1229", kFastEtherFlash),
    FastEther("FastEther1064", "8086 1064"),
    FastEther("FastEther1064Flash", "8086 1064", kFastEtherFlash),
    {.key = "FirstTenGig1048", .board = Nic("8086 1048"), .level = kTenGigLevel, .started = kFirstTenGigStarted},
    {.key = "FortyGig1572", .board = Nic("8086 1572"), .level = kTenGigLevel, .io = false},
    {.key = "QueuePair",
     .board = Nic("1678 0100", "nic.1 = 3:0.1 1678 0100\n"),
     .level = kFastEtherLevel,
     .io = false,
     .loopback = "loopback 2 2 64",
     .scratch = "0x50"},
};

// The register, NVM, flash, link and traffic calls after the open (and
// the switch): reads, then writes, each read back; an adapter's life with
// traffic, a reset and traffic after it; the release.
std::vector<std::string> Calls(const AddressRow &row) {
  std::vector<std::string> calls = {"reg read 0x0",
                                    "reg read 0x8",
                                    "reg write " + row.scratch + " 0x12345678",
                                    "reg read " + row.scratch,
                                    "mac",
                                    "eeprom read 0 8",
                                    "eeprom checksum",
                                    "eeprom check",
                                    "eeprom write 0x30 0x1234",
                                    "eeprom read 0x30 1",
                                    "flash id",
                                    "flash read 0 16 flash.out",
                                    "link",
                                    "start"};
  calls.insert(calls.end(), row.started.begin(), row.started.end());
  calls.insert(calls.end(), {"send 2 60", row.loopback, "loopback 0 0 60", "link", "stop", "reset", "link", "start"});
  calls.insert(calls.end(), row.started.begin(), row.started.end());
  calls.insert(calls.end(), {"send 1 60", "stop", "release"});
  return calls;
}

// One way to the registers: the open flag it adds, and its name.
struct OpenPath {
  uint32_t flag;
  const char *name;
};

// A switch of the register access mode after the open: `access MODE
// SECOND`, or none.
struct Switch {
  int mode = -1, second = 0;  // mode -1: no switch
  std::string Line() const { return "access " + std::to_string(mode) + " " + std::to_string(second); }
};
const std::vector<Switch> kSwitches = {{}, {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};

template <typename T>
class AddressCalls : public ::testing::Test {};
TYPED_TEST_SUITE(AddressCalls, scriptruns::TableRows<kRows>, scriptruns::TableRowKey);

TYPED_TEST(AddressCalls, EveryCallAnswersAsOnTheUntouchedBoardOrRefusesWithAText) {
  using scriptruns::ErrorWithText;
  using scriptruns::IsError;
  const AddressRow &row = TypeParam::Get();
  std::string problem;
  const std::vector<uint32_t> bars = scriptruns::AssignedBars(row.board, "3:0.0", &problem);
  ASSERT_EQ(problem, "") << "the BAR registers";
  ASSERT_FALSE(bars.empty());

  std::vector<OpenPath> paths = {{0, "memory"}};
  if (row.window) paths.push_back({0x1, "window"});
  if (row.io) paths.push_back({0x2, "I/O"});
  const std::vector<std::string> calls = Calls(row);
  auto place = [&calls](size_t i) {
    if (i == 0) return std::string("the open");
    if (i > calls.size()) return std::string("the end of the run");
    return "line " + std::to_string(i) + " `" + calls[i - 1] + "`";
  };

  scriptruns::Findings found;
  for (const OpenPath &path : paths) {
    const std::string open = "open 3:0.0 " + Hex(row.level | path.flag);
    // The untouched board: the open and the calls.
    std::vector<std::string> plain = {open};
    plain.insert(plain.end(), calls.begin(), calls.end());
    const scriptruns::Run reference = scriptruns::RunScript(row.board, plain);
    scriptruns::NoteRun(found, reference, plain.size(), place, "on the untouched board ", path.name);
    if (reference.answers.empty() || IsError(reference.answers[0])) {
      found.Note("the open", "refused on the untouched board: " +
                                 (reference.answers.empty() ? std::string("no answer") : reference.answers[0]),
                 path.name);
      continue;
    }
    // Each BAR written 0 (or none), without a switch and with each; the
    // switches not after an open that was refused.
    constexpr int kBarWrite = -1, kSwitchLine = -2;
    std::map<int, std::vector<std::string>> switched;  // by switch: the untouched board's answers after it
    for (int b = -1; b < (int)bars.size(); ++b) {
      for (const Switch &change : kSwitches) {
        if (b < 0 && change.mode < 0) continue;  // the reference itself
        std::vector<std::string> lines;
        std::vector<int> match;  // each line's in the reference, or what it is
        if (b >= 0) lines.push_back("config write 3:0.0 " + Hex(bars[b]) + " 0"), match.push_back(kBarWrite);
        lines.push_back(open), match.push_back(0);
        if (change.mode >= 0) lines.push_back(change.Line()), match.push_back(kSwitchLine);
        for (size_t k = 0; k < calls.size(); ++k) lines.push_back(calls[k]), match.push_back((int)k + 1);
        char bar[16];
        snprintf(bar, sizeof bar, "0x%02X=0 ", b < 0 ? 0 : bars[b]);
        const std::string where = std::string(b < 0 ? "" : bar) + path.name +
                                  (change.mode < 0 ? "" : " " + change.Line());
        auto at = [&](size_t i) {
          if (i >= lines.size()) return place(plain.size());
          if (match[i] == kBarWrite) return std::string("the BAR write");
          if (match[i] == kSwitchLine) return std::string("the switch");
          return place((size_t)match[i]);
        };
        const scriptruns::Run run = scriptruns::RunScript(row.board, lines);
        scriptruns::NoteRun(found, run, lines.size(), at, "", where);
        if (b < 0) {  // the untouched board after the switch, as the reference's lines
          std::vector<std::string> &kept = switched[change.mode * 3 + change.second];
          for (size_t i = 0; i < run.answers.size(); ++i)
            if (match[i] >= 0) kept.push_back(run.answers[i]);
        }
        bool refused = false;
        for (size_t i = 0; i < run.answers.size(); ++i) {
          const std::string &answer = run.answers[i];
          if (match[i] == kBarWrite) {
            if (answer != "ok") found.Note(at(i), "answers `" + answer + "`", where);
            continue;
          }
          const std::vector<std::string> &held =
              row.flashKind && change.second != 0 && match[i] > 0 && calls[(size_t)match[i] - 1].rfind("flash ", 0) == 0
                  ? switched[change.mode * 3 + change.second]
                  : reference.answers;
          const bool reachedByReference = match[i] >= 0 && (size_t)match[i] < held.size();
          const std::string expected = reachedByReference ? held[(size_t)match[i]] : "";
          if (IsError(answer)) {
            if (!ErrorWithText(answer) && (match[i] < 0 || answer != expected))
              found.Note(at(i), "answers an error without a text: " + answer, where);
            refused = refused || match[i] == 0;
            continue;
          }
          if (match[i] < 0 || !reachedByReference) continue;  // the switch, or past the reference's crash
          if (IsError(expected) || answer != expected)
            found.Note(at(i), "answers `" + answer + "` where the untouched board answers `" + expected + "`", where);
        }
        if (refused) break;  // the switches after it cannot differ
      }
    }
  }
  EXPECT_EQ(found.Text(), "") << row.key;
}

}  // namespace
