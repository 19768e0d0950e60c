// Five-tuple and flow-steering filters programmed from the adapter record,
// and the test-feature defaults, on the 10-gigabit register model.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "adapters/tengig/shared/zorb_dvt.h"
#include "adapters/tengig/zorb_i_offload.h"
#include "platform/sim/nic/tengig/flow_table.h"
#include "ten_fixture.h"

namespace {

using tentest::kGenerations;

// Stores filter entries in the adapter record, runs the setup calls that turn them into hardware
// filters, and reads the result back from the register model or the simulated flow table.
// SetTuples and SetFlows must come before a setup that enables filters, because without entries it
// is refused. An entry's position in the array is also its filter number, so skipped entries leave
// gaps rather than moving later ones up.
class TenTuple : public tentest::Board {
 protected:
  ZYL_ADAPTER *Open(int g) { return Board::Open(kGenerations[g]); }
  sim::nic::Function &F(int g) { return Model(kGenerations[g]); }

  // Pads the list with zeroed entries to the adapter's filter count; their zero source address
  // makes the setup skip them. The block carries the array's address in its first bytes and the
  // clear-all flag at byte 10. The array itself lives only until this helper returns. A failed
  // ASSERT here leaves just the helper, not the calling test.
  void SetTuples(ZYL_ADAPTER *a, std::vector<ZylZorbTupleEntry> entries, uint8_t clearAll = 0) {
    entries.resize(ZylGetFilterCount(a, 1));
    uint8_t block[sizeof(a->PortPairBlock)] = {};
    void *array = entries.data();
    memcpy(block, &array, sizeof(array));
    block[10] = clearAll;
    ASSERT_EQ(ZylBuildFilterPortPairs(a, block, 1), 0u);
  }
  // Same scheme as SetTuples, but the filter count is that of kind 2 and the mode flag sits at
  // byte 8.
  void SetFlows(ZYL_ADAPTER *a, std::vector<ZylZorbDalvintEntry> entries, uint8_t perfect) {
    entries.resize(ZylGetFilterCount(a, 2));
    uint8_t block[sizeof(a->FlowPortPairBlock)] = {};
    void *array = entries.data();
    memcpy(block, &array, sizeof(array));
    block[8] = perfect;
    ASSERT_EQ(ZylBuildFlowFilterPortPairs(a, block, 1), 0u);
  }
};

ZylZorbTupleEntry Tuple(uint32_t source, uint8_t remove) {
  ZylZorbTupleEntry e = {};
  e.SourceAddress = source;
  e.DestinationAddress = 0x0A000002;
  e.SourcePort = 0x1234;
  e.DestinationPort = 0x5678;
  e.Protocol = 1;
  e.Queue = 5;
  e.MaskBits = 0x1F;
  e.Priority = 3;
  e.PoolFlag = 1;
  e.Remove = remove;
  return e;
}

TEST_F(TenTuple, EntriesProgramClearOrAreSkipped) {
  ZYL_ADAPTER *a = Open(1);
  // Filters 1 (no source), 2 (remove 2) and 3 (remove 1) hold old values.
  for (uint32_t n = 1; n <= 3; ++n) {
    F(1).Poke(0xE000 + 4 * n, 0xAA);
    F(1).Poke(0xE800 + 4 * n, 0x0FE00001);
  }
  // Bits outside the queue field are set beforehand to show that programming filter 0 keeps them.
  F(1).Poke(0xE800, 0x80000001);
  SetTuples(a, {Tuple(0x0A000001, 0), Tuple(0, 0), Tuple(0x0A000003, 2), Tuple(0x0A000004, 1)});
  ASSERT_EQ(_ZylZorbSetupTupleFilters(a, 1), 0u);
  EXPECT_EQ(F(1).Peek(0xE000), 0x0100000Au);
  EXPECT_EQ(F(1).Peek(0xE200), 0x0200000Au);
  // Both ports are byte-swapped, destination in the upper half: 0x5678 becomes 0x7856 and 0x1234
  // becomes 0x3412.
  EXPECT_EQ(F(1).Peek(0xE400), 0x78563412u);
  EXPECT_EQ(F(1).Peek(0xE600), 1u | 3u << 2 | 0x1Fu << 25 | 1u << 30 | 1u << 31);
  EXPECT_EQ(F(1).Peek(0xE800), 0x80000001u | 5u << 21);
  EXPECT_EQ(F(1).Peek(0xE004), 0xAAu);
  EXPECT_EQ(F(1).Peek(0xE008), 0xAAu);
  EXPECT_EQ(F(1).Peek(0xE00C), 0u);
  // Removal clears only the queue field, bits 27:21 (0x0FE00000), so 0x0FE00001 becomes 1.
  EXPECT_EQ(F(1).Peek(0xE80C), 0x00000001u);
  // Clear-all-first empties every filter before programming.
  SetTuples(a, {}, 1);
  // All entries are now zeroed and would be skipped, so only the clear-all flag can account for
  // filter 1 losing its 0xAA.
  ASSERT_EQ(_ZylZorbSetupTupleFilters(a, 1), 0u);
  EXPECT_EQ(F(1).Peek(0xE000), 0u);
  EXPECT_EQ(F(1).Peek(0xE004), 0u);
  EXPECT_EQ(F(1).Peek(0xE800), 0x80000001u);
}

TEST_F(TenTuple, RefusalsAndDisable) {
  ZYL_ADAPTER *a = Open(1);
  F(1).StartRecording();
  EXPECT_EQ(_ZylZorbSetupTupleFilters(a, 1), 0xC86A8001u);  // no entries
  EXPECT_EQ(_ZylZorbSetupDalvintFilters(a, 1), 0xC86A8001u);
  EXPECT_TRUE(testbed::Writes(F(1).StopRecording()).empty());
  SetTuples(a, {Tuple(0x0A000001, 0)});
  // The entries are in place this time, so the refusal comes from the argument 2, which is neither
  // enable (1) nor disable (0).
  EXPECT_EQ(_ZylZorbSetupTupleFilters(a, 2), 0xC86A8001u);
  ASSERT_EQ(_ZylZorbSetupTupleFilters(a, 1), 0u);
  ASSERT_EQ(_ZylZorbSetupTupleFilters(a, 0), 0u);
  EXPECT_EQ(F(1).Peek(0xE000), 0u);
  EXPECT_EQ(F(1).Peek(0xE600), 0u);
}

TEST_F(TenTuple, TestFeatureDefaults) {
  ZYL_ADAPTER *a = Open(1);
  ASSERT_EQ(_ZylZorbSetTestFeatureDefaults(a), 0u);
  const auto *tuples = static_cast<const ZylZorbTupleEntry *>(a->PortPairBlock.Entries);
  ASSERT_NE(tuples, nullptr);
  EXPECT_EQ(tuples[0].SourceAddress, 20u);
  EXPECT_EQ(tuples[0].DestinationPort, 21u);
  EXPECT_EQ(tuples[0].Remove, 1u);
  // Byte 10 is where SetTuples puts its clear-all flag.
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(&a->PortPairBlock)[10], 1u);
  EXPECT_NE(a->IpsecSaTable.Entries, nullptr);
  const auto *vantrel = reinterpret_cast<const ZylZorbVantrelConfig *>(a->ParameterBlock + kZylZorbVantrelOffset);
  EXPECT_EQ(vantrel->TxMode, 2u);
  EXPECT_EQ(vantrel->TxControlValue, 0xFFFFFFu);
  // The default entry removes filter 0.
  F(1).Poke(0xE000, 0x55);
  ASSERT_EQ(_ZylZorbSetupTupleFilters(a, 1), 0u);
  EXPECT_EQ(F(1).Peek(0xE000), 0u);
  // Gorsi offers none of these.
  ZYL_ADAPTER *gorsi = Open(0);
  // Success does not mean that tables exist: Gorsi answers 0 and leaves both pointers null.
  ASSERT_EQ(_ZylZorbSetTestFeatureDefaults(gorsi), 0u);
  EXPECT_EQ(gorsi->PortPairBlock.Entries, nullptr);
  EXPECT_EQ(gorsi->IpsecSaTable.Entries, nullptr);
}

ZylZorbDalvintEntry Flow(uint8_t l4, uint32_t first, uint32_t second, uint8_t queue) {
  ZylZorbDalvintEntry e = {};
  e.L4Type = l4;
  e.FirstAddress = first;
  e.SecondAddress = second;
  e.SourcePort = 1024;
  e.DestinationPort = 80;
  e.Queue = queue;
  return e;
}

// The flow input the entry above stands for.
zorb_dvt_input InputOf(uint8_t flowType, const ZylZorbDalvintEntry &e) {
  zorb_dvt_input in = {};
  // The flow type is passed in because it is numbered differently from L4Type: the TCP entry has
  // L4Type 0 but flow type 2, while UDP is 1 in both.
  in.formatted.flow_type = flowType;
  in.words[1] = ZylZorbSwap32(e.FirstAddress);
  in.words[5] = ZylZorbSwap32(e.SecondAddress);
  // Swaps the port's two bytes: 1024 (0x0400) becomes 0x0004 and 80 (0x0050) becomes 0x5000.
  in.formatted.src_port = (uint16_t)(e.SourcePort >> 8 | e.SourcePort << 8);
  in.formatted.dst_port = (uint16_t)(e.DestinationPort >> 8 | e.DestinationPort << 8);
  return in;
}

TEST_F(TenTuple, FlowFiltersAddAndRemoveInBothModes) {
  ZYL_ADAPTER *a = Open(1);
  auto &table = sim::nic::tengig::FlowTableOf(F(1));
  for (uint8_t perfect : {1, 0}) {
    SCOPED_TRACE(perfect ? "perfect" : "signature");
    ZylZorbDalvintEntry tcp = Flow(0, 0x0A000001, 0x0A000002, 7), udp = Flow(1, 0x0A000003, 0x0A000004, 9);
    SetFlows(a, {tcp, Flow(0, 0x0A000005, 0, 3), udp}, perfect);
    ASSERT_EQ(_ZylZorbSetupDalvintFilters(a, 1), 0u);
    ZylDelayMicroseconds(10);  // the last command completes
    ASSERT_EQ(table.entries.size(), 2u);  // the entry without a second address is skipped
    if (perfect) {
      const auto &first = table.entries.begin()->second;
      // Either entry may come first in the table, so both first addresses are accepted.
      EXPECT_TRUE(first.destinationAddress == ZylZorbSwap32(0x0A000001) ||
                  first.destinationAddress == ZylZorbSwap32(0x0A000003));
    }
    // Removal finds what the addition wrote: the same hash word.
    zorb_dvt_input in = InputOf(2, tcp);
    ASSERT_EQ(_ZylZorbRemoveDalvintFilter(a, &in, 0, perfect), 0u);
    in = InputOf(1, udp);
    // UDP is filter 2, not 1, because the skipped entry still occupies its position. Both removals
    // must succeed for the next pass to start from an empty table and count two entries again.
    ASSERT_EQ(_ZylZorbRemoveDalvintFilter(a, &in, 2, perfect), 0u);
    ZylDelayMicroseconds(10);
    EXPECT_TRUE(table.entries.empty());
  }
  // Disabling re-initialises the table.
  uint32_t before = table.initialisations;
  // The count was sampled after the loop, so initialisations during the earlier setups cannot
  // satisfy the check.
  ASSERT_EQ(_ZylZorbSetupDalvintFilters(a, 0), 0u);
  EXPECT_GT(table.initialisations, before);
}

}  // namespace
