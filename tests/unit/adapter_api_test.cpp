// The generic adapter API's members that do more than dispatch: generic
// fallbacks, reset delays, event callbacks, argument checks against other
// slots, the PCI command register and the operating-system utilities.
#include <string>
#include <vector>

#include "adapter_fixture.h"

using adaptertest::Board;
using adaptertest::kHandleInvalid;
using adaptertest::kNotImplemented;
using adaptertest::Plain;

namespace {

// The status that fake slots return when a test needs a module to fail; the tests then look for it
// unchanged in the public call's result.
constexpr uint32_t kHardwareFailure = 0xC86A2019u;

// An adapter record in the handle table with empty slots.
class AdapterApi : public ::testing::Test {
 protected:
  // A fatal assertion here makes the test framework skip the test body, so no test runs on a
  // record that was not allocated. The statics outlive each fixture object and are reset here so
  // that one test's values don't leak into the next.
  void SetUp() override {
    ZylDeviceLocation location = Plain(3, 0, 2);
    ASSERT_EQ(_ZylAllocateAdapter(&location, &adapter_), 0u);
    leds.clear();
    answer = 0;
  }
  void TearDown() override { _ZylFreeAdapter(adapter_); }
  uint64_t NowMs() const { return sim::NowNanoseconds() / 1000000; }

  // As a member, the board is built before SetUp and destroyed after TearDown, so it outlives the
  // adapter record.
  Board board_;
  ZYL_ADAPTER *adapter_ = nullptr;

 public:
  // Operation slots are plain function pointers, so the fakes put into them cannot capture the
  // fixture and reach test state through statics. They are public because RecordLed and Answer are
  // free functions outside the class.
  static std::vector<int> leds;
  static ZYL_STATUS answer;
};
std::vector<int> AdapterApi::leds;
ZYL_STATUS AdapterApi::answer;

ZYL_STATUS RecordLed(ZYL_ADAPTER *, uint8_t on) {
  AdapterApi::leds.push_back(on);
  return 0;
}
// Fits the slots that take just the adapter. It reads the answer at call time, so a test can
// install it once and change the result between calls.
ZYL_STATUS Answer(ZYL_ADAPTER *) { return AdapterApi::answer; }

// With no BlinkLeds slot, the generic code drives SetLed itself. Two seconds at 250 ms make 8
// waits, hence 9 writes, beginning and ending with the LED off.
TEST_F(AdapterApi, BlinkFallsBackToTogglingTheLed) {
  adapter_->Operations.SetLed = RecordLed;
  uint64_t start = NowMs();
  EXPECT_EQ(ZylBlinkLeds(adapter_, 2, 250), 0u);
  EXPECT_EQ(leds, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(NowMs() - start, 2000u);

  leds.clear();
  // A zero interval cannot be timed: the call reports failure, but only after it has switched the
  // LED off once.
  EXPECT_EQ(ZylBlinkLeds(adapter_, 2, 0), kNotImplemented);
  EXPECT_EQ(leds, std::vector<int>{0});

  // The module's own blink is taken as it answers.
  leds.clear();
  adapter_->Operations.BlinkLeds = [](ZYL_ADAPTER *, uint32_t, uint32_t) -> ZYL_STATUS { return kHardwareFailure; };
  // Once the module has its own blink, its failure is final: the empty record shows that the
  // toggling fallback was not tried.
  EXPECT_EQ(ZylBlinkLeds(adapter_, 2, 250), kHardwareFailure);
  EXPECT_TRUE(leds.empty());
  EXPECT_EQ(ZylBlinkLeds(nullptr, 2, 250), 1u);
}

TEST_F(AdapterApi, EmptyBooleanSlotsAnswerTrue) {
  // Both answer the low byte of "Not Implemented", not false.
  EXPECT_TRUE(ZylCheckLinkStatusChange(adapter_));
  EXPECT_TRUE(ZylIsEepromPresent(adapter_));
  EXPECT_FALSE(ZylCheckLinkStatusChange(nullptr));
  EXPECT_FALSE(ZylIsEepromPresent(nullptr));
}

// Each call is timed on the simulated clock, which is why the waits can be compared exactly. The
// three resets differ on failure: adapter and link resets still wait the configured 100 ms, while
// a failed PHY reset returns at once.
TEST_F(AdapterApi, ResetDelays) {
  ASSERT_EQ(ZylSetResetDelay(adapter_, 100), 0u);
  EXPECT_EQ(ZylSetResetDelay(nullptr, 100), 1u);
  adapter_->Operations.ResetAdapter = Answer;
  adapter_->Operations.ResetPhy = Answer;
  adapter_->Operations.ResetLink = [](ZYL_ADAPTER *, ZylLinkSettings *, void *) { return AdapterApi::answer; };

  struct Case {
    const char *name;
    ZYL_STATUS answer;
    std::function<ZYL_STATUS()> call;
    uint64_t waitMs;
  } cases[] = {
      {"reset, success", 0, [&] { return ZylResetAdapter(adapter_); }, 100},
      {"reset, failure", kHardwareFailure, [&] { return ZylResetAdapter(adapter_); }, 100},
      {"PHY reset, success", 0, [&] { return ZylResetPhy(adapter_); }, 100},
      {"PHY reset, failure", kHardwareFailure, [&] { return ZylResetPhy(adapter_); }, 0},
      {"link reset, success", 0, [&] { return ZylResetLink(adapter_, nullptr, nullptr); }, 100},
      {"link reset, failure", kHardwareFailure, [&] { return ZylResetLink(adapter_, nullptr, nullptr); }, 100},
  };
  for (const Case &c : cases) {
    // Must be set before the call, since the fake slots read it when they run.
    answer = c.answer;
    uint64_t start = NowMs();
    EXPECT_EQ(c.call(), c.answer) << c.name;
    EXPECT_EQ(NowMs() - start, c.waitMs) << c.name;
  }
}

TEST_F(AdapterApi, EventCallbacksRunAfterSuccessOnly) {
  // Static so that the captureless lambda can reach it and still convert to a callback pointer. It
  // is cleared next because it would keep its contents if the test ran again in the same process.
  static std::vector<uint64_t> heard;
  heard.clear();
  auto hear = [](uint64_t context) { heard.push_back(context); };
  // Valid event numbers are 0 to 3, so 4 and -1 fall just outside on either side. The loop after
  // these refusals checks that none of them left a callback in the record.
  EXPECT_EQ(ZylRegisterEventCallback(adapter_, hear, 4, 1), 1u);
  EXPECT_EQ(ZylRegisterEventCallback(adapter_, hear, -1, 1), 1u);
  EXPECT_EQ(ZylRegisterEventCallback(adapter_, nullptr, 0, 1), 1u);
  EXPECT_EQ(ZylRegisterEventCallback(nullptr, hear, 0, 1), kHandleInvalid);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(adapter_->EventCallbacks[i].Callback, nullptr);
  // Each event gets its own context, 10 to 13, so the recorded values tell which event fired.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(ZylRegisterEventCallback(adapter_, hear, i, 10 + i), 0u);

  adapter_->Operations.ResetAdapter = Answer;
  adapter_->Operations.StartAdapter = Answer;
  adapter_->Operations.SetTransmitUnit = [](ZYL_ADAPTER *, uint8_t) { return AdapterApi::answer; };
  adapter_->Operations.SetReceiveUnit = [](ZYL_ADAPTER *, uint8_t) { return AdapterApi::answer; };
  answer = kHardwareFailure;
  ZylResetAdapter(adapter_);
  ZylStartAdapter(adapter_);
  ZylSetTransmitUnit(adapter_, 1);
  ZylSetReceiveUnit(adapter_, 1);
  EXPECT_TRUE(heard.empty());
  answer = 0;
  ZylResetAdapter(adapter_);
  ZylStartAdapter(adapter_);
  ZylSetTransmitUnit(adapter_, 1);
  ZylSetReceiveUnit(adapter_, 1);
  // The order ties event 0 to the adapter reset, 1 to the start, 2 to the transmit unit and 3 to
  // the receive unit; each fired exactly once.
  EXPECT_EQ(heard, (std::vector<uint64_t>{10, 11, 12, 13}));

  // Event 1 belongs to the start, so the successful start below must now go unheard.
  ASSERT_EQ(ZylUnregisterEventCallback(adapter_, 1), 0u);
  EXPECT_EQ(ZylUnregisterEventCallback(adapter_, 4), 1u);
  heard.clear();
  ZylStartAdapter(adapter_);
  EXPECT_TRUE(heard.empty());
}

TEST_F(AdapterApi, ArgumentChecks) {
  uint32_t value = 0;
  // A null output is a bad argument, not a bad handle.
  EXPECT_EQ(ZylReadMacRegister32(adapter_, 0, nullptr), 1u);
  EXPECT_EQ(ZylReadPhyRegister16(adapter_, 0, nullptr), 1u);
  // Unlike the register reads above, this call answers a null output with the invalid-handle
  // status.
  EXPECT_EQ(ZylGetLinkCapabilities(adapter_, nullptr), kHandleInvalid);
  EXPECT_EQ(ZylInitializeAdminQueue(adapter_, 0), 1u);
  uint8_t descriptor[32], buffer[16];
  // A descriptor needs a nonzero size, and the buffer and its size must be given together or both
  // left out. The last call leaves both out, passes the checks and reaches the empty slot.
  EXPECT_EQ(ZylSendAdminQueueCommand(adapter_, descriptor, 0, nullptr, 0, 0), 1u);
  EXPECT_EQ(ZylSendAdminQueueCommand(adapter_, descriptor, 32, buffer, 0, 0), 1u);
  EXPECT_EQ(ZylSendAdminQueueCommand(adapter_, descriptor, 32, nullptr, 16, 0), 1u);
  EXPECT_EQ(ZylSendAdminQueueCommand(adapter_, descriptor, 32, nullptr, 0, 0), kNotImplemented);

  // The secondary window's size bounds its index.
  EXPECT_EQ(ZylReadSecondaryWindow32(adapter_, 0, &value), 1u);
  adapter_->Operations.GetSecondaryWindowSize = [](ZYL_ADAPTER *) -> uint32_t { return 16; };
  // The size is in bytes and the index counts 32-bit registers: 16 bytes hold indexes 0 to 3, so 3
  // gets through to the empty slot and 4 is refused.
  EXPECT_EQ(ZylReadSecondaryWindow32(adapter_, 3, &value), kNotImplemented);
  EXPECT_EQ(ZylReadSecondaryWindow32(adapter_, 4, &value), 1u);
  EXPECT_EQ(ZylReadSecondaryWindow32(adapter_, 0, nullptr), 1u);
  EXPECT_EQ(ZylWriteSecondaryWindow32(adapter_, 3, 0), kNotImplemented);
  EXPECT_EQ(ZylWriteSecondaryWindow32(adapter_, 4, 0), 1u);
  EXPECT_EQ(ZylReadSecondaryWindow32(nullptr, 0, &value), kHandleInvalid);
  EXPECT_EQ(ZylWriteSecondaryWindow32(nullptr, 0, 0), kHandleInvalid);
}

TEST_F(AdapterApi, AnswersOfTheirOwn) {
  // Without a module's answer the LAN function is the PCI function.
  EXPECT_EQ(ZylGetLanFunctionId(adapter_), 2u);
  EXPECT_EQ(ZylGetLanFunctionId(nullptr), 0u);
  adapter_->Operations.GetLanFunctionId = [](ZYL_ADAPTER *) -> uint32_t { return 5; };
  EXPECT_EQ(ZylGetLanFunctionId(adapter_), 5u);

  // Seeded with 9 so that the zero sums below prove the outputs were cleared even though the calls
  // failed.
  uint32_t vectors = 9, offset = 9, pba = 9, capability = 9;
  uint64_t table = 9;
  uint8_t enabled = 9, msiEnabled = 9;
  EXPECT_EQ(ZylGetMsixCapability(adapter_, &vectors, &table, &offset, &pba, &enabled), kNotImplemented);
  EXPECT_EQ(vectors + table + offset + pba + enabled, 0u);
  EXPECT_EQ(ZylGetMsiCapability(adapter_, &capability, &msiEnabled), kNotImplemented);
  EXPECT_EQ(capability + msiEnabled, 0u);
  EXPECT_EQ(ZylGetMsixCapability(nullptr, &vectors, &table, &offset, nullptr, &enabled), 1u);
  EXPECT_EQ(ZylGetMsiCapability(nullptr, nullptr, &msiEnabled), 1u) << "outputs are checked first";

  uint8_t record[40];
  // The fill makes stale bytes visible: the fake returns the record's last byte as its status, so
  // a result of 0 means the record was cleared through to byte 39.
  memset(record, 0xEE, sizeof(record));
  static uint32_t size;
  adapter_->Operations.GetDecodedHardwareInfo = [](ZYL_ADAPTER *, void *r, uint32_t s) -> ZYL_STATUS {
    size = s;
    return static_cast<uint8_t *>(r)[39];
  };
  EXPECT_EQ(ZylGetDecodedHardwareInfo(adapter_, record), 0u) << "handed over zeroed";
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(ZylGetDecodedHardwareInfo(adapter_, nullptr), 1u);

  // The fake stores an ID and still fails. The caller ignores that status, returns 0 and hands out
  // the upper half: 0x01410CC2 gives 0x0141.
  adapter_->Operations.GetPhyId = [](ZYL_ADAPTER *, uint32_t *id) -> ZYL_STATUS {
    *id = 0x01410CC2;
    return kHardwareFailure;
  };
  uint16_t high = 0;
  EXPECT_EQ(ZylGetPhyIdHighWord(adapter_, &high), 0u);
  EXPECT_EQ(high, 0x0141);

  EXPECT_EQ(ZylFilterPhyRegisterValue(adapter_, 22, 0), kNotImplemented);
  EXPECT_EQ(ZylFilterPhyRegisterValue(nullptr, 22, 0), 1u);
  adapter_->Operations.FilterPhyRegisterValue = [](ZYL_ADAPTER *, uint16_t, uint64_t) -> ZYL_STATUS {
    return 0xC86A2001u;
  };
  EXPECT_EQ(ZylFilterPhyRegisterValue(adapter_, 22, 0), 0x01u) << "the slot's low byte only";

  adapter_->MacType = 62;
  EXPECT_EQ(ZylGetMacType(adapter_), 62u);
  EXPECT_EQ(ZylGetMacType(nullptr), 0u);
  uint32_t flags = 0;
  adapter_->InitFlags = 0x20000000;
  EXPECT_EQ(ZylGetInitFlags(adapter_, &flags), 0u);
  EXPECT_EQ(flags, 0x20000000u);
  EXPECT_EQ(ZylGetInitFlags(adapter_, nullptr), 1u);
  ZylDeviceIds ids = {};
  EXPECT_EQ(ZylGetAdapterDeviceIds(nullptr, &ids), kHandleInvalid);
  EXPECT_EQ(ZylGetAdapterDeviceIds(adapter_, nullptr), 1u);
  ZylDeviceLocation location = {};
  EXPECT_EQ(ZylGetAdapterLocation(adapter_, &location), 0u);
  EXPECT_EQ(location.Packed, Plain(3, 0, 2).Packed);
  EXPECT_EQ(ZylEnableInterrupts(adapter_), kNotImplemented);
  EXPECT_EQ(ZylEnableInterrupts(nullptr), 1u);
  // An empty slot here reads as false, unlike the two boolean queries in
  // EmptyBooleanSlotsAnswerTrue.
  EXPECT_FALSE(ZylHasInterruptOccurred(adapter_));
}

TEST_F(AdapterApi, PagedPhyAddresses) {
  static uint32_t address;
  adapter_->Operations.ReadPhyRegister16 = [](ZYL_ADAPTER *, uint32_t a, uint16_t *v) -> ZYL_STATUS {
    address = a;
    *v = 0x1234;
    return 0;
  };
  uint16_t value = 0;
  // The page goes above a 5-bit register number: 769 * 32 = 0x6020, plus 17 (0x11) gives 0x6031.
  EXPECT_EQ(ZylReadPagedPhyRegister(adapter_, 769, 17, &value), 0u);
  EXPECT_EQ(address, 0x6031u);
  EXPECT_EQ(value, 0x1234);
  adapter_->Operations.WritePhyRegister16 = [](ZYL_ADAPTER *, uint32_t a, uint16_t) -> ZYL_STATUS {
    address = a;
    return 0;
  };
  // Values beyond the fields wrap instead of spilling over: page 2049 becomes 1 and register 34
  // becomes 2, giving address 0x22.
  EXPECT_EQ(ZylWritePagedPhyRegister(adapter_, 2048 + 1, 32 + 2, 0), 0u);
  EXPECT_EQ(address, (1u << 5) | 2u);
}

TEST(AdapterPciCommand, SetsDecodingOnlyWhenMissing) {
  Board board;
  sim::PciFunction *f = sim::FindPciFunction(0, 3, 0, 1);
  ASSERT_NE(f, nullptr);
  int writes = 0;
  // Counts the writes and stores their bytes little-endian, so a write wide enough to reach the
  // status word at 0x06 would show up there.
  f->onWrite = [&](uint16_t offset, int size, uint32_t value) {
    ++writes;
    for (int i = 0; i < size; ++i) f->config[offset + i] = (uint8_t)(value >> (8 * i));
  };
  sim::PutConfig16(f, 0x04, 0x0400);
  sim::PutConfig16(f, 0x06, 0x0010);
  ZylDeviceLocation location = Plain(3, 0, 1);
  // Argument 0 asks for memory decoding and bus mastering (0x06). The bit already set must
  // survive: 0x0400 becomes 0x0406.
  EXPECT_EQ(ZylSetPciCommandRegister(&location, 0), 0u);
  EXPECT_EQ(f->config[0x04] | f->config[0x05] << 8, 0x0406);
  EXPECT_EQ(f->config[0x06], 0x10) << "the status word is left alone";
  // Argument 1 also asks for I/O decoding, bit 0, which turns the low byte 0x06 into 0x07.
  EXPECT_EQ(ZylSetPciCommandRegister(&location, 1), 0u);
  EXPECT_EQ(f->config[0x04], 0x07);
  writes = 0;
  EXPECT_EQ(ZylSetPciCommandRegister(&location, 1), 0u);
  // Asking for less does not clear the I/O bit: the wanted bits are all present, so nothing is
  // written.
  EXPECT_EQ(ZylSetPciCommandRegister(&location, 0), 0u);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(ZylSetPciCommandRegister(nullptr, 0), 1u);
}

TEST(AdapterOsUtilities, SmallServices) {
  EXPECT_EQ(ZylReverseBits(0b0001, 4), 0b1000u);
  // Bits above the given width are ignored: the upper 0xFFFF drops out and bit 0 moves to bit 15.
  EXPECT_EQ(ZylReverseBits(0xFFFF0001u, 16), 0x8000u);
  EXPECT_EQ(ZylReverseBits(0x80000000u, 32), 1u);
  EXPECT_STREQ(ZylGetVersionRecord(), "2013");
  uint32_t value = 0;
  // The answer is fixed per function, and the function's own number is stored in the output; the
  // call with null shows that the output of this one is optional.
  EXPECT_TRUE(ZylQueryOsValue18(&value));
  EXPECT_EQ(value, 18u);
  EXPECT_FALSE(ZylQueryOsValue9(&value));
  EXPECT_EQ(value, 9u);
  EXPECT_TRUE(ZylQueryOsValue18(nullptr));
  uint8_t block[12] = {1, 2, 3, 4, 0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB, 0xCC, 0xDD};
  // Skips four bytes and reads the next four little-endian: 78 56 34 12 gives 0x12345678.
  EXPECT_EQ(ZylReadDwordAfterHeader(block), 0x12345678u);
  // The pointer is one past the array, and the four bytes just below it are read, AA BB CC DD.
  EXPECT_EQ(ZylReadDwordBeforeBlock(block + 12), 0xDDCCBBAAu);
  EXPECT_EQ(ZylReadDwordAfterHeader(nullptr), 0u);

  // The arguments are narrowed in place, so they must be writable arrays, and the results are read
  // back through char pointers to the same storage.
  CHAR16 first[] = u"-F";
  CHAR16 empty[] = u"";
  // Only the low byte of each character is kept: 0x4142 becomes 0x42, 'B', and 0x0043 becomes 'C'.
  CHAR16 wide[] = {0x4142, 0x0043, 0};
  CHAR16 *arguments[] = {first, empty, wide};
  ZylNarrowArguments(3, arguments);
  EXPECT_STREQ(reinterpret_cast<char *>(first), "-F");
  EXPECT_STREQ(reinterpret_cast<char *>(empty), "");
  EXPECT_STREQ(reinterpret_cast<char *>(wide), "BC");
}

}  // namespace
