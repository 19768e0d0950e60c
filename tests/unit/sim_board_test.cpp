// The board's files: board.ini checking, state.ini, events.log, resets, and
// what the software may do to them.
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "platform/sim/heap.h"
#include "platform/sim/internal.h"
#include "platform/sim/spi_sim.h"
#include "sim_board.h"

using simtest::Board;
using namespace std::string_literals;

// The product's fopen on the board (product_files.h).
extern "C" FILE *SimProductFopen(const char *name, const char *mode);

TEST(SimBoardIni, BadLinesNameTheFileAndLine) {
  struct Case {
    std::string ini;
    int line;
    const char *reason;
  } cases[] = {
      {"no.such.key = 1\n", 1, "unknown key \"no.such.key\""},
      {"# comment\n\nengine.present = 2\n", 3, "is not 0 or 1"},
      {"engine.device_id\n", 1, "malformed line"},
      {" = 5\n", 1, "malformed line"},
      {"engine.device_id = 0x\n", 1, "is not a number"},
      {"engine.device_id = 12ab\n", 1, "is not a number"},
      {"engine.device_id = 0x10000\n", 1, "is outside"},
      {"uefi.revision = 99999999999999999999999\n", 1, "is not a number"},
      {"pci.root_bridges = 5\n", 1, "is outside"},
      {"pci.ecam_buses = 100\n", 1, "is not 64, 128 or 256"},
      {"pci.ecam_base = 0xE8000000\n", 1, "is not a multiple of 256 MiB"},
      {"engine.present = 1\r\nengine.present = 0\r\n", 2, "already set on line 1"},
      {"uefi.revision = \"0x20046\n", 1, "unterminated"},
      // Each key refuses what its field cannot hold, not only a number's.
      {"tengig.mac = 0x1122334455667788\n", 1, "is outside"},
      {"tengig.mac = 0xFFFFFFFFFFFF\n", 1, "is outside"},  // function 7's would pass 48 bits
      {"tengig.phy_id = 18446744073709551615\n", 1, "is outside"},
      {"tengig.phy_speeds = 0x10000\n", 1, "is outside"},
      {"uefi.time = 18446744073709551615\n", 1, "is outside"},
      {"fault.engine.reply_delay_ms = 18446744073709551615\n", 1, "is outside"},
      {"uefi.pool_size = 0\n", 1, "is outside"},
      {"uefi.pool_size = 0x7FFF\n", 1, "is outside 32768"},
      // A reply field of a byte holds no more than a byte.
      {"fault.engine.result = boot_medium=0x103\n", 1, "wider than the request's result field"},
      {"fault.engine.result = prepare=1,connect=0x1FF\n", 1, "wider than the request's result field"},
      {"fault.engine.result = hdcp_status=0x100000000\n", 1, "expects request=number"},
      // The board's own files are not a flash.
      {"flash.file = state.ini\n", 1, "names one of the board's own files"},
      {"flash.file = ./events.log\n", 1, "names one of the board's own files"},
      {"flash.file = board.lock\n", 1, "names one of the board's own files"},
      {"flash.file = state.ini\0.bin\n"s, 1, "bad value \"state.ini\\x00.bin\" for \"flash.file\": holds a NUL byte"},
      // Nor is one a wire log, and the flash and a wire log are two files.
      {"gigabit.wire_log = board.ini\n", 1, "names one of the board's own files"},
      {"gigabit.wire_log = state.ini\0\n"s, 1, "must be a plain file name"},
      {"nic.0 = 3:0.0 8086 100e\ngigabit.wire_log = flash.bin\n", 2,
       "bad value \"flash.bin\" for \"gigabit.wire_log\": names the file that \"flash.file\" names"},
      {"gigabit.wire_log = chips.bin\nnic.0 = 3:0.0 8086 100e\nflash.file = chips.bin\n", 3,
       "bad value \"chips.bin\" for \"flash.file\": names the file that \"gigabit.wire_log\" names"},
      // A device expansion region larger than the engine region leaves
      // below the BIOS region, whichever line came first.
      {"flash.size = 0x80000\nflash.jedec_id = 0x5A4013\nflash.devexp_size = 0x100000\n", 3,
       "bad value \"0x100000\" for \"flash.devexp_size\": does not fit below the BIOS region of a flash of "
       "0x80000 bytes (at most 0x27000)"},
      {"flash.devexp_size = 0x28000\nflash.size = 0x80000\n", 1, "(at most 0x27000)"},
      // A control byte shows, so that the message is whole.
      {"engine.device_id = 0x10\0zz\n"s, 1, "bad value \"0x10\\x00zz\" for \"engine.device_id\": is not a number"},
      {"engine.pre\0sent = 1\n"s, 1, "unknown key \"engine.pre\\x00sent\""},
      {"uefi.revision = \"1\r2\x7F\"\n"s, 1, "bad value \"1\\x0D2\\x7F\" for \"uefi.revision\""},
      // Windows that overlap, and two functions at one place: the key on
      // the later line is named, with what it collides with.
      {"pci.ecam_base = 0xF0000000\n", 1, "\"pci.ecam_base\" places the memory window 0xF0000000+0x10000000, where \"spi.bar\""},
      {"pci.ecam_base = 0x0\n", 1, "\"pci.ecam_base\" places the memory window 0x0+0x10000000, where the firmware's memory"},
      {"spi.bar = 0xE0000000\n", 1, "\"spi.bar\" places the memory window 0xE0000000+0x1000, where \"pci.ecam_base\""},
      {"lan.device_id = 0x15BB\nlan.window = 0xFE010000\n", 2, "\"lan.window\" places"},
      {"nicflash.present = 1\nnicflash.window_base = 0xE0000000\n", 2, "\"nicflash.window_base\" places"},
      {"nic.0 = 3:0.0 8086 100e\nspi.bar = 0xD0000000\n", 2, "\"spi.bar\" places the memory window 0xD0000000+0x1000, where \"nic.0\""},
      {"spi.bar = 0xD0000000\nnic.0 = 3:0.0 8086 100e\n", 2, "where \"spi.bar\" has the memory window 0xD0000000+0x1000"},
      {"nic.0 = 3:0.0 8086 100e\nnic.1 = 3:0.0 1234 5678\n", 2, "\"nic.1\" places a function at 3:0.0, where \"nic.0\" has one"},
      {"nic.1 = 3:0.0 1234 5678\nnic.0 = 3:0.0 8086 100e\n", 2, "\"nic.0\" places a function at 3:0.0, where \"nic.1\""},
      {"nic.0 = 0:f.0 1234 5678\n", 1, "\"nic.0\" places a function at 0:f.0, where the engine's function has one"},
      {"nic.0 = 0:0.0 1234 5678\n", 1, "where the host bridge has one"},
      {"nic.0 = 0:d.2 1234 5678\n", 1, "where the SPI controller has one"},
      {"pci.device.0 = 0:19.0 8086 1533 020000\nlan.device_id = 0x15BB\n", 2, "\"lan.device_id\" places a function at 0:19.0"},
      {"nic.0 = 3:0.1 8086 100e\npci.device.0 = 3:0.1 8086 1533 020000\n", 2, "\"pci.device.0\" places a function at 3:0.1"},
  };
  for (const auto &c : cases) {
    Board board;
    std::string error;
    EXPECT_FALSE(board.PowerOn(c.ini, &error)) << c.ini;
    std::string where = board.File("board.ini") + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(error.rfind(where, 0), 0u) << c.ini << " -> " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.ini << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(error.find('\0'), std::string::npos) << "a NUL would end the message on stderr: " << c.ini;
  }
}

// Over every chip size, the largest device expansion region that fits is
// taken and gives a default image whose regions follow each other; a page
// more is refused.
TEST(SimBoardIni, TheDeviceExpansionRegionFitsBelowTheBiosOnEveryChipSize) {
  for (uint32_t size = 0x80000; size <= 0x4000000; size *= 2) {
    uint32_t bios = size / 16 * 7 & ~0xFFFFu;
    uint32_t largest = std::min<uint32_t>(0x100000, bios - 0x9000);
    char ini[160];
    snprintf(ini, sizeof ini, "flash.size = 0x%X\nflash.devexp_size = 0x%X\n", size, largest);
    sim::MemoryBoard board;
    board.ini = ini;
    std::string error;
    ASSERT_TRUE(sim::PowerOn(&board, &error)) << ini << error;
    const uint8_t *d = board.flash.data();
    auto word = [d](int n) { return (uint32_t)(d[0x40 + 4 * n] | d[0x41 + 4 * n] << 8 | d[0x42 + 4 * n] << 16 |
                                               (uint32_t)d[0x43 + 4 * n] << 24); };
    auto base = [&](int n) { return (word(n) & 0x7FFF) * 0x1000; };
    auto limit = [&](int n) { return (word(n) >> 16 & 0x7FFF) * 0x1000 + 0xFFF; };
    EXPECT_EQ(base(1), bios) << ini;
    EXPECT_EQ(base(2), 0x8000u) << ini;
    EXPECT_GE(limit(2), base(2)) << ini;
    EXPECT_EQ(base(5), limit(2) + 1) << ini;
    EXPECT_EQ(base(5), bios - largest) << ini;
    EXPECT_EQ(limit(5), bios - 1) << ini;
    sim::PowerOff();
    if (largest + 0x1000 > 0x100000) continue;  // past 1 MiB the key's own check refuses it
    snprintf(ini, sizeof ini, "flash.size = 0x%X\nflash.devexp_size = 0x%X\n", size, largest + 0x1000);
    sim::MemoryBoard over;
    over.ini = ini;
    EXPECT_FALSE(sim::PowerOn(&over, &error)) << ini;
    EXPECT_NE(error.find("does not fit below the BIOS region"), std::string::npos) << error;
    EXPECT_TRUE(over.flash.empty()) << "no image is built for it";
    sim::PowerOff();  // a board that did power on goes before its MemoryBoard
  }
}

// A power-on refused before the flash is set keeps nothing of the board
// before it: that board's flash in memory may be gone by then.
TEST(SimBoardIni, ARefusedPowerOnReadsNoFlashOfTheBoardBefore) {
  std::string error;
  {
    sim::MemoryBoard first;
    first.ini = "spi.bar = 0xE0000000\n";  // refused once its flash is set
    EXPECT_FALSE(sim::PowerOn(&first, &error));
    EXPECT_FALSE(first.flash.empty());
  }
  sim::MemoryBoard second;
  second.ini = "flash.size = 0x80000\nflash.devexp_size = 0x100000\n";
  EXPECT_FALSE(sim::PowerOn(&second, &error));
  EXPECT_NE(error.find("does not fit below the BIOS region"), std::string::npos) << error;
  EXPECT_EQ(sim::spi::FlashSize(), 0u);
}

// A flash file named through a link that points nowhere yet is made where
// the link points; the link stays.
TEST(SimBoardIni, AFlashFileBehindADanglingLinkIsMadeAtItsTarget) {
  Board board;
  std::string target = board.File("chips.bin");
  ASSERT_EQ(symlink("chips.bin", board.File("link.bin").c_str()), 0);
  ASSERT_TRUE(board.PowerOn("flash.file = link.bin\n"));
  sim::PowerOff();
  struct stat st;
  ASSERT_EQ(lstat(board.File("link.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ((uint64_t)st.st_size, 0x1000000u);
}

TEST(SimBoardIni, ValuesDefaultsAndComments) {
  Board board;
  ASSERT_TRUE(board.PowerOn("# a board\n"
                            "  engine.device_id = 0x319a   # generation 17\n"
                            "engine.fwsts1=4096\n"
                            "engine.present = no\n"
                            "uefi.console_in = \"0\"\n"));
  EXPECT_EQ(sim::KeyNumber("engine.device_id"), 0x319Au);
  EXPECT_EQ(sim::KeyNumber("engine.fwsts1"), 4096u);
  EXPECT_FALSE(sim::KeyFlag("engine.present"));
  EXPECT_FALSE(sim::KeyFlag("uefi.console_in"));
  // Untouched keys keep their defaults.
  EXPECT_EQ(sim::KeyNumber("uefi.revision"), 0x00020046u);
  EXPECT_EQ(sim::KeyNumber("pci.root_bridges"), 1u);
  EXPECT_TRUE(sim::KeyFlag("uefi.console_out"));
}

// What an editor or a user may well write, and values at the edge of their
// fields, are taken.
TEST(SimBoardIni, AByteOrderMarkAndValuesThatFitAreTaken) {
  Board board;
  std::string error;
  ASSERT_TRUE(board.PowerOn("\xEF\xBB\xBF"
                            "engine.present = 0\n"
                            "fault.engine.result = connect=0xFF,hdcp_status=0x10000\n"
                            "flash.file = chips.bin\n"
                            "uefi.pool_size = 0x8000\n",
                            &error))
      << error;
  EXPECT_FALSE(sim::KeyFlag("engine.present"));
  sim::PowerOff();
  EXPECT_TRUE(std::filesystem::exists(board.File("chips.bin")));
  sim::MemoryBoard memory;
  memory.ini = "\xEF\xBB\xBF" "engine.present = 0\n";
  ASSERT_TRUE(sim::PowerOn(&memory, &error)) << error;
  EXPECT_FALSE(sim::KeyFlag("engine.present"));
  sim::PowerOff();
}

TEST(SimBoardIni, MissingBoardDirectoryIsCreatedWithTheDefaultBoard) {
  Board board;
  std::string dir = board.Dir() + "/nested/board";
  std::string error;
  ASSERT_TRUE(sim::PowerOn(dir, &error)) << error;
  std::string ini = simtest::ReadText(dir + "/board.ini");
  ASSERT_FALSE(ini.empty());
  for (size_t at = 0; at < ini.size(); at = ini.find('\n', at) + 1) EXPECT_EQ(ini[at], '#');  // comments only
  EXPECT_EQ(sim::KeyNumber("engine.device_id"), 0x5A9Au);
}

TEST(SimBoardState, ValuesSurviveAPowerCycle) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  sim::DeclareState("test.", nullptr);  // keys of any value
  const std::string tricky = "a = b\\n\nline two\\";
  sim::StateSet("test.file.x", tricky);
  sim::StateSet("test.empty", "");
  sim::StateSet("test.gone", "1");
  sim::StateErase("test.gone");
  board.Cycle();
  EXPECT_EQ(sim::StateGet("test.file.x", "?"), tricky);
  EXPECT_EQ(sim::StateGet("test.empty", "?"), "");
  EXPECT_EQ(sim::StateGet("test.gone", "absent"), "absent");
}

TEST(SimBoardState, MalformedStateLineStopsThePowerOn) {
  Board board;
  simtest::WriteText(board.File("state.ini"), "# state\nengine.mgmt.eom = 1\nbroken\n");
  std::string error;
  EXPECT_FALSE(board.PowerOn("", &error));
  EXPECT_EQ(error.rfind(board.File("state.ini") + ":3: ", 0), 0u) << error;
}

// Writes "# state" and `line` (one or two lines) to a fresh board's
// state.ini: the power-on stops, naming the last line and `reason`, and the
// file stays as it was.
static void ExpectStateLineRefused(const std::string &line, const std::string &reason) {
  Board board;
  const std::string text = "# state\n" + line + "\n";
  simtest::WriteText(board.File("state.ini"), text);
  std::string error;
  EXPECT_FALSE(board.PowerOn("", &error)) << line;
  int number = line.find('\n') == std::string::npos ? 2 : 3;
  EXPECT_EQ(error.rfind(board.File("state.ini") + ":" + std::to_string(number) + ": ", 0), 0u) << line << " -> " << error;
  EXPECT_NE(error.find(reason), std::string::npos) << line << " -> " << error;
  sim::PowerOff();
  EXPECT_EQ(simtest::ReadText(board.File("state.ini")), text);
}

// A variable line the firmware could not take back would be dropped when the
// state is written at the end of the run: the power-on stops instead, and
// the file stays as it was.
TEST(SimBoardState, VariableLinesTheFirmwareCannotTakeStopThePowerOn) {
  const std::string guid = "uefi.variable.8BE4DF61-93CA-11D2-AA0D-00E098032B8C.";
  struct Case {
    std::string line, reason;
  } cases[] = {
      {"uefi.variable.XYZ.00 = 1 2", "uefi.variable.<GUID>.<name>"},
      {guid + "410042 = 7 AB", "UTF-16LE"},
      {guid + "41zz = 7 AB", "UTF-16LE"},
      {guid + "4100 = 7 ABC", "data"},
      {guid + "4100 = 7", "data"},
      {guid + "4100 =", "attributes"},
      {guid + "4100 = 1FFFFFFFF AB", "32-bit"},
      {guid + "4100 = 6 AB", "non-volatile"},
  };
  for (const auto &c : cases) ExpectStateLineRefused(c.line, c.reason);
  // What the firmware writes it reads back.
  Board board;
  simtest::WriteText(board.File("state.ini"), guid + "4100 = 7 AB01\n");
  ASSERT_TRUE(board.PowerOn(""));
  board.Cycle();
  EXPECT_EQ(sim::StateGet(guid + "4100", "?"), "7 AB01");
}

// Every state.ini line is checked as a board.ini line is: its key must be
// one a device keeps, once, with a value the key holds. The file stays.
TEST(SimBoardState, LinesTheBoardCannotTakeStopThePowerOn) {
  struct Case {
    std::string line, reason;
  } cases[] = {
      {"spi.latched.fracc = zz", "bad value \"zz\" for \"spi.latched.fracc\": is not a number"},
      {"spi.latched.freg3 = 0x100000000", "is too large"},
      {"spi.latched.descriptor_valid = yes", "is not 0 or 1"},
      {"engine.mgmt.eom = 5", "bad value \"5\" for \"engine.mgmt.eom\": is not 0 or 1"},
      {"engine.token = zzz", "is not hexadecimal bytes"},
      {"engine.token = ABC", "odd number"},
      {"engine.token =", "does not hold as many bytes"},
      {"engine.part_id = 1A2B", "does not hold as many bytes"},
      {"engine.hdcp_data = 00", "does not hold as many bytes"},
      {"engine.mgmt.file./fpf/orvane/Quib = 0G", "is not hexadecimal bytes"},
      {"fastether.0.eeprom = 12345", "whole 16-bit words"},
      {"fastether.0.eepromX = 1234", "is not an adapter's EEPROM"},
      {"no.such.key = 1", "unknown key \"no.such.key\""},
      {"spi.latched.freg99 = 0x1", "unknown key"},
      {"engine.token = 01\nengine.token = 02", "key \"engine.token\" already set on line 2"},
  };
  for (const auto &c : cases) ExpectStateLineRefused(c.line, c.reason);
  // What the devices write they read back, a run's state whole.
  Board board;
  ASSERT_TRUE(board.PowerOn("nic.0 = 3:0.0 8086 1229\n"));
  sim::StateSet("engine.token", "0102");
  board.Cycle();
  board.Cycle();
  EXPECT_EQ(sim::StateGet("engine.token", "?"), "0102");
  EXPECT_NE(sim::StateGet("spi.latched.fracc", "?"), "?");
}

// A state that cannot be written leaves the old file whole, and says so.
TEST(SimBoardState, AStateThatCannotBeSavedFailsThePowerOffAndKeepsTheOldFile) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  sim::StateSet("engine.token", "01");
  ASSERT_TRUE(sim::PowerOff());
  const std::string old = simtest::ReadText(board.File("state.ini"));
  ASSERT_TRUE(board.PowerOn(""));
  sim::StateSet("engine.token", "02");
  // The new state's file cannot be made, as on a full disk.
  std::filesystem::create_directories(board.File("state.ini.new") + std::string("/in-the-way"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(sim::PowerOff());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(board.File("state.ini") + ": cannot be written"), std::string::npos) << err;
  EXPECT_EQ(simtest::ReadText(board.File("state.ini")), old);
}

// The pool's size bounds the pool and the tool's heap together.
TEST(SimBoardFirmware, ThePoolSizeBoundsThePoolAndTheToolsHeap) {
  Board board;
  // Blocks the tool's globals kept from earlier tests of the process stay.
  ASSERT_TRUE(board.PowerOn(""));
  const uint64_t kept = sim::PoolInUse();
  ASSERT_TRUE(board.PowerOn("uefi.pool_size = " + std::to_string(kept + 0x100000) + "\n"));
  VOID *block = nullptr;
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 0x180000, &block), EFI_OUT_OF_RESOURCES);
  void *heap = SimHeapMalloc(0x80000);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 0x90000, &block), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(SimHeapCalloc(0x10000, 0x10), nullptr);
  EXPECT_EQ(SimHeapCalloc(SIZE_MAX / 2, 4), nullptr) << "a product that overflows is no size";
  void *grown = SimHeapRealloc(heap, 0x100001);
  EXPECT_EQ(grown, nullptr) << "the block stays as it was";
  SimHeapFree(heap);
  ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, 0x90000, &block), EFI_SUCCESS);
  EXPECT_EQ(gBS->FreePool(block), EFI_SUCCESS);
  // Without a limit of its own, the default board's pool still refuses 4 GiB.
  ASSERT_TRUE(board.PowerOn(""));
  EXPECT_EQ(SimHeapMalloc(0xFFFFFFFFu), nullptr);
}

TEST(SimBoardMemory, RunsWithoutFilesAndKeepsItsStateAndFlash) {
  Board scratch;  // the working directory must stay empty
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(scratch.Dir());
  sim::MemoryBoard board;
  board.ini = "flash.size = 0x80000\nflash.jedec_id = 0x5A4013\n";
  sim::DeclareState("test.", nullptr);
  board.state = "test.kept = 1\n";
  std::string error;
  ASSERT_TRUE(sim::PowerOn(&board, &error)) << error;
  EXPECT_EQ(sim::KeyNumber("flash.size"), 0x80000u);
  EXPECT_EQ(sim::StateGet("test.kept", "?"), "1");
  ASSERT_EQ(board.flash.size(), 0x80000u) << "the default image of the configured chip";
  EXPECT_EQ(sim::MemoryFlash(), &board.flash);
  sim::StateSet("test.new", "two");
  sim::LogEvent("only in memory");
  board.flash[0x7FFFF] = 0x5A;  // the chips read the caller's bytes in place
  EXPECT_EQ(sim::spi::FlashData()[0x7FFFF], 0x5A);
  sim::PowerOff();
  EXPECT_NE(board.state.find("test.new = two\n"), std::string::npos) << board.state;
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Dir()));

  ASSERT_TRUE(sim::PowerOn(&board, &error)) << error;
  EXPECT_EQ(sim::StateGet("test.new", "?"), "two");
  EXPECT_EQ(sim::spi::FlashData()[0x7FFFF], 0x5A);
  sim::PowerOff();

  board.ini = "flash.size = 0x80000\nno.such.key = 1\n";
  EXPECT_FALSE(sim::PowerOn(&board, &error));
  EXPECT_EQ(error.rfind("board.ini:2: unknown key", 0), 0u) << error;
  EXPECT_EQ(sim::MemoryFlash(), nullptr) << "the board forgets a caller's board it could not power on";
  std::filesystem::current_path(old);
}

TEST(SimBoardEvents, AppendedOneLinePerEventAcrossRuns) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  sim::LogEvent("first %d", 1);
  board.Cycle();
  sim::LogEvent("second\nwith a line feed");
  EXPECT_EQ(simtest::ReadText(board.File("events.log")), "first 1\nsecond with a line feed\n");
  EXPECT_EQ(sim::Events().size(), 1u);
}

TEST(SimBoardReset, SavesStateLogsAndEndsTheRun) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  EXPECT_EXIT(
      {
        sim::StateSet("engine.token", "0A0B");
        sim::PlatformReset("test");
      },
      testing::ExitedWithCode(0), "");
  EXPECT_NE(simtest::ReadText(board.File("events.log")).find("reset test\n"), std::string::npos);
  EXPECT_NE(simtest::ReadText(board.File("state.ini")).find("engine.token = 0A0B"), std::string::npos);
}

TEST(SimBoardDocs, EveryDeclaredKeyIsDocumented) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  std::string docs = simtest::ReadText(std::string(VEXA_SOURCE_DIR) + "/docs/board.md");
  ASSERT_FALSE(docs.empty());
  std::set<std::string> seen;
  for (const auto &k : sim::DeclaredKeys()) {
    EXPECT_TRUE(seen.insert(k.key).second) << k.key;
    EXPECT_NE(docs.find("`" + k.key + "`"), std::string::npos) << k.key << " is missing from docs/board.md";
  }
}

// The software may read the board's files but not write them, by any name
// that reaches one; a file beside them is the software's own. The flash is
// the file flash.file names, whatever that is.
TEST(SimBoardFiles, TheSoftwareCannotWriteTheBoardsFiles) {
  Board scratch;  // the software's current directory
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(scratch.Dir());
  for (const char *flash : {"flash.bin", "chips.bin"}) {
    Board board;
    ASSERT_TRUE(board.PowerOn("flash.size = 0x80000\nflash.jedec_id = 0x5A4013\nflash.file = "s + flash + "\n"));
    sim::LogEvent("events.log exists");
    const std::string up = std::filesystem::relative(board.Dir(), scratch.Dir()).string();
    std::filesystem::create_symlink(board.File(flash), scratch.File("link.bin"));
    const std::vector<std::string> refused = {
        board.File(flash), up + "/" + flash, board.Dir() + "/./" + flash, "link.bin",
        board.File("board.ini"), board.File("state.ini"), board.File("state.ini.new"),
        up + "/events.log", board.Dir() + "//board.lock"};
    for (const std::string &name : refused) {
      std::string before = simtest::ReadText(name);
      bool existed = std::filesystem::exists(name);
      for (const char *mode : {"w", "wb", "w+", "a", "ab", "a+", "r+", "rb+"}) {
        errno = 0;
        FILE *f = SimProductFopen(name.c_str(), mode);
        EXPECT_EQ(f, nullptr) << name << " " << mode;
        if (f != nullptr) fclose(f);
        EXPECT_EQ(errno, EACCES) << name << " " << mode;
      }
      EXPECT_EQ(std::filesystem::exists(name), existed) << name;
      // events.log gains the board's own lines of the refusals, no more.
      std::string after = simtest::ReadText(name);
      EXPECT_EQ(name.find("events.log") != std::string::npos ? after.substr(0, before.size()) : after, before) << name;
      if (existed) {
        FILE *f = SimProductFopen(name.c_str(), "rb");
        EXPECT_NE(f, nullptr) << "reading stays open to it: " << name;
        if (f != nullptr) fclose(f);
      }
    }
    const std::vector<std::string> events = sim::Events();
    EXPECT_NE(std::find(events.begin(), events.end(),
                        "software open refused: link.bin is one of the board's files"),
              events.end());
    // Beside the board's files, and the other flash name, the software writes.
    const std::string other = strcmp(flash, "flash.bin") == 0 ? "chips.bin" : "flash.bin";
    for (const std::string &name : {board.File("mine.bin"), board.File(other.c_str()), scratch.File("out.bin")}) {
      FILE *f = SimProductFopen(name.c_str(), "wb");
      EXPECT_NE(f, nullptr) << name;
      if (f != nullptr) fclose(f);
      std::filesystem::remove(name);
    }
    std::filesystem::remove(scratch.File("link.bin"));
  }
  std::filesystem::current_path(old);
}
