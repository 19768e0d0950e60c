// The 10-gigabit module's entry: the device check, the layer MAC type from
// the shared code's, adapter initialisation and release.
#include "adapters/tengig/zorb_i.h"

#include <string.h>

#include "adapters/tengig/zorb_data.h"
#include "adapters/tengig/zorb_flash.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"
#include "src/hwbus_i.h"
#include "src/zylpci.h"

namespace {

const char *const kFile = "adapters/tengig/zorb_i";

constexpr uint16_t kVfDeviceIds[] = {0x10ED, 0x1515, 0x152E, 0x1530};
constexpr uint32_t kReleaseStopSettleMs = 10;
constexpr uint32_t kQueueCacheBytesGorsi = 1024;
constexpr uint32_t kTransmitCache = 0x14000;
constexpr uint32_t kReceiveCache = 0x870;
constexpr uint32_t kFlashOffsetCundo = 0x40000;
constexpr uint32_t kFlashOffsetHamli = 0x20000;
// BAR registers: gorsi's flash BAR, and the BAR after the I/O BAR (gorsi's
// third memory BAR, the later generations' second). The device record
// skips a register that reads 0, so its Nth memory entry may be a later BAR.
constexpr uint32_t kFlashBarGorsi = 1;
constexpr uint32_t kLaterBar = 3;

uint16_t Read16(const uint8_t *config, uint32_t offset) {
  return (uint16_t)(config[offset] | config[offset + 1] << 8);
}

// The flash behind the register window, or the gorsi flash BAR. Registers
// reached through configuration space have no window address, so neither
// has the flash behind it: an offset from 0 would be host memory. Cundo's
// software interface reaches that flash without an address (detection).
uint64_t FindFlashPhysical(ZYL_ADAPTER *adapter, const ZYL_DEVICE *device) {
  uint64_t mac = adapter->MacType;
  const bool window = adapter->RegisterPhysical != 0;
  if (mac >= kZylZorbMacCundo) {
    if (_ZylCundoFlashPresent(adapter) && window) return adapter->RegisterPhysical + kFlashOffsetCundo;
    (void)ZylStatusFlashMissing();
    return 0;
  }
  if (mac == kZylZorbMacHamli || mac == kZylZorbMacBolsk) {
    if ((ZylGetMacRegister32(adapter, ZORB_FLA_HAMLI) & ZORB_FLA_HAMLI_PRESENT) != 0 && window)
      return adapter->RegisterPhysical + kFlashOffsetHamli;
    (void)ZylStatusFlashMissing();
    return 0;
  }
  return ZylGetMemoryBarAddress(&adapter->Location, device, kFlashBarGorsi);
}

void MapSecondaryWindow(ZYL_ADAPTER *adapter, const ZYL_DEVICE *device) {
  uint64_t physical = ZylGetMemoryBarAddress(&adapter->Location, device, kLaterBar);
  if (physical == 0 && adapter->MacType == kZylZorbMacGorsi)
    physical = ZylGetMemoryBarAddress(&adapter->Location, device, kFlashBarGorsi);
  if (physical == 0) return;
  uint64_t mapped = 0;
  uint32_t length = kZylZorbSecondaryWindowSize;
  if (ZylMapPhysicalMemory(&mapped, physical, &length) != 0) return;
  adapter->SecondaryBase = mapped;
  adapter->SecondaryPhysical = physical;
}

// A register that takes the complement of its value shows that writes
// reach the hardware unarbitrated, and the shared code then skips its
// software semaphores.
void RunRegisterWriteTest(ZYL_ADAPTER *adapter, zorb_hw *hw) {
  uint32_t value = ZylGetMacRegister32(adapter, ZORB_REGISTER_TEST);
  (void)ZylWriteMacRegister32(adapter, ZORB_REGISTER_TEST, ~value);
  if (ZylGetMacRegister32(adapter, ZORB_REGISTER_TEST) != value) {
    hw->mac.skip_semaphores = true;
    (void)ZylWriteMacRegister32(adapter, ZORB_REGISTER_TEST, value);
  }
}

// An open that fails before the slot filler has run has no release to give
// the module record back later: it is freed here.
ZYL_STATUS AbandonModule(ZYL_ADAPTER *adapter, ZYL_STATUS status) {
  ZylFreeMemory(adapter->ModuleHardware, kFile, __LINE__);
  adapter->ModuleHardware = nullptr;
  return status;
}

ZylQueueInfo *AllocateQueues(uint32_t count) {
  if (count == 0) return nullptr;
  return static_cast<ZylQueueInfo *>(ZylAllocateMemory(count * (uint32_t)sizeof(ZylQueueInfo), kFile, __LINE__));
}

}  // namespace

ZYL_STATUS ZylZorbStatus(uint32_t code) {
  switch (code) {
    case kZylCodeNotImplemented: return ZylStatusNotImplemented();
    case kZylCodeFeatureNotEnabled: return ZylStatus(kZylWordFeatureNotEnabled);
    case kZylCodeAdapterHandleInvalid: return ZylStatusAdapterHandleInvalid();
    case kZylCodeAdapterInitFailed: return ZylStatusAdapterInitFailed();
    case kZylCodeInvalidMacRegister: return ZylStatus(kZylWordInvalidMacRegister);
    case kZylCodeEepromIndexBad: return ZylStatus(kZylWordEepromIndexBad);
    case kZylCodeEepromImageBad: return ZylStatus(kZylWordEepromImageBad);
    case kZylCodeEepromWriteFailure: return ZylStatus(kZylWordEepromWriteFailure);
    case kZylCodeAllocationFailed: return ZylStatusAllocationFailed();
    case kZylCodeHardwareFailure: return ZylStatus(kZylWordHardwareFailure);
    case kZylCodeEepromReadFailed: return ZylStatus(kZylWordEepromReadFailed);
    case kZylCodeIoFailure: return ZylStatus(kZylWordIoFailure);
    default: return ZylStatusOf(code, nullptr);
  }
}

uint32_t _ZylZorbWindowSize(ZYL_ADAPTER *adapter) {
  return adapter->MacType >= kZylZorbMacCundo ? kZylZorbWindowSizeCundo : kZylZorbWindowSize;
}

uint16_t _ZylZorbIsVfDeviceId(uint16_t deviceId) {
  uint16_t high = (uint16_t)(deviceId & 0xFF00);
  for (uint16_t id : kVfDeviceIds)
    if (id == deviceId) return (uint16_t)(high | 1);
  return high;
}

uint64_t _ZylZorbGetMacTypeFromSharedCode(zorb_hw *hw) {
  ZylMaskedDebugPrint(kZylZorbTraceEntry, "Entering _ZylZorbGetMacTypeFromSharedCode\n");
  hw->mac.type = zorb_mac_unknown;
  if (hw->vendor_id != ZORB_VENDOR_ID) return kZylZorbMacNone;
  (void)zorb_set_mac_type(hw);
  switch (hw->mac.type) {
    case zorb_mac_gorsi: return kZylZorbMacGorsi;
    case zorb_mac_hamli: return kZylZorbMacHamli;
    case zorb_mac_hamli_vf:
    case zorb_mac_bolsk_vf: return kZylZorbMacVirtual;
    case zorb_mac_bolsk: return kZylZorbMacBolsk;
    case zorb_mac_cundo: return kZylZorbMacCundo;
    default: return kZylZorbMacNone;
  }
}

uint64_t _ZylZorbGetMacTypeFromPci(const uint8_t *config) {
  ZylMaskedDebugPrint(kZylZorbTraceEntry, "Entering _ZylZorbGetMacTypeFromPci\n");
  zorb_hw *hw = static_cast<zorb_hw *>(ZylAllocateMemory(sizeof(zorb_hw), kFile, __LINE__));
  if (hw == nullptr) return kZylZorbMacNone;
  memset(hw, 0, sizeof(*hw));
  hw->vendor_id = Read16(config, kZylPciVendorId);
  hw->device_id = Read16(config, kZylPciDeviceId);
  hw->revision_id = config[kZylPciRevisionId];
  hw->subsystem_vendor_id = Read16(config, kZylPciSubsystemVendorId);
  hw->subsystem_device_id = Read16(config, kZylPciSubsystemId);
  uint64_t type = _ZylZorbGetMacTypeFromSharedCode(hw);
  ZylFreeMemory(hw, kFile, __LINE__);
  return type;
}

bool _ZylZorbIsDeviceSupported(const uint8_t *config) {
  return config != nullptr && _ZylZorbGetMacTypeFromPci(config) != kZylZorbMacNone;
}

bool _ZylZorbGetMacTypeFromAdapter(ZYL_ADAPTER *adapter) {
  zorb_hw *hw = static_cast<zorb_hw *>(ZylAllocateMemory(sizeof(zorb_hw), kFile, __LINE__));
  if (hw == nullptr) {
    ZylMaskedDebugPrint(kZylZorbTraceAllocation, "zorb_hw mem allocation failed!");
    return false;
  }
  memset(hw, 0, sizeof(*hw));
  hw->device_id = adapter->DeviceId;
  hw->revision_id = adapter->RevisionId;
  hw->vendor_id = adapter->VendorId;
  hw->subsystem_device_id = adapter->SubsystemId;
  hw->subsystem_vendor_id = adapter->SubsystemVendorId;
  adapter->MacType = _ZylZorbGetMacTypeFromSharedCode(hw);
  ZylFreeMemory(hw, kFile, __LINE__);
  return adapter->MacType != kZylZorbMacNone;
}

ZYL_STATUS _ZylZorbSetControlBit28(ZYL_ADAPTER *adapter, uint8_t on) {
  uint32_t value = ZylGetMacRegister32(adapter, ZORB_CTRL_EXT);
  value = on == 1 ? value | ZORB_CTRL_EXT_DRV_LOAD : value & ~ZORB_CTRL_EXT_DRV_LOAD;
  return ZylWriteMacRegister32(adapter, ZORB_CTRL_EXT, value);
}

ZYL_STATUS _ZylZorbInitializeAdapter(ZylDeviceLocation, ZYL_DEVICE *device, ZYL_ADAPTER **handle, uint32_t flags) {
  ZylMaskedDebugPrint(kZylZorbTraceInit | kZylZorbTraceEntry, "Entering _ZylZorbInitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return kZylInvalidParameter;
  ZYL_ADAPTER *adapter = *handle;
  if (adapter == nullptr) return ZylStatusAdapterHandleInvalid();
  if ((_ZylZorbIsVfDeviceId(device->DeviceId) & 0xFF) != 0) flags &= kZylZorbInitVirtualMask;
  if ((flags & kZylZorbInitAccessMask) == kZylZorbInitAccessMask) return kZylInvalidParameter;

  ZylZorbAdapterInterface *module =
      static_cast<ZylZorbAdapterInterface *>(ZylAllocateMemory(sizeof(ZylZorbAdapterInterface), kFile, __LINE__));
  if (module == nullptr) return ZylStatus(kZylWordAllocationFailed);
  memset(module, 0, sizeof(*module));
  adapter->ModuleHardware = module;
  if (!_ZylZorbGetMacTypeFromAdapter(adapter)) return AbandonModule(adapter, ZylStatusAdapterInitFailed());
  if ((flags & kZylZorbInitPciCommand) != 0) (void)ZylSetPciCommandRegister(&adapter->Location, 1);

  // The device record skips a BAR that reads 0, so its first memory entry
  // would then be the next BAR (the first generation's flash): only a
  // register BAR that holds an address is mapped as the registers.
  if ((flags & kZylZorbInitConfigSpaceAccess) != 0) {
    ZylMaskedDebugPrint(kZylZorbTraceInit, "Access to the CSR via PCI I/O Configuration Space is forced\n");
  } else {
    adapter->RegisterPhysical = ZylGetRegisterBarAddress(&adapter->Location, device);
    if (adapter->RegisterBase == 0 && adapter->RegisterPhysical != 0) {
      uint64_t mapped = 0;
      uint32_t length = _ZylZorbWindowSize(adapter);
      if (ZylMapPhysicalMemory(&mapped, adapter->RegisterPhysical, &length) == 0) adapter->RegisterBase = mapped;
    }
  }
  if (adapter->RegisterBase == 0) {
    ZylMaskedDebugPrint(kZylZorbTraceInit,
                        "Device could not get mapped memory address or access CSR via PCI I/O was forced\n");
    flags = (flags & ~kZylZorbInitIoPortAccess) | kZylZorbInitConfigSpaceAccess;
    adapter->InitFlags = flags;
    _ZylZorbSetupFunctionTable(adapter, flags);
    // The record stays with the adapter: the release just installed frees it.
    if (!ZylCheckCsrConfigSpaceAccess(adapter)) return ZylStatusAdapterInitFailed();
  }
  if ((flags & kZylZorbInitConfigSpaceAccess) == 0) {
    ZylMaskedDebugPrint(kZylZorbTraceInit, "Hardware physical address: 0x%08x'%08x\n",
                        (uint32_t)(adapter->RegisterPhysical >> 32), (uint32_t)adapter->RegisterPhysical);
    MapSecondaryWindow(adapter, device);
    adapter->IoPortBase = (uint16_t)ZylGetDeviceBarAddress(device, 0, kZylBarTypeIo);
    ZylMaskedDebugPrint(kZylZorbTraceInit, "Hardware Port I/O address: 0x%04x\n", adapter->IoPortBase);
    // An I/O BAR the firmware left unassigned gives no port pair: the
    // registers stay on the mapped window rather than ports 0 and 4.
    if ((flags & kZylZorbInitIoPortAccess) != 0 && adapter->IoPortBase == 0) {
      flags &= ~kZylZorbInitIoPortAccess;
      adapter->InitFlags = flags;
    }
  }
  _ZylZorbSetupFunctionTable(adapter, flags);
  memset(module->Statistics, 0, sizeof(module->Statistics));
  if (adapter->MacType >= kZylZorbMacBolsk && (flags & (kZylZorbInitEepromAccess | kZylZorbInitFlashAccess)) != 0) {
    flags |= kZylZorbInitEepromAccess | kZylZorbInitFlashAccess;
    adapter->InitFlags = flags;
  }

  zorb_hw *hw = &module->hw;
  _ZylZorbResetHwRecord(adapter, hw);
  hw->fc.disable_fc_autoneg = true;
  hw->phy.kelbrin_mode = ZORB_KELBRIN_OFF;
  hw->force_full_reset = true;
  (void)zorb_init_shared_code(hw);
  (void)zorb_init_mbx_params_pf(hw);
  hw->eeprom.semaphore_delay = 0;

  if ((flags & kZylZorbInitFlashAccess) != 0) RunRegisterWriteTest(adapter, hw);
  _ZylZorbFillLinkSettings(adapter, hw);

  memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
  adapter->FlashInfo.Physical = FindFlashPhysical(adapter, device);
  ZylMaskedDebugPrint(kZylZorbTraceFlash | kZylZorbTraceInit, "Flash Physical Address: %08X'%08X\n",
                      (uint32_t)(adapter->FlashInfo.Physical >> 32), (uint32_t)adapter->FlashInfo.Physical);
  if ((flags & kZylZorbInitFlashAccess) != 0) {
    ZylMaskedDebugPrint(kZylZorbTraceInit, "Mapping the flash\n");
    (void)_ZylZorbSetupFlashBitBang(adapter);
    (void)_ZylZorbSetupFlswRegisters(adapter);
    (void)_ZylZorbDetectFlash(adapter);
  }

  module->TransmitQueueCount = zorb_get_num_of_tx_queues(hw);
  module->ReceiveQueueCount = zorb_get_num_of_rx_queues(hw);
  ZylMaskedDebugPrint(kZylZorbTraceInit, "Queue Counts: Tx = %d, Rx = %d\n", (int)module->TransmitQueueCount,
                      (int)module->ReceiveQueueCount);
  module->TransmitQueues = AllocateQueues(module->TransmitQueueCount);
  module->ReceiveQueues = AllocateQueues(module->ReceiveQueueCount);

  const bool gorsi = adapter->MacType == kZylZorbMacGorsi;
  module->TransmitFifoMode = 0;
  module->ReceiveFifoMode = 0;
  module->TransmitFifoSize = gorsi ? kZylZorbTransmitFifoGorsi : kZylZorbTransmitFifo;
  module->ReceiveFifoSize = adapter->MacType >= kZylZorbMacBolsk ? kZylZorbReceiveFifo : 0;
  module->TransmitCacheSize = gorsi ? module->TransmitQueueCount * kQueueCacheBytesGorsi : kTransmitCache;
  module->ReceiveCacheSize = gorsi ? module->ReceiveQueueCount * kQueueCacheBytesGorsi : kReceiveCache;

  adapter->PacketBufferSize = ZylZorbBufferSize();
  if ((flags & kZylZorbInitHardware) != 0) (void)_ZylZorbSetControlBit28(adapter, 1);
  (void)_ZylZorbInitializeOffloadCapabilities(adapter);
  if ((flags & kZylZorbInitHardware) != 0) (void)_ZylZorbSetTestFeatureDefaults(adapter);
  (void)_ZylZorbSetupBypass(adapter);
  return 0;
}

// The settings the link offers, as initialisation and a reset leave them.
void _ZylZorbFillLinkSettings(ZYL_ADAPTER *adapter, zorb_hw *hw) {
  zorb_link_speed speed = 0;
  bool autoneg = false;
  (void)zorb_get_link_capabilities(hw, &speed, &autoneg);
  ZylLinkSettings *link = &adapter->LinkSettings;
  link->Size = sizeof(ZylLinkSettings);
  link->AutoNegEnabled = autoneg ? 1 : 0;
  link->AutoNegAdvertisedFlowControl = 0;
  link->LoopbackMode = 0;
  link->AutoNegAdvertisedSpeedDuplex = autoneg ? speed : kZylLinkNone;
  link->ForcedSpeedDuplex = autoneg ? kZylLinkNone : speed;
}

// A clean shared-code record for the adapter: its registers, ids, and
// the adapter stopped.
void _ZylZorbResetHwRecord(ZYL_ADAPTER *adapter, zorb_hw *hw) {
  memset(hw, 0, sizeof(*hw));
  hw->hw_addr = adapter->RegisterBase;
  hw->back = adapter;
  hw->adapter_stopped = true;
  hw->device_id = adapter->DeviceId;
  hw->vendor_id = adapter->VendorId;
  hw->subsystem_device_id = adapter->SubsystemId;
  hw->subsystem_vendor_id = adapter->SubsystemVendorId;
  hw->revision_id = adapter->RevisionId;
}

ZYL_STATUS _ZylZorbReleaseAdapter(ZYL_ADAPTER *adapter) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  // An open that stopped before the shared code was set up has no register
  // window to stop or reset the adapter through.
  const bool setUp = module != nullptr && module->hw.back != nullptr;
  if (setUp && (adapter->InitFlags & kZylZorbInitHardware) != 0) {
    ZylMaskedDebugPrint(kZylZorbTraceRelease, "Stopping adapter\n");
    (void)_ZylZorbStopAdapter(adapter);
    ZylDelayMilliseconds(kReleaseStopSettleMs);
    ZylMaskedDebugPrint(kZylZorbTraceRelease, "Resetting adapter\n");
    (void)ZylResetAdapter(adapter);
    (void)_ZylZorbSetControlBit28(adapter, 0);
  }
  // The reset above starts the adapter again, and without the flag nothing
  // stopped it: the queues this handle turned on go off (the frees see to
  // every queue that reaches a ring of this handle's); a queue another
  // driver runs stays as it is.
  if (setUp) _ZylZorbTurnOwnQueuesOff(adapter);
  ZylMaskedDebugPrint(kZylZorbTraceRelease, "Freeing tx/rx resources\n");
  ZYL_STATUS kept = module != nullptr ? _ZylZorbFreeMemoryTheQueuesReach(adapter) : 0;
  _ZylFreeFilterTables(adapter);
  // A queue that stays on goes on using what it was given: that memory, and
  // the queue arrays that name it, stay for the run; the rest of the
  // teardown goes on, and the answer says so.
  if (module != nullptr && kept == 0) {
    if (module->TransmitQueues != nullptr) ZylFreeMemory(module->TransmitQueues, kFile, __LINE__);
    if (module->ReceiveQueues != nullptr) ZylFreeMemory(module->ReceiveQueues, kFile, __LINE__);
    module->TransmitQueues = nullptr;
    module->ReceiveQueues = nullptr;
  }
  ZylMaskedDebugPrint(kZylZorbTraceRelease, "Unmapping register set\n");
  if (adapter->RegisterBase != 0) {
    (void)ZylUnmapPhysicalMemory(adapter->RegisterBase, adapter->RegisterPhysical, _ZylZorbWindowSize(adapter));
    adapter->RegisterBase = 0;
  }
  if (adapter->SecondaryBase != 0) {
    (void)ZylUnmapPhysicalMemory(adapter->SecondaryBase, adapter->SecondaryPhysical, kZylZorbSecondaryWindowSize);
    adapter->SecondaryBase = 0;
  }
  ZylMaskedDebugPrint(kZylZorbTraceRelease, "Unmapping flash BAR\n");
  if (adapter->FlashInfo.Mapped != 0) {
    (void)ZylUnmapPhysicalMemory(adapter->FlashInfo.Mapped, adapter->FlashInfo.Physical,
                                 adapter->FlashInfo.FlashSize);
    adapter->FlashInfo.Mapped = 0;
  }
  if (_ZylFreeIpsecSaTable(adapter)) ZylMaskedDebugPrint(kZylZorbTraceRelease, "Freed IpSec Sa Info structures.\n");
  ZylMaskedDebugPrint(kZylZorbTraceRelease, "Freeing Adapter Interface\n");
  if (module != nullptr) ZylFreeMemory(module, kFile, __LINE__);
  adapter->ModuleHardware = nullptr;
  ZylReleaseSpinLock(&adapter->TransmitBufferPool.Lock);
  return kept;
}
