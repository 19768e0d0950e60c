// Opening and releasing 10-gigabit adapters through the layer's API, and
// the module's register access: each generation on its register model.
#include <string>

#include "adapters/tengig/module3.h"
#include "adapters/tengig/shared/zorb_api.h"
#include "platform/sim/nic/tengig/analog.h"
#include "ten_fixture.h"

namespace {

using tentest::kEepromAccess;
using tentest::kFlashAccess;
using tentest::kGenerations;
using testbed::R;
using testbed::SameTrace;
using testbed::W;

class TenOpen : public tentest::Board {};

TEST_F(TenOpen, EachGenerationOpensWithItsMacTypeAddressAndEeprom) {
  for (const tentest::Generation &g : kGenerations) {
    SCOPED_TRACE(g.name);
    testbed::NoLeaks noLeaks;
    ZYL_ADAPTER *adapter = Open(g);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(ZylGetMacType(adapter), g.macType);
    uint8_t mac[6] = {};
    EXPECT_EQ(ZylReadAdapterMacAddress(adapter, mac), 0u);
    const uint8_t expected[6] = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0x00};
    EXPECT_EQ(memcmp(mac, expected, 6), 0);
    uint32_t words = 0;
    EXPECT_EQ(ZylGetEepromSize(adapter, &words), 0u);
    EXPECT_EQ(words, 512u);
    uint16_t checksum = 0, stored = 0;
    EXPECT_EQ(ZylCalculateEepromChecksum(adapter, &checksum), 0u);
    EXPECT_EQ(ZylReadEeprom16(adapter, 0x3F, &stored), 0u);
    EXPECT_EQ(checksum, stored);
    Release(adapter);
  }
}

TEST_F(TenOpen, RefusedOpensLeaveNothingBehind) {
  testbed::NoLeaks noLeaks;
  ZylDeviceLocation location = adaptertest::PciIo(7, 0, 0);  // 0xF0C5 sits between supported ids
  ZYL_ADAPTER *adapter = nullptr;
  EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &adapter, 0), adaptertest::kWrongModule);
  EXPECT_EQ(adapter, nullptr);
  // Both register paths at once is no access mode; a virtual function's id
  // keeps only the low flag bits, so the high ones do not hide the two.
  location = adaptertest::PciIo(4, 0, 0);
  EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &adapter, 0x3), 1u);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(ZylReleaseAdapter(adapter), 0u);
  location = adaptertest::PciIo(9, 0, 0);
  EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &adapter, 0x80000003), 1u);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(ZylReleaseAdapter(adapter), 0u);
}

// Forced configuration-space access fails where the generation has no such
// path, after the slot filler has installed the release: the layer keeps
// the record, and releasing it gives everything back.
TEST_F(TenOpen, AFailedOpenIsReleasedWithNothingLeft) {
  for (uint32_t flags : {0x1u, 0x80000001u}) {
    SCOPED_TRACE(flags);
    testbed::NoLeaks noLeaks;
    ZylDeviceLocation location = adaptertest::PciIo(kGenerations[1].bus, 0, 0);
    ZYL_ADAPTER *adapter = nullptr;
    EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &adapter, flags), 0xC86A2002u);
    ASSERT_NE(adapter, nullptr);
    EXPECT_NE(adapter->ModuleHardware, nullptr);
    EXPECT_EQ(ZylReleaseAdapter(adapter), 0u);
  }
}

TEST_F(TenOpen, AVirtualFunctionIdOpenedAsAFunctionHasNothingToReset) {
  ZYL_ADAPTER *adapter = Open(9, 0x80000000u);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(ZylGetMacType(adapter), 0x30064u);
  EXPECT_EQ(ZylResetAdapter(adapter), 0u);
}

TEST_F(TenOpen, QueueArraysAndFifoSizesByGeneration) {
  struct Case {
    int generation;
    uint32_t tx, rx, txFifo, rxFifo, txCache, rxCache;
  } cases[] = {
      {0, 32, 64, 0x50000, 0, 32 * 1024, 64 * 1024},
      {1, 128, 128, 0x28000, 0, 0x14000, 0x870},
      {2, 128, 128, 0x28000, 0x60000, 0x14000, 0x870},
  };
  for (const Case &c : cases) {
    ZylZorbAdapterInterface *m = ZylZorbInterface(Open(kGenerations[c.generation]));
    EXPECT_EQ(m->TransmitQueueCount, c.tx);
    EXPECT_EQ(m->ReceiveQueueCount, c.rx);
    EXPECT_NE(m->TransmitQueues, nullptr);
    EXPECT_NE(m->ReceiveQueues, nullptr);
    EXPECT_EQ(m->TransmitFifoSize, c.txFifo);
    EXPECT_EQ(m->ReceiveFifoSize, c.rxFifo);  // gorsi and hamli learn it at the first reset
    EXPECT_EQ(m->TransmitCacheSize, c.txCache);
    EXPECT_EQ(m->ReceiveCacheSize, c.rxCache);
  }
}

TEST_F(TenOpen, AccessModeSwitchesTheRegisterPair) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  EXPECT_EQ(ZylSetRegisterAccessMode(adapter, 1, 1), adaptertest::kNotImplemented);
  EXPECT_EQ(adapter->Operations.ReadMacRegister32, _ZylZorbReadMacRegister32Io);
  EXPECT_EQ(ZylSetRegisterAccessMode(adapter, 0, 0), 0u);
  EXPECT_EQ(adapter->Operations.WriteMacRegister32, _ZylZorbWriteMacRegister32);
}

// Analog pages are selected under the link-control resource; a page past
// the last is refused before the resource is touched.
TEST_F(TenOpen, PagedAnalogAccessSelectsThePageUnderTheLinkResource) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  sim::nic::Function &f = Model(1);
  uint8_t value = 0;
  f.StartRecording();
  EXPECT_EQ(_ZylZorbReadPagedAnalogRegister8(adapter, 15, 3, &value), 1u);
  EXPECT_TRUE(testbed::Writes(f.StopRecording()).empty());
  f.StartRecording();
  // The page write goes through the analog window, under the link resource.
  EXPECT_EQ(_ZylZorbReadPagedAnalogRegister8(adapter, 14, 3, &value), 0u);
  std::vector<sim::nic::Traced> syncWrites;
  for (const sim::nic::Traced &t : testbed::Writes(f.StopRecording()))
    if (t.offset == 0x10160) syncWrites.push_back(t);
  EXPECT_TRUE(SameTrace({W(0x10160, 0x8), W(0x10160, 0x0)}, syncWrites));
}

TEST_F(TenOpen, ReleaseStopsAndGivesEverythingBack) {
  testbed::NoLeaks noLeaks;
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kEepromAccess | kFlashAccess | 0x80000000u);
  ASSERT_NE(adapter, nullptr);
  // Driver loaded while open, cleared at release.
  EXPECT_NE(Model(1).Peek(0x18) & (1u << 28), 0u);
  Release(adapter);
  EXPECT_EQ(Model(1).Peek(0x18) & (1u << 28), 0u);
}

// A register that takes the complement shows unarbitrated writes: the
// shared code then skips its software semaphores, and the register gets
// its value back.
TEST_F(TenOpen, RegisterWriteTestDecidesTheSemaphores) {
  sim::nic::Function &bolsk = Model(2);
  bolsk.Poke(0x5010, 0x12345678);
  ZYL_ADAPTER *adapter = Open(kGenerations[2], kEepromAccess);  // bolsk: either level sets both
  ASSERT_NE(adapter, nullptr);
  uint32_t flags = 0;
  ASSERT_EQ(ZylGetInitFlags(adapter, &flags), 0u);
  EXPECT_EQ(flags & (kEepromAccess | kFlashAccess), kEepromAccess | kFlashAccess);
  EXPECT_TRUE(ZylZorbHw(adapter)->mac.skip_semaphores);
  EXPECT_EQ(bolsk.Peek(0x5010), 0x12345678u);
  // Hamli opened without the flash level runs no test.
  ZYL_ADAPTER *hamli = Open(kGenerations[1], kEepromAccess);
  EXPECT_FALSE(ZylZorbHw(hamli)->mac.skip_semaphores);
}

class TenOpenFixedRegister : public tentest::Board {
 protected:
  TenOpenFixedRegister() : tentest::Board("tengig.register_test_fixed = yes\n") {}
};

TEST_F(TenOpenFixedRegister, ARegisterThatKeepsItsValueKeepsTheSemaphores) {
  Model(2).Poke(0x5010, 0x55);
  ZYL_ADAPTER *adapter = Open(kGenerations[2], kFlashAccess);
  ASSERT_NE(adapter, nullptr);
  EXPECT_FALSE(ZylZorbHw(adapter)->mac.skip_semaphores);
  EXPECT_EQ(Model(2).Peek(0x5010), 0x55u);
}

TEST_F(TenOpen, RegisterOffsetsEndAtTheWindow) {
  constexpr uint32_t kInvalidRegister = 0xC86A2006;
  struct Case {
    int generation;
    uint32_t offset;
    uint32_t status;
  } cases[] = {
      {1, 0x1FFFC, 0}, {1, 0x20000, kInvalidRegister}, {3, 0x3FFFC, 0}, {3, 0x40000, kInvalidRegister},
  };
  for (const Case &c : cases) {
    ZYL_ADAPTER *adapter = Open(kGenerations[c.generation]);
    uint32_t value = 0;
    EXPECT_EQ(ZylReadMacRegister32(adapter, c.offset, &value), c.status) << std::hex << c.offset;
    EXPECT_EQ(ZylWriteMacRegister32(adapter, c.offset, 1), c.status) << std::hex << c.offset;
  }
}

// Both register paths, memory and the I/O address/data pair, take exactly
// the accesses that end inside the window: every offset class at its end,
// on both window sizes. The board notes an access that runs past its set.
TEST_F(TenOpen, BothRegisterPathsEndAtTheWindowForEveryOffsetClass) {
  constexpr uint32_t kInvalidRegister = 0xC86A2006;
  for (int g : {1, 3}) {
    const uint32_t window = g == 3 ? 0x40000 : 0x20000;
    ZYL_ADAPTER *adapter = Open(kGenerations[g]);
    for (uint32_t mode : {0u, 1u}) {
      ASSERT_EQ(ZylSetRegisterAccessMode(adapter, mode, 0), 0u);
      for (uint32_t back = 1; back <= 8; ++back) {
        const uint32_t offset = window - back;
        const ZYL_STATUS expected = back >= 4 ? 0 : kInvalidRegister;
        uint32_t value = 0;
        EXPECT_EQ(ZylReadMacRegister32(adapter, offset, &value), expected)
            << kGenerations[g].name << " mode " << mode << " offset " << std::hex << offset;
        EXPECT_EQ(ZylWriteMacRegister32(adapter, offset, 0), expected)
            << kGenerations[g].name << " mode " << mode << " offset " << std::hex << offset;
      }
      uint32_t value = 0;
      EXPECT_EQ(ZylReadMacRegister32(adapter, window, &value), kInvalidRegister);
      EXPECT_EQ(ZylReadMacRegister32(adapter, 0xFFFFFFFF, &value), kInvalidRegister);
    }
    ASSERT_EQ(ZylSetRegisterAccessMode(adapter, 0, 0), 0u);
  }
}

// The analog register number has eight bits in the control word: a larger
// one is refused, by every form, before the word is written (it would set
// the read bit and turn a write into a read of another register).
TEST_F(TenOpen, AnalogRegisterNumbersFitTheirField) {
  for (int g : {0, 1}) {
    ZYL_ADAPTER *adapter = Open(kGenerations[g]);
    sim::nic::Function &f = Model(kGenerations[g]);
    sim::nic::tengig::AnalogState &analog = sim::nic::tengig::AnalogOf(f);
    struct Case {
      uint32_t reg;
      ZYL_STATUS status;
    } cases[] = {{0x00, 0}, {0x24, 0}, {0xFF, 0}, {0x100, 1}, {0x124, 1}, {0x1FF, 1}, {0xFFFFFFFF, 1}};
    for (const Case &c : cases) {
      analog.regs[0x24] = 0x10;
      analog.regs[0xFF] = 0x33;
      const size_t writes = analog.writes.size();
      uint8_t value = 0;
      EXPECT_EQ(_ZylZorbReadAnalogRegister8(adapter, c.reg, &value), c.status) << std::hex << c.reg;
      EXPECT_EQ(_ZylZorbReadPagedAnalogRegister8(adapter, 0, c.reg, &value), c.status) << std::hex << c.reg;
      EXPECT_EQ(_ZylZorbWriteAnalogRegister8(adapter, c.reg, 0x5A), c.status) << std::hex << c.reg;
      EXPECT_EQ(_ZylZorbWritePagedAnalogRegister8(adapter, 0, c.reg, 0x5A), c.status) << std::hex << c.reg;
      if (c.status == 0) {
        EXPECT_EQ(analog.regs[c.reg], 0x5A) << std::hex << c.reg;
      } else {
        // Nothing reached the block: not the write, not a page selection.
        EXPECT_EQ(analog.writes.size(), writes) << std::hex << c.reg;
        EXPECT_EQ(analog.regs[0x24], 0x10);
        EXPECT_EQ(analog.regs[0xFF], 0x33);
      }
    }
  }
}

// This device needs each write pushed out by a read of register 0, also
// when the write itself was refused.
TEST_F(TenOpen, WritesOnTheReadBackDeviceAreFollowedByARead) {
  ZYL_ADAPTER *adapter = Open(8);
  ASSERT_NE(adapter, nullptr);
  sim::nic::Function &f = Model(5);
  f.StartRecording();
  EXPECT_EQ(ZylWriteMacRegister32(adapter, 0x100, 7), 0u);
  EXPECT_EQ(ZylWriteMacRegister32(adapter, 0x40000, 7), 0xC86A2006u);
  EXPECT_TRUE(SameTrace({W(0x100, 7), R(0x0, f.Peek(0)), R(0x0, f.Peek(0))}, f.StopRecording()));
}

TEST_F(TenOpen, TheIoPortPairReachesTheSameRegisters) {
  ZYL_ADAPTER *memory = Open(kGenerations[1]);
  uint32_t viaMemory = 0, viaPort = 0;
  ASSERT_EQ(ZylReadMacRegister32(memory, 0x8, &viaMemory), 0u);
  Release(memory);
  ZYL_ADAPTER *io = Open(kGenerations[1], kEepromAccess | 0x2);
  ASSERT_NE(io, nullptr);
  EXPECT_NE(ZylGetIoPortBase(io), 0);
  ASSERT_EQ(ZylReadMacRegister32(io, 0x8, &viaPort), 0u);
  EXPECT_EQ(viaPort, viaMemory);
  EXPECT_EQ(ZylWriteMacRegister32(io, 0x5010, 0xA5), 0u);
  EXPECT_EQ(Model(1).Peek(0x5010), 0xA5u);
}

// The secondary window is 0x4000 bytes: an index past it is refused
// instead of reaching beyond the window, when there is a window.
TEST_F(TenOpen, SecondaryWindowIndexStaysInsideTheWindow) {
  ZYL_ADAPTER *adapter = Open(kGenerations[0]);
  uint32_t value = 0x1234;
  EXPECT_EQ(ZylGetSecondaryWindowSize(adapter), 0x4000u);
  EXPECT_EQ(ZylReadSecondaryWindow32(adapter, 0xFFF, &value), 0u);
  EXPECT_EQ(ZylReadSecondaryWindow32(adapter, 0x1000, &value), 1u);
  EXPECT_EQ(ZylWriteSecondaryWindow32(adapter, 0x1000, 0), 1u);
  // The module's own operations: without the window nothing is reached,
  // and they say so whatever the index.
  const ZylAdapterFunctionTable &ops = adapter->Operations;
  EXPECT_EQ(ops.ReadSecondaryWindow32(adapter, 0x1000, &value), 1u);
  EXPECT_EQ(ops.ReadSecondaryWindow32(adapter, 0, nullptr), 1u);
  EXPECT_EQ(ops.WriteSecondaryWindow32(adapter, 0x1000, 0), 1u);
  const uint64_t base = adapter->SecondaryBase;
  adapter->SecondaryBase = 0;
  value = 0x1234;
  const ZYL_STATUS notEnabled = ZylStatus(kZylWordFeatureNotEnabled);
  EXPECT_EQ(ops.ReadSecondaryWindow32(adapter, 0x1000, &value), notEnabled);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_EQ(ops.ReadSecondaryWindow32(adapter, 0, nullptr), notEnabled);
  EXPECT_EQ(ops.WriteSecondaryWindow32(adapter, 0x1000, 0), notEnabled);
  adapter->SecondaryBase = base;
}

TEST_F(TenOpen, PhyAddressAndSlotsOfLaterLayersAnswerAsTheLayerSays) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  EXPECT_EQ(ZylSetPhyAddress(adapter, 32), 1u);
  EXPECT_EQ(ZylSetPhyAddress(adapter, 31), 0u);
  EXPECT_EQ(ZylGetPhyType(adapter), 31);
  // No PHY answers on this board's MDIO bus: the pulled-up bus reads ones.
  uint16_t value = 0;
  EXPECT_EQ(ZylReadPhyRegister16(adapter, 1, &value), 0u);
  EXPECT_EQ(value, 0xFFFF);
  EXPECT_EQ(ZylQueryPhyModule(adapter, &value), 0xC86A0005u);
  // Opened without the hardware flag, a start leaves the rings alone.
  EXPECT_EQ(ZylStartAdapter(adapter), 0u);
  EXPECT_EQ(ZylGetOffloadCapabilities(adapter), 0xFFFE05Du);
  EXPECT_EQ(ZylGetOffloadCapabilities(Open(kGenerations[0])), 0x10205Du);
  EXPECT_EQ(ZylGetOffloadCapabilities(Open(kGenerations[3])), 0x7FFFE05Du);
}

}  // namespace

namespace {

// The firmware's mode bits say whether a manageability subsystem runs.
TEST(TenOpenFirmwareMode, ManageabilityFollowsTheFirmwareModeBits) {
  for (const char *mode : {"0x0", "0x2", "0x1"}) {
    adaptertest::Board board(tentest::BoardIni(std::string("tengig.firmware_mode = ") + mode + "\n"));
    for (int g : {0, 1, 2}) {
      ZylDeviceLocation location = adaptertest::PciIo(tentest::kGenerations[g].bus, 0, 0);
      ZYL_ADAPTER *adapter = nullptr;
      ASSERT_EQ(ZylInitializeAdapter(&location, nullptr, &adapter, 0), 0u);
      // Gorsi does not look at them.
      bool expected = g != 0 && std::string(mode) == "0x2";
      EXPECT_EQ(ZylZorbHw(adapter)->mac.arc_subsystem_valid, expected) << mode << " " << g;
      ZylReleaseAdapter(adapter);
    }
  }
}

}  // namespace

// Every device id the family supports has its own name row, telling the
// generation the shared code gives it; ids it refuses fall to the catch-all.
TEST(TenNames, EverySupportedIdIsNamedByItsGeneration) {
  const char *const generation[] = {nullptr,          "first generation", "second generation", "second generation",
                                    "third generation", "third generation", "fourth generation", "fourth generation"};
  uint32_t named = 0;
  for (uint32_t id = 0; id <= 0xFFFF; ++id) {
    zorb_hw hw = {};
    hw.vendor_id = 0x8086;
    hw.device_id = (uint16_t)id;
    const bool supported = zorb_set_mac_type(&hw) == ZORB_SUCCESS;
    const ZylDeviceIds ids = {0x8086, (uint16_t)id, 0x8086, 0x0001, 1};
    const std::string name = _ZylMatchAdapterName(&ids, nullptr, ZylZorbNameTable, ZylZorbNameTableRows);
    if (!supported) {
      EXPECT_EQ(name, "Unknown Device") << std::hex << id;
      continue;
    }
    ++named;
    SCOPED_TRACE(name);
    EXPECT_NE(name.find(generation[hw.mac.type]), std::string::npos) << std::hex << id;
    const bool virtualFunction = hw.mac.type == zorb_mac_hamli_vf || hw.mac.type == zorb_mac_bolsk_vf ||
                                 hw.mac.type == zorb_mac_cundo_vf;
    EXPECT_EQ(name.find("virtual function") != std::string::npos, virtualFunction) << std::hex << id;
  }
  EXPECT_EQ(named + 1, ZylZorbNameTableRows);
}

TEST_F(TenOpen, AnOpenedAdapterIsNamedByGenerationAndMedium) {
  const char *const names[] = {"10-gigabit adapter, first generation, fibre", "10-gigabit adapter, second generation, fibre",
                               "10-gigabit adapter, third generation, copper",
                               "10-gigabit adapter, fourth generation, copper"};
  for (size_t i = 0; i < 4; ++i) {
    ZYL_ADAPTER *adapter = Open(kGenerations[i]);
    char text[64] = {};
    uint32_t length = sizeof text;
    EXPECT_EQ(ZylGetAdapterName(adapter, text, &length), 0u);
    EXPECT_STREQ(text, names[i]);
    Release(adapter);
  }
}
