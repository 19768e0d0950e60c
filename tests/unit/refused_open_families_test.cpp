// The record of a refused open: every family's rows, each way an open
// refuses (each BAR register written 0 under each open path, the
// configuration-window and I/O flags where a generation has no such path,
// no MCFG table, DMA memory that runs out at the open, and every level on
// the untouched board), kept where the open refuses and still hands a
// record out (`open ... keep`). On that record every driver command must
// answer "Adapter handle is invalid", and the release must answer ok and
// give back everything the open took: the layer's
// memory blocks, DMA buffers and mappings, and the firmware's pages and
// PCI I/O mappings. A crash, a sanitizer report, an `ok` line, an error
// without a text, a software fault the board notes, an access below the
// BARs and anything left after the release are findings.
//
// Each row a suite of its own (a typed suite named after the row), which
// ctest runs in a process of its own; each script in a child process of its
// own (script_runs.h).
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "script_runs.h"
#include "unit_states.h"
#include "zyltest_session.h"

namespace {

using unitstates::Hex;

struct RefusedRow {
  const char *key;
  std::string board;  // the board.ini lines that place the device at 3:0.0
  uint32_t level;     // the level the family's traffic opens at
  // A virtual function's row: the lines that open its physical function and
  // enable the functions; the row opens virtual function 1 in its place.
  std::vector<std::string> parent = {};
};

std::string Nic(const char *ids, const char *more = "") { return std::string("nic.0 = 3:0.0 ") + ids + "\n" + more; }

constexpr uint32_t kGigabitLevel = 0xF0000000, kTenGigLevel = 0xE0000000, kFastEtherLevel = 0xA8000000,
                   kQueuePairLevel = 0xE8000000;

const RefusedRow kRows[] = {
    {"Gigabit1000", Nic("8086 1000"), kGigabitLevel},
    {"Gigabit10C9", Nic("8086 10c9"), kGigabitLevel},
    {"Gigabit10D3", Nic("8086 10d3"), kGigabitLevel},
    {"Gigabit1521", Nic("8086 1521"), kGigabitLevel},
    {"Gigabit150E", Nic("8086 150e"), kGigabitLevel},
    {"Gigabit1533", Nic("8086 1533"), kGigabitLevel},
    {"Gigabit1533NoFlash", Nic("8086 1533", "gigabit.flash = 0\n"), kGigabitLevel},
    {"Gigabit1502", Nic("8086 1502"), kGigabitLevel},
    {"Gigabit153A", Nic("8086 153a"), kGigabitLevel},
    {"Gigabit10C9Vf", Nic("8086 10c9"), kGigabitLevel, {"open 3:0.0 0xF0000000", "vf enable 2"}},
    {"TenGig10C6", Nic("8086 10c6"), kTenGigLevel},
    {"TenGig10FB", Nic("8086 10fb"), kTenGigLevel},
    {"TenGig1528", Nic("8086 1528"), kTenGigLevel},
    {"TenGig1563", Nic("8086 1563"), kTenGigLevel},
    // A bypass board: the function that gets the bypass slots.
    {"TenGig155DBypass", Nic("8086 155d"), kTenGigLevel},
    {"TenGig10FBVf", Nic("8086 10fb"), kTenGigLevel, {"open 3:0.0", "vf enable 2"}},
    {"FortyGig1572", Nic("8086 1572"), kTenGigLevel},
    {"FortyGig154C", Nic("8086 154c"), kTenGigLevel},
    {"FirstTenGig1048", Nic("8086 1048"), kTenGigLevel},
    {"FastEther1229", Nic("8086 1229"), kFastEtherLevel},
    {"FastEther1064Flash", Nic("8086 1064", "fastether.flash_id = 0xBFB4\n"), kFastEtherLevel},
    {"QueuePair", Nic("1678 0100", "nic.1 = 3:0.1 1678 0100\n"), kQueuePairLevel},
    // The switch-interface family's stubs: its open refuses at every level.
    {"Switch15A4", Nic("8086 15a4"), kTenGigLevel},
};

// The levels tried on the untouched board (none, the firmware's network
// driver stopped, the EEPROM, flash and hardware bits alone and together,
// each family's traffic level), each with each open path: the memory
// window, the configuration window (flag bit 0) and the I/O BAR (flag bit
// 1), whether or not the generation has the path.
const std::vector<uint32_t> kLevels = {0,          0x10000000, 0x20000000, 0x40000000, 0x60000000,
                                       0x80000000, 0xA8000000, 0xE0000000, 0xE8000000, 0xF0000000};
const std::vector<uint32_t> kPaths = {0, 0x1, 0x2};
// DMA memory the firmware gives this many times in the run, then no more:
// the 3rd, 4th, 12th or 13th allocation is the first to fail, or the one
// past a ring of 256 buffers, or past a second ring of 64 (the 10/100
// open's: its refusal then holds the rings before it).
const std::vector<uint32_t> kDmaGiven = {2, 3, 11, 12, 258, 320};

// Every driver command, on the record, each as a program would make it on
// an open adapter.
// clang-format off
const std::vector<std::string> kCalls = {
    "reg read 0x8", "reg write 0x5400 0x12345678", "access 0 0", "access 1 0",
    "secondary read 1", "secondary write 1 0x5A5A5A5A",
    "eeprom read 0 8", "eeprom write 0x30 0x1234", "eeprom image image.bin", "eeprom check", "eeprom checksum",
    "flash id", "flash read 0 16 f.out", "flash write flash.bin", "flash erase", "flash verify flash.bin",
    "flash shared flash.bin", "otp read 0 2", "otp write 0 0x12345678", "module read 0 0 16 m.out",
    "module update 0 flash.bin",
    "mac", "link", "relink 0x2F 0", "loopback 1 2 64", "loopback 0 0 60", "send 2 60", "unit tx on", "unit rx on",
    "offload", "offload 0x3", "method tx 0", "method rx 0",
    "phy", "sfp read 0 4",
    "bypass mode 0", "bypass mode 0 1", "bypass watchdog", "bypass watchdog 4 1", "bypass clear",
    "vf enable 2", "vf list", "pba", "start", "stop", "reset", "vf open 0",
};
// clang-format on
constexpr char kHeld[] = "ok 0 held";

// The layer's answer for the record, with what the driver says before it
// (`send`: which frame).
bool RefusedAsInvalid(const std::string &answer) {
  static const std::string kWord = "error 0xC86A2001 ", kText = "Adapter handle is invalid";
  return answer.rfind(kWord, 0) == 0 && answer.size() >= kWord.size() + kText.size() &&
         answer.compare(answer.size() - kText.size(), kText.size(), kText) == 0;
}

// The open's answer: a refusal of the layer's, not the driver's own (a
// virtual function that is not there leaves the physical function open).
bool OpenRefused(const std::string &answer) {
  return scriptruns::IsError(answer) && answer.find("virtual functions are enabled") == std::string::npos;
}

// One way an open refuses: the board's own lines, a line before the open,
// and the open flags tried.
struct Way {
  std::string name;
  std::string board;  // further board.ini lines
  std::string line;   // a line before the open, or ""
  std::vector<uint32_t> flags;
  // Each open on a board of its own: DMA memory runs out across the run,
  // and a virtual function's open takes its parent's record.
  bool alone;
};

std::vector<uint32_t> WithPaths(const std::vector<uint32_t> &levels) {
  std::vector<uint32_t> flags;
  for (uint32_t level : levels)
    for (uint32_t path : kPaths) flags.push_back(level | path);
  return flags;
}

std::vector<Way> Ways(const RefusedRow &row, const std::vector<uint32_t> &bars) {
  const bool vf = !row.parent.empty();
  const std::vector<uint32_t> atLevel = WithPaths({row.level});
  std::vector<Way> ways = {{"the untouched board", "", "", WithPaths(kLevels), vf}};
  for (uint32_t bar : bars)
    ways.push_back({Hex(bar) + "=0", "", "config write 3:0.0 " + Hex(bar) + " 0", atLevel, vf});
  ways.push_back({"acpi.mcfg = 0", "acpi.mcfg = 0\n", "", atLevel, vf});
  for (uint32_t given : kDmaGiven)
    ways.push_back({"dma_fail_after = " + std::to_string(given),
                    "fault.pcie.dma_fail_after = " + std::to_string(given) + "\n", "", {row.level}, true});
  return ways;
}

// The lines that open the row's function (or virtual function) with flags
// and keep a refused open's record.
std::vector<std::string> Open(const RefusedRow &row, const Way &way, uint32_t flags) {
  std::vector<std::string> lines = row.parent;
  if (!way.line.empty()) lines.push_back(way.line);
  lines.push_back((row.parent.empty() ? "open 3:0.0 " : "vf open 1 ") + Hex(flags) + " keep");
  return lines;
}

// A kept record: the way and the flags of its open.
struct Kept {
  const Way *way;
  uint32_t flags;
};

template <typename T>
class RefusedOpen : public ::testing::Test {};
TYPED_TEST_SUITE(RefusedOpen, scriptruns::TableRows<kRows>, scriptruns::TableRowKey);

TYPED_TEST(RefusedOpen, EveryCallOnTheKeptRecordRefusesAndItsReleaseGivesAllBack) {
  using scriptruns::IsError;
  const RefusedRow &row = TypeParam::Get();
  std::string problem;
  const std::vector<uint32_t> bars = scriptruns::AssignedBars(row.board, "3:0.0", &problem);
  ASSERT_EQ(problem, "") << "the BAR registers";
  ASSERT_FALSE(bars.empty());
  const std::vector<Way> ways = Ways(row, bars);

  // The opens that refuse and hand a record out: each open, whether the
  // place holds its record, and its release; a way's opens one after the
  // other on one board where they can.
  scriptruns::Findings found;
  std::vector<Kept> kept;
  for (const Way &way : ways) {
    std::vector<std::vector<uint32_t>> runs;
    if (way.alone)
      for (uint32_t flags : way.flags) runs.push_back({flags});
    else
      runs.push_back(way.flags);
    for (const std::vector<uint32_t> &run : runs) {
      std::vector<std::string> lines;
      std::vector<size_t> opens;
      for (uint32_t flags : run) {
        for (const std::string &line : Open(row, way, flags)) lines.push_back(line);
        opens.push_back(lines.size() - 1);
        lines.insert(lines.end(), {"handle 0", "release"});
      }
      const scriptruns::Run tried = scriptruns::RunScript(row.board + way.board, lines);
      auto place = [&](size_t i) {
        return i < lines.size() ? "line " + std::to_string(i + 1) + " `" + lines[i] + "`"
                                : std::string("the end of the run");
      };
      if (!tried.ended) found.Note(place(tried.answers.size()), "crashes: " + tried.crash, way.name);
      for (size_t k = 0; k < run.size(); ++k) {
        const size_t open = opens[k];
        if (open + 1 >= tried.answers.size() || !IsError(tried.answers[open])) continue;
        // A refused open and its release: the board notes nothing.
        for (size_t i = open; i < open + 3 && i < tried.notes.size(); ++i)
          if (!tried.notes[i].empty()) found.Note(place(i), "the board notes: " + tried.notes[i], way.name);
        if (tried.answers[open + 1] == kHeld && OpenRefused(tried.answers[open])) kept.push_back({&way, run[k]});
      }
    }
  }

  // Every call on each kept record, then its release, on a board of its own.
  for (const Kept &k : kept) {
    std::vector<std::string> lines = Open(row, *k.way, k.flags);
    const size_t open = lines.size() - 1;
    lines.push_back("handle 0");
    lines.insert(lines.end(), kCalls.begin(), kCalls.end());
    lines.push_back("release");
    const std::string where = k.way->name + " " + Hex(k.flags);
    auto place = [&](size_t i) {
      return i < lines.size() ? "`" + lines[i] + "`" : std::string("after the release");
    };
    const scriptruns::Run run = scriptruns::RunScript(row.board + k.way->board, lines);
    scriptruns::NoteRun(found, run, lines.size(), place, "", where);
    for (size_t i = open; i < run.answers.size(); ++i) {
      const std::string &answer = run.answers[i];
      bool sound = RefusedAsInvalid(answer);
      if (i == open)
        sound = scriptruns::ErrorWithText(answer);
      else if (i == open + 1)
        sound = answer == kHeld;
      else if (i + 1 == lines.size())
        sound = answer == "ok";
      if (!sound) found.Note(place(i), "answers `" + answer + "`", where);
    }
  }
  ::testing::Test::RecordProperty("kept", (int)kept.size());
  printf("%s: %zu opens refuse and keep their record\n", row.key, kept.size());
  EXPECT_FALSE(kept.empty()) << "no open of the row refuses and hands its record out";
  EXPECT_EQ(found.Text(), "") << row.key;
}

// The NVM id hooks a module keeps in the record's module block reach the
// module without a layer call in front of them: the record of a refused
// open (its slot filler ran, its shared code is half set up) hands none
// out, where an open adapter of the same device does.
TEST(RefusedOpenHooks, TheRecordOfARefusedOpenHandsOutNoModuleHooks) {
  struct Device {
    const char *ids;
    uint32_t refused, opened;
  };
  for (const Device &d : {Device{"8086 10c9", 0xF0000001, 0xF0000000}, Device{"8086 10fb", 0xE0000001, 0xE0000000}}) {
    SCOPED_TRACE(d.ids);
    zyltest_run::DriverBoard board(Nic(d.ids), {});
    EXPECT_EQ(board.Run("open 3:0.0 " + Hex(d.refused) + " keep"), 0xC86A2002u);
    ASSERT_NE(board.Adapter(), nullptr);
    EXPECT_EQ(ZylModuleNvmIdHooksOf(board.Adapter()), nullptr);
    EXPECT_EQ(board.Run("release"), 0u);
    ASSERT_EQ(board.Run("open 3:0.0 " + Hex(d.opened)), 0u);
    const ZylModuleNvmIdHooks *hooks = ZylModuleNvmIdHooksOf(board.Adapter());
    ASSERT_NE(hooks, nullptr);
    EXPECT_NE(hooks->GetNvmId32, nullptr);
    EXPECT_EQ(board.Run("release"), 0u);
  }
}

}  // namespace
