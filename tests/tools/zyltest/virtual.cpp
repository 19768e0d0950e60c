// Virtual functions: enabling them on the open physical function, and
// opening one of them in its place.
#include "tests/tools/zyltest/commands.h"

namespace {

constexpr uint32_t kMostVfs = 64;

ZYL_STATUS ListVfs(ZYL_ADAPTER *pf, ZylDeviceLocation *locations, uint32_t *count) {
  *count = kMostVfs;
  return ZylGetVirtualFunctionList(pf, locations, count);
}

}  // namespace

ZYL_STATUS ZyltestVfEnable(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t count = 0;
  if (!ZyltestNumber32(session, args->Words[0], kMostVfs, &count)) return kZylInvalidParameter;
  ZYL_STATUS status = ZylEnableVirtualDevices(session->Adapter, count, count != 0 ? 1 : 0);
  if (status != 0) return status;
  ZylDeviceLocation locations[kMostVfs];
  uint32_t listed = 0;
  status = ListVfs(session->Adapter, locations, &listed);
  if (status != 0) return status;
  ZyltestOk(session, " %u", (unsigned)listed);
  return 0;
}

// The open adapter is released first: one adapter is open at a time, and
// the VF opens its parent itself.
ZYL_STATUS ZyltestVfOpen(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t number = 0, flags = 0;
  if (!ZyltestNumber32(session, args->Words[0], kMostVfs - 1, &number)) return kZylInvalidParameter;
  if (args->Count > 1 && !ZyltestNumber32(session, args->Words[1], UINT32_MAX, &flags)) return kZylInvalidParameter;
  ZylDeviceLocation locations[kMostVfs];
  uint32_t listed = 0;
  ZYL_STATUS status = ListVfs(session->Adapter, locations, &listed);
  if (status != 0) return status;
  if (number >= listed) return ZyltestFail(session, kZylInvalidParameter, "N must be below %u", (unsigned)listed);
  ZylReleaseAdapter(session->Adapter);
  session->Adapter = nullptr;
  ZYL_ADAPTER *handle = nullptr;
  status = ZylInitializeAdapter(&locations[number], nullptr, &handle, flags);
  if (status != 0) return status;
  session->Adapter = handle;
  ZyltestOk(session, " vf %u", (unsigned)number);
  return 0;
}
