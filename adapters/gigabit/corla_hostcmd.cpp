// The gigabit module's small service slots: host commands to the
// manageability firmware, the PHY value filter, the pluggable module's
// bytes, the LED and the part number.
#include <string.h>

#include "adapters/gigabit/corla_counters.h"
#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_mng.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "src/device_i.h"

namespace {

constexpr uint32_t kHostBufferBytes = 256;
constexpr uint32_t kHostHeaderBytes = 4;
constexpr uint32_t kHostChecksumByte = 3;
constexpr uint32_t kLedBits = QUON_LEDCTL_LED0_IVRT | QUON_LEDCTL_LED0_IVRT << 8 | QUON_LEDCTL_LED0_IVRT << 16;
constexpr uint32_t kNoFlashMode = 2;
constexpr uint32_t kPbaTextBytes = 11;
constexpr char kNoPartNumber[] = "N/A";
constexpr uint32_t kPageShift = 5;

ZYL_STATUS HostCommandFailure() { return ZylStatus(kZylWordHostCommandFailure); }

// The command buffer as the firmware reads it: the header's bytes and the
// data add up to 0.
void BuildHostCommand(uint32_t *buffer, uint8_t command) {
  memset(buffer, 0, kHostBufferBytes);
  uint8_t header[kHostHeaderBytes] = {command, 0, 0, 0};
  header[kHostChecksumByte] = _ZylCorlaHostCommandChecksum(header, kHostHeaderBytes);
  buffer[0] = (uint32_t)header[0] | (uint32_t)header[1] << 8 | (uint32_t)header[2] << 16 | (uint32_t)header[3] << 24;
}

}  // namespace

uint8_t _ZylCorlaHostCommandChecksum(const uint8_t *bytes, uint32_t length) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum = (uint8_t)(sum + bytes[i]);
  return (uint8_t)(0u - sum);
}

ZYL_STATUS _ZylCorlaSendHostCommand(ZYL_ADAPTER *adapter, uint8_t command) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  if (!hw->mac.mng_subsystem_present) return HostCommandFailure();
  uint32_t buffer[kHostBufferBytes / 4];
  BuildHostCommand(buffer, command);
  return quon_host_interface_command(hw, buffer, kHostBufferBytes) == QUON_SUCCESS ? 0 : HostCommandFailure();
}

ZYL_STATUS _ZylCorlaSendHostCommandSequence(ZYL_ADAPTER *adapter) {
  (void)_ZylCorlaSendHostCommand(adapter, QUON_HI_CMD_HELLO);
  uint32_t buffer[kHostBufferBytes / 4];
  BuildHostCommand(buffer, QUON_HI_CMD_FOLLOW);
  // The second command's own status, as the shared code gives it.
  return (ZYL_STATUS)quon_host_interface_command(_ZylCorlaHw(adapter), buffer, kHostBufferBytes);
}

// Some PHYs put flags beside the value in these registers; the filter
// keeps the value.
bool CorlaFilterPhyValue(const quon_hw *hw, uint32_t reg, uint16_t *value) {
  switch (hw->phy.type) {
    case quon_phy_m88:
      if (reg == QUON_M88_PAGE_SELECT) {
        *value &= QUON_M88_PAGE_MASK;
        return true;
      }
      if (reg == QUON_M88_EXT_PAGE) {
        *value &= QUON_M88_EXT_PAGE_MASK;
        return true;
      }
      return false;
    case quon_phy_zelp: return reg == QUON_M88_PAGE_SELECT;
    default:
      if (reg != QUON_PHY_PAGE_SELECT) return false;
      *value = (uint16_t)(*value >> kPageShift);
      return true;
  }
}

// The layer hands the value over by its address.
ZYL_STATUS _ZylCorlaFilterPhyRegisterValue(ZYL_ADAPTER *adapter, uint16_t reg, uint64_t valueAddress) {
  auto *value = (uint16_t *)(uintptr_t)valueAddress;
  if (value == nullptr) return kZylInvalidParameter;
  return CorlaFilterPhyValue(_ZylCorlaHw(adapter), reg, value) ? 1 : 0;
}

ZYL_STATUS _ZylCorlaReadSfpModuleByte(ZYL_ADAPTER *adapter, uint8_t offset, uint8_t *value) {
  if (value == nullptr) return 1;
  if (quon_read_sfp_data_byte(_ZylCorlaHw(adapter), offset, value) != QUON_SUCCESS)
    return ZylStatus(kZylWordSfpEepromFailed);
  return 0;
}

ZYL_STATUS _ZylCorlaWriteSfpModuleByte(ZYL_ADAPTER *adapter, uint8_t offset, uint8_t value) {
  if (quon_write_sfp_data_byte(_ZylCorlaHw(adapter), offset, value) != QUON_SUCCESS)
    return ZylStatus(kZylWordSfpEepromFailed);
  return 0;
}

ZYL_STATUS _ZylCorlaSetLed(ZYL_ADAPTER *adapter, uint8_t on) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  quon_hw *hw = _ZylCorlaHw(adapter);
  if (ZylCorlaMacRowOf(adapter->MacType).ledByLedctl) {
    uint32_t value = quon_read_reg(hw, QUON_LEDCTL);
    quon_write_reg(hw, QUON_LEDCTL, on ? value | kLedBits : value & ~kLedBits);
  } else if (on) {
    (void)quon_led_on(hw);
  } else {
    (void)quon_led_off(hw);
  }
  return 0;
}

// The generations whose part number reads "N/A": their NVM keeps none.
static bool HasNoPartNumber(ZYL_ADAPTER *adapter) {
  const ZylCorlaMacRow &row = ZylCorlaMacRowOf(adapter->MacType);
  return row.noPartNumber || (row.noPartNumberWithoutFlash && ZylGetFlashAccessMode(adapter) == kNoFlashMode);
}

// Where the NVM keeps no part number, words 8 and 9 hold something else:
// no number is made of them. Elsewhere the shared code reads them, and
// refuses the marker of a part number kept as a string, whose second word
// is a pointer, not half a number; a failed read answers as a word read does.
ZYL_STATUS _ZylCorlaReadPbaNumber(ZYL_ADAPTER *adapter, uint32_t *number) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (number == nullptr) return 1;
  if (HasNoPartNumber(adapter)) return ZylStatus(kZylWordNotSupported);
  if (ZYL_STATUS nvm = _ZylCorlaSharedNvm(adapter)) return nvm;
  int32_t status = quon_read_pba_num(_ZylCorlaHw(adapter), number);
  if (status == QUON_NOT_IMPLEMENTED) return ZylStatus(kZylWordEepromReadFailed);
  return (ZYL_STATUS)status;
}

ZYL_STATUS _ZylCorlaReadPbaString(ZYL_ADAPTER *adapter, uint8_t *text, uint32_t *size) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (text == nullptr || size == nullptr) return 1;
  if (HasNoPartNumber(adapter)) {
    // Copied only into a buffer that holds it, terminator included.
    if (*size < sizeof(kNoPartNumber)) {
      *size = sizeof(kNoPartNumber);
      return ZylStatusNotEnoughSpace();
    }
    memcpy(text, kNoPartNumber, sizeof(kNoPartNumber));
    return 0;
  }
  if (ZYL_STATUS nvm = _ZylCorlaSharedNvm(adapter)) return nvm;
  int32_t status = quon_read_pba_string(_ZylCorlaHw(adapter), text, *size);
  if (status == QUON_SUCCESS) return 0;
  if (status == QUON_NOT_SUPPORTED) return ZylStatusNotImplemented();
  if (status == QUON_ERR_PBA_TEXT_TOO_SMALL) {
    *size = kPbaTextBytes;
    return ZylStatusNotEnoughSpace();
  }
  return ZylStatus(kZylWordEepromReadFailed);
}

void CorlaFillServiceSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable &op = adapter->Operations;
  op.SetLed = _ZylCorlaSetLed;
  op.FilterPhyRegisterValue = _ZylCorlaFilterPhyRegisterValue;
  op.ReadSfpModuleByte = _ZylCorlaReadSfpModuleByte;
  op.WriteSfpModuleByte = _ZylCorlaWriteSfpModuleByte;
  op.GetStatistics = _ZylCorlaGetStatistics;
  op.ClearStatistics = _ZylCorlaClearStatistics;
  op.GetPhyMediaType = _ZylCorlaGetPhyMediaType;
  op.ReadPbaString = _ZylCorlaReadPbaString;
  op.ReadPbaNumber = _ZylCorlaReadPbaNumber;
}
