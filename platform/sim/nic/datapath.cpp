// Frames through descriptor rings.
#include "platform/sim/nic/datapath.h"

namespace sim {
namespace nic {
namespace {

// Wraps by comparing with the last slot, so it needs index below ring.count: in a ring of 4, 2
// goes to 3 and 3 goes to 0.
uint32_t Next(const Ring &ring, uint32_t index) { return index + 1 == ring.count ? 0 : index + 1; }

}  // namespace

uint32_t Transmit(Function &f, const Ring &ring, uint32_t head, uint32_t tail, const TxRules &rules,
                  const std::function<void(const Frame &frame)> &deliver) {
  // Equal indexes mean an empty ring. A tail outside the ring would never be met by the walk,
  // which stops on equality.
  if (ring.count == 0 || head >= ring.count || tail >= ring.count) return head;
  std::vector<uint8_t> descriptor(ring.descriptorSize);
  while (head != tail) {
    // Gather one frame without touching the ring, then write it back.
    Frame frame;
    uint32_t at = head;
    bool whole = false;
    while (at != tail) {
      TxView view{};
      if (!ring.Read(at, descriptor.data()) || !rules.read(descriptor.data(), &view)) return head;
      size_t old = frame.size();
      frame.resize(old + view.length);
      if (!f.DmaRead(view.buffer, frame.data() + old, view.length)) return head;
      at = Next(ring, at);
      if (view.endOfPacket) {
        whole = true;
        break;
      }
    }
    if (!whole) return head;
    // The scratch buffer holds just the last descriptor gathered, so each one is read again before
    // it is marked done and stored.
    for (uint32_t i = head; i != at; i = Next(ring, i)) {
      if (!ring.Read(i, descriptor.data())) return head;
      rules.done(descriptor.data());
      ring.Write(i, descriptor.data());
    }
    head = at;
    if (deliver) deliver(frame);
  }
  return head;
}

bool Receive(Function &f, const Ring &ring, uint32_t *head, uint32_t tail, const Frame &frame, const RxRules &rules) {
  if (ring.count == 0 || *head >= ring.count || tail >= ring.count) return false;
  // First find room for the whole frame, then write.
  struct Piece {
    uint32_t index;
    RxView view;
    uint32_t length;
  };
  std::vector<Piece> pieces;
  std::vector<uint8_t> descriptor(ring.descriptorSize);
  size_t left = frame.size();
  // The pieces.empty() test makes a zero-length frame still take one descriptor, with length 0.
  for (uint32_t at = *head; at != tail && (left > 0 || pieces.empty()); at = Next(ring, at)) {
    RxView view{};
    if (!ring.Read(at, descriptor.data()) || !rules.read(descriptor.data(), &view)) return false;
    // A 3000-byte frame over buffers of 2048 splits into pieces of 2048 and 952.
    uint32_t length = (uint32_t)(left < view.capacity ? left : view.capacity);
    pieces.push_back({at, view, length});
    left -= length;
  }
  if (left > 0 || pieces.empty()) return false;
  size_t offset = 0;
  // All the data goes out before the first descriptor is written back, so none reads as done while
  // its bytes are still missing.
  for (const Piece &p : pieces) {
    if (!f.DmaWrite(p.view.buffer, frame.data() + offset, p.length)) return false;
    offset += p.length;
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!ring.Read(pieces[i].index, descriptor.data())) return false;
    // Only the final piece gets last set, and its length is the remainder, not the buffer's
    // capacity.
    rules.done(descriptor.data(), pieces[i].length, i + 1 == pieces.size());
    ring.Write(pieces[i].index, descriptor.data());
  }
  *head = Next(ring, pieces.back().index);
  return true;
}

}  // namespace nic
}  // namespace sim
