// The gigabit module's loopback modes: MAC loopback, PHY loopback with a
// script per PHY kind and speed, transceiver (SerDes) loopback, external
// loopback through a plug and the mPHY's loopback, each a fixed sequence
// of register writes and delays.
#include <string.h>

#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/shared/quon_phy_ids.h"
#include "adapters/gigabit/corla_loopback.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "src/device_i.h"

namespace {

constexpr uint32_t kDebugLoop = 0x1000, kDebugFazzo = 0x101000, kDebugExternal = 0x101000;
constexpr uint32_t kMediaCopper = 0, kMediaSerdes = 3;

// Register helpers in the notation of the scripts.
struct Script {
  ZYL_ADAPTER *a;
  uint32_t Mac(uint32_t r) { return ZylGetMacRegister32(a, r); }
  void Mac(uint32_t r, uint32_t v) { ZylWriteMacRegister32(a, r, v); }
  void MacOr(uint32_t r, uint32_t v) { Mac(r, Mac(r) | v); }
  void MacAnd(uint32_t r, uint32_t v) { Mac(r, Mac(r) & v); }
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
};

bool Chipset(uint64_t id) { return id >= kZylCorlaMacPelk8lanA && id <= kZylCorlaMacPelk8lanLast; }
bool Copper(ZYL_ADAPTER *adapter) { return ZylGetMediaType(adapter) == kMediaCopper; }
quon_hw *Hw(ZYL_ADAPTER *adapter) { return _ZylCorlaHw(adapter); }
void SetMode(ZYL_ADAPTER *adapter, uint32_t mode) { _ZylCorlaModule(adapter)->loopback_mode = mode; }

void Say(const char *text) { ZylMaskedDebugPrint(kDebugLoop, "%s", text); }

bool InvalidSpeed(uint32_t speed) {
  ZylMaskedDebugPrint(kDebugLoop, "Invalid speed value loopback mode \"%d\"\n", (int)speed);
  return false;
}

void TestRegisterSetup(Script &s) {
  s.Phy(0x1D, 0x1F);
  s.Phy(0x1E, 0x8FFC);
  s.Phy(0x1D, 0x1A);
  s.Phy(0x1E, 0x8FF0);
}

bool FelkoAttempt(Script &s) {
  auto fixup = [&s] {
    s.PhyOr(0x14, 0x70);
    s.PhyOr(0x10, 0x800);
  };
  s.MacOr(QUON_CTRL, QUON_CTRL_FD | QUON_CTRL_ILOS | QUON_CTRL_SPEED_1000 | QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX);
  s.PhyAnd(0x10, (uint16_t)~0x60);
  quon_phy_sw_reset(Hw(s.a));
  fixup();
  s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_RESET);
  s.Us(500);
  fixup();
  TestRegisterSetup(s);
  s.PhyOr(QUON_PHY_CONTROL, QUON_MII_CR_LOOPBACK);
  fixup();
  return s.Phy(QUON_PHY_CONTROL) == (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK) && s.Phy(0x14) == 0x70 &&
         s.Phy(0x1D) == 0x1A;
}

bool M88Script(Script &s, uint32_t speed) {
  Hw(s.a)->mac.autoneg = false;
  static constexpr uint32_t kDevBits[] = {0x1A01, 0x19C1, 0x18C1};
  int index = speed == 1000 ? 0 : speed == 100 ? 1 : speed == 10 ? 2 : -1;
  if (index < 0) return InvalidSpeed(speed);
  ZylMaskedDebugPrint(kDebugLoop, "Setting M88QUON PHY into loopback at %d Mbps\n", (int)speed);
  if (ZylGetLinkMode(s.a) == kZylCorlaLinkSgmii) {
    static constexpr uint32_t kPcs[] = {0x3D, 0x3B, 0x39};
    s.Mac(QUON_PCS_LCTL, (s.Mac(QUON_PCS_LCTL) & ~0x3Fu) | kPcs[index]);
  }
  uint32_t id = Hw(s.a)->phy.id;
  static constexpr uint16_t kControl[] = {0x4140, 0x6100, 0x4100};
  if (quon_phy_id_properties(id).loopback_page0) {
    s.Phy(0x16, 0);
    s.Phy(QUON_PHY_CONTROL, kControl[index]);
  } else {
    s.Phy(0x10, 0x0808);
    s.Phy(QUON_PHY_CONTROL,
          QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_AUTO_NEG_EN | QUON_MII_CR_RESET);
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_RESET);
    if (speed == 1000) {
      s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
    } else {
      s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_RESET);
      s.Phy(0x14, speed == 100 ? 0x0C14 : 0x0C04);
      s.Phy(QUON_PHY_CONTROL,
            speed == 100 ? (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK | QUON_MII_CR_RESET)
                         : (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_RESET));
      s.Phy(QUON_PHY_CONTROL, speed == 100 ? (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK)
                                           : (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK));
    }
  }
  uint32_t dev = (s.Mac(QUON_CTRL) & ~QUON_CTRL_SPEED_MASK) | kDevBits[index];
  bool ok = true;
  if (speed == 1000) {
    uint32_t media = ZylGetMediaType(s.a);
    if (media == kMediaSerdes) {
      s.Mac(QUON_CTRL, dev);
      s.Ms(100);
      dev = s.Mac(QUON_CTRL);
    } else if (media == kMediaCopper && Hw(s.a)->phy.type == quon_phy_m88) {
      dev |= QUON_CTRL_ILOS;
    } else if (media != kMediaCopper && (s.Mac(QUON_STATUS) & QUON_STATUS_FD) == 0) {
      Say("Link seems unstable in PHY Loopback setup\n");
      dev |= QUON_CTRL_SLU | QUON_CTRL_ILOS;
    }
  }
  s.Mac(QUON_CTRL, dev);
  (void)s.Phy(QUON_PHY_CONTROL);
  TestRegisterSetup(s);
  s.Us(500);
  (void)s.Phy(0x10);
  (void)s.Phy(0x14);
  return ok;
}

bool VendrelScript(Script &s, uint32_t speed) {
  Hw(s.a)->mac.autoneg = false;
  uint32_t bits;
  if (speed == 1000) {
    Say("Setting Vendrel PHY into loopback at 1000 Mbps\n");
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
    s.Ms(250);
    bits = 0x1A01;
  } else if (speed == 100) {
    Say("Setting Vendrel PHY into loopback at 100 Mbps\n");
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK);
    bits = 0x1901;
  } else if (speed == 10) {
    Say("Setting Vendrel PHY into loopback at 10 Mbps\n");
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
    s.PhyOr(0x10, 0x4000);
    bits = 0x1801;
  } else {
    s.Us(500);
    return InvalidSpeed(speed);
  }
  uint32_t dev = (s.Mac(QUON_CTRL) & ~QUON_CTRL_SPEED_MASK) | bits | (Chipset(s.a->MacType) ? QUON_CTRL_SLU : 0);
  s.Mac(QUON_CTRL, dev);
  if (!Copper(s.a) && (s.Mac(QUON_STATUS) & QUON_STATUS_FD) == 0) dev |= QUON_CTRL_SLU | QUON_CTRL_ILOS;
  s.Mac(QUON_CTRL, dev);
  s.Us(500);
  return true;
}

bool JaspeScript(Script &s, uint32_t speed) {
  Hw(s.a)->mac.autoneg = false;
  s.Phy(0x1830, 0x01CC);
  bool ok = true;
  if (speed == 10) {
    Say("Setting Jaspe PHY into loopback at 10 Mbps\n");
    s.Phy(0x55, 0x1044);
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_RESET);
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
  } else if (speed == 100) {
    Say("Setting Jaspe PHY into loopback at 100 Mbps\n");
    s.Phy(0x55, 0x1045);
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_RESET);
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK);
  } else if (speed == 1000) {
    Say("Setting Jaspe PHY into loopback at 1000 Mbps\n");
    s.Phy(0x55, 0x1046);
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
  } else {
    ok = InvalidSpeed(speed);
  }
  (void)s.Phy(QUON_PHY_CONTROL);
  return ok;
}

bool UlvadoScript(Script &s, uint32_t speed) {
  bool tamrik = ZylGetMacType(s.a) == kZylCorlaMacTobriC;
  if (tamrik) s.MacOr(QUON_CTRL, QUON_CTRL_ILOS);
  uint16_t mode = speed == 1000 ? 6 : speed == 100 ? 5 : 4;
  ZylMaskedDebugPrint(kDebugLoop, "Setting Ulvado PHY into loopback at %d Mbps\n",
                      speed == 1000 ? 1000 : speed == 100 ? 100 : 10);
  s.Page(2, 0x15, (uint16_t)((s.Page(2, 0x15) & ~7u) | mode));
  s.PhyOr(QUON_PHY_CONTROL, QUON_MII_CR_RESET);
  s.Ms(1);
  if (!tamrik) {
    s.PageOr(0x301, 0x10, 0x0C);
    s.PageOr(0x308, 0x10, 0x40);
    s.PageOr(0x301, 0x10, 0x40);
    s.PageOr(0x301, 0x14, 0x400);
  }
  return VendrelScript(s, speed);
}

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
  for (uint32_t ms = 0; ms <= 5000; ms += 10) {
    uint32_t status = s.Mac(QUON_STATUS);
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
    if (speed != 1000 && speed != 100) {
      ZylMaskedDebugPrint(kDebugFazzo, "Fazzo 10mbit loopback link detected after %d iterations\n", (int)ms);
      break;
    }
    s.Ms(10);
  }
  return ok;
}

bool OxuScript(Script &s, uint32_t speed) {
  Hw(s.a)->mac.autoneg = false;
  bool ok = true;
  if (speed == 10) {
    Say("Setting OXU PHY into loopback at 10 Mbps\n");
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
    s.Speed(QUON_CTRL_FD | QUON_CTRL_SLU | QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX);
  } else if (speed == 100 || speed == 1000) {
    Say("Setting OXU PHY into loopback at 100 Mbps\n");
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK);
    s.Speed(QUON_CTRL_FD | QUON_CTRL_SLU | QUON_CTRL_SPEED_100 | QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX);
  } else {
    ok = InvalidSpeed(speed);
  }
  s.Us(500);
  return ok;
}

bool ChipsetScript(Script &s, uint32_t speed) {
  uint32_t type = Hw(s.a)->phy.type;
  bool ok;
  if (type == quon_phy_vrek_3) {
    Say("Enabling Ebrik Ilvar phy loopback mode.\n");
    s.Ilv(0x1F, speed == 10 ? 0x2190 : speed == 100 ? 0x2390 : 0x2590);
    s.Ilv(2, (uint16_t)(s.Ilv(2) & ~0x2));
    s.Ilv(3, (uint16_t)(s.Ilv(3) & ~0x1000));
    if (speed < 1000) s.PhyOr(0x10, 0x4000);
    ok = FazzoScript(s, speed);
  } else if (type == quon_phy_ozm) {
    ok = OxuScript(s, speed);
  } else {
    ok = false;
  }
  if (ok) s.Mac(QUON_CTRL_EXT, (s.Mac(QUON_CTRL_EXT) | 0x8000) & ~0x80000u);
  return ok;
}

bool AthScript(Script &s, uint32_t speed) {
  Say("Enabling Ath PHY Loopback\n");
  if (speed == 10) {
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
  } else if (speed == 100) {
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK);
  } else {
    s.Phy(0x14, 0x2C);
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK);
  }
  static constexpr uint16_t kDebug[][2] = {{0x29, 0}, {0x11, 0}, {0x0B, 0}, {0x03, 0x3FF}};
  for (const auto &d : kDebug) {
    s.Phy(0x1D, d[0]);
    s.Phy(0x1E, d[1]);
  }
  s.Ms(250);
  s.Page(0x301, 0x10, 0x21C0);
  s.Page(0x308, 0x10, 0x0440);
  s.Page(0x308, 0x12, 0x0101);
  s.Ms(500);
  return true;
}

bool ControlOnlyScript(Script &s, uint32_t speed) {
  if (Hw(s.a)->phy.type == quon_phy_abrun_b) {
    Say("Entering Quamby special PHY setup\n");
    s.PhyAnd(0x15, (uint16_t)~0x8);
    s.PageOr(0x308, 0x12, 1);
    s.Page(0, 0x13, 0x8001);
  }
  s.Phy(QUON_PHY_CONTROL, speed == 10    ? (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK)
                          : speed == 100 ? (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_LOOPBACK)
                                         : (QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_LOOPBACK));
  s.Ms(500);
  return true;
}

// The speed a link record forces: only 0x02 and 0x08 select 10 and 100.
uint32_t ForcedSpeed(uint32_t forced) { return forced == 0x02 ? 10 : forced == 0x08 ? 100 : 1000; }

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

// MAC id 67 puts its mPHY back in its gigabit mode before a loopback change.
void MphyReset(ZYL_ADAPTER *adapter) {
  if (adapter->MacType == kZylCorlaMacYamsiE) (void)_ZylCorlaSetMphyGbeMode(adapter);
}

bool SetMphyLoopback(Script &s) {
  Say("Setting mPHY loopback mode.\n");
  s.Speed(QUON_CTRL_FD | QUON_CTRL_SLU | QUON_CTRL_SPEED_1000 | QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX);
  s.Mac(QUON_PCS_LCTL, (s.Mac(QUON_PCS_LCTL) & ~QUON_PCS_LCTL_AN_ENABLE) | 0x39);
  bool ok = _ZylCorlaSetMphyLoopbackMode(s.a) == 0;
  SetMode(s.a, ok ? kZylCorlaLoopbackMphy : kZylCorlaLoopbackNone);
  return ok;
}

// MAC id 40 leaves loopback with the extended control it had at the open.
// Without a saved value (an open without the data path) there is nothing
// to put back.
void RestoreIvtorCtrlExt(Script &s) {
  const uint64_t *saved = _ZylCorlaModule(s.a)->saved_ctrl_ext;
  if (saved == nullptr) return;
  ZylMaskedDebugPrint(kDebugLoop, "Writing 0x%08x to CTRL_EXT\n", (uint32_t)*saved);
  s.Mac(QUON_CTRL_EXT, (uint32_t)*saved);
}

}  // namespace

bool _ZylCorlaSetMacLoopback(ZYL_ADAPTER *adapter) {
  Script s{adapter};
  uint64_t id = adapter->MacType;
  quon_hw *hw = Hw(adapter);
  Say("_ZylCorlaSetMacLoopback\n");
  if (id == kZylCorlaMacPelk8lanE || id == kZylCorlaMacPelk8lanF) (void)_ZylCorlaSetJumboWorkaround(adapter, 0);
  if (Chipset(id)) {
    Say("Starting Ilvar loopback script.\n");
    ZylCorlaMaskScope scope(kDebugLoop, 4);
    s.Ilv(2, 0x05CC);
    s.Ilv(3, 0x1000);
    if (hw->mac.special_device_id) {
      s.Ilv(0x1F, 0x2110);
      s.Ilv(0x1F, 0x2190);
    } else {
      s.Ilv(0x1F, 0x2590);
    }
    Say("Ending Ilvar loopback script.\n");
    s.Ms(500);
  }
  uint32_t v = s.Mac(QUON_CTRL);
  bool copper = Copper(adapter);
  if (copper) {
    (void)s.Phy(QUON_PHY_STATUS);
    if ((s.Phy(QUON_PHY_STATUS) & QUON_MII_SR_LINK_STATUS) == 0 && !Chipset(id)) {
      Say("Setting I_LOS because link is down.\n");
      v |= 0x80;
    }
  }
  if (!copper && id == kZylCorlaMacIvtor) {
    Say("Gusk2 Fiber/SerDes MAC Loopback - clearing bits 22 & 23 of EXT CTRL\n");
    s.MacAnd(QUON_CTRL_EXT, ~QUON_CTRL_EXT_LINK_MODE_MASK);
  }
  if (!Chipset(id)) v &= ~0x300u;
  v |= hw->phy.type == quon_phy_ozm ? 0x1941 : 0x1A41;
  if (hw->mac.special_device_id && hw->mac.type == quon_yamsi_d) {
    Say("FPGA detected, using 10mb speed\n");
    v &= ~0x300u;
  }
  s.Mac(QUON_CTRL, v);
  if (!Chipset(id)) s.MacOr(QUON_RCTL, QUON_RCTL_LBM_MAC);
  if (!copper && id == kZylCorlaMacIvtor) {
    Say("Writing 0x1F0582 to ILX CTRL\n");
    s.Mac(QUON_ILVR_CTRL, 0x001F0582);
  }
  if (id == kZylCorlaMacTobriC) {
    s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100);
    s.Phy(QUON_PHY_CONTROL,
          QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_100 | QUON_MII_CR_RESET);
  }
  if (id == kZylCorlaMacYamsiB) s.PhyAnd(QUON_PHY_CONTROL, (uint16_t)~QUON_MII_CR_AUTO_NEG_EN);
  Say("MAC Loop Back Set\n");
  SetMode(adapter, kZylCorlaLoopbackMac);
  return true;
}

bool _ZylCorlaSetSerdesLoopback(ZYL_ADAPTER *adapter) {
  Script s{adapter};
  uint64_t id = adapter->MacType;
  SetMode(adapter, kZylCorlaLoopbackSerdes);
  auto linkTest = [&s](bool brisvel) {
    uint32_t pcs = s.Mac(QUON_PCS_LSTAT);
    ZylMaskedDebugPrint(kDebugLoop, "_ZylCorlaSetSerdesLoopback: QUON_PCS_LSTAT reads 0x%08x\n", pcs);
    if (pcs & 0x10) {
      Say("_ZylCorlaSetSerdesLoopback: Link is up\n");
    } else {
      Say("_ZylCorlaSetSerdesLoopback: Link is down\n");
      if (brisvel)
        s.Mac(QUON_PCS_LCTL, (s.Mac(QUON_PCS_LCTL) & ~QUON_PCS_LCTL_AN_ENABLE) | 0x3D);
      else
        s.MacOr(QUON_PCS_LCTL, 0x3D);
      Say("_ZylCorlaSetSerdesLoopback: setting ILOS\n");
      s.MacOr(QUON_CTRL, QUON_CTRL_ILOS);
    }
    Say("_ZylCorlaSetSerdesLoopback: setting SerDes loopback mode\n");
    s.Mac(QUON_SCTL, QUON_SCTL_ENABLE_SERDES_LOOPBACK);
    s.Ms(10);
  };
  if (id == kZylCorlaMacTobriA) {
    Say("Fiber/SerDes Nuvra script running.\n");
    s.MacOr(QUON_CTRL, QUON_CTRL_SLU);
    s.MacAnd(QUON_TXCW, ~QUON_TXCW_ANE);
    if ((s.Mac(QUON_STATUS) & QUON_STATUS_LU) == 0) s.MacOr(QUON_CTRL, QUON_CTRL_ILOS);
    s.Mac(QUON_SCTL, QUON_SCTL_ENABLE_SERDES_LOOPBACK);
    s.Ms(10);
  } else if (id == kZylCorlaMacYamsiB) {
    Say("Fiber/SerDes Ostrin script running.\n");
    s.MacOr(QUON_RCTL, QUON_RCTL_LBM_TCVR);
    s.Mac(QUON_SCTL, QUON_SCTL_ENABLE_SERDES_LOOPBACK);
    s.Mac(QUON_CTRL,
          (s.Mac(QUON_CTRL) & ~(QUON_CTRL_LRST | QUON_CTRL_RFCE | QUON_CTRL_TFCE)) | (QUON_CTRL_FD | QUON_CTRL_SLU));
    s.MacAnd(QUON_ILVR_CTRL, ~0x4u);
    s.Mac(QUON_PCS_LCTL, (s.Mac(QUON_PCS_LCTL) & ~QUON_PCS_LCTL_AN_ENABLE) | 0x3D);
  } else if (id == kZylCorlaMacYamsiA || id == kZylCorlaMacYamsiA + 1) {
    Say("Fiber/SerDes Gildo script running.\n");
    s.MacAnd(QUON_CTRL, ~QUON_CTRL_ILOS);
    linkTest(false);
  } else if (id >= kZylCorlaMacYamsiC) {
    Say("Fiber/SerDes Brisvel script running.\n");
    s.Mac(QUON_CTRL,
          (s.Mac(QUON_CTRL) & ~(QUON_CTRL_ILOS | QUON_CTRL_RFCE | QUON_CTRL_TFCE)) | (QUON_CTRL_FD | QUON_CTRL_SLU));
    s.MacOr(QUON_RCTL, QUON_RCTL_LBM_TCVR);
    s.MacAnd(QUON_ILVR_CTRL, ~0x4u);
    if (id <= kZylCorlaMacYamsiE) s.MacOr(QUON_PCS_CFG, 1);
    linkTest(true);
  } else {
    s.MacOr(QUON_RCTL, QUON_RCTL_LBM_TCVR);
  }
  return true;
}

bool _ZylCorlaSetPhyLoopback(ZYL_ADAPTER *adapter, uint32_t speed) {
  Script s{adapter};
  uint64_t id = adapter->MacType;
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
  if (id == kZylCorlaMacFelkoA) {
    if (!copper) return unsupported();
    Say("Enabling felko-{GC,PC} PHYloopback workaround\n");
    for (int i = 0; i < 10 && !ok; ++i) ok = FelkoAttempt(s);
  } else if (id == kZylCorlaMacFelkoB) {
    ok = copper ? m88() : unsupported();
  } else if (id == kZylCorlaMacTirvoA || id == kZylCorlaMacTirvoB || id == kZylCorlaMacTobriB) {
    ok = m88();
  } else if (id == kZylCorlaMacBemlaA || id == kZylCorlaMacBemlaB || id == kZylCorlaMacTobriA) {
    ok = vendrel();
  } else if (id == kZylCorlaMacTobriC) {
    Say("Enabling Ulvado for Tamrik loopback mode.\n");
    ok = UlvadoScript(s, speed);
  } else if (id == kZylCorlaMacIvtor) {
    if (type == quon_phy_vrek_3) {
      ok = vendrel();
    } else {
      Say("Enabling M88QUON loopback mode.\n");
      ok = JaspeScript(s, speed);
    }
  } else if (Chipset(id)) {
    ZylMaskedDebugPrint(kDebugLoop, "Enabling Ebrik loopback mode for phy %d.\n", (int)type);
    if (type == quon_phy_m88_gen2)
      ok = UlvadoScript(s, speed);
    else if (type >= quon_phy_abrun_a && type <= quon_phy_abrun_d)
      ok = ControlOnlyScript(s, speed);
    else if (type == quon_phy_svt)
      ok = AthScript(s, speed);
    else
      ok = ChipsetScript(s, speed);
  } else if (id == kZylCorlaMacYamsiA || id == kZylCorlaMacYamsiB) {
    Say("Enabling Gildo/Ostrin/Brisvale/Fazzo loopback mode.\n");
    ok = FazzoScript(s, speed);
  } else if (id == kZylCorlaMacSabroA || id == kZylCorlaMacSabroB) {
    Say("Enabling Kormin/Mavik loopback mode.\n");
    ok = _ZylCorlaSetSabroPhyLoopback(adapter, speed);
  } else {
    Say("Falling to DEFAULT PHY LB enable\n");
    ok = type == quon_phy_m88 ? m88() : vendrel();
  }
  if (ok) SetMode(adapter, kZylCorlaLoopbackPhy);
  return ok;
}

bool _ZylCorlaSetExternalLoopback(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  Script s{adapter};
  uint64_t id = adapter->MacType;
  quon_hw *hw = Hw(adapter);
  uint32_t type = hw->phy.type, forced = settings->ForcedSpeedDuplex;
  bool ath = type == quon_phy_svt || type == quon_phy_abrun_a;
  bool ok = true;
  auto forcedLink = [&s](uint16_t first, uint16_t second, uint32_t bits) {
    s.Phy(QUON_PHY_CONTROL, first);
    s.Ms(10);
    s.Phy(QUON_PHY_CONTROL, second);
    s.Ms(10);
    s.Speed(bits);
  };
  if (forced == 0x02 || forced == 0x08) {
    bool ten = forced == 0x02;
    if (ath) {
      ZylMaskedDebugPrint(kDebugExternal, ten ? "Using AutoNeg with only 10M FULL for external loopback\n"
                                              : "Using AutoNeg with only 100M FULL for external loopback\n");
      Autonegotiate(adapter, forced);
      s.Page(0x308, 0x12, 0x0101);
      s.Ms(500);
    } else if (ten) {
      forcedLink(0x8100, 0x0100, 0x1841);
    } else {
      forcedLink(0xA100, 0x2100, 0x1941);
    }
  } else if (forced == 0x20 || forced == 0x8000) {
    if (type == quon_phy_vrek) {
      s.Mac(QUON_CTRL, QUON_CTRL_SLU);
      s.Mac(QUON_RCTL, QUON_RCTL_EN | QUON_RCTL_SBP | QUON_RCTL_UPE | QUON_RCTL_MPE | QUON_RCTL_LPE | QUON_RCTL_BAM);
      s.Mac(QUON_CTRL_EXT, 0x0DD0);
      s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX);
      s.Ms(10);
      s.Phy(9, 0x1A00);
      s.Phy(0x12, 0x0C10);
      s.Phy(0x12, 0x1C10);
      s.Phy(0x1F37, 0x76);
      s.Phy(0x1F33, 1);
      s.Phy(0x1F33, 0);
      s.Ms(50);
    } else if (type == quon_phy_vrek_2) {
      s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX);
      s.Ms(10);
      s.Phy(9, 0x1A00);
      s.Phy(0x12, 0x0C10);
      s.Phy(0x12, 0x1C10);
      s.Phy(0x1F35, 0x65);
      s.Phy(0x1837, 0x3F7C);
      s.Phy(0x1437, 0x3FDC);
      s.Phy(0x1237, 0x3F7C);
      s.Phy(0x1137, 0x3FDC);
      s.Ms(50);
    } else if (adapter->DeviceId == 0x1510) {
      ZylMaskedDebugPrint(kDebugExternal, "Setting up 1gb external loopback\n");
      Autonegotiate(adapter, 0x20);
      s.Ms(1000);
    } else if (type == quon_phy_m88 || (type >= quon_phy_abrun_a && type <= quon_phy_abrun_d)) {
      if (id >= kZylCorlaMacSabroA) {
        s.Page(6, 0x12, 8);
        s.MacAnd(QUON_CTRL_EXT, ~QUON_CTRL_EXT_LINK_MODE_MASK);
        s.Page(0, QUON_PHY_CONTROL,
               (uint16_t)((s.Page(0, QUON_PHY_CONTROL) | (QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_AUTO_NEG_EN)) &
                          ~QUON_MII_CR_LOOPBACK));
        s.PageOr(0, QUON_PHY_CONTROL, QUON_MII_CR_RESTART_AUTO_NEG);
        s.PageOr(0, QUON_PHY_CONTROL, QUON_MII_CR_RESET);
        Autonegotiate(adapter, 0x20);
      } else {
        Autonegotiate(adapter, 0x20);
        s.PageOr(0, 0x13, 0x80);
      }
      s.Ms(100);
    } else if (type == quon_phy_svt) {
      s.Speed(QUON_CTRL_FD | QUON_CTRL_SLU | QUON_CTRL_SPEED_1000 | QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX);
      s.Ms(100);
      s.PageOr(0, 0x0B, 0x8000);
      s.PageOr(0, 0x11, 1);
      // Management frames to PHY address 2: registers 29/30 pairs.
      static constexpr uint32_t kFrames[] = {0x045D000B, 0x045E3C00, 0x045D0011, 0x045E7553};
      for (uint32_t frame : kFrames) {
        s.Mac(QUON_MDIC, frame);
        s.Ms(100);
      }
      s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_RESET);
      s.Ms(100);
      s.Page(0x301, 0x10, 0x21C0);
      s.Page(0x308, 0x10, 0x0440);
      s.Page(0x308, 0x12, 0x0101);
      s.Ms(500);
      s.Speed(QUON_CTRL_FD | QUON_CTRL_SLU | QUON_CTRL_SPEED_1000 | QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX);
      s.Ms(100);
    } else if (type == quon_phy_oxu || type == quon_phy_m88_gen2 || id == kZylCorlaMacTobriC) {
      ZylMaskedDebugPrint(kDebugExternal, "Setting up JASPE 1gb external loopback\n");
      s.PageOr(6, 0x10, 0x20);
      Autonegotiate(adapter, 0x20);
      s.Ms(1000);
    } else if (type == quon_phy_vrek_3) {
      s.Phy(QUON_PHY_CONTROL, QUON_MII_CR_SPEED_1000 | QUON_MII_CR_FULL_DUPLEX);
      s.Phy(9, 0x1B00);
      s.Phy(0x12, 0x1610);
      s.Phy(0x1F37, 0x3F1C);
    } else if (id == kZylCorlaMacTobriB) {
      ZylMaskedDebugPrint(kDebugExternal, "Setting up Xandro external loopback at 1gb\n");
      s.Phy(0x12, 0);
      s.Phy(9, 0x1B00);
      s.PhyOr(QUON_PHY_CONTROL, QUON_MII_CR_RESET);
      s.Phy(0x1D, 7);
      s.PhyOr(0x1E, 0x8);
      s.Phy(0x1D, 0x10);
      s.PhyOr(0x1E, 0x2);
      s.Phy(0x1D, 0x12);
      s.PhyOr(0x1E, 0x1);
    } else if (forced == 0x8000) {
      ZylMaskedDebugPrint(kDebugExternal,
                          "Warning: No script provided for this PHY so defaulting to 'max' 100mbit extlb.\n");
      forcedLink(0xA100, 0x2100, 0x1941);
    } else {
      ZylMaskedDebugPrint(kDebugExternal,
                          "Error: 1gb or max external loopback specified but no PHY type programmed.\n");
      ok = false;
    }
  } else {
    ok = false;
  }
  if (!ok) return false;
  // The gigabit rows end with the controller's own PHY settings.
  if (forced == 0x20 || forced == 0x8000) {
    if (id == kZylCorlaMacPelk8lanD || id == kZylCorlaMacPelk8lanE) s.Phy(0x6051, 0x9004);
    if (id == kZylCorlaMacYamsiE) s.Page(6, 0x12, 8);
  }
  SetMode(adapter, kZylCorlaLoopbackExternal);
  return true;
}

bool _ZylCorlaApplyLoopbackMode(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  Script s{adapter};
  uint64_t id = adapter->MacType;
  quon_hw *hw = Hw(adapter);
  uint32_t level = 0;
  bool pushed = ZylPushDebugMaskIfSet(kDebugLoop, 4, &level, 1) == 0;
  bool ok = false;
  switch (settings->LoopbackMode) {
    case kZylCorlaLoopbackNone:
      Say("Ensuring loopback mode is not set.\n");
      SetMode(adapter, kZylCorlaLoopbackNone);
      s.MacAnd(QUON_RCTL, ~QUON_RCTL_LBM_TCVR);
      if (Copper(adapter)) {
        uint16_t control = s.Phy(QUON_PHY_CONTROL);
        if (control & QUON_MII_CR_LOOPBACK) {
          s.Phy(QUON_PHY_CONTROL, (uint16_t)(control & ~QUON_MII_CR_LOOPBACK));
          Say("Resetting PHY via shared code\n");
          quon_phy_hw_reset(hw);
        }
      } else if (id == kZylCorlaMacTobriA || id >= kZylCorlaMacYamsiA) {
        s.Mac(QUON_SCTL, QUON_SCTL_DISABLE_SERDES_LOOPBACK);
      } else if (id == kZylCorlaMacIvtor) {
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
      if (hw->mac.special_device_id && adapter->DeviceId != 0xF0FD) {
        settings->ForcedSpeedDuplex = adapter->DeviceId == 0xF0E2 ? 0x08 : 0x02;
        settings->AutoNegEnabled = 0;
        settings->LoopbackMode = kZylCorlaLoopbackExternal;
        ok = _ZylCorlaSetExternalLoopback(adapter, settings);
      } else {
        uint32_t speed = ForcedSpeed(settings->ForcedSpeedDuplex);
        ZylMaskedDebugPrint(kDebugLoop, speed == 10    ? "Setting PHY loopback mode at 10mbit.\n"
                                        : speed == 100 ? "Setting PHY loopback mode at 100mbit.\n"
                                                       : "Setting PHY loopback mode at 1gb.\n");
        ok = _ZylCorlaSetPhyLoopback(adapter, speed);
      }
      break;
    case kZylCorlaLoopbackSerdes:
      Say("Setting transceiver loopback mode.\n");
      MphyReset(adapter);
      if (id == kZylCorlaMacFelkoB || id == kZylCorlaMacTirvoA || id == kZylCorlaMacTirvoB) {
        settings->LoopbackMode = kZylCorlaLoopbackPhy;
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
      ok = SetMphyLoopback(s);
      break;
    default:
      ZylMaskedDebugPrint(kDebugLoop, "Invalid Loopback Mode %x specified - not setting loopback.\n",
                          settings->LoopbackMode);
      MphyReset(adapter);
      SetMode(adapter, kZylCorlaLoopbackNone);
      settings->LoopbackMode = kZylCorlaLoopbackNone;
      ok = false;
      break;
  }
  if (pushed) ZylPopDebugMaskIfSet(kDebugLoop, level);
  return ok;
}
