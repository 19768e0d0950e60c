// The hamli and later controllers' time-stamp latches and wake-up status.
#pragma once

#include "platform/sim/nic/model.h"

namespace sim::nic::tengig {

void AttachTimeSync(Function &f);

}  // namespace sim::nic::tengig
