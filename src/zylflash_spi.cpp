// Serial flash driven over a few bits of device registers (clock, chip
// select, data out, data in): bits and bytes, the flash commands, the
// identification of the part against the flash part table, and the
// recording of an identified part.
#include <string.h>

#include "src/zylflash_ops.h"

namespace {

constexpr uint32_t kLineLow = 0, kLineHigh = 1;
// Chip select is active low: a command begins when the line falls and ends when it rises.
constexpr uint32_t kSelect = kLineLow, kDeselect = kLineHigh;
// This wait follows each clock edge, so a bit takes at least 2 microseconds and a byte at least
// 16, plus the register accesses.
constexpr uint32_t kEdgeWaitUs = 1;
constexpr uint32_t kAaiByteWaitUs = 2;
constexpr uint32_t kUnprotectSettleMs = 10;
constexpr uint8_t kManufacturerAtmel = 0x1F;
constexpr uint32_t kAtmelCapacityUnit = 0x20000;

bool IsValid(ZYL_ADAPTER *adapter) { return ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

// Read-modify-write of one bit; a register that cannot be read is left alone.
ZYL_STATUS WriteLine(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t mask, uint32_t level) {
  uint32_t value = 0;
  ZYL_STATUS status = ZylReadMacRegister32(adapter, reg, &value);
  if (status != 0) return status;
  // A level other than low or high changes nothing, and the register is written back as it was
  // read.
  if (level == kLineHigh)
    value |= mask;
  else if (level == kLineLow)
    value &= ~mask;
  return ZylWriteMacRegister32(adapter, reg, value);
}

void Select(ZYL_ADAPTER *adapter) { _ZylSpiSetChipSelect(adapter, kSelect); }
void Deselect(ZYL_ADAPTER *adapter) { _ZylSpiSetChipSelect(adapter, kDeselect); }

// Addresses go out as 24 bits, high byte first, and higher bits are dropped. Address 0x012345 is
// sent as 0x01, 0x23, 0x45.
void SendAddress(ZYL_ADAPTER *adapter, uint32_t address) {
  _ZylSpiSendByte(adapter, (uint8_t)(address >> 16));
  _ZylSpiSendByte(adapter, (uint8_t)(address >> 8));
  _ZylSpiSendByte(adapter, (uint8_t)address);
}

// The flash puts an answer's first bit on the line with the command's last
// clock pulse: it is sampled without a pulse of its own.
uint8_t ReadFirstByte(ZYL_ADAPTER *adapter) {
  // Bit 7 is taken from the line as it stands and the other seven bits each get a pulse. This fits
  // only the first byte after a command or address.
  uint8_t value = (uint8_t)((_ZylSpiReadDataIn(adapter) & 1) << 7);
  for (int bit = 6; bit >= 0; --bit) value |= (uint8_t)((_ZylSpiClockInBit(adapter) & 1) << bit);
  return value;
}

// After an earlier byte the line still shows that byte's last bit, so all eight bits need a pulse
// here. Swapping this with ReadFirstByte would shift the data by one bit.
uint8_t ReadNextByte(ZYL_ADAPTER *adapter) {
  uint8_t value = 0;
  for (int bit = 7; bit >= 0; --bit) value |= (uint8_t)((_ZylSpiClockInBit(adapter) & 1) << bit);
  return value;
}

// A command with three zero address bytes answered by a 16-bit id.
uint16_t ReadIdWithAddress(ZYL_ADAPTER *adapter, uint8_t opcode) {
  Select(adapter);
  _ZylSpiSendByte(adapter, opcode);
  SendAddress(adapter, 0);
  uint16_t id = _ZylSpiReadWord(adapter);
  Deselect(adapter);
  return id;
}

// Ids that mean the lines floated high or stuck low: no part answered.
bool IsNoAnswerId(uint16_t id) { return id == 0xFFFF || id == 0; }

// Ids that tell nothing about a part: no answer, or one with no manufacturer.
bool IsUninformativeId(uint16_t id) { return IsNoAnswerId(id) || id == 0x00FE; }

}  // namespace

ZYL_STATUS ZylStatusTimeout(void) { return ZylStatus(kZylWordTimeout); }
ZYL_STATUS ZylStatusFlashWriteFailed(void) {
  return ZylStatus(kZylWordFlashWriteFailed);
}
ZYL_STATUS ZylStatusFlashImageBad(void) {
  return ZylStatus(kZylWordFlashImageBad);
}
ZYL_STATUS ZylStatusFlashIdUnknown(void) {
  return ZylStatus(kZylWordFlashIdUnknown);
}

// ------------------------------------------------------------ description and hooks
void ZylSetBitBangSpi(ZYL_ADAPTER *adapter, const ZylBitBangSpi *lines) {
  // BitBang is raw storage that ZylGetBitBangSpi copies back out. Clearing it first leaves no
  // remains of an older description behind the new one, and ZylBitBangSpi must stay small enough
  // to fit.
  memset(adapter->FlashInfo.BitBang, 0, sizeof adapter->FlashInfo.BitBang);
  memcpy(adapter->FlashInfo.BitBang, lines, sizeof *lines);
}

void ZylGetBitBangSpi(const ZYL_ADAPTER *adapter, ZylBitBangSpi *lines) {
  memcpy(lines, adapter->FlashInfo.BitBang, sizeof *lines);
}

// The hook is optional. The addressed reads, the identification and _ZylUnprotectSerialFlash call
// it themselves; the status read, write enable, program and status write commands do not.
void ZylFlashBeforeAccess(ZYL_ADAPTER *adapter) {
  if (adapter->FlashInfo.BeforeAccess != nullptr) adapter->FlashInfo.BeforeAccess(adapter);
}

void ZylFlashAfterAccess(ZYL_ADAPTER *adapter) {
  if (adapter->FlashInfo.AfterAccess != nullptr) adapter->FlashInfo.AfterAccess(adapter);
}

// ------------------------------------------------------------ bits and bytes
void _ZylSpiRaiseClock(ZYL_ADAPTER *adapter) {
  ZylBitBangSpi lines;
  ZylGetBitBangSpi(adapter, &lines);
  WriteLine(adapter, lines.ControlRegister, lines.ClockMask, kLineHigh);
  ZylDelayMicroseconds(kEdgeWaitUs);
}

void _ZylSpiLowerClock(ZYL_ADAPTER *adapter) {
  ZylBitBangSpi lines;
  ZylGetBitBangSpi(adapter, &lines);
  WriteLine(adapter, lines.ControlRegister, lines.ClockMask, kLineLow);
  ZylDelayMicroseconds(kEdgeWaitUs);
}

ZYL_STATUS _ZylSpiSetChipSelect(ZYL_ADAPTER *adapter, uint32_t level) {
  ZylBitBangSpi lines;
  ZylGetBitBangSpi(adapter, &lines);
  return WriteLine(adapter, lines.ControlRegister, lines.ChipSelectMask, level);
}

ZYL_STATUS _ZylSpiSetDataOut(ZYL_ADAPTER *adapter, uint32_t level) {
  ZylBitBangSpi lines;
  ZylGetBitBangSpi(adapter, &lines);
  return WriteLine(adapter, lines.DataRegister, lines.DataOutMask, level);
}

// Masks the data bit and moves it down to bit 0. With mask 0x08 and shift 3, a register value of
// 0x0C gives 1. If the register can't be read, value stays 0 and so does the bit.
uint32_t _ZylSpiReadDataIn(ZYL_ADAPTER *adapter) {
  ZylBitBangSpi lines;
  ZylGetBitBangSpi(adapter, &lines);
  uint32_t value = 0;
  ZylReadMacRegister32(adapter, lines.DataRegister, &value);
  return (value & lines.DataInMask) >> lines.DataInShift;
}

// The data line is set while the clock is low because the flash takes the bit on the rising edge.
// The clock is left low, ready for the next bit.
void _ZylSpiClockOutBit(ZYL_ADAPTER *adapter, uint8_t bit) {
  _ZylSpiSetDataOut(adapter, bit ? kLineHigh : kLineLow);
  _ZylSpiRaiseClock(adapter);
  _ZylSpiLowerClock(adapter);
}

// The flash puts its next bit out on the falling edge, so the line is sampled after a full pulse.
// This is also why an answer's first bit is there once the command has been sent.
uint8_t _ZylSpiClockInBit(ZYL_ADAPTER *adapter) {
  _ZylSpiRaiseClock(adapter);
  _ZylSpiLowerClock(adapter);
  return (uint8_t)(_ZylSpiReadDataIn(adapter) & 1);
}

// Bits go out highest first.
void _ZylSpiSendByte(ZYL_ADAPTER *adapter, uint8_t byte) {
  for (int bit = 7; bit >= 0; --bit) _ZylSpiClockOutBit(adapter, (uint8_t)((byte >> bit) & 1));
}

// Only a null adapter is refused here. Chip select is not touched, so the caller must already have
// the part selected.
ZYL_STATUS _ZylSpiSendDataByte(ZYL_ADAPTER *adapter, uint8_t byte) {
  if (adapter == nullptr) return ZylStatusAdapterHandleInvalid();
  _ZylSpiSendByte(adapter, byte);
  return kZylSuccess;
}

// Must directly follow a command, since its first byte is read without a leading pulse. Bytes 0xBF
// and 0x41 give 0xBF41.
uint16_t _ZylSpiReadWord(ZYL_ADAPTER *adapter) {
  uint16_t high = ReadFirstByte(adapter);
  uint16_t low = ReadNextByte(adapter);
  return (uint16_t)(high << 8 | low);
}

// ------------------------------------------------------------ flash commands
uint8_t _ZylSerialFlashReadStatus(ZYL_ADAPTER *adapter) {
  Select(adapter);
  _ZylSpiSendByte(adapter, kZylSpiReadStatus);
  uint8_t status = ReadFirstByte(adapter);
  Deselect(adapter);
  return status;
}

void _ZylSerialFlashWriteEnable(ZYL_ADAPTER *adapter) {
  // Each opcode gets its own chip select cycle, because the flash sets its write latch only when
  // the line rises after the command.
  for (int i = 0; i < 2; ++i) {
    Select(adapter);
    _ZylSpiSendByte(adapter, kZylSpiWriteEnable);
    Deselect(adapter);
  }
}

void _ZylSerialFlashWriteDisable(ZYL_ADAPTER *adapter) {
  Select(adapter);
  _ZylSpiSendByte(adapter, kZylSpiWriteDisable);
  Deselect(adapter);
}

ZYL_STATUS _ZylSerialFlashReadByte(ZYL_ADAPTER *adapter, uint32_t address, uint8_t *value) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  *value = 0;
  // The hook runs only after the argument checks, so an early return never leaves an access open.
  ZylFlashBeforeAccess(adapter);
  Select(adapter);
  _ZylSpiSendByte(adapter, kZylSpiRead);
  SendAddress(adapter, address);
  *value = ReadFirstByte(adapter);
  Deselect(adapter);
  ZylFlashAfterAccess(adapter);
  return kZylSuccess;
}

ZYL_STATUS _ZylSerialFlashRead16(ZYL_ADAPTER *adapter, uint32_t address, uint16_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  // The lower address holds the low byte: 0x34 followed by 0x12 reads as 0x1234. Each byte is a
  // complete read command of its own.
  uint8_t low = 0, high = 0;
  _ZylSerialFlashReadByte(adapter, address, &low);
  ZYL_STATUS status = _ZylSerialFlashReadByte(adapter, address + 1, &high);
  *value = (uint16_t)(high << 8 | low);
  return status;
}

ZYL_STATUS _ZylSerialFlashRead32(ZYL_ADAPTER *adapter, uint32_t address, uint32_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  uint16_t low = 0, high = 0;
  _ZylSerialFlashRead16(adapter, address, &low);
  ZYL_STATUS status = _ZylSerialFlashRead16(adapter, address + 2, &high);
  *value = (uint32_t)high << 16 | low;
  return status;
}

ZYL_STATUS _ZylSerialFlashReadFromStart(ZYL_ADAPTER *adapter, uint32_t count, uint8_t *buffer) {
  return ZylSerialFlashReadBytes(adapter, 0, count, buffer);
}

ZYL_STATUS ZylSerialFlashReadBytes(ZYL_ADAPTER *adapter, uint32_t address, uint32_t count, uint8_t *buffer) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (buffer == nullptr) return kZylInvalidParameter;
  ZylFlashBeforeAccess(adapter);
  Select(adapter);
  _ZylSpiSendByte(adapter, kZylSpiRead);
  SendAddress(adapter, address);
  // One command serves the whole block, because the flash advances its address while it stays
  // selected. Only byte 0 follows the address directly and uses ReadFirstByte. A count of 0 sends
  // the command and leaves the buffer untouched.
  for (uint32_t i = 0; i < count; ++i) buffer[i] = i == 0 ? ReadFirstByte(adapter) : ReadNextByte(adapter);
  Deselect(adapter);
  ZylFlashAfterAccess(adapter);
  return kZylSuccess;
}

ZYL_STATUS _ZylSerialFlashWrite8(ZYL_ADAPTER *adapter, uint32_t address, uint8_t value) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  // The command must lie inside one chip select cycle, as the flash starts programming when the
  // line rises. Write enable is not sent here, nor is the busy state polled.
  Select(adapter);
  _ZylSerialFlashSendProgram(adapter, address, value);
  return _ZylSpiSetChipSelect(adapter, kDeselect);
}

ZYL_STATUS _ZylSerialFlashWrite16(ZYL_ADAPTER *adapter, uint32_t address, uint16_t value) {
  _ZylSerialFlashWrite8(adapter, address, (uint8_t)value);
  return _ZylSerialFlashWrite8(adapter, address + 1, (uint8_t)(value >> 8));
}

ZYL_STATUS _ZylSerialFlashWrite32(ZYL_ADAPTER *adapter, uint32_t address, uint32_t value) {
  ZYL_STATUS status = kZylSuccess;
  // Stores the low byte at the lowest address: 0x11223344 goes out as 0x44, 0x33, 0x22, 0x11.
  for (uint32_t i = 0; i < 4; ++i) status = _ZylSerialFlashWrite8(adapter, address + i, (uint8_t)(value >> (8 * i)));
  return status;
}

// Leaves chip select to the caller, who must select before and deselect after for the byte to be
// programmed.
void _ZylSerialFlashSendProgram(ZYL_ADAPTER *adapter, uint32_t address, uint8_t value) {
  _ZylSpiSendByte(adapter, kZylSpiPageProgram);
  SendAddress(adapter, address);
  _ZylSpiSendByte(adapter, value);
}

// Starts an auto-address-increment run. Only this first command carries an address; the bytes
// after it go through _ZylSerialFlashAaiNextByte, and the flash counts up by itself, so they must
// be sent in order without gaps.
void _ZylSerialFlashAaiFirstByte(ZYL_ADAPTER *adapter, uint32_t address, uint8_t value) {
  Select(adapter);
  _ZylSpiSendByte(adapter, kZylSpiAaiProgram);
  SendAddress(adapter, address);
  _ZylSpiSendByte(adapter, value);
  Deselect(adapter);
  ZylDelayMicroseconds(kAaiByteWaitUs);
}

void _ZylSerialFlashAaiNextByte(ZYL_ADAPTER *adapter, uint8_t value) {
  Select(adapter);
  _ZylSpiSendByte(adapter, kZylSpiAaiProgram);
  _ZylSpiSendByte(adapter, value);
  Deselect(adapter);
  ZylDelayMicroseconds(kAaiByteWaitUs);
}

// Only the value 1 writes the unprotected status; any other value writes the protected one.
ZYL_STATUS _ZylSerialFlashWriteStatusRegister(ZYL_ADAPTER *adapter, uint32_t unprotect) {
  ZylMaskedDebugPrint(kZylTraceFlashInit, "Entering _ZylSerialFlashWriteStatusRegister - writing status register\n");
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  Select(adapter);
  // The enabling opcode depends on the recorded part kind, so FlashInfo.Part must be filled in
  // before this call. It needs a chip select cycle separate from the status write that follows.
  _ZylSpiSendByte(adapter,
                  adapter->FlashInfo.Part.Kind == kZylFlashKindAai ? kZylSpiEnableStatusWrite : kZylSpiWriteEnable);
  Deselect(adapter);
  Select(adapter);
  _ZylSpiSendByte(adapter, kZylSpiWriteStatus);
  _ZylSpiSendByte(adapter, unprotect == 1 ? kZylSpiStatusUnprotected : kZylSpiStatusProtected);
  Deselect(adapter);
  return kZylSuccess;
}

void _ZylUnprotectSerialFlash(ZYL_ADAPTER *adapter) {
  if (adapter->FlashInfo.Part.Unprotect != 1) return;
  ZylFlashBeforeAccess(adapter);
  _ZylSerialFlashWriteStatusRegister(adapter, 1);
  ZylFlashAfterAccess(adapter);
  // The status write takes time inside the flash. This fixed wait covers it instead of polling.
  ZylDelayMilliseconds(kUnprotectSettleMs);
}

// ------------------------------------------------------------ identification
bool _ZylSerialFlashReadJedecId(ZYL_ADAPTER *adapter, uint32_t *size, uint16_t *id, const ZylFlashPart **part) {
  if (adapter == nullptr || size == nullptr || id == nullptr || part == nullptr) return false;
  ZylFlashBeforeAccess(adapter);
  Select(adapter);
  _ZylSpiSendByte(adapter, kZylSpiJedecId);
  // The answer is manufacturer, type and capacity. The first two form the id for the table;
  // capacity only helps to pick a row or work out a size.
  uint8_t manufacturer = ReadFirstByte(adapter);
  uint8_t type = ReadNextByte(adapter);
  uint8_t capacity = ReadNextByte(adapter);
  Deselect(adapter);
  ZylFlashAfterAccess(adapter);

  uint16_t raw = (uint16_t)(manufacturer << 8 | type);
  // The lookup may change the id it is given, so raw keeps what the part really sent for the
  // decision at the end.
  uint16_t found = raw;
  bool known = _ZylLookupFlashPart(&found, part);
  // Family rows stand for several sizes: the capacity byte picks the row.
  if (known && found == 0x2020) {
    // Answer 0x20, 0x20, 0x15 lands in the range 0x12 to 0x17 and becomes 0x20FE. A capacity
    // outside the listed values keeps the family row.
    if (capacity == 0x10)
      found = 0x20FC;
    else if (capacity == 0x11)
      found = 0x20FD;
    else if (capacity >= 0x12 && capacity <= 0x17)
      found = 0x20FE;
    // The id has changed, so a second lookup is needed to make part point at the chosen row.
    known = _ZylLookupFlashPart(&found, part);
  } else if (known && found == 0x2080 && capacity == 0x15) {
    found = 0x20FB;
    known = _ZylLookupFlashPart(&found, part);
  }
  uint32_t rowSize = (*part)->Size;
  // A row size of 0 means the capacity byte gives the size. For most makers it is a power of two:
  // 0x15 gives 1 << 21, or 2 MiB. For Atmel it counts units of 0x20000: 4 gives 0x80000. The
  // modulo keeps the shift below 32 for odd answers such as 0xFF.
  if (rowSize == 0)
    rowSize = manufacturer == kManufacturerAtmel ? capacity * kAtmelCapacityUnit : 1u << (capacity % 32);
  *size = rowSize;
  // No answer at all is reported as it came: stored as the generic part's
  // id it would name a "Generic JEDEC Flash" on an adapter without flash.
  *id = known || !IsNoAnswerId(raw) ? found : raw;
  return known;
}

bool _ZylSerialFlashReadLegacyId(ZYL_ADAPTER *adapter, uint32_t *size, uint16_t *id, const ZylFlashPart **part) {
  if (adapter == nullptr || size == nullptr || id == nullptr || part == nullptr) return false;
  // The commands are tried in this order and the first answer found in the table wins.
  static const uint8_t kCommands[] = {kZylSpiReadId90, kZylSpiReadIdAB, kZylSpiReadId15};
  bool known = false, answered = false;
  ZylFlashBeforeAccess(adapter);
  for (uint8_t opcode : kCommands) {
    uint16_t raw;
    // This command is answered right after the opcode, without the three address bytes the other
    // two need.
    if (opcode == kZylSpiReadId15) {
      Select(adapter);
      _ZylSpiSendByte(adapter, opcode);
      raw = _ZylSpiReadWord(adapter);
      Deselect(adapter);
      ZylFlashAfterAccess(adapter);
    } else {
      raw = ReadIdWithAddress(adapter, opcode);
    }
    uint16_t found = raw;
    known = _ZylLookupFlashPart(&found, part);
    if (known) {
      *id = found;
      *size = (*part)->Size;
      break;
    }
    // Remembers a meaningful answer even if a later command gets none.
    if (!IsUninformativeId(raw)) answered = true;
  }
  ZylFlashAfterAccess(adapter);
  // A part that answered but is not in the table is the generic part.
  if (!known && answered) *id = kZylGenericFlashId;
  return known;
}

ZYL_STATUS _ZylIdentifySerialFlash(ZYL_ADAPTER *adapter) {
  uint32_t size = 0;
  // Both ids start as "no answer", because the legacy read leaves its id alone when nothing
  // replies.
  uint16_t jedecId = 0xFFFF, legacyId = 0xFFFF;
  const ZylFlashPart *part = nullptr;
  // The legacy commands are sent only if the JEDEC id leads to no table row. A null adapter makes
  // both reads return false.
  if (_ZylSerialFlashReadJedecId(adapter, &size, &jedecId, &part) ||
      _ZylSerialFlashReadLegacyId(adapter, &size, &legacyId, &part)) {
    _ZylSetFlashPart(adapter, part, size);
    return kZylSuccess;
  }
  ZYL_STATUS missing =
      ZylStatus(kZylWordFlashMissing);
  if (adapter != nullptr) {
    // The JEDEC id is kept unless it says nothing and the legacy id says something. JEDEC 0xFFFF
    // with a generic legacy id records the generic one.
    uint16_t id = IsUninformativeId(jedecId) && !IsUninformativeId(legacyId) ? legacyId : jedecId;
    adapter->FlashInfo.FlashId = id;
    adapter->FlashInfo.Part.Id = id;
  }
  return missing;
}

// ------------------------------------------------------------ recording a part
ZYL_STATUS _ZylSetFlashPart(ZYL_ADAPTER *adapter, const ZylFlashPart *part, uint32_t size) {
  if (adapter == nullptr || part == nullptr) return kZylInvalidParameter;
  adapter->FlashInfo.FlashId = part->Id;
  adapter->FlashInfo.PartSize = size;
  adapter->FlashInfo.PartIdentified = 1;
  // The row is copied, so the detected size replaces the table's size, which may be 0, in the
  // adapter's copy only.
  adapter->FlashInfo.Part = *part;
  adapter->FlashInfo.Part.Size = size;
  // This must come after the copy, because unprotecting reads the part's kind and flag from
  // FlashInfo.Part.
  if (part->Unprotect == 1) _ZylUnprotectSerialFlash(adapter);
  return kZylSuccess;
}
