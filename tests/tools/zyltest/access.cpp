// The register access paths: the pair of register slots in use, and the
// adapter's secondary memory window.
#include <stdint.h>

#include "tests/tools/zyltest/commands.h"

// Turns the command's words into 32-bit numbers and hands them to the adapter's register access
// calls; a word that is refused ends the command with kZylInvalidParameter before the adapter is
// touched.
ZYL_STATUS ZyltestAccess(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t mode = 0, second = 0;
  if (!ZyltestNumber32(session, args->Words[0], UINT32_MAX, &mode) ||
      !ZyltestNumber32(session, args->Words[1], UINT32_MAX, &second))
    return kZylInvalidParameter;
  ZYL_STATUS status = ZylSetRegisterAccessMode(session->Adapter, mode, second);
  return ZyltestPlain(session, status);
}

ZYL_STATUS ZyltestSecondaryRead(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t index = 0, value = 0;
  // The limit of UINT32_MAX rules out no 32-bit index, so the window's bounds are not checked
  // here.
  if (!ZyltestNumber32(session, args->Words[0], UINT32_MAX, &index)) return kZylInvalidParameter;
  ZYL_STATUS status = ZylReadSecondaryWindow32(session->Adapter, index, &value);
  // Zero-padded to eight digits: 0x1F prints as 0x0000001F. A failed read prints no value and
  // returns its status unchanged.
  if (status == 0) ZyltestOk(session, " 0x%08X", value);
  return status;
}

ZYL_STATUS ZyltestSecondaryWrite(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t index = 0, value = 0;
  // Index and value must both parse before anything is written.
  if (!ZyltestNumber32(session, args->Words[0], UINT32_MAX, &index) ||
      !ZyltestNumber32(session, args->Words[1], UINT32_MAX, &value))
    return kZylInvalidParameter;
  ZYL_STATUS status = ZylWriteSecondaryWindow32(session->Adapter, index, value);
  return ZyltestPlain(session, status);
}
