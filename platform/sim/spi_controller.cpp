// The chipset's SPI controller: its PCI function at 0:13.2 (memory BAR and
// BIOS control register), its registers in memory at the BAR, and hardware-
// sequenced cycles against the flash chips. At power-on it latches the
// descriptor's state (valid or not, region registers, host access), as the
// chipset does after a reset; that state holds across runs until the next
// reset event. Per-run counts go to events.log at the end of the run.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/sim/board.h"
#include "platform/sim/spi_sim.h"

namespace sim {
namespace spi {
namespace {

constexpr uint8_t kBus = 0, kDevice = 13, kFunction = 2;
constexpr uint16_t kBarOffset = 0x10;
constexpr uint16_t kBiosControl = 0xDC;
constexpr uint32_t kBiosWriteEnable = 1u << 0;
constexpr uint32_t kBiosLockEnable = 1u << 1;
constexpr uint32_t kWindowSize = 0x1000;

// Host bridge window register (faults only; the PCI core owns it).
constexpr uint16_t kPciExBarLow = 0x60, kPciExBarHigh = 0x64;

// Registers.
constexpr uint32_t kBfpreg = 0x00;
constexpr uint32_t kHsfsts = 0x04;
constexpr uint32_t kFaddr = 0x08;
constexpr uint32_t kFdata = 0x10;
constexpr uint32_t kFracc = 0x50;
constexpr uint32_t kFreg0 = 0x54;
constexpr uint32_t kPr0 = 0x84;
constexpr uint32_t kPreopOptype = 0xA4;
constexpr uint32_t kOpmenu = 0xA8;
constexpr uint32_t kLvscc = 0xC4;
constexpr uint32_t kUvscc = 0xC8;

// These three bits are cleared by writing 1 to them, and kW1c groups them for WriteHsfsts.
constexpr uint32_t kDone = 1u << 0, kCycleError = 1u << 1, kAccessError = 1u << 2;
constexpr uint32_t kW1c = kDone | kCycleError | kAccessError;
constexpr uint32_t kInProgress = 1u << 5;
constexpr uint32_t kStrapStatus = 1u << 13;
constexpr uint32_t kDescriptorValid = 1u << 14;
constexpr uint32_t kLockDown = 1u << 15;
constexpr uint32_t kGo = 1u << 16;

// The order must match kKindNames, because LoadFaults turns a position in that table into a kind.
// The values also index Stats::cycles, and kKinds is the array size.
enum CycleKind { kRead, kWrite, kErase, kId, kOther, kKinds };
const char *const kKindNames[kKinds] = {"read", "write", "erase", "id", "other"};

// Modelled flash time: the chips' (spi_sim.h), and the id read's.
constexpr uint64_t kIdNs = 1000;
// A status poll while the controller hangs moves the clock on.
constexpr uint64_t kHungPollNs = 1000 * 1000;

// Zero or false switches a fault off. Cycle numbers start at 1, because RunCycle raises cycleCount
// before it compares.
struct Faults {
  bool errorAccess = false;  // else a cycle error
  uint64_t errorCycle = 0;
  bool errorAtAddress = false;
  uint32_t errorAddress = 0;
  int errorKind = -1;  // -1: any
  uint64_t errorTimes = 0;
  uint64_t errorsGiven = 0;
  uint64_t hangCycle = 0;
  bool busy = false;
  uint64_t idFail = 0;
  bool eraseIgnored = false;
  uint32_t eraseIgnoredAddress = 0;
  bool writeIgnored = false;
  uint32_t writeIgnoredAddress = 0;
  uint64_t powerLossCycle = 0;
};

// The counts cover one run, or the time since the last Relatch. RunCycle adds to them, and
// PowerOff and Counts report them.
struct Stats {
  uint64_t cycles[kKinds];
  uint64_t bytesRead, bytesProgrammed, erasedBlocks, flashTimeNs;
};

// All state of the one controller. A write to HSFSTS goes through WriteHsfsts to RunCycle, which
// takes the address from regs, moves data between the flash and the FDATA words in regs, and
// leaves the result in the status word.
struct Controller {
  uint32_t regs[kWindowSize / 4] = {};
  uint32_t bar = 0;
  uint32_t biosControl = 0;
  bool hung = false;
  uint64_t cycleCount = 0;
  Faults faults;
  Stats stats = {};
};
// The memory handler and ControllerRegisters hand out pointers to gSpi.regs, so this object has to
// stay where it is. Reset therefore assigns into it instead of making a new one.
Controller gSpi;

// ------------------------------------------------------------ latching

uint32_t FregBase(uint32_t w) { return w & 0x7FFF; }
// Region and protected range registers share this layout, and the mask drops bits 15 and 31, which
// hold a range's protection flags. For example, 0x87FF0500 gives base 0x500 and limit 0x7FF, so
// bytes 0x500000 to 0x7FFFFF.
uint32_t FregLimit(uint32_t w) { return (w >> 16) & 0x7FFF; }

// What the controller reads from the descriptor after a reset.
void DeriveFromDescriptor(bool *valid, uint32_t *fregs, uint32_t *fracc) {
  const uint8_t *d = FlashData();
  *valid = FlashSize() >= kWindowSize && Le32(d + kSignatureOffset) == kSignature;
  // Base 0x7FFF with limit 0 is an empty region, which RegionOf never matches. This is what stays
  // when there is no valid descriptor.
  for (int n = 0; n < kRegionSlots; n++) fregs[n] = 0x00007FFF;
  *fracc = 0;
  if (!*valid) return;
  uint32_t flmap0 = Le32(d + 0x14), flmap1 = Le32(d + 0x18);
  // The map fields count in units of 16 bytes: a field of 0x04 puts the region table at offset
  // 0x40.
  uint32_t regionBase = ((flmap0 >> 16) & 0xFF) * 16;
  for (int n = 0; n < kRegionSlots; n++) fregs[n] = Le32(d + regionBase + 4 * n);
  // The host's read grants sit in bits 15:8 and its write grants in bits 27:20. They are repacked
  // into FRACC form, reads in bits 7:0 and writes in bits 15:8: 0x00A00B00 becomes 0x0A0B, read
  // for regions 0, 1 and 3, write for 1 and 3.
  uint32_t host = Le32(d + (flmap1 & 0xFF) * 16);
  *fracc = ((host >> 8) & 0xFF) | ((host >> 20) & 0xFF) << 8;
}

// The fixed width of ten characters lets Latch compare a stored size with the current one as plain
// text.
std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// Text that ParseNumber rejects gives the fallback, and a larger number is cut to its low 32 bits.
uint32_t StateNumber(const std::string &key, uint32_t fallback) {
  uint64_t v;
  return ParseNumber(StateGet(key, ""), &v) ? (uint32_t)v : fallback;
}

// Fills the descriptor's registers from the saved state if there is one, else from the flash, and
// then saves them. A descriptor rewritten in flash thus changes nothing here until the saved state
// is erased.
void Latch() {
  bool valid;
  uint32_t fregs[kRegionSlots], fracc;
  // The saved size also marks the whole set as present. If it is absent or differs from the
  // current flash size, everything is derived again.
  if (StateGet("spi.latched.flash_size", "") == Hex(FlashSize())) {
    valid = StateGet("spi.latched.descriptor_valid", "0") == "1";
    for (int n = 0; n < kRegionSlots; n++)
      fregs[n] = StateNumber("spi.latched.freg" + std::to_string(n), 0x00007FFF);
    fracc = StateNumber("spi.latched.fracc", 0);
  } else {
    DeriveFromDescriptor(&valid, fregs, &fracc);
    StateSet("spi.latched.flash_size", Hex(FlashSize()));
    StateSet("spi.latched.descriptor_valid", valid ? "1" : "0");
    for (int n = 0; n < kRegionSlots; n++) StateSet("spi.latched.freg" + std::to_string(n), Hex(fregs[n]));
    StateSet("spi.latched.fracc", Hex(fracc));
  }
  // The denied grants are removed after the state was saved, so the saved value remains the
  // descriptor's own and clearing the key brings the grant back. With FRACC 0x0A0B, a deny_write
  // of 0x08 leaves 0x020B.
  fracc &= ~((uint32_t)KeyNumber("spi.deny_read") & 0xFF);
  fracc &= ~(((uint32_t)KeyNumber("spi.deny_write") & 0xFF) << 8);
  uint32_t *r = gSpi.regs;
  // The strap bit is inverted: set means the override is not asserted, and CheckAddress then
  // enforces the regions.
  r[kHsfsts / 4] = (valid ? kDescriptorValid : 0) | (KeyFlag("spi.strap_override") ? 0 : kStrapStatus) |
                   (KeyFlag("spi.lockdown") ? kLockDown : 0);
  r[kFracc / 4] = fracc;
  for (int n = 0; n < kRegionSlots; n++) r[kFreg0 / 4 + n] = fregs[n];
  // The primary region register repeats region 1, the region whose writes also need BIOS write
  // enable.
  r[kBfpreg / 4] = fregs[1];
}

// ------------------------------------------------------------ access rules

bool Protected(uint32_t address, bool write) {
  // Any one of the five ranges is enough to refuse the access. Both ends are inclusive: 0x87FF0500
  // refuses writes to pages 0x500 to 0x7FF, and allows reads because bit 15 is clear.
  for (int i = 0; i < 5; i++) {
    uint32_t pr = gSpi.regs[kPr0 / 4 + i];
    bool on = write ? (pr & (1u << 31)) != 0 : (pr & (1u << 15)) != 0;
    uint32_t page = address / 4096;
    if (on && FregBase(pr) <= page && page <= FregLimit(pr)) return true;
  }
  return false;
}

// Where regions overlap, the lowest number wins. The result is -1 for an address that no region
// covers.
int RegionOf(uint32_t address) {
  uint32_t page = address / 4096;
  for (int n = 0; n < kRegionSlots; n++) {
    uint32_t w = gSpi.regs[kFreg0 / 4 + n];
    if (FregLimit(w) >= FregBase(w) && FregBase(w) <= page && page <= FregLimit(w)) return n;
  }
  return -1;
}

// The controller's checks of one address of a host cycle: the status bit
// it ends with, or 0. Protections and regions go by 4 KiB page.
uint32_t CheckAddress(uint32_t a, bool write, uint32_t hsfsts) {
  // Protected ranges come first, so they hold even with the strap asserted or without a valid
  // descriptor. Those two cases skip only the region checks below.
  if (Protected(a, write)) return kCycleError;
  if (!(hsfsts & kDescriptorValid) || !(hsfsts & kStrapStatus)) return 0;
  int n = RegionOf(a);
  if (n < 0) return kAccessError;
  // FRACC has grant bits for regions 0 to 7 only, so higher regions pass without a grant check.
  if (n < 8) {
    // A write to region 1 tests bit 9 and a read of it bit 1.
    uint32_t grant = write ? 1u << (8 + n) : 1u << n;
    if (!(gSpi.regs[kFracc / 4] & grant)) return kAccessError;
  }
  // The BIOS region needs write enable on top of its grant. A refusal here is a cycle error, while
  // a missing grant is an access error.
  if (write && n == 1 && !(gSpi.biosControl & kBiosWriteEnable)) return kCycleError;
  return 0;
}

// The controller's checks of a host cycle over [first, last].
uint32_t CheckAccess(uint32_t first, uint32_t last, bool write) {
  uint32_t hsfsts = gSpi.regs[kHsfsts / 4];
  uint32_t bit = CheckAddress(first, write, hsfsts);
  if (bit == 0 && last / 4096 != first / 4096) bit = CheckAddress(last, write, hsfsts);
  return bit;
}

// Every condition that is set must match: with both a cycle number and an address, only that cycle
// fails, and only if it touches the address. The output bit is written only when the result is
// true.
bool InjectedError(int kind, uint32_t first, uint32_t last, uint32_t *bit) {
  Faults &f = gSpi.faults;
  // The error type and the repeat count only narrow a fault, so on their own they inject nothing.
  if (f.errorCycle == 0 && !f.errorAtAddress) return false;
  if (f.errorKind >= 0 && f.errorKind != kind) return false;
  if (f.errorCycle != 0 && f.errorCycle != gSpi.cycleCount) return false;
  if (f.errorAtAddress && (f.errorAddress < first || f.errorAddress > last)) return false;
  if (f.errorTimes != 0 && f.errorsGiven >= f.errorTimes) return false;
  // Only cycles that really fail are counted, so errorTimes limits failures and not attempts.
  f.errorsGiven++;
  *bit = f.errorAccess ? kAccessError : kCycleError;
  return true;
}

// ------------------------------------------------------------ cycles

void RunCycle(uint32_t control) {
  uint32_t type = (control >> 17) & 0xF;
  // The field holds the byte count less one: 0 moves 1 byte and 0x3F moves 64, exactly the size of
  // the FDATA block.
  uint32_t count = ((control >> 24) & 0x3F) + 1;
  uint32_t address = gSpi.regs[kFaddr / 4] & 0x07FFFFFF;
  // Types 3 and 4 are the 4 KiB and 64 KiB erases. A type without a model here becomes kOther,
  // which is counted and ends in a cycle error.
  int kind = type == 0 ? kRead : type == 2 ? kWrite : (type == 3 || type == 4) ? kErase : type == 6 ? kId : kOther;
  Faults &f = gSpi.faults;
  // This is tested before the new cycle is counted, so with a value of 3 the third cycle still
  // completes and the power fails when the fourth is started.
  if (f.powerLossCycle != 0 && gSpi.cycleCount >= f.powerLossCycle) {
    LogEvent("spi power lost after %llu cycles", (unsigned long long)gSpi.cycleCount);
    PlatformReset("power-loss");
  }
  gSpi.cycleCount++;
  gSpi.stats.cycles[kind]++;
  uint32_t &hsfsts = gSpi.regs[kHsfsts / 4];
  // A hung cycle counts in the statistics but sets neither done nor an error bit. From then on
  // WriteHsfsts starts no further cycle.
  if (f.hangCycle != 0 && gSpi.cycleCount == f.hangCycle) {
    gSpi.hung = true;
    hsfsts |= kInProgress;
    return;
  }
  uint32_t blockSize = type == 4 ? 65536 : 4096;
  // An erase covers the whole aligned block around the address: type 4 at 0x123456 erases 0x120000
  // to 0x12FFFF.
  uint32_t first = kind == kErase ? address & ~(blockSize - 1) : address;
  uint32_t last = kind == kErase ? first + blockSize - 1 : address + count - 1;
  uint32_t bit = 0;
  uint64_t ns = 0;
  // A byte view of the FDATA words, in which data[0] is the low byte of the first word on a
  // little-endian host.
  uint8_t *data = reinterpret_cast<uint8_t *>(&gSpi.regs[kFdata / 4]);
  // Injection comes before the access checks and replaces their result. Such a cycle moves no data
  // and takes no flash time.
  if (InjectedError(kind, first, last, &bit)) {
    // The cycle fails before it reaches the chip.
  } else if (kind == kRead) {
    bit = CheckAccess(first, last, false);
    if (bit == 0) {
      uint32_t size = FlashSize();
      // The comparison is written as a subtraction so that address + count need not be formed. The
      // first test keeps the subtraction from going below zero.
      if (address < size && count <= size - address) {
        memcpy(data, FlashData() + address, count);
      } else {
        // Bytes past the end of the flash read as 0xFF, like erased flash, and the cycle still
        // succeeds.
        for (uint32_t i = 0; i < count; i++) data[i] = address + i < size ? FlashData()[address + i] : 0xFF;
      }
      gSpi.stats.bytesRead += count;
      ns = kReadNsPer64 * count / 64;
    }
  } else if (kind == kWrite) {
    bit = CheckAccess(first, last, true);
    if (bit == 0) {
      // An ignored program still counts its bytes, takes its time and ends without an error, so
      // only reading the flash back reveals it.
      bool ignored = f.writeIgnored && f.writeIgnoredAddress >= first && f.writeIgnoredAddress <= last;
      // A page program wraps within its 256-byte page.
      for (uint32_t i = 0; i < count && !ignored; i++) {
        // Four bytes at 0x1FE go to 0x1FE, 0x1FF, 0x100 and 0x101.
        uint32_t a = (address & ~0xFFu) | ((address + i) & 0xFF);
        FlashProgram(a, &data[i], 1);
      }
      gSpi.stats.bytesProgrammed += count;
      ns = kProgramNsPer64 * count / 64;
    }
  } else if (kind == kErase) {
    bit = CheckAccess(first, last, true);
    if (bit == 0) {
      bool ignored = f.eraseIgnored && f.eraseIgnoredAddress >= first && f.eraseIgnoredAddress <= last;
      if (!ignored) FlashErase(first, blockSize);
      // Erased blocks are counted in 4 KiB units, so a 64 KiB erase adds 16 and takes 16 times as
      // long.
      gSpi.stats.erasedBlocks += blockSize / 4096;
      ns = kEraseNsPer4K * (blockSize / 4096);
    }
  } else if (kind == kId) {
    // The counter runs down, so after the first N failures id reads succeed again.
    if (f.idFail != 0) {
      f.idFail--;
      bit = kCycleError;
    } else {
      // The chips lie end to end in the address space, and FADDR selects the one whose id is
      // returned. An address beyond the last chip leaves 0xFFFFFF.
      uint32_t id = 0xFFFFFF, start = 0;
      for (int i = 0; i < ChipCount(); i++) {
        if (address >= start && address < start + ChipAt(i).size) id = ChipAt(i).id;
        start += ChipAt(i).size;
      }
      // The id goes out with its top byte first: 0x123456 leaves 12 34 56 FF in FDATA.
      data[0] = (uint8_t)(id >> 16);
      data[1] = (uint8_t)(id >> 8);
      data[2] = (uint8_t)id;
      data[3] = 0xFF;
      ns = kIdNs;
    }
  } else {
    bit = kCycleError;
  }
  gSpi.stats.flashTimeNs += ns;
  if (ns) AdvanceNanoseconds(ns);
  // Done is set on failure too, beside the error bit, so software that waits for done stops
  // waiting in both cases.
  hsfsts |= kDone | bit;
}

// The low half is status, where a written 1 clears or locks, and the high half is control, stored
// as written except for the go bit. One write can clear old status and start a cycle: 0x3F010007
// clears the three result bits and reads 64 bytes.
void WriteHsfsts(uint32_t value) {
  uint32_t &hsfsts = gSpi.regs[kHsfsts / 4];
  uint32_t status = hsfsts & 0xFFFF;
  status &= ~(value & kW1c);
  // Lock-down can only be set here. It takes a Reset with spi.lockdown off to clear it.
  if (value & kLockDown) status |= kLockDown;
  uint32_t control = value & 0xFFFF0000u & ~kGo;
  // The word must be stored before RunCycle, which adds its result bits to this same register.
  hsfsts = control | status;
  if ((value & kGo) && !gSpi.hung) RunCycle(value);
}

bool Locked() { return (gSpi.regs[kHsfsts / 4] & kLockDown) != 0; }

// The address and the 16 data words stay writable under lock-down, since cycles need them. Writes
// to registers not named here, such as the region registers and FRACC, are dropped silently.
// HSFSTS never gets here, as WriteRegisters sends it to WriteHsfsts.
bool Writable(uint32_t reg) {
  if (reg == kFaddr || (reg >= kFdata && reg < kFdata + 64)) return true;
  if (reg == kPreopOptype || reg == kOpmenu || reg == kOpmenu + 4 || reg == kLvscc || reg == kUvscc ||
      (reg >= kPr0 && reg < kPr0 + 20))
    return !Locked();
  return false;
}

uint64_t ReadRegisters(uint64_t offset, int size) {
  uint32_t reg = (uint32_t)offset & ~3u;
  if (reg == kHsfsts) {
    // Without this step, simulated time would stand still in a loop that only polls the status,
    // and a timeout measured by that clock could not expire.
    if (gSpi.hung || gSpi.faults.busy) AdvanceNanoseconds(kHungPollNs);
  }
  if (size == 4 && (offset & 3) == 0 && reg != kHsfsts) return gSpi.regs[reg / 4];
  // An access within one register (how software polls the status): one word.
  uint32_t shift = 8 * ((uint32_t)offset & 3);
  if (size < 8 && shift + 8 * (uint32_t)size <= 32) {
    uint32_t word = gSpi.regs[reg / 4];
    // The busy fault is added to the value read and not to the stored register, so cycles still
    // run and record their results underneath.
    if (reg == kHsfsts && gSpi.faults.busy) word |= kInProgress;
    // A one-byte read at offset 0x05 shifts by 8 and returns bits 15:8 of HSFSTS.
    return (word >> shift) & (uint32_t)((1ull << (8 * size)) - 1);
  }
  uint64_t value = 0;
  // What is left spans registers and is put together byte by byte: eight bytes at 0x08 return
  // FADDR in the low half and the next word in the high half.
  for (int i = 0; i < size; i++) {
    uint32_t at = (uint32_t)offset + i;
    uint32_t word = gSpi.regs[at / 4];
    if ((at & ~3u) == kHsfsts && gSpi.faults.busy) word |= kInProgress;
    value |= (uint64_t)((word >> (8 * (at % 4))) & 0xFF) << (8 * i);
  }
  return value;
}

void WriteRegisters(uint64_t offset, int size, uint64_t value) {
  if (size == 4 && (offset & 3) == 0) {
    uint32_t reg = (uint32_t)offset;
    if (reg == kHsfsts)
      WriteHsfsts((uint32_t)value);
    else if (Writable(reg))
      gSpi.regs[reg / 4] = (uint32_t)value;
    return;
  }
  // Each register touched gets one merged write, with the bytes outside the access taken from its
  // present value. Two bytes written at 0x13 land in bits 31:24 of the first FDATA word and bits
  // 7:0 of the second.
  for (int i = 0; i < size;) {
    uint32_t at = (uint32_t)offset + i;
    uint32_t reg = at & ~3u;
    // The bytes of this register that the access covers.
    uint32_t word = gSpi.regs[reg / 4];
    while (i < size && ((uint32_t)offset + i) / 4 * 4 == reg) {
      uint32_t shift = 8 * (((uint32_t)offset + i) % 4);
      word = (word & ~(0xFFu << shift)) | (uint32_t)((value >> (8 * i)) & 0xFF) << shift;
      i++;
    }
    if (reg == kHsfsts)
      WriteHsfsts(word);
    else if (Writable(reg))
      gSpi.regs[reg / 4] = word;
  }
}

// ------------------------------------------------------------ PCI function

uint32_t ConfigRead(PciFunction *f, uint16_t offset, int size) {
  // The BAR and the BIOS control register live in gSpi, so they are laid over a copy of the config
  // space. The bytes stored in f->config at those offsets are never what software reads.
  uint8_t bytes[4096];
  memcpy(bytes, f->config, sizeof bytes);
  PutLe32(bytes + kBarOffset, gSpi.bar);
  PutLe32(bytes + kBiosControl, gSpi.biosControl);
  uint32_t v = 0;
  for (int i = 0; i < size; i++) v |= (uint32_t)bytes[offset + i] << (8 * i);
  return v;
}

void ConfigWrite(PciFunction *f, uint16_t offset, int size, uint32_t value) {
  // Going byte by byte handles every access size alike. Bytes outside the command register and the
  // BIOS control byte are ignored, so software cannot move the BAR.
  for (int i = 0; i < size; i++) {
    uint16_t at = (uint16_t)(offset + i);
    uint8_t b = (uint8_t)(value >> (8 * i));
    if (at == kBiosControl) {
      // Lock enable is set once; with it set, write enable stays off.
      uint32_t lock = (gSpi.biosControl | b) & kBiosLockEnable;
      // Writing 0x01 to a clear register turns write enable on. Writing 0x02 then sets the lock
      // and drops the enable, and a later 0x01 leaves the lock set and the enable off.
      uint32_t enable = lock ? 0 : (b & kBiosWriteEnable);
      gSpi.biosControl = (gSpi.biosControl & ~0xFFu) | (b & ~(kBiosWriteEnable | kBiosLockEnable)) | lock | enable;
    } else if (at >= 0x04 && at < 0x06) {
      f->config[at] = b;  // command register
    }
  }
}

// ------------------------------------------------------------ faults

bool OptionalAddress(const char *key, uint32_t *address) {
  // The result is itself the on/off switch of the fault, so that address 0 can be named. The
  // output is left alone when the result is false.
  std::string text = KeyText(key);
  uint64_t v;
  if (text.empty() || !ParseNumber(text, &v)) return false;
  *address = (uint32_t)v;
  return true;
}

const char *CheckOptionalAddress(const std::string &value) {
  uint64_t v;
  // The limit is the 27-bit address mask of RunCycle, since a higher address could never match a
  // cycle.
  return value.empty() || (ParseNumber(value, &v) && v <= 0x07FFFFFF) ? nullptr : "is not a flash address";
}

void LoadFaults() {
  Faults &f = gSpi.faults;
  // Starting from defaults also zeroes errorsGiven, so the limit on injected errors begins anew
  // after each Reset.
  f = Faults{};
  f.errorAccess = KeyText("fault.spi.error") == "ael";
  f.errorCycle = KeyNumber("fault.spi.error_cycle");
  f.errorAtAddress = OptionalAddress("fault.spi.error_address", &f.errorAddress);
  std::string type = KeyText("fault.spi.error_type");
  // The text "any" matches no kind name, which leaves errorKind at -1.
  for (int k = 0; k < kKinds; k++)
    if (type == kKindNames[k]) f.errorKind = k;
  f.errorTimes = KeyNumber("fault.spi.error_times");
  f.hangCycle = KeyNumber("fault.spi.hang_cycle");
  f.busy = KeyFlag("fault.spi.busy");
  f.idFail = KeyNumber("fault.spi.id_fail");
  f.eraseIgnored = OptionalAddress("fault.spi.erase_ignored", &f.eraseIgnoredAddress);
  f.writeIgnored = OptionalAddress("fault.spi.write_ignored", &f.writeIgnoredAddress);
  f.powerLossCycle = KeyNumber("fault.spi.power_loss_cycle");
}

// ------------------------------------------------------------ device hooks

void Declare() {
  FlashDeclare();
  // The registers latched from the descriptor, kept until the next reset.
  DeclareState("spi.latched.flash_size", StateUpTo(0xFFFFFFFF));
  DeclareState("spi.latched.descriptor_valid", StateFlag());
  DeclareState("spi.latched.fracc", StateUpTo(0xFFFFFFFF));
  for (int n = 0; n < kRegionSlots; n++)
    DeclareState(("spi.latched.freg" + std::to_string(n)).c_str(), StateUpTo(0xFFFFFFFF));
  DeclareKey("spi.bar", KeyType::Number, "0xFE010000",
             "base address of the SPI controller's registers (the memory BAR of 0:13.2), 4 KiB aligned");
  // Alignment keeps the low 12 bits of the base clear, so Reset can OR spi.bar_flags into them
  // without changing the address.
  CheckKey("spi.bar", [](const std::string &value) -> const char * {
    uint64_t n;
    return ParseNumber(value, &n) && n % 4096 == 0 && n != 0 && n < 0x100000000ull ? nullptr
                                                                                   : "is not a 4 KiB aligned address below 4 GiB";
  });
  DeclareKey("spi.bar_flags", KeyType::Number, "0", "flag bits 3:0 that the BAR register reads with its address");
  LimitKey("spi.bar_flags", 0, 15);
  DeclareKey("spi.bios_lock", KeyType::Flag, "0",
             "1: lock enable of the BIOS control register is set, so BIOS write enable cannot be set");
  DeclareKey("spi.strap_override", KeyType::Flag, "0",
             "1: the descriptor override strap is asserted (HSFSTS bit 13 reads 0; region access is not enforced)");
  DeclareKey("spi.lockdown", KeyType::Flag, "1",
             "1: the firmware locked the controller's registers (HSFSTS bit 15): protected ranges, opcode menu "
             "and VSCC registers ignore writes");
  for (int i = 0; i < 5; i++) {
    // The array is static so that the strings behind the c_str() pointers outlive this function.
    static std::string names[5];
    names[i] = "spi.protected_range" + std::to_string(i);
    DeclareKey(names[i].c_str(), KeyType::Number, "0",
               "raw value of protected range register i: base bits 14:0, limit bits 30:16 (4 KiB units), bit 15 "
               "read protection, bit 31 write protection");
    LimitKey(names[i].c_str(), 0, 0xFFFFFFFF);
  }
  DeclareKey("spi.deny_read", KeyType::Number, "0",
             "regions (bit n: region n, 0 to 7) whose host read grant is withdrawn from what the descriptor gave");
  LimitKey("spi.deny_read", 0, 0xFF);
  DeclareKey("spi.deny_write", KeyType::Number, "0",
             "regions (bit n: region n, 0 to 7) whose host write grant is withdrawn from what the descriptor gave");
  LimitKey("spi.deny_write", 0, 0xFF);

  DeclareKey("fault.spi.error", KeyType::Text, "fcerr",
             "the error an injected cycle failure ends with: fcerr (cycle error) or ael (access error)");
  CheckKey("fault.spi.error", [](const std::string &value) -> const char * {
    return value == "fcerr" || value == "ael" ? nullptr : "is not fcerr or ael";
  });
  DeclareKey("fault.spi.error_cycle", KeyType::Number, "0", "the Nth cycle of the run fails (0: none)");
  DeclareKey("fault.spi.error_address", KeyType::Text, "",
             "cycles that touch this flash address fail (empty: none)");
  CheckKey("fault.spi.error_address", CheckOptionalAddress);
  DeclareKey("fault.spi.error_type", KeyType::Text, "any",
             "the cycles the two keys above apply to: any, read, write, erase or id");
  CheckKey("fault.spi.error_type", [](const std::string &value) -> const char * {
    if (value == "any") return nullptr;
    for (const char *k : kKindNames)
      if (value == k) return nullptr;
    return "is not any, read, write, erase or id";
  });
  DeclareKey("fault.spi.error_times", KeyType::Number, "0",
             "how many cycles the injected failure hits before cycles succeed again (0: every one)");
  DeclareKey("fault.spi.hang_cycle", KeyType::Number, "0",
             "the Nth cycle of the run never completes: the controller stays in progress (0: none)");
  DeclareKey("fault.spi.busy", KeyType::Flag, "0", "1: the cycle-in-progress bit stays set");
  DeclareKey("fault.spi.id_fail", KeyType::Number, "0", "the first N JEDEC id reads of the run fail");
  DeclareKey("fault.spi.erase_ignored", KeyType::Text, "",
             "erases of the block holding this address complete without erasing (empty: none)");
  CheckKey("fault.spi.erase_ignored", CheckOptionalAddress);
  DeclareKey("fault.spi.write_ignored", KeyType::Text, "",
             "program cycles that cover this address complete without programming (empty: none)");
  CheckKey("fault.spi.write_ignored", CheckOptionalAddress);
  DeclareKey("fault.spi.power_loss_cycle", KeyType::Number, "0",
             "the power fails after N cycles of the run: the run ends there as by a reset (0: never)");
  DeclareKey("fault.spi.pciexbar_high", KeyType::Number, "0",
             "value that the high dword of the host bridge's configuration window register (0x64) reads");
  LimitKey("fault.spi.pciexbar_high", 0, 0xFFFFFFFF);
  DeclareKey("fault.spi.pciexbar_reserved", KeyType::Flag, "0",
             "1: the window size field of the host bridge's register 0x60 reads the reserved value 3");
}

// The controller as a reset leaves it: the descriptor latched, the
// registers the firmware sets up.
void Reset() {
  // The order matters: the assignment clears everything, so the faults and the latched registers
  // must come after it. The counts and the cycle number restart from zero too. The lines below
  // store into regs directly, so the lock-down bit that Latch may have set does not block them.
  gSpi = Controller{};
  LoadFaults();
  Latch();
  uint32_t *r = gSpi.regs;
  for (int i = 0; i < 5; i++)
    r[kPr0 / 4 + i] = (uint32_t)KeyNumber(("spi.protected_range" + std::to_string(i)).c_str());
  // The opcode menu and VSCC values the firmware leaves behind.
  r[kPreopOptype / 4] = 0x0000 << 16 | 0x5006;
  r[kOpmenu / 4] = 0x05200302u;  // 02 program, 03 read, 20 erase 4 KiB, 05 read status
  r[kOpmenu / 4 + 1] = 0x0BD8019Fu;  // 9F read id, 01 write status, D8 erase 64 KiB, 0B fast read
  r[kLvscc / 4] = 0x00002005;
  r[kUvscc / 4] = 0x00002005;
  gSpi.bar = (uint32_t)KeyNumber("spi.bar") | (uint32_t)KeyNumber("spi.bar_flags");
  // With the lock set from the start, ConfigWrite never lets write enable come on, so CheckAddress
  // refuses writes to region 1 wherever it enforces regions.
  gSpi.biosControl = KeyFlag("spi.bios_lock") ? kBiosLockEnable : 0;
}

void PowerOn() {
  // The flash has to come up first, because Reset may read the descriptor from it through Latch.
  FlashPowerOn();
  Reset();
  PciFunction *f;
  {
    PlacedBy placed("the SPI controller");
    f = AddPciFunction(kBus, kDevice, kFunction);
  }
  PutConfig16(f, 0x00, 0x8086);
  PutConfig16(f, 0x02, 0x5AA4);
  PutConfig16(f, 0x04, 0x0006);
  f->config[0x0A] = 0x80;  // serial bus controller, other
  f->config[0x0B] = 0x0C;
  // Both hooks keep the pointer f, so the PCI function must live as long as they can be called.
  f->onRead = [f](uint16_t offset, int size) { return ConfigRead(f, offset, size); };
  f->onWrite = [f](uint16_t offset, int size, uint32_t value) { ConfigWrite(f, offset, size, value); };
  // Every register but the status word reads back as stored.
  static uint64_t plain[kWindowSize / 4 / 64];
  // One bit for each register, 1024 bits in 16 words. HSFSTS is register 1, so bit 1 of the first
  // word is cleared: its reads must go through ReadRegisters, which moves the clock and adds the
  // busy bit.
  memset(plain, 0xFF, sizeof plain);
  plain[kHsfsts / 4 / 64] &= ~(1ull << (kHsfsts / 4 % 64));
  AccessHandler handler{ReadRegisters, WriteRegisters};
  handler.words = gSpi.regs;
  handler.plainReads = plain;
  handler.plainCount = kWindowSize / 4;
  {
    PlacedBy placed("spi.bar");
    // The window is mapped at the address alone, while the BAR register reads it with the flag
    // bits added.
    MapMemory((uint64_t)KeyNumber("spi.bar"), kWindowSize, std::move(handler));
  }

  if (PciFunction *host = FindPciFunction(0, 0, 0, 0)) {
    // A zero key leaves the bridge's own value in place.
    if (KeyNumber("fault.spi.pciexbar_high") != 0)
      PutConfig32(host, kPciExBarHigh, (uint32_t)KeyNumber("fault.spi.pciexbar_high"));
    // The size field is bits 2:1, so ORing in 3u << 1, or 0x06, makes it read 3 whatever it held.
    if (KeyFlag("fault.spi.pciexbar_reserved")) host->config[kPciExBarLow] |= 3u << 1;
  }
}

void PowerOff() {
  FlashPowerOff();
  const Stats &s = gSpi.stats;
  // A run without any cycle writes no line to the log.
  uint64_t cycles = 0;
  for (uint64_t c : s.cycles) cycles += c;
  if (cycles != 0)
    LogEvent("spi cycles read=%llu write=%llu erase=%llu id=%llu other=%llu bytes_read=%llu "
             "bytes_programmed=%llu erased_blocks=%llu flash_time_us=%llu",
             (unsigned long long)s.cycles[kRead], (unsigned long long)s.cycles[kWrite],
             (unsigned long long)s.cycles[kErase], (unsigned long long)s.cycles[kId],
             (unsigned long long)s.cycles[kOther], (unsigned long long)s.bytesRead,
             (unsigned long long)s.bytesProgrammed, (unsigned long long)s.erasedBlocks,
             (unsigned long long)(s.flashTimeNs / 1000));
  // After a reset the controller reads the descriptor afresh.
  for (const std::string &e : Events()) {
    // One reset event is enough to drop the latched state, so the search stops there. The next
    // Latch then derives everything from the flash as it is by then.
    if (e.compare(0, 6, "reset ") == 0) {
      for (const std::string &k : {std::string("spi.latched.flash_size"), std::string("spi.latched.descriptor_valid"),
                                   std::string("spi.latched.fracc")})
        StateErase(k);
      for (int n = 0; n < kRegionSlots; n++) StateErase("spi.latched.freg" + std::to_string(n));
      break;
    }
  }
}

}  // namespace

// Erasing the size alone is enough, since Latch then derives and overwrites the other saved
// values. Faults, counts and registers start over as well, while the PCI function and the memory
// mapping stay.
void Relatch() {
  StateErase("spi.latched.flash_size");
  Reset();
}

// The values are matched to CycleCounts by position, so their order here must follow the order of
// its fields.
CycleCounts Counts() {
  const Stats &s = gSpi.stats;
  return CycleCounts{s.cycles[kRead], s.cycles[kWrite], s.cycles[kErase], s.cycles[kId], s.cycles[kOther],
                     s.bytesRead,     s.bytesProgrammed, s.erasedBlocks,  s.flashTimeNs};
}

// This is the live array and not a copy. Stores through it bypass the lock-down check and start no
// cycle, and the pointer stays good across Relatch.
uint32_t *ControllerRegisters() { return gSpi.regs; }

namespace {

// The constructor runs during static initialisation and hands over the three hooks, so nothing in
// this file calls them directly.
DeviceRegistrar registrar(Device{"spi", Declare, PowerOn, PowerOff});

}  // namespace
}  // namespace spi
}  // namespace sim
