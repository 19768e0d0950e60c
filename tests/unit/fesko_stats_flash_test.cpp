// The first 10-gigabit module's statistics totals, packet buffer windows,
// flash mapping, and the switch-interface stubs called directly.
#include "adapters/switch/module6.h"
#include "adapters/switch/shared/tessk.h"
#include "fesko_fixture.h"

#include <algorithm>
#include <set>

namespace {

using namespace feskotest;
using testbed::R;
using testbed::SameTrace;
using testbed::W;

using FeskoStatistics = Fesko;

// The size passed in selects the layout: 336 bytes hold 42 totals with register pairs joined, 480
// bytes hold 60 separate values. Pairs take two slots in the longer form, so register 0x2068 is
// entry 13 in one and entry 22 in the other.
TEST_F(FeskoStatistics, RegistersAndPairsAreTotalled) {
  ASSERT_EQ(Open(), 0u);
  Model().Poke(0x2000, 5);
  Model().Poke(0x2004, 1);
  Model().Poke(0x2068, 7);
  Model().Poke(0x2100, 9);
  Model().Poke(0x21D8, 11);
  uint64_t stats[42] = {};
  ASSERT_EQ(ZylGetStatistics(adapter_, stats, sizeof(stats)), 0u);
  // The register at 0x2004 supplies the upper 32 bits and 0x2000 the lower, so 1 and 5 give
  // 0x100000005.
  EXPECT_EQ(stats[0], (1ull << 32) | 5);
  EXPECT_EQ(stats[13], 7u);
  EXPECT_EQ(stats[17], 9u);
  EXPECT_EQ(stats[41], 11u);
  uint64_t registers[60] = {};
  ASSERT_EQ(ZylGetStatistics(adapter_, registers, sizeof(registers)), 0u);
  EXPECT_EQ(registers[0], 5u);
  EXPECT_EQ(registers[1], 1u);
  EXPECT_EQ(registers[22], 7u);
  EXPECT_EQ(registers[59], 11u);
  // The totals live in software and each read adds to them. A second call can only match the first
  // if the model's registers went back to 0 when they were read.
  uint64_t again[42] = {};
  ASSERT_EQ(ZylGetStatistics(adapter_, again, sizeof(again)), 0u);
  EXPECT_EQ(memcmp(stats, again, sizeof(stats)), 0) << "no traffic in between: the same totals";

  Model().Poke(0x2068, 3);
  EXPECT_EQ(ZylGetStatistics(adapter_, stats, 100), kNotEnoughSpace);
  // The earlier 7 plus the new 3 make 10. A buffer that is too small loses no counts, because the
  // registers are added up even though the call fails.
  EXPECT_EQ(ZylReadStatisticsCounters(adapter_), 10u) << "the refused call still added what it read";
  EXPECT_EQ(ZylFeskoGetStatistics(adapter_, nullptr, 336), 1u);
}

TEST_F(FeskoStatistics, EveryCallReadsEachRegisterOnce) {
  ASSERT_EQ(Open(), 0u);
  Model().StartRecording();
  uint64_t stats[42];
  ASSERT_EQ(ZylGetStatistics(adapter_, stats, sizeof(stats)), 0u);
  std::vector<uint32_t> read;
  // Offsets go in whatever the kind of access, and duplicates are kept, so a second read or a
  // stray write would make the list longer than the 60 expected. Only the recorded list is sorted,
  // so the register table itself must stay in ascending order.
  for (const auto &t : Model().StopRecording()) read.push_back(t.offset);
  std::vector<uint32_t> expected(wimba_statistics_registers, wimba_statistics_registers + 60);
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, expected);
}

TEST_F(FeskoStatistics, ClearingAStoppedAdapterLeavesTheHardwareCounts) {
  ASSERT_EQ(Open(), 0u);
  Model().Poke(0x2048, 4);
  uint64_t stats[42];
  ASSERT_EQ(ZylGetStatistics(adapter_, stats, sizeof(stats)), 0u);
  // The 4 is already in the software total and the 6 is still in the register. Clearing must drop
  // the first and keep the second, so the next totals show 6 and not 10.
  Model().Poke(0x2048, 6);
  ASSERT_EQ(ZylClearStatistics(adapter_), 0u);
  EXPECT_EQ(Reg(0x2048), 6u) << "a stopped adapter's counters are left alone";
  ASSERT_EQ(ZylGetStatistics(adapter_, stats, sizeof(stats)), 0u);
  EXPECT_EQ(stats[9], 6u) << "the totals started again from 0";
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  Model().Poke(0x2048, 8);
  ASSERT_EQ(ZylClearStatistics(adapter_), 0u);
  // On a started adapter the clear empties the register too, so the 8 appears in no later total.
  EXPECT_EQ(Reg(0x2048), 0u);
  ASSERT_EQ(ZylGetStatistics(adapter_, stats, sizeof(stats)), 0u);
  EXPECT_EQ(stats[9], 0u);
}

TEST_F(FeskoStatistics, PacketBufferPagesAndLayout) {
  ASSERT_EQ(Open(), 0u);
  const std::vector<uint8_t> &m = State().packetBuffer;
  // An index counts 32-bit words. Index 0x0FFFF is byte 0x3FFFC, split into page 0x3F000 and
  // offset 0xFFC in the window at 0x5000. From 0x10000 on, the second region has its own page
  // register and window and counts from its own start: 0x10001 is word 1 there, hence page 0 and
  // 0x6004.
  struct Case {
    uint32_t index, page, pageValue, window;
  } cases[] = {{0x10001, 0x4060, 0, 0x6004}, {0x0FFFF, 0x4058, 0x3F000, 0x5FFC}, {0x00400, 0x4058, 0x1000, 0x5000}};
  for (const Case &c : cases) {
    uint32_t value = 0;
    Model().StartRecording();
    EXPECT_EQ(ZylReadPacketBufferMemory32(adapter_, c.index, &value), 0u);
    auto trace = Model().StopRecording();
    // One page write followed by one window access is the whole sequence. The page must be set
    // first, or the window would show the page chosen before.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], W(c.page, c.pageValue));
    EXPECT_EQ(trace[1].offset, c.window);
    uint32_t expected = 0;
    memcpy(&expected, m.data() + (size_t)c.index * 4, 4);
    EXPECT_EQ(value, expected) << std::hex << c.index;
  }
  uint32_t value = 0;
  Model().StartRecording();
  // 0x12000 is the first index past the second region. It is refused before any register is
  // touched, so the page selection stays as it was.
  EXPECT_EQ(ZylReadPacketBufferMemory32(adapter_, 0x12000, &value), 1u);
  EXPECT_TRUE(Model().StopRecording().empty());
  uint32_t start = 9, end = 9;
  EXPECT_EQ(ZylGetPacketBufferLayout(adapter_, 0, &start, &end), 0u);
  EXPECT_EQ(start, 0u);
  // Ends are exclusive: 0x10000 closes the first region and opens the second.
  EXPECT_EQ(end, 0x10000u);
  EXPECT_EQ(ZylGetPacketBufferLayout(adapter_, 1, &start, &end), 0u);
  EXPECT_EQ(start, 0x10000u);
  EXPECT_EQ(end, 0x12000u);
}

using FeskoFlash = Fesko;

TEST_F(FeskoFlash, TheWindowFollowsThePartAndTheEeprom) {
  struct Case {
    const char *ini;
    // The mapped size comes from the EEPROM word but never exceeds the part in these cases: 0x0600
    // gives 0x80000 on the larger part and 0x10000 on a part of that size. With a bad checksum the
    // same word is not followed and 0x10000 is mapped.
    uint32_t mapped, detected;
  } cases[] = {
      {"firstxg.eeprom_word15 = 0x0200\n", 0x20000, 0x80000},
      {"firstxg.eeprom_word15 = 0x0600\n", 0x80000, 0x80000},
      {"firstxg.eeprom_word15 = 0x0600\nfirstxg.eeprom_bad_checksum = true\n", 0x10000, 0x80000},
      {"firstxg.flash_id = 0xBFD4\nfirstxg.flash_size = 0x10000\nfirstxg.eeprom_word15 = 0x0600\n", 0x10000,
       0x10000},
  };
  for (const Case &c : cases) {
    Board(c.ini);
    ASSERT_EQ(Open(kFeskoInitFlash), 0u);
    EXPECT_EQ(adapter_->FlashInfo.FlashSize, c.mapped) << c.ini;
    EXPECT_EQ(adapter_->FlashInfo.PartSize, c.detected) << c.ini;
    uint32_t size = 0;
    EXPECT_EQ(ZylGetFlashSize(adapter_, &size), 0u);
    // The size reported to callers is that of the window, which may be smaller than the part:
    // 0x20000 of 0x80000 in the first case.
    EXPECT_EQ(size, c.mapped);
    uint64_t mapped = 0, physical = 0;
    EXPECT_EQ(ZylGetFlashAddress(adapter_, &mapped, &physical), 0u);
    EXPECT_EQ(physical, Model().BarBase(2));
    EXPECT_EQ(Reg(wimba::kEecd) & wimba::kEecdFlashEnable, 0u) << "writes are off again after the identification";
  }
}

TEST_F(FeskoFlash, IdentifiesWritesAndVerifiesThroughTheLayer) {
  ASSERT_EQ(Open(kFeskoInitFlash), 0u);
  uint16_t id = 0;
  EXPECT_EQ(ZylGetFlashId(adapter_, &id), 0u);
  EXPECT_EQ(id, 0xBFD7);
  std::vector<uint8_t> image(0x1000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = (uint8_t)(i ^ 0x5A);
  ASSERT_EQ(ZylWriteFlashImage(adapter_, image.data(), (uint32_t)image.size(), nullptr), 0u);
  // Comparing with the model's own array checks the write without relying on the layer's read
  // path.
  EXPECT_EQ(memcmp(State().flash.array.data(), image.data(), image.size()), 0);
  uint32_t mismatch = 0;
  EXPECT_EQ(ZylVerifyFlash(adapter_, 0, image.data(), (uint32_t)image.size(), &mismatch, nullptr), 0u);
  uint8_t byte = 0;
  EXPECT_EQ(ZylReadFlash8(adapter_, 3, &byte), 0u);
  EXPECT_EQ(byte, image[3]);
  EXPECT_EQ(ZylEraseFlashImage(adapter_), 0u);
  // Byte 3 held 0x59 (3 ^ 0x5A) before, so 0xFF here can only come from the erase.
  EXPECT_EQ(State().flash.array[3], 0xFF);
}

TEST_F(FeskoFlash, AnUnknownPartIsMappedWithTheSizeTheLayerReports) {
  Board("firstxg.flash_id = 0x1234\n");
  ASSERT_EQ(Open(kFeskoInitFlash), 0u);
  EXPECT_EQ(adapter_->FlashInfo.FlashId, 0x1234);
  EXPECT_EQ(adapter_->FlashInfo.PartSize, 0u) << "the layer knows no size for it";
  EXPECT_EQ(adapter_->FlashInfo.FlashSize, 0u) << "the window is as large as the reported size";
  uint64_t mapped = 0, physical = 0;
  // A window of size 0 still counts as mapped, so the address query succeeds instead of answering
  // kFlashMissing.
  EXPECT_EQ(ZylGetFlashAddress(adapter_, &mapped, &physical), 0u);
  EXPECT_EQ(mapped, physical);
}

TEST_F(FeskoFlash, WithoutTheFlashLevelOrASecondBarNothingIsMapped) {
  ASSERT_EQ(Open(kFeskoInitHardware), 0u);
  uint64_t mapped = 0;
  EXPECT_EQ(ZylGetFlashAddress(adapter_, &mapped, nullptr), kFlashMissing);
  // The missing first output is reported ahead of the missing flash. The second output is
  // optional, as the call before shows.
  EXPECT_EQ(ZylGetFlashAddress(adapter_, nullptr, nullptr), 1u);
  EXPECT_NE(adapter_->Operations.ReadFlash8, nullptr) << "the slots are filled all the same";
  // A physical address of 0 stands for an absent BAR. The mapping step is called directly because
  // this open level did not run it.
  adapter_->FlashInfo.Physical = 0;
  EXPECT_EQ(_ZylFeskoMapFlash(adapter_), kFlashMissing);
}

TEST(FeskoSwitchStubs, DeviceCheckAndSharedSkeleton) {
  struct Case {
    uint16_t vendor, device;
    uint32_t macType;
  } cases[] = {{0x8086, 0x15A4, 0x60001}, {0x8086, 0x15A5, 0x60002}, {0x8086, 0x15A6, 0}, {0x8087, 0x15A4, 0}};
  for (const Case &c : cases) {
    uint8_t config[64] = {};
    memcpy(config, &c.vendor, 2);
    // PCI configuration space starts with the vendor id in bytes 0 and 1, then the device id in
    // bytes 2 and 3.
    memcpy(config + 2, &c.device, 2);
    EXPECT_EQ(_ZylTesskGetMacTypeFromPci(config), c.macType) << std::hex << c.device;
    EXPECT_EQ(_ZylTesskIsDeviceSupported(config), c.macType != 0);
  }
  ZYL_ADAPTER *handle = nullptr;
  // Success here does not mean that an adapter exists: the handle stays null.
  EXPECT_EQ(_ZylTesskInitializeAdapter({}, nullptr, &handle, 0), 0u);
  EXPECT_EQ(handle, nullptr) << "nothing is touched";

  for (uint16_t device : {tessk_pf_device_id, tessk_vf_device_id}) {
    tessk_hw hw = {};
    hw.pci_vendor_id = tessk_vendor_id;
    hw.pci_device_id = device;
    // The bus query goes through the operation table, which tessk_init_shared_code fills. Before
    // that call it answers a fixed code, and afterwards 0.
    EXPECT_EQ(tessk_call_get_bus_info(&hw), tessk_no_bus_info) << "no table yet";
    EXPECT_EQ(tessk_init_shared_code(&hw), 0);
    EXPECT_EQ(hw.msix_vector_limit, 1);
    EXPECT_EQ(hw.ops_init_hw(&hw), 0);
    EXPECT_EQ(hw.ops_start_hw(&hw), 0);
    EXPECT_EQ(tessk_call_get_bus_info(&hw), 0);
    EXPECT_EQ(hw.bus_payload_code, 1u);
    EXPECT_EQ(hw.bus_width_lanes, 0u);
  }
  tessk_hw other = {};
  other.pci_vendor_id = 0x8086;
  other.pci_device_id = 0x15A6;
  EXPECT_EQ(tessk_set_mac_type(&other), -1);
  EXPECT_EQ(tessk_init_shared_code(&other), -1);
  EXPECT_EQ(_ZylTesskGetAdapterModule(nullptr), 6);
  EXPECT_FALSE(_ZylTesskIsOffloadBit17Set(nullptr));
  uint64_t physical = 1;
  EXPECT_EQ(_ZylTesskGetRegisterWindow(nullptr, &physical), 0u);
  EXPECT_EQ(physical, 0u);
  // The operations without a name of their own answer their constants.
  ZYL_ADAPTER adapter = {};
  // The set keeps one entry per address, so reaching 42 shows that no function is listed twice,
  // within a table or across them. A build that merges functions with identical bodies would lower
  // the count.
  std::set<void *> distinct;
  for (auto op : ZylTesskUnusedNothing) {
    op(&adapter);
    distinct.insert(reinterpret_cast<void *>(op));
  }
  for (auto op : ZylTesskUnusedZero) {
    EXPECT_EQ(op(&adapter), 0u);
    distinct.insert(reinterpret_cast<void *>(op));
  }
  for (auto op : ZylTesskUnusedFalse) {
    EXPECT_FALSE(op(&adapter));
    distinct.insert(reinterpret_cast<void *>(op));
  }
  EXPECT_EQ(distinct.size(), 3u + 34u + 5u);
  uint32_t out = 7;
  EXPECT_EQ(_ZylTesskClearOutput(&adapter, &out), 0u);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(_ZylTesskAnswer8000(&adapter), 0x8000u);
  EXPECT_EQ(_ZylTesskAnswerAllOnes(&adapter), 0xFFFFFFFFu);
}

TEST(FeskoSwitchStubs, AnAdapterOfTheStubAnswersNotImplemented) {
  adaptertest::Board board;
  // The stub's initialisation behind a position whose signature passes.
  adaptertest::TestModule test(7);
  test.vendor = 0x8086;
  test.device = 0x15A4;
  // The stub's initialisation leaves the adapter as it was, so no operation is filled in and the
  // layer itself has to answer the calls below.
  test.filler = [](ZYL_ADAPTER *adapter) {
    EXPECT_EQ(_ZylTesskInitializeAdapter({}, nullptr, &adapter, 0), 0u);
  };
  ZylDeviceLocation location = adaptertest::Plain(3, 0, 2);
  ZYL_ADAPTER *handle = nullptr;
  // Entry 6 is emptied for the length of the test, since the stub's device check accepts the same
  // vendor and device ids as the test module at position 7.
  const ZylModuleEntries *previous = ZylReplaceModuleEntries(6, &ZylEmptyModuleEntries);
  ASSERT_EQ(ZylInitializeAdapter(&location, nullptr, &handle, 0), 0u);
  EXPECT_EQ(ZylStartAdapter(handle), kNotImplemented);
  EXPECT_EQ(ZylStopAdapter(handle), kNotImplemented);
  uint32_t value = 0;
  EXPECT_EQ(ZylReadMacRegister32(handle, 0, &value), kNotImplemented);
  ZylReleaseAdapter(handle);
  // The entries are shared by the whole process, so the saved ones go back for the tests that
  // follow.
  ZylReplaceModuleEntries(6, previous);
}

}  // namespace
