// Status words and the registry that keeps their texts.
#include "src/efi/zylos.h"

namespace {

// Builds 32-bit status words and remembers a text for them in a fixed table. ZylMakeStatus packs
// the fields and enters the word in the first free cell unless it is already there;
// ZylGetStatusText searches the same table. Since cells fill from the front, the search can end at
// the first unused one. The functions at the end each hand one constant word to ZylStatus, so
// callers name an error without repeating its number.
struct ZylStatusTextEntry {
  uint32_t Used;
  ZYL_STATUS Status;
  const char *Text;
};

// Filled from the front and never emptied: a word keeps the first text given.
ZylStatusTextEntry ZylStatusTextRegistry[kZylStatusTextCells];

}  // namespace

ZYL_STATUS ZylMakeStatus(uint32_t severity, uint32_t module, uint32_t code, const char *text) {
  if (severity == 0 && code == 0) return kZylSuccess;
  // Severity takes bits 31:30, the module 19:16 and the code 15:0, with the tag placed from bit
  // 20. Severity 3, module 2 and code 5 give 0xC0020005 before the tag is added. Excess bits in
  // these three arguments are cut off.
  ZYL_STATUS word = (severity & 0x3) << 30 | kZylStatusTag << 20 | (module & 0xF) << 16 | (code & 0xFFFF);
  ZylStatusTextEntry *freeCell = nullptr;
  for (ZylStatusTextEntry &cell : ZylStatusTextRegistry) {
    if (cell.Status == word) return word;
    if (freeCell == nullptr && cell.Used == 0) freeCell = &cell;
  }
  // With a full table the word is still returned and stays usable; it just has no text.
  if (freeCell != nullptr) {
    freeCell->Used = 1;
    freeCell->Status = word;
    // The pointer is stored, not the characters, so the text must live as long as the table, as a
    // string literal does.
    freeCell->Text = text;
  }
  return word;
}

const char *ZylGetStatusText(ZYL_STATUS status) {
  // These two words have fixed texts and need no cell.
  if (status == kZylSuccess) return "Success";
  if (status == kZylInvalidParameter) return "A parameter was invalid";
  for (const ZylStatusTextEntry &cell : ZylStatusTextRegistry) {
    if (cell.Used != 1) return nullptr;
    if (cell.Status == status) return cell.Text;
  }
  return nullptr;
}

ZYL_STATUS ZylStatusNotEnoughSpace(void) { return ZylStatus(kZylWordNotEnoughSpace); }
ZYL_STATUS ZylStatusNotImplemented(void) { return ZylStatus(kZylWordNotImplemented); }
ZYL_STATUS ZylStatusRsdpNotFound(void) { return ZylStatus(kZylWordRsdpNotFound); }
ZYL_STATUS ZylStatusAcpiTableNotFound(void) {
  return ZylStatus(kZylWordAcpiTableNotFound);
}
ZYL_STATUS ZylStatusAdapterHandleInvalid(void) {
  return ZylStatus(kZylWordAdapterHandleInvalid);
}
ZYL_STATUS ZylStatusAllocationFailed(void) {
  return ZylStatus(kZylWordAllocationFailed);
}
ZYL_STATUS ZylStatusResourceUnavailable(void) {
  return ZylStatus(kZylWordResourceUnavailable);
}
ZYL_STATUS ZylStatusDriverConnectionFailed(void) {
  return ZylStatus(kZylWordDriverConnectionFailed);
}
ZYL_STATUS ZylStatusInvalidPciSlot(void) { return ZylStatus(kZylWordInvalidPciSlot); }
ZYL_STATUS ZylStatusPciConfigUnavailable(void) {
  return ZylStatus(kZylWordPciConfigUnavailable);
}
ZYL_STATUS ZylStatusNotValidPciSlot(void) { return ZylStatus(kZylWordNotValidPciSlot); }
ZYL_STATUS ZylStatusInitializationFailed(void) {
  return ZylStatus(kZylWordInitializationFailed);
}
ZYL_STATUS ZylStatusMemoryMappingFailed(void) {
  return ZylStatus(kZylWordMemoryMappingFailed);
}
ZYL_STATUS ZylStatusInvalidIrqVector(void) { return ZylStatus(kZylWordInvalidIrqVector); }
ZYL_STATUS ZylStatusIrqVectorInitFailed(void) {
  return ZylStatus(kZylWordIrqVectorInitFailed);
}
ZYL_STATUS ZylStatusTimerCallbackFailed(void) {
  return ZylStatus(kZylWordTimerCallbackFailed);
}
ZYL_STATUS ZylStatusDebugStackFull(void) { return ZylStatus(kZylWordDebugStackFull); }
