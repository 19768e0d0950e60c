// Fixture of the 10-gigabit PHY and module tests: the four generations'
// board plus a hamli second port, and the management-bus side of the models.
#pragma once

#include "adapters/tengig/shared/zorb_api.h"
#include "adapters/tengig/shared/zorb_phy.h"
#include "platform/sim/nic/tengig/phy.h"
#include "ten_fixture.h"

namespace tenphytest {

using sim::nic::tengig::PhyModel;
using sim::nic::tengig::PhyOf;
using sim::nic::tengig::PhyRegister;
using sim::nic::tengig::SetPhyRegister;
using tentest::kGenerations;

constexpr int kSecondNic = 7;  // hamli port 1, 4:0.1

class Phy : public tentest::Board {
 protected:
  explicit Phy(const std::string &extra = "")
      : Board("nic.7 = 4:0.1 8086 10fb\n" + extra) {}

  zorb_hw *Hw(const tentest::Generation &g) { return ZylZorbHw(Open(g)); }
  zorb_hw *HwAt(uint8_t bus, uint8_t function) {
    ZylDeviceLocation location = adaptertest::PciIo(bus, 0, function);
    ZYL_ADAPTER *adapter = nullptr;
    EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &adapter, tentest::kEepromAccess), 0u);
    if (adapter == nullptr) return nullptr;
    open_.push_back(adapter);
    return ZylZorbHw(adapter);
  }
  PhyModel &Bus(int nic) { return PhyOf(Model(nic)); }
};

}  // namespace tenphytest
