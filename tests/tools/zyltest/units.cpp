// Switching the transmit and receive units, for families whose start leaves
// them to the caller.
#include <string.h>

#include "tests/tools/zyltest/commands.h"

ZYL_STATUS ZyltestUnit(ZyltestSession *session, const ZyltestArgs *args) {
  bool receive = strcasecmp(args->Words[0], "rx") == 0;
  bool transmit = strcasecmp(args->Words[0], "tx") == 0;
  bool on = strcasecmp(args->Words[1], "on") == 0;
  bool off = strcasecmp(args->Words[1], "off") == 0;
  if (!(receive || transmit) || !(on || off))
    return ZyltestFail(session, kZylInvalidParameter, "usage: unit UNIT MODE (UNIT rx or tx, MODE on or off)");
  uint8_t enable = on ? 1 : 0;
  ZYL_STATUS status =
      receive ? ZylSetReceiveUnit(session->Adapter, enable) : ZylSetTransmitUnit(session->Adapter, enable);
  return ZyltestPlain(session, status);
}

// The adapter's offload word: read it, or switch to FLAGS first.
ZYL_STATUS ZyltestOffload(ZyltestSession *session, const ZyltestArgs *args) {
  if (args->Count == 1) {
    uint32_t flags = 0;
    if (!ZyltestNumber32(session, args->Words[0], UINT32_MAX, &flags)) return kZylInvalidParameter;
    ZYL_STATUS status = ZylSetChecksumOffload(session->Adapter, flags);
    if (status != 0) return status;
  }
  // The offload word comes without a status: a handle the layer holds no
  // open adapter behind answers as the layer's calls do.
  if (!ZylIsAdapterOpen(session->Adapter)) return ZylStatusAdapterHandleInvalid();
  ZyltestOk(session, " 0x%08X", ZylGetOffloadFlags(session->Adapter));
  return 0;
}

// How the module counts a unit's free resources (descriptor write-back,
// head and tail, head write-back): chosen before the start that sets the
// queues up.
ZYL_STATUS ZyltestMethod(ZyltestSession *session, const ZyltestArgs *args) {
  bool receive = strcasecmp(args->Words[0], "rx") == 0;
  bool transmit = strcasecmp(args->Words[0], "tx") == 0;
  uint32_t method = 0;
  if (!(receive || transmit))
    return ZyltestFail(session, kZylInvalidParameter, "usage: method UNIT METHOD (UNIT rx or tx)");
  if (!ZyltestNumber32(session, args->Words[1], UINT32_MAX, &method)) return kZylInvalidParameter;
  return ZyltestPlain(session, ZylSetResourceCalculationMethod(session->Adapter, method, transmit ? 1 : 0));
}
