// Opening and releasing adapters through the module registry: support and
// refusal, signatures, the handle table, failed opens and the firmware's
// network drivers around an open adapter.
#include <algorithm>
#include <string>
#include <vector>

#include "adapter_fixture.h"
#include "platform/sim/internal.h"
#include "src/devicegen_i.h"

using adaptertest::Board;
using adaptertest::PciIo;
using adaptertest::Plain;
using adaptertest::TestModule;

namespace {

// Counts the non-null entries of the global handle table, whatever state their adapters are in: a
// record kept by a failed open counts like that of a working one.
uint32_t UsedEntries() {
  return (uint32_t)std::count_if(std::begin(ZylAdapterHandleTable), std::end(ZylAdapterHandleTable),
                                 [](ZYL_ADAPTER *a) { return a != nullptr; });
}

// Keeps the order of the simulator's event log. Each call starts from the beginning of the log, so
// a later list repeats earlier events and tests compare the whole sequence.
std::vector<std::string> DriverEvents() {
  std::vector<std::string> out;
  for (const std::string &e : sim::Events())
    if (e.find("network driver") != std::string::npos) out.push_back(e);
  return out;
}

TEST(AdapterOpen, UnsupportedDeviceIsRefusedBeforeAnythingIsTaken) {
  Board board;
  ZylDeviceLocation nobody = Plain(4, 0, 0);
  // The board's address serves as a marker that is neither null nor an adapter; it is compared but
  // not read through. It tells a handle left alone from one set to null.
  ZYL_ADAPTER *handle = reinterpret_cast<ZYL_ADAPTER *>(&board);
  EXPECT_EQ(ZylInitializeAdapter(&nobody, nullptr, &handle, 0), adaptertest::kWrongModule);
  EXPECT_EQ(handle, reinterpret_cast<ZYL_ADAPTER *>(&board)) << "a refusal before the record leaves the handle alone";
  EXPECT_EQ(UsedEntries(), 0u);
  EXPECT_FALSE(ZylIsDeviceSupported(&nobody));
  EXPECT_EQ(ZylGetDeviceModuleIndex(&nobody), -1);
  EXPECT_EQ(ZylGetDeviceModuleIndex(nullptr), -1);
  EXPECT_FALSE(ZylIsDeviceSupported(nullptr));
  EXPECT_EQ(ZylInitializeAdapter(&nobody, nullptr, nullptr, 0), 1u);
}

TEST(AdapterOpen, TestModuleOpensAndFillsTheRecord) {
  Board board;
  TestModule module;
  // Works on the record while the adapter is being opened. What it writes is looked for twice
  // below, in the adapter record and in the binding's record, so the binding has to be filled
  // after the module's call.
  module.filler = [](ZYL_ADAPTER *a) {
    a->MacType = 0x42;
    a->RegisterBase = 0xD0000000;
    a->RegisterPhysical = 0xD0000000;
    a->IoPortBase = 0xE000;
  };
  ZylDeviceLocation plain = Plain(3, 0, 0);
  ZYL_ADAPTER *handle = nullptr;
  ASSERT_EQ(ZylInitializeAdapter(&plain, nullptr, &handle, 0x80000005u), 0u);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(ZylIsAdapterHandleValid(handle, __FILE__, __LINE__));
  EXPECT_EQ(module.initCalls, 1);
  EXPECT_EQ(module.initFlags, 0x80000005u);
  EXPECT_EQ(module.initLocation.Signature, kZylLocationSignature) << "the bare location is completed";
  EXPECT_EQ(ZylGetDeviceModuleIndex(&plain), 7);

  // The record as prepared for the module.
  EXPECT_EQ(handle->VendorId, adaptertest::kTestVendor);
  EXPECT_EQ(handle->DeviceId, adaptertest::kTestDevice);
  EXPECT_EQ(handle->InitFlags, 0x80000005u);
  // The filler does not touch LinkSettings, so these values come from the layer's own preparation.
  // Flow control starts at 0 while the other three start at 0xFFFF, which means one blanket fill
  // of the block would not do.
  EXPECT_EQ(handle->LinkSettings.Size, 28u);
  EXPECT_EQ(handle->LinkSettings.AutoNegAdvertisedSpeedDuplex, 0xFFFFu);
  EXPECT_EQ(handle->LinkSettings.AutoNegAdvertisedFlowControl, 0u);
  EXPECT_EQ(handle->LinkSettings.ForcedSpeedDuplex, 0xFFFFu);
  EXPECT_EQ(handle->LinkSettings.LoopbackMode, 0xFFFFu);
  EXPECT_NE(handle->ModuleBlock, nullptr);
  EXPECT_EQ(ZylGetMacType(handle), 0x42u);

  // The binding's record received the module's identity.
  ASSERT_NE(handle->OsRecord, nullptr);
  // Mirrors the first fields of the binding's record, which is copied from its offset 0. Order,
  // widths and alignment padding must match: MacType takes 64 bits here, and a field inserted
  // there ahead of IoPortBase would shift those after it.
  struct Identity {
    uint64_t MacType;
    ZylDeviceLocation Location;
    uint64_t RegisterPhysical, RegisterBase;
    uint16_t IoPortBase;
  } identity;
  memcpy(&identity, handle->OsRecord, sizeof(identity));
  EXPECT_EQ(identity.MacType, 0x42u);
  EXPECT_EQ(identity.Location.Packed, plain.Packed);
  EXPECT_EQ(identity.RegisterPhysical, 0xD0000000u);
  EXPECT_EQ(identity.RegisterBase, 0xD0000000u);
  EXPECT_EQ(identity.IoPortBase, 0xE000);

  EXPECT_EQ(ZylReleaseAdapter(handle), 0u) << "no release operation: freed all the same";
  EXPECT_FALSE(ZylIsAdapterHandleValid(handle, __FILE__, __LINE__));
  // The pointer is stale by now, and the second release has to be turned away by the handle check
  // rather than free the record twice.
  EXPECT_EQ(ZylReleaseAdapter(handle), adaptertest::kHandleInvalid);
  EXPECT_EQ(UsedEntries(), 0u);
}

// A module whose release could not stop its units keeps their memory and
// says so: the layer still frees the record, and passes the answer on.
TEST(AdapterOpen, AReleaseTheModuleRefusesIsAnsweredSo) {
  Board board;
  TestModule module;
  module.filler = [](ZYL_ADAPTER *a) {
    ZylSlotOf<kZylSlotReleaseAdapter>::Set(a, [](ZYL_ADAPTER *) -> ZYL_STATUS { return 0xC86A2014u; });
  };
  ZylDeviceLocation plain = Plain(3, 0, 0);
  ZYL_ADAPTER *handle = nullptr;
  ASSERT_EQ(ZylInitializeAdapter(&plain, nullptr, &handle, 0), 0u);
  EXPECT_EQ(ZylReleaseAdapter(handle), 0xC86A2014u);
  EXPECT_FALSE(ZylIsAdapterHandleValid(handle, __FILE__, __LINE__));
  EXPECT_EQ(UsedEntries(), 0u);
}

TEST(AdapterOpen, DeviceInformationGivenByTheCaller) {
  Board board;
  TestModule module;
  ZylDeviceLocation location = PciIo(3, 0, 0);
  ZYL_DEVICE device;
  ASSERT_EQ(ZylGetDeviceInformation(&location, &device), 0u);
  device.RevisionId = 7;  // the caller's record is the one taken
  ZYL_ADAPTER *handle = nullptr;
  ASSERT_EQ(ZylInitializeAdapter(&location, &device, &handle, 0), 0u);
  EXPECT_EQ(handle->RevisionId, 7);
  ASSERT_EQ(ZylReleaseAdapter(handle), 0u);

  PCI_DEVICE header = {};
  header.VendorId = 0xFFFF;  // an image: the ids come from the device itself
  ASSERT_EQ(ZylInitializeAdapter(&location, &header, &handle, 0), 0u);
  EXPECT_EQ(handle->VendorId, adaptertest::kTestVendor);
  ASSERT_EQ(ZylReleaseAdapter(handle), 0u);
}

TEST(AdapterOpen, AFailedOpenKeepsItsRecordUntilReleased) {
  Board board("uefi.network_drivers = 1\n" + std::string(adaptertest::kNics));
  TestModule module;
  module.initAnswer = adaptertest::kInitFailed;
  ZylDeviceLocation plain = Plain(3, 0, 0);
  // 200 rounds are more than the 128 entries of the table, so if each round leaked its entry the
  // table would be full before the loop ends.
  for (int i = 0; i < 200; ++i) {
    ZYL_ADAPTER *handle = reinterpret_cast<ZYL_ADAPTER *>(&board);
    ASSERT_EQ(ZylInitializeAdapter(&plain, nullptr, &handle, kZylInitStopNetworkDriver), adaptertest::kInitFailed);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(ZylIsAdapterHandleValid(handle, __FILE__, __LINE__)) << "the record stays in the table";
    EXPECT_EQ(UsedEntries(), 1u);
    ASSERT_EQ(ZylReleaseAdapter(handle), 0u);
  }
  EXPECT_EQ(UsedEntries(), 0u);
  // Every stop of the drivers was undone.
  std::vector<std::string> events = DriverEvents();
  // One driver is configured, and each round logs one stop and one start, so 200 rounds make 400
  // events although the open itself fails each time.
  ASSERT_EQ(events.size(), 400u);
  EXPECT_EQ(events.back(), "network driver 0 started");
}

TEST(AdapterOpen, TheTableHolds128AndRefusesThe129th) {
  Board board;
  TestModule module;
  ZylDeviceLocation plain = Plain(3, 0, 0);
  // One record a function: the table is filled with records of functions
  // of their own.
  std::vector<ZYL_ADAPTER *> open;
  for (uint32_t i = 0; i < kZylAdapterHandleCount; ++i) {
    // Eight functions to a bus, starting at bus 0x80: entry 13 is 0x81:0.5 and entry 127 is
    // 0x8F:0.7, so no two records share a location.
    ZylDeviceLocation other = Plain((uint8_t)(0x80 + i / 8), 0, (uint8_t)(i % 8));
    ZYL_ADAPTER *handle = nullptr;
    ASSERT_EQ(_ZylAllocateAdapter(&other, &handle), 0u) << i;
    open.push_back(handle);
  }
  ZYL_ADAPTER *extra = reinterpret_cast<ZYL_ADAPTER *>(&board);
  // The device is supported but the table is full, and this time the handle comes back null. A
  // caller thus meets three kinds of failure: handle untouched when no module takes the device,
  // null when no record could be made, and a record that must be released when the module or its
  // signature failed the open.
  EXPECT_EQ(ZylInitializeAdapter(&plain, nullptr, &extra, 0), adaptertest::kInitFailed);
  EXPECT_EQ(extra, nullptr);
  for (uint32_t i = 0; i < kZylAdapterHandleCount; ++i) EXPECT_EQ(ZylAdapterHandleTable[i], open[i]);

  // A released entry is the next one taken.
  ASSERT_EQ(ZylReleaseAdapter(open[5]), 0u);
  ZYL_ADAPTER *again = nullptr;
  ASSERT_EQ(ZylInitializeAdapter(&plain, nullptr, &again, 0), 0u);
  EXPECT_EQ(ZylAdapterHandleTable[5], again);
  // Goes by the table and not by the open list, because open[5] still holds the address of the
  // record released above.
  for (uint32_t i = 0; i < kZylAdapterHandleCount; ++i) ZylReleaseAdapter(ZylAdapterHandleTable[i]);
  EXPECT_EQ(UsedEntries(), 0u);
}

// Memory for the record but none for its module block: the record is
// made all the same, without the block; no memory at all makes none.
TEST(AdapterOpen, RecordWithoutItsModuleBlock) {
  Board board;
  ZylDeviceLocation plain = Plain(3, 0, 0);
  const uint64_t header = 8;  // every block's own bookkeeping
  // Room is what the pool may still hand out, in bytes. The first case fits both blocks exactly;
  // the second lacks the 8 bytes of the module block's bookkeeping; the third fits the record
  // alone; the fourth is one byte short of that and yields no record.
  struct Case {
    uint64_t room;
    ZYL_STATUS status;
    bool block;
  } cases[] = {
      {sizeof(ZYL_ADAPTER) + header + kZylModuleBlockSize + header, 0, true},
      {sizeof(ZYL_ADAPTER) + header + kZylModuleBlockSize, 0, false},
      {sizeof(ZYL_ADAPTER) + header, 0, false},
      {sizeof(ZYL_ADAPTER) + header - 1, adaptertest::kInitFailed, false},
  };
  for (const Case &c : cases) {
    // The limit is set relative to what is already in use, so memory taken by the board or the
    // fixture does not shift the boundaries.
    sim::PoolSetSize(sim::PoolInUse() + c.room);
    ZYL_ADAPTER *handle = reinterpret_cast<ZYL_ADAPTER *>(&board);
    EXPECT_EQ(_ZylAllocateAdapter(&plain, &handle), c.status) << c.room;
    sim::PoolSetSize(UINT64_MAX);
    if (c.status != 0) {
      EXPECT_EQ(handle, nullptr);
      EXPECT_EQ(UsedEntries(), 0u);
      continue;
    }
    ASSERT_TRUE(ZylIsAdapterHandleValid(handle, __FILE__, __LINE__)) << c.room;
    EXPECT_EQ(handle->ModuleBlock != nullptr, c.block) << c.room;
    EXPECT_EQ(handle->Location.Packed, plain.Packed);
    _ZylFreeAdapter(handle);
    EXPECT_EQ(UsedEntries(), 0u);
  }
}

TEST(AdapterOpen, LowerPositionWinsAndSignaturesAreChecked) {
  Board board;
  ZylDeviceLocation fesko = Plain(3, 0, 1);  // module 2's device
  {
    // Position 7 comes after module 2, and the vendor and device set here make both claim 3:0.1.
    // The blocks limit each test module's lifetime, so the one at 7 is destroyed before the one at
    // 1 is created.
    TestModule later(7);
    later.vendor = 0x8086;
    later.device = 0x1048;
    ZYL_ADAPTER *handle = nullptr;
    EXPECT_EQ(ZylGetDeviceModuleIndex(&fesko), 2);
    // Module 2 takes its own device; the later position is never asked.
    EXPECT_EQ(ZylInitializeAdapter(&fesko, nullptr, &handle, 0), 0u);
    EXPECT_EQ(later.initCalls, 0);
    EXPECT_EQ(ZylGetAdapterModule(handle), 2);
    ZylReleaseAdapter(handle);
  }
  {
    TestModule earlier(1);
    earlier.vendor = 0x8086;
    earlier.device = 0x1048;
    ZYL_ADAPTER *handle = nullptr;
    EXPECT_EQ(ZylInitializeAdapter(&fesko, nullptr, &handle, 0), 0u);
    EXPECT_EQ(earlier.initCalls, 1);
    ZylReleaseAdapter(handle);

    earlier.signatureMatches = false;
    // The module is chosen by device alone, and its signature is looked at afterwards. Position 1
    // still claims the device, so the open ends there and does not go on to module 2. The record
    // exists by then and has to be released.
    EXPECT_EQ(ZylInitializeAdapter(&fesko, nullptr, &handle, 0), adaptertest::kNoSignature);
    EXPECT_EQ(earlier.initCalls, 1) << "a module with the wrong signature is not called";
    ASSERT_NE(handle, nullptr);
    ZylReleaseAdapter(handle);
    EXPECT_TRUE(ZylIsDeviceSupported(&fesko));
    // This query passes over modules with a wrong signature, so it can say yes for a device whose
    // open is refused, as just happened.
    EXPECT_TRUE(_ZylIsDeviceSupportedByValidModule(&fesko)) << "module 2 still qualifies";
  }
  EXPECT_EQ(UsedEntries(), 0u);
}

TEST(AdapterOpen, SwitchInterfaceIsRecognisedButRefusedBySignature) {
  Board board;
  ZylDeviceLocation tessk = Plain(3, 0, 2);
  EXPECT_TRUE(ZylIsDeviceSupported(&tessk));
  EXPECT_EQ(ZylGetDeviceModuleIndex(&tessk), 6);
  // Module 6 takes this device, and no other module steps in once its signature is ruled out,
  // hence the different answers of the two queries.
  EXPECT_FALSE(_ZylIsDeviceSupportedByValidModule(&tessk));
  ZYL_ADAPTER *handle = nullptr;
  EXPECT_EQ(ZylInitializeAdapter(&tessk, nullptr, &handle, 0), adaptertest::kNoSignature);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(ZylReleaseAdapter(handle), 0u);
  EXPECT_EQ(UsedEntries(), 0u);
}

TEST(AdapterOpen, RegistryQueriesByIndex) {
  Board board;
  // Runs past the last position on purpose. 0 to 6 are enabled, and 7 and up report signature 0;
  // position 6 falls into neither branch because its signature differs from the table, which is
  // asserted after the loop.
  for (uint32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(_ZylModuleIsEnabled(i), i <= 6) << i;
    if (i >= 7) {
      EXPECT_EQ(_ZylModuleGetSignature(i), 0u) << i;
    } else if (i <= 5) {
      EXPECT_EQ(_ZylModuleGetSignature(i), ZylModuleSignatureTable[i]) << i;
    }
  }
  EXPECT_NE(_ZylModuleGetSignature(6), ZylModuleSignatureTable[6]);
  for (uint32_t i = 0; i < kZylModuleCount; ++i)
    for (uint32_t j = i + 1; j < kZylModuleCount; ++j) EXPECT_NE(ZylModuleSignatureTable[i], ZylModuleSignatureTable[j]);
  EXPECT_EQ(_ZylCallModuleHooks(nullptr, 99), 0u);
  ZylDeviceLocation fesko = Plain(3, 0, 1);
  EXPECT_FALSE(_ZylModuleIsDeviceSupported(&fesko, 10));
  EXPECT_EQ(_ZylModuleInitializeAdapter(fesko, nullptr, nullptr, 0, 10), adaptertest::kWrongModule);

  // Modules without virtual functions leave the record alone.
  ZYL_DEVICE device;
  // 0x5A in every byte makes an untouched VendorId read 0x5A5A, so success together with that
  // value shows that the ids were not written.
  memset(&device, 0x5A, sizeof(device));
  EXPECT_EQ(_ZylGetVirtualDeviceInfo(&fesko, &device), 0u);
  EXPECT_EQ(device.VendorId, 0x5A5A);
  ZylDeviceLocation nobody = Plain(4, 0, 0);
  EXPECT_EQ(_ZylGetVirtualDeviceInfo(&nobody, &device), adaptertest::kWrongModule);
}

TEST(AdapterOpen, VirtualFunctionLocationsBelongToTheirModule) {
  Board board;
  ZylDeviceLocation vf = PciIo(3, 0, 0);
  vf.Virtual.ParentPacked = vf.Packed;
  vf.Virtual.ModuleIndex = 0;
  vf.Virtual.Kind = kZylVirtualKind;
  EXPECT_TRUE(_ZylModuleIsDeviceSupported(&vf, 0));
  EXPECT_EQ(ZylGetDeviceModuleIndex(&vf), 0);
  vf.Virtual.ModuleIndex = 3;
  EXPECT_FALSE(_ZylModuleIsDeviceSupported(&vf, 0));
  // Module 3 goes by the device record built for the function, and a parent
  // outside its family yields none: the owner index alone does not win it.
  EXPECT_FALSE(_ZylModuleIsDeviceSupported(&vf, 3));
  EXPECT_EQ(ZylGetDeviceModuleIndex(&vf), -1);
}

TEST(AdapterOpen, NetworkDriversStopOnceAndStartAfterTheLastRelease) {
  Board board("uefi.network_drivers = 2\n" + std::string(adaptertest::kNics) +
              "nic.4 = 5:0.0 1234 5678\nnic.5 = 6:0.0 1234 5678\n");
  TestModule module;
  ZylDeviceLocation plain = Plain(3, 0, 0), other = Plain(5, 0, 0), third = Plain(6, 0, 0);
  ZYL_ADAPTER *first = nullptr, *second = nullptr, *plainOpen = nullptr;
  ASSERT_EQ(ZylInitializeAdapter(&plain, nullptr, &first, kZylInitStopNetworkDriver), 0u);
  EXPECT_EQ(DriverEvents(), (std::vector<std::string>{"network driver 0 stopped", "network driver 1 stopped"}));
  // The second open also asks for the stop and so takes a hold of its own without logging anything
  // new. The third does not ask, so its release gives nothing back.
  ASSERT_EQ(ZylInitializeAdapter(&other, nullptr, &second, kZylInitStopNetworkDriver), 0u);
  ASSERT_EQ(ZylInitializeAdapter(&third, nullptr, &plainOpen, 0), 0u);
  EXPECT_EQ(DriverEvents().size(), 2u) << "already stopped";
  ASSERT_EQ(ZylReleaseAdapter(first), 0u);
  ASSERT_EQ(ZylReleaseAdapter(plainOpen), 0u);
  EXPECT_EQ(DriverEvents().size(), 2u) << "the second adapter still holds them";
  ASSERT_EQ(ZylReleaseAdapter(second), 0u);
  EXPECT_EQ(DriverEvents(), (std::vector<std::string>{"network driver 0 stopped", "network driver 1 stopped",
                                                      "network driver 0 started", "network driver 1 started"}));
}

TEST(AdapterOpen, DriverUnavailableAndMarkInUse) {
  Board board;
  TestModule module;
  ZylDeviceLocation plain = Plain(3, 0, 0);
  ZYL_ADAPTER *handle = nullptr;
  ASSERT_EQ(ZylInitializeAdapter(&plain, nullptr, &handle, kZylInitDriverConnection), 0u);
  EXPECT_FALSE(ZylIsDriverUnavailable());
  // This platform's hook never takes the mark, so every open adapter reads as in use.
  EXPECT_EQ(ZylMarkAdapterInUse(handle), 0xC86A201Au);
  ASSERT_EQ(ZylReleaseAdapter(handle), 0u);
  EXPECT_EQ(ZylMarkAdapterInUse(handle), adaptertest::kHandleInvalid);
}

TEST(AdapterOpen, DeviceIdQueries) {
  Board board;
  ZylDeviceIds ids = {0x8086, 0x1048, 0x8086, 0x1048, 0};
  EXPECT_TRUE(ZylIsDeviceInfoSupported(&ids));
  // Nothing but the revision changes between the two queries, so a match on vendor, device and
  // subsystem is not enough.
  ids.RevisionId = 1;
  EXPECT_FALSE(ZylIsDeviceInfoSupported(&ids)) << "no function has that revision";
  EXPECT_FALSE(ZylIsDeviceInfoSupported(nullptr));

  for (uint16_t id : {0x1014, 0x1078, 0x1209, 0x2459, 0x245D}) {
    ids.DeviceId = id;
    EXPECT_TRUE(ZylIsSpecialDeviceId(&ids)) << id;
  }
  ids.DeviceId = 0x1015;
  EXPECT_FALSE(ZylIsSpecialDeviceId(&ids));
  EXPECT_FALSE(ZylIsSpecialDeviceId(nullptr));
  EXPECT_FALSE(ZylReservedDevicePredicate(&ids));

  PCI_DEVICE header = {};
  header.VendorId = 1;
  header.DeviceId = 2;
  header.RevisionId = 3;
  header.SubsystemVendorId = 4;
  header.SubsystemId = 5;
  PCI_DEVICE before = header;
  // All ones in a field means keep what the header has: 0xFFFF for the 16-bit ids and 0xFF for the
  // 8-bit revision. The next set mixes both, so vendor 1 and subsystem vendor 4 stay while the
  // other three ids are replaced.
  ZylDeviceIds keep = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF};
  EXPECT_EQ(ZylApplyDeviceIdOverride(&header, &keep), 0u);
  EXPECT_EQ(memcmp(&header, &before, sizeof(header)), 0);
  ZylDeviceIds some = {0xFFFF, 0x10D3, 0xFFFF, 0xA01F, 0x02};
  EXPECT_EQ(ZylApplyDeviceIdOverride(&header, &some), 0u);
  EXPECT_EQ(header.VendorId, 1);
  EXPECT_EQ(header.DeviceId, 0x10D3);
  EXPECT_EQ(header.RevisionId, 2);
  EXPECT_EQ(header.SubsystemVendorId, 4);
  EXPECT_EQ(header.SubsystemId, 0xA01F);
  EXPECT_EQ(ZylApplyDeviceIdOverride(nullptr, &some), 1u);
  EXPECT_EQ(ZylApplyDeviceIdOverride(&header, nullptr), 1u);
}

}  // namespace
