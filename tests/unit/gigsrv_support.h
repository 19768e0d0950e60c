// What the server and chipset LAN tests share: the shared code's messages
// while something runs, and the management frames a trace wrote.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "adapters/gigabit/shared/quon_phy.h"
#include "gig_fixture.h"

namespace gigtest {

// The shared code's messages (debug mask 0x40) while `run` runs.
inline std::string Messages(const std::function<void()> &run) { return paltest::Logged(0x40, run); }

// The chipset LAN's flash window mapped and its NVM set up, as the
// module's open does: the configuration-done check looks for a valid bank.
inline int32_t UseGbeFlash(quon_hw *hw, sim::nic::Function &f) {
  hw->flash_reg_base = (uint8_t *)(uintptr_t)f.BarBase(1);
  return quon_init_nvm_params(hw);
}

// A management frame written through MDIC: address, register, data.
struct Frame {
  uint32_t addr, reg;
  uint16_t data;
  bool operator==(const Frame &o) const { return addr == o.addr && reg == o.reg && data == o.data; }
};
inline void PrintTo(const Frame &f, std::ostream *os) {
  *os << "{" << f.addr << ", " << f.reg << ", 0x" << std::hex << f.data << std::dec << "}";
}
inline std::vector<Frame> WriteFrames(const std::vector<sim::nic::Traced> &trace) {
  std::vector<Frame> out;
  for (const auto &t : trace)
    if (t.write && t.offset == QUON_MDIC && (t.value & QUON_MDIC_OP_WRITE))
      out.push_back({(uint32_t)(t.value >> QUON_MDIC_PHY_SHIFT) & 0x1F,
                     (uint32_t)(t.value & QUON_MDIC_REG_MASK) >> QUON_MDIC_REG_SHIFT, (uint16_t)t.value});
  return out;
}

}  // namespace gigtest
