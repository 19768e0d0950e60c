// Load and transmit on every 10-gigabit generation and on the virtual
// functions: the call takes (queue, data, total length, frame size, count
// in/out) as every family does. With data the frames are loaded and handed
// over; without data the count asked for is handed over of what was loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pal_board.h"
#include "platform/sim/nic/model.h"
#include "platform/sim/nic/tengig/tengig.h"
#include "src/zyl.h"
#include "unit_states.h"
#include "zyltest_session.h"

namespace {

struct Row {
  const char *name;
  std::string nic;                  // the board's nic.0 line
  std::vector<std::string> opened;  // the driver's lines up to a started adapter with its units on
};

const std::vector<std::string> kStarted = {"open 3:0.0 0xE0000000", "start", "unit tx on", "unit rx on"};
const std::vector<std::string> kVfStarted = {"open 3:0.0", "vf enable 2", "vf open 1 0xE0000000", "start",
                                             "unit tx on"};

const Row kRows[] = {
    {"10C6 revision 0", "nic.0 = 3:0.0 8086 10c6\n", kStarted},
    {"10C6 revision 1", "nic.0 = 3:0.0 8086 10c6 8086 0000 01\n", kStarted},
    {"10FB", "nic.0 = 3:0.0 8086 10fb\n", kStarted},
    {"1528", "nic.0 = 3:0.0 8086 1528\n", kStarted},
    {"1563", "nic.0 = 3:0.0 8086 1563\n", kStarted},
    {"10FB virtual function", "nic.0 = 3:0.0 8086 10fb\n", kVfStarted},
    {"1528 virtual function", "nic.0 = 3:0.0 8086 1528\n", kVfStarted},
};

TEST(TenLoadSend, TakesTotalFrameSizeAndCountInOut) {
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    paltest::Board board;
    board.Start(unitstates::kSmallFlash + r.nic);
    zyltest_run::Session session;
    for (const std::string &line : r.opened) ASSERT_EQ(session.Run(line), 0u) << line;
    ZYL_ADAPTER *adapter = session.Adapter();
    const std::vector<std::vector<uint8_t>> &wire = sim::nic::tengig::SentFrames(*sim::nic::FunctionOf(0));

    // Two 60-byte frames of distinct bytes in a 120-byte buffer, count 2.
    std::vector<uint8_t> frames(120);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = (uint8_t)(i < 60 ? 0x10 + i : 0xA0 + i);
    const std::vector<uint8_t> first(frames.begin(), frames.begin() + 60), second(frames.begin() + 60, frames.end());
    size_t before = wire.size();
    uint32_t count = 2;
    ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, frames.data(), 120, 60, &count), 0u);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(wire.size(), before + 2);
    EXPECT_EQ(wire[before], first);
    EXPECT_EQ(wire[before + 1], second);

    // 31 descriptors loaded from the two frames, then handed over without
    // data: the count asked for goes out.
    count = 31;
    ASSERT_EQ(ZylLoadPackets(adapter, 0, frames.data(), 120, 60, &count), 0u);
    ASSERT_EQ(count, 31u);
    before = wire.size();
    count = 31;
    ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &count), 0u);
    EXPECT_EQ(count, 31u);
    ASSERT_EQ(wire.size(), before + 31);
    for (size_t k = 0; k < 31; ++k) EXPECT_EQ(wire[before + k], k % 2 == 0 ? first : second) << "frame " << k;
  }
}

}  // namespace
