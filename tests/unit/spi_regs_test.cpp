// The quiet controller set-up and the register queries, against the
// simulated SPI controller.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/spi_board.h"
#include "tool/spi/controller.h"
#include "tool/spi/descriptor.h"
#include "tool/spi/spiregs.h"

namespace {

using spitest::kBar;
using spitest::kFlashSize;

constexpr uint32_t kLowerVscc = 0x0000A1B2;
constexpr uint32_t kUpperVscc = 0x0000C3D4;

class SpiRegs : public spitest::SpiBoard {
 protected:
  void SetUp() override {
    spitest::SpiBoard::SetUp();
    ResetSpiRegisterCaches();
    // These are the values of kLowerVscc and kUpperVscc as ini text; the two must be changed
    // together. Start does not add them by itself: a test that checks the VSCC registers puts them
    // in front of its own ini lines.
    VsccKeys = "spi.vscc_lower = 0x0000A1B2\nspi.vscc_upper = 0x0000C3D4\n";
  }
  // A flash without a descriptor: every byte erased.
  void BlankFlash(uint32_t size = kFlashSize) { board_.flash.assign(size, 0xFF); }

  struct Quiet {
    int32_t count;
    uint32_t boundary, firstSize;
    std::string output;
  };
  Quiet RunQuiet() {
    // The outputs start at 0xDEAD because 0 is a valid boundary: a set-up that wrote nothing would
    // otherwise look like one that found no boundary.
    Quiet q{0, 0xDEAD, 0xDEAD, ""};
    StartCapture();
    q.count = SpiControllerInitQuiet(kBar, &q.boundary, &q.firstSize, 16);
    q.output = Captured();
    return q;
  }
  uint32_t Reg(uint32_t offset) { return SpiReadRegister(offset); }

  std::string VsccKeys;
};

TEST_F(SpiRegs, QuietSetUpTakesTheLayoutFromTheDescriptor) {
  struct Case {
    const char *what;
    std::string ini;
    int32_t count;
    uint32_t boundary, firstSize, total;
    uint32_t vscc0, vscc1;
  } cases[] = {
      {"one chip", "", 1, 0, kFlashSize, kFlashSize, kUpperVscc, 0},
      {"two chips of one kind share the upper VSCC", "flash.second_chip = 0x100000,0x5A4014\n", 2, 0, kFlashSize,
       2 * kFlashSize, kUpperVscc, kUpperVscc},
      {"a second chip of another kind takes the lower VSCC above the boundary",
       "flash.second_chip = 0x80000,0x5A4013\n", 2, kFlashSize / 4096, kFlashSize, kFlashSize + 0x80000, kUpperVscc,
       kLowerVscc},
  };
  for (const Case &c : cases) {
    Start(VsccKeys + c.ini);
    Quiet q = RunQuiet();
    EXPECT_EQ(q.count, c.count) << c.what;
    // The boundary counts 4 KiB blocks and is nonzero when the chips differ in kind. With a first
    // chip of 0x100000 bytes it is 0x100, and addresses from there up belong to the second chip.
    EXPECT_EQ(q.boundary, c.boundary) << c.what;
    EXPECT_EQ(q.firstSize, c.firstSize) << c.what;
    EXPECT_EQ(g_TotalFlashMemorySize, c.total) << c.what;
    EXPECT_EQ(SpiController.Components[0].JedecId, kJedecIdMark | 0x5A4014) << c.what;
    EXPECT_EQ(SpiController.Components[0].Vscc, c.vscc0) << c.what;
    // With a single chip the second entry must stay 0, so no VSCC value is left for a chip that is
    // not there.
    EXPECT_EQ(SpiController.Components[1].Vscc, c.vscc1) << c.what;
    EXPECT_EQ(SpiController.HardwareSequencing, 1) << c.what;
    EXPECT_EQ(SpiController.GuardedCycles, 1) << c.what;
    EXPECT_EQ(q.output, "") << c.what;
    // Each case needs a fresh board, so the old one is powered off and forgotten before the next
    // Start.
    sim::PowerOff();
    Forget();
  }
}

TEST_F(SpiRegs, QuietSetUpWithoutADescriptor) {
  struct Case {
    const char *what;
    std::string ini;
    int32_t count;
    int32_t hardwareSequencing;
    bool programmed;
  } cases[] = {
      {"unlocked: the menu is programmed for software sequencing", "spi.lockdown = 0\n", 1, 0, true},
      {"locked with a usable menu: software sequencing", "", 1, 0, false},
      {"locked, no usable opcode and no guarded cycles: nothing", "spi.opmenu = 0B 9F D8 05 C7 AB 35 3B\n", 0, 1,
       false},
      // Without a descriptor the erase opcode is unknown: no menu byte,
      // empty or erased, stands for it.
      {"locked, empty slots are no erase opcode", "spi.opmenu = 9F 05 0B D8 00 00 00 00\n", 0, 1, false},
      {"locked, erased slots are no erase opcode", "spi.opmenu = 9F 05 0B D8 FF FF FF FF\n", 0, 1, false},
  };
  for (const Case &c : cases) {
    // The flash has to be blank before Start, because DescriptorValid is already settled when
    // Start returns.
    BlankFlash();
    Start(c.ini);
    ASSERT_EQ(SpiController.DescriptorValid, 0) << c.what;
    // The registers are saved before the quiet set-up, so that the locked cases can show it left
    // the menu and its types exactly as they were.
    uint32_t menuLow = Reg(kSpiOpmenu), menuHigh = Reg(kSpiOpmenu + 4), types = Reg(kSpiPreopOptype);
    Quiet q = RunQuiet();
    EXPECT_EQ(q.count, c.count) << c.what;
    EXPECT_EQ(SpiController.HardwareSequencing, c.hardwareSequencing) << c.what;
    if (c.programmed) {
      // Program (write with address) in slot 0, read (read with address) in
      // slot 1, read status in slot 6, and no prefix opcodes.
      EXPECT_EQ(Reg(kSpiOpmenu) & 0xFFFF, 0x0302u) << c.what;
      // The high register holds slots 4 to 7, one byte each, so slot 6 is its third byte and needs
      // a shift of 16.
      EXPECT_EQ((Reg(kSpiOpmenu + 4) >> 16) & 0xFF, 0x05u) << c.what;
      EXPECT_EQ(Reg(kSpiPreopOptype) & 0xFFFF, 0u) << c.what;
      // The types sit above the 16 bits of prefix opcodes, two bits a slot: 3 for slot 0 and 2 for
      // slot 1 make 3 | 8 = 0xB.
      EXPECT_EQ((Reg(kSpiPreopOptype) >> 16) & 0xF, 3u | 2u << 2) << c.what;
    } else {
      EXPECT_EQ(Reg(kSpiOpmenu), menuLow) << c.what;
      EXPECT_EQ(Reg(kSpiOpmenu + 4), menuHigh) << c.what;
      EXPECT_EQ(Reg(kSpiPreopOptype), types) << c.what;
    }
    sim::PowerOff();
    Forget();
  }
}

TEST_F(SpiRegs, QuietSetUpReportsAFirstChipThatDoesNotAnswer) {
  // Five failed id reads at the normal start-up, five more in the quiet one.
  Start("fault.spi.id_fail = 10\n");
  Quiet q = RunQuiet();
  EXPECT_EQ(q.count, 0);
  // The failed set-up must also drop the size and the chip count, or later code would go on with a
  // flash that does not answer.
  EXPECT_EQ(g_TotalFlashMemorySize, 0u);
  EXPECT_EQ(SpiController.ComponentCount, 0u);
  // Quiet does not cover errors: a failure is still printed, unlike the successful set-ups above,
  // whose output is empty.
  EXPECT_NE(q.output.find("Error 341: "), std::string::npos) << q.output;
}

TEST_F(SpiRegs, GuardedCycleNeedsTheGuard) {
  Start();
  uint8_t b[4] = {};
  EXPECT_EQ(SpiGuardedCycle(0x10, b, 4, kSpiCycleRead, 0, 0), 0);
  // The descriptor signature lies at 0x10, so these four bytes show that the cycle really read the
  // flash and did not just return 0.
  EXPECT_EQ(ReadLe32(b), 0x0FF0A55Au);
  // Clearing the flag by hand is enough for the same call to be refused, with status 1 and a
  // message.
  SpiController.GuardedCycles = 0;
  StartCapture();
  EXPECT_EQ(SpiGuardedCycle(0x10, b, 4, kSpiCycleRead, 0, 0), 1);
  EXPECT_NE(Captured().find("the OPMENU register does not contain the correct command! Cannot access the flash!\n"),
            std::string::npos);
}

TEST_F(SpiRegs, OpcodeMenuSlots) {
  Start("spi.opmenu = 06 50 02 03 06 01 20 50\n");
  // The erase opcode belongs to the chip and is not fixed. It is checked first because the Erase
  // slot expected below, 6, is where 0x20 stands in this menu.
  ASSERT_EQ(SpiController.Components[0].EraseOpcode, 0x20);
  EXPECT_EQ(FindOpMenuSlot(0x06), 0u) << "the first match";
  EXPECT_EQ(FindOpMenuSlot(0xD8), 0xFFu);
  // This call also fills SpiOpMenu, so it must come before the slot checks. It keeps the last
  // match, while FindOpMenuSlot returns the first: 06 stands in slots 0 and 4, giving 4 here and 0
  // there.
  EXPECT_EQ(IsOpMenuUsable(), 1);
  EXPECT_EQ(SpiOpMenu.PageProgram, 2);
  EXPECT_EQ(SpiOpMenu.Read, 3);
  EXPECT_EQ(SpiOpMenu.Erase, 6);
  EXPECT_EQ(SpiOpMenu.WriteStatus, 5);
  EXPECT_EQ(SpiOpMenu.WriteEnable, 4) << "the last match";
  EXPECT_EQ(SpiOpMenu.EnableWriteStatus, 7) << "the last match";
  sim::PowerOff();
  Start("spi.opmenu = 00 0B 9F D8 05 C7 00 00\n");
  EXPECT_EQ(IsOpMenuUsable(), 0);
  // 0xFF marks an opcode the menu lacks. The menu has 0B but no 03, and 0B does not count as the
  // read opcode.
  EXPECT_EQ(SpiOpMenu.Read, 0xFF);
}

TEST_F(SpiRegs, ComponentCursorWalksAndWraps) {
  Start("flash.second_chip = 0x80000,0x5A4013\n");
  ASSERT_EQ(RunQuiet().count, 2);
  uint32_t id = 0, size = 0, vscc = 0;
  struct Step {
    uint32_t index, result, id, size;
  } steps[] = {
      {0, 1, 0x5A4014, kFlashSize}, {0, 2, 0x5A4013, 0x80000}, {0, 0, 0, 0},   {0, 1, 0x5A4014, kFlashSize},
      {2, 2, 0x5A4013, 0x80000},    {1, 1, 0x5A4014, kFlashSize}, {3, 0, 0, 0},
  };
  // Index 0 asks for the next chip: it gives 1, then 2, then 0 for the end, and then starts again
  // at 1. An index from 1 up names a chip directly, and 3 gives 0 because there are two chips.
  for (const Step &s : steps) {
    id = size = 0;
    vscc = 0x1234;
    EXPECT_EQ(SpiGetComponentInfo(s.index, &id, &size, &vscc), s.result) << s.index;
    if (s.result == 0) continue;
    EXPECT_EQ(id, s.id);
    EXPECT_EQ(size, s.size);
    EXPECT_EQ(vscc, 0x20052005u) << "from the descriptor's VSCC table";
  }
  // A null output makes the call return 0, the same as the end of the walk.
  EXPECT_EQ(SpiGetComponentInfo(1, nullptr, &size, &vscc), 0u);
  // An id the descriptor's table lacks leaves the VSCC output alone.
  SpiController.DescriptorVsccCount = 0;
  vscc = 0x1234;
  EXPECT_EQ(SpiGetComponentInfo(1, &id, &size, &vscc), 1u);
  EXPECT_EQ(vscc, 0x1234u);
}

TEST_F(SpiRegs, ProtectedRanges) {
  std::string ini;
  for (int i = 0; i < 5; i++)
    ini += "spi.protected_range" + std::to_string(i) + " = 0x8" + std::to_string(i) + "0" + std::to_string(i) +
           "0010\n";  // write-protected, limit 0x0n0n, base 0x10
  // For i = 1 the text is 0x81010010: the top bit protects against writes, the limit is 0x0101 and
  // the base 0x0010. A different limit in each register shows which one was read.
  Start(ini);
  uint32_t base = 0, limit = 0;
  for (uint32_t expected : {2u, 3u, 4u, 5u, 6u}) {
    ASSERT_EQ(SpiGetProtectedRange(0, &base, &limit), expected);
    // The walk numbers the first protected range 2, so subtracting 2 gives the i that built the
    // register.
    uint32_t n = expected - 2;
    EXPECT_EQ(limit, 0x0000u | n << 8 | n) << n;
    EXPECT_EQ(base, 0x0010u) << n;
  }
  EXPECT_EQ(SpiGetProtectedRange(0, &base, &limit), 0u);
  EXPECT_EQ(SpiGetProtectedRange(0, &base, &limit), 0u) << "the cursor is never reset";
  // Index 3 reads the register at 0x8C: the third protected range.
  EXPECT_EQ(SpiGetProtectedRange(3, &base, &limit), 3u);
  EXPECT_EQ(limit, 0x0202u);
  EXPECT_EQ(SpiGetProtectedRange(6, &base, &limit), 0u);
  EXPECT_EQ(SpiGetProtectedRange(1, nullptr, &limit), 0u);
}

TEST_F(SpiRegs, LockOverrideAndVsccQueries) {
  Start(VsccKeys + "spi.strap_override = 1\n");
  EXPECT_EQ(SpiIsDescriptorOverrideSet(kBar), 1);
  // This comes first on purpose: the call without a base must not cache its 0, or the next one
  // could not return 1.
  EXPECT_EQ(SpiIsLockedDown(0), 0) << "nothing read without a base address";
  EXPECT_EQ(SpiIsLockedDown(kBar), 1);
  EXPECT_EQ(SpiIsLockedDownCopy(0), 0) << "each query keeps its own cache";
  EXPECT_EQ(SpiIsLockedDownCopy(kBar), 1);
  uint32_t out = 0;
  // The upper register fills the high half and the lower one the low half: 0xC3D4 and 0xA1B2 give
  // 0xC3D4A1B2.
  EXPECT_EQ(SpiGetVsccRegisters(&out), 0xC3D4A1B2u);
  EXPECT_EQ(out, 0xC3D4A1B2u);
  sim::PowerOff();
  board_.state.clear();
  Start("spi.lockdown = 0\n");
  EXPECT_EQ(SpiIsDescriptorOverrideSet(kBar), 0);
  // The board is now unlocked, yet the answer stays 1, while the override query above follows the
  // new board. A test that needs a fresh lock answer depends on the cache reset in SetUp.
  EXPECT_EQ(SpiIsLockedDown(kBar), 1) << "cached from the first read";
}

}  // namespace
