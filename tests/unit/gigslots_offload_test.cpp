// Where the gigabit Vantrel settings live: behind the caller's per-packet
// offload parameters in the adapter's parameter block, so neither
// overwrites the other.
#include <string.h>

#include "gigold_fixture.h"

namespace {

using gigold::Server;

constexpr uint32_t kVantrel = 0x4000;
constexpr uint32_t kTxKey = 0xB020, kTxControl = 0xB004;

TEST(GigslotsVantrelPlace, SettingsAndPerPacketParametersKeepApart) {
  Server s(kZylCorlaMacYamsiB);
  ASSERT_EQ(ZylInitializeOffloadCapabilities(s.h()), 0u);
  ASSERT_EQ(_ZylCorlaSetVantrel(s.h(), true, false), 0u);  // the defaults, as the open sets them
  // The caller's per-packet parameters fill everything ahead of the settings.
  uint8_t block[220];
  ASSERT_EQ(ZylGetAdapterParameterBlock(s.h(), block), 0u);
  memset(block, 0xEE, kZylParameterBlockVantrelOffset);
  ASSERT_EQ(ZylSetAdapterParameterBlock(s.h(), block), 0u);

  ASSERT_EQ(ZylSetChecksumOffload(s.h(), kVantrel), 0u);
  EXPECT_EQ(s.f().Peek(kTxKey), 0x5A5A5A5Au) << "the default key, not the per-packet bytes";
  EXPECT_EQ(s.f().Peek(kTxControl), 0x22u | 0xFFFFu << 8);
  uint8_t after[220];
  ASSERT_EQ(ZylGetAdapterParameterBlock(s.h(), after), 0u);
  for (uint32_t i = 0; i < kZylParameterBlockVantrelOffset; ++i) ASSERT_EQ(after[i], 0xEE) << i;

  // Defaults set again leave the per-packet parameters as they are.
  ASSERT_EQ(_ZylCorlaSetVantrel(s.h(), true, false), 0u);
  ASSERT_EQ(ZylGetAdapterParameterBlock(s.h(), after), 0u);
  for (uint32_t i = 0; i < kZylParameterBlockVantrelOffset; ++i) ASSERT_EQ(after[i], 0xEE) << i;
}

}  // namespace
