// The 10-gigabit controllers' NVM flash: a serial part (JEDEC id, status,
// read, page program, sector and chip erase) on the bit-banged pins of FLA,
// reached only while the controller grants the pins; a window onto the
// part behind the register BAR that programs bytes while the EEPROM/flash
// control register enables flash writes; the whole-flash erase of FLA bit
// 31; cundo's flash software interface (read, write and sector erase) and
// its firmware, which authenticates a module written to the free area and
// takes it over by swapping the two pointer words.
#include "platform/sim/nic/tengig/flash.h"

#include "platform/sim/nic/tengig/shadow.h"
#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {
namespace {

constexpr uint64_t kAuthenticationNs = 1'000'000'000;
constexpr uint64_t kFlswStepNs = 5'000;

// The EEPROM/flash control register's flash write-enable field.
constexpr uint32_t kEecFlashWriteMask = 3u << 4;
constexpr uint32_t kEecFlashWriteEnable = 2u << 4;
// The NVM size registers: exponent and the bit that keeps the whole part.
constexpr uint32_t kNvmHamli = 0x110F4, kNvmHamliShift = 8, kNvmHamliWhole = 1u << 13;
constexpr uint32_t kNvmCundo = 0x11048, kNvmCundoShift = 6, kNvmCundoWhole = 1u << 2;
constexpr uint32_t kFlashWindowHamli = 0x20000, kFlashWindowCundo = 0x40000;
constexpr int kGorsiFlashBar = 1;

// Flash software interface commands (bits 27:24 of its control register).
constexpr uint32_t kFlswCommandShift = 24, kFlswCommandMask = 0xF;
constexpr uint32_t kFlswRead = 0, kFlswWrite = 1, kFlswErase = 2;
constexpr uint32_t kFlswAddressMask = 0x00FFFFFF;
constexpr uint32_t kFlswSector = 0x1000;

constexpr uint16_t kInSectors = 0x8000;

uint32_t FlashWindowOffset(Function &f) {
  return StateOf(f).generation == Generation::Cundo ? kFlashWindowCundo : kFlashWindowHamli;
}

bool Busy(Function &f) { return FlashOf(f).Busy(f.NowNs()); }

void EraseRange(Function &f, uint32_t start, uint32_t length) { FlashOf(f).EraseRange(start, length); }

// ------------------------------------------------------------ flash software interface
void LoadReadData(Function &f) {
  FlashState &p = FlashOf(f);
  uint32_t value = 0;
  const uint32_t n = p.transferLeft < 4 ? p.transferLeft : 4;
  for (uint32_t i = 0; i < n; ++i) value |= (uint32_t)FlashByte(f, p.transferAt + i) << (8 * i);
  p.transferAt += n;
  p.transferLeft -= n;
  f.ClearBits(kFlswCtl, kFlswDone);
  f.After(kFlswStepNs, [&f, value] {
    f.Poke(kFlswData, value);
    f.SetBits(kFlswCtl, kFlswDone);
  });
  if (p.transferLeft == 0) p.transfer = FlashState::Transfer::None;
}

void FlswCommand(Function &f, const Access &a) {
  FlashState &p = FlashOf(f);
  ShadowState &sh = ShadowOf(f);
  f.ClearBits(kFlswCtl, kFlswAccepted | kFlswDone);
  p.transfer = FlashState::Transfer::None;
  const uint32_t command = (a.value >> kFlswCommandShift) & kFlswCommandMask;
  const uint32_t address = a.value & kFlswAddressMask;
  if (sh.flswRefuse || (command != kFlswRead && command != kFlswWrite && command != kFlswErase)) return;
  f.SetBits(kFlswCtl, kFlswAccepted);
  p.transferAt = address;
  p.transferLeft = f.Peek(kFlswSize) & 0xFFF;
  if (command == kFlswErase) {
    EraseRange(f, address / kFlswSector * kFlswSector, kFlswSector);
    ++p.sectorErases;
    f.After(SerialFlashPart::kSectorEraseNs, [&f] { f.SetBits(kFlswCtl, kFlswDone); });
    return;
  }
  if (command == kFlswWrite) {
    p.transfer = FlashState::Transfer::Write;
    f.After(kFlswStepNs, [&f] { f.SetBits(kFlswCtl, kFlswDone); });
    return;
  }
  p.transfer = FlashState::Transfer::Read;
  LoadReadData(f);
}

void FlswData(Function &f, const Access &a) {
  FlashState &p = FlashOf(f);
  if (p.transfer != FlashState::Transfer::Write) return;
  const uint32_t n = p.transferLeft < 4 ? p.transferLeft : 4;
  const uint32_t at = p.transferAt;
  // A write of the failing shadow-RAM word never reports done and changes
  // nothing. Only the bytes in front of the flash are shadow-RAM words:
  // the flash behind them is no word of the EEPROM, whatever the key.
  if (n == 2 && at % 2 == 0 && p.shadowInFront && at / 2 < StateOf(f).eeprom.size() && FailsWord(f, at / 2)) {
    p.transfer = FlashState::Transfer::None;
    f.ClearBits(kFlswCtl, kFlswDone);
    return;
  }
  // Two bytes at an even offset are a shadow RAM word write.
  if (n == 2 && at % 2 == 0) ShadowOf(f).flswWords.push_back({at / 2, (uint16_t)a.value});
  p.transferAt += n;
  p.transferLeft -= n;
  if (p.transferLeft == 0) p.transfer = FlashState::Transfer::None;
  f.ClearBits(kFlswCtl, kFlswDone);
  const uint32_t value = a.value;
  f.After(kFlswStepNs, [&f, at, n, value] {
    for (uint32_t i = 0; i < n; ++i) SetFlashByte(f, at + i, (uint8_t)(value >> (8 * i)));
    FlashOf(f).programmedBytes += n;
    f.SetBits(kFlswCtl, kFlswDone);
  });
}

// ------------------------------------------------------------ firmware update
uint32_t PointerWordOfCode(uint32_t code) {
  switch (code) {
    case 0x01: return 0x3A;
    case 0xFE: return 0x05;
    case 0x05: return 0x04;
  }
  return 0;
}

constexpr uint32_t kFreeAreaPointer = 0x40;

void FirmwareUpdateWritten(Function &f, const Access &a) {
  if ((a.value & kFlupStart) == 0) return;
  FlashState &p = FlashOf(f);
  const uint32_t code = a.value & kFlupCodeMask;
  p.authCodes.push_back(code);
  p.authStartedNs = f.NowNs();
  // The firmware takes the request: done and bad clear until it finished.
  f.ClearBits(kFlup, kFlupDone | kFlupBad | kFlupStart);
  if (p.authFault == "timeout") return;
  f.After(kAuthenticationNs, [&f, code] {
    FlashState &st = FlashOf(f);
    if (st.authFault == "bad") {
      f.SetBits(kFlup, kFlupDone | kFlupBad);
      return;
    }
    // A good module becomes the module; its old place the free area.
    const uint32_t word = PointerWordOfCode(code);
    if (word != 0) {
      const uint16_t module = EepromWord(f, word);
      SetEepromWord(f, word, EepromWord(f, kFreeAreaPointer));
      SetEepromWord(f, kFreeAreaPointer, module);
    }
    f.SetBits(kFlup, kFlupDone);
  });
}

// ------------------------------------------------------------ default module map
struct ModuleArea {
  uint32_t word;
  uint16_t sector;  // first 4 KB sector
};
// Bolsk: module 10, firmware, option ROM and the free area, 256 KB apart
// (the option ROM 512 KB).
constexpr ModuleArea kBolskAreas[] = {{0x04, 0x40}, {0x0F, 0x80}, {0x05, 0x100}, {0x3E, 0xC0}};
// Cundo: four areas of 500 KB behind the two 16 KB banks.
constexpr ModuleArea kCundoAreas[] = {{0x04, 0x08}, {0x3A, 0x85}, {0x05, 0x102}, {0x40, 0x17F}};
constexpr uint16_t kCundoAreaSectors = 0x7D;
constexpr uint32_t kCundoFreeAreaSize = 0x41;

void LayOutModules(Function &f) {
  const bool cundo = StateOf(f).generation == Generation::Cundo;
  const uint32_t size = FlashSize(f);
  const ModuleArea *areas = cundo ? kCundoAreas : kBolskAreas;
  for (size_t k = 0; k < 4; ++k) {
    const ModuleArea &m = areas[k];
    SetEepromWord(f, m.word, (uint16_t)(kInSectors | m.sector));
    const uint32_t at = (uint32_t)m.sector * 0x1000;
    for (uint32_t i = 0; i < 0x1000 && at + i < size; ++i) SetFlashByte(f, at + i, (uint8_t)(m.word + i * 7));
  }
  if (cundo) SetEepromWord(f, kCundoFreeAreaSize, kCundoAreaSectors);
  MakeImageValid(f);
}

}  // namespace

FlashState &FlashOf(Function &f) {
  State &s = StateOf(f);
  if (!s.flash) s.flash = std::make_shared<FlashState>();
  return *s.flash;
}

uint32_t FlashSize(Function &f) { return (uint32_t)FlashOf(f).array.size(); }

uint8_t FlashByte(Function &f, uint32_t offset) {
  FlashState &p = FlashOf(f);
  const std::vector<uint16_t> &shadow = StateOf(f).eeprom;
  if (p.shadowInFront && offset < 2 * shadow.size()) return (uint8_t)(shadow[offset / 2] >> (8 * (offset & 1)));
  return offset < p.array.size() ? p.array[offset] : 0xFF;
}

void SetFlashByte(Function &f, uint32_t offset, uint8_t value) {
  FlashState &p = FlashOf(f);
  std::vector<uint16_t> &shadow = StateOf(f).eeprom;
  if (p.shadowInFront && offset < 2 * shadow.size()) {
    uint16_t &word = shadow[offset / 2];
    word = (offset & 1) ? (uint16_t)((word & 0x00FF) | value << 8) : (uint16_t)((word & 0xFF00) | value);
  } else if (offset < p.array.size()) {
    p.array[offset] = value;
  }
}

void DeclareFlashKeys() {
  DeclareKey("tengig.flash_jedec", KeyType::Number, "0xC22415",
             "10-gigabit NVM flash: JEDEC id (manufacturer, type, capacity: 2^capacity bytes, 64 KB to 8 MB)");
  CheckKey("tengig.flash_jedec", [](const std::string &value) -> const char * {
    uint64_t n = 0;
    return ParseNumber(value, &n) && n <= 0xFFFFFF && (n & 0xFF) >= 16 && (n & 0xFF) <= 23
               ? nullptr
               : "is not a 24-bit id with a capacity byte of 16 to 23";
  });
  DeclareKey("tengig.flash_nvm_size", KeyType::Number, "5",
             "10-gigabit NVM size exponent n (2^n x 64 KB) of registers 0x110F4 and 0x11048");
  LimitKey("tengig.flash_nvm_size", 0, 7);
  DeclareKey("tengig.flash_nvm_whole", KeyType::Flag, "yes",
             "10-gigabit NVM size register keeps the whole part (hamli, bolsk: bit 13; cundo: bit 2)");
  DeclareKey("tengig.flash_modules", KeyType::Flag, "no",
             "bolsk and cundo: the shadow RAM's pointer words lay out flash modules 10, 9, 7 and the free area");
  DeclareKey("fault.tengig.flash_grant", KeyType::Flag, "no", "FLA never grants the flash pins to software");
  DeclareKey("fault.tengig.flash_busy", KeyType::Flag, "no", "a whole-flash erase (FLA bit 31) never ends");
  DeclareKey("fault.tengig.firmware_authentication", KeyType::Text, "",
             "cundo firmware authentication of a new module: timeout (never done) or bad (bad image)");
  CheckKey("fault.tengig.firmware_authentication", [](const std::string &value) -> const char * {
    return value.empty() || value == "timeout" || value == "bad" ? nullptr : "is not timeout or bad";
  });
  DeclareKey("fault.tengig.previous_update_failed", KeyType::Flag, "no",
             "cundo: the firmware update register shows the last update as not done");
}

void AddRegisterBars(Function &f) {
  Function *fp = &f;
  const Generation g = StateOf(f).generation;
  const uint64_t flashBytes = 1ull << (KeyNumber("tengig.flash_jedec") & 0xFF);
  if (g == Generation::Gorsi) {
    f.AddBar({.index = 0, .kind = BarKind::Memory32});
    AccessHandler window;
    window.read = [fp](uint64_t o, int s) {
      uint64_t v = 0;
      for (int i = 0; i < s; ++i) v |= (uint64_t)FlashByte(*fp, (uint32_t)(o + i)) << (8 * i);
      return v;
    };
    window.write = [fp](uint64_t o, int s, uint64_t v) {
      if ((fp->Peek(kEec) & kEecFlashWriteMask) != kEecFlashWriteEnable || Busy(*fp)) return;
      for (int i = 0; i < s; ++i) {
        const uint32_t at = (uint32_t)(o + i);
        SetFlashByte(*fp, at, FlashByte(*fp, at) & (uint8_t)(v >> (8 * i)));
        ++FlashOf(*fp).programmedBytes;
      }
    };
    f.AddBar({.index = kGorsiFlashBar, .kind = BarKind::Memory32, .size = flashBytes, .handler = window});
    return;
  }
  // The flash window lies behind the registers in the same BAR.
  const uint64_t start = FlashWindowOffset(f);
  uint64_t size = 1;
  while (size < start + flashBytes) size <<= 1;
  AccessHandler bar;
  // An access inside the flash window that runs past the part's end.
  auto within = [fp, start, flashBytes](uint64_t o, int s) {
    if (o >= start) fp->CheckAccessWithin("flash window", o - start, s, flashBytes);
  };
  bar.read = [fp, start, within](uint64_t o, int s) -> uint64_t {
    if (o < fp->RegisterFileSize()) return fp->Read((uint32_t)o, s);
    within(o, s);
    uint64_t v = 0;
    for (int i = 0; i < s; ++i)
      v |= (uint64_t)(o + i >= start ? FlashByte(*fp, (uint32_t)(o + i - start)) : 0xFF) << (8 * i);
    return v;
  };
  bar.write = [fp, start, within](uint64_t o, int s, uint64_t v) {
    if (o < fp->RegisterFileSize()) return fp->Write((uint32_t)o, s, v);
    within(o, s);
    if (o < start || (fp->Peek(kEec) & kEecFlashWriteMask) != kEecFlashWriteEnable || Busy(*fp)) return;
    for (int i = 0; i < s; ++i) {
      const uint32_t at = (uint32_t)(o + i - start);
      SetFlashByte(*fp, at, FlashByte(*fp, at) & (uint8_t)(v >> (8 * i)));
      ++FlashOf(*fp).programmedBytes;
    }
  };
  f.AddBar({.index = 0, .kind = BarKind::Memory32, .size = size, .handler = bar});
}

void AttachFlash(Function &f) {
  State &s = StateOf(f);
  FlashState &p = FlashOf(f);
  const bool cundo = s.generation == Generation::Cundo;
  p.jedecId = (uint32_t)KeyNumber("tengig.flash_jedec");
  p.array.assign(1u << (p.jedecId & 0xFF), 0xFF);
  Function *fp = &f;
  p.size = [fp] { return FlashSize(*fp); };
  p.get = [fp](uint32_t at) { return FlashByte(*fp, at); };
  p.set = [fp](uint32_t at, uint8_t value) { SetFlashByte(*fp, at, value); };
  p.shadowInFront = s.generation >= Generation::Bolsk;
  p.authFault = KeyText("fault.tengig.firmware_authentication");
  const bool grant = !KeyFlag("fault.tengig.flash_grant");
  const bool stuck = KeyFlag("fault.tengig.flash_busy");
  const uint32_t n = (uint32_t)KeyNumber("tengig.flash_nvm_size");
  const bool whole = KeyFlag("tengig.flash_nvm_whole");
  // The part's size as an exponent of 64 KB, as cundo reports it in FLA.
  uint32_t sizeExponent = 0;
  while ((0x10000u << sizeExponent) < p.array.size()) ++sizeExponent;
  const uint32_t flaFixed = f.Peek(kFla) | (cundo ? sizeExponent << kFlaSizeShift : 0u);

  std::vector<Register> rows = {
      {.offset = cundo ? kNvmCundo : kNvmHamli,
       .name = "NVM size",
       .reset = cundo ? (n << kNvmCundoShift | (whole ? kNvmCundoWhole : 0u))
                      : (n << kNvmHamliShift | (whole ? kNvmHamliWhole : 0u)),
       .readOnly = 0xFFFFFFFFu},
      FlaPinsRegister(kFla, "FLA", flaFixed, [](Function &fn) -> SerialFlashPart & { return FlashOf(fn); }, grant,
                      stuck),
  };
  if (cundo) {
    rows.push_back({.offset = kFlswCtl,
                    .name = "FLSWCTL",
                    .reset = kFlswDone,  // idle: the last command is done
                    .readOnly = kFlswAccepted | kFlswDone,
                    .onWrite = FlswCommand});
    rows.push_back({.offset = kFlswData,
                    .name = "FLSWDATA",
                    .onRead =
                        [](Function &fn, const Access &a) {
                          if (FlashOf(fn).transfer == FlashState::Transfer::Read) LoadReadData(fn);
                          return a.value;
                        },
                    .onWrite = FlswData});
    rows.push_back({.offset = kFlup,
                    .name = "FLUP",
                    .reset = KeyFlag("fault.tengig.previous_update_failed") ? 0u : kFlupDone,
                    .readOnly = kFlupDone | kFlupBad,
                    .onWrite = FirmwareUpdateWritten});
  }
  f.Declare(rows);
  if (p.shadowInFront && KeyFlag("tengig.flash_modules")) LayOutModules(f);
}

}  // namespace sim::nic::tengig
