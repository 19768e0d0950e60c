// The third and fourth generations of the 10-gigabit family reach their
// registers through the address/data pair in configuration space when the
// open asks for it (init flag bit 0), and everything the module does then
// goes through that pair: the registers, every EEPROM call, the start, the
// link, the traffic, the reset and the release. Each answers as it does
// through the memory BAR at the same level, or refuses with a status that
// has a text; none answers success having read or written nothing. The
// first and second generations have no such pair and refuse the open.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "pal_board.h"
#include "platform/sim/nic/model.h"
#include "src/devicegen_i.h"
#include "src/efi/zylos.h"
#include "src/zyl.h"
#include "tests/tools/zyltest/zyltest.h"
#include "unit_states.h"
#include "zyltest_session.h"

namespace {

using unitstates::Hex;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWindow = 0x1;            // the registers through configuration space
constexpr uint32_t kReadBack = 0xF0000000;  // every level, through the memory BAR
constexpr ZYL_STATUS kInitFailed = 0xC86A2002;

// The levels the window is opened at (bit 0 added), each compared with the
// same level through the memory BAR: none, the EEPROM (which on these
// generations brings the flash, and the flash it), the hardware, the
// three, and all with the PCI command bit.
const uint32_t kLevels[] = {0, 0x20000000, 0x60000000, 0x80000000, 0xE0000000, 0xF8000000};

// Every device of the generations that have the pair, and of those that
// have none.
const char *const kWindowDevices[] = {"1512", "1528", "155c", "1560", "f0c2", "1562", "1563", "f0c6", "f0c7"};
const char *const kPlainDevices[] = {"10b6", "10c6", "10c7", "10c8", "10db", "10dd", "10e1", "10ec", "10f1", "10f4",
                                     "1508", "150b", "10d8", "10f7", "10f8", "10f9", "10fa", "10fb", "10fc", "1507",
                                     "1514", "1517", "151c", "1529", "152a", "154a", "154d", "154f", "1557", "1558",
                                     "155d", "f0c4"};

std::string Nic(const std::string &device) { return "nic.0 = 3:0.0 8086 " + device + "\n"; }

// A status the layer has a text for.
bool HasText(ZYL_STATUS status) {
  const char *text = ZylGetStatusText(status);
  return text != nullptr && text[0] != '\0';
}

// A board with the device and the test driver's session on it: lines run
// as a script runs them, their result lines kept; the API reaches the
// open adapter between lines.
class Driver : public zyltest_run::DriverBoard {
 public:
  explicit Driver(const std::string &ini) : DriverBoard(ini, {}) {}
  ZYL_STATUS Open(uint32_t level) { return Run("open 3:0.0 " + Hex(level)); }
  void Release() {
    if (Adapter() != nullptr) (void)Run("release");
  }
};

// ------------------------------------------------------------ the open

// Registers read through the open adapter, and a write's trace in the model.
struct Registers {
  ZYL_STATUS status = 0;
  std::vector<uint32_t> values;
};
constexpr uint32_t kScratch = 0x05408;  // receive address 1, low half: nothing changes it on its own
const uint32_t kReadOffsets[] = {0x00008, 0x05400, 0x05404, 0x10010, 0x10148, 0x042A4};

Registers ReadRegisters(ZYL_ADAPTER *adapter) {
  Registers r;
  for (uint32_t offset : kReadOffsets) {
    uint32_t value = 0xDEADBEEF;
    ZYL_STATUS status = ZylReadMacRegister32(adapter, offset, &value);
    if (status != 0) r.status = status;
    r.values.push_back(value);
  }
  return r;
}

// Every device of the third and fourth generations opens through the pair
// at every level, with the layer's configuration-space access in its
// register slots; its registers read as through the memory BAR, and a write
// through the pair reaches the register file.
TEST(TenWindowOpen, ThirdAndFourthGenerationsOpenThroughThePair) {
  for (const char *device : kWindowDevices) {
    for (uint32_t level : kLevels) {
      SCOPED_TRACE(std::string(device) + " at " + Hex(level | kWindow));
      Registers memory;
      {
        Driver d(Nic(device));
        ASSERT_EQ(d.Open(level), 0u) << d.Transcript();
        memory = ReadRegisters(d.Adapter());
      }
      Driver d(Nic(device));
      ASSERT_EQ(d.Open(level | kWindow), 0u) << d.Transcript();
      ZYL_ADAPTER *a = d.Adapter();
      EXPECT_EQ(a->Operations.ReadMacRegister32, _ZylReadMacRegisterViaConfigSpace);
      EXPECT_EQ(a->Operations.WriteMacRegister32, _ZylWriteMacRegisterViaConfigSpace);
      EXPECT_EQ(a->InitFlags & 0x3u, kWindow) << "the flags kept";
      const Registers window = ReadRegisters(a);
      EXPECT_EQ(window.status, 0u);
      EXPECT_EQ(window.values, memory.values) << "the registers through the pair and through the BAR";
      EXPECT_EQ(ZylWriteMacRegister32(a, kScratch, 0x12345678), 0u);
      EXPECT_EQ(sim::nic::FunctionOf(0)->Peek(kScratch), 0x12345678u) << "the write reaches the register";
      uint32_t value = 0;
      EXPECT_EQ(ZylReadMacRegister32(a, kScratch, &value), 0u);
      EXPECT_EQ(value, 0x12345678u);
      // The pair is left without its enable bit between accesses.
      EXPECT_EQ(sim::nic::FunctionOf(0)->PeekConfig(0x98) & 0x80000000u, 0u);
      d.Release();
      EXPECT_EQ(unitstates::Faults(), "");
    }
  }
}

// The first and second generations have no pair: their open through it
// fails at every level, as the check of the pair finds nothing there, and
// through the memory BAR they still open.
TEST(TenWindowOpen, FirstAndSecondGenerationsRefuseThePair) {
  for (const char *device : kPlainDevices) {
    for (uint32_t level : {0x0u, 0x20000000u, 0xE0000000u, 0xF8000000u}) {
      SCOPED_TRACE(std::string(device) + " at " + Hex(level | kWindow));
      Driver d(Nic(device));
      EXPECT_EQ(d.Open(level | kWindow), kInitFailed);
      EXPECT_EQ(d.Transcript(), "error 0xC86A2002 Adapter initialization failed\n");
      EXPECT_EQ(d.Adapter(), nullptr);
      EXPECT_EQ(d.Open(level), 0u) << d.Transcript();
    }
  }
}

// ------------------------------------------------------------ the EEPROM and flash calls

// Words the calls read and write: pointers to the port sections, the SAN
// blocks, the address slots and the part number, then the checksum made
// valid. Written through the memory BAR before each case.
constexpr uint16_t kPortSection = 0x50, kSecondPort = 0x58, kSanBlock = 0x60, kAltSanBlock = 0x68,
                   kAddressSlots = 0x70, kLanSection = 0x78;
struct Word {
  uint16_t at, value;
};
const Word kImage[] = {
    {6, kLanSection},           {9, kPortSection},          {10, kSecondPort},     {0x15, 0x1234},
    {0x16, 0x5678},             {0x27, kAltSanBlock},       {0x28, kSanBlock},     {0x2D, 0x0A0B},
    {0x2E, 0x0C0D},             {0x37, kAddressSlots},      {kPortSection, 3},     {kPortSection + 1, 0x1B00},
    {kPortSection + 2, 0xAA21}, {kPortSection + 3, 0x00BB}, {kSecondPort, 3},      {kSanBlock + 1, 0x1B00},
    {kSanBlock + 2, 0xCC21},    {kSanBlock + 3, 0x00DD},    {kLanSection + 5, 0},
};
constexpr uint32_t kStoreWords = 0x80;

void WriteImage(ZYL_ADAPTER *a) {
  for (const Word &w : kImage) ASSERT_EQ(ZylWriteEeprom16(a, w.at, w.value), 0u) << "word " << w.at;
  ASSERT_EQ(ZylUpdateEepromChecksum(a), 0u);
}

// What the EEPROM holds, read through the memory BAR at every level: its
// first words, whether its checksum holds, and both addresses.
Bytes EepromStore(ZYL_ADAPTER *a) {
  Bytes bytes;
  for (uint32_t word = 0; word < kStoreWords; ++word) {
    uint16_t value = 0;
    ZYL_STATUS status = ZylReadEeprom16(a, word, &value);
    bytes.insert(bytes.end(), {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(status == 0)});
  }
  bytes.push_back(ZylValidateEepromChecksum(a) == 0);
  for (uint32_t index : {0u, 1u}) {
    uint8_t address[6] = {};
    ZYL_STATUS status = ZylReadMacAddressFromEeprom(a, index, address);
    bytes.insert(bytes.end(), address, address + 6);
    bytes.push_back(status == 0);
  }
  return bytes;
}

// The flash bytes the flash calls read, write and erase.
constexpr uint32_t kFlashFirst = 0x70, kFlashSector = 0x1000, kFlashBytes = 0x10;
Bytes FlashStore(ZYL_ADAPTER *a) {
  Bytes bytes;
  for (uint32_t base : {kFlashFirst, kFlashSector})
    for (uint32_t i = 0; i < kFlashBytes; ++i) {
      uint8_t value = 0;
      ZYL_STATUS status = ZylReadFlash8(a, base + i, &value);
      bytes.insert(bytes.end(), {value, (uint8_t)(status == 0)});
    }
  return bytes;
}

using Image = std::vector<uint16_t>;
constexpr uint32_t kImageWords = 0x40;

// What a write call takes: the EEPROM's first words with a word, the
// address and the part number changed; and the flash bytes the reads see.
struct Prepared {
  Image image;
  Bytes flash;
};
Prepared Prepare(ZYL_ADAPTER *a) {
  Prepared p;
  p.image.assign(kImageWords, 0xFFFF);
  for (uint32_t w = 0; w < kImageWords; ++w) (void)ZylReadEeprom16(a, w, &p.image[w]);
  p.image[0x30] = 0x5AA5;
  p.image[0x15] = 0x4321;
  p.flash.assign(kFlashBytes, 0xFF);
  for (uint32_t i = 0; i < kFlashBytes; ++i) (void)ZylReadFlash8(a, kFlashFirst + i, &p.flash[i]);
  return p;
}

// A word the checksum covers changed behind the checksum's back.
void BreakChecksum(ZYL_ADAPTER *a) { ASSERT_EQ(ZylWriteEeprom16(a, 0x30, 0x0F0F), 0u); }

struct Call {
  const char *name;
  std::function<void(ZYL_ADAPTER *)> prepare;  // through the memory BAR, after the image
  // The call: what it gives the caller goes to the bytes.
  std::function<ZYL_STATUS(ZYL_ADAPTER *, const Prepared &, Bytes &)> run;
  bool writes;  // answers 0 only having changed the store
  Bytes (*store)(ZYL_ADAPTER *) = EepromStore;
};

template <typename T>
void Give(Bytes &out, const T *data, size_t count) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(data);
  out.insert(out.end(), bytes, bytes + count * sizeof(T));
}

// A call that gives the caller one value.
template <typename T, typename F>
std::function<ZYL_STATUS(ZYL_ADAPTER *, const Prepared &, Bytes &)> Giving(F call) {
  return [call](ZYL_ADAPTER *a, const Prepared &, Bytes &out) {
    T value;
    memset(&value, 0xEE, sizeof value);
    ZYL_STATUS s = call(a, &value);
    Give(out, &value, 1);
    return s;
  };
}

// An image call on a copy of the prepared image: the copy, as the call
// leaves it, goes to the caller's bytes.
std::function<ZYL_STATUS(ZYL_ADAPTER *, const Prepared &, Bytes &)> OnImage(
    std::function<ZYL_STATUS(ZYL_ADAPTER *, uint16_t *)> call) {
  return [call](ZYL_ADAPTER *a, const Prepared &p, Bytes &out) {
    Image image = p.image;
    ZYL_STATUS s = call(a, image.data());
    Give(out, image.data(), image.size());
    return s;
  };
}

const std::vector<Call> &Calls() {
  static const uint8_t kAddress[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  static const std::vector<Call> calls = {
      {"GetEepromSize", nullptr, Giving<uint32_t>([](ZYL_ADAPTER *a, uint32_t *v) { return ZylGetEepromSize(a, v); }),
       false},
      {"ReadEeprom16", nullptr,
       Giving<uint16_t>([](ZYL_ADAPTER *a, uint16_t *v) { return ZylReadEeprom16(a, kPortSection + 2, v); }), false},
      {"ReadEepromBuffer16", nullptr,
       [](ZYL_ADAPTER *a, const Prepared &, Bytes &out) {
         Image words(kStoreWords, 0xEEEE);
         ZYL_STATUS s = ZylReadEepromBuffer16(a, 0, kStoreWords, words.data());
         Give(out, words.data(), words.size());
         return s;
       },
       false},
      {"WriteEeprom16", nullptr,
       [](ZYL_ADAPTER *a, const Prepared &, Bytes &) { return ZylWriteEeprom16(a, 0x30, 0x1234); }, true},
      {"WriteEepromBuffer16", nullptr,
       [](ZYL_ADAPTER *a, const Prepared &, Bytes &) {
         uint16_t words[3] = {0x1234, 0x5678, 0x9ABC};
         return ZylWriteEepromBuffer16(a, 0x30, 3, words);
       },
       true},
      {"WriteEepromImage", nullptr,
       OnImage([](ZYL_ADAPTER *a, uint16_t *i) { return ZylWriteEepromImage(a, i, kImageWords, 0, nullptr); }), true},
      {"WriteEepromImageSkippingTheAddress", nullptr,
       OnImage([](ZYL_ADAPTER *a, uint16_t *i) { return ZylWriteEepromImage(a, i, kImageWords, 1, nullptr); }), true},
      {"WriteSharedEepromImage", nullptr,
       OnImage([](ZYL_ADAPTER *a, uint16_t *i) { return ZylWriteSharedEepromImage(a, i, kImageWords, 0, 0, nullptr); }),
       true},
      {"WriteEepromImageToBuffer", nullptr,
       [](ZYL_ADAPTER *a, const Prepared &p, Bytes &out) {
         Image image = p.image, target(kImageWords, 0xEEEE);
         ZYL_STATUS s = ZylWriteEepromImageToBuffer(a, image.data(), kImageWords, 0, target.data(), kImageWords);
         Give(out, target.data(), target.size());
         return s;
       },
       false},
      {"WriteEepromImageKeepConfigAndWrite", nullptr, OnImage([](ZYL_ADAPTER *a, uint16_t *i) {
         return ZylWriteEepromImageKeepConfig(a, i, kImageWords, 1, nullptr, 0, nullptr, 0);
       }),
       true},
      {"WriteEepromImageKeepConfigOnly", nullptr, OnImage([](ZYL_ADAPTER *a, uint16_t *i) {
         return ZylWriteEepromImageKeepConfig(a, i, kImageWords, 0, nullptr, 0, nullptr, 0);
       }),
       false},
      {"EraseEeprom", nullptr, [](ZYL_ADAPTER *a, const Prepared &, Bytes &) { return ZylEraseEeprom(a); }, true},
      {"WriteMacAddressToEepromLan", nullptr,
       [](ZYL_ADAPTER *a, const Prepared &, Bytes &) {
         uint8_t address[6];
         memcpy(address, kAddress, 6);
         return ZylWriteMacAddressToEeprom(a, 0, address);
       },
       true},
      {"WriteMacAddressToEepromSan", nullptr,
       [](ZYL_ADAPTER *a, const Prepared &, Bytes &) {
         uint8_t address[6];
         memcpy(address, kAddress, 6);
         return ZylWriteMacAddressToEeprom(a, 1, address);
       },
       true},
      {"ReadMacAddressFromEeprom", nullptr,
       [](ZYL_ADAPTER *a, const Prepared &, Bytes &out) {
         uint8_t address[12];
         memset(address, 0xEE, sizeof address);
         ZYL_STATUS s = ZylReadMacAddressFromEeprom(a, 0, address);
         ZYL_STATUS san = ZylReadMacAddressFromEeprom(a, 1, address + 6);
         Give(out, address, sizeof address);
         Give(out, &san, 1);
         return s;
       },
       false},
      {"SetNvmId32", nullptr,
       [](ZYL_ADAPTER *a, const Prepared &, Bytes &) { return ZylModuleNvmIdHooksOf(a)->SetNvmId32(a, 0x80011234); },
       true},
      {"GetNvmId32", nullptr,
       Giving<uint32_t>([](ZYL_ADAPTER *a, uint32_t *v) { return ZylModuleNvmIdHooksOf(a)->GetNvmId32(a, v); }),
       false},
      {"CalculateEepromChecksum", nullptr,
       Giving<uint16_t>([](ZYL_ADAPTER *a, uint16_t *v) { return ZylCalculateEepromChecksum(a, v); }), false},
      {"ValidateEepromChecksum", nullptr,
       [](ZYL_ADAPTER *a, const Prepared &, Bytes &) { return ZylValidateEepromChecksum(a); }, false},
      {"ValidateEepromChecksumBroken", BreakChecksum,
       [](ZYL_ADAPTER *a, const Prepared &, Bytes &) { return ZylValidateEepromChecksum(a); }, false},
      {"UpdateEepromChecksum", BreakChecksum,
       [](ZYL_ADAPTER *a, const Prepared &, Bytes &) { return ZylUpdateEepromChecksum(a); }, true},
      {"UpdateAllEepromChecksums", BreakChecksum,
       [](ZYL_ADAPTER *a, const Prepared &, Bytes &) { return ZylUpdateAllEepromChecksums(a); }, true},
      {"ReadPbaNumber", nullptr,
       Giving<uint32_t>([](ZYL_ADAPTER *a, uint32_t *v) { return ZylReadPbaNumber(a, v); }), false},
      {"ReadPbaString", nullptr,
       [](ZYL_ADAPTER *a, const Prepared &, Bytes &out) {
         uint8_t text[32];
         memset(text, 0xEE, sizeof text);
         uint32_t length = sizeof text;
         ZYL_STATUS s = ZylReadPbaString(a, text, &length);
         Give(out, text, sizeof text);
         Give(out, &length, 1);
         return s;
       },
       false},
      // The flash behind the adapter, as its raw operations reach it.
      {"GetFlashId", nullptr, Giving<uint16_t>([](ZYL_ADAPTER *a, uint16_t *v) { return ZylGetFlashId(a, v); }), false,
       FlashStore},
      {"GetFlashSize", nullptr,
       Giving<uint32_t>([](ZYL_ADAPTER *a, uint32_t *v) { return ZylGetFlashSize(a, v); }), false, FlashStore},
      {"ReadFlash16", nullptr,
       Giving<uint16_t>([](ZYL_ADAPTER *a, uint16_t *v) { return ZylReadFlash16(a, kFlashFirst + 0xE, v); }), false,
       FlashStore},
      {"VerifyFlash", nullptr,
       [](ZYL_ADAPTER *a, const Prepared &p, Bytes &out) {
         uint32_t mismatch = 0xEEEEEEEE;
         ZYL_STATUS s = ZylVerifyFlash(a, kFlashFirst, p.flash.data(), kFlashBytes, &mismatch, nullptr);
         Give(out, &mismatch, 1);
         return s;
       },
       false, FlashStore},
      {"WriteFlash16", nullptr,
       [](ZYL_ADAPTER *a, const Prepared &, Bytes &) { return ZylWriteFlash16(a, kFlashSector, 0x1234); }, false,
       FlashStore},
      {"EraseFlashSector", nullptr,
       [](ZYL_ADAPTER *a, const Prepared &, Bytes &) { return ZylEraseFlashSector(a, 0, kFlashSector); }, false,
       FlashStore},
  };
  return calls;
}

// Only reads, so every such call can run on one board.
bool OnlyReads(const Call &call) { return !call.writes && !call.prepare && call.store == EepromStore; }

struct Outcome {
  ZYL_STATUS status = 0;
  Bytes given;   // what the call gave the caller
  Bytes before;  // the store before the call, through the memory BAR
  Bytes left;    // the store after it, through the memory BAR
  std::string faults;
};

// The calls on a fresh board: the image written and the preparation made
// through the memory BAR, the adapter opened at the level for the calls,
// then the store read back through the memory BAR.
std::vector<Outcome> RunCalls(const std::string &ini, const std::vector<const Call *> &calls, uint32_t level) {
  std::vector<Outcome> out(calls.size());
  Driver d(ini);
  if (d.Open(kReadBack) != 0) {
    ADD_FAILURE() << d.Transcript();
    return out;
  }
  WriteImage(d.Adapter());
  for (const Call *call : calls)
    if (call->prepare) call->prepare(d.Adapter());
  const Prepared prepared = Prepare(d.Adapter());
  for (size_t i = 0; i < calls.size(); ++i) out[i].before = calls[i]->store(d.Adapter());
  d.Release();
  if (d.Open(level) != 0) {
    ADD_FAILURE() << "open at " << Hex(level) << ": " << d.Transcript();
    return out;
  }
  for (size_t i = 0; i < calls.size(); ++i) out[i].status = calls[i]->run(d.Adapter(), prepared, out[i].given);
  d.Release();
  if (d.Open(kReadBack) != 0) {
    ADD_FAILURE() << d.Transcript();
    return out;
  }
  for (size_t i = 0; i < calls.size(); ++i) out[i].left = calls[i]->store(d.Adapter());
  d.Release();
  const std::string faults = unitstates::Faults();
  for (Outcome &o : out) o.faults = faults;
  return out;
}

// Every call at the level: those that only read on one board, each other
// on a board of its own.
std::vector<Outcome> AllAt(const std::string &ini, uint32_t level, bool flashOnly) {
  const std::vector<Call> &calls = Calls();
  std::vector<const Call *> reads;
  for (const Call &call : calls)
    if (OnlyReads(call) && !flashOnly) reads.push_back(&call);
  const std::vector<Outcome> read = reads.empty() ? std::vector<Outcome>() : RunCalls(ini, reads, level);
  std::vector<Outcome> out;
  size_t next = 0;
  for (const Call &call : calls) {
    if (flashOnly && call.store != FlashStore)
      out.emplace_back();
    else
      out.push_back(OnlyReads(call) ? read[next++] : RunCalls(ini, {&call}, level)[0]);
  }
  return out;
}

// Each call through the pair answers as through the memory BAR at the
// same level: the same status, the same bytes for the caller, the same
// store after it; or it refuses with a status that has a text and leaves
// the store as it was. A write that answers 0 has changed the store.
void EveryCallAsThroughTheBar(const std::string &ini, bool flashOnly = false) {
  const std::vector<Call> &calls = Calls();
  for (uint32_t level : kLevels) {
    const std::vector<Outcome> bar = AllAt(ini, level, flashOnly);
    const std::vector<Outcome> window = AllAt(ini, level | kWindow, flashOnly);
    for (size_t i = 0; i < calls.size(); ++i) {
      if (flashOnly && calls[i].store != FlashStore) continue;
      SCOPED_TRACE(std::string(calls[i].name) + " at " + Hex(level | kWindow));
      const Outcome &b = bar[i], &w = window[i];
      EXPECT_EQ(w.faults, "");
      EXPECT_EQ(b.faults, "") << "through the BAR";
      if (w.status == b.status && w.given == b.given && w.left == b.left) {
        if (calls[i].writes && w.status == 0) EXPECT_NE(w.left, w.before) << "answers 0, writes nothing";
        continue;
      }
      EXPECT_NE(w.status, 0u) << "answers 0 unlike the BAR's " << Hex(b.status)
                              << (w.given != b.given ? ", giving other bytes" : "")
                              << (w.left != b.left ? ", leaving another store" : "");
      if (w.status == 0) continue;
      EXPECT_TRUE(HasText(w.status)) << "refuses with " << Hex(w.status) << ", which has no text";
      EXPECT_EQ(w.left, w.before) << "refuses with " << Hex(w.status) << " but changes the store";
    }
  }
}

// Each generation a suite of its own. The third generation's flash lies
// in the register BAR only, so through the pair its flash calls refuse; so
// do the fourth's where its flash is reached directly, not through the
// software interface.
TEST(TenWindowThirdGeneration, EveryNvmCallAsThroughTheBar) { EveryCallAsThroughTheBar(Nic("1528")); }
TEST(TenWindowFourthGeneration, EveryNvmCallAsThroughTheBar) { EveryCallAsThroughTheBar(Nic("1563")); }
TEST(TenWindowFourthGenerationDirectFlash, EveryFlashCallAsThroughTheBar) {
  EveryCallAsThroughTheBar(Nic("1563") + "tengig.flash_software_writes = no\n", true);
}

// ------------------------------------------------------------ an adapter's life

// Rounds of open, start, link, loopback traffic, sends, reset, traffic
// after it, stop and release, then the EEPROM read and written: through the
// pair the transcript is the BAR's, line for line, at each level.
std::string Life(const char *device, uint32_t level) {
  Driver d(Nic(device));
  const std::vector<std::string> round = {
      "open 3:0.0 " + Hex(level), "reg read 0x8", "start", "unit tx on", "unit rx on", "link", "loopback 1 3 60",
      "loopback 0 0 60", "send 2 60", "reset", "unit tx on", "unit rx on", "loopback 1 2 128", "loopback 0 0 60",
      "send 1 60", "eeprom read 0x30 2", "eeprom write 0x30 0x1111 0x2222", "eeprom read 0x30 2", "eeprom checksum",
      "mac", "pba", "stop", "release"};
  for (int i = 0; i < 2; ++i)
    for (const std::string &line : round) (void)d.Run(line);
  (void)d.Run("open 3:0.0 " + Hex(kReadBack));
  (void)d.Run("eeprom read 0x30 2");
  d.Release();
  return d.Transcript() + unitstates::Faults();
}

TEST(TenWindowTraffic, RoundsAsThroughTheBar) {
  for (const char *device : {"1528", "1563"}) {
    for (uint32_t level : {0x80000000u, 0xE0000000u, 0xF8000000u}) {
      SCOPED_TRACE(std::string(device) + " at " + Hex(level | kWindow));
      const std::string bar = Life(device, level);
      EXPECT_NE(bar.find("ok 3\n"), std::string::npos) << "the BAR's frames came back:\n" << bar;
      EXPECT_EQ(Life(device, level | kWindow), bar);
    }
  }
}

}  // namespace
