// The flashless generations against the gigabit model: the shadow RAM
// with its flash update, the one-time-programmable words and their
// defaults, the semaphores, and clause-45 access through the PHY.
#include <vector>

#include "adapters/gigabit/shared/quon_sabro_nvm.h"
#include "adapters/gigabit/shared/quon_yamsi.h"
#include "gig_fixture.h"

namespace {

using gigtest::Adapter;
namespace gb = sim::nic::gigabit;

// A flashless-generation part with its NVM set up; 1024 words of shadow RAM.
struct Part {
  // The size field in kEecd has to be filled before the NVM set-up reads it: the 4 at bit 11 is
  // what gives word_size 1024.
  explicit Part(const std::string &ini = "") : a(ini, 0x1533) {
    EXPECT_EQ(a.status(), 0u);
    a.f().Poke(gb::kEecd, a.f().Peek(gb::kEecd) | 4u << 11);
    EXPECT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
    EXPECT_EQ(quon_init_nvm_params(a.hw()), QUON_SUCCESS);
  }
  quon_hw *hw() { return a.hw(); }
  Adapter a;
};

TEST(GigsrvFlashless, ShadowRamWritesReachTheFlashOnlyThroughTheUpdate) {
  Part p;
  ASSERT_EQ(p.hw()->nvm.type, quon_nvm_flash_hw);
  ASSERT_EQ(p.hw()->nvm.word_size, 1024);
  EXPECT_EQ(p.hw()->mac.ops.acquire_swfw_sync, quon_acquire_swfw_sync_sabro);
  uint16_t word = 0x1234;
  ASSERT_EQ(quon_write_nvm(p.hw(), 0x30, 1, &word), QUON_SUCCESS);
  uint16_t back = 0;
  ASSERT_EQ(quon_read_nvm(p.hw(), 0x30, 1, &back), QUON_SUCCESS);
  EXPECT_EQ(back, 0x1234);
  gb::State &m = p.a.model();
  EXPECT_EQ(m.flashImage[0x60], 0x00) << "the flash keeps its word until an update";
  // The shadow RAM already has the new word 0x30 but still the old checksum word, so the sum is
  // off until the update.
  EXPECT_NE(quon_validate_nvm_checksum(p.hw()), QUON_SUCCESS);
  ASSERT_EQ(quon_update_nvm_checksum(p.hw()), QUON_SUCCESS);
  EXPECT_EQ(m.flashUpdates, 1u);
  EXPECT_EQ(m.flashImage[0x60] | m.flashImage[0x61] << 8, 0x1234);
  EXPECT_EQ(quon_validate_nvm_checksum(p.hw()), QUON_SUCCESS);
  EXPECT_EQ(p.a.f().Peek(gb::kSwFwSync), 0u) << "the NVM lock is given back";
}

TEST(GigsrvFlashless, LongRunsGoInChunksEachUnderItsOwnLock) {
  Part p;
  std::vector<uint16_t> words(1000);
  p.a.f().StartRecording();
  ASSERT_EQ(quon_read_nvm(p.hw(), 0, 1000, words.data()), QUON_SUCCESS);
  // A write with bit 0 set takes the lock; the release writes the bit clear and is not counted.
  int locks = 0;
  for (const auto &t : p.a.f().StopRecording())
    if (t.write && t.offset == gb::kSwFwSync && (t.value & 1)) ++locks;
  // Two locks for 1000 words put the chunk limit between 500 and 999 words. words[999] comes from
  // the second chunk and shows that offset and buffer both moved on.
  EXPECT_EQ(locks, 2);
  EXPECT_EQ(words[0], gb::EepromWord(p.a.model().eeprom, 0));
  EXPECT_EQ(words[999], gb::EepromWord(p.a.model().eeprom, 999));
  p.a.f().StartRecording();
  EXPECT_EQ(quon_read_nvm_srrd_sabro(p.hw(), 0, 0, words.data()), QUON_SUCCESS);
  EXPECT_TRUE(p.a.f().StopRecording().empty()) << "no words, no lock";
}

TEST(GigsrvFlashless, OtpWordsAndTheirDefaults) {
  // Word 0x04 = 0x1234 after a two-dword record; word 0x01 recorded; 0x80 cannot be.
  Part p("gigabit.flash = 0\ngigabit.invm = 00000002,ffffffff,12340801,abcd0201\n");
  // The upper half of a word record is its value, and the word's address starts at bit 9: 0x0801
  // >> 9 = 4 and 0x0201 >> 9 = 1. The seven bits up to bit 15 end at 0x7F, which is why 0x80
  // cannot be found.
  ASSERT_EQ(p.hw()->nvm.type, quon_nvm_invm);
  struct Case {
    uint16_t offset;
    uint16_t value;
  };
  // Of these, 0x04 comes from a record. 0x0D is the device id that Part passes on, and 0x20 has
  // neither record nor default, so it reads as a blank 0xFFFF with success.
  const Case kCases[] = {
      {0x04, 0x1234}, {0x0F, 0x7243}, {0x13, 0x00C1}, {0x1C, 0x0184}, {0x1F, 0x200C},
      {0x0D, 0x1533}, {0x0E, 0x8086}, {0x20, 0xFFFF},
  };
  for (const Case &c : kCases) {
    uint16_t word = 0;
    EXPECT_EQ(quon_read_nvm(p.hw(), c.offset, 1, &word), QUON_SUCCESS) << c.offset;
    EXPECT_EQ(word, c.value) << c.offset;
  }
  uint16_t mac[3] = {0x1111, 0x1111, 0x1111};
  // A missing word makes the call fail but does not end it: word 1 is still delivered between two
  // that are absent.
  EXPECT_NE(quon_read_nvm(p.hw(), 0, 3, mac), QUON_SUCCESS) << "words 0 and 2 are not recorded";
  EXPECT_EQ(mac[1], 0xABCD);
  mac[1] = 0x1111;
  EXPECT_NE(quon_read_nvm(p.hw(), 0, 1, mac), QUON_SUCCESS);
  EXPECT_EQ(mac[1], 0x1111) << "one word asked, one word read";
  uint16_t word = 0;
  EXPECT_EQ(quon_read_invm_word_sabro(p.hw(), 0x80, &word), QUON_ERR_INVM_VALUE_NOT_FOUND);
  EXPECT_EQ(quon_write_nvm(p.hw(), 4, 1, &word), QUON_SUCCESS) << "nothing to write on an OTP part";
  p.hw()->phy.media_type = quon_media_type_copper;
  EXPECT_EQ(quon_valid_led_default_sabro(p.hw(), &word), QUON_SUCCESS);
  // This is word 0x04 as recorded, so the write accepted above changed nothing.
  EXPECT_EQ(word, 0x1234);
}

TEST(GigsrvFlashless, LedDefaultOfAnUnprogrammedWord) {
  Part p("gigabit.flash = 0\n");
  uint16_t word = 0;
  p.hw()->phy.media_type = quon_media_type_internal_serdes;
  EXPECT_EQ(quon_valid_led_default_sabro(p.hw(), &word), QUON_SUCCESS);
  EXPECT_EQ(word, 0x0118);
  p.hw()->phy.media_type = quon_media_type_copper;
  EXPECT_EQ(quon_valid_led_default_sabro(p.hw(), &word), QUON_SUCCESS);
  EXPECT_EQ(word, 0x0819);
}

TEST(GigsrvFlashless, SemaphoreHeldByFirmwareAndABoundedRelease) {
  {
    Part p("gigabit.fw_sync = 1\n");
    uint16_t word = 0;
    EXPECT_EQ(quon_acquire_swfw_sync_sabro(p.hw(), 1), QUON_ERR_SWFW_SYNC);
    EXPECT_EQ(quon_read_nvm(p.hw(), 0, 1, &word), 13) << "a lock that fails gives the positive code";
  }
  Part p("fault.gigabit.smbi_held = true\n");
  p.a.f().Poke(gb::kSwFwSync, 1);
  uint64_t start = gigtest::NowUs();
  quon_release_swfw_sync_sabro(p.hw(), 1);
  EXPECT_LT(gigtest::NowUs() - start, 2'000'000u) << "bounded";
  // Without the semaphore the release may not touch kSwFwSync, so the lock bit poked above is
  // still set when it gives up.
  EXPECT_EQ(p.a.f().Peek(gb::kSwFwSync), 1u);
  EXPECT_FALSE(quon_yamsi_of(p.hw())->clear_semaphore_once) << "the one forced release was used";
}

std::vector<std::pair<uint32_t, uint16_t>> gMdio;
int32_t LogWrite(quon_hw *, uint32_t reg, uint16_t value) {
  gMdio.push_back({reg, value});
  return QUON_SUCCESS;
}
// Reads are logged with 0x100 added, above the register numbers used here, so gMdio shows reads
// and writes in one sequence.
int32_t LogRead(quon_hw *, uint32_t reg, uint16_t *value) {
  gMdio.push_back({reg | 0x100, 0});
  *value = 0xBEEF;
  return QUON_SUCCESS;
}

TEST(GigsrvXmdio, TheIndirectPairInOrder) {
  // The two hooks are the sole operations in a zeroed quon_hw; another one called through it would
  // be a null pointer.
  quon_hw hw = {};
  hw.phy.ops.write_reg = LogWrite;
  hw.phy.ops.read_reg = LogRead;
  gMdio.clear();
  uint16_t value = 0;
  EXPECT_EQ(quon_read_xmdio_reg(&hw, 0x3C, 7, &value), QUON_SUCCESS);
  EXPECT_EQ(value, 0xBEEF);
  // This is the indirect access of IEEE 802.3: 0x0D takes the device, 0x0E the register, 0x0D with
  // 0x4000 added turns 0x0E into the data port, and the closing 0 ends it. The steps share two
  // registers, so their order is what gives them meaning.
  EXPECT_EQ(gMdio, (std::vector<std::pair<uint32_t, uint16_t>>{
                       {0x0D, 7}, {0x0E, 0x3C}, {0x0D, 0x4007}, {0x10E, 0}, {0x0D, 0}}));
  gMdio.clear();
  EXPECT_EQ(quon_write_xmdio_reg(&hw, 0x3C, 3, 0x0006), QUON_SUCCESS);
  EXPECT_EQ(gMdio, (std::vector<std::pair<uint32_t, uint16_t>>{
                       {0x0D, 3}, {0x0E, 0x3C}, {0x0D, 0x4003}, {0x0E, 6}, {0x0D, 0}}));
}

}  // namespace
