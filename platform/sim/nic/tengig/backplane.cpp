// A backplane partner whose fastest mode never trains: while the link
// control register offers that mode (bit 16) the link stays down; without
// the offer it comes up at 1 Gb/s. Otherwise LINKS keeps what it holds.
#include "platform/sim/nic/tengig/analog.h"
#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {
namespace {

constexpr uint32_t kAutocFastestOffer = 1u << 16;
constexpr uint32_t kLinksUp1G = (1u << 30) | (2u << 28);

}  // namespace

void DeclareBackplaneKeys() {
  DeclareKey("fault.tengig.backplane_fastest_fails", KeyType::Flag, "no",
             "the backplane partner never trains the fastest mode: no link while link control offers it (bit 16), "
             "1 Gb/s without the offer");
}

void AttachBackplane(Function &f) {
  if (!KeyFlag("fault.tengig.backplane_fastest_fails")) return;
  f.Declare({{.offset = kLinks,
              .name = "LINKS",
              .readOnly = 0xFFFFFFFFu,
              .onRead = [](Function &fn, const Access &) {
                return (fn.Peek(kAutoc) & kAutocFastestOffer) != 0 ? 0u : kLinksUp1G;
              }}});
}

}  // namespace sim::nic::tengig
