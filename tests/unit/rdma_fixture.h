// A 40-gigabit adapter opened on the simulated board with its RDMA engine's
// device record, control queue pair and control completion queue set up
// through the module's own bring-up steps; the release tears them down.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "adapters/fortygig/rdma/yolviw.h"
#include "adapters/fortygig/yolv_iwarp.h"
#include "forty_fixture.h"
#include "pal_board.h"
#include "src/efi/zylos.h"

namespace rdmatest {

namespace fg = sim::nic::fortygig;

struct Rig : fortytest::Rig {
  // Any fault the board notes and the test does not claim fails the test.
  ~Rig() {
    if (adapter != nullptr) ZylReleaseAdapter(adapter);
    adapter = nullptr;
    for (const auto &[at, count] : held) gBS->FreePages(at, count);
  }
  yolviw_device *Dev() { return &Ai().rdma; }
  fg::RdmaEngine &Engine() { return Model().rdma; }

  // Opens the adapter and runs the bring-up's device step.
  void OpenDevice(const std::string &keys = "") {
    ASSERT_EQ(Open(fortytest::kToolsFlags, keys), 0u);
    ASSERT_EQ(_ZylYolvInitializeProtocolEngineSharedCodeDevice(adapter, 1), 0u);
  }
  // And the control queue pair (4 slots) with its completion queue.
  void OpenControlPath(const std::string &keys = "") {
    OpenDevice(keys);
    ASSERT_EQ(_ZylYolvInitializePeControlQueuePair(adapter), 0u);
    ASSERT_EQ(_ZylYolvInitializePeControlCompletionQueue(adapter), 0u);
  }
  yolviw_cqp *Cqp() { return Dev()->cqp; }
  // Pages of host memory held to the end of the test: where a command puts
  // the engine's rings and shadow areas when the test does not look at them.
  uint64_t Pages(size_t count = 1) {
    EFI_PHYSICAL_ADDRESS at = 0;
    EXPECT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, count, &at), EFI_SUCCESS);
    held.push_back({at, count});
    return at;
  }
  std::vector<std::pair<EFI_PHYSICAL_ADDRESS, size_t>> held;
  // Word i of control element slot.
  uint64_t SlotWord(uint32_t slot, uint32_t i) {
    uint64_t v = 0;
    yolviw_get_wqe_word(Cqp()->sq_base + 64 * slot, 8 * i, &v);
    return v;
  }
};

class Rdma : public ::testing::Test, public Rig {};

using paltest::Logged;

inline bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

}  // namespace rdmatest
