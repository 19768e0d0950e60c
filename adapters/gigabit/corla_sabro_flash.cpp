// The sabro controller's flash, reached only through its flash software
// interface: the access mode the controller reports, identification, the
// slot sets of each mode, flash ownership through the NVM semaphore, the
// whole-flash erase with its bit-banged fallback, and the whole image
// write that keeps the adapter's MAC address.
#include <string.h>

#include "adapters/gigabit/corla_flash.h"
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_sabro.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"
#include "src/zylflash.h"

namespace {

constexpr uint32_t kNvmUnit = 64 * 1024;
// Ten tries with a pause of 800 ms after each failed one: a semaphore that stays taken costs about
// 8 seconds of waiting, plus the tries themselves, before the timeout is reported.
constexpr uint32_t kOwnershipTries = 10, kOwnershipPauseMs = 800;
constexpr uint32_t kTraceEntryFlash = kZylDebugFlash | kZylDebugEntry, kTraceError = kZylDebugPhyType | kZylDebugFlash;

// The read's status is dropped, so a read that leaves the value untouched yields 0. The access
// mode is decided from such values, and there an EECD of 0 means that no flash is present.
uint32_t Register(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint32_t value = 0;
  ZylReadMacRegister32(adapter, offset, &value);
  return value;
}
// The cast holds as long as ModuleHardware points to the corla interface; callers must not come
// here with another kind of adapter.
quon_hw *Hw(ZYL_ADAPTER *adapter) { return &((ZylCorlaAdapterInterface *)adapter->ModuleHardware)->hw; }
bool IsSabro(ZYL_ADAPTER *adapter) { return adapter->MacType == kZylCorlaMacSabroA; }

// The layer's image read takes its buffer, length and progress untyped.
ZYL_STATUS FlswReadImageSlot(ZYL_ADAPTER *adapter, void *buffer, void *length, void *progress) {
  // The caller must pass a uint32_t pointer as the length and a ZylProgressCallback as the
  // progress, since the casts cannot check either.
  return _ZylFlswReadFlashImage(adapter, buffer, static_cast<uint32_t *>(length),
                                reinterpret_cast<ZylProgressCallback>(progress));
}

// Command 3 at address 0 and its end. *retry says whether a failure may
// be tried again through the interface: only an erase that started and
// did not end may be; an interface that is not ready or refuses the
// command goes to the pins at once.
ZYL_STATUS EraseAllOnce(ZYL_ADAPTER *adapter, bool waitIdle, const char *timedOut, bool *retry) {
  *retry = false;
  // The second attempt passes false here and issues its command at once, instead of first waiting
  // on an interface that has just failed to finish.
  if (waitIdle && _ZylFlswWaitForDone(adapter, nullptr) != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Flash not ready!\n");
    return ZylStatusTimeout();
  }
  ZYL_STATUS status = _ZylFlswIssueCommand(adapter, QUON_FLSWCTL_ERASE_ALL, 0);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Command not valid!\n");
    return status;
  }
  status = _ZylFlswWaitForDone(adapter, nullptr);
  ZylMaskedDebugPrint(kZylDebugFlash, "%s", status == kZylSuccess ? "Flash erased successfully.\n" : timedOut);
  *retry = status != kZylSuccess;
  return status;
}

}  // namespace

// Returns 2 when no flash is present, 1 when the flash is open as a whole and 0 when its protected
// bit is set. Presence is tested first, so the protected bit counts only for a flash that is
// there.
uint32_t _ZylSabroGetFlashAccessMode(ZYL_ADAPTER *adapter) {
  if ((Register(adapter, QUON_EECD) & QUON_EECD_FLASH_PRESENT) == 0) return 2;
  return (Register(adapter, QUON_FLA) & QUON_FLA_PROTECTED) == 0 ? 1 : 0;
}

// Another MAC type gets zeros, so that no sabro offset is left in the table for a controller that
// has a different register layout.
ZYL_STATUS _ZylSabroSetupFlswRegisters(ZYL_ADAPTER *adapter) {
  uint32_t *registers = adapter->FlashInfo.SoftwareSequencing;
  bool sabro = IsSabro(adapter);
  registers[kZylFlswControlIndex] = sabro ? QUON_FLSWCTL : 0;
  registers[kZylFlswDataIndex] = sabro ? QUON_FLSWDATA : 0;
  registers[kZylFlswCountIndex] = sabro ? QUON_FLSWCNT : 0;
  return kZylSuccess;
}

ZYL_STATUS _ZylSabroIdentifyFlash(ZYL_ADAPTER *adapter) {
  uint16_t id = adapter->FlashInfo.FlashId;
  const ZylFlashPart *part = nullptr;
  (void)_ZylLookupFlashPart(&id, &part);
  uint32_t size = part->Size;
  uint16_t protectedId = kZylCorlaFlashIdProtected;
  const ZylFlashPart *protectedPart = nullptr;
  // A table entry for the protected id with size 0 has no capacity of its own. It then replaces
  // the part found by the flash id, and the size comes from the controller's register.
  if (_ZylLookupFlashPart(&protectedId, &protectedPart) && protectedPart->Size == 0) {
    part = protectedPart;
    adapter->FlashInfo.FlashId = kZylCorlaFlashIdProtected;
    // The field is a power of two over 64 KB units: 0 gives 64 KB, and 4 gives 64 KB << 4 = 1 MB.
    size = kNvmUnit << ((Register(adapter, QUON_FLA) >> QUON_FLA_SIZE_SHIFT) & QUON_FLA_SIZE_MASK);
  }
  return _ZylSetFlashPart(adapter, part, size);
}

// A read takes no semaphore and succeeds at once; the tries below are for writes.
ZYL_STATUS _ZylSabroAcquireFlashOwnership(ZYL_ADAPTER *adapter, uint8_t write) {
  if (!write) return kZylSuccess;
  quon_hw *hw = Hw(adapter);
  for (uint32_t i = 0; i < kOwnershipTries; ++i) {
    // A missing acquire operation counts as a failed try, so it ends in the timeout after all the
    // pauses.
    if (hw->nvm.ops.acquire != nullptr && hw->nvm.ops.acquire(hw) == 0) return kZylSuccess;
    ZylDelayMilliseconds(kOwnershipPauseMs);
  }
  ZylMaskedDebugPrint(kZylDebugFlash, "Error: Unable to acquire SW semaphore\n");
  return ZylStatusTimeout();
}

ZYL_STATUS _ZylSabroReleaseFlashOwnership(ZYL_ADAPTER *adapter) {
  quon_hw *hw = Hw(adapter);
  if (hw->nvm.ops.release != nullptr) hw->nvm.ops.release(hw);
  return kZylSuccess;
}

// Up to three ways are tried in turn: an erase command, a second one after the retry bit is
// cleared, and the bit-banged erase. With the firmware valid bit clear, status and retry keep
// their starting values, which skips the first attempt and goes straight to the second.
ZYL_STATUS _ZylSabroEraseFlashmage(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kTraceEntryFlash, "Entering _ZylSabroEraseFlashmage\n");
  ZYL_STATUS status = ZylStatusTimeout();
  bool retry = true;
  if ((Register(adapter, QUON_FWSM) & QUON_FWSM_FW_VALID) == 0)
    ZylMaskedDebugPrint(kZylDebugFlash, "Firmware is corrupted!.\n");
  else
    status = EraseAllOnce(adapter, true, "Flash erase timed out Retrying.\n", &retry);
  if (status != kZylSuccess && retry) {
    // Read, then written back with one bit cleared, so that the register's other bits stay as they
    // were.
    ZylWriteMacRegister32(adapter, QUON_FLSW_RETRY, Register(adapter, QUON_FLSW_RETRY) & ~QUON_FLSW_RETRY_BIT);
    status = EraseAllOnce(adapter, false, "Flash erase timed out.\n", &retry);
  }
  if (status == kZylSuccess) return status;
  ZylMaskedDebugPrint(kZylDebugFlash, "Erase operation failed using FLSW! Trying to erase using Bit-banging\n");
  // Reached after any failed interface erase, also one whose command was refused; the result of
  // the bit-banged erase is then the result of the whole call.
  return _ZylSerialFlashEraseChip(adapter);
}

// A failed EEPROM read is an error and stops the image write. An address that reads as blank is
// not: the image then keeps the bytes it came with. A null image or one shorter than 6 bytes is
// likewise left alone with success.
ZYL_STATUS _ZylSabroKeepMacAddressInImage(ZYL_ADAPTER *adapter, uint8_t *image, uint32_t length) {
  uint8_t mac[6] = {};
  ZYL_STATUS status = ZylReadMacAddressFromEeprom(adapter, 0, mac);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kTraceError, "MAC Address cannot be saved\n");
    return status;
  }
  bool zero = true, ones = true;
  // Both flags survive only if all six bytes agree, so one differing byte is enough for the
  // address to count as real: 00 00 00 00 00 01 is copied into the image.
  for (uint8_t b : mac) {
    zero = zero && b == 0;
    ones = ones && b == kZylCorlaErasedFlashByte;
  }
  if (!zero && !ones && image != nullptr && length >= sizeof(mac)) memcpy(image, mac, sizeof(mac));
  return kZylSuccess;
}

// The order matters: the image is checked against the flash size and the MAC address is fetched
// into the copy before the erase, because the erase also wipes the place the address is kept in. A
// failure up to that point leaves the flash as it was.
ZYL_STATUS _ZylSabroWriteFlashImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                    ZylProgressCallback progress) {
  ZylMaskedDebugPrint(kZylDebugEntry, "Entering _ZylSabroWriteFlashImage\n");
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetFlashSize(adapter, &size);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kTraceError, "Flash size cannot be defined\n");
    return status;
  }
  // An image exactly as large as the flash is accepted; a shorter one is written from offset 0.
  if (image == nullptr || length == 0 || length > size) {
    ZylMaskedDebugPrint(kTraceError, "Flash image doesn't fit flash device\n");
    return ZylStatusFlashImageBad();
  }
  // The layer takes the image as constant, and it may be read-only: the MAC
  // address goes into a copy, which is what is written.
  auto *copy = (uint8_t *)ZylAllocateMemory(length, "adapters/gigabit/corla_sabro_flash", __LINE__);
  if (copy == nullptr) return ZylStatus(kZylWordAllocationFailed);
  memcpy(copy, image, length);
  status = _ZylSabroKeepMacAddressInImage(adapter, copy, length);
  if (status == kZylSuccess) {
    status = ZylEraseFlashImage(adapter);
    if (status != kZylSuccess) ZylMaskedDebugPrint(kTraceError, "Flash region cannot be erased\n");
  }
  if (status == kZylSuccess) {
    status = _ZylFlswWriteFlashData(adapter, 0, length, copy, progress);
    if (status != kZylSuccess) ZylMaskedDebugPrint(kTraceError, "Flash region cannot be written\n");
  }
  // Reached on success and on each failure after the allocation, so the copy does not outlive the
  // call.
  ZylFreeMemory(copy, "adapters/gigabit/corla_sabro_flash", __LINE__);
  return status;
}

// Mode 2 clears the slots for single reads and writes, write enabling and sector erase. Mode 0
// keeps those but clears the whole-flash erase and both bulk writers, which mode 1 alone gets. The
// image read and the ownership slots are set in all three modes.
ZYL_STATUS _ZylSabroSetFlashFunctions(ZYL_ADAPTER *adapter) {
  if (!IsSabro(adapter)) return kZylSuccess;
  uint32_t mode = _ZylSabroGetFlashAccessMode(adapter);
  ZylAdapterFunctionTable *t = &adapter->Operations;
  bool none = mode == 2;
  t->ReadFlash32 = none ? nullptr : _ZylFlswReadFlash32;
  t->ReadFlash16 = none ? nullptr : _ZylFlswReadFlash16;
  t->ReadFlash8 = none ? nullptr : _ZylFlswReadFlash8;
  t->WriteFlash32 = none ? nullptr : _ZylFlswWriteFlash32;
  t->WriteFlash16 = none ? nullptr : _ZylFlswWriteFlash16;
  t->WriteFlash8 = none ? nullptr : _ZylFlswWriteFlash8;
  t->EnableFlashWrites = none ? nullptr : _ZylFlswEnableFlashWrites;
  t->DisableFlashWrites = none ? nullptr : _ZylFlswDisableFlashWrites;
  t->EraseFlashImage = mode == 1 ? _ZylSabroEraseFlashmage : nullptr;
  t->EraseFlashSector = none ? nullptr : ZylFlswEraseFlashRegion;
  t->ReadFlashImage = FlswReadImageSlot;
  t->WriteFlashImage = mode == 1 ? _ZylSabroWriteFlashImage : nullptr;
  t->WriteFlashRegion = mode == 1 ? _ZylFlswWriteFlashRegion : nullptr;
  // Called after the writer slots are filled, because in mode 1 it leaves them as they were set
  // here; filling them afterwards would overwrite what it chose for the other modes.
  _ZylSabroSetModuleFunctions(adapter, mode);
  t->AcquireFlashOwnership = _ZylSabroAcquireFlashOwnership;
  t->ReleaseFlashOwnership = _ZylSabroReleaseFlashOwnership;
  return kZylSuccess;
}
