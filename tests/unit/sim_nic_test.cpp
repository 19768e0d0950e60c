// The board's network functions: ids from board.ini and a register file
// behind BAR 0.
#include <gtest/gtest.h>

#include "pal_board.h"
#include "platform/sim/board.h"
#include "src/hwbus_i.h"

namespace {

// Puts a network function on the board by a board.ini line and checks that its ids, class and BAR
// come back through the hardware layer's device information, and that BAR 0 leads to a register
// file of the configured size. A second test feeds malformed lines and expects power-on to fail
// with a message naming board.ini.
TEST(SimNic, IdsAndRegisterFile) {
  paltest::Board board;
  board.Start("nic.1 = 5:2.1 1234 5678 1028 018a 03\nnic.register_file_size = 0x1000\n");
  sim::PciFunction *f = sim::FindPciFunction(0, 5, 2, 1);
  ASSERT_NE(f, nullptr);
  ZylDeviceLocation plain = ZylMakePlainLocation(0, 5, 2, 1), location = {};
  ASSERT_EQ(ZylResolvePciLocation(&plain, &location), 0u) << "it has its PCI I/O instance";
  ZYL_DEVICE device;
  ASSERT_EQ(ZylGetDeviceInformation(&location, &device), 0u);
  EXPECT_EQ(device.VendorId, 0x1234);
  EXPECT_EQ(device.DeviceId, 0x5678);
  EXPECT_EQ(device.SubsystemVendorId, 0x1028);
  EXPECT_EQ(device.SubsystemId, 0x018A);
  EXPECT_EQ(device.RevisionId, 3);
  EXPECT_EQ(+device.Class, 0x02u);
  ASSERT_EQ(+device.BarCount, 1u);
  EXPECT_EQ(+device.Bars[0].Address, 0xD2000000u);

  // The last doubleword of the 0x1000-byte file, at 0x1000 - 4; the next address must already be
  // unanswered.
  PhysWrite32(0xD2000FFC, 0xCAFEF00D);
  EXPECT_EQ(PhysRead32(0xD2000FFC), 0xCAFEF00Du);
  EXPECT_EQ(PhysRead32(0xD2001000), 0xFFFFFFFFu) << "nothing past the register file";
}

TEST(SimNic, BadLinesStopTheBoard) {
  for (const char *ini : {"nic.0 = 3:0.0 8086\n", "nic.0 = 3:40.0 8086 1048\n", "nic.register_file_size = 0x1800\n",
                          "nic.0.sriov = 0 10ca\n", "nic.0.sriov = 4\n", "nic.0.sriov = 4 10ca 80\n"}) {
    paltest::Board board;
    // Overwrites the board's own file, so that PowerOn can be called directly and its failure
    // inspected.
    std::ofstream(board.File("board.ini"), std::ios::trunc) << ini;
    std::string error;
    EXPECT_FALSE(sim::PowerOn(board.File(""), &error)) << ini;
    EXPECT_NE(error.find("board.ini"), std::string::npos) << error;
  }
}

}  // namespace
