// The 10-gigabit controllers, one model per generation on a common set of
// registers: the EEPROM control and read/write registers, the software and
// SW/FW semaphores, the firmware mode, the permanent address, the host
// interface and the physical function's mailbox.
#include <stdio.h>

#include "platform/sim/nic/tengig/analog.h"
#include "platform/sim/nic/tengig/bypass.h"
#include "platform/sim/nic/tengig/devices.h"
#include "platform/sim/nic/tengig/flash.h"
#include "platform/sim/nic/tengig/flow_table.h"
#include "platform/sim/nic/tengig/ipsec.h"
#include "platform/sim/nic/tengig/phy.h"
#include "platform/sim/nic/tengig/shadow.h"
#include "platform/sim/nic/tengig/tengig.h"
#include "platform/sim/nic/tengig/vf.h"
#include "platform/sim/nic/tengig/timesync.h"

namespace sim::nic::tengig {
namespace {

constexpr uint64_t kEepromWordNs = 2'000;  // a register-driven word takes 2 us
constexpr uint64_t kConfigCycleNs = 1'000;  // one configuration cycle on the bus
constexpr uint32_t kMostWords8Bit = 256;
constexpr uint32_t kWindowBytes = 0x20000;
constexpr uint32_t kWindowBytesCundo = 0x40000;
constexpr uint32_t kLinkUp10G = (1u << 30) | (3u << 28);
constexpr uint32_t kFlashPresentCundo = 1u << 2;
constexpr uint32_t kFlashPresentHamli = 1u << 8;

uint32_t Log2(uint32_t value) {
  uint32_t n = 0;
  while ((1u << (n + 1)) <= value) ++n;
  return n;
}

void Declare() {
  DeclareKey("tengig.eeprom_words", KeyType::Number, "512",
             "10-gigabit EEPROM size in 16-bit words (a power of two, 64 to 32768)");
  LimitKey("tengig.eeprom_words", 64, 32768);
  CheckKey("tengig.eeprom_words", [](const std::string &value) -> const char * {
    uint64_t n = 0;
    return ParseNumber(value, &n) && (n & (n - 1)) == 0 ? nullptr : "is not a power of two";
  });
  DeclareKey("tengig.eeprom_address_bits", KeyType::Number, "16",
             "address bits the 10-gigabit SPI EEPROM takes: 8 (ninth bit in the opcode) or 16");
  CheckKey("tengig.eeprom_address_bits", [](const std::string &value) -> const char * {
    return value == "8" || value == "16" ? nullptr : "is not 8 or 16";
  });
  DeclareKey("tengig.eeprom_page_words", KeyType::Number, "16",
             "write page of the 10-gigabit SPI EEPROM in words (a burst wraps within it)");
  LimitKey("tengig.eeprom_page_words", 1, 128);
  CheckKey("tengig.eeprom_page_words", [](const std::string &value) -> const char * {
    uint64_t n = 0;
    return ParseNumber(value, &n) && (n & (n - 1)) == 0 ? nullptr : "is not a power of two";
  });
  DeclareKey("tengig.eeprom_registers", KeyType::Flag, "yes",
             "the 10-gigabit controller reads its EEPROM through the read register (EEC bit 8)");
  DeclareKey("tengig.mac", KeyType::Number, "0x001B21AABB00",
             "permanent MAC address of function 0 (others add their function number)");
  // Function 7's address, this plus 7, must still be 48 bits.
  LimitKey("tengig.mac", 0, 0xFFFFFFFFFFFFull - 7);
  DeclareKey("tengig.firmware_mode", KeyType::Number, "0", "10-gigabit firmware mode register (0x10148)");
  LimitKey("tengig.firmware_mode", 0, 0xFFFFFFFF);
  DeclareKey("tengig.register_test_fixed", KeyType::Flag, "no",
             "register 0x5010 of the 10-gigabit controllers ignores writes");
  DeclareKey("fault.tengig.eeprom_grant", KeyType::Flag, "no",
             "the 10-gigabit EEPROM control never grants the pins to software");
  DeclareKey("fault.tengig.eeprom_word", KeyType::Number, "0x10000",
             "a 10-gigabit EEPROM read or write that acts on this word (EERD, EEWR: their word modulo the "
             "size; a flash software write of its two bytes in the shadow RAM) never reports done and changes "
             "nothing; an SPI write the part takes whose bytes, as they wrap inside the write page and the part, "
             "land on it leaves the part busy for ever, one the part does not take leaves nothing busy; a word "
             "at or past the size fails nothing (0x10000: none)");
  LimitKey("fault.tengig.eeprom_word", 0, 0x10000);
  DeclareKey("fault.tengig.firmware_holds", KeyType::Number, "0",
             "SW/FW resource bits the 10-gigabit firmware holds (its bits are the resource mask << 5)");
  LimitKey("fault.tengig.firmware_holds", 0, 0xFFFFFFFF);
  DeclareKey("fault.tengig.queue_stays_on", KeyType::Flag, "no",
             "a 10-gigabit transmit or receive queue, once enabled, never turns off");
  DeclareKey("fault.tengig.host_interface", KeyType::Text, "",
             "10-gigabit host interface fault: disabled, silent (command never completes) or nostatus");
  CheckKey("fault.tengig.host_interface", [](const std::string &value) -> const char * {
    return value.empty() || value == "disabled" || value == "silent" || value == "nostatus"
               ? nullptr
               : "is not disabled, silent or nostatus";
  });
  DeclarePhyKeys();
  DeclareShadowKeys();
  DeclareGenerationKeys();
  DeclareFlashKeys();
  DeclareBackplaneKeys();
  DeclareFlowTableKeys();
  DeclareIpsecKeys();
  DeclareBypassKeys();
}

void AttachGeneration(Function &f, Generation generation) {
  State &s = f.State<State>();
  s.generation = generation;
  const uint32_t words = (uint32_t)KeyNumber("tengig.eeprom_words");
  s.eeprom.assign(words, 0xFFFF);
  s.addressBits = (uint32_t)KeyNumber("tengig.eeprom_address_bits");
  s.pageBytes = 2 * (uint32_t)KeyNumber("tengig.eeprom_page_words");
  // A part larger than its address reaches, or smaller than its write page,
  // is made by no one: the driver's size trial goes wrong on it and writes
  // land on other words or on none.
  if (s.addressBits == 8 && words > kMostWords8Bit)
    RefuseKeys({"tengig.eeprom_words", "tengig.eeprom_address_bits"},
               std::to_string(words) + " words do not fit an SPI EEPROM with 8 address bits (the ninth in the " +
                   "opcode), which reach " + std::to_string(kMostWords8Bit) + " words");
  else if (s.pageBytes / 2 > words)
    RefuseKeys({"tengig.eeprom_page_words", "tengig.eeprom_words"},
               "a write page of " + std::to_string(s.pageBytes / 2) + " words does not fit a part of " +
                   std::to_string(words) + " words");
  s.grantAccess = !KeyFlag("fault.tengig.eeprom_grant");
  s.failingWord = (uint32_t)KeyNumber("fault.tengig.eeprom_word");
  AttachSpiEeprom(f);
  s.hostFault = KeyText("fault.tengig.host_interface");
  MakeImageValid(f);

  const bool cundo = generation == Generation::Cundo;
  f.SetRegisterFileSize(cundo ? kWindowBytesCundo : kWindowBytes);

  uint32_t eec = (Log2(words) - 6) << kEecSizeShift;
  if (KeyFlag("tengig.eeprom_registers")) eec |= kEecPres;
  if (s.addressBits == 16) eec |= kEecAddrSize;
  const uint32_t eecFixed =
      kEecGnt | kEecDo | kEecPres | kEecAddrSize | (0xFu << kEecSizeShift) | kEecFludone | kEecSec1Valid;

  const uint64_t mac = KeyNumber("tengig.mac") + f.ids().function;
  const uint32_t ral = (uint32_t)(mac >> 40 & 0xFF) | (uint32_t)(mac >> 32 & 0xFF) << 8 |
                       (uint32_t)(mac >> 24 & 0xFF) << 16 | (uint32_t)(mac >> 16 & 0xFF) << 24;
  const uint32_t rah = (uint32_t)(mac >> 8 & 0xFF) | (uint32_t)(mac & 0xFF) << 8 | kRahValid;

  uint32_t flashRegister = cundo ? kFlaCundo : kFlaHamli;
  uint32_t flashPresent = cundo ? kFlashPresentCundo : kFlashPresentHamli;

  f.Declare({
      // The function's LAN id is its PCI function number.
      {.offset = kStatus, .name = "STATUS", .reset = (uint32_t)f.ids().function << kStatusLanIdShift,
       .readOnly = 0xFFFFFFFFu},
      {.offset = kEec,
       .name = "EEC",
       .reset = eec,
       .readOnly = eecFixed,
       // The request bit asks for the pins; the grant follows unless the
       // hardware keeps them. Pins move only while granted.
       .onWrite =
           [](Function &fn, const Access &a) {
             State &st = fn.State<State>();
             if ((a.value & kEecReq) != 0 && st.grantAccess)
               fn.SetBits(kEec, kEecGnt);
             else
               fn.ClearBits(kEec, kEecGnt);
             if ((fn.Peek(kEec) & kEecGnt) != 0) SpiPinsWritten(fn, a.value);
             if (fn.State<State>().generation >= Generation::Bolsk) ShadowEecWritten(fn, a.value);
           }},
      {.offset = kEerd,
       .name = "EERD",
       .readOnly = kEeDone | 0xFFFF0000u,
       .selfClearing = kEeStart,
       // Start reads the word at bits 15:2 into bits 31:16, then sets done.
       .onWrite =
           [](Function &fn, const Access &a) {
             if ((a.value & kEeStart) == 0) return;
             fn.ClearBits(kEerd, kEeDone);
             uint32_t word = (a.value & 0xFFFC) >> kEeAddrShift;
             if (FailsWord(fn, word)) return;  // never done
             fn.After(kEepromWordNs, [&fn, word] {
               uint32_t data = EepromWord(fn, word);
               fn.Poke(kEerd, (fn.Peek(kEerd) & 0xFFFCu) | kEeDone | data << kEeDataShift);
             });
           }},
      {.offset = kEewr,
       .name = "EEWR",
       .reset = kEeDone,
       .readOnly = kEeDone,
       .selfClearing = kEeStart,
       // Start writes bits 31:16 to the word at bits 15:2, then sets done.
       .onWrite =
           [](Function &fn, const Access &a) {
             if ((a.value & kEeStart) == 0) return;
             fn.ClearBits(kEewr, kEeDone);
             uint32_t word = (a.value & 0xFFFC) >> kEeAddrShift;
             uint16_t data = (uint16_t)(a.value >> kEeDataShift);
             if (FailsWord(fn, word)) return;  // never done, nothing written
             fn.After(kEepromWordNs, [&fn, word, data] {
               SetEepromWord(fn, word, data);
               fn.SetBits(kEewr, kEeDone);
             });
           }},
      // A read that finds SMBI clear takes it for the reader.
      {.offset = kSwsm,
       .name = "SWSM",
       .onRead =
           [](Function &fn, const Access &a) {
             uint32_t value = fn.Peek(a.offset);
             if ((value & kSwsmSmbi) == 0) fn.SetBits(a.offset, kSwsmSmbi);
             return value;
           }},
      {.offset = kSwFwSync, .name = "SW_FW_SYNC", .reset = (uint32_t)KeyNumber("fault.tengig.firmware_holds"),
       .readOnly = 0xFFFFFFE0u & (uint32_t)KeyNumber("fault.tengig.firmware_holds")},
      {.offset = kFwsm, .name = "FWSM", .reset = (uint32_t)KeyNumber("tengig.firmware_mode"),
       .readOnly = 0xFFFFFFFFu},
      {.offset = flashRegister, .name = "FLA", .reset = flashPresent, .readOnly = flashPresent},
      {.offset = kRal0, .name = "RAL0", .reset = ral},
      {.offset = kRah0, .name = "RAH0", .reset = rah},
      {.offset = kLinks, .name = "LINKS", .reset = kLinkUp10G, .readOnly = 0xFFFFFFFFu},
      {.offset = kRegisterTest, .name = "REGTEST",
       .readOnly = KeyFlag("tengig.register_test_fixed") ? 0xFFFFFFFFu : 0u},
  });
  // Registers through the memory BAR, and through the I/O BAR's
  // address/data pair.
  AddRegisterBars(f);
  f.AddBar({.index = 2, .kind = BarKind::Io, .size = 0x20});
  // From the third generation on, the registers also answer through an
  // address/data pair in configuration space, for when no BAR is mapped;
  // the first two generations have no such pair. Each configuration cycle
  // takes its time on the bus: a word read started through the pair is
  // done by the time the software reads the read register back through it.
  if (generation >= Generation::Bolsk)
    f.CsrConfigWindow(kCsrWindowAddress, kCsrWindowData, kCsrWindowEnable, kConfigCycleNs);
  AttachHostInterface(f);
  AttachConfiguration(f);
  AttachPhy(f);
  AttachGenerationRegisters(f, generation == Generation::Gorsi);
  if (generation >= Generation::Bolsk) AttachShadowRam(f, cundo);
  if (generation != Generation::Gorsi) AttachMailbox(f);
  if (generation != Generation::Gorsi) AttachVirtualFunctions(f);
  AttachFlash(f);
  AttachBackplane(f);
  AttachDatapath(f);
  if (generation == Generation::Hamli) AttachFlowTable(f);
  if (generation != Generation::Gorsi) AttachTimeSync(f);
  if (generation != Generation::Gorsi) AttachIpsec(f);
  // Virtual functions of the generation's own device id (nic.N.sriov
  // changes them).
  const DeviceDefaults *defaults = DefaultsOf(f.ids().deviceId);
  if (defaults != nullptr && defaults->vfDevice != 0)
    f.AddSriov({.totalVfs = kDefaultVfs, .vfDevice = defaults->vfDevice, .firstOffset = kVfFirstOffset, .stride = kVfStride});
  // The bypass boards carry a bypass controller on the pins.
  if (f.ids().deviceId == 0x155C || f.ids().deviceId == 0x155D) AttachBypass(f, generation == Generation::Hamli);
}

void AttachGorsi(Function &f) { AttachGeneration(f, Generation::Gorsi); }
void AttachHamli(Function &f) { AttachGeneration(f, Generation::Hamli); }
void AttachBolsk(Function &f) { AttachGeneration(f, Generation::Bolsk); }
void AttachCundo(Function &f) { AttachGeneration(f, Generation::Cundo); }

std::vector<Match> Ids(Generation generation) {
  std::vector<Match> ids;
  for (const DeviceDefaults &row : kDevices)
    if (row.generation == generation) ids.push_back({0x8086, row.device});
  return ids;
}

FamilyRegistrar gorsi({.name = "tengig-gorsi", .ids = Ids(Generation::Gorsi), .declare = Declare, .attach = AttachGorsi});
FamilyRegistrar hamli({.name = "tengig-hamli", .ids = Ids(Generation::Hamli), .attach = AttachHamli});
FamilyRegistrar bolsk({.name = "tengig-bolsk", .ids = Ids(Generation::Bolsk), .attach = AttachBolsk});
FamilyRegistrar cundo({.name = "tengig-cundo", .ids = Ids(Generation::Cundo), .attach = AttachCundo});

}  // namespace

State &StateOf(Function &f) { return f.State<State>(); }

uint16_t EepromWord(Function &f, uint32_t word) {
  const std::vector<uint16_t> &e = f.State<State>().eeprom;
  return e[word % e.size()];
}

void SetEepromWord(Function &f, uint32_t word, uint16_t value) {
  std::vector<uint16_t> &e = f.State<State>().eeprom;
  e[word % e.size()] = value;
}

bool FailsWord(Function &f, uint32_t word) {
  const State &s = f.State<State>();
  return word % s.eeprom.size() == s.failingWord;
}

void MakeImageValid(Function &f) {
  const uint32_t words = (uint32_t)f.State<State>().eeprom.size();
  uint16_t sum = 0;
  for (uint32_t w = 0; w < 0x3F; ++w) sum = (uint16_t)(sum + EepromWord(f, w));
  for (uint32_t p = 3; p <= 14; ++p) {
    uint16_t pointer = EepromWord(f, p);
    if (pointer == 0 || pointer == 0xFFFF || pointer >= words) continue;
    uint16_t length = EepromWord(f, pointer);
    if (length == 0 || length == 0xFFFF) continue;
    for (uint32_t w = pointer + 1u; w <= (uint32_t)pointer + length && w < words; ++w)
      sum = (uint16_t)(sum + EepromWord(f, w));
  }
  SetEepromWord(f, 0x3F, (uint16_t)(0xBABA - sum));
}

}  // namespace sim::nic::tengig
