// The NVM image's contents: the checksum word, the part number in both
// formats, the version record and the blocks kept across an update; and
// the glue's configuration-space helpers.
#include "gig_fixture.h"

namespace {

using gigtest::Adapter;
namespace gb = sim::nic::gigabit;

// An adapter reading the model's EEPROM through the NVM read register and
// writing it through the SPI bus.
struct Nvm {
  Adapter a;
  explicit Nvm(uint16_t device = 0x10C9) : a("", device) {
    a.UseSerialEeprom(gb::EepromKind::Spi16);
    a.hw()->nvm.spi_page_delay_ms = 5;
  }
  gb::Eeprom &e() { return a.model().eeprom; }
  void Set(uint32_t word, uint16_t value) { gb::SetEepromWord(e(), word, value); }
  quon_hw *hw() { return a.hw(); }
};

TEST(GigChecksum, WordMakesTheSumOfTheFirstSixtyFourWords) {
  struct Case {
    uint16_t adjust;  // added to word 0x10 so that words 0-0x3E sum as below
    uint16_t checksum;
  };
  Nvm n;
  uint16_t sum = 0;
  for (uint32_t w = 0; w < 0x3F; ++w) sum = (uint16_t)(sum + gb::EepromWord(n.e(), w));
  uint16_t base = gb::EepromWord(n.e(), 0x10);
  for (const Case &c : {Case{(uint16_t)(0xBABA - sum), 0x0000}, Case{(uint16_t)(0xBABB - sum), 0xFFFF}}) {
    n.Set(0x10, (uint16_t)(base + c.adjust));
    ASSERT_EQ(quon_update_nvm_checksum(n.hw()), QUON_SUCCESS);
    sim::AdvanceNanoseconds(5'000'000);
    EXPECT_EQ(gb::EepromWord(n.e(), 0x3F), c.checksum);
  }
}

TEST(GigPartNumber, NumberFormat) {
  Nvm n;
  n.Set(0x08, 0x1234);
  n.Set(0x09, 0x5678);
  uint8_t text[12];
  memset(text, 0x7F, sizeof(text));
  EXPECT_EQ(quon_read_pba_string(n.hw(), text, 11), QUON_SUCCESS);
  EXPECT_STREQ((const char *)text, "123456-078");
  n.Set(0x08, 0xABCD);
  n.Set(0x09, 0xEF01);
  EXPECT_EQ(quon_read_pba_string(n.hw(), text, 11), QUON_SUCCESS);
  EXPECT_STREQ((const char *)text, "ABCDEF-001");
  EXPECT_EQ(quon_read_pba_string(n.hw(), text, 10), QUON_ERR_PBA_TEXT_TOO_SMALL);
  EXPECT_EQ(quon_read_pba_string(n.hw(), nullptr, 11), QUON_ERR_INVALID_ARGUMENT);
  uint32_t number = 0, length = 0;
  EXPECT_EQ(quon_read_pba_num(n.hw(), &number), QUON_SUCCESS);
  EXPECT_EQ(number, 0xABCDEF01u);
  EXPECT_EQ(quon_read_pba_length(n.hw(), &length), QUON_SUCCESS);
  EXPECT_EQ(length, 11u);
  EXPECT_EQ(quon_read_pba_length(n.hw(), nullptr), QUON_ERR_INVALID_ARGUMENT);
}

TEST(GigPartNumber, StringFormat) {
  Nvm n;
  n.Set(0x08, 0xFAFA);
  n.Set(0x09, 0x50);
  n.Set(0x50, 4);  // the length word and three words of text
  n.Set(0x51, ('G' << 8) | '1');
  n.Set(0x52, ('2' << 8) | '3');
  n.Set(0x53, ('-' << 8) | '9');
  uint8_t text[8];
  EXPECT_EQ(quon_read_pba_string(n.hw(), text, 7), QUON_SUCCESS);
  EXPECT_STREQ((const char *)text, "G123-9");
  EXPECT_EQ(quon_read_pba_string(n.hw(), text, 6), QUON_ERR_NO_SPACE);
  uint32_t value = 0;
  EXPECT_EQ(quon_read_pba_length(n.hw(), &value), QUON_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(quon_read_pba_num(n.hw(), &value), QUON_NOT_IMPLEMENTED);
  EXPECT_EQ(quon_read_pba_num(n.hw(), nullptr), QUON_ERR_INVALID_ARGUMENT);

  n.Set(0x50, 1);
  EXPECT_EQ(quon_read_pba_string(n.hw(), text, 1), QUON_SUCCESS);
  EXPECT_EQ(text[0], 0) << "an empty string";
  for (uint16_t bad : {0x0000, 0xFFFF}) {
    n.Set(0x50, bad);
    EXPECT_EQ(quon_read_pba_string(n.hw(), text, 8), QUON_ERR_NVM_PBA_SECTION);
    EXPECT_EQ(quon_read_pba_length(n.hw(), &value), QUON_ERR_NVM_PBA_SECTION);
  }
}

TEST(GigPartNumber, RawBlockFromTheNvmAndFromAnImage) {
  Nvm n;
  n.Set(0x08, 0xFAFA);
  n.Set(0x09, 0x50);
  n.Set(0x50, 3);
  n.Set(0x51, 0x4142);
  n.Set(0x52, 0x4344);
  uint16_t block[4] = {};
  quon_pba_block pba = {{0, 0}, block};
  EXPECT_EQ(quon_read_pba_raw(n.hw(), nullptr, 0, 4, &pba), QUON_SUCCESS);
  EXPECT_EQ(pba.word[0], 0xFAFA);
  EXPECT_EQ(block[0], 3);
  EXPECT_EQ(block[2], 0x4344);
  EXPECT_EQ(quon_read_pba_raw(n.hw(), nullptr, 0, 2, &pba), QUON_ERR_PARAM) << "buffer shorter than the block";

  std::vector<uint16_t> image(0x60, 0);
  image[0x08] = 0xFAFA;
  image[0x09] = 0x40;
  image[0x40] = 2;
  image[0x41] = 0x5A5A;
  uint16_t size = 0;
  EXPECT_EQ(quon_get_pba_block_size(n.hw(), image.data(), (uint32_t)image.size(), &size), QUON_SUCCESS);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(quon_get_pba_block_size(n.hw(), image.data(), 9, &size), QUON_ERR_PARAM);
  image[0x09] = 0x60;
  EXPECT_EQ(quon_get_pba_block_size(n.hw(), image.data(), (uint32_t)image.size(), &size), QUON_ERR_PARAM)
      << "the pointer past the image";

  // Writing the block into an image copies its length word and text.
  pba.word[1] = 0x20;
  EXPECT_EQ(quon_write_pba_raw(n.hw(), image.data(), (uint32_t)image.size(), &pba), QUON_SUCCESS);
  EXPECT_EQ(image[0x09], 0x20);
  EXPECT_EQ(image[0x20], 3);
  EXPECT_EQ(image[0x22], 0x4344);
  EXPECT_EQ(quon_write_pba_raw(n.hw(), nullptr, 0, nullptr), QUON_ERR_PARAM);
}

TEST(GigVersion, DecodingsByMacType) {
  struct Case {
    uint16_t device;  // sets the MAC type
    uint16_t marker;  // word 0x43
    uint16_t major, minor, build;
    uint32_t id;
  } cases[] = {
      {0x1521, 0x0000, 1, 23, 0, 0},         // type 28: decimal
      {0x10A7, 0x0000, 1, 0x23, 4, 0},       // type 25, unmarked: hexadecimal
      {0x10A7, 0x8001, 1, 23, 0, 0x80014242}, // type 25, marked: decimal and the NVM id
      {0x1F40, 0x8001, 0, 0, 0, 0},          // type 29: nothing
      {0x10C9, 0x0000, 1, 0x23, 4, 0},       // type 26, unmarked
  };
  for (const Case &c : cases) {
    Nvm n(c.device);
    n.a.UseRegisterRead();
    n.Set(0x05, 0x1234);
    n.Set(0x42, 0x4242);
    n.Set(0x43, c.marker);
    quon_fw_version v;
    memset(&v, 0xEE, sizeof(v));
    quon_get_fw_version(n.hw(), &v);
    EXPECT_EQ(v.eep_major, c.major) << std::hex << c.device;
    EXPECT_EQ(v.eep_minor, c.minor) << std::hex << c.device;
    EXPECT_EQ(v.eep_build, c.build) << std::hex << c.device;
    EXPECT_EQ(v.etrack_id, c.id) << std::hex << c.device;
    EXPECT_FALSE(v.or_valid);
  }
  // The flashless generation without flash reads its on-chip NVM: the last
  // record's first version field is 0x123 (major 0x12, minor 3), image type 0.
  {
    Nvm f(0x1532);
    f.a.f().Poke(0x12120 + 4 * 61, 0x123u << 3);
    quon_fw_version v;
    quon_get_fw_version(f.hw(), &v);
    EXPECT_EQ(v.invm_major, 0x12);
    EXPECT_EQ(v.invm_minor, 3);
    EXPECT_EQ(v.invm_img_type, 0);
    EXPECT_EQ(v.eep_major, 0);
    EXPECT_EQ(quon_read_invm_version(f.hw(), &v), QUON_SUCCESS);
  }
  // The auxiliary image's version words.
  Nvm n(0x1521);
  n.a.UseRegisterRead();
  n.Set(0x3D, 0x100);
  n.Set(0x183, 0x0201);
  n.Set(0x184, 0x0304);
  quon_fw_version v;
  quon_get_fw_version(n.hw(), &v);
  EXPECT_TRUE(v.or_valid);
  EXPECT_EQ(v.or_major, 2);
  EXPECT_EQ(v.or_build, 0x0103);
  EXPECT_EQ(v.or_patch, 4);
}

TEST(GigProtectedBlocks, SizeReadAndMerge) {
  Nvm n;
  quon_hw *hw = n.hw();
  hw->nvm.ops.get_protected_block_size = quon_get_protected_block_size_generic;
  n.Set(0x30, 0x60);  // pointer to a block whose second word is its size in bytes
  n.Set(0x61, 6);
  n.Set(0x31, 0xFFFF);

  quon_nvm_block sized = {.word_address = 0x30, .selector_mask = 0x80, .pointer = true};
  EXPECT_EQ(quon_get_protected_block_size(hw, &sized, nullptr, 0), QUON_SUCCESS);
  EXPECT_EQ(sized.length, 3u);
  quon_nvm_block absent = {.word_address = 0x31, .selector_mask = 0x80, .pointer = true};
  EXPECT_EQ(quon_get_protected_block_size(hw, &absent, nullptr, 0), QUON_SUCCESS);
  EXPECT_EQ(absent.length, 0u);
  quon_nvm_block wrong = {.word_address = 0x30, .selector_mask = 0x01, .pointer = true};
  EXPECT_EQ(quon_get_protected_block_size(hw, &wrong, nullptr, 0), QUON_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(quon_get_protected_block_size(hw, nullptr, nullptr, 0), QUON_ERR_INVALID_ARGUMENT);

  // The list skips absent blocks and counts the rest.
  quon_nvm_block table[3] = {sized, absent, {.word_address = 0x20, .selector_mask = 0x02, .length = 2}};
  table[0].length = 0;
  quon_nvm_block out[3] = {};
  uint16_t count = 3;
  EXPECT_EQ(quon_get_protected_blocks_from_table(hw, table, 3, out, &count, 0x82, nullptr, 0), QUON_SUCCESS);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(out[0].length, 3u);
  EXPECT_EQ(out[1].word_address, 0x20u);
  count = 1;
  EXPECT_EQ(quon_get_protected_blocks_from_table(hw, table, 3, out, &count, 0x82, nullptr, 0), QUON_ERR_NO_SPACE);

  // Saved words come back under the keep mask; the rest is the device's.
  uint16_t saved[2] = {0xAB00, 0xCD00};
  quon_nvm_block keep = {.word_address = 0x20, .length = 2, .keep_mask = 0xFF00, .data = saved};
  n.Set(0x20, 0x1234);
  n.Set(0x21, 0x5678);
  std::vector<uint16_t> image(0x40, 0);
  EXPECT_EQ(quon_write_protected_blocks_generic(hw, &keep, 1, image.data(), (uint32_t)image.size()), QUON_SUCCESS);
  EXPECT_EQ(image[0x20], 0xAB34);
  EXPECT_EQ(image[0x21], 0xCD78);
  EXPECT_EQ(quon_write_protected_blocks_generic(hw, &keep, 1, image.data(), 0x21), QUON_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(quon_write_protected_blocks_generic(hw, &keep, 1, nullptr, 0), QUON_SUCCESS);
  sim::AdvanceNanoseconds(5'000'000);
  EXPECT_EQ(gb::EepromWord(n.e(), 0x20), 0xAB34);
  uint16_t back[2] = {};
  keep.data = back;
  EXPECT_EQ(quon_read_protected_blocks_generic(hw, &keep, 1, nullptr, 0), QUON_SUCCESS);
  EXPECT_EQ(back[1], 0xCD78);
  keep.data = nullptr;
  EXPECT_EQ(quon_read_protected_blocks_generic(hw, &keep, 1, nullptr, 0), QUON_ERR_INVALID_ARGUMENT);
  quon_nvm_block missing = absent;
  missing.data = saved;
  missing.length = 1;
  EXPECT_EQ(quon_write_protected_block_generic(hw, &missing, nullptr, 0), QUON_ERR_NVM) << "cannot merge";

  // Empty lists and empty blocks: nothing to check, the NVM answers the empty read.
  count = 5;
  EXPECT_EQ(quon_get_protected_blocks_from_table(hw, nullptr, 0, nullptr, &count, 0x82, nullptr, 0), QUON_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(quon_read_protected_blocks_generic(hw, nullptr, 0, nullptr, 0), QUON_SUCCESS);
  EXPECT_EQ(quon_write_protected_blocks_generic(hw, nullptr, 0, nullptr, 0), QUON_SUCCESS);
  quon_nvm_block empty = {.word_address = 0x20, .length = 0, .data = back};
  EXPECT_EQ(quon_read_protected_block_generic(hw, &empty, nullptr, 0), hw->nvm.ops.read(hw, 0x20, 0, back));
}

// A block that starts or ends past the image, even where 32 bits of words
// would wrap back inside it, is refused by both the read and the merge,
// which leave the image and the saved words as they were.
TEST(GigProtectedBlocks, BlocksPastTheImageAreRefusedWhereTheirEndsWrap) {
  struct Case {
    uint32_t address;
    bool pointer;
    uint32_t offset, length;
  } cases[] = {
      {0x3F, false, 0, 2},                  // one word past the end
      {0xFFFFFFF0, false, 0, 0x20},         // the end wraps to word 0x10
      {1, false, 0, 0xFFFFFFFF},            // ... to word 0
      {0x30, true, 0xFFFFFFF8, 4},          // pointer 0x10: the start wraps to word 8
      {0x30, true, 0xFFFFFFE0, 0x20},       // the start does not wrap, the end does
  };
  Nvm n;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << c.offset << " " << c.length);
    std::vector<uint16_t> image(0x40, 0x1111);
    image[0x30] = 0x10;
    const std::vector<uint16_t> before = image;
    uint16_t saved[0x20];
    for (uint16_t &w : saved) w = 0x2222;
    quon_nvm_block block = {.word_address = c.address, .pointer = c.pointer, .offset = c.offset,
                            .length = c.length, .keep_mask = 0xFFFF, .data = saved};
    EXPECT_EQ(quon_read_protected_block_generic(n.hw(), &block, image.data(), 0x40), QUON_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(quon_write_protected_block_generic(n.hw(), &block, image.data(), 0x40), QUON_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(image, before);
    for (uint16_t w : saved) EXPECT_EQ(w, 0x2222);
  }
}

TEST(GigGlue, ConfigurationHalvesAndMemoryWriteInvalidate) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  uint32_t dword2 = 0, dword3 = 0;
  ASSERT_EQ(ZylReadPciConfig32(&hw->adapter->Location, 2, &dword2), 0u);
  ASSERT_EQ(ZylReadPciConfig32(&hw->adapter->Location, 3, &dword3), 0u);
  uint16_t value = 0x5A5A;
  quon_read_pci_cfg(hw, 8, &value);
  EXPECT_EQ(value, (uint16_t)dword2);
  quon_read_pci_cfg(hw, 0x0E, &value);
  EXPECT_EQ(value, (uint16_t)(dword3 >> 16));
  value = 0x5A5A;
  quon_read_pci_cfg(hw, 0x102, &value);
  EXPECT_EQ(value, 0x5A5A);
  EXPECT_EQ(quon_read_pcie_cap_reg(hw, 0x12, &value), 1);

  auto command = [&] {
    uint32_t dword = 0;
    ZylReadPciConfig32(&hw->adapter->Location, 1, &dword);
    return (uint16_t)dword;
  };
  uint16_t before = command();
  hw->bus.pci_command_copy = 0x0157;
  quon_pci_clear_mwi(hw);
  quon_pci_set_mwi(hw);
  EXPECT_EQ(command(), before) << "without init flag bit 27 nothing is written";
  // The saved word goes out with only bit 4 changed (an Express function
  // may hold bit 4 at 0: the other bits show the write).
  hw->adapter->InitFlags |= 0x08000000u;
  quon_pci_clear_mwi(hw);
  EXPECT_EQ(command() & 0x0147, 0x0147);
  EXPECT_EQ(command() & 0x0010, 0);
  hw->bus.pci_command_copy = 0x0106;
  quon_pci_set_mwi(hw);
  EXPECT_EQ(command() & 0x0147, 0x0106);
}

TEST(GigGlue, RegistersThroughTheIoBar) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  ZYL_ADAPTER *adapter = a.handle();
  ASSERT_NE(adapter->IoPortBase, 0);
  EXPECT_EQ(quon_write_reg_io(adapter, 0x05408, 0x12345678), 0u);
  EXPECT_EQ(a.f().Peek(0x05408), 0x12345678u);
  a.f().Poke(0x0540C, 0xCAFE);
  EXPECT_EQ(quon_read_reg_io(adapter, 0x0540C), 0xCAFEu);
  EXPECT_EQ(quon_write_reg_io(adapter, 0x20000, 1), 0xC86A2006u) << "Invalid MAC register";
  quon_io_write32(adapter, adapter->IoPortBase, 0x05408);
  EXPECT_EQ(quon_io_read32(adapter, (uint16_t)(adapter->IoPortBase + 4)), 0x12345678u);
  adapter->IoPortBase = 0;
  EXPECT_EQ(quon_read_reg_io(adapter, 0x0540C), 0u) << "a failed read reads 0";
  EXPECT_EQ(quon_write_reg_io(adapter, 0x05408, 1), 0xC86A8002u) << "IO Failure";
}

TEST(GigGlue, OldestGenerationRegisterLayout) {
  struct Case {
    uint32_t later, oldest;
  } cases[] = {{0x05400, 0x0040}, {0x05200, 0x0200}, {0x5600, 0x0600}, {0x2800, 0x0110}, {0x3820, 0x0440},
               {0x00008, 0x00008}, {0x05404, 0x05404}};
  for (const Case &c : cases) EXPECT_EQ(quon_translate_register_dunsa(c.later), c.oldest) << std::hex << c.later;

  // Arrays are translated by their base: receive address 1 of the oldest part.
  Adapter a("", 0x1000);
  ASSERT_EQ(a.status(), 0u);
  ASSERT_EQ(a.hw()->mac.type, quon_dunsa);
  uint8_t address[6] = {2, 0, 0, 0, 0, 9};
  a.f().StartRecording();
  quon_rar_set(a.hw(), address, 1);
  EXPECT_TRUE(testbed::SameTrace({testbed::W(0x0048, 0x00000002), testbed::W(0x004C, 0x80000900)},
                                 testbed::Writes(a.f().StopRecording())));
}

}  // namespace
