// The discrete gigabit controllers' serial NVM flash: the part (JEDEC id,
// status, read, page program, sector and chip erase) on the FLA pins,
// reached only while the controller grants them; the flash BAR's window,
// which programs bytes while EECD's flash write field enables writes; the
// whole-part erase of FLA bit 31 with busy in bit 30; the I/O BAR's
// data window, which reaches the flash at addresses from 0x80000; and, on
// the later server generations, the same part behind the register BAR.
#include "platform/sim/nic/gigabit/nvm_flash.h"

#include "platform/sim/board.h"
#include "platform/sim/nic/gigabit/generations.h"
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

// ------------------------------------------------------------ flash software interface
// Sabro's command register: command in bits 27:24 (0 read, 1 write,
// 2 erase the 4 KB sector, 3 erase the whole part), address in 23:0; it
// shows a command accepted (bit 28) and the step done (bit 30). Data moves
// a dword per step through the data register, as many bytes as the count
// register asked for.
constexpr uint32_t kFlswCtl = 0x12048, kFlswData = 0x1204C, kFlswCount = 0x12050;
constexpr uint32_t kFlswAccepted = 1u << 28, kFlswDone = 1u << 30;
constexpr uint32_t kFlswCommandShift = 24, kFlswCommandMask = 0xF, kFlswAddressMask = 0xFFFFFF;
constexpr uint32_t kFlswRead = 0, kFlswWrite = 1, kFlswEraseSector = 2, kFlswEraseAll = 3;
constexpr uint32_t kFlswSector = 0x1000;
constexpr uint64_t kFlswStepNs = 5'000;
constexpr uint32_t kFlaProtectedView = 1u << 6, kFlaSizeShift = 17;
constexpr uint32_t kSabroPins = 0x1201C;

bool IsSabro(const Function &f) {
  return MacTypeIn(f, kTypeFlashlessFirst, kTypeFlashlessLast);
}

// The step ends after its time: a read's dword lands in the data register.
void FinishStep(Function &f, uint64_t ns, bool load, uint32_t value = 0) {
  f.ClearBits(kFlswCtl, kFlswDone);
  f.After(ns, [&f, load, value] {
    if (load) f.Poke(kFlswData, value);
    f.SetBits(kFlswCtl, kFlswDone);
  });
}

uint32_t StepBytes(NvmFlash &p) { return p.transferLeft < 4 ? p.transferLeft : 4; }

void ReadStep(Function &f) {
  NvmFlash &p = P(f);
  uint32_t n = StepBytes(p), value = 0;
  for (uint32_t i = 0; i < n; ++i) value |= (uint32_t)Byte(f, p.transferAt + i) << (8 * i);
  p.transferAt += n;
  p.transferLeft -= n;
  if (p.transferLeft == 0) p.transfer = NvmFlash::Transfer::None;
  FinishStep(f, kFlswStepNs, true, value);
}

void FlswCommand(Function &f, const Access &a) {
  NvmFlash &p = P(f);
  f.ClearBits(kFlswCtl, kFlswAccepted | kFlswDone);
  p.transfer = NvmFlash::Transfer::None;
  const uint32_t command = (a.value >> kFlswCommandShift) & kFlswCommandMask;
  const uint32_t address = a.value & kFlswAddressMask;
  if (command > kFlswEraseAll) return;
  const uint32_t count = f.Peek(kFlswCount) & 0xFFF;
  const uint64_t from = command == kFlswEraseAll ? 0 : command == kFlswEraseSector ? address / kFlswSector * kFlswSector : address;
  const uint64_t to = command == kFlswEraseAll ? Size(f) : command == kFlswEraseSector ? from + kFlswSector : from + count;
  if (command != kFlswRead && SabroRefusesFlashChange(f, from, to)) return;
  f.SetBits(kFlswCtl, kFlswAccepted);
  p.transferAt = address;
  p.transferLeft = count;
  switch (command) {
    case kFlswEraseAll:
      // The fault: accepted, but the step never reports done.
      if (p.flswEraseStuck) return;
      p.EraseChip(f.NowNs());
      return FinishStep(f, SerialFlashPart::kChipEraseNs, false);
    case kFlswEraseSector:
      p.EraseRange(address / kFlswSector * kFlswSector, kFlswSector);
      ++p.sectorErases;
      return FinishStep(f, SerialFlashPart::kSectorEraseNs, false);
    case kFlswWrite:
      p.transfer = NvmFlash::Transfer::Write;
      return FinishStep(f, kFlswStepNs, false);
  }
  p.transfer = NvmFlash::Transfer::Read;
  ReadStep(f);
}

// Programming only clears bits.
void FlswData(Function &f, const Access &a) {
  NvmFlash &p = P(f);
  if (p.transfer != NvmFlash::Transfer::Write) return;
  const uint32_t n = StepBytes(p);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t at = p.transferAt + i;
    if (at < Size(f)) p.array[at] &= (uint8_t)(a.value >> (8 * i));
  }
  p.programmedBytes += n;
  p.transferAt += n;
  p.transferLeft -= n;
  if (p.transferLeft == 0) p.transfer = NvmFlash::Transfer::None;
  // The interface programs the part's pages: a dword takes its share.
  FinishStep(f, kFlswStepNs + SerialFlashPart::kPageProgramNs * n / SerialFlashPart::kPageBytes, false);
}

void AttachSoftwareInterface(Function &f) {
  uint32_t exponent = 0;
  while ((0x10000u << exponent) < Size(f)) ++exponent;
  f.Declare({
      {.offset = kFla,
       .name = "FLA",
       .reset = (KeyFlag("gigabit.flash_protected_view") ? kFlaProtectedView : 0u) | exponent << kFlaSizeShift,
       .readOnly = 0xFFFFFFFFu},
      {.offset = kFlswCtl,
       .name = "FLSWCTL",
       .reset = kFlswDone,  // idle: the last step is done
       .readOnly = kFlswAccepted | kFlswDone,
       .onWrite = FlswCommand},
      {.offset = kFlswData,
       .name = "FLSWDATA",
       .onRead =
           [](Function &fn, const Access &a) {
             if (P(fn).transfer == NvmFlash::Transfer::Read) ReadStep(fn);
             return a.value;
           },
       .onWrite = FlswData},
      {.offset = kFlswCount, .name = "FLSWCNT"},
  });
}

// ------------------------------------------------------------ flash in the register BAR
// The later server generations can carry the part behind their register
// file: the flash window starts where the registers end, and a register
// tells software it is there (flash present, bit 13). The first of these
// generations keeps that register at 0x5BBC, the later ones at 0x5BFC.
// Sabro also shows the JEDEC id it read from the part at power-up.
constexpr uint32_t kFlashInBarWindow = 0x20000;
constexpr uint32_t kFlashInBarOwn = 0x5BBC, kFlashInBarLater = 0x5BFC;
constexpr uint32_t kFlashInBarPresent = 1u << 13;
constexpr uint32_t kFlashJedecId = 0x12068;
static_assert(kFlashInBarWindow >= kRegisterFileBytes, "the flash window lies past the register file");

bool FlashInBar(const Function &f) {
  return KeyFlag("gigabit.flash_in_bar") && KeyNumber("gigabit.nvm_flash") != 0 &&
         MacTypeIn(f, kTypeFlashInBarFirst, kTypeFlashlessLast);
}

void AttachFlashInBar(Function &f) {
  const uint32_t jedec = P(f).jedecId;
  f.Declare({{.offset = MacTypeOf(f) == kTypeFlashInBarOwnRegister ? kFlashInBarOwn : kFlashInBarLater,
              .name = "flash in BAR",
              .reset = kFlashInBarPresent,
              .readOnly = 0xFFFFFFFFu}});
  // The id bytes in the order the part sends them: maker, type, capacity.
  if (IsSabro(f))
    f.Declare({{.offset = kFlashJedecId,
                .name = "flash JEDEC id",
                .reset = (jedec >> 16 & 0xFF) | (jedec >> 8 & 0xFF) << 8 | (jedec & 0xFF) << 16,
                .readOnly = 0xFFFFFFFFu}});
}

}  // namespace

void AddRegisterBar(Function &f) {
  if (!FlashInBar(f)) return f.AddBar({.index = 0, .kind = BarKind::Memory32});
  // Large enough for the registers and the whole part behind them.
  const uint64_t part = 1ull << (KeyNumber("gigabit.nvm_flash") & 0xFF);
  uint64_t size = kRegisterFileBytes;
  while (size < kFlashInBarWindow + part) size <<= 1;
  Function *fp = &f;
  AccessHandler registers = f.DirectRegisters(Path::Memory);
  AccessHandler bar;
  bar.read = [fp, registers](uint64_t o, int width) -> uint64_t {
    if (o < kRegisterFileBytes) return registers.read(o, width);
    if (o >= kFlashInBarWindow && NvmFlashOf(*fp) != nullptr)
      return WindowRead(*fp, (uint32_t)(o - kFlashInBarWindow), width);
    return ~0ull >> (64 - 8 * width);
  };
  bar.write = [fp, registers](uint64_t o, int width, uint64_t v) {
    if (o < kRegisterFileBytes) return registers.write(o, width, v);
    if (o >= kFlashInBarWindow && NvmFlashOf(*fp) != nullptr)
      WindowWrite(*fp, (uint32_t)(o - kFlashInBarWindow), width, v);
  };
  f.AddBar({.index = 0, .kind = BarKind::Memory32, .size = size, .handler = bar});
}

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
  DeclareKey("fault.gigabit.flsw_erase_stuck", KeyType::Flag, "0",
             "sabro: a whole-part erase through the flash software interface never ends");
  DeclareKey("gigabit.flash_in_bar", KeyType::Flag, "0",
             "later server generations and sabro with gigabit.nvm_flash: the part also sits behind the register "
             "BAR from 0x20000, and the flash-in-BAR register says so");
  DeclareKey("gigabit.flash_protected_view", KeyType::Flag, "0",
             "sabro with gigabit.nvm_flash: FLA bit 6, only the protected view of the flash is writable");
  DeclareFirmwareUpdateKeys();
  DeclareParallelFlashKeys();
}

void AttachNvmFlash(Function &f) {
  const uint64_t jedec = KeyNumber("gigabit.nvm_flash");
  if (IsChipsetLan(f)) return;
  if (jedec == 0) return AttachParallelFlash(f);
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
  p.flswEraseStuck = KeyFlag("fault.gigabit.flsw_erase_stuck");
  const uint32_t pins = IsSabro(f) ? kSabroPins : kFla;
  if (IsSabro(f)) AttachSoftwareInterface(f);
  if (FlashInBar(f)) AttachFlashInBar(f);
  AttachFirmwareUpdate(f);
  f.Declare({
      FlaPinsRegister(pins, "FLA pins", 0, [](Function &fn) -> SerialFlashPart & { return P(fn); }, true,
                      p.stuckBusy),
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
