// The gigabit module's EEPROM: detection, word access, the size word,
// checksums, image writes, the manageability checksums, MAC addresses,
// the LAN function, versions and the NVM id.
#pragma once

#include "adapters/gigabit/corla_init.h"

// What the module keeps in the EEPROM information record beyond size and
// type.
struct ZylCorlaEepromExtra {
  uint16_t AddressBits;
  uint8_t Present;
  uint8_t Detected;
  uint16_t PageSize;
  uint8_t TypeDetermined;
  uint8_t Spare;
};
static_assert(sizeof(ZylCorlaEepromExtra) == sizeof(ZylEepromInfo::ModuleOwned), "fits the record's module bytes");

constexpr uint32_t kZylCorlaEepromMicrowire = 0, kZylCorlaEepromSpi = 1, kZylCorlaEepromFlash = 2,
                   kZylCorlaEepromNone = 3;

ZylCorlaEepromExtra _ZylCorlaGetEepromExtra(const ZYL_ADAPTER *adapter);
void _ZylCorlaPutEepromExtra(ZYL_ADAPTER *adapter, const ZylCorlaEepromExtra &extra);

// Detection.
ZYL_STATUS _ZylCorlaGetEepromSize(ZYL_ADAPTER *adapter, uint32_t *size);
ZYL_STATUS _ZylCorlaManuallyDetectEeprom(ZYL_ADAPTER *adapter);
void _ZylCorlaDetectAndIdEeprom(ZYL_ADAPTER *adapter, bool skipStoredSettings);
bool _ZylCorlaAreStoredSettingsWorkable(ZYL_ADAPTER *adapter);
void _ZylCorlaDetermineEepromType(ZYL_ADAPTER *adapter);
bool _ZylCorlaDoesEepromAccessWork(ZYL_ADAPTER *adapter);
void _ZylCorlaSetEepromGeometry(ZYL_ADAPTER *adapter, uint32_t kind, uint16_t addressBits);
void _ZylCorlaUpdateEecdForEepromType(ZYL_ADAPTER *adapter);
void _ZylCorlaDetectEepromSize(ZYL_ADAPTER *adapter);
bool _ZylCorlaIsEepromChecksumValid(ZYL_ADAPTER *adapter);
void _ZylCorlaCopyNvmGeometry(ZYL_ADAPTER *adapter);
void _ZylCorlaInitNvmParams(ZYL_ADAPTER *adapter);
bool _ZylCorlaWaitEepromReadDone(ZYL_ADAPTER *adapter);

// Words, size word and checksum.
ZYL_STATUS _ZylCorlaReadEeprom16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *word);
// True on a store that takes no word write: every call that would change a
// word there refuses it with "The adapter does not support this feature".
bool _ZylCorlaStoreTakesNoWords(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaWriteEeprom16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value);
ZYL_STATUS _ZylCorlaCalcSizeWordForImage(ZYL_ADAPTER *adapter, uint16_t *out, const uint16_t *image, uint32_t words);
ZYL_STATUS _ZylCorlaCalculateEepromSizeWord(ZYL_ADAPTER *adapter, uint16_t *out);
ZYL_STATUS _ZylCorlaNoCalculateEepromSizeWord(ZYL_ADAPTER *adapter, uint16_t *out);
ZYL_STATUS _ZylCorlaUpdateEepromSizeWord(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint8_t *changed);
ZYL_STATUS _ZylCorlaNoUpdateEepromSizeWord(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint8_t *changed);
ZYL_STATUS _ZylCorlaVerifyEepromSizeWord(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaNoVerifyEepromSizeWord(ZYL_ADAPTER *adapter);
bool _ZylCorlaIsEepromPresent(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaWriteLockedSizeWord(ZYL_ADAPTER *adapter, uint16_t value, uint32_t size);
ZYL_STATUS _ZylCorlaReloadEeprom(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaCalculateEepromChecksum(ZYL_ADAPTER *adapter, uint16_t *checksum);
// 0 where the open level set up the shared code's NVM; where it did not,
// its operations read and check nothing and answer success, and the calls
// built on them answer what the word access answers there instead.
ZYL_STATUS _ZylCorlaSharedNvm(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaValidateEepromChecksum(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaUpdateEepromChecksum(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaEraseEeprom(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaReadEeprom16Direct(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *word);
uint16_t _ZylCorlaReadEepromWordDirect(ZYL_ADAPTER *adapter, uint32_t offset, bool *done);
ZYL_STATUS _ZylCorlaLoadOtpImageToShadowRam(ZYL_ADAPTER *adapter, uint8_t *image, uint32_t length);
ZYL_STATUS _ZylCorlaWriteShadowRamWord(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value);

// Image writes.
ZYL_STATUS _ZylCorlaWriteEepromImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint8_t keep,
                                     uint16_t *current);
ZYL_STATUS _ZylCorlaWriteEepromImageSimple(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint8_t keep,
                                           uint16_t *current);
ZYL_STATUS ZylCorlaWriteEepromImageKeepConfig(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint8_t write,
                                              uint16_t *current, uint32_t selector, void *blocks, uint16_t count);
ZYL_STATUS _ZylCorlaWriteEepromImageToBuffer(ZYL_ADAPTER *adapter, uint16_t *source, uint32_t sourceWords,
                                             uint8_t keep, uint16_t *destination, uint32_t destinationWords);
void _ZylCorlaKeepMacAddressesInImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words);
void _ZylCorlaClearAltMacBlocksInImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words);
ZYL_STATUS _ZylCorlaClearAltMacBlock(ZYL_ADAPTER *adapter);

// Manageability checksums.
ZYL_STATUS _ZylCorlaEvaluateManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool update);
uint32_t _ZylCorlaGetManageabilityCrcType(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words);

// Addresses, LAN function, versions, NVM id.
uint32_t _ZylCorlaGetLanFunctionId(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaReadMacAddressFromEeprom(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address);
ZYL_STATUS _ZylCorlaWriteMacAddressToEeprom(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address);
ZYL_STATUS _ZylCorlaReadPortMacAddress(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address);
ZYL_STATUS _ZylCorlaWritePortMacAddress(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address);
ZYL_STATUS _ZylCorlaGetEepromVersion(ZYL_ADAPTER *adapter, char *text, uint32_t textSize);
ZYL_STATUS _ZylCorlaGetInvmVersion(ZYL_ADAPTER *adapter, char *text, uint32_t textSize);
ZYL_STATUS _ZylCorlaGetNvmId32(ZYL_ADAPTER *adapter, uint32_t *id);
ZYL_STATUS _ZylCorlaSetNvmId32(ZYL_ADAPTER *adapter, uint32_t id);
// Puts the two NVM-id functions into the adapter's module block.

// Fills the EEPROM slots by MAC id.
void _ZylCorlaFillEepromSlots(ZYL_ADAPTER *adapter);
