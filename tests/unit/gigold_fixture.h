// The peripheral-slot tests' fixture: an adapter of the gigabit model
// whose module MAC id is chosen by the test, with the peripheral slots
// installed as the filler does.
#pragma once

#include "adapters/module0/corla_periph.h"
#include "gig_fixture.h"

namespace gigold {

struct Server {
  explicit Server(uint64_t id, uint16_t device = 0x10C9) : a("", device) {
    EXPECT_EQ(a.status(), 0u);
    a.handle()->MacType = id;
    _ZylCorlaFillServerSlots(a.handle());
    _ZylCorlaFillQuerySlots(a.handle());
    _ZylCorlaFillOffloadSlots(a.handle());
    _ZylCorlaFillPacketBufferSlots(a.handle());
    _ZylCorlaFillLedSlots(a.handle());
    _ZylCorlaFillAccessSlots(a.handle());
    _ZylCorlaFillFeatureSlots(a.handle());
  }
  ZYL_ADAPTER *h() { return a.handle(); }
  sim::nic::Function &f() { return a.f(); }
  gigtest::Adapter a;
};

}  // namespace gigold
