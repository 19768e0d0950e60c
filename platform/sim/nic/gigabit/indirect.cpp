// The chipset LANs' indirect register window: the software writes a
// register offset, then a read or write command; a moment later the
// command register shows done, with a read's value in the read-data
// register or a write's value taken from the write-data register.
#include <map>

#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint32_t kCommand = 0x5B60, kAddress = 0x5B64, kReadData = 0x5B68, kWriteData = 0x5B6C;
constexpr uint32_t kRead = 1, kWrite = 3, kCommandMask = 3, kDone = 1u << 2;
constexpr uint64_t kAccessNs = 4'000;  // an access takes 4 us

std::map<const Function *, std::map<uint32_t, uint32_t>> &Spaces() {
  static std::map<const Function *, std::map<uint32_t, uint32_t>> spaces;
  return spaces;
}

}  // namespace

void AttachIndirect(Function &f) {
  if (!IsChipsetLan(f)) return;
  Spaces()[&f].clear();
  f.Declare({{.offset = kCommand,
              .name = "INDIRECT_COMMAND",
              .readOnly = kDone,
              .onWrite =
                  [](Function &fn, const Access &a) {
                    uint32_t command = a.value & kCommandMask;
                    if (command != kRead && command != kWrite) return;
                    fn.ClearBits(kCommand, kDone);
                    fn.After(kAccessNs, [&fn, command] {
                      uint32_t &reg = Spaces()[&fn][fn.Peek(kAddress)];
                      if (command == kWrite) reg = fn.Peek(kWriteData);
                      else fn.Poke(kReadData, reg);
                      fn.SetBits(kCommand, kDone);
                    });
                  }},
             {.offset = kReadData, .name = "INDIRECT_READ_DATA", .readOnly = 0xFFFFFFFFu}});
}

uint32_t &IndirectRegister(Function &f, uint32_t offset) { return Spaces()[&f][offset]; }

}  // namespace sim::nic::gigabit
