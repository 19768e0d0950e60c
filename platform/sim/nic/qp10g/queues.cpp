// The queue engine: the control queue pair consumes control work-queue
// entries from host memory and answers each on the control completion
// queue with an event; the data queue pair sends frames out of the port
// (back in through a loopback) and completes them on its completion queue.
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
  if (!f.DmaRead(s.controlRing + (uint64_t)s.controlNext * kWqeSize, w, sizeof(w))) return;
  s.controlNext = (s.controlNext + 1) % kRingEntries;
  s.controlWqes++;
  uint32_t word0 = Get32(w + kWqeWord0), word1 = Get32(w + kWqeWord1);
  uint64_t context = Get64(w + kWqeCompletionContext), object = Get64(w + kWqeObject);
  uint32_t opcode = word0 & kCqeOpcodeMask;
  uint32_t function = Function_(f);
  switch (opcode) {
    case kOpCreateCq: {
      // The queue's context block gives its size and ring.
      uint8_t block[kCqContextSize];
      if (!f.DmaRead(context, block, sizeof(block))) return CompleteControl(f, opcode, context, 0, 1);
      uint32_t id = word1 & 0xFFFF;
      CompletionQueue cq;
      cq.context = context;
      cq.size = block[8] | block[9] << 8;
      cq.ring = Get64(block + 16);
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
      uint8_t block[kQpContextSize];
      if (!f.DmaRead(object, block, sizeof(block))) return CompleteControl(f, opcode, context, word1, 1);
      QueuePair qp;
      qp.context = object;
      qp.sendRing = Get64(block + 8);
      qp.receiveRing = Get64(block + 16);
      for (const auto &[id, cq] : s.cqs)
        if (cq.context == context) qp.cq = id;
      s.qps[word1] = qp;
      return CompleteControl(f, opcode, context, word1);
    }
    case kOpDestroyQp:
      s.qps.erase(word1);
      return CompleteControl(f, opcode, context, word1);
    default:
      // An entry the engine does not know completes with an error.
      return CompleteControl(f, opcode, context, 0, 1);
  }
}

void Receive(Function &f, QueuePair &qp, const std::vector<uint8_t> &frame) {
  State &s = StateOf(f);
  auto cq = s.cqs.find(qp.cq);
  if (qp.receiveAvailable == 0 || cq == s.cqs.end()) {
    s.receiveDropped++;
    return;
  }
  uint8_t w[kWqeSize];
  if (!f.DmaRead(qp.receiveRing + (uint64_t)qp.receiveNext * kWqeSize, w, sizeof(w))) return;
  qp.receiveNext = (qp.receiveNext + 1) % kRingEntries;
  qp.receiveAvailable--;
  // The frame lands in the entry's buffer, cut at the buffer's size.
  uint32_t size = Get32(w + kReceiveSize);
  size_t length = frame.size() < size ? frame.size() : size;
  f.DmaWrite(Get64(w + kReceiveBuffer), frame.data(), length);
  uint32_t block = FunctionBlock(Function_(f));
  s.indirect[block + stat::kRxLow144] += 1;
  s.indirect[block + stat::kRxLow13C] += (uint32_t)length;
  DataCompletion(f, cq->second, kCqeValid | (uint32_t)(length & kDataCqeLengthMask));
}

void Send(Function &f, QueuePair &qp) {
  State &s = StateOf(f);
  uint8_t w[kWqeSize];
  if (!f.DmaRead(qp.sendRing + (uint64_t)qp.sendNext * kWqeSize, w, sizeof(w))) return;
  qp.sendNext = (qp.sendNext + 1) % kRingEntries;
  uint32_t length = Get32(w + kSendLength);
  if (length > kMaxFrame) length = kMaxFrame;
  std::vector<uint8_t> frame(length);
  if (!f.DmaRead(Get64(w + kSendBuffer), frame.data(), length)) return;
  AppendToLog(s.sent, frame);
  uint32_t block = FunctionBlock(Function_(f));
  s.indirect[block + stat::kTxGoodLow] += 1;
  s.indirect[block + stat::kTxBytesLow] += length;
  auto cq = s.cqs.find(qp.cq);
  if (cq != s.cqs.end()) DataCompletion(f, cq->second, kCqeValid | kDataCqeTransmit | (length & kDataCqeLengthMask));
  // A loopback (in the PHY or a plug on the port) brings the frame back.
  if (s.wireLoop || PhyLoopback(f)) Receive(f, qp, frame);
}

}  // namespace

// What the queue engine holds until each queue is destroyed: every
// completion queue's ring and context block, the event ring while the event
// queue is up, and each data queue pair's rings, context block and the
// buffers of the receive entries handed to it. The control queue pair takes
// an entry only at its doorbell and reads its context block only when the
// address is written, so it holds nothing in between.
void DmaUses(Function &f, std::vector<DmaUse> &uses) {
  State &s = StateOf(f);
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
    for (uint32_t i = 0; i < qp.receiveAvailable; ++i) {
      uint8_t w[kWqeSize];
      uint32_t slot = (qp.receiveNext + i) % kRingEntries;
      if (!f.DmaRead(qp.receiveRing + (uint64_t)slot * kWqeSize, w, sizeof(w))) continue;
      uses.push_back({Get64(w + kReceiveBuffer), Get32(w + kReceiveSize), name + "receive buffer " + std::to_string(slot)});
    }
  }
}

void ControlContextWritten(Function &f) {
  State &s = StateOf(f);
  uint32_t function = Function_(f);
  uint64_t address = (uint64_t)s.indirect[ControlContextHigh(function)] << 32 | s.indirect[ControlContextLow(function)];
  uint8_t block[kControlContextSize];
  // The context block names the control ring; the queue pair is then ready.
  if (!f.DmaRead(address, block, sizeof(block)) || (Get32(block) & kControlContextWord) == 0) return;
  s.controlRing = Get64(block + 8);
  s.controlNext = 0;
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
    for (uint32_t i = 0; i < count; ++i) Send(f, it->second);
  } else {
    // Receive entries handed to the hardware, at most a ring's worth.
    it->second.receiveAvailable = std::min<uint32_t>(it->second.receiveAvailable + count, kRingEntries);
  }
}

}  // namespace qp10g
}  // namespace nic
}  // namespace sim
