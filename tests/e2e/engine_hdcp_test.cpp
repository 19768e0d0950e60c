// HDCP receiver provisioning and its status, end to end.
#include <gtest/gtest.h>

#include "e2e/engine_scenario.h"

using enginee2e::Error;
using enginee2e::Scenario;

namespace {

// Each file is one repeated byte, so its content can be recognised once it is written as hex: 0x11
// gives a run of the digit 1, and 0x22 a run of the digit 2.
const std::string kSmall(256, '\x11');
const std::string kLarge(522, '\x22');
// Copies both strings, so it has to stay below them: such constants are initialised in the order
// in which the file defines them.
const std::map<std::string, std::string> kFiles = {{"small.bin", kSmall}, {"large.bin", kLarge}};
// Names the large file before the small one, the reverse of the order in which the keys are
// stored: the last test finds the 256 bytes ahead of the 522.
const std::vector<std::string> kProvision = {"-PROVHDCP", "large.bin", "small.bin"};
// Comes out before a pair of equal size is turned down: TwoFilesOfOneSize expects this text ahead
// of Error(531), with no engine request in the log.
const std::string kUnderway = "\nHDCP Rx provisioning underway, please wait.\n";

// Needs no set-up of its own, because RunScenario makes a new board for each row and no row can
// leave state behind for another.
class Hdcp : public ::testing::TestWithParam<Scenario> {};
TEST_P(Hdcp, Runs) { enginee2e::RunScenario(GetParam()); }

// Rows fill Scenario by position: name, board settings, arguments, exit code, output, events,
// forbidden events, files, stdin, forbidden output. Trailing fields may be left out, but one that
// is set needs placeholders before it, as in ReadReplyWithoutItsStatus. Output texts must appear
// in order; events may come in any order, so ReadClientTooSmall joins two log lines to demand that
// the disconnect directly follows the request. In ClientJustLargeEnoughForTheKeys the keys take
// 256 + 522 = 778 of the 794 bytes. Names end up in test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Engine, Hdcp,
    ::testing::Values(
        Scenario{"Provision",
                 "",
                 kProvision,
                 0,
                 {kUnderway, "\nHDCP Provisioning Operation: Successful\n", "\nPlatform must now be rebooted\n"},
                 {"engine request hdcp hdcp_query", "engine request hdcp hdcp_provision",
                  "engine HDCP receiver provisioned"},
                 {},
                 kFiles},
        Scenario{"TwoFilesOfOneSize",
                 "",
                 {"-PROVHDCP", "small.bin", "small.bin"},
                 1,
                 {kUnderway, Error(531), "HDCP file invalid."},
                 {},
                 {"engine request"},
                 kFiles},
        Scenario{"FileOfAnotherSize",
                 "",
                 {"-PROVHDCP", "odd.bin", "small.bin"},
                 1,
                 {Error(531)},
                 {},
                 {"engine request"},
                 {{"odd.bin", std::string(300, 'x')}, {"small.bin", kSmall}}},
        Scenario{"FileMissing",
                 "",
                 {"-PROVHDCP", "large.bin", "none.bin"},
                 1,
                 {Error(13)},
                 {},
                 {"engine request"},
                 kFiles},
        Scenario{"CertificateRejected",
                 "fault.engine.result = hdcp_provision=0x6006\n",
                 kProvision,
                 1,
                 {Error(537), "Certificate verification failed."},
                 {},
                 {"provisioned"},
                 kFiles},
        Scenario{"AfterEndOfManufacturing",
                 "fault.engine.result = hdcp_provision=0x6017\n",
                 kProvision,
                 1,
                 {Error(536), "Can not provision after EOM."},
                 {},
                 {},
                 kFiles},
        Scenario{"WrongSubject",
                 "fault.engine.result = hdcp_provision=0x6018\n",
                 kProvision,
                 1,
                 {Error(535)},
                 {},
                 {},
                 kFiles},
        // The client's room is weighed only for the reply, after the send:
        // a client whose maximum just holds the keys takes them.
        Scenario{"ClientJustLargeEnoughForTheKeys",
                 "engine.max_message.hdcp = 794\n",
                 kProvision,
                 0,
                 {"\nHDCP Provisioning Operation: Successful\n"},
                 {"engine request hdcp hdcp_provision", "engine HDCP receiver provisioned"},
                 {},
                 kFiles},
        Scenario{"ProvisionReplyShort",
                 "fault.engine.short_reply = hdcp_provision:8\n",
                 kProvision,
                 1,
                 {Error(535)},
                 {},
                 {},
                 kFiles},
        Scenario{"ClientMissing",
                 "fault.engine.absent = hdcp\n",
                 kProvision,
                 1,
                 {Error(35), "Cannot find Varn client"},
                 {},
                 {},
                 kFiles},
        Scenario{"ReadNotProvisioned",
                 "",
                 {"-READHDCP"},
                 1,
                 {Error(538), "HDCP Rx is not provisioned.", "\nHDCP Rx has NOT been provisioned.\n"},
                 {"engine request hdcp hdcp_status"}},
        Scenario{"ReadProvisioned",
                 "engine.hdcp_provisioned = 1\n",
                 {"-READHDCP"},
                 0,
                 {"\nHDCP Rx has been provisioned.\n"}},
        Scenario{"ReadInvalidFunction",
                 "fault.engine.result = hdcp_status=0x1003\n",
                 {"-READHDCP"},
                 1,
                 {Error(535)}},
        // The request goes out; a client too small for the reply is refused before the read.
        Scenario{"ReadClientTooSmall",
                 "engine.max_message.hdcp = 541\n",
                 {"-READHDCP"},
                 1,
                 {Error(535)},
                 {"engine request hdcp hdcp_status\nengine disconnect hdcp"}},
        // Only the reply's header is examined.
        Scenario{"ReadReplyCutShort",
                 "fault.engine.short_reply = hdcp_status:100\n",
                 {"-READHDCP"},
                 1,
                 {Error(538), "HDCP Rx is not provisioned."}},
        // A reply that ends before its status field says nothing of the keys.
        Scenario{"ReadReplyWithoutItsStatus",
                 "fault.engine.short_reply = hdcp_status:8\n",
                 {"-READHDCP"},
                 1,
                 {Error(535)},
                 {},
                 {},
                 {},
                 "",
                 {"has been provisioned"}}),
    [](const auto &param) { return std::string(param.param.name); });

// RunScenario starts the program once per board, so it cannot show that keys outlive a process.
// Here two runs share one board: the first provisions it, and the second must find the keys in
// what the board kept.
TEST(Hdcp, ProvisionedStaysAndTheSmallFileGoesFirst) {
  e2e::TempBoard board;
  for (const auto &[name, content] : kFiles) e2e::WriteFile(board.WorkFile(name), content);
  // Stops the test on failure, since the state file and the second run mean nothing without a
  // successful first one.
  ASSERT_EQ(board.Run(kProvision).exitCode, 0);
  std::string state = e2e::ReadFile(board.BoardFile("state.ini"));
  // Two hex digits stand for each byte: 512 times '1' for the small file, then 1044 times '2' for
  // the large one. The search is for one unbroken string, so both the order and the lack of a gap
  // are checked.
  EXPECT_NE(state.find(std::string(2 * 256, '1') + std::string(2 * 522, '2')), std::string::npos) << state;
  e2e::RunResult r = board.Run({"-READHDCP"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\nHDCP Rx has been provisioned.\n"), std::string::npos) << r.out;
}

}  // namespace
