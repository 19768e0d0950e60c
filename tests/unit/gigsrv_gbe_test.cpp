// The chipset LAN's NVM in the GbE region of the board's platform flash:
// bank detection by signature, reads through the shadow RAM, and the
// commit that fills and signs the other bank before retiring the old one.
#include <string.h>

#include "adapters/gigabit/shared/quon_pelk8lan_nvm.h"
#include "gig_fixture.h"
#include "gigsrv_support.h"
#include "platform/sim/spi_sim.h"

namespace {

using gigtest::Adapter;
namespace gb = sim::nic::gigabit;

constexpr uint32_t kRegion = 0x1000;  // the default board's GbE region, two 4 KiB banks
constexpr uint32_t kBank = 0x1000;
// Byte 0x27 is the high byte of word 0x13. A bank is valid when the top two bits read 10; 0xFF
// after an erase and 0x00 after retirement both fail that.
constexpr uint32_t kSignature = 0x27;

uint8_t *Flash() { return sim::spi::FlashData(); }
uint16_t FlashWord(uint32_t byte) { return (uint16_t)(Flash()[byte] | Flash()[byte + 1] << 8); }

// A chipset LAN with its flash window mapped and its NVM set up.
struct Lan {
  // The window must be mapped before the NVM set-up, which otherwise fails with QUON_ERR_CONFIG.
  // The result is kept, not asserted, because some tests want the set-up to fail.
  explicit Lan(const std::string &ini = "") : a(ini, 0x294C) {
    EXPECT_EQ(a.status(), 0u);
    a.hw()->flash_reg_base = (uint8_t *)(uintptr_t)a.f().BarBase(1);
    status = quon_init_nvm_params(a.hw());
  }
  quon_hw *hw() { return a.hw(); }
  Adapter a;
  int32_t status;
};

TEST(GigsrvGbe, RegionGeometryAndTheLayoutsThatCannotHoldTwoImages) {
  {
    Lan lan;
    ASSERT_EQ(lan.status, QUON_SUCCESS);
    EXPECT_EQ(lan.hw()->nvm.type, quon_nvm_flash_sw);
    EXPECT_EQ(lan.hw()->nvm.region_base, kRegion);
    EXPECT_EQ(lan.hw()->nvm.bank_size_words, 2048u);
    EXPECT_EQ(lan.hw()->nvm.word_size, 2048);
  }
  // Neither lock needs setting up; the notes say so as they stand.
  std::string log = gigtest::Messages([] { Lan lan; });
  EXPECT_NE(log.find(": Shared code requesting mutex init, we ignore0"), std::string::npos) << log;
  EXPECT_EQ(log.find("pelk8lan: Shared code"), std::string::npos) << log;
  // An 8 KiB-short region, and a sector that would span both banks.
  for (const char *ini : {"gigabit.gbe_region = 0x00010001\n", "gigabit.gbe_sector = 65536\n"}) {
    SCOPED_TRACE(ini);
    Lan lan(ini);
    // In 0x00010001 the low half is the first 4 KiB block and the high half the last, so the
    // region is a single block, too small for two banks.
    EXPECT_EQ(lan.status, QUON_ERR_CONFIG);
  }
  Adapter a("", 0x294C);
  ASSERT_EQ(a.status(), 0u);
  EXPECT_EQ(quon_init_nvm_params(a.hw()), QUON_ERR_CONFIG) << "flash window not mapped";
}

TEST(GigsrvGbe, ValidBankBySignature) {
  struct Case {
    uint8_t bank0, bank1;
    int32_t status;
    uint32_t bank;
  };
  const Case kCases[] = {
      {0x80, 0xFF, QUON_SUCCESS, 0},
      {0x00, 0x80, QUON_SUCCESS, 1},
      {0xBF, 0x80, QUON_SUCCESS, 0},  // both read 10: bank 0 is tried first
      {0xFF, 0x40, QUON_ERR_NVM, 0},
  };
  Lan lan;
  ASSERT_EQ(lan.status, QUON_SUCCESS);
  for (const Case &c : kCases) {
    Flash()[kRegion + kSignature] = c.bank0;
    Flash()[kRegion + kBank + kSignature] = c.bank1;
    // The 7 is no bank number. It shows that the function sets the result even when it fails, in
    // which case it reports bank 0.
    uint32_t bank = 7;
    EXPECT_EQ(quon_valid_nvm_bank_detect_pelk8lan(lan.hw(), &bank), c.status);
    EXPECT_EQ(bank, c.bank);
  }
}

TEST(GigsrvGbe, ReadsFromTheValidBankAndPendingWordsFromTheShadowRam) {
  Lan lan;
  ASSERT_EQ(lan.status, QUON_SUCCESS);
  uint16_t words[3] = {};
  ASSERT_EQ(quon_read_nvm(lan.hw(), 0, 3, words), QUON_SUCCESS);
  EXPECT_EQ(words[0], 0x5602);
  EXPECT_EQ(words[2], 0x0100);
  uint16_t word = 0x1234;
  ASSERT_EQ(quon_write_nvm(lan.hw(), 1, 1, &word), QUON_SUCCESS);
  EXPECT_EQ(FlashWord(kRegion + 2), 0x4158) << "nothing reaches the flash before a commit";
  // One call mixes its sources: words 0 and 2 come from the flash, word 1 from the shadow RAM.
  ASSERT_EQ(quon_read_nvm(lan.hw(), 0, 3, words), QUON_SUCCESS);
  EXPECT_EQ(words[1], 0x1234);
  EXPECT_EQ(quon_read_nvm(lan.hw(), 2047, 1, &word), QUON_SUCCESS);
  // 2047 is the last word. Running past it, starting past it and asking for zero words are
  // refused, whereas quon_read_nvm_srrd_sabro takes zero words as success.
  for (auto [offset, count] : {std::pair<uint16_t, uint16_t>{2047, 2}, {0, 0}, {2048, 1}})
    EXPECT_EQ(quon_read_nvm(lan.hw(), offset, count, words), QUON_ERR_NVM) << offset << "+" << count;
}

TEST(GigsrvGbe, CommitFillsTheOtherBankSignsItAndRetiresTheOld) {
  Lan lan;
  ASSERT_EQ(lan.status, QUON_SUCCESS);
  uint16_t word = 0x1234;
  ASSERT_EQ(quon_write_nvm(lan.hw(), 0x30, 1, &word), QUON_SUCCESS);
  // The checksum update is also the commit. It fills bank 1 unsigned, signs it, then retires bank
  // 0, so a stop before the signature leaves bank 0 as the valid one.
  ASSERT_EQ(quon_update_nvm_checksum(lan.hw()), QUON_SUCCESS);
  EXPECT_EQ(Flash()[kRegion + kBank + kSignature] & 0xC0, 0x80) << "the new bank is signed";
  EXPECT_EQ(Flash()[kRegion + kSignature], 0x00) << "the old bank is retired";
  EXPECT_EQ(FlashWord(kRegion + kBank + 0x60), 0x1234);
  EXPECT_EQ(FlashWord(kRegion + kBank), 0x5602) << "untouched words copied from the old bank";
  // Word 0x13 is inside the sum, so the checksum has to fit the signed value, not the one present
  // during the copy.
  uint16_t sum = 0;
  for (uint32_t w = 0; w <= 0x3F; ++w) sum = (uint16_t)(sum + FlashWord(kRegion + kBank + 2 * w));
  EXPECT_EQ(sum, 0xBABA);
  // One erase is enough: retiring the old bank writes 0x00, and flash bits can be cleared without
  // erasing.
  EXPECT_EQ(gb::StateOf(lan.a.f()).gbe.erases, std::vector<uint32_t>{kRegion + kBank});
  // The next commit goes back to bank 0.
  word = 0x4321;
  ASSERT_EQ(quon_write_nvm(lan.hw(), 0x30, 1, &word), QUON_SUCCESS);
  ASSERT_EQ(quon_update_nvm_checksum(lan.hw()), QUON_SUCCESS);
  EXPECT_EQ(Flash()[kRegion + kSignature] & 0xC0, 0x80);
  EXPECT_EQ(Flash()[kRegion + kBank + kSignature], 0x00);
  uint16_t back = 0;
  ASSERT_EQ(quon_read_nvm(lan.hw(), 0x30, 1, &back), QUON_SUCCESS);
  EXPECT_EQ(back, 0x4321);
  EXPECT_EQ(FlashWord(kRegion + 0x60), 0x4321) << "read from the flash, the shadow RAM at rest";
}

TEST(GigsrvGbe, AFailedCommitLeavesTheValidBankAndThePendingWords) {
  // A write into the new bank fails for good partway through the copy.
  Lan lan("fault.gigabit.gbe_write_fails_at = 0x2100\n");
  ASSERT_EQ(lan.status, QUON_SUCCESS);
  std::vector<uint8_t> before(Flash() + kRegion, Flash() + kRegion + kBank);
  uint16_t word = 0x1234;
  ASSERT_EQ(quon_write_nvm(lan.hw(), 0x30, 1, &word), QUON_SUCCESS);
  // The fault at 0x2100 is byte 0x100 of bank 1, behind the changed word at 0x2060 and the
  // signature byte at 0x2027. The copy passes both before it fails, so it has to leave the
  // signature open.
  EXPECT_EQ(quon_update_nvm_checksum(lan.hw()), QUON_ERR_NVM);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), Flash() + kRegion)) << "the valid bank is intact";
  EXPECT_NE(Flash()[kRegion + kBank + kSignature] & 0xC0, 0x80) << "the new bank is never signed";
  uint32_t bank = 1;
  EXPECT_EQ(quon_valid_nvm_bank_detect_pelk8lan(lan.hw(), &bank), QUON_SUCCESS);
  EXPECT_EQ(bank, 0u);
  uint16_t back = 0;
  ASSERT_EQ(quon_read_nvm(lan.hw(), 0x30, 1, &back), QUON_SUCCESS);
  EXPECT_EQ(back, 0x1234) << "still pending";
}

TEST(GigsrvGbe, EraseBySectorsAndRefusedBeyondTheBank) {
  {
    Lan lan("gigabit.gbe_sector = 256\n");
    ASSERT_EQ(lan.status, QUON_SUCCESS);
    EXPECT_EQ(quon_erase_flash_bank_pelk8lan(lan.hw(), 1), QUON_SUCCESS);
    std::vector<uint32_t> expected;
    for (uint32_t s = 0; s < 16; ++s) expected.push_back(kRegion + kBank + s * 256);
    EXPECT_EQ(gb::StateOf(lan.a.f()).gbe.erases, expected);
  }
  {
    // A large sector takes one cycle at the bank's start, even in a bank
    // of two sectors: the image fits the first.
    Lan lan("gigabit.gbe_region = 0x00040001\n");
    ASSERT_EQ(lan.status, QUON_SUCCESS);
    // Blocks 1 to 4 are 16 KiB, so a bank has 8 KiB or 4096 words, and bank 1 starts at 0x3000.
    ASSERT_EQ(lan.hw()->nvm.bank_size_words, 4096u);
    EXPECT_EQ(quon_erase_flash_bank_pelk8lan(lan.hw(), 1), QUON_SUCCESS);
    EXPECT_EQ(gb::StateOf(lan.a.f()).gbe.erases, std::vector<uint32_t>{kRegion + 2 * kBank});
  }
  Lan lan("gigabit.gbe_sector = 8192\n");
  ASSERT_EQ(lan.status, QUON_ERR_CONFIG);
  // Even with the set-up bypassed, an erase never reaches the other bank.
  lan.hw()->nvm.region_base = kRegion;
  lan.hw()->nvm.bank_size_words = 2048;
  // An 8 KiB sector erased at bank 1 would take in bytes outside its 4 KiB, so the call has to
  // refuse before it starts a cycle.
  EXPECT_EQ(quon_erase_flash_bank_pelk8lan(lan.hw(), 1), QUON_ERR_NVM);
  EXPECT_TRUE(gb::StateOf(lan.a.f()).gbe.erases.empty());
  EXPECT_EQ(Flash()[kRegion + kSignature], 0x80);
}

TEST(GigsrvGbe, DataSizesAndTheMissingDescriptor) {
  {
    Lan lan;
    ASSERT_EQ(lan.status, QUON_SUCCESS);
    // The value must fit the size: 0x100 does not fit one byte, 0xFFFF fits two. Three is not a
    // valid size, and 0x1000000 is one past a 24-bit address.
    EXPECT_EQ(quon_write_flash_data_pelk8lan(lan.hw(), kBank + 0x100, 1, 0x100), QUON_ERR_NVM);
    EXPECT_EQ(quon_write_flash_data_pelk8lan(lan.hw(), kBank + 0x100, 2, 0xFFFF), QUON_SUCCESS);
    EXPECT_EQ(quon_write_flash_data_pelk8lan(lan.hw(), 0, 3, 0), QUON_ERR_NVM);
    uint16_t data = 0;
    EXPECT_EQ(quon_read_flash_data_pelk8lan(lan.hw(), 0x1000000, 1, &data), QUON_ERR_NVM);
  }
  Lan lan("fault.gigabit.gbe_no_descriptor = true\n");
  ASSERT_EQ(lan.status, QUON_SUCCESS);
  uint16_t word = 0xAAAA;
  ASSERT_EQ(quon_write_nvm(lan.hw(), 0, 1, &word), QUON_SUCCESS);
  uint16_t words[2] = {};
  // Word 0 is answered from the shadow RAM. Word 1 needs the flash and fails there, so the caller
  // gets an error together with a partly filled buffer.
  EXPECT_EQ(quon_read_nvm(lan.hw(), 0, 2, words), QUON_ERR_NVM);
  EXPECT_EQ(words[0], 0xAAAA) << "pending words come back up to the first that needs the flash";
  // Both banks are compared, since an update that fails here may not even have erased the spare
  // one.
  std::vector<uint8_t> before(Flash() + kRegion, Flash() + kRegion + 2 * kBank);
  EXPECT_NE(quon_update_nvm_checksum(lan.hw()), QUON_SUCCESS);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), Flash() + kRegion));
}

}  // namespace
