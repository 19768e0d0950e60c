// An adapter may be opened at any level, and a level without the EEPROM's
// word access (or the flash's, or the OTP's) leaves the calls built on it
// nothing to work with. Every EEPROM, flash and OTP call, on every family,
// generation and virtual function, at every open level, either does what
// it does at the full level or refuses; it never answers success having
// read or written nothing. A refusal leaves the caller's memory as it was.
//
// Each case as a program runs it: a fresh board, the adapter opened at the
// full level to read what the call needs, released and opened at the level
// under test, the call, and where it writes, released and opened at the
// full level again to read back what it left. The same steps with the full
// level throughout give the answer each level is held to.
//
// Each row a suite of its own (a typed suite named after the row).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "low_memory.h"
#include "zyltest_session.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every combination of the bits that give the EEPROM, the flash and the
// hardware their set-up, and the PCI command and the PHY reset (driver
// stop) bits alone and beside the hardware's.
std::vector<uint32_t> Levels() {
  std::vector<uint32_t> levels;
  for (uint32_t mask = 0; mask < 8; ++mask) levels.push_back(mask << 29);
  for (uint32_t level : {0x08000000u, 0x10000000u, 0x88000000u, 0x90000000u}) levels.push_back(level);
  return levels;
}
constexpr uint32_t kFull = 0xF8000000;
constexpr uint32_t kNvmLevel = 0x20000000;

// The low bits of the open level that choose how registers are reached, and
// the gigabit module's own flash access in place of the mapped flash.
constexpr uint32_t kWindow = 0x1;        // the PCI configuration window
constexpr uint32_t kIoBar = 0x2;         // the I/O BAR
constexpr uint32_t kModuleFlash = 0x8;   // gigabit: the flash through the module
constexpr uint32_t kLowBits = 0xFF;

// The full level, whatever the low bits: a write that answers success has
// changed what it writes.
bool AtFull(uint32_t level) { return (level & ~kLowBits) == kFull; }

using unitstates::Hex;

struct NvmRow {
  const char *key;  // null: a 10/100 row, named after its device
  const char *ids;  // the first function's vendor and device
  const char *lines = "";  // further board lines
  const char *location = "3:0.0";
  int vf = -1;  // the virtual function opened, or -1
};

// The low bits the row's generation takes, besides the memory window: the
// access modes, each at the full level and at the NVM level; the gigabit
// module's own flash access (held below, on a board with a flash part).
// The generations with the configuration window take both modes; of the
// others, whose I/O BAR reaches the same registers by the same code in each
// family, one row a family takes it. The 40-gigabit family refuses both
// modes, the queue-pair family reads neither bit, a virtual function has
// its memory BAR only.
uint32_t LowBitsOf(const NvmRow &row) {
  if (row.vf >= 0) return 0;
  const std::string ids = row.ids;
  auto device = [&](std::initializer_list<const char *> list) {
    for (const char *d : list)
      if (ids == std::string("8086 ") + d) return true;
    return false;
  };
  // The configuration window: the chipset LANs of the fifth and sixth
  // generations, the server generations from the third, the 10-gigabit
  // third and fourth generations.
  const bool window = device({"1502", "153a", "1559", "150e", "1521", "1f40", "1533", "1532", "1528", "1563"});
  const bool ioBar = window || device({"10d3", "10fb", "1229", "1048"});
  const bool gigabit = row.key != nullptr && strncmp(row.key, "Gigabit", 7) == 0;
  return (window ? kWindow : 0) | (ioBar ? kIoBar : 0) | (gigabit ? kModuleFlash : 0);
}

// The levels a row is held at: every level of the open's upper bits, and
// its access modes.
std::vector<uint32_t> LevelsOf(const NvmRow &row) {
  std::vector<uint32_t> levels = Levels();
  const uint32_t low = LowBitsOf(row);
  for (uint32_t mode : {kWindow, kIoBar})
    if ((low & mode) != 0) levels.insert(levels.end(), {kFull | mode, kNvmLevel | mode});
  return levels;
}

std::string Nic(const char *ids) { return std::string("nic.0 = 3:0.0 ") + ids + "\n"; }

constexpr char kNoFlash[] = "gigabit.flash = 0\n";
constexpr char kSecondFunction[] = "nic.1 = 3:0.1 1678 0100\n";

// One adapter per family and generation, and the virtual functions.
constexpr NvmRow kNvmRows[] = {
    // The gigabit family: the first device of each generation.
    {"Gigabit1000", "8086 1000"}, {"Gigabit1001", "8086 1001"}, {"Gigabit1008", "8086 1008"},
    {"Gigabit100E", "8086 100e"}, {"Gigabit100F", "8086 100f"}, {"Gigabit1026", "8086 1026"},
    {"Gigabit1010", "8086 1010"}, {"Gigabit1079", "8086 1079"}, {"Gigabit1013", "8086 1013"},
    {"Gigabit1076", "8086 1076"}, {"Gigabit1019", "8086 1019"}, {"Gigabit1075", "8086 1075"},
    {"Gigabit105E", "8086 105e"}, {"Gigabit107D", "8086 107d"}, {"Gigabit108B", "8086 108b"},
    {"Gigabit10D3", "8086 10d3"}, {"Gigabit150C", "8086 150c"}, {"Gigabit1096", "8086 1096"},
    {"Gigabit1049", "8086 1049"}, {"Gigabit10BD", "8086 10bd"}, {"Gigabit10DE", "8086 10de"},
    {"Gigabit10EA", "8086 10ea"}, {"Gigabit1502", "8086 1502"}, {"Gigabit153A", "8086 153a"},
    {"Gigabit1559", "8086 1559"},  // the sixth chipset LAN generation, beside the fifth's two
    {"Gigabit10A7", "8086 10a7"}, {"Gigabit10C9", "8086 10c9"}, {"Gigabit1509", "8086 1509"},
    {"Gigabit150E", "8086 150e"},  // the third server generation
    {"Gigabit1521", "8086 1521"}, {"Gigabit1F40", "8086 1f40"}, {"Gigabit1533", "8086 1533"},
    {"Gigabit1532", "8086 1532"},
    // The flashless generations on their one-time-programmable store.
    {"Gigabit1533NoFlash", "8086 1533", kNoFlash},
    {"Gigabit1532NoFlash", "8086 1532", kNoFlash},
    {"Gigabit10C9Vf", "8086 10c9", "", "3:0.0", 1},
    // The 10-gigabit family.
    {"TenGig10C6", "8086 10c6"},
    {"TenGig10C6Plain", "8086 10c6 8086 0000 01"},
    {"TenGig10FB", "8086 10fb"},
    {"TenGig1528", "8086 1528"},
    {"TenGig1563", "8086 1563"},
    {"TenGig10FBVf", "8086 10fb", "", "3:0.0", 1},
    {"TenGig1528Vf", "8086 1528", "", "3:0.0", 1},
    {"FortyGig", "8086 1572"},
    {"FirstTenGig", "8086 1048"},
    {nullptr, "8086 1229"}, {nullptr, "8086 2449"}, {nullptr, "8086 1031"}, {nullptr, "8086 1039"},
    {nullptr, "8086 1050"}, {nullptr, "8086 1064"}, {nullptr, "8086 27dc"},
    {"QueuePair", "1678 0100", kSecondFunction},
    {"QueuePairSecond", "1678 0100", kSecondFunction, "3:0.1"},
};
// Each row gets its suite, counted from the rows.
constexpr int kNvmRowCount = (int)(sizeof kNvmRows / sizeof kNvmRows[0]);

std::string BoardOf(const NvmRow &row) { return Nic(row.ids) + row.lines; }

std::string RowName(const NvmRow &row) {
  if (row.key != nullptr) return row.key;
  // The 10/100 rows are named after their device.
  return std::string("FastEther") + (row.ids + 5);
}

// The board and the driver's session on it; the adapter opened, released
// and opened again as the case needs.
class Board {
 public:
  explicit Board(const NvmRow &row) : Board(row, BoardOf(row)) {}
  // A board of the given lines, its adapter at the first function.
  explicit Board(const std::string &ini) : Board(NvmRow{"Case", ""}, ini) {}
  ZYL_STATUS Open(uint32_t level) {
    if (row_.vf < 0) return driver_.Run(std::string("open ") + row_.location + " " + Hex(level));
    ZYL_STATUS status = driver_.Run(std::string("open ") + row_.location + " " + Hex(kFull));
    if (status != 0) return status;
    (void)driver_.Run("vf enable 2");
    return driver_.Run("vf open " + std::to_string(row_.vf) + " " + Hex(level));
  }
  void Release() {
    if (driver_.Adapter() != nullptr) (void)driver_.Run("release");
  }
  ZYL_STATUS Run(const std::string &line) { return driver_.Run(line); }
  ZYL_ADAPTER *Adapter() const { return driver_.Adapter(); }

 private:
  Board(const NvmRow &row, const std::string &ini) : row_(row), driver_(ini, {}) {}
  const NvmRow row_;
  zyltest_run::DriverBoard driver_;
};

// What a call gave: its answer, the caller's memory after it, and what it
// left in the store, read back at the full level.
struct Outcome {
  ZYL_STATUS status = 0;
  ZYL_STATUS open = 0;  // the open at the level, after the preparation's open and release where there is one
  Bytes given;  // the caller's memory, filled with 0xEE before the call
  Bytes left;
  std::string faults;  // what the board noted of the software during the call
  std::string around;  // what it noted from the power-on to the power-off, the call aside
  Bytes after;         // at the full level, what a call that writes left, read in the same open
};

// The words the EEPROM read gives at the full level, as bytes: those the
// calls here read or write, with the checksum's answer after them.
Bytes EepromWords(ZYL_ADAPTER *adapter) {
  Bytes bytes;
  uint32_t size = 0;
  if (ZylGetEepromSize(adapter, &size) != 0) size = 0;
  for (uint32_t word = 0; word < 0x40 && word < size; ++word) {
    uint16_t value = 0;
    ZYL_STATUS status = ZylReadEeprom16(adapter, word, &value);
    bytes.push_back((uint8_t)value);
    bytes.push_back((uint8_t)(value >> 8));
    bytes.push_back(status == 0);
  }
  bytes.push_back(ZylValidateEepromChecksum(adapter) == 0);
  return bytes;
}

constexpr uint32_t kFlashOffset = 0x1000;
Bytes FlashWord(ZYL_ADAPTER *adapter) {
  uint16_t value = 0;
  ZYL_STATUS status = ZylReadFlash16(adapter, kFlashOffset, &value);
  return {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(status == 0)};
}

// Caller's memory of n bytes from the heap, at its exact size.
struct Heap {
  explicit Heap(size_t n) : size(n), data((uint8_t *)malloc(n)) { memset(data, 0xEE, n); }
  ~Heap() { free(data); }
  Bytes Get() const { return {data, data + size}; }
  size_t size;
  uint8_t *data;
};

// What the call needs, read at the full level before it.
struct Prepared {
  std::vector<uint16_t> image;  // the adapter's first 64 words
  std::vector<uint8_t> flash;   // 16 flash bytes from kFlashOffset, one of them changed
};

struct Call {
  const char *name;
  // Run at the full level before the call; a write here is part of the
  // case (a checksum made wrong).
  std::function<void(ZYL_ADAPTER *, Prepared &)> prepare;
  std::function<ZYL_STATUS(ZYL_ADAPTER *, Prepared &, Heap &)> run;
  size_t given;  // bytes of the caller's memory the call fills
  std::function<Bytes(ZYL_ADAPTER *)> left;  // read at the full level after; empty: the call only reads
  // The flash reads store 0 where the read did not happen; every other
  // refusal leaves the caller's memory alone.
  bool storesOnRefusal;
  // A write of the EEPROM's words or the OTP's: at the full level, where it
  // answers success, what it writes reads back changed. (The checksum
  // updates may write a word past those read back; the flash writes and
  // erases are the device's raw operations, which the caller enables and
  // sequences.)
  bool changes = false;
};

constexpr uint32_t kImageWords = 64;
constexpr uint32_t kChangedWord = 0x30;

void ReadImage(ZYL_ADAPTER *adapter, Prepared &p) {
  p.image.assign(kImageWords, 0xFFFF);
  for (uint32_t word = 0; word < kImageWords; ++word) (void)ZylReadEeprom16(adapter, word, &p.image[word]);
  p.image[kChangedWord] = (uint16_t)(p.image[kChangedWord] ^ 0x5AA5);
  // An address of the image's own, where the adapter's is kept.
  for (uint32_t word = 0; word < 3; ++word) p.image[word] = (uint16_t)(p.image[word] ^ 0x0F0F);
}

// A word the checksum covers changed without the checksum.
void BreakChecksum(ZYL_ADAPTER *adapter, Prepared &) {
  uint16_t word = 0;
  if (ZylReadEeprom16(adapter, kChangedWord, &word) == 0)
    (void)ZylWriteEeprom16(adapter, kChangedWord, (uint16_t)(word ^ 0x5AA5));
}

void ReadFlash(ZYL_ADAPTER *adapter, Prepared &p) {
  p.flash.assign(16, 0xFF);
  for (uint32_t i = 0; i < 16; ++i) (void)ZylReadFlash8(adapter, kFlashOffset + i, &p.flash[i]);
  p.flash[5] = (uint8_t)~p.flash[5];
}

constexpr uint32_t kOtpAddress = 0x10;
Bytes OtpWord(ZYL_ADAPTER *adapter) {
  uint32_t value = 0;
  ZYL_STATUS status = ZylReadOtp32(adapter, kOtpAddress, &value);
  return {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24), (uint8_t)(status == 0)};
}

// Only the open at the full level before the call: the first such open on a
// board writes the chipset LAN's NVM into its bank of the platform flash,
// over a word written there before it.
void Settle(ZYL_ADAPTER *, Prepared &) {}

const std::vector<Call> &Calls() {
  static const std::vector<Call> calls = {
      {"ReadEeprom16", nullptr,
       [](ZYL_ADAPTER *a, Prepared &, Heap &h) { return ZylReadEeprom16(a, 3, (uint16_t *)h.data); }, 2, {}, false},
      {"ReadEepromBuffer16", nullptr,
       [](ZYL_ADAPTER *a, Prepared &, Heap &h) { return ZylReadEepromBuffer16(a, 0, 16, (uint16_t *)h.data); },
       32, {}, false},
      {"WriteEeprom16", nullptr,
       [](ZYL_ADAPTER *a, Prepared &, Heap &) { return ZylWriteEeprom16(a, kChangedWord, 0x1234); }, 0,
       EepromWords, false, true},
      {"WriteEepromBuffer16", nullptr,
       [](ZYL_ADAPTER *a, Prepared &, Heap &) {
         uint16_t words[2] = {0x1234, 0x5678};
         return ZylWriteEepromBuffer16(a, kChangedWord, 2, words);
       },
       0, EepromWords, false, true},
      {"CalculateEepromChecksum", nullptr,
       [](ZYL_ADAPTER *a, Prepared &, Heap &h) { return ZylCalculateEepromChecksum(a, (uint16_t *)h.data); }, 2,
       {}, false},
      {"ValidateEepromChecksum", BreakChecksum,
       [](ZYL_ADAPTER *a, Prepared &, Heap &) { return ZylValidateEepromChecksum(a); }, 0, {}, false},
      {"ValidateEepromChecksumSound", nullptr,
       [](ZYL_ADAPTER *a, Prepared &, Heap &) { return ZylValidateEepromChecksum(a); }, 0, {}, false},
      {"UpdateEepromChecksum", BreakChecksum,
       [](ZYL_ADAPTER *a, Prepared &, Heap &) { return ZylUpdateEepromChecksum(a); }, 0, EepromWords, false},
      {"UpdateAllEepromChecksums", BreakChecksum,
       [](ZYL_ADAPTER *a, Prepared &, Heap &) { return ZylUpdateAllEepromChecksums(a); }, 0, EepromWords, false},
      {"ReadPbaNumber", nullptr,
       [](ZYL_ADAPTER *a, Prepared &, Heap &h) { return ZylReadPbaNumber(a, (uint32_t *)h.data); }, 4, {}, false},
      {"ReadPbaString", nullptr,
       [](ZYL_ADAPTER *a, Prepared &, Heap &h) {
         uint32_t length = 32;
         return ZylReadPbaString(a, h.data, &length);
       },
       32, {}, false},
      {"GetEepromVersion", nullptr,
       [](ZYL_ADAPTER *a, Prepared &, Heap &h) { return ZylGetEepromVersion(a, (char *)h.data, 64); }, 64, {}, false},
      {"ReadMacAddressFromEeprom", nullptr,
       [](ZYL_ADAPTER *a, Prepared &, Heap &h) { return ZylReadMacAddressFromEeprom(a, 0, h.data); }, 6, {}, false},
      {"WriteMacAddressToEeprom", nullptr,
       [](ZYL_ADAPTER *a, Prepared &, Heap &) {
         uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
         return ZylWriteMacAddressToEeprom(a, 0, address);
       },
       0, EepromWords, false, true},
      {"WriteEepromImage", ReadImage,
       [](ZYL_ADAPTER *a, Prepared &p, Heap &) {
         std::vector<uint16_t> image = p.image;
         return ZylWriteEepromImage(a, image.data(), kImageWords, 0, nullptr);
       },
       0, EepromWords, false, true},
      {"WriteEepromImageToBuffer", ReadImage,
       [](ZYL_ADAPTER *a, Prepared &p, Heap &h) {
         std::vector<uint16_t> image = p.image;
         return ZylWriteEepromImageToBuffer(a, image.data(), kImageWords, 0, (uint16_t *)h.data, kImageWords);
       },
       kImageWords * 2, {}, false},
      {"EvaluateManageabilityCrcs", BreakChecksum,
       [](ZYL_ADAPTER *a, Prepared &, Heap &) { return ZylEvaluateManageabilityCrcs(a, nullptr, 0); }, 0,
       EepromWords, false},
      {"WriteEepromImageKeepConfig", ReadImage,
       [](ZYL_ADAPTER *a, Prepared &p, Heap &) {
         std::vector<uint16_t> image = p.image;
         return ZylWriteEepromImageKeepConfig(a, image.data(), kImageWords, 1, nullptr, 0, nullptr, 0);
       },
       0, EepromWords, false, true},
      {"EraseEeprom", nullptr, [](ZYL_ADAPTER *a, Prepared &, Heap &) { return ZylEraseEeprom(a); }, 0,
       EepromWords, false, true},
      {"ReadFlash16", nullptr,
       [](ZYL_ADAPTER *a, Prepared &, Heap &h) { return ZylReadFlash16(a, kFlashOffset, (uint16_t *)h.data); }, 2,
       {}, true},
      {"WriteFlash16", Settle,
       [](ZYL_ADAPTER *a, Prepared &, Heap &) { return ZylWriteFlash16(a, kFlashOffset, 0x1234); }, 0, FlashWord, false},
      {"VerifyFlash", ReadFlash,
       [](ZYL_ADAPTER *a, Prepared &p, Heap &h) {
         return ZylVerifyFlash(a, kFlashOffset, p.flash.data(), (uint32_t)p.flash.size(), (uint32_t *)h.data, nullptr);
       },
       4, {}, false},
      {"EraseFlashSector", Settle,
       [](ZYL_ADAPTER *a, Prepared &, Heap &) { return ZylEraseFlashSector(a, kFlashOffset, 0x1000); }, 0, FlashWord,
       false},
      {"EraseFlashImage", Settle, [](ZYL_ADAPTER *a, Prepared &, Heap &) { return ZylEraseFlashImage(a); }, 0,
       FlashWord, false},
      {"WriteOtp32", nullptr,
       [](ZYL_ADAPTER *a, Prepared &, Heap &) { return ZylWriteOtp32(a, kOtpAddress, 0x12345678); }, 0, OtpWord,
       false, true},
      {"ReadOtp32", nullptr,
       [](ZYL_ADAPTER *a, Prepared &, Heap &h) { return ZylReadOtp32(a, 0, (uint32_t *)h.data); }, 4, {}, false},
  };
  return calls;
}

bool OnlyReads(const Call &call) { return !call.left && !call.prepare; }

// The open's answer; one that answers 0 and gives no adapter counts as 1.
ZYL_STATUS OpenAt(Board &board, uint32_t level) {
  const ZYL_STATUS open = board.Open(level);
  return open != 0 || board.Adapter() != nullptr ? open : 1;
}

// The call's case on a board: prepared at the full level, opened at the
// level, the call, and where it answers success and writes, what it left,
// read at the full level. Without the call, only what the store holds when
// the call would be made, read at the full level.
void RunOn(Board &board, const Call &call, uint32_t level, bool *opened, Outcome &out, bool callIt) {
  Prepared prepared;
  if (call.prepare) {
    if (board.Open(kFull) != 0) return;
    call.prepare(board.Adapter(), prepared);
    board.Release();
  }
  // The open is held to its answer on a fresh board (where a release has
  // left the hardware otherwise than a power-on, a chipset LAN's
  // configuration window may be refused): kept here for the callers to
  // compare; the call is not made without an adapter.
  out.open = OpenAt(board, level);
  if (out.open != 0) {
    out.status = out.open;
    return;
  }
  *opened = true;
  if (!callIt) {
    out.left = call.left(board.Adapter());
    return;
  }
  Heap given(call.given == 0 ? 1 : call.given);
  out.around += unitstates::Faults();
  out.status = call.run(board.Adapter(), prepared, given);
  out.faults = unitstates::Faults();
  out.given = given.Get();
  // At the full level, what a call that writes changed, seen in the same
  // open: a chipset LAN keeps its words until a checksum update commits them.
  if (AtFull(level) && call.changes && out.status == 0) out.after = call.left(board.Adapter());
  if (call.left && out.status == 0) {
    board.Release();
    if (board.Open(kFull) == 0) out.left = call.left(board.Adapter());
  }
}

// The call on a fresh board, at the level; the board's notes before and
// after the call, to its power-off, go to the outcome's surroundings.
Outcome RunAt(const NvmRow &row, const Call &call, uint32_t level, bool *opened, bool callIt = true) {
  Outcome out;
  *opened = false;
  out.around = unitstates::Faults();
  {
    Board board(row);
    RunOn(board, call, level, opened, out, callIt);
  }
  out.around += unitstates::Faults();
  return out;
}

// The open's answer where it differs from the fresh board's, or nothing.
std::string OpenDiffers(const Call &call, const Outcome &at, ZYL_STATUS fresh) {
  if (at.open == fresh) return "";
  return std::string(call.prepare ? "the open after the preparing open and release" : "the open") + " answers " +
         Hex(at.open) + " where on a fresh board it answers " + Hex(fresh);
}

// Every call at a level.
struct LevelOutcome {
  ZYL_STATUS open = 0;  // the open on a fresh board
  std::vector<Outcome> calls;
  std::string around;  // what the board noted around the calls that only read
};

// Every call at the level: those that only read one after the other on
// one board, each other call on a fresh board of its own.
LevelOutcome AllAt(const NvmRow &row, uint32_t level, bool *opened) {
  const std::vector<Call> &calls = Calls();
  LevelOutcome result;
  std::vector<Outcome> &outcomes = result.calls;
  outcomes.resize(calls.size());
  result.around = unitstates::Faults();
  {
    Board board(row);  // one board at a time
    result.open = OpenAt(board, level);
    *opened = result.open == 0;
    Prepared none;
    for (size_t i = 0; *opened && i < calls.size(); ++i) {
      if (!OnlyReads(calls[i])) continue;
      Heap given(calls[i].given == 0 ? 1 : calls[i].given);
      result.around += unitstates::Faults();
      outcomes[i].status = calls[i].run(board.Adapter(), none, given);
      outcomes[i].faults = unitstates::Faults();
      outcomes[i].given = given.Get();
    }
  }
  result.around += unitstates::Faults();
  if (!*opened) return result;
  for (size_t i = 0; i < calls.size(); ++i) {
    bool fresh = false;
    if (!OnlyReads(calls[i])) outcomes[i] = RunAt(row, calls[i], level, &fresh);
  }
  return result;
}

std::string Show(const Bytes &bytes) {
  std::string text;
  char hex[4];
  for (uint8_t b : bytes) {
    snprintf(hex, sizeof hex, "%02X ", b);
    text += hex;
  }
  return text;
}

// Where two read-backs part: the bytes from there on, a few of them.
std::string Difference(const Bytes &at, const Bytes &full) {
  size_t i = 0;
  while (i < at.size() && i < full.size() && at[i] == full[i]) ++i;
  auto from = [i](const Bytes &b) { return Show(Bytes(b.begin() + (long)std::min(i, b.size()), b.begin() + (long)std::min(i + 9, b.size()))); };
  return "from byte " + std::to_string(i) + ": " + from(at) + "where the full level leaves " + from(full);
}

template <int N>
struct NvmRowAt {
  static const NvmRow &Get() { return kNvmRows[N]; }
};
template <typename>
struct NvmRowTypes;
template <int... N>
struct NvmRowTypes<std::integer_sequence<int, N...>> {
  using Types = ::testing::Types<NvmRowAt<N>...>;
};
using NvmRowList = NvmRowTypes<std::make_integer_sequence<int, kNvmRowCount>>::Types;
struct NvmRowName {
  template <typename T>
  static std::string GetName(int) {
    return RowName(T::Get());
  }
};

template <typename T>
class NvmLevels : public ::testing::Test {};
TYPED_TEST_SUITE(NvmLevels, NvmRowList, NvmRowName);

// At every level, each call does its work as at the full level, or refuses
// and leaves the caller's memory alone; at the full level, a call that
// writes and answers success has changed what it writes. The board notes
// nothing, during a call or around it (the power-on, the opens, the
// preparation, the releases, the read-back, the power-off). Each open at
// the level answers as the same open on a fresh board: a release leaves
// the adapter to be opened again. Each call's findings are gathered by
// kind, with the levels that show them.
TYPED_TEST(NvmLevels, EachCallWorksAsAtTheFullLevelOrRefuses) {
  const NvmRow &row = TypeParam::Get();
  const std::vector<Call> &calls = Calls();
  bool opened = false;
  const LevelOutcome full = AllAt(row, kFull, &opened);
  ASSERT_TRUE(opened) << "the full level opens";
  std::vector<std::map<std::string, std::string>> found(calls.size());  // per call, kind: levels
  std::map<std::string, std::string> around;  // around the calls that only read, notes: levels
  auto noteBoard = [](const Outcome &at, const std::function<void(const std::string &)> &note) {
    if (!at.faults.empty()) note("the board notes: " + at.faults);
    if (!at.around.empty()) note("the board notes around the call: " + at.around);
  };
  if (!full.around.empty()) around[full.around] += " " + Hex(kFull);
  // What the store held before each call that changes it, read at the full
  // level on a board of its own; the same for every level.
  std::map<size_t, Outcome> before;
  auto beforeCall = [&](size_t i) -> const Outcome & {
    if (before.count(i) == 0) {
      bool fresh = false;
      before[i] = RunAt(row, calls[i], kFull, &fresh, false);
      const std::string open = OpenDiffers(calls[i], before[i], full.open);
      if (!open.empty()) found[i]["the store read before the call: " + open] += " " + Hex(kFull);
      if (!before[i].faults.empty() || !before[i].around.empty())
        found[i]["the board notes, the store read before the call: " + before[i].faults + before[i].around] +=
            " " + Hex(kFull);
    }
    return before[i];
  };
  // At the full level, whatever the access mode, a call that changes the
  // store and answers success has changed it, seen in the same open.
  auto changed = [&](size_t i, const Outcome &at, const std::function<void(const std::string &)> &note) {
    if (at.status != 0 || !calls[i].changes) return;
    if (beforeCall(i).left == at.after) note("answers 0 and leaves the store as it found it");
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    auto note = [&](const std::string &kind) { found[i][kind] += " " + Hex(kFull); };
    noteBoard(full.calls[i], note);
    const std::string open = OpenDiffers(calls[i], full.calls[i], full.open);
    if (!open.empty()) note(open);
    changed(i, full.calls[i], note);
  }
  for (uint32_t level : LevelsOf(row)) {
    const LevelOutcome outcomes = AllAt(row, level, &opened);
    if (!outcomes.around.empty()) around[outcomes.around] += " " + Hex(level);
    // An open the adapter refuses, at an access mode it has not, is fine.
    if (!opened) continue;
    for (size_t i = 0; i < calls.size(); ++i) {
      const Outcome &at = outcomes.calls[i];
      const Outcome &reference = full.calls[i];
      auto note = [&](const std::string &kind) { found[i][kind] += " " + Hex(level); };
      noteBoard(at, note);
      const std::string open = OpenDiffers(calls[i], at, outcomes.open);
      if (!open.empty()) note(open);
      if (level != kFull && AtFull(level)) {
        changed(i, at, note);
        if (at.status == 0 && reference.status == 0 && at.after != reference.after)
          note("answers 0 and reads back in the same open " + Difference(at.after, reference.after));
      }
      if (at.status != 0) {
        if (!calls[i].storesOnRefusal && at.given != Bytes(at.given.size(), 0xEE))
          note("refuses (" + Hex(at.status) + ") but writes into the caller's memory");
        continue;
      }
      if (reference.status != 0) note("answers 0 where the full level answers " + Hex(reference.status));
      if (at.given != reference.given)
        note("answers 0 giving " + Show(at.given) + "where the full level gives " + Show(reference.given));
      if (at.left != reference.left) note("answers 0 leaving " + Difference(at.left, reference.left));
    }
  }
  for (size_t i = 0; i < calls.size(); ++i) {
    std::string findings;
    for (const auto &[kind, levels] : found[i]) findings += "\n  " + kind + " at" + levels;
    EXPECT_EQ(findings, "") << calls[i].name;
  }
  std::string notes;
  for (const auto &[text, levels] : around) notes += "\n  at" + levels + ": " + text;
  EXPECT_EQ(notes, "") << "the board's notes around the calls that only read";
}

// The gigabit module's own flash access (through the I/O BAR's data window)
// in place of the mapped flash changes only the flash calls. On a board with
// a serial flash part, each of them answers through it as through the
// mapped flash at the full level, or refuses and leaves the caller's memory
// alone; the same findings as the table's.
TEST(NvmModuleFlash, FlashCallsWorkAsThroughTheMappedFlashOrRefuse) {
  const std::vector<Call> &calls = Calls();
  for (const NvmRow &listed : kNvmRows) {
    if ((LowBitsOf(listed) & kModuleFlash) == 0) continue;
    const std::string lines = std::string(listed.lines) + "gigabit.nvm_flash = 0xC22415\n";
    const NvmRow row{listed.key, listed.ids, lines.c_str(), listed.location, listed.vf};
    const uint32_t level = kFull | kModuleFlash;
    ZYL_STATUS freshFull = 0, freshAt = 0;
    {
      Board board(row);
      freshFull = OpenAt(board, kFull);
    }
    if (freshFull != 0) continue;
    {
      Board board(row);
      freshAt = OpenAt(board, level);
    }
    std::string findings;
    for (const Call &call : calls) {
      if (strstr(call.name, "Flash") == nullptr) continue;
      auto note = [&](const std::string &kind) { findings += std::string("\n  ") + call.name + ": " + kind; };
      bool opened = false;
      const Outcome full = RunAt(row, call, kFull, &opened);
      const std::string fullOpen = OpenDiffers(call, full, freshFull);
      if (!fullOpen.empty()) note(fullOpen + " at " + Hex(kFull));
      if (!opened) continue;
      const Outcome at = RunAt(row, call, level, &opened);
      const std::string atOpen = OpenDiffers(call, at, freshAt);
      if (!atOpen.empty()) note(atOpen);
      if (!at.faults.empty() || !at.around.empty()) note("the board notes: " + at.faults + at.around);
      if (at.status != 0) {
        if (!call.storesOnRefusal && at.given != Bytes(at.given.size(), 0xEE))
          note("refuses (" + Hex(at.status) + ") but writes into the caller's memory");
        continue;
      }
      // Where the mapped flash refuses (a part it has not identified, an
      // offset past the size it knows) the module's window still reaches
      // the part as it is: nothing there to hold it to.
      if (full.status != 0) continue;
      if (at.given != full.given) note("answers 0 giving " + Show(at.given) + "where the mapped flash gives " + Show(full.given));
      if (at.left != full.left) note("answers 0 leaving " + Difference(at.left, full.left));
    }
    EXPECT_EQ(findings, "") << RowName(listed) << " at " << Hex(kFull | kModuleFlash);
  }
}

}  // namespace

namespace {

// Where the open level gives the EEPROM no words, the calls built on the
// word access answer what a word read answers there, and give nothing: on
// a gigabit adapter the size check's 0xC86A200A ("EEPROM index is bad or out
// of range"), the address writes included. Where the one-time-programmable
// store has words, it refuses every write on its own (below).
TEST(NvmWithoutWordAccess, TheCallsAnswerAsTheWordRead) {
  constexpr ZYL_STATUS kIndexBad = 0xC86A200A;
  struct Case {
    std::string board;
    uint32_t level;
    bool tenGig;
    // The merge into a buffer keeps the adapter's addresses from its
    // EEPROM; the older gigabit generations' merge reads nothing.
    bool mergeReads;
    // The hardware level sets up the shared code's NVM, whose check,
    // update and part number then work without the word access.
    bool sharedNvm = false;
    // A merge of every word reads the device too: the generations that keep
    // the EEPROM's size in its first word put it into the image.
    bool mergeAllReads = false;
  };
  const std::vector<Case> cases = {
      {Nic("8086 1000"), 0, false, false},          {Nic("8086 10d3"), 0x10000000, false, false},
      {Nic("8086 10c9"), 0x40000000, false, false}, {Nic("8086 1521"), 0x08000000, false, true},
      {Nic("8086 1f40"), 0, false, true},           {Nic("8086 10ea"), 0x40000000, false, false},
      {Nic("8086 1533"), 0, false, true},           {Nic("8086 1533") + "gigabit.flash = 0\n", 0, false, true},
      {Nic("8086 10fb"), 0x80000000, true, true, false, true},   {Nic("8086 1563"), 0x10000000, true, true},
      {Nic("8086 1533") + "gigabit.flash = 0\n", 0x80000000, false, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.board + " at " + Hex(c.level));
    Board board(c.board);
    ASSERT_EQ(board.Open(c.level), 0u);
    ZYL_ADAPTER *a = board.Adapter();
    uint16_t word = 0;
    ASSERT_EQ(ZylReadEeprom16(a, 0, &word), kIndexBad) << "the word read";
    std::vector<uint16_t> image(kImageWords, 0x1111);
    Heap out(kImageWords * 2);
    EXPECT_EQ(ZylWriteEepromImage(a, image.data(), kImageWords, 0, nullptr), kIndexBad) << "the image write";
    if (c.mergeReads) {
      EXPECT_EQ(ZylWriteEepromImageToBuffer(a, image.data(), kImageWords, 0, (uint16_t *)out.data, kImageWords),
                kIndexBad)
          << "the image merged into a buffer";
      // Told to take every word of the image, the merge needs the device
      // only for a size word.
      Heap all(kImageWords * 2);
      EXPECT_EQ(ZylWriteEepromImageToBuffer(a, image.data(), kImageWords, 1, (uint16_t *)all.data, kImageWords),
                c.mergeAllReads ? kIndexBad : 0u)
          << "the image merged whole into a buffer";
      if (!c.mergeAllReads) EXPECT_EQ(memcmp(all.data, image.data(), kImageWords * 2), 0) << "the merged words";
    }
    EXPECT_EQ(image, std::vector<uint16_t>(kImageWords, 0x1111)) << "the caller's image";
    uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(ZylWriteMacAddressToEeprom(a, 0, address), kIndexBad) << "the address write";
    if (!c.tenGig) EXPECT_EQ(ZylCalculateEepromChecksum(a, (uint16_t *)out.data), kIndexBad) << "the checksum";
    if (!c.tenGig && !c.sharedNvm) {
      EXPECT_EQ(ZylValidateEepromChecksum(a), kIndexBad) << "the check";
      EXPECT_EQ(ZylUpdateEepromChecksum(a), kIndexBad) << "the update";
      if (c.board.find("1533") == std::string::npos) {  // the others keep a part number
        EXPECT_EQ(ZylReadPbaNumber(a, (uint32_t *)out.data), kIndexBad) << "the part number";
        uint32_t length = 32;
        EXPECT_EQ(ZylReadPbaString(a, out.data, &length), kIndexBad) << "the part number's text";
      }
    }
    EXPECT_EQ(out.Get(), Bytes(kImageWords * 2, 0xEE)) << "the caller's memory";
  }
}

}  // namespace

namespace {

// A chipset LAN opened at a level that maps no flash registers: its erases
// refuse without reaching for the registers at a bare low address.
TEST(NvmWithoutWordAccess, ChipsetLanErasesReachNoUnmappedRegisters) {
  for (uint32_t level : {0u, 0x80000000u, 0x88000000u}) {
    SCOPED_TRACE(Hex(level));
    Board board(Nic("8086 10ea"));
    ASSERT_EQ(board.Open(level), 0u);
    {
      // Below the first page no device's registers are: what a register
      // window that was never mapped would be reached at.
      lowmemory::Recorder recorder(0x1000);
      EXPECT_NE(ZylEraseFlashImage(board.Adapter()), 0u) << "the whole erase";
      EXPECT_NE(ZylEraseFlashSector(board.Adapter(), 0, 0x1000), 0u) << "the range erase";
    }
    EXPECT_EQ(lowmemory::Reached(), std::vector<uint64_t>{}) << "adapter memory reached below the first page";
  }
}

}  // namespace

namespace {

// The flashless generations without flash keep their words in a
// one-time-programmable store, which takes no EEPROM write. At each level
// that gives the words, every call that would change a word refuses it as
// the address write does, and leaves the words and the caller's memory as
// they were; the checksum calls, which have nothing to write there, and the
// OTP write, which programs the store, keep their answers.
TEST(NvmOneTimeStore, EveryWriteRefusesAndChangesNothing) {
  constexpr ZYL_STATUS kNotSupported = 0xC86A2026;  // "The adapter does not support this feature"
  constexpr ZYL_STATUS kNotImplemented = 0xC86A0003;
  // Words 0 to 2 recorded: a write that keeps the adapter's address would
  // put it into the caller's image.
  const std::string lines = std::string(kNoFlash) + "gigabit.invm = aa020001,ccbb0201,01dd0401\n";
  using Image = std::vector<uint16_t>;
  struct Write {
    const char *name;
    std::function<ZYL_STATUS(Board &, Image &)> run;
    ZYL_STATUS answer = kNotSupported;
  };
  const std::vector<Write> writes = {
      // As a script writes words: the buffer write, then word by word.
      {"eeprom write", [](Board &b, Image &) { return b.Run("eeprom write 0x10 0x1234 0x5678"); }},
      {"WriteEeprom16", [](Board &b, Image &) { return ZylWriteEeprom16(b.Adapter(), 0x10, 0x1234); }},
      {"WriteEepromImage keeping the address",
       [](Board &b, Image &i) { return ZylWriteEepromImage(b.Adapter(), i.data(), kImageWords, 0, nullptr); }},
      {"WriteEepromImage whole",
       [](Board &b, Image &i) { return ZylWriteEepromImage(b.Adapter(), i.data(), kImageWords, 1, nullptr); }},
      {"WriteEepromImage against a current image",
       [](Board &b, Image &i) {
         Image current(kImageWords, 0xFFFF);
         return ZylWriteEepromImage(b.Adapter(), i.data(), kImageWords, 1, current.data());
       }},
      {"WriteEepromImageKeepConfig",
       [](Board &b, Image &i) {
         return ZylWriteEepromImageKeepConfig(b.Adapter(), i.data(), kImageWords, 1, nullptr, 0, nullptr, 0);
       }},
      {"EraseEeprom", [](Board &b, Image &) { return ZylEraseEeprom(b.Adapter()); }},
      {"WriteMacAddressToEeprom",
       [](Board &b, Image &) {
         uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
         return ZylWriteMacAddressToEeprom(b.Adapter(), 0, address);
       }},
      {"the NVM id",
       [](Board &b, Image &) { return ZylModuleNvmIdHooksOf(b.Adapter())->SetNvmId32(b.Adapter(), 0x80011234); }},
      // The family has no shared-image write on any store.
      {"WriteSharedEepromImage",
       [](Board &b, Image &i) { return ZylWriteSharedEepromImage(b.Adapter(), i.data(), kImageWords, 0, 0, nullptr); },
       kNotImplemented},
  };
  for (const char *ids : {"8086 1533", "8086 1532"}) {
    for (uint32_t level : {kFull, 0x20000000u}) {
      for (const Write &write : writes) {
        SCOPED_TRACE(std::string(ids) + " at " + Hex(level) + ": " + write.name);
        Board board(Nic(ids) + lines);
        ASSERT_EQ(board.Open(kFull), 0u);
        const Bytes before = EepromWords(board.Adapter());
        board.Release();
        ASSERT_EQ(board.Open(level), 0u);
        Image image(kImageWords);
        for (uint32_t w = 0; w < kImageWords; ++w) image[w] = (uint16_t)(0x1100 + w);
        const Image given = image;
        EXPECT_EQ(write.run(board, image), write.answer);
        EXPECT_EQ(image, given) << "the caller's image";
        board.Release();
        ASSERT_EQ(board.Open(kFull), 0u);
        EXPECT_EQ(EepromWords(board.Adapter()), before) << "the words";
        EXPECT_EQ(unitstates::Faults(), "");
      }
    }
    // The size trial's marker goes nowhere, as ever: the store keeps the
    // size the trial settles on, and a read past it is refused.
    for (uint32_t level : {kFull, 0x20000000u}) {
      SCOPED_TRACE(std::string(ids) + " at " + Hex(level));
      Board board(Nic(ids) + lines);
      ASSERT_EQ(board.Open(level), 0u);
      uint32_t size = 0;
      EXPECT_EQ(ZylGetEepromSize(board.Adapter(), &size), 0u);
      EXPECT_EQ(size, 256u);
      uint16_t word = 0;
      EXPECT_EQ(ZylReadEeprom16(board.Adapter(), 255, &word), 0u) << "the store's last word";
      EXPECT_EQ(ZylReadEeprom16(board.Adapter(), 256, &word), 0xC86A200Au) << "a read past the store";
    }
    // What reads, checks or programs the OTP keeps its answer.
    SCOPED_TRACE(ids);
    Board board(Nic(ids) + lines);
    ASSERT_EQ(board.Open(kFull), 0u);
    ZYL_ADAPTER *a = board.Adapter();
    uint16_t word = 0;
    EXPECT_EQ(ZylReadEeprom16(a, 0, &word), 0u);
    EXPECT_EQ(word, 0xAA02) << "word 0 from the store";
    EXPECT_EQ(ZylValidateEepromChecksum(a), 0u) << "no checksum word to fail";
    EXPECT_EQ(ZylUpdateEepromChecksum(a), 0u) << "no checksum word to write";
    EXPECT_EQ(ZylUpdateAllEepromChecksums(a), 0u);
    EXPECT_EQ(ZylCalculateEepromChecksum(a, &word), 0u);
    EXPECT_EQ(ZylWriteOtp32(a, 0x10, 0x12345678), 0u);
    uint32_t dword = 0;
    EXPECT_EQ(ZylReadOtp32(a, 0x10, &dword), 0u);
    EXPECT_EQ(dword, 0x12345678u) << "the OTP write programs the store";
  }
}

}  // namespace
