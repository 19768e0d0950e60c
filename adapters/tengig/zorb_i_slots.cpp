// The operation slots of a 10-gigabit physical function's adapter record.
// Each family of operations has its block; a later write replaces an
// earlier one, so the last line that names a slot gives its content.
#include "adapters/tengig/zorb_data.h"
#include "src/devicegen_i.h"

namespace {

// Positions 70, 75 and 76 carry the layer's argument lists; these adapt
// the module's operations to them.
ZYL_STATUS PhyFirmwareVersionSlot(ZYL_ADAPTER *adapter, void *version) {
  // The layer hands over an untyped pointer, and the cast checks nothing: it has to point to a
  // uint16_t.
  return _ZylZorbGetPhyFirmwareVersion(adapter, static_cast<uint16_t *>(version));
}
ZYL_STATUS ReadPagedAnalogSlot(ZYL_ADAPTER *adapter, uint8_t page, uint8_t reg, uint8_t *value) {
  return _ZylZorbReadPagedAnalogRegister8(adapter, page, reg, value);
}
ZYL_STATUS WritePagedAnalogSlot(ZYL_ADAPTER *adapter, uint8_t page, uint8_t reg, uint8_t value) {
  return _ZylZorbWritePagedAnalogRegister8(adapter, page, reg, value);
}

void SetLifecycleSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->SetFunctionTable = _ZylZorbSetupFunctionTable;
  t->InitializeAdapter = _ZylZorbInitializeAdapter;
  t->ReleaseAdapter = _ZylZorbReleaseAdapter;
  t->StopAdapter = _ZylZorbStopAdapter;
}

// Installs the default accessors first and then replaces the pair for 32-bit MAC registers if the
// flags ask for another path. The other register slots keep their defaults on each path.
void SetRegisterSlots(ZYL_ADAPTER *adapter, uint32_t flags) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->SetRegisterAccessMode = _ZylZorbSetRegisterAccessMode;
  t->GetRegisterWindow = _ZylZorbGetRegisterWindow;
  t->ReadMacRegister32 = _ZylZorbReadMacRegister32;
  t->WriteMacRegister32 = _ZylZorbWriteMacRegister32;
  t->GetIoPortBase = _ZylZorbGetIoPortBase;
  t->ReadSecondaryWindow32 = _ZylZorbReadSecondaryWindow32;
  t->WriteSecondaryWindow32 = _ZylZorbWriteSecondaryWindow32;
  t->GetSecondaryWindowSize = _ZylZorbGetSecondaryWindowSize;
  // The access bits are compared as one value, not bit by bit, so at most one of the two
  // alternative paths is taken, and any other value keeps the defaults.
  uint32_t access = flags & kZylZorbInitAccessMask;
  // Configuration-space access needs both the flag and a MacType of at least kZylZorbMacBolsk. On
  // a lower type the request is dropped without an error: the second test fails as well, and the
  // default accessors stay in place.
  if (access == kZylZorbInitConfigSpaceAccess && adapter->MacType >= kZylZorbMacBolsk) {
    ZylMaskedDebugPrint(kZylZorbTraceInit, "Access to the CSR via PCI I/O Configuration Space - enabled\n");
    t->ReadMacRegister32 = _ZylReadMacRegisterViaConfigSpace;
    t->WriteMacRegister32 = _ZylWriteMacRegisterViaConfigSpace;
    // Filled on this path only. With the other access modes this function leaves the slot as it
    // found it.
    t->CheckCsrConfigSpaceAccess = _ZylZorbCheckCsrConfigSpaceAccess;
  } else if (access == kZylZorbInitIoPortAccess) {
    t->ReadMacRegister32 = _ZylZorbReadMacRegister32Io;
    t->WriteMacRegister32 = _ZylZorbWriteMacRegister32Io;
  }
}

void SetPhySlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->GetPhyType = _ZylZorbGetPhyAddress;
  t->GetPhyId = _ZylZorbGetPhyId;
  t->ReadPhyRegister16 = _ZylZorbReadPhyRegister16;
  t->ReadPhyRegister16Ex = _ZylZorbReadPhyRegister16Ex;
  t->WritePhyRegister16 = _ZylZorbWritePhyRegister16;
  t->WritePhyRegister16Ex = _ZylZorbWritePhyRegister16Ex;
  t->SetPhyAddress = _ZylZorbSetPhyAddress;
  t->ReadSfpModuleByte = _ZylZorbReadSfpModuleByte;
  t->WriteSfpModuleByte = _ZylZorbWriteSfpModuleByte;
  t->ReadI2cByte = _ZylZorbReadI2cByte;
  t->WriteI2cByte = _ZylZorbWriteI2cByte;
  // This slot and the next two take the wrappers from the top of the file, so a change to a slot's
  // parameter list has to be made there too.
  t->QueryPhyModule = PhyFirmwareVersionSlot;
  t->ReadSfpModuleByteOnChannel = ReadPagedAnalogSlot;
  t->WriteSfpModuleByteOnChannel = WritePagedAnalogSlot;
  // From kZylZorbMacBolsk on, this block does not write the slot, and it keeps whatever it held
  // before the call.
  if (adapter->MacType < kZylZorbMacBolsk) t->SetPhyLoopback = _ZylZorbSetPhyLoopback;
}

void SetEepromSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->ReadAdapterMacAddress = _ZylZorbReadAdapterMacAddress;
  t->GetEepromSize = _ZylZorbGetEepromSize;
  t->ReadEeprom16 = _ZylZorbReadEeprom16;
  t->ReadEepromBuffer16 = _ZylZorbReadEepromBuffer16;
  t->WriteEeprom16 = _ZylZorbWriteEeprom16;
  t->WriteEepromBuffer16 = _ZylZorbWriteEepromBuffer16;
  t->UpdateEepromChecksum = _ZylZorbUpdateEepromChecksum;
  t->CalculateEepromChecksum = _ZylZorbCalculateEepromChecksum;
  t->ManuallyDetectEeprom = _ZylZorbManuallyDetectEeprom;
  t->EvaluateManageabilityCrcs = _ZylZorbEvaluateManageabilityCrcs;
  t->UpdateManageabilityCrcs = _ZylZorbUpdateManageabilityCrcs;
  t->GetLanFunctionId = _ZylZorbGetLanFunctionId;
  t->ReadMacAddressFromEeprom = _ZylZorbReadMacAddressFromEeprom;
  t->WriteMacAddressToEeprom = _ZylZorbWriteMacAddressToEeprom;
  t->IsEepromWordAPointer = _ZylZorbIsEepromWordAPointer;
  t->CalculateEepromSizeWord = _ZylZorbCalculateEepromSizeWord;
  t->WriteEepromImage = _ZylZorbWriteEepromImage;
  t->WriteEepromImageKeepConfig = ZylZorbWriteEepromImageKeepConfig;
  t->WriteSharedEepromImage = _ZylZorbWriteEepromImageEx;
  t->WriteEepromImageToBuffer = _ZylZorbWriteEepromImageToBuffer;
  // The version slot is chosen by a helper that gets the whole adapter, not just the table, so it
  // can look at more than the slots.
  _ZylZorbSetEepromVersionSlot(adapter);
  // Only the first two generations keep the size in word 0.
  if (adapter->MacType == kZylZorbMacGorsi || adapter->MacType == kZylZorbMacHamli) {
    // Both slots are written together or not at all, so for the other MAC types neither is touched
    // here.
    t->UpdateEepromSizeWord = _ZylZorbUpdateEepromSizeWord;
    t->VerifyEepromSizeWord = _ZylZorbVerifyEepromSizeWord;
  }
}

void SetOtherSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->GetMsixCapability = _ZylGenericGetMsixCapability;
  t->GetMsiCapability = _ZylGenericGetMsiCapability;
  t->InitializeOffloadCapabilities = _ZylZorbInitializeOffloadCapabilities;
  t->GetPacketBufferMemorySize = _ZylZorbGetPacketBufferMemorySize;
  t->GetPacketBufferLayout = _ZylZorbGetPacketBufferLayout;
  t->GetReceiveAddressCount = _ZylZorbGetReceiveAddressCount;
  t->SetReceiveAddressEntry = _ZylZorbSetReceiveAddressEntry;
  t->GetAdapterModule = _ZylZorbGetAdapterModule;
}

}  // namespace

// Reports success without reading or writing the adapter, so a caller of the reset slot can go on
// as after a real reset.
ZYL_STATUS _ZylZorbResetAdapterNoop(ZYL_ADAPTER *) { return 0; }

// Fills the table in a fixed order: the blocks of this file first, then the setters of the other
// feature groups. The test for virtual functions stands at the end so that its no-op wins over a
// ResetAdapter which an earlier setter may have installed. MacType, DeviceId and the access bits
// of the flags steer the choices, so they must have their final values before this call.
void _ZylZorbSetupFunctionTable(ZYL_ADAPTER *adapter, uint32_t flags) {
  SetLifecycleSlots(adapter);
  SetRegisterSlots(adapter, flags);
  SetPhySlots(adapter);
  SetEepromSlots(adapter);
  SetOtherSlots(adapter);
  // A setter added below this point overrides the general blocks above wherever both name the same
  // slot, so its place in the list matters.
  _ZylZorbSetFlashSlots(adapter);
  _ZylZorbSetDataSlots(adapter);
  _ZylZorbSetBypassSlots(adapter);
  _ZylZorbSetFilterSlots(adapter);
  _ZylZorbSetModeSlots(adapter);
  _ZylZorbSetTimeSyncSlots(adapter);
  _ZylZorbSetPfMailboxSlots(adapter);
  _ZylZorbSetVirtualDeviceSlots(adapter);
  _ZylZorbSetOffloadSlots(adapter);
  ZylSetModuleNvmIdHooks(adapter, _ZylZorbGetNvmId32, _ZylZorbSetNvmId32);
  // Virtual functions opened as physical ones have nothing to reset.
  if ((_ZylZorbIsVfDeviceId(adapter->DeviceId) & 0xFF) != 0) adapter->Operations.ResetAdapter = _ZylZorbResetAdapterNoop;
}
