// The shared image writer on the simulated adapter: whatever an image of at
// least 1 MiB holds, its manageability checksums are walked and corrected
// in a copy of it, and the flash region handed on is the image's after its
// EEPROM parts. The input fills the image's EEPROM parts.
//
// The image lies in one buffer kept for every input (a fresh megabyte each
// time would cost more than the call), with the bytes past its end
// poisoned: a read past the image still stops the run. The writer's own
// copies come from blocks the board's heap keeps, poisoned past what each
// call asks for and while free.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <sanitizer/asan_interface.h>

#include <string>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "platform/sim/heap.h"
#include "src/devicegen_i.h"
#include "src/efi/zylos.h"
#include "src/zyleeprom.h"
#include "src/zylflash_ops.h"
#include "fuzz_board.h"

namespace {

ZYL_ADAPTER *gAdapter;
sim::MemoryBoard gBoard;
constexpr uint32_t kMaxExtra = 0xFFF;
constexpr uint32_t kBufferSize = kZylSharedImageMinimum + kMaxExtra;
uint8_t *gBuffer;
uint32_t gLength;

// The module's checksum evaluation: every walker over the image's words.
ZYL_STATUS Evaluate(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool) {
  if (image == nullptr) return 1;
  uint32_t pointer = words > 0x40 ? image[0x40] : 0;
  _ZylValidateAsf1Crc(adapter, image, words, image[0] & 0x3FF, image[1] & 0x3FF, 1);
  _ZylValidateAsf2Checksum(adapter, image, words, 0, 0, 1);
  _ZylValidateFlashBlockCrc(adapter, image, words, pointer, 1);
  _ZylValidatePointerBlockCrc(adapter, image, words, pointer + 1, 1);
  _ZylValidateOffsetBlockCrc(adapter, image, words, pointer + 2, 1);
  return 0;
}
ZYL_STATUS RecordRegion(ZYL_ADAPTER *, const void *data, uint32_t length, uint32_t offset, ZylProgressCallback) {
  // The region is the image's after its EEPROM parts.
  if (data == nullptr || length != gLength - kZylSharedFlashOffset || offset != kZylSharedFlashOffset) abort();
  return 0;
}
ZYL_STATUS RecordEeprom(ZYL_ADAPTER *, uint16_t *image, uint32_t words, uint8_t, uint8_t, void *) {
  volatile uint16_t sink = 0;
  for (uint32_t i = 0; i < words; ++i) sink = (uint16_t)(sink + image[i]);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FuzzStartLayer(&gBoard);
  // The writer copies the image twice per call, as it must: its board keeps
  // those megabytes between inputs instead of mapping fresh ones each time.
  SimHeapKeepBlocks(kZylSharedImageMinimum);
  if (_ZylAllocateAdapter(nullptr, &gAdapter) != 0) abort();
  ZYL_ADAPTER *a = gAdapter;
  a->EepromInfo.Type = kZylEepromTypeFlash;
  a->EepromInfo.SizeInWords = 0x800;
  a->Operations.EvaluateManageabilityCrcs = Evaluate;
  a->Operations.WriteSharedEepromImage = RecordEeprom;
  a->Operations.WriteFlashRegion = RecordRegion;
  gBuffer = static_cast<uint8_t *>(malloc(kBufferSize));
  if (gBuffer == nullptr) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Bytes 0-3 size the flash, bytes 4-7 the image beyond 1 MiB.
  if (size < 8) return 0;
  uint32_t flash = (uint32_t)(data[0] | data[1] << 8) & 0x1FFF;
  uint32_t extra = (uint32_t)(data[4] | data[5] << 8) & kMaxExtra;
  const uint8_t *body = data + 8;
  size_t bodySize = size - 8;
  gLength = kZylSharedImageMinimum + extra;
  ASAN_UNPOISON_MEMORY_REGION(gBuffer, kBufferSize);
  memset(gBuffer, 0xFF, gLength);
  memcpy(gBuffer, body, bodySize < 0x2000 ? bodySize : 0x2000);
  ASAN_POISON_MEMORY_REGION(gBuffer + gLength, kBufferSize - gLength);
  gAdapter->FlashInfo.FlashSize = kZylSharedImageMinimum + flash;
  ZylGenericWriteSharedFlashImage(gAdapter, gBuffer, gLength, nullptr);
  return 0;
}
