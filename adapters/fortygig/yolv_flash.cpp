// Raw access to the adapter's flash part: the flash window of the memory
// BAR (reads), the flash register interface (dword reads, byte programs,
// whole-flash erase) and, on a blank NVM, the bit-banged serial interface.
#include <string.h>

#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_i.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "src/zylflash_ops.h"

// Flash is reached by three routes: the mapped window, the FLCTL register interface and the
// bit-banged serial lines. The physical address must be set before _ZylYolvMapFlash, which finds
// the size and stores the mapping in FlashInfo; the width-based reads then use the window if
// Mapped is set and the serial lines otherwise. Width-based writes use the serial lines and need a
// flash mode other than normal. Whole-image reads and programs go through FLCTL a dword or a byte
// at a time, and programming is preceded by an erase of the whole flash.
constexpr uint16_t kProtectedPartId = 0xFEFE;
// Ten polls 10 us apart give the grant about 100 us to arrive.
constexpr uint32_t kGrantPolls = 10;
constexpr uint32_t kGrantPollUs = 10;
constexpr uint32_t kBusyPollMs = 10;
// The first read comes before any delay, so 300 ms in steps of 10 ms makes 31 reads.
constexpr uint32_t kBusyLimitMs = 300;
// 100 polls of 5 us wait about 500 us for the register interface to become ready.
constexpr uint32_t kReadyPolls = 100;
constexpr uint32_t kReadyPollUs = 5;
// With 20 us per poll, a dword read gets about 2 ms and a byte program, at 200 polls, about 4 ms.
constexpr uint32_t kReadPolls = 100;
constexpr uint32_t kWritePolls = 200;
constexpr uint32_t kDonePollUs = 20;
constexpr uint32_t kEraseStepMs = 10;
// 400 seconds, as erasing a whole part is far slower than any other operation here.
constexpr uint32_t kEraseLimitMs = 400000;
constexpr uint32_t kEraseAttempts = 10;
// A byte count. It is divisible by 4, so the image read, which advances by dwords, lands on its
// multiples.
constexpr uint32_t kProgressStride = 10000;

// The values are ordered so that one comparison with kWidth32 rejects an unknown width; each is
// also the power of two of the byte count, 1, 2 or 4.
enum FlashWidth : uint32_t { kWidth8 = 0, kWidth16 = 1, kWidth32 = 2 };

static ZYL_STATUS ReadFailed(void) { return ZylStatus(kZylWordFlashReadFailed); }
static ZYL_STATUS WriteFailed(void) { return ZylStatus(kZylWordFlashWriteFailed); }
static ZYL_STATUS Unavailable(void) {
  return ZylStatus(kZylWordResourceUnavailable);
}
static ZYL_STATUS Missing(void) { return ZylStatus(kZylWordFlashMissing); }
static ZYL_STATUS NotMapped(void) {
  return ZylStatus(kZylWordFlashNotMapped);
}

static uint32_t Mode(ZYL_ADAPTER *adapter) { return ZylYolvInterface(adapter)->flash_mode; }
static uint32_t Rd(ZYL_ADAPTER *adapter, uint32_t offset) { return yolv_rd32(ZylYolvHw(adapter), offset); }
static void Wr(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) { yolv_wr32(ZylYolvHw(adapter), offset, value); }

uint32_t _ZylYolvGetFlashAccessMode(ZYL_ADAPTER *adapter) { return Mode(adapter); }

// ------------------------------------------------------------ finding and mapping
void _ZylYolvSetFlashPhysicalAddress(ZYL_ADAPTER *adapter) {
  uint32_t offset = kYolvFlashWindowOffset4Mb;
  uint32_t window = Rd(adapter, kYolvGlgenFlashWindow);
  uint64_t address = 0;
  // A blank NVM is taken to have a window even if the present bit is clear. In the other case a
  // missing window leaves the address 0, which _ZylYolvMapFlash reports as missing flash.
  if ((window & kYolvFlashWindowPresent) || Mode(adapter) == kZylYolvFlashBlank) {
    if (((window >> kYolvFlashWindowPosShift) & kYolvFlashWindowPosMask) == kYolvFlashWindowPos8Mb)
      offset = kYolvFlashWindowOffset8Mb;
    address = adapter->RegisterPhysical + offset;
  }
  adapter->FlashInfo.Physical = address;
  ZylMaskedDebugPrint(kYolvDebugFlashInit, "Flash Physical Address: %08X'%08X\n", (uint32_t)(address >> 32),
                      (uint32_t)address);
}

// Finds the flash size, limits it to the window and maps it. A second call returns success at once
// because Mapped is already set. Mapped is stored after the mapping succeeds, so a failed call can
// be repeated.
ZYL_STATUS _ZylYolvMapFlash(ZYL_ADAPTER *adapter) {
  ZylFlashInfo &info = adapter->FlashInfo;
  if (info.Mapped != 0) return 0;
  ZylMaskedDebugPrint(kYolvDebugFlashInit, "Flash Address: %08X'%08X\n", (uint32_t)(info.Physical >> 32),
                      (uint32_t)info.Physical);
  if (info.Physical == 0) return Missing();
  uint32_t size = 0;
  if (Mode(adapter) == kZylYolvFlashBlank) {
    // On a blank NVM the part is identified over the serial lines, and the size and id are then
    // read back from FlashInfo.
    _ZylIdentifySerialFlash(adapter);
    size = info.PartSize;
    ZylMaskedDebugPrint(kYolvDebugFlashInit, "Flash ID: %04X Size: %08X; read using the serial interface.\n",
                        info.FlashId, size);
  } else {
    uint16_t raw = (uint16_t)Rd(adapter, kYolvGlnvmFlashId);
    // Swaps the two bytes of the register's low half before the lookup: 0x1234 becomes 0x3412.
    uint16_t id = (uint16_t)(raw << 8 | raw >> 8);
    const ZylFlashPart *part = nullptr;
    _ZylLookupFlashPart(&id, &part);
    if (part != nullptr) _ZylSetFlashPart(adapter, part, part->Size);
    // An id that is not in the table gives size 0, which the check below turns into the window's
    // size.
    size = part != nullptr ? part->Size : 0;
    // Set after _ZylSetFlashPart, so this id is what stays in Part.Id even when the table has no
    // match.
    info.Part.Id = id;
    ZylMaskedDebugPrint(kYolvDebugFlashInit, "Flash ID: %04X Size: %08X; read using the GLNVM_FLASHID register.\n", id,
                        size);
    // In this branch FlashId gets the fixed constant; the id read from the register is in Part.Id.
    info.FlashId = kProtectedPartId;
  }
  // The size field is a power of two: a field of 3 gives eight times the unit.
  uint32_t window = kYolvFlashWindowSizeUnit
                    << ((Rd(adapter, kYolvGlgenFlashWindow) >> kYolvFlashWindowSizeShift) & kYolvFlashWindowSizeMask);
  // Mapping past the window would reach beyond the flash's share of the BAR, so an unknown or
  // larger size falls back to the window.
  if (size == 0 || size > window) {
    ZylMaskedDebugPrint(kYolvDebugFlashInit,
                        "Physical Flash size is larger than NVM setting or we could not read the real Flash size - "
                        "setting flash size to %d (Flash BAR size).\n",
                        window);
    size = window;
  }
  info.PartSize = size;
  uint64_t mapped = 0;
  uint32_t length = size;
  if (ZylMapPhysicalMemory(&mapped, info.Physical, &length) != 0) return NotMapped();
  ZylMaskedDebugPrint(kYolvDebugFlashInit, "Flash was mapped.\n");
  info.Mapped = mapped;
  // length goes in as the wanted size and may be changed by the mapping call, so the size kept is
  // the one it hands back.
  info.FlashSize = length;
  memset(info.FamilyParameters, 0, 4);
  return 0;
}

// Describes the serial lines to the shared bit-bang code. Clock, chip select and both data lines
// are bits of the one GLNVM_FLA register, which also carries the request and grant bits. The two
// hooks request the grant before an access and drop it afterwards.
void _ZylYolvSetupFlashBitBang(ZYL_ADAPTER *adapter) {
  ZylBitBangSpi lines;
  memset(&lines, 0, sizeof lines);
  lines.ControlRegister = kYolvGlnvmFla;
  lines.ClockMask = kYolvFlaClock;
  lines.ChipSelectMask = kYolvFlaChipSelect;
  lines.DataRegister = kYolvGlnvmFla;
  lines.DataOutMask = kYolvFlaDataOut;
  lines.DataInMask = kYolvFlaDataIn;
  lines.DataInShift = kYolvFlaDataInShift;
  memset(adapter->FlashInfo.BitBang, 0, sizeof adapter->FlashInfo.BitBang);
  ZylSetBitBangSpi(adapter, &lines);
  adapter->FlashInfo.BeforeAccess = _ZylYolvEnterFlashBitBang;
  adapter->FlashInfo.AfterAccess = _ZylYolvLeaveFlashBitBang;
}

// ------------------------------------------------------------ grant and busy
ZYL_STATUS _ZylYolvRequestFlashGrant(ZYL_ADAPTER *adapter) {
  if (Mode(adapter) != kZylYolvFlashBlank) return Unavailable();
  // Reading first keeps the other bits of the register, among them the serial lines, as they were.
  Wr(adapter, kYolvGlnvmFla, Rd(adapter, kYolvGlnvmFla) | kYolvFlaRequest);
  for (uint32_t i = 0; i < kGrantPolls; ++i) {
    if (Rd(adapter, kYolvGlnvmFla) & kYolvFlaGrant) return 0;
    yolv_usec_delay(kGrantPollUs);
  }
  // The request bit is still set after a timeout; _ZylYolvReleaseFlashGrant is what clears it.
  return Unavailable();
}

ZYL_STATUS _ZylYolvReleaseFlashGrant(ZYL_ADAPTER *adapter) {
  if (Mode(adapter) != kZylYolvFlashBlank) return Unavailable();
  Wr(adapter, kYolvGlnvmFla, Rd(adapter, kYolvGlnvmFla) & ~kYolvFlaRequest);
  return 0;
}

// Requests the grant first, since the serial lines belong to the requester once granted, then
// brings chip select, data out and clock to a known starting state.
void _ZylYolvEnterFlashBitBang(ZYL_ADAPTER *adapter) {
  _ZylYolvRequestFlashGrant(adapter);
  _ZylSpiSetChipSelect(adapter, 1);
  _ZylSpiSetDataOut(adapter, 0);
  _ZylSpiLowerClock(adapter);
}

void _ZylYolvLeaveFlashBitBang(ZYL_ADAPTER *adapter) { _ZylYolvReleaseFlashGrant(adapter); }

// Busy means that the busy, request and grant bits are set together; if one of them is clear, the
// answer is false at once. If they stay set, the call blocks for about 300 ms before it answers
// true. Normal mode answers false without reading the register.
bool _ZylYolvIsFlashBusy(ZYL_ADAPTER *adapter) {
  if (Mode(adapter) == kZylYolvFlashNormal) return false;
  constexpr uint32_t kBusy = kYolvFlaBusy | kYolvFlaRequest | kYolvFlaGrant;
  for (uint32_t waited = 0;; waited += kBusyPollMs) {
    if ((Rd(adapter, kYolvGlnvmFla) & kBusy) != kBusy) return false;
    if (waited >= kBusyLimitMs) return true;
    yolv_msec_delay(kBusyPollMs);
  }
}

// ------------------------------------------------------------ reads and writes by width
// Reads of the three widths through one access path, widened to 32 bits.
struct WidthReaders {
  ZYL_STATUS (*read8)(ZYL_ADAPTER *, uint32_t, uint8_t *);
  ZYL_STATUS (*read16)(ZYL_ADAPTER *, uint32_t, uint16_t *);
  ZYL_STATUS (*read32)(ZYL_ADAPTER *, uint32_t, uint32_t *);
};
// The two tables let ReadWidth serve both routes with the same widening code.
constexpr WidthReaders kMappedReaders = {_ZylReadMappedFlash8, _ZylReadMappedFlash16, _ZylReadMappedFlash32};
constexpr WidthReaders kSerialReaders = {_ZylSerialFlashReadByte, _ZylSerialFlashRead16, _ZylSerialFlashRead32};

static ZYL_STATUS ReadWidth(const WidthReaders &readers, ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value,
                            uint32_t width) {
  if (width == kWidth32) return readers.read32(adapter, offset, value);
  ZYL_STATUS status;
  if (width == kWidth16) {
    // The narrow value starts at 0 and is widened without sign, so 0xBEEF comes back as 0x0000BEEF
    // and the upper bits are clear.
    uint16_t v = 0;
    status = readers.read16(adapter, offset, &v);
    *value = v;
  } else {
    uint8_t v = 0;
    status = readers.read8(adapter, offset, &v);
    *value = v;
  }
  return status;
}

// The mapped window is preferred in every mode. Without a mapping, normal mode has no raw read to
// offer and answers not implemented, while the other modes ask for the grant and read over the
// serial lines.
ZYL_STATUS _ZylYolvReadFlash(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value, uint32_t width) {
  if (width > kWidth32 || value == nullptr) return kZylInvalidParameter;
  if (adapter->FlashInfo.Mapped != 0) {
    if (_ZylYolvIsFlashBusy(adapter)) {
      ZylMaskedDebugPrint(kYolvDebugFlash, "FLASH mem-mapped read failed - it seems the FLASH is busy.\n");
      return ReadFailed();
    }
    return ReadWidth(kMappedReaders, adapter, offset, value, width);
  }
  if (Mode(adapter) == kZylYolvFlashNormal) {
    // Ownership is taken and given straight back; no flash data is read between the two calls.
    ZylAcquireFlashOwnership(adapter, 0);
    ZylReleaseFlashOwnership(adapter);
    return ZylStatusNotImplemented();
  }
  if (_ZylYolvRequestFlashGrant(adapter) != 0) {
    ZylMaskedDebugPrint(kYolvDebugFlash, "FLASH bit banging read failed - FLASH access was not granted.\n");
    return ReadFailed();
  }
  return ReadWidth(kSerialReaders, adapter, offset, value, width);
}

// Programs one to four bytes over the serial lines, even when the flash is mapped. It does not
// erase, so the target bytes must be erased beforehand to take arbitrary values.
ZYL_STATUS _ZylYolvWriteFlash(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value, uint32_t width) {
  if (Mode(adapter) == kZylYolvFlashNormal) {
    ZylAcquireFlashOwnership(adapter, 1);
    ZylReleaseFlashOwnership(adapter);
    return ZylStatusNotImplemented();
  }
  if (width > kWidth32) return kZylInvalidParameter;
  if (_ZylYolvRequestFlashGrant(adapter) != 0) {
    ZylMaskedDebugPrint(kYolvDebugFlash, "FLASH bit banging write failed - FLASH access was not granted.\n");
    return WriteFailed();
  }
  // A serial part takes a program only after write enable and drops the
  // enable with each one: without it every byte would be lost unreported.
  uint32_t bytes = width == kWidth32 ? 4 : width == kWidth16 ? 2 : 1;
  ZYL_STATUS status = 0;
  // The loop ends at the first failure, and bytes programmed before it stay programmed.
  for (uint32_t i = 0; i < bytes && status == 0; ++i) {
    _ZylSerialFlashWriteEnable(adapter);
    // Low byte first: 0x11223344 at offset 0x100 puts 0x44 at 0x100 and 0x11 at 0x103.
    status = _ZylSerialFlashWrite8(adapter, offset + i, (uint8_t)(value >> (8 * i)));
    // The part ignores the next write enable while it programs: wait for it.
    if (status == 0 && !_ZylSerialFlashProgramDone(adapter)) status = WriteFailed();
  }
  // Runs after failures in the loop too, so the request does not stay set.
  _ZylYolvReleaseFlashGrant(adapter);
  return status;
}

ZYL_STATUS _ZylYolvReadFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  return _ZylYolvReadFlash(adapter, offset, value, kWidth32);
}
// The local is 32 bits wide because the common read writes a full uint32_t, which would overrun
// the caller's 16-bit variable. The value is stored even when the read fails, so the status must
// be checked first.
ZYL_STATUS _ZylYolvReadFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  uint32_t v = 0;
  ZYL_STATUS status = _ZylYolvReadFlash(adapter, offset, &v, kWidth16);
  *value = (uint16_t)v;
  return status;
}
ZYL_STATUS _ZylYolvReadFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  uint32_t v = 0;
  ZYL_STATUS status = _ZylYolvReadFlash(adapter, offset, &v, kWidth8);
  *value = (uint8_t)v;
  return status;
}
ZYL_STATUS _ZylYolvWriteFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  return _ZylYolvWriteFlash(adapter, offset, value, kWidth32);
}
ZYL_STATUS _ZylYolvWriteFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value) {
  return _ZylYolvWriteFlash(adapter, offset, value, kWidth16);
}
ZYL_STATUS _ZylYolvWriteFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value) {
  return _ZylYolvWriteFlash(adapter, offset, value, kWidth8);
}

// ------------------------------------------------------------ the register interface
static bool WaitReady(ZYL_ADAPTER *adapter) {
  for (uint32_t i = 0; i < kReadyPolls; ++i) {
    uint32_t v = Rd(adapter, kYolvGlnvmFlctl);
    // Ready needs both conditions: no busy or read-done bit, and the write-done bit set, which
    // marks the previous program as finished.
    if ((v & (kYolvFlctlBusy27 | kYolvFlctlReadDone)) == 0 && (v & kYolvFlctlWriteDone) != 0) return true;
    yolv_usec_delay(kReadyPollUs);
  }
  return false;
}

// Reads four bytes through FLCTL and FLDATA, without using the mapped window. The value is stored
// on success alone.
ZYL_STATUS _ZylYolvReadFlashDword(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  if (!WaitReady(adapter)) return ReadFailed();
  // Reads are enabled before the start bit is written, with the other enable bits preserved.
  Wr(adapter, kYolvGlnvmFlenable, Rd(adapter, kYolvGlnvmFlenable) | kYolvFlenableRead);
  // The mask keeps the address from spilling into the command bits that share this register.
  Wr(adapter, kYolvGlnvmFlctl, (offset & kYolvFlctlAddressMask) | kYolvFlctlStart);
  for (uint32_t i = 0; i < kReadPolls; ++i) {
    yolv_usec_delay(kDonePollUs);
    if (Rd(adapter, kYolvGlnvmFlctl) & kYolvFlctlReadDone) {
      *value = Rd(adapter, kYolvGlnvmFldata);
      return 0;
    }
  }
  return ReadFailed();
}

ZYL_STATUS _ZylYolvReadFlashImage(ZYL_ADAPTER *adapter, void *buffer, void *length_in_out, void *progress_in) {
  uint32_t *length = static_cast<uint32_t *>(length_in_out);
  ZylProgressCallback progress = reinterpret_cast<ZylProgressCallback>(progress_in);
  if (length == nullptr) return kZylInvalidParameter;
  uint32_t size = 0;
  ZylGetFlashSize(adapter, &size);
  // Doubles as a size query: a null buffer or one that is too short gets the needed byte count in
  // length and a not-enough-space status, and nothing is read.
  if (buffer == nullptr || *length < size) {
    *length = size;
    return ZylStatusNotEnoughSpace();
  }
  if (adapter->FlashInfo.Mapped == 0) {
    ZylMaskedDebugPrint(kYolvDebugFlash, "FLASH mem-mapped read failed - it seems the FLASH in not MM.\n");
    return ReadFailed();
  }
  if (_ZylYolvIsFlashBusy(adapter)) {
    ZylMaskedDebugPrint(kYolvDebugFlash, "FLASH mem-mapped read failed - it seems the FLASH is busy.\n");
    return ReadFailed();
  }
  uint8_t *bytes = static_cast<uint8_t *>(buffer);
  ZYL_STATUS status = 0;
  // Reads whole dwords, so a write past size cannot happen; a remainder of one to three bytes
  // would be left unread.
  for (uint32_t at = 0; at + 4 <= size; at += 4) {
    uint32_t dword = 0;
    status = _ZylYolvReadFlashDword(adapter, at, &dword);
    // Unpacks low byte first whatever the host's byte order: 0x44332211 is stored as 11 22 33 44.
    for (uint32_t i = 0; i < 4; ++i) bytes[at + i] = (uint8_t)(dword >> (8 * i));
    // The 64-bit product avoids overflow for large parts. At byte 2,100,000 of 4,194,304 the
    // callback gets 50.
    if (progress != nullptr && at % kProgressStride == 0) progress((uint8_t)((uint64_t)at * 100 / size), 0);
  }
  return status;
}

// Erases the whole flash and blocks until it is done, up to 400 seconds. The flash must be idle
// before the erase bit is set.
ZYL_STATUS _ZylYolvEraseFlashImage(ZYL_ADAPTER *adapter) {
  if (_ZylYolvIsFlashBusy(adapter)) {
    ZylMaskedDebugPrint(kYolvDebugFlash,
                        "Flash is busy (or you are in the normal programming mode)and is not clearing. Erase did not "
                        "succeed.\n");
    return WriteFailed();
  }
  Wr(adapter, kYolvGlnvmFla, Rd(adapter, kYolvGlnvmFla) | kYolvFlaEraseAll);
  for (uint32_t waited = 0; waited < kEraseLimitMs; waited += kEraseStepMs) {
    // The delay comes before the first check, which gives the busy bit time to appear after the
    // command.
    yolv_msec_delay(kEraseStepMs);
    if ((Rd(adapter, kYolvGlnvmFla) & kYolvFlaBusy) == 0) return 0;
  }
  ZylMaskedDebugPrint(kYolvDebugFlash,
                      "FL_BUSY bit indicates Flash is busy and is not clearing. Erase did not succeed.\n");
  return WriteFailed();
}

// The identified part's size, bounded by the controller's 24-bit byte
// address; a part of unknown size is the mapped flash's.
static uint32_t PartSize(ZYL_ADAPTER *adapter, uint32_t mapped) {
  // A 0x2000000-byte part is limited to 0x1000000, the reach of a 24-bit address; with Part.Size 0
  // and 0x400000 mapped, the result is 0x400000.
  uint32_t size = adapter->FlashInfo.Part.Size != 0 ? adapter->FlashInfo.Part.Size : mapped;
  return size < kYolvFlctlAddressMask + 1 ? size : kYolvFlctlAddressMask + 1;
}

// Checks the fit, erases the whole flash, then programs the image byte by byte from offset 0. The
// old contents are gone once the erase succeeds, so a failure after that leaves a partly written
// flash. A shorter image leaves the rest of the part erased.
ZYL_STATUS _ZylYolvWriteFlashImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                   ZylProgressCallback progress) {
  if (image == nullptr) return kZylInvalidParameter;
  // The byte address wraps past the part's end onto its start: an image
  // longer than the part is refused before anything is erased. The mapped
  // window may be smaller than the part; the controller reaches all of it.
  uint32_t size = 0;
  if (ZylGetFlashSize(adapter, &size) == 0 && PartSize(adapter, size) < length) {
    ZylMaskedDebugPrint(kYolvDebugFlash, "Flash image doesn't fit flash device\n");
    return ZylStatus(kZylWordFlashTooSmall);
  }
  ZYL_STATUS status = 0;
  // Tries the erase up to ten times and stops at the first success; the status of the last attempt
  // decides whether programming starts.
  for (uint32_t attempt = 0; attempt < kEraseAttempts; ++attempt) {
    status = ZylEraseFlashImage(adapter);
    if (status == 0) break;
  }
  if (status != 0) {
    ZylMaskedDebugPrint(kYolvDebugFlash, "Flash erase error\n");
    return status;
  }
  yolv_usec_delay(100);
  uint8_t first = 0;
  ZylReadFlash8(adapter, 0, &first);
  ZylEnableFlashWrites(adapter);
  const uint8_t *bytes = static_cast<const uint8_t *>(image);
  for (uint32_t j = 0; j < length; ++j) {
    // Erased flash already reads 0xFF, so skipping such bytes saves a program cycle each. This
    // relies on the erase above.
    if (bytes[j] == 0xFF) continue;
    WaitReady(adapter);
    // The data register is loaded first because the FLCTL write below carries the start bit.
    Wr(adapter, kYolvGlnvmFldata, bytes[j]);
    Wr(adapter, kYolvGlnvmFlctl, (j & kYolvFlctlAddressMask) | kYolvFlctlWrite | kYolvFlctlStart);
    bool done = false;
    for (uint32_t i = 0; i < kWritePolls && !done; ++i) {
      yolv_usec_delay(kDonePollUs);
      done = (Rd(adapter, kYolvGlnvmFlctl) & kYolvFlctlWriteDone) != 0;
    }
    if (!done) {
      status = WriteFailed();
      // Leaves the loop, not the function, so that flash writes are still disabled below.
      break;
    }
    // Skipped 0xFF bytes do not get this far, so a stride position holding 0xFF brings no report.
    // The last percentage stays below 100, since j is less than length.
    if (progress != nullptr && j % kProgressStride == 0) progress((uint8_t)((uint64_t)j * 100 / length), 0);
  }
  ZylDisableFlashWrites(adapter);
  return status;
}

// ------------------------------------------------------------ ownership and accessors
ZYL_STATUS _ZylYolvAcquireFlashOwnership(ZYL_ADAPTER *adapter, uint8_t write) {
  // Ownership is arbitrated by the firmware in normal mode alone; the other modes have nothing to
  // take and succeed at once. A successful call is to be paired with
  // _ZylYolvReleaseFlashOwnership.
  if (Mode(adapter) != kZylYolvFlashNormal) return 0;
  if (yolv_acquire_nvm(ZylYolvHw(adapter), write ? kYolvAccessWrite : kYolvAccessRead) != kYolvSuccess)
    return ZylYolvStatusAdminQueueFailed();
  return 0;
}

ZYL_STATUS _ZylYolvReleaseFlashOwnership(ZYL_ADAPTER *adapter) {
  if (Mode(adapter) == kZylYolvFlashNormal) yolv_release_nvm(ZylYolvHw(adapter));
  return 0;
}

// Answers from the values _ZylYolvMapFlash cached, without touching the hardware. After mapping in
// a mode other than blank, this is the fixed constant, not the part's own id.
ZYL_STATUS _ZylYolvGetFlashId(ZYL_ADAPTER *adapter, uint16_t *id) {
  if (id == nullptr) return kZylInvalidParameter;
  if (adapter->FlashInfo.Physical == 0 || adapter->FlashInfo.Mapped == 0) return NotMapped();
  *id = adapter->FlashInfo.FlashId;
  return 0;
}

// Gives the mapped length, which can be smaller than the identified part because the window limits
// it.
ZYL_STATUS _ZylYolvGetFlashSize(ZYL_ADAPTER *adapter, uint32_t *size) {
  if (size == nullptr) return kZylInvalidParameter;
  if (adapter->FlashInfo.Physical == 0 || adapter->FlashInfo.Mapped == 0) return Missing();
  *size = adapter->FlashInfo.FlashSize;
  return 0;
}

ZYL_STATUS _ZylYolvGetFlashAddress(ZYL_ADAPTER *adapter, uint64_t *mapped, uint64_t *physical) {
  if (mapped == nullptr) return kZylInvalidParameter;
  if (adapter->FlashInfo.Mapped == 0) return Missing();
  *mapped = adapter->FlashInfo.Mapped;
  // The physical address is optional, the mapped one is required.
  if (physical != nullptr) *physical = adapter->FlashInfo.Physical;
  return 0;
}

ZYL_STATUS _ZylYolvGetFlashInfo(ZYL_ADAPTER *adapter, ZylFlashInfo *info) {
  if (info == nullptr) return kZylInvalidParameter;
  if (adapter->FlashInfo.Mapped == 0) return NotMapped();
  // Copies the whole structure, so the caller holds a snapshot that does not follow later changes
  // to the adapter.
  memcpy(info, &adapter->FlashInfo, sizeof(*info));
  return 0;
}

// Ignores its arguments and touches no hardware; it answers for a flash operation that has no
// implementation here.
ZYL_STATUS _ZylYolvFlashNotImplemented(ZYL_ADAPTER *, uint32_t, uint32_t, uint32_t) {
  return ZylStatusNotImplemented();
}
