// The MAC's MDIO interface and the PHYs behind it: a command written with
// its busy bit runs on the bus for a while, then clears busy; clause 22
// reads and writes a PHY register, clause 45 first latches an address in
// a device and then reads or writes the register there.
#include <stdint.h>

#include "platform/sim/log.h"
#include "platform/sim/nic/fortygig/fortygig.h"

namespace sim {
namespace nic {
namespace fortygig {

namespace {

constexpr uint64_t kMdioNs = 200000;  // one MDIO frame: 200 us
constexpr uint32_t kBusy = 1u << 30;
constexpr uint32_t kClause22 = 1u << 28;
constexpr uint32_t kStartMask = 3u << 28;
constexpr uint32_t kOpShift = 26, kOpMask = 3;
constexpr uint32_t kPortShift = 21, kFieldMask = 0x1F;
constexpr uint32_t kDeviceShift = 16;
constexpr uint32_t kReadShift = 16;

void CommandWritten(Function &f, uint32_t port, const Access &a) {
  if (!(a.value & kBusy) || (a.old & kBusy)) return;
  State &s = f.State<State>();
  if (s.mdioStuck) return;
  uint32_t value = a.value;
  f.After(kMdioNs, [&f, port, value] {
    State &st = f.State<State>();
    uint32_t command = kMdioCommand + 4 * port, data = kMdioData + 4 * port;
    uint32_t op = (value >> kOpShift) & kOpMask;
    uint32_t phy = (value >> kPortShift) & kFieldMask;
    if ((value & kStartMask) == kClause22) {
      uint32_t reg = (value >> kDeviceShift) & kFieldMask;
      uint16_t &cell = st.phy22[phy << 5 | reg];
      if (op == 1) cell = (uint16_t)f.Peek(data);
      if (op == 2) f.Poke(data, (f.Peek(data) & 0xFFFF) | (uint32_t)cell << kReadShift);
    } else if ((value & kStartMask) == 0) {
      uint32_t device = (value >> kDeviceShift) & kFieldMask;
      uint32_t key = phy << 5 | device;
      if (op == 0) {
        st.phy45Address[key] = value & 0xFFFF;
      } else {
        uint16_t &cell = st.phy45[key << 16 | st.phy45Address[key]];
        if (op == 1) cell = (uint16_t)f.Peek(data);
        if (op == 3) f.Poke(data, (f.Peek(data) & 0xFFFF) | (uint32_t)cell << kReadShift);
      }
    }
    AppendToLog(st.mdioFrames, value);
    f.ClearBits(command, kBusy);
  });
}

}  // namespace

std::vector<Register> MdioRegisters() {
  std::vector<Register> rows;
  for (uint32_t p = 0; p < kMdioPorts; ++p) {
    rows.push_back({.offset = kMdioCommand + 4 * p, .name = "MDIO_CMD",
                    .onWrite = [p](Function &f, const Access &a) { CommandWritten(f, p, a); }});
    // Bits 31-16 carry what the PHY answered; software writes the rest.
    rows.push_back({.offset = kMdioData + 4 * p, .name = "MDIO_DATA", .readOnly = 0xFFFF0000u});
  }
  return rows;
}

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
