// The RDMA protocol engine of the 40-gigabit model: it takes the control
// queue pair's host context, reads 64-byte control elements when the
// doorbell is rung, writes completions with the lap's valid bit and the
// echoed context onto the control completion queue, fills FPM query and
// commit buffers, and posts completion and asynchronous events. What the
// engine does with a command beyond that stays opaque.
#include <stdint.h>
#include <string.h>

#include <string>

#include "platform/sim/log.h"
#include "platform/sim/nic/fortygig/fortygig.h"

namespace sim {
namespace nic {
namespace fortygig {

namespace {

constexpr uint64_t kCreateNs = 5000;  // the engine takes a context in 5 us
constexpr uint64_t kElementNs = 1000;  // and a control element in 1 us
constexpr uint32_t kSdCount = 8;       // segments of the function's object space
constexpr uint64_t kObjectAlign = 4096, kPbleAlign = 0x200000;
constexpr uint64_t kApbvtBytes = 8192;
constexpr uint16_t kUnknownOpcodeMajor = 0x1;
constexpr uint16_t kTooManyObjectsMajor = 0x2;

RdmaEngine &Engine(Function &f) { return f.State<State>().rdma; }

uint64_t Word(const uint8_t *element, int i) {
  uint64_t v = 0;
  memcpy(&v, element + 8 * i, 8);
  return v;
}

void UpdateTail(Function &f, bool error) {
  RdmaEngine &e = Engine(f);
  uint32_t value = e.tail & kIwCqpTailMask;
  // The error bit tells of the last command taken.
  if (error) value |= kIwCqpTailError;
  f.Poke(kIwPfCqpTail, value);
}

// Posts one completion-queue event on queue id (when it is up).
bool PostCeq(Function &f, uint32_t id, uint64_t recordShifted) {
  RdmaEngine &e = Engine(f);
  auto it = e.ceqs.find(id);
  if (it == e.ceqs.end() || it->second.count == 0) return false;
  EventQueue &q = it->second;
  uint64_t entry = (recordShifted & 0x7FFFFFFFFFFFFFFFull) | (uint64_t)q.pass << 63;
  if (!f.DmaPut(q.pa + 8ull * q.head, entry)) return false;
  q.head = (q.head + 1) % q.count;
  if (q.head == 0) q.pass ^= 1;
  return true;
}

// Writes a completion of the element at index onto the control completion
// queue: the echoed context, the return value and the header last.
void Complete(Function &f, uint32_t index, uint32_t ret, bool error, uint16_t major, uint16_t minor) {
  RdmaEngine &e = Engine(f);
  if (!e.ccqUp || e.ccqSize == 0) return;
  uint64_t at = e.ccqPa + (uint64_t)e.ccqHead * e.ccqEntry;
  uint64_t header = (uint64_t)e.ccqPass << 63 | (uint64_t)(index & 0x3FFF) << 32;
  if (error) header |= 1ull << 55 | (uint64_t)major << 16 | minor;
  f.DmaPut(at, (uint64_t)0);
  f.DmaPut(at + 8, e.cqpContext);
  f.DmaPut(at + 16, (uint64_t)ret);
  f.DmaPut(at + 24, header);
  e.ccqHead = (e.ccqHead + 1) % e.ccqSize;
  if (e.ccqHead == 0) e.ccqPass ^= 1;
  // An armed queue that names an event queue raises one event, then disarms.
  if (e.ccqArmed && e.ccqCeqValid) {
    e.ccqArmed = false;
    PostCeq(f, e.ccqCeqId, e.ccqRecord);
  }
}

// A completion queue's ring (unless a buffer list maps it) and shadow
// area (words 0 to 4: the head handed back and the arm word), from its
// create or resize element.
std::vector<DmaUse> CqMemory(uint32_t id, uint64_t header, const std::vector<uint64_t> &words) {
  constexpr uint64_t kMaxEntries = 0x3FFFF, kShadowBytes = 40;
  std::string n = "completion queue " + std::to_string(id);
  std::vector<DmaUse> uses;
  uint64_t entries = words[0] < kMaxEntries ? words[0] : kMaxEntries;
  uint64_t entry = (header >> 61) & 1 ? 64 : 32;
  if (((header >> 47) & 1) == 0 && words[4] != 0) uses.push_back({words[4], entries * entry, "ring of " + n});
  if (words[5] != 0) uses.push_back({words[5], kShadowBytes, "shadow area of " + n});
  return uses;
}

// The FPM query: the segment space, each object type's limit and size,
// the function byte.
void FillQuery(Function &f, uint64_t pa) {
  RdmaEngine &e = Engine(f);
  uint64_t words[16] = {};
  words[0] = (uint64_t)kSdCount << 32;
  for (uint32_t type = 0; type < kIwHmcTypes; ++type) {
    if (type == kIwHmcApbvt) continue;
    words[type < kIwHmcApbvt ? type + 1 : type] =
        (uint64_t)RdmaObjectSizeLog2(e, type) << 32 | RdmaObjectMax(type);
  }
  f.DmaWrite(pa, words, sizeof words);
}

// The FPM commit: the engine lays the objects out in type order and answers
// each type's base in 512-byte units; a count above a limit is refused.
bool Commit(Function &f, uint64_t pa) {
  RdmaEngine &e = Engine(f);
  uint64_t words[15] = {};
  if (!f.DmaRead(pa, words, sizeof words)) return false;
  for (uint32_t type = 0; type < kIwHmcTypes; ++type)
    if (type != kIwHmcApbvt && words[type] > RdmaObjectMax(type)) return false;
  uint64_t cursor = 0;
  e.bases.assign(kIwHmcTypes, 0);
  e.lengths.assign(kIwHmcTypes, 0);
  for (uint32_t type = 0; type < kIwHmcTypes; ++type) {
    uint64_t align = type == kIwHmcPble ? kPbleAlign : kObjectAlign;
    cursor = (cursor + align - 1) / align * align;
    e.bases[type] = cursor;
    uint64_t count = words[type];
    words[type] = (count & 0xFFFFFFFFull) | (cursor / 512) << 32;
    e.lengths[type] = type == kIwHmcApbvt ? kApbvtBytes : count * (1ull << RdmaObjectSizeLog2(e, type));
    cursor += e.lengths[type];
  }
  return f.DmaWrite(pa, words, sizeof words);
}

// Carries out one control element; returns the completion's fields.
void Execute(Function &f, uint32_t index, const uint8_t *element) {
  RdmaEngine &e = Engine(f);
  uint64_t header = Word(element, 3);
  uint8_t opcode = (uint8_t)((header >> 32) & 0x3F);
  AppendToLog(e.opcodes, opcode);
  std::vector<uint64_t> words(8);
  for (int i = 0; i < 8; ++i) words[i] = Word(element, i);
  AppendToLog(e.elements, words);
  uint32_t ret = 0;
  bool error = false, silent = false;
  uint16_t major = 0, minor = 0;
  // A command the engine completes with an error did nothing: a queue it
  // would have created does not exist.
  bool refused = e.errorOpcode != 0 && opcode == e.errorOpcode;
  if (!refused) switch (opcode) {
    case kIwOpQueryFpm:
      if (f.CheckDmaTarget("FPM query buffer", words[4], 16 * 8)) FillQuery(f, words[4]);
      break;
    case kIwOpCommitFpm:
      if (!f.CheckDmaTarget("FPM commit buffer", words[4], 15 * 8) || !Commit(f, words[4]))
        error = true, major = kTooManyObjectsMajor;
      break;
    case kIwOpCreateCq: {
      uint32_t id = (uint32_t)(header & 0x1FFFF);
      if (id == 0) {
        // Completion queue 0 is the control completion queue: the engine
        // reports from now on there, this creation first.
        e.ccqUp = true;
        e.ccqPa = words[4];
        e.ccqShadowPa = words[5];
        e.ccqSize = (uint32_t)words[0];
        e.ccqEntry = (header >> 61) & 1 ? 64 : 32;
        e.ccqRecord = words[1];
        e.ccqCeqValid = (header >> 49) & 1;
        e.ccqCeqId = (uint32_t)((header >> 24) & 0x7F);
        e.ccqHead = 0;
        e.ccqPass = 1;
        e.ccqArmed = false;
        f.CheckDmaTarget("control completion queue", e.ccqPa, (uint64_t)e.ccqSize * e.ccqEntry);
        if (e.ccqShadowPa != 0) f.CheckDmaTarget("control completion queue's shadow area", e.ccqShadowPa, 8);
      } else {
        e.cqs[id] = words[1];
        e.cqMemory[id] = RdmaTakeMemory(f, CqMemory(id, header, words));
      }
      break;
    }
    case kIwOpDestroyCq: {
      uint32_t id = (uint32_t)(header & 0x1FFFF);
      if (id == 0) {
        // Gone with its own destruction: nothing more is reported.
        e.ccqUp = false;
        silent = true;
      } else {
        e.cqs.erase(id);
        e.cqMemory.erase(id);
      }
      break;
    }
    case kIwOpModifyCq: {
      // A resize moves the queue to the ring the element names.
      uint32_t id = (uint32_t)(header & 0x1FFFF);
      if (id != 0 && ((header >> 43) & 1) != 0 && e.cqs.count(id) != 0)
        e.cqMemory[id] = RdmaTakeMemory(f, CqMemory(id, header, words));
      break;
    }
    case kIwOpCreateCeq: {
      EventQueue q;
      q.pa = words[4];
      q.count = (uint32_t)words[2];
      e.ceqs[(uint32_t)header] = q;
      f.CheckDmaTarget(("completion event queue " + std::to_string((uint32_t)header)).c_str(), q.pa, 8ull * q.count);
      break;
    }
    case kIwOpDestroyCeq:
      e.ceqs.erase((uint32_t)header);
      break;
    case kIwOpCreateAeq:
      e.aeqUp = true;
      e.aeq = EventQueue();
      e.aeq.pa = words[4];
      e.aeq.count = (uint32_t)words[2];
      f.CheckDmaTarget("asynchronous event queue", e.aeq.pa, 16ull * e.aeq.count);
      break;
    case kIwOpDestroyAeq:
      e.aeqUp = false;
      break;
    case kIwOpAllocLocalMacIp:
      // The allocated entry's index comes back in the return value.
      ret = e.localEntries++ & 0x3F;
      break;
    case kIwOpLocalMacIp:
    case kIwOpArpCache:
    case kIwOpPushPage:
    case kIwOpHmcPmFuncTable:
    case kIwOpUpdatePeSds:
    case kIwOpApbvt:
    case kIwOpNop:
    case kIwOpStaticHmcPages:
      break;
    default:
      if (RdmaQpCommand(f, opcode, words, &error, &major)) break;
      // The engine refuses an opcode it does not know.
      error = true;
      major = kUnknownOpcodeMajor;
      minor = opcode;
      break;
  }
  if (e.errorOpcode != 0 && opcode == e.errorOpcode) {
    error = true;
    major = e.errorMajor;
    minor = e.errorMinor;
  }
  UpdateTail(f, error);
  if (!silent) Complete(f, index, ret, error, major, minor);
}

// The doorbell hands over the elements up to the written head: the engine
// reads each one whose valid bit matches its lap, then moves on.
void DoorbellWritten(Function &f, const Access &a) {
  RdmaEngine &e = Engine(f);
  if (!e.created || e.sqSize == 0) return;
  // The elements handed over lie in the ring the engine took.
  f.CheckDmaTarget("control queue pair's send queue", e.sqPa, (uint64_t)e.sqSize * kIwWqeSize);
  uint32_t head = a.value % e.sqSize;
  f.After(kElementNs, [&f, head] {
    RdmaEngine &en = Engine(f);
    for (uint32_t n = 0; en.created && en.tail != head && n < en.sqSize; ++n) {
      uint8_t element[kIwWqeSize];
      if (!f.DmaRead(en.sqPa + (uint64_t)en.tail * kIwWqeSize, element, sizeof element)) return;
      if ((uint8_t)(Word(element, 3) >> 63) != en.pass) return;  // not a valid element yet
      uint32_t index = en.tail;
      en.tail = (en.tail + 1) % en.sqSize;
      if (en.tail == 0) en.pass ^= 1;
      Execute(f, index, element);
    }
  });
}

// Writing the context address's low half hands the context over (a
// non-zero address creates the pair, zero destroys it).
void ContextWritten(Function &f, const Access &) {
  RdmaEngine &e = Engine(f);
  uint64_t pa = (uint64_t)f.Peek(kIwPfCqpHostCtxHigh) << 32 | f.Peek(kIwPfCqpHostCtxLow);
  if (pa == 0) {
    f.After(kCreateNs, [&f] {
      RdmaEngine &en = Engine(f);
      en.created = false;
      en.ccqUp = false;
      en.aeqUp = false;
      en.ceqs.clear();
      // The engine goes down with its control pair: it holds no queue.
      en.cqMemory.clear();
      en.qpMemory.clear();
      en.srqMemory.clear();
      f.Poke(kIwPfCqpStatus, 0);
    });
    return;
  }
  if (e.stall) return;
  f.After(kCreateNs, [&f, pa] {
    RdmaEngine &en = Engine(f);
    uint64_t ctx[8] = {};
    if (!f.CheckDmaTarget("control queue pair's host context", pa, sizeof ctx) || !f.DmaRead(pa, ctx, sizeof ctx)) {
      // A context it cannot read leaves the pair uncreated, with the reason.
      f.Poke(kIwCqpErrorCodes, 0x00010002u);
      return;
    }
    en.sqSize = 2u << ((ctx[0] >> 8) & 0xF);
    en.sqPa = ctx[1];
    en.cqpContext = ctx[3];
    en.tail = 0;
    en.pass = 1;
    en.created = true;
    f.CheckDmaTarget("control queue pair's send queue", en.sqPa, (uint64_t)en.sqSize * kIwWqeSize);
    f.Poke(kIwPfCqpTail, 0);
    f.Poke(kIwPfCqpStatus, 1);
  });
}

}  // namespace

uint32_t RdmaObjectSizeLog2(const RdmaEngine &e, uint32_t type) {
  static const uint32_t kSizes[kIwHmcTypes] = {8, 6, 7, 5, 6, 13, 6, 0, 2, 7, 2, 6, 6, 6, 3};
  return type == kIwHmcXf ? e.xfSizeLog2 : kSizes[type];
}

uint32_t RdmaObjectMax(uint32_t type) {
  static const uint32_t kMax[kIwHmcTypes] = {0x4000, 0x4000, 0x1000, 0x8000, 0x1000, 1,      0x8000, 0x10000,
                                             0x10000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x80000};
  return kMax[type];
}

uint32_t RdmaDoorbellBits(const State &s) { return (s.rdma.doorbellMode & kIwDoorbellModeMask) << kIwDoorbellModeShift; }

std::vector<Register> RdmaRegisters(const State &s) {
  return {
      {.offset = kIwPeEnabled, .name = "PE_ENABLED", .reset = s.rdma.enabled ? 1u : 0u, .readOnly = 0x1},
      {.offset = kIwPfCqpHostCtxHigh, .name = "CQP_CTX_HIGH"},
      {.offset = kIwPfCqpHostCtxLow, .name = "CQP_CTX_LOW", .onWrite = ContextWritten},
      {.offset = kIwPfCqpStatus, .name = "CQP_STATUS", .readOnly = 0xFFFFFFFFu},
      {.offset = kIwPfCqpDoorbell, .name = "CQP_DOORBELL", .onWrite = DoorbellWritten},
      {.offset = kIwPfCqpTail, .name = "CQP_TAIL", .readOnly = 0xFFFFFFFFu},
      {.offset = kIwCqpErrorCodes, .name = "CQP_ERRCODES", .readOnly = 0xFFFFFFFFu},
      // Arming completion queue 0 asks for one event on its next completion.
      {.offset = kIwPfCcqArm, .name = "CCQ_ARM", .onWrite = [](Function &f, const Access &a) {
         if (a.value == 0) Engine(f).ccqArmed = true;
       }},
      {.offset = kIwPfCeqProcess, .name = "CEQ_PROCESS",
       .onWrite = [](Function &f, const Access &a) { AppendToLog(Engine(f).ceqProcessed, a.value); }},
      // Handing entries back gives the engine room for as many events.
      {.offset = kIwPfAeqRepost, .name = "AEQ_REPOST",
       .onWrite = [](Function &f, const Access &a) { Engine(f).aeq.returned += a.value; }},
  };
}

void RdmaDeclare() {
  DeclareKey("fortygig.pe_enabled", KeyType::Flag, "1", "1: the 40-gigabit functions' RDMA protocol engine is enabled");
  DeclareKey("fortygig.pe_doorbell_mode", KeyType::Number, "2",
             "protocol-engine doorbell mode in bits 5:4 of the flash-window register (1 or 2 enabled; 1 also "
             "places the flash window 8 MiB into the BAR)");
  LimitKey("fortygig.pe_doorbell_mode", 0, 3);
  DeclareKey("fortygig.pe_xf_size_log2", KeyType::Number, "5",
             "object size (log2 bytes) the protocol engine reports for its transfer objects");
  LimitKey("fortygig.pe_xf_size_log2", 0, 12);
  DeclareKey("fault.fortygig.pe_stall", KeyType::Flag, "0", "1: the protocol engine never takes its control context");
  DeclareKey("fault.fortygig.pe_error_opcode", KeyType::Number, "0",
             "control opcode the protocol engine completes with an error; 0 none");
  LimitKey("fault.fortygig.pe_error_opcode", 0, 0x3F);
}

void RdmaAttach(State &s) {
  s.rdma = RdmaEngine();
  s.rdma.enabled = KeyFlag("fortygig.pe_enabled");
  s.rdma.doorbellMode = (uint32_t)KeyNumber("fortygig.pe_doorbell_mode");
  s.rdma.xfSizeLog2 = (uint32_t)KeyNumber("fortygig.pe_xf_size_log2");
  s.rdma.stall = KeyFlag("fault.fortygig.pe_stall");
  s.rdma.errorOpcode = (uint8_t)KeyNumber("fault.fortygig.pe_error_opcode");
  // The two bits also place the flash window: code 1 puts it 8 MiB in.
  s.window8Mb = s.rdma.doorbellMode == 1;
}

void RdmaDmaUses(Function &f, std::vector<DmaUse> &uses) {
  RdmaEngine &e = Engine(f);
  if (e.created) uses.push_back({e.sqPa, (uint64_t)e.sqSize * kIwWqeSize, "control queue pair's send queue"});
  if (e.ccqUp) {
    uses.push_back({e.ccqPa, (uint64_t)e.ccqSize * e.ccqEntry, "control completion queue"});
    if (e.ccqShadowPa != 0) uses.push_back({e.ccqShadowPa, 8, "control completion queue's shadow area"});
  }
  for (const auto &[id, q] : e.ceqs)
    uses.push_back({q.pa, 8ull * q.count, "completion event queue " + std::to_string(id)});
  if (e.aeqUp) uses.push_back({e.aeq.pa, 16ull * e.aeq.count, "asynchronous event queue"});
  for (const auto *kind : {&e.cqMemory, &e.qpMemory, &e.srqMemory})
    for (const auto &[id, memory] : *kind) uses.insert(uses.end(), memory.begin(), memory.end());
}

std::vector<DmaUse> RdmaTakeMemory(Function &f, std::vector<DmaUse> uses) {
  for (const DmaUse &u : uses) f.CheckDmaTarget(u.what.c_str(), u.base, u.length);
  return uses;
}

bool RdmaCqEvent(Function &f, uint32_t ceqId, uint64_t cqRecordShifted) { return PostCeq(f, ceqId, cqRecordShifted); }

bool RdmaAsyncEvent(Function &f, uint64_t context, uint64_t word1) {
  RdmaEngine &e = Engine(f);
  EventQueue &q = e.aeq;
  if (!e.aeqUp || q.count == 0 || q.posted - q.returned >= q.count) return false;
  uint64_t at = q.pa + 16ull * q.head;
  if (!f.DmaPut(at, context) || !f.DmaPut(at + 8, (word1 & ~(1ull << 63)) | (uint64_t)q.pass << 63)) return false;
  q.head = (q.head + 1) % q.count;
  if (q.head == 0) q.pass ^= 1;
  q.posted++;
  return true;
}

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
