// The queue-pair 10-gigabit module: its private record, its queue records
// and the operations it places in the adapter record's slots.
#pragma once

#include <stdint.h>

#include "adapters/qp10g/sorv_regs.h"
#include "src/devicegen_i.h"
#include "src/zyl.h"

// Declares the private record of one adapter, the queue records that hang from it and the
// functions that work on them, from start-up through queues, EEPROM, PHY and link down to flash.
// ZylSorvAdapterInterface is the root: _ZylSorvPrivate leads to it from the public ZYL_ADAPTER,
// and its Adapter field points back. A queue pair names one completion queue for sends and one for
// receives, and a completion queue names its event queue, so the outcome of work is followed along
// those pointers. The functions take the public adapter, as the link code shows, and fetch the
// private record themselves when they need it.
constexpr uint64_t kSorvMacType = 0x40001;
constexpr uint32_t kSorvModuleNumber = 4;
// 0x800 is 2048 bytes, half of kSorvBufferCap.
constexpr uint32_t kSorvDefaultBufferSize = 0x800;
constexpr uint32_t kSorvBufferCap = 4096;  // transmit and receive buffers
// Sizes the Statistics array, whose slots the statistics code addresses by plain numbers. The
// highest slot used there is 18, so a smaller count would let those additions run past the array.
constexpr uint32_t kSorvStatisticsCount = 19;
// 19 counters of 8 bytes make 152 bytes: the smallest buffer ZylSorvGetStatistics accepts, and
// exactly what it copies out.
constexpr uint32_t kSorvStatisticsBytes = kSorvStatisticsCount * 8;

// Init flags this module honours.
constexpr uint32_t kSorvInitHardware = 0x80000000u;
// Every init flag here is a single bit of its own, so they can be joined with OR; the four
// together give 0xE8000000.
constexpr uint32_t kSorvInitFlash = 0x40000000u;
constexpr uint32_t kSorvInitPhy = 0x20000000u;
constexpr uint32_t kSorvInitPciCommand = 0x08000000u;

// Debug categories.
constexpr uint32_t kSorvDebugSpeedDetail = kZylDebugSetup;
constexpr uint32_t kSorvDebugLoopback = kZylDebugErrors | kZylDebugSetup;
constexpr uint32_t kSorvDebugReceive = kZylDebugPacket;
constexpr uint32_t kSorvDebugPhy = kZylDebugPhyRead;
constexpr uint32_t kSorvDebugPhyWrite = kZylDebugPhyWrite;
constexpr uint32_t kSorvDebugPhyNotResponding = kZylDebugPhyWrite | kZylDebugPhyRead;
constexpr uint32_t kSorvDebugInit = kZylDebugInit;
constexpr uint32_t kSorvDebugStart = kZylDebugHardware;
// _ZylSorvSetLoopbackMode hands this same value to the push and to the pop of the debug mask,
// which keeps the two calls matched.
constexpr uint32_t kSorvDebugLink = kZylDebugLink;
constexpr uint32_t kSorvDebugLinkReset = kZylDebugEntry | kZylDebugLink;
constexpr uint32_t kSorvDebugInitEntry = kZylDebugEntry | kZylDebugInit;
constexpr uint32_t kSorvDebugEeprom = kZylDebugEeprom;
constexpr uint32_t kSorvDebugFlash = kZylDebugFlash;
constexpr uint32_t kSorvDebugControl = kZylDebugFeature;
constexpr uint32_t kSorvDebugAllocation = kZylDebugDma;
constexpr uint32_t kSorvDebugQueue = kZylDebugPhyType | kZylDebugFeature;

// PHY types as the EEPROM names them.
enum ZylSorvPhyType : int32_t {
  // The numbers are stored in the signed Type field of ZylSorvPhyInfo and compared there both
  // singly and as a range, so neither a value nor its place in the order can change freely.
  kSorvPhyNone = 0,
  // The one type outside the 4 to 9 range that gets ten-gigabit capability. It is also the one for
  // which external loopback is accepted.
  kSorvPhy10gSerdes = 1,
  kSorvPhyCopper1g = 2,
  kSorvPhy10gFirmware = 3,
  // Start of the range that ZylSorvGetLinkCapabilities treats as ten-gigabit, which runs from 4 up
  // to kSorvPhyExternalSequenced, 9. Types 5, 6 and 7 fall inside it as well, and a type
  // renumbered into or out of the range changes its capabilities.
  kSorvPhyExternalA = 4,
  kSorvPhyCopper22 = 5,
  kSorvPhy6 = 6,
  kSorvPhy7 = 7,
  kSorvPhyExternalB = 8,
  // Loopback on this type needs an adapter reset as well as the PHY register bit, so
  // _ZylSorvSetLoopbackMode gives it extra steps.
  kSorvPhyExternalSequenced = 9,
  // One past the last type. It lies outside the ten-gigabit range, so a Type of 10 yields no
  // capabilities.
  kSorvPhyMax = 10,
};

// Loopback modes of the link settings.
enum ZylSorvLoopback : uint32_t {
  kSorvLoopbackNone = 0,
  // _ZylSorvSetLoopbackMode has no branch for this mode: a request for it ends as invalid, and the
  // caller's settings are put back to kSorvLoopbackNone.
  kSorvLoopbackMac = 1,
  kSorvLoopbackPhy = 2,
  // Handled in the same branch as kSorvLoopbackPhy and recorded as that mode, so a later query
  // never answers 3.
  kSorvLoopbackPhyAlt = 3,
  // Accepted only when the PHY type is kSorvPhy10gSerdes; with another type it is turned down like
  // an unknown mode.
  kSorvLoopbackExternal = 4,
};

// Describes the PHY behind the adapter. Type and External steer the link code, while Reinitialize
// and TenGigLoopback carry a request from the loopback code into the next adapter reset, so they
// have to be set before that reset starts.
struct ZylSorvPhyInfo {
  int32_t Type;
  uint32_t Address;
  uint32_t Identifier;
  uint32_t Revision;
  uint8_t Reinitialize;
  uint8_t Clause22;
  uint32_t TenGigLoopback;
  // Nonzero sends link, speed and loopback queries to the PHY registers. With zero the link test
  // reads the MAC link registers instead, and a link that is up is reported as ten-gigabit.
  uint8_t External;
};

struct ZylSorvEepromLayout {
  uint32_t TableRead;
  uint16_t Size;
  // Five sections, so a section number used as an index here must be 0 to 4.
  uint16_t SectionStart[5];
};

// A ring of 64-bit event entries with its context. Here and in the records below, a field ending
// in Bus is the address the device uses for the memory that the pointer beside it gives to the
// CPU; the two must be kept in step.
struct ZylSorvEventQueue {
  uint64_t *Ring;
  uint64_t RingBus;
  uint32_t Size;
  // Index of the entry _ZylSorvTakeEvent examines; it consumes that entry only when the entry is
  // valid.
  uint32_t Next;
  uint8_t *Context;
  uint64_t ContextBus;
};

// Holds a completion ring together with the results already taken out of it. Once a result has
// been moved into Received or SendsDone, its ring slot may be overwritten without loss, so readers
// must look at these saved results and not only at the ring.
struct ZylSorvCompletionQueue {
  // A plain pointer, not a copy: the event queue record must stay in place for as long as this
  // completion queue refers to it.
  ZylSorvEventQueue *EventQueue;
  uint8_t *Ring;
  uint64_t RingBus;
  uint32_t Size;
  uint32_t Next;
  // The slot the hardware writes its next completion to, as far as the
  // software has seen it write.
  uint32_t Written;
  // Data completions taken out of the ring as soon as seen, so that no lap
  // of the ring writes over one: the lengths of the frames received, oldest
  // first, and how many sends completed.
  uint32_t Received[sorv::kRingEntries];
  // Position of the oldest saved length. Together with ReceivedCount it marks which part of
  // Received is in use; entries outside that part hold nothing to read.
  uint32_t ReceivedFirst;
  // Zero means no saved frame is waiting. The count can never rightly exceed sorv::kRingEntries,
  // the size of Received.
  uint32_t ReceivedCount;
  // Sends need only a number, because their completions carry no length that has to be handed on,
  // unlike received frames.
  uint32_t SendsDone;
  bool LastSendFailed;  // the last send completion taken carried an error
  uint32_t Id;
  uint8_t *Context;
  uint64_t ContextBus;
};

// Joins a send ring and a receive ring under one Id. The two directions keep separate positions,
// sizes and completion queues, so progress in one says nothing about the other.
struct ZylSorvQueuePair {
  uint32_t InFlight;
  uint32_t NextToClean;
  uint8_t *SendRing;
  uint64_t SendRingBus;
  uint32_t SendRingSize;
  uint32_t SendNext;
  ZylSorvCompletionQueue *SendCq;
  // Names send buffers by number, where ReceiveBuffers holds pointers. _ZylSorvDropSendBuffers
  // gives the buffers back only once the hardware queue pair is gone, since until then the send
  // ring still names them.
  uint32_t *TransmitBufferIndexes;
  uint8_t *ReceiveRing;
  uint64_t ReceiveRingBus;
  uint32_t ReceiveRingSize;
  uint32_t ReceiveNext;
  ZylSorvCompletionQueue *ReceiveCq;
  uint64_t *ReceiveBufferBus;
  uint8_t **ReceiveBuffers;
  uint32_t ReceiveBufferCount;
  uint32_t Id;
  uint32_t Function;
  uint8_t *Context;
  uint64_t ContextBus;
};

// The module's state for one adapter. Queue records, contexts and rings are reached through
// pointers, so copying this structure would share them and not duplicate them.
struct ZylSorvAdapterInterface {
  uint64_t RegisterWindow;
  ZYL_ADAPTER *Adapter;
  ZylSorvPhyInfo Phy;
  ZylSorvEepromLayout Eeprom;
  uint16_t DeviceId;
  uint16_t VendorId;
  uint16_t SubsystemId;
  uint16_t SubsystemVendorId;
  uint8_t Function;
  uint8_t Revision;
  uint32_t TransmitQueueCount;
  uint32_t ReceiveQueueCount;
  uint32_t CurrentTransmitQueue;
  uint32_t CurrentReceiveQueue;
  // Loopback mode as the software last set it. _ZylSorvGetLoopbackState relies on it only for the
  // serdes PHY; for an external PHY it asks the hardware.
  uint32_t LoopbackMode;
  ZylSorvQueuePair *QueuePairs;
  ZylSorvCompletionQueue *CompletionQueues;
  ZylSorvEventQueue *EventQueues;
  uint8_t *ControlContext;
  uint64_t ControlContextBus;
  uint8_t *ControlRing;
  uint64_t ControlRingBus;
  uint32_t ControlIndex;
  // Running 64-bit totals kept in software. The statistics code adds whole register readings to
  // them, which counts correctly only because a register starts again after it has been read.
  uint64_t Statistics[kSorvStatisticsCount];
  // The adapter record has no field for it; receives are bounded by it.
  uint32_t MaxFrameSize;
};

// ------------------------------------------------------------ common helpers
ZylSorvAdapterInterface *_ZylSorvPrivate(ZYL_ADAPTER *adapter);
// The link code tells function 0 from all others: 0 selects kMacLinkControl0 and kMacLinkStatus0,
// another number the registers ending in 1.
uint32_t _ZylSorvFunction(ZYL_ADAPTER *adapter);
uint32_t _ZylSorvQueueBase(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSorvStatus(uint32_t code, const char *text);
ZYL_STATUS _ZylSorvTimeout(void);
ZYL_STATUS _ZylSorvInitializationFailed(void);
uint32_t _ZylSorvBufferSize(void);
// Direct and indirect registers through the generic API.
uint32_t _ZylSorvRead(ZYL_ADAPTER *adapter, uint32_t offset);
void _ZylSorvWrite(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
// Reading can have an effect of its own: the statistics code reads counters through this call just
// to restart them, so such a read must not be dropped or repeated casually.
uint32_t _ZylSorvReadIndirect(ZYL_ADAPTER *adapter, uint32_t reg);
void _ZylSorvWriteIndirect(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t value);
void _ZylSorvSetIndirectBits(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t bits);
// PHY registers through the generic API; a failed read gives 0.
uint16_t _ZylSorvPhyRead(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg);
// Returns nothing, so a caller that must know whether the write worked needs one of the
// status-returning PHY writes.
void _ZylSorvPhyWrite(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t value);
// The device number of an MMD on the function's own port: port x 32 + MMD.
uint32_t _ZylSorvOwnPort(ZYL_ADAPTER *adapter, uint32_t mmd);
// Little-endian fields of DMA structures.
uint32_t _ZylSorvGet32(const uint8_t *p);
// Takes eight bytes, lowest first: 01 02 followed by six zero bytes reads as 0x201, which is 513.
uint64_t _ZylSorvGet64(const uint8_t *p);
// Stores the lowest byte first, so 0x201 becomes 01 02 00 00 in memory.
void _ZylSorvPut32(uint8_t *p, uint32_t value);
void _ZylSorvPut64(uint8_t *p, uint64_t value);

// ------------------------------------------------------------ entry and life cycle
bool _ZylSorvIsDeviceSupported(const uint8_t *config);
uint64_t _ZylSorvGetMacTypeFromPci(const uint8_t *config);
ZYL_STATUS _ZylSorvInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                     uint32_t flags);
void _ZylSorvSetupFunctionTable(ZYL_ADAPTER *adapter, uint32_t flags);
ZYL_STATUS ZylSorvStopAdapter(ZYL_ADAPTER *adapter);
// The loopback code also calls this to reprogram a type-9 PHY, after setting Reinitialize, so a
// loopback request can lead to a full adapter reset.
ZYL_STATUS ZylSorvResetAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylSorvReleaseAdapter(ZYL_ADAPTER *adapter);
// Gives the value through a pointer and the outcome as the return value, whereas _ZylSorvRead
// returns the value itself and has no way to report a failure.
ZYL_STATUS ZylSorvReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS ZylSorvWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS ZylSorvReadIndirectRegister(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t *value);
ZYL_STATUS ZylSorvWriteIndirectRegister(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t value);
uint64_t ZylSorvGetRegisterWindow(ZYL_ADAPTER *adapter, uint64_t *physical);
int32_t ZylSorvGetAdapterModule(ZYL_ADAPTER *adapter);
void _ZylSorvResetMac(ZYL_ADAPTER *adapter);
void _ZylSorvSetupHardware(ZYL_ADAPTER *adapter);
uint32_t _ZylSorvGetDefaultBufferSize(void);

// ------------------------------------------------------------ control path
ZYL_STATUS ZylSorvStartAdapter(ZYL_ADAPTER *adapter);
uint32_t _ZylSorvGetCqIndex(ZYL_ADAPTER *adapter, uint32_t id);
ZYL_STATUS _ZylSorvAllocateQueueResources(ZYL_ADAPTER *adapter);
void _ZylSorvResetQueueRecords(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSorvSetupControlQueuePair(ZYL_ADAPTER *adapter, uint32_t function);
ZYL_STATUS _ZylSorvCreateCompletionQueue(ZYL_ADAPTER *adapter, uint32_t id, uint32_t owner);
ZYL_STATUS _ZylSorvDestroyCompletionQueue(ZYL_ADAPTER *adapter, uint32_t id, uint32_t owner);
ZYL_STATUS _ZylSorvCreateEventQueue(ZYL_ADAPTER *adapter, uint32_t function);
ZYL_STATUS _ZylSorvDestroyEventQueue(ZYL_ADAPTER *adapter, uint32_t function);
ZYL_STATUS _ZylSorvCreateQueuePair(ZYL_ADAPTER *adapter, uint32_t id);
ZYL_STATUS _ZylSorvDestroyQueuePair(ZYL_ADAPTER *adapter, uint32_t id);
ZYL_STATUS _ZylSorvCheckControlCompletion(ZYL_ADAPTER *adapter, uint32_t id, uint32_t opcode, bool skipEvents,
                                          uint64_t *context);
void _ZylSorvDrainEventQueue(ZYL_ADAPTER *adapter);
void _ZylSorvSetupReceiveFilters(ZYL_ADAPTER *adapter);
void _ZylSorvTeardownQueues(ZYL_ADAPTER *adapter);
void _ZylSorvFreeQueueResources(ZYL_ADAPTER *adapter);
void _ZylSorvRingCqDoorbell(ZYL_ADAPTER *adapter, uint32_t id, uint32_t count);
// Consumes the event entry at the next index when it is valid; false when
// none is there.
bool _ZylSorvTakeEvent(ZYL_ADAPTER *adapter, uint64_t *value);

// ------------------------------------------------------------ transmit and receive
ZYL_STATUS ZylSorvAllocateTransmitResources(ZYL_ADAPTER *adapter, uint32_t count, void *unused);
ZYL_STATUS _ZylSorvAllocateReceiveResourcesOnQueuePair(ZYL_ADAPTER *adapter, uint32_t count, void *unused);
ZYL_STATUS ZylSorvAllocateReceiveResources(ZYL_ADAPTER *adapter, uint32_t count, uint32_t queue);
ZYL_STATUS ZylSorvFreeTransmitResources(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylSorvFreeReceiveResources(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSorvFreeReceiveBuffers(ZYL_ADAPTER *adapter, uint32_t queue);
// Gives back the buffer of every send slot, loaded or handed over, once
// the queue pair whose send ring named them is gone.
void _ZylSorvDropSendBuffers(ZYL_ADAPTER *adapter, ZylSorvQueuePair *qp);
ZYL_STATUS ZylSorvSetTransmitUnit(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS ZylSorvSetReceiveUnit(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS ZylSorvTransmitData(ZYL_ADAPTER *adapter, uint32_t queue, const void *frame, uint32_t length, void *flags);
ZYL_STATUS ZylSorvTransmitDataAndWait(ZYL_ADAPTER *adapter, uint32_t queue, const void *frame, uint32_t length,
                                      uint32_t wait, void *flags);
ZYL_STATUS ZylSorvReceiveDataAndDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length,
                                           void *unused);
ZYL_STATUS ZylSorvCheckCompletions(ZYL_ADAPTER *adapter, uint32_t queue, void *count);
ZYL_STATUS ZylSorvLoadPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t dataLength,
                              uint32_t frameLength, uint32_t *count);
ZYL_STATUS ZylSorvLoadAndTransmitPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t dataLength,
                                         uint32_t frameLength, void *count);
ZYL_STATUS ZylSorvSetCurrentTransmitQueue(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS ZylSorvSetCurrentReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue);
uint32_t ZylSorvGetTransmitQueueCount(ZYL_ADAPTER *adapter);
uint32_t ZylSorvGetReceiveQueueCount(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylSorvGetTransmitQueueState(ZYL_ADAPTER *adapter, uint32_t *size);
ZYL_STATUS ZylSorvGetTransmitDescriptorCountOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *count);
ZYL_STATUS _ZylSorvSetupTransmitReceive(ZYL_ADAPTER *adapter);
void _ZylSorvRingSendDoorbell(ZYL_ADAPTER *adapter, uint32_t id, uint32_t count);
void _ZylSorvRingReceiveDoorbell(ZYL_ADAPTER *adapter, uint32_t id, uint32_t count);
ZYL_STATUS _ZylSorvClearCompletions(ZYL_ADAPTER *adapter, uint32_t id);
ZYL_STATUS _ZylSorvGetReceiveDescriptorCount(ZYL_ADAPTER *adapter, uint32_t *count);
uint32_t _ZylSorvGetCurrentTransmitQueue(ZYL_ADAPTER *adapter);
uint32_t _ZylSorvGetCurrentReceiveQueue(ZYL_ADAPTER *adapter);
void _ZylSorvEnableFilterGroup(ZYL_ADAPTER *adapter);
void _ZylSorvPulseRegister5800(ZYL_ADAPTER *adapter, bool flag);
void _ZylSorvSetFilterMask(ZYL_ADAPTER *adapter, uint32_t mask);

// ------------------------------------------------------------ EEPROM
ZYL_STATUS _ZylSorvGetEepromSize(ZYL_ADAPTER *adapter, uint32_t *size);
ZYL_STATUS _ZylSorvReadEeprom16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value);
ZYL_STATUS _ZylSorvWriteEeprom16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value);
ZYL_STATUS _ZylSorvUpdateEepromSwChecksum(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSorvCalculateEepromSwChecksum(ZYL_ADAPTER *adapter, uint16_t *checksum);
ZYL_STATUS _ZylSorvVerifyEepromChecksum(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSorvWriteEepromImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint8_t useImageMac,
                                    uint16_t *previous);
ZYL_STATUS _ZylSorvWriteEepromImageToBuffer(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t imageCount,
                                            uint8_t useImageMac, uint16_t *buffer, uint32_t bufferCount);
// No length is passed, so the caller must supply room for a whole Ethernet address, six bytes.
ZYL_STATUS ZylSorvReadAdapterMacAddress(ZYL_ADAPTER *adapter, uint8_t *mac);
ZYL_STATUS _ZylSorvReadMacAddressFromEeprom(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *mac);
ZYL_STATUS _ZylSorvWriteMacAddressToEeprom(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *mac);
ZYL_STATUS _ZylSorvReadPbaNumber(ZYL_ADAPTER *adapter, uint32_t *number);
ZYL_STATUS _ZylSorvInitEepromLayout(ZYL_ADAPTER *adapter);
uint32_t _ZylSorvGetEepromSectionStartOffset(ZYL_ADAPTER *adapter, uint32_t section);
ZYL_STATUS _ZylSorvVerifyEepromSignature(ZYL_ADAPTER *adapter, uint32_t section);
ZYL_STATUS _ZylSorvUpdateEepromSwSignature(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ PHY
int32_t ZylSorvGetPhyType(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSorvGetPhyId(ZYL_ADAPTER *adapter, uint32_t *id);
ZYL_STATUS ZylSorvReadPhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *value);
// The device argument combines port and MMD as _ZylSorvOwnPort does. A bare MMD number, which the
// loopback code passes, therefore means port 0 under the same formula.
ZYL_STATUS ZylSorvReadPhyRegister16Ex(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t *value);
ZYL_STATUS ZylSorvWritePhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value);
ZYL_STATUS ZylSorvWritePhyRegister16Ex(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t value);
ZYL_STATUS _ZylSorvIdentifyPhy(ZYL_ADAPTER *adapter);
// Clause 22 addressing knows only a PHY and one of 32 registers, hence no device argument as in
// the Clause 45 pair.
ZYL_STATUS _ZylSorvReadPhyRegisterClause22(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *value);
ZYL_STATUS _ZylSorvWritePhyRegisterClause22(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value);
ZYL_STATUS _ZylSorvReadPhyRegisterClause45(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t *value);
ZYL_STATUS _ZylSorvWritePhyRegisterClause45(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t value);
ZYL_STATUS _ZylSorvCheckPhyInterruptStatus(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSorvInitializePhy(ZYL_ADAPTER *adapter);
bool _ZylSorvCheckPhyFwHeartbeat(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSorv10gbPhyFw(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSorv1gbPhyFw(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSorvResetPhyCopper(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSorvSetupPhyCopper(ZYL_ADAPTER *adapter, bool flag);
ZYL_STATUS _ZylSorvResetPhy(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ link, statistics, loopback
ZYL_STATUS ZylSorvResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings, void *state);
// The state argument is cast to ZylLinkState without a check of its size, so it must point to a
// complete record of that type.
ZYL_STATUS ZylSorvGetLinkState(ZYL_ADAPTER *adapter, void *state);
ZYL_STATUS ZylSorvGetLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *settings);
ZYL_STATUS ZylSorvGetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *capabilities);
bool ZylSorvCheckLinkStatusChange(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylSorvGetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t size);
ZYL_STATUS ZylSorvClearStatistics(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylSorvUpdateStatistics(ZYL_ADAPTER *adapter, uint8_t transmit, uint8_t receive);
// Settings are both input and output: an invalid loopback mode is replaced by kSorvLoopbackNone in
// the caller's record.
void _ZylSorvSetLoopbackMode(ZYL_ADAPTER *adapter, ZylLinkSettings *settings);
ZYL_STATUS _ZylSorvGetLoopbackState(ZYL_ADAPTER *adapter, uint32_t *mode);
uint32_t _ZylSorvGetMediaType(ZYL_ADAPTER *adapter);
// The module-wide values, for tests that start from a known state.
void _ZylSorvResetModuleState(void);

// ------------------------------------------------------------ flash
void _ZylSorvDescribeFlash(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylSorvGetFlashSize(ZYL_ADAPTER *adapter, uint32_t *size);
ZYL_STATUS ZylSorvGetFlashId(ZYL_ADAPTER *adapter, uint16_t *id);
ZYL_STATUS ZylSorvGetFlashName(ZYL_ADAPTER *adapter, char *buffer, uint32_t *length);
ZYL_STATUS ZylSorvReadFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS ZylSorvReadFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value);
ZYL_STATUS ZylSorvReadFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value);
ZYL_STATUS _ZylSorvReadFlashImage(ZYL_ADAPTER *adapter, void *buffer, void *size, void *progress);
ZYL_STATUS _ZylSorvWriteFlashImage(ZYL_ADAPTER *adapter, const void *image, uint32_t size,
                                   ZylProgressCallback progress);
ZYL_STATUS _ZylSorvEraseEntireFlashImage(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSorvWaitFlashIdle(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSorvIssueFlashCommand(ZYL_ADAPTER *adapter, uint8_t opcode, uint32_t address);
ZYL_STATUS _ZylSorvWaitFlashWriteComplete(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSorvPrepareFlashWrite(ZYL_ADAPTER *adapter);
// The count is in dwords but the destination is a byte pointer: 64 dwords need 256 bytes there.
ZYL_STATUS _ZylSorvReadFlashDwords(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t count, uint8_t *destination);
ZYL_STATUS _ZylSorvWriteFlashDwords(ZYL_ADAPTER *adapter, const uint8_t *source, uint32_t offset, uint32_t count);
// The opcode and the sector size must belong together, because one erase command clears the span
// its opcode stands for.
ZYL_STATUS _ZylSorvEraseFlashSectors(ZYL_ADAPTER *adapter, uint32_t size, uint8_t opcode, uint32_t sectorSize);
// Flash controller answers that are plain integers, not status words.
constexpr ZYL_STATUS kSorvFlashOpcodeRefused = (ZYL_STATUS)-24;
// The cast keeps the bit pattern of the negative number: in 32 bits -25 is 0xFFFFFFE7 and -24 is
// 0xFFFFFFE8. Both are nonzero, so a test against 0 sees them as failures.
constexpr ZYL_STATUS kSorvFlashFifoNotEmpty = (ZYL_STATUS)-25;
