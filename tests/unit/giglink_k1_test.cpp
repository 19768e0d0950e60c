// The chipset LANs' K1 state around link resets, link checks and adapter
// resets, and the MAC id 50 lock-loss flag around the link-state read.
#include "adapters/gigabit/shared/quon_pelk8lan.h"
#include "giglink_open.h"

namespace {

using giglink::Open;
namespace gb = sim::nic::gigabit;

constexpr uint32_t kIlvrK1Config = 7;
// Tests set or clear this bit in the model's register by hand before a call, so that its state
// afterwards can only come from that call.
constexpr uint16_t kK1Enable = 0x0002;
constexpr uint32_t kIcr = 0x000C0, kIcrLinkChange = 0x4;

TEST(GigLinkK1, MacId53TurnsK1OffWhereTheLinkChanges) {
  Open a(0x10EA, 0xC0000000);
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(a.handle->MacType, 53u);
  auto &ilvr = sim::nic::gigabit::StateOf(a.f()).ilvr;
  ZylLinkState state = {};
  state.Size = sizeof(state);

  // The bit is set again before each step, because the step before has just cleared it. The
  // reset's own result is dropped: only K1 is judged here.
  ilvr[kIlvrK1Config] = kK1Enable;
  (void)ZylResetLink(a.handle, nullptr, &state);
  EXPECT_EQ(ilvr[kIlvrK1Config] & kK1Enable, 0) << "link reset";

  ilvr[kIlvrK1Config] = kK1Enable;
  // The planted cause bit makes the state read see a link change, which is the path that turns K1
  // off.
  a.f().Poke(kIcr, kIcrLinkChange);
  ASSERT_EQ(ZylGetLinkState(a.handle, &state), 0u);
  EXPECT_EQ(ilvr[kIlvrK1Config] & kK1Enable, 0) << "link check";
  // Without a link change the state read leaves K1 alone.
  ilvr[kIlvrK1Config] = kK1Enable;
  // The cause is zeroed explicitly so that nothing left from the previous read counts as a new
  // change.
  a.f().Poke(kIcr, 0);
  ASSERT_EQ(ZylGetLinkState(a.handle, &state), 0u);
  EXPECT_EQ(ilvr[kIlvrK1Config] & kK1Enable, kK1Enable);

  ilvr[kIlvrK1Config] = kK1Enable;
  (void)ZylResetAdapter(a.handle);
  EXPECT_EQ(ilvr[kIlvrK1Config] & kK1Enable, 0) << "adapter reset";
}

TEST(GigLinkK1, OtherChipsetLansKeepK1OnALinkReset) {
  Open a(0x10F5, 0xC0000000);
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(a.handle->MacType, 51u);
  auto &ilvr = sim::nic::gigabit::StateOf(a.f()).ilvr;
  ilvr[kIlvrK1Config] = kK1Enable;
  ZylLinkState state = {};
  state.Size = sizeof(state);
  (void)ZylResetLink(a.handle, nullptr, &state);
  (void)ZylResetAdapter(a.handle);
  // One check covers both resets: a bit cleared by the first would still be clear here unless the
  // second set it.
  EXPECT_EQ(ilvr[kIlvrK1Config] & kK1Enable, kK1Enable);
}

// The K1 slot sets the interconnect's K1 bit under the PHY lock (the
// software flag), which the manageability firmware also takes.
TEST(GigLinkK1, TheSlotTakesThePhyLock) {
  for (uint16_t device : {0x1502, 0x153A}) {  // MAC ids 54, 55
    SCOPED_TRACE(device);
    Open a(device, 0xC0000000);
    ASSERT_EQ(a.status, 0u);
    auto &ilvr = sim::nic::gigabit::StateOf(a.f()).ilvr;
    ilvr[kIlvrK1Config] = 0;
    a.f().StartRecording();
    EXPECT_EQ(ZylConfigureK1(a.handle, 1), 0u);
    auto writes = testbed::Writes(a.f().StopRecording());
    EXPECT_EQ(ilvr[kIlvrK1Config] & kK1Enable, kK1Enable);
    // Three is the least that proves the order: the flag taken, at least one write under it, and
    // the flag given back.
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes.front().offset, gb::kExtcnfCtrl);
    EXPECT_NE(writes.front().value & gb::kExtcnfSwFlag, 0u) << "taken before anything is written";
    EXPECT_EQ(writes.back().offset, gb::kExtcnfCtrl);
    // Just the flag bit is tested, as the register's other bits are not this test's concern.
    EXPECT_EQ(writes.back().value & gb::kExtcnfSwFlag, 0u) << "given back after";
  }
}

TEST(GigLinkLockLoss, TheFlagComesBackAfterTheStateRead) {
  Open a(0x1049, 0xC0000000);
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(a.handle->MacType, 50u);
  quon_hw *hw = a.hw();
  hw->phy.media_type = quon_media_type_copper;
  ZylLinkState state = {};
  state.Size = sizeof(state);
  // Both starting values are needed: with true alone, code that simply switched the flag on after
  // the read would pass as well.
  for (bool before : {true, false}) {
    for (uint32_t loopback : {0u, 1u}) {
      a.module()->loopback_mode = loopback;
      // The flag is set anew in each of the four combinations, so a wrong value left by one cannot
      // carry over into the next.
      quon_set_ilvr_lock_loss_workaround_pelk8lan(hw, before);
      ASSERT_EQ(ZylGetLinkState(a.handle, &state), 0u);
      EXPECT_EQ(quon_get_ilvr_lock_loss_workaround_pelk8lan(hw), before) << before << " " << loopback;
    }
  }
}

}  // namespace
