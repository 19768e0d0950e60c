// The families every cross-family table runs over: one row for each
// family and each generation that sets its rings up its own way, a board
// with the row's device and its adapter opened through the driver, and
// frames of distinct bytes in a buffer of exactly their size. Each row a
// type, so that a typed suite makes each row a suite of its own (ctest runs
// it in a process of its own: a sanitizer report ends that row alone).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "family_wire.h"
#include "pal_board.h"
#include "src/efi/zylos.h"
#include "src/zyl.h"
#include "unit_states.h"
#include "zyltest_session.h"

namespace familyrows {

using familywire::Frames;
using familywire::Model;


using familywire::Frames;
using familywire::Model;

constexpr uint32_t kFrame = 60;
constexpr uint32_t kWholeRing = 0xFFFFFFFF;
constexpr ZYL_STATUS kUnavailable = 0xC86A2014;     // "Resource is unavailable"
constexpr ZYL_STATUS kNotImplemented = 0xC86A0003;  // "Not Implemented"
constexpr ZYL_STATUS kNotEnoughSpace = 0xC86A0002;  // "Not enough space"
inline const std::vector<uint32_t> kThirtyOnes = {31, 31, 31, 31, 31};

struct Row {
  const char *key;  // the suite's name
  std::string board;
  std::vector<std::string> open;     // opens the adapter
  std::vector<std::string> started;  // what a start leaves to the caller before it sends
  Model model;
  int vf = -1;  // the virtual function opened, or -1
  // Where the families differ, as each one's own steps have it:
  // data and descriptor: a frame sent, a receive with nothing waiting;
  ZYL_STATUS transmitDescriptor = 0, receiveDescriptor = kUnavailable;
  // the VF list: true where `vf enable N` lists N; elsewhere its answer;
  bool listsVfs = false;
  ZYL_STATUS vfList = kNotImplemented;
  // a load of one frame into 8 slots after `stop`, and after the transmit
  // side is freed: the answer, and where it is 0 the slots loaded;
  ZYL_STATUS loadStopped = 0;
  uint32_t loadedStopped = 8;
  ZYL_STATUS loadFreed = 1;
  uint32_t loadedFreed = 0;
  // every slot one call loads points at one buffer holding its last frame;
  bool oneBuffer = false;
  // the ring's slots where a whole-ring load fills fewer (0: as many);
  uint32_t ringSlots = 0;
  // a slot no load filled goes out as an empty frame when handed over.
  bool emptySlotsGoOut = false;
  // sends made with the transmit unit off wait in the ring until it is on.
  bool holdsSends = false;
};

inline std::string Nic(const char *ids) { return std::string("nic.0 = 3:0.0 ") + ids + "\n"; }
inline std::vector<std::string> Opened(const char *flags) { return {std::string("open 3:0.0 ") + flags}; }
// Virtual function 1 of the physical function that pfOpen opens.
inline std::vector<std::string> VfOpened(const std::string &pfOpen, const char *flags) {
  return {pfOpen, "vf enable 2", std::string("vf open 1 ") + flags};
}

inline const std::vector<std::string> kGigabitStarted = {"relink 0x2F 0", "unit tx on", "unit rx on"};
inline const std::vector<std::string> kBothUnits = {"unit tx on", "unit rx on"};
inline const std::vector<std::string> kTransmitUnit = {"unit tx on"};

inline const Row kRows[] = {
    {.key = "GigabitClient", .board = Nic("8086 10d3"), .open = Opened("0xF0000000"), .started = kGigabitStarted,
     .model = Model::Gigabit, .holdsSends = true},
    {.key = "GigabitServer", .board = Nic("8086 10c9"), .open = Opened("0xF0000000"), .started = kGigabitStarted,
     .model = Model::Gigabit, .listsVfs = true, .holdsSends = true},
    {.key = "GigabitLaterServer", .board = Nic("8086 1521"), .open = Opened("0xF0000000"),
     .started = kGigabitStarted, .model = Model::Gigabit, .holdsSends = true},
    {.key = "GigabitServerVf", .board = Nic("8086 10c9"), .open = VfOpened("open 3:0.0 0xF0000000", "0xF0000000"),
     .started = kTransmitUnit, .model = Model::Gigabit, .vf = 1, .holdsSends = true},
    {.key = "TenGigFirstComplemented", .board = Nic("8086 10c6"), .open = Opened("0xE0000000"),
     .started = kBothUnits, .model = Model::TenGig, .holdsSends = true},
    {.key = "TenGigFirstPlain", .board = Nic("8086 10c6 8086 0000 01"), .open = Opened("0xE0000000"),
     .started = kBothUnits, .model = Model::TenGig, .holdsSends = true},
    {.key = "TenGigSecond", .board = Nic("8086 10fb"), .open = Opened("0xE0000000"), .started = kBothUnits,
     .model = Model::TenGig, .listsVfs = true, .holdsSends = true},
    {.key = "TenGigThird", .board = Nic("8086 1528"), .open = Opened("0xE0000000"), .started = kBothUnits,
     .model = Model::TenGig, .listsVfs = true, .holdsSends = true},
    {.key = "TenGigFourth", .board = Nic("8086 1563"), .open = Opened("0xE0000000"), .started = kBothUnits,
     .model = Model::TenGig, .listsVfs = true, .holdsSends = true},
    {.key = "TenGigSecondVf", .board = Nic("8086 10fb"), .open = VfOpened("open 3:0.0", "0xE0000000"),
     .started = kTransmitUnit, .model = Model::TenGig, .vf = 1, .holdsSends = true},
    {.key = "TenGigThirdVf", .board = Nic("8086 1528"), .open = VfOpened("open 3:0.0", "0xE0000000"),
     .started = kTransmitUnit, .model = Model::TenGig, .vf = 1, .holdsSends = true},
    {.key = "FortyGig", .board = Nic("8086 1572"), .open = Opened("0xE0000000"), .started = {},
     .model = Model::FortyGig},
    {.key = "FirstTenGig", .board = Nic("8086 1048"), .open = Opened("0xE0000000"),
     .started = {"reg write 0x600 0x7", "reg write 0x100 0x0403801A"}, .model = Model::FirstTenGig,
     .loadFreed = 0},
    // A whole-ring load fills the free count, two short of the ring.
    {.key = "FastEther", .board = Nic("8086 1229"), .open = Opened("0xA8000000"), .started = {"unit rx on"},
     .model = Model::FastEther, .transmitDescriptor = kNotImplemented, .receiveDescriptor = kNotImplemented,
     .ringSlots = 64, .emptySlotsGoOut = true},
    // A stop leaves the queue pair up, so a load after it loads; nothing
    // can be loaded after a free.
    {.key = "QueuePair", .board = Nic("1678 0100") + "nic.1 = 3:0.1 1678 0100\n", .open = Opened("0xE8000000"),
     .started = {}, .model = Model::QueuePair, .transmitDescriptor = kNotImplemented,
     .receiveDescriptor = kNotImplemented, .loadFreed = 0, .oneBuffer = true, .emptySlotsGoOut = true},
};
constexpr int kRowCount = sizeof kRows / sizeof kRows[0];

// Each row a type, so that each is a suite of its own.
template <int N>
struct RowAt {
  static const Row &Get() { return kRows[N]; }
};
template <typename>
struct RowTypes;
template <int... N>
struct RowTypes<std::integer_sequence<int, N...>> {
  using Types = ::testing::Types<RowAt<N>...>;
};
using Rows = RowTypes<std::make_integer_sequence<int, kRowCount>>::Types;
struct RowName {
  template <typename T>
  static std::string GetName(int) {
    return T::Get().key;
  }
};

// count frames of size bytes, each of distinct bytes (first numbers them),
// in one buffer of exactly their size.
struct Frames60 {
  Frames60(uint32_t count, uint32_t first) : count(count), data((uint8_t *)malloc(count * kFrame)) {
    for (uint32_t n = 0; n < count; ++n)
      for (uint32_t i = 0; i < kFrame; ++i) data[n * kFrame + i] = (uint8_t)((first + n) * 7 + i + 1);
  }
  ~Frames60() { free(data); }
  std::vector<uint8_t> Frame(uint32_t n) const { return {data + n * kFrame, data + (n + 1) * kFrame}; }
  uint32_t count;
  uint8_t *data;
};

// A board with the row's device, its adapter opened through the driver.
class Rig : public zyltest_run::DriverBoard {
 public:
  explicit Rig(const Row &row) : DriverBoard(row.board, row.open), row(row) {}
  ~Rig() { EXPECT_EQ(unitstates::Faults(), "") << "software faults the board noted"; }
  // Started, with the family's steps after a start.
  void Start() {
    EXPECT_EQ(Run("start"), 0u);
    for (const std::string &line : row.started) EXPECT_EQ(Run(line), 0u) << line;
  }
  const Frames &Sent() const { return familywire::Sent(row.model, row.vf); }
  // The frames that reached the wire since it held before, once count have.
  Frames SentSince(size_t before, size_t count) const {
    const Frames &all = familywire::AwaitSent(row.model, row.vf, before + count);
    return Frames(all.begin() + (long)before, all.end());
  }

  const Row &row;
};

}  // namespace familyrows
