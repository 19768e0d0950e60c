// Engine information queries against the simulated engine (no command runs
// them, so they are tested here rather than end to end).
#include <string.h>

#include "engine_fixture.h"
#include "tool/engine/queries.h"
#include "tool/engine/vars/skuflags.h"

namespace {

using enginetest::EngineTest;
using sim::engine::kManagement;
using sim::engine::kRemote;
using sim::engine::kUpdate;

// Runs the information queries of the tool against the simulated engine and compares the answers
// with the settings the engine was built from. The tests adjust settings, call Start, query, and
// mostly end with ExpectClean, which finishes the engine and requires that it saw no protocol
// violation. Besides plain answers they cover what a query leaves in the caller's buffer when the
// engine reports an error, sends too little or doesn't answer. Some queries keep their answer in
// globals, which outlive a test.
class QueriesTest : public EngineTest {
 protected:
  void ExpectClean() {
    Fw().Finish();
    EXPECT_TRUE(Fw().Violations().empty()) << Fw().Violations().front();
  }
};

TEST_F(QueriesTest, VersionCapabilitiesAndFeaturesFillTheCache) {
  Start();
  ASSERT_EQ(GetFwVersion(), 0);
  uint16_t version[4];
  ASSERT_EQ(GetFwVersionNumbers(version), 0);
  EXPECT_EQ(version[0], 16);
  EXPECT_EQ(version[1], 1);
  EXPECT_EQ(version[2], 30);
  EXPECT_EQ(version[3], 2255);
  // Neither this call nor the next takes a buffer: the answers are kept, and the Copy functions
  // hand them out, so the fetch has to come first.
  ASSERT_EQ(GetFwCapabilities(), 0);
  ASSERT_EQ(GetFeatureEnablement(), 0);
  uint8_t copy[kCapabilityDataLength];
  GetFwCapabilitiesCopy(copy);
  EXPECT_EQ(GetLe32(copy), settings.capabilities);
  GetFeatureEnablementCopy(copy);
  EXPECT_EQ(GetLe32(copy), settings.featureEnablement);
  uint32_t type = 0;
  ASSERT_EQ(GetPlatformType(&type), 0);
  EXPECT_EQ(type, settings.platformType);
  ExpectClean();
}

TEST_F(QueriesTest, ClientTooSmallForTheAnswerIsRefusedBeforeAsking) {
  settings.maxMessage[kManagement] = 27;
  Start();
  EXPECT_EQ(GetFwVersion(), kVoskInternalDriver);
  EXPECT_EQ(Fw().Requests("version"), 0u);
  // Capability data is read 32 bytes from byte 9: a smaller client is refused.
  EXPECT_EQ(GetFwCapabilities(), kVoskInternalDriver);
  EXPECT_EQ(Fw().Requests("rule"), 0u);
  ExpectClean();
}

TEST_F(QueriesTest, Rule31CopiesWhatTheLengthByteSaysIntoTheCallersRoom) {
  settings.rule31 = {1, 2, 3};
  Start();
  uint8_t data[8] = {};
  ASSERT_EQ(GetCapabilityRule31(data, sizeof data), 0);
  EXPECT_EQ(data[2], 3);
  EXPECT_EQ(data[3], 0);
  // Three bytes don't fit a room of two: the call fails with 52 instead of delivering a part.
  EXPECT_EQ(GetCapabilityRule31(data, 2), 52);
  ExpectClean();
}

TEST_F(QueriesTest, ManagementValuesAndTheirResults) {
  settings.faults.result["mca_8"] = 7;
  Start();
  uint32_t value = 0;
  ASSERT_EQ(QueryMgmtCommand1D(&value), 0);
  EXPECT_EQ(value, settings.value1D);
  uint8_t data[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  // The engine's result 7 is not passed up; the caller gets 513, and its buffer stays as it was.
  EXPECT_EQ(QueryMcaCommand8(data), 513);
  EXPECT_EQ(data[0], 0xEE);
  ExpectClean();
}

TEST_F(QueriesTest, PartitionListGivesTheFirstWcodEntry) {
  // The second WCOD entry differs from the first, so a search that ran on to the last match would
  // give 5 and 6.
  settings.partitions = {{"FTPR", 1, 2}, {"WCOD", 3, 4}, {"WCOD", 5, 6}};
  Start();
  uint32_t first = 0, second = 0;
  ASSERT_EQ(GetWcodPartitionInfo(&first, &second), 0);
  EXPECT_EQ(first, 3u);
  EXPECT_EQ(second, 4u);
  ExpectClean();
}

TEST_F(QueriesTest, RemoteManagementSettings) {
  Start();
  uint8_t bytes[6] = {};
  ASSERT_EQ(QueryPraxIpv4Bytes(bytes, 0), 0);
  EXPECT_EQ(memcmp(bytes, settings.remoteBytes, 6), 0);
  uint32_t word = 0;
  ASSERT_EQ(QueryPraxIpv4Word(&word, 1), 0);
  EXPECT_EQ(word, settings.remoteWord);
  ASSERT_EQ(QueryPraxCommand11(&word), 0);
  EXPECT_EQ(word, settings.remoteValue11);
  ASSERT_EQ(QueryPraxCommand2B(&word), 0);
  EXPECT_EQ(word, settings.remoteValue2B);
  uint8_t data[16] = {};
  ASSERT_EQ(QueryPraxCommand5C(data), 0);
  EXPECT_EQ(data[15], 0xAF);
  ExpectClean();
}

TEST_F(QueriesTest, RemoteStatusWordIsTheAnswer) {
  settings.remoteStatus = 2501;
  Start();
  uint8_t bytes[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  // This query returns 0 although the engine reported 2501, and the untouched buffer is the only
  // sign of it. QueryPraxCommand11 below returns the 2501 itself.
  EXPECT_EQ(QueryPraxIpv4Bytes(bytes, 0), 0);
  EXPECT_EQ(bytes[0], 0xEE);
  uint32_t word = 7;
  EXPECT_EQ(QueryPraxCommand11(&word), 2501);
  EXPECT_EQ(word, 7u);
}

// The interface flags read their fields from the zeroed reply buffer: a
// reply cut before the status word reads status 0, which is not "no
// hardware", and the flag is 1.
TEST_F(QueriesTest, InterfaceHardwareFlagsReadTheZeroedReplyBuffer) {
  struct Case {
    int cut;  // bytes of the reply that arrive, -1 all
    int32_t flag;
    uint32_t address;
  } cases[] = {{-1, 0, 0x0A0B0C0D}, {8, 1, 0}, {13, 1, 0}};
  for (const Case &c : cases) {
    settings = sim::engine::Settings{};
    settings.remoteStatus = 2501;
    settings.remoteIpv6Word = 0x0A0B0C0D;
    if (c.cut >= 0) settings.faults.shortReply["remote"] = (uint32_t)c.cut;
    Start();
    // Marks the platform data as already fetched, so that the capabilities written on the next
    // line are the ones the flag functions use.
    PlatformInfoFetched = 1;
    PutLe32(FwCapabilities, 0x5);  // the Tuvo SKU
    int32_t flag = -1;
    EXPECT_EQ(GetIpv4LanHwFlag(&flag), 0) << c.cut;
    EXPECT_EQ(flag, c.flag) << c.cut;
    uint32_t address = 7;
    EXPECT_EQ(GetIpv6WlanHwFlag(&flag, &address), 0) << c.cut;
    EXPECT_EQ(flag, c.flag) << c.cut;
    // Starting from 7 shows that the address is written in all cases: a cut reply stores 0 instead
    // of leaving the old value.
    EXPECT_EQ(address, c.address) << c.cut;
  }
  // Puts the globals back for later tests. The loop uses EXPECT and not ASSERT, so a failed check
  // still gets here.
  PlatformInfoFetched = 0;
  memset(FwCapabilities, 0, sizeof FwCapabilities);
}

TEST_F(QueriesTest, FailuresAreReportedWithTheClientsCode) {
  settings.faults.absent.insert(kRemote);
  settings.faults.noAnswer.insert("version");
  Start();
  testing::internal::CaptureStdout();
  uint32_t word = 0;
  EXPECT_EQ(QueryPraxCommand2B(&word), kVoskClientNotFound);
  EXPECT_EQ(GetFwVersion(), kVoskEngineComm);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error 76: "), std::string::npos) << out;
  EXPECT_NE(out.find("Error 83: "), std::string::npos) << out;
  Fw().Finish();
  // The version query got no answer after its connect, and it must still have closed the
  // management client.
  EXPECT_FALSE(Fw().Connected(kManagement));
}

}  // namespace
