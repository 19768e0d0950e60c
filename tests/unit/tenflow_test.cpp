// The hamli receive flow filters against the model's flow table: set-up,
// re-initialisation, signature and perfect-match filters, the field mask's
// refusals, and the two hashes against a from-the-definition reference.
#include <gtest/gtest.h>

#include <vector>

#include "adapters/tengig/shared/zorb_dvt.h"
#include "platform/sim/nic/tengig/flow_table.h"
#include "ten_fixture.h"

namespace {

using sim::nic::tengig::FlowTableOf;
using testbed::W;
using testbed::Writes;

constexpr uint32_t kKb = ZORB_DVT_BUCKET_KEY;
constexpr uint32_t kKs = ZORB_DVT_SIGNATURE_KEY;
// Key bits set in both keys; what they select goes into both the bucket and the signature.
constexpr uint32_t kKc = kKb & kKs;

// The fields are kept in network order, so these convert to and from it on a little-endian host.
uint32_t Bswap(uint32_t v) { return __builtin_bswap32(v); }
uint16_t Net16(uint16_t v) { return __builtin_bswap16(v); }
bool Bit(uint32_t key, uint32_t n) { return (key >> n) & 1; }

// The signature hash written out step by step as the hardware defines it.
uint32_t ReferenceSignature(uint32_t input, uint32_t common_word) {
  // Both words are swapped to host order first. l is h with its halves exchanged, 0x12345678
  // becoming 0x56781234, and has to be taken before the flow word is mixed into h.
  uint32_t f = Bswap(input);
  uint32_t h = Bswap(common_word);
  uint32_t l = (h << 16) | (h >> 16);
  h = h ^ f ^ (f >> 16);
  uint32_t common = 0, bucket = 0, sig = 0;
  for (uint32_t n = 0; n <= 15; n++) {
    // Key bits 0 to 15 select shifts of l, bits 16 to 31 shifts of h. Each bit feeds one sum only:
    // common when both keys have it, otherwise the bucket or the signature. Signature terms shift
    // left, to land in the upper half.
    if (Bit(kKc, n)) common ^= l >> n;
    else if (Bit(kKb, n)) bucket ^= l >> n;
    else if (Bit(kKs, n)) sig ^= l << (16 - n);
    if (Bit(kKc, n + 16)) common ^= h >> n;
    else if (Bit(kKb, n + 16)) bucket ^= h >> n;
    else if (Bit(kKs, n + 16)) sig ^= h << (16 - n);
    // The flow word enters l only after key bit 0 has used it, so doing this before the loop would
    // change the hash.
    if (n == 0) l = l ^ f ^ (f << 16);
  }
  // Each half keeps 15 bits, the bucket in bits 0 to 14 and the signature in 16 to 30; bits 15 and
  // 31 stay 0. The common part counts in both.
  bucket = (bucket ^ common) & 0x7FFF;
  sig = (sig ^ (common << 16)) & 0x7FFF0000;
  return sig ^ bucket;
}

// The perfect-match bucket uses the bucket key alone. Word 0 plays the flow word's part, words 1
// to 10 are folded into one by XOR, and the mask is applied before either.
uint16_t ReferenceBucket(const uint32_t in[11], const uint32_t mask[11]) {
  uint32_t w[11];
  for (int i = 0; i < 11; i++) w[i] = in[i] & mask[i];
  uint32_t x = 0;
  for (int i = 1; i <= 10; i++) x ^= w[i];
  uint32_t f = Bswap(w[0]), h = Bswap(x);
  uint32_t l = (h << 16) | (h >> 16);
  h = h ^ f ^ (f >> 16);
  uint32_t bucket = 0;
  for (uint32_t n = 0; n <= 15; n++) {
    if (Bit(kKb, n)) bucket ^= l >> n;
    if (Bit(kKb, n + 16)) bucket ^= h >> n;
    if (n == 0) l = l ^ f ^ (f << 16);
  }
  // 13 bits give buckets 0 to 8191, against 15 bits in the signature hash.
  return (uint16_t)(bucket & 0x1FFF);
}

// A small deterministic generator for the table of inputs.
uint32_t Next(uint32_t *s) {
  *s ^= *s << 13;
  *s ^= *s >> 17;
  *s ^= *s << 5;
  return *s;
}

TEST(TenFlowHash, SignatureAndBucketMatchTheDefinition) {
  std::vector<std::pair<uint32_t, uint32_t>> cases = {
      {0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x00000100, 0}, {0, 0x80000000}, {0x0000FF00, 0x12345678}};
  // The seed is fixed, so every run tests the same inputs. It must not be 0: shifts and XORs of 0
  // give 0 for ever.
  uint32_t seed = 0x9E3779B9;
  for (int i = 0; i < 200; ++i) cases.push_back({Next(&seed), Next(&seed)});
  for (auto [input, common] : cases)
    EXPECT_EQ(zorb_dvt_compute_sig_hash_hamli(input, common), ReferenceSignature(input, common))
        << std::hex << input << " " << common;

  for (int i = 0; i < 200; ++i) {
    zorb_dvt_input in{}, mask{};
    for (int k = 0; k < 11; ++k) {
      in.words[k] = Next(&seed);
      // Every third case, from i = 0 on, keeps all bits; the others mask at random.
      mask.words[k] = (i % 3 == 0) ? 0xFFFFFFFF : Next(&seed);
    }
    // The result's own field must not take part in the hash, or whatever it held before would
    // change the expected bucket.
    mask.formatted.bucket_hash = 0;
    uint32_t before[11];
    // The call masks the input in place, so the reference needs a copy made beforehand.
    for (int k = 0; k < 11; ++k) before[k] = in.words[k];
    uint16_t expected = ReferenceBucket(before, mask.words);
    zorb_dvt_compute_bucket_hash_hamli(&in, &mask);
    EXPECT_EQ(in.formatted.bucket_hash, expected);
    // Word 10 is left out, because it receives the bucket.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(in.words[k], before[k] & mask.words[k]);
  }
}

TEST(TenFlowHash, ZeroMaskClearsTheInputAndPortMaskReversesEachHalf) {
  zorb_dvt_input in{}, mask{};
  for (uint32_t &w : in.words) w = 0xA5A5A5A5;
  zorb_dvt_compute_bucket_hash_hamli(&in, &mask);
  for (uint32_t w : in.words) EXPECT_EQ(w, 0u);

  mask.formatted.dst_port = Net16(0x0001);
  mask.formatted.src_port = Net16(0x8003);
  // The destination port goes to the upper half and the source port to the lower, each with its 16
  // bits reversed: 0x0001 becomes 0x8000 and 0x8003 becomes 0xC001.
  EXPECT_EQ(zorb_dvt_port_mask_hamli(&mask), 0x8000C001u);
}

class TenFlow : public tentest::Board {
 protected:
  // The flow table is left alone here; each test that needs it chooses signature or perfect mode
  // itself.
  void SetUp() override {
    hw_ = ZylZorbHw(Open(tentest::kGenerations[1]));
    ASSERT_NE(hw_, nullptr);
  }
  sim::nic::Function &F() { return Model(tentest::kGenerations[1]); }
  // Only the writes are kept, so an empty result means that no register was written, though some
  // may have been read.
  std::vector<sim::nic::Traced> WritesOf(const std::function<void()> &run) {
    F().StartRecording();
    run();
    return Writes(F().StopRecording());
  }
  // An IPv4/TCP flow and a mask keeping addresses, ports and the VLAN id.
  static zorb_dvt_input Flow(uint8_t type) {
    zorb_dvt_input in{};
    in.formatted.pool = 2;
    in.formatted.flow_type = type;
    in.formatted.vlan_id = Net16(0x0064);
    in.formatted.src_ip[0] = 0x0100000A;  // 10.0.0.1
    in.formatted.dst_ip[0] = 0x0200000A;  // 10.0.0.2
    in.formatted.src_port = Net16(1024);
    in.formatted.dst_port = Net16(80);
    in.formatted.flex_bytes = 0x0800;
    return in;
  }
  // The pool stays 0 and is thus ignored, and 0x0FFF leaves out the VLAN priority bits.
  static zorb_dvt_input KeepAll() {
    zorb_dvt_input m{};
    m.formatted.flow_type = 3;
    m.formatted.vlan_id = Net16(0x0FFF);
    m.formatted.src_ip[0] = m.formatted.dst_ip[0] = 0xFFFFFFFF;
    m.formatted.src_port = m.formatted.dst_port = 0xFFFF;
    m.formatted.flex_bytes = 0xFFFF;
    return m;
  }
  zorb_hw *hw_ = nullptr;
};

TEST_F(TenFlow, SignatureSetUpAddsFiltersUnderTheirHash) {
  ASSERT_EQ(zorb_init_dvt_signature_hamli(hw_, 3), 0);
  // The low 3 is the allocation passed in; the init-done bit shows that the table came up.
  EXPECT_EQ(F().Peek(ZORB_DVTCTRL), 0x4A060003u | ZORB_DVTCTRL_INIT_DONE);
  EXPECT_EQ(F().Peek(ZORB_DVTM), 7u);
  EXPECT_EQ(F().Peek(ZORB_DVTHKEY), kKb);
  EXPECT_EQ(F().Peek(ZORB_DVTSKEY), kKs);

  // Flow type 2: the command carries it and the queue; pool and VLAN bytes
  // of word 0 do not change the hash.
  uint32_t common = 0x11223344;
  ASSERT_EQ(zorb_dvt_add_signature_filter_hamli(hw_, 0xABCD0207, common, 5), 0);
  uint32_t hash = F().Peek(ZORB_DVTHASH);
  // Of 0xABCD0207 only the flow type in bits 8 to 10 counts, which leaves 0x0200.
  EXPECT_EQ(hash, ReferenceSignature(0x00000200, common));
  ASSERT_EQ(zorb_dvt_add_signature_filter_hamli(hw_, 0x00000200, common, 5), 0);
  EXPECT_EQ(F().Peek(ZORB_DVTHASH), hash);
  // The model needs simulated time to carry out the command before its table is looked at.
  ZylDelayMicroseconds(10);
  auto &entries = FlowTableOf(F()).entries;
  ASSERT_EQ(entries.count(hash), 1u);
  // Flow type 2 sits at bit 5, giving 0x40, and queue 5 at bit 16.
  EXPECT_EQ(entries[hash].command, 0x8809u | 0x40u | 5u << 16);

  // Flow type 4 is refused and writes nothing.
  int32_t status = 0;
  auto writes = WritesOf([&] { status = zorb_dvt_add_signature_filter_hamli(hw_, 0x00000400, common, 5); });
  EXPECT_EQ(status, ZORB_ERR_CONFIG);
  EXPECT_TRUE(writes.empty());
}

TEST_F(TenFlow, ReinitialisationEmptiesTheTableOrTimesOut) {
  ASSERT_EQ(zorb_init_dvt_signature_hamli(hw_, 3), 0);
  ASSERT_EQ(zorb_dvt_add_signature_filter_hamli(hw_, 0x00000100, 1, 1), 0);
  ZylDelayMicroseconds(10);
  ASSERT_EQ(FlowTableOf(F()).entries.size(), 1u);
  EXPECT_EQ(zorb_reinit_dvt_tables_hamli(hw_), 0);
  EXPECT_TRUE(FlowTableOf(F()).entries.empty());
  EXPECT_EQ(F().Peek(ZORB_DVTCTRL), 0x4A060003u | ZORB_DVTCTRL_INIT_DONE);  // mode and allocation kept
}

class TenFlowFault : public tentest::Board, public ::testing::WithParamInterface<const char *> {
 protected:
  TenFlowFault() : Board(std::string(GetParam()) + " = yes\n") {}
};

TEST_P(TenFlowFault, ReinitialisationGivesMinus23) {
  zorb_hw *hw = ZylZorbHw(Open(tentest::kGenerations[1]));
  ASSERT_NE(hw, nullptr);
  zorb_init_dvt_signature_hamli(hw, 3);  // only prints a time-out
  (void)zorb_dvt_add_signature_filter_hamli(hw, 0x00000100, 1, 1);
  EXPECT_EQ(zorb_reinit_dvt_tables_hamli(hw), ZORB_ERR_FDIR_REINIT_FAILED);
}
INSTANTIATE_TEST_SUITE_P(Faults, TenFlowFault,
                         ::testing::Values("fault.tengig.flow_table_init", "fault.tengig.flow_table_busy"));

TEST_F(TenFlow, PerfectFilterWritesTheFlowAndDropsOnQueue127) {
  ASSERT_EQ(zorb_init_dvt_perfect_hamli(hw_, 3), 0);
  // Compared with signature mode, bits 8 to 14 now hold 0x7F, the drop queue 127.
  EXPECT_EQ(F().Peek(ZORB_DVTCTRL), 0x4A067F33u | ZORB_DVTCTRL_INIT_DONE);
  zorb_dvt_input in = Flow(1), mask = KeepAll();
  // Adding a filter masks the flow in place, so the original is saved for the reference.
  uint32_t original[11];
  for (int k = 0; k < 11; ++k) original[k] = in.words[k];
  zorb_dvt_input maskUsed = mask;
  // The reference keeps all three type bits, though the caller's mask has 3. For flow type 1 both
  // leave 1, so the bucket is the same.
  maskUsed.formatted.flow_type = 7;
  uint16_t bucket = ReferenceBucket(original, maskUsed.words);

  ASSERT_EQ(zorb_dvt_add_perfect_filter_hamli(hw_, &in, &mask, 0x22, 127), 0);
  EXPECT_EQ(in.formatted.bucket_hash, bucket);
  ZylDelayMicroseconds(10);
  // A perfect filter is found by its software id in the upper half and its bucket in the lower.
  uint32_t key = 0x22u << 16 | bucket;
  auto &entries = FlowTableOf(F()).entries;
  ASSERT_EQ(entries.count(key), 1u);
  const auto &e = entries[key];
  // 0x8A09 is the signature filter's 0x8809 plus the drop bit 0x0200, set because the queue is
  // 127.
  EXPECT_EQ(e.command, 0x8A09u | 1u << 5 | 127u << 16);  // the pool, masked out, is 0
  EXPECT_EQ(e.sourceAddress, 0x0100000Au);
  EXPECT_EQ(e.destinationAddress, 0x0200000Au);
  EXPECT_EQ(e.ports, 80u << 16 | 1024u);
  EXPECT_EQ(e.vlan, 0x0800u << 16 | 0x0064u);
  EXPECT_EQ(e.fieldMask, 0x26u);  // pool and VLAN priority ignored

  // A queue other than 127 does not drop.
  zorb_dvt_input other = Flow(2), m2 = KeepAll();
  ASSERT_EQ(zorb_dvt_add_perfect_filter_hamli(hw_, &other, &m2, 0x23, 9), 0);
  EXPECT_EQ(F().Peek(ZORB_DVTCMD) & ZORB_DVTCMD_DROP, 0u);

  // Removal queries first, then removes only what exists.
  EXPECT_EQ(zorb_dvt_remove_perfect_filter_hamli(hw_, &in, 0x22), 0);
  ZylDelayMicroseconds(10);
  EXPECT_EQ(entries.count(key), 0u);
  auto writes = WritesOf([&] { EXPECT_EQ(zorb_dvt_remove_perfect_filter_hamli(hw_, &in, 0x22), 0); });
  // The second removal finds nothing, so it ends after the query with success and no remove
  // command.
  EXPECT_TRUE(testbed::SameTrace({W(ZORB_DVTHASH, key), W(ZORB_DVTCMD, ZORB_DVTCMD_QUERY)}, writes, &F()));
}

TEST_F(TenFlow, FieldMaskRefusalsWriteNothing) {
  struct Case {
    const char *what;
    void (*edit)(zorb_dvt_input *);
  };
  // Each edit spoils one field of an accepted mask. Pool masks 0 and 0x7F and flex masks 0 and
  // 0xFFFF pass elsewhere in these tests; the partial ones here do not.
  const Case cases[] = {
      {"vlan 0x1234", [](zorb_dvt_input *m) { m->formatted.vlan_id = Net16(0x1234); }},
      {"pool 0x12", [](zorb_dvt_input *m) { m->formatted.pool = 0x12; }},
      {"flow type mask 1", [](zorb_dvt_input *m) { m->formatted.flow_type = 1; }},
      {"flex 0x00ff", [](zorb_dvt_input *m) { m->formatted.flex_bytes = 0x00FF; }},
      {"ports with type mask 0", [](zorb_dvt_input *m) { m->formatted.flow_type = 0; }},
  };
  for (const Case &c : cases) {
    // A fresh mask each time, so that no edit carries over into the next case.
    zorb_dvt_input mask = KeepAll();
    c.edit(&mask);
    int32_t status = 0;
    auto writes = WritesOf([&] { status = zorb_dvt_set_input_mask_hamli(hw_, &mask); });
    EXPECT_EQ(status, ZORB_ERR_CONFIG) << c.what;
    EXPECT_TRUE(writes.empty()) << c.what;
  }
  // Ports-less types refuse ports in the flow itself.
  for (uint8_t type : {0, 3, 4, 7, 8}) {
    // The same flow with ports 1024 and 80 is accepted above for types 1 and 2.
    zorb_dvt_input in = Flow(type), mask = KeepAll();
    EXPECT_EQ(zorb_dvt_add_perfect_filter_hamli(hw_, &in, &mask, 1, 1), ZORB_ERR_CONFIG) << (int)type;
  }
}

TEST_F(TenFlow, FlowTypeMaskZeroIgnoresPortsAndOpensEveryPortBit) {
  zorb_dvt_input mask = KeepAll();
  mask.formatted.flow_type = 0;
  mask.formatted.src_port = mask.formatted.dst_port = 0;
  mask.formatted.pool = 0x7F;
  mask.formatted.vlan_id = 0;
  mask.formatted.flex_bytes = 0;
  auto writes = WritesOf([&] { EXPECT_EQ(zorb_dvt_set_input_mask_hamli(hw_, &mask), 0); });
  // In the registers a set bit means ignore, the reverse of the caller's mask: full address masks
  // are written as 0 and empty port masks as all ones. The order of the writes is compared too.
  EXPECT_TRUE(testbed::SameTrace({W(ZORB_DVTM, 0x20 | 0x8 | 0x3 | 0x10), W(ZORB_DVTTCPM, 0xFFFFFFFF),
                                  W(ZORB_DVTUDPM, 0xFFFFFFFF), W(ZORB_DVTSIP4M, 0), W(ZORB_DVTDIP4M, 0)},
                                 writes, &F()));
}

}  // namespace
