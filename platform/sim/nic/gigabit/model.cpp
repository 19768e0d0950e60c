// The gigabit controllers' model: EEPROM control with its request/grant
// handshake and the serial EEPROM behind it, the register-driven NVM read
// and write, the semaphores shared with firmware and other drivers, the
// station address the controller loads from the EEPROM, and the
// manageability firmware's host interface.
#include <stdio.h>
#include <string.h>

#include <string>

#include "platform/sim/key_given.h"
#include "platform/sim/nic/gigabit/generations.h"
#include "platform/sim/log.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/nvm_flash.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint64_t kNvmReadNs = 10'000;         // a register-driven word read takes 10 us
constexpr uint64_t kNvmWriteNs = 1'000'000;     // a register-driven word write takes 1 ms
constexpr uint64_t kFirmwareReplyNs = 200'000;  // the firmware answers a command in 200 us
constexpr uint64_t kFirmwareResetNs = 5'000'000;
constexpr uint32_t kChecksumWord = 0x3F;
constexpr uint16_t kChecksumSum = 0xBABA;
constexpr uint32_t kSections[] = {0x000, 0x080, 0x0C0, 0x100};
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kFwPageFirst = 0x10000, kFwPageStride = 1024, kFwPageDwords = 256;
constexpr uint32_t kCookieSignature = 0x564C455A;

struct Config {
  EepromKind kind;
  uint32_t words;
  uint8_t mac[6];
  bool manageability;
  uint32_t fwMode;
  uint32_t fwSync;
  uint8_t cookieStatus;
};

constexpr std::pair<const char *, EepromKind> kKinds[] = {{"spi8", EepromKind::Spi8},
                                                          {"spi16", EepromKind::Spi16},
                                                          {"microwire6", EepromKind::Microwire6},
                                                          {"microwire8", EepromKind::Microwire8}};

bool ParseKind(const std::string &text, EepromKind *kind) {
  for (const auto &k : kKinds)
    if (text == k.first) {
      *kind = k.second;
      return true;
    }
  return false;
}

const char *KindName(EepromKind kind) {
  for (const auto &k : kKinds)
    if (k.second == kind) return k.first;
  return "?";
}

bool ParseMac(const std::string &text, uint8_t mac[6]) {
  unsigned v[6];
  char tail;
  if (sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6) return false;
  for (int i = 0; i < 6; ++i) {
    if (v[i] > 0xFF) return false;
    mac[i] = (uint8_t)v[i];
  }
  return true;
}

uint32_t UsualWords(EepromKind kind) {
  switch (kind) {
    case EepromKind::Spi8: return 256;
    case EepromKind::Spi16: return 1024;
    case EepromKind::Microwire6: return 64;
    case EepromKind::Microwire8: return 256;
  }
  return 64;
}

void Declare() {
  DeclarePhyKeys();
  DeclareKey("gigabit.eeprom", KeyType::Text, "spi16",
             "the gigabit controllers' serial EEPROM: spi8 or spi16 (SPI, 8 or 16 address bits), microwire6 or "
             "microwire8 (Microwire, 6 or 8 address bits); unset: the part the device's generation carries");
  CheckKey("gigabit.eeprom", [](const std::string &value) -> const char * {
    EepromKind kind;
    return ParseKind(value, &kind) ? nullptr : "is not spi8, spi16, microwire6 or microwire8";
  });
  DeclareKey("gigabit.eeprom_words", KeyType::Number, "0",
             "size of the gigabit EEPROM in 16-bit words; 0: the part's usual size (spi8 256, spi16 1024, "
             "microwire6 64, microwire8 256)");
  LimitKey("gigabit.eeprom_words", 0, 32768);
  CheckKey("gigabit.eeprom_words", [](const std::string &value) -> const char * {
    uint64_t n = 0;
    return ParseNumber(value, &n) && (n & (n - 1)) == 0 ? nullptr : "is not 0 or a power of two";
  });
  DeclareKey("gigabit.mac", KeyType::Text, "02:00:00:00:00:01",
             "station address in the gigabit EEPROM's factory image (words 0-2)");
  CheckKey("gigabit.mac", [](const std::string &value) -> const char * {
    uint8_t mac[6];
    return ParseMac(value, mac) ? nullptr : "is not six hexadecimal bytes joined by colons";
  });
  DeclareKey("gigabit.manageability", KeyType::Flag, "0",
             "the gigabit controllers carry a manageability firmware with its host interface");
  DeclareKey("gigabit.fw_mode", KeyType::Number, "0", "firmware mode in FWSM bits 3:1 (3: the firmware's own mode)");
  LimitKey("gigabit.fw_mode", 0, 7);
  DeclareKey("gigabit.fw_sync", KeyType::Number, "0",
             "resources the firmware holds: its bits of SW_FW_SYNC (31:16); while any is held the firmware "
             "refuses software's claim in the software semaphore (SWESMBI)");
  LimitKey("gigabit.fw_sync", 0, 0xFFFF);
  DeclareKey("gigabit.cookie_status", KeyType::Number, "1",
             "status byte of the manageability cookie (bit 0: the firmware wants transmit filtering)");
  LimitKey("gigabit.cookie_status", 0, 0xFF);
  DeclareKey("fault.gigabit.no_grant", KeyType::Flag, "0", "EECD never grants the EEPROM to software");
  DeclareKey("fault.gigabit.eeprom_busy", KeyType::Flag, "0", "the serial EEPROM stays busy for ever (SPI: from power-on; Microwire: from its first write)");
  DeclareKey("fault.gigabit.eerd_stuck", KeyType::Flag, "0", "the NVM read register never reports done");
  DeclareKey("fault.gigabit.eeprom_word", KeyType::Number, "0x10000",
             "a gigabit NVM read or write that acts on this word (a read: its address modulo the size) never "
             "reports done and changes nothing; an SPI write the part takes onto it leaves the part busy for "
             "ever; Microwire commands never meet it; a word at or past the size fails nothing (0x10000: none)");
  LimitKey("fault.gigabit.eeprom_word", 0, 0x10000);
  DeclareKey("fault.gigabit.smbi_held", KeyType::Flag, "0",
             "another driver holds the software semaphore (SMBI) for ever");
  DeclareKey("fault.gigabit.hicr_stuck", KeyType::Flag, "0", "the manageability firmware never takes a command");
  DeclareKey("fault.gigabit.fw_semaphore_held", KeyType::Flag, "0",
             "the firmware holds its semaphore (FWSM bit 0) for ever, also after a firmware reset");
  DeclareKey("fault.gigabit.cookie_checksum", KeyType::Flag, "0", "the manageability cookie's checksum is wrong");
  DeclareKey("fault.gigabit.swflag_held", KeyType::Flag, "0",
             "firmware holds the chipset LAN's software flag (EXTCNF_CTRL bit 5) for ever");
  DeclareServerKeys();
  DeclareChipsetKeys();
  DeclareI2cBusKeys();
  DeclareDatapathKeys();
  DeclareClientKeys();
  DeclareNvmFlashKeys();
  DeclareMailboxKeys();
  DeclarePlugKeys();
}

Config ReadConfig(const Function &f) {
  Config c = {};
  c.kind = DefaultsOf(f.ids().deviceId).eeprom;
  if (KeyGiven("gigabit.eeprom")) ParseKind(KeyText("gigabit.eeprom"), &c.kind);
  c.words = (uint32_t)KeyNumber("gigabit.eeprom_words");
  if (c.words == 0) c.words = UsualWords(c.kind);
  ParseMac(KeyText("gigabit.mac"), c.mac);
  c.manageability = KeyFlag("gigabit.manageability");
  c.fwMode = (uint32_t)KeyNumber("gigabit.fw_mode");
  c.fwSync = (uint32_t)KeyNumber("gigabit.fw_sync");
  c.cookieStatus = (uint8_t)KeyNumber("gigabit.cookie_status");
  return c;
}

// The factory image: the station address, a part number, a version, and
// the checksum word that makes words 0x00-0x3F sum to 0xBABA. Parts large
// enough also carry the sections of LAN functions 1-3 (0x80, 0xC0, 0x100),
// each with its function's station address and its own checksum, as the
// generations with a section per function validate them all.
void FactoryImage(Eeprom &e, const Config &c) {
  e.bytes.assign(2 * (size_t)c.words, 0xFF);
  for (uint32_t section : kSections) {
    if (section + kChecksumWord >= c.words) break;
    for (uint32_t w = 0; w < kChecksumWord; ++w) SetEepromWord(e, section + w, 0);
    uint8_t mac[6];
    for (int i = 0; i < 6; ++i) mac[i] = c.mac[i];
    mac[5] = (uint8_t)(mac[5] + (section == 0 ? 0 : section / 0x40 - 1));
    for (uint32_t w = 0; w < 3; ++w) SetEepromWord(e, section + w, (uint16_t)(mac[2 * w] | mac[2 * w + 1] << 8));
    if (section == 0) {
      SetEepromWord(e, 0x05, 0x1234);
      SetEepromWord(e, 0x08, 0x1234);
      SetEepromWord(e, 0x09, 0x5678);
    }
    uint16_t sum = 0;
    for (uint32_t w = 0; w < kChecksumWord; ++w) sum = (uint16_t)(sum + EepromWord(e, section + w));
    SetEepromWord(e, section + kChecksumWord, (uint16_t)(kChecksumSum - sum));
  }
}

// After a reset or an EEPROM reload the controller takes its station
// address from words 0-2 into receive address 0.
void LoadStationAddress(Function &f) {
  Eeprom &e = StateOf(f).eeprom;
  uint16_t w0 = EepromWord(e, 0), w1 = EepromWord(e, 1), w2 = EepromWord(e, 2);
  uint32_t ral = StationAddressRegister(f);
  f.Poke(ral, (uint32_t)w0 | (uint32_t)w1 << 16);
  f.Poke(ral + 4, (uint32_t)w2 | kRahAddressValid);
}

uint8_t WindowByte(Function &f, uint32_t at) { return (uint8_t)(f.Peek(kHostWindow + (at & ~3u)) >> (8 * (at & 3))); }

void FillCookie(Function &f) {
  const State &s = StateOf(f);
  uint8_t bytes[16] = {};
  for (int i = 0; i < 4; ++i) bytes[i] = (uint8_t)(kCookieSignature >> (8 * i));
  bytes[4] = s.cookieStatus;
  uint8_t sum = 0;
  for (int i = 0; i < 15; ++i) sum = (uint8_t)(sum + bytes[i]);
  bytes[15] = (uint8_t)(0u - sum + (s.cookieBad ? 1 : 0));
  for (int i = 0; i < 4; ++i)
    f.Poke(kCookie + 4 * i, (uint32_t)bytes[4 * i] | (uint32_t)bytes[4 * i + 1] << 8 |
                                (uint32_t)bytes[4 * i + 2] << 16 | (uint32_t)bytes[4 * i + 3] << 24);
}

// The firmware takes a command: it checks that header and data sum to 0,
// answers with status valid when they do, and clears the command bit.
void TakeCommand(Function &f) {
  State &s = StateOf(f);
  if (s.loading) {
    // The loaded image starts.
    s.loading = false;
    f.ClearBits(kHicr, kHicrCommand);
    return;
  }
  uint16_t length = (uint16_t)(WindowByte(f, 6) | WindowByte(f, 7) << 8);
  uint32_t total = kHeaderBytes + length;
  if (total > kHostWindowBytes) total = kHostWindowBytes;
  uint8_t sum = 0;
  for (uint32_t i = 0; i < total; ++i) sum = (uint8_t)(sum + WindowByte(f, i));
  AppendToLog(s.commands, HostCommand{WindowByte(f, 0), length, sum == 0});
  if (sum == 0)
    f.SetBits(kHicr, kHicrStatusValid);
  else
    f.ClearBits(kHicr, kHicrStatusValid);
  f.ClearBits(kHicr, kHicrCommand);
}

// EECD tells the software the part it found: a 16-bit-address SPI part,
// and the size as log2(words) - 6. Up to the second PCI generation bit 9
// is no automatic-read flag but the Microwire part's size (8 address
// bits), and bit 13 tells an SPI part from a Microwire one.
uint32_t EepromStraps(const Config &c, uint8_t type) {
  uint32_t straps = c.kind == EepromKind::Spi16 ? kEecdAddressBits : 0;
  uint32_t shift = 0;
  while ((2u << shift) <= c.words) ++shift;
  if (shift >= 6) straps |= ((shift - 6) & kEecdSizeFieldMask) << kEecdSizeFieldShift;
  if (type == 0 || type >= kTypeClientFirst) return straps | kEecdAutoReadDone;
  if (c.kind == EepromKind::Microwire8) straps |= kEecdMicrowireSize;
  if (type >= kTypeBemlaFirst && (c.kind == EepromKind::Spi8 || c.kind == EepromKind::Spi16)) straps |= kEecdSpiPart;
  return straps;
}

// The word a register-driven read acts on: the part decodes only the
// address bits it has.
uint32_t ReadWord(const Eeprom &e, uint32_t word) {
  const uint32_t words = EepromWords(e);
  return words != 0 ? word % words : word;
}

// A register-driven read ends once a write cycle of the part has ended.
void FinishNvmRead(Function &f, uint32_t word) {
  const Eeprom &e = StateOf(f).eeprom;
  if (EepromBusy(e) && !e.stuckBusy) {
    f.After(kNvmReadNs, [&f, word] { FinishNvmRead(f, word); });
    return;
  }
  uint16_t data = EepromWord(e, ReadWord(e, word));
  f.Poke(kEerd, (f.Peek(kEerd) & 0xFFFCu) | kNvmDone | (uint32_t)data << kNvmDataShift);
}

void PowerUp(Function &f);

// A part larger than its address reaches, or smaller than its write page,
// is made by no one: the driver's size trial goes wrong on it and writes
// land on other words or on none.
void RefuseImpossibleEeprom(const Config &c) {
  const std::vector<std::string> keys = {"gigabit.eeprom_words", "gigabit.eeprom"};
  const std::string part = std::string("the ") + KindName(c.kind) + " EEPROM";
  if (c.words > EepromMostWords(c.kind))
    RefuseKeys(keys, std::to_string(c.words) + " words do not fit " + part + ", whose address reaches " +
                         std::to_string(EepromMostWords(c.kind)) + " words");
  else if (c.words < EepromPageWords(c.kind))
    RefuseKeys(keys, std::to_string(c.words) + " words do not hold " + part + "'s write page of " +
                         std::to_string(EepromPageWords(c.kind)) + " words");
}

void Attach(Function &f) {
  Config c = ReadConfig(f);
  RefuseImpossibleEeprom(c);
  State &s = StateOf(f);
  s.eeprom.kind = c.kind;
  s.eeprom.stuckBusy = KeyFlag("fault.gigabit.eeprom_busy");
  s.eeprom.failingWord = (uint32_t)KeyNumber("fault.gigabit.eeprom_word");
  FactoryImage(s.eeprom, c);
  s.noGrant = KeyFlag("fault.gigabit.no_grant");
  s.eerdStuck = KeyFlag("fault.gigabit.eerd_stuck");
  s.smbiHeld = KeyFlag("fault.gigabit.smbi_held");
  s.firmwareHolds = c.fwSync != 0;
  s.hicrStuck = KeyFlag("fault.gigabit.hicr_stuck");
  s.fwSemaphoreHeld = KeyFlag("fault.gigabit.fw_semaphore_held");
  // The oldest part and the TBI generation have no request/grant
  // handshake: their driver drives the EEPROM lines without asking.
  bool grantGated = MacTypeOf(f) > kTypeTbiLast;
  bool swflagHeld = KeyFlag("fault.gigabit.swflag_held");

  f.SetRegisterFileSize(kRegisterFileBytes);
  f.Declare({
      // Master disable stops new requests; the pending ones drain at once.
      {.offset = kCtrl,
       .name = "CTRL",
       .onWrite =
           [](Function &fn, const Access &a) {
             if (a.value & kCtrlMasterDisable)
               fn.ClearBits(kStatus, kStatusMasterEnable);
             else
               fn.SetBits(kStatus, kStatusMasterEnable);
             // The PHY reset line holds the PHY in reset while set.
             if ((a.value & kCtrlPhyReset) && !(a.old & kCtrlPhyReset)) PhyHardReset(fn);
             MdioPins(fn, fn.Peek(kCtrl));
             if (a.value & kCtrlDeviceReset) ChipsetDeviceReset(fn);
           }},
      // The function number and the master-enable state, read only.
      {.offset = kStatus,
       .name = "STATUS",
       .reset = (uint32_t)f.ids().function << kStatusFunctionShift | kStatusMasterEnable,
       .readOnly = 0xFFFFFFFFu},
      // Software drives SK, CS and DI and requests the EEPROM; the grant
      // follows the request; DO is the part's output; the automatic read
      // after power-on is done.
      {.offset = kEecd,
       .name = "EECD",
       .reset = EepromStraps(c, MacTypeOf(f)) | (IsChipsetLan(f) ? 0 : kEecdPresent),
       .readOnly = ~(kEecdSk | kEecdCs | kEecdDi | kEecdRequest | kEecdFlashWriteMask),
       .onRead =
           [grantGated](Function &fn, const Access &) {
             uint32_t value = fn.Peek(kEecd) & ~kEecdDo;
             bool connected = !grantGated || (value & kEecdGrant);
             if (connected && EepromDataOut(StateOf(fn).eeprom)) value |= kEecdDo;
             return value;
           },
       .onWrite =
           [grantGated](Function &fn, const Access &a) {
             State &st = StateOf(fn);
             FlashlessEecdWrite(fn, a.value);
             ClientEecdWrite(fn, a.value);
             if ((a.value & kEecdRequest) && !st.noGrant)
               fn.SetBits(kEecd, kEecdGrant);
             else
               fn.ClearBits(kEecd, kEecdGrant);
             // Without the grant the lines do not reach the part.
             bool connected = !grantGated || (fn.Peek(kEecd) & kEecdGrant);
             bool spi = st.eeprom.kind == EepromKind::Spi8 || st.eeprom.kind == EepromKind::Spi16;
             if (connected)
               EepromLines(fn, st.eeprom, a.value & kEecdSk, a.value & kEecdCs, a.value & kEecdDi);
             else
               EepromLines(fn, st.eeprom, false, spi, false);
           }},
      // Start reads the word addressed in bits 15:2 into bits 31:16, then sets done.
      {.offset = kEerd,
       .name = "EERD",
       .readOnly = kNvmDone | 0xFFFF0000u,
       .selfClearing = kNvmStart,
       .onWrite =
           [](Function &fn, const Access &a) {
             if ((a.value & kNvmStart) == 0) return;
             fn.ClearBits(kEerd, kNvmDone);
             uint32_t word = (a.value >> kNvmAddressShift) & kNvmAddressMask;
             const Eeprom &e = StateOf(fn).eeprom;
             if (StateOf(fn).eerdStuck || FailsWord(e, ReadWord(e, word))) return;
             fn.After(kNvmReadNs, [&fn, word] { FinishNvmRead(fn, word); });
           }},
      // Writing the reload bit makes the controller load its settings again.
      {.offset = kCtrlExt,
       .name = "CTRL_EXT",
       .selfClearing = kCtrlExtEeReset,
       .onWrite =
           [](Function &fn, const Access &a) {
             if (a.value & kCtrlExtEeReset) LoadStationAddress(fn);
           }},
      // The chipset LAN's software flag: set by whoever holds it.
      {.offset = kExtcnfCtrl,
       .name = "EXTCNF_CTRL",
       .reset = swflagHeld ? kExtcnfSwFlag : 0,
       .readOnly = swflagHeld ? kExtcnfSwFlag : 0},
      // Start writes bits 31:16 to the word addressed in bits 15:2, then sets done.
      {.offset = kEewr,
       .name = "EEWR",
       .reset = kNvmDone,  // idle: the last write is done
       .readOnly = kNvmDone,
       .selfClearing = kNvmStart,
       .onWrite =
           [](Function &fn, const Access &a) {
             if ((a.value & kNvmStart) == 0) return;
             fn.ClearBits(kEewr, kNvmDone);
             uint32_t word = (a.value >> kNvmAddressShift) & kNvmAddressMask;
             uint16_t data = (uint16_t)(a.value >> kNvmDataShift);
             // A word past the EEPROM is no word: nothing is written there.
             if (FailsWord(StateOf(fn).eeprom, word)) return;
             fn.After(kNvmWriteNs, [&fn, word, data] {
               SetEepromWord(StateOf(fn).eeprom, word, data);
               fn.SetBits(kEewr, kNvmDone);
             });
           }},
      {.offset = kResetStatus, .name = "RESET_STATUS", .readOnly = kResetStatusFwDone},
      // Starting the SerDes autonegotiation renegotiates with the partner:
      // a link that is there reports its change again.
      {.offset = kTxcw,
       .name = "TXCW",
       .onWrite =
           [](Function &fn, const Access &a) {
             if ((a.value & kTxcwAutoneg) && (fn.Peek(kStatus) & kStatusLinkUp)) fn.SetBits(kIcr, kIcrLinkChange);
           }},
      // The SerDes receiver: synchronised and receiving the partner's
      // configuration words while the link partner is there.
      {.offset = kRxcw,
       .name = "RXCW",
       .readOnly = 0xFFFFFFFFu,
       .onRead =
           [](Function &fn, const Access &) {
             return fn.Peek(kRxcw) | ((fn.Peek(kStatus) & kStatusLinkUp) ? kRxcwSync | kRxcwConfig : 0u);
           }},
      {.offset = kManc, .name = "MANC", .reset = c.manageability ? kMancAsf | kMancTco : 0},
      // SMBI: a read that finds it clear takes it. SWESMBI sticks only while
      // the firmware holds none of the resources it shares with software.
      {.offset = kSwsm,
       .name = "SWSM",
       .onRead =
           [](Function &fn, const Access &) {
             uint32_t value = fn.Peek(kSwsm);
             if (StateOf(fn).smbiHeld) return value | kSwsmSmbi;
             if ((value & kSwsmSmbi) == 0) fn.SetBits(kSwsm, kSwsmSmbi);
             return value;
           },
       .onWrite =
           [](Function &fn, const Access &a) {
             if ((a.value & kSwsmSwesmbi) && StateOf(fn).firmwareHolds) fn.ClearBits(kSwsm, kSwsmSwesmbi);
           }},
      {.offset = kFwsm,
       .name = "FWSM",
       .reset = c.fwMode << kFwsmModeShift | (c.manageability ? kFwsmValid : 0) | (s.fwSemaphoreHeld ? kFwsmBusy : 0),
       .readOnly = 0xFFFFFFFFu},
      // The firmware's half (31:16) is its own.
      {.offset = kSwFwSync, .name = "SW_FW_SYNC", .reset = c.fwSync << 16, .readOnly = 0xFFFF0000u},
      // While a firmware image loads, window writes land in the page the
      // page-base register selects.
      {.offset = kHostWindow,
       .name = "host interface",
       .onWrite =
           [](Function &fn, const Access &a) {
             State &st = StateOf(fn);
             if (!st.loading) return;
             uint32_t page = (fn.Peek(kFwPageBase) - kFwPageFirst) / kFwPageStride;
             uint32_t index = page * kFwPageDwords + (a.offset - kHostWindow) / 4;
             if (st.firmwareImage.size() <= index) st.firmwareImage.resize(index + 1);
             st.firmwareImage[index] = a.value;
           },
       .count = kHostWindowBytes / 4 - 4},
      // The host sets the command bit; the firmware answers later. The
      // firmware-reset steps restart the firmware in its loading mode.
      {.offset = kHicr,
       .name = "HICR",
       .reset = c.manageability ? kHicrEnable | kHicrMemoryBase : 0,
       .readOnly = kHicrEnable | kHicrStatusValid | kHicrMemoryBase,
       .onWrite =
           [](Function &fn, const Access &a) {
             State &st = StateOf(fn);
             if ((a.value & kHicrFwReset) && !(a.old & kHicrFwReset)) {
               fn.After(kFirmwareResetNs, [&fn] {
                 fn.SetBits(kResetStatus, kResetStatusFwDone);
                 fn.Poke(kFwsm, kFwsmValid | kFwsmResetMode << kFwsmModeShift |
                                    (StateOf(fn).fwSemaphoreHeld ? kFwsmBusy : 0));
                 StateOf(fn).loading = true;
                 StateOf(fn).firmwareImage.clear();
               });
             }
             if ((a.value & kHicrCommand) && !(a.old & kHicrCommand) && !st.hicrStuck)
               fn.After(kFirmwareReplyNs, [&fn] { TakeCommand(fn); });
           }},
  });
  // BAR 0 the registers (and a flash behind them), BAR 2 their I/O
  // address/data pair.
  AddRegisterBar(f);
  AddIoBar(f);
  // The configuration-space address/data pair that reaches the registers
  // when no BAR is mapped.
  f.CsrConfigWindow(0x98, 0x9C, 0x80000000u);
  s.manageability = c.manageability;
  s.cookieStatus = c.cookieStatus;
  s.cookieBad = KeyFlag("fault.gigabit.cookie_checksum");
  AttachChipset(f);
  AttachI2cBus(f);
  AttachPhy(f);
  AttachCounters(f);

  AttachServer(f);
  AttachDatapath(f);
  AttachInterconnect(f);
  AttachPacketBuffer(f);
  AttachIndirect(f);
  AttachIpsec(f);
  AttachNvmFlash(f);
  AttachProtectedFlash(f);
  AttachMsixBar(f);
  AttachMailbox(f);
  AttachMphy(f);
  AttachPlug(f);
  ResetMdio(f);
  PowerUp(f);
}

// At power-up the controller loads its station address from the EEPROM,
// the firmware writes its cookie, and the EEPROM lines are idle.
void PowerUp(Function &f) {
  State &s = StateOf(f);
  LoadStationAddress(f);
  if (s.manageability) FillCookie(f);
  s.loading = false;
  PhyPowerUp(f);

  PowerUpServer(f);
  PowerUpChipset(f);
  PowerUpClient(f);
  bool spi = s.eeprom.kind == EepromKind::Spi8 || s.eeprom.kind == EepromKind::Spi16;
  EepromLines(f, s.eeprom, false, spi, false);
}

FamilyRegistrar registrar({.name = "gigabit", .ids = TableIds(), .declare = Declare, .attach = Attach, .powerUp = PowerUp});

}  // namespace

State &StateOf(Function &f) { return f.State<State>(); }

}  // namespace sim::nic::gigabit
