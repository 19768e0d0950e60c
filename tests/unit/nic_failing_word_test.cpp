// The boards' failing-word keys of the 10-gigabit and queue-pair models
// name a word of the EEPROM: a command fails when the word it acts on is
// that word, whatever address or offset class reached it, and a key past
// the EEPROM (0x10000 among them) fails nothing on any path. Each path is
// driven as a program drives it: the layer's flash and EEPROM calls, and
// the controller's own registers through the layer's register access.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter_fixture.h"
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

// ------------------------------------------------------------ 10-gigabit
namespace ten = sim::nic::tengig;

constexpr uint32_t kTenWords = 512;  // the default EEPROM

// Starts a register command and waits well past its time for done.
bool TenCommandDone(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t value) {
  EXPECT_EQ(ZylWriteMacRegister32(adapter, reg, value | ten::kEeStart), 0u);
  for (int i = 0; i < 20; ++i) {
    ZylDelayMicroseconds(5);
    uint32_t now = 0;
    EXPECT_EQ(ZylReadMacRegister32(adapter, reg, &now), 0u);
    if (now & ten::kEeDone) return true;
  }
  return false;
}
bool TenReadDone(ZYL_ADAPTER *adapter, uint32_t word) {
  return TenCommandDone(adapter, ten::kEerd, word << ten::kEeAddrShift);
}
bool TenWriteDone(ZYL_ADAPTER *adapter, uint32_t word, uint16_t value) {
  return TenCommandDone(adapter, ten::kEewr, (uint32_t)value << ten::kEeDataShift | word << ten::kEeAddrShift);
}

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

// The SPI part behind the control register's pins, driven as the driver
// bit-banges it: chip select low, each bit on DI with a rising clock, chip
// select high.
void SpiCommand(ZYL_ADAPTER *adapter, const std::vector<uint8_t> &bytes) {
  auto pins = [adapter](uint32_t lines) { EXPECT_EQ(ZylWriteMacRegister32(adapter, ten::kEec, ten::kEecReq | lines), 0u); };
  pins(ten::kEecCs);
  pins(0);
  for (uint8_t byte : bytes)
    for (int bit = 7; bit >= 0; --bit) {
      const uint32_t di = (byte >> bit) & 1 ? ten::kEecDi : 0;
      pins(di);
      pins(di | ten::kEecSk);
    }
  pins(0);
  pins(ten::kEecCs);
}

// An SPI write fails where the bytes land: a burst wraps inside its
// 16-word page, and the address inside the part; a write the part does
// not take (no write enable) lands nowhere. A failed write leaves the part
// busy and its words as they were; any other writes them.
TEST(TenGigFailingWord, AnSpiWriteMeetsTheWordsItLandsOn) {
  constexpr uint8_t kWriteEnable = 0x06, kWrite = 0x02;
  struct Case {
    const char *name;
    uint32_t key;       // 0x10000: the default
    uint32_t word;      // where the burst starts, as sent
    uint32_t count;     // its words
    bool enabled;       // write enable first
    std::vector<uint32_t> lands;  // the words it acts on
    bool fails;
  } cases[] = {
      {"default", 0x10000, 0x2F, 2, true, {0x2F, 0x20}, false},
      {"wrapped onto the key", 0x20, 0x2F, 2, true, {0x2F, 0x20}, true},
      {"past the page, not landed", 0x30, 0x2F, 2, true, {0x2F, 0x20}, false},
      {"an alias of the key", 5, kTenWords + 5, 1, true, {5}, true},
      {"the alias as key", kTenWords + 5, kTenWords + 5, 1, true, {5}, false},
      {"the key, not enabled", 5, 5, 1, false, {}, false},
      {"the key", 5, 5, 1, true, {5}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Opened o("nic.0 = 3:0.0 8086 10fb\n" + Key("fault.tengig.eeprom_word", c.key), 0x20000000);
    ASSERT_EQ(o.status, 0u);
    ten::State &s = ten::StateOf(o.Model());
    const std::vector<uint16_t> before = s.eeprom;
    const uint32_t byte = 2 * c.word;
    std::vector<uint8_t> command = {kWrite, (uint8_t)(byte >> 8), (uint8_t)byte};
    for (uint32_t k = 0; k < c.count; ++k) {
      command.push_back((uint8_t)(0x40 + k));
      command.push_back((uint8_t)(0xA0 + k));
    }
    if (c.enabled) SpiCommand(o.adapter, {kWriteEnable});
    SpiCommand(o.adapter, command);
    ZylDelayMilliseconds(20);  // past a write cycle
    EXPECT_EQ(s.spi->Busy(), c.fails) << "the part left busy";
    std::vector<uint16_t> want = before;
    for (uint32_t k = 0; k < c.lands.size() && !c.fails; ++k) want[c.lands[k]] = (uint16_t)((0xA0 + k) << 8 | (0x40 + k));
    EXPECT_EQ(s.eeprom, want);
  }
}

// ------------------------------------------------------------ queue pair
namespace qp = sim::nic::qp10g;

constexpr uint32_t kQpWords = 1024;
// The EEPROM's command register: the offset in bits 15:0, read and write
// commands in bits 16 and 17, each clear once done; and its data register.
constexpr uint32_t kQpCommand = 0x20, kQpData = 0x24;
constexpr uint32_t kQpRead = 1u << 16, kQpWrite = 1u << 17;

// Starts a command and waits well past its time for its bit to clear.
bool QpCommandDone(ZYL_ADAPTER *adapter, uint32_t command) {
  EXPECT_EQ(ZylWriteMacRegister32(adapter, kQpCommand, command), 0u);
  for (int i = 0; i < 20; ++i) {
    ZylDelayMicroseconds(10);
    uint32_t now = 0;
    EXPECT_EQ(ZylReadMacRegister32(adapter, kQpCommand, &now), 0u);
    if ((now & (kQpRead | kQpWrite)) == 0) return true;
  }
  return false;
}
bool QpReadDone(ZYL_ADAPTER *adapter, uint32_t offset) { return QpCommandDone(adapter, offset | kQpRead); }
bool QpWriteDone(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value) {
  EXPECT_EQ(ZylWriteMacRegister32(adapter, kQpData, value), 0u);
  return QpCommandDone(adapter, offset | kQpWrite);
}

// ------------------------------------------------------------ both
// A model's EEPROM commands through its own registers, whose word field is
// wider than the EEPROM: the command acts on its word modulo the size.
struct Commands {
  const char *name;
  std::string nics;
  const char *key;
  uint32_t flags;
  uint32_t words;  // the EEPROM's
  uint32_t field;  // the words the command's field reaches
  bool (*read)(ZYL_ADAPTER *, uint32_t);
  bool (*write)(ZYL_ADAPTER *, uint32_t, uint16_t);
  std::vector<uint16_t> &(*eeprom)(sim::nic::Function &);
};
std::vector<uint16_t> &TenWords(sim::nic::Function &f) { return ten::StateOf(f).eeprom; }
std::vector<uint16_t> &QpWords(sim::nic::Function &f) { return qp::StateOf(f).eeprom; }

// Every alias of the key's word fails, read or write, and changes nothing;
// every alias of its neighbour acts on the neighbour; a key past the
// EEPROM, as the default, fails no alias.
TEST(FailingWordKey, RegisterCommandsMeetTheWordTheyActOn) {
  const Commands kModels[] = {
      {"10-gigabit", "nic.0 = 3:0.0 8086 10fb\n", "fault.tengig.eeprom_word", 0x20000000, kTenWords, 0x4000,
       TenReadDone, TenWriteDone, TenWords},
      {"queue pair", "nic.0 = 3:0.0 1678 0100\nnic.1 = 3:0.1 1678 0100\n", "fault.qp10g.eeprom_word", 0xE8000000,
       kQpWords, 0x10000, QpReadDone, QpWriteDone, QpWords},
  };
  constexpr uint32_t kWord = 0x21;
  for (const Commands &m : kModels) {
    const struct {
      const char *name;
      std::string key;
      bool fails;  // the commands on kWord's aliases
    } cases[] = {
        {"default", "", false},
        {"the word", Key(m.key, kWord), true},
        {"an alias past the EEPROM", Key(m.key, kWord + m.words), false},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(m.name) + ", " + c.name);
      Opened o(m.nics + c.key, m.flags);
      ASSERT_EQ(o.status, 0u);
      std::vector<uint16_t> &words = m.eeprom(o.Model());
      ASSERT_EQ(words.size(), m.words);
      const uint16_t held = words[kWord];
      for (uint32_t alias = kWord + 1; alias < m.field; alias += m.words) {
        SCOPED_TRACE(alias);
        const uint16_t value = (uint16_t)(0xC000 | alias);
        EXPECT_TRUE(m.write(o.adapter, alias, value));
        EXPECT_TRUE(m.read(o.adapter, alias));
        EXPECT_EQ(words[kWord + 1], value);
      }
      for (uint32_t alias = kWord; alias < m.field; alias += m.words) {
        SCOPED_TRACE(alias);
        EXPECT_EQ(m.read(o.adapter, alias), !c.fails);
        EXPECT_EQ(m.write(o.adapter, alias, (uint16_t)alias), !c.fails);
        EXPECT_EQ(words[kWord], c.fails ? held : (uint16_t)alias);
      }
    }
  }
}

}  // namespace
