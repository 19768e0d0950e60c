// Registers the 10-gigabit generations' own operations need beyond the
// common set: the device reset in the control register, the link control
// register, the pins register's shared-bus grant, and the analog block
// behind its window register (gorsi's own offset, the later generations').
#include "platform/sim/nic/tengig/analog.h"

#include "platform/sim/nic/tengig/bypass.h"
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

void DeclareGenerationKeys() {
  DeclareKey("fault.tengig.i2c_bus_busy", KeyType::Flag, "no",
             "the other port never gives the shared two-wire bus up (pins register grant bit 1 stays clear)");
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
  // The pins register: the shared two-wire bus is granted on request
  // unless the other port holds it.
  a.busBusy = KeyFlag("fault.tengig.i2c_bus_busy");
  rows.push_back({.offset = kEsdp,
                  .name = "ESDP",
                  .readOnly = kEsdpGrant,
                  .onWrite = [](Function &fn, const Access &acc) {
                    const bool grant = (acc.value & kEsdpRequest) != 0 && !AnalogOf(fn).busBusy;
                    if (grant)
                      fn.SetBits(kEsdp, kEsdpGrant);
                    else
                      fn.ClearBits(kEsdp, kEsdpGrant);
                    BypassPinsWritten(fn, acc.value);
                  }});
  rows.push_back({.offset = gorsi ? kAnalogWindow : kAnalogWindowGen2,
                    .name = "CORECTL",
                    // A read command returns the register's byte in bits 7:0;
                    // anything else writes the byte.
                    .onWrite = [](Function &fn, const Access &acc) {
                      AnalogState &st = AnalogOf(fn);
                      const uint8_t reg = (uint8_t)(acc.value >> kAnalogRegShift);
                      if ((acc.value & kAnalogRead) != 0) {
                        fn.Poke(acc.offset, (acc.value & ~0xFFu) | st.regs[reg]);
                      } else {
                        st.regs[reg] = (uint8_t)acc.value;
                        st.writes.push_back({reg, (uint8_t)acc.value});
                      }
                    }});
  f.Declare(rows);
}

}  // namespace sim::nic::tengig
