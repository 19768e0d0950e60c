// The mailbox between the server controller's physical function and its
// virtual functions, the VFs' own small register set, and a stand-in for
// the PF's driver that answers the VFs' requests as that driver would.
#include <map>

#include "platform/sim/board.h"
#include "platform/sim/nic/gigabit/generations.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint16_t kVfDevice = 0x10CA;
constexpr uint16_t kVfs = 8;
constexpr uint32_t kCtrl = 0x0000, kStatus = 0x0008;
constexpr uint32_t kCtrlReset = 0x04000000;
constexpr uint32_t kVfMailbox = 0x0C40, kVfMemory = 0x0800;
constexpr uint32_t kPfMailbox = 0x0C00, kPfMemory = 0x0800, kRequests = 0x0C80, kResets = 0x0C88;
constexpr uint32_t kReceiveAddress = 0x05400;
constexpr uint32_t kReq = 0x01, kAck = 0x02, kVfu = 0x04, kPfu = 0x08;
constexpr uint32_t kPfSts = 0x10, kPfAck = 0x20, kRsti = 0x40, kRstd = 0x80;
constexpr uint64_t kResetNs = 20'000;     // a VF's function-level reset
constexpr uint64_t kAnswerNs = 100'000;   // the PF driver takes its message
constexpr uint32_t kCts = 0x20000000, kNack = 0x40000000, kAckMsg = 0x80000000;

std::map<const Function *, std::vector<std::vector<uint32_t>>> requests;

uint32_t MemoryOf(uint32_t vf, uint32_t word) { return kPfMemory + 0x40 * vf + 4 * word; }

Function *VfOf(Function &pf, uint32_t n) {
  std::vector<Function *> vfs = pf.Vfs();
  return n < vfs.size() ? vfs[n] : nullptr;
}

// The PF driver's answer to a VF's request; empty: none.
std::vector<uint32_t> Answer(Function &pf, uint32_t vf, const std::vector<uint32_t> &m) {
  uint32_t code = m[0] & 0xFFFF;
  uint32_t entry = kReceiveAddress + 8 * vf;
  switch (code) {
    case 1: {
      // The address the PF gave the VF in the VF's receive-address entry.
      uint32_t high = pf.Peek(entry + 4);
      if ((high & 0x80000000u) == 0) return {kNack | code};
      return {kAckMsg | code, pf.Peek(entry), high & 0xFFFF};
    }
    case 2:
      // A group address or the zero address cannot be a station address.
      if ((m[1] & 1) != 0 || (m[1] == 0 && (m[2] & 0xFFFF) == 0)) return {kCts | kNack | code};
      pf.Poke(entry, m[1]);
      pf.Poke(entry + 4, (m[2] & 0xFFFF) | 0x80000000u | 1u << (18 + vf % 8));
      return {kCts | kAckMsg | code, m[1], m[2]};
    case 3:
    case 4:
    case 5:
    case 6:
      return {kCts | kAckMsg | code};
    default:
      return {kCts | kNack | code};
  }
}

// The PF driver: takes the VF's message, acknowledges it, and posts its answer.
void Serve(Function &pf, uint32_t vf) {
  Function *v = VfOf(pf, vf);
  if (v == nullptr || (pf.Peek(kRequests) & (1u << vf)) == 0) return;
  std::vector<uint32_t> message;
  for (uint32_t i = 0; i < 16; ++i) message.push_back(pf.Peek(MemoryOf(vf, i)));
  requests[&pf].push_back(message);
  pf.ClearBits(kRequests, 1u << vf);
  std::vector<uint32_t> answer = Answer(pf, vf, message);
  for (uint32_t i = 0; i < answer.size(); ++i) pf.Poke(MemoryOf(vf, i), answer[i]);
  v->SetBits(kVfMailbox, kPfAck | kPfSts);
}

void AttachVf(Function &vf) {
  AttachVfDatapath(vf);
  vf.Declare({
      // A function-level reset: reset in progress, the PF told, then reset done.
      {.offset = kCtrl,
       .name = "CTRL",
       .selfClearing = kCtrlReset,
       .onWrite =
           [](Function &fn, const Access &a) {
             if ((a.value & kCtrlReset) == 0) return;
             fn.Poke(kVfMailbox, kRsti);
             fn.parent()->SetBits(kResets, 1u << fn.vfNumber());
             if (KeyFlag("fault.gigabit.vf_reset_stuck")) return;
             fn.After(kResetNs, [&fn] { fn.Poke(kVfMailbox, (fn.Peek(kVfMailbox) & ~kRsti) | kRstd); });
           }},
      // The VF sees the link of its physical function.
      {.offset = kStatus,
       .name = "STATUS",
       .readOnly = 0xFFFFFFFFu,
       .onRead = [](Function &fn, const Access &) { return fn.parent()->Peek(kStatus); }},
      {.offset = kVfMailbox,
       .name = "VMAILBOX",
       .readOnly = kPfSts | kPfAck | kRsti | kRstd,
       .selfClearing = kReq | kAck,
       .clearOnRead = kPfSts | kPfAck | kRstd,
       // The lock is the VF's while the PF does not hold it; a write without
       // the lock bit gives it back.
       .onWrite =
           [](Function &fn, const Access &a) {
             Function &pf = *fn.parent();
             uint32_t n = (uint32_t)fn.vfNumber();
             if ((a.value & kVfu) != 0 && (pf.Peek(kPfMailbox + 4 * n) & kPfu) != 0) fn.ClearBits(kVfMailbox, kVfu);
             if ((a.value & kReq) != 0) {
               pf.SetBits(kRequests, 1u << n);
               if (KeyFlag("gigabit.pf_agent")) pf.After(kAnswerNs, [&pf, n] { Serve(pf, n); });
             }
             if ((a.value & kAck) != 0) pf.SetBits(kRequests, 0x10000u << n);
           }},
      // The VF's buffer is its slice of the PF's mailbox memory.
      {.offset = kVfMemory,
       .name = "VMBMEM",
       .onRead = [](Function &fn, const Access &a) { return fn.parent()->Peek(MemoryOf(fn.vfNumber(), (a.offset - kVfMemory) / 4)); },
       .onWrite = [](Function &fn, const Access &a) { fn.parent()->Poke(MemoryOf(fn.vfNumber(), (a.offset - kVfMemory) / 4), a.value); },
       .count = 16},
  });
}

}  // namespace

void DeclareMailboxKeys() {
  DeclareKey("gigabit.pf_agent", KeyType::Flag, "1",
             "the physical function's driver answers its virtual functions' mailbox requests");
  DeclareKey("fault.gigabit.vf_reset_stuck", KeyType::Flag, "0",
             "a virtual function's function-level reset never finishes: its reset indication stays");
}

std::vector<std::vector<uint32_t>> &MailboxRequests(Function &pf) { return requests[&pf]; }

void AttachMailbox(Function &f) {
  if (MacTypeOf(f) != kTypeSriovPf) return;
  requests.erase(&f);
  f.AddSriov({.totalVfs = kVfs,
              .vfDevice = kVfDevice,
              .firstOffset = 0x80,
              .stride = 2,
              .bars = {{0, 0x4000}, {3, 0x4000}},
              .attachVf = AttachVf});
  f.Declare({
      // The PF's lock is its own while the VF does not hold it.
      {.offset = kPfMailbox,
       .name = "PMAILBOX",
       .selfClearing = kReq | kAck,
       .onWrite =
           [](Function &fn, const Access &a) {
             uint32_t n = (a.offset - kPfMailbox) / 4;
             Function *vf = VfOf(fn, n);
             if ((a.value & kPfu) != 0 && vf != nullptr && (vf->Peek(kVfMailbox) & kVfu) != 0)
               fn.ClearBits(a.offset, kPfu);
             if (vf == nullptr) return;
             if ((a.value & kReq) != 0) vf->SetBits(kVfMailbox, kPfSts);
             if ((a.value & kAck) != 0) vf->SetBits(kVfMailbox, kPfAck);
           },
       .count = kVfs},
      {.offset = kRequests, .name = "MBVFICR", .writeOneToClear = 0xFFFFFFFFu},
      {.offset = kResets, .name = "VFLRE", .writeOneToClear = 0xFFFFFFFFu},
  });
}

}  // namespace sim::nic::gigabit
