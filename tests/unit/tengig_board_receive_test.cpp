// A frame that arrives fills the receive ring the queue's registers name
// only once the queue has taken that ring and it is memory the software
// holds: a ring named after the queue went on and after its last tail write
// (registers changed behind the hardware's back) is noted once as a
// software fault, and nothing is written into it.
#include <string.h>

#include <string>
#include <vector>

#include <functional>

#include "family_rows.h"
#include "platform/runtime/runtime.h"
#include "platform/sim/nic/firstxg/registers.h"
#include "platform/sim/nic/fortygig/registers.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "src/efi/zylos.h"
#include "ten_fixture.h"

namespace {

using tentest::kGenerations;
constexpr uint32_t kHardware = 0x80000000u | tentest::kEepromAccess;
constexpr uint32_t kFunctionFlags = 0x81000000u;
constexpr ZYL_STATUS kUnavailable = 0xC86A2014u;
// Receive queue 0's block (a function's queue 0 too: function 0 runs its
// parent's queues 0-3), and the registers that make frames come back.
constexpr uint32_t kRxBlock = 0x1000, kBaseLow = 0x00, kBaseHigh = 0x04, kLength = 0x08, kHead = 0x10;
constexpr uint32_t kHlreg0 = 0x4240, kMacLoopback = 1u << 15, kRxctrl = 0x3000, kDmatxctl = 0x4A80;

// The board's 10C6 at revision 0 keeps its descriptors complemented; one
// more at revision 1 keeps them plain.
const tentest::Generation kFirstPlain = {"gorsi revision 1", 10, 0x10C6, 0x30001, 7};

class TenBoardReceive : public tentest::Board {
 protected:
  TenBoardReceive()
      : Board("nic.1.sriov = 40 10ed 180 2\nnic.2.sriov = 40 1515 180 2\n"
              "nic.7 = a:0.0 8086 10c6 8086 10c6 01\n") {}

  // Started, both units on, frames sent coming back into receive queue 0.
  ZYL_ADAPTER *Looped(const tentest::Generation &g, bool function) {
    ZYL_ADAPTER *adapter = function ? OpenFunctionZero(g) : Open(g, kHardware);
    if (adapter == nullptr) return nullptr;
    EXPECT_EQ(ZylStartAdapter(adapter), 0u);
    EXPECT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
    EXPECT_EQ(ZylSetReceiveUnit(adapter, 1), 0u);
    sim::nic::Function &f = Model(g);
    if (function) {
      // A function has no loopback of its own: its parent's MAC turns the
      // frames round, with the parent's receive and transmit DMA on.
      f.Poke(kHlreg0, f.Peek(kHlreg0) | kMacLoopback);
      f.Poke(kRxctrl, f.Peek(kRxctrl) | 1);
      f.Poke(kDmatxctl, f.Peek(kDmatxctl) | 1);
    } else {
      ZylLinkSettings settings;
      memset(&settings, 0, sizeof(settings));
      settings.Size = sizeof(settings);
      EXPECT_EQ(ZylGetLinkSettings(adapter, &settings), 0u);
      settings.LoopbackMode = 1;
      EXPECT_EQ(ZylResetLink(adapter, &settings, nullptr), 0u);
    }
    return adapter;
  }
  ZYL_ADAPTER *OpenFunctionZero(const tentest::Generation &g) {
    ZYL_ADAPTER *pf = Open(g);
    EXPECT_EQ(ZylEnableVirtualDevices(pf, 2, 1), 0u);
    uint32_t count = 2;
    std::vector<ZylDeviceLocation> list(count);
    EXPECT_EQ(ZylGetVirtualFunctionList(pf, list.data(), &count), 0u);
    ZYL_ADAPTER *vf = nullptr;
    EXPECT_EQ(ZylInitializeAdapter(&list[0], nullptr, &vf, kFunctionFlags), 0u);
    if (vf != nullptr) open_.push_back(vf);
    return vf;
  }
  static std::vector<uint8_t> Frame(uint8_t seed) {
    std::vector<uint8_t> frame(60);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = (uint8_t)(seed + 7 * i);
    return frame;
  }
  // Sends a frame of distinct bytes in a buffer of exactly its size: the
  // wire has it, byte-exact.
  void Send(ZYL_ADAPTER *adapter, sim::nic::Function &f, uint8_t seed) {
    const std::vector<uint8_t> frame = Frame(seed);
    uint8_t *data = (uint8_t *)malloc(frame.size());
    memcpy(data, frame.data(), frame.size());
    EXPECT_EQ(ZylTransmitDataAndWait(adapter, data, (uint32_t)frame.size(), 0, nullptr), 0u);
    free(data);
    ASSERT_FALSE(sim::nic::tengig::SentFrames(f).empty());
    EXPECT_EQ(sim::nic::tengig::SentFrames(f).back(), frame);
  }
  // What a receive gives back: the frame, or nothing (empty).
  static std::vector<uint8_t> Received(ZYL_ADAPTER *adapter, ZYL_STATUS expected) {
    uint32_t length = 60;
    uint8_t *data = (uint8_t *)malloc(length);
    EXPECT_EQ(ZylReceiveData(adapter, data, &length, nullptr), expected);
    std::vector<uint8_t> got;
    if (expected == 0) got.assign(data, data + length);
    free(data);
    return got;
  }
};

// Every generation with its own receive ring set-up (the first at revision
// 0, complemented, and 1, plain; the second, third and fourth) and function
// 0 of the two generations the board gives functions, whose queue 0 is its
// parent's: the first frame comes back byte-exact; then the registers name
// another ring, in memory given back or running past the memory the ring
// lies in, and a frame arrives. It goes out on the wire, the board notes the
// ring once, and nothing lands in any ring: the ring's descriptors are as
// they were, the head stays, and the receive finds nothing.
TEST_F(TenBoardReceive, AFrameArrivingChecksARingNamedAfterTheLastTail) {
  struct Row {
    const tentest::Generation &g;
    bool function;
  } rows[] = {{kGenerations[0], false}, {kFirstPlain, false},   {kGenerations[1], false}, {kGenerations[2], false},
              {kGenerations[3], false}, {kGenerations[1], true}, {kGenerations[2], true}};
  enum Rename { kGivenBack, kRunsPast };
  for (const Row &row : rows)
    for (Rename rename : {kGivenBack, kRunsPast}) {
      SCOPED_TRACE(std::string(row.g.name) + (row.function ? " function 0" : "") +
                   (rename == kGivenBack ? ": ring in memory given back" : ": ring running past its memory"));
      sim::nic::Function &f = Model(row.g);
      ZYL_ADAPTER *adapter = Looped(row.g, row.function);
      ASSERT_NE(adapter, nullptr);
      Send(adapter, f, 0x11);
      // A function's frames land in its queue by its parent's buffer
      // control, which its own set-up does not program: the head shows them.
      if (row.function) EXPECT_EQ(f.Peek(kRxBlock + kHead), 1u) << "the first frame lands";
      else EXPECT_EQ(Received(adapter, 0), Frame(0x11)) << "the first frame comes back";
      const uint32_t low = f.Peek(kRxBlock + kBaseLow), high = f.Peek(kRxBlock + kBaseHigh);
      const uint32_t length = f.Peek(kRxBlock + kLength), head = f.Peek(kRxBlock + kHead);
      const uint8_t *ring = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>((uint64_t)high << 32 | low));
      ASSERT_NE(length, 0u);
      const std::vector<uint8_t> before(ring, ring + length);
      // Named after the enable and the last tail: written, not handed over.
      if (rename == kGivenBack) {
        EFI_PHYSICAL_ADDRESS page = 0;
        ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &page), EFI_SUCCESS);
        ASSERT_EQ(gBS->FreePages(page, 1), EFI_SUCCESS);
        f.Poke(kRxBlock + kBaseLow, (uint32_t)page);
        f.Poke(kRxBlock + kBaseHigh, (uint32_t)(page >> 32));
      } else {
        f.Poke(kRxBlock + kLength, 0x100000);
      }
      Send(adapter, f, 0x22);
      EXPECT_EQ(sim::ClaimSoftwareFaults("the receive ring of queue 0 is on over memory").size(), 1u);
      EXPECT_EQ(std::vector<uint8_t>(ring, ring + length), before) << "the ring's descriptors";
      EXPECT_EQ(f.Peek(kRxBlock + kHead), head);
      f.Poke(kRxBlock + kBaseLow, low);
      f.Poke(kRxBlock + kBaseHigh, high);
      f.Poke(kRxBlock + kLength, length);
      EXPECT_TRUE(Received(adapter, kUnavailable).empty());
      while (!open_.empty()) Release(open_.back());
    }
}

// The same on the other families whose receive ring is named by the
// function's registers (gigabit, every generation with its own ring
// set-up, and a virtual function) or by the queue's context in the host memory cache (40-gigabit),
// or whose receive unit's ring is (first 10-gigabit). The 10/100 receive
// unit and the queue-pair engine fill only blocks and entries checked as
// they were handed over, with no ring a register names at arrival.
struct Named {
  uint64_t base;
  uint32_t bytes;
};
struct ReceiveRing {
  std::function<Named(sim::nic::Function &)> get;
  std::function<void(sim::nic::Function &, const Named &)> set;
};

ReceiveRing Registers(uint32_t baseLow, uint32_t length) {
  return {[=](sim::nic::Function &f) {
            return Named{(uint64_t)f.Peek(baseLow + 4) << 32 | f.Peek(baseLow), f.Peek(length)};
          },
          [=](sim::nic::Function &f, const Named &n) {
            f.Poke(baseLow, (uint32_t)n.base);
            f.Poke(baseLow + 4, (uint32_t)(n.base >> 32));
            f.Poke(length, n.bytes);
          }};
}

// Receive queue 0's context: ring base in 128-byte units at bit 32, the
// descriptor count at bit 89, 32-byte descriptors when bit 116 is set.
uint64_t ContextBits(const uint8_t *ctx, uint32_t lsb, uint32_t width) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < width; ++i) v |= (uint64_t)((ctx[(lsb + i) / 8] >> ((lsb + i) % 8)) & 1) << i;
  return v;
}
void SetContextBits(uint8_t *ctx, uint32_t lsb, uint32_t width, uint64_t v) {
  for (uint32_t i = 0; i < width; ++i) {
    uint8_t bit = (uint8_t)(1u << ((lsb + i) % 8));
    ctx[(lsb + i) / 8] = (uint8_t)(((v >> i) & 1) ? ctx[(lsb + i) / 8] | bit : ctx[(lsb + i) / 8] & ~bit);
  }
}
uint8_t *FortyContext(sim::nic::Function &f) {
  namespace fg = sim::nic::fortygig;
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  const uint32_t global = f.Peek(fg::kPflanQalloc) & fg::kQallocFirstMask;
  if (!fg::ObjectRanges(f, fg::kLanRxBase, fg::kLanRxSize, global, &ranges) || ranges.size() != 1) return nullptr;
  return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(ranges[0].first));
}
const ReceiveRing kFortyContext = {
    [](sim::nic::Function &f) {
      const uint8_t *ctx = FortyContext(f);
      if (ctx == nullptr) return Named{0, 0};
      const uint32_t size = ContextBits(ctx, 116, 1) != 0 ? 32 : 16;
      return Named{ContextBits(ctx, 32, 57) * 128, (uint32_t)ContextBits(ctx, 89, 13) * size};
    },
    [](sim::nic::Function &f, const Named &n) {
      uint8_t *ctx = FortyContext(f);
      ASSERT_NE(ctx, nullptr);
      const uint32_t size = ContextBits(ctx, 116, 1) != 0 ? 32 : 16;
      SetContextBits(ctx, 32, 57, n.base / 128);
      SetContextBits(ctx, 89, 13, std::min<uint64_t>(n.bytes / size, 0x1FFF));
    }};

struct Family {
  const char *key;
  familyrows::Row row;
  ReceiveRing ring;
  const char *seen;  // what the board names
};

const Family kFamilies[] = {
    {"GigabitOldest",
     {.board = familyrows::Nic("8086 1000"), .open = familyrows::Opened("0xF0000000"),
      .started = familyrows::kGigabitStarted},
     Registers(0x0110, 0x0118), "the receive ring of queue 0 is on"},
    {"GigabitPci",
     {.board = familyrows::Nic("8086 100e"), .open = familyrows::Opened("0xF0000000"),
      .started = familyrows::kGigabitStarted},
     Registers(0x2800, 0x2808), "the receive ring of queue 0 is on"},
    {"GigabitClient",
     {.board = familyrows::Nic("8086 10d3"), .open = familyrows::Opened("0xF0000000"),
      .started = familyrows::kGigabitStarted},
     Registers(0x2800, 0x2808), "the receive ring of queue 0 is on"},
    {"GigabitServer",
     {.board = familyrows::Nic("8086 10c9"), .open = familyrows::Opened("0xF0000000"),
      .started = familyrows::kGigabitStarted},
     Registers(0x2800, 0x2808), "the receive ring of queue 0 is on"},
    {"GigabitLaterServer",
     {.board = familyrows::Nic("8086 1521"), .open = familyrows::Opened("0xF0000000"),
      .started = familyrows::kGigabitStarted},
     Registers(0x2800, 0x2808), "the receive ring of queue 0 is on"},
    // A function loops nothing back of its own: its parent's MAC turns
    // the frames round, with the parent's receive unit and its per-function
    // receive enable on.
    {"GigabitServerVf",
     {.board = familyrows::Nic("8086 10c9"), .open = familyrows::VfOpened("open 3:0.0 0xF0000000", "0xF0000000"),
      .started = {"unit tx on", "unit rx on"}, .vf = 1},
     Registers(0x2800, 0x2808), "the receive ring of queue 0 is on"},
    {"FortyGig", {.board = familyrows::Nic("8086 1572"), .open = familyrows::Opened("0xE0000000")}, kFortyContext,
     "the ring of receive queue 0 is on"},
    {"FirstTenGig",
     {.board = familyrows::Nic("8086 1048"), .open = familyrows::Opened("0xE0000000"),
      .started = {"reg write 0x600 0x7", "reg write 0x100 0x0403801A"}},
     Registers(sim::nic::firstxg::kRdbal, sim::nic::firstxg::kRdlen), "the receive ring is on"},
};

void PrintTo(const Family &family, std::ostream *out) { *out << family.key; }

class BoardReceive : public ::testing::TestWithParam<Family> {};

// Started, a frame looped back byte-exact; then the receive ring is named
// anew (in memory given back, or running past the memory it lies in)
// after the last tail, and a frame is sent round: the board names the ring
// once, and the ring's descriptors are as they were, so the receive finds
// nothing.
TEST_P(BoardReceive, AFrameArrivingChecksARingNamedAfterTheLastTail) {
  const Family &family = GetParam();
  enum Rename { kGivenBack, kRunsPast };
  for (Rename rename : {kGivenBack, kRunsPast}) {
    SCOPED_TRACE(rename == kGivenBack ? "ring in memory given back" : "ring running past its memory");
    familyrows::Rig rig(family.row);
    rig.Start();
    sim::nic::Function &pf = *sim::nic::FunctionOf(0);
    sim::nic::Function &f = family.row.vf < 0 ? pf : *pf.Vfs().at(family.row.vf);
    if (family.row.vf < 0) {
      ASSERT_EQ(rig.Run("loopback 1 1 60"), 0u);
    } else {
      constexpr uint32_t kRctl = 0x100, kRctlEnable = 1u << 1, kMacLoopback = 1u << 6, kVfRxEnable = 0xC8C;
      pf.Poke(kRctl, pf.Peek(kRctl) | kRctlEnable | kMacLoopback);
      pf.Poke(kVfRxEnable, pf.Peek(kVfRxEnable) | 1u << family.row.vf);
      const size_t size = 60;
      uint8_t *frame = (uint8_t *)malloc(size), *back = (uint8_t *)malloc(size);
      for (size_t i = 0; i < size; ++i) frame[i] = (uint8_t)(0x31 + 7 * i);
      EXPECT_EQ(ZylTransmitData(rig.Adapter(), frame, size, nullptr), 0u);
      sim::AdvanceNanoseconds(1'000'000);
      uint32_t length = size;
      EXPECT_EQ(ZylReceiveData(rig.Adapter(), back, &length, nullptr), 0u) << "the first frame comes back";
      EXPECT_EQ(std::vector<uint8_t>(back, back + length), std::vector<uint8_t>(frame, frame + size));
      free(frame);
      free(back);
    }
    const Named named = family.ring.get(f);
    ASSERT_NE(named.bytes, 0u);
    const uint8_t *ring = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(named.base));
    const std::vector<uint8_t> before(ring, ring + named.bytes);
    if (rename == kGivenBack) {
      EFI_PHYSICAL_ADDRESS page = 0;
      ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &page), EFI_SUCCESS);
      ASSERT_EQ(gBS->FreePages(page, 1), EFI_SUCCESS);
      family.ring.set(f, {page, named.bytes});
    } else {
      family.ring.set(f, {named.base, 0x1FFF * 16});
    }
    EXPECT_EQ(rig.Run("send 1 60"), 0u);
    sim::AdvanceNanoseconds(1'000'000);
    EXPECT_EQ(sim::ClaimSoftwareFaults(std::string(family.seen) + " over memory").size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(ring, ring + named.bytes), before) << "the ring's descriptors";
    family.ring.set(f, named);
    uint32_t length = 60;
    uint8_t *data = (uint8_t *)malloc(length);
    EXPECT_NE(ZylReceiveData(rig.Adapter(), data, &length, nullptr), 0u);
    free(data);
    EXPECT_EQ(rig.Run("release"), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, BoardReceive, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family> &info) { return std::string(info.param.key); });

}  // namespace
