// The management frames of a register trace: what the PHY was told.
#pragma once

#include <utility>
#include <vector>

#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"

namespace gigold {

using Frames = std::vector<std::pair<uint32_t, uint32_t>>;

// The PHY register writes of the MDI control register, as (register, data).
inline Frames MdicWrites(const std::vector<sim::nic::Traced> &trace) {
  constexpr uint64_t kMdicWrite = 1u << 26;
  Frames out;
  for (const auto &t : trace)
    if (t.write && t.offset == sim::nic::gigabit::kMdic && (t.value & kMdicWrite))
      out.push_back({(uint32_t)(t.value >> 16) & 0x1F, (uint32_t)t.value & 0xFFFF});
  return out;
}

}  // namespace gigold
