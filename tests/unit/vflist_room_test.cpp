// The virtual-function list fills the caller's array only as far as the
// count coming in says it reaches: an array too short for every enabled
// function gets nothing and the answer of the query without one (the count
// and "Not enough space"); one with room enough gets every function.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "pal_board.h"
#include "src/zyl.h"
#include "unit_states.h"
#include "zyltest_session.h"

namespace {

constexpr ZYL_STATUS kNotEnoughSpace = 0xC86A0002u;

struct Device {
  const char *name;
  const char *ids;
  const char *open;
};
const Device kDevices[] = {
    {"gigabit 10C9", "8086 10c9", "open 3:0.0 0xF0000000"},
    {"10-gigabit 10FB", "8086 10fb", "open 3:0.0"},
    {"10-gigabit 1528", "8086 1528", "open 3:0.0"},
    {"10-gigabit 1563", "8086 1563", "open 3:0.0"},
};

TEST(VfListRoom, NoMoreEntriesThanTheCallersCount) {
  for (const Device &d : kDevices)
    for (uint32_t enabled : {2u, 7u}) {
      SCOPED_TRACE(std::string(d.name) + ", " + std::to_string(enabled) + " enabled");
      paltest::Board board;
      board.Start(unitstates::kSmallFlash + std::string("nic.0 = 3:0.0 ") + d.ids + "\n");
      zyltest_run::Session session;
      ASSERT_EQ(session.Run(d.open), 0u);
      ASSERT_EQ(session.Run("vf enable " + std::to_string(enabled)), 0u);
      ZYL_ADAPTER *pf = session.Adapter();
      ZylDeviceLocation untouched;
      memset(&untouched, 0x5C, sizeof(untouched));
      for (uint32_t room : {1u, enabled - 1, enabled, enabled + 1}) {
        SCOPED_TRACE("room for " + std::to_string(room));
        // On the heap, exactly as long as the count says.
        std::vector<ZylDeviceLocation> list(room, untouched);
        uint32_t count = room;
        const ZYL_STATUS status = ZylGetVirtualFunctionList(pf, list.data(), &count);
        EXPECT_EQ(count, enabled);
        if (room < enabled) {
          EXPECT_EQ(status, kNotEnoughSpace);
          for (const ZylDeviceLocation &l : list) EXPECT_EQ(memcmp(&l, &untouched, sizeof(l)), 0);
          continue;
        }
        ASSERT_EQ(status, 0u);
        for (uint32_t i = 0; i < enabled; ++i) {
          EXPECT_EQ(list[i].Signature, kZylLocationSignature) << "entry " << i;
          EXPECT_EQ(list[i].Virtual.Kind, 1) << "entry " << i;
        }
        for (uint32_t i = enabled; i < room; ++i) EXPECT_EQ(memcmp(&list[i], &untouched, sizeof(untouched)), 0);
      }
      // The driver's listing sizes its array by the query.
      EXPECT_EQ(session.Run("vf list"), 0u);
    }
}

}  // namespace
