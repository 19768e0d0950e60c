// Fixtures for the 10/100 module's tests: a board with one 10/100 function
// at 5:0.0 behind its register model, opened through the adapter layer.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "adapters/fastether/demby_i.h"
#include "pal_board.h"
#include "platform/sim/nic/fastether/model.h"
#include "platform/sim/nic/model.h"
#include "src/zyl.h"
#include "testbed_trace.h"

namespace dembytest {

constexpr uint32_t kHardware = 0x80000000u, kEepromLevel = 0x20000000u, kFlashLevel = 0x40000000u,
                   kPciCommand = 0x08000000u;
// What a test of traffic opens with: rings, EEPROM size, bus mastering.
constexpr uint32_t kFull = kHardware | kEepromLevel | kPciCommand;

constexpr ZYL_STATUS kNotEnoughSpace = 0xC86A0002u, kNotImplemented = 0xC86A0003u, kTimeout = 0xC86A0004u,
                     kHandleInvalid = 0xC86A2001u, kInitFailed = 0xC86A2002u, kStartRequired = 0xC86A2003u,
                     kInvalidRegister = 0xC86A2006u, kNoLink = 0xC86A2008u, kIndexBad = 0xC86A200Au,
                     kImageBad = 0xC86A200Bu, kAllocationFailed = 0xC86A2013u, kResourceUnavailable = 0xC86A2014u,
                     kHardwareFailure = 0xC86A2019u, kTooLarge = 0xC86A2022u, kNoReceive = 0xC86A2023u,
                     kTransmitTimeout = 0xC86A2024u, kAsf1Bad = 0xC86A202Bu;

// The nic.0 line of a 10/100 function at 5:0.0.
inline std::string Nic(uint16_t device, uint8_t revision = 8, uint16_t subsystemVendor = 0x8086,
                       uint16_t subsystem = 0x0001) {
  char line[96];
  snprintf(line, sizeof(line), "nic.0 = 5:0.0 8086 %04x %04x %04x %02x\n", device, subsystemVendor, subsystem,
           revision);
  return line;
}

// A started board and the adapter opened on it with the given flags.
class Adapter {
 public:
  explicit Adapter(const std::string &ini = Nic(0x1229), uint32_t flags = kFull) {
    board.Start(ini);
    location = ZylMakePlainLocation(0, 5, 0, 0);
    status = ZylInitializeAdapter(&location, nullptr, &a, flags);
  }
  ~Adapter() {
    if (a != nullptr) ZylReleaseAdapter(a);
  }
  sim::nic::Function &F() { return *sim::nic::FunctionOf(0); }
  ZylDembyAdapterInterface *P() { return _ZylDembyPrivate(a); }
  // Started, receive unit on, and the given loopback mode set.
  void Loop(uint32_t mode = kDembyLoopbackMac) {
    ASSERT_EQ(ZylStartAdapter(a), 0u);
    ASSERT_EQ(ZylSetReceiveUnit(a, 1), 0u);
    ZylLinkSettings settings = a->LinkSettings;
    settings.LoopbackMode = mode;
    ZylResetLink(a, &settings, nullptr);
  }

  paltest::Board board;
  ZylDeviceLocation location = {};
  ZYL_ADAPTER *a = nullptr;
  ZYL_STATUS status = 1;
};

inline std::vector<uint8_t> Frame(uint32_t length, uint8_t seed) {
  std::vector<uint8_t> frame(length);
  for (uint32_t i = 0; i < length; ++i) frame[i] = (uint8_t)(seed + i * 7);
  return frame;
}

}  // namespace dembytest
