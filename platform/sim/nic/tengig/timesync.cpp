// Time stamps stay latched (bit 0 of their control register) until the
// software reads the stamp's high word; the wake-up status bits clear when
// written with 1s.
#include "platform/sim/nic/tengig/timesync.h"

namespace sim::nic::tengig {
namespace {

constexpr uint32_t kTxStampControl = 0x8C00;
constexpr uint32_t kTxStampHigh = 0x8C08;
constexpr uint32_t kRxStampControl = 0x5188;
constexpr uint32_t kRxStampHigh = 0x51A4;
constexpr uint32_t kWakeUpStatus = 0x5810;
constexpr uint32_t kLatched = 1u << 0;

// Reading the high word hands the stamp over and frees the latch.
ReadHook Release(uint32_t control) {
  return [control](Function &f, const Access &a) {
    uint32_t value = f.Peek(a.offset);
    f.ClearBits(control, kLatched);
    return value;
  };
}

}  // namespace

void AttachTimeSync(Function &f) {
  f.Declare({
      {.offset = kTxStampControl, .name = "TSYNCTXCTL", .readOnly = kLatched},
      {.offset = kRxStampControl, .name = "TSYNCRXCTL", .readOnly = kLatched},
      {.offset = kTxStampHigh, .name = "TXSTMPH", .onRead = Release(kTxStampControl)},
      {.offset = kRxStampHigh, .name = "RXSTMPH", .onRead = Release(kRxStampControl)},
      {.offset = kWakeUpStatus, .name = "WUS", .writeOneToClear = 0xFFFFFFFF},
  });
}

}  // namespace sim::nic::tengig
