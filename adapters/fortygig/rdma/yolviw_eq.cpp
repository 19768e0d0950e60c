// Completion and asynchronous event queues: their records, creation and
// destruction through the control queue pair, reading one entry of each,
// and the registers that hand entries back.
#include "adapters/fortygig/rdma/yolviw.h"
#include "adapters/fortygig/yolv_osdep.h"

namespace {

// The init checks also refuse a count equal to these limits, so the largest completion event queue
// holds 0x1FFFF entries and the largest asynchronous one 0x7FFFF.
constexpr uint32_t kMaxCeqElements = 0x20000;
constexpr uint32_t kMaxAeqElements = 0x80000;
constexpr uint32_t kMaxAeqRepost = 255;
// Entry sizes in bytes. The readers multiply the ring tail by them, so tail 3 of the asynchronous
// queue starts at byte 48.
constexpr uint32_t kCeqeSize = 8, kAeqeSize = 16;
constexpr uint32_t kPblModeShift = 44, kPblShift = 47, kFlag60Shift = 60;
// Bit 63 of an entry is not part of the address, and the bits below it hold the address halved: a
// queue at 0x1000 is stored as 0x800 and shifted left by one when read.
constexpr uint64_t kCeqeAddressMask = 0x7FFFFFFFFFFFFFFFull;

// The tests stop at the first that fails, so the signature is read only after the null test and
// dev->cqp only once the device has passed. A record gets its signature from yolviw_ceq_init,
// which therefore has to come before the commands, the waits and the reader.
bool CeqOk(const yolviw_ceq *ceq) {
  return ceq != nullptr && ceq->signature == kIwSigCeq && ceq->ceqe_base != nullptr && yolviw_device_ok(ceq->dev) &&
         yolviw_cqp_ok(ceq->dev->cqp);
}

bool AeqOk(const yolviw_aeq *aeq) {
  return aeq != nullptr && aeq->signature == kIwSigAeq && aeq->aeqe_base != nullptr && yolviw_device_ok(aeq->dev) &&
         yolviw_cqp_ok(aeq->dev->cqp);
}

// Puts the chunk size in bits 44 and 45 and the map flag in bit 47; chunk size 1 with a mapped
// ring gives 0x900000000000. The values are widened to 64 bits first, because shifting a 32-bit
// integer this far is undefined. A nonzero virtual_map counts as 1, so its other bits cannot spill
// into higher fields.
uint64_t PblBits(uint8_t virtual_map, uint8_t pbl_chunk_size) {
  return (uint64_t)(pbl_chunk_size & 3) << kPblModeShift | (uint64_t)(virtual_map ? 1 : 0) << kPblShift;
}

// Creation and destruction share this builder so that their common words stay in step. It only
// prepares the request and passes post on; the done functions wait for the outcome.
int32_t CeqCommand(yolviw_ceq *ceq, uint64_t scratch, uint8_t post, bool create) {
  const char *name = create ? "yolviw_ceq_create" : "yolviw_ceq_destroy";
  if (!CeqOk(ceq)) {
    yolviw_msg(create ? "%s: yolviw_ceq_create: bad ceq ptr" : "%s: yolviw_ceq_destroy: bad ceq ptr", name);
    return kIwErrBadPointer;
  }
  yolviw_cqp *cqp = ceq->dev->cqp;
  uint8_t *wqe = yolviw_cqp_start_wqe(cqp, scratch);
  if (wqe == nullptr) {
    yolviw_msg(create ? "%s: yolviw_ceq_create: cqp sq ring full" : "%s: yolviw_ceq_destroy: cqp sq ring full", name);
    return kIwErrRingFull;
  }
  yolviw_put_wqe_word(wqe, 16, ceq->elem_cnt);
  if (create) {
    // Words 32 and 48 are alternatives: a ring is named either by its physical address or by its
    // first page list index, and the one not used is written as zero.
    yolviw_put_wqe_word(wqe, 32, ceq->virtual_map ? 0 : ceq->ceq_elem_pa);
    yolviw_put_wqe_word(wqe, 48, ceq->virtual_map ? ceq->first_pm_pbl_idx : 0);
    yolviw_put_wqe_word(wqe, 56, ceq->word7_value);
  } else {
    // No test of virtual_map is needed here, since init stored zero for a ring that is not mapped.
    yolviw_put_wqe_word(wqe, 48, ceq->first_pm_pbl_idx);
  }
  // The parts are joined with OR, so they must not overlap; init has already bounded the id that
  // fills the low bits.
  uint64_t header = (uint64_t)ceq->ceq_id | PblBits(ceq->virtual_map, ceq->pbl_chunk_size) |
                    (uint64_t)(ceq->flag_60 ? 1 : 0) << kFlag60Shift;
  return yolviw_cqp_finish_wqe(cqp, wqe, create ? kIwOpCreateCeq : kIwOpDestroyCeq, header, post);
}

// Follows the same steps as CeqCommand, but the header carries no queue id, as the device record
// holds a single asynchronous queue.
int32_t AeqCommand(yolviw_aeq *aeq, uint64_t scratch, uint8_t post, bool create) {
  const char *name = create ? "yolviw_aeq_create" : "yolviw_aeq_destroy";
  if (!AeqOk(aeq)) {
    yolviw_msg(create ? "%s: yolviw_aeq_create: bad aeq ptr" : "%s: yolviw_aeq_destroy: bad aeq ptr", name);
    return kIwErrBadPointer;
  }
  yolviw_cqp *cqp = aeq->dev->cqp;
  uint8_t *wqe = yolviw_cqp_start_wqe(cqp, scratch);
  if (wqe == nullptr) {
    yolviw_msg(create ? "%s: yolviw_aeq_create: cqp sq ring full" : "%s: yolviw_aeq_destroy: cqp sq ring full", name);
    return kIwErrRingFull;
  }
  yolviw_put_wqe_word(wqe, 16, aeq->elem_cnt);
  if (create) {
    yolviw_put_wqe_word(wqe, 32, aeq->virtual_map ? 0 : aeq->aeq_elem_pa);
    yolviw_put_wqe_word(wqe, 48, aeq->virtual_map ? aeq->first_pm_pbl_idx : 0);
  } else {
    yolviw_put_wqe_word(wqe, 48, aeq->first_pm_pbl_idx);
  }
  return yolviw_cqp_finish_wqe(cqp, wqe, create ? kIwOpCreateAeq : kIwOpDestroyAeq,
                               PblBits(aeq->virtual_map, aeq->pbl_chunk_size), post);
}

}  // namespace

// ------------------------------------------------------------ completion event queues
int32_t yolviw_ceq_init(yolviw_ceq *ceq, const yolviw_ceq_init_info *info) {
  static const char kName[] = "yolviw_ceq_init";
  if (ceq == nullptr) {
    yolviw_msg("%s: yolviw_ceq_init: bad ceq ptr", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_ceq_init: bad info ptr", kName);
    return kIwErrBadPointer;
  }
  if (!yolviw_device_ok(info->dev)) {
    yolviw_msg("%s: yolviw_ceq_init: bad info->dev ptr", kName);
    return kIwErrBadPointer;
  }
  if (info->ceqe_base == nullptr) {
    yolviw_msg("%s: yolviw_ceq_init: bad info->ceqe_base ptr", kName);
    return kIwErrBadPointer;
  }
  // Zero must be refused because yolviw_process_ceq takes the remainder by this count when it
  // moves the tail.
  if (info->elem_cnt == 0 || info->elem_cnt >= kMaxCeqElements) {
    yolviw_msg("%s: yolviw_ceq_init: invalid elem_cnt 0x%x", kName, info->elem_cnt);
    return kIwErrSize;
  }
  // The id indexes dev->ceq at the end of this function, so it has to be bounded before that
  // store.
  if (info->ceq_id >= kIwMaxCeqs) {
    yolviw_msg("%s: yolviw_ceq_init: invalid ceq id 0x%x", kName, info->ceq_id);
    return kIwErrCeqId;
  }
  // The index matters only for a mapped ring. Otherwise whatever the caller passed is ignored and
  // zero is stored.
  if (info->virtual_map && info->first_pm_pbl_idx >= yolviw_pble_count(info->dev)) {
    yolviw_msg("%s: yolviw_ceq_init: Invalid first_pm_pbl_idx 0x%x", kName, info->first_pm_pbl_idx);
    return kIwErrPblIndex;
  }
  // Nothing below can fail, so a refused call leaves both the record and the device as they were.
  ceq->signature = kIwSigCeq;
  ceq->length = (uint32_t)sizeof(*ceq);
  ceq->ceq_elem_pa = info->ceqe_pa;
  ceq->dev = info->dev;
  ceq->ceqe_base = info->ceqe_base;
  ceq->pbl_list = info->virtual_map ? info->pbl_list : nullptr;
  ceq->ceq_id = info->ceq_id;
  ceq->elem_cnt = info->elem_cnt;
  ceq->ceq_ring = {0, 0, info->elem_cnt};
  ceq->virtual_map = info->virtual_map;
  ceq->pbl_chunk_size = info->virtual_map ? info->pbl_chunk_size : 0;
  ceq->flag_60 = info->flag_60;
  ceq->word7_value = info->word7_value;
  ceq->first_pm_pbl_idx = info->virtual_map ? info->first_pm_pbl_idx : 0;
  // During the first pass an entry counts as new when its valid bit is 1, so a zeroed entry reads
  // as empty.
  ceq->polarity = 1;
  // The device keeps a pointer, not a copy, so the record must stay in place while the device
  // refers to it. A second init with the same id replaces the pointer.
  info->dev->ceq[info->ceq_id] = ceq;
  return kIwOk;
}

int32_t yolviw_ceq_create(yolviw_ceq *ceq, uint64_t scratch, uint8_t post) {
  return CeqCommand(ceq, scratch, post, true);
}

int32_t yolviw_ceq_destroy(yolviw_ceq *ceq, uint64_t scratch, uint8_t post) {
  return CeqCommand(ceq, scratch, post, false);
}

int32_t yolviw_cceq_create_done(yolviw_ceq *ceq) {
  if (!CeqOk(ceq)) {
    yolviw_msg("%s: yolviw_cceq_create_done: bad ceq ptr", "yolviw_cceq_create_done");
    return kIwErrBadPointer;
  }
  return yolviw_poll_for_cqp_op_done(ceq->dev->cqp, kIwOpCreateCeq, nullptr);
}

// The record is checked and read again here, so it must outlive the destroy request until this
// wait returns.
int32_t yolviw_cceq_destroy_done(yolviw_ceq *ceq) {
  if (!CeqOk(ceq)) {
    yolviw_msg("%s: yolviw_cceq_destroy_done: bad ceq ptr", "yolviw_cceq_destroy_done");
    return kIwErrBadPointer;
  }
  return yolviw_poll_for_cqp_op_done(ceq->dev->cqp, kIwOpDestroyCeq, nullptr);
}

// Posts the request at once, since the wait that follows needs it to have been handed over. If
// building it fails, there is no completion to wait for and the error goes straight back.
int32_t yolviw_cceq_create(yolviw_ceq *ceq, uint64_t scratch) {
  if (!CeqOk(ceq)) {
    yolviw_msg("%s: yolviw_cceq_create: bad ceq ptr", "yolviw_cceq_create");
    return kIwErrBadPointer;
  }
  int32_t status = yolviw_ceq_create(ceq, scratch, 1);
  if (status != kIwOk) return status;
  return yolviw_cceq_create_done(ceq);
}

// Takes at most one entry per call, so a caller drains the queue by calling until it gets nullptr.
// The valid bit and the address share one word, and a single read fetches both.
yolviw_cq *yolviw_process_ceq(yolviw_device *dev, yolviw_ceq *ceq) {
  if (!CeqOk(ceq) || !yolviw_device_ok(dev)) return nullptr;
  uint64_t entry = 0;
  yolviw_get_wqe_word(ceq->ceqe_base + (uint64_t)ceq->ceq_ring.tail * kCeqeSize, 0, &entry);
  if ((uint8_t)(entry >> kIwValidShift) != ceq->polarity) return nullptr;
  // Followed only when it names a completion queue the device knows.
  yolviw_cq *cq = (yolviw_cq *)(uintptr_t)((entry & kCeqeAddressMask) << 1);
  // The lookup must stay first in this chain, because reading cq->signature already follows the
  // pointer.
  if (!yolviw_cq_known(dev, cq) || cq->signature != kIwSigCq || !yolviw_device_ok(cq->dev) || !yolviw_cqp_ok(cq->dev->cqp)) {
    yolviw_msg("%s: yolviw_process_ceq: bad cq ptr", "yolviw_process_ceq");
    return nullptr;
  }
  // The expected valid bit flips when the tail wraps, which tells new entries from those left by
  // the previous pass. With 4 entries, tail 3 becomes 0 and polarity goes from 1 to 0.
  ceq->ceq_ring.tail = (ceq->ceq_ring.tail + 1) % ceq->ceq_ring.size;
  if (ceq->ceq_ring.tail == 0) ceq->polarity ^= 1;
  yolv_wr32(dev->hw, yolviw_reg(dev, kYolvIwPfCeqProcess, kYolvIwVfCeqProcess), cq->cq_id);
  return cq;
}

// ------------------------------------------------------------ asynchronous event queue
int32_t yolviw_aeq_init(yolviw_aeq *aeq, const yolviw_aeq_init_info *info) {
  static const char kName[] = "yolviw_aeq_init";
  if (aeq == nullptr) {
    yolviw_msg("%s: yolviw_aeq_init: bad aeq ptr", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_aeq_init: bad info ptr", kName);
    return kIwErrBadPointer;
  }
  if (!yolviw_device_ok(info->dev)) {
    yolviw_msg("%s: yolviw_aeq_init: bad info->dev ptr", kName);
    return kIwErrBadPointer;
  }
  if (info->aeqe_base == nullptr) {
    yolviw_msg("%s: yolviw_aeq_init: bad info->aeqe_base ptr", kName);
    return kIwErrBadPointer;
  }
  // As with the other queue, zero would break the remainder taken when yolviw_get_next_aeqe moves
  // the tail.
  if (info->elem_cnt == 0 || info->elem_cnt >= kMaxAeqElements) {
    yolviw_msg("%s: yolviw_aeq_init: invalid elem_cnt 0x%x", kName, info->elem_cnt);
    return kIwErrSize;
  }
  if (info->virtual_map && info->first_pm_pbl_idx >= yolviw_pble_count(info->dev)) {
    yolviw_msg("%s: yolviw_aeq_init: Invalid first_pm_pbl_idx 0x%x", kName, info->first_pm_pbl_idx);
    return kIwErrPblIndex;
  }
  aeq->signature = kIwSigAeq;
  aeq->length = (uint32_t)sizeof(*aeq);
  aeq->aeq_elem_pa = info->aeq_elem_pa;
  aeq->dev = info->dev;
  aeq->aeqe_base = info->aeqe_base;
  aeq->pbl_list = info->virtual_map ? info->pbl_list : nullptr;
  aeq->elem_cnt = info->elem_cnt;
  aeq->aeq_ring = {0, 0, info->elem_cnt};
  aeq->virtual_map = info->virtual_map;
  aeq->pbl_chunk_size = info->virtual_map ? info->pbl_chunk_size : 0;
  aeq->first_pm_pbl_idx = info->virtual_map ? info->first_pm_pbl_idx : 0;
  aeq->polarity = 1;
  // There is one slot per device, so initializing another asynchronous queue on the same device
  // replaces this one.
  info->dev->aeq = aeq;
  return kIwOk;
}

int32_t yolviw_aeq_create(yolviw_aeq *aeq, uint64_t scratch, uint8_t post) {
  return AeqCommand(aeq, scratch, post, true);
}

int32_t yolviw_aeq_destroy(yolviw_aeq *aeq, uint64_t scratch, uint8_t post) {
  return AeqCommand(aeq, scratch, post, false);
}

// The opcode passed here must match the one AeqCommand used, as it names the request being waited
// for.
int32_t yolviw_aeq_create_done(yolviw_aeq *aeq) {
  if (!AeqOk(aeq)) {
    yolviw_msg("%s: yolviw_aeq_create_done: bad aeq ptr", "yolviw_aeq_create_done");
    return kIwErrBadPointer;
  }
  return yolviw_poll_for_cqp_op_done(aeq->dev->cqp, kIwOpCreateAeq, nullptr);
}

int32_t yolviw_aeq_destroy_done(yolviw_aeq *aeq) {
  if (!AeqOk(aeq)) {
    yolviw_msg("%s: yolviw_aeq_destroy_done: bad aeq ptr", "yolviw_aeq_destroy_done");
    return kIwErrBadPointer;
  }
  return yolviw_poll_for_cqp_op_done(aeq->dev->cqp, kIwOpDestroyAeq, nullptr);
}

namespace {
struct AeqSource {
  uint8_t source;
  uint8_t a, b, c, d, e;
  bool wqe_from_entry;  // else 0, or not written when !write_wqe
  bool write_wqe;
};
// Which fields an entry's source fills; other sources fill only the common ones.
constexpr AeqSource kSources[] = {
    {1, 1, 0, 0, 0, 0, true, true},  {2, 0, 1, 0, 0, 0, false, false}, {5, 1, 0, 1, 0, 0, true, true},
    {9, 1, 0, 0, 1, 0, false, true}, {12, 1, 0, 0, 0, 1, false, true},
};
}  // namespace

// Copies one entry into info and moves the tail, without telling the hardware; the caller counts
// what it read and passes that to yolviw_repost_aeq_entries. On an empty queue info is left
// unwritten.
int32_t yolviw_get_next_aeqe(yolviw_aeq *aeq, yolviw_aeqe_info *info) {
  static const char kName[] = "yolviw_get_next_aeqe";
  if (!AeqOk(aeq) || info == nullptr) {
    yolviw_msg("%s: yolviw_get_next_aeqe: bad aeq ptr", kName);
    return kIwErrBadPointer;
  }
  const uint8_t *entry = aeq->aeqe_base + (uint64_t)aeq->aeq_ring.tail * kAeqeSize;
  uint64_t context = 0, word1 = 0;
  yolviw_get_wqe_word(entry, 0, &context);
  yolviw_get_wqe_word(entry, 8, &word1);
  if ((uint8_t)(word1 >> kIwValidShift) != aeq->polarity) return kIwErrNoEntry;
  info->qp_cq_id = (uint32_t)(word1 & kIwQpIdMask);
  info->ae_id = (uint16_t)((word1 >> kIwAeqeEventIdShift) & kIwAeqeEventIdMask);
  info->state_a = (uint8_t)((word1 >> kIwAeqeStateAShift) & kIwAeqeStateAMask);
  info->state_b = (uint8_t)((word1 >> kIwAeqeStateBShift) & kIwAeqeStateBMask);
  info->value_61 = (uint8_t)((word1 >> kIwAeqeValue61Shift) & kIwAeqeValue61Mask);
  info->flag_33 = (uint8_t)((word1 >> 33) & 1);
  uint8_t source = (uint8_t)((word1 >> kIwAeqeSourceShift) & kIwAeqeSourceMask);
  // A source absent from the table leaves the flags, wqe_idx and compl_ctx as the caller had them,
  // so info should be cleared beforehand if those are read afterwards.
  for (const AeqSource &s : kSources) {
    if (s.source != source) continue;
    info->flag_a = s.a;
    info->flag_b = s.b;
    info->flag_c = s.c;
    info->flag_d = s.d;
    info->flag_e = s.e;
    if (s.write_wqe)
      info->wqe_idx = s.wqe_from_entry ? (uint16_t)((word1 >> kIwAeqeWqeIndexShift) & kIwAeqeWqeIndexMask) : 0;
    info->compl_ctx = context;
  }
  aeq->aeq_ring.tail = (aeq->aeq_ring.tail + 1) % aeq->aeq_ring.size;
  if (aeq->aeq_ring.tail == 0) aeq->polarity ^= 1;
  return kIwOk;
}

int32_t yolviw_repost_aeq_entries(yolviw_device *dev, uint32_t count) {
  static const char kName[] = "yolviw_repost_aeq_entries";
  if (!yolviw_device_ok(dev)) {
    yolviw_msg("%s: yolviw_repost_aeq_entries: bad dev ptr", kName);
    return kIwErrBadPointer;
  }
  // A count of 255 still passes. A caller that has read 600 entries hands them back as 255, 255
  // and 90.
  if (count > kMaxAeqRepost) {
    yolviw_msg("%s: yolviw_repost_aeq_entries:count 0x%x is > MAX", kName, count);
    return kIwErrSize;
  }
  // Physical and virtual functions use different registers, and yolviw_reg picks between the two
  // for this device.
  yolv_wr32(dev->hw, yolviw_reg(dev, kYolvIwPfAeqRepost, kYolvIwVfAeqRepost), count);
  return kIwOk;
}
