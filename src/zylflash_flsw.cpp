// Adapter serial flash reached through the software-sequencing registers: a
// control/status register taking a command and a 24-bit address, a data
// register of up to four bytes, and a byte-count register.
#include "src/zylflash_ops.h"

namespace {

// With a pause of 1 microsecond after each poll, a wait lasts at least 10 seconds before it times
// out.
constexpr uint32_t kWaitPolls = 10000000;
constexpr uint32_t kWaitPollUs = 1;
constexpr uint32_t kEraseGroupPauseMs = 10;

bool IsValid(ZYL_ADAPTER *adapter) { return ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

// Register offsets come from the adapter record, which must be filled in before any routine here
// is used.
uint32_t Register(ZYL_ADAPTER *adapter, uint32_t index) { return adapter->FlashInfo.SoftwareSequencing[index]; }

// Hands over whole percent and the remainder of that division: 1 of 3 gives 33 and 1. The product
// is 64-bit because done * 100 can exceed 32 bits, and a total of 0 is dropped before it would
// divide.
void Progress(ZylProgressCallback progress, uint32_t done, uint32_t total) {
  if (progress == nullptr || total == 0) return;
  uint64_t scaled = (uint64_t)done * 100;
  progress((uint32_t)(scaled / total), (uint32_t)(scaled % total));
}

// A block transfer's progress after a command: the count still to go drops
// by a whole command for every command but the last.
void CommandProgress(ZylProgressCallback progress, uint32_t left, uint32_t dwords, uint32_t total) {
  // With 10 dwords in commands of 4, the calls report 40, 80 and 80 percent: at the last one
  // nothing is left, so its own 2 dwords are taken off. A transfer of a single command reports 0.
  Progress(progress, total - (left > 0 ? left : dwords), total);
}

// The checks a single transfer makes before touching the flash.
ZYL_STATUS CheckTransfer(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t count) {
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  // A failed size query still bounds the transfer by the size it left: the
  // stored one for an unidentified part, else 0, which refuses every byte.
  uint32_t size = 0;
  ZylGetFlashSize(adapter, &size);
  // Added in 64 bits, so an offset near the top of the range cannot wrap to a small sum and pass.
  if ((uint64_t)offset + count > size) {
    ZylDebugPrint("Error: Trying to write beyond Flash Size");
    return kZylInvalidParameter;
  }
  if (count > 4) return kZylInvalidParameter;
  return kZylSuccess;
}

}  // namespace

// ------------------------------------------------------------ registers
ZYL_STATUS _ZylFlswWaitForDone(ZYL_ADAPTER *adapter, bool *flag) {
  // Returns at the first poll that shows done set and busy clear; either bit alone is not enough.
  // The optional flag is refreshed on each poll, so after a timeout it holds the last state seen.
  for (uint32_t i = 0; i < kWaitPolls; ++i) {
    uint32_t value = 0;
    ZylReadMacRegister32(adapter, Register(adapter, kZylFlswControlIndex), &value);
    if (flag != nullptr) *flag = (value & kZylFlswFlag) != 0 && (value & kZylFlswBusy) == 0;
    if ((value & (kZylFlswDone | kZylFlswBusy)) == kZylFlswDone) return kZylSuccess;
    ZylDelayMicroseconds(kWaitPollUs);
  }
  return ZylStatusTimeout();
}

ZYL_STATUS _ZylFlswIssueCommand(ZYL_ADAPTER *adapter, uint32_t command, uint32_t address) {
  // Command and address share one register, so a stray bit in either would change the other. Both
  // are checked before anything is written.
  if ((address & ~kZylFlswAddressMask) != 0 || (command & ~kZylFlswCommandMask) != 0) return kZylInvalidParameter;
  uint32_t control = Register(adapter, kZylFlswControlIndex);
  ZylWriteMacRegister32(adapter, control, command | address);
  uint32_t value = 0;
  // The register is read back to see whether the hardware took the command. Acceptance is not
  // completion: callers wait for that with _ZylFlswWaitForDone.
  ZylReadMacRegister32(adapter, control, &value);
  if ((value & kZylFlswAccepted) == 0) {
    ZylMaskedDebugPrint(kZylTraceFlashImage, "Hardware rejected opcode=%x, addr=%x\n", command, address);
    return kZylInvalidParameter;
  }
  return kZylSuccess;
}

// Sets how many bytes the next command moves, so it must come before the command is issued. A
// count above the limit leaves the register as it was.
ZYL_STATUS _ZylFlswSetByteCount(ZYL_ADAPTER *adapter, uint32_t count) {
  if (count > kZylFlswMaxBytes) return kZylInvalidParameter;
  ZylWriteMacRegister32(adapter, Register(adapter, kZylFlswCountIndex), count);
  return kZylSuccess;
}

// ------------------------------------------------------------ single values
ZYL_STATUS _ZylFlswWriteData(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t count, uint32_t value) {
  ZYL_STATUS status = CheckTransfer(adapter, offset, count);
  if (status != kZylSuccess) return status;
  // Waiting comes before ownership is taken, so a timeout here can return with nothing to release.
  status = _ZylFlswWaitForDone(adapter, nullptr);
  if (status != kZylSuccess) return status;
  ZylAcquireFlashOwnership(adapter, 1);
  status = _ZylFlswSetByteCount(adapter, count);
  if (status == kZylSuccess) status = _ZylFlswIssueCommand(adapter, kZylFlswCommandWrite, offset);
  if (status == kZylSuccess) {
    _ZylFlswWaitForDone(adapter, nullptr);
    // The data follows the accepted command. The wait after it decides the result, since the write
    // is finished only when the controller reports done again.
    status = ZylWriteMacRegister32(adapter, Register(adapter, kZylFlswDataIndex), value);
  }
  if (status == kZylSuccess) status = _ZylFlswWaitForDone(adapter, nullptr);
  // Reached on success and failure alike once ownership was requested, so a rejected count or
  // command does not keep the flash held.
  ZylReleaseFlashOwnership(adapter);
  return status;
}

ZYL_STATUS _ZylFlswReadData(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t count, uint32_t *value) {
  ZYL_STATUS status = CheckTransfer(adapter, offset, count);
  if (status != kZylSuccess) return status;
  if (value == nullptr) return kZylInvalidParameter;
  // The same order as a write: idle, byte count, command, wait, data register. Ownership is not
  // taken for a read.
  status = _ZylFlswWaitForDone(adapter, nullptr);
  if (status == kZylSuccess) status = _ZylFlswSetByteCount(adapter, count);
  if (status == kZylSuccess) status = _ZylFlswIssueCommand(adapter, kZylFlswCommandRead, offset);
  if (status != kZylSuccess) return status;
  _ZylFlswWaitForDone(adapter, nullptr);
  return ZylReadMacRegister32(adapter, Register(adapter, kZylFlswDataIndex), value);
}

// The three widths differ only in the byte count; the value sits in the low bytes of the data
// register.
ZYL_STATUS _ZylFlswWriteFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value) {
  return _ZylFlswWriteData(adapter, offset, 1, value);
}
ZYL_STATUS _ZylFlswWriteFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value) {
  return _ZylFlswWriteData(adapter, offset, 2, value);
}
ZYL_STATUS _ZylFlswWriteFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  return _ZylFlswWriteData(adapter, offset, 4, value);
}

ZYL_STATUS _ZylFlswReadFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value) {
  // The narrow reads go through a 32-bit local, because the data register is read as a whole and
  // would overrun a smaller variable. The caller's value becomes 0 when the read fails.
  if (value == nullptr) return kZylInvalidParameter;
  uint32_t data = 0;
  ZYL_STATUS status = _ZylFlswReadData(adapter, offset, 1, &data);
  *value = status == kZylSuccess ? (uint8_t)data : 0;
  return status;
}
ZYL_STATUS _ZylFlswReadFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  uint32_t data = 0;
  ZYL_STATUS status = _ZylFlswReadData(adapter, offset, 2, &data);
  *value = status == kZylSuccess ? (uint16_t)data : 0;
  return status;
}
ZYL_STATUS _ZylFlswReadFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  uint32_t data = 0;
  ZYL_STATUS status = _ZylFlswReadData(adapter, offset, 4, &data);
  *value = status == kZylSuccess ? data : 0;
  return status;
}

// Nothing to switch on this path: the pair succeeds without touching the device.
ZYL_STATUS _ZylFlswEnableFlashWrites(ZYL_ADAPTER *) { return kZylSuccess; }
ZYL_STATUS _ZylFlswDisableFlashWrites(ZYL_ADAPTER *) { return kZylSuccess; }

// ------------------------------------------------------------ erase
ZYL_STATUS ZylFlswEraseFlashRegion(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length) {
  ZylMaskedDebugPrint(kZylTraceFlashEntry, "Entering ZylFlswEraseFlashRegion\n");
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  uint32_t size = 0;
  ZylGetFlashSize(adapter, &size);
  // Every sector the range touches, from its first byte to its last.
  uint64_t start = offset / kZylFlswSector * kZylFlswSector;
  // Rounded up to a sector end, so data that shares the first or last sector with the range is
  // erased too. If sectors were 0x1000 bytes, offset 0x1800 with length 0x1000 would erase 0x1000
  // up to 0x3000. A zero length erases nothing at a sector start, but inside a sector it erases
  // that sector.
  uint64_t end = ((uint64_t)offset + length + kZylFlswSector - 1) / kZylFlswSector * kZylFlswSector;
  if (end > size) {
    ZylMaskedDebugPrint(kZylTraceFlashImage, "Region offset: %08x + Region Size: %08x exceeded FlashSize: %08x\n",
                        offset, length, size);
    return kZylInvalidParameter;
  }
  ZYL_STATUS status = _ZylFlswWaitForDone(adapter, nullptr);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylTraceFlashImage, "Flash not ready!\n");
    return status;
  }
  // Sectors are erased in groups, and ownership is given up after each one, so the flash is free
  // during the pause before the next. A long erase does not hold it throughout.
  for (uint64_t group = start; group < end && status == kZylSuccess; group += kZylFlswEraseGroup) {
    if (group != start) ZylDelayMilliseconds(kEraseGroupPauseMs);
    ZylAcquireFlashOwnership(adapter, 1);
    for (uint64_t sector = group; sector < group + kZylFlswEraseGroup && sector < end; sector += kZylFlswSector) {
      status = _ZylFlswIssueCommand(adapter, kZylFlswCommandErase, (uint32_t)sector);
      if (status != kZylSuccess) {
        ZylMaskedDebugPrint(kZylTraceFlashImage, "Cannot erase sector %08x\n", (uint32_t)sector);
        // Ends the group only; the release below still runs, and the status then ends the outer
        // loop. Sectors erased before the failure stay erased.
        break;
      }
      status = _ZylFlswWaitForDone(adapter, nullptr);
      if (status != kZylSuccess) {
        ZylMaskedDebugPrint(kZylTraceFlashImage, "Sector erase timed out for sector %08x\n", (uint32_t)sector);
        break;
      }
    }
    ZylReleaseFlashOwnership(adapter);
  }
  return status;
}

// ------------------------------------------------------------ blocks
// A transfer ends at its first failed command: data after it would be
// missing or stale.
ZYL_STATUS _ZylFlswReadFlashData(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length, uint32_t *buffer,
                                 ZylProgressCallback progress) {
  ZylMaskedDebugPrint(kZylTraceFlashEntry, "Entering _ZylFlswReadFlashData\n");
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetFlashSize(adapter, &size);
  if (status != kZylSuccess) return status;
  // The data arrives in whole dwords, so a length that is not a multiple of 4 is refused rather
  // than rounded.
  if (buffer == nullptr || length % 4 != 0 || (uint64_t)offset + length > size) return kZylInvalidParameter;
  status = _ZylFlswWaitForDone(adapter, nullptr);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylTraceFlashImage, "Flash not ready!\n");
    return status;
  }
  uint32_t total = length / 4, remaining = total, index = 0;
  while (remaining > 0 && status == kZylSuccess) {
    uint32_t dwords = remaining < kZylFlswReadDwords ? remaining : kZylFlswReadDwords;
    // One command covers several dwords: the count is given in bytes, and the data register is
    // then read once per dword.
    status = _ZylFlswSetByteCount(adapter, dwords * 4);
    if (status == kZylSuccess) status = _ZylFlswIssueCommand(adapter, kZylFlswCommandRead, offset);
    for (uint32_t i = 0; i < dwords && status == kZylSuccess; ++i) {
      status = _ZylFlswWaitForDone(adapter, nullptr);
      if (status == kZylSuccess) status = ZylReadMacRegister32(adapter, Register(adapter, kZylFlswDataIndex), &buffer[index]);
      // The positions advance only for a dword that arrived, so offset is right for the next
      // command.
      if (status == kZylSuccess) {
        ++index;
        offset += 4;
      }
    }
    remaining -= dwords;
    // Called after a failed command as well, so progress does not prove that the data arrived; the
    // returned status does.
    CommandProgress(progress, remaining, dwords, total);
  }
  return status;
}

ZYL_STATUS _ZylFlswReadFlashImage(ZYL_ADAPTER *adapter, void *buffer, uint32_t *length, ZylProgressCallback progress) {
  ZylMaskedDebugPrint(kZylTraceFlashImage, "Entering _ZylFlswReadFlashImage\n");
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (length == nullptr) return kZylInvalidParameter;
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetFlashSize(adapter, &size);
  if (status != kZylSuccess) return status;
  // A null buffer or a short length is a size query: *length receives the size needed and the
  // answer is the not-enough-space status. On success *length is left as the caller gave it.
  if (buffer != nullptr && *length >= size) return _ZylFlswReadFlashData(adapter, 0, size, (uint32_t *)buffer, progress);
  *length = size;
  return ZylStatusNotEnoughSpace();
}

ZYL_STATUS _ZylFlswWriteFlashData(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length, const uint8_t *data,
                                  ZylProgressCallback progress) {
  ZylMaskedDebugPrint(kZylTraceFlashEntry, "Entering _ZylFlswWriteFlashData\n");
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetFlashSize(adapter, &size);
  if (status != kZylSuccess) return status;
  // Any length is accepted, unlike for the block read; the bytes past the last whole dword are
  // written at the end. Nothing is erased here, so the range must have been erased before.
  if (data == nullptr || (uint64_t)offset + length > size) return kZylInvalidParameter;
  status = _ZylFlswWaitForDone(adapter, nullptr);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylTraceFlashImage, "Flash not ready!\n");
    return status;
  }
  uint32_t total = length / 4, remaining = total, index = 0;
  while (remaining > 0 && status == kZylSuccess) {
    uint32_t dwords = remaining < kZylFlswWriteDwords ? remaining : kZylFlswWriteDwords;
    status = _ZylFlswSetByteCount(adapter, dwords * 4);
    if (status == kZylSuccess) status = _ZylFlswIssueCommand(adapter, kZylFlswCommandWrite, offset);
    if (status == kZylSuccess) {
      _ZylFlswWaitForDone(adapter, nullptr);
      // Taken after the command is accepted and released after its data, once per command.
      ZylAcquireFlashOwnership(adapter, 1);
      for (uint32_t i = 0; i < dwords && status == kZylSuccess; ++i) {
        const uint8_t *b = data + 4 * (uint64_t)index;
        // Put together byte by byte, so data needs no alignment and the host's byte order does not
        // matter: 11 22 33 44 becomes 0x44332211, lowest byte first.
        uint32_t value = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
        status = ZylWriteMacRegister32(adapter, Register(adapter, kZylFlswDataIndex), value);
        ++index;
        offset += 4;
        if (status == kZylSuccess) status = _ZylFlswWaitForDone(adapter, nullptr);
      }
      ZylReleaseFlashOwnership(adapter);
    }
    remaining -= dwords;
    CommandProgress(progress, remaining, dwords, total);
  }
  if (status == kZylSuccess && length % 4 != 0) {
    // By now offset has moved past the whole dwords, while i still counts from the start of data.
    // For 10 bytes, i runs over 8 and 9, written at offset and offset + 1.
    for (uint32_t i = total * 4; i < length && status == kZylSuccess; ++i)
      status = ZylWriteFlash8(adapter, offset + (i - total * 4), data[i]);
    if (status == kZylSuccess && progress != nullptr) progress(100, 0);
  }
  return status;
}

ZYL_STATUS _ZylFlswWriteFlashRegion(ZYL_ADAPTER *adapter, const void *data, uint32_t length, uint32_t offset,
                                    ZylProgressCallback progress) {
  ZylMaskedDebugPrint(kZylTraceFlashEntry, "Entering _ZylFlswWriteFlashRegion\n");
  if (!IsValid(adapter)) return ZylStatusAdapterHandleInvalid();
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetFlashSize(adapter, &size);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylTraceFlashError, "Flash size cannot be defined\n");
    return status;
  }
  // Tested before the erase, so a request that does not fit, or has no data, leaves the flash
  // contents as they were.
  if (data == nullptr || length == 0 || (uint64_t)offset + length > size) {
    ZylMaskedDebugPrint(kZylTraceFlashImage, "Flash image doesn't fit flash device\n");
    return ZylStatusFlashImageBad();
  }
  // Programming flash can only turn 1 bits into 0, so the region has to be erased first.
  status = ZylEraseFlashSector(adapter, offset, length);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylTraceFlashImage, "Flash region cannot be erased\n");
    return status;
  }
  // The old contents are gone by this point: if the write fails, the region stays erased or partly
  // written, and the caller has to write it again.
  status = _ZylFlswWriteFlashData(adapter, offset, length, (const uint8_t *)data, progress);
  if (status != kZylSuccess) ZylMaskedDebugPrint(kZylTraceFlashImage, "Flash region cannot be written\n");
  return status;
}
