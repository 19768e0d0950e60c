// The 10/100 module's private record, ring nodes, number spaces and the
// operations its files share. The registry entries are in module1.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "adapters/fastether/demby_regs.h"
#include "src/device_i.h"
#include "src/hwbus_i.h"
#include "src/zyl.h"
#include "src/zylflash_ops.h"

// ------------------------------------------------------------ number spaces
// Controller generations of the device table (there is no generation 1).
enum ZylDembyGeneration : uint32_t {
  // Zero is a real generation, so a zeroed record cannot be told from a valid one by this value. A
  // lookup has to report a miss separately, as the bool of _ZylDembyFindDeviceEntry does.
  kDembyGeneration0 = 0,
  kDembyGeneration2 = 2,
  kDembyGeneration3 = 3,
  kDembyGeneration4 = 4,
  // The features that begin at a generation are meant for ordered comparisons, so the numbers must
  // keep rising with the hardware. Generation 7, for instance, has both the manageability CRC and
  // the version words.
  kDembyGeneration5 = 5,  // from here: the manageability CRC
  kDembyGeneration6 = 6,  // from here: the EEPROM version words
  kDembyGeneration7 = 7,
};

// The layer MAC types of the family: 0x10000 plus a family code.
enum ZylDembyMacType : uint32_t {
  kDembyMacTypeNone = 0,
  // Revision 8 of generation 0 gives 0x10000 + 8 = 0x10008, which is exactly where the long
  // configure command starts. The base and that threshold therefore have to move together.
  kDembyMacTypeBase = 0x10000,          // generation 0 adds its revision id
  kDembyMacTypeLongConfigure = 0x10008, // from here the configure command takes 24 bytes
  kDembyMacTypePhyA = 0x1000E,
  kDembyMacTypePhyB = 0x1000F,
  kDembyMacTypePhyC = 0x10010,
  // 0x10011 lies above 0x10008, so a "from here" test on the long configure command takes in
  // generation 2 and later without a test of its own.
  kDembyMacTypeLater = 0x10011,         // generation 2 and later
};

// The adapter API's codes for speed/duplex, loopback and media.
enum ZylDembySpeedDuplex : uint32_t {
  // These take their values from the layer's own constants, so a speed can pass between the layer
  // and the module without translation.
  kDembySpeed10Half = kZylSpeed10Half,
  kDembySpeed10Full = kZylSpeed10Full,
  kDembySpeed100Half = kZylSpeed100Half,
  kDembySpeed100Full = kZylSpeed100Full,
  // The union of the four modes, for use as a mask. A single mode has to be picked out of it
  // before it can describe an actual link.
  kDembySpeedAll = kZylSpeed10Half | kZylSpeed10Full | kZylSpeed100Half | kZylSpeed100Full,
  kDembySpeedNone = kZylLinkNone,
};
enum ZylDembyLoopback : uint32_t {
  kDembyLoopbackNone = 0,
  kDembyLoopbackMac = 1,
  kDembyLoopbackPhy = 2,
  kDembyLoopbackExternal = 4,
  // This value has the bits of the three real modes set as well: 0xFFFF & kDembyLoopbackMac is 1.
  // Compare it for equality before testing single modes, or a request to leave the mode alone
  // looks like a request for loopback.
  kDembyLoopbackUnchanged = 0xFFFF,
};
enum ZylDembyMedia : uint32_t {
  // Copper is zero, so a cleared media field reads as copper and fiber has to be set explicitly.
  kDembyMediaCopper = 0,
  kDembyMediaFiber = 1,
};

// Init flags the module honours.
constexpr uint32_t kDembyInitPciCommand = 0x08000000u;
// The init flags are separate bits and are combined with OR: EEPROM and hardware together make
// 0x20000000 | 0x80000000 = 0xA0000000.
constexpr uint32_t kDembyInitEeprom = 0x20000000u;
constexpr uint32_t kDembyInitFlash = 0x40000000u;
constexpr uint32_t kDembyInitHardware = 0x80000000u;
constexpr uint32_t kDembyInitIoAccess = 0x2u;
constexpr uint32_t kDembyInitSecondMode2 = 0x4u, kDembyInitSecondMode1 = 0x8u;  // recorded, not acted on

// The fiber board.
constexpr uint16_t kDembyFiberSubsystemVendor = 0x0E11;
// A PCI subsystem id has meaning under its subsystem vendor alone, so this number has to be
// compared together with kDembyFiberSubsystemVendor.
constexpr uint16_t kDembyFiberSubsystem = 0xB0E1;

constexpr uint16_t kDembyVendor = 0x8086;

// Debug categories of the module's prints.
constexpr uint32_t kDembyTraceDetail = kZylDebugPacket;
// Some of these masks join two of the layer's debug categories. Choosing them here keeps the
// mapping in one place, so a message can move to another category without a change at its print.
constexpr uint32_t kDembyTracePhyFailure = kZylDebugPhyWrite | kZylDebugPhyRead;
constexpr uint32_t kDembyTraceInit = kZylDebugInit;
constexpr uint32_t kDembyTraceRelease = kZylDebugRelease;
constexpr uint32_t kDembyTraceStart = kZylDebugHardware;
constexpr uint32_t kDembyTraceLink = kZylDebugLink;
constexpr uint32_t kDembyTraceConfigMap = kZylDebugLink | kZylDebugHardware;
constexpr uint32_t kDembyTraceLinkState = kZylDebugLinkState;
constexpr uint32_t kDembyTraceEntry = kZylDebugEntry;
constexpr uint32_t kDembyTraceInitEntry = kZylDebugEntry | kZylDebugInit;
constexpr uint32_t kDembyTraceStartEntry = kZylDebugEntry | kZylDebugHardware;
constexpr uint32_t kDembyTraceFlash = kZylDebugFlash;
constexpr uint32_t kDembyTraceResources = kZylDebugDma;
constexpr uint32_t kDembyTraceStatsMemory = kZylDebugDma | kZylDebugInit;
constexpr uint32_t kDembyTraceEeprom = kZylDebugEeprom;

// ------------------------------------------------------------ device table
struct ZylDembyDeviceEntry {
  uint16_t VendorId;
  uint16_t DeviceId;
  ZylDembyGeneration Generation;
};
extern const ZylDembyDeviceEntry ZylDembyDeviceTable[];
// The table is declared without a bound, so sizeof cannot give its length outside the file that
// defines it. Loops over the rows need this count as their limit.
extern const uint32_t ZylDembyDeviceTableRows;

// The lookup is given no vendor id, so a device id that matches is not by itself proof of the
// vendor. Use the row after a true result; its generation may rightly be 0.
bool _ZylDembyFindDeviceEntry(uint16_t deviceId, ZylDembyDeviceEntry *row);
bool _ZylDembyIsDeviceSupported(const uint8_t *config);
// The device test nothing in the layer calls (ids of a configuration image).
bool _ZylDembyIsSpecialDevice(uint16_t deviceId, uint8_t revision, uint16_t subsystemId);

// ------------------------------------------------------------ rings
struct ZylDembyCbNode {
  // Bus address of Block, kept in 64 bits. _ZylDembyIssueScbCommand takes a 32-bit pointer, so an
  // address passed to it whole has to lie below 4 GB: 0x100001000 would arrive as 0x1000.
  uint64_t Physical;
  uint8_t *Block;          // kDembyCbSize bytes of DMA memory
  uint32_t ByteCount;      // frame bytes in the block, counted when reclaimed
  uint8_t *PacketBuffer;   // kDembyCbSize bytes for packet loading
  // Length of what PacketBuffer holds, at most kDembyCbSize. It is separate from ByteCount, which
  // concerns the frame in the DMA block.
  uint32_t PacketLength;
  // Next and Previous are host pointers for the driver's own walks round the ring. The device
  // cannot follow them; it needs bus addresses.
  ZylDembyCbNode *Next;
  ZylDembyCbNode *Previous;
};
struct ZylDembyRfdNode {
  uint64_t Physical;
  uint8_t *Descriptor;     // kDembyRfdSize bytes of DMA memory
  // These links join host nodes, not the descriptors in DMA memory, so relinking nodes does not by
  // itself change what the device follows.
  ZylDembyRfdNode *Next;
  ZylDembyRfdNode *Previous;
};
// Guards the copying of nodes into the layer's queue-info record. It compares sizes and not field
// positions, so a reordered node still compiles and both layouts have to be checked by hand.
static_assert(sizeof(ZylDembyCbNode) <= sizeof(ZylQueueInfo), "a node fits the queue-info record");
static_assert(sizeof(ZylDembyRfdNode) <= sizeof(ZylQueueInfo), "a node fits the queue-info record");

// ------------------------------------------------------------ private record
constexpr uint32_t kDembyStatisticsTotals = 23;
constexpr uint32_t kDembyTotalReceiveCrc = 10;
constexpr uint32_t kDembyTotalReceiveAlign = 11;
constexpr uint32_t kDembyTotalTxBytes = 21;
// The last valid index: 23 totals run from 0 to 22. A new total needs a higher
// kDembyStatisticsTotals, and with it a matching kDembyStatsSize.
constexpr uint32_t kDembyTotalRxBytes = 22;

struct ZylDembyAdapterInterface {
  // Running totals in host memory, 64 bits wide, indexed by the kDembyTotal constants. They are
  // separate from the block at StatisticsMemory.
  uint64_t Statistics[kDembyStatisticsTotals];
  // Host address of the statistics block; StatisticsPhysical is the address of the same memory as
  // the device sees it. The two are valid together and must be set and cleared as a pair.
  uint8_t *StatisticsMemory;
  ZylDembyRfdNode *ReceiveRing;
  // A position within ReceiveRing, not an allocation of its own. Once the ring is freed it points
  // at dead memory, and the same goes for CbToCleanUp and CbToSend with CbRing.
  ZylDembyRfdNode *RxToProcess;
  ZylDembyCbNode *CbRing;
  ZylDembyCbNode *CbToCleanUp;
  ZylDembyCbNode *CbToSend;
  // Sixteen bits, as in an Ethernet pause frame, while ZylDembySetFlowControlPauseTime takes 32.
  // The largest time that fits is 65535; 65536 would be cut to 0.
  uint16_t PauseTime;
  uint8_t PauseTimeSetting[2];
  uint8_t AdapterStarted;
  uint8_t ReceiveUnitEnabled;
  uint8_t CommandUnitRunning;
  // Counted in 16-bit words, not bytes: a size of 64 means 128 bytes. Read it through
  // _ZylDembyKnownEepromSize, since it has no measured value before the first request.
  uint16_t EepromSize;
  uint8_t HardwareResetDone;
  // The host's copy of the configuration bytes. It lets one setting be changed while the others
  // keep their values when the configure command is next built.
  uint8_t ConfigByteMap[kDembyConfigBytes];
  uint32_t LoopbackMode;
  // Where the module keeps what the record does not name.
  uint64_t StatisticsPhysical;
  uint32_t MaxFrameSize;  // the layer record has no field for it
};
// 23 totals of 8 bytes make 184, so kDembyStatsSize must be 184 for this to compile. The null
// pointer is not followed, because sizeof does not evaluate its operand.
static_assert(sizeof(((ZylDembyAdapterInterface *)nullptr)->Statistics) == kDembyStatsSize,
              "the statistics block is handed out whole");

// ------------------------------------------------------------ shared helpers (demby_i.cpp)
ZylDembyAdapterInterface *_ZylDembyPrivate(ZYL_ADAPTER *adapter);
bool _ZylDembyValid(ZYL_ADAPTER *adapter);
ZylDembyGeneration _ZylDembyGeneration(ZYL_ADAPTER *adapter);
bool _ZylDembyIsFiberBoard(const ZYL_ADAPTER *adapter);
bool _ZylDembyIsSpecialPhy(uint32_t phyId);
// The short accessors return the value itself and so have no way to report a failure. Callers that
// need a status use the ZylDembyReadMacRegister and ZylDembyWriteMacRegister forms.
uint8_t _ZylDembyRead8(ZYL_ADAPTER *adapter, uint32_t offset);
uint16_t _ZylDembyRead16(ZYL_ADAPTER *adapter, uint32_t offset);
uint32_t _ZylDembyRead32(ZYL_ADAPTER *adapter, uint32_t offset);
void _ZylDembyWrite8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value);
void _ZylDembyWrite32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);

// Status words of the module.
ZYL_STATUS _ZylDembyStartRequired(void);
ZYL_STATUS _ZylDembyNoLink(void);
ZYL_STATUS _ZylDembyIndexBad(void);

// ------------------------------------------------------------ entry and life cycle (demby_i.cpp)
ZYL_STATUS ZylDembyInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                     uint32_t flags);
void _ZylDembySetupFunctionTable(ZYL_ADAPTER *adapter, uint32_t flags);
ZYL_STATUS ZylDembySetRegisterAccessMode(ZYL_ADAPTER *adapter, uint32_t mode, uint32_t second);
// Gives two views of one window: the address for the host as the result and the physical address
// through the pointer. They are not interchangeable.
uint64_t ZylDembyGetRegisterWindow(ZYL_ADAPTER *adapter, uint64_t *physical);
uint16_t ZylDembyGetIoBase(ZYL_ADAPTER *adapter);
int32_t ZylDembyGetAdapterModule(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylDembyStartAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylDembyStopAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylDembyResetAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylDembyReleaseAdapter(ZYL_ADAPTER *adapter);
void _ZylDembyResetHardware(ZYL_ADAPTER *adapter);
void _ZylDembyRefineMacType(ZYL_ADAPTER *adapter);

ZYL_STATUS ZylDembyReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS ZylDembyReadMacRegister16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value);
ZYL_STATUS ZylDembyReadMacRegister8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value);
ZYL_STATUS ZylDembyWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS ZylDembyWriteMacRegister16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value);
ZYL_STATUS ZylDembyWriteMacRegister8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value);
// The port I/O forms have the same signatures as the memory-mapped ones above, so either set fits
// the same function table entries. A change to one signature has to be made in its counterpart
// too.
ZYL_STATUS ZylDembyReadMacRegisterIo32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS ZylDembyReadMacRegisterIo16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value);
ZYL_STATUS ZylDembyReadMacRegisterIo8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value);
ZYL_STATUS ZylDembyWriteMacRegisterIo32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS ZylDembyWriteMacRegisterIo16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value);
ZYL_STATUS ZylDembyWriteMacRegisterIo8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value);

// ------------------------------------------------------------ command unit (demby_cu.cpp)
typedef ZYL_STATUS (*ZylDembyFillCallback)(ZYL_ADAPTER *adapter, uint8_t *block, const void *data, uint32_t length);
// The pointer belongs to the command and is 32 bits wide, so a 64-bit bus address is narrowed on
// the way in.
ZYL_STATUS _ZylDembyIssueScbCommand(ZYL_ADAPTER *adapter, uint8_t command, uint32_t pointer);
uint8_t _ZylDembyGetCuStatus(ZYL_ADAPTER *adapter);
uint16_t _ZylDembyGetRuStatus(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylDembyIssueFirstCb(ZYL_ADAPTER *adapter);
// Carries data and length through to fill, which writes the command into the block. The four
// fillers below share the callback type, so configure, address setup, transmit and suspend can
// take one path. A block must be complete before the command unit is let onto it, since the unit
// reads it by DMA.
ZYL_STATUS _ZylDembyExecuteCb(ZYL_ADAPTER *adapter, const void *data, uint32_t length, ZylDembyFillCallback fill);
ZYL_STATUS _ZylDembyFillConfigureCb(ZYL_ADAPTER *adapter, uint8_t *block, const void *data, uint32_t length);
ZYL_STATUS _ZylDembyFillIaSetupCb(ZYL_ADAPTER *adapter, uint8_t *block, const void *data, uint32_t length);
ZYL_STATUS _ZylDembyFillTransmitCb(ZYL_ADAPTER *adapter, uint8_t *block, const void *data, uint32_t length);
ZYL_STATUS _ZylDembyFillSuspendCb(ZYL_ADAPTER *adapter, uint8_t *block, const void *data, uint32_t length);
ZYL_STATUS ZylDembySetInterrupts(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS _ZylDembySetConfigurationByteMap(ZYL_ADAPTER *adapter, void *map, void *length);
ZYL_STATUS ZylDembyGetConfigurationByteMap(ZYL_ADAPTER *adapter, void *buffer, void *length);
void _ZylDembySetDefaultConfigByteMap(ZYL_ADAPTER *adapter);
void _ZylDembyPrintConfigByteMap(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylDembyFrameTooLarge(void);
// Helpers of the command unit nothing in the layer calls.
void _ZylDembySetGeneralControlBit(ZYL_ADAPTER *adapter, bool set);
bool _ZylDembyWaitGeneralStatus(ZYL_ADAPTER *adapter);
bool _ZylDembyInterruptPending(ZYL_ADAPTER *adapter);
// Block copies: every look at a block goes through a host copy.
uint8_t *_ZylDembyScratch(void);
// The counterpart of _ZylDembyScratch. A function that took a host copy has to give it back on its
// error paths as well as on success.
void _ZylDembyFreeScratch(uint8_t *scratch);

// ------------------------------------------------------------ PHY and link (demby_phy.cpp)
uint16_t _ZylDembyMdioCtrl(ZYL_ADAPTER *adapter, uint32_t phy, uint32_t opcode, uint32_t reg, uint16_t data);
int32_t ZylDembyGetPhyType(ZYL_ADAPTER *adapter);
// The register number is an MII one; MDIO carries it in 5 bits, which limits it to 0 to 31.
ZYL_STATUS ZylDembyReadPhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *value);
ZYL_STATUS ZylDembyWritePhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value);
// MII splits the identifier over two 16-bit registers, 2 and 3, so the 32-bit id stands for two
// reads and the order of the halves matters to comparisons such as _ZylDembyIsSpecialPhy.
ZYL_STATUS ZylDembyGetPhyId(ZYL_ADAPTER *adapter, uint32_t *id);
ZYL_STATUS ZylDembyResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings, void *state);
ZYL_STATUS ZylDembyGetLinkState(ZYL_ADAPTER *adapter, void *state);
ZYL_STATUS ZylDembyGetLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *settings);
ZYL_STATUS ZylDembyGetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *capabilities);
uint32_t ZylDembyGetMediaType(ZYL_ADAPTER *adapter);
// The MII link status bit latches a lost link until it is read. A read elsewhere can therefore use
// up the record of a short drop that this check would otherwise see.
bool ZylDembyCheckLinkStatusChange(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylDembySetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t time);
ZYL_STATUS ZylDembyGetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t *time);
ZYL_STATUS ZylDembySetLed(ZYL_ADAPTER *adapter, uint8_t mode);
// No length is passed, so the caller must supply room for a full 6-byte Ethernet address.
ZYL_STATUS ZylDembyReadAdapterMacAddress(ZYL_ADAPTER *adapter, uint8_t *address);
ZYL_STATUS _ZylDembySetupLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings);
ZYL_STATUS _ZylDembySetLoopbackMode(ZYL_ADAPTER *adapter, ZylLinkSettings *settings);
ZYL_STATUS _ZylDembySetFlowControl(ZYL_ADAPTER *adapter, ZylLinkSettings *settings);
ZYL_STATUS _ZylDembySetForcedSpeedDuplex(ZYL_ADAPTER *adapter, ZylLinkSettings *settings);

// ------------------------------------------------------------ rings and traffic (demby_txrx.cpp, demby_stats.cpp)
ZYL_STATUS ZylDembyAllocateReceiveResources(ZYL_ADAPTER *adapter, uint32_t count, void *unused);
ZYL_STATUS ZylDembyAllocateTransmitResources(ZYL_ADAPTER *adapter, uint32_t count, void *unused);
// The receive unit has to be at rest before its memory goes away, since a unit still running could
// write a frame into memory that has been given back. The same order applies to the transmit side.
ZYL_STATUS ZylDembyFreeReceiveResources(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylDembyFreeTransmitResources(ZYL_ADAPTER *adapter);
void _ZylDembySetupTransmitStructures(ZYL_ADAPTER *adapter);
// Whether the command unit has come to rest (idle, or suspended on the last
// block queued, done), waiting up to the receive unit's 10 ms for a stop
// block or a resume not yet taken up; false for a unit still active then.
bool _ZylDembyCommandUnitStopped(ZYL_ADAPTER *adapter);
// Rebuilding descriptors under a running receive unit would race with its DMA, so stop the unit
// first and start it after the ring is whole again.
void _ZylDembySetupReceiveStructures(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylDembySetTransmitUnit(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS ZylDembySetReceiveUnit(ZYL_ADAPTER *adapter, uint8_t enable);
// The private record has a single command ring, so queue has no second ring to select.
ZYL_STATUS ZylDembyTransmitData(ZYL_ADAPTER *adapter, uint32_t queue, const void *frame, uint32_t length, void *unused);
ZYL_STATUS ZylDembyTransmitDataAndWait(ZYL_ADAPTER *adapter, uint32_t queue, const void *frame, uint32_t length,
                                       uint32_t polls, void *unused);
ZYL_STATUS ZylDembyReceiveData(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length, void *endOfFrame);
ZYL_STATUS ZylDembyGetTransmitResourceCount(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *count);
ZYL_STATUS ZylDembyCheckCompletions(ZYL_ADAPTER *adapter, uint32_t queue, void *count);
ZYL_STATUS ZylDembyLoadPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                               uint32_t packetSize, uint32_t *count);
ZYL_STATUS ZylDembyLoadAndTransmitPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                          uint32_t packetSize, void *count);
ZYL_STATUS ZylDembyGetReceiveQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *info);
ZYL_STATUS ZylDembyGetTransmitQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *info);
ZYL_STATUS ZylDembyGetReceiveQueueState(ZYL_ADAPTER *adapter, uint32_t *count);
ZYL_STATUS ZylDembyGetTransmitQueueState(ZYL_ADAPTER *adapter, uint32_t *count);
void _ZylDembyCheckReceiveUnit(ZYL_ADAPTER *adapter);
void _ZylDembyDumpTransmitRing(ZYL_ADAPTER *adapter);
void _ZylDembyDumpReceiveRing(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylDembyAllocateStatistics(ZYL_ADAPTER *adapter);
// The EEPROM's size in words, measured the first time it is asked for.
uint16_t _ZylDembyKnownEepromSize(ZYL_ADAPTER *adapter);
// The device must have finished writing its counters before this block is freed, because a late
// dump would land in memory that is no longer the module's.
void _ZylDembyFreeStatistics(ZYL_ADAPTER *adapter);
// The full set of totals takes 184 bytes; length tells how much room the caller's buffer has.
ZYL_STATUS ZylDembyGetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t length);
ZYL_STATUS ZylDembyUpdateStatistics(ZYL_ADAPTER *adapter, uint8_t unused1, uint8_t unused2);
ZYL_STATUS ZylDembyClearStatistics(ZYL_ADAPTER *adapter);
uint32_t ZylDembyReadStatisticsCounters(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ EEPROM (demby_eeprom.cpp)
ZYL_STATUS ZylDembyGetEepromSize(ZYL_ADAPTER *adapter, uint32_t *size);
// The index counts words: word 8 starts at byte 16. A byte offset has to be halved first.
ZYL_STATUS ZylDembyReadEeprom16(ZYL_ADAPTER *adapter, uint32_t index, uint16_t *word);
ZYL_STATUS ZylDembyWriteEeprom16(ZYL_ADAPTER *adapter, uint32_t index, uint16_t word);
ZYL_STATUS ZylDembyCalculateEepromChecksum(ZYL_ADAPTER *adapter, uint16_t *checksum);
// A changed word alters the sum over the EEPROM, so after a run of single writes one call here is
// enough to bring the checksum back in line.
ZYL_STATUS ZylDembyUpdateEepromChecksum(ZYL_ADAPTER *adapter);
// The image is not const, so a caller that needs its own data unchanged should pass a copy. count
// is in words, as the pointer type implies.
ZYL_STATUS ZylDembyWriteEepromImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint8_t keep,
                                    uint16_t *previous);
// The update argument separates checking from correcting; with it set, the image in memory may
// change and must be treated as output.
ZYL_STATUS ZylDembyEvaluateManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, bool update);
uint32_t _ZylDembyHasManageabilityCrc(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count);
ZYL_STATUS ZylDembyGetEepromVersion(ZYL_ADAPTER *adapter, char *text, uint32_t textSize);
// The version word as text, "major.minor.build"; size is the buffer's.
bool _ZylDembyEepromCompatibilityBit(ZYL_ADAPTER *adapter);
// Refuses the part number where words 8 and 9 hold the version.
ZYL_STATUS ZylDembyReadPbaNumber(ZYL_ADAPTER *adapter, uint32_t *number);

// ------------------------------------------------------------ flash ROM (demby_flash.cpp)
ZYL_STATUS _ZylDembyDetectFlash(ZYL_ADAPTER *adapter, ZYL_DEVICE *device);
ZYL_STATUS _ZylDembyMapAndIdFlash(ZYL_ADAPTER *adapter);
// Ends the mapping made by _ZylDembyMapAndIdFlash. Flash pointers kept from before this call are
// invalid afterwards.
void _ZylDembyUnmapFlash(ZYL_ADAPTER *adapter);
bool _ZylDembyIsMiniPciDevice(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylDembyEnableFlashWrites(ZYL_ADAPTER *adapter);
// The counterpart of ZylDembyEnableFlashWrites. Call it on failure paths too, so that an aborted
// write does not leave the flash open to stray writes.
ZYL_STATUS ZylDembyDisableFlashWrites(ZYL_ADAPTER *adapter);
