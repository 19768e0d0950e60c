// The 10/100 module's entry: the device table, identification, the open by
// init-flag level, register access, start, stop and release.
#include <string.h>

#include "demby_fixture.h"
#include "src/devicegen_i.h"

using namespace dembytest;

namespace {

// Fills the 64 bytes of a PCI configuration header with just the two ids, low byte first as PCI
// lays them out: vendor at 0, device at 2. It returns the buffer so that a call can stand inside
// an expectation; the buffer must hold at least 64 bytes.
uint8_t *Header(uint8_t *config, uint16_t vendor, uint16_t device) {
  memset(config, 0, 64);
  config[0] = (uint8_t)vendor, config[1] = (uint8_t)(vendor >> 8);
  config[2] = (uint8_t)device, config[3] = (uint8_t)(device >> 8);
  return config;
}

}  // namespace

TEST(DembyTable, RowsPairIdsWithGenerations) {
  ASSERT_EQ(ZylDembyDeviceTableRows, 41u);
  uint32_t perGeneration[8] = {};
  for (uint32_t i = 0; i < ZylDembyDeviceTableRows; ++i) {
    EXPECT_EQ(ZylDembyDeviceTable[i].VendorId, 0x8086);
    // Stops the test before a bad generation could index past the eight counters on the next line.
    ASSERT_LT((uint32_t)ZylDembyDeviceTable[i].Generation, 8u);
    ++perGeneration[ZylDembyDeviceTable[i].Generation];
  }
  // The counts add up to the 41 rows checked above. Adding a device to the table means changing
  // that total and one entry here, and perhaps the last-row check below.
  const uint32_t expected[8] = {5, 0, 2, 5, 6, 8, 8, 7};
  for (int g = 0; g < 8; ++g) EXPECT_EQ(perGeneration[g], expected[g]) << "generation " << g;
  EXPECT_EQ(ZylDembyDeviceTable[0].DeviceId, 0x1029);
  EXPECT_EQ(ZylDembyDeviceTable[40].DeviceId, 0x10FE);
}

TEST(DembyTable, DeviceCheckAndLookup) {
  uint8_t config[64];
  EXPECT_TRUE(_ZylDembyIsDeviceSupported(Header(config, 0x8086, 0x10FE)));
  EXPECT_TRUE(_ZylDembyIsDeviceSupported(Header(config, 0x8086, 0x1229)));
  // This id fails on the device alone, while the next one has a listed device id under a vendor id
  // that is off by one. Both halves have to match.
  EXPECT_FALSE(_ZylDembyIsDeviceSupported(Header(config, 0x8086, 0x100E)));
  EXPECT_FALSE(_ZylDembyIsDeviceSupported(Header(config, 0x8087, 0x1229)));
  EXPECT_FALSE(_ZylDembyIsDeviceSupported(nullptr));

  // Filled with values that no lookup would write, so an untouched row can be told from a cleared
  // one.
  ZylDembyDeviceEntry row = {1, 2, kDembyGeneration7};
  EXPECT_FALSE(_ZylDembyFindDeviceEntry(0x100E, &row));
  EXPECT_EQ(row.DeviceId, 2) << "no row: the out-row is left alone";
  EXPECT_TRUE(_ZylDembyFindDeviceEntry(0x2449, &row));
  EXPECT_EQ(row.Generation, kDembyGeneration2);
}

TEST(DembyTable, SpecialDeviceTest) {
  // The first row is special even with revision and subsystem zero. Device 0x04CD needs revision
  // 15 or later, and subsystems 0x70 and 0x71 rule it out even then; its revision 14 row differs
  // from an accepted one by the revision alone.
  struct Case {
    uint16_t device;
    uint8_t revision;
    uint16_t subsystem;
    bool answer;
  } cases[] = {{0x1059, 0, 0, true},     {0x04CD, 15, 0x10, true}, {0x04CD, 16, 0x10, true},
               {0x04CD, 16, 0x70, false}, {0x04CD, 15, 0x71, false}, {0x04CD, 14, 0x10, false},
               {0x1229, 15, 0x10, false}};
  for (const Case &c : cases)
    EXPECT_EQ(_ZylDembyIsSpecialDevice(c.device, c.revision, c.subsystem), c.answer) << std::hex << c.device;
}

TEST(DembyOpen, MacTypeByGenerationAndRevision) {
  // For device 0x1229 the type is 0x10000 plus the revision, so revision 7 gives 0x10007. The
  // other two devices both give 0x10011 although their revisions differ. Revisions 4 and 7 of
  // 0x1229 send 22 configuration bytes, the other rows 24.
  struct Case {
    uint16_t device;
    uint8_t revision;
    uint64_t macType;
    uint8_t configureBytes;
  } cases[] = {{0x1229, 8, 0x10008, 24}, {0x1229, 7, 0x10007, 22}, {0x1229, 4, 0x10004, 22},
               {0x2449, 1, 0x10011, 24}, {0x27DC, 0x10, 0x10011, 24}};
  for (const Case &c : cases) {
    Adapter ad(Nic(c.device, c.revision));
    ASSERT_EQ(ad.status, 0u);
    EXPECT_EQ(ZylGetMacType(ad.a), c.macType) << std::hex << c.device << " rev " << (int)c.revision;
    // The controller has no configuration to compare until the start sends it.
    ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
    uint32_t count = 0;
    const uint8_t *config = sim::nic::fastether::Configuration(ad.F(), &count);
    EXPECT_EQ(count, c.configureBytes) << "the configure command the controller took";
    // Byte 0 of the configuration holds its own length, so it must agree with the count that the
    // command carried.
    EXPECT_EQ(config[0], c.configureBytes);
  }
}

// The PHY refinement needs the PHY slots: it runs once they are filled.
TEST(DembyOpen, PhyRefinesTheMacType) {
  // The base is revision 8, so 0x10008 means that no refinement took place. PHY 0x33002A8 appears
  // twice to show that its id is not enough: without the identify bit the type stays at 0x10008.
  struct Case {
    uint32_t phyId;
    bool identifyBit;
    uint64_t macType;
  } cases[] = {{0x154061, true, 0x1000E},  {0x31002A8, true, 0x1000E}, {0x32002A8, true, 0x1000F},
               {0x33002A8, true, 0x10010}, {0x33002A8, false, 0x10008}, {0x02A80330, true, 0x10008}};
  for (const Case &c : cases) {
    char ini[160];
    snprintf(ini, sizeof(ini), "fastether.phy_id = 0x%X\nfastether.phy_led_identify = %d\n", c.phyId,
             c.identifyBit ? 1 : 0);
    Adapter ad(Nic(0x1229, 8) + ini, 0);
    ASSERT_EQ(ad.status, 0u);
    EXPECT_EQ(ZylGetMacType(ad.a), c.macType) << std::hex << c.phyId;
  }
}

TEST(DembyOpen, EepromLevelSizesTheEeprom) {
  struct Case {
    const char *ini;
    uint32_t flags;
    uint16_t size;
  } cases[] = {{"", kEepromLevel, 64},
               {"fastether.eeprom_words = 256\n", kEepromLevel, 256},
               {"fastether.eeprom_words = 256\n", kFlashLevel, 256},  // flash level implies EEPROM level
               {"", 0, 0}};
  for (const Case &c : cases) {
    Adapter ad(Nic(0x1229) + c.ini, c.flags);
    ASSERT_EQ(ad.status, 0u);
    EXPECT_EQ(ad.P()->EepromSize, c.size) << c.ini << std::hex << c.flags;
    uint32_t measured = 0;
    EXPECT_EQ(ZylGetEepromSize(ad.a, &measured), 0u);
    // An open below the EEPROM level leaves the stored size at 0, yet asking for the size still
    // measures the part. The last row therefore expects 0 in the record and 64 from the call.
    EXPECT_EQ(measured, c.size == 0 ? 64u : c.size);
  }
}

TEST(DembyOpen, HardwareLevelBuildsRingsAndStatistics) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  uint32_t count = 0;
  EXPECT_EQ(ZylGetReceiveQueueState(ad.a, &count), 0u);
  // These 256 receive and 64 transmit entries, plus one statistics area, make up the 321 DMA
  // blocks that the allocation tests below count on.
  EXPECT_EQ(count, 256u);
  EXPECT_EQ(ZylGetTransmitQueueState(ad.a, &count), 0u);
  EXPECT_EQ(count, 64u);
  EXPECT_NE(ad.P()->StatisticsMemory, nullptr);
  EXPECT_EQ(ad.a->LinkSettings.AutoNegEnabled, 1) << "auto-negotiation after a hardware-init open";
}

TEST(DembyOpen, LowerLevelsBuildNoRings) {
  uint32_t count = 0;
  Adapter bare(Nic(0x1229), 0);
  ASSERT_EQ(bare.status, 0u);
  // Without the hardware level there is no ring to report on, and the query must say so instead of
  // answering with a count of zero.
  EXPECT_EQ(ZylGetTransmitQueueState(bare.a, &count), kResourceUnavailable);
  EXPECT_EQ(bare.a->LinkSettings.AutoNegEnabled, 0);
  EXPECT_EQ(bare.a->LinkSettings.AutoNegAdvertisedSpeedDuplex, 15u);
  EXPECT_EQ(bare.a->LinkSettings.ForcedSpeedDuplex, 0xFFFFu);
}

// A failed open gives back what it took once released (the leak listener checks): DMA
// runs out in the receive ring, the command-block ring, the statistics area.
TEST(DembyOpen, FailedOpensLeaveNothing) {
  // The number is how many DMA blocks may be had before the next one fails. Receive buffers take
  // the first 256 and command blocks the next 64, so 10 fails in the receive ring, 300 in the
  // command ring and 320 at the statistics area, the 321st block. A change of ring size moves
  // these limits.
  for (int after : {10, 300, 320}) {
    Adapter ad(Nic(0x1229) + "fault.pcie.dma_fail_after = " + std::to_string(after) + "\n", kFull);
    EXPECT_EQ(ad.status, kAllocationFailed) << after;
    // The caller owns the record even after a failed open. Here the fixture's destructor releases
    // it, which is what returns the blocks already taken.
    EXPECT_NE(ad.a, nullptr) << "the record stays until it is released";
  }
  Adapter enough(Nic(0x1229) + "fault.pcie.dma_fail_after = 321\n", kFull);
  EXPECT_EQ(enough.status, 0u);
  // Without a register window the open fails before its slots are filled.
  ASSERT_EQ(ZylReleaseAdapter(enough.a), 0u);
  enough.a = nullptr;
  // Dword 4 is the first BAR, at byte 0x10. Clearing it takes the register window away before the
  // second open on the same board.
  ASSERT_EQ(ZylWritePciConfig32(&enough.location, 4, 0), 0u);
  EXPECT_EQ(ZylInitializeAdapter(&enough.location, nullptr, &enough.a, kFull), kInitFailed);
  EXPECT_NE(enough.a, nullptr);
}

// A reset hears the first failure of its own steps: the open takes 321 DMA
// blocks, and the reset's new statistics area is the next one.
TEST(DembyOpen, AResetThatRunsOutOfMemoryFails) {
  {
    // The inner scope releases this adapter and its board before the second one starts.
    Adapter plenty;
    ASSERT_EQ(plenty.status, 0u);
    EXPECT_EQ(ZylResetAdapter(plenty.a), 0u);
  }
  // A limit of 321 lets the open succeed with nothing to spare, so the first block the reset asks
  // for is refused.
  Adapter scarce(Nic(0x1229) + "fault.pcie.dma_fail_after = 321\n", kFull);
  ASSERT_EQ(scarce.status, 0u);
  EXPECT_EQ(ZylResetAdapter(scarce.a), kAllocationFailed);
}

TEST(DembyOpen, StopAndPauseTimeCheckTheHandle) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ZYL_ADAPTER stray = *ad.a;  // a copy is no handle the layer gave out
  uint32_t pause = 0;
  // The module's own functions are called here, so the check is theirs and not the layer's. A
  // valid handle with a null out-pointer gives the plain status 1 instead of the handle error.
  EXPECT_EQ(ZylDembyStopAdapter(&stray), kHandleInvalid);
  EXPECT_EQ(ZylDembyGetFlowControlPauseTime(&stray, &pause), kHandleInvalid);
  EXPECT_EQ(ZylDembyGetFlowControlPauseTime(ad.a, nullptr), 1u);
}

TEST(DembyOpen, RegisterAccessByMemoryAndPort) {
  Adapter ad(Nic(0x1229), 0);
  ASSERT_EQ(ad.status, 0u);
  uint32_t value = 0;
  // The value written here stays in the register for the rest of the test, where the port path has
  // to read the same one back.
  EXPECT_EQ(ZylWriteMacRegister32(ad.a, kDembyScbPointer, 0x12345678), 0u);
  EXPECT_EQ(ZylReadMacRegister32(ad.a, kDembyScbPointer, &value), 0u);
  EXPECT_EQ(value, 0x12345678u);
  // The register set is 32 bytes long, so 32 is the first offset outside it.
  EXPECT_EQ(ZylReadMacRegister32(ad.a, 32, &value), kInvalidRegister);
  EXPECT_EQ(ZylWriteMacRegister8(ad.a, 40, 1), kInvalidRegister);

  // Port access reaches the same registers through the I/O BAR.
  ASSERT_EQ(ZylSetRegisterAccessMode(ad.a, 1, 0), 0u);
  // Changing the access mode swaps the functions in the adapter's slots, so later register calls
  // take the new path without testing a mode. Mode 1 is ports and mode 2, set again below, is
  // memory.
  EXPECT_EQ(ad.a->Operations.ReadMacRegister32, ZylDembyReadMacRegisterIo32);
  sim::nic::Function &f = ad.F();
  f.StartRecording();
  EXPECT_EQ(ZylReadMacRegister32(ad.a, kDembyScbPointer, &value), 0u);
  EXPECT_EQ(value, 0x12345678u);
  // The model sees exactly one read at the same register offset, with nothing else on the way.
  EXPECT_TRUE(testbed::SameTrace({testbed::R(kDembyScbPointer, 0x12345678)}, f.StopRecording()));
  EXPECT_EQ(ad.a->IoPortBase, (uint16_t)ZylGetIoPortBase(ad.a));
  EXPECT_EQ(ZylDembyReadMacRegisterIo32(nullptr, 0, &value), 1u);
  ASSERT_EQ(ZylSetRegisterAccessMode(ad.a, 2, 0), 0u);
  EXPECT_EQ(ad.a->Operations.ReadMacRegister32, ZylDembyReadMacRegister32);

  uint64_t physical = 0;
  EXPECT_EQ(ZylGetRegisterWindow(ad.a, &physical), ad.a->RegisterBase);
  EXPECT_EQ(physical, ad.a->RegisterPhysical);
  EXPECT_EQ(ZylGetAdapterModule(ad.a), 1);
}

// Every width of both forms at every offset up to past the 32-byte set: an
// access that ends past the set is refused through the ports as through
// memory, and reaches nothing.
TEST(DembyOpen, AnAccessEndingPastTheRegisterSetIsRefusedByBothForms) {
  Adapter ad(Nic(0x1229), 0);
  ASSERT_EQ(ad.status, 0u);
  for (uint32_t mode : {2u, 1u}) {  // memory, then ports
    ASSERT_EQ(ZylSetRegisterAccessMode(ad.a, mode, 0), 0u);
    for (uint32_t offset = 0; offset <= 40; ++offset) {
      for (uint32_t width : {1u, 2u, 4u}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " offset " << offset << " width " << width);
        // The end of the access decides, not its start: at offset 30 a 2-byte access ends at 32
        // and passes, while a 4-byte one ends at 34 and is refused. Alignment plays no part, so 4
        // bytes at offset 1 must be accepted too.
        ZYL_STATUS want = offset + width <= 32 ? 0u : kInvalidRegister;
        uint32_t v32 = 0;
        uint16_t v16 = 0;
        uint8_t v8 = 0;
        ZYL_STATUS read = width == 4   ? ZylReadMacRegister32(ad.a, offset, &v32)
                          : width == 2 ? ZylReadMacRegister16(ad.a, offset, &v16)
                                       : ZylReadMacRegister8(ad.a, offset, &v8);
        EXPECT_EQ(read, want);
        // Writes of 0 only where they change nothing: the general control
        // register and past it.
        if (offset < 28) continue;
        ZYL_STATUS write = width == 4   ? ZylWriteMacRegister32(ad.a, offset, 0)
                           : width == 2 ? ZylWriteMacRegister16(ad.a, offset, 0)
                                        : ZylWriteMacRegister8(ad.a, offset, 0);
        EXPECT_EQ(write, want);
      }
    }
    // Offsets whose end does not fit 32 bits.
    uint32_t value = 0;
    // A bounds check that added the width in 32 bits would be fooled here: 0xFFFFFFFC + 4 wraps to
    // 0 and 0xFFFFFFFF + 4 to 3, both below 32. 0x7FFFFFFF + 4 turns negative if the sum is taken
    // as signed.
    for (uint32_t offset : {0x7FFFFFFFu, 0xFFFFFFFCu, 0xFFFFFFFFu})
      EXPECT_EQ(ZylReadMacRegister32(ad.a, offset, &value), kInvalidRegister) << mode << " " << std::hex << offset;
  }
}

TEST(DembyOpen, StartIsOnceAndResetOnlyFirstTime) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
  EXPECT_EQ(ad.P()->HardwareResetDone, 1);
  EXPECT_EQ(ad.P()->CommandUnitRunning, 1);
  const uint8_t *mac = sim::nic::fastether::IndividualAddress(ad.F());
  const uint8_t expected[6] = {0x00, 0xAA, 0x00, 0x12, 0x34, 0x56};
  EXPECT_EQ(memcmp(mac, expected, 6), 0) << "start loads the EEPROM's address";

  sim::nic::Function &f = ad.F();
  // Recording begins after the first start, so an empty trace means that the second one neither
  // read nor wrote a register.
  f.StartRecording();
  EXPECT_EQ(ZylStartAdapter(ad.a), 0u);
  EXPECT_TRUE(f.StopRecording().empty()) << "a started adapter is left alone";

  ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
  EXPECT_EQ(ad.P()->AdapterStarted, 0);
  f.StartRecording();
  ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
  // Reads and other writes are expected when the adapter starts again; a write to the port
  // register is what would show a reset. The command unit must run again all the same.
  for (const sim::nic::Traced &t : f.StopRecording())
    EXPECT_FALSE(t.write && t.offset == kDembyPort) << "no second hardware reset";
  EXPECT_EQ(ad.P()->CommandUnitRunning, 1);
}

// The hardware reset is a sequence of writes: the PHY id read, PHY reset, selective then
// software reset, the two load-base commands, interrupts masked.
TEST(DembyOpen, HardwareResetSequence) {
  Adapter ad(Nic(0x1229, 8), 0);
  ASSERT_EQ(ad.status, 0u);
  sim::nic::Function &f = ad.F();
  f.StartRecording();
  // Called directly on an adapter opened without flags, so the trace holds this sequence and
  // nothing from a start or from building rings.
  _ZylDembyResetHardware(ad.a);
  std::vector<sim::nic::Traced> writes = testbed::Writes(f.StopRecording());
  using testbed::W;
  // The PHY answers at address 1 on the management bus, and every management command below carries
  // that address.
  const uint32_t phy = 1u << kDembyMdiPhyShift;
  // The trace is compared in order. The third command names no register because the control
  // register is number 0; its value 0x9000 is the standard reset bit 0x8000 with auto-negotiation,
  // 0x1000. The PHY is reset before the controller, and the selective reset comes before the
  // software one.
  EXPECT_TRUE(testbed::SameTrace({W(kDembyMdiControl, kDembyMdiOpRead | phy | kDembyPhyId1 << kDembyMdiRegisterShift),
                                  W(kDembyMdiControl, kDembyMdiOpRead | phy | kDembyPhyId2 << kDembyMdiRegisterShift),
                                  W(kDembyMdiControl, kDembyMdiOpWrite | phy | 0x9000),
                                  W(kDembyPort, kDembyPortSelectiveReset), W(kDembyPort, kDembyPortSoftwareReset),
                                  W(kDembyScbCommand, kDembyCuLoadBase, 1), W(kDembyScbCommand, kDembyRuLoadBase, 1),
                                  W(kDembyScbInterruptMask, kDembyInterruptMaskAll, 1)},
                                 writes));
}

TEST(DembyOpen, MdixFromEepromFromRevision15) {
  // The two revisions on either side of the limit, with the same EEPROM word, so the revision
  // alone makes the difference. The open uses the EEPROM level, and the reset is then called
  // directly.
  for (uint8_t revision : {14, 15}) {
    Adapter ad(Nic(0x1229, revision) + "fastether.eeprom_word3 = 0x0080\n", kEepromLevel);
    ASSERT_EQ(ad.status, 0u);
    _ZylDembyResetHardware(ad.a);
    EXPECT_EQ((sim::nic::fastether::PhyRegister(ad.F(), kDembyPhyMdix) & kDembyPhyMdixBit) != 0, revision >= 15);
  }
}

TEST(DembyOpen, ConfigurationByteMapLengths) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  uint8_t map[40] = {};
  // The length goes in as the buffer's size. When it is too small the call fails and puts the
  // needed 32 there; a larger one, such as 40, comes back unchanged.
  struct Case {
    uint32_t length;
    ZYL_STATUS status;
    uint32_t after;
  } cases[] = {{31, kNotEnoughSpace, 32}, {32, 0, 32}, {40, 0, 40}};
  for (const Case &c : cases) {
    uint32_t length = c.length;
    EXPECT_EQ(ZylGetConfigurationByteMap(ad.a, map, &length), c.status) << c.length;
    EXPECT_EQ(length, c.after);
  }
  uint32_t length = 32;
  EXPECT_EQ(ZylGetConfigurationByteMap(ad.a, nullptr, &length), 1u);
  EXPECT_EQ(ZylGetConfigurationByteMap(ad.a, map, nullptr), 1u);

  // Set before start replaces the map and says the unit is not running;
  // after start it reaches the controller.
  map[0] = 0x18;
  map[5] = 0x77;
  length = 32;
  // The status reports that nothing reached the controller, but the map has been replaced all the
  // same, as the next line checks. A caller can't take this error to mean that nothing changed.
  EXPECT_EQ(ZylSetConfigurationByteMap(ad.a, map, &length), kStartRequired);
  EXPECT_EQ(ad.P()->ConfigByteMap[5], 0x77);
  ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
  EXPECT_EQ(sim::nic::fastether::Configuration(ad.F(), nullptr)[5], 0x00) << "start builds the defaults";
  // Sent again because the start rebuilt the map and dropped the value set earlier. The buffer
  // still holds 0x77 at byte 5, and this time the controller takes it.
  EXPECT_EQ(ZylSetConfigurationByteMap(ad.a, map, &length), 0u);
  EXPECT_EQ(sim::nic::fastether::Configuration(ad.F(), nullptr)[5], 0x77);
}

TEST(DembyOpen, InterruptMask) {
  Adapter ad(Nic(0x1229), 0);
  ASSERT_EQ(ad.status, 0u);
  sim::nic::Function &f = ad.F();
  // Sets a bit that the call has no business with. Disabling must add bit 0, giving 0x81, and
  // enabling must take it away, giving 0x80, so the other mask bits survive both.
  ZylWriteMacRegister8(ad.a, kDembyScbInterruptMask, 0x80);
  f.StartRecording();
  EXPECT_EQ(ZylSetInterrupts(ad.a, 0), 0u);
  EXPECT_EQ(ZylSetInterrupts(ad.a, 1), 0u);
  using testbed::W;
  EXPECT_TRUE(testbed::SameTrace({W(kDembyScbInterruptMask, 0x81, 1), W(kDembyScbInterruptMask, 0x80, 1)},
                                 testbed::Writes(f.StopRecording())));
}


TEST(DembyOpen, SlotsHoldTheFamilyAndLayerOperations) {
  Adapter ad(Nic(0x1229), 0);
  ASSERT_EQ(ad.status, 0u);
  const ZylAdapterFunctionTable &t = ad.a->Operations;
  // Pins which function sits in which slot: some are the module's own, others are shared ones from
  // the layer, such as the paged PHY read and the mapped flash access. Replacing one in the
  // function table must be matched here.
  EXPECT_EQ(t.SetFunctionTable, _ZylDembySetupFunctionTable);
  EXPECT_EQ(t.InitializeAdapter, ZylDembyInitializeAdapter);
  EXPECT_EQ(t.GetIoPortBase, ZylDembyGetIoBase);
  EXPECT_EQ(t.ReadPhyRegister16Ex, ZylReadPagedPhyRegister);
  EXPECT_EQ(t.WriteEepromImageToBuffer, _ZylWriteEepromImageToBuffer);
  EXPECT_EQ(t.UpdateManageabilityCrcs, _ZylDembyHasManageabilityCrc);
  EXPECT_EQ(t.ReadFlash16, _ZylReadMappedFlash16);
  EXPECT_EQ(t.WriteFlash32, _ZylWriteMappedFlash32);
  EXPECT_EQ(t.EraseFlashImage, _ZylEraseParallelFlash);
  EXPECT_EQ(t.VerifyFlash, _ZylGenericVerifyFlash);
  // These operations have no function in this module. An empty slot is a valid state: the layer
  // answers not implemented for the firmware version below instead of calling through it.
  EXPECT_EQ(t.GetReceiveQueueInfoOnQueue, nullptr);
  EXPECT_EQ(t.GetTransmitQueueInfoOnQueue, nullptr);
  EXPECT_EQ(t.GetFirmwareVersion, nullptr);
  uint8_t version[64];
  EXPECT_EQ(ZylGetFirmwareVersion(ad.a, version), kNotImplemented);
}
