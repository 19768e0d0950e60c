// The hamli generation's receive flow filters: a table in the receive packet
// buffer that steers a flow to a queue by a hash of its fields, in signature
// mode (the entry holds a signature of the flow) or perfect-match mode (the
// entry holds the flow's fields under a field mask).
#pragma once

#include "adapters/tengig/shared/zorb_api.h"

// A flow as the table hashes it: network byte order unless noted. As eleven
// little-endian words, word 0 holds pool, flow type and VLAN.
union zorb_dvt_input {
  struct {
    uint8_t pool;
    uint8_t flow_type;
    uint16_t vlan_id;
    uint32_t dst_ip[4];
    uint32_t src_ip[4];
    uint16_t src_port;
    uint16_t dst_port;
    uint16_t flex_bytes;   // host order
    uint16_t bucket_hash;  // host order, filled by the bucket hash
  } formatted;
  uint32_t words[11];
};
static_assert(sizeof(zorb_dvt_input) == 44, "the flow record is eleven words");

// The table's hash keys; the registers and the software hashes use the same.
constexpr uint32_t ZORB_DVT_BUCKET_KEY = 0x5A3C96E1;
constexpr uint32_t ZORB_DVT_SIGNATURE_KEY = 0x2B71C40D;

int32_t zorb_init_dvt_signature_hamli(zorb_hw *hw, uint32_t allocation);
int32_t zorb_init_dvt_perfect_hamli(zorb_hw *hw, uint32_t allocation);
void zorb_dvt_enable_hamli(zorb_hw *hw, uint32_t control);
int32_t zorb_reinit_dvt_tables_hamli(zorb_hw *hw);
uint32_t zorb_dvt_compute_sig_hash_hamli(uint32_t input, uint32_t common);
int32_t zorb_dvt_add_signature_filter_hamli(zorb_hw *hw, uint32_t input, uint32_t common, uint8_t queue);
void zorb_dvt_compute_bucket_hash_hamli(zorb_dvt_input *input, const zorb_dvt_input *mask);
uint32_t zorb_dvt_port_mask_hamli(const zorb_dvt_input *mask);
int32_t zorb_dvt_set_input_mask_hamli(zorb_hw *hw, const zorb_dvt_input *mask);
int32_t zorb_dvt_write_perfect_filter_hamli(zorb_hw *hw, const zorb_dvt_input *input, uint16_t soft_id,
                                            uint8_t queue);
int32_t zorb_dvt_add_perfect_filter_hamli(zorb_hw *hw, zorb_dvt_input *input, zorb_dvt_input *mask,
                                          uint16_t soft_id, uint8_t queue);
int32_t zorb_dvt_remove_perfect_filter_hamli(zorb_hw *hw, const zorb_dvt_input *input, uint16_t soft_id);
