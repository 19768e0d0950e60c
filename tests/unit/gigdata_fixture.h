// The gigabit data-path tests' fixture: a board with one gigabit function
// and an adapter opened on it through the layer with the given init flags.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "adapter_fixture.h"
#include "adapters/gigabit/corla.h"
#include "pal_board.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"

namespace gigdata {

namespace gb = sim::nic::gigabit;

struct Open {
  paltest::Board board;
  ZYL_ADAPTER *handle = nullptr;
  ZYL_STATUS status = 1;
  sim::nic::Function *f = nullptr;
  Open(uint16_t device, uint32_t flags, const std::string &ini = "", int function = 0) {
    char line[64];
    snprintf(line, sizeof(line), "nic.0 = 3:0.%d 8086 %04x\n", function, device);
    board.Start(line + ini);
    ZylDeviceLocation location = adaptertest::Plain(3, 0, (uint8_t)function);
    status = ZylInitializeAdapter(&location, nullptr, &handle, flags);
    f = sim::nic::FunctionOf(0);
  }
  ~Open() {
    if (handle != nullptr) ZylReleaseAdapter(handle);
  }
  gb::State &model() const { return gb::StateOf(*f); }
  ZylCorlaAdapterInterface *module() const { return (ZylCorlaAdapterInterface *)handle->ModuleHardware; }
};

}  // namespace gigdata
