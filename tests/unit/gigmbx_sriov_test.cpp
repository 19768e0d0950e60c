// SR-IOV on the server controller's physical function through the layer:
// enabling gives the VFs their windows and receive addresses, the listing
// names them, disabling gives the PF its second BAR back.
#include <vector>

#include "adapters/gigabit/corla_virt.h"
#include "giglink_open.h"

namespace {

constexpr uint32_t kBar1 = 0xB0000000;
constexpr uint16_t kControl = 0x168, kNumVfs = 0x170, kVfBar0 = 0x184, kVfBar3 = 0x190;

TEST(GigMbxSriov, EnableListAndDisable) {
  giglink::Open o(0x10C9, 0);
  ASSERT_EQ(o.status, 0u);
  sim::nic::Function &f = o.f();
  f.PokeConfig(0x14, kBar1);
  f.Poke(0x5818, 0xFFFFFFF4u);
  uint8_t pf[6];
  ASSERT_EQ(ZylReadAdapterMacAddress(o.handle, pf), 0u);

  ASSERT_EQ(ZylEnableVirtualDevices(o.handle, 2, 1), 0u);
  EXPECT_EQ(f.PeekConfig(kVfBar0), kBar1);
  EXPECT_EQ(f.PeekConfig(kVfBar3), kBar1 + 0x8000) << "16 KiB pages even for a 4 KiB system page";
  EXPECT_EQ(f.PeekConfig(0x14), 0u);
  EXPECT_EQ(f.PeekConfig(kNumVfs) & 0xF, 2u);
  EXPECT_EQ(f.PeekConfig(kControl) & 0x19, 0x19u);
  EXPECT_EQ(f.Vfs().size(), 2u);
  EXPECT_EQ(f.Peek(0x5818), 7u);
  EXPECT_EQ(f.Peek(0x5B00) & 1, 1u);
  EXPECT_NE(f.Peek(0x0018) & (1u << 14), 0u);
  // Entry 0 carries the PF's own address for VF 0; entry 9 VF 1's, again.
  const struct {
    uint32_t entry, vf;
  } entries[] = {{0, 0}, {1, 1}, {7, 7}, {8, 0}, {9, 1}};
  for (const auto &e : entries) {
    SCOPED_TRACE(e.entry);
    uint32_t low = f.Peek(0x05400 + 8 * e.entry), high = f.Peek(0x05404 + 8 * e.entry);
    EXPECT_EQ((uint8_t)(low >> 16), (uint8_t)(pf[2] + e.vf));
    EXPECT_EQ((uint8_t)low, pf[0]);
    EXPECT_EQ(high & 0xFFFF, (uint32_t)(pf[4] | pf[5] << 8));
    EXPECT_NE(high & (1u << (18 + e.vf)), 0u);
    EXPECT_NE(high & 0x80000000u, 0u);
  }

  uint32_t count = 0;
  EXPECT_EQ(ZylGetVirtualFunctionList(o.handle, nullptr, &count), 0xC86A0002u);
  EXPECT_EQ(count, 2u);
  std::vector<ZylDeviceLocation> list(count);
  ASSERT_EQ(ZylGetVirtualFunctionList(o.handle, list.data(), &count), 0u);
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((list[i].Packed >> 8) & 0x7F, 16 + 2 * i);
    EXPECT_EQ(_ZylCorlaVirtGetVirtualFunctionNumber(&list[i]), i);
    EXPECT_EQ(list[i].Signature, 0xA55A5AA5u);
    EXPECT_EQ(list[i].Virtual.ParentPacked, ZylLocationPacked(&o.handle->Location));
    EXPECT_EQ(list[i].Virtual.ModuleIndex, 0);
    EXPECT_EQ(list[i].Virtual.Kind, 1);
  }

  // The same count again redoes only the registers.
  f.Poke(0x5B00, 0);
  ASSERT_EQ(ZylEnableVirtualDevices(o.handle, 2, 1), 0u);
  EXPECT_EQ(f.PeekConfig(kVfBar3), kBar1 + 0x8000);
  EXPECT_EQ(f.Peek(0x5B00) & 1, 1u);

  ASSERT_EQ(ZylEnableVirtualDevices(o.handle, 0, 0), 0u);
  EXPECT_EQ(f.PeekConfig(kControl) & 1, 0u);
  EXPECT_EQ(f.PeekConfig(kNumVfs) & 0xF, 0u);
  EXPECT_EQ(f.PeekConfig(0x14), kBar1) << "the PF's second BAR back";
  EXPECT_TRUE(f.Vfs().empty());
  ASSERT_EQ(ZylGetVirtualFunctionList(o.handle, list.data(), &count), 0u);
  EXPECT_EQ(count, 0u);
}

// While VFs are on, NumVFs holds: a new count is refused, never reported
// as done, and takes effect once the VFs were disabled first.
TEST(GigMbxSriov, ANewCountNeedsTheVfsDisabledFirst) {
  giglink::Open o(0x10C9, 0);
  ASSERT_EQ(o.status, 0u);
  sim::nic::Function &f = o.f();
  f.PokeConfig(0x14, kBar1);
  ASSERT_EQ(ZylEnableVirtualDevices(o.handle, 2, 1), 0u);
  for (uint32_t count : {4u, 1u}) {
    SCOPED_TRACE(count);
    f.StartRecording();
    EXPECT_EQ(ZylEnableVirtualDevices(o.handle, count, 1), 0xC86A2014u);
    EXPECT_TRUE(testbed::Writes(f.StopRecording()).empty());
    EXPECT_EQ(f.PeekConfig(kNumVfs), 2u);
    EXPECT_EQ(f.PeekConfig(kVfBar0), kBar1) << "the VFs keep their windows";
    EXPECT_EQ(f.Vfs().size(), 2u);
    uint32_t listed = 0;
    EXPECT_EQ(ZylGetVirtualFunctionList(o.handle, nullptr, &listed), 0xC86A0002u);
    EXPECT_EQ(listed, 2u);
  }
  ASSERT_EQ(ZylEnableVirtualDevices(o.handle, 0, 0), 0u);
  EXPECT_EQ(f.PeekConfig(0x14), kBar1) << "the PF's second BAR back";
  ASSERT_EQ(ZylEnableVirtualDevices(o.handle, 4, 1), 0u);
  EXPECT_EQ(f.PeekConfig(kNumVfs), 4u);
  EXPECT_EQ(f.Vfs().size(), 4u);
  EXPECT_EQ(f.PeekConfig(kVfBar3), kBar1 + 4 * 0x4000u);
  // More than the controller has is refused before anything is written.
  ASSERT_EQ(ZylEnableVirtualDevices(o.handle, 0, 0), 0u);
  for (uint32_t count : {9u, 16u}) {
    EXPECT_EQ(ZylEnableVirtualDevices(o.handle, count, 1), kZylInvalidParameter) << count;
    EXPECT_EQ(f.PeekConfig(kNumVfs), 0u);
    EXPECT_TRUE(f.Vfs().empty());
  }
}

TEST(GigMbxSriov, WithoutTheCapabilityNothingChanges) {
  // A server controller without SR-IOV, driven through the slot function.
  giglink::Open o(0x10A7, 0);
  ASSERT_EQ(o.status, 0u);
  o.f().StartRecording();
  EXPECT_EQ(_ZylCorlaEnableVirtualDevices(o.handle, 2, 1), 0u);
  EXPECT_TRUE(testbed::Writes(o.f().StopRecording()).empty());
  EXPECT_EQ(o.f().PeekConfig(kNumVfs), 0u);
}

}  // namespace
