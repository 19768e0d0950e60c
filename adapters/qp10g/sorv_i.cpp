// The queue-pair 10-gigabit module: device check, initialisation, the slot
// filler, register access through the direct window and the indirect
// address/data pairs, and stop, reset and release.
#include "adapters/qp10g/sorv_i.h"

#include <string.h>

#include "src/device_i.h"
#include "src/zylpci.h"

using namespace sorv;

// A fixed label handed with the line number to the allocator, the free call and the handle check.
static const char kFile[] = "..\\adapters\\module4\\sorv_i";

// ------------------------------------------------------------ common helpers
ZylSorvAdapterInterface *_ZylSorvPrivate(ZYL_ADAPTER *adapter) {
  // The result is null before the open has allocated the record and again after release or a
  // failed open. Some users below, such as _ZylSorvResetMac, dereference it at once and so need an
  // open adapter.
  return adapter == nullptr ? nullptr : static_cast<ZylSorvAdapterInterface *>(adapter->ModuleHardware);
}

// Falls back to function 0 when there is no private record.
uint32_t _ZylSorvFunction(ZYL_ADAPTER *adapter) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  return p == nullptr ? 0 : p->Function;
}

// Only function 0 has its own base; every other function number shares the second one.
uint32_t _ZylSorvQueueBase(ZYL_ADAPTER *adapter) {
  return _ZylSorvFunction(adapter) == 0 ? kQueueBase0 : kQueueBaseOther;
}

ZYL_STATUS _ZylSorvStatus(uint32_t code, const char *text) {
  return ZylMakeStatus(kZylSeverityError, kZylModuleLayer, code, text);
}

ZYL_STATUS _ZylSorvTimeout(void) { return ZylStatus(kZylWordTimeout); }

ZYL_STATUS _ZylSorvInitializationFailed(void) {
  return ZylStatus(kZylWordInitializationFailed);
}

uint32_t _ZylSorvBufferSize(void) {
  uint32_t max = ZylGetMaxDmaBufferSize();
  return max < kSorvBufferCap ? max : kSorvBufferCap;
}

// The status is dropped and value starts at 0, so a read that stores nothing looks like a register
// holding 0. Call ZylReadMacRegister32 directly where that difference matters.
uint32_t _ZylSorvRead(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint32_t value = 0;
  ZylReadMacRegister32(adapter, offset, &value);
  return value;
}

void _ZylSorvWrite(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  ZylWriteMacRegister32(adapter, offset, value);
}

uint32_t _ZylSorvReadIndirect(ZYL_ADAPTER *adapter, uint32_t reg) {
  uint32_t value = 0;
  ZylReadIndirectRegister(adapter, reg, &value);
  return value;
}

void _ZylSorvWriteIndirect(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t value) {
  ZylWriteIndirectRegister(adapter, reg, value);
}

// A read and a separate write, so a change made to the register between the two is lost.
void _ZylSorvSetIndirectBits(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t bits) {
  _ZylSorvWriteIndirect(adapter, reg, _ZylSorvReadIndirect(adapter, reg) | bits);
}

uint16_t _ZylSorvPhyRead(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg) {
  uint16_t value = 0;
  ZylReadPhyRegister16Ex(adapter, device, reg, &value);
  return value;
}

void _ZylSorvPhyWrite(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t value) {
  ZylWritePhyRegister16Ex(adapter, device, reg, value);
}

// Each function owns a block of 32 device numbers: function 1 with mmd 3 gives 35.
uint32_t _ZylSorvOwnPort(ZYL_ADAPTER *adapter, uint32_t mmd) { return _ZylSorvFunction(adapter) * 32 + mmd; }

// Assembles the value byte by byte, low byte first, so p needs no alignment and the host's byte
// order does not matter. The casts come before the shifts because p[3] << 24 could overflow a
// signed int.
uint32_t _ZylSorvGet32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint64_t _ZylSorvGet64(const uint8_t *p) { return (uint64_t)_ZylSorvGet32(p) | (uint64_t)_ZylSorvGet32(p + 4) << 32; }

// The inverse of _ZylSorvGet32: 0x11223344 is stored as 44 33 22 11.
void _ZylSorvPut32(uint8_t *p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(value >> (8 * i));
}

void _ZylSorvPut64(uint8_t *p, uint64_t value) {
  _ZylSorvPut32(p, (uint32_t)value);
  _ZylSorvPut32(p + 4, (uint32_t)(value >> 32));
}

// ------------------------------------------------------------ device check
static uint16_t ConfigWord(const uint8_t *config, uint32_t offset) {
  // PCI configuration space is little-endian, so the byte at the lower offset is the low half.
  return (uint16_t)(config[offset] | config[offset + 1] << 8);
}

// The one place that decides which devices belong to this module; 0 means not ours. The
// configuration-space checks and the open all go through it, so a new device id is added here.
static uint64_t MacTypeOf(uint16_t vendor, uint16_t device) {
  return vendor == kVendorId && (device == kDeviceA || device == kDeviceB) ? kSorvMacType : 0;
}

uint64_t _ZylSorvGetMacTypeFromPci(const uint8_t *config) {
  if (config == nullptr) return 0;
  return MacTypeOf(ConfigWord(config, kZylPciVendorId), ConfigWord(config, kZylPciDeviceId));
}

bool _ZylSorvIsDeviceSupported(const uint8_t *config) {
  if (config == nullptr) return false;
  ZylDeviceIds ids = {};
  ids.VendorId = ConfigWord(config, kZylPciVendorId);
  ids.DeviceId = ConfigWord(config, kZylPciDeviceId);
  ids.RevisionId = config[kZylPciRevisionId];
  ids.SubsystemVendorId = ConfigWord(config, kZylPciSubsystemVendorId);
  ids.SubsystemId = ConfigWord(config, kZylPciSubsystemId);
  // Only the vendor and device ids decide; the revision and subsystem ids do not affect the
  // answer.
  return MacTypeOf(ids.VendorId, ids.DeviceId) != 0;
}

// Works from the ids already stored in the adapter record, so those must be filled in before the
// open gets here.
static bool _ZylSorvSetMacType(ZYL_ADAPTER *adapter) {
  adapter->MacType = MacTypeOf(adapter->VendorId, adapter->DeviceId);
  return adapter->MacType != 0;
}

// ------------------------------------------------------------ initialisation
static void _ZylSorvMapRegisters(ZYL_ADAPTER *adapter, ZYL_DEVICE *device) {
  // The device record skips a BAR the firmware left unassigned, and would
  // give a later memory BAR as the first: that is no register window.
  adapter->RegisterPhysical = ZylGetRegisterBarAddress(&adapter->Location, device);
  // A base that is already set is kept and not mapped again. If there is no physical address or
  // the mapping fails, the base stays 0, which the open takes as its sign to give up.
  if (adapter->RegisterBase == 0 && adapter->RegisterPhysical != 0) {
    uint64_t virt = 0;
    uint32_t length = kWindowSize;
    if (ZylMapPhysicalMemory(&virt, adapter->RegisterPhysical, &length) == 0) adapter->RegisterBase = virt;
  }
}

// This module uses no second window; both fields are cleared so that no earlier value remains in
// them.
static void _ZylSorvMapSecondaryWindow(ZYL_ADAPTER *adapter) {
  adapter->SecondaryBase = 0;
  adapter->SecondaryPhysical = 0;
}

static void _ZylSorvInitLinkSettings(ZYL_ADAPTER *adapter) {
  ZylLinkSettings *s = &adapter->LinkSettings;
  memset(s, 0, sizeof(*s));
  s->Size = sizeof(ZylLinkSettings);
  s->AutoNegEnabled = 1;
  // Starts at 0, so if the capabilities call stores nothing, no speed is advertised.
  uint32_t caps = 0;
  ZylGetLinkCapabilities(adapter, &caps);
  s->AutoNegAdvertisedSpeedDuplex = caps;
  s->AutoNegAdvertisedFlowControl = 0;
  s->ForcedSpeedDuplex = kZylLinkNone;
  s->LoopbackMode = kSorvLoopbackNone;
}

// Every failure of the open comes before the slots are filled, so there is
// no release operation to give the private record back: it goes here.
static ZYL_STATUS FailInitialisation(ZYL_ADAPTER *adapter, ZYL_STATUS status) {
  // Also runs for failures before the mapping, when the base may still be 0 and there is nothing
  // to unmap.
  if (adapter->RegisterBase != 0) {
    ZylUnmapPhysicalMemory(adapter->RegisterBase, adapter->RegisterPhysical, kWindowSize);
    adapter->RegisterBase = 0;
  }
  ZylFreeMemory(adapter->ModuleHardware, kFile, __LINE__);
  // Clearing the pointer makes _ZylSorvPrivate return null afterwards, so the freed record cannot
  // be reached through it.
  adapter->ModuleHardware = nullptr;
  return status;
}

// The adapter record already exists in *handle; this adds the private record, the register
// mapping, the slots, and the flash and PHY descriptions. The order matters: the MAC type comes
// before the flash description, and the window and function number come before any register
// access. Queues are not allocated and the adapter is not started here.
ZYL_STATUS _ZylSorvInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                     uint32_t flags) {
  (void)flags;
  ZylMaskedDebugPrint(kSorvDebugInitEntry, "Entering _ZylSorvInitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return kZylInvalidParameter;
  ZYL_ADAPTER *adapter = *handle;
  if (!ZylIsAdapterHandleValid(adapter, kFile, __LINE__)) return ZylStatusAdapterHandleInvalid();

  ZylSorvAdapterInterface *p =
      static_cast<ZylSorvAdapterInterface *>(ZylAllocateMemory(sizeof(ZylSorvAdapterInterface), kFile, __LINE__));
  if (p == nullptr) return ZylStatusAllocationFailed();
  // Later code relies on the zeroed record, for example on Phy.Reinitialize being clear until
  // something asks for it.
  memset(p, 0, sizeof(*p));
  adapter->ModuleHardware = p;
  ZylRegisterResetHook(_ZylSorvResetModuleState);

  // From here on each failure must leave through FailInitialisation, because the private record is
  // now attached to the adapter.
  if (!_ZylSorvSetMacType(adapter)) return FailInitialisation(adapter, ZylStatusAdapterInitFailed());
  if ((adapter->InitFlags & kSorvInitPciCommand) != 0) ZylSetPciCommandRegister(&adapter->Location, 0);

  _ZylSorvMapRegisters(adapter, device);
  if (adapter->RegisterBase == 0) {
    ZylMaskedDebugPrint(kSorvDebugInit, "Register set address is NULL. Cannot continue init\n");
    return FailInitialisation(adapter, ZylStatusAdapterInitFailed());
  }
  // The address is 64 bits wide and %08x takes 32, so it is printed as two halves.
  ZylMaskedDebugPrint(kSorvDebugInit, "Hardware physical address: 0x%08x'%08x\n",
                      (uint32_t)(adapter->RegisterPhysical >> 32), (uint32_t)adapter->RegisterPhysical);
  _ZylSorvMapSecondaryWindow(adapter);

  p->RegisterWindow = adapter->RegisterBase;
  p->Adapter = adapter;
  p->DeviceId = adapter->DeviceId;
  p->VendorId = adapter->VendorId;
  p->SubsystemId = adapter->SubsystemId;
  p->SubsystemVendorId = adapter->SubsystemVendorId;
  p->Revision = adapter->RevisionId;
  // Indirect register accesses choose their address and data pair by this number. Until it is set,
  // the zeroed record would send every function through pair 0.
  p->Function = ZylLocationFunction(&location);

  // No error return follows this line, so an adapter whose slots are filled is one whose open
  // succeeds.
  _ZylSorvSetupFunctionTable(adapter, adapter->InitFlags);
  if ((adapter->InitFlags & kSorvInitFlash) != 0) _ZylSorvDescribeFlash(adapter);

  // A blank flash or EEPROM means the part is not programmed: keep away
  // from the queues and the hardware set-up.
  uint16_t flashWord = 0, eepromWord = 0;
  ZylReadFlash16(adapter, kFlashSignatureWord, &flashWord);
  ZylReadEeprom16(adapter, kSectionTableWord, &eepromWord);
  // One blank part is enough. With the flag cleared, ZylSorvResetAdapter returns right after the
  // stop, without resetting or starting, and ZylSorvReleaseAdapter skips its stop, teardown and
  // MAC reset.
  if (flashWord == kErasedWord || eepromWord == kErasedWord) adapter->InitFlags &= ~kSorvInitHardware;

  // Has its own flag, so the PHY is still set up when a blank part has cleared the hardware flag.
  if ((adapter->InitFlags & kSorvInitPhy) != 0) _ZylSorvInitializePhy(adapter);

  p->TransmitQueueCount = 1;
  p->ReceiveQueueCount = 1;
  ZylMaskedDebugPrint(kSorvDebugInit, "Queue Counts: Tx = %d, Rx = %d\n", (int)p->TransmitQueueCount,
                      (int)p->ReceiveQueueCount);
  _ZylSorvInitLinkSettings(adapter);
  // Takes the smaller of the largest DMA buffer and the module's default, so a frame fits into one
  // buffer.
  p->MaxFrameSize =
      ZylGetMaxDmaBufferSize() < kSorvDefaultBufferSize ? ZylGetMaxDmaBufferSize() : kSorvDefaultBufferSize;
  // The layer checks loaded frames against the record's size.
  adapter->PacketBufferSize = p->MaxFrameSize;
  return 0;
}

int32_t ZylSorvGetAdapterModule(ZYL_ADAPTER *) { return (int32_t)kSorvModuleNumber; }

uint32_t _ZylSorvGetDefaultBufferSize(void) { return kSorvDefaultBufferSize; }

// Only stores pointers and touches no hardware, so it can be run again at any time on an open
// adapter. The flags argument is ignored: the same slots are filled in every case. Slots not named
// here keep what they held.
void _ZylSorvSetupFunctionTable(ZYL_ADAPTER *adapter, uint32_t) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->InitializeAdapter = _ZylSorvInitializeAdapter;
  t->ReleaseAdapter = ZylSorvReleaseAdapter;
  t->StartAdapter = ZylSorvStartAdapter;
  t->StopAdapter = ZylSorvStopAdapter;
  t->ResetAdapter = ZylSorvResetAdapter;
  t->GetRegisterWindow = ZylSorvGetRegisterWindow;
  t->ReadMacRegister32 = ZylSorvReadMacRegister32;
  t->WriteMacRegister32 = ZylSorvWriteMacRegister32;
  t->GetPhyType = ZylSorvGetPhyType;
  t->GetPhyId = _ZylSorvGetPhyId;
  t->ReadPhyRegister16 = ZylSorvReadPhyRegister16;
  t->ReadPhyRegister16Ex = ZylSorvReadPhyRegister16Ex;
  t->WritePhyRegister16 = ZylSorvWritePhyRegister16;
  t->WritePhyRegister16Ex = ZylSorvWritePhyRegister16Ex;
  t->AllocateTransmitResources = ZylSorvAllocateTransmitResources;
  t->AllocateReceiveResources = _ZylSorvAllocateReceiveResourcesOnQueuePair;
  t->FreeTransmitResources = ZylSorvFreeTransmitResources;
  t->FreeReceiveResources = ZylSorvFreeReceiveResources;
  t->SetTransmitUnit = ZylSorvSetTransmitUnit;
  t->SetReceiveUnit = ZylSorvSetReceiveUnit;
  t->TransmitData = ZylSorvTransmitData;
  t->TransmitDataAndWait = ZylSorvTransmitDataAndWait;
  t->ReceiveData = ZylSorvReceiveDataAndDescriptor;
  t->GetTransmitResourceCount = _ZylGetTransmitResourceCountOnQueue;
  t->CheckCompletions = ZylSorvCheckCompletions;
  t->ResetLink = ZylSorvResetLink;
  t->GetLinkState = ZylSorvGetLinkState;
  t->GetLinkSettings = ZylSorvGetLinkSettings;
  t->GetLinkCapabilities = ZylSorvGetLinkCapabilities;
  t->CheckLinkStatusChange = ZylSorvCheckLinkStatusChange;
  t->ReadAdapterMacAddress = ZylSorvReadAdapterMacAddress;
  t->GetEepromSize = _ZylSorvGetEepromSize;
  t->ReadEeprom16 = _ZylSorvReadEeprom16;
  t->WriteEeprom16 = _ZylSorvWriteEeprom16;
  t->UpdateEepromChecksum = _ZylSorvUpdateEepromSwChecksum;
  t->CalculateEepromChecksum = _ZylSorvCalculateEepromSwChecksum;
  t->WriteEepromImage = _ZylSorvWriteEepromImage;
  t->WriteEepromImageToBuffer = _ZylSorvWriteEepromImageToBuffer;
  t->GetFlashSize = ZylSorvGetFlashSize;
  t->GetFlashId = ZylSorvGetFlashId;
  t->GetFlashName = ZylSorvGetFlashName;
  t->ReadFlash32 = ZylSorvReadFlash32;
  t->ReadFlash16 = ZylSorvReadFlash16;
  t->ReadFlash8 = ZylSorvReadFlash8;
  t->ReadFlashImage = _ZylSorvReadFlashImage;
  t->EraseFlashImage = _ZylSorvEraseEntireFlashImage;
  t->WriteFlashImage = _ZylSorvWriteFlashImage;
  t->VerifyFlash = _ZylGenericVerifyFlash;
  t->GetStatistics = ZylSorvGetStatistics;
  t->ClearStatistics = ZylSorvClearStatistics;
  t->UpdateStatistics = ZylSorvUpdateStatistics;
  t->SetCurrentTransmitQueue = ZylSorvSetCurrentTransmitQueue;
  t->SetCurrentReceiveQueue = ZylSorvSetCurrentReceiveQueue;
  t->GetTransmitQueueCount = ZylSorvGetTransmitQueueCount;
  t->GetReceiveQueueCount = ZylSorvGetReceiveQueueCount;
  t->GetTransmitQueueState = ZylSorvGetTransmitQueueState;
  t->LoadPackets = ZylSorvLoadPackets;
  t->LoadAndTransmitPackets = ZylSorvLoadAndTransmitPackets;
  // The filler is itself a slot, so the table can be filled again through the table.
  t->SetFunctionTable = _ZylSorvSetupFunctionTable;
  t->GetAdapterModule = ZylSorvGetAdapterModule;
  t->GetTransmitDescriptorCountOnQueue = ZylSorvGetTransmitDescriptorCountOnQueue;
  t->ReadMacAddressFromEeprom = _ZylSorvReadMacAddressFromEeprom;
  t->WriteMacAddressToEeprom = _ZylSorvWriteMacAddressToEeprom;
  t->ReadPbaNumber = _ZylSorvReadPbaNumber;
  t->WriteIndirectRegister = ZylSorvWriteIndirectRegister;
  t->ReadIndirectRegister = ZylSorvReadIndirectRegister;
}

// ------------------------------------------------------------ register access
static ZYL_STATUS InvalidMacRegister(void) { return ZylStatus(kZylWordInvalidMacRegister); }

// A 32-bit access must lie wholly inside the 4 KiB window.
static bool InWindow(uint32_t offset) { return offset <= kWindowSize - sizeof(uint32_t); }

ZYL_STATUS ZylSorvReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  // The last offset allowed in the 4096-byte window is 4092. Subtracting from the constant, rather
  // than adding 4 to offset, keeps an offset near the top of the 32-bit range from wrapping round
  // and passing. A refused read leaves *value unchanged.
  if (!InWindow(offset)) return InvalidMacRegister();
  *value = ZylReadAdapterMemory32(adapter, adapter->RegisterBase + offset);
  return 0;
}

ZYL_STATUS ZylSorvWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  if (!InWindow(offset)) return InvalidMacRegister();
  ZylWriteAdapterMemory32(adapter, adapter->RegisterBase + offset, value);
  return 0;
}

// The MDIO command register is shared by the functions and sits behind pair 0.
static uint32_t PairOf(ZYL_ADAPTER *adapter, uint32_t reg) {
  // Every other register goes through the caller's own pair, so functions do not overwrite each
  // other's selected address.
  return reg == kMdioCommand ? 0 : _ZylSorvFunction(adapter);
}

// Selects the register through the address half, then fetches it through the data half. The two
// steps form one access: anything else that uses the same pair between them would change which
// register is read. The result is 0 whatever the two inner calls report.
ZYL_STATUS ZylSorvReadIndirectRegister(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t *value) {
  uint32_t pair = PairOf(adapter, reg);
  ZylWriteMacRegister32(adapter, IndirectAddress(pair), reg);
  ZylReadMacRegister32(adapter, IndirectData(pair), value);
  return 0;
}

ZYL_STATUS ZylSorvWriteIndirectRegister(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t value) {
  uint32_t pair = PairOf(adapter, reg);
  // The address must be written first, since the data write goes to whichever register is selected
  // at that moment.
  ZylWriteMacRegister32(adapter, IndirectAddress(pair), reg);
  ZylWriteMacRegister32(adapter, IndirectData(pair), value);
  return 0;
}

// physical is optional; pass null when only the mapped address is wanted.
uint64_t ZylSorvGetRegisterWindow(ZYL_ADAPTER *adapter, uint64_t *physical) {
  if (physical != nullptr) *physical = adapter->RegisterPhysical;
  return adapter->RegisterBase;
}

// ------------------------------------------------------------ stop, reset, release
ZYL_STATUS ZylSorvStopAdapter(ZYL_ADAPTER *adapter) {
  // Turns off transmit and receive for this function only. Queue memory and the Started flag are
  // left alone, so callers that want the queues gone must tear them down afterwards.
  uint32_t block = FunctionBlock(_ZylSorvFunction(adapter));
  _ZylSorvWriteIndirect(adapter, block + kTransmitEnable, 0);
  _ZylSorvWriteIndirect(adapter, block + kReceiveEnable, 0);
  return 0;
}

// Rewrites the reset register, pulses the link toggle, then sets this function's enable bits. It
// needs the private record, for the function number and the PHY type.
void _ZylSorvResetMac(ZYL_ADAPTER *adapter) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  uint32_t function = p->Function;
  uint32_t value = _ZylSorvRead(adapter, kResetRegister);
  // The SERDES type gets a fixed value that ignores what was read. For the others the current
  // value is kept apart from the bits a mask clears, and kResetSelect in that value picks the
  // mask.
  if (p->Phy.Type == kSorvPhy10gSerdes)
    value = kResetPhyType1Value;
  else if ((value & kResetSelect) != 0)
    value &= kResetClearWide;
  else
    value &= kResetClearNarrow;
  _ZylSorvWrite(adapter, kResetRegister, value);
  uint32_t toggle = FunctionBlock(function) + kMacLinkToggle;
  // Sets the bit and then clears it, each with a fresh read, so the other bits of the register
  // survive and the toggle ends up low.
  _ZylSorvWriteIndirect(adapter, toggle, _ZylSorvReadIndirect(adapter, toggle) | kMacLinkToggleBit);
  _ZylSorvWriteIndirect(adapter, toggle, _ZylSorvReadIndirect(adapter, toggle) & ~kMacLinkToggleBit);
  // Read again rather than reusing the earlier value, so that the enable bits are added to what
  // the register holds after the toggle.
  value = _ZylSorvRead(adapter, kResetRegister);
  _ZylSorvWrite(adapter, kResetRegister, value | (function == 0 ? kResetEnableFunction0 : kResetEnableOther));
  ZylDelayMilliseconds(1);
  // The values are discarded; the accesses themselves are what is wanted, so these lines are not
  // dead code.
  _ZylSorvReadIndirect(adapter, kMacLinkStatus0);
  _ZylSorvReadIndirect(adapter, kMacLinkStatus1);
}

// Runs only from ZylSorvResetAdapter, after the MAC reset and once the hardware reports ready. It
// turns the transmit and receive enables that the stop cleared back on, and programs both
// per-function and global registers.
void _ZylSorvSetupHardware(ZYL_ADAPTER *adapter) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  uint32_t function = p->Function;
  _ZylSorvWriteIndirect(adapter, kSetupControl, kSetupControlValue);
  ZylMaskedDebugPrint(kSorvDebugControl, "Reset register val %x\n", _ZylSorvRead(adapter, kResetRegister));
  if (p->Phy.Type == kSorvPhy10gSerdes) {
    _ZylSorvWriteIndirect(adapter, kSetupPhyType1A, kSetupPhyType1Value);
    _ZylSorvWriteIndirect(adapter, kSetupPhyType1B, kSetupPhyType1Value);
  }
  // Function 0 has its own register; any other number uses the one for function 1.
  _ZylSorvWriteIndirect(adapter, function == 0 ? kSetupFunction0 : kSetupFunction1, kSetupFunctionValue);
  uint32_t block = FunctionBlock(function);
  _ZylSorvWriteIndirect(adapter, block + kTransmitEnable, 1);
  _ZylSorvWriteIndirect(adapter, block + kPhyControl, kPhyControlTenGig);
  _ZylSorvWriteIndirect(adapter, block + kBlockMask, kBlockMaskAll);
  _ZylSorvWriteIndirect(adapter, block + kReceiveEnable, 1);
  _ZylSorvWriteIndirect(adapter, block + kLinkInterrupt, kLinkInterruptSetup);
  _ZylSorvWriteIndirect(adapter, kSetupGlobal, kSetupGlobalValue);
  // Every register in the list gets the same value.
  for (uint32_t reg : kSetupQueues) _ZylSorvWriteIndirect(adapter, reg, kSetupQueuesValue);
  _ZylSorvWriteIndirect(adapter, kSetupMode, kSetupModeValue);
  _ZylSorvWriteIndirect(adapter, kSetupFilterA, kSetupFilterAValue);
  _ZylSorvWriteIndirect(adapter, kSetupFilterB, kSetupFilterBValue);
  _ZylSorvWriteIndirect(adapter, kSetupFilterC, kSetupFilterCValue);
}

// Stops, resets the MAC and starts again. An adapter that was not started gets the full hardware
// and PHY set-up. One that was running has its queues torn down and skips that set-up, unless
// Phy.Reinitialize asks for it.
ZYL_STATUS ZylSorvResetAdapter(ZYL_ADAPTER *adapter) {
  ZylStopAdapter(adapter);
  if ((adapter->InitFlags & kSorvInitHardware) == 0) return 0;
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  bool fullSetup = true;
  if (adapter->Started) {
    fullSetup = false;
    // The queues go before the MAC reset, and Started is cleared so that the start at the end
    // finds a stopped adapter.
    _ZylSorvTeardownQueues(adapter);
    adapter->Started = 0;
  }
  _ZylSorvResetMac(adapter);
  if (p->Phy.Reinitialize || fullSetup) {
    // If the hardware does not report ready, only the register set-up is skipped; the PHY reset
    // and the start still go ahead.
    if (_ZylSorvReadIndirect(adapter, kHardwareReady) == kHardwareReadyValue) _ZylSorvSetupHardware(adapter);
    _ZylSorvResetPhy(adapter);
    // The request counts once; the next reset of a running adapter takes the short path again
    // unless it is raised anew.
    p->Phy.Reinitialize = 0;
  }
  _ZylSorvReadIndirect(adapter, kMacLinkStatus0);
  _ZylSorvReadIndirect(adapter, kMacLinkStatus1);
  return ZylStartAdapter(adapter);
}

ZYL_STATUS ZylSorvReleaseAdapter(ZYL_ADAPTER *adapter) {
  // Only a running adapter with its hardware flag set needs quieting. Transfers are stopped before
  // the queues are torn down, and the MAC is reset last.
  if ((adapter->InitFlags & kSorvInitHardware) != 0 && adapter->Started) {
    ZylSorvStopAdapter(adapter);
    _ZylSorvTeardownQueues(adapter);
    adapter->Started = 0;
    _ZylSorvResetMac(adapter);
  }
  // Queue records, rings and buffers of a start that failed part-way are
  // freed too.
  if (_ZylSorvPrivate(adapter) != nullptr) _ZylSorvFreeQueueResources(adapter);
  // Unmapped only after the last register access above. Zeroing the base keeps a second release
  // from unmapping the window again.
  if (adapter->RegisterBase != 0) {
    ZylUnmapPhysicalMemory(adapter->RegisterBase, adapter->RegisterPhysical, kWindowSize);
    adapter->RegisterBase = 0;
  }
  ZylFreeMemory(adapter->ModuleHardware, kFile, __LINE__);
  adapter->ModuleHardware = nullptr;
  return 0;
}
