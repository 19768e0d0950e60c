// The simulated network adapter's register window with the stores behind it:
// a serial flash driven over bit-banged clock, chip-select, data-out and
// data-in lines; the same flash behind software-sequencing registers
// (command, address, data, byte count, done and busy bits); and a word
// EEPROM. Busy times run on the virtual clock. The flash window (parallel
// part or the serial part mapped for reading) is in nic_flash_parallel.cpp.
#include "platform/sim/nic_flash.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>

#include "platform/sim/board.h"
#include "platform/sim/nic/model.h"

namespace sim {
namespace nicflash {
namespace {

// Times are nanoseconds of the virtual clock, kept as deadlines (busyUntil, readyAt). Nothing is
// scheduled: a busy state ends when a later access finds the clock at or past its deadline.
constexpr uint64_t kNsPerUs = 1000;
constexpr uint64_t kNsPerMs = 1000 * 1000;

// Serial flash commands the chip answers.
constexpr uint8_t kWriteStatus = 0x01, kPageProgram = 0x02, kRead = 0x03, kWriteDisable = 0x04;
constexpr uint8_t kReadStatus = 0x05, kWriteEnable = 0x06, kFastRead = 0x0B, kReadId15 = 0x15;
constexpr uint8_t kEnableStatusWrite = 0x50, kReadId90 = 0x90, kJedecId = 0x9F, kReadIdAB = 0xAB;
constexpr uint8_t kAaiProgram = 0xAF;
// The protection mask 0x3C covers bits 5:2. Busy and write-enable are not stored in the status
// byte; StatusNow adds them on each read.
constexpr uint8_t kStatusBusy = 0x01, kStatusWel = 0x02, kStatusProtect = 0x3C, kStatusLock = 0x80;
// Must stay a power of two, because the page program splits addresses with kPageSize - 1 as a
// mask.
constexpr uint32_t kPageSize = 256;
constexpr uint64_t kAaiByteNs = 10 * kNsPerUs;
constexpr uint64_t kMinimumProgramNs = 1 * kNsPerUs;
constexpr uint64_t kStatusWriteNs = 1 * kNsPerMs;

// The erase opcodes fall into groups because the group picks the erased size: smallSector here,
// largeSector for the next, the entire array for the chip erase.
bool IsSmallErase(uint8_t op) { return op == 0x20 || op == 0xD7 || op == 0xDB; }
bool IsLargeErase(uint8_t op) { return op == 0x52 || op == 0xD8; }
bool IsChipErase(uint8_t op) { return op == 0x60 || op == 0x62 || op == 0xC7; }

// Software-sequencing control register.
constexpr uint32_t kFlswAccepted = 1u << 28, kFlswBusy = 1u << 29, kFlswDone = 1u << 30, kFlswClear = 1u << 31;
// The command sits in bits 27:24 above a 24-bit byte address, so 0x02012000 is an erase at
// 0x12000.
constexpr uint32_t kFlswCommandShift = 24, kFlswAddressMask = 0xFFFFFF;
// The erase must stay the highest command number, since FlswIssue accepts a command by testing it
// against kFlswErase.
constexpr uint32_t kFlswRead = 0, kFlswWrite = 1, kFlswErase = 2;
// The software-sequencing erase has this fixed size, whatever smallSector is set to.
constexpr uint32_t kFlswSector = 0x1000;
constexpr uint64_t kFlswDwordNs = 1 * kNsPerUs;

// Zeroed by PowerOn and by ResetCounters, and read by PowerOff for its summary.
Counters gCount;
bool gPresent;
// Set by PowerOn when the adapter is present; without one it keeps its earlier value, so check
// Present first.
uint64_t gRegisterBase;

// The serial flash as one state machine. The configuration comes from the keys at power-on, the
// chip state lasts from command to command, and the bus state is mostly started afresh by each
// chip select. Lines feeds it bits, ByteIn collects them into command and picks an answer, and
// EndCommand carries out what changes the chip.
struct SerialChip {
  // configuration
  uint32_t jedec = 0;
  uint16_t legacyId = 0xFFFF, id15 = 0xFFFF;
  // 0 turns the erases of that group off: EndCommand then leaves the array and the busy time alone
  // but still uses up the write enable.
  uint32_t smallSector = 0, largeSector = 0;
  bool aai = false;
  uint64_t programNs = 0, eraseNs = 0, chipEraseNs = 0;
  bool stuckBusy = false, idAllOnes = false, writeLost = false;
  std::vector<uint8_t> array;
  // chip state
  uint8_t status = 0;  // block protection and lock bits only
  // wel is the latch set by the write enable command. statusWriteEnabled is a separate permission
  // that opens the status register alone, not programs or erases.
  bool wel = false, statusWriteEnabled = false;
  uint64_t busyUntil = 0;
  // Set once a first 0xAF command has given an address; from then on each 0xAF command carries one
  // data byte for aaiAddress. The write disable command ends the run.
  bool aaiActive = false;
  uint32_t aaiAddress = 0;
  // bus state
  bool selected = false, clock = false, dataIn = true;
  // Bits of the current byte received so far, 0 to 7. A value other than 0 at deselect means the
  // command was cut inside a byte.
  int bitCount = 0;
  uint8_t shift = 0;
  std::vector<uint8_t> command;
  // Decided on the opcode byte and kept until the next select, so a command begun while the chip
  // was busy stays ignored even if the busy time runs out before it ends.
  bool ignored = false;
  // response shifted out on falling clock edges
  int responseKind = 0;  // 0 none, else the opcode that answers
  uint32_t responseAddress = 0;
  // Counts answer bytes since the opcode or address was complete; it is 64 bits wide so that a
  // long read can run on, with Wrap folding the address.
  uint64_t responseIndex = 0;
  uint8_t outByte = 0;
  // The next bit of outByte to drive, from 7 down to 0; -1 means the next falling edge must first
  // fetch a new byte.
  int outBit = -1;
  bool dataOut = true;  // the line the chip drives; pulled up when it does not
};
SerialChip gChip;

// The fault flag overrides the clock, so with stuckBusy set the chip answers nothing but the
// status read.
bool Busy() { return gChip.stuckBusy || NowNanoseconds() < gChip.busyUntil; }

uint8_t StatusNow() {
  uint8_t s = gChip.status;
  if (gChip.wel) s |= kStatusWel;
  if (Busy()) s |= kStatusBusy;
  return s;
}

// Addresses past the end fold back to the start: with a 0x100000-byte array, 0x100010 reaches
// 0x10. The array must not be empty; the size key's lower limit of 0x1000 ensures that.
uint32_t Wrap(uint64_t address) { return (uint32_t)(address % gChip.array.size()); }

// Programming ANDs into the array: 0xF0 over 0x3C leaves 0x30, and bits come back to 1 only
// through Erase. The byte is counted even when the fault drops it, as the command did take place.
void Program(uint32_t address, uint8_t value) {
  ++gCount.programmedBytes;
  if (!gChip.writeLost) gChip.array[Wrap(address)] &= value;  // programming only clears bits
}

// Rounds down to the sector that holds the address: 0x12345 with size 0x1000 clears 0x12000 to
// 0x12FFF. The size must not be 0, because it divides. Division rather than a mask keeps this
// right for sector sizes that are not powers of two.
void Erase(uint32_t address, uint32_t size) {
  ++gCount.erases;
  uint32_t start = address / size * size;
  for (uint64_t i = start; i < (uint64_t)start + size && i < gChip.array.size(); ++i) gChip.array[i] = 0xFF;
}

// The address is sent high byte first after the opcode. The caller must have checked that at least
// four bytes arrived.
uint32_t Address24(const std::vector<uint8_t> &c) { return (uint32_t)c[1] << 16 | (uint32_t)c[2] << 8 | c[3]; }

// The next byte of the current command's answer.
uint8_t ResponseByte() {
  uint64_t i = gChip.responseIndex++;
  switch (gChip.responseKind) {
    case kReadStatus:
      // Evaluated afresh for each byte, so a host can hold the chip selected and poll until the
      // busy bit drops.
      return StatusNow();
    case kJedecId: {
      if (gChip.idAllOnes || i >= 3) return 0xFF;
      // High byte first: 0x1F4501 goes out as 0x1F, 0x45, 0x01, and further bytes read 0xFF.
      return (uint8_t)(gChip.jedec >> (16 - 8 * i));
    }
    case kReadId90:
    case kReadIdAB:
      if (gChip.idAllOnes) return 0xFF;
      // The two ID bytes alternate for as long as the host clocks; the address sent with the
      // command does not change their order.
      return (uint8_t)(i % 2 == 0 ? gChip.legacyId >> 8 : gChip.legacyId);
    case kReadId15:
      if (gChip.idAllOnes) return 0xFF;
      return (uint8_t)(i % 2 == 0 ? gChip.id15 >> 8 : gChip.id15);
    case kRead:
    case kFastRead:
      return gChip.array[Wrap(gChip.responseAddress + i)];
  }
  return 0xFF;
}

// A whole byte arrived from the host.
void ByteIn(uint8_t byte) {
  gChip.command.push_back(byte);
  size_t n = gChip.command.size();
  uint8_t op = gChip.command[0];
  if (n == 1) {
    // A busy chip answers only the status read.
    gChip.ignored = op != kReadStatus && Busy();
    if (gChip.ignored) return;
    if (op == kReadStatus || op == kJedecId || op == kReadId15) {
      gChip.responseKind = op;
      gChip.responseIndex = 0;
    }
    return;
  }
  if (gChip.ignored) return;
  // A plain read answers after the opcode and three address bytes; the fast read waits for one
  // dummy byte more, hence 5.
  if ((op == kRead && n == 4) || (op == kFastRead && n == 5)) {
    gChip.responseKind = op;
    gChip.responseAddress = Address24(gChip.command);
    gChip.responseIndex = 0;
  } else if ((op == kReadId90 || op == kReadIdAB) && n == 4) {
    gChip.responseKind = op;
    gChip.responseIndex = 0;
  }
}

// Chip select went high: commands that change the chip take effect now.
void EndCommand() {
  std::vector<uint8_t> c;
  c.swap(gChip.command);
  bool whole = gChip.bitCount == 0;  // a command cut inside a byte is dropped
  gChip.bitCount = 0;
  gChip.responseKind = 0;
  gChip.outBit = -1;
  gChip.dataOut = true;
  if (c.empty() || gChip.ignored || !whole) return;
  uint8_t op = c[0];
  // The one gate for programs and erases over the lines: the write enable must be set and bits 5:2
  // of the status clear.
  bool writable = gChip.wel && (gChip.status & kStatusProtect) == 0 && !gChip.stuckBusy;
  if (op == kWriteEnable) {
    gChip.wel = true;
  } else if (op == kWriteDisable) {
    gChip.wel = false;
    gChip.aaiActive = false;
  } else if (op == kEnableStatusWrite) {
    gChip.statusWriteEnabled = true;
  } else if (op == kWriteStatus && c.size() >= 2) {
    if (gChip.wel || gChip.statusWriteEnabled) {
      // Busy and write-enable bits in the sent value are masked off: writing 0xFF stores 0xBC.
      gChip.status = c[1] & (kStatusProtect | kStatusLock);
      gChip.busyUntil = NowNanoseconds() + kStatusWriteNs;
    }
    // Both permissions are spent by the attempt, whether or not it was allowed, so each status
    // write needs a new enable.
    gChip.wel = false;
    gChip.statusWriteEnabled = false;
  } else if (op == kPageProgram && c.size() >= 5) {
    if (writable) {
      // The page buffer wraps: bytes past the page's end go to its start,
      // and a later byte for one address replaces an earlier one.
      uint32_t address = Address24(c);
      // Example: a program at 0x1FE with four data bytes has page 0x100 and fills columns 0xFE,
      // 0xFF, 0x00 and 0x01, so the last two land at 0x100 and 0x101 and not in the next page.
      uint32_t page = address & ~(kPageSize - 1);
      uint8_t buffer[kPageSize];
      // Marks the columns that were sent, so that the others are neither programmed nor counted in
      // the busy time. A column sent twice counts once.
      bool loaded[kPageSize] = {};
      memset(buffer, 0xFF, sizeof buffer);
      for (size_t k = 5 - 1; k < c.size(); ++k) {
        uint32_t column = (uint32_t)((address + (k - 4)) & (kPageSize - 1));
        buffer[column] = c[k];
        loaded[column] = true;
      }
      uint32_t bytes = 0;
      for (uint32_t column = 0; column < kPageSize; ++column) {
        if (!loaded[column]) continue;
        Program(page + column, buffer[column]);
        ++bytes;
      }
      // Programming time grows with the bytes programmed.
      uint64_t busy = gChip.programNs * bytes / kPageSize;
      // With 700 µs for a whole page, 16 bytes take 700000 * 16 / 256 = 43750 ns. The minimum
      // keeps a busy time even when the key is 0.
      gChip.busyUntil = NowNanoseconds() + (busy > kMinimumProgramNs ? busy : kMinimumProgramNs);
    }
    // The write enable is used up even if protection refused the program, so the host must send it
    // again before the next one.
    gChip.wel = false;
  } else if (op == kAaiProgram && gChip.aai) {
    // The opening command carries a three-byte address and the first data byte. It leaves wel set,
    // unlike the page program.
    if (!gChip.aaiActive && c.size() >= 5 && writable) {
      Program(Address24(c), c[4]);
      gChip.aaiAddress = Address24(c) + 1;
      gChip.aaiActive = true;
      gChip.busyUntil = NowNanoseconds() + kAaiByteNs;
    } else if (gChip.aaiActive && c.size() >= 2 && !gChip.stuckBusy) {
      // Later commands need the opcode and one byte. The address counts on without a limit and
      // Program folds it into the array.
      Program(gChip.aaiAddress++, c[1]);
      gChip.busyUntil = NowNanoseconds() + kAaiByteNs;
    }
  } else if (IsChipErase(op)) {
    if (writable) {
      Erase(0, (uint32_t)gChip.array.size());
      gChip.busyUntil = NowNanoseconds() + gChip.chipEraseNs;
    }
    gChip.wel = false;
  } else if ((IsSmallErase(op) || IsLargeErase(op)) && c.size() >= 4) {
    uint32_t size = IsSmallErase(op) ? gChip.smallSector : gChip.largeSector;
    if (writable && size != 0) {
      Erase(Address24(c), size);
      gChip.busyUntil = NowNanoseconds() + gChip.eraseNs;
    }
    gChip.wel = false;
  }
}

// Lines as the host drives them: select is active low; the chip samples
// data on the rising clock edge and shifts its answer out on the falling.
void Lines(bool selectLevel, bool clock, bool dataIn) {
  gChip.dataIn = dataIn;
  bool select = !selectLevel;
  // A new selection drops whatever was left of the old transfer. Latches such as wel and aaiActive
  // are kept, since they span commands.
  if (select && !gChip.selected) {
    gChip.selected = true;
    ++gCount.spiCommands;
    gChip.command.clear();
    gChip.bitCount = 0;
    gChip.ignored = false;
    gChip.responseKind = 0;
    gChip.outBit = -1;
    gChip.dataOut = true;
  }
  if (gChip.selected && clock != gChip.clock) {
    if (clock) {
      // Bits arrive high bit first. The data level of this same call is sampled, so a host may set
      // the data bit and raise the clock in one register write.
      gChip.shift = (uint8_t)(gChip.shift << 1 | (dataIn ? 1 : 0));
      if (++gChip.bitCount == 8) {
        gChip.bitCount = 0;
        ByteIn(gChip.shift);
      }
    } else if (gChip.responseKind != 0) {
      // A byte is fetched when its first bit is due, not earlier, so the status shows the busy
      // state at that moment. After bit 0, outBit is back at -1 and asks for the next byte.
      if (gChip.outBit < 0) {
        gChip.outByte = ResponseByte();
        gChip.outBit = 7;
      }
      gChip.dataOut = (gChip.outByte >> gChip.outBit--) & 1;
    }
  }
  // Recorded even while deselected, so a clock level changed between commands is not taken for an
  // edge in the next one.
  gChip.clock = clock;
  if (!select && gChip.selected) {
    gChip.selected = false;
    EndCommand();
  }
}

// The line reads 1 when the chip is not driving it, as with a pull-up; an unselected or ignored
// chip therefore reads as all ones.
bool DataOut() { return !gChip.selected || gChip.responseKind == 0 || gChip.dataOut; }

// ------------------------------------------------------------ bit-banged registers
struct BitBang {
  uint32_t control, clock, select, data, dataOut, dataIn;
};
BitBang gBits;
std::map<uint32_t, uint32_t> gRegisters;  // everything that is plain storage

// Uses the stored values of both registers, as either write can move a line. They may be one and
// the same register, as they are by default at 0x10.
void DriveLines() {
  uint32_t control = gRegisters[gBits.control];
  uint32_t data = gRegisters[gBits.data];
  Lines((control & gBits.select) != 0, (control & gBits.clock) != 0, (data & gBits.dataOut) != 0);
}

// ------------------------------------------------------------ software sequencing
struct Flsw {
  uint32_t written = 0, count = 0;
  bool accepted = false;
  int op = -1;  // kFlswRead, kFlswWrite, kFlswErase; -1 idle
  uint32_t address = 0, remaining = 0;
  uint64_t readyAt = 0;
  // Set for the one command chosen by stallCommand. The next FlswIssue works it out again, which
  // ends the stall.
  bool stalled = false;
  uint64_t commands = 0;
  uint32_t lastData = 0;
  // faults
  bool stuckBusy = false, reject = false;
  // Compared with commands, which counts from 1; 0 therefore matches no command.
  uint64_t stallCommand = 0;
};
Flsw gFlsw;

bool FlswBusy() { return gFlsw.stuckBusy || gFlsw.stalled || NowNanoseconds() < gFlsw.readyAt; }

// Builds the status bits on each read, so those in the written value are masked off. Busy and done
// exclude each other, and the clear bit appears together with done. A rejected command shows as a
// missing accepted bit.
uint32_t FlswControl() {
  uint32_t v = gFlsw.written & 0x0FFFFFFF;
  if (gFlsw.accepted) v |= kFlswAccepted;
  v |= FlswBusy() ? kFlswBusy : kFlswDone | kFlswClear;
  return v;
}

// The byte count register must be written before a read or write command, because it is copied
// into remaining here and later changes to it do not reach the running command.
void FlswIssue(uint32_t value) {
  gFlsw.written = value;
  ++gFlsw.commands;
  gFlsw.stalled = gFlsw.stallCommand != 0 && gFlsw.commands == gFlsw.stallCommand;
  uint32_t command = value >> kFlswCommandShift & 0xF;
  uint32_t address = value & kFlswAddressMask;
  gFlsw.op = -1;
  // Bits 31:28 must be written as 0, the command must be a known one and the address must lie
  // inside the array. Otherwise op stays idle and data accesses move nothing.
  gFlsw.accepted = !gFlsw.reject && command <= kFlswErase && address < gChip.array.size() && (value >> 28) == 0;
  if (!gFlsw.accepted) return;
  gFlsw.address = address;
  if (command == kFlswErase) {
    // The array changes at once; the erase time shows in the busy bit alone.
    Erase(address, kFlswSector);
    gFlsw.readyAt = NowNanoseconds() + gChip.eraseNs;
    return;
  }
  gFlsw.op = (int)command;
  gFlsw.remaining = gFlsw.count;
  gFlsw.readyAt = NowNanoseconds() + kFlswDwordNs;
  // A count of 0 leaves nothing to transfer, so the engine goes idle at once.
  if (gFlsw.remaining == 0) gFlsw.op = -1;
}

uint32_t FlswDataRead() {
  // Without a read in progress, or before the dword is ready, the last value is returned and
  // nothing advances; a host that does not poll for done reads the old dword again.
  if (gFlsw.op != kFlswRead || FlswBusy()) return gFlsw.lastData;
  // The tail of a transfer may be shorter than a dword: a count of 6 gives four bytes, then two in
  // the low half with zeros above. The lowest address is in the low byte.
  uint32_t n = gFlsw.remaining < 4 ? gFlsw.remaining : 4, v = 0;
  for (uint32_t i = 0; i < n; ++i) v |= (uint32_t)gChip.array[Wrap(gFlsw.address + i)] << (8 * i);
  gFlsw.address += n;
  gFlsw.remaining -= n;
  gFlsw.lastData = v;
  if (gFlsw.remaining == 0) gFlsw.op = -1;
  // Each dword has its own busy time, so the host must wait for done before each data access.
  gFlsw.readyAt = NowNanoseconds() + kFlswDwordNs;
  return v;
}

void FlswDataWrite(uint32_t value) {
  gFlsw.lastData = value;
  // A value written while busy, or with no write in progress, is kept in lastData but not
  // programmed, and the address does not move.
  if (gFlsw.op != kFlswWrite || FlswBusy()) return;
  uint32_t n = gFlsw.remaining < 4 ? gFlsw.remaining : 4;
  for (uint32_t i = 0; i < n; ++i) Program(gFlsw.address + i, (uint8_t)(value >> (8 * i)));
  gFlsw.address += n;
  gFlsw.remaining -= n;
  if (gFlsw.remaining == 0) gFlsw.op = -1;
  gFlsw.readyAt = NowNanoseconds() + kFlswDwordNs;
}

// ------------------------------------------------------------ EEPROM
struct Eeprom {
  std::vector<uint16_t> words;
  bool wrap = true;
  uint32_t control = 0, address = 0, data = 0;
  bool readFails = false, writeFails = false, writeLost = false;
};
Eeprom gEeprom;

// Works on the address and data registers as they stand, so both must be set before the start bit
// is written. The done bit of the operation before is dropped here and set again on success; a
// failing operation returns without it, and the host sees it as never finishing. If both start
// bits are set, the read is done.
void EepromStart(uint32_t value) {
  gEeprom.control = value & (kEepromStartRead | kEepromStartWrite);
  uint32_t index = gEeprom.address;
  bool inside = index < gEeprom.words.size();
  if (gEeprom.wrap) {
    // With 256 words, address 0x105 reaches word 5. The size key's minimum of 1 keeps the divisor
    // from being 0.
    index %= (uint32_t)gEeprom.words.size();
    inside = true;
  }
  if (value & kEepromStartRead) {
    if (gEeprom.readFails) return;  // never done
    gEeprom.data = inside ? gEeprom.words[index] : 0xFFFF;
    gEeprom.control |= kEepromDone;
  } else if (value & kEepromStartWrite) {
    if (gEeprom.writeFails) return;
    if (inside && !gEeprom.writeLost) gEeprom.words[index] = (uint16_t)gEeprom.data;
    gEeprom.control |= kEepromDone;
  }
}

// ------------------------------------------------------------ the window
bool IsBitBang(uint32_t offset) { return offset == gBits.control || offset == gBits.data; }

// Registers with behaviour of their own are matched before the plain storage. Reading the
// software-sequencing data register has a side effect, as it takes the next dword.
uint32_t RegisterRead(uint32_t offset) {
  if (offset == kFlswControl || offset == kFlswData || offset == kFlswCount) {
    ++gCount.flswReads;
    if (offset == kFlswControl) return FlswControl();
    if (offset == kFlswData) return FlswDataRead();
    return gFlsw.count;
  }
  if (offset == kEepromControl) return gEeprom.control;
  if (offset == kEepromAddress) return gEeprom.address;
  if (offset == kEepromData) return gEeprom.data;
  // A register that was not written before reads as 0, and the lookup creates its entry.
  uint32_t v = gRegisters[offset];
  if (IsBitBang(offset)) {
    ++gCount.spiReads;
    if (offset == gBits.data) v = (v & ~gBits.dataIn) | (DataOut() ? gBits.dataIn : 0);
  }
  return v;
}

void RegisterWrite(uint32_t offset, uint32_t value) {
  if (offset == kFlswControl || offset == kFlswData || offset == kFlswCount) {
    ++gCount.flswWrites;
    if (offset == kFlswControl) FlswIssue(value);
    if (offset == kFlswData) FlswDataWrite(value);
    // Limits the transfer to 8191 bytes.
    if (offset == kFlswCount) gFlsw.count = value & 0x1FFF;
    return;
  }
  if (offset == kEepromControl) return EepromStart(value);
  if (offset == kEepromAddress) {
    gEeprom.address = value & 0xFFFF;
    return;
  }
  if (offset == kEepromData) {
    gEeprom.data = value & 0xFFFF;
    return;
  }
  if (IsBitBang(offset)) {
    ++gCount.spiWrites;
    // Dropping this bit keeps a host's read-modify-write from storing a level that it had merely
    // read back.
    if (offset == gBits.data) value &= ~gBits.dataIn;  // the chip drives that line
    gRegisters[offset] = value;
    // The lines must be driven after the value is stored, because DriveLines reads the stored
    // registers.
    DriveLines();
    return;
  }
  gRegisters[offset] = value;
}

// Accesses of other widths reach the 32-bit register that holds them.
uint64_t WindowRead(uint64_t offset, int size) {
  uint32_t base = (uint32_t)(offset & ~3ull);
  uint64_t v = RegisterRead(base);
  if (size == 8) v |= (uint64_t)RegisterRead(base + 4) << 32;
  v >>= 8 * (offset & 3);
  return size >= 8 ? v : v & ((1ull << (8 * size)) - 1);
}

void WindowWrite(uint64_t offset, int size, uint64_t value) {
  uint32_t base = (uint32_t)(offset & ~3ull);
  if (size == 8) {
    // The low dword goes first, so its effects come before those of the high one.
    RegisterWrite(base, (uint32_t)value);
    RegisterWrite(base + 4, (uint32_t)(value >> 32));
    return;
  }
  if (size == 4) return RegisterWrite(base, (uint32_t)value);
  uint32_t shift = 8 * (uint32_t)(offset & 3);
  uint32_t mask = (uint32_t)((1ull << (8 * size)) - 1) << shift;
  // Merges with the stored value: a byte 0x02 written at 0x11 over 0x00000005 gives 0x00000205.
  // Asking count first avoids creating an entry just to read it.
  uint32_t old = gRegisters.count(base) ? gRegisters[base] : 0;
  RegisterWrite(base, (old & ~mask) | ((uint32_t)value << shift & mask));
}

// ------------------------------------------------------------ keys
const char *PowerOfTwo(const std::string &value) {
  uint64_t n = 0;
  // n & (n - 1) clears the lowest set bit, so a result of 0 means there was a single one; n == 0
  // has to be refused separately.
  if (!ParseNumber(value, &n) || n == 0 || (n & (n - 1)) != 0) return "is not a power of two";
  return nullptr;
}

const char *RegisterOffset(const std::string &value) {
  uint64_t n = 0;
  if (!ParseNumber(value, &n) || n % 4 != 0 || n >= kRegisterWindowSize) return "is not a dword offset below 0x20000";
  // RegisterRead and RegisterWrite match these offsets before the bit-bang registers, so flash
  // lines placed on them would not be reached.
  if (n == kEepromControl || n == kEepromAddress || n == kEepromData || (n >= kFlswControl && n <= kFlswCount))
    return "is a register of the EEPROM or of the software sequencing";
  return nullptr;
}

const char *SingleBit(const std::string &value) {
  uint64_t n = 0;
  // Values above 32 bits are refused because Key32 would cut them: 0x100000000 would become an
  // empty mask.
  if (!ParseNumber(value, &n) || n == 0 || n > 0xFFFFFFFF || (n & (n - 1)) != 0) return "is not a single bit";
  return nullptr;
}

void Declare() {
  DeclareKey("nicflash.present", KeyType::Flag, "0",
             "whether the simulated adapter with its flash and EEPROM is on the board (no PCI function: product code "
             "reaches it only through its register window and flash window)");
  DeclareKey("nicflash.register_base", KeyType::Number, "0xC8000000",
             "physical address of the adapter's 128 KiB register window");
  DeclareKey("nicflash.window_base", KeyType::Number, "0xC9000000",
             "physical address of the adapter's flash window (as large as the flash it shows)");
  for (const char *k : {"nicflash.register_base", "nicflash.window_base"}) {
    LimitKey(k, 0x100000, 0xFFF00000);
    CheckKey(k, [](const std::string &v) -> const char * {
      uint64_t n = 0;
      return ParseNumber(v, &n) && n % 0x1000 == 0 ? nullptr : "is not a multiple of 4 KiB";
    });
  }
  DeclareKey("nicflash.window", KeyType::Text, "parallel",
             "what the flash window shows: \"parallel\" (the parallel flash, with its command cycles) or "
             "\"serial\" (the serial flash, read-only)");
  CheckKey("nicflash.window", [](const std::string &v) -> const char * {
    return v == "parallel" || v == "serial" ? nullptr : "is not \"parallel\" or \"serial\"";
  });
  // serial flash
  DeclareKey("nicflash.spi.jedec_id", KeyType::Number, "0x1F4501",
             "answer to the JEDEC identification 0x9F: manufacturer << 16 | memory type << 8 | capacity");
  LimitKey("nicflash.spi.jedec_id", 0, 0xFFFFFF);
  DeclareKey("nicflash.spi.legacy_id", KeyType::Number, "0xFFFF",
             "answer to the older identifications 0x90 and 0xAB (manufacturer << 8 | device); 0xFFFF: no answer");
  LimitKey("nicflash.spi.legacy_id", 0, 0xFFFF);
  DeclareKey("nicflash.spi.id15", KeyType::Number, "0xFFFF", "answer to the identification 0x15; 0xFFFF: no answer");
  LimitKey("nicflash.spi.id15", 0, 0xFFFF);
  DeclareKey("nicflash.spi.size", KeyType::Number, "0x100000", "bytes of the serial flash, a power of two");
  // The upper limit, 16 MiB, is what a 24-bit address can reach.
  LimitKey("nicflash.spi.size", 0x1000, 0x1000000);
  CheckKey("nicflash.spi.size", PowerOfTwo);
  DeclareKey("nicflash.spi.small_sector", KeyType::Number, "0x1000",
             "bytes erased by the small erases 0x20, 0xD7 and 0xDB; 0: they do nothing");
  DeclareKey("nicflash.spi.large_sector", KeyType::Number, "0x10000",
             "bytes erased by the large erases 0x52 and 0xD8; 0: they do nothing");
  LimitKey("nicflash.spi.small_sector", 0, 0x1000000);
  LimitKey("nicflash.spi.large_sector", 0, 0x1000000);
  DeclareKey("nicflash.spi.aai", KeyType::Flag, "0",
             "whether the chip takes the auto-address-increment byte program 0xAF");
  DeclareKey("nicflash.spi.status", KeyType::Number, "0x00",
             "status register at power-on: block protection bits 5:2 (any set protects the whole array from "
             "programs and erases) and the lock bit 7");
  LimitKey("nicflash.spi.status", 0, 0xFF);
  DeclareKey("nicflash.spi.program_us", KeyType::Number, "700", "busy time of a whole 256-byte page program in microseconds; a shorter program takes its share (at least 1 µs)");
  DeclareKey("nicflash.spi.erase_ms", KeyType::Number, "50",
             "busy time of a sector or block erase in milliseconds (also the software-sequencing 4 KiB erase)");
  DeclareKey("nicflash.spi.chip_erase_ms", KeyType::Number, "1000", "busy time of a chip erase in milliseconds");
  LimitKey("nicflash.spi.program_us", 0, 100000000);
  LimitKey("nicflash.spi.erase_ms", 0, 100000);
  LimitKey("nicflash.spi.chip_erase_ms", 0, 1000000);
  DeclareKey("nicflash.spi.control_register", KeyType::Number, "0x10",
             "offset of the register with the clock and chip-select bits");
  DeclareKey("nicflash.spi.data_register", KeyType::Number, "0x10",
             "offset of the register with the data-out and data-in bits (may equal the control register)");
  CheckKey("nicflash.spi.control_register", RegisterOffset);
  CheckKey("nicflash.spi.data_register", RegisterOffset);
  DeclareKey("nicflash.spi.clock_mask", KeyType::Number, "0x1", "clock bit of the control register");
  DeclareKey("nicflash.spi.select_mask", KeyType::Number, "0x2",
             "chip-select bit of the control register (0 selects the flash)");
  DeclareKey("nicflash.spi.data_out_mask", KeyType::Number, "0x4",
             "bit of the data register that the host drives towards the flash");
  DeclareKey("nicflash.spi.data_in_mask", KeyType::Number, "0x8",
             "bit of the data register that the flash drives (read-only; all ones when nothing answers)");
  for (const char *k : {"nicflash.spi.clock_mask", "nicflash.spi.select_mask", "nicflash.spi.data_out_mask",
                        "nicflash.spi.data_in_mask"})
    CheckKey(k, SingleBit);
  DeclareKey("fault.nicflash.spi.stuck_busy", KeyType::Flag, "0",
             "1: the serial flash's busy bit never clears, and it takes no program or erase");
  DeclareKey("fault.nicflash.spi.id_all_ones", KeyType::Flag, "0",
             "1: the serial flash answers every identification (0x9F, 0x90, 0xAB, 0x15) with all ones");
  DeclareKey("fault.nicflash.spi.write_lost", KeyType::Flag, "0",
             "1: serial flash programs (over the lines or the software sequencing) take their time but change "
             "nothing");
  // software sequencing
  DeclareKey("fault.nicflash.flsw.stuck_busy", KeyType::Flag, "0",
             "1: the software-sequencing busy bit never clears (done never comes)");
  DeclareKey("fault.nicflash.flsw.reject", KeyType::Flag, "0",
             "1: the software sequencing rejects every command (accepted bit 28 stays clear)");
  DeclareKey("fault.nicflash.flsw.stall_command", KeyType::Number, "0",
             "the n-th software-sequencing command of the run (counting from 1) never completes; the next "
             "command works again; 0: never");
  // EEPROM
  DeclareKey("nicflash.eeprom.size", KeyType::Number, "256", "words of the EEPROM");
  // The upper limit matches the 16-bit address register, so each word of the largest EEPROM can be
  // reached.
  LimitKey("nicflash.eeprom.size", 1, 0x10000);
  DeclareKey("nicflash.eeprom.wrap", KeyType::Flag, "1",
             "1: word addresses wrap at the EEPROM's size; 0: words past it read 0xFFFF and ignore writes");
  DeclareKey("fault.nicflash.eeprom.read_fails", KeyType::Flag, "0", "1: EEPROM reads never complete");
  DeclareKey("fault.nicflash.eeprom.write_fails", KeyType::Flag, "0", "1: EEPROM writes never complete");
  DeclareKey("fault.nicflash.eeprom.write_lost", KeyType::Flag, "0",
             "1: EEPROM writes complete but the word keeps its value");
}

uint32_t Key32(const char *key) { return (uint32_t)KeyNumber(key); }

// State of an earlier run is cleared before the presence check, so an absent adapter also shows
// empty stores and zero counters.
void PowerOn() {
  gCount = Counters{};
  gRegisters.clear();
  gChip = SerialChip{};
  gFlsw = Flsw{};
  gEeprom = Eeprom{};
  gPresent = KeyFlag("nicflash.present");
  if (!gPresent) return;
  gChip.jedec = Key32("nicflash.spi.jedec_id");
  gChip.legacyId = (uint16_t)Key32("nicflash.spi.legacy_id");
  gChip.id15 = (uint16_t)Key32("nicflash.spi.id15");
  gChip.smallSector = Key32("nicflash.spi.small_sector");
  gChip.largeSector = Key32("nicflash.spi.large_sector");
  gChip.aai = KeyFlag("nicflash.spi.aai");
  // Keeps bits 7 and 5:2 of the key; a key value of 0xFF gives 0xBC, so the chip cannot start with
  // busy or write enable set this way.
  gChip.status = (uint8_t)(Key32("nicflash.spi.status") & (kStatusProtect | kStatusLock));
  gChip.programNs = KeyNumber("nicflash.spi.program_us") * kNsPerUs;
  gChip.eraseNs = KeyNumber("nicflash.spi.erase_ms") * kNsPerMs;
  gChip.chipEraseNs = KeyNumber("nicflash.spi.chip_erase_ms") * kNsPerMs;
  gChip.stuckBusy = KeyFlag("fault.nicflash.spi.stuck_busy");
  gChip.idAllOnes = KeyFlag("fault.nicflash.spi.id_all_ones");
  gChip.writeLost = KeyFlag("fault.nicflash.spi.write_lost");
  // A new flash is erased, all 0xFF; tests put content in through SerialArray.
  gChip.array.assign(KeyNumber("nicflash.spi.size"), 0xFF);
  gBits = BitBang{Key32("nicflash.spi.control_register"), Key32("nicflash.spi.clock_mask"),
                  Key32("nicflash.spi.select_mask"),      Key32("nicflash.spi.data_register"),
                  Key32("nicflash.spi.data_out_mask"),    Key32("nicflash.spi.data_in_mask")};
  // Without this bit, a host that reads the register and changes just the clock bit would pull
  // select low and start a command.
  gRegisters[gBits.control] |= gBits.select;  // deselected at power-on
  gFlsw.stuckBusy = KeyFlag("fault.nicflash.flsw.stuck_busy");
  gFlsw.reject = KeyFlag("fault.nicflash.flsw.reject");
  gFlsw.stallCommand = KeyNumber("fault.nicflash.flsw.stall_command");
  gEeprom.words.assign(KeyNumber("nicflash.eeprom.size"), 0xFFFF);
  gEeprom.wrap = KeyFlag("nicflash.eeprom.wrap");
  gEeprom.readFails = KeyFlag("fault.nicflash.eeprom.read_fails");
  gEeprom.writeFails = KeyFlag("fault.nicflash.eeprom.write_fails");
  gEeprom.writeLost = KeyFlag("fault.nicflash.eeprom.write_lost");
  gRegisterBase = KeyNumber("nicflash.register_base");
  PlacedBy placed("nicflash.register_base");
  AccessHandler window{WindowRead, WindowWrite};
  window.overrun = [](uint64_t offset, int size) {
    nic::CheckAccessWithin("nicflash", "register window", offset, size, kRegisterWindowSize);
  };
  MapMemory(gRegisterBase, kRegisterWindowSize, window);
}

// Logs a summary for each kind of access that occurred, so a run that did not touch the flash logs
// nothing here. The stores are left as they are for a look after the run.
void PowerOff() {
  if (!gPresent) return;
  if (gCount.spiReads + gCount.spiWrites != 0)
    LogEvent("nicflash spi lines: %llu register reads, %llu register writes, %llu commands",
             (unsigned long long)gCount.spiReads, (unsigned long long)gCount.spiWrites,
             (unsigned long long)gCount.spiCommands);
  if (gCount.flswReads + gCount.flswWrites != 0)
    LogEvent("nicflash software sequencing: %llu register reads, %llu register writes",
             (unsigned long long)gCount.flswReads, (unsigned long long)gCount.flswWrites);
  if (gCount.parallelReads + gCount.parallelWrites != 0)
    LogEvent("nicflash window: %llu reads, %llu writes", (unsigned long long)gCount.parallelReads,
             (unsigned long long)gCount.parallelWrites);
  if (gCount.programmedBytes + gCount.erases != 0)
    LogEvent("nicflash: %llu bytes programmed, %llu erases", (unsigned long long)gCount.programmedBytes,
             (unsigned long long)gCount.erases);
}

// Constructed at static initialization, which hands these functions to the board as the device's
// hooks.
DeviceRegistrar registrar(Device{"nic-flash", Declare, PowerOn, PowerOff, nullptr});

}  // namespace

Counters &Count() { return gCount; }
void ResetCounters() { gCount = Counters{}; }
bool Present() { return gPresent; }
uint64_t RegisterBase() { return gRegisterBase; }
// This reference and the next are to the live stores, so a test's changes are seen by the next
// access. PowerOn refills both vectors, so iterators and data pointers must not be kept across it.
// The array must not be emptied, as Wrap divides by its size.
std::vector<uint8_t> &SerialArray() { return gChip.array; }
std::vector<uint16_t> &EepromWords() { return gEeprom.words; }
uint8_t SerialStatus() { return StatusNow(); }
// Replaces the IDs on the running chip; the next PowerOn loads them from the keys again.
void SetSerialIds(uint32_t jedec, uint16_t legacy, uint16_t id15) {
  gChip.jedec = jedec;
  gChip.legacyId = legacy;
  gChip.id15 = id15;
}

}  // namespace nicflash
}  // namespace sim
