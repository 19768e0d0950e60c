// The 10-gigabit generations' control, link-control and analog registers
// as tests reach them.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "platform/sim/nic/model.h"

namespace sim::nic::tengig {

constexpr uint32_t kAutoc = 0x042A0;
constexpr uint32_t kAutocDefault = 0xC0000000u | 0xC000;  // both speeds offered, parallel auto-negotiation
constexpr uint32_t kAnalogWindow = 0x04800;
constexpr uint32_t kAnalogWindowGen2 = 0x14F00;
constexpr uint32_t kEsdp = 0x00020;
constexpr uint32_t kEsdpRequest = 1u << 0;
constexpr uint32_t kEsdpGrant = 1u << 1;

struct AnalogState {
  uint8_t regs[256] = {};
  std::vector<std::pair<uint8_t, uint8_t>> writes;  // register, byte
  uint32_t deviceResets = 0;
  bool busBusy = false;
};

AnalogState &AnalogOf(Function &f);
void DeclareGenerationKeys();
void AttachGenerationRegisters(Function &f, bool gorsi);
// The backplane partner (backplane.cpp).
void DeclareBackplaneKeys();
void AttachBackplane(Function &f);

}  // namespace sim::nic::tengig
