// Adapter flash in a memory window: 8, 16 and 32-bit window accesses, and the
// byte-wide parallel parts behind them (software identification, erase with
// either command set, the image writers and the blank check).
#include "src/zylflash_ops.h"

namespace {

// Unlock writes the first value to the first address and the second value to the second; the
// command byte itself then goes to the first address again. Identification, chip erase and both
// JEDEC-style writers start this way.
constexpr uint32_t kUnlockAddress1 = 0x5555;
constexpr uint32_t kUnlockAddress2 = 0x2AAA;
constexpr uint8_t kUnlockValue1 = 0xAA;
constexpr uint8_t kUnlockValue2 = 0x55;
constexpr uint8_t kIdEntry = 0x90;
constexpr uint8_t kIdExit = 0xF0;
constexpr uint8_t kByteProgram = 0xA0;
constexpr uint8_t kEraseSetup = 0x80;
constexpr uint8_t kChipErase = 0x10;
// The older command set.
constexpr uint8_t kOldErase = 0x20;
// This has the same value as kByteProgram. Which meaning applies depends on the command set the
// part takes, so the two sets must not be mixed on one part.
constexpr uint8_t kOldEraseVerify = 0xA0;
constexpr uint8_t kOldProgramSetup = 0x40;
constexpr uint8_t kOldProgramVerify = 0xC0;

constexpr uint8_t kToggleBit = 0x40;
constexpr uint32_t kMappedWriteWaitUs = 2;
constexpr uint32_t kIdWaitUs = 10;
// One toggle wait gives up after 1000 rounds of 10 microseconds, about 10 ms plus the time of the
// reads. The chip erase and the JEDEC-style writers repeat whole toggle waits, so their own limits
// multiply this one.
constexpr uint32_t kTogglePolls = 1000;
constexpr uint32_t kTogglePollUs = 10;
constexpr uint32_t kEraseTries = 10;
constexpr uint32_t kOldEraseWaitMs = 20;
constexpr uint32_t kEraseVerifyWaitUs = 10;
constexpr uint32_t kChipErasePolls = 100000;
constexpr uint32_t kChipErasePollUs = 50;
constexpr uint32_t kByteTries = 25;
constexpr uint32_t kOldProgramWaitUs = 20;
constexpr uint32_t kOldVerifyWaitUs = 10;
constexpr uint32_t kJedecProgramWaitUs = 50;
constexpr uint32_t kJedecBusyPolls = 200;
constexpr uint32_t kPageLoadWaitUs = 10;
constexpr uint32_t kPageProgramWaitUs = 50;
constexpr uint32_t kPageToggleWaits = 100;
constexpr uint32_t kPageVerifies = 10;
// Progress is reported where an offset is a multiple of this. The page sizes below (64, 128, 256)
// all divide 1024, so the page writer, which only looks at page starts, meets each multiple as
// well.
constexpr uint32_t kProgressStep = 1024;

// Ids hold the manufacturer in the high byte and the device in the low byte. Being in this list
// sends a part to the older erase commands in _ZylEraseParallelFlash.
constexpr uint16_t kProgramSetupIds[] = {0x012A, 0x2002, 0x31B4, 0x31B8, 0x31B9, 0x31BD, 0x89B4, 0x89BD};
constexpr uint16_t kJedecByteIds[] = {0x1F03, 0x1F05, 0x1F07, 0x1F13, 0x1F17, 0x1F3D,
                                      0x2027, 0xBFB4, 0xBFD4, 0xBFD5, 0xBFD6, 0xBFD7};
// One part written in whole pages, with its page length in bytes. An id without a row has page
// size 0, which the page writer refuses.
struct PageRow {
  uint16_t id;
  uint32_t page;
};
constexpr PageRow kPageRows[] = {{0x1FBA, 256}, {0x1FDC, 64}, {0x1F35, 128}, {0xBF3D, 128}};
struct SizeRow {
  uint16_t id;
  uint32_t size;
};
// Each id in the three tables above has exactly one row here. A part added there needs a row here
// too, or its size is reported as 0.
constexpr SizeRow kSizes[] = {
    {0x1FDC, 0x8000},  {0x31B9, 0x8000},  {0x1F03, 0x10000}, {0x1F3D, 0x10000}, {0x2002, 0x10000},
    {0x2027, 0x10000}, {0x31B8, 0x10000}, {0xBF3D, 0x10000}, {0xBFB4, 0x10000}, {0xBFD4, 0x10000},
    {0x1F05, 0x20000}, {0x1F17, 0x20000}, {0x1F35, 0x20000}, {0x31B4, 0x20000}, {0x89B4, 0x20000},
    {0xBFD5, 0x20000}, {0x012A, 0x40000}, {0x1F07, 0x40000}, {0x1FBA, 0x40000}, {0x31BD, 0x40000},
    {0x89BD, 0x40000}, {0xBFD6, 0x40000}, {0x1F13, 0x80000}, {0xBFD7, 0x80000},
};

// The file and line handed on are those of this helper, so they do not tell which caller had the
// bad handle.
bool IsValid(ZYL_ADAPTER *adapter) { return ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

template <size_t N>
bool Contains(const uint16_t (&ids)[N], uint16_t id) {
  for (uint16_t i : ids)
    if (i == id) return true;
  return false;
}

// The window is as large as the flash: an access must lie wholly inside it.
bool WindowHolds(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t width) {
  // Starting from 0 makes the check fail if no size gets stored, because offset plus width is then
  // larger than 0.
  uint32_t size = 0;
  ZylGetFlashSize(adapter, &size);
  // The sum is taken in 64 bits: offset 0xFFFFFFFE with width 4 would wrap to 2 in 32 bits and
  // pass. A Mapped value of 0 means there is no window.
  return adapter->FlashInfo.Mapped != 0 && (uint64_t)offset + width <= size;
}

void Write(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value) { ZylWriteFlash8(adapter, offset, value); }

// The access status is dropped here. If the read stores nothing the result is 0, which the blank
// checks count as not erased.
uint8_t Read(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint8_t value = 0;
  ZylReadFlash8(adapter, offset, &value);
  return value;
}

void Unlock(ZYL_ADAPTER *adapter) {
  Write(adapter, kUnlockAddress1, kUnlockValue1);
  Write(adapter, kUnlockAddress2, kUnlockValue2);
}

void Progress(ZylProgressCallback progress, uint32_t done, uint32_t total) {
  if (progress == nullptr || total == 0) return;
  uint64_t scaled = (uint64_t)done * 100;
  progress((uint32_t)(scaled / total), (uint32_t)(scaled % total));
}

const uint8_t *Bytes(const void *image) { return (const uint8_t *)image; }

}  // namespace

bool ZylIsProgramSetupFlash(uint16_t id) { return Contains(kProgramSetupIds, id); }
bool ZylIsJedecByteFlash(uint16_t id) { return Contains(kJedecByteIds, id); }

uint32_t ZylParallelFlashPageSize(uint16_t id) {
  for (const PageRow &row : kPageRows)
    if (row.id == id) return row.page;
  return 0;
}

uint32_t _ZylGetParallelFlashSize(uint16_t id) {
  for (const SizeRow &row : kSizes)
    if (row.id == id) return row.size;
  ZylMaskedDebugPrint(kZylTraceFlashImage, "Flash ID 0x%04x not recognized\n", id);
  return 0;
}

// ------------------------------------------------------------ window accesses
ZYL_STATUS _ZylReadMappedFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  // The handle comes first because the window check already reads adapter->FlashInfo. On either
  // error the caller's value is left untouched.
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr || !WindowHolds(adapter, offset, sizeof(*value))) return kZylInvalidParameter;
  *value = ZylReadAdapterMemory32(adapter, adapter->FlashInfo.Mapped + offset);
  return kZylSuccess;
}

ZYL_STATUS _ZylReadMappedFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr || !WindowHolds(adapter, offset, sizeof(*value))) return kZylInvalidParameter;
  *value = ZylReadAdapterMemory16(adapter, adapter->FlashInfo.Mapped + offset);
  return kZylSuccess;
}

ZYL_STATUS _ZylReadMappedFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr || !WindowHolds(adapter, offset, sizeof(*value))) return kZylInvalidParameter;
  *value = ZylReadAdapterMemory8(adapter, adapter->FlashInfo.Mapped + offset);
  return kZylSuccess;
}

ZYL_STATUS _ZylWriteMappedFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (!WindowHolds(adapter, offset, sizeof(value))) return kZylInvalidParameter;
  // The wait stands before the store, so successive writes through the window are at least 2
  // microseconds apart whatever the caller does.
  ZylDelayMicroseconds(kMappedWriteWaitUs);
  ZylWriteAdapterMemory32(adapter, adapter->FlashInfo.Mapped + offset, value);
  return kZylSuccess;
}

ZYL_STATUS _ZylWriteMappedFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (!WindowHolds(adapter, offset, sizeof(value))) return kZylInvalidParameter;
  ZylDelayMicroseconds(kMappedWriteWaitUs);
  ZylWriteAdapterMemory16(adapter, adapter->FlashInfo.Mapped + offset, value);
  return kZylSuccess;
}

ZYL_STATUS _ZylWriteMappedFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (!WindowHolds(adapter, offset, sizeof(value))) return kZylInvalidParameter;
  ZylDelayMicroseconds(kMappedWriteWaitUs);
  ZylWriteAdapterMemory8(adapter, adapter->FlashInfo.Mapped + offset, value);
  return kZylSuccess;
}

// ------------------------------------------------------------ identification
ZYL_STATUS _ZylGetFlashIdAndSize(ZYL_ADAPTER *adapter, uint32_t *size, uint16_t *id) {
  if (size == nullptr || id == nullptr) return kZylInvalidParameter;
  ZylMaskedDebugPrint(kZylTraceFlashInit, "Entering _ZylGetFlashIdAndSize - Issuing Parallel Flash ID Command\n");
  // The identification command is itself a series of writes, so writes stay enabled until the exit
  // command has gone out.
  ZylEnableFlashWrites(adapter);
  Unlock(adapter);
  Write(adapter, kUnlockAddress1, kIdEntry);
  ZylDelayMicroseconds(kIdWaitUs);
  // In identification mode address 0 answers with the manufacturer and address 1 with the device
  // instead of stored data. Answers 0xBF and 0xD7 form id 0xBFD7, whose size is 0x80000.
  uint8_t manufacturer = Read(adapter, 0);
  uint8_t device = Read(adapter, 1);
  *id = (uint16_t)(manufacturer << 8 | device);
  // Without the exit command the part would go on answering reads with its ids instead of its
  // contents.
  Unlock(adapter);
  Write(adapter, kUnlockAddress1, kIdExit);
  ZylDelayMicroseconds(kIdWaitUs);
  ZylDisableFlashWrites(adapter);
  *size = _ZylGetParallelFlashSize(*id);
  // An unknown id also ends in success; the caller recognizes it by a size of 0.
  return kZylSuccess;
}

// ------------------------------------------------------------ erase
ZYL_STATUS _ZylParallelFlashWaitToggle(ZYL_ADAPTER *adapter) {
  // While a part is busy, bit 6 flips on each read, so two equal readings mean it has finished.
  // Readings 0x40 and 0x00 differ in that bit and cause another round; 0x40 twice ends the wait.
  for (uint32_t i = 0; i < kTogglePolls; ++i) {
    uint8_t first = Read(adapter, 0);
    uint8_t second = Read(adapter, 0);
    if (((first ^ second) & kToggleBit) == 0) return kZylSuccess;
    ZylDelayMicroseconds(kTogglePollUs);
  }
  return ZylStatusFlashWriteFailed();
}

bool _ZylFlashNeedsErase(ZYL_ADAPTER *adapter) {
  // A bad handle answers "needs erase", so it can't be mistaken for a blank part.
  if (!IsValid(adapter)) return true;
  for (uint32_t offset = 0; offset < adapter->FlashInfo.FlashSize; ++offset)
    if (Read(adapter, offset) != 0xFF) return true;
  return false;
}

ZYL_STATUS _ZylEraseParallelFlashBytewise(ZYL_ADAPTER *adapter) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS status = ZylStatus(kZylWordIoFailure);
  ZylEnableFlashWrites(adapter);
  for (uint32_t attempt = 0; attempt < kEraseTries; ++attempt) {
    // The command must be written twice: the first write sets the erase up and the second starts
    // it.
    Write(adapter, 0, kOldErase);
    Write(adapter, 0, kOldErase);
    ZylDelayMilliseconds(kOldEraseWaitMs);
    bool blank = true;
    // The first byte that is not 0xFF clears blank and ends the scan. The next attempt erases the
    // whole part again and verifies from offset 0.
    for (uint32_t offset = 0; offset < adapter->FlashInfo.FlashSize && blank; ++offset) {
      // The verify command is written to the address under test, and the part needs the short wait
      // before that byte can be read.
      Write(adapter, offset, kOldEraseVerify);
      ZylDelayMicroseconds(kEraseVerifyWaitUs);
      blank = Read(adapter, offset) == 0xFF;
    }
    if (blank) {
      status = kZylSuccess;
      break;
    }
    status = ZylStatus(kZylWordIoFailure);
  }
  // Success and used-up attempts both come through here, so writes are disabled on either path.
  ZylDisableFlashWrites(adapter);
  return status;
}

ZYL_STATUS _ZylEraseParallelFlashChip(ZYL_ADAPTER *adapter) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylEnableFlashWrites(adapter);
  // Chip erase takes six writes in this order: unlock pair, setup, unlock pair again, erase.
  Unlock(adapter);
  Write(adapter, kUnlockAddress1, kEraseSetup);
  Unlock(adapter);
  Write(adapter, kUnlockAddress1, kChipErase);
  bool ready = false;
  for (uint32_t i = 0; i < kChipErasePolls && !ready; ++i) {
    ZylDelayMicroseconds(kChipErasePollUs);
    ready = _ZylParallelFlashWaitToggle(adapter) == kZylSuccess;
  }
  ZylDisableFlashWrites(adapter);
  if (ready) return kZylSuccess;
  // Running out of polls is not yet a failure. The contents decide: the erase counts as done if
  // each byte reads 0xFF.
  ZylMaskedDebugPrint(kZylTraceFlashImage, "Flash polling didnt work. Checking flash manually\n");
  for (uint32_t offset = 0; offset < adapter->FlashInfo.FlashSize; ++offset) {
    uint8_t value = Read(adapter, offset);
    if (value != 0xFF) {
      ZylMaskedDebugPrint(kZylTraceFlashImage, "Byte %d did not erase. Contains: %02x\n", (int)offset, value);
      return ZylStatusFlashWriteFailed();
    }
  }
  return kZylSuccess;
}

ZYL_STATUS _ZylEraseParallelFlash(ZYL_ADAPTER *adapter) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  // A part that is already blank is left alone, which saves the wait and an erase cycle.
  if (!_ZylFlashNeedsErase(adapter)) return kZylSuccess;
  // Any id outside the program-setup list, known or not, gets the chip erase.
  if (ZylIsProgramSetupFlash(adapter->FlashInfo.FlashId)) return _ZylEraseParallelFlashBytewise(adapter);
  return _ZylEraseParallelFlashChip(adapter);
}

// ------------------------------------------------------------ writers
ZYL_STATUS _ZylParallelFlashCommandWriteImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                              ZylProgressCallback progress) {
  ZYL_STATUS failed = ZylStatusFlashWriteFailed();
  if (image == nullptr) return kZylInvalidParameter;
  for (uint32_t i = 0; i < length; ++i) {
    if (i % kProgressStep == 0) Progress(progress, i, length);
    bool written = false;
    // One attempt is setup, data write, programming wait, verify command, short wait and read
    // back. The verify command ends the programming pulse, so it must not be moved ahead of the
    // wait. A byte gets up to 25 pulses.
    for (uint32_t attempt = 0; attempt < kByteTries && !written; ++attempt) {
      Write(adapter, 0, kOldProgramSetup);
      Write(adapter, i, Bytes(image)[i]);
      ZylDelayMicroseconds(kOldProgramWaitUs);
      Write(adapter, 0, kOldProgramVerify);
      ZylDelayMicroseconds(kOldVerifyWaitUs);
      written = Read(adapter, i) == Bytes(image)[i];
    }
    // The first byte that never verifies ends the job; the bytes before it stay programmed.
    if (!written) return failed;
  }
  return kZylSuccess;
}

ZYL_STATUS _ZylJedecParallelFlashWriteImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                            ZylProgressCallback progress) {
  ZYL_STATUS failed = ZylStatusFlashWriteFailed();
  if (image == nullptr) return kZylInvalidParameter;
  // The part must be erased beforehand. Bytes of 0xFF are neither written nor read back, and
  // programming can only turn ones into zeros.
  for (uint32_t i = 0; i < length; ++i) {
    if (i % kProgressStep == 0) Progress(progress, i, length);
    uint8_t value = Bytes(image)[i];
    if (value == 0xFF) continue;  // erased bytes already hold it
    Unlock(adapter);
    Write(adapter, kUnlockAddress1, kByteProgram);
    Write(adapter, i, value);
    ZylDelayMicroseconds(kJedecProgramWaitUs);
    // The outcome of this wait is not tested after the loop; the read back below decides whether
    // the byte was written.
    for (uint32_t poll = 0; poll < kJedecBusyPolls && _ZylParallelFlashWaitToggle(adapter) != kZylSuccess; ++poll)
      ZylDelayMicroseconds(kJedecProgramWaitUs);
    bool written = false;
    // Only the read is repeated, with a pause between tries. The byte is not programmed a second
    // time.
    for (uint32_t attempt = 0; attempt < kByteTries && !written; ++attempt) {
      written = Read(adapter, i) == value;
      if (!written) ZylDelayMicroseconds(kJedecProgramWaitUs);
    }
    if (!written) return failed;
  }
  // The loop reports the start of each step and so stays below 100 percent; this call completes
  // the display.
  if (progress != nullptr) progress(100, 0);
  Read(adapter, 0);
  return kZylSuccess;
}

ZYL_STATUS _ZylParallelFlashPageWriteImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                           ZylProgressCallback progress) {
  ZYL_STATUS failed = ZylStatusFlashWriteFailed();
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  uint32_t page = ZylParallelFlashPageSize(adapter->FlashInfo.FlashId);
  if (page == 0) return ZylStatusFlashIdUnknown();
  for (uint32_t start = 0; start < length; start += page) {
    // The last page may be short. With length 300 and page 128 the pages start at 0, 128 and 256,
    // and the last ends at 300.
    uint32_t end = length - start < page ? length : start + page;
    if (start % kProgressStep == 0) Progress(progress, start, length);
    Unlock(adapter);
    Write(adapter, kUnlockAddress1, kByteProgram);
    ZylDelayMicroseconds(kPageLoadWaitUs);
    // The page is loaded without pauses or reads in between, because such parts start programming
    // by themselves when the next byte is late. Adding work to this loop can split a page.
    for (uint32_t i = start; i < end; ++i) Write(adapter, i, Bytes(image)[i]);
    ZylDelayMicroseconds(kPageProgramWaitUs);
    for (uint32_t wait = 0; wait < kPageToggleWaits; ++wait)
      if (_ZylParallelFlashWaitToggle(adapter) == kZylSuccess) break;
    bool verified = false;
    // The comparison restarts at the beginning of the page on each try and stops at the first
    // difference. Only a run that reaches end counts as verified, and the page is not written
    // again.
    for (uint32_t attempt = 0; attempt < kPageVerifies && !verified; ++attempt) {
      uint32_t i = start;
      while (i < end && Read(adapter, i) == Bytes(image)[i]) ++i;
      verified = i == end;
    }
    if (!verified) return failed;
  }
  return kZylSuccess;
}
