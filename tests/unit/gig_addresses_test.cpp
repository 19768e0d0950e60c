// The addresses a gigabit open sets (the register window, the I/O port
// base, the flash BAR, the secondary window) where the firmware left a BAR
// unassigned or the open read none, and the calls that go through them: a
// call answers as on an untouched board, or refuses with a status that has
// a text; none reaches host memory or I/O ports where no BAR is.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "low_memory.h"
#include "src/efi/zylos.h"
#include "src/hwbus_i.h"
#include "src/zyl.h"
#include "unit_states.h"
#include "zyltest_run.h"
#include "zyltest_session.h"

namespace {

using unitstates::Hex;

// Where no device's BAR is: the first megabyte of memory, and the ports
// below the board's I/O BARs.
constexpr uint64_t kLowMemory = 0x100000;
constexpr uint16_t kLowPorts = 0x1000;

// Every adapter memory access below kLowMemory and port access below
// kLowPorts while one lives; the accesses go on as before. The open
// installs the access functions itself: start one after it.
class LowRecorder {
 public:
  LowRecorder() : memory_(kLowMemory), ports_(kLowPorts) {}
  // "memory 0x..." and then "port 0x...", each in the order reached.
  std::vector<std::string> Reached() const {
    std::vector<std::string> reached;
    for (uint64_t at : lowmemory::Reached()) reached.push_back("memory " + Hex((uint32_t)at));
    for (uint16_t at : lowmemory::PortsReached()) reached.push_back("port " + Hex(at));
    return reached;
  }

 private:
  lowmemory::Recorder memory_;
  lowmemory::PortRecorder ports_;
};

constexpr ZYL_STATUS kInitFailed = 0xC86A2002;      // "Adapter initialization failed"
constexpr ZYL_STATUS kFlashMissing = 0xC86A200D;    // "Flash does not exist"
constexpr ZYL_STATUS kIoFailure = 0xC86A8002;       // "IO Failure"
constexpr ZYL_STATUS kNoMapping = 0xC86A8004;       // "Memory Mapping Failed"
constexpr ZYL_STATUS kNotEnabled = 0xC86A0005;      // "Feature not enabled in HW"

// One device of each generation the module tells apart.
struct Generation {
  const char *id;
  bool window;   // takes the PCI configuration window
  bool chipset;  // its BAR 1 is the chipset's flash-controller block
  bool flashInterface = false;  // reaches its flash through its own registers, not BAR 1
};
const Generation kGenerations[] = {
    {"1000", false, false}, {"1001", false, false}, {"1008", false, false}, {"100e", false, false},
    {"100f", false, false}, {"1013", false, false}, {"1019", false, false}, {"105e", false, false},
    {"108b", false, false}, {"10d3", false, false}, {"1096", false, false}, {"1049", false, true},
    {"10bd", false, true},  {"10de", false, true},  {"10ea", false, true},  {"1502", true, true},
    {"153a", true, true},   {"10a7", false, false}, {"10c9", false, false}, {"150e", true, false},
    {"1521", true, false},  {"1f40", true, false},  {"1533", true, false, true},  {"1532", true, false},
};

// With a flash every generation has a flash BAR (BAR 1) beside its
// register BAR (0) and I/O BAR (2); the client generation 10D3 has its
// interrupt table in BAR 3 as well. A chipset LAN's BAR 1 is its
// flash-controller block, with or without.
std::string Board(const Generation &g, bool flash = true) {
  return std::string("nic.0 = 3:0.0 8086 ") + g.id + "\n" + (flash ? "gigabit.nvm_flash = 0xEF4014\n" : "");
}

constexpr uint32_t kMemory = 0xF0000000, kWindow = 0xF0000001, kIo = 0xF0000002;
const uint32_t kLevels[] = {kMemory, kWindow, kIo};
const uint32_t kBars[] = {0x10, 0x14, 0x18, 0x1C};

// The calls after the open: registers, NVM, flash, link and traffic.
const std::vector<std::string> kCalls = {
    "reg read 0x8",  "reg write 0x5408 0x00C0FFEE", "reg read 0x5408", "mac",  "eeprom read 0 4", "flash id",
    "relink 0x2F 0", "link", "start", "send 2 60", "stop",
};

std::string Answer(ZYL_STATUS status) {
  const char *text = ZylGetStatusText(status);
  return "error " + Hex(status) + " " + (text != nullptr ? text : "(no text)");
}

// The driver's lines on an adapter the test opened through the API, each
// line's answer as the driver prints it.
class Lines {
 public:
  explicit Lines(ZYL_ADAPTER *adapter) : session_(new ZyltestSession()) {
    session_->Out = open_memstream(&text_, &size_);
    session_->Adapter = adapter;
  }
  ~Lines() {
    fclose(session_->Out);
    free(text_);
    delete session_;
  }
  Lines(const Lines &) = delete;
  Lines &operator=(const Lines &) = delete;
  ZYL_STATUS Run(const std::string &line) {
    ZYL_STATUS status = ZyltestRunLine(session_, line.c_str());
    if (status != 0) fprintf(session_->Out, "%s\n", Answer(status).c_str());
    return status;
  }
  std::vector<std::string> Answers() {
    fflush(session_->Out);
    return zyltest_run::Lines(std::string(text_ != nullptr ? text_ : "", size_));
  }

 private:
  ZyltestSession *session_;
  char *text_ = nullptr;
  size_t size_ = 0;
};

struct Outcome {
  std::string open;                  // the open's answer
  std::vector<std::string> answers;  // one per call, when it opened
  uint64_t window = 0;               // the register window's physical address
  std::vector<std::string> reached;  // low memory and ports, open to release
};

// A board of the generation with the driver's lines `before` run (the
// config-space writes), opened through the API at the level, so that a
// refused open is given back under the recorder too; then the calls and
// the release.
Outcome Probe(const std::string &ini, const std::vector<std::string> &before, uint32_t level,
              const std::vector<std::string> &calls) {
  Outcome out;
  zyltest_run::DriverBoard board(ini, before);
  ZylDeviceLocation at = ZylMakePlainLocation(0, 3, 0, 0);
  ZYL_ADAPTER *adapter = nullptr;
  ZYL_STATUS status = ZylInitializeAdapter(&at, nullptr, &adapter, level);
  LowRecorder recorder;
  out.open = status == 0 ? "ok" : Answer(status);
  if (status == 0) {
    (void)ZylGetRegisterWindow(adapter, &out.window);
    Lines lines(adapter);
    for (const std::string &line : calls) (void)lines.Run(line);
    out.answers = lines.Answers();
  }
  if (status != 0 && adapter != nullptr) {
    // The record of a refused open stays the caller's until it gives it
    // back: its register slots reach no register of another BAR's, and no
    // memory at all where no window was mapped.
    uint32_t value = 0;
    (void)ZylReadMacRegister32(adapter, 0x8, &value);
    (void)ZylWriteMacRegister32(adapter, 0x5408, value);
  }
  if (adapter != nullptr) (void)ZylReleaseAdapter(adapter);
  out.reached = recorder.Reached();
  EXPECT_EQ(unitstates::Faults(), "") << "software faults the board noted";
  return out;
}

std::string Blank(uint32_t bar) { return "config write 3:0.0 " + Hex(bar) + " 0"; }

// What an open answers with one BAR left unassigned: the registers through
// their own BAR or the configuration window, else "Adapter initialization
// failed"; the flash-controller block of a chipset LAN is its NVM, which
// the open maps at its NVM level.
ZYL_STATUS ExpectedOpen(const Generation &g, uint32_t bar, uint32_t level) {
  bool registers = true;  // a path to the registers with an address
  if (level == kWindow || (bar == 0x10 && level == kMemory) || (bar == 0x18 && level == kIo)) registers = g.window;
  // An I/O open without a register window asks for both ports and window.
  if (bar == 0x10 && level == kIo) registers = false;
  if (!registers) return kInitFailed;
  if (bar == 0x14 && g.chipset) return kFlashMissing;
  return 0;
}

// ------------------------------------------------------------ a BAR left unassigned
// Every generation, each BAR written 0, each open: the open falls back to
// a path that works or refuses; what opens answers every call as the same
// open on an untouched board does, with its register window at the
// register BAR or nowhere; nothing reaches low memory or low ports, also
// while a refused open is given back.
TEST(GigabitBarLeftUnassigned, EveryGenerationEveryBarEveryOpen) {
  for (const Generation &g : kGenerations) {
    uint32_t registerBar = 0;
    {
      zyltest_run::DriverBoard board(Board(g), {});
      ZylDeviceLocation at = ZylMakePlainLocation(0, 3, 0, 0);
      ASSERT_EQ(ZylReadPciConfig32(&at, 0x10 / 4, &registerBar), 0u);
    }
    for (uint32_t level : kLevels) {
      Outcome untouched = Probe(Board(g), {}, level, kCalls);
      // A flash BAR left unassigned reads as no flash BAR at all.
      Outcome flashless = Probe(Board(g, false), {}, level, kCalls);
      for (uint32_t bar : kBars) {
        SCOPED_TRACE(std::string(g.id) + " BAR " + Hex(bar) + " written 0, open " + Hex(level));
        Outcome o = Probe(Board(g), {Blank(bar)}, level, kCalls);
        EXPECT_EQ(o.reached, std::vector<std::string>{}) << "low memory or ports reached";
        ZYL_STATUS expected = ExpectedOpen(g, bar, level);
        // 10D3's BAR 3 and the other generations' unimplemented BAR 3: as untouched.
        if (bar == 0x1C) expected = untouched.open == "ok" ? 0 : kInitFailed;
        EXPECT_EQ(o.open, expected == 0 ? "ok" : Answer(expected));
        if (expected != 0 || o.open != "ok") continue;
        EXPECT_TRUE(o.window == 0 || o.window == (registerBar & ~0xFu))
            << "register window at " << Hex((uint32_t)o.window);
        const Outcome &reference = bar == 0x14 ? flashless : untouched;
        ASSERT_EQ(reference.open, "ok");
        ASSERT_EQ(o.answers.size(), kCalls.size());
        for (size_t i = 0; i < kCalls.size(); ++i) {
          bool own = g.flashInterface && kCalls[i] == "flash id";
          EXPECT_EQ(o.answers[i], (own ? untouched : reference).answers[i]) << kCalls[i];
        }
      }
    }
  }
}

// ------------------------------------------------------------ the register access mode
// The opens a switch meets: what each leaves for the two pairs.
struct Open {
  const char *name;
  std::vector<std::string> before;  // config-space writes
  uint32_t level;
  bool ports;   // an I/O port base
  bool window;  // a mapped register window
  bool needsWindow;  // opens only where the generation takes the configuration window
};
const Open kOpens[] = {
    {"memory window", {}, kMemory, true, true, false},
    {"configuration window", {}, kWindow, false, false, true},
    {"I/O BAR", {}, kIo, true, true, false},
    {"memory window, I/O BAR unassigned", {Blank(0x18)}, kMemory, false, true, false},
    {"memory window, register BAR unassigned", {Blank(0x10)}, kMemory, true, false, true},
};
struct Switch {
  uint32_t mode, second;
};
// Every register access type with every flash kind (2 the kind that picks
// the pair by the access type alone).
const Switch kSwitches[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}};

const std::vector<std::string> kAfterSwitch = {
    "reg read 0x8", "reg write 0x5408 0x00C0FFEE", "reg read 0x5408", "mac", "eeprom read 0 4",
    "eeprom checksum", "relink 0x2F 0", "link",
};

// Every generation, every open, every switch: the switch answers 0 and
// every call after it answers as the same open without the switch does, or
// the switch refuses with "IO Failure" (the port pair without a port base)
// or "Memory Mapping Failed" (the memory pair without a window) and leaves
// every slot as it was. Nothing reaches low memory or low ports.
TEST(GigabitAccessModeSwitch, EveryGenerationEveryOpenEverySwitch) {
  for (const Generation &g : kGenerations) {
    for (const Open &open : kOpens) {
      if (open.needsWindow && !g.window) continue;
      Outcome reference = Probe(Board(g), open.before, open.level, kAfterSwitch);
      ASSERT_EQ(reference.open, "ok") << g.id << " " << open.name;
      for (const Switch &sw : kSwitches) {
        std::string line = "access " + std::to_string(sw.mode) + " " + std::to_string(sw.second);
        SCOPED_TRACE(std::string(g.id) + ", " + open.name + ", " + line);
        bool ports = sw.mode == 1;
        ZYL_STATUS expected = ports ? (open.ports ? 0 : kIoFailure) : (open.window ? 0 : kNoMapping);
        zyltest_run::DriverBoard board(Board(g), open.before);
        ZylDeviceLocation at = ZylMakePlainLocation(0, 3, 0, 0);
        ZYL_ADAPTER *adapter = nullptr;
        ASSERT_EQ(ZylInitializeAdapter(&at, nullptr, &adapter, open.level), 0u);
        LowRecorder recorder;
        const ZylAdapterFunctionTable slots = adapter->Operations;
        EXPECT_EQ(ZylSetRegisterAccessMode(adapter, sw.mode, sw.second), expected);
        if (expected != 0)
          EXPECT_EQ(memcmp(&slots, &adapter->Operations, sizeof slots), 0) << "a refused switch changed the slots";
        std::vector<std::string> answers;
        {
          Lines lines(adapter);
          for (const std::string &call : kAfterSwitch) (void)lines.Run(call);
          answers = lines.Answers();
        }
        (void)ZylReleaseAdapter(adapter);
        EXPECT_EQ(recorder.Reached(), std::vector<std::string>{}) << "low memory or ports reached";
        EXPECT_EQ(answers, reference.answers);
        EXPECT_EQ(unitstates::Faults(), "");
      }
    }
  }
}

// ------------------------------------------------------------ the module's flash window of the I/O BAR
// A part behind BAR 1 and in the register BAR from 0x20000, its first
// bytes a pattern, on the server generations whose flash slots can go
// through the I/O BAR's window.
std::string FlashBoard(const char *id) {
  return std::string("nic.0 = 3:0.0 8086 ") + id + "\ngigabit.nvm_flash = 0xEF4014\ngigabit.flash_in_bar = 1\n";
}

struct FlashCase {
  const char *name;
  std::vector<std::string> before;  // config writes, then the open and any switch
  ZYL_STATUS expected;              // what each flash access answers
};

// The window without a port base refuses every access as the register pair
// of the I/O BAR does; with one it reads the part and writes it.
TEST(GigabitIoFlashWindow, RefusesWithoutAPortBase) {
  const FlashCase cases[] = {
      {"window open with the module's flash", {"open 3:0.0 0x40000009"}, kIoFailure},
      {"I/O BAR unassigned, switched to the module's flash",
       {Blank(0x18), "open 3:0.0 0x40000000", "access 0 1"},
       kIoFailure},
      {"memory window with the module's flash", {"open 3:0.0 0x40000008"}, 0},
      {"switched to the module's flash", {"open 3:0.0 0x40000000", "access 0 1"}, 0},
  };
  for (const char *id : {"150e", "1521"}) {
    for (const FlashCase &c : cases) {
      SCOPED_TRACE(std::string(id) + ": " + c.name);
      zyltest_run::DriverBoard board(FlashBoard(id), c.before);
      ZYL_ADAPTER *a = board.Adapter();
      ASSERT_NE(a, nullptr);
      LowRecorder recorder;
      uint8_t byte = 0x5A;
      uint16_t word = 0x5A5A;
      uint32_t dword = 0x5A5A5A5A;
      EXPECT_EQ(ZylReadFlash8(a, 0, &byte), c.expected);
      EXPECT_EQ(ZylReadFlash16(a, 0, &word), c.expected);
      EXPECT_EQ(ZylReadFlash32(a, 0, &dword), c.expected);
      EXPECT_EQ(ZylEnableFlashWrites(a), 0u);
      EXPECT_EQ(ZylWriteFlash16(a, 0x100, 0x1234), c.expected);
      EXPECT_EQ(ZylWriteFlash8(a, 0x102, 0x56), c.expected);
      EXPECT_EQ(ZylWriteFlash32(a, 0x104, 0x9ABCDEF0), c.expected);
      uint32_t back = 0;
      EXPECT_EQ(ZylReadFlash32(a, 0x100, &back), c.expected);
      if (c.expected == 0) {
        EXPECT_EQ(byte, 0xFF) << "a blank part";
        EXPECT_EQ(back, 0xFF561234u) << "written through the window";
      } else {
        EXPECT_EQ(byte, 0x5A) << "a refused read leaves the caller's value";
      }
      EXPECT_EQ(recorder.Reached(), std::vector<std::string>{}) << "low memory or ports reached";
    }
  }
}

// ------------------------------------------------------------ the secondary window
struct SecondaryCase {
  const char *name;
  std::string board;
  std::vector<std::string> lines;  // up to the adapter the calls go to
  bool mapped;
};

// Where the open mapped no secondary window, its read and write refuse with
// "Feature not enabled in HW" and leave the caller's value; where it mapped
// one, they reach it. The virtual function's window is its VF BAR 3.
TEST(GigabitSecondaryWindow, RefusesWhereNotMapped) {
  const std::string flash = "gigabit.nvm_flash = 0xEF4014\n";
  const SecondaryCase cases[] = {
      {"10D3, memory window", "nic.0 = 3:0.0 8086 10d3\n", {"open 3:0.0 0xF0000000"}, true},
      {"150E with a flash, memory window", "nic.0 = 3:0.0 8086 150e\n" + flash, {"open 3:0.0 0xF0000000"}, true},
      {"10C9 without a second memory BAR", "nic.0 = 3:0.0 8086 10c9\n", {"open 3:0.0 0xF0000000"}, false},
      {"10D3, interrupt-table BAR unassigned", "nic.0 = 3:0.0 8086 10d3\n",
       {Blank(0x1C), "open 3:0.0 0xF0000000"}, false},
      {"150E, configuration window", "nic.0 = 3:0.0 8086 150e\n" + flash, {"open 3:0.0 0xF0000001"}, false},
      {"1521, configuration window", "nic.0 = 3:0.0 8086 1521\n" + flash, {"open 3:0.0 0x20000001"}, false},
      {"1533, configuration window", "nic.0 = 3:0.0 8086 1533\n" + flash, {"open 3:0.0 0xF0000001"}, false},
      {"1F40, register BAR unassigned", "nic.0 = 3:0.0 8086 1f40\n" + flash,
       {Blank(0x10), "open 3:0.0 0xF0000000"}, false},
      {"virtual function", "nic.0 = 3:0.0 8086 10c9\n",
       {"open 3:0.0 0xF0000000", "vf enable 2", "vf open 1 0xF0000000"}, true},
      {"virtual function, VF BAR 3 unassigned", "nic.0 = 3:0.0 8086 10c9\n",
       {"open 3:0.0 0xF0000000", "vf enable 2", "config write 3:0.0 0x190 0", "vf open 1 0xF0000000"}, false},
  };
  for (const SecondaryCase &c : cases) {
    SCOPED_TRACE(c.name);
    zyltest_run::DriverBoard board(c.board, c.lines);
    ZYL_ADAPTER *a = board.Adapter();
    ASSERT_NE(a, nullptr);
    LowRecorder recorder;
    uint32_t value = 0x5A5A5A5A;
    EXPECT_EQ(ZylReadSecondaryWindow32(a, 1, &value), c.mapped ? 0 : kNotEnabled);
    if (!c.mapped) EXPECT_EQ(value, 0x5A5A5A5Au) << "a refused read leaves the caller's value";
    EXPECT_EQ(ZylWriteSecondaryWindow32(a, 1, 0x12345678), c.mapped ? 0 : kNotEnabled);
    EXPECT_EQ(recorder.Reached(), std::vector<std::string>{}) << "low memory or ports reached";
  }
}

// ------------------------------------------------------------ a VF BAR left unassigned
// A VF BAR the firmware left unassigned gives the VFs no window there: the
// VF's registers are refused at the open ("Adapter initialization failed")
// rather than taken from host memory a page per VF from 0, and nothing
// reaches low memory.
TEST(GigabitVfBarLeftUnassigned, RegistersRefusedAtTheOpen) {
  zyltest_run::DriverBoard board("nic.0 = 3:0.0 8086 10c9\n",
                                 {"open 3:0.0 0xF0000000", "vf enable 2", "config write 3:0.0 0x184 0"});
  EXPECT_EQ(board.Run("vf open 1 0xF0000000"), kInitFailed);
  EXPECT_EQ(board.Adapter(), nullptr);
  // The same VF with its BAR in place opens and reads its registers.
  EXPECT_EQ(board.Run("open 3:0.0 0xF0000000"), 0u);
  EXPECT_EQ(board.Run("config write 3:0.0 0x184 0xD0020000"), 0u);
  EXPECT_EQ(board.Run("vf open 1 0xF0000000"), 0u);
  ASSERT_NE(board.Adapter(), nullptr);
  LowRecorder recorder;
  EXPECT_EQ(board.Run("reg read 0x8"), 0u);
  EXPECT_EQ(recorder.Reached(), std::vector<std::string>{});
}

}  // namespace
