// The frame path of a model: transmit descriptors gathered into frames
// (logged as the wire saw them, and handed on, e.g. looped back), and
// frames scattered into receive descriptors. The family says how its
// descriptors read and how they are written back.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "platform/sim/nic/model.h"

namespace sim {
namespace nic {

using Frame = std::vector<uint8_t>;

// One transmit descriptor as the family reads it.
struct TxView {
  uint64_t buffer;
  uint32_t length;
  bool endOfPacket;
};
// One receive descriptor: where the frame may go.
struct RxView {
  uint64_t buffer;
  uint32_t capacity;
};

struct TxRules {
  // False: not a descriptor the device takes (the walk stops there).
  std::function<bool(const uint8_t *descriptor, TxView *view)> read;
  // Writes the descriptor back as done.
  std::function<void(uint8_t *descriptor)> done;
};
struct RxRules {
  std::function<bool(const uint8_t *descriptor, RxView *view)> read;
  // Writes back the bytes put in this descriptor's buffer; last marks the
  // frame's final descriptor.
  std::function<void(uint8_t *descriptor, uint32_t length, bool last)> done;
};

// Sends what the ring holds from head to tail: each frame (its descriptors
// up to end of packet) goes to deliver. Returns the new head: a frame whose
// end is not yet in the ring, or a buffer the device cannot reach, stops
// the walk before it.
uint32_t Transmit(Function &f, const Ring &ring, uint32_t head, uint32_t tail, const TxRules &rules,
                  const std::function<void(const Frame &frame)> &deliver);

// Puts a frame in the ring from *head on (not past tail), over as many
// descriptors as it needs; false (nothing written, head kept) when the ring
// has too little room or a buffer cannot be reached.
bool Receive(Function &f, const Ring &ring, uint32_t *head, uint32_t tail, const Frame &frame, const RxRules &rules);

}  // namespace nic
}  // namespace sim
