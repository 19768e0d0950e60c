// The queue-pair 10-gigabit EEPROM: section table, word access, signature,
// software checksum, MAC address and image writes, on the model's EEPROM.
#include "sorv_fixture.h"

namespace {

using namespace sorvtest;
using testbed::SameTrace;

// Drives EEPROM calls through an adapter handle and checks the results against the model's word
// array, which Words() exposes for direct edits and checks. A test that needs special settings
// powers its board first, then plants words, then opens the adapter. None of the tests starts the
// adapter; each opens it with flags 0. Where the number of register accesses matters, a recording
// is taken around the call and WriteCommands() counts the writes in it.
class SorvEeprom : public Sorv {
 protected:
  std::vector<uint16_t> &Words() { return State().eeprom; }
  // EEPROM write commands the software started since the last call.
  uint32_t WriteCommands(const std::vector<sim::nic::Traced> &trace) {
    uint32_t n = 0;
    // A write command is a register write to offset 0x20 with bit 0x20000 set; other traffic at
    // that offset is not counted.
    for (const auto &t : trace)
      if (t.write && t.offset == 0x20 && (t.value & 0x20000)) n++;
    return n;
  }
};

TEST_F(SorvEeprom, TheSectionTableFollowsWordZeroAndTheLengthWords) {
  struct Case {
    uint16_t word0;
    uint16_t lengthWord;  // at S1 + 1
    uint32_t s1, s2;
  } cases[] = {{0x0003, 0x0004, 13, 29}, {0x0083, 0x0004, 25, 41}, {0x0003, 0x0108, 13, 77}};
  for (const Case &c : cases) {
    Board("qp10g.eeprom_word0 = " + std::to_string(c.word0) + "\n");
    Words()[c.s1 + 1] = c.lengthWord;
    ASSERT_EQ(Open(0, 0), 0u);
    EXPECT_EQ(_ZylSorvGetEepromSectionStartOffset(adapter_, 1), c.s1) << c.word0;
    EXPECT_EQ(_ZylSorvGetEepromSectionStartOffset(adapter_, 2), c.s2) << c.lengthWord;
    // A section number past the table yields offset 0, not an error status.
    EXPECT_EQ(_ZylSorvGetEepromSectionStartOffset(adapter_, 6), 0u);
    uint32_t size = 0;
    EXPECT_EQ(ZylGetEepromSize(adapter_, &size), 0u);
    EXPECT_EQ(size, 1024u);
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
  }
}

TEST_F(SorvEeprom, SectionFiveAddsTheLengthsOfAllFour) {
  ASSERT_EQ(Open(0, 0), 0u);
  // S4 = 13 + 16 + 64 + 16; section 5 lies 4 x (4 + 16 + 4 + 4) words on.
  EXPECT_EQ(_ZylSorvGetEepromSectionStartOffset(adapter_, 4), 109u);
  // Section 4 is only 16 words long, yet section 5 starts 112 words after it: 109 + 112 = 221, not
  // 125.
  EXPECT_EQ(_ZylSorvGetEepromSectionStartOffset(adapter_, 5), 221u);
  for (uint32_t section = 1; section <= 5; ++section)
    EXPECT_EQ(_ZylSorvVerifyEepromSignature(adapter_, section), 0u) << section;
}

TEST_F(SorvEeprom, WordsAreBoundedByTheSize) {
  ASSERT_EQ(Open(0, 0), 0u);
  Words()[1023] = 0xBEEF;
  uint16_t value = 0;
  EXPECT_EQ(ZylReadEeprom16(adapter_, 1023, &value), 0u);
  EXPECT_EQ(value, 0xBEEF);
  sim::nic::Function &f = Model();
  // Recording starts after the good read, so only the two rejected calls could leave traffic in
  // the trace.
  f.StartRecording();
  EXPECT_EQ(ZylReadEeprom16(adapter_, 1024, &value), 0xC86A200Au);
  EXPECT_EQ(ZylWriteEeprom16(adapter_, 1024, 1), 0xC86A200Au);
  EXPECT_TRUE(f.StopRecording().empty()) << "the registers were not touched";
  EXPECT_EQ(ZylWriteEeprom16(adapter_, 1023, 0x1234), 0u);
  EXPECT_EQ(Words()[1023], 0x1234);
}

TEST_F(SorvEeprom, AStuckCommandTimesOut) {
  Board("fault.qp10g.eeprom_stuck = true\n");
  ASSERT_EQ(Open(0, 0), 0u);
  uint16_t value = 0;
  EXPECT_EQ(ZylReadEeprom16(adapter_, 3, &value), kTimeout);
  EXPECT_EQ(ZylWriteEeprom16(adapter_, 3, 1), kTimeout);
}

TEST_F(SorvEeprom, TheChecksumIsThePlainSumAfterTheSignature) {
  Board();
  uint32_t s2 = 29;
  // Zeroing the section leaves only the words set below and the signature to make up the sum.
  for (uint32_t i = 0; i < 64; ++i) Words()[s2 + i] = 0;
  Words()[s2 + 1] = 0x0010;
  Words()[s2 + 2] = 0;        // the update writes the signature first
  Words()[s2 + 10] = 0xCBE2;  // 0x10 + 0x5753 + 0xCBE2 = 0x12345
  ASSERT_EQ(Open(0, 0), 0u);
  EXPECT_EQ(_ZylSorvVerifyEepromChecksum(adapter_), 0xC86A202Au);
  EXPECT_EQ(ZylUpdateEepromChecksum(adapter_), 0u);
  EXPECT_EQ(Words()[s2 + 2], 0x5753);
  // The sum 0x12345 is cut to 16 bits and stored in the last of the section's 64 words.
  EXPECT_EQ(Words()[s2 + 63], 0x2345);
  uint16_t sum = 0;
  EXPECT_EQ(ZylCalculateEepromChecksum(adapter_, &sum), 0u);
  // The stored checksum is not part of the sum, so calculating again gives the same value.
  EXPECT_EQ(sum, 0x2345);
  EXPECT_EQ(_ZylSorvVerifyEepromChecksum(adapter_), 0u);
}

TEST_F(SorvEeprom, TheMacAddressOfFunctionOneIsOneHigher) {
  Board("qp10g.mac = 0x0011223344FF\n");
  ZYL_ADAPTER *second = nullptr;
  ASSERT_EQ(Open(0, 0), 0u);
  ASSERT_EQ(Open(1, 0, &second), 0u);
  others_.push_back(second);
  uint8_t mac[6] = {};
  EXPECT_EQ(ZylReadAdapterMacAddress(adapter_, mac), 0u);
  EXPECT_EQ(memcmp(mac, "\x00\x11\x22\x33\x44\xFF", 6), 0);
  EXPECT_EQ(ZylReadAdapterMacAddress(second, mac), 0u);
  // Only the last byte is raised; the carry does not reach 0x44.
  EXPECT_EQ(memcmp(mac, "\x00\x11\x22\x33\x44\x00", 6), 0) << "0xFF + 1 wraps";

  uint8_t fresh[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  EXPECT_EQ(ZylWriteMacAddressToEeprom(adapter_, 1, fresh), 0xC86A2026u);
  EXPECT_EQ(ZylWriteMacAddressToEeprom(adapter_, 0, fresh), 0u);
  // Each word holds two address bytes, the earlier one in the high half, so 02 AA becomes 0x02AA.
  EXPECT_EQ(Words()[29 + 5], 0x02AA);
  EXPECT_EQ(Words()[29 + 7], 0xDDEE);
  // A broken section 2 signature: no address, code "EEPROM image is bad".
  Words()[29 + 2] = 0;
  EXPECT_EQ(ZylReadAdapterMacAddress(adapter_, mac), 0xC86A200Bu);
}

TEST_F(SorvEeprom, AnImageKeepsTheAdapterAddressAndWritesOnlyWhatChanged) {
  ASSERT_EQ(Open(0, 0), 0u);
  std::vector<uint16_t> image = Words(), previous = Words();
  image[29 + 5] = 0x0BAD;  // the image's address is replaced by the adapter's
  image[500] = 0x5A5A;
  sim::nic::Function &f = Model();
  f.StartRecording();
  // Words equal to those in previous are skipped. The address is put back in the caller's image
  // before that comparison, otherwise word 34 would be a fourth write.
  EXPECT_EQ(ZylWriteEepromImage(adapter_, image.data(), 1024, 0, previous.data()), 0u);
  // Word 500, then the signature and the checksum.
  EXPECT_EQ(WriteCommands(f.StopRecording()), 3u);
  EXPECT_EQ(image[29 + 5], 0x001B);
  EXPECT_EQ(Words()[500], 0x5A5A);
  EXPECT_EQ(_ZylSorvVerifyEepromChecksum(adapter_), 0u);

  f.StartRecording();
  // The same array serves as new and previous image, so no word can differ.
  EXPECT_EQ(ZylWriteEepromImage(adapter_, Words().data(), 1024, 1, Words().data()), 0u);
  EXPECT_EQ(WriteCommands(f.StopRecording()), 2u) << "an unchanged image writes only signature and checksum";
  EXPECT_EQ(_ZylSorvWriteEepromImage(adapter_, nullptr, 1024, 0, nullptr), 0xC86A200Bu);
}

TEST_F(SorvEeprom, ImagesShorterThanSectionTwoAreLeftWhole) {
  ASSERT_EQ(Open(0, 0), 0u);
  // Ten words end before the MAC words of section 2: none is written there.
  std::vector<uint16_t> image(10, 0x7777), buffer(20, 0);
  EXPECT_EQ(ZylWriteEepromImageToBuffer(adapter_, image.data(), 10, 0, buffer.data(), 20), 0u);
  EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + 10, 0x7777), 10);
  // Only the image's ten words are copied; the rest of the larger buffer keeps its content.
  EXPECT_EQ(buffer[10], 0);
  EXPECT_EQ(ZylWriteEepromImageToBuffer(adapter_, image.data(), 10, 0, nullptr, 20), 0xC86A200Bu);
}

}  // namespace
