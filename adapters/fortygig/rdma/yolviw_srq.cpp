// Shared receive queues: the record, the control-queue commands that
// create, modify and destroy one, and posting a receive to it. Every
// posted element has a shadow slot holding a copy and the queue's address;
// the completion names the slot. A created queue is tracked by the device
// so a completion's slot is only followed into a queue the device holds.
#include "adapters/fortygig/rdma/yolviw_qp.h"
#include "adapters/fortygig/rdma/yolviw_tracked.h"

namespace {

constexpr uint32_t kWord2 = 16;
// Upper bound on max_frag_cnt, whatever element size was worked out for it.
constexpr uint8_t kMaxFragments = 7;

// The order of the tests matters: each pointer is proven before the next one is read through it. A
// queue that has only been through yolviw_srq_uk_init does not count, as its protection domain is
// not set there.
bool SrqOk(const yolviw_srq *srq) {
  return srq != nullptr && srq->signature == kIwSigSrq && srq->srq_base != 0 && srq->pd != nullptr &&
         srq->pd->signature == kIwSigPd && yolviw_device_ok(srq->pd->dev);
}

// Stride of both the ring and the shadow area. A shift of 1 gives 8 words, hence 64 bytes.
uint32_t WqeBytes(const yolviw_srq *srq) { return (uint32_t)srq->wqe_words * 8; }

// The command checks: the queue's chain, then a free control element.
uint8_t *Start(yolviw_srq *srq, uint64_t scratch, const char *name, int32_t *status) {
  if (!SrqOk(srq)) {
    yolviw_msg("%s: %s: bad srq ptr\n", name, name);
    *status = kIwErrBadPointer;
    return nullptr;
  }
  yolviw_cqp *cqp = srq->pd->dev->cqp;
  // A control queue that is not up is reported the same way as a full ring, so kIwErrRingFull
  // covers both cases.
  uint8_t *wqe = yolviw_cqp_ok(cqp) ? yolviw_cqp_start_wqe(cqp, scratch) : nullptr;
  if (wqe == nullptr) {
    yolviw_msg("%s: %s: cqp sq ring full\n", name, name);
    *status = kIwErrRingFull;
  }
  return wqe;
}

// Puts the queue where yolviw_srq_for_slot can find it; a completion can be matched to the queue
// only while it is listed.
void Track(yolviw_device *dev, yolviw_srq *srq) { yolviw_list_push(&dev->srq_list, srq); }

void Untrack(yolviw_device *dev, yolviw_srq *srq) { yolviw_list_remove(&dev->srq_list, srq); }

}  // namespace

int32_t yolviw_srq_uk_init(yolviw_srq *srq, const yolviw_srq_uk_init_info *info) {
  static const char kName[] = "yolviw_srq_uk_init";
  if (srq == nullptr) {
    yolviw_msg("%s: yolviw_srq_uk_init: bad srq ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_srq_uk_init: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  uint8_t shift = 0;
  // Any refusal of the size and fragment count comes back as kIwErrSize. The record is first
  // written after this check and the next one have passed.
  if (yolviw_wqe_shift_for(info->srq_size, info->max_frag_cnt, &shift) != kIwOk) return kIwErrSize;
  if (info->max_frag_cnt > kMaxFragments) {
    yolviw_msg("%s: yolviw_srq_uk_init: rq frag count 0x%x more than max 0x%x\n", kName, info->max_frag_cnt,
               kMaxFragments);
    return kIwErrFragments;
  }
  srq->signature = kIwSigSrq;
  srq->srq_base = info->srq_base;
  srq->wrid_array = info->wrid_array;
  srq->shadow_base = info->shadow_base;
  srq->slot_in_use = info->slot_in_use;
  srq->kept = info->kept;
  srq->search_start = 0;
  srq->srq_size = info->srq_size;
  srq->ring = {0, 0, info->srq_size};
  srq->max_frag_cnt = info->max_frag_cnt;
  srq->wqe_shift = shift;
  // Four words, 32 bytes, is the smallest element; a shift of 2 gives 16 words, 128 bytes.
  srq->wqe_words = (uint8_t)(4u << shift);
  // The first element taken is index 0, which flips this to 1, so the first pass is written with
  // 1.
  srq->polarity = 0;
  return kIwOk;
}

int32_t yolviw_srq_init(yolviw_srq *srq, yolviw_srq_init_info *info) {
  static const char kName[] = "yolviw_srq_init";
  if (srq == nullptr) {
    yolviw_msg("%s: yolviw_srq_init: bad srq ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_srq_init: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info->pd == nullptr || info->pd->signature != kIwSigPd || !yolviw_device_ok(info->pd->dev)) {
    yolviw_msg("%s: yolviw_srq_init: invalid info->pd\n", kName);
    return kIwErrBadPd;
  }
  // Sets up the ring part first. If it fails, none of the fields below have been touched.
  int32_t status = yolviw_srq_uk_init(srq, &info->uk);
  if (status != kIwOk) return status;
  srq->srq_id = info->srq_id;
  srq->value_w5 = info->value_w5;
  srq->value_w1 = info->value_w1;
  srq->pd = info->pd;
  srq->limit = info->limit;
  srq->word7 = info->word7;
  srq->flag60 = info->flag60;
  srq->flag61 = info->flag61;
  srq->pbl_mapped = info->pbl_mapped;
  // Exactly one way of locating the ring is kept and the other is zeroed, so the create command
  // can write both words without choosing.
  if (info->pbl_mapped) {
    srq->pbl_mode = info->pbl_mode;
    srq->first_pm_pbl_idx = info->first_pm_pbl_idx;
    srq->ring_pa = 0;
    // The index must be below the table's entry count; one equal to the count is refused.
    if (srq->first_pm_pbl_idx >= yolviw_pble_count(info->pd->dev)) {
      yolviw_msg("%s: yolviw_srq_init: Invalid first_pm_pbl_idx 0x%x\n", kName, srq->first_pm_pbl_idx);
      return kIwErrPblIndex;
    }
  } else {
    srq->pbl_mode = 0;
    srq->first_pm_pbl_idx = 0;
    srq->ring_pa = info->ring_pa;
  }
  srq->hw_size = yolviw_qp_encoded_size(srq->srq_size);
  return kIwOk;
}

int32_t yolviw_srq_create(yolviw_srq *srq, uint64_t scratch, uint8_t post) {
  int32_t status = kIwOk;
  uint8_t *wqe = Start(srq, scratch, "yolviw_srq_create", &status);
  if (wqe == nullptr) return status;
  // Size code in the low bits, element shift from bit 4, limit from bit 32. Code 5 with shift 1
  // gives 0x15 in the low half.
  yolviw_put_wqe_word(
      wqe, 0, srq->hw_size | (uint64_t)(srq->wqe_shift & 7) << 4 | (uint64_t)(srq->limit & kIwSrqLimitMask) << 32);
  yolviw_put_wqe_word(wqe, 8, srq->value_w1);
  yolviw_put_wqe_word(wqe, 16, (uint64_t)(srq->pd->pd_id & kIwPdIdMask) << 16);
  yolviw_put_wqe_word(wqe, 32, srq->ring_pa);
  yolviw_put_wqe_word(wqe, 40, srq->value_w5);
  yolviw_put_wqe_word(wqe, 48, srq->first_pm_pbl_idx);
  yolviw_put_wqe_word(wqe, 56, srq->word7);
  uint64_t header = srq->srq_id | (uint64_t)(srq->pbl_mode & 3) << 44 | (uint64_t)(srq->pbl_mapped & 1) << 47 |
                    (uint64_t)(srq->flag60 & 1) << 60 | (uint64_t)(srq->flag61 & 1) << 61;
  // Comes after the element is reserved, so a create that finds no room does not list the queue.
  Track(srq->pd->dev, srq);
  return yolviw_cqp_finish_wqe(srq->pd->dev->cqp, wqe, kIwOpCreateSrq, header, post);
}

int32_t yolviw_srq_modify(yolviw_srq *srq, const yolviw_srq_modify_info *info, uint64_t scratch, uint8_t post) {
  static const char kName[] = "yolviw_srq_modify";
  if (!SrqOk(srq)) {
    yolviw_msg("%s: yolviw_srq_modify: bad srq ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_srq_modify: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  // The limit must be strictly below the queue size: with 128 elements, 127 is accepted and 128
  // refused.
  if (info->change_limit && info->new_limit >= srq->srq_size) {
    yolviw_msg("%s: yolviw_srq_modify: new_srq_limit 0x%x is more than rq_size 0x%x\n", kName, info->new_limit,
               srq->srq_size);
    return kIwErrSrqLimit;
  }
  // The record takes the new limit before an element is reserved. After kIwErrRingFull it already
  // holds that limit, and a retry sends the same value.
  if (info->change_limit) srq->limit = info->new_limit;
  // A zero limit switches the flag off whatever the caller asked for.
  srq->flag61 = srq->limit != 0 ? info->flag61 : 0;
  int32_t status = kIwOk;
  uint8_t *wqe = Start(srq, scratch, kName, &status);
  if (wqe == nullptr) return status;
  yolviw_put_wqe_word(wqe, 0, (uint64_t)(srq->limit & kIwSrqLimitMask) << 32);
  return yolviw_cqp_finish_wqe(srq->pd->dev->cqp, wqe, kIwOpModifySrq, srq->srq_id | (uint64_t)(srq->flag61 & 1) << 61,
                               post);
}

int32_t yolviw_srq_destroy(yolviw_srq *srq, uint64_t scratch, uint8_t post) {
  int32_t status = kIwOk;
  uint8_t *wqe = Start(srq, scratch, "yolviw_srq_destroy", &status);
  if (wqe == nullptr) return status;
  // From here on yolviw_srq_for_slot no longer matches this queue's slots. A full control ring
  // returns earlier, leaving the queue listed for a retry.
  Untrack(srq->pd->dev, srq);
  return yolviw_cqp_finish_wqe(srq->pd->dev->cqp, wqe, kIwOpDestroySrq, srq->srq_id, post);
}

// Hands out the element at the head and advances it; null means the ring is full or has no size.
// The caller must read polarity after this call, since the call may flip it.
uint8_t *yolviw_srq_next_wqe(yolviw_srq *srq, uint32_t *index) {
  if (srq->ring.size == 0 || yolviw_ring_full(&srq->ring)) return nullptr;
  *index = srq->ring.head;
  srq->ring.head = (srq->ring.head + 1) % srq->ring.size;
  // With four elements, indexes 0 to 3 are handed out with polarity 1, the next 0 to 3 with 0,
  // which is how a new element differs from one left by the previous pass.
  if (*index == 0) srq->polarity ^= 1;
  return (uint8_t *)(uintptr_t)(srq->srq_base + (uint64_t)*index * WqeBytes(srq));
}

// Claims the first free shadow slot and returns its index, or -1 if none is free. Slots are
// searched apart from the ring, so a slot number need not equal the ring index it is used with.
int32_t yolviw_srq_take_slot(yolviw_srq *srq) {
  if (srq->slot_in_use == nullptr) return -1;
  uint32_t start = srq->search_start < srq->srq_size ? srq->search_start : 0;
  for (uint32_t n = 0; n < srq->srq_size; ++n) {
    // Wraps round the end: with 8 slots and a start of 6 the order is 6, 7, 0, 1 and so on,
    // visiting each slot once.
    uint32_t at = (start + n) % srq->srq_size;
    if (srq->slot_in_use[at] != 0) continue;
    srq->slot_in_use[at] = 1;
    return (int32_t)at;
  }
  return -1;
}

int32_t yolviw_post_receive_srq(yolviw_srq *srq, const yolviw_post_rq_info *info) {
  static const char kName[] = "yolviw_post_receive_srq";
  if (srq == nullptr || srq->signature != kIwSigSrq) {
    yolviw_msg("%s: yolviw_post_receive_srq: bad srq ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_post_receive_srq: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  // Required even for a receive with no fragments.
  if (info->sg_list == nullptr) {
    yolviw_msg("%s: yolviw_post_receive_srq: bad info->sg_list ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info->num_sges > srq->max_frag_cnt) {
    yolviw_msg("%s: yolviw_post_receive_srq: frag count 0x%x more than max 0x%x\n", kName, info->num_sges,
               srq->max_frag_cnt);
    return kIwErrFragments;
  }
  uint32_t index = 0;
  uint8_t *wqe = yolviw_srq_next_wqe(srq, &index);
  if (wqe == nullptr) return kIwErrQueueFull;
  int32_t slot = yolviw_srq_take_slot(srq);
  if (slot < 0) return kIwErrQueueFull;
  // Filed under the slot, because the slot is what a completion hands back.
  if (srq->wrid_array != nullptr) srq->wrid_array[slot] = info->wr_id;
  uint64_t slot_address = srq->shadow_base + (uint64_t)slot * WqeBytes(srq);
  uint8_t *shadow = (uint8_t *)(uintptr_t)slot_address;
  // The count field holds the fragments beyond the first: 0 or 1 fragment gives 0, 3 give 2. The
  // polarity just set by yolviw_srq_next_wqe goes in as the valid bit.
  uint64_t header = (uint64_t)((info->num_sges < 2 ? 0 : info->num_sges - 1) & kIwFragCountMask) << kIwFragCountShift |
                    (uint64_t)srq->polarity << kIwValidShift;
  // Word 2, bytes 16 to 23, lies between the first fragment and the rest. In the ring element it
  // points to the shadow slot; in the slot it points back to the queue record.
  yolviw_put_wqe_word(wqe, kWord2, slot_address);
  yolviw_put_sge_list(wqe, info->sg_list, info->num_sges);
  yolviw_put_sge_list(shadow, info->sg_list, info->num_sges);
  yolviw_put_wqe_word(shadow, kWord2, (uint64_t)(uintptr_t)srq);
  yolviw_put_wqe_word(shadow, kIwHeaderWord, header);
  // The ring element's header goes in last because it carries the valid bit; by then the
  // fragments, the slot address and the shadow copy have been written.
  yolviw_put_wqe_word(wqe, kIwHeaderWord, header);
  return kIwOk;
}

// Walks the device's list and accepts an address only if it is the exact start of a slot. With a
// shadow area at 0x1000 and 64-byte slots, 0x1080 is slot 2, while 0x1090 matches nothing. When
// null is returned, the slot output is left unwritten.
yolviw_srq *yolviw_srq_for_slot(const yolviw_device *dev, uint64_t slot_address, uint32_t *slot) {
  if (dev == nullptr) return nullptr;
  for (yolviw_srq *at = dev->srq_list; at != nullptr; at = at->next_tracked) {
    uint32_t bytes = WqeBytes(at);
    // An address below the area must be skipped before the subtraction, which is unsigned and
    // would wrap to a huge offset. An element size of 0 would divide by zero below.
    if (bytes == 0 || slot_address < at->shadow_base) continue;
    uint64_t offset = slot_address - at->shadow_base;
    // A miss moves on to the next queue, since the address may belong to another one on the list.
    if (offset % bytes != 0 || offset / bytes >= at->srq_size) continue;
    *slot = (uint32_t)(offset / bytes);
    return at;
  }
  return nullptr;
}
