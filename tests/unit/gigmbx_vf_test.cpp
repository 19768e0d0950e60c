// The virtual functions' generation against the server controller's model,
// whose stand-in for the PF driver answers the requests: the reset
// handshake and its address, the address, multicast and promiscuous
// requests, and the link check.
#include "gigmbx_fixture.h"

namespace {

using gigmbx::Board;
namespace gb = sim::nic::gigabit;

constexpr uint8_t kGiven[6] = {0x02, 0x00, 0x00, 0x01, 0x02, 0x03};

// VF 0 after its reset handshake, with kGiven as its permanent address.
quon_hw *ResetVf(Board &b) {
  b.EnableVfs(1);
  b.GiveAddress(0, kGiven);
  quon_hw *vf = b.OpenVf(0);
  if (vf != nullptr && quon_reset_hw(vf) != QUON_SUCCESS) vf = nullptr;
  return vf;
}

TEST(GigMbxVfReset, TheHandshakeDeliversTheAddressThePfChose) {
  Board b;
  b.EnableVfs(2);
  b.GiveAddress(1, kGiven);
  quon_hw *vf = b.OpenVf(1);
  ASSERT_NE(vf, nullptr);
  EXPECT_EQ(vf->phy.type, 14u);
  EXPECT_EQ(vf->nvm.type, quon_nvm_none);
  EXPECT_EQ(quon_acquire_phy(vf), QUON_ERR_PHY);
  ASSERT_EQ(quon_reset_hw(vf), QUON_SUCCESS);
  EXPECT_EQ(memcmp(vf->mac.permanent_addr, kGiven, 6), 0);
  EXPECT_EQ(vf->mbx.timeout, 2000u);
  // The PF saw the function reset and one reset request.
  EXPECT_EQ(b.pf().f().Peek(0x0C88), 1u << 1);
  ASSERT_EQ(gb::MailboxRequests(b.pf().f()).size(), 1u);
  EXPECT_EQ(gb::MailboxRequests(b.pf().f())[0][0], 1u);
}

TEST(GigMbxVfReset, ARefusedResetKeepsTheOldAddress) {
  Board b;
  b.EnableVfs(1);
  quon_hw *vf = b.OpenVf(0);
  ASSERT_NE(vf, nullptr);
  memcpy(vf->mac.permanent_addr, kGiven, 6);
  // No address given to VF 0: the PF answers with NACK and code 1.
  b.pf().f().Poke(0x05404, 0);
  EXPECT_EQ(quon_reset_hw(vf), QUON_ERR_MAC_INIT);
  EXPECT_EQ(memcmp(vf->mac.permanent_addr, kGiven, 6), 0);
}

TEST(GigMbxVfRequests, AddressRefusedFallsBackToThePermanentOne) {
  Board b;
  quon_hw *vf = ResetVf(b);
  ASSERT_NE(vf, nullptr);
  uint8_t wanted[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  memcpy(vf->mac.addr, wanted, 6);
  EXPECT_EQ(quon_init_hw(vf), QUON_SUCCESS);
  EXPECT_EQ(memcmp(vf->mac.addr, wanted, 6), 0) << "accepted";
  EXPECT_EQ(b.pf().f().Peek(0x05400), 0xCCBBAA02u);
  const auto &sent = gb::MailboxRequests(b.pf().f()).back();
  EXPECT_EQ(sent[0], 2u);
  EXPECT_EQ(sent[2], 0xEEDDu);
  // A group address is refused and the permanent one comes back.
  uint8_t group[6] = {0x01, 0, 0x5E, 0, 0, 1};
  memcpy(vf->mac.addr, group, 6);
  quon_rar_set(vf, vf->mac.addr, 0);
  EXPECT_EQ(memcmp(vf->mac.addr, kGiven, 6), 0);
}

TEST(GigMbxVfRequests, MulticastListsAsHashes) {
  Board b;
  quon_hw *vf = ResetVf(b);
  ASSERT_NE(vf, nullptr);
  const uint8_t one[6] = {0x01, 0x00, 0x5E, 0x00, 0xAB, 0xCD};
  EXPECT_EQ(quon_hash_mc_addr_vf(vf, one), 0xCDAu);

  std::vector<uint8_t> list(31 * 6);
  for (uint32_t i = 0; i < 31; ++i) memcpy(&list[6 * i], one, 6), list[6 * i + 5] = (uint8_t)i;
  const struct {
    uint32_t count, word0;
  } cases[] = {{31, 3 | 30 << 16 | 0x800000}, {30, 3 | 30 << 16}, {0, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.count);
    quon_update_mc_addr_list(vf, list.data(), c.count);
    const auto &sent = gb::MailboxRequests(b.pf().f()).back();
    EXPECT_EQ(sent[0], c.word0);
    uint32_t hashes = c.count > 30 ? 30 : c.count;
    for (uint32_t i = 0; i < 30; ++i) {
      uint32_t entry = (sent[1 + i / 2] >> (16 * (i % 2))) & 0xFFFF;
      EXPECT_EQ(entry, i < hashes ? (0xA | i << 4) : 0u) << i;
    }
  }
}

TEST(GigMbxVfRequests, PromiscuousModes) {
  Board b;
  quon_hw *vf = ResetVf(b);
  ASSERT_NE(vf, nullptr);
  size_t before = gb::MailboxRequests(b.pf().f()).size();
  EXPECT_EQ(quon_request_promisc_vf(vf, 4), QUON_ERR_MAC_INIT);
  EXPECT_EQ(gb::MailboxRequests(b.pf().f()).size(), before) << "nothing sent";
  EXPECT_EQ(quon_request_promisc_vf(vf, 3), QUON_SUCCESS);
  EXPECT_EQ(gb::MailboxRequests(b.pf().f()).back()[0], 0x30006u);
  EXPECT_EQ(quon_request_vlan_vf(vf, 100, true), QUON_SUCCESS);
  EXPECT_EQ(gb::MailboxRequests(b.pf().f()).back()[0], 0x10004u);
  EXPECT_EQ(gb::MailboxRequests(b.pf().f()).back()[1], 100u);
  EXPECT_EQ(quon_request_max_frame_vf(vf, 9018), QUON_SUCCESS);
  EXPECT_EQ(gb::MailboxRequests(b.pf().f()).back()[1], 9018u);
}

TEST(GigMbxVfLink, ConfirmedOnlyByThePfsReadyMessage) {
  Board b("gigabit.pf_agent = 0\n");
  b.EnableVfs(1);
  quon_hw *vf = b.OpenVf(0);
  ASSERT_NE(vf, nullptr);
  // Before a reset (no timeout) the link needs confirming; while the PF's
  // link is down the check keeps asking.
  b.pf().f().Poke(0x0008, 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(quon_check_for_link(vf), QUON_SUCCESS);
    EXPECT_TRUE(vf->mac.link_check_pending);
  }
  // Link up, then the PF's ready word confirms it.
  vf->mbx.timeout = 2000;
  b.pf().f().Poke(0x0008, 0x83);
  uint32_t ready = QUON_VT_MSGTYPE_CTS;
  ASSERT_EQ(quon_write_mbx(b.pfHw(), &ready, 1, 0), QUON_SUCCESS);
  EXPECT_EQ(quon_check_for_link(vf), QUON_SUCCESS);
  EXPECT_FALSE(vf->mac.link_check_pending);
  uint16_t speed = 0, duplex = 0;
  EXPECT_EQ(quon_get_speed_and_duplex(vf, &speed, &duplex), QUON_SUCCESS);
  EXPECT_EQ(speed, 1000);
  EXPECT_EQ(duplex, 2);
  // An error word from the PF.
  vf->mac.link_check_pending = true;
  uint32_t error = QUON_VT_MSGTYPE_NACK;
  ASSERT_EQ(quon_write_mbx(b.pfHw(), &error, 1, 0), QUON_SUCCESS);
  EXPECT_EQ(quon_check_for_link(vf), QUON_ERR_MAC_INIT);
}

TEST(GigMbxVfReset, AResetThatNeverFinishesFailsAfterTwoHundredWaits) {
  Board b("fault.gigabit.vf_reset_stuck = 1\n");
  b.EnableVfs(1);
  b.GiveAddress(0, kGiven);
  quon_hw *vf = b.OpenVf(0);
  ASSERT_NE(vf, nullptr);
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_reset_hw(vf), QUON_ERR_MAC_INIT);
  EXPECT_GE(gigtest::NowUs() - start, 1000u) << "200 waits of 5 us";
  EXPECT_EQ(vf->mbx.timeout, 0u) << "the channel stays closed";
  EXPECT_TRUE(gb::MailboxRequests(b.pf().f()).empty()) << "no reset request sent";
}

TEST(GigMbxVfLink, AReadyWordWithTheChannelClosedIsAnError) {
  Board b("gigabit.pf_agent = 0\n");
  b.EnableVfs(1);
  quon_hw *vf = b.OpenVf(0);
  ASSERT_NE(vf, nullptr);
  b.pf().f().Poke(0x0008, 0x83);
  uint32_t ready = QUON_VT_MSGTYPE_CTS;
  ASSERT_EQ(quon_write_mbx(b.pfHw(), &ready, 1, 0), QUON_SUCCESS);
  EXPECT_EQ(vf->mbx.timeout, 0u);
  EXPECT_EQ(quon_check_for_link(vf), QUON_ERR_MAC_INIT);
  EXPECT_TRUE(vf->mac.link_check_pending);
}

}  // namespace
