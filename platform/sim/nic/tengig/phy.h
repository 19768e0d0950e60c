// The 10-gigabit controllers' management buses as tests reach them: the
// external PHY behind the MDIO command registers (clause 45) and the
// pluggable module behind the two-wire control register.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <map>
#include <vector>

#include "platform/sim/nic/buses.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::tengig {

constexpr uint32_t kMsca = 0x0425C;
constexpr uint32_t kMscaStart = 1u << 30;
constexpr uint32_t kMsrwd = 0x04260;
constexpr uint32_t kI2cctl = 0x00028;
constexpr uint32_t kI2cClkIn = 1u << 0;
constexpr uint32_t kI2cClkOut = 1u << 1;
constexpr uint32_t kI2cDataIn = 1u << 2;
constexpr uint32_t kI2cDataOut = 1u << 3;
constexpr int kNoPhy = 32;

struct PhyModel {
  int address = kNoPhy;  // MDIO address the PHY answers at
  std::map<uint32_t, uint16_t> regs;     // device << 16 | register
  std::map<uint32_t, uint16_t> latched;  // the address cycle's register, by port << 5 | device
  bool mdioSilent = false;
  bool resetStuck = false;
  bool autonegStuck = false;
  bool autonegDone = false;
  uint32_t mdioCycles = 0;
  // Data writes to the PHY, in order: device << 16 | register, value.
  std::vector<std::pair<uint32_t, uint16_t>> writes;

  I2cBus bus;
  std::vector<uint8_t> module;  // bytes at 0xA0
  std::vector<uint8_t> diag;    // bytes at 0xA2
  bool i2cNack = false;
  uint8_t sensor[256] = {};  // the board's thermal sensor at 0xF8, by register
};

PhyModel &PhyOf(Function &f);
uint16_t PhyRegister(Function &f, uint32_t device, uint32_t reg);
void SetPhyRegister(Function &f, uint32_t device, uint32_t reg, uint16_t value);

void DeclarePhyKeys();
void AttachPhy(Function &f);

}  // namespace sim::nic::tengig
