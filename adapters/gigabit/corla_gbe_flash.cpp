// The chipset LAN's flash slots: byte offsets into the GbE region of the
// platform flash, turned into the shared code's flash cycles through the
// LAN flash-controller block that the flash identification mapped. Erases
// clear whole NVM banks, the only erase the shared code offers.
#include "adapters/gigabit/corla_flash.h"
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/shared/quon_pelk8lan_nvm.h"
#include "src/device_i.h"

namespace {

constexpr uint32_t kSector = 4096;

quon_hw *Hw(ZYL_ADAPTER *adapter) { return &((ZylCorlaAdapterInterface *)adapter->ModuleHardware)->hw; }
ZYL_STATUS WriteFailed() { return ZylStatus(kZylWordFlashWriteFailed); }
ZYL_STATUS ReadFailed() { return ZylStatus(kZylWordFlashReadFailed); }

// Both banks are tried; a bank that was not erased (an open level without
// the NVM set-up gives the banks no size) is the answer, not success.
ZYL_STATUS EraseBothBanks(ZYL_ADAPTER *adapter) {
  int32_t first = quon_erase_flash_bank_pelk8lan(Hw(adapter), 0);
  int32_t second = quon_erase_flash_bank_pelk8lan(Hw(adapter), 1);
  return first == 0 && second == 0 ? kZylSuccess : ZylStatus(kZylWordFlashNotErased);
}

}  // namespace

ZYL_STATUS _ZylCorlaGbeWriteFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value) {
  if (!ZYL_VALID(adapter)) return kZylInvalidParameter;
  return quon_write_flash_byte_pelk8lan(Hw(adapter), offset, value) == 0 ? kZylSuccess : WriteFailed();
}

ZYL_STATUS _ZylCorlaGbeReadFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value) {
  if (!ZYL_VALID(adapter) || value == nullptr) return kZylInvalidParameter;
  return quon_read_flash_byte_pelk8lan(Hw(adapter), offset, value) == 0 ? kZylSuccess : ReadFailed();
}

// Word and dword accesses address the words that hold the byte offset.
ZYL_STATUS _ZylCorlaGbeWriteFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value) {
  if (!ZYL_VALID(adapter)) return kZylInvalidParameter;
  return quon_write_flash_word_pelk8lan(Hw(adapter), offset / 2, value) == 0 ? kZylSuccess : WriteFailed();
}

ZYL_STATUS _ZylCorlaGbeReadFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value) {
  if (!ZYL_VALID(adapter) || value == nullptr) return kZylInvalidParameter;
  return quon_read_flash_word_pelk8lan(Hw(adapter), offset / 2, value) == 0 ? kZylSuccess : ReadFailed();
}

ZYL_STATUS _ZylCorlaGbeWriteFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  if (!ZYL_VALID(adapter)) return kZylInvalidParameter;
  int32_t low = quon_write_flash_word_pelk8lan(Hw(adapter), offset / 2, (uint16_t)value);
  int32_t high = quon_write_flash_word_pelk8lan(Hw(adapter), offset / 2 + 1, (uint16_t)(value >> 16));
  return low == 0 && high == 0 ? kZylSuccess : WriteFailed();
}

ZYL_STATUS _ZylCorlaGbeReadFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  if (!ZYL_VALID(adapter) || value == nullptr) return kZylInvalidParameter;
  uint16_t first = 0, second = 0;
  int32_t low = quon_read_flash_word_pelk8lan(Hw(adapter), offset / 2, &first);
  int32_t high = quon_read_flash_word_pelk8lan(Hw(adapter), offset / 2 + 1, &second);
  if (low != 0 || high != 0) return ReadFailed();
  *value = (uint32_t)second << 16 | first;
  return kZylSuccess;
}

ZYL_STATUS _ZylCorlaGbeEraseFlashImage(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return kZylInvalidParameter;
  (void)ZylCorlaMapAndIdFlash(adapter);
  return EraseBothBanks(adapter);
}

ZYL_STATUS _ZylCorlaGbeEraseFlashSector(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length) {
  if (!ZYL_VALID(adapter)) return kZylInvalidParameter;
  (void)ZylCorlaMapAndIdFlash(adapter);
  // In 64 bits: a length near 4 GB must not wrap into a small range.
  uint64_t end = (uint64_t)(offset / kSector * kSector) + ((uint64_t)length + kSector - 1) / kSector * kSector;
  if (adapter->FlashInfo.FlashSize < end) return kZylInvalidParameter;
  return EraseBothBanks(adapter);
}

void _ZylCorlaFillGbeFlashSlots(ZYL_ADAPTER *adapter) {
  if (!_ZylCorlaIsChipsetLan(adapter->MacType)) return;
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->WriteFlash8 = _ZylCorlaGbeWriteFlash8;
  t->WriteFlash16 = _ZylCorlaGbeWriteFlash16;
  t->WriteFlash32 = _ZylCorlaGbeWriteFlash32;
  t->ReadFlash8 = _ZylCorlaGbeReadFlash8;
  t->ReadFlash16 = _ZylCorlaGbeReadFlash16;
  t->ReadFlash32 = _ZylCorlaGbeReadFlash32;
  t->EraseFlashImage = _ZylCorlaGbeEraseFlashImage;
  t->EraseFlashSector = _ZylCorlaGbeEraseFlashSector;
}
