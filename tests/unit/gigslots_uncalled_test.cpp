// What an open adapter starts its offload features from, and the routines
// no slot installs (the host interface's reset pulse, the transmit-path
// settings of the PCI Express generations, the pluggable-module check),
// against the model.
#include "adapters/gigabit/corla_ident.h"
#include "adapters/gigabit/shared/quon_yamsi.h"
#include "gigold_fixture.h"
#include "giglink_open.h"
#include "testbed_accounting.h"

namespace {

using gigold::Server;

constexpr uint32_t kOpenForTraffic = 0x80000000;

TEST(GigslotsOffloadDefaults, AnOpenAdapterStartsFromTheDefaults) {
  giglink::Open o(0x10C9, kOpenForTraffic);  // MAC id 62: Vantrel and time sync
  ASSERT_EQ(o.status, 0u);
  uint32_t word = 0;
  ASSERT_EQ(ZylGetAdapterParameterWord(o.handle, &word), 0u);
  EXPECT_EQ(word, 560u);
  EXPECT_EQ(o.handle->TimeSync.Clock.Value, 1u);
  EXPECT_EQ(o.handle->TimeSync.Clock.Exponent, 0);
  // Vantrel comes up on its default key and threshold without a reset of its own.
  ASSERT_EQ(ZylSetChecksumOffload(o.handle, 0x4000), 0u);
  EXPECT_EQ(o.f().Peek(0xB020), 0x5A5A5A5Au);
  EXPECT_EQ(o.f().Peek(0xB004) >> 8, 0xFFFFu);
}

// The tables an open adapter starts from (IPsec associations where the
// controller has IPsec, the default tuple filter where it has tuple
// filters) are there to switch on at once, and go back with the adapter.
TEST(GigslotsOffloadDefaults, OpenBuildsTheFilterTablesAndReleaseGivesThemBack) {
  testbed::Outstanding before = testbed::Outstanding::Now();
  {
    giglink::Open o(0x10C9, kOpenForTraffic);  // MAC id 62
    ASSERT_EQ(o.status, 0u);
    EXPECT_NE(o.handle->IpsecSaTable.Entries, nullptr);
    EXPECT_EQ(o.handle->PortPairBlock.Entries, nullptr);
    // The default table asks for both directions; switching IPsec on obeys it.
    ASSERT_EQ(ZylSetChecksumOffload(o.handle, 0x8000), 0u);
    EXPECT_EQ(o.f().Peek(0xB430) & 3, 3u);
  }
  {
    giglink::Open o(0x1521, kOpenForTraffic);
    ASSERT_EQ(o.status, 0u);
    ASSERT_NE(o.handle->PortPairBlock.Entries, nullptr);
    // Without the default table this answered "Initialization Failed".
    EXPECT_EQ(ZylSetChecksumOffload(o.handle, 0x4000000), 0u);
  }
  EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), "");
}

TEST(GigslotsUncalled, HostInterfacePulseOnlyWithManageability) {
  for (bool present : {false, true}) {
    Server s(kZylCorlaMacYamsiC);
    _ZylCorlaHw(s.h())->mac.mng_subsystem_present = present;
    s.f().StartRecording();
    uint64_t start = gigtest::NowUs();
    _ZylCorlaPulseHostInterface(s.h());
    std::vector<uint32_t> writes;
    for (const auto &t : s.f().StopRecording())
      if (t.write && t.offset == 0x8F00) writes.push_back((uint32_t)t.value);
    EXPECT_EQ(writes, present ? std::vector<uint32_t>({0x40, 0x80}) : std::vector<uint32_t>()) << present;
    EXPECT_GE(gigtest::NowUs() - start, present ? 4000u : 0u);
  }
}

uint32_t Copper(ZYL_ADAPTER *) { return 0; }
uint32_t Fibre(ZYL_ADAPTER *) { return 1; }

TEST(GigslotsUncalled, TransmitPathSettingsByMacId) {
  struct Case {
    uint64_t id;
    bool fibre;
    uint32_t tctl;  // bit 28 decides the second arbiter's bit 28
    uint32_t desc0, arb0, desc1, arb1, ctrlExt, ctrl;
  } cases[] = {
      {kZylCorlaMacTobriA, false, 0, 0x400000, 0x83A00000, 0x400000, 0x17000000, 0x800000, 0xFFFFFFFF},
      {kZylCorlaMacTobriA, false, 1u << 28, 0x400000, 0x83A00000, 0x400000, 0x07000000, 0x800000, 0xFFFFFFFF},
      {kZylCorlaMacTobriB, false, 0, 0x400000, 0x80000000, 0, 0, 0x400000, 0xDFFFFFFF},
      {kZylCorlaMacIvtor, false, 0, 0x404000, 0x80000000, 0x400000, 0x10000000, 0x800000, 0xFFFFFFFF},
      {kZylCorlaMacIvtor, true, 0, 0x404000, 0x80100000, 0x400000, 0x10000000, 0x800000, 0xFFFFFFFF},
      {kZylCorlaMacPelk8lanB, false, 0, 0x400000, 0x85800000, 0x400000, 0x15000000, 0xC00000, 0xFFFFFFFF},
      {kZylCorlaMacPelk8lanD, false, 0, 0x400000, 0x80000000, 0, 0, 0x800000, 0xFFFFFFFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << (c.fibre ? " fibre" : ""));
    Server s(c.id);
    s.h()->Operations.GetMediaType = c.fibre ? Fibre : Copper;
    s.f().Poke(0x3840, 0xF8000000);  // bits 30:27 are cleared, bit 31 kept
    s.f().Poke(0x3828, 0);
    s.f().Poke(0x3928, 0);
    s.f().Poke(0x3940, 0);
    s.f().Poke(0x0400, c.tctl);
    s.f().Poke(QUON_CTRL_EXT, 0x800000);
    s.f().Poke(QUON_CTRL, 0xFFFFFFFF);
    _ZylCorlaAdjustTransmitRegisters(s.h());
    EXPECT_EQ(s.f().Peek(0x3828), c.desc0);
    EXPECT_EQ(s.f().Peek(0x3840), c.arb0);
    EXPECT_EQ(s.f().Peek(0x3928), c.desc1);
    EXPECT_EQ(s.f().Peek(0x3940), c.arb1);
    EXPECT_EQ(s.f().Peek(QUON_CTRL_EXT), c.ctrlExt);
    EXPECT_EQ(s.f().Peek(QUON_CTRL), c.ctrl);
  }
  // Later controllers are left alone.
  Server s(kZylCorlaMacYamsiA);
  s.f().Poke(0x3828, 0);
  _ZylCorlaAdjustTransmitRegisters(s.h());
  EXPECT_EQ(s.f().Peek(0x3828), 0u);
}

TEST(GigslotsUncalled, PluggableModuleIdentifiedOnServerControllersOnly) {
  for (uint64_t id : {kZylCorlaMacIvtor, kZylCorlaMacYamsiC}) {
    Server s(id);
    quon_yamsi_of(_ZylCorlaHw(s.h()))->sfp_present = true;
    EXPECT_EQ(_ZylCorlaIsSfpModuleIdentified(s.h()), id >= kZylCorlaMacYamsiA) << id;
    quon_yamsi_of(_ZylCorlaHw(s.h()))->sfp_present = false;
    EXPECT_FALSE(_ZylCorlaIsSfpModuleIdentified(s.h()));
  }
}

}  // namespace
