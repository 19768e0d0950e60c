// The chipset LAN's flash-controller window: mapped at initialisation so
// that the shared code reaches its NVM in the platform flash, and given
// back with the register window.
#include "adapters/module0/corla.h"
#include "adapters/module0/corla_init.h"
#include "src/hwbus_i.h"

namespace {
constexpr uint32_t kFlashBlockBytes = 160;
constexpr uint32_t kFlashBarIndex = 1;  // the second memory BAR
constexpr uint32_t kRegionBaseMask = 0x1FFF, kRegionLimitShift = 16, kRegionUnit = 4096;
}  // namespace

ZYL_STATUS _ZylCorlaMapGbeFlash(ZYL_ADAPTER *adapter, ZYL_DEVICE *device) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  ZylFlashInfo &flash = adapter->FlashInfo;
  flash.Physical = ZylGetDeviceBarAddress(device, kFlashBarIndex, kZylBarTypeMemory);
  if (flash.Physical == 0) return ZylStatusOf(0x200D, "Flash does not exist");
  uint64_t mapped = 0;
  uint32_t length = kFlashBlockBytes;
  if (ZylMapPhysicalMemory(&mapped, flash.Physical, &length) != 0) return ZylStatusOf(0x200D, "Flash does not exist");
  flash.Mapped = mapped;
  hw->flash_reg_base = (uint8_t *)(uintptr_t)mapped;
  uint32_t region = ZylReadAdapterMemory32(adapter, mapped);
  uint32_t base = region & kRegionBaseMask, limit = (region >> kRegionLimitShift) & kRegionBaseMask;
  flash.FlashSize = limit >= base ? (limit - base + 1) * kRegionUnit : 0;
  return 0;
}

void _ZylCorlaUnmapGbeFlash(ZYL_ADAPTER *adapter) {
  ZylFlashInfo &flash = adapter->FlashInfo;
  if (!_ZylCorlaIsChipsetLan(adapter->MacType) || flash.Mapped == 0) return;
  ZylUnmapPhysicalMemory(flash.Mapped, flash.Physical, kFlashBlockBytes);
  flash.Mapped = 0;
  if (ZylCorlaAdapterInterface *module = _ZylCorlaModule(adapter)) module->hw.flash_reg_base = nullptr;
}
