// The queue-pair 10-gigabit controller: its registration, board keys,
// direct register window, indirect register space, EEPROM and serial-flash
// controller. The PHY and the queues are in phy.cpp and queues.cpp.
#include <string.h>

#include "platform/sim/nic/qp10g/qp10g.h"
#include "platform/sim/nic/qp10g/registers.h"

namespace sim {
namespace nic {
namespace qp10g {
namespace {


constexpr uint64_t kEepromWordNs = 20'000;           // an EEPROM word takes 20 us
constexpr uint64_t kStuckNs = 3'600'000'000'000ull;  // a stuck command: an hour, past any wait
constexpr uint64_t kProgramNs = 2'000;               // a 32-bit word program
constexpr uint64_t kSectorEraseNs = 1'000'000;       // a 64 KiB sector
constexpr uint64_t kChipEraseNs = 10'000'000;        // the whole part
constexpr uint8_t kStatusWip = 1u << 0, kStatusWel = 1u << 1, kStatusProtect = 0x1C;

const char *const kControlFaults[] = {"", "not_ready", "no_cq", "bad_opcode", "error", "foreign_event", "lost"};
const char *const kFlashFaults[] = {"", "busy", "fifo_once", "fifo_stuck", "wip_stuck"};

template <size_t N>
void DeclareChoice(const char *key, const char *meaning, const char *const (&choices)[N]) {
  DeclareKey(key, KeyType::Text, "", meaning);
  CheckKey(key, [&choices](const std::string &value) -> const char * {
    for (const char *c : choices)
      if (value == c) return nullptr;
    return "is not one of the listed values";
  });
}

void Declare() {
  DeclareKey("qp10g.eeprom_word0", KeyType::Number, "0x0003",
             "queue-pair 10-gigabit EEPROM word 0: bits 6:0 place section 1 at 4 x n + 1 (bit 7 doubles n)");
  LimitKey("qp10g.eeprom_word0", 0, 0xFFFF);
  DeclareKey("qp10g.eeprom_blank", KeyType::Flag, "false", "the queue-pair 10-gigabit EEPROM is all 0xFFFF");
  DeclareKey("qp10g.mac", KeyType::Number, "0x001B21A5C300", "MAC address in the queue-pair 10-gigabit EEPROM");
  LimitKey("qp10g.mac", 0, 0xFFFFFFFFFFFFull);
  DeclareKey("qp10g.phy_type", KeyType::Number, "4", "PHY type byte of the queue-pair 10-gigabit EEPROM");
  LimitKey("qp10g.phy_type", 0, 0xFF);
  DeclareKey("qp10g.phy_address", KeyType::Number, "0", "PHY address byte of the queue-pair 10-gigabit EEPROM");
  LimitKey("qp10g.phy_address", 0, 0x1F);
  DeclareKey("qp10g.phy_id", KeyType::Number, "0x0043A401",
             "queue-pair 10-gigabit PHY identifier (registers 2 and 3 of MMD 1)");
  LimitKey("qp10g.phy_id", 0, 0xFFFFFFFF);
  DeclareKey("qp10g.phy_firmware", KeyType::Flag, "true",
             "the queue-pair 10-gigabit PHY firmware runs from power-on (else it waits for its set-up)");
  DeclareKey("qp10g.link", KeyType::Flag, "true", "a link partner is on the queue-pair 10-gigabit port");
  DeclareKey("qp10g.wire_loop", KeyType::Flag, "false",
             "a loopback plug on the queue-pair 10-gigabit port: every frame sent comes back");
  DeclareKey("qp10g.hardware_ready", KeyType::Flag, "true",
             "indirect register 0xA0 reads 0x80, so a reset programs the hardware set-up");
  DeclareKey("qp10g.flash_blank", KeyType::Flag, "false", "the queue-pair 10-gigabit flash is all 0xFF");
  DeclareKey("qp10g.flash_protected", KeyType::Flag, "false",
             "the queue-pair 10-gigabit flash powers on with its block protection set");
  DeclareChoice("fault.qp10g.control",
                "queue-pair 10-gigabit control path fault: not_ready (control queue pair never ready), no_cq "
                "(control completion queue never created), bad_opcode, error (completions carry another opcode "
                "or an error), foreign_event (events name another queue), lost (no completions)",
                kControlFaults);
  DeclareChoice("fault.qp10g.flash",
                "queue-pair 10-gigabit flash controller fault: busy (never idle), fifo_once (FIFO not empty until "
                "the status register is written), fifo_stuck (never empty), wip_stuck (write never ends)",
                kFlashFaults);
  DeclareKey("fault.qp10g.eeprom_stuck", KeyType::Flag, "false",
             "queue-pair 10-gigabit EEPROM commands never complete");
  DeclareKey("fault.qp10g.eeprom_word", KeyType::Number, "0x10000",
             "a queue-pair 10-gigabit EEPROM read or write command that acts on this word (its offset modulo "
             "1,024) never completes and changes nothing; the others do; a word of 1,024 or more fails nothing "
             "(0x10000: none)");
  LimitKey("fault.qp10g.eeprom_word", 0, 0x10000);
  DeclareKey("fault.qp10g.mdio_silent", KeyType::Flag, "false", "the queue-pair 10-gigabit MDIO never completes");
  DeclareKey("fault.qp10g.send_errors", KeyType::Number, "0",
             "the first N sends of the queue-pair 10-gigabit port complete with an error and do not leave");
  LimitKey("fault.qp10g.send_errors", 0, 0xFFFFFFFF);
  DeclareKey("fault.qp10g.heartbeat_stopped", KeyType::Flag, "false",
             "the queue-pair 10-gigabit PHY firmware heartbeat never moves");
}

// The function's unit enables as at power-on: both on.
void UnitsAtPowerOn(Function &f) {
  State &s = StateOf(f);
  s.indirect[FunctionBlock(f.ids().function) + kTransmitEnable] = kUnitEnableBit;
  s.indirect[FunctionBlock(f.ids().function) + kReceiveEnable] = kUnitEnableBit;
}

void Put16(std::vector<uint16_t> &w, uint32_t at, uint16_t value) {
  if (at < w.size()) w[at] = value;
}

// ------------------------------------------------------------ EEPROM
void EepromCommand(Function &f, const Access &a) {
  State &s = StateOf(f);
  uint32_t offset = (a.value & kEepromOffsetMask) % kEepromWords;
  // A command on the failing word never completes and changes nothing; a
  // command on another word starts afresh. The word is the one the command
  // acts on, its offset modulo the 1,024 words: a key past the EEPROM names
  // none. No write is refused, and a failing one holds only its own bit.
  bool failing = offset == s.eepromFailingWord;
  uint64_t ns = s.eepromStuck || failing ? kStuckNs : kEepromWordNs;
  if (a.value & kEepromRead) {
    // A read puts the word into the data register and then clears its bit.
    f.HoldBits(kEepromCommand, kEepromRead, ns, [&f, &s, offset, failing] {
      if (!failing) f.Poke(kEepromData, s.eeprom[offset]);
    });
  } else if (a.value & kEepromWrite) {
    // A write stores the data register's low word, then clears its bit.
    uint16_t data = (uint16_t)f.Peek(kEepromData);
    f.HoldBits(kEepromCommand, kEepromWrite, ns, [&s, offset, data, failing] {
      if (!failing) s.eeprom[offset] = data;
    });
  }
}

// ------------------------------------------------------------ flash controller
bool WriteInProgress(Function &f) {
  const State &s = StateOf(f);
  return s.flashFault == "wip_stuck" || f.NowNs() < s.flashBusyUntil;
}

uint32_t FlashCommandRead(Function &f, const Access &) {
  State &s = StateOf(f);
  // Busy while the controller carries out a command; the FIFO bits say
  // whether a stale data word is still queued.
  uint32_t value = s.flashFault == "busy" ? kFlashBusy : 0;
  value |= s.fifoDirty ? kFlashFifoFull : kFlashFifoEmpty;
  return value;
}

// The controller moves whole aligned words: the low two address bits are
// not decoded.
uint32_t ReadFlashWord(const State &s, uint32_t address) {
  address &= ~3u;
  uint32_t v = 0;
  for (uint32_t i = 0; i < 4; ++i) v |= (uint32_t)s.flash[(address + i) % kFlashBytes] << (8 * i);
  return v;
}

void FlashCommandWrite(Function &f, const Access &a) {
  State &s = StateOf(f);
  uint8_t opcode = (uint8_t)(a.value >> kFlashOpcodeShift);
  uint32_t address = a.value & kFlashAddressMask;
  bool busy = WriteInProgress(f);
  bool writable = (s.flashStatus & kStatusWel) != 0 && !busy;
  bool unprotected = (s.flashStatus & kStatusProtect) == 0;
  switch (opcode) {
    case kFlashWriteEnable:  // sets the write enable latch
      if (!busy) s.flashStatus |= kStatusWel;
      break;
    case kFlashWriteStatus:  // the data register into the status register; empties the FIFO
      if (writable) s.flashStatus = (uint8_t)(f.Peek(kFlashData) & kStatusProtect);
      if (s.flashFault != "fifo_stuck") s.fifoDirty = false;
      break;
    case kFlashReadStatus:  // bit 0 of the data register shows write in progress
      f.Poke(kFlashData, (f.Peek(kFlashData) & ~(uint32_t)kStatusWip) | (busy ? kStatusWip : 0));
      break;
    case kFlashRead:  // four bytes from the address into the data register
      if (!busy) f.Poke(kFlashData, ReadFlashWord(s, address));
      break;
    case kFlashProgram:  // programs one word from the data register; bits only go from 1 to 0
      if (writable && unprotected) {
        uint32_t data = f.Peek(kFlashData);
        address &= ~3u;
        for (uint32_t i = 0; i < 4; ++i) s.flash[(address + i) % kFlashBytes] &= (uint8_t)(data >> (8 * i));
        s.flashBusyUntil = f.NowNs() + kProgramNs;
        s.programs++;
      }
      if (writable) s.flashStatus &= ~kStatusWel;
      break;
    case kFlashSectorErase:  // the 64 KiB sector holding the address goes to 0xFF
      if (writable && unprotected) {
        uint32_t base = address & ~(kFlashSectorSize - 1) & (kFlashBytes - 1);
        memset(&s.flash[base], 0xFF, kFlashSectorSize);
        s.flashBusyUntil = f.NowNs() + kSectorEraseNs;
        s.sectorErases++;
      }
      if (writable) s.flashStatus &= ~kStatusWel;
      break;
    case kFlashChipErase:  // the whole part goes to 0xFF
      if (writable && unprotected) {
        std::fill(s.flash.begin(), s.flash.end(), 0xFF);
        s.flashBusyUntil = f.NowNs() + kChipEraseNs;
        s.chipErases++;
      }
      if (writable) s.flashStatus &= ~kStatusWel;
      break;
    default:
      break;
  }
}

// ------------------------------------------------------------ registers
std::vector<Register> Table() {
  std::vector<Register> t;
  t.push_back({.offset = kEepromCommand,
               .name = "EEPROM command",
               .selfClearing = kEepromRead | kEepromWrite,
               .onWrite = EepromCommand});
  t.push_back({.offset = kEepromData, .name = "EEPROM data"});
  t.push_back(
      {.offset = kFlashCommand, .name = "flash command", .onRead = FlashCommandRead, .onWrite = FlashCommandWrite});
  t.push_back({.offset = kFlashData, .name = "flash data"});
  t.push_back({.offset = kResetRegister, .name = "reset"});
  t.push_back({.offset = kQpDoorbell, .name = "queue-pair doorbell", .onWrite = [](Function &f, const Access &a) {
                 QueuePairDoorbell(f, a.value);
               }});
  t.push_back({.offset = kCqDoorbell, .name = "completion-queue doorbell", .onWrite = [](Function &f, const Access &a) {
                 CompletionQueueDoorbell(f, a.value);
               }});
  t.push_back({.offset = kIndirectAddress0, .name = "indirect address", .count = 8, .stride = kIndirectPairStride});
  // The data register of a pair reaches the indirect register its address
  // register names.
  t.push_back({.offset = kIndirectData0,
               .name = "indirect data",
               .onRead = [](Function &f, const Access &a) { return IndirectRead(f, f.Peek(a.offset - 4)); },
               .onWrite = [](Function &f, const Access &a) { IndirectWrite(f, f.Peek(a.offset - 4), a.value); },
               .count = 8,
               .stride = kIndirectPairStride});
  return t;
}

bool IsStatistic(uint32_t reg) {
  for (uint32_t function = 0; function < 2; ++function) {
    uint32_t b = FunctionBlock(function);
    if (reg >= b + stat::kTxGoodLow && reg <= b + stat::kRx188) return true;
  }
  return false;
}

void Attach(Function &f) {
  f.SetRegisterFileSize(kWindowSize);
  f.Declare(Table());
  State &s = StateOf(f);
  s.eeprom = KeyFlag("qp10g.eeprom_blank") ? std::vector<uint16_t>(kEepromWords, 0xFFFF) : DefaultEeprom();
  if (!KeyFlag("qp10g.flash_blank")) {
    static const uint8_t kHeader[16] = {0x55, 0xAA, 0x20, 0x00, 0x51, 0x50, 0x31, 0x30,
                                        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    memcpy(s.flash.data(), kHeader, sizeof(kHeader));
  }
  s.flashStatus = KeyFlag("qp10g.flash_protected") ? kStatusProtect : 0;
  s.controlFault = KeyText("fault.qp10g.control");
  s.flashFault = KeyText("fault.qp10g.flash");
  s.eepromStuck = KeyFlag("fault.qp10g.eeprom_stuck");
  s.eepromFailingWord = (uint32_t)KeyNumber("fault.qp10g.eeprom_word");
  s.mdioSilent = KeyFlag("fault.qp10g.mdio_silent");
  s.heartbeatStopped = KeyFlag("fault.qp10g.heartbeat_stopped");
  s.sendErrors = (uint32_t)KeyNumber("fault.qp10g.send_errors");
  s.link = KeyFlag("qp10g.link");
  s.wireLoop = KeyFlag("qp10g.wire_loop");
  s.hardwareReady = KeyFlag("qp10g.hardware_ready");
  UnitsAtPowerOn(f);
  s.fifoDirty = s.flashFault == "fifo_once" || s.flashFault == "fifo_stuck";
  s.phyFirmware = KeyFlag("qp10g.phy_firmware");
  uint32_t id = (uint32_t)KeyNumber("qp10g.phy_id");
  PhyPoke(f, 0, kMmdPma, 2, (uint16_t)(id >> 16));
  PhyPoke(f, 0, kMmdPma, 3, (uint16_t)id);
  f.SetDmaUses(DmaUses);
}

FamilyRegistrar registrar(
    {.name = "qp10g", .ids = {{kVendorId, kDeviceA}, {kVendorId, kDeviceB}}, .declare = Declare, .attach = Attach});

}  // namespace

State &StateOf(Function &f) { return f.State<State>(); }

uint32_t Section2Start(const std::vector<uint16_t> &eeprom) {
  uint32_t b = eeprom[0] & 0xFF, n = b & 0x7F;
  if (b & 0x80) n *= 2;
  uint32_t s1 = 4 * n + 1;
  uint16_t w = s1 + 1 < eeprom.size() ? eeprom[s1 + 1] : 0;
  return s1 + 4 * (w & 0xFFu) * ((w >> 8) + 1u);
}

uint16_t Section2Checksum(const std::vector<uint16_t> &eeprom, uint32_t s2) {
  uint16_t sum = 0;
  for (uint32_t i = 0; i < kChecksumWords && s2 + i < eeprom.size(); ++i) sum = (uint16_t)(sum + eeprom[s2 + i]);
  return sum;
}

std::vector<uint16_t> DefaultEeprom() {
  std::vector<uint16_t> w(kEepromWords, 0xFFFF);
  w[0] = (uint16_t)KeyNumber("qp10g.eeprom_word0");
  uint32_t b = w[0] & 0xFF, n = b & 0x7F;
  if (b & 0x80) n *= 2;
  uint32_t s1 = 4 * n + 1;
  // Sections of 16, 64, 16, 16 words and section 5 after them.
  Put16(w, s1 + kLengthWord, 0x0004);
  Put16(w, s1 + kSignatureWord, kSectionSignature[0]);
  uint32_t s2 = s1 + 16;
  for (uint32_t i = 0; i < 63; ++i) Put16(w, s2 + i, 0);
  Put16(w, s2 + kLengthWord, 0x0010);
  Put16(w, s2 + kSignatureWord, kSectionSignature[1]);
  uint64_t mac = KeyNumber("qp10g.mac");
  for (uint32_t i = 0; i < 3; ++i) Put16(w, s2 + kMacWord + i, (uint16_t)(mac >> (32 - 16 * i)));
  uint16_t type = (uint16_t)KeyNumber("qp10g.phy_type"), address = (uint16_t)KeyNumber("qp10g.phy_address");
  for (uint32_t i = 0; i < 2; ++i) {
    Put16(w, s2 + kPhyTypeWord + i, (uint16_t)(type << 8 | type));
    Put16(w, s2 + kPhyAddressWord + i, (uint16_t)(address << 8 | address));
  }
  if (s2 + kChecksumWords < w.size()) w[s2 + kChecksumWords] = Section2Checksum(w, s2);
  uint32_t s3 = s2 + 64, s4 = s3 + 16, s5 = s4 + 4 * (4 + 16 + 4 + 4);
  Put16(w, s3 + kLengthWord, 0x0004);
  Put16(w, s3 + kSignatureWord, kSectionSignature[2]);
  Put16(w, s4 + kLengthWord, 0x0004);
  Put16(w, s4 + kSignatureWord, kSectionSignature[3]);
  Put16(w, s5 + kSignatureWord, kSectionSignature[4]);
  return w;
}

uint32_t IndirectRead(Function &f, uint32_t reg) {
  State &s = StateOf(f);
  bool link = s.link;
  // The hardware reports itself ready for its set-up.
  if (reg == kHardwareReady) return s.hardwareReady ? kHardwareReadyValue : 0;
  // MAC link: all four lanes aligned, all lane bits of the status up.
  if (reg == kMacLinkControl0 || reg == kMacLinkControl1) return link ? kMacLinkControlMask : 0;
  if (reg == kMacLinkStatus0 || reg == kMacLinkStatus1) return link ? kMacLinkStatusMask : 0;
  auto it = s.indirect.find(reg);
  uint32_t value = it == s.indirect.end() ? 0 : it->second;
  // Statistics counters clear when read.
  if (IsStatistic(reg) && it != s.indirect.end()) s.indirect.erase(it);
  return value;
}

void IndirectWrite(Function &f, uint32_t reg, uint32_t value) {
  State &s = StateOf(f);
  uint32_t function = f.ids().function;
  if (reg == kMdioCommand) {
    MdioCommand(f, value);
    return;
  }
  // The MDIO done bit is cleared by writing 1.
  if (reg == kMdioDone) {
    s.indirect[reg] &= ~value;
    return;
  }
  s.indirect[reg] = value;
  if (reg == FunctionBlock(function) + kTransmitEnable) TransmitEnableWritten(f);
  // The function reset brings the unit enables back to their power-on
  // values; sends a queue pair holds then go out.
  if (reg == FunctionReset(function) && (value & kFunctionResetBit) != 0) {
    UnitsAtPowerOn(f);
    TransmitEnableWritten(f);
  }
  // The low half of the control context address comes last and starts
  // the control queue pair.
  if (reg == ControlContextLow(function)) ControlContextWritten(f);
}

}  // namespace qp10g
}  // namespace nic
}  // namespace sim
