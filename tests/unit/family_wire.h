// The frames a family's model put on the wire, in order, for a test that
// drives every family alike: each model keeps its own list.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/sim/board.h"
#include "platform/sim/nic/fastether/model.h"
#include "platform/sim/nic/firstxg/firstxg.h"
#include "platform/sim/nic/fortygig/fortygig.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"
#include "platform/sim/nic/qp10g/qp10g.h"
#include "platform/sim/nic/tengig/tengig.h"

namespace familywire {

enum class Model { Gigabit, TenGig, FortyGig, FirstTenGig, FastEther, QueuePair };

using Frames = std::vector<std::vector<uint8_t>>;

// The frames sent through the function of nic.0, or through its virtual
// function vf (-1: the physical function). A gigabit or 10-gigabit VF's
// frames leave through the physical function's port.
inline const Frames &Sent(Model model, int vf = -1) {
  sim::nic::Function &pf = *sim::nic::FunctionOf(0);
  sim::nic::Function &f = vf < 0 ? pf : *pf.Vfs().at(vf);
  switch (model) {
    case Model::Gigabit: return sim::nic::gigabit::StateOf(pf).traffic.wire;
    case Model::TenGig: return sim::nic::tengig::SentFrames(pf);
    case Model::FortyGig: return sim::nic::fortygig::StateOf(0)->sent;
    case Model::FirstTenGig: return sim::nic::firstxg::StateOf(f).sent;
    case Model::FastEther: return sim::nic::fastether::Sent(f);
    case Model::QueuePair: return sim::nic::qp10g::StateOf(f).sent;
  }
  static const Frames kNone;
  return kNone;
}

// Lets the board's time pass until the wire holds count frames (or a
// hundred milliseconds went by); the frames.
inline const Frames &AwaitSent(Model model, int vf, size_t count) {
  for (int poll = 0; poll < 10000 && Sent(model, vf).size() < count; ++poll) sim::AdvanceNanoseconds(10'000);
  return Sent(model, vf);
}

}  // namespace familywire
