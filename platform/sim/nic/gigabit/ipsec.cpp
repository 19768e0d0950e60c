// The server controllers' IPsec receive SA table: a read command on the
// index register loads an entry's SPI and address into their registers;
// setting the valid bit of the control register stores the entry at the
// current index, clearing it drops that entry (which then reads as empty).
#include <map>

#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint32_t kIndex = 0xB400, kSpi = 0xB404, kControl = 0xB408, kAddress = 0xB410;
constexpr uint32_t kReadCommand = 1u << 31, kValid = 1u << 30, kIndexMask = 0xFF;
constexpr uint32_t kTableEntries = 128, kSizeShift = 8;

std::map<const Function *, std::map<uint32_t, IpsecRxEntry>> &Tables() {
  static std::map<const Function *, std::map<uint32_t, IpsecRxEntry>> tables;
  return tables;
}

}  // namespace

void AttachIpsec(Function &f) {
  if (!IsServer(f)) return;
  Tables()[&f].clear();
  f.Declare({{.offset = kIndex,
              .name = "IPSRXIDX",
              .onWrite =
                  [](Function &fn, const Access &a) {
                    if ((a.value & kReadCommand) == 0) return;
                    const IpsecRxEntry &e = Tables()[&fn][a.value & kIndexMask];
                    fn.Poke(kSpi, e.spi);
                    for (uint32_t k = 0; k < 4; ++k) fn.Poke(kAddress + 4 * k, e.address[k]);
                  }},
             {.offset = kControl,
              .name = "IPSRXCTL",
              .reset = kTableEntries << kSizeShift,
              .onWrite =
                  [](Function &fn, const Access &a) {
                    IpsecRxEntry &e = Tables()[&fn][fn.Peek(kIndex) & kIndexMask];
                    // A dropped entry reads back empty, free for the next SA.
                    e = IpsecRxEntry{};
                    e.valid = (a.value & kValid) != 0;
                    if (!e.valid) return;
                    e.spi = fn.Peek(kSpi);
                    for (uint32_t k = 0; k < 4; ++k) e.address[k] = fn.Peek(kAddress + 4 * k);
                  }}});
}

IpsecRxEntry &IpsecRxTableEntry(Function &f, uint32_t index) { return Tables()[&f][index & kIndexMask]; }

}  // namespace sim::nic::gigabit
