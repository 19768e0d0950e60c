// The 10-gigabit EEPROM: register-driven and bit-banged word access, the
// image checksum with its pointer sections, the SPI commands on the pins,
// page bursts and page-size detection, on the register model's SPI part.
#include <algorithm>
#include <numeric>

#include "platform/sim/nic/tengig/shadow.h"
#include "ten_fixture.h"

namespace {

using sim::nic::tengig::EepromWord;
using sim::nic::tengig::SetEepromWord;
using sim::nic::tengig::SpiCommand;
using sim::nic::tengig::StateOf;
using tentest::kGenerations;

uint16_t SumOfHeader(sim::nic::Function &f) {
  uint16_t sum = 0;
  for (uint32_t w = 0; w < 0x3F; ++w) sum = (uint16_t)(sum + EepromWord(f, w));
  return sum;
}

class TenEeprom : public tentest::Board {};

TEST_F(TenEeprom, ChecksumAddsTheSectionsBehindPointerWords) {
  sim::nic::Function &f = Model(1);
  SetEepromWord(f, 0x03, 0x40);  // section at 0x40 ...
  SetEepromWord(f, 0x40, 2);     // ... of two words
  SetEepromWord(f, 0x41, 0x1111);
  SetEepromWord(f, 0x42, 0x2222);
  SetEepromWord(f, 0x43, 0x4444);  // past the section
  SetEepromWord(f, 0x04, 0xFFFF);  // absent
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  zorb_hw *hw = ZylZorbHw(adapter);
  uint16_t expected = (uint16_t)(0xBABA - SumOfHeader(f) - 0x3333);
  EXPECT_EQ(zorb_calc_eeprom_checksum_generic(hw), expected);
  // Stored checksum is stale: the check fails until it is updated.
  uint16_t computed = 0;
  EXPECT_EQ(ZylCalculateEepromChecksum(adapter, &computed), 0xC86A200Bu);
  EXPECT_EQ(computed, expected);
  EXPECT_EQ(ZylUpdateEepromChecksum(adapter), 0u);
  EXPECT_EQ(EepromWord(f, 0x3F), expected);
  EXPECT_EQ(ZylCalculateEepromChecksum(adapter, &computed), 0u);
}

TEST_F(TenEeprom, RegisterReadsCheckTheirFirstWord) {
  ZYL_ADAPTER *adapter = Open(kGenerations[0]);
  zorb_hw *hw = ZylZorbHw(adapter);
  SetEepromWord(Model(0), 511, 0xBEEF);
  uint16_t words[4] = {};
  sim::nic::Function &f = Model(0);
  f.StartRecording();
  EXPECT_EQ(zorb_read_eerd_buffer_generic(hw, 512, 1, words), ZORB_ERR_EEPROM);
  EXPECT_EQ(zorb_read_eerd_buffer_generic(hw, 0, 0, words), ZORB_ERR_INVALID_ARGUMENT);
  for (const sim::nic::Traced &t : f.StopRecording()) EXPECT_NE(t.offset, 0x10014u) << "EERD touched";
  // Only the first word is checked: a run that starts at the last word is
  // read word by word through the register.
  f.StartRecording();
  EXPECT_EQ(zorb_read_eerd_buffer_generic(hw, 511, 3, words), 0);
  EXPECT_EQ(words[0], 0xBEEF);
  size_t reads = 0;
  for (const sim::nic::Traced &t : testbed::Writes(f.StopRecording())) reads += t.offset == 0x10014u;
  EXPECT_EQ(reads, 3u);
  EXPECT_EQ(zorb_read_eerd_buffer_generic(hw, 510, 2, words), 0);
  EXPECT_EQ(words[1], 0xBEEF);
  // The layer's bounds: one past the end, and buffers that reach past it.
  uint16_t word = 0;
  EXPECT_EQ(ZylReadEeprom16(adapter, 512, &word), 0xC86A200Au);
  EXPECT_EQ(ZylReadEepromBuffer16(adapter, 510, 3, words), 1u);
  EXPECT_EQ(ZylReadEepromBuffer16(adapter, 0, 0, words), 1u);
  EXPECT_EQ(ZylReadEepromBuffer16(adapter, 508, 4, words), 0u);
  EXPECT_EQ(words[3], 0xBEEF);
}

TEST_F(TenEeprom, WithoutTheEepromLevelEverythingIsOutOfRange) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], 0);
  uint32_t words = 1;
  uint16_t word = 0;
  EXPECT_EQ(ZylGetEepromSize(adapter, &words), 0u);
  EXPECT_EQ(words, 0u);
  EXPECT_EQ(ZylReadEeprom16(adapter, 0, &word), 0xC86A200Au);
}

// A 32,768-word part behind the registers: their address field ends at
// word 0x3FFF, and a word past it would land on word 0.
class TenEepromLarge : public tentest::Board {
 protected:
  TenEepromLarge() : tentest::Board("tengig.eeprom_words = 32768\n") {}
};

TEST_F(TenEepromLarge, WordsPastTheAddressFieldAreRefused) {
  const tentest::Generation &g = kGenerations[2];
  sim::nic::Function &f = Model(g);
  zorb_hw *hw = ZylZorbHw(Open(g));
  ASSERT_EQ(zorb_init_eeprom_params(hw), 0);
  ASSERT_EQ(hw->eeprom.word_size, 0x8000);
  SetEepromWord(f, 0, 0x1234);
  struct Case {
    uint16_t offset, words;
    bool taken;
  } cases[] = {{0x3FFF, 1, true}, {0x3FFE, 2, true}, {0x3FFF, 2, false}, {0x4000, 1, false}, {0x7FFF, 1, false}};
  for (const Case &c : cases) {
    uint16_t words[2] = {0xAAAA, 0xBBBB};
    f.StartRecording();
    int32_t wrote = zorb_write_eewr_buffer_generic(hw, c.offset, c.words, words);
    int32_t read = zorb_read_eerd_buffer_generic(hw, c.offset, c.words, words);
    size_t accesses = 0;
    for (const sim::nic::Traced &t : testbed::Writes(f.StopRecording()))
      accesses += t.offset == 0x10014u || t.offset == 0x10018u;
    EXPECT_EQ(wrote, c.taken ? 0 : ZORB_ERR_EEPROM) << c.offset;
    EXPECT_EQ(read, c.taken ? 0 : ZORB_ERR_EEPROM) << c.offset;
    EXPECT_EQ(accesses, c.taken ? 2u * c.words : 0u) << c.offset;
    EXPECT_EQ(EepromWord(f, 0), 0x1234) << c.offset;
  }
}

// An open that writes a word leaves the image checksum stale, so the next
// open of the same part finds its settings by trial: open, write, release,
// open, write, with the whole EEPROM read back after each write, on every
// generation. Parts of every size, the two address widths, the page sizes
// of an 8-bit part (a trial write with 16 address bits runs on within the
// page there), with and without the read and write registers.
struct Part {
  uint32_t words, addressBits, pageWords;
  bool registers;
};

std::string PartName(const Part &p) {
  return std::to_string(p.words) + " words, " + std::to_string(p.addressBits) + " address bits, " +
         std::to_string(p.pageWords) + "-word page" + (p.registers ? "" : ", pins only");
}

// Where two EEPROM images differ: "" when they do not.
std::string Differences(const std::vector<uint16_t> &got, const std::vector<uint16_t> &want) {
  if (got.size() != want.size()) return std::to_string(got.size()) + " words, not " + std::to_string(want.size());
  std::string out;
  size_t count = 0;
  for (size_t w = 0; w < got.size(); ++w) {
    if (got[w] == want[w]) continue;
    char line[48];
    snprintf(line, sizeof(line), " word 0x%zX: 0x%04X, not 0x%04X", w, got[w], want[w]);
    if (++count <= 4) out += line;
  }
  return count == 0 ? "" : std::to_string(count) + " words differ:" + out;
}

class TenEepromReopen : public tentest::Board, public ::testing::WithParamInterface<Part> {
 protected:
  TenEepromReopen()
      : tentest::Board("tengig.eeprom_words = " + std::to_string(GetParam().words) +
                       "\ntengig.eeprom_address_bits = " + std::to_string(GetParam().addressBits) +
                       "\ntengig.eeprom_page_words = " + std::to_string(GetParam().pageWords) +
                       "\ntengig.eeprom_registers = " + (GetParam().registers ? "yes" : "no") + "\n") {}
};

TEST_P(TenEepromReopen, EveryOpenReadsAndWritesTheWholePart) {
  const Part &part = GetParam();
  for (const tentest::Generation &g : kGenerations) {
    // The third and fourth generations reach their EEPROM through the
    // registers alone, whose address field ends at word 0x3FFF.
    if (g.macType >= 0x30003 && part.words > 0x4000) continue;
    sim::nic::Function &f = Model(g);
    // Words past the checksummed header tell apart, so that a word the
    // detection wrote and put back must come back as it was.
    std::vector<uint16_t> &words = StateOf(f).eeprom;
    for (uint32_t w = 0x40; w < words.size(); ++w) words[w] = (uint16_t)(0xC000 | w);
    std::vector<uint16_t> expected = words;
    const struct {
      uint16_t word, value;
    } writes[] = {{0x10, 0x1111}, {0x20, 0x2222}};
    for (size_t open = 0; open < 2; ++open) {
      std::string where = std::string(g.name) + ", " + PartName(part) + ", open " + std::to_string(open + 1);
      ZYL_ADAPTER *adapter = Open(g);
      ASSERT_NE(adapter, nullptr) << where;
      uint32_t size = 0;
      EXPECT_EQ(ZylGetEepromSize(adapter, &size), 0u) << where;
      EXPECT_EQ(size, part.words) << where;
      uint16_t value = writes[open].value;
      EXPECT_EQ(ZylWriteEepromBuffer16(adapter, writes[open].word, 1, &value), 0u) << where;
      expected[writes[open].word] = value;
      std::vector<uint16_t> read(part.words);
      EXPECT_EQ(ZylReadEepromBuffer16(adapter, 0, part.words, read.data()), 0u) << where;
      EXPECT_EQ(Differences(read, expected), "") << where << ", read back";
      EXPECT_EQ(Differences(StateOf(f).eeprom, expected), "") << where << ", on the part";
      Release(adapter);
    }
  }
}

// Every size of both address widths, with and without the registers.
std::vector<Part> SizedParts() {
  std::vector<Part> parts;
  for (uint32_t words = 64; words <= 32768; words *= 2) parts.push_back({words, 16, 16, true});
  parts.push_back({512, 16, 16, false});
  for (uint32_t words = 64; words <= 256; words *= 2)
    for (bool registers : {true, false}) parts.push_back({words, 8, 16, registers});
  return parts;
}

std::string PartParamName(const ::testing::TestParamInfo<Part> &info) {
  const Part &p = info.param;
  return "Words" + std::to_string(p.words) + "Bits" + std::to_string(p.addressBits) + "Page" +
         std::to_string(p.pageWords) + (p.registers ? "" : "PinsOnly");
}

std::vector<Part> ReopenedParts() {
  std::vector<Part> parts = SizedParts();
  for (uint32_t page : {1u, 2u, 4u, 8u, 32u, 64u, 128u}) parts.push_back({256, 8, page, true});
  return parts;
}

INSTANTIATE_TEST_SUITE_P(EveryPart, TenEepromReopen, ::testing::ValuesIn(ReopenedParts()), PartParamName);

// Detection run by hand on every generation, right after the open or once
// the EEPROM is in use, over a good image and over one whose checksum fails
// (the case the access trial runs for), for every size: the size it
// measures (or, where the measurement cannot settle it, the size the
// controller reports) is the part's, so the last word is written and a word
// past the part is refused rather than written onto another word (or, on
// cundo, into the flash behind the EEPROM); the words the trial marked come
// back.
class TenEepromManualDetection : public TenEepromReopen {};

TEST_P(TenEepromManualDetection, SizesThePartAndRefusesWordsPastIt) {
  const Part &part = GetParam();
  for (const tentest::Generation &g : kGenerations)
    for (bool badImage : {false, true})
    for (bool inUse : {false, true}) {
      // The third and fourth generations reach their EEPROM through the
      // registers alone, whose address field ends at word 0x3FFF.
      const uint32_t reached = g.macType >= 0x30003 && part.words > 0x4000 ? 0x4000 : part.words;
      std::string where = std::string(g.name) + ", " + PartName(part) + (inUse ? ", in use" : ", just opened") +
                          (badImage ? ", bad checksum" : "");
      sim::nic::Function &f = Model(g);
      std::vector<uint16_t> &words = StateOf(f).eeprom;
      for (uint32_t w = 0x40; w < words.size(); ++w) words[w] = (uint16_t)(0xC000 | w);
      if (badImage) words[0x3F] = (uint16_t)(words[0x3F] + 1);
      const std::vector<uint16_t> expected = words;
      ZYL_ADAPTER *adapter = Open(g);
      ASSERT_NE(adapter, nullptr) << where;
      std::vector<std::pair<uint32_t, uint16_t>> *flsw =
          g.macType == 0x30004 ? &sim::nic::tengig::ShadowOf(f).flswWords : nullptr;
      if (flsw != nullptr) flsw->clear();
      uint32_t size = 0;
      if (inUse) EXPECT_EQ(ZylGetEepromSize(adapter, &size), 0u) << where;
      EXPECT_EQ(ZylManuallyDetectEeprom(adapter), 0u) << where;
      EXPECT_EQ(ZylGetEepromSize(adapter, &size), 0u) << where;
      EXPECT_EQ(size, part.words) << where;
      EXPECT_EQ(Differences(StateOf(f).eeprom, expected), "") << where << ", after the detection";
      EXPECT_EQ(ZylWriteEeprom16(adapter, reached - 1, expected[reached - 1]), 0u) << where << ", last word";
      for (uint32_t past : {part.words, part.words + 0x58, 2 * part.words - 1}) {
        uint16_t value = 0x1234;
        EXPECT_EQ(ZylWriteEeprom16(adapter, past, value), 0xC86A200Au) << where << ", word " << past;
        EXPECT_EQ(ZylWriteEepromBuffer16(adapter, past, 1, &value), 1u) << where << ", word " << past;
      }
      EXPECT_EQ(Differences(StateOf(f).eeprom, expected), "") << where << ", after the writes past the part";
      if (flsw != nullptr)
        for (const auto &[word, value] : *flsw) EXPECT_LT(word, part.words) << where << ", written through the flash";
      Release(adapter);
      words = expected;
      if (badImage) words[0x3F] = (uint16_t)(words[0x3F] - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPart, TenEepromManualDetection, ::testing::ValuesIn(SizedParts()), PartParamName);

// Detection run by hand right after the open reads the controller's EEPROM
// parameters while it checks the stored settings, so that the check runs
// with the size the controller reports rather than the trial's 32,768 words.
TEST_F(TenEeprom, ManualDetectionAfterTheOpenReadsTheParametersInTheSettingsCheck) {
  for (const tentest::Generation &g : kGenerations) {
    ZYL_ADAPTER *adapter = Open(g);
    ASSERT_NE(adapter, nullptr) << g.name;
    ZYL_STATUS status = 1;
    std::string log = paltest::Logged(kZylDebugShared | kZylDebugEeprom | kZylDebugInit,
                                      [&] { status = ZylManuallyDetectEeprom(adapter); });
    EXPECT_EQ(status, 0u) << g.name;
    size_t check = log.find("Verifying EEPROM checksum\n"), params = log.find("Eeprom params: ");
    ASSERT_NE(params, std::string::npos) << g.name;
    EXPECT_LT(check, params) << g.name;
    Release(adapter);
  }
}

// A part with 8 address bits, behind the pins only.
class TenEepromSpi : public tentest::Board {
 protected:
  TenEepromSpi(const std::string &extra = "", int pageWords = 32)
      : tentest::Board("tengig.eeprom_registers = no\ntengig.eeprom_words = 256\n"
                       "tengig.eeprom_address_bits = 8\ntengig.eeprom_page_words = " +
                       std::to_string(pageWords) + "\n" + extra) {}
  sim::nic::Function &f_ = Model(1);

  // The commands that moved data (status polls left out).
  std::vector<SpiCommand> DataCommands() {
    std::vector<SpiCommand> out;
    for (const SpiCommand &c : StateOf(f_).spiLog)
      if (c.opcode != 0x05) out.push_back(c);
    return out;
  }
};

TEST_F(TenEepromSpi, TheLayerFindsAnEightBitPartAndReadsIt) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  uint32_t words = 0;
  EXPECT_EQ(ZylGetEepromSize(adapter, &words), 0u);
  EXPECT_EQ(words, 256u);
  SetEepromWord(f_, 0x20, 0x1234);
  uint16_t word = 0;
  EXPECT_EQ(ZylReadEeprom16(adapter, 0x20, &word), 0u);
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(ZylWriteEeprom16(adapter, 0x21, 0xCAFE), 0u);
  EXPECT_EQ(EepromWord(f_, 0x21), 0xCAFE);
  EXPECT_EQ(ZylUpdateEepromChecksum(adapter), 0u);
  uint16_t checksum = 0;
  EXPECT_EQ(ZylCalculateEepromChecksum(adapter, &checksum), 0u);
  // The pins and the resource went back after every transfer.
  EXPECT_EQ(f_.Peek(0x10010) & 0x40u, 0u);
  EXPECT_EQ(f_.Peek(0x10160), 0u);
}

TEST_F(TenEepromSpi, WordsPast127TakeTheNinthAddressBitInTheOpcode) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  zorb_hw *hw = ZylZorbHw(adapter);
  for (uint32_t w = 126; w < 130; ++w) SetEepromWord(f_, w, (uint16_t)(0x1000 + w));
  hw->eeprom.type = zorb_eeprom_spi;
  hw->eeprom.word_size = 256;
  hw->eeprom.address_bits = 8;
  StateOf(f_).spiLog.clear();
  uint16_t words[4] = {};
  ASSERT_EQ(zorb_read_eeprom_buffer_bit_bang_generic(hw, 126, 4, words), 0);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(words[i], 0x1000 + 126 + i);
  std::vector<SpiCommand> commands = DataCommands();
  ASSERT_EQ(commands.size(), 4u);
  const uint8_t opcodes[4] = {0x03, 0x03, 0x0B, 0x0B};
  const uint32_t addresses[4] = {0xFC, 0xFE, 0x00, 0x02};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(commands[i].opcode, opcodes[i]) << i;
    EXPECT_EQ(commands[i].byteAddress, addresses[i]) << i;
    EXPECT_EQ(commands[i].dataBytes, 2u) << i;
  }
}

TEST_F(TenEepromSpi, WritesGoOutInPageBursts) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  zorb_hw *hw = ZylZorbHw(adapter);
  hw->eeprom.type = zorb_eeprom_spi;
  hw->eeprom.word_size = 256;
  hw->eeprom.address_bits = 8;
  struct Case {
    uint16_t page, offset, count;
    std::vector<uint32_t> burstWords;
  } cases[] = {
      {0, 40, 3, {1, 1, 1}},  // page unknown: a command per word
      {8, 6, 10, {2, 8}},     // to the end of each 8-word page
  };
  for (const Case &c : cases) {
    hw->eeprom.word_page_size = c.page;
    StateOf(f_).spiLog.clear();
    std::vector<uint16_t> data(c.count);
    std::iota(data.begin(), data.end(), (uint16_t)(0x100 * c.offset));
    ASSERT_EQ(zorb_write_eeprom_buffer_bit_bang_generic(hw, c.offset, c.count, data.data()), 0);
    std::vector<uint32_t> bursts;
    for (const SpiCommand &command : DataCommands())
      if ((command.opcode & 0xF7) == 0x02) bursts.push_back(command.dataBytes / 2);
    EXPECT_EQ(bursts, c.burstWords) << "page " << c.page;
    for (uint16_t i = 0; i < c.count; ++i) EXPECT_EQ(EepromWord(f_, c.offset + i), data[i]);
  }
}

// A 160-word write at word 64 on a part whose page size is not yet known:
// the page size it detects, with the run written and the words before it
// (marked beforehand) left alone.
uint16_t LongWriteAt64(ZYL_ADAPTER *adapter, sim::nic::Function &f) {
  zorb_hw *hw = ZylZorbHw(adapter);
  hw->eeprom.type = zorb_eeprom_spi;
  hw->eeprom.word_size = 256;
  hw->eeprom.address_bits = 8;
  hw->eeprom.word_page_size = 0;
  for (uint16_t w = 0; w < 64; ++w) SetEepromWord(f, w, (uint16_t)(0xA000 + w));
  std::vector<uint16_t> data(160);
  std::iota(data.begin(), data.end(), (uint16_t)0x4000);
  EXPECT_EQ(zorb_write_eeprom_buffer_bit_bang_generic(hw, 64, 160, data.data()), 0);
  for (uint16_t i = 0; i < 160; ++i) EXPECT_EQ(EepromWord(f, 64 + i), data[i]) << i;
  for (uint16_t w = 0; w < 64; ++w) EXPECT_EQ(EepromWord(f, w), 0xA000 + w) << w;
  return hw->eeprom.word_page_size;
}

TEST_F(TenEepromSpi, ALongWriteFirstFindsThePageSize) {
  // 32-word pages: the pattern wraps within the page at the offset.
  EXPECT_EQ(LongWriteAt64(Open(kGenerations[1]), f_), 32);
}

// On a 128-word page the detection must not wrap round to the page start.
// No 128-word page lies inside words 64-223: the write goes out a word per
// command and the size stays unknown for a later write to find.
class TenEepromLargePage : public TenEepromSpi {
 protected:
  TenEepromLargePage() : TenEepromSpi("", 128) {}
};

TEST_F(TenEepromLargePage, DetectionLeavesTheWordsBeforeTheOffsetAlone) {
  EXPECT_EQ(LongWriteAt64(Open(kGenerations[1]), f_), 0);
}

// Long writes on a part whose page size is not yet known: the run lands
// whole, no word outside it changes, and the detection keeps the part's
// exact page size or none. Runs of 129 words (the shortest that
// detects, too short to hold a whole large page) and runs to the part's end.
class TenEepromPageFixture : public TenEepromSpi {
 protected:
  explicit TenEepromPageFixture(uint32_t page) : TenEepromSpi("", (int)page), page_(page) {}

  // known: leave the page size that earlier writes kept.
  void WriteRun(uint32_t offset, uint32_t count, bool known = false) {
    // Both generations that write bit-banged, alternately.
    const tentest::Generation &g = kGenerations[(offset + count) % 2];
    sim::nic::Function &f = Model(g);
    if (hw_[g.nic] == nullptr) {
      hw_[g.nic] = ZylZorbHw(Open(g));
      hw_[g.nic]->eeprom.type = zorb_eeprom_spi;
      hw_[g.nic]->eeprom.word_size = 256;
      hw_[g.nic]->eeprom.address_bits = 8;
    }
    zorb_hw *hw = hw_[g.nic];
    std::vector<uint16_t> &part = StateOf(f).eeprom;
    for (uint32_t w = 0; w < 256; ++w) part[w] = (uint16_t)(0xE000 + w);
    std::vector<uint16_t> data(count);
    for (uint32_t i = 0; i < count; ++i) data[i] = (uint16_t)(0x1000 * (offset % 7) + i);
    if (!known) hw->eeprom.word_page_size = 0;
    ASSERT_EQ(zorb_write_eeprom_buffer_bit_bang_generic(hw, (uint16_t)offset, (uint16_t)count, data.data()), 0);
    uint32_t wrong = 0;
    for (uint32_t w = 0; w < 256; ++w) {
      bool inside = w >= offset && w < offset + count;
      wrong += part[w] != (inside ? data[w - offset] : (uint16_t)(0xE000 + w));
    }
    uint32_t kept = hw->eeprom.word_page_size;
    std::string run = std::to_string(count) + " words at " + std::to_string(offset) + " on a " +
                      std::to_string(page_) + "-word page, kept " + std::to_string(kept);
    EXPECT_EQ(wrong, 0u) << run;
    EXPECT_TRUE(kept == 0 || kept == page_) << run;
    // A page that starts 128 words or more into the run and short of its
    // last word is found exactly.
    uint32_t start = (offset + 128 + page_ - 1) / page_ * page_;
    if (start < offset + count - 1) EXPECT_EQ(kept, page_) << run;
  }

  uint32_t page_;
  zorb_hw *hw_[2] = {};
};

// Every page size the part can have, each at a page start, one word past
// it, its middle and its last word.
class TenEepromPages : public TenEepromPageFixture, public ::testing::WithParamInterface<int> {
 protected:
  TenEepromPages() : TenEepromPageFixture((uint32_t)GetParam()) {}
};

TEST_P(TenEepromPages, ALongWriteChangesItsRunOnly) {
  uint32_t base = 64 / page_ * page_;
  std::set<uint32_t> offsets = {base, base + 1, base + page_ / 2, base + page_ - 1};
  for (uint32_t offset : offsets)
    for (uint32_t count : {129u, 256u - offset}) WriteRun(offset, count);
}

// A first long write too short to hold a whole large page leaves the size
// unknown; a later one from word 0 over the whole part then finds it (same
// generation: offset + count has the same parity).
TEST_P(TenEepromPages, ALaterLongWriteFindsWhatAFirstCouldNot) {
  WriteRun(65, 129);
  WriteRun(0, 256, true);
  EXPECT_EQ(hw_[kGenerations[0].nic]->eeprom.word_page_size, page_);
}

INSTANTIATE_TEST_SUITE_P(EveryPageSize, TenEepromPages, ::testing::Values(1, 2, 4, 8, 16, 32, 64, 128));

// The page sizes parts are made with, at every offset.
class TenEepromPageOffsets : public TenEepromPageFixture, public ::testing::WithParamInterface<int> {
 protected:
  TenEepromPageOffsets() : TenEepromPageFixture((uint32_t)GetParam()) {}
};

TEST_P(TenEepromPageOffsets, ALongWriteChangesItsRunOnly) {
  for (uint32_t offset = 0; offset < 128; ++offset) WriteRun(offset, 129);
}

INSTANTIATE_TEST_SUITE_P(PartSizes, TenEepromPageOffsets, ::testing::Values(8, 16, 32, 64, 128));

class TenEepromNoGrant : public TenEepromSpi {
 protected:
  TenEepromNoGrant() : TenEepromSpi("fault.tengig.eeprom_grant = yes\n") {}
};

TEST_F(TenEepromNoGrant, ATransferWithoutTheGrantGivesEverythingBack) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  zorb_hw *hw = ZylZorbHw(adapter);
  hw->eeprom.type = zorb_eeprom_spi;
  hw->eeprom.word_size = 256;
  uint16_t word = 0;
  EXPECT_EQ(zorb_read_eeprom_bit_bang_generic(hw, 3, &word), ZORB_ERR_EEPROM);
  EXPECT_EQ(f_.Peek(0x10010) & 0x40u, 0u);  // request withdrawn
  EXPECT_EQ(f_.Peek(0x10160) & 1u, 0u);     // resource free
  EXPECT_EQ(f_.Peek(0x10140) & 3u, 0u);     // semaphore free
}

// A section that runs to the end of the word addresses stops there: a
// 16-bit counter would wrap to word 0 and never end.
TEST(TenEepromChecksum, ASectionReachingTheLastWordAddressEnds) {
  zorb_hw hw;
  memset(&hw, 0, sizeof(hw));
  static uint64_t reads;
  reads = 0;
  hw.eeprom.ops.read = [](zorb_hw *, uint16_t offset, uint16_t *data) {
    ++reads;
    *data = offset == 3 ? 0xFFF0 : offset > 3 && offset <= 14 ? 0 : offset == 0xFFF0 ? 0x20 : 1;
    return 0;
  };
  uint16_t checksum = zorb_calc_eeprom_checksum_generic(&hw);
  // 63 header words, 12 pointers, one length, words 0xFFF1-0xFFFF.
  EXPECT_EQ(reads, 63u + 12u + 1u + 15u);
  EXPECT_EQ(checksum, (uint16_t)(0xBABA - (51 + 0xFFF0) - 15));
}

}  // namespace

namespace {

class TenEepromBlocks : public tentest::Board {
 protected:
  void SetUp() override {
    adapter_ = Open(kGenerations[1]);
    ASSERT_NE(adapter_, nullptr);
    hw_ = ZylZorbHw(adapter_);
  }
  sim::nic::Function &f_ = Model(1);
  ZYL_ADAPTER *adapter_ = nullptr;
  zorb_hw *hw_ = nullptr;
};

TEST_F(TenEepromBlocks, ParametersAreSettledOnceFromTheControlRegister) {
  ASSERT_EQ(zorb_init_eeprom_params(hw_), 0);
  EXPECT_EQ(hw_->eeprom.type, (uint32_t)zorb_eeprom_spi);
  EXPECT_EQ(hw_->eeprom.word_size, 512);
  EXPECT_EQ(hw_->eeprom.address_bits, 16);
  hw_->eeprom.word_size = 77;
  EXPECT_EQ(zorb_init_eeprom_params(hw_), 0);
  EXPECT_EQ(hw_->eeprom.word_size, 77);
}

TEST_F(TenEepromBlocks, RegisterWritesReachTheEeprom) {
  uint16_t words[3] = {0x1111, 0x2222, 0x3333};
  EXPECT_EQ(zorb_write_eewr_buffer_generic(hw_, 0x100, 3, words), 0);
  EXPECT_EQ(EepromWord(f_, 0x102), 0x3333);
  EXPECT_EQ(zorb_write_eewr_buffer_generic(hw_, 511, 2, words), ZORB_ERR_EEPROM);
  EXPECT_EQ(zorb_write_eewr_single(hw_, 511, 0x4444), 0);
  EXPECT_EQ(EepromWord(f_, 511), 0x4444);
}

TEST_F(TenEepromBlocks, BlockSizesComeFromWhereTheirAttributeSays) {
  SetEepromWord(f_, 0x07, 0x80);    // pointer
  SetEepromWord(f_, 0x81, 12);      // bytes, after the pointed-to word
  SetEepromWord(f_, 0x08, 0x90);
  SetEepromWord(f_, 0x90, 5);       // words, at the pointed-to word
  SetEepromWord(f_, 0x09, 0xFFFF);  // absent
  zorb_protected_block bytes = {.word = 0x07, .attribute = 0x80, .by_pointer = true};
  zorb_protected_block words = {.word = 0x08, .attribute = 0x200, .by_pointer = true};
  zorb_protected_block absent = {.word = 0x09, .attribute = 0x200, .by_pointer = true, .size = 0};
  zorb_protected_block odd = {.word = 0x08, .attribute = 0x40, .by_pointer = true};
  EXPECT_EQ(zorb_get_protected_block_size(hw_, &bytes, nullptr, 0), 0);
  EXPECT_EQ(bytes.size, 6u);
  EXPECT_EQ(zorb_get_protected_block_size(hw_, &words, nullptr, 0), 0);
  EXPECT_EQ(words.size, 5u);
  EXPECT_EQ(zorb_get_protected_block_size(hw_, &absent, nullptr, 0), 0);
  EXPECT_EQ(absent.size, 0u);
  EXPECT_EQ(zorb_get_protected_block_size(hw_, &odd, nullptr, 0), ZORB_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(zorb_get_protected_block_size(hw_, nullptr, nullptr, 0), ZORB_ERR_INVALID_ARGUMENT);
  // From an image: its bound holds.
  uint16_t image[0x20] = {};
  image[0x08] = 0x1F;
  zorb_protected_block fromImage = {.word = 0x08, .attribute = 0x80, .by_pointer = true};
  EXPECT_EQ(zorb_get_protected_block_size(hw_, &fromImage, image, 0x20), ZORB_ERR_INVALID_ARGUMENT);
}

TEST_F(TenEepromBlocks, ProtectedBlocksAreReadAndMergedUnderTheirMask) {
  SetEepromWord(f_, 0x0A, 0x40);  // pointer to the block, which starts 1 further
  for (uint32_t w = 0; w < 3; ++w) SetEepromWord(f_, 0x41 + w, (uint16_t)(0xAB00 + w));
  uint16_t saved[3] = {};
  zorb_protected_block block = {.word = 0x0A, .attribute = 0x200, .by_pointer = true, .offset = 1, .size = 3,
                                .mask = 0xFF00, .data = saved};
  ASSERT_EQ(zorb_read_protected_blocks_generic(hw_, &block, 1, nullptr, 0), 0);
  EXPECT_EQ(saved[2], 0xAB02);
  // A new image of the area keeps its low bytes and takes the saved high ones.
  uint16_t image[0x50];
  for (uint16_t i = 0; i < 0x50; ++i) image[i] = 0x00CD;
  image[0x0A] = 0x40;
  ASSERT_EQ(zorb_write_protected_blocks_generic(hw_, &block, 1, image, 0x50), 0);
  EXPECT_EQ(image[0x41], 0xABCD);
  EXPECT_EQ(image[0x43], 0xABCD);
  EXPECT_EQ(image[0x44], 0x00CD);
  // Merging into the device itself.
  for (uint32_t w = 0; w < 3; ++w) SetEepromWord(f_, 0x41 + w, 0x0011);
  ASSERT_EQ(zorb_write_protected_blocks_generic(hw_, &block, 1, nullptr, 0), 0);
  EXPECT_EQ(EepromWord(f_, 0x42), 0xAB11);
  // An image too short for the block, a block without data, an absent pointer.
  EXPECT_EQ(zorb_write_protected_blocks_generic(hw_, &block, 1, image, 0x43), ZORB_ERR_INVALID_ARGUMENT);
  zorb_protected_block empty = block;
  empty.data = nullptr;
  EXPECT_EQ(zorb_read_protected_blocks_generic(hw_, &empty, 1, nullptr, 0), ZORB_ERR_INVALID_ARGUMENT);
  image[0x0A] = 0xFFFF;
  EXPECT_EQ(zorb_write_protected_blocks_generic(hw_, &block, 1, image, 0x50), ZORB_ERR_EEPROM);
}

TEST_F(TenEepromBlocks, AFamilyTableIsCountedThenCopied) {
  SetEepromWord(f_, 0x05, 0x60);
  SetEepromWord(f_, 0x60, 4);
  SetEepromWord(f_, 0x06, 0xFFFF);
  zorb_protected_block table[3] = {
      {.word = 0x05, .attribute = 0x200, .by_pointer = true},
      {.word = 0x06, .attribute = 0x200, .by_pointer = true},  // absent: skipped
      {.word = 0x10, .attribute = 0x80, .by_pointer = false, .size = 2},
  };
  uint16_t count = 0;
  ASSERT_EQ(zorb_get_protected_blocks_from_table(hw_, table, 3, nullptr, &count, 0x200, nullptr, 0), 0);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(zorb_get_protected_blocks_from_table(hw_, table, 3, nullptr, &count, 0x280, nullptr, 0), 0);
  EXPECT_EQ(count, 2);
  zorb_protected_block out[2] = {};
  ASSERT_EQ(zorb_get_protected_blocks_from_table(hw_, table, 3, out, &count, 0x280, nullptr, 0), 0);
  EXPECT_EQ(out[0].size, 4u);
  EXPECT_EQ(out[1].word, 0x10u);
  count = 1;
  EXPECT_EQ(zorb_get_protected_blocks_from_table(hw_, table, 3, out, &count, 0x280, nullptr, 0), ZORB_ERR_NO_SPACE);
}

// The module block's NVM-id hooks keep the id in words 0x2D and 0x2E, on
// every generation.
TEST_F(TenEeprom, NvmIdHooksInTheModuleBlock) {
  for (const tentest::Generation &g : kGenerations) {
    sim::nic::Function &f = Model(g);
    ZYL_ADAPTER *adapter = Open(g);
    ZylModuleNvmIdHooks *hooks = ZylModuleNvmIdHooksOf(adapter);
    ASSERT_NE(hooks, nullptr) << g.name;
    ASSERT_NE(hooks->SetNvmId32, nullptr) << g.name;
    EXPECT_EQ(hooks->SetNvmId32(adapter, 0x80001234u), 0u) << g.name;
    EXPECT_EQ(EepromWord(f, 0x2D), 0x1234u) << g.name;
    EXPECT_EQ(EepromWord(f, 0x2E), 0x8000u) << g.name;
    uint32_t id = 0;
    EXPECT_EQ(hooks->GetNvmId32(adapter, &id), 0u) << g.name;
    EXPECT_EQ(id, 0x80001234u) << g.name;
    EXPECT_EQ(hooks->GetNvmId32(nullptr, &id), ZylStatusAdapterHandleInvalid()) << g.name;
  }
}

}  // namespace
