// The shared code's only way to the machine: register and PCI
// configuration access, the chipset flash-controller block, I/O ports,
// delays and the debug print, all through the adapter layer.
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/efi/zylos.h"

constexpr uint32_t kQuonDebugEntry = kZylDebugEntry;
constexpr uint32_t kQuonDebugError = kZylDebugShared;

// "Entering <function>" on entry, "<function>: ..." for the rest.
#define QUON_TRACE() ZylMaskedDebugPrint(kQuonDebugEntry, "Entering %s\n", __func__)
#define QUON_DEBUG(format, ...) ZylMaskedDebugPrint(kQuonDebugError, "%s: " format, __func__ __VA_OPT__(, ) __VA_ARGS__)

// The oldest generation's register layout differs; its offsets are looked
// up here (array bases only: elements are added after the translation).
uint32_t quon_translate_register_dunsa(uint32_t offset);

// 32-bit register access through the adapter's register slots.
uint32_t quon_read_reg(quon_hw *hw, uint32_t offset);
void quon_write_reg(quon_hw *hw, uint32_t offset, uint32_t value);
// Element `index` of a 32-bit register array starting at `base`.
uint32_t quon_read_reg_array(quon_hw *hw, uint32_t base, uint32_t index);
void quon_write_reg_array(quon_hw *hw, uint32_t base, uint32_t index, uint32_t value);
// A write that must reach the device before a wait is followed by a read
// of STATUS.
void quon_write_flush(quon_hw *hw);
// True when the adapter reaches its registers through the PCI
// configuration window (the module's window check set it up).
bool quon_registers_through_config_window(const quon_hw *hw);

// PCI configuration space of the controller.
int32_t quon_write_pci_cfg(quon_hw *hw, uint16_t offset, uint16_t *value);
void quon_read_pci_cfg(quon_hw *hw, uint32_t offset, uint16_t *value);
int32_t quon_read_pcie_cap_reg(quon_hw *hw, uint32_t reg, uint16_t *value);
void quon_pci_set_mwi(quon_hw *hw);
void quon_pci_clear_mwi(quon_hw *hw);

// The chipset flash-controller register block.
uint32_t quon_read_flash_reg32(ZYL_ADAPTER *adapter, uint8_t *block, uint32_t offset);
uint16_t quon_read_flash_reg16(ZYL_ADAPTER *adapter, uint8_t *block, uint32_t offset);
uint8_t quon_read_flash_reg8(ZYL_ADAPTER *adapter, uint8_t *block, uint32_t offset);
void quon_write_flash_reg32(ZYL_ADAPTER *adapter, uint8_t *block, uint32_t offset, uint32_t value);
void quon_write_flash_reg16(ZYL_ADAPTER *adapter, uint8_t *block, uint32_t offset, uint16_t value);
void quon_write_flash_reg8(ZYL_ADAPTER *adapter, uint8_t *block, uint32_t offset, uint8_t value);

// I/O ports.
uint32_t quon_read_reg_io(ZYL_ADAPTER *adapter, uint32_t offset);
uint32_t quon_write_reg_io(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
void quon_io_write32(ZYL_ADAPTER *adapter, uint16_t port, uint32_t value);
uint32_t quon_io_read32(ZYL_ADAPTER *adapter, uint16_t port);

// The chipset LAN's software flag, which the module installs as its PHY lock.
int32_t quon_acquire_swflag_pelk8lan_zupt(quon_hw *hw);
int32_t quon_release_swflag_pelk8lan_zupt(quon_hw *hw);
