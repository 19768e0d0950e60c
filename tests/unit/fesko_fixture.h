// The first 10-gigabit module on its model: a board with one controller,
// the adapter opened through the layer's API, and reach into the model's
// EEPROM, optics, rings and flash.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "adapter_fixture.h"
#include "adapters/firstxg/fesko_i.h"
#include "platform/sim/nic/firstxg/firstxg.h"
#include "testbed_trace.h"

namespace feskotest {

// The PCI command and I/O access flags are left out; tests that need them pass their own flags to
// Open.
constexpr uint32_t kAllFlags = kFeskoInitHardware | kFeskoInitFlash | kFeskoInitEeprom;
// The codes are spelled out as numbers, so a changed value in the module fails the tests. A
// missing argument is mostly reported as plain 1 and has no name here.
constexpr ZYL_STATUS kHandleInvalid = 0xC86A2001u;
constexpr ZYL_STATUS kInitFailed = 0xC86A2002u;
constexpr ZYL_STATUS kInvalidRegister = 0xC86A2006u;
constexpr ZYL_STATUS kNoLink = 0xC86A2008u;
constexpr ZYL_STATUS kEepromIndexBad = 0xC86A200Au;
constexpr ZYL_STATUS kEepromImageBad = 0xC86A200Bu;
constexpr ZYL_STATUS kFlashMissing = 0xC86A200Du;
constexpr ZYL_STATUS kUnavailable = 0xC86A2014u;
constexpr ZYL_STATUS kTransmitTimeout = 0xC86A2024u;
constexpr ZYL_STATUS kIoFailure = 0xC86A8002u;
constexpr ZYL_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr ZYL_STATUS kNotImplemented = 0xC86A0003u;

// One controller at 3:0.0 with the given device id.
inline std::string OneController(const char *device = "1048") {
  // The closing newline lets Board append further configuration lines directly.
  return std::string("nic.0 = 3:0.0 8086 ") + device + "\n";
}

class Fesko : public ::testing::Test {
 protected:
  void Board(const std::string &extra = "", const char *device = "1048") {
    // The adapter goes first, while the board it was opened on still exists.
    Release();
    // Without this the new board would be constructed before the assignment destroyed the old one.
    board_.reset();
    board_ = std::make_unique<adaptertest::Board>(OneController(device) + extra);
  }

  ZYL_STATUS Open(uint32_t flags = kAllFlags) {
    if (board_ == nullptr) Board();
    Release();
    ZylDeviceLocation location = adaptertest::PciIo(3, 0, 0);
    // A failed open can still leave a record in adapter_, which the next Release gives back.
    return ZylInitializeAdapter(&location, nullptr, &adapter_, flags);
  }
  void Release() {
    if (adapter_ != nullptr) ZylReleaseAdapter(adapter_);
    // Clearing the pointer makes a second Release, such as the one in TearDown, do nothing.
    adapter_ = nullptr;
  }
  void TearDown() override { Release(); }

  // Opened, started, units on, MAC loopback.
  void Up() {
    // The ASSERT macros return without a value, so Up must be void; a failure ends Up but not the
    // test that called it.
    ASSERT_EQ(Open(), 0u);
    ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
    ASSERT_EQ(ZylSetTransmitUnit(adapter_, 1), 0u);
    ASSERT_EQ(ZylSetReceiveUnit(adapter_, 1), 0u);
    ZylLinkSettings s = adapter_->LinkSettings;
    s.LoopbackMode = 1;
    ASSERT_EQ(ZylResetLink(adapter_, &s, nullptr), 0u);
  }

  // Looked up on each call, because Board replaces the model.
  sim::nic::Function &Model() { return *sim::nic::FunctionOf(0); }
  sim::nic::firstxg::State &State() { return sim::nic::firstxg::StateOf(Model()); }
  ZylFeskoAdapterInterface *Private() { return _ZylFeskoPrivate(adapter_); }
  wimba_hw *Hw() { return _ZylFeskoHw(adapter_); }
  uint32_t Reg(uint32_t offset) { return Model().Peek(offset); }

  std::unique_ptr<adaptertest::Board> board_;
  ZYL_ADAPTER *adapter_ = nullptr;
};

}  // namespace feskotest
