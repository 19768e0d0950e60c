// Erasing adapter serial flash by sectors or whole, and writing whole images,
// regions and shared (EEPROM plus flash) images: the generic operations that
// family modules place in their flash slots.
#include <stdlib.h>
#include <string.h>

#include "src/zylflash_ops.h"

namespace {

// Each erase is polled up to 100 times, 100 ms apart, so a sector or chip erase is given about 10
// s before it counts as timed out. Changing either factor moves that limit.
constexpr uint32_t kErasePolls = 100;
constexpr uint32_t kErasePollMs = 100;
// 1000 polls of 5 us give one programmed group about 5 ms, plus the time of the status reads,
// before the write counts as failed.
constexpr uint32_t kProgramPolls = 1000;
constexpr uint32_t kProgramPollUs = 5;
constexpr uint32_t kPageBytes = 256;
// A byte that never reads back right costs at least 25 * (25 + 100) us, about 3.1 ms of delays,
// before the writer gives up.
constexpr uint32_t kByteTries = 25;
constexpr uint32_t kByteSettleUs = 25;
constexpr uint32_t kByteRetryUs = 100;
constexpr uint32_t kEraseTries = 10;
constexpr uint32_t kBeforeWriteUs = 100;
constexpr uint32_t kProgressStep = 1024;
constexpr uint8_t kEepromSignatureMask = 0xC0;
constexpr uint8_t kEepromSignature = 0x40;

bool IsValid(ZYL_ADAPTER *adapter) { return ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

// Passes the whole percentage and the remainder of that division, not a decimal fraction: 1024 of
// 3000 gives 34 and 400. The writers here report before they write a group, so done stays below
// total and the callback never gets 100 from them. A zero total is skipped because it would be the
// divisor.
void Progress(ZylProgressCallback progress, uint32_t done, uint32_t total) {
  if (progress == nullptr || total == 0) return;
  // The product needs 64 bits: done * 100 would wrap a 32-bit value once done passes 42,949,672.
  uint64_t scaled = (uint64_t)done * 100;
  progress((uint32_t)(scaled / total), (uint32_t)(scaled % total));
}

// Polls the busy bit: true once the part is ready.
bool WaitReady(ZYL_ADAPTER *adapter, uint32_t polls, uint32_t waitUs, uint8_t *status) {
  // The delay comes before the read, so even a part that is ready at once costs one wait. After a
  // timeout *status still holds the last value read.
  for (uint32_t i = 0; i < polls; ++i) {
    ZylDelayMicroseconds(waitUs);
    *status = _ZylSerialFlashReadStatus(adapter);
    if ((*status & kZylSpiStatusBusy) == 0) return true;
  }
  return false;
}

// Sends one erase command and waits for the part to finish it. The address goes out as three
// bytes, high byte first, so only its low 24 bits reach the part: 0x012000 is sent as 01, 20, 00.
// Opening flash access with ZylFlashBeforeAccess is left to the callers.
ZYL_STATUS EraseOneSector(ZYL_ADAPTER *adapter, uint8_t opcode, uint32_t address, uint32_t sectorSize) {
  ZylMaskedDebugPrint(kZylTraceFlashImage, "Erasing Sector cmd(%x) range %d-%d\n", opcode, (int)address,
                      (int)(address + sectorSize));
  // Serial flash drops its write-enable latch after an erase or program, so this must be sent
  // again for every sector.
  _ZylSerialFlashWriteEnable(adapter);
  _ZylSpiSetChipSelect(adapter, 0);
  _ZylSpiSendByte(adapter, opcode);
  _ZylSpiSendByte(adapter, (uint8_t)(address >> 16));
  _ZylSpiSendByte(adapter, (uint8_t)(address >> 8));
  _ZylSpiSendByte(adapter, (uint8_t)address);
  // Raising chip select ends the command and lets the part start the erase, so it has to come
  // before the status polls.
  _ZylSpiSetChipSelect(adapter, 1);
  uint8_t status = 0;
  bool ready = WaitReady(adapter, kErasePolls, kErasePollMs * 1000, &status);
  ZylMaskedDebugPrint(kZylTraceFlashImage, "Status Register = %08X\n", status);
  if (ready) return kZylSuccess;
  ZylMaskedDebugPrint(kZylTraceFlashImage, "Timeout error on erase\n");
  return ZylStatusTimeout();
}

// Sectors from start while below end; a part without sector erase (size 0)
// is refused rather than looped over.
ZYL_STATUS EraseSectors(ZYL_ADAPTER *adapter, uint64_t start, uint64_t end, uint8_t opcode, uint32_t sectorSize) {
  if (sectorSize == 0 || opcode == 0)
    return ZylStatus(kZylWordFlashNotErased);
  ZYL_STATUS status = ZylStatusTimeout();  // an empty range erased nothing
  // The counter has 64 bits so that it cannot wrap when the range ends near 4 GiB. Steps begin at
  // start without rounding: 0x1000 to 0x2800 with 0x1000-byte sectors erases at 0x1000 and 0x2000,
  // so the bytes up to 0x2FFF go too. The first failure ends the loop and leaves the earlier
  // sectors erased.
  for (uint64_t address = start; address < end; address += sectorSize) {
    status = EraseOneSector(adapter, opcode, (uint32_t)address, sectorSize);
    if (status != kZylSuccess) break;
  }
  return status;
}

const uint8_t *Bytes(const void *data) { return (const uint8_t *)data; }

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }


// Groups cut at flash pages may start off a multiple of 1024, where a test of the first index
// alone would miss the step. A group of 100 bytes from 1000 is due (0 against 1099 / 1024 = 1);
// one of 100 bytes from 1100 is not (1 against 1).
bool ProgressDue(uint32_t first, uint32_t count) {
  // The group holds a byte index that is a multiple of the progress step.
  return first % kProgressStep == 0 || first / kProgressStep != (first + count - 1) / kProgressStep;
}

}  // namespace

// Tells only that the part became ready in time. It compares no data, so a true result does not
// prove what the flash now holds.
bool _ZylSerialFlashProgramDone(ZYL_ADAPTER *adapter) {
  uint8_t status = 0;
  return WaitReady(adapter, kProgramPolls, kProgramPollUs, &status);
}

// ------------------------------------------------------------ erasing
ZYL_STATUS _ZylSerialFlashEraseRange(ZYL_ADAPTER *adapter, uint32_t length, uint8_t opcode, uint32_t sectorSize) {
  // The range starts at address 0, and flash access must already be open, as
  // _ZylSerialFlashEraseForImage does around its call. A zero length yields the timeout status
  // that EraseSectors starts with.
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  return EraseSectors(adapter, 0, length, opcode, sectorSize);
}

// Erases every sector from offset while below offset + length. The offset should be a sector
// start, since it is not rounded here; _ZylGenericWriteFlashRegion checks that before calling. An
// invalid handle gives the timeout status, unlike _ZylSerialFlashEraseRange, which has its own
// status for it.
ZYL_STATUS _ZylSerialFlashEraseSector(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length) {
  if (!IsValid(adapter)) return ZylStatusTimeout();
  const ZylFlashPart &part = adapter->FlashInfo.Part;
  // The small sector is preferred because it destroys the fewest bytes past the range.
  // _ZylGenericWriteFlashRegion picks its sector size by the same rule and saves the bytes behind
  // the region accordingly, so the two choices must change together.
  uint32_t size = part.SmallSector;
  uint8_t opcode = part.SmallErase;
  if (size == 0) {
    size = part.LargeSector;
    opcode = part.LargeErase;
  }
  ZylFlashBeforeAccess(adapter);
  // Widening offset before the addition keeps the end from wrapping to a low address, which would
  // make the range look empty.
  ZYL_STATUS status = EraseSectors(adapter, offset, (uint64_t)offset + length, opcode, size);
  ZylFlashAfterAccess(adapter);
  return status;
}

ZYL_STATUS _ZylGenericEraseFlashSector(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length) {
  return _ZylSerialFlashEraseSector(adapter, offset, length);
}

// Erases nothing and answers with the timeout status whatever the arguments, so the adapter is not
// looked at.
ZYL_STATUS _ZylEraseFlashSectorUnsupported(ZYL_ADAPTER *, uint32_t, uint32_t) { return ZylStatusTimeout(); }

// Erases from address 0 for an image of this length, and may clear more than the image covers. A
// part that was not identified has no sector data to choose from, so the erase goes to
// ZylEraseFlashImage instead.
ZYL_STATUS _ZylSerialFlashEraseForImage(ZYL_ADAPTER *adapter, uint32_t length) {
  if (adapter == nullptr) return kZylInvalidParameter;
  if (adapter->FlashInfo.PartIdentified != 1) return ZylEraseFlashImage(adapter);
  const ZylFlashPart &part = adapter->FlashInfo.Part;
  uint8_t opcode;
  uint32_t size;
  // Large sectors are taken when there is no small erase or when the image does not fit one small
  // sector. With 4 KiB and 64 KiB sectors, a 100 KiB image takes two large erases and clears 128
  // KiB; an image of exactly 4 KiB takes one small erase.
  if (part.SmallErase == 0 || (part.LargeErase != 0 && part.SmallSector < length)) {
    ZylMaskedDebugPrint(kZylTraceFlashImage, "Running large sector erase\n");
    opcode = part.LargeErase;
    size = part.LargeSector;
  } else {
    ZylMaskedDebugPrint(kZylTraceFlashImage, "Running small sector erase\n");
    opcode = part.SmallErase;
    size = part.SmallSector;
  }
  // A part that erases only as a whole: the image replaces the whole flash.
  if ((size == 0 || opcode == 0) && part.ChipErase != 0) return _ZylSerialFlashEraseChip(adapter);
  // No return may be added between this call and ZylFlashAfterAccess, or flash access would stay
  // open.
  ZylFlashBeforeAccess(adapter);
  ZYL_STATUS status = _ZylSerialFlashEraseRange(adapter, length, opcode, size);
  ZylFlashAfterAccess(adapter);
  return status;
}

ZYL_STATUS _ZylSerialFlashEraseChip(ZYL_ADAPTER *adapter) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  // Without an identified part there is no opcode, and the image erase would
  // come back here through the adapter's erase slot.
  if (adapter->FlashInfo.PartIdentified != 1) return ZylStatusFlashIdUnknown();
  uint8_t opcode = adapter->FlashInfo.Part.ChipErase;
  ZylFlashBeforeAccess(adapter);
  _ZylSerialFlashWriteEnable(adapter);
  _ZylSpiSetChipSelect(adapter, 0);
  // A part without a chip-erase opcode is erased in sectors over its size,
  // and that erase's status is the answer.
  ZYL_STATUS erased = kZylSuccess;
  // This function and the image erase can call each other, but ChipErase decides both ways: the
  // image erase turns here only when it is nonzero, and this branch goes there only when it is
  // zero. The recursion therefore ends after one step.
  if (opcode != 0)
    _ZylSpiSendByte(adapter, opcode);
  else
    erased = _ZylSerialFlashEraseForImage(adapter, adapter->FlashInfo.PartSize);
  _ZylSpiSetChipSelect(adapter, 1);
  uint8_t status = 0;
  bool ready = WaitReady(adapter, kErasePolls, kErasePollMs * 1000, &status);
  ZylFlashAfterAccess(adapter);
  // After a sector erase the poll result above is ignored; it counts only when a chip-erase
  // command was sent.
  if (opcode == 0) return erased;
  if (ready) return kZylSuccess;
  ZylMaskedDebugPrint(kZylTraceFlashImage, "Timeout error on erase\n");
  return ZylStatusTimeout();
}

// ------------------------------------------------------------ writers
ZYL_STATUS _ZylSerialFlashUsingBarsWriteImage(ZYL_ADAPTER *adapter, const void *data, uint32_t length,
                                              uint32_t offset, ZylProgressCallback progress) {
  ZYL_STATUS failed = ZylStatusFlashWriteFailed();
  if (data == nullptr) return kZylInvalidParameter;
  // Writes and verifies one byte at a time, so success means that every byte read back as wanted.
  // On failure the bytes before the failing one stay written. A zero length succeeds without
  // touching the flash.
  for (uint32_t i = 0; i < length; ++i) {
    if (i % kProgressStep == 0) Progress(progress, i, length);
    uint8_t want = Bytes(data)[i];
    bool written = false;
    for (uint32_t attempt = 0; attempt < kByteTries && !written; ++attempt) {
      // Writes are enabled for this single byte and disabled again before the read-back, on each
      // attempt. When this function returns after writing, flash writes are therefore disabled,
      // even if the caller had enabled them.
      ZylEnableFlashWrites(adapter);
      ZylWriteFlash8(adapter, offset + i, want);
      ZylDelayMicroseconds(kByteSettleUs);
      ZylDisableFlashWrites(adapter);
      uint8_t got = 0;
      // A failed read counts like a wrong value and leads to another attempt; got is compared only
      // when the read succeeded.
      written = ZylReadFlash8(adapter, offset + i, &got) == kZylSuccess && got == want;
      if (!written) ZylDelayMicroseconds(kByteRetryUs);
    }
    if (!written) {
      ZylMaskedDebugPrint(kZylTraceFlashImage, "_ZylSerialFlashUsingBarsWriteImage: Flash write failed for offset 0x%x\n",
                          offset + i);
      return failed;
    }
  }
  return kZylSuccess;
}

// Pages are programmed in groups that never cross a page of the flash:
// the part wraps a page's program at the page's end.
ZYL_STATUS _ZylAtmelSerialFlashWriteImage(ZYL_ADAPTER *adapter, const void *data, uint32_t length, uint32_t offset,
                                          ZylProgressCallback progress) {
  ZYL_STATUS failed = ZylStatusFlashWriteFailed();
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (data == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = kZylSuccess;
  // From here on errors leave the loop by break rather than return, so that ZylFlashAfterAccess
  // runs on every path.
  ZylFlashBeforeAccess(adapter);
  for (uint32_t i = 0; i < length;) {
    // The group ends at the data's end or at the flash page's end, whichever comes first. Offset
    // 0x1F0 with 288 bytes gives groups of 16, 256 and 16. The modulo uses the flash address, not
    // the data index, because the wrap happens in the part.
    uint32_t count = Min(length - i, kPageBytes - (offset + i) % kPageBytes);
    if (ProgressDue(i, count)) Progress(progress, i, length);
    _ZylSerialFlashWriteEnable(adapter);
    _ZylSpiSetChipSelect(adapter, 0);
    _ZylSerialFlashSendProgram(adapter, offset + i, Bytes(data)[i]);
    // The first byte went out with the program command, so this loop starts at 1. Chip select must
    // stay low until the last byte, since raising it ends the command.
    for (uint32_t j = 1; j < count; ++j) _ZylSpiSendDataByte(adapter, Bytes(data)[i + j]);
    _ZylSpiSetChipSelect(adapter, 1);
    // The next group may start only when the part is ready, because a busy serial flash ignores a
    // new program command.
    if (!_ZylSerialFlashProgramDone(adapter)) {
      ZylMaskedDebugPrint(kZylTraceFlashImage, "_ZylAtmelSerialFlashWriteImage: Flash write failed for offset 0x%x\n", i);
      status = failed;
      break;
    }
    i += count;
  }
  ZylFlashAfterAccess(adapter);
  return status;
}

// Programs by auto address increment: the first byte of a group carries the address and the next
// ones only data. Groups are counted from the start of the data, not cut at flash pages as in the
// page writer. The result rests on the ready poll, without a read-back.
ZYL_STATUS _ZylSstSerialFlashWriteImage(ZYL_ADAPTER *adapter, const void *data, uint32_t length, uint32_t offset,
                                        ZylProgressCallback progress) {
  ZYL_STATUS failed = ZylStatusFlashWriteFailed();
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (data == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = kZylSuccess;
  ZylFlashBeforeAccess(adapter);
  for (uint32_t i = 0; i < length; i += kPageBytes) {
    uint32_t count = Min(length - i, kPageBytes);
    if (i % kProgressStep == 0) Progress(progress, i, length);
    _ZylSerialFlashWriteEnable(adapter);
    _ZylSerialFlashAaiFirstByte(adapter, offset + i, Bytes(data)[i]);
    for (uint32_t j = 1; j < count; ++j) _ZylSerialFlashAaiNextByte(adapter, Bytes(data)[i + j]);
    // Write disable is what takes the part out of auto-increment mode, so it must precede the poll
    // and the next group's address.
    _ZylSerialFlashWriteDisable(adapter);
    if (!_ZylSerialFlashProgramDone(adapter)) {
      ZylMaskedDebugPrint(kZylTraceFlashImage, "_ZylSstSerialFlashWriteImage: Flash write failed for offset 0x%x\n",
                          offset + i);
      status = failed;
      break;
    }
  }
  ZylFlashAfterAccess(adapter);
  return status;
}

// Tries the verified byte-by-byte writer first and falls back to the serial command writer for the
// part's kind. The fallback starts again at the first byte, so the progress callback may run from
// 0 twice. The range must be erased beforehand, since programming flash can only clear bits.
ZYL_STATUS _ZylSerialFlashWriteImage(ZYL_ADAPTER *adapter, const void *data, uint32_t length, uint32_t offset,
                                     ZylProgressCallback progress) {
  ZYL_STATUS unknown = ZylStatusFlashIdUnknown();
  ZylFlashInfo info;
  ZylGetFlashInfo(adapter, &info);
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (adapter->FlashInfo.PartIdentified != 1) return unknown;
  // The sum is made in 64 bits so that a large offset cannot wrap below FlashSize. A range that
  // reaches past FlashSize skips the byte writer and goes straight to the serial commands.
  if ((uint64_t)offset + length <= adapter->FlashInfo.FlashSize &&
      _ZylSerialFlashUsingBarsWriteImage(adapter, data, length, offset, progress) == kZylSuccess)
    return kZylSuccess;
  switch (adapter->FlashInfo.Part.Kind) {
    case kZylFlashKindPage: return _ZylAtmelSerialFlashWriteImage(adapter, data, length, offset, progress);
    case kZylFlashKindAai: return _ZylSstSerialFlashWriteImage(adapter, data, length, offset, progress);
    default: return unknown;
  }
}

// ------------------------------------------------------------ whole images and regions
ZYL_STATUS _ZylGenericWriteFlashImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                      ZylProgressCallback progress) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  bool identified = adapter->FlashInfo.PartIdentified == 1;
  // Starting from 0 means that a size query which sets nothing makes every nonempty image too
  // long, and the call ends before the erase.
  uint32_t available = 0;
  if (identified)
    available = adapter->FlashInfo.PartSize;
  else
    ZylGetFlashSize(adapter, &available);
  if (image == nullptr || length > available) return ZylStatusFlashImageBad();
  // The id is read after the size query, since that may have identified the part.
  uint16_t id = adapter->FlashInfo.FlashId;
  bool parallel = ZylIsProgramSetupFlash(id) || ZylIsJedecByteFlash(id) || ZylParallelFlashPageSize(id) != 0;
  // The serial writer takes only an identified part (the size query above
  // may have just identified it): refuse before the erase rather than
  // leave the flash blank.
  if (!parallel && adapter->FlashInfo.PartIdentified != 1) return ZylStatusFlashIdUnknown();

  // The size query may have identified the part: the erase follows what is
  // known now.
  identified = adapter->FlashInfo.PartIdentified == 1;
  ZYL_STATUS status = kZylSuccess;
  // Up to ten full erases are tried, and writing starts only after one succeeds. The status
  // returned on failure is the one of the last attempt.
  for (uint32_t attempt = 0; attempt < kEraseTries; ++attempt) {
    status = identified ? _ZylSerialFlashEraseForImage(adapter, length) : ZylEraseFlashImage(adapter);
    if (status == kZylSuccess) break;
  }
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylTraceFlashImage, "Flash erase error\n");
    return status;
  }
  ZylDelayMicroseconds(kBeforeWriteUs);
  uint8_t first = 0;
  ZylReadFlash8(adapter, 0, &first);
  ZylEnableFlashWrites(adapter);
  // These tests stand in the same order as those behind parallel above. A writer added here needs
  // its test there too, or its part would be refused as unidentified.
  if (ZylIsProgramSetupFlash(id))
    status = _ZylParallelFlashCommandWriteImage(adapter, image, length, progress);
  else if (ZylIsJedecByteFlash(id))
    status = _ZylJedecParallelFlashWriteImage(adapter, image, length, progress);
  else if (ZylParallelFlashPageSize(id) != 0)
    status = _ZylParallelFlashPageWriteImage(adapter, image, length, progress);
  else
    status = _ZylSerialFlashWriteImage(adapter, image, length, 0, progress);
  ZylDisableFlashWrites(adapter);
  return status;
}

// Replaces one region of an identified part and keeps the bytes behind it. The arguments are
// checked first, then the rest of the last sector is read into memory, and only then does the
// erase start, so a refusal up to that point leaves the flash unchanged.
ZYL_STATUS _ZylGenericWriteFlashRegion(ZYL_ADAPTER *adapter, const void *data, uint32_t length, uint32_t offset,
                                       ZylProgressCallback progress) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (adapter->FlashInfo.PartIdentified != 1) return ZylStatusNotImplemented();
  uint32_t size = adapter->FlashInfo.PartSize;
  ZYL_STATUS badIndex = ZylStatus(kZylWordFlashIndexBad);
  if (offset > size) {
    ZylMaskedDebugPrint(kZylTraceFlashImage, "Incorrect Region Offset 0x%X\n", offset);
    return badIndex;
  }
  // The offset check above makes size - offset safe from wrapping. An offset equal to size passes
  // that check but leaves room for zero bytes only.
  if (data == nullptr || length > size - offset) return ZylStatusFlashImageBad();
  const ZylFlashPart &part = adapter->FlashInfo.Part;
  uint32_t sector = part.SmallSector != 0 ? part.SmallSector : part.LargeSector;
  if (sector == 0 && offset != 0) {
    ZylMaskedDebugPrint(kZylTraceFlashImage,
                        "Flash sector erase not supported on this hardware.  Unable to program flash at region "
                        "offset 0x%X\n",
                        offset);
    return badIndex;
  }
  // The erase takes the whole sector that holds the offset, and only bytes after the region are
  // saved. An offset inside a sector would lose the bytes before it.
  if (sector != 0 && offset % sector != 0) {
    ZylMaskedDebugPrint(kZylTraceFlashImage,
                        "Flash region offset does not align to Flash sector size.  Sector size = 0x%X and "
                        "requested Region Offset = 0x%X\n",
                        sector, offset);
    return badIndex;
  }
  // The erase takes whole sectors: the bytes between the region's end and
  // its last sector's end are kept aside and written back after the region.
  uint32_t end = offset + length;
  uint32_t tailLength = 0;
  uint8_t *tail = nullptr;
  if (sector != 0 && length != 0) {
    // Rounds the end up to a sector boundary. With 0x1000-byte sectors, offset 0x2000 and length
    // 0x1800, end is 0x3800, the sector ends at 0x4000 and the tail is 0x800 bytes. The 64-bit sum
    // keeps the rounding from wrapping, and the part's size caps it.
    uint64_t sectorEnd = ((uint64_t)end + sector - 1) / sector * sector;
    tailLength = (uint32_t)((sectorEnd < size ? sectorEnd : size) - end);
  }
  if (tailLength != 0) {
    tail = (uint8_t *)ZylAllocateMemory(tailLength, __FILE__, __LINE__);
    if (tail == nullptr) return ZylStatusAllocationFailed();
    ZYL_STATUS read = ZylSerialFlashReadBytes(adapter, end, tailLength, tail);
    if (read != kZylSuccess) {
      ZylFreeMemory(tail, __FILE__, __LINE__);
      return read;
    }
  }
  ZYL_STATUS status = kZylSuccess;
  for (uint32_t attempt = 0; attempt < kEraseTries; ++attempt) {
    status = _ZylSerialFlashEraseSector(adapter, offset, length);
    if (status == kZylSuccess) break;
  }
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylTraceFlashImage, "Flash erase error\n");
    ZylFreeMemory(tail, __FILE__, __LINE__);
    return status;
  }
  ZylDelayMicroseconds(kBeforeWriteUs);
  uint8_t first = 0;
  ZylReadFlash8(adapter, 0, &first);
  ZylEnableFlashWrites(adapter);
  status = _ZylSerialFlashWriteImage(adapter, data, length, offset, progress);
  // The tail goes back even when the region's write failed, since the erase took it as well. It
  // passes no callback, so progress does not start over, and its status counts only if the region
  // itself was written.
  if (tail != nullptr) {
    ZYL_STATUS restored = _ZylSerialFlashWriteImage(adapter, tail, tailLength, end, nullptr);
    if (status == kZylSuccess) status = restored;
  }
  ZylDisableFlashWrites(adapter);
  ZylFreeMemory(tail, __FILE__, __LINE__);
  return status;
}

// ------------------------------------------------------------ shared image
ZYL_STATUS ZylGenericWriteSharedFlashImage(ZYL_ADAPTER *adapter, void *image, uint32_t length,
                                           ZylProgressCallback progress) {
  ZylMaskedDebugPrint(kZylTraceFlashEntry, "Entering ZylGenericWriteSharedFlashImage. \n");
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  ZylEepromInfo *eeprom = ZylGetEepromInfo(adapter);
  // A missing EEPROM description is let through; only a known type other than flash is refused.
  if (eeprom != nullptr && eeprom->Type != kZylEepromTypeFlash) return ZylStatusNotImplemented();
  uint32_t flashSize = 0;
  ZylGetFlashSize(adapter, &flashSize);
  if (length < kZylSharedImageMinimum || length > flashSize) return ZylStatusFlashImageBad();

  // The image's EEPROM part carries its signature in bits 7:6 of its first byte.
  uint8_t *bytes = static_cast<uint8_t *>(image);
  uint32_t eepromOffset;
  // The image's start is tried first, so it wins if both places carry the signature. A first byte
  // of 0x5A passes (0x5A & 0xC0 is 0x40), while 0x9A gives 0x80 and does not.
  if ((bytes[0] & kEepromSignatureMask) == kEepromSignature)
    eepromOffset = 0;
  else if ((bytes[kZylSharedEepromBytes] & kEepromSignatureMask) == kEepromSignature)
    eepromOffset = kZylSharedEepromBytes;
  else
    return ZylStatus(kZylWordEepromImageBad);

  // Both copies are little-endian words as in memory. The EEPROM copy is
  // taken before the checksums are corrected; the corrected words go back
  // into the caller's image, which the flash then gets. Both copies are
  // freed on every path.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "image words are little-endian");
  // An odd length leaves its last byte out of the word copy and the checksum step, but the flash
  // write below takes its length from the caller and still includes it.
  uint32_t words = length / 2;
  uint32_t eepromWords = kZylSharedEepromBytes / 2;
  uint16_t *eepromCopy = (uint16_t *)ZylAllocateMemory(kZylSharedEepromBytes, __FILE__, __LINE__);
  uint16_t *imageCopy = (uint16_t *)ZylAllocateMemory(words * 2, __FILE__, __LINE__);
  ZYL_STATUS status = kZylSuccess;
  if (eepromCopy == nullptr || imageCopy == nullptr) status = ZylStatusAllocationFailed();
  if (status == kZylSuccess) {
    memcpy(eepromCopy, bytes + eepromOffset, kZylSharedEepromBytes);
    memcpy(imageCopy, bytes, words * 2);
    status = ZylEvaluateManageabilityCrcs(adapter, imageCopy, words);
  }
  // The caller's image changes only after the checksum step succeeded; a failure there or in the
  // allocations leaves it as it was.
  if (status == kZylSuccess) {
    memcpy(bytes, imageCopy, words * 2);
    ZylMaskedDebugPrint(kZylTraceFlashImage, "Writing Flash portion of shared flash image.\n");
    status = ZylWriteFlashRegion(adapter, bytes + kZylSharedFlashOffset, length - kZylSharedFlashOffset,
                                 kZylSharedFlashOffset, progress);
  }
  // The EEPROM part is written last and only after the flash part succeeded, so a failed flash
  // write leaves it alone. The callback covers the flash part only.
  if (status == kZylSuccess) {
    ZylMaskedDebugPrint(kZylTraceSharedEeprom, "Writing EEPROM portion of shared flash image.\n");
    status = ZylWriteSharedEepromImage(adapter, eepromCopy, eepromWords, 0, 0, nullptr);
  }
  ZylFreeMemory(eepromCopy, __FILE__, __LINE__);
  ZylFreeMemory(imageCopy, __FILE__, __LINE__);
  return status;
}
