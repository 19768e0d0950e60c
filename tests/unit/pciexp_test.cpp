// PCI Express services on the simulated board: extended accesses, capability
// walks, a missing configuration window, and the slot and store paths that
// must fail safely.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <tuple>
#include <vector>

#include "adapter_fixture.h"
#include "pal_board.h"
#include "src/efi/zylos.h"
#include "src/hwbus_i.h"
#include "src/pciexp_i.h"

using paltest::Board;

namespace {

constexpr uint32_t kNotFound = 0xC86A4008, kNotEnoughSpace = 0xC86A0002, kNoAcpiTable = 0xC86A1002;

ZylDeviceLocation At(uint32_t bus, uint32_t device, uint32_t function) {
  return ZylMakePlainLocation(0, bus, device, function);
}
uint32_t Config(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, int size = 4) {
  return sim::PciConfigRead(0, bus, device, function, offset, size);
}

using Access = std::tuple<uint16_t, int, uint32_t>;  // offset, size, value

// A plain function whose writes are recorded.
struct Recorded {
  sim::PciFunction *f;
  std::vector<Access> writes;
  Recorded(uint8_t bus, uint8_t device, uint8_t function) {
    f = sim::AddPciFunction(bus, device, function);
    sim::PutConfig32(f, 0, 0x10D38086);
    f->onWrite = [this](uint16_t offset, int size, uint32_t value) {
      writes.push_back({offset, size, value});
      for (int i = 0; i < size; ++i) f->config[offset + i] = (uint8_t)(value >> (8 * i));
    };
  }
};

}  // namespace

// ------------------------------------------------------------ extended accesses

TEST(PciExpAccess, BoundsAndByteEnables) {
  Board board;
  board.Start();
  Recorded r(2, 3, 0);
  ZylDeviceLocation l = At(2, 3, 0);
  uint32_t dwords[1025];
  uint32_t v = 0;
  EXPECT_EQ(ZylReadPciExConfigDwords(&l, dwords, 1025), 1u);
  EXPECT_EQ(ZylReadPciExConfigDwords(&l, dwords, 0), 1u);
  EXPECT_EQ(ZylReadPciExConfigDwords(&l, nullptr, 4), 1u);
  EXPECT_EQ(ZylReadPciExConfigDword(&l, 1024, &v), 1u);
  EXPECT_EQ(ZylReadPciExConfigDword(&l, 0, nullptr), 1u);
  EXPECT_EQ(ZylReadPciExConfigDword(nullptr, 0, &v), 1u);
  EXPECT_EQ(ZylWritePciExConfigDword(&l, 1024, 0), 1u);
  EXPECT_EQ(ZylWritePciExConfig16(&l, 4095, 0), 1u);
  EXPECT_EQ(ZylWritePciExConfig8(&l, 4096, 0), 1u);
  EXPECT_EQ(ZylWritePciExConfig32ByteEnable(&l, 1024, 0xF, 0), 1u);
  EXPECT_EQ(ZylReadPciExConfig32ByteEnable(&l, 1024, 0xF, &v), 1u);
  EXPECT_TRUE(r.writes.empty());

  r.f->config[0xFFC] = 0x5A;
  ASSERT_EQ(ZylReadPciExConfigDwords(&l, dwords, 1024), 0u);
  EXPECT_EQ(dwords[0], 0x10D38086u);
  EXPECT_EQ(dwords[1023], 0x5Au);
  ASSERT_EQ(ZylSetDeviceIdOverride(&l, 0x1533, nullptr), 0u);
  ASSERT_EQ(ZylReadPciExConfigDwords(&l, dwords, 16), 0u);
  EXPECT_EQ(dwords[0], 0x15338086u);

  ASSERT_EQ(ZylWritePciExConfig16(&l, 4094, 0xBEEF), 0u);
  ASSERT_EQ(ZylWritePciExConfig8(&l, 4093, 0x11), 0u);
  std::vector<Access> edge = {{4094, 1, 0xEF}, {4095, 1, 0xBE}, {4093, 1, 0x11}};
  EXPECT_EQ(r.writes, edge);

  struct Case {
    uint8_t mask;
    std::vector<Access> writes;
  };
  const Case cases[] = {
      {0xF, {{0x104, 4, 0xAABBCCDD}}},
      {0x3, {{0x104, 1, 0xDD}, {0x105, 1, 0xCC}}},
      {0xC, {{0x106, 1, 0xBB}, {0x107, 1, 0xAA}}},
      {0x6, {{0x105, 1, 0xCC}, {0x106, 1, 0xBB}}},
      {0x9, {{0x104, 1, 0xDD}, {0x107, 1, 0xAA}}},
      {0x0, {}},
  };
  for (const Case &c : cases) {
    r.writes.clear();
    ASSERT_EQ(ZylWritePciExConfig32ByteEnable(&l, 0x41, c.mask, 0xAABBCCDD), 0u);
    EXPECT_EQ(r.writes, c.writes) << (int)c.mask;
  }
  ASSERT_EQ(ZylReadPciExConfig32ByteEnable(&l, 0x41, 0x6, &v), 0u);
  EXPECT_EQ(v, 0x00BBCC00u);

  uint32_t base = 0;
  ASSERT_EQ(ZylGetPciExBaseAddressDefault(&base), 0u);
  EXPECT_EQ(base, 0xE0000000u);
}

TEST(PciExpAccess, NoWindowWithoutMcfg) {
  Board board;
  board.Start(std::string(adaptertest::kNics) + "acpi.mcfg = 0\n");
  ZylDeviceLocation l = At(3, 0, 0);
  uint32_t v = 0, count = 0, packed = 0;
  EXPECT_EQ(ZylReadPciExConfigDword(&l, 0, &v), kNoAcpiTable);
  EXPECT_EQ(ZylWalkPciCapabilityList(&l, 0x10, nullptr), kNoAcpiTable);
  // The first failed read ends the searches and scans, which would otherwise
  // look for the table again for every function of every bus (most of a
  // minute).
  EXPECT_EQ(ZylFindVirtualBridgeAssociatedWithTheSlot(&l, &packed), 0xC86A4006u) << "no bridge found";
  EXPECT_EQ(ZylGetPhysicalSlotNumber(&l), 0xFFFFFFFFu);
  EXPECT_EQ(ZylScanPciBusExpress(nullptr, &count), kNotEnoughSpace);
  EXPECT_EQ(count, 0u);
}

// ------------------------------------------------------------ capability walks

TEST(PciExpCapabilities, WalksSyntheticLists) {
  Board board;
  board.Start();
  sim::PciFunction *f = sim::AddPciFunction(4, 0, 0);
  sim::PutConfig32(f, 0, 0x10D38086);
  int reads = 0;
  f->onRead = [f, &reads](uint16_t offset, int size) {
    ++reads;
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= (uint32_t)f->config[offset + i] << (8 * i);
    return v;
  };
  // 0x34 -> 0x40 (id 1) -> 0x50 (id 0x10) -> end; the status register's
  // capability bit is left clear: the walk does not ask it.
  f->config[0x34] = 0x40;
  f->config[0x40] = 0x01;
  f->config[0x41] = 0x50;
  f->config[0x50] = 0x10;
  ZylDeviceLocation l = At(4, 0, 0);
  uint32_t offset = 0;
  EXPECT_EQ(ZylWalkPciCapabilityList(&l, 0x10, &offset), 0u);
  EXPECT_EQ(offset, 0x50u);
  EXPECT_EQ(ZylCheckPciExpressCapability(&l), 0u);
  EXPECT_EQ(ZylWalkPciCapabilityList(&l, 0x05, nullptr), kNotFound);
  EXPECT_STREQ(ZylGetStatusText(kNotFound), "PCI Capability not found");

  // A PCI I/O location is walked by its packed number alone.
  ZylDeviceLocation io = l;
  io.Signature = kZylLocationSignature;
  io.PciIo = (EFI_PCI_IO_PROTOCOL *)0x1;
  EXPECT_EQ(ZylWalkPciCapabilityList(&io, 0x01, &offset), 0u);
  EXPECT_EQ(offset, 0x40u);

  // Lists that end at 0xFF, or loop back into themselves, end.
  f->config[0x51] = 0xFF;
  EXPECT_EQ(ZylWalkPciCapabilityList(&l, 0x05, nullptr), kNotFound);
  f->config[0x51] = 0x40;
  reads = 0;
  EXPECT_EQ(ZylWalkPciCapabilityList(&l, 0x05, nullptr), kNotFound);
  EXPECT_LE(reads, 2 * 48 + 2);
  f->config[0x34] = 0;
  EXPECT_EQ(ZylWalkPciCapabilityList(&l, 0x01, nullptr), kNotFound);

  uint8_t image[4096] = {};
  image[6] = 0x10;
  image[0x34] = 0x40;
  image[0x40] = 0x10;
  image[0x41] = 0x40;  // itself
  EXPECT_EQ(_ZylFindCapabilityInConfigImage(image, 0x10, &offset), image + 0x40);
  EXPECT_EQ(_ZylFindCapabilityInConfigImage(image, 0x05, nullptr), nullptr);
}

// ------------------------------------------------------------ slots and stores

namespace {

// A network function at 3:0.0 (with 3:0.1 and 3:0.2 beside it) under the
// slot bridge 0:16.0, and one at 4:0.0 under 0:17.0.
class Slots : public ::testing::Test {
 protected:
  void SetUp() override {
    board.Start(adaptertest::kNics);
    ZylStoredBridgeList.Count = 0;
  }
  // Takes all but `free` cells of the store for functions that are not there.
  static void FillStore(uint32_t free) {
    for (uint32_t i = 0; i + free < kZylPciExpConfigCells; ++i) {
      PciExpConfigStore[i].Location = At(100 + i, 0, 0);
      PciExpConfigStore[i].Image[0] = 1;
    }
  }
  Board board;
};

}  // namespace

TEST_F(Slots, BridgeWithoutCapabilityHasNoSlotBlock) {
  // The header in place of a slot block would have slot control written
  // over the bridge's bus numbers.
  sim::PciFunction *slot = sim::FindPciFunction(0, 0, 16, 0);
  slot->config[0x34] = 0;
  ZylDeviceLocation nic = At(3, 0, 0);
  uint8_t block[kZylSlotBlockSize];
  EXPECT_EQ(ZylGetPciExpCapRegSetOfVBridge(&nic, 0, block, nullptr, nullptr), kNotFound);
  uint8_t before[256];
  memcpy(before, slot->config, sizeof before);
  EXPECT_EQ(ZylFlashSlotLeds(&nic), kNotFound);
  EXPECT_EQ(ZylGetPhysicalSlotNumber(&nic), 0xFFFFFFFFu);
  EXPECT_FALSE(ZylIsCardPresent(&nic));
  EXPECT_EQ(memcmp(before, slot->config, sizeof before), 0);
}

TEST_F(Slots, ABridgeThatCannotBeStoredKeepsThePower) {
  FillStore(0);
  ZylDeviceLocation nic = At(3, 0, 0);
  EXPECT_EQ(ZylPowerOffSlot(&nic, 1), kNotEnoughSpace);
  EXPECT_EQ(ZylStoredBridgeList.Count, 0u);
  EXPECT_EQ(Config(3, 0, 0, 0), 0x56781234u);
  EXPECT_EQ(Config(0, 16, 0, 0x40 + 0x18, 2) & 0x400, 0u);
}

TEST_F(Slots, AFunctionWithoutACellFailsItsDevice) {
  // 3:0.2 has a cell already and 3:0.0 takes the last free one: 3:0.1 finds
  // none, and the good store of 3:0.2 after it does not hide that.
  FillStore(2);
  ZylDeviceLocation f0 = At(3, 0, 0), f2 = At(3, 0, 2);
  ASSERT_EQ(_ZylStoreConfigSpace(&f2), 0u);
  EXPECT_EQ(_ZylStoreConfigSpace(&f0), kNotEnoughSpace);
  uint8_t isNew = 9;
  EXPECT_EQ(ZylFindStorageForConfigSpace(&f0, &isNew), (int32_t)kZylPciExpConfigCells - 1);
  EXPECT_EQ(isNew, 0);
}

TEST_F(Slots, ClimbsRoundABridgeLoopEnd) {
  // The two slot bridges on bus 0 made to name bus 0 below them: each is the
  // other's upstream bridge, and neither is hot-plug capable.
  for (uint8_t device : {16, 17}) {
    sim::PciFunction *f = sim::FindPciFunction(0, 0, device, 0);
    f->config[0x19] = 0;
    f->config[0x40 + 0x14] &= (uint8_t)~0x40;
  }
  ZylDeviceLocation top = At(0, 16, 0);
  for (uint8_t store : {1, 0}) {
    EXPECT_EQ(ZylPowerOffSlot(&top, store), kNotFound) << (int)store;
    EXPECT_EQ(ZylStoredBridgeList.Count, 0u);
  }
}
