// The gigabit module's loopback modes: MAC loopback, PHY loopback with a
// script per PHY kind and speed, transceiver (SerDes) loopback, external
// loopback through a plug and the mPHY's loopback, each a fixed sequence
// of register writes and delays.
#include <string.h>

#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/shared/quon_phy_ids.h"
#include "adapters/gigabit/corla_loopback.h"
#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_pelk8lan.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "src/device_i.h"

namespace {

// Both masks hold the same two debug bits. The Fazzo and external loopback messages therefore
// appear under the feature bit or the link bit, while most other messages here use the link bit
// alone.
constexpr uint32_t kDebugFazzo = kZylDebugFeature | kZylDebugLink, kDebugExternal = kZylDebugFeature | kZylDebugLink;
// Media codes compared with what ZylGetMediaType returns. Copper() tests for the first alone, so
// every other media value takes the fibre branches. Only the M88 script singles out the SerDes
// code.
constexpr uint32_t kMediaCopper = 0, kMediaSerdes = 3;
// Beside the layer's speed codes, the link record's kForcedMax asks the
// external loopback for the fastest speed it has a script for.
constexpr uint32_t kForcedMax = 0x8000;
// PCI devices with loopback quirks: one autonegotiates its gigabit external
// loopback; on the special parts PHY loopback becomes external loopback at
// 10 Mb/s (100 Mb/s on one of them), except on one that keeps it.
constexpr uint16_t kDeviceAutonegExternal = 0x1510, kDeviceSpecial100 = 0xF0E2, kDeviceSpecialPhyLoopback = 0xF0FD;

// Device control with full duplex and forced speed and duplex, at a speed.
constexpr uint32_t ForcedDevctl(uint32_t speed) { return QUON_CTRL_FD | QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX | speed; }
// The PCS's forced link: link up, full duplex, signal detect, at a speed.
constexpr uint32_t ForcedPcs(uint32_t speed) {
  // The speed argument is ORed in unmasked. Passing 0 leaves both PCS speed bits clear, which is
  // how the 10 Mb/s case is expressed.
  return QUON_PCS_LCTL_FLV_LINK_UP | QUON_PCS_LCTL_FDV_FULL | QUON_PCS_LCTL_FORCE_LINK | QUON_PCS_LCTL_FSD | speed;
}
// This is the union of what ForcedPcs can set at the three speeds. Clearing it before ORing in a
// new value matters when the speed changes: going from 1000 to 100 without it would leave the 1000
// bit standing beside the 100 bit.
constexpr uint32_t kPcsForcedMask = ForcedPcs(QUON_PCS_LCTL_FSV_100 | QUON_PCS_LCTL_FSV_1000);

// One PHY access of a fixed script: through the plain access (a register
// number) or the paged one (page << 5 | register), a write of the value or
// a read-modify-write that sets its bits.
enum class Via : uint8_t { kPlain, kPaged };
struct PhyRow {
  Via via;
  uint32_t reg;
  uint16_t value;
  // Rows that omit this field are plain writes that replace the whole register. Rows that give
  // true keep the bits already there.
  bool set = false;
};
// A register behind an address/data port pair: the address, then the value.
struct PortRow {
  // For the debug ports the address selects a debug register. For the m88 PHY it is the extended
  // page number, and the value goes to that page's data register.
  uint16_t address, value;
};

// Register helpers in the notation of the scripts.
struct Script {
  ZYL_ADAPTER *a;
  uint32_t Mac(uint32_t r) { return ZylGetMacRegister32(a, r); }
  void Mac(uint32_t r, uint32_t v) { ZylWriteMacRegister32(a, r, v); }
  // The OR and AND helpers are a separate read and write, not one atomic access, so nothing else
  // may change the same register between the two.
  void MacOr(uint32_t r, uint32_t v) { Mac(r, Mac(r) | v); }
  void MacAnd(uint32_t r, uint32_t v) { Mac(r, Mac(r) & v); }
  // The value starts at 0, so a read that leaves it untouched yields 0. The access status is not
  // passed on, and scripts that care whether a write took effect read the register back, as
  // FelkoAttempt does.
  uint16_t Phy(uint32_t r) {
    uint16_t v = 0;
    ZylReadPhyRegister16(a, r, &v);
    return v;
  }
  void Phy(uint32_t r, uint16_t v) { ZylWritePhyRegister16(a, r, v); }
  void PhyOr(uint32_t r, uint16_t v) { Phy(r, (uint16_t)(Phy(r) | v)); }
  void PhyAnd(uint32_t r, uint16_t v) { Phy(r, (uint16_t)(Phy(r) & v)); }
  uint16_t Page(uint32_t p, uint32_t r) {
    uint16_t v = 0;
    ZylReadPhyRegister16Ex(a, p, r, &v);
    return v;
  }
  void Page(uint32_t p, uint32_t r, uint16_t v) { ZylWritePhyRegister16Ex(a, p, r, v); }
  void PageOr(uint32_t p, uint32_t r, uint16_t v) { Page(p, r, (uint16_t)(Page(p, r) | v)); }
  // The paged access with a page << 5 | register offset.
  uint16_t At(uint32_t offset) { return Page(offset >> QUON_PHY_PAGE_SHIFT, offset & QUON_PHY_REG_MASK); }
  // Splits a combined offset back into page and register. For page 769, register 20, the offset is
  // 769 * 32 + 20 = 24628. Shifting right by 5 gives 769 again and the low five bits give 20.
  void At(uint32_t offset, uint16_t v) { Page(offset >> QUON_PHY_PAGE_SHIFT, offset & QUON_PHY_REG_MASK, v); }
  // These two go straight to the shared code with the hw structure, unlike the PHY helpers, which
  // go through the adapter's register functions.
  void Ilv(uint32_t r, uint16_t v) { quon_write_ilvr_reg(_ZylCorlaHw(a), r, v); }
  uint16_t Ilv(uint32_t r) {
    uint16_t v = 0;
    quon_read_ilvr_reg(_ZylCorlaHw(a), r, &v);
    return v;
  }
  void Ms(uint32_t ms) { ZylDelayMilliseconds(ms); }
  void Us(uint32_t us) { ZylDelayMicroseconds(us); }
  // DEVCTL with its speed bits replaced.
  void Speed(uint32_t bits) { Mac(QUON_CTRL, (Mac(QUON_CTRL) & ~QUON_CTRL_SPEED_MASK) | bits); }
  // Plays a table row by row in array order, which is part of each script because rows may write
  // the same register twice. The array length is deduced from the argument, so adding a row needs
  // no other change.
  template <size_t N>
  void Run(const PhyRow (&rows)[N]) {
    for (const PhyRow &r : rows) {
      uint16_t v = r.value;
      bool plain = r.via == Via::kPlain;
      // A set row reads through the same access that it will write through. For example, a paged
      // row with value 0x40 on a register that reads 0x0400 writes back 0x0440.
      if (r.set) v = (uint16_t)(v | (plain ? Phy(r.reg) : At(r.reg)));
      if (plain)
        Phy(r.reg, v);
      else
        At(r.reg, v);
    }
  }
  // Writes each row as an address followed by its data. The pair must stay adjacent, since the
  // data port acts on whichever address was selected last. After the last row that address remains
  // selected.
  template <size_t N>
  void Ports(uint32_t address, uint32_t data, const PortRow (&rows)[N]) {
    for (const PortRow &r : rows) {
      Phy(address, r.address);
      Phy(data, r.value);
    }
  }
};

const ZylCorlaMacRow &Row(uint64_t id) { return ZylCorlaMacRowOf(id); }
bool Chipset(uint64_t id) { return Row(id).chipsetLan; }
bool Copper(ZYL_ADAPTER *adapter) { return ZylGetMediaType(adapter) == kMediaCopper; }
quon_hw *Hw(ZYL_ADAPTER *adapter) { return _ZylCorlaHw(adapter); }
// Records the mode in the module's state and touches no register. Callers other than the SerDes
// path and the leave path do this once their register work is done.
void SetMode(ZYL_ADAPTER *adapter, uint32_t mode) { _ZylCorlaModule(adapter)->loopback_mode = mode; }

void Say(const char *text) { ZylMaskedDebugPrint(kZylDebugLink, "%s", text); }

// Always returns false, so a script can report a bad speed and fail in a single return statement.
bool InvalidSpeed(uint32_t speed) {
  ZylMaskedDebugPrint(kZylDebugLink, "Invalid speed value loopback mode \"%d\"\n", (int)speed);
  return false;
}

// The m88 PHYs' test registers on their extended pages, set for the
// loopback; the last page stays selected.
constexpr PortRow kM88TestRegisters[] = {{0x1F, 0x8FFC}, {0x1A, 0x8FF0}};
// The value 0x8FF0 that the page register should still hold after TestRegisterSetup. FelkoAttempt
// compares against it to confirm that the page writes reached the PHY.
constexpr uint16_t kM88LastTestPage = kM88TestRegisters[1].address;

void TestRegisterSetup(Script &s) { s.Ports(QUON_M88_EXT_PAGE, QUON_M88_EXT_DATA, kM88TestRegisters); }

// One try at the copper PHY loopback, always at 1000 Mb/s. It forces the MAC, resets the PHY
// twice, programs the test registers, turns on loopback, and then judges success purely by reading
// three registers back. The caller repeats the whole sequence when the check fails, so every step
// here must be repeatable.
bool FelkoAttempt(Script &s) {
  // Sets the two PHY control bits the loopback depends on. It runs after the software reset, after
  // the reset through the control register, and once more after loopback is turned on, so the bits
  // are in place whatever those steps did to them.
  auto fixup = [&s] {
    s.PhyOr(QUON_M88_EXT_PHY_SPEC_CTRL, QUON_M88_EPSCR_DOWNSHIFT_COUNTER);
    s.PhyOr(QUON_PHY_SPEC_CTRL, QUON_M88_PSCR_ASSERT_CRS_ON_TX);
  };
  s.MacOr(QUON_CTRL, ForcedDevctl(QUON_CTRL_ILOS | QUON_CTRL_SPEED_1000));
  s.PhyAnd(QUON_PHY_SPEC_CTRL, (uint16_t)~QUON_M88_PSCR_AUTO_X_MODE);
  quon_phy_sw_reset(Hw(s.a));
  fixup();
  // A whole-register write: besides starting the reset it drops the autonegotiation and speed
  // bits, leaving full duplex alone to be combined with loopback below.
  s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_RESET);
  s.Us(500);
  fixup();
  TestRegisterSetup(s);
  s.PhyOr(QUON_PHY_CONTROL, QUON_MII_CR_LOOPBACK);
  fixup();
  // The comparisons are exact, not bit tests. The control register must read full duplex plus
  // loopback and nothing else, so a reset bit that is still set fails the attempt, as does any
  // extra bit in the extended control register.
  return s.Phy(QUON_PHY_CONTROL) == (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK) &&
         s.Phy(QUON_M88_EXT_PHY_SPEC_CTRL) == QUON_M88_EPSCR_DOWNSHIFT_COUNTER &&
         s.Phy(QUON_M88_EXT_PAGE) == kM88LastTestPage;
}

// Puts an m88 PHY into loopback at 10, 100 or 1000 Mb/s. The order is PCS (on SGMII links), then
// PHY control, then device control, then the test registers. Autonegotiation is switched off in
// the hw structure before the speed is checked, so it stays off even when the speed is refused.
bool M88Script(Script &s, uint32_t speed) {
  Hw(s.a)->mac.autoneg = false;
  static constexpr uint32_t kDevBits[] = {ForcedDevctl(QUON_CTRL_SPEED_1000),
                                          ForcedDevctl(QUON_CTRL_SLU | QUON_CTRL_ILOS | QUON_CTRL_SPEED_100),
                                          ForcedDevctl(QUON_CTRL_SLU | QUON_CTRL_ILOS)};
  // One index selects the matching entry of the three tables below, ordered 1000, 100, 10. Speed
  // 100 gives index 1, hence the second device control, PCS and PHY control values. The tables
  // must keep this order.
  int index = speed == 1000 ? 0 : speed == 100 ? 1 : speed == 10 ? 2 : -1;
  if (index < 0) return InvalidSpeed(speed);
  ZylMaskedDebugPrint(kZylDebugLink, "Setting M88QUON PHY into loopback at %d Mbps\n", (int)speed);
  if (ZylGetLinkMode(s.a) == kZylCorlaLinkSgmii) {
    static constexpr uint32_t kPcs[] = {ForcedPcs(QUON_PCS_LCTL_FSV_1000), ForcedPcs(QUON_PCS_LCTL_FSV_100),
                                        ForcedPcs(0)};
    // On an SGMII link the PCS sits between MAC and PHY, so its forced speed has to match the one
    // given to both ends. The mask removes an earlier forced speed first.
    s.Mac(QUON_PCS_LCTL, (s.Mac(QUON_PCS_LCTL) & ~kPcsForcedMask) | kPcs[index]);
  }
  uint32_t id = Hw(s.a)->phy.id;
  static constexpr uint16_t kControl[] = {QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK,
                                          QUON_MII_CR_SPEED_100 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK,
                                          QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK};
  // PHYs with this property take loopback in a single control write once page 0 is selected. The
  // page select must come first, because the control register is reached through the currently
  // selected page. Other m88 PHYs need the longer sequence of resets below.
  if (quon_phy_id_properties(id).loopback_page0) {
    s.Phy(QUON_M88_PAGE_SELECT, 0);
    s.Phy(QUON_PHY_CONTROL, kControl[index]);
  } else {
    s.Phy(QUON_PHY_SPEC_CTRL, QUON_M88_PSCR_ASSERT_CRS_ON_TX | QUON_M88_PSCR_TIRVO_PORT_ADJUST);
    s.Phy(QUON_PHY_CONTROL,
          QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_AUTO_NEG_EN | QUON_MII_CR_RESET);
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_RESET);
    if (speed == 1000) {
      s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
    } else {
      // For 10 and 100 the loopback speed is chosen in the extended control register, and that
      // write is followed by another reset. The final control write then carries the loopback bit
      // without the reset bit.
      s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_RESET);
      s.Phy(QUON_M88_EXT_PHY_SPEC_CTRL, speed == 100 ? QUON_M88_EPSCR_LOOPBACK_100 : QUON_M88_EPSCR_LOOPBACK_10);
      s.Phy(QUON_PHY_CONTROL,
            speed == 100 ? (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK | QUON_MII_CR_RESET)
                         : (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_RESET));
      s.Phy(QUON_PHY_CONTROL, speed == 100 ? (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK)
                                           : (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK));
    }
  }
  // Keeps the other device control bits and replaces the speed. The 1000 Mb/s cases below may
  // still adjust this value before it is written at the end.
  uint32_t dev = (s.Mac(QUON_CTRL) & ~QUON_CTRL_SPEED_MASK) | kDevBits[index];
  bool ok = true;
  if (speed == 1000) {
    uint32_t media = ZylGetMediaType(s.a);
    if (media == kMediaSerdes) {
      // SerDes needs the forced setting in place first. After 100 ms the register is read back,
      // and the value read is what the common write below puts in again.
      s.Mac(QUON_CTRL, dev);
      s.Ms(100);
      dev = s.Mac(QUON_CTRL);
    } else if (media == kMediaCopper && Hw(s.a)->phy.type == quon_phy_m88) {
      // Reached for media that are neither copper nor SerDes when the status register does not
      // show full duplex. Link-up and ILOS are then forced so the loopback does not wait for a
      // real link.
      dev |= QUON_CTRL_ILOS;
    } else if (media != kMediaCopper && (s.Mac(QUON_STATUS) & QUON_STATUS_FD) == 0) {
      Say("Link seems unstable in PHY Loopback setup\n");
      dev |= QUON_CTRL_SLU | QUON_CTRL_ILOS;
    }
  }
  s.Mac(QUON_CTRL, dev);
  (void)s.Phy(QUON_PHY_CONTROL);
  // The extended page registers are set last, after the PHY resets above, and leave the last test
  // page selected.
  TestRegisterSetup(s);
  s.Us(500);
  (void)s.Phy(QUON_PHY_SPEC_CTRL);
  (void)s.Phy(QUON_M88_EXT_PHY_SPEC_CTRL);
  return ok;
}

// Puts a vrek-style PHY into loopback and forces the MAC to the same speed. It is also the last
// stage of UlvadoScript and FazzoScript, which do their own preparation and rely on the speed
// check here. The PHY is switched before the MAC.
bool VendrelScript(Script &s, uint32_t speed) {
  Hw(s.a)->mac.autoneg = false;
  uint32_t bits;
  if (speed == 1000) {
    Say("Setting Vendrel PHY into loopback at 1000 Mbps\n");
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
    // Only gigabit waits here, 250 ms between switching the PHY and forcing the MAC; the lower
    // speeds go on at once.
    s.Ms(250);
    bits = ForcedDevctl(QUON_CTRL_SPEED_1000);
  } else if (speed == 100) {
    Say("Setting Vendrel PHY into loopback at 100 Mbps\n");
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK);
    bits = ForcedDevctl(QUON_CTRL_SPEED_100);
  } else if (speed == 10) {
    Say("Setting Vendrel PHY into loopback at 10 Mbps\n");
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
    // At 10 Mb/s loopback also needs the slow-loopback bit in the PHY's port configuration. It is
    // ORed in to keep the other settings of that register.
    s.PhyOr(QUON_PHY_SPEC_CTRL, QUON_VREK_PORT_CONFIG_SLOW_LOOPBACK);
    bits = ForcedDevctl(0);
  } else {
    s.Us(500);
    return InvalidSpeed(speed);
  }
  // Only the speed field is cleared, so a bit set earlier, such as the ILOS bit from UlvadoScript,
  // is carried over. Chipset LANs also get link-up forced.
  uint32_t dev = (s.Mac(QUON_CTRL) & ~QUON_CTRL_SPEED_MASK) | bits | (Chipset(s.a->MacType) ? QUON_CTRL_SLU : 0);
  // Written before the status is read, so that the duplex check below sees the effect of the
  // forced settings. On copper, or when full duplex is already shown, the second write repeats the
  // same value.
  s.Mac(QUON_CTRL, dev);
  if (!Copper(s.a) && (s.Mac(QUON_STATUS) & QUON_STATUS_FD) == 0) dev |= QUON_CTRL_SLU | QUON_CTRL_ILOS;
  s.Mac(QUON_CTRL, dev);
  s.Us(500);
  return true;
}

// Loopback for the Jaspe PHY: the duplex control register first, then the link mode for the speed,
// then the control register. At 10 and 100 the control register is written with reset before
// loopback; gigabit goes directly to loopback. An invalid speed returns false after the duplex
// control register has already been changed.
bool JaspeScript(Script &s, uint32_t speed) {
  Hw(s.a)->mac.autoneg = false;
  s.Phy(QUON_PORMEL_DUPLEX_CTRL, QUON_PORMEL_DUPLEX_CTRL_LOOPBACK);
  bool ok = true;
  if (speed == 10) {
    Say("Setting Jaspe PHY into loopback at 10 Mbps\n");
    s.Phy(QUON_PORMEL_LINK_MODE, QUON_PORMEL_LINK_MODE_LOOPBACK_SET | QUON_PORMEL_LINK_MODE_10);
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_RESET);
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
  } else if (speed == 100) {
    Say("Setting Jaspe PHY into loopback at 100 Mbps\n");
    s.Phy(QUON_PORMEL_LINK_MODE, QUON_PORMEL_LINK_MODE_LOOPBACK_SET | QUON_PORMEL_LINK_MODE_100);
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_RESET);
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK);
  } else if (speed == 1000) {
    Say("Setting Jaspe PHY into loopback at 1000 Mbps\n");
    s.Phy(QUON_PORMEL_LINK_MODE, QUON_PORMEL_LINK_MODE_LOOPBACK_SET | QUON_PORMEL_LINK_MODE_1000);
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
  } else {
    ok = InvalidSpeed(speed);
  }
  (void)s.Phy(QUON_PHY_CONTROL);
  return ok;
}

// The port pages' bits the Ulvado script sets on the chipset LANs.
constexpr PhyRow kUlvadoPortBits[] = {
    {Via::kPaged, QUON_SVT_KMRN_MODE, 0x0C, true},
    {Via::kPaged, QUON_SVT_PHY_REG(776, 16), 0x40, true},
    {Via::kPaged, QUON_SVT_KMRN_MODE, 0x40, true},
    {Via::kPaged, QUON_SVT_PHY_REG(769, 20), 0x400, true},
};

// Sets the link mode and resets the PHY, then lets VendrelScript do the loopback itself. A speed
// other than 1000 or 100 is treated as 10 here, but VendrelScript still refuses it unless it
// really is 10, so its result is the one returned.
bool UlvadoScript(Script &s, uint32_t speed) {
  bool tamrik = Row(ZylGetMacType(s.a)).ulvadoSetsIlos;
  if (tamrik) s.MacOr(QUON_CTRL, QUON_CTRL_ILOS);
  uint16_t mode = speed == 1000  ? QUON_PORMEL_LINK_MODE_1000
                  : speed == 100 ? QUON_PORMEL_LINK_MODE_100
                                 : QUON_PORMEL_LINK_MODE_10;
  ZylMaskedDebugPrint(kZylDebugLink, "Setting Ulvado PHY into loopback at %d Mbps\n",
                      speed == 1000 ? 1000 : speed == 100 ? 100 : 10);
  // Replaces just the speed field of the link mode register. The reset that follows comes after
  // this write, and the script waits 1 ms before touching the PHY again.
  s.At(QUON_PORMEL_LINK_MODE, (uint16_t)((s.At(QUON_PORMEL_LINK_MODE) & ~QUON_PORMEL_LINK_MODE_MASK) | mode));
  s.PhyOr(QUON_PHY_CONTROL, QUON_MII_CR_RESET);
  s.Ms(1);
  if (!tamrik) s.Run(kUlvadoPortBits);
  return VendrelScript(s, speed);
}

// Runs the Vendrel script, then polls the status register for the link. Gigabit and 100 Mb/s put
// the PHY into loopback before the Vendrel script writes the same value again; 10 Mb/s leaves that
// entirely to it. The return value comes from the Vendrel script alone, so a poll that times out
// does not turn success into failure.
bool FazzoScript(Script &s, uint32_t speed) {
  if (speed == 1000) {
    ZylMaskedDebugPrint(kDebugFazzo, "Setting Fazzo PHY into loopback at 1000 Mbps\n");
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
  } else if (speed == 100) {
    ZylMaskedDebugPrint(kDebugFazzo, "Setting Fazzo PHY into loopback at 100 Mbps\n");
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK);
  }
  bool ok = VendrelScript(s, speed);
  bool announced = false;
  // Polls every 10 ms at 0, 10, up to 5000, at most 501 reads and about five seconds. The loop
  // ends early when the status shows the requested speed. The number printed is the milliseconds
  // waited: a link seen on the fourth read prints 30.
  for (uint32_t ms = 0; ms <= 5000; ms += 10) {
    uint32_t status = s.Mac(QUON_STATUS);
    // Reported once, on the first read that shows link or full duplex. It does not end the wait,
    // because the speed bits may follow later.
    if ((status & (QUON_STATUS_FD | QUON_STATUS_LU)) != 0 && !announced) {
      ZylMaskedDebugPrint(kDebugFazzo, "Fazzo link up indication after %d iterations\n", (int)ms);
      announced = true;
    }
    if (speed == 1000 && (status & QUON_STATUS_SPEED_1000)) {
      ZylMaskedDebugPrint(kDebugFazzo, "Fazzo 1gb loopback link detected after %d iterations\n", (int)ms);
      break;
    }
    if (speed == 100 && (status & QUON_STATUS_SPEED_100)) {
      ZylMaskedDebugPrint(kDebugFazzo, "Fazzo 100mbit loopback link detected after %d iterations\n", (int)ms);
      break;
    }
    // Neither speed test above applies to 10 Mb/s, so the first pass ends the loop.
    if (speed != 1000 && speed != 100) {
      ZylMaskedDebugPrint(kDebugFazzo, "Fazzo 10mbit loopback link detected after %d iterations\n", (int)ms);
      break;
    }
    s.Ms(10);
  }
  return ok;
}

// Loopback for the OXU PHY, which runs at no more than 100 Mb/s here: a request for 1000, the
// default of ForcedSpeed, takes the 100 Mb/s branch and succeeds instead of being refused.
bool OxuScript(Script &s, uint32_t speed) {
  Hw(s.a)->mac.autoneg = false;
  bool ok = true;
  if (speed == 10) {
    Say("Setting OXU PHY into loopback at 10 Mbps\n");
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
    s.Speed(ForcedDevctl(QUON_CTRL_SLU));
  } else if (speed == 100 || speed == 1000) {
    Say("Setting OXU PHY into loopback at 100 Mbps\n");
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK);
    s.Speed(ForcedDevctl(QUON_CTRL_SLU | QUON_CTRL_SPEED_100));
  } else {
    ok = InvalidSpeed(speed);
  }
  s.Us(500);
  return ok;
}

// Handles the chipset LAN PHYs that SetPhyLoopback has not sent to a script of their own. A vrek_3
// PHY is prepared over the ILVR registers and then goes through FazzoScript; an ozm PHY uses
// OxuScript. Any other type returns false with no register touched.
bool ChipsetScript(Script &s, uint32_t speed) {
  uint32_t type = Hw(s.a)->phy.type;
  bool ok;
  if (type == quon_phy_vrek_3) {
    Say("Enabling Ebrik Ilvar phy loopback mode.\n");
    s.Ilv(QUON_ILVR_PELK8_SPEED, speed == 10    ? QUON_ILVR_PELK8_SPEED_10
                                 : speed == 100 ? QUON_ILVR_PELK8_SPEED_100
                                                : QUON_ILVR_PELK8_SPEED_1000);
    // This and the next write clear loopback bits on the ILVR side. The MAC loopback sets the
    // NELPBK bit in the same diagnostic register, so it must be off before looping at the PHY.
    s.Ilv(QUON_ILVR_PELK8_LOOPBACK_CFG,
          (uint16_t)(s.Ilv(QUON_ILVR_PELK8_LOOPBACK_CFG) & ~QUON_ILVR_PELK8_LOOPBACK_CFG_PHY_CLEAR));
    s.Ilv(QUON_ILVR_INB_DIAG, (uint16_t)(s.Ilv(QUON_ILVR_INB_DIAG) & ~QUON_ILVR_INB_DIAG_NELPBK));
    // Applies to 10 and 100 alike. VendrelScript sets the same bit itself only at 10, so the 100
    // Mb/s case depends on this line.
    if (speed < 1000) s.PhyOr(QUON_PHY_SPEC_CTRL, QUON_VREK_PORT_CONFIG_SLOW_LOOPBACK);
    ok = FazzoScript(s, speed);
  } else if (type == quon_phy_ozm) {
    ok = OxuScript(s, speed);
  } else {
    ok = false;
  }
  // Done only after the script succeeded. The bypass bit is set first and the clear mask applied
  // afterwards, so a bit present in both would end up clear.
  if (ok) s.Mac(QUON_CTRL_EXT, (s.Mac(QUON_CTRL_EXT) | QUON_CTRL_EXT_SPD_BYPS) & ~QUON_CTRL_EXT_PELK8_LOOPBACK_CLEAR);
  return ok;
}

// The svt PHY's loopback settings on its debug registers, and on its port
// pages (also used by the gigabit external loopback).
constexpr PortRow kSvtLoopbackDebug[] = {{0x29, 0}, {0x11, 0}, {0x0B, 0}, {0x03, 0x3FF}};
constexpr PhyRow kSvtLoopbackPorts[] = {
    {Via::kPaged, QUON_SVT_KMRN_MODE, 0x21C0},
    {Via::kPaged, QUON_SVT_PHY_REG(776, 16), 0x0440},
    {Via::kPaged, QUON_VREK3_POWERDOWN, QUON_VREK3_POWERDOWN_LOOPBACK},
};

// Loopback for the svt PHY. Any speed other than 10 or 100 is handled as gigabit, which needs an
// extra write to the extended control register before loopback. The debug registers and the port
// pages follow for every speed, with waits of 250 and 500 ms, and the result is always true.
bool AthScript(Script &s, uint32_t speed) {
  Say("Enabling Ath PHY Loopback\n");
  if (speed == 10) {
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
  } else if (speed == 100) {
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK);
  } else {
    s.Phy(QUON_SVT_EXT_CTRL, QUON_SVT_EXT_CTRL_LOOPBACK_1000);
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
  }
  s.Ports(QUON_SVT_DEBUG_ADDR, QUON_SVT_DEBUG_DATA, kSvtLoopbackDebug);
  s.Ms(250);
  s.Run(kSvtLoopbackPorts);
  s.Ms(500);
  return true;
}

// Loopback for the abrun PHYs through the control register alone, apart from the abrun_b type,
// whose three extra registers must be set before loopback is turned on. Speeds other than 10 and
// 100 are treated as gigabit, and the final 500 ms lets the PHY settle.
bool ControlOnlyScript(Script &s, uint32_t speed) {
  if (Hw(s.a)->phy.type == quon_phy_abrun_b) {
    Say("Entering Quamby special PHY setup\n");
    s.PhyAnd(QUON_ABRUN_B_LOOPBACK_CFG, (uint16_t)~QUON_ABRUN_B_LOOPBACK_CFG_CLEAR);
    s.At(QUON_VREK3_POWERDOWN, (uint16_t)(s.At(QUON_VREK3_POWERDOWN) | QUON_VREK3_POWERDOWN_LOOPBACK_SET));
    s.Page(0, QUON_ABRUN_LOOPBACK_CTRL, QUON_ABRUN_LOOPBACK_CTRL_ABRUN_B);
  }
  s.Phy(QUON_PHY_CONTROL, speed == 10    ? (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK)
                          : speed == 100 ? (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK)
                                         : (QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK));
  s.Ms(500);
  return true;
}

// The speed a link record forces: only 10 and 100 full duplex select 10 and 100.
uint32_t ForcedSpeed(uint32_t forced) {
  // Anything else, including 0 for no forced speed and the half-duplex codes, gives 1000. The
  // scripts called through this function therefore receive 10, 100 or 1000.
  return forced == kZylSpeed10Full ? 10 : forced == kZylSpeed100Full ? 100 : 1000;
}

// Restarts the link with autonegotiation, advertising just the given speeds, and waits for it to
// come up. Both structures are cleared and carry their own size. Loopback is none in this request,
// since the external loopback joins the pair at the plug and needs a normal link. Returns true
// when the link reset reports 0.
bool Autonegotiate(ZYL_ADAPTER *adapter, uint32_t speeds) {
  ZylLinkSettings settings;
  memset(&settings, 0, sizeof(settings));
  settings.Size = sizeof(settings);
  settings.AutoNegEnabled = 1;
  settings.AutoNegAdvertisedSpeedDuplex = speeds;
  settings.WaitForLink = 1;
  settings.LoopbackMode = kZylCorlaLoopbackNone;
  ZylLinkState state;
  memset(&state, 0, sizeof(state));
  state.Size = sizeof(state);
  return ZylResetLink(adapter, &settings, &state) == 0;
}

// A controller with an mPHY puts it back in its gigabit mode before a loopback change.
void MphyReset(ZYL_ADAPTER *adapter) {
  if (Row(adapter->MacType).mphyResetOnLoopback) (void)_ZylCorlaSetMphyGbeMode(adapter);
}

// Forces device control to gigabit and the PCS to a forced link with its autonegotiation off, then
// switches the mPHY itself. The recorded mode follows the result: it becomes none on failure, so
// an earlier mode is not kept.
bool SetMphyLoopback(Script &s) {
  Say("Setting mPHY loopback mode.\n");
  s.Speed(ForcedDevctl(QUON_CTRL_SLU | QUON_CTRL_SPEED_1000));
  s.Mac(QUON_PCS_LCTL, (s.Mac(QUON_PCS_LCTL) & ~QUON_PCS_LCTL_AN_ENABLE) | ForcedPcs(0));
  bool ok = _ZylCorlaSetMphyLoopbackMode(s.a) == 0;
  SetMode(s.a, ok ? kZylCorlaLoopbackMphy : kZylCorlaLoopbackNone);
  return ok;
}

// The controller that saved its extended control at the open leaves loopback with it.
// Without a saved value (an open without the data path) there is nothing
// to put back.
void RestoreIvtorCtrlExt(Script &s) {
  const uint64_t *saved = _ZylCorlaModule(s.a)->saved_ctrl_ext;
  if (saved == nullptr) return;
  ZylMaskedDebugPrint(kZylDebugLink, "Writing 0x%08x to CTRL_EXT\n", (uint32_t)*saved);
  s.Mac(QUON_CTRL_EXT, (uint32_t)*saved);
}

}  // namespace

// Loops traffic inside the controller. Chipset LANs do it over ILVR registers, the others through
// the loopback field in receive control. Device control is built up in one variable, forcing full
// duplex, link-up and a speed, and written once. Flags in the controller's row then add PHY or
// interconnect steps. It always returns true.
bool _ZylCorlaSetMacLoopback(ZYL_ADAPTER *adapter) {
  Script s{adapter};
  uint64_t id = adapter->MacType;
  quon_hw *hw = Hw(adapter);
  Say("_ZylCorlaSetMacLoopback\n");
  const ZylCorlaMacRow &row = Row(id);
  if (row.jumboWorkaroundOffInMacLoopback) (void)_ZylCorlaSetJumboWorkaround(adapter, 0);
  if (Chipset(id)) {
    Say("Starting Ilvar loopback script.\n");
    ZylCorlaMaskScope scope(kZylDebugLink, 4);
    s.Ilv(QUON_ILVR_PELK8_LOOPBACK_CFG, QUON_ILVR_PELK8_LOOPBACK_CFG_MAC);
    s.Ilv(QUON_ILVR_INB_DIAG, QUON_ILVR_INB_DIAG_NELPBK);
    // The special device writes two speed values in succession and ends at 10 Mb/s, matching the
    // speed bits cleared further down for its yamsi_d type.
    if (hw->mac.special_device_id) {
      s.Ilv(QUON_ILVR_PELK8_SPEED, QUON_ILVR_PELK8_SPEED_FPGA_FIRST);
      s.Ilv(QUON_ILVR_PELK8_SPEED, QUON_ILVR_PELK8_SPEED_10);
    } else {
      s.Ilv(QUON_ILVR_PELK8_SPEED, QUON_ILVR_PELK8_SPEED_1000);
    }
    Say("Ending Ilvar loopback script.\n");
    s.Ms(500);
  }
  uint32_t v = s.Mac(QUON_CTRL);
  bool copper = Copper(adapter);
  // The link bit in the MII status register latches low, so the first read returns and clears an
  // old link loss. The second read gives the present state, which decides whether ILOS is needed.
  if (copper) {
    (void)s.Phy(QUON_PHY_STATUS);
    if ((s.Phy(QUON_PHY_STATUS) & QUON_MII_SR_LINK_STATUS) == 0 && !Chipset(id)) {
      Say("Setting I_LOS because link is down.\n");
      v |= QUON_CTRL_ILOS;
    }
  }
  if (!copper && row.fibreMacLoopbackInterconnect) {
    Say("Gusk2 Fiber/SerDes MAC Loopback - clearing bits 22 & 23 of EXT CTRL\n");
    s.MacAnd(QUON_CTRL_EXT, ~QUON_CTRL_EXT_LINK_MODE_MASK);
  }
  // Chipset LANs keep the speed bits they had, and the new speed is ORed on top. On the others the
  // field starts empty.
  if (!Chipset(id)) v &= ~QUON_CTRL_SPEED_MASK;
  v |= ForcedDevctl(QUON_CTRL_SLU | (hw->phy.type == quon_phy_ozm ? QUON_CTRL_SPEED_100 : QUON_CTRL_SPEED_1000));
  if (hw->mac.special_device_id && hw->mac.type == quon_yamsi_d) {
    Say("FPGA detected, using 10mb speed\n");
    // Must come after the speed was ORed in above, since clearing the field is what selects 10
    // Mb/s.
    v &= ~QUON_CTRL_SPEED_MASK;
  }
  s.Mac(QUON_CTRL, v);
  if (!Chipset(id)) s.MacOr(QUON_RCTL, QUON_RCTL_LBM_MAC);
  if (!copper && row.fibreMacLoopbackInterconnect) {
    Say("Writing 0x1F0582 to ILX CTRL\n");
    // The value packs a register address in the upper part and its data below it; the shift binds
    // tighter than the OR.
    s.Mac(QUON_ILVR_CTRL, QUON_ILVR_IVTOR_STATUS << QUON_ILVR_ADDR_SHIFT | QUON_ILVR_IVTOR_STATUS_FIBRE_MAC_LOOPBACK);
  }
  if (row.macLoopbackForcesPhy) {
    // The PHY is forced to the same settings twice, the second time with the reset bit, so the
    // reset happens with the forced speed and duplex already written.
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100);
    s.Phy(QUON_PHY_CONTROL,
          QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_RESET);
  }
  if (row.macLoopbackAutonegOff) s.PhyAnd(QUON_PHY_CONTROL, (uint16_t)~QUON_MII_CR_AUTO_NEG_EN);
  Say("MAC Loop Back Set\n");
  SetMode(adapter, kZylCorlaLoopbackMac);
  return true;
}

// Loops traffic at the transceiver with the script named in the controller's row; a controller
// without one just sets the loopback field in receive control. The mode is recorded before any
// register is written, and the function always returns true. It does not check the media, which is
// left to the caller.
bool _ZylCorlaSetSerdesLoopback(ZYL_ADAPTER *adapter) {
  Script s{adapter};
  const ZylCorlaMacRow &row = Row(adapter->MacType);
  SetMode(adapter, kZylCorlaLoopbackSerdes);
  // Shared ending of the Gildo and Brisvel scripts. With no PCS link the link is forced at gigabit
  // and ILOS is set; loopback is then enabled whether or not there was a link. Brisvel also turns
  // PCS autonegotiation off when forcing, while Gildo leaves that bit alone.
  auto linkTest = [&s](bool brisvel) {
    uint32_t pcs = s.Mac(QUON_PCS_LSTAT);
    ZylMaskedDebugPrint(kZylDebugLink, "_ZylCorlaSetSerdesLoopback: QUON_PCS_LSTAT reads 0x%08x\n", pcs);
    if (pcs & QUON_PCS_LSTAT_LOOPBACK_LINK) {
      Say("_ZylCorlaSetSerdesLoopback: Link is up\n");
    } else {
      Say("_ZylCorlaSetSerdesLoopback: Link is down\n");
      if (brisvel)
        s.Mac(QUON_PCS_LCTL, (s.Mac(QUON_PCS_LCTL) & ~QUON_PCS_LCTL_AN_ENABLE) | ForcedPcs(QUON_PCS_LCTL_FSV_1000));
      else
        s.MacOr(QUON_PCS_LCTL, ForcedPcs(QUON_PCS_LCTL_FSV_1000));
      Say("_ZylCorlaSetSerdesLoopback: setting ILOS\n");
      s.MacOr(QUON_CTRL, QUON_CTRL_ILOS);
    }
    Say("_ZylCorlaSetSerdesLoopback: setting SerDes loopback mode\n");
    s.Mac(QUON_SCTL, QUON_SCTL_ENABLE_SERDES_LOOPBACK);
    s.Ms(10);
  };
  if (row.serdesLoopback == ZylCorlaSerdesLoopback::kNuvra) {
    Say("Fiber/SerDes Nuvra script running.\n");
    s.MacOr(QUON_CTRL, QUON_CTRL_SLU);
    // Autonegotiation is turned off before the status is read. If no link shows after that, ILOS
    // is set to let the controller carry on without one.
    s.MacAnd(QUON_TXCW, ~QUON_TXCW_ANE);
    if ((s.Mac(QUON_STATUS) & QUON_STATUS_LU) == 0) s.MacOr(QUON_CTRL, QUON_CTRL_ILOS);
    s.Mac(QUON_SCTL, QUON_SCTL_ENABLE_SERDES_LOOPBACK);
    s.Ms(10);
  } else if (row.serdesLoopback == ZylCorlaSerdesLoopback::kOstrin) {
    Say("Fiber/SerDes Ostrin script running.\n");
    s.MacOr(QUON_RCTL, QUON_RCTL_LBM_TCVR);
    s.Mac(QUON_SCTL, QUON_SCTL_ENABLE_SERDES_LOOPBACK);
    // Takes the controller out of link reset and turns flow control off in both directions, while
    // setting full duplex and link-up in the same write.
    s.Mac(QUON_CTRL,
          (s.Mac(QUON_CTRL) & ~(QUON_CTRL_LRST | QUON_CTRL_RFCE | QUON_CTRL_TFCE)) | (QUON_CTRL_FD | QUON_CTRL_SLU));
    s.MacAnd(QUON_ILVR_CTRL, ~QUON_ILVR_CTRL_SERDES_YAMSI_C);
    s.Mac(QUON_PCS_LCTL, (s.Mac(QUON_PCS_LCTL) & ~QUON_PCS_LCTL_AN_ENABLE) | ForcedPcs(QUON_PCS_LCTL_FSV_1000));
  } else if (row.serdesLoopback == ZylCorlaSerdesLoopback::kGildo) {
    Say("Fiber/SerDes Gildo script running.\n");
    // ILOS is cleared first and comes back in linkTest only if the PCS reports no link.
    s.MacAnd(QUON_CTRL, ~QUON_CTRL_ILOS);
    linkTest(false);
  } else if (row.serdesLoopback == ZylCorlaSerdesLoopback::kBrisvel) {
    Say("Fiber/SerDes Brisvel script running.\n");
    s.Mac(QUON_CTRL,
          (s.Mac(QUON_CTRL) & ~(QUON_CTRL_ILOS | QUON_CTRL_RFCE | QUON_CTRL_TFCE)) | (QUON_CTRL_FD | QUON_CTRL_SLU));
    s.MacOr(QUON_RCTL, QUON_RCTL_LBM_TCVR);
    s.MacAnd(QUON_ILVR_CTRL, ~QUON_ILVR_CTRL_SERDES_YAMSI_C);
    if (row.serdesPcsLoopback) s.MacOr(QUON_PCS_CFG, QUON_PCS_CFG_LOOPBACK_SET);
    linkTest(true);
  } else {
    s.MacOr(QUON_RCTL, QUON_RCTL_LBM_TCVR);
  }
  return true;
}

// Picks the loopback script from the controller's row and, where one controller can carry several
// PHYs, from the PHY type. The mode is recorded only when the script succeeds. On a refusal the
// earlier recorded mode stays, although a script that failed late may already have changed
// registers.
bool _ZylCorlaSetPhyLoopback(ZYL_ADAPTER *adapter, uint32_t speed) {
  Script s{adapter};
  uint32_t type = Hw(adapter)->phy.type;
  bool copper = Copper(adapter);
  bool ok = false;
  auto m88 = [&] {
    Say("Enabling M88QUON loopback mode.\n");
    return M88Script(s, speed);
  };
  auto vendrel = [&] {
    Say("Enabling Vendrax loopback mode.\n");
    return VendrelScript(s, speed);
  };
  auto unsupported = [] {
    Say("quon_set_phy_loopback called on non-supported adapter.  No action.\n");
    return false;
  };
  switch (ZylCorlaMacRowOf(adapter->MacType).phyLoopback) {
    case ZylCorlaPhyLoopback::kFelko:
      if (!copper) return unsupported();
      Say("Enabling felko-{GC,PC} PHYloopback workaround\n");
      // Stops at the first attempt whose read-back matches and gives up after ten. The speed
      // argument is not used, because FelkoAttempt always runs at gigabit.
      for (int i = 0; i < 10 && !ok; ++i) ok = FelkoAttempt(s);
      break;
    case ZylCorlaPhyLoopback::kM88CopperOnly: ok = copper ? m88() : unsupported(); break;
    case ZylCorlaPhyLoopback::kM88: ok = m88(); break;
    case ZylCorlaPhyLoopback::kVendrel: ok = vendrel(); break;
    case ZylCorlaPhyLoopback::kUlvado:
      Say("Enabling Ulvado for Tamrik loopback mode.\n");
      ok = UlvadoScript(s, speed);
      break;
    case ZylCorlaPhyLoopback::kIvtor:
      if (type == quon_phy_vrek_3) {
        ok = vendrel();
      } else {
        Say("Enabling M88QUON loopback mode.\n");
        ok = JaspeScript(s, speed);
      }
      break;
    case ZylCorlaPhyLoopback::kChipset:
      ZylMaskedDebugPrint(kZylDebugLink, "Enabling Ebrik loopback mode for phy %d.\n", (int)type);
      if (type == quon_phy_m88_gen2)
        ok = UlvadoScript(s, speed);
      else if (type >= quon_phy_abrun_a && type <= quon_phy_abrun_d)
        ok = ControlOnlyScript(s, speed);
      else if (type == quon_phy_svt)
        ok = AthScript(s, speed);
      else
        ok = ChipsetScript(s, speed);
      break;
    case ZylCorlaPhyLoopback::kFazzo:
      Say("Enabling Gildo/Ostrin/Brisvale/Fazzo loopback mode.\n");
      ok = FazzoScript(s, speed);
      break;
    case ZylCorlaPhyLoopback::kSabro:
      Say("Enabling Kormin/Mavik loopback mode.\n");
      ok = _ZylCorlaSetSabroPhyLoopback(adapter, speed);
      break;
    case ZylCorlaPhyLoopback::kDefault:
      Say("Falling to DEFAULT PHY LB enable\n");
      ok = type == quon_phy_m88 ? m88() : vendrel();
      break;
  }
  if (ok) SetMode(adapter, kZylCorlaLoopbackPhy);
  return ok;
}

// Gigabit control of the external loopback: master by hand, 1000 full duplex.
constexpr uint16_t kMasterGigabit = QUON_CR_1000T_MS_ENABLE | QUON_CR_1000T_MS_VALUE | QUON_CR_1000T_FD;
// The vrek PHYs' gigabit external loopback, after forcing 1000 Mb/s full
// duplex: master/slave and crossover set-up, then the PHY tuning each
// generation needs on its paged registers.
constexpr PhyRow kVrekExternal[] = {
    {Via::kPlain, QUON_PHY_1000T_CTRL, kMasterGigabit},
    {Via::kPlain, QUON_VREK_PSCR, 0x0C10},
    {Via::kPlain, QUON_VREK_PSCR, QUON_VREK_PSCR_AUTO_MDIX | 0x0C10},
    {Via::kPlain, 0x1F37, 0x76},
    {Via::kPlain, QUON_BEMLA_PHY_TTL, 1},
    {Via::kPlain, QUON_BEMLA_PHY_TTL, 0},
};
// As for the first vrek table, the crossover register is written without and then with the
// automatic crossover bit, so these two rows must stay in this order. The tuning rows come after
// it.
constexpr PhyRow kVrek2External[] = {
    {Via::kPlain, QUON_PHY_1000T_CTRL, kMasterGigabit},
    {Via::kPlain, QUON_VREK_PSCR, 0x0C10},
    {Via::kPlain, QUON_VREK_PSCR, QUON_VREK_PSCR_AUTO_MDIX | 0x0C10},
    {Via::kPlain, QUON_BEMLA_PHY_FFE, 0x65},
    {Via::kPlain, 0x1837, 0x3F7C},
    {Via::kPlain, 0x1437, 0x3FDC},
    {Via::kPlain, 0x1237, 0x3F7C},
    {Via::kPlain, 0x1137, 0x3FDC},
};
// Unlike the two tables above, this one advertises half duplex as well and writes the crossover
// register once, with the automatic bit already set.
constexpr PhyRow kVrek3External[] = {
    {Via::kPlain, QUON_PHY_1000T_CTRL, kMasterGigabit | QUON_CR_1000T_HD},
    {Via::kPlain, QUON_VREK_PSCR, QUON_VREK_PSCR_AUTO_MDIX | 0x0610},
    {Via::kPlain, 0x1F37, 0x3F1C},
};
// The Xandro m88 PHY's gigabit external loopback: master/slave set-up, a
// reset, then bits on three extended pages.
constexpr PhyRow kXandroExternal[] = {
    {Via::kPlain, 0x12, 0},
    {Via::kPlain, QUON_PHY_1000T_CTRL, kMasterGigabit | QUON_CR_1000T_HD},
    {Via::kPlain, QUON_PHY_CONTROL, QUON_MII_CR_RESET, true},
    {Via::kPlain, QUON_M88_EXT_PAGE, 7},
    {Via::kPlain, QUON_M88_EXT_DATA, 0x8, true},
    {Via::kPlain, QUON_M88_EXT_PAGE, 0x10},
    {Via::kPlain, QUON_M88_EXT_DATA, 0x2, true},
    {Via::kPlain, QUON_M88_EXT_PAGE, 0x12},
    {Via::kPlain, QUON_M88_EXT_DATA, 0x1, true},
};
// The svt PHY's gigabit external loopback: bits on two base registers, then
// debug registers written by management frames to the base pages' address.
constexpr PhyRow kSvtExternalBits[] = {{Via::kPaged, 0x0B, 0x8000, true}, {Via::kPaged, 0x11, 1, true}};
// The same address and value pairs as the other debug tables, but sent as raw management frames by
// the external loopback instead of through Ports.
constexpr PortRow kSvtExternalDebug[] = {{0x000B, 0x3C00}, {0x0011, 0x7553}};

// Prepares the PHY for a loopback plug, using the forced speed code in the settings. 10 and 100
// full duplex have one common method, except on two PHY types that autonegotiate; gigabit and
// kForcedMax go through a chain of scripts by PHY type, device and controller row. Any other code,
// including half duplex and 0, returns false with nothing written.
bool _ZylCorlaSetExternalLoopback(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  Script s{adapter};
  const ZylCorlaMacRow &row = Row(adapter->MacType);
  quon_hw *hw = Hw(adapter);
  uint32_t type = hw->phy.type, forced = settings->ForcedSpeedDuplex;
  bool ath = type == quon_phy_svt || type == quon_phy_abrun_a;
  bool ok = true;
  // Forces a speed without autonegotiation: control with the reset bit, the same settings without
  // it, 10 ms after each, and finally device control to match. The two PHY values should differ
  // only in the reset bit.
  auto forcedLink = [&s](uint16_t first, uint16_t second, uint32_t bits) {
    s.Phy(QUON_PHY_CONTROL, first);
    s.Ms(10);
    s.Phy(QUON_PHY_CONTROL, second);
    s.Ms(10);
    s.Speed(bits);
  };
  if (forced == kZylSpeed10Full || forced == kZylSpeed100Full) {
    bool ten = forced == kZylSpeed10Full;
    if (ath) {
      ZylMaskedDebugPrint(kDebugExternal, ten ? "Using AutoNeg with only 10M FULL for external loopback\n"
                                              : "Using AutoNeg with only 100M FULL for external loopback\n");
      // These PHYs are not forced. Advertising the single wanted mode leaves autonegotiation no
      // other result, and the power-down register is written after the link reset.
      Autonegotiate(adapter, forced);
      s.At(QUON_VREK3_POWERDOWN, QUON_VREK3_POWERDOWN_LOOPBACK);
      s.Ms(500);
    } else if (ten) {
      forcedLink(QUON_MII_CR_RESET | QUON_MII_CR_FULL_DUPLEX, QUON_MII_CR_FULL_DUPLEX, ForcedDevctl(QUON_CTRL_SLU));
    } else {
      forcedLink(QUON_MII_CR_RESET | QUON_MII_CR_SPEED_100 | QUON_MII_CR_FULL_DUPLEX,
                 QUON_MII_CR_SPEED_100 | QUON_MII_CR_FULL_DUPLEX, ForcedDevctl(QUON_CTRL_SLU | QUON_CTRL_SPEED_100));
    }
  } else if (forced == kZylSpeed1GFull || forced == kForcedMax) {
    // The order of these tests matters, as several can hold for one adapter. For example, the
    // device that autonegotiates is caught before its PHY type is looked at, and the vrek_3 test
    // is reached only when the row's externalJaspe flag is clear.
    if (type == quon_phy_vrek) {
      // Device control, receive control and extended control are written whole here, so settings
      // made earlier in those registers are lost, not merged.
      s.Mac(QUON_CTRL, QUON_CTRL_SLU);
      s.Mac(QUON_RCTL, QUON_RCTL_EN | QUON_RCTL_SBP | QUON_RCTL_UPE | QUON_RCTL_MPE | QUON_RCTL_LPE | QUON_RCTL_BAM);
      s.Mac(QUON_CTRL_EXT, QUON_CTRL_EXT_SDP4_DATA | QUON_CTRL_EXT_SDP2_DATA | QUON_CTRL_EXT_SDP3_DATA |
                               QUON_CTRL_EXT_SDP4_DIR | QUON_CTRL_EXT_SDP2_DIR | QUON_CTRL_EXT_SDP3_DIR);
      s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX);
      s.Ms(10);
      s.Run(kVrekExternal);
      s.Ms(50);
    } else if (type == quon_phy_vrek_2) {
      s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX);
      s.Ms(10);
      s.Run(kVrek2External);
      s.Ms(50);
    } else if (adapter->DeviceId == kDeviceAutonegExternal) {
      ZylMaskedDebugPrint(kDebugExternal, "Setting up 1gb external loopback\n");
      Autonegotiate(adapter, kZylSpeed1GFull);
      s.Ms(1000);
    } else if (type == quon_phy_m88 || (type >= quon_phy_abrun_a && type <= quon_phy_abrun_d)) {
      if (row.externalPagedM88) {
        s.Page(QUON_M88_EXTERNAL_LOOPBACK_PAGE, QUON_M88_EXTERNAL_LOOPBACK_MODE, QUON_M88_EXTERNAL_LOOPBACK_MODE_VALUE);
        s.MacAnd(QUON_CTRL_EXT, ~QUON_CTRL_EXT_LINK_MODE_MASK);
        // Turns on full duplex and autonegotiation and takes out internal loopback, which would
        // keep frames from reaching the plug. Restart and reset are then ORed in as separate
        // writes before the link is negotiated.
        s.Page(0, QUON_PHY_CONTROL,
               (uint16_t)((s.Page(0, QUON_PHY_CONTROL) | (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_AUTO_NEG_EN)) &
                          ~QUON_MII_CR_LOOPBACK));
        s.PageOr(0, QUON_PHY_CONTROL, QUON_MII_CR_RESTART_AUTO_NEG);
        s.PageOr(0, QUON_PHY_CONTROL, QUON_MII_CR_RESET);
        Autonegotiate(adapter, kZylSpeed1GFull);
      } else {
        Autonegotiate(adapter, kZylSpeed1GFull);
        // Here the external loopback bit is set after the link reset, whereas the paged m88 branch
        // writes its mode register before it.
        s.PageOr(0, QUON_ABRUN_LOOPBACK_CTRL, QUON_ABRUN_LOOPBACK_CTRL_EXTERNAL);
      }
      s.Ms(100);
    } else if (type == quon_phy_svt) {
      s.Speed(ForcedDevctl(QUON_CTRL_SLU | QUON_CTRL_SPEED_1000));
      s.Ms(100);
      s.Run(kSvtExternalBits);
      // The constant part of each frame: the write operation and the PHY address of page 0. The
      // loop adds the register number and 16 bits of data. The first row thus sends 0x000B to the
      // address port and then 0x3C00 to the data port, with a fixed 100 ms after each frame in
      // place of polling for completion.
      uint32_t frame = QUON_MDIC_OP_WRITE | quon_svt_page_address(0) << QUON_MDIC_PHY_SHIFT;
      for (const PortRow &r : kSvtExternalDebug) {
        s.Mac(QUON_MDIC, frame | QUON_SVT_DEBUG_ADDR << QUON_MDIC_REG_SHIFT | r.address);
        s.Ms(100);
        s.Mac(QUON_MDIC, frame | QUON_SVT_DEBUG_DATA << QUON_MDIC_REG_SHIFT | r.value);
        s.Ms(100);
      }
      s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_RESET);
      s.Ms(100);
      s.Run(kSvtLoopbackPorts);
      s.Ms(500);
      s.Speed(ForcedDevctl(QUON_CTRL_SLU | QUON_CTRL_SPEED_1000));
      s.Ms(100);
    } else if (type == quon_phy_oxu || type == quon_phy_m88_gen2 || row.externalJaspe) {
      ZylMaskedDebugPrint(kDebugExternal, "Setting up JASPE 1gb external loopback\n");
      s.PageOr(QUON_M88_EXTERNAL_LOOPBACK_PAGE, QUON_M88_EXTERNAL_LOOPBACK_CTRL,
               QUON_M88_EXTERNAL_LOOPBACK_CTRL_ENABLE);
      Autonegotiate(adapter, kZylSpeed1GFull);
      s.Ms(1000);
    } else if (type == quon_phy_vrek_3) {
      s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX);
      s.Run(kVrek3External);
    } else if (row.externalXandro) {
      ZylMaskedDebugPrint(kDebugExternal, "Setting up Xandro external loopback at 1gb\n");
      s.Run(kXandroExternal);
    } else if (forced == kForcedMax) {
      // Only kForcedMax may drop to a lower speed. A request for exactly gigabit on a PHY without
      // a script fails in the branch below.
      ZylMaskedDebugPrint(kDebugExternal,
                          "Warning: No script provided for this PHY so defaulting to 'max' 100mbit extlb.\n");
      forcedLink(QUON_MII_CR_RESET | QUON_MII_CR_SPEED_100 | QUON_MII_CR_FULL_DUPLEX,
                 QUON_MII_CR_SPEED_100 | QUON_MII_CR_FULL_DUPLEX, ForcedDevctl(QUON_CTRL_SLU | QUON_CTRL_SPEED_100));
    } else {
      ZylMaskedDebugPrint(kDebugExternal,
                          "Error: 1gb or max external loopback specified but no PHY type programmed.\n");
      ok = false;
    }
  } else {
    ok = false;
  }
  // Leaves before the mode is recorded, so the module still shows the previous loopback mode.
  if (!ok) return false;
  // The gigabit rows end with the controller's own PHY settings.
  if (forced == kZylSpeed1GFull || forced == kForcedMax) {
    if (row.externalPllClock)
      s.Phy(QUON_SVT_PLL_CLOCK, QUON_SVT_PLL_CLOCK_EXTERNAL_LOOPBACK);
    if (row.externalM88Mode)
      s.Page(QUON_M88_EXTERNAL_LOOPBACK_PAGE, QUON_M88_EXTERNAL_LOOPBACK_MODE, QUON_M88_EXTERNAL_LOOPBACK_MODE_VALUE);
  }
  SetMode(adapter, kZylCorlaLoopbackExternal);
  return true;
}

// Entry point that turns a requested mode into the matching set-up function and returns whether it
// worked. The settings are in and out: special parts and transceiver requests have their mode
// rewritten, and an unknown mode is set to none, so the caller can see what was really applied.
// The mPHY goes back to its gigabit mode before the other loopbacks are set up, and last when
// leaving loopback.
bool _ZylCorlaApplyLoopbackMode(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  Script s{adapter};
  const ZylCorlaMacRow &row = Row(adapter->MacType);
  quon_hw *hw = Hw(adapter);
  uint32_t level = 0;
  // A return of 0 means the debug level was pushed and must be popped at the end. Every case
  // therefore leaves the switch with break; a return from inside it would skip the pop.
  bool pushed = ZylPushDebugMaskIfSet(kZylDebugLink, 4, &level, 1) == 0;
  bool ok = false;
  switch (settings->LoopbackMode) {
    case kZylCorlaLoopbackNone:
      Say("Ensuring loopback mode is not set.\n");
      SetMode(adapter, kZylCorlaLoopbackNone);
      // Receive control is cleaned for every controller. What follows depends on the media: copper
      // checks the PHY, other media disable SerDes loopback or restore extended control.
      s.MacAnd(QUON_RCTL, ~QUON_RCTL_LBM_TCVR);
      if (Copper(adapter)) {
        uint16_t control = s.Phy(QUON_PHY_CONTROL);
        // The PHY is reset only if its loopback bit is still on. Asking for no loopback on a PHY
        // that is running normally thus leaves its link alone.
        if (control & QUON_MII_CR_LOOPBACK) {
          s.Phy(QUON_PHY_CONTROL, (uint16_t)(control & ~QUON_MII_CR_LOOPBACK));
          Say("Resetting PHY via shared code\n");
          quon_phy_hw_reset(hw);
        }
      } else if (row.serdesOffWhenLeaving) {
        s.Mac(QUON_SCTL, QUON_SCTL_DISABLE_SERDES_LOOPBACK);
      } else if (row.ctrlExtRestoredWhenLeaving) {
        RestoreIvtorCtrlExt(s);
      }
      MphyReset(adapter);
      ok = true;
      break;
    case kZylCorlaLoopbackMac:
      Say("Setting MAC loopback mode.\n");
      MphyReset(adapter);
      ok = _ZylCorlaSetMacLoopback(adapter);
      break;
    case kZylCorlaLoopbackPhy:
      MphyReset(adapter);
      // On these parts a PHY loopback request becomes an external one at a fixed speed, whatever
      // speed was asked for. The settings are changed to match: 100 full duplex on one device, 10
      // full duplex on the others, with autonegotiation off.
      if (hw->mac.special_device_id && adapter->DeviceId != kDeviceSpecialPhyLoopback) {
        settings->ForcedSpeedDuplex = adapter->DeviceId == kDeviceSpecial100 ? kZylSpeed100Full : kZylSpeed10Full;
        settings->AutoNegEnabled = 0;
        settings->LoopbackMode = kZylCorlaLoopbackExternal;
        ok = _ZylCorlaSetExternalLoopback(adapter, settings);
      } else {
        uint32_t speed = ForcedSpeed(settings->ForcedSpeedDuplex);
        ZylMaskedDebugPrint(kZylDebugLink, speed == 10    ? "Setting PHY loopback mode at 10mbit.\n"
                                        : speed == 100 ? "Setting PHY loopback mode at 100mbit.\n"
                                                       : "Setting PHY loopback mode at 1gb.\n");
        ok = _ZylCorlaSetPhyLoopback(adapter, speed);
      }
      break;
    case kZylCorlaLoopbackSerdes:
      Say("Setting transceiver loopback mode.\n");
      MphyReset(adapter);
      if (row.transceiverIsPhyLoopback) {
        settings->LoopbackMode = kZylCorlaLoopbackPhy;
        // Calls itself with the mode changed to PHY loopback. That case does not recurse, so the
        // depth is at most two, and the inner call pushes and pops its own debug level.
        ok = _ZylCorlaApplyLoopbackMode(adapter, settings);
      } else if (!Copper(adapter)) {
        ok = _ZylCorlaSetSerdesLoopback(adapter);
      }
      break;
    case kZylCorlaLoopbackExternal:
      MphyReset(adapter);
      ok = _ZylCorlaSetExternalLoopback(adapter, settings);
      break;
    case kZylCorlaLoopbackMphy:
      // The one case that does not put the mPHY back in gigabit mode first; SetMphyLoopback
      // records the mode itself.
      ok = SetMphyLoopback(s);
      break;
    default:
      ZylMaskedDebugPrint(kZylDebugLink, "Invalid Loopback Mode %x specified - not setting loopback.\n",
                          settings->LoopbackMode);
      // An unknown mode is recorded as none in both the module and the settings, but no loopback
      // bits are cleared here. To really leave a loopback the caller has to ask for the none mode.
      MphyReset(adapter);
      SetMode(adapter, kZylCorlaLoopbackNone);
      settings->LoopbackMode = kZylCorlaLoopbackNone;
      ok = false;
      break;
  }
  if (pushed) ZylPopDebugMaskIfSet(kZylDebugLink, level);
  return ok;
}
