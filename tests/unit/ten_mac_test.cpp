// The 10-gigabit generic MAC operations, receive filters and flow control
// on the register models: where each table entry lives, what the pool and
// VLAN bookkeeping keeps, and the write sequences of the pause set-up and
// the packet-buffer sizing.
#include <set>

#include "ten_fixture.h"

namespace {

using sim::nic::Traced;
using tentest::kGenerations;
using testbed::SameTrace;
using testbed::W;
using testbed::Writes;

// Exercises the generic MAC calls on the second generation's function, mostly by poking the
// registers a call reads and then comparing either the registers it leaves or the exact sequence
// of its writes. The expected sequences pin the order as well as the values, so reordering writes
// in the module shows up here. Settings that do not come from registers, such as queue counts,
// watermarks and the requested pause mode, are put straight into the shared hardware record before
// the call. The adapter is opened anew for each test, so the changes do not carry over.
class TenMac : public tentest::Board {
 protected:
  void SetUp() override {
    adapter_ = Open(kGenerations[1]);
    ASSERT_NE(adapter_, nullptr);
    hw_ = ZylZorbHw(adapter_);
  }
  sim::nic::Function &f_ = Model(1);
  ZYL_ADAPTER *adapter_ = nullptr;
  zorb_hw *hw_ = nullptr;
};

TEST_F(TenMac, BusAndLanFunctionDecode) {
  // The low four bits are the speed code and the bits from 4 up the width: 0x0083 is code 3, 8000,
  // at width 8. Code 5 is unknown and answers 0.
  struct Case {
    uint16_t link;
    uint32_t width, speed;
  } cases[] = {{0x0042, 4, 5000}, {0x0083, 8, 8000}, {0x0011, 1, 2500}, {0x0005, 0, 0}};
  for (const Case &c : cases) {
    zorb_decode_pcie_link_status(hw_, c.link);
    EXPECT_EQ(hw_->bus.width, c.width) << std::hex << c.link;
    EXPECT_EQ(hw_->bus.speed, c.speed) << std::hex << c.link;
    EXPECT_EQ(hw_->bus.type, (uint32_t)zorb_bus_type_pci_express);
  }
  // From the function's link status and its LAN id.
  EXPECT_EQ(zorb_get_bus_info(hw_), 0);
  EXPECT_EQ(hw_->bus.width, 8u);
  EXPECT_EQ(hw_->bus.speed, 5000u);
  EXPECT_EQ(hw_->mac.max_msix_vectors, 64);
  // Ports swapped: the function number's low bit flips, the LAN id stays.
  f_.Poke(0x8, 1u << 2);
  f_.Poke(0x10150, 1u << 30);
  zorb_set_lan_id_multi_port_pcie(hw_);
  // The LAN id is 1 from bit 2 of 0x8; swapped ports give function 1 ^ 1 = 0.
  EXPECT_EQ(hw_->bus.func, 0);
  EXPECT_EQ(hw_->bus.lan_id, 1);
}

TEST_F(TenMac, CompletionTimeoutRangeSetsThePendingPolls) {
  struct Case {
    // Each count is a base with a tenth added: 1300 gives 1430 for code 6. They do not rise
    // throughout, as code 14 gives less than code 13.
    uint16_t code;
    uint32_t polls;
  } cases[] = {{0, 880}, {6, 1430}, {9, 5720}, {10, 22000}, {13, 88000}, {14, 37400}};
  for (const Case &c : cases) {
    ZylWriteAdapterPciConfig16(adapter_, 0xC8, c.code);
    EXPECT_EQ(zorb_pcie_pending_poll_count(hw_), c.polls) << c.code;
  }
}

TEST_F(TenMac, MasterShutDownAsksForADoubleResetWhenTheBusStaysBusy) {
  EXPECT_EQ(zorb_disable_pcie_master(hw_), 0);
  EXPECT_EQ(hw_->mac.flags & ZORB_FLAGS_DOUBLE_RESET_REQUIRED, 0);
  f_.Poke(0x8, 1u << 19);  // master requests still pending
  sim::nic::tengig::StateOf(f_).transactionPending = true;
  EXPECT_EQ(zorb_disable_pcie_master(hw_), ZORB_ERR_MASTER_REQUESTS_PENDING);
  EXPECT_NE(hw_->mac.flags & ZORB_FLAGS_DOUBLE_RESET_REQUIRED, 0);
  sim::nic::tengig::StateOf(f_).transactionPending = false;
  // The test withdraws the pending transactions but not bit 19 of 0x8, and that is enough for
  // success.
  EXPECT_EQ(zorb_disable_pcie_master(hw_), 0);
}

TEST_F(TenMac, LinkStateAndPriorityMapFromTheirRegisters) {
  // Bit 30 is link up and bits 28 and 29 the speed, so 0x60000000 is up with speed code 2, 1 Gb/s.
  f_.Poke(0x42A4, 0x60000000);
  zorb_link_speed speed = 0;
  bool up = false;
  EXPECT_EQ(zorb_check_mac_link_generic(hw_, &speed, &up, false), 0);
  EXPECT_TRUE(up);
  EXPECT_EQ(speed, ZORB_LINK_SPEED_1GB_FULL);
  // Without bit 30 the link is down. The waiting call polls to its limit and still answers 0, so a
  // caller must look at the up flag.
  f_.Poke(0x42A4, 0x30000000);
  uint64_t start = sim::NowNanoseconds();
  EXPECT_EQ(zorb_check_mac_link_generic(hw_, &speed, &up, true), 0);
  EXPECT_FALSE(up);
  EXPECT_GE(sim::NowNanoseconds() - start, 9'000'000'000u);  // 90 waits of 100 ms
  uint32_t map = 0;
  for (uint32_t n = 0; n < 8; ++n) map |= n << (3 * n);
  f_.Poke(0x3020, map);
  uint8_t tc[8] = {};
  zorb_get_rx_up_to_tc_map_generic(hw_, tc);
  for (uint8_t n = 0; n < 8; ++n) EXPECT_EQ(tc[n], n);
}

TEST_F(TenMac, WeightedPacketBuffersGiveTheFirstHalfMore) {
  f_.StartRecording();
  zorb_size_packet_buffers(hw_, 4, 0, ZORB_PBA_STRATEGY_WEIGHTED);
  // Of 512 KB the first two buffers share five eighths, 320 / 2 = 160 KB each; the other 192 KB
  // give 96 KB each.
  std::vector<Traced> expected = {W(0x3C00, 160 << 10), W(0x3C04, 160 << 10), W(0x3C08, 96 << 10),
                                  W(0x3C0C, 96 << 10)};
  for (uint32_t i = 0; i < 4; ++i) {
    // Transmit space is 160 KB / 4 = 40 KB, 0xA000, and the threshold is those 40 less 10.
    expected.push_back(W(0xCC00 + 4 * i, 0xA000));
    expected.push_back(W(0x4950 + 4 * i, 30));
  }
  for (uint32_t i = 4; i < 8; ++i) {
    expected.push_back(W(0x3C00 + 4 * i, 0));
    expected.push_back(W(0xCC00 + 4 * i, 0));
    expected.push_back(W(0x4950 + 4 * i, 0));
  }
  EXPECT_TRUE(SameTrace(expected, Writes(f_.StopRecording())));
}

TEST_F(TenMac, StatisticsAreClearedByReadingOnly) {
  f_.StartRecording();
  EXPECT_EQ(zorb_clear_hw_cntrs_generic(hw_), 0);
  std::vector<Traced> trace = f_.StopRecording();
  EXPECT_TRUE(Writes(trace).empty());
  std::set<uint32_t> seen;
  for (const Traced &t : trace) EXPECT_TRUE(seen.insert(t.offset).second) << std::hex << t.offset << " read twice";
  EXPECT_TRUE(seen.count(0x41A4) == 1 && seen.count(0xCF60) == 0);  // by generation
  EXPECT_EQ(seen.count(0x1430 + 0x40 * 15), 1u);
}

TEST_F(TenMac, StopFlushesEveryQueueAndShutsTheMasterDown) {
  f_.StartRecording();
  EXPECT_EQ(zorb_stop_adapter(hw_), 0);
  // Receiving and interrupts go off before the queues are flushed, and the bus master is shut down
  // last.
  std::vector<Traced> expected = {W(0x3000, 0), W(0x888, 0xFFFFFFFF)};
  for (uint32_t i = 0; i < 128; ++i) expected.push_back(W(0x6028 + 0x40 * i, 0x04000000));
  // Receive queues from 64 on live in a second bank: queue 64 is at 0xC028 + 0x40 * 64 = 0xD028.
  for (uint32_t i = 0; i < 128; ++i)
    expected.push_back(W(i < 64 ? 0x1028 + 0x40 * i : 0xC028 + 0x40 * i, 0x04000000));
  expected.push_back(W(0x0, 0x4));
  EXPECT_TRUE(SameTrace(expected, Writes(f_.StopRecording())));
  EXPECT_TRUE(hw_->adapter_stopped);
}

TEST_F(TenMac, PendingTransactionsAreFlushedOnlyWhenASecondResetIsDue) {
  f_.Poke(0x4240, 0x1);
  f_.Poke(0x11050, 0x2);
  f_.StartRecording();
  zorb_flush_pcie_pending(hw_);
  EXPECT_TRUE(f_.StopRecording().empty());
  hw_->mac.flags |= ZORB_FLAGS_DOUBLE_RESET_REQUIRED;
  f_.StartRecording();
  zorb_flush_pcie_pending(hw_);
  // Each register gets one bit added to its poked value, then both are put back in reverse order.
  EXPECT_TRUE(SameTrace({W(0x4240, 0x8001), W(0x11050, 0x40000002), W(0x11050, 0x2), W(0x4240, 0x1)},
                        Writes(f_.StopRecording())));
}

TEST_F(TenMac, TheSecurityPathIsWaitedForButNeverFailsTheStart) {
  uint64_t start = sim::NowNanoseconds();
  EXPECT_EQ(zorb_disable_sec_rx_path_generic(hw_), 0);
  EXPECT_GE(sim::NowNanoseconds() - start, 40'000'000u);  // 40 polls of 1 ms
  EXPECT_EQ(f_.Peek(0x8D00), 0x2u);
  // With the ready bit set the wait ends at the first poll, before a single 1 ms delay.
  f_.Poke(0x8D04, 1);
  start = sim::NowNanoseconds();
  EXPECT_EQ(zorb_disable_sec_rx_path_generic(hw_), 0);
  EXPECT_LT(sim::NowNanoseconds() - start, 1'000'000u);
  EXPECT_EQ(zorb_enable_sec_rx_path_generic(hw_), 0);
  EXPECT_EQ(f_.Peek(0x8D00), 0x0u);
}

// ------------------------------------------------------------ receive filters
TEST_F(TenMac, ReceiveAddressEntriesLiveInTwoBanks) {
  uint8_t a[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(zorb_set_rar(hw_, 15, a, 0, 1), 0);
  // Bytes 02 11 22 33 go low byte first. The high register carries the last two bytes and the
  // valid bit 31.
  EXPECT_EQ(f_.Peek(0x5400 + 8 * 15), 0x33221102u);
  EXPECT_EQ(f_.Peek(0x5404 + 8 * 15), 0x80005544u);
  EXPECT_EQ(zorb_set_rar(hw_, 16, a, 33, 1), 0);
  EXPECT_EQ(f_.Peek(0xA200 + 8 * 16), 0x33221102u);
  // An entry has two pool words; pool 33 is bit 33 - 32 = 1 of the upper one.
  EXPECT_EQ(f_.Peek(0xA604 + 8 * 16), 1u << 1);  // pool 33
  EXPECT_EQ(zorb_set_rar(hw_, 128, a, 0, 1), ZORB_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(zorb_clear_rar(hw_, 16), 0);
  EXPECT_EQ(f_.Peek(0xA204 + 8 * 16), 0u);
  EXPECT_EQ(f_.Peek(0xA604 + 8 * 16), 0u);
}

TEST_F(TenMac, InsertingAddsPoolsAndClearingTheLastPoolDropsTheEntry) {
  uint8_t a[6] = {0x02, 0, 0, 0, 0, 3};
  hw_->mac.rar_highwater = 4;
  ASSERT_EQ(zorb_set_rar(hw_, 3, a, 1, 1), 0);
  // With a free entry ahead of the match, the answer 3 shows that an existing entry wins over a
  // free one. Its pools 1 and 2 make 0x6.
  f_.Poke(0x5404 + 8 * 1, 0);  // entry 1 free
  EXPECT_EQ(zorb_insert_mac_addr(hw_, a, 2), 3);
  EXPECT_EQ(f_.Peek(0xA600 + 8 * 3), 0x6u);
  // The permanent address sits in entry 0: inserting it takes pool 0 away.
  uint8_t permanent[6];
  zorb_get_mac_addr(hw_, permanent);
  f_.Poke(0xA600, 1);
  EXPECT_EQ(zorb_insert_mac_addr(hw_, permanent, 5), 0);
  EXPECT_EQ(f_.Peek(0xA600), 1u << 5);
  // A new address goes to the first free entry.
  uint8_t b[6] = {0x02, 0, 0, 0, 0, 9};
  EXPECT_EQ(zorb_insert_mac_addr(hw_, b, 7), 1);
  // The last pool of entry 5 goes with the entry; entry 0 stays valid.
  ASSERT_EQ(zorb_set_rar(hw_, 5, b, 4, 1), 0);
  EXPECT_EQ(zorb_clear_tresk(hw_, 5, 4), 0);
  EXPECT_EQ(f_.Peek(0x5404 + 8 * 5) & 0x8000FFFFu, 0u);
  // Pool 5 is the last pool of entry 0 too, but the permanent address must stay valid.
  EXPECT_EQ(zorb_clear_tresk(hw_, 0, 5), 0);
  EXPECT_NE(f_.Peek(0x5404) & 0x80000000u, 0u);
}

TEST_F(TenMac, AnUnicastListThatOverflowsTurnsOnPromiscuousMode) {
  static uint8_t addresses[130][6];
  for (uint32_t i = 0; i < 130; ++i) {
    addresses[i][0] = 0x02;
    addresses[i][5] = (uint8_t)i;
  }
  auto next = [](zorb_hw *, uint8_t **cursor, uint32_t *pool) {
    uint8_t *address = *cursor;
    *cursor += 6;
    *pool = 0;
    return address;
  };
  EXPECT_EQ(zorb_init_rx_addrs(hw_), 0);
  EXPECT_EQ(zorb_update_uc_addr_list(hw_, &addresses[0][0], 130, next), 0);
  // The function's own address holds one of the 128 entries, so 127 of the 130 fit and 3 overflow.
  EXPECT_EQ(hw_->addr_ctrl.overflow_promisc, 3u);
  EXPECT_NE(f_.Peek(0x5080) & (1u << 9), 0u);
  EXPECT_EQ(zorb_update_uc_addr_list(hw_, &addresses[0][0], 2, next), 0);
  EXPECT_EQ(f_.Peek(0x5080) & (1u << 9), 0u);
  EXPECT_EQ(f_.Peek(0xA204 + 8 * 16), 0u);  // entries past the list cleared
}

TEST_F(TenMac, AVlanStaysForThePoolsThatStillUseIt) {
  f_.Poke(0x51B0, 1);  // pools on
  EXPECT_EQ(zorb_set_vfta(hw_, 100, 1, true), 0);
  EXPECT_EQ(zorb_set_vfta(hw_, 100, 40, true), 0);
  // VLAN 100 is register 100 / 32 = 3, at 0xA00C, and bit 100 % 32 = 4.
  const uint32_t vfta = 0xA000 + 4 * (100 / 32), bit = 1u << (100 % 32);
  EXPECT_EQ(f_.Peek(vfta), bit);
  EXPECT_EQ(f_.Peek(0xF104), 0x80000000u | 100);  // entry 1 (entry 0 is VLAN 0)
  EXPECT_EQ(zorb_set_vfta(hw_, 100, 1, false), 0);
  // Pool 40 still uses the VLAN, so table bit and filter entry stay; both go with the last pool.
  EXPECT_EQ(f_.Peek(vfta), bit);
  EXPECT_EQ(f_.Peek(0xF104), 0x80000000u | 100);
  EXPECT_EQ(zorb_set_vfta(hw_, 100, 40, false), 0);
  EXPECT_EQ(f_.Peek(vfta), 0u);
  EXPECT_EQ(f_.Peek(0xF104), 0u);
  EXPECT_EQ(zorb_set_vfta(hw_, 4096, 1, true), ZORB_ERR_PARAM);
  // Without pools only the VLAN table changes.
  f_.Poke(0x51B0, 0);
  f_.StartRecording();
  EXPECT_EQ(zorb_set_vfta(hw_, 7, 1, true), 0);
  EXPECT_TRUE(SameTrace({W(0xA000, 1u << 7)}, Writes(f_.StopRecording())));
}

TEST_F(TenMac, AFullVlanPoolFilterChangesNothing) {
  f_.Poke(0x51B0, 1);
  // Entries 1 to 63 hold VLANs 1001 to 1063. None is VLAN 5 and entry 0 is kept for VLAN 0, so no
  // place is left.
  for (uint32_t i = 1; i < 64; ++i) f_.Poke(0xF100 + 4 * i, 0x80000000u | (1000 + i));
  f_.StartRecording();
  EXPECT_EQ(zorb_set_vfta(hw_, 5, 1, true), ZORB_ERR_NO_SPACE);
  EXPECT_TRUE(Writes(f_.StopRecording()).empty());
}

TEST_F(TenMac, AMulticastListFillsTheHashTableAndEnablesIt) {
  static uint8_t addresses[2][6] = {{0x01, 0x00, 0x5E, 0x00, 0x12, 0x34}, {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}};
  auto next = [](zorb_hw *, uint8_t **cursor, uint32_t *pool) {
    uint8_t *address = *cursor;
    *cursor += 6;
    *pool = 0;
    return address;
  };
  hw_->mac.mc_filter_type = 0;
  f_.Poke(0x5200 + 4 * 0x1A, 0xFFFFFFFF);
  EXPECT_EQ(zorb_update_mc_addr_list(hw_, &addresses[0][0], 2, next, true), 0);
  // Filter type 0 takes 12 bits from the last two bytes: 0x12 >> 4 | 0x34 << 4 = 0x341, which is
  // register 0x341 >> 5 = 0x1A, bit 0x341 & 31 = 1.
  EXPECT_EQ(f_.Peek(0x5200 + 4 * 0x1A), 1u << 1);  // 0x341
  EXPECT_EQ(f_.Peek(0x5200), 1u << 16);  // bytes 00 01 hash to 0x010
  EXPECT_EQ(f_.Peek(0x5090), 0x4u);
  EXPECT_EQ(zorb_disable_mc(hw_), 0);
  EXPECT_EQ(f_.Peek(0x5090), 0x0u);
  EXPECT_EQ(zorb_enable_mc(hw_), 0);
  EXPECT_EQ(f_.Peek(0x5090), 0x4u);
  // Without the clear flag the earlier bits stay.
  EXPECT_EQ(zorb_update_mc_addr_list(hw_, &addresses[1][0], 1, next, false), 0);
  EXPECT_EQ(f_.Peek(0x5200 + 4 * 0x1A), 1u << 1);
}

TEST_F(TenMac, AntiSpoofingCoversThePoolsBelowTheFunctionsOwn) {
  for (uint32_t n = 0; n < 8; ++n) f_.Poke(0x8200 + 4 * n, 0xFF00);
  // Pool 19 is register 19 / 8 = 2, bit 3: two registers are full and the third gets (1 << 3) - 1
  // = 0x7. The poked 0xFF00 must be gone afterwards.
  zorb_set_pool_mac_anti_spoofing(hw_, true, 19);
  EXPECT_EQ(f_.Peek(0x8200), 0xFFu);
  EXPECT_EQ(f_.Peek(0x8204), 0xFFu);
  EXPECT_EQ(f_.Peek(0x8208), 0x7u);  // pools 16-18
  EXPECT_EQ(f_.Peek(0x820C), 0u);
  zorb_set_pool_vlan_anti_spoofing(hw_, true, 17);
  // VLAN bits sit eight above the MAC bits: pool 17 is register 2, bit 1 + 8 = 9, so 0x7 | 0x200.
  EXPECT_EQ(f_.Peek(0x8208), 0x207u);
  zorb_set_pool_vlan_anti_spoofing(hw_, false, 17);
  EXPECT_EQ(f_.Peek(0x8208), 0x7u);
}

TEST_F(TenMac, QueueDefaultsAndRelaxedOrderingAreEachOthersUndo) {
  hw_->mac.max_tx_queues = 2;
  // Seventeen queues reach one past the first bank of 16, so queue 15 is checked from 0x2200 and
  // queue 16 from 0x100C.
  hw_->mac.max_rx_queues = 17;
  zorb_enable_relaxed_ordering_gen2(hw_);
  EXPECT_EQ(f_.Peek(0x600C + 0x40), 1u << 11);
  EXPECT_EQ(f_.Peek(0x2200 + 4 * 15), 0xA000u);
  EXPECT_EQ(f_.Peek(0x100C + 0x40 * 16), 0xA000u);
  EXPECT_EQ(zorb_start_hw_queue_defaults(hw_), 0);
  EXPECT_EQ(f_.Peek(0x600C + 0x40), 0u);
  EXPECT_EQ(f_.Peek(0x100C + 0x40 * 16), 0u);
  EXPECT_EQ(f_.Peek(0x4904), 1u);  // the last queue selected
}

// ------------------------------------------------------------ flow control
TEST_F(TenMac, PauseSetUpWritesThresholdsAndTimers) {
  hw_->fc.requested_mode = zorb_fc_default;
  hw_->phy.media_type = zorb_media_type_fiber;
  // The default request becomes full, and fiber advertises both pause bits, 0x80 and 0x100, in
  // 0x4218.
  EXPECT_EQ(zorb_setup_fc(hw_), 0);
  EXPECT_EQ(hw_->fc.requested_mode, (uint32_t)zorb_fc_full);
  EXPECT_EQ(f_.Peek(0x4218) & 0x180u, 0x180u);

  hw_->fc.current_mode = zorb_fc_full;
  hw_->fc.high_water[0] = 10;
  hw_->fc.low_water[0] = 8;
  hw_->fc.pause_time = 0x0680;
  f_.Poke(0x3C04, 0x80000);
  for (uint32_t n = 2; n < 8; ++n) f_.Poke(0x3C00 + 4 * n, 0);
  f_.Poke(0x3C00, 0);
  f_.Poke(0x4294, 0xFFFFFFFF);
  f_.Poke(0x3D00, 0);
  f_.StartRecording();
  EXPECT_EQ(zorb_fc_enable_generic(hw_), 0);
  // Buffer 0 gets its watermarks in bytes with bit 31 as enable: 8 KB is 0x2000 and 10 KB is
  // 0x2800. Buffer 1 has none, so its high threshold is its size less 32: 0x80000 - 0x20 =
  // 0x7FFE0.
  std::vector<Traced> expected = {W(0x4294, 0xFFFFF003 | 0x8 | 0x2), W(0x3D00, 0x8), W(0x3220, 0x80002000),
                                  W(0x3260, 0x80002800), W(0x3224, 0), W(0x3264, 0x7FFE0)};
  for (uint32_t n = 2; n < 8; ++n) {
    expected.push_back(W(0x3220 + 4 * n, 0));
    // A size of 0 less 32 wraps to 0xFFFFFFE0.
    expected.push_back(W(0x3260 + 4 * n, (uint32_t)-32));
  }
  // One register carries the pause time twice; the refresh value after them is half of it, 0x680 /
  // 2 = 0x340.
  for (uint32_t n = 0; n < 4; ++n) expected.push_back(W(0x3200 + 4 * n, 0x06800680));
  expected.push_back(W(0x32A0, 0x0340));
  EXPECT_TRUE(SameTrace(expected, Writes(f_.StopRecording())));
}

TEST_F(TenMac, InconsistentPauseSettingsAreRefusedBeforeAnyWrite) {
  hw_->fc.pause_time = 0;
  f_.StartRecording();
  EXPECT_EQ(zorb_fc_enable_generic(hw_), ZORB_ERR_INVALID_LINK_SETTINGS);
  // A valid pause time makes the next refusal come from the watermarks: low must lie below high,
  // and 8 against 8 does not.
  hw_->fc.pause_time = 0x100;
  hw_->fc.current_mode = zorb_fc_tx_pause;
  hw_->fc.high_water[3] = 8;
  hw_->fc.low_water[3] = 8;
  EXPECT_EQ(zorb_fc_enable_generic(hw_), ZORB_ERR_INVALID_LINK_SETTINGS);
  hw_->fc.strict_ieee = true;
  hw_->fc.requested_mode = zorb_fc_rx_pause;
  EXPECT_EQ(zorb_setup_fc(hw_), ZORB_ERR_INVALID_LINK_SETTINGS);
  EXPECT_TRUE(Writes(f_.StopRecording()).empty());
}

TEST_F(TenMac, WithoutNegotiationTheRequestedModeHolds) {
  hw_->fc.disable_fc_autoneg = false;
  hw_->fc.requested_mode = zorb_fc_tx_pause;
  hw_->fc.fc_was_autonegged = true;
  f_.Poke(0x42A4, 0);  // link down
  zorb_fc_autoneg(hw_);
  EXPECT_EQ(hw_->fc.current_mode, (uint32_t)zorb_fc_tx_pause);
  EXPECT_FALSE(hw_->fc.fc_was_autonegged);
  // Backplane with a partner that completed negotiation.
  hw_->phy.media_type = zorb_media_type_backplane;
  hw_->fc.requested_mode = zorb_fc_full;
  f_.Poke(0x42A4, 0xF0000000);
  f_.Poke(0x4324, 1u << 6);
  // Both sides offer both pause bits, 28 and 29 here and 10 and 11 for the partner, which gives
  // the full mode requested.
  f_.Poke(0x42A0, 0x30000000);
  f_.Poke(0x42B0, 0x00000C00);
  zorb_fc_autoneg(hw_);
  EXPECT_TRUE(hw_->fc.fc_was_autonegged);
  EXPECT_EQ(hw_->fc.current_mode, (uint32_t)zorb_fc_full);
  // Fiber negotiates through the 1-gigabit PCS, only at 1 Gb/s.
  hw_->phy.media_type = zorb_media_type_fiber;
  f_.Poke(0x42A4, 0x60000000);
  f_.Poke(0x420C, 1u << 16);
  f_.Poke(0x4218, 0x180);
  // The partner offers only 0x100 against 0x180 here, so pause frames are obeyed but not sent.
  f_.Poke(0x421C, 0x100);
  zorb_fc_autoneg(hw_);
  EXPECT_TRUE(hw_->fc.fc_was_autonegged);
  EXPECT_EQ(hw_->fc.current_mode, (uint32_t)zorb_fc_rx_pause);
  // Bit 18 outweighs the completed bit 16, and the requested mode holds again.
  f_.Poke(0x420C, (1u << 16) | (1u << 18));  // timed out
  zorb_fc_autoneg(hw_);
  EXPECT_FALSE(hw_->fc.fc_was_autonegged);
  EXPECT_EQ(hw_->fc.current_mode, (uint32_t)zorb_fc_full);
}

}  // namespace
