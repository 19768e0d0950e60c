// The 10/100 flash ROM: detection behind memory BAR 2, the Mini PCI and
// LAN-on-motherboard paths, identification and mapping, write enable, and
// the layer's generic flash operations through the window.
#include <string.h>

#include "demby_fixture.h"

using namespace dembytest;
using sim::nic::fastether::Flash;

namespace {

// Takes a dword index, not a byte offset: 6 is byte 0x18, the third BAR, and 12 is byte 0x30, the
// expansion ROM BAR. It builds its own location, so it also works once the adapter has been
// released.
uint32_t Config32(uint32_t dword) {
  ZylDeviceLocation l = ZylMakePlainLocation(0, 5, 0, 0);
  uint32_t value = 0;
  EXPECT_EQ(ZylReadPciConfig32(&l, dword, &value), 0u);
  return value;
}

}  // namespace

TEST(DembyFlash, IdentifiedAndMapped) {
  // The mapped size stops at 0x10000: the 0x20000-byte part of the second row is still reached
  // through a 64 KB window. The last row has no flash, and there the open must succeed with all
  // the flash fields left at zero.
  struct Case {
    const char *ini;
    uint16_t id;
    uint32_t total, mapped;
  } cases[] = {{"fastether.flash_id = 0xBFB4\n", 0xBFB4, 0x10000, 0x10000},
               {"fastether.flash_id = 0xBFD5\nfastether.flash_size = 0x20000\n", 0xBFD5, 0x20000, 0x10000},
               {"", 0, 0, 0}};
  for (const Case &c : cases) {
    Adapter ad(Nic(0x1229) + c.ini, kFlashLevel);
    ASSERT_EQ(ad.status, 0u);
    EXPECT_EQ(ad.a->FlashInfo.FlashId, c.id) << c.ini;
    EXPECT_EQ(ad.a->FlashInfo.PartSize, c.total);
    EXPECT_EQ(ad.a->FlashInfo.FlashSize, c.mapped);
    EXPECT_EQ(ad.a->FlashInfo.Mapped != 0, c.id != 0);
    EXPECT_EQ(ad.P()->EepromSize, 64) << "flash level sizes the EEPROM too";
  }
}

TEST(DembyFlash, ReadWriteEraseThroughTheWindow) {
  Adapter ad(Nic(0x1229) + "fastether.flash_id = 0xBFB4\n", kFlashLevel);
  ASSERT_EQ(ad.status, 0u);
  // A reference to the model's own storage, so the test can plant bytes behind the adapter and
  // look at results without going through the read path it is testing.
  std::vector<uint8_t> &flash = Flash(ad.F());
  flash[0x10] = 0x5A;
  uint8_t byte = 0;
  EXPECT_EQ(ZylReadFlash8(ad.a, 0x10, &byte), 0u);
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(ZylReadFlash8(ad.a, 0xFFFF, &byte), 0u) << "the window's last byte";
  EXPECT_NE(ZylReadFlash8(ad.a, 0x10000, &byte), 0u) << "the window's end lies outside it";

  std::vector<uint8_t> image(0x1000);
  // The factor 13 is odd, so the pattern repeats only after 256 bytes, and data shifted by less
  // than that fails the compare. Byte 0 becomes 1, so the 0xFF found there after the erase can't
  // be left over from the image.
  for (size_t i = 0; i < image.size(); ++i) image[i] = (uint8_t)(i * 13 + 1);
  ASSERT_EQ(ZylWriteFlashImage(ad.a, image.data(), (uint32_t)image.size(), nullptr), 0u);
  EXPECT_EQ(memcmp(flash.data(), image.data(), image.size()), 0);
  uint32_t mismatch = 0;
  EXPECT_EQ(ZylVerifyFlash(ad.a, 0, image.data(), (uint32_t)image.size(), &mismatch, nullptr), 0u);
  ASSERT_EQ(ZylEraseFlashImage(ad.a), 0u);
  EXPECT_EQ(flash[0], 0xFF);
}

// Without write enable the part sees no cycle at all.
TEST(DembyFlash, WritesNeedTheEnableBit) {
  Adapter ad(Nic(0x1229) + "fastether.flash_id = 0xBFB4\n", kFlashLevel);
  ASSERT_EQ(ad.status, 0u);
  sim::nic::Function &f = ad.F();
  f.StartRecording();
  // Enable followed by disable checks both control values and also leaves the part write-disabled
  // for the byte writes below.
  ASSERT_EQ(ZylEnableFlashWrites(ad.a), 0u);
  ASSERT_EQ(ZylDisableFlashWrites(ad.a), 0u);
  using testbed::W;
  EXPECT_TRUE(testbed::SameTrace({W(kDembyFlashControl, kDembyFlashWriteEnable, 1),
                                  W(kDembyFlashControl, kDembyFlashWriteDisable, 1)},
                                 testbed::Writes(f.StopRecording())));
  // The JEDEC byte-program sequence: 0xAA and 0x55 unlock, 0xA0 announces a program cycle, and the
  // last write would put 0x00 at 0x20 if the cycles reached the part. The statuses are ignored
  // because the array is what counts.
  ZylWriteFlash8(ad.a, 0x5555, 0xAA);
  ZylWriteFlash8(ad.a, 0x2AAA, 0x55);
  ZylWriteFlash8(ad.a, 0x5555, 0xA0);
  ZylWriteFlash8(ad.a, 0x20, 0x00);
  EXPECT_EQ(Flash(f)[0x20], 0xFF);
}

TEST(DembyFlash, MiniPciExpansionRom) {
  const std::string mini = Nic(0x1229, 8, 0x8086, 0x2013) + "fastether.flash_id = 0xBFB4\n";
  {
    Adapter ad(mini, kFlashLevel);
    ASSERT_EQ(ad.status, 0u);
    EXPECT_EQ(Config32(12), 0u) << "without the PCI set-up flag the ROM BAR stays";
  }
  {
    Adapter ad(mini, kFlashLevel | kPciCommand);
    ASSERT_EQ(ad.status, 0u);
    // Bit 0 of the expansion ROM BAR is its decode enable, so the expected value is the address
    // from the third BAR with that bit added.
    EXPECT_EQ(Config32(12), Config32(6) | 1) << "the third BAR, enabled";
    EXPECT_NE(ad.a->FlashInfo.FlashId, 0);
    // Released by hand so that configuration space can be read while the board still exists. The
    // pointer is then cleared, or the fixture's destructor would release the same adapter again.
    ASSERT_EQ(ZylReleaseAdapter(ad.a), 0u);
    ad.a = nullptr;
    EXPECT_EQ(Config32(12), 0u) << "release puts the saved BAR back, disabled";
  }
  EXPECT_TRUE(_ZylDembyIsMiniPciDevice(nullptr) == false);
}

TEST(DembyFlash, LanOnMotherboardNeedsTheRomBar) {
  const std::string lom = Nic(0x1229) + "fastether.flash_id = 0xBFB4\nfastether.eeprom_word3 = 0x0800\n";
  Adapter ad(lom, kFlashLevel);
  ASSERT_EQ(ad.status, 0u);
  EXPECT_EQ(ad.a->FlashInfo.Physical, 0u) << "ROM BAR 0: no flash";
  EXPECT_EQ(ad.a->FlashInfo.FlashId, 0);
  uint8_t byte = 0;
  EXPECT_NE(ZylReadFlash8(ad.a, 0, &byte), 0u);

  ZylDeviceLocation l = ZylMakePlainLocation(0, 5, 0, 0);
  // Address 0xFE000000 with the enable bit set. The device information has to be read after this
  // write, since detection works from that record, and the second detection runs on the adapter
  // that is already open.
  ASSERT_EQ(ZylWritePciConfig32(&l, 12, 0xFE000001), 0u);
  ZYL_DEVICE device = {};
  ASSERT_EQ(ZylGetDeviceInformation(&ad.a->Location, &device), 0u);
  EXPECT_EQ(_ZylDembyDetectFlash(ad.a, &device), 0u);
  EXPECT_NE(ad.a->FlashInfo.Physical, 0u);
}
