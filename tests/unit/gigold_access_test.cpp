// Paged PHY registers, the page-800 window, the mailbox wait and the
// second window against the model.
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "gigold_fixture.h"
#include "gigold_trace.h"

namespace {

using gigold::Server;
namespace gb = sim::nic::gigabit;

using gigold::Frames;
using gigold::MdicWrites;

// A server adapter with an m88 PHY of `id` reached through the module's PHY slots.
void UsePhy(Server &s, uint32_t type, uint32_t id) {
  // The type and id set here are only the module's view of the PHY. The PHY that answers on the
  // model's bus comes from the board text, so phy_id = 0 can silence the bus while these fields
  // still describe a PHY.
  quon_hw *hw = s.a.hw();
  hw->phy.addr = 1;
  hw->phy.type = type;
  hw->phy.id = id;
  hw->phy.ops.read_reg = quon_read_phy_reg_m88;
  hw->phy.ops.write_reg = quon_write_phy_reg_m88;
  s.h()->Operations.ReadPhyRegister16 = _ZylCorlaReadPhyRegister16;
  s.h()->Operations.WritePhyRegister16 = _ZylCorlaWritePhyRegister16;
}

TEST(GigoldPagedPhy, PageRegisterSavedAndRestored) {
  Server s(kZylCorlaMacYamsiB);
  UsePhy(s, 2, 0x01410C90);
  // Page 7 is selected beforehand so that the closing frame {0x16, 7} proves the old page was
  // saved and put back, not just reset to 0.
  ASSERT_EQ(ZylWritePhyRegister16(s.h(), 0x16, 0x0007), 0u);
  s.f().StartRecording();
  ASSERT_EQ(ZylWritePhyRegister16Ex(s.h(), 3, 5, 0x1234), 0u);
  EXPECT_EQ(MdicWrites(s.f().StopRecording()), (Frames{{0x16, 3}, {5, 0x1234}, {0x16, 7}}));
  uint16_t value = 0;
  ASSERT_EQ(ZylReadPhyRegister16Ex(s.h(), 3, 5, &value), 0u);
  EXPECT_EQ(value, 0x1234);
  // Registers 29-31 use the other page register; 32 and up are refused untouched.
  s.f().StartRecording();
  ASSERT_EQ(ZylWritePhyRegister16Ex(s.h(), 0x45, 30, 1), 0u);
  // For register 30 the page goes to 0x1D instead of 0x16, and 0x45 arrives as 0x05: bit 6 of the
  // page number is dropped.
  EXPECT_EQ(MdicWrites(s.f().StopRecording()).front(), (std::pair<uint32_t, uint32_t>{0x1D, 0x05}));
  s.f().StartRecording();
  EXPECT_EQ(ZylReadPhyRegister16Ex(s.h(), 5, 32, &value), 1u);
  // The refusal has to come before the page select; otherwise a rejected read could leave the PHY
  // on another page.
  EXPECT_TRUE(MdicWrites(s.f().StopRecording()).empty());
}

TEST(GigoldPagedPhy, Page800WindowOfTheChipsetPhy) {
  Server s(kZylCorlaMacYamsiB);
  UsePhy(s, 8, 0x01410CB1);
  s.a.hw()->phy.ops.acquire = nullptr;
  s.f().StartRecording();
  ASSERT_EQ(ZylWritePhyRegister16Ex(s.h(), 801, 0x12, 0xBEEF), 0u);
  Frames frames = MdicWrites(s.f().StopRecording());
  // Register 31 takes the page number shifted left by five: 801 << 5 = 0x6420, and 0x6020 is page
  // 769. The access goes through page 769, then on page 801 writes the register number to 17 and
  // the data to 18, and returns to 769.
  ASSERT_EQ(frames.size(), 8u);
  EXPECT_EQ(frames[0], (std::pair<uint32_t, uint32_t>{31, 0x6020}));
  EXPECT_EQ(frames[3], (std::pair<uint32_t, uint32_t>{31, 0x6420}));
  EXPECT_EQ(frames[4], (std::pair<uint32_t, uint32_t>{17, 0x12}));
  EXPECT_EQ(frames[5], (std::pair<uint32_t, uint32_t>{18, 0xBEEF}));
  EXPECT_EQ(frames[6], (std::pair<uint32_t, uint32_t>{31, 0x6020}));
}

TEST(GigoldPagedPhy, Page800StopsAtAFailedPageSelect) {
  // No PHY answers on the bus: the first frame fails and nothing follows it.
  Server s(kZylCorlaMacYamsiB, 0x10C9, "gigabit.phy_id = 0\n");
  UsePhy(s, 8, 0x01410CB1);
  s.a.hw()->phy.ops.acquire = nullptr;
  s.f().StartRecording();
  EXPECT_EQ(ZylWritePhyRegister16Ex(s.h(), 800, 0x12, 0xBEEF), (ZYL_STATUS)QUON_ERR_PHY)
      << "the failing step's own status comes back";
  // A full access makes eight frames; here the access ends after the first.
  EXPECT_EQ(MdicWrites(s.f().StopRecording()).size(), 1u);
  uint16_t value = 0;
  EXPECT_EQ(ZylReadPhyRegister16Ex(s.h(), 801, 0x12, &value), (ZYL_STATUS)QUON_ERR_PHY);
}

TEST(GigoldMailbox, ReadWaitsAboutASecondForTheFunctionsBit) {
  Server s(kZylCorlaMacYamsiB);
  struct {
    uint16_t function, length;
    uint32_t words[4];
  } message = {3, 4, {}};
  uint64_t start = gigtest::NowUs();
  // Nothing in this test sets the bit for function 3, so the call must run into its timeout.
  EXPECT_NE(ZylReadMailbox(s.h(), &message), 0u);
  uint64_t waited = gigtest::NowUs() - start;
  EXPECT_GE(waited, 1'000'000u);
  EXPECT_LT(waited, 1'200'000u);
}

TEST(GigoldSecondWindow, SizeByMacIdAndNoWindowNoAccess) {
  Server s(kZylCorlaMacYamsiB);
  EXPECT_EQ(ZylGetSecondaryWindowSize(s.h()), 0x4000u);
  s.h()->SecondaryBase = 0;
  // The marker 0x55 shows that a refused read leaves the caller's variable alone.
  uint32_t value = 0x55;
  EXPECT_EQ(ZylReadSecondaryWindow32(s.h(), 3, &value), 0xC86A0005u) << "Feature not enabled in HW";
  EXPECT_EQ(ZylWriteSecondaryWindow32(s.h(), 3, 1), 0xC86A0005u);
  EXPECT_EQ(value, 0x55u);
  s.h()->MacType = kZylCorlaMacTobriA;
  EXPECT_EQ(ZylGetSecondaryWindowSize(s.h()), 0u);
}

}  // namespace
