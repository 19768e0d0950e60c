// The TBI generation's management interface driven by software on two
// pins of device control: the PHY samples the data pin on each rising
// clock edge while software drives it, and drives it itself for the 16
// data bits of a read.
#include <map>

#include "platform/sim/nic/gigabit/generations.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/phy.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint32_t kPinData = 1u << 20, kPinClock = 1u << 21, kPinDataOut = 1u << 24, kPinClockOut = 1u << 25;
constexpr uint32_t kPreambleOnes = 32;
constexpr uint32_t kHeaderBits = 14;  // start, op, PHY address, register
constexpr uint32_t kWriteTailBits = 18;  // turnaround and 16 data bits
constexpr uint32_t kOpRead = 2, kOpWrite = 1;

enum class Phase { Idle, Header, WriteTail, ReadTail };

struct Bus {
  Phase phase = Phase::Idle;
  uint32_t ones = 0;
  uint32_t bits = 0, count = 0;
  uint32_t reg = 0;
  bool addressed = false;
  uint16_t value = 0;   // a read's data, sent most significant bit first
  uint32_t edges = 0;   // rising edges of the read's tail
  bool clock = false;
};

std::map<const Function *, Bus> &Buses() {
  static std::map<const Function *, Bus> buses;
  return buses;
}

bool Served(const Function &f) {
  return MacTypeOf(f) == kTypeTbiFirst;
}

// A bit software drove in on a rising edge.
void TakeBit(Function &f, Bus &b, bool bit) {
  switch (b.phase) {
    case Phase::Idle:
      if (bit) {
        ++b.ones;
      } else if (b.ones >= kPreambleOnes) {
        b.phase = Phase::Header;
        b.bits = 0;  // the start's first bit
        b.count = 1;
      } else {
        b.ones = 0;
      }
      return;
    case Phase::Header: {
      b.bits = b.bits << 1 | (bit ? 1 : 0);
      if (++b.count < kHeaderBits) return;
      uint32_t start = b.bits >> 12, op = (b.bits >> 10) & 3, address = (b.bits >> 5) & 0x1F;
      b.reg = b.bits & 0x1F;
      b.addressed = start == 1 && address == PhyOf(f).address && PhyOf(f).id != 0;
      b.ones = 0;
      if (start == 1 && op == kOpRead) {
        b.phase = Phase::ReadTail;
        b.value = b.addressed ? PhyFrameRead(f, b.reg) : 0xFFFF;
        b.edges = 0;
      } else if (start == 1 && op == kOpWrite) {
        b.phase = Phase::WriteTail;
        b.bits = 0;
        b.count = 0;
      } else {
        b.phase = Phase::Idle;
      }
      return;
    }
    case Phase::WriteTail:
      b.bits = b.bits << 1 | (bit ? 1 : 0);
      if (++b.count < kWriteTailBits) return;
      if (b.addressed) PhyFrameWrite(f, b.reg, (uint16_t)b.bits);
      b.phase = Phase::Idle;
      return;
    case Phase::ReadTail: return;
  }
}

}  // namespace

void MdioPins(Function &f, uint32_t control) {
  if (!Served(f)) return;
  Bus &b = Buses()[&f];
  bool clock = (control & kPinClockOut) && (control & kPinClock);
  bool rising = clock && !b.clock;
  b.clock = clock;
  if (!rising) return;
  if (control & kPinDataOut) {
    TakeBit(f, b, control & kPinData);
    return;
  }
  if (b.phase != Phase::ReadTail) return;
  // The first edge is the turnaround (the PHY drives 0), then 16 data bits.
  bool level = false;
  if (b.edges >= 1 && b.edges <= 16) level = (b.value >> (16 - b.edges)) & 1;
  if (++b.edges > 16) b.phase = Phase::Idle;
  if (level)
    f.SetBits(kCtrl, kPinData);
  else
    f.ClearBits(kCtrl, kPinData);
}

void ResetMdio(Function &f) { Buses()[&f] = Bus{}; }

}  // namespace sim::nic::gigabit
