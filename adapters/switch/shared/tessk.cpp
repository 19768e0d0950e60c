// The switch-interface family's shared-code skeleton.
#include "adapters/switch/shared/tessk.h"

#include "src/efi/zylos.h"

namespace {

// Fills a tessk_hw record from its PCI ids and gives it a table of operations that do little more
// than print a debug line and return 0. tessk_init_shared_code is the way in: it has the MAC kind
// set from the ids, then hands the record to the physical or the virtual filler, and both run the
// generic filler before installing their own init, start and stop. The caller must have stored the
// vendor and device ids beforehand, since nothing here reads them from a device. All lasting state
// lives in the record.
constexpr uint32_t kMsixLimit = 256;
constexpr uint32_t kSettleCount = 256;

void Enter(const char *name) { ZylMaskedDebugPrint(kZylDebugEntry, "Entering %s\n", name); }

// A short settling wait the hardware steps would need.
void Settle() {
  // volatile makes each decrement a real load and store; without it the compiler could drop the
  // empty loop. The wait is 256 passes, not a time, so its length varies with the processor.
  volatile uint32_t count = kSettleCount;
  while (count != 0) count = count - 1;
}

}  // namespace

// The vendor id is tested before the device id: 0x8086 with 0x15A5 gives tessk_mac_vf and 0. On
// either failure mac_kind keeps its old value, so a record should come in zeroed for the kind to
// be meaningful afterwards.
int32_t tessk_set_mac_type(tessk_hw *hw) {
  static const char name[] = "tessk_set_mac_type";
  Enter(name);
  if (hw->pci_vendor_id != tessk_vendor_id) {
    ZylMaskedDebugPrint(kZylDebugShared, "%s: Unsupported vendor id: %x", name, hw->pci_vendor_id);
    return tessk_err_unsupported;
  }
  int32_t result = 0;
  if (hw->pci_device_id == tessk_pf_device_id) {
    hw->mac_kind = tessk_mac_pf;
  } else if (hw->pci_device_id == tessk_vf_device_id) {
    hw->mac_kind = tessk_mac_vf;
  } else {
    ZylMaskedDebugPrint(kZylDebugShared, "%s: Unsupported device id: %x", name, hw->pci_device_id);
    result = tessk_err_unsupported;
  }
  ZylMaskedDebugPrint(kZylDebugShared, "%s: tessk_set_mac_type found mac: %d, returns: %d\n", name, (int)hw->mac_kind,
                      (int)result);
  return result;
}

int32_t tessk_init_shared_code(tessk_hw *hw) {
  Enter("tessk_init_shared_code");
  // The status can be dropped because mac_kind carries the answer: in a zeroed record,
  // unrecognised ids leave tessk_mac_unknown, both tests below fail and the caller gets
  // tessk_err_unsupported.
  tessk_set_mac_type(hw);
  if (hw->mac_kind == tessk_mac_pf) return tessk_init_ops_pf(hw);
  if (hw->mac_kind == tessk_mac_vf) return tessk_init_ops_vf(hw);
  return tessk_err_unsupported;
}

int32_t tessk_init_ops_pf(tessk_hw *hw) {
  Enter("tessk_init_ops_pf");
  int32_t result = tessk_init_ops_generic(hw);
  hw->ops_init_hw = tessk_init_hw_pf;
  hw->ops_start_hw = tessk_start_hw_pf;
  hw->ops_stop_hw = tessk_stop_hw_pf;
  // The count is capped at 256, so narrowing it to uint16_t loses nothing.
  hw->msix_vector_limit = (uint16_t)tessk_get_pcie_msix_count_generic(hw);
  return result;
}

int32_t tessk_init_ops_vf(tessk_hw *hw) {
  Enter("tessk_init_ops_vf");
  int32_t result = tessk_init_ops_generic(hw);
  // A virtual function has no initialisation of its own: its stop serves.
  hw->ops_init_hw = tessk_stop_hw_vf;
  hw->ops_start_hw = tessk_start_hw_vf;
  hw->ops_stop_hw = tessk_stop_hw_vf;
  hw->msix_vector_limit = (uint16_t)tessk_get_pcie_msix_count_generic(hw);
  return result;
}

int32_t tessk_init_ops_generic(tessk_hw *hw) {
  Enter("tessk_init_ops_generic");
  // The only slot common to both functions; the physical and virtual fillers add the other three
  // after this returns.
  hw->ops_get_bus_info = tessk_get_bus_info_generic;
  return 0;
}

int32_t tessk_get_pcie_msix_count_generic(tessk_hw *) {
  Enter("tessk_get_pcie_msix_count_generic");
  uint32_t table_size = 0;  // not read from the device in this build
  // PCI encodes an MSI-X table size as one less than the number of vectors, hence the + 1: a field
  // of 0 means 1 vector and a field of 255 means 256, the most the cap lets through.
  uint32_t count = table_size + 1;
  return (int32_t)(count > kMsixLimit ? kMsixLimit : count);
}

int32_t tessk_get_bus_info_generic(tessk_hw *hw) {
  Enter("tessk_get_bus_info_generic");
  // The three bus fields get fixed values, so whatever they held before the call is lost.
  hw->bus_width_lanes = 0;
  hw->bus_speed_mts = 0;
  hw->bus_payload_code = 1;
  return 0;
}

int32_t tessk_init_hw_pf(tessk_hw *) {
  Enter("tessk_init_hw_pf");
  Settle();
  return 0;
}

int32_t tessk_start_hw_pf(tessk_hw *) {
  Enter("tessk_start_hw_pf");
  return 0;
}

int32_t tessk_stop_hw_pf(tessk_hw *) {
  Enter("tessk_stop_hw_pf");
  Settle();
  return 0;
}

int32_t tessk_start_hw_vf(tessk_hw *) {
  Enter("tessk_start_hw_vf");
  return 0;
}

int32_t tessk_stop_hw_vf(tessk_hw *) {
  Enter("tessk_stop_hw_vf");
  Settle();
  return 0;
}

int32_t tessk_call_get_bus_info(tessk_hw *hw) {
  // An empty slot answers 0x7FFFFFFF, which differs from both 0 and tessk_err_unsupported, so a
  // caller can tell a missing operation from a completed or refused one.
  return hw->ops_get_bus_info != nullptr ? hw->ops_get_bus_info(hw) : tessk_no_bus_info;
}
