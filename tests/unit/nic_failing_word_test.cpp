// The boards' failing-word keys of the gigabit, 10-gigabit and queue-pair
// models name a word of the EEPROM: a command fails when the word it acts
// on is that word, whatever address or offset class reached it, and a key
// past the EEPROM (0x10000 among them) fails nothing on any path. Each
// path is driven as a program drives it: the layer's flash and EEPROM
// calls, and the controller's own registers through the layer's register
// access.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter_fixture.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/qp10g/qp10g.h"
#include "platform/sim/nic/tengig/tengig.h"

namespace {

// The board's first function, opened through the layer.
class Opened {
 public:
  Opened(const std::string &ini, uint32_t flags) : board_(ini) {
    ZylDeviceLocation location = adaptertest::PciIo(3, 0, 0);
    status = ZylInitializeAdapter(&location, nullptr, &adapter, flags);
  }
  ~Opened() {
    if (adapter != nullptr) ZylReleaseAdapter(adapter);
  }
  sim::nic::Function &Model() { return *sim::nic::FunctionOf(0); }

  adaptertest::Board board_;
  ZYL_ADAPTER *adapter = nullptr;
  ZYL_STATUS status = 1;
};

std::string Key(const char *name, uint32_t word) { return std::string(name) + " = " + std::to_string(word) + "\n"; }

// Writes a command to its register and waits, in 20 steps of stepUs (well
// past its time), for the register to show it done.
bool Completes(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t command, uint32_t stepUs, bool (*done)(uint32_t)) {
  EXPECT_EQ(ZylWriteMacRegister32(adapter, reg, command), 0u);
  for (int i = 0; i < 20; ++i) {
    ZylDelayMicroseconds(stepUs);
    uint32_t now = 0;
    EXPECT_EQ(ZylReadMacRegister32(adapter, reg, &now), 0u);
    if (done(now)) return true;
  }
  return false;
}

// The gigabit and 10-gigabit models' word registers: a start bit, a done
// bit, the word and the data each in a field of its own.
struct WordRegister {
  uint32_t reg, start, done, wordShift, dataShift;
  uint32_t stepUs;  // a twentieth of the wait, well past a command's time
};
template <WordRegister R>
bool WordWriteDone(ZYL_ADAPTER *adapter, uint32_t word, uint16_t value) {
  return Completes(adapter, R.reg, (uint32_t)value << R.dataShift | word << R.wordShift | R.start, R.stepUs,
                   [](uint32_t now) { return (now & R.done) != 0; });
}
template <WordRegister R>
bool WordReadDone(ZYL_ADAPTER *adapter, uint32_t word) {
  return WordWriteDone<R>(adapter, word, 0);
}

// ------------------------------------------------------------ 10-gigabit
namespace ten = sim::nic::tengig;

constexpr uint32_t kTenWords = 512;  // the default EEPROM

constexpr WordRegister TenRegister(uint32_t reg) {
  return {reg, ten::kEeStart, ten::kEeDone, ten::kEeAddrShift, ten::kEeDataShift, 5};
}
std::vector<uint16_t> TenWords(sim::nic::Function &f) { return ten::StateOf(f).eeprom; }
bool TenBusy(sim::nic::Function &f) { return ten::StateOf(f).spi->Busy(); }

// The fourth generation's flash behind its software interface: past the
// shadow RAM in front of it lies no EEPROM word, so no key fails a write
// there, the default's 0x10000 (byte 0x20000) included, and the interface
// goes on working after it. A key that names a word still fails that
// word's read.
TEST(TenGigFailingWord, FlashPastTheShadowRamIsNoWord) {
  struct Case {
    const char *key;       // the key's value; null: the board's default
    uint32_t at;           // flash byte written
    uint32_t failingRead;  // a word whose read fails, or kTenWords
  } cases[] = {
      {nullptr, 0x20000, kTenWords},   {"0x10000", 0x20000, kTenWords},      {"512", 2 * 512, kTenWords},
      {"0x8000", 2 * 0x8000, kTenWords}, {"0xFFFF", 2 * 0xFFFF, kTenWords}, {"0x30", 0x20000, 0x30},
  };
  for (const Case &c : cases) {
    const std::string key = c.key != nullptr ? std::string("fault.tengig.eeprom_word = ") + c.key + "\n" : "";
    SCOPED_TRACE((c.key != nullptr ? c.key : "default") + std::string(", byte ") + std::to_string(c.at));
    Opened o("nic.0 = 3:0.0 8086 1563\n" + key, 0xE0000000);
    ASSERT_EQ(o.status, 0u);
    ASSERT_EQ(ZylGetFlashAccessMode(o.adapter), 0u) << "the flash behind the software interface";
    uint16_t value = 0;
    EXPECT_EQ(ZylWriteFlash16(o.adapter, c.at, 0x5AA5), 0u);
    EXPECT_EQ(ZylReadFlash16(o.adapter, c.at, &value), 0u);
    EXPECT_EQ(value, 0x5AA5);
    // The interface after it.
    EXPECT_EQ(ZylWriteFlash16(o.adapter, c.at + 2, 0x1234), 0u);
    EXPECT_EQ(ZylReadFlash16(o.adapter, c.at + 2, &value), 0u);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(ZylReadFlash16(o.adapter, 0, &value), 0u);
    if (c.failingRead < kTenWords) EXPECT_NE(ZylReadEeprom16(o.adapter, c.failingRead, &value), 0u);
  }
}

// ------------------------------------------------------------ gigabit
namespace gb = sim::nic::gigabit;

// EERD, EEWR and the flashless generations' shadow-RAM write register.
constexpr WordRegister GigRegister(uint32_t reg) {
  return {reg, gb::kNvmStart, gb::kNvmDone, gb::kNvmAddressShift, gb::kNvmDataShift, 200};
}
std::vector<uint16_t> GigWords(sim::nic::Function &f) {
  const gb::Eeprom &e = gb::StateOf(f).eeprom;
  std::vector<uint16_t> words(gb::EepromWords(e));
  for (uint32_t w = 0; w < words.size(); ++w) words[w] = gb::EepromWord(e, w);
  return words;
}
bool GigBusy(sim::nic::Function &f) { return gb::EepromBusy(gb::StateOf(f).eeprom); }

// ------------------------------------------------------------ queue pair
namespace qp = sim::nic::qp10g;

constexpr uint32_t kQpWords = 1024;
// The EEPROM's command register: the offset in bits 15:0, read and write
// commands in bits 16 and 17, each clear once done; and its data register.
constexpr uint32_t kQpCommand = 0x20, kQpData = 0x24;
constexpr uint32_t kQpRead = 1u << 16, kQpWrite = 1u << 17;

bool QpCommandDone(ZYL_ADAPTER *adapter, uint32_t command) {
  return Completes(adapter, kQpCommand, command, 10, [](uint32_t now) { return (now & (kQpRead | kQpWrite)) == 0; });
}
bool QpReadDone(ZYL_ADAPTER *adapter, uint32_t offset) { return QpCommandDone(adapter, offset | kQpRead); }
bool QpWriteDone(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value) {
  EXPECT_EQ(ZylWriteMacRegister32(adapter, kQpData, value), 0u);
  return QpCommandDone(adapter, offset | kQpWrite);
}
std::vector<uint16_t> QpWords(sim::nic::Function &f) { return qp::StateOf(f).eeprom; }

// ------------------------------------------------------------ every family
// A board with one model's function, the flags it is opened with, the
// model's failing-word key and the EEPROM that key names.
struct Keyed {
  const char *name;
  std::string board;
  const char *key;
  uint32_t flags;
  uint32_t words;  // the EEPROM's
  std::vector<uint16_t> (*eeprom)(sim::nic::Function &);
};

// A model's EEPROM commands through its own registers, whose word field is
// wider than the EEPROM. A read acts on its word modulo the size; a write
// past the EEPROM acts on that word's alias, or (wrapsWrites false) on none.
// The gigabit server generations have no write register (theirs is the
// two-wire bus): write is null.
struct Commands {
  Keyed at;
  uint32_t field;  // the words the command's field reaches
  bool wrapsWrites;
  bool (*read)(ZYL_ADAPTER *, uint32_t);
  bool (*write)(ZYL_ADAPTER *, uint32_t, uint16_t);
};

// Every alias of the key's word fails a read; a write fails, changing
// nothing, wherever it acts on the word. Every alias of its neighbour acts
// as a command on the neighbour does. A key past the EEPROM, as the
// default, fails no alias.
TEST(FailingWordKey, RegisterCommandsMeetTheWordTheyActOn) {
  // The gigabit rows: reads through EERD, and writes through the row's own
  // register, which stores nothing past the EEPROM.
  using Write = bool (*)(ZYL_ADAPTER *, uint32_t, uint16_t);
  constexpr Write kEewr = WordWriteDone<GigRegister(gb::kEewr)>, kSrwr = WordWriteDone<GigRegister(gb::kSrwr)>;
  auto gigabit = [](const char *name, const std::string &board, uint32_t words, Write write) {
    return Commands{{name, board, "fault.gigabit.eeprom_word", 0xF0000000, words, GigWords},
                    gb::kNvmAddressMask + 1, false, WordReadDone<GigRegister(gb::kEerd)>, write};
  };
  const Commands kModels[] = {
      {{"10-gigabit", "nic.0 = 3:0.0 8086 10fb\n", "fault.tengig.eeprom_word", 0x20000000, kTenWords, TenWords},
       0x4000, true, WordReadDone<TenRegister(ten::kEerd)>, WordWriteDone<TenRegister(ten::kEewr)>},
      {{"queue pair", "nic.0 = 3:0.0 1678 0100\nnic.1 = 3:0.1 1678 0100\n", "fault.qp10g.eeprom_word", 0xE8000000,
        kQpWords, QpWords},
       0x10000, true, QpReadDone, QpWriteDone},
      gigabit("gigabit 10d3", "nic.0 = 3:0.0 8086 10d3\n", 1024, kEewr),
      gigabit("gigabit 10d3, 256 words", "nic.0 = 3:0.0 8086 10d3\ngigabit.eeprom_words = 256\n", 256, kEewr),
      gigabit("gigabit 10c9", "nic.0 = 3:0.0 8086 10c9\n", 1024, nullptr),
      gigabit("gigabit 1521", "nic.0 = 3:0.0 8086 1521\n", 1024, nullptr),
      gigabit("gigabit 1533, shadow RAM", "nic.0 = 3:0.0 8086 1533\n", 1024, kSrwr),
      gigabit("gigabit 1532, shadow RAM", "nic.0 = 3:0.0 8086 1532\n", 1024, kSrwr),
  };
  constexpr uint32_t kWord = 0x21;
  for (const Commands &m : kModels) {
    const Keyed &at = m.at;
    const struct {
      const char *name;
      std::string key;
      bool fails;  // the commands on kWord's aliases
    } cases[] = {
        {"default", "", false},
        {"the word", Key(at.key, kWord), true},
        {"an alias past the EEPROM", Key(at.key, kWord + at.words), false},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(at.name) + ", " + c.name);
      Opened o(at.board + c.key, at.flags);
      ASSERT_EQ(o.status, 0u);
      ASSERT_EQ(at.eeprom(o.Model()).size(), at.words);
      uint16_t neighbour = at.eeprom(o.Model())[kWord + 1];
      for (uint32_t alias = kWord + 1; alias < m.field; alias += at.words) {
        SCOPED_TRACE(alias);
        const uint16_t value = (uint16_t)(0xC000 | alias);
        if (m.write != nullptr) {
          EXPECT_TRUE(m.write(o.adapter, alias, value));
          if (m.wrapsWrites || alias < at.words) neighbour = value;
        }
        EXPECT_TRUE(m.read(o.adapter, alias));
        EXPECT_EQ(at.eeprom(o.Model())[kWord + 1], neighbour);
      }
      uint16_t held = at.eeprom(o.Model())[kWord];
      for (uint32_t alias = kWord; alias < m.field; alias += at.words) {
        SCOPED_TRACE(alias);
        const bool acts = m.wrapsWrites || alias < at.words;
        EXPECT_EQ(m.read(o.adapter, alias), !c.fails);
        if (m.write != nullptr) {
          EXPECT_EQ(m.write(o.adapter, alias, (uint16_t)alias), !(c.fails && acts));
          if (acts && !c.fails) held = (uint16_t)alias;
        }
        EXPECT_EQ(at.eeprom(o.Model())[kWord], held);
      }
    }
  }
}

// A model's SPI part behind its EEPROM control register's pins.
struct SpiPins {
  Keyed at;
  uint32_t pageWords;    // its write page
  uint32_t addressBits;  // 8: the ninth rides in the opcode
  uint32_t control, request, cs, sk, di;
  bool (*busy)(sim::nic::Function &);
};

// One command as the driver bit-banges it: chip select low, each bit on DI
// with a rising clock, chip select high.
void SpiCommand(ZYL_ADAPTER *adapter, const SpiPins &m, const std::vector<uint8_t> &bytes) {
  auto pins = [adapter, &m](uint32_t lines) {
    EXPECT_EQ(ZylWriteMacRegister32(adapter, m.control, m.request | lines), 0u);
  };
  pins(m.cs);
  pins(0);
  for (uint8_t byte : bytes)
    for (int bit = 7; bit >= 0; --bit) {
      const uint32_t di = (byte >> bit) & 1 ? m.di : 0;
      pins(di);
      pins(di | m.sk);
    }
  pins(0);
  pins(m.cs);
}

// An SPI write fails where the bytes land: a burst wraps inside its write
// page, and the address inside the part; a write the part does not take
// (no write enable) lands nowhere. A failed write leaves the part busy and
// its words as they were; any other writes them.
TEST(FailingWordKey, AnSpiWriteMeetsTheWordsItLandsOn) {
  constexpr uint8_t kWriteEnable = 0x06, kWrite = 0x02, kNinthAddressBit = 0x08;
  auto gigabit = [](const char *name, const std::string &board, uint32_t words, uint32_t pageWords,
                    uint32_t addressBits) {
    return SpiPins{{name, board, "fault.gigabit.eeprom_word", 0xF0000000, words, GigWords}, pageWords, addressBits,
                   gb::kEecd, gb::kEecdRequest, gb::kEecdCs, gb::kEecdSk, gb::kEecdDi, GigBusy};
  };
  const SpiPins kModels[] = {
      {{"10-gigabit", "nic.0 = 3:0.0 8086 10fb\n", "fault.tengig.eeprom_word", 0x20000000, kTenWords, TenWords},
       16, 16, ten::kEec, ten::kEecReq, ten::kEecCs, ten::kEecSk, ten::kEecDi, TenBusy},
      gigabit("gigabit 10d3", "nic.0 = 3:0.0 8086 10d3\n", 1024, 16, 16),
      gigabit("gigabit 10d3, 8 address bits",
              "nic.0 = 3:0.0 8086 10d3\ngigabit.eeprom = spi8\ngigabit.eeprom_words = 128\n", 128, 4, 8),
  };
  for (const SpiPins &m : kModels) {
    const Keyed &at = m.at;
    // A burst from a page's last word wraps to its first; the word after
    // that page is no word of the burst.
    const uint32_t last = 3 * m.pageWords - 1, first = 2 * m.pageWords, after = 3 * m.pageWords;
    const struct {
      const char *name;
      uint32_t key;                 // 0x10000: the default
      uint32_t word;                // where the burst starts, as sent
      uint32_t count;               // its words
      bool enabled;                 // write enable first
      std::vector<uint32_t> lands;  // the words it acts on
      bool fails;
    } cases[] = {
        {"default", 0x10000, last, 2, true, {last, first}, false},
        {"wrapped onto the key", first, last, 2, true, {last, first}, true},
        {"past the page, not landed", after, last, 2, true, {last, first}, false},
        {"an alias of the key", 5, at.words + 5, 1, true, {5}, true},
        {"the alias as key", at.words + 5, at.words + 5, 1, true, {5}, false},
        {"the key, not enabled", 5, 5, 1, false, {}, false},
        {"the key", 5, 5, 1, true, {5}, true},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(at.name) + ", " + c.name);
      Opened o(at.board + Key(at.key, c.key), at.flags);
      ASSERT_EQ(o.status, 0u);
      const std::vector<uint16_t> before = at.eeprom(o.Model());
      ASSERT_EQ(before.size(), at.words);
      const uint32_t byte = 2 * c.word;
      std::vector<uint8_t> command = {kWrite};
      if (m.addressBits == 8) {
        if (byte & 0x100) command[0] |= kNinthAddressBit;
      } else {
        command.push_back((uint8_t)(byte >> 8));
      }
      command.push_back((uint8_t)byte);
      for (uint32_t k = 0; k < c.count; ++k) {
        command.push_back((uint8_t)(0x40 + k));
        command.push_back((uint8_t)(0xA0 + k));
      }
      if (c.enabled) SpiCommand(o.adapter, m, {kWriteEnable});
      SpiCommand(o.adapter, m, command);
      ZylDelayMilliseconds(20);  // past a write cycle
      EXPECT_EQ(m.busy(o.Model()), c.fails) << "the part left busy";
      std::vector<uint16_t> want = before;
      for (uint32_t k = 0; k < c.lands.size() && !c.fails; ++k)
        want[c.lands[k]] = (uint16_t)((0xA0 + k) << 8 | (0x40 + k));
      EXPECT_EQ(at.eeprom(o.Model()), want);
    }
  }
}

}  // namespace
