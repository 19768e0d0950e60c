// The gigabit NVM against the model's EEPROMs: bit-banged SPI (8 and 16
// address bits) and Microwire (6 and 8), the register-driven read, the
// request/grant handshake, the checksum, the bounds, and the reload of the
// station address.
#include "gig_fixture.h"

namespace {

using gigtest::Adapter;
namespace gb = sim::nic::gigabit;

// The two fields must name the same part: the test builds the board from key and hands kind to
// UseSerialEeprom. The key also ends the test's name, so it has to be unique and hold nothing but
// letters, digits and underscores.
struct Kind {
  const char *key;
  gb::EepromKind kind;
};
const Kind kKinds[] = {{"spi8", gb::EepromKind::Spi8},
                       {"spi16", gb::EepromKind::Spi16},
                       {"microwire6", gb::EepromKind::Microwire6},
                       {"microwire8", gb::EepromKind::Microwire8}};

class GigEeprom : public ::testing::TestWithParam<Kind> {};

// The steps build on one another: the intact image is read first, then changed, then given a new
// checksum, and last corrupted. Moving a step changes what the later checks see.
TEST_P(GigEeprom, ReadsWritesAndKeepsTheChecksum) {
  Adapter a(std::string("gigabit.eeprom = ") + GetParam().key + "\n");
  ASSERT_EQ(a.status(), 0u);
  a.UseSerialEeprom(GetParam().kind);
  quon_hw *hw = a.hw();

  // The factory image reads back word for word, in the order the words are stored.
  uint16_t words[0x40];
  ASSERT_EQ(quon_read_nvm(hw, 0, 0x40, words), QUON_SUCCESS);
  for (uint32_t w = 0; w < 0x40; ++w) EXPECT_EQ(words[w], gb::EepromWord(a.model().eeprom, w)) << w;
  // Address bytes are stored low byte first, so 0x0002 is 02 followed by 00.
  EXPECT_EQ(words[0], 0x0002) << "02:00 of the station address";
  EXPECT_EQ(quon_validate_nvm_checksum(hw), QUON_SUCCESS);

  // A write reaches the part, and breaks the checksum until it is updated.
  uint16_t data[3] = {0x1111, 0x2222, 0x3333};
  // Words 0x10 to 0x12 lie inside the 0x40 words that the checksum covers, so changing them shifts
  // the sum.
  ASSERT_EQ(quon_write_nvm(hw, 0x10, 3, data), QUON_SUCCESS);
  sim::AdvanceNanoseconds(5'000'000);  // the last write cycle ends
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(gb::EepromWord(a.model().eeprom, 0x10 + i), data[i]);
  EXPECT_EQ(quon_validate_nvm_checksum(hw), QUON_ERR_NVM);
  ASSERT_EQ(quon_update_nvm_checksum(hw), QUON_SUCCESS);
  // The update is a write too, and its cycle has to end before the model's words are summed
  // directly.
  sim::AdvanceNanoseconds(5'000'000);
  // The sum wraps at 16 bits and includes the checksum word itself, which is chosen so that the
  // total comes to 0xBABA.
  uint16_t sum = 0;
  for (uint32_t w = 0; w < 0x40; ++w) sum = (uint16_t)(sum + gb::EepromWord(a.model().eeprom, w));
  EXPECT_EQ(sum, 0xBABA);
  EXPECT_EQ(quon_validate_nvm_checksum(hw), QUON_SUCCESS);

  // A word corrupted behind the driver's back is caught.
  gb::SetEepromWord(a.model().eeprom, 0x20, 0xDEAD);
  // SetEepromWord goes straight to the model, so no driver code could adjust the checksum. The
  // failure also shows that the words are read from the part again, not remembered from the
  // successful check above.
  EXPECT_EQ(quon_validate_nvm_checksum(hw), QUON_ERR_NVM);

  // The lines are released idle, and the request is dropped.
  EXPECT_EQ(a.f().Peek(gb::kEecd) & gb::kEecdRequest, 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GigEeprom, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind> &p) { return std::string(p.param.key); });

// Word 128 is byte address 256 (0x100), one bit more than eight address bits hold. The ninth bit
// travels as 0x08 in the opcode: 0x03 becomes 0x0B for a read, 0x02 becomes 0x0A for a write.
// Words 0 and 128 share the low address byte 0x00, so they get different values here; a lost ninth
// bit would return 0x0102.
TEST(GigEepromSpi, EightAddressBitsCarryTheNinthInTheOpcode) {
  Adapter a("gigabit.eeprom = spi8\n");
  ASSERT_EQ(a.status(), 0u);
  a.UseSerialEeprom(gb::EepromKind::Spi8);
  gb::SetEepromWord(a.model().eeprom, 128, 0xA5C3);
  gb::SetEepromWord(a.model().eeprom, 0, 0x0102);
  auto &opcodes = a.model().eeprom.opcodes;

  uint16_t word = 0;
  opcodes.clear();
  ASSERT_EQ(quon_read_nvm(a.hw(), 128, 1, &word), QUON_SUCCESS);
  EXPECT_EQ(word, 0xA5C3);
  ASSERT_FALSE(opcodes.empty());
  // Status reads are recorded as well and come before the read, hence the look at the last opcode.
  EXPECT_EQ(opcodes.back(), 0x0B) << "word 128 is read with opcode 0x0B";
  opcodes.clear();
  ASSERT_EQ(quon_read_nvm(a.hw(), 0, 1, &word), QUON_SUCCESS);
  EXPECT_EQ(word, 0x0102);
  EXPECT_EQ(opcodes.back(), 0x03);

  // A write from word 124 to 131 is two page commands of 8 bytes; the
  // second starts at 128 and switches to opcode 0x0A.
  uint16_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  opcodes.clear();
  a.hw()->nvm.spi_page_delay_ms = 10;
  ASSERT_EQ(quon_write_nvm(a.hw(), 124, 8, data), QUON_SUCCESS);
  std::vector<uint8_t> writes;
  // Status reads (0x05) are dropped because their number depends on how long the part stays busy.
  // What remains is a write enable (0x06) ahead of each page command, needed because such a part
  // clears its enable after every write cycle.
  for (uint8_t op : opcodes)
    if (op != 0x05) writes.push_back(op);
  EXPECT_EQ(writes, (std::vector<uint8_t>{0x06, 0x02, 0x06, 0x0A}));
  sim::AdvanceNanoseconds(5'000'000);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(gb::EepromWord(a.model().eeprom, 124 + i), data[i]) << i;
}

// An SPI EEPROM wraps inside its page when a command runs past the end, so a run must be split
// there. Words 8 to 27 cross from the first page into the second and need two commands, of 8 and
// 12 words.
TEST(GigEepromSpi, AMidPageRunEndsItsFirstCommandAtTheBoundary) {
  Adapter a("gigabit.eeprom = spi16\n");
  ASSERT_EQ(a.status(), 0u);
  a.UseSerialEeprom(gb::EepromKind::Spi16);
  auto &opcodes = a.model().eeprom.opcodes;
  uint16_t data[20];
  for (int i = 0; i < 20; ++i) data[i] = (uint16_t)(0x100 + i);
  // Pages of 32 bytes (16 words): words 8-15, then 16-27.
  opcodes.clear();
  ASSERT_EQ(quon_write_nvm(a.hw(), 8, 20, data), QUON_SUCCESS);
  int commands = 0;
  for (uint8_t op : opcodes) commands += op == 0x02;
  EXPECT_EQ(commands, 2);
  // A page-aligned run of exactly one page is one command.
  opcodes.clear();
  // Words 32 to 47 fill the third page and do not touch words 8 to 27, which are still compared at
  // the end.
  ASSERT_EQ(quon_write_nvm(a.hw(), 32, 16, data), QUON_SUCCESS);
  commands = 0;
  for (uint8_t op : opcodes) commands += op == 0x02;
  EXPECT_EQ(commands, 1);
  sim::AdvanceNanoseconds(5'000'000);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(gb::EepromWord(a.model().eeprom, 8 + i), data[i]) << i;
}

TEST(GigEepromSpi, APartThatStaysBusyFails) {
  Adapter a("gigabit.eeprom = spi16\nfault.gigabit.eeprom_busy = true\n");
  ASSERT_EQ(a.status(), 0u);
  a.UseSerialEeprom(gb::EepromKind::Spi16);
  // The preset value shows that a failed read leaves the caller's buffer alone.
  uint16_t word = 0x5A5A;
  EXPECT_EQ(quon_read_nvm(a.hw(), 0, 1, &word), QUON_ERR_NVM);
  EXPECT_EQ(word, 0x5A5A);
  // The exact count also shows that no read command follows the polls.
  EXPECT_EQ(a.model().eeprom.commandsSeen, 5000u) << "5000 status reads, then the failure";
  EXPECT_EQ(a.f().Peek(gb::kEecd) & gb::kEecdRequest, 0u);
}

TEST(GigEepromMicrowire, AWriteThatNeverCompletesFails) {
  Adapter a("gigabit.eeprom = microwire6\nfault.gigabit.eeprom_busy = true\n", 0x1000);
  ASSERT_EQ(a.status(), 0u);
  a.UseSerialEeprom(gb::EepromKind::Microwire6);
  uint16_t data[2] = {0x1234, 0x5678};
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_write_nvm(a.hw(), 4, 2, data), QUON_ERR_NVM);
  EXPECT_GE(gigtest::NowUs() - start, 200u * 50) << "200 polls 50 us apart";
  // The failing path returns before the command that disables writing, so the part's enable stays
  // set. The part must still be deselected.
  EXPECT_TRUE(a.model().eeprom.writeEnabled) << "released without the write disable";
  EXPECT_FALSE(a.model().eeprom.selected);
}

// The five operations are called directly, so each one's own bounds check is tested whichever part
// is installed.
TEST(GigNvm, OutOfBoundsAccessTouchesNoRegister) {
  Adapter a("gigabit.eeprom = spi16\n");
  ASSERT_EQ(a.status(), 0u);
  a.UseSerialEeprom(gb::EepromKind::Spi16);
  quon_hw *hw = a.hw();
  uint16_t size = hw->nvm.word_size;
  uint16_t buffer[4] = {};
  using Op = int32_t (*)(quon_hw *, uint16_t, uint16_t, uint16_t *);
  const Op ops[] = {quon_read_nvm_spi, quon_write_nvm_spi, quon_read_nvm_microwire, quon_write_nvm_microwire,
                    quon_read_nvm_eerd};
  // The ranges are an empty one, the first word past the end, a run whose second word is past the
  // end, and one that overflows: 0xFFFF + 2 is 1 in 16 bits, which a check done in uint16_t would
  // accept.
  struct Range {
    uint16_t offset, words;
  } ranges[] = {{0, 0}, {size, 1}, {(uint16_t)(size - 1), 2}, {0xFFFF, 2}};
  for (Op op : ops) {
    for (const Range &r : ranges) {
      a.f().StartRecording();
      EXPECT_EQ(op(hw, r.offset, r.words, buffer), QUON_ERR_NVM) << r.offset << "+" << r.words;
      // The expected trace is empty, so the refusal has to come even before the request for the
      // EEPROM.
      EXPECT_TRUE(testbed::SameTrace({}, a.f().StopRecording()));
    }
  }
}

TEST(GigNvm, MessagesNameTheFunctionThatPrintsThem) {
  Adapter a("gigabit.eeprom = spi16\n");
  ASSERT_EQ(a.status(), 0u);
  a.UseSerialEeprom(gb::EepromKind::Spi16);
  uint16_t word = 0;
  ZylSetDebugMask(0x40 | 0x10000);
  ASSERT_EQ(ZylOpenDebugLogFile("gig.log"), 0u);  // in the board's directory, the working one
  EXPECT_EQ(quon_read_nvm(a.hw(), a.hw()->nvm.word_size, 1, &word), QUON_ERR_NVM);
  // The log is closed before it is read back, so that its text is complete, and the mask is
  // cleared so that later tests print nothing.
  ZylCloseDebugLogFile();
  ZylSetDebugMask(0);
  std::string out = paltest::ReadText("gig.log");
  EXPECT_NE(out.find("Entering quon_read_nvm_spi\n"), std::string::npos) << out;
  EXPECT_NE(out.find("quon_read_nvm_spi: nvm parameter(s) out of bounds\n"), std::string::npos) << out;
}

TEST(GigNvm, WithoutAGrantTheRequestIsWithdrawn) {
  Adapter a("gigabit.eeprom = spi16\nfault.gigabit.no_grant = true\n");
  ASSERT_EQ(a.status(), 0u);
  a.UseSerialEeprom(gb::EepromKind::Spi16);
  uint64_t start = gigtest::NowUs();
  uint16_t word = 0;
  EXPECT_EQ(quon_read_nvm(a.hw(), 0, 1, &word), QUON_ERR_NVM);
  EXPECT_GE(gigtest::NowUs() - start, 5000u) << "1000 polls 5 us apart";
  EXPECT_EQ(a.f().Peek(gb::kEecd) & gb::kEecdRequest, 0u);
  // Without the grant no command may reach the part.
  EXPECT_EQ(a.model().eeprom.commandsSeen, 0u);
}

TEST(GigNvm, RegisterReadAndItsTimeout) {
  {
    // The inner scope ends the first adapter before the second one, with the stuck register, is
    // built.
    Adapter a;
    ASSERT_EQ(a.status(), 0u);
    a.UseRegisterRead();
    uint16_t words[3];
    ASSERT_EQ(quon_read_nvm(a.hw(), 0, 3, words), QUON_SUCCESS);
    // Low byte first, the three words spell 02:00:00:00:00:01.
    EXPECT_EQ(words[0], 0x0002);
    EXPECT_EQ(words[1], 0x0000);
    EXPECT_EQ(words[2], 0x0100);
    EXPECT_EQ(quon_validate_nvm_checksum(a.hw()), QUON_SUCCESS);
  }
  Adapter a("fault.gigabit.eerd_stuck = true\n");
  ASSERT_EQ(a.status(), 0u);
  a.UseRegisterRead();
  uint64_t start = gigtest::NowUs();
  uint16_t word = 0;
  EXPECT_EQ(quon_read_nvm(a.hw(), 0, 1, &word), QUON_ERR_NVM);
  EXPECT_GE(gigtest::NowUs() - start, 500'000u) << "100,000 polls 5 us apart";
}

TEST(GigNvm, ReloadBringsANewStationAddressIntoTheReceiveAddress) {
  Adapter a("gigabit.mac = 00:1b:21:aa:bb:cc\n");
  ASSERT_EQ(a.status(), 0u);
  ASSERT_EQ(quon_read_mac_addr(a.hw()), QUON_SUCCESS);
  const uint8_t factory[6] = {0x00, 0x1b, 0x21, 0xaa, 0xbb, 0xcc};
  EXPECT_EQ(memcmp(a.hw()->mac.permanent_addr, factory, 6), 0);
  EXPECT_EQ(memcmp(a.hw()->mac.addr, factory, 6), 0);

  // Stored low byte first, 0x2202 gives 02 and 22 as the first two address bytes.
  gb::SetEepromWord(a.model().eeprom, 0, 0x2202);
  a.f().StartRecording();
  quon_reload_nvm(a.hw());
  // Only writes are compared, so the reload may read registers freely but must write just this one
  // bit.
  EXPECT_TRUE(testbed::SameTrace({testbed::W(gb::kCtrlExt, gb::kCtrlExtEeReset)},
                                 testbed::Writes(a.f().StopRecording())));
  // The record is filled by this call, so the address has to be read again after the reload.
  ASSERT_EQ(quon_read_mac_addr(a.hw()), QUON_SUCCESS);
  EXPECT_EQ(a.hw()->mac.permanent_addr[0], 0x02);
  EXPECT_EQ(a.hw()->mac.permanent_addr[1], 0x22);
  // A generation without its own read takes the generic one.
  a.hw()->mac.ops.read_mac_addr = nullptr;
  // Clearing the address first means that 0x22 can only come from the generic read, not from the
  // call before.
  memset(a.hw()->mac.addr, 0, 6);
  ASSERT_EQ(quon_read_mac_addr(a.hw()), QUON_SUCCESS);
  EXPECT_EQ(a.hw()->mac.addr[1], 0x22);
}

}  // namespace
