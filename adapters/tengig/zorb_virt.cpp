// Virtual functions of the 10-gigabit family: recognising and describing
// one for the layer, opening it through its parent, register translation,
// start, stop, reset and release, link, address, statistics and mailbox.
#include "adapters/tengig/zorb_virt.h"

#include <string.h>

#include "adapters/tengig/shared/zorb_vf.h"
#include "src/device_i.h"
#include "src/zylpci.h"

namespace {

const char *const kFile = "adapters/tengig/zorb_virt";

// A virtual function's device id is not read from hardware: DescribeVirtualFunction picks one of
// these two by the parent's MAC type.
constexpr uint16_t kVfDeviceHamli = 0x10ED;
constexpr uint16_t kVfDeviceBolsk = 0x1515;
constexpr uint32_t kClassNetwork = 2;
constexpr uint32_t kVfBarCount = 2;
constexpr uint32_t kConfigImageBytes = 256;
// This is 200 words of 64 bits, the amount a statistics read copies out, so the module's
// Statistics array must be at least that long.
constexpr uint32_t kStatisticsBytes = 1600;
constexpr uint32_t kOffloadCapabilities =
    kZylZorbOffloadSegmentation | 0x40 | 0x10 | kZylZorbOffloadTcpChecksum | kZylZorbOffloadIpChecksum;
constexpr int32_t kModuleNumber = 3;
constexpr uint32_t kMediaCopperless = 5;
constexpr uint32_t kFirstVfNumber = 16;
// 200 polls of 5 microseconds give a reset about one millisecond to finish.
constexpr uint32_t kResetPolls = 200;
constexpr uint32_t kResetPollUs = 5;
constexpr int32_t kMailboxTimeout = 2000;
constexpr uint32_t kReplyDelayMs = 10;
constexpr uint32_t kResetSettleMs = 5;
constexpr uint32_t kStopSettleMs = 500;
constexpr uint32_t kReleaseSettleMs = 10;
// Both mailbox waits come to about five seconds: 1000 polls of 5 ms for an acknowledgement and
// 5001 polls of 1 ms for a message.
constexpr uint32_t kAckPolls = 1000, kAckPollMs = 5;
constexpr uint32_t kMessagePolls = 5001, kMessagePollMs = 1;
constexpr uint32_t kInitVirtualMask = 0xFF000000;
constexpr uint32_t kInitVirtualOnlyStart = 0x80000000;
// Counters the physical function folds for every function.
constexpr uint32_t kClearAllCounters[] = {ZORB_PFVFRE(0), ZORB_PFVFRE(1), ZORB_PFVFTE(0), ZORB_PFVFTE(1)};
// Words of the statistics block.
constexpr uint32_t kWordGoodOctetsSent = 63, kWordGoodOctetsReceived = 79, kWordPacketsReceived = 80,
                   kWordPacketsSent = 81, kWordMulticastReceived = 60, kWordReceivedCopy = 58, kWordSentCopy = 61,
                   kWordOctetsReceivedCopy = 62;
// Indexes into WrapCounts, one per accumulated counter. Two counters sharing an index would add to
// each other's upper half.
enum WrapIndex : uint32_t { kWrapPacketsReceived, kWrapPacketsSent, kWrapOctetsReceived, kWrapOctetsSent };

// One link state for every virtual function of the module.
uint8_t gLinkUp = 0;
// Registered as a reset hook when an adapter is opened, so that link state kept from earlier use
// does not hide a change.
void ResetModuleState() { gLinkUp = 0; }

ZYL_ADAPTER *Parent(ZYL_ADAPTER *adapter) { return ZylZorbVirt(adapter)->Parent; }

// Configuration space is little-endian, so the words are put together byte by byte and do not
// depend on the host's order or alignment.
uint16_t Read16(const uint8_t *config, uint32_t at) { return (uint16_t)(config[at] | config[at + 1] << 8); }
void Put16(uint8_t *config, uint32_t at, uint16_t value) {
  config[at] = (uint8_t)value;
  config[at + 1] = (uint8_t)(value >> 8);
}

// A 32-bit counter folded into a 64-bit word, its wraps counted apart.
void Accumulate(ZYL_ADAPTER *adapter, uint32_t vfRegister, uint32_t word, WrapIndex wrap) {
  uint64_t *stats = ZylZorbInterface(adapter)->Statistics;
  uint32_t count = ZylGetMacRegister32(adapter, vfRegister);
  uint32_t &wraps = ZylZorbVirt(adapter)->WrapCounts[wrap];
  // A count below the stored low half means the register has wrapped. Stored 0xFFFFFFF0 and a new
  // count of 0x10 make wraps 1 and the word 0x100000010. Two wraps between reads look like one, so
  // the counter must be read at least once per 2^32 counts.
  if (count < (uint32_t)stats[word]) ++wraps;
  stats[word] = (uint64_t)wraps << 32 | count;
}

// The mailbox calls cast the caller's untyped record to this layout, so the order and widths of
// its fields are part of the interface.
struct MailboxMessage {
  uint16_t Id;
  uint16_t Size;  // words
  uint32_t Words[ZORB_VFMAILBOX_SIZE];
};

// Null means either a count of 0 or a failed allocation. The entries start zeroed, so no queue
// appears to have a ring yet.
ZylQueueInfo *AllocateQueues(uint32_t count) {
  if (count == 0) return nullptr;
  auto *q = static_cast<ZylQueueInfo *>(ZylAllocateMemory(count * (uint32_t)sizeof(ZylQueueInfo), kFile, __LINE__));
  if (q != nullptr) memset(q, 0, count * sizeof(ZylQueueInfo));
  return q;
}

}  // namespace

bool _ZylZorbVirtIsVirtualDevice(const ZylDeviceLocation *location) {
  return location != nullptr && ZylIsPciIoLocation(location) && ZylLocationKind(location) == kZylVirtualKind;
}

namespace {

// The device record of a virtual function from its parent's; the
// default answer is "Invalid PCI Slot".
ZYL_STATUS DescribeVirtualFunction(const ZylDeviceLocation &location, ZYL_DEVICE *parent, uint8_t *config,
                                   ZYL_DEVICE *device) {
  // Kept as the answer for a location that is not virtual and for a parent whose MAC type has no
  // virtual function here.
  ZYL_STATUS status = ZylStatus(kZylWordInvalidPciSlot);
  if (location.Virtual.Kind == 0) return status;
  // From here on the caller's record is cleared, so after a later failure it holds zeros instead
  // of its former contents.
  memset(device, 0, sizeof(*device));
  ZylDeviceLocation parentLocation;
  memset(&parentLocation, 0, sizeof(parentLocation));
  ZYL_STATUS found = ZylGetDeviceLocationFromPciExpressSlot(location.Virtual.ParentPacked, &parentLocation);
  if (found != 0) {
    ZylMaskedDebugPrint(kZylDebugPci, "ZylGetDeviceLocationFromPciExpressSlot failed 0x%08x\n", found);
    return found;
  }
  found = ZylGetDeviceInformation(&parentLocation, parent);
  if (found != 0) {
    ZylMaskedDebugPrint(kZylDebugPci, "ZylGetDeviceInformation for parent device failed 0x%08x\n", found);
    return found;
  }
  // The MAC type lookup reads a configuration image, so the parent's ids are laid out at their
  // standard offsets. The caller has zeroed the other bytes.
  Put16(config, kZylPciVendorId, parent->VendorId);
  Put16(config, kZylPciDeviceId, parent->DeviceId);
  config[kZylPciRevisionId] = parent->RevisionId;
  Put16(config, kZylPciSubsystemVendorId, parent->SubsystemVendorId);
  Put16(config, kZylPciSubsystemId, parent->SubsystemId);
  uint64_t type = _ZylZorbGetMacTypeFromPci(config);
  uint16_t vfDevice = type == kZylZorbMacHamli ? kVfDeviceHamli : type == kZylZorbMacBolsk ? kVfDeviceBolsk : 0;
  if (vfDevice == 0) {
    ZylMaskedDebugPrint(kZylDebugPci, "Couldn't find a matching MAC type for the parent device: 0x%04x\n",
                        Read16(config, kZylPciDeviceId));
    return status;
  }
  device->Signature = kZylLocationSignature;
  device->VendorId = parent->VendorId;
  device->DeviceId = vfDevice;
  device->SubsystemVendorId = parent->SubsystemVendorId;
  device->SubsystemId = parent->SubsystemId;
  device->RevisionId = parent->RevisionId;
  device->SubClass = parent->SubClass;
  device->Class = kClassNetwork;
  device->BarCount = kVfBarCount;
  // The base addresses are the parent's, since a function's registers are reached through the
  // parent's window.
  memcpy(device->Bars, parent->Bars, sizeof(device->Bars));
  device->Reserved[sizeof(device->Reserved) - 1] = 0;
  device->Location = location;
  return 0;
}

// A failed open gives back what it took: the module record and the parent.
ZYL_STATUS AbandonOpen(ZYL_ADAPTER *adapter, ZYL_STATUS status) {
  // The adapter handle itself stays with the caller. Both pointers are cleared so that a later
  // release does not free the same things again.
  ZylZorbVirtBlock *vf = ZylZorbVirt(adapter);
  if (vf->Parent != nullptr) (void)ZylReleaseAdapter(vf->Parent);
  vf->Parent = nullptr;
  ZylFreeMemory(adapter->ModuleHardware, kFile, __LINE__);
  adapter->ModuleHardware = nullptr;
  return status;
}

}  // namespace

ZYL_STATUS _ZylZorbVirtGetDeviceInformation(ZylDeviceLocation location, ZYL_DEVICE *device) {
  ZYL_DEVICE *parent = static_cast<ZYL_DEVICE *>(ZylAllocateMemory(sizeof(ZYL_DEVICE), kFile, __LINE__));
  uint8_t *config = static_cast<uint8_t *>(ZylAllocateMemory(kConfigImageBytes, kFile, __LINE__));
  ZYL_STATUS status = ZylStatus(kZylWordAllocationFailed);
  // Set after the allocation status, so a null device is reported as a bad parameter even when
  // memory ran out too.
  if (device == nullptr) status = kZylInvalidParameter;
  if (parent != nullptr && config != nullptr && device != nullptr) {
    memset(config, 0, kConfigImageBytes);
    status = DescribeVirtualFunction(location, parent, config, device);
  }
  // Each buffer is freed on its own test, because one allocation may have succeeded where the
  // other failed.
  if (parent != nullptr) ZylFreeMemory(parent, kFile, __LINE__);
  if (config != nullptr) ZylFreeMemory(config, kFile, __LINE__);
  return status;
}

// Opens the function on top of its parent: module record, parent, function number, register
// window, operations table, shared code and then queue arrays. The steps lean on that order. The
// adapter ends up opened but stopped; the hardware is set going by a later start.
ZYL_STATUS _ZylZorbVirtInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                        uint32_t) {
  ZylMaskedDebugPrint(kZylZorbTraceInit | kZylZorbTraceEntry, "Entering _ZylZorbInitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return kZylInvalidParameter;
  ZYL_ADAPTER *adapter = *handle;
  if (adapter == nullptr) return ZylStatusAdapterHandleInvalid();
  ZylRegisterResetHook(ResetModuleState);
  auto *module =
      static_cast<ZylZorbAdapterInterface *>(ZylAllocateMemory(sizeof(ZylZorbAdapterInterface), kFile, __LINE__));
  if (module == nullptr) return ZylStatus(kZylWordAllocationFailed);
  memset(module, 0, sizeof(*module));
  adapter->ModuleHardware = module;

  ZylZorbVirtBlock *vf = ZylZorbVirt(adapter);
  // Zeroed before the parent is opened, so a parent that fails to open leaves Parent null, which
  // the register window check further down turns into a failed open.
  memset(vf, 0, sizeof(*vf));
  (void)ZylGetDeviceLocationFromPciExpressSlot(location.Virtual.ParentPacked, &vf->ParentLocation);
  (void)ZylInitializeAdapter(&vf->ParentLocation, nullptr, &vf->Parent, 0);
  // Takes seven bits of the packed location, subtracts 16 and halves, so neighbouring even and odd
  // values share a number. A field of 48 gives (48 - 16) >> 1 = 16, the lowest number the check
  // below lets through, and 50 gives 17.
  vf->VfNumber = ((ZylLocationPacked(&location) >> 8 & 0x7F) - kFirstVfNumber) >> 1;
  vf->IsVirtual = 1;

  ZYL_STATUS failed = ZylStatusAdapterInitFailed();
  // A location that names no function behind the parent would send every
  // register access to some other register of the parent.
  if (vf->VfNumber < kFirstVfNumber || ZylZorbVfIndex(adapter) >= kZylZorbMaxVfs)
    return AbandonOpen(adapter, ZylStatus(kZylWordInvalidPciSlot));
  if (!_ZylZorbGetMacTypeFromAdapter(adapter)) return AbandonOpen(adapter, failed);
  uint64_t physical = 0;
  // The function has no window of its own here and borrows the parent's. A missing parent yields 0
  // and ends the open.
  adapter->RegisterBase = vf->Parent != nullptr ? ZylGetRegisterWindow(vf->Parent, &physical) : 0;
  adapter->RegisterPhysical = physical;
  if (adapter->RegisterBase == 0) {
    ZylMaskedDebugPrint(kZylZorbTraceInit, "Register set address for parent is NULL. Cannot continue init\n");
    return AbandonOpen(adapter, failed);
  }

  // Needs the parent in place, because the table takes some of its entries from the parent's.
  _ZylZorbVirtSetupFunctionTable(adapter, adapter->InitFlags);
  memset(module->Statistics, 0, sizeof(module->Statistics));
  zorb_hw *hw = &module->hw;
  _ZylZorbResetHwRecord(adapter, hw);
  (void)zorb_init_shared_code(hw);
  (void)zorb_init_mbx_params_vf(hw);

  memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
  // The counts are asked of the shared code's record, so they come after its initialisation, and
  // the arrays below are sized by them.
  module->TransmitQueueCount = zorb_get_num_of_tx_queues(hw);
  module->ReceiveQueueCount = zorb_get_num_of_rx_queues(hw);
  ZylMaskedDebugPrint(kZylZorbTraceInit, "Queue Counts: Tx = %d, Rx = %d\n", (int)module->TransmitQueueCount,
                      (int)module->ReceiveQueueCount);
  module->TransmitQueues = AllocateQueues(module->TransmitQueueCount);
  module->ReceiveQueues = AllocateQueues(module->ReceiveQueueCount);
  adapter->PacketBufferSize = ZylZorbBufferSize();
  // Marks the adapter as stopped so that the first start does not take its early exit for a
  // running one.
  adapter->Stopped = 1;
  adapter->Started = 0;
  return 0;
}

namespace {

// The physical function's window onto one of this function's registers.
uint32_t IndirectAddress(ZYL_ADAPTER *adapter, uint32_t reg) {
  // Packs the register, the function's index and the enable bit into one word. Shifts bind tighter
  // than the ORs, so no brackets are needed.
  return reg << ZORB_INDIRECT_ADDR_REG_SHIFT | ZylZorbVfIndex(adapter) << ZORB_INDIRECT_ADDR_VF_SHIFT |
         ZORB_INDIRECT_ADDR_EN;
}

}  // namespace

// Nothing calls these two; they stay beside the window they use.
ZYL_STATUS _ZylZorbWriteVfIndirectRegister(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t value) {
  // The order matters: the address word selects what the data register stands for, the data goes
  // through, and writing 0 then closes the window. Two users of the parent at once would disturb
  // each other's selection.
  ZYL_ADAPTER *parent = Parent(adapter);
  (void)ZylWriteMacRegister32(parent, ZORB_INDIRECT_ADDR, IndirectAddress(adapter, reg));
  (void)ZylWriteMacRegister32(parent, ZORB_INDIRECT_DATA, value);
  (void)ZylWriteMacRegister32(parent, ZORB_INDIRECT_ADDR, 0);
  return 0;
}

ZYL_STATUS _ZylZorbReadVfIndirectRegister(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t *value) {
  // Refused before the window is opened, so no selection is left standing.
  if (value == nullptr) return 1;
  ZYL_ADAPTER *parent = Parent(adapter);
  (void)ZylWriteMacRegister32(parent, ZORB_INDIRECT_ADDR, IndirectAddress(adapter, reg));
  *value = ZylGetMacRegister32(parent, ZORB_INDIRECT_DATA);
  (void)ZylWriteMacRegister32(parent, ZORB_INDIRECT_ADDR, 0);
  return 0;
}

// Callers use a virtual function's own offsets. The shared code turns offset and index into the
// matching register of the parent, so the same offset reaches a different place for each function.
// The parent has to stay open as long as registers are used.
ZYL_STATUS _ZylZorbVirtReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  return ZylReadMacRegister32(Parent(adapter), zorb_get_vf_register_offset(offset, ZylZorbVfIndex(adapter)), value);
}

ZYL_STATUS _ZylZorbVirtWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  return ZylWriteMacRegister32(Parent(adapter), zorb_get_vf_register_offset(offset, ZylZorbVfIndex(adapter)), value);
}

namespace {

// True while the physical function shows a reset in progress (the mailbox
// control's reset bits; the shared code counts each one seen).
bool _ZylZorbVirtCheckForReset(zorb_hw *hw) { return zorb_check_for_rst_vf(hw, 0) == ZORB_SUCCESS; }

}  // namespace

// Stops the function, sets its reset bit, waits for the reset to end and then greets the physical
// function over the mailbox. The reply supplies the permanent address and the multicast filter
// type, so both are stale if any step fails.
ZYL_STATUS _ZylZorbVirtResetFunction(ZYL_ADAPTER *adapter) {
  ZYL_STATUS failed = ZylStatus(kZylWordInvalidMacRegister);
  zorb_hw *hw = ZylZorbHw(adapter);
  (void)zorb_stop_adapter(hw);
  // The software record has to follow the stop above, or later code would still take the queues
  // for running.
  ZylZorbNoteQueuesOff(adapter);
  ZORB_WRITE_REG(hw, ZORB_VFCTRL, ZORB_READ_REG(hw, ZORB_VFCTRL) | ZORB_VFCTRL_RST);
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMicroseconds(1);
  if (_ZylZorbVirtCheckForReset(hw)) {
    uint32_t checks = 0;
    while (checks < kResetPolls && _ZylZorbVirtCheckForReset(hw)) {
      ++checks;
      ZylDelayMicroseconds(kResetPollUs);
    }
    // The loop also ends at the limit, so reaching 200 checks is what tells a reset that did not
    // finish from one that did.
    if (checks == kResetPolls) return failed;
  }
  // The posted mailbox calls take their waiting limit from this record, so it is set before the
  // first of them.
  hw->mbx.timeout = kMailboxTimeout;
  // A single word is sent, but the array has the size of the longer reply, which is read back into
  // it.
  uint32_t msg[ZORB_VF_PERMADDR_MSG_LEN] = {ZORB_VF_RESET};
  (void)zorb_write_posted_mbx(hw, msg, 1, 0);
  ZylDelayMilliseconds(kReplyDelayMs);
  if (zorb_read_posted_mbx(hw, msg, ZORB_VF_PERMADDR_MSG_LEN, 0) != ZORB_SUCCESS) return failed;
  // The reply has to be the request with the acknowledge bit and nothing else; a refusal fails the
  // reset.
  if (msg[0] != (ZORB_VF_RESET | ZORB_VT_MSGTYPE_ACK)) return failed;
  // The six address bytes are the whole of word 1 and the first two bytes of word 2. Word 3 holds
  // the filter type.
  memcpy(hw->mac.perm_addr, &msg[1], 6);
  hw->mac.mc_filter_type = (int32_t)msg[3];
  return 0;
}

bool _ZylZorbVirtInitHardware(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kZylZorbTraceEntry | kZylDebugHardware, "Entering _ZylZorbVirtInitHardware\n");
  // Started outlives a plain stop, so a stop and start skips this work. The adapter reset clears
  // it to force the work to be done again.
  if (adapter->Started != 0) {
    ZylMaskedDebugPrint(kZylDebugHardware, "Initialization skipped because NIC is already initialized.\n");
    return true;
  }
  zorb_hw *hw = ZylZorbHw(adapter);
  ZylMaskedDebugPrint(kZylDebugHardware, "Reading MAC Address from shared code\n");
  (void)ZylReadAdapterMacAddress(adapter, hw->mac.perm_addr);
  (void)_ZylZorbVirtResetFunction(adapter);
  ZylDelayMilliseconds(kResetSettleMs);
  (void)_ZylZorbResetTransmitBufferIndexes(adapter);
  uint32_t level = 0;
  (void)ZylPushDebugMaskIfSet(kZylDebugHardware, ZORB_TRACE_NOTE, &level, 1);
  (void)zorb_init_hw(hw);
  // The shared code's reset in there stopped the function's queues.
  ZylZorbNoteQueuesOff(adapter);
  (void)ZylPopDebugMaskIfSet(kZylDebugHardware, level);
  adapter->Started = 1;
  return true;
}

namespace {

// Allocates both directions, sets the descriptor type and only then programs the queues. On
// failure, whatever was already allocated stays with the adapter until its release.
ZYL_STATUS SetUpQueues(ZYL_ADAPTER *adapter) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  ZYL_STATUS status = ZylAllocateTransmitResources(adapter, kZorbDefaultAmount, nullptr);
  if (status != 0) {
    ZylMaskedDebugPrint(kZylDebugHardware, "_ZylZorbVirtStartAdapter failed to allocate TX resources\n");
    return status;
  }
  status = ZylAllocateReceiveResources(adapter, kZorbDefaultAmount, nullptr);
  if (status != 0) {
    ZylMaskedDebugPrint(kZylDebugHardware, "_ZylZorbVirtStartAdapter failed to allocate RX resources\n");
    return status;
  }
  // The receive allocation answers success without the receive array.
  if (module->ReceiveQueues == nullptr) return ZylStatusResourceUnavailable();
  // Set before the queues are programmed and before any send, because the transmit path chooses
  // its descriptor layout by this field.
  for (uint32_t q = 0; q < module->TransmitQueueCount; ++q) ZylZorbTxQueueOf(adapter, q)->DescriptorType = 1;
  for (uint32_t q = 0; q < module->ReceiveQueueCount; ++q) ZylZorbRxQueueOf(adapter, q)->DescriptorType = 1;
  status = _ZylZorbSetupTransmitAndReceiveQueues(adapter);
  if (status != 0) ZylMaskedDebugPrint(kZylDebugHardware, "_ZylZorbVirtStartAdapter setup TX and RX resources\n");
  return status;
}

// Brings the function up in two parts governed by InitFlags: the top byte decides on hardware
// initialisation, and kZylZorbInitHardware decides on the queues. Stopped is cleared at the very
// end, so a start that failed can be tried again.
ZYL_STATUS _ZylZorbVirtStartAdapter(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kZylZorbTraceEntry, "_ZylZorbVirtStartAdapter: Begin ");
  if (adapter->Stopped == 0) {
    ZylMaskedDebugPrint(kZylDebugHardware, "Adapter is already started, exiting _ZylZorbVirtStartAdapter\n");
    return 0;
  }
  (void)ZylStopAdapter(adapter);
  uint32_t top = adapter->InitFlags & kInitVirtualMask;
  bool initialised = false;
  // A top byte of zero, or the top bit alone, skips the hardware. 0x01000000 and 0x81000000 both
  // initialise it, while 0x80000000 does not.
  if (top != 0 && top != kInitVirtualOnlyStart) initialised = _ZylZorbVirtInitHardware(adapter);
  // Written straight to the parent, not through this function's offset translation, with every bit
  // of the four registers set.
  for (uint32_t reg : kClearAllCounters) (void)ZylWriteMacRegister32(Parent(adapter), reg, 0xFFFFFFFF);
  if ((adapter->InitFlags & kZylZorbInitHardware) != 0) {
    ZYL_STATUS status = SetUpQueues(adapter);
    if (status != 0) return status;
    // The split receive defaults belong to initialised hardware, so a start that skipped that step
    // leaves those registers alone.
    if (initialised) {
      ZylMaskedDebugPrint(kZylDebugHardware, "Setting up tx/rx defaults by writing to several tx and rx registers\n");
      (void)_ZylZorbVirtSetupSplitReceive(adapter, 0);
    }
  }
  adapter->Stopped = 0;
  return 0;
}

// Turns off transmit, then receive, then interrupts, and waits half a second for traffic under way
// to settle. Started is left set, so the next start does not initialise the hardware again.
ZYL_STATUS _ZylZorbVirtStopAdapter(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kZylZorbTraceEntry, "_ZylZorbVirtStopAdapter: Begin ");
  ZylMaskedDebugPrint(kZylDebugHardware, "Stopping the transmit unit, receive unit, and masking off interrupts\n");
  (void)ZylSetTransmitUnit(adapter, 0);
  (void)ZylSetReceiveUnit(adapter, 0);
  (void)ZylSetInterrupts(adapter, 0);
  adapter->Stopped = 1;
  ZylDelayMilliseconds(kStopSettleMs);
  return 0;
}

ZYL_STATUS _ZylZorbVirtResetAdapter(ZYL_ADAPTER *adapter) {
  (void)ZylStopAdapter(adapter);
  // Without this the start would find the hardware marked as initialised and skip it. The stop
  // before it is needed as well, since a start on a running adapter returns at once.
  adapter->Started = 0;
  return ZylStartAdapter(adapter);
}

// Takes down in the reverse order of the open. The parent goes last because this function's
// register accesses pass through it. A missing module record skips straight to the parent, and the
// adapter handle is not freed here.
ZYL_STATUS _ZylZorbVirtReleaseAdapter(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kZylZorbTraceEntry | kZylZorbTraceRelease, "_ZylZorbVirtReleaseAdapter: Begin ");
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  // Fetched up front, since it decides whether the queues can be turned off and is released at the
  // end.
  ZYL_ADAPTER *parent = Parent(adapter);
  ZYL_STATUS kept = 0;
  if (module != nullptr) {
    if ((adapter->InitFlags & kZylZorbInitHardware) != 0) {
      ZylMaskedDebugPrint(kZylZorbTraceRelease, "Stopping the adapter\n");
      (void)ZylStopAdapter(adapter);
      ZylDelayMilliseconds(kReleaseSettleMs);
      adapter->Started = 0;
    }
    // Only bits 0-7 of a function's flags survive, so nothing above stopped
    // its queues: those it turned on go off before their rings are freed
    // (the frees see to every queue that reaches a ring of its own).
    if (parent != nullptr) _ZylZorbTurnOwnQueuesOff(adapter);
    ZylMaskedDebugPrint(kZylZorbTraceRelease, "Freeing tx/rx resources\n");
    // A queue that stays on keeps what it was given, and the queue arrays
    // that name that memory stay with it for the run; the rest of the
    // teardown goes on, and the answer says so.
    kept = _ZylZorbFreeMemoryTheQueuesReach(adapter);
    if (kept == 0) {
      if (module->TransmitQueues != nullptr) ZylFreeMemory(module->TransmitQueues, kFile, __LINE__);
      if (module->ReceiveQueues != nullptr) ZylFreeMemory(module->ReceiveQueues, kFile, __LINE__);
    }
    ZylMaskedDebugPrint(kZylZorbTraceRelease, "Unmapping registerset and flash\n");
    ZylFreeMemory(module, kFile, __LINE__);
    adapter->ModuleHardware = nullptr;
  }
  if (parent != nullptr) (void)ZylReleaseAdapter(parent);
  ZylZorbVirt(adapter)->Parent = nullptr;
  return kept;
}

// Answers success without touching hardware, so the interrupt step of the stop changes nothing for
// a virtual function.
ZYL_STATUS SetInterrupts(ZYL_ADAPTER *, uint8_t) { return 0; }

ZYL_STATUS _ZylZorbVirtGetLinkState(ZYL_ADAPTER *adapter, void *out) {
  if (out == nullptr) return kZylInvalidParameter;
  ZylLinkState *state = static_cast<ZylLinkState *>(out);
  uint32_t links = ZylGetMacRegister32(adapter, ZORB_VFLINKS);
  uint8_t up = (links & ZORB_VFLINKS_UP) != 0 ? 1 : 0;
  state->LinkEstablished = up;
  // The choice is between two speeds: anything not flagged as 10 gigabit is reported as 1 gigabit,
  // even with the link down. LinkEstablished has to be looked at first.
  state->LinkSpeedDuplex = (links & ZORB_VFLINKS_SPEED_10G) != 0 ? ZORB_LINK_SPEED_10GB_FULL : ZORB_LINK_SPEED_1GB_FULL;
  state->MediaPresent = up;
  state->MediaType = kMediaCopperless;
  return 0;
}

// A virtual function does not reset the shared port. The settings are ignored, and a caller that
// passes a record gets the parent's current link state.
ZYL_STATUS _ZylZorbVirtResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *, void *state) {
  if (state != nullptr) (void)ZylGetLinkState(Parent(adapter), state);
  return 0;
}

// Compares the parent's link bit with the one state shared by the module. A change is thus
// reported once, to whichever function asks first. With the state starting at 0, a link that is
// already up counts as a change on the first call.
bool _ZylZorbVirtCheckLinkStatusChange(ZYL_ADAPTER *adapter) {
  uint8_t up = (ZylGetMacRegister32(Parent(adapter), ZORB_LINKS) & ZORB_LINKS_STATUS) != 0 ? 1 : 0;
  bool changed = up != gLinkUp;
  gLinkUp = up;
  return changed;
}

ZYL_STATUS _ZylZorbVirtReadMacAddress(ZYL_ADAPTER *adapter, uint8_t *address) {
  uint8_t local[6] = {};
  uint64_t pools = 0;
  uint8_t valid = 0;
  (void)ZylGetReceiveAddress(Parent(adapter), ZylZorbVfIndex(adapter) + 1, address != nullptr ? address : local,
                             &pools, &valid);
  return 0;
}

// Capabilities and media type describe the physical port, so both are asked of the parent.
ZYL_STATUS GetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *capabilities) {
  return ZylGetLinkCapabilities(Parent(adapter), capabilities);
}

uint32_t GetMediaType(ZYL_ADAPTER *adapter) { return ZylGetMediaType(Parent(adapter)); }

// Folds in the packet counters alone; octets are folded in only by a statistics read. Calling this
// often enough keeps a wrap from being missed.
ZYL_STATUS _ZylZorbVirtUpdateStatistics(ZYL_ADAPTER *adapter, uint8_t transmit, uint8_t receive) {
  if (transmit) Accumulate(adapter, ZORB_VFGPTC, kWordPacketsSent, kWrapPacketsSent);
  if (receive) Accumulate(adapter, ZORB_VFGPRC, kWordPacketsReceived, kWrapPacketsReceived);
  return 0;
}

ZYL_STATUS _ZylZorbVirtGetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t length) {
  uint64_t *stats = ZylZorbInterface(adapter)->Statistics;
  // With no_phy set the registers are not read, and the packet totals come from words 58 and 61.
  // The send path keeps word 61 by adding one per descriptor.
  if (ZylZorbHw(adapter)->mac.no_phy) {
    stats[kWordPacketsSent] = stats[kWordSentCopy];
    stats[kWordPacketsReceived] = stats[kWordReceivedCopy];
  } else {
    (void)_ZylZorbVirtUpdateStatistics(adapter, 1, 1);
    stats[kWordSentCopy] = stats[kWordPacketsSent];
    stats[kWordReceivedCopy] = stats[kWordPacketsReceived];
    Accumulate(adapter, ZORB_VFGORC, kWordGoodOctetsReceived, kWrapOctetsReceived);
    stats[kWordOctetsReceivedCopy] = stats[kWordGoodOctetsReceived];
    Accumulate(adapter, ZORB_VFGOTC, kWordGoodOctetsSent, kWrapOctetsSent);
    // Unlike the counters above, this one is stored as read, so it falls back to 0 when the
    // register wraps.
    stats[kWordMulticastReceived] = ZylGetMacRegister32(adapter, ZORB_VFMPRC);
  }
  // The buffer is checked after the counters are folded in, so a call refused for its buffer or
  // length has still brought the words up to date.
  if (buffer == nullptr) return kZylInvalidParameter;
  if (length < kStatisticsBytes) return ZylStatus(kZylWordNotEnoughSpace);
  memcpy(buffer, stats, kStatisticsBytes);
  return 0;
}

ZYL_STATUS _ZylZorbVirtWriteMailbox(ZYL_ADAPTER *adapter, void *message) {
  if (message == nullptr) return kZylInvalidParameter;
  auto *m = static_cast<MailboxMessage *>(message);
  // Timeout is the starting answer, so a message that could not be written reports the same as one
  // that was not acknowledged; in the first case the polling loop is skipped altogether.
  ZYL_STATUS status = ZylStatus(kZylWordTimeout);
  zorb_hw *hw = ZylZorbHw(adapter);
  ZylMaskedDebugPrint(kZylDebugFeature, "VF Sending Msg: Size = %d\t Data = %8.8x\n", (int)m->Size, m->Words[0]);
  int32_t written = zorb_write_mbx(hw, m->Words, m->Size, 0);
  ZylMaskedDebugPrint(kZylDebugFeature, "Waiting for ACK\n");
  for (uint32_t i = 0; written == ZORB_SUCCESS && i < kAckPolls; ++i) {
    if (zorb_check_for_ack(hw, 0) == ZORB_SUCCESS) {
      status = 0;
      break;
    }
    ZylDelayMilliseconds(kAckPollMs);
  }
  ZylMaskedDebugPrint(kZylDebugFeature, "Status = %8.8x\n", status);
  return status;
}

// A message seen but not read out is a failure too: the caller's record
// would hold no message.
ZYL_STATUS _ZylZorbVirtReadMailbox(ZYL_ADAPTER *adapter, void *message) {
  // Size is an input here: the caller states how many words to read, and that must not exceed the
  // ZORB_VFMAILBOX_SIZE words its record has room for.
  if (message == nullptr) return kZylInvalidParameter;
  auto *m = static_cast<MailboxMessage *>(message);
  zorb_hw *hw = ZylZorbHw(adapter);
  ZylMaskedDebugPrint(kZylDebugFeature, "VF Receiving Message\n");
  for (uint32_t i = 0; i < kMessagePolls; ++i) {
    if (zorb_check_for_msg(hw, 0) == ZORB_SUCCESS)
      return zorb_read_mbx(hw, m->Words, m->Size, 0) == ZORB_SUCCESS ? 0 : ZylStatus(kZylWordTimeout);
    ZylDelayMilliseconds(kMessagePollMs);
  }
  return ZylStatus(kZylWordTimeout);
}

ZYL_STATUS InitializeOffloadCapabilities(ZYL_ADAPTER *adapter) {
  adapter->OffloadCapabilities = kOffloadCapabilities;
  return 0;
}

int32_t GetAdapterModule(ZYL_ADAPTER *) { return kModuleNumber; }

}  // namespace

// The shared set-up calls come first and the entries below then replace what does not suit a
// virtual function. Moving those calls further down would undo the replacements.
void _ZylZorbVirtSetupFunctionTable(ZYL_ADAPTER *adapter, uint32_t) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  // The data path is the module's own, shared with the physical function.
  _ZylZorbSetRingSlots(adapter);
  _ZylZorbSetTransmitSlots(adapter);
  _ZylZorbSetReceiveSlots(adapter);
  _ZylZorbSetLoadSlots(adapter);
  // These program queue registers at the physical function's own offsets;
  // the tail update is not among a function's operations.
  t->FreeReceiveResourcesPerQueue = nullptr;
  t->AllocateReceiveResourcesOnQueue = nullptr;
  t->UpdateQueueTail = nullptr;
  t->InitializeAdapter = _ZylZorbVirtInitializeAdapter;
  t->ReleaseAdapter = _ZylZorbVirtReleaseAdapter;
  t->StartAdapter = _ZylZorbVirtStartAdapter;
  t->StopAdapter = _ZylZorbVirtStopAdapter;
  t->ResetAdapter = _ZylZorbVirtResetAdapter;
  t->ReadMacRegister32 = _ZylZorbVirtReadMacRegister32;
  t->WriteMacRegister32 = _ZylZorbVirtWriteMacRegister32;
  t->SetInterrupts = SetInterrupts;
  t->ResetLink = _ZylZorbVirtResetLink;
  t->GetLinkState = _ZylZorbVirtGetLinkState;
  t->GetLinkCapabilities = GetLinkCapabilities;
  t->CheckLinkStatusChange = _ZylZorbVirtCheckLinkStatusChange;
  t->ReadAdapterMacAddress = _ZylZorbVirtReadMacAddress;
  t->GetStatistics = _ZylZorbVirtGetStatistics;
  t->UpdateStatistics = _ZylZorbVirtUpdateStatistics;
  // Null marks an operation a virtual function does not offer and clears whatever entry stood here
  // before.
  t->ClearStatistics = nullptr;
  t->ReadStatisticsCounters = nullptr;
  t->GetPacketBufferMemorySize = nullptr;
  t->SetChecksumOffload = nullptr;
  t->GetMediaType = GetMediaType;
  // Points back at this function, so a later rebuild of the table through this entry gives the
  // virtual function's operations again.
  t->SetFunctionTable = _ZylZorbVirtSetupFunctionTable;
  t->InitializeOffloadCapabilities = InitializeOffloadCapabilities;
  t->WriteMailbox = _ZylZorbVirtWriteMailbox;
  t->ReadMailbox = _ZylZorbVirtReadMailbox;
  t->GetAdapterModule = GetAdapterModule;
  ZYL_ADAPTER *parent = Parent(adapter);
  // These operations work on the port itself, so the parent's own entries are copied as they stand
  // at this moment. Without a parent the three keep whatever they held.
  if (parent != nullptr) {
    t->GetRegisterWindow = parent->Operations.GetRegisterWindow;
    t->GetLinkSettings = parent->Operations.GetLinkSettings;
    t->GetPacketBufferSizes = parent->Operations.GetPacketBufferSizes;
  }
  // Runs last, so its queue entries win over any that the shared calls above put in the same
  // place.
  _ZylZorbVirtSetQueueSlots(adapter);
}
