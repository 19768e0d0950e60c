// The PF/VF mailbox on the server controller's model: size limits, the
// posted operations' polling, the VF's kept indication bits, the PF's
// per-VF indications, and the buffer locks between the two ends.
#include "gigmbx_fixture.h"

namespace {

using gigmbx::Board;
using testbed::Writes;
namespace gb = sim::nic::gigabit;

// kRequests is on the PF's side and serves all its VFs: bit n says VF n posted a message, bit 16 +
// n that VF n acknowledged one. kVfMailbox lies in each VF's own window.
constexpr uint32_t kVfMailbox = 0x0C40, kRequests = 0x0C80;
constexpr const char *kNoAgent = "gigabit.pf_agent = 0\n";

TEST(GigMbxLimits, SeventeenWordsAreRefusedAndReadsAreClamped) {
  Board b(kNoAgent);
  b.EnableVfs(1);
  quon_hw *vf = b.OpenVf(0);
  ASSERT_NE(vf, nullptr);
  uint32_t words[17] = {};
  b.vfModel(0).StartRecording();
  EXPECT_EQ(quon_write_mbx(vf, words, 17, 0), QUON_ERR_MBX);
  EXPECT_TRUE(b.vfModel(0).StopRecording().empty()) << "nothing touched";
  EXPECT_EQ(b.pf().f().Peek(kRequests), 0u);

  // The PF posts 16 words; a read of 17 takes the 16 and leaves the 17th alone.
  uint32_t sent[16];
  for (uint32_t i = 0; i < 16; ++i) sent[i] = 0x100 + i;
  ASSERT_EQ(quon_write_mbx(b.pfHw(), sent, 16, 0), QUON_SUCCESS);
  uint32_t got[17];
  // A marker past the 16 words the buffer holds: a read that trusted the caller's count would
  // overwrite it.
  got[16] = 0xDEADBEEF;
  ASSERT_EQ(quon_read_mbx(vf, got, 17, 0), QUON_SUCCESS);
  EXPECT_EQ(memcmp(got, sent, sizeof(sent)), 0);
  EXPECT_EQ(got[16], 0xDEADBEEFu);
  EXPECT_EQ(vf->mbx.received_count, 1u);
  // The VF's acknowledgement reaches the PF as bit 16 + n.
  EXPECT_EQ(quon_check_for_ack(b.pfHw(), 0), QUON_SUCCESS);
}

TEST(GigMbxPolling, PostedOperationsNeedATimeoutAndLoseItOnExpiry) {
  Board b(kNoAgent);
  b.EnableVfs(1);
  quon_hw *vf = b.OpenVf(0);
  ASSERT_NE(vf, nullptr);
  EXPECT_EQ(vf->mbx.timeout, 0u) << "until the VF reset";
  uint32_t word = 7;
  b.vfModel(0).StartRecording();
  // A zero timeout means the channel is closed, so a posted write fails before it sends anything
  // instead of sending and then not waiting.
  EXPECT_EQ(quon_write_posted_mbx(vf, &word, 1, 0), QUON_ERR_MBX);
  EXPECT_TRUE(Writes(b.vfModel(0).StopRecording()).empty());

  // No acknowledgement comes: three checks, two waits, and the channel is off.
  vf->mbx.timeout = 3;
  b.vfModel(0).StartRecording();
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_poll_for_ack(vf, 0), QUON_ERR_MBX);
  uint64_t took = gigtest::NowUs() - start;
  auto trace = b.vfModel(0).StopRecording();
  EXPECT_EQ(trace.size(), 3u);
  for (const auto &t : trace) EXPECT_TRUE(!t.write && t.offset == kVfMailbox);
  // Check, wait, check, wait, check: the two waits of about 500 us give at least 1000 us, and a
  // third wait after the last check would reach 1500.
  EXPECT_GE(took, 1000u);
  EXPECT_LT(took, 1500u);
  EXPECT_EQ(vf->mbx.timeout, 0u);
}

TEST(GigMbxIndications, AVfKeepsWhatAReadCleared) {
  Board b(kNoAgent);
  b.EnableVfs(1);
  quon_hw *vf = b.OpenVf(0);
  ASSERT_NE(vf, nullptr);
  uint32_t word = 0x20000000;
  ASSERT_EQ(quon_write_mbx(b.pfHw(), &word, 1, 0), QUON_SUCCESS);
  // Reading the VF's mailbox register clears its indication bits, so the helper keeps them in
  // software. Without that, any read made for another reason would lose the message.
  EXPECT_NE(quon_read_mbx_ctrl_vf(vf) & QUON_VMAILBOX_PFSTS, 0u);
  EXPECT_EQ(b.vfModel(0).Peek(kVfMailbox) & QUON_VMAILBOX_PFSTS, 0u) << "the read cleared it";
  EXPECT_EQ(quon_check_for_msg(vf, 0), QUON_SUCCESS);
  // The first check consumed the kept bit, so one message is reported and counted once.
  EXPECT_EQ(quon_check_for_msg(vf, 0), QUON_ERR_MBX);
  EXPECT_EQ(vf->mbx.request_count, 1u);
}

TEST(GigMbxIndications, APfCheckClearsOnlyItsVfsBit) {
  Board b(kNoAgent);
  quon_hw *pf = b.pfHw();
  // Every VF has a message and an acknowledgement pending. The checks for VF 3 must leave
  // 0xFFFFFFF7, then 0xFFF7FFF7; clearing more would drop other VFs' requests.
  b.pf().f().Poke(kRequests, 0xFFFFFFFFu);
  EXPECT_EQ(quon_check_for_msg(pf, 3), QUON_SUCCESS);
  EXPECT_EQ(b.pf().f().Peek(kRequests), ~(1u << 3));
  EXPECT_EQ(quon_check_for_ack(pf, 3), QUON_SUCCESS);
  EXPECT_EQ(b.pf().f().Peek(kRequests), ~(1u << 3 | 1u << 19));
  EXPECT_EQ(quon_check_for_msg(pf, 3), QUON_ERR_MBX);
  // A VF reset shows once in the PF's reset indications.
  b.pf().f().Poke(0x0C88, 1u << 2);
  EXPECT_EQ(quon_check_for_rst(pf, 2), QUON_SUCCESS);
  EXPECT_EQ(quon_check_for_rst(pf, 2), QUON_ERR_MBX);
  EXPECT_EQ(pf->mbx.reset_count, 1u);
}

TEST(GigMbxIndications, APfRefusesIdsPastItsSixteenVfs) {
  Board b(kNoAgent);
  quon_hw *pf = b.pfHw();
  uint32_t words[2] = {0x11, 0x22};
  // 16 is the first id out of range; its message bit would be VF 0's acknowledgement bit. 0xFFFF
  // is the largest the type holds.
  for (uint16_t id : {uint16_t(16), uint16_t(31), uint16_t(0xFFFF)}) {
    SCOPED_TRACE(id);
    b.pf().f().StartRecording();
    EXPECT_EQ(quon_write_mbx(pf, words, 2, id), QUON_ERR_MBX);
    EXPECT_EQ(quon_read_mbx(pf, words, 2, id), QUON_ERR_MBX);
    EXPECT_EQ(quon_check_for_msg(pf, id), QUON_ERR_MBX);
    EXPECT_EQ(quon_check_for_ack(pf, id), QUON_ERR_MBX);
    EXPECT_EQ(quon_check_for_rst(pf, id), QUON_ERR_MBX);
    EXPECT_TRUE(b.pf().f().StopRecording().empty()) << "no register touched";
  }
}

TEST(GigMbxLocks, TheBufferIsOneSidesAtATime) {
  Board b(kNoAgent);
  b.EnableVfs(2);
  quon_hw *vf = b.OpenVf(1);
  ASSERT_NE(vf, nullptr);
  uint32_t words[2] = {0x11, 0x22};
  // A VF has just one mailbox and passes 0 even as VF 1; the PF's calls name the VF by its id.
  ASSERT_EQ(quon_write_mbx(vf, words, 2, 0), QUON_SUCCESS);
  EXPECT_EQ(b.pf().f().Peek(kRequests), 1u << 1);
  uint32_t got[2] = {};
  ASSERT_EQ(quon_check_for_msg(b.pfHw(), 1), QUON_SUCCESS);
  // The PF's read also acknowledges, which is what the VF's check for an acknowledgement finds
  // below.
  ASSERT_EQ(quon_read_mbx(b.pfHw(), got, 2, 1), QUON_SUCCESS);
  EXPECT_EQ(got[0], 0x11u);
  EXPECT_EQ(got[1], 0x22u);
  EXPECT_EQ(quon_check_for_ack(vf, 0), QUON_SUCCESS);

  // While the VF holds its buffer the PF neither writes nor posts.
  b.vfModel(1).Poke(kVfMailbox, QUON_VMAILBOX_VFU);
  b.pf().f().StartRecording();
  EXPECT_EQ(quon_write_mbx(b.pfHw(), words, 2, 1), QUON_ERR_MBX);
  for (const auto &t : Writes(b.pf().f().StopRecording())) EXPECT_EQ(t.offset, 0x0C04u) << "only the lock request";
  EXPECT_EQ(b.vfModel(1).Peek(kVfMailbox) & QUON_VMAILBOX_PFSTS, 0u);
  // And the other way round.
  b.vfModel(1).Poke(kVfMailbox, 0);
  // 0x0C04 is the PF's mailbox register for VF 1, one 32-bit register per VF from 0x0C00.
  b.pf().f().Poke(0x0C04, QUON_PMAILBOX_PFU);
  EXPECT_EQ(quon_write_mbx(vf, words, 2, 0), QUON_ERR_MBX);
  // The PF's check above consumed the first request, so zero here means that the refused write
  // raised no new one.
  EXPECT_EQ(b.pf().f().Peek(kRequests), 0u);
}

TEST(GigMbxSetUp, OnlyThreePfGenerationsGetTheMailbox) {
  quon_hw hw{};
  const struct {
    quon_mac_type type;
    bool mailbox;
  } cases[] = {{quon_yamsi_a, false}, {quon_yamsi_b, true}, {quon_yamsi_c, false}, {quon_yamsi_d, true}, {quon_yamsi_e, true}};
  for (const auto &c : cases) {
    // Clears the previous case's operations and size, which would otherwise make an unsupported
    // generation appear to have a mailbox.
    memset(&hw, 0, sizeof(hw));
    hw.mac.type = c.type;
    quon_init_mbx_ops_generic(&hw);
    // Succeeds for unsupported generations too, so the return value does not tell whether there is
    // a mailbox; a size of 0 does.
    EXPECT_EQ(quon_init_mbx_params_pf(&hw), QUON_SUCCESS);
    EXPECT_EQ(hw.mbx.ops.read == quon_read_mbx_pf, c.mailbox) << c.type;
    EXPECT_EQ(hw.mbx.size, c.mailbox ? 16 : 0) << c.type;
  }
}

}  // namespace
