// Opens a gigabit adapter through the registry's real module entry, with
// the init flags a test names, on a board of one function at 3:0.0.
#pragma once

#include <stdio.h>

#include <string>

#include "adapters/gigabit/corla_init.h"
#include "giglink_fixture.h"

namespace giglink {

struct Open {
  paltest::Board board;
  ZYL_ADAPTER *handle = nullptr;
  ZYL_STATUS status = 1;
  Open(uint16_t device, uint32_t flags, const std::string &ini = "") {
    char line[64];
    snprintf(line, sizeof(line), "nic.0 = 3:0.0 8086 %04x\n", device);
    board.Start(line + ini);
    ZylDeviceLocation location = adaptertest::Plain(3, 0, 0);
    status = ZylInitializeAdapter(&location, nullptr, &handle, flags);
  }
  ~Open() {
    if (handle != nullptr) ZylReleaseAdapter(handle);
  }
  ZylCorlaAdapterInterface *module() const { return (ZylCorlaAdapterInterface *)handle->ModuleHardware; }
  quon_hw *hw() const { return &module()->hw; }
  sim::nic::Function &f() const { return *sim::nic::FunctionOf(0); }
};

}  // namespace giglink
