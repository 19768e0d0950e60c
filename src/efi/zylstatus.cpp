// Status words and the registry that keeps their texts.
#include "src/efi/zylos.h"

namespace {

struct ZylStatusTextEntry {
  uint32_t Used;
  ZYL_STATUS Status;
  const char *Text;
};

// Filled from the front and never emptied: a word keeps the first text given.
ZylStatusTextEntry ZylStatusTextRegistry[kZylStatusTextCells];

ZYL_STATUS MakeError(uint32_t code, const char *text) {
  return ZylMakeStatus(kZylSeverityError, kZylModuleLayer, code, text);
}

}  // namespace

ZYL_STATUS ZylMakeStatus(uint32_t severity, uint32_t module, uint32_t code, const char *text) {
  if (severity == 0 && code == 0) return kZylSuccess;
  ZYL_STATUS word = (severity & 0x3) << 30 | kZylStatusTag << 20 | (module & 0xF) << 16 | (code & 0xFFFF);
  ZylStatusTextEntry *freeCell = nullptr;
  for (ZylStatusTextEntry &cell : ZylStatusTextRegistry) {
    if (cell.Status == word) return word;
    if (freeCell == nullptr && cell.Used == 0) freeCell = &cell;
  }
  if (freeCell != nullptr) {
    freeCell->Used = 1;
    freeCell->Status = word;
    freeCell->Text = text;
  }
  return word;
}

const char *ZylGetStatusText(ZYL_STATUS status) {
  if (status == kZylSuccess) return "Success";
  if (status == kZylInvalidParameter) return "A parameter was invalid";
  for (const ZylStatusTextEntry &cell : ZylStatusTextRegistry) {
    if (cell.Used != 1) return nullptr;
    if (cell.Status == status) return cell.Text;
  }
  return nullptr;
}

ZYL_STATUS ZylStatusNotEnoughSpace(void) { return MakeError(kZylCodeNotEnoughSpace, "Not enough space"); }
ZYL_STATUS ZylStatusNotImplemented(void) { return MakeError(kZylCodeNotImplemented, "Not Implemented"); }
ZYL_STATUS ZylStatusRsdpNotFound(void) { return MakeError(kZylCodeRsdpNotFound, "RSDP BIOS Table was not found"); }
ZYL_STATUS ZylStatusAcpiTableNotFound(void) {
  return MakeError(kZylCodeAcpiTableNotFound, "ACPI BIOS Table was not found");
}
ZYL_STATUS ZylStatusAdapterHandleInvalid(void) {
  return MakeError(kZylCodeAdapterHandleInvalid, "Adapter handle is invalid");
}
ZYL_STATUS ZylStatusAllocationFailed(void) {
  return MakeError(kZylCodeAllocationFailed, "Resource allocation failed");
}
ZYL_STATUS ZylStatusResourceUnavailable(void) {
  return MakeError(kZylCodeResourceUnavailable, "Resource is unavailable");
}
ZYL_STATUS ZylStatusDriverConnectionFailed(void) {
  return MakeError(kZylCodeDriverConnectionFailed, "Connection to driver failed");
}
ZYL_STATUS ZylStatusInvalidPciSlot(void) { return MakeError(kZylCodeInvalidPciSlot, "Invalid PCI Slot"); }
ZYL_STATUS ZylStatusPciConfigUnavailable(void) {
  return MakeError(kZylCodePciConfigUnavailable, "PCI Config is not available");
}
ZYL_STATUS ZylStatusNotValidPciSlot(void) { return MakeError(kZylCodeNotValidPciSlot, "Not a valid PCI slot"); }
ZYL_STATUS ZylStatusInitializationFailed(void) {
  return MakeError(kZylCodeInitializationFailed, "Initialization Failed");
}
ZYL_STATUS ZylStatusMemoryMappingFailed(void) {
  return MakeError(kZylCodeMemoryMappingFailed, "Memory Mapping Failed");
}
ZYL_STATUS ZylStatusInvalidIrqVector(void) { return MakeError(kZylCodeInvalidIrqVector, "Invalid IRQ Vector"); }
ZYL_STATUS ZylStatusIrqVectorInitFailed(void) {
  return MakeError(kZylCodeIrqVectorInitFailed, "IRQ Vector Init Failed");
}
ZYL_STATUS ZylStatusTimerCallbackFailed(void) {
  return MakeError(kZylCodeTimerCallbackFailed, "Timer Callback Failed");
}
ZYL_STATUS ZylStatusDebugStackFull(void) { return MakeError(kZylCodeDebugStackFull, "Debug Stack Space Is Full"); }
