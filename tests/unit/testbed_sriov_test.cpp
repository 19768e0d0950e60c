// The SR-IOV capability of a physical function, programmed the way the
// modules do it through the layer's extended configuration access: VF
// Enable puts the virtual functions on the bus, memory space enable maps
// their register windows.
#include <gtest/gtest.h>

#include "adapter_fixture.h"
#include "platform/sim/nic/model.h"
#include "src/hwbus_i.h"
#include "src/pciexp_i.h"

namespace {

using sim::nic::Function;

// The layer's configuration access takes dword indexes, so each byte offset is divided by 4: 0x168
// becomes index 0x5A.
constexpr uint32_t kHeader = 0x160 / 4, kControl = 0x168 / 4, kTotal = 0x16C / 4, kNumVfs = 0x170 / 4,
                   kOffsetStride = 0x174 / 4, kVfDevice = 0x178 / 4, kPageSize = 0x180 / 4, kVfBar0 = 0x184 / 4;
// Bit 0 is VF Enable, bit 3 VF memory space enable and bit 4 the ARI hierarchy bit, so the two
// values differ in VF Enable alone.
constexpr uint32_t kEnable = 0x19, kMemoryAndAri = 0x18;
constexpr uint64_t kVfWindows = 0xB0000000;

// A family whose VFs have a mailbox register that reaches the PF.
constexpr uint32_t kVfMailbox = 0x0C40;
void AttachVf(Function &vf) {
  vf.Declare({{.offset = kVfMailbox,
               .name = "VF mailbox",
               .onWrite = [](Function &f, const sim::nic::Access &a) {
                 // Each VF gets its own PF register, indexed from zero: VF 3 lands at 0x070C.
                 f.parent()->Poke(0x0700 + 4 * (uint32_t)f.vfNumber(), a.value);
               }}});
}
void Attach(Function &f) { f.AddSriov({.totalVfs = 7, .vfDevice = 0x5A5B, .attachVf = AttachVf}); }
sim::nic::FamilyRegistrar registrar({.name = "testbed-sriov", .ids = {{0x1234, 0x5A5A}}, .attach = Attach});

class TestbedSriov : public ::testing::Test {
 protected:
  // nic.0 gets its capability from the family registered above for 1234 5a5a; nic.1 gets one from
  // its board key: 2 VFs, device 00ef, first offset 8, stride 1.
  adaptertest::Board board_{"nic.0 = 3:0.0 1234 5a5a\nnic.1 = 5:0.0 abcd 0001\nnic.1.sriov = 2 00ef 8 1\n"};
  ZylDeviceLocation pf_ = adaptertest::PciIo(3, 0, 0);

  uint32_t Config(uint32_t index, const ZylDeviceLocation *at = nullptr) {
    uint32_t value = 0;
    EXPECT_EQ(ZylReadPciExConfigDword(at != nullptr ? at : &pf_, index, &value), 0u);
    return value;
  }
  // A failed ASSERT here leaves only this helper, so the calling test carries on.
  void Set(uint32_t index, uint32_t value) { ASSERT_EQ(ZylWritePciExConfigDword(&pf_, index, value), 0u); }
  // The count has to be written before VF Enable is set, because NumVFs ignores writes while the
  // VFs are enabled.
  void Enable(uint32_t count) {
    Set(kNumVfs, count);
    Set(kPageSize, 1);
    Set(kVfBar0, (uint32_t)kVfWindows);
    Set(kControl, kMemoryAndAri);
    Set(kControl, kEnable);
  }
};

TEST_F(TestbedSriov, CapabilityAsTheFamilyDeclaresIt) {
  // Low half 0x000E is the ARI capability id; the top 12 bits, 0x160, point at the SR-IOV header.
  EXPECT_EQ(Config(0x100 / 4), 0x1601000Eu) << "ARI first, leading to SR-IOV";
  EXPECT_EQ(Config(kHeader) & 0xFFFF, 0x0010u);
  EXPECT_EQ(Config(kTotal), 0x00070007u);
  EXPECT_EQ(Config(kOffsetStride), 0x00020080u);
  EXPECT_EQ(Config(kVfDevice) >> 16, 0x5A5Bu);
  // Writing all ones is the usual BAR sizing probe: the 16 KiB window reads back as 0xFFFFC000.
  Set(kVfBar0, 0xFFFFFFFFu);
  EXPECT_EQ(Config(kVfBar0), ~(0x4000u - 1)) << "VF BAR 0 sizes to the VF register file";
}

TEST_F(TestbedSriov, VfEnableWithFourPutsFourFunctionsOnTheBus) {
  uint32_t before = ZylGetPciDeviceCount();
  Enable(4);
  EXPECT_EQ(ZylGetPciDeviceCount(), before + 4);
  Function *pf = sim::nic::FunctionOf(0);
  ASSERT_EQ(pf->Vfs().size(), 4u);
  // Routing id 3:0.0 + 0x80 + 2i: 3:16.0, 3:16.2, 3:16.4, 3:16.6.
  for (uint8_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ZylDeviceLocation vf = adaptertest::PciIo(3, 16, (uint8_t)(2 * i));
    ZYL_DEVICE device;
    ASSERT_EQ(ZylGetDeviceInformation(&vf, &device), 0u);
    EXPECT_EQ(device.VendorId, 0x1234);
    EXPECT_EQ(device.DeviceId, 0x5A5B);
    EXPECT_EQ(+device.Class, 0x02u);
    // Each VF's register window sits a page-rounded 16 KiB apart.
    PhysWrite32(kVfWindows + 0x4000ull * i + kVfMailbox, 0x100u + i);
    EXPECT_EQ(pf->Peek(0x0700 + 4u * i), 0x100u + i) << "the VF's hook reached its PF";
  }
  // A fifth VF would have routing id 0x380 + 2 * 4 = 0x388, which is 3:17.0.
  EXPECT_EQ(sim::FindPciFunction(0, 3, 17, 0), nullptr) << "no fifth";

  // The write itself succeeds; the register just keeps its 4.
  Set(kNumVfs, 2);
  EXPECT_EQ(Config(kNumVfs), 4u) << "NumVFs holds while enabled";

  // Memory space enable stays set, so the all-ones read below comes from the VFs being gone, not
  // from decoding being off.
  Set(kControl, kMemoryAndAri);
  EXPECT_EQ(ZylGetPciDeviceCount(), before) << "disabled, they leave the bus";
  EXPECT_TRUE(pf->Vfs().empty());
  EXPECT_EQ(PhysRead32(kVfWindows + kVfMailbox), 0xFFFFFFFFu) << "and their windows go";
}

TEST_F(TestbedSriov, WindowsFollowPageSizeAndMemoryEnable) {
  Set(kNumVfs, 9);  // more than the 7 there are
  // Bit n selects pages of 4 KiB << n, so bit 4 spreads the 16 KiB windows to 64 KiB apart.
  Set(kPageSize, 0x10);  // 64 KiB pages
  Set(kVfBar0, (uint32_t)kVfWindows);
  Set(kControl, 0x1);  // enabled, no memory space
  EXPECT_EQ(sim::nic::FunctionOf(0)->Vfs().size(), 7u);
  EXPECT_EQ(PhysRead32(kVfWindows), 0xFFFFFFFFu) << "no decode without memory space enable";
  Set(kControl, kEnable);
  // The last of the seven, VF 6, starts at 0xB0060000.
  PhysWrite32(kVfWindows + 0x10000 * 6 + 0x20, 0xABCD);
  EXPECT_EQ(sim::nic::FunctionOf(0)->Vfs()[6]->Peek(0x20), 0xABCDu);
}

TEST_F(TestbedSriov, BoardKeyGivesAPlainFunctionTheCapability) {
  ZylDeviceLocation pf = adaptertest::PciIo(5, 0, 0);
  EXPECT_EQ(Config(kTotal, &pf), 0x00020002u);
  EXPECT_EQ(Config(kOffsetStride, &pf), 0x00010008u);
  // Set() writes only to nic.0, so this function is programmed directly.
  ASSERT_EQ(ZylWritePciExConfigDword(&pf, kNumVfs, 2), 0u);
  ASSERT_EQ(ZylWritePciExConfigDword(&pf, kControl, kEnable), 0u);
  // 5:0.0 + 8 + i: 5:1.0 and 5:1.1.
  EXPECT_NE(sim::FindPciFunction(0, 5, 1, 0), nullptr);
  EXPECT_NE(sim::FindPciFunction(0, 5, 1, 1), nullptr);
  EXPECT_EQ(sim::PciConfigRead(0, 5, 1, 1, 0, 4), 0x00EFABCDu);
}

}  // namespace
