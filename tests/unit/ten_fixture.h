// Fixtures for the 10-gigabit module's tests: a board with one function of
// each generation on the register models, and adapters opened through the
// layer's API.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <set>
#include <string>

#include "adapter_fixture.h"
#include "adapters/tengig/zorb_i.h"
#include "pal_board.h"
#include "platform/sim/nic/tengig/tengig.h"
#include "testbed_accounting.h"
#include "testbed_trace.h"

namespace tentest {

constexpr uint32_t kEepromAccess = 0x20000000;
constexpr uint32_t kFlashAccess = 0x40000000;

struct Generation {
  const char *name;
  uint8_t bus;
  uint16_t device;
  uint64_t macType;
  int nic;
};
// nic.N of the board below.
inline const Generation kGenerations[] = {
    {"gorsi", 3, 0x10C6, 0x30001, 0},
    {"hamli", 4, 0x10FB, 0x30002, 1},
    {"bolsk", 5, 0x1528, 0x30003, 2},
    {"cundo", 6, 0x1563, 0x30004, 3},
};

inline std::string BoardIni(const std::string &extra = "") {
  return "nic.0 = 3:0.0 8086 10c6\n"
         "nic.1 = 4:0.0 8086 10fb\n"
         "nic.2 = 5:0.0 8086 1528\n"
         "nic.3 = 6:0.0 8086 1563\n"
         "nic.4 = 7:0.0 8086 f0c5\n"
         "nic.5 = 8:0.0 8086 f0c7\n"
         "nic.6 = 9:0.0 8086 10ed\n" +
         extra;
}

// What the module printed at these debug mask bits while a body ran.
using paltest::Logged;

// The family has no checksum check of its own: the calculated checksum
// must equal the stored word 0x3F.
inline ::testing::AssertionResult ChecksumHolds(ZYL_ADAPTER *adapter) {
  uint16_t checksum = 0, stored = 0;
  ZYL_STATUS status = ZylCalculateEepromChecksum(adapter, &checksum);
  if (status != 0) return ::testing::AssertionFailure() << "checksum calculation answered " << std::hex << status;
  if (ZylReadEeprom16(adapter, 0x3F, &stored) != 0) return ::testing::AssertionFailure() << "word 0x3F unread";
  if (checksum != stored)
    return ::testing::AssertionFailure() << "calculated " << std::hex << checksum << ", stored " << stored;
  return ::testing::AssertionSuccess();
}

// The filled operation slots in the family's own numbering: the layer's
// position plus 37.
constexpr uint32_t kSlotBase = 37;
inline std::set<uint32_t> FilledSlots(const ZYL_ADAPTER *adapter) {
  std::set<uint32_t> slots;
  void *const *table = reinterpret_cast<void *const *>(&adapter->Operations);
  for (uint32_t position = 0; position < kZylSlotCount; ++position)
    if (table[position] != nullptr) slots.insert(position + kSlotBase);
  return slots;
}
// Compares filled with expected slots, naming the ones missing and extra.
inline ::testing::AssertionResult SameSlots(const std::set<uint32_t> &expected, const std::set<uint32_t> &filled) {
  std::string missing, extra;
  for (uint32_t s : expected)
    if (filled.count(s) == 0) missing += " " + std::to_string(s);
  for (uint32_t s : filled)
    if (expected.count(s) == 0) extra += " " + std::to_string(s);
  if (missing.empty() && extra.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "left empty:" << missing << "; filled:" << extra;
}

// A board of the four generations; Open gives an adapter of one of them.
class Board : public ::testing::Test {
 protected:
  explicit Board(const std::string &extra = "") : board_(BoardIni(extra)) {}
  ~Board() override {
    for (ZYL_ADAPTER *a : open_) ZylReleaseAdapter(a);
  }

  // One record a function: an earlier open of the bus is released first.
  ZYL_ADAPTER *Open(uint8_t bus, uint32_t flags = kEepromAccess) {
    ZylDeviceLocation location = adaptertest::PciIo(bus, 0, 0);
    for (ZYL_ADAPTER *held : std::vector<ZYL_ADAPTER *>(open_))
      if (ZylIsAdapterHandleValid(held, __FILE__, __LINE__) && held->Location.Packed == location.Packed)
        Release(held);
    ZYL_ADAPTER *adapter = nullptr;
    ZYL_STATUS status = ZylInitializeAdapter(&location, nullptr, &adapter, flags);
    EXPECT_EQ(status, 0u) << "open of bus " << (int)bus;
    if (adapter != nullptr) open_.push_back(adapter);
    return adapter;
  }
  ZYL_ADAPTER *Open(const Generation &g, uint32_t flags = kEepromAccess) { return Open(g.bus, flags); }
  void Release(ZYL_ADAPTER *adapter) {
    for (auto it = open_.begin(); it != open_.end(); ++it)
      if (*it == adapter) {
        open_.erase(it);
        break;
      }
    EXPECT_EQ(ZylReleaseAdapter(adapter), 0u);
  }
  sim::nic::Function &Model(int nic) { return *sim::nic::FunctionOf(nic); }
  sim::nic::Function &Model(const Generation &g) { return Model(g.nic); }

  adaptertest::Board board_;
  std::vector<ZYL_ADAPTER *> open_;
};

}  // namespace tentest
