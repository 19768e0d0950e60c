// The simulated adapter's flash window: a byte-wide parallel flash with its
// command cycles (JEDEC unlock cycles with byte or page programming and the
// toggle bit, or the older program-setup command set), or the serial flash
// mapped for reading. Busy times run on the virtual clock.
#include <stdio.h>

#include <map>
#include <string>

#include "platform/sim/board.h"
#include "platform/sim/nic/model.h"
#include "platform/sim/nic_flash.h"

namespace sim {
namespace nicflash {
namespace {

// Emulates the adapter's flash window byte by byte over one global chip state, gPar. WindowRead
// and WindowWrite count one bus operation and split it into bytes for ReadByte and WriteByte,
// which feeds WriteOld or WriteJedec depending on the configured command set. Both lead to
// ProgramByte or EraseAll and then StartBusy; until the virtual clock reaches busyUntil, reads
// return status and writes are dropped. Nothing runs in the background, so a page load is
// committed only by a later access. A serial window bypasses all this. PowerOn must run first,
// since it sizes the array and maps the window.
constexpr uint64_t kNsPerUs = 1000;
constexpr uint64_t kNsPerMs = 1000 * 1000;
constexpr uint64_t kForever = UINT64_MAX;
constexpr uint64_t kPageLoadNs = 100 * kNsPerUs;  // a page load ends this long after its last write

// Command addresses are compared in their low 15 bits, so the unlock pair is recognised in every
// 32 KiB block: offset 0xD555 masks to 0x5555.
constexpr uint32_t kUnlock1 = 0x5555, kUnlock2 = 0x2AAA, kUnlockMask = 0x7FFF;
constexpr uint8_t kUnlockValue1 = 0xAA, kUnlockValue2 = 0x55;
constexpr uint8_t kProgram = 0xA0, kIdEntry = 0x90, kIdExit = 0xF0, kEraseSetup = 0x80, kChipErase = 0x10;
// The older command set: commands written at any address.
constexpr uint8_t kOldErase = 0x20, kOldEraseVerify = 0xA0, kOldProgram = 0x40, kOldProgramVerify = 0xC0;
constexpr uint8_t kOldReadId = 0x90, kOldReset = 0xFF;
constexpr uint8_t kToggleBit = 0x40, kDataPollBit = 0x80;

enum class CommandSet { JedecByte, JedecPage, ProgramSetup };
// ProgramArmed, PageLoad and EraseArmed belong to WriteJedec, the two Old setup modes to WriteOld;
// Array and Id are shared by both.
enum class Mode { Array, Id, ProgramArmed, PageLoad, EraseArmed, OldEraseSetup, OldProgramSetup };

struct ParallelChip {
  uint16_t id = 0;
  CommandSet set = CommandSet::JedecByte;
  uint32_t page = 128;
  uint64_t programNs = 0, eraseNs = 0;
  bool stuckToggle = false, idAllOnes = false, writeLost = false;
  std::vector<uint8_t> array;
  Mode mode = Mode::Array;
  int unlock = 0;  // unlock cycles seen: 0, 1 (0xAA) or 2 (0x55)
  bool eraseUnlocked = false;
  uint64_t busyUntil = 0;
  bool toggle = false;
  // The byte last programmed, or 0xFF after an erase; a busy read shows its bit 7 inverted.
  uint8_t lastData = 0xFF;
  uint32_t pageBase = 0;
  // Keyed by offset: a second write to the same byte within one load replaces the first, and the
  // commit runs in address order.
  std::map<uint32_t, uint8_t> pageData;
  uint64_t lastWrite = 0;
};
ParallelChip gPar;
bool gSerialWindow;
uint64_t gWindowBase;

bool Busy() { return NowNanoseconds() < gPar.busyUntil; }

// Callers change the array first, so the new contents exist at once and only access to them is
// held back. With stuckToggle the chip stays busy until PowerOn builds a new one.
void StartBusy(uint64_t ns) { gPar.busyUntil = gPar.stuckToggle ? kForever : NowNanoseconds() + ns; }

// The byte is counted and kept for status polling even when writeLost drops it, so the loss shows
// only when the data is read back. Programming 0x0F over 0xF0 leaves 0x00.
void ProgramByte(uint32_t offset, uint8_t value) {
  ++Count().programmedBytes;
  gPar.lastData = value;
  if (!gPar.writeLost) gPar.array[offset] &= value;  // programming only clears bits
}

void EraseAll() {
  ++Count().erases;
  gPar.lastData = 0xFF;
  for (uint8_t &b : gPar.array) b = 0xFF;
}

// A page load ends with the first read or once no write came for a while.
void EndPageLoad(bool reading) {
  if (gPar.mode != Mode::PageLoad) return;
  // Within 100 us of the last write, another write still belongs to the load. After that the page
  // is committed here, and with a non-zero program time the write that triggered it finds the chip
  // busy and is dropped by WriteByte.
  if (!reading && NowNanoseconds() - gPar.lastWrite < kPageLoadNs) return;
  for (auto &b : gPar.pageData) ProgramByte(b.first, b.second);
  gPar.pageData.clear();
  gPar.mode = Mode::Array;
  // One busy time covers the whole page, counted from the access that noticed the end of the load.
  StartBusy(gPar.programNs);
}

uint8_t ReadByte(uint32_t offset) {
  // Has to come before the busy check: the read that ends a load must itself return status, not
  // array data.
  EndPageLoad(true);
  if (Busy()) {
    // Status while an operation runs: bit 6 toggles on every read, bit 7
    // is the complement of the data being written.
    gPar.toggle = !gPar.toggle;
    // After programming 0x12, reads alternate between 0xC0 and 0x80, because bit 7 of the data is
    // 0. During an erase they alternate between 0x40 and 0x00.
    return (uint8_t)((gPar.toggle ? kToggleBit : 0) | (~gPar.lastData & kDataPollBit));
  }
  if (gPar.mode == Mode::Id) {
    if (gPar.idAllOnes) return 0xFF;
    // With id 0xBFD6, even offsets read 0xBF (manufacturer) and odd offsets 0xD6 (device).
    return (uint8_t)(offset % 2 == 0 ? gPar.id >> 8 : gPar.id);
  }
  return gPar.array[offset];
}

void WriteOld(uint32_t offset, uint8_t value) {
  // The write after program setup is data whatever its value, so it is handled before commands are
  // decoded: 0xFF here is programmed and does not reset the chip.
  if (gPar.mode == Mode::OldProgramSetup) {
    ProgramByte(offset, value);
    StartBusy(gPar.programNs);
    gPar.mode = Mode::Array;
    return;
  }
  if (gPar.mode == Mode::OldEraseSetup) {
    gPar.mode = Mode::Array;
    // Erase needs 0x20 twice in a row. Another second byte cancels it and is swallowed, not
    // decoded as a command.
    if (value == kOldErase) {
      EraseAll();
      StartBusy(gPar.eraseNs);
    }
    return;
  }
  switch (value) {
    case kOldErase: gPar.mode = Mode::OldEraseSetup; break;
    case kOldProgram: gPar.mode = Mode::OldProgramSetup; break;
    case kOldReadId: gPar.mode = Mode::Id; break;
    // Verify needs no mode of its own: back in Array mode, the next read returns the stored byte.
    case kOldEraseVerify:
    case kOldProgramVerify:
    case kOldReset:
    default: gPar.mode = Mode::Array; break;
  }
}

void WriteJedec(uint32_t offset, uint8_t value) {
  if (gPar.mode == Mode::ProgramArmed) {
    if (gPar.set == CommandSet::JedecPage) {
      gPar.mode = Mode::PageLoad;
      // Rounds down to the page start: with 128-byte pages, offset 0x1234 gives 0x1200. This first
      // byte then falls through to the PageLoad branch, which stores it.
      gPar.pageBase = offset / gPar.page * gPar.page;
      gPar.pageData.clear();
    } else {
      gPar.mode = Mode::Array;
      ProgramByte(offset, value);
      StartBusy(gPar.programNs);
      return;
    }
  }
  if (gPar.mode == Mode::PageLoad) {
    // Bytes outside the page that the load began in are dropped.
    if (offset / gPar.page * gPar.page == gPar.pageBase) gPar.pageData[offset] = value;
    // Dropped bytes restart the 100 us wait as well.
    gPar.lastWrite = NowNanoseconds();
    return;
  }
  uint32_t a = offset & kUnlockMask;
  if (gPar.unlock == 0 && a == kUnlock1 && value == kUnlockValue1) {
    gPar.unlock = 1;
    return;
  }
  if (gPar.unlock == 1 && a == kUnlock2 && value == kUnlockValue2) {
    gPar.unlock = 2;
    return;
  }
  // The count is cleared before the command is decoded, so each command needs its own unlock pair
  // and a wrong write in the sequence loses the progress made.
  int unlocked = gPar.unlock;
  gPar.unlock = 0;
  // The exit command works at any address without unlock cycles, and it also disarms a pending
  // erase.
  if (value == kIdExit) {
    gPar.mode = Mode::Array;
    return;
  }
  if (unlocked != 2 || a != kUnlock1) return;
  // A chip erase takes two unlocked commands: 0x80 arms it and 0x10 runs it, each after its own
  // 0xAA, 0x55 pair. Another unlocked command in between only disarms it.
  if (gPar.mode == Mode::EraseArmed) {
    gPar.mode = Mode::Array;
    if (value == kChipErase) {
      EraseAll();
      StartBusy(gPar.eraseNs);
    }
    return;
  }
  switch (value) {
    case kProgram: gPar.mode = Mode::ProgramArmed; break;
    case kIdEntry: gPar.mode = Mode::Id; break;
    case kEraseSetup: gPar.mode = Mode::EraseArmed; break;
    default: break;
  }
}

void WriteByte(uint32_t offset, uint8_t value) {
  EndPageLoad(false);
  if (Busy()) return;  // a busy chip takes no command
  if (gPar.set == CommandSet::ProgramSetup) return WriteOld(offset, value);
  WriteJedec(offset, value);
}

// One bus operation per access, whatever its width; the byte-wide part
// sees a wider access as consecutive bytes.
uint64_t WindowRead(uint64_t offset, int size) {
  ++Count().parallelReads;
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) {
    uint32_t o = (uint32_t)(offset + (uint64_t)i);
    // A wide read of a busy chip flips the toggle bit once per byte, not once per access.
    uint8_t b = gSerialWindow ? SerialArray()[o] : ReadByte(o);
    v |= (uint64_t)b << (8 * i);
  }
  return v;
}

void WindowWrite(uint64_t offset, int size, uint64_t value) {
  ++Count().parallelWrites;
  if (gSerialWindow) return;  // the mapped serial flash takes no writes
  for (int i = 0; i < size; ++i) WriteByte((uint32_t)(offset + (uint64_t)i), (uint8_t)(value >> (8 * i)));
}

void Declare() {
  DeclareKey("nicflash.parallel.id", KeyType::Number, "0xBFD6",
             "the parallel flash's identification: manufacturer << 8 | device");
  LimitKey("nicflash.parallel.id", 0, 0xFFFF);
  DeclareKey("nicflash.parallel.size", KeyType::Number, "0x40000",
             "bytes of the parallel flash, a power of two from 32 KiB to 16 MiB");
  LimitKey("nicflash.parallel.size", 0x8000, 0x1000000);
  CheckKey("nicflash.parallel.size", [](const std::string &v) -> const char * {
    uint64_t n = 0;
    // Clearing the lowest set bit leaves zero for a power of two: 0x40000 & 0x3FFFF is 0. Zero
    // itself would pass this test, but it lies outside the range set above.
    return ParseNumber(v, &n) && (n & (n - 1)) == 0 ? nullptr : "is not a power of two";
  });
  DeclareKey("nicflash.parallel.command_set", KeyType::Text, "jedec-byte",
             "\"jedec-byte\" (unlock cycles, byte program 0xA0, chip erase 0x80/0x10, toggle bit), \"jedec-page\" "
             "(the same with a page load after 0xA0) or \"program-setup\" (older set: erase 0x20 0x20, program "
             "setup 0x40, verify 0xA0 and 0xC0, id 0x90)");
  CheckKey("nicflash.parallel.command_set", [](const std::string &v) -> const char * {
    return v == "jedec-byte" || v == "jedec-page" || v == "program-setup"
               ? nullptr
               : "is not \"jedec-byte\", \"jedec-page\" or \"program-setup\"";
  });
  DeclareKey("nicflash.parallel.page_size", KeyType::Number, "128",
             "bytes of one page load (jedec-page); bytes outside the load's first page are dropped");
  CheckKey("nicflash.parallel.page_size", [](const std::string &v) -> const char * {
    uint64_t n = 0;
    return ParseNumber(v, &n) && n >= 1 && n <= 4096 && (n & (n - 1)) == 0 ? nullptr
                                                                         : "is not a power of two up to 4096";
  });
  DeclareKey("nicflash.parallel.program_us", KeyType::Number, "20",
             "busy time of a byte program or a page program in microseconds");
  LimitKey("nicflash.parallel.program_us", 0, 100000000);
  DeclareKey("nicflash.parallel.erase_ms", KeyType::Number, "100", "busy time of an erase in milliseconds");
  LimitKey("nicflash.parallel.erase_ms", 0, 1000000);
  DeclareKey("fault.nicflash.parallel.stuck_toggle", KeyType::Flag, "0",
             "1: once a program or erase starts, the parallel flash never finishes (its toggle bit keeps toggling)");
  DeclareKey("fault.nicflash.parallel.id_all_ones", KeyType::Flag, "0",
             "1: the parallel flash answers its identification with all ones");
  DeclareKey("fault.nicflash.parallel.write_lost", KeyType::Flag, "0",
             "1: parallel flash programs take their time but change nothing");
}

void PowerOn() {
  // A fresh chip drops the mode, unlock count, unfinished page load and busy time left from
  // before.
  gPar = ParallelChip{};
  gSerialWindow = false;
  if (!KeyFlag("nicflash.present")) return;
  gPar.id = (uint16_t)KeyNumber("nicflash.parallel.id");
  std::string set = KeyText("nicflash.parallel.command_set");
  gPar.set = set == "jedec-page" ? CommandSet::JedecPage
             : set == "program-setup" ? CommandSet::ProgramSetup
                                      : CommandSet::JedecByte;
  gPar.page = (uint32_t)KeyNumber("nicflash.parallel.page_size");
  gPar.programNs = KeyNumber("nicflash.parallel.program_us") * kNsPerUs;
  gPar.eraseNs = KeyNumber("nicflash.parallel.erase_ms") * kNsPerMs;
  gPar.stuckToggle = KeyFlag("fault.nicflash.parallel.stuck_toggle");
  gPar.idAllOnes = KeyFlag("fault.nicflash.parallel.id_all_ones");
  gPar.writeLost = KeyFlag("fault.nicflash.parallel.write_lost");
  // 0xFF is the erased state, so the new part can be programmed without an erase.
  gPar.array.assign(KeyNumber("nicflash.parallel.size"), 0xFF);
  gSerialWindow = KeyText("nicflash.window") == "serial";
  gWindowBase = KeyNumber("nicflash.window_base");
  // The window is as large as the part it shows, so the serial array must already have its size
  // here.
  uint64_t size = gSerialWindow ? SerialArray().size() : gPar.array.size();
  PlacedBy placed("nicflash.window_base");
  AccessHandler window{WindowRead, WindowWrite};
  // An access that starts inside the window and runs past the part's end.
  window.overrun = [size](uint64_t offset, int width) {
    nic::CheckAccessWithin("nicflash", "flash window", offset, width, size);
  };
  MapMemory(gWindowBase, size, window);
}

// After the register window's device: the serial window shows its array.
DeviceRegistrar registrar(Device{"nic-flash-window", Declare, PowerOn, nullptr, nullptr, 1});

}  // namespace

std::vector<uint8_t> &ParallelArray() { return gPar.array; }
uint64_t WindowBase() { return gWindowBase; }

}  // namespace nicflash
}  // namespace sim
