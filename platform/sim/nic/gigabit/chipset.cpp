// The chipset LAN's additions to the gigabit model: which devices are
// chipset LANs, the firmware's PHY-reset permission and receive-address
// lock in FWSM, the LAN-initialisation-done bit, and the side doors of
// its PHY: both management addresses, the extended-management (EMI)
// register pair and the wakeup registers behind page 800.
#include "platform/sim/nic/gigabit/generations.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint32_t kFwsmPhyResetAllowed = 1u << 6;
constexpr uint32_t kFwsmRarLockShift = 7;
constexpr uint32_t kStatusLanInitDone = 1u << 9;
constexpr uint32_t kStatusFunctionShiftLocal = 2;
constexpr uint32_t kStatusMasterEnableLocal = 1u << 19;
constexpr uint32_t kEmiAddress = 16, kEmiData = 17;
constexpr uint32_t kWakeupPage = 800, kWakeupAddress = 17, kWakeupData = 18;
constexpr uint16_t kEmiPartnerEee = 0x040F, kEmiPartnerEeeC = 0x8002;
constexpr uint16_t kEmiAdvertiseEee = 0x040E, kEmiAdvertiseEeeC = 0x8001;
constexpr uint16_t kEeeBoth = 0x0006;  // 100BASE-TX and 1000BASE-T EEE
constexpr uint32_t kIlvrCtrl = 0x00034, kIlvrAddressShift = 16, kIlvrAddressMask = 0x1F, kIlvrReadEnable = 1u << 21;
constexpr uint8_t kK1ControlType = 24;
constexpr uint32_t kLockLossPage = 770, kLockLossReg = 19;
constexpr uint16_t kLockLossBit = 1u << 1;
constexpr uint32_t kFextnvm6 = 0x00010;
constexpr uint64_t kLanInitNs = 1'000'000;  // LAN initialisation after a reset: 1 ms

bool AbrunPhy(uint32_t id) { return (id & 0xFFFF0000u) == 0x01540000u; }

}  // namespace

bool IsChipsetLan(const Function &f) {
  return MacTypeIn(f, kTypeChipsetFirst, kTypeChipsetLast);
}

void DeclareChipsetKeys() {
  DeclareKey("gigabit.phy_reset_blocked", KeyType::Flag, "0",
             "chipset LANs: the firmware does not allow a PHY reset (FWSM bit 6 clear)");
  DeclareKey("gigabit.rar_lock", KeyType::Number, "0",
             "chipset LANs: the firmware's receive-address write lock in FWSM bits 9:7 (0 none, 1 all shared "
             "entries, n: entries above n)");
  LimitKey("gigabit.rar_lock", 0, 7);
  DeclareKey("gigabit.eee_partner", KeyType::Number, "6",
             "chipset LANs: the link partner's EEE abilities (bit 1 100BASE-TX, bit 2 1000BASE-T)");
  LimitKey("gigabit.eee_partner", 0, 0xFFFF);
  DeclareKey("fault.gigabit.ilvr_lock_loss", KeyType::Flag, "0",
             "chipset LANs: the PHY reports the interconnect's lock lost (page 770 register 19 bit 1) on every read");
}

void AttachChipset(Function &f) {
  if (!IsChipsetLan(f)) return;
  State &s = StateOf(f);
  s.chipset = true;
  s.phyResetBlocked = KeyFlag("gigabit.phy_reset_blocked");
  s.rarLock = (uint32_t)KeyNumber("gigabit.rar_lock");
  s.phy.sideDoors = true;
  s.lockLoss = KeyFlag("fault.gigabit.ilvr_lock_loss");
  s.phy.emi[kEmiPartnerEee] = s.phy.emi[kEmiPartnerEeeC] = (uint16_t)KeyNumber("gigabit.eee_partner");
  AttachGbeFlash(f);
  // On these parts register 0x00010 is a plain configuration register
  // (its bits 8 and 9 steer K1 and the PLL clock request), not EEPROM control.
  if (MacTypeOf(f) == kK1ControlType) f.Declare({{.offset = kFextnvm6, .name = "FEXTNVM6"}});
  f.Declare({
      // The interconnect's registers: a write with the read enable loads
      // the addressed register into bits 15:0, one without stores them.
      {.offset = kIlvrCtrl,
       .name = "interconnect control",
       .onWrite =
           [](Function &fn, const Access &a) {
             uint32_t address = (a.value >> kIlvrAddressShift) & kIlvrAddressMask;
             std::map<uint32_t, uint16_t> &ilvr = StateOf(fn).ilvr;
             if (a.value & kIlvrReadEnable)
               fn.Poke(kIlvrCtrl, (a.value & ~0xFFFFu) | ilvr[address]);
             else
               ilvr[address] = (uint16_t)a.value;
           }},
      // The function number and master enable are the hardware's; the
      // LAN-initialisation-done bit is set by the hardware after a reset
      // and cleared by software writing it as 0.
      {.offset = kStatus,
       .name = "STATUS",
       .reset = (uint32_t)f.ids().function << kStatusFunctionShiftLocal | kStatusMasterEnableLocal,
       .readOnly = ~kStatusLanInitDone},
  });
}

void PowerUpChipset(Function &f) {
  State &s = StateOf(f);
  if (!s.chipset) return;
  uint32_t fwsm = f.Peek(kFwsm) & ~(kFwsmPhyResetAllowed | 0x7u << kFwsmRarLockShift);
  if (!s.phyResetBlocked) fwsm |= kFwsmPhyResetAllowed;
  f.Poke(kFwsm, fwsm | s.rarLock << kFwsmRarLockShift);
  for (uint16_t at : {kEmiAdvertiseEee, kEmiAdvertiseEeeC}) s.phy.emi[at] = kEeeBoth;
  ChipsetLanInit(f);
}

void ChipsetLanInit(Function &f) {
  if (!StateOf(f).chipset) return;
  f.After(kLanInitNs, [&f] { f.SetBits(kStatus, kStatusLanInitDone); });
}

// A device reset takes the software flag back from whoever held it, ends
// the master disable that came with it (requests are enabled again, as at
// power-on) and runs the LAN initialisation again.
void ChipsetDeviceReset(Function &f) {
  if (!StateOf(f).chipset) return;
  const Register *row = f.Row(kExtcnfCtrl);
  if (row == nullptr || !(row->readOnly & kExtcnfSwFlag)) f.ClearBits(kExtcnfCtrl, kExtcnfSwFlag);
  f.ClearBits(kCtrl, kCtrlDeviceReset | kCtrlMasterDisable);
  f.SetBits(kStatus, kStatusMasterEnableLocal);
  ChipsetLanInit(f);
}

bool ChipsetPhyAccess(Function &f, uint32_t page, uint32_t reg, uint16_t *value, bool write) {
  Phy &p = PhyOf(f);
  if (!p.sideDoors) return false;
  if (!write && page == kLockLossPage && reg == kLockLossReg && StateOf(f).lockLoss) {
    *value = (uint16_t)(p.regs[page << 5 | reg] | kLockLossBit);
    return true;
  }
  // The abrun PHYs reach their extended registers through an address and
  // a data register on page 0.
  if (page == 0 && AbrunPhy(p.id) && (reg == kEmiAddress || reg == kEmiData)) {
    if (reg == kEmiAddress) {
      if (write) p.emiAddress = *value;
      else *value = p.emiAddress;
    } else if (write) {
      p.emi[p.emiAddress] = *value;
    } else {
      *value = p.emi[p.emiAddress];
    }
    return true;
  }
  // On the wakeup page, register 17 selects a wakeup register and 18 reaches it.
  if (page == kWakeupPage && (reg == kWakeupAddress || reg == kWakeupData)) {
    if (reg == kWakeupAddress) {
      if (write) p.wakeupAddress = *value;
      else *value = p.wakeupAddress;
    } else if (write) {
      p.wakeup[p.wakeupAddress] = *value;
    } else {
      *value = p.wakeup[p.wakeupAddress];
    }
    return true;
  }
  return false;
}

}  // namespace sim::nic::gigabit
