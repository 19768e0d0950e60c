// The flash part behind the bit-banged lines of the flash access register:
// a serial flash that samples data on the rising clock edge, shifts its
// answer out on the falling one, and answers the JEDEC id, status, read,
// write enable and disable, and page program (only after write enable).
// The lines reach the part only while the software holds the grant.
#include "platform/sim/nic/fortygig/fortygig.h"

namespace sim {
namespace nic {
namespace fortygig {
namespace {

constexpr uint8_t kPageProgram = 0x02, kRead = 0x03, kWriteDisable = 0x04, kReadStatus = 0x05;
constexpr uint8_t kWriteEnable = 0x06, kJedecId = 0x9F;
constexpr uint8_t kStatusWel = 0x02;
constexpr uint8_t kCapacity2Mb = 0x15;  // 2^21 bytes

uint8_t Answer(State &s, SerialBus &b) {
  uint64_t i = b.answerIndex++;
  switch (b.command.empty() ? 0 : b.command[0]) {
    case kJedecId:
      return i == 0 ? (uint8_t)(s.jedecId >> 8) : i == 1 ? (uint8_t)s.jedecId : i == 2 ? kCapacity2Mb : 0xFF;
    case kReadStatus:
      return b.wel ? kStatusWel : 0;
    case kRead:
      return s.flash[(b.address + i) % s.flash.size()];
  }
  return 0xFF;
}

void ByteIn(State &s, SerialBus &b, uint8_t byte) {
  b.command.push_back(byte);
  uint8_t op = b.command[0];
  size_t n = b.command.size();
  if (n == 1) {
    if (op == kWriteEnable) b.wel = true;
    if (op == kWriteDisable) b.wel = false;
    b.answering = op == kJedecId || op == kReadStatus;
  }
  if (n == 4 && (op == kRead || op == kPageProgram))
    b.address = (uint32_t)b.command[1] << 16 | (uint32_t)b.command[2] << 8 | b.command[3];
  if (n == 4 && op == kRead) b.answering = true;
  // Programming only clears bits, and only after write enable.
  if (n >= 5 && op == kPageProgram && b.wel) {
    uint32_t at = (b.address + (uint32_t)(n - 5)) % (uint32_t)s.flash.size();
    s.flash[at] &= byte;
  }
}

}  // namespace

bool SerialLines(State &s, bool selectLevel, bool clock, bool dataOut) {
  SerialBus &b = s.serial;
  bool select = !selectLevel;
  if (select && !b.selected) {
    b = SerialBus{.wel = b.wel, .selected = true, .clock = b.clock};
  }
  if (b.selected && clock != b.clock) {
    if (clock) {
      b.shift = (uint8_t)(b.shift << 1 | (dataOut ? 1 : 0));
      if (++b.bits == 8) {
        b.bits = 0;
        ByteIn(s, b, b.shift);
      }
    } else if (b.answering) {
      if (b.outBit < 0) {
        b.outByte = Answer(s, b);
        b.outBit = 7;
      }
      b.line = (b.outByte >> b.outBit--) & 1;
    }
  }
  b.clock = clock;
  if (!select && b.selected) {
    b.selected = false;
    // A program ends with the deselect, and takes the write enable with it.
    if (!b.command.empty() && b.command[0] == kPageProgram) b.wel = false;
  }
  return !b.selected || !b.answering || b.line;
}

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
