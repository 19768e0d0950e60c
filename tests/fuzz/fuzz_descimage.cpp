// The descriptor image helpers from arbitrary bytes: a data-block line, and
// a flash whose descriptor and record chain come from the input (the image
// size the regions span, a record resized in the chain, the alternate-
// disable bit).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "platform/sim/spi_sim.h"
#include "tool/spi/controller.h"
#include "tool/spi/descimage.h"
#include "tool/spi/descriptor.h"
#include "tool/spi/parts.h"
#include "tool/state.h"
#include "fuzz_quiet.h"

namespace {

constexpr uint32_t kFlashSize = 0x80000;
// The input fills the first bytes of flash; the rest stays erased.
constexpr uint32_t kInputRoom = 0x3000;
const char kParts[] = "VXF-512K,0x5A4013,0x400000,4096,0x20,64,0\n";

sim::MemoryBoard gBoard;

void Line(const uint8_t *data, size_t size, uint32_t nameSize, uint32_t valueSize) {
  std::string line((const char *)data, size);
  std::vector<char> name(nameSize + 1, '\x7F'), value(valueSize + 1, '\x7F');
  int32_t errors = 0, kind = 0;
  uint32_t bytes = 0;
  if (ParseDataBlockLine(line.c_str(), name.data(), nameSize, value.data(), valueSize, &errors, &kind, &bytes) != 1)
    return;
  // Nothing is written past the sizes given.
  if (name[nameSize] != '\x7F' || value[valueSize] != '\x7F') __builtin_trap();
  if (kind == kDataBlockBytes && (bytes > valueSize || bytes > kDataBlockMaxBytes)) __builtin_trap();
  if (kind == kDataBlockText && strnlen(value.data(), valueSize) == valueSize) __builtin_trap();
}

void Flash(const uint8_t *data, size_t size) {
  if (size < 4) return;
  uint16_t id = (uint16_t)(data[0] | data[1] << 8);
  uint16_t length = (uint16_t)(data[2] | data[3] << 8);
  // The board stays on: the flash (used in place) takes the input, the rest
  // erased, and the controller latches it as at a power-on.
  memset(gBoard.flash.data(), 0xFF, gBoard.flash.size());
  memcpy(gBoard.flash.data(), data + 4, size - 4);
  sim::spi::Relatch();
  PhysWrite32(0xE0000000ull + (13u << 15 | 2u << 12) + 0xDC, 1);  // BIOS write enable
  ResetGlobalContext();
  GlobalContext.Prompt = 0;
  GlobalContext.FruloPrepared = 1;
  if (LoadFlashPartsText((const uint8_t *)kParts, sizeof kParts - 1) == 0 && SpiControllerInit(0xFE010000) == 0) {
    uint32_t imageSize = 0;
    if (GetImageSize(&imageSize) == 0 && imageSize > 0x2000u * kSpiPageSize) __builtin_trap();
    // The chain starts where the descriptor ends.
    uint32_t address = 0x1000;
    if (UpdateFlashRecordById(&address, id, length) == 0 && address >= kFlashSize) __builtin_trap();
    GlobalContext.AltDisableValue = length & 1;
    UpdateAltDisableBit();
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
  if (size < 1 || size > kInputRoom) return 0;
  // The first byte chooses what the rest is.
  if (data[0] < 0x80)
    Line(data + 1, size - 1, 1 + data[0] % 40, 1 + data[0] % 7 * 100);
  else
    Flash(data + 1, size - 1);
  return 0;
}
