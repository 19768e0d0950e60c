// The addresses a 10-gigabit open sets, where the firmware left a BAR
// unassigned (its register written 0 before the open) or the open went
// through configuration space: the registers are never taken from another
// BAR and no register pair is installed over an address of 0, the switch
// of the register access mode installs a pair only where its address is
// known, and a secondary window that was not mapped refuses.
#include <gtest/gtest.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "adapters/tengig/zorb_i.h"
#include "low_memory.h"
#include "platform/sim/nic/model.h"
#include "src/devicegen_i.h"
#include "src/efi/zylos.h"
#include "unit_states.h"
#include "zyltest_session.h"

namespace {

using unitstates::Hex;

// The opens: at the full level through the memory window, through the
// configuration window (bit 0) and through the I/O BAR (bit 1).
constexpr uint32_t kLevel = 0xE0000000;
constexpr uint32_t kConfigWindow = 0x1, kIoBarAccess = 0x2, kAccessBits = 0x3;
const uint32_t kOpens[] = {kLevel, kLevel | kConfigWindow, kLevel | kIoBarAccess};

constexpr uint32_t kNoBar = 0;           // every BAR as the firmware left it
constexpr uint32_t kRegisterBar = 0x10;  // every generation's registers
constexpr uint32_t kFirstBar = 0x10, kLastBar = 0x24;
constexpr uint32_t kIoBarBit = 0x1;

constexpr ZYL_STATUS kInitFailed = 0xC86A2002;
constexpr ZYL_STATUS kIoFailure = 0xC86A8002;
constexpr ZYL_STATUS kMappingFailed = 0xC86A8004;
constexpr ZYL_STATUS kNotImplemented = 0xC86A0003;
constexpr ZYL_STATUS kNotEnabled = 0xC86A0005;

// Nothing is reached below these: a window of address 0 plus a register's
// offset, or a port base of 0 plus the pair's.
constexpr uint64_t kLowMemory = 0x100000;
constexpr uint16_t kLowPorts = 0x1000;

struct Generation {
  const char *device;
  bool configPair;  // reaches its registers through configuration space too
};
const Generation kGenerations[] = {{"10c6", false}, {"10fb", false}, {"1528", true}, {"1563", true}};

std::string Nic(const Generation &g) { return std::string("nic.0 = 3:0.0 8086 ") + g.device + "\n"; }

// ------------------------------------------------------------ the BARs and the paths

// The BAR registers that hold an address on the untouched board, with their
// values: the first generation's register, flash and I/O BARs, the other
// generations' register and I/O BARs.
std::map<uint32_t, uint32_t> AssignedBars(const Generation &g) {
  zyltest_run::DriverBoard board(Nic(g), {});
  std::map<uint32_t, uint32_t> bars;
  for (uint32_t bar = kFirstBar; bar <= kLastBar; bar += 4) {
    const uint32_t value = sim::nic::FunctionOf(0)->PeekConfig(bar);
    if (value != 0) bars[bar] = value;
  }
  return bars;
}

// The register pair in the adapter's slots.
enum class Path { Refused, Memory, Io, Config, Mixed };
const char *Name(Path p) {
  switch (p) {
    case Path::Refused: return "refused";
    case Path::Memory: return "memory window";
    case Path::Io: return "I/O pair";
    case Path::Config: return "configuration window";
    default: return "mixed";
  }
}

Path PathOf(const ZYL_ADAPTER *a) {
  if (a == nullptr) return Path::Refused;
  const auto read = a->Operations.ReadMacRegister32;
  const auto write = a->Operations.WriteMacRegister32;
  if (read == _ZylZorbReadMacRegister32 && write == _ZylZorbWriteMacRegister32) return Path::Memory;
  if (read == _ZylZorbReadMacRegister32Io && write == _ZylZorbWriteMacRegister32Io) return Path::Io;
  if (read == _ZylReadMacRegisterViaConfigSpace && write == _ZylWriteMacRegisterViaConfigSpace) return Path::Config;
  return Path::Mixed;
}

// The path an open must come to: without the register BAR, or asked for
// configuration space, the generations with the pair there take it and the
// others refuse; asked for the I/O BAR, it takes the I/O pair when the
// I/O BAR holds an address and stays on the memory window when not.
Path Expected(const Generation &g, uint32_t zeroBar, bool zeroIsIo, uint32_t open) {
  if ((open & kConfigWindow) != 0 || zeroBar == kRegisterBar) return g.configPair ? Path::Config : Path::Refused;
  if ((open & kIoBarAccess) != 0 && !zeroIsIo) return Path::Io;
  return Path::Memory;
}

// The untouched board's open that takes a path.
uint32_t OpenOf(Path p) {
  return p == Path::Io ? kLevel | kIoBarAccess : p == Path::Config ? kLevel | kConfigWindow : kLevel;
}

uint32_t AccessBitsOf(Path p) { return p == Path::Io ? kIoBarAccess : p == Path::Config ? kConfigWindow : 0; }

// ------------------------------------------------------------ a round on the board

// After the open: registers read and written, the address, the PHY, the
// EEPROM read and written, the flash found, the start, the link, loopback
// traffic, sends, a reset and traffic after it, the stop and the release.
const std::vector<std::string> kRound = {
    "reg read 0x8", "reg read 0x5400", "reg write 0x5408 0x12345678", "reg read 0x5408", "mac", "phy",
    "eeprom read 0x30 2", "eeprom write 0x30 0x1111 0x2222", "eeprom read 0x30 2", "eeprom checksum", "flash id",
    "start", "unit tx on", "unit rx on", "link", "loopback 1 3 60", "loopback 0 0 60", "send 2 60",
    "reset", "unit tx on", "unit rx on", "loopback 1 2 128", "loopback 0 0 60", "send 1 60",
    "stop", "release"};

struct Switch {
  uint32_t mode, second;
};

struct Outcome {
  ZYL_STATUS open = 0;
  Path opened = Path::Refused;  // the pair after the open
  uint32_t accessBits = 0;      // the access bits of the flags the adapter keeps
  ZYL_STATUS switched = 0;      // the switch's answer
  Path after = Path::Refused;   // the pair after the switch
  std::string transcript;       // the round's lines
  std::vector<uint64_t> lowMemory;
  std::vector<uint16_t> lowPorts;
  std::string faults;
};

// One open on a board with the BAR register written 0 (none for kNoBar),
// the switch when given, and the round.
Outcome RunOpen(const Generation &g, uint32_t zeroBar, uint32_t open, const Switch *change = nullptr) {
  zyltest_run::DriverBoard d(Nic(g), {});
  if (zeroBar != kNoBar) EXPECT_EQ(d.Run("config write 3:0.0 " + Hex(zeroBar) + " 0"), 0u);
  Outcome r;
  r.open = d.Run("open 3:0.0 " + Hex(open));
  ZYL_ADAPTER *a = d.Adapter();
  r.opened = r.after = PathOf(a);
  if (a == nullptr) {
    r.faults = unitstates::Faults();
    return r;
  }
  r.accessBits = a->InitFlags & kAccessBits;
  const size_t before = d.Transcript().size();
  {
    lowmemory::Recorder memory(kLowMemory);
    lowmemory::PortRecorder ports(kLowPorts);
    if (change != nullptr) {
      r.switched = ZylSetRegisterAccessMode(a, change->mode, change->second);
      r.after = PathOf(a);
    }
    for (const std::string &line : kRound) (void)d.Run(line);
    r.lowPorts = lowmemory::PortsReached();
  }
  r.lowMemory = lowmemory::Reached();
  r.transcript = d.Transcript().substr(before);
  r.faults = unitstates::Faults();
  return r;
}

// The round on the untouched board through a path, once per generation.
const Outcome &Reference(const Generation &g, Path p) {
  static std::map<std::pair<std::string, Path>, Outcome> runs;
  const auto key = std::make_pair(std::string(g.device), p);
  auto it = runs.find(key);
  if (it == runs.end()) it = runs.emplace(key, RunOpen(g, kNoBar, OpenOf(p))).first;
  return it->second;
}

// ------------------------------------------------------------ the open

// A round's lines with the flash's line refusing as a flash BAR that reads
// 0 makes it.
std::string WithFlashMissing(const std::string &transcript) {
  size_t at = 0;
  for (const std::string &line : kRound) {
    const size_t end = transcript.find('\n', at);
    if (end == std::string::npos) break;
    if (line == "flash id")
      return transcript.substr(0, at) + "error 0xC86A200D Flash does not exist" + transcript.substr(end);
    at = end + 1;
  }
  ADD_FAILURE() << "no flash line in the round";
  return transcript;
}

// Every generation with each of its BARs written 0, at each open: an open
// whose register path has no address takes one that has, or refuses with
// "Adapter initialization failed"; one that opens reads, writes, starts,
// links, sends and resets as the untouched board does through the path it
// took, reaching no memory or port below the BARs.
TEST(TenAddresses, EachBarWrittenZeroAtEachOpen) {
  for (const Generation &g : kGenerations) {
    const std::map<uint32_t, uint32_t> bars = AssignedBars(g);
    ASSERT_TRUE(bars.count(kRegisterBar)) << g.device;
    std::vector<uint32_t> zeroBars = {kNoBar};
    for (const auto &bar : bars) zeroBars.push_back(bar.first);
    for (uint32_t zeroBar : zeroBars) {
      const bool zeroIsIo = zeroBar != kNoBar && (bars.at(zeroBar) & kIoBarBit) != 0;
      for (uint32_t open : kOpens) {
        SCOPED_TRACE(std::string(g.device) + ", BAR " + Hex(zeroBar) + " written 0, open " + Hex(open));
        const Path expected = Expected(g, zeroBar, zeroIsIo, open);
        const Outcome run = RunOpen(g, zeroBar, open);
        EXPECT_EQ(run.faults, "");
        if (expected == Path::Refused) {
          EXPECT_EQ(run.open, kInitFailed);
          EXPECT_EQ(run.opened, Path::Refused);
          continue;
        }
        ASSERT_EQ(run.open, 0u);
        EXPECT_STREQ(Name(run.opened), Name(expected));
        EXPECT_EQ(run.accessBits, AccessBitsOf(expected)) << "the flags the adapter keeps";
        EXPECT_EQ(run.lowMemory, std::vector<uint64_t>{}) << "memory reached below the BARs";
        EXPECT_EQ(run.lowPorts, std::vector<uint16_t>{}) << "ports reached below the I/O BAR";
        const Outcome &reference = Reference(g, expected);
        EXPECT_NE(reference.transcript.find("ok 2\n"), std::string::npos) << "frames sent:\n" << reference.transcript;
        std::string expectedLines = reference.transcript;
        if (zeroBar != kNoBar && zeroBar != kRegisterBar && !zeroIsIo) expectedLines = WithFlashMissing(expectedLines);
        EXPECT_EQ(run.transcript, expectedLines);
      }
    }
  }
}

// ------------------------------------------------------------ the switch of the register access mode

// Every generation, opened each way (and with the I/O or the register BAR
// written 0), switched to each pair: the switch installs a pair whose
// address the open found and answers as before ("Not Implemented" for a
// second mode of 1), or refuses with "IO Failure" (the I/O pair without a
// port base) or "Memory Mapping Failed" (the memory pair without a mapped
// window) and leaves the slots as they were; the round after it answers as
// the same open's without the switch, reaching nothing low.
TEST(TenAddresses, EachSwitchAfterEachOpen) {
  const Switch kSwitches[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}};
  for (const Generation &g : kGenerations) {
    const std::map<uint32_t, uint32_t> bars = AssignedBars(g);
    uint32_t ioBar = kNoBar;
    for (const auto &bar : bars)
      if ((bar.second & kIoBarBit) != 0) ioBar = bar.first;
    ASSERT_NE(ioBar, kNoBar) << g.device;
    std::vector<std::pair<uint32_t, uint32_t>> setups = {
        {kNoBar, kLevel}, {kNoBar, kLevel | kIoBarAccess}, {ioBar, kLevel}, {ioBar, kLevel | kIoBarAccess}};
    if (g.configPair) setups.insert(setups.end(), {{kNoBar, kLevel | kConfigWindow}, {kRegisterBar, kLevel}});
    for (const auto &setup : setups) {
      const uint32_t zeroBar = setup.first, open = setup.second;
      const Outcome plain = RunOpen(g, zeroBar, open);
      const Path opened = Expected(g, zeroBar, zeroBar == ioBar, open);
      ASSERT_EQ(plain.open, 0u);
      for (const Switch &change : kSwitches) {
        SCOPED_TRACE(std::string(g.device) + ", BAR " + Hex(zeroBar) + " written 0, open " + Hex(open) + ", switch " +
                     std::to_string(change.mode) + " " + std::to_string(change.second));
        const Path target = change.mode == 1 ? Path::Io : Path::Memory;
        const bool can = opened != Path::Config && (target == Path::Memory || zeroBar != ioBar);
        const ZYL_STATUS answer = can ? (change.second == 1 ? kNotImplemented : 0u)
                                      : (target == Path::Io ? kIoFailure : kMappingFailed);
        const Outcome run = RunOpen(g, zeroBar, open, &change);
        EXPECT_STREQ(Name(run.opened), Name(opened));
        EXPECT_EQ(Hex(run.switched), Hex(answer));
        EXPECT_STREQ(Name(run.after), Name(can ? target : opened));
        EXPECT_EQ(run.lowMemory, std::vector<uint64_t>{}) << "memory reached below the BARs";
        EXPECT_EQ(run.lowPorts, std::vector<uint16_t>{}) << "ports reached below the I/O BAR";
        EXPECT_EQ(run.faults, "");
        EXPECT_EQ(run.transcript, plain.transcript);
      }
    }
  }
}

// ------------------------------------------------------------ the secondary window

// The secondary window is the second memory BAR (the first generation's
// flash BAR); the others have none, and an open through configuration
// space maps none. Where it was not mapped, a read and a write refuse with
// "Feature not enabled in HW" and the read leaves the caller's value.
TEST(TenAddresses, SecondaryWindowOnlyWhereMapped) {
  for (const Generation &g : kGenerations) {
    const std::map<uint32_t, uint32_t> bars = AssignedBars(g);
    std::vector<uint32_t> zeroBars = {kNoBar};
    for (const auto &bar : bars) zeroBars.push_back(bar.first);
    for (uint32_t zeroBar : zeroBars) {
      const bool zeroIsIo = zeroBar != kNoBar && (bars.at(zeroBar) & kIoBarBit) != 0;
      uint32_t memoryBars = 0;
      for (const auto &bar : bars)
        if (bar.first != zeroBar && (bar.second & kIoBarBit) == 0) ++memoryBars;
      for (uint32_t open : kOpens) {
        SCOPED_TRACE(std::string(g.device) + ", BAR " + Hex(zeroBar) + " written 0, open " + Hex(open));
        const Path path = Expected(g, zeroBar, zeroIsIo, open);
        if (path == Path::Refused) continue;
        zyltest_run::DriverBoard d(Nic(g), {});
        if (zeroBar != kNoBar) ASSERT_EQ(d.Run("config write 3:0.0 " + Hex(zeroBar) + " 0"), 0u);
        ASSERT_EQ(d.Run("open 3:0.0 " + Hex(open)), 0u);
        ZYL_ADAPTER *a = d.Adapter();
        const bool mapped = path != Path::Config && memoryBars >= 2;
        EXPECT_EQ(a->SecondaryBase != 0, mapped);
        uint32_t value = 0xDEADBEEF;
        const ZYL_STATUS read = ZylReadSecondaryWindow32(a, 0, &value);
        const ZYL_STATUS write = ZylWriteSecondaryWindow32(a, 1, 0);
        if (mapped) {
          EXPECT_EQ(read, 0u);
          EXPECT_EQ(value, 0xFFFFFFFFu) << "a blank flash";
          EXPECT_EQ(write, 0u);
        } else {
          EXPECT_EQ(Hex(read), Hex(kNotEnabled));
          EXPECT_EQ(value, 0xDEADBEEFu);
          EXPECT_EQ(Hex(write), Hex(kNotEnabled));
        }
        EXPECT_EQ(unitstates::Faults(), "");
      }
    }
  }
}

}  // namespace
