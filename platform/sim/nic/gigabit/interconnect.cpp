// The server interconnect controller's MAC-PHY interconnect: 32 registers
// of 16 bits behind one indirect register of the MAC.
#include <array>
#include <map>

#include "platform/sim/nic/gigabit/generations.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint32_t kIlvrCtrl = 0x00034;
constexpr uint32_t kIlvrRegShift = 16, kIlvrRegMask = 0x1F;
constexpr uint32_t kIlvrReadRequest = 1u << 21;
constexpr uint32_t kIlvrDataMask = 0xFFFF;
// At power-up register 0x1F reports the PHY's page select as confirmed
// without a read-back (bits 3:2 = 01).
constexpr uint32_t kIlvrStatusReg = 0x1F;
constexpr uint16_t kIlvrStatusReset = 0x0004;

std::map<const Function *, std::array<uint16_t, 32>> &Banks() {
  static std::map<const Function *, std::array<uint16_t, 32>> banks;
  return banks;
}

}  // namespace

void AttachInterconnect(Function &f) {
  if (MacTypeOf(f) != kTypeInterconnect) return;
  std::array<uint16_t, 32> &bank = Banks()[&f];
  bank.fill(0);
  bank[kIlvrStatusReg] = kIlvrStatusReset;
  f.Declare({
      // A write with the read request loads the addressed register into
      // bits 15:0; a write without it stores bits 15:0 there.
      {.offset = kIlvrCtrl,
       .name = "ILVR_CTRL",
       .onWrite =
           [](Function &fn, const Access &a) {
             std::array<uint16_t, 32> &regs = Banks()[&fn];
             uint32_t reg = (a.value >> kIlvrRegShift) & kIlvrRegMask;
             if (a.value & kIlvrReadRequest)
               fn.Poke(kIlvrCtrl, (a.value & ~kIlvrDataMask) | regs[reg]);
             else
               regs[reg] = (uint16_t)(a.value & kIlvrDataMask);
           }},
  });
}

uint16_t &InterconnectRegister(Function &f, uint32_t reg) { return Banks()[&f][reg & kIlvrRegMask]; }

}  // namespace sim::nic::gigabit
