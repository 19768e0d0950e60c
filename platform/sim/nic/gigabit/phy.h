// The PHY behind the gigabit controllers' MDI control register: its
// identity, register pages, resets, latched link status and
// autonegotiation with a link partner that the board describes.
#pragma once

#include <stdint.h>

#include <map>

namespace sim::nic {
class Function;
}

namespace sim::nic::gigabit {

struct Phy {
  uint32_t id = 0;
  uint32_t address = 1;
  bool vrekPages = false;                // page select through register 31 (value >> 5)
  bool standardUnpaged = false;          // registers 0-15 answer whatever page register 22 selects
  std::map<uint32_t, uint16_t> regs;     // by (page << 5) | register
  uint32_t page = 0;
  uint16_t partner = 0;                  // speed/duplex bits 0x01-0x20 of the partner; 0: no cable
  uint8_t partnerPause = 0;              // bit 0 symmetric, bit 1 asymmetric
  bool plug = false;                     // a loopback plug: the PHY hears itself
  bool link = false;
  bool linkLatchedDown = true;           // status bit 2 reads 0 once after a drop
  uint16_t speedDuplex = 0;              // the resolved bit while the link is up
  uint64_t generation = 0;               // stale negotiations are dropped
  bool mdiStuck = false;
  bool mdiWrongRegister = false;  // fault: a frame reports the next register's number
  uint32_t mdiFrames = 0;                // management frames answered
  // The chipset LAN's PHY: reached at addresses 1 and 2, with its EMI
  // and wakeup registers behind address/data pairs.
  bool sideDoors = false;
  uint32_t frameAddress = 0;              // the address of the frame being answered
  uint16_t emiAddress = 0, wakeupAddress = 0;
  std::map<uint16_t, uint16_t> emi, wakeup;
};

Phy &PhyOf(Function &f);
// Board keys, the MDI control and interrupt cause registers, power-up.
void DeclarePhyKeys();
void AttachPhy(Function &f);
void PhyPowerUp(Function &f);
// A register of the PHY as a management frame to its own address reaches
// it, for the other buses that carry such frames.
uint16_t PhyRegisterRead(Function &f, uint32_t reg);
void PhyRegisterWrite(Function &f, uint32_t reg, uint16_t value);
// The MAC's PHY reset line (device control bit 31).
void PhyHardReset(Function &f);
// One register access of a management frame, whatever bus carried it.
uint16_t PhyFrameRead(Function &f, uint32_t reg);
void PhyFrameWrite(Function &f, uint32_t reg, uint16_t value);

}  // namespace sim::nic::gigabit
