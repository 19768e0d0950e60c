// The Shadow RAM as EEPROM against the model: size, reads, word writes
// through the firmware (and their read-only refusal) or directly in blank
// mode, the software checksum, pointer words and whole-image writes.
#include "forty_fixture.h"
#include "rdma_fixture.h"

namespace {

using fortytest::Forty;
using fortytest::Status;

std::vector<uint16_t> Current(sim::nic::fortygig::State &m) {
  std::vector<uint16_t> words(m.SrWords());
  for (uint32_t i = 0; i < words.size(); ++i) words[i] = m.SrWord(i);
  return words;
}

int Updates(std::vector<sim::nic::fortygig::Command> taken) {
  int n = 0;
  for (const auto &c : taken) n += c.opcode == 0x0703;
  return n;
}

TEST_F(Forty, ShadowRamReadsAndSize) {
  ASSERT_EQ(Open(), 0u);
  uint32_t size = 0;
  ASSERT_EQ(ZylGetEepromSize(adapter, &size), 0u);
  EXPECT_EQ(size, 4096u);
  EXPECT_EQ(adapter->EepromInfo.SizeInWords, 4096u);
  EXPECT_EQ(adapter->EepromInfo.Type, 2u);
  uint16_t word = 0;
  ASSERT_EQ(ZylReadEeprom16(adapter, 0x18, &word), 0u);
  EXPECT_EQ(word, 0x0402);
  EXPECT_EQ(ZylReadEeprom16(adapter, 4096, &word), 1u);
  uint16_t words[8];
  ASSERT_EQ(ZylReadEepromBuffer16(adapter, 4088, 8, words), 0u);
  EXPECT_EQ(words[7], Model().SrWord(4095));
  EXPECT_EQ(ZylReadEepromBuffer16(adapter, 4089, 8, words), 1u);
  EXPECT_EQ(ZylReadEepromBuffer16(adapter, 0, 0, words), 1u);
  // The MAC address from the Shadow RAM's first block, through the layer.
  uint8_t mac[6];
  ASSERT_EQ(ZylReadAdapterMacAddress(adapter, mac), 0u);
  EXPECT_EQ(mac[5], 0x01);
}

TEST_F(Forty, WithoutTheEepromLevel) {
  ASSERT_EQ(Open(0x80000000u), 0u);
  uint32_t size = 77;
  EXPECT_EQ(_ZylYolvGetShadowRamSize(adapter, &size), 0u);
  EXPECT_EQ(size, 0u);
  uint16_t sum;
  EXPECT_EQ(_ZylYolvCalculateShadowRamSwChecksum(adapter, &sum), Status(0x2014));
  EXPECT_EQ(_ZylYolvUpdateShadowRamSwChecksum(adapter), Status(0x2014));
  EXPECT_FALSE(_ZylYolvVerifyShadowRamSwChecksum(adapter));
}

TEST_F(Forty, WordWriteGoesThroughTheFirmwareAndWaitsForItsCompletion) {
  ASSERT_EQ(Open(), 0u);
  Taken();
  ASSERT_EQ(ZylWriteEeprom16(adapter, 0x123, 0xBEEF), 0u);
  EXPECT_EQ(Model().SrWord(0x123), 0xBEEF);
  EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{0x0008, 0x0703, 0x0009}));
  EXPECT_EQ(ZylWriteEeprom16(adapter, 4096, 0), 1u);
  // The checksum follows, and verifies.
  EXPECT_TRUE(_ZylYolvVerifyShadowRamSwChecksum(adapter)) << "the old checksum no longer fits";
  ASSERT_EQ(ZylUpdateEepromChecksum(adapter), 0u);
  EXPECT_EQ(Model().SrWord(0x3F), sim::nic::fortygig::ExpectedChecksum(Model()));
  EXPECT_FALSE(_ZylYolvVerifyShadowRamSwChecksum(adapter));
  uint16_t sum = 0;
  ASSERT_EQ(ZylCalculateEepromChecksum(adapter, &sum), 0u);
  EXPECT_EQ(sum, Model().SrWord(0x3F));
}

TEST_F(Forty, ReadOnlyWordIsReportedAsSuch) {
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fortygig.readonly_word = 0x30\n"), 0u);
  EXPECT_EQ(ZylWriteEeprom16(adapter, 0x30, 1), Status(0x203E));
  Model().errorOpcode = 0x0703;
  Model().errorCode = 5;
  EXPECT_EQ(ZylWriteEeprom16(adapter, 0x31, 1), Status(0x200C));
}

TEST_F(Forty, WholeImageWrites) {
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fortygig.readonly_word = 0x33\n"), 0u);
  // The image equals what is there: no word is sent, the checksum still is.
  std::vector<uint16_t> current = Current(Model());
  std::vector<uint16_t> image = current;
  Taken();
  ASSERT_EQ(ZylWriteEepromImage(adapter, image.data(), (uint32_t)image.size(), 0, current.data()), 0u);
  EXPECT_EQ(Updates(Taken()), 1) << "only the checksum word";

  // A read-only word does not stop the write; a later good word updates the
  // checksum.
  image[0x33] ^= 1;
  image[0x34] ^= 1;
  ASSERT_EQ(ZylWriteEepromImage(adapter, image.data(), (uint32_t)image.size(), 0, current.data()), 0u);
  EXPECT_EQ(Model().SrWord(0x34), image[0x34]);
  EXPECT_EQ(Model().SrWord(0x3F), sim::nic::fortygig::ExpectedChecksum(Model()));
  // When the read-only word is the last one written, that is the answer and
  // the checksum stays.
  current = Current(Model());
  image = current;
  image[0x33] ^= 2;
  uint16_t checksum = Model().SrWord(0x3F);
  Taken();
  EXPECT_EQ(ZylWriteEepromImage(adapter, image.data(), (uint32_t)image.size(), 0, current.data()), Status(0x203E));
  EXPECT_EQ(Updates(Taken()), 1);
  EXPECT_EQ(Model().SrWord(0x3F), checksum);
  EXPECT_EQ(_ZylYolvWriteShadowRamImage(adapter, nullptr, 1, 0, nullptr), Status(0x200B));
}

TEST_F(Forty, PointerWords) {
  ASSERT_EQ(Open(), 0u);
  struct Case {
    uint32_t word;
    bool pointer;
  } cases[] = {{3, true}, {15, true}, {16, false}, {22, true}, {55, true}, {70, true}, {71, false}, {2, false}};
  for (const Case &c : cases) EXPECT_EQ(ZylIsEepromWordAPointer(adapter, c.word), c.pointer) << c.word;
  // An image keeps its own pointers only when asked to.
  std::vector<uint16_t> image(64, 0);
  ASSERT_EQ(_ZylYolvWritePointersToImage(adapter, image.data(), (uint32_t)image.size()), 0u);
  EXPECT_EQ(image[5], Model().SrWord(5));
  EXPECT_EQ(image[60], Model().SrWord(60));
  EXPECT_EQ(image[16], 0);
}

TEST_F(Forty, MacAddressesIntoAnImageStayInsideIt) {
  ASSERT_EQ(Open(), 0u);
  // A well-formed image: its MAC block of pointer 55 at word 0x200.
  std::vector<uint16_t> image(0x400, 0);
  image[55] = 0x200;
  std::vector<uint16_t> out(0x400, 0);
  ASSERT_EQ(ZylWriteEepromImageToBuffer(adapter, image.data(), (uint32_t)image.size(), 0, out.data(),
                                        (uint32_t)out.size()),
            0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[0x200 + i], Model().SrWord(0x100 + i)) << i;
  // Crafted pointers past the image (or reaching past it) touch nothing.
  struct Case {
    uint16_t pointer;
  } cases[] = {{0x400}, {0x3FE}, {0x7FFF}, {0xFFFE}};
  for (const Case &c : cases) {
    std::vector<uint16_t> small(0x400, 0x1111);
    small[55] = small[39] = small[40] = c.pointer;
    std::vector<uint16_t> copy = small;
    ASSERT_EQ(_ZylYolvWriteMacAddressToImage(adapter, small.data(), (uint32_t)small.size()), 0u);
    EXPECT_EQ(small, copy) << c.pointer;
  }
  // An image too short to hold the pointer words is left alone.
  std::vector<uint16_t> tiny(8, 0);
  EXPECT_EQ(ZylWriteEepromImageToBuffer(adapter, tiny.data(), 8, 0, out.data(), (uint32_t)out.size()), 0u);
  EXPECT_EQ(_ZylYolvWriteShadowRamImageToBuffer(adapter, nullptr, 8, 0, out.data(), 8), Status(0x200B));
  std::string log =
      rdmatest::Logged(0x50000, [&] { ZylWriteEepromImageToBuffer(adapter, tiny.data(), 8, 1, out.data(), 8); });
  EXPECT_TRUE(rdmatest::Has(log, "Entering _ZylYolvWriteShadowRamImageToBuffer.\n")) << log;
}

TEST_F(Forty, BlankModeWritesTheShadowRamDirectly) {
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fortygig.blank = 1\nfortygig.sr_size_code = 6\n"), 0u);
  Taken();
  Fn().StartRecording();
  ASSERT_EQ(ZylWriteEeprom16(adapter, 0x7FFF, 0x1234), 0u);
  std::vector<sim::nic::Traced> trace = Fn().StopRecording();
  EXPECT_EQ(Model().SrWord(0x7FFF), 0x1234);
  EXPECT_TRUE(Taken().empty()) << "no firmware in blank mode";
  // The writes the word took: data, then address with start and write.
  std::vector<sim::nic::Traced> writes;
  for (const auto &t : trace)
    if (t.write) writes.push_back(t);
  std::vector<sim::nic::Traced> expected = {{kYolvGlnvmSrdata, 4, 0x1234, true},
                                            {kYolvGlnvmSrctl, 4, 0x1FFFC000u | 0x60000000u, true}};
  EXPECT_EQ(writes, expected) << sim::nic::TraceDiff(expected, writes);
  ASSERT_EQ(ZylUpdateEepromChecksum(adapter), 0u);
  EXPECT_EQ(Model().SrWord(0x3F), sim::nic::fortygig::ExpectedChecksum(Model()));
}

}  // namespace
