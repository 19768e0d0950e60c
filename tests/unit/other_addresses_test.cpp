// BAR registers the firmware left unassigned, on the 10/100, the first
// 10-gigabit, the 40-gigabit and the queue-pair families. A register BAR
// that reads 0 refuses the open: the device record skips it, and the next
// memory BAR (the flash's, the MSI-X table's) is no register set. An I/O
// BAR that reads 0 leaves the registers on the memory window, at the open
// and at a switch of the register access mode, which then refuses with a
// text and leaves the slots as they were. Every other line answers as on an
// untouched board, or refuses with a text; nothing reaches ports or memory
// at an address of 0. And the MAC address and the link state refuse where
// they obtained nothing.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "low_memory.h"
#include "src/efi/zylos.h"
#include "src/zyl.h"
#include "unit_states.h"
#include "zyltest_run.h"
#include "zyltest_session.h"

namespace {

using unitstates::Hex;

constexpr uint32_t kIoBit = 0x2;  // the registers through the I/O BAR
constexpr uint64_t kLowLimit = 0x1000;

// One device, where its BARs are, and how the table drives it.
struct Device {
  const char *name;
  std::string board;             // board.ini lines that place it at 3:0.0
  std::vector<uint32_t> levels;  // the open levels it is tried at
  std::vector<uint32_t> bars;    // its BAR registers (configuration offsets); the first holds the registers
  uint32_t unused;               // a BAR register the device does not decode, which keeps what is written
  std::vector<std::string> script;
  bool switches;                 // the module has the register access mode
};

const std::vector<std::string> kCalls = {"eeprom read 0 3", "eeprom checksum", "mac",  "link",
                                         "flash id",        "start",           "send 2 60", "stop"};

std::vector<std::string> With(std::vector<std::string> first, const std::vector<std::string> &rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

const std::vector<uint32_t> kPortLevels = {0,          kIoBit,     0x20000000, 0x20000002, 0x60000000,
                                           0x60000002, 0xE0000000, 0xE0000002, 0xE8000002};

const std::vector<Device> &Devices() {
  static const std::vector<Device> devices = {
      {"10/100 1229", "nic.0 = 3:0.0 8086 1229\n", kPortLevels, {0x10, 0x14}, 0x1C,
       With({"reg read 0x0", "reg write 0x4 0x12345678", "reg read 0x4"}, kCalls), true},
      {"10/100 1064", "nic.0 = 3:0.0 8086 1064\n", kPortLevels, {0x10, 0x14}, 0x1C,
       With({"reg read 0x0", "reg write 0x4 0x12345678", "reg read 0x4"}, kCalls), true},
      {"10/100 1229 with a flash", "nic.0 = 3:0.0 8086 1229\nfastether.flash_id = 0xBFB4\n", kPortLevels,
       {0x10, 0x14, 0x18}, 0x1C, With({"reg read 0x0", "reg write 0x4 0x12345678", "reg read 0x4"}, kCalls), true},
      {"first 10-gigabit 1048", "nic.0 = 3:0.0 8086 1048\n", kPortLevels, {0x10, 0x14, 0x18}, 0x1C,
       With({"reg read 0x10", "reg write 0x608 0x12345000", "reg read 0x608"}, kCalls), true},
      {"first 10-gigabit 1B48", "nic.0 = 3:0.0 8086 1B48\n", kPortLevels, {0x10, 0x14, 0x18}, 0x1C,
       With({"reg read 0x10", "reg write 0x608 0x12345000", "reg read 0x608"}, kCalls), true},
      {"40-gigabit 1572", "nic.0 = 3:0.0 8086 1572\n", {0, 0x20000000, 0x80000000, 0xE0000000}, {0x10}, 0x1C,
       With({"reg read 0x0"}, kCalls), false},
      {"queue-pair 0100", "nic.0 = 3:0.0 1678 0100\n", {0, 0x20000000, 0x40000000, 0x80000000, 0xE0000000},
       {0x10}, 0x14, With({"reg read 0x30"}, kCalls), false},
  };
  return devices;
}

// ------------------------------------------------------------ a run

// What a script made of a board: its result lines, the low addresses it
// reached after the open, and the faults the board noted.
struct Outcome {
  std::vector<std::string> lines;
  std::vector<uint64_t> memory;
  std::vector<uint16_t> ports;
  std::string faults;
};

// Lines run before the open (the BAR writes), the open, the switch lines,
// then the script and the release. `refused` tells each switch line that
// was refused whether the slots stayed as they were.
Outcome Drive(const Device &d, const std::vector<std::string> &before, uint32_t level,
          const std::vector<std::string> &switches, std::vector<std::string> *moved = nullptr) {
  zyltest_run::DriverBoard board(d.board, before);
  Outcome run;
  ZYL_STATUS opened = board.Run("open 3:0.0 " + Hex(level));
  {
    lowmemory::Recorder memory(kLowLimit);
    lowmemory::PortRecorder ports(kLowLimit);
    if (opened == 0) {
      for (const std::string &line : switches) {
        ZylAdapterFunctionTable slots = board.Adapter()->Operations;
        if (board.Run(line) != 0 && moved != nullptr &&
            memcmp(&slots, &board.Adapter()->Operations, sizeof slots) != 0)
          moved->push_back(line);
      }
      for (const std::string &line : d.script) (void)board.Run(line);
      (void)board.Run("release");
    }
    run.memory = lowmemory::Reached();
    run.ports = lowmemory::PortsReached();
  }
  run.lines = zyltest_run::Lines(board.Transcript());
  run.lines.erase(run.lines.begin(), run.lines.begin() + (long)before.size());  // the BAR writes' `ok`
  run.faults = unitstates::Faults();
  return run;
}

bool IsErrorWithText(const std::string &line) {
  return line.rfind("error 0x", 0) == 0 && line.size() > 20 && line.find("(no text") == std::string::npos;
}

// Every line of `got` answers as the same line of `want`, or refuses with
// a text; a line answering `ok` otherwise is a finding.
void ExpectSameOrRefused(const Outcome &want, const Outcome &got, const std::string &where) {
  ASSERT_EQ(got.lines.size(), want.lines.size()) << where;
  for (size_t i = 0; i < got.lines.size(); ++i)
    if (got.lines[i] != want.lines[i])
      EXPECT_TRUE(IsErrorWithText(got.lines[i]))
          << where << " line " << i << ": `" << got.lines[i] << "` where the untouched board answers `"
          << want.lines[i] << "`";
}

void ExpectNothingLow(const Outcome &run, const std::string &where) {
  EXPECT_EQ(run.memory, std::vector<uint64_t>{}) << where << ": adapter memory reached below 0x1000";
  EXPECT_EQ(run.ports, std::vector<uint16_t>{}) << where << ": adapter ports reached below 0x1000";
  EXPECT_EQ(run.faults, "") << where;
}

std::string Zero(uint32_t bar) { return "config write 3:0.0 " + Hex(bar) + " 0"; }

// ------------------------------------------------------------ the open

// Each device, each of its BAR registers written 0, each open level: the
// register BAR refuses the open, any other answers the open as on an
// untouched board, and every later line as there or with a refusal.
TEST(OtherAddresses, EachBarWrittenZeroAtEachLevel) {
  for (const Device &d : Devices()) {
    for (uint32_t level : d.levels) {
      const Outcome untouched = Drive(d, {}, level, {});
      ASSERT_FALSE(untouched.lines.empty());
      ASSERT_EQ(untouched.lines[0].rfind("ok ", 0), 0u) << d.name << " " << Hex(level) << ": " << untouched.lines[0];
      ExpectNothingLow(untouched, std::string(d.name) + " untouched at " + Hex(level));
      for (uint32_t bar : d.bars) {
        const std::string where = std::string(d.name) + " BAR " + Hex(bar) + " written 0, open " + Hex(level);
        const Outcome got = Drive(d, {Zero(bar)}, level, {});
        if (bar == d.bars[0]) {
          EXPECT_EQ(got.lines, std::vector<std::string>{"error 0xC86A2002 Adapter initialization failed"}) << where;
        } else {
          EXPECT_EQ(got.lines[0], untouched.lines[0]) << where;
          ExpectSameOrRefused(untouched, got, where);
        }
        ExpectNothingLow(got, where);
      }
    }
  }
}

// A BAR register the device does not decode keeps what is written there,
// as a later BAR of the device (the 40-gigabit's MSI-X table) holds an
// address: with the register BAR written 0, that address is the record's
// first memory BAR and is still no register set.
TEST(OtherAddresses, ALaterMemoryBarIsNoRegisterSet) {
  for (const Device &d : Devices()) {
    for (uint32_t level : d.levels) {
      const std::string where = std::string(d.name) + " open " + Hex(level);
      const std::string later = "config write 3:0.0 " + Hex(d.unused) + " 0xE1000000";
      const Outcome kept = Drive(d, {later}, level, {});
      ASSERT_EQ(kept.lines[0].rfind("ok ", 0), 0u) << where << ": " << kept.lines[0];
      const Outcome got = Drive(d, {later, Zero(d.bars[0])}, level, {});
      EXPECT_EQ(got.lines, std::vector<std::string>{"error 0xC86A2002 Adapter initialization failed"}) << where;
      ExpectNothingLow(got, where);
    }
  }
}

// ------------------------------------------------------------ the switch

const std::vector<std::string> kSwitches = {"access 1 0", "access 1 1", "access 1 2", "access 2 0",
                                            "access 0 0", "access 2 2", "access 3 1"};

// Each switch of the register access mode, alone and back, after each open
// (memory window, I/O BAR) on an untouched board and with the I/O BAR
// written 0: after it every call answers as without the switch on the
// untouched board, or the switch refuses with a text and leaves the slots.
TEST(OtherAddresses, EachSwitchAfterEachOpen) {
  for (const Device &d : Devices()) {
    for (uint32_t level : {0x60000000u, 0x60000002u, 0xE0000000u, 0xE0000002u}) {
      if (!d.switches && (level & kIoBit) != 0) continue;
      const Outcome plain = Drive(d, {}, level, {});
      std::vector<std::vector<std::string>> befores = {{}};
      if (d.bars.size() > 1) befores.push_back({Zero(d.bars[1])});
      for (const std::vector<std::string> &before : befores) {
        for (const std::string &first : kSwitches) {
          for (const std::string &second : {std::string(), std::string("access 2 0"), std::string("access 1 0")}) {
            std::vector<std::string> switches = {first};
            if (!second.empty()) switches.push_back(second);
            const std::string where = std::string(d.name) + (before.empty() ? "" : " I/O BAR written 0") +
                                      ", open " + Hex(level) + ", `" + first + "`" +
                                      (second.empty() ? "" : " then `" + second + "`");
            std::vector<std::string> moved;
            const Outcome got = Drive(d, before, level, switches, &moved);
            EXPECT_EQ(moved, std::vector<std::string>{}) << where << ": a refused switch moved the slots";
            // The switch lines answer `ok` or refuse with a text; the
            // calls after them as the plain run's.
            ASSERT_EQ(got.lines.size(), plain.lines.size() + switches.size()) << where;
            for (size_t i = 0; i < switches.size(); ++i)
              EXPECT_TRUE(got.lines[1 + i] == "ok" || IsErrorWithText(got.lines[1 + i])) << where << ": "
                                                                                          << got.lines[1 + i];
            Outcome calls = got;
            calls.lines.erase(calls.lines.begin() + 1, calls.lines.begin() + 1 + (long)switches.size());
            ExpectSameOrRefused(plain, calls, where);
            ExpectNothingLow(got, where);
          }
        }
      }
    }
  }
}

// Without an I/O BAR the port pair is refused with "IO Failure"; the
// switches that work today still do (to the memory pair and back, on an
// open through the I/O BAR).
TEST(OtherAddresses, ThePortPairWithoutAnIoBar) {
  struct Row {
    const char *device;
    bool ioBar;
    uint32_t level;
    const char *line;
    const char *answer;
  } rows[] = {
      {"10/100 1229", false, 0x60000002, "access 1 0", "error 0xC86A8002 IO Failure"},
      {"10/100 1229", false, 0xE0000000, "access 1 2", "error 0xC86A8002 IO Failure"},
      {"10/100 1229", false, 0xE0000000, "access 2 0", "ok"},
      {"10/100 1229", true, 0xE0000002, "access 2 0", "ok"},
      {"10/100 1229", true, 0xE0000000, "access 1 0", "ok"},
      {"first 10-gigabit 1048", false, 0x60000002, "access 1 0", "error 0xC86A8002 IO Failure"},
      {"first 10-gigabit 1048", false, 0xE0000002, "access 1 1", "error 0xC86A8002 IO Failure"},
      {"first 10-gigabit 1048", false, 0xE0000000, "access 2 0", "ok"},
      {"first 10-gigabit 1048", true, 0xE0000002, "access 2 0", "ok"},
      {"first 10-gigabit 1048", true, 0xE0000000, "access 1 0", "ok"},
  };
  for (const Row &r : rows) {
    const Device *d = nullptr;
    for (const Device &c : Devices())
      if (std::string(c.name) == r.device) d = &c;
    ASSERT_NE(d, nullptr);
    const std::vector<std::string> before = r.ioBar ? std::vector<std::string>{} : std::vector<std::string>{Zero(0x14)};
    zyltest_run::DriverBoard board(d->board, before);
    ASSERT_EQ(board.Run("open 3:0.0 " + Hex(r.level)), 0u) << r.device;
    EXPECT_EQ(board.Adapter()->IoPortBase != 0, r.ioBar) << r.device;
    (void)board.Run(r.line);
    (void)board.Run("access 2 0");
    (void)board.Run("mac");
    std::vector<std::string> lines = zyltest_run::Lines(board.Transcript());
    if (!r.ioBar) lines.erase(lines.begin());  // the BAR write's `ok`
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], r.answer) << r.device << " " << Hex(r.level) << " `" << r.line << "`";
    EXPECT_EQ(lines[3].rfind("ok ", 0), 0u) << lines[3];
  }
}

// ------------------------------------------------------------ what was obtained

// The MAC address and the link state, per family, where the call obtains
// something and where it obtains nothing: the latter refuses with a text.
TEST(OtherAddresses, TheMacAddressAndTheLinkStateRefuseWhereTheyObtainedNothing) {
  struct Row {
    const char *what;
    std::string board;
    uint32_t level;
    std::vector<std::string> before;
    const char *line;
    const char *answer;  // the whole line, or the prefix "ok " for an answer
  } rows[] = {
      {"first 10-gigabit, the image's checksum broken by a word", "nic.0 = 3:0.0 8086 1048\n", 0xE0000000,
       {"eeprom write 5 0x1234"}, "mac", "error 0xC86A200B EEPROM image is bad"},
      {"first 10-gigabit, a bad checksum", "nic.0 = 3:0.0 8086 109E\nfirstxg.eeprom_bad_checksum = true\n",
       0x20000000, {}, "mac", "error 0xC86A200B EEPROM image is bad"},
      {"first 10-gigabit, no signature", "nic.0 = 3:0.0 8086 1A48\nfirstxg.eeprom_word10 = 0xC000\n", 0,
       {}, "mac", "error 0xC86A200B EEPROM image is bad"},
      {"first 10-gigabit, the word written back", "nic.0 = 3:0.0 8086 1048\n", 0xE0000000,
       {"eeprom write 5 0x1234", "eeprom write 5 0"}, "mac", "ok 00:1B:21:F0:0D:00"},
      {"first 10-gigabit", "nic.0 = 3:0.0 8086 1048\n", 0, {}, "link", "ok up"},
      {"40-gigabit without the admin queue", "nic.0 = 3:0.0 8086 1572\n", 0, {}, "link",
       "error 0xC86A0007 Admin Queue command failed"},
      {"40-gigabit, the link status refused",
       "nic.0 = 3:0.0 8086 1572\nfault.fortygig.error_opcode = 0x0607\nfault.fortygig.error_code = 2\n", 0xE0000000,
       {}, "link", "error 0xC86A0007 Admin Queue command failed"},
      {"40-gigabit, the link status refused after a link request",
       "nic.0 = 3:0.0 8086 1572\nfault.fortygig.error_opcode = 0x0607\nfault.fortygig.error_code = 2\n", 0xE0000000,
       {}, "relink 0x800 0", "error 0xC86A0007 Admin Queue command failed"},
      {"40-gigabit", "nic.0 = 3:0.0 8086 1572\n", 0x20000000, {}, "link", "ok up speed 0x0800"},
      {"40-gigabit", "nic.0 = 3:0.0 8086 1572\n", 0xE0000000, {}, "relink 0x800 0", "ok up speed 0x0800"},
      {"40-gigabit, no firmware link", "nic.0 = 3:0.0 8086 154B\n", 0, {}, "link", "ok up speed 0x0020"},
      {"40-gigabit", "nic.0 = 3:0.0 8086 1572\n", 0xE0000000, {}, "mac", "ok 02:00:00:40:00:01"},
      {"10/100", "nic.0 = 3:0.0 8086 1229\n", 0, {}, "mac", "ok 00:AA:00:12:34:56"},
      {"queue-pair", "nic.0 = 3:0.0 1678 0100\n", 0, {}, "link", "ok up"},
  };
  for (const Row &r : rows) {
    zyltest_run::DriverBoard board(r.board, {});
    ASSERT_EQ(board.Run("open 3:0.0 " + Hex(r.level)), 0u) << r.what;
    for (const std::string &line : r.before) (void)board.Run(line);
    (void)board.Run(r.line);
    const std::vector<std::string> lines = zyltest_run::Lines(board.Transcript());
    ASSERT_FALSE(lines.empty());
    const std::string &got = lines.back();
    if (std::string(r.answer).rfind("ok ", 0) == 0)
      EXPECT_EQ(got.rfind(r.answer, 0), 0u) << r.what << ": " << got;
    else
      EXPECT_EQ(got, r.answer) << r.what;
  }
}

// The refused MAC read leaves the caller's bytes as they were.
TEST(OtherAddresses, ARefusedMacReadLeavesTheCallersBytes) {
  zyltest_run::DriverBoard board("nic.0 = 3:0.0 8086 1048\nfirstxg.eeprom_bad_checksum = true\n",
                                 {"open 3:0.0 0xE0000000"});
  uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ZylReadAdapterMacAddress(board.Adapter(), mac), 0xC86A200Bu);
  const uint8_t untouched[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(memcmp(mac, untouched, 6), 0);
}

}  // namespace
