// The bypass boards' controller: each event's action, the watchdog and the
// event log. The module offers these as slots of its own, with no layer call
// in front of them.
#include <stdint.h>

#include "tests/tools/zyltest/commands.h"

namespace {

constexpr uint32_t kEvents = 6;
constexpr uint32_t kModes = 4;
constexpr uint32_t kTimeoutCodes = 7;

// The slots are reached here without a layer call in front of them, so the
// check the layer makes is made here: the record of a refused open keeps the
// slots its open left half set up, and only its release may reach them.
ZylAdapterFunctionTable *OpenSlots(ZyltestSession *session) {
  return ZylIsAdapterOpen(session->Adapter) ? &session->Adapter->Operations : nullptr;
}

// The set operations answer a plain 1 for any failure.
ZYL_STATUS SetResult(ZyltestSession *session, ZYL_STATUS status, const char *what) {
  if (status == 1) return ZyltestFail(session, kZylInvalidParameter, "the bypass controller refused the %s", what);
  return ZyltestPlain(session, status);
}

}  // namespace

ZYL_STATUS ZyltestBypassMode(ZyltestSession *session, const ZyltestArgs *args) {
  ZylAdapterFunctionTable *slots = OpenSlots(session);
  if (slots == nullptr) return ZylStatusAdapterHandleInvalid();
  ZylAdapterFunctionTable &t = *slots;
  if (t.GetBypassMode == nullptr || t.SetBypassMode == nullptr) return ZylStatusNotImplemented();
  uint32_t event = 0, mode = 0;
  if (!ZyltestNumber32(session, args->Words[0], kEvents - 1, &event)) return kZylInvalidParameter;
  if (args->Count == 2) {
    if (!ZyltestNumber32(session, args->Words[1], kModes, &mode)) return kZylInvalidParameter;
    return SetResult(session, t.SetBypassMode(session->Adapter, event, mode), "action");
  }
  ZYL_STATUS status = t.GetBypassMode(session->Adapter, event, &mode);
  if (status == 0) ZyltestOk(session, " %u", (unsigned)mode);
  return status;
}

ZYL_STATUS ZyltestBypassWatchdog(ZyltestSession *session, const ZyltestArgs *args) {
  ZylAdapterFunctionTable *slots = OpenSlots(session);
  if (slots == nullptr) return ZylStatusAdapterHandleInvalid();
  ZylAdapterFunctionTable &t = *slots;
  if (t.GetBypassWatchdogStatus == nullptr) return ZylStatusNotImplemented();
  if (args->Count == 2) {
    uint32_t code = 0, enable = 0;
    if (!ZyltestNumber32(session, args->Words[0], kTimeoutCodes, &code) ||
        !ZyltestNumber32(session, args->Words[1], 1, &enable))
      return kZylInvalidParameter;
    ZYL_STATUS status = t.SetBypassWatchdogTimeout(session->Adapter, code);
    if (status == 0) status = t.EnableBypassWatchdog(session->Adapter, (uint8_t)enable);
    return SetResult(session, status, "watchdog setting");
  }
  if (args->Count != 0) return ZyltestFail(session, kZylInvalidParameter, "give both CODE and ENABLE, or neither");
  uint8_t enabled = 0;
  uint32_t code = 0;
  ZYL_STATUS status = t.GetBypassWatchdogStatus(session->Adapter, &enabled, &code);
  if (status == 0) ZyltestOk(session, " watchdog %s code %u", enabled ? "on" : "off", (unsigned)code);
  return status;
}

ZYL_STATUS ZyltestBypassClear(ZyltestSession *session, const ZyltestArgs *) {
  ZylAdapterFunctionTable *slots = OpenSlots(session);
  if (slots == nullptr) return ZylStatusAdapterHandleInvalid();
  ZylAdapterFunctionTable &t = *slots;
  if (t.ClearBypassLog == nullptr) return ZylStatusNotImplemented();
  return ZyltestPlain(session, t.ClearBypassLog(session->Adapter));
}
