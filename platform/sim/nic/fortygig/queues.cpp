// The controller's queues: enable requests answered by their status bit,
// and a transmit tail that sends the ring's frames (logged as the wire saw
// them) and, in MAC loopback, takes them in again on the receive queue of
// the same number. Both rings are found the way the hardware finds them:
// through the queue contexts in the host memory cache.
#include <stdint.h>

#include <string>

#include "platform/sim/board.h"
#include "platform/sim/log.h"
#include "platform/sim/nic/datapath.h"
#include "platform/sim/nic/fortygig/fortygig.h"

namespace sim {
namespace nic {
namespace fortygig {

namespace {

constexpr uint32_t kQueues = 64;
constexpr uint32_t kTxEnable = 0x100000, kRxEnable = 0x120000, kTxTail = 0x108000, kRxTail = 0x128000;
constexpr uint32_t kRequest = 1u << 0, kStatus = 1u << 2;
constexpr uint32_t kDescriptorBytes = 16;
constexpr uint32_t kContextUnit = 128;

uint64_t Bits(const std::vector<uint8_t> &object, uint32_t lsb, uint32_t width) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < width; ++i) {
    uint32_t at = lsb + i;
    if (at / 8 < object.size()) v |= (uint64_t)((object[at / 8] >> (at % 8)) & 1) << i;
  }
  return v;
}

uint64_t Le64(const uint8_t *p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= (uint64_t)p[i] << (8 * i);
  return v;
}
void PutLe64(uint8_t *p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

// The PF number: the PCI function number.
uint32_t Fn(Function &f) { return f.pci() != nullptr ? f.pci()->function : 0; }

// A queue's context as the hardware reads it: ring base in 128-byte units
// at bit 32, length at bit 161 (transmit) or 89 (receive).
bool TxRing(Function &f, uint32_t queue, Ring *ring, bool *headWb, uint64_t *headAddress) {
  std::vector<uint8_t> ctx;
  uint32_t global = queue + (f.Peek(kPflanQalloc) & kQallocFirstMask);
  if (!ReadObject(f, kLanTxBase + 4 * Fn(f), kLanTxSize, global, &ctx)) return false;
  *ring = Ring{&f, Bits(ctx, 32, 57) * kContextUnit, (uint32_t)Bits(ctx, 161, 13), kDescriptorBytes};
  *headWb = Bits(ctx, 160, 1) != 0;
  *headAddress = Bits(ctx, 192, 64);
  return ring->count != 0;
}

bool RxRing(Function &f, uint32_t queue, Ring *ring, uint32_t *bufferSize) {
  std::vector<uint8_t> ctx;
  uint32_t global = queue + (f.Peek(kPflanQalloc) & kQallocFirstMask);
  if (!ReadObject(f, kLanRxBase + 4 * Fn(f), kLanRxSize, global, &ctx)) return false;
  bool wide = Bits(ctx, 116, 1) != 0;
  *ring = Ring{&f, Bits(ctx, 32, 57) * kContextUnit, (uint32_t)Bits(ctx, 89, 13), wide ? 32u : 16u};
  *bufferSize = (uint32_t)Bits(ctx, 102, 7) * kContextUnit;
  return ring->count != 0;
}

// What the queue's hardware takes from its context now; false when the
// context cannot be reached or names no ring.
// The context's pages are found first: they are what the queue reads even
// when they hold nothing it can use.
bool Fresh(Function &f, uint32_t queue, bool tx, QueueLatch *l) {
  Ring ring{};
  uint32_t global = queue + (f.Peek(kPflanQalloc) & kQallocFirstMask);
  if (!ObjectRanges(f, (tx ? kLanTxBase : kLanRxBase) + 4 * Fn(f), tx ? kLanTxSize : kLanRxSize, global, &l->context))
    return false;
  bool ok = tx ? TxRing(f, queue, &ring, &l->headWb, &l->headAddress) : RxRing(f, queue, &ring, &l->bufferSize);
  if (!ok) return false;
  l->ringBase = ring.base;
  l->count = ring.count;
  l->descriptorSize = ring.descriptorSize;
  return true;
}

std::string QueueName(bool tx, uint32_t queue) {
  return std::string(tx ? "transmit" : "receive") + " queue " + std::to_string(queue);
}

// A queue coming up, or handed descriptors, works from the ring (and head
// write-back word) it latched: memory the software does not hold is noted.
bool CheckLatch(Function &f, bool tx, uint32_t queue, const QueueLatch &l) {
  if (l.count == 0) return true;
  std::string n = QueueName(tx, queue);
  bool held = f.CheckDmaTarget(("ring of " + n).c_str(), l.ringBase, (uint64_t)l.count * l.descriptorSize);
  if (l.headWb) held = f.CheckDmaTarget(("head write-back word of " + n).c_str(), l.headAddress, 4) && held;
  return held;
}

bool SameTargets(const QueueLatch &a, const QueueLatch &b) {
  return a.ringBase == b.ringBase && a.count == b.count && a.descriptorSize == b.descriptorSize &&
         a.headWb == b.headWb && (!a.headWb || a.headAddress == b.headAddress);
}

// A tail handed to an enabled queue, or a frame arriving for it: what it
// latched, and what its context names now (the datapath walks that), are
// checked, each once. False (and a software fault noted) when one is not
// memory the software holds.
bool CheckTail(Function &f, bool tx, uint32_t queue) {
  State &s = f.State<State>();
  const QueueLatch &latched = (tx ? s.txLatch : s.rxLatch)[queue];
  bool held = CheckLatch(f, tx, queue, latched);
  QueueLatch now;
  if (Fresh(f, queue, tx, &now) && !SameTargets(now, latched)) held = CheckLatch(f, tx, queue, now) && held;
  return held;
}

// A frame arriving on a receive queue: into the descriptors from the
// hardware's head up to the tail the software wrote, in the ring its context
// names, checked first as at a tail; dropped when the queue is off or full,
// or what it would fill is memory the software does not hold.
void Arrive(Function &f, uint32_t queue, const Frame &frame) {
  State &s = f.State<State>();
  Ring ring{};
  uint32_t bufferSize = 0;
  if ((f.Peek(kRxEnable + 4 * queue) & kStatus) == 0 || !RxRing(f, queue, &ring, &bufferSize) ||
      !CheckTail(f, false, queue)) {
    s.dropped++;
    return;
  }
  RxRules rules{
      [bufferSize](const uint8_t *d, RxView *view) {
        *view = RxView{Le64(d), bufferSize};
        return view->buffer != 0;
      },
      // Write-back: done (bit 0), end of packet (bit 1), length from bit 38.
      [](uint8_t *d, uint32_t length, bool last) {
        PutLe64(d + 8, 1ull | (last ? 2ull : 0) | (uint64_t)length << 38);
      }};
  uint32_t &head = s.rxHead[queue];
  uint32_t tail = f.Peek(kRxTail + 4 * queue);
  if (!Receive(f, ring, &head, tail, frame, rules)) s.dropped++;
}

// Whether a frame sent turns round in the MAC: the loopback bits of the MAC
// control register, or the device whose only link partner is its own MAC.
bool LoopsBack(Function &f) {
  if (f.ids().deviceId == kNoFirmwareLinkDevice) return true;
  const uint32_t control = f.Peek(kMacControl);
  return (control & kMacLoopbackOn) != 0 && (control & kMacLoopbackOff) == 0;
}

// An enabled transmit queue sends the frames of its ring from the
// hardware's head up to the tail the software wrote.
void TxSend(Function &f, uint32_t queue) {
  State &s = f.State<State>();
  Ring ring{};
  bool headWb = false;
  uint64_t headAddress = 0;
  if (!TxRing(f, queue, &ring, &headWb, &headAddress)) return;
  const uint32_t tail = f.Peek(kTxTail + 4 * queue);
  TxRules rules{
      // A data descriptor: type 0 in bits 0-3, length in bits 34-47, end of
      // packet bit 4. Context descriptors (type 1) carry no data.
      [](const uint8_t *d, TxView *view) {
        uint64_t w1 = Le64(d + 8);
        uint32_t type = (uint32_t)(w1 & 0xF);
        if (type == 1) {
          *view = TxView{0, 0, false};
          return true;
        }
        if (type != 0) return false;
        *view = TxView{Le64(d), (uint32_t)((w1 >> 34) & 0x3FFF), (w1 & 0x10) != 0};
        return true;
      },
      // Done: the type field reads 0xF.
      [](uint8_t *d) { d[8] = (uint8_t)(d[8] | 0xF); }};
  uint32_t &head = s.txHead[queue];
  head = Transmit(f, ring, head, tail, rules, [&](const Frame &frame) {
    AppendToLog(s.sent, frame);
    if (LoopsBack(f)) Arrive(f, queue, frame);
  });
  // The head write-back word: the next descriptor the hardware will take.
  if (headWb) f.DmaPut<uint32_t>(headAddress, head);
}

void TxTailWritten(Function &f, uint32_t queue) {
  if ((f.Peek(kTxEnable + 4 * queue) & kStatus) == 0) return;
  (void)CheckTail(f, true, queue);
  TxSend(f, queue);
}

}  // namespace

void QueueDmaUses(Function &f, std::vector<DmaUse> &uses) {
  State &s = f.State<State>();
  for (int tx = 1; tx >= 0; --tx)
    for (uint32_t q = 0; q < kQueues; ++q) {
      if ((f.Peek((tx ? kTxEnable : kRxEnable) + 4 * q) & kStatus) == 0) continue;
      // The hardware works from what the queue latched when it came up; a
      // context rewritten since names what the datapath reads next. Both
      // count, so a rewrite hides neither.
      std::vector<QueueLatch> seen = {(tx ? s.txLatch : s.rxLatch)[q]};
      QueueLatch fresh;
      if (Fresh(f, q, tx != 0, &fresh)) seen.push_back(fresh);
      std::string n = QueueName(tx != 0, q);
      std::vector<DmaUse> mine;
      auto add = [&mine](uint64_t base, uint64_t length, const std::string &what) {
        for (const DmaUse &u : mine)
          if (u.base == base && u.length == length && u.what == what) return;
        mine.push_back({base, length, what});
      };
      for (const QueueLatch &l : seen) {
        for (const auto &[physical, bytes] : l.context) add(physical, bytes, "context of " + n);
        if (l.count == 0) continue;
        add(l.ringBase, (uint64_t)l.count * l.descriptorSize, "ring of " + n);
        if (l.headWb) add(l.headAddress, 4, "head write-back word of " + n);
        // The buffers of the descriptors the hardware holds: from its head
        // up to the tail the software wrote. A transmit data descriptor
        // gives its own length; a context descriptor names no buffer.
        Ring ring{&f, l.ringBase, l.count, l.descriptorSize};
        uint32_t head = (tx ? s.txHead : s.rxHead)[q], tail = f.Peek((tx ? kTxTail : kRxTail) + 4 * q);
        std::vector<uint8_t> d(l.descriptorSize);
        for (uint32_t i = head, walked = 0; i != tail && i < l.count && walked < l.count;
             i = (i + 1) % l.count, ++walked) {
          if (!ring.Read(i, d.data())) break;
          uint64_t buffer = Le64(d.data()), w1 = Le64(d.data() + 8);
          uint64_t length = tx ? (w1 >> 34) & 0x3FFF : l.bufferSize;
          if (tx && (w1 & 0xF) != 0) continue;
          if (buffer != 0 && length != 0)
            add(buffer, length, "buffer of descriptor " + std::to_string(i) + " of " + n);
        }
      }
      uses.insert(uses.end(), mine.begin(), mine.end());
    }
}

std::vector<Register> QueueRegisters() {
  std::vector<Register> rows;
  // An enable request is answered at once by the status bit; clearing the
  // request clears it.
  // With fault.fortygig.queue_disable_stuck a queue once up never goes
  // down.
  // A queue coming up takes what its context says and keeps it; a
  // transmit queue then sends what was handed to it while it was down.
  auto follow = [](Function &f, const Access &a) {
    State &s = f.State<State>();
    bool tx = a.offset < kRxEnable;
    uint32_t q = (a.offset - (tx ? kTxEnable : kRxEnable)) / 4;
    if (a.value & kRequest) {
      bool cameUpHeld = false;
      if ((a.old & kStatus) == 0) {
        QueueLatch l;
        bool fresh = Fresh(f, q, tx, &l);
        bool held = true;
        for (const auto &[physical, bytes] : l.context)
          held = f.CheckDmaTarget(("context of " + QueueName(tx, q)).c_str(), physical, bytes) && held;
        if (!fresh) l = QueueLatch();
        (tx ? s.txLatch : s.rxLatch)[q] = l;
        cameUpHeld = CheckLatch(f, tx, q, l) && held;
      }
      f.SetBits(a.offset, kStatus);
      if (tx && cameUpHeld) TxSend(f, q);
    } else if (!s.disableStuck) {
      f.ClearBits(a.offset, kStatus);
    }
  };
  rows.push_back({.offset = kTxEnable, .name = "QTX_ENA", .readOnly = kStatus, .onWrite = follow, .count = kQueues});
  rows.push_back({.offset = kRxEnable, .name = "QRX_ENA", .readOnly = kStatus,
                  .onWrite =
                      [follow](Function &f, const Access &a) {
                        follow(f, a);
                        // A queue coming up starts at its ring's first descriptor.
                        if (a.value & kRequest) f.State<State>().rxHead[(a.offset - kRxEnable) / 4] = 0;
                      },
                  .count = kQueues});
  // A receive tail handed over while the queue is up gives the hardware
  // descriptors of the ring it latched and of the one its context names.
  rows.push_back({.offset = kRxTail, .name = "QRX_TAIL",
                  .onWrite =
                      [](Function &f, const Access &a) {
                        uint32_t q = (a.offset - kRxTail) / 4;
                        if (f.Peek(kRxEnable + 4 * q) & kStatus) (void)CheckTail(f, false, q);
                      },
                  .count = kQueues});
  rows.push_back({.offset = kTxTail, .name = "QTX_TAIL",
                  .onWrite = [](Function &f, const Access &a) { TxTailWritten(f, (a.offset - kTxTail) / 4); },
                  .count = kQueues});
  rows.push_back({.offset = 0x104000, .name = "QTX_CTL",
                  // Setting a queue up starts it at its ring's first descriptor.
                  .onWrite = [](Function &f, const Access &a) { f.State<State>().txHead[(a.offset - 0x104000) / 4] = 0; },
                  .count = kQueues});
  return rows;
}

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
