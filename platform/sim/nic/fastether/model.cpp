// The 10/100 adapters as hardware: a 32-byte register set (memory BAR 0 and
// I/O BAR 1) with the system control block, a command unit and a receive
// unit that follow 32-bit links through blocks in host memory, a
// management-bus PHY, a Microwire EEPROM bit by bit, a statistics dump and a
// byte-wide parallel flash behind memory BAR 2. Frames the command unit
// sends come back to the receive unit in MAC or PHY loopback; otherwise they
// go to the wire and are kept for the tests.
//
// Hosted C++: the standard library is fine here.
#include "platform/sim/log.h"
#include "platform/sim/nic/fastether/model.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "platform/sim/nic/buses.h"
#include "platform/sim/nic/fastether/registers.h"

namespace sim {
namespace nic {
namespace fastether {
namespace {

constexpr uint32_t kRegisterFile = 32;
constexpr uint64_t kCsrBarSize = 0x1000;
constexpr uint64_t kIoBarSize = 0x40;
constexpr uint64_t kFlashBarSize = 0x100000;
constexpr uint32_t kMaxBlocks = 4096;  // a command list longer than this is a loop
constexpr uint64_t kResumeLateNs = 20'000;

// Register offsets of the dwords and the byte lanes inside them.
constexpr uint32_t kScb = 0x00, kPointer = 0x04, kPort = 0x08, kControls = 0x0C, kMdi = 0x10, kLinkChange = 0x18,
                   kGeneral = 0x1C;
constexpr uint32_t kCommandShift = 16, kMaskShift = 24, kEepromShift = 16;
constexpr uint32_t kCommandLane = 0x00FF0000u, kStatusLane = 0x000000FFu, kEepromLane = 0x00FF0000u;
constexpr uint32_t kCuSuspended = 0x40, kCuActive = 0x80;
constexpr uint32_t kRuReady = 0x10, kRuNoResources = 0x08;
constexpr uint16_t kStatusOk = 0x2000;
constexpr uint32_t kEepromWriteNs = 2 * 1000 * 1000;  // a word programs in 2 ms
constexpr uint32_t kGeneralStatusLane = 0x0000FF00u;

enum class Cu { Idle, Suspended, Active };
enum class Ru { Idle, Ready, NoResources };

// Default PHY: an ordinary clause-22 PHY, link partner offering every
// ability with pause.
constexpr uint16_t kPhyControlDefault = 0x3100;
constexpr uint16_t kPhyStatusAbilities = 0x7809;
constexpr uint16_t kAdvertiseDefault = 0x01E1;

struct Chip {
  // Command and receive units.
  Cu cu = Cu::Idle;
  Ru ru = Ru::Idle;
  uint32_t cuBlock = 0, ruDescriptor = 0, dumpAddress = 0;
  bool dumpLoaded = false;
  uint8_t config[32] = {};
  uint32_t configCount = 0;  // bytes the last configure command carried
  uint8_t mac[6] = {};
  uint32_t counters[16] = {};
  // PHY.
  uint16_t phy[32] = {};
  uint32_t phyAddress = 1;
  bool fiber = false;
  uint32_t phyId = 0;
  bool partner = true;
  uint16_t partnerAbility = 0;
  bool link = false;
  // EEPROM.
  std::vector<uint16_t> eeprom;
  std::unique_ptr<MicrowireEeprom> part;
  bool selected = false, clock = false;  // the lines as last driven
  // Fault: this word's cell fails (0x10000: none). A read command of it
  // clocks out all ones after the dummy zero; a write of it never reports
  // ready while the part stays selected, and chip select falling drops it
  // with the word unchanged.
  uint32_t failingWord = 0x10000;
  bool commandTaken = false;  // in this selection
  uint32_t commandOpcode = 0, commandAddress = 0;
  uint32_t bitsSinceCommand = 0;  // rising clocks after it
  bool failedWrite = false;       // that write's cycle is running now
  // Flash.
  std::vector<uint8_t> flash;
  uint16_t flashId = 0;
  int unlock = 0;
  bool idMode = false, programArmed = false, eraseArmed = false;
  // Faults.
  bool scbStuck = false;
  bool stopIgnored = false;  // the units run on through their stop
  bool resetIgnored = false; // and through a selective reset
  bool resumeLate = false;   // a resume is taken up only a while after its command
  bool resumePending = false;  // one taken but not yet taken up
  bool restartRefused = false;  // an aborted receive unit takes no start until a reset
  bool ruAborted = false;       // the receive unit was aborted since the last reset
  // What went out on the wire.
  std::vector<std::vector<uint8_t>> sent;
};

Chip &C(Function &f) { return f.State<Chip>(); }

uint16_t Get16(const uint8_t *b) { return (uint16_t)(b[0] | b[1] << 8); }
uint32_t Get32(const uint8_t *b) { return (uint32_t)(b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24); }
void Put16(uint8_t *b, uint16_t v) { b[0] = (uint8_t)v, b[1] = (uint8_t)(v >> 8); }
void Put32(uint8_t *b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = (uint8_t)(v >> (8 * i));
}

bool Dma(Function &f, uint32_t address, void *data, size_t length, bool write) {
  if (!f.BusMaster()) return false;  // a function without bus mastering reaches no memory
  return write ? f.DmaWrite(address, data, length) : f.DmaRead(address, data, length);
}

// A unit about to work on length bytes at address (a block it was started
// or resumed on or linked to, a frame descriptor, the dump area): memory
// the software does not hold is noted, and the unit goes no further.
bool Held(Function &f, const char *what, uint32_t address, size_t length) {
  return !f.BusMaster() || f.CheckDmaTarget(what, address, length);
}

constexpr const char *kCuBlock = "command unit's block";
constexpr const char *kRuDescriptor = "receive unit's frame descriptor";
constexpr const char *kDumpArea = "statistics dump area";

// ------------------------------------------------------------ PHY
uint16_t SpeedCode(const Chip &c) {
  if (c.fiber) return 3;  // the fiber PHY runs 100 Mb/s full duplex only
  uint16_t control = c.phy[kDembyPhyControl];
  if ((control & kDembyPhyControlAutoNeg) == 0)
    return (uint16_t)(((control & kDembyPhyControlSpeed100) ? 2 : 0) + ((control & kDembyPhyControlFullDuplex) ? 1 : 0));
  // Auto-negotiation resolves to the best ability both sides offer.
  uint16_t common = c.phy[kDembyPhyAdvertise] & c.partnerAbility;
  if (common & kDembyPhyAdvertise100Full) return 3;
  if (common & kDembyPhyAdvertise100Half) return 2;
  if (common & kDembyPhyAdvertise10Full) return 1;
  return 0;
}

void UpdateLink(Function &f) {
  Chip &c = C(f);
  uint16_t control = c.phy[kDembyPhyControl];
  bool up;
  if (control & kDembyPhyControlLoopback)
    up = true;  // the PHY loops its own transmitter back: a link to itself
  else if (!c.partner || (control & kDembyPhyControlIsolate))
    up = false;
  else if (control & kDembyPhyControlAutoNeg)
    up = (c.phy[kDembyPhyAdvertise] & c.partnerAbility & kDembyPhyAdvertiseAbilities) != 0;
  else
    up = true;
  if (up != c.link) f.SetBits(kLinkChange, kDembyLinkChanged);
  c.link = up;
}

void ResetPhy(Chip &c) {
  uint32_t id = c.phyId;
  memset(c.phy, 0, sizeof(c.phy));
  c.phy[kDembyPhyControl] = kPhyControlDefault;
  c.phy[kDembyPhyId1] = (uint16_t)(id >> 16);
  c.phy[kDembyPhyId2] = (uint16_t)id;
  c.phy[kDembyPhyAdvertise] = kAdvertiseDefault;
}

uint16_t PhyRead(Function &f, uint32_t reg) {
  Chip &c = C(f);
  UpdateLink(f);
  bool autoNeg = (c.phy[kDembyPhyControl] & kDembyPhyControlAutoNeg) != 0;
  switch (reg) {
    case kDembyPhyStatus:
      return (uint16_t)(kPhyStatusAbilities | (c.link ? kDembyPhyStatusLink : 0) |
                        (c.link && autoNeg ? kDembyPhyStatusAutoNegDone : 0));
    case kDembyPhyPartner:
      return c.link ? c.partnerAbility : 0;
    case kDembyPhyLinkSpeed:
      return (uint16_t)((c.phy[reg] & ~kDembyPhyLinkSpeedMask) | SpeedCode(c));
    case kDembyPhySpecialStatus:
      return (uint16_t)((c.link ? kDembyPhySpecialLink : 0) | SpeedCode(c) << kDembyPhySpecialSpeedShift);
    default:
      return c.phy[reg];
  }
}

void PhyWrite(Function &f, uint32_t reg, uint16_t value) {
  Chip &c = C(f);
  if (reg == kDembyPhyStatus || reg == kDembyPhyId1 || reg == kDembyPhyId2 || reg == kDembyPhyPartner) return;
  if (reg == kDembyPhyControl && (value & kDembyPhyControlReset)) {
    // Reset brings the control register back (the write's other bits land);
    // the advertisement and vendor registers keep their values.
    c.phy[reg] = (uint16_t)(value & ~kDembyPhyControlReset);
  } else if (reg == kDembyPhyControl) {
    c.phy[reg] = (uint16_t)(value & ~kDembyPhyControlRestart);  // restart clears itself
  } else {
    c.phy[reg] = value;
  }
  UpdateLink(f);
}

void MdiWrite(Function &f, const Access &a) {
  Chip &c = C(f);
  uint32_t v = a.value;
  uint32_t phy = (v >> kDembyMdiPhyShift) & kDembyMdiPhyMask;
  uint32_t reg = (v >> kDembyMdiRegisterShift) & kDembyMdiRegisterMask;
  uint32_t op = v & kDembyMdiOpMask;
  uint16_t data = 0xFFFF;  // nobody answers at another address
  if (phy == c.phyAddress) {
    if (op == kDembyMdiOpWrite) {
      PhyWrite(f, reg, (uint16_t)v);
      data = (uint16_t)v;
    } else if (op == kDembyMdiOpRead) {
      data = PhyRead(f, reg);
    }
  }
  f.Poke(kMdi, (v & ~(kDembyMdiDataMask | kDembyMdiReady)) | data | kDembyMdiReady);
}

// ------------------------------------------------------------ receive unit
// The frame descriptors a receive unit ready on first may fill, in order:
// first and those along the links up to the end of the list (or round to
// first again). Each goes to visit with its address and length, header and
// data; one whose header cannot be read goes with the header's length and
// ends the walk, as does visit answering false.
template <typename Visit>
void WalkReceiveList(Function &f, uint32_t first, Visit visit) {
  uint32_t address = first;
  for (uint32_t n = 0; n < kMaxBlocks; ++n) {
    uint8_t header[16];
    if (!f.DmaRead(address, header, sizeof(header))) {
      visit(address, kDembyRfdDataOffset);
      return;
    }
    uint32_t size = Get16(header + kDembyRfdSizeOffset) & kDembyRfdCountMask;
    if (!visit(address, kDembyRfdDataOffset + size)) return;
    if (Get16(header + kDembyRfdCommandOffset) & kDembyRfdEndOfList) return;
    address = Get32(header + kDembyRfdLinkOffset);
    if (address == first) return;
  }
}

// A receive unit started on a list goes on along its links as frames come
// in, with no further word from the software: a descriptor on the way that
// is not the software's is noted at the start (the unit still takes the
// ones before it).
void CheckReceiveList(Function &f) {
  if (!f.BusMaster()) return;
  WalkReceiveList(f, C(f).ruDescriptor, [&f](uint32_t address, uint32_t length) {
    return f.CheckDmaTarget(kRuDescriptor, address, length);
  });
}

void Receive(Function &f, const std::vector<uint8_t> &frame) {
  Chip &c = C(f);
  if (c.ru != Ru::Ready) {
    ++c.counters[12];  // resource errors: no descriptor to take it
    return;
  }
  uint8_t header[16];
  if (!Held(f, kRuDescriptor, c.ruDescriptor, sizeof(header)) ||
      !Dma(f, c.ruDescriptor, header, sizeof(header), false)) {
    c.ru = Ru::Idle;
    return;
  }
  uint16_t size = Get16(header + kDembyRfdSizeOffset) & kDembyRfdCountMask;
  uint32_t n = frame.size() < size ? (uint32_t)frame.size() : size;
  if (!Held(f, kRuDescriptor, c.ruDescriptor, kDembyRfdDataOffset + n)) {
    c.ru = Ru::Idle;
    return;
  }
  Dma(f, c.ruDescriptor + kDembyRfdDataOffset, (void *)frame.data(), n, true);
  Put16(header + kDembyRfdCountOffset, (uint16_t)(n | kDembyRfdEndOfFrame | kDembyRfdCountValid));
  Put16(header + kDembyRfdStatusOffset, (uint16_t)(kDembyRfdComplete | kStatusOk));
  Dma(f, c.ruDescriptor, header, sizeof(header), true);
  ++c.counters[9];
  // The end-of-list descriptor is the last the unit may fill.
  if (Get16(header + kDembyRfdCommandOffset) & kDembyRfdEndOfList)
    c.ru = Ru::NoResources;
  else
    c.ruDescriptor = Get32(header + kDembyRfdLinkOffset);
}

// ------------------------------------------------------------ command unit
bool Loopback(const Chip &c) {
  return (c.config[kDembyConfigLoopbackByte] & kDembyConfigLoopbackMask) != 0 ||
         (c.phy[kDembyPhyControl] & kDembyPhyControlLoopback) != 0;
}

void Transmit(Function &f, uint32_t block) {
  Chip &c = C(f);
  uint8_t header[16];
  if (!Dma(f, block, header, sizeof(header), false)) return;
  uint16_t count = Get16(header + kDembyTxCountOffset) & kDembyTxCountMask;
  if (count > kDembyCbSize - kDembyTxDataOffset) count = (uint16_t)(kDembyCbSize - kDembyTxDataOffset);
  std::vector<uint8_t> frame(count);
  Dma(f, block + kDembyTxDataOffset, frame.data(), count, false);
  ++c.counters[0];
  if (Loopback(c))
    Receive(f, frame);
  else if (c.link)
    AppendToLog(c.sent, frame);
  else
    ++c.counters[4];  // lost carrier
}

// Executes from cuBlock until a block tells the unit to suspend or stop.
void RunCommandUnit(Function &f) {
  Chip &c = C(f);
  c.cu = Cu::Active;
  for (uint32_t n = 0; n < kMaxBlocks; ++n) {
    uint8_t header[16];
    if (!Held(f, kCuBlock, c.cuBlock, kDembyCbSize) || !Dma(f, c.cuBlock, header, sizeof(header), false)) {
      c.cu = Cu::Idle;
      return;
    }
    uint16_t command = Get16(header + kDembyCbCommandOffset);
    switch (command & kDembyCbCodeMask) {
      case kDembyCbIaSetup:
        Dma(f, c.cuBlock + kDembyCbParameterOffset, c.mac, sizeof(c.mac), false);
        break;
      case kDembyCbConfigure: {
        uint8_t first = 0;
        Dma(f, c.cuBlock + kDembyCbParameterOffset, &first, 1, false);
        c.configCount = first & kDembyConfigCountMask;
        if (c.configCount > sizeof(c.config)) c.configCount = sizeof(c.config);
        Dma(f, c.cuBlock + kDembyCbParameterOffset, c.config, c.configCount, false);
        break;
      }
      case kDembyCbTransmit:
        Transmit(f, c.cuBlock);
        break;
      default:
        break;
    }
    // A unit that ignores its stop stays active on the end-of-list block
    // and never finishes it.
    if ((command & kDembyCbEndOfList) && c.stopIgnored) return;
    Put16(header + kDembyCbStatusOffset, (uint16_t)(kDembyCbComplete | kStatusOk));
    Dma(f, c.cuBlock, header, 2, true);
    if (command & kDembyCbEndOfList) {
      c.cu = Cu::Idle;
      return;
    }
    if (command & kDembyCbSuspend) {
      c.cu = Cu::Suspended;
      return;
    }
    c.cuBlock = Get32(header + kDembyCbLinkOffset);
  }
  c.cu = Cu::Idle;
}

// What the units may still reach: a ready receive unit fills the frame
// descriptor it holds (the one it was started on or has moved to) and the
// ones along their links up to the end of the list; a command unit that is
// active works on the block it holds. One suspended there reads that
// block's link again only at a resume, which names no address and is
// checked when it comes (the block may have been given back meanwhile; the
// fault is the resume, not the giving back). An idle unit, or a receive
// unit out of resources, reaches memory again only when a start names where.
void DmaUses(Function &f, std::vector<DmaUse> &uses) {
  Chip &c = C(f);
  if (c.ru == Ru::Ready)
    WalkReceiveList(f, c.ruDescriptor, [&uses](uint32_t address, uint32_t length) {
      uses.push_back({address, length, kRuDescriptor});
      return true;
    });
  if (c.cu == Cu::Active) uses.push_back({c.cuBlock, kDembyCbSize, "active command unit's block"});
}

void DumpCounters(Function &f) {
  Chip &c = C(f);
  if (!c.dumpLoaded) return;
  uint8_t dump[kDembyStatsDoneOffset + 4];
  if (!Held(f, kDumpArea, c.dumpAddress, sizeof(dump))) return;
  for (uint32_t i = 0; i < 16; ++i) Put32(dump + 4 * i, c.counters[i]);
  Put32(dump + kDembyStatsDoneOffset, kDembyStatsDone);
  if (Dma(f, c.dumpAddress, dump, sizeof(dump), true)) memset(c.counters, 0, sizeof(c.counters));
}

// A suspended unit goes on with the block its last one links to, read from
// that block: one given back while the unit waited is noted here, and the
// unit goes no further.
void Resume(Function &f) {
  Chip &c = C(f);
  if (c.cu != Cu::Suspended) return;
  uint8_t link[4];
  if (!Held(f, kCuBlock, c.cuBlock, kDembyCbSize)) {
    c.cu = Cu::Idle;
  } else if (Dma(f, c.cuBlock + kDembyCbLinkOffset, link, sizeof(link), false)) {
    c.cuBlock = Get32(link);
    RunCommandUnit(f);
  }
}

void ScbCommand(Function &f, uint8_t command) {
  Chip &c = C(f);
  uint32_t pointer = f.Peek(kPointer);
  // Unit commands are taken up in order: a resume still pending goes first.
  if (c.resumePending && (command & kDembyCuCommandMask) != 0 && (command & kDembyCuCommandMask) != kDembyCuResume) {
    c.resumePending = false;
    Resume(f);
  }
  switch (command & kDembyCuCommandMask) {
    case kDembyCuStart:
      c.cuBlock = pointer;
      RunCommandUnit(f);
      break;
    case kDembyCuResume:
      // A late unit takes up one resume for all given before it.
      if (!c.resumeLate) {
        Resume(f);
      } else if (!c.resumePending) {
        c.resumePending = true;
        f.After(kResumeLateNs, [&f] {
          if (!C(f).resumePending) return;  // taken up already, or reset away
          C(f).resumePending = false;
          Resume(f);
        });
      }
      break;
    case kDembyCuLoadDumpAddress:
      c.dumpAddress = pointer;
      c.dumpLoaded = true;
      break;
    case kDembyCuDumpReset:
      DumpCounters(f);
      break;
    default:
      break;
  }
  switch (command & kDembyRuCommandMask) {
    case kDembyRuStart:
      if (c.restartRefused && c.ruAborted) break;
      c.ruDescriptor = pointer;
      c.ru = Held(f, kRuDescriptor, pointer, kDembyRfdDataOffset) ? Ru::Ready : Ru::Idle;
      if (c.ru == Ru::Ready) CheckReceiveList(f);
      break;
    case kDembyRuAbort:
      if (!c.stopIgnored) c.ru = Ru::Idle;
      c.ruAborted = true;
      break;
    default:
      break;
  }
}

uint32_t ScbRead(Function &f, const Access &) {
  Chip &c = C(f);
  uint32_t status = (c.cu == Cu::Suspended ? kCuSuspended : c.cu == Cu::Active ? kCuActive : 0) |
                    (c.ru == Ru::Ready ? kRuReady : c.ru == Ru::NoResources ? kRuNoResources : 0);
  return (f.Peek(kScb) & ~kStatusLane) | status;
}

void ScbWrite(Function &f, const Access &a) {
  if ((a.mask & kCommandLane) == 0) return;
  uint8_t command = (uint8_t)(a.value >> kCommandShift);
  if (command == 0) return;
  // A stuck control block never takes the command: the byte stays set.
  if (C(f).scbStuck) {
    f.HoldBits(kScb, kCommandLane, UINT64_MAX / 2);
    return;
  }
  ScbCommand(f, command);
}

void PortWrite(Function &f, const Access &a) {
  Chip &c = C(f);
  // A hung controller: only a software reset reaches its units.
  if (c.resetIgnored && a.value != kDembyPortSoftwareReset) return;
  c.cu = Cu::Idle;
  c.resumePending = false;
  c.ru = Ru::Idle;
  c.ruAborted = false;
  // The software reset brings the control block back with interrupts on.
  if (a.value == kDembyPortSoftwareReset) f.Poke(kScb, f.Peek(kScb) & ~(0xFFu << kMaskShift));
}

// ------------------------------------------------------------ EEPROM
// The EEPROM keeps its words between runs (state.ini).
std::string StateKey(unsigned index) { return "fastether." + std::to_string(index) + ".eeprom"; }
std::string StateKey(const Function &f) { return StateKey((unsigned)f.ids().index); }

void SaveEeprom(Function &f) {
  std::string text;
  char word[5];
  for (uint16_t w : C(f).eeprom) {
    snprintf(word, sizeof(word), "%04X", w);
    text += word;
  }
  StateSet(StateKey(f), text);
}

int EepromAddressBits(size_t words) { return words <= kDembyEeSmallWords ? 6 : 8; }

constexpr uint32_t kMicrowireReadOpcode = 2, kMicrowireWriteOpcode = 1;

bool ReadingFailingWord(const Chip &c) {
  return c.commandTaken && c.commandOpcode == kMicrowireReadOpcode && c.commandAddress == c.failingWord &&
         c.bitsSinceCommand >= 1 && c.bitsSinceCommand <= 16;
}

// The control byte's lines drive the part after every write of it; chip
// select is active high. A failing word's write is taken back as it starts,
// and a write that starts while that cycle runs is refused as by a busy
// part.
void EepromControlWrite(Function &f, const Access &a) {
  if ((a.mask & kEepromLane) == 0) return;
  Chip &c = C(f);
  uint8_t value = (uint8_t)(a.value >> kEepromShift);
  bool select = (value & kDembyEeSelect) != 0, clock = (value & kDembyEeClock) != 0;
  bool falling = c.selected && !select, rising = select && clock && !c.clock;
  if (!c.selected && select) c.commandTaken = false;
  bool commandBefore = c.commandTaken;
  std::vector<uint16_t> before;
  if (falling) before = c.eeprom;
  uint64_t writes = c.part->Writes();
  c.part->Drive(select, clock, (value & kDembyEeDataIn) != 0);
  if (rising && commandBefore) ++c.bitsSinceCommand;
  if (falling) {
    bool cycleRunning = c.failedWrite;
    c.failedWrite = false;
    if (c.part->Writes() != writes) {
      bool failing = c.commandOpcode == kMicrowireWriteOpcode && c.commandAddress == c.failingWord;
      if (failing || cycleRunning) c.eeprom = before;
      c.failedWrite = failing && !cycleRunning;
    }
    c.commandTaken = false;
  }
  c.selected = select;
  c.clock = clock;
  if (c.part->Writes() != writes) SaveEeprom(f);
}

uint32_t ControlsRead(Function &f, const Access &) {
  Chip &c = C(f);
  bool out = c.part->DataOut();
  if (c.selected && c.failedWrite) out = false;  // busy
  if (c.selected && ReadingFailingWord(c)) out = true;
  uint32_t bit = (uint32_t)kDembyEeDataOut << kEepromShift;
  return (f.Peek(kControls) & ~bit) | (out ? bit : 0);
}

// ------------------------------------------------------------ flash
bool FlashWritable(Function &f) {
  uint8_t control = (uint8_t)f.Peek(kControls);
  return (control & kDembyFlashWriteEnable) && !(control & kDembyFlashWriteDisable);
}

uint64_t FlashRead(Function &f, uint64_t offset, int size) {
  Chip &c = C(f);
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    uint64_t at = offset + (uint64_t)i;
    uint8_t b = 0xFF;
    if (c.idMode)
      b = at == 0 ? (uint8_t)(c.flashId >> 8) : at == 1 ? (uint8_t)c.flashId : 0xFF;
    else if (at < c.flash.size())
      b = c.flash[at];
    value |= (uint64_t)b << (8 * i);
  }
  return value;
}

void FlashWriteByte(Function &f, uint32_t at, uint8_t value) {
  Chip &c = C(f);
  if (c.programArmed) {
    c.programArmed = false;
    if (at < c.flash.size()) c.flash[at] &= value;  // programming only clears bits
    return;
  }
  uint32_t cell = at & 0x7FFF;
  if (value == 0xF0) {
    c.idMode = false;
    c.unlock = 0;
    return;
  }
  if (c.unlock == 0 && cell == 0x5555 && value == 0xAA) {
    c.unlock = 1;
    return;
  }
  if (c.unlock == 1 && cell == 0x2AAA && value == 0x55) {
    c.unlock = 2;
    return;
  }
  if (c.unlock == 2 && cell == 0x5555) {
    c.unlock = 0;
    if (value == 0x90) c.idMode = true;
    if (value == 0xA0) c.programArmed = true;
    if (value == 0x80) c.eraseArmed = true;
    if (value == 0x10 && c.eraseArmed) {
      c.eraseArmed = false;
      for (uint8_t &b : c.flash) b = 0xFF;
    }
    return;
  }
  c.unlock = 0;
}

void FlashWrite(Function &f, uint64_t offset, int size, uint64_t value) {
  // With writes disabled in the flash control register the part sees nothing.
  if (!FlashWritable(f)) return;
  for (int i = 0; i < size; ++i) FlashWriteByte(f, (uint32_t)(offset + (uint64_t)i), (uint8_t)(value >> (8 * i)));
}

// ------------------------------------------------------------ board keys and attach
// Every device of the family's table and what its generation brings when
// the board names nothing else: the EEPROM size, and from generation 5 on
// (with 256 words) the manageability CRC in the high byte of word 0xF7.
struct GenerationDefaults {
  uint8_t generation;
  uint16_t eepromWords;
  bool manageabilityCrc;
};
constexpr GenerationDefaults kGenerations[] = {
    {.generation = 0, .eepromWords = 64, .manageabilityCrc = false},
    {.generation = 2, .eepromWords = 64, .manageabilityCrc = false},
    {.generation = 3, .eepromWords = 64, .manageabilityCrc = false},
    {.generation = 4, .eepromWords = 64, .manageabilityCrc = false},
    {.generation = 5, .eepromWords = 256, .manageabilityCrc = true},
    {.generation = 6, .eepromWords = 256, .manageabilityCrc = true},
    {.generation = 7, .eepromWords = 256, .manageabilityCrc = true},
};
struct DeviceRow {
  uint16_t device;
  uint8_t generation;
};
constexpr DeviceRow kDevices[] = {
    {.device = 0x1029, .generation = 0}, {.device = 0x1030, .generation = 0}, {.device = 0x1059, .generation = 0},
    {.device = 0x1209, .generation = 0}, {.device = 0x1229, .generation = 0}, {.device = 0x2449, .generation = 2},
    {.device = 0x2459, .generation = 2}, {.device = 0x1031, .generation = 3}, {.device = 0x1032, .generation = 3},
    {.device = 0x1033, .generation = 3}, {.device = 0x1034, .generation = 3}, {.device = 0x1038, .generation = 3},
    {.device = 0x1039, .generation = 4}, {.device = 0x103A, .generation = 4}, {.device = 0x103B, .generation = 4},
    {.device = 0x103C, .generation = 4}, {.device = 0x103D, .generation = 4}, {.device = 0x103E, .generation = 4},
    {.device = 0x1050, .generation = 5}, {.device = 0x1051, .generation = 5}, {.device = 0x1052, .generation = 5},
    {.device = 0x1053, .generation = 5}, {.device = 0x1054, .generation = 5}, {.device = 0x1055, .generation = 5},
    {.device = 0x1056, .generation = 5}, {.device = 0x1057, .generation = 5}, {.device = 0x1064, .generation = 6},
    {.device = 0x1065, .generation = 6}, {.device = 0x1066, .generation = 6}, {.device = 0x1067, .generation = 6},
    {.device = 0x1068, .generation = 6}, {.device = 0x1069, .generation = 6}, {.device = 0x106A, .generation = 6},
    {.device = 0x106B, .generation = 6}, {.device = 0x27DC, .generation = 7}, {.device = 0x1091, .generation = 7},
    {.device = 0x1092, .generation = 7}, {.device = 0x1093, .generation = 7}, {.device = 0x1094, .generation = 7},
    {.device = 0x1095, .generation = 7}, {.device = 0x10FE, .generation = 7},
};
constexpr uint32_t kCrcWord = 0xF7, kCrcFirstByte = 0x80, kCrcBytes = 367;

const GenerationDefaults &DefaultsOf(uint16_t device) {
  uint8_t generation = 0;
  for (const DeviceRow &row : kDevices)
    if (row.device == device) generation = row.generation;
  for (const GenerationDefaults &g : kGenerations)
    if (g.generation == generation) return g;
  return kGenerations[0];
}

// CRC-8 (polynomial 0x07, no reflection) over the manageability bytes, low
// byte of each word first; the result goes in the CRC word's high byte.
void SetManageabilityCrc(std::vector<uint16_t> &image) {
  uint8_t crc = 0;
  for (uint32_t byte = kCrcFirstByte; byte < kCrcFirstByte + kCrcBytes; ++byte) {
    crc ^= (uint8_t)(image[byte / 2] >> (8 * (byte % 2)));
    for (int k = 0; k < 8; ++k) crc = (uint8_t)(crc & 0x80 ? crc << 1 ^ 0x07 : crc << 1);
  }
  image[kCrcWord] = (uint16_t)((image[kCrcWord] & 0x00FF) | crc << 8);
}

// The address's first byte is the low byte of word 0.
std::vector<uint16_t> DefaultEeprom(size_t words, const GenerationDefaults &defaults) {
  std::vector<uint16_t> image(words, 0xFFFF);
  uint64_t mac = KeyNumber("fastether.mac");
  for (int i = 0; i < 3; ++i) {
    uint16_t low = (uint16_t)((mac >> (8 * (5 - 2 * i))) & 0xFF);
    uint16_t high = (uint16_t)((mac >> (8 * (4 - 2 * i))) & 0xFF);
    image[i] = (uint16_t)(low | high << 8);
  }
  image[3] = (uint16_t)KeyNumber("fastether.eeprom_word3");
  image[8] = (uint16_t)KeyNumber("fastether.eeprom_version");
  image[9] = image[8] == 0xFFFF ? 0xFFFF : 0;
  if (defaults.manageabilityCrc && words > kCrcWord) SetManageabilityCrc(image);
  uint16_t sum = 0;
  for (size_t i = 0; i + 1 < words; ++i) sum = (uint16_t)(sum + image[i]);
  image[words - 1] = (uint16_t)(kDembyEeChecksumTarget - sum);
  if (KeyFlag("fault.fastether.eeprom_checksum")) image[words - 1] ^= 0x0101;
  return image;
}

void LoadEeprom(Function &f) {
  Chip &c = C(f);
  const GenerationDefaults &defaults = DefaultsOf(f.ids().deviceId);
  size_t words = KeyNumber("fastether.eeprom_words");
  if (words == 0) words = defaults.eepromWords;
  c.eeprom = DefaultEeprom(words, defaults);
  std::string saved = StateGet(StateKey(f), "");
  if (saved.size() == words * 4) {
    for (size_t i = 0; i < words; ++i) c.eeprom[i] = (uint16_t)strtoul(saved.substr(i * 4, 4).c_str(), nullptr, 16);
  }
  c.part = std::make_unique<MicrowireEeprom>(&c.eeprom, EepromAddressBits(words), kEepromWriteNs);
  c.failingWord = (uint32_t)KeyNumber("fault.fastether.eeprom_word");
  Chip *chip = &c;
  c.part->OnCommand([chip](uint32_t opcode, uint32_t address) {
    chip->commandTaken = true;
    chip->commandOpcode = opcode;
    chip->commandAddress = address;
    chip->bitsSinceCommand = 0;
  });
}

void Declare() {
  // Each adapter's EEPROM words, four hexadecimal digits each.
  DeclareState("fastether.", [](const std::string &key, const std::string &value) -> const char * {
    unsigned index = 0;
    if (sscanf(key.c_str(), "fastether.%u", &index) != 1 || key != StateKey(index)) return "is not an adapter's EEPROM";
    if (value.size() % 4 != 0) return "is not whole 16-bit words";
    for (char c : value)
      if (!isxdigit((unsigned char)c)) return "is not hexadecimal words";
    return nullptr;
  });
  DeclareKey("fastether.mac", KeyType::Number, "0x00AA00123456",
             "10/100 adapters: the MAC address in the EEPROM's first three words");
  LimitKey("fastether.mac", 0, 0xFFFFFFFFFFFFull);
  DeclareKey("fastether.eeprom_words", KeyType::Number, "0",
             "10/100 adapters: EEPROM size in words, 64 or 256 (0: the generation's own)");
  CheckKey("fastether.eeprom_words", [](const std::string &value) -> const char * {
    uint64_t n = 0;
    return ParseNumber(value, &n) && (n == 0 || n == 64 || n == 256) ? nullptr : "is not 0, 64 or 256";
  });
  DeclareKey("fastether.eeprom_word3", KeyType::Number, "0",
             "10/100 adapters: EEPROM word 3 (bit 7 MDI/MDI-X, bit 11 flash on the LAN-on-motherboard path)");
  LimitKey("fastether.eeprom_word3", 0, 0xFFFF);
  DeclareKey("fastether.eeprom_version", KeyType::Number, "0xFFFF",
             "10/100 adapters: EEPROM word 8, the version (0xFFFF: none, word 9 then 0xFFFF too)");
  LimitKey("fastether.eeprom_version", 0, 0xFFFF);
  DeclareKey("fastether.phy_id", KeyType::Number, "0x02A80330",
             "10/100 adapters: the PHY's identifier (registers 2 and 3)");
  LimitKey("fastether.phy_id", 0, 0xFFFFFFFF);
  DeclareKey("fastether.phy_led_identify", KeyType::Flag, "0",
             "10/100 adapters: the PHY sets bit 15 of its register 27 (it then tells a later controller)");
  DeclareKey("fastether.link_partner", KeyType::Flag, "1",
             "10/100 adapters: a link partner is on the cable (offering fastether.partner_ability)");
  DeclareKey("fastether.partner_ability", KeyType::Number, "0x45E1",
             "10/100 adapters: the link partner's ability word (PHY register 5)");
  LimitKey("fastether.partner_ability", 0, 0xFFFF);
  DeclareKey("fastether.flash_id", KeyType::Number, "0",
             "10/100 adapters: JEDEC id of the parallel flash behind memory BAR 2; 0: no flash");
  LimitKey("fastether.flash_id", 0, 0xFFFF);
  DeclareKey("fastether.flash_size", KeyType::Number, "0x10000", "10/100 adapters: size of that flash in bytes");
  LimitKey("fastether.flash_size", 0x1000, kFlashBarSize);
  DeclareKey("fault.fastether.eeprom_checksum", KeyType::Flag, "0",
             "10/100 adapters: the default EEPROM image's checksum word is wrong");
  DeclareKey("fault.fastether.eeprom_word", KeyType::Number, "0x10000",
             "10/100 adapters: the EEPROM word that fails: it reads all ones, and its write never reports ready and "
             "changes nothing (0x10000: none)");
  LimitKey("fault.fastether.eeprom_word", 0, 0x10000);
  DeclareKey("fault.fastether.scb_stuck", KeyType::Flag, "0",
             "10/100 adapters: the command byte never reads 0: no unit command is taken");
  DeclareKey("fault.fastether.stop_ignored", KeyType::Flag, "0",
             "10/100 adapters: the receive unit stays ready through an abort command, and the command unit "
             "stays active on an end-of-list block without finishing it");
  DeclareKey("fault.fastether.selective_reset_ignored", KeyType::Flag, "0",
             "10/100 adapters: a selective reset through PORT leaves both units as they are (only a software "
             "reset idles them)");
  DeclareKey("fault.fastether.restart_refused", KeyType::Flag, "0",
             "10/100 adapters: a receive unit stopped by an abort command takes no start until a reset "
             "through PORT");
  DeclareKey("fault.fastether.resume_late", KeyType::Flag, "0",
             "10/100 adapters: the command unit takes a resume up 20 us after the command byte took it (its "
             "status reads suspended until then); resumes given meanwhile are taken up as one, before any later "
             "command-unit command, and a reset through PORT drops it");
}

void Attach(Function &f) {
  f.SetRegisterFileSize(kRegisterFile);
  Chip &c = C(f);
  c = Chip{};
  c.scbStuck = KeyFlag("fault.fastether.scb_stuck");
  c.stopIgnored = KeyFlag("fault.fastether.stop_ignored");
  c.resetIgnored = KeyFlag("fault.fastether.selective_reset_ignored");
  c.resumeLate = KeyFlag("fault.fastether.resume_late");
  c.restartRefused = KeyFlag("fault.fastether.restart_refused");
  c.phyId = (uint32_t)KeyNumber("fastether.phy_id");
  c.partner = KeyFlag("fastether.link_partner");
  c.partnerAbility = (uint16_t)KeyNumber("fastether.partner_ability");
  // The fiber board has its PHY at address 0.
  c.fiber = f.ids().subsystemVendor == 0x0E11 && f.ids().subsystem == 0xB0E1;
  if (c.fiber) c.phyAddress = 0;
  ResetPhy(c);
  // Register 27 bit 15 marks the PHYs that tell a later controller.
  if (KeyFlag("fastether.phy_led_identify")) c.phy[kDembyPhyLed] = kDembyPhyLedIdentify;
  LoadEeprom(f);
  Function *fp = &f;
  f.Declare({
      {.offset = kScb,
       .name = "SCB",
       .readOnly = kStatusLane | kGeneralStatusLane,
       .writeOneToClear = 0x0000FF00u,
       .selfClearing = kCommandLane,
       .onRead = ScbRead,
       .onWrite = ScbWrite},
      {.offset = kPointer, .name = "SCB general pointer"},
      {.offset = kPort, .name = "PORT", .onWrite = PortWrite},
      {.offset = kControls,
       .name = "flash and EEPROM control",
       .readOnly = (uint32_t)kDembyEeDataOut << kEepromShift,
       .onRead = ControlsRead,
       .onWrite = EepromControlWrite},
      {.offset = kMdi, .name = "MDI control", .readOnly = kDembyMdiReady, .onWrite = MdiWrite},
      {.offset = kLinkChange, .name = "link change", .writeOneToClear = kDembyLinkChanged},
      {.offset = kGeneral, .name = "general control and status", .readOnly = kGeneralStatusLane},
  });
  f.AddBar(Bar{.index = 0, .kind = BarKind::Memory32, .size = kCsrBarSize});
  f.AddBar(Bar{.index = 1,
               .kind = BarKind::Io,
               .size = kIoBarSize,
               .handler = AccessHandler{[fp](uint64_t o, int s) { return fp->Read((uint32_t)o, s, Path::Io); },
                                        [fp](uint64_t o, int s, uint64_t v) { fp->Write((uint32_t)o, s, v, Path::Io); }}});
  c.flashId = (uint16_t)KeyNumber("fastether.flash_id");
  if (c.flashId != 0) {
    c.flash.assign(KeyNumber("fastether.flash_size"), 0xFF);
    f.AddBar(Bar{.index = 2,
                 .kind = BarKind::Memory32,
                 .size = kFlashBarSize,
                 .handler = AccessHandler{[fp](uint64_t o, int s) { return FlashRead(*fp, o, s); },
                                          [fp](uint64_t o, int s, uint64_t v) { FlashWrite(*fp, o, s, v); }}});
  }
  f.SetDmaUses(DmaUses);
  UpdateLink(f);
  f.ClearBits(kLinkChange, kDembyLinkChanged);
}

std::vector<Match> Ids() {
  std::vector<Match> ids;
  for (const DeviceRow &row : kDevices) ids.push_back({0x8086, row.device});
  return ids;
}

FamilyRegistrar registrar(Family{
    .name = "fastether",
    .ids = Ids(),
    .declare = Declare,
    .attach = Attach,
});

}  // namespace

// ------------------------------------------------------------ for the tests
const uint8_t *Configuration(Function &f, uint32_t *count) {
  if (count != nullptr) *count = C(f).configCount;
  return C(f).config;
}
const uint8_t *IndividualAddress(Function &f) { return C(f).mac; }
std::vector<uint16_t> &Eeprom(Function &f) { return C(f).eeprom; }
std::vector<uint8_t> &Flash(Function &f) { return C(f).flash; }
std::vector<std::vector<uint8_t>> &Sent(Function &f) { return C(f).sent; }
uint16_t PhyRegister(Function &f, uint32_t reg) { return C(f).phy[reg & 31]; }
void SetLinkPartner(Function &f, bool present) {
  C(f).partner = present;
  UpdateLink(f);
}
void DeliverFrame(Function &f, const std::vector<uint8_t> &frame) { Receive(f, frame); }
uint32_t &Counter(Function &f, uint32_t index) { return C(f).counters[index & 15]; }

}  // namespace fastether
}  // namespace nic
}  // namespace sim
