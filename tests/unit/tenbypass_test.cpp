// The bypass controller's exchange on the bypass boards' pins: the
// controller model answers the command's page, latches writes at the stop
// and serves its EEPROM; page-0 writes are confirmed by reading back.
#include <gtest/gtest.h>

#include "adapters/tengig/shared/zorb_bypass.h"
#include "platform/sim/nic/tengig/bypass.h"
#include "ten_fixture.h"

namespace {

using sim::nic::tengig::BypassOf;

struct BypassBoard {
  const char *name;
  const char *device;
};
const BypassBoard kBoards[] = {{"hamli", "155d"}, {"bolsk", "155c"}};
constexpr uint8_t kBypassBus = 10;
constexpr int kBypassNic = 7;

class TenBypass : public tentest::Board, public ::testing::WithParamInterface<BypassBoard> {
 protected:
  explicit TenBypass(const std::string &more = "")
      : Board(std::string("nic.7 = a:0.0 8086 ") + GetParam().device + "\n" + more) {}
  void SetUp() override {
    hw_ = ZylZorbHw(Open(kBypassBus));
    ASSERT_NE(hw_, nullptr);
    ASSERT_NE(BypassOf(F()), nullptr);
  }
  sim::nic::Function &F() { return Model(kBypassNic); }
  std::vector<uint32_t> &Commands() { return BypassOf(F())->commands; }
  zorb_hw *hw_ = nullptr;
};

TEST_P(TenBypass, ExchangeAnswersThePageAndKeepsOtherPins) {
  F().Poke(0x20, 1u << 3);  // an unrelated pin
  uint32_t status = 0xFFFFFFFF;
  uint64_t start = F().NowNs();
  ASSERT_EQ(zorb_bypass_rw(hw_, 0x40000000, &status), 0);
  uint64_t took = F().NowNs() - start;
  EXPECT_GE(took, 130'000'000u);
  EXPECT_LE(took, 140'000'000u);
  EXPECT_EQ(status, 0x40000000u);  // page 1 reads 0; the page bits come from the command
  ASSERT_EQ(zorb_bypass_rw(hw_, 0x00000000, &status), 0);
  EXPECT_EQ(status, 0x00000004u);
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{0x40000000, 0x00000000}));
  EXPECT_TRUE(F().Peek(0x20) & (1u << 3));
  EXPECT_EQ(zorb_bypass_rw(hw_, 0, nullptr), ZORB_ERR_PARAM);
}

TEST_P(TenBypass, SetsPagesAndConfirmsPage0Writes) {
  // Page 0: read, write, one confirming read.
  ASSERT_EQ(zorb_bypass_set(hw_, 0x00000000, 0x00000070, 0x00000030), 0);
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{0x00000000, 0x20000034, 0x00000000}));
  EXPECT_EQ(BypassOf(F())->page[0], 0x00000034u);
  // Page 1: read and write, no confirmation.
  Commands().clear();
  ASSERT_EQ(zorb_bypass_set(hw_, 0x40000000, 0xFF, 0x12), 0);
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{0x40000000, 0x60000012}));
  EXPECT_EQ(BypassOf(F())->page[1], 0x00000012u);
}

TEST_P(TenBypass, ReadsAnEepromByte) {
  uint8_t byte = 0;
  ASSERT_EQ(zorb_bypass_rd_eep(hw_, 0x2A, &byte), 0);
  EXPECT_EQ(byte, 0x2A ^ 0x5A);
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{0xA0002A00, 0x80002A00}));
  EXPECT_EQ(zorb_bypass_rd_eep(hw_, 0x2A, nullptr), ZORB_ERR_INVALID_ARGUMENT);
}
INSTANTIATE_TEST_SUITE_P(Boards, TenBypass, ::testing::ValuesIn(kBoards),
                         [](const auto &p) { return std::string(p.param.name); });

class TenBypassUnconfirmed : public TenBypass {
 protected:
  TenBypassUnconfirmed() : TenBypass("fault.tengig.bypass_unconfirmed = yes\n") {}
};
TEST_P(TenBypassUnconfirmed, Page0WriteGivesUpAfterEightExchanges) {
  EXPECT_EQ(zorb_bypass_set(hw_, 0x00000000, 0x70, 0x30), ZORB_ERR_BYPASS);
  EXPECT_EQ(Commands().size(), 8u);
}
INSTANTIATE_TEST_SUITE_P(Boards, TenBypassUnconfirmed, ::testing::ValuesIn(kBoards),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(TenBypassConfirm, StatusAnswersCommand) {
  struct Case {
    uint32_t command, status;
    bool valid;
  } cases[] = {
      {0x20000110, 0x00000114, true},   {0x20000110, 0x00000110, false},  // state bits 3:2 clear
      {0x20000110, 0x00010114, false},  {0x20000110, 0x40000114, false},  // field differs; page differs
      {0x20000110, 0x0000011C, true},   {0x60001234, 0x44001234, true},   // page 1 ignores bits 28:26
      {0x60001234, 0x40001235, false},  {0xA0002A00, 0x80002A77, true},   // page 2 always
  };
  for (const Case &c : cases)
    EXPECT_EQ(zorb_bypass_valid_rd_generic(c.command, c.status), c.valid) << std::hex << c.command << " " << c.status;
}

class TenBypassGorsi : public tentest::Board {};
TEST_F(TenBypassGorsi, OtherGenerationsRefuse) {
  zorb_hw *hw = ZylZorbHw(Open(tentest::kGenerations[0]));
  ASSERT_NE(hw, nullptr);
  uint32_t status = 0;
  uint8_t byte = 0;
  // Gorsi has no bypass operations at all; the exchange itself refuses it.
  EXPECT_EQ(zorb_bypass_rw_generic(hw, 0, &status), ZORB_ERR_DEVICE_NOT_SUPPORTED);
  EXPECT_EQ(zorb_bypass_set_generic(hw, 0, 0, 0), ZORB_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(zorb_bypass_rd_eep_generic(hw, 0, &byte), ZORB_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(zorb_bypass_valid_rd(hw, 0, 0), 0xFF);
}

}  // namespace

namespace {

// The bypass board's adapter: its slots on function 0, the pins recorded on
// function 1.
class TenBypassAdapter : public TenBypass {
 protected:
  ZYL_ADAPTER *A() { return open_.front(); }
  ZylAdapterFunctionTable &Ops() { return A()->Operations; }
  uint32_t &Control() { return BypassOf(F())->page[0]; }
};

TEST_P(TenBypassAdapter, EventActionsAndWatchdog) {
  ASSERT_NE(Ops().SetBypassMode, nullptr);
  ASSERT_EQ(Ops().SetBypassMode(A(), 3, 2), 0u);
  EXPECT_EQ(Commands()[1], 0x20000204u);  // mask 0x300, value 0x200 over the 0x4 it read
  EXPECT_EQ(Ops().SetBypassMode(A(), 6, 1), 1u);
  EXPECT_EQ(Ops().SetBypassMode(A(), 0, 5), 1u);
  EXPECT_EQ(Commands().size(), 3u);  // the refusals sent nothing
  ASSERT_EQ(Ops().SetBypassWatchdogTimeout(A(), 4), 0u);
  EXPECT_EQ(Ops().SetBypassWatchdogTimeout(A(), 8), 1u);
  ASSERT_EQ(Ops().EnableBypassWatchdog(A(), 1), 0u);

  Control() = 0x47030 | 0x4;
  uint32_t mode = 99;
  const uint32_t expected[] = {0, 3, 4, 4, 4, 3};
  for (uint32_t event = 0; event < 6; ++event) {
    ASSERT_EQ(Ops().GetBypassMode(A(), event, &mode), 0u);
    EXPECT_EQ(mode, expected[event]) << event;
  }
  EXPECT_EQ(Ops().GetBypassMode(A(), 6, &mode), 1u);
  uint8_t enabled = 0;
  uint32_t code = 0;
  ASSERT_EQ(Ops().GetBypassWatchdogStatus(A(), &enabled, &code), 0u);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(code, 4u);
  // Function 0 records no pins.
  EXPECT_EQ(A()->Bypass.Present, 0);
}

// A log at base 0x10: entries 0-2 valid, entry 43 the last one.
void WriteEntry(sim::nic::tengig::BypassState &b, uint32_t base, uint32_t t, uint32_t word) {
  for (uint32_t i = 0; i < 4; ++i) b.eeprom[(uint8_t)(base + 5 * t + i)] = (uint8_t)(word >> (8 * i));
}

TEST_P(TenBypassAdapter, ClearingTheLogWalksBackAndClearsOldestFirst) {
  auto &b = *BypassOf(F());
  const uint32_t base = 0x10;
  b.eeprom[1] = base;
  for (uint32_t t = 0; t < 44; ++t) WriteEntry(b, base, t, 0);
  WriteEntry(b, base, 1, 0x0C000001);  // valid, with bit 27
  WriteEntry(b, base, 0, 0x04000002);  // valid
  WriteEntry(b, base, 43, 0x04000003);
  WriteEntry(b, base, 42, 0x00000004);  // not valid: the walk ends here
  b.logIndex = 0;
  // Index 0 walks on to 43: entries 0 and 43 are collected, 42 ends it.
  ASSERT_EQ(Ops().ClearBypassLog(A()), 0u);
  std::vector<uint32_t> writes;
  for (uint32_t c : Commands())
    if ((c & 0xFFFF0000) == 0xA0010000) writes.push_back(c);
  uint32_t a43 = base + 5 * 43, a0 = base;
  EXPECT_EQ(writes, (std::vector<uint32_t>{0xA0010000 | (((a43 + 3) << 8) & 0xFF00) | 0x04,
                                           0xA0010000 | (((a0 + 3) << 8) & 0xFF00) | 0x04}));

  // A newest entry that is not valid collects nothing and writes nothing.
  Commands().clear();
  b.logIndex = 42;
  ASSERT_EQ(Ops().ClearBypassLog(A()), 0u);
  for (uint32_t c : Commands()) EXPECT_NE(c & 0xFFFF0000, 0xA0010000u);
}
INSTANTIATE_TEST_SUITE_P(Boards, TenBypassAdapter, ::testing::ValuesIn(kBoards),
                         [](const auto &p) { return std::string(p.param.name); });

class TenBypassSecondFunction : public tentest::Board {
 protected:
  TenBypassSecondFunction() : Board("nic.7 = a:0.1 8086 155d\n") {}
};
TEST_F(TenBypassSecondFunction, RecordsThePinsButGetsNoSlots) {
  ZylDeviceLocation location = adaptertest::PciIo(10, 0, 1);
  ZYL_ADAPTER *a = nullptr;
  ASSERT_EQ(ZylInitializeAdapter(&location, nullptr, &a, tentest::kEepromAccess), 0u);
  open_.push_back(a);
  EXPECT_EQ(a->Bypass.Present, 1);
  EXPECT_EQ(a->Bypass.Pins[1].DataMask, 0x80u);
  EXPECT_EQ(a->Bypass.Pins[1].DirectionMask, 0x8000u);
  EXPECT_EQ(a->Operations.SetBypassMode, nullptr);
}

}  // namespace
