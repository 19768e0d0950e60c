// The 10-gigabit module's test traffic: the queue records kept in the
// layer's queue-information records, the registers of the rings and the
// functions shared by the start, the rings, transmit and receive.
#pragma once

#include "adapters/tengig/zorb_i.h"
#include "src/devicegen_i.h"

// ------------------------------------------------------------ descriptors
constexpr uint32_t kZorbDescriptorBytes = 16;
constexpr uint32_t kZorbDescriptorClass = 3;  // the layer's 16-byte descriptor class
constexpr uint32_t kZorbDescriptorLegacy = 0;
constexpr uint32_t kZorbDescriptorAdvanced = 1;
constexpr uint32_t kZorbTxLegacyCommand = 0x0A000000;   // insert FCS, report status
constexpr uint32_t kZorbTxAdvancedCommand = 0x2A300000;  // data type, extended, insert FCS, report status
constexpr uint32_t kZorbTxEndOfPacket = 1u << 24;
constexpr uint32_t kZorbTxVlan = 1u << 30;
constexpr uint32_t kZorbTxClassMask = 0x20F00000;
constexpr uint32_t kZorbTxClassContext = 0x20200000;
constexpr uint32_t kZorbTxClassAdvanced = 0x20300000;
constexpr uint32_t kZorbTxTypeShift = 20;
constexpr uint32_t kZorbTxTypeContext = 2;
constexpr uint32_t kZorbTxTypeMask = 0xF;  // dword 2 bits 23:20
constexpr uint32_t kZorbTxPayloadShift = 14;
// Offload bits of an advanced data descriptor: dword 2, then dword 3.
constexpr uint32_t kZorbTxMacsec = 1u << 18;
constexpr uint32_t kZorbTxTimeStamp = 1u << 19;
constexpr uint32_t kZorbTxInsertFcs = 1u << 25;
constexpr uint32_t kZorbTxSegment = 1u << 31;
constexpr uint32_t kZorbTxCheckContext = 1u << 7;
constexpr uint32_t kZorbTxIpChecksum = 1u << 8;
constexpr uint32_t kZorbTxL4Checksum = 1u << 9;
constexpr uint32_t kZorbTxIpsec = 1u << 10;
// The context descriptor sent ahead of it: header lengths in dword 0 (IP in
// bits 8:0, MAC from bit 9), the kind of frame in dword 2, the L4 header
// length and the segment size in dword 3.
constexpr uint32_t kZorbContextIpLengthMask = 0x1FF;
constexpr uint32_t kZorbContextMacLengthShift = 9;
constexpr uint32_t kZorbContextFcoeMacLength = 28u << kZorbContextMacLengthShift;
constexpr uint32_t kZorbContextFcoeFlags = (1u << 10) | (1u << 12) | (1u << 14);  // dword 1 of an FCoE context
constexpr uint32_t kZorbContextIpv4 = 1u << 10;
constexpr uint32_t kZorbContextTcp = 1u << 11;
constexpr uint32_t kZorbContextSctp = 1u << 12;
constexpr uint32_t kZorbContextEsp = 1u << 13;
constexpr uint32_t kZorbContextEncrypt = 1u << 14;
constexpr uint32_t kZorbContextFcoe = 1u << 15;
constexpr uint32_t kZorbContextL4LengthShift = 8;
constexpr uint32_t kZorbContextMssShift = 16;
constexpr uint32_t kZorbDone = 1u << 0;
// Status the controller writes back into dword 3: bits 3:0 of an advanced
// transmit descriptor, bits 7:0 of a legacy one (bit 0 done either way).
constexpr uint32_t kZorbTxAdvancedStatusMask = 0xF;
constexpr uint32_t kZorbTxLegacyStatusMask = 0xFF;
constexpr uint32_t kZorbLegacyVlanTagMask = 0xFFFF0000;  // legacy descriptors' dword 3, the flags' upper half
constexpr uint32_t kZorbLengthMask = 0xFFFF;

struct ZylZorbDescriptor {
  uint32_t Dword[4];  // dwords 0-3, little-endian in memory
};
static_assert(sizeof(ZylZorbDescriptor) == kZorbDescriptorBytes, "descriptor size");

// Revision 0 of the first generation keeps its descriptors inverted; one
// whose buffer address starts with 0xFF is read as such.
inline bool ZylZorbIsComplemented(const ZylZorbDescriptor *d) { return (d->Dword[1] >> 24) == 0xFF; }
inline void ZylZorbComplement(ZylZorbDescriptor *d) {
  for (uint32_t &w : d->Dword) w = ~w;
}

// ------------------------------------------------------------ queue records
constexpr uint32_t kZorbNoBuffer = 0xFFFFFFFF;
// The buffer index of a descriptor loaded but not handed over yet: its done
// bit is the load's, not the controller's, so its buffer still holds a
// frame to send. The hand-over takes the mark off.
constexpr uint32_t kZorbLoadedBuffer = 0x80000000;
constexpr uint32_t kZorbDefaultAmount = 0xFFFFFFFF;

// The layer's two layouts of a queue record, kept in its queue-information
// records and handed out whole by the queue-information slots.
struct ZylZorbTxQueue {
  uint64_t RingPhysical;
  uint8_t *Ring;             // null while unallocated
  uint32_t DescriptorCount;  // a multiple of 8
  uint32_t Next;             // the descriptor the next transmit fills
  uint32_t Count;            // free descriptors as last computed
  uint32_t HeadRegister;
  uint32_t TailRegister;
  uint64_t HeadWriteBackPhysical;
  uint32_t *HeadWriteBack;  // the controller writes its head index here
  uint32_t DescriptorType;
  uint32_t *BufferIndex;  // per descriptor: the transmit-buffer pool entry, or kZorbNoBuffer
};
static_assert(sizeof(ZylZorbTxQueue) == sizeof(ZylQueueInfo), "the transmit layout fills the layer's queue record");
static_assert(offsetof(ZylZorbTxQueue, HeadWriteBackPhysical) == 40 && offsetof(ZylZorbTxQueue, BufferIndex) == 64,
              "the transmit layout");

struct ZylZorbRxQueue {
  uint64_t RingPhysical;
  uint8_t *Ring;
  ZylZorbDescriptor *History;  // each descriptor as last written back
  uint32_t DescriptorCount;
  uint32_t Next;   // the next descriptor to clean
  uint32_t Count;  // completed descriptors found by the last check
  uint64_t *BufferPhysical;
  uint8_t **Buffers;
  uint32_t BufferCount;
  uint32_t HeadRegister;
  uint32_t TailRegister;
  uint32_t DescriptorType;
};
static_assert(sizeof(ZylZorbRxQueue) == sizeof(ZylQueueInfo), "the receive layout fills the layer's queue record");
static_assert(offsetof(ZylZorbRxQueue, BufferPhysical) == 40 && offsetof(ZylZorbRxQueue, DescriptorType) == 68,
              "the receive layout");

ZylZorbTxQueue *ZylZorbTxQueueOf(ZYL_ADAPTER *adapter, uint32_t queue);
ZylZorbRxQueue *ZylZorbRxQueueOf(ZYL_ADAPTER *adapter, uint32_t queue);
// The receive tail that hands the hardware every descriptor but those
// holding frames not yet read: one behind the next descriptor to clean, as
// the recycling keeps it (the last descriptor on a ring just set up).
uint32_t ZylZorbReceiveTail(const ZylZorbRxQueue *q);
// Every buffer of the test traffic: the layer's largest DMA buffer, at most 16 KB.
uint32_t ZylZorbBufferSize(void);
bool ZylZorbIsRev0(ZYL_ADAPTER *adapter);

// Descriptors in a ring: a copy (or the ring itself where the layer allows).
const ZylZorbDescriptor *ZylZorbReadDescriptor(uint8_t *ring, uint32_t index, ZylZorbDescriptor *local);
void ZylZorbWriteDescriptor(uint8_t *ring, uint32_t index, const ZylZorbDescriptor *d);
inline uint64_t ZylZorbQword0(const ZylZorbDescriptor *d) { return d->Dword[0] | (uint64_t)d->Dword[1] << 32; }
inline void ZylZorbSetQword0(ZylZorbDescriptor *d, uint64_t v) {
  d->Dword[0] = (uint32_t)v;
  d->Dword[1] = (uint32_t)(v >> 32);
}

// ------------------------------------------------------------ start, stop, reset and link
ZYL_STATUS ZylZorbStartAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbResetAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbResetPhy(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylZorbResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings, void *state);
ZYL_STATUS ZylZorbGetLinkState(ZYL_ADAPTER *adapter, void *state);
ZYL_STATUS _ZylZorbGetLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *settings);
ZYL_STATUS _ZylZorbGetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t *value);
ZYL_STATUS _ZylZorbSetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t value);
ZYL_STATUS _ZylZorbGetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *capabilities);
bool _ZylZorbCheckLinkStatusChange(ZYL_ADAPTER *adapter);
uint32_t _ZylZorbGetMediaType(ZYL_ADAPTER *adapter);
uint32_t _ZylZorbGetPhyMediaType(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbGetPhyCapabilityFlags(ZYL_ADAPTER *adapter, uint32_t *flags);
ZYL_STATUS _ZylZorbGetLoopbackMode(ZYL_ADAPTER *adapter, uint32_t *mode);
ZYL_STATUS _ZylZorbUpdateLoopbackMode(ZYL_ADAPTER *adapter, const ZylLinkSettings *settings);
ZYL_STATUS _ZylZorbApplyLoopbackMode(ZYL_ADAPTER *adapter, uint32_t mode);
ZYL_STATUS _ZylZorbApplyMacLoopback(ZYL_ADAPTER *adapter);
void _ZylZorbSaveOwnLinkMode(ZYL_ADAPTER *adapter, uint32_t before);
ZYL_STATUS _ZylZorbClearMacLoopback(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbRevertLoopbackMode(ZYL_ADAPTER *adapter, uint32_t mode);
ZYL_STATUS _ZylZorbApplyOtherLoopback(ZYL_ADAPTER *adapter, uint32_t mode);
ZYL_STATUS _ZylZorbModifyAnalogRegister8(ZYL_ADAPTER *adapter, uint32_t reg, uint8_t clear, uint8_t set);
ZYL_STATUS _ZylZorbClearOtherLoopback(ZYL_ADAPTER *adapter, uint32_t mode);
void _ZylZorbIdentifyAndInitPhy(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbResetTransmitBufferIndexes(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ rings
ZYL_STATUS _ZylZorbTransmitResources(ZYL_ADAPTER *adapter, uint32_t amount, void *unused);
ZYL_STATUS _ZylZorbAllocateDefaultReceiveResources(ZYL_ADAPTER *adapter, uint32_t amount, void *unused);
ZYL_STATUS ZylZorbAllocateTransmitResources(ZYL_ADAPTER *adapter, uint32_t amount, ZylZorbTxQueue *q);
ZYL_STATUS ZylZorbAllocateReceiveResources(ZYL_ADAPTER *adapter, uint32_t amount, uint32_t queue);
ZYL_STATUS _ZylZorbFreeReceiveResourcesPerQueue(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS _ZylZorbAllocateReceiveResourcesOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t source);
ZYL_STATUS _ZylZorbResetTransmitQueue(ZYL_ADAPTER *adapter, ZylZorbTxQueue *q, uint32_t queue);
// Whether the transmit queue's registers name its ring (base and length).
bool ZylZorbTxRegistersNameRing(ZYL_ADAPTER *adapter, const ZylZorbTxQueue *q, uint32_t queue);
ZYL_STATUS _ZylZorbSetupReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue);
void _ZylZorbProgramTransmitQueue(ZYL_ADAPTER *adapter, ZylZorbTxQueue *q, uint32_t queue);
void _ZylZorbProgramReceiveQueue(ZYL_ADAPTER *adapter, ZylZorbRxQueue *q, uint32_t queue);
ZYL_STATUS _ZylZorbSetupTransmitAndReceiveQueues(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbSetupReceiveBufferControl(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS ZylZorbSetupTxDefaults(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylZorbSetupRxDefaults(ZYL_ADAPTER *adapter);
void _ZylZorbSetRingSlots(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ transmit and receive
ZYL_STATUS _ZylZorbTransmitDataAndDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                             void *descriptor, void *flags);
ZYL_STATUS ZylZorbSendDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                 void *descriptor, bool rev0);
ZYL_STATUS ZylZorbCountFreeDescriptors(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *count, bool rev0);
ZYL_STATUS ZylZorbReceive(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length, void *descriptor,
                          void *flags, bool rev0);
ZYL_STATUS _ZylZorbCheckCompletions(ZYL_ADAPTER *adapter, uint32_t queue, void *out);
ZYL_STATUS _ZylZorbGetTransmitDescriptorCountOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *count);
ZYL_STATUS _ZylZorbWaitForTransmit(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t polls, bool complemented);
// Descriptor i written again before its load was handed over: that frame
// is not sent, and its buffer goes back.
void ZylZorbReplaceLoaded(ZYL_ADAPTER *adapter, ZylZorbTxQueue *q, uint32_t i, uint32_t queue);
uint32_t ZylZorbHeadTailFree(ZYL_ADAPTER *adapter, ZylZorbTxQueue *q, uint32_t queue, uint32_t method,
                             ZYL_STATUS *status);
void _ZylZorbSetTransmitSlots(ZYL_ADAPTER *adapter);
void _ZylZorbSetReceiveSlots(ZYL_ADAPTER *adapter);
uint32_t ZylZorbReceiveFlags(uint32_t status, uint32_t errors, bool endOfPacket);
void _ZylZorbSetRev0Slots(ZYL_ADAPTER *adapter);
// Sets the queue's head and tail registers aside and answers its record, or
// null when it has no ring or buffers.
ZylZorbRxQueue *ZylZorbStartReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS _ZylZorbGorsiRev0SetupReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS _ZylZorbGorsiRev0CheckCompletions(ZYL_ADAPTER *adapter, uint32_t queue, void *out);

// ------------------------------------------------------------ queue control, statistics, identity
ZYL_STATUS _ZylZorbSetTxFifoSize(ZYL_ADAPTER *adapter, uint32_t mode);
ZYL_STATUS _ZylZorbSetRxFifoSize(ZYL_ADAPTER *adapter, uint32_t mode);
ZYL_STATUS _ZylZorbGetTxFifoMode(ZYL_ADAPTER *adapter, uint32_t *mode);
ZYL_STATUS _ZylZorbGetRxFifoMode(ZYL_ADAPTER *adapter, uint32_t *mode);
// The current transmit queue's record; no slot refers to it.
ZYL_STATUS _ZylZorbGetCurrentTransmitQueueRecord(ZYL_ADAPTER *adapter, ZylZorbTxQueue **record);
void _ZylZorbSetQueueSlots(ZYL_ADAPTER *adapter);
void _ZylZorbSetStatisticsSlots(ZYL_ADAPTER *adapter);
void _ZylZorbSetLinkSlots(ZYL_ADAPTER *adapter);
void _ZylZorbSetWindowSlots(ZYL_ADAPTER *adapter);
void _ZylZorbSetBlastSlots(ZYL_ADAPTER *adapter);
// Loading frames and handing them over (slots 202 and 204), also for a
// virtual function.
void _ZylZorbSetLoadSlots(ZYL_ADAPTER *adapter);

// All of the above, installed by the slot filler.
void _ZylZorbSetDataSlots(ZYL_ADAPTER *adapter);
