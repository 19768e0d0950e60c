// The queue-pair 10-gigabit module on its model: a board with the
// controller's functions, the adapter opened through the layer's API, and
// reach into the model's EEPROM, flash, PHY and indirect registers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "adapter_fixture.h"
#include "adapters/qp10g/sorv_i.h"
#include "platform/sim/nic/qp10g/qp10g.h"
#include "testbed_trace.h"

namespace sorvtest {

constexpr uint32_t kAllFlags = kSorvInitHardware | kSorvInitFlash | kSorvInitPhy;
constexpr ZYL_STATUS kTimeout = 0xC86A0004u;
constexpr ZYL_STATUS kInitializationFailed = 0xC86A8001u;
constexpr ZYL_STATUS kAdapterInitFailed = 0xC86A2002u;
constexpr ZYL_STATUS kHandleInvalid = 0xC86A2001u;
constexpr ZYL_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr ZYL_STATUS kNotImplemented = 0xC86A0003u;

// Function 0 at 3:0.0 and function 1 at 3:0.1 of one controller.
inline const char kTwoFunctions[] = "nic.0 = 3:0.0 1678 0100\nnic.1 = 3:0.1 1678 0100\n";

class Sorv : public ::testing::Test {
 protected:
  // Powers the board on with the two functions and extra board.ini lines.
  void Board(const std::string &extra = "") {
    board_.reset();
    board_ = std::make_unique<adaptertest::Board>(kTwoFunctions + extra);
  }

  ZYL_STATUS Open(uint8_t function = 0, uint32_t flags = kAllFlags, ZYL_ADAPTER **out = nullptr) {
    if (board_ == nullptr) Board();
    ZylDeviceLocation location = adaptertest::PciIo(3, 0, function);
    ZYL_ADAPTER *handle = nullptr;
    ZYL_STATUS status = ZylInitializeAdapter(&location, nullptr, &handle, flags);
    (out != nullptr ? *out : adapter_) = handle;
    return status;
  }
  void TearDown() override {
    if (adapter_ != nullptr) ZylReleaseAdapter(adapter_);
    for (ZYL_ADAPTER *a : others_) ZylReleaseAdapter(a);
  }

  sim::nic::Function &Model(int index = 0) { return *sim::nic::FunctionOf(index); }
  sim::nic::qp10g::State &State(int index = 0) { return sim::nic::qp10g::StateOf(Model(index)); }
  ZylSorvAdapterInterface *Private() { return _ZylSorvPrivate(adapter_); }

  std::unique_ptr<adaptertest::Board> board_;
  ZYL_ADAPTER *adapter_ = nullptr;
  std::vector<ZYL_ADAPTER *> others_;
};

}  // namespace sorvtest
