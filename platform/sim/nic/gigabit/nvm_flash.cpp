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

constexpr uint32_t kIoAddress = 0x0, kIoData = 0x4;
constexpr uint32_t kIoBarSize = 0x20;

NvmFlash &P(Function &f) { return *StateOf(f).nvmFlash; }
bool Busy(Function &f) { return P(f).Busy(f.NowNs()); }
uint32_t Size(Function &f) { return (uint32_t)P(f).array.size(); }
uint8_t Byte(Function &f, uint32_t at) { return at < Size(f) ? P(f).array[at] : 0xFF; }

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
  p.size = [&p] { return (uint32_t)p.array.size(); };
  p.get = [&p](uint32_t at) { return at < p.array.size() ? p.array[at] : (uint8_t)0xFF; };
  p.set = [&p](uint32_t at, uint8_t value) {
    if (at < p.array.size()) p.array[at] = value;
  };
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
               P(fn).EraseChip(fn.NowNs(), P(fn).stuckBusy ? UINT64_MAX : SerialFlashPart::kChipEraseNs);
               return;
             }
             if ((fn.Peek(kFla) & kFlaGrant) != 0)
               P(fn).Pins(fn.NowNs(), (a.value & kFlaSelect) == 0, (a.value & kFlaClock) != 0,
                          (a.value & kFlaDataIn) != 0);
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
