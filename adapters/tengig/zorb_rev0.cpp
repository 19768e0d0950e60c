// Revision 0 of the first generation keeps every descriptor of a ring as the
// complement of its value: its own forms of the operations that write or
// read descriptors.
#include "adapters/tengig/zorb_data.h"

namespace {


// Clears before it sets, so a bit named in both masks ends up set. Bits in neither keep their
// value.
void Modify(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t clear, uint32_t set) {
  (void)ZylWriteMacRegister32(adapter, offset, (ZylGetMacRegister32(adapter, offset) & ~clear) | set);
}

// Waits as the general form does, complementing the last descriptor back
// in place before its done bit is tested.
ZYL_STATUS _ZylZorbGorsiRev0WaitForTransmit(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t polls) {
  return _ZylZorbWaitForTransmit(adapter, queue, polls, true);
}

ZYL_STATUS _ZylZorbGorsiRev0TransmitDataAndWait(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                               uint32_t polls, void *flags) {
  // The send goes through the adapter's slot. If it fails, its status is returned at once, as
  // there is nothing to wait for.
  ZYL_STATUS status = ZylCallSlot<kZylSlotTransmitData>(adapter, queue, data, length, flags);
  return status != 0 ? status : _ZylZorbGorsiRev0WaitForTransmit(adapter, queue, polls);
}

ZYL_STATUS _ZylZorbGorsiRev0TransmitDataAndDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                     void *descriptor, void *) {
  return ZylZorbSendDescriptor(adapter, queue, data, length, descriptor, true);
}

ZYL_STATUS _ZylZorbGorsiRev0TransmitDescriptorCountOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *count) {
  ZylMaskedDebugPrint(kZylDebugPacket, "In _ZylZorbGorsiRev0TransmitDescriptorCountOnQueue function\n");
  return ZylZorbCountFreeDescriptors(adapter, queue, count, true);
}

ZYL_STATUS _ZylZorbGorsiRev0ReceiveDataAndDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length, void *descriptor,
                   void *flags) {
  // The true argument also leaves out the security, RSS and EtherType flags and the
  // PacketBufferSize limit.
  return ZylZorbReceive(adapter, queue, buffer, length, descriptor, flags, true);
}

ZYL_STATUS _ZylZorbGorsiRev0SetMultipleQueueMode(ZYL_ADAPTER *adapter, uint8_t on) {
  if (on != 0) {
    // Turning the mode off does not set these two bits again; _ZylZorbSetupReceiveBufferControl
    // does when a receive queue is next programmed.
    Modify(adapter, ZORB_FCTRL, (ZORB_FCTRL_MPE | ZORB_FCTRL_UPE), 0);
    // VMDQ is in both masks: the field is cleared whole, then only that bit is set.
    Modify(adapter, ZORB_MRQC_GORSI, ZORB_MRQC_GORSI_VMDQ | ZORB_MRQC_GORSI_SECOND, ZORB_MRQC_GORSI_VMDQ);
    Modify(adapter, ZORB_RDRXCTL, 0, ZORB_RDRXCTL_MVMEN);
  } else {
    Modify(adapter, ZORB_MRQC_GORSI, ZORB_MRQC_GORSI_VMDQ, 0);
    Modify(adapter, ZORB_RDRXCTL, ZORB_RDRXCTL_MVMEN, 0);
  }
  return 0;
}

}  // namespace

ZYL_STATUS _ZylZorbGorsiRev0SetupReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylZorbRxQueue *q = ZylZorbStartReceiveQueue(adapter, queue);
  // Null means the queue is out of range or has no ring or buffers yet.
  if (q == nullptr) return ZylStatusResourceUnavailable();
  for (uint32_t i = 0; i < q->DescriptorCount; ++i) {
    ZylZorbDescriptor d = {};
    ZylZorbSetQword0(&d, q->BufferPhysical[i]);
    if (q->DescriptorType == kZorbDescriptorAdvanced) {
      d.Dword[2] = (uint32_t)q->BufferPhysical[i];
      d.Dword[3] = (uint32_t)(q->BufferPhysical[i] >> 32);
    }
    // Comes after every field is filled in, so that the whole descriptor is inverted: a buffer at
    // 0x12345000 is stored as low dword EDCBAFFF and high dword FFFFFFFF.
    ZylZorbComplement(&d);
    ZylZorbWriteDescriptor(q->Ring, i, &d);
    q->History[i] = ZylZorbDescriptor{};
  }
  // Last, because it enables the queue and moves the tail to the final descriptor; the ring must
  // already hold valid complemented entries.
  _ZylZorbProgramReceiveQueue(adapter, q, queue);
  return 0;
}

// Must run after the general slot setters, as _ZylZorbSetDataSlots does, or they would put the
// plain forms back. Receive set-up has no slot here: _ZylZorbSetupReceiveQueue checks for revision
// 0 itself.
void _ZylZorbSetRev0Slots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->TransmitDataAndWait = _ZylZorbGorsiRev0TransmitDataAndWait;
  t->TransmitDataAndDescriptor = _ZylZorbGorsiRev0TransmitDataAndDescriptor;
  t->GetTransmitDescriptorCountOnQueue = _ZylZorbGorsiRev0TransmitDescriptorCountOnQueue;
  t->ReceiveDataAndDescriptor = _ZylZorbGorsiRev0ReceiveDataAndDescriptor;
  t->CheckCompletions = _ZylZorbGorsiRev0CheckCompletions;
  t->SetMultipleQueueMode = _ZylZorbGorsiRev0SetMultipleQueueMode;
}
