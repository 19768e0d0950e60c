// Variable-file messages and capability flags against the simulated engine
// on a whole board: where the pieces of a long write go, and the first piece
// the engine refuses stops the write.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "sim_board.h"
#include "tool/console.h"
#include "tool/engine/hostif.h"
#include "tool/engine/queries.h"
#include "tool/engine/vars/checks.h"
#include "tool/engine/vars/skuflags.h"
#include "tool/engine/vars/nvarfile.h"
#include "tool/engine/vars/table.h"
#include "tool/main.h"
#include "tool/state.h"

namespace {

class VarsOnBoard : public ::testing::Test {
 protected:
  void PowerOn(const std::string &ini) { PowerOn(board_, ini); }
  void PowerOn(simtest::Board &board, const std::string &ini) {
    ASSERT_TRUE(board.PowerOn(ini));
    ResetGlobalContext();
    EngineConnection = VoskClientConnection{};
    ASSERT_EQ(StartOsLayer(), 0);
  }
  void TearDown() override { ReleaseResources(); }

  // A row of the table moved to a place in its file.
  static NvarSupportEntry TextRowAt(uint32_t offset) {
    NvarSupportEntry row = NvarSupportTable[23];  // a plain file of its own
    row.FileOffset = offset;
    return row;
  }

  std::string Pending(const std::string &path) {
    return sim::StateGet("engine.mgmt.pending." + path, "");
  }
  int SetRequests() {
    int count = 0;
    for (const std::string &e : sim::Events())
      if (e.find("engine request management nvar_set") != std::string::npos) ++count;
    return count;
  }

  simtest::Board board_;
};

// A value in pieces goes at its own place from the file's start; a value
// in one message goes at the row's offset.
TEST_F(VarsOnBoard, PiecesGoFromTheFilesStartOneMessageAtTheRowsOffset) {
  struct Case {
    size_t length;
    int messages;
    size_t at;
  } cases[] = {{513, 2, 0}, {1100, 3, 0}, {512, 1, 0x10}, {1, 1, 0x10}};
  for (const Case &c : cases) {
    simtest::Board board;  // a file of its own for each case
    PowerOn(board, "");
    NvarSupportEntry row = TextRowAt(0x10);
    std::vector<uint8_t> data(c.length);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7 + 1);
    int32_t result = -1;
    ASSERT_EQ(SetNvarValue(&row, 0, data.data(), (uint16_t)data.size(), &result), 0) << c.length;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(SetRequests(), c.messages) << c.length;
    std::string pending = Pending(row.FileNameId);
    ASSERT_EQ(pending.size(), 2 * (c.at + data.size())) << c.length;
    char expected[3];
    for (size_t i = 0; i < data.size(); ++i) {
      snprintf(expected, sizeof expected, "%02X", data[i]);
      ASSERT_EQ(pending.substr(2 * (c.at + i), 2), expected) << c.length << " " << i;
    }
    ReleaseResources();
  }
}

// The engine took the value; a disconnect it then refuses changes nothing.
TEST_F(VarsOnBoard, ARefusedDisconnectAfterTheWriteIsNoFailure) {
  PowerOn("fault.engine.result = disconnect=1\n");
  NvarSupportEntry row = TextRowAt(0);
  std::vector<uint8_t> data(600, 0x5A);
  int32_t result = -1;
  EXPECT_EQ(SetNvarValue(&row, 0, data.data(), (uint16_t)data.size(), &result), 0);
  EXPECT_EQ(result, 0);
  int32_t reset = 0;
  EXPECT_EQ(CommitNvarFiles(&reset), 0);
}

TEST_F(VarsOnBoard, ARefusedPieceEndsTheWrite) {
  PowerOn("fault.engine.refused_files = /home/gpio/trw_haskip_pins\n");
  NvarSupportEntry row = TextRowAt(0);
  std::vector<uint8_t> data(1100, 0x5A);
  int32_t result = -1;
  EXPECT_EQ(SetNvarValue(&row, 0, data.data(), (uint16_t)data.size(), &result), 508);
  EXPECT_EQ(result, 508);
  EXPECT_EQ(SetRequests(), 1);
  EXPECT_EQ(Pending(row.FileNameId), "");
}

TEST_F(VarsOnBoard, MessageLargerThanTheClientTakes) {
  PowerOn("engine.max_message.management = 300\n");
  NvarSupportEntry row = TextRowAt(0);
  std::vector<uint8_t> data(400, 0x5A);
  int32_t result = -1;
  EXPECT_EQ(SetNvarValue(&row, 0, data.data(), (uint16_t)data.size(), &result), 43);
  EXPECT_EQ(SetRequests(), 0);
}

// A profile check of a name the table does not hold ends as a read that
// delivered nothing; quotes around the path go however many there are.
TEST_F(VarsOnBoard, ProfileCheckOfAnUnknownNameIsAnEmptyRead) {
  PowerOn("");
  const std::string path = board_.File("profile.bin");
  simtest::WriteText(path, std::string(2584, '\0'));
  const std::string quoted = "\"\"" + path + "\"\"";
  SetVerboseMode(1);
  std::vector<uint8_t> out(kNvarMaxValueSize + kNvarReplyOverhead);
  testing::internal::CaptureStdout();
  int32_t status = CheckNvarProfileFile("No Such Variable", out.data(), quoted.c_str(), 0, 1);
  std::string text = testing::internal::GetCapturedStdout();
  SetVerboseMode(0);
  EXPECT_EQ(status, 57);
  size_t at = 0;
  for (const char *piece : {"\nVariable: \"No Such Variable\" not found\n", "\nError 252: ", "File size is zero",
                            "\nError 57: "}) {
    at = text.find(piece, at);
    ASSERT_NE(at, std::string::npos) << piece << "\n" << text;
  }
  EXPECT_EQ(text.find("Error 565"), std::string::npos) << text;
}

// Without the capability cache every cached flag fails and reads as zero;
// the word is built once, failed or not.
TEST_F(VarsOnBoard, SkuFlagWordWithoutTheCapabilityCache) {
  PowerOn("");
  ResetSkuFlagWord();
  PlatformInfoFetched = 0;
  memset(FwCapabilities, 0, sizeof FwCapabilities);
  memset(FeatureEnablement, 0, sizeof FeatureEnablement);
  EXPECT_EQ(BuildSkuFlagWord(), 61);
  const uint32_t word = GetSkuFlagWord();
  const uint32_t cached = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) |
                          (1u << 15) | (1u << 16) | (1u << 18) | (1u << 19) | (1u << 29) | (1u << 30);
  EXPECT_EQ(word & cached, (1u << 6) | (1u << 16)) << std::hex << word;
  // The default board boots from the SPI flash.
  EXPECT_EQ(word & ((1u << 24) | (1u << 17)), 1u << 24) << std::hex << word;
  EXPECT_EQ(BuildSkuFlagWord(), 0);
  EXPECT_EQ(GetSkuFlagWord(), word);
  ResetSkuFlagWord();
}

}  // namespace
