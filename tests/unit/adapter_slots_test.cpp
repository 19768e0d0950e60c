// Generated from the table of positions: every wrapper that takes its
// position's arguments answers the table's values for a bad handle and for
// an empty slot, and reaches exactly its own position when the slot is set.
#include <type_traits>
#include <vector>

#include "adapter_fixture.h"

using adaptertest::Board;

namespace {

alignas(16) uint8_t gScratch[8192];

// Arguments that pass every wrapper's own checks.
template <typename T>
T Arg() {
  if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)
    return nullptr;
  else if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(gScratch);
  else if constexpr (std::is_integral_v<T>)
    return static_cast<T>(1);
  else
    return T{};
}

// What a recording fake answers: a value no wrapper makes up itself.
template <typename R>
R Distinct() {
  if constexpr (std::is_same_v<R, bool>)
    return true;
  else if constexpr (std::is_pointer_v<R>)
    return reinterpret_cast<R>(gScratch + 64);
  else
    return static_cast<R>(0xC86A2019u);
}

struct Call {
  uint32_t position;
  ZYL_ADAPTER *adapter;
};
std::vector<Call> gCalls;

template <uint32_t P, typename F>
struct Fake;
template <uint32_t P, typename R, typename... A>
struct Fake<P, R (*)(ZYL_ADAPTER *, A...)> {
  static R Run(ZYL_ADAPTER *adapter, A...) {
    gCalls.push_back({P, adapter});
    return Distinct<R>();
  }
};

struct Case {
  uint32_t position;
  const char *name;
  // Calls the wrapper on the handle; true when it answered `invalid` or
  // `empty` as asked (0 invalid, 1 empty, 2 the fake's distinct answer).
  bool (*check)(ZYL_ADAPTER *handle, int expect);
  void (*install)(ZYL_ADAPTER *adapter);
};

template <uint32_t P, typename R, typename... A>
bool Check(R (*wrapper)(ZYL_ADAPTER *, A...), ZYL_ADAPTER *handle, int expect) {
  R answer = wrapper(handle, Arg<A>()...);
  if (expect == 0) return answer == ZylSlotAnswers<P>::Invalid();
  if (expect == 1) return answer == ZylSlotAnswers<P>::Empty();
  return answer == Distinct<R>();
}

#define ZYL_OP(pos, name, ret, args, invalid, empty)                                                         \
  {pos, #name, [](ZYL_ADAPTER *handle, int expect) { return Check<pos>(&Zyl##name, handle, expect); },       \
   [](ZYL_ADAPTER *adapter) { ZylSlotOf<pos>::Set(adapter, &Fake<pos, ZylSlotOf<pos>::Op>::Run); }},
#define ZYL_OP_CUSTOM(pos, name, ret, args, invalid, empty)
#define ZYL_MODULE_OP(pos, name, ret, args)
const Case kCases[] = {
#include "src/slots.def"
};
#undef ZYL_OP
#undef ZYL_OP_CUSTOM
#undef ZYL_MODULE_OP

class AdapterSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    ZylDeviceLocation location = adaptertest::Plain(3, 0, 0);
    ASSERT_EQ(_ZylAllocateAdapter(&location, &adapter_), 0u);
    gCalls.clear();
  }
  void TearDown() override { _ZylFreeAdapter(adapter_); }
  Board board_;
  ZYL_ADAPTER *adapter_ = nullptr;
};

TEST_F(AdapterSlots, BadHandlesGetTheTablesAnswer) {
  ZYL_ADAPTER *released = nullptr;
  ZylDeviceLocation location = adaptertest::Plain(3, 0, 0);
  ASSERT_EQ(_ZylAllocateAdapter(&location, &released), 0u);
  _ZylFreeAdapter(released);
  alignas(ZYL_ADAPTER) static uint8_t stranger[sizeof(ZYL_ADAPTER)];
  // A record outside the table has every slot set: none may be reached.
  for (const Case &c : kCases) c.install(reinterpret_cast<ZYL_ADAPTER *>(stranger));
  for (ZYL_ADAPTER *bad : {(ZYL_ADAPTER *)nullptr, released, reinterpret_cast<ZYL_ADAPTER *>(stranger)})
    for (const Case &c : kCases) EXPECT_TRUE(c.check(bad, 0)) << c.position << " " << c.name;
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(AdapterSlots, EmptySlotsGetTheTablesAnswer) {
  for (const Case &c : kCases) EXPECT_TRUE(c.check(adapter_, 1)) << c.position << " " << c.name;
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(AdapterSlots, EachWrapperReachesItsOwnPositionAndPassesTheAnswerOn) {
  for (const Case &c : kCases) {
    _ZylClearFunctionTable(adapter_);
    c.install(adapter_);
    gCalls.clear();
    EXPECT_TRUE(c.check(adapter_, 2)) << c.position << " " << c.name;
    ASSERT_EQ(gCalls.size(), 1u) << c.position << " " << c.name;
    EXPECT_EQ(gCalls[0].position, c.position) << c.name;
    EXPECT_EQ(gCalls[0].adapter, adapter_) << c.name;
  }
}

TEST_F(AdapterSlots, ClearingEmptiesEveryPosition) {
  memset(&adapter_->Operations, 0xA5, sizeof(adapter_->Operations));
  _ZylClearFunctionTable(adapter_);
  const void *const *slots = reinterpret_cast<const void *const *>(&adapter_->Operations);
  for (uint32_t p = 0; p < kZylSlotCount; ++p) EXPECT_EQ(slots[p], nullptr) << p;
}

}  // namespace
