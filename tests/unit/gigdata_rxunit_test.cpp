// The receive unit switched on again over a ring in use: the frames written
// back and not yet read stay where the software reads them next, and the
// device takes up the ring after them, on the physical functions and on a
// virtual function.
#include <gtest/gtest.h>

#include <vector>

#include "gigdata_fixture.h"
#include "adapters/gigabit/corla_txrx.h"

namespace {

constexpr uint32_t kTxRxFlag = 0x80000000, kInitHardware = 0x01000000;
constexpr uint32_t kBar1 = 0xB0000000;
constexpr uint32_t kRctl = 0x100, kRctlMacLoopback = 0x40;
constexpr uint32_t kRxHead = 0x2810, kRxTail = 0x2818;
constexpr ZYL_STATUS kUnavailable = 0xC86A2014;

enum class Kind { kPf, kPfTailKick, kVf };

// A function started with both units on, its frames looped back through the
// physical function's MAC loopback.
struct Looped {
  gigdata::Open pf;
  ZYL_ADAPTER *handle = nullptr;  // the function the traffic runs on
  sim::nic::Function *f = nullptr;
  bool vf;
  explicit Looped(Kind kind)
      : pf(kind == Kind::kPfTailKick ? 0xF0E2 : 0x10C9, kind == Kind::kVf ? 0 : kTxRxFlag), vf(kind == Kind::kVf) {
    EXPECT_EQ(pf.status, 0u);
    handle = pf.handle;
    f = pf.f;
    if (vf) {
      pf.f->PokeConfig(0x14, kBar1);
      uint32_t count = 1;
      ZylDeviceLocation location{};
      EXPECT_EQ(ZylEnableVirtualDevices(pf.handle, count, 1), 0u);
      EXPECT_EQ(ZylGetVirtualFunctionList(pf.handle, &location, &count), 0u);
      handle = nullptr;
      EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &handle, kTxRxFlag | kInitHardware), 0u);
      f = pf.f->Vfs().at(0);
    }
    EXPECT_EQ(ZylStartAdapter(handle), 0u);
    EXPECT_EQ(ZylSetTransmitUnit(handle, 1), 0u);
    EXPECT_EQ(ZylSetReceiveUnit(handle, 1), 0u);
    pf.f->Poke(kRctl, pf.f->Peek(kRctl) | kRctlMacLoopback);
  }
  ~Looped() {
    if (vf && handle != nullptr) ZylReleaseAdapter(handle);
  }
  uint32_t Count() { return _ZylCorlaRxQueue(handle, 0)->Count; }
};

std::vector<uint8_t> FrameOf(uint32_t number) {
  std::vector<uint8_t> frame(60 + number % 64);
  for (uint32_t i = 0; i < frame.size(); ++i) frame[i] = (uint8_t)(number * 7 + i);
  return frame;
}

void Send(ZYL_ADAPTER *handle, uint32_t first, uint32_t count) {
  for (uint32_t n = first; n < first + count; ++n) {
    std::vector<uint8_t> frame = FrameOf(n);
    ASSERT_EQ(ZylTransmitDataAndWait(handle, frame.data(), (uint32_t)frame.size(), 0, nullptr), 0u) << n;
  }
  ZylDelayMilliseconds(1);
}

// Reads what the ring holds, frame by frame, until nothing more is there.
std::vector<std::vector<uint8_t>> Drain(ZYL_ADAPTER *handle) {
  std::vector<std::vector<uint8_t>> frames;
  for (;;) {
    std::vector<uint8_t> back(2048);
    uint32_t length = (uint32_t)back.size(), flags = 0;
    ZYL_STATUS status = ZylReceiveData(handle, back.data(), &length, &flags);
    if (status != 0) {
      EXPECT_EQ(status, kUnavailable);
      return frames;
    }
    back.resize(length);
    frames.push_back(back);
  }
}

}  // namespace

// The first switch-on after set-up hands the device the whole ring: head 0
// and the tail at count - 1 (a VF's set-up writes no tail of its own).
TEST(GigdataRxUnit, TheFirstSwitchOnHandsTheWholeRing) {
  for (Kind kind : {Kind::kPf, Kind::kPfTailKick, Kind::kVf}) {
    SCOPED_TRACE((int)kind);
    Looped a(kind);
    EXPECT_EQ(a.f->Peek(kRxHead), 0u);
    EXPECT_EQ(a.f->Peek(kRxTail), a.Count() - 1);
  }
}

// Frames read until next-to-clean stands four short of the ring's end, ten
// more held unread across the end, the receive unit switched on again (on
// while on, and off then on), then a ring's worth sent: the ten held frames
// come out first and whole, then as many new ones as the descriptors the
// software did not hold, in order; and the ring goes on looping after.
TEST(GigdataRxUnit, ASwitchOnKeepsTheFramesNotYetReadAndGoesOnAfterThem) {
  for (Kind kind : {Kind::kPf, Kind::kPfTailKick, Kind::kVf})
    for (bool off : {false, true}) {
      SCOPED_TRACE(testing::Message() << (int)kind << (off ? " off, on" : " on again"));
      Looped a(kind);
      const uint32_t count = a.Count(), read = count - 4, held = 10;
      uint32_t number = 0;
      for (uint32_t n = 0; n < read; ++n, ++number) {
        Send(a.handle, number, 1);
        std::vector<std::vector<uint8_t>> back = Drain(a.handle);
        ASSERT_EQ(back.size(), 1u) << n;
      }
      Send(a.handle, number, held);
      number += held;
      if (off) ASSERT_EQ(ZylSetReceiveUnit(a.handle, 0), 0u);
      ASSERT_EQ(ZylSetReceiveUnit(a.handle, 1), 0u);
      // The device owns what lies between the held frames' end and the
      // descriptor before next-to-clean.
      const uint32_t room = count - 1 - held;
      Send(a.handle, number, count);
      std::vector<std::vector<uint8_t>> back = Drain(a.handle);
      EXPECT_EQ(back.size(), held + room);
      for (uint32_t i = 0; i < held + room && i < back.size(); ++i) EXPECT_EQ(back[i], FrameOf(read + i)) << i;
      number += count;
      Send(a.handle, number, 1);
      back = Drain(a.handle);
      EXPECT_EQ(back, std::vector<std::vector<uint8_t>>{FrameOf(number)}) << "the ring goes on";
    }
}
