// Through the PCI configuration window no register BAR is mapped, and the
// register BAR's physical address is not known either: the flash that
// lives in that BAR has no address then. The adapter must not take an
// address in host memory for it (the BAR's offset added to nothing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/efi/zylos.h"
#include "low_memory.h"
#include "unit_states.h"
#include "zyltest_session.h"

namespace {

using unitstates::Hex;

// Adapter memory reached in the first megabyte, where no device's BAR is.
constexpr uint64_t kLowLimit = 0x100000;

// A part of 2 MiB in the register BAR from 0x20000 on the generations
// whose flash can sit there.
const std::string kFlashInBar = "gigabit.nvm_flash = 0xEF4015\ngigabit.flash_in_bar = 1\n";
constexpr uint32_t kWindow = 0x00000001;
constexpr uint32_t kAt = 0x100;
constexpr uint16_t kWord = 0x1234;

// What the module makes of the flash: its own, none (information says
// so), or a flash of the controller's alone (no flash slots, information
// as the layer gives it).
enum class Flash { Used, None, Controllers };
struct Generation {
  const char *ids;
  Flash flash;
  bool softwareInterface;  // reaches its flash without the window once identified
};
const Generation kGenerations[] = {
    {"8086 150e", Flash::Used, false}, {"8086 1521", Flash::Used, false}, {"8086 1f40", Flash::None, false},
    {"8086 1533", Flash::Used, true},  {"8086 1532", Flash::Controllers, false},
};
// Every open level that asks for the flash.
const uint32_t kLevels[] = {0x40000000u, 0x60000000u, 0xE0000000u, 0xF8000000u};

std::string Answer(ZYL_STATUS status, const std::string &value = "") {
  if (status == 0) return "ok" + (value.empty() ? "" : " " + value);
  const char *text = ZylGetStatusText(status);
  return "error " + Hex(status) + " " + (text != nullptr ? text : "(no text for this status)");
}

// The flash calls, in order: identity, a word read, a word written and
// read back, a verify of it, and the whole part's first byte.
struct Call {
  const char *name;
  std::string answer;
};
std::vector<Call> FlashCalls(ZYL_ADAPTER *a) {
  std::vector<Call> calls;
  ZylFlashInfo info{};
  ZYL_STATUS status = ZylGetFlashInfo(a, &info);
  calls.push_back({"info", Answer(status, Hex(info.FlashId) + " " + Hex(info.FlashSize))});
  uint16_t word = 0;
  status = ZylReadFlash16(a, kAt, &word);
  calls.push_back({"read", Answer(status, Hex(word))});
  calls.push_back({"enable", Answer(ZylEnableFlashWrites(a))});
  calls.push_back({"write", Answer(ZylWriteFlash16(a, kAt, kWord))});
  calls.push_back({"disable", Answer(ZylDisableFlashWrites(a))});
  word = 0;
  status = ZylReadFlash16(a, kAt, &word);
  calls.push_back({"read back", Answer(status, Hex(word))});
  uint32_t failed = 0;
  const uint8_t bytes[2] = {(uint8_t)kWord, (uint8_t)(kWord >> 8)};
  calls.push_back({"verify", Answer(ZylVerifyFlash(a, kAt, bytes, sizeof bytes, &failed, nullptr))});
  uint8_t first = 0;
  status = ZylReadFlash8(a, 0, &first);
  calls.push_back({"byte", Answer(status, Hex(first))});
  return calls;
}

// One open of a generation with the flash in its register BAR, its flash
// calls and the release; the low memory they reached is left in lowmemory::Reached().
std::vector<Call> RunOpen(const Generation &g, uint32_t level) {
  zyltest_run::DriverBoard board(std::string("nic.0 = 3:0.0 ") + g.ids + "\n" + kFlashInBar, {});
  EXPECT_EQ(board.Run("open 3:0.0 " + Hex(level)), 0u);
  if (board.Adapter() == nullptr) return {};
  // After the open, which installs the access functions; the flash is
  // found on its first use.
  lowmemory::Recorder recorder(kLowLimit);
  std::vector<Call> calls = FlashCalls(board.Adapter());
  EXPECT_EQ(board.Run("release"), 0u);
  return calls;
}

// Through the memory window the flash in the register BAR is the
// adapter's: read, written, read back and verified; the generations whose
// flash the module does not use refuse.
TEST(GigabitFlashThroughTheWindow, FlashInTheRegisterBarWorksThroughTheMemoryWindow) {
  for (const Generation &g : kGenerations) {
    for (uint32_t level : kLevels) {
      SCOPED_TRACE(std::string(g.ids) + " at " + Hex(level));
      std::vector<Call> calls = RunOpen(g, level);
      ASSERT_EQ(calls.size(), 8u);
      EXPECT_EQ(lowmemory::Reached(), std::vector<uint64_t>{}) << "host memory reached";
      EXPECT_EQ(unitstates::Faults(), "");
      if (g.flash == Flash::None) EXPECT_EQ(calls[0].answer, "error " + Hex(0xC86A200D) + " Flash does not exist");
      if (g.flash != Flash::Used) {
        // The flash slots are empty.
        for (size_t i : {1, 3, 5, 6, 7}) EXPECT_EQ(calls[i].answer, "error " + Hex(0xC86A0003) + " Not Implemented");
        continue;
      }
      EXPECT_EQ(calls[0].answer.substr(0, 2), "ok") << calls[0].answer;
      EXPECT_EQ(calls[1].answer, "ok " + Hex(0xFFFF)) << "a blank part";
      EXPECT_EQ(calls[3].answer, "ok");
      EXPECT_EQ(calls[5].answer, "ok " + Hex(kWord)) << "read back";
      EXPECT_EQ(calls[6].answer, "ok") << "verify";
      EXPECT_EQ(calls[7].answer, "ok " + Hex(0xFF));
    }
  }
}

// The flash calls through the configuration window, on the generations
// whose flash sits in the register BAR, at each level that identifies the
// flash: they reach no host memory, and each answers as through the
// memory window or refuses with a status that has a text.
TEST(GigabitFlashThroughTheWindow, ReachesNoHostMemory) {
  for (const Generation &g : kGenerations) {
    for (uint32_t level : kLevels) {
      SCOPED_TRACE(std::string(g.ids) + " at " + Hex(level | kWindow));
      const std::vector<Call> memory = RunOpen(g, level);
      const std::vector<Call> window = RunOpen(g, level | kWindow);
      EXPECT_EQ(lowmemory::Reached(), std::vector<uint64_t>{}) << "host memory reached";
      EXPECT_EQ(unitstates::Faults(), "");
      ASSERT_EQ(window.size(), memory.size());
      for (size_t i = 0; i < window.size(); ++i) {
        const std::string &at = window[i].answer;
        const bool asMemory = at == memory[i].answer;
        const bool refusedWithText =
            at.rfind("error ", 0) == 0 && at.find("(no text for this status)") == std::string::npos;
        // Sabro's software interface needs no window: its flash still works.
        if (g.softwareInterface)
          EXPECT_TRUE(asMemory) << window[i].name << ": " << at << " (memory: " << memory[i].answer << ")";
        EXPECT_TRUE(asMemory || refusedWithText)
            << window[i].name << ": " << at << " (through the memory window: " << memory[i].answer << ")";
      }
    }
  }
}

}  // namespace
