// The gigabit transmit rings across a free and an allocation, the buffers
// of loaded frames until the device sends them, and frames handed over
// while a transmit queue is off, which go out when it comes on: every
// generation and a virtual function, every way of counting free
// descriptors.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "adapters/gigabit/corla_txrx.h"
#include "gigdata_fixture.h"
#include "giglink_open.h"
#include "platform/sim/board.h"
#include "platform/sim/nic/model.h"
#include "src/devicegen_i.h"

namespace {

constexpr uint32_t kTxRx = 0x80000000u;
constexpr uint32_t kRctl = 0x100, kMacLoopback = 1u << 6;
constexpr uint32_t kUnavailable = 0xC86A2014u, kTimedOut = 0xC86A2024u;

struct Adapter {
  uint16_t device;
  bool vf;  // VF 0 of the device, beside its PF
};

// One device of each generation of the model's table, oldest first, and
// the server controller's VF.
constexpr Adapter kAdapters[] = {
    {0x1000, false}, {0x1001, false}, {0x1008, false}, {0x100E, false}, {0x100F, false}, {0x1026, false},
    {0x1010, false}, {0x1079, false}, {0x1013, false}, {0x1076, false}, {0x1019, false}, {0x1075, false},
    {0x105E, false}, {0x107D, false}, {0x108B, false}, {0x10D3, false}, {0x150C, false}, {0x1096, false},
    {0x1049, false}, {0x10BD, false}, {0x10DE, false}, {0x10EA, false}, {0x1502, false}, {0x153A, false},
    {0x10A7, false}, {0x10C9, false}, {0x0436, false}, {0x151F, false}, {0x1F40, false}, {0x1521, false},
    {0x1531, false}, {0x1532, false}, {0x1533, false}, {0x10C9, true},
};

std::string NameOf(const testing::TestParamInfo<Adapter> &info) {
  char name[16];
  snprintf(name, sizeof(name), "%s%04X", info.param.vf ? "Vf" : "Pf", info.param.device);
  return name;
}

// An adapter opened with the data path: a physical function at 3:0.0, or
// VF 0 of a server controller beside its PF (opened without flags). Frames
// of either go out of the PF's port.
class Port {
 public:
  explicit Port(const Adapter &a) {
    if (!a.vf) {
      pf_ = std::make_unique<gigdata::Open>(a.device, kTxRx);
      EXPECT_EQ(pf_->status, 0u);
      handle = pf_->handle;
      port = self = pf_->f;
    } else {
      parent_ = std::make_unique<giglink::Open>(a.device, 0);
      EXPECT_EQ(parent_->status, 0u);
      parent_->f().PokeConfig(0x14, 0xB0000000);
      EXPECT_EQ(ZylEnableVirtualDevices(parent_->handle, 1, 1), 0u);
      uint32_t count = 1;
      ZylDeviceLocation location{};
      EXPECT_EQ(ZylGetVirtualFunctionList(parent_->handle, &location, &count), 0u);
      EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &vf_, kTxRx), 0u);
      handle = vf_;
      port = &parent_->f();
      self = port->Vfs().at(0);
    }
    wire = &sim::nic::gigabit::StateOf(*port).traffic.wire;
  }
  ~Port() {
    if (vf_ != nullptr) ZylReleaseAdapter(vf_);
  }
  ZylCorlaTxQueue *tx() const { return _ZylCorlaTxQueue(handle, 0); }
  // Stopped and started again: the rings set up afresh.
  void Restart() const {
    ASSERT_EQ(ZylStopAdapter(handle), 0u);
    ASSERT_EQ(ZylStartAdapter(handle), 0u);
  }
  // Started, with the transmit unit switched on.
  void StartSending() const {
    ASSERT_EQ(ZylStartAdapter(handle), 0u);
    ASSERT_EQ(ZylSetTransmitUnit(handle, 1), 0u);
  }
  // Waits for the wire to hold count frames.
  void AwaitWire(size_t count) const {
    for (int poll = 0; poll < 1000 && wire->size() < count; ++poll) ZylDelayMicroseconds(10);
  }
  uint32_t HeldBuffers() const { return handle->TransmitBufferPool.Count - _ZylGetFreeTransmitBufferCount(handle); }

  ZYL_ADAPTER *handle = nullptr;
  sim::nic::Function *port = nullptr;  // whose wire the frames go on
  sim::nic::Function *self = nullptr;  // the adapter's own function
  std::vector<std::vector<uint8_t>> *wire = nullptr;

 private:
  std::unique_ptr<gigdata::Open> pf_;
  std::unique_ptr<giglink::Open> parent_;
  ZYL_ADAPTER *vf_ = nullptr;
};

std::vector<uint8_t> FrameOf(uint32_t size, uint32_t number) {
  std::vector<uint8_t> frame(size);
  for (uint32_t i = 0; i < size; ++i) frame[i] = (uint8_t)(number * 7 + i);
  return frame;
}

// "N bytes of 0xBB" for a frame of one byte value, else "N bytes, mixed".
std::string Summary(const std::vector<uint8_t> &frame) {
  char text[40];
  bool same = !frame.empty() && std::count(frame.begin(), frame.end(), frame[0]) == (long)frame.size();
  if (same)
    snprintf(text, sizeof(text), "%zu bytes of 0x%02X", frame.size(), frame[0]);
  else
    snprintf(text, sizeof(text), "%zu bytes, mixed", frame.size());
  return text;
}

// Every fault the board noted since the last look, a line each.
std::string Faults() {
  std::string all;
  for (const std::string &f : sim::TakeSoftwareFaults()) all += f + "\n";
  return all;
}

// Sends count frames (lengths 60 up, bytes from number up) and waits a
// little for each: what each answered.
std::vector<uint32_t> SendEach(ZYL_ADAPTER *handle, uint32_t count, uint32_t number, uint32_t polls) {
  std::vector<uint32_t> answers;
  for (uint32_t k = 0; k < count; ++k) {
    std::vector<uint8_t> frame = FrameOf(60 + k, number + k);
    answers.push_back(ZylTransmitDataAndWait(handle, frame.data(), (uint32_t)frame.size(), polls, nullptr));
  }
  return answers;
}

class GigdataRings : public testing::TestWithParam<Adapter> {};

}  // namespace

// A transmit ring freed after sends and allocated again, smaller, before
// the next set-up: the next descriptor to fill is the new ring's first.
// Before, it kept the old ring's index, and a send wrote its buffer record
// and its descriptor past the end of the new ring. The index left inside
// the smaller ring, past its end, and at its end after a lap of the
// 32-descriptor ring; the new ring then carries frames round a lap of its
// own after a restart.
TEST_P(GigdataRings, ATransmitRingAllocatedAgainIsFilledFromItsStart) {
  Port p(GetParam());
  ASSERT_NE(p.handle, nullptr);
  for (uint32_t sends : {9u, 31u, 40u}) {
    for (uint32_t size : {8u, 24u}) {
      SCOPED_TRACE(testing::Message() << sends << " sends, then a ring of " << size);
      // A fresh 32-descriptor ring, set up.
      ASSERT_EQ(ZylFreeTransmitResources(p.handle), 0u);
      ASSERT_EQ(ZylAllocateTransmitResources(p.handle, 0xFFFFFFFF, nullptr), 0u);
      p.Restart();
      ASSERT_EQ(ZylSetTransmitUnit(p.handle, 1), 0u);
      ASSERT_EQ(ZylSetReceiveUnit(p.handle, 1), 0u);
      ASSERT_EQ(p.tx()->Count, 32u);
      std::vector<uint8_t> frame = FrameOf(100, sends);
      for (uint32_t n = 0; n < sends; ++n)
        ASSERT_EQ(ZylTransmitDataAndWait(p.handle, frame.data(), 100, 0, nullptr), 0u) << n;
      ASSERT_EQ(ZylFreeTransmitResources(p.handle), 0u);
      ASSERT_EQ(ZylAllocateTransmitResources(p.handle, size, nullptr), 0u);
      ZylCorlaTxQueue *q = p.tx();
      ASSERT_EQ(q->Count, size);
      EXPECT_EQ(q->NextToUse, 0u);
      if (q->NextToUse != 0) continue;  // a send now would write past the ring
      EXPECT_EQ(ZylGetTransmitBufferAddress(p.handle, 0), nullptr);
      ASSERT_EQ(ZylTransmitData(p.handle, frame.data(), 100, nullptr), 0u);
      EXPECT_EQ(q->NextToUse, 1u);
      uint32_t d2 = 0;
      memcpy(&d2, q->Ring + 8, 4);
      EXPECT_EQ(d2 & 0xFFFF, 100u) << "the frame's descriptor is the ring's first";
      p.Restart();
      ASSERT_EQ(ZylSetTransmitUnit(p.handle, 1), 0u);
      const size_t before = p.wire->size();
      for (uint32_t n = 0; n < size + 2; ++n)
        ASSERT_EQ(ZylTransmitDataAndWait(p.handle, frame.data(), 100, 0, nullptr), 0u) << n;
      p.AwaitWire(before + size + 2);
      EXPECT_EQ(p.wire->size(), before + size + 2);
    }
  }
}

// The receive side of the same sequence: a ring freed after frames came
// back and allocated again smaller reads from its own descriptors (every
// receive walk takes its position modulo the ring), holds nothing before
// its set-up, and after a restart takes frames back in order round laps
// of its own.
TEST_P(GigdataRings, AReceiveRingAllocatedAgainTakesFramesInOrder) {
  Port p(GetParam());
  ASSERT_NE(p.handle, nullptr);
  ASSERT_EQ(ZylStartAdapter(p.handle), 0u);
  p.port->SetBits(kRctl, kMacLoopback);
  auto loop = [&](uint32_t count, uint32_t first) {
    ASSERT_EQ(ZylSetTransmitUnit(p.handle, 1), 0u);
    ASSERT_EQ(ZylSetReceiveUnit(p.handle, 1), 0u);
    for (uint32_t n = 0; n < count; ++n) {
      std::vector<uint8_t> sent = FrameOf(64 + n % 16, first + n), got(2048);
      ASSERT_EQ(ZylTransmitDataAndWait(p.handle, sent.data(), (uint32_t)sent.size(), 0, nullptr), 0u) << n;
      uint32_t length = 0;
      ZYL_STATUS status = 1;
      for (int poll = 0; poll < 100 && status != 0; ++poll) {
        length = (uint32_t)got.size();
        status = ZylReceiveData(p.handle, got.data(), &length, nullptr);
        if (status != 0) ZylDelayMicroseconds(10);
      }
      ASSERT_EQ(status, 0u) << n;
      got.resize(length);
      EXPECT_EQ(got, sent) << "frame " << n;
    }
  };
  loop(45, 0);
  ASSERT_EQ(ZylFreeReceiveResources(p.handle), 0u);
  ASSERT_EQ(ZylAllocateReceiveResources(p.handle, 8, nullptr), 0u);
  uint32_t ready = 99;
  EXPECT_EQ(ZylCheckCompletions(p.handle, &ready), 0u);
  EXPECT_EQ(ready, 0u);
  uint8_t got[64];
  uint32_t length = sizeof(got);
  EXPECT_EQ(ZylReceiveData(p.handle, got, &length, nullptr), kUnavailable);
  p.Restart();
  ASSERT_EQ(_ZylCorlaRxQueue(p.handle, 0)->Count, 8u);
  loop(20, 100);
}

// Frames loaded, then handed over while the transmit unit is off, wait in
// the ring until it goes on and go out as loaded. The hand-over counts the
// free descriptors first, and a loaded descriptor counts as finished (its
// done bit is the load's); that count must not give its buffer back to the
// pool, where the next load (as many frames as the pool holds) took it and
// wrote its own bytes into the frames waiting to go. Under each way of
// counting, each on a ring and a pool made afresh (the frames of that load
// that got no descriptor give their buffers back at once).
TEST_P(GigdataRings, LoadedFramesKeepTheirBuffersUntilTheyAreSent) {
  Port p(GetParam());
  ASSERT_NE(p.handle, nullptr);
  std::vector<uint32_t> methods = {0, 1, 2};
  if (ZylGetSupportedResourceCalculationMethods(p.handle, 1) & 4) methods.push_back(4);
  ASSERT_EQ(ZylStartAdapter(p.handle), 0u);
  for (uint32_t method : methods) {
    SCOPED_TRACE(testing::Message() << "method " << method);
    ASSERT_EQ(ZylSetResourceCalculationMethod(p.handle, method, 1), 0u);
    ASSERT_EQ(ZylFreeTransmitResources(p.handle), 0u);
    p.Restart();
    ASSERT_EQ(ZylSetTransmitUnit(p.handle, 0), 0u);
    ASSERT_EQ(p.HeldBuffers(), 0u);
    std::vector<uint8_t> loaded(3 * 60, 0x11);
    uint32_t count = 3;
    ASSERT_EQ(ZylLoadPackets(p.handle, 0, loaded.data(), 180, 60, &count), 0u);
    uint32_t handed = 3;
    ASSERT_EQ(ZylLoadAndTransmitPackets(p.handle, 0, nullptr, 0, 60, &handed), 0u);
    ASSERT_EQ(handed, 3u);
    EXPECT_EQ(p.HeldBuffers(), 3u) << "the frames handed over hold their buffers";
    const uint32_t buffers = p.handle->TransmitBufferPool.Count;
    std::vector<uint8_t> other(60 * buffers, 0xEE);
    count = 8;
    ASSERT_EQ(ZylLoadPackets(p.handle, 0, other.data(), 60 * buffers, 60, &count), 0u);
    const size_t before = p.wire->size();
    // The device takes up what waits as the unit comes on.
    ASSERT_EQ(ZylSetTransmitUnit(p.handle, 1), 0u);
    ASSERT_EQ(p.wire->size(), before + 3);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(Summary((*p.wire)[before + k]), "60 bytes of 0x11") << "frame " << k;
  }
}

// Loads and restarts that keep the pool whole: loads again and again over
// the same slots (each gives back the buffer its slot named), a restart
// with loaded frames never handed over (the set-up gives their buffers
// back), and a restart with head write-back counting (the set-up clears the
// word the device last wrote). Each is followed by three frames sent and
// waited for, which all go out.
TEST_P(GigdataRings, RepeatedLoadsAndRestartsKeepThePool) {
  enum Sequence { kLoadsThenSend, kLoadsRestartSend, kSendRestartSend };
  for (Sequence s : {kLoadsThenSend, kLoadsRestartSend, kSendRestartSend}) {
    SCOPED_TRACE(testing::Message() << "sequence " << s);
    Port p(GetParam());
    ASSERT_NE(p.handle, nullptr);
    if (s == kSendRestartSend) {
      if ((ZylGetSupportedResourceCalculationMethods(p.handle, 1) & 4) == 0) continue;
      ASSERT_EQ(ZylSetResourceCalculationMethod(p.handle, 4, 1), 0u);
    }
    ASSERT_EQ(ZylStartAdapter(p.handle), 0u);
    std::vector<uint8_t> frames(180, 0x5A);
    if (s == kSendRestartSend) {
      ASSERT_EQ(ZylSetTransmitUnit(p.handle, 1), 0u);
      ASSERT_EQ(ZylTransmitDataAndWait(p.handle, frames.data(), 60, 0, nullptr), 0u);
    } else {
      for (int round = 0; round < (s == kLoadsThenSend ? 40 : 60); ++round) {
        uint32_t count = 3;
        ASSERT_EQ(ZylLoadPackets(p.handle, 0, frames.data(), 180, 60, &count), 0u) << round;
      }
      EXPECT_EQ(p.HeldBuffers(), 3u);
    }
    if (s != kLoadsThenSend) {
      p.Restart();
      EXPECT_EQ(p.HeldBuffers(), 0u);
    }
    ASSERT_EQ(ZylSetTransmitUnit(p.handle, 1), 0u);
    const size_t before = p.wire->size();
    for (int n = 0; n < 3; ++n) ASSERT_EQ(ZylTransmitDataAndWait(p.handle, frames.data(), 60, 0, nullptr), 0u) << n;
    p.AwaitWire(before + 3);
    EXPECT_EQ(p.wire->size(), before + 3);
  }
}

// Loaded frames that hold most or all of the pool go out when handed over:
// the hand-over takes no buffer, so the buffers they hold count as free for
// it. A ring and a pool of 8, frames of distinct bytes loaded on 7 slots or
// on the whole ring, then handed over with the unit on: 7 go out (a ring
// always keeps one slot back), each as loaded. Under each way of counting.
TEST_P(GigdataRings, LoadsHoldingThePoolAreHandedOverWhole) {
  Port p(GetParam());
  ASSERT_NE(p.handle, nullptr);
  std::vector<uint32_t> methods = {0, 1, 2};
  if (ZylGetSupportedResourceCalculationMethods(p.handle, 1) & 4) methods.push_back(4);
  ASSERT_EQ(ZylStartAdapter(p.handle), 0u);
  for (uint32_t method : methods)
    for (uint32_t slots : {7u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << "method " << method << (slots == 7 ? ", 7 slots" : ", the whole ring"));
      ASSERT_EQ(ZylSetResourceCalculationMethod(p.handle, method, 1), 0u);
      ASSERT_EQ(ZylFreeTransmitResources(p.handle), 0u);
      ASSERT_EQ(ZylAllocateTransmitResources(p.handle, 8, nullptr), 0u);
      p.Restart();
      ASSERT_EQ(p.tx()->Count, 8u);
      ASSERT_EQ(p.handle->TransmitBufferPool.Count, 8u);
      ASSERT_EQ(ZylSetTransmitUnit(p.handle, 1), 0u);
      const uint32_t frames = slots == 7 ? 7 : 8;
      std::vector<uint8_t> data;
      for (uint32_t k = 0; k < frames; ++k) {
        std::vector<uint8_t> frame = FrameOf(60, k);
        data.insert(data.end(), frame.begin(), frame.end());
      }
      uint32_t count = slots;
      ASSERT_EQ(ZylLoadPackets(p.handle, 0, data.data(), 60 * frames, 60, &count), 0u);
      const size_t before = p.wire->size();
      uint32_t handed = 7;
      ASSERT_EQ(ZylLoadAndTransmitPackets(p.handle, 0, nullptr, 0, 60, &handed), 0u);
      EXPECT_EQ(handed, 7u);
      p.AwaitWire(before + 7);
      ASSERT_EQ(p.wire->size(), before + 7);
      for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ((*p.wire)[before + k], FrameOf(60, k)) << "frame " << k;
    }
}

// A load takes a buffer for each frame but writes only as many
// descriptors as its count allows; the buffers of the frames no
// descriptor names go back to the pool at once. Before, they stayed taken
// until the pool was freed: a load of 64 frames with a count of 8 left 8 of
// 64 buffers after a restart, and every later load the same. Counts below,
// equal to and above the frames (the ring's free descriptors cap a count;
// 0xFFFFFFFF asks for the whole ring), through a load alone and through a
// load-and-transmit with data, three rounds each with a restart between.
TEST_P(GigdataRings, ALoadHoldsOnlyTheBuffersItsDescriptorsName) {
  struct Case {
    uint32_t frames, count, out;
  };
  constexpr Case kCases[] = {{64, 8, 8},  {64, 31, 31}, {64, 40, 31},     {64, 0xFFFFFFFF, 32},
                             {4, 0, 0},   {4, 2, 2},    {4, 4, 4},        {4, 6, 6},
                             {31, 31, 31}, {20, 25, 25}, {4, 0xFFFFFFFF, 32}};
  Port p(GetParam());
  ASSERT_NE(p.handle, nullptr);
  ASSERT_EQ(ZylStartAdapter(p.handle), 0u);
  const uint32_t buffers = p.handle->TransmitBufferPool.Count;
  ASSERT_EQ(p.tx()->Count, 32u);
  for (bool transmit : {false, true}) {
    for (const Case &c : kCases) {
      std::vector<uint8_t> frames(60 * c.frames, 0x3C);
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << (transmit ? "load and transmit, " : "load, ") << c.frames
                                        << " frames, count " << c.count << ", round " << round);
        p.Restart();
        ASSERT_EQ(p.HeldBuffers(), 0u);
        uint32_t count = c.count;
        if (transmit) {
          ASSERT_EQ(ZylLoadAndTransmitPackets(p.handle, 0, frames.data(), 60 * c.frames, 60, &count), 0u);
          EXPECT_EQ(count, c.out == 32 ? 31u : c.out);
        } else {
          ASSERT_EQ(ZylLoadPackets(p.handle, 0, frames.data(), 60 * c.frames, 60, &count), 0u);
          EXPECT_EQ(count, c.out);
        }
        EXPECT_EQ(p.HeldBuffers(), std::min(c.frames, c.out)) << "of " << buffers;
      }
    }
  }
  p.Restart();
  EXPECT_EQ(p.HeldBuffers(), 0u);
}

// Frames handed over while the transmit unit is off wait in the ring, and
// the device sends them as soon as the unit comes on. Before, the board
// moved only on a tail write: the head stayed where it was, and with 29
// frames waiting (a 32-slot ring keeps one slot back, a send needs 3 free)
// every later send answered "Resource is unavailable" until a restart. Two
// frames, then a full ring with five sends more that it refuses: each frame
// goes out with its own bytes (no buffer of a frame waiting was handed to
// a later send), and the ring goes on round after.
TEST_P(GigdataRings, FramesHandedOverWhileTheUnitIsOffGoOutWhenItComesOn) {
  Port p(GetParam());
  ASSERT_NE(p.handle, nullptr);
  p.StartSending();
  ASSERT_EQ(ZylSetReceiveUnit(p.handle, 1), 0u);
  const ZylCorlaTxQueue *q = p.tx();
  ASSERT_EQ(q->Count, 32u);
  uint32_t number = 0;
  for (uint32_t waiting : {2u, 29u}) {
    SCOPED_TRACE(testing::Message() << waiting << " frames waiting");
    ASSERT_EQ(ZylSetTransmitUnit(p.handle, 0), 0u);
    const size_t before = p.wire->size();
    const uint32_t head = p.self->Peek(q->HeadRegister);
    EXPECT_EQ(SendEach(p.handle, waiting, number, 5), std::vector<uint32_t>(waiting, kTimedOut));
    if (waiting == 29)
      EXPECT_EQ(SendEach(p.handle, 5, 1000, 5), std::vector<uint32_t>(5, kUnavailable)) << "the ring is full";
    EXPECT_EQ(p.wire->size(), before);
    EXPECT_EQ(p.HeldBuffers(), waiting) << "each frame waiting holds a buffer of its own";
    ASSERT_EQ(ZylSetTransmitUnit(p.handle, 1), 0u);
    EXPECT_EQ(p.self->Peek(q->HeadRegister), (head + waiting) % q->Count) << "taken at the switch itself";
    ASSERT_EQ(p.wire->size(), before + waiting);
    for (uint32_t k = 0; k < waiting; ++k) EXPECT_EQ((*p.wire)[before + k], FrameOf(60 + k, number + k)) << k;
    number += waiting;
  }
  const size_t before = p.wire->size();
  EXPECT_EQ(SendEach(p.handle, 40, number, 0), std::vector<uint32_t>(40, 0u));
  p.AwaitWire(before + 40);
  ASSERT_EQ(p.wire->size(), before + 40);
  for (uint32_t k = 0; k < 40; ++k) EXPECT_EQ((*p.wire)[before + k], FrameOf(60 + k, number + k)) << k;
  EXPECT_EQ(Faults(), "");
}

// A send handed over after a stop (both units off) stays with the device,
// and the failed wait leaves its buffer and its slot to it. The free then
// takes the device off the ring before giving it back, so the board sees
// nothing given back under an enabled queue; neither a unit switched on
// afterwards nor a new start finds the old ring, and the next frame out is
// the new one.
TEST_P(GigdataRings, AFreeAfterASendTheDeviceHeldLeavesItNothing) {
  Port p(GetParam());
  ASSERT_NE(p.handle, nullptr);
  ASSERT_EQ(ZylStartAdapter(p.handle), 0u);
  ASSERT_EQ(ZylStopAdapter(p.handle), 0u);
  const size_t before = p.wire->size();
  EXPECT_EQ(SendEach(p.handle, 1, 1, 5), std::vector<uint32_t>{kTimedOut});
  EXPECT_EQ(p.HeldBuffers(), 1u) << "the device still names it";
  EXPECT_EQ(ZylFreeTransmitResources(p.handle), 0u);
  EXPECT_EQ(Faults(), "") << "free";
  EXPECT_EQ(ZylSetTransmitUnit(p.handle, 1), 0u);
  EXPECT_EQ(Faults(), "") << "unit tx on";
  ASSERT_EQ(ZylStartAdapter(p.handle), 0u);
  ASSERT_EQ(ZylSetTransmitUnit(p.handle, 1), 0u);
  EXPECT_EQ(Faults(), "") << "start, unit tx on";
  EXPECT_EQ(SendEach(p.handle, 1, 2, 0), std::vector<uint32_t>{0u});
  p.AwaitWire(before + 1);
  ASSERT_EQ(p.wire->size(), before + 1);
  EXPECT_EQ(p.wire->back(), FrameOf(60, 2));
  EXPECT_EQ(Faults(), "");
}

// A load of the whole ring over frames handed over while the transmit unit
// is off writes every slot but theirs: when the unit comes on they go out
// with their own bytes, then the load's. Before, the load wrote over their
// slots too and gave their buffers back, and the device sent the load's
// bytes in their place. Loaded, then handed over once the held frames are
// out; or loaded and handed over at once, which keeps one slot back from
// the held frames as from a whole empty ring (the tail on the head would
// show the device an empty ring, and nothing at all would go out).
TEST_P(GigdataRings, AWholeRingLoadLeavesTheFramesTheDeviceHolds) {
  for (bool atOnce : {false, true}) {
    SCOPED_TRACE(atOnce ? "loaded and handed over at once" : "loaded, then handed over");
    Port p(GetParam());
    ASSERT_NE(p.handle, nullptr);
    p.StartSending();
    ASSERT_EQ(ZylSetTransmitUnit(p.handle, 0), 0u);
    ASSERT_EQ(p.tx()->Count, 32u);
    EXPECT_EQ(SendEach(p.handle, 2, 3, 5), std::vector<uint32_t>(2, kTimedOut));
    const std::vector<uint8_t> loaded(60, 0xEE);
    uint32_t count = 0xFFFFFFFF;
    const uint32_t frames = atOnce ? 29 : 30;
    if (atOnce) {
      ASSERT_EQ(ZylLoadAndTransmitPackets(p.handle, 0, loaded.data(), 60, 60, &count), 0u);
    } else {
      ASSERT_EQ(ZylLoadPackets(p.handle, 0, loaded.data(), 60, 60, &count), 0u);
      EXPECT_EQ(p.HeldBuffers(), 3u) << "the two frames' buffers and the load's";
    }
    EXPECT_EQ(count, frames) << "the ring but the two slots the device holds";
    const size_t before = p.wire->size();
    ASSERT_EQ(ZylSetTransmitUnit(p.handle, 1), 0u);
    if (!atOnce) {
      ASSERT_EQ(p.wire->size(), before + 2);
      uint32_t handed = 30;
      ASSERT_EQ(ZylLoadAndTransmitPackets(p.handle, 0, nullptr, 0, 60, &handed), 0u);
      EXPECT_EQ(handed, 30u);
    }
    p.AwaitWire(before + 2 + frames);
    ASSERT_EQ(p.wire->size(), before + 2 + frames);
    EXPECT_EQ((*p.wire)[before], FrameOf(60, 3));
    EXPECT_EQ((*p.wire)[before + 1], FrameOf(61, 4));
    for (size_t k = 2; k < 2 + frames; ++k) EXPECT_EQ((*p.wire)[before + k], loaded) << "frame " << k;
    EXPECT_EQ(Faults(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(EveryGeneration, GigdataRings, testing::ValuesIn(kAdapters), NameOf);

// Every other switch that turns a transmit queue on starts it on what was
// handed over while it was off, as the unit does: the queue enable of each
// server generation, and for a VF its PF's transmit unit and the PF's
// per-VF transmit enable. Each switched off by a register write after a
// start with the unit on, two frames handed over, then switched on again.
TEST(GigdataRingsSwitches, EachSwitchThatTurnsAQueueOnStartsIt) {
  struct Case {
    const char *name;
    Adapter adapter;
    bool onPort;  // the PF's register, for a VF
    uint32_t offset, bit;
  };
  constexpr uint32_t kTctl = 0x400, kTctlEnable = 1u << 1, kTxQueue0Control = 0x3828, kQueueEnable = 1u << 25;
  constexpr uint32_t kVfTxEnable = 0xC90;
  std::vector<Case> cases;
  for (uint16_t device : {0x10A7, 0x10C9, 0x0436, 0x151F, 0x1F40, 0x1521, 0x1531, 0x1532, 0x1533})
    cases.push_back({"queue enable", {device, false}, false, kTxQueue0Control, kQueueEnable});
  cases.push_back({"VF: the PF's transmit unit", {0x10C9, true}, true, kTctl, kTctlEnable});
  cases.push_back({"VF: the PF's per-VF transmit enable", {0x10C9, true}, true, kVfTxEnable, 1u << 0});
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " of " << std::hex << c.adapter.device);
    Port p(c.adapter);
    ASSERT_NE(p.handle, nullptr);
    p.StartSending();
    sim::nic::Function &at = c.onPort ? *p.port : *p.self;
    ASSERT_NE(at.Peek(c.offset) & c.bit, 0u);
    at.Write(c.offset, 4, at.Peek(c.offset) & ~c.bit);
    const size_t before = p.wire->size();
    EXPECT_EQ(SendEach(p.handle, 2, 7, 5), std::vector<uint32_t>(2, kTimedOut));
    EXPECT_EQ(p.wire->size(), before);
    at.Write(c.offset, 4, at.Peek(c.offset) | c.bit);
    EXPECT_EQ(p.self->Peek(p.tx()->HeadRegister), 2u);
    ASSERT_EQ(p.wire->size(), before + 2);
    EXPECT_EQ((*p.wire)[before], FrameOf(60, 7));
    EXPECT_EQ((*p.wire)[before + 1], FrameOf(61, 8));
    EXPECT_EQ(Faults(), "");
  }
}
