// The chipset LANs' K1 power state around link changes, and the MAC id 50
// interconnect lock-loss flag around the link-state read.
#include "adapters/gigabit/corla_k1.h"

#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_pelk8lan.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "src/device_i.h"

namespace {


// K1 is changed with the PHY's lock held: the firmware shares the PHY.
void K1Off(quon_hw *hw, bool svtStep) {
  if (hw->phy.ops.acquire != nullptr && hw->phy.ops.acquire(hw) != QUON_SUCCESS) return;
  if (svtStep && hw->phy.type == quon_phy_svt && hw->phy.ops.write_reg_locked != nullptr)
    (void)hw->phy.ops.write_reg_locked(hw, QUON_PHY_ILVR_DIAG, QUON_PHY_ILVR_DIAG_K1_LINK_UP);
  (void)quon_configure_k1_pelk8lan(hw, false);
  if (hw->phy.ops.release != nullptr) hw->phy.ops.release(hw);
}

}  // namespace

void CorlaK1Off(ZYL_ADAPTER *adapter, uint32_t mask, const char *message) {
  ZylMaskedDebugPrint(mask, "%s", message);
  K1Off(_ZylCorlaHw(adapter), false);
}

void CorlaLinkCheckK1(ZYL_ADAPTER *adapter) {
  if (adapter->MacType != kZylCorlaMacPelk8lanD) return;
  ZylMaskedDebugPrint(kZylDebugLinkState, "NESKO disabling K1\n");
  K1Off(_ZylCorlaHw(adapter), true);
}

bool CorlaLockLossBefore(ZYL_ADAPTER *adapter, uint32_t loopbackMode) {
  if (adapter->MacType != kZylCorlaMacPelk8lanA) return false;
  quon_hw *hw = _ZylCorlaHw(adapter);
  bool before = quon_get_ilvr_lock_loss_workaround_pelk8lan(hw);
  if (loopbackMode != 0) {
    quon_set_ilvr_lock_loss_workaround_pelk8lan(hw, true);
    ZylMaskedDebugPrint(kZylDebugLinkState, "Disable ilvn lock loss for loopback mode %d\n", loopbackMode);
  }
  return before;
}

void CorlaLockLossAfter(ZYL_ADAPTER *adapter, bool before) {
  if (adapter->MacType != kZylCorlaMacPelk8lanA) return;
  quon_set_ilvr_lock_loss_workaround_pelk8lan(_ZylCorlaHw(adapter), before);
}
