// Variable-file messages and capability flags against the simulated engine
// on a whole board: a write longer than one piece keeps its place in the file
// and stops at the first piece the engine refuses.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "sim_board.h"
#include "tool/engine/hostif.h"
#include "tool/engine/queries.h"
#include "tool/engine/vars/skuflags.h"
#include "tool/engine/vars/nvarfile.h"
#include "tool/engine/vars/table.h"
#include "tool/main.h"
#include "tool/state.h"

namespace {

class VarsOnBoard : public ::testing::Test {
 protected:
  void PowerOn(const std::string &ini) {
    ASSERT_TRUE(board_.PowerOn(ini));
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

TEST_F(VarsOnBoard, PiecesKeepTheirPlaceInTheFile) {
  PowerOn("");
  NvarSupportEntry row = TextRowAt(0x10);
  std::vector<uint8_t> data(513);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7);
  int32_t result = -1;
  ASSERT_EQ(SetNvarValue(&row, 0, data.data(), (uint16_t)data.size(), &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(SetRequests(), 2);
  std::string pending = Pending(row.FileNameId);
  ASSERT_EQ(pending.size(), 2 * (0x10 + data.size()));
  char expected[3];
  for (size_t i = 0; i < data.size(); ++i) {
    snprintf(expected, sizeof expected, "%02X", data[i]);
    ASSERT_EQ(pending.substr(2 * (0x10 + i), 2), expected) << i;
  }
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
