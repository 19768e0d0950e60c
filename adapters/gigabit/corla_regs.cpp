// Register access of the gigabit module: the memory window of BAR 0, and
// the address/data pair of the I/O BAR.
#include "adapters/gigabit/corla_regs.h"

#include "adapters/gigabit/corla.h"
#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "src/device_i.h"

namespace {

constexpr uint32_t kWindowLimit = 0x20000;
constexpr uint32_t kOldGap = 0x5800, kOldGapEnd = 0xFFFF;
constexpr uint32_t kIoData = 4;

ZYL_STATUS InvalidRegister() {
  return ZylStatus(kZylWordInvalidMacRegister);
}
ZYL_STATUS IoFailure() { return ZylStatus(kZylWordIoFailure); }
// Without a mapped window an offset would be an address in host memory.
ZYL_STATUS NoWindow() { return ZylStatusMemoryMappingFailed(); }

// A mapped access lies wholly inside the window; the oldest generations
// have no registers in the gap below 64 KiB.
bool OffsetAllowed(const ZYL_ADAPTER *adapter, uint32_t offset) {
  if ((uint64_t)offset + sizeof(uint32_t) > kWindowLimit) return false;
  if (ZylCorlaMacRowOf(adapter->MacType).registerGap && offset >= kOldGap && offset <= kOldGapEnd) return false;
  return true;
}

}  // namespace

// The oldest controller keeps some registers elsewhere; the shared code's
// table serves both.
uint32_t _ZylCorlaTranslateRegisterDunsa(ZYL_ADAPTER *adapter, uint32_t offset) {
  return ZylCorlaMacRowOf(adapter->MacType).oldestRegisterLayout ? quon_translate_register_dunsa(offset) : offset;
}

ZYL_STATUS _ZylCorlaReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  if (adapter->RegisterBase == 0) return NoWindow();
  if (!OffsetAllowed(adapter, offset)) return InvalidRegister();
  *value = ZylReadAdapterMemory32(adapter, adapter->RegisterBase + _ZylCorlaTranslateRegisterDunsa(adapter, offset));
  return 0;
}

ZYL_STATUS _ZylCorlaWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (adapter->RegisterBase == 0) return NoWindow();
  if (!OffsetAllowed(adapter, offset)) return InvalidRegister();
  ZylWriteAdapterMemory32(adapter, adapter->RegisterBase + _ZylCorlaTranslateRegisterDunsa(adapter, offset), value);
  return 0;
}

ZYL_STATUS _ZylCorlaReadMacRegisterIo32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  if (adapter->IoPortBase == 0) return IoFailure();
  if ((uint64_t)offset + sizeof(uint32_t) > kWindowLimit) return InvalidRegister();
  ZylWriteAdapterPort32(adapter, adapter->IoPortBase, offset);
  *value = ZylReadAdapterPort32(adapter, (uint16_t)(adapter->IoPortBase + kIoData));
  return 0;
}

ZYL_STATUS _ZylCorlaWriteMacRegisterIo32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (adapter->IoPortBase == 0) return IoFailure();
  if ((uint64_t)offset + sizeof(uint32_t) > kWindowLimit) return InvalidRegister();
  ZylWriteAdapterPort32(adapter, adapter->IoPortBase, offset);
  ZylWriteAdapterPort32(adapter, (uint16_t)(adapter->IoPortBase + kIoData), value);
  return 0;
}
