// A loopback plug in the gigabit port instead of a cable: the PHY's
// transmit pairs are wired to its receive pairs, so the PHY is its own
// link partner (it links at the speed it forces, or at the best one it
// advertises), and every frame sent comes back in while the link is up.
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/phy.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {

void DeclarePlugKeys() {
  DeclareKey("gigabit.loopback_plug", KeyType::Flag, "0",
             "a loopback plug in the gigabit port instead of a cable: the PHY is its own link partner (it links at "
             "the speed it forces, or at the best one it advertises; gigabit.partner is not used) and every frame "
             "sent comes back into receive queue 0 while the link is up");
}

void AttachPlug(Function &f) { PhyOf(f).plug = KeyFlag("gigabit.loopback_plug"); }

bool PlugReturns(Function &f) {
  const Phy &p = PhyOf(f);
  return p.plug && p.link;
}

}  // namespace sim::nic::gigabit
