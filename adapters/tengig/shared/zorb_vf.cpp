// The virtual function's shared code. A virtual function owns almost no
// hardware: it resets itself by a handshake with the physical function
// over the mailbox, learns its address from the reply, and asks the
// physical function for everything else by message.
#include "adapters/tengig/shared/zorb_vf.h"

#include <string.h>

#include "adapters/tengig/shared/zorb_api.h"

namespace {

constexpr uint32_t kResetSettleMs = 50;
// With 5 microseconds between polls, 200 polls wait about 1 millisecond in total, plus the time of
// the checks themselves.
constexpr uint32_t kResetPolls = 200;
constexpr uint32_t kResetPollUs = 5;
constexpr int32_t kMailboxTimeout = 2000;
constexpr uint32_t kReplyDelayMs = 10;
constexpr uint32_t kStopSettleMs = 2;
// One header word and 15 words of payload at most.
constexpr uint32_t kMailboxWords = 16;

// Per-function registers: one dword (or two) per virtual function.
struct PerFunction {
  uint32_t vf_offset;
  uint32_t pf_base;
  // Registers that come in pairs use 8, so the pairs interleave: 0x2020 and 0x2024 map to 0x8400
  // and 0x8404 for function 0, and to 0x8408 and 0x840C for function 1.
  uint32_t stride;
};
// The physical offset is pf_base + stride * vf: 0x0100 for function 3 gives 0x0B00 + 4 * 3 =
// 0x0B0C. The search takes the first exact match, so a vf_offset must appear once.
constexpr PerFunction kPerFunction[] = {
    {0x0000, 0x0300, 4},   {0x0100, 0x0B00, 4},   {0x0104, 0x0C00, 4},   {0x0108, 0x0D00, 4},
    {0x010C, 0x0E00, 4},   {0x0110, 0x0F00, 4},   {0x0114, 0x4D00, 4},   {0x0140, 0x4E00, 4},
    {0x02FC, 0x4C00, 4},   {0x0300, 0xEA00, 4},   {0x101C, 0x101C, 64},  {0x1020, 0x1020, 64},
    {0x1024, 0xD020, 64},  {0x1034, 0xD01C, 64},  {0x201C, 0x8300, 4},   {0x2020, 0x8400, 8},
    {0x2024, 0x8404, 8},
};
// Registers the virtual functions share with the physical function.
constexpr uint32_t kShared[][2] = {{0x0008, 0x0008}, {0x0010, 0x42A4}, {0x0048, 0x0048}, {0x3190, 0x3190}};

// Takes the offset within one queue's block, not a full register offset.
bool IsRxQueueRegister(uint32_t r) {
  return r == ZORB_QUEUE_BAL || r == ZORB_QUEUE_BAH || r == ZORB_QUEUE_LEN || r == ZORB_QUEUE_DCA_CTL ||
         r == ZORB_QUEUE_HEAD || r == ZORB_QUEUE_SRRCTL || r == ZORB_QUEUE_TAIL || r == ZORB_QUEUE_DCTL;
}
// Transmit queues accept the receive set without SRRCTL, plus the two write-back registers.
bool IsTxQueueRegister(uint32_t r) {
  return (IsRxQueueRegister(r) && r != ZORB_QUEUE_SRRCTL) || r == ZORB_QUEUE_WB_LOW || r == ZORB_QUEUE_WB_HIGH;
}

// Fills one and a half words; the last two bytes of the second word keep their value, so callers
// zero the message first. On a little-endian machine 02:00:00:AA:BB:CC becomes 0xAA000002 and
// 0x0000CCBB.
void PutAddress(uint32_t *words, const uint8_t *addr) { memcpy(reinterpret_cast<uint8_t *>(words), addr, 6); }
void GetAddress(uint8_t *addr, const uint32_t *words) { memcpy(addr, reinterpret_cast<const uint8_t *>(words), 6); }

// Replies carry clear-to-send beside their acknowledgement.
uint32_t WithoutCts(uint32_t word) { return word & ~ZORB_VT_MSGTYPE_CTS; }

}  // namespace

// Turns an offset as the virtual function sees it into the physical function's offset for function
// vf. Exact table matches come first, then the mailbox buffer, then the queue blocks. An offset
// that matches nothing comes back unchanged, so the result does not show whether a translation
// took place. The range of vf is not checked here.
uint32_t zorb_get_vf_register_offset(uint32_t offset, uint32_t vf) {
  for (const PerFunction &row : kPerFunction)
    if (row.vf_offset == offset) return row.pf_base + row.stride * vf;
  for (const auto &row : kShared)
    if (row[0] == offset) return row[1];
  // The whole 16-word buffer, so that long messages stay in the buffer.
  if (offset >= ZORB_VFMBMEM(0) && offset < ZORB_VFMBMEM(kMailboxWords) && offset % 4 == 0)
    return ZORB_PFMBMEM(vf, (offset - ZORB_VFMBMEM(0)) / 4);
  if (offset >= ZORB_VFRXQ(0, 0) && offset < ZORB_VFRXQ(0, ZORB_VF_QUEUES)) {
    // Splits the offset into queue number and register within the block. The remainder is taken
    // from the full offset, so the queue area must begin at a multiple of the stride.
    uint32_t i = (offset - ZORB_VFRXQ(0, 0)) / ZORB_QUEUE_STRIDE, r = offset % ZORB_QUEUE_STRIDE;
    if (!IsRxQueueRegister(r)) return offset;
    // Each function owns ZORB_VF_QUEUES consecutive physical queues, so function vf starts at
    // queue ZORB_VF_QUEUES * vf.
    return ZORB_RX_QUEUE(ZORB_VF_QUEUES * vf + i) + r;
  }
  if (offset >= ZORB_VFTXQ(0, 0) && offset < ZORB_VFTXQ(0, ZORB_VF_QUEUES)) {
    uint32_t i = (offset - ZORB_VFTXQ(0, 0)) / ZORB_QUEUE_STRIDE, r = offset % ZORB_QUEUE_STRIDE;
    if (!IsTxQueueRegister(r)) return offset;
    return ZORB_TX_QUEUE(ZORB_VF_QUEUES * vf + i) + r;
  }
  return offset;
}

// Touches no hardware. Slots not named here keep what they held before.
int32_t zorb_init_ops_vf(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_ops_vf");
  zorb_mac_ops *mac = &hw->mac.ops;
  mac->init_hw = zorb_init_hw_vf;
  mac->reset_hw = zorb_reset_hw_vf;
  mac->start_hw = zorb_start_hw_vf;
  mac->get_mac_addr = zorb_get_mac_addr_vf;
  mac->stop_adapter = zorb_stop_adapter_vf;
  mac->setup_link = zorb_setup_link_vf;
  mac->check_link = zorb_check_link_vf;
  mac->set_rar = zorb_set_rar_vf;
  mac->set_uc_addr = zorb_set_uc_addr_vf;
  mac->update_mc_addr_list = zorb_update_mc_addr_list_vf;
  mac->set_vfta = zorb_set_vfta_vf;
  // Cleared rather than left alone, so that no routine set earlier for another kind of function
  // stays reachable.
  mac->clear_hw_cntrs = nullptr;
  mac->get_media_type = nullptr;
  mac->get_bus_info = nullptr;
  mac->get_link_capabilities = nullptr;
  mac->init_rx_addrs = nullptr;
  mac->enable_mc = nullptr;
  mac->disable_mc = nullptr;
  mac->clear_vfta = nullptr;
  // The one mailbox slot set here. The reset calls write_posted and read_posted directly, so those
  // must be in place before it runs.
  hw->mbx.ops.init_params = zorb_init_mbx_params_vf;
  hw->mac.max_tx_queues = 1;
  hw->mac.max_rx_queues = 1;
  hw->mac.no_phy = true;
  return ZORB_SUCCESS;
}

// Must follow a successful reset, because the address copied here is the one the reset received.
// The returned status is that of the start alone.
int32_t zorb_init_hw_vf(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_hw_vf");
  int32_t status = zorb_start_hw(hw);
  (void)zorb_get_mac_addr(hw, hw->mac.addr);
  return status;
}

int32_t zorb_start_hw_vf(zorb_hw *hw) {
  ZORB_ENTER("zorb_start_hw_vf");
  hw->adapter_stopped = false;
  return ZORB_SUCCESS;
}

// Answers from the record without asking the physical function.
int32_t zorb_get_mac_addr_vf(zorb_hw *hw, uint8_t *addr) {
  ZORB_ENTER("zorb_get_mac_addr_vf");
  memcpy(addr, hw->mac.perm_addr, 6);
  return ZORB_SUCCESS;
}

int32_t zorb_setup_link_vf(zorb_hw *, zorb_link_speed, bool) {
  ZORB_ENTER("zorb_setup_link_vf");
  return ZORB_SUCCESS;
}

// Interrupts are masked before the cause register is read, and the queues are shut down after
// that. The flush comes before the delay so that the wait covers writes that have reached the
// device.
int32_t zorb_stop_adapter_vf(zorb_hw *hw) {
  ZORB_ENTER("zorb_stop_adapter_vf");
  hw->adapter_stopped = true;
  ZORB_WRITE_REG(hw, ZORB_VFEIMC, ZORB_VFEIMC_ALL);
  (void)ZORB_READ_REG(hw, ZORB_VFEICR);
  // A plain write, so the register's other bits go to zero; the receive loop below instead keeps
  // them and clears the enable bit.
  for (uint32_t i = 0; i < hw->mac.max_tx_queues; ++i)
    ZORB_WRITE_REG(hw, ZORB_VFTXQ(ZORB_QUEUE_DCTL, i), ZORB_XDCTL_SWFLSH);
  for (uint32_t i = 0; i < hw->mac.max_rx_queues; ++i) {
    uint32_t at = ZORB_VFRXQ(ZORB_QUEUE_DCTL, i);
    ZORB_WRITE_REG(hw, at, ZORB_READ_REG(hw, at) & ~ZORB_XDCTL_ENABLE);
  }
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMilliseconds(kStopSettleMs);
  return ZORB_SUCCESS;
}

// Stops the function, waits for the reset indication to end, then asks the physical function for
// its address. On failure the stored address and filter type are unchanged, but the function stays
// stopped.
int32_t zorb_reset_hw_vf(zorb_hw *hw) {
  ZORB_ENTER("zorb_reset_hw_vf");
  (void)zorb_stop_adapter(hw);
  ZORB_NOTE("Issuing a function level reset to MAC\n");
  if (!hw->mac.no_phy) {
    ZORB_WRITE_REG(hw, ZORB_VFCTRL, ZORB_READ_REG(hw, ZORB_VFCTRL) | ZORB_VFCTRL_RST);
    ZORB_WRITE_FLUSH(hw);
  }
  ZylDelayMilliseconds(kResetSettleMs);
  uint32_t tries = kResetPolls;
  // Goes on while the reset is still indicated and ends at the first other answer. Using up the
  // tries counts as a failed reset.
  while (tries != 0 && zorb_check_for_rst(hw, 0) == ZORB_SUCCESS) {
    --tries;
    ZylDelayMicroseconds(kResetPollUs);
  }
  if (tries == 0) return ZORB_ERR_RESET_FAILED;
  hw->mbx.timeout = kMailboxTimeout;

  // Sized for the reply, which overwrites the request; one word is sent.
  uint32_t msg[ZORB_VF_PERMADDR_MSG_LEN] = {ZORB_VF_RESET};
  (void)hw->mbx.ops.write_posted(hw, msg, 1, 0);
  ZylDelayMilliseconds(kReplyDelayMs);
  int32_t status = hw->mbx.ops.read_posted(hw, msg, ZORB_VF_PERMADDR_MSG_LEN, 0);
  if (status != ZORB_SUCCESS) return status;
  // A negative acknowledge still carries the address the physical function
  // holds for us; any other answer is not a reply to the reset.
  if (msg[0] != (ZORB_VF_RESET | ZORB_VT_MSGTYPE_ACK) && msg[0] != (ZORB_VF_RESET | ZORB_VT_MSGTYPE_NACK))
    return ZORB_ERR_INVALID_MAC_ADDR;
  // Words 1 and 2 hold the address and word 3 the filter type, so the reply length must be at
  // least four words.
  GetAddress(hw->mac.perm_addr, &msg[1]);
  hw->mac.mc_filter_type = (int32_t)msg[3];
  return ZORB_SUCCESS;
}

// A refusal still returns ZORB_SUCCESS; it shows in hw->mac.addr, which goes back to the permanent
// address.
int32_t zorb_set_rar_vf(zorb_hw *hw, uint32_t, uint8_t *addr, uint32_t, uint32_t) {
  ZORB_ENTER("zorb_set_rar_vf");
  uint32_t msg[3] = {ZORB_VF_SET_MAC_ADDR, 0, 0};
  PutAddress(&msg[1], addr);
  int32_t status = hw->mbx.ops.write_posted(hw, msg, 3, 0);
  if (status == ZORB_SUCCESS) status = hw->mbx.ops.read_posted(hw, msg, 3, 0);
  // Refused: the function keeps the address the physical function gave it.
  if (status == ZORB_SUCCESS && WithoutCts(msg[0]) == (ZORB_VF_SET_MAC_ADDR | ZORB_VT_MSGTYPE_NACK))
    memcpy(hw->mac.addr, hw->mac.perm_addr, 6);
  return status;
}

// The index travels in the header's info bits. A null address is allowed and sends zeros in its
// place.
int32_t zorb_set_uc_addr_vf(zorb_hw *hw, uint32_t index, uint8_t *addr) {
  ZORB_ENTER("zorb_set_uc_addr_vf");
  uint32_t msg[3] = {ZORB_VF_SET_MACVLAN | index << ZORB_VT_MSGINFO_SHIFT, 0, 0};
  if (addr != nullptr) PutAddress(&msg[1], addr);
  int32_t status = hw->mbx.ops.write_posted(hw, msg, 3, 0);
  if (status == ZORB_SUCCESS) status = hw->mbx.ops.read_posted(hw, msg, 3, 0);
  if (status == ZORB_SUCCESS && WithoutCts(msg[0]) == (ZORB_VF_SET_MACVLAN | ZORB_VT_MSGTYPE_NACK))
    return ZORB_ERR_OUT_OF_MEM;
  return status;
}

int32_t zorb_update_mc_addr_list_vf(zorb_hw *hw, uint8_t *list, uint32_t count, zorb_mc_addr_itr next, bool) {
  ZORB_ENTER("zorb_update_mc_addr_list_vf");
  ZORB_NOTE("MC Addr Count = %d\n", (int)count);
  // Addresses beyond the limit are dropped without an error.
  uint32_t n = count > ZORB_VF_MAX_MC_HASHES ? ZORB_VF_MAX_MC_HASHES : count;
  uint32_t msg[kMailboxWords] = {ZORB_VF_SET_MULTICAST | n << ZORB_VT_MSGINFO_SHIFT};
  // Hashes are packed two to a word, so the 15 words after the header hold 30, and
  // ZORB_VF_MAX_MC_HASHES must not exceed that. Hash 5 lands in word 1 + 5 / 2 = 3.
  uint16_t *hashes = reinterpret_cast<uint16_t *>(&msg[1]);
  uint8_t *cursor = list;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t pool = 0;
    uint8_t *addr = next != nullptr ? next(hw, &cursor, &pool) : nullptr;
    if (addr == nullptr) break;
    uint32_t hash = zorb_mta_vector(hw, addr);
    ZORB_NOTE("Hash value = 0x%03X\n", hash);
    hashes[i] = (uint16_t)hash;
  }
  // Sends all 16 words whatever the count; the initializer has zeroed the unused ones. No reply is
  // read here.
  return hw->mbx.ops.write_posted(hw, msg, kMailboxWords, 0);
}

int32_t zorb_set_vfta_vf(zorb_hw *hw, uint32_t vlan, uint32_t, bool add) {
  ZORB_ENTER("zorb_set_vfta_vf");
  uint32_t msg[2] = {ZORB_VF_SET_VLAN | (add ? 1u : 0u) << ZORB_VT_MSGINFO_SHIFT, vlan};
  int32_t status = hw->mbx.ops.write_posted(hw, msg, 2, 0);
  if (status == ZORB_SUCCESS) status = hw->mbx.ops.read_posted(hw, msg, 1, 0);
  if (status == ZORB_SUCCESS && (msg[0] & ZORB_VT_MSGTYPE_ACK) != 0) return ZORB_SUCCESS;
  // A refusal yields the nack bit itself rather than a zorb_err value, so compare the result with
  // ZORB_SUCCESS, not with a particular code.
  return status | (int32_t)(msg[0] & ZORB_VT_MSGTYPE_NACK);
}

// The reply goes to a local buffer and is dropped, leaving the caller's message intact. Success
// means that a reply arrived, not that the request was granted.
int32_t zorb_write_msg_read_reply_vf(zorb_hw *hw, uint32_t *msg, uint16_t size) {
  ZORB_ENTER("zorb_write_msg_read_reply_vf");
  uint32_t reply[kMailboxWords] = {};
  if (size > kMailboxWords) size = kMailboxWords;
  int32_t status = hw->mbx.ops.write_posted(hw, msg, size, 0);
  if (status != ZORB_SUCCESS) return status;
  return hw->mbx.ops.read_posted(hw, reply, size, 0);
}

int32_t zorb_send_word_msg_vf(zorb_hw *hw, uint16_t value) {
  ZORB_ENTER("zorb_send_word_msg_vf");
  uint32_t msg[2] = {ZORB_VF_SET_LPE, value};
  return zorb_write_msg_read_reply_vf(hw, msg, 2);
}

// Any answer but an acknowledgement gives ZORB_ERR_INVALID_ARGUMENT and leaves api_version alone,
// so a caller can go on to offer another version.
int32_t zorb_negotiate_api_version_vf(zorb_hw *hw, int32_t version) {
  ZORB_ENTER("zorb_negotiate_api_version_vf");
  uint32_t msg[3] = {ZORB_VF_API_NEGOTIATE, (uint32_t)version, 0};
  int32_t status = hw->mbx.ops.write_posted(hw, msg, 3, 0);
  if (status == ZORB_SUCCESS) status = hw->mbx.ops.read_posted(hw, msg, 3, 0);
  if (status != ZORB_SUCCESS) return status;
  if (WithoutCts(msg[0]) != (ZORB_VF_API_NEGOTIATE | ZORB_VT_MSGTYPE_ACK)) return ZORB_ERR_INVALID_ARGUMENT;
  hw->api_version = version;
  return ZORB_SUCCESS;
}

// Once the link is found up, later calls report it from get_link_status and skip the register
// until a reset indication or a zero timeout asks for a new look. The speed is written just when
// the register is read and holds a known code, so the caller should preset it.
int32_t zorb_check_link_vf(zorb_hw *hw, zorb_link_speed *speed, bool *up, bool) {
  ZORB_ENTER("zorb_check_link_vf");
  int32_t status = ZORB_SUCCESS;
  if (zorb_check_for_rst(hw, 0) == ZORB_SUCCESS || hw->mbx.timeout == 0) hw->mac.get_link_status = true;
  if (hw->mac.get_link_status) {
    uint32_t links = ZORB_READ_REG(hw, ZORB_VFLINKS);
    if ((links & ZORB_VFLINKS_UP) != 0) {
      switch ((links & ZORB_VFLINKS_SPEED_MASK) >> ZORB_VFLINKS_SPEED_SHIFT) {
        case 1: *speed = ZORB_LINK_SPEED_100_FULL; break;
        case 2: *speed = ZORB_LINK_SPEED_1GB_FULL; break;
        case 3: *speed = ZORB_LINK_SPEED_10GB_FULL; break;
        default: break;
      }
      uint32_t word = 0;
      // A raised link bit is not enough: the physical function must also have granted
      // clear-to-send. If nothing can be read, the link is reported down without an error and the
      // next call tries again.
      if (hw->mbx.ops.read != nullptr && hw->mbx.ops.read(hw, &word, 1, 0) == ZORB_SUCCESS) {
        if ((word & ZORB_VT_MSGTYPE_CTS) == 0) {
          if ((word & ZORB_VT_MSGTYPE_NACK) != 0) status = -1;
        } else if (hw->mbx.timeout == 0) {
          status = -1;
        } else {
          // The one place that marks the link as up: link bit set, clear-to-send present and
          // mailbox timeout not zero.
          hw->mac.get_link_status = false;
        }
      }
    }
  }
  *up = !hw->mac.get_link_status;
  return status;
}
