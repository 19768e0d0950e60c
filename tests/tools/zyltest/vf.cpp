// Virtual functions: enabling them on the open physical function, listing
// their locations, and opening one in place of the physical function or
// beside it.
#include <stdint.h>
#include <stdlib.h>

#include "tests/tools/zyltest/commands.h"

namespace {

constexpr uint32_t kMaxVfs = 64;
constexpr uint32_t kNameBytes = 128;
constexpr ZYL_STATUS kNotEnoughSpace = 0xC86A0002;

// The locations of the enabled functions; the caller frees them.
ZYL_STATUS List(ZyltestSession *session, ZylDeviceLocation **list, uint32_t *count) {
  *list = nullptr;
  *count = 0;
  ZYL_STATUS status = ZylGetVirtualFunctionList(session->Adapter, nullptr, count);
  if (status != 0 && *count == 0) return status == kNotEnoughSpace ? 0 : status;
  if (*count > kMaxVfs) *count = kMaxVfs;
  *list = static_cast<ZylDeviceLocation *>(calloc(kMaxVfs, sizeof(ZylDeviceLocation)));
  if (*list == nullptr) return ZylStatusAllocationFailed();
  return ZylGetVirtualFunctionList(session->Adapter, *list, count);
}

}  // namespace

ZYL_STATUS ZyltestVfEnable(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t count = 0;
  if (!ZyltestNumber32(session, args->Words[0], kMaxVfs, &count)) return kZylInvalidParameter;
  return ZyltestPlain(session, ZylEnableVirtualDevices(session->Adapter, count, count != 0 ? 1 : 0));
}

ZYL_STATUS ZyltestVfList(ZyltestSession *session, const ZyltestArgs *) {
  ZylDeviceLocation *list = nullptr;
  uint32_t count = 0;
  ZYL_STATUS status = List(session, &list, &count);
  if (status == 0) {
    ZyltestOk(session, " %u", (unsigned)count);
    for (uint32_t i = 0; i < count; ++i) {
      char where[32];
      ZyltestFormatLocation(&list[i], where, sizeof(where));
      fprintf(session->Out, "  %u %s\n", (unsigned)i, where);
    }
  }
  free(list);
  return status;
}

// The physical function is released first: the function opens its own
// handle on it. With a handle place the physical function stays open in
// the current place, and the function's handle goes into that place, which
// becomes the current one.
ZYL_STATUS ZyltestVfOpen(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t index = 0, flags = 0, place = kZyltestPlaces;
  const bool keep = ZyltestKeepsRefused(args);
  const uint32_t words = keep ? args->Count - 1 : args->Count;
  if (!ZyltestNumber32(session, args->Words[0], kMaxVfs - 1, &index)) return kZylInvalidParameter;
  if (words > 3) return ZyltestFail(session, kZylInvalidParameter, "usage: vf open INDEX [FLAGS] [PLACE] [keep]");
  if (words > 1 && !ZyltestNumber32(session, args->Words[1], UINT32_MAX, &flags)) return kZylInvalidParameter;
  if (words > 2 && !ZyltestNumber32(session, args->Words[2], kZyltestPlaces - 1, &place))
    return kZylInvalidParameter;
  const bool beside = place < kZyltestPlaces;
  if (beside && (place == session->Place || session->Places[place] != nullptr))
    return ZyltestFail(session, kZylInvalidParameter, "handle place %u is not empty", (unsigned)place);
  ZylDeviceLocation *list = nullptr;
  uint32_t count = 0;
  ZYL_STATUS status = List(session, &list, &count);
  if (status == 0 && index >= count)
    status = ZyltestFail(session, kZylInvalidParameter, "%u virtual functions are enabled", (unsigned)count);
  if (status != 0) {
    free(list);
    return status;
  }
  ZylDeviceLocation location = list[index];
  free(list);
  if (beside) {
    session->Places[session->Place] = session->Adapter;
    session->Place = place;
  } else {
    (void)ZylReleaseAdapter(session->Adapter);
  }
  session->Adapter = nullptr;
  ZYL_ADAPTER *handle = nullptr;
  status = ZylInitializeAdapter(&location, nullptr, &handle, flags);
  if (status != 0) {
    // A failed open can still hold a record: give it back, or keep it.
    if (handle != nullptr && keep)
      session->Adapter = handle;
    else if (handle != nullptr)
      (void)ZylReleaseAdapter(handle);
    return status;
  }
  session->Adapter = handle;
  char name[kNameBytes] = "";
  uint32_t length = sizeof(name);
  ZylGetAdapterName(handle, name, &length);
  uint8_t mac[6] = {};
  (void)ZylReadAdapterMacAddress(handle, mac);
  ZyltestOk(session, " vf %u %s %02X:%02X:%02X:%02X:%02X:%02X", (unsigned)index, name, mac[0], mac[1], mac[2], mac[3],
            mac[4], mac[5]);
  return 0;
}
