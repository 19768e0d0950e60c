// The 40-gigabit module: its private adapter record, the per-queue record,
// the module's status words and the operations it puts in the slots.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/rdma/yolviw_type.h"
#include "adapters/fortygig/shared/yolv_prototype.h"
#include "adapters/fortygig/shared/yolv_type.h"
#include "src/zyl.h"

// The layer's MAC types of the family.
enum ZylYolvLayerMacType : uint32_t {
  // Zero, so a cleared field reads as no layer type. The two real kinds share the upper half
  // 0x0005 and differ in the lower half alone.
  kZylYolvLayerNone = 0,
  kZylYolvLayerPf = 0x50001,
  kZylYolvLayerVf = 0x50064,
};

// Init flags this module honours.
constexpr uint32_t kZylYolvInitRefused = 0x00000003u;
// This flag and the ones after it are bits of the top byte, so they can be combined with OR and
// tested one by one; the refused bits above sit at the other end of the word.
constexpr uint32_t kZylYolvInitPciCommand = 0x08000000u;
constexpr uint32_t kZylYolvInitEeprom = 0x20000000u;
constexpr uint32_t kZylYolvInitFlash = 0x40000000u;
// The EEPROM and flash bits together: 0x20000000 | 0x40000000 = 0x60000000. A test for a nonzero
// AND succeeds when either bit is set; to require both, compare the masked value with the whole
// constant.
constexpr uint32_t kZylYolvInitTools = 0x60000000u;
constexpr uint32_t kZylYolvInitHardware = 0x80000000u;
constexpr uint32_t kZylYolvInitConfigureHw = 0x01000000u;
// The whole top byte. It takes in the flags named above from the PCI command bit on, and also
// 0x10000000, 0x04000000 and 0x02000000, which have no name here. The refused bits 0x3 lie outside
// it.
constexpr uint32_t kZylYolvInitHigh = 0xFF000000u;

// Flash access modes.
enum ZylYolvFlashMode : uint32_t {
  kZylYolvFlashNormal = 0,  // a valid NVM image: the firmware serves the flash
  kZylYolvFlashBlank = 1,   // blank NVM: the flash is bit-banged
};

// One record shape serves both directions and carries no field that tells which one it is. The
// reader has to know it from the pointer it came through, tx_queues or rx_queues, before touching
// the union below.
struct ZylYolvQueue {
  uint64_t ring_physical;
  void *ring;
  void *shadow;
  uint32_t descriptor_count;
  uint32_t positions[3];  // next_to_clean, next_to_use, free_count
  void *buffer_physical;
  void *buffers;
  // One word, read by direction.
  union {
    // The two members share the same eight bytes, so writing buffer_count in a transmit record
    // destroys its write-back address, and the other way round.
    uint64_t buffer_count;             // receive: the buffers in the ring
    uint64_t head_writeback_physical;  // transmit: where the head write-back word is
  };
  // Stands outside the union, so it keeps its own value whichever member above is in use. It is an
  // integer, not a pointer, and needs a cast before it can be read through.
  uint64_t head_writeback;
};

// Gives both statistics arrays their length, so one index is valid in both; each takes 83 * 8 =
// 664 bytes of the record.
constexpr uint32_t kZylYolvStatisticsCount = 83;

// Reached through the adapter's ModuleHardware pointer. The hardware and RDMA records are embedded
// by value, and the RDMA bring-up passes the address of hw to its device setup, so this record
// must neither move nor be freed while the engine is up.
struct ZylYolvAdapterInterface {
  yolv_hw hw;
  // Its pointers double as state: the RDMA code takes a null cqp, ccq, aeq or buffer pointer to
  // mean that the object does not exist. They therefore have to be null before the first bring-up.
  yolviw_device rdma;  // the RDMA engine's device record
  uint32_t tx_queue_count, rx_queue_count;
  uint32_t current_tx_queue, current_rx_queue;
  uint32_t first_queue;
  int32_t pf_number;
  uint64_t statistics[kZylYolvStatisticsCount];
  uint64_t statistics_base[kZylYolvStatisticsCount];
  ZylYolvQueue *tx_queues;
  ZylYolvQueue *rx_queues;
  // Normal mode has the value zero, so a cleared record claims a valid NVM image until blank mode
  // is stored here.
  ZylYolvFlashMode flash_mode;
  uint8_t aq_ready;
  uint8_t aq_usable;
  uint8_t tx_flag;
  void *switch_config;
  yolv_filter_control_settings filter_control;
  yolv_vsi_record vsi_context;
  uint32_t mac_seid;
  uint32_t pf_seid;
  uint32_t main_vsi_seid;
  uint8_t vlan_flag;
};

// The adapter must not be null, because it is dereferenced without a test. A null ModuleHardware
// comes back as null, which is what the RDMA entry points check for.
inline ZylYolvAdapterInterface *ZylYolvInterface(ZYL_ADAPTER *adapter) {
  return static_cast<ZylYolvAdapterInterface *>(adapter->ModuleHardware);
}
// Takes the address of a member, so the result is no use for a null check: test ZylYolvInterface
// first when the private record may be absent.
inline yolv_hw *ZylYolvHw(ZYL_ADAPTER *adapter) { return &ZylYolvInterface(adapter)->hw; }

// Status words of the module (severity 3, module 10).
ZYL_STATUS ZylYolvStatus(uint32_t code, const char *text);
ZYL_STATUS ZylYolvStatusAdminQueueFailed(void);  // 7

// ------------------------------------------------------------ entry and life cycle
ZylYolvLayerMacType _ZylYolvGetMacTypeFromPci(const uint8_t *config);
ZYL_STATUS _ZylYolvReleaseAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylYolvStartAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvStopAdapter(ZYL_ADAPTER *adapter);
void _ZylYolvSetupFunctionTable(ZYL_ADAPTER *adapter, uint32_t flags);
int32_t _ZylYolvGetPfNumber(ZYL_ADAPTER *adapter);
// Works on the hardware record and answers with a yolv_status, unlike its neighbours. A caller
// that itself returns ZYL_STATUS has to translate the result, not pass it on.
yolv_status yolv_init_shared_code(yolv_hw *hw);
ZYL_STATUS _ZylYolvGetSwitchConfiguration(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ small operations
int32_t _ZylYolvGetAdapterModule(ZYL_ADAPTER *adapter);
uint64_t _ZylYolvGetRegisterWindow(ZYL_ADAPTER *adapter, uint64_t *physical);
ZYL_STATUS _ZylYolvReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS _ZylYolvWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
// The text buffer comes without a length, so its size cannot be checked through this signature;
// the caller has to provide enough room.
ZYL_STATUS _ZylYolvGetFirmwareVersion(ZYL_ADAPTER *adapter, void *text);
ZYL_STATUS _ZylYolvGetPhyId(ZYL_ADAPTER *adapter, uint32_t *id);

// ------------------------------------------------------------ admin queue slots
ZYL_STATUS _ZylYolvInitializeAdminQueue(ZYL_ADAPTER *adapter, uint32_t entries);
ZYL_STATUS _ZylYolvShutdownAdminQueue(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvSendAdminQueueCommand(ZYL_ADAPTER *adapter, void *desc, uint32_t desc_size, void *buffer,
                                         uint32_t size, uint8_t asynchronous);
ZYL_STATUS _ZylYolvCleanAdminQueue(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvReceiveAdminQueueEvent(ZYL_ADAPTER *adapter, void *desc, uint32_t desc_size, void *buffer,
                                          uint32_t length, void *pending);

// ------------------------------------------------------------ raw flash
uint32_t _ZylYolvGetFlashAccessMode(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvGetFlashSize(ZYL_ADAPTER *adapter, uint32_t *size);
ZYL_STATUS _ZylYolvGetFlashId(ZYL_ADAPTER *adapter, uint16_t *id);
ZYL_STATUS _ZylYolvGetFlashAddress(ZYL_ADAPTER *adapter, uint64_t *mapped, uint64_t *physical);
ZYL_STATUS _ZylYolvGetFlashInfo(ZYL_ADAPTER *adapter, ZylFlashInfo *info);
// The value travels in 32 bits and the width is a separate argument, whereas the 32, 16 and 8
// forms below fix the width by the type of their value.
ZYL_STATUS _ZylYolvReadFlash(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value, uint32_t width);
ZYL_STATUS _ZylYolvWriteFlash(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value, uint32_t width);
ZYL_STATUS _ZylYolvReadFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS _ZylYolvReadFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value);
ZYL_STATUS _ZylYolvReadFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value);
ZYL_STATUS _ZylYolvWriteFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS _ZylYolvWriteFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value);
ZYL_STATUS _ZylYolvWriteFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value);
ZYL_STATUS _ZylYolvReadFlashDword(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
// Buffer, length and progress are all untyped pointers here, so the compiler will not notice
// arguments passed in the wrong order or with the wrong type.
ZYL_STATUS _ZylYolvReadFlashImage(ZYL_ADAPTER *adapter, void *buffer, void *length, void *progress);
ZYL_STATUS _ZylYolvEraseFlashImage(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvWriteFlashImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                   ZylProgressCallback progress);
ZYL_STATUS _ZylYolvAcquireFlashOwnership(ZYL_ADAPTER *adapter, uint8_t write);
ZYL_STATUS _ZylYolvReleaseFlashOwnership(ZYL_ADAPTER *adapter);
bool _ZylYolvIsFlashBusy(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvRequestFlashGrant(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvReleaseFlashGrant(ZYL_ADAPTER *adapter);
// Entering and leaving bit-bang mode both return nothing, so a caller cannot learn from the call
// itself whether the switch took effect.
void _ZylYolvEnterFlashBitBang(ZYL_ADAPTER *adapter);
void _ZylYolvLeaveFlashBitBang(ZYL_ADAPTER *adapter);
void _ZylYolvSetFlashPhysicalAddress(ZYL_ADAPTER *adapter);
void _ZylYolvSetupFlashBitBang(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvMapFlash(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvFlashNotImplemented(ZYL_ADAPTER *adapter, uint32_t, uint32_t, uint32_t);

// ------------------------------------------------------------ NVM flash modules
enum ZylYolvModuleType : uint32_t {
  // The functions below take the module type as a plain uint32_t, so the compiler does not keep
  // their argument within this enumeration.
  kZylYolvModuleShadowRam = 0,
  kZylYolvModuleLast = 16,
};
bool _ZylYolvIsFlashModuleSupported(ZYL_ADAPTER *adapter, uint32_t type);
ZYL_STATUS _ZylYolvGetFlashModuleSize(ZYL_ADAPTER *adapter, uint32_t type, uint32_t *size);
// Delivers a single byte, the same type that _ZylYolvWaitForNvmUpdateCompletion takes as its
// pointer; _ZylYolvGetModuleOffset delivers a 32-bit offset instead. The two results are not
// interchangeable.
ZYL_STATUS _ZylYolvGetModulePointerWord(ZYL_ADAPTER *adapter, uint32_t type, uint8_t *pointer);
ZYL_STATUS _ZylYolvGetModuleOffset(ZYL_ADAPTER *adapter, uint32_t type, uint32_t *offset);
ZYL_STATUS _ZylYolvReadFlashModule(ZYL_ADAPTER *adapter, uint32_t type, uint32_t offset, void *buffer,
                                   uint32_t length);
ZYL_STATUS _ZylYolvEraseFlashModule(ZYL_ADAPTER *adapter, uint32_t type);
// The count is passed by address, so the caller's variable may be different after the call;
// _ZylYolvUpdateFlashModule takes its count by value.
ZYL_STATUS _ZylYolvWriteFlashModule(ZYL_ADAPTER *adapter, uint32_t type, const void *data, uint32_t *count);
ZYL_STATUS _ZylYolvUpdateFlashModule(ZYL_ADAPTER *adapter, uint32_t type, uint32_t offset, const void *data,
                                     uint32_t count);
ZYL_STATUS _ZylYolvWaitForNvmUpdateCompletion(ZYL_ADAPTER *adapter, uint8_t pointer, uint32_t offset,
                                              uint16_t length);
ZYL_STATUS _ZylYolvGetModuleFromComboImage(ZYL_ADAPTER *adapter, uint32_t type, const void *image, uint32_t length,
                                           void **module, uint32_t *size);
ZYL_STATUS _ZylYolvWriteSharedFlashImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                         ZylProgressCallback progress);
ZYL_STATUS _ZylYolvWriteSharedFlashImageNoShadowRam(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                                    ZylProgressCallback progress);

// ------------------------------------------------------------ Shadow RAM as EEPROM
ZYL_STATUS _ZylYolvGetShadowRamSize(ZYL_ADAPTER *adapter, uint32_t *size);
ZYL_STATUS _ZylYolvReadMacAddressFromEeprom(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address);
ZYL_STATUS _ZylYolvWriteMacAddressToEeprom(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address);
ZYL_STATUS _ZylYolvReadPbaNumber(ZYL_ADAPTER *adapter, uint32_t *number);
ZYL_STATUS _ZylYolvReadShadowRam16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value);
ZYL_STATUS _ZylYolvReadShadowRamBuffer16(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t count, uint16_t *buffer);
ZYL_STATUS _ZylYolvWriteShadowRam16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value);
ZYL_STATUS _ZylYolvCalculateShadowRamSwChecksum(ZYL_ADAPTER *adapter, uint16_t *checksum);
ZYL_STATUS _ZylYolvUpdateShadowRamSwChecksum(ZYL_ADAPTER *adapter);
// Returns bool where its neighbours return a status in which 0 means success, so the two kinds of
// result must not be tested the same way. A bool also has no room for the reason of a failure.
bool _ZylYolvVerifyShadowRamSwChecksum(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvEvaluateShadowRamManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words,
                                                      bool update);
bool _ZylYolvIsShadowRamWordAPointer(ZYL_ADAPTER *adapter, uint32_t word);
ZYL_STATUS _ZylYolvWritePointersToImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count);
ZYL_STATUS _ZylYolvWriteMacAddressToImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count);
ZYL_STATUS _ZylYolvWriteShadowRamImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint8_t unused,
                                       uint16_t *current);
ZYL_STATUS _ZylYolvWriteSharedShadowRamImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint8_t unused,
                                             uint8_t keep_pointers, void *current);
// Source and destination each have their own count, as the two buffers need not be of the same
// length.
ZYL_STATUS _ZylYolvWriteShadowRamImageToBuffer(ZYL_ADAPTER *adapter, uint16_t *source, uint32_t source_count,
                                               uint8_t flag, uint16_t *destination, uint32_t destination_count);
