// The 10/100 adapters' register model: what tests read and change of the
// hardware's own side (the software reaches it only through the BARs).
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/sim/nic/model.h"

namespace sim {
namespace nic {
namespace fastether {

// The configuration bytes the last configure command loaded, and how many.
const uint8_t *Configuration(Function &f, uint32_t *count);
// The address the last individual-address command loaded.
const uint8_t *IndividualAddress(Function &f);
std::vector<uint16_t> &Eeprom(Function &f);
std::vector<uint8_t> &Flash(Function &f);
// Frames that went out on the wire (not looped back), oldest first.
std::vector<std::vector<uint8_t>> &Sent(Function &f);
// A PHY register as stored (computed registers excepted).
uint16_t PhyRegister(Function &f, uint32_t reg);
void SetLinkPartner(Function &f, bool present);
// A frame from the wire, as the receive unit takes it.
void DeliverFrame(Function &f, const std::vector<uint8_t> &frame);
// The sixteen hardware counters of the statistics dump.
uint32_t &Counter(Function &f, uint32_t index);

}  // namespace fastether
}  // namespace nic
}  // namespace sim
