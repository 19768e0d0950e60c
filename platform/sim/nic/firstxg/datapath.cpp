// The first 10-gigabit controller's rings: a write of the transmit tail
// hands the descriptors from the head up to it to the device, which sends
// each frame, marks the descriptor done and moves the head; in MAC loopback
// each frame comes back into the receive ring while the receive unit is on.
// What the units may reach is what the board asks when memory is given back.
#include <string.h>

#include <string>

#include "platform/sim/log.h"
#include "platform/sim/nic/firstxg/firstxg.h"

namespace sim {
namespace nic {
namespace firstxg {
namespace {

constexpr uint64_t kFrameNs = 2'000;  // a frame takes 2 us on the wire
constexpr uint32_t kStatusByte = 12;
constexpr uint32_t kLengthWord = 8;
constexpr uint32_t kMaxFrame = 0x4000;  // the largest frame the MAC handles

uint64_t RingBase(Function &f, uint32_t low) { return (uint64_t)f.Peek(low + 4) << 32 | f.Peek(low); }
uint32_t RingCount(Function &f, uint32_t length) { return f.Peek(length) / kDescriptorSize; }

uint32_t Get32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t Get64(const uint8_t *p) { return (uint64_t)Get32(p) | (uint64_t)Get32(p + 4) << 32; }

bool Looping(Function &f) {
  return (f.Peek(kCtrl) & kCtrlMacLoopback) != 0 && (f.Peek(kLoopbackControl) & kLoopbackControlMac) != 0;
}

bool TakeAndCheck(Function &f, bool transmit);

// Puts a frame into the next receive descriptor the driver gave the device,
// in the ring the registers name, which the unit takes first, as at a tail.
void Receive(Function &f, const std::vector<uint8_t> &frame) {
  State &s = StateOf(f);
  uint32_t count = RingCount(f, kRdlen), head = f.Peek(kRdh), tail = f.Peek(kRdt);
  if ((f.Peek(kRctl) & kRctlEnable) == 0 || count == 0 || head >= count || head == tail || !TakeAndCheck(f, false)) {
    ++s.dropped;
    return;
  }
  Ring ring{&f, RingBase(f, kRdbal), count, kDescriptorSize};
  uint8_t d[kDescriptorSize];
  if (!ring.Read(head, d) ||
      !f.CheckDmaTarget(("receive buffer of descriptor " + std::to_string(head)).c_str(), Get64(d), frame.size()) ||
      !f.DmaWrite(Get64(d), frame.data(), frame.size())) {
    ++s.dropped;
    return;
  }
  d[kLengthWord] = (uint8_t)frame.size();
  d[kLengthWord + 1] = (uint8_t)(frame.size() >> 8);
  d[kStatusByte] = kDescriptorDone | kRxEndOfPacket;
  ring.Write(head, d);
  f.Poke(kRdh, (head + 1) % count);
  ++s.looped;
}

void Send(Function &f) {
  uint32_t count = RingCount(f, kTdlen), head = f.Peek(kTdh), tail = f.Peek(kTdt);
  if ((f.Peek(kTctl) & kTctlEnable) == 0 || count == 0) return;
  Ring ring{&f, RingBase(f, kTdbal), count, kDescriptorSize};
  uint32_t next = ring.Walk(head, tail, [&f](uint32_t index, uint8_t *d) {
    uint32_t control = Get32(d + kLengthWord);
    uint32_t length = control & kTxLengthMask;
    if ((control & kTxTypeMask) != 0 && length != 0 && length <= kMaxFrame) {
      std::vector<uint8_t> frame(length);
      if (f.CheckDmaTarget(("transmit buffer of descriptor " + std::to_string(index)).c_str(), Get64(d), length) &&
          f.DmaRead(Get64(d), frame.data(), length)) {
        AppendToLog(StateOf(f).sent, frame);
        if (Looping(f)) Receive(f, frame);
      }
    }
    d[kStatusByte] |= kDescriptorDone;
    return true;
  });
  f.Poke(kTdh, next);
}

std::vector<UnitLatch> &TakenOf(Function &f, bool transmit) {
  return transmit ? StateOf(f).txTaken : StateOf(f).rxTaken;
}
bool On(Function &f, bool transmit) {
  return (f.Peek(transmit ? kTctl : kRctl) & (transmit ? kTctlEnable : kRctlEnable)) != 0;
}
UnitLatch Named(Function &f, bool transmit) {
  return UnitLatch{RingBase(f, transmit ? kTdbal : kRdbal), f.Peek(transmit ? kTdlen : kRdlen)};
}
void AddOnce(std::vector<UnitLatch> &rings, const UnitLatch &ring) {
  for (const UnitLatch &l : rings)
    if (l == ring) return;
  rings.push_back(ring);
}

// The unit takes the ring its registers name now, beside what it took
// before, and every ring it took must be memory the software holds: checked
// when the unit goes on, when a tail write hands it descriptors and when a
// frame arrives with a descriptor there to fill (one that finds none is
// dropped unchecked). False (and a software fault noted) when one is not.
bool TakeAndCheck(Function &f, bool transmit) {
  std::vector<UnitLatch> &taken = TakenOf(f, transmit);
  AddOnce(taken, Named(f, transmit));
  bool held = true;
  for (const UnitLatch &l : taken)
    held = f.CheckDmaTarget(transmit ? "transmit ring" : "receive ring", l.base, l.length) && held;
  return held;
}

}  // namespace

// A unit switched on takes its ring from the registers and keeps it, and
// the transmit unit sends what was handed to it while it was off; one
// switched off lets go of what it took.
void UnitControl(Function &f, const Access &a) {
  bool transmit = a.offset == kTctl;
  uint32_t enable = transmit ? kTctlEnable : kRctlEnable;
  if (!On(f, transmit)) {
    TakenOf(f, transmit).clear();
    return;
  }
  if ((a.old & enable) != 0) return;
  TakenOf(f, transmit).clear();
  (void)TakeAndCheck(f, transmit);
  if (transmit) Send(f);
}

void ReceiveTail(Function &f, const Access &) {
  if (On(f, false)) (void)TakeAndCheck(f, false);
}

void TransmitTail(Function &f, const Access &) {
  if (On(f, true)) (void)TakeAndCheck(f, true);
  f.After(kFrameNs, [&f] { Send(f); });
}

// What an enabled unit may reach at any time: the rings it took (at switch-on
// and at tail writes) and the one its registers name now (the datapath reads
// these), whose descriptors it reads and writes back, and the buffers of
// the descriptors it owns, from its head up to its tail. A receive buffer
// takes up to the largest frame; a transmit buffer is read for the length
// its descriptor gives.
void DmaUses(Function &f, std::vector<DmaUse> &uses) {
  auto unit = [&f, &uses](bool transmit) {
    if (!On(f, transmit)) return;
    const char *what = transmit ? "transmit" : "receive";
    std::vector<UnitLatch> rings = TakenOf(f, transmit);
    AddOnce(rings, Named(f, transmit));
    uint32_t head = f.Peek(transmit ? kTdh : kRdh), tail = f.Peek(transmit ? kTdt : kRdt);
    for (const UnitLatch &l : rings) {
      if (l.length == 0) continue;
      uses.push_back({l.base, l.length, std::string(what) + " ring"});
      Ring ring{&f, l.base, l.length / kDescriptorSize, kDescriptorSize};
      if (ring.count == 0 || head >= ring.count || tail >= ring.count) continue;
      for (uint32_t i = head; i != tail; i = (i + 1) % ring.count) {
        uint8_t d[kDescriptorSize];
        if (!ring.Read(i, d)) break;
        uint32_t reach = kMaxFrame;
        if (transmit) {
          uint32_t word = Get32(d + kLengthWord);
          reach = (word & kTxTypeMask) != 0 && (word & kTxLengthMask) <= kMaxFrame ? word & kTxLengthMask : 0;
        }
        if (Get64(d) != 0 && reach != 0)
          uses.push_back({Get64(d), reach, std::string(what) + " buffer of descriptor " + std::to_string(i)});
      }
    }
  };
  unit(false);
  unit(true);
}

}  // namespace firstxg
}  // namespace nic
}  // namespace sim
