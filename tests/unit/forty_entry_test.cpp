// The 40-gigabit module's entry: which devices it takes, how an open sets
// up the record, the slots each init level fills, and the failed opens.
#include "adapters/fortygig/yolv_osdep.h"
#include "forty_fixture.h"
#include "src/hwbus_i.h"
#include "testbed_accounting.h"

#include <set>
#include <string>
#include <vector>

namespace {

using fortytest::Forty;
using fortytest::Status;

// Checks how the module recognises a device and what an open leaves behind: the adapter record,
// the filled slots and the status when it is refused. The first tests need no board; they pass a
// bare PCI header, built by Header with the vendor and device ids low byte first in its first four
// bytes, to the family's own checks. The others open an adapter on a simulated board, and the
// table-driven ones use a fresh Rig for each row so that no state carries over. A refused open
// still hands back an adapter record, which has to be released like a working one. The last test
// calls the shared code's memory services directly.
uint8_t *Header(uint8_t *h, uint16_t vendor, uint16_t device) {
  memset(h, 0, 64);
  h[0] = (uint8_t)vendor;
  h[1] = (uint8_t)(vendor >> 8);
  h[2] = (uint8_t)device;
  h[3] = (uint8_t)(device >> 8);
  return h;
}

TEST(FortyEntry, DeviceIdsGiveTheLayerMacType) {
  struct Case {
    uint16_t vendor, device;
    // The type the layer gives the device; 0 means that the family does not take it.
    uint32_t layer;
  } cases[] = {
      {0x8086, 0x1572, 0x50001}, {0x8086, 0x154B, 0x50001}, {0x8086, 0x157F, 0x50001}, {0x8086, 0x1585, 0x50001},
      {0x8086, 0xFAFA, 0x50001}, {0x8086, 0x154C, 0x50064}, {0x8086, 0x1571, 0x50064}, {0x8086, 0xFAFB, 0x50064},
      {0x8086, 0x1575, 0},       {0x8086, 0x157E, 0},       {0x8086, 0x1586, 0},       {0x1234, 0x1572, 0},
  };
  for (const Case &c : cases) {
    uint8_t h[64];
    // Header returns the buffer it filled, so the support check on the next line reads the same
    // ids.
    EXPECT_EQ(_ZylYolvGetMacTypeFromPci(Header(h, c.vendor, c.device)), c.layer) << std::hex << c.device;
    EXPECT_EQ(_ZylYolvIsDeviceSupported(h), c.layer != 0);
  }
  // The shared code's own answer: unknown ids of the maker are type 4, a
  // foreign vendor is refused and leaves the type alone.
  yolv_hw hw = {};
  hw.vendor_id = 0x8086;
  // The layer gives this id 0, yet the shared code accepts it as generic: the two checks differ on
  // purpose in this test, and the layer's is the narrower.
  hw.device_id = 0x1575;
  EXPECT_EQ(yolv_set_mac_type(&hw), 0);
  EXPECT_EQ(hw.mac_type, kYolvMacGeneric);
  hw.vendor_id = 0x1234;
  // Presets a type other than zero, so that a refusal that overwrote it would show.
  hw.mac_type = kYolvMacPf;
  EXPECT_EQ(yolv_set_mac_type(&hw), -11);
  EXPECT_EQ(hw.mac_type, kYolvMacPf);
}

// Every device the family takes has a row of its own in the module's name
// table, and nothing else does: the rest falls to the closing catch-all.
TEST(FortyEntry, NameTableNamesEveryDeviceTheFamilyTakes) {
  // The catch-all matches by wildcard ids and has to stay the last row, or it would hide the rows
  // after it.
  const ZylAdapterNameEntry &last = ZylYolvNameTable[ZylYolvNameTableRows - 1];
  EXPECT_EQ(last.VendorId, 0xFFFF);
  EXPECT_EQ(last.DeviceId, 0xFFFF);
  EXPECT_STREQ(last.Name, "Unknown Device");
  int named = 0;
  // The second vendor shows that a familiar device id from another maker is neither taken nor
  // named.
  for (uint32_t vendor : {0x8086u, 0x1234u}) {
    // Walks the whole 16-bit id space. The counter is 32 bits wide because a 16-bit one would wrap
    // from 0xFFFF to 0 and the loop would not end.
    for (uint32_t device = 0; device <= 0xFFFF; ++device) {
      uint8_t h[64];
      bool taken = _ZylYolvGetMacTypeFromPci(Header(h, (uint16_t)vendor, (uint16_t)device)) != 0;
      ZylDeviceIds ids = {(uint16_t)vendor, (uint16_t)device, 0x8086, 0x0001, 2};
      uint32_t length = 0;
      std::string name = _ZylMatchAdapterName(&ids, &length, ZylYolvNameTable, ZylYolvNameTableRows);
      EXPECT_EQ(name != "Unknown Device", taken) << std::hex << vendor << ":" << device << " " << name;
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(name.rfind("40-gigabit ", 0) == 0, taken) << name;
      // Adds 1 for each device taken, over both vendors.
      named += taken;
    }
  }
  // Fifteen devices and the catch-all make the sixteen rows below. Both numbers change when the
  // family takes another device.
  EXPECT_EQ(named, 15);
  EXPECT_EQ(ZylYolvNameTableRows, 16u);
}

TEST_F(Forty, OpenSetsTheRecordUpAndDiscoversTheFunction) {
  // Passes one of the two tools bits; the record must show both, 0x20000000 | 0x40000000.
  ASSERT_EQ(Open(0x20000000u), 0u);
  EXPECT_EQ(adapter->InitFlags, 0x60000000u) << "either tools bit brings the other";
  EXPECT_EQ(ZylGetMacType(adapter), 0x50001u);
  EXPECT_EQ(adapter->RegisterPhysical, Fn().BarBase(0));
  EXPECT_EQ(Ai().aq_ready, 1);
  EXPECT_EQ(Ai().flash_mode, kZylYolvFlashNormal);
  EXPECT_EQ(Hw()->nvm.sr_size, 4096u);
  // The same value that Shadow RAM word 0x18 holds on this board.
  EXPECT_EQ(Hw()->nvm_version, 0x0402);
  EXPECT_EQ(Hw()->fw_major, 4);
  EXPECT_EQ(Hw()->func_caps.num_tx_qp, 64u);
  EXPECT_EQ(Hw()->func_caps.parse_mark, 5);
  // The function and the device capabilities are kept in separate records, and the open has to
  // fill both.
  EXPECT_EQ(Hw()->dev_caps.value_0001, 4u);
  EXPECT_EQ(Ai().main_vsi_seid, 512u);
  EXPECT_EQ(Ai().mac_seid, 2u);
  EXPECT_EQ(Ai().vsi_context.result_1, 1);
  EXPECT_EQ(Hw()->tools_registers, 1) << "the tools level alone uses the second register set";
  EXPECT_EQ(ZylGetAdapterModule(adapter), 5);
  char text[32];
  ASSERT_EQ(ZylGetFirmwareVersion(adapter, text), 0u);
  // The text is built from the discovered versions; its 4 agrees with fw_major above.
  EXPECT_STREQ(text, "FW:4.2 API:1.0");
  uint8_t mac[6];
  ASSERT_EQ(ZylReadAdapterMacAddress(adapter, mac), 0u);
  // The address must equal the model's, byte for byte, after passing through the layer's reader.
  EXPECT_EQ(memcmp(mac, Model().mac, 6), 0);
}

TEST_F(Forty, CapabilityListTooLongForTheFirstBufferIsAskedForAgain) {
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fortygig.capability_padding = 60\n"), 0u);
  // Shows that the list was parsed in the end, and not just asked for twice.
  EXPECT_EQ(Hw()->func_caps.num_rx_qp, 64u);
  int listings = 0;
  for (const auto &c : Taken()) listings += c.opcode == 0x000A;
  // The first listing is refused for want of room and the second goes out with a larger buffer. At
  // 32 bytes an element, the 60 of padding alone take 1920 bytes.
  EXPECT_EQ(listings, 2);
}

TEST_F(Forty, HardwareLevelSizesTheQueuesAndProgramsFilterControl) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  // The queue counts follow the 64 queue pairs the function reports in its capabilities.
  EXPECT_EQ(Ai().tx_queue_count, 64u);
  EXPECT_EQ(Ai().rx_queue_count, 64u);
  EXPECT_NE(Ai().tx_queues, nullptr);
  EXPECT_EQ(Fn().Peek(kYolvPfqfCtl0), kYolvFilterEnable18 | kYolvFilterEnable19);
  EXPECT_EQ(Fn().Peek(0x256CE0), 0x80000000u);
}

// The layer's slots by name, from the table that lays them out.
struct SlotName {
  // The index of the slot in the function table, counted in pointers.
  uint32_t position;
  const char *name;
};
// Each macro reduces a line of slots.def to its position and its name as text, so this list
// follows the table by itself when a slot is added or moved.
#define ZYL_OP(pos, name, ret, args, invalid, empty) {pos, #name},
// An alias without parameters: the arguments that follow it in slots.def are picked up when the
// name is replaced by ZYL_OP.
#define ZYL_OP_CUSTOM ZYL_OP
// Module slots carry four arguments instead of six, so they need a macro of their own.
#define ZYL_MODULE_OP(pos, name, ret, args) {pos, #name},
constexpr SlotName kSlotNames[] = {
#include "src/slots.def"
};
#undef ZYL_OP
#undef ZYL_OP_CUSTOM
#undef ZYL_MODULE_OP

// The slots the module fills at every init level, and those of each level.
const std::vector<std::string> kEveryLevel = {
    "SetFunctionTable", "InitializeAdapter", "ReleaseAdapter", "StartAdapter", "StopAdapter", "ResetAdapter",
    "GetAdapterModule", "GetRegisterWindow", "ReadMacRegister32", "WriteMacRegister32", "GetFirmwareVersion",
    "GetSecondaryWindowSize", "ReadSecondaryWindow32", "WriteSecondaryWindow32", "GetFlashAccessMode",
    "ReadPhyRegister16", "WritePhyRegister16", "ReadPhyRegister16Ex", "WritePhyRegister16Ex", "GetPhyId",
    "ReadAltRam32", "WriteAltRam32", "ReadAltRam", "WriteAltRam", "GetAltRamSize", "ResetLink", "GetLinkState",
    "GetLinkSettings", "GetLinkCapabilities", "CheckLinkStatusChange", "GetPhyCapabilityFlags", "GetMediaType",
    "SetPromiscuousMode", "SetVlanFilter", "SetVlanTagging", "SetStoreBadPackets", "AllocateTransmitResources",
    "AllocateReceiveResources", "FreeTransmitResources", "FreeReceiveResources", "FreeReceiveResourcesPerQueue",
    "AllocateReceiveResourcesOnQueue", "GetTransmitQueueState", "GetReceiveQueueState", "GetTransmitQueueCount",
    "GetReceiveQueueCount", "GetCurrentTransmitQueue", "GetCurrentReceiveQueue", "SetCurrentTransmitQueue",
    "SetCurrentReceiveQueue", "DisableQueue", "IsQueueEnabled", "GetTransmitQueueInfo", "GetReceiveQueueInfo",
    "GetTransmitQueueInfoOnQueue", "GetReceiveQueueInfoOnQueue", "GetPacketBufferSizes", "SetRxDescriptorType",
    "GetRxDescriptorType", "GetTransmitResourceCount", "CheckCompletions", "GetTransmitDescriptorCountOnQueue",
    "LoadPackets", "LoadAndTransmitPackets", "TransmitData", "TransmitDescriptor", "TransmitDataAndWait",
    "TransmitDataAndDescriptor", "TransmitDataAndDescriptorWaitOnQueue", "ReceiveData", "ReceiveDataAndDescriptor",
    "GetSupportedResourceCalculationMethods", "SetResourceCalculationMethod", "GetStatistics", "UpdateStatistics",
    "ClearStatistics", "ReadStatisticsCounters", "InitializeOffloadCapabilities", "SetChecksumOffload",
    "GetSystemTime", "GetTransmitTimestamp", "GetReceiveTimestamp", "ClearTransmitTimestamp",
    "ClearReceiveTimestamp", "SetTimeIncrement", "GetTimeIncrement", "AdjustSystemTime", "GetMsiCapability",
    "GetMsixCapability", "GetFilterCount", "ConfigureBcnQueueFilter", "SetFifoSize", "EnableRxFcoeFiltering",
    "SetWakeUpFilters", "ClearWakeUpStatus", "GetWakeUpStatus", "GetInterruptMask", "ModuleQuery",
};
// Filled in each row below whose init flags are not zero.
const std::vector<std::string> kAdminQueue = {"InitializeAdminQueue", "ShutdownAdminQueue", "SendAdminQueueCommand",
                                              "ProcessAdminQueueEvents", "SendAdminQueueCommandEx"};
const std::vector<std::string> kEeprom = {"GetEepromSize", "ReadEeprom16", "ReadEepromBuffer16",
                                          "UpdateEepromChecksum", "CalculateEepromChecksum", "IsEepromWordAPointer",
                                          "EvaluateManageabilityCrcs", "ReadAdapterMacAddress",
                                          // The address and part number the NVM has no place for: refused,
                                          // so that the layer's front-word fallback never reads or writes
                                          // NVM words.
                                          "ReadMacAddressFromEeprom", "WriteMacAddressToEeprom", "ReadPbaNumber"};
// Kept apart from the reading slots, though the rows below fill both together, in blank mode too.
const std::vector<std::string> kEepromWrite = {"WriteEeprom16", "WriteEepromImage", "WriteSharedEepromImage",
                                               "WriteEepromImageToBuffer"};
const std::vector<std::string> kFlash = {"ReadFlash32", "ReadFlash16", "ReadFlash8", "ReadFlashImage",
                                         "GetFlashSize", "GetFlashId", "AcquireFlashOwnership",
                                         "ReleaseFlashOwnership", "EnableFlashWrites", "DisableFlashWrites",
                                         "VerifyFlash"};
// Left empty in blank mode, where the flash is handled without modules.
const std::vector<std::string> kModules = {"IsFlashModuleSupported", "GetFlashModuleSize", "ReadFlashModule",
                                           "GetModuleFromComboImage"};
// Shares its first two names with the blank-mode group below; the difference is UpdateFlashModule
// here against the three single-value writes there.
const std::vector<std::string> kModuleWrite = {"EraseFlashImage", "WriteFlashImage", "UpdateFlashModule"};
// The blank-mode counterpart of the group above. A row uses one or the other, not both.
const std::vector<std::string> kRawWrite = {"EraseFlashImage", "WriteFlashImage", "WriteFlash32", "WriteFlash16",
                                            "WriteFlash8"};

// Exactly the slots the init level names are filled; every other one (the
// EEPROM checksum check and the flash name among them) stays empty.
TEST(FortyEntry, SlotsFollowTheInitLevel) {
  struct Case {
    uint32_t flags;
    const char *keys;
    // Points at the groups above instead of copying them. The shared names of two groups would
    // merge in the set built below.
    std::vector<const std::vector<std::string> *> groups;
  } cases[] = {
      {0, "", {}},
      {0x80000000u, "", {&kAdminQueue}},
      {0x60000000u, "", {&kAdminQueue, &kEeprom, &kEepromWrite, &kFlash, &kModules, &kModuleWrite}},
      {0xE0000000u, "", {&kAdminQueue, &kEeprom, &kEepromWrite, &kFlash, &kModules, &kModuleWrite}},
      {0x60000000u, "fortygig.blank = 1\n", {&kAdminQueue, &kEeprom, &kEepromWrite, &kFlash, &kRawWrite}},
  };
  std::set<std::string> known;
  for (const SlotName &n : kSlotNames) known.insert(n.name);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + " " + c.keys);
    std::set<std::string> expected(kEveryLevel.begin(), kEveryLevel.end());
    for (const auto *group : c.groups) expected.insert(group->begin(), group->end());
    // Catches a misspelt name in the groups. The comparison below walks the table's names, so a
    // name the table lacks would otherwise be passed over.
    for (const std::string &name : expected) EXPECT_TRUE(known.count(name)) << name;
    fortytest::Rig rig;
    ASSERT_EQ(rig.Open(c.flags, c.keys), 0u);
    ZYL_ADAPTER *adapter = rig.adapter;
    // Views the function table as a plain array of pointer-sized words, which holds as long as the
    // table has nothing but pointers in it. The memcpy avoids reading function pointers through
    // another type.
    uintptr_t slots[sizeof(ZylAdapterFunctionTable) / sizeof(void *)];
    memcpy(slots, &adapter->Operations, sizeof slots);
    for (const SlotName &n : kSlotNames)
      EXPECT_EQ(slots[n.position] != 0, expected.count(n.name) != 0) << n.name;
    uint16_t word;
    // The first two rows have no EEPROM group, with zero and one groups, so their read meets an
    // empty slot and gets status 3.
    if (c.groups.size() < 2) {
      EXPECT_EQ(ZylReadEeprom16(adapter, 0, &word), Status(3));
    }
    // No level fills the checksum check, so this answer is the same for each row, including those
    // with EEPROM access.
    EXPECT_EQ(ZylValidateEepromChecksum(adapter), Status(3));
  }
}

TEST_F(Forty, FlagsZeroUseTheToolsRegistersWithoutAnAdminQueue) {
  ASSERT_EQ(Open(0), 0u);
  // With no flags the open still picks the tools register set, as the tools level does; the
  // refused opens below rely on it.
  EXPECT_EQ(Hw()->tools_registers, 1);
  EXPECT_EQ(Ai().aq_ready, 0);
  EXPECT_EQ(adapter->Operations.SendAdminQueueCommand, nullptr);
  // No command reached the firmware, which agrees with the queue not being ready and its slot
  // being empty.
  EXPECT_TRUE(Taken().empty());
}

TEST_F(Forty, RefusedOpens) {
  // Another instance owns the tools register set.
  board.Start(fortytest::Nic());
  // The register is set after the board starts, as the function does not exist before, and ahead
  // of the open that must find it taken.
  sim::nic::FunctionOf(0)->Poke(kYolvAdminToolsRegisters.send_len, 0x80000020u);
  ZylDeviceLocation plain = ZylMakePlainLocation(0, 3, 0, 0);
  EXPECT_EQ(ZylInitializeAdapter(&plain, nullptr, &adapter, 0), Status(0x2002));
  // The caller gets a record although the open failed, and has to release it before using the
  // variable for the next open.
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(ZylReleaseAdapter(adapter), 0u);
  // Init bits 0 and 1 are refused.
  EXPECT_EQ(ZylInitializeAdapter(&plain, nullptr, &adapter, 0x60000001u), 1u);
  EXPECT_NE(adapter, nullptr);
}

// An open that fails past the slot filler is released without a crash or
// a leak; so is one whose admin queue could not get its DMA memory (the
// open goes on without the queue).
TEST(FortyEntry, FailedOpensAreReleasedCleanly) {
  struct Case {
    const char *keys, *device;
    // Marks the tools register set as taken before the open.
    bool toolsBusy;
    // The DMA rows expect 0: running out of memory for the queue costs the adapter its admin
    // queue, not the open.
    uint32_t status;
  } cases[] = {
      {"", "154C", false, Status(0x2002)},                       // the shared code refuses the device
      {"", "1572", true, Status(0x2002)},                        // the tools register set is taken
      {"fault.pcie.dma_fail_after = 1\n", "1572", false, 0},    // the send ring
      {"fault.pcie.dma_fail_after = 20\n", "1572", false, 0},   // a send buffer
      {"fault.pcie.dma_fail_after = 40\n", "1572", false, 0},   // a receive buffer
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.keys) + c.device);
    fortytest::Rig rig;
    // The fault settings are appended to the board's description, so they are in force before the
    // open makes its first allocation.
    rig.board.Start(fortytest::Nic(c.device) + c.keys);
    if (c.toolsBusy) rig.Fn().Poke(kYolvAdminToolsRegisters.send_len, 0x80000020u);
    ZylDeviceLocation plain = ZylMakePlainLocation(0, 3, 0, 0), location = {};
    // Resolved ahead of the leak guard, so that the guard covers just the open and the release.
    ASSERT_EQ(ZylResolvePciLocation(&plain, &location), 0u);
    testbed::NoLeaks guard;
    // The busy row opens with flags 0, since that level uses the tools register set; with all
    // flags the poked register would not be the one in question.
    EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &rig.adapter, c.toolsBusy ? 0 : fortytest::kAllFlags),
              c.status);
    ASSERT_NE(rig.adapter, nullptr);
    if (c.status == 0) {
      // Both marks must be clear, or later code would take the half-built queue for a working one.
      EXPECT_EQ(rig.Ai().aq_ready, 0);
      EXPECT_EQ(rig.Ai().aq_usable, 0);
    }
    // The release has to come inside the loop body, before the guard goes out of scope at its end
    // and takes stock.
    EXPECT_EQ(ZylReleaseAdapter(rig.adapter), 0u);
    // Leaves the rig no pointer to a record that is already gone when it is destroyed.
    rig.adapter = nullptr;
  }
}

TEST_F(Forty, VirtualFunctionPassesTheCheckButTheSharedCodeRefusesIt) {
  // The layer maps 154C to type 0x50064 and lets it through, so the refusal comes from the later
  // step.
  EXPECT_EQ(Open(fortytest::kToolsFlags, "", "154C"), Status(0x2002));
  EXPECT_NE(adapter, nullptr);
}

TEST_F(Forty, MacRegisterBound) {
  ASSERT_EQ(Open(), 0u);
  uint32_t v;
  EXPECT_EQ(ZylReadMacRegister32(adapter, 0x2000000, &v), Status(0x2006));
  // The last 32-bit register below the bound: 0x2000000 - 4 = 0x1FFFFFC.
  EXPECT_EQ(ZylReadMacRegister32(adapter, 0x1FFFFFC, &v), 0u);
  EXPECT_EQ(ZylReadSecondaryWindow32(adapter, 0, &v), Status(5)) << "no MSI-X BAR";
}

}  // namespace

namespace {

// The shared code's memory services over the layer.
TEST_F(Forty, SharedCodeMemoryServices) {
  ASSERT_EQ(Open(), 0u);
  // Made-up values, never used as memory, that let the check below see whether a refused request
  // wrote to the block.
  yolv_dma_block block = {reinterpret_cast<void *>(0x1234), 5, 6};
  EXPECT_EQ(yolv_alloc_dma_memory(Hw(), &block, 0, 0, 4096), -5);
  EXPECT_EQ(block.va, reinterpret_cast<void *>(0x1234)) << "a refused request leaves the block";
  ASSERT_EQ(yolv_alloc_dma_memory(Hw(), &block, 0, 100, 4096), 0);
  // The block records the size asked for, not one rounded up to the 4096 alignment.
  EXPECT_EQ(block.size, 100u);
  EXPECT_EQ((uintptr_t)block.va % 4096, 0u);
  EXPECT_EQ(yolv_free_dma_memory(Hw(), &block), 0);
  // The free clears the address, and this is what makes the second free below harmless.
  EXPECT_EQ(block.va, nullptr);
  EXPECT_EQ(yolv_free_dma_memory(Hw(), &block), 0) << "a second free passes a null address";
  // A zeroed hardware record has no adapter behind it to allocate from, so the request is refused.
  yolv_hw orphan = {};
  EXPECT_EQ(yolv_alloc_dma_memory(&orphan, &block, 0, 100, 0), -5);
  yolv_host_block host = {};
  EXPECT_EQ(yolv_alloc_virtual_memory(Hw(), &host, 0), -5);
  ASSERT_EQ(yolv_alloc_virtual_memory(Hw(), &host, 16), 0);
  uint8_t source[4] = {1, 2, 3, 4};
  yolv_copy_memory(host.ptr, source, 4, 4);
  // Reading 0 here also depends on the new block arriving zeroed.
  EXPECT_EQ(static_cast<uint8_t *>(host.ptr)[0], 0) << "direction 4 copies nothing";
  yolv_copy_memory(host.ptr, source, 4, kYolvCopyDmaToHost);
  EXPECT_EQ(static_cast<uint8_t *>(host.ptr)[3], 4);
  yolv_set_memory(host.ptr, 0xEE, 2, 2);
  // The first byte is still the 1 copied above, not 0xEE.
  EXPECT_EQ(static_cast<uint8_t *>(host.ptr)[0], 1) << "kind 2 fills nothing";
  // Takes the address of the pointer, not the pointer, so that it can clear it for the caller.
  EXPECT_EQ(yolv_free_virtual_memory(Hw(), &host.ptr), 0);
  EXPECT_EQ(host.ptr, nullptr);

  // A failed allocation leaves no address behind in the block.
  block.va = reinterpret_cast<void *>(0x1234);
  FailDma(1);
  EXPECT_EQ(yolv_alloc_dma_memory(Hw(), &block, 0, 100, 4096), -18);
  EXPECT_EQ(block.va, nullptr);
  host.ptr = reinterpret_cast<void *>(0x1234);
  // The largest 32-bit size is a valid argument, so it fails in the allocation with -18 and not in
  // the argument check with -5.
  EXPECT_EQ(yolv_alloc_virtual_memory(Hw(), &host, 0xFFFFFFFFu), -18) << "more than the pool holds";
  EXPECT_EQ(host.ptr, nullptr);
}

}  // namespace
