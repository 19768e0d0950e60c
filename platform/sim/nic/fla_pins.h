// The flash-access register of the gigabit and 10-gigabit controllers:
// bit-banged pins to the serial flash part, a request/grant pair, and the
// controller's whole-part erase.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <functional>

#include "platform/sim/nic/model.h"
#include "platform/sim/nic/serial_flash_part.h"

namespace sim::nic {

constexpr uint32_t kFlaClock = 1u << 0;
constexpr uint32_t kFlaSelect = 1u << 1;   // line level: 0 selects the part
constexpr uint32_t kFlaDataIn = 1u << 2;   // to the part
constexpr uint32_t kFlaDataOut = 1u << 3;  // from the part
constexpr uint32_t kFlaRequest = 1u << 4;
constexpr uint32_t kFlaGrant = 1u << 5;
constexpr uint32_t kFlaBusy = 1u << 30;
constexpr uint32_t kFlaErase = 1u << 31;

// The register row at `offset`. The request bit asks for the pins and the
// grant follows (unless `grant` is false: the hardware keeps them); the
// pins reach the part only while granted. Bit 31 erases the whole part,
// busy (bit 30) meanwhile; with `stuck` that erase never ends.
Register FlaPinsRegister(uint32_t offset, const char *name, uint32_t reset,
                         std::function<SerialFlashPart &(Function &)> partOf, bool grant, bool stuck);

}  // namespace sim::nic
