// Device-level commands of the control queue pair: push pages, the HMC PM
// function table, FPM query and commit, the ARP cache, the port table,
// local MAC/IP entries, segment-descriptor updates and the no-operation.
#include "adapters/fortygig/rdma/yolviw.h"
#include "adapters/fortygig/yolv_osdep.h"

namespace {

constexpr uint32_t kMaxPushPages = 4096;
constexpr uint32_t kMaxArpEntries = 4096;
constexpr uint32_t kMaxVfIndex = 127;
constexpr uint32_t kPushPageMask = 0x3FF;
constexpr uint64_t kVfIndexMask = 0x7F;
constexpr uint64_t kLocalIndexMask = 0x3F;
// These header bits change meaning with the command. Bit 42 marks an add in the ARP cache but a
// valid IPv4 address in a local MAC/IP entry; bit 43 marks a permanent ARP entry or a valid IPv6
// address; bit 62 marks an add in the port table but a delete of a local entry.
constexpr uint32_t kBit42 = 42, kBit43 = 43, kBit44 = 44, kBit62 = 62;
// With kPollUs between polls, 1000 rounds give the FPM commands about 10 ms, and kStaticPagePolls
// gives the static-pages command about 100 us.
constexpr uint32_t kFpmPolls = 1000;
constexpr uint32_t kStaticPagePolls = 10;
constexpr uint32_t kPollUs = 10;

// The common checks of a device command: the queue pair and its device.
bool CheckCqp(yolviw_cqp *cqp, const char *name, const char *format) {
  if (yolviw_cqp_ok(cqp)) return true;
  yolviw_msg(format, name);
  return false;
}

// Reserves the next slot, already zeroed, for one command. The ring head has moved once this
// succeeds and nothing here moves it back, so callers do their argument checks first and then
// complete the element with yolviw_cqp_finish_wqe. On a full ring it logs and returns null.
uint8_t *Start(yolviw_cqp *cqp, uint64_t scratch, const char *name, const char *full_format) {
  uint8_t *wqe = yolviw_cqp_start_wqe(cqp, scratch);
  if (wqe == nullptr) yolviw_msg(full_format, name);
  return wqe;
}

uint32_t TailRegister(const yolviw_device *dev) { return yolviw_reg(dev, kYolvIwPfCqpTail, kYolvIwVfCqpTail); }

// The FPM commands and the static-pages command watch the tail register:
// they can run before the completion queue exists.
int32_t PostAndPollTail(yolviw_cqp *cqp, const char *name, const char *error_format, const char *timeout_format,
                        uint8_t post, uint8_t poll_registers, uint8_t opcode, uint32_t polls) {
  yolviw_device *dev = cqp->dev;
  // The tail is sampled before the doorbell is rung. Were it read afterwards, a quick command
  // could already have moved it, and the loop below would wait for a change that had taken place.
  uint32_t tail = yolv_rd32(dev->hw, TailRegister(dev));
  if (tail & kYolvIwCqpTailError) {
    yolviw_msg(error_format, name);
    return kIwErrHardware;
  }
  uint32_t old_tail = tail & kYolvIwCqpTailMask;
  // With post zero the element only waits in the ring; a later yolviw_cqp_post_sq sends it,
  // because the doorbell carries the ring head and so covers the slots reserved before it.
  if (!post) return kIwOk;
  int32_t status = yolviw_cqp_post_sq(cqp);
  if (status != kIwOk) return status;
  // This path needs a working control completion queue. yolviw_ccq_get_cqe_info advances the send
  // ring's tail there, so it must not be advanced here as well.
  if (!poll_registers) return yolviw_poll_for_cqp_op_done(cqp, opcode, nullptr);
  int32_t result = kIwOk;
  for (uint32_t i = 0; i < polls; ++i) {
    uint32_t value = yolv_rd32(dev->hw, TailRegister(dev));
    // The error is remembered instead of returned at once, so that the loop still sees the tail
    // move and frees the slot.
    if (value & kYolvIwCqpTailError) result = kIwErrHardware;
    // Any difference counts as completion, not just a larger value, because the tail wraps: from 3
    // to 4 and from the last index to 0 both end the wait.
    if ((value & kYolvIwCqpTailMask) != old_tail) {
      // No completion entry is read on this path, so the slot is released here; without it the
      // ring would fill up after enough commands.
      cqp->sq_ring.tail = (cqp->sq_ring.tail + 1) % cqp->sq_ring.size;
      return result;
    }
    yolv_usec_delay(kPollUs);
  }
  yolviw_msg(timeout_format, name);
  return kIwErrTimeout;
}

// Commit and query share one element layout and differ in opcode, buffer and message text. The
// device keeps one buffer for each of the two, so two commits, or two queries, in flight together
// would use the same memory.
int32_t FpmCommand(yolviw_cqp *cqp, uint64_t scratch, uint8_t hmc_fn_id, uint8_t post, uint8_t poll_registers,
                   bool commit) {
  const char *name = commit ? "yolviw_commit_fpm_values" : "yolviw_query_fpm_values";
  if (!CheckCqp(cqp, name,
                commit ? "%s: yolviw_commit_fpm_values: bad cqp ptr" : "%s: yolviw_query_fpm_values: bad cqp ptr"))
    return kIwErrBadPointer;
  uint8_t *wqe = Start(cqp, scratch, name,
                       commit ? "%s: yolviw_commit_fpm_values: cqp sq ring full"
                              : "%s: yolviw_query_fpm_values: cqp sq ring full");
  if (wqe == nullptr) return kIwErrRingFull;
  yolviw_put_wqe_word(wqe, 16, hmc_fn_id);
  yolviw_put_wqe_word(wqe, 32, commit ? cqp->dev->fpm_commit_buf_pa : cqp->dev->fpm_query_buf_pa);
  uint8_t opcode = commit ? kIwOpCommitFpm : kIwOpQueryFpm;
  // Posting is held back (post is 0) so that PostAndPollTail can sample the tail first. The result
  // can be dropped, as yolviw_cqp_finish_wqe returns kIwOk when it does not post.
  yolviw_cqp_finish_wqe(cqp, wqe, opcode, 0, 0);
  return PostAndPollTail(
      cqp, name,
      commit ? "%s: yolviw_commit_fpm_values: error from prev op" : "%s: yolviw_query_fpm_values: error from prev op",
      commit ? "%s: yolviw_commit_fpm_values: timeout" : "%s: yolviw_query_fpm_values: timeout", post,
      poll_registers, opcode, kFpmPolls);
}

int32_t ArpIndexCommand(yolviw_cqp *cqp, uint64_t scratch, uint16_t arp_index, uint8_t post, bool query) {
  const char *name = query ? "yolviw_query_arp_cache_entry" : "yolviw_delete_arp_cache_entry";
  if (!CheckCqp(cqp, name,
                query ? "%s: yolviw_query_arp_cache_entry: bad cqp ptr" : "%s: yolviw_delete_arp_cache_entry: bad cqp ptr"))
    return kIwErrBadPointer;
  if (arp_index >= kMaxArpEntries) {
    yolviw_msg(query ? "%s: yolviw_query_arp_cache_entry: arp index 0x%x >= max 0x%x"
                     : "%s: yolviw_delete_arp_cache_entry: arp index 0x%x >= max 0x%x",
               name, arp_index, kMaxArpEntries);
    return kIwErrArpIndex;
  }
  uint8_t *wqe = Start(cqp, scratch, name,
                       query ? "%s: yolviw_query_arp_cache_entry: cqp sq ring full"
                             : "%s: yolviw_delete_arp_cache_entry: cqp sq ring full");
  if (wqe == nullptr) return kIwErrRingFull;
  // Bit 44 alone separates a query from a delete: index 5 gives 5 for a delete, and 5 with bit 44
  // set for a query. No payload words are written, so they keep the zeros from the reservation.
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpArpCache, arp_index | (query ? 1ull << kBit44 : 0), post);
}

}  // namespace

int32_t yolviw_manage_push_page(yolviw_cqp *cqp, const yolviw_push_page_info *info, uint64_t scratch, uint8_t post) {
  static const char kName[] = "yolviw_manage_push_page";
  if (!CheckCqp(cqp, kName, "%s: yolviw_manage_push_page: bad cqp ptr")) return kIwErrBadPointer;
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_manage_push_page: bad info ptr", kName);
    return kIwErrBadPointer;
  }
  if (info->push_idx >= kMaxPushPages) {
    yolviw_msg("%s: yolviw_manage_push_page: push page index (0x%x) is more than max 0x%x", kName, info->push_idx,
               kMaxPushPages);
    return kIwErrPushPage;
  }
  uint8_t *wqe = Start(cqp, scratch, kName, "%s: yolviw_manage_push_page: cqp sq ring full");
  if (wqe == nullptr) return kIwErrRingFull;
  yolviw_put_wqe_word(wqe, 16, info->word2_value);
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpPushPage, info->push_idx & kPushPageMask, post);
}

int32_t yolviw_manage_hmc_pm_func_table(yolviw_cqp *cqp, uint64_t scratch, uint8_t vf_index, uint8_t flag,
                                        uint8_t post) {
  static const char kName[] = "yolviw_manage_hmc_pm_func_table";
  if (!CheckCqp(cqp, kName, "%s: yolviw_manage_hmc_pm_func_table: bad cqp ptr")) return kIwErrBadPointer;
  if (vf_index >= kMaxVfIndex) {
    yolviw_msg("%s: yolviw_manage_hmc_pm_func_table: vf_index", kName);
    return kIwErrVfIndex;
  }
  uint8_t *wqe = Start(cqp, scratch, kName, "%s: yolviw_manage_hmc_pm_func_table: cqp sq ring full");
  if (wqe == nullptr) return kIwErrRingFull;
  // The VF index fills the low seven bits and a nonzero flag sets bit 62, so index 5 with the flag
  // gives 0x4000000000000005. Completion is awaited separately with
  // yolviw_manage_hmc_pm_func_table_done.
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpHmcPmFuncTable,
                               (vf_index & kVfIndexMask) | (uint64_t)(flag ? 1 : 0) << kBit62, post);
}

// post and poll_registers pick the wait. With post zero the command is only prepared. With post
// set, the call blocks until completion or timeout, watching the tail register if poll_registers
// is set and the control completion queue otherwise. The query below works alike.
int32_t yolviw_commit_fpm_values(yolviw_cqp *cqp, uint64_t scratch, uint8_t hmc_fn_id, uint8_t post,
                                 uint8_t poll_registers) {
  return FpmCommand(cqp, scratch, hmc_fn_id, post, poll_registers, true);
}

int32_t yolviw_query_fpm_values(yolviw_cqp *cqp, uint64_t scratch, uint8_t hmc_fn_id, uint8_t post,
                                uint8_t poll_registers) {
  return FpmCommand(cqp, scratch, hmc_fn_id, post, poll_registers, false);
}

int32_t yolviw_add_arp_cache_entry(yolviw_cqp *cqp, const yolviw_arp_entry_info *info, uint64_t scratch,
                                   uint8_t post) {
  static const char kName[] = "yolviw_add_arp_cache_entry";
  if (!CheckCqp(cqp, kName, "%s: yolviw_add_arp_cache_entry: bad cqp ptr")) return kIwErrBadPointer;
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_add_arp_cache_entry: bad info ptr", kName);
    return kIwErrBadPointer;
  }
  if (info->mac_addr == nullptr) {
    yolviw_msg("%s: yolviw_add_arp_cache_entry: bad mac_addr ptr", kName);
    return kIwErrBadPointer;
  }
  if (info->arp_index >= kMaxArpEntries) {
    yolviw_msg("%s: yolviw_add_arp_cache_entry: arp index 0x%x >= max 0x%x", kName, info->arp_index,
               kMaxArpEntries);
    return kIwErrArpIndex;
  }
  uint8_t *wqe = Start(cqp, scratch, kName, "%s: yolviw_add_arp_cache_entry: cqp sq ring full");
  if (wqe == nullptr) return kIwErrRingFull;
  yolviw_put_wqe_word(wqe, 8, info->word1_value);
  yolviw_put_wqe_word(wqe, 16, yolviw_mac_word(info->mac_addr));
  // Bit 42 makes this an add, as neither the delete nor the query sets it. Index 7 with permanent
  // set gives 0xC0000000007, which is bits 42 and 43 plus the index.
  return yolviw_cqp_finish_wqe(
      cqp, wqe, kIwOpArpCache,
      info->arp_index | 1ull << kBit42 | (uint64_t)(info->permanent ? 1 : 0) << kBit43, post);
}

int32_t yolviw_delete_arp_cache_entry(yolviw_cqp *cqp, uint64_t scratch, uint16_t arp_index, uint8_t post) {
  return ArpIndexCommand(cqp, scratch, arp_index, post, false);
}

int32_t yolviw_query_arp_cache_entry(yolviw_cqp *cqp, uint64_t scratch, uint16_t arp_index, uint8_t post) {
  return ArpIndexCommand(cqp, scratch, arp_index, post, true);
}

int32_t yolviw_manage_apbvt_entry(yolviw_cqp *cqp, const yolviw_apbvt_info *info, uint64_t scratch, uint8_t post) {
  static const char kName[] = "yolviw_manage_apbvt_entry";
  if (!CheckCqp(cqp, kName, "%s: yolviw_manage_apbvt_entry: bad cqp ptr")) return kIwErrBadPointer;
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_manage_apbvt_entry: bad info ptr", kName);
    return kIwErrBadPointer;
  }
  uint8_t *wqe = Start(cqp, scratch, kName, "%s: yolviw_manage_apbvt_entry: cqp sq ring full");
  if (wqe == nullptr) return kIwErrRingFull;
  yolviw_put_wqe_word(wqe, 16, info->port);
  // Here bit 62 set means add and clear means remove, the reverse of its use in
  // yolviw_delete_local_mac_ipaddr_entry. Only this bit separates the two requests, since the port
  // is written in both cases.
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpApbvt, (uint64_t)(info->add ? 1 : 0) << kBit62, post);
}

int32_t yolviw_alloc_local_mac_ipaddr_entry(yolviw_cqp *cqp, uint64_t scratch, uint8_t post) {
  static const char kName[] = "yolviw_alloc_local_mac_ipaddr_entry";
  if (!CheckCqp(cqp, kName, "%s: yolviw_alloc_local_mac_ipaddr_entry: bad cqp ptr")) return kIwErrBadPointer;
  uint8_t *wqe = Start(cqp, scratch, kName, "%s: yolviw_alloc_local_mac_ipaddr_entry: sq ring full");
  if (wqe == nullptr) return kIwErrRingFull;
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpAllocLocalMacIp, 0, post);
}

int32_t yolviw_add_local_mac_ipaddr_entry(yolviw_cqp *cqp, const yolviw_local_mac_ip_info *info, uint64_t scratch,
                                          uint8_t post) {
  static const char kName[] = "yolviw_add_local_mac_ipaddr_entry";
  if (!CheckCqp(cqp, kName, "%s: yolviw_add_local_mac_ipaddr_entry: bad cqp ptr")) return kIwErrBadPointer;
  if (info == nullptr || info->mac_addr == nullptr) {
    yolviw_msg("%s: yolviw_add_local_mac_ipaddr_entry: bad info ptr", kName);
    return kIwErrBadPointer;
  }
  uint8_t *wqe = Start(cqp, scratch, kName, "%s: yolviw_add_local_mac_ipaddr_entry:cqp sq ring full");
  if (wqe == nullptr) return kIwErrRingFull;
  // An address not marked valid is left out and its words stay zero from the reservation, so
  // leftover values in those fields do not reach the engine. IPv6 takes offsets 0 and 8 and IPv4
  // offset 16, so one entry can carry both.
  if (info->ipv6_valid) {
    yolviw_put_wqe_word(wqe, 0, info->ip_addr0);
    yolviw_put_wqe_word(wqe, 8, info->ip_addr1);
  }
  if (info->ipv4_valid) yolviw_put_wqe_word(wqe, 16, info->ipv4_addr);
  yolviw_put_wqe_word(wqe, 32, yolviw_mac_word(info->mac_addr));
  // The index field is six bits wide, for entries 0 to 63. Entry 9 with IPv4 alone gives 9 plus
  // bit 42.
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpLocalMacIp,
                               (info->entry_idx & kLocalIndexMask) | (uint64_t)(info->ipv4_valid ? 1 : 0) << kBit42 |
                                   (uint64_t)(info->ipv6_valid ? 1 : 0) << kBit43,
                               post);
}

int32_t yolviw_delete_local_mac_ipaddr_entry(yolviw_cqp *cqp, uint64_t scratch, uint8_t entry_idx, uint8_t post) {
  static const char kName[] = "yolviw_delete_local_mac_ipaddr_entry";
  if (!CheckCqp(cqp, kName, "%s: yolviw_delete_local_mac_ipaddr_entry: bad cqp ptr")) return kIwErrBadPointer;
  uint8_t *wqe = Start(cqp, scratch, kName, "%s: yolviw_delete_local_mac_ipaddr_entry: sq ring full");
  if (wqe == nullptr) return kIwErrRingFull;
  // The opcode is the same as for the add; bit 62 turns it into a delete, so entry 9 gives
  // 0x4000000000000009.
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpLocalMacIp, (entry_idx & kLocalIndexMask) | 1ull << kBit62, post);
}

int32_t yolviw_cqp_nop(yolviw_cqp *cqp, uint64_t scratch, uint8_t post) {
  static const char kName[] = "yolviw_cqp_nop";
  if (!CheckCqp(cqp, kName, "%s: yolviw_cqp_nop: bad cqp ptr")) return kIwErrBadPointer;
  uint8_t *wqe = Start(cqp, scratch, kName, "%s: yolviw_cqp_nop: cqp sq ring full");
  if (wqe == nullptr) return kIwErrRingFull;
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpNop, 0, post);
}

// For a caller that prepared the command with post zero and sent it later. It takes the next entry
// of the control completion queue, so it does not suit a command whose slot was already released
// by tail polling.
int32_t yolviw_commit_fpm_values_done(yolviw_cqp *cqp) {
  return yolviw_poll_for_cqp_op_done(cqp, kIwOpCommitFpm, nullptr);
}
int32_t yolviw_query_fpm_values_done(yolviw_cqp *cqp) { return yolviw_poll_for_cqp_op_done(cqp, kIwOpQueryFpm, nullptr); }
int32_t yolviw_manage_hmc_pm_func_table_done(yolviw_cqp *cqp) {
  return yolviw_poll_for_cqp_op_done(cqp, kIwOpHmcPmFuncTable, nullptr);
}

// The descriptors are passed by reference: the element holds just their count and physical
// address. The function does not wait, so the memory at sd_pa has to stay valid until the command
// has completed.
int32_t yolviw_update_pe_sds(yolviw_cqp *cqp, uint64_t scratch, uint64_t sd_pa, uint32_t count, uint32_t hmc_fn_id,
                             uint8_t post) {
  static const char kName[] = "yolviw_update_pe_sds";
  if (!CheckCqp(cqp, kName, "%s: yolviw_update_pe_sds: bad cqp ptr\n")) return kIwErrBadPointer;
  uint8_t *wqe = Start(cqp, scratch, kName, "%s: yolviw_srq_destroy: cqp sq ring full\n");
  if (wqe == nullptr) return kIwErrRingFull;
  yolviw_put_wqe_word(wqe, 0, count & 0xFFFF);
  yolviw_put_wqe_word(wqe, 8, sd_pa);
  yolviw_put_wqe_word(wqe, 16, hmc_fn_id & kIwHmcFnIdMask);
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpUpdatePeSds, 0, post);
}

int32_t yolviw_static_hmc_pages_allocated(yolviw_cqp *cqp, uint64_t scratch, uint8_t hmc_fn_id, uint8_t post,
                                          uint8_t poll_registers) {
  static const char kName[] = "yolviw_static_hmc_pages_allocated";
  if (!CheckCqp(cqp, kName, "%s: yolviw_static_hmc_pages_allocated: bad cqp ptr\n")) return kIwErrBadPointer;
  uint8_t *wqe = Start(cqp, scratch, kName, "%s: yolviw_static_hmc_pages_allocated: sq ring full\n");
  if (wqe == nullptr) return kIwErrRingFull;
  yolviw_put_wqe_word(wqe, 16, hmc_fn_id & kIwHmcFnIdMask);
  // As with the FPM commands, the doorbell is left to PostAndPollTail, which must read the old
  // tail first.
  yolviw_cqp_finish_wqe(cqp, wqe, kIwOpStaticHmcPages, 0, 0);
  return PostAndPollTail(cqp, kName, "%s: static_hmc_pages_allocated: error from prev op\n",
                         "%s: yolviw_static_hmc_pages_allocated: timeout\n", post, poll_registers,
                         kIwOpStaticHmcPages, kStaticPagePolls);
}
