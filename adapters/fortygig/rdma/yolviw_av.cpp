// Address vectors, multicast groups (with the member list the engine reads
// from a 64-byte context) and quad-hash steering entries.
#include "adapters/fortygig/rdma/yolviw_qp.h"

namespace {

// The limit itself is allowed: 4096 passes the checks below and 4097 is refused.
constexpr uint32_t kMaxGroupId = 4096;
// This is room for eight 8-byte words, one per member in use. The entries array must not have more
// than eight elements, because the loop that fills the context does not check the end.
constexpr uint32_t kContextBytes = 64;

// Any non-zero value counts as one, so a flag of 2 cannot spill into the neighbouring bit. The
// widening comes before the shift because the positions used are above 31.
uint64_t Bit(uint8_t v, int at) { return (uint64_t)(v != 0 ? 1 : 0) << at; }

// Bytes in memory order as a little-endian word.
uint64_t Le(const uint8_t *at, uint32_t bytes) {
  // Bytes 0A 00 00 01 give 0x0100000A on any host, as the word is built by shifts. At most 8 bytes
  // fit.
  uint64_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v |= (uint64_t)at[i] << (8 * i);
  return v;
}

// Status is written only on failure, so callers set it to kIwOk first. The message prints arg
// before name, the reverse of the parameter order.
uint8_t *Start(yolviw_cqp *cqp, uint64_t scratch, const char *name, const char *arg, int32_t *status) {
  uint8_t *wqe = yolviw_cqp_start_wqe(cqp, scratch);
  if (wqe == nullptr) {
    yolviw_msg("%s: %s: cqp sq ring full\n", arg, name);
    *status = kIwErrRingFull;
  }
  return wqe;
}

}  // namespace

// All checks come before Start, because an element that is taken must also be finished. Create,
// modify and destroy write the same words and differ only in the opcode, so a destroy needs a
// filled info block too.
int32_t yolviw_access_addr_vect(yolviw_cqp *cqp, const yolviw_av_info *info, uint8_t opcode, uint64_t scratch,
                                uint8_t post) {
  static const char kArg[] = "yolviw_access_addr_vect";
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_create_addr_vect: bad info ptr\n", kArg);
    return kIwErrBadPointer;
  }
  if (!yolviw_cqp_ok(cqp)) {
    yolviw_msg("%s: yolviw_create_addr_vect: bad cqp ptr\n", kArg);
    return kIwErrBadPointer;
  }
  int32_t status = kIwOk;
  uint8_t *wqe = Start(cqp, scratch, "yolviw_create_addr_vect", kArg, &status);
  if (wqe == nullptr) return status;
  uint64_t low = info->value_g & kIwAvLowFieldMask;
  // For IPv6, the masked bits of addr0 share this field with value_g. For IPv4, addr0 goes whole
  // into the word at 32 instead.
  if (!info->ipv4) low |= info->addr0 & kIwAvLowFieldMask;
  // With value_a 0x0102 and value_c 0x40 the word is 0x0102004000000000. The casts widen before
  // the shift.
  yolviw_put_wqe_word(wqe, 8, (uint64_t)(info->value_a & 0xFFFF) << 48 | (uint64_t)(info->value_c & 0xFF) << 32);
  yolviw_put_wqe_word(wqe, 16,
                      (uint64_t)(info->value_b & kIwAvValueBMask) << 48 | (uint64_t)(info->value_d & 0xFF) << 32 | low);
  if (info->ipv4) {
    // The word at 40 can be left alone for IPv4, since the element arrives zeroed.
    yolviw_put_wqe_word(wqe, 32, info->addr0);
  } else {
    // The address words are stored last pair first: addr[2] and addr[3] at 32, addr[0] and addr[1]
    // at 40, with the lower index in the upper half.
    yolviw_put_wqe_word(wqe, 32, (uint64_t)info->addr[2] << 32 | info->addr[3]);
    yolviw_put_wqe_word(wqe, 40, (uint64_t)info->addr[0] << 32 | info->addr[1]);
  }
  yolviw_put_wqe_word(wqe, 48, info->value_f | (uint64_t)info->value_e << 16);
  uint64_t header = (info->index & 0xFFFF) | Bit(info->ipv4, 59) | Bit(info->flag60, 60) | Bit(info->flag61, 61) |
                    Bit(info->flag62, 62);
  return yolviw_cqp_finish_wqe(cqp, wqe, opcode, header, post);
}

int32_t yolviw_create_addr_vect(yolviw_cqp *cqp, const yolviw_av_info *info, uint64_t scratch, uint8_t post) {
  return yolviw_access_addr_vect(cqp, info, kIwOpCreateAv, scratch, post);
}
int32_t yolviw_modify_addr_vect(yolviw_cqp *cqp, const yolviw_av_info *info, uint64_t scratch, uint8_t post) {
  return yolviw_access_addr_vect(cqp, info, kIwOpModifyAv, scratch, post);
}
int32_t yolviw_destroy_addr_vect(yolviw_cqp *cqp, const yolviw_av_info *info, uint64_t scratch, uint8_t post) {
  return yolviw_access_addr_vect(cqp, info, kIwOpDestroyAv, scratch, post);
}

// The in-use flag and use count are not compared, so callers test the flag themselves. Ids that
// differ only outside the mask count as the same member.
bool yolviw_mg_entry_match(const yolviw_mcast_grp_entry *a, const yolviw_mcast_grp_entry *b) {
  return a->value_p == b->value_p && (a->qp_id & kIwQpIdMask) == (b->qp_id & kIwQpIdMask);
}

int32_t yolviw_create_mg_ctx(yolviw_mcast_grp_info *info) {
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_access_mcast_grp: bad info ptr\n", "yolviw_create_mg_ctx");
    return kIwErrBadPointer;
  }
  if (info->ctx_va == nullptr) {
    yolviw_msg("%s: yolviw_create_mg_ctx: bad info ptr\n", "yolviw_create_mg_ctx");
    return kIwErrBadPointer;
  }
  // Clearing first removes the words of members deleted since the last build.
  for (uint32_t at = 0; at < kContextBytes; at += 8) yolviw_put_wqe_word(info->ctx_va, at, 0);
  uint32_t word = 0;
  for (const yolviw_mcast_grp_entry &e : info->entries) {
    if (!(e.flags & 1)) continue;
    // Members are packed without gaps: with slots 0 and 2 in use, the words land at 0 and 8. A
    // masked id of 5 and value_p of 3 give 0x0000000380000005, where bit 31 marks the word as
    // filled.
    yolviw_put_wqe_word(info->ctx_va, 8 * word++, (e.qp_id & kIwQpIdMask) | 1ull << 31 | (uint64_t)e.value_p << 32);
  }
  return kIwOk;
}

int32_t yolviw_access_mcast_grp(yolviw_cqp *cqp, yolviw_mcast_grp_info *info, uint8_t opcode, uint64_t scratch,
                                uint8_t post) {
  static const char kName[] = "yolviw_access_mcast_grp";
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_access_mcast_grp: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (!yolviw_cqp_ok(cqp)) {
    yolviw_msg("%s: yolviw_create_mcast_grp: bad cqp ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info->mg_id > kMaxGroupId) {
    yolviw_msg("%s: yolviw_access_mcast_grp: mg_id out of range\n", kName);
    return kIwErrRange;
  }
  // The context is built before an element is taken: an element taken and
  // never finished would stop the engine at it.
  int32_t status = yolviw_create_mg_ctx(info);
  if (status != kIwOk) return status;
  uint8_t *wqe = Start(cqp, scratch, "yolviw_create_mcast_grp", kName, &status);
  if (wqe == nullptr) return status;
  // The element carries only the bus address, so ctx_pa and ctx_va must name the same memory, and
  // it has to stay in place until the command completes.
  yolviw_put_wqe_word(wqe, 16, info->ctx_pa);
  return yolviw_cqp_finish_wqe(cqp, wqe, opcode, info->mg_id & 0xFFFF, post);
}

int32_t yolviw_create_mcast_grp(yolviw_cqp *cqp, yolviw_mcast_grp_info *info, uint64_t scratch, uint8_t post) {
  return yolviw_access_mcast_grp(cqp, info, kIwOpCreateMcast, scratch, post);
}
int32_t yolviw_modify_mcast_grp(yolviw_cqp *cqp, yolviw_mcast_grp_info *info, uint64_t scratch, uint8_t post) {
  return yolviw_access_mcast_grp(cqp, info, kIwOpModifyMcast, scratch, post);
}
// Destroy also rebuilds the context, so it fails without a ctx_va.
int32_t yolviw_destroy_mcast_grp(yolviw_cqp *cqp, yolviw_mcast_grp_info *info, uint64_t scratch, uint8_t post) {
  return yolviw_access_mcast_grp(cqp, info, kIwOpDestroyMcast, scratch, post);
}

int32_t yolviw_add_mcast_grp(yolviw_mcast_grp_info *info, const yolviw_mcast_grp_entry *entry) {
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_add_mcast_grp: bad ctx ptr\n", "yolviw_add_mcast_grp");
    return kIwErrBadPointer;
  }
  if (entry == nullptr) {
    yolviw_msg("%s: yolviw_add_mcast_grp: bad mg ptr\n", "yolviw_add_mcast_grp");
    return kIwErrBadPointer;
  }
  // The whole list is searched for a match before a free slot is taken. One pass would duplicate a
  // member that sits behind a freed slot.
  for (yolviw_mcast_grp_entry &e : info->entries) {
    if ((e.flags & 1) && yolviw_mg_entry_match(&e, entry)) {
      ++e.use_cnt;
      return kIwOk;
    }
  }
  for (yolviw_mcast_grp_entry &e : info->entries) {
    if (e.flags & 1) continue;
    e = *entry;
    // The copy brings the caller's flags and count along, so both are set again here. member_count
    // counts distinct members, not repeated adds.
    e.flags |= 1;
    e.use_cnt = 1;
    ++info->member_count;
    return kIwOk;
  }
  return kIwErrNoRoom;
}

int32_t yolviw_del_mcast_grp(yolviw_mcast_grp_info *info, const yolviw_mcast_grp_entry *entry) {
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_del_mcast_grp: bad ctx ptr\n", "yolviw_del_mcast_grp");
    return kIwErrBadPointer;
  }
  if (entry == nullptr) {
    yolviw_msg("%s: yolviw_del_mcast_grp: bad mg ptr\n", "yolviw_del_mcast_grp");
    return kIwErrBadPointer;
  }
  for (yolviw_mcast_grp_entry &e : info->entries) {
    if (!(e.flags & 1) || !yolviw_mg_entry_match(&e, entry)) continue;
    // A member added three times leaves on the third delete. The guard keeps a zero count from
    // wrapping, and the slot is still freed.
    if (e.use_cnt > 0) --e.use_cnt;
    if (e.use_cnt == 0) {
      e.flags &= (uint8_t)~1u;
      --info->member_count;
    }
    return kIwOk;
  }
  return kIwErrRange;
}

int32_t yolviw_manage_quad_hash_table_entry(yolviw_cqp *cqp, const yolviw_qhash_info *info, uint64_t scratch,
                                            uint8_t post) {
  static const char kName[] = "yolviw_manage_quad_hash_table_entry";
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_uda_qp_init: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (!yolviw_cqp_ok(cqp)) {
    yolviw_msg("%s: yolviw_manage_quad_hash_table_entry: bad cqp ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info->entry_type < 1 || info->entry_type > 4) {
    yolviw_msg("%s: yolviw_manage_quad_hash_table_entry:unknown qhash entry type\n", kName);
    return kIwErrRange;
  }
  if (info->manage > 2) {
    yolviw_msg("%s: yolviw_manage_quad_hash_table_entry:unknown qhash entry manage\n", kName);
    return kIwErrRange;
  }
  // For type 4 the id is a multicast group, hence the group limit. The other types are not
  // range-checked, and their id is only masked below.
  if (info->entry_type == 4 && info->id > kMaxGroupId) {
    yolviw_msg("%s: yolviw_manage_quad_hash_table_entry:mgn out of range\n", kName);
    return kIwErrRange;
  }
  int32_t status = kIwOk;
  uint8_t *wqe = Start(cqp, scratch, kName, kName, &status);
  if (wqe == nullptr) return status;
  uint64_t word1 = (uint64_t)(info->id & kIwQpIdMask) << 32;
  const uint8_t *x = nullptr, *y = nullptr;
  if (info->entry_type == 1) {
    word1 |= (uint64_t)(info->body.t1.p1 & 0xFFFF) << 16 | (info->body.t1.p2 & 0xFFFF);
    x = info->body.t1.addr_x;
    y = info->body.t1.addr_y;
  } else if (info->entry_type == 4) {
    x = info->body.t4.addr_x;
  } else {
    word1 |= info->body.t23.p1 & 0xFFFF;
    x = info->body.t23.addr_x;
  }
  // Type 1 carries both addresses (Y first); the others only X.
  const uint8_t *first = y != nullptr ? y : x;
  if (info->ipv4) {
    yolviw_put_wqe_word(wqe, 40, Le(first, 4) << 32);
    if (y != nullptr) yolviw_put_wqe_word(wqe, 56, Le(x, 4) << 32);
  } else {
    yolviw_put_wqe_word(wqe, 32, Le(first, 8));
    yolviw_put_wqe_word(wqe, 40, Le(first + 8, 8));
    if (y != nullptr) {
      yolviw_put_wqe_word(wqe, 48, Le(x, 8));
      yolviw_put_wqe_word(wqe, 56, Le(x + 8, 8));
    }
  }
  yolviw_put_wqe_word(wqe, 8, word1);
  // Type 4 sets bit 44 and a manage value of 2 sets bit 62. The earlier range checks ensure that
  // neither mask drops a bit.
  uint64_t header = (uint64_t)(info->entry_type & 7) << 42 | Bit(info->flag59, 59) | Bit(info->ipv4, 60) |
                    (uint64_t)(info->manage & 3) << 61;
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpQuadHash, header, post);
}
