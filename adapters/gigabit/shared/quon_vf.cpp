// The virtual functions: no PHY and no NVM of their own; every setting
// goes to the physical function as a mailbox request.
#include <string.h>

#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_mbx.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_vf.h"

namespace {

constexpr uint32_t kPhyTypeVf = 14;
// At 5 us each, the reset is given about 1 ms to finish.
constexpr uint32_t kResetWaits = 200;
constexpr uint32_t kPostResetTimeout = 2000;

// The reply overwrites the request in the same buffer, so message needs room for the larger of
// send and receive. A failed write skips the read.
int32_t Posted(quon_hw *hw, uint32_t *message, uint16_t send, uint16_t receive) {
  int32_t status = hw->mbx.ops.write_posted(hw, message, send, 0);
  if (status == QUON_SUCCESS) status = hw->mbx.ops.read_posted(hw, message, receive, 0);
  return status;
}

// Passes __func__ first, so each format must start with a %s for it. __VA_OPT__ drops the comma
// when there are no further arguments.
#define QUON_VF_PRINT(format, ...) ZylMaskedDebugPrint(kQuonDebugError, format, __func__ __VA_OPT__(, ) __VA_ARGS__)

}  // namespace

void quon_init_function_pointers_vf(quon_hw *hw) {
  QUON_TRACE();
  hw->mac.ops.init_mac_params = quon_init_mac_params_vf;
  hw->nvm.ops.init_nvm_params = quon_init_nvm_params_vf;
  hw->phy.ops.init_phy_params = quon_init_phy_params_vf;
  hw->mbx.ops.init_mbx_params = quon_init_mbx_params_vf;
}

// Shared code that asks for the PHY or the NVM is stopped at this point, in both cases with
// QUON_ERR_PHY. As nothing is ever held, the matching release does nothing.
int32_t quon_refuse_acquire_vf(quon_hw *) { return QUON_ERR_PHY; }
void quon_skip_release_vf(quon_hw *) {}

int32_t quon_init_phy_params_vf(quon_hw *hw) {
  QUON_TRACE();
  hw->phy.type = kPhyTypeVf;
  hw->phy.ops.acquire = quon_refuse_acquire_vf;
  hw->phy.ops.release = quon_skip_release_vf;
  return QUON_SUCCESS;
}

int32_t quon_init_nvm_params_vf(quon_hw *hw) {
  QUON_TRACE();
  hw->nvm.type = quon_nvm_none;
  hw->nvm.ops.acquire = quon_refuse_acquire_vf;
  hw->nvm.ops.release = quon_skip_release_vf;
  return QUON_SUCCESS;
}

int32_t quon_init_mac_params_vf(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_info &mac = hw->mac;
  hw->phy.media_type = quon_media_type_unknown;
  // More than a size: quon_hash_mc_addr_vf derives its mask and shift from this value.
  mac.mc_table_size = 128;
  mac.rx_addr_count = 1;
  mac.ifs_adaptive = false;
  mac.mng_subsystem_present = false;
  mac.mng_firmware_present = false;
  quon_mac_ops &ops = mac.ops;
  ops.check_for_link = quon_check_for_link_vf;
  ops.get_bus_info = quon_get_bus_info_pcie_vf;
  ops.get_link_up_info = quon_get_link_up_info_vf;
  ops.update_mc_addr_list = quon_update_mc_addr_list_vf;
  ops.reset_hw = quon_reset_hw_vf;
  ops.init_hw = quon_init_hw_vf;
  ops.setup_link = quon_setup_link_vf;
  // Setting an address is only a request here, which the physical function may refuse; the entry
  // index is ignored.
  ops.rar_set = quon_request_mac_addr_vf;
  ops.read_mac_addr = quon_restore_mac_addr_vf;
  return QUON_SUCCESS;
}

int32_t quon_get_bus_info_pcie_vf(quon_hw *hw) {
  QUON_TRACE();
  hw->bus.type = (quon_bus_type)4;  // the virtual bus
  hw->bus.speed = quon_bus_speed_2500;
  return QUON_SUCCESS;
}

int32_t quon_setup_link_vf(quon_hw *) {
  QUON_TRACE();
  return QUON_SUCCESS;
}

int32_t quon_reset_hw_vf(quon_hw *hw) {
  QUON_TRACE();
  QUON_VF_PRINT("%s: Issuing a function level reset to MAC\n");
  quon_write_reg(hw, QUON_CTRL, quon_read_reg(hw, QUON_CTRL) | QUON_CTRL_RST);
  uint32_t waits = 0;
  // Success from check_for_rst means that the reset is still being signalled, so the loop ends
  // when the call stops succeeding.
  while (hw->mbx.ops.check_for_rst(hw, 0) == QUON_SUCCESS && waits < kResetWaits) {
    ZylDelayMicroseconds(5);
    ++waits;
  }
  if (waits >= kResetWaits) return QUON_ERR_MAC_INIT;
  // quon_check_for_link_vf takes a timeout of zero as a mailbox that has failed, so the value is
  // restored before the first message goes out.
  hw->mbx.timeout = kPostResetTimeout;

  uint32_t message[3] = {QUON_VF_RESET, 0, 0};
  int32_t status = hw->mbx.ops.write_posted(hw, message, 1, 0);
  if (status != QUON_SUCCESS) return status;
  ZylDelayMilliseconds(10);
  status = hw->mbx.ops.read_posted(hw, message, 3, 0);
  if (status != QUON_SUCCESS) return status;
  // Nothing but the exact acknowledgement is accepted. The address follows it: four bytes in
  // message[1] and two in message[2]. It goes to permanent_addr only, so mac.addr keeps its value
  // until it is restored.
  if (message[0] != (QUON_VT_MSGTYPE_ACK | QUON_VF_RESET)) return QUON_ERR_MAC_INIT;
  memcpy(hw->mac.permanent_addr, &message[1], 6);
  return QUON_SUCCESS;
}

int32_t quon_init_hw_vf(quon_hw *hw) {
  QUON_TRACE();
  // The outcome of the request is not passed on, so initialisation succeeds even if the address is
  // refused.
  quon_request_mac_addr_vf(hw, hw->mac.addr, 0);
  return QUON_SUCCESS;
}

void quon_request_mac_addr_vf(quon_hw *hw, uint8_t *address, uint32_t) {
  uint32_t message[3] = {QUON_VF_SET_MAC_ADDR, 0, 0};
  memcpy(&message[1], address, 6);
  int32_t status = hw->mbx.ops.write_posted(hw, message, 3, 0);
  if (status == QUON_SUCCESS) status = hw->mbx.ops.read_posted(hw, message, 3, 0);
  // CTS may accompany the reply and would spoil the comparison, so it is masked out. After a
  // refusal mac.addr falls back to the permanent address; a mailbox error leaves it as it is.
  message[0] &= ~QUON_VT_MSGTYPE_CTS;
  if (status == QUON_SUCCESS && message[0] == (QUON_VT_MSGTYPE_NACK | QUON_VF_SET_MAC_ADDR))
    (void)quon_restore_mac_addr_vf(hw);
}

int32_t quon_restore_mac_addr_vf(quon_hw *hw) {
  memcpy(hw->mac.addr, hw->mac.permanent_addr, 6);
  return QUON_SUCCESS;
}

int32_t quon_send_request_vf(quon_hw *hw, uint32_t *message, uint16_t count) {
  int32_t status = hw->mbx.ops.write_posted(hw, message, count, 0);
  if (status != QUON_SUCCESS) return status;
  // The reply is read to complete the exchange and then dropped. Success means that both transfers
  // worked, not that the request was granted.
  uint32_t reply[QUON_VFMAILBOX_SIZE];
  return hw->mbx.ops.read_posted(hw, reply, QUON_VFMAILBOX_SIZE, 0);
}

uint32_t quon_hash_mc_addr_vf(quon_hw *hw, const uint8_t *address) {
  QUON_TRACE();
  // A table size of 128 gives the mask 0xFFF and, below, a shift of 4. Address bytes [4] = 0x12
  // and [5] = 0x34 then hash to 0x001 | 0x340 = 0x341.
  uint32_t mask = (uint32_t)hw->mac.mc_table_size * 32 - 1;
  uint32_t shift = 0;
  while ((mask >> shift) > 0xFF && shift < 8) ++shift;
  return (((uint32_t)address[4] >> (8 - shift)) | ((uint32_t)address[5] << shift)) & mask;
}

void quon_update_mc_addr_list_vf(quon_hw *hw, uint8_t *list, uint32_t count) {
  QUON_TRACE();
  QUON_VF_PRINT("%s: MC Addr Count = %d\n", (int)count);
  uint32_t message[QUON_VFMAILBOX_SIZE] = {};
  uint32_t overflow = 0;
  // A list that is too long is cut to the maximum and flagged, so the physical function can tell
  // that addresses are missing.
  if (count > QUON_VF_MAX_MC_HASHES) {
    count = QUON_VF_MAX_MC_HASHES;
    overflow = QUON_VF_MC_OVERFLOW;
  }
  message[0] = QUON_VF_SET_MULTICAST | count << 16 | overflow;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t hash = quon_hash_mc_addr_vf(hw, list + 6 * i);
    QUON_VF_PRINT("%s: Hash value = 0x%03X\n", hash);
    // Two 16-bit hashes share a word, the even one in the low half: hashes 0 and 1 go to
    // message[1], hash 2 to the low half of message[2]. The zeroed buffer makes the OR work.
    message[1 + i / 2] |= (hash & QUON_VF_MC_HASH_MASK) << (16 * (i % 2));
  }
  (void)quon_send_request_vf(hw, message, QUON_VFMAILBOX_SIZE);
}

int32_t quon_request_vlan_vf(quon_hw *hw, uint32_t vlan, bool add) {
  uint32_t message[2] = {QUON_VF_SET_VLAN | (add ? QUON_VF_SET_VLAN_ADD : 0), vlan};
  return quon_send_request_vf(hw, message, 2);
}

int32_t quon_request_max_frame_vf(quon_hw *hw, uint32_t size) {
  uint32_t message[2] = {QUON_VF_SET_LPE, size};
  return quon_send_request_vf(hw, message, 2);
}

int32_t quon_request_promisc_vf(quon_hw *hw, uint32_t mode) {
  // Keeps the mode within two bits, so that shifted by 16 it cannot spill into higher bits of the
  // message.
  if (mode > 3) return QUON_ERR_MAC_INIT;
  uint32_t message[1] = {QUON_VF_SET_PROMISC | mode << 16};
  int32_t status = Posted(hw, message, 1, 1);
  // Unlike quon_send_request_vf, this looks at the reply: without the ACK bit the call fails
  // although the mailbox worked.
  if (status == QUON_SUCCESS && (message[0] & QUON_VT_MSGTYPE_ACK) == 0) return QUON_ERR_MAC_INIT;
  return status;
}

int32_t quon_get_link_up_info_vf(quon_hw *hw, uint16_t *speed, uint16_t *duplex) {
  QUON_TRACE();
  uint32_t status = quon_read_reg(hw, QUON_STATUS);
  // The 1000 bit is tested first and wins if both speed bits are set; with neither set the speed
  // is 10.
  if (status & QUON_STATUS_SPEED_1000) {
    *speed = 1000;
    QUON_VF_PRINT("%s: 1000 Mbs, ");
  } else if (status & QUON_STATUS_SPEED_100) {
    *speed = 100;
    QUON_VF_PRINT("%s: 100 Mbs, ");
  } else {
    *speed = 10;
    QUON_VF_PRINT("%s: 10 Mbs, ");
  }
  if (status & QUON_STATUS_FD) {
    *duplex = 2;
    QUON_VF_PRINT("%s: Full Duplex\n");
  } else {
    *duplex = 1;
    QUON_VF_PRINT("%s: Half Duplex\n");
  }
  return QUON_SUCCESS;
}

int32_t quon_check_for_link_vf(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_info &mac = hw->mac;
  // A reset by the physical function or a failed mailbox makes an earlier good result void, so the
  // full check runs again.
  if (hw->mbx.ops.check_for_rst(hw, 0) == QUON_SUCCESS || hw->mbx.timeout == 0) mac.link_check_pending = true;
  if (!mac.link_check_pending) return QUON_SUCCESS;
  // With the link down the mailbox is not consulted; the check stays pending for the next call.
  if ((quon_read_reg(hw, QUON_STATUS) & QUON_STATUS_LU) == 0) return QUON_SUCCESS;
  uint32_t word = 0;
  // A failed read may be temporary, so it is not reported as an error and the check remains
  // pending.
  if (hw->mbx.ops.read(hw, &word, 1, 0) != QUON_SUCCESS) return QUON_SUCCESS;
  if (word & QUON_VT_MSGTYPE_CTS) {
    // The physical function answers, but a zero timeout means that the mailbox failed earlier; the
    // error tells the caller that a reset is needed, which sets the timeout again.
    if (hw->mbx.timeout == 0) return QUON_ERR_MAC_INIT;
    mac.link_check_pending = false;
    return QUON_SUCCESS;
  }
  // No CTS yet: a NACK is an error, anything else means waiting for a later call.
  return (word & QUON_VT_MSGTYPE_NACK) != 0 ? QUON_ERR_MAC_INIT : QUON_SUCCESS;
}
