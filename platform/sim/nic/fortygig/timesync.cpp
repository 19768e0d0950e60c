// The controller's time-synchronisation clock: a system time the
// adjustment register moves, and the transmit and receive time stamps it
// latches, each released when software reads its high word.
#include <stdint.h>

#include "platform/sim/nic/fortygig/fortygig.h"

namespace sim {
namespace nic {
namespace fortygig {

namespace {

constexpr uint32_t kTimeLow = 0x1E4100, kTimeHigh = 0x1E4120;
constexpr uint32_t kAdjust = 0x1E4280;
constexpr uint32_t kTxLow = 0x1E41C0, kTxHigh = 0x1E41E0, kTxStatus = 0x1E4220, kTxLatched = 1u << 4;
// Slots lie 32 bytes apart, high words first. Four slots fill the space exactly: a fifth would put
// its high word on 0x850C0, slot 0's low word, and its low word on 0x85140, the status register.
constexpr uint32_t kRxHigh = 0x85040, kRxLow = 0x850C0, kRxStride = 32, kRxStatus = 0x85140;

// The two register words are themselves the clock's state; no separate counter is kept here.
uint64_t Time(Function &f) { return (uint64_t)f.Peek(kTimeHigh) << 32 | f.Peek(kTimeLow); }
void SetTime(Function &f, uint64_t t) {
  f.Poke(kTimeLow, (uint32_t)t);
  f.Poke(kTimeHigh, (uint32_t)(t >> 32));
}

}  // namespace

std::vector<Register> TimeSyncRegisters() {
  std::vector<Register> rows = {
      // The clock moves by the amount written, backwards with bit 31.
      {.offset = kAdjust, .name = "PRTTSYN_ADJ", .selfClearing = 0xFFFFFFFFu,
       .onWrite =
           [](Function &f, const Access &a) {
             uint64_t amount = a.value & 0x7FFFFFFF;
             // The sum is done in 64 bits so a carry or borrow crosses the words: at
             // 0x00000000FFFFFFFF, writing 1 gives high 1, low 0. Moving back past zero wraps.
             SetTime(f, (a.value & 0x80000000u) ? Time(f) - amount : Time(f) + amount);
             f.State<State>().adjustments++;
           }},
      {.offset = kTxStatus, .name = "PRTTSYN_STAT", .readOnly = 0xFFFFFFFFu},
      {.offset = kTxLow, .name = "PRTTSYN_TXTIME_L", .readOnly = 0xFFFFFFFFu},
      {.offset = kTxHigh, .name = "PRTTSYN_TXTIME_H", .readOnly = 0xFFFFFFFFu,
       .onRead =
           [](Function &f, const Access &a) {
             // Only the high word has this hook, so software reads the low word first, while the
             // stamp is still latched.
             f.ClearBits(kTxStatus, kTxLatched);
             return f.Peek(a.offset);
           }},
      {.offset = kRxStatus, .name = "PRTTSYN_RXSTAT", .readOnly = 0xFFFFFFFFu},
  };
  for (uint32_t i = 0; i < kTimeStampSlots; ++i) {
    rows.push_back({.offset = kRxLow + kRxStride * i, .name = "PRTTSYN_RXTIME_L", .readOnly = 0xFFFFFFFFu});
    rows.push_back({.offset = kRxHigh + kRxStride * i, .name = "PRTTSYN_RXTIME_H", .readOnly = 0xFFFFFFFFu,
                    .onRead = [i](Function &f, const Access &a) {
                      // The slot is captured by value because the hook outlives the loop; the
                      // other slots' bits stay set.
                      f.ClearBits(kRxStatus, 1u << i);
                      return f.Peek(a.offset);
                    }});
  }
  return rows;
}

// Replaces the stored stamp without looking at the latched bit, so sparing an unread one is up to
// the caller.
void LatchTransmitStamp(Function &f, uint64_t stamp) {
  f.Poke(kTxLow, (uint32_t)stamp);
  f.Poke(kTxHigh, (uint32_t)(stamp >> 32));
  f.SetBits(kTxStatus, kTxLatched);
}

// The slot is not checked and must be below kTimeStampSlots. Slot 2 fills 0x85100 and 0x85080 and
// raises status bit 0x4.
void LatchReceiveStamp(Function &f, uint32_t slot, uint64_t stamp) {
  f.Poke(kRxLow + kRxStride * slot, (uint32_t)stamp);
  f.Poke(kRxHigh + kRxStride * slot, (uint32_t)(stamp >> 32));
  f.SetBits(kRxStatus, 1u << slot);
}

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
