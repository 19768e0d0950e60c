// The virtual functions' side of the 10-gigabit controllers, in the
// physical function's register window, and the physical function's driver
// that answers their requests.
#include "platform/sim/nic/tengig/vf.h"

#include <string.h>

namespace sim::nic::tengig {
namespace {

constexpr uint32_t kVfControl = 0x0300;  // + 4 x vf
constexpr uint32_t kVfControlReset = 1u << 26;
constexpr uint32_t kVfMailbox = 0x4C00;  // + 4 x vf
constexpr uint32_t kVfReq = 1u << 0, kVfAck = 1u << 1, kVfu = 1u << 2, kPfSts = 1u << 4, kPfAck = 1u << 5,
                   kRsti = 1u << 6, kRstd = 1u << 7;
constexpr uint32_t kRxQueueControl = 0x1028, kTxQueueControl = 0x6028, kQueueStride = 64;
constexpr uint32_t kQueuesPerVf = 4;
constexpr uint32_t kRalLow = 0x5400, kRalHigh = 0xA200, kLowEntries = 16;
constexpr uint64_t kResetNs = 20'000;    // the function's reset takes 20 µs
constexpr uint64_t kAnswerNs = 100'000;  // the driver answers within 100 µs
constexpr uint32_t kAckBit = 0x80000000u, kNackBit = 0x40000000u, kCtsBit = 0x20000000u;
constexpr uint32_t kTypeReset = 1, kTypeMulticast = 3;

uint32_t MailboxOf(uint32_t vf) { return kVfMailbox + 4 * vf; }
uint32_t MemoryOf(uint32_t vf, uint32_t i) { return kPfMailboxMemory + 64 * vf + 4 * i; }

// The driver reads the request, acknowledges it and posts its reply.
void Answer(Function &f, uint32_t vf) {
  VfAgent &agent = VfAgentOf(f);
  if (agent.silent) return;
  std::vector<uint32_t> request;
  for (uint32_t i = 0; i < 16; ++i) request.push_back(f.Peek(MemoryOf(vf, i)));
  agent.seen[vf].push_back(request);
  f.ClearBits(kMbvficr + 4 * (vf / 16), 1u << (vf % 16));
  f.SetBits(MailboxOf(vf), kPfAck);
  uint32_t type = request[0] & 0xFFFF;
  if (type == kTypeMulticast) return;  // a list needs no reply
  std::vector<uint32_t> reply = request;
  reply[0] = type | kAckBit | (type == kTypeReset ? 0 : kCtsBit);
  if (type == kTypeReset) {
    // The address the driver chose for the function: its receive-address
    // entry, function + 1; none yet is a refusal.
    uint32_t entry = vf + 1, at = (entry < kLowEntries ? kRalLow : kRalHigh) + 8 * entry;
    uint32_t low = f.Peek(at), high = f.Peek(at + 4);
    if ((high & kRahValid) == 0) reply[0] = type | kNackBit;
    reply[1] = low;
    reply[2] = high & 0xFFFF;
    reply[3] = agent.mcFilterType;
  }
  auto found = agent.header.find(type);
  if (found != agent.header.end()) reply[0] = found->second;
  for (uint32_t i = 0; i < 16; ++i) f.Poke(MemoryOf(vf, i), reply[i]);
  f.SetBits(MailboxOf(vf), kPfSts);
}

}  // namespace

VfAgent &VfAgentOf(Function &f) {
  State &s = StateOf(f);
  if (!s.vfAgent) s.vfAgent = std::make_shared<VfAgent>();
  return *s.vfAgent;
}

void AttachVirtualFunctions(Function &f) {
  f.Declare({
      // A reset of the function: its queues stop, the reset shows as in
      // progress, then as done (cleared when read).
      {.offset = kVfControl,
       .name = "VFCTRL",
       .selfClearing = kVfControlReset,
       .onWrite =
           [](Function &fn, const Access &a) {
             if ((a.value & kVfControlReset) == 0) return;
             uint32_t vf = (a.offset - kVfControl) / 4;
             for (uint32_t i = 0; i < kQueuesPerVf; ++i) {
               uint32_t q = kQueuesPerVf * vf + i;
               if (q < 64) QueueTurnedOff(fn, kRxQueueControl + kQueueStride * q);
               QueueTurnedOff(fn, kTxQueueControl + kQueueStride * q);
             }
             fn.Poke(MailboxOf(vf), kRsti);
             StateOf(fn).vfHoldsBuffer[vf] = false;
             fn.After(kResetNs, [&fn, vf] { fn.Poke(MailboxOf(vf), (fn.Peek(MailboxOf(vf)) & ~kRsti) | kRstd); });
           },
       .count = kVfs},
      // The function's mailbox control: it takes the buffer unless the
      // physical function holds it; a request or an acknowledge raises the
      // physical function's event and hands the buffer back.
      {.offset = kVfMailbox,
       .name = "VFMAILBOX",
       .readOnly = kPfSts | kPfAck | kRsti | kRstd,
       .selfClearing = kVfReq | kVfAck,
       .clearOnRead = kPfSts | kPfAck | kRstd,
       .onWrite =
           [](Function &fn, const Access &a) {
             uint32_t vf = (a.offset - kVfMailbox) / 4;
             State &st = StateOf(fn);
             if ((a.value & kVfu) != 0) {
               if ((fn.Peek(kPfMailbox + 4 * vf) & kPfMailboxPfu) != 0) fn.ClearBits(a.offset, kVfu);
               else st.vfHoldsBuffer[vf] = true;
             }
             uint32_t events = kMbvficr + 4 * (vf / 16), bit = 1u << (vf % 16);
             if ((a.value & (kVfReq | kVfAck)) != 0) {
               fn.ClearBits(a.offset, kVfu);
               st.vfHoldsBuffer[vf] = false;
             }
             if ((a.value & kVfAck) != 0) fn.SetBits(events, bit << 16);
             if ((a.value & kVfReq) != 0) {
               fn.SetBits(events, bit);
               fn.After(kAnswerNs, [&fn, vf] { Answer(fn, vf); });
             }
           },
       .count = kVfs},
  });
}

void PfMailboxWritten(Function &f, uint32_t vf, uint32_t value) {
  // Posting or acknowledging hands the buffer back to the function's side.
  if ((value & kPfMailboxSts) != 0) f.SetBits(MailboxOf(vf), kPfSts);
  if ((value & kPfMailboxAck) != 0) f.SetBits(MailboxOf(vf), kPfAck);
  if ((value & (kPfMailboxSts | kPfMailboxAck)) != 0) f.ClearBits(kPfMailbox + 4 * vf, kPfMailboxPfu);
}

}  // namespace sim::nic::tengig
