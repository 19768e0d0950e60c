// PCI Express services on the simulated board: extended accesses, capability
// walks, bridges and slots, slot power with the configurations saved around
// it, payload equalisation and the bus scans over the configuration window.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <tuple>
#include <vector>

#include "pal_board.h"
#include "src/efi/zylos.h"
#include "src/hwbus_i.h"
#include "src/pciexp_i.h"

using paltest::Board;

namespace {

constexpr uint32_t kNotFound = 0xC86A4008, kNotImplemented = 0xC86A0003, kInvalidSlot = 0xC86A4002,
                   kNotValidSlot = 0xC86A4006, kNotEnoughSpace = 0xC86A0002, kHandleInvalid = 0xC86A2001;
constexpr uint16_t kExp = 0x50;  // the board's PCI Express capability
constexpr uint16_t kSlotControl = kExp + 0x18, kDeviceControl = kExp + 0x08;

ZylDeviceLocation At(uint32_t bus, uint32_t device, uint32_t function) {
  return ZylMakePlainLocation(0, bus, device, function);
}
uint32_t Config(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, int size = 4) {
  return sim::PciConfigRead(0, bus, device, function, offset, size);
}
bool Has(const std::vector<std::string> &events, const std::string &line) {
  for (const std::string &e : events)
    if (e == line) return true;
  return false;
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

// A slot with a power controller and an indicator at 0:1c.0 (slot 5, buses
// 2 to 3); on the card a switch port 2:0.0 without a slot, and a two-function
// endpoint 3:0.0/3:0.1 below it. Beside it a root port 0:1d.0 without a slot
// and its endpoint 5:0.0.
const char kTopology[] =
    "pcie.bridge.0 = 0:1c.0 2 3 slot=5 hotplug power indicator\n"
    "pcie.bridge.1 = 2:0.0 3 3 payload=1\n"
    "pcie.bridge.2 = 0:1d.0 5 5\n"
    "nic.0 = 3:0.0 8086 10d3\n"
    "nic.1 = 3:0.1 8086 10d3\n"
    "pcie.function.0 = 3:0.0 payload=1\n"
    "pcie.function.1 = 3:0.1\n"
    "pcie.function.2 = 5:0.0\n";

class Topology : public ::testing::Test {
 protected:
  void Start(const std::string &extra = "") {
    board.Start(kTopology + extra);
    ZylStoredBridgeList.Count = 0;
  }
  Board board;
};

// The stored list as "bus:device.function" texts, first to last.
std::vector<std::string> StoredBridges() {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < ZylStoredBridgeList.Count; ++i) {
    const ZylDeviceLocation *l = &ZylStoredBridgeList.Locations[i];
    out.push_back(std::to_string(ZylLocationBus(l)) + ":" + std::to_string(ZylLocationDevice(l)) + "." +
                  std::to_string(ZylLocationFunction(l)));
  }
  return out;
}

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
  board.Start("acpi.mcfg = 0\n");
  ZylDeviceLocation l = At(0, 0, 0);
  uint32_t v = 0, count = 0;
  EXPECT_EQ(ZylReadPciExConfigDword(&l, 0, &v), 0xC86A1002u);
  EXPECT_EQ(ZylWalkPciCapabilityList(&l, 0x10, nullptr), 0xC86A1002u);
  // The scans end at the first failed read, after their five attempts.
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

// ------------------------------------------------------------ bridges and slots

TEST_F(Topology, FindsBridgesAndReadsTheirSlots) {
  Start();
  ZylDeviceLocation endpoint = At(3, 0, 0), port = At(2, 0, 0), side = At(5, 0, 0);
  uint32_t packed = 0xAB000000;
  ASSERT_EQ(ZylFindVirtualBridgeAssociatedWithTheSlot(&endpoint, &packed), 0u);
  EXPECT_EQ(packed, 0xAB000000u | ZylPackLocation(0, 2, 0, 0));
  ASSERT_EQ(ZylFindVirtualBridgeAssociatedWithTheSlot(&port, &packed), 0u);
  EXPECT_EQ(packed & 0xFFFF, ZylPackLocation(0, 0, 0x1C, 0));
  ZylDeviceLocation orphan = At(9, 0, 0);
  EXPECT_EQ(ZylFindVirtualBridgeAssociatedWithTheSlot(&orphan, &packed), kNotValidSlot);

  ZylDeviceLocation up;
  ASSERT_EQ(ZylFindUpstreamBridge(&endpoint, &up), 0u);
  EXPECT_EQ(up.Packed, ZylPackLocation(0, 2, 0, 0));
  EXPECT_TRUE(ZylIsPciIoLocation(&up));
  EXPECT_EQ(ZylFindUpstreamBridge(&orphan, &up), kInvalidSlot);

  EXPECT_TRUE(ZylIsMultiFunctionDevice(&endpoint));
  EXPECT_FALSE(ZylIsMultiFunctionDevice(&side));

  struct Case {
    ZylDeviceLocation location;
    uint32_t slot;
    bool present, hotplug;
    uint32_t bridge;  // packed, for the hot-plug answer
  };
  const Case cases[] = {
      {port, 5, true, true, ZylPackLocation(0, 0, 0x1C, 0)},      // slot capabilities 0x00280040 -> 5
      {endpoint, 0, false, true, ZylPackLocation(0, 0, 0x1C, 0)},  // the slot is two bridges up
      {side, 0, false, false, 0},
      {At(0, 0x1F, 0), 0xFFFFFFFF, false, false, 0},  // not PCI Express, on bus 0
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.location.Packed);
    EXPECT_EQ(ZylGetPhysicalSlotNumber(&c.location), c.slot);
    EXPECT_EQ(ZylIsCardPresent(&c.location), c.present);
    ZylDeviceLocation found = {};
    EXPECT_EQ(ZylIsHotplugCapable(&c.location, &found), c.hotplug);
    if (c.hotplug) {
      EXPECT_EQ(found.Packed, c.bridge);
    }
  }
  EXPECT_FALSE(ZylIsCardPresent(nullptr));
  EXPECT_EQ(ZylGetPhysicalSlotNumber(nullptr), 0xFFFFFFFFu);

  uint8_t block[28];
  uint32_t bridge = 0, offset = 0;
  ASSERT_EQ(ZylGetPciExpCapRegSetOfVBridge(&port, 0, block, &bridge, &offset), 0u);
  EXPECT_EQ(offset, kExp);
  EXPECT_EQ(block[0], 0x10);
  uint32_t slotCaps;
  memcpy(&slotCaps, block + 0x14, 4);
  EXPECT_EQ(slotCaps, 0x00280052u);  // power controller and indicator too
}

TEST_F(Topology, EmptySlotWithoutIndicator) {
  Start("pcie.bridge.3 = 0:1e.0 7 8 slot=9 hotplug empty\npcie.bridge.4 = 7:0.0 8 8\npcie.function.3 = 8:0.0\n");
  ZylDeviceLocation l = At(7, 0, 0);
  EXPECT_FALSE(ZylIsCardPresent(&l));
  EXPECT_EQ(ZylGetPhysicalSlotNumber(&l), 9u);
  // The functions of an empty slot are not there; its bridges still answer.
  EXPECT_EQ(Config(8, 0, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Config(7, 0, 0, 0), 0x7AB88086u);
  EXPECT_EQ(ZylFlashSlotLeds(&l), kNotImplemented);
}

TEST_F(Topology, SlotWithoutBridgeCapabilityIsNotReadFromTheHeader) {
  Start();
  // A bridge that lost its capability list: its header must not be taken
  // for slot registers and written back.
  sim::FindPciFunction(0, 0, 0x1C, 0)->config[0x34] = 0;
  ZylDeviceLocation port = At(2, 0, 0);
  uint8_t block[28];
  EXPECT_EQ(ZylGetPciExpCapRegSetOfVBridge(&port, 0, block, nullptr, nullptr), kNotFound);
  uint8_t before[256];
  memcpy(before, sim::FindPciFunction(0, 0, 0x1C, 0)->config, sizeof before);
  EXPECT_EQ(ZylFlashSlotLeds(&port), kNotFound);
  EXPECT_EQ(memcmp(before, sim::FindPciFunction(0, 0, 0x1C, 0)->config, sizeof before), 0);
}

TEST_F(Topology, FlashingTheLedsEndsWithTheIndicatorOff) {
  Start();
  ZylDeviceLocation port = At(2, 0, 0);
  uint64_t start = sim::NowNanoseconds();
  ASSERT_EQ(ZylFlashSlotLeds(&port), 0u);
  EXPECT_GE(sim::NowNanoseconds() - start, 10000ull * 1000 * 1000);
  EXPECT_EQ(Config(0, 0x1C, 0, kSlotControl, 2) & 0x300, 0x300u);
  auto events = sim::Events();
  EXPECT_TRUE(Has(events, "pcie slot at 0:1c.0 power indicator blink"));
  EXPECT_TRUE(Has(events, "pcie slot at 0:1c.0 power indicator off"));

}

// ------------------------------------------------------------ slot power

TEST_F(Topology, PowerCycleRestoresTheStoredBridgesSlotFirst) {
  Start();
  ZylDeviceLocation endpoint = At(3, 0, 0);
  sim::PciFunction *slot = sim::FindPciFunction(0, 0, 0x1C, 0), *port = sim::FindPciFunction(0, 2, 0, 0);
  // Software changed the endpoint since power-on; the power cycle loses it.
  sim::PciConfigWrite(0, 3, 0, 0, kDeviceControl, 2, 0);
  sim::PutConfig16(slot, kSlotControl, (uint16_t)(sim::PciConfigRead(0, 0, 0x1C, 0, kSlotControl, 2) | 0x20));

  ASSERT_EQ(ZylPowerOffSlot(&endpoint, 1), 0u);
  EXPECT_EQ(StoredBridges(), (std::vector<std::string>{"2:0.0", "0:28.0"}));
  uint16_t control = (uint16_t)Config(0, 0x1C, 0, kSlotControl, 2);
  EXPECT_EQ(control & 0x400, 0x400u);  // off
  EXPECT_EQ(control & 0x20, 0u);       // the hot-plug interrupt stays off
  EXPECT_TRUE(Has(sim::Events(), "pcie slot at 0:1c.0 power off"));
  EXPECT_EQ(Config(3, 0, 0, 0), 0xFFFFFFFFu);
  ZylDeviceLocation port2 = At(2, 0, 0);
  EXPECT_TRUE(ZylIsCardPresent(&port2));  // presence does not need power

  // The bridges' spaces change while the slot is off; the restore puts the
  // stored ones back, the slot's bridge first.
  slot->config[0x400] = 0xA1;
  port->config[0x400] = 0xA2;
  std::vector<std::string> order;
  for (auto [f, name] : {std::pair{slot, "slot"}, std::pair{port, "port"}}) {
    auto inner = f->onWrite;
    f->onWrite = [inner, name = std::string(name), &order](uint16_t offset, int size, uint32_t value) {
      if (offset == 0xFFC) order.push_back(name);
      inner(offset, size, value);
    };
  }
  uint64_t start = sim::NowNanoseconds();
  ASSERT_EQ(ZylPowerOnSlot(&endpoint, 1), 0u);
  EXPECT_GE(sim::NowNanoseconds() - start, 3000ull * 1000 * 1000);
  EXPECT_EQ(order, (std::vector<std::string>{"slot", "port"}));
  EXPECT_EQ(slot->config[0x400], 0);
  EXPECT_EQ(port->config[0x400], 0);
  EXPECT_EQ(ZylStoredBridgeList.Count, 0u);
  EXPECT_EQ(Config(0, 0x1C, 0, kSlotControl, 2) & 0x400, 0u);
  EXPECT_TRUE(Has(sim::Events(), "pcie slot at 0:1c.0 power on"));
  // The endpoint is back, as it was at power-on.
  EXPECT_EQ(Config(3, 0, 0, 0), 0x10D38086u);
  EXPECT_EQ(Config(3, 0, 0, kDeviceControl, 2) & 0xE0, 0x20u);
}

TEST_F(Topology, PowerFailures) {
  Start();
  ZylDeviceLocation side = At(5, 0, 0), endpoint = At(3, 0, 0);
  // No hot-plug slot above: the search climbs off the top and keeps nothing.
  EXPECT_EQ(ZylPowerOffSlot(&side, 1), kInvalidSlot);
  EXPECT_EQ(ZylStoredBridgeList.Count, 0u);

  // The stored list refuses its 33rd bridge.
  ZylStoredBridgeList.Count = 31;
  EXPECT_EQ(ZylPowerOffSlot(&endpoint, 1), kNotEnoughSpace);
  EXPECT_EQ(ZylStoredBridgeList.Count, 0u);
  EXPECT_EQ(Config(0, 0x1C, 0, kSlotControl, 2) & 0x400, 0u);
}

TEST(PciExpPower, SlotWithoutPowerControllerOrStuckController) {
  const char kSlot[] = "pcie.bridge.0 = 0:1c.0 2 2 slot=1 hotplug%s\npcie.function.0 = 2:0.0\n";
  struct Case {
    const char *features, *ini;
    uint32_t status;
  } cases[] = {
      {"", "", kNotImplemented},                                           // no power controller
      {" power", "fault.pcie.power_controller = 1\n", kNotImplemented},  // the bit does not move
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.features);
    Board board;
    char ini[256];
    snprintf(ini, sizeof ini, kSlot, c.features);
    board.Start(std::string(ini) + c.ini);
    ZylStoredBridgeList.Count = 0;
    ZylDeviceLocation l = At(2, 0, 0);
    uint8_t before[4096];
    memcpy(before, sim::FindPciFunction(0, 0, 0x1C, 0)->config, sizeof before);
    EXPECT_EQ(ZylPowerOffSlot(&l, 0), c.status);
    EXPECT_EQ(memcmp(before, sim::FindPciFunction(0, 0, 0x1C, 0)->config, sizeof before), 0);
    EXPECT_EQ(Config(2, 0, 0, 0), 0x10D38086u);
    for (const std::string &e : sim::Events()) EXPECT_EQ(e.find("power off"), std::string::npos) << e;
  }
  // A controller that keeps the slot off fails the power-on.
  Board board;
  board.Start("pcie.bridge.0 = 0:1c.0 2 2 slot=1 hotplug power\nfault.pcie.power_controller = 1\n");
  sim::PutConfig16(sim::FindPciFunction(0, 0, 0x1C, 0), kSlotControl, 0x400);
  ZylDeviceLocation l = At(2, 0, 0);
  EXPECT_EQ(ZylPowerOnSlot(&l, 0), kNotImplemented);
}

TEST(PciExpPower, ClimbsThroughABridgeLoopEnd) {
  // Two bridges that name each other as upstream, with no slot anywhere.
  Board board;
  board.Start("pcie.bridge.0 = 2:0.0 3 3\npcie.bridge.1 = 3:0.0 4 4\npcie.function.0 = 3:1.0\n");
  ZylStoredBridgeList.Count = 0;
  sim::FindPciFunction(0, 3, 0, 0)->config[0x19] = 2;
  ZylDeviceLocation l = At(3, 1, 0);
  ZylDeviceLocation bridge;
  EXPECT_FALSE(ZylIsHotplugCapable(&l, &bridge));
  EXPECT_EQ(ZylPowerOffSlot(&l, 1), kNotEnoughSpace);
  EXPECT_EQ(ZylPowerOffSlot(&l, 0), kNotFound);
}

// ------------------------------------------------------------ stored configurations

TEST_F(Topology, StoresAndRestoresWholeDevices) {
  Start();
  ZylDeviceLocation f0 = At(3, 0, 0), f1 = At(3, 0, 1), host = At(0, 0, 0);
  uint8_t isNew = 9;
  EXPECT_EQ(ZylFindStorageForConfigSpace(&f1, &isNew), 0);
  EXPECT_EQ(isNew, 1);
  // Nothing stored: a free cell's zero location is not the host bridge's.
  EXPECT_EQ(_ZylRestoreConfigSpace(&host), kHandleInvalid);

  ASSERT_EQ(_ZylStoreConfigSpace(&f0), 0u);  // both functions of the device
  EXPECT_EQ(ZylFindStorageForConfigSpace(&f0, &isNew), 0);
  EXPECT_EQ(isNew, 0);
  EXPECT_EQ(ZylFindStorageForConfigSpace(&f1, &isNew), 1);
  EXPECT_EQ(isNew, 0);
  uint32_t first;
  memcpy(&first, PciExpConfigStore[1].Image, 4);
  EXPECT_EQ(first, 0x10D38086u);

  sim::PciConfigWrite(0, 3, 0, 0, 0x800, 4, 0x11111111);
  sim::PciConfigWrite(0, 3, 0, 1, 0x800, 4, 0x22222222);
  ASSERT_EQ(_ZylRestoreConfigSpace(&f0), 0u);
  EXPECT_EQ(Config(3, 0, 0, 0x800), 0u);
  EXPECT_EQ(Config(3, 0, 1, 0x800), 0u);

  // A store again overwrites the same cells.
  sim::PciConfigWrite(0, 3, 0, 0, 0x800, 4, 0x33333333);
  ASSERT_EQ(_ZylStoreConfigSpace(&f0), 0u);
  EXPECT_EQ(PciExpConfigStore[0].Image[0x800], 0x33);
  EXPECT_EQ(ZylFindStorageForConfigSpace(&host, &isNew), 2);
  EXPECT_EQ(isNew, 1);
}

TEST_F(Topology, TheThirtyThirdFunctionFindsNoCell) {
  Start();
  for (uint32_t i = 0; i < kZylPciExpConfigCells; ++i) {
    PciExpConfigStore[i].Location = At(100 + i, 0, 0);
    PciExpConfigStore[i].Image[0] = 1;
  }
  ZylDeviceLocation side = At(5, 0, 0), f0 = At(3, 0, 0);
  EXPECT_EQ(ZylFindStorageForConfigSpace(&side, nullptr), -1);
  EXPECT_EQ(_ZylStoreConfigSpace(&side), kNotEnoughSpace);
  EXPECT_EQ(_ZylStoreConfigSpace(&f0), kNotEnoughSpace);
  EXPECT_EQ(_ZylRestoreConfigSpace(&side), kHandleInvalid);
}

// ------------------------------------------------------------ maximum payload

TEST(PciExpPayload, TheSmallerFieldWinsAndStatusBitsStay) {
  struct Case {
    unsigned function, bridge;
    uint16_t functionAfter, bridgeAfter;
  } cases[] = {
      {1, 0, 0x00, 0x00},  // 256 bytes below 128: only the function changes
      {0, 2, 0x00, 0x00},
      {2, 2, 0x40, 0x40},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function * 10 + c.bridge);
    Board board;
    board.Start("pcie.bridge.0 = 0:1c.0 2 2 payload=" + std::to_string(c.bridge) +
                "\npcie.function.0 = 2:0.0 payload=" + std::to_string(c.function) + "\n");
    // Pending errors in both device status registers, and other control bits.
    for (uint8_t bus : {0, 2}) {
      sim::PciFunction *f = sim::FindPciFunction(0, bus, bus == 0 ? 0x1C : 0, 0);
      f->config[kDeviceControl] |= 0x0F;
      f->config[kExp + 0x0A] = 0x0F;
    }
    ZylDeviceLocation l = At(2, 0, 0);
    ASSERT_EQ(ZylInitializePciExpress(&l), 0u);
    EXPECT_EQ(Config(2, 0, 0, kDeviceControl, 4), 0x000F000Fu | c.functionAfter);
    EXPECT_EQ(Config(0, 0x1C, 0, kDeviceControl, 4), 0x000F000Fu | c.bridgeAfter);
  }
  Board board;
  board.Start("pcie.bridge.0 = 0:1c.0 2 2\nnic.0 = 2:0.0 8086 10d3\npci.device.0 = 7:0.0 8086 1533 020000\n");
  ZylDeviceLocation plain = At(2, 0, 0), orphan = At(7, 0, 0);
  EXPECT_EQ(ZylInitializePciExpress(&plain), 0u);  // no capability: nothing to do
  EXPECT_EQ(ZylInitializePciExpress(&orphan), kInvalidSlot);
}

// ------------------------------------------------------------ bus scans

TEST_F(Topology, ScansAgreeWithTheFirmwarePath) {
  Start();
  uint16_t count = ZylCountPciFunctionsExpress();
  EXPECT_EQ(count, ZylCountPciFunctions());
  uint32_t n = 0;
  EXPECT_EQ(ZylScanPciBusExpress(nullptr, &n), kNotEnoughSpace);
  EXPECT_EQ(n, count);

  ZylDeviceLocation list[64] = {};
  uint16_t capacity = 2;
  ASSERT_EQ(ZylEnumeratePciFunctionsExpress(list, &capacity), 0u);
  EXPECT_EQ(capacity, 2u);
  EXPECT_EQ(list[2].Packed, 0u);
  n = 64;
  ASSERT_EQ(ZylScanPciBusExpress(list, &n), 0u);
  EXPECT_EQ(n, count);
  bool sawSecond = false;
  for (uint32_t i = 0; i < n; ++i) sawSecond = sawSecond || list[i].Packed == ZylPackLocation(0, 3, 0, 1);
  EXPECT_TRUE(sawSecond);
  EXPECT_EQ(ZylEnumeratePciFunctionsExpress(nullptr, &capacity), 1u);
}
