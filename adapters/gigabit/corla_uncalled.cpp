// Routines of the module that no slot or step calls: the host interface's
// reset pulse, the transmit-path settings of the PCI Express generations
// and the check for an identified pluggable module. Diagnostics reach them
// directly.
#include "adapters/gigabit/corla_ident.h"

#include "adapters/gigabit/corla.h"
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "adapters/gigabit/shared/quon_yamsi.h"
#include "src/device_i.h"

namespace {

// Waited after each of the two reset writes, so a full pulse blocks the caller for at least 4 ms.
constexpr uint32_t kHostResetMs = 2;

uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) { return ZylGetMacRegister32(adapter, offset); }
void Write(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) { ZylWriteMacRegister32(adapter, offset, value); }
// Can only turn bits on; a field that must lose old bits needs its own read, mask and write. The
// read and the write are separate accesses, so nothing else may change the register between them.
void Set(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits) { Write(adapter, offset, Read(adapter, offset) | bits); }

// The second arbiter's bit 28 is the opposite of the transmit control's.
uint32_t WithArbitration(ZYL_ADAPTER *adapter, uint32_t value) {
  bool on = (Read(adapter, QUON_TCTL) & QUON_TCTL_MULR) == 0;
  return on ? value | QUON_TARC1_MULR_INVERSE : value & ~QUON_TARC1_MULR_INVERSE;
}

}  // namespace

// Each write replaces the whole register, so the second one drops the enable bit as it raises the
// reset bit. Does nothing without a management subsystem, and reports no result.
void _ZylCorlaPulseHostInterface(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter) || !_ZylCorlaHw(adapter)->mac.mng_subsystem_present) return;
  Write(adapter, QUON_HICR, QUON_HICR_FW_RESET_ENABLE);
  ZylDelayMilliseconds(kHostResetMs);
  Write(adapter, QUON_HICR, QUON_HICR_FW_RESET);
  ZylDelayMilliseconds(kHostResetMs);
}

void _ZylCorlaAdjustTransmitRegisters(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return;
  uint64_t id = adapter->MacType;
  // The range tests rely on the MAC ids being numbered in generation order; the upper bound is
  // excluded.
  if (id < kZylCorlaMacTobriA || id >= kZylCorlaMacYamsiA) return;
  bool chipset = id >= kZylCorlaMacPelk8lanA && id <= kZylCorlaMacPelk8lanC;
  uint32_t arbiter = 0;
  if (id == kZylCorlaMacTobriA) arbiter = QUON_TARC0_ADJUST_TOBRI_A;
  // Off copper the ivtor generation sets the bit its initialisation clears.
  if (id == kZylCorlaMacIvtor && ZylGetMediaType(adapter) != 0) arbiter = QUON_TARC0_INIT_CLEAR_20;
  if (chipset) arbiter = QUON_TARC0_ADJUST_PELK8;
  Set(adapter, QUON_TXDCTL0, QUON_TXDCTL_COUNT_DESC | (id == kZylCorlaMacIvtor ? QUON_TXDCTL_ADJUST_IVTOR : 0));
  // The mask is applied before the OR, so the chosen bits survive it. An id with no case above has
  // arbiter 0 and just gets the masked bits cleared.
  Write(adapter, QUON_TARC0, (Read(adapter, QUON_TARC0) & ~QUON_TARC_INIT_CLEAR_30_27) | arbiter);
  if (id == kZylCorlaMacTobriA || id == kZylCorlaMacIvtor || chipset)
    Set(adapter, QUON_TXDCTL1, QUON_TXDCTL_COUNT_DESC);
  if (id == kZylCorlaMacTobriA)
    Write(adapter, QUON_TARC1,
          WithArbitration(
              adapter, (Read(adapter, QUON_TARC1) & ~QUON_TARC1_ADJUST_CLEAR_TOBRI_A) | QUON_TARC1_ADJUST_SET_TOBRI_A));
  if (id == kZylCorlaMacIvtor) Write(adapter, QUON_TARC1, WithArbitration(adapter, Read(adapter, QUON_TARC1)));
  if (chipset) {
    Set(adapter, QUON_CTRL_EXT, QUON_CTRL_EXT_LINK_MODE_KX);
    Write(adapter, QUON_TARC1, WithArbitration(adapter, Read(adapter, QUON_TARC1)) | QUON_TARC1_ADJUST_PELK8);
  }
  if (id == kZylCorlaMacTobriB || id == kZylCorlaMacTobriC) {
    // Clearing comes first so the old link mode does not stay mixed with the new one.
    Write(adapter, QUON_CTRL_EXT,
          (Read(adapter, QUON_CTRL_EXT) & ~QUON_CTRL_EXT_LINK_MODE_SGMII) | QUON_CTRL_EXT_LINK_MODE_KX);
    Write(adapter, QUON_CTRL, Read(adapter, QUON_CTRL) & ~QUON_CTRL_TOBRI_INIT_CLEAR);
  }
}

// Reports the stored flag without probing the module. False can also mean an invalid adapter or an
// earlier generation, for which the yamsi data is not touched.
bool _ZylCorlaIsSfpModuleIdentified(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter) || adapter->MacType < kZylCorlaMacYamsiA) return false;
  return quon_yamsi_of(_ZylCorlaHw(adapter))->sfp_present;
}
