// The gigabit controllers' PHY as the MDI control register reaches it.
#include "platform/sim/nic/gigabit/phy.h"

#include "platform/sim/key_given.h"
#include "platform/sim/nic/gigabit/generations.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint64_t kMdiFrameNs = 64'000;        // a management frame takes 64 us on the bus
constexpr uint64_t kAutonegNs = 300'000'000;    // autonegotiation completes in 300 ms

constexpr uint32_t kMdicDataMask = 0xFFFF, kMdicRegShift = 16, kMdicRegMask = 0x1F, kMdicPhyShift = 21,
                   kMdicPhyMask = 0x1F;
constexpr uint32_t kMdicOpWrite = 1u << 26, kMdicOpRead = 1u << 27, kMdicReady = 1u << 28, kMdicError = 1u << 30;
constexpr uint32_t kIcrLsc = 1u << 2;
constexpr uint32_t kStatusFd = 1u << 0, kStatusLu = 1u << 1, kStatusSpeed100 = 1u << 6, kStatusSpeed1000 = 1u << 7;
constexpr uint32_t kStatusLinkBits = kStatusFd | kStatusLu | kStatusSpeed100 | kStatusSpeed1000;

constexpr uint32_t kControl = 0, kStatusReg = 1, kId1 = 2, kId2 = 3, kAdvertise = 4, kPartnerAbility = 5,
                   kFirstPortPage = 768, kGigControl = 9, kGigStatus = 10, kLastStandard = 15, kSpecificStatus = 17, kM88Page = 22, kVrekPage = 31;
constexpr uint16_t kCtrlReset = 0x8000, kCtrlLoopback = 0x4000, kCtrlAnEnable = 0x1000, kCtrlPowerDown = 0x0800, kCtrlRestartAn = 0x0200,
                   kCtrlFullDuplex = 0x0100, kCtrlSpeed100 = 0x2000, kCtrlSpeed1000 = 0x0040;
constexpr uint16_t kStatusLink = 0x0004, kStatusAnComplete = 0x0020;
constexpr uint16_t kAdvPause = 0x0400, kAdvAsym = 0x0800, kAdvAck = 0x4000;
constexpr uint16_t kGig1000Full = 0x0200, kGig1000Half = 0x0100;
constexpr uint16_t kGigLocalRxOk = 0x2000, kGigRemoteRxOk = 0x1000, kGigPartnerFull = 0x0800,
                   kGigPartnerHalf = 0x0400;
constexpr uint16_t kPhyStatusSpeed1000 = 0x8000, kPhyStatusSpeed100 = 0x4000, kPhyStatusFullDuplex = 0x2000,
                   kPhyStatusResolved = 0x0800, kPhyStatusLink = 0x0400;

// Power-on values of the registers the software meets.
constexpr uint16_t kControlReset = kCtrlAnEnable | kCtrlFullDuplex | kCtrlSpeed1000;
constexpr uint32_t kUnpagedStandardPhy = 0x01410CB1;
constexpr uint16_t kStatusReset = 0x7949;
constexpr uint16_t kAdvertiseReset = 0x01E1;  // 10/100 half and full, selector 1
constexpr uint16_t kGigControlReset = kGig1000Full;

constexpr uint16_t kAbility10Half = 0x01, kAbility10Full = 0x02, kAbility100Half = 0x04, kAbility100Full = 0x08,
                   kAbility1000Half = 0x10, kAbility1000Full = 0x20;
// Advertisement register bits 5-8 carry the 10/100 abilities in this order.
constexpr uint16_t kAdvertiseShift = 5;

uint16_t &Reg(Phy &p, uint32_t page, uint32_t reg) { return p.regs[page << 5 | reg]; }

void ResetRegisters(Phy &p) {
  p.regs.clear();
  p.page = 0;
  Reg(p, 0, kControl) = kControlReset;
  Reg(p, 0, kStatusReg) = kStatusReset;
  Reg(p, 0, kId1) = (uint16_t)(p.id >> 16);
  Reg(p, 0, kId2) = (uint16_t)p.id;
  Reg(p, 0, kAdvertise) = kAdvertiseReset;
  Reg(p, 0, kGigControl) = kGigControlReset;
}

// The MAC sees the PHY's link: STATUS carries link, speed and duplex, and
// a change raises the link-status-change cause.
void SetLink(Function &f, bool up, uint16_t speedDuplex) {
  Phy &p = PhyOf(f);
  bool changed = p.link != up;
  p.link = up;
  p.speedDuplex = up ? speedDuplex : 0;
  if (!up) p.linkLatchedDown = true;
  uint16_t &phyStatus = Reg(p, 0, kSpecificStatus);
  phyStatus = 0;
  uint32_t status = f.Peek(kStatus) & ~kStatusLinkBits;
  if (up) {
    bool full = speedDuplex & (kAbility10Full | kAbility100Full | kAbility1000Full);
    status |= kStatusLu | (full ? kStatusFd : 0);
    phyStatus = kPhyStatusResolved | kPhyStatusLink | (full ? kPhyStatusFullDuplex : 0);
    if (speedDuplex & (kAbility1000Full | kAbility1000Half)) {
      status |= kStatusSpeed1000;
      phyStatus |= kPhyStatusSpeed1000;
    } else if (speedDuplex & (kAbility100Full | kAbility100Half)) {
      status |= kStatusSpeed100;
      phyStatus |= kPhyStatusSpeed100;
    }
  }
  f.Poke(kStatus, status);
  if (changed) f.SetBits(kIcr, kIcrLsc);
}

uint16_t LocalAbilities(Phy &p) {
  uint16_t adv = Reg(p, 0, kAdvertise), gig = Reg(p, 0, kGigControl);
  uint16_t local = (uint16_t)((adv >> kAdvertiseShift) & 0xF);
  if (gig & kGig1000Half) local |= kAbility1000Half;
  if (gig & kGig1000Full) local |= kAbility1000Full;
  return local;
}

// Who answers on the wire: the cable's partner, or, through a loopback
// plug, the PHY's own abilities and pause bits.
uint16_t PartnerAbilities(Phy &p) { return p.plug ? LocalAbilities(p) : p.partner; }
uint8_t PartnerPause(Phy &p) {
  if (!p.plug) return p.partnerPause;
  uint16_t adv = Reg(p, 0, kAdvertise);
  return (uint8_t)(((adv & kAdvPause) ? 1 : 0) | ((adv & kAdvAsym) ? 2 : 0));
}

// Both ends exchange their abilities; the highest common one wins. The
// partner's page lands in register 5 (and 10 for gigabit).
void Negotiate(Function &f) {
  Phy &p = PhyOf(f);
  uint16_t partner = PartnerAbilities(p);
  uint8_t pause = PartnerPause(p);
  uint16_t common = LocalAbilities(p) & partner;
  static const uint16_t kOrder[] = {kAbility1000Full, kAbility1000Half, kAbility100Full,
                                    kAbility100Half,  kAbility10Full,   kAbility10Half};
  uint16_t best = 0;
  for (uint16_t a : kOrder)
    if (common & a) {
      best = a;
      break;
    }
  if (partner == 0) return;  // no cable: nothing answers
  uint16_t lp = (uint16_t)((partner & 0xF) << kAdvertiseShift) | kAdvAck | 1;
  if (pause & 1) lp |= kAdvPause;
  if (pause & 2) lp |= kAdvAsym;
  Reg(p, 0, kPartnerAbility) = lp;
  uint16_t gs = 0;
  if (partner & kAbility1000Full) gs |= kGigPartnerFull;
  if (partner & kAbility1000Half) gs |= kGigPartnerHalf;
  if (best & (kAbility1000Full | kAbility1000Half)) gs |= kGigLocalRxOk | kGigRemoteRxOk;
  Reg(p, 0, kGigStatus) = gs;
  Reg(p, 0, kStatusReg) |= kStatusAnComplete;
  SetLink(f, best != 0, best);
}

uint16_t ForcedAbility(uint16_t control) {
  bool full = control & kCtrlFullDuplex;
  if (control & kCtrlSpeed1000) return full ? kAbility1000Full : kAbility1000Half;
  if (control & kCtrlSpeed100) return full ? kAbility100Full : kAbility100Half;
  return full ? kAbility10Full : kAbility10Half;
}

// What the control register starts: a restart or reset with
// autonegotiation on begins a negotiation; with it off the forced mode
// comes up when the partner can take it; power-down drops the link.
void Restart(Function &f) {
  Phy &p = PhyOf(f);
  uint64_t generation = ++p.generation;
  uint16_t control = Reg(p, 0, kControl);
  SetLink(f, false, 0);
  Reg(p, 0, kStatusReg) &= (uint16_t)~kStatusAnComplete;
  Reg(p, 0, kPartnerAbility) = 0;
  Reg(p, 0, kGigStatus) = 0;
  if (control & kCtrlPowerDown) return;
  // In loopback the PHY's transmitter feeds its own receiver: the link is
  // up at the forced speed whatever the cable.
  if (control & kCtrlLoopback) {
    SetLink(f, true, ForcedAbility(control));
    return;
  }
  if (control & kCtrlAnEnable) {
    f.After(kAutonegNs, [&f, generation] {
      if (PhyOf(f).generation == generation) Negotiate(f);
    });
  } else {
    // A forced mode has nothing to negotiate: the committed speed is up at
    // once when the partner can take it, so a link read right after the
    // commit (as the MAC loopback of the client controllers does) finds it.
    uint16_t forced = ForcedAbility(control);
    if (PartnerAbilities(p) & forced) SetLink(f, true, forced);
  }
}

// The page a register number reaches: the vrek PHYs keep the standard
// registers 0-15 on every page; the page registers themselves are on none.
uint32_t PageOf(const Phy &p, uint32_t reg) {
  if (reg == kVrekPage || reg == kM88Page) return 0;
  if ((p.vrekPages || p.standardUnpaged) && reg <= kLastStandard) return 0;
  // The chipset LAN's PHY at address 1 holds the port pages; its page 0
  // there is the first port page.
  if (p.sideDoors && p.frameAddress == 1 && p.page == 0) return kFirstPortPage;
  return p.page;
}

uint16_t ReadPhy(Function &f, uint32_t reg) {
  Phy &p = PhyOf(f);
  uint32_t page = PageOf(p, reg);
  uint16_t side = 0;
  if (ChipsetPhyAccess(f, page, reg, &side, false)) return side;
  if (reg == kStatusReg && page == 0) {
    // Link status latches low until read.
    uint16_t value = Reg(p, 0, kStatusReg) & (uint16_t)~kStatusLink;
    if (p.link && !p.linkLatchedDown) value |= kStatusLink;
    p.linkLatchedDown = false;
    return value;
  }
  return Reg(p, page, reg);
}

void WritePhy(Function &f, uint32_t reg, uint16_t value) {
  Phy &p = PhyOf(f);
  if (p.vrekPages && reg == kVrekPage) {
    p.page = value >> 5;
    return;
  }
  if (!p.vrekPages && reg == kM88Page) {
    p.page = value & 0xFF;
    Reg(p, 0, kM88Page) = value;  // the page select reads back
    return;
  }
  if (ChipsetPhyAccess(f, PageOf(p, reg), reg, &value, true)) return;
  if (uint32_t page = PageOf(p, reg); page != 0) {
    Reg(p, page, reg) = value;
    return;
  }
  switch (reg) {
    case kStatusReg: case kId1: case kId2: case kPartnerAbility: case kGigStatus: case kSpecificStatus:
      return;  // read only
    case kControl: {
      uint16_t old = Reg(p, 0, kControl);
      if (value & kCtrlReset) {
        // A software reset commits the settings and restarts the link;
        // the bit clears itself.
        Reg(p, 0, kControl) = (uint16_t)(value & ~(kCtrlReset | kCtrlRestartAn));
        Restart(f);
        return;
      }
      Reg(p, 0, kControl) = (uint16_t)(value & ~kCtrlRestartAn);
      // Switching autonegotiation on or off waits for a software reset to
      // commit it; power-down, loopback and a forced speed act at once.
      bool modeChanged = ((old ^ value) & (kCtrlPowerDown | kCtrlLoopback)) != 0 ||
                         (!(value & kCtrlAnEnable) && ((old ^ value) & (kCtrlSpeed100 | kCtrlSpeed1000 | kCtrlFullDuplex)));
      if ((value & kCtrlRestartAn) || modeChanged) Restart(f);
      return;
    }
    default: Reg(p, 0, reg) = value; return;
  }
}

// A management frame: the PHY at the addressed port answers after the
// frame's time on the bus; no PHY there leaves the error bit.
void Frame(Function &f, uint32_t command) {
  Phy &p = PhyOf(f);
  uint32_t op = command & (kMdicOpRead | kMdicOpWrite);
  if (op != kMdicOpRead && op != kMdicOpWrite) return;
  if (p.mdiStuck) return;
  f.After(kMdiFrameNs, [&f, command, op] {
    Phy &q = PhyOf(f);
    uint32_t reg = (command >> kMdicRegShift) & kMdicRegMask;
    uint32_t address = (command >> kMdicPhyShift) & kMdicPhyMask;
    uint32_t result = (command & ~kMdicDataMask & ~(kMdicReady | kMdicError)) | kMdicReady;
    q.frameAddress = address;
    bool second = q.sideDoors && (address == 1 || address == 2);
    if ((address != q.address && !second) || q.id == 0) {
      result |= kMdicError | kMdicDataMask;
    } else if (op == kMdicOpRead) {
      result |= ReadPhy(f, reg);
    } else {
      result |= command & kMdicDataMask;
      WritePhy(f, reg, (uint16_t)(command & kMdicDataMask));
    }
    // A faulty bus answers for another register than the one asked for.
    if (q.mdiWrongRegister)
      result = (result & ~(kMdicRegMask << kMdicRegShift)) | ((reg + 1) & kMdicRegMask) << kMdicRegShift;
    ++q.mdiFrames;
    f.Poke(kMdic, result);
  });
}

}  // namespace

Phy &PhyOf(Function &f) { return StateOf(f).phy; }

void DeclarePhyKeys() {
  DeclareKey("gigabit.phy_id", KeyType::Number, "0x01410C20",
             "identifier of the gigabit controllers' PHY (registers 2 and 3); 0: no PHY on the management bus; unset: "
             "a PHY the device's generation supports");
  LimitKey("gigabit.phy_id", 0, 0xFFFFFFFF);
  DeclareKey("gigabit.phy_addr", KeyType::Number, "1", "the PHY's address on the management bus");
  LimitKey("gigabit.phy_addr", 0, 31);
  DeclareKey("gigabit.partner", KeyType::Number, "0x2F",
             "what the link partner can do: 0x01 10 half, 0x02 10 full, 0x04 100 half, 0x08 100 full, 0x10 1000 "
             "half, 0x20 1000 full; 0: no cable");
  LimitKey("gigabit.partner", 0, 0x3F);
  DeclareKey("gigabit.partner_pause", KeyType::Number, "3",
             "the link partner's pause abilities: bit 0 symmetric pause, bit 1 asymmetric pause");
  LimitKey("gigabit.partner_pause", 0, 3);
  DeclareKey("fault.gigabit.mdi_stuck", KeyType::Flag, "0", "the MDI control register never reports a frame done");
  DeclareKey("fault.gigabit.mdi_wrong_register", KeyType::Flag, "0",
             "every MDI frame completes with the next register's number in bits 20:16");
}

void AttachPhy(Function &f) {
  Phy &p = PhyOf(f);
  p.id = KeyGiven("gigabit.phy_id") ? (uint32_t)KeyNumber("gigabit.phy_id") : DefaultsOf(f.ids().deviceId).phyId;
  p.address = (uint32_t)KeyNumber("gigabit.phy_addr");
  p.partner = (uint16_t)KeyNumber("gigabit.partner");
  p.partnerPause = (uint8_t)KeyNumber("gigabit.partner_pause");
  p.mdiStuck = KeyFlag("fault.gigabit.mdi_stuck");
  p.mdiWrongRegister = KeyFlag("fault.gigabit.mdi_wrong_register");
  // The vrek PHYs select pages through register 31.
  p.vrekPages = (p.id & 0xFFFFFF00u) == 0x02A80300u || p.sideDoors;
  // The client generations' PHY needs no page select below register 16.
  p.standardUnpaged = p.id == kUnpagedStandardPhy;
  f.Declare({
      // The software writes a command; the frame runs and sets ready.
      {.offset = kMdic, .name = "MDIC", .onWrite = [](Function &fn, const Access &a) { Frame(fn, a.value); }},
      // Interrupt causes clear when read.
      {.offset = kIcr, .name = "ICR", .clearOnRead = 0xFFFFFFFFu},
  });
}

void PhyPowerUp(Function &f) {
  Phy &p = PhyOf(f);
  ResetRegisters(p);
  p.link = false;
  p.linkLatchedDown = true;
  if (p.id != 0) Restart(f);
}

void PhyHardReset(Function &f) {
  PhyPowerUp(f);
  // The chipset LAN signals its LAN initialisation again once the PHY is back.
  ChipsetLanInit(f);
}

uint16_t PhyRegisterRead(Function &f, uint32_t reg) {
  PhyOf(f).frameAddress = PhyOf(f).address;
  return ReadPhy(f, reg);
}

void PhyRegisterWrite(Function &f, uint32_t reg, uint16_t value) {
  PhyOf(f).frameAddress = PhyOf(f).address;
  WritePhy(f, reg, value);
}

}  // namespace sim::nic::gigabit

namespace sim::nic::gigabit {
// The PHY's registers as a management frame reaches them, for buses other
// than the MDI control register.
uint16_t PhyFrameRead(Function &f, uint32_t reg) { return ReadPhy(f, reg); }
void PhyFrameWrite(Function &f, uint32_t reg, uint16_t value) { WritePhy(f, reg, value); }
}  // namespace sim::nic::gigabit
