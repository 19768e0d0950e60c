// A whole connection against the engine's model: set-up, one send and one
// receive, a poll, and the release, which leaves nothing in the engine
// (the fixture's accounting checks the memory at release).
#include <string.h>

#include "adapters/fortygig/yolv_iwarp_conn.h"
#include "rdma_fixture.h"

namespace {

using rdmatest::Rdma;

const uint8_t kMac[6] = {2, 0, 0, 0, 0, 0x0B};

// Returned by value, but mac points at the static kMac, so it stays valid after the return. The
// tcp and iwarp pointers stay null, so a set-up from these parameters runs on defaults unless a
// test fills them in.
ZylYolvIwarpConnectionParams Params() {
  ZylYolvIwarpConnectionParams p = {};
  p.mac = kMac;
  p.arp_index = 3;
  p.local_addr = 0x0A000001;
  p.remote_addr = 0x0A000002;
  p.local_port = 4791;
  p.remote_port = 5000;
  p.pd_id = 2;
  p.qp_id = 17;
  p.cq_id = 9;
  return p;
}

// Looks at both sides of a release: the engine's maps must hold no queue pair or completion queue,
// and the record's own fields must be back at zero. Both tests end their release with it, one
// after a full set-up and one after a partial one.
void ExpectEmpty(Rdma &t, const ZylYolvIwarpConnection &c) {
  EXPECT_TRUE(t.Engine().qps.empty());
  EXPECT_TRUE(t.Engine().cqs.empty());
  EXPECT_EQ(c.qp.sq_base, 0u);
  EXPECT_EQ(c.cq.cq_base, 0u);
  EXPECT_EQ(c.apbvt_port, 0);
  EXPECT_EQ(c.local_addr, 0u);
  EXPECT_EQ(c.remote_addr, 0u);
  EXPECT_EQ(c.arp_index, 0);
}

TEST_F(Rdma, ConnectionSetUpCarriesTrafficAndReleases) {
  OpenControlPath();
  ZylYolvIwarpConnectionParams p = Params();
  ZylYolvIwarpConnection c = {};
  ASSERT_EQ(_ZylYolvInitializeIwarpResources(adapter, &p, &c), 0u);
  EXPECT_EQ(c.remote_addr, 0x0A000002u);
  EXPECT_EQ(c.apbvt_port, 4791);
  ASSERT_EQ(Engine().qps.count(17), 1u);
  // The count check above comes first because operator[] would insert a missing entry, and
  // ExpectEmpty would then find it after the release.
  const std::vector<uint64_t> &ctx = Engine().qps[17];
  // Shifts bind tighter than the mask, so this reads bits 32-47 of word 3.
  EXPECT_EQ(ctx[3] >> 32 & 0xFFFF, 4791u) << "T15: the APBVT port";
  EXPECT_EQ(ctx[6] >> 48 & 0xFFF, 3u) << "T25: the ARP index";
  EXPECT_EQ(ctx[7] >> 48 & 0x7FFF, 2u) << "I3: the domain's id";
  EXPECT_EQ(ctx[17], 9ull << 32 | 9) << "the completion queue";
  EXPECT_EQ(ctx[16], 1482ull | 50ull << 48) << "default T48 and T49";

  ZylYolvIwarpRegion region = {};
  ASSERT_EQ(_ZylYolvRegisterPeSteeringTag(adapter, &c.pd, 0x40, 256, 0x1F, &region), 0u);
  ASSERT_EQ(_ZylYolvPostWorkRequestToIwarpSendQueue(&region, &c, 0xAB), 0u);
  EXPECT_EQ(c.qp.sq_wrid_array[0], 0xABu);
  uint64_t w[4];
  // sq_base is a plain integer address; the four words copied are the first 32-byte unit of the
  // send ring.
  memcpy(w, (const void *)(uintptr_t)c.qp.sq_base, sizeof w);
  EXPECT_EQ(w[1], 0x40ull << 32 | 256) << "one fragment: the region's length and tag";
  EXPECT_EQ(w[3] >> 32 & 0x3F, 3u);
  EXPECT_EQ(w[3] >> 62 & 1, 1u);
  ASSERT_EQ(_ZylYolvPostWorkRequestToIwarpReceiveQueue(&region, &c, 0xCD), 0u);
  EXPECT_EQ(c.qp.rq_wrid_array[0], 0xCDu);
  yolviw_cq_poll_info info = {};
  std::string log = rdmatest::Logged(0x2000000, [&] {
    // Nothing has completed, so the poll has no entry to return. The inner status is -32, printed
    // as 0xffffffe0, while the caller gets the general 0x8001.
    EXPECT_EQ(_ZylYolvGetWorkQueueCompletion(&c, &info), fortytest::Status(0x8001));
  });
  EXPECT_TRUE(rdmatest::Has(log, "iw_cq_poll_completion returned error 0xffffffe0 ")) << log;

  // A region under another domain is refused before anything is posted.
  yolviw_pd other = {};
  ASSERT_EQ(yolviw_pd_init(Dev(), &other, 7), 0);
  ZylYolvIwarpRegion foreign = region;
  foreign.pd = &other;
  EXPECT_EQ(_ZylYolvPostWorkRequestToIwarpSendQueue(&foreign, &c, 1), fortytest::Status(0x1007));
  // Still 1, from the one good send above.
  EXPECT_EQ(c.qp.sq_ring.head, 1u);

  // The region was registered under c.pd, so it goes first, while the domain record inside c still
  // stands.
  ASSERT_EQ(_ZylYolvFreePeSteeringTag(adapter, &region), 0u);
  ASSERT_EQ(_ZylYolvFreeIwarpResources(adapter, &c), 0u);
  ExpectEmpty(*this, c);
  EXPECT_EQ(_ZylYolvPostWorkRequestToIwarpSendQueue(&region, &c, 1), fortytest::Status(5));
}

TEST_F(Rdma, ConnectionStoppedAtTheQuadHashStillReleases) {
  // The setting makes the engine fail opcode 0x25. The queue pair exists by then, as the count
  // below shows, so the release has to undo a half-built connection.
  OpenControlPath("fault.fortygig.pe_error_opcode = 0x25\n");
  ZylYolvIwarpConnectionParams p = Params();
  yolviw_qp_tcp_info tcp = {};
  yolviw_qp_iwarp_info iwarp = {};
  p.tcp = &tcp;  // the caller's blocks: used, neither copied nor freed
  p.iwarp = &iwarp;
  ZylYolvIwarpConnection c = {};
  EXPECT_EQ(_ZylYolvInitializeIwarpResources(adapter, &p, &c), fortytest::Status(0x8001));
  EXPECT_EQ(c.remote_addr, 0u);
  EXPECT_EQ(tcp.t15, 4791) << "completed in the caller's block";
  EXPECT_EQ(iwarp.i3, 2);
  ASSERT_EQ(Engine().qps.count(17), 1u);
  ASSERT_EQ(_ZylYolvFreeIwarpResources(adapter, &c), 0u);
  ExpectEmpty(*this, c);
  // A null record is an argument refusal, returned as a plain 1 and not as a module status.
  EXPECT_EQ(_ZylYolvFreeIwarpResources(adapter, nullptr), 1u);
}

}  // namespace
