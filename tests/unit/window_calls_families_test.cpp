// An adapter opened with its registers reached through the PCI
// configuration window (open flag bit 0) serves every call as it does
// through its memory window, or refuses with a status that has a text: no
// call crashes, the board notes no software fault, and none answers
// success having done nothing. Every generation that takes the window runs
// the driver's commands, as scripts a program would run, at each open level
// that matters; the same script on a fresh board with bit 0 cleared gives
// the answer each line is held to.
//
// Each script runs in a child process of its own (script_runs.h). Each row
// a suite of its own (a typed suite named after the row), which ctest runs
// in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "script_runs.h"
#include "unit_states.h"

namespace {

using unitstates::Hex;

struct WindowRow {
  const char *key;
  const char *ids;         // the device's vendor and device
  const char *lines = "";  // further board lines
};

constexpr char kNoFlash[] = "gigabit.flash = 0\n";

// The gigabit generations that take the window: the server generations from
// the third on (the flashless ones on their one-time-programmable store
// too) and the chipset LANs of the fifth and sixth generation; and the
// 10-gigabit generations whose board model may give it.
constexpr WindowRow kWindowRows[] = {
    {"Gigabit150E", "8086 150e"},
    {"Gigabit1521", "8086 1521"},
    {"Gigabit1F40", "8086 1f40"},
    {"Gigabit1533", "8086 1533"},
    {"Gigabit1532", "8086 1532"},
    {"Gigabit1533NoFlash", "8086 1533", kNoFlash},
    {"Gigabit1532NoFlash", "8086 1532", kNoFlash},
    {"Gigabit1502", "8086 1502"},
    {"Gigabit153A", "8086 153a"},
    {"Gigabit1559", "8086 1559"},
    {"TenGig1528", "8086 1528"},
    {"TenGig1563", "8086 1563"},
};

// The window alone and beside the EEPROM, flash and hardware bits, the PHY
// reset (driver stop) bit and the PCI command bit.
const std::vector<uint32_t> kLevels = {0x00000001, 0x20000001, 0x40000001, 0x60000001, 0x80000001,
                                       0xA0000001, 0xE0000001, 0xF0000001, 0xF8000001};
constexpr uint32_t kWindow = 0x00000001;

// The scripts, "%L" the open level. A line the driver has no command for,
// starting with "@", calls the layer directly.
struct Script {
  const char *name;
  std::vector<std::string> lines;
};

const std::vector<Script> &Scripts() {
  static const std::vector<Script> scripts = {
      // What an NVM tool does: reads first, then writes, the destructive
      // ones last.
      {"nvm",
       {"open 3:0.0 %L", "mac", "pba", "phy", "link", "reg read 0x0", "reg read 0x8", "reg write 0x5400 0x12345678",
        "reg read 0x5400", "config read 3:0.0 0x10", "config read 3:0.0 0x100", "eeprom read 0 64",
        "eeprom checksum", "eeprom check", "eeprom write 0x30 0x1234 0x5678", "eeprom read 0x30 2", "eeprom check",
        "flash id", "flash read 0 64 read1.bin", "flash verify ones.bin", "otp read 0 4",
        "otp write 0x10 0x12345678", "otp read 0x10 1", "module read 0 0 64 module.bin", "sfp read 0 4",
        "bypass mode 0", "bypass watchdog", "bypass clear", "vf enable 2", "vf list", "vf enable 0",
        "@nvmid", "@mac0", "@mac1", "eeprom read 0 64", "@keepconfig", "eeprom read 0 64", "@update",
        "eeprom check", "@erase", "eeprom read 0 64", "eeprom image image.bin", "eeprom read 0 64", "flash erase",
        "flash read 0 64 read2.bin", "flash write flash.bin", "flash read 0 64 read3.bin", "flash shared flash.bin",
        "module update 0 flash.bin", "mac", "release"}},
      // An adapter's life: start, traffic, every loopback mode, stop, reset,
      // traffic after the reset, and a second open.
      {"life",
       {"open 3:0.0 %L", "start", "link", "relink 0x2F 3", "offload", "offload 0", "method tx 0", "unit tx on",
        "unit rx on", "send 2 60", "@blink", "loopback 1 2 64", "loopback 0 0 60", "loopback 2 2 64",
        "loopback 0 0 60", "loopback 3 2 64", "loopback 0 0 60", "loopback 4 1 60", "loopback 0 0 60",
        "loopback 5 1 60", "loopback 0 0 60", "loopback 6 1 60", "loopback 0 0 60", "link", "stop", "reset",
        "link", "start", "unit tx on", "unit rx on", "send 1 60", "loopback 1 2 64", "loopback 0 0 60", "stop",
        "release", "open 3:0.0 %L", "start", "send 1 60", "stop", "release"}},
      // The calls without a start: a reset, a loopback and the LEDs straight
      // after the open.
      {"bare",
       {"open 3:0.0 %L", "reset", "link", "loopback 1 2 64", "loopback 0 0 60", "relink 0x2F 3", "@blink",
        "release"}},
  };
  return scripts;
}

std::string WithLevel(const std::string &line, uint32_t level) {
  std::string text = line;
  size_t at = text.find("%L");
  if (at != std::string::npos) text.replace(at, 2, Hex(level));
  return text;
}

// The script at the level on a fresh board, in a child process.
scriptruns::Run RunScript(const WindowRow &row, const Script &script, uint32_t level) {
  std::vector<std::string> lines;
  for (const std::string &line : script.lines) lines.push_back(WithLevel(line, level));
  return scriptruns::RunScript(std::string("nic.0 = 3:0.0 ") + row.ids + "\n" + row.lines, lines);
}

template <typename T>
class WindowCalls : public ::testing::Test {};
TYPED_TEST_SUITE(WindowCalls, scriptruns::TableRows<kWindowRows>, scriptruns::TableRowKey);

// Every line of every script at every level: through the window it neither
// crashes, nor makes the board note a fault, nor reaches below the BARs,
// and it answers what the memory window answers at the same level, or an
// error line with a text. These generations take the window at every level
// of the table, so the open answers as the memory window's does, and no
// later line answers that no adapter is open where the memory window's has
// one. The memory window's own runs are held to the same: no crash, no
// note. The findings are gathered per script line, each kind with the
// levels that show it.
TYPED_TEST(WindowCalls, EveryCallAnswersAsTheMemoryWindowOrRefusesWithAText) {
  using scriptruns::ErrorWithText;
  using scriptruns::IsError;
  const WindowRow &row = TypeParam::Get();
  scriptruns::Findings found;
  for (const Script &script : Scripts()) {
    auto callName = [&script](size_t i) {
      if (i >= script.lines.size()) return std::string(script.name) + " end";
      return std::string(script.name) + " line " + std::to_string(i + 1) + " `" + script.lines[i] + "`";
    };
    for (uint32_t level : kLevels) {
      const scriptruns::Run window = RunScript(row, script, level);
      const scriptruns::Run memory = RunScript(row, script, level & ~kWindow);
      scriptruns::NoteRun(found, window, script.lines.size(), callName, "through the window ", Hex(level));
      scriptruns::NoteRun(found, memory, script.lines.size(), callName, "through the memory window ", Hex(level));
      for (size_t i = 0; i < window.answers.size(); ++i) {
        const std::string &at = window.answers[i];
        if (i >= memory.answers.size()) continue;  // the memory window's run crashed before it
        const std::string &reference = memory.answers[i];
        if (script.lines[i].rfind("open ", 0) == 0 || at.rfind("error 0xC86A2001 no adapter is open", 0) == 0) {
          if (at != reference)
            found.Note(callName(i), "answers `" + at + "` where the memory window answers `" + reference + "`",
                       Hex(level));
          continue;
        }
        if (IsError(at)) {
          // A word read passes the shared code's status on as it came, with
          // or without a text, through either window alike.
          if (!ErrorWithText(at) && at != reference)
            found.Note(callName(i), "answers an error without a text: " + at, Hex(level));
          continue;
        }
        if (IsError(reference) || at != reference)
          found.Note(callName(i), "answers `" + at + "` where the memory window answers `" + reference + "`",
                     Hex(level));
      }
    }
  }
  EXPECT_EQ(found.Text(), "") << row.key;
}

}  // namespace
