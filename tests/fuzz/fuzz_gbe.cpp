// GbE region handling of an image from arbitrary bytes against the default
// board's flash: the banks an image covers, the identity carried over, the
// checksums written, all within the image.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "tool/spi/controller.h"
#include "tool/spi/gbe.h"
#include "tool/spi/parts.h"
#include "tool/state.h"
#include "fuzz_quiet.h"

namespace {

const char kParts[] = "VXF-512K,0x5A4013,0x400000,4096,0x20,64,0\n";
bool Ready;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FuzzQuietStdout();
  static sim::MemoryBoard board;
  board.ini = "flash.size = 0x80000\nflash.jedec_id = 0x5A4013\n";
  std::string error;
  if (!sim::PowerOn(&board, &error)) return 0;
  gST = sim::SystemTable();
  gBS = gST->BootServices;
  gRT = gST->RuntimeServices;
  ResetGlobalContext();
  GlobalContext.Prompt = 0;
  Ready = LoadFlashPartsText((const uint8_t *)kParts, sizeof kParts - 1) == 0 && SpiControllerInit(0xFE010000) == 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!Ready || size < 4 || size > 0x10000) return 0;
  // The first bytes place the image and pick the switches; the rest is it.
  uint32_t start = (uint32_t)(data[0] | data[1] << 8) % 0x4000;
  GlobalContext.RegionSelector = (data[2] & 1) ? kRegionGbe : 0;
  GlobalContext.SaveGbeMacAddress = (data[2] >> 1) & 1;
  GlobalContext.SaveGbeSubsystemIds = (data[2] >> 2) & 1;
  std::vector<uint8_t> image(data + 3, data + size);
  PreserveGbeIdentity(image.data(), start, (uint32_t)image.size());
  uint8_t *copy = image.data();
  uint32_t copyStart = start, copyLength = (uint32_t)image.size();
  if (RecalculateGbeChecksums(&copy, &copyStart, &copyLength) == 0) {
    if (copyStart != start || copyLength < image.size()) __builtin_trap();
    free(copy);
  }
  return 0;
}
