// The shared-flash client controllers' protected part, found by trial:
// the Shadow RAM committed with each candidate's erase opcodes until a
// cleared flash byte reads erased, against the model's part behind the
// protected interface (the pins do not reach it; only the commit writes it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/gigabit/corla_flash.h"
#include "giglink_open.h"
#include "platform/sim/board.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/nvm_flash.h"

namespace {

namespace gb = sim::nic::gigabit;
constexpr uint32_t kFlashLevel = 0xE0000000;  // with the shared code set up: the NVM kind is known
constexpr uint16_t kVorda = 0x108C;  // MAC id 30
constexpr uint32_t kEecd = 0x10;
constexpr uint32_t kEecdNvmValid = 1u << 8, kEecdCommit = 1u << 19;

std::string Board(uint32_t jedec, const std::string &more = "") {
  char line[64];
  snprintf(line, sizeof(line), "gigabit.nvm_flash = 0x%06X\n", jedec);
  return "gigabit.client_flash = 1\ngigabit.protected_flash = 1\n" + std::string(line) + more;
}

// Opens the adapter with its NVM already sized: that first look at the
// NVM may commit a checksum fix of its own, which is no trial.
struct Opened : giglink::Open {
  explicit Opened(uint32_t jedec, const std::string &more = "") : giglink::Open(kVorda, kFlashLevel, Board(jedec, more)) {
    uint32_t words = 0;
    if (status == 0) (void)ZylGetEepromSize(handle, &words);
  }
};

std::vector<uint8_t> &Array(sim::nic::Function &f) { return gb::NvmFlashOf(f)->array; }
uint16_t FlashWord(sim::nic::Function &f, uint32_t byte) {
  return (uint16_t)(Array(f)[byte] | Array(f)[byte + 1] << 8);
}

// Each part takes its own sector-erase opcode: the first candidate whose
// commit erased its bank names it, at the trial's fixed size.
TEST(GigTrialDetect, FindsThePartByTheOpcodesItTakes) {
  struct Case {
    uint32_t jedec;
    uint16_t id;
    uint32_t commits;  // trials run
    uint8_t sectorOpcode;
  } cases[] = {
      {0xBF2514, 0xBF86, 1, 0x20},
      {0x9D2014, 0x9D86, 2, 0xD7},
      {0x202014, 0x2086, 3, 0xDB},  // 256-byte steps
      {0xC22014, 0xBF86, 1, 0x20},  // a part with the common opcodes takes the first
  };
  for (const Case &c : cases) {
    Opened o(c.jedec);
    ASSERT_EQ(o.status, 0u);
    ASSERT_TRUE(_ZylCorlaIsFlashThroughHardware(o.handle));
    ASSERT_EQ(o.f().Peek(kEecd) & kEecdNvmValid, 0u) << "a blank part holds no valid NVM";
    const uint32_t before = gb::ShadowRamCommits(o.f());
    uint16_t id = 0;
    uint32_t size = 0;
    EXPECT_EQ(ZylGetFlashId(o.handle, &id), 0u) << std::hex << c.jedec;
    EXPECT_EQ(id, c.id) << std::hex << c.jedec;
    EXPECT_EQ(ZylGetFlashSize(o.handle, &size), 0u);
    EXPECT_EQ(size, 0x100000u);
    EXPECT_EQ(gb::ShadowRamCommits(o.f()) - before, c.commits) << std::hex << c.jedec;
    // The Shadow RAM holds the test image with the winning candidate's opcode.
    EXPECT_EQ(gb::EepromWord(gb::StateOf(o.f()).eeprom, 0x00), 0x8888);
    EXPECT_EQ(gb::EepromWord(gb::StateOf(o.f()).eeprom, 0x11), c.sectorOpcode << 8);
  }
}

// The commit that succeeds lands the test image in the bank it erased,
// which now holds a valid NVM; the other bank keeps its cleared byte.
TEST(GigTrialDetect, TheWinningCommitLandsTheImageInTheFlash) {
  Opened o(0x9D2014);
  ASSERT_EQ(o.status, 0u);
  uint16_t id = 0;
  ASSERT_EQ(ZylGetFlashId(o.handle, &id), 0u);
  ASSERT_EQ(id, 0x9D86);
  EXPECT_EQ(FlashWord(o.f(), 0), 0x8888);
  EXPECT_EQ(FlashWord(o.f(), 2 * 0x11), 0xD700);
  EXPECT_EQ(FlashWord(o.f(), 2 * 0x12), 0x7E14);
  EXPECT_EQ(Array(o.f())[0x46], 0xFF);
  EXPECT_EQ(Array(o.f())[0x1046], 0x00);
  EXPECT_NE(o.f().Peek(kEecd) & kEecdNvmValid, 0u);
  EXPECT_NE(o.handle->FlashInfo.Mapped, 0u);
}

// One trial on its own: right opcodes erase before programming; wrong ones
// leave the cleared bytes cleared, and the trial says the id is unknown.
TEST(GigTrialDetect, OneTrialCommitsWithTheOpcodesItIsGiven) {
  Opened o(0xBF2514);
  ASSERT_EQ(o.status, 0u);
  ASSERT_EQ(ZylCorlaMapAndIdFlash(o.handle), 0u);  // the window the trial reads through
  std::vector<uint8_t> &flash = Array(o.f());
  flash[0x46] = flash[0x1046] = 0;
  EXPECT_EQ(_ZylCorlaFillAndCommitShadowRam(o.handle, 0xC7, 0xD7, 4096, 1), 0x086A200Eu);
  EXPECT_EQ(o.f().Peek(0x103C), 1u << 18 | 1u << 16 | 0xD7u << 8 | 0xC7u);
  EXPECT_EQ(flash[0x46], 0x00);
  EXPECT_EQ(flash[0x1046], 0x00);
  EXPECT_EQ(_ZylCorlaFillAndCommitShadowRam(o.handle, 0x60, 0x20, 4096, 0), 0u);
  EXPECT_EQ(flash[0x46], 0xFF);
  EXPECT_EQ(gb::EepromWord(gb::StateOf(o.f()).eeprom, 0x12), 0x7E14);
  EXPECT_EQ(gb::EepromWord(gb::StateOf(o.f()).eeprom, 0x4A), 0x6000);
}

// A part that takes none of the candidates' opcodes is no part the trial
// knows: the mapping still succeeds and keeps an empty window, so the slots
// find no flash and run no second trial.
TEST(GigTrialDetect, APartThatTakesNoCandidateIsUnknown) {
  Opened o(0x1F2514);
  ASSERT_EQ(o.status, 0u);
  const uint32_t before = gb::ShadowRamCommits(o.f());
  EXPECT_EQ(ZylCorlaMapAndIdFlash(o.handle), 0u);
  EXPECT_EQ(gb::ShadowRamCommits(o.f()) - before, 3u);
  uint16_t id = 0;
  uint32_t size = 1;
  EXPECT_EQ(ZylGetFlashId(o.handle, &id), 0xC86A200Du);
  EXPECT_EQ(id, 0xFFFF);
  (void)ZylGetFlashSize(o.handle, &size);
  EXPECT_EQ(size, 0u);
  EXPECT_NE(o.handle->FlashInfo.Mapped, 0u);
  EXPECT_EQ(gb::ShadowRamCommits(o.f()) - before, 3u) << "the later slots rewrote the Shadow RAM";
}

// A commit that never ends is reported as a time-out after a bounded wait,
// and no further trial is started on the hung controller.
TEST(GigTrialDetect, ACommitThatNeverEndsTimesOut) {
  Opened o(0xBF2514, "fault.gigabit.commit_stuck = 1\n");
  ASSERT_EQ(o.status, 0u);
  o.f().ClearBits(kEecd, kEecdCommit);  // the NVM's own fix hung first; the trial's is the one tested
  const uint32_t before = gb::ShadowRamCommits(o.f());
  const uint64_t start = sim::NowNanoseconds();
  EXPECT_EQ(ZylCorlaMapAndIdFlash(o.handle), 0u) << "the time-out is the identification's, not the mapping's";
  EXPECT_EQ(gb::ShadowRamCommits(o.f()) - before, 1u);
  EXPECT_LT(sim::NowNanoseconds() - start, 30'000'000'000ull);
  EXPECT_EQ(o.handle->FlashInfo.FlashId, 0xFFFF);
  EXPECT_EQ(o.handle->FlashInfo.FlashSize, 0u);
}

// With a valid NVM the part is named by the opcodes the NVM configured:
// no trial.
TEST(GigTrialDetect, AValidNvmNamesThePartWithoutATrial) {
  Opened o(0xBF2514);
  ASSERT_EQ(o.status, 0u);
  o.f().SetBits(kEecd, kEecdNvmValid);
  o.f().Poke(0x103C, 0xD7C7);
  const uint32_t before = gb::ShadowRamCommits(o.f());
  uint16_t id = 0;
  EXPECT_EQ(ZylGetFlashId(o.handle, &id), 0u);
  EXPECT_EQ(id, 0x9D86);
  EXPECT_EQ(gb::ShadowRamCommits(o.f()), before);
}

}  // namespace

namespace {

// Shared flash that is not behind the protected interface and does not
// answer on the pins: its part is read from the opcode register, with no
// trial, and the whole configured size is the flash's.
TEST(GigTrialDetect, SharedFlashOutsideTheProtectedInterfaceTakesItsPartFromFlop) {
  Opened o(0xBF2514);
  ASSERT_EQ(o.status, 0u);
  o.f().ClearBits(kEecd, 1u << 25);
  o.f().Poke(0x103C, 0x2060);
  const uint32_t before = gb::ShadowRamCommits(o.f());
  EXPECT_EQ(ZylCorlaMapAndIdFlash(o.handle), 0u);
  EXPECT_EQ(o.handle->FlashInfo.FlashId, 0xBF00);
  EXPECT_EQ(o.handle->FlashInfo.PartSize, 0x80000u);
  EXPECT_EQ(o.handle->FlashInfo.FlashSize, 0x80000u);
  EXPECT_EQ(gb::ShadowRamCommits(o.f()), before);
}

}  // namespace
