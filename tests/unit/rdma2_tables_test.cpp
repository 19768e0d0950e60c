// The module's address and port tables against the engine's model: each
// change is one command posted and waited for; argument refusals touch
// nothing, and every routine needs the engine's control queue pair.
#include <string.h>

#include <functional>
#include <vector>

#include "adapters/fortygig/yolv_iwarp_tables.h"
#include "rdma_fixture.h"

namespace {

using rdmatest::Rdma;

const uint8_t kMac[6] = {2, 0, 0, 0, 0, 0x0A};

TEST_F(Rdma, TablesNeedTheControlQueuePair) {
  // Opens the device without the control path, so there is no control queue pair for the routines
  // to post to.
  OpenDevice();
  yolviw_pd pd = {};
  uint8_t index = 0;
  // The lambdas only capture; nothing runs until the loop calls them. Their arguments are
  // otherwise acceptable, so 0x1005 can come only from the missing queue pair.
  const std::function<ZYL_STATUS()> routines[] = {
      [&] { return _ZylYolvManagePeArpTable(adapter, (uint64_t)(uintptr_t)kMac, 1); },
      [&] { return _ZylYolvAllocatePeIpTableEntry(adapter, &index); },
      [&] { return _ZylYolvManagePeIpTable(adapter, kMac, 1, 0, 0, 1, &index); },
      [&] { return _ZylYolvCreateProtectionDomain(adapter, 1, &pd); },
      [&] { return _ZylYolvManageAcceleratedPortBitVectorTable(adapter, 4791, 1); },
      [&] { return _ZylYolvManageQuadHashTable(adapter, 1, 5, 0, 1, 2, 3, 4, 1); },
  };
  for (const auto &run : routines) EXPECT_EQ(run(), fortytest::Status(0x1005));
  // No command reached the engine, and the domain record was left unsigned.
  EXPECT_TRUE(Engine().opcodes.empty());
  EXPECT_EQ(pd.signature, 0u);
}

TEST_F(Rdma, TableChangesAreOneCommandEach) {
  OpenControlPath();
  // Counts are taken relative to this, so elements posted while the control path was opened don't
  // matter.
  size_t taken = Engine().elements.size();
  // Returns a copy of the newest element, so it has to be called after each change and before the
  // next.
  auto Last = [&] { return Engine().elements.back(); };
  // The ARP add carries word 1 all ones and the permanent flag; a null MAC
  // alone selects the deletion.
  ASSERT_EQ(_ZylYolvManagePeArpTable(adapter, (uint64_t)(uintptr_t)kMac, 7), 0u);
  EXPECT_EQ(Last()[1], 0xFFFFFFFFu);
  EXPECT_EQ(Last()[3] & 0xFFFF, 7u);
  EXPECT_EQ(Last()[3] >> 42 & 3, 3u);
  ASSERT_EQ(_ZylYolvManagePeArpTable(adapter, 0, 7), 0u);
  EXPECT_EQ(Last()[3] >> 42 & 3, 0u);

  // Starts at 0xFF so that an index of 0 proves the routine wrote it.
  uint8_t index = 0xFF;
  // Action 1 allocates an entry and then fills it, which makes two commands. The address is one
  // IPv4 word here and two IPv6 words in the next call.
  ASSERT_EQ(_ZylYolvManagePeIpTable(adapter, kMac, 0x0A000001, 0, 0, 1, &index), 0u);
  EXPECT_EQ(index, 0) << "the engine's first entry";
  ASSERT_EQ(_ZylYolvManagePeIpTable(adapter, kMac, 0, 0x1111, 0x2222, 1, &index), 0u);
  EXPECT_EQ(index, 1);
  // The highest index a delete accepts; 64 is refused in the next test. Action 2 needs no MAC.
  index = 63;
  ASSERT_EQ(_ZylYolvManagePeIpTable(adapter, nullptr, 0, 0, 0, 2, &index), 0u);
  EXPECT_EQ(Last()[3] >> 32 & 0x3F, 0x0Eu);
  ASSERT_EQ(_ZylYolvManageAcceleratedPortBitVectorTable(adapter, 4791, 1), 0u);
  EXPECT_EQ(Last()[2], 4791u);
  ASSERT_EQ(_ZylYolvManageQuadHashTable(adapter, 1, 0x45, 0, 0x0A000001, 0x0A000002, 0x1111, 0x2222, 1), 0u);
  // The queue pair's number sits at bit 32, port A at bit 16 and port B in the low bits.
  EXPECT_EQ(Last()[1], 0x45ull << 32 | 0x1111ull << 16 | 0x2222);
  EXPECT_EQ(Last()[5], 0x0A000002ull << 32) << "address B first";
  EXPECT_EQ(Last()[7], 0x0A000001ull << 32);
  EXPECT_EQ(Last()[3] >> 42 & 7, 1u);
  EXPECT_EQ(Last()[3] >> 61 & 3, 1u) << "add";
  // For type 4 the group number 9 takes the place in word 1 that held queue pair 0x45 above. The
  // last argument, 0, makes it a removal, so bits 61-62 are clear.
  ASSERT_EQ(_ZylYolvManageQuadHashTable(adapter, 4, 0x45, 9, 0, 0x0A000002, 0, 0, 0), 0u);
  EXPECT_EQ(Last()[1], 9ull << 32) << "the group number";
  EXPECT_EQ(Last()[3] >> 61 & 3, 0u);
  // Two ARP changes, two IP adds of two commands each, one IP delete, one port and two hash
  // changes: 2 + 4 + 1 + 1 + 2 = 10.
  EXPECT_EQ(Engine().elements.size(), taken + 10) << "eight changes, two of them with their allocation";
  // Equal ends mean that each command was waited for and none is outstanding.
  EXPECT_EQ(Cqp()->sq_ring.tail, Cqp()->sq_ring.head);

  yolviw_pd pd = {};
  ASSERT_EQ(_ZylYolvCreateProtectionDomain(adapter, 3, &pd), 0u);
  EXPECT_EQ(pd.signature, kIwSigPd);
  EXPECT_EQ(pd.pd_id, 3);
}

TEST_F(Rdma, TableRefusalsIssueNothing) {
  OpenControlPath();
  size_t taken = Engine().elements.size();
  // One past the last entry. Only the delete row reads it as an input; for an add it is where the
  // result goes.
  uint8_t index = 64;
  struct Case {
    const char *what;
    std::function<ZYL_STATUS()> run;
  } cases[] = {
      {"no index", [&] { return _ZylYolvManagePeIpTable(adapter, kMac, 1, 0, 0, 1, nullptr); }},
      {"add with one IPv6 word", [&] { return _ZylYolvManagePeIpTable(adapter, kMac, 0, 0x1111, 0, 1, &index); }},
      {"add without a MAC", [&] { return _ZylYolvManagePeIpTable(adapter, nullptr, 1, 0, 0, 1, &index); }},
      {"delete entry 64", [&] { return _ZylYolvManagePeIpTable(adapter, kMac, 0, 0, 0, 2, &index); }},
      {"unknown action", [&] { return _ZylYolvManagePeIpTable(adapter, kMac, 1, 0, 0, 3, &index); }},
      {"no out index", [&] { return _ZylYolvAllocatePeIpTableEntry(adapter, nullptr); }},
      {"no domain record", [&] { return _ZylYolvCreateProtectionDomain(adapter, 1, nullptr); }},
      {"quad hash type 5", [&] { return _ZylYolvManageQuadHashTable(adapter, 5, 1, 0, 0, 0, 0, 0, 1); }},
  };
  // Argument refusals return a plain 1, unlike the statuses that report a missing queue pair or an
  // engine failure.
  for (const Case &c : cases) EXPECT_EQ(c.run(), 1u) << c.what;
  EXPECT_EQ(Engine().elements.size(), taken);
  // An engine refusal is reported after its print.
  std::string log = rdmatest::Logged(0x2000000, [&] {
    // This index passes the module's own checks and is turned down lower down with -27, printed as
    // 0xffffffe5.
    EXPECT_EQ(_ZylYolvManagePeArpTable(adapter, (uint64_t)(uintptr_t)kMac, 0xFFFF), fortytest::Status(0x8001));
  });
  EXPECT_TRUE(rdmatest::Has(log, "add_arp_cache_entry returned error 0xffffffe5 ")) << log;
}

}  // namespace
