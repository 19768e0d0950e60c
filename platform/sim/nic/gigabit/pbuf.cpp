// The server-class controllers' packet buffer behind its indirect line
// command: a read command loads the addressed 16-byte line of a region
// into the four data registers, a write command stores them into it.
#include <array>
#include <map>

#include "platform/sim/nic/gigabit/generations.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint32_t kCommand = 0x3100, kData = 0x3110;
constexpr uint32_t kRead = 1u << 30, kWrite = 1u << 31;
constexpr uint32_t kRegionShift = 19, kRegionMask = 0x3, kLineMask = 0x3FFF0;

using Lines = std::map<uint64_t, std::array<uint32_t, 4>>;
std::map<const Function *, Lines> &Buffers() {
  static std::map<const Function *, Lines> buffers;
  return buffers;
}

uint64_t Key(uint32_t command) {
  return (uint64_t)((command >> kRegionShift) & kRegionMask) << 32 | (command & kLineMask);
}

}  // namespace

void AttachPacketBuffer(Function &f) {
  // The line command belongs to the server-class and flashless controllers.
  if (!MacTypeIn(f, kTypeServerFirst, kTypeServerLast)) return;
  Buffers()[&f].clear();
  f.Declare({{.offset = kCommand,
              .name = "PBUF_COMMAND",
              .onWrite =
                  [](Function &fn, const Access &a) {
                    std::array<uint32_t, 4> &line = Buffers()[&fn][Key(a.value)];
                    if (a.value & kRead)
                      for (uint32_t k = 0; k < 4; ++k) fn.Poke(kData + 4 * k, line[k]);
                    if (a.value & kWrite)
                      for (uint32_t k = 0; k < 4; ++k) line[k] = fn.Peek(kData + 4 * k);
                  }}});
}

uint32_t &PacketBufferDword(Function &f, uint32_t region, uint32_t byteOffset) {
  return Buffers()[&f][(uint64_t)region << 32 | (byteOffset & kLineMask)][(byteOffset >> 2) & 3];
}

}  // namespace sim::nic::gigabit
