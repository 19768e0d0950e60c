// The flashless generations' one-time-programmable memory: 64 data dwords
// and 32 lock bits that programming can only set, a programming control
// register that opens only with the controller's unlock value and shows
// an access complete with bit 0 set and bit 2 clear, and the protection
// bit.
#include "platform/sim/board.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint32_t kOtpLock = 0x12220, kOtpLockBits = 32;
constexpr uint32_t kOtpControl = 0x12324;
constexpr uint32_t kOtpProtection = 0x12114;
constexpr uint32_t kOtpDone = 1u << 0, kOtpBusy = 1u << 2;
constexpr uint64_t kOtpProgramNs = 20'000;  // one access takes 20 us

bool Unlocked(Function &f) { return StateOf(f).otpUnlocked; }

// Programming sets bits, never clears them; the access then runs.
void Program(Function &f, uint32_t offset, uint32_t bits, uint32_t old) {
  f.Poke(offset, old);
  if (!Unlocked(f)) return;
  f.Poke(offset, old | bits);
  f.Poke(kOtpControl, kOtpBusy);
  if (StateOf(f).otpStuck) return;
  f.After(kOtpProgramNs, [&f] { f.Poke(kOtpControl, kOtpDone); });
}

}  // namespace

void DeclareOtpKeys() {
  DeclareKey("gigabit.otp_protected", KeyType::Flag, "0", "flashless generations: OTP protection enabled (0x12114 bit 0)");
  DeclareKey("fault.gigabit.otp_stuck", KeyType::Flag, "0",
             "flashless generations: an OTP programming access never completes");
}

void OtpDataWritten(Function &f, const Access &a) { Program(f, a.offset, a.value, a.old); }

void AttachOtp(Function &f) {
  State &s = StateOf(f);
  s.otpStuck = KeyFlag("fault.gigabit.otp_stuck");
  f.Declare({
      // Only the unlock value opens programming; anything else closes it.
      {.offset = kOtpControl,
       .name = "OTP control",
       .reset = kOtpDone,
       .readOnly = 0xFFFFFFFFu,
       .onWrite = [](Function &fn, const Access &a) { StateOf(fn).otpUnlocked = a.value == kOtpUnlockValue; }},
      {.offset = kOtpLock,
       .name = "OTP lock",
       .readOnly = 0xFFFFFFFFu,
       .onWrite = [](Function &fn, const Access &a) { Program(fn, a.offset, a.value & 1u, a.old); },
       .count = kOtpLockBits},
      {.offset = kOtpProtection,
       .name = "OTP protection",
       .reset = KeyFlag("gigabit.otp_protected") ? 1u : 0u,
       .readOnly = 0xFFFFFFFFu},
  });
}

}  // namespace sim::nic::gigabit
