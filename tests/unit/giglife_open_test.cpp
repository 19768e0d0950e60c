// The gigabit lifecycle's flash and offload steps against the model: the
// flash registers an open sets up or clears, the chipset LAN's flash block
// mapped for its NVM, the NVM set up by the open, the checksum-offload
// mode a reset restores, and the IPsec table release gives back.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "adapters/gigabit/corla_flash.h"
#include "adapters/gigabit/corla_periph.h"
#include "giglink_open.h"
#include "testbed_accounting.h"

namespace {

constexpr uint32_t kNvm = 0x20000000, kFlash = 0x40000000, kTxRx = 0x80000000;
constexpr uint16_t kDiscrete = 0x105E, kSabro = 0x1533, kChipsetLan = 0x10F5, kServer = 0x10C9;
constexpr char kPart[] = "gigabit.nvm_flash = 0xC22415\n";
constexpr ZYL_STATUS kFlashMissing = 0xC86A200D;

TEST(GiglifeOpen, FlashLevelDescribesTheFlashRegistersElseClearsTheFlash) {
  struct Case {
    uint16_t device;
    uint32_t flags;
    uint32_t pins;  // 0: no bit-banged description
    bool softwareInterface;
  } cases[] = {
      {kDiscrete, kFlash, 0x1C, false},
      {kSabro, kFlash, 0x1201C, true},
      {kDiscrete, 0, 0, false},
      {kSabro, 0, 0, false},
  };
  for (const Case &c : cases) {
    giglink::Open o(c.device, c.flags, kPart);
    ASSERT_EQ(o.status, 0u);
    const ZylFlashInfo &flash = o.handle->FlashInfo;
    ZylBitBangSpi lines;
    ZylGetBitBangSpi(o.handle, &lines);
    EXPECT_EQ(lines.ControlRegister, c.pins) << std::hex << c.device << " " << c.flags;
    EXPECT_EQ(flash.BeforeAccess != nullptr, c.pins != 0);
    EXPECT_EQ(flash.SoftwareSequencing[0] != 0, c.softwareInterface);
    if (c.flags & kFlash) continue;
    // No flash level: whatever the BAR search found is forgotten, but
    // where the flash sits is still reported.
    uint32_t cleared = 1;
    memcpy(&cleared, flash.FamilyParameters, sizeof(cleared));
    EXPECT_EQ(flash.FlashId, 0);
    EXPECT_EQ(flash.FlashSize, 0u);
    EXPECT_EQ(flash.PartSize, 0u);
    EXPECT_EQ(flash.Mapped, 0u);
    EXPECT_EQ(cleared, 0u);
    if (c.device == kDiscrete) {
      EXPECT_EQ(flash.Physical, o.f().BarBase(1));
    }
  }
}

// The chipset LAN's NVM is its GbE region of the platform flash: an open
// that wants the NVM maps the flash-controller block before the shared
// code's NVM set-up reads through it, and fails when it cannot.
TEST(GiglifeOpen, ChipsetLanMapsItsFlashBlockForTheNvm) {
  {
    giglink::Open o(kChipsetLan, kNvm | kFlash);
    ASSERT_EQ(o.status, 0u);
    EXPECT_NE(o.handle->FlashInfo.Mapped, 0u);
    EXPECT_EQ((uint64_t)(uintptr_t)o.hw()->flash_reg_base, o.handle->FlashInfo.Mapped);
    EXPECT_EQ(o.handle->FlashInfo.FlashId, 0xA086);
    EXPECT_NE(o.hw()->nvm.word_size, 0u) << "the NVM was set up through the block";
  }
  {
    giglink::Open o(kChipsetLan, kFlash);
    ASSERT_EQ(o.status, 0u);
    EXPECT_EQ(o.handle->FlashInfo.Mapped, 0u) << "no NVM wanted: nothing mapped at open";
  }
  testbed::Outstanding before = testbed::Outstanding::Now();
  {
    // The flash level is what lets the module reach the flash at all.
    giglink::Open o(kChipsetLan, kNvm);
    EXPECT_EQ(o.status, kFlashMissing);
    EXPECT_NE(o.handle, nullptr) << "the failed record is released by its owner";
  }
  EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), "");
}

// An open names its own initialisation in the table, and says when the
// caller forces the configuration window.
TEST(GiglifeOpen, TheTableHoldsTheOpenAndAForcedWindowIsSaid) {
  for (uint32_t flags : {0u, 1u}) {
    ZylSetDebugMask(0x200);
    ASSERT_EQ(ZylOpenDebugLogFile("open.log"), 0u);
    {
      giglink::Open o(0x1521, flags);  // MAC id 65 reaches its registers either way
      ZylCloseDebugLogFile();
      ZylSetDebugMask(0);
      ASSERT_EQ(o.status, 0u) << flags;
      EXPECT_EQ(o.handle->Operations.InitializeAdapter, ZylCorlaInitializeAdapter);
    }
    std::string log = paltest::ReadText("open.log");
    remove("open.log");
    EXPECT_EQ(log.find("Access to the CSR via PCI I/O Configuration Space is forced\n") != std::string::npos,
              flags == 1)
        << log;
  }
}

// A refusal after the open filled the slots leaves the record to the
// release: every slot the table holds still has its module record, so a
// call on the failed handle reaches the hardware, not freed memory. Here
// the configuration window is forced on a controller that cannot use it.
TEST(GiglifeOpen, ARefusalAfterTheSlotsAreFilledKeepsTheirRecord) {
  testbed::Outstanding before = testbed::Outstanding::Now();
  {
    giglink::Open o(kServer, kTxRx | 1);
    EXPECT_EQ(o.status, 0xC86A2002u);
    ASSERT_NE(o.handle, nullptr);
    ASSERT_NE(o.handle->Operations.StartAdapter, nullptr);
    EXPECT_NE(o.handle->ModuleHardware, nullptr);
    (void)ZylStartAdapter(o.handle);
    uint32_t ctrl = 0;
    (void)ZylReadMacRegister32(o.handle, 0, &ctrl);
  }
  EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), "");
}

// An open that fails at any step leaves a record its owner releases:
// the release neither crashes nor leaves anything behind. Each
// allocation of a full open fails in turn, then the open's own refusals.
TEST(GiglifeOpen, AnOpenFailingAtAnyStepIsReleasedWithNothingLeft) {
  constexpr uint32_t kAll = kTxRx | kFlash | kNvm | 0x10000000;
  bool opened = false;
  for (uint32_t n = 1; n < 200 && !opened; ++n) {
    SCOPED_TRACE(n);
    testbed::Outstanding before = testbed::Outstanding::Now();
    {
      giglink::Open o(kServer, kAll, "fault.uefi.pool_failure = " + std::to_string(n) + "\n");
      opened = o.status == 0;
    }
    EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), "");
  }
  EXPECT_TRUE(opened) << "some count of allocations lets the open through";
  struct Case {
    uint16_t device;
    uint32_t flags;
    const char *ini;
  } refusals[] = {
      {kChipsetLan, kNvm, ""},  // no flash for the NVM
  };
  for (const Case &c : refusals) {
    SCOPED_TRACE(c.ini);
    testbed::Outstanding before = testbed::Outstanding::Now();
    {
      giglink::Open o(c.device, c.flags, c.ini);
      EXPECT_NE(o.status, 0u) << std::hex << c.device << " " << c.flags;
      EXPECT_NE(o.handle, nullptr);
    }
    EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), "");
  }
}

// The NVM level sets up the shared code's NVM at open, with the SPI page
// delay at 0; without it the NVM is left alone.
TEST(GiglifeOpen, NvmLevelSetsUpTheNvmParameters) {
  for (uint32_t flags : {0u, kNvm}) {
    giglink::Open o(kServer, flags);
    ASSERT_EQ(o.status, 0u);
    const quon_nvm_info &nvm = o.hw()->nvm;
    EXPECT_EQ(nvm.word_size != 0, flags == kNvm) << std::hex << flags;
    EXPECT_EQ(nvm.ops.get_protected_blocks != nullptr, flags == kNvm);
    EXPECT_EQ(nvm.spi_page_delay_ms, 0u);
  }
}

TEST(GiglifeReset, RestoresTheChecksumOffloadMode) {
  giglink::Open o(kServer, kTxRx);
  ASSERT_EQ(o.status, 0u);
  o.handle->OffloadFlags = 0x8001;
  ASSERT_EQ(ZylResetAdapter(o.handle), 0u);
  EXPECT_EQ(ZylGetOffloadFlags(o.handle), 0x50u);
}

// The IPsec security-association table the offload code allocates goes
// back with the adapter, whether or not IPsec was switched on.
TEST(GiglifeRelease, GivesBackTheIpsecTable) {
  for (bool enable : {false, true}) {
    testbed::Outstanding before = testbed::Outstanding::Now();
    {
      giglink::Open o(kServer, kTxRx);
      ASSERT_EQ(o.status, 0u);
      ASSERT_EQ(o.handle->MacType, 62u);
      ASSERT_EQ(_ZylCorlaSetIpsec(o.handle, true, false), 0u);
      ASSERT_NE(o.handle->IpsecSaTable.Entries, nullptr);
      if (enable) {
        EXPECT_EQ(ZylSetChecksumOffload(o.handle, 0x8000), 0u);
      }
    }
    EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), "") << enable;
  }
}

}  // namespace
