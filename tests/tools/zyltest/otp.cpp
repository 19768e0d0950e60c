// The OTP commands: dwords of a flashless adapter's one-time-programmable
// memory, by byte address.
#include "tests/tools/zyltest/commands.h"

namespace {
// The OTP memories the layer knows are a few hundred bytes.
constexpr uint32_t kMostDwords = 1024;
}  // namespace

ZYL_STATUS ZyltestOtpRead(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t offset = 0, count = 0;
  // The cap on the count is also the size of the array on the stack below, so the two must change
  // together.
  if (!ZyltestNumber32(session, args->Words[0], UINT32_MAX, &offset) ||
      !ZyltestNumber32(session, args->Words[1], kMostDwords, &count))
    return kZylInvalidParameter;
  if (count == 0) return ZyltestFail(session, kZylInvalidParameter, "COUNT must be 1 or more");
  if (offset % 4 != 0) return ZyltestFail(session, kZylInvalidParameter, "OFF must be a multiple of 4");
  // Counts the dwords that fit after the first. At offset 0xFFFFFFFC that is 3 / 4 = 0, so a count
  // of 1 passes and 2 is refused.
  if (count - 1 > (UINT32_MAX - offset) / 4) return ZyltestFail(session, kZylInvalidParameter, "beyond 4 GiB");
  uint32_t dwords[kMostDwords];
  ZYL_STATUS status = 0;
  // Addresses are in bytes, so each dword moves on by 4: offset 8 with count 3 reads 8, 12 and 16.
  for (uint32_t i = 0; i < count && status == 0; ++i) status = ZylReadOtp32(session->Adapter, offset + 4 * i, &dwords[i]);
  if (status != 0) return status;
  ZyltestBegin(session);
  for (uint32_t i = 0; i < count; ++i) ZyltestAdd(session, " %08X", dwords[i]);
  ZyltestEnd(session);
  return 0;
}

ZYL_STATUS ZyltestOtpWrite(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t offset = 0, count = args->Count - 1;
  if (!ZyltestNumber32(session, args->Words[0], UINT32_MAX, &offset)) return kZylInvalidParameter;
  if (offset % 4 != 0) return ZyltestFail(session, kZylInvalidParameter, "OFF must be a multiple of 4");
  // A line with an offset but no values has count 0; count - 1 then wraps to the largest value and
  // is refused here as well.
  if (count - 1 > (UINT32_MAX - offset) / 4) return ZyltestFail(session, kZylInvalidParameter, "beyond 4 GiB");
  // Every value is checked before the first is programmed: OTP bits stay.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t value = 0;
    if (!ZyltestNumber32(session, args->Words[1 + i], UINT32_MAX, &value)) return kZylInvalidParameter;
  }
  ZYL_STATUS status = 0;
  // The words are parsed a second time instead of being stored. They passed the same check above,
  // so the result is not looked at. A failed write ends the loop, with the earlier dwords already
  // programmed.
  for (uint32_t i = 0; i < count && status == 0; ++i) {
    uint32_t value = 0;
    (void)ZyltestNumber32(session, args->Words[1 + i], UINT32_MAX, &value);
    status = ZylWriteOtp32(session->Adapter, offset + 4 * i, value);
  }
  if (status == 0) ZyltestOk(session, " %u", count);
  return status;
}
