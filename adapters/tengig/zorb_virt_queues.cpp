// A virtual function's queues: the registers of its transmit and receive
// queues in its own offset space, the units, the queue selection and the
// advanced descriptors it always uses.
#include <string.h>

#include "adapters/tengig/shared/zorb_vf.h"
#include "adapters/tengig/zorb_virt.h"

namespace {

// Switches a virtual function's transmit and receive queues on and off and programs their rings.
// _ZylZorbVirtSetQueueSlots puts the handlers into the adapter's Operations table. Selecting a
// queue there stores it as the current one and allocates its ring if it has none. Queue registers
// are reached through the function's own adapter, but the transmit and receive master switches and
// the VMOLR register belong to the physical function and go through Parent, so the parent pointer
// must be set before these handlers run. Queues switched here are reported through
// ZylZorbNoteQueueTurnedOn and ZylZorbNoteQueueTurnedOff, which keeps that record in step with the
// enable bits.
constexpr uint32_t kEnablePolls = 500;
constexpr uint32_t kKilobyte = 1024;
// Stands in for a configured buffer size that is not a whole number of kilobytes, since the size
// field counts in kilobytes.
constexpr uint32_t kFallbackBuffer = 2048;
constexpr uint32_t kHeadWriteBackMethod = 4;
constexpr uint32_t kAdvanced = 1;
// Parent registers that get all ones when the receive unit goes on. They are written whole,
// without a read first, so whatever they held is replaced.
constexpr uint32_t kClearAllCounters[] = {ZORB_PFVFRE(0), ZORB_PFVFRE(1), ZORB_PFVFTE(0), ZORB_PFVFTE(1)};

ZYL_ADAPTER *Parent(ZYL_ADAPTER *adapter) { return ZylZorbVirt(adapter)->Parent; }
uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) { return ZylGetMacRegister32(adapter, offset); }
void Write(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) { (void)ZylWriteMacRegister32(adapter, offset, value); }
// A read followed by a write, not one atomic step: a change made to the same register in between
// is lost.
void SetBits(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits) { Write(adapter, offset, Read(adapter, offset) | bits); }
void ClearBits(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits) {
  Write(adapter, offset, Read(adapter, offset) & ~bits);
}

// Sets the enable bit of a queue and waits (up to 500 ms) until it reads
// back; a queue that was off is noted as this function's.
bool EnableAndWait(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit) {
  const uint32_t control = transmit ? ZORB_VFTXQ(ZORB_QUEUE_DCTL, queue) : ZORB_VFRXQ(ZORB_QUEUE_DCTL, queue);
  // The state before the write is kept because the note below must tell a queue that was already
  // running from one turned on here.
  const uint32_t before = Read(adapter, control);
  Write(adapter, control, before | ZORB_XDCTL_ENABLE);
  ZylZorbNoteQueueTurnedOn(adapter, queue, transmit, (before & ZORB_XDCTL_ENABLE) != 0);
  for (uint32_t i = 0; i < kEnablePolls; ++i) {
    if ((Read(adapter, control) & ZORB_XDCTL_ENABLE) != 0) return true;
    ZylDelayMilliseconds(1);
  }
  // On a timeout the enable bit stays written and the queue stays noted; the caller just learns
  // that the bit did not read back.
  return false;
}

// A queue past the function's four would name a register of the parent
// outside the function's queue block.
bool _ZylZorbVirtIsQueueEnabled(ZYL_ADAPTER *adapter, uint32_t queue, uint8_t transmit) {
  if (queue >= ZORB_VF_QUEUES) return false;
  uint32_t control = transmit ? ZORB_VFTXQ(ZORB_QUEUE_DCTL, queue) : ZORB_VFRXQ(ZORB_QUEUE_DCTL, queue);
  return (Read(adapter, control) & ZORB_XDCTL_ENABLE) != 0;
}

// Switching on raises the parent's transmit DMA enable and then queue 0 alone; other queues go on
// when they are selected. Switching off walks all the function's transmit queues but leaves the
// parent's enable set, because that bit is not this function's own.
ZYL_STATUS _ZylZorbVirtSetTransmitUnit(ZYL_ADAPTER *adapter, uint8_t on) {
  if (on) {
    SetBits(Parent(adapter), ZORB_DMATXCTL, ZORB_DMATXCTL_TE);
    // A queue that does not come up is traced, not reported: the caller still gets 0.
    if (!EnableAndWait(adapter, 0, true))
      ZylMaskedDebugPrint(kZylDebugSetup, "Unable to Set Transmit Path\n");
    return 0;
  }
  uint32_t count = ZylGetTransmitQueueCount(adapter);
  for (uint32_t q = 0; q < count; ++q) {
    // The register is touched just for queues that read as enabled, while the note below is made
    // for every queue in the count.
    if (_ZylZorbVirtIsQueueEnabled(adapter, q, 1)) ClearBits(adapter, ZORB_VFTXQ(ZORB_QUEUE_DCTL, q), ZORB_XDCTL_ENABLE);
    ZylZorbNoteQueueTurnedOff(adapter, q, true);
  }
  return 0;
}

// Switching on concerns the currently selected receive queue; switching off clears the enable bit
// of all the function's receive queues. The parent's RXCTRL is left as it is when switching off.
ZYL_STATUS _ZylZorbVirtSetReceiveUnit(ZYL_ADAPTER *adapter, uint8_t on) {
  ZYL_ADAPTER *parent = Parent(adapter);
  uint32_t rxctrl = Read(parent, ZORB_RXCTRL);
  if (!on) {
    uint32_t count = ZylGetReceiveQueueCount(adapter);
    for (uint32_t q = 0; q < count; ++q) {
      ClearBits(adapter, ZORB_VFRXQ(ZORB_QUEUE_DCTL, q), ZORB_XDCTL_ENABLE);
      ZylZorbNoteQueueTurnedOff(adapter, q, false);
    }
    return 0;
  }
  uint32_t q = ZylZorbInterface(adapter)->CurrentReceiveQueue;
  for (uint32_t reg : kClearAllCounters) Write(parent, reg, 0xFFFFFFFF);
  (void)EnableAndWait(adapter, q, false);
  // The tail is written after the enable, and skipped for a queue without descriptors, which has
  // no position to hand over.
  ZylZorbRxQueue *rx = ZylZorbRxQueueOf(adapter, q);
  // As the physical function's: frames not read yet stay the software's.
  if (rx != nullptr && rx->DescriptorCount != 0) Write(adapter, ZORB_VFRXQ(ZORB_QUEUE_TAIL, q), ZylZorbReceiveTail(rx));
  // Uses the value read on entry and writes just when receive is off, so a parent that is already
  // receiving is not disturbed.
  if ((rxctrl & ZORB_RXCTRL_RXEN) == 0) Write(parent, ZORB_RXCTRL, rxctrl | ZORB_RXCTRL_RXEN);
  uint32_t rdrxctl = Read(parent, ZORB_RDRXCTL);
  if ((rdrxctl & ZORB_RDRXCTL_DMAIDONE) == 0) Write(parent, ZORB_RDRXCTL, rdrxctl | ZORB_RDRXCTL_BIT12);
  return 0;
}

ZYL_STATUS _ZylZorbVirtSetCurrentTransmitQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, queue);
  if (q == nullptr) return kZylInvalidParameter;
  // The selection is stored before the allocation, whose call carries no queue number.
  module->CurrentTransmitQueue = queue;
  ZYL_STATUS status = kZylInvalidParameter;
  if (q->Ring == nullptr) {
    status = _ZylZorbTransmitResources(adapter, kZorbDefaultAmount, nullptr);
    if (status == 0) (void)_ZylZorbResetTransmitQueue(adapter, q, queue);
  } else if (!ZylZorbTxRegistersNameRing(adapter, q, queue)) {
    // A ring allocated after a free, whose registers the free cleared.
    (void)_ZylZorbResetTransmitQueue(adapter, q, queue);
  }
  // Covers a queue whose ring was ready but which had been switched off. The bit is set without
  // waiting for it to read back, unlike EnableAndWait, and the note passes false because the check
  // just found the queue off.
  if (!ZylIsQueueEnabled(adapter, queue, 1)) {
    SetBits(adapter, ZORB_VFTXQ(ZORB_QUEUE_DCTL, queue), ZORB_XDCTL_ENABLE);
    ZylZorbNoteQueueTurnedOn(adapter, queue, true, false);
  }
  return status;
}

ZYL_STATUS _ZylZorbVirtSetCurrentReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZYL_STATUS status = ZylStatus(kZylWordAdapterHandleInvalid);
  ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, queue);
  if (q == nullptr) return status;
  ZylZorbInterface(adapter)->CurrentReceiveQueue = queue;
  if (q->Ring != nullptr) return status;
  // Unlike the transmit side, the queue number is passed along here, and a new ring is programmed
  // by the full receive setup, which also enables the queue.
  status = ZylZorbAllocateReceiveResources(adapter, kZorbDefaultAmount, queue);
  if (status == 0) (void)_ZylZorbVirtSetupReceiveQueue(adapter, queue);
  return status;
}

// The requested type affects the trace alone: whatever is asked for, existing queues end up with
// the advanced type and the call returns 0.
ZYL_STATUS _ZylZorbVirtSetTxDescriptorType(ZYL_ADAPTER *adapter, uint32_t type) {
  if (type != kAdvanced)
    ZylMaskedDebugPrint(kZylDebugHardware, "_ZylZorbVirtSetTxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                        (int)type);
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  for (uint32_t i = 0; i < module->TransmitQueueCount; ++i) {
    ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, i);
    if (q == nullptr || q->DescriptorType == kAdvanced) continue;
    q->DescriptorType = kAdvanced;
    ZylMaskedDebugPrint(kZylDebugHardware, "Setting TX descriptor type %d\n", (int)kAdvanced);
  }
  return 0;
}

ZYL_STATUS _ZylZorbVirtSetRxDescriptorType(ZYL_ADAPTER *adapter, uint32_t type) {
  if (type != kAdvanced)
    ZylMaskedDebugPrint(kZylDebugHardware, "_ZylZorbVirtSetRxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                        (int)type);
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  for (uint32_t i = 0; i < module->ReceiveQueueCount; ++i) {
    ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, i);
    if (q == nullptr || q->DescriptorType == kAdvanced) continue;
    q->DescriptorType = kAdvanced;
    // The descriptor type is also a field of the queue's SRRCTL, so a queue with a ring must have
    // that register rewritten. One without a ring gets it later from
    // _ZylZorbVirtSetupReceiveQueue.
    if (q->Ring != nullptr) (void)_ZylZorbVirtSetupSplitReceive(adapter, i);
  }
  return 0;
}

}  // namespace

// Points the queue's registers at its ring and leaves the ring empty, head and tail both 0. It
// needs an allocated ring and fails with a resource status otherwise.
ZYL_STATUS _ZylZorbVirtSetupTransmitQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, queue);
  if (q == nullptr || q->Ring == nullptr) return ZylStatusResourceUnavailable();
  // The parent's start may have left this queue running on its own ring.
  if (!ZylZorbReadyQueueForRing(adapter, queue, true)) return ZylStatusResourceUnavailable();
  // The 64-bit bus address is split over two registers: 0x123456000 gives 0x23456000 here and 0x1
  // in the next. The length register takes bytes, not descriptors.
  Write(adapter, ZORB_VFTXQ(ZORB_QUEUE_BAL, queue), (uint32_t)q->RingPhysical);
  Write(adapter, ZORB_VFTXQ(ZORB_QUEUE_BAH, queue), (uint32_t)(q->RingPhysical >> 32));
  Write(adapter, ZORB_VFTXQ(ZORB_QUEUE_LEN, queue), q->DescriptorCount * kZorbDescriptorBytes);
  // The register offsets are kept in the queue record, so code that moves head or tail need not
  // know that this queue lies in the virtual function's offset space.
  q->HeadRegister = ZORB_VFTXQ(ZORB_QUEUE_HEAD, queue);
  q->TailRegister = ZORB_VFTXQ(ZORB_QUEUE_TAIL, queue);
  Write(adapter, q->HeadRegister, 0);
  Write(adapter, q->TailRegister, 0);
  if (ZylGetResourceCalculationMethod(adapter, 1) == kHeadWriteBackMethod && q->HeadWriteBack != nullptr) {
    ZylMaskedDebugPrint(kZylDebugSetup, "Turning on head write-back feature.\n");
    // The word from before a restart would count descriptors never sent.
    *q->HeadWriteBack = 0;
    // The enable flag shares the low register with the address, so the write-back word must be
    // aligned enough to leave that bit clear.
    uint32_t low = (uint32_t)q->HeadWriteBackPhysical | ZORB_QUEUE_WB_ENABLE;
    uint32_t high = (uint32_t)(q->HeadWriteBackPhysical >> 32);
    Write(adapter, ZORB_VFTXQ(ZORB_QUEUE_WB_LOW, queue), low);
    Write(adapter, ZORB_VFTXQ(ZORB_QUEUE_WB_HIGH, queue), high);
    ZylMaskedDebugPrint(kZylDebugSetup, "Wrote 0x%08X'0x%08X to VFTDWBAH'VFTDWBAL \n", high, low);
  }
  return 0;
}

// Writes the queue's buffer size and descriptor type, then the receive switches of the function's
// pool in the parent. The rest of SRRCTL is kept, but the header size and drop fields are cleared
// and left at zero.
ZYL_STATUS _ZylZorbVirtSetupSplitReceive(ZYL_ADAPTER *adapter, uint32_t queue) {
  uint32_t size = ZylZorbBufferSize();
  // A size of 4096 stays and becomes 4 in the register; 3000 is no multiple of 1024, so 2048 is
  // used and becomes 2.
  if (size % kKilobyte != 0) size = kFallbackBuffer;
  ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, queue);
  uint32_t type = q != nullptr ? q->DescriptorType : kAdvanced;
  uint32_t at = ZORB_VFRXQ(ZORB_QUEUE_SRRCTL, queue);
  uint32_t value = Read(adapter, at);
  value = (value & ~(ZORB_SRRCTL_BSIZEPKT_MASK | ZORB_SRRCTL_BSIZEHDR_MASK | ZORB_SRRCTL_DROP_MASK |
                     ZORB_SRRCTL_DESCTYPE_MASK)) |
          ((size / kKilobyte) & ZORB_SRRCTL_BSIZEPKT_MASK) |
          ((type << ZORB_SRRCTL_DESCTYPE_SHIFT) & ZORB_SRRCTL_DESCTYPE_MASK);
  Write(adapter, at, value);
  ZylMaskedDebugPrint(kZylDebugHardware, "Wrote 0x%08x to the VF SRRCTL%d\n", value, (int)queue);
  ZYL_ADAPTER *parent = Parent(adapter);
  // The parent has one such register per function: VfNumber 19 gives index 3. Bits are added and
  // none removed, so repeating this for each queue of the function changes nothing further.
  uint32_t vmolr = ZORB_VMOLR(ZylZorbVfIndex(adapter));
  uint32_t pool = Read(parent, vmolr) | (ZORB_VMOLR_AUPE | ZORB_VMOLR_BAM | ZORB_VMOLR_MPE);
  Write(parent, vmolr, pool);
  ZylMaskedDebugPrint(kZylDebugHardware, "Wrote 0x%08x to the VMOLR\n", pool);
  return 0;
}

// Refills the whole ring with the queue's buffers and restarts it from descriptor 0. Ring and
// buffers must both be allocated, with at least one descriptor, because the tail is the count less
// one.
ZYL_STATUS _ZylZorbVirtSetupReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, queue);
  if (q == nullptr || q->Ring == nullptr || q->Buffers == nullptr) return ZylStatusResourceUnavailable();
  // The queue goes on before it is named: it must not go on, or stay on,
  // over a ring the parent named.
  if (!ZylZorbReadyQueueForRing(adapter, queue, false)) return ZylStatusResourceUnavailable();
  q->TailRegister = ZORB_VFRXQ(ZORB_QUEUE_TAIL, queue);
  q->HeadRegister = ZORB_VFRXQ(ZORB_QUEUE_HEAD, queue);
  q->Next = 0;
  q->DescriptorType = kAdvanced;
  for (uint32_t i = 0; i < q->DescriptorCount; ++i) {
    ZylZorbDescriptor d = {};
    // Both halves of the descriptor get the same buffer address, and the history entry is cleared
    // so that nothing from an earlier use of the slot remains.
    ZylZorbSetQword0(&d, q->BufferPhysical[i]);
    d.Dword[2] = (uint32_t)q->BufferPhysical[i];
    d.Dword[3] = (uint32_t)(q->BufferPhysical[i] >> 32);
    ZylZorbWriteDescriptor(q->Ring, i, &d);
    memset(&q->History[i], 0, sizeof(q->History[i]));
  }
  (void)EnableAndWait(adapter, queue, false);
  (void)_ZylZorbVirtSetupSplitReceive(adapter, queue);
  Write(adapter, ZORB_VFRXQ(ZORB_QUEUE_BAL, queue), (uint32_t)q->RingPhysical);
  Write(adapter, ZORB_VFRXQ(ZORB_QUEUE_BAH, queue), (uint32_t)(q->RingPhysical >> 32));
  Write(adapter, ZORB_VFRXQ(ZORB_QUEUE_LEN, queue), q->DescriptorCount * kZorbDescriptorBytes);
  Write(adapter, q->HeadRegister, 0);
  // The tail names the last descriptor, not one past it: with 512 descriptors it is 511. Head and
  // tail would be equal if all were handed over, and equal means empty.
  Write(adapter, q->TailRegister, q->DescriptorCount - 1);
  q->Next = 0;
  return 0;
}

// The handlers above are local to this file, so the table is how other code reaches them. The ring
// setup functions are not slots; they are called directly.
void _ZylZorbVirtSetQueueSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->SetTransmitUnit = _ZylZorbVirtSetTransmitUnit;
  t->SetReceiveUnit = _ZylZorbVirtSetReceiveUnit;
  t->SetRxDescriptorType = _ZylZorbVirtSetRxDescriptorType;
  t->SetTxDescriptorType = _ZylZorbVirtSetTxDescriptorType;
  t->SetCurrentTransmitQueue = _ZylZorbVirtSetCurrentTransmitQueue;
  t->SetCurrentReceiveQueue = _ZylZorbVirtSetCurrentReceiveQueue;
  t->IsQueueEnabled = _ZylZorbVirtIsQueueEnabled;
}
