// The controller's firmware side: the host-interface command channel and
// the virtual functions' end of the physical function's mailbox.
#include "platform/sim/nic/tengig/tengig.h"
#include "platform/sim/nic/tengig/vf.h"

namespace sim::nic::tengig {
namespace {

constexpr uint64_t kCommandNs = 2'000'000;  // the firmware answers within 2 ms
constexpr uint8_t kDriverVersion = 0xDD;
constexpr uint8_t kStatusOk = 1, kStatusBadChecksum = 2;

uint8_t ByteOf(const std::vector<uint32_t> &words, size_t i) { return (uint8_t)(words[i / 4] >> (8 * (i % 4))); }

// The firmware's answer to a request: the header echoed with its status,
// after checking that header and data sum to zero.
std::vector<uint32_t> Answer(const std::vector<uint32_t> &request) {
  uint32_t length = ByteOf(request, 1);
  uint8_t sum = 0;
  for (size_t i = 0; i < 4 + length && i < 4 * request.size(); ++i) sum = (uint8_t)(sum + ByteOf(request, i));
  uint8_t command = ByteOf(request, 0);
  uint8_t status = sum == 0 ? kStatusOk : kStatusBadChecksum;
  (void)kDriverVersion;
  return {(uint32_t)command | (uint32_t)status << 16};
}

uint32_t VfBit(uint32_t vf) { return 1u << (vf % 16); }

}  // namespace

void AttachHostInterface(Function &f) {
  State &s = f.State<State>();
  uint32_t enabled = s.hostFault == "disabled" ? 0 : kHicrEn;
  f.Declare({{.offset = kHicr,
              .name = "HICR",
              .reset = enabled,
              .readOnly = kHicrEn | kHicrSv,
              // Command: the firmware reads the request from the data
              // registers, writes its reply there, clears the command bit
              // and marks the status valid.
              .onWrite = [](Function &fn, const Access &a) {
                if ((a.value & kHicrC) == 0 || (fn.Peek(kHicr) & kHicrEn) == 0) return;
                fn.ClearBits(kHicr, kHicrSv);
                State &st = fn.State<State>();
                if (st.hostFault == "silent") return;
                std::vector<uint32_t> request;
                for (uint32_t i = 0; i < kHiDataWords; ++i) request.push_back(fn.Peek(kHiData + 4 * i));
                uint32_t length = (request[0] >> 8) & 0xFF;
                request.resize(1 + (length + 3) / 4);
                st.hostRequests.push_back(request);
                std::vector<uint32_t> reply = st.hostReplyOverride.empty() ? Answer(request) : st.hostReplyOverride;
                fn.After(kCommandNs, [&fn, reply] {
                  for (size_t i = 0; i < reply.size() && i < kHiDataWords; ++i) fn.Poke(kHiData + 4 * i, reply[i]);
                  fn.ClearBits(kHicr, kHicrC);
                  if (fn.State<State>().hostFault != "nostatus") fn.SetBits(kHicr, kHicrSv);
                });
              }}});
}

void AttachMailbox(Function &f) {
  f.Declare({
      {.offset = kPfMailbox,
       .name = "PFMAILBOX",
       .readOnly = kPfMailboxVfu,
       .selfClearing = kPfMailboxSts | kPfMailboxAck,
       // The physical function gets the buffer unless the virtual function
       // holds it; status hands the buffer's message to the function.
       .onWrite =
           [](Function &fn, const Access &a) {
             uint32_t vf = (a.offset - kPfMailbox) / 4;
             State &st = fn.State<State>();
             if ((a.value & kPfMailboxPfu) != 0 && st.vfHoldsBuffer[vf]) fn.ClearBits(a.offset, kPfMailboxPfu);
             if ((a.value & kPfMailboxSts) != 0) {
               std::vector<uint32_t> message;
               for (uint32_t i = 0; i < 16; ++i) message.push_back(fn.Peek(kPfMailboxMemory + 64 * vf + 4 * i));
               st.toVf[vf].push_back(message);
             }
             PfMailboxWritten(fn, vf, a.value);
           },
       .count = kVfs},
      // Request and acknowledge events of the functions; 1 clears.
      {.offset = kMbvficr, .name = "MBVFICR", .writeOneToClear = 0xFFFFFFFFu, .count = kVfs / 16},
  });
  if (f.State<State>().generation != Generation::Hamli) {
    // Reset events of the functions; 1 clears.
    f.Declare({{.offset = kVflrec, .name = "VFLREC", .writeOneToClear = 0xFFFFFFFFu, .count = 2}});
    return;
  }
  // Hamli shows the reset events apart from the register that clears them.
  f.Declare({
      {.offset = kVflreHamliLow, .name = "VFLRE", .readOnly = 0xFFFFFFFFu},
      {.offset = kVflreHamliHigh, .name = "VFLRE1", .readOnly = 0xFFFFFFFFu},
      {.offset = kVflrec,
       .name = "VFLREC",
       .readOnly = 0xFFFFFFFFu,
       .onWrite =
           [](Function &fn, const Access &a) {
             uint32_t index = (a.offset - kVflrec) / 4;
             fn.ClearBits(index == 0 ? kVflreHamliLow : kVflreHamliHigh, a.value & a.mask);
           },
       .count = 2},
  });
}

void PostFromVf(Function &f, uint32_t vf, const std::vector<uint32_t> &message) {
  for (size_t i = 0; i < message.size() && i < 16; ++i) f.Poke(kPfMailboxMemory + 64 * vf + 4 * (uint32_t)i, message[i]);
  f.SetBits(kMbvficr + 4 * (vf / 16), VfBit(vf));
}

void AckFromVf(Function &f, uint32_t vf) { f.SetBits(kMbvficr + 4 * (vf / 16), VfBit(vf) << 16); }

void ResetVf(Function &f, uint32_t vf) {
  const bool hamli = f.State<State>().generation == Generation::Hamli;
  uint32_t index = vf / 32;
  uint32_t status = hamli ? (index == 0 ? kVflreHamliLow : kVflreHamliHigh) : kVflrec + 4 * index;
  f.SetBits(status, 1u << (vf % 32));
}

}  // namespace sim::nic::tengig
