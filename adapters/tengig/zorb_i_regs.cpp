// Register, window and PHY access of the 10-gigabit module: the memory and
// I/O-port register paths, the secondary window, and the PHY, module EEPROM,
// I2C and analog registers through the shared code.
#include "adapters/tengig/zorb_i.h"

namespace {

constexpr uint16_t kDeviceNeedsReadBack = 0xF0C7;
// The I/O path uses two 32-bit ports: the register offset goes to the base port, and the data
// passes through the port 4 bytes above it.
constexpr uint32_t kIoDataOffset = 4;
constexpr uint32_t kAnalogPages = 15;
// The analog register number fills bits 15:8 of the control word; a larger
// one would spill into the read bit and turn a write into a read.
constexpr uint32_t kAnalogRegisters = 0x100;
// An inclusive limit, since an MDIO port address has five bits: 31 is accepted and 32 is refused.
constexpr uint32_t kPhyAddressLimit = 31;
constexpr uint32_t kPhyTypeTn = 2, kPhyTypeAq = 3;

// The link state the layer's link operation fills.
struct LinkState {
  uint32_t Size;
  uint8_t LinkEstablished;
  uint32_t LinkSpeedDuplex;
  uint32_t FlowControl;
  uint8_t FullDuplex;
  uint32_t MediaType;
  uint32_t LoopbackMode;
};
// Each one-byte flag is followed by three bytes of padding, which puts LinkSpeedDuplex at offset
// 8, MediaType at 20 and LoopbackMode at 24, 28 bytes in all. The structure is handed to the layer
// by address, so a reordered or resized field has to stop the build here.
static_assert(sizeof(LinkState) == 28, "link state layout");

bool Valid(ZYL_ADAPTER *adapter) { return ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

ZYL_STATUS InvalidRegister() { return ZylStatus(kZylWordInvalidMacRegister); }

// An access, mapped or through the I/O pair, must lie wholly inside the
// register window.
bool InWindow(ZYL_ADAPTER *adapter, uint32_t offset) {
  // The sum is taken in 64 bits because offset 0xFFFFFFFE plus 4 would wrap to 2 in 32 bits and
  // pass. With a window of 0x20000 bytes, for example, 0x1FFFC is the last offset accepted.
  // Alignment is not checked here.
  return (uint64_t)offset + sizeof(uint32_t) <= _ZylZorbWindowSize(adapter);
}

// The secondary window is small: with it mapped, an index past its end is
// refused rather than reaching memory beyond it.
bool SecondaryIndexValid(uint32_t index) { return index < kZylZorbSecondaryWindowSize / 4; }

}  // namespace

// The mapped half of the register access that _ZylZorbSetRegisterAccessMode installs for any mode
// but 1. On a refused call *value is left untouched, so callers must look at the status before
// using it.
ZYL_STATUS _ZylZorbReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  if (!InWindow(adapter, offset)) return InvalidRegister();
  *value = ZylReadAdapterMemory32(adapter, adapter->RegisterBase + offset);
  return 0;
}

ZYL_STATUS _ZylZorbWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  ZYL_STATUS status = 0;
  if (!InWindow(adapter, offset))
    status = InvalidRegister();
  else
    (void)ZylWriteAdapterMemory32(adapter, adapter->RegisterBase + offset, value);
  // This device needs every posted write pushed out by a read.
  if (adapter->DeviceId == kDeviceNeedsReadBack) (void)ZylReadAdapterMemory32(adapter, adapter->RegisterBase);
  // A refused offset also passes through the read-back above; that read goes to offset 0 of the
  // window and does not change the status returned.
  return status;
}

// Indirect read: the offset written to the base port selects the register that the data port then
// shows. The two port accesses belong together, so calls for one adapter must not interleave, or
// one would read the register the other selected.
ZYL_STATUS _ZylZorbReadMacRegister32Io(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  // Base 0 means no I/O ports were found. Without this test the offset would be written to port 0,
  // outside the adapter.
  if (adapter->IoPortBase == 0) return ZylStatus(kZylWordIoFailure);
  if (!InWindow(adapter, offset)) return InvalidRegister();
  if (value == nullptr) return kZylInvalidParameter;
  (void)ZylWriteAdapterPort32(adapter, adapter->IoPortBase, offset);
  *value = ZylReadAdapterPort32(adapter, (uint16_t)(adapter->IoPortBase + kIoDataOffset));
  return 0;
}

// Same pairing as the I/O read: the offset must go out first, because the data port acts on
// whichever register was selected last. Unlike the mapped write, there is no read-back for
// particular devices.
ZYL_STATUS _ZylZorbWriteMacRegister32Io(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  if (adapter->IoPortBase == 0) return ZylStatus(kZylWordIoFailure);
  if (!InWindow(adapter, offset)) return InvalidRegister();
  (void)ZylWriteAdapterPort32(adapter, adapter->IoPortBase, offset);
  (void)ZylWriteAdapterPort32(adapter, (uint16_t)(adapter->IoPortBase + kIoDataOffset), value);
  return 0;
}

// Swaps the read and write slots as a pair, so that both directions use the same path. Each branch
// tests its base address before it touches a slot; a refused change therefore leaves the previous
// pair working.
ZYL_STATUS _ZylZorbSetRegisterAccessMode(ZYL_ADAPTER *adapter, uint32_t mode, uint32_t secondMode) {
  if (adapter == nullptr) return ZylStatusNotImplemented();
  // A pair goes in only over an address the open found: after an open
  // through configuration space, or with a BAR left unassigned, the other
  // pair would reach port 0 or memory at the register's offset.
  if (mode == 1) {
    if (adapter->IoPortBase == 0) return ZylStatus(kZylWordIoFailure);
    adapter->Operations.ReadMacRegister32 = _ZylZorbReadMacRegister32Io;
    adapter->Operations.WriteMacRegister32 = _ZylZorbWriteMacRegister32Io;
  } else {
    if (adapter->RegisterBase == 0) return ZylStatusMemoryMappingFailed();
    adapter->Operations.ReadMacRegister32 = _ZylZorbReadMacRegister32;
    adapter->Operations.WriteMacRegister32 = _ZylZorbWriteMacRegister32;
  }
  // The pair chosen by mode is already installed at this point. A secondMode of 1 changes the
  // returned status and nothing else, so a caller that gets "not implemented" here has still
  // switched paths.
  return secondMode == 1 ? ZylStatusNotImplemented() : 0;
}

// Returns the mapped base that the register functions add their offsets to; the physical address
// is optional and is skipped for a null pointer.
uint64_t _ZylZorbGetRegisterWindow(ZYL_ADAPTER *adapter, uint64_t *physical) {
  if (physical != nullptr) *physical = adapter->RegisterPhysical;
  return adapter->RegisterBase;
}

uint16_t _ZylZorbGetIoPortBase(ZYL_ADAPTER *adapter) { return adapter->IoPortBase; }

// A window the open did not map has nothing behind it to read or write.
ZYL_STATUS _ZylZorbReadSecondaryWindow32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t *value) {
  if (adapter->SecondaryBase == 0) return ZylStatus(kZylWordFeatureNotEnabled);
  // The index counts 32-bit words, not bytes: index 3 is byte offset 12. The limit is therefore
  // the window size divided by 4.
  if (!SecondaryIndexValid(index) || value == nullptr) return kZylInvalidParameter;
  *value = ZylReadAdapterMemory32(adapter, adapter->SecondaryBase + 4ull * index);
  return 0;
}

ZYL_STATUS _ZylZorbWriteSecondaryWindow32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t value) {
  if (adapter->SecondaryBase == 0) return ZylStatus(kZylWordFeatureNotEnabled);
  if (!SecondaryIndexValid(index)) return kZylInvalidParameter;
  (void)ZylWriteAdapterMemory32(adapter, adapter->SecondaryBase + 4ull * index, value);
  return 0;
}

uint32_t _ZylZorbGetSecondaryWindowSize(ZYL_ADAPTER *) { return kZylZorbSecondaryWindowSize; }

// ------------------------------------------------------------ PHY
int32_t _ZylZorbGetPhyAddress(ZYL_ADAPTER *adapter) { return (int32_t)ZylZorbHw(adapter)->phy.addr; }

ZYL_STATUS _ZylZorbSetPhyAddress(ZYL_ADAPTER *adapter, uint32_t address) {
  if (!Valid(adapter) || address > kPhyAddressLimit) return kZylInvalidParameter;
  ZylZorbHw(adapter)->phy.addr = address;
  return 0;
}

ZYL_STATUS _ZylZorbGetPhyId(ZYL_ADAPTER *adapter, uint32_t *id) {
  if (!Valid(adapter) || id == nullptr) return kZylInvalidParameter;
  zorb_hw *hw = ZylZorbHw(adapter);
  // An id of 0 stands for "not identified yet", so the first call runs the identification and
  // later calls use the stored value. The result of the identification is dropped; callers should
  // take an id of 0 with a good status as "no PHY known".
  if (hw->phy.id == 0) (void)zorb_identify_phy(hw);
  *id = hw->phy.id;
  return 0;
}

ZYL_STATUS _ZylZorbReadPhyRegister16Ex(ZYL_ADAPTER *adapter, uint32_t deviceType, uint32_t reg, uint16_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  // The shared code takes the register before the device type, the reverse of this function's
  // parameters. Both are plain 32-bit integers, so the compiler would not notice a swap. Any
  // shared-code error is folded into one hardware-failure status.
  if (zorb_read_phy_reg(ZylZorbHw(adapter), reg, deviceType, value) != ZORB_SUCCESS)
    return ZylStatus(kZylWordHardwareFailure);
  return 0;
}

ZYL_STATUS _ZylZorbReadPhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *value) {
  // The short form addresses the PMA/PMD device; registers of another MDIO device need the Ex
  // function.
  return _ZylZorbReadPhyRegister16Ex(adapter, ZORB_MDIO_PMA_PMD_DEV_TYPE, reg, value);
}

ZYL_STATUS _ZylZorbWritePhyRegister16Ex(ZYL_ADAPTER *adapter, uint32_t deviceType, uint32_t reg, uint16_t value) {
  if (zorb_write_phy_reg(ZylZorbHw(adapter), reg, deviceType, value) != ZORB_SUCCESS)
    return ZylStatus(kZylWordHardwareFailure);
  return 0;
}

ZYL_STATUS _ZylZorbWritePhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value) {
  return _ZylZorbWritePhyRegister16Ex(adapter, ZORB_MDIO_PMA_PMD_DEV_TYPE, reg, value);
}

ZYL_STATUS _ZylZorbGetPhyFirmwareVersion(ZYL_ADAPTER *adapter, uint16_t *version) {
  zorb_hw *hw = ZylZorbHw(adapter);
  // The version query is limited to these two PHY types; any other gets "feature not enabled"
  // before the shared code is called, and *version is not written.
  if (hw->phy.type != kPhyTypeTn && hw->phy.type != kPhyTypeAq)
    return ZylStatus(kZylWordFeatureNotEnabled);
  // The shared code's own status is passed on by a cast, not mapped as in the PHY register
  // functions. Callers can rely on zero for success, but must not expect a layer status word
  // otherwise. The I2C, module and analog functions below do the same.
  return (ZYL_STATUS)zorb_get_phy_firmware_version(hw, version);
}

// ------------------------------------------------------------ module EEPROM, I2C and analog registers
ZYL_STATUS _ZylZorbReadSfpModuleByte(ZYL_ADAPTER *adapter, uint8_t offset, uint8_t *value) {
  if (!Valid(adapter) || value == nullptr) return kZylInvalidParameter;
  return (ZYL_STATUS)zorb_read_i2c_eeprom(ZylZorbHw(adapter), offset, value);
}

ZYL_STATUS _ZylZorbWriteSfpModuleByte(ZYL_ADAPTER *adapter, uint8_t offset, uint8_t value) {
  if (!Valid(adapter)) return kZylInvalidParameter;
  return (ZYL_STATUS)zorb_write_i2c_eeprom(ZylZorbHw(adapter), offset, value);
}

ZYL_STATUS _ZylZorbReadI2cByte(ZYL_ADAPTER *adapter, uint8_t offset, uint8_t address, uint8_t *value) {
  if (!Valid(adapter) || value == nullptr) return kZylInvalidParameter;
  return (ZYL_STATUS)zorb_read_i2c_byte(ZylZorbHw(adapter), offset, address, value);
}

ZYL_STATUS _ZylZorbWriteI2cByte(ZYL_ADAPTER *adapter, uint8_t offset, uint8_t address, uint8_t value) {
  if (!Valid(adapter)) return kZylInvalidParameter;
  return (ZYL_STATUS)zorb_write_i2c_byte(ZylZorbHw(adapter), offset, address, value);
}

ZYL_STATUS _ZylZorbReadAnalogRegister8(ZYL_ADAPTER *adapter, uint32_t reg, uint8_t *value) {
  if (!Valid(adapter) || value == nullptr || reg >= kAnalogRegisters) return kZylInvalidParameter;
  return (ZYL_STATUS)zorb_read_analog_reg8(ZylZorbHw(adapter), reg, value);
}

ZYL_STATUS _ZylZorbWriteAnalogRegister8(ZYL_ADAPTER *adapter, uint32_t reg, uint8_t value) {
  if (!Valid(adapter) || reg >= kAnalogRegisters) return kZylInvalidParameter;
  return (ZYL_STATUS)zorb_write_analog_reg8(ZylZorbHw(adapter), reg, value);
}

// Gorsi has no pages; the others select the page under the link-control
// semaphore.
template <typename Access>
static ZYL_STATUS PagedAnalog(ZYL_ADAPTER *adapter, uint32_t page, uint32_t reg, Access access) {
  // The register limit holds for all MAC types and is tested before the semaphore is taken, so a
  // refused call leaves the hardware alone.
  if (!Valid(adapter) || reg >= kAnalogRegisters) return kZylInvalidParameter;
  zorb_hw *hw = ZylZorbHw(adapter);
  // The page argument is ignored on this path, so even an out-of-range page is accepted for Gorsi.
  if (adapter->MacType == kZylZorbMacGorsi) return (ZYL_STATUS)access(hw);
  if (page >= kAnalogPages) return kZylInvalidParameter;
  // The selected page is state that stays in the hardware between accesses. The semaphore has to
  // cover both the page select and the access, or another holder could change the page in between
  // and the access would land in the wrong one.
  int32_t status = zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM);
  if (status != ZORB_SUCCESS) return (ZYL_STATUS)status;
  status = zorb_write_analog_reg8(hw, ZORB_ANALOG_HAMLI_PAGE, (uint8_t)page);
  // If the page select failed, the access is skipped, because it would reach whatever page was
  // selected before.
  if (status == ZORB_SUCCESS) status = access(hw);
  // Reached on success and on failure alike, so every path that acquired the semaphore gives it
  // back. An early return added above this line would keep it held.
  zorb_release_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM);
  return (ZYL_STATUS)status;
}

ZYL_STATUS _ZylZorbReadPagedAnalogRegister8(ZYL_ADAPTER *adapter, uint32_t page, uint32_t reg, uint8_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  // The lambda captures reg and value by reference; that holds because PagedAnalog runs it before
  // returning and does not store it.
  return PagedAnalog(adapter, page, reg, [&](zorb_hw *hw) { return zorb_read_analog_reg8(hw, reg, value); });
}

ZYL_STATUS _ZylZorbWritePagedAnalogRegister8(ZYL_ADAPTER *adapter, uint32_t page, uint32_t reg, uint8_t value) {
  return PagedAnalog(adapter, page, reg, [&](zorb_hw *hw) { return zorb_write_analog_reg8(hw, reg, value); });
}

ZYL_STATUS _ZylZorbSetPhyLoopback(ZYL_ADAPTER *adapter, uint8_t on) {
  zorb_hw *hw = ZylZorbHw(adapter);
  // Cleared first, so that a link-state call that fills nothing leaves LoopbackMode at 0, which
  // the test below takes as "no loopback active".
  LinkState state = {};
  state.Size = sizeof(state);
  (void)ZylGetLinkState(adapter, &state);
  // This PHY type has its loopback bit in the control register of its PHY XS device. The register
  // is read, one bit is changed and the result written back, so the other control bits survive.
  if (hw->phy.type == kPhyTypeTn) {
    uint16_t control = 0;
    (void)ZylReadPhyRegister16Ex(adapter, ZORB_MDIO_PHY_XS_DEV_TYPE, ZORB_MDIO_CONTROL, &control);
    control =
        on != 0 ? (uint16_t)(control | ZORB_MDIO_CONTROL_LOOPBACK) : (uint16_t)(control & ~ZORB_MDIO_CONTROL_LOOPBACK);
    (void)ZylWritePhyRegister16Ex(adapter, ZORB_MDIO_PHY_XS_DEV_TYPE, ZORB_MDIO_CONTROL, control);
    return 0;
  }
  // Other PHYs refuse to switch loopback on while the link state already reports a loopback mode.
  // Switching off is not refused, whatever mode is reported.
  if (on != 0 && state.LoopbackMode != 0) return ZylStatusNotImplemented();
  uint32_t macc = ZylGetMacRegister32(adapter, ZORB_PHY_LOOPBACK_CTL);
  (void)ZylWriteMacRegister32(adapter, ZORB_PHY_LOOPBACK_CTL,
                              on != 0 ? macc | ZORB_PHY_LOOPBACK_CTL_FLU : macc & ~ZORB_PHY_LOOPBACK_CTL_FLU);
  return 0;
}

// ------------------------------------------------------------ registers through configuration space
namespace {

constexpr uint32_t kCsrProbeValue = (6u << ZORB_EERW_ADDR_SHIFT) | ZORB_EERW_START;  // a read of word 6

bool ProbeAnswered(ZYL_STATUS status, uint32_t value) {
  // Done must be set and start must be clear. The second test matters for a device that does not
  // answer: such a read commonly returns 0xFFFFFFFF, which has the done bit set but the start bit
  // too, and so is rejected.
  return status == 0 && (value & ZORB_EERW_DONE) != 0 && (value & ZORB_EERW_START) == 0;
}

}  // namespace

// Fills in the adapter's description of the window: the two configuration-space indexes, the
// access bits and the lock. It touches no register itself, so success says that the MAC type has
// the window, not that the window works; _ZylZorbCheckCsrConfigSpaceAccess finds that out.
ZYL_STATUS _ZylZorbSetupCsrConfigSpaceAccess(ZYL_ADAPTER *adapter) {
  if (adapter->MacType < kZylZorbMacBolsk) return ZylStatusResourceUnavailable();
  ZylMaskedDebugPrint(kZylZorbTraceInit, "Configure registers for Access to the CSR via PCI I/O Configuration Space\n");
  adapter->CsrWindow.AddressIndex = ZORB_PCIE_CSR_ADDRESS_INDEX;
  adapter->CsrWindow.DataIndex = ZORB_PCIE_CSR_DATA_INDEX;
  adapter->CsrWindow.AccessBits = ZORB_PCIE_CSR_ACCESS;
  ZylInitializeSpinLock(&adapter->CsrWindow.Lock);
  return 0;
}

// Reads EEPROM word 2 through the read register: if that works through
// the configuration-space window, the window reaches the registers.
bool _ZylZorbCheckCsrConfigSpaceAccess(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kZylZorbTraceInit, "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
  // The window record and its lock must be in place before the first register access below.
  if (_ZylZorbSetupCsrConfigSpaceAccess(adapter) != 0) {
    ZylMaskedDebugPrint(kZylZorbTraceInit, "Access to CSR vis I/O PCI is not supported for this device\n");
    return false;
  }
  ZylMaskedDebugPrint(kZylZorbTraceInit, "Set #%08x in #%08x CSR reg\n", kCsrProbeValue, ZORB_EERD);
  ZYL_STATUS status = ZylWriteMacRegister32(adapter, ZORB_EERD, kCsrProbeValue);
  if (status != 0) {
    ZylMaskedDebugPrint(kZylZorbTraceInit, "CSR via PCI I/O: PCIe Gen Config WR error #%08x\n", status);
    return false;
  }
  uint32_t value = 0;
  // The register is read once, with no polling, so a read that has not finished by now counts as a
  // failed probe.
  status = ZylReadMacRegister32(adapter, ZORB_EERD, &value);
  ZylMaskedDebugPrint(kZylZorbTraceInit, "CSR via PCI I/O: PCIe Gen Config #%08X\n", value);
  if (!ProbeAnswered(status, value)) {
    ZylMaskedDebugPrint(kZylZorbTraceInit, "CSR via PCI I/O: PCIe Gen Config RD error #%08x\n", status);
    return false;
  }
  // The data of word 6 is used as a pointer, and the second probe reads the word 2 places after
  // it: if word 6 holds 0x100, the address field becomes 0x102. The addition is done before the
  // shift, so the 2 counts words and does not disturb the start bit.
  uint32_t word2 = ((value >> ZORB_EERW_DATA_SHIFT) + 2) << ZORB_EERW_ADDR_SHIFT | ZORB_EERW_START;
  ZylMaskedDebugPrint(kZylZorbTraceInit, "Set #%08x in #%08x CSR reg\n", word2, ZORB_EERD);
  status = ZylWriteMacRegister32(adapter, ZORB_EERD, word2);
  if (status != 0) {
    ZylMaskedDebugPrint(kZylZorbTraceInit, "CSR via PCI I/O: PCIe Config Word 2 WR error #%08x\n", status);
    return false;
  }
  status = ZylReadMacRegister32(adapter, ZORB_EERD, &value);
  ZylMaskedDebugPrint(kZylZorbTraceInit, "CSR via PCI I/O: PCIe Gen Config #%08X\n", value);
  // Two successful reads in a row are required, the second at an address computed from the first.
  // What the second word contains is not judged.
  if (ProbeAnswered(status, value)) return true;
  ZylMaskedDebugPrint(kZylZorbTraceInit, "CSR via PCI I/O: PCIe Config Word 2 RD error (#%08x)\n", value);
  return false;
}
