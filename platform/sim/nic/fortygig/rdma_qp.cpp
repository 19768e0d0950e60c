// Queue pairs and steering tags in the 40-gigabit model's RDMA engine: a
// creation takes the pair's host context, the other commands act on a pair
// the engine holds and are refused for one it does not; an upload writes
// the held context back to host memory.
#include <stdint.h>

#include <string>

#include "platform/sim/log.h"
#include "platform/sim/nic/fortygig/fortygig.h"

namespace sim {
namespace nic {
namespace fortygig {

namespace {
constexpr uint8_t kCreate = 0x00, kModify = 0x01, kDestroy = 0x02, kUpload = 0x13, kFlush = 0x22,
                  kSuspend = 0x29, kResume = 0x2A;
// Shared receive queues: created once by id, then modified or destroyed.
constexpr uint8_t kCreateSrq = 0x06, kModifySrq = 0x07, kDestroySrq = 0x08;
constexpr uint8_t kCreateAv = 0x1C, kModifyAv = 0x1D, kDestroyAv = 0x1E, kQuadHash = 0x25, kCreateMcast = 0x26,
                  kModifyMcast = 0x27, kDestroyMcast = 0x28;
constexpr uint32_t kContextWords = 25;
constexpr uint32_t kQpIdLimit = 0x40000;
constexpr uint16_t kNoSuchQpMajor = 0x3;
constexpr uint16_t kQpExistsMajor = 0x4;

// A ring of 4 << code units of unit bytes: the encoded sizes of the
// queue-pair context and the shared receive queue's create element.
uint64_t EncodedBytes(uint64_t code, uint64_t unit) { return (4ull << (code & 0xF)) * unit; }

// What a queue pair puts in use, from its context and its create element:
// the send and receive rings (unless a buffer list maps them) and its
// shadow area (word 0: the engine's send-queue index).
std::vector<DmaUse> QpMemory(uint32_t id, uint64_t header, const std::vector<uint64_t> &words,
                             const std::vector<uint64_t> &ctx) {
  constexpr uint64_t kUnit = 32, kShadowBytes = 8;
  std::string n = "queue pair " + std::to_string(id);
  std::vector<DmaUse> uses;
  if (((header >> 45) & 1) == 0) {
    if (ctx[1] != 0) uses.push_back({ctx[1], EncodedBytes(ctx[3] >> 12, kUnit), "send queue of " + n});
    if (ctx[2] != 0) uses.push_back({ctx[2], EncodedBytes(ctx[3] >> 8, kUnit), "receive queue of " + n});
  }
  if (words[5] != 0) uses.push_back({words[5], kShadowBytes, "shadow area of " + n});
  return uses;
}
}  // namespace

namespace {
constexpr uint8_t kAllocStag = 0x09, kRegNonShared = 0x0A, kQueryStag = 0x0B, kRegShared = 0x0C,
                  kDeallocStag = 0x0D;
constexpr uint16_t kStagMajor = 0x5;

// Steering tags: an allocation or a registration takes a free index (a
// registration may also fill one allocated as a region); a shared
// registration needs its parent; query and deallocation need the tag.
template <typename Fail>
bool RdmaStagCommand(RdmaEngine &e, uint8_t opcode, const std::vector<uint64_t> &words, Fail fail) {
  uint32_t index = (uint32_t)(words[2] >> 8) & 0xFFFFFF;
  bool region = (words[3] >> 43) & 1;  // a region, or a window
  auto it = e.stags.find(index);
  bool held = it != e.stags.end();
  switch (opcode) {
    case kAllocStag:
      if (held) return fail(kStagMajor);
      e.stags[index] = region;
      return true;
    case kRegNonShared:
      if (held && !it->second) return fail(kStagMajor);
      e.stags[index] = true;
      return true;
    case kRegShared:
      if (held || e.stags.count((uint32_t)(words[2] >> 32) & 0xFFFFFF) == 0) return fail(kStagMajor);
      e.stags[index] = true;
      return true;
    case kQueryStag:
      return held ? true : fail(kStagMajor);
    case kDeallocStag:
      if (!held) return fail(kStagMajor);
      e.stags.erase(it);
      return true;
    default:
      return false;
  }
}
}  // namespace

bool RdmaQpCommand(Function &f, uint8_t opcode, const std::vector<uint64_t> &words, bool *error, uint16_t *major) {
  RdmaEngine &e = f.State<State>().rdma;
  uint64_t header = words[3];
  // The short-id commands carry 18 bits; the others the whole low word.
  bool short_id = opcode == kUpload || opcode == kSuspend || opcode == kResume;
  uint32_t id = short_id ? (uint32_t)(header & 0x3FFFF) : (uint32_t)header;
  auto fail = [&](uint16_t code) {
    *error = true;
    *major = code;
    return true;
  };
  switch (opcode) {
    case kCreate: {
      if (id == 0 || id >= kQpIdLimit || e.qps.count(id) != 0) return fail(kQpExistsMajor);
      std::vector<uint64_t> ctx(kContextWords);
      if (!f.CheckDmaTarget(("context of queue pair " + std::to_string(id)).c_str(), words[2], ctx.size() * 8) ||
          !f.DmaRead(words[2], ctx.data(), ctx.size() * 8))
        return fail(kNoSuchQpMajor);
      e.qps[id] = ctx;
      e.qpMemory[id] = RdmaTakeMemory(f, QpMemory(id, header, words, ctx));
      return true;
    }
    case kModify:
    case kFlush:
      return e.qps.count(id) != 0 ? true : fail(kNoSuchQpMajor);
    case kDestroy:
      if (e.qps.erase(id) == 0) return fail(kNoSuchQpMajor);
      e.qpMemory.erase(id);
      std::erase(e.suspended, id);
      return true;
    case kUpload: {
      auto it = e.qps.find(id);
      if (it == e.qps.end()) return fail(kNoSuchQpMajor);
      f.DmaWrite(words[2], it->second.data(), it->second.size() * 8);
      return true;
    }
    case kSuspend:
      if (e.qps.count(id) == 0) return fail(kNoSuchQpMajor);
      e.suspended.push_back(id);
      return true;
    case kResume:
      if (std::erase(e.suspended, id) == 0) return fail(kNoSuchQpMajor);
      return true;
    case kCreateSrq:
      if (e.srqs.count(id) != 0) return fail(kQpExistsMajor);
      e.srqs[id] = (uint32_t)(words[0] >> 32) & 0xFFF;
      // Its ring of 4 << code receive elements of 32 << shift bytes, unless
      // a buffer list maps it.
      if (((header >> 47) & 1) == 0 && words[4] != 0)
        e.srqMemory[id] = RdmaTakeMemory(
            f, {{words[4], EncodedBytes(words[0] & 0xF, 32ull << ((words[0] >> 4) & 7)),
                 "ring of shared receive queue " + std::to_string(id)}});
      return true;
    case kModifySrq:
      if (e.srqs.count(id) == 0) return fail(kNoSuchQpMajor);
      e.srqs[id] = (uint32_t)(words[0] >> 32) & 0xFFF;
      return true;
    case kDestroySrq:
      e.srqMemory.erase(id);
      return e.srqs.erase(id) != 0 ? true : fail(kNoSuchQpMajor);
    case kCreateAv:
    case kModifyAv:
    case kDestroyAv: {
      uint32_t index = (uint32_t)(header & 0xFFFF);
      bool held = e.avs.count(index) != 0;
      if (held == (opcode == kCreateAv)) return fail(held ? kQpExistsMajor : kNoSuchQpMajor);
      if (opcode == kDestroyAv)
        e.avs.erase(index);
      else
        e.avs[index] = true;
      return true;
    }
    case kCreateMcast:
    case kModifyMcast: {
      // The engine reads the member list from the group's context.
      uint32_t group = (uint32_t)(header & 0xFFFF);
      if ((e.mcast.count(group) != 0) == (opcode == kCreateMcast)) return fail(kQpExistsMajor);
      std::vector<uint64_t> members(8);
      if (!f.DmaRead(words[2], members.data(), 64)) return fail(kNoSuchQpMajor);
      e.mcast[group] = members;
      return true;
    }
    case kDestroyMcast:
      return e.mcast.erase((uint32_t)(header & 0xFFFF)) != 0 ? true : fail(kNoSuchQpMajor);
    case kQuadHash:
      AppendToLog(e.qhash, header);
      return true;
    default:
      return RdmaStagCommand(e, opcode, words, fail);
  }
}

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
