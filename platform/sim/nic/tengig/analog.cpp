// Registers the 10-gigabit generations' own operations need beyond the
// common set: the device reset in the control register, the link control
// register, and gorsi's analog block behind its window register.
#include "platform/sim/nic/tengig/analog.h"

#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {
namespace {

constexpr uint32_t kCtrlDeviceReset = 1u << 26;
constexpr uint32_t kCtrlLinkReset = 1u << 3;
constexpr uint32_t kAnalogRegShift = 8;
constexpr uint32_t kAnalogRead = 1u << 16;

}  // namespace

AnalogState &AnalogOf(Function &f) {
  State &s = StateOf(f);
  if (!s.analog) s.analog = std::make_shared<AnalogState>();
  return *s.analog;
}

void AttachGenerationRegisters(Function &f, bool gorsi) {
  AnalogState &a = AnalogOf(f);
  // Power-up: the analog block is powered down and its lanes are off.
  a.regs[0x24] = 0x10;
  a.regs[0x0B] = a.regs[0x0C] = a.regs[0x0D] = 0xF0;
  std::vector<Register> rows = {
      // A device or link reset completes at once and clears its bit.
      {.offset = kCtrl,
       .name = "CTRL",
       .selfClearing = kCtrlDeviceReset | kCtrlLinkReset,
       .onWrite =
           [](Function &fn, const Access &acc) {
             if ((acc.value & kCtrlDeviceReset) != 0) ++AnalogOf(fn).deviceResets;
           }},
      {.offset = kAutoc, .name = "AUTOC", .reset = kAutocDefault},
  };
  if (gorsi)
    rows.push_back({.offset = kAnalogWindow,
                    .name = "CORECTL",
                    // A read command returns the register's byte in bits 7:0;
                    // anything else writes the byte.
                    .onWrite = [](Function &fn, const Access &acc) {
                      AnalogState &st = AnalogOf(fn);
                      const uint8_t reg = (uint8_t)(acc.value >> kAnalogRegShift);
                      if ((acc.value & kAnalogRead) != 0) {
                        fn.Poke(kAnalogWindow, (acc.value & ~0xFFu) | st.regs[reg]);
                      } else {
                        st.regs[reg] = (uint8_t)acc.value;
                        st.writes.push_back({reg, (uint8_t)acc.value});
                      }
                    }});
  f.Declare(rows);
}

}  // namespace sim::nic::tengig
