// Global reset and the boot-medium gate of the flash commands, end to end.
#include <gtest/gtest.h>

#include "e2e/engine_scenario.h"

using enginee2e::Error;
using enginee2e::kFailed;
using enginee2e::Scenario;

namespace {

// A functional engine in alternate-disable mode is no longer functional.
const std::string kEngineDisabled = "engine.fwsts1 = 0x00020245\n";
// Shared by the six failing scenarios of the global reset table, so a change of the program's
// wording is followed here once.
const std::string kManualPowerOff =
    "The FW could not be reset from the program.  The system requires a manual Power-off.\n";

// Adds nothing to the fixture; the class exists to give these scenarios a suite name of their own.
// Board setup, the run and the comparisons are all left to enginee2e::RunScenario.
class GlobalReset : public ::testing::TestWithParam<Scenario> {};
TEST_P(GlobalReset, Runs) { enginee2e::RunScenario(GetParam()); }

// Only the first scenario expects exit code 0: the engine accepts the promotion and the hard reset
// through the port follows. The other six break one step each, from an engine that is not
// functional to a reply that never comes, and expect code 1, the manual power-off text and error
// 393. They also name "reset cf9" as an event that must not occur, because the port may be touched
// only after an accepted promotion. -VERBOSE is passed where the "Could not communicate" text is
// expected.
INSTANTIATE_TEST_SUITE_P(
    Engine, GlobalReset,
    ::testing::Values(
        Scenario{"PromotesThenResetsThroughTheResetPort",
                 "",
                 {"-GRESET"},
                 0,
                 {},
                 {"engine request fixed reset_promotion", "engine global reset promoted", "reset cf9 hard (0x06)"},
                 {},
                 {},
                 "",
                 {"Vexa Operation"}},
        Scenario{"EngineNotFunctional",
                 kEngineDisabled,
                 {"-GRESET"},
                 1,
                 {"The FW is not in a functional state.  Cannot execute system Reset Request. \n", kManualPowerOff,
                  Error(393), "Setting Global Reset Failed", kFailed},
                 {},
                 {"engine request", "reset cf9"}},
        Scenario{"FixedClientMissing",
                 "fault.engine.absent = fixed\n",
                 {"-GRESET"},
                 1,
                 {kManualPowerOff, Error(393), kFailed},
                 {},
                 {"reset cf9"}},
        Scenario{"PromotionRefused",
                 "fault.engine.result = reset_promotion=1\n",
                 {"-GRESET"},
                 1,
                 {kManualPowerOff, Error(393)},
                 {"engine request fixed reset_promotion"},
                 {"reset cf9", "promoted"}},
        Scenario{"PromotionReplyWithoutResponseBit",
                 "fault.engine.no_response_bit = reset_promotion\n",
                 {"-GRESET"},
                 1,
                 {kManualPowerOff, Error(393)},
                 {},
                 {"reset cf9"}},
        Scenario{"PromotionUnanswered",
                 "fault.engine.no_answer = reset_promotion\n",
                 {"-GRESET"},
                 1,
                 {kManualPowerOff, Error(393)},
                 {},
                 {"reset cf9"}},
        Scenario{"NoHostInterface",
                 "engine.host_interface = 0\n",
                 {"-GRESET", "-VERBOSE"},
                 1,
                 {"Could not communicate with the Vosk. \n", kManualPowerOff, Error(393)},
                 {},
                 {"reset cf9"}}),
    [](const auto &param) { return std::string(param.param.name); });

// A suite apart from GlobalReset, which lets both tables use the scenario name FixedClientMissing;
// names have to be unique only within one suite.
class BootMediumGate : public ::testing::TestWithParam<Scenario> {};
TEST_P(BootMediumGate, Runs) { enginee2e::RunScenario(GetParam()); }

// Error 335 means that the engine reported a medium other than SPI, here both 0 and 1. Error 310
// comes from the flash command itself, so it shows that the gate let -B pass. The short replies
// pin down where the medium lies: 8 bytes end just before it and give 335, while 9 bytes bring its
// low byte, which is enough for 310 because the rest of the buffer is zero. No answer and an
// oversized reply both end in error 28, and refused requests get an error chosen by their result
// code.
INSTANTIATE_TEST_SUITE_P(
    Engine, BootMediumGate,
    ::testing::Values(
        Scenario{"OtherMediumEndsFlashCommandsWith335",
                 "engine.boot_medium = 1\n",
                 {"-B"},
                 1,
                 {Error(335), "Error occurred while communicating with SPI device.", kFailed},
                 {"engine request fixed boot_medium"}},
        Scenario{"OtherMediumOnDump",
                 "engine.boot_medium = 0\n",
                 {"-D", "dump.bin"},
                 1,
                 {Error(335)}},
        Scenario{"FixedClientMissing",
                 "fault.engine.absent = fixed\n",
                 {"-B", "-VERBOSE"},
                 1,
                 {"Could not communicate with the Fixed Client Vosk. \n", Error(397),
                  "There was a communications error between Vexa and the Varn."},
                 {},
                 {"engine request"},
                 {},
                 "",
                 {kFailed}},
        Scenario{"FileNotFoundResult",
                 "fault.engine.result = boot_medium=3\n",
                 {"-B"},
                 1,
                 {Error(509), "Cannot find the NVAR file; the system maybe in EOM."}},
        Scenario{"UnlistedResult",
                 "fault.engine.result = boot_medium=9\n",
                 {"-B"},
                 1,
                 {Error(41), "No message"}},
        // The boot-medium reply's response bit is not looked at.
        Scenario{"ReplyWithoutResponseBit",
                 "fault.engine.no_response_bit = boot_medium\n",
                 {"-B"},
                 1,
                 {Error(310)},
                 {"engine request fixed boot_medium"},
                 {},
                 {},
                 "",
                 {Error(41), Error(335)}},
        // A short reply reads as the zeroed reply buffer: the medium is
        // there once byte 8 arrived, and reads 0 (not SPI) before.
        Scenario{"ShortReplyWithTheMedium",
                 "fault.engine.short_reply = boot_medium:12\n",
                 {"-B"},
                 1,
                 {Error(310)},
                 {"engine request fixed boot_medium"},
                 {},
                 {},
                 "",
                 {Error(397), Error(28), Error(335)}},
        Scenario{"ShortReplyWithOnlyTheMediumsLowByte",
                 "fault.engine.short_reply = boot_medium:9\n",
                 {"-B"},
                 1,
                 {Error(310)},
                 {},
                 {},
                 {},
                 "",
                 {Error(397), Error(28), Error(335)}},
        Scenario{"ShortReplyWithoutTheMedium",
                 "fault.engine.short_reply = boot_medium:8\n",
                 {"-B"},
                 1,
                 {Error(335)},
                 {},
                 {},
                 {},
                 "",
                 {Error(397), Error(28)}},
        Scenario{"ShortReplyOfAHeader",
                 "fault.engine.short_reply = boot_medium\n",
                 {"-B"},
                 1,
                 {Error(335)},
                 {},
                 {},
                 {},
                 "",
                 {Error(397), Error(28)}},
        Scenario{"Unanswered",
                 "fault.engine.no_answer = boot_medium\n",
                 {"-B"},
                 1,
                 {Error(28)}},
        Scenario{"OversizedReply",
                 "fault.engine.oversize_reply = boot_medium\n",
                 {"-B"},
                 1,
                 {Error(28)}}),
    [](const auto &param) { return std::string(param.param.name); });

// A plain TEST beside the table: the scenarios are registered as Engine/BootMediumGate, so the
// shared name does not mix the two kinds of fixture. The board has the same boot medium that makes
// -B fail with 335 in the table; only the engine status differs, so a gate that still ran would
// show up here.
TEST(BootMediumGate, UnsecuredEngineReachesTheFlashCommand) {
  // Exit code aside (the flash command decides it), the engine is not asked.
  e2e::TempBoard board("engine.boot_medium = 1\nengine.fwsts1 = 0x00040245\n");
  e2e::RunResult r = board.Run({"-B"});
  EXPECT_EQ(r.out.find(Error(335)), std::string::npos) << r.out;
  // The missing error alone could also come from a gate that asked and ignored the answer. The
  // event log rules that out, since it would hold the request.
  EXPECT_EQ(e2e::ReadFile(board.BoardFile("events.log")).find("engine request"), std::string::npos);
}

// Every engine command costs the host-bus messages the protocol needs and
// no more: enumeration, one properties request per address up to the
// client's, connect and its credit, the request and its credits, disconnect.
TEST(EngineMessageCounts, PerCommand) {
  // Each row pairs a command with the exact text of the event log's summary. -B gets boot medium 1
  // so that the gate ends it after its single request and the flash command adds nothing to the
  // counts. That makes it cost 7 and 7, the same as -GRESET with its one promotion request, while
  // the commands that do more reach 15 and 16 or 34 and 36.
  struct Case {
    std::vector<std::string> args;
    std::string boardIni;
    std::string counts;
  } cases[] = {
      {{"-B"}, "engine.boot_medium = 1\n", "engine messages: from host 7, to host 7"},
      {{"-ERASETOKEN"}, "", "engine messages: from host 15, to host 16"},
      {{"-GETPID"}, "", "engine messages: from host 15, to host 16"},
      {{"-READHDCP"}, "", "engine messages: from host 34, to host 36"},
      {{"-GRESET"}, "", "engine messages: from host 7, to host 7"},
  };
  for (const Case &c : cases) {
    // Every command gets a fresh board, so its log holds the messages of one run and the counts do
    // not add up across rows.
    e2e::TempBoard board(c.boardIni);
    e2e::RunResult r = board.Run(c.args);
    std::string events = e2e::ReadFile(board.BoardFile("events.log"));
    // EXPECT rather than ASSERT lets the remaining commands run after a mismatch. The message
    // prints the whole log, where the actual counts can be read.
    EXPECT_NE(events.find(c.counts), std::string::npos) << c.args[0] << "\n" << events << r.out;
  }
}

}  // namespace
