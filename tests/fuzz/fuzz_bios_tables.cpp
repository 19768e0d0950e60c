// The firmware-table finders over a synthetic memory image: the input is laid
// into legacy memory at 0xE0000 and into the ACPI region, and every finder
// must end cleanly whatever the tables claim.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "src/efi/zylos.h"
#include "src/zylbios.h"

namespace {

constexpr uint64_t kLegacy = 0xE0000;
constexpr uint64_t kAcpi = 0x7FFF0000;
constexpr size_t kMaxInput = 0x2000;
size_t gWritten;

void Fill(size_t length, const uint8_t *data) {
  for (size_t i = 0; i < length; ++i) {
    uint8_t v = data ? data[i] : 0;
    PhysWrite8(kLegacy + i, v);
    PhysWrite8(kAcpi + i, v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static sim::MemoryBoard board;
  // A pool of a few MiB, as a small platform has: a root table that claims
  // more entries than it holds fails its copy instead of taking seconds.
  board.ini = "firmware.tables = 0\nuefi.pool_size = 0x400000\n";
  std::string error;
  if (!sim::PowerOn(&board, &error)) abort();
  gST = sim::SystemTable();
  gBS = gST->BootServices;
  gImageHandle = sim::ImageHandle();
  if (ZylInitializeOsLayer(gImageHandle, gST) != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kMaxInput) return 0;
  Fill(gWritten, nullptr);
  Fill(size, data);
  gWritten = size;

  // One finder per input: each scan of legacy memory is costly on the board.
  ZylDeviceLocation l = ZylMakePlainLocation(0, 1, 2, 3);
  uint32_t base = 0, length = 0;
  uint8_t entry[kZylSmbiosEntryPointSize];
  static uint8_t buffer[0x10000];
  switch (size == 0 ? 0 : data[size - 1] % 5) {
    case 0:
      _ZylForgetPciExBaseAddress();
      _ZylGetPciExBaseAddress(&l, &base);
      break;
    case 1:
      _ZylFindAsfTable(&length, kZylBiosSearchStart);
      break;
    case 2:
      length = sizeof buffer;
      ZylGetSmbiosTable(entry, buffer, &length);
      break;
    case 3:
      length = sizeof buffer;
      ZylGetIrqRoutingTable(buffer, &length);
      break;
    default:
      ZylIsIscsiBootAdapter(&l);
      break;
  }
  return 0;
}
