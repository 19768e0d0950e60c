// Where the gigabit model's frames turn round: the oldest controller's
// rings in its own register map, the receive control's loopback field, and
// a loopback plug in the port under the external loopback scripts.
#include <gtest/gtest.h>

#include <vector>

#include "gigdata_fixture.h"
#include "platform/sim/nic/gigabit/gigabit.h"

namespace {

namespace gb = sim::nic::gigabit;

constexpr uint32_t kTxRxFlag = 0x80000000;
constexpr uint32_t kStatus = 0x0008, kRctl = 0x0100, kRctlLoopbackMask = 0xC0;
constexpr uint32_t kPhyFlags = 0xD0000000;  // data path, PHY set-up, PHY resets allowed
constexpr uint32_t kStatusLinkBits = 0xC3;  // speed 1000, speed 100, link up, full duplex
constexpr uint16_t kOldest = 0x1000, kM88Copper = 0x100E;
constexpr char kPlug[] = "gigabit.loopback_plug = 1\n";

// An adapter opened with its data path, started, both units on.
struct Running : gigdata::Open {
  explicit Running(uint16_t device, const std::string &ini = "", uint32_t flags = kTxRxFlag)
      : gigdata::Open(device, flags, ini) {
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(ZylStartAdapter(handle), 0u);
    EXPECT_EQ(ZylSetTransmitUnit(handle, 1), 0u);
    EXPECT_EQ(ZylSetReceiveUnit(handle, 1), 0u);
  }
  void Loopback(uint32_t field) {
    uint32_t rctl = 0;
    ZylReadMacRegister32(handle, kRctl, &rctl);
    ZylWriteMacRegister32(handle, kRctl, (rctl & ~kRctlLoopbackMask) | field);
  }
  // Sends one frame; true when it came back byte for byte within 10 ms.
  bool Loops(uint32_t size = 60) {
    std::vector<uint8_t> sent(size), back(2048);
    for (uint32_t i = 0; i < size; ++i) sent[i] = (uint8_t)(i * 3 + size);
    EXPECT_EQ(ZylTransmitData(handle, sent.data(), size, nullptr), 0u);
    for (int poll = 0; poll < 10; ++poll) {
      uint32_t length = (uint32_t)back.size(), flags = 0;
      if (ZylReceiveData(handle, back.data(), &length, &flags) == 0) {
        back.resize(length);
        return back == sent;
      }
      ZylDelayMilliseconds(1);
    }
    return false;
  }
  gb::Traffic &traffic() const { return model().traffic; }
};

TEST(GigloopTraffic, TheOldestControllerRunsItsRingsInItsOwnMap) {
  Running a(kOldest, "gigabit.eeprom = microwire6\n");
  // Out on the wire without loopback; the ring registers that moved are
  // the oldest controller's own.
  EXPECT_FALSE(a.Loops());
  ASSERT_EQ(a.traffic().wire.size(), 1u);
  gb::RingRegisters tx = gb::OldestRing(true), rx = gb::OldestRing(false);
  EXPECT_EQ(a.f->Peek(tx.head), 1u);
  EXPECT_EQ(a.f->Peek(tx.tail), 1u);
  EXPECT_NE(a.f->Peek(tx.baseLow), 0u);
  EXPECT_NE(a.f->Peek(rx.baseLow), 0u);
  EXPECT_EQ(a.f->Peek(0x3810), 0u) << "no later-layout head";
  // In MAC loopback the frames come back, frame after frame.
  a.Loopback(0x40);
  for (uint32_t size : {60u, 1514u, 60u}) EXPECT_TRUE(a.Loops(size)) << size;
  EXPECT_EQ(a.traffic().looped, 3u);
  EXPECT_EQ(a.f->Peek(rx.head), 3u);
}

TEST(GigloopTraffic, TheLoopbackFieldOfReceiveControl) {
  struct Case {
    uint32_t field;
    bool loops;
  } cases[] = {{0x00, false}, {0x40, true}, {0x80, false}, {0xC0, true}};
  for (const Case &c : cases) {
    Running a(0x10C9);
    a.Loopback(c.field);
    EXPECT_EQ(a.Loops(), c.loops) << c.field;
    EXPECT_EQ(a.traffic().wire.size(), c.loops ? 0u : 1u) << c.field;
  }
}

// External loopback as the link reset enters it, at a forced speed.
ZYL_STATUS External(ZYL_ADAPTER *handle, uint32_t forced) {
  ZylLinkSettings settings = {};
  settings.Size = sizeof(settings);
  EXPECT_EQ(ZylGetLinkSettings(handle, &settings), 0u);
  settings.LoopbackMode = 4;
  settings.ForcedSpeedDuplex = forced;
  ZylLinkState state = {};
  state.Size = sizeof(state);
  return ZylResetLink(handle, &settings, &state);
}

TEST(GigloopPlug, ExternalLoopbackLinksAtTheScriptedSpeedAndLoops) {
  struct Case {
    uint32_t forced;
    uint32_t status;  // link bits of STATUS
  } cases[] = {{0x02, 0x03}, {0x08, 0x43}, {0x20, 0x83}, {0x8000, 0x83}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.forced);
    Running a(kM88Copper, kPlug, kPhyFlags);
    // The forced 10 and 100 Mb/s scripts do not wait for their link.
    ZYL_STATUS status = External(a.handle, c.forced);
    if (c.forced == 0x20 || c.forced == 0x8000) {
      EXPECT_EQ(status, 0u);
    }
    ZylDelayMilliseconds(100);
    EXPECT_EQ(a.f->Peek(kStatus) & kStatusLinkBits, c.status);
    EXPECT_TRUE(a.Loops());
    EXPECT_TRUE(a.traffic().wire.empty());
  }
}

TEST(GigloopPlug, NothingComesBackWithoutLink) {
  Running a(kM88Copper, kPlug, kPhyFlags);
  ASSERT_EQ(External(a.handle, 0x20), 0u);
  // The PHY powered down: the plug hears nothing.
  ASSERT_EQ(ZylWritePhyRegister16(a.handle, 0, 0x0800), 0u);
  ZylDelayMilliseconds(1);
  EXPECT_FALSE(a.Loops());
  EXPECT_EQ(a.traffic().looped, 0u);
}

}  // namespace
