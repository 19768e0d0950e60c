// The third and fourth 10-gigabit generations opened through the
// configuration window map no register window, so the flash behind it has
// no address: the module must not take one in host memory for it (its
// offset in the register BAR added to nothing). The fourth generation's
// flash software interface needs no window: its flash calls work there as
// through the memory window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "low_memory.h"
#include "src/efi/zylos.h"
#include "unit_states.h"
#include "zyltest_session.h"

namespace {

using unitstates::Hex;

// Below this no device's BAR is: the flash offsets (0x20000, 0x40000) of
// a window of address 0 fall here.
constexpr uint64_t kLowMemory = 0x100000;
constexpr uint64_t kLowPorts = 0x1000;
constexpr uint32_t kWindow = 0x1;
constexpr ZYL_STATUS kFlashMissing = 0xC86A200D;
constexpr uint32_t kAt = 0x100;
constexpr uint16_t kWord = 0x1234;

struct Generation {
  const char *device;
  const char *board;       // extra board lines
  bool softwareInterface;  // reaches its flash without the window
};
const Generation kGenerations[] = {
    {"1528", "", false},
    {"1563", "", true},
    {"1563", "tengig.flash_software_writes = no\n", false},
};
// Every level that asks for the flash.
const uint32_t kLevels[] = {0x40000000u, 0x60000000u, 0xE0000000u, 0xF8000000u};

std::string Answer(ZYL_STATUS status, const std::string &value = "") {
  if (status == 0) return "ok" + (value.empty() ? "" : " " + value);
  const char *text = ZylGetStatusText(status);
  return "error " + Hex(status) + " " + (text != nullptr ? text : "(no text for this status)");
}

struct Opened {
  bool opened = false;
  std::string address;          // the flash address call
  uint64_t physical = 0, mapped = 0;  // the information's addresses
  std::vector<std::string> calls;     // the other flash calls, in order
  std::vector<lowmemory::BusReach> bus;
  std::vector<uint64_t> low;
};

// The flash calls: identity, information (its addresses apart), size, a
// word read, a word written and read back, a verify of it, the first byte.
std::vector<std::string> FlashCalls(ZYL_ADAPTER *a, Opened &r) {
  std::vector<std::string> calls;
  uint16_t id = 0;
  ZYL_STATUS status = ZylGetFlashId(a, &id);
  calls.push_back("id " + Answer(status, Hex(id)));
  ZylFlashInfo info{};
  status = ZylGetFlashInfo(a, &info);
  calls.push_back("info " + Answer(status, Hex(info.FlashId) + " " + Hex(info.FlashSize) + " " + Hex(info.PartSize)));
  r.physical = info.Physical;
  r.mapped = info.Mapped;
  uint32_t size = 0;
  status = ZylGetFlashSize(a, &size);
  calls.push_back("size " + Answer(status, Hex(size)));
  uint16_t word = 0;
  status = ZylReadFlash16(a, kAt, &word);
  calls.push_back("read " + Answer(status, Hex(word)));
  calls.push_back("enable " + Answer(ZylEnableFlashWrites(a)));
  calls.push_back("write " + Answer(ZylWriteFlash16(a, kAt, kWord)));
  calls.push_back("disable " + Answer(ZylDisableFlashWrites(a)));
  word = 0;
  status = ZylReadFlash16(a, kAt, &word);
  calls.push_back("read back " + Answer(status, Hex(word)));
  uint32_t failed = 0;
  const uint8_t bytes[2] = {(uint8_t)kWord, (uint8_t)(kWord >> 8)};
  calls.push_back("verify " + Answer(ZylVerifyFlash(a, kAt, bytes, sizeof bytes, &failed, nullptr)));
  uint8_t first = 0;
  status = ZylReadFlash8(a, 0, &first);
  calls.push_back("byte " + Answer(status, Hex(first)));
  return calls;
}

// One open, the flash calls and the release, with what they reached below
// the BARs, from the open on.
Opened RunOpen(const Generation &g, uint32_t flags) {
  zyltest_run::DriverBoard board(std::string("nic.0 = 3:0.0 8086 ") + g.device + "\n" + g.board, {});
  Opened r;
  lowmemory::BusRecorder bus(kLowMemory, kLowPorts);
  EXPECT_EQ(board.Run("open 3:0.0 " + Hex(flags)), 0u);
  ZYL_ADAPTER *a = board.Adapter();
  if (a == nullptr) return r;
  r.opened = true;
  {
    lowmemory::Recorder memory(kLowMemory);
    uint64_t mapped = 0, physical = 0;
    ZYL_STATUS status = ZylGetFlashAddress(a, &mapped, &physical);
    r.address = Answer(status, Hex((uint32_t)mapped) + " " + Hex((uint32_t)physical));
    r.calls = FlashCalls(a, r);
    EXPECT_EQ(board.Run("release"), 0u);
  }
  r.low = lowmemory::Reached();
  r.bus = lowmemory::TakeBusReached();
  return r;
}

void ExpectNothingLow(const Opened &r) {
  EXPECT_EQ(r.low, std::vector<uint64_t>{}) << "adapter memory reached below the BARs";
  for (int kind = 0; kind < lowmemory::kBusKinds; ++kind)
    EXPECT_EQ(r.bus[kind].count, 0u) << "bus kind " << kind << " reached " << Hex((uint32_t)r.bus[kind].low);
}

// Through the configuration window the flash has no address: the address
// call refuses, the information gives none, nothing below the BARs is
// reached; every other flash call answers as through the memory window
// where the software interface serves, and otherwise as there or refused
// with a status that has a text.
TEST(TenFlashWindow, NoFlashAddressWithoutTheRegisterWindow) {
  for (const Generation &g : kGenerations) {
    for (uint32_t level : kLevels) {
      SCOPED_TRACE(std::string(g.device) + " " + g.board + " at " + Hex(level | kWindow));
      const Opened memory = RunOpen(g, level);
      const Opened window = RunOpen(g, level | kWindow);
      ASSERT_TRUE(memory.opened && window.opened);
      EXPECT_EQ(unitstates::Faults(), "");
      ExpectNothingLow(memory);
      ExpectNothingLow(window);
      EXPECT_EQ(window.address, "error " + Hex(kFlashMissing) + " Flash does not exist");
      EXPECT_EQ(window.physical, 0u) << "the flash's physical address through the window";
      EXPECT_EQ(window.mapped, 0u) << "the flash's mapped address through the window";
      // Through the memory window an address, where there is one, is in the BAR.
      if (memory.physical != 0) EXPECT_GE(memory.physical, kLowMemory);
      ASSERT_EQ(window.calls.size(), memory.calls.size());
      for (size_t i = 0; i < window.calls.size(); ++i) {
        const std::string &at = window.calls[i];
        if (g.softwareInterface) {
          EXPECT_EQ(at, memory.calls[i]);
          continue;
        }
        const bool refusedWithText =
            at.find(" error ") != std::string::npos && at.find("(no text for this status)") == std::string::npos;
        EXPECT_TRUE(at == memory.calls[i] || refusedWithText) << at << " (memory window: " << memory.calls[i] << ")";
      }
    }
  }
}

}  // namespace
