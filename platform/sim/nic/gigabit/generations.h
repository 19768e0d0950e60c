// The gigabit device table: every physical-function id the family serves,
// the generation (MAC type) it belongs to, and what a generation carries
// on a board that names nothing but the device. Board keys override.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {

// MAC types, the family's own numbering of its generations.
constexpr uint8_t kTypeOldest = 1;
constexpr uint8_t kTypeTbiFirst = 2, kTypeTbiLast = 3;
constexpr uint8_t kTypeBemlaFirst = 9;
constexpr uint8_t kTypeClientFirst = 13, kTypeClientLast = 17;
constexpr uint8_t kTypeClientFlashFirst = 15;  // the client types whose NVM may sit in a flash
constexpr uint8_t kTypeClientMsixFirst = 16;   // the client types with an MSI-X table BAR
constexpr uint8_t kTypeInterconnect = 18;
constexpr uint8_t kTypeChipsetFirst = 19, kTypeChipsetLast = 24;
constexpr uint8_t kTypeServerFirst = 25, kTypeServerLast = 31;
constexpr uint8_t kTypeSriovPf = 26;  // the server type whose PF carries the VF mailbox
constexpr uint8_t kTypeMphy = 29;
constexpr uint8_t kTypeFlashlessFirst = 30, kTypeFlashlessLast = 31;
// The server types whose flash may sit in the register BAR; the first of
// them reports it in a register of its own.
constexpr uint8_t kTypeFlashInBarFirst = 27, kTypeFlashInBarOwnRegister = 27;

struct GenerationDefaults {
  uint8_t type;
  EepromKind eeprom;  // the serial EEPROM (unused where the NVM lives elsewhere)
  uint32_t phyId;     // the PHY on the management bus; 0: none
};

// The generation of a device id; 0 for an id outside the table.
uint8_t MacTypeOf(uint16_t device);
uint8_t MacTypeOf(const Function &f);
bool MacTypeIn(const Function &f, uint8_t first, uint8_t last);
// What a device of the table gets when the board says nothing more.
const GenerationDefaults &DefaultsOf(uint16_t device);
// The ids the model answers.
const std::vector<Match> &TableIds();

}  // namespace sim::nic::gigabit
