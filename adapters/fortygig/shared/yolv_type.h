// The 40-gigabit family's shared-code records: status values, MAC types,
// memory descriptors, the admin-queue descriptor and rings, the NVM state,
// the capability records and the hardware record `yolv_hw` that ties them
// together.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "src/zyl.h"

// Shared-code status values: 0 or a negative code, one space for the whole
// family (the RDMA engine adds its own codes to it).
enum yolv_status : int32_t {
  kYolvSuccess = 0,
  kYolvErrNvm = -1,               // write refused by its limits
  kYolvErrNvmChecksum = -2,       // mismatch, or a read failed while summing
  kYolvErrBadSize = -4,           // a ring or buffer size of zero
  kYolvErrParam = -5,             // bad argument or not found
  kYolvErrBadMac = -10,
  kYolvErrDeviceNotSupported = -11,
  kYolvErrResetFailed = -15,
  kYolvErrNoMemory = -18,
  kYolvErrBadPointer = -19,
  kYolvErrSize = -26,             // size or count out of range
  kYolvErrNotReady = -32,         // admin queue not initialised
  kYolvErrTimeout = -37,
  kYolvErrBadSdIndex = -45,      // segment index beyond the table
  kYolvErrBadPdIndex = -46,      // page index beyond the table
  kYolvErrBadSdType = -47,       // segment of the wrong type, or an unknown model
  kYolvErrBadObjectIndex = -49,  // object index beyond the row's count
  kYolvErrBadObjectCount = -50,  // object count beyond the row's count or maximum
  kYolvErrAdminError = -53,       // the firmware completed with an error
  kYolvErrWritebackTimeout = -54,
  kYolvErrQueueFull = -56,
  kYolvErrQueueEmpty = -57,
  kYolvErrBlankNvm = -59,
  kYolvErrDiagnostic = -62,
  kYolvErrInUse = -63,            // ring already (or not yet) set up
  kYolvErrNotImplemented = -64,
  kYolvErrApiVersion = -65,
};

// The shared code's classification of a device by its PCI ids.
enum yolv_mac_type : uint32_t {
  kYolvMacNone = 0,
  kYolvMacPf = 2,
  kYolvMacVf = 3,
  kYolvMacGeneric = 4,  // the maker's vendor id, an id of no known function
};
// Device ids that the family's code singles out: the PF without a firmware
// link, the VF, and the prototype PF and VF; with the first three the admin
// queue is polled at the slow step.
constexpr uint16_t kYolvDeviceNoFirmwareLink = 0x154B;
constexpr uint16_t kYolvDeviceVf = 0x154C;
constexpr uint16_t kYolvDevicePrototypePf = 0xFAFA;
constexpr uint16_t kYolvDevicePrototypeVf = 0xFAFB;

// ------------------------------------------------------------ memory descriptors
struct yolv_dma_block {
  void *va;
  uint64_t pa;
  uint64_t size;
};

struct yolv_host_block {
  void *ptr;
  uint32_t size;
};

// ------------------------------------------------------------ admin queue
// The 32-byte descriptor, kept as bytes: every field is read and written
// little-endian through the accessors below.
constexpr uint32_t kYolvDescSize = 32;
struct yolv_admin_desc {
  uint8_t raw[kYolvDescSize];
};
static_assert(sizeof(yolv_admin_desc) == 32, "descriptor is 32 bytes");

constexpr uint32_t kYolvDescFlags = 0;
constexpr uint32_t kYolvDescOpcode = 2;
constexpr uint32_t kYolvDescDataLength = 4;
constexpr uint32_t kYolvDescReturnValue = 6;
constexpr uint32_t kYolvDescCookieHigh = 8;
constexpr uint32_t kYolvDescCookieLow = 12;
constexpr uint32_t kYolvDescParams = 16;
constexpr uint32_t kYolvDescAddressHigh = 24;
constexpr uint32_t kYolvDescAddressLow = 28;

constexpr uint16_t kYolvFlagError = 0x0004;
constexpr uint16_t kYolvFlagLargeBuffer = 0x0200;  // buffer above 512 bytes
constexpr uint16_t kYolvFlagRead = 0x0400;         // the firmware reads the buffer
constexpr uint16_t kYolvFlagBuffer = 0x1000;
constexpr uint16_t kYolvFlagsNew = 0x6000;
constexpr uint32_t kYolvLargeBufferLimit = 512;

inline uint8_t yolv_desc_get8(const yolv_admin_desc *d, uint32_t at) { return d->raw[at]; }
inline uint16_t yolv_desc_get16(const yolv_admin_desc *d, uint32_t at) {
  return (uint16_t)(d->raw[at] | d->raw[at + 1] << 8);
}
inline uint32_t yolv_desc_get32(const yolv_admin_desc *d, uint32_t at) {
  return (uint32_t)d->raw[at] | (uint32_t)d->raw[at + 1] << 8 | (uint32_t)d->raw[at + 2] << 16 |
         (uint32_t)d->raw[at + 3] << 24;
}
inline void yolv_desc_put8(yolv_admin_desc *d, uint32_t at, uint8_t v) { d->raw[at] = v; }
inline void yolv_desc_put16(yolv_admin_desc *d, uint32_t at, uint16_t v) {
  d->raw[at] = (uint8_t)v;
  d->raw[at + 1] = (uint8_t)(v >> 8);
}
inline void yolv_desc_put32(yolv_admin_desc *d, uint32_t at, uint32_t v) {
  for (uint32_t i = 0; i < 4; ++i) d->raw[at + i] = (uint8_t)(v >> (8 * i));
}

struct yolv_hw;
typedef void (*yolv_admin_callback)(yolv_hw *hw, yolv_admin_desc *desc);

struct yolv_admin_cmd_details {
  yolv_admin_callback callback;
  uint64_t cookie;
  uint16_t flags_set;
  uint16_t flags_clear;
  uint8_t asynchronous;
  uint8_t postpone;
};

struct yolv_admin_ring {
  yolv_admin_desc *desc;
  yolv_admin_cmd_details *details;  // send ring only
  yolv_dma_block *buffers;
  uint64_t desc_physical;
  uint16_t count;  // 0 while the ring is down
  uint16_t next_to_use;
  uint16_t next_to_clean;
  uint32_t head_register;
  uint32_t tail_register;
};

struct yolv_admin_event {
  yolv_admin_desc desc;
  uint16_t length;   // in: capacity of message; out: bytes copied
  uint8_t *message;  // may be null
};

// ------------------------------------------------------------ NVM
struct yolv_nvm_state {
  uint64_t semaphore_expiry;  // timer value at which ownership ends
  uint64_t retry_after;       // timer value before which acquiring is pointless
  uint64_t semaphore_granted; // timer value the expiry counts from
  uint32_t semaphore_timeout; // milliseconds
  // In words. Wider than the 16 bits its largest size code needs, so that
  // 65536 words are not read as 0.
  uint32_t sr_size;
  uint8_t blank_mode;
};

// ------------------------------------------------------------ link status
struct yolv_link_status {
  uint32_t phy_type;
  uint32_t speed;
  uint8_t link_info;  // bit 0 link up
  uint8_t an_info;
  uint8_t ext_info;
  uint8_t lse_enable;
};
static_assert(sizeof(yolv_link_status) == 12, "link-status record is 12 bytes");

struct yolv_link_record {
  yolv_link_status current;
  yolv_link_status previous;
  uint32_t phy_id;
};

// ------------------------------------------------------------ capabilities
constexpr uint32_t kYolvCapFlagSlots = 30;
struct yolv_hw_capabilities {
  uint32_t value_0001, value_0002, value_0003, value_0004, value_0005;
  uint8_t flag_0012, flag_0014, flag_0015, flag_0016, flag_0018, flag_0021, flag_00f1, flag_00f2, flag_0046,
      flag_0051;
  uint8_t present_0045;
  uint32_t value_0045, logical_0045;
  uint8_t present_0040;
  uint32_t size_0040, logical_0040;
  uint8_t flags_0061[kYolvCapFlagSlots];
  uint8_t flags_0062[kYolvCapFlagSlots];
  uint32_t value_0013, logical_0013;
  uint32_t value_0017;
  uint32_t num_rx_qp;
  uint32_t num_tx_qp;
  uint32_t base_queue;
  uint32_t value_0043, value_0044;
  uint32_t physical_0063, logical_0063;
  uint8_t parse_mark;
  uint32_t logical_0018, physical_0018;
};

struct yolv_filter_control_settings {
  uint32_t size_a;  // 1024 << A entries, 0-10
  uint32_t size_b;  // 512 << B, 0-9
  uint32_t size_c;  // 1024 << C, 0-5
  uint32_t size_d;  // 512 << D, 0-3
  uint32_t mode;    // 1 sets bit 16
  uint8_t enable_17;
  uint8_t enable_18;
  uint8_t enable_19;
};

constexpr uint32_t kYolvVsiBlockSize = 128;
struct yolv_vsi_record {
  uint16_t element_id;
  uint16_t uplink_id;
  uint16_t result_1, result_2, result_3;
  uint16_t request_word;
  uint8_t unused;
  uint8_t request_byte_2;
  uint8_t request_byte_1;
  uint8_t block[kYolvVsiBlockSize];
};

// ------------------------------------------------------------ host memory cache
constexpr uint32_t kYolvHmcAlignment = 4096;
constexpr uint32_t kYolvHmcSignature = 0x484D5347;  // "HMSG"

enum yolv_sd_type : uint32_t {
  kYolvSdNone = 0,
  kYolvSdPaged = 1,
  kYolvSdDirect = 2,
};

struct yolv_hmc_obj {
  uint64_t base;  // byte offset of the first object in the function's space
  uint32_t max_count;
  uint32_t count;
  uint64_t size;  // bytes of one object
};

struct yolv_hmc_backing_page {
  uint32_t type;  // yolv_sd_type
  yolv_dma_block page;
  uint32_t index;  // SD index (direct) or PD index (page)
  uint32_t ref_count;
};

struct yolv_hmc_pd_entry {
  yolv_hmc_backing_page bp;
  uint32_t sd_index;
  bool valid;
};

struct yolv_hmc_sd_entry {
  uint32_t type;  // yolv_sd_type
  bool valid;     // the descriptor has been written to the hardware
  union {
    struct {
      yolv_dma_block pd_page;  // 512 little-endian page descriptors
      yolv_hmc_pd_entry *pd_entries;
      yolv_host_block pd_entries_block;
      uint32_t pd_used;
    } pd_table;
    yolv_hmc_backing_page bp;  // direct segment
  } u;
};

struct yolv_hmc_sd_table {
  yolv_host_block sd_entry_block;
  uint32_t sd_count;
  uint32_t sd_used;
  yolv_hmc_sd_entry *sd_entry;
};

struct yolv_hmc_info {
  uint32_t signature;
  uint8_t hmc_fn_id;
  uint16_t first_sd;
  // The engine's segment-descriptor limit (first index + count) from its FPM
  // query; kept apart from sd_count, which sizes the entry array.
  uint32_t sd_limit;
  yolv_hmc_obj *hmc_obj;
  yolv_host_block hmc_obj_block;
  yolv_hmc_sd_table sd_table;
};

// ------------------------------------------------------------ the hardware record
struct yolv_hw {
  uint8_t *regs;
  ZYL_ADAPTER *adapter;
  yolv_link_record link;
  uint8_t link_stale;
  yolv_mac_type mac_type;
  uint16_t bus_function;
  uint16_t bus_device;
  yolv_nvm_state nvm;
  uint16_t nvm_version;
  uint16_t device_id, vendor_id, subsystem_device_id, subsystem_vendor_id;
  uint8_t revision;
  uint8_t port;
  uint8_t stopped;
  yolv_hw_capabilities dev_caps;
  yolv_hw_capabilities func_caps;
  uint8_t pf_id;
  yolv_admin_ring receive_ring;
  yolv_admin_ring send_ring;
  uint16_t receive_entries, send_entries;
  uint16_t receive_buffer_size, send_buffer_size;
  uint16_t fw_major, fw_minor, api_major, api_minor;
  ZYL_LOCK send_lock, receive_lock;
  yolv_dma_block send_ring_memory, receive_ring_memory;
  uint32_t last_send_error;
  uint32_t last_receive_error;
  uint8_t tools_registers;
  yolv_hmc_info hmc;  // the LAN host memory cache
  uint32_t debug_mask;
};
