// The queue engine: the control queue pair consumes control work-queue
// entries from host memory and answers each on the control completion
// queue with an event; the data queue pair sends frames out of the port
// while the function's transmit enable is on (back in through a loopback,
// while its receive enable is on) and completes them on its completion
// queue.
#include <string.h>

#include "platform/sim/log.h"
#include "platform/sim/nic/qp10g/qp10g.h"
#include "platform/sim/nic/qp10g/registers.h"

namespace sim {
namespace nic {
namespace qp10g {
namespace {


constexpr size_t kMaxFrame = 16384;

uint32_t Get32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t Get64(const uint8_t *p) { return Get32(p) | (uint64_t)Get32(p + 4) << 32; }
void Put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
void Put64(uint8_t *p, uint64_t v) {
  Put32(p, (uint32_t)v);
  Put32(p + 4, (uint32_t)(v >> 32));
}

uint32_t Function_(Function &f) { return f.ids().function; }

void SetStatus(Function &f, uint32_t bits) { StateOf(f).indirect[ControlStatus(Function_(f))] |= bits; }
void ClearStatus(Function &f, uint32_t bits) { StateOf(f).indirect[ControlStatus(Function_(f))] &= ~bits; }

// Announces a completion on the event queue: the queue's context block
// address shifted right by one, with the valid bit.
void PostEvent(Function &f, const CompletionQueue &cq) {
  State &s = StateOf(f);
  if (!s.eqUp) return;
  uint64_t value = cq.context >> 1;
  if (s.controlFault == "foreign_event") value ^= 0x800;
  uint8_t entry[8];
  Put64(entry, value | kEventValid);
  f.DmaWrite(s.eqRing + (uint64_t)s.eqProduce * kEventEntrySize, entry, sizeof(entry));
  s.eqProduce = (s.eqProduce + 1) % kRingEntries;
}

// A control completion on the function's control completion queue.
void CompleteControl(Function &f, uint32_t opcode, uint64_t context, uint32_t qpId, uint32_t error = 0) {
  State &s = StateOf(f);
  const std::string &fault = s.controlFault;
  auto it = s.cqs.find(Function_(f));
  if (it == s.cqs.end() || fault == "lost") return;
  CompletionQueue &cq = it->second;
  uint8_t cqe[kControlCqeSize] = {};
  Put64(cqe + kCqeContext, context);
  Put32(cqe + kCqeQpId, qpId);
  Put32(cqe + kCqeError, fault == "error" ? 1 : error);
  uint32_t op = fault == "bad_opcode" ? opcode ^ 1 : opcode;
  Put32(cqe + kCqeFlags, kCqeValid | kCqeControlDone | (op & kCqeOpcodeMask));
  f.DmaWrite(cq.ring + (uint64_t)cq.produce * kControlCqeSize, cqe, sizeof(cqe));
  cq.produce = (cq.produce + 1) % (cq.size == 0 ? 1 : cq.size);
  PostEvent(f, cq);
}

void DataCompletion(Function &f, CompletionQueue &cq, uint32_t flags) {
  uint8_t cqe[kDataCqeSize] = {};
  Put32(cqe + kDataCqeFlags, flags);
  f.DmaWrite(cq.ring + (uint64_t)cq.produce * kDataCqeSize, cqe, sizeof(cqe));
  cq.produce = (cq.produce + 1) % (cq.size == 0 ? 1 : cq.size);
  PostEvent(f, cq);
}

void ControlWqe(Function &f) {
  State &s = StateOf(f);
  uint8_t w[kWqeSize];
  uint64_t at = s.controlRing + (uint64_t)s.controlNext * kWqeSize;
  if (!f.CheckDmaTarget("control ring", at, kWqeSize) || !f.DmaRead(at, w, sizeof(w))) return;
  s.controlNext = (s.controlNext + 1) % kRingEntries;
  s.controlWqes++;
  uint32_t word0 = Get32(w + kWqeWord0), word1 = Get32(w + kWqeWord1);
  uint64_t context = Get64(w + kWqeCompletionContext), object = Get64(w + kWqeObject);
  uint32_t opcode = word0 & kCqeOpcodeMask;
  uint32_t function = Function_(f);
  switch (opcode) {
    case kOpCreateCq: {
      // The queue's context block gives its size and ring.
      uint32_t id = word1 & 0xFFFF;
      std::string name = "completion queue " + std::to_string(id) + "'s ";
      uint8_t block[kCqContextSize];
      if (!f.CheckDmaTarget((name + "context").c_str(), context, kCqContextSize) ||
          !f.DmaRead(context, block, sizeof(block)))
        return CompleteControl(f, opcode, context, 0, 1);
      CompletionQueue cq;
      cq.context = context;
      cq.size = block[8] | block[9] << 8;
      cq.ring = Get64(block + 16);
      uint32_t entry = id == function ? kControlCqeSize : kDataCqeSize;
      if (!f.CheckDmaTarget((name + "ring").c_str(), cq.ring, (uint64_t)cq.size * entry))
        return CompleteControl(f, opcode, context, 0, 1);
      s.cqs[id] = cq;
      // The function's own control completion queue is announced in the
      // status register; every other queue by a completion on it.
      if (id == function) {
        if (s.controlFault != "no_cq") SetStatus(f, kStatusControlCqCreated);
      } else {
        CompleteControl(f, opcode, context, 0);
      }
      return;
    }
    case kOpDestroyCq: {
      uint32_t id = word1 & 0xFFFF;
      s.cqs.erase(id);
      if (id == function)
        ClearStatus(f, kStatusControlCqCreated);
      else
        CompleteControl(f, opcode, context, 0);
      return;
    }
    case kOpCreateEq:
      // The event ring is the object; the status register announces it.
      if (!f.CheckDmaTarget("event ring", object, (uint64_t)kRingEntries * kEventEntrySize))
        return CompleteControl(f, opcode, context, 0, 1);
      s.eqRing = object;
      s.eqProduce = 0;
      s.eqUp = true;
      SetStatus(f, kStatusEventQueueCreated);
      return CompleteControl(f, opcode, context, 0);
    case kOpDestroyEq:
      s.eqUp = false;
      ClearStatus(f, kStatusEventQueueCreated);
      return;
    case kOpCreateQp: {
      // The queue pair's context block gives its send and receive rings;
      // it completes on the queue whose context the entry names.
      std::string name = "queue pair " + std::to_string(word1) + "'s ";
      uint8_t block[kQpContextSize];
      if (!f.CheckDmaTarget((name + "context").c_str(), object, kQpContextSize) ||
          !f.DmaRead(object, block, sizeof(block)))
        return CompleteControl(f, opcode, context, word1, 1);
      QueuePair qp;
      qp.context = object;
      qp.sendRing = Get64(block + 8);
      qp.receiveRing = Get64(block + 16);
      if (!f.CheckDmaTarget((name + "send ring").c_str(), qp.sendRing, (uint64_t)kRingEntries * kWqeSize) ||
          !f.CheckDmaTarget((name + "receive ring").c_str(), qp.receiveRing, (uint64_t)kRingEntries * kWqeSize))
        return CompleteControl(f, opcode, context, word1, 1);
      for (const auto &[id, cq] : s.cqs)
        if (cq.context == context) qp.cq = id;
      qp.serial = ++s.qpSerial;
      s.qps[word1] = qp;
      return CompleteControl(f, opcode, context, word1);
    }
    case kOpDestroyQp:
      // Sends still on their way out are dropped with the queue pair.
      s.qps.erase(word1);
      return CompleteControl(f, opcode, context, word1);
    default:
      // An entry the engine does not know completes with an error.
      return CompleteControl(f, opcode, context, 0, 1);
  }
}

// A unit of the function runs while its enable bit is on.
bool UnitOn(Function &f, uint32_t enable) {
  const State &s = StateOf(f);
  auto it = s.indirect.find(FunctionBlock(Function_(f)) + enable);
  return it != s.indirect.end() && (it->second & kUnitEnableBit) != 0;
}

// A frame is taken only while the receive unit is on.
void Receive(Function &f, QueuePair &qp, const std::vector<uint8_t> &frame) {
  State &s = StateOf(f);
  auto cq = s.cqs.find(qp.cq);
  if (!UnitOn(f, kReceiveEnable) || qp.receives.empty() || cq == s.cqs.end()) {
    s.receiveDropped++;
    return;
  }
  Entry entry = qp.receives.front();
  qp.receives.erase(qp.receives.begin());
  qp.receiveNext = (entry.slot + 1) % kRingEntries;
  qp.receiveAvailable = (uint32_t)qp.receives.size();
  // The frame lands in the buffer the entry named when it was handed over,
  // cut at that buffer's size.
  size_t length = frame.size() < entry.length ? frame.size() : entry.length;
  f.DmaWrite(entry.buffer, frame.data(), length);
  uint32_t block = FunctionBlock(Function_(f));
  s.indirect[block + stat::kRxLow144] += 1;
  s.indirect[block + stat::kRxLow13C] += (uint32_t)length;
  DataCompletion(f, cq->second, kCqeValid | (uint32_t)(length & kDataCqeLengthMask));
}

// About the frame's time on a 10 Gb/s wire, with its preamble and gap.
uint64_t WireNs(uint32_t length) { return 100 + (uint64_t)(length + 20) * 4 / 5; }

void SendDone(Function &f, uint32_t id, uint64_t serial);

// The port sends one frame at a time, the oldest a queue pair holds, and
// only while the transmit unit is on: sends announced meanwhile wait.
void Pump(Function &f) {
  State &s = StateOf(f);
  if (s.portBusy || !UnitOn(f, kTransmitEnable)) return;
  for (const auto &[id, qp] : s.qps) {
    if (qp.sends.empty()) continue;
    s.portBusy = true;
    uint32_t qpId = id;
    uint64_t serial = qp.serial;
    f.After(WireNs(qp.sends.front().length), [&f, qpId, serial] { SendDone(f, qpId, serial); });
    return;
  }
}

// The oldest send of the queue pair has left: its frame is read from the
// buffer the entry named at its doorbell and completed.
void SendDone(Function &f, uint32_t id, uint64_t serial) {
  State &s = StateOf(f);
  s.portBusy = false;
  auto it = s.qps.find(id);
  if (it != s.qps.end() && it->second.serial == serial && !it->second.sends.empty()) {
    QueuePair &qp = it->second;
    Entry entry = qp.sends.front();
    qp.sends.erase(qp.sends.begin());
    std::vector<uint8_t> frame(entry.length);
    auto cq = s.cqs.find(qp.cq);
    if (s.sendErrors != 0) {
      // With the fault the send completes with an error and never leaves.
      s.sendErrors--;
      if (cq != s.cqs.end()) DataCompletion(f, cq->second, kCqeValid | kDataCqeTransmit | 1u << kDataCqeErrorShift);
    } else if (f.DmaRead(entry.buffer, frame.data(), entry.length)) {
      AppendToLog(s.sent, frame);
      uint32_t block = FunctionBlock(Function_(f));
      s.indirect[block + stat::kTxGoodLow] += 1;
      s.indirect[block + stat::kTxBytesLow] += entry.length;
      if (cq != s.cqs.end())
        DataCompletion(f, cq->second, kCqeValid | kDataCqeTransmit | (entry.length & kDataCqeLengthMask));
      // A loopback (in the PHY or a plug on the port) brings the frame back.
      if (s.wireLoop || PhyLoopback(f)) Receive(f, qp, frame);
    }
  }
  Pump(f);
}

// A send entry announced: the queue pair holds it and its buffer until the
// frame has gone out.
void Send(Function &f, uint32_t id, QueuePair &qp) {
  std::string name = "queue pair " + std::to_string(id) + "'s send ";
  uint64_t at = qp.sendRing + (uint64_t)qp.sendNext * kWqeSize;
  uint8_t w[kWqeSize];
  if (!f.CheckDmaTarget((name + "ring").c_str(), at, kWqeSize) || !f.DmaRead(at, w, sizeof(w))) return;
  Entry entry{qp.sendNext, Get64(w + kSendBuffer), Get32(w + kSendLength)};
  qp.sendNext = (qp.sendNext + 1) % kRingEntries;
  if (entry.length > kMaxFrame) entry.length = kMaxFrame;
  if (!f.CheckDmaTarget((name + "buffer " + std::to_string(entry.slot)).c_str(), entry.buffer, entry.length)) return;
  qp.sends.push_back(entry);
  Pump(f);
}

// Receive entries handed over: each is taken as it stands now, slot after
// slot from the oldest not yet used, at most a ring's worth.
void HandReceives(Function &f, uint32_t id, QueuePair &qp, uint32_t count) {
  std::string name = "queue pair " + std::to_string(id) + "'s receive ";
  for (uint32_t i = 0; i < count && qp.receives.size() < kRingEntries; ++i) {
    uint32_t slot = (qp.receiveNext + (uint32_t)qp.receives.size()) % kRingEntries;
    uint64_t at = qp.receiveRing + (uint64_t)slot * kWqeSize;
    uint8_t w[kWqeSize];
    if (!f.CheckDmaTarget((name + "ring").c_str(), at, kWqeSize) || !f.DmaRead(at, w, sizeof(w))) break;
    Entry entry{slot, Get64(w + kReceiveBuffer), Get32(w + kReceiveSize)};
    if (!f.CheckDmaTarget((name + "buffer " + std::to_string(slot)).c_str(), entry.buffer, entry.length)) break;
    qp.receives.push_back(entry);
  }
  qp.receiveAvailable = (uint32_t)qp.receives.size();
}

}  // namespace

// What the queue engine holds, as each queue was made or each entry handed
// over, until the queue is destroyed: the control queue pair's context
// block and control ring while its context-address registers name them,
// every completion queue's ring and context block, the event ring while the
// event queue is up, and each data queue pair's rings, context block, the
// buffers of the receive entries handed to it and the buffers of the sends
// it has not yet completed. The event queue's own context block is never
// named to it.
void DmaUses(Function &f, std::vector<DmaUse> &uses) {
  State &s = StateOf(f);
  if (s.controlContext != 0) uses.push_back({s.controlContext, kControlContextSize, "control queue pair's context"});
  if (s.controlRing != 0) uses.push_back({s.controlRing, (uint64_t)kRingEntries * kWqeSize, "control ring"});
  for (const auto &[id, cq] : s.cqs) {
    uint32_t entry = id == Function_(f) ? kControlCqeSize : kDataCqeSize;
    uses.push_back({cq.ring, (uint64_t)cq.size * entry, "completion queue " + std::to_string(id) + "'s ring"});
    uses.push_back({cq.context, kCqContextSize, "completion queue " + std::to_string(id) + "'s context"});
  }
  if (s.eqUp) uses.push_back({s.eqRing, (uint64_t)kRingEntries * kEventEntrySize, "event ring"});
  for (const auto &[id, qp] : s.qps) {
    std::string name = "queue pair " + std::to_string(id) + "'s ";
    uses.push_back({qp.sendRing, (uint64_t)kRingEntries * kWqeSize, name + "send ring"});
    uses.push_back({qp.receiveRing, (uint64_t)kRingEntries * kWqeSize, name + "receive ring"});
    uses.push_back({qp.context, kQpContextSize, name + "context"});
    for (const Entry &e : qp.receives)
      uses.push_back({e.buffer, e.length, name + "receive buffer " + std::to_string(e.slot)});
    for (const Entry &e : qp.sends) uses.push_back({e.buffer, e.length, name + "send buffer " + std::to_string(e.slot)});
  }
}

// The low half of the address comes last: the engine takes the context
// block and the ring it names, and the control queue pair is ready. An
// address of 0 names nothing, and the queue pair is no longer ready.
void ControlContextWritten(Function &f) {
  State &s = StateOf(f);
  uint32_t function = Function_(f);
  uint64_t address = (uint64_t)s.indirect[ControlContextHigh(function)] << 32 | s.indirect[ControlContextLow(function)];
  s.controlContext = s.controlRing = 0;
  s.controlNext = 0;
  ClearStatus(f, kStatusControlQpReady);
  if (address == 0) return;
  uint8_t block[kControlContextSize];
  if (!f.CheckDmaTarget("control queue pair's context", address, kControlContextSize) ||
      !f.DmaRead(address, block, sizeof(block)))
    return;
  s.controlContext = address;
  if ((Get32(block) & kControlContextWord) == 0) return;
  if (!f.CheckDmaTarget("control ring", Get64(block + 8), (uint64_t)kRingEntries * kWqeSize)) return;
  s.controlRing = Get64(block + 8);
  if (s.controlFault != "not_ready") SetStatus(f, kStatusControlQpReady);
}

void QueuePairDoorbell(Function &f, uint32_t value) {
  State &s = StateOf(f);
  uint32_t id = value & kQpIdMask, count = value >> kQpCountShift;
  bool send = (value & kQpSendQueue) != 0;
  // The function's control queue pair: one control entry per count.
  if (id == Function_(f) && send) {
    if ((s.indirect[ControlStatus(id)] & kStatusControlQpReady) == 0) return;
    for (uint32_t i = 0; i < count; ++i) ControlWqe(f);
    return;
  }
  auto it = s.qps.find(id);
  if (it == s.qps.end()) return;
  if (send) {
    for (uint32_t i = 0; i < count; ++i) Send(f, id, it->second);
  } else {
    HandReceives(f, id, it->second, count);
  }
}

void TransmitEnableWritten(Function &f) { Pump(f); }

// Entries of a completion queue handed back: the queue writes its ring on.
void CompletionQueueDoorbell(Function &f, uint32_t value) {
  State &s = StateOf(f);
  uint32_t id = value & kCqIdMask;
  auto it = s.cqs.find(id);
  if (it == s.cqs.end()) return;
  uint32_t entry = id == Function_(f) ? kControlCqeSize : kDataCqeSize;
  f.CheckDmaTarget(("completion queue " + std::to_string(id) + "'s ring").c_str(), it->second.ring,
                   (uint64_t)it->second.size * entry);
}

}  // namespace qp10g
}  // namespace nic
}  // namespace sim
