// Flash modules: the families whose flash is organised in modules behind
// their firmware read and update a module by its type.
#include <stdlib.h>

#include "tests/tools/zyltest/commands.h"

// The layer's module types run from 0 to 16.
constexpr uint32_t kLastModuleType = 16;

ZYL_STATUS ZyltestModuleRead(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t type = 0, offset = 0, count = 0;
  if (!ZyltestNumber32(session, args->Words[0], kLastModuleType, &type) ||
      !ZyltestNumber32(session, args->Words[1], UINT32_MAX, &offset) ||
      !ZyltestNumber32(session, args->Words[2], kZyltestMaxFileBytes, &count))
    return kZylInvalidParameter;
  if (count == 0) return ZyltestFail(session, kZylInvalidParameter, "COUNT must be 1 or more");
  uint8_t *data = (uint8_t *)malloc(count);
  if (data == nullptr) return ZylStatusAllocationFailed();
  ZYL_STATUS status = ZylReadFlashModule(session->Adapter, type, offset, data, count);
  // The file is written only with every byte in hand.
  if (status == 0) status = ZyltestWriteFile(session, args->Words[3], data, count);
  free(data);
  if (status == 0) ZyltestOk(session, " %u", count);
  return status;
}

ZYL_STATUS ZyltestModuleUpdate(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t type = 0;
  if (!ZyltestNumber32(session, args->Words[0], kLastModuleType, &type)) return kZylInvalidParameter;
  uint8_t *data = nullptr;
  uint32_t size = 0;
  ZYL_STATUS status = ZyltestReadFile(session, args->Words[1], kZyltestMaxFileBytes, &data, &size);
  if (status != 0) return status;
  status = ZylUpdateFlashModule(session->Adapter, type, data, size);
  free(data);
  if (status == 0) ZyltestOk(session, " %u", size);
  return status;
}

// The failing offset is what a verify is for: it goes with the error.
ZYL_STATUS ZyltestFlashVerify(ZyltestSession *session, const ZyltestArgs *args) {
  uint8_t *data = nullptr;
  uint32_t size = 0;
  ZYL_STATUS status = ZyltestReadFile(session, args->Words[0], kZyltestMaxFileBytes, &data, &size);
  if (status != 0) return status;
  uint32_t failedAt = UINT32_MAX;
  status = ZylVerifyFlash(session->Adapter, 0, data, size, &failedAt, nullptr);
  free(data);
  if (status == 0) {
    ZyltestOk(session, " %u", size);
  } else if (failedAt != UINT32_MAX) {
    const char *text = ZylGetStatusText(status);
    ZyltestFail(session, status, "%s at 0x%X", text != nullptr ? text : "(no text for this status)", failedAt);
  }
  return status;
}

ZYL_STATUS ZyltestFlashShared(ZyltestSession *session, const ZyltestArgs *args) {
  uint8_t *data = nullptr;
  uint32_t size = 0;
  ZYL_STATUS status = ZyltestReadFile(session, args->Words[0], kZyltestMaxFileBytes, &data, &size);
  if (status != 0) return status;
  status = ZylWriteSharedFlashImage(session->Adapter, data, size, nullptr);
  free(data);
  if (status == 0) ZyltestOk(session, " %u", size);
  return status;
}
