// Every device of the 10-gigabit family and what it brings when the board
// names nothing but the device: its generation, its medium (a copper port
// carries its PHY on the MDIO bus at address 0), and the device id its
// virtual functions answer with. Board keys still override each of them.
#pragma once

#include <stdint.h>

#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {

enum class Media : uint8_t {
  Fiber,      // a pluggable-module cage (or a fixed optic)
  Copper,     // an external copper PHY
  Backplane,  // SerDes on the backplane
  Cx4,        // four lanes on a CX4 cable
  Firmware,   // no PHY: the firmware owns the port
};

struct DeviceDefaults {
  uint16_t device;
  Generation generation;
  Media media;
  uint16_t vfDevice;  // 0: no virtual functions
};

constexpr uint16_t kHamliVf = 0x10ED, kBolskVf = 0x1515, kCundoVf = 0x1565;
constexpr uint32_t kDefaultVfs = 64;
constexpr uint16_t kVfFirstOffset = 0x180, kVfStride = 2;
// MDIO address of a copper port's PHY.
constexpr int kCopperPhyAddress = 0;

constexpr DeviceDefaults kDevices[] = {
    {.device = 0x10B6, .generation = Generation::Gorsi, .media = Media::Backplane, .vfDevice = 0},
    {.device = 0x10C6, .generation = Generation::Gorsi, .media = Media::Fiber, .vfDevice = 0},
    {.device = 0x10C7, .generation = Generation::Gorsi, .media = Media::Fiber, .vfDevice = 0},
    {.device = 0x10C8, .generation = Generation::Gorsi, .media = Media::Copper, .vfDevice = 0},
    {.device = 0x10DB, .generation = Generation::Gorsi, .media = Media::Fiber, .vfDevice = 0},
    {.device = 0x10DD, .generation = Generation::Gorsi, .media = Media::Cx4, .vfDevice = 0},
    {.device = 0x10E1, .generation = Generation::Gorsi, .media = Media::Fiber, .vfDevice = 0},
    {.device = 0x10EC, .generation = Generation::Gorsi, .media = Media::Cx4, .vfDevice = 0},
    {.device = 0x10F1, .generation = Generation::Gorsi, .media = Media::Fiber, .vfDevice = 0},
    {.device = 0x10F4, .generation = Generation::Gorsi, .media = Media::Fiber, .vfDevice = 0},
    {.device = 0x1508, .generation = Generation::Gorsi, .media = Media::Backplane, .vfDevice = 0},
    {.device = 0x150B, .generation = Generation::Gorsi, .media = Media::Copper, .vfDevice = 0},
    {.device = 0x10D8, .generation = Generation::Hamli, .media = Media::Backplane, .vfDevice = kHamliVf},
    {.device = 0x10F7, .generation = Generation::Hamli, .media = Media::Backplane, .vfDevice = kHamliVf},
    {.device = 0x10F8, .generation = Generation::Hamli, .media = Media::Backplane, .vfDevice = kHamliVf},
    {.device = 0x10F9, .generation = Generation::Hamli, .media = Media::Cx4, .vfDevice = kHamliVf},
    {.device = 0x10FA, .generation = Generation::Hamli, .media = Media::Copper, .vfDevice = kHamliVf},
    {.device = 0x10FB, .generation = Generation::Hamli, .media = Media::Fiber, .vfDevice = kHamliVf},
    {.device = 0x10FC, .generation = Generation::Hamli, .media = Media::Backplane, .vfDevice = kHamliVf},
    {.device = 0x1507, .generation = Generation::Hamli, .media = Media::Fiber, .vfDevice = kHamliVf},
    {.device = 0x1514, .generation = Generation::Hamli, .media = Media::Backplane, .vfDevice = kHamliVf},
    {.device = 0x1517, .generation = Generation::Hamli, .media = Media::Backplane, .vfDevice = kHamliVf},
    {.device = 0x151C, .generation = Generation::Hamli, .media = Media::Copper, .vfDevice = kHamliVf},
    {.device = 0x1529, .generation = Generation::Hamli, .media = Media::Fiber, .vfDevice = kHamliVf},
    {.device = 0x152A, .generation = Generation::Hamli, .media = Media::Backplane, .vfDevice = kHamliVf},
    {.device = 0x154A, .generation = Generation::Hamli, .media = Media::Fiber, .vfDevice = kHamliVf},
    {.device = 0x154D, .generation = Generation::Hamli, .media = Media::Fiber, .vfDevice = kHamliVf},
    {.device = 0x154F, .generation = Generation::Hamli, .media = Media::Fiber, .vfDevice = kHamliVf},
    {.device = 0x1557, .generation = Generation::Hamli, .media = Media::Fiber, .vfDevice = kHamliVf},
    {.device = 0x1558, .generation = Generation::Hamli, .media = Media::Fiber, .vfDevice = kHamliVf},
    {.device = 0x155D, .generation = Generation::Hamli, .media = Media::Fiber, .vfDevice = kHamliVf},
    {.device = 0xF0C4, .generation = Generation::Hamli, .media = Media::Firmware, .vfDevice = kHamliVf},
    {.device = 0x1512, .generation = Generation::Bolsk, .media = Media::Copper, .vfDevice = kBolskVf},
    {.device = 0x1528, .generation = Generation::Bolsk, .media = Media::Copper, .vfDevice = kBolskVf},
    {.device = 0x155C, .generation = Generation::Bolsk, .media = Media::Copper, .vfDevice = kBolskVf},
    {.device = 0x1560, .generation = Generation::Bolsk, .media = Media::Copper, .vfDevice = kBolskVf},
    {.device = 0xF0C2, .generation = Generation::Bolsk, .media = Media::Firmware, .vfDevice = kBolskVf},
    {.device = 0x1562, .generation = Generation::Cundo, .media = Media::Copper, .vfDevice = kCundoVf},
    {.device = 0x1563, .generation = Generation::Cundo, .media = Media::Copper, .vfDevice = kCundoVf},
    {.device = 0xF0C6, .generation = Generation::Cundo, .media = Media::Firmware, .vfDevice = kCundoVf},
    {.device = 0xF0C7, .generation = Generation::Cundo, .media = Media::Firmware, .vfDevice = kCundoVf},
};

// The row of a device of the table; null for any other device.
inline const DeviceDefaults *DefaultsOf(uint16_t device) {
  for (const DeviceDefaults &row : kDevices)
    if (row.device == device) return &row;
  return nullptr;
}

}  // namespace sim::nic::tengig
