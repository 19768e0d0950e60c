// The gigabit module's register services through the layer: the
// configuration-window access, statistics, host commands, the PHY value
// filter, the pluggable module's bytes and the part number.
#include "adapters/module0/corla_csr.h"
#include "giglink_open.h"
#include "testbed_accounting.h"

namespace {

using giglink::Open;
using testbed::Outstanding;

constexpr uint32_t kStatusRegister = 0x00008;

TEST(GigLinkCsrWindow, TheConfigurationWindowReachesTheRegisters) {
  uint32_t viaMemory = 0;
  {
    Open memory(0x1521, 0);
    ASSERT_EQ(memory.status, 0u);
    ASSERT_EQ(ZylReadMacRegister32(memory.handle, 0x5400, &viaMemory), 0u);
  }

  Open a(0x1521, 0x1);
  ASSERT_EQ(a.status, 0u);
  EXPECT_EQ(a.handle->RegisterBase, 0u);  // no BAR is mapped
  EXPECT_EQ(a.handle->Operations.ReadMacRegister32, _ZylReadMacRegisterViaConfigSpace);
  EXPECT_EQ(a.handle->Operations.CheckCsrConfigSpaceAccess, _ZylCorlaCheckCsrConfigSpaceAccess);
  EXPECT_EQ(a.handle->CsrWindow.AddressIndex, 38u);
  EXPECT_EQ(a.handle->CsrWindow.DataIndex, 39u);
  uint32_t value = 0;
  ASSERT_EQ(ZylReadMacRegister32(a.handle, 0x5400, &value), 0u);
  EXPECT_EQ(value, viaMemory);
  // Writes reach the register file through the window too.
  ASSERT_EQ(ZylWriteMacRegister32(a.handle, 0x0170, 0x1234), 0u);
  EXPECT_EQ(a.f().Peek(0x0170), 0x1234u);
  EXPECT_EQ(ZylStartAdapter(a.handle), 0u);
}

TEST(GigLinkCsrWindow, ControllersWithoutTheWindowAreRefused) {
  // MAC ids 20 and 62: the memory accessors stay, slot 289 stays empty,
  // and the open fails without leaving anything allocated.
  for (uint16_t device : {0x105E, 0x10C9}) {
    Outstanding before = Outstanding::Now();
    {
      Open a(device, 0x1);
      EXPECT_EQ(a.status, ZylStatusAdapterInitFailed()) << std::hex << device;
      EXPECT_EQ(a.handle, nullptr);
    }
    EXPECT_EQ(testbed::LeakReport(before, Outstanding::Now()), "");
  }
  // Asked directly, a chipset LAN without the window answers false.
  Open lan(0x10F5, 0);
  ASSERT_EQ(lan.status, 0u);
  ASSERT_TRUE(_ZylCorlaIsChipsetLan(lan.handle->MacType));
  EXPECT_FALSE(_ZylCorlaCheckCsrConfigSpaceAccess(lan.handle));
}

TEST(GigLinkCsrWindow, AStatusOfAllOnesOrZeroIsNoAnswer) {
  Open a(0x1521, 0x1);
  ASSERT_EQ(a.status, 0u);
  for (uint32_t dead : {0xFFFFFFFFu, 0u}) {
    a.f().Poke(kStatusRegister, dead);
    EXPECT_FALSE(_ZylCorlaCheckCsrConfigSpaceAccess(a.handle)) << std::hex << dead;
  }
  a.f().Poke(kStatusRegister, 0x80080783u);
  EXPECT_TRUE(_ZylCorlaCheckCsrConfigSpaceAccess(a.handle));
}

}  // namespace
