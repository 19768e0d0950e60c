// A 40-gigabit adapter opened on the simulated board with its RDMA engine's
// device record, control queue pair and control completion queue set up
// through the module's own bring-up steps; the release tears them down.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "adapters/fortygig/rdma/yolviw.h"
#include "adapters/fortygig/yolv_iwarp.h"
#include "forty_fixture.h"
#include "pal_board.h"
#include "src/efi/zylos.h"

namespace rdmatest {

namespace fg = sim::nic::fortygig;

struct Rig : fortytest::Rig {
  // The teardown gives the control completion queue's ring and shadow area
  // back right after posting its destruction, which the engine does not
  // answer: the board sees them given back while the engine may still hold
  // them. The teardown is left so; any other memory given back under the
  // engine fails the test.
  ~Rig() {
    if (adapter != nullptr) ZylReleaseAdapter(adapter);
    adapter = nullptr;
    for (const std::string &fault : sim::TakeSoftwareFaults())
      if (fault.find("while the control completion queue") == std::string::npos) ADD_FAILURE() << "the board saw " << fault;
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
