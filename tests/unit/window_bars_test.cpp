// Every window other than the registers from the BAR register that holds
// it: the flash BAR, the secondary (interrupt table) window and the 10/100
// Mini PCI board's expansion ROM. Where that register reads 0 (the firmware
// left it unassigned) there is no window, though the device record, which
// skips such a register, then holds a later memory BAR in its place: the
// window's calls answer as without that later BAR, and nothing from the
// open on reaches the later BAR or any memory below the devices' BARs.
// Where every BAR holds its address, a later memory BAR changes nothing.
#include <ctype.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "low_memory.h"
#include "platform/sim/nic/model.h"
#include "src/efi/zylos.h"
#include "src/zyl.h"
#include "unit_states.h"
#include "zyltest_session.h"

namespace {

using unitstates::Hex;

// A later memory BAR where nothing decodes, below the devices' BARs: any
// access there is noted by the bus recorder. And an address for a window
// BAR a model does not carry, where the run gives it one.
constexpr uint32_t kLaterBar = 0x00010000;
constexpr uint32_t kGivenWindow = 0x00020000;
constexpr uint32_t kRomDword = 0x30 / 4;
constexpr uint32_t kByteAt = 0x100;

enum class Window { Flash, Secondary, Rom };

struct Row {
  std::string name;
  std::string board;
  Window window;
  uint32_t bar;                // the window's BAR register (configuration offset)
  uint32_t given;              // its address where the model carries no such BAR, else 0
  std::vector<uint32_t> later;  // registers after it that are no BAR of the generation
  std::vector<uint32_t> levels;
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

std::string Answer(ZYL_STATUS status, const std::string &value = "") {
  if (status == 0) return "ok" + (value.empty() ? "" : " " + value);
  const char *text = ZylGetStatusText(status);
  return "error " + Hex(status) + " " + (text != nullptr ? text : "(no text)");
}

// The window's calls on an open adapter, one line each.
void FlashCalls(ZYL_ADAPTER *a, std::vector<std::string> &lines) {
  uint64_t mapped = 0, physical = 0;
  ZYL_STATUS status = ZylGetFlashAddress(a, &mapped, &physical);
  lines.push_back("address " + Answer(status, Hex((uint32_t)physical)));
  uint16_t id = 0;
  status = ZylGetFlashId(a, &id);
  lines.push_back("id " + Answer(status, Hex(id)));
  std::string bytes;
  status = 0;
  for (uint32_t at = 0; at < 16 && status == 0; ++at) {
    uint8_t b = 0;
    status = ZylReadFlash8(a, at, &b);
    bytes += " " + Hex(b).substr(8);
  }
  lines.push_back("read " + Answer(status, bytes));
  (void)ZylEnableFlashWrites(a);
  status = ZylWriteFlash8(a, kByteAt, 0x5A);
  (void)ZylDisableFlashWrites(a);
  lines.push_back("write " + Answer(status));
  uint8_t back = 0;
  status = ZylReadFlash8(a, kByteAt, &back);
  lines.push_back("read back " + Answer(status, Hex(back)));
}

void SecondaryCalls(ZYL_ADAPTER *a, std::vector<std::string> &lines) {
  uint32_t value = 0x5A5A5A5A;
  lines.push_back("read " + Answer(ZylReadSecondaryWindow32(a, 1, &value), Hex(value)));
  lines.push_back("write " + Answer(ZylWriteSecondaryWindow32(a, 1, 0x12345678)));
  value = 0x5A5A5A5A;
  lines.push_back("read back " + Answer(ZylReadSecondaryWindow32(a, 1, &value), Hex(value)));
}

std::string Rom(const ZylDeviceLocation &at) {
  uint32_t value = 0;
  ZYL_STATUS status = ZylReadPciConfig32(&at, kRomDword, &value);
  return Answer(status, Hex(value));
}

struct Probed {
  std::vector<std::string> lines;  // the open, the window's calls, the release
  std::vector<lowmemory::BusReach> bus;
  std::string faults;
};

// A board of the row with the configuration writes made, opened through the
// API at the level under the bus recorder; the window's calls; the release
// (of a refused open's record too).
Probed Probe(const Row &row, uint32_t level, const std::vector<std::string> &writes) {
  zyltest_run::DriverBoard board(row.board, writes);
  Probed r;
  lowmemory::BusRecorder bus(sim::nic::kFunctionMemoryBase, sim::nic::kFunctionIoBase);
  ZylDeviceLocation at = ZylMakePlainLocation(0, 3, 0, 0);
  ZYL_ADAPTER *a = nullptr;
  ZYL_STATUS status = ZylInitializeAdapter(&at, nullptr, &a, level);
  r.lines.push_back("open " + Answer(status));
  if (status == 0) {
    if (row.window == Window::Flash) FlashCalls(a, r.lines);
    if (row.window == Window::Secondary) SecondaryCalls(a, r.lines);
    if (row.window == Window::Rom) {
      r.lines.push_back("rom while open " + Rom(at));
      FlashCalls(a, r.lines);
    }
  }
  if (a != nullptr) r.lines.push_back("release " + Answer(ZylReleaseAdapter(a)));
  if (row.window == Window::Rom) r.lines.push_back("rom after release " + Rom(at));
  r.bus = lowmemory::TakeBusReached();
  r.faults = unitstates::Faults();
  return r;
}

std::string Write(uint32_t bar, uint32_t value) { return "config write 3:0.0 " + Hex(bar) + " " + Hex(value); }

bool Refused(const std::string &line) {
  return line.find(" error 0x") != std::string::npos && line.find("(no text)") == std::string::npos;
}

void ExpectNothingReached(const Probed &r) {
  static const char *const kKinds[] = {"memory reads", "memory writes", "port reads", "port writes"};
  for (int kind = 0; kind < lowmemory::kBusKinds; ++kind)
    EXPECT_EQ(r.bus[kind].count, 0u) << kKinds[kind] << " below the BARs, from " << Hex((uint32_t)r.bus[kind].low)
                                     << " to " << Hex((uint32_t)r.bus[kind].high);
  EXPECT_EQ(r.faults, "") << "software faults the board noted";
}

// The call a line answers: the words before " ok" or " error".
std::string CallOf(const std::string &line) {
  const size_t ok = line.find(" ok"), error = line.find(" error");
  return line.substr(0, ok < error ? ok : error);
}

// The window's calls where its BAR reads 0: the flash address and reads
// refuse with a text (a write may go through the controller's own
// registers), the secondary calls refuse as an unmapped window's do, and
// the ROM stays as the firmware left it.
void ExpectNoWindow(const Row &row, const Probed &r) {
  for (const std::string &line : r.lines) {
    const std::string call = CallOf(line);
    if (call == "open" || call == "release" || call == "id" || (call == "write" && row.window != Window::Secondary))
      continue;
    if (call == "rom while open" || call == "rom after release")
      EXPECT_EQ(line, call + " ok 0x00000000");
    else if (row.window == Window::Secondary)
      EXPECT_EQ(line, call + " error 0xC86A0005 Feature not enabled in HW");
    else
      EXPECT_TRUE(Refused(line)) << line;
  }
}

class WindowBar : public ::testing::TestWithParam<Row> {};

// For each level: the window's BAR written 0 answers its calls as that BAR
// alone written 0 would, whatever later register holds a memory BAR, and
// those answers refuse; nothing reaches the later BAR or below. With the
// window's BAR in place, the later BAR changes no answer.
TEST_P(WindowBar, FromItsOwnRegisterOrNone) {
  const Row &row = GetParam();
  for (uint32_t level : row.levels) {
    SCOPED_TRACE(row.name + ", open " + Hex(level));
    std::vector<std::string> intact;
    if (row.given != 0) intact.push_back(Write(row.bar, row.given));
    const Probed untouched = Probe(row, level, intact);
    ASSERT_EQ(untouched.lines[0], "open ok");
    const Probed alone = Probe(row, level, {Write(row.bar, 0)});
    ExpectNothingReached(alone);
    ExpectNoWindow(row, alone);
    for (uint32_t later : row.later) {
      SCOPED_TRACE("a later memory BAR in " + Hex(later));
      std::vector<std::string> kept = intact;
      kept.push_back(Write(later, kLaterBar));
      EXPECT_EQ(Probe(row, level, kept).lines, untouched.lines) << "the window in place";
      const Probed got = Probe(row, level, {Write(row.bar, 0), Write(later, kLaterBar)});
      ExpectNothingReached(got);
      EXPECT_EQ(got.lines, alone.lines);
    }
  }
}

std::string RowName(const ::testing::TestParamInfo<Row> &info) {
  std::string name;
  for (char c : info.param.name)
    if (isalnum((unsigned char)c)) name += c;
  return name + "Bar" + Hex(info.param.bar).substr(8);
}

const std::vector<uint32_t> kAfterIo = {0x1C, 0x20, 0x24};
const std::vector<uint32_t> kAfterThird = {0x20, 0x24};

// ------------------------------------------------------------ 10-gigabit
// The first generation's flash BAR (register 1) and its secondary window:
// its third memory BAR (register 3), else the second (the flash BAR). The
// later generations' secondary window is their second memory BAR, which
// sits in register 3 as well; the models carry none, so the run gives one.
INSTANTIATE_TEST_SUITE_P(
    TenGigabit, WindowBar,
    ::testing::Values(
        Row{"10C6 flash", "nic.0 = 3:0.0 8086 10c6\n", Window::Flash, 0x14, 0, kAfterIo,
            {0x40000000, 0x60000000, 0xE0000000}},
        Row{"10C6 secondary", "nic.0 = 3:0.0 8086 10c6\n", Window::Secondary, 0x14, 0, kAfterThird, {0xE0000000}},
        Row{"10FB secondary", "nic.0 = 3:0.0 8086 10fb\n", Window::Secondary, 0x1C, kGivenWindow, kAfterThird,
            {0x60000000, 0xE0000000}},
        Row{"1528 secondary", "nic.0 = 3:0.0 8086 1528\n", Window::Secondary, 0x1C, kGivenWindow, kAfterThird,
            {0xE0000000}},
        Row{"1563 secondary", "nic.0 = 3:0.0 8086 1563\n", Window::Secondary, 0x1C, kGivenWindow, kAfterThird,
            {0xE0000000}}),
    RowName);

// ------------------------------------------------------------ 40-gigabit
// The MSI-X window: register 3.
INSTANTIATE_TEST_SUITE_P(FortyGigabit, WindowBar,
                         ::testing::Values(Row{"1572 secondary", "nic.0 = 3:0.0 8086 1572\n", Window::Secondary, 0x1C,
                                               kGivenWindow, kAfterThird, {0x20000000, 0xE0000000}}),
                         RowName);

// ------------------------------------------------------------ first 10-gigabit, 10/100
// The flash BAR is register 2, after the register and I/O BARs; on the
// 10/100 Mini PCI boards the open copies it into the expansion ROM BAR.
const std::string kFastFlash = "fastether.flash_id = 0xBFB4\n";
INSTANTIATE_TEST_SUITE_P(
    OtherFamilies, WindowBar,
    ::testing::Values(
        Row{"1048 flash", "nic.0 = 3:0.0 8086 1048\n", Window::Flash, 0x18, 0, kAfterIo, {0x40000000, 0xE0000000}},
        Row{"1B48 flash", "nic.0 = 3:0.0 8086 1B48\n", Window::Flash, 0x18, 0, kAfterIo, {0x60000000}},
        Row{"1229 flash", "nic.0 = 3:0.0 8086 1229\n" + kFastFlash, Window::Flash, 0x18, 0, kAfterIo,
            {0x40000000, 0xE0000000}},
        Row{"1229 Mini PCI flash", "nic.0 = 3:0.0 8086 1229 8086 2010\n" + kFastFlash, Window::Rom, 0x18, 0,
            kAfterIo, {0x48000000, 0xE8000000}},
        Row{"1229 Mini PCI", "nic.0 = 3:0.0 8086 1229 8086 2010\n", Window::Rom, 0x18, 0, kAfterIo,
            {0x48000000}}),
    RowName);

// ------------------------------------------------------------ gigabit
// The flash BAR (register 1; a chipset LAN's flash-controller block) of
// every generation that takes its flash from it, and the secondary window:
// the third memory BAR (register 3) of the generation that has one, else
// the second, the flash BAR. Register 3 is no later BAR where the
// generation's flash or secondary rules look at it. The server generations
// that keep their flash only where a third memory BAR is present count any
// later memory BAR as that one, so no later BAR leaves their answers as
// they were: they have no flash rows.
const std::string kGigFlash = "gigabit.nvm_flash = 0xEF4014\n";
const std::vector<uint32_t> kGigLevels = {0x60000000, 0xF0000000};

// One row per device id, each with the flash on the board.
std::vector<Row> Gig(const std::vector<std::string> &ids, Window window, uint32_t bar,
                     const std::vector<uint32_t> &later, const std::vector<uint32_t> &levels) {
  std::vector<Row> rows;
  for (const std::string &id : ids)
    rows.push_back(Row{id + (window == Window::Flash ? " flash" : " secondary"),
                       "nic.0 = 3:0.0 8086 " + id + "\n" + kGigFlash, window, bar, 0, later, levels});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(GigabitFlash, WindowBar,
                         ::testing::ValuesIn(Gig({"1000", "1001", "1008", "100E", "100F", "1013", "1019", "105E",
                                                  "108B", "1096"},
                                                 Window::Flash, 0x14, kAfterIo, kGigLevels)),
                         RowName);
INSTANTIATE_TEST_SUITE_P(GigabitThirdBarFlash, WindowBar,
                         ::testing::ValuesIn(Gig({"10D3"}, Window::Flash, 0x14, kAfterThird, kGigLevels)), RowName);
INSTANTIATE_TEST_SUITE_P(GigabitChipset, WindowBar,
                         ::testing::ValuesIn(Gig({"1049", "10BD", "10DE", "10EA", "1502", "153A"}, Window::Flash,
                                                 0x14, kAfterIo, kGigLevels)),
                         RowName);
// The generation with a third memory BAR (its interrupt table), and those
// whose secondary window is the flash BAR.
INSTANTIATE_TEST_SUITE_P(GigabitSecondary, WindowBar,
                         ::testing::ValuesIn(Gig({"10D3", "150C"}, Window::Secondary, 0x1C, kAfterThird, {0xF0000000})),
                         RowName);
INSTANTIATE_TEST_SUITE_P(GigabitFlashBarSecondary, WindowBar,
                         ::testing::ValuesIn(Gig({"10A7", "10C9", "150E", "1521", "1F40", "1533", "1532"},
                                                 Window::Secondary, 0x14, kAfterThird, {0xF0000000})),
                         RowName);

}  // namespace
