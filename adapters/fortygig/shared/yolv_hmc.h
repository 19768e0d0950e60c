// The host memory cache: segment and page descriptor tables (shared by the
// LAN and the RDMA engine) and the LAN object space with its queue contexts.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/shared/yolv_type.h"

// ------------------------------------------------------------ segment and page tables
yolv_status yolv_add_sd_table_entry(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index, uint32_t type,
                                    uint64_t direct_size);
// Gives a paged segment a zeroed set of page entries.
yolv_status yolv_alloc_pd_entries(yolv_hw *hw, yolv_hmc_sd_entry *sd);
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

// The driver's view of the queue contexts, little-endian like the host.
// The fields the queue set-up fills by meaning have names; the others are
// named by their lowest bit in the context and are written as 0. Every
// field sits at its natural alignment, so the layout needs no packing.
struct yolv_txq_context {
  uint16_t tx_0;
  uint8_t tx_30;
  uint8_t pad_3[5];
  uint64_t ring_base;  // in 128-byte units
  uint8_t tx_89, tx_90, tx_91, tx_92;
  uint16_t tx_128, tx_96;
  uint8_t head_wb_enable;
  uint8_t pad_25;
  uint16_t queue_length;
  uint8_t tx_174, tx_175, tx_176;
  uint8_t pad_31;
  uint64_t head_wb_address;
  uint32_t tx_896;
  uint16_t tx_980;  // the VSI's queue set
  uint8_t tx_990;
  uint8_t pad_47;
  uint16_t tx_13;
  uint8_t tx_26, tx_27, tx_28, tx_29;
  uint8_t tx_384, tx_391, tx_393, tx_395;
  uint16_t tx_399, tx_415;
  uint8_t tx_453, tx_454, tx_456, tx_458;
  uint8_t pad_66[2];
  uint32_t tx_478, tx_498;
  uint8_t tx_512, tx_513, tx_514, tx_515, tx_516, tx_517;
  uint16_t tx_518;
  uint32_t tx_528;
  uint8_t tx_546, tx_549;
  uint16_t tx_552, tx_568;
  uint8_t tx_584;
  uint8_t pad_95;
  uint32_t tx_592;
  uint16_t tx_614;
  uint8_t pad_102[2];
  uint64_t tx_640, tx_704, tx_768;
  uint16_t tx_832, tx_842, tx_852;
  uint8_t pad_134[2];
  uint64_t tx_928;
};
static_assert(sizeof(yolv_txq_context) == 144, "yolv_txq_context layout");

struct yolv_rxq_context {
  uint16_t rx_0;
  uint8_t rx_13;
  uint8_t pad_3[5];
  uint64_t ring_base;  // in 128-byte units
  uint16_t queue_length;
  uint8_t buffer_size;  // in 128-byte units
  uint8_t rx_109, rx_114;
  uint8_t long_descriptors;
  uint8_t rx_117, rx_118, rx_119, rx_120, rx_124, rx_127;
  uint16_t rx_174;  // 14 bits kept
  uint8_t rx_193, rx_194, rx_195, rx_196, rx_198;
  uint8_t pad_35;
  uint16_t rx_132, rx_148;
  uint8_t rx_128, rx_201;
  uint8_t pad_42[6];
};
static_assert(sizeof(yolv_rxq_context) == 48, "yolv_rxq_context layout");

constexpr uint32_t kYolvFeatureFlag90 = 0x10000;  // adapter feature flag that sets tx_90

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
