// Fixtures for the adapter layer core's tests: a started board with network
// functions, and a test module that can be installed at a registry position
// to open adapters and fill their slots.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "pal_board.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"
#include "src/registry.h"
#include "src/zyl.h"

namespace adaptertest {

constexpr uint16_t kTestVendor = 0x1234;
constexpr uint16_t kTestDevice = 0x5678;
constexpr uint32_t kHandleInvalid = 0xC86A2001u;
constexpr uint32_t kNotImplemented = 0xC86A0003u;
constexpr uint32_t kInitFailed = 0xC86A2002u;
constexpr uint32_t kWrongModule = 0xC86A201Fu;
constexpr uint32_t kNoSignature = 0xC86A201Eu;

// Network functions: 3:0.0 the test device, 3:0.1 a first 10-gigabit
// family device, 3:0.2 a switch-interface device, 4:0.0 nobody's.
inline const char kNics[] =
    "nic.0 = 3:0.0 1234 5678\n"
    "nic.1 = 3:0.1 8086 1048\n"
    "nic.2 = 3:0.2 8086 15a4\n"
    "nic.3 = 4:0.0 abcd 0001\n";

class Board : public paltest::Board {
 public:
  explicit Board(const std::string &ini = kNics) { Start(ini); }
};

inline ZylDeviceLocation Plain(uint8_t bus, uint8_t device, uint8_t function) {
  return ZylMakePlainLocation(0, bus, device, function);
}

// The PCI I/O location of a function of the board.
inline ZylDeviceLocation PciIo(uint8_t bus, uint8_t device, uint8_t function) {
  ZylDeviceLocation plain = Plain(bus, device, function), resolved = {};
  EXPECT_EQ(ZylResolvePciLocation(&plain, &resolved), 0u);
  return resolved;
}

// A module of its own at a registry position, supporting the test device.
struct TestModule {
  uint32_t index;
  uint16_t vendor = kTestVendor, device = kTestDevice;
  bool signatureMatches = true;
  ZYL_STATUS initAnswer = 0;
  std::function<void(ZYL_ADAPTER *)> filler;
  int initCalls = 0;
  uint32_t initFlags = 0;
  ZylDeviceLocation initLocation = {};

  explicit TestModule(uint32_t position = 7);
  ~TestModule();
  static TestModule *current;
};

}  // namespace adaptertest
