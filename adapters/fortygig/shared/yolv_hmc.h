// The host memory cache: segment and page descriptor tables (shared by the
// LAN and the RDMA engine) and the LAN object space with its queue contexts.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/shared/yolv_type.h"

// ------------------------------------------------------------ segment and page tables
yolv_status yolv_add_sd_table_entry(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index, uint32_t type,
                                    uint64_t direct_size);
yolv_status yolv_add_pd_table_entry(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t pd_index);
yolv_status yolv_remove_pd_bp(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t pd_index, bool is_pf);
yolv_status yolv_prepare_remove_direct_sd(yolv_hmc_info *hmc_info, uint32_t sd_index);
yolv_status yolv_remove_direct_sd(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index, bool is_pf);
yolv_status yolv_prepare_remove_paged_sd(yolv_hmc_info *hmc_info, uint32_t sd_index);
yolv_status yolv_remove_paged_sd(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index, bool is_pf);
yolv_status yolv_release_paged_sd(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index);
yolv_status yolv_release_direct_sd(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index);
// Writes (valid) or clears a segment descriptor, PF or VF register form.
void yolv_set_sd_entry(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index, uint64_t pa, uint32_t type,
                       bool is_pf);
void yolv_clear_sd_entry(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index, uint32_t type, bool is_pf);

// ------------------------------------------------------------ LAN object space
enum yolv_hmc_lan_rsrc : uint32_t {
  kYolvHmcLanFull = 0,
  kYolvHmcLanTx = 1,
  kYolvHmcLanRx = 2,
  kYolvHmcFcoeContext = 3,
  kYolvHmcFcoeFilter = 4,
  kYolvHmcLanRows = 5,
};

enum yolv_hmc_model : uint32_t {
  kYolvHmcModelDirectPreferred = 0,
  kYolvHmcModelDirectOnly = 1,
  kYolvHmcModelPagedOnly = 2,
};

struct yolv_hmc_create_info {
  yolv_hmc_info *hmc_info;
  uint32_t rsrc_type;
  uint32_t start_idx;
  uint32_t count;
  uint32_t entry_type;   // yolv_sd_type
  uint64_t direct_mode_sz;  // 0: 2 MB
};

struct yolv_hmc_delete_info {
  yolv_hmc_info *hmc_info;
  uint32_t rsrc_type;
  uint32_t start_idx;
  uint32_t count;
};

// One field of a queue context: where it lies in the host record and in
// the context's bit string.
struct yolv_ctx_field {
  uint16_t offset;  // in the host record
  uint16_t size_of;  // host bytes: 1, 2, 4 or 8
  uint16_t width;   // bits; 0 ends a table
  uint16_t lsb;     // lowest bit in the context
};

// The driver's view of a transmit queue context (144 bytes); fields not
// named are written as 0.
struct yolv_txq_context {
  uint8_t raw[144];
};
struct yolv_rxq_context {
  uint8_t raw[48];
};
// Host offsets of the fields the queue set-up fills by meaning.
constexpr uint32_t kYolvTxCtxRingBase = 8;        // 8 bytes, in 128-byte units
constexpr uint32_t kYolvTxCtxHeadWbEnable = 24;   // 1 byte
constexpr uint32_t kYolvTxCtxQueueLength = 26;    // 2 bytes
constexpr uint32_t kYolvTxCtxHeadWbAddress = 32;  // 8 bytes
constexpr uint32_t kYolvTxCtxFlag30 = 2, kYolvTxCtxFlag28 = 52, kYolvTxCtxFlag29 = 53, kYolvTxCtxFlag90 = 17;
constexpr uint32_t kYolvTxCtxQueueSet = 44;       // 2 bytes: the VSI's queue set
constexpr uint32_t kYolvFeatureFlag90 = 0x10000;  // adapter feature flag that sets tx_90
constexpr uint32_t kYolvRxCtxRingBase = 8;        // 8 bytes, in 128-byte units
constexpr uint32_t kYolvRxCtxQueueLength = 16;    // 2 bytes
constexpr uint32_t kYolvRxCtxBufferSize = 18;     // 1 byte, in 128-byte units
constexpr uint32_t kYolvRxCtxLongDescriptors = 21;  // 1 byte
constexpr uint32_t kYolvRxCtxFlag117 = 22;
constexpr uint32_t kYolvRxCtxLimit = 28;            // 2 bytes, 14 bits kept

extern const yolv_ctx_field yolv_txq_ctx_fields[58];
extern const yolv_ctx_field yolv_rxq_ctx_fields[25];

yolv_status yolv_init_lan_hmc(yolv_hw *hw, uint32_t txq_num, uint32_t rxq_num, uint32_t fcoe_cntx_num,
                              uint32_t fcoe_filt_num);
yolv_status yolv_configure_lan_hmc(yolv_hw *hw, uint32_t model);
yolv_status yolv_create_lan_hmc_object(yolv_hw *hw, yolv_hmc_create_info *info);
yolv_status yolv_delete_lan_hmc_object(yolv_hw *hw, yolv_hmc_delete_info *info);
yolv_status yolv_release_lan_hmc(yolv_hw *hw);
yolv_status yolv_hmc_get_object_va(yolv_hmc_info *hmc_info, uint8_t **object_base, uint32_t rsrc_type,
                                   uint32_t obj_idx);
yolv_status yolv_clear_txq_context(yolv_hw *hw, uint16_t queue);
yolv_status yolv_clear_rxq_context(yolv_hw *hw, uint16_t queue);
yolv_status yolv_write_txq_context(yolv_hw *hw, uint16_t queue, const yolv_txq_context *s);
yolv_status yolv_write_rxq_context(yolv_hw *hw, uint16_t queue, const yolv_rxq_context *s);
yolv_status yolv_read_txq_context(yolv_hw *hw, uint16_t queue, yolv_txq_context *s);
yolv_status yolv_read_rxq_context(yolv_hw *hw, uint16_t queue, yolv_rxq_context *s);
uint64_t yolv_hmc_object_align(uint64_t offset);
uint64_t yolv_lan_hmc_size(uint32_t txq_num, uint32_t rxq_num, uint32_t fcoe_cntx_num, uint32_t fcoe_filt_num);
yolv_status yolv_pack_hmc_context(uint8_t *object, const yolv_ctx_field *fields, const uint8_t *host);
yolv_status yolv_unpack_hmc_context(const uint8_t *object, const yolv_ctx_field *fields, uint8_t *host);
yolv_status yolv_zero_hmc_object(yolv_hw *hw, uint8_t *object, uint32_t rsrc_type);
