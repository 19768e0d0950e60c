// Part id, token write and token erase, end to end.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/engine_scenario.h"

using enginee2e::Error;
using enginee2e::kFailed;
using enginee2e::kSuccess;
using enginee2e::Scenario;

namespace {

// Table rows run as Engine/TokenClient.Runs/ plus the row's name, while the plain tests further
// down run as TokenClient. A filter such as TokenClient.* therefore picks the plain tests and
// leaves out the table.
class TokenClient : public ::testing::TestWithParam<Scenario> {};
TEST_P(TokenClient, Runs) { enginee2e::RunScenario(GetParam()); }

// RunScenario continues its search after the end of each match, so neighbouring texts cannot share
// a newline. The first entry uses up its closing newline, which means a blank line must follow
// before the part id; the part id entry leaves its newline off, so the nonce entry can begin with
// it.
const std::vector<std::string> kPartIdLines = {"\nProduction FW found.\n", "\nPart Id  : 1A2B3C4D-5E6F7081-92A3B4C5",
                                               "\nNonce    : 5EED1234", "\nTimeBase : 00C0FFEE\n", kSuccess};

// A part_id reply cut to 40 bytes still holds the part id but not the nonce and time base, hence
// the printed zeros. WriteTokenLargerThanTheClientTakes connects but sends no request: five token
// bytes alone would fit in 8, so the limit applies to more than the token's own bytes. A file of
// 9001 bytes gives a token of 9000 and still succeeds. GetPidOnAFullVolume passes -Y because
// /dev/full exists, and an existing output file otherwise needs consent. Where 397 and 28 are both
// listed, 397 has to be printed first.
INSTANTIATE_TEST_SUITE_P(
    Engine, TokenClient,
    ::testing::Values(
        Scenario{"GetPidShowsThePartId", "", {"-GETPID"}, 0, kPartIdLines, {"engine request token part_id"}},
        Scenario{"GetPidPreProduction",
                 "engine.part_id_flags = 1\nengine.part_id = 00112233445566778899AABB\n",
                 {"-GETPID"},
                 0,
                 {"\nPre-production FW found.\n", "\nPart Id  : 00112233-44556677-8899AABB"}},
        Scenario{"GetPidClientMissing", "fault.engine.absent = token\n", {"-GETPID"}, 1, {Error(397), kFailed}},
        // Fields past the reply read as zero from the reply buffer.
        Scenario{"GetPidShortReplyReadsZerosForTheMissingFields",
                 "fault.engine.short_reply = part_id:40\n",
                 {"-GETPID"},
                 0,
                 {"\nPart Id  : 1A2B3C4D-5E6F7081-92A3B4C5", "\nNonce    : 00000000", "\nTimeBase : 00000000\n",
                  kSuccess}},
        // A buffer too small for the fields is not read past its end.
        Scenario{"GetPidClientBufferSmallerThanTheFields",
                 "engine.max_message.token = 40\nfault.engine.short_reply = part_id:40\n",
                 {"-GETPID"},
                 1,
                 {Error(397), Error(28), kFailed},
                 {},
                 {},
                 {},
                 "",
                 {"Part Id"}},
        // The data must reach the file, not only the stream's buffer.
        Scenario{"GetPidOnAFullVolume", "", {"-GETPID", "/dev/full", "-Y"}, 1, {Error(384), kFailed}},
        // A refusal carries no part id, and neither does a reply without a
        // whole header.
        Scenario{"GetPidRefusalIsAFailure",
                 "fault.engine.result = part_id=5\n",
                 {"-GETPID"},
                 1,
                 {Error(397), Error(28), kFailed},
                 {},
                 {},
                 {},
                 "",
                 {"Part Id", "FW found"}},
        Scenario{"GetPidReplyShorterThanAHeader",
                 "fault.engine.short_reply = part_id:2\n",
                 {"-GETPID"},
                 1,
                 {Error(397), Error(28), kFailed},
                 {},
                 {},
                 {},
                 "",
                 {"Part Id", "FW found"}},
        Scenario{"GetPidUnanswered", "fault.engine.no_answer = part_id\n", {"-GETPID"}, 1, {Error(397), Error(28)}},
        Scenario{"WriteToken",
                 "",
                 {"-WRITETOKEN", "tok.bin"},
                 0,
                 {kSuccess},
                 {"engine request token write_token", "engine token written, 5 bytes"},
                 {},
                 {{"tok.bin", "ABCDE"}}},
        Scenario{"WriteTokenAtTheLimit",
                 "",
                 {"-WRITETOKEN", "tok.bin"},
                 0,
                 {kSuccess},
                 {"engine token written, 9000 bytes"},
                 {},
                 {{"tok.bin", std::string(9000, 'T')}}},
        Scenario{"WriteTokenFileMissing",
                 "",
                 {"-WRITETOKEN", "nofile.bin"},
                 1,
                 {Error(10) + "Error occurred while reading the file \"nofile.bin\"\n" + kFailed},
                 {},
                 {"engine request"},
                 {},
                 "",
                 {"%s"}},
        Scenario{"WriteTokenFileEmpty",
                 "",
                 {"-WRITETOKEN", "tok.bin"},
                 1,
                 {Error(10) + "Error occurred while reading the file \"tok.bin\"\n" + kFailed},
                 {},
                 {"engine request"},
                 {{"tok.bin", ""}},
                 "",
                 {"%s"}},
        Scenario{"WriteTokenFileOverTheLimitSendsItsFirst9000",
                 "",
                 {"-WRITETOKEN", "tok.bin"},
                 0,
                 {kSuccess},
                 {"engine token written, 9000 bytes"},
                 {},
                 {{"tok.bin", std::string(9000, 'T') + "U"}}},
        // Only the status word decides; what did not arrive reads as zero.
        Scenario{"WriteTokenReplyWithoutItsStatusWord",
                 "fault.engine.short_reply = write_token:4\n",
                 {"-WRITETOKEN", "tok.bin"},
                 0,
                 {kSuccess},
                 {"engine token written, 5 bytes"},
                 {},
                 {{"tok.bin", "ABCDE"}}},
        Scenario{"WriteTokenLargerThanTheClientTakes",
                 "engine.max_message.token = 8\n",
                 {"-WRITETOKEN", "tok.bin"},
                 1,
                 {Error(25)},
                 {"engine connect token"},
                 {"engine request"},
                 {{"tok.bin", "ABCDE"}}},
        Scenario{"WriteTokenRefusedByTheEngine",
                 "fault.engine.result = write_token=3\n",
                 {"-WRITETOKEN", "tok.bin"},
                 1,
                 {Error(545), "FW returned status: Write token failure.\n", kFailed},
                 {"engine request token write_token"},
                 {"engine token written"},
                 {{"tok.bin", "ABCDE"}}},
        Scenario{"WriteTokenWithoutTheEnginesCredit",
                 "fault.engine.missing_flow_control = reply\n",
                 {"-WRITETOKEN", "tok.bin"},
                 1,
                 {Error(40), "Flow control error"},
                 {},
                 {},
                 {{"tok.bin", "ABCDE"}}},
        Scenario{"EraseToken", "", {"-ERASETOKEN"}, 0, {kSuccess}, {"engine request token erase_token"}},
        Scenario{"EraseTokenRefused",
                 "fault.engine.result = erase_token=1\n",
                 {"-ERASETOKEN"},
                 1,
                 {Error(546), "FW returned status: Erase token failure.\n", kFailed}},
        Scenario{"EraseTokenClientMissing", "fault.engine.absent = token\n", {"-ERASETOKEN"}, 1, {Error(397)}},
        Scenario{"EraseTokenUnanswered",
                 "fault.engine.no_answer = erase_token\n",
                 {"-ERASETOKEN"},
                 1,
                 {Error(397), Error(28)}},
        // The host bus, seen through one command.
        Scenario{"ExtraCreditsAreAbsorbed",
                 "fault.engine.extra_flow_control = 1\n",
                 {"-ERASETOKEN"},
                 0,
                 {kSuccess},
                 {"engine token erased", "engine disconnect token"}},
        Scenario{"SlowReplyIsWaitedFor",
                 "fault.engine.extra_flow_control = 1\nfault.engine.reply_delay_ms = 20000\n",
                 {"-ERASETOKEN"},
                 0,
                 {kSuccess}},
        Scenario{"ReplyTooLateForTheRetry",
                 "fault.engine.extra_flow_control = 1\nfault.engine.reply_delay_ms = 60000\n",
                 {"-ERASETOKEN"},
                 1,
                 {Error(397), Error(28)}},
        Scenario{"ConnectRefused", "fault.engine.result = connect=1\n", {"-ERASETOKEN"}, 1, {Error(397)}},
        Scenario{"EnumerationUnanswered", "fault.engine.no_answer = enumeration\n", {"-ERASETOKEN"}, 1,
                 {Error(397)}},
        Scenario{"PropertiesEchoAnotherAddress", "fault.engine.wrong_address = token\n", {"-ERASETOKEN"}, 1,
                 {Error(397)}},
        Scenario{"PropertiesCutShort", "fault.engine.short_reply = properties:20\n", {"-ERASETOKEN"}, 1,
                 {Error(397)}},
        Scenario{"ClientMaximumBelowAHeader", "engine.max_message.token = 3\n", {"-ERASETOKEN"}, 1,
                 {Error(397)}},
        Scenario{"DisconnectRefusedAfterTheWork",
                 "fault.engine.result = disconnect=1\n",
                 {"-ERASETOKEN"},
                 0,
                 {kSuccess},
                 {"engine token erased"}}),
    [](const auto &param) { return std::string(param.param.name); });

// A connect that fails after the engine accepted it sends no disconnect:
// the engine keeps the connection, and the next connect takes it over.
TEST(TokenClient, NoCreditAfterConnectSendsNoDisconnect) {
  // Holds back the flow control only for the connect, so the failure falls between the engine's
  // acceptance and the first request.
  e2e::TempBoard board("fault.engine.missing_flow_control = connect\n");
  e2e::RunResult r = board.Run({"-ERASETOKEN", "-VERBOSE"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Could not communicate with the Vosk. \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(Error(397)), std::string::npos) << r.out;
  // The three log checks work together: the connect line shows that the engine did accept, and the
  // missing disconnect and request lines show that the program stopped right there. Without the
  // first check, a run that never reached the engine would pass the other two.
  std::string events = e2e::ReadFile(board.BoardFile("events.log"));
  EXPECT_NE(events.find("engine connect token"), std::string::npos) << events;
  EXPECT_EQ(events.find("engine disconnect token"), std::string::npos) << events;
  EXPECT_EQ(events.find("engine request token"), std::string::npos) << events;
}

// Both runs use one board, so the token has to pass from one process to the next through the
// board's state file.
TEST(TokenClient, TokenStaysOnTheBoardUntilErased) {
  e2e::TempBoard board;
  // Holds no zero byte, which would end the literal early when it is turned into a string; all
  // three bytes reach the file.
  e2e::WriteFile(board.WorkFile("tok.bin"), "\x01\x02\x03");
  ASSERT_EQ(board.Run({"-WRITETOKEN", "tok.bin"}).exitCode, 0);
  // The state file keeps the token as hex, two digits a byte, so 01 02 03 is looked for as 010203.
  // Finding it here is what gives the later check for its absence a meaning.
  EXPECT_NE(e2e::ReadFile(board.BoardFile("state.ini")).find("010203"), std::string::npos);
  ASSERT_EQ(board.Run({"-ERASETOKEN"}).exitCode, 0);
  EXPECT_EQ(e2e::ReadFile(board.BoardFile("state.ini")).find("010203"), std::string::npos);
}

// Guards the tables themselves: if an unknown name in a fault setting were ignored, a row with a
// misspelt fault would quietly test the ordinary path instead.
TEST(TokenClient, BadFaultKeyStopsTheRun) {
  e2e::TempBoard board("fault.engine.result = nosuch=1\n");
  e2e::RunResult r = board.Run({"-ERASETOKEN"});
  // Any exit code but zero will do. The harness also reports 127 when the program cannot be
  // started, so the next check on stderr is needed to tie the failure to the setting.
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("fault.engine.result"), std::string::npos) << r.err;
}

// A token file that cannot be read is reported once, by its name; the
// closing message does not repeat it.
TEST(TokenClient, UnreadableFileIsReportedOnceByItsName) {
  // Three ways for the same name to be unreadable. A null content means that no file is written at
  // all, which differs from writing a file with nothing in it; the directory case also leaves it
  // null, so that WriteFile does not run on the directory's path.
  const struct {
    const char *what;
    bool directory;
    const char *content;  // none: no such file
  } cases[] = {{"missing", false, nullptr}, {"empty", false, ""}, {"a directory", true, nullptr}};
  for (const auto &c : cases) {
    // A new board for each case, because all of them use the name tok.bin and a leftover from one
    // would change the next.
    e2e::TempBoard board;
    if (c.directory) std::filesystem::create_directory(board.WorkFile("tok.bin"));
    if (c.content != nullptr) e2e::WriteFile(board.WorkFile("tok.bin"), c.content);
    e2e::RunResult r = board.Run({"-WRITETOKEN", "tok.bin"});
    EXPECT_EQ(r.exitCode, 1) << c.what;
    // Counts the matches, since RunScenario only asks whether a text is present and would accept a
    // message printed twice. The code and the sentence are counted separately, so repeating either
    // one fails.
    EXPECT_EQ(e2e::CountOf(r.out, Error(10)), 1) << c.what << "\n" << r.out;
    EXPECT_EQ(e2e::CountOf(r.out, "Error occurred while reading the file \"tok.bin\"\n"), 1) << c.what << "\n" << r.out;
    // A percent sign in the output would mean that a message template was printed without its file
    // name filled in.
    EXPECT_EQ(r.out.find('%'), std::string::npos) << c.what << "\n" << r.out;
    // The file has to be read before anything is asked of the engine, so a failed read leaves no
    // request in the log.
    EXPECT_EQ(e2e::ReadFile(board.BoardFile("events.log")).find("engine request"), std::string::npos) << c.what;
  }
}

// Checks the raw bytes, where the table checks only the printed form. The offsets are those of the
// saved file, which starts after the reply's header, and not those of the reply itself.
TEST(PartIdFile, HoldsTheReplyAfterItsHeader) {
  e2e::TempBoard board;
  e2e::RunResult r = board.Run({"-GETPID", "pid.bin"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\nWriting PID contents to file \"pid.bin\"...\n"), std::string::npos) << r.out;
  std::string file = e2e::ReadFile(board.WorkFile("pid.bin"));
  // Must stop the test on a mismatch: substr throws when its start lies beyond the end, as offset
  // 24 would in a file of 20 bytes.
  ASSERT_EQ(file.size(), 44u);
  // The length 4 is given explicitly because the value holds zero bytes, and a plain literal would
  // end after the first byte. Read as a little-endian number the field is 2.
  EXPECT_EQ(file.substr(4, 4), std::string("\x02\0\0\0", 4));                        // flags
  // These are the same bytes, in the same order, as the printed 1A2B3C4D-5E6F7081-92A3B4C5, so
  // printing only groups them by four. They fill offsets 24 to 35, which leaves eight bytes of the
  // 44 after them.
  EXPECT_EQ(file.substr(24, 12), "\x1A\x2B\x3C\x4D\x5E\x6F\x70\x81\x92\xA3\xB4\xC5");  // part id
}

// Pairs the user's answer with the engine's behaviour. The old file may be replaced only when
// consent is given and a usable reply has arrived; the failing rows would catch a program that
// opens the file for writing, and so empties it, before it has the reply.
TEST(PartIdFile, ExistingFileNeedsConsent) {
  struct Case {
    std::vector<std::string> args;
    std::string stdinText, boardIni;
    int exitCode;
    bool replaced;
  } cases[] = {
      {{"-GETPID", "pid.bin"}, "n\n", "", 1, false},
      {{"-GETPID", "pid.bin"}, "y\n", "", 0, true},
      {{"-GETPID", "pid.bin", "-Y"}, "", "", 0, true},
      // A bad reply leaves the file as it was, even with consent.
      {{"-GETPID", "pid.bin"}, "y\n", "fault.engine.no_answer = part_id\n", 1, false},
      {{"-GETPID", "pid.bin", "-Y"}, "", "fault.engine.absent = token\n", 1, false},
      {{"-GETPID", "pid.bin", "-Y"}, "", "fault.engine.result = part_id=5\n", 1, false},
      {{"-GETPID", "pid.bin", "-Y"}, "", "fault.engine.short_reply = part_id:2\n", 1, false},
  };
  for (const Case &c : cases) {
    e2e::TempBoard board(c.boardIni);
    // Seven bytes of known text, so that an untouched file can be told from a replaced one of 44
    // bytes and from one that was merely emptied.
    e2e::WriteFile(board.WorkFile("pid.bin"), "keep me");
    e2e::RunResult r = board.Run(c.args, c.stdinText);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    // Expected in each row, also with -Y and with a failing engine: -Y takes the place of the
    // answer but does not silence the notice.
    EXPECT_NE(r.out.find("[pid.bin] file already exists\n"), std::string::npos) << r.out;
    std::string after = e2e::ReadFile(board.WorkFile("pid.bin"));
    if (c.replaced) {
      EXPECT_EQ(after.size(), 44u) << r.out;
    } else {
      EXPECT_EQ(after, "keep me") << r.out;
    }
    // A refusal and a bad reply both exit with 1, so the error number is what shows that the run
    // ended because of the answer.
    if (c.stdinText == "n\n") {
      EXPECT_NE(r.out.find(Error(454)), std::string::npos) << r.out;
    }
  }
}

}  // namespace
