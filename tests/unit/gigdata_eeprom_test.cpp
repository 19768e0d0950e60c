// The gigabit module's EEPROM slots through the adapter layer, on the
// gigabit model's serial EEPROM: bounds, the checksum word, image writes
// that skip unchanged words, the manageability checksums, the MAC
// addresses per port and the version texts.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "gigdata_fixture.h"
#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"
#include "src/zyleeprom.h"
#include "testbed_accounting.h"
#include "testbed_trace.h"

namespace {

namespace gb = sim::nic::gigabit;

constexpr uint32_t kNvmFlag = 0x20000000;
constexpr ZYL_STATUS kIndexBad = 0xC86A200A;
constexpr ZYL_STATUS kReadFailed = 0xC86A2029;
constexpr ZYL_STATUS kNotSupported = 0xC86A2026;
constexpr uint8_t kSpiWrite = 0x02;

struct Open : gigdata::Open {
  explicit Open(uint16_t device, uint32_t flags = kNvmFlag, const std::string &ini = "", int function = 0)
      : gigdata::Open(device, flags, ini, function) {}
  gb::Eeprom &eeprom() const { return gb::StateOf(*f).eeprom; }
  uint32_t Size() const {
    uint32_t size = 0;
    EXPECT_EQ(ZylGetEepromSize(handle, &size), 0u);
    return size;
  }
  uint32_t WritesSeen() const {
    uint32_t n = 0;
    for (uint8_t op : eeprom().opcodes) n += op == kSpiWrite;
    return n;
  }
  // Generations whose own NVM set-up is not in this build get the generic
  // bit-banged SPI operations of the model's part, and detect again.
  void UseSpiOperations() const {
    quon_nvm_ops &ops = ((ZylCorlaAdapterInterface *)handle->ModuleHardware)->hw.nvm.ops;
    ops.init_nvm_params = [](quon_hw *hw) -> int32_t {
      hw->nvm.type = quon_nvm_eeprom_spi;
      hw->nvm.word_size = 1024;
      hw->nvm.address_bits = 16;
      hw->nvm.opcode_bits = 8;
      hw->nvm.bit_delay_us = 1;
      hw->nvm.page_size = 32;
      return QUON_SUCCESS;
    };
    ops.acquire = quon_acquire_nvm_generic;
    ops.release = quon_release_nvm_generic;
    ops.read = quon_read_nvm_spi;
    ops.write = quon_write_nvm_spi;
    ops.validate = quon_validate_nvm_checksum_generic;
    ops.update = quon_update_nvm_checksum_generic;
    memset(handle->EepromInfo.ModuleOwned, 0, sizeof(handle->EepromInfo.ModuleOwned));
  }
  // Gives the part a valid checksum word over its current contents.
  void FixChecksum() const {
    uint16_t sum = 0;
    for (uint32_t w = 0; w < 0x3F; ++w) sum = (uint16_t)(sum + gb::EepromWord(eeprom(), w));
    gb::SetEepromWord(eeprom(), 0x3F, (uint16_t)(0xBABA - sum));
  }
};

TEST(GigdataEeprom, WordsStopAtTheDetectedSize) {
  Open a(0x10C9);
  ASSERT_EQ(a.status, 0u);
  uint32_t size = a.Size();
  EXPECT_EQ(size, gb::EepromWords(a.eeprom())) << "detected by the trial of the part";
  uint16_t word = 0;
  EXPECT_EQ(ZylReadEeprom16(a.handle, size, &word), kIndexBad);
  EXPECT_EQ(ZylWriteEeprom16(a.handle, size, 0x1234), kIndexBad);
  gb::SetEepromWord(a.eeprom(), size - 1, 0xBEEF);
  EXPECT_EQ(ZylReadEeprom16(a.handle, size - 1, &word), 0u);
  EXPECT_EQ(word, 0xBEEF);
  EXPECT_EQ(ZylWriteEeprom16(a.handle, size - 1, 0x1234), 0u);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), size - 1), 0x1234);
  EXPECT_EQ(ZylReadEeprom16(a.handle, 0, nullptr), 1u);
}

TEST(GigdataEeprom, WithoutTheNvmFlagThereIsNoEeprom) {
  Open a(0x10C9, 0);
  ASSERT_EQ(a.status, 0u);
  EXPECT_EQ(a.Size(), 0u);
  uint16_t word = 0;
  EXPECT_EQ(ZylReadEeprom16(a.handle, 0, &word), kIndexBad);
  EXPECT_TRUE(a.eeprom().opcodes.empty()) << "nothing probed";
}

TEST(GigdataEeprom, ChecksumWordCalculatedValidatedAndUpdated) {
  Open a(0x10C9);
  ASSERT_EQ(a.status, 0u);
  uint16_t checksum = 0;
  EXPECT_EQ(ZylCalculateEepromChecksum(a.handle, &checksum), 0u);
  EXPECT_EQ(checksum, gb::EepromWord(a.eeprom(), 0x3F));
  EXPECT_EQ(ZylValidateEepromChecksum(a.handle), 0u);
  gb::SetEepromWord(a.eeprom(), 0x10, 0x4321);
  EXPECT_EQ(ZylValidateEepromChecksum(a.handle), kReadFailed) << "a layer status word, not the shared code's -1";
  EXPECT_EQ(ZylUpdateEepromChecksum(a.handle), 0u);
  EXPECT_EQ(ZylValidateEepromChecksum(a.handle), 0u);
}

// Read every word through the API, as a caller keeps the current image.
std::vector<uint16_t> Contents(ZYL_ADAPTER *adapter, uint32_t size) {
  std::vector<uint16_t> words(size);
  for (uint32_t i = 0; i < size; ++i) EXPECT_EQ(ZylReadEeprom16(adapter, i, &words[i]), 0u);
  return words;
}

// A read that fails while the checksum word is calculated is the result,
// not a word over whatever came back, both through the read register and
// through the bit-banged part.
// Words that cannot be read count as 0; the sum is still answered.
TEST(GigdataEeprom, ChecksumCountsAFailedReadAsZero) {
  struct Case {
    uint16_t device;
    bool gb::State::*fault;
    const char *what;
  };
  const Case cases[] = {{0x10C9, &gb::State::eerdStuck, "the read register never reports done"},
                        {0x100E, &gb::State::noGrant, "EECD never grants the EEPROM"}};
  for (const Case &c : cases) {
    Open a(c.device);
    ASSERT_EQ(a.status, 0u) << c.what;
    ASSERT_GT(a.Size(), 0x3Fu) << c.what;
    a.model().*c.fault = true;
    uint16_t word = 0;
    ZYL_STATUS failed = ZylReadEeprom16(a.handle, 0, &word);
    ASSERT_NE(failed, 0u) << c.what;
    uint16_t checksum = 0x5A5A;
    EXPECT_EQ(ZylCalculateEepromChecksum(a.handle, &checksum), 0u) << c.what;
    EXPECT_EQ(checksum, 0xBABA) << c.what << ": every word read as 0";
  }
}

TEST(GigdataEeprom, AnImageEqualToTheContentsWritesNoWordButTheChecksum) {
  Open a(0x10C9);
  ASSERT_EQ(a.status, 0u);
  uint32_t size = a.Size();
  // A part whose size word already tells its size (bits 15:14 = 01, 13:10 =
  // log2(1024) - 6, bit 4, bits 3:0 not 0): otherwise the size-word step
  // finds the size by marker writes, and a stale checksum by trial writes.
  gb::SetEepromWord(a.eeprom(), 0x12, 0x5011);
  a.FixChecksum();
  std::vector<uint16_t> current = Contents(a.handle, size);
  std::vector<uint16_t> image = current;
  uint32_t before = a.WritesSeen();
  EXPECT_EQ(ZylWriteEepromImage(a.handle, image.data(), size, 1, current.data()), 0u);
  EXPECT_EQ(a.WritesSeen() - before, 1u) << "the checksum word alone";
  EXPECT_EQ(ZylValidateEepromChecksum(a.handle), 0u);
  // One changed word: that word and the checksum.
  image[0x20] = 0x7777;
  before = a.WritesSeen();
  EXPECT_EQ(ZylWriteEepromImage(a.handle, image.data(), size, 1, current.data()), 0u);
  EXPECT_EQ(a.WritesSeen() - before, 2u);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), 0x20), 0x7777);
  EXPECT_EQ(ZylValidateEepromChecksum(a.handle), 0u);
}

TEST(GigdataEeprom, ImageWriteKeepsTheAddressAndIsCutToTheSize) {
  Open a(0x10C9);
  ASSERT_EQ(a.status, 0u);
  uint32_t size = a.Size();
  std::vector<uint16_t> image(size + 64, 0x5A5A);
  image[0x12] = 0x1000;
  uint16_t w0 = gb::EepromWord(a.eeprom(), 0), w1 = gb::EepromWord(a.eeprom(), 1), w2 = gb::EepromWord(a.eeprom(), 2);
  EXPECT_EQ(ZylWriteEepromImage(a.handle, image.data(), (uint32_t)image.size(), 0, nullptr), 0u);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), 0), w0);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), 1), w1);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), 2), w2);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), 3), 0x5A5A);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), size - 1), 0x5A5A);
  EXPECT_EQ(ZylValidateEepromChecksum(a.handle), 0u);
  EXPECT_EQ(ZylWriteEepromImage(a.handle, nullptr, 4, 0, nullptr), 1u);
  // The module's own answer to a missing image, before any handle is looked at.
  const ZYL_STATUS bad = ZylStatusOf(0x200B, "EEPROM image is bad");
  EXPECT_EQ(_ZylCorlaWriteEepromImage(a.handle, nullptr, 4, 0, nullptr), bad);
  EXPECT_EQ(_ZylCorlaWriteEepromImageSimple(nullptr, nullptr, 4, 0, nullptr), bad);
  // With an image, a handle the layer did not give out is refused before it is read.
  uint16_t words[4] = {};
  EXPECT_EQ(_ZylCorlaWriteEepromImageSimple(nullptr, words, 4, 0, nullptr),
            ZylStatusOf(0x2001, "Adapter handle is invalid"));
}

// An erased pointer word cannot be read as a block, in check and update
// alike; a pointer of 0 means no block; a present block is checked.
TEST(GigdataEeprom, ManageabilityBlocksPerController) {
  Open a(0x10A7);  // MAC id 60
  ASSERT_EQ(a.status, 0u);
  std::vector<uint16_t> image(0x400, 0);
  image[0x50] = 0xFFFF;
  image[0x57] = 0xFFFF;
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(a.handle, image.data(), 0x400), 0xC86A2029u);
  EXPECT_EQ(ZylEvaluateManageabilityCrcs(a.handle, image.data(), 0x400), 0xC86A2029u);
  EXPECT_EQ(image[0x50], 0xFFFF) << "nothing written for an erased pointer";
  image[0x57] = 0;
  image[0x50] = 0;
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(a.handle, image.data(), 0x400), 0u) << "no blocks";
  // A block at 0x200 of 4 words with a wrong CRC byte fails the check;
  // the update stores the right one.
  image[0x50] = 0x200;
  image[0x200] = 0x0004;
  image[0x201] = 0x1234;
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(a.handle, image.data(), 0x400), 0xC86A202Du);
  EXPECT_EQ(ZylEvaluateManageabilityCrcs(a.handle, image.data(), 0x400), 0u);
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(a.handle, image.data(), 0x400), 0u);
  // Mode 2 in word 0x54 drops the ASF1 check and adds four more blocks:
  // one of them present with a bad CRC now fails.
  image[0x54] = 0x0200;
  image[0x58] = 0x300;
  image[0x300] = 0x0003;
  image[0x301] = 0x0055;
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(a.handle, image.data(), 0x400), 0xC86A202Du);
  image[0x54] = 0;
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(a.handle, image.data(), 0x400), 0u);
}

TEST(GigdataEeprom, ManageabilityOnMacId64OnlyInModeTwo) {
  Open a(0x150E);
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(a.handle->MacType, 64u);
  std::vector<uint16_t> image(0x400, 0);
  image[0x57] = 0x200;
  image[0x200] = 2;
  image[0x201] = 0x99;  // a wrong CRC
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(a.handle, image.data(), 0x400), 0u);
  image[0x54] = 0x0200;
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(a.handle, image.data(), 0x400), 0xC86A202Du);
}

TEST(GigdataEeprom, SecondPortAddressIsTheFirstWithBitZeroFlipped) {
  Open a(0x10C9, kNvmFlag, "", 1);
  ASSERT_EQ(a.status, 0u);
  EXPECT_EQ(ZylGetLanFunctionId(a.handle), 1u);
  uint16_t w[3] = {gb::EepromWord(a.eeprom(), 0), gb::EepromWord(a.eeprom(), 1), gb::EepromWord(a.eeprom(), 2)};
  uint8_t address[6] = {};
  EXPECT_EQ(ZylReadMacAddressFromEeprom(a.handle, 0, address), 0u);
  EXPECT_EQ(address[0], (uint8_t)w[0]);
  EXPECT_EQ(address[4], (uint8_t)w[2]);
  EXPECT_EQ(address[5], (uint8_t)((w[2] >> 8) ^ 1));
  EXPECT_EQ(ZylWriteMacAddressToEeprom(a.handle, 0, address), 0u);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), 2), w[2]) << "the words read are the words stored";
  EXPECT_EQ(address[5], (uint8_t)(w[2] >> 8)) << "the caller's buffer holds what was stored";
  for (uint32_t index : {1u, 3u}) EXPECT_EQ(ZylReadMacAddressFromEeprom(a.handle, index, address), kNotSupported);
}

TEST(GigdataEeprom, VersionTextsByController) {
  struct Case {
    uint16_t device;
    uint16_t w3, w5, w8, w9;
    const char *text;
  } cases[] = {
      {0x1521, 0x0000, 0x1234, 0x0000, 0x0000, "1.34"},  // MAC id 65: word 5, hexadecimal
      {0x10A7, 0x0000, 0x1234, 0x0000, 0x0000, "1.35"},  // MAC id 60: bits 14:12 and 11:4
      {0x105E, 0x0000, 0x0000, 0x1234, 0x5678, "12345678"},
      {0x105E, 0x0800, 0x0000, 0x1234, 0x5678, "1.35.4"},
  };
  for (const Case &c : cases) {
    Open a(c.device);
    ASSERT_EQ(a.status, 0u);
    if (a.handle->MacType < 60) a.UseSpiOperations();
    a.Size();
    gb::SetEepromWord(a.eeprom(), 3, c.w3);
    gb::SetEepromWord(a.eeprom(), 5, c.w5);
    gb::SetEepromWord(a.eeprom(), 8, c.w8);
    gb::SetEepromWord(a.eeprom(), 9, c.w9);
    char text[16] = {};
    EXPECT_EQ(ZylGetEepromVersion(a.handle, text, sizeof(text)), 0u) << c.device;
    EXPECT_STREQ(text, c.text) << c.device;
  }
}

// The version words are read before the controller is judged: the oldest
// controllers have no version, but a failing read still answers first.
TEST(GigdataEeprom, VersionReadsWordsBeforeAnsweringNotImplemented) {
  struct Case {
    uint32_t flags;
    ZYL_STATUS status;
  } cases[] = {{kNvmFlag, ZylStatusNotImplemented()}, {0, kIndexBad}};
  for (const Case &c : cases) {
    Open a(0x100E, c.flags, "gigabit.eeprom = microwire8\n");
    ASSERT_EQ(a.status, 0u);
    char text[16] = {};
    EXPECT_EQ(ZylGetEepromVersion(a.handle, text, sizeof(text)), c.status) << c.flags;
  }
}

TEST(GigdataEeprom, ReleaseLeavesNothingBehind) {
  testbed::Outstanding before = testbed::Outstanding::Now();
  {
    Open a(0x10C9);
    ASSERT_EQ(a.status, 0u);
    // The open sets up the NVM, so the merge lists, reads and merges the
    // address block and frees its lists and buffers.
    for (uint32_t w = 0; w < 3; ++w) gb::SetEepromWord(a.eeprom(), w, (uint16_t)(0x1100 + w));
    std::vector<uint16_t> image(64, 0);
    EXPECT_EQ(ZylWriteEepromImageKeepConfig(a.handle, image.data(), 64, 0, nullptr, 0x1, nullptr, 0), 0u);
    EXPECT_EQ(std::vector<uint16_t>(image.begin(), image.begin() + 3), (std::vector<uint16_t>{0x1100, 0x1101, 0x1102}));
  }
  EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), "");
}

}  // namespace

namespace {

// Open, write, release, open on a part with 8 address bits, on every
// generation with an SPI EEPROM: the write leaves the checksum stale, so
// the second open finds the part by trial, and its trial with 16 address
// bits wrote into the part's page that holds word 0x3F. Every word stays as
// the first open left it.
TEST(GigdataEepromDetect, ASecondOpenLeavesAnEightBitPartAsTheFirstLeftIt) {
  for (uint16_t device : {0x1076, 0x105E, 0x108C, 0x10D3, 0x1096, 0x10A7, 0x10C9, 0x1509}) {
    Open a(device, kNvmFlag, "gigabit.eeprom = spi8\n");
    ASSERT_EQ(a.status, 0u) << std::hex << device;
    EXPECT_EQ(ZylWriteEeprom16(a.handle, 0x20, 0x1111), 0u) << std::hex << device;
    std::vector<uint16_t> left(256);
    for (uint32_t w = 0; w < 256; ++w) left[w] = gb::EepromWord(a.eeprom(), w);
    EXPECT_EQ(left[0x20], 0x1111) << std::hex << device;
    EXPECT_EQ(ZylReleaseAdapter(a.handle), 0u);
    a.handle = nullptr;
    ZylDeviceLocation location = adaptertest::Plain(3, 0, 0);
    ASSERT_EQ(ZylInitializeAdapter(&location, nullptr, &a.handle, kNvmFlag), 0u) << std::hex << device;
    EXPECT_EQ(a.Size(), 256u) << std::hex << device;
    for (uint32_t w = 0; w < 256; ++w) EXPECT_EQ(gb::EepromWord(a.eeprom(), w), left[w]) << std::hex << device << " " << w;
  }
}

// A controller's MAC id stood in on the model's server controller: the
// paths that differ by MAC id alone.
struct As : Open {
  As(uint64_t macId, const std::string &ini = "") : Open(0x10C9, kNvmFlag, ini) {
    EXPECT_EQ(status, 0u);
    handle->MacType = macId;
  }
};

// The size word's own report of the part's size counts only with its
// marks: bits 15:14 = 01, bits 3:0 not 0, and from MAC id 40 on bit 4.
TEST(GigdataEepromDetect, SizeFromWord12OrByProbing) {
  struct Case {
    uint64_t macId;
    uint16_t word;
    uint32_t size;
  } cases[] = {
      {20, 0x5C01, 8192},  // bits 13:10 = 7
      {60, 0x5C01, 1024},  // no bit 4: the part is probed
      {60, 0x5C11, 8192},
      {13, 0x5C11, 1024},  // older controllers always probe
  };
  for (const Case &c : cases) {
    As a(c.macId);
    gb::SetEepromWord(a.eeprom(), 0x12, c.word);
    a.FixChecksum();
    EXPECT_EQ(ZylManuallyDetectEeprom(a.handle), 0u);
    EXPECT_EQ(a.handle->EepromInfo.SizeInWords, c.size) << c.macId << " " << std::hex << c.word;
  }
}

// A part that answers no access, whatever the word: the size trial stops at
// its first candidate, whose size stays, after a single try.
TEST(GigdataEepromDetect, APartThatAnswersNothingIsTriedOnce) {
  for (const char *fault : {"eeprom_busy", "no_grant", "eerd_stuck"}) {
    Open a(0x10C9, kNvmFlag, std::string("fault.gigabit.") + fault + " = 1\n");
    ASSERT_EQ(a.status, 0u) << fault;
    ZYL_STATUS status = 1;
    std::string log =
        paltest::Logged(kZylDebugEeprom | kZylDebugInit, [&] { status = ZylManuallyDetectEeprom(a.handle); });
    EXPECT_EQ(status, 0u) << fault;
    EXPECT_EQ(a.handle->EepromInfo.SizeInWords, 32768u) << fault;
    EXPECT_EQ(paltest::Count(log, "Testing for a"), 1u) << fault;
    EXPECT_NE(log.find("Testing for a 32768 word EEPROM\n"), std::string::npos) << fault;
  }
}

// A stored 8-bit width whose checksum fails while the 16-bit one holds is
// taken as 16 bits without a single trial write.
TEST(GigdataEepromDetect, TheOtherWidthBeforeAnyTrial) {
  As a(60);
  quon_hw *hw = &a.module()->hw;
  _ZylCorlaInitNvmParams(a.handle);
  hw->nvm.address_bits = 8;
  hw->nvm.page_size = 8;
  uint32_t before = a.WritesSeen();
  EXPECT_TRUE(_ZylCorlaAreStoredSettingsWorkable(a.handle));
  EXPECT_EQ(_ZylCorlaGetEepromExtra(a.handle).AddressBits, 16);
  EXPECT_EQ(a.WritesSeen(), before);
}

TEST(GigdataEepromDetect, SizeWordByController) {
  struct Case {
    uint64_t macId;
    uint16_t word;
  } cases[] = {
      {20, 0x2000},  // 16,384 words: bits 13:10 = 14 - 6
      {13, 0x1E00},  // bits 12:10 = 14 - 7, bit 9 for 16 address bits
  };
  for (const Case &c : cases) {
    As a(c.macId, "gigabit.eeprom_words = 16384\n");
    gb::SetEepromWord(a.eeprom(), 0x12, 0);
    a.FixChecksum();
    a.Size();  // the part is known to be SPI once detected
    uint16_t word = 0;
    EXPECT_EQ(_ZylCorlaCalculateEepromSizeWord(a.handle, &word), 0u);
    EXPECT_EQ(word, c.word) << c.macId;
  }
}

// The firmware rewrites a locked size word from a patch it runs out of the
// EEPROM; the patch needs room past word 0x243.
TEST(GigdataEepromDetect, LockedSizeWordPatch) {
  As a(20);
  std::vector<uint16_t> before(0x250);
  for (uint32_t w = 0; w < before.size(); ++w) before[w] = gb::EepromWord(a.eeprom(), w);
  EXPECT_EQ(_ZylCorlaWriteLockedSizeWord(a.handle, 0x1234, 580), kIndexBad);
  EXPECT_EQ(_ZylCorlaWriteLockedSizeWord(a.handle, 0x1234, 581), 0u);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), 0x3F), 0x1234) << "the new value waits in the checksum word";
  for (uint32_t w = 0x200; w < 0x244; ++w) EXPECT_EQ(gb::EepromWord(a.eeprom(), w), before[w]) << w;
  EXPECT_EQ(gb::EepromWord(a.eeprom(), 0xF8), before[0xF8]);
  // Already holding the value: nothing written.
  gb::SetEepromWord(a.eeprom(), 0x12, 0x4321);
  uint32_t writes = a.WritesSeen();
  EXPECT_EQ(_ZylCorlaWriteLockedSizeWord(a.handle, 0x4321, 1024), 0u);
  EXPECT_EQ(a.WritesSeen(), writes);
}

TEST(GigdataEepromDetect, Asf1CrcOfMacId30FollowsWord10) {
  As a(30);
  std::vector<uint16_t> image(0x200, 0x0101);
  image[0x10] = 1;  // the second ASF1 area
  EXPECT_EQ(ZylEvaluateManageabilityCrcs(a.handle, image.data(), 0x200), 0u);
  uint8_t crc = 0;
  ASSERT_EQ(_ZylCalculateAsf1Crc(a.handle, image.data(), 0x200, 0x100, &crc), 0u);
  EXPECT_EQ(image[0x137] >> 8, crc);
  EXPECT_EQ(image[0xF7], 0x0101) << "the first area's word untouched";
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(a.handle, image.data(), 0x200), 0u);
}

// Word 0x21 bit 12 swaps the first two functions below MAC id 64 (60
// included, as the rule reads); from 64 on the device's STATUS decides.
TEST(GigdataEepromDetect, LanFunctionSwapBelowMacId64Only) {
  for (auto c : {std::pair<uint64_t, uint32_t>{20, 1}, {60, 1}, {65, 0}, {13, 0}}) {
    As a(c.first);
    gb::SetEepromWord(a.eeprom(), 0x21, 1u << 12);
    EXPECT_EQ(ZylGetLanFunctionId(a.handle), c.second) << c.first;
  }
}

// A list of blocks from the generation: different counts for the new and
// the current image refuse the merge before anything is written.
int32_t TwoOrOne(quon_hw *, quon_nvm_block *blocks, uint16_t *count, uint32_t, uint16_t *image, uint32_t) {
  uint16_t n = image == nullptr ? 2 : 1;
  if (blocks != nullptr)
    for (uint16_t i = 0; i < n; ++i) blocks[i] = quon_nvm_block{0x30u + i, 0, false, 0, 2, 0xFFFF, nullptr};
  *count = n;
  return QUON_SUCCESS;
}

TEST(GigdataEepromDetect, KeepConfigRefusesListsOfDifferentLengths) {
  As a(60);
  a.module()->hw.nvm.ops.get_protected_blocks = TwoOrOne;
  std::vector<uint16_t> image(64, 0x1111);
  uint32_t writes = a.WritesSeen();
  EXPECT_EQ(ZylWriteEepromImageKeepConfig(a.handle, image.data(), 64, 1, nullptr, 0, nullptr, 0), 0xC86A2037u);
  EXPECT_EQ(a.WritesSeen(), writes);
}

// A caller's block whose saved words would not fit 32 bits of bytes gets no
// buffer (as a failed allocation), and one that runs past the end of the
// word space is refused by the read: neither copies past what it was given.
TEST(GigdataEepromDetect, KeepConfigRefusesCallersBlocksThatDoNotFit) {
  struct Case {
    uint32_t address, length;
    ZYL_STATUS status;
  } cases[] = {
      {1, 0x7FFFFFFF, 0xC86A0002},  // twice the words and the spare word wrap to 0 bytes
      {1, 0x80000000, 0xC86A0002},  // ... to 2 bytes
      {1, 0xFFFFFFFF, 0xC86A0002},
      {0xFFFFFFF0, 0x20, kReadFailed},  // the block's end wraps to word 0x10
  };
  As a(60);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << c.length);
    std::vector<uint16_t> image(64, 0x1111), current(64, 0x2222);
    quon_nvm_block block = {c.address, 0, false, 0, c.length, 0xFFFF, nullptr};
    uint32_t writes = a.WritesSeen();
    EXPECT_EQ(ZylWriteEepromImageKeepConfig(a.handle, image.data(), 64, 1, current.data(), 0, &block, 1), c.status);
    EXPECT_EQ(a.WritesSeen(), writes);
    EXPECT_EQ(image, std::vector<uint16_t>(64, 0x1111));
    ZylFreeMemory(block.data, "test", __LINE__);
  }
}

TEST(GigdataEepromDetect, ImageIntoABufferSkipsTheAddresses) {
  Open a(0x1521);
  ASSERT_EQ(a.status, 0u);
  std::vector<uint16_t> source(0x110, 0x7777), destination(0x110, 0);
  EXPECT_EQ(ZylWriteEepromImageToBuffer(a.handle, source.data(), 0x110, 0, destination.data(), 0x110), 0u);
  EXPECT_EQ(destination[2], 0);
  EXPECT_EQ(destination[3], 0x7777);
  EXPECT_EQ(destination[0x81], 0) << "the second port's address";
  EXPECT_EQ(destination[0x83], 0x7777);
}

}  // namespace

namespace {

TEST(GigdataEepromWords, EraseLeavesTheSizeWordMarked) {
  As a(20);
  a.Size();
  // Without the present bit the size word is written like any other (the
  // firmware that rewrites a locked one is not modelled).
  a.f->ClearBits(0x10, 1u << 8);
  ASSERT_EQ(_ZylCorlaEraseEeprom(a.handle), 0u);
  uint32_t size = gb::EepromWords(a.eeprom());
  uint32_t other = 0;
  for (uint32_t w = 0; w < size; ++w) other += w != 0x12 && gb::EepromWord(a.eeprom(), w) != 0xFFFF;
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), 0x12), 0xFFEF);
}

TEST(GigdataEepromWords, NvmIdInWords42And43) {
  As a(60);
  EXPECT_EQ(_ZylCorlaSetNvmId32(a.handle, 0x12345678), 0u);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), 0x42), 0x5678);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), 0x43), 0x1234);
  uint32_t id = 7;
  EXPECT_EQ(_ZylCorlaGetNvmId32(a.handle, &id), 0u);
}

}  // namespace

namespace {

TEST(GigdataEepromWords, DirectReadThroughTheReadRegister) {
  {
    Open a(0x10C9);
    ASSERT_EQ(a.status, 0u);
    uint16_t word = 0;
    EXPECT_EQ(_ZylCorlaReadEeprom16Direct(a.handle, 0, &word), 0u);
    EXPECT_EQ(word, gb::EepromWord(a.eeprom(), 0));
    EXPECT_EQ(_ZylCorlaReadEeprom16Direct(a.handle, a.Size(), &word), kIndexBad);
  }
  Open stuck(0x10C9, kNvmFlag, "fault.gigabit.eerd_stuck = 1\n");
  ASSERT_EQ(stuck.status, 0u);
  stuck.handle->EepromInfo.SizeInWords = 64;  // known without reading
  ZylCorlaEepromExtra extra = _ZylCorlaGetEepromExtra(stuck.handle);
  extra.Detected = 1;
  _ZylCorlaPutEepromExtra(stuck.handle, extra);
  uint16_t word = 0;
  EXPECT_EQ(_ZylCorlaReadEeprom16Direct(stuck.handle, 0, &word), 0xC86A0004u);
}

// After an OTP write the shadow RAM holds the image and zeros after it.
TEST(GigdataEepromWords, OtpImageIntoTheShadowRam) {
  Open a(0x1533, kNvmFlag);
  ASSERT_EQ(a.status, 0u);
  uint8_t image[] = {0x34, 0x12, 0x78, 0x56};
  EXPECT_EQ(_ZylCorlaLoadOtpImageToShadowRam(a.handle, image, sizeof(image)), 0u);
  uint16_t word = 0;
  EXPECT_EQ(_ZylCorlaReadEeprom16Direct(a.handle, 1, &word), 0u);
  EXPECT_EQ(word, 0x5678);
  EXPECT_EQ(_ZylCorlaReadEeprom16Direct(a.handle, 2, &word), 0u);
  EXPECT_EQ(word, 0);
  std::vector<uint8_t> large(2 * 2049);
  EXPECT_EQ(_ZylCorlaLoadOtpImageToShadowRam(a.handle, large.data(), (uint32_t)large.size()), 1u);
}

}  // namespace

namespace {

// EECD bits 16:15 follow the detected width: 01 for 8 address bits, 10 for
// 16; the update is a single write.
TEST(GigdataEepromWords, EecdWidthFollowsTheDetectedPart) {
  As a(60);
  a.Size();
  ASSERT_EQ(_ZylCorlaGetEepromExtra(a.handle).AddressBits, 16);
  a.f->SetBits(0x10, 1u << 15);
  uint32_t eecd = a.f->Peek(0x10);
  a.f->StartRecording();
  _ZylCorlaUpdateEecdForEepromType(a.handle);
  std::vector<sim::nic::Traced> expected = {testbed::W(0x10, (eecd & ~0x18000u) | 0x10000u)};
  EXPECT_TRUE(testbed::SameTrace(expected, testbed::Writes(a.f->StopRecording()), a.f));
  a.handle->MacType = 20;  // not among the controllers that carry the field
  a.f->StartRecording();
  _ZylCorlaUpdateEecdForEepromType(a.handle);
  EXPECT_TRUE(testbed::Writes(a.f->StopRecording()).empty());
}

}  // namespace

namespace {

// The generic bit-banged operations, chosen by the kind the geometry names,
// as an older controller's own operations choose them.
int32_t ReadByKind(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  return hw->nvm.type == quon_nvm_eeprom_microwire ? quon_read_nvm_microwire(hw, offset, words, data)
                                                   : quon_read_nvm_spi(hw, offset, words, data);
}
int32_t WriteByKind(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  return hw->nvm.type == quon_nvm_eeprom_microwire ? quon_write_nvm_microwire(hw, offset, words, data)
                                                   : quon_write_nvm_spi(hw, offset, words, data);
}

// An older controller whose stored settings do not work tries Microwire
// first, and keeps the first width whose last word takes a write.
TEST(GigdataEepromDetect, MicrowireFoundByTrialBeforeAnySpi) {
  As a(13, "gigabit.eeprom = microwire6\n");
  quon_nvm_ops &ops = a.module()->hw.nvm.ops;
  ops.init_nvm_params = [](quon_hw *hw) -> int32_t {
    hw->nvm.type = quon_nvm_eeprom_spi;
    hw->nvm.word_size = 256;
    hw->nvm.address_bits = 8;
    hw->nvm.opcode_bits = 8;
    hw->nvm.bit_delay_us = 1;
    hw->nvm.page_size = 8;
    return QUON_SUCCESS;
  };
  ops.acquire = quon_acquire_nvm_generic;
  ops.release = quon_release_nvm_generic;
  ops.read = ReadByKind;
  ops.write = WriteByKind;
  EXPECT_EQ(a.Size(), 64u);
  EXPECT_EQ(a.handle->EepromInfo.Type, kZylCorlaEepromMicrowire);
  EXPECT_EQ(_ZylCorlaGetEepromExtra(a.handle).AddressBits, 6);
  EXPECT_EQ(a.WritesSeen(), 0u) << "no SPI trial";
  uint16_t word = 0;
  EXPECT_EQ(ZylReadEeprom16(a.handle, 0, &word), 0u);
  EXPECT_EQ(word, gb::EepromWord(a.eeprom(), 0));
}

// The size word is checked only while EECD bit 13 asks for it; then a word
// that does not give the part's size is refused.
TEST(GigdataEepromWords, SizeWordCheckedWhenEecdAsks) {
  As a(20, "gigabit.eeprom_words = 16384\n");
  gb::SetEepromWord(a.eeprom(), 0x12, 0);
  a.FixChecksum();
  a.Size();
  EXPECT_EQ(_ZylCorlaVerifyEepromSizeWord(a.handle), 0u) << "no check asked for";
  a.f->SetBits(0x10, 1u << 13);
  EXPECT_EQ(_ZylCorlaVerifyEepromSizeWord(a.handle), 0xC86A201Bu);
  gb::SetEepromWord(a.eeprom(), 0x12, 0x2000);  // bits 13:10 = 14 - 6
  EXPECT_EQ(_ZylCorlaVerifyEepromSizeWord(a.handle), 0u);
}

// Firmware that never releases its semaphore fails the rewrite and leaves
// the patch in place for it.
TEST(GigdataEepromWords, LockedSizeWordFirmwareThatNeverAnswers) {
  As a(20, "fault.gigabit.fw_semaphore_held = 1\n");
  EXPECT_EQ(_ZylCorlaWriteLockedSizeWord(a.handle, 0x1234, 1024), 0xC86A201Du);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), 0x200), 0x0078);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), 0x23D), 0x0249);
  EXPECT_EQ(gb::EepromWord(a.eeprom(), 0xF8), 0x0200);
  EXPECT_EQ(a.f->Peek(0x8F00) & 0xC0, 0xC0u) << "the firmware was started on the patch";
}

// From MAC id 20 on the controller's own present-and-valid bit decides,
// except on MAC id 52, which has no such bit.
TEST(GigdataEepromDetect, PresenceBitOfTheStoredSettings) {
  struct Case {
    uint64_t macId;
    bool workable;
  } cases[] = {{52, true}, {60, false}, {13, true}};
  for (const Case &c : cases) {
    As a(c.macId);
    a.FixChecksum();
    a.f->ClearBits(0x10, 1u << 8);
    EXPECT_EQ(_ZylCorlaAreStoredSettingsWorkable(a.handle), c.workable) << c.macId;
  }
}

// From MAC id 65 on the blocks hang off the pointer in word 0x51, and a
// failing block does not stop the others from being checked or stored.
TEST(GigdataEeprom, ManageabilityBlocksBehindWord51) {
  Open a(0x1521);  // MAC id 65
  ASSERT_EQ(a.status, 0u);
  std::vector<uint16_t> image(0x400, 0);
  image[0x51] = 0xFFFF;
  image[0x60 + 3] = 0x3FE;  // runs past the image: it cannot be checked
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(a.handle, image.data(), 0x400), 0u) << "no pointer: nothing to check";
  image[0x51] = 0x60;
  image[0x3FE] = 0x0010;
  image[0x60 + 11] = 0x300;
  image[0x300] = 0x0004;  // a wrong CRC byte
  image[0x301] = 0x0034;
  ZYL_STATUS first = ZylEvaluateManageabilityCrcs(a.handle, image.data(), 0x400);
  EXPECT_NE(first, 0u) << "the block past the end fails";
  EXPECT_NE(image[0x300] >> 8, 0) << "the next block was still given its CRC";
  image[0x60 + 3] = 0;
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(a.handle, image.data(), 0x400), 0u);
}

}  // namespace
