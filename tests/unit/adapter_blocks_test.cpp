// Adapter-held blocks: caller values kept in the record, the IPsec table,
// generated filter port pairs, scaled arithmetic and the SDP clock, custom
// status texts and link modes.
#include <utility>
#include <vector>

#include "adapter_fixture.h"

using adaptertest::Board;
using adaptertest::kHandleInvalid;
using adaptertest::kNotImplemented;
using adaptertest::Plain;

namespace {

// The board starts when board_ is constructed, before SetUp runs, and it outlives TearDown. The
// record is allocated directly, with no module opened on it, so a test fills the operation slots
// it needs by itself.
class AdapterBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    ZylDeviceLocation location = Plain(3, 0, 0);
    ASSERT_EQ(_ZylAllocateAdapter(&location, &adapter_), 0u);
    // The count is static and survives from one test to the next, so it is set back here; tests
    // that expect the full list of generated pairs rely on 0.
    filters = 0;
    // The slot is a plain function pointer. Only a lambda without captures converts to one, which
    // is why the count it returns has to be static.
    adapter_->Operations.GetFilterCount = [](ZYL_ADAPTER *, uint32_t) { return filters; };
  }
  // Tests that make the record allocate entry arrays free them and null the pointers before this
  // runs.
  void TearDown() override { _ZylFreeAdapter(adapter_); }
  Board board_;
  ZYL_ADAPTER *adapter_ = nullptr;

 public:
  static uint32_t filters;
};
uint32_t AdapterBlocks::filters;

TEST_F(AdapterBlocks, CallerValuesAreKeptForTheTableOnly) {
  uint8_t block[220];
  for (int i = 0; i < 220; ++i) block[i] = (uint8_t)i;
  ASSERT_EQ(ZylSetAdapterParameterBlock(adapter_, block), 0u);
  uint8_t back[220] = {};
  ASSERT_EQ(ZylGetAdapterParameterBlock(adapter_, back), 0u);
  EXPECT_EQ(memcmp(block, back, 220), 0);
  // A null block is refused with status 1, the same answer a record outside the table gets below.
  EXPECT_EQ(ZylSetAdapterParameterBlock(adapter_, nullptr), 1u);

  ZylScaledValue clock = {125, -1, 0};
  ASSERT_EQ(ZylSetTimeSyncClock(adapter_, clock), 0u);
  ZylTimeSyncParameters parameters = {};
  ASSERT_EQ(ZylGetTimeSyncParameters(adapter_, &parameters), 0u);
  EXPECT_EQ(parameters.Clock.Value, 125u);

  EXPECT_EQ(ZylSetAdapterUserData(adapter_, 77), 0u);
  EXPECT_EQ(ZylGetAdapterUserData(adapter_), 77u);
  // This setter returns the adapter it was given instead of a status, so a refusal can only be
  // seen in the field itself.
  EXPECT_EQ(ZylSetAdapterOptionByte(adapter_, 5), adapter_);
  EXPECT_EQ(adapter_->OptionByte, 5);
  // A record that is not in the table is left alone.
  alignas(ZYL_ADAPTER) static uint8_t stranger[sizeof(ZYL_ADAPTER)];
  // The storage is static and therefore zeroed, so the zeros expected below show that the refused
  // setters wrote nothing.
  ZYL_ADAPTER *other = reinterpret_cast<ZYL_ADAPTER *>(stranger);
  EXPECT_EQ(ZylSetAdapterUserData(other, 99), 1u);
  EXPECT_EQ(other->UserData, 0u);
  ZylSetAdapterOptionByte(other, 9);
  EXPECT_EQ(other->OptionByte, 0);
  // The getter has no status to return: 0 stands both for a stored 0 and for a record it does not
  // know.
  EXPECT_EQ(ZylGetAdapterUserData(other), 0u);
  EXPECT_EQ(ZylSetTimeSyncWord(other, 1), 1u);
}

TEST_F(AdapterBlocks, IpsecTableGrowsWithItsCount) {
  // Static so that the captureless lambda in the slot can read it, and changed later to make the
  // table larger between two calls.
  static uint32_t count;
  count = 2;
  adapter_->Operations.GetIpsecSaCount = [](ZYL_ADAPTER *) { return count; };
  uint8_t entries[4][56];
  // Entry e is filled with 0x10 + e, so one byte is enough to tell which entry was copied: entry 3
  // reads 0x13.
  for (int e = 0; e < 4; ++e) memset(entries[e], 0x10 + e, 56);
  ZylIpsecSaHeader header = {entries, {1, 0, 0, 1, 1, 0, 0, 0}};
  ASSERT_EQ(ZylSetIpsecSaTable(adapter_, &header), 0u);
  void *own = adapter_->IpsecSaTable.Entries;
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, (void *)entries) << "the record keeps its own copy";

  // The first set needed 2 * 56 = 112 bytes and this one needs 224. An array kept at the size of
  // the first call would be too short for the four entries compared below.
  count = 4;
  ASSERT_EQ(ZylSetIpsecSaTable(adapter_, &header), 0u);
  uint8_t out[4][56] = {};
  // The caller supplies the array through Entries. The getter fills that array and leaves the
  // pointer in place instead of handing out the record's own.
  ZylIpsecSaHeader back = {out, {}};
  ASSERT_EQ(ZylGetIpsecSaTable(adapter_, &back), 0u);
  EXPECT_EQ(back.Entries, (void *)out);
  EXPECT_EQ(memcmp(out, entries, sizeof(out)), 0) << "all four entries, not two";
  EXPECT_EQ(back.Configuration[3], 1);

  // Any index is selected; only an entry the table holds is read.
  uint8_t current[56];
  // The selected index is kept in Configuration[2], and reading the current entry returns that
  // index whether or not an entry was copied.
  EXPECT_EQ(_ZylSelectIpsecSa(adapter_, 3, 0), 0u);
  EXPECT_EQ(_ZylGetCurrentIpsecSa(adapter_, current), 3u);
  EXPECT_EQ(current[0], 0x13);
  // Index 4 equals the count, the first value past the table; the select still stores it.
  EXPECT_EQ(_ZylSelectIpsecSa(adapter_, 4, 1), 0u);
  EXPECT_EQ(adapter_->IpsecSaTable.Configuration[2], 4);
  // The 0xEE fill makes a copy visible: if even one entry were read, the first byte would change.
  memset(current, 0xEE, sizeof current);
  EXPECT_EQ(_ZylGetCurrentIpsecSa(adapter_, current), 4u);
  EXPECT_EQ(current[0], 0xEE) << "past the table: nothing copied";
  // The test frees the array and clears the pointer, so the non-null check on the default table
  // below can only be met by a new allocation.
  ZylFreeMemory(adapter_->IpsecSaTable.Entries, __FILE__, __LINE__);
  adapter_->IpsecSaTable.Entries = nullptr;

  // The default table: entry 0 filled, the rest zero.
  ASSERT_EQ(_ZylSetDefaultIpsecSaTable(adapter_), 0u);
  const uint8_t *defaults = static_cast<const uint8_t *>(adapter_->IpsecSaTable.Entries);
  ASSERT_NE(defaults, nullptr);
  uint32_t spi;
  // The entries are raw bytes here, so the dword at offset 32 is copied out instead of being read
  // through a cast pointer.
  memcpy(&spi, defaults + 32, 4);
  EXPECT_EQ(spi, 0xFFFFFFFFu);
  // Byte 56 is the first byte of entry 1, since an entry is 56 bytes long.
  EXPECT_EQ(defaults[56], 0);
  ZylFreeMemory(adapter_->IpsecSaTable.Entries, __FILE__, __LINE__);
  adapter_->IpsecSaTable.Entries = nullptr;
}

// Reads the ten generated entries of a 232-byte filter block: 32 bytes come first, then 10 * 20
// bytes, so the last entry spans bytes 212 to 231. Queues are appended to the caller's vector,
// which must be cleared before it is used for a second block.
std::vector<std::pair<uint16_t, uint16_t>> GeneratedPairs(const uint8_t *block, std::vector<int> *queues) {
  std::vector<std::pair<uint16_t, uint16_t>> pairs;
  for (int i = 0; i < 10; ++i) {
    const uint8_t *e = block + 32 + 20 * i;
    uint16_t first, second;
    // Only the 16-bit copies of the ports, at offsets 8 and 10, are read here. The 32-bit copies
    // at offsets 0 and 4 are checked in GeneratedPairsKeepTheCallersOtherBytes.
    memcpy(&first, e + 8, 2);
    memcpy(&second, e + 10, 2);
    pairs.push_back({first, second});
    queues->push_back(e[12]);
  }
  return pairs;
}

TEST_F(AdapterBlocks, PortPairsAvoidTheFiltersInUse) {
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {31, 37}, {67, 71}, {101, 103}, {133, 137}, {167, 169}, {199, 203}, {233, 239}, {269, 241}, {271, 277},
      {307, 311}};
  // Room for four 20-byte filters, which matches the count of 4 set further down. The builder
  // reads as many entries from this array as GetFilterCount reports.
  uint8_t callerArray[4 * 20] = {};
  uint8_t block[232] = {};
  void *arrayPointer = callerArray;
  // The block begins with the address of the caller's filter array; the pointer is copied in as
  // bytes because the block is a plain byte array.
  memcpy(block, &arrayPointer, sizeof(arrayPointer));
  ASSERT_EQ(ZylBuildFilterPortPairs(adapter_, block, 1), 0u);
  std::vector<int> queues;
  EXPECT_EQ(GeneratedPairs(reinterpret_cast<uint8_t *>(&adapter_->PortPairBlock), &queues), expected);
  // The queue is the pair's position modulo 3, so pair 9 is back on queue 0.
  EXPECT_EQ(queues, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));

  // An existing filter on port 31 moves the generator on; the filters also
  // grow the record's array.
  filters = 4;
  uint16_t port = 31;
  // Offset 8 of the first filter is its 16-bit port, the same place the generated entries use.
  memcpy(callerArray + 8, &port, 2);
  adapter_->MacType = 64;
  ASSERT_EQ(ZylBuildFilterPortPairs(adapter_, block, 1), 0u);
  queues.clear();
  std::vector<std::pair<uint16_t, uint16_t>> pairs =
      GeneratedPairs(reinterpret_cast<uint8_t *>(&adapter_->PortPairBlock), &queues);
  // One port in use drops the whole pair: 31 is taken, so 37 is not offered either and the list
  // starts at 67 and 71.
  EXPECT_EQ(pairs.front(), (std::pair<uint16_t, uint16_t>{67, 71}));
  EXPECT_EQ(queues, std::vector<int>(10, 0)) << "MAC types from 64 on use queue 0";

  uint8_t out[232] = {}, outArray[4 * 20] = {};
  void *outPointer = outArray;
  memcpy(out, &outPointer, sizeof(outPointer));
  ASSERT_EQ(ZylGetFilterPortPairs(adapter_, out), 0u);
  // The entries come from the copy in the record, all 80 bytes of it, and land in the array named
  // by the caller's own pointer.
  EXPECT_EQ(memcmp(outArray, callerArray, sizeof(outArray)), 0);
  EXPECT_EQ(memcmp(out, &outPointer, sizeof(outPointer)), 0) << "the caller's array pointer stays";

  // Zeroing the block also clears its leading array pointer. That is refused when the last
  // argument asks for storing, and accepted when it does not.
  memset(block, 0, sizeof(block));
  EXPECT_EQ(ZylBuildFilterPortPairs(adapter_, block, 1), 1u) << "storing needs the caller's array";
  EXPECT_EQ(ZylBuildFilterPortPairs(adapter_, block, 0), 0u);
  ZylFreeMemory(adapter_->PortPairBlock.Entries, __FILE__, __LINE__);
  adapter_->PortPairBlock.Entries = nullptr;

  // The flow filters' pairs: kind 1, ports in the addresses' last dwords.
  uint8_t flow[504] = {}, flowArray[48] = {};
  void *flowPointer = flowArray;
  // A flow block also begins with the caller's array pointer, but its generated entries start at
  // offset 24 and are 48 bytes long: 24 + 10 * 48 = 504.
  memcpy(flow, &flowPointer, sizeof(flowPointer));
  filters = 0;
  ASSERT_EQ(ZylBuildFlowFilterPortPairs(adapter_, flow, 1), 0u);
  const uint8_t *first = reinterpret_cast<uint8_t *>(&adapter_->FlowPortPairBlock) + 24;
  uint16_t kind, flags;
  uint32_t address;
  memcpy(&kind, first, 2);
  memcpy(&address, first + 16, 4);
  memcpy(&flags, first + 40, 2);
  EXPECT_EQ(kind, 1);
  // The port is widened to a dword in host byte order, so port 31 reads back as 31 without
  // swapping.
  EXPECT_EQ(address, 31u);
  EXPECT_EQ(flags, 0x800);
}

// A generated pair sets only the fields it names; the rest of each entry is
// the caller's, as the block held it.
TEST_F(AdapterBlocks, GeneratedPairsKeepTheCallersOtherBytes) {
  const uint16_t pairs[10][2] = {{31, 37},   {67, 71},   {101, 103}, {133, 137}, {167, 169},
                                 {199, 203}, {233, 239}, {269, 241}, {271, 277}, {307, 311}};
  // Describes one layout: generated is the offset of the first generated entry and entrySize the
  // step to the next. Both block sizes follow from them, 32 + 10 * 20 = 232 and 24 + 10 * 48 =
  // 504.
  struct Kind {
    bool flow;
    size_t blockSize, generated, entrySize;
  };
  for (const Kind &k : {Kind{false, 232, 32, 20}, Kind{true, 504, 24, 48}}) {
    SCOPED_TRACE(k.flow ? "flow filters" : "filters");
    // The 0xCC fill marks bytes that the generator must leave alone; a builder that cleared an
    // entry before filling it would show up as zeros.
    std::vector<uint8_t> block(k.blockSize, 0xCC), callerArray(48);
    void *arrayPointer = callerArray.data();
    memcpy(block.data(), &arrayPointer, sizeof(arrayPointer));
    // Copied after the pointer is placed and before the builder runs, so it holds the caller's
    // bytes as they were handed in.
    std::vector<uint8_t> expected = block;
    for (int i = 0; i < 10; ++i) {
      uint8_t *e = expected.data() + k.generated + k.entrySize * i;
      uint32_t first = pairs[i][0], second = pairs[i][1];
      uint16_t first16 = pairs[i][0], second16 = pairs[i][1];
      if (!k.flow) {
        // Each port is stored twice, as a dword and as a word, followed by the queue at byte 12.
        // Bytes 13 to 19 stay 0xCC.
        memcpy(e + 0, &first, 4);
        memcpy(e + 4, &second, 4);
        memcpy(e + 8, &first16, 2);
        memcpy(e + 10, &second16, 2);
        e[12] = (uint8_t)(i % 3);
      } else {
        uint16_t kind = 1, flags = 0x800;
        // The flow layout spreads its fields out: the queue sits at byte 43, and gaps such as
        // bytes 2 to 15 and byte 42 stay 0xCC.
        memcpy(e + 0, &kind, 2);
        memcpy(e + 16, &first, 4);
        memcpy(e + 32, &second, 4);
        memcpy(e + 36, &first16, 2);
        memcpy(e + 38, &second16, 2);
        memcpy(e + 40, &flags, 2);
        e[43] = (uint8_t)(i % 3);
      }
    }
    const uint8_t *held;
    if (!k.flow) {
      ASSERT_EQ(ZylBuildFilterPortPairs(adapter_, block.data(), 1), 0u);
      held = reinterpret_cast<const uint8_t *>(&adapter_->PortPairBlock);
    } else {
      ASSERT_EQ(ZylBuildFlowFilterPortPairs(adapter_, block.data(), 1), 0u);
      held = reinterpret_cast<const uint8_t *>(&adapter_->FlowPortPairBlock);
    }
    // The leading pointer is left out of the comparison because the record points at its own
    // array, not at the caller's.
    constexpr size_t kPointer = sizeof(void *);
    EXPECT_EQ(std::vector<uint8_t>(held + kPointer, held + k.blockSize),
              std::vector<uint8_t>(expected.begin() + kPointer, expected.end()));
  }
  // Both arrays belong to the record and are still valid here, although the caller's vectors went
  // out of scope with each pass of the loop.
  ZylFreeMemory(adapter_->PortPairBlock.Entries, __FILE__, __LINE__);
  adapter_->PortPairBlock.Entries = nullptr;
  ZylFreeMemory(adapter_->FlowPortPairBlock.Entries, __FILE__, __LINE__);
  adapter_->FlowPortPairBlock.Entries = nullptr;
}

// These helpers take no adapter, so no board is started. A step of 1 in the exponent is a factor
// of 1000 in the value.
TEST(AdapterScaled, ArithmeticAndOverflow) {
  ZylScaledValue in = {8, 0, 0}, out = {};
  ASSERT_EQ(ZylScaledReciprocal(&in, &out), 0u);
  // 1000 / 8 = 125, and the exponent comes out one higher than the input's.
  EXPECT_EQ(out.Value, 125u);
  EXPECT_EQ(out.Exponent, 1);
  in = {3, 2, 0};
  ASSERT_EQ(ZylScaledReciprocal(&in, &out), 0u);
  // 1000 / 3 at exponent 3 is not whole, so the dividend takes further factors of 1000, each
  // costing one exponent. At exponent 0 it is 10^12, and 10^12 / 3 is cut to 333333333333.
  EXPECT_EQ(out.Value, 333333333333u) << "gives up on exactness once the exponent is spent";
  EXPECT_EQ(out.Exponent, 0);
  in = {0, 0, 0};
  EXPECT_EQ(ZylScaledReciprocal(&in, &out), 1u);
  EXPECT_EQ(out.Value, 0u);
  in = {1, INT32_MAX, 0};
  // The marker 7 shows whether a refused call touched its output. A zero input, by contrast, is
  // refused with the value set to 0.
  out = {7, 7, 0};
  EXPECT_EQ(ZylScaledReciprocal(&in, &out), 1u) << "an exponent past 32 bits is refused";
  EXPECT_EQ(out.Exponent, 7) << "and nothing is stored";
  in = {1, INT32_MAX - 1, 0};
  ASSERT_EQ(ZylScaledReciprocal(&in, &out), 0u);
  EXPECT_EQ(out.Exponent, INT32_MAX);

  ZylScaledValue x = {5, 2, 0}, y = {7, 0, 0};
  ASSERT_EQ(ZylAlignScaledValues(&x, &y), 0u);
  // The value with the higher exponent is brought down to the lower one: 5 at exponent 2 becomes 5
  // * 1000 * 1000 at exponent 0.
  EXPECT_EQ(x.Value, 5000000u);
  EXPECT_EQ(x.Exponent, 0);
  // Aligning needs a factor of 1000, but the value has room for only about 100, so the product
  // would not fit 64 bits.
  ZylScaledValue big = {UINT64_MAX / 100, 1, 0}, small = {1, 0, 0};
  EXPECT_EQ(ZylAlignScaledValues(&big, &small), 1u) << "overflow is refused";
  EXPECT_EQ(big.Value, UINT64_MAX / 100) << "and changes nothing";

  ZylScaledValue divisor = {4, 0, 0}, dividend = {2, 1, 0};
  // The divisor comes first. The operands are aligned before dividing: 2 at exponent 1 is 2000,
  // and 2000 / 4 = 500.
  EXPECT_EQ(ZylScaledDivide(&divisor, &dividend), 500u);
  divisor = {4, 1, 0};
  dividend = {8000, 0, 0};
  // Here the divisor is the one scaled: 4 at exponent 1 is 4000, and 8000 / 4000 = 2.
  EXPECT_EQ(ZylScaledDivide(&divisor, &dividend), 2u);
  divisor = {0, 0, 0};
  // A zero divisor gives 0 instead of a division fault, so the result alone does not tell this
  // case from a true quotient of 0.
  EXPECT_EQ(ZylScaledDivide(&divisor, &dividend), 0u);
  divisor = {1, 0, 0};
  dividend = {UINT64_MAX, 3, 0};
  EXPECT_EQ(ZylScaledDivide(&divisor, &dividend), 0u) << "an overflowing quotient is no quotient";
}

TEST_F(AdapterBlocks, SdpClock) {
  // The flag and the delay are compared in all cases, the period only when the call succeeds.
  struct Case {
    const char *what;
    ZylScaledValue clock, frequency;
    uint8_t flag;
    uint32_t answer;
    uint8_t storedFlag;
    uint64_t period;  // the period stored, looked at when the answer is 0
    int32_t exponent;
    uint64_t delay;
  };
  // In the first row the reciprocal of 1 is 1000 at exponent 1, aligned to 1000000 at exponent 0.
  // Divided by the clock of 8 that is 125000, and half of it is the delay, 62500. In the second
  // row the period is 10^6 / 10^6 = 1, which is less than 8 and is refused.
  const Case cases[] = {
      // 1000 thousandths against a clock of 8: half the clocks per period.
      {"a period of clocks", {8, 0, 0}, {1, 0, 0}, 1, 0, 1, 1000000, 0, 62500},
      {"a period shorter than the clock", {8, 0, 0}, {1000000, 0, 0}, 1, 1, 0, 0, 0, 0},
      {"no clock: no period is shorter", {0, 1, 0}, {4, 0, 0}, 3, 0, 3, 250, 1, 0},
      {"no frequency against no clock", {0, 1, 0}, {0, 0, 0}, 2, 0, 2, 0, 0, 0},
      {"no frequency is shorter than a clock", {8, 0, 0}, {0, 0, 0}, 2, 1, 0, 0, 0, 0},
      {"a period that does not fit 64 bits", {8, 0, 0}, {7, 9, 0}, 1, 1, 0, 0, 0, 0},
      {"a period whose exponent does not fit 32 bits", {0, 0, 0}, {1, INT32_MAX, 0}, 1, 1, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZylSetTimeSyncClock(adapter_, c.clock);
    // Values that no row expects are put in first, so a refusal has to clear the flag and the
    // delay to pass, not merely leave them alone.
    adapter_->TimeSync.SdpFlag = 9;
    adapter_->TimeSync.SdpDelay = 5;
    EXPECT_EQ(ZylConfigureSdpClock(adapter_, c.frequency, c.flag), c.answer);
    EXPECT_EQ(adapter_->TimeSync.SdpFlag, c.storedFlag);
    EXPECT_EQ(adapter_->TimeSync.SdpDelay, c.delay);
    if (c.answer != 0) continue;
    EXPECT_EQ(adapter_->TimeSync.SdpPeriod.Value, c.period);
    EXPECT_EQ(adapter_->TimeSync.SdpPeriod.Exponent, c.exponent);
  }
  EXPECT_EQ(ZylConfigureSdpClock(nullptr, ZylScaledValue{1, 1, 0}, 1), 1u);
}

TEST_F(AdapterBlocks, LinkModesAndTheirNames) {
  static uint32_t media;
  media = 0;
  // The link mode is worked out from the media type here: media 0 gives mode 2 and media 3 gives
  // mode 4.
  adapter_->Operations.GetMediaType = [](ZYL_ADAPTER *) { return media; };
  EXPECT_EQ(ZylGetLinkMode(adapter_), 2u);
  EXPECT_STREQ(ZylGetCustomStatusText(2), "Copper");
  media = 3;
  EXPECT_EQ(ZylGetLinkMode(adapter_), 4u);
  EXPECT_STREQ(ZylGetCustomStatusText(4), "SerDes");
  EXPECT_STREQ(ZylGetCustomStatusText(0), "Unknown");
  // Registering a number that already has a text still returns the number, so the return value
  // does not show that the new text was dropped.
  EXPECT_EQ(ZylRegisterCustomStatusText(2, "Twisted pair"), 2u);
  EXPECT_STREQ(ZylGetCustomStatusText(2), "Copper") << "the first text stays";
  std::string longText(200, 'x');
  ZylRegisterCustomStatusText(0x9001, longText.c_str());
  // A text of 200 characters is cut to 127. The number is used again below as a link mode.
  EXPECT_EQ(strlen(ZylGetCustomStatusText(0x9001)), 127u);

  // Records the modes that reach the module, which tells a real change from a request answered
  // earlier.
  static std::vector<uint32_t> set;
  set.clear();
  adapter_->Operations.GetSupportedLinkModes = [](ZYL_ADAPTER *, uint32_t *list, uint32_t *count) -> ZYL_STATUS {
    list[0] = 2;
    list[1] = 0x9001;
    *count = 2;
    return 0;
  };
  adapter_->Operations.SetLinkMode = [](ZYL_ADAPTER *, uint32_t mode) -> ZYL_STATUS {
    set.push_back(mode);
    return 0;
  };
  uint32_t modes[4] = {}, count = 4;
  // Only a capacity of exactly the module's count takes the list.
  EXPECT_EQ(ZylGetSupportedLinkModes(adapter_, modes, &count), 0xC86A0002u) << "a larger capacity";
  // The refused call still reports the count, so a caller can ask again with exactly that
  // capacity, as the next query does.
  EXPECT_EQ(count, 2u);
  // Still 0: no part of the list is copied when the capacity differs, even though four slots would
  // have held it.
  EXPECT_EQ(modes[1], 0u);
  EXPECT_EQ(ZylGetSupportedLinkModes(adapter_, modes, &count), 0u);
  EXPECT_EQ(modes[1], 0x9001u);
  count = 1;
  EXPECT_EQ(ZylGetSupportedLinkModes(adapter_, modes, &count), 0xC86A0002u);
  EXPECT_EQ(count, 2u);
  // A missing count gets the same status as a wrong capacity, while a missing adapter has a status
  // of its own.
  EXPECT_EQ(ZylGetSupportedLinkModes(adapter_, modes, nullptr), 0xC86A0002u);
  EXPECT_EQ(ZylGetSupportedLinkModes(nullptr, modes, &count), kHandleInvalid);

  EXPECT_EQ(ZylSetLinkMode(adapter_, 0x9001), 0u);
  EXPECT_EQ(ZylSetLinkMode(adapter_, 0x7777), 0xC86A2026u) << "a mode the adapter lacks fails";
  // The media type is still 3, so mode 4 is the current one. It succeeds although the module's
  // list does not hold it, and the module is not called.
  EXPECT_EQ(ZylSetLinkMode(adapter_, 4), 0u) << "already in that mode";
  EXPECT_EQ(set, std::vector<uint32_t>{0x9001});

  // A list longer than the query's room is asked for, and the query says
  // "Not enough space" without copying anything.
  static int queries;
  // Static variables keep their value if the test is repeated in one process, so the counter is
  // reset here.
  queries = 0;
  adapter_->Operations.GetSupportedLinkModes = [](ZYL_ADAPTER *, uint32_t *, uint32_t *count) -> ZYL_STATUS {
    ++queries;
    *count = 200;
    return 0;
  };
  EXPECT_EQ(ZylSetLinkMode(adapter_, 0x9001), 0xC86A0002u);
  EXPECT_EQ(queries, 2) << "the count, then the list";
  // The recorded list is unchanged, so the failed query stopped the request before the module's
  // set function.
  EXPECT_EQ(set, std::vector<uint32_t>{0x9001});

  // Without a list the set finds nothing and answers the list query.
  adapter_->Operations.GetSupportedLinkModes = nullptr;
  EXPECT_EQ(ZylSetLinkMode(adapter_, 0x9001), kNotImplemented);
  EXPECT_EQ(set, std::vector<uint32_t>{0x9001});
}

}  // namespace
