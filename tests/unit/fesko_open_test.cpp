// Opening, slots, stop, reset and release of the first 10-gigabit module,
// through the layer's API on the controller's model.
#include "fesko_fixture.h"
#include "testbed_accounting.h"
#include "zyltest_session.h"

namespace {

using namespace feskotest;

TEST(FeskoDeviceCheck, AcceptsOnlyItsFourDevices) {
  struct Case {
    uint16_t vendor, device;
    bool supported;
  } cases[] = {{0x8086, 0x1048, true},  {0x8086, 0x109E, true},  {0x8086, 0x1A48, true},
               {0x8086, 0x1B48, true},  {0x8086, 0x1049, false}, {0x8087, 0x1048, false}};
  for (const Case &c : cases) {
    uint8_t config[64] = {};
    memcpy(config, &c.vendor, 2);
    memcpy(config + 2, &c.device, 2);
    EXPECT_EQ(_ZylFeskoIsDeviceSupported(config), c.supported) << std::hex << c.vendor << ":" << c.device;
  }
  EXPECT_FALSE(_ZylFeskoIsDeviceSupported(nullptr));
}

using FeskoOpen = Fesko;

TEST_F(FeskoOpen, OpensWithItsRecordAndDefaults) {
  ASSERT_EQ(Open(), 0u);
  EXPECT_EQ(ZylGetMacType(adapter_), 0x20001u);
  EXPECT_EQ(ZylGetAdapterModule(adapter_), 2);
  EXPECT_EQ(ZylGetMediaType(adapter_), 1u);
  uint32_t caps = 0;
  EXPECT_EQ(ZylGetLinkCapabilities(adapter_, &caps), 0u);
  EXPECT_EQ(caps, 0x80u);
  EXPECT_EQ(ZylGetPacketBufferMemorySize(adapter_), 0x48000u);
  EXPECT_EQ(Hw()->stopped, 1);
  EXPECT_EQ(Hw()->mac_kind, 1u);
  EXPECT_EQ(adapter_->PacketBufferSize, 0x4000u);
  EXPECT_EQ(adapter_->Started, 0) << "the hardware is initialised by the first start";
  EXPECT_EQ(State().globalResets, 0u) << "opening touches no device register but the status";
  const ZylLinkSettings &s = adapter_->LinkSettings;
  EXPECT_EQ(s.Size, 28u);
  EXPECT_EQ(s.AutoNegEnabled, 1);
  EXPECT_EQ(s.AutoNegAdvertisedSpeedDuplex, 0x80u);
  EXPECT_EQ(s.AutoNegAdvertisedFlowControl, 0u);
  EXPECT_EQ(s.ForcedSpeedDuplex, 0xFFFFu);
  EXPECT_EQ(Private()->transmit.ring, nullptr);
  // The 16- and 8-bit register slots stay empty.
  uint16_t v16 = 0;
  uint8_t v8 = 0;
  EXPECT_EQ(ZylReadMacRegister16(adapter_, 0, &v16), kNotImplemented);
  EXPECT_EQ(ZylReadMacRegister8(adapter_, 0, &v8), kNotImplemented);
  EXPECT_EQ(ZylWriteMacRegister8(adapter_, 0, 1), kNotImplemented);
}

TEST_F(FeskoOpen, PciXModeAndConfigurationDword) {
  struct Case {
    uint32_t before, after;
  } cases[] = {{0x002E0000, 0x002E0000}, {0x002F1234, 0x002F1234}, {0x552C1234, 0x552E1234}};
  for (const Case &c : cases) {
    Board("firstxg.pcix = true\n");
    ZylDeviceLocation location = adaptertest::PciIo(3, 0, 0);
    ASSERT_EQ(ZylWritePciConfig32(&location, kFeskoPciDword39, c.before), 0u);
    ASSERT_EQ(Open(kFeskoInitPciCommand), 0u);
    EXPECT_EQ(adapter_->ModuleOwned[kFeskoPciXFlag], 1);
    uint32_t value = 0;
    ASSERT_EQ(ZylReadPciConfig32(&location, kFeskoPciDword39, &value), 0u);
    EXPECT_EQ(value, c.after) << std::hex << c.before;
  }
  Board();
  ASSERT_EQ(Open(0), 0u);
  EXPECT_EQ(adapter_->ModuleOwned[kFeskoPciXFlag], 0);
}

TEST_F(FeskoOpen, AnUnknownDeviceOrMissingArgumentsFail) {
  Board();
  ZylDeviceLocation location = adaptertest::PciIo(3, 0, 0);
  ZYL_DEVICE device = {};
  ZylGetDeviceInformation(&location, &device);
  EXPECT_EQ(_ZylFeskoInitializeAdapter(location, &device, nullptr, 0), 1u);
  EXPECT_EQ(_ZylFeskoInitializeAdapter(location, nullptr, &adapter_, 0), 1u);
  ZYL_ADAPTER *none = nullptr;
  EXPECT_EQ(_ZylFeskoInitializeAdapter(location, &device, &none, 0), kHandleInvalid);
  // A record of another device gets MAC type 0.
  ZYL_ADAPTER record = {};
  record.DeviceId = 0x1049;
  ZYL_ADAPTER *handle = &record;
  EXPECT_EQ(_ZylFeskoInitializeAdapter(location, &device, &handle, 0), kInitFailed);
  EXPECT_EQ(record.MacType, 0u);
  EXPECT_EQ(record.ModuleHardware, nullptr) << "no release slot yet: the failed open frees its record";
  // A device record without a memory BAR leaves no register window.
  ZYL_ADAPTER known = {};
  known.DeviceId = 0x1048;
  handle = &known;
  ZYL_DEVICE bare = device;
  bare.BarCount = 0;
  EXPECT_EQ(_ZylFeskoInitializeAdapter(location, &bare, &handle, 0), kInitFailed);
  EXPECT_EQ(known.RegisterBase, 0u);
  EXPECT_EQ(known.ModuleHardware, nullptr) << "no release slot yet: the failed open frees its record";
}

// An open that fails before its slots are filled has no release operation
// to give its record back: the released record leaves nothing behind.
TEST_F(FeskoOpen, AnOpenWithoutARegisterWindowIsReleasedWithNothingLeft) {
  Board();
  ZylDeviceLocation plain = adaptertest::Plain(3, 0, 0);
  for (uint32_t bar = 4; bar < 10; ++bar) ASSERT_EQ(ZylWritePciConfig32(&plain, bar, 0), 0u);
  testbed::NoLeaks guard;
  EXPECT_EQ(Open(), kInitFailed);
  ASSERT_NE(adapter_, nullptr);
  EXPECT_EQ(ZylReleaseAdapter(adapter_), 0u);
  adapter_ = nullptr;
}

TEST_F(FeskoOpen, RegisterAccessByMemoryOrIoPorts) {
  ASSERT_EQ(Open(), 0u);
  Model().Poke(0x1FFFC, 0x12345678);
  uint32_t value = 0;
  EXPECT_EQ(ZylReadMacRegister32(adapter_, 0x1FFFC, &value), 0u);
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_EQ(ZylReadMacRegister32(adapter_, 0x20000, &value), kInvalidRegister);
  EXPECT_EQ(ZylWriteMacRegister32(adapter_, 0x20000, 1), kInvalidRegister);
  // Register mode 1 swaps only the two 32-bit register slots to the I/O pair.
  auto memoryRead = adapter_->Operations.ReadMacRegister32;
  ASSERT_EQ(ZylSetRegisterAccessMode(adapter_, 1, 0), 0u);
  EXPECT_NE(adapter_->Operations.ReadMacRegister32, memoryRead);
  EXPECT_EQ(adapter_->Operations.StartAdapter, ZylFeskoStartAdapter);
  Model().StartRecording();
  EXPECT_EQ(ZylWriteMacRegister32(adapter_, 0x0640, 0x55), 0u);
  EXPECT_EQ(ZylReadMacRegister32(adapter_, 0x0640, &value), 0u);
  auto trace = Model().StopRecording();
  EXPECT_EQ(value, 0x55u);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace[0].offset, 0x0640u) << "the I/O pair reaches the register";
  EXPECT_EQ(ZylReadMacRegister32(adapter_, 0x20000, &value), kInvalidRegister);
  ASSERT_EQ(ZylSetRegisterAccessMode(adapter_, 2, 0), 0u);
  EXPECT_EQ(adapter_->Operations.ReadMacRegister32, memoryRead);
  // Without an I/O BAR the port forms fail before the offset is looked at.
  adapter_->IoPortBase = 0;
  EXPECT_EQ(ZylFeskoReadMacRegisterIo32(adapter_, 0x20000, &value), kIoFailure);
  EXPECT_EQ(ZylFeskoWriteMacRegisterIo32(adapter_, 0, 1), kIoFailure);
  EXPECT_EQ(ZylFeskoReadMacRegisterIo32(adapter_, 0, nullptr), 1u);
}

// Both forms over the last bytes of the 128 KB window and past it: an
// access that would end past the window is refused, through the I/O pair
// as through memory, and reaches nothing.
TEST_F(FeskoOpen, AnAccessEndingPastTheWindowIsRefusedByBothForms) {
  ASSERT_EQ(Open(), 0u);
  for (uint32_t mode : {2u, 1u}) {  // memory, then the I/O pair
    ASSERT_EQ(ZylSetRegisterAccessMode(adapter_, mode, 0), 0u);
    for (uint32_t offset = 0x1FFF8; offset <= 0x20004; ++offset) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " offset " << std::hex << offset);
      ZYL_STATUS want = offset + 4 <= 0x20000 ? 0u : kInvalidRegister;
      uint32_t value = 0;
      EXPECT_EQ(ZylReadMacRegister32(adapter_, offset, &value), want);
      EXPECT_EQ(ZylWriteMacRegister32(adapter_, offset, 0), want);
    }
    // Offsets whose end does not fit 32 bits.
    uint32_t value = 0;
    for (uint32_t offset : {0x7FFFFFFFu, 0xFFFFFFFCu, 0xFFFFFFFFu})
      EXPECT_EQ(ZylReadMacRegister32(adapter_, offset, &value), kInvalidRegister) << mode << " " << std::hex << offset;
  }
}

TEST_F(FeskoOpen, ResetRestoresDefaultLinkSettingsAndReleaseFreesEverything) {
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  EXPECT_EQ(adapter_->Started, 1);
  ZylLinkSettings s = adapter_->LinkSettings;
  s.AutoNegAdvertisedFlowControl = 3;
  s.LoopbackMode = 1;
  ZylResetLink(adapter_, &s, nullptr);
  EXPECT_EQ(adapter_->LinkSettings.AutoNegAdvertisedFlowControl, 3u);
  uint32_t resets = State().globalResets;
  EXPECT_EQ(ZylResetAdapter(adapter_), 0u);
  EXPECT_EQ(adapter_->LinkSettings.AutoNegAdvertisedFlowControl, 0u);
  EXPECT_EQ(adapter_->LinkSettings.LoopbackMode, 0u);
  EXPECT_EQ(Hw()->flow_mode, 0u);
  EXPECT_EQ(State().globalResets, resets + 1) << "the reset initialises the hardware again";
  EXPECT_EQ(Hw()->stopped, 0);
  Release();
  ZylResourceCounts counts = {};
  ZylGetResourceCounts(&counts);
  EXPECT_EQ(counts.MemoryBlocks, 0);
  EXPECT_EQ(counts.DmaBuffers, 0);
  EXPECT_EQ(counts.Mappings, 0);
}

TEST_F(FeskoOpen, StopMasksInterruptsAndTurnsTheUnitsOff) {
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 1), 0u);
  ASSERT_EQ(ZylSetReceiveUnit(adapter_, 1), 0u);
  EXPECT_EQ(ZylStopAdapter(adapter_), 0u);
  EXPECT_EQ(Reg(wimba::kImc), 0xFFFFFFFFu);
  EXPECT_EQ(Reg(wimba::kTctl) & wimba::kTctlEnable, 0u);
  EXPECT_EQ(Reg(wimba::kRctl) & wimba::kRctlEnable, 0u);
  EXPECT_EQ(Hw()->stopped, 1);
  EXPECT_NE(Private()->transmit.ring, nullptr) << "rings stay for the next start";
}

// Every unit in every state under the board, on one device: the four
// devices share one ring set-up (only their optics differ). The levels
// include register access through the I/O pair; MAC loopback is the
// family's loopback.
TEST(FeskoUnits, EveryUnitInEveryStateUnderTheBoard) {
  const uint32_t full = kAllFlags | kFeskoInitPciCommand;
  zyltest_run::EveryUnitInEveryState(
      {.board = OneController("1048"),
       .location = "3:0.0",
       .levels = {0, kFeskoInitEeprom, kFeskoInitFlash, kFeskoInitHardware | kFeskoInitPciCommand, full,
                  full | kFeskoInitIoAccess},
       .full = full,
       .loopback = "loopback 1 2 60",
       .expect = unitstates::SwitchedOnWhileStarted,
       .startLeavesUnitsOff = true});
}

TEST(FeskoSwitchInterface, TheRegistryRefusesTheStubModule) {
  adaptertest::Board board;
  ZylDeviceLocation location = adaptertest::Plain(3, 0, 2);
  EXPECT_EQ(ZylGetDeviceModuleIndex(&location), 6);
  ZYL_ADAPTER *handle = nullptr;
  EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &handle, 0), adaptertest::kNoSignature);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(ZylReleaseAdapter(handle), 0u);
}

}  // namespace
