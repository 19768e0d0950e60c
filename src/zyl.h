// The adapter layer's public interface: the adapter record with its
// operation table, the records it hands out, and the generic adapter API
// that dispatches to the family modules through the operation table.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "src/efi/zylos.h"
#include "src/hwbus_i.h"

struct ZYL_ADAPTER;
// The adapter's binding to the firmware; the platform layer defines it.
struct ZylOsAdapterRecord;

// Flash writers and the verify call it with the percentage done and the
// remainder of that percentage's division.
typedef void (*ZylProgressCallback)(uint32_t percent, uint32_t remainder);

// A value with a power-of-1000 exponent (time synchronisation arithmetic).
struct ZylScaledValue {
  uint64_t Value;
  int32_t Exponent;
  uint32_t Spare;
};
static_assert(sizeof(ZylScaledValue) == 16, "ZylScaledValue layout");

// The layer's link speed/duplex codes: one bit each, so that a set of
// advertised speeds is their sum. kZylLinkNone: not given.
constexpr uint32_t kZylSpeed10Half = 0x01;
constexpr uint32_t kZylSpeed10Full = 0x02;
constexpr uint32_t kZylSpeed100Half = 0x04;
constexpr uint32_t kZylSpeed100Full = 0x08;
constexpr uint32_t kZylSpeed1GFull = 0x20;
constexpr uint32_t kZylSpeed10GFull = 0x80;
constexpr uint32_t kZylSpeed40GFull = 0x800;  // the 40-gigabit family's highest speed
constexpr uint32_t kZylLinkNone = 0xFFFF;

// Link settings: handed to and filled by the module's link operations.
struct ZylLinkSettings {
  uint32_t Size;  // always sizeof(ZylLinkSettings)
  uint8_t AutoNegEnabled;
  uint32_t AutoNegAdvertisedSpeedDuplex;
  uint32_t AutoNegAdvertisedFlowControl;  // flow mode 0-3
  uint32_t ForcedSpeedDuplex;
  uint32_t LoopbackMode;  // 0 none, 1 MAC, 2 PHY, 4 external; 0xFF or 0xFFFF leave as is
  uint8_t WaitForLink;    // wait for auto-negotiation after restarting it
};
static_assert(sizeof(ZylLinkSettings) == 28, "ZylLinkSettings layout");

// Link state: filled by the module's link-state operation; the caller sets
// Size.
struct ZylLinkState {
  uint32_t Size;
  uint8_t LinkEstablished;
  uint32_t LinkSpeedDuplex;
  uint32_t LinkFlowControl;
  uint8_t MediaPresent;
  uint32_t MediaType;
  uint32_t LoopbackMode;
};
static_assert(sizeof(ZylLinkState) == 28, "ZylLinkState layout");

// One row of the adapter flash part table.
struct ZylFlashPart {
  uint16_t Id;
  uint32_t Size;
  uint32_t SmallSector;
  uint32_t LargeSector;
  const char *Name;
  uint32_t Kind;
  uint8_t ChipErase;
  uint8_t SmallErase;
  uint8_t LargeErase;
  uint8_t Read;
  uint8_t Program;
  uint8_t Reserved;
  uint8_t WriteEnable;
  uint8_t StatusWriteEnable;
  uint32_t Unprotect;
};
static_assert(sizeof(ZylFlashPart) == 40, "ZylFlashPart layout");

typedef void (*ZylFlashAccessHook)(ZYL_ADAPTER *adapter);

struct ZylFlashInfo {
  uint16_t FlashId;
  uint32_t FlashSize;       // as the module reports it
  uint32_t PartSize;        // of the identified part
  uint64_t Physical;
  uint64_t Mapped;
  uint8_t FamilyParameters[16];
  uint8_t BitBang[32];      // register and bit assignments of bit-banged access
  ZylFlashAccessHook BeforeAccess;
  ZylFlashAccessHook AfterAccess;
  uint32_t SoftwareSequencing[3];
  ZylFlashPart Part;        // copy of the identified row
  uint8_t PartIdentified;
  uint8_t ReadOwnership;
  uint8_t WriteOwnership;
};
static_assert(sizeof(ZylFlashInfo) == 160, "ZylFlashInfo layout");
static_assert(offsetof(ZylFlashInfo, Part) == 112, "ZylFlashInfo layout");

struct ZylOtpInfo {
  uint8_t BytesPerWord;
  uint16_t SizeInWords;
  uint8_t WordsPerLockUnit;
  uint32_t ModuleOwned;
};
static_assert(sizeof(ZylOtpInfo) == 12, "ZylOtpInfo layout");

constexpr uint32_t kZylEepromTypeFlash = 2;
struct ZylEepromInfo {
  uint32_t SizeInWords;  // 0 = not yet determined
  uint32_t Type;
  uint8_t ModuleOwned[8];
};
static_assert(sizeof(ZylEepromInfo) == 16, "ZylEepromInfo layout");

// The per-queue record the family modules keep; the layer only copies it.
struct ZylQueueInfo {
  alignas(8) uint8_t Bytes[72];
};

typedef void (*ZylEventCallbackFunction)(uint64_t context);
enum ZylEventIndex : uint32_t {
  kZylEventReset = 0,
  kZylEventStart = 1,
  kZylEventTransmitUnit = 2,
  kZylEventReceiveUnit = 3,
  kZylEventCount = 4,
};
struct ZylEventCallback {
  ZylEventCallbackFunction Callback;
  uint64_t Context;
};

struct ZylTransmitBufferEntry {
  uint64_t Physical;
  void *Buffer;
  uint32_t UseCount;
  uint32_t Owner;  // queue + 1; 0 = none
};
static_assert(sizeof(ZylTransmitBufferEntry) == 24, "ZylTransmitBufferEntry layout");

struct ZylTransmitBufferPool {
  ZylTransmitBufferEntry *Entries;
  uint32_t Count;
  uint32_t Cursor;
  uint32_t BufferSize;
  ZYL_LOCK Lock;
  void *ModuleOwned;
};
static_assert(sizeof(ZylTransmitBufferPool) == 32, "ZylTransmitBufferPool layout");

struct ZylCsrWindow {
  uint32_t AddressIndex;
  uint32_t DataIndex;
  uint32_t AccessBits;
  ZYL_LOCK Lock;
};

struct ZylTimeSyncParameters {
  uint32_t Word;
  uint32_t Reserved;
  ZylScaledValue Clock;
  ZylScaledValue SdpPeriod;
  uint64_t SdpDelay;
  uint8_t SdpFlag;
  uint8_t Reserved2[7];
};
static_assert(sizeof(ZylTimeSyncParameters) == 56, "ZylTimeSyncParameters layout");

// The IPsec security-association table's header: the entries (56 bytes
// each) and the configuration bytes the family modules read.
struct ZylIpsecSaHeader {
  void *Entries;
  uint8_t Configuration[8];
};
static_assert(sizeof(ZylIpsecSaHeader) == 16, "ZylIpsecSaHeader layout");

// One security association of that table, as every family module reads
// it; the layer's own default entry is laid out the same way.
struct ZylIpSecSaEntry {
  uint32_t Key[4];
  uint32_t Salt;
  uint32_t Address[4];
  uint32_t Spi;
  uint32_t Mode;  // 0 none, 1 authentication only, 2 authentication and encryption
  uint8_t Reserved[8];
  uint8_t Remove;  // 1 takes the association out of the receive table
  uint8_t Ipv6;
  uint8_t Reserved2[2];
};
static_assert(sizeof(ZylIpSecSaEntry) == 56, "ZylIpSecSaEntry layout");
static_assert(offsetof(ZylIpSecSaEntry, Spi) == 36 && offsetof(ZylIpSecSaEntry, Mode) == 40,
              "ZylIpSecSaEntry layout");
static_assert(offsetof(ZylIpSecSaEntry, Remove) == 52 && offsetof(ZylIpSecSaEntry, Ipv6) == 53,
              "ZylIpSecSaEntry layout");

// The ids of a PCI function, gathered for naming and id overrides.
struct ZylDeviceIds {
  uint16_t VendorId;
  uint16_t DeviceId;
  uint16_t SubsystemVendorId;
  uint16_t SubsystemId;
  uint8_t RevisionId;
};

// ------------------------------------------------------------ operations
// Function types, the position enumeration and the operation table, all
// from the one table of positions.
#define ZYL_OP(pos, name, ret, args, invalid, empty) typedef ret(*Zyl##name##Op) args;
#define ZYL_OP_CUSTOM ZYL_OP
#define ZYL_MODULE_OP(pos, name, ret, args) typedef ret(*Zyl##name##Op) args;
#include "src/slots.def"
#undef ZYL_OP
#undef ZYL_OP_CUSTOM
#undef ZYL_MODULE_OP

enum ZylSlot : uint32_t {
#define ZYL_OP(pos, name, ret, args, invalid, empty) kZylSlot##name = pos,
#define ZYL_OP_CUSTOM ZYL_OP
#define ZYL_MODULE_OP(pos, name, ret, args) kZylSlot##name = pos,
#include "src/slots.def"
#undef ZYL_OP
#undef ZYL_OP_CUSTOM
#undef ZYL_MODULE_OP
  kZylSlotCount
};
static_assert(kZylSlotCount == 291, "291 operation positions");

struct ZylAdapterFunctionTable {
#define ZYL_OP(pos, name, ret, args, invalid, empty) Zyl##name##Op name;
#define ZYL_OP_CUSTOM ZYL_OP
#define ZYL_MODULE_OP(pos, name, ret, args) Zyl##name##Op name;
#include "src/slots.def"
#undef ZYL_OP
#undef ZYL_OP_CUSTOM
#undef ZYL_MODULE_OP
};
static_assert(sizeof(ZylAdapterFunctionTable) == 291 * sizeof(void *), "one pointer per position");
// Each member sits at its position.
#define ZYL_OP(pos, name, ret, args, invalid, empty) \
  static_assert(offsetof(ZylAdapterFunctionTable, name) == (pos) * sizeof(void *), #name " position");
#define ZYL_OP_CUSTOM ZYL_OP
#define ZYL_MODULE_OP(pos, name, ret, args) ZYL_OP(pos, name, ret, args, 0, 0)
#include "src/slots.def"
#undef ZYL_OP
#undef ZYL_OP_CUSTOM
#undef ZYL_MODULE_OP

// Typed access by position: ZylSlotOf<kZylSlotStartAdapter>::Op is the
// function type, Get and Set read and write the adapter's operation.
template <uint32_t Position>
struct ZylSlotOf;

// The pins of a bypass controller, as the module records them.
struct ZylBypassPin {
  uint32_t Register;
  uint32_t DataMask;
  uint32_t DirectionMask;
};
struct ZylBypassDescription {
  ZylBypassPin Pins[3];
  uint8_t Present;
};

// ------------------------------------------------------------ adapter record
struct ZYL_ADAPTER {
  uint64_t MacType;
  uint8_t Started;
  uint8_t Stopped;
  uint32_t InitFlags;
  uint64_t RegisterBase;
  uint64_t RegisterPhysical;
  uint64_t SecondaryBase;
  uint64_t SecondaryPhysical;
  uint16_t IoPortBase;
  ZylOtpInfo OtpInfo;
  ZylFlashInfo FlashInfo;
  void *ModuleHardware;
  ZylDeviceLocation Location;
  uint16_t VendorId;
  uint16_t DeviceId;
  uint16_t SubsystemVendorId;
  uint16_t SubsystemId;
  uint8_t RevisionId;
  uint8_t IoRegisterAccess;
  ZylLinkSettings LinkSettings;
  ZylOsAdapterRecord *OsRecord;
  ZylAdapterFunctionTable Operations;
  ZylEepromInfo EepromInfo;
  uint32_t ResetDelay;
  void *ModuleAllocation;
  ZylEventCallback EventCallbacks[kZylEventCount];
  uint32_t PacketBufferSize;
  ZylTransmitBufferPool TransmitBufferPool;
  uint32_t TransmitCalculationMethod;
  uint32_t ReceiveCalculationMethod;
  uint8_t ConfigurationBlock[32];
  uint32_t OffloadCapabilities;
  uint32_t OffloadFlags;
  uint32_t ParameterWord;
  uint8_t ParameterBlock[220];
  ZylIpsecSaHeader IpsecSaTable;
  struct {
    void *Entries;
    uint8_t Rest[224];
  } PortPairBlock;
  uint8_t ReceiveParameters[12];
  struct {
    void *Entries;
    uint8_t Rest[496];
  } FlowPortPairBlock;
  ZylTimeSyncParameters TimeSync;
  uint8_t ModuleVirtualFunction[48];
  uint64_t UserData;
  uint8_t OptionByte;
  ZylCsrWindow CsrWindow;
  uint8_t ModuleOwned[24];
  uint32_t LastReceiveHash;  // the receive-side-scaling hash of the last frame taken
  ZylBypassDescription Bypass;
  void *ModuleBlock;
};
static_assert(sizeof(ZYL_ADAPTER) == 4008, "adapter record size");
static_assert(offsetof(ZYL_ADAPTER, FlashInfo) == 64, "adapter record layout");
static_assert(offsetof(ZYL_ADAPTER, Location) == 232, "adapter record layout");
static_assert(offsetof(ZYL_ADAPTER, Operations) == 296, "adapter record layout");
// The parameter block holds the caller's per-packet offload parameters from
// its start and the link-encryption (Vantrel) settings from this offset on.
constexpr uint32_t kZylParameterBlockVantrelOffset = 64;
static_assert(offsetof(ZYL_ADAPTER, TransmitBufferPool) == 2728, "adapter record layout");
static_assert(offsetof(ZYL_ADAPTER, TimeSync) == 3800, "adapter record layout");
static_assert(offsetof(ZYL_ADAPTER, ModuleBlock) == 4000, "adapter record layout");

constexpr uint32_t kZylModuleBlockSize = 160;

// The hooks a family module may keep at the start of the module block: they
// read and write the 32-bit NVM id of the adapter's image.
struct ZylModuleNvmIdHooks {
  ZYL_STATUS (*GetNvmId32)(ZYL_ADAPTER *adapter, uint32_t *id);
  ZYL_STATUS (*SetNvmId32)(ZYL_ADAPTER *adapter, uint32_t id);
};
static_assert(sizeof(ZylModuleNvmIdHooks) <= kZylModuleBlockSize, "the hooks fit the module block");
// A handle of an open adapter: valid, and not the record of a refused open
// (which the caller still gives back with ZylReleaseAdapter).
bool ZylIsAdapterOpen(const void *handle);
// An open adapter's hooks; null when the record has no module block, and
// for the record of a refused open: its hooks reach the module, which only
// the record's release may.
inline ZylModuleNvmIdHooks *ZylModuleNvmIdHooksOf(ZYL_ADAPTER *adapter) {
  return ZylIsAdapterOpen(adapter) ? static_cast<ZylModuleNvmIdHooks *>(adapter->ModuleBlock) : nullptr;
}
// A module's slot filler keeps its hooks there; without a module block
// there is nowhere to keep them.
inline void ZylSetModuleNvmIdHooks(ZYL_ADAPTER *adapter, ZYL_STATUS (*get)(ZYL_ADAPTER *, uint32_t *),
                                   ZYL_STATUS (*set)(ZYL_ADAPTER *, uint32_t)) {
  ZylModuleNvmIdHooks *hooks = adapter != nullptr ? static_cast<ZylModuleNvmIdHooks *>(adapter->ModuleBlock) : nullptr;
  if (hooks == nullptr) return;
  hooks->GetNvmId32 = get;
  hooks->SetNvmId32 = set;
}

#define ZYL_OP(pos, name, ret, args, invalid, empty)                                   \
  template <>                                                                          \
  struct ZylSlotOf<pos> {                                                              \
    typedef Zyl##name##Op Op;                                                          \
    static Op Get(const ZYL_ADAPTER *adapter) { return adapter->Operations.name; }     \
    static void Set(ZYL_ADAPTER *adapter, Op op) { adapter->Operations.name = op; }    \
  };
#define ZYL_OP_CUSTOM ZYL_OP
#define ZYL_MODULE_OP(pos, name, ret, args) ZYL_OP(pos, name, ret, args, 0, 0)
#include "src/slots.def"
#undef ZYL_OP
#undef ZYL_OP_CUSTOM
#undef ZYL_MODULE_OP

// ------------------------------------------------------------ init flags
constexpr uint32_t kZylInitDriverConnection = 0x80000000u;
constexpr uint32_t kZylInitStopNetworkDriver = 0x10000000u;

// ------------------------------------------------------------ status words
// Status words of the adapter layer core (module number 10, severity 3).
ZYL_STATUS ZylStatusOf(uint32_t code, const char *text);

// ------------------------------------------------------------ handle table
bool ZylIsAdapterHandleValid(const void *handle, const char *file, uint32_t line);
void ZylClearAdapterHandleTable(void);

// ------------------------------------------------------------ open and release
ZYL_STATUS ZylInitializeAdapter(const ZylDeviceLocation *location, void *deviceInformation, ZYL_ADAPTER **handle,
                                uint32_t flags);
ZYL_STATUS ZylReleaseAdapter(ZYL_ADAPTER *handle);
bool ZylIsDriverUnavailable(void);
ZYL_STATUS ZylMarkAdapterInUse(ZYL_ADAPTER *handle);
int32_t ZylGetDeviceModuleIndex(const ZylDeviceLocation *location);
bool ZylIsDeviceSupported(const ZylDeviceLocation *location);
bool ZylIsDeviceInfoSupported(const ZylDeviceIds *ids);
bool ZylIsSpecialDeviceId(const ZylDeviceIds *ids);
bool ZylReservedDevicePredicate(const void *any);
ZYL_STATUS ZylApplyDeviceIdOverride(PCI_DEVICE *header, const ZylDeviceIds *ids);

// ------------------------------------------------------------ generic API
// Wrappers that take exactly their position's arguments.
#define ZYL_OP(pos, name, ret, args, invalid, empty) ret Zyl##name args;
#define ZYL_OP_CUSTOM(pos, name, ret, args, invalid, empty)
#define ZYL_MODULE_OP(pos, name, ret, args)
#include "src/slots.def"
#undef ZYL_OP
#undef ZYL_OP_CUSTOM
#undef ZYL_MODULE_OP

// Wrappers whose arguments or answers differ from their position's.
ZYL_STATUS ZylReadSecondaryWindow32(ZYL_ADAPTER *handle, uint32_t index, uint32_t *value);
ZYL_STATUS ZylWriteSecondaryWindow32(ZYL_ADAPTER *handle, uint32_t index, uint32_t value);
ZYL_STATUS ZylBlinkLeds(ZYL_ADAPTER *handle, uint32_t seconds, uint32_t intervalMs);
ZYL_STATUS ZylFilterPhyRegisterValue(ZYL_ADAPTER *handle, uint16_t reg, uint64_t value);
// Version texts handed out through a caller's buffer of textSize bytes: 1
// without a buffer, "Not enough space" when the text and its terminating
// zero do not fit.
ZYL_STATUS ZylFormatVersionText(char *text, uint32_t textSize, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
uint32_t ZylGetLanFunctionId(ZYL_ADAPTER *handle);
ZYL_STATUS ZylGetDecodedHardwareInfo(ZYL_ADAPTER *handle, void *record);
constexpr uint32_t kZylDecodedHardwareInfoSize = 40;

// Members without a position.
ZYL_STATUS ZylSetPciCommandRegister(const ZylDeviceLocation *location, uint8_t enableIo);
ZYL_STATUS ZylReservedStubA(ZYL_ADAPTER *handle, uint64_t value);
ZYL_STATUS ZylReservedStubB(ZYL_ADAPTER *handle, uint32_t value, uint64_t value2);
uint64_t ZylGetMacType(ZYL_ADAPTER *handle);
ZYL_STATUS ZylGetAdapterDeviceIds(ZYL_ADAPTER *handle, ZylDeviceIds *ids);
ZYL_STATUS ZylGetAdapterLocation(ZYL_ADAPTER *handle, ZylDeviceLocation *location);
ZYL_STATUS ZylGetPhyIdHighWord(ZYL_ADAPTER *handle, uint16_t *value);
ZYL_STATUS ZylEnableInterrupts(ZYL_ADAPTER *handle);
ZYL_STATUS ZylDisableInterrupts(ZYL_ADAPTER *handle);
bool ZylHasInterruptOccurred(ZYL_ADAPTER *handle);
ZYL_STATUS ZylGetInitFlags(ZYL_ADAPTER *handle, uint32_t *flags);
void *ZylGetModuleHardware(ZYL_ADAPTER *handle);
ZYL_STATUS ZylSetResetDelay(ZYL_ADAPTER *handle, uint32_t milliseconds);
ZYL_STATUS ZylRegisterEventCallback(ZYL_ADAPTER *handle, ZylEventCallbackFunction callback, int32_t index,
                                    uint64_t context);
ZYL_STATUS ZylUnregisterEventCallback(ZYL_ADAPTER *handle, int32_t index);

// ------------------------------------------------------------ names
ZYL_STATUS ZylGetAdapterNameFromLocation(const ZylDeviceLocation *location, char *buffer, uint32_t *length);
ZYL_STATUS ZylGetAdapterName(ZYL_ADAPTER *handle, char *buffer, uint32_t *length);
ZYL_STATUS ZylGetAdapterNameFromPciDevice(const PCI_DEVICE *header, char *buffer, uint32_t *length);
ZYL_STATUS ZylGetFlashName(ZYL_ADAPTER *handle, char *buffer, uint32_t *length);

// ------------------------------------------------------------ operating-system utilities
EFI_STATUS ZylClearConsole(void);
void ZylResetSystem(void);
int ZylPromptAndWaitForKey(const char *text);
void ZylNarrowArguments(uint8_t count, CHAR16 **arguments);
uint32_t ZylReverseBits(uint32_t value, uint32_t count);
const char *ZylGetVersionRecord(void);
ZYL_STATUS ZylReadPagedPhyRegister(ZYL_ADAPTER *handle, uint32_t page, uint32_t reg, uint16_t *value);
ZYL_STATUS ZylWritePagedPhyRegister(ZYL_ADAPTER *handle, uint32_t page, uint32_t reg, uint16_t value);
bool ZylQueryOsValue18(uint32_t *value);
bool ZylQueryOsValue9(uint32_t *value);
uint32_t ZylReadDwordAfterHeader(const void *record);
uint32_t ZylReadDwordBeforeBlock(const void *block);

// ------------------------------------------------------------ caller-owned values
ZYL_STATUS ZylSetAdapterUserData(ZYL_ADAPTER *handle, uint64_t value);
uint64_t ZylGetAdapterUserData(ZYL_ADAPTER *handle);
ZYL_ADAPTER *ZylSetAdapterOptionByte(ZYL_ADAPTER *handle, uint8_t value);

// ------------------------------------------------------------ more wrappers whose arguments differ
ZYL_STATUS ZylSetChecksumOffload(ZYL_ADAPTER *handle, uint32_t bits);
ZYL_STATUS ZylGetFlashId(ZYL_ADAPTER *handle, uint16_t *id);
void ZylOsNoOperation(void);
uint32_t ZylOsAnswerOne(void);
uint32_t ZylOsAnswerZero(void *pointer);
bool ZylOsAnswerFalse(void *pointer);

// ------------------------------------------------------------ EEPROM, flash, OTP (positions' arguments differ)
// The caller's buffer for ZylGetFirmwareVersion, in bytes: the module gets
// no size, so every family's text, terminator included, fits in this. The
// 10-gigabit and 40-gigabit families write 8-bit text (at most 29 and 31
// bytes); the gigabit family writes wide text, of up to 29 characters in its
// date-and-revision form.
constexpr uint32_t kZylFirmwareVersionBytes = 58;
ZYL_STATUS ZylReadMacAddressFromEeprom(ZYL_ADAPTER *handle, uint32_t index, uint8_t *address);
ZYL_STATUS ZylWriteMacAddressToEeprom(ZYL_ADAPTER *handle, uint32_t index, uint8_t *address);
ZYL_STATUS ZylReadPbaNumber(ZYL_ADAPTER *handle, uint32_t *number);
ZYL_STATUS ZylEraseEeprom(ZYL_ADAPTER *handle);
ZYL_STATUS ZylGetFlashSize(ZYL_ADAPTER *handle, uint32_t *size);
ZYL_STATUS ZylGetFlashInfo(ZYL_ADAPTER *handle, ZylFlashInfo *info);
ZYL_STATUS ZylUpdateFlashModule(ZYL_ADAPTER *handle, uint32_t module, const void *image, uint32_t size);
ZYL_STATUS ZylEvaluateManageabilityCrcs(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words);
ZYL_STATUS ZylEvaluateManageabilityCrcsEx(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words);
ZYL_STATUS ZylUpdateAllEepromChecksums(ZYL_ADAPTER *handle);
ZylEepromInfo *ZylGetEepromInfo(ZYL_ADAPTER *handle);
ZYL_STATUS ZylAcquireFlashOwnership(ZYL_ADAPTER *handle, uint8_t write);
ZYL_STATUS ZylReleaseFlashOwnership(ZYL_ADAPTER *handle);
ZYL_STATUS ZylGetOtpInfoStructure(ZYL_ADAPTER *handle, ZylOtpInfo *info);
ZYL_STATUS ZylReadOtp32(ZYL_ADAPTER *handle, uint32_t address, uint32_t *value);
ZYL_STATUS ZylWriteOtp32(ZYL_ADAPTER *handle, uint32_t address, uint32_t value);
ZYL_STATUS ZylGetOtpLockBit(ZYL_ADAPTER *handle, uint32_t index, uint8_t *value);
ZYL_STATUS ZylSetOtpLockBit(ZYL_ADAPTER *handle, uint32_t index, uint8_t value);
ZYL_STATUS ZylReadOtp(ZYL_ADAPTER *handle, uint8_t *data, uint32_t *length, uint8_t *locks, uint32_t *lockLength);
ZYL_STATUS ZylWriteOtp(ZYL_ADAPTER *handle, uint8_t *data, uint32_t *length, uint8_t *locks, uint32_t *lockLength);
ZYL_STATUS ZylGetOtpProtectionStatus(ZYL_ADAPTER *handle, uint8_t *status);
ZYL_STATUS ZylGetAvailableOtpSize(ZYL_ADAPTER *handle, uint32_t *size);
ZYL_STATUS ZylReadAltRam32(ZYL_ADAPTER *handle, uint32_t address, uint32_t *value);
ZYL_STATUS ZylWriteAltRam32(ZYL_ADAPTER *handle, uint32_t address, uint32_t value);
ZYL_STATUS ZylReadAltRam(ZYL_ADAPTER *handle, uint32_t address, uint32_t count, void *buffer);
ZYL_STATUS ZylWriteAltRam(ZYL_ADAPTER *handle, uint32_t address, uint32_t count, void *buffer);

// ------------------------------------------------------------ queues, transmit and receive
ZYL_STATUS ZylSetCurrentTransmitQueue(ZYL_ADAPTER *handle, uint32_t queue);
ZYL_STATUS ZylSetCurrentReceiveQueue(ZYL_ADAPTER *handle, uint32_t queue);
ZYL_STATUS ZylGetReceiveQueueInfoOnQueue(ZYL_ADAPTER *handle, uint32_t queue, ZylQueueInfo *info);
ZYL_STATUS ZylGetTransmitQueueInfoOnQueue(ZYL_ADAPTER *handle, uint32_t queue, ZylQueueInfo *info);
ZYL_STATUS ZylTransmitData(ZYL_ADAPTER *handle, const void *data, uint32_t length, void *out);
ZYL_STATUS ZylTransmitDataOnQueue(ZYL_ADAPTER *handle, uint32_t queue, const void *data, uint32_t length, void *out);
ZYL_STATUS ZylTransmitDataAndWait(ZYL_ADAPTER *handle, const void *data, uint32_t length, uint32_t timeoutMs,
                                  void *out);
ZYL_STATUS ZylTransmitDataAndWaitOnQueue(ZYL_ADAPTER *handle, uint32_t queue, const void *data, uint32_t length,
                                         uint32_t timeoutMs, void *out);
ZYL_STATUS ZylTransmitDataAndDescriptorWaitOnQueue(ZYL_ADAPTER *handle, uint32_t queue, const void *data,
                                                   uint32_t length, uint32_t timeoutMs, void *descriptor, void *out);
ZYL_STATUS ZylTransmitDescriptor(ZYL_ADAPTER *handle, void *descriptor);
ZYL_STATUS ZylTransmitDescriptorOnQueue(ZYL_ADAPTER *handle, uint32_t queue, void *descriptor);
ZYL_STATUS ZylTransmitDataAndDescriptor(ZYL_ADAPTER *handle, const void *data, uint32_t length, void *descriptor,
                                        void *out);
ZYL_STATUS ZylTransmitDataAndDescriptorOnQueue(ZYL_ADAPTER *handle, uint32_t queue, const void *data,
                                               uint32_t length, void *descriptor, void *out);
ZYL_STATUS ZylReceiveData(ZYL_ADAPTER *handle, void *buffer, uint32_t *length, void *out);
ZYL_STATUS ZylReceiveDataOnQueue(ZYL_ADAPTER *handle, uint32_t queue, void *buffer, uint32_t *length, void *out);
ZYL_STATUS ZylReceiveDataAndDescriptor(ZYL_ADAPTER *handle, void *buffer, uint32_t *length, void *descriptor,
                                       void *out);
ZYL_STATUS ZylReceiveDataAndDescriptorOnQueue(ZYL_ADAPTER *handle, uint32_t queue, void *buffer, uint32_t *length,
                                              void *descriptor, void *out);
ZYL_STATUS ZylGetTransmitResourceCount(ZYL_ADAPTER *handle, uint32_t *count);
ZYL_STATUS ZylGetTransmitResourceCountOnQueue(ZYL_ADAPTER *handle, uint32_t queue, uint32_t *count);
ZYL_STATUS ZylCheckCompletions(ZYL_ADAPTER *handle, void *out);
ZYL_STATUS ZylCheckCompletionsOnQueue(ZYL_ADAPTER *handle, uint32_t queue, void *out);
ZYL_STATUS ZylGetPacketBufferSizes(ZYL_ADAPTER *handle, uint32_t *size);
ZYL_STATUS ZylLoadPackets(ZYL_ADAPTER *handle, uint32_t queue, const void *buffer, uint32_t total,
                          uint32_t packetSize, uint32_t *count);
ZYL_STATUS ZylLoadAndTransmitPackets(ZYL_ADAPTER *handle, uint32_t queue, const void *buffer, uint32_t total,
                                     uint32_t packetSize, void *count);
uint32_t ZylGetResourceCalculationMethod(ZYL_ADAPTER *handle, uint8_t transmit);
uint32_t ZylGetOffloadCapabilities(ZYL_ADAPTER *handle);
uint32_t ZylGetOffloadFlags(ZYL_ADAPTER *handle);
bool ZylIsOffloadSupported(ZYL_ADAPTER *handle, uint32_t bits);
bool ZylIsOffloadEnabled(ZYL_ADAPTER *handle, uint32_t bits);
ZylTransmitBufferEntry *ZylGetTransmitBufferEntry(ZYL_ADAPTER *handle, uint32_t index);
ZylTransmitBufferPool *ZylGetTransmitBufferPool(ZYL_ADAPTER *handle);
void *ZylAllocateDeviceDmaMemory(ZYL_ADAPTER *handle, uint32_t size, uint32_t alignment, uint64_t *physical,
                                 const char *file, uint32_t line);
void ZylFreeDeviceDmaMemory(ZYL_ADAPTER *handle, void *address, const char *file, uint32_t line);

// ------------------------------------------------------------ adapter-held blocks, time sync, link modes
ZYL_STATUS ZylSetAdapterParameterBlock(ZYL_ADAPTER *handle, const void *block);
ZYL_STATUS ZylGetAdapterParameterBlock(ZYL_ADAPTER *handle, void *block);
ZYL_STATUS ZylSetAdapterParameterWord(ZYL_ADAPTER *handle, const uint32_t *word);
ZYL_STATUS ZylGetAdapterParameterWord(ZYL_ADAPTER *handle, uint32_t *word);
ZYL_STATUS ZylSetReceiveParameterBlock(ZYL_ADAPTER *handle, const void *block);
ZYL_STATUS ZylSetTimeSyncParameters(ZYL_ADAPTER *handle, const ZylTimeSyncParameters *parameters);
ZYL_STATUS ZylGetTimeSyncParameters(ZYL_ADAPTER *handle, ZylTimeSyncParameters *parameters);
ZYL_STATUS ZylGetTimeSyncWord(ZYL_ADAPTER *handle, uint32_t *word);
ZYL_STATUS ZylSetTimeSyncWord(ZYL_ADAPTER *handle, uint32_t word);
ZYL_STATUS ZylGetTimeSyncClock(ZYL_ADAPTER *handle, ZylScaledValue *clock);
ZYL_STATUS ZylSetTimeSyncClock(ZYL_ADAPTER *handle, ZylScaledValue clock);
ZYL_STATUS ZylSetIpsecSaTable(ZYL_ADAPTER *handle, const ZylIpsecSaHeader *header);
ZYL_STATUS ZylGetIpsecSaTable(ZYL_ADAPTER *handle, ZylIpsecSaHeader *header);
ZYL_STATUS ZylBuildFilterPortPairs(ZYL_ADAPTER *handle, const void *block, uint8_t store);
ZYL_STATUS ZylGetFilterPortPairs(ZYL_ADAPTER *handle, void *block);
ZYL_STATUS ZylBuildFlowFilterPortPairs(ZYL_ADAPTER *handle, const void *block, uint8_t store);
ZYL_STATUS ZylGetFlowFilterPortPairs(ZYL_ADAPTER *handle, void *block);
ZYL_STATUS ZylScaledReciprocal(const ZylScaledValue *input, ZylScaledValue *output);
ZYL_STATUS ZylAlignScaledValues(ZylScaledValue *x, ZylScaledValue *y);
uint64_t ZylScaledDivide(const ZylScaledValue *divisor, const ZylScaledValue *dividend);
ZYL_STATUS ZylConfigureSdpClock(ZYL_ADAPTER *handle, ZylScaledValue frequency, uint8_t flag);
uint32_t ZylRegisterCustomStatusText(uint32_t code, const char *text);
const char *ZylGetCustomStatusText(uint32_t code);
uint32_t ZylGetLinkMode(ZYL_ADAPTER *handle);
ZYL_STATUS ZylSetLinkMode(ZYL_ADAPTER *handle, uint32_t mode);
ZYL_STATUS ZylGetSupportedLinkModes(ZYL_ADAPTER *handle, uint32_t *list, uint32_t *count);

// ------------------------------------------------------------ helpers of the modules' shared code
ZYL_STATUS ZylGetConfigurationBlock(ZYL_ADAPTER *handle, void *block);
uint32_t ZylGetMacRegister32(ZYL_ADAPTER *handle, uint32_t offset);
uint64_t ZylGetMacRegister64(ZYL_ADAPTER *handle, uint32_t offset);
uint16_t ZylReadAdapterPciConfig16(ZYL_ADAPTER *adapter, uint32_t offset);
ZYL_STATUS ZylWriteAdapterPciConfig16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value);
void ZylStringToUpper(char *text);
uint32_t ZylReadUnaligned32(const void *address);
