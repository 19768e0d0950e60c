// The adapter test driver as a program on temporary boards: input that a
// case table cannot hold (long lines, NUL bytes, CR LF), and scripts from a
// file and from standard input. Plain scripts are in cases/zyltest.txt.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"

using e2e::RunResult;
using e2e::TempBoard;

namespace {

// Network functions out of bus order, beside the board's own functions
// (host bridge, engine, SPI controller), which are no adapters.
const char kBoard[] =
    "nic.0 = 5:0.0 abcd 0001\n"
    "nic.1 = 3:0.1 1234 5679 1234 0001 02\n"
    "nic.2 = 3:0.0 1234 5678\n";

RunResult Script(const TempBoard &board, const std::string &script) {
  return board.RunProgram(ZYLTEST_BINARY, {}, script);
}

TEST(ZyltestProgram, BadLinesGiveErrorLinesAndTheRunGoesOn) {
  TempBoard board(kBoard);
  std::string longLine(5000, 'x');
  RunResult r = Script(board,
                       "frobnicate\n"
                       "eeprom frob 1\n"
                       "reg read 0\n"
                       "release\n"
                       "open 3:0.0\n"
                       "open 7:0.0\n"
                       "open 3:20.0\n"
                       "open 3-0.0\n"
                       "open 3:0.0 0x100000000\n"
                       "open\n"
                       "list all\n" +
                           longLine + "\n" + std::string("li\0st\n", 6) +
                           "\n"
                           "   # a comment\n"
                           "list\r\n");
  EXPECT_EQ(r.out,
            "error 0x00000001 unknown command \"frobnicate\"\n"
            "error 0x00000001 unknown command \"eeprom frob\"\n"
            "error 0xC86A2001 no adapter is open (open LOC first)\n"
            "error 0xC86A2001 no adapter is open (open LOC first)\n"
            "error 0xC86A201F This module does not support this device\n"
            "error 0xC86A4006 Not a valid PCI slot\n"
            "error 0x00000001 bad location \"3:20.0\" (bus:device.function in hexadecimal)\n"
            "error 0x00000001 bad location \"3-0.0\" (bus:device.function in hexadecimal)\n"
            "error 0x00000001 bad number \"0x100000000\" (decimal or 0x hexadecimal, at most 0xFFFFFFFF)\n"
            "error 0x00000001 usage: open LOC [FLAGS] [keep]\n"
            "error 0x00000001 usage: list\n"
            "error 0x00000001 line longer than 4096 characters\n"
            "error 0x00000001 line holds a NUL byte\n"
            "ok 3\n"
            "  03:00.0 1234:5678 - Unknown Device\n"
            "  03:00.1 1234:5679 - Unknown Device\n"
            "  05:00.0 ABCD:0001 - Unknown Device\n");
  EXPECT_EQ(r.exitCode, 1);
}

TEST(ZyltestProgram, ScriptFromAFileOrStandardInput) {
  TempBoard board(kBoard);
  const std::string script = "list\nopen 5:0.0\n";
  e2e::WriteFile(board.WorkFile("script.txt"), script);
  RunResult fromFile = board.RunProgram(ZYLTEST_BINARY, {"script.txt"});
  RunResult fromStdin = Script(board, script);
  EXPECT_EQ(fromFile.out, fromStdin.out);
  EXPECT_EQ(fromFile.out.substr(fromFile.out.rfind("error")),
            "error 0xC86A201F This module does not support this device\n");
  EXPECT_EQ(fromFile.exitCode, 1);

  // A script as the UEFI shell writes files: UCS-2 after a byte-order mark.
  std::string wide = "\xFF\xFE";
  for (char c : script) wide += std::string{c, '\0'};
  e2e::WriteFile(board.WorkFile("wide.txt"), wide);
  EXPECT_EQ(board.RunProgram(ZYLTEST_BINARY, {"wide.txt"}).out, fromFile.out);

  // The last line needs no line feed.
  EXPECT_EQ(Script(board, "list").exitCode, 0);
  RunResult missing = board.RunProgram(ZYLTEST_BINARY, {"nothing.txt"});
  EXPECT_EQ(missing.out, "error 0xC86F0003 cannot open \"nothing.txt\"\n");
  EXPECT_EQ(missing.exitCode, 2);
  // A directory is no script, however it is named.
  for (const std::string &name : {std::string("."), board.WorkDir() + "/"}) {
    RunResult directory = board.RunProgram(ZYLTEST_BINARY, {name});
    EXPECT_EQ(directory.out, "error 0xC86F0003 cannot open \"" + name + "\"\n");
    EXPECT_EQ(directory.exitCode, 2);
  }
  RunResult twoFiles = board.RunProgram(ZYLTEST_BINARY, {"a", "b"});
  EXPECT_EQ(twoFiles.out, "usage: zyltest [FILE]  (commands from FILE or standard input)\n");
  EXPECT_EQ(twoFiles.exitCode, 2);
}

// A board that cannot be powered on is a run that could not start.
TEST(ZyltestProgram, ABoardThatCannotPowerOnExitsWithTwo) {
  TempBoard board("no.such.key = 1\n");
  RunResult r = Script(board, "list\n");
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("unknown key"), std::string::npos) << r.err;
  EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
