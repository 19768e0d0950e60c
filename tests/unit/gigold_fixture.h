// The peripheral-slot tests' fixture: an adapter of the gigabit model
// whose module MAC id is chosen by the test, with the peripheral slots
// installed as the filler does.
#pragma once

#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_loopback.h"
#include "adapters/gigabit/corla_periph.h"
#include "gig_fixture.h"

namespace gigold {

struct Server {
  explicit Server(uint64_t id, uint16_t device = 0x10C9, const std::string &ini = "") : a(ini, device) {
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

// An adapter whose generation is set up, with the PHY and media slots the
// loopback scripts reach through the layer; by default MAC id 7 (copper,
// m88 PHY).
struct Looped {
  explicit Looped(uint16_t device = 0x100E, const std::string &ini = "gigabit.eeprom = microwire8\n")
      : a(ini, device) {
    EXPECT_EQ(a.status(), 0u);
    EXPECT_EQ(quon_setup_init_funcs(a.hw(), true), QUON_SUCCESS);
    ZylAdapterFunctionTable &op = a.handle()->Operations;
    op.ReadPhyRegister16 = _ZylCorlaReadPhyRegister16;
    op.WritePhyRegister16 = _ZylCorlaWritePhyRegister16;
    op.GetMediaType = _ZylCorlaGetMediaType;
  }
  bool Apply(uint32_t mode, uint32_t forced = 0) {
    ZylLinkSettings settings = {};
    settings.Size = sizeof(settings);
    settings.LoopbackMode = mode;
    settings.ForcedSpeedDuplex = forced;
    return _ZylCorlaApplyLoopbackMode(a.handle(), &settings);
  }
  uint32_t Mode() { return _ZylCorlaModule(a.handle())->loopback_mode; }
  uint32_t Reported() {
    uint32_t mode = 0;
    _ZylCorlaGetLoopbackMode(a.handle(), &mode, 0);
    return mode;
  }
  gigtest::Adapter a;
};

}  // namespace gigold
