// SR-IOV on the 10-gigabit physical function: enabling puts the virtual
// functions on the bus and sets up the switch; the listing gives locations
// that name them; disabling takes them away.
#include <gtest/gtest.h>

#include <vector>

#include "ten_fixture.h"

namespace {

using tentest::kGenerations;

class TenVfEnable : public tentest::Board {
 protected:
  TenVfEnable() : Board("nic.1.sriov = 40 10ed 180 2\n") {}
  sim::nic::Function &F() { return Model(kGenerations[1]); }
};

TEST_F(TenVfEnable, EnableListAndDisable) {
  ZYL_ADAPTER *a = Open(kGenerations[1]);
  ASSERT_EQ(ZylEnableVirtualDevices(a, 70, 1), 0u);  // at most 64
  EXPECT_EQ(F().PeekConfig(0x170) & 0xFFFF, 64u);
  EXPECT_EQ(F().PeekConfig(0x168) & 0x9, 0x9u);
  EXPECT_EQ(F().Peek(0x5818) & 0xA, 0xAu);
  EXPECT_EQ(F().Peek(0xA608 + 8 * 3), 1u << 3);
  EXPECT_EQ(F().Peek(0xA608 + 8 * 40 + 4), 1u << 8);  // pool 40 in the upper half
  EXPECT_EQ(F().Peek(0x11000) & 0x3, 0x3u);

  uint32_t count = 0;
  EXPECT_EQ(ZylGetVirtualFunctionList(a, nullptr, &count), 0xC86A0002u);
  EXPECT_EQ(count, 64u);
  std::vector<ZylDeviceLocation> list(count);
  ASSERT_EQ(ZylGetVirtualFunctionList(a, list.data(), &count), 0u);
  EXPECT_EQ((list[3].Packed >> 8) & 0x7F, 0x36u);
  EXPECT_EQ(list[3].Signature, kZylLocationSignature);
  EXPECT_EQ(list[3].Virtual.ParentPacked, ZylLocationPacked(&a->Location));
  EXPECT_EQ(list[3].Virtual.ModuleIndex, 3);
  EXPECT_EQ(list[3].Virtual.Kind, 1);
  // The enable put the functions on the bus.
  EXPECT_EQ(F().Vfs().size(), 64u);

  ASSERT_EQ(ZylEnableVirtualDevices(a, 0, 0), 0u);
  EXPECT_EQ(F().PeekConfig(0x168) & 0x9, 0u);
  EXPECT_EQ(F().PeekConfig(0x170) & 0xF, 0u);
  EXPECT_EQ(F().Peek(0x11000) & 0x3, 0u);
  ASSERT_EQ(ZylGetVirtualFunctionList(a, list.data(), &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(F().Vfs().empty());
}

TEST_F(TenVfEnable, AnEnabledSwitchIsLeftAsItIs) {
  ZYL_ADAPTER *a = Open(kGenerations[1]);
  F().Poke(0x5818, 0xA);
  F().StartRecording();
  ASSERT_EQ(ZylEnableVirtualDevices(a, 2, 1), 0u);
  for (const auto &t : F().StopRecording()) EXPECT_FALSE(t.write && t.offset == 0xA600) << std::hex << t.offset;
  uint32_t count = 0;
  EXPECT_EQ(ZylGetVirtualFunctionList(a, nullptr, &count), 0xC86A0002u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ZylEnableVirtualDevices(Open(kGenerations[0]), 2, 1), 0xC86A0003u);  // gorsi offers none
}

// NumVFs holds while the functions are on: a new count then is refused and
// the listing keeps the count in force; with them off the count is written
// whole, whatever NumVFs held before.
TEST_F(TenVfEnable, ANewCountWhileOnIsRefusedAndNumVfsIsWritten) {
  ZYL_ADAPTER *a = Open(kGenerations[1]);
  ASSERT_EQ(ZylEnableVirtualDevices(a, 64, 1), 0u);
  F().StartRecording();
  EXPECT_EQ(ZylEnableVirtualDevices(a, 2, 1), 0xC86A2014u);
  for (const auto &t : F().StopRecording()) EXPECT_FALSE(t.write) << std::hex << t.offset;
  EXPECT_EQ(F().PeekConfig(0x170) & 0xFFFF, 64u);
  uint32_t count = 0;
  EXPECT_EQ(ZylGetVirtualFunctionList(a, nullptr, &count), 0xC86A0002u);
  EXPECT_EQ(count, 64u);
  EXPECT_EQ(F().Vfs().size(), 64u);
  EXPECT_EQ(ZylEnableVirtualDevices(a, 64, 1), 0u);  // the same count again is fine

  ASSERT_EQ(ZylEnableVirtualDevices(a, 0, 0), 0u);
  F().PokeConfig(0x170, 0x30);  // a count left behind, the functions off
  ASSERT_EQ(ZylEnableVirtualDevices(a, 2, 1), 0u);
  EXPECT_EQ(F().PeekConfig(0x170) & 0xFFFF, 2u);
  EXPECT_EQ(F().Vfs().size(), 2u);
  EXPECT_EQ(ZylGetVirtualFunctionList(a, nullptr, &count), 0xC86A0002u);
  EXPECT_EQ(count, 2u);
}

}  // namespace
