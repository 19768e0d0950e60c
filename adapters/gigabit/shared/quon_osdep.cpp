// The shared code's glue to the adapter layer.
#include "adapters/gigabit/shared/quon_osdep.h"

#include "adapters/gigabit/corla_regs.h"
#include "src/zyl.h"
#include "src/zylpci.h"

namespace {

// Carries register, PCI configuration, flash-block and port accesses from the shared code to the
// Zyl adapter calls. Offsets given to quon_read_reg, quon_write_reg and their array forms pass
// through Translate, which swaps them for MAC types below quon_felko_a and leaves them alone for
// the rest, so callers use one set of offsets. Both hw->adapter and hw->mac.type must be set
// before those four run. The software-flag pair at the end uses QUON_EXTCNF_CTRL to claim and give
// back a shared resource.
constexpr uint32_t kMwiInitFlag = 0x08000000u;
constexpr uint32_t kConfigLimit = 256;
// Byte enables within a 32-bit configuration word: 0x3 selects bytes 0 and 1, 0xC bytes 2 and 3.
constexpr uint8_t kLowHalf = 0x3, kHighHalf = 0xC;
// Polls are one millisecond apart, so the flag gets about 100 ms to come free and then about 200
// ms to read back as set.
constexpr uint32_t kSwflagFreePolls = 100;
constexpr uint32_t kSwflagStickPolls = 200;

struct DunsaTranslation {
  uint32_t later, dunsa;
};
constexpr DunsaTranslation kDunsaTranslations[] = {
    {0x2160, 0x0168}, {0x2168, 0x0160}, {0x2410, 0x8000}, {0x2418, 0x8008}, {0x2800, 0x0110}, {0x2804, 0x0114},
    {0x2808, 0x0118}, {0x2810, 0x0120}, {0x2818, 0x0128}, {0x2820, 0x0108}, {0x2900, 0x0138}, {0x2904, 0x013C},
    {0x2908, 0x0140}, {0x2910, 0x0148}, {0x2918, 0x0150}, {0x3410, 0x8010}, {0x3418, 0x8018}, {0x3800, 0x0420},
    {0x3804, 0x0424}, {0x3808, 0x0428}, {0x3810, 0x0430}, {0x3818, 0x0438}, {0x3820, 0x0440}, {0x5200, 0x0200},
    {0x5400, 0x0040}, {0x5600, 0x0600},
};

uint32_t Translate(const quon_hw *hw, uint32_t offset) {
  return hw->mac.type < quon_felko_a ? quon_translate_register_dunsa(offset) : offset;
}

}  // namespace

// Matches whole offsets and returns one without a row unchanged, so registers placed alike in both
// layouts need no entry. 0x5400 becomes 0x0040 but 0x5404 comes back as it is, which is why an
// array index must not be added before the lookup.
uint32_t quon_translate_register_dunsa(uint32_t offset) {
  for (const DunsaTranslation &t : kDunsaTranslations)
    if (t.later == offset) return t.dunsa;
  return offset;
}

uint32_t quon_read_reg(quon_hw *hw, uint32_t offset) { return ZylGetMacRegister32(hw->adapter, Translate(hw, offset)); }

void quon_write_reg(quon_hw *hw, uint32_t offset, uint32_t value) {
  ZylWriteMacRegister32(hw->adapter, Translate(hw, offset), value);
}

// With base 0x5400 and index 3 the older layout reads 0x0040 + 12 = 0x004C.
uint32_t quon_read_reg_array(quon_hw *hw, uint32_t base, uint32_t index) {
  return ZylGetMacRegister32(hw->adapter, Translate(hw, base) + 4 * index);
}

void quon_write_reg_array(quon_hw *hw, uint32_t base, uint32_t index, uint32_t value) {
  ZylWriteMacRegister32(hw->adapter, Translate(hw, base) + 4 * index, value);
}

void quon_write_flush(quon_hw *hw) { (void)quon_read_reg(hw, QUON_STATUS); }

bool quon_registers_through_config_window(const quon_hw *hw) {
  return hw->adapter != nullptr && hw->adapter->CsrWindow.AddressIndex != 0;
}

// ------------------------------------------------------------ PCI configuration
int32_t quon_write_pci_cfg(quon_hw *hw, uint16_t offset, uint16_t *value) {
  return (int32_t)ZylWritePciConfig16(&hw->adapter->Location, offset, *value);
}

void quon_read_pci_cfg(quon_hw *hw, uint32_t offset, uint16_t *value) {
  // Leaves *value untouched, so a caller must preset it to have a defined result here.
  if (offset > kConfigLimit) return;
  // The bus is read by 32-bit word, so the offset is split into a word number and a half. Offset
  // 0x06 gives word 1 with enables 0xC, and the result is shifted down from the upper 16 bits.
  bool high = (offset & 3) != 0;
  uint32_t dword = 0;
  (void)ZylReadPciConfig32ByteEnable(&hw->adapter->Location, offset / 4, high ? kHighHalf : kLowHalf, &dword);
  *value = (uint16_t)(high ? dword >> 16 : dword);
}

// The capability list is not reached from here: link speed and width stay
// unknown.
int32_t quon_read_pcie_cap_reg(quon_hw *, uint32_t, uint16_t *) { return 1; }

void quon_pci_set_mwi(quon_hw *hw) {
  if ((hw->adapter->InitFlags & kMwiInitFlag) == 0) return;
  // The command word is built from the saved copy, not read from the device, so the other command
  // bits are also rewritten from pci_command_copy.
  uint16_t command = (uint16_t)(hw->bus.pci_command_copy | kZylPciCommandMwi);
  quon_write_pci_cfg(hw, kZylPciCommand, &command);
}

void quon_pci_clear_mwi(quon_hw *hw) {
  if ((hw->adapter->InitFlags & kMwiInitFlag) == 0) return;
  uint16_t command = (uint16_t)(hw->bus.pci_command_copy & ~kZylPciCommandMwi);
  quon_write_pci_cfg(hw, kZylPciCommand, &command);
}

// ------------------------------------------------------------ flash-controller block
uint32_t quon_read_flash_reg32(ZYL_ADAPTER *adapter, uint8_t *block, uint32_t offset) {
  // The block pointer serves as a plain address and is not dereferenced here; the sum is made in
  // 64 bits so that adding the offset cannot wrap at 32.
  return ZylReadAdapterMemory32(adapter, (uint64_t)(uintptr_t)block + offset);
}
uint16_t quon_read_flash_reg16(ZYL_ADAPTER *adapter, uint8_t *block, uint32_t offset) {
  return ZylReadAdapterMemory16(adapter, (uint64_t)(uintptr_t)block + offset);
}
uint8_t quon_read_flash_reg8(ZYL_ADAPTER *adapter, uint8_t *block, uint32_t offset) {
  return ZylReadAdapterMemory8(adapter, (uint64_t)(uintptr_t)block + offset);
}
void quon_write_flash_reg32(ZYL_ADAPTER *adapter, uint8_t *block, uint32_t offset, uint32_t value) {
  ZylWriteAdapterMemory32(adapter, (uint64_t)(uintptr_t)block + offset, value);
}
void quon_write_flash_reg16(ZYL_ADAPTER *adapter, uint8_t *block, uint32_t offset, uint16_t value) {
  ZylWriteAdapterMemory16(adapter, (uint64_t)(uintptr_t)block + offset, value);
}
void quon_write_flash_reg8(ZYL_ADAPTER *adapter, uint8_t *block, uint32_t offset, uint8_t value) {
  ZylWriteAdapterMemory8(adapter, (uint64_t)(uintptr_t)block + offset, value);
}

// ------------------------------------------------------------ I/O ports
uint32_t quon_read_reg_io(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint32_t value = 0;
  // A failed read yields 0, which a caller cannot tell from a register that holds 0.
  if (_ZylCorlaReadMacRegisterIo32(adapter, offset, &value) != 0) return 0;
  return value;
}

uint32_t quon_write_reg_io(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  return _ZylCorlaWriteMacRegisterIo32(adapter, offset, value);
}

void quon_io_write32(ZYL_ADAPTER *adapter, uint16_t port, uint32_t value) { ZylWriteAdapterPort32(adapter, port, value); }

uint32_t quon_io_read32(ZYL_ADAPTER *adapter, uint16_t port) { return ZylReadAdapterPort32(adapter, port); }

// ------------------------------------------------------------ chipset LAN software flag
int32_t quon_acquire_swflag_pelk8lan_zupt(quon_hw *hw) {
  uint32_t control = quon_read_reg(hw, QUON_EXTCNF_CTRL);
  QUON_TRACE();
  bool free = false;
  for (uint32_t i = 0; i < kSwflagFreePolls; ++i) {
    control = quon_read_reg(hw, QUON_EXTCNF_CTRL);
    if ((control & QUON_EXTCNF_CTRL_SWFLAG) == 0) {
      free = true;
      break;
    }
    ZylDelayMilliseconds(1);
  }
  // A flag that stays set through all the polls is left to its holder: nothing is written, and the
  // caller still gets QUON_SUCCESS.
  if (!free) {
    QUON_DEBUG("SW/FW/HW has locked the resource for too long, ignoring. Flag is set, leaving it set.\n");
    return QUON_SUCCESS;
  }
  // Uses the value from the poll that saw the flag clear, so the other control bits are written
  // back as they were.
  quon_write_reg(hw, QUON_EXTCNF_CTRL, control | QUON_EXTCNF_CTRL_SWFLAG);
  // The write is a request; the flag counts as taken once it reads back as set. Running out of
  // polls is logged but also reported as QUON_SUCCESS.
  for (uint32_t i = 0; i < kSwflagStickPolls; ++i) {
    if ((quon_read_reg(hw, QUON_EXTCNF_CTRL) & QUON_EXTCNF_CTRL_SWFLAG) != 0) return QUON_SUCCESS;
    ZylDelayMilliseconds(1);
  }
  QUON_DEBUG("Failed to acquire the semaphore. Ignoring anyway\n");
  return QUON_SUCCESS;
}

int32_t quon_release_swflag_pelk8lan_zupt(quon_hw *hw) {
  QUON_TRACE();
  uint32_t control = quon_read_reg(hw, QUON_EXTCNF_CTRL);
  // Calls the adapter directly because quon_write_reg returns nothing and this status goes to the
  // caller. The offset therefore skips Translate.
  return (int32_t)ZylWriteMacRegister32(hw->adapter, QUON_EXTCNF_CTRL, control & ~QUON_EXTCNF_CTRL_SWFLAG);
}
