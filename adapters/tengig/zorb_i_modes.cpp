// Smaller slots of the 10-gigabit physical function: the link modes of the
// first two generations by name, overheating, manageability, thermal data,
// and the firmware's version text and status.
#include <stdio.h>
#include <string.h>

#include "adapters/tengig/zorb_i.h"

namespace {

// Translates between numeric link-mode codes and the fields of the two link control registers, and
// answers small queries from registers, EEPROM and flash. One table drives the setter and supplies
// the status texts; the decoder works the other way with its own comparisons, so a new mode needs
// a row, a decoder case and an entry in its generation's list. Setting a mode also updates the
// link values cached in the hardware record, which the next set starts from. The final function
// chooses which of these operations a controller offers from its MAC type.
constexpr uint32_t kInitManageability = 0x10;
constexpr uint32_t kTraceEepromError = kZylDebugPhyType | kZylDebugEeprom, kTraceFlashError = kZylDebugPhyType | kZylDebugFlash;

// A separate marker is needed because 0 is a real field value: row 10 uses 0 to clear bit 9, while
// kKeep leaves that bit as it was.
enum : uint32_t { kKeep = 0xFFFFFFFF };

// What setting a link mode writes: the mode, bit 9, bits 8:7 of the link
// control and bits 17:16 of the second one (kKeep leaves a field alone).
// Codes 6 and 7 keep the physical-layer values their texts have always
// gone with, although the link code reads 0x100 as XAUI and 0 as CX4.
struct LinkMode {
  uint32_t code;
  const char *text;
  uint32_t mode, kx, pma, serial;
};
// The Unknown row must stay first, since Named takes its text as the fallback. Some rows write
// identical values under different codes, such as 10 and 14 or 13 and 24; the decoder tells them
// apart by controller generation.
constexpr LinkMode kModes[] = {
    {0, "Unknown", 0, kKeep, kKeep, kKeep},
    {6, "XAUI 10gb No AN", ZORB_AUTOC_LMS_10G_LINK_NO_AN, kKeep, 0, kKeep},
    {7, "CX4 10gb No AN", ZORB_AUTOC_LMS_10G_LINK_NO_AN, kKeep, 0x100, kKeep},
    {8, "KX/KX4 1gb/10gb", ZORB_AUTOC_LMS_KX4_AN_GORSI, ZORB_AUTOC_1G_PMA_PMD, ZORB_AUTOC_10G_KX4, kKeep},
    {9, "KX/KX4 1g/10g with Clause 37 1gb AN ",
     ZORB_AUTOC_LMS_KX4_AN_1G_AN_GORSI, ZORB_AUTOC_1G_PMA_PMD, ZORB_AUTOC_10G_KX4, kKeep},
    {10, "BX 1gb", ZORB_AUTOC_LMS_1G_LINK_NO_AN, 0, kKeep, kKeep},
    {11, "BX 1gb with Clause 37 AN", ZORB_AUTOC_LMS_1G_AN, 0, kKeep, kKeep},
    {12, "KX4 10gb No AN", ZORB_AUTOC_LMS_10G_LINK_NO_AN, kKeep, ZORB_AUTOC_10G_KX4, kKeep},
    {13, "KX 1gb", ZORB_AUTOC_LMS_1G_LINK_NO_AN, ZORB_AUTOC_1G_PMA_PMD, kKeep, kKeep},
    {14, "SFI 1gb", ZORB_AUTOC_LMS_1G_LINK_NO_AN, 0, kKeep, kKeep},
    {15, "SFI 1gb with Clause 37 AN", ZORB_AUTOC_LMS_1G_AN, 0, kKeep, kKeep},
    {16, "SFI 10gb Serial No Backplane AN", ZORB_AUTOC_LMS_10G_SERIAL_HAMLI, kKeep, kKeep, ZORB_AUTOC2_10G_SFI},
    {17, "KR 10gb Serial No Backplane AN", ZORB_AUTOC_LMS_10G_SERIAL_HAMLI, kKeep, kKeep, ZORB_AUTOC2_10G_KR},
    {18, "XFI 10gb Serial No Backplane AN", ZORB_AUTOC_LMS_10G_SERIAL_HAMLI, kKeep, kKeep, ZORB_AUTOC2_10G_XFI},
    {19, "KR/KX4/KX 1gb/10gb No 1gb AN",
     ZORB_AUTOC_LMS_KX4_KX_AN_HAMLI, ZORB_AUTOC_1G_PMA_PMD, ZORB_AUTOC_10G_KX4, ZORB_AUTOC2_10G_KR},
    {20, "KR/KX4/KX with Clause 37 1gb AN",
     ZORB_AUTOC_LMS_KX4_KX_KR_AN_HAMLI, ZORB_AUTOC_1G_PMA_PMD, ZORB_AUTOC_10G_KX4, ZORB_AUTOC2_10G_KR},
    {21, "KR/KX4/KX/SGMII 100mb/1gb/10gb",
     ZORB_AUTOC_LMS_KX4_KX_KR_SGMII_AN_HAMLI, ZORB_AUTOC_1G_PMA_PMD, ZORB_AUTOC_10G_KX4, ZORB_AUTOC2_10G_KR},
    {22, "SGMII KX 100mb/1gb", ZORB_AUTOC_LMS_1G_100M_NO_AN_HAMLI, ZORB_AUTOC_1G_PMA_PMD, kKeep, kKeep},
    {23, "SGMII SFI 100mb/1gb", ZORB_AUTOC_LMS_1G_100M_NO_AN_HAMLI, 0, kKeep, kKeep},
    {24, "KX/BX 1gb", ZORB_AUTOC_LMS_1G_LINK_NO_AN, ZORB_AUTOC_1G_PMA_PMD, kKeep, kKeep},
    {25, "KX/BX 1gb with Clause 37 AN", ZORB_AUTOC_LMS_1G_AN, ZORB_AUTOC_1G_PMA_PMD, kKeep, kKeep},
};
constexpr uint32_t kGorsiModes[] = {6, 7, 8, 9, 10, 11, 12, 13};
// Holds the same codes that Decode can return for this generation, apart from 0. The caller
// receives them in this order.
constexpr uint32_t kHamliModes[] = {6, 7, 22, 23, 24, 25, 14, 15, 16, 17, 18, 19, 20, 21, 12};

// Returns null for a code without a row. Code 0 does have one, so callers that need a real mode
// must test for it separately.
const LinkMode *Find(uint32_t code) {
  for (const LinkMode &m : kModes)
    if (m.code == code) return &m;
  return nullptr;
}

// The layer prints a code's name from its registered text.
uint32_t Named(uint32_t code) {
  // An unlisted code is still returned unchanged, but is registered with the text of code 0.
  const LinkMode *m = Find(code);
  (void)ZylRegisterCustomStatusText(code, m != nullptr ? m->text : kModes[0].text);
  return code;
}

// The field value must already be in register position. With value 0x380, field 0x100 and mask
// 0x180, the result is 0x300: bits 8:7 are replaced and bit 9 stays.
uint32_t Apply(uint32_t value, uint32_t field, uint32_t mask) {
  return field == kKeep ? value : (value & ~mask) | field;
}

uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) { return ZORB_READ_REG(ZylZorbHw(adapter), offset); }

uint32_t Decode(ZYL_ADAPTER *adapter) {
  uint32_t autoc = Read(adapter, ZORB_AUTOC), autoc2 = Read(adapter, ZORB_AUTOC2);
  uint32_t m = autoc & ZORB_AUTOC_LMS_MASK, p = autoc & ZORB_AUTOC_10G_PMA_PMD_MASK,
           s = autoc2 & ZORB_AUTOC2_10G_SERIAL_PMA_PMD_MASK;
  bool k = (autoc & ZORB_AUTOC_1G_PMA_PMD) != 0;
  // These three codes are common to both generations, so they are settled before the split. Any
  // other physical-layer value falls through and ends as 0.
  if (m == ZORB_AUTOC_LMS_10G_LINK_NO_AN) {
    if (p == ZORB_AUTOC_10G_XAUI) return 7;
    if (p == 0) return 6;
    if (p == ZORB_AUTOC_10G_KX4) return 12;
  }
  if (adapter->MacType == kZylZorbMacGorsi) {
    // With bit 9 clear, this generation has only the two BX modes; everything else is unknown.
    if (!k) return m == ZORB_AUTOC_LMS_1G_AN ? 11 : m == ZORB_AUTOC_LMS_1G_LINK_NO_AN ? 10 : 0;
    if (m == ZORB_AUTOC_LMS_1G_LINK_NO_AN) return 13;
    if (p == ZORB_AUTOC_10G_KX4)
      return m == ZORB_AUTOC_LMS_KX4_AN_1G_AN_GORSI ? 9 : m == ZORB_AUTOC_LMS_KX4_AN_GORSI ? 8 : 0;
    return 0;
  }
  // For the 1-gigabit modes bit 9 alone separates the KX variant from the other one; the serial
  // mode is told apart by the field in the second register.
  switch (m) {
    case ZORB_AUTOC_LMS_1G_AN: return k ? 25 : 15;
    case ZORB_AUTOC_LMS_1G_LINK_NO_AN: return k ? 24 : 14;
    case ZORB_AUTOC_LMS_1G_100M_NO_AN_HAMLI: return k ? 22 : 23;
    case ZORB_AUTOC_LMS_10G_SERIAL_HAMLI:
      return s == ZORB_AUTOC2_10G_SFI ? 16 : s == ZORB_AUTOC2_10G_XFI ? 18 : s == ZORB_AUTOC2_10G_KR ? 17 : 0;
    default: break;
  }
  // The three combined modes count only when all the fields that the table writes for them match;
  // a partial match decodes as 0.
  if (k && p == ZORB_AUTOC_10G_KX4 && s == ZORB_AUTOC2_10G_KR)
    return m == ZORB_AUTOC_LMS_KX4_KX_AN_HAMLI            ? 19
           : m == ZORB_AUTOC_LMS_KX4_KX_KR_AN_HAMLI       ? 20
           : m == ZORB_AUTOC_LMS_KX4_KX_KR_SGMII_AN_HAMLI ? 21
                                                          : 0;
  return 0;
}

}  // namespace

uint32_t _ZylZorbGetLinkMode(ZYL_ADAPTER *adapter) {
  // Registered before the handle check so that the 0 returned for an invalid handle also has a
  // text to print.
  Named(0);
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  return Named(Decode(adapter));
}

// Builds on the saved link values when there are any, rather than on the live registers, replaces
// the fields the table row names, and writes the result back to both the record and the hardware.
ZYL_STATUS _ZylZorbSetLinkMode(ZYL_ADAPTER *adapter, uint32_t code) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  zorb_hw *hw = ZylZorbHw(adapter);
  const bool hamli = adapter->MacType == kZylZorbMacHamli;
  uint32_t autoc = hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : Read(adapter, ZORB_AUTOC);
  uint32_t autoc2 = hw->mac.orig_link_settings_stored && hamli ? hw->mac.orig_autoc2 : Read(adapter, ZORB_AUTOC2);
  // The mode field is cleared for every code. With code 0 or an unlisted one nothing is put back,
  // the other fields keep their values, and the write still takes place.
  autoc &= ~ZORB_AUTOC_LMS_MASK;
  const LinkMode *m = Find(code);
  if (m != nullptr && m->code != 0) {
    autoc |= m->mode;
    autoc = Apply(autoc, m->kx, ZORB_AUTOC_1G_PMA_PMD);
    autoc = Apply(autoc, m->pma, ZORB_AUTOC_10G_PMA_PMD_MASK);
    autoc2 = Apply(autoc2, m->serial, ZORB_AUTOC2_10G_SERIAL_PMA_PMD_MASK);
  }
  // The second register goes first, so its serial setting is in place when the write to the first
  // one restarts negotiation.
  if (hamli) {
    hw->mac.orig_autoc2 = autoc2;
    ZORB_WRITE_REG(hw, ZORB_AUTOC2, autoc2);
  }
  hw->mac.orig_autoc = autoc;
  // The pipeline reset rewrites the cached value: it has to be this one.
  hw->mac.cached_autoc = autoc;
  // The restart bit is added only to the value written; the saved copies stay without it, so it
  // does not become part of the stored settings.
  ZORB_WRITE_REG(hw, ZORB_AUTOC, autoc | ZORB_AUTOC_AN_RESTART);
  if (hamli) (void)zorb_reset_pipeline_hamli(hw);
  // From now on the next call starts from the values saved above instead of reading the registers.
  hw->mac.orig_link_settings_stored = true;
  return 0;
}

// The count is output only and is not read as a capacity, so the codes array must have room for
// the longest list, 15 entries. On a controller without a list the count is set to 0 before the
// error is returned.
ZYL_STATUS _ZylZorbGetSupportedLinkModes(ZYL_ADAPTER *adapter, uint32_t *codes, uint32_t *count) {
  if (codes == nullptr || count == nullptr) return kZylInvalidParameter;
  const uint32_t *list = nullptr;
  uint32_t n = 0;
  if (adapter->MacType == kZylZorbMacGorsi) {
    list = kGorsiModes;
    n = sizeof kGorsiModes / sizeof kGorsiModes[0];
  } else if (adapter->MacType == kZylZorbMacHamli) {
    list = kHamliModes;
    n = sizeof kHamliModes / sizeof kHamliModes[0];
  }
  *count = n;
  if (n == 0) return ZylStatus(kZylWordNotSupported);
  // Passing each code through Named registers its text, so the caller can print the whole list at
  // once.
  for (uint32_t i = 0; i < n; ++i) codes[i] = Named(list[i]);
  return 0;
}

// Reports 1 only when the firmware says the thermal sensor is enabled and the status register
// shows overheating; with the sensor disabled the status register is not read.
ZYL_STATUS _ZylZorbCheckOverheating(ZYL_ADAPTER *adapter, uint32_t *overheated) {
  ZylMaskedDebugPrint(kZylZorbTraceEntry, "Entering _ZylZorbCheckOverheating");
  if (overheated == nullptr) return kZylInvalidParameter;
  *overheated =
      (Read(adapter, ZORB_FWSM) & ZORB_FWSM_TS_ENABLED) && (Read(adapter, ZORB_STATUS) & ZORB_STATUS_OVERHEAT) ? 1 : 0;
  return 0;
}

bool _ZylZorbIsManageabilityActive(ZYL_ADAPTER *adapter) {
  // The initialisation flag is tested first, so the register is left unread when manageability was
  // not asked for.
  return (adapter->InitFlags & kInitManageability) != 0 && (Read(adapter, ZORB_MNG_LINK) & ZORB_MNG_LINK_ON) != 0;
}

// The caller's destination receives a copy of the three sensor records.
ZYL_STATUS _ZylZorbReadThermalData(ZYL_ADAPTER *adapter, void *destination) {
  ZylMaskedDebugPrint(kZylZorbTraceEntry, "Entering _ZylZorbReadThermalData");
  zorb_hw *hw = ZylZorbHw(adapter);
  // The sensors are read before the destination is checked, so a null destination still triggers a
  // reading.
  if (zorb_get_thermal_sensor_data(hw) != ZORB_SUCCESS) return ZylStatus(kZylWordNotImplemented);
  if (destination == nullptr) return kZylInvalidParameter;
  // The destination must have room for the full size of the sensor records.
  memcpy(destination, hw->mac.thermal_sensors, sizeof hw->mac.thermal_sensors);
  return 0;
}

ZYL_STATUS _ZylZorbGetFirmwareStatus(ZYL_ADAPTER *adapter, uint32_t *corrupted) {
  // Stays 1 when the output pointer is null, which makes that case a traced error.
  ZYL_STATUS result = 1;
  if (corrupted != nullptr) {
    // Starting from zero means that a read which leaves it unwritten lands in the corrupted
    // branch, with the failure itself carried by the result.
    uint32_t fwsm = 0;
    result = ZylReadMacRegister32(adapter, ZORB_FWSM, &fwsm);
    if (fwsm & ZORB_FWSM_FW_VALID) {
      ZylMaskedDebugPrint(kZylZorbTraceFlash, "Firmware is valid.\n");
      *corrupted = 0;
    } else {
      ZylMaskedDebugPrint(kZylZorbTraceFlash, "Firmware is corrupted!.\n");
      *corrupted = 1;
    }
  }
  if (result != 0) ZylMaskedDebugPrint(kZylZorbTraceFlash, "Error: _ZylSabroGetFirmwareStatus returned %x\n", result);
  return result;
}

// Bolsk keeps its firmware's date and revision in flash, in the section
// that EEPROM word 15 points at.
ZYL_STATUS _ZylZorbGetFirmwareVersion(ZYL_ADAPTER *adapter, void *text) {
  if (text == nullptr) return kZylInvalidParameter;
  uint16_t pointer = 0;
  ZYL_STATUS status = ZylReadEeprom16(adapter, ZORB_EEPROM_FW_PTR, &pointer);
  if (status != 0) {
    ZylMaskedDebugPrint(kTraceEepromError, "Error reading eeprom");
    return status;
  }
  // The masked pointer counts 4096-byte sectors: 3 gives a base of 0x3000.
  const uint32_t base = (uint32_t)(pointer & ZORB_EEPROM_PTR_SECTORS_MASK) * 4096;
  uint16_t offset = 0, a = 0, b = 0, c = 0;
  status = ZylReadFlash16(adapter, base + 8, &offset);
  // The offset counts 16-bit words, hence the doubling. With base 0x3000 and offset 0x40 the block
  // starts at 0x3080, and the three words are read from 0x308A, 0x308C and 0x308E. If the first
  // read failed, this address is not used.
  const uint32_t at = base + 2u * offset;
  if (status == 0) status = ZylReadFlash16(adapter, at + 10, &a);
  if (status == 0) status = ZylReadFlash16(adapter, at + 12, &b);
  if (status == 0) status = ZylReadFlash16(adapter, at + 14, &c);
  if (status != 0) {
    ZylMaskedDebugPrint(kTraceFlashError, "Error reading flash");
    return status;
  }
  // Each byte prints in decimal, and the high byte of b is dropped: a = 0x0C1F, b = 0x000A and c =
  // 0x0107 give "DATE:12-31-10 REV:1.7". The buffer must hold kZylFirmwareVersionBytes.
  snprintf(static_cast<char *>(text), kZylFirmwareVersionBytes, "DATE:%d-%d-%d REV:%d.%d", a >> 8, a & 0xFF,
           b & 0xFF, c >> 8, c & 0xFF);
  return 0;
}

void _ZylZorbSetModeSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  const uint64_t mac = adapter->MacType;
  if (mac == kZylZorbMacGorsi || mac == kZylZorbMacHamli) {
    t->GetLinkMode = _ZylZorbGetLinkMode;
    t->SetLinkMode = _ZylZorbSetLinkMode;
  }
  t->GetSupportedLinkModes = _ZylZorbGetSupportedLinkModes;
  if (mac == kZylZorbMacBolsk) t->GetFirmwareVersion = _ZylZorbGetFirmwareVersion;
  // These comparisons depend on the MAC types being numbered in generation order. Slots that are
  // not assigned here keep whatever they held.
  if (mac >= kZylZorbMacBolsk) {
    t->CheckOverheating = _ZylZorbCheckOverheating;
    t->GetFirmwareStatus = _ZylZorbGetFirmwareStatus;
  }
  if (mac >= kZylZorbMacHamli) {
    t->IsManageabilityActive = _ZylZorbIsManageabilityActive;
    t->ReadThermalData = _ZylZorbReadThermalData;
  }
}
