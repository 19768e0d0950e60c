// The first 10-gigabit module: the device check, adapter initialisation,
// the slot filler, stop, reset and release, and the constant answers.
#include "adapters/firstxg/fesko_i.h"

#include <string.h>

#include "src/devicegen_i.h"
#include "src/zylflash_ops.h"
#include "src/zylpci.h"

namespace {

// Both the device check and SetMacType search this list through KnownDevice, so an ID added here
// is accepted by the check and also gets the family's MAC type.
constexpr uint16_t kDeviceIds[] = {0x1048, 0x109E, 0x1A48, 0x1B48};
// Milliseconds between stopping the hardware and freeing the rings in ZylFeskoReleaseAdapter.
constexpr uint32_t kReleaseStopWaitMs = 10;

bool KnownDevice(uint16_t id) {
  for (uint16_t d : kDeviceIds)
    if (d == id) return true;
  return false;
}

// Copying with memcpy avoids an unaligned or type-punned read of the byte image. The offset is in
// bytes and is not bounded here, so the image has to reach at least offset + 2; the word comes out
// in host byte order.
uint16_t ConfigWord(const uint8_t *config, uint32_t offset) {
  uint16_t value = 0;
  memcpy(&value, config + offset, sizeof(value));
  return value;
}

// Supplies the text half of _ZylFeskoStatus. A code without a case takes the default's text and
// not a null pointer, so a new module code needs a case here to carry its own words.
const char *StatusText(uint32_t code) {
  switch (code) {
    case kZylCodeNotEnoughSpace: return kZylWordNotEnoughSpace.Text;
    case kZylCodeAdapterHandleInvalid: return kZylWordAdapterHandleInvalid.Text;
    case kZylCodeAdapterInitFailed: return kZylWordAdapterInitFailed.Text;
    case kZylCodeInvalidMacRegister: return kZylWordInvalidMacRegister.Text;
    case kZylCodeNoLink: return kZylWordNoLink.Text;
    case kZylCodeEepromIndexBad: return kZylWordEepromIndexBad.Text;
    case kZylCodeEepromImageBad: return kZylWordEepromImageBad.Text;
    case kZylCodeFlashMissing: return kZylWordFlashMissing.Text;
    case kZylCodeAllocationFailed: return kZylWordAllocationFailed.Text;
    case kZylCodeResourceUnavailable: return kZylWordResourceUnavailable.Text;
    case kZylCodeTransmitTimeout: return kZylWordTransmitTimeout.Text;
    case kZylCodeIoFailure: return kZylWordIoFailure.Text;
    default: return "";
  }
}

// Records the same decision twice, once for the layer and once for the shared hardware code. ID
// 0x109E gives MacType 0x20001 and wimba_mac_first; an unlisted ID such as 0x1234 gives 0 and
// wimba_mac_unknown, on which initialisation gives up.
void SetMacType(ZYL_ADAPTER *adapter, ZylFeskoAdapterInterface *fesko) {
  bool known = KnownDevice(adapter->DeviceId);
  adapter->MacType = known ? kFeskoMacType : kFeskoMacTypeNone;
  fesko->hw.mac_kind = known ? wimba_mac_first : wimba_mac_unknown;
}

// Returns no status: the caller learns of a missing BAR or a failed mapping by finding
// RegisterBase still 0.
void MapRegisterWindow(ZYL_ADAPTER *adapter, ZYL_DEVICE *device) {
  // The device record skips a BAR the firmware left unassigned, and would
  // give the flash's BAR as the first memory BAR: that is no register set.
  adapter->RegisterPhysical = ZylGetRegisterBarAddress(&adapter->Location, device);
  // A base that is already set is kept and not mapped a second time. The release routine later
  // unmaps whatever base is here, including one that was set before this call.
  if (adapter->RegisterBase == 0 && adapter->RegisterPhysical != 0) {
    uint32_t length = wimba::kRegisterWindowSize;
    // The base is forced back to 0 on failure, because the caller tests only for 0 and must not go
    // on with anything the mapping call may have left there.
    if (ZylMapPhysicalMemory(&adapter->RegisterBase, adapter->RegisterPhysical, &length) != kZylSuccess)
      adapter->RegisterBase = 0;
  }
  // The 64-bit address is printed as two 32-bit halves: 0x1F0000000 appears as
  // 0x00000001'f0000000.
  ZylMaskedDebugPrint(kFeskoTraceInit, "Hardware physical address: 0x%08x'%08x\n",
                      (uint32_t)(adapter->RegisterPhysical >> 32), (uint32_t)adapter->RegisterPhysical);
}

// The bits the device wants in configuration dword 0x39, unless all are
// there already.
void SetPciDword39(ZYL_ADAPTER *adapter) {
  uint32_t value = 0;
  // A failed read ends the step quietly, since writing back without the current value would lose
  // the bits outside the mask. Initialisation goes on either way.
  if (ZylReadPciConfig32(&adapter->Location, kFeskoPciDword39, &value) != kZylSuccess) return;
  // Other bits of the same byte survive on this path: a byte of 0x3E already contains 0x2E and is
  // left as it is.
  if ((value & kFeskoPciDword39Bits) == kFeskoPciDword39Bits) return;
  // The mask clears bits 16 to 23 before the wanted bits go in, so that byte becomes exactly 0x2E.
  // For example 0x12345678 becomes 0x12005678 and then 0x122E5678.
  value = (value & kFeskoPciDword39Mask) | kFeskoPciDword39Bits;
  ZylMaskedDebugPrint(kFeskoTraceInit, "Setting pci dword 0x39 = 0x%08x\n", value);
  ZylWritePciConfig32(&adapter->Location, kFeskoPciDword39, value);
}

}  // namespace

ZYL_STATUS _ZylFeskoStatus(uint32_t code) { return ZylMakeStatus(kZylSeverityError, kZylModuleLayer, code, StatusText(code)); }

// Gives null both for a null adapter and for one whose record was never attached or has been
// released, so callers need a single test.
ZylFeskoAdapterInterface *_ZylFeskoPrivate(ZYL_ADAPTER *adapter) {
  return adapter != nullptr ? static_cast<ZylFeskoAdapterInterface *>(adapter->ModuleHardware) : nullptr;
}

// The null test comes before the member's address is taken; without it a missing record could turn
// into a pointer that looks usable.
wimba_hw *_ZylFeskoHw(ZYL_ADAPTER *adapter) {
  ZylFeskoAdapterInterface *fesko = _ZylFeskoPrivate(adapter);
  return fesko != nullptr ? &fesko->hw : nullptr;
}

// The tests run left to right, so the null check guards both reads and the device ID counts only
// when the vendor matches.
bool _ZylFeskoIsDeviceSupported(const uint8_t *config) {
  return config != nullptr && ConfigWord(config, kZylPciVendorId) == kFeskoVendor &&
         KnownDevice(ConfigWord(config, kZylPciDeviceId));
}

// Before the slots are filled there is no release operation to give the
// private record back, so an open that fails there frees it itself.
static ZYL_STATUS FailBeforeSlots(ZYL_ADAPTER *adapter) {
  // Both callers arrive with no register window mapped by this module, so the private record is
  // all there is to undo. Clearing the pointer keeps a later release from freeing it twice.
  ZylFreeMemory(adapter->ModuleHardware, __FILE__, __LINE__);
  adapter->ModuleHardware = nullptr;
  return ZylStatus(kZylWordAdapterInitFailed);
}

// Fills in an adapter record that the caller has already created: DeviceId and Location are read
// from it, and the location argument is ignored. The order matters: private record, MAC type, BARs
// and register mapping, then the slots, then the steps that build on them.
ZYL_STATUS _ZylFeskoInitializeAdapter(ZylDeviceLocation, ZYL_DEVICE *device, ZYL_ADAPTER **handle, uint32_t flags) {
  ZylMaskedDebugPrint(kFeskoTraceEntryInit, "Entering _ZylFeskoInitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return kZylInvalidParameter;
  ZYL_ADAPTER *adapter = *handle;
  if (adapter == nullptr) return ZylStatus(kZylWordAdapterHandleInvalid);
  ZylFeskoAdapterInterface *fesko = static_cast<ZylFeskoAdapterInterface *>(
      ZylAllocateMemory(sizeof(ZylFeskoAdapterInterface), __FILE__, __LINE__));
  if (fesko == nullptr) return ZylStatus(kZylWordAllocationFailed);
  // Attached before the first check that can fail, because FailBeforeSlots frees the record
  // through this pointer.
  adapter->ModuleHardware = fesko;
  SetMacType(adapter, fesko);
  if (fesko->hw.mac_kind == wimba_mac_unknown) return FailBeforeSlots(adapter);
  // A PCI device answers on its memory BARs only while its command register allows it, so this
  // precedes the first register read below.
  if (flags & kFeskoInitPciCommand) ZylSetPciCommandRegister(&adapter->Location, 1);
  MapRegisterWindow(adapter, device);
  // Port numbers fit in 16 bits, hence the cast. A value of 0 is taken from here on to mean that
  // there is no I/O BAR.
  adapter->IoPortBase = (uint16_t)ZylGetDeviceBarAddress(device, 0, kZylBarTypeIo);
  ZylMaskedDebugPrint(kFeskoTraceInit, "Hardware Port I/O address: 0x%04x\n", adapter->IoPortBase);
  // Only the physical address is noted here; the mapping waits for kFeskoInitFlash further down.
  adapter->FlashInfo.Physical = ZylGetMemoryBarAddress(&adapter->Location, device, kFeskoFlashBar);
  ZylMaskedDebugPrint(kFeskoTraceInit, "Flash physical address: 0x%08x'%08x\n",
                      (uint32_t)(adapter->FlashInfo.Physical >> 32), (uint32_t)adapter->FlashInfo.Physical);
  // Covers a missing register BAR and a failed mapping alike, and has to come before the status
  // read that uses the base.
  if (adapter->RegisterBase == 0) {
    ZylMaskedDebugPrint(kFeskoTraceInit, "Register set address is NULL. Cannot continue init\n");
    return FailBeforeSlots(adapter);
  }
  // The status read goes through the memory window: the slots are not filled yet.
  uint32_t status = ZylReadAdapterMemory32(adapter, adapter->RegisterBase + wimba::kStatus);
  if (status & wimba::kStatusPciX) {
    ZylMaskedDebugPrint(kFeskoTraceInit, "PCI-X mode detected - adapter is in PCI-X mode\n");
    adapter->ModuleOwned[kFeskoPciXFlag] = 1;
  } else {
    ZylMaskedDebugPrint(kFeskoTraceInit, "PCI-X mode is not detected - adapter is not in PCI-X mode\n");
  }
  if (flags & kFeskoInitPciCommand) SetPciDword39(adapter);
  // Port access asked for where the firmware assigned no I/O BAR: the
  // registers are reached through the memory window mapped above instead.
  _ZylFeskoSetupFunctionTable(adapter, adapter->IoPortBase != 0 ? flags : flags & ~kFeskoInitIoAccess);
  // Neither the word count nor the returned status is used here, so an EEPROM that cannot be sized
  // does not make the open fail.
  if (flags & (kFeskoInitEeprom | kFeskoInitHardware)) {
    uint32_t words = 0;
    ZylFeskoGetEepromSize(adapter, &words);
  }
  // Has to run before flow_mode is copied below, which takes its value from these defaults.
  _ZylFeskoSetDefaultLinkSettings(adapter);
  fesko->hw.register_base = adapter->RegisterBase;
  // The hardware record starts out in the same state that ZylFeskoStopAdapter leaves behind.
  fesko->hw.stopped = 1;
  fesko->hw.adapter = adapter;
  fesko->hw.flow_mode = adapter->LinkSettings.AutoNegAdvertisedFlowControl;
  // The mapping's result is not checked, so an adapter can open successfully without a mapped
  // flash.
  if (flags & kFeskoInitFlash) {
    ZylMaskedDebugPrint(kFeskoTraceInit, "Mapping the flash\n");
    _ZylFeskoMapFlash(adapter);
  }
  // Gives both rings null pointers and zero counts, so that freeing them before any allocation
  // finds an empty record and not stray memory contents.
  memset(&fesko->transmit, 0, sizeof(fesko->transmit));
  memset(&fesko->receive, 0, sizeof(fesko->receive));
  uint32_t max = ZylGetMaxDmaBufferSize();
  // The smaller of the DMA limit and 0x4000 wins: a limit of 0x2000 gives 0x2000, a limit of
  // 0x10000 gives 0x4000.
  adapter->PacketBufferSize = max < kFeskoBufferSize ? max : kFeskoBufferSize;
  return kZylSuccess;
}

// Only the kFeskoInitIoAccess bit changes the outcome, and it affects just the two 32-bit register
// slots: 0x80000002 selects port access, 0x80000000 the memory window. Since each slot is a plain
// assignment, the function can run again at any time to switch modes.
void _ZylFeskoSetupFunctionTable(ZYL_ADAPTER *adapter, uint32_t flags) {
  ZylAdapterFunctionTable &t = adapter->Operations;
  bool io = (flags & kFeskoInitIoAccess) != 0;
  t.SetFunctionTable = _ZylFeskoSetupFunctionTable;
  t.InitializeAdapter = _ZylFeskoInitializeAdapter;
  t.ReleaseAdapter = ZylFeskoReleaseAdapter;
  t.StartAdapter = ZylFeskoStartAdapter;
  t.StopAdapter = ZylFeskoStopAdapter;
  t.ResetAdapter = ZylFeskoResetAdapter;
  t.SetRegisterAccessMode = ZylFeskoSetRegisterAccessMode;
  t.SetLed = ZylFeskoSetLed;
  t.GetRegisterWindow = ZylFeskoGetRegisterWindow;
  t.ReadMacRegister32 = io ? ZylFeskoReadMacRegisterIo32 : ZylFeskoReadMacRegister32;
  t.WriteMacRegister32 = io ? ZylFeskoWriteMacRegisterIo32 : ZylFeskoWriteMacRegister32;
  // The narrower register slots stay empty; MAC registers are offered through the table in 32-bit
  // accesses only.
  t.ReadMacRegister16 = nullptr;
  t.ReadMacRegister8 = nullptr;
  t.WriteMacRegister16 = nullptr;
  t.WriteMacRegister8 = nullptr;
  t.GetIoPortBase = ZylFeskoGetIoBase;
  t.GetPhyType = ZylFeskoGetPhyType;
  t.GetPhyId = ZylFeskoGetPhyId;
  t.ReadPhyRegister16 = ZylFeskoReadPhyRegister16;
  t.ReadPhyRegister16Ex = ZylReadPagedPhyRegister;
  t.WritePhyRegister16 = ZylFeskoWritePhyRegister16;
  t.WritePhyRegister16Ex = ZylWritePagedPhyRegister;
  t.SetPhyAccessType = ZylFeskoSetPhyDeviceType;
  t.AllocateTransmitResources = ZylFeskoAllocateTransmitResources;
  t.AllocateReceiveResources = ZylFeskoAllocateReceiveResources;
  t.FreeTransmitResources = ZylFeskoFreeTransmitResources;
  t.FreeReceiveResources = ZylFeskoFreeReceiveResources;
  t.SetTransmitUnit = ZylFeskoSetTransmitUnit;
  t.SetReceiveUnit = ZylFeskoSetReceiveUnit;
  t.SetInterrupts = ZylFeskoSetInterrupts;
  t.TransmitData = ZylFeskoTransmitData;
  t.TransmitDataAndWait = ZylFeskoTransmitDataAndWait;
  t.TransmitDescriptor = ZylFeskoTransmitDescriptor;
  t.ReceiveData = ZylFeskoReceiveData;
  t.ReceiveDataAndDescriptor = ZylFeskoReceiveDataAndDescriptor;
  t.GetTransmitResourceCount = ZylFeskoGetTransmitResourceCount;
  t.CheckCompletions = ZylFeskoCheckCompletions;
  t.TransmitDataAndDescriptor = ZylFeskoTransmitDataAndDescriptor;
  t.LoadPackets = ZylFeskoLoadPackets;
  t.LoadAndTransmitPackets = ZylFeskoLoadAndTransmitPackets;
  t.GetTransmitQueueState = ZylFeskoGetTransmitQueueState;
  t.GetReceiveQueueState = ZylFeskoGetReceiveQueueState;
  t.GetReceiveQueueInfo = ZylFeskoGetReceiveQueueInfo;
  t.GetTransmitQueueInfo = ZylFeskoGetTransmitQueueInfo;
  // The per-queue forms stay empty, as the module has one ring for each direction.
  t.GetReceiveQueueInfoOnQueue = nullptr;
  t.GetTransmitQueueInfoOnQueue = nullptr;
  t.ResetLink = ZylFeskoResetLink;
  t.GetLinkState = ZylFeskoGetLinkState;
  t.GetLinkSettings = ZylFeskoGetLinkSettings;
  t.GetFlowControlPauseTime = ZylFeskoGetFlowControlPauseTime;
  t.SetFlowControlPauseTime = ZylFeskoSetFlowControlPauseTime;
  t.GetLinkCapabilities = ZylFeskoGetLinkCapabilities;
  t.CheckLinkStatusChange = ZylFeskoCheckLinkStatusChange;
  t.ReadAdapterMacAddress = ZylFeskoReadAdapterMacAddress;
  t.GetEepromSize = ZylFeskoGetEepromSize;
  t.ReadEeprom16 = ZylFeskoReadEeprom16;
  t.WriteEeprom16 = ZylFeskoWriteEeprom16;
  t.UpdateEepromChecksum = ZylFeskoUpdateEepromChecksum;
  t.CalculateEepromChecksum = ZylFeskoCalculateEepromChecksum;
  t.WriteEepromImage = ZylFeskoWriteEepromImage;
  t.WriteEepromImageToBuffer = _ZylWriteEepromImageToBuffer;
  t.GetFlashAddress = ZylFeskoGetFlashAddress;
  t.GetFlashSize = nullptr;
  t.GetFlashId = nullptr;
  t.GetFlashName = nullptr;
  // Flash data access, erase, image write and verify use the layer's shared routines; the module
  // itself supplies the flash address and the switching of write access.
  t.ReadFlash32 = _ZylReadMappedFlash32;
  t.ReadFlash16 = _ZylReadMappedFlash16;
  t.ReadFlash8 = _ZylReadMappedFlash8;
  t.WriteFlash32 = _ZylWriteMappedFlash32;
  t.WriteFlash16 = _ZylWriteMappedFlash16;
  t.WriteFlash8 = _ZylWriteMappedFlash8;
  t.EraseFlashImage = _ZylEraseParallelFlash;
  t.WriteFlashImage = _ZylGenericWriteFlashImage;
  t.ReservedFlashOperationA = nullptr;
  t.EnableFlashWrites = ZylFeskoEnableFlashWrites;
  t.DisableFlashWrites = ZylFeskoDisableFlashWrites;
  t.VerifyFlash = _ZylGenericVerifyFlash;
  t.GetStatistics = ZylFeskoGetStatistics;
  t.ClearStatistics = ZylFeskoClearStatistics;
  t.UpdateStatistics = ZylFeskoUpdateStatistics;
  t.ReadStatisticsCounters = ZylFeskoReadStatisticsCounters;
  t.GetMediaType = ZylFeskoGetMediaType;
  t.GetPacketBufferMemorySize = ZylFeskoGetPacketBufferMemorySize;
  t.ReadPacketBufferMemory32 = ZylFeskoReadPacketBufferMemory32;
  t.GetPacketBufferLayout = ZylFeskoGetPacketBufferLayout;
  t.GetAdapterModule = ZylFeskoGetAdapterModule;
  t.SetStoreBadPackets = ZylFeskoSetStoreBadPackets;
}

// A registerMode of 1 asks for the port pair (flag 0x2), and any other value returns the register
// slots to the memory window.
ZYL_STATUS ZylFeskoSetRegisterAccessMode(ZYL_ADAPTER *adapter, uint32_t registerMode, uint32_t secondMode) {
  uint32_t flags = 0;
  if (registerMode == 1) flags |= kFeskoInitIoAccess;
  if (secondMode == 2) flags |= 4;
  if (secondMode == 1) flags |= 8;
  // The handle is checked before IoPortBase is read through it; the flags above depend on the
  // arguments alone.
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  // Without an I/O BAR the port pair has nothing to reach; the registers
  // stay where they are.
  if (registerMode == 1 && adapter->IoPortBase == 0) return ZylStatus(kZylWordIoFailure);
  // This refills the whole table, so a slot replaced by hand since the open goes back to the
  // module's own function.
  _ZylFeskoSetupFunctionTable(adapter, flags);
  return kZylSuccess;
}

// Overwrites the caller's choices in the layer's record only. The copy of the flow control mode in
// wimba_hw is not touched, so both callers refresh it themselves.
void _ZylFeskoSetDefaultLinkSettings(ZYL_ADAPTER *adapter) {
  ZylLinkSettings &s = adapter->LinkSettings;
  s.Size = sizeof(ZylLinkSettings);
  s.AutoNegEnabled = 1;
  s.AutoNegAdvertisedSpeedDuplex = kFeskoSpeed10GFull;
  s.AutoNegAdvertisedFlowControl = wimba_fc_none;
  s.ForcedSpeedDuplex = kFeskoSpeedNone;
  s.LoopbackMode = wimba_lbm_none;
}

// Interrupts go off first, then transmit, then receive. The three results are ignored so that a
// failure in one does not keep the others from being switched off, and the return value is success
// in every case.
ZYL_STATUS ZylFeskoStopAdapter(ZYL_ADAPTER *adapter) {
  ZylSetInterrupts(adapter, 0);
  ZylSetTransmitUnit(adapter, 0);
  ZylSetReceiveUnit(adapter, 0);
  wimba_hw *hw = _ZylFeskoHw(adapter);
  if (hw != nullptr) hw->stopped = 1;
  return kZylSuccess;
}

// Link settings chosen since the open are lost, because the defaults are restored before the
// restart. The adapter must not be null, and the result is that of the start alone.
ZYL_STATUS ZylFeskoResetAdapter(ZYL_ADAPTER *adapter) {
  ZylFeskoStopAdapter(adapter);
  _ZylFeskoSetDefaultLinkSettings(adapter);
  wimba_hw *hw = _ZylFeskoHw(adapter);
  if (hw != nullptr) hw->flow_mode = adapter->LinkSettings.AutoNegAdvertisedFlowControl;
  // Cleared ahead of the start, so a start that fails early does not leave the old value standing.
  adapter->Started = 0;
  return ZylFeskoStartAdapter(adapter);
}

// Tears down in dependency order: the device is stopped while its registers are still mapped, the
// rings are freed while the private record that holds them still exists, and that record goes
// last. The ZYL_ADAPTER itself is not freed here.
ZYL_STATUS ZylFeskoReleaseAdapter(ZYL_ADAPTER *adapter) {
  if (adapter->InitFlags & kFeskoInitHardware) {
    ZylMaskedDebugPrint(kFeskoTraceRelease, "Stopping adapter\n");
    ZylStopAdapter(adapter);
    // Gives the device time to come to rest before the memory it may still be using for DMA is
    // freed.
    ZylDelayMilliseconds(kReleaseStopWaitMs);
  }
  ZylMaskedDebugPrint(kFeskoTraceRelease, "Freeing tx/rx resources\n");
  ZylFeskoFreeTransmitResources(adapter);
  ZylFeskoFreeReceiveResources(adapter);
  ZylMaskedDebugPrint(kFeskoTraceRelease, "Unmapping register set and flash\n");
  // Setting the base to 0 afterwards makes a repeated release skip the unmapping; the flash
  // mapping and the private record below follow the same pattern.
  if (adapter->RegisterBase != 0) {
    ZylUnmapPhysicalMemory(adapter->RegisterBase, adapter->RegisterPhysical, wimba::kRegisterWindowSize);
    adapter->RegisterBase = 0;
  }
  if (adapter->FlashInfo.Mapped != 0) {
    ZylUnmapPhysicalMemory(adapter->FlashInfo.Mapped, adapter->FlashInfo.Physical, adapter->FlashInfo.FlashSize);
    adapter->FlashInfo.Mapped = 0;
  }
  if (adapter->ModuleHardware != nullptr) {
    ZylFreeMemory(adapter->ModuleHardware, __FILE__, __LINE__);
    adapter->ModuleHardware = nullptr;
  }
  return kZylSuccess;
}

// This and the other constant answers ignore the adapter, so they touch neither the hardware nor
// the private record.
int32_t ZylFeskoGetAdapterModule(ZYL_ADAPTER *) { return (int32_t)kFeskoModuleNumber; }
uint32_t ZylFeskoGetMediaType(ZYL_ADAPTER *) { return kFeskoMediaFiber; }
ZYL_STATUS ZylFeskoGetLinkCapabilities(ZYL_ADAPTER *, uint32_t *capabilities) {
  // The generic API passes the output through unchecked.
  if (capabilities == nullptr) return kZylInvalidParameter;
  *capabilities = kFeskoSpeed10GFull;
  return kZylSuccess;
}
uint32_t ZylFeskoGetPacketBufferMemorySize(ZYL_ADAPTER *) { return kFeskoPacketBufferMemorySize; }
