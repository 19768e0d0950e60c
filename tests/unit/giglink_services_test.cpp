// The gigabit module's register services through the layer: the
// configuration-window access, statistics, host commands, the PHY value
// filter, the pluggable module's bytes and the part number.
#include <vector>

#include "adapters/gigabit/corla_counters.h"
#include "adapters/gigabit/corla_csr.h"
#include "adapters/gigabit/shared/quon_nvm.h"
#include "giglink_open.h"
#include "testbed_accounting.h"

namespace {

using giglink::Open;
using testbed::Outstanding;

constexpr uint32_t kStatusRegister = 0x00008;

// Reads register 0x5400 through two separate opens, flags 0 and then flags 0x1, and expects the
// same value, so the flags-0 read is the reference for the window.
TEST(GigLinkCsrWindow, TheConfigurationWindowReachesTheRegisters) {
  uint32_t viaMemory = 0;
  {
    // The inner scope ends this adapter before the second one opens; only the value it read is
    // carried on.
    Open memory(0x1521, 0);
    ASSERT_EQ(memory.status, 0u);
    ASSERT_EQ(ZylReadMacRegister32(memory.handle, 0x5400, &viaMemory), 0u);
  }

  Open a(0x1521, 0x1);
  ASSERT_EQ(a.status, 0u);
  EXPECT_EQ(a.handle->RegisterBase, 0u);  // no BAR is mapped
  EXPECT_EQ(a.handle->Operations.ReadMacRegister32, _ZylReadMacRegisterViaConfigSpace);
  EXPECT_EQ(a.handle->Operations.CheckCsrConfigSpaceAccess, _ZylCorlaCheckCsrConfigSpaceAccess);
  EXPECT_EQ(a.handle->CsrWindow.AddressIndex, 38u);
  EXPECT_EQ(a.handle->CsrWindow.DataIndex, 39u);
  uint32_t value = 0;
  ASSERT_EQ(ZylReadMacRegister32(a.handle, 0x5400, &value), 0u);
  EXPECT_EQ(value, viaMemory);
  // Writes reach the register file through the window too.
  ASSERT_EQ(ZylWriteMacRegister32(a.handle, 0x0170, 0x1234), 0u);
  EXPECT_EQ(a.f().Peek(0x0170), 0x1234u);
  // Starting the adapter has to work with no BAR mapped, so its register traffic must also go
  // through the replaced accessors.
  EXPECT_EQ(ZylStartAdapter(a.handle), 0u);
}

TEST(GigLinkCsrWindow, ControllersWithoutTheWindowAreRefused) {
  // MAC ids 20 and 62: the memory accessors stay, slot 289 stays empty,
  // and the open fails without leaving anything allocated once released.
  for (uint16_t device : {0x105E, 0x10C9}) {
    // The snapshot comes before the open and the comparison after the inner scope, so whatever the
    // failed open allocated has to be gone by then.
    Outstanding before = Outstanding::Now();
    {
      Open a(device, 0x1);
      EXPECT_EQ(a.status, ZylStatusAdapterInitFailed()) << std::hex << device;
      // A failed open still hands back a handle. Callers must not take a non-null handle for
      // success, and it still has to be released.
      EXPECT_NE(a.handle, nullptr);
    }
    EXPECT_EQ(testbed::LeakReport(before, Outstanding::Now()), "");
  }
  // Asked directly, a chipset LAN without the window answers false.
  Open lan(0x10F5, 0);
  ASSERT_EQ(lan.status, 0u);
  ASSERT_TRUE(_ZylCorlaIsChipsetLan(lan.handle->MacType));
  EXPECT_FALSE(_ZylCorlaCheckCsrConfigSpaceAccess(lan.handle));
}

TEST(GigLinkCsrWindow, AStatusOfAllOnesOrZeroIsNoAnswer) {
  Open a(0x1521, 0x1);
  ASSERT_EQ(a.status, 0u);
  // All ones is what a PCI read returns when no device answers, so neither it nor zero may count
  // as a live status.
  for (uint32_t dead : {0xFFFFFFFFu, 0u}) {
    a.f().Poke(kStatusRegister, dead);
    EXPECT_FALSE(_ZylCorlaCheckCsrConfigSpaceAccess(a.handle)) << std::hex << dead;
  }
  // An ordinary status value turns the same check true on the same adapter, so the refusals above
  // came from the value and left nothing behind.
  a.f().Poke(kStatusRegister, 0x80080783u);
  EXPECT_TRUE(_ZylCorlaCheckCsrConfigSpaceAccess(a.handle));
}

}  // namespace

namespace {

// 672 bytes hold 84 counters of 8 bytes, so valid counter indexes run from 0 to 83.
constexpr uint32_t kStatisticsBytes = 672;

// Builds the little-endian 64-bit counter byte by byte, highest first, whatever the host's byte
// order. Counter 2, for example, comes from bytes 16 to 23. The index is not checked here, so it
// must stay below 84.
uint64_t Counter(const std::vector<uint8_t> &block, uint32_t index) {
  uint64_t value = 0;
  for (int b = 7; b >= 0; --b) value = value << 8 | block[8 * index + b];
  return value;
}

TEST(GigLinkStatistics, RegistersFeedTheirCountersByMacId) {
  // A register may appear in two rows with different counters: one row shows where the value
  // lands, the other that it does not land in the neighbour. Each row opens its own adapter, so no
  // count carries over.
  struct {
    uint16_t device;
    uint32_t reg;
    uint32_t value;
    uint32_t counter;
    uint64_t expected;
  } cases[] = {
      {0x10C9, 0x4008, 5, 2, 5},            // every MAC id
      {0x10C9, 0x403C, 9, 64, 9},           // 60 and above: counter 64 ...
      {0x10C9, 0x403C, 9, 13, 0},           // ... not 13
      {0x105E, 0x403C, 9, 13, 9},           // 3 to 59: counter 13
      {0x105E, 0x4104, 4, 67, 0},           // below 60: no counter 67
      {0x10C9, 0x4104, 4, 67, 4},
      {0x10C9, 0x40FC, 7, 53, 7},           // read once for 53 ...
      {0x10C9, 0x40FC, 7, 66, 0},           // ... and again, cleared, for 66
      {0x1533, 0x4034, 3, 11, 0},           // MAC id 68 has no counter 11
      {0x10C9, 0x4034, 3, 11, 3},
      {0x1004, 0x40B4, 6, 37, 0},           // below 7: no counter 37
      {0x105E, 0x40B4, 6, 37, 6},
  };
  for (auto &c : cases) {
    Open a(c.device, 0);
    ASSERT_EQ(a.status, 0u) << std::hex << c.device;
    a.f().Poke(c.reg, c.value);
    // The 0xEE fill gives the rows expecting 0 their meaning: a counter the call left unwritten
    // would read as 0xEEEEEEEEEEEEEEEE, not 0.
    std::vector<uint8_t> block(kStatisticsBytes, 0xEE);
    ASSERT_EQ(ZylGetStatistics(a.handle, block.data(), kStatisticsBytes), 0u);
    EXPECT_EQ(Counter(block, c.counter), c.expected) << std::hex << c.device << " " << c.reg;
  }
}

TEST(GigLinkStatistics, PairsAccumulationAndShortBuffers) {
  Open a(0x10C9, 0);
  ASSERT_EQ(a.status, 0u);
  std::vector<uint8_t> block(kStatisticsBytes);
  a.f().Poke(0x4088, 0xFFFFFFFFu);
  a.f().Poke(0x408C, 2);
  a.f().Poke(0x4008, 5);
  ASSERT_EQ(ZylGetStatistics(a.handle, block.data(), kStatisticsBytes), 0u);
  EXPECT_EQ(Counter(block, 30), 0x2FFFFFFFFull);  // low + high x 2^32
  EXPECT_EQ(a.f().Peek(0x4008), 0u);               // the hardware counter cleared on read
  // A short buffer gets nothing, but the counters still move on.
  a.f().Poke(0x4008, 3);
  // One byte short is enough to be refused, and the fill shows whether anything was copied.
  std::vector<uint8_t> shortBlock(kStatisticsBytes - 1, 0xEE);
  EXPECT_EQ(ZylGetStatistics(a.handle, shortBlock.data(), kStatisticsBytes - 1), ZylStatusNotEnoughSpace());
  EXPECT_EQ(shortBlock[0], 0xEE);
  EXPECT_EQ(ZylGetStatistics(a.handle, nullptr, kStatisticsBytes), 1u);
  ASSERT_EQ(ZylGetStatistics(a.handle, block.data(), kStatisticsBytes), 0u);
  // 5 from the first read plus 3 collected during the refused short call makes 8; losing the
  // refused call's share would leave 5.
  EXPECT_EQ(Counter(block, 2), 8u);
  // Clearing zeroes the block and the controller's counters (through the
  // generation's clearing, installed here as a generation would).
  a.hw()->mac.ops.clear_hw_cntrs = quon_clear_hw_cntrs_base_generic;
  // Leaves 4 waiting in the hardware while the block holds 8. If just the block were cleared the
  // next read would give 4, and if just the hardware were, 8.
  a.f().Poke(0x4008, 4);
  ASSERT_EQ(ZylClearStatistics(a.handle), 0u);
  ASSERT_EQ(ZylGetStatistics(a.handle, block.data(), kStatisticsBytes), 0u);
  EXPECT_EQ(Counter(block, 2), 0u);
  EXPECT_EQ(Counter(block, 30), 0u);
}

TEST(GigLinkHostCommand, ChecksummedCommandsReachTheFirmware) {
  uint8_t header[4] = {0x2F, 0, 0, 0};
  // The checksum brings the byte sum to zero modulo 256: 0x2F + 0xD1 = 0x100.
  EXPECT_EQ(_ZylCorlaHostCommandChecksum(header, 4), 0xD1);

  Open a(0x10C9, 0, "gigabit.manageability = 1\n");
  ASSERT_EQ(a.status, 0u);
  quon_hw *hw = a.hw();
  // Without the manageability subsystem there is no one to answer.
  hw->mac.mng_subsystem_present = false;
  EXPECT_EQ(_ZylCorlaSendHostCommand(a.handle, 0x2F), ZylStatusOf(0x201C, "Host interface command failure"));
  hw->mac.mng_subsystem_present = true;
  hw->mac.mng_firmware_present = true;
  ASSERT_EQ(_ZylCorlaSendHostCommand(a.handle, 0x2F), 0u);
  // This is a reference to the model's own list, so clearing it below empties the model's record
  // and later commands show up through it.
  auto &commands = sim::nic::gigabit::StateOf(a.f()).commands;
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back().id, 0x2F);
  EXPECT_TRUE(commands.back().checksumGood);
  commands.clear();
  ASSERT_EQ(_ZylCorlaSendHostCommandSequence(a.handle), 0u);
  // The sequence sends two commands and their order matters: 0x00 first, then 0x2F.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].id, 0x00);
  EXPECT_EQ(commands[1].id, 0x2F);
}

TEST(GigLinkHostCommand, AFirmwareThatNeverAnswersFails) {
  Open a(0x10C9, 0, "gigabit.manageability = 1\nfault.gigabit.hicr_stuck = 1\n");
  ASSERT_EQ(a.status, 0u);
  // Both flags are set so that the failure comes from the stuck command register and not from the
  // missing-subsystem case tested above.
  a.hw()->mac.mng_subsystem_present = true;
  a.hw()->mac.mng_firmware_present = true;
  EXPECT_EQ(_ZylCorlaSendHostCommand(a.handle, 0x2F), ZylStatusOf(0x201C, "Host interface command failure"));
  // The sequence answers with the shared code's status of its second command.
  EXPECT_EQ(_ZylCorlaSendHostCommandSequence(a.handle), (ZYL_STATUS)QUON_ERR_HOST_INTERFACE_COMMAND);
}

TEST(GigLinkPhyFilter, FlagsBesideTheValueAreDropped) {
  // The filtered column is the return value, which can be 1 even when the value is unchanged, as
  // for zelp register 22. For m88, register 22 keeps the low 8 bits and register 29 the low 6. For
  // vrek, register 31 is shifted down by 5: 0x03E0 becomes 0x001F.
  struct {
    uint32_t phyType;
    uint16_t reg;
    uint16_t in, out;
    uint8_t filtered;
  } cases[] = {
      {quon_phy_m88, 22, 0xABCD, 0x00CD, 1}, {quon_phy_m88, 29, 0xFFFF, 0x003F, 1},
      {quon_phy_m88, 31, 0xFFE0, 0xFFE0, 0}, {quon_phy_zelp, 22, 0xABCD, 0xABCD, 1},
      {quon_phy_zelp, 31, 0xFFE0, 0xFFE0, 0}, {quon_phy_vrek, 31, 0x03E0, 0x001F, 1},
      {quon_phy_vrek, 22, 0xABCD, 0xABCD, 0},
  };
  Open a(0x10C9, 0);
  ASSERT_EQ(a.status, 0u);
  for (auto &c : cases) {
    a.hw()->phy.type = (quon_phy_type)c.phyType;
    uint16_t value = c.in;
    // The value's address travels as a 64-bit integer and the value is rewritten in place, so the
    // variable must outlive the call.
    EXPECT_EQ(ZylFilterPhyRegisterValue(a.handle, c.reg, (uint64_t)(uintptr_t)&value), c.filtered)
        << c.phyType << " " << c.reg;
    EXPECT_EQ(value, c.out) << c.phyType << " " << c.reg;
  }
  EXPECT_EQ(ZylFilterPhyRegisterValue(a.handle, 31, 0), 1u);  // no value to filter
}

TEST(GigLinkSfp, ModuleBytesOverTheI2cCommandRegister) {
  Open a(0x1521, 0, "gigabit.sfp = 100base-fx\n");
  ASSERT_EQ(a.status, 0u);
  a.f().Poke(0x0018, a.f().Peek(0x0018) | 1u << 25);  // the two-wire interface on
  uint8_t byte = 0;
  ASSERT_EQ(ZylReadSfpModuleByte(a.handle, 0, &byte), 0u);
  EXPECT_EQ(byte, 3);  // a pluggable module
  ASSERT_EQ(ZylReadSfpModuleByte(a.handle, 6, &byte), 0u);
  EXPECT_EQ(byte, 0x20);
  EXPECT_EQ(ZylReadSfpModuleByte(a.handle, 0, nullptr), 1u);
}

TEST(GigLinkSfp, AnEmptyBusFails) {
  Open a(0x1521, 0);
  ASSERT_EQ(a.status, 0u);
  // The interface is switched on as in the module test, leaving the absent module as the
  // difference.
  a.f().Poke(0x0018, a.f().Peek(0x0018) | 1u << 25);
  // A recognisable starting value shows that a failed read leaves the caller's byte alone.
  uint8_t byte = 0x5A;
  EXPECT_EQ(ZylReadSfpModuleByte(a.handle, 0, &byte), ZylStatusOf(0x100A, "SFP EEPROM access failed."));
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(ZylWriteSfpModuleByte(a.handle, 0x80, 1), ZylStatusOf(0x100A, "SFP EEPROM access failed."));
}

TEST(GigLinkPartNumber, TheNumberFromTheNvmAndBuffersTooSmall) {
  Open a(0x105E, 0);
  ASSERT_EQ(a.status, 0u);
  // The register-driven NVM read a generation installs.
  quon_hw *hw = a.hw();
  // These NVM fields are set by hand before the read; a word size of 64 covers words 8 and 9.
  hw->nvm.type = quon_nvm_flash_hw;
  hw->nvm.word_size = 64;
  hw->nvm.ops.read = quon_read_nvm_eerd;
  char text[16] = {};
  uint32_t size = sizeof(text);
  ASSERT_EQ(ZylReadPbaString(a.handle, (uint8_t *)text, &size), 0u);
  EXPECT_STREQ(text, "123456-078");  // words 8 and 9 of the factory image
  // The text has 10 characters and needs 11 bytes with its terminator, so 10 is one too few. The
  // size goes in as the capacity and comes back as the size needed.
  size = 10;
  EXPECT_EQ(ZylReadPbaString(a.handle, (uint8_t *)text, &size), ZylStatusNotEnoughSpace());
  EXPECT_EQ(size, 11u);
}

TEST(GigLinkPartNumber, NoNvmNoNumber) {
  Open a(0x1532, 0);
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(a.handle->MacType, 69u);
  char text[8] = {};
  uint32_t size = sizeof(text);
  ASSERT_EQ(ZylReadPbaString(a.handle, (uint8_t *)text, &size), 0u);
  EXPECT_STREQ(text, "N/A");
  // "N/A" needs 4 bytes with its terminator, so the placeholder follows the same size rule as a
  // real number.
  size = 3;
  EXPECT_EQ(ZylReadPbaString(a.handle, (uint8_t *)text, &size), ZylStatusNotEnoughSpace());
  EXPECT_EQ(size, 4u);
}

TEST(GigLinkMedia, PhyMediaTypeAndLinkCapabilities) {
  Open a(0x10C9, 0);
  ASSERT_EQ(a.status, 0u);
  EXPECT_EQ(ZylGetPhyMediaType(a.handle), 2u);  // no pluggable module
  // The media type is set by hand after the first query, so the capabilities below are those of a
  // copper port.
  a.hw()->phy.media_type = quon_media_type_copper;
  uint32_t caps = 0;
  ASSERT_EQ(ZylGetLinkCapabilities(a.handle, &caps), 0u);
  EXPECT_EQ(caps, 0x2Fu);
}

TEST(GigLinkLed, MacId31DrivesItsLedBits) {
  Open a(0x10D3, 0);
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(a.handle->MacType, 31u);
  // Bit 0 is set beforehand to show that the LED call changes just its own bits: on gives 0x1 |
  // 0x404040 = 0x404041, and off returns to 0x1.
  a.f().Poke(0x0E00, 0x1);
  ASSERT_EQ(ZylSetLed(a.handle, 1), 0u);
  EXPECT_EQ(a.f().Peek(0x0E00), 0x404041u);
  ASSERT_EQ(ZylSetLed(a.handle, 0), 0u);
  EXPECT_EQ(a.f().Peek(0x0E00), 0x1u);
}

}  // namespace
