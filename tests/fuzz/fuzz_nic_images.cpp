// The adapter flash writers that take a caller's image, on the simulated
// adapter: region writes over the bit-banged lines and the software
// sequencing, and whole-image writes to the parallel flash. Whatever the
// image, offset and length claim, every write must end cleanly inside its
// buffers and the flash. (Shared images: fuzz_nic_shared_image.)
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "platform/sim/nic_flash.h"
#include "src/devicegen_i.h"
#include "src/efi/zylos.h"
#include "src/zyleeprom.h"
#include "src/zylflash_ops.h"
#include "fuzz_board.h"

namespace {

using namespace sim::nicflash;

constexpr uint32_t kSerialSize = 0x8000;
constexpr size_t kMaxData = 0x80;  // bit-banged bytes are slow: keep regions small
// A region write keeps the rest of its last sector, read and written back
// over the bit-banged lines: the board's chip and the parts given to the
// writer have small sectors (smaller than a region, which then spans several),
// so that the kept rest is short. A part smaller than its large sector has
// the kept rest end at the part's end.
constexpr uint32_t kSmallSector = 0x40;
constexpr uint32_t kLargeSector = 0x80;
constexpr uint32_t kSmallPart = 0x40;
ZYL_ADAPTER *gAdapter;
sim::MemoryBoard gBoard;

ZYL_STATUS ReadRegister(ZYL_ADAPTER *, uint32_t offset, uint32_t *value) {
  *value = PhysRead32(RegisterBase() + offset);
  return 0;
}
ZYL_STATUS WriteRegister(ZYL_ADAPTER *, uint32_t offset, uint32_t value) {
  PhysWrite32(RegisterBase() + offset, value);
  return 0;
}
ZYL_STATUS Succeed(ZYL_ADAPTER *) { return 0; }
ZYL_STATUS Ownership(ZYL_ADAPTER *, uint8_t) { return 0; }
ZYL_STATUS WriteEnable(ZYL_ADAPTER *adapter) {
  _ZylSerialFlashWriteEnable(adapter);
  return 0;
}
uint8_t Read8(ZYL_ADAPTER *, uint64_t a) { return PhysRead8(a); }
bool Write8(ZYL_ADAPTER *, uint64_t a, uint8_t v) { return PhysWrite8(a, v), true; }

uint32_t Le32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char ini[512];
  snprintf(ini, sizeof ini,
           "nicflash.present = 1\nnicflash.spi.size = 0x%X\nnicflash.spi.program_us = 5\nnicflash.spi.erase_ms = 0\n"
           "nicflash.spi.chip_erase_ms = 0\nnicflash.spi.small_sector = 0x%X\nnicflash.spi.large_sector = 0x%X\n"
           "nicflash.parallel.size = 0x8000\nnicflash.parallel.id = 0xBF3D\n"
           "nicflash.parallel.command_set = jedec-page\nnicflash.parallel.erase_ms = 0\n",
           kSerialSize, kSmallSector, kLargeSector);
  gBoard.ini = ini;
  FuzzStartLayer(&gBoard);
  if (_ZylAllocateAdapter(nullptr, &gAdapter) != 0) abort();
  ZylAdapterAccessFunctions.MemoryRead8 = Read8;
  ZylAdapterAccessFunctions.MemoryWrite8 = Write8;
  ZYL_ADAPTER *a = gAdapter;
  ZylBitBangSpi lines = {0x10, 0x1, 0x2, 0x10, 0x4, 0x8, 3};
  ZylSetBitBangSpi(a, &lines);
  a->FlashInfo.SoftwareSequencing[kZylFlswControlIndex] = kFlswControl;
  a->FlashInfo.SoftwareSequencing[kZylFlswDataIndex] = kFlswData;
  a->FlashInfo.SoftwareSequencing[kZylFlswCountIndex] = kFlswCount;
  a->Operations.ReadMacRegister32 = ReadRegister;
  a->Operations.WriteMacRegister32 = WriteRegister;
  a->Operations.AcquireFlashOwnership = Ownership;
  a->Operations.ReleaseFlashOwnership = Succeed;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 9) return 0;
  ZYL_ADAPTER *a = gAdapter;
  uint8_t mode = data[0] % 3;
  uint32_t offset = Le32(data + 1);
  uint32_t length = Le32(data + 5);
  const uint8_t *body = data + 9;
  size_t bodySize = size - 9;
  if (bodySize > kMaxData) return 0;
  // Every claimed length is covered by the caller's buffer, as callers do.
  length %= (uint32_t)bodySize + 1;
  if (mode == 0) {
    // A region over the bit-banged lines with a part of the table.
    const ZylFlashPart *part = &ZylFlashPartTable[offset % ZylFlashPartCount];
    a->FlashInfo.FlashSize = offset & 0x10000 ? kSerialSize : 0;
    a->FlashInfo.PartIdentified = 1;
    a->FlashInfo.Part = *part;
    a->FlashInfo.Part.SmallSector = part->SmallSector != 0 ? kSmallSector : 0;
    a->FlashInfo.Part.LargeSector = part->LargeSector != 0 ? kLargeSector : 0;
    // Bit 31 lies outside the region offset's bits.
    a->FlashInfo.PartSize = a->FlashInfo.Part.Size = offset & 0x80000000 ? kSmallPart : kSerialSize;
    a->FlashInfo.FlashId = part->Id;
    a->Operations.ReadFlash8 = _ZylSerialFlashReadByte;
    a->Operations.WriteFlash8 = _ZylSerialFlashWrite8;
    a->Operations.EnableFlashWrites = WriteEnable;
    a->Operations.DisableFlashWrites = Succeed;
    a->Operations.EraseFlashSector = _ZylGenericEraseFlashSector;
    _ZylGenericWriteFlashRegion(a, body, length, (offset >> 8) & 0xFFFFF, nullptr);
  } else if (mode == 1) {
    // A region through the software sequencing.
    a->FlashInfo.FlashId = 0xEF40;
    a->FlashInfo.FlashSize = kSerialSize;
    a->Operations.ReadFlash8 = _ZylFlswReadFlash8;
    a->Operations.WriteFlash8 = _ZylFlswWriteFlash8;
    a->Operations.EraseFlashSector = ZylFlswEraseFlashRegion;
    _ZylFlswWriteFlashRegion(a, body, length, offset % (2 * kSerialSize), nullptr);
  } else {
    // A whole image to the first 256 bytes of the parallel flash (whose
    // every byte the erase check reads), its id from the input.
    a->FlashInfo.PartIdentified = 0;
    a->FlashInfo.Mapped = WindowBase();
    a->FlashInfo.FlashSize = 0x100;
    a->FlashInfo.FlashId = offset & 1 ? 0xBF3D : (uint16_t)(offset >> 16);
    a->Operations.ReadFlash8 = _ZylReadMappedFlash8;
    a->Operations.WriteFlash8 = _ZylWriteMappedFlash8;
    a->Operations.EnableFlashWrites = Succeed;
    a->Operations.DisableFlashWrites = Succeed;
    a->Operations.EraseFlashImage = _ZylEraseParallelFlash;
    _ZylGenericWriteFlashImage(a, body, length, nullptr);
  }
  return 0;
}
