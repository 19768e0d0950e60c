// Link encryption and the IPsec security-association tables of the
// 10-gigabit controllers, on the register model.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "adapters/tengig/zorb_i_offload.h"
#include "platform/sim/nic/tengig/ipsec.h"
#include "ten_fixture.h"

namespace {

using tentest::kGenerations;

class TenSecurity : public tentest::Board {
 protected:
  ZYL_ADAPTER *Open(int g) { return Board::Open(kGenerations[g]); }
  sim::nic::Function &F(int g) { return Model(kGenerations[g]); }
  sim::nic::tengig::IpsecTables &Tables() { return sim::nic::tengig::IpsecTablesOf(F(1)); }

  // Installs the associations (the rest of the table empty) with both
  // directions enabled.
  void SetTable(ZYL_ADAPTER *a, const std::vector<ZylIpSecSaEntry> &sas, uint8_t clearFirst = 0) {
    std::vector<ZylIpSecSaEntry> all(ZylGetIpsecSaCount(a));
    ASSERT_GE(all.size(), sas.size());
    std::copy(sas.begin(), sas.end(), all.begin());
    ZylIpsecSaHeader header = {all.data(), {}};
    header.Configuration[kZylZorbIpsecTxEnable] = 1;
    header.Configuration[kZylZorbIpsecRxEnable] = 1;
    header.Configuration[kZylZorbIpsecClearFirst] = clearFirst;
    ASSERT_EQ(ZylSetIpsecSaTable(a, &header), 0u);
  }
  // The address-table entries in use, as the software wrote them.
  std::vector<uint32_t> LiveAddresses() {
    std::vector<uint32_t> live;
    for (auto &e : Tables().address)
      if (e[3] != 0) live.push_back(tentest_swap(e[3]));
    return live;
  }
  // SPIs (swapped back) of the SPI entries that point at address entry k.
  std::vector<uint32_t> SpisOf(uint32_t k) {
    std::vector<uint32_t> spis;
    for (auto &s : Tables().spi)
      if (s.spi != 0 && s.addressIndex == k) spis.push_back(tentest_swap(s.spi));
    return spis;
  }
  static uint32_t tentest_swap(uint32_t v) { return ZylZorbSwap32(v); }
};

ZylIpSecSaEntry Sa(uint32_t address, uint32_t spi, uint8_t remove = 0, uint32_t mode = 2) {
  ZylIpSecSaEntry sa = {};
  for (uint32_t w = 0; w < 4; ++w) sa.Key[w] = 0x11111111 * (w + 1);
  sa.Salt = 0xABCD;
  sa.Address[3] = address;
  sa.Spi = spi;
  sa.Mode = mode;
  sa.Remove = remove;
  return sa;
}

TEST_F(TenSecurity, VantrelSetUp) {
  ZYL_ADAPTER *gorsi = Open(0);
  F(0).StartRecording();
  EXPECT_EQ(_ZylZorbSetupVantrel(gorsi, 1, 1), 0xC86A2026u);
  EXPECT_EQ(_ZylZorbSetupVantrel(gorsi, 1, 0), 0u);
  EXPECT_TRUE(testbed::Writes(F(0).StopRecording()).empty());

  ZYL_ADAPTER *a = Open(1);
  F(1).Poke(0x8800, 0x55);
  F(1).Poke(0x8F04, 0x30);
  ASSERT_EQ(_ZylZorbSetupVantrel(a, 1, 1), 0u);
  uint8_t mac[6];
  ASSERT_EQ(ZylReadAdapterMacAddress(a, mac), 0u);
  const uint32_t low = mac[0] | mac[1] << 8 | mac[2] << 16 | (uint32_t)mac[3] << 24, high = mac[4] | mac[5] << 8;
  EXPECT_EQ(F(1).Peek(0x8800), 0u);
  EXPECT_EQ(F(1).Peek(0x8D00), 0u);
  EXPECT_EQ(F(1).Peek(0x8A04), 0x00FFFF22u);  // mode 2, flag bit 5, control bits 31:8
  EXPECT_EQ(F(1).Peek(0x8A08), low);
  EXPECT_EQ(F(1).Peek(0x8A0C), high);
  EXPECT_EQ(F(1).Peek(0x8A10), 0x8u);          // SA select 1: bit 4 clear
  EXPECT_EQ(F(1).Peek(0x8A14), 0x01000000u);   // packet number 1, swapped
  EXPECT_EQ(F(1).Peek(0x8F04), 0x88u);         // bits 5:4 cleared, mode 2, flag B
  EXPECT_EQ(F(1).Peek(0x8F08), low);
  EXPECT_EQ(F(1).Peek(0x8F0C), high);
  EXPECT_EQ(F(1).Peek(0x8F10), 0x4u);
  EXPECT_EQ(F(1).Peek(0x8F14), 1u);
  EXPECT_EQ(F(1).Peek(0x8F18), 0x01000000u);
  EXPECT_EQ(F(1).Peek(0x8A1C), F(1).Peek(0x8F20));  // one test key both ways
  EXPECT_NE(F(1).Peek(0x8A1C), 0u);
  // A second enable without new defaults programs the same control.
  ASSERT_EQ(_ZylZorbSetupVantrel(a, 0, 1), 0u);
  EXPECT_EQ(F(1).Peek(0x8A04), 0x00FFFF22u);
  // Disabling clears only the two mode fields.
  ASSERT_EQ(_ZylZorbSetupVantrel(a, 0, 0), 0u);
  EXPECT_EQ(F(1).Peek(0x8A04), 0x00FFFF20u);
  EXPECT_EQ(F(1).Peek(0x8F04), 0x80u);
  EXPECT_EQ(F(1).Peek(0x8A10), 0x8u);
  // Configured elsewhere: only the two security controls.
  reinterpret_cast<ZylZorbVantrelConfig *>(a->ParameterBlock + kZylZorbVantrelOffset)->ConfiguredElsewhere = 1;
  F(1).StartRecording();
  ASSERT_EQ(_ZylZorbSetupVantrel(a, 0, 1), 0u);
  auto writes = testbed::Writes(F(1).StopRecording());
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].offset, 0x8800u);
  EXPECT_EQ(writes[1].offset, 0x8D00u);
}

TEST_F(TenSecurity, SharedAddressKeepsItsEntryUntilTheLastSpiGoes) {
  ZYL_ADAPTER *a = Open(1);
  SetTable(a, {Sa(0x0A000001, 0x100), Sa(0x0A000001, 0x200, 0, 1)});
  ASSERT_EQ(_ZylZorbSetupIpSec(a, 0, 1), 0u);
  EXPECT_EQ(F(1).Peek(0x8800), 4u);
  EXPECT_EQ(F(1).Peek(0x8808), 0x15u);
  EXPECT_EQ(F(1).Peek(0x8900) & 1, 1u);
  EXPECT_EQ(F(1).Peek(0x8E00) & 1, 1u);
  EXPECT_EQ(LiveAddresses(), std::vector<uint32_t>{0x0A000001});
  EXPECT_EQ(SpisOf(0), (std::vector<uint32_t>{0x100, 0x200}));
  EXPECT_EQ(Tables().rxKey[0].mode, 0x0Du);  // valid, mode not 0, mode 2
  EXPECT_EQ(Tables().rxKey[1].mode, 0x05u);
  EXPECT_EQ(Tables().rxKey[1].salt, 0xABCDu);
  EXPECT_EQ(Tables().txKey[1].key[0], 0x11111111u);

  // Removing one association leaves the address; the second clears it.
  SetTable(a, {Sa(0x0A000001, 0x100, 1)});
  ASSERT_EQ(_ZylZorbSetupIpSec(a, 0, 1), 0u);
  EXPECT_EQ(LiveAddresses(), std::vector<uint32_t>{0x0A000001});
  EXPECT_EQ(SpisOf(0), std::vector<uint32_t>{0x200});
  EXPECT_EQ(Tables().rxKey[0].mode, 0u);
  EXPECT_EQ(Tables().txKey[0].key[0], 0u);  // a removed entry's transmit key is zeroed
  auto *sa = static_cast<ZylIpSecSaEntry *>(a->IpsecSaTable.Entries);
  EXPECT_EQ(sa[0].Spi, 0u);  // the removed association is all zero
  SetTable(a, {Sa(0x0A000001, 0x200, 1)});
  ASSERT_EQ(_ZylZorbSetupIpSec(a, 0, 1), 0u);
  EXPECT_TRUE(LiveAddresses().empty());
  EXPECT_TRUE(SpisOf(0).empty());
}

TEST_F(TenSecurity, RemovedAddressFreesItsEntryForTheNextOne) {
  ZYL_ADAPTER *a = Open(1);
  SetTable(a, {Sa(0x0A000001, 0x101), Sa(0x0A000002, 0x102), Sa(0x0A000003, 0x103)});
  ASSERT_EQ(_ZylZorbSetupIpSec(a, 0, 1), 0u);
  // Remove the first address, then add a fourth: it takes the freed entry
  // and the third address stays where it was.
  SetTable(a, {Sa(0x0A000001, 0x101, 1), Sa(0x0A000004, 0x104)});
  ASSERT_EQ(_ZylZorbSetupIpSec(a, 0, 1), 0u);
  EXPECT_EQ(LiveAddresses(), (std::vector<uint32_t>{0x0A000004, 0x0A000002, 0x0A000003}));
  EXPECT_EQ(SpisOf(0), std::vector<uint32_t>{0x104});
  EXPECT_EQ(SpisOf(1), std::vector<uint32_t>{0x102});
  EXPECT_EQ(SpisOf(2), std::vector<uint32_t>{0x103});
  // The same association again changes only its key.
  ZylIpSecSaEntry again = Sa(0x0A000002, 0x102, 0, 0);
  again.Key[0] = 0x77;
  SetTable(a, {again});
  ASSERT_EQ(_ZylZorbSetupIpSec(a, 0, 1), 0u);
  EXPECT_EQ(SpisOf(1), std::vector<uint32_t>{0x102});
  bool rekeyed = false;
  for (auto &k : Tables().rxKey) rekeyed |= k.key[0] == 0x77 && k.mode == 1;
  EXPECT_TRUE(rekeyed);
}

TEST_F(TenSecurity, ANewAddressTakesOverTheSpiEntriesLeftPointingAtItsEntry) {
  ZYL_ADAPTER *a = Open(1);
  // An SPI entry left behind for address entry 0, which is empty.
  Tables().spi[0] = {ZylZorbSwap32(0x999), 0};
  SetTable(a, {Sa(0x0A000001, 0x100), Sa(0x0A000002, 0x200)});
  ASSERT_EQ(_ZylZorbSetupIpSec(a, 0, 1), 0u);
  EXPECT_EQ(LiveAddresses(), (std::vector<uint32_t>{0x0A000001, 0x0A000002}));
  EXPECT_EQ(SpisOf(0), std::vector<uint32_t>{0x100});
  EXPECT_EQ(tentest_swap(Tables().spi[0].spi), 0x100u);
  // A removed association's SPI entry keeps the address index it had.
  uint32_t j = 0;
  while (j < 1024 && Tables().spi[j].spi != ZylZorbSwap32(0x200)) ++j;
  ASSERT_LT(j, 1024u);
  SetTable(a, {Sa(0x0A000002, 0x200, 1)});
  ASSERT_EQ(_ZylZorbSetupIpSec(a, 0, 1), 0u);
  EXPECT_EQ(Tables().spi[j].spi, 0u);
  EXPECT_EQ(Tables().spi[j].addressIndex, 1u);
  EXPECT_EQ(LiveAddresses(), std::vector<uint32_t>{0x0A000001});
}

TEST_F(TenSecurity, FullAddressTableRefusesTheNextAddress) {
  ZYL_ADAPTER *a = Open(1);
  std::vector<ZylIpSecSaEntry> sas;
  for (uint32_t i = 0; i <= kZylZorbIpsecAddressEntries; ++i) sas.push_back(Sa(0x0B000000 + i + 1, 0x1000 + i));
  SetTable(a, sas);
  EXPECT_EQ(_ZylZorbSetupIpSec(a, 0, 1), 0xC86A0002u);
  EXPECT_EQ(LiveAddresses().size(), kZylZorbIpsecAddressEntries);
  // An address already in the table still gets its association.
  sas.push_back(Sa(0x0B000001, 0x5000));
  SetTable(a, sas);
  EXPECT_EQ(_ZylZorbSetupIpSec(a, 0, 1), 0u);
  EXPECT_EQ(SpisOf(0), (std::vector<uint32_t>{0x1000, 0x5000}));
}

TEST_F(TenSecurity, EmptyTableAndItsEnd) {
  EXPECT_EQ(_ZylZorbSetupIpSec(Open(0), 0, 1), 0xC86A2026u);
  EXPECT_EQ(ZylGetIpsecSaCount(Open(0)), 0u);
  ZYL_ADAPTER *a = Open(1);
  EXPECT_EQ(ZylGetIpsecSaCount(a), 1024u);
  SetTable(a, {}, 1);
  Tables().address[5][0] = 0x1234;
  Tables().txKey[7].key[2] = 0x99;
  ASSERT_EQ(_ZylZorbSetupIpSec(a, 0, 1), 0u);
  // Clearing empties every table; nothing is added.
  EXPECT_EQ(Tables().address[5][0], 0u);
  EXPECT_EQ(Tables().txKey[7].key[2], 0u);
  EXPECT_TRUE(LiveAddresses().empty());
  EXPECT_EQ(ZylGetActiveIpsecSaCount(a), 1u);
  SetTable(a, {Sa(1, 1), Sa(2, 2)});
  EXPECT_EQ(ZylGetActiveIpsecSaCount(a), 3u);
  // Disabling clears the two table enable bits.
  ASSERT_EQ(_ZylZorbSetupIpSec(a, 0, 0), 0u);
  EXPECT_EQ(F(1).Peek(0x8900) & 1, 0u);
  EXPECT_EQ(F(1).Peek(0x8E00) & 1, 0u);
}

}  // namespace

namespace {

class TenSecurityStuck : public tentest::Board {
 protected:
  TenSecurityStuck() : Board("fault.tengig.ipsec_busy = yes\n") {}
};

// A command that never completes is still written and waited for in full;
// the next one is sent all the same. Two associations that only store their
// transmit entry (remove flag 2) make two commands.
TEST_F(TenSecurityStuck, EveryCommandIsSentAndWaitedFor) {
  ZYL_ADAPTER *a = Open(kGenerations[1]);
  std::vector<ZylIpSecSaEntry> all(ZylGetIpsecSaCount(a));
  all[0] = Sa(0x0A000001, 0x100, 2);
  all[1] = Sa(0x0A000002, 0x200, 2);
  ZylIpsecSaHeader header = {all.data(), {}};
  header.Configuration[kZylZorbIpsecTxEnable] = 1;
  ASSERT_EQ(ZylSetIpsecSaTable(a, &header), 0u);
  sim::nic::Function &f = Model(kGenerations[1]);
  const uint64_t start = f.NowNs();
  f.StartRecording();
  EXPECT_EQ(_ZylZorbSetupIpSec(a, 0, 1), 0u);  // time-outs are only reported
  std::vector<uint32_t> indexes;
  for (const sim::nic::Traced &t : testbed::Writes(f.StopRecording()))
    if (t.offset == 0x8900 && (t.value & 0x80000000u) != 0) indexes.push_back((t.value >> 3) & 0x3FF);
  EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1}));
  const uint64_t elapsed = f.NowNs() - start;
  EXPECT_GE(elapsed, 2 * 10000 * 10'000ull);  // 10,000 polls 10 us apart, each
  EXPECT_LT(elapsed, 3 * 10000 * 10'000ull);
}

}  // namespace
