// The flash descriptor from arbitrary bytes: as an image file's own
// descriptor (the region a write takes from it, the region lookups on a
// copy) and as the descriptor in flash, which the simulated controller
// latches at power-on and the tool reads through it.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "platform/sim/spi_sim.h"
#include "tool/spi/controller.h"
#include "tool/spi/descriptor.h"
#include "tool/spi/parts.h"
#include "tool/spi/write.h"
#include "tool/state.h"
#include "fuzz_quiet.h"

namespace {

constexpr uint32_t kFlashSize = 0x80000;
const char kParts[] = "VXF-512K,0x5A4013,0x400000,4096,0x20,64,0\n";

sim::MemoryBoard gBoard;

void FromImage(const uint8_t *data, uint32_t size) {
  for (int32_t selector : {0, 1, 2, 3, 4, 8, 16, 32, 64, 512, 1024}) {
    uint32_t offset = 0, length = 0;
    if (SelectImageRegion("image.bin", data, size, selector, &offset, &length) == 0 &&
        (uint64_t)offset + length > size)
      __builtin_trap();
  }
  uint32_t base, regionSize;
  GetVarnRegionRange(data, size, &base, &regionSize, 16);
  GetGbeRegionRange(data, size, &base, &regionSize, 16);
}

// The first bytes of flash.bin become the input, the rest stays erased.
constexpr uint32_t kInputRoom = 0x10000;

void FromFlash(const uint8_t *data, uint32_t size) {
  // Without the signature the controller latches no descriptor at all.
  if (size < 20 || ReadLe32(data + 16) != kDescriptorSignature) return;
  // The board stays on: the flash (used in place) takes the input and the
  // controller latches it as at a power-on.
  memset(gBoard.flash.data(), 0xFF, gBoard.flash.size());
  memcpy(gBoard.flash.data(), data, size);
  sim::spi::Relatch();
  ResetGlobalContext();
  GlobalContext.Prompt = 0;
  if (LoadFlashPartsText((const uint8_t *)kParts, sizeof kParts - 1) == 0 && SpiControllerInit(0xFE010000) == 0) {
    ReadRegionMap();
    for (int32_t n = 0; n < 11; n++) {
      uint32_t base = 0, regionSize = 0;
      SpiGetRegionLocation(1 << n, &base, &regionSize, 1);
    }
    uint32_t m1, m2, m3, m5, fracc;
    SpiReadDescriptorMaps(&m1, &m2, &m3, &m5, &fracc, 16);
    GetFlashSpecsFromDescriptor(16);
  }
  FreeFlashPartsList();
  SpiResetState();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FuzzQuietStdout();
  gBoard.ini = "flash.size = 0x80000\nflash.jedec_id = 0x5A4013\n";
  gBoard.flash.assign(kFlashSize, 0xFF);
  std::string error;
  if (!sim::PowerOn(&gBoard, &error)) abort();
  gST = sim::SystemTable();
  gBS = gST->BootServices;
  gRT = gST->RuntimeServices;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kInputRoom) return 0;
  FromImage(data, (uint32_t)size);
  FromFlash(data, (uint32_t)size);
  return 0;
}
