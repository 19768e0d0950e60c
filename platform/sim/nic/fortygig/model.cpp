// The 40-gigabit controller's register window: admin-queue registers, the
// NVM configuration, the Shadow RAM and flash register interfaces, the
// flash access register, the free-running timer and the queue and filter
// registers the module reads; BAR 0 also decodes the flash window.
#include <stdio.h>
#include <string.h>

#include "platform/sim/nic/fortygig/fortygig.h"

namespace sim {
namespace nic {
namespace fortygig {
namespace {

constexpr uint64_t kSrWordNs = 1000;         // a Shadow RAM word takes 1 us
constexpr uint64_t kFlashDwordNs = 10000;    // a flash dword read takes 10 us
constexpr uint64_t kFlashByteNs = 20000;     // a byte program takes 20 us
constexpr uint64_t kChipEraseNs = 2000000000ull;  // the whole flash: 2 s
constexpr uint32_t kFlashBytes = 0x200000;
constexpr uint8_t kPartCapacity = 0x15;        // 2^21 bytes, the JEDEC id's third byte
constexpr uint32_t kTimerUnitNs = 2000;      // the timer counts 2 us units
constexpr uint32_t kQalloc = 0 | 63u << 16;  // queues 0 to 63
constexpr uint32_t kFilterCapacityCd = 0x4000;
constexpr uint32_t kFilterCapacityAb = 0x100000;

// The admin-queue register sets the firmware serves: PF and tools.
const AdminRegisterSet *const kSets[] = {&kAdminPfRegisters, &kAdminToolsRegisters};

std::vector<Register> AdminRegisters() {
  std::vector<Register> rows;
  for (const AdminRegisterSet *set : kSets) {
    rows.push_back({.offset = set->send_bal, .name = "ATQBAL"});
    rows.push_back({.offset = set->send_bah, .name = "ATQBAH"});
    // Programming a ring's length (0 disables it) starts the firmware's
    // position over.
    rows.push_back({.offset = set->send_len, .name = "ATQLEN", .onWrite = [set](Function &f, const Access &) {
                      f.Poke(set->send_head, 0);
                      AdminLengthWritten(f, *set, true);
                    }});
    rows.push_back({.offset = set->receive_len, .name = "ARQLEN", .onWrite = [set](Function &f, const Access &) {
                      f.Poke(set->receive_head, 0);
                      f.State<State>().pendingEvents.clear();
                      AdminLengthWritten(f, *set, false);
                    }});
    // The firmware moves the heads; software cannot.
    rows.push_back({.offset = set->send_head, .name = "ATQH", .readOnly = 0xFFFFFFFFu});
    rows.push_back({.offset = set->receive_head, .name = "ARQH", .readOnly = 0xFFFFFFFFu});
    rows.push_back({.offset = set->receive_bal, .name = "ARQBAL"});
    rows.push_back({.offset = set->receive_bah, .name = "ARQBAH"});
    // Moving the send tail hands the firmware the commands up to it.
    rows.push_back({.offset = set->send_tail, .name = "ATQT",
                    .onWrite = [set](Function &f, const Access &) { SendTailWritten(f, *set); }});
    // Moving the receive tail gives the firmware slots for its events.
    rows.push_back({.offset = set->receive_tail, .name = "ARQT",
                    .onWrite = [set](Function &f, const Access &) { ReceiveTailWritten(f, *set); }});
  }
  return rows;
}

// A Shadow RAM command: bits 28-14 word, bit 29 write, bit 30 start; done
// (bit 31) rises when the word moved.
void SrctlWritten(Function &f, const Access &a) {
  if (!(a.value & kSrctlStart)) return;
  uint32_t word = (a.value & kSrctlAddressMask) >> kSrctlAddressShift;
  bool write = (a.value & kSrctlWrite) != 0;
  f.ClearBits(kGlnvmSrctl, kSrctlDone | kSrctlStart | kSrctlWrite);
  f.After(kSrWordNs, [&f, word, write] {
    State &st = f.State<State>();
    if (word < st.SrWords()) {
      // Direct writes reach the Shadow RAM only while no valid image (and
      // so no firmware) owns it.
      if (write && st.blank)
        st.SetSrWord(word, (uint16_t)(f.Peek(kGlnvmSrdata) & kSrdataWriteMask));
      if (!write)
        f.Poke(kGlnvmSrdata, (f.Peek(kGlnvmSrdata) & kSrdataWriteMask) |
                                     (uint32_t)st.SrWord(word) << kSrdataReadShift);
    }
    f.SetBits(kGlnvmSrctl, kSrctlDone);
  });
}

// The flash register interface: start (bit 26) with write (bit 24)
// programs the data byte at the address; without it reads the dword there.
void FlctlWritten(Function &f, const Access &a) {
  if (!(a.value & kFlctlStart)) return;
  uint32_t address = a.value & kFlctlAddressMask;
  bool write = (a.value & kFlctlWrite) != 0;
  f.ClearBits(kGlnvmFlctl, kFlctlWriteDone | kFlctlReadDone | kFlctlStart | kFlctlWrite);
  f.After(write ? kFlashByteNs : kFlashDwordNs, [&f, address, write] {
    State &st = f.State<State>();
    if (write) {
      // Programming only clears bits.
      if (address < st.flash.size()) st.flash[address] &= (uint8_t)f.Peek(kGlnvmFldata);
      f.SetBits(kGlnvmFlctl, kFlctlWriteDone);
      return;
    }
    uint32_t dword = 0xFFFFFFFFu;
    if (address + 4 <= st.flash.size()) memcpy(&dword, &st.flash[address], 4);
    f.Poke(kGlnvmFldata, dword);
    f.SetBits(kGlnvmFlctl, kFlctlReadDone | kFlctlWriteDone);
  });
}

// The flash access register: request (bit 4) is granted (bit 5) only on a
// blank NVM; erase (bit 31) empties the whole flash while busy (bit 30).
void FlaWritten(Function &f, const Access &a) {
  State &s = f.State<State>();
  if (s.blank && (a.value & kFlaRequest))
    f.SetBits(kGlnvmFla, kFlaGrant);
  else
    f.ClearBits(kGlnvmFla, kFlaGrant);
  // The lines reach the part only while the grant is held.
  if (f.Peek(kGlnvmFla) & kFlaGrant) {
    uint32_t v = f.Peek(kGlnvmFla);
    s.serial.Pins(f.NowNs(), (v & kFlaChipSelect) == 0, (v & kFlaClock) != 0, (v & kFlaDataOut) != 0);
    if (s.serial.line)
      f.SetBits(kGlnvmFla, kFlaDataIn);
    else
      f.ClearBits(kGlnvmFla, kFlaDataIn);
  }
  if ((a.value & kFlaEraseAll) && !(a.old & kFlaBusy)) {
    f.SetBits(kGlnvmFla, kFlaBusy);
    f.After(kChipEraseNs, [&f] {
      State &st = f.State<State>();
      std::fill(st.flash.begin(), st.flash.end(), 0xFF);
      ++st.flashErases;
      f.ClearBits(kGlnvmFla, kFlaBusy | kFlaEraseAll);
    });
  }
}

uint64_t FlashWindowRead(Function &f, uint64_t offset, int size) {
  State &s = f.State<State>();
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    uint64_t at = offset + (uint64_t)i;
    uint8_t byte = at < s.flash.size() ? s.flash[at] : 0xFF;
    value |= (uint64_t)byte << (8 * i);
  }
  return value;
}

// An access to BAR 0 that starts in the flash window (4 or 8 MiB into the
// BAR): its offset in the window, and one that runs past the window's end
// is noted.
bool InFlashWindow(Function &f, uint64_t offset, int size, uint64_t *inWindow) {
  const State &s = f.State<State>();
  const uint64_t at = s.window8Mb ? 0x800000 : 0x400000;
  const uint64_t windowSize = 0x10000ull << s.windowSizeCode;
  if (offset < at || offset >= at + windowSize) return false;
  *inWindow = offset - at;
  f.CheckAccessWithin("flash window", *inWindow, size, windowSize);
  return true;
}

void Declare() {
  DeclareKey("fortygig.blank", KeyType::Flag, "0",
             "1: the 40-gigabit functions' NVM holds no valid image (blank mode: no firmware NVM service)");
  DeclareKey("fortygig.sr_size_code", KeyType::Number, "3", "Shadow RAM size code: 512 << code words (0-7)");
  LimitKey("fortygig.sr_size_code", 0, 7);
  DeclareKey("fortygig.api_minor", KeyType::Number, "0", "minor version of the admin-queue API the firmware reports");
  LimitKey("fortygig.api_minor", 0, 0xFFFF);
  DeclareKey("fortygig.window_size_code", KeyType::Number, "5",
             "flash window of 64 KiB << code in BAR 0 (0-7); the flash is 2 MiB");
  LimitKey("fortygig.window_size_code", 0, 7);
  DeclareKey("fortygig.jedec_id", KeyType::Number, "0x20FB", "JEDEC id of the 40-gigabit functions' flash part");
  LimitKey("fortygig.jedec_id", 0, 0xFFFF);
  DeclareKey("fortygig.window_present", KeyType::Flag, "1", "1: the flash window is described in BAR 0");
  DeclareKey("fortygig.readonly_word", KeyType::Number, "0x10000",
             "a Shadow RAM word the firmware refuses to update (return code 1); 0x10000: none");
  LimitKey("fortygig.readonly_word", 0, 0x10000);
  DeclareKey("fortygig.capability_padding", KeyType::Number, "0",
             "extra elements in the function capability list (48 fit the module's first buffer)");
  LimitKey("fortygig.capability_padding", 0, 200);
  // The queue registers hold 64 queues each way.
  DeclareKey("fortygig.rx_queues", KeyType::Number, "64", "receive queues the function capabilities report (0-64)");
  LimitKey("fortygig.rx_queues", 0, 64);
  DeclareKey("fortygig.tx_queues", KeyType::Number, "64",
             "transmit queues the function capabilities report (0-64; 0: the queue allocation register decides)");
  LimitKey("fortygig.tx_queues", 0, 64);
  DeclareKey("fault.fortygig.nvm_owner_ms", KeyType::Number, "0",
             "the NVM resource is held by another owner for this many ms after power-on");
  LimitKey("fault.fortygig.nvm_owner_ms", 0, 600000);
  DeclareKey("fault.fortygig.error_opcode", KeyType::Number, "0",
             "admin-queue opcode the firmware answers with the return code of fault.fortygig.error_code; 0 none");
  LimitKey("fault.fortygig.error_opcode", 0, 0xFFFF);
  DeclareKey("fault.fortygig.error_code", KeyType::Number, "0", "return code for fault.fortygig.error_opcode");
  LimitKey("fault.fortygig.error_code", 0, 0xFFFF);
  DeclareKey("fault.fortygig.stall", KeyType::Flag, "0", "1: the firmware takes no admin command");
  DeclareKey("fortygig.queue_max", KeyType::Number, "0x800", "most transmit (and receive) queue contexts the host memory cache takes");
  LimitKey("fortygig.queue_max", 0, 0xFFFF);
  RdmaDeclare();
  DeclareKey("fortygig.pf_count", KeyType::Number, "1", "physical functions the 40-gigabit controller reports (0-31)");
  LimitKey("fortygig.pf_count", 0, 31);
  DeclareKey("fortygig.mfp", KeyType::Flag, "0", "1: the 40-gigabit controller runs in multi-function mode");
  DeclareKey("fault.fortygig.reset_stuck", KeyType::Flag, "0", "1: no global, core or PF reset completes");
  DeclareKey("fortygig.phy_type", KeyType::Number, "4", "PHY type code the link status reports");
  LimitKey("fortygig.phy_type", 0, 0xFF);
  DeclareKey("fortygig.link_flags", KeyType::Number, "1", "link flags byte the link status reports (bit 0 link up)");
  LimitKey("fortygig.link_flags", 0, 0xFF);
  DeclareKey("fortygig.phy_types", KeyType::Number, "8", "first 32-bit word of the PHY capabilities record");
  LimitKey("fortygig.phy_types", 0, 0xFFFFFFFF);
  DeclareKey("fortygig.link_speeds", KeyType::Number, "0x10", "speed byte (byte 4) of the PHY capabilities record");
  LimitKey("fortygig.link_speeds", 0, 0xFF);
  DeclareKey("fault.fortygig.mdio_stuck", KeyType::Flag, "0", "1: the MDIO interface never finishes a frame");
  DeclareKey("fault.fortygig.stuck_register", KeyType::Number, "0",
             "a register offset whose bits never change (a broken register for the register test); 0 none");
  LimitKey("fault.fortygig.stuck_register", 0, 0x3FFFFC);
  DeclareKey("fault.fortygig.queue_disable_stuck", KeyType::Flag, "0",
             "1: a queue's enable status stays set once up (no queue disable completes)");
  DeclareKey("fault.fortygig.autoload_failed", KeyType::Flag, "0", "1: the NVM auto-load reports failure");
}

void Attach(Function &f) {
  State &s = f.State<State>();
  s = State();
  s.blank = KeyFlag("fortygig.blank");
  s.srSizeCode = (uint32_t)KeyNumber("fortygig.sr_size_code");
  s.apiMinor = (uint16_t)KeyNumber("fortygig.api_minor");
  s.windowSizeCode = (uint32_t)KeyNumber("fortygig.window_size_code");
  s.jedecId = (uint16_t)KeyNumber("fortygig.jedec_id");
  s.windowPresent = KeyFlag("fortygig.window_present");
  s.queueMax = (uint32_t)KeyNumber("fortygig.queue_max");
  s.pfCount = (uint32_t)KeyNumber("fortygig.pf_count");
  s.mfp = KeyFlag("fortygig.mfp");
  s.resetStuck = KeyFlag("fault.fortygig.reset_stuck");
  s.autoloadFailed = KeyFlag("fault.fortygig.autoload_failed");
  s.disableStuck = KeyFlag("fault.fortygig.queue_disable_stuck");
  s.phyType = (uint8_t)KeyNumber("fortygig.phy_type");
  s.linkFlags = (uint8_t)KeyNumber("fortygig.link_flags");
  s.phyTypes = (uint32_t)KeyNumber("fortygig.phy_types");
  s.linkSpeeds = (uint8_t)KeyNumber("fortygig.link_speeds");
  s.mdioStuck = KeyFlag("fault.fortygig.mdio_stuck");
  uint64_t readOnly = KeyNumber("fortygig.readonly_word");
  s.readOnlyWord = readOnly >= 0x10000 ? -1 : (int)readOnly;
  s.capabilityPadding = (uint32_t)KeyNumber("fortygig.capability_padding");
  s.rxQueues = (uint32_t)KeyNumber("fortygig.rx_queues");
  s.txQueues = (uint32_t)KeyNumber("fortygig.tx_queues");
  s.otherOwnerMs = KeyNumber("fault.fortygig.nvm_owner_ms");
  s.nvm.otherUntilNs = s.otherOwnerMs != 0 ? NowNanoseconds() + s.otherOwnerMs * 1000000 : 0;
  s.errorOpcode = (uint16_t)KeyNumber("fault.fortygig.error_opcode");
  s.errorCode = (uint16_t)KeyNumber("fault.fortygig.error_code");
  s.stalled = KeyFlag("fault.fortygig.stall");
  s.flash.assign(kFlashBytes, 0xFF);
  // The part behind the lines: a 2 MiB serial flash (capacity byte 0x15)
  // over the model's flash bytes.
  s.serial.jedecId = (uint32_t)s.jedecId << 8 | kPartCapacity;
  State *owner = &s;
  s.serial.size = [owner] { return (uint32_t)owner->flash.size(); };
  s.serial.get = [owner](uint32_t at) { return owner->flash[at]; };
  s.serial.set = [owner](uint32_t at, uint8_t value) { owner->flash[at] = value; };
  BuildDefaultFlash(s);
  RdmaAttach(s);

  f.SetRegisterFileSize(kRegisterFileSize);
  std::vector<Register> rows = AdminRegisters();
  std::vector<Register> vfAdmin = VfAdminRegisters();
  rows.insert(rows.end(), vfAdmin.begin(), vfAdmin.end());
  uint32_t window = (s.windowPresent ? kFlashWindowPresent : 0) |
                    RdmaDoorbellBits(s) |
                    s.windowSizeCode << kFlashWindowSizeShift;
  uint16_t id = s.jedecId;
  std::vector<Register> more = {
      {.offset = kGlnvmGens, .name = "GLNVM_GENS", .reset = s.srSizeCode << kGlnvmGensSizeShift | (s.autoloadFailed ? 0u : kAutoloadDone),
       .readOnly = 0xFFFFFFFFu},
      // The part's JEDEC id with its two bytes swapped.
      {.offset = kGlnvmFlashId, .name = "GLNVM_FLASHID", .reset = (uint32_t)(uint16_t)(id << 8 | id >> 8),
       .readOnly = 0xFFFFFFFFu},
      {.offset = kGlnvmFla, .name = "GLNVM_FLA", .reset = s.blank ? 0 : kFlaValidImage,
       .readOnly = kFlaValidImage | kFlaGrant | kFlaBusy | kFlaDataIn, .onWrite = FlaWritten},
      {.offset = kGlnvmSrctl, .name = "GLNVM_SRCTL", .reset = kSrctlDone, .readOnly = kSrctlDone,
       .onWrite = SrctlWritten},
      {.offset = kGlnvmSrdata, .name = "GLNVM_SRDATA", .readOnly = 0xFFFF0000u},
      {.offset = kGlnvmFlctl, .name = "GLNVM_FLCTL", .reset = kFlctlWriteDone,
       .readOnly = kFlctlWriteDone | kFlctlReadDone | kFlctlBusy27, .clearOnRead = kFlctlReadDone,
       .onWrite = FlctlWritten},
      {.offset = kGlnvmFldata, .name = "GLNVM_FLDATA"},
      {.offset = kGlnvmFlenable, .name = "GLNVM_FLENABLE"},
      {.offset = kGlgenFlashWindow, .name = "GLGEN_FLASH_WINDOW", .reset = window, .readOnly = 0xFFFFFFFFu},
      // A free-running counter of 2-microsecond units.
      {.offset = kGlvflTimer, .name = "TIMER", .readOnly = 0xFFFFFFFFu,
       .onRead = [](Function &fn, const Access &) { return (uint32_t)(fn.NowNs() / kTimerUnitNs); }},
      {.offset = kPflanQalloc, .name = "PFLAN_QALLOC", .reset = kQalloc, .readOnly = 0xFFFFFFFFu},
      {.offset = kCapacityCd, .name = "CAPACITY_CD", .reset = kFilterCapacityCd, .readOnly = 0xFFFFFFFFu},
      {.offset = kCapacityAb, .name = "CAPACITY_AB", .reset = kFilterCapacityAb, .readOnly = 0xFFFFFFFFu},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  std::vector<Register> hmc = HmcRegisters(s);
  rows.insert(rows.end(), hmc.begin(), hmc.end());
  std::vector<Register> rdma = RdmaRegisters(s);
  rows.insert(rows.end(), rdma.begin(), rdma.end());
  // The filter table registers hold 8 bits each.
  rows.push_back({.offset = 0x3C000, .name = "FILTER_TABLE", .readOnly = 0xFFFFFF00u, .count = 1536});
  uint32_t stuck = (uint32_t)KeyNumber("fault.fortygig.stuck_register") & ~3u;
  if (stuck != 0) rows.push_back({.offset = stuck, .name = "STUCK", .readOnly = 0xFFFFFFFFu});
  std::vector<Register> resets = ResetRegisters(s);
  rows.insert(rows.end(), resets.begin(), resets.end());
  std::vector<Register> mdio = MdioRegisters();
  rows.insert(rows.end(), mdio.begin(), mdio.end());
  std::vector<Register> time = TimeSyncRegisters();
  rows.insert(rows.end(), time.begin(), time.end());
  std::vector<Register> queues = QueueRegisters();
  rows.insert(rows.end(), queues.begin(), queues.end());
  f.Declare(rows);
  f.SetDmaUses([](Function &fn, std::vector<DmaUse> &uses) {
    AdminDmaUses(fn, uses);
    QueueDmaUses(fn, uses);
    HmcDmaUses(fn, uses);
    RdmaDmaUses(fn, uses);
  });
  // BAR 0: the register file, and the flash window 4 (or 8) MiB into it.
  // The window only reads the flash: a write there changes nothing, and
  // one that runs past its end is noted as a read is.
  f.AddBar({.index = 0, .kind = BarKind::Memory32, .size = kBarSize,
            .handler = AccessHandler{[&f](uint64_t offset, int size) -> uint64_t {
                                       if (offset < kRegisterFileSize) return f.Read((uint32_t)offset, size);
                                       uint64_t inWindow = 0;
                                       if (InFlashWindow(f, offset, size, &inWindow))
                                         return FlashWindowRead(f, inWindow, size);
                                       return size >= 8 ? ~0ull : (1ull << (8 * size)) - 1;
                                     },
                                     [&f](uint64_t offset, int size, uint64_t value) {
                                       uint64_t inWindow = 0;
                                       if (offset < kRegisterFileSize)
                                         f.Write((uint32_t)offset, size, value);
                                       else
                                         InFlashWindow(f, offset, size, &inWindow);
                                     }}});
}

std::vector<Match> Ids() {
  std::vector<Match> ids;
  for (uint16_t d : {0x154B, 0x1572, 0x1573, 0x1574, 0x157F, 0x1580, 0x1581, 0x1582, 0x1583, 0x1584, 0x1585, 0xFAFA,
                     0x154C, 0x1571, 0xFAFB})
    ids.push_back({0x8086, d});
  return ids;
}

FamilyRegistrar registrar({.name = "fortygig", .ids = Ids(), .declare = Declare, .attach = Attach});

}  // namespace

State *StateOf(int nicIndex) {
  Function *f = FunctionOf(nicIndex);
  if (f == nullptr || f->family() == nullptr || strcmp(f->family(), "fortygig") != 0) return nullptr;
  return &f->State<State>();
}

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
