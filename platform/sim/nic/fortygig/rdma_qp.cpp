// Queue pairs and steering tags in the 40-gigabit model's RDMA engine: a
// creation takes the pair's host context, the other commands act on a pair
// the engine holds and are refused for one it does not; an upload writes
// the held context back to host memory.
#include <stdint.h>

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
      if (!f.DmaRead(words[2], ctx.data(), ctx.size() * 8)) return fail(kNoSuchQpMajor);
      e.qps[id] = ctx;
      return true;
    }
    case kModify:
    case kFlush:
      return e.qps.count(id) != 0 ? true : fail(kNoSuchQpMajor);
    case kDestroy:
      if (e.qps.erase(id) == 0) return fail(kNoSuchQpMajor);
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
      return true;
    case kModifySrq:
      if (e.srqs.count(id) == 0) return fail(kNoSuchQpMajor);
      e.srqs[id] = (uint32_t)(words[0] >> 32) & 0xFFF;
      return true;
    case kDestroySrq:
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
