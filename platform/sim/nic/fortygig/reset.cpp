// The controller's resets: the global and core reset trigger with its
// status, the NVM auto-load status that a core reset raises again, the PF
// software reset, and the function-count and multi-function registers the
// driver reads before it configures the alternate structure.
#include <stdint.h>

#include "platform/sim/log.h"
#include "platform/sim/nic/fortygig/fortygig.h"

namespace sim {
namespace nic {
namespace fortygig {

namespace {

constexpr uint64_t kResetNs = 300000000;    // a global or core reset takes 300 ms
constexpr uint64_t kPfResetNs = 100000000;  // a PF reset 100 ms
constexpr uint32_t kResetRunning = 0x3;

void AdminDown(Function &f) {
  // The reset takes the admin queue down with everything else.
  const AdminRegisterSet &set = kAdminPfRegisters;
  for (uint32_t r : {set.send_len, set.receive_len, set.send_head, set.receive_head, set.send_tail,
                     set.receive_tail})
    f.Poke(r, 0);
  f.State<State>().pendingEvents.clear();
}

void TriggerWritten(Function &f, const Access &a) {
  uint32_t kind = a.value & kResetRunning;
  if (kind == 0) return;
  State &s = f.State<State>();
  AppendToLog(s.resets, kind);
  f.Poke(kResetStatusRegister, kind);
  f.ClearBits(kUldRegister, kUldCoreDone);
  AdminDown(f);
  if (s.resetStuck) return;
  f.After(kResetNs, [&f] {
    f.Poke(kResetStatusRegister, 0);
    f.SetBits(kUldRegister, kUldCoreDone);
  });
}

void PfResetWritten(Function &f, const Access &a) {
  if (!(a.value & 1) || (a.old & 1)) return;
  State &s = f.State<State>();
  AppendToLog(s.resets, kPfReset);
  AdminDown(f);
  if (s.resetStuck) return;
  f.After(kPfResetNs, [&f] { f.ClearBits(kPfResetRegister, 1); });
}

}  // namespace

std::vector<Register> ResetRegisters(const State &s) {
  return {
      {.offset = kResetTriggerRegister, .name = "GLGEN_RTRIG", .selfClearing = 0xFFFFFFFFu, .onWrite = TriggerWritten},
      {.offset = kResetStatusRegister, .name = "GLGEN_RSTAT", .readOnly = 0xFFFFFFFFu},
      {.offset = kUldRegister, .name = "GLNVM_ULD", .reset = kUldCoreDone, .readOnly = 0xFFFFFFFFu},
      {.offset = kPfResetRegister, .name = "PFGEN_CTRL", .onWrite = PfResetWritten},
      {.offset = kPfCountRegister, .name = "PF_COUNT", .reset = s.pfCount, .readOnly = 0xFFFFFFFFu},
      {.offset = kMfpRegister, .name = "MFP_MODE", .reset = s.mfp ? kMfpEnabled : 0u, .readOnly = 0xFFFFFFFFu},
  };
}

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
