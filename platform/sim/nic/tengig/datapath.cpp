// The frame path of the 10-gigabit controllers: a tail write hands the
// transmit ring's descriptors to the hardware, which sends their frames
// (logged as the wire saw them), at once or as soon as its queue and
// transmit DMA are on, and, with MAC loopback on, takes them in again on
// receive queue 0. Revision 0 of the first generation keeps every
// descriptor of a ring inverted.
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "platform/sim/log.h"
#include "platform/sim/nic/datapath.h"
#include "platform/sim/nic/tengig/analog.h"
#include "platform/sim/nic/tengig/phy.h"
#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {

// What a queue's hardware took from its registers: the ring, and a
// transmit queue's head write-back word.
struct Taken {
  uint64_t base = 0;
  uint32_t count = 0;
  bool headWb = false;
  uint64_t headAddress = 0;
  bool operator==(const Taken &o) const {
    return base == o.base && count == o.count && headWb == o.headWb && headAddress == o.headAddress;
  }
};

struct DatapathState {
  bool complemented = false;
  bool queuesStayOn = false;  // fault: a queue once enabled keeps its enable bit
  std::vector<Frame> sent;
  uint32_t dropped = 0;
  // By queue block: what each enabled queue took when it went on and at
  // every tail handed to it since. The hardware keeps working from these
  // (descriptors fetched, write-backs owed) whatever the registers say now,
  // until the queue goes off.
  std::map<uint32_t, std::vector<Taken>> taken;
};

namespace {

constexpr uint32_t kQueues = 128;
constexpr uint32_t kStride = 64;
constexpr uint32_t kTxBlock = 0x6000;
constexpr uint32_t kRxBlockLow = 0x1000;
constexpr uint32_t kRxBlockHigh = 0xC000;
constexpr uint32_t kRxLowQueues = 64;
constexpr uint32_t kBaseLow = 0x00, kBaseHigh = 0x04, kLength = 0x08, kHead = 0x10, kSplit = 0x14, kTail = 0x18,
                   kControl = 0x28, kHeadWbLow = 0x38, kHeadWbHigh = 0x3C;
constexpr uint32_t kQueueEnable = 1u << 25;
constexpr uint32_t kHeadWbEnable = 1u << 0;
constexpr uint32_t kSrrctlLow = 0x2100;
constexpr uint32_t kSrrctlLowQueues = 16;
constexpr uint32_t kSrrctlSizeMask = 0x3F;
constexpr uint32_t kSrrctlTypeShift = 25;
constexpr uint32_t kSrrctlTypeMask = 7;
constexpr uint32_t kDefaultBufferBytes = 2048;
constexpr uint32_t kRxctrl = 0x3000;
constexpr uint32_t kRxctrlEnable = 1u << 0;
constexpr uint32_t kDmatxctl = 0x4A80;
constexpr uint32_t kDmatxctlEnable = 1u << 0;
constexpr uint32_t kHlreg0 = 0x4240;
constexpr uint32_t kHlreg0Loopback = 1u << 15;
constexpr uint16_t kPcsLoopback = 1u << 14;      // PHY 3.0: the PHY's PCS turns the frame round
constexpr uint16_t kExternalLoopback = 0x8000;   // PHY 1.0xE400: the copper PHY's external loop
constexpr uint32_t kGoodReceived = 0x4074;
constexpr uint32_t kGoodSent = 0x4080;
constexpr uint32_t kDescriptorBytes = 16;

// Transmit descriptor words: length in dword 2 bits 15:0, end of packet in
// bit 24, the kind in bits 29 and 23:20 (2 context, 3 advanced data; a
// legacy descriptor has neither); status (done = bit 0) in dword 3.
constexpr uint32_t kLengthMask = 0xFFFF;
constexpr uint32_t kEndOfPacket = 1u << 24;
constexpr uint32_t kKindMask = 0x20F00000;
constexpr uint32_t kKindContext = 0x20200000;
constexpr uint32_t kDone = 1u << 0;
// Receive write-back: legacy length in dword 2, status in dword 3;
// advanced status in dword 2, length in dword 3. Done bit 0, end bit 1.
constexpr uint32_t kRxEndOfPacket = 1u << 1;

uint32_t Get32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t Get64(const uint8_t *p) { return Get32(p) | (uint64_t)Get32(p + 4) << 32; }
void Put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

DatapathState &Data(Function &f) { return *StateOf(f).datapath; }

// The descriptor as the hardware means it: inverted rings are read through
// their complement.
void Invert(uint8_t *d) {
  for (uint32_t i = 0; i < kDescriptorBytes; ++i) d[i] = (uint8_t)~d[i];
}

uint32_t RxBlock(uint32_t q) { return (q < kRxLowQueues ? kRxBlockLow : kRxBlockHigh) + kStride * q; }

Ring RingAt(Function &f, uint32_t block) {
  uint64_t base = (uint64_t)f.Peek(block + kBaseHigh) << 32 | f.Peek(block + kBaseLow);
  return Ring{&f, base, f.Peek(block + kLength) / kDescriptorBytes, kDescriptorBytes};
}

uint32_t SplitOf(Function &f, uint32_t q) { return f.Peek(q < kSrrctlLowQueues ? kSrrctlLow + 4 * q : RxBlock(q) + kSplit); }

// The bytes a receive buffer of queue q holds, by its split receive control.
uint32_t BufferBytes(Function &f, uint32_t q) {
  uint32_t kb = SplitOf(f, q) & kSrrctlSizeMask;
  return kb == 0 ? kDefaultBufferBytes : kb * 1024;
}

bool TakeNamed(Function &f, uint32_t block, uint32_t q, bool transmit);

// A frame coming in: into receive queue 0's descriptors from the hardware's
// head up to the software's tail, in the ring its registers name, which the
// queue takes first; dropped when receive is off, the ring is full, or what
// the queue took is memory the software does not hold.
void Arrive(Function &f, const Frame &frame) {
  DatapathState &s = Data(f);
  const uint32_t q = 0, block = RxBlock(q);
  Ring ring = RingAt(f, block);
  if ((f.Peek(kRxctrl) & kRxctrlEnable) == 0 || (f.Peek(block + kControl) & kQueueEnable) == 0 || ring.count == 0 ||
      !TakeNamed(f, block, q, false)) {
    s.dropped++;
    return;
  }
  uint32_t split = SplitOf(f, q);
  uint32_t capacity = BufferBytes(f, q);
  bool advanced = ((split >> kSrrctlTypeShift) & kSrrctlTypeMask) != 0;
  bool complemented = s.complemented;
  RxRules rules{
      [capacity, complemented](const uint8_t *d, RxView *view) {
        uint8_t copy[kDescriptorBytes];
        std::copy(d, d + kDescriptorBytes, copy);
        if (complemented) Invert(copy);
        *view = RxView{Get64(copy), capacity};
        return view->buffer != 0;
      },
      [advanced, complemented](uint8_t *d, uint32_t length, bool last) {
        uint8_t w[kDescriptorBytes];
        std::copy(d, d + kDescriptorBytes, w);
        if (complemented) Invert(w);
        uint32_t status = kDone | (last ? kRxEndOfPacket : 0);
        if (advanced) {
          Put32(w, 0);
          Put32(w + 4, 0);
          Put32(w + 8, status);
          Put32(w + 12, length);
        } else {
          Put32(w + 8, length);
          Put32(w + 12, status);
        }
        if (complemented) Invert(w);
        std::copy(w, w + kDescriptorBytes, d);
      }};
  uint32_t head = f.Peek(block + kHead);
  if (!Receive(f, ring, &head, f.Peek(block + kTail), frame, rules)) {
    s.dropped++;
    return;
  }
  f.Poke(block + kHead, head);
  f.Poke(kGoodReceived, f.Peek(kGoodReceived) + 1);
}

// Where a frame turns round: in the MAC, in the PHY (its PCS, or its
// external loop on the copper generation), or in the serial interface's
// analog block (transceiver loopback).
bool LoopsBack(Function &f) {
  if ((f.Peek(kHlreg0) & kHlreg0Loopback) != 0) return true;
  if (PhyOf(f).address != kNoPhy) {
    if ((PhyRegister(f, 3, 0) & kPcsLoopback) != 0) return true;
    if ((PhyRegister(f, 1, 0xE400) & kExternalLoopback) != 0) return true;
  }
  const AnalogState &a = AnalogOf(f);
  switch (StateOf(f).generation) {
    case Generation::Gorsi: return (a.regs[0x24] & 0x01) != 0;
    case Generation::Hamli: return (a.regs[0x86] & 0x02) != 0;
    default: return false;
  }
}

std::string QueueName(const std::string &what, uint32_t q) { return what + " of queue " + std::to_string(q); }

uint64_t HeadWbAddress(Function &f, uint32_t block) {
  return (uint64_t)f.Peek(block + kHeadWbHigh) << 32 | (f.Peek(block + kHeadWbLow) & ~3u);
}

// What the queue's registers name now.
Taken Named(Function &f, uint32_t block, bool transmit) {
  Ring ring = RingAt(f, block);
  Taken t;
  t.base = ring.base;
  t.count = ring.count;
  t.headWb = transmit && (f.Peek(block + kHeadWbLow) & kHeadWbEnable) != 0;
  t.headAddress = t.headWb ? HeadWbAddress(f, block) : 0;
  return t;
}

// The queue takes what its registers name now, beside what it took before.
void Take(Function &f, uint32_t block, bool transmit) {
  Taken now = Named(f, block, transmit);
  if (now.count == 0 && !now.headWb) return;
  std::vector<Taken> &held = Data(f).taken[block];
  for (const Taken &t : held)
    if (t == now) return;
  held.push_back(now);
}

// What an enabled queue works from: what it took, and what its registers
// name now (the next handoff takes that), each once.
std::vector<Taken> WorkingSet(Function &f, uint32_t block, bool transmit) {
  std::vector<Taken> set;
  auto it = Data(f).taken.find(block);
  if (it != Data(f).taken.end()) set = it->second;
  Taken now = Named(f, block, transmit);
  bool seen = now.count == 0 && !now.headWb;
  for (const Taken &t : set) seen = seen || t == now;
  if (!seen) set.push_back(now);
  return set;
}

// What an enabled queue took, its rings and a transmit queue's head
// write-back words, must be memory the software holds: checked when the
// queue goes on and when a tail write hands it descriptors. False (and a
// software fault noted) when it is not.
bool QueueTargetsHeld(Function &f, uint32_t block, uint32_t q, bool transmit) {
  bool held = true;
  for (const Taken &t : Data(f).taken[block]) {
    held = f.CheckDmaTarget(QueueName(transmit ? "transmit ring" : "receive ring", q).c_str(), t.base,
                            (uint64_t)t.count * kDescriptorBytes) &&
           held;
    if (t.headWb)
      held = f.CheckDmaTarget(QueueName("head write-back word", q).c_str(), t.headAddress, sizeof(uint32_t)) && held;
  }
  return held;
}

// Transmit queue q sends the descriptors from the hardware's head up to the
// software's tail, when transmit DMA is on (the first generation has no
// switch for it). The caller has seen the queue on over memory the
// software holds.
void Send(Function &f, uint32_t q) {
  DatapathState &s = Data(f);
  const uint32_t block = kTxBlock + kStride * q;
  const bool dmaOn = StateOf(f).generation == Generation::Gorsi || (f.Peek(kDmatxctl) & kDmatxctlEnable) != 0;
  Ring ring = RingAt(f, block);
  if (!dmaOn || ring.count == 0) return;
  const uint32_t tail = f.Peek(block + kTail);
  bool complemented = s.complemented;
  TxRules rules{
      [complemented](const uint8_t *d, TxView *view) {
        uint8_t copy[kDescriptorBytes];
        std::copy(d, d + kDescriptorBytes, copy);
        if (complemented) Invert(copy);
        uint32_t command = Get32(copy + 8);
        // A context descriptor carries offload settings, no data.
        if ((command & kKindMask) == kKindContext) {
          *view = TxView{0, 0, false};
          return true;
        }
        *view = TxView{Get64(copy), command & kLengthMask, (command & kEndOfPacket) != 0};
        return true;
      },
      // Done: status bit 0 of dword 3 (its complement on an inverted ring).
      [complemented](uint8_t *d) {
        uint32_t status = Get32(d + 12);
        Put32(d + 12, complemented ? status & ~kDone : status | kDone);
      }};
  uint32_t head = f.Peek(block + kHead);
  head = Transmit(f, ring, head, tail, rules, [&](const Frame &frame) {
    AppendToLog(s.sent, frame);
    f.Poke(kGoodSent, f.Peek(kGoodSent) + 1);
    if (LoopsBack(f)) Arrive(f, frame);
  });
  f.Poke(block + kHead, head);
  // The head write-back word: the next descriptor the hardware will take.
  if ((f.Peek(block + kHeadWbLow) & kHeadWbEnable) != 0) f.DmaPut<uint32_t>(HeadWbAddress(f, block), head);
}

// A queue control written: the fault keeps the enable bit of a queue that
// was on; a queue going on takes its registers and is checked, and a
// transmit queue then sends what was handed to it while it was off; a
// queue going off lets go of all it took.
void ControlWritten(Function &f, const Access &a, uint32_t block, uint32_t q, bool transmit) {
  if (Data(f).queuesStayOn && (a.old & kQueueEnable) != 0) f.SetBits(a.offset, kQueueEnable);
  const bool on = (f.Peek(a.offset) & kQueueEnable) != 0;
  if (!on) {
    Data(f).taken.erase(block);
    return;
  }
  if ((a.old & kQueueEnable) != 0) return;
  Data(f).taken.erase(block);
  Take(f, block, transmit);
  if (QueueTargetsHeld(f, block, q, transmit) && transmit) Send(f, q);
}

// An enabled queue about to work (a tail handed to it, transmit DMA
// switched on, a frame arriving): it takes what its registers name, and all it took is
// checked.
bool TakeNamed(Function &f, uint32_t block, uint32_t q, bool transmit) {
  Take(f, block, transmit);
  return QueueTargetsHeld(f, block, q, transmit);
}

void TailWritten(Function &f, uint32_t q) {
  const uint32_t block = kTxBlock + kStride * q;
  if ((f.Peek(block + kControl) & kQueueEnable) == 0) return;
  if (TakeNamed(f, block, q, true)) Send(f, q);
}

// Transmit DMA switched on: every enabled queue sends what it holds,
// handed to it while DMA was off, from the ring its registers name, which
// it takes first. The first generation has no such switch.
void DmaSwitchedOn(Function &f) {
  if (StateOf(f).generation == Generation::Gorsi) return;
  for (uint32_t q = 0; q < kQueues; ++q) {
    const uint32_t block = kTxBlock + kStride * q;
    if ((f.Peek(block + kControl) & kQueueEnable) == 0 || f.Peek(block + kHead) == f.Peek(block + kTail)) continue;
    if (TakeNamed(f, block, q, true)) Send(f, q);
  }
}

// The descriptors the hardware holds, from its head up to the software's
// tail, each read as the hardware means it.
template <typename Visit>
void Held(Function &f, const Ring &ring, uint32_t head, uint32_t tail, Visit visit) {
  if (ring.count == 0 || head >= ring.count || tail >= ring.count) return;
  for (uint32_t i = head; i != tail; i = (i + 1) % ring.count) {
    uint8_t d[kDescriptorBytes];
    if (!ring.Read(i, d)) break;
    if (Data(f).complemented) Invert(d);
    visit(i, d);
  }
}

// What an enabled queue may still reach, from what it took and what its
// registers name: its rings; a transmit queue's head write-back words and
// the buffers of the data descriptors it holds (head up to tail); a receive
// queue's buffers in the descriptors it holds. A virtual function's queues
// are these same queues, so they are answered here too.
void QueueDmaUses(Function &f, std::vector<DmaUse> &uses) {
  for (int transmit = 1; transmit >= 0; --transmit)
    for (uint32_t q = 0; q < kQueues; ++q) {
      const uint32_t block = transmit ? kTxBlock + kStride * q : RxBlock(q);
      if ((f.Peek(block + kControl) & kQueueEnable) == 0) continue;
      const uint32_t head = f.Peek(block + kHead), tail = f.Peek(block + kTail);
      for (const Taken &t : WorkingSet(f, block, transmit != 0)) {
        const Ring ring{&f, t.base, t.count, kDescriptorBytes};
        uses.push_back({t.base, (uint64_t)t.count * kDescriptorBytes, QueueName(transmit ? "transmit ring" : "receive ring", q)});
        if (t.headWb) uses.push_back({t.headAddress, sizeof(uint32_t), QueueName("head write-back word", q)});
        if (transmit) {
          Held(f, ring, head, tail, [&](uint32_t i, const uint8_t *d) {
            const uint32_t command = Get32(d + 8), length = command & kLengthMask;
            if ((command & kKindMask) == kKindContext || Get64(d) == 0 || length == 0) return;
            uses.push_back({Get64(d), length, QueueName("transmit buffer " + std::to_string(i), q)});
          });
        } else {
          const uint32_t bytes = BufferBytes(f, q);
          Held(f, ring, head, tail, [&](uint32_t i, const uint8_t *d) {
            if (Get64(d) != 0) uses.push_back({Get64(d), bytes, QueueName("receive buffer " + std::to_string(i), q)});
          });
        }
      }
    }
}

}  // namespace

void AttachDatapath(Function &f) {
  State &st = StateOf(f);
  st.datapath = std::make_shared<DatapathState>();
  st.datapath->complemented = st.generation == Generation::Gorsi && f.ids().revision == 0;
  f.SetDmaUses(QueueDmaUses);
  st.datapath->queuesStayOn = KeyFlag("fault.tengig.queue_stays_on");
  // The queue of a register in the block row starting at first.
  auto queue = [](uint32_t first, uint32_t offset) { return (offset - first) / kStride; };
  auto control = [queue](uint32_t first, bool transmit) -> WriteHook {
    return [=](Function &fn, const Access &a) {
      ControlWritten(fn, a, a.offset - kControl, queue(first, a.offset), transmit);
    };
  };
  // A receive tail write hands the queue descriptors to fill.
  auto rxTail = [queue](uint32_t first) -> WriteHook {
    return [=](Function &fn, const Access &a) {
      const uint32_t block = a.offset - kTail;
      if ((fn.Peek(block + kControl) & kQueueEnable) != 0) (void)TakeNamed(fn, block, queue(first, a.offset), false);
    };
  };
  const uint32_t rxHigh = RxBlock(kRxLowQueues);
  f.Declare({
      {.offset = kTxBlock + kControl, .name = "TXDCTL", .onWrite = control(kTxBlock, true), .count = kQueues,
       .stride = kStride},
      {.offset = kRxBlockLow + kControl, .name = "RXDCTL", .onWrite = control(kRxBlockLow, false),
       .count = kRxLowQueues, .stride = kStride},
      {.offset = rxHigh + kControl, .name = "RXDCTL", .onWrite = control(kRxBlockHigh, false),
       .count = kQueues - kRxLowQueues, .stride = kStride},
      {.offset = kRxBlockLow + kTail, .name = "RDT", .onWrite = rxTail(kRxBlockLow), .count = kRxLowQueues,
       .stride = kStride},
      {.offset = rxHigh + kTail, .name = "RDT", .onWrite = rxTail(kRxBlockHigh), .count = kQueues - kRxLowQueues,
       .stride = kStride},
      {.offset = kTxBlock + kTail,
       .name = "TDT",
       .onWrite = [queue](Function &fn, const Access &a) { TailWritten(fn, queue(kTxBlock, a.offset)); },
       .count = kQueues,
       .stride = kStride},
      {.offset = kDmatxctl,
       .name = "DMATXCTL",
       .onWrite =
           [](Function &fn, const Access &a) {
             if ((a.old & kDmatxctlEnable) == 0 && (fn.Peek(kDmatxctl) & kDmatxctlEnable) != 0) DmaSwitchedOn(fn);
           }},
      // Good frames received and sent: cleared by reading.
      {.offset = kGoodReceived, .name = "GPRC", .clearOnRead = 0xFFFFFFFFu},
      {.offset = kGoodSent, .name = "GPTC", .clearOnRead = 0xFFFFFFFFu},
  });
}

void QueueTurnedOff(Function &f, uint32_t control) {
  f.ClearBits(control, kQueueEnable);
  Data(f).taken.erase(control - kControl);
}

const std::vector<std::vector<uint8_t>> &SentFrames(Function &f) { return Data(f).sent; }
uint32_t DroppedFrames(Function &f) { return Data(f).dropped; }
void SetQueuesStayOn(Function &f, bool on) { Data(f).queuesStayOn = on; }

}  // namespace sim::nic::tengig
