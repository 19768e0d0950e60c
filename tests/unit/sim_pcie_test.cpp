// PCI Express bridges, slots and functions of the board: their lines in
// board.ini, their register rules, and slot power on the virtual clock.
#include <gtest/gtest.h>

#include <string>

#include "sim_board.h"

using simtest::Board;

namespace {

constexpr uint16_t kExp = 0x50;
constexpr uint16_t kDeviceControl = kExp + 0x08, kDeviceStatus = kExp + 0x0A, kSlotCapabilities = kExp + 0x14,
                   kSlotControl = kExp + 0x18, kSlotStatus = kExp + 0x1A;

uint32_t Read(uint8_t bus, uint8_t device, uint16_t offset, int size = 4) {
  return sim::PciConfigRead(0, bus, device, 0, offset, size);
}
void Write(uint8_t bus, uint8_t device, uint16_t offset, int size, uint32_t value) {
  sim::PciConfigWrite(0, bus, device, 0, offset, size, value);
}

TEST(SimPcie, BadLinesStopTheBoard) {
  const char *lines[] = {
      "pcie.bridge.0 = 0:1c.0 2\n",                     // no subordinate bus
      "pcie.bridge.0 = 0:1c.0 3 2\n",                   // subordinate below secondary
      "pcie.bridge.0 = 2:0.0 2 2\n",                    // secondary not below the bridge
      "pcie.bridge.0 = 0:1c.0 2 2 slot=8192\n",         // slot number too large
      "pcie.bridge.0 = 0:1c.0 2 2 hotplug\n",           // slot feature without a slot
      "pcie.bridge.0 = 0:1c.0 2 2 slot=1 payload=6\n",  // payload field too large
      "pcie.bridge.0 = 0:1c.0 2 2 slot=1 fast\n",
      "pcie.function.0 = 3:0.8\n",
      "pcie.function.0 = 3:0.0 slot=1\n",
  };
  for (const char *ini : lines) {
    Board board;
    std::string error;
    EXPECT_FALSE(board.PowerOn(ini, &error)) << ini;
    EXPECT_NE(error.find("board.ini"), std::string::npos) << error;
  }
}

TEST(SimPcie, RegisterRules) {
  Board board;
  ASSERT_TRUE(board.PowerOn("pcie.bridge.0 = 0:1c.0 2 2 slot=3 hotplug payload=2\npcie.function.0 = 2:0.0\n"));
  EXPECT_EQ(Read(0, 0x1C, 0), 0x7AB88086u);
  EXPECT_EQ(Read(0, 0x1C, 0x08) >> 8, 0x060400u);
  EXPECT_EQ(Read(0, 0x1C, 0x18) & 0xFFFFFF, 0x020200u);
  EXPECT_EQ(Read(0, 0x1C, 0x34, 1), 0x40u);
  EXPECT_EQ(Read(0, 0x1C, 0x41, 1), (uint32_t)kExp);
  EXPECT_EQ(Read(0, 0x1C, kExp + 2, 2), 0x0142u);  // version 2, root port, slot implemented
  EXPECT_EQ(Read(0, 0x1C, kSlotCapabilities), 3u << 19 | 0x40);
  EXPECT_EQ(Read(0, 0x1C, kDeviceControl, 2), 0x40u);
  EXPECT_EQ(Read(2, 0, kExp + 2, 2), 0x0002u);  // an endpoint
  EXPECT_EQ(Read(2, 0, 0), 0x10D38086u);

  // Identity and capabilities stay; control is storage; status bits clear
  // where ones are written, and presence detect stays.
  Write(0, 0x1C, 0x00, 4, 0);
  Write(0, 0x1C, kSlotCapabilities, 4, 0);
  Write(0, 0x1C, 0x19, 1, 7);
  EXPECT_EQ(Read(0, 0x1C, 0), 0x7AB88086u);
  EXPECT_EQ(Read(0, 0x1C, kSlotCapabilities), 3u << 19 | 0x40);
  EXPECT_EQ(Read(0, 0x1C, 0x19, 1), 7u);
  sim::FindPciFunction(0, 0, 0x1C, 0)->config[kDeviceStatus] = 0x0F;
  Write(0, 0x1C, kDeviceControl, 4, 0x00050020);
  EXPECT_EQ(Read(0, 0x1C, kDeviceControl), 0x000A0020u);
  sim::FindPciFunction(0, 0, 0x1C, 0)->config[kSlotStatus] |= 0x08;
  Write(0, 0x1C, kSlotStatus, 2, 0xFFFF);
  EXPECT_EQ(Read(0, 0x1C, kSlotStatus, 2), 0x40u);
  // Without a power controller or an indicator their control bits read 0.
  Write(0, 0x1C, kSlotControl, 2, 0x0720);
  EXPECT_EQ(Read(0, 0x1C, kSlotControl, 2), 0x0020u);
  EXPECT_EQ(Read(2, 0, 0), 0x10D38086u);
  // Past the capabilities the space is storage, up to its last byte.
  Write(2, 0, 0xFFC, 4, 0xCAFEF00D);
  EXPECT_EQ(Read(2, 0, 0xFFC), 0xCAFEF00Du);
}

TEST(SimPcie, SlotPowerOnTheVirtualClock) {
  Board board;
  ASSERT_TRUE(board.PowerOn("pcie.bridge.0 = 0:1c.0 2 3 slot=1 hotplug power indicator\n"
                            "pcie.bridge.1 = 2:0.0 3 3\n"
                            "nic.0 = 3:0.0 8086 10d3\n"));
  EXPECT_EQ(Read(0, 0x1C, kSlotControl, 2), 0x0100u);  // indicator on, power on
  Write(3, 0, 0x40, 4, 0x12345678);

  Write(0, 0x1C, kSlotControl, 2, 0x0700);  // indicator off, power off
  EXPECT_EQ(Read(3, 0, 0), 0xFFFFFFFFu);
  Write(3, 0, 0x40, 4, 0);                 // dropped
  EXPECT_EQ(Read(2, 0, 0), 0x7AB88086u);   // bridges stay powered
  EXPECT_EQ(Read(0, 0x1C, kSlotStatus, 2) & 0x40, 0x40u);

  Write(0, 0x1C, kSlotControl, 2, 0x0300);  // power on: the link trains first
  EXPECT_EQ(Read(3, 0, 0), 0xFFFFFFFFu);
  sim::AdvanceNanoseconds(99ull * 1000 * 1000);
  EXPECT_EQ(Read(3, 0, 0), 0xFFFFFFFFu);
  sim::AdvanceNanoseconds(1ull * 1000 * 1000);
  EXPECT_EQ(Read(3, 0, 0), 0x10D38086u);
  EXPECT_EQ(Read(3, 0, 0x40), 0u);  // as at power-on

  std::vector<std::string> events = sim::Events(), expected = {
      "pcie slot at 0:1c.0 power indicator off", "pcie slot at 0:1c.0 power off", "pcie slot at 0:1c.0 power on"};
  std::vector<std::string> slotEvents;
  for (const std::string &e : events)
    if (e.rfind("pcie slot", 0) == 0) slotEvents.push_back(e);
  EXPECT_EQ(slotEvents, expected);
}

}  // namespace
