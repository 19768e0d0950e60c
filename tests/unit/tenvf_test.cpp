// Virtual functions of the 10-gigabit family: the register map, the
// multicast hash, opening one through its parent after enabling, the
// reset handshake with the physical function's driver, the requests and
// their replies, link, statistics and the mailbox slots.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "adapters/tengig/shared/zorb_api.h"
#include "adapters/tengig/shared/zorb_vf.h"
#include "adapters/tengig/zorb_virt.h"
#include "platform/sim/nic/tengig/vf.h"
#include "ten_fixture.h"
#include "testbed_trace.h"

namespace {

using tentest::kGenerations;
using sim::nic::tengig::VfAgentOf;

TEST(TenVfMap, VirtualOffsetsReachThePhysicalFunctionsRegisters) {
  struct Case {
    uint32_t offset, vf, expected;
  } cases[] = {
      {0x1018, 5, 0x1518},           // receive queue 0's tail of function 5
      {0x1010, 15, 0x1F10},          // queue 60, still in the low block
      {0x1010 + 64 * 3, 16, 0xD0D0},  // queue 67, in the high block
      {0x2018, 63, 0x9F18},
      {0x2038, 1, 0x6138},           // head write-back
      {0x0000, 3, 0x030C},
      {0x02FC, 5, 0x4C14},
      {0x0200, 2, 0x13080},
      {0x023C, 2, 0x130BC},          // the buffer's last word stays in the buffer
      {0x0010, 9, 0x42A4},
      {0x0008, 9, 0x0008},
      {0x010C, 4, 0x0E10},
      {0x101C, 2, 0x109C},
      {0x1034, 1, 0xD05C},
      {0x2020, 4, 0x8420},
      {0x2024, 4, 0x8424},
      {0x5000, 7, 0x5000},           // not a function's register
      {0x1030, 7, 0x1030},
      {0x2014, 7, 0x2014},
  };
  for (const Case &c : cases)
    EXPECT_EQ(zorb_get_vf_register_offset(c.offset, c.vf), c.expected) << std::hex << c.offset << " vf " << c.vf;
}

TEST(TenVfMap, MulticastHashByFilterType) {
  const uint8_t mdns[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB};
  const uint8_t other[6] = {0x01, 0x00, 0x5E, 0x7F, 0xA5, 0x3C};
  zorb_hw hw = {};
  struct Case {
    int32_t type;
    uint32_t mdns, other;
  } cases[] = {{0, 0xFB0, 0x3CA}, {1, 0xF60, 0x794}, {2, 0xEC0, 0xF29}, {3, 0xB00, 0xCA5}, {4, 0, 0}};
  for (const Case &c : cases) {
    hw.mac.mc_filter_type = c.type;
    EXPECT_EQ(zorb_mta_vector(&hw, mdns), c.mdns) << c.type;
    EXPECT_EQ(zorb_mta_vector(&hw, other), c.other) << c.type;
  }
}

class TenVf : public tentest::Board {
 protected:
  TenVf() : Board("nic.1.sriov = 40 10ed 180 2\n") {}
  sim::nic::Function &F() { return Model(kGenerations[1]); }

  // Enables eight functions on the hamli function and opens function i.
  ZYL_ADAPTER *OpenVf(uint32_t i, uint32_t flags = 0, ZYL_STATUS expect = 0) {
    ZYL_ADAPTER *pf = Open(kGenerations[1]);
    EXPECT_EQ(ZylEnableVirtualDevices(pf, 8, 1), 0u);
    uint32_t count = 8;
    std::vector<ZylDeviceLocation> list(count);
    EXPECT_EQ(ZylGetVirtualFunctionList(pf, list.data(), &count), 0u);
    location_ = list[i];
    ZYL_ADAPTER *vf = nullptr;
    EXPECT_EQ(ZylInitializeAdapter(&location_, nullptr, &vf, flags), expect);
    if (vf != nullptr) open_.push_back(vf);
    return vf;
  }
  // What the physical function gave function i: its receive-address entry.
  std::vector<uint8_t> AddressOf(uint32_t i) {
    uint32_t at = (i + 1 < 16 ? 0x5400 : 0xA200) + 8 * (i + 1), low = F().Peek(at), high = F().Peek(at + 4);
    return {(uint8_t)low, (uint8_t)(low >> 8), (uint8_t)(low >> 16), (uint8_t)(low >> 24), (uint8_t)high,
            (uint8_t)(high >> 8)};
  }
  ZylDeviceLocation location_ = {};
};

TEST_F(TenVf, OpensThroughItsParentAndTranslatesEveryRegister) {
  ZYL_ADAPTER *vf = OpenVf(5);
  ASSERT_NE(vf, nullptr);
  EXPECT_EQ(vf->MacType, 0x30064u);
  EXPECT_EQ(vf->DeviceId, 0x10ED);
  EXPECT_EQ(ZylZorbVirt(vf)->VfNumber, 21u);
  EXPECT_EQ(ZylZorbVfIndex(vf), 5u);
  EXPECT_EQ(ZylGetAdapterModule(vf), 3);
  EXPECT_EQ(ZylGetTransmitQueueCount(vf), 1u);
  // Function 5's receive tail is the parent's 0x1518, both ways.
  F().Poke(0x1518, 0x1234);
  uint32_t value = 0;
  ASSERT_EQ(ZylReadMacRegister32(vf, 0x1018, &value), 0u);
  EXPECT_EQ(value, 0x1234u);
  ASSERT_EQ(ZylWriteMacRegister32(vf, 0x1018, 0x3F), 0u);
  EXPECT_EQ(F().Peek(0x1518), 0x3Fu);
  // Its address is the one the parent put in entry 6.
  uint8_t mac[6] = {};
  ASSERT_EQ(ZylReadAdapterMacAddress(vf, mac), 0u);
  EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), AddressOf(5));
  EXPECT_EQ(ZylInitializeOffloadCapabilities(vf), 0u);
  EXPECT_EQ(ZylGetOffloadCapabilities(vf), 0x2055u);
}

// A function's slots: its own operations, the physical function's data
// path (loading frames too, but no tail update), and nothing else.
TEST_F(TenVf, FillsExactlyItsSlots) {
  ZYL_ADAPTER *vf = OpenVf(1);
  ASSERT_NE(vf, nullptr);
  std::set<uint32_t> expected = {37,  38,  39,  40,  41,  51,  54,  88,  89,  90,  100, 101, 106, 107,
                                 111, 112, 113, 171, 173, 179, 189, 190, 197, 211, 225, 239, 240, 241,
                                 50,  108, 217, 80,  82,  83,  84,  182, 183, 184, 185, 192, 193, 194,
                                 195, 198, 199, 202, 204, 250};
  for (uint32_t s = 91; s <= 99; ++s) expected.insert(s);
  for (uint32_t s = 102; s <= 105; ++s) expected.insert(s);
  EXPECT_TRUE(tentest::SameSlots(expected, tentest::FilledSlots(vf)));
}

TEST_F(TenVf, DeviceInformationNeedsAVirtualLocationAndAParentWithFunctions) {
  ZYL_ADAPTER *pf = Open(kGenerations[1]);
  ZylDeviceLocation l = {};
  l.Packed = ZylLocationPacked(&pf->Location);
  l.Signature = kZylLocationSignature;
  l.Virtual.ParentPacked = l.Packed;
  l.Virtual.ModuleIndex = 3;
  ZYL_DEVICE d = {};
  EXPECT_EQ(_ZylZorbVirtGetDeviceInformation(l, &d), 0xC86A4002u);  // not a virtual function
  l.Virtual.Kind = 1;
  ASSERT_EQ(_ZylZorbVirtGetDeviceInformation(l, &d), 0u);
  EXPECT_EQ((uint32_t)d.DeviceId, 0x10EDu);
  EXPECT_EQ((uint32_t)d.Class, 2u);  // a copy: the record is packed
  EXPECT_EQ((uint32_t)d.BarCount, 2u);
  ZYL_ADAPTER *bolsk = Open(kGenerations[2]);
  l.Virtual.ParentPacked = ZylLocationPacked(&bolsk->Location);
  ASSERT_EQ(_ZylZorbVirtGetDeviceInformation(l, &d), 0u);
  EXPECT_EQ((uint32_t)d.DeviceId, 0x1515u);
  ZYL_ADAPTER *gorsi = Open(kGenerations[0]);
  l.Virtual.ParentPacked = ZylLocationPacked(&gorsi->Location);
  EXPECT_EQ(_ZylZorbVirtGetDeviceInformation(l, &d), 0xC86A4002u);
}

TEST_F(TenVf, StartResetsTheFunctionAndTakesTheAddressFromTheReply) {
  ZYL_ADAPTER *vf = OpenVf(2, 0x40000000);
  ASSERT_NE(vf, nullptr);
  VfAgentOf(F()).mcFilterType = 2;
  ASSERT_EQ(ZylStartAdapter(vf), 0u);
  zorb_hw *hw = ZylZorbHw(vf);
  EXPECT_EQ(std::vector<uint8_t>(hw->mac.perm_addr, hw->mac.perm_addr + 6), AddressOf(2));
  EXPECT_EQ(std::vector<uint8_t>(hw->mac.addr, hw->mac.addr + 6), AddressOf(2));
  EXPECT_EQ(hw->mac.mc_filter_type, 2);
  EXPECT_EQ(hw->mbx.timeout, 2000);
  ASSERT_EQ(VfAgentOf(F()).seen[2].size(), 1u);
  EXPECT_EQ(VfAgentOf(F()).seen[2][0][0], 1u);
  // Started once: a second start touches nothing.
  F().StartRecording();
  EXPECT_EQ(ZylStartAdapter(vf), 0u);
  EXPECT_TRUE(F().StopRecording().empty());
}

TEST_F(TenVf, ResetFailuresOfBothForms) {
  ZYL_ADAPTER *vf = OpenVf(1);
  ASSERT_NE(vf, nullptr);
  zorb_hw *hw = ZylZorbHw(vf);
  uint8_t before[6] = {1, 2, 3, 4, 5, 6};
  memcpy(hw->mac.perm_addr, before, 6);
  // Refused: the module's handshake fails; the shared code's takes the
  // address the negative acknowledge carries and succeeds.
  VfAgentOf(F()).header[1] = 0x40000001;
  EXPECT_EQ(_ZylZorbVirtResetFunction(vf), 0xC86A2006u);
  hw->mac.no_phy = false;
  EXPECT_EQ(zorb_reset_hw_vf(hw), 0);
  EXPECT_EQ(std::vector<uint8_t>(hw->mac.perm_addr, hw->mac.perm_addr + 6), AddressOf(1));
  // An answer of another type fails and keeps the address it had.
  memcpy(hw->mac.perm_addr, before, 6);
  VfAgentOf(F()).header[1] = 0x80000002;
  EXPECT_EQ(zorb_reset_hw_vf(hw), ZORB_ERR_INVALID_MAC_ADDR);
  EXPECT_EQ(memcmp(hw->mac.perm_addr, before, 6), 0);
  // Nobody answers.
  VfAgentOf(F()).header.clear();
  VfAgentOf(F()).silent = true;
  EXPECT_EQ(_ZylZorbVirtResetFunction(vf), 0xC86A2006u);
  EXPECT_EQ(zorb_reset_hw_vf(hw), ZORB_ERR_MBX);
  // A reset that never leaves its in-progress state.
  hw->mac.no_phy = true;
  F().Poke(0x4C00 + 4 * 1, 1u << 6);
  EXPECT_EQ(zorb_reset_hw_vf(hw), ZORB_ERR_RESET_FAILED);
  F().Poke(0x4C00 + 4 * 1, 0);
  // Answered: the shared code's reset loads the address.
  VfAgentOf(F()).silent = false;
  EXPECT_EQ(zorb_reset_hw_vf(hw), 0);
  EXPECT_EQ(std::vector<uint8_t>(hw->mac.perm_addr, hw->mac.perm_addr + 6), AddressOf(1));
}

uint8_t *NextAddress(zorb_hw *, uint8_t **cursor, uint32_t *pool) {
  uint8_t *address = *cursor;
  *cursor += 6;
  *pool = 0;
  return address;
}

TEST_F(TenVf, RequestsAndTheirReplies) {
  ZYL_ADAPTER *vf = OpenVf(3);
  ASSERT_NE(vf, nullptr);
  zorb_hw *hw = ZylZorbHw(vf);
  uint8_t wanted[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  // Before the reset the mailbox is not usable.
  EXPECT_EQ(zorb_set_rar_vf(hw, 0, wanted, 0, 1), ZORB_ERR_MBX);
  ASSERT_EQ(zorb_reset_hw_vf(hw), 0);
  auto &agent = VfAgentOf(F());
  auto last = [&] { return agent.seen[3].back(); };

  EXPECT_EQ(zorb_set_rar_vf(hw, 0, wanted, 0, 1), 0);
  EXPECT_EQ(last()[0], 2u);
  EXPECT_EQ(last()[1], 0x33221102u);
  EXPECT_EQ(last()[2] & 0xFFFF, 0x5544u);
  memcpy(hw->mac.addr, wanted, 6);
  agent.header[2] = 0x60000002;  // refused, clear to send
  EXPECT_EQ(zorb_set_rar_vf(hw, 0, wanted, 0, 1), 0);
  EXPECT_EQ(memcmp(hw->mac.addr, hw->mac.perm_addr, 6), 0);

  EXPECT_EQ(zorb_set_uc_addr_vf(hw, 2, wanted), 0);
  EXPECT_EQ(last()[0], 6u | 2u << 16);
  agent.header[6] = 0x60000006;
  EXPECT_EQ(zorb_set_uc_addr_vf(hw, 2, wanted), ZORB_ERR_OUT_OF_MEM);

  EXPECT_EQ(zorb_set_vfta_vf(hw, 100, 0, true), 0);
  EXPECT_EQ(last()[0], 4u | 1u << 16);
  EXPECT_EQ(last()[1], 100u);
  agent.header[4] = 0x40000004;
  EXPECT_EQ(zorb_set_vfta_vf(hw, 100, 0, false), 0x40000000);

  agent.header.clear();
  EXPECT_EQ(zorb_negotiate_api_version_vf(hw, 2), 0);
  EXPECT_EQ(hw->api_version, 2);
  agent.header[8] = 0x40000008;
  EXPECT_EQ(zorb_negotiate_api_version_vf(hw, 3), ZORB_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(hw->api_version, 2);
  EXPECT_EQ(zorb_send_word_msg_vf(hw, 0x5EE), 0);
  EXPECT_EQ(last()[0], 5u);
  EXPECT_EQ(last()[1], 0x5EEu);

  // 31 addresses: 30 hashes go, the last address is dropped.
  hw->mac.mc_filter_type = 0;
  std::vector<uint8_t> list;
  for (uint32_t i = 0; i < 31; ++i) {
    uint8_t a[6] = {0x01, 0x00, 0x5E, 0x00, (uint8_t)(i << 4), (uint8_t)i};
    list.insert(list.end(), a, a + 6);
  }
  EXPECT_EQ(zorb_update_mc_addr_list_vf(hw, list.data(), 31, NextAddress, true), 0);
  std::vector<uint32_t> sent = last();
  EXPECT_EQ(sent[0], 3u | 30u << 16);
  for (uint32_t i = 0; i < 30; ++i) EXPECT_EQ((sent[1 + i / 2] >> (16 * (i % 2))) & 0xFFFF, (i << 4 | (i & 0xF)) & 0xFFF) << i;
}

TEST_F(TenVf, LinkCheckWaitsForTheResetAndTheParentsLink) {
  ZYL_ADAPTER *vf = OpenVf(0);
  ASSERT_NE(vf, nullptr);
  zorb_hw *hw = ZylZorbHw(vf);
  zorb_link_speed speed = 0;
  bool up = true;
  EXPECT_EQ(zorb_check_link_vf(hw, &speed, &up, false), 0);  // mailbox not usable yet
  EXPECT_FALSE(up);
  ASSERT_EQ(zorb_reset_hw_vf(hw), 0);
  uint8_t any[6] = {2, 0, 0, 0, 0, 1};
  ASSERT_EQ(zorb_set_rar_vf(hw, 0, any, 0, 1), 0);  // leaves a clear-to-send reply behind
  EXPECT_EQ(zorb_check_link_vf(hw, &speed, &up, false), 0);
  EXPECT_TRUE(up);
  EXPECT_EQ(speed, ZORB_LINK_SPEED_10GB_FULL);
  ZylLinkState state = {};
  ASSERT_EQ(ZylGetLinkState(vf, &state), 0u);
  EXPECT_EQ(state.LinkEstablished, 1);
  EXPECT_EQ(state.LinkSpeedDuplex, 0x80u);
  EXPECT_EQ(state.MediaType, 5u);
}

TEST_F(TenVf, StatisticsFoldWrapsAndNeedRoom) {
  ZYL_ADAPTER *vf = OpenVf(4);
  ASSERT_NE(vf, nullptr);
  F().Poke(0x8300 + 4 * 4, 0xFFFFFFF0);  // function 4's packets sent
  ASSERT_EQ(ZylUpdateStatistics(vf, 1, 0), 0u);
  F().Poke(0x8300 + 4 * 4, 0x10);
  ASSERT_EQ(ZylUpdateStatistics(vf, 1, 0), 0u);
  EXPECT_EQ(ZylZorbInterface(vf)->Statistics[81], 0x100000010u);
  EXPECT_EQ(ZylZorbVirt(vf)->WrapCounts[1], 1u);
  std::vector<uint8_t> small(1000), whole(1600);
  EXPECT_EQ(ZylGetStatistics(vf, small.data(), 1000), 0xC86A0002u);
  EXPECT_EQ(ZylGetStatistics(vf, nullptr, 1600), 1u);
  EXPECT_EQ(ZylGetStatistics(vf, whole.data(), 1600), 0u);
}

struct Message {
  uint16_t id, size;
  uint32_t words[16];
};

TEST_F(TenVf, MailboxSlotsTalkToTheParent) {
  ZYL_ADAPTER *vf = OpenVf(6);
  ASSERT_NE(vf, nullptr);
  ZYL_ADAPTER *pf = open_.front();
  Message out = {0, 2, {0x77, 0x88}};
  EXPECT_EQ(ZylWriteMailbox(vf, &out), 0u);
  EXPECT_EQ(VfAgentOf(F()).seen[6].back()[1], 0x88u);
  // The parent's own mailbox slot posts; the function reads it.
  Message down = {6, 2, {0xAB, 0xCD}};
  ASSERT_EQ(ZylWriteMailbox(pf, &down), 0u);
  Message in = {0, 2, {}};
  ASSERT_EQ(ZylReadMailbox(vf, &in), 0u);
  EXPECT_EQ(in.words[0], 0xABu);
  EXPECT_EQ(in.words[1], 0xCDu);
  // Nobody acknowledges: a time-out after 1000 checks, 5 ms apart.
  VfAgentOf(F()).silent = true;
  uint64_t start = F().NowNs();
  EXPECT_EQ(ZylWriteMailbox(vf, &out), 0xC86A0004u);
  EXPECT_GE(F().NowNs() - start, 4'995'000'000u);
  EXPECT_EQ(ZylReadMailbox(vf, &in), 0xC86A0004u);
}

TEST_F(TenVf, StartWithQueuesProgramsTheFunctionsQueueZero) {
  ZYL_ADAPTER *vf = OpenVf(5, 0x80000000u | 0x01000000u);
  ASSERT_NE(vf, nullptr);
  ASSERT_EQ(ZylStartAdapter(vf), 0u);
  // Function 5's queue 0 is the parent's queue 20.
  const uint32_t rx = 0x1000 + 64 * 20, tx = 0x6000 + 64 * 20;
  uint32_t length = F().Peek(rx + 0x08);
  ASSERT_NE(length, 0u);
  EXPECT_EQ(F().Peek(rx + 0x18), length / 16 - 1);  // the tail at 0x1518
  EXPECT_NE(F().Peek(rx + 0x28) & (1u << 25), 0u);
  EXPECT_EQ(F().Peek(rx + 0x14) & 0x3F, 16u);        // 16 KB buffers
  EXPECT_EQ((F().Peek(rx + 0x14) >> 25) & 7, 1u);     // advanced descriptors
  EXPECT_EQ(F().Peek(0xF000 + 4 * 5) & 0x19000000u, 0x19000000u);
  EXPECT_NE(F().Peek(tx + 0x08), 0u);
  EXPECT_EQ(ZylSetTransmitUnit(vf, 1), 0u);
  EXPECT_TRUE(ZylIsQueueEnabled(vf, 0, 1));
  EXPECT_EQ(ZylSetTxDescriptorType(vf, 0), 0u);
  ZylQueueInfo info = {};
  ASSERT_EQ(ZylGetTransmitQueueInfo(vf, &info), 0u);
  EXPECT_EQ(reinterpret_cast<ZylZorbTxQueue *>(&info)->DescriptorType, 1u);
  ASSERT_EQ(ZylStopAdapter(vf), 0u);
  EXPECT_FALSE(ZylIsQueueEnabled(vf, 0, 1));
  EXPECT_FALSE(ZylIsQueueEnabled(vf, 0, 0));
}

// Stopping is only register writes: interrupts masked, the transmit queue
// flushed, the receive queue's enable cleared, at the function's offsets.
TEST_F(TenVf, StopWritesTheFunctionsOwnRegisters) {
  ZYL_ADAPTER *vf = OpenVf(7);
  ASSERT_NE(vf, nullptr);
  F().Poke(0x1000 + 64 * 28 + 0x28, 1u << 25 | 0x5);
  F().StartRecording();
  ASSERT_EQ(zorb_stop_adapter_vf(ZylZorbHw(vf)), 0);
  using testbed::W;
  EXPECT_TRUE(testbed::SameTrace({W(0x0E1C, 7), W(0x6000 + 64 * 28 + 0x28, 1u << 26), W(0x1000 + 64 * 28 + 0x28, 0x5)},
                                 testbed::Writes(F().StopRecording()), &F()));
  EXPECT_TRUE(ZylZorbHw(vf)->adapter_stopped);
}

// The parent's indirect window: address with the register, the function's
// index and the enable bit, then the data, then the window closed.
TEST_F(TenVf, IndirectRegistersGoThroughTheParentsWindow) {
  ZYL_ADAPTER *vf = OpenVf(5);
  ASSERT_NE(vf, nullptr);
  using testbed::R;
  using testbed::W;
  const uint32_t address = 0x80000000u | 5u << 16 | 0x21u << 2;
  F().StartRecording();
  ASSERT_EQ(_ZylZorbWriteVfIndirectRegister(vf, 0x21, 0xCAFE), 0u);
  EXPECT_TRUE(testbed::SameTrace({W(0x11088, address), W(0x1108C, 0xCAFE), W(0x11088, 0)}, F().StopRecording(), &F()));
  F().Poke(0x1108C, 0x1234);
  F().StartRecording();
  uint32_t value = 0;
  ASSERT_EQ(_ZylZorbReadVfIndirectRegister(vf, 0x21, &value), 0u);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_TRUE(testbed::SameTrace({W(0x11088, address), R(0x1108C, 0x1234), W(0x11088, 0)}, F().StopRecording(), &F()));
  EXPECT_EQ(_ZylZorbReadVfIndirectRegister(vf, 0x21, nullptr), 1u);
}

TEST_F(TenVf, QueueSelectionLinkChangeAndRelease) {
  ZYL_ADAPTER *vf = OpenVf(3);
  ASSERT_NE(vf, nullptr);
  // One queue each way: anything above is refused, each form its own way.
  EXPECT_EQ(vf->Operations.SetCurrentTransmitQueue(vf, 1), 1u);
  EXPECT_EQ(vf->Operations.SetCurrentReceiveQueue(vf, 1), 0xC86A2001u);
  EXPECT_EQ(vf->Operations.SetCurrentReceiveQueue(vf, 0), 0u);  // allocated and set up
  EXPECT_EQ(F().Peek(0x1000 + 64 * 12 + 0x18), F().Peek(0x1000 + 64 * 12 + 0x08) / 16 - 1);
  EXPECT_EQ(vf->Operations.SetCurrentReceiveQueue(vf, 0), 0xC86A2001u);  // already has its ring
  EXPECT_EQ(vf->Operations.SetCurrentTransmitQueue(vf, 0), 0u);
  EXPECT_TRUE(ZylIsQueueEnabled(vf, 0, 1));
  // The whole transmit side's default: queue 0's 32 descriptors, reset and
  // programmed at the function's own queue registers, and the shared buffers.
  ZylZorbTxQueue *tx = ZylZorbTxQueueOf(vf, 0);
  EXPECT_EQ(tx->DescriptorCount, 32u);
  EXPECT_EQ(tx->Count, 32u);
  EXPECT_EQ(F().Peek(0x6000 + 64 * 12 + 0x08), 32u * 16u);
  EXPECT_NE(vf->TransmitBufferPool.Entries, nullptr);
  // The parent's link bit 7, remembered once for every function.
  F().Poke(0x42A4, F().Peek(0x42A4) | 0x80);
  EXPECT_TRUE(ZylCheckLinkStatusChange(vf));
  EXPECT_FALSE(ZylCheckLinkStatusChange(vf));
  // Release gives the parent's handle back too.
  ZYL_ADAPTER *parent = ZylZorbVirt(vf)->Parent;
  ASSERT_TRUE(ZylIsAdapterHandleValid(parent, __FILE__, __LINE__));
  Release(vf);
  EXPECT_FALSE(ZylIsAdapterHandleValid(parent, __FILE__, __LINE__));
}

// A location whose number lies below the first function's names nothing
// behind the parent: refused before any register is touched.
TEST_F(TenVf, ALocationBelowTheFirstFunctionIsRefused) {
  ZYL_ADAPTER *pf = Open(kGenerations[1]);
  ASSERT_EQ(ZylEnableVirtualDevices(pf, 2, 1), 0u);
  uint32_t count = 2;
  ZylDeviceLocation list[2] = {};
  ASSERT_EQ(ZylGetVirtualFunctionList(pf, list, &count), 0u);
  ZylDeviceLocation l = list[0];
  l.Packed = (l.Packed & ~0x7F00u) | 0x12u << 8;  // as a first offset of 0x80 would give
  F().StartRecording();
  ZYL_ADAPTER *vf = nullptr;
  EXPECT_EQ(ZylInitializeAdapter(&l, nullptr, &vf, 0), 0xC86A4002u);
  ASSERT_NE(vf, nullptr);
  EXPECT_EQ(ZylReleaseAdapter(vf), 0u);
  for (const auto &t : F().StopRecording()) EXPECT_FALSE(t.write) << std::hex << t.offset;
}

}  // namespace
