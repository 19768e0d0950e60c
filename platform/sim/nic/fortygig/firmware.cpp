// The controller's firmware as the admin queue reaches it: it takes the
// commands on the send ring when the tail moves, writes each descriptor
// back with its return code and answer, and posts events (NVM erase and
// update completions) on the receive ring.
#include <string.h>

#include <string>

#include <algorithm>

#include "platform/sim/log.h"
#include "platform/sim/nic/fortygig/fortygig.h"

namespace sim {
namespace nic {
namespace fortygig {
namespace {

// Firmware return codes.
constexpr uint16_t kOk = 0;
constexpr uint16_t kReadOnly = 1;   // the word may not be written
constexpr uint16_t kNotFound = 2;
constexpr uint16_t kIoError = 5;
constexpr uint16_t kNoMemory = 9;   // the buffer is too small
constexpr uint16_t kBusy = 12;      // another owner holds the resource
constexpr uint16_t kNoAccess = 13;  // the resource is not held
constexpr uint16_t kInvalid = 14;

constexpr uint16_t kFlagError = 0x0004;
constexpr uint16_t kFlagRead = 0x0400;
constexpr uint16_t kFlagBuffer = 0x1000;
constexpr uint32_t kMaxBuffer = 4096;
constexpr uint16_t kNvmResource = 1;
constexpr uint16_t kAccessWrite = 2;
constexpr uint16_t kSectorInPointer = 0x8000;
constexpr uint16_t kOpEraseNvm = 0x0702;
constexpr uint16_t kOpUpdateNvm = 0x0703;

uint16_t Get16(const uint8_t *d, uint32_t at) { return (uint16_t)(d[at] | d[at + 1] << 8); }
uint32_t Get32(const uint8_t *d, uint32_t at) {
  return (uint32_t)d[at] | (uint32_t)d[at + 1] << 8 | (uint32_t)d[at + 2] << 16 | (uint32_t)d[at + 3] << 24;
}
void Put16(uint8_t *d, uint32_t at, uint16_t v) {
  d[at] = (uint8_t)v;
  d[at + 1] = (uint8_t)(v >> 8);
}
void Put32(uint8_t *d, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = (uint8_t)(v >> (8 * i));
}

uint64_t MsToNs(uint64_t ms) { return ms * 1000000; }

// One command being executed: its descriptor and the buffer it carries.
struct Exec {
  Function &f;
  State &s;
  uint8_t *d;
  std::vector<uint8_t> buffer;  // the attached buffer, as long as the data length says
  bool hasBuffer = false;
  bool bufferFilled = false;    // the firmware wrote into it
};

bool OwnsNvm(State &s, Function &f, bool write) {
  return s.nvm.ours && f.NowNs() < s.nvm.oursUntilNs && (!write || s.nvm.access == kAccessWrite);
}

// ------------------------------------------------------------ resources
uint16_t RequestResource(Exec &e) {
  if (Get16(e.d, 16) != kNvmResource) return kInvalid;
  uint16_t access = Get16(e.d, 18);
  uint64_t now = e.f.NowNs();
  if (now < e.s.nvm.otherUntilNs) {
    // Busy: the answer says how long the other owner keeps it.
    Put32(e.d, 20, (uint32_t)((e.s.nvm.otherUntilNs - now + 999999) / 1000000));
    return kBusy;
  }
  uint64_t hold = access == kAccessWrite ? e.s.writeHoldMs : e.s.readHoldMs;
  e.s.nvm.ours = true;
  e.s.nvm.access = access;
  e.s.nvm.oursUntilNs = now + MsToNs(hold);
  Put32(e.d, 20, (uint32_t)hold);
  return kOk;
}

uint16_t ReleaseResource(Exec &e) {
  if (Get16(e.d, 16) != kNvmResource) return kInvalid;
  e.s.nvm.ours = false;
  return kOk;
}

// ------------------------------------------------------------ NVM
// Where a command's module starts in the flash; false when its pointer
// word names nothing.
bool ModuleBase(const State &s, uint8_t pointer, uint32_t *base) {
  if (pointer == 0) {
    *base = 0;
    return true;
  }
  if (pointer >= s.SrWords()) return false;
  uint16_t value = s.SrWord(pointer);
  if (value == 0xFFFF) return false;
  *base = (value & kSectorInPointer) ? (uint32_t)(value & 0x7FFF) * kSectorSize : value;
  return true;
}

// The NVM commands' parameters: pointer byte 17, length 18-19, offset 20-23.
struct NvmRange {
  uint8_t pointer;
  uint16_t length;
  uint32_t offset;
  uint32_t start;  // in the flash
};

bool Range(Exec &e, uint64_t bytes, NvmRange *r) {
  r->pointer = e.d[17];
  r->length = Get16(e.d, 18);
  r->offset = Get32(e.d, 20);
  uint32_t base = 0;
  if (!ModuleBase(e.s, r->pointer, &base)) return false;
  r->start = base + r->offset;
  return (uint64_t)base + r->offset + bytes <= e.s.flash.size();
}

// The completion event arrives once the flash part has done the work.
void PostCompletion(Exec &e, uint16_t opcode, uint16_t retval, uint64_t busyNs) {
  if (e.s.dropEvents) return;
  std::vector<uint8_t> params(e.d + 16, e.d + 24);
  Function *f = &e.f;
  f->After(busyNs, [f, opcode, retval, params] { PostEvent(*f, opcode, retval, params.data()); });
}

// Pages a write of length bytes at start touches.
uint64_t Pages(uint32_t start, uint32_t length) {
  if (length == 0) return 0;
  return (start + length - 1) / kPageSize - start / kPageSize + 1;
}

uint16_t ReadNvm(Exec &e) {
  if (!OwnsNvm(e.s, e.f, false)) return kNoAccess;
  NvmRange r;
  if (!Range(e, Get16(e.d, 18), &r)) return kInvalid;
  if (!e.hasBuffer || e.buffer.size() < r.length) return kInvalid;
  std::copy(e.s.flash.begin() + r.start, e.s.flash.begin() + r.start + r.length, e.buffer.begin());
  e.bufferFilled = true;
  e.s.nvmReadBytes += r.length;
  return kOk;
}

uint16_t EraseNvm(Exec &e) {
  if (!OwnsNvm(e.s, e.f, true)) return kNoAccess;
  NvmRange r;
  // The length counts 4 KB sectors.
  if (!Range(e, (uint64_t)Get16(e.d, 18) * kSectorSize, &r)) return kInvalid;
  uint32_t bytes = (uint32_t)r.length * kSectorSize;
  std::fill(e.s.flash.begin() + r.start, e.s.flash.begin() + r.start + bytes, 0xFF);
  e.s.nvmErasedBytes += bytes;
  PostCompletion(e, kOpEraseNvm, kOk, r.length * kSectorEraseNs);
  return kOk;
}

uint16_t UpdateNvm(Exec &e) {
  if (!OwnsNvm(e.s, e.f, true)) return kNoAccess;
  NvmRange r;
  if (!Range(e, Get16(e.d, 18), &r)) return kInvalid;
  if (!e.hasBuffer || !(Get16(e.d, 0) & kFlagRead) || e.buffer.size() < r.length) return kInvalid;
  // One command writes inside one 4 KB sector.
  if (r.length != 0 && r.start / kSectorSize != (r.start + r.length - 1) / kSectorSize) return kInvalid;
  if (r.pointer == 0 && e.s.readOnlyWord >= 0) {
    uint32_t at = 2u * (uint32_t)e.s.readOnlyWord;
    if (at + 2 > r.start && at < r.start + r.length) return kReadOnly;
  }
  std::copy(e.buffer.begin(), e.buffer.begin() + r.length, e.s.flash.begin() + r.start);
  e.s.nvmWrittenBytes += r.length;
  PostCompletion(e, kOpUpdateNvm, kOk, Pages(r.start, r.length) * kPageProgramNs);
  return kOk;
}

// ------------------------------------------------------------ discovery
void PutElement(std::vector<uint8_t> &out, uint16_t id, uint32_t number, uint32_t logical, uint32_t physical) {
  uint8_t e[32] = {};
  Put16(e, 0, id);
  Put32(e, 4, number);
  Put32(e, 8, logical);
  Put32(e, 12, physical);
  out.insert(out.end(), e, e + 32);
}

uint16_t Capabilities(Exec &e, bool device) {
  std::vector<uint8_t> list;
  if (device) {
    PutElement(list, 0x0001, 4, 0, 0);
    PutElement(list, 0x0041, 1536, 0, 0);
    PutElement(list, 0x0042, 1536, 0, 0);
  } else {
    PutElement(list, 0x0012, 1, 0, 0);
    PutElement(list, 0x0041, e.s.rxQueues, 0, 0);
    PutElement(list, 0x0042, e.s.txQueues, 0, 0);
    PutElement(list, 0x0063, 1, 0, 0);
    for (uint32_t i = 0; i < e.s.capabilityPadding; ++i) PutElement(list, 0x00FF, 0, 0, 0);
  }
  Put16(e.d, 4, (uint16_t)list.size());
  if (!e.hasBuffer || e.buffer.size() < list.size()) return kNoMemory;  // the length it needs is in bytes 4-5
  std::copy(list.begin(), list.end(), e.buffer.begin());
  e.bufferFilled = true;
  Put32(e.d, 20, (uint32_t)(list.size() / 32));
  return kOk;
}

constexpr uint16_t kMainVsi = 512;

uint16_t SwitchConfig(Exec &e) {
  uint8_t r[16 + 3 * 16] = {};
  Put16(r, 0, 3);
  Put16(r, 2, 3);
  const uint16_t elements[3][3] = {{1, 2, 0}, {2, 16, kMainVsi}, {19, kMainVsi, 16}};
  for (int i = 0; i < 3; ++i) {
    uint8_t *el = r + 16 + 16 * i;
    el[0] = (uint8_t)elements[i][0];
    Put16(el, 2, elements[i][1]);
    Put16(el, 4, elements[i][2]);
  }
  if (!e.hasBuffer) return kInvalid;
  size_t n = std::min(e.buffer.size(), sizeof r);
  std::copy(r, r + n, e.buffer.begin());
  e.bufferFilled = true;
  return kOk;
}

uint16_t VsiParameters(Exec &e) {
  if (Get16(e.d, 16) != kMainVsi) return kNotFound;
  if (!e.hasBuffer) return kInvalid;
  for (size_t i = 0; i < e.buffer.size(); ++i) e.buffer[i] = (uint8_t)i;
  e.bufferFilled = true;
  Put16(e.d, 18, 1);
  Put16(e.d, 20, 0);
  Put16(e.d, 22, 0);
  return kOk;
}

// ------------------------------------------------------------ the dispatcher
uint16_t Execute(Exec &e) {
  uint16_t opcode = Get16(e.d, 2);
  if (e.s.errorOpcode != 0 && opcode == e.s.errorOpcode) return e.s.errorCode;
  switch (opcode) {
    case 0x0001:  // version
      Put16(e.d, 24, e.s.fwMajor);
      Put16(e.d, 26, e.s.fwMinor);
      Put16(e.d, 28, e.s.apiMajor);
      Put16(e.d, 30, e.s.apiMinor);
      return kOk;
    case 0x0008:
      return RequestResource(e);
    case 0x0009:
      return ReleaseResource(e);
    case 0x000A:
      return Capabilities(e, false);
    case 0x000B:
      return Capabilities(e, true);
    case 0x0106:  // MAC address: bit 15 of word 16 writes it
      if (Get16(e.d, 16) & 0x8000) {
        memcpy(e.s.mac, e.d + 20, 6);
      } else {
        memcpy(e.d + 20, e.s.mac, 6);
      }
      return kOk;
    case 0x0200:
      return SwitchConfig(e);
    case 0x0212:
      return VsiParameters(e);
    case 0x0600:  // PHY capabilities: the PHY types and speeds, then a fixed pattern
      if (!e.hasBuffer) return kInvalid;
      for (size_t i = 0; i < e.buffer.size(); ++i) e.buffer[i] = (uint8_t)(0xA0 + i);
      if (e.buffer.size() >= 5) {
        Put32(e.buffer.data(), 0, e.s.phyTypes);
        e.buffer[4] = e.s.linkSpeeds;
      }
      e.bufferFilled = true;
      return kOk;
    case 0x0607:  // link status: PHY type, 40 Gb/s, link flags
      e.d[18] = e.s.phyType;
      e.d[19] = 4;
      e.d[20] = e.s.linkFlags;
      return kOk;
    case 0x0701:
      return ReadNvm(e);
    case 0x0702:
      return EraseNvm(e);
    case 0x0703:
      return UpdateNvm(e);
    case 0x0900:  // alternate structure: two words written
      e.s.altRam[Get32(e.d, 16)] = Get32(e.d, 20);
      if (Get32(e.d, 24) != 0xFFFFFFFFu) e.s.altRam[Get32(e.d, 24)] = Get32(e.d, 28);
      return kOk;
    case 0x0902:
      Put32(e.d, 20, e.s.altRam[Get32(e.d, 16)]);
      if (Get32(e.d, 24) != 0xFFFFFFFFu) Put32(e.d, 28, e.s.altRam[Get32(e.d, 24)]);
      return kOk;
    default:
      return kOk;
  }
}

void Take(Function &f, State &s, uint8_t *d) {
  Exec e{f, s, d};
  uint16_t flags = Get16(d, 0);
  uint16_t length = Get16(d, 4);
  uint64_t address = (uint64_t)Get32(d, 24) << 32 | Get32(d, 28);
  Command c{Get16(d, 2), flags, length, {}, {}};
  memcpy(c.raw, d, 32);
  uint16_t retval = kOk;
  if (flags & kFlagBuffer) {
    if (length > kMaxBuffer) {
      retval = kInvalid;
    } else {
      e.buffer.assign(length, 0);
      e.hasBuffer = f.DmaRead(address, e.buffer.data(), length);
      if (!e.hasBuffer) retval = kIoError;
      if (e.hasBuffer && (flags & kFlagRead)) c.buffer = e.buffer;
    }
  }
  if (retval == kOk) retval = Execute(e);
  if (e.bufferFilled) f.DmaWrite(address, e.buffer.data(), e.buffer.size());
  Put16(d, 6, retval);
  if (retval != kOk) Put16(d, 0, (uint16_t)(Get16(d, 0) | kFlagError));
  AppendToLog(s.commands, std::move(c));
}

void Deliver(Function &f, State &s) {
  if (s.set == nullptr) return;
  const AdminRegisterSet &set = *s.set;
  uint32_t len = f.Peek(set.receive_len);
  if (!(len & kAdminLenEnable)) return;
  uint32_t count = len & 0x3FF;
  uint64_t base = (uint64_t)f.Peek(set.receive_bah) << 32 | f.Peek(set.receive_bal);
  Ring ring{&f, base, count, 32};
  while (!s.pendingEvents.empty()) {
    uint32_t head = f.Peek(set.receive_head), tail = f.Peek(set.receive_tail);
    if (count == 0 || head >= count || head == tail) return;
    uint8_t slot[32];
    if (!ring.Read(head, slot)) return;
    std::vector<uint8_t> &event = s.pendingEvents.front();
    uint64_t address = (uint64_t)Get32(slot, 24) << 32 | Get32(slot, 28);
    uint16_t room = Get16(slot, 4);
    size_t message = event.size() - 32;
    if (message > room) message = room;
    if (message != 0) f.DmaWrite(address, event.data() + 32, message);
    // The event keeps the slot's buffer address; its length is the message's.
    memcpy(slot, event.data(), 24);
    Put16(slot, 4, (uint16_t)message);
    ring.Write(head, slot);
    f.Poke(set.receive_head, (head + 1) % count);
    s.pendingEvents.erase(s.pendingEvents.begin());
  }
}

}  // namespace

void PostEvent(Function &f, uint16_t opcode, uint16_t retval, const uint8_t *params8,
               const std::vector<uint8_t> &message) {
  State &s = f.State<State>();
  std::vector<uint8_t> event(32, 0);
  Put16(event.data(), 0, (uint16_t)(kFlagBuffer | (retval != 0 ? kFlagError : 0)));
  Put16(event.data(), 2, opcode);
  Put16(event.data(), 6, retval);
  if (params8 != nullptr) memcpy(event.data() + 16, params8, 8);
  event.insert(event.end(), message.begin(), message.end());
  s.pendingEvents.push_back(event);
  Deliver(f, s);
}

namespace {
std::string AdminRingName(const AdminRegisterSet &set, bool send) {
  // By its registers: each file has its own copy of the sets.
  return std::string(set.send_len == kAdminPfRegisters.send_len ? "" : "tools ") + "admin " + (send ? "send" : "receive") +
         " ring";
}

// One admin ring's base and length registers, and its name for the log.
struct AdminRing {
  uint32_t bal, bah, len;
  std::string name;
};

AdminRing RingOf(const AdminRegisterSet &set, bool send) {
  return send ? AdminRing{set.send_bal, set.send_bah, set.send_len, AdminRingName(set, true)}
              : AdminRing{set.receive_bal, set.receive_bah, set.receive_len, AdminRingName(set, false)};
}

// What the ring's registers name now; false when it is not enabled.
bool Named(Function &f, const AdminRing &r, uint64_t *base, uint32_t *count) {
  uint32_t len = f.Peek(r.len);
  *base = (uint64_t)f.Peek(r.bah) << 32 | f.Peek(r.bal);
  *count = len & 0x3FF;
  return (len & kAdminLenEnable) != 0;
}

// The ring the firmware took at the length write, when the base or length
// registers have been rewritten since; false when it is the one named now.
bool TakenElsewhere(Function &f, const AdminRing &r, uint64_t base, uint32_t count, uint64_t *takenBase,
                    uint32_t *takenCount) {
  const State &s = f.State<State>();
  auto taken = s.adminRings.find(r.len);
  if (taken == s.adminRings.end() || (taken->second.first == base && taken->second.second == count)) return false;
  *takenBase = taken->second.first;
  *takenCount = taken->second.second;
  return true;
}

// A length register written: with the enable bit the firmware takes the
// ring the base registers name, and it must be memory the software holds;
// without it the ring goes.
void LengthWritten(Function &f, const AdminRing &r) {
  State &s = f.State<State>();
  uint64_t base = 0;
  uint32_t count = 0;
  if (!Named(f, r, &base, &count)) {
    s.adminRings.erase(r.len);
    return;
  }
  s.adminRings[r.len] = {base, count};
  f.CheckDmaTarget(r.name.c_str(), base, 32ull * count);
}

// A tail handed to an enabled admin ring: the slots lie in the ring the
// firmware walks, and in the one it took when the length was written, when
// the base was moved since; both must be memory the software holds. False
// when the ring is off or the one walked is not held.
bool TailReaches(Function &f, const AdminRing &r, uint64_t *base, uint32_t *count) {
  if (!Named(f, r, base, count)) return false;
  uint64_t takenBase = 0;
  uint32_t takenCount = 0;
  if (TakenElsewhere(f, r, *base, *count, &takenBase, &takenCount))
    f.CheckDmaTarget(r.name.c_str(), takenBase, 32ull * takenCount);
  return f.CheckDmaTarget(r.name.c_str(), *base, 32ull * *count);
}

// What an enabled admin ring points at: the ring named now and the one
// taken at the length write, when they differ.
bool RingUses(Function &f, const AdminRing &r, std::vector<DmaUse> &uses, uint64_t *base, uint32_t *count) {
  if (!Named(f, r, base, count)) return false;
  uses.push_back({*base, 32ull * *count, r.name});
  uint64_t takenBase = 0;
  uint32_t takenCount = 0;
  if (TakenElsewhere(f, r, *base, *count, &takenBase, &takenCount))
    uses.push_back({takenBase, 32ull * takenCount, r.name});
  return true;
}

// A VF's admin rings as the PF programs them: BAL, BAH, LEN and tail by VF
// number.
constexpr uint32_t kVfAdmins = 256;
struct VfAdminRing {
  const char *name;
  uint32_t bal, bah, len, tail;
};
constexpr VfAdminRing kVfAdminRings[] = {{"send", 0x80800, 0x81000, 0x81800, 0x82800},
                                         {"receive", 0x80C00, 0x81400, 0x81C00, 0x82C00}};

AdminRing VfRing(const VfAdminRing &r, uint32_t vf) {
  return {r.bal + 4 * vf, r.bah + 4 * vf, r.len + 4 * vf,
          std::string("admin ") + r.name + " ring of VF " + std::to_string(vf)};
}
}  // namespace

void AdminLengthWritten(Function &f, const AdminRegisterSet &set, bool send) { LengthWritten(f, RingOf(set, send)); }

std::vector<Register> VfAdminRegisters() {
  std::vector<Register> rows;
  for (const VfAdminRing &r : kVfAdminRings) {
    // A length written with the enable bit puts the VF's ring in use: the
    // ring is taken then, as the PF's are.
    rows.push_back({.offset = r.len, .name = "VF_ATQLEN/ARQLEN", .onWrite = [&r](Function &f, const Access &a) {
                      LengthWritten(f, VfRing(r, (a.offset - r.len) / 4));
                    },
                    .count = kVfAdmins});
    // A tail hands the VF's queue slots of the ring it took and of the one
    // named now.
    rows.push_back({.offset = r.tail, .name = "VF_ATQT/ARQT", .onWrite = [&r](Function &f, const Access &a) {
                      uint64_t base = 0;
                      uint32_t count = 0;
                      TailReaches(f, VfRing(r, (a.offset - r.tail) / 4), &base, &count);
                    },
                    .count = kVfAdmins});
  }
  return rows;
}

void SendTailWritten(Function &f, const AdminRegisterSet &set) {
  State &s = f.State<State>();
  s.set = &set;
  if (s.stalled) return;
  uint64_t base = 0;
  uint32_t count = 0;
  if (!TailReaches(f, RingOf(set, true), &base, &count)) return;
  Ring ring{&f, base, count, 32};
  uint32_t head = f.Peek(set.send_head), tail = f.Peek(set.send_tail);
  uint32_t next = ring.Walk(head, tail, [&f, &s](uint32_t, uint8_t *d) {
    Take(f, s, d);
    return true;
  });
  f.Poke(set.send_head, next);
}

void ReceiveTailWritten(Function &f, const AdminRegisterSet &set) {
  State &s = f.State<State>();
  s.set = &set;
  uint64_t base = 0;
  uint32_t count = 0;
  if (!TailReaches(f, RingOf(set, false), &base, &count)) return;
  Deliver(f, s);
}

void AdminDmaUses(Function &f, std::vector<DmaUse> &uses) {
  for (const AdminRegisterSet *set : {&kAdminPfRegisters, &kAdminToolsRegisters})
    for (bool send : {true, false}) {
      const AdminRing r = RingOf(*set, send);
      uint64_t base = 0;
      uint32_t count = 0;
      if (!RingUses(f, r, uses, &base, &count)) continue;
      // The slots the firmware holds (from its head up to the tail) and the
      // buffers they carry: commands not taken yet, slots for events.
      Ring ring{&f, base, count, 32};
      uint32_t head = f.Peek(send ? set->send_head : set->receive_head);
      uint32_t tail = f.Peek(send ? set->send_tail : set->receive_tail);
      for (uint32_t i = head, walked = 0; count != 0 && i != tail && i < count && walked < count;
           i = (i + 1) % count, ++walked) {
        uint8_t d[32];
        if (!ring.Read(i, d)) break;
        uint64_t address = (uint64_t)Get32(d, 24) << 32 | Get32(d, 28);
        if ((Get16(d, 0) & kFlagBuffer) && address != 0 && Get16(d, 4) != 0)
          uses.push_back({address, Get16(d, 4), "buffer of slot " + std::to_string(i) + " of the " + r.name});
      }
    }
  for (const VfAdminRing &r : kVfAdminRings)
    for (uint32_t vf = 0; vf < kVfAdmins; ++vf) {
      if (!(f.Peek(r.len + 4 * vf) & kAdminLenEnable)) continue;  // most are off: no name made
      uint64_t base = 0;
      uint32_t count = 0;
      RingUses(f, VfRing(r, vf), uses, &base, &count);
    }
}

uint32_t State::ModuleBase(uint8_t pointer) const {
  uint32_t base = 0;
  return fortygig::ModuleBase(*this, pointer, &base) ? base : 0xFFFFFFFFu;
}

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
