// A VF adapter's operations: register access inside its 16 KiB window,
// link and address answers from the parent PF, its packet counters, queue
// enabling (partly on the parent) and the mailbox to the PF.
#include <string.h>

#include "adapters/gigabit/corla_txrx.h"
#include "adapters/gigabit/corla_virt.h"
#include "adapters/gigabit/shared/quon_mbx.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"

namespace {

// Tested as a set: the parent's receive control is rewritten only if at least one of these bits is
// missing.
constexpr uint32_t kPfRctlVf = QUON_RCTL_EN | QUON_RCTL_UPE | QUON_RCTL_MPE | QUON_RCTL_BAM;
// Each statistic is a 64-bit value, hence 8 bytes apiece.
constexpr uint32_t kStatisticsBytes = kZylCorlaStatisticsCount * 8;
constexpr uint32_t kBufferCap = 16384;
// At 5 ms between checks the wait for an acknowledgement lasts about 2.5 seconds; at 1 ms the wait
// for a message lasts about half a second.
constexpr uint32_t kMailboxAckChecks = 500, kMailboxMessageChecks = 501;
constexpr uint32_t kDebugSrrctl = kZylDebugHardware | kZylDebugErrors;

// The registers a VF driver is expected to touch.
constexpr uint16_t kAllowed[] = {
    0x0000, 0x0004, 0x0008, 0x0C40, 0x0F04, 0x0F10, 0x0F14, 0x0F18, 0x0F34, 0x0F3C, 0x0F40, 0x0F44, 0x0F48, 0x0F50,
    0x1048, 0x1520, 0x1524, 0x1528, 0x152C, 0x1530, 0x1580, 0x1680, 0x1684, 0x1688, 0x1700, 0x1740, 0x24E8, 0x2828,
    0x2830, 0x2928, 0x2930, 0x30E8, 0x34E8, 0x3828, 0x3838, 0x383C, 0x3928, 0x3938, 0x393C, 0x5480,
};
// Both ends are included: 0x2818 passes, 0x281C does not.
constexpr uint16_t kAllowedRanges[][2] = {
    {0x0800, 0x083F}, {0x2800, 0x2818}, {0x2900, 0x2918}, {0x3800, 0x3818}, {0x3900, 0x3918},
};

// One link state remembered for the module's VFs together.
uint8_t gLastLink = 0;
// Stays false if the registration fails, so the next link check tries again.
bool gResetHookSet = false;
void ForgetLink() { gLastLink = 0; }

ZYL_STATUS TimeoutError() { return ZylStatus(kZylWordTimeout); }

// Words is the start of a buffer that runs on past the struct: with Length 3 the record takes 4 +
// 3 * 4 = 16 bytes. The caller sets Length and provides the room, for reading as well as for
// writing.
struct MailboxMessage {
  uint16_t Function;
  uint16_t Length;  // 32-bit words
  uint32_t Words[1];
};

// A mapped access must lie wholly inside the window the function mapped.
bool InWindow(uint32_t offset) { return (uint64_t)offset + sizeof(uint32_t) <= kZylCorlaVirtWindow; }

// A refused access leaves value at 0, so callers cannot tell it from a register that holds 0.
uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint32_t value = 0;
  (void)_ZylCorlaVirtReadMacRegister32(adapter, offset, &value);
  return value;
}
void Write(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  (void)_ZylCorlaVirtWriteMacRegister32(adapter, offset, value);
}
// Read, modify, write: clear is applied before set, so a bit named in both ends up set. The steps
// are separate accesses, so two callers changing one register must not overlap.
void Change(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t set, uint32_t clear) {
  Write(adapter, offset, (Read(adapter, offset) & ~clear) | set);
}
// Valid only after the open has stored the parent and until the release clears it.
ZYL_ADAPTER *Parent(ZYL_ADAPTER *adapter) { return _ZylCorlaVirt(adapter)->Parent; }
uint32_t Number(ZYL_ADAPTER *adapter) { return _ZylCorlaVirtGetVirtualFunctionNumber(&adapter->Location); }

// counter picks the entry in the statistics array and wrap the matching wrap count. Each counter
// needs its own wrap slot, or one counter's wraps would be added to another.
void ExtendInto(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t counter, uint32_t wrap) {
  _ZylCorlaExtendCounter(&_ZylCorlaModule(adapter)->statistics[counter], Read(adapter, offset),
                         &_ZylCorlaVirt(adapter)->WrapCounts[wrap]);
}

}  // namespace

// Advisory only: the read and write below print a message for an offset not listed and still make
// the access. What stops an access is the window check.
bool _ZylCorlaVirtIsRegisterAllowed(uint32_t offset) {
  if (offset >= kZylCorlaVirtWindow) return false;
  for (uint16_t allowed : kAllowed)
    if (offset == allowed) return true;
  for (const auto &range : kAllowedRanges)
    if (offset >= range[0] && offset <= range[1]) return true;
  return false;
}

ZYL_STATUS _ZylCorlaVirtReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  // The last offset that passes is 0x3FFC, as 0x3FFC + 4 = 0x4000 is the window's size; 0x3FFD is
  // refused.
  if (!InWindow(offset) || value == nullptr) return ZylStatus(kZylWordInvalidMacRegister);
  if (!_ZylCorlaVirtIsRegisterAllowed(offset)) ZylMaskedDebugPrint(kZylDebugMacRead, "Read of illegal register offset 0x%05x\n", offset);
  *value = ZylReadAdapterMemory32(adapter, adapter->RegisterBase + offset);
  return 0;
}

ZYL_STATUS _ZylCorlaVirtWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (!InWindow(offset)) return ZylStatus(kZylWordInvalidMacRegister);
  if (!_ZylCorlaVirtIsRegisterAllowed(offset)) ZylMaskedDebugPrint(kZylDebugMacWrite, "Write of illegal register offset 0x%05x\n", offset);
  ZylWriteAdapterMemory32(adapter, adapter->RegisterBase + offset, value);
  return 0;
}

ZYL_STATUS _ZylCorlaVirtSetInterrupts(ZYL_ADAPTER *, uint8_t) { return 0; }

// Resets nothing: it reports the current link state if the caller wants it, and the settings
// passed in are ignored.
ZYL_STATUS _ZylCorlaVirtResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *, void *state) {
  if (state != nullptr) (void)ZylGetLinkState(adapter, state);
  return 0;
}

// The link belongs to the physical port, so the parent answers for the VF.
ZYL_STATUS _ZylCorlaVirtGetLinkState(ZYL_ADAPTER *adapter, void *state) { return ZylGetLinkState(Parent(adapter), state); }

ZYL_STATUS _ZylCorlaVirtGetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *capabilities) {
  return ZylGetLinkCapabilities(Parent(adapter), capabilities);
}

uint32_t _ZylCorlaVirtGetMediaType(ZYL_ADAPTER *adapter) { return ZylGetMediaType(Parent(adapter)); }

// Compares the link bit with the state last seen by any VF, so a change is reported once, to
// whichever VF asks first. The reset hook puts the remembered state back to "down".
bool _ZylCorlaVirtCheckLinkStatusChange(ZYL_ADAPTER *adapter) {
  if (!gResetHookSet) gResetHookSet = ZylRegisterResetHook(ForgetLink);
  uint8_t link = (Read(adapter, QUON_STATUS) & QUON_STATUS_LU) != 0;
  bool changed = link != gLastLink;
  gLastLink = link;
  return changed;
}

// The VF's number is the index of its entry among the parent's receive addresses. The answer is 0
// whatever that lookup returns, and a null address is simply skipped.
ZYL_STATUS _ZylCorlaVirtReadAdapterMacAddress(ZYL_ADAPTER *adapter, uint8_t *address) {
  if (address != nullptr) (void)ZylGetReceiveAddress(Parent(adapter), Number(adapter), address, nullptr, nullptr);
  return 0;
}

// Widens a 32-bit counter to 64 bits. If the value was 0xFFFFFFF0 and the register now reads 0x10,
// the reading is lower, so wraps becomes 1 and the value 0x100000010. Two wraps between readings
// would count as one, so the counter must be read often enough.
void _ZylCorlaExtendCounter(uint64_t *value, uint32_t reading, uint32_t *wraps) {
  if (reading < (uint32_t)*value) ++*wraps;
  *value = (uint64_t)*wraps << 32 | reading;
}

// Only an argument of exactly 1 selects a counter; any other value leaves it alone.
ZYL_STATUS _ZylCorlaVirtUpdateStatistics(ZYL_ADAPTER *adapter, uint8_t first, uint8_t second) {
  if (first == 1) ExtendInto(adapter, QUON_VFGPTC, 43, 1);
  if (second == 1) ExtendInto(adapter, QUON_VFGPRC, 42, 0);
  return 0;
}

ZYL_STATUS _ZylCorlaVirtGetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t length) {
  uint64_t *s = _ZylCorlaModule(adapter)->statistics;
  (void)_ZylCorlaVirtUpdateStatistics(adapter, 1, 1);
  // The VF has one reading for both entries of each such pair, so the second is a copy.
  s[29] = s[43];
  s[26] = s[42];
  ExtendInto(adapter, QUON_VFGORC, 40, 2);
  s[30] = s[40];
  ExtendInto(adapter, QUON_VFGOTC, 41, 3);
  s[31] = s[41];
  // Stored as read, without the widening the other counters get, so this entry never exceeds 32
  // bits.
  s[28] = Read(adapter, QUON_VFMPRC);
  // Checked after the update, so a call with no buffer still brings the statistics up to date. A
  // null buffer gives the same status as a short one.
  if (buffer == nullptr || length < kStatisticsBytes) return ZylStatus(kZylWordNotEnoughSpace);
  memcpy(buffer, s, kStatisticsBytes);
  return 0;
}

ZYL_STATUS _ZylCorlaVirtInitializeOffloadCapabilities(ZYL_ADAPTER *adapter) {
  adapter->OffloadCapabilities = kZylCorlaOffloadBase;
  return 0;
}

uint32_t _ZylCorlaVirtGetCapabilityMask(ZYL_ADAPTER *) { return 7; }

int32_t _ZylCorlaVirtGetAdapterModule(ZYL_ADAPTER *) { return 0; }

ZYL_STATUS _ZylCorlaVirtSetupReceiveDefaults(ZYL_ADAPTER *adapter, uint32_t queue) {
  uint32_t size = ZylGetMaxDmaBufferSize();
  if (size > kBufferCap) size = kBufferCap;
  uint32_t at = _ZylCorlaRxBase(queue) + QUON_QUEUE_SRRCTL;
  uint32_t srrctl = Read(adapter, at);
  if (size > 2048) srrctl |= size / 1024;
  ZylCorlaRxQueue *q = _ZylCorlaRxQueue(adapter, queue);
  // A queue without a record is treated as type 1, the only type the VF's setters allow.
  uint32_t type = q != nullptr ? q->DescriptorType : 1;
  // The old header size and descriptor type are cleared before the new type goes in; otherwise the
  // bits of two types would mix.
  srrctl = (srrctl & ~(QUON_SRRCTL_BSIZEHDR_MASK | QUON_SRRCTL_DESCTYPE_MASK)) |
           (type & 3) << QUON_SRRCTL_DESCTYPE_SHIFT | QUON_SRRCTL_DROP_EN;
  Write(adapter, at, srrctl);
  ZylMaskedDebugPrint(kDebugSrrctl, "Wrote 0x%08x to the SRRCTL%d\n", srrctl, queue);
  // VMOLR lies above the VF's window: the access is refused, as on the hardware.
  uint32_t vmolr = 0;
  (void)_ZylCorlaVirtReadMacRegister32(adapter, QUON_VMOLR0 + 4 * queue, &vmolr);
  vmolr |= QUON_VMOLR_DEFAULTS;
  (void)_ZylCorlaVirtWriteMacRegister32(adapter, QUON_VMOLR0 + 4 * queue, vmolr);
  ZylMaskedDebugPrint(kZylDebugHardware, "Wrote 0x%08x to the VMOLR\n", vmolr);
  return 0;
}

// Enabling takes both functions: the parent must let this VF transmit and have its own transmitter
// on, then the VF enables queue 0. Disabling clears the VF's queues only and leaves the parent's
// registers, which other functions share, as they are.
ZYL_STATUS _ZylCorlaVirtSetTransmitUnit(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (enable) {
    ZYL_ADAPTER *parent = Parent(adapter);
    // One bit per VF: VF 3 sets 0x8 and keeps the bits of the others.
    ZylWriteMacRegister32(parent, QUON_VFTE, ZylGetMacRegister32(parent, QUON_VFTE) | 1u << Number(adapter));
    uint32_t tctl = ZylGetMacRegister32(parent, QUON_TCTL);
    if ((tctl & QUON_TCTL_EN) == 0) ZylWriteMacRegister32(parent, QUON_TCTL, tctl | QUON_TCTL_EN);
    Change(adapter, _ZylCorlaTxBase(0) + QUON_QUEUE_CONTROL, QUON_TXDCTL_QUEUE_ENABLE, 0);
  } else {
    uint32_t count = ZylGetTransmitQueueCount(adapter);
    for (uint32_t q = 0; q < count; ++q)
      Change(adapter, _ZylCorlaTxBase(q) + QUON_QUEUE_CONTROL, 0, QUON_TXDCTL_QUEUE_ENABLE);
  }
  return 0;
}

ZYL_STATUS _ZylCorlaVirtSetReceiveUnit(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (enable) {
    uint32_t control = _ZylCorlaRxBase(0) + QUON_QUEUE_CONTROL;
    // Turned off and on again so that the queue starts afresh before head and tail are written.
    Change(adapter, control, 0, QUON_TXDCTL_QUEUE_ENABLE);
    Change(adapter, control, QUON_TXDCTL_QUEUE_ENABLE, 0);
    // Frames written back and not yet read stay the software's: the device
    // goes on after them and stops before the descriptor given back last.
    // Right after set-up that is head 0 and the tail at count - 1.
    ZylCorlaRxQueue *q = _ZylCorlaRxQueue(adapter, 0);
    uint32_t head = 0, tail = 0;
    // Without a ring both stay 0; the test also keeps the remainder below from dividing by zero.
    if (q != nullptr && q->Count != 0) {
      // With 512 descriptors, NextToClean at 510 and 5 frames waiting, the head is (510 + 5) % 512
      // = 3.
      head = (q->NextToClean + _ZylCorlaCountDoneReceiveDescriptors(q, q->Count - 1)) % q->Count;
      tail = _ZylCorlaLastGivenReceiveDescriptor(q);
    }
    Write(adapter, _ZylCorlaRxBase(0) + QUON_QUEUE_HEAD, head);
    Write(adapter, _ZylCorlaRxBase(0) + QUON_QUEUE_TAIL, tail);
    ZYL_ADAPTER *parent = Parent(adapter);
    ZylWriteMacRegister32(parent, QUON_VFRE, ZylGetMacRegister32(parent, QUON_VFRE) | 1u << Number(adapter));
    uint32_t rctl = ZylGetMacRegister32(parent, QUON_RCTL);
    // The parent's receive control is shared, so bits are only added and never taken away.
    if ((rctl & kPfRctlVf) != kPfRctlVf) ZylWriteMacRegister32(parent, QUON_RCTL, rctl | kPfRctlVf);
  } else {
    uint32_t count = ZylGetReceiveQueueCount(adapter);
    for (uint32_t q = 0; q < count; ++q)
      Change(adapter, _ZylCorlaRxBase(q) + QUON_QUEUE_CONTROL, 0, QUON_TXDCTL_QUEUE_ENABLE);
  }
  return 0;
}

bool _ZylCorlaVirtIsQueueEnabled(ZYL_ADAPTER *adapter, uint32_t queue, uint8_t transmit) {
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  // Checked first, so that no register is read for a queue the VF does not have.
  if (queue >= (transmit ? m->tx_queue_count : m->rx_queue_count)) return false;
  uint32_t at = transmit ? _ZylCorlaTxBase(queue) + QUON_QUEUE_CONTROL : _ZylCorlaRxBase(queue) + QUON_QUEUE_CONTROL;
  return (Read(adapter, at) & QUON_TXDCTL_QUEUE_ENABLE) != 0;
}

// Whatever type is asked for, every queue ends up with type 1; another request is reported in the
// debug output and still returns 0.
ZYL_STATUS _ZylCorlaVirtSetTxDescriptorType(ZYL_ADAPTER *adapter, uint32_t type) {
  if (type != 1)
    ZylMaskedDebugPrint(kZylDebugHardware, "_ZylCorlaVirtSetTxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                        type);
  for (uint32_t q = 0; q < _ZylCorlaModule(adapter)->tx_queue_count; ++q) {
    ZylCorlaTxQueue *record = _ZylCorlaTxQueue(adapter, q);
    if (record == nullptr || record->DescriptorType == 1) continue;
    ZylMaskedDebugPrint(kZylDebugHardware, "Setting TX descriptor type %d\n", 1);
    record->DescriptorType = 1;
  }
  return 0;
}

ZYL_STATUS _ZylCorlaVirtSetRxDescriptorType(ZYL_ADAPTER *adapter, uint32_t type) {
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  // Remembered because setting up a queue's receive control may move the current queue; it is put
  // back at the end.
  uint32_t current = m->current_rx_queue;
  if (type != 1)
    ZylMaskedDebugPrint(kZylDebugHardware, "_ZylCorlaVirtSetRxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                        type);
  for (uint32_t q = 0; q < m->rx_queue_count; ++q) {
    ZylCorlaRxQueue *record = _ZylCorlaRxQueue(adapter, q);
    if (record == nullptr || record->DescriptorType == 1) continue;
    record->DescriptorType = 1;
    // Only a queue that already has a ring needs its register rewritten; the others pick up the
    // type when they are set up.
    if (record->Ring != nullptr) (void)_ZylCorlaSetupReceiveControl(adapter, q);
  }
  if (m->current_rx_queue != current) (void)ZylSetCurrentReceiveQueue(adapter, current);
  return 0;
}

// Sends the message, then waits for the PF to acknowledge it. A null record, a failed write and a
// missing acknowledgement all give the timeout status.
ZYL_STATUS _ZylCorlaVirtWriteMailbox(ZYL_ADAPTER *adapter, void *record) {
  auto *m = (MailboxMessage *)record;
  quon_hw *hw = _ZylCorlaHw(adapter);
  if (m == nullptr || quon_write_mbx(hw, m->Words, m->Length, 0) != QUON_SUCCESS) return TimeoutError();
  for (uint32_t i = 0; i < kMailboxAckChecks; ++i) {
    if (quon_check_for_ack(hw, 0) == QUON_SUCCESS) return 0;
    ZylDelayMilliseconds(5);
  }
  return TimeoutError();
}

// Polls until the PF has sent something, then reads Length words into the caller's record. Length
// is not changed, so the caller does not learn how long the message was.
ZYL_STATUS _ZylCorlaVirtReadMailbox(ZYL_ADAPTER *adapter, void *record) {
  auto *m = (MailboxMessage *)record;
  quon_hw *hw = _ZylCorlaHw(adapter);
  if (m == nullptr) return TimeoutError();
  for (uint32_t i = 0; i < kMailboxMessageChecks; ++i) {
    if (quon_check_for_msg(hw, 0) == QUON_SUCCESS) {
      // A message seen but not read leaves the caller's buffer without it.
      return quon_read_mbx(hw, m->Words, m->Length, 0) == QUON_SUCCESS ? 0 : TimeoutError();
    }
    ZylDelayMilliseconds(1);
  }
  return TimeoutError();
}

namespace {

void SelectIndirect(ZYL_ADAPTER *adapter, uint32_t reg) {
  // For reg 0x10 of VF 2 this writes 0x40 | 0x20000 | QUON_VF_INDIRECT_GO. reg must stay below
  // 0x4000, or its shifted bits would run into the VF number.
  ZylWriteMacRegister32(Parent(adapter), QUON_VF_INDIRECT_CONTROL,
                        reg << 2 | Number(adapter) << 16 | QUON_VF_INDIRECT_GO);
}

}  // namespace

// Select, data, then control back to 0, in that order. The pair of registers belongs to the parent
// and is shared by its VFs, so two such sequences must not interleave.
ZYL_STATUS _ZylCorlaVirtWriteIndirectRegister(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t value) {
  SelectIndirect(adapter, reg);
  ZylWriteMacRegister32(Parent(adapter), QUON_VF_INDIRECT_DATA, value);
  ZylWriteMacRegister32(Parent(adapter), QUON_VF_INDIRECT_CONTROL, 0);
  return 0;
}

ZYL_STATUS _ZylCorlaVirtReadIndirectRegister(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t *value) {
  SelectIndirect(adapter, reg);
  uint32_t read = ZylGetMacRegister32(Parent(adapter), QUON_VF_INDIRECT_DATA);
  // The data register is read even if the caller wants no value, and the selection is dropped
  // either way.
  if (value != nullptr) *value = read;
  ZylWriteMacRegister32(Parent(adapter), QUON_VF_INDIRECT_CONTROL, 0);
  return 0;
}
