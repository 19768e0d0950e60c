// The PHY behind the MDIO command register: clause 45 address, write and
// read frames (and clause 22 frames for the copper types), the done bit,
// and a PHY firmware with a heartbeat counter and a state register.
#include "platform/sim/nic/qp10g/qp10g.h"
#include "platform/sim/nic/qp10g/registers.h"

namespace sim {
namespace nic {
namespace qp10g {
namespace {


constexpr uint32_t kClause22 = 1u << 30;
constexpr uint32_t kClause22Mmd = 0x20;      // clause 22 registers sit apart from every MMD
constexpr uint16_t kFirmwareStart = 0x0002;  // 1.0xC300: start the firmware
constexpr uint16_t kResetBit = 0x8000;
constexpr uint16_t kFirmwareReadyNoLink = 0x30;

uint32_t Key(uint32_t port, uint32_t mmd, uint32_t reg) { return port << 21 | mmd << 16 | (reg & 0xFFFF); }

uint16_t Read45(Function &f, uint32_t port, uint32_t mmd, uint32_t reg) {
  State &s = StateOf(f);
  bool link = s.link;
  bool running = s.phyFirmware;
  if (mmd == kMmdPcs && reg == kPhyHeartbeat) {
    // The running firmware counts its heartbeat up between two looks.
    if (running && !s.heartbeatStopped) s.heartbeat++;
    return s.heartbeat;
  }
  // Firmware state: 0 before it runs, ready without link, 0x70 with link.
  if (mmd == kMmdPcs && reg == kPhyFirmwareState) return !running ? 0 : link ? kPhyLinkUp : kFirmwareReadyNoLink;
  if (mmd == kMmdPcs && reg == kPhyLinkStatus) return running && link ? kPhyLinkStatusUp : 0;
  if (mmd == kMmdAutoNeg && reg == kPhySpeed) return link ? 0x19 : 0;
  // Identifier registers answer on every port.
  if (mmd == kMmdPma && (reg == 2 || reg == 3)) return PhyPeek(f, 0, mmd, reg);
  return PhyPeek(f, port, mmd, reg);
}

void Write45(Function &f, uint32_t port, uint32_t mmd, uint32_t reg, uint16_t value) {
  State &s = StateOf(f);
  // Reset bit 15 of register 0 clears itself.
  if (reg == 0) value &= ~kResetBit;
  PhyPoke(f, port, mmd, reg, value);
  // The firmware set-up ends by starting the firmware; writing 0 stops it.
  if (mmd == kMmdPma && reg == 0xC300) s.phyFirmware = value == kFirmwareStart;
  // A stalled firmware is kicked by 0x00C0 then 0x0040 to its boot register.
  if (mmd == kMmdPcs && reg == kPhyKick) {
    if (value == 0x00C0) s.kicked = true;
    if (value == 0x0040 && s.kicked) s.phyFirmware = true;
  }
}

}  // namespace

uint16_t PhyPeek(Function &f, uint32_t port, uint32_t mmd, uint32_t reg) {
  auto &phy = StateOf(f).phy;
  auto it = phy.find(Key(port, mmd, reg));
  return it == phy.end() ? 0 : it->second;
}

void PhyPoke(Function &f, uint32_t port, uint32_t mmd, uint32_t reg, uint16_t value) {
  StateOf(f).phy[Key(port, mmd, reg)] = value;
}

bool PhyLoopback(Function &f) {
  for (const auto &[key, value] : StateOf(f).phy)
    if (((key >> 16) & 0x1F) == kMmdPhyXs && (key & 0xFFFF) == kPhyLoopback && (value & kPhyLoopbackBit)) return true;
  return false;
}

void MdioCommand(Function &f, uint32_t value) {
  State &s = StateOf(f);
  uint32_t field = (value >> kMdioDeviceShift) & 0x1F;
  uint32_t port = (value >> kMdioPortShift) & 0x1F;
  uint32_t op = (value >> 28) & 3;
  uint16_t data = (uint16_t)(value & kMdioDataMask);
  uint32_t result = value;
  if (value & kClause22) {
    // Clause 22: a read names its register in bits 0-15, a write in the
    // register field; a read's data replaces bits 0-15. No done bit.
    if (op == 2) {
      uint32_t reg = data & 0x1F;
      result = (value & ~kMdioDataMask) | PhyPeek(f, port, kClause22Mmd, reg);
    } else if (op == 1) {
      PhyPoke(f, port, kClause22Mmd, field, field == 0 ? (uint16_t)(data & ~kResetBit) : data);
    }
    s.indirect[kMdioCommand] = result;
    return;
  }
  // Clause 45: an address frame latches the register of the port's MMD, a
  // write frame writes it, a read frame returns it in bits 0-15.
  uint32_t latch = port << 5 | field;
  if (op == 0) {
    s.latched[latch] = data;
  } else if (op == 1) {
    Write45(f, port, field, s.latched[latch], data);
  } else if (op == 3) {
    result = (value & ~kMdioDataMask) | Read45(f, port, field, s.latched[latch]);
  }
  s.indirect[kMdioCommand] = result;
  // The frame is done: the completion bit is set unless the bus is dead.
  if (!s.mdioSilent) s.indirect[kMdioDone] |= kMdioDoneBit;
}

}  // namespace qp10g
}  // namespace nic
}  // namespace sim
