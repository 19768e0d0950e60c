// PCI Express services on the board: extended-space bounds, capability
// walks, the bridges above a network function and its slot, slot power with
// the configuration kept across it, payload sizes, MSI and MSI-X reports.
#include <algorithm>
#include <string>
#include <vector>

#include "adapter_fixture.h"
#include "src/pciexp_i.h"
#include "src/zylbios.h"

using adaptertest::Board;
using adaptertest::Plain;

namespace {

constexpr uint32_t kNotFound = 0xC86A4008u;
constexpr uint32_t kNotImplemented = 0xC86A0003u;

std::vector<std::string> SlotEvents() {
  std::vector<std::string> out;
  for (const std::string &e : sim::Events())
    if (e.rfind("slot ", 0) == 0) out.push_back(e);
  return out;
}

// Reads through the simulator, not through the services under test, so it confirms their writes
// independently. A function that does not answer reads as 0xFFFF.
uint16_t Config16(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset) {
  return (uint16_t)sim::PciConfigRead(0, bus, device, function, offset, 2);
}

TEST(AdapterPcie, ExtendedSpaceBounds) {
  Board board;
  ZylDeviceLocation nic = Plain(3, 0, 0);
  // One entry more than the extended space has dwords (1024 of 4 bytes, 4096 in all), so even the
  // refused read of 1025 would have had room.
  static uint32_t all[1025];
  EXPECT_EQ(ZylReadPciExConfigDwords(&nic, all, 1024), 0u);
  EXPECT_EQ(all[0], 0x56781234u);
  EXPECT_EQ(ZylReadPciExConfigDwords(&nic, all, 1025), 1u);
  EXPECT_EQ(ZylWritePciExConfig16(&nic, 4094, 0xBEEF), 0u);
  EXPECT_EQ(Config16(3, 0, 0, 4094), 0xBEEF);
  EXPECT_EQ(ZylWritePciExConfig16(&nic, 4095, 0), 1u);
  // Dword 0x3FF is offset 0xFFC, and mask 0x6 enables bytes 1 and 2. The earlier 0xBEEF left
  // 0xBEEF0000 there; BB and CC replace the middle bytes and give 0xBEBBCC00. Reading with 0x9
  // then keeps bytes 0 and 3 and returns the others as 0: 0xBE000000.
  EXPECT_EQ(ZylWritePciExConfig32ByteEnable(&nic, 0x3FF, 0x6, 0xAABBCCDD), 0u);
  EXPECT_EQ(sim::PciConfigRead(0, 3, 0, 0, 0xFFC, 4), 0xBEBBCC00u);
  uint32_t value = 0;
  EXPECT_EQ(ZylReadPciExConfig32ByteEnable(&nic, 0x3FF, 0x9, &value), 0u);
  EXPECT_EQ(value, 0xBE000000u);
}

TEST(AdapterPcie, CapabilityWalks) {
  Board board;
  ZylDeviceLocation nic = adaptertest::PciIo(3, 0, 0);
  uint32_t offset = 0;
  EXPECT_EQ(ZylWalkPciCapabilityList(&nic, 0x10, &offset), 0u);
  EXPECT_EQ(offset, 0x60u);
  EXPECT_EQ(ZylWalkPciCapabilityList(&nic, 0x11, &offset), 0u);
  EXPECT_EQ(offset, 0xA0u);
  EXPECT_EQ(ZylWalkPciCapabilityList(&nic, 0x09, &offset), kNotFound);
  EXPECT_EQ(ZylCheckPciExpressCapability(&nic), 0u);

  // A list that points back into itself ends.
  sim::PciFunction *f = sim::AddPciFunction(9, 0, 0);
  sim::PutConfig32(f, 0, 0x00018086);
  sim::PutConfig16(f, 0x06, 0x10);
  // The pointer at 0x34 leads to id 0x01 at 0x40, which leads to id 0x05 at 0x50, which leads back
  // to 0x40. A search for 0x10 would circle forever without a bound on the walk, while 0x05 is
  // still found on the way.
  f->config[0x34] = 0x40;
  f->config[0x40] = 0x01;
  f->config[0x41] = 0x50;
  f->config[0x50] = 0x05;
  f->config[0x51] = 0x40;
  ZylDeviceLocation loop = Plain(9, 0, 0);
  EXPECT_EQ(ZylWalkPciCapabilityList(&loop, 0x10, &offset), kNotFound);
  EXPECT_EQ(_ZylFindCapabilityInConfigImage(f->config, 0x10, &offset), nullptr);
  EXPECT_EQ(_ZylFindCapabilityInConfigImage(f->config, 0x05, &offset), f->config + 0x50);
  sim::PutConfig16(f, 0x06, 0);
  EXPECT_EQ(_ZylFindCapabilityInConfigImage(f->config, 0x05, &offset), nullptr) << "no capability list bit";
}

TEST(AdapterPcie, SlotAboveTheFunction) {
  Board board("nic.0 = 3:0.0 1234 5678\nnic.0.slot = 5\nnic.0.power_controller = 0\nnic.0.power_indicator = 0\n");
  ZylDeviceLocation nic = Plain(3, 0, 0);
  uint8_t block[kZylSlotBlockSize];
  uint32_t bridge = 0, capability = 0;
  ASSERT_EQ(ZylGetPciExpCapRegSetOfVBridge(&nic, 0, block, &bridge, &capability), 0u);
  EXPECT_EQ(bridge, ZylPackLocation(0, 0, 16, 0));
  uint32_t slotCapabilities;
  memcpy(&slotCapabilities, block + kZylSlotBlockSlotCapabilities, 4);
  // The slot number starts at bit 19, so 5 << 19 gives 0x00280000, and 0x40 is the hot-plug
  // capable bit. The power controller and power indicator bits are clear, as configured, which is
  // why the calls further down are answered with kNotImplemented.
  EXPECT_EQ(slotCapabilities, 0x00280040u);
  EXPECT_EQ(ZylGetPhysicalSlotNumber(&nic), 5u);
  EXPECT_TRUE(ZylIsCardPresent(&nic));
  ZylDeviceLocation upstream = {};
  EXPECT_TRUE(ZylIsHotplugCapable(&nic, &upstream));
  EXPECT_EQ(upstream.Packed & 0xFFFF, ZylPackLocation(0, 0, 16, 0));

  // Neither power controller nor indicator: nothing to switch.
  sim::AdvanceNanoseconds(0);
  EXPECT_EQ(ZylFlashSlotLeds(&nic), kNotImplemented);
  EXPECT_EQ(ZylPowerOffSlot(&nic, 0), kNotImplemented);
  EXPECT_TRUE(SlotEvents().empty());
  EXPECT_EQ(Config16(3, 0, 0, 0), 0x1234) << "the function still answers";

  ZylDeviceLocation nobody = Plain(0, 13, 2);
  EXPECT_EQ(ZylGetPhysicalSlotNumber(&nobody), 0xFFFFFFFFu);
  EXPECT_FALSE(ZylIsCardPresent(&nobody));
}

TEST(AdapterPcie, IndicatorBlinksThenGoesOff) {
  Board board("nic.0 = 3:0.0 1234 5678\n");
  ZylDeviceLocation nic = Plain(3, 0, 0);
  // The ten seconds of blinking pass on the simulator's clock as 10,000,000,000 ns, so the exact
  // difference can be asserted.
  uint64_t start = sim::NowNanoseconds();
  EXPECT_EQ(ZylFlashSlotLeds(&nic), 0u);
  EXPECT_EQ(sim::NowNanoseconds() - start, 10000000000ull);
  EXPECT_EQ(SlotEvents(), (std::vector<std::string>{"slot 1 indicator blink", "slot 1 indicator off"}));
  EXPECT_EQ(Config16(0, 16, 0, 0x40 + kZylSlotBlockSlotControl) & kZylSlotPowerIndicatorMask, 0x300);
  // Only slot control was written: the events pending beside it stay.
  EXPECT_EQ(Config16(0, 16, 0, 0x40 + kZylSlotBlockSlotStatus), 0x48);
  EXPECT_EQ(Config16(0, 16, 0, 0x40 + 0x0A), 0x8);
}

TEST(AdapterPcie, PowerCycleKeepsTheBridgesConfiguration) {
  // Two bridges: 0:16.0 (the slot) above 2:0.0 above the function at 3:0.0.
  Board board("nic.0 = 3:0.0 1234 5678\nnic.0.bridges = 2\n");
  ZylDeviceLocation nic = Plain(3, 0, 0);
  ZylDeviceLocation upstream = {};
  ASSERT_EQ(ZylFindUpstreamBridge(&nic, &upstream), 0u);
  EXPECT_EQ(upstream.Packed & 0xFFFF, ZylPackLocation(0, 2, 0, 0));
  // Each level asks the function's own slot again, which is not hot-plug
  // capable here; the climb ends on bus 0 with the last bridge reported.
  EXPECT_FALSE(ZylIsHotplugCapable(&nic, &upstream));
  EXPECT_EQ(upstream.Packed & 0xFFFF, ZylPackLocation(0, 0, 16, 0));

  // The 1 asks for the configuration to be kept: both bridges on the way up go into the stored
  // list before the power is cut.
  ASSERT_EQ(ZylPowerOffSlot(&nic, 1), 0u);
  EXPECT_EQ(Config16(3, 0, 0, 0), 0xFFFF);
  EXPECT_EQ(ZylStoredBridgeList.Count, 2u);
  // The lower bridge lost power with the slot and forgot its buses: only
  // the restore brings the function back.
  ASSERT_EQ(ZylPowerOnSlot(&nic, 1), 0u);
  EXPECT_EQ(Config16(3, 0, 0, 0), 0x1234);
  // Offset 0x19 holds the secondary bus and 0x1A the subordinate bus, so 0x0303 says that bus 3
  // alone lies below this bridge.
  EXPECT_EQ(Config16(2, 0, 0, 0x19), 0x0303);
  EXPECT_EQ(ZylStoredBridgeList.Count, 0u);
  ASSERT_EQ(ZylPowerOffSlot(&nic, 1), 0u);
  ASSERT_EQ(ZylPowerOnSlot(&nic, 0), 0u);
  EXPECT_EQ(Config16(3, 0, 0, 0), 0xFFFF) << "no restore: the function stays out of reach";
  EXPECT_EQ(SlotEvents(), (std::vector<std::string>{"slot 1 power off", "slot 1 power on", "slot 1 power off",
                                                    "slot 1 power on"}));
  // Emptied by hand, since the last power-on was told not to restore; what that round stored
  // cannot play into the next answer.
  ZylStoredBridgeList.Count = 0;
  EXPECT_EQ(ZylPowerOffSlot(&nic, 1), 0xC86A4002u) << "the slot cannot be found from the function";

}

TEST(AdapterPcie, StoredBridgeListIsBounded) {
  Board board("nic.0 = 3:0.0 1234 5678\n");
  ZylDeviceLocation nic = Plain(3, 0, 0);
  // The list is made to look full, so the next store fails. Storing comes before the power is cut,
  // so the failure leaves the slot on, and the list ends up empty rather than full.
  ZylStoredBridgeList.Count = kZylStoredBridges;
  EXPECT_EQ(ZylPowerOffSlot(&nic, 1), 0xC86A0002u);
  EXPECT_EQ(ZylStoredBridgeList.Count, 0u);
  EXPECT_EQ(Config16(3, 0, 0, 0), 0x1234) << "the slot kept its power";
}

TEST(AdapterPcie, PayloadSizesAreEqualisedThroughDeviceControlOnly) {
  // The values are size codes, where 0 is 128 bytes, 1 is 256 and 2 is 512. Unequal ends both
  // finish at the smaller one, as in {0, 2}, where the bridge goes from 2 to 0; equal ends stay as
  // they are.
  struct Case {
    int function, bridge;
    int functionAfter, bridgeAfter;
  } cases[] = {{1, 0, 0, 0}, {0, 2, 0, 0}, {2, 2, 2, 2}};
  for (const Case &c : cases) {
    Board board("nic.0 = 3:0.0 1234 5678\nnic.0.max_payload = " + std::to_string(c.function) +
                "\nnic.0.bridge_max_payload = " + std::to_string(c.bridge) + "\n");
    ZylDeviceLocation nic = adaptertest::PciIo(3, 0, 0);
    ASSERT_EQ(ZylInitializePciExpress(&nic), 0u);
    EXPECT_EQ((Config16(3, 0, 0, 0x60 + 8) & 0xE0) >> 5, c.functionAfter) << c.function << " " << c.bridge;
    EXPECT_EQ((Config16(0, 16, 0, 0x40 + 8) & 0xE0) >> 5, c.bridgeAfter) << c.function << " " << c.bridge;
    EXPECT_EQ(Config16(3, 0, 0, 0x60 + 0x0A), 0x8) << "the function's pending status is not cleared";
    EXPECT_EQ(Config16(0, 16, 0, 0x40 + 0x0A), 0x8) << "nor the bridge's";
  }
}

TEST(AdapterPcie, ConfigurationStoreHas32Cells) {
  Board board;
  for (uint8_t d = 0; d < 32; ++d) {
    sim::PciFunction *f = sim::AddPciFunction(10, d, 0);
    sim::PutConfig32(f, 0, 0x0D000000u | d << 16 | 0x8086);
    ZylDeviceLocation l = Plain(10, d, 0);
    ASSERT_EQ(_ZylStoreConfigSpace(&l), 0u) << (int)d;
  }
  sim::PciFunction *f = sim::AddPciFunction(11, 0, 0);
  sim::PutConfig32(f, 0, 0x12348086);
  ZylDeviceLocation extra = Plain(11, 0, 0);
  EXPECT_EQ(_ZylStoreConfigSpace(&extra), 0xC86A0002u);
  // The same function again reuses its cell; a restore writes it back.
  ZylDeviceLocation fifth = Plain(10, 5, 0);
  // Device 5 was the sixth one stored and so has cell 5. isNew starts at 9, which is neither
  // answer, to show that the call sets it.
  uint8_t isNew = 9;
  EXPECT_EQ(ZylFindStorageForConfigSpace(&fifth, &isNew), 5);
  EXPECT_EQ(isNew, 0);
  // The register is changed after it was stored as 0, so reading 0 again proves that the restore
  // wrote it.
  sim::PutConfig16(sim::FindPciFunction(0, 10, 5, 0), 0x40, 0x1111);
  ASSERT_EQ(_ZylRestoreConfigSpace(&fifth), 0u);
  EXPECT_EQ(Config16(10, 5, 0, 0x40), 0);
  EXPECT_EQ(_ZylRestoreConfigSpace(&extra), 0xC86A2001u) << "never stored";
}

TEST(AdapterPcie, MsiAndMsixReports) {
  Board board;
  ZYL_ADAPTER *adapter = nullptr;
  ZylDeviceLocation location = Plain(3, 0, 0);
  ASSERT_EQ(_ZylAllocateAdapter(&location, &adapter), 0u);
  adapter->Operations.GetInterruptMask = [](ZYL_ADAPTER *) -> uint32_t { return 0xF; };
  uint32_t offset = 0, mask = 0, tableOffset = 0;
  uint64_t tableBar = 0;
  uint8_t found = 0;
  ASSERT_EQ(_ZylGenericGetMsiCapability(adapter, &offset, &found), 0u);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(offset, 0x50u);
  ASSERT_EQ(_ZylGenericGetMsixCapability(adapter, &mask, &tableBar, &tableOffset, &offset, &found), 0u);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(offset, 0xA0u);
  EXPECT_EQ(tableOffset, 0x2000u);
  EXPECT_EQ(tableBar, 0xD0000000u);
  EXPECT_EQ(mask, 0xFu);

  // The table in a 64-bit BAR 4.
  sim::PciFunction *f = sim::AddPciFunction(12, 0, 0);
  sim::PutConfig32(f, 0, 0x15338086);
  sim::PutConfig16(f, 0x06, 0x10);
  sim::PutConfig32(f, 0x20, 0xF000000Cu);
  sim::PutConfig32(f, 0x24, 0x00000004u);
  f->config[0x34] = 0x70;
  f->config[0x70] = 0x11;
  // The low three bits, 4, name the BAR and the rest, 0x4000, is the table's offset. BAR 4 is at
  // 0x20 and its type bits say 64-bit, so 0x24 gives the high half: 0x4F000000C, with the BAR's
  // low flag bits left in.
  sim::PutConfig32(f, 0x74, 0x00004004u);
  adapter->Location = Plain(12, 0, 0);
  ASSERT_EQ(_ZylGenericGetMsixCapability(adapter, &mask, &tableBar, &tableOffset, &offset, &found), 0u);
  EXPECT_EQ(tableBar, 0x4F000000Cull);
  EXPECT_EQ(tableOffset, 0x4000u);
  ASSERT_EQ(_ZylGenericGetMsiCapability(adapter, &offset, &found), 0u);
  EXPECT_EQ(found, 0);

  // Every indicator names the header dword 4 + indicator, and a 64-bit type
  // there takes the next dword as its high half, from BAR 0 to indicator 7.
  for (uint32_t indicator = 0; indicator < 8; ++indicator) {
    for (bool wide : {false, true}) {
      // Nine dwords, because indicator 7 reads 0x2C and its high half lies at 0x30. Refilling them
      // also removes the last round's 64-bit pair. Dword k carries k from bit 16 up: indicator 5
      // expects 0xA0050000, or 0x45F000000C when wide.
      for (uint32_t k = 0; k < 9; ++k) sim::PutConfig32(f, 0x10 + 4 * k, 0xA0000000u + (k << 16));
      if (wide) {
        sim::PutConfig32(f, 0x10 + 4 * indicator, 0xF000000Cu);
        sim::PutConfig32(f, 0x14 + 4 * indicator, 0x40u + indicator);
      }
      sim::PutConfig32(f, 0x74, 0x00004000u | indicator);
      ASSERT_EQ(_ZylGenericGetMsixCapability(adapter, &mask, &tableBar, &tableOffset, &offset, &found), 0u);
      EXPECT_EQ(found, 1);
      EXPECT_EQ(tableOffset, 0x4000u);
      uint64_t expected = wide ? (uint64_t)(0x40u + indicator) << 32 | 0xF000000Cu : 0xA0000000u + (indicator << 16);
      EXPECT_EQ(tableBar, expected) << "indicator " << indicator << (wide ? " 64-bit" : " 32-bit");
    }
  }
  _ZylFreeAdapter(adapter);
}

// Without a window every read fails: the walk still visits every device
// slot of every bus, each read asking for the window again.
TEST(AdapterPcie, ScanWalksOnPastFailedReads) {
  Board board("acpi.mcfg = 0\n" + std::string(adaptertest::kNics));
  // A base address remembered from earlier would hide the missing table, so it is dropped before
  // the scan.
  _ZylForgetPciExBaseAddress();
  ASSERT_EQ(ZylOpenDebugLogFile("scan.log"), 0u);
  ZylSetDebugLogMask(kZylDebugPci);
  EXPECT_EQ(ZylCountPciFunctionsExpress(), 0u);
  ZylSetDebugLogMask(0);
  ZylCloseDebugLogFile();
  // One message a device slot makes 8192: after a failed read of function 0 the other seven
  // functions are not tried.
  EXPECT_EQ(paltest::Count(paltest::ReadText("scan.log"), "Mcfg ACPI table not found"), 256 * 32);
}

TEST(AdapterPcie, ScansOverTheWindow) {
  Board board;
  uint32_t count = 0;
  // With no list the call just counts: it sets count to the total but answers 0xC86A0002, so that
  // status is the expected one here.
  EXPECT_EQ(ZylScanPciBusExpress(nullptr, &count), 0xC86A0002u);
  uint16_t total = ZylCountPciFunctionsExpress();
  EXPECT_EQ(count, total);
  EXPECT_GE(total, 6u) << "the board's own functions, four network functions and their bridges";
  ZylDeviceLocation list[3] = {};
  count = 2;
  EXPECT_EQ(ZylScanPciBusExpress(list, &count), 0u);
  EXPECT_EQ(count, 2u) << "the count given is not written back";
  EXPECT_EQ(list[0].Packed, ZylPackLocation(0, 0, 0, 0)) << "the host bridge first";
  EXPECT_EQ(list[2].Packed, 0u) << "nothing past the capacity";
  EXPECT_EQ(ZylScanPciBusExpress(list, nullptr), 1u);
}

}  // namespace
