// The sabro controller's flash modules: the module map on the device and
// inside a caller's combined image, module read, update and write (the
// firmware through the controller's authentication), the protected view's
// raw write and verify, and the image writes by modules.
#pragma once

#include "adapters/gigabit/corla_flash.h"
#include "src/zylflash_module.h"

bool _ZylSabroIsFlashModuleSupported(ZYL_ADAPTER *adapter, uint32_t module);
ZYL_STATUS _ZylSabroGetModulePointerWord(ZYL_ADAPTER *adapter, uint32_t module, uint8_t *word);
ZYL_STATUS _ZylSabroGetModuleOffset(ZYL_ADAPTER *adapter, uint32_t module, uint32_t *offset);
ZYL_STATUS _ZylSabroGetFlashModuleSize(ZYL_ADAPTER *adapter, uint32_t module, uint32_t *size);
ZYL_STATUS _ZylSabroGetModuleSizeInImage(ZYL_ADAPTER *adapter, uint32_t module, const void *image, uint32_t length,
                                         uint32_t *size);
ZYL_STATUS _ZylSabroGetModuleOffsetInImage(ZYL_ADAPTER *adapter, uint32_t module, const void *image,
                                           uint32_t length, uint32_t *offset);
ZYL_STATUS _ZylSabroGetModuleFromComboImage(ZYL_ADAPTER *adapter, uint32_t module, const void *image,
                                            uint32_t length, void **out, uint32_t *outLength);
ZYL_STATUS _ZylSabroReadFlashModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t offset, void *buffer,
                                    uint32_t length);
bool _ZylSabroIsProtectedRegion(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length);
ZYL_STATUS _ZylSabroWriteFlashRegion(ZYL_ADAPTER *adapter, const void *data, uint32_t length, uint32_t flashOffset,
                                     ZylProgressCallback progress);
// *written is false when the controller was not ready and nothing went to
// the flash (nullable).
ZYL_STATUS _ZylSabroWriteFlashModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t flashOffset,
                                     const uint8_t *data, uint32_t length, bool *written = nullptr);
ZYL_STATUS _ZylSabroUpdateFlashModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t offset, const void *image,
                                      uint32_t length);
ZYL_STATUS _ZylSabroWriteFlashImageByModules(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                             ZylProgressCallback progress);
ZYL_STATUS _ZylSabroWriteSharedFlashImage(ZYL_ADAPTER *adapter, void *image, uint32_t length,
                                          ZylProgressCallback progress);
void _ZylCorlaSetImageChecksum(uint16_t *words);
ZYL_STATUS _ZylSabroVerifyFlash(ZYL_ADAPTER *adapter, uint32_t start, const void *image, uint32_t length,
                                uint32_t *failedAt, ZylProgressCallback progress);
// The module slots of the access mode; the whole-flash writers stay as
// the caller set them for mode 1.
void _ZylSabroSetModuleFunctions(ZYL_ADAPTER *adapter, uint32_t mode);
