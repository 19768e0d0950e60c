// The PHY and the pluggable module: what the adapter identifies on its
// management buses.
#include <stdint.h>

#include "tests/tools/zyltest/commands.h"

namespace {
constexpr uint32_t kModuleBytes = 256;
}

ZYL_STATUS ZyltestPhy(ZyltestSession *session, const ZyltestArgs *) {
  uint32_t id = 0;
  ZYL_STATUS status = ZylGetPhyId(session->Adapter, &id);
  if (status == 0) ZyltestOk(session, " 0x%08X address %d", id, (int)ZylGetPhyType(session->Adapter));
  return status;
}

ZYL_STATUS ZyltestSfpRead(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t offset = 0, count = 0;
  // An offset ends at 255, the last byte, while a count may reach 256, the whole module.
  if (!ZyltestNumber32(session, args->Words[0], kModuleBytes - 1, &offset) ||
      !ZyltestNumber32(session, args->Words[1], kModuleBytes, &count))
    return kZylInvalidParameter;
  // The sum is at most 255 + 256 = 511, so it cannot wrap. Offset 255 with count 1 passes; with
  // count 2 it is refused.
  if (count == 0 || offset + count > kModuleBytes)
    return ZyltestFail(session, kZylInvalidParameter, "OFF and COUNT must lie within the module's 256 bytes");
  uint8_t bytes[kModuleBytes];
  for (uint32_t i = 0; i < count; ++i) {
    // The range check keeps offset + i at 255 or below, so the cast loses nothing.
    ZYL_STATUS status = ZylReadSfpModuleByte(session->Adapter, (uint8_t)(offset + i), &bytes[i]);
    if (status != 0) return status;
  }
  ZyltestBegin(session);
  for (uint32_t i = 0; i < count; ++i) ZyltestAdd(session, " %02X", bytes[i]);
  ZyltestEnd(session);
  return 0;
}
