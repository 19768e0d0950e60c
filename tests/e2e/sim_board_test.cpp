// The simulated board seen from outside: what it does before and around
// the tool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/spi_e2e.h"

using e2e::ReadFile;
using e2e::TempBoard;
using namespace std::string_literals;

TEST(SimBoardRun, FirmwareOlderThan110IsRefusedBeforeTheTool) {
  TempBoard board("uefi.revision = 0x00010009\n");
  e2e::RunResult r = board.Run({"-VER"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "This application requires UEFI firmware of revision 1.10 or later.\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(e2e::FileExists(board.WorkFile("error.log")));  // the tool never ran
  EXPECT_TRUE(e2e::FileExists(board.BoardFile("state.ini")));
}

TEST(SimBoardRun, StdoutIsTheToolsAlone) {
  TempBoard board;
  e2e::RunResult r = board.Run({"-VER"});
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Version"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\x1b["), std::string::npos) << "colours off a terminal";
}

TEST(SimBoardRun, ValuesTheBoardCannotHoldAreRefusedWithTheirLine) {
  const std::string longVersion(5000, 'V');
  for (const std::string &ini : std::vector<std::string>{
           "smbios.bios_version = " + longVersion + "\n",
           "engine.mgmt.files = /home/policy/cfgmgr/cfg_rules@4294967295=00\n",
           "engine.mgmt.files = /fpf/orvane/Quib=01,/home/policy/cfgmgr/cfg_rules@529=00\n",
           // Colliding places end as a bad line does, not with an abort.
           "spi.bar = 0xE0000000\n", "nic.0 = 0:f.0 8086 100e\n", "flash.file = state.ini\n"}) {
    TempBoard board("# a comment\n" + ini);
    e2e::RunResult r = board.Run({"-B"});
    EXPECT_EQ(r.exitCode, 1) << ini.substr(0, 60);
    EXPECT_EQ(r.out, "") << ini.substr(0, 60);
    EXPECT_NE(r.err.find("board.ini"), std::string::npos) << r.err.substr(0, 200);
    EXPECT_NE(r.err.find("2"), std::string::npos) << "names line 2: " << r.err.substr(0, 200);
    EXPECT_FALSE(e2e::FileExists(board.WorkFile("error.log"))) << "the tool never ran";
  }
  // Up to the end of the stored file an offset is still taken.
  TempBoard atEnd("engine.mgmt.files = /home/policy/cfgmgr/cfg_rules@528=00\n"
                  "smbios.bios_version = " + std::string(4096, 'V') + "\n");
  EXPECT_EQ(atEnd.Run({"-B"}).err, "");
}

// An EEPROM no one makes stops the run as a bad line does, for the tool and
// for the adapter test driver, naming the key on the later line; the same
// part within what its address reaches runs.
TEST(SimBoardRun, AnEepromNoOneMakesIsRefusedWithItsLine) {
  const std::string nic = "nic.0 = 4:0.0 8086 10fb\n";
  TempBoard board(nic + "tengig.eeprom_words = 512\ntengig.eeprom_address_bits = 8\n");
  const std::string message = "vexa: " + board.BoardFile("board.ini") +
                              ":3: bad value \"8\" for \"tengig.eeprom_address_bits\": 512 words do not fit an SPI "
                              "EEPROM with 8 address bits (the ninth in the opcode), which reach 256 words\n";
  e2e::RunResult r = board.Run({"-VER"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, message);
  e2e::RunResult z = board.RunProgram(ZYLTEST_BINARY, {}, "list\n");
  EXPECT_EQ(z.exitCode, 2);
  EXPECT_EQ(z.out, "");
  EXPECT_NE(z.err.find(board.BoardFile("board.ini") + ":3: bad value \"8\""), std::string::npos) << z.err;
  TempBoard real(nic + "tengig.eeprom_words = 256\ntengig.eeprom_address_bits = 8\n");
  e2e::RunResult ok = real.RunProgram(ZYLTEST_BINARY, {}, "open 4:0.0 0x20000000\neeprom read 0xff 1\n");
  EXPECT_EQ(ok.exitCode, 0) << ok.out << ok.err;
  EXPECT_EQ(ok.err, "");
}

// The firmware's pool has a real platform's size: an engine client that
// reports a 4 GiB message length gets the tool's allocation error at once,
// not 4 GiB of host memory.
TEST(SimBoardRun, ThePoolRefusesWhatARealPlatformCannotHold) {
  TempBoard board("engine.max_message.token = 0xFFFFFFFF\n");
  e2e::RunResult r = board.Run({"-GETPID"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Error 25: OS failed to allocate memory"), std::string::npos) << r.out;

  // A file past the pool is refused before the flash is touched; a small
  // pool keeps the file small (and sparse).
  spie2e::Board small("uefi.pool_size = 0x400000\n");
  ASSERT_EQ(small.Run({"-VER"}).exitCode, 0);
  const std::string flash = ReadFile(small.BoardFile("flash.bin"));
  e2e::WriteFile(small.WorkFile("big.bin"), "");
  ASSERT_EQ(truncate(small.WorkFile("big.bin").c_str(), 0x400000), 0);
  e2e::RunResult f = small.Run({"-F", "big.bin", "-Y"});
  EXPECT_EQ(f.exitCode, 1);
  EXPECT_NE(f.out.find("Error 5: Memory allocation error occurred"), std::string::npos) << f.out;
  EXPECT_EQ(ReadFile(small.BoardFile("flash.bin")), flash);
}

// A state.ini line the board would drop when it writes the state back stops
// the run: the user's state stays as it was.
TEST(SimBoardRun, AVariableLineTheBoardCannotTakeStopsTheRun) {
  TempBoard board;
  ASSERT_EQ(board.Run({"-VER"}).exitCode, 0);
  const std::string state = "# kept\nuefi.variable.XYZ.00 = 1 2\n";
  e2e::WriteFile(board.BoardFile("state.ini"), state);
  e2e::RunResult r = board.Run({"-VER"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("state.ini:2: "), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(board.BoardFile("state.ini")), state);
}

// One run at a time holds a board: a second one, vexa or the driver, stops
// before its image starts and leaves the board as it was.
TEST(SimBoardRun, ABoardAnotherRunHoldsIsRefused) {
  TempBoard board;
  ASSERT_EQ(board.Run({"-VER"}).exitCode, 0);
  const std::string state = ReadFile(board.BoardFile("state.ini"));
  int held = open(board.BoardFile("board.lock").c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  e2e::RunResult r = board.Run({"-VER"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("the board is in use by another run"), std::string::npos) << r.err;
  e2e::RunResult z = board.RunProgram(ZYLTEST_BINARY, {}, "list\n");
  EXPECT_EQ(z.exitCode, 2);
  EXPECT_EQ(z.out, "");
  EXPECT_EQ(ReadFile(board.BoardFile("state.ini")), state);
  close(held);
  EXPECT_EQ(board.Run({"-VER"}).exitCode, 0) << "the lock goes with its holder";
}

// A state that cannot be written (here its new file cannot be made, as on
// a full disk) ends the run as a failure, whatever the tool printed, and
// the old state.ini stays whole; a reset's run too.
TEST(SimBoardRun, AStateThatCannotBeSavedFailsTheRun) {
  for (const std::vector<std::string> &args : {std::vector<std::string>{"-WRITETOKEN", "tok.bin"},
                                                std::vector<std::string>{"-GRESET"}}) {
    TempBoard board;
    ASSERT_EQ(board.Run({"-VER"}).exitCode, 0);
    const std::string state = ReadFile(board.BoardFile("state.ini"));
    e2e::WriteFile(board.WorkFile("tok.bin"), "token");
    ASSERT_EQ(mkdir(board.BoardFile("state.ini.new").c_str(), 0777), 0);
    e2e::WriteFile(board.BoardFile("state.ini.new/in-the-way"), "");
    e2e::RunResult r = board.Run(args);
    EXPECT_EQ(r.exitCode, 1) << args[0];
    EXPECT_NE(r.err.find(board.BoardFile("state.ini") + ": cannot be written"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(board.BoardFile("state.ini")), state) << args[0];
  }
}

// A flash file that cannot be made (here past the file-size limit, as on a
// full disk) stops the run and leaves nothing of it behind: the next run
// makes it afresh.
TEST(SimBoardRun, AFlashFileThatCannotBeMadeLeavesNoPartBehind) {
  TempBoard board;
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 1 << 20;
  void (*oldSignal)(int) = signal(SIGXFSZ, SIG_IGN);  // the write fails instead
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  e2e::RunResult r = board.Run({"-VER"});
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(board.BoardFile("flash.bin") + ": cannot create the flash file: "), std::string::npos) << r.err;
  EXPECT_FALSE(e2e::FileExists(board.BoardFile("flash.bin")));
  std::vector<std::string> left;
  for (const auto &entry : std::filesystem::directory_iterator(board.BoardDir()))
    if (entry.path().filename().string().rfind("flash.bin", 0) == 0) left.push_back(entry.path().filename());
  EXPECT_TRUE(left.empty()) << "nothing of the flash file is left: " << left[0];

  e2e::RunResult again = board.Run({"-VER"});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(ReadFile(board.BoardFile("flash.bin")).size(), 0x1000000u);
}

// A control byte in board.ini reaches the user with the rest of the line.
TEST(SimBoardRun, ANulInABoardLineShowsWithTheWholeMessage) {
  TempBoard board("engine.device_id = 0x10\0zz\n"s);
  e2e::RunResult r = board.Run({"-VER"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "vexa: " + board.BoardFile("board.ini") +
                       ":1: bad value \"0x10\\x00zz\" for \"engine.device_id\": is not a number\n");
}

// The tool may not write over the board's files, by whatever name: each
// command that writes a file fails through its own path, naming the file,
// and the board's file and the board stay as they were.
TEST(SimBoardRun, TheToolCannotWriteOverTheBoardsFiles) {
  spie2e::Board board;
  ASSERT_EQ(symlink(board.BoardFile("flash.bin").c_str(), board.WorkFile("link.bin").c_str()), 0);
  const std::string flash = board.BoardFile("flash.bin"), ini = board.BoardFile("board.ini");
  struct Case {
    std::vector<std::string> args;
    std::string file;  // the board's file it names
    std::string says;
  } cases[] = {
      {{"-D", flash, "-A", "0x70000", "-L", "16", "-Y"}, flash,
       spie2e::Error(382) + "Access was denied creating the file \"" + flash + "\"."},
      {{"-D", "../board/flash.bin", "-Y"}, flash,
       spie2e::Error(382) + "Access was denied creating the file \"../board/flash.bin\"."},
      {{"-D", "link.bin", "-L", "16", "-Y"}, flash, spie2e::Error(382) + "Access was denied creating the file \"link.bin\"."},
      {{"-D", "../board/board.ini", "-L", "16", "-Y"}, ini, spie2e::Error(382)},
      {{"-CFGGEN", "-O", ini, "-Y"}, ini, spie2e::Error(377) + "Access was denied opening the file \"" + ini + "\"."},
      {{"-R", "OEMSkuRule", "-O", flash, "-Y"}, flash, spie2e::Error(362) + "Not able to open the file \"" + flash + "\"."},
      {{"-GETPID", flash, "-Y"}, flash,
       spie2e::Error(359) + "An unknown error occurred while opening the file \"" + flash + "\"."},
      {{"-B", "-VERBOSE", flash}, flash, spie2e::Error(80) + "Fail to create verbose log file " + flash},
  };
  for (const Case &c : cases) {
    const std::string before = ReadFile(c.file);
    e2e::RunResult r = board.Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args[0] << " " << c.args[1] << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args[0] << " " << c.args[1] << "\n" << r.out;
    EXPECT_EQ(r.out.find("Successful"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(c.file), before) << c.args[0] << " " << c.args[1];
    EXPECT_NE(board.Events().find("software open refused: "), std::string::npos);
    e2e::RunResult next = board.Run({"-VER"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(next.err, "");
  }
  // Beside the board's files the dump goes where it is told.
  EXPECT_EQ(board.Run({"-D", "../board/dump.bin", "-A", "0x70000", "-L", "16", "-Y"}).exitCode, 0);
  EXPECT_EQ(ReadFile(board.BoardFile("dump.bin")), board.Flash().substr(0x70000, 16));
}
