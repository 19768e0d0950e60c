// The gigabit adapter's lifecycle: opening with its init flags, the
// shared-code set-up, hardware initialisation and reset, start, stop,
// reset and release.
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/shared/quon_phy_ids.h"
#include "adapters/gigabit/corla_flash.h"
#include "adapters/gigabit/corla_k1.h"
#include "adapters/gigabit/corla_life.h"
#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/corla_steps.h"

#include <string.h>

#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_regs.h"
#include "adapters/gigabit/corla_txrx.h"
#include "adapters/gigabit/module0.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"
#include "src/hwbus_i.h"
#include "src/zylpci.h"

namespace {

constexpr const char *kFile = "corla_init.cpp";
// Mapping and unmapping must use the same length, so both take it from here.
constexpr uint32_t kRegisterWindowBytes = 128 * 1024;
constexpr uint32_t kMaxFrameStart = 16 * 1024;
constexpr uint32_t kStopWaitMs = 500, kReleaseWaitMs = 10, kHardwareResetWaitMs = 5, kReloadWaitMs = 10;
constexpr uint8_t kAllInterruptsOff = 0;
// The configuration read takes a dword index, hence the byte offset divided by four.
constexpr uint32_t kPowerStateDword = QUON_PCI_PMCSR / 4;
constexpr uint16_t kDeviceWithoutPhySemaphore = 0xF0F3;

ZYL_STATUS AllocationFailed() { return ZylStatus(kZylWordAllocationFailed); }
// The row follows from MacType, so it means nothing before _ZylCorlaSetMacId has succeeded.
const ZylCorlaMacRow &Row(const ZYL_ADAPTER *adapter) { return ZylCorlaMacRowOf(adapter->MacType); }

using MaskScope = ZylCorlaMaskScope;

// Gives back whatever the open took. A refusal before the slots are filled
// has no release to do it; after that the record stays for the release,
// which the slots the table now holds expect.
ZYL_STATUS FailOpen(ZYL_ADAPTER *adapter, ZYL_STATUS status) {
  _ZylCorlaUnmapFlash(adapter);
  ZylCorlaAdapterInterface *module = _ZylCorlaModule(adapter);
  if (module != nullptr) {
    CorlaFreeIvtorCtrlExt(adapter);
    ZylFreeMemory(module->tx_queues, kFile, __LINE__);
    ZylFreeMemory(module->rx_queues, kFile, __LINE__);
    ZylFreeMemory(module, kFile, __LINE__);
    // A cleared pointer makes a later ZylCorlaReleaseAdapter return at once instead of touching
    // freed memory.
    adapter->ModuleHardware = nullptr;
  }
  // A window mapped before the open fell back to the configuration window
  // is given back as well.
  if (adapter->RegisterBase != 0)
    ZylUnmapPhysicalMemory(adapter->RegisterBase, adapter->RegisterPhysical, kRegisterWindowBytes);
  // Zero marks the window as unmapped: it prevents a second unmapping here and lets
  // _ZylCorlaMapRegisterBar map it again.
  adapter->RegisterBase = 0;
  CorlaUnmapSecondaryWindow(adapter);
  if (adapter->CsrWindow.AddressIndex != 0) ZylReleaseSpinLock(&adapter->CsrWindow.Lock);
  return status;
}


// Changes only the enable bit of each unit and writes the other control bits back as they were
// read.
void SetUnits(ZYL_ADAPTER *adapter, bool on) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  uint32_t tctl = quon_read_reg(hw, QUON_TCTL), rctl = quon_read_reg(hw, QUON_RCTL);
  quon_write_reg(hw, QUON_TCTL, on ? tctl | QUON_TCTL_EN : tctl & ~QUON_TCTL_EN);
  quon_write_reg(hw, QUON_RCTL, on ? rctl | QUON_RCTL_EN : rctl & ~QUON_RCTL_EN);
}

}  // namespace

void _ZylCorlaMapRegisterBar(ZYL_ADAPTER *adapter, ZYL_DEVICE *device) {
  // A register BAR the firmware left unassigned reads 0, and the device
  // record skips it: its first memory entry is then the next memory BAR
  // (the flash's, or the interrupt table's), which never holds the
  // registers. Such an open has no register window.
  adapter->RegisterPhysical = ZylGetRegisterBarAddress(&adapter->Location, device);
  // A window that is already mapped is kept. If the mapping fails, RegisterBase stays 0, which the
  // open takes as the sign to fall back to configuration-space access.
  if (adapter->RegisterBase == 0 && adapter->RegisterPhysical != 0) {
    uint64_t mapped = 0;
    uint32_t length = kRegisterWindowBytes;
    if (ZylMapPhysicalMemory(&mapped, adapter->RegisterPhysical, &length) == 0) adapter->RegisterBase = mapped;
  }
}

// A result of 0 means no port range; the open then drops port access if the flags asked for it.
void _ZylCorlaGetIoBar(ZYL_ADAPTER *adapter, ZYL_DEVICE *device) {
  adapter->IoPortBase = (uint16_t)ZylGetDeviceBarAddress(device, 0, kZylBarTypeIo);
}

// Starts from the MAC row's counts and lowers or replaces them for special parts. It needs the PHY
// type, so it runs after the shared-code set-up, and it must run before the queue arrays are
// allocated from its counts.
void _ZylCorlaSetQueueCounts(ZYL_ADAPTER *adapter, uint32_t flags) {
  ZylCorlaAdapterInterface *module = _ZylCorlaModule(adapter);
  uint16_t device = adapter->DeviceId;
  static constexpr uint16_t kSinglePortDevices[] = {0x10DF, 0x10EB, 0x10EA, 0x1525};
  bool single = false;
  for (uint16_t d : kSinglePortDevices) single = single || device == d;
  const ZylCorlaMacRow &row = ZylCorlaMacRowOf(adapter->MacType);
  uint32_t tx = row.txQueues, rx = row.rxQueues;
  if (row.queuesFromPhy) {
    quon_hw *hw = &module->hw;
    if ((flags & kZylCorlaFlagTxRx) && hw->phy.type != quon_phy_ozm) {
      uint16_t value = 0;
      // Only the two listed strap values select two queues each way. Any other value, or a failed
      // read, leaves the row's counts.
      if (ZylReadPagedPhyRegister(adapter, QUON_SVT_QUEUE_STRAP_PAGE, QUON_SVT_QUEUE_STRAP, &value) == 0 &&
          (value == QUON_SVT_QUEUE_STRAP_TWO_QUEUES_A || value == QUON_SVT_QUEUE_STRAP_TWO_QUEUES_B))
        tx = rx = 2;
    }
  } else if (row.oneQueueOnSinglePort && single) {
    // Both conditions are needed: device 0x10DF gets one queue each way only if its MAC row also
    // asks for it; otherwise the row's counts stand.
    tx = rx = 1;
  }
  module->tx_queue_count = tx;
  module->rx_queue_count = rx;
}

// Picks one of four set-up paths from the device id and the init flags. Without the
// transmit/receive flag only the MAC parameters, and the NVM ones on request, are set up, and the
// PHY set-up calls are left out. The chipset LAN lock slots are put in last, over whatever the
// chosen path installed.
ZYL_STATUS _ZylCorlaInitializeSharedCode(ZYL_ADAPTER *adapter, uint32_t flags) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  bool full = (flags & kZylCorlaFlagTxRx) != 0;
  if (adapter->DeviceId == kDeviceWithoutPhySemaphore) {
    quon_setup_init_funcs(hw, false);
    quon_init_mac_params(hw);
    if (flags & kZylCorlaFlagNvm) _ZylCorlaInitNvmParams(adapter);
    if (full) {
      quon_init_phy_params(hw);
      // This device has no PHY semaphore: its PHY is reached without a
      // lock. Empty lock slots would make every PHY access return at once
      // without touching the PHY (no id, no link set-up), so the slots take
      // the operations that do nothing and succeed.
      hw->phy.ops.acquire = quon_null_ops_generic;
      hw->phy.ops.release = quon_null_phy_generic;
      // Reading the id goes through the PHY, so the lock slots above must be filled first. The
      // polarity check can be chosen only once the id is known.
      quon_get_phy_id(hw);
      if (hw->phy.id == kQuonPhyIdWexlo) hw->phy.ops.check_polarity = quon_check_polarity_m88;
    }
  } else {
    // The block is set before any of the set-up paths below run, so it already holds if one of
    // them comes to reset the PHY.
    if ((flags & kZylCorlaFlagPhyReset) == 0) {
      ZylMaskedDebugPrint(kZylDebugInit, "Disabling phy reset due to no unload driver init flag\n");
      hw->phy.reset_blocked = true;
    }
    if (!full) {
      quon_setup_init_funcs(hw, false);
      quon_init_mac_params(hw);
      if (flags & kZylCorlaFlagNvm) _ZylCorlaInitNvmParams(adapter);
    } else if ((flags & kZylCorlaFlagConfigSpace) && Row(adapter).yamsiOpsOverConfigSpace) {
      // Such an adapter runs on the server generation's operations
      // whatever its own generation.
      quon_setup_init_funcs(hw, true);
      // Order matters: the generic operations go in first and the generation's own pointers after
      // them, since the reverse would put generic entries over the specific ones. The parameter
      // set-up comes last, when the slots it may call through are filled.
      quon_init_mac_ops_generic(hw);
      quon_init_phy_ops_generic(hw);
      quon_init_nvm_ops_generic(hw);
      quon_init_mbx_ops_generic(hw);
      // The flashless generation keeps its own NVM operations: the server
      // generation's drive an SPI EEPROM these parts do not have, so their
      // writes would answer success having written nothing.
      if (hw->mac.type == quon_sabro_a || hw->mac.type == quon_sabro_b)
        quon_init_function_pointers_sabro(hw);
      else
        quon_init_function_pointers_yamsi(hw);
      quon_init_mac_params(hw);
      quon_init_nvm_params(hw);
      quon_init_phy_params(hw);
      quon_init_mbx_params(hw);
    } else {
      quon_setup_init_funcs(hw, true);
    }
    // The PHY id is known only after a full set-up, hence the test for it here.
    if (full && Row(adapter).mediaSwapPhyChecks && hw->phy.id == kQuonPhyIdM88MediaSwap) quon_check_for_link(hw);
  }
  if (Row(adapter).chipsetLan) {
    hw->phy.ops.acquire = quon_acquire_swflag_pelk8lan_zupt;
    // The release slot returns nothing, so the lambda drops the status of the shared routine.
    // Acquire and release are replaced together, because both must act on the same lock.
    hw->phy.ops.release = [](quon_hw *h) { (void)quon_release_swflag_pelk8lan_zupt(h); };
  }
  return 0;
}

// Fills in an adapter record that the caller already holds in *handle; it does not allocate one.
// The steps build on each other: the MAC id selects the row, the flags and BARs settle the access
// method, the function table follows from that, and the shared code and queues come after it.
ZYL_STATUS ZylCorlaInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                     uint32_t flags) {
  ZylMaskedDebugPrint(kZylDebugEntry | kZylDebugInit, "Entering ZylCorlaInitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return kZylInvalidParameter;
  ZylMaskedDebugPrint(kZylDebugInit, "  DeviceInfo      = 0x%p\n", (void *)device);
  ZylMaskedDebugPrint(kZylDebugInit, "  Handle          = 0x%p\n", (void *)handle);
  ZylMaskedDebugPrint(kZylDebugInit, "  InitFlags       = 0x%08X\n", flags);
  ZYL_ADAPTER *adapter = *handle;
  // Done before the access check below, so that a virtual function is judged by its reduced flags.
  if (_ZylCorlaIsVfDeviceId(device->DeviceId)) flags &= kZylCorlaFlagVfMask;
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  // The access methods exclude each other at least to this extent: asking for all of them at once
  // is refused before anything is allocated.
  if ((flags & kZylCorlaFlagAccessMask) == kZylCorlaFlagAccessMask) return kZylInvalidParameter;

  auto *module = (ZylCorlaAdapterInterface *)ZylAllocateMemory(sizeof(ZylCorlaAdapterInterface), kFile, __LINE__);
  if (module == nullptr) {
    ZylMaskedDebugPrint(kZylDebugInit, "Failed to allocate memory for adapter interface\n");
    return AllocationFailed();
  }
  // Attached before _ZylCorlaSetMacId, which then writes the ids and MAC type into the module's
  // own shared-code record. Otherwise it would use a temporary one and they would be lost.
  // FailOpen also finds the module through this pointer.
  adapter->ModuleHardware = module;
  adapter->InitFlags = flags;
  if (!_ZylCorlaSetMacId(adapter)) {
    ZylMaskedDebugPrint(kZylDebugInit, "Device appears to not be a supported 1gb device\n");
    return FailOpen(adapter, ZylStatusAdapterInitFailed());
  }
  if (Row(adapter).refusedInD3) {
    uint32_t pm = 0;
    // Power state 0 is D0, full power, and any other value refuses the open. If the register
    // cannot be read, the open goes on.
    if (ZylReadPciConfig32(&location, kPowerStateDword, &pm) == 0 && (pm & QUON_PCI_PMCSR_POWER_STATE_MASK) != 0) {
      ZylMaskedDebugPrint(kZylDebugInit, "Resources not available - D3 state\n");
      return FailOpen(adapter, ZylStatus(kZylWordPciDeviceInD3));
    }
  }
  if (flags & kZylCorlaFlagPciCommand) {
    ZylMaskedDebugPrint(kZylDebugInit, "Setting up command register through PCI\n");
    // Port decoding is requested only when the platform can do port access and this MAC has a port
    // BAR.
    ZylSetPciCommandRegister(&location, ZylIsIoPortAccessAvailable() && ZylCorlaMacRowOf(adapter->MacType).ioPortBar);
  }
  if ((flags & kZylCorlaFlagConfigSpace) == 0) {
    _ZylCorlaMapRegisterBar(adapter, device);
    _ZylCorlaGetIoBar(adapter, device);
    _ZylCorlaMapSecondaryBar(adapter, device);
  } else {
    ZylMaskedDebugPrint(kZylDebugInit, "Access to the CSR via PCI I/O Configuration Space is forced\n");
  }
  // This test comes before the register-window test because it may switch to configuration space
  // itself. With port access asked for and IoPortBase 0, the port flag is swapped for the
  // configuration-space flag, and the next test then has nothing to do.
  if ((flags & kZylCorlaFlagIoBar) && adapter->IoPortBase == 0) {
    ZylMaskedDebugPrint(kZylDebugInit, "Device could not get PortIO address, try CSR via PCI I/O access.\n");
    flags = (flags & ~kZylCorlaFlagIoBar) | kZylCorlaFlagConfigSpace;
  }
  if ((flags & kZylCorlaFlagConfigSpace) == 0 && adapter->RegisterBase == 0) {
    ZylMaskedDebugPrint(kZylDebugInit, "Device could not get mapped memory address, try CSR via PCI I/O access.\n");
    flags |= kZylCorlaFlagConfigSpace;
  }
  // Stored again because the fallbacks may have changed the flags. Start, reset and release decide
  // by this copy, which must agree with the function table built next.
  adapter->InitFlags = flags;
  ZylMaskedDebugPrint(kZylDebugInit, "Setting up default function mappings ...\n");
  _ZylCorlaSetFunctionTable(adapter, flags);
  // From here on a refusal leaves the record to the release.
  if ((flags & kZylCorlaFlagConfigSpace) && !ZylCheckCsrConfigSpaceAccess(adapter))
    return ZylStatusAdapterInitFailed();
  (void)_ZylCorlaGetFlashBar(adapter, device);
  (void)ZylDetectOtp(adapter);

  memset(module->statistics, 0, sizeof(module->statistics));
  quon_hw *hw = &module->hw;
  hw->adapter = adapter;
  // Null when no register window was mapped; accesses then depend on the configuration-space
  // method chosen above.
  hw->reg_base = (uint8_t *)(uintptr_t)adapter->RegisterBase;
  hw->io_base = adapter->IoPortBase;
  hw->mac.link_check_pending = false;
  memset(hw->mac.addr, 0, sizeof(hw->mac.addr));
  // The command register is the lower half of this dword and the status register the upper, so the
  // cast keeps just the command. If the read fails, the copy is left untouched.
  if (Row(adapter).keepsPciCommand && (flags & kZylCorlaFlagPciCommand)) {
    uint32_t command = 0;
    if (ZylReadPciConfig32(&location, kZylPciCommandDword, &command) == 0) hw->bus.pci_command_copy = (uint16_t)command;
  }
  // ZylCorlaStartAdapter does nothing unless this is set, so the first start depends on it.
  adapter->Stopped = 1;
  if (Row(adapter).chipsetLan && (flags & kZylCorlaFlagNvm)) {
    ZYL_STATUS mapped = ZylCorlaMapAndIdFlash(adapter);
    if (mapped != 0) return mapped;
  }
  _ZylCorlaInitializeSharedCode(adapter, flags);
  (void)_ZylCorlaGetBusInfo(adapter);
  // The defaults go into the adapter record first and are then copied into the shared-code record,
  // so both start out equal. ResetAdapter repeats the pair.
  _ZylCorlaInitLinkSettings(adapter, &adapter->LinkSettings);
  _ZylCorlaApplyLinkSettings(&adapter->LinkSettings, hw);
  if (Row(adapter).chipsetLan && (flags & kZylCorlaFlagTxRx)) {
    uint32_t size = 0;
    ZylGetEepromSize(adapter, &size);
  }
  CorlaSetupFlashRegisters(adapter, flags);
  _ZylCorlaSetQueueCounts(adapter, flags);
  module->tx_queues =
      (ZylQueueInfo *)ZylAllocateMemory(module->tx_queue_count * (uint32_t)sizeof(ZylQueueInfo), kFile, __LINE__);
  module->rx_queues =
      (ZylQueueInfo *)ZylAllocateMemory(module->rx_queue_count * (uint32_t)sizeof(ZylQueueInfo), kFile, __LINE__);
  // If just one array was obtained, it stays in the module record, where the release frees it.
  if (module->tx_queues == nullptr || module->rx_queues == nullptr) return AllocationFailed();
  ZylMaskedDebugPrint(kZylDebugInit, "  PCI-X mode = %s\n", hw->bus.type == quon_bus_type_pcix ? "TRUE" : "FALSE");
  ZylMaskedDebugPrint(kZylDebugInit, "  Memory BAR = 0x%08X'%08X\n", (uint32_t)(adapter->RegisterPhysical >> 32),
                      (uint32_t)adapter->RegisterPhysical);
  ZylMaskedDebugPrint(kZylDebugInit, "  IO BAR     = 0x%04X\n", adapter->IoPortBase);
  ZylMaskedDebugPrint(kZylDebugInit, "  Flash BAR  = 0x%08X'%08X\n", (uint32_t)(adapter->FlashInfo.Physical >> 32),
                      (uint32_t)adapter->FlashInfo.Physical);
  // Takes the smaller of 16384 bytes and the layer's largest DMA buffer: a limit of 8192 gives
  // 8192, and a limit of 65536 gives 16384.
  hw->mac.max_frame_size = kMaxFrameStart < ZylGetMaxDmaBufferSize() ? kMaxFrameStart : ZylGetMaxDmaBufferSize();
  adapter->PacketBufferSize = hw->mac.max_frame_size;
  if (flags & kZylCorlaFlagTxRx) {
    // A PHY strapped or set to the unsupported media mode ends the open before the driver-loaded
    // bit is set. A failed read of the mode does not.
    if (Row(adapter).mediaSwapPhyChecks && hw->phy.id == kQuonPhyIdM88MediaSwap) {
      uint16_t value = 0;
      if (ZylReadPagedPhyRegister(adapter, QUON_M88_MEDIA_PAGE, QUON_M88_MEDIA_CTRL, &value) == 0 &&
          (value & QUON_M88_MEDIA_MODE_MASK) == QUON_M88_MEDIA_MODE_UNSUPPORTED << QUON_M88_MEDIA_MODE_SHIFT)
        return ZylStatus(kZylWordPhyModeUnsupported);
    }
    _ZylCorlaSetDriverLoadedBit(adapter, true);
    ZylMaskedDebugPrint(kZylDebugInit, "TXRX init flag specified. Repartitioning FIFO\n");
    ZylCorlaGetFifoSize(adapter, 0);
    ZYL_STATUS saved = CorlaSaveIvtorCtrlExt(adapter);
    if (saved != 0) return saved;
    (void)_ZylCorlaInitOffloadCapabilities(adapter);
    (void)_ZylCorlaApplyOffloadDefaults(adapter);
  }
  if (Row(adapter).mphyGbeModeAtOpen) (void)_ZylCorlaSetMphyGbeMode(adapter);
  return 0;
}

// Resets the controller, then restores what the driver needs afterwards. The EEPROM reload runs
// when full is set or the hardware is not marked initialised. So _ZylCorlaInitHardware, which
// passes false, still gets it, and the release passes true to get it on a running adapter too.
// Some MAC rows rule the reload out altogether.
ZYL_STATUS _ZylCorlaPerformHardwareReset(ZYL_ADAPTER *adapter, bool full) {
  ZylMaskedDebugPrint(kZylDebugEntry | kZylDebugHardware, "Entering _ZylCorlaPerformHardwareReset\n");
  quon_hw *hw = _ZylCorlaHw(adapter);
  CorlaDetectPhyBeforeReset(adapter);
  {
    MaskScope scope(kZylDebugHardware, kQuonDebugError);
    quon_reset_hw(hw);
    _ZylCorlaResetTransmitBufferState(adapter);
    // The caller's option byte asks to keep the packet-buffer split.
    if (adapter->OptionByte == 0) ZylCorlaGetFifoSize(adapter, 0);
    // Set again because the controller reset may have dropped it. A caller that wants the bit
    // clear must therefore clear it after this routine, as the release does.
    if (adapter->InitFlags & kZylCorlaFlagTxRx) _ZylCorlaSetDriverLoadedBit(adapter, true);
  }
  if ((full || !adapter->Started) && !Row(adapter).noEepromReloadAfterReset) {
    ZylMaskedDebugPrint(kZylDebugHardware, "Performing EEPROM reload using extended ctrl register\n");
    quon_write_reg(hw, QUON_CTRL_EXT, quon_read_reg(hw, QUON_CTRL_EXT) | QUON_CTRL_EXT_EE_RST);
    // The reload runs inside the controller, so it gets time to finish before EECD is updated
    // below.
    ZylDelayMilliseconds(kReloadWaitMs);
  }
  ZylMaskedDebugPrint(kZylDebugHardware, "Updating the EECD register for EEPROM type after the reset\n");
  _ZylCorlaUpdateEecdForEepromType(adapter);
  return 0;
}

// Runs once until Started is cleared, which ResetAdapter and the release do. Started says that the
// hardware was initialised and is not the opposite of Stopped: a stop sets Stopped but leaves
// Started alone, so the next start skips this work.
bool _ZylCorlaInitHardware(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kZylDebugEntry | kZylDebugHardware, "Entering _ZylCorlaInitHardware\n");
  if (adapter->Started) {
    ZylMaskedDebugPrint(kZylDebugHardware, "Initialization skipped because NIC is already initialized.\n");
    return true;
  }
  quon_hw *hw = _ZylCorlaHw(adapter);
  ZylMaskedDebugPrint(kZylDebugHardware, "Reading MAC Address from shared code\n");
  uint8_t address[6];
  _ZylCorlaReadAdapterMacAddress(adapter, address);
  if (adapter->InitFlags & kZylCorlaFlagPciCommand) {
    ZylMaskedDebugPrint(kZylDebugHardware, "Enabling PCI command register (PCI writes)\n");
    ZylSetPciCommandRegister(&adapter->Location, ZylCorlaMacRowOf(adapter->MacType).ioPortBar);
  }
  (void)_ZylCorlaGetBusInfo(adapter);
  _ZylCorlaPerformHardwareReset(adapter, false);
  ZylDelayMilliseconds(kHardwareResetWaitMs);
  {
    MaskScope scope(kZylDebugHardware, kQuonDebugError);
    quon_init_hw(hw);
    if (hw->phy.id == 0x01410DC0) quon_power_up_phy(hw);
    // Clears only the receive enable and keeps the other receive settings that quon_init_hw left.
    uint32_t rctl = quon_read_reg(hw, QUON_RCTL);
    quon_write_reg(hw, QUON_RCTL, rctl & ~QUON_RCTL_EN);
    _ZylCorlaConfigureIvtorPhy(adapter);
    if (_ZylCorlaGetMediaType(adapter) == 1 && ZylCorlaMacRowOf(adapter->MacType).phyParamsAfterInit) _ZylCorlaEnsurePhyParams(adapter);
  }
  // The record's hardware-initialised mark.
  adapter->Started = 1;
  return true;
}

// Stops first, so units and interrupts are off while the hardware is set up; this adds the stop's
// 500 ms wait to each real start. If the data path fails, Stopped remains 1 from that stop, and
// the start can be tried again.
ZYL_STATUS ZylCorlaStartAdapter(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (!adapter->Stopped) {
    ZylMaskedDebugPrint(kZylDebugInit, "Adapter is already started, exiting ZylCorlaStartAdapter\n");
    return 0;
  }
  _ZylCorlaStopAdapter(adapter);
  uint32_t top = adapter->InitFlags & kZylCorlaFlagTopByte;
  bool initialised = false;
  // Hardware is initialised here only if the flags' top byte holds something besides the
  // transmit/receive flag alone. For 0 or exactly that flag, the data path start is told that no
  // initialisation took place.
  if (top != 0 && top != kZylCorlaFlagTxRx) initialised = _ZylCorlaInitHardware(adapter);
  ZYL_STATUS status = _ZylCorlaStartDataPath(adapter, initialised);
  if (status != 0) return status;
  adapter->Stopped = 0;
  return 0;
}

// Turns both units off before masking the interrupts, then waits half a second before returning,
// so callers may go on to reset the hardware. Stopping an adapter that is already stopped repeats
// all of it.
ZYL_STATUS _ZylCorlaStopAdapter(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylMaskedDebugPrint(kZylDebugInit, "Stopping the transmit unit, receive unit, and masking off interrupts\n");
  SetUnits(adapter, false);
  _ZylCorlaSetInterrupts(adapter, kAllInterruptsOff);
  adapter->Stopped = 1;
  ZylDelayMilliseconds(kStopWaitMs);
  return 0;
}

// Stops the adapter, returns PHY, queue positions, offload flags and link settings to their
// defaults, and starts it again. Link settings changed by the caller since the open are lost.
ZYL_STATUS ResetAdapter(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  _ZylCorlaStopAdapter(adapter);
  quon_hw *hw = _ZylCorlaHw(adapter);
  if (hw->phy.id != 0) {
    ZylMaskedDebugPrint(kZylDebugInit, "Calling into shared code to reset the PHY\n");
    MaskScope scope(kZylDebugHardware, kQuonDebugError);
    quon_phy_hw_reset(hw);
  }
  CorlaResetPhyOrMedia(adapter);
  adapter->OffloadFlags = kZylCorlaResetChecksumOffload;
  _ZylCorlaModule(adapter)->current_tx_queue = 0;
  _ZylCorlaModule(adapter)->current_rx_queue = 0;
  _ZylCorlaInitLinkSettings(adapter, &adapter->LinkSettings);
  _ZylCorlaApplyLinkSettings(&adapter->LinkSettings, hw);
  hw->mac.link_check_pending = false;
  // Without this, _ZylCorlaInitHardware would skip its work on the start below. Stopped is already
  // 1 from the stop above, so the start is not taken for a repeated one.
  adapter->Started = 0;
  _ZylCorlaModule(adapter)->loopback_mode = 0;
  ZYL_STATUS status = ZylStartAdapter(adapter);
  // This and the row-dependent steps below run whatever the start answered; its status is kept and
  // returned at the end.
  CorlaAfterResetStart(adapter);
  if (Row(adapter).k1OffAfterReset)
    CorlaK1Off(adapter, kZylDebugInit, "ResetAdapter: Disabling K1\n");
  if (Row(adapter).jumboWorkaroundAfterReset) {
    ZylMaskedDebugPrint(kZylDebugInit, "ResetAdapter: NESKO2 disabling Vantrel\n");
    (void)_ZylCorlaSetJumboWorkaround(adapter, 1);
  }
  return status;
}

ZYL_STATUS _ZylCorlaResetAdapterNoop(ZYL_ADAPTER *) { return 0; }

// Unlike ResetAdapter, which skips a missing PHY, this answers with an error when no PHY id is
// known. A reset the shared code does not support is told apart from one that failed.
ZYL_STATUS _ZylCorlaResetPhy(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  quon_hw *hw = _ZylCorlaHw(adapter);
  if (hw->phy.id == 0) return ZylStatusAdapterHandleInvalid();
  ZylMaskedDebugPrint(kZylDebugInit, "Calling into shared code to reset the PHY\n");
  int32_t status;
  {
    MaskScope scope(kZylDebugHardware, kQuonDebugError);
    status = quon_phy_hw_reset(hw);
  }
  if (status == QUON_NOT_SUPPORTED) return ZylStatusNotImplemented();
  return status == 0 ? 0 : ZylStatus(kZylWordAdapterResetFailed);
}

ZYL_STATUS ZylCorlaReleaseAdapter(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kZylDebugRelease, "ZylCorlaReleaseAdapter: Begin ");
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylCorlaAdapterInterface *module = _ZylCorlaModule(adapter);
  // Nothing is attached after a refused early open or an earlier release, so there is nothing to
  // undo and the answer is success.
  if (module == nullptr) return 0;
  quon_hw *hw = &module->hw;
  CorlaUnmapSecondaryWindow(adapter);
  // Only an adapter opened for transmit and receive is stopped and reset. This needs the register
  // access and the module record, so it comes before anything is unmapped or freed.
  if (adapter->InitFlags & kZylCorlaFlagTxRx) {
    ZylMaskedDebugPrint(kZylDebugRelease, "Stopping the adapter\n");
    _ZylCorlaStopAdapter(adapter);
    ZylDelayMilliseconds(kReleaseWaitMs);
    if (hw->phy.id != 0) {
      ZylMaskedDebugPrint(kZylDebugRelease, "Resetting the PHY\n");
      quon_phy_hw_reset(hw);
    }
    ZylMaskedDebugPrint(kZylDebugRelease, "Resetting the hardware\n");
    _ZylCorlaPerformHardwareReset(adapter, true);
    adapter->Started = 0;
    // Must follow the hardware reset above, which sets this bit again for the same init flag; in
    // the other order the bit would stay set after the release.
    _ZylCorlaSetDriverLoadedBit(adapter, false);
    if (Row(adapter).serdesShutdownAtRelease) quon_shutdown_serdes_link(hw);
  }
  ZylMaskedDebugPrint(kZylDebugRelease, "Freeing tx/rx resources\n");
  _ZylCorlaFreeDataPath(adapter);
  _ZylFreeFilterTables(adapter);
  ZylMaskedDebugPrint(kZylDebugRelease, "Unmapping registerset and flash\n");
  // Used here as the common clean-up, with status 0 because nothing failed. It frees the module
  // record, so hw and module must not be used after it.
  FailOpen(adapter, 0);
  CorlaFreeIpsecTable(adapter);
  return 0;
}
