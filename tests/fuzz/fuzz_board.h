// The start every adapter-layer fuzz target shares: a board in memory
// powered on, the firmware tables in reach, the layer started.
#pragma once

#include <stdlib.h>

#include <string>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "src/efi/zylos.h"
#include "src/zyl.h"

// Aborts when the board or the layer does not come up: a fuzzer without
// them would test nothing.
inline void FuzzStartLayer(sim::MemoryBoard *board) {
  std::string error;
  if (!sim::PowerOn(board, &error)) abort();
  gST = sim::SystemTable();
  gBS = gST->BootServices;
  gRT = gST->RuntimeServices;
  gImageHandle = sim::ImageHandle();
  if (ZylInitializeOsLayer(gImageHandle, gST) != 0) abort();
}

// The board's adapter at 3:0.0, opened for the EEPROM and flash.
inline ZYL_ADAPTER *FuzzOpenAdapter(sim::MemoryBoard *board) {
  FuzzStartLayer(board);
  ZylDeviceLocation location = ZylMakePlainLocation(0, 3, 0, 0);
  ZYL_ADAPTER *adapter = nullptr;
  if (ZylInitializeAdapter(&location, nullptr, &adapter, 0x60000000u) != 0) abort();
  return adapter;
}
