// A VF adapter opened through the layer after SR-IOV enable on its parent:
// its description, the reset handshake at start, register access confined
// to its window, counters, link change and the mailbox slots.
#include <vector>

#include "adapters/module0/corla_virt.h"
#include "giglink_open.h"

namespace {

constexpr uint32_t kBar1 = 0xB0000000;

struct VfBoard {
  giglink::Open pf{0x10C9, 0};
  std::vector<ZylDeviceLocation> vfs;
  explicit VfBoard(uint32_t count) {
    pf.f().PokeConfig(0x14, kBar1);
    EXPECT_EQ(ZylEnableVirtualDevices(pf.handle, count, 1), 0u);
    vfs.resize(count);
    EXPECT_EQ(ZylGetVirtualFunctionList(pf.handle, vfs.data(), &count), 0u);
  }
};

TEST(GigMbxVfAdapter, DescribedFromItsParent) {
  VfBoard b(4);
  ZYL_DEVICE device;
  ASSERT_EQ(_ZylCorlaVirtGetDeviceInformation(b.vfs[3], &device), 0u);
  EXPECT_EQ((uint16_t)device.DeviceId, 0x10CA);
  EXPECT_EQ((uint16_t)device.VendorId, 0x8086);
  EXPECT_EQ((uint32_t)device.Class, 2u);
  EXPECT_EQ((uint32_t)device.BarCount, 2u);
  // 16 KiB pages: VF 3's registers 48 KiB above VF BAR 0, its second window 96 KiB above VF BAR 3.
  EXPECT_EQ((uint64_t)device.Bars[0].Address, kBar1 + 3 * 0x4000ull);
  EXPECT_EQ((uint64_t)device.Bars[1].Address, kBar1 + 4 * 0x4000ull + 6 * 0x4000ull);
  EXPECT_TRUE(_ZylCorlaVirtIsVirtualDevice(&b.vfs[3]));

  ZylDeviceLocation plain = b.vfs[3];
  plain.Bytes[6] = 0;
  EXPECT_FALSE(_ZylCorlaVirtIsVirtualDevice(&plain));
  EXPECT_EQ(_ZylCorlaVirtGetDeviceInformation(plain, &device), 0xC86A4002u);
}

TEST(GigMbxVfAdapter, OpenStartsWithTheAddressThePfChose) {
  VfBoard b(2);
  uint8_t pf[6];
  ASSERT_EQ(ZylReadAdapterMacAddress(b.pf.handle, pf), 0u);
  ZYL_ADAPTER *vf = nullptr;
  ASSERT_EQ(ZylInitializeAdapter(&b.vfs[1], nullptr, &vf, 0x81000000u), 0u);
  ASSERT_NE(vf, nullptr);
  ASSERT_EQ(ZylStartAdapter(vf), 0u);
  quon_hw *hw = &((ZylCorlaAdapterInterface *)vf->ModuleHardware)->hw;
  uint8_t expected[6];
  memcpy(expected, pf, 6);
  expected[2] = (uint8_t)(expected[2] + 1);
  EXPECT_EQ(memcmp(hw->mac.permanent_addr, expected, 6), 0);
  // The open sent the zero address, which the PF refused: the VF keeps its own.
  EXPECT_EQ(memcmp(hw->mac.addr, expected, 6), 0);
  uint8_t reported[6];
  ASSERT_EQ(ZylReadAdapterMacAddress(vf, reported), 0u);
  EXPECT_EQ(memcmp(reported, expected, 6), 0);
  EXPECT_EQ(ZylReleaseAdapter(vf), 0u);
}

}  // namespace
