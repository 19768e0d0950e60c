// The serial flash behind the flash controller's command and data
// registers: the part description, the command protocol with its busy and
// FIFO waits, word reads, whole-image read and write with progress, and
// sector and chip erase.
#include <string.h>

#include "adapters/qp10g/sorv_i.h"
#include "src/device_i.h"

using namespace sorv;

// Each poll pauses one microsecond, so a loop that runs out has spent at least ten seconds, plus
// the time of its register reads.
constexpr uint32_t kFlashPollLimit = 10000000;
constexpr uint32_t kFifoPasses = 8;
// Progress is counted on a scale of this many units, so a transfer with fewer steps starts
// part-way up the scale.
constexpr uint32_t kTransferSteps = 100;

static ZylFlashPart *Part(ZYL_ADAPTER *adapter) { return &adapter->FlashInfo.Part; }

static ZYL_STATUS EnableFailed(ZYL_STATUS status) {
  ZylMaskedDebugPrint(kSorvDebugFlash, "Failed to enable flash for write\n");
  return status;
}

// Fills the record from constants without asking the chip. MacType must be set first, otherwise
// this returns with nothing described; the open sets it early for that reason. The size, id and
// name queries and the erase and program opcodes all read this record later.
void _ZylSorvDescribeFlash(ZYL_ADAPTER *adapter) {
  if (adapter->MacType != kSorvMacType) return;
  ZylFlashInfo *info = &adapter->FlashInfo;
  info->FlashId = kFlashPartId;
  info->FlashSize = kFlashPartSize;
  info->PartSize = kFlashPartSize;
  // With this set, the image write skips its test for an unknown part.
  info->PartIdentified = 1;
  ZylFlashPart *part = &info->Part;
  memset(part, 0, sizeof(*part));
  part->Id = kFlashPartId;
  part->Size = kFlashPartSize;
  // No small sector is described, so image writes erase with LargeErase in steps of LargeSector.
  part->SmallSector = 0;
  part->LargeSector = kFlashSectorSize;
  part->Name = "Numonyx M25P080";
  part->Kind = 0;
  part->ChipErase = kFlashChipErase;
  part->SmallErase = 0;
  part->LargeErase = kFlashSectorErase;
  part->Read = kFlashRead;
  part->Program = kFlashProgram;
  part->WriteEnable = kFlashWriteEnable;
  part->StatusWriteEnable = 0;
  part->Unprotect = 0;
}

ZYL_STATUS ZylSorvGetFlashSize(ZYL_ADAPTER *adapter, uint32_t *size) {
  if (size == nullptr) return kZylInvalidParameter;
  *size = Part(adapter)->Size;
  return 0;
}

ZYL_STATUS ZylSorvGetFlashId(ZYL_ADAPTER *adapter, uint16_t *id) {
  if (id == nullptr) return kZylInvalidParameter;
  *id = adapter->FlashInfo.FlashId;
  return 0;
}

// On input *length is the room in buffer; it is changed only when that room is too small, and then
// receives the length without the terminator. The 15-character name set above fits in 15 bytes
// without a terminator and in 16 or more with one.
ZYL_STATUS ZylSorvGetFlashName(ZYL_ADAPTER *adapter, char *buffer, uint32_t *length) {
  const char *name = Part(adapter)->Name;
  if (length == nullptr) return kZylInvalidParameter;
  if (name == nullptr) return ZylStatusFlashMissing();
  uint32_t size = (uint32_t)strlen(name);
  // The room is tested before buffer, so a caller may pass a null buffer with a length of 0 to ask
  // for the size.
  if (size > *length) {
    *length = size;
    return ZylStatusNotEnoughSpace();
  }
  if (buffer == nullptr) return kZylInvalidParameter;
  memcpy(buffer, name, size + 1 <= *length ? size + 1 : *length);
  return 0;
}

// ------------------------------------------------------------ command protocol
ZYL_STATUS _ZylSorvWaitFlashIdle(ZYL_ADAPTER *adapter) {
  // Waits for the controller, not for the chip: a program or erase can still be running in the
  // flash after the command register goes idle. _ZylSorvWaitFlashWriteComplete covers that second
  // wait.
  for (uint32_t i = 0; i < kFlashPollLimit; ++i) {
    if ((_ZylSorvRead(adapter, kFlashCommand) & kFlashBusy) == 0) return 0;
    ZylDelayMicroseconds(1);
  }
  ZylMaskedDebugPrint(kSorvDebugFlash, "Flash command register busy timeout. Fatal flash controller error\n");
  return _ZylSorvTimeout();
}

// Opcodes reach the issuer from the part record as well as from constants, so a new opcode in the
// record must also be added here or its command is refused.
static bool Accepted(uint8_t opcode) {
  switch (opcode) {
    case kFlashWriteStatus:
    case kFlashProgram:
    case kFlashReadStatus:
    case kFlashWriteEnable:
    case kFlashRead:
    case kFlashChipErase:
    case kFlashSectorErase:
      return true;
    default:
      return false;
  }
}

// Waits for idle on both sides of the command: before, so that a running command is not
// overwritten, and after, so that a read has its result in the data register when this returns. A
// result of 0 says that the controller has finished, not that a program or erase has.
ZYL_STATUS _ZylSorvIssueFlashCommand(ZYL_ADAPTER *adapter, uint8_t opcode, uint32_t address) {
  ZYL_STATUS status = _ZylSorvWaitFlashIdle(adapter);
  if (status != 0) return status;
  if (!Accepted(opcode)) return kSorvFlashOpcodeRefused;
  // Address bits outside the mask are dropped without an error, so range checks belong to the
  // callers.
  _ZylSorvWrite(adapter, kFlashCommand, (uint32_t)opcode << kFlashOpcodeShift | (address & kFlashAddressMask));
  return _ZylSorvWaitFlashIdle(adapter);
}

ZYL_STATUS _ZylSorvWaitFlashWriteComplete(ZYL_ADAPTER *adapter) {
  for (uint32_t i = 0; i < kFlashPollLimit; ++i) {
    ZYL_STATUS status = _ZylSorvIssueFlashCommand(adapter, kFlashReadStatus, 0);
    // A status read that failed has already spent the controller's whole
    // idle wait; asking again ten million times would wait for years.
    if (status != 0) return status;
    // This is the chip's own busy bit, fetched into the data register by the status command just
    // issued; kFlashBusy in the command register belongs to the controller.
    if ((_ZylSorvRead(adapter, kFlashData) & kFlashStatusBusy) == 0) return 0;
    ZylDelayMicroseconds(1);
  }
  ZylMaskedDebugPrint(kSorvDebugFlash, "Flash command is in progress. Fatal flash controller error\n");
  return _ZylSorvTimeout();
}

static bool FifoEmpty(ZYL_ADAPTER *adapter) {
  for (uint32_t i = 0; i < kFlashPollLimit; ++i) {
    uint32_t value = _ZylSorvRead(adapter, kFlashCommand);
    // Both flags must agree: empty set and full clear. Any other combination counts as not yet
    // drained.
    if ((value & kFlashFifoEmpty) != 0 && (value & kFlashFifoFull) == 0) return true;
    ZylDelayMicroseconds(1);
  }
  return false;
}

// When the FIFO is already empty on the first pass, this returns 0 without sending a command.
// Otherwise each failed pass sends a write enable and a status write before polling again, and
// each pass may use up the whole poll limit.
ZYL_STATUS _ZylSorvPrepareFlashWrite(ZYL_ADAPTER *adapter) {
  ZYL_STATUS status = kSorvFlashFifoNotEmpty;
  bool rewrote = false;
  uint32_t pass = 0;
  for (; pass < kFifoPasses; ++pass) {
    if (FifoEmpty(adapter)) {
      status = 0;
      break;
    }
    rewrote = true;
    status = _ZylSorvIssueFlashCommand(adapter, kFlashWriteEnable, 0);
    if (status != 0) return EnableFailed(status);
    status = _ZylSorvIssueFlashCommand(adapter, kFlashWriteStatus, 0);
    if (status != 0) {
      ZylMaskedDebugPrint(kSorvDebugFlash, "Failed to write flash status register\n");
      return status;
    }
    status = kSorvFlashFifoNotEmpty;
  }
  // The break leaves pass below the limit, so equality means that no pass found the FIFO empty.
  if (pass == kFifoPasses) {
    ZylMaskedDebugPrint(kSorvDebugFlash, "Flash FIFO is not empty. Fatal flash controller error\n");
    return kSorvFlashFifoNotEmpty;
  }
  if (rewrote) {
    // Writing 0 into the status register clears the block protection.
    _ZylSorvWrite(adapter, kFlashData, 0);
    _ZylSorvWaitFlashWriteComplete(adapter);
    status = _ZylSorvIssueFlashCommand(adapter, kFlashWriteEnable, 0);
    if (status != 0) return EnableFailed(status);
    status = _ZylSorvIssueFlashCommand(adapter, kFlashWriteStatus, 0);
  }
  return status;
}

// ------------------------------------------------------------ reads
ZYL_STATUS ZylSorvReadFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = _ZylSorvIssueFlashCommand(adapter, kFlashRead, offset);
  if (status == 0) *value = _ZylSorvRead(adapter, kFlashData);
  return status;
}

ZYL_STATUS ZylSorvReadFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  uint32_t v = 0;
  ZYL_STATUS status = ZylSorvReadFlash32(adapter, offset, &v);
  if (status != 0) v = 0;
  *value = (uint16_t)(offset % 2 == 0 ? v : v >> 16);
  return status;
}

ZYL_STATUS ZylSorvReadFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  uint32_t v = 0;
  ZYL_STATUS status = ZylSorvReadFlash32(adapter, offset, &v);
  if (status != 0) v = 0;
  // Picks the half first, then the byte within it. Offset 7 has remainder 3, so it takes the upper
  // half and then its high byte, bits 24 to 31 of the word.
  uint16_t half = (uint16_t)(offset % 4 <= 1 ? v : v >> 16);
  *value = (uint8_t)(offset % 2 == 0 ? half : half >> 8);
  return status;
}

// count is in words, so destination needs 4 * count bytes. Each word is stored low byte first
// whatever the host's byte order. A failure leaves the words already read in place.
ZYL_STATUS _ZylSorvReadFlashDwords(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t count, uint8_t *destination) {
  offset &= kFlashDwordAddressMask;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t word = 0;
    ZYL_STATUS status = ZylSorvReadFlash32(adapter, offset + 4 * i, &word);
    if (status != 0) return status;
    _ZylSorvPut32(destination + 4 * i, word);
  }
  return 0;
}

// ------------------------------------------------------------ writes and erases
ZYL_STATUS _ZylSorvWriteFlashDwords(ZYL_ADAPTER *adapter, const uint8_t *source, uint32_t offset, uint32_t count) {
  // Done once per call, so an image write repeats it for every transfer step, not for every word.
  ZYL_STATUS status = _ZylSorvPrepareFlashWrite(adapter);
  if (status != 0) return status;
  offset &= kFlashDwordAddressMask;
  for (uint32_t i = 0; i < count; ++i) {
    // The word must be in the data register before the program command that sends it. Write enable
    // is repeated inside the loop because a serial flash drops its write-enable latch after each
    // program.
    _ZylSorvWrite(adapter, kFlashData, _ZylSorvGet32(source + 4 * i));
    status = _ZylSorvIssueFlashCommand(adapter, kFlashWriteEnable, 0);
    if (status != 0) return EnableFailed(status);
    // The program's own answer is superseded by the wait for its end.
    _ZylSorvIssueFlashCommand(adapter, Part(adapter)->Program, offset + 4 * i);
    status = _ZylSorvWaitFlashWriteComplete(adapter);
    if (status != 0) return status;
  }
  return 0;
}

// Erases from address 0 upward, in whole sectors. Anything stored behind the image in its last
// sector is lost too.
ZYL_STATUS _ZylSorvEraseFlashSectors(ZYL_ADAPTER *adapter, uint32_t size, uint8_t opcode, uint32_t sectorSize) {
  if (sectorSize == 0) return kZylInvalidParameter;
  // Rounds up through the remainder, which cannot overflow as adding sectorSize - 1 could. With
  // 0x10000-byte sectors, a size of 0x18000 gives 1 + 1 = 2 sectors, and a size of 0 gives none.
  uint32_t sectors = size / sectorSize + (size % sectorSize != 0 ? 1 : 0);
  for (uint32_t s = 0; s < sectors; ++s) {
    uint32_t from = s * sectorSize, to = (s + 1) * sectorSize;
    ZylMaskedDebugPrint(kSorvDebugFlash, "Erasing Sector cmd(%x) range %d-%d\n", opcode, (int)from, (int)to);
    ZYL_STATUS status = _ZylSorvIssueFlashCommand(adapter, kFlashWriteEnable, 0);
    if (status != 0) return EnableFailed(status);
    status = _ZylSorvIssueFlashCommand(adapter, opcode, from);
    if (status != 0) {
      ZylMaskedDebugPrint(kSorvDebugFlash, "Failed to erase Sector range %d-%d\n", (int)from, (int)to);
      return status;
    }
    status = _ZylSorvWaitFlashWriteComplete(adapter);
    if (status != 0) return status;
  }
  return 0;
}

// Moves n bytes in at most 100 steps of whole words, reporting progress
// after each step.
template <typename Step>
static ZYL_STATUS Transfer(uint32_t n, ZylProgressCallback progress, Step step) {
  // For n = 1000 there are 250 words, so chunk is 2: the first 99 steps move 198 words and the
  // last takes the remaining 52. For n = 40 the chunk would be 0, so ten steps of one word are
  // used instead.
  uint32_t chunk = (n / 4) / kTransferSteps, steps = kTransferSteps;
  if (chunk == 0) {
    chunk = 1;
    steps = n / 4;
  }
  uint32_t offset = 0;
  for (uint32_t i = 0; i < steps; ++i) {
    // The last step takes all whole words that the division left over. The n % 4 bytes behind them
    // are not moved here.
    uint32_t words = i + 1 == steps ? (n - offset) / 4 : chunk;
    ZYL_STATUS status = step(offset, words);
    if (status != 0) return status;
    offset += 4 * chunk;
    // Reports 0 to 99 for a hundred steps and 90 to 99 for ten. A failed step returns before its
    // report.
    if (progress != nullptr) progress(kTransferSteps - (steps - i), 0);
  }
  return 0;
}

ZYL_STATUS _ZylSorvReadFlashImage(ZYL_ADAPTER *adapter, void *buffer, void *sizeArgument, void *progressArgument) {
  ZylMaskedDebugPrint(kSorvDebugFlash, "Entering _ZylSorvReadFlashImage ...\n");
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  uint32_t *size = static_cast<uint32_t *>(sizeArgument);
  ZylProgressCallback progress = reinterpret_cast<ZylProgressCallback>(progressArgument);
  if (size == nullptr) return kZylInvalidParameter;
  uint32_t flashSize = 0;
  ZylGetFlashSize(adapter, &flashSize);
  // A null buffer serves as a size query: it gets the same status as a short one, with the needed
  // size in *size.
  if (buffer == nullptr || *size < flashSize) {
    *size = flashSize;
    return ZylStatusNotEnoughSpace();
  }
  uint8_t *bytes = static_cast<uint8_t *>(buffer);
  return Transfer(*size, progress, [&](uint32_t offset, uint32_t words) {
    return _ZylSorvReadFlashDwords(adapter, offset, words, bytes + offset);
  });
}

// Checks the image, erases the sectors it covers, then programs it. The erase has to come first
// because programming flash can only turn 1 bits into 0. A failure after that point leaves the
// flash partly erased or partly written.
ZYL_STATUS _ZylSorvWriteFlashImage(ZYL_ADAPTER *adapter, const void *image, uint32_t size,
                                   ZylProgressCallback progress) {
  ZylMaskedDebugPrint(kSorvDebugFlash, "Entering _ZylSorvWriteFlashImage...\n");
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  ZylFlashPart *part = Part(adapter);
  uint8_t opcode = part->LargeErase;
  uint32_t sectorSize = part->LargeSector;
  uint32_t flashSize = 0;
  ZylGetFlashSize(adapter, &flashSize);
  if (image == nullptr || size > flashSize) return ZylStatus(kZylWordFlashImageBad);
  if (!adapter->FlashInfo.PartIdentified && (opcode == 0 || size <= part->SmallSector))
    return ZylStatus(kZylWordFlashIdUnknown);
  ZYL_STATUS status = _ZylSorvEraseFlashSectors(adapter, size, opcode, sectorSize);
  if (status != 0) return status;
  const uint8_t *bytes = static_cast<const uint8_t *>(image);
  status = Transfer(size, progress, [&](uint32_t offset, uint32_t words) {
    return _ZylSorvWriteFlashDwords(adapter, bytes + offset, offset, words);
  });
  // The steps move whole words; the bytes after the last one go in a word
  // of their own, padded with the erased value.
  uint32_t tail = size % 4;
  // For a size of 10 the transfer moves bytes 0 to 7, and this word at offset 8 holds bytes 8 and
  // 9 followed by two 0xFF, which leave their cells erased.
  if (status == 0 && tail != 0) {
    uint8_t last[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    memcpy(last, bytes + size - tail, tail);
    status = _ZylSorvWriteFlashDwords(adapter, last, size - tail, 1);
  }
  return status;
}

ZYL_STATUS _ZylSorvEraseEntireFlashImage(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kSorvDebugFlash, "Entering _ZylSorvEraseEntireFlashImage ...\n");
  ZYL_STATUS status = _ZylSorvIssueFlashCommand(adapter, kFlashWriteEnable, 0);
  if (status != 0) return EnableFailed(status);
  // The opcode comes from the part record and acts on the whole chip, so the address carries no
  // meaning.
  status = _ZylSorvIssueFlashCommand(adapter, Part(adapter)->ChipErase, 0);
  if (status != 0) {
    ZylMaskedDebugPrint(kSorvDebugFlash, "Failed to erase entire flash\n");
    return status;
  }
  return _ZylSorvWaitFlashWriteComplete(adapter);
}
