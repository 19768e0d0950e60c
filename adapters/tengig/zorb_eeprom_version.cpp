// The EEPROM version of a 10-gigabit adapter: the first two generations
// keep it in words 41 and 42, the later ones in word 24 (major in bits
// 15:12, minor in 11:4, build in 3:0). The text goes into a buffer whose
// size the caller states.
#include "adapters/tengig/zorb_i.h"

namespace {

// Words 41 and 42 on every generation (a failed read is the answer), and
// word 24 from the third generation on.
ZYL_STATUS ReadVersion(ZYL_ADAPTER *adapter, uint16_t *high, uint16_t *low, uint16_t *version) {
  ZYL_STATUS status = ZylReadEeprom16(adapter, ZORB_EEPROM_ETRACK_HIGH, high);
  if (status == kZylSuccess) status = ZylReadEeprom16(adapter, ZORB_EEPROM_ETRACK_LOW, low);
  if (status == kZylSuccess && adapter->MacType >= kZylZorbMacBolsk)
    status = ZylReadEeprom16(adapter, ZORB_EEPROM_VERSION, version);
  return status;
}

}  // namespace

ZYL_STATUS _ZylZorbGetEepromVersion(ZYL_ADAPTER *adapter, char *text, uint32_t textSize) {
  if (adapter == nullptr || text == nullptr) return kZylInvalidParameter;
  uint16_t high = 0, low = 0, v = 0;
  ZYL_STATUS status = ReadVersion(adapter, &high, &low, &v);
  if (status != kZylSuccess) return status;
  if (adapter->MacType >= kZylZorbMacBolsk)
    return ZylFormatVersionText(text, textSize, "%.1x.%02x.%.1x", v >> ZORB_EEPROM_VERSION_MAJOR_SHIFT,
                                (v >> ZORB_EEPROM_VERSION_MINOR_SHIFT) & ZORB_EEPROM_VERSION_MINOR_MASK,
                                v & ZORB_EEPROM_VERSION_BUILD_MASK);
  return ZylFormatVersionText(text, textSize, "%04x.%04x", high, low);
}

void _ZylZorbSetEepromVersionSlot(ZYL_ADAPTER *adapter) {
  adapter->Operations.GetEepromVersion = _ZylZorbGetEepromVersion;
}
