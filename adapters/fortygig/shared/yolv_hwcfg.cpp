// Hardware configuration of the 40-gigabit controller after the NVM
// auto-load, and the alternate-structure entries of the multi-function
// mode with the core reset that makes them take effect.
#include "adapters/fortygig/shared/yolv_prototype.h"
#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "src/zyl.h"

namespace {

// Programs one function's registers and reports whether the NVM auto-load finished. Separately,
// function 0 can send a pair of alternate-structure values per function over the admin queue and
// then trigger a core reset. The entries need that queue, so they go out before it is disabled,
// and it comes back only once the wait for the reset has ended.
constexpr uint32_t kUldReads = 102, kUldWaitMs = 50;
constexpr uint32_t kResetWaitMs = 1000, kSettleMs = 100;
// Entry i uses addresses 30 * i + 41 and 30 * i + 38: 41 and 38 for the first, 71 and 68 for the
// second.
constexpr uint32_t kAltStride = 30, kAltAddress0 = 41, kAltAddress1 = 38;
constexpr uint32_t kAltValid = 0x80000000u;

uint32_t Rd(yolv_hw *hw, uint32_t offset) { return ZylGetMacRegister32(hw->adapter, offset); }
void Wr(yolv_hw *hw, uint32_t offset, uint32_t value) { ZylWriteMacRegister32(hw->adapter, offset, value); }

}  // namespace

// The writes come before the auto-load check, so they have already been made when kYolvErrNvm is
// returned. Per-function registers lie 4 bytes apart: function 3 is at offset 12.
yolv_status yolv_configure_hw(yolv_hw *hw) {
  uint32_t pf = hw->pf_id;
  Wr(hw, kYolvResetControl, kYolvResetControlPf);
  Wr(hw, kYolvPfFunctionMap + 4 * pf, (pf & kYolvPfFunctionMapIdMask) | kYolvPfFunctionMapValid);
  Wr(hw, kYolvPfFunctionId + 4 * pf, pf);
  Wr(hw, kYolvPfFunctionEnable + 4 * pf, kYolvPfFunctionEnabled);
  Wr(hw, kYolvConfigNibbleA, (Rd(hw, kYolvConfigNibbleA) & ~kYolvConfigNibbleMask) | kYolvConfigNibbleValue);
  Wr(hw, kYolvConfigNibbleB, (Rd(hw, kYolvConfigNibbleB) & ~kYolvConfigNibbleMask) | kYolvConfigNibbleValue);
  // Comparing with the whole mask requires every bit in it to be set, not just one.
  if ((Rd(hw, kYolvGlnvmGens) & kYolvGlnvmGensAutoloadDone) == kYolvGlnvmGensAutoloadDone) {
    Wr(hw, kYolvAutoloadFollowUp, kYolvAutoloadFollowUpValue);
    return kYolvSuccess;
  }
  yolv_debug(hw, kYolvDebugShared, "%s: NVM Autoload failed : Error Configuring HW\n", "yolv_configure_hw");
  return kYolvErrNvm;
}

yolv_status yolv_configure_alternate_structure(yolv_hw *hw, uint32_t count) {
  static const char kName[] = "yolv_configure_alternate_structure";
  yolv_debug(hw, kYolvDebugShared, "%s: Start alt ram config for %d pfs\n", kName, count);
  for (uint32_t i = 0; i < count; ++i) {
    // The first value carries the entry number counted from 1, so i = 0 sends 0x80000001 and i = 1
    // sends 0x80000002. A failed write is logged and the loop goes on.
    yolv_status status = yolv_aq_alternate_write(hw, kAltStride * i + kAltAddress0, kAltValid | (i + 1),
                                                 kAltStride * i + kAltAddress1, kAltValid);
    if (status == kYolvSuccess) {
      yolv_debug(hw, kYolvDebugShared, "%s: AQ command sent Status : Success\n", kName);
      yolv_debug(hw, kYolvDebugShared, "%s: PF[%d], after alternate_set_outer _vlan_user_priority , status = 0x%x\n",
                 kName, i, 0);
    } else if (status == kYolvErrAdminError) {
      yolv_debug(hw, kYolvDebugShared, "%s: AQ command set outer vlan tag priority failed Opcode %x AQ Error: %d\n",
                 kName, kYolvOpAlternateWrite, hw->last_send_error);
    } else {
      yolv_debug(hw, kYolvDebugShared, "%s: AQ command set outer vlan tag priority failed Opcode %x Status: %d\n",
                 kName, kYolvOpAlternateWrite, status);
    }
  }
  // The closing command is sent even for a count of 0, and its status is the one returned.
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpAlternateWriteDone);
  yolv_status status = yolv_send_admin_command(hw, &d, nullptr, 0, nullptr);
  if (status == kYolvSuccess)
    yolv_debug(hw, kYolvDebugShared, "%s: AQ command sent Status : Success\n", kName);
  else if (status == kYolvErrAdminError)
    yolv_debug(hw, kYolvDebugShared, "%s: AQ command alternate_write_done failed Opcode %x AQ Error: %d\n", kName,
               kYolvOpAlternateWriteDone, hw->last_send_error);
  else
    yolv_debug(hw, kYolvDebugShared, "%s: AQ command alternate_write_done failed Opcode %x Status: %d\n", kName,
               kYolvOpAlternateWriteDone, status);
  yolv_debug(hw, kYolvDebugShared, "%s: end atr ram config , status = 0x%x\n", kName, (uint32_t)status);
  return status;
}

yolv_status yolv_init_mfp_altram(yolv_hw *hw, uint32_t mode) {
  static const char kName[] = "yolv_init_mfp_altram";
  // Function 0 acts for all functions; the others report success without touching a register.
  if (hw->pf_id != 0) return kYolvSuccess;
  if (mode != 1) return kYolvErrBadSize;
  uint32_t count = Rd(hw, kYolvPfCount) & kYolvPfCountMask;
  if ((Rd(hw, kYolvMfpMode) & kYolvMfpEnabled) == 0) {
    yolv_debug(hw, kYolvDebugShared, "%s: MFP Tolvex mode disabled\n", kName);
    return kYolvSuccess;
  }
  yolv_debug(hw, kYolvDebugShared, "%s: MFP Tolvex mode enabled\n", kName);
  yolv_status status = yolv_configure_alternate_structure(hw, count);
  // Return before the reset if the closing command failed; the admin queue has not been disabled
  // yet.
  if (status != kYolvSuccess) return status;
  yolv_disable_admin_queue(hw);
  Wr(hw, kYolvResetTrigger, kYolvResetTriggerCore);
  yolv_msec_delay(kResetWaitMs);
  // Timeout stands as the result until a read shows the done bit. The 102 reads, 50 ms apart, add
  // up to about 5.1 s to the first 1 s wait.
  status = kYolvErrTimeout;
  uint32_t value = 0;
  for (uint32_t i = 0; i < kUldReads; ++i) {
    value = Rd(hw, kYolvGlnvmUld);
    if (value & kYolvUldCoreDone) {
      yolv_debug(hw, kYolvDebugShared, "%s: wait for CoreR done #%d\n", kName, i);
      status = kYolvSuccess;
      break;
    }
    yolv_msec_delay(kUldWaitMs);
  }
  if (status != kYolvSuccess) yolv_debug(hw, kYolvDebugShared, "%s: wait for Reset done timeout\n", kName);
  yolv_debug(hw, kYolvDebugShared, "%s: YOLV_GLNVM_ULD = 0x%x\n", kName, value);
  yolv_msec_delay(kSettleMs);
  // This runs after a timeout too, pairing the disable above; the timeout status is still
  // returned.
  yolv_reenable_admin_queue(hw);
  yolv_msec_delay(kSettleMs);
  return status;
}
