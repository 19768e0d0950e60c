// The hamli controller's receive flow table as tests reach it: the entries
// that add commands put there, keyed by the hash word they were added under.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <map>

#include "platform/sim/nic/model.h"

namespace sim::nic::tengig {

struct FlowEntry {
  uint32_t command;  // the add command word (queue, pool, flow type, drop)
  uint32_t sourceAddress, destinationAddress, ports, vlan;
  uint32_t fieldMask;
};

struct FlowTable {
  bool initialised = false;
  uint32_t initialisations = 0;
  std::map<uint32_t, FlowEntry> entries;  // by hash word
};

FlowTable &FlowTableOf(Function &f);
void DeclareFlowTableKeys();
void AttachFlowTable(Function &f);

}  // namespace sim::nic::tengig
