// The switch-interface family's shared code as this build carries it: the
// MAC kind from the PCI ids, and an operation table whose operations only
// announce themselves.
#pragma once

#include <stdint.h>

// Holds the record that the family's shared code works on, with the ids and error values that go
// with it. The caller fills in the pci_ fields, tessk_set_mac_type turns vendor and device id into
// mac_kind, and the fillers then set the operation slots and the vector limit. Zero is the unknown
// kind, so a zeroed record starts out as not yet identified.
enum tessk_mac_kind : uint32_t {
  tessk_mac_unknown = 0,
  tessk_mac_pf = 1,
  tessk_mac_vf = 2,
};

constexpr uint16_t tessk_vendor_id = 0x8086;
constexpr uint16_t tessk_pf_device_id = 0x15A4;
constexpr uint16_t tessk_vf_device_id = 0x15A5;
constexpr int32_t tessk_err_unsupported = -1;
// Positive, unlike tessk_err_unsupported, so a test for negative results alone does not catch it.
constexpr int32_t tessk_no_bus_info = 0x7FFFFFFF;

struct tessk_hw;
typedef int32_t (*tessk_op)(tessk_hw *hw);

struct tessk_hw {
  // The four slots are null in a zeroed record until a filler has run. Only ops_get_bus_info has a
  // wrapper here that checks for null; code that calls another slot directly has to check it
  // itself.
  tessk_op ops_init_hw;
  tessk_op ops_start_hw;
  tessk_op ops_stop_hw;
  tessk_op ops_get_bus_info;
  uint32_t mac_kind;
  uint16_t msix_vector_limit;
  uint32_t bus_speed_mts;
  uint32_t bus_width_lanes;
  uint32_t bus_payload_code;
  uint16_t pci_device_id;
  uint16_t pci_vendor_id;
  uint16_t pci_subsystem_id;
  uint16_t pci_subsystem_vendor_id;
  uint8_t pci_revision_id;
};

int32_t tessk_set_mac_type(tessk_hw *hw);
int32_t tessk_init_shared_code(tessk_hw *hw);
int32_t tessk_init_ops_pf(tessk_hw *hw);
int32_t tessk_init_ops_vf(tessk_hw *hw);
int32_t tessk_init_ops_generic(tessk_hw *hw);
int32_t tessk_get_pcie_msix_count_generic(tessk_hw *hw);
int32_t tessk_get_bus_info_generic(tessk_hw *hw);
int32_t tessk_init_hw_pf(tessk_hw *hw);
int32_t tessk_start_hw_pf(tessk_hw *hw);
int32_t tessk_stop_hw_pf(tessk_hw *hw);
int32_t tessk_start_hw_vf(tessk_hw *hw);
int32_t tessk_stop_hw_vf(tessk_hw *hw);
int32_t tessk_call_get_bus_info(tessk_hw *hw);
