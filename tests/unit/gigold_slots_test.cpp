// Small feature slots of the gigabit module against the model: the PHY's
// loopback bit, the driver-loaded bit by controller, the EEE switch and
// advertisement, and the firmware load's statuses.
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "adapters/gigabit/shared/quon_mbx.h"
#include "adapters/gigabit/shared/quon_yamsi.h"
#include "gigold_fixture.h"
#include "gigold_trace.h"

namespace {

using gigold::MdicWrites;
using gigold::Server;

ZYL_STATUS InLoopback(ZYL_ADAPTER *, void *state) {
  static_cast<ZylLinkState *>(state)->LoopbackMode = 2;
  return 0;
}

// The bit the PHY's loopback register got last, or -1 when it was not written.
int LoopbackBitWritten(const gigold::Frames &frames, uint32_t reg) {
  int bit = -1;
  for (auto [r, value] : frames)
    if (r == reg) bit = (value >> 14) & 1;
  return bit;
}

TEST(GigoldSlots, PhyLoopbackBit) {
  Server s(kZylCorlaMacTobriB);
  quon_hw *hw = s.a.hw();
  hw->phy.addr = 1;
  hw->phy.type = quon_phy_m88;
  hw->phy.id = 0x01410CC0;
  hw->phy.media_type = quon_media_type_copper;
  hw->phy.ops.read_reg = quon_read_phy_reg_m88;
  hw->phy.ops.write_reg = quon_write_phy_reg_m88;
  ZylAdapterFunctionTable &op = s.h()->Operations;
  op.ReadPhyRegister16 = _ZylCorlaReadPhyRegister16;
  op.WritePhyRegister16 = _ZylCorlaWritePhyRegister16;
  op.GetMediaType = _ZylCorlaGetMediaType;

  // Register 20 of page 0 on this controller's m88 PHY.
  for (uint8_t enable : {1, 0}) {
    s.f().StartRecording();
    EXPECT_EQ(ZylSetPhyLoopback(s.h(), enable), 0u);
    EXPECT_EQ(LoopbackBitWritten(MdicWrites(s.f().StopRecording()), 20), enable);
  }
  // While the link reports a loopback mode, only clearing is done.
  op.GetLinkState = InLoopback;
  s.f().StartRecording();
  EXPECT_EQ(ZylSetPhyLoopback(s.h(), 1), ZylStatusNotImplemented());
  EXPECT_EQ(LoopbackBitWritten(MdicWrites(s.f().StopRecording()), 20), -1);
  EXPECT_EQ(ZylSetPhyLoopback(s.h(), 0), 0u);
  // Other PHYs, other controllers and fibre have no such bit.
  hw->phy.type = quon_phy_vrek;
  EXPECT_EQ(ZylSetPhyLoopback(s.h(), 0), ZylStatusNotImplemented());
  hw->phy.type = quon_phy_m88;
  hw->phy.media_type = quon_media_type_fiber;
  EXPECT_EQ(ZylSetPhyLoopback(s.h(), 0), ZylStatusNotImplemented());
  hw->phy.media_type = quon_media_type_copper;
  s.h()->MacType = kZylCorlaMacTobriC;
  EXPECT_EQ(ZylSetPhyLoopback(s.h(), 0), ZylStatusNotImplemented());
}

TEST(GigoldSlots, DriverLoadedBitByController) {
  struct Case {
    uint64_t id;
    uint32_t reg, bit;  // reg 0: the controller has none
  } cases[] = {{kZylCorlaMacDunsa, 0, 0},          {kZylCorlaMacTirvoB, 0, 0},
               {kZylCorlaMacBemlaB, 0x5820, 1u << 27}, {kZylCorlaMacTobriC, 0x5B50, 1u << 3},
               {kZylCorlaMacTobriA, 0x0018, 1u << 28}, {kZylCorlaMacYamsiB, 0x0018, 1u << 28}};
  for (const Case &c : cases) {
    Server s(c.id);
    s.f().StartRecording();
    _ZylCorlaSetDriverLoadedBit(s.h(), true);
    auto writes = testbed::Writes(s.f().StopRecording());
    if (c.reg == 0) {
      EXPECT_TRUE(writes.empty()) << c.id;
      continue;
    }
    ASSERT_EQ(writes.size(), 1u) << c.id;
    EXPECT_EQ(writes[0].offset, c.reg) << c.id;
    EXPECT_NE(writes[0].value & c.bit, 0u) << c.id;
    _ZylCorlaSetDriverLoadedBit(s.h(), false);
    EXPECT_EQ(s.f().Peek(c.reg) & c.bit, 0u) << c.id;
  }
}

TEST(GigoldSlots, EeeModeSwitchesTheLowPowerIdleEnables) {
  Server s(kZylCorlaMacYamsiD, 0x1521);
  s.a.hw()->phy.media_type = quon_media_type_copper;
  s.f().Poke(0x0E30, 0);
  EXPECT_EQ(ZylSetEeeMode(s.h(), 1), 0u);
  EXPECT_FALSE(quon_yamsi_of(s.a.hw())->eee_off);
  EXPECT_EQ(s.f().Peek(0x0E30) & 0x70000, 0x70000u);
  EXPECT_EQ(ZylSetEeeMode(s.h(), 0), 0u);
  EXPECT_TRUE(quon_yamsi_of(s.a.hw())->eee_off);
  EXPECT_EQ(s.f().Peek(0x0E30) & 0x70000, 0u);
}

// A virtual function's family area is its VF record: it has no EEE switch.
TEST(GigoldSlots, NoEeeModeOnAVirtualFunction) {
  Server s(kZylCorlaMacVfB);
  EXPECT_EQ(s.h()->Operations.SetEeeMode, nullptr);
  quon_vf_of(s.a.hw())->vf_number = 3;
  EXPECT_EQ(ZylSetEeeMode(s.h(), 0), ZylStatusNotImplemented());
  EXPECT_EQ(quon_vf_of(s.a.hw())->vf_number, 3u);
}

// The firmware load slot answers with the layer's words for the shared
// code's failures.
TEST(GigoldSlots, FirmwareLoadStatuses) {
  namespace gb = sim::nic::gigabit;
  std::vector<uint32_t> image(256, 0xC0DE0000u);
  {
    Server s(kZylCorlaMacSabroA, 0x1533, "gigabit.manageability = true\n");
    EXPECT_EQ(ZylLoadFirmware(s.h(), image.data(), 1024), 0u);
    EXPECT_EQ(s.a.model().firmwareImage, image);
    EXPECT_EQ(ZylLoadFirmware(s.h(), image.data(), 6), 1u);  // not whole dwords
  }
  {
    Server s(kZylCorlaMacSabroA, 0x1533);
    s.f().Poke(gb::kHicr, 0);  // the host interface is off
    EXPECT_EQ(ZylLoadFirmware(s.h(), image.data(), 1024), 0xC86A0005u);
  }
  Server s(kZylCorlaMacSabroA, 0x1533, "gigabit.manageability = true\n");
  s.f().Poke(gb::kResetStatus, 0);
  s.f().Declare({{.offset = gb::kHicr, .name = "HICR", .reset = 0, .readOnly = 0}});
  s.f().Poke(gb::kHicr, gb::kHicrEnable | gb::kHicrMemoryBase);  // no firmware restarts
  EXPECT_EQ(ZylLoadFirmware(s.h(), image.data(), 1024), 0xC86A201Cu);
}

// A PHY whose EEE advertisement (MMD 7 register 60) holds gAdvertised; the
// clause-22 pair 13/14 reaches it.
uint16_t gAdvertised, gMmdControl, gMmdAddress;
bool gPhyFails;
int32_t MmdWrite(quon_hw *, uint32_t reg, uint16_t value) {
  if (reg == 0x0D) gMmdControl = value;
  if (reg == 0x0E && gMmdControl == 7) gMmdAddress = value;
  return gPhyFails ? QUON_ERR_PHY : QUON_SUCCESS;
}
int32_t MmdRead(quon_hw *, uint32_t reg, uint16_t *value) {
  *value = reg == 0x0E && gMmdControl == 0x4007 && gMmdAddress == 60 ? gAdvertised : 0;
  return gPhyFails ? QUON_ERR_PHY : QUON_SUCCESS;
}

TEST(GigoldSlots, EeeAdvertisedFromThePhy) {
  Server s(kZylCorlaMacYamsiE, 0x1F40);
  s.a.hw()->phy.ops.read_reg = MmdRead;
  s.a.hw()->phy.ops.write_reg = MmdWrite;
  struct Case {
    uint16_t advertised;
    bool eee;
  } cases[] = {{0x0002, true}, {0x0004, true}, {0x0006, true}, {0x0008, false}, {0, false}};
  for (const Case &c : cases) {
    gAdvertised = c.advertised;
    gPhyFails = false;
    bool eee = !c.eee;
    EXPECT_EQ(ZylReadXmdioRegister(s.h(), &eee), 0u) << c.advertised;
    EXPECT_EQ(eee, c.eee) << c.advertised;
  }
  gPhyFails = true;
  bool eee = false;
  EXPECT_EQ(ZylReadXmdioRegister(s.h(), &eee), 1u);
}

}  // namespace
