// Device commands of the control queue pair and the FPM buffers, against
// the engine's model: argument limits, the elements the engine takes, the
// register-polled FPM commands, and sizing the engine's objects.
#include <vector>

#include "rdma_fixture.h"
#include "testbed_trace.h"

namespace {

using rdmatest::Rdma;

// Posts, waits for the completion, and answers the element the engine took.
std::vector<uint64_t> Took(Rdma &t) {
  // Polling is what retires the command: it moves the completion ring on, so a test can send one
  // command after another through a four-slot ring without filling it.
  yolviw_ccq_cqe_info info = {};
  EXPECT_EQ(yolviw_poll_for_cqp_op_done(t.Cqp(), 0, &info), 0);  // any opcode: a mismatch is only printed
  return t.Engine().elements.back();
}

// Each case pairs the last accepted argument with the first refused one. The refused call runs
// first, so an unmoved head shows that the limit was checked before a slot was claimed; a slot
// claimed and then abandoned would be handed over with the next post.
TEST_F(Rdma, IndexLimitsRefuseBeforeAnySlotIsTaken) {
  OpenControlPath();
  yolviw_cqp *cqp = Cqp();
  static const uint8_t kMac[6] = {0x02, 0, 0, 0, 0, 0x0A};
  struct Case {
    const char *what;
    std::function<int32_t(uint32_t)> run;
    uint32_t ok, refused;
    int32_t status;
  } cases[] = {
      {"add arp",
       [&](uint32_t i) {
         yolviw_arp_entry_info info = {kMac, 0, (uint16_t)i, 0};
         return yolviw_add_arp_cache_entry(cqp, &info, 0, 1);
       },
       4095, 4096, -27},
      {"delete arp", [&](uint32_t i) { return yolviw_delete_arp_cache_entry(cqp, 0, (uint16_t)i, 1); }, 4095, 4096, -27},
      {"query arp", [&](uint32_t i) { return yolviw_query_arp_cache_entry(cqp, 0, (uint16_t)i, 1); }, 4095, 4096, -27},
      {"push page",
       [&](uint32_t i) {
         yolviw_push_page_info info = {i, 0};
         return yolviw_manage_push_page(cqp, &info, 0, 1);
       },
       4095, 4096, -35},
      {"pm function table", [&](uint32_t i) { return yolviw_manage_hmc_pm_func_table(cqp, 0, (uint8_t)i, 1, 1); }, 126,
       127, -40},
  };
  for (const Case &c : cases) {
    uint32_t head = cqp->sq_ring.head;
    EXPECT_EQ(c.run(c.refused), c.status) << c.what;
    EXPECT_EQ(cqp->sq_ring.head, head) << c.what << ": the ring is unchanged";
    ASSERT_EQ(c.run(c.ok), 0) << c.what;
    std::vector<uint64_t> element = Took(*this);
    // The expected status doubles as the key to the field's width. Push pages (-35) keep 10 bits,
    // so 4095 & 0x3FF gives 0x3FF; the function table (-40) keeps 7, so 126 stays 126; the ARP
    // indexes keep 4095 whole. A new case with another width needs its own branch here.
    EXPECT_EQ(element[3] & 0xFFFF, c.ok & (c.status == -35 ? 0x3FF : c.status == -40 ? 0x7F : 0xFFFF)) << c.what;
  }
  // This relies on the function table being the last case: its accepted command is still the
  // newest element the engine took.
  std::vector<uint64_t> pm = Engine().elements.back();
  EXPECT_EQ(pm[3] >> 62 & 1, 1u) << "the flag";
  yolviw_arp_entry_info no_mac = {nullptr, 0, 1, 0};
  EXPECT_EQ(yolviw_add_arp_cache_entry(cqp, &no_mac, 0, 1), -19);
  EXPECT_EQ(yolviw_add_arp_cache_entry(cqp, nullptr, 0, 1), -19);
  EXPECT_EQ(yolviw_manage_push_page(cqp, nullptr, 0, 1), -19);
}

TEST_F(Rdma, ElementsCarryTheirPayloads) {
  OpenControlPath();
  yolviw_cqp *cqp = Cqp();
  static const uint8_t kMac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x0A};
  // The first address byte is the most significant: 0x02 lands in bits 47:40 and 0x0A in bits 7:0.
  constexpr uint64_t kMacWord = 0x02112233440Aull;
  EXPECT_EQ(yolviw_mac_word(kMac), kMacWord);

  yolviw_arp_entry_info arp = {kMac, 0xCAFE, 17, 5};
  ASSERT_EQ(yolviw_add_arp_cache_entry(cqp, &arp, 0, 1), 0);
  std::vector<uint64_t> e = Took(*this);
  EXPECT_EQ(e[1], 0xCAFEu);
  EXPECT_EQ(e[2], kMacWord);
  // Bit 63 is masked out because it follows the ring's lap, not the arguments. What remains is
  // index 17, opcode 0x0F at bit 32 and two single flag bits. The 5 passed as the record's last
  // member does not spill into neighbouring bits.
  EXPECT_EQ(e[3] & ~(1ull << 63), 17 | 0x0Full << 32 | 1ull << 42 | 1ull << 43);

  yolviw_local_mac_ip_info both = {0x1111, 0x2222, 0xC0A80001, 1, 1, kMac, 0x45};
  ASSERT_EQ(yolviw_add_local_mac_ipaddr_entry(cqp, &both, 0, 1), 0);
  e = Took(*this);
  EXPECT_EQ(e[0], 0x1111u);
  EXPECT_EQ(e[1], 0x2222u);
  EXPECT_EQ(e[2], 0xC0A80001u);
  EXPECT_EQ(e[4], kMacWord);
  // 0x45 & 0x3F is 0x05, so an index beyond the field wraps instead of being refused.
  EXPECT_EQ(e[3] & ~(1ull << 63), 0x05 | 0x0Eull << 32 | 1ull << 42 | 1ull << 43) << "index kept to 6 bits";
  // The record still carries 0x1111 and 0x2222, but the flag that was 1 in the previous record is
  // now 0. Zeros in words 0 and 1 therefore show that the flag decides, and that nothing remains
  // of an earlier element.
  yolviw_local_mac_ip_info v4 = {0x1111, 0x2222, 0x0A000001, 1, 0, kMac, 3};
  ASSERT_EQ(yolviw_add_local_mac_ipaddr_entry(cqp, &v4, 0, 1), 0);
  e = Took(*this);
  EXPECT_EQ(e[0], 0u) << "the IPv6 words only when valid";
  EXPECT_EQ(e[1], 0u);
  EXPECT_EQ(e[2], 0x0A000001u);

  ASSERT_EQ(yolviw_delete_local_mac_ipaddr_entry(cqp, 0, 0x47, 1), 0);
  e = Took(*this);
  // The delete shares opcode 0x0E with the add and is told apart by bit 62. The index 0x47 is cut
  // to six bits, 0x07.
  EXPECT_EQ(e[3] & ~(1ull << 63), 0x07 | 0x0Eull << 32 | 1ull << 62);
  yolviw_apbvt_info port = {4791, 1};
  ASSERT_EQ(yolviw_manage_apbvt_entry(cqp, &port, 0, 1), 0);
  e = Took(*this);
  EXPECT_EQ(e[2], 4791u);
  EXPECT_EQ(e[3] & ~(1ull << 63), 0x23ull << 32 | 1ull << 62);

  // The allocated local entry's index comes back in the return value.
  for (uint32_t expect : {0u, 1u}) {
    // The add commands above named their own indexes, 5 and 3, yet allocation still starts at 0.
    ASSERT_EQ(Dev()->cqp_cmd_ops->alloc_local_mac_ipaddr_entry(cqp, 0, 1), 0);
    yolviw_ccq_cqe_info info = {};
    ASSERT_EQ(yolviw_poll_for_cqp_op_done(cqp, 0x14, &info), 0);
    EXPECT_EQ(info.op_ret_val & 0xFF, expect);
  }
  // Both oversized arguments are cut to their fields: 0x10002 arrives in word 0 as 2, and the
  // function id 0x41 keeps six bits and arrives in word 2 as 1.
  ASSERT_EQ(yolviw_update_pe_sds(cqp, 0, 0x12345000, 0x10002, 0x41, 1), 0);
  e = Took(*this);
  EXPECT_EQ(e[0], 2u);
  EXPECT_EQ(e[1], 0x12345000u);
  EXPECT_EQ(e[2], 1u);
  EXPECT_EQ(e[3] >> 32 & 0x3F, 0x1Fu);
}

TEST_F(Rdma, FpmCommandsWatchTheTailRegister) {
  OpenDevice();
  ASSERT_EQ(_ZylYolvInitializePeControlQueuePair(adapter), 0u);
  yolviw_cqp *cqp = Cqp();
  // Without the post flag the element is built and the doorbell untouched.
  Fn().StartRecording();
  ASSERT_EQ(yolviw_commit_fpm_values(cqp, 0, 0, 0, 1), 0);
  std::vector<testbed::Traced> trace = Fn().StopRecording();
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_FALSE(trace[0].write) << "only the tail register was read";
  EXPECT_EQ(SlotWord(0, 4), Dev()->fpm_commit_buf_pa);
  EXPECT_EQ(SlotWord(0, 3) >> 32 & 0x3F, 0x21u);
  EXPECT_TRUE(Engine().opcodes.empty());
  // Posted and polled: back as soon as the engine moved its tail, by one.
  ASSERT_EQ(yolviw_query_fpm_values(cqp, 0, 0, 1, 1), 0);
  EXPECT_EQ(cqp->sq_ring.tail, 1u) << "one command retired";
  // The commit built earlier was still waiting in slot 0. The query's doorbell hands over both
  // slots, so the engine sees 0x21 before 0x20 although the software retired one command.
  EXPECT_EQ(Engine().opcodes, (std::vector<uint8_t>{0x21, 0x20}));
  uint8_t function_byte = 0xFF;
  yolv_hmc_info *info = Dev()->hmc_info;
  // The parse reads the buffer the query filled, so it has to follow a completed query; it fills
  // the object rows, the segment limit and the function byte together.
  ASSERT_EQ(yolviw_parse_fpm_qry_buf(Dev()->fpm_query_buf, info, &function_byte), 0);
  EXPECT_EQ(info->sd_limit, 8u);
  EXPECT_EQ(info->hmc_obj[kIwHmcQ1].size, 128u);
  EXPECT_EQ(info->hmc_obj[kIwHmcPble].max_count, 0x80000u);
  EXPECT_EQ(function_byte, 0);
  // An error left by the previous command refuses the next one, unposted.
  Fn().Poke(kYolvIwPfCqpTail, Fn().Peek(kYolvIwPfCqpTail) | kYolvIwCqpTailError);
  EXPECT_EQ(yolviw_query_fpm_values(cqp, 0, 0, 1, 1), -39);
  EXPECT_EQ(yolviw_static_hmc_pages_allocated(cqp, 0, 0, 1, 1), -39);
  EXPECT_EQ(Engine().opcodes.size(), 2u);
}

TEST_F(Rdma, StaticPagesTimeOutAfterTenReads) {
  OpenDevice("fault.fortygig.pe_stall = 1\n");
  // A control queue pair the engine never took: nothing moves the tail.
  yolviw_cqp cqp = {};
  uint64_t scratch[4] = {};
  // Four slots of 64 bytes, with one scratch word for each slot; both sizes must follow sq_size
  // below.
  uint8_t ring[256] = {};
  yolviw_cqp_init_info info = {};
  info.dev = Dev();
  info.sq = ring;
  info.scratch = scratch;
  info.sq_size = 4;
  ASSERT_EQ(yolviw_cqp_init(&cqp, &info), 0);
  uint64_t start = Fn().NowUs();
  std::string log = rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_static_hmc_pages_allocated(&cqp, 0, 0x41, 1, 1), -37); });
  EXPECT_TRUE(rdmatest::Has(log, "yolviw_static_hmc_pages_allocated: timeout")) << log;
  // Ten reads 10 us apart take about 100 us. The bound leaves room for overhead but would catch a
  // wait as long as the creation's, which is over 10000 us.
  EXPECT_LT(Fn().NowUs() - start, 1000u) << "ten reads, 10 us apart";
  uint64_t word2 = 0;
  // Byte offset 16 is word 2, where 0x41 & 0x3F leaves 1.
  yolviw_get_wqe_word(ring, 16, &word2);
  EXPECT_EQ(word2, 1u) << "function id kept to 6 bits";
  // The pair lives on this stack, so the device must not keep a pointer to it when the fixture
  // cleans up.
  Dev()->cqp = nullptr;
}

TEST_F(Rdma, SizingTheEnginesObjects) {
  // Another function's values come back through the completion queue.
  OpenControlPath();
  yolviw_device *dev = Dev();
  // Function ids: the own one, or 16 to 46.
  yolv_hmc_obj vf_rows[15] = {};
  yolv_hmc_info vf = {};
  vf.hmc_obj = vf_rows;
  // The table is indexed by function id less 16, so ids 16 and 46 use slots 0 and 30. Both share
  // one record, which is why it ends up holding 46, the last id run.
  dev->vf_hmc_info[0] = &vf;
  dev->vf_hmc_info[30] = &vf;
  struct Case {
    uint8_t id;
    int32_t status;
  } cases[] = {{15, -41}, {47, -41}, {255, -41}, {0, 0}, {16, 0}, {46, 0}};
  for (const Case &c : cases) EXPECT_EQ(yolviw_init_iw_hmc(dev, c.id), c.status) << (int)c.id;
  EXPECT_EQ(vf.hmc_fn_id, 46);
  EXPECT_EQ(vf.signature, kYolvHmcSignature);
  // Fixed sizes whatever the engine said.
  const yolv_hmc_obj *rows = dev->hmc_info->hmc_obj;
  EXPECT_EQ(rows[kIwHmcXffl].size, 4u);
  EXPECT_EQ(rows[kIwHmcQ1fl].size, 4u);
  EXPECT_EQ(rows[kIwHmcPble].size, 8u);
  EXPECT_EQ(rows[kIwHmcApbvt].size, 8192u);
  EXPECT_EQ(rows[kIwHmcApbvt].max_count, 1u);
  EXPECT_EQ(rows[kIwHmcQp].size, 256u) << "2 to the engine's 8";

  // The commit sends the counts (type 5 as 0) and reads the bases back.
  for (uint32_t t = 0; t < 15; ++t) dev->hmc_info->hmc_obj[t].count = 16 * (t + 1);
  // The counts differ from row to row, so a base computed from the wrong row would not match the
  // engine's.
  ASSERT_EQ(yolviw_configure_iw_fpm(dev, 0), 0);
  std::vector<uint64_t> sent = Engine().elements.back();
  EXPECT_EQ(sent[3] >> 32 & 0x3F, 0x21u);
  for (uint32_t t = 0; t < 15; ++t) EXPECT_EQ(rows[t].base, Engine().bases[t]) << t;
  EXPECT_EQ(rows[kIwHmcCq].base, 0x1000u) << "after 16 queue pairs of 256 bytes";
  EXPECT_EQ(yolviw_configure_iw_fpm(dev, 15), -41);
  // The records are locals of this test, so the device has to forget them before they go out of
  // scope.
  dev->vf_hmc_info[0] = dev->vf_hmc_info[30] = nullptr;

  // The commit answer is in 512-byte units in the high half of each word.
  uint8_t buf[128] = {};
  // Byte offset 16 is word 2 and so row 2: 0x10 * 512 = 8192. The 7 in the low half must not leak
  // into the base.
  yolviw_put_wqe_word(buf, 16, 0x10ull << 32 | 7);
  yolv_hmc_obj parsed[15] = {};
  ASSERT_EQ(yolviw_parse_fpm_cmt_buf(buf, parsed), 0);
  EXPECT_EQ(parsed[2].base, 8192u);
  // Word 9 describes row 9 in the query's layout: the high half is a power of two, 1 << 12 = 4096
  // bytes, and the low half is the largest count, 100.
  yolviw_put_wqe_word(buf, 8 * 9, 12ull << 32 | 100);
  yolv_hmc_info scratch_info = {};
  scratch_info.hmc_obj = parsed;
  // The function byte is optional: a null pointer for it is accepted, while a null buffer or null
  // rows give -19.
  ASSERT_EQ(yolviw_parse_fpm_qry_buf(buf, &scratch_info, nullptr), 0);
  EXPECT_EQ(parsed[9].size, 4096u);
  EXPECT_EQ(parsed[9].max_count, 100u);
  EXPECT_EQ(yolviw_parse_fpm_qry_buf(nullptr, &scratch_info, nullptr), -19);
  EXPECT_EQ(yolviw_parse_fpm_cmt_buf(buf, nullptr), -19);
}

}  // namespace
