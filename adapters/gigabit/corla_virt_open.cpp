// A VF adapter: how a VF location is recognised and described from its
// parent, the open (which also opens the parent), the reduced slot table,
// and start, stop, reset and release.
#include <string.h>

#include "adapters/gigabit/corla_counters.h"
#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/corla_txrx.h"
#include "adapters/gigabit/corla_virt.h"
#include "adapters/gigabit/module0.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_mbx.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"
#include "src/hwbus_i.h"
#include "src/pciexp_i.h"

namespace {

// Passed with __LINE__ to the allocation and free calls here, so each block is tied to the place
// that took or gave it back.
constexpr const char *kSource = "..\\adapters\\module0\\corla_virt";
// The ID put in the record for every VF this code describes. It is a constant and not a reading
// from the VF, while the vendor, revision and subsystem IDs are copied from the parent.
constexpr uint16_t kVfDeviceId = 0x10CA;
// Configuration dwords of the parent's SR-IOV capability.
constexpr uint32_t kNumVfs = QUON_PCI_SRIOV_NUM_VFS / 4, kPageSize = QUON_PCI_SRIOV_PAGE_SIZE / 4;
// ConfigDword takes an index in dwords, hence the division of these byte offsets by 4.
constexpr uint32_t kVfBar0 = QUON_PCI_SRIOV_VF_BAR0 / 4, kVfBar3 = QUON_PCI_SRIOV_VF_BAR3 / 4;
// Sizes both queue arrays and sets both queue counts, so the arrays and the loops over them agree.
constexpr uint32_t kVfQueues = 2;
// Upper bound on the packet buffer: a DMA limit of 65536 gives 9216, a limit of 4096 stays 4096.
constexpr uint32_t kMaxPacketBuffer = 9216;

// Answers for a location that cannot be a served VF: Bytes[6] is zero, the parent is another
// controller, or the VF number is not enabled.
ZYL_STATUS InvalidSlot() { return ZylStatus(kZylWordInvalidPciSlot); }
ZYL_STATUS NoResources() { return ZylStatus(kZylWordAllocationFailed); }
ZYL_STATUS InitFailed() { return ZylStatus(kZylWordAdapterInitFailed); }

uint32_t ParentPacked(const ZylDeviceLocation &location) { return location.Virtual.ParentPacked; }

// Reads one dword of configuration space by dword index. The status is dropped and value starts at
// 0, so a read that stores nothing answers 0, which the callers take as "no VFs enabled" or "BAR
// not assigned".
uint32_t ConfigDword(const ZylDeviceLocation *location, uint32_t index) {
  uint32_t value = 0;
  (void)ZylReadPciExConfigDword(location, index, &value);
  return value;
}

// VF n's window of a page behind one of the parent's VF BARs. A VF BAR
// the firmware left unassigned reads 0: the VFs have no window there, not
// one at n pages into host memory.
uint64_t VfWindow(const ZylDeviceLocation *parent, uint32_t bar, uint32_t page, uint32_t n) {
  // The low three bits of the BAR dword are flags and not address, so they are cleared before the
  // base is used.
  uint64_t base = ConfigDword(parent, bar) & ~7u;
  // With a base of 0xD0000000 and a page of 0x4000, VF 3 gets 0xD0000000 + 0xC000 = 0xD000C000.
  // The cast makes the product 64-bit, so a large page times n cannot wrap.
  return base != 0 ? base + (uint64_t)page * n : 0;
}

// Fills record for one VF from its parent: finds the parent by its packed slot, reads the parent's
// own record, checks the controller type and the VF number, then computes the windows. parent,
// header and hw are scratch space owned by the caller, and header must arrive zeroed because only
// a few of its fields are written here.
ZYL_STATUS Describe(const ZylDeviceLocation &location, ZYL_DEVICE *record, ZYL_DEVICE *parent, uint8_t *header,
                    quon_hw *hw) {
  if (location.Bytes[6] == 0) return InvalidSlot();
  // Cleared before the first step that can fail, so a failure from here up to the VF number check
  // leaves the caller a zeroed record. The refusal just above leaves it untouched.
  memset(record, 0, sizeof(*record));
  ZylDeviceLocation at;
  ZYL_STATUS status = ZylGetDeviceLocationFromPciExpressSlot(ParentPacked(location), &at);
  if (status != 0) {
    ZylMaskedDebugPrint(kZylDebugPci, "ZylGetDeviceLocationFromPciExpressSlot failed 0x%08x\n", status);
    return status;
  }
  status = ZylGetDeviceInformation(&at, parent);
  if (status != 0) {
    ZylMaskedDebugPrint(kZylDebugPci, "ZylGetDeviceInformation for parent device failed 0x%08x\n", status);
    return status;
  }
  memset(hw, 0, sizeof(*hw));
  // The MAC lookup wants a raw configuration header, so one is rebuilt from the parent's record.
  // The 16-bit locals make each memcpy move exactly two bytes, and memcpy needs no alignment of
  // the byte buffer.
  uint16_t vendor = parent->VendorId, device = parent->DeviceId, subVendor = parent->SubsystemVendorId,
           sub = parent->SubsystemId;
  memcpy(header + offsetof(PCI_DEVICE, VendorId), &vendor, 2);
  memcpy(header + offsetof(PCI_DEVICE, DeviceId), &device, 2);
  header[offsetof(PCI_DEVICE, RevisionId)] = parent->RevisionId;
  memcpy(header + offsetof(PCI_DEVICE, SubsystemVendorId), &subVendor, 2);
  memcpy(header + offsetof(PCI_DEVICE, SubsystemId), &sub, 2);
  // Only this controller's VFs are served.
  if (_ZylCorlaGetMacIdFromPci(header, hw) != kZylCorlaMacYamsiB) {
    ZylMaskedDebugPrint(kZylDebugPci, "Couldn't find a matching MAC type for the parent device: 0x%04x\n", device);
    return InvalidSlot();
  }
  // A VF the parent has not enabled has no window: its number would place
  // one outside the parent's VF BARs.
  uint32_t n = _ZylCorlaVirtGetVirtualFunctionNumber(&location);
  // VF numbers start at 0, so with 4 VFs enabled 0 to 3 pass and 4 is refused. A count that reads
  // as 0 refuses every number.
  if (n >= (ConfigDword(&at, kNumVfs) & QUON_PCI_SRIOV_NUM_VFS_MASK)) return InvalidSlot();
  record->Signature = kZylLocationSignature;
  record->DeviceId = kVfDeviceId;
  record->Class = 2;
  record->Location = location;
  // The open looks at the second window only when BarCount is above 1.
  record->BarCount = 2;
  // The same page size serves both BARs, so VF n lies at the same offset behind each of them.
  uint32_t page = _ZylCorlaVirtPageSize(ConfigDword(&at, kPageSize));
  record->Bars[0].Type = kZylBarTypeMemory;
  // An address of 0 here makes the open fail later: the register mapping is skipped, RegisterBase
  // stays 0 and OpenVf refuses.
  record->Bars[0].Address = VfWindow(&at, kVfBar0, page, n);
  // The second window is the second memory resource, where the open looks
  // for it. VF BAR 3 gives each VF one window of a page, as VF BAR 0 does:
  // two pages per VF would land on the next VF's window.
  record->Bars[1].Type = kZylBarTypeMemory;
  // Unlike the first window, an address of 0 is tolerated here: the open goes on without a
  // secondary window.
  record->Bars[1].Address = VfWindow(&at, kVfBar3, page, n);
  record->RevisionId = parent->RevisionId;
  record->SubClass = parent->SubClass;
  record->SubsystemId = parent->SubsystemId;
  record->SubsystemVendorId = parent->SubsystemVendorId;
  record->VendorId = parent->VendorId;
  return 0;
}

// The transmit/receive slots a VF shares with the PF; the filler sets the
// VF's own ones over them.
void FillDataPathSlots(ZYL_ADAPTER *adapter) {
  // A reference, so the assignments land in the adapter's own table and not in a copy.
  ZylAdapterFunctionTable &op = adapter->Operations;
  op.AllocateTransmitResources = _ZylCorlaAllocateTransmitResources;
  op.AllocateReceiveResources = _ZylCorlaAllocateReceiveResources;
  op.FreeTransmitResources = _ZylCorlaFreeTransmitResources;
  op.FreeReceiveResources = _ZylCorlaFreeReceiveResources;
  op.TransmitData = ZylCorlaTransmitDataOnQueue;
  op.TransmitDataAndWait = _ZylCorlaTransmitDataAndWaitOnQueue;
  op.TransmitDescriptor = ZylCorlaTransmitDescriptorOnQueue;
  op.ReceiveData = _ZylCorlaReceiveDataOnQueue;
  op.ReceiveDataAndDescriptor = ZylCorlaReceiveDataAndDescriptor;
  op.GetTransmitResourceCount = _ZylGetTransmitResourceCountOnQueue;
  op.CheckCompletions = ZylCorlaCheckCompletionsOnQueue;
  op.TransmitDataAndDescriptor = ZylCorlaTransmitDataAndDescriptorOnQueue;
  op.SetResourceCalculationMethod = ZylCorlaSetResourceCalculationMethod;
  op.GetSupportedResourceCalculationMethods = _ZylCorlaGetSupportedResourceCalculationMethods;
  op.GetTransmitBufferAddress = _ZylCorlaGetTransmitBufferAddress;
  op.GetReceiveBufferAddress = _ZylCorlaGetReceiveBufferAddress;
  op.RecycleReceiveDescriptor = _ZylCorlaRecycleNextReceiveDescriptor;
  op.LoadPackets = ZylCorlaLoadPackets;
  op.LoadAndTransmitPackets = ZylCorlaLoadAndTransmitPackets;
  op.GetTransmitDescriptorCountOnQueue = ZylCorlaGetTransmitDescriptorCountOnQueue;
  _ZylCorlaFillQueueInfoSlots(adapter);
}

uint32_t _ZylCorlaVirtGetSecondaryWindowSize(ZYL_ADAPTER *) { return kZylCorlaVirtWindow; }
uint32_t _ZylCorlaVirtGetPacketBufferSize(ZYL_ADAPTER *) {
  uint32_t size = ZylGetMaxDmaBufferSize();
  return size < kMaxPacketBuffer ? size : kMaxPacketBuffer;
}
// Stores the same value the open computed, so calling this slot again changes nothing unless the
// DMA limit has changed.
ZYL_STATUS GetPacketBufferSizes(ZYL_ADAPTER *adapter) {
  adapter->PacketBufferSize = _ZylCorlaVirtGetPacketBufferSize(adapter);
  return 0;
}

// The mapping call takes the length by pointer, so it needs a local and not the constant. The
// unmap calls must use the same kZylCorlaVirtWindow length.
ZYL_STATUS Map(uint64_t physical, uint64_t *mapped) {
  uint32_t length = kZylCorlaVirtWindow;
  return ZylMapPhysicalMemory(mapped, physical, &length);
}

// Marks every queue for type 1, the advanced descriptors. The start runs this after the resources
// are allocated and before the transmit and receive structures are set up from the queue records.
void _ZylCorlaVirtSetupQueues(ZYL_ADAPTER *adapter) {
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  for (uint32_t q = 0; q < m->tx_queue_count; ++q) _ZylCorlaTxQueue(adapter, q)->DescriptorType = 1;
  for (uint32_t q = 0; q < m->rx_queue_count; ++q) _ZylCorlaRxQueue(adapter, q)->DescriptorType = 1;
}

// Frees the two arrays only, not the rings their records describe, so those must be given back
// first. Pointers and counts are cleared together: a second call does nothing, and a loop over the
// counts finds no queue.
void FreeQueues(ZylCorlaAdapterInterface *m) {
  if (m->tx_queues != nullptr) ZylFreeMemory(m->tx_queues, kSource, __LINE__);
  if (m->rx_queues != nullptr) ZylFreeMemory(m->rx_queues, kSource, __LINE__);
  m->tx_queues = m->rx_queues = nullptr;
  m->tx_queue_count = m->rx_queue_count = 0;
}

}  // namespace

// The null test comes first, and the kind is looked at only for a PCI I/O location.
bool _ZylCorlaVirtIsVirtualDevice(const ZylDeviceLocation *location) {
  return location != nullptr && ZylIsPciIoLocation(location) && ZylLocationKind(location) == kZylVirtualKind;
}

// Allocates the scratch space, lets Describe do the work and frees what was obtained on every
// path, so a partial allocation failure leaks nothing. A null record gives kZylInvalidParameter,
// but only if the allocations succeeded.
ZYL_STATUS _ZylCorlaVirtGetDeviceInformation(ZylDeviceLocation location, ZYL_DEVICE *record) {
  auto *parent = (ZYL_DEVICE *)ZylAllocateMemory(sizeof(ZYL_DEVICE), kSource, __LINE__);
  auto *header = (uint8_t *)ZylAllocateMemory(256, kSource, __LINE__);
  auto *hw = (quon_hw *)ZylAllocateMemory(sizeof(quon_hw), kSource, __LINE__);
  // The preset answer for a failed allocation; it is replaced only when all three blocks exist.
  ZYL_STATUS status = NoResources();
  if (parent != nullptr && header != nullptr && hw != nullptr) {
    memset(header, 0, 256);
    status = record != nullptr ? Describe(location, record, parent, header, hw) : kZylInvalidParameter;
  }
  if (parent != nullptr) ZylFreeMemory(parent, kSource, __LINE__);
  if (header != nullptr) ZylFreeMemory(header, kSource, __LINE__);
  if (hw != nullptr) ZylFreeMemory(hw, kSource, __LINE__);
  return status;
}

// Works from the device ID alone: a zeroed quon_hw on the stack is given the ID and the shared
// code derives the MAC type. No adapter has to be open for this.
bool _ZylCorlaIsVirtualizationCapable(const ZYL_DEVICE *device) {
  if (device == nullptr) return false;
  quon_hw hw;
  memset(&hw, 0, sizeof(hw));
  hw.device_id = device->DeviceId;
  (void)quon_set_mac_type(&hw);
  // Depends on the order of the MAC type enumeration: a type placed after quon_yamsi_a counts as
  // capable.
  return hw.mac.type > quon_yamsi_a;
}

// The shared slots go in first and the VF's own after them, so where both set a slot the VF's
// entry wins. The open calls this only once the register window is mapped.
void _ZylCorlaVirtSetFunctionTable(ZYL_ADAPTER *adapter) {
  FillDataPathSlots(adapter);
  ZylAdapterFunctionTable &op = adapter->Operations;
  op.InitializeAdapter = _ZylCorlaVirtInitializeAdapter;
  op.ReleaseAdapter = _ZylCorlaVirtReleaseAdapter;
  op.StartAdapter = _ZylCorlaVirtStartAdapter;
  op.StopAdapter = _ZylCorlaVirtStopAdapter;
  op.ResetAdapter = _ZylCorlaVirtResetAdapter;
  op.GetRegisterWindow = _ZylCorlaGetRegisterWindow;
  op.ReadMacRegister32 = _ZylCorlaVirtReadMacRegister32;
  op.WriteMacRegister32 = _ZylCorlaVirtWriteMacRegister32;
  op.ReadSecondaryWindow32 = _ZylCorlaReadSecondaryWindow32;
  op.WriteSecondaryWindow32 = _ZylCorlaWriteSecondaryWindow32;
  op.GetSecondaryWindowSize = _ZylCorlaVirtGetSecondaryWindowSize;
  op.SetTransmitUnit = _ZylCorlaVirtSetTransmitUnit;
  op.SetReceiveUnit = _ZylCorlaVirtSetReceiveUnit;
  op.SetInterrupts = _ZylCorlaVirtSetInterrupts;
  op.SetRxDescriptorType = _ZylCorlaVirtSetRxDescriptorType;
  op.SetTxDescriptorType = _ZylCorlaVirtSetTxDescriptorType;
  op.ResetLink = _ZylCorlaVirtResetLink;
  op.GetLinkState = _ZylCorlaVirtGetLinkState;
  op.GetLinkCapabilities = _ZylCorlaVirtGetLinkCapabilities;
  op.CheckLinkStatusChange = _ZylCorlaVirtCheckLinkStatusChange;
  op.ReadAdapterMacAddress = _ZylCorlaVirtReadAdapterMacAddress;
  op.GetLinkSettings = _ZylCorlaGetLinkSettings;
  op.GetStatistics = _ZylCorlaVirtGetStatistics;
  op.UpdateStatistics = _ZylCorlaVirtUpdateStatistics;
  op.ClearStatistics = _ZylCorlaClearStatistics;
  op.GetMediaType = _ZylCorlaVirtGetMediaType;
  op.IsQueueEnabled = _ZylCorlaVirtIsQueueEnabled;
  op.GetPacketBufferSizes = GetPacketBufferSizes;
  op.InitializeOffloadCapabilities = _ZylCorlaVirtInitializeOffloadCapabilities;
  op.SetChecksumOffload = _ZylCorlaSetChecksumOffload;
  op.GetInterruptMask = _ZylCorlaVirtGetCapabilityMask;
  op.WriteMailbox = _ZylCorlaVirtWriteMailbox;
  op.ReadMailbox = _ZylCorlaVirtReadMailbox;
  op.GetAdapterModule = _ZylCorlaVirtGetAdapterModule;
}

namespace {

// What the open and the release give back: the parent, the data path, the
// queue arrays, the windows and the module record.
void FreeOpenState(ZYL_ADAPTER *adapter) {
  ZylCorlaVirtRecord *v = _ZylCorlaVirt(adapter);
  // The release clears Parent before it comes here, so this branch then does nothing and the
  // parent is released once. On a refused open it is normally null already, as the parent is
  // opened last.
  if (v->Parent != nullptr) {
    (void)ZylReleaseAdapter(v->Parent);
    v->Parent = nullptr;
  }
  auto *m = (ZylCorlaAdapterInterface *)adapter->ModuleHardware;
  ZylMaskedDebugPrint(kZylDebugRelease, "Freeing tx/rx resources\n");
  if (m != nullptr) {
    // The rings go before the arrays, because the queue records are what lead to them. With no
    // array there is nothing to free and the call is skipped.
    if (m->tx_queues != nullptr) (void)_ZylCorlaFreeTransmitResources(adapter);
    if (m->rx_queues != nullptr) (void)_ZylCorlaFreeReceiveResources(adapter);
    FreeQueues(m);
  }
  ZylMaskedDebugPrint(kZylDebugRelease, "Unmapping registerset and flash\n");
  // A base of 0 means "not mapped". The physical address and length must match those given to Map.
  if (adapter->RegisterBase != 0) (void)ZylUnmapPhysicalMemory(adapter->RegisterBase, adapter->RegisterPhysical, kZylCorlaVirtWindow);
  if (adapter->SecondaryBase != 0)
    (void)ZylUnmapPhysicalMemory(adapter->SecondaryBase, adapter->SecondaryPhysical, kZylCorlaVirtWindow);
  // Cleared so that a second pass does not unmap the same windows again.
  adapter->RegisterBase = adapter->SecondaryBase = 0;
  // The module record goes last, since the queue arrays and saved_ctrl_ext are reached through it.
  if (m != nullptr) {
    if (m->saved_ctrl_ext != nullptr) ZylFreeMemory(m->saved_ctrl_ext, kSource, __LINE__);
    ZylFreeMemory(m, kSource, __LINE__);
    adapter->ModuleHardware = nullptr;
  }
}

// Maps the VF's registers unless they are mapped already or the window has no address. A failed
// mapping leaves RegisterBase at 0, the only sign of failure OpenVf looks for.
void _ZylCorlaVirtMapRegisters(ZYL_ADAPTER *adapter, const ZYL_DEVICE *device) {
  if (adapter->RegisterBase == 0 && device->Bars[0].Address != 0) {
    adapter->RegisterPhysical = device->Bars[0].Address;
    if (Map(adapter->RegisterPhysical, &adapter->RegisterBase) != 0) adapter->RegisterBase = 0;
  }
}

// A window at address 0 was never assigned: mapping it would map page 0
// (and, should it map there, leave nothing to unmap it by).
void _ZylCorlaVirtMapSecondaryWindow(ZYL_ADAPTER *adapter, const ZYL_DEVICE *device) {
  if (adapter->SecondaryBase == 0 && device->BarCount > 1 && device->Bars[1].Type == kZylBarTypeMemory &&
      device->Bars[1].Address != 0) {
    adapter->SecondaryPhysical = device->Bars[1].Address;
    // A failure here is not reported: SecondaryBase stays 0 and the open carries on.
    if (Map(adapter->SecondaryPhysical, &adapter->SecondaryBase) != 0) adapter->SecondaryBase = 0;
  }
}

void _ZylCorlaVirtInitializeSharedCode(quon_hw *hw) { (void)quon_setup_init_funcs(hw, true); }

void _ZylCorlaVirtSetQueueCounts(ZylCorlaAdapterInterface *m) { m->tx_queue_count = m->rx_queue_count = kVfQueues; }

// A refusal before the slots are filled has no release to give back what
// the open took; after that the record stays for the release, which the
// slots the table now holds expect.
ZYL_STATUS RefuseBeforeSlots(ZYL_ADAPTER *adapter, ZYL_STATUS status) {
  FreeOpenState(adapter);
  return status;
}

// Builds the VF's state in dependent steps: module record, MAC type, windows, function table,
// shared code, queue arrays and last the parent. The adapter must already exist, and its
// Operations table is filled here.
ZYL_STATUS OpenVf(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER *adapter) {
  auto *m = (ZylCorlaAdapterInterface *)ZylAllocateMemory(sizeof(ZylCorlaAdapterInterface), kSource, __LINE__);
  if (m == nullptr) {
    ZylDebugPrint("Failed to allocate memory for adapter interface\n");
    return NoResources();
  }
  memset(m, 0, sizeof(*m));
  // Attached before the first check that can refuse, because FreeOpenState finds the record
  // through this pointer.
  adapter->ModuleHardware = m;
  if (!_ZylCorlaSetMacId(adapter)) {
    ZylDebugPrint("Device appears to not be a supported 1gb device\n");
    return RefuseBeforeSlots(adapter, InitFailed());
  }
  _ZylCorlaVirtMapRegisters(adapter, device);
  _ZylCorlaVirtMapSecondaryWindow(adapter, device);
  if (adapter->RegisterBase == 0) {
    ZylDebugPrint("Device could not get mapped memory address\n");
    return RefuseBeforeSlots(adapter, InitFailed());
  }
  _ZylCorlaVirtSetFunctionTable(adapter);
  quon_hw *hw = &m->hw;
  // The shared code reaches the registers through this mapped address, so it is set before the
  // shared code is initialised below.
  hw->reg_base = (uint8_t *)(uintptr_t)adapter->RegisterBase;
  hw->adapter = adapter;
  hw->mac.link_check_pending = false;
  // The later hardware set-up counts on this address being zero: it makes the PF refuse the
  // request, and the permanent address is used instead.
  memset(hw->mac.addr, 0, sizeof(hw->mac.addr));
  // Marked stopped so that the first start does its work; with 0 here it would return at once as
  // already started.
  adapter->Stopped = 1;
  _ZylCorlaVirtInitializeSharedCode(hw);
  (void)_ZylCorlaGetBusInfo(adapter);
  _ZylCorlaInitLinkSettings(adapter, &adapter->LinkSettings);
  _ZylCorlaApplyLinkSettings(&adapter->LinkSettings, hw);
  memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
  _ZylCorlaVirtSetQueueCounts(m);
  m->tx_queues = (ZylQueueInfo *)ZylAllocateMemory(kVfQueues * sizeof(ZylQueueInfo), kSource, __LINE__);
  m->rx_queues = (ZylQueueInfo *)ZylAllocateMemory(kVfQueues * sizeof(ZylQueueInfo), kSource, __LINE__);
  // Every queue operation expects both arrays.
  if (m->tx_queues == nullptr || m->rx_queues == nullptr) {
    // Copes with one array present and the other null, and sets the counts back to 0 so that no
    // loop walks a queue without a record.
    FreeQueues(m);
    return NoResources();
  }
  // Zeroed records hold no ring and descriptor type 0 until the start allocates the rings and sets
  // type 1.
  memset(m->tx_queues, 0, kVfQueues * sizeof(ZylQueueInfo));
  memset(m->rx_queues, 0, kVfQueues * sizeof(ZylQueueInfo));
  adapter->PacketBufferSize = _ZylCorlaVirtGetPacketBufferSize(adapter);
  ZylCorlaVirtRecord *v = _ZylCorlaVirt(adapter);
  v->HasParent = 1;
  (void)ZylGetDeviceLocationFromPciExpressSlot(ParentPacked(location), &v->ParentLocation);
  // The parent's open is the last step and its status becomes the VF's. Link, media and address
  // queries and parts of queue enabling all go through the handle stored here.
  return ZylInitializeAdapter(&v->ParentLocation, nullptr, &v->Parent, 0);
}

}  // namespace

// Fills an adapter the caller has already created: handle must point to one, and none is allocated
// here. flags is only printed; the start reads adapter->InitFlags instead.
ZYL_STATUS _ZylCorlaVirtInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                          uint32_t flags) {
  ZylMaskedDebugPrint(kZylDebugEntry | kZylDebugInit, "Entering _ZylCorlaVirtInitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return 1;
  ZylMaskedDebugPrint(kZylDebugInit, "  InitFlags       = 0x%08X\n", flags);
  ZYL_ADAPTER *adapter = *handle;
  if (adapter == nullptr) return ZylStatusAdapterHandleInvalid();
  return OpenVf(location, device, adapter);
}

// Resets and initialises the VF once, until a reset or release clears HardwareInitialized. It
// answers true both after doing the work and after skipping it, so the result does not tell the
// two apart.
bool _ZylCorlaVirtInitHardware(ZYL_ADAPTER *adapter) {
  uint32_t n = _ZylCorlaVirtGetVirtualFunctionNumber(&adapter->Location);
  ZylMaskedDebugPrint(kZylDebugEntry | kZylDebugHardware, "Entering _ZylCorlaVirtInitHardware\n");
  ZylCorlaVirtRecord *v = _ZylCorlaVirt(adapter);
  if (v->HardwareInitialized) {
    ZylMaskedDebugPrint(kZylDebugHardware, "Initialization skipped because NIC is already initialized.\n");
    return true;
  }
  quon_hw *hw = _ZylCorlaHw(adapter);
  // The permanent address is fetched from the parent before quon_init_hw, which falls back to it.
  ZylMaskedDebugPrint(kZylDebugHardware, "Reading MAC Address from shared code\n");
  (void)_ZylCorlaVirtReadAdapterMacAddress(adapter, hw->mac.permanent_addr);
  (void)quon_reset_hw(hw);
  // Gives the function time to come out of reset before it is set up.
  ZylDelayMilliseconds(5);
  (void)_ZylCorlaResetTransmitBufferState(adapter);
  uint32_t level = 0;
  (void)ZylPushDebugMaskIfSet(kZylDebugHardware, kZylDebugShared, &level, 1);
  // The set-up asks the PF for the zero address the open left; the PF
  // refuses it and the shared code falls back to the permanent address.
  (void)quon_init_hw(hw);
  quon_vf_of(hw)->vf_number = n;
  v->HardwareInitialized = 1;
  return true;
}

// Starts a stopped adapter: optional hardware set-up, then the rings and queue structures if
// InitFlags asks for transmit and receive. An early error return leaves Stopped set, so a later
// start tries again and does not take the adapter for a running one.
ZYL_STATUS _ZylCorlaVirtStartAdapter(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kZylDebugEntry, "_ZylCorlaVirtStartAdapter: Begin ");
  if (!adapter->Stopped) {
    ZylMaskedDebugPrint(kZylDebugHardware, "Adapter is already started, exiting ZylCorlaStartAdapter\n");
    return 0;
  }
  (void)ZylStopAdapter(adapter);
  uint32_t top = adapter->InitFlags & kZylCorlaFlagTopByte;
  bool initialised = false;
  // Hardware is set up only if the top byte asks for something besides plain transmit and receive.
  // With exactly kZylCorlaFlagTxRx, or with none of the bits, the registers are left as they are.
  if (top != 0 && top != kZylCorlaFlagTxRx) initialised = _ZylCorlaVirtInitHardware(adapter);
  if (adapter->InitFlags & kZylCorlaFlagTxRx) {
    ZYL_STATUS status = _ZylCorlaAllocateTransmitResources(adapter, kZylCorlaAllQueues, nullptr);
    if (status != 0) {
      ZylDebugPrint("ZylCorlaVirtStartAdapter failed to allocate TX resources\n");
      return status;
    }
    status = _ZylCorlaAllocateReceiveResources(adapter, kZylCorlaAllQueues, nullptr);
    if (status != 0) {
      ZylDebugPrint("ZylCorlaVirtStartAdapter failed to allocate RX resources\n");
      return status;
    }
    // Must stand between allocation and set-up, so that the structures are built for type 1
    // descriptors.
    _ZylCorlaVirtSetupQueues(adapter);
    status = _ZylCorlaSetupTransmitAndReceiveStructures(adapter);
    if (status != 0) {
      ZylDebugPrint("ZylCorlaStartAdapter setup TX and RX resources\n");
      return status;
    }
    // Also true when the hardware set-up was skipped as already done, so such a start writes the
    // defaults again. Only queue 0 gets them.
    if (initialised) {
      ZylMaskedDebugPrint(kZylDebugHardware, "Setting up tx/rx defaults by writing to several tx and rx registers\n");
      (void)_ZylCorlaVirtSetupReceiveDefaults(adapter, 0);
    }
  }
  // Cleared last, once nothing can fail any more.
  adapter->Stopped = 0;
  return 0;
}

// Turns off the units, marks the adapter stopped and then waits half a second, so every start,
// reset or release that passes through here takes at least that long.
ZYL_STATUS _ZylCorlaVirtStopAdapter(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kZylDebugHardware, "_ZylCorlaVirtStopAdapter: Begin ");
  ZylMaskedDebugPrint(kZylDebugHardware, "Stopping the transmit unit, receive unit, and masking off interrupts\n");
  (void)ZylSetTransmitUnit(adapter, 0);
  (void)ZylSetReceiveUnit(adapter, 0);
  (void)ZylSetInterrupts(adapter, 0);
  adapter->Stopped = 1;
  ZylDelayMilliseconds(500);
  return 0;
}

// The stop has to come first, since a start on a running adapter returns at once and would reset
// nothing.
ZYL_STATUS _ZylCorlaVirtResetAdapter(ZYL_ADAPTER *adapter) {
  (void)ZylStopAdapter(adapter);
  _ZylCorlaInitLinkSettings(adapter, &adapter->LinkSettings);
  _ZylCorlaApplyLinkSettings(&adapter->LinkSettings, _ZylCorlaHw(adapter));
  // Without this the start would skip the hardware set-up as already done.
  _ZylCorlaVirt(adapter)->HardwareInitialized = 0;
  return ZylStartAdapter(adapter);
}

// Gives back everything the open took, but not the adapter itself. It also works after an open
// that failed halfway: a null parent, module record or window is skipped.
ZYL_STATUS _ZylCorlaVirtReleaseAdapter(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kZylDebugEntry | kZylDebugRelease, "_ZylCorlaVirtReleaseAdapter: Begin ");
  ZylCorlaVirtRecord *v = _ZylCorlaVirt(adapter);
  // The stop below therefore runs without a parent. That works because the disable branches of the
  // VF's transmit and receive setters touch only the VF's own registers; a parent access added
  // there would break the release.
  if (v->Parent != nullptr) {
    (void)ZylReleaseAdapter(v->Parent);
    v->Parent = nullptr;
  }
  auto *m = (ZylCorlaAdapterInterface *)adapter->ModuleHardware;
  // Only an adapter opened for transmit and receive is stopped and reset; others go straight to
  // freeing. The reset needs the register window, so it comes before FreeOpenState unmaps it.
  if (m != nullptr && (adapter->InitFlags & kZylCorlaFlagTxRx)) {
    ZylMaskedDebugPrint(kZylDebugRelease, "Stopping the adapter\n");
    (void)ZylStopAdapter(adapter);
    ZylDelayMilliseconds(10);
    ZylMaskedDebugPrint(kZylDebugRelease, "Resetting the hardware\n");
    (void)quon_reset_hw(&m->hw);
    v->HardwareInitialized = 0;
  }
  FreeOpenState(adapter);
  return 0;
}
