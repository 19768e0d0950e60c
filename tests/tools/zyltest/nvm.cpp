// EEPROM and flash commands.
#include <stdlib.h>
#include <string.h>

#include "tests/tools/zyltest/commands.h"

// ------------------------------------------------------------ EEPROM
ZYL_STATUS ZyltestEepromRead(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t offset = 0, count = 0;
  // The offset may be any 32-bit value, while the count is capped at kZyltestMaxEepromWords, which
  // bounds the allocation below.
  if (!ZyltestNumber32(session, args->Words[0], UINT32_MAX, &offset) ||
      !ZyltestNumber32(session, args->Words[1], kZyltestMaxEepromWords, &count))
    return kZylInvalidParameter;
  if (count == 0) return ZyltestFail(session, kZylInvalidParameter, "COUNT must be 1 or more");
  uint16_t *words = (uint16_t *)calloc(count, sizeof(uint16_t));
  if (words == nullptr) return ZylStatusAllocationFailed();
  // The whole range is asked for in one call first. Only the "not implemented" answer leads to the
  // word-by-word loop; any other error is returned as it is.
  ZYL_STATUS status = ZylReadEepromBuffer16(session->Adapter, offset, count, words);
  // A module that reads only single words still answers.
  if (status == ZylStatusNotImplemented()) {
    status = 0;
    for (uint32_t i = 0; i < count && status == 0; ++i)
      status = ZylReadEeprom16(session->Adapter, offset + i, &words[i]);
  }
  if (status == 0) {
    // Output starts only once every word has been read, so a failed read prints no partial list.
    // Each word takes four hex digits: 0x2A prints as 002A.
    ZyltestBegin(session);
    for (uint32_t i = 0; i < count; ++i) ZyltestAdd(session, " %04X", words[i]);
    ZyltestEnd(session);
  }
  free(words);
  return status;
}

ZYL_STATUS ZyltestEepromWrite(ZyltestSession *session, const ZyltestArgs *args) {
  // The first word is the offset and the rest are values, so three words on the line give a count
  // of 2.
  uint32_t offset = 0, count = args->Count - 1;
  if (!ZyltestNumber32(session, args->Words[0], UINT32_MAX, &offset)) return kZylInvalidParameter;
  uint16_t *words = (uint16_t *)calloc(count, sizeof(uint16_t));
  if (words == nullptr) return ZylStatusAllocationFailed();
  ZYL_STATUS status = 0;
  // All values are parsed into the array before the adapter is touched, so a bad value anywhere on
  // the line leaves the EEPROM as it was.
  for (uint32_t i = 0; i < count && status == 0; ++i) {
    uint32_t word = 0;
    if (!ZyltestNumber32(session, args->Words[1 + i], 0xFFFF, &word))
      status = kZylInvalidParameter;
    else
      words[i] = (uint16_t)word;
  }
  if (status == 0) {
    status = ZylWriteEepromBuffer16(session->Adapter, offset, count, words);
    // Same fallback as in the read command. The loop stops at the first word that fails, and the
    // words written before it stay written.
    if (status == ZylStatusNotImplemented()) {
      status = 0;
      for (uint32_t i = 0; i < count && status == 0; ++i)
        status = ZylWriteEeprom16(session->Adapter, offset + i, words[i]);
    }
  }
  free(words);
  if (status == 0) ZyltestOk(session, " %u", count);
  return status;
}

ZYL_STATUS ZyltestEepromImage(ZyltestSession *session, const ZyltestArgs *args) {
  // "all" writes every word, the MAC addresses too; without it the
  // adapter keeps its own addresses.
  uint8_t writeAll = 0;
  // The second word is optional, so it is looked at only when the count says it is there. A word
  // other than "all", in any letter case, is refused before the file is read.
  if (args->Count > 1) {
    if (strcasecmp(args->Words[1], "all") != 0)
      return ZyltestFail(session, kZylInvalidParameter, "usage: eeprom image FILE [all]");
    writeAll = 1;
  }
  uint8_t *data = nullptr;
  uint32_t size = 0;
  // The limit is in bytes, hence two for each EEPROM word.
  ZYL_STATUS status = ZyltestReadFile(session, args->Words[0], kZyltestMaxEepromWords * 2, &data, &size);
  if (status != 0) return status;
  // The size must be even because the halving below would silently drop a last single byte. The
  // buffer is freed here since this path returns early.
  if (size % 2 != 0) {
    free(data);
    return ZyltestFail(session, ZyltestStatusFile(), "\"%.128s\" holds an odd number of bytes", args->Words[0]);
  }
  // The file's words are little-endian.
  uint32_t count = size / 2;
  uint16_t *image = (uint16_t *)calloc(count, sizeof(uint16_t));
  if (image == nullptr) {
    free(data);
    return ZylStatusAllocationFailed();
  }
  // The low byte comes first: file bytes 34 12 become the word 0x1234. Building the word from
  // bytes gives the same result whatever the byte order of the machine.
  for (uint32_t i = 0; i < count; ++i) image[i] = (uint16_t)(data[2 * i] | data[2 * i + 1] << 8);
  free(data);
  status = ZylWriteEepromImage(session->Adapter, image, count, writeAll, nullptr);
  free(image);
  if (status == 0) ZyltestOk(session, " %u", count);
  return status;
}

ZYL_STATUS ZyltestEepromCheck(ZyltestSession *session, const ZyltestArgs *) {
  return ZyltestPlain(session, ZylValidateEepromChecksum(session->Adapter));
}

// The checksum the module calculates from the words, for families whose
// checksum check is not among their operations: a script compares it with
// the word the family keeps it in.
ZYL_STATUS ZyltestEepromChecksum(ZyltestSession *session, const ZyltestArgs *) {
  uint16_t checksum = 0;
  ZYL_STATUS status = ZylCalculateEepromChecksum(session->Adapter, &checksum);
  if (status == 0) ZyltestOk(session, " 0x%04X", checksum);
  return status;
}

// ------------------------------------------------------------ flash
constexpr uint32_t kFlashNameBytes = 64;

ZYL_STATUS ZyltestFlashId(ZyltestSession *session, const ZyltestArgs *) {
  uint16_t id = 0;
  ZYL_STATUS status = ZylGetFlashId(session->Adapter, &id);
  if (status != 0) return status;
  char name[kFlashNameBytes] = "";
  // Goes in as the room in the buffer, terminator included.
  uint32_t length = sizeof(name);
  // A name cut to the buffer is still a name; no name leaves it empty.
  ZylGetFlashName(session->Adapter, name, &length);
  ZyltestOk(session, " 0x%04X %s", id, name);
  return 0;
}

ZYL_STATUS ZyltestFlashRead(ZyltestSession *session, const ZyltestArgs *args) {
  uint32_t offset = 0, count = 0;
  if (!ZyltestNumber32(session, args->Words[0], UINT32_MAX, &offset) ||
      !ZyltestNumber32(session, args->Words[1], kZyltestMaxFileBytes, &count))
    return kZylInvalidParameter;
  if (count == 0) return ZyltestFail(session, kZylInvalidParameter, "COUNT must be 1 or more");
  // Tests the last address without forming a sum that could wrap. With offset 0xFFFFFFFF a count
  // of 1 passes (0 > 0 is false) and a count of 2 is refused (1 > 0). The zero check has to come
  // first, as count - 1 would wrap for 0.
  if (count - 1 > UINT32_MAX - offset) return ZyltestFail(session, kZylInvalidParameter, "OFF + COUNT beyond 4 GiB");
  uint8_t *data = (uint8_t *)malloc(count);
  if (data == nullptr) return ZylStatusAllocationFailed();
  ZYL_STATUS status = 0;
  // Flash is read one byte per call, and the loop ends at the first failure, which then skips the
  // file write below.
  for (uint32_t i = 0; i < count && status == 0; ++i) status = ZylReadFlash8(session->Adapter, offset + i, &data[i]);
  // The file is written only with every byte in hand.
  if (status == 0) status = ZyltestWriteFile(session, args->Words[2], data, count);
  free(data);
  if (status == 0) ZyltestOk(session, " %u", count);
  return status;
}

// Progress callback for ZylWriteFlashImage that drops both of its numbers, so the command's only
// output on success is its result line.
static void NoProgress(uint32_t, uint32_t) {}

ZYL_STATUS ZyltestFlashWrite(ZyltestSession *session, const ZyltestArgs *args) {
  uint8_t *data = nullptr;
  uint32_t size = 0;
  ZYL_STATUS status = ZyltestReadFile(session, args->Words[0], kZyltestMaxFileBytes, &data, &size);
  if (status != 0) return status;
  status = ZylWriteFlashImage(session->Adapter, data, size, NoProgress);
  free(data);
  if (status == 0) ZyltestOk(session, " %u", size);
  return status;
}

ZYL_STATUS ZyltestFlashErase(ZyltestSession *session, const ZyltestArgs *) {
  return ZyltestPlain(session, ZylEraseFlashImage(session->Adapter));
}

// The part number as the module reads it from its NVM.
ZYL_STATUS ZyltestPba(ZyltestSession *session, const ZyltestArgs *) {
  uint8_t text[64] = {};
  // One byte less than the buffer, 63 of 64. The array starts zeroed, so its last byte remains as
  // the terminator for the %s below even when the text fills all the room offered.
  uint32_t size = sizeof(text) - 1;
  ZYL_STATUS status = ZylReadPbaString(session->Adapter, text, &size);
  if (status == 0) ZyltestOk(session, " %s", (const char *)text);
  return status;
}
