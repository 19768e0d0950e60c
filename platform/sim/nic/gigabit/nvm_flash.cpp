// The discrete gigabit controllers' serial NVM flash: the part (JEDEC id,
// status, read, page program, sector and chip erase) on the FLA pins,
// reached only while the controller grants them; the flash BAR's window,
// which programs bytes while EECD's flash write field enables writes; the
// whole-part erase of FLA bit 31 with busy in bit 30; and the I/O BAR's
// data window, which reaches the flash at addresses from 0x80000.
#include "platform/sim/nic/gigabit/nvm_flash.h"

#include "platform/sim/board.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/registers.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint8_t kWriteStatus = 0x01, kProgram = 0x02, kRead = 0x03, kWriteDisable = 0x04, kReadStatus = 0x05;
constexpr uint8_t kWriteEnable = 0x06, kErase4K = 0x20, kErase32K = 0x52, kErase64K = 0xD8;
constexpr uint8_t kEraseChip = 0xC7, kEraseChipAlt = 0x60, kJedecId = 0x9F;
constexpr uint8_t kStatusBusy = 0x01, kStatusWel = 0x02;
constexpr uint32_t kPageBytes = 256;
constexpr uint64_t kPageProgramNs = 700'000;
constexpr uint64_t kSectorEraseNs = 50'000'000;
constexpr uint32_t kIoAddress = 0x0, kIoData = 0x4;
constexpr uint32_t kIoBarSize = 0x20;

NvmFlash &P(Function &f) { return *StateOf(f).nvmFlash; }
bool Busy(Function &f) { return f.NowNs() < P(f).busyUntilNs; }
uint32_t Size(Function &f) { return (uint32_t)P(f).array.size(); }
uint8_t Byte(Function &f, uint32_t at) { return at < Size(f) ? P(f).array[at] : 0xFF; }

void EraseRange(Function &f, uint32_t start, uint32_t length) {
  for (uint32_t i = start; i < start + length && i < Size(f); ++i) P(f).array[i] = 0xFF;
}

// Programming only clears bits, and only while the window is write-enabled.
void WindowWrite(Function &f, uint32_t at, int size, uint64_t value) {
  if ((f.Peek(kEecd) & kEecdFlashWriteMask) != kEecdFlashWriteEnable || Busy(f)) return;
  for (int i = 0; i < size; ++i) {
    if (at + i >= Size(f)) break;
    P(f).array[at + i] &= (uint8_t)(value >> (8 * i));
    ++P(f).programmedBytes;
  }
}

uint64_t WindowRead(Function &f, uint32_t at, int size) {
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v |= (uint64_t)Byte(f, at + (uint32_t)i) << (8 * i);
  return v;
}

// ------------------------------------------------------------ the serial part
uint8_t Answer(Function &f) {
  NvmFlash &p = P(f);
  const uint64_t i = p.answerIndex++;
  switch (p.command[0]) {
    case kJedecId: return i < 3 ? (uint8_t)(p.jedecId >> (16 - 8 * i)) : 0xFF;
    case kReadStatus: return (uint8_t)((Busy(f) ? kStatusBusy : 0) | (p.wel ? kStatusWel : 0));
    case kRead: return Byte(f, (uint32_t)((p.address + i) % Size(f)));
  }
  return 0xFF;
}

void ByteIn(Function &f, uint8_t byte) {
  NvmFlash &p = P(f);
  p.command.push_back(byte);
  const uint8_t op = p.command[0];
  const size_t n = p.command.size();
  if (n == 1) {
    if (op == kWriteEnable && !Busy(f)) p.wel = true;
    if (op == kWriteDisable) p.wel = false;
    p.answering = op == kJedecId || op == kReadStatus;
  }
  if (n == 4) p.address = (uint32_t)p.command[1] << 16 | (uint32_t)p.command[2] << 8 | p.command[3];
  if (n == 4 && op == kRead) p.answering = true;
}

uint32_t EraseSize(uint8_t op) {
  switch (op) {
    case kErase4K: return 0x1000;
    case kErase32K: return 0x8000;
    case kErase64K: return 0x10000;
  }
  return 0;
}

// A program or an erase starts when the part is deselected, only after
// write enable; the part is busy for its time and drops write enable.
void Deselected(Function &f) {
  NvmFlash &p = P(f);
  if (p.command.empty()) return;
  const uint8_t op = p.command[0];
  const bool acts =
      op == kProgram || op == kWriteStatus || op == kEraseChip || op == kEraseChipAlt || EraseSize(op) != 0;
  if (!acts) return;
  const bool enabled = p.wel && !Busy(f);
  p.wel = false;
  if (!enabled) return;
  if (op == kProgram && p.command.size() > 4) {
    // Bytes past the page's end wrap to its start.
    const uint32_t page = p.address / kPageBytes * kPageBytes;
    for (size_t k = 4; k < p.command.size(); ++k) {
      const uint32_t at = (page + (p.address + (uint32_t)(k - 4)) % kPageBytes) % Size(f);
      p.array[at] &= p.command[k];
      ++p.programmedBytes;
    }
    p.busyUntilNs = f.NowNs() + kPageProgramNs;
  } else if (op == kEraseChip || op == kEraseChipAlt) {
    EraseRange(f, 0, Size(f));
    ++p.chipErases;
    p.busyUntilNs = f.NowNs() + kFlashChipEraseNs;
  } else if (EraseSize(op) != 0 && p.command.size() >= 4) {
    const uint32_t sector = EraseSize(op);
    EraseRange(f, p.address / sector * sector, sector);
    ++p.sectorErases;
    p.busyUntilNs = f.NowNs() + kSectorEraseNs;
  }
}

// The part samples on the rising clock and answers at the falling one.
void Pins(Function &f, uint32_t fla) {
  NvmFlash &p = P(f);
  const bool select = (fla & kFlaSelect) == 0, clock = (fla & kFlaClock) != 0;
  if (select && !p.selected) {
    p.selected = true;
    p.bits = 0;
    p.command.clear();
    p.answering = false;
    p.answerIndex = 0;
    p.outBit = -1;
    p.line = true;
  }
  if (p.selected && clock != p.clock) {
    if (clock) {
      p.shift = (uint8_t)(p.shift << 1 | ((fla & kFlaDataIn) != 0 ? 1 : 0));
      if (++p.bits == 8) {
        p.bits = 0;
        ByteIn(f, p.shift);
      }
    } else if (p.answering) {
      if (p.outBit < 0) {
        p.outByte = Answer(f);
        p.outBit = 7;
      }
      p.line = ((p.outByte >> p.outBit--) & 1) != 0;
    }
  }
  p.clock = clock;
  if (!select && p.selected) {
    p.selected = false;
    p.line = true;
    Deselected(f);
  }
}

}  // namespace

NvmFlash *NvmFlashOf(Function &f) { return StateOf(f).nvmFlash.get(); }

void DeclareNvmFlashKeys() {
  DeclareKey("gigabit.nvm_flash", KeyType::Number, "0",
             "discrete gigabit controllers: JEDEC id of a serial flash on FLA and behind BAR 1 (manufacturer, type, "
             "capacity: 2^capacity bytes, 64 KB to 8 MB); 0: no flash");
  CheckKey("gigabit.nvm_flash", [](const std::string &value) -> const char * {
    uint64_t n = 0;
    return ParseNumber(value, &n) && (n == 0 || (n <= 0xFFFFFF && (n & 0xFF) >= 16 && (n & 0xFF) <= 23))
               ? nullptr
               : "is not 0 or a 24-bit id with a capacity byte of 16 to 23";
  });
  DeclareKey("fault.gigabit.flash_busy", KeyType::Flag, "0", "a whole-flash erase (FLA bit 31) never ends");
}

void AttachNvmFlash(Function &f) {
  const uint64_t jedec = KeyNumber("gigabit.nvm_flash");
  if (jedec == 0 || IsChipsetLan(f)) return;
  State &s = StateOf(f);
  s.nvmFlash = std::make_shared<NvmFlash>();
  NvmFlash &p = *s.nvmFlash;
  p.jedecId = (uint32_t)jedec;
  p.array.assign(1u << (jedec & 0xFF), 0xFF);
  p.stuckBusy = KeyFlag("fault.gigabit.flash_busy");
  f.Declare({
      // The request bit asks for the pins and the grant follows; the pins
      // reach the part only while granted. Bit 31 erases the whole part,
      // busy (bit 30) meanwhile.
      {.offset = kFla,
       .name = "FLA",
       .readOnly = ~(kFlaClock | kFlaSelect | kFlaDataIn | kFlaRequest | kFlaErase),
       .selfClearing = kFlaErase,
       .onRead =
           [](Function &fn, const Access &a) {
             uint32_t v = a.value & ~(kFlaDataOut | kFlaBusy);
             if (P(fn).line) v |= kFlaDataOut;
             if (Busy(fn)) v |= kFlaBusy;
             return v;
           },
       .onWrite =
           [](Function &fn, const Access &a) {
             if ((a.value & kFlaRequest) != 0)
               fn.SetBits(kFla, kFlaGrant);
             else
               fn.ClearBits(kFla, kFlaGrant);
             if ((a.value & kFlaErase) != 0 && !Busy(fn)) {
               EraseRange(fn, 0, Size(fn));
               ++P(fn).chipErases;
               P(fn).busyUntilNs = P(fn).stuckBusy ? UINT64_MAX : fn.NowNs() + kFlashChipEraseNs;
               return;
             }
             if ((fn.Peek(kFla) & kFlaGrant) != 0) Pins(fn, a.value);
           }},
  });
  Function *fp = &f;
  AccessHandler window;
  window.read = [fp](uint64_t o, int size) { return WindowRead(*fp, (uint32_t)o, size); };
  window.write = [fp](uint64_t o, int size, uint64_t v) { WindowWrite(*fp, (uint32_t)o, size, v); };
  f.AddBar({.index = kFlashBar, .kind = BarKind::Memory32, .size = p.array.size(), .handler = window});
}

namespace {
// The address picks a flash dword; the data port's byte lanes its bytes.
uint32_t IoFlashDword(uint32_t address) { return (address - kIoFlashBase) & ~3u; }
}  // namespace

void AddIoBar(Function &f) {
  Function *fp = &f;
  auto address = std::make_shared<uint32_t>(0);
  AccessHandler io;
  // IOADDR at 0; IODATA's four bytes at 4: a register dword, or flash
  // bytes when the address is in the flash range.
  io.read = [fp, address](uint64_t o, int size) -> uint64_t {
    if (o == kIoAddress && size == 4) return *address;
    if (o < kIoData || o + (uint64_t)size > kIoData + 4) return ~0ull >> (64 - 8 * size);
    if (*address >= kIoFlashBase && NvmFlashOf(*fp) != nullptr)
      return WindowRead(*fp, IoFlashDword(*address) + (uint32_t)(o - kIoData), size);
    return o == kIoData && size == 4 ? fp->Read(*address, 4, Path::Io) : ~0ull >> (64 - 8 * size);
  };
  io.write = [fp, address](uint64_t o, int size, uint64_t v) {
    if (o == kIoAddress && size == 4) *address = (uint32_t)v;
    if (o < kIoData || o + (uint64_t)size > kIoData + 4) return;
    if (*address >= kIoFlashBase && NvmFlashOf(*fp) != nullptr)
      return WindowWrite(*fp, IoFlashDword(*address) + (uint32_t)(o - kIoData), size, v);
    if (o == kIoData && size == 4) fp->Write(*address, 4, v, Path::Io);
  };
  f.AddBar({.index = 2, .kind = BarKind::Io, .size = kIoBarSize, .handler = io});
}

}  // namespace sim::nic::gigabit
