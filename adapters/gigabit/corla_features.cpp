// The gigabit module's feature slots: register access through the PCI
// configuration window, Energy Efficient Ethernet settings, the
// manageability and firmware queries, and the flashless family's PHY
// loopback.
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_mng.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_pelk8lan.h"
#include "adapters/gigabit/shared/quon_sabro_nvm.h"
#include "adapters/gigabit/shared/quon_yamsi.h"
#include "src/device_i.h"

namespace {

constexpr uint32_t kInitManageability = 0x10;
constexpr uint16_t kEeeAdvertisement = 60;
constexpr uint8_t kMmdAutoneg = 7;
// Bits 1 and 2 of the autonegotiation advertisement word, 0x2 and 0x4.
constexpr uint16_t kEee100 = 1u << 1, kEee1000 = 1u << 2;

// One EEE parameter: a field of one of the two registers.
struct EeeField {
  uint32_t reg;
  uint32_t shift, bits;
  // False marks a field the setter refuses, although the getter still reports it.
  bool settable;
};
// A row's position is its parameter number less one, so inserting or moving a row renumbers the
// parameters callers use. Parameters 1 to 8 lie in QUON_EEER, of which 6 to 8 are read-only.
// Parameters 9 to 15 together cover all 32 bits of QUON_EEE_SU without overlap.
constexpr EeeField kEeeFields[] = {
    {QUON_EEER, 16, 1, true}, {QUON_EEER, 17, 1, true}, {QUON_EEER, 18, 1, true}, {QUON_EEER, 19, 1, true},
    {QUON_EEER, 28, 1, true}, {QUON_EEER, 29, 1, false}, {QUON_EEER, 31, 1, false}, {QUON_EEER, 30, 1, false},
    {QUON_EEE_SU, 8, 8, true},   {QUON_EEE_SU, 0, 8, true},   {QUON_EEE_SU, 16, 6, true},  {QUON_EEE_SU, 22, 1, true},
    {QUON_EEE_SU, 23, 1, true},  {QUON_EEE_SU, 24, 2, true},  {QUON_EEE_SU, 26, 6, true},
};

// Parameters count from 1, and 15 is the table's length, so the bound has to change along with the
// table. Anything outside the range, 0 included, gives null, which both callers answer with status
// 1.
const EeeField *FieldOf(uint32_t parameter) {
  return parameter >= 1 && parameter <= 15 ? &kEeeFields[parameter - 1] : nullptr;
}
// Builds the mask in register position: parameter 11, with 6 bits at shift 16, gives 0x3F << 16 =
// 0x003F0000. The width has to stay below 32, because a shift by 32 is undefined.
uint32_t Mask(const EeeField &f) { return ((1u << f.bits) - 1) << f.shift; }

}  // namespace

// Changes one field by read-modify-write, leaving the rest of its register as read. An unknown or
// read-only parameter returns 1 after the two reads but before any write.
ZYL_STATUS _ZylCorlaSetEeeConfiguration(ZYL_ADAPTER *adapter, uint32_t parameter, uint32_t value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint32_t regs[2] = {ZylGetMacRegister32(adapter, QUON_EEER), ZylGetMacRegister32(adapter, QUON_EEE_SU)};
  const EeeField *f = FieldOf(parameter);
  if (f == nullptr || !f->settable) return 1;
  // A reference into the array, so the edit below is what the write-back picks up.
  uint32_t &reg = regs[f->reg == QUON_EEER ? 0 : 1];
  // Value bits beyond the field's width are dropped without an error: parameter 14 has 2 bits, so
  // a value of 5 is stored as 1.
  reg = (reg & ~Mask(*f)) | ((value << f->shift) & Mask(*f));
  // Both registers are written back, including the one that did not change.
  ZylWriteMacRegister32(adapter, QUON_EEE_SU, regs[1]);
  ZylWriteMacRegister32(adapter, QUON_EEER, regs[0]);
  return 0;
}

ZYL_STATUS _ZylCorlaGetEeeConfiguration(ZYL_ADAPTER *adapter, uint32_t parameter, uint32_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint32_t regs[2] = {ZylGetMacRegister32(adapter, QUON_EEER), ZylGetMacRegister32(adapter, QUON_EEE_SU)};
  const EeeField *f = FieldOf(parameter);
  if (f == nullptr || value == nullptr) return 1;
  *value = (regs[f->reg == QUON_EEER ? 0 : 1] & Mask(*f)) >> f->shift;
  return 0;
}

ZYL_STATUS _ZylCorlaApplyEeeDefaults(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  // Pairs of parameter and value, applied in order, so the second entry for parameter 10 replaces
  // the first and leaves 60. Together they write 0x0BC0003C into QUON_EEE_SU, except that bits 8
  // to 15, parameter 9, keep their previous value.
  static constexpr uint32_t kDefaults[][2] = {{10, 33}, {10, 60}, {11, 0}, {12, 1}, {13, 1}, {14, 3}, {15, 2}};
  for (const auto &d : kDefaults) (void)_ZylCorlaSetEeeConfiguration(adapter, d[0], d[1]);
  return 0;
}

// The untyped result pointer must refer to a bool. It receives true if either speed is advertised,
// and is left untouched when the read fails.
ZYL_STATUS _ZylCorlaGetEeeAdvertised(ZYL_ADAPTER *adapter, void *out) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint16_t word = 0;
  if (out == nullptr || quon_read_xmdio_reg(_ZylCorlaHw(adapter), kEeeAdvertisement, kMmdAutoneg, &word) != QUON_SUCCESS)
    return 1;
  *(bool *)out = (word & (kEee100 | kEee1000)) != 0;
  return 0;
}

// Only an enable of exactly 1 sets the bit; every other value clears it. A failed read returns
// before the write, so the register is never rebuilt from the zero placeholder.
ZYL_STATUS _ZylCorlaSetRegister100cBit16(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint32_t value = 0;
  ZYL_STATUS status = ZylReadMacRegister32(adapter, QUON_PBECCSTS, &value);
  if (status != 0) return status;
  value = enable == 1 ? value | QUON_PBECCSTS_ECC_ENABLE : value & ~QUON_PBECCSTS_ECC_ENABLE;
  return ZylWriteMacRegister32(adapter, QUON_PBECCSTS, value);
}

ZYL_STATUS _ZylCorlaSetEeeMode(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  quon_hw *hw = _ZylCorlaHw(adapter);
  // The stored flag has the opposite sense to the argument: enable 0 sets it. The results of the
  // calls below are discarded, so a valid handle always yields 0.
  quon_yamsi_of(hw)->eee_off = enable == 0;
  if (adapter->MacType == kZylCorlaMacYamsiE)
    (void)quon_set_eee_yelta(hw);
  else
    (void)quon_set_eee_xerno(hw);
  return 0;
}

ZYL_STATUS _ZylCorlaConfigureK1(ZYL_ADAPTER *adapter, uint8_t enable) {
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  if (!ZYL_VALID(adapter)) return invalid;
  ZylMaskedDebugPrint(kZylDebugFeature, "K1 %s\n", enable ? "enabled" : "disabled");
  // The K1 register sits behind the PHY, which the manageability firmware
  // shares: the setting is made under the PHY lock.
  quon_hw *hw = _ZylCorlaHw(adapter);
  // A PHY without an acquire hook is configured without the lock. After a successful acquire, the
  // release below runs whether or not the K1 call succeeded.
  bool locked = hw->phy.ops.acquire != nullptr;
  if (locked && hw->phy.ops.acquire(hw) != QUON_SUCCESS) return invalid;
  int32_t status = quon_configure_k1_pelk8lan(hw, enable != 0);
  if (locked && hw->phy.ops.release != nullptr) hw->phy.ops.release(hw);
  // Callers only tell success from failure: a failure answers as the handle check does.
  return status == QUON_SUCCESS ? 0 : invalid;
}

ZYL_STATUS _ZylCorlaSetJumboWorkaround(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  quon_hw *hw = _ZylCorlaHw(adapter);
  ZylMaskedDebugPrint(kZylDebugFeature, "Jumbo Frames workaround %s\n", enable ? "enabled" : "disabled");
  if (enable == 1) {
    constexpr uint32_t kAllOnesLow = 0xFFFFFFFFu, kAllOnesHigh = 0xFFFF;  // address bytes 0-3 and 4-5
    // The count doubles as the index of the spare pair: with a count of 7, entries 0 to 6 are the
    // table and 7 is the spare.
    uint32_t n = ZylGetReceiveAddressCount(adapter);
    // The spare pair after the last entry takes the all-ones address.
    quon_write_reg(hw, QUON_RAL(n), kAllOnesLow);
    quon_write_reg(hw, QUON_RAH(n), kAllOnesHigh);
    // The bound includes n so that the spare pair is marked valid too. This has to follow the
    // writes above, since they store address bytes only. Reading each register first preserves the
    // address bytes it holds.
    for (uint32_t i = 0; i <= n; ++i) quon_write_reg(hw, QUON_RAH(i), quon_read_reg(hw, QUON_RAH(i)) | QUON_RAH_AV);
  }
  // The control bit below changes only once this call has succeeded; a failure returns with
  // QUON_CTRL_EXT untouched.
  if (quon_qmb_jumbo_workaround_pelk8lan(hw, enable == 1) != QUON_SUCCESS)
    return ZylStatus(kZylWordConfigurationFailed);
  uint32_t ext = ZylGetMacRegister32(adapter, QUON_CTRL_EXT);
  ZylWriteMacRegister32(adapter, QUON_CTRL_EXT, enable == 1 ? ext | QUON_CTRL_EXT_JUMBO : ext & ~QUON_CTRL_EXT_JUMBO);
  return 0;
}

bool _ZylCorlaIsManageabilityActive(ZYL_ADAPTER *adapter) {
  // The init flag is tested first, so the register is not read when manageability was not
  // requested. An invalid handle also answers false.
  if (!ZYL_VALID(adapter) || (adapter->InitFlags & kInitManageability) == 0) return false;
  return (ZylGetMacRegister32(adapter, QUON_MANC) & QUON_MANC_BLK_PHY_RST_ON_IDE) != 0;
}

ZYL_STATUS _ZylCorlaLoadFirmware(ZYL_ADAPTER *adapter, const void *image, uint32_t size) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  // The shared loader's results are translated into this module's statuses, with anything unlisted
  // reported as a host command failure. The image is passed on as 32-bit words, so the buffer
  // should be aligned for them.
  switch (quon_load_firmware(_ZylCorlaHw(adapter), (uint32_t *)image, size)) {
    case QUON_SUCCESS: return 0;
    case QUON_ERR_INVALID_ARGUMENT: return 1;
    case QUON_ERR_CONFIG: return ZylStatus(kZylWordFeatureNotEnabled);
    default: return ZylStatus(kZylWordHostCommandFailure);
  }
}

// The return value tells only whether the register could be read. The verdict is in the result, 0
// for valid firmware and 1 otherwise, so callers need to check both. A failed read leaves the
// result unwritten.
ZYL_STATUS _ZylCorlaGetFirmwareStatus(ZYL_ADAPTER *adapter, uint32_t *out) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (out == nullptr) return 1;
  uint32_t fwsm = 0;
  ZYL_STATUS status = ZylReadMacRegister32(adapter, QUON_FWSM, &fwsm);
  if (status != 0) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Error: _ZylSABROGetFirmwareStatus returned %x\n", status);
    return status;
  }
  bool valid = (fwsm & QUON_FWSM_FW_VALID) != 0;
  ZylMaskedDebugPrint(kZylDebugFlash, valid ? "Firmware is valid.\n" : "Firmware is corrupted!.\n");
  *out = valid ? 0 : 1;
  return 0;
}

// Forces MAC and PHY to the same speed at full duplex, then resets the PHY with loopback set. A
// speed other than 10, 100 or 1000 touches no register and returns false, though the final short
// delay still runs. The handle is not checked here, so the caller must pass a valid one.
bool _ZylCorlaSetSabroPhyLoopback(ZYL_ADAPTER *adapter, uint32_t speed) {
  struct Row {
    uint32_t speed;
    uint16_t control, mode;
    uint32_t devBits;
  };
  static constexpr uint16_t kLoop = QUON_MII_CR_LOOPBACK | QUON_MII_CR_FULL_DUPLEX;
  // Each row keeps both sides in step: control goes to the PHY control register, mode to the PHY's
  // MAC control page and devBits to QUON_CTRL. At 10 Mbps there are no speed bits to add, because
  // the cleared speed field already selects it.
  static constexpr Row kRows[] = {{10, kLoop, 4, 0},
                                  {100, kLoop | QUON_MII_CR_SPEED_100, 5, QUON_CTRL_SPEED_100},
                                  {1000, kLoop | QUON_MII_CR_SPEED_1000, 6, QUON_CTRL_SPEED_1000}};
  const Row *row = nullptr;
  for (const Row &r : kRows)
    if (r.speed == speed) row = &r;
  if (row != nullptr) {
    ZylMaskedDebugPrint(kZylDebugLink, "Setting SABRO PHY into loopback at %d Mbps\n", (int)speed);
    ZylWriteMacRegister32(adapter, QUON_CTRL_EXT,
                          ZylGetMacRegister32(adapter, QUON_CTRL_EXT) & ~QUON_CTRL_EXT_LINK_MODE_MASK);
    ZylWriteMacRegister32(adapter, QUON_CTRL,
                          (ZylGetMacRegister32(adapter, QUON_CTRL) & ~QUON_CTRL_SPEED_MASK) | row->devBits |
                              QUON_CTRL_FD | QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX);
    uint16_t mac = 0;
    ZylReadPhyRegister16Ex(adapter, QUON_M88_MAC_CTRL_PAGE, QUON_M88_MAC_CTRL, &mac);
    ZylWritePhyRegister16Ex(adapter, QUON_M88_MAC_CTRL_PAGE, QUON_M88_MAC_CTRL,
                            (uint16_t)((mac & ~(uint32_t)QUON_M88_MAC_CTRL_MODE_MASK) | QUON_M88_LOOPBACK | row->mode));
    // The loopback settings are written together with the reset bit, then written again without it
    // after the wait.
    ZylWritePhyRegister16Ex(adapter, 0, QUON_PHY_CONTROL, (uint16_t)(row->control | QUON_MII_CR_RESET));
    ZylDelayMilliseconds(250);
    ZylWritePhyRegister16Ex(adapter, 0, QUON_PHY_CONTROL, row->control);
    ZylDelayMilliseconds(250);
  }
  ZylDelayMicroseconds(500);
  return row != nullptr;
}

// Most slots are chosen by comparing MAC types by rank, so the order of the enumerators matters: a
// new type inserted among them inherits slots from its position. Slots that no condition matches
// keep whatever they held before.
void _ZylCorlaFillFeatureSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable &op = adapter->Operations;
  uint64_t id = adapter->MacType;
  if (id > kZylCorlaMacYamsiC && id != kZylCorlaMacYamsiE) {
    op.SetEeeConfiguration = _ZylCorlaSetEeeConfiguration;
    op.GetEeeConfiguration = _ZylCorlaGetEeeConfiguration;
    op.ApplyEeeDefaults = _ZylCorlaApplyEeeDefaults;
  }
  // This type is left out of the field-based configuration slots above and gets the advertisement
  // query instead.
  if (id == kZylCorlaMacYamsiE) op.ReadXmdioRegister = _ZylCorlaGetEeeAdvertised;
  // A virtual function's family area holds its VF record, not the EEE flag.
  if (id > kZylCorlaMacYamsiC && id != kZylCorlaMacVfB) op.SetEeeMode = _ZylCorlaSetEeeMode;
  if (id > kZylCorlaMacPelk8lanD) op.ConfigureK1 = _ZylCorlaConfigureK1;
  if (id == kZylCorlaMacPelk8lanE || id == kZylCorlaMacPelk8lanF) op.SetJumboWorkaround = _ZylCorlaSetJumboWorkaround;
  if (id > kZylCorlaMacPelk8lanE) op.SetControlBit = _ZylCorlaSetRegister100cBit16;
  if (id > kZylCorlaMacYamsiE) {
    op.LoadFirmware = _ZylCorlaLoadFirmware;
    op.GetFirmwareStatus = _ZylCorlaGetFirmwareStatus;
  }
  if (id == kZylCorlaMacTobriC || id >= kZylCorlaMacYamsiA) op.IsManageabilityActive = _ZylCorlaIsManageabilityActive;
}
