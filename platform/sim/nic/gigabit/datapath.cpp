// The gigabit controllers' rings. A write of a transmit queue's tail hands
// the descriptors from its head up to the tail to the device, and so does
// the queue coming on (its unit, its queue enable, a VF's enable in its PF)
// over descriptors handed over while it was off: it sends each frame, marks
// its descriptors done, moves the head and, when asked, writes the head
// into host memory. In MAC, transceiver, PHY or mPHY loopback a
// sent frame comes back into receive queue 0 while the receive unit is on,
// and so does one sent into a loopback plug while the link is up; otherwise
// it goes out on the wire, which a log records. The statistics count both
// directions. The oldest controller keeps its rings' registers in its own
// register map. A virtual function's rings send through its physical
// function's port: while the PF loops, a VF's frame comes back into the
// VF's own receive queue 0; otherwise it goes on the wire. On the server
// controllers and their VFs a queue works only while its own enable is set.
// The board hears what the enabled queues point at: their rings, the
// buffers of the descriptors the device owns and the head write-back; and
// it sees a unit or queue switched on, or a tail handed to an enabled
// queue, over a ring that lies outside the memory the firmware handed out.
#include <stdio.h>

#include <string>

#include "platform/sim/board.h"
#include "platform/sim/nic/datapath.h"
#include "platform/sim/nic/gigabit/generations.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/phy.h"
#include "platform/sim/nic/gigabit/registers.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint64_t kFrameNs = 2'000;  // a frame takes 2 us on the wire
constexpr uint32_t kDescriptorBytes = 16;
constexpr uint32_t kQueues = 16, kVfQueues = 2;
// The PF's per-VF receive and transmit enables: bit n for VF n.
constexpr uint32_t kVfRxEnable = 0x00C8C, kVfTxEnable = 0x00C90;

constexpr uint32_t kRctl = 0x00100, kTctl = 0x00400, kRfctl = 0x05008;
constexpr uint32_t kRctlEnable = 1u << 1, kRctlLoopbackMask = 3u << 6, kRctlMacLoopback = 1u << 6,
                   kRctlTransceiverLoopback = 3u << 6;
constexpr uint32_t kRctlSizeShift = 16, kRctlSizeMask = 3, kRctlSizeExtension = 1u << 25;
constexpr uint32_t kTctlEnable = 1u << 1;
constexpr uint32_t kRfctlExtended = 1u << 15;
constexpr uint16_t kPhyControlLoopback = 1u << 14;
// The interconnect's loopback field: register 3 bits 13:12.
constexpr uint32_t kIlvrLoopbackReg = 3;
constexpr uint16_t kIlvrLoopbackMask = 0x3000;

// Per-queue registers from the queue's base.
constexpr uint32_t kBaseLow = 0x00, kBaseHigh = 0x04, kLength = 0x08, kSrrctl = 0x0C, kHead = 0x10, kTail = 0x18,
                   kWriteBackLow = 0x38, kWriteBackHigh = 0x3C;
constexpr uint32_t kSrrctlSizeMask = 0x7F, kSrrctlTypeShift = 25, kSrrctlTypeMask = 7;
constexpr uint32_t kWriteBackEnable = 1u << 0;
// The queue control's enable, on the controllers that have one.
constexpr uint32_t kQueueControl = 0x28, kQueueEnable = 1u << 25;
// The PCI Express generations before the server ones have no queue
// enables: their receive queues past 0 take frames while the multiple
// receive queue control's two low bits (either of them) spread them there.
// Earlier generations have one receive ring.
constexpr uint32_t kMrqc = 0x05818, kMrqcQueues = 3;

// The packet buffer allocation: software writes the receive share in KB to
// bits 9:0 and the transmit share, the rest of the on-chip buffer, reads
// back in bits 31:16. The reset split gives transmit 16 KB.
constexpr uint32_t kPba = 0x01000, kPbaRxMask = 0x3FF, kPbaTxShift = 16;
constexpr uint32_t kPacketBufferKb = 48, kResetTxKb = 16;

// Statistics: total and good packets each way, cleared when read.
constexpr uint32_t kTpr = 0x040D0, kTpt = 0x040D4, kGprc = 0x04074, kGptc = 0x04080;

// Transmit descriptor: D2 length 15:0, end of packet bit 24; bit 29 with
// bits 23:20 marks the extended and advanced kinds, of which types 0 and 2
// are context descriptors without data. D3 bit 0 is done.
constexpr uint32_t kKindMask = 0x20F00000u, kExtendedContext = 0x20000000u, kAdvancedContext = 0x20200000u;
constexpr uint32_t kEndOfPacket = 1u << 24;
constexpr uint8_t kDone = 1u << 0, kRxEndOfPacket = 1u << 1;

uint32_t Get32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint64_t Get64(const uint8_t *p) { return (uint64_t)Get32(p) | (uint64_t)Get32(p + 4) << 32; }
void Put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

uint32_t RxBase(uint32_t q) { return q < 4 ? 0x2800 + 0x100 * q : 0xC000 + 0x40 * q; }
uint32_t TxBase(uint32_t q) { return q < 4 ? 0x3800 + 0x100 * q : 0xE000 + 0x40 * q; }

// The later controllers' ring registers, from a queue's base.
RingRegisters Later(uint32_t base) {
  return RingRegisters{base + kBaseLow, base + kBaseHigh, base + kLength,    base + kSrrctl,
                       base + kHead,    base + kTail,     base + kWriteBackLow, base + kWriteBackHigh};
}

// Receive queue 0's registers.
RingRegisters RxRing(Function &f) { return f.parent() == nullptr && IsOldest(f) ? OldestRing(false) : Later(RxBase(0)); }

// The function whose port a ring's frames use: a VF's physical function.
Function &PortOf(Function &f) { return f.parent() != nullptr ? *f.parent() : f; }

// A VF's direction works only while the PF enables it for that VF.
bool VfEnabled(Function &f, uint32_t enables) {
  return f.parent() == nullptr || (f.parent()->Peek(enables) & (1u << f.vfNumber())) != 0;
}

uint32_t PeekOr0(Function &f, uint32_t offset) { return offset != 0 ? f.Peek(offset) : 0; }

bool QueueEnables(const Function &f) {
  return f.parent() != nullptr || MacTypeIn(f, kTypeServerFirst, kTypeServerLast);
}

// Whether the device may walk receive or transmit queue q now: its unit is
// on (for a VF, also the PF's enable of that VF) and so is the queue.
bool RxQueueOn(Function &f, uint32_t q) {
  if ((PortOf(f).Peek(kRctl) & kRctlEnable) == 0 || !VfEnabled(f, kVfRxEnable)) return false;
  if (QueueEnables(f)) return (f.Peek(RxBase(q) + kQueueControl) & kQueueEnable) != 0;
  if (q == 0) return true;
  return MacTypeIn(f, kTypeClientFirst, kTypeChipsetLast) && (f.Peek(kMrqc) & kMrqcQueues) != 0;
}

bool TxQueueOn(Function &f, uint32_t q) {
  if ((PortOf(f).Peek(kTctl) & kTctlEnable) == 0 || !VfEnabled(f, kVfTxEnable)) return false;
  return !QueueEnables(f) || (f.Peek(TxBase(q) + kQueueControl) & kQueueEnable) != 0;
}

Ring RingAt(Function &f, const RingRegisters &r) {
  return Ring{&f, (uint64_t)f.Peek(r.baseHigh) << 32 | f.Peek(r.baseLow), f.Peek(r.length) / kDescriptorBytes,
              kDescriptorBytes};
}

bool Looping(Function &f) {
  uint32_t loopback = f.Peek(kRctl) & kRctlLoopbackMask;
  if (loopback == kRctlMacLoopback || loopback == kRctlTransceiverLoopback) return true;
  if (MphyLoops(f) || PlugReturns(f)) return true;
  // The chipset LAN's MAC loopback turns at the MAC-PHY interconnect.
  State &s = StateOf(f);
  if (s.chipset && (s.ilvr[kIlvrLoopbackReg] & kIlvrLoopbackMask) != 0) return true;
  return (PhyOf(f).regs[0] & kPhyControlLoopback) != 0;
}

// The receive buffer size the queue's descriptors point at.
uint32_t BufferBytes(Function &f, const RingRegisters &r) {
  uint32_t kilobytes = PeekOr0(f, r.bufferSize) & kSrrctlSizeMask;
  if (kilobytes != 0) return kilobytes * 1024;
  uint32_t rctl = PortOf(f).Peek(kRctl), code = (rctl >> kRctlSizeShift) & kRctlSizeMask;
  static constexpr uint32_t kPlain[] = {2048, 1024, 512, 256}, kExtended[] = {2048, 16384, 8192, 4096};
  return (rctl & kRctlSizeExtension) ? kExtended[code] : kPlain[code];
}

// Extended and advanced receive descriptors are written back with the
// status in D2 and the length in D3; legacy ones with the length in D2 and
// the status byte in D3.
bool TypedReceive(Function &f, const RingRegisters &r) {
  return ((PeekOr0(f, r.bufferSize) >> kSrrctlTypeShift) & kSrrctlTypeMask) != 0 ||
         (PortOf(f).Peek(kRfctl) & kRfctlExtended);
}

void Count(Function &f, uint32_t total, uint32_t good) {
  f.Poke(total, f.Peek(total) + 1);
  f.Poke(good, f.Peek(good) + 1);
}

bool TakeAtTail(Function &f, uint32_t q, bool transmit);

// A frame coming in: into receive queue 0's ring as its registers name it,
// which the queue takes first, as at a tail; dropped when the queue is off
// or what it took is memory the software does not hold.
void Arrive(Function &f, const Frame &frame) {
  Function &port = PortOf(f);
  Traffic &t = StateOf(port).traffic;
  RingRegisters r = RxRing(f);
  Ring ring = RingAt(f, r);
  if (!RxQueueOn(f, 0) || ring.count == 0 || !TakeAtTail(f, 0, false)) {
    ++t.dropped;
    return;
  }
  uint32_t capacity = BufferBytes(f, r);
  bool typed = TypedReceive(f, r);
  RxRules rules{[capacity](const uint8_t *d, RxView *view) {
                  *view = RxView{Get64(d), capacity};
                  return view->buffer != 0;
                },
                [typed](uint8_t *d, uint32_t length, bool last) {
                  uint8_t status = (uint8_t)(kDone | (last ? kRxEndOfPacket : 0));
                  if (typed) {
                    Put32(d, 0);
                    Put32(d + 4, 0);
                    Put32(d + 8, status);
                    Put32(d + 12, length & 0xFFFF);
                  } else {
                    Put32(d + 8, length & 0xFFFF);
                    Put32(d + 12, status);
                  }
                }};
  uint32_t head = f.Peek(r.head);
  if (!Receive(f, ring, &head, f.Peek(r.tail), frame, rules)) {
    ++t.dropped;
    return;
  }
  f.Poke(r.head, head);
  Count(port, kTpr, kGprc);
  ++t.looped;
}

void ToWire(Function &f, const Frame &frame) {
  Traffic &t = StateOf(f).traffic;
  t.wire.push_back(frame);
  std::string hex;
  char byte[4];
  for (uint8_t b : frame) {
    snprintf(byte, sizeof(byte), "%02x", b);
    hex += byte;
  }
  int nic = f.ids().index;
  if (t.wireLog.empty()) {
    LogEvent("nic.%d wire %zu %s", nic, frame.size(), hex.c_str());
    return;
  }
  std::string path = BoardPath(t.wireLog.c_str());
  if (path.empty()) return;
  if (FILE *out = fopen(path.c_str(), "a")) {
    fprintf(out, "nic.%d %zu %s\n", nic, frame.size(), hex.c_str());
    fclose(out);
  }
}

void Send(Function &f, uint32_t q, const RingRegisters &r) {
  Function &port = PortOf(f);
  if (!TxQueueOn(f, q)) return;
  Ring ring = RingAt(f, r);
  TxRules rules{[](const uint8_t *d, TxView *view) {
                  uint32_t d2 = Get32(d + 8);
                  uint32_t kind = d2 & kKindMask;
                  if (kind == kExtendedContext || kind == kAdvancedContext) {
                    *view = TxView{0, 0, false};
                    return true;
                  }
                  *view = TxView{Get64(d), d2 & 0xFFFF, (d2 & kEndOfPacket) != 0};
                  return true;
                },
                [](uint8_t *d) { d[12] = (uint8_t)(d[12] | kDone); }};
  bool loop = Looping(port);
  uint32_t head = Transmit(f, ring, f.Peek(r.head), f.Peek(r.tail), rules, [&f, &port, loop](const Frame &frame) {
    Count(port, kTpt, kGptc);
    if (loop)
      Arrive(f, frame);
    else
      ToWire(port, frame);
  });
  f.Poke(r.head, head);
  uint32_t low = PeekOr0(f, r.writeBackLow);
  if (low & kWriteBackEnable) f.DmaPut<uint32_t>((uint64_t)f.Peek(r.writeBackHigh) << 32 | (low & ~3u), head);
}

std::string Named(const char *what, uint32_t q, int64_t descriptor = -1) {
  char text[96];
  if (descriptor < 0)
    snprintf(text, sizeof(text), "%s of queue %u", what, q);
  else
    snprintf(text, sizeof(text), "%s of descriptor %lld of queue %u", what, (long long)descriptor, q);
  return text;
}

uint32_t QueueCount(Function &f) {
  return f.parent() == nullptr && IsOldest(f) ? 1 : f.parent() != nullptr ? kVfQueues : kQueues;
}

RingRegisters RingOf(Function &f, uint32_t q, bool transmit) {
  if (f.parent() == nullptr && IsOldest(f)) return OldestRing(transmit);
  return Later(transmit ? TxBase(q) : RxBase(q));
}

uint32_t QueueKey(uint32_t q, bool transmit) { return q << 1 | (transmit ? 1 : 0); }

// The ring and head write-back address a queue's registers name now.
RingLatch NamedNow(Function &f, uint32_t q, bool transmit) {
  RingRegisters r = RingOf(f, q, transmit);
  Ring ring = RingAt(f, r);
  uint32_t low = PeekOr0(f, r.writeBackLow);
  uint64_t writeBack = transmit && (low & kWriteBackEnable) ? (uint64_t)f.Peek(r.writeBackHigh) << 32 | (low & ~3u) : 0;
  return RingLatch{ring.base, ring.count, writeBack};
}

// A queue takes its ring and head write-back address when it comes on and
// keeps them until it goes off, whatever its registers say in between; one
// that came on over no ring takes the first one its registers name.
void Relatch(Function &f) {
  std::map<uint32_t, std::vector<RingLatch>> &latched = StateOf(f).traffic.latched;
  for (uint32_t q = 0; q < QueueCount(f); ++q)
    for (bool transmit : {false, true}) {
      uint32_t key = QueueKey(q, transmit);
      if (!(transmit ? TxQueueOn(f, q) : RxQueueOn(f, q))) {
        latched.erase(key);
        continue;
      }
      bool ring = false;
      for (const RingLatch &l : latched[key]) ring = ring || l.count != 0;
      if (!ring) latched[key] = {NamedNow(f, q, transmit)};
    }
}

// A tail handed to an enabled queue, or a frame arriving for it: the queue
// takes the ring and head write-back its registers name now, beside what it took before, and
// every one it took must be memory the software holds. False (and a
// software fault noted) when one is not.
bool TakeAtTail(Function &f, uint32_t q, bool transmit) {
  Relatch(f);
  std::vector<RingLatch> &taken = StateOf(f).traffic.latched[QueueKey(q, transmit)];
  RingLatch now = NamedNow(f, q, transmit);
  bool seen = false;
  for (const RingLatch &l : taken) seen = seen || l == now;
  if (!seen) taken.push_back(now);
  bool held = true;
  for (const RingLatch &l : taken) {
    held = f.CheckDmaTarget(Named(transmit ? "transmit ring" : "receive ring", q).c_str(), l.base,
                            (uint64_t)l.count * kDescriptorBytes) &&
           held;
    if (l.writeBack != 0) held = f.CheckDmaTarget(Named("head write-back", q).c_str(), l.writeBack, 4) && held;
  }
  return held;
}

// A transmit tail written hands the ring up to it to the device; one that
// names memory the software does not hold sends nothing.
WriteHook TailHook(uint32_t q, const RingRegisters &r) {
  return [q, r](Function &fn, const Access &) {
    if (TxQueueOn(fn, q) && !TakeAtTail(fn, q, true)) return;
    fn.After(kFrameNs, [&fn, q, r] { Send(fn, q, r); });
  };
}

// A receive tail written hands the descriptors up to it to the device.
WriteHook ReceiveTailHook(uint32_t q) {
  return [q](Function &fn, const Access &) {
    if (RxQueueOn(fn, q)) (void)TakeAtTail(fn, q, false);
  };
}

// An enabled queue's rings, the buffers of the descriptors from its head
// up to its tail (those the device owns) and, for transmit, its head
// write-back: rings and write-backs as the queue took them.
void RingUses(Function &f, uint32_t q, const RingRegisters &r, bool transmit, std::vector<DmaUse> &uses) {
  auto at = StateOf(f).traffic.latched.find(QueueKey(q, transmit));
  if (at == StateOf(f).traffic.latched.end()) return;
  for (const RingLatch &latch : at->second) {
    Ring ring{&f, latch.base, latch.count, kDescriptorBytes};
    if (ring.count == 0) continue;
    uses.push_back({ring.base, (uint64_t)ring.count * kDescriptorBytes,
                    Named(transmit ? "transmit ring" : "receive ring", q)});
    uint32_t head = f.Peek(r.head), tail = f.Peek(r.tail);
    uint32_t capacity = transmit ? 0 : BufferBytes(f, r);
    for (uint32_t i = head; head < ring.count && tail < ring.count && i != tail; i = i + 1 == ring.count ? 0 : i + 1) {
      uint8_t d[kDescriptorBytes];
      if (!ring.Read(i, d)) break;
      uint64_t buffer = Get64(d);
      uint32_t length = capacity, d2 = Get32(d + 8);
      if (transmit) {
        uint32_t kind = d2 & kKindMask;
        length = kind == kExtendedContext || kind == kAdvancedContext ? 0 : d2 & 0xFFFF;
      }
      if (buffer != 0 && length != 0)
        uses.push_back({buffer, length, Named(transmit ? "transmit buffer" : "receive buffer", q, i)});
    }
    if (transmit && latch.writeBack != 0) uses.push_back({latch.writeBack, 4, Named("head write-back", q)});
  }
}

// Switches that no hook sees (a reset) are caught up here: a queue found
// off lets go of its latch.
void QueueUses(Function &f, uint32_t queues, std::vector<DmaUse> &uses) {
  Relatch(f);
  for (uint32_t q = 0; q < QueueCount(f) && q < queues; ++q) {
    if (RxQueueOn(f, q)) RingUses(f, q, RingOf(f, q, false), false, uses);
    if (TxQueueOn(f, q)) RingUses(f, q, RingOf(f, q, true), true, uses);
  }
}

// A unit, queue or multiple-queue mode switched on: every queue it set
// walking must have its ring where the device may reach, in memory the
// firmware handed out. One that names memory given back (a ring freed
// while its registers still point at it) would have the device read
// descriptors from and write frames into whatever uses that memory now.
// A transmit queue that comes on over a ring the software holds walks at
// once what was handed over while it was off, from its head up to its
// tail: the device does not wait for the next tail to send what it already
// owns, nor for the software to let time pass.
void SwitchedOn(Function &f, bool transmit) {
  for (uint32_t q = 0; q < QueueCount(f); ++q) {
    if (transmit ? !TxQueueOn(f, q) : !RxQueueOn(f, q)) continue;
    RingRegisters r = RingOf(f, q, transmit);
    Ring ring = RingAt(f, r);
    bool held = f.CheckDmaTarget(Named(transmit ? "transmit ring" : "receive ring", q).c_str(), ring.base,
                                 (uint64_t)ring.count * kDescriptorBytes);
    if (!transmit || !held) continue;
    // The walk writes the head back where its registers say, as a tail
    // would have it.
    uint64_t writeBack = NamedNow(f, q, true).writeBack;
    if (writeBack != 0 && !f.CheckDmaTarget(Named("head write-back", q).c_str(), writeBack, 4)) continue;
    Send(f, q, r);
  }
}

// A write that sets any of bits: the rings it may have switched on are
// checked, and transmit queues start (those of the PF's VFs too, for the
// PF's units).
WriteHook ChecksWhenSet(uint32_t bits, bool transmit) {
  return [bits, transmit](Function &fn, const Access &a) {
    Relatch(fn);
    if (fn.parent() == nullptr)
      for (Function *vf : fn.Vfs()) Relatch(*vf);
    if ((a.value & bits) == 0 || (a.old & bits) == (a.value & bits)) return;
    SwitchedOn(fn, transmit);
    if (fn.parent() == nullptr)
      for (Function *vf : fn.Vfs()) SwitchedOn(*vf, transmit);
  };
}

// The PF's per-VF enable of one direction: a VF whose bit goes on has its
// queues of that direction switched on, takes their rings then and starts
// sending what they hold; one whose bit goes off lets go of them.
WriteHook VfEnablesHook(bool transmit) {
  return [transmit](Function &fn, const Access &a) {
    for (Function *vf : fn.Vfs()) {
      Relatch(*vf);
      uint32_t bit = 1u << vf->vfNumber();
      if ((a.value & bit) != 0 && (a.old & bit) == 0) SwitchedOn(*vf, transmit);
    }
  };
}

// The queue enables of the generations that have them.
void CheckedQueueControls(uint32_t queues, std::vector<Register> &rows) {
  for (uint32_t q = 0; q < queues; ++q) {
    rows.push_back(
        {.offset = RxBase(q) + kQueueControl, .name = "RXDCTL", .onWrite = ChecksWhenSet(kQueueEnable, false)});
    rows.push_back(
        {.offset = TxBase(q) + kQueueControl, .name = "TXDCTL", .onWrite = ChecksWhenSet(kQueueEnable, true)});
  }
}

}  // namespace


void DeclareDatapathKeys() {
  DeclareKey("gigabit.wire_log", KeyType::Text, "",
             "file in the board directory that records each frame the gigabit controllers send on the wire "
             "(\"nic.N LENGTH HEX\" lines); empty: \"nic.N wire LENGTH HEX\" lines in events.log");
  CheckKey("gigabit.wire_log", [](const std::string &value) -> const char * {
    if (value.find('/') != std::string::npos || value.find('\\') != std::string::npos || value == ".." ||
        value == "." || value.find('\0') != std::string::npos)
      return "must be a plain file name in the board directory";
    // Frames appended to the state or the configuration would spoil it.
    return IsBoardFile(value) ? "names one of the board's own files" : nullptr;
  });
}

void AttachVfDatapath(Function &vf) {
  std::vector<Register> rows;
  for (uint32_t q = 0; q < kVfQueues; ++q) {
    rows.push_back({.offset = TxBase(q) + kTail, .name = "VTTDT", .onWrite = TailHook(q, Later(TxBase(q)))});
    rows.push_back({.offset = RxBase(q) + kTail, .name = "VTRDT", .onWrite = ReceiveTailHook(q)});
  }
  CheckedQueueControls(kVfQueues, rows);
  vf.Declare(rows);
  vf.SetDmaUses([](Function &fn, std::vector<DmaUse> &uses) { QueueUses(fn, kVfQueues, uses); });
}

void AttachDatapath(Function &f) {
  StateOf(f).traffic = Traffic{};
  StateOf(f).traffic.wireLog = KeyText("gigabit.wire_log");
  const std::string &wireLog = StateOf(f).traffic.wireLog;
  if (!wireLog.empty() && !BoardPath(wireLog.c_str()).empty())
    ClaimDeviceFile("gigabit.wire_log", BoardPath(wireLog.c_str()));
  std::vector<Register> rows;
  if (IsOldest(f)) {
    RingRegisters r = OldestRing(true);
    rows.push_back({.offset = r.tail, .name = "TDT", .onWrite = TailHook(0, r)});
    rows.push_back({.offset = OldestRing(false).tail, .name = "RDT", .onWrite = ReceiveTailHook(0)});
  } else {
    for (uint32_t q = 0; q < kQueues; ++q) {
      rows.push_back({.offset = TxBase(q) + kTail, .name = "TDT", .onWrite = TailHook(q, Later(TxBase(q)))});
      rows.push_back({.offset = RxBase(q) + kTail, .name = "RDT", .onWrite = ReceiveTailHook(q)});
    }
  }
  rows.push_back({.offset = kPba,
                  .name = "PBA",
                  .reset = kResetTxKb << kPbaTxShift | (kPacketBufferKb - kResetTxKb),
                  .readOnly = ~kPbaRxMask,
                  .onWrite = [](Function &fn, const Access &) {
                    uint32_t rx = fn.Peek(kPba) & kPbaRxMask;
                    fn.Poke(kPba, (rx < kPacketBufferKb ? kPacketBufferKb - rx : 0) << kPbaTxShift | rx);
                  }});
  for (uint32_t offset : {kTpr, kTpt, kGprc, kGptc})
    rows.push_back({.offset = offset, .name = "packet count", .readOnly = 0xFFFFFFFFu, .clearOnRead = 0xFFFFFFFFu});
  rows.push_back({.offset = kRctl, .name = "RCTL", .onWrite = ChecksWhenSet(kRctlEnable, false)});
  rows.push_back({.offset = kTctl, .name = "TCTL", .onWrite = ChecksWhenSet(kTctlEnable, true)});
  if (!IsOldest(f)) rows.push_back({.offset = kMrqc, .name = "MRQC", .onWrite = ChecksWhenSet(kMrqcQueues, false)});
  if (QueueEnables(f)) CheckedQueueControls(kQueues, rows);
  if (MacTypeOf(f) == kTypeSriovPf) {
    rows.push_back({.offset = kVfRxEnable, .name = "VFRE", .onWrite = VfEnablesHook(false)});
    rows.push_back({.offset = kVfTxEnable, .name = "VFTE", .onWrite = VfEnablesHook(true)});
  }
  f.Declare(rows);
  f.SetDmaUses([](Function &fn, std::vector<DmaUse> &uses) { QueueUses(fn, kQueues, uses); });
}

}  // namespace sim::nic::gigabit
