// The RDMA engine's records: the device, the control queue pair, completion
// queues, event queues, the protection domain, the work-request side of a
// queue pair, the page-list pool and the engine's operation tables.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/shared/yolv_type.h"

// Engine return codes: 0 or negative, in the family's shared code space.
enum yolviw_status : int32_t {
  kIwOk = 0,
  kIwErrRange = -5,
  kIwErrNoRoom = -18,
  kIwErrBadPointer = -19,
  kIwErrRingFull = -20,
  kIwErrBadPd = -21,
  kIwErrQpId = -22,
  kIwErrCqId = -23,
  kIwErrCeqId = -24,
  kIwErrSize = -26,
  kIwErrArpIndex = -27,
  kIwErrMessageSize = -29,
  kIwErrQueueFull = -30,
  kIwErrFragments = -31,
  kIwErrNoEntry = -32,
  kIwErrPushPage = -35,
  kIwErrInline = -36,
  kIwErrTimeout = -37,
  kIwErrHardware = -39,
  kIwErrVfIndex = -40,
  kIwErrHmcFnId = -41,
  kIwErrBackingPage = -42,
  kIwErrNoChunk = -43,
  kIwErrPblIndex = -44,
  kIwErrSrqLimit = -51,
  kIwErrSrqAssoc = -52,
  kIwErrBadContext = -58,
  kIwErrDoorbell = -61,
};

// Record signatures: they tell only the record's kind.
constexpr uint32_t kIwSigDevice = 0x44565347;
constexpr uint32_t kIwSigPd = 0x50445347;
constexpr uint32_t kIwSigQp = 0x51505347;  // control queue pair too
constexpr uint32_t kIwSigCeq = 0x43455347;
constexpr uint32_t kIwSigAeq = 0x41515347;
constexpr uint32_t kIwSigCq = 0x43515347;  // control completion queue too
constexpr uint32_t kIwSigSrq = 0x53525347;
constexpr uint32_t kIwSigPblePool = 0x50495347;

// Control opcodes (header bits 37:32); the completion reports them back.
enum yolviw_cqp_opcode : uint8_t {
  kIwOpCreateQp = 0x00,
  kIwOpModifyQp = 0x01,
  kIwOpDestroyQp = 0x02,
  kIwOpCreateCq = 0x03,
  kIwOpModifyCq = 0x04,
  kIwOpDestroyCq = 0x05,
  kIwOpCreateSrq = 0x06,
  kIwOpModifySrq = 0x07,
  kIwOpDestroySrq = 0x08,
  kIwOpAllocStag = 0x09,
  kIwOpRegNonShared = 0x0A,
  kIwOpQueryStag = 0x0B,
  kIwOpRegShared = 0x0C,
  kIwOpDeallocStag = 0x0D,
  kIwOpLocalMacIp = 0x0E,
  kIwOpArpCache = 0x0F,
  kIwOpPushPage = 0x11,
  kIwOpUploadContext = 0x13,
  kIwOpAllocLocalMacIp = 0x14,
  kIwOpHmcPmFuncTable = 0x15,
  kIwOpCreateCeq = 0x16,
  kIwOpDestroyCeq = 0x18,
  kIwOpCreateAeq = 0x19,
  kIwOpDestroyAeq = 0x1B,
  kIwOpCreateAv = 0x1C,
  kIwOpModifyAv = 0x1D,
  kIwOpDestroyAv = 0x1E,
  kIwOpUpdatePeSds = 0x1F,
  kIwOpQueryFpm = 0x20,
  kIwOpCommitFpm = 0x21,
  kIwOpFlushWqes = 0x22,
  kIwOpApbvt = 0x23,
  kIwOpNop = 0x24,
  kIwOpQuadHash = 0x25,
  kIwOpCreateMcast = 0x26,
  kIwOpModifyMcast = 0x27,
  kIwOpDestroyMcast = 0x28,
  kIwOpSuspendQp = 0x29,
  kIwOpResumeQp = 0x2A,
  kIwOpStaticHmcPages = 0x2B,
};

// Bits every header (word 3) of a control element and completion carries.
constexpr uint32_t kIwHeaderWord = 24;  // byte offset of word 3
constexpr uint32_t kIwOpcodeShift = 32;
constexpr uint64_t kIwOpcodeMask = 0x3F;
constexpr uint32_t kIwValidShift = 63;
constexpr uint32_t kIwWqeSize = 64;
constexpr uint32_t kIwCqeErrorShift = 55;
constexpr uint32_t kIwCqeWqeIndexShift = 32;
constexpr uint64_t kIwCqeWqeIndexMask = 0x3FFF;
constexpr uint32_t kIwCqeSize32 = 32, kIwCqeSize64 = 64;
// Identifier fields the commands and events carry.
constexpr uint32_t kIwQpIdMask = 0x3FFFF;  // queue pair or completion queue, 18 bits
constexpr uint32_t kIwPdIdMask = 0x7FFF;
constexpr uint32_t kIwStagIndexMask = 0xFFFFFF;
constexpr uint32_t kIwAccessRightsMask = 0x1F;
constexpr uint32_t kIwHmcFnIdMask = 0x3F;
// The completion queue element of the create and modify commands: word 2
// carries 18 bits of the caller's parameter.
constexpr uint64_t kIwCqWord2Mask = 0x3FFFF;
// Arm word of a completion queue's shadow area (byte 32): sequence in
// 17:16, bit 14 armed, bit 15 sticky.
constexpr uint32_t kIwShadowArmWord = 32;
constexpr uint64_t kIwArmKeepMask = 0x3FFF;
constexpr uint64_t kIwArmBit = 1ull << 14;
constexpr uint32_t kIwArmStickyShift = 15;
constexpr uint64_t kIwArmSticky = 1ull << kIwArmStickyShift;
constexpr uint32_t kIwArmSeqShift = 16;
// Queue-pair context fields wider than one bit, named by what fills them
// (the engine gives the connection blocks' fields no other meaning): the
// mask keeps each to its width.
constexpr uint64_t kIwCtxRqShiftMask = 0x3;      // word 0, bits 9-8
constexpr uint64_t kIwCtxQueueSizeMask = 0xF;    // word 3: encoded RQ (11-8) and SQ (15-12) size
constexpr uint64_t kIwCtxDevValueAMask = 0x3FF;  // word 22, bits 25-16
constexpr uint64_t kIwCtxDevValueBMask = 0xFFF;  // word 22, bits 43-32
constexpr uint64_t kIwCtxI1Mask = 0x1FF, kIwCtxI2Mask = 0x1FF, kIwCtxI3Mask = 0x7FFF;
constexpr uint64_t kIwCtxI4Mask = 0x3, kIwCtxI5Mask = 0x3, kIwCtxI6Mask = 0x3F, kIwCtxI7Mask = 0x3;
constexpr uint64_t kIwCtxT7Mask = 0x3, kIwCtxT9Mask = 0x7, kIwCtxT10Mask = 0x7, kIwCtxT12Mask = 0x7F;
constexpr uint64_t kIwCtxT21Mask = 0x3FFF, kIwCtxT25Mask = 0xFFF, kIwCtxT26Mask = 0xFFFFF;
constexpr uint64_t kIwCtxT29Mask = 0xF, kIwCtxT30Mask = 0xF, kIwCtxT31Mask = 0xF, kIwCtxT49Mask = 0x3F;
// The datagram queue pair's context fields from its datagram block.
constexpr uint64_t kIwUdaCtxD5Mask = 0x3, kIwUdaCtxD8Mask = 0x3, kIwUdaCtxD12Mask = 0x7FFF;
constexpr uint64_t kIwUdaCtxD14Mask = 0x3FFF, kIwUdaCtxD17Mask = 0x3FF, kIwUdaCtxD21Mask = 0x7F;
// A datagram send element: addressing in word 2, and the header's fields.
constexpr uint64_t kIwUdaU1Mask = 0x3F, kIwUdaU3Mask = 0x1FF, kIwUdaU8Mask = 0x3;
constexpr uint64_t kIwUdaU13Mask = 0x7F, kIwUdaU14Mask = 0x7F, kIwUdaU15Mask = 0x3, kIwUdaU16Mask = 0x3;
constexpr uint64_t kIwUdaU17Mask = 0xF;

// Header (word 3) fields of the elements software places in the send and
// receive rings: fragments less one in bits 40-38 (where a datagram's
// inline form puts the inline length's bits above the low field), the
// inline length in bits 54-48, push in bit 56 and inline in bit 57.
constexpr uint32_t kIwFragCountShift = 38;
constexpr uint64_t kIwFragCountMask = 0x7;
constexpr uint32_t kIwInlineLengthHighShift = 4;
constexpr uint64_t kIwInlineLengthHighMask = 0x7;
constexpr uint32_t kIwInlineLengthShift = 48;
constexpr uint64_t kIwInlineLengthMask = 0x7F;
constexpr uint32_t kIwPushShift = 56;
constexpr uint32_t kIwInlineShift = 57;
constexpr uint64_t kIwHeaderPushed = 1ull << kIwPushShift;
constexpr uint64_t kIwHeaderInline = 1ull << kIwInlineShift;
// Memory registration: the 45-bit total length, the rights that ask for
// remote access (bits 2-3, announced by header bit 53), the in-page
// offset of an address given in mode 0, and the fast-register value L's
// low field in word 1.
constexpr uint64_t kIwTotalLengthMask = 0x1FFFFFFFFFFFull;
constexpr uint32_t kIwRemoteAccessRights = 0xC;
constexpr uint64_t kIwPageOffsetMask = 0xFFF;
constexpr uint64_t kIwFastRegLMask = 0xFFF;
// Shared receive queue context and element: the limit in bits 43-32, the
// WQE shift in bits 6-4.
constexpr uint64_t kIwSrqLimitMask = 0xFFF;
// Asynchronous event entry, word 1 (fields above the queue id).
constexpr uint32_t kIwAeqeWqeIndexShift = 18;
constexpr uint64_t kIwAeqeWqeIndexMask = 0x3FFF;
constexpr uint32_t kIwAeqeEventIdShift = 34;
constexpr uint64_t kIwAeqeEventIdMask = 0xFFFF;
constexpr uint32_t kIwAeqeSourceShift = 50;
constexpr uint64_t kIwAeqeSourceMask = 0xF;
constexpr uint32_t kIwAeqeStateAShift = 54;
constexpr uint64_t kIwAeqeStateAMask = 0x7;
constexpr uint32_t kIwAeqeStateBShift = 57;
constexpr uint64_t kIwAeqeStateBMask = 0xF;
constexpr uint32_t kIwAeqeValue61Shift = 61;
constexpr uint64_t kIwAeqeValue61Mask = 0x3;
// Queue-pair commands: the modify element's values M (word 1 bits 45-32)
// and N (51-48), the flush element's value E (word 1 bits 19-16), and the
// QP type of the upload-context header (bits 51-48).
constexpr uint64_t kIwModifyMMask = 0x3FFF, kIwModifyNMask = 0xF;
constexpr uint64_t kIwFlushEMask = 0xF;
constexpr uint64_t kIwUploadQpTypeMask = 0xF;
// Address-vector element, word 2: value B in bits 59-48 and a 20-bit low
// field (value G, with address word 0's low bits when not IPv4).
constexpr uint64_t kIwAvValueBMask = 0xFFF;
constexpr uint64_t kIwAvLowFieldMask = 0xFFFFF;
// Send element opcodes (header bits 37-32).
enum yolviw_sq_opcode : uint8_t {
  kIwSqOpRdmaWrite = 0x00,
  kIwSqOpRdmaRead = 0x01,
  kIwSqOpRtrAlt = 0x01,
  kIwSqOpLsmm = 0x03,
  kIwSqOpPushPlain = 0x03,
  kIwSqOpPushValue = 0x04,
  kIwSqOpBind = 0x08,
  kIwSqOpFastReg = 0x09,
  kIwSqOpInvalidate = 0x0A,
  kIwSqOpRdmaReadAlt = 0x0B,
};

// ------------------------------------------------------------ HMC object types
enum yolviw_hmc_type : uint32_t {
  kIwHmcQp = 0,
  kIwHmcCq = 1,
  kIwHmcSrq = 2,
  kIwHmcHte = 3,
  kIwHmcArp = 4,
  kIwHmcApbvt = 5,
  kIwHmcMr = 6,
  kIwHmcXf = 7,
  kIwHmcXffl = 8,
  kIwHmcQ1 = 9,
  kIwHmcQ1fl = 10,
  kIwHmcPble = 14,
  kIwHmcTypes = 15,
};
constexpr uint32_t kIwFpmBufferSize = 128;
constexpr uint32_t kIwMaxCeqs = 256;
constexpr uint32_t kIwMaxVfHmc = 32;
constexpr uint32_t kIwFirstVfHmcFnId = 16;
constexpr uint32_t kIwHmcFnIdLimit = 47;

struct yolviw_device;
struct yolviw_cq;

struct yolviw_ring {
  uint32_t head;
  uint32_t tail;
  uint32_t size;
};

// ------------------------------------------------------------ protection domain
struct yolviw_pd {
  uint32_t signature;
  uint32_t length;
  yolviw_device *dev;
  uint16_t pd_id;
};

// ------------------------------------------------------------ control queue pair
struct yolviw_cqp {
  uint32_t signature;
  uint32_t length;
  uint64_t sq_pa;
  uint64_t host_ctx_pa;
  yolviw_device *dev;
  uint8_t *sq_base;
  uint8_t *host_ctx;
  uint64_t *scratch;
  uint32_t sq_size;
  uint32_t hw_sq_size;
  uint8_t ctx_byte_hi;
  uint8_t polarity;
  uint8_t ctx_flag;
  yolviw_ring sq_ring;
};

struct yolviw_cqp_init_info {
  uint64_t reserved;
  uint64_t host_ctx_pa;
  uint64_t sq_pa;
  yolviw_device *dev;
  uint8_t *sq;
  uint8_t *host_ctx;
  uint64_t *scratch;
  uint32_t sq_size;
  uint8_t ctx_byte_hi;
  uint8_t ctx_flag;
};

struct yolviw_ccq_cqe_info {
  yolviw_cqp *cqp;
  uint64_t scratch;
  uint32_t op_ret_val;
  uint16_t maj_err_code;
  uint16_t min_err_code;
  uint8_t op_code;
  uint8_t error;
};

// ------------------------------------------------------------ completion queues
struct yolviw_cq_poll_op_table;

struct yolviw_cq {
  uint32_t signature;
  uint64_t cq_base;       // ring address
  uint64_t cq_doorbell;   // doorbell address
  uint64_t shadow_area;   // shadow address
  uint32_t cq_id;
  uint32_t cq_size;
  yolviw_ring cq_ring;
  uint8_t polarity;
  uint8_t avoid_mem_cflct;  // 64-byte entries
  const yolviw_cq_poll_op_table *ops;
  uint64_t cq_pa;
  uint64_t shadow_area_pa;
  yolviw_device *dev;
  uint64_t new_cq_base;
  uint32_t ceq_id;
  uint32_t word2_param;
  uint8_t flag_48;
  uint8_t virtual_map;   // PBL mapped
  uint8_t pbl_chunk_size;  // PBL mode
  uint8_t ceq_id_valid;
  uint8_t flag_60;
  uint8_t word7_value;
  uint32_t first_pm_pbl_idx;
  uint8_t check_overflow;
  yolviw_cq *next_tracked;  // the device's list of queues it created
};

struct yolviw_cq_uk_init_info {
  uint64_t cq_doorbell;
  uint64_t cq_base;
  uint64_t shadow_area;
  uint32_t cq_size;
  uint32_t cq_id;
  uint8_t avoid_mem_cflct;
};

struct yolviw_cq_init_info {
  yolviw_device *dev;
  uint64_t cq_pa;
  uint64_t shadow_area_pa;
  uint32_t ceq_id;
  uint32_t word2_param;
  uint8_t virtual_map;
  uint8_t flag_48;
  uint8_t pbl_chunk_size;
  uint32_t first_pm_pbl_idx;
  uint8_t ceq_id_valid;
  uint8_t flag_60;
  uint8_t word7_value;
  yolviw_cq_uk_init_info cq_uk_init_info;
};

struct yolviw_cq_modify_info {
  uint64_t cq_pa;
  uint64_t cq_base;
  uint32_t ceq_id;
  uint32_t cq_size;
  uint32_t word2_param;
  uint8_t virtual_map;
  uint8_t pbl_chunk_size;
  uint8_t check_overflow;
  uint8_t cq_resize;
  uint8_t ceq_change;
  uint8_t check_overflow_change;
  uint32_t first_pm_pbl_idx;
  uint8_t ceq_valid;
};

struct yolviw_cq_poll_info {
  uint64_t wr_id;
  void *qp_handle;
  uint32_t bytes_xfered;
  uint32_t tag;
  uint32_t imm_data;
  uint32_t comp_status;
  uint16_t major_err;
  uint16_t minor_err;
  uint8_t op_type;
  uint8_t imm_valid;
  uint8_t flag_51;
  uint8_t error;
  uint8_t is_srq;
};

struct yolviw_ccq_init_info {
  uint64_t cq_pa;
  uint64_t shadow_area_pa;
  yolviw_device *dev;
  uint8_t *cq_base;
  uint8_t *shadow_area;
  void *reserved;
  uint32_t num_elem;
  uint32_t ceq_id;
  uint32_t word2_param;
  uint8_t flag_48;
  uint8_t ceq_id_valid;
  uint8_t flag_60;
  uint8_t word7_value;
  uint8_t avoid_mem_cflct;
  uint8_t virtual_map;
  uint8_t pbl_chunk_size;
  uint32_t first_pm_pbl_idx;
};

// ------------------------------------------------------------ event queues
struct yolviw_ceq {
  uint32_t signature;
  uint32_t length;
  uint64_t ceq_elem_pa;
  yolviw_device *dev;
  uint8_t *ceqe_base;
  void *pbl_list;
  uint32_t ceq_id;
  uint32_t elem_cnt;
  yolviw_ring ceq_ring;
  uint8_t virtual_map;
  uint8_t pbl_chunk_size;
  uint8_t flag_60;
  uint8_t word7_value;
  uint32_t first_pm_pbl_idx;
  uint8_t polarity;
};

struct yolviw_ceq_init_info {
  uint64_t ceqe_pa;
  yolviw_device *dev;
  uint8_t *ceqe_base;
  void *pbl_list;
  uint32_t elem_cnt;
  uint32_t ceq_id;
  uint8_t virtual_map;
  uint8_t pbl_chunk_size;
  uint8_t flag_60;
  uint8_t word7_value;
  uint32_t first_pm_pbl_idx;
};

struct yolviw_aeq {
  uint32_t signature;
  uint32_t length;
  uint64_t aeq_elem_pa;
  yolviw_device *dev;
  uint8_t *aeqe_base;
  void *pbl_list;
  uint32_t elem_cnt;
  yolviw_ring aeq_ring;
  uint8_t virtual_map;
  uint8_t pbl_chunk_size;
  uint32_t first_pm_pbl_idx;
  uint8_t polarity;
};

struct yolviw_aeq_init_info {
  uint64_t aeq_elem_pa;
  yolviw_device *dev;
  uint8_t *aeqe_base;
  void *pbl_list;
  uint32_t elem_cnt;
  uint8_t virtual_map;
  uint8_t pbl_chunk_size;
  uint32_t first_pm_pbl_idx;
};

struct yolviw_aeqe_info {
  uint64_t compl_ctx;
  uint32_t qp_cq_id;
  uint16_t ae_id;
  uint16_t wqe_idx;
  uint8_t state_b;
  uint8_t state_a;
  uint8_t flag_a, flag_b, flag_c, flag_d, flag_e;
  uint8_t value_61;
  uint8_t flag_33;
};

// ------------------------------------------------------------ device-command arguments
struct yolviw_push_page_info {
  uint32_t push_idx;
  uint16_t word2_value;
};
struct yolviw_arp_entry_info {
  const uint8_t *mac_addr;
  uint32_t word1_value;
  uint16_t arp_index;
  uint8_t permanent;
};
struct yolviw_apbvt_info {
  uint16_t port;
  uint8_t add;
};
struct yolviw_local_mac_ip_info {
  uint64_t ip_addr0;
  uint64_t ip_addr1;
  uint32_t ipv4_addr;
  uint8_t ipv4_valid;
  uint8_t ipv6_valid;
  const uint8_t *mac_addr;
  uint8_t entry_idx;
};

// ------------------------------------------------------------ HMC objects
struct yolv_iw_hmc_create_info {
  yolv_hmc_info *hmc_info;
  yolv_host_block sd_list_block;
  uint32_t object_type;
  uint32_t start_index;
  uint32_t count;
  uint32_t sd_list_count;
  uint32_t segment_type;
  uint8_t is_pf;
};

struct yolv_iw_hmc_delete_info {
  yolv_hmc_info *hmc_info;
  yolv_host_block sd_list_block;
  uint32_t object_type;
  uint32_t start_index;
  uint32_t count;
  uint32_t sd_list_count;
  uint8_t is_pf;
};

// ------------------------------------------------------------ page-list pool
struct yolviw_pble_chunk {
  uint8_t *address;
  uint32_t first_fpm_index;
  uint8_t allocated;
  uint8_t backed;
};

struct yolviw_pble_level {
  uint32_t first_index;
  uint32_t chunk_count;
  uint32_t cursor;
  int32_t last_backed;
  uint32_t chunk_size;
  yolviw_pble_chunk *chunks;
};

struct yolviw_pble_pool {
  uint32_t signature;
  yolviw_pble_level level[2];
};
constexpr uint32_t kIwPbleLevel0ChunkSize = 32;
constexpr uint32_t kIwPbleLevel1ChunkSize = 512;

// ------------------------------------------------------------ queue pair: work-request side
struct yolviw_qp_wr_op_table;
struct yolviw_uda_wr_op_table;
struct yolviw_srq;

// The datagram parameters of an unreliable-datagram queue pair.
struct yolviw_uda_block {
  uint8_t d1, d2, d3;
  uint64_t d4;
  uint32_t d5;
  uint8_t d6;
  uint64_t d7;
  uint32_t d8;
  uint32_t unused_a;
  uint8_t d9, d10, d11;
  uint32_t d12;
  uint64_t d13;
  uint32_t d14, d15, d16, d17;
  uint8_t d18, d19;
  uint8_t unused_b[14];
  uint32_t d20;
  uint8_t d21;
};

struct yolviw_qp_uk_init_info {
  uint64_t sq;
  uint64_t rq;
  uint64_t wqe_alloc_reg;
  uint64_t shadow_area;
  uint64_t *sq_wrtrk_array;
  uint64_t *rq_wrid_array;
  uint64_t push_db;
  uint64_t push_wqe;
  uint32_t qp_id;
  uint32_t sq_size;
  uint32_t rq_size;
  uint8_t max_sq_frag_cnt;
  uint8_t max_rq_frag_cnt;
  uint8_t reserve_unit0;
  uint64_t kept[2];
};

struct yolviw_qp_init_info {
  yolviw_qp_uk_init_info qp_uk_init_info;
  yolviw_pd *pd;
  yolviw_srq *srq;
  uint8_t *host_ctx;
  void *back_qp;
  uint64_t sq_pa;
  uint64_t rq_pa;
  uint64_t host_ctx_pa;
  uint64_t fourth_pa;
  uint64_t shadow_area_pa;
  uint16_t ctx_value_e;
  uint8_t f1, f2, f3, f4;
  uint8_t uses_srq;
  uint8_t pbl_mapped;
};

struct yolviw_uda_qp_init_info {
  yolviw_uda_block uda;
  yolviw_qp_init_info qp_info;
};

struct yolviw_qp {
  uint32_t signature;
  uint64_t sq_base;
  uint64_t rq_base;
  uint64_t wqe_alloc_reg;  // doorbell address
  uint64_t *sq_wrid_array;
  uint64_t *rq_wrid_array;
  uint64_t shadow_area;
  uint64_t push_db;
  uint64_t push_wqe;
  yolviw_ring sq_ring;
  yolviw_ring rq_ring;
  uint32_t qp_id;
  uint32_t sq_size;
  uint32_t rq_size;
  const yolviw_qp_wr_op_table *wr_ops;
  uint8_t use_srq;
  uint8_t swqe_polarity;
  uint8_t rwqe_polarity;
  uint8_t rq_wqe_size;  // RQ shift
  uint8_t rq_wqe_words;
  uint8_t max_sq_frag_cnt;
  uint8_t max_rq_frag_cnt;
  const yolviw_uda_wr_op_table *uda_ops;
  uint64_t kept[2];
  yolviw_qp *next_tracked;  // the device's list of its queue pairs
  // Control side: what the engine is told when the pair is created.
  uint64_t sq_pa;
  uint64_t rq_pa;
  uint64_t hw_host_ctx_pa;
  uint64_t shadow_area_pa;
  uint64_t fourth_pa;
  yolviw_pd *pd;
  uint8_t *hw_host_ctx;
  yolviw_srq *srq;
  void *back_qp;
  uint16_t dev_value_a;
  uint16_t dev_value_b;
  uint16_t ctx_value_e;
  uint8_t ctx_f1, ctx_f2, ctx_f3, ctx_f4;
  uint8_t pbl_mapped;
  uint8_t flush61_done;
  uint8_t flush62_done;
  uint8_t qp_type;
  uint8_t hw_sq_size;
  uint8_t hw_rq_size;
  // Datagram side (QP type 2): the init info as given, D13 aside.
  yolviw_uda_qp_init_info uda_info;
  uint8_t uda_mac[6];
};

struct yolviw_sge {
  uint64_t tag_off;  // buffer address
  uint32_t len;
  uint32_t stag;
};

// ------------------------------------------------------------ the device
struct yolviw_device_setup_args {
  uint64_t fpm_query_buf_pa;
  uint64_t fpm_commit_buf_pa;
  uint8_t *fpm_query_buf;
  uint8_t *fpm_commit_buf;
  yolv_hw *hw;
  uint8_t *bar0;
  uint16_t qp_value_a;
  uint16_t qp_value_b;
  uint8_t hmc_fn_id;
  uint8_t is_pf;
};

struct yolviw_queue_init_op_table;
struct yolviw_cqp_op_table;
struct yolviw_ccq_op_table;
struct yolviw_ceq_op_table;
struct yolviw_aeq_op_table;
struct yolviw_pd_op_table;
struct yolviw_qp_op_table;
struct yolviw_cq_op_table;
struct yolviw_mr_op_table;
struct yolviw_cqp_cmd_op_table;
struct yolviw_hmc_op_table;
struct yolviw_srq_op_table;
struct yolviw_av_mcast_op_table;
struct yolviw_uda_op_table;

struct yolviw_device {
  uint32_t signature;
  const yolviw_queue_init_op_table *queue_init_ops;
  uint64_t fpm_query_buf_pa;
  uint64_t fpm_commit_buf_pa;
  uint8_t *fpm_query_buf;
  uint8_t *fpm_commit_buf;
  yolv_hw *hw;
  uint64_t doorbell_area_a;
  uint64_t doorbell_area_b;
  uint32_t doorbell_area_size;
  yolv_hmc_info *hmc_info;
  yolviw_pble_pool *pble_pool;
  yolv_hmc_info *vf_hmc_info[kIwMaxVfHmc];
  uint16_t qp_value_a;
  uint16_t qp_value_b;
  uint8_t hmc_fn_id;
  uint8_t fpm_function_byte;
  uint8_t is_pf;
  uint8_t vf_index;
  yolviw_cqp *cqp;
  yolviw_aeq *aeq;
  yolviw_ceq *ceq[kIwMaxCeqs];
  yolviw_cq *ccq;
  const yolviw_cqp_op_table *cqp_ops;
  const yolviw_ccq_op_table *ccq_ops;
  const yolviw_ceq_op_table *ceq_ops;
  const yolviw_aeq_op_table *aeq_ops;
  const yolviw_pd_op_table *pd_ops;
  const yolviw_qp_op_table *qp_ops;
  const yolviw_cq_op_table *cq_ops;
  const yolviw_mr_op_table *mr_ops;
  const yolviw_cqp_cmd_op_table *cqp_cmd_ops;
  const yolviw_hmc_op_table *hmc_ops;
  const yolviw_srq_op_table *srq_ops;
  const yolviw_av_mcast_op_table *av_mcast_ops;
  const yolviw_uda_op_table *uda_ops;
  // The completion queues and queue pairs the device knows: an address the
  // hardware hands back (in an event or a completion) is followed only when
  // it names one of them.
  yolviw_cq *cq_list;
  yolviw_qp *qp_list;
  yolviw_srq *srq_list;
};
