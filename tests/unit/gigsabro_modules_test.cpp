// Sabro's flash modules against the model: the map on the device and in a
// combined image, module read, the firmware update with the controller's
// authentication, the merged update that must stay inside its module, and
// the protected view's raw writes.
#include <gtest/gtest.h>

#include "gigsabro_fixture.h"

namespace {

using namespace gigsabro;

TEST(GigSabroModules, MapOnTheDevice) {
  Sabro o;
  ASSERT_EQ(o.status, 0u);
  struct Case {
    uint32_t module, offset, size;
  } cases[] = {{0, 0, 0x1000}, {7, 0x2000, 0xE000}, {9, kFirmware, kAreaSize}, {13, kFreeArea, kAreaSize}};
  for (const Case &c : cases) {
    uint32_t offset = 0, size = 0;
    EXPECT_TRUE(ZylIsFlashModuleSupported(o.handle, c.module)) << c.module;
    EXPECT_EQ(_ZylSabroGetModuleOffset(o.handle, c.module, &offset), 0u) << c.module;
    EXPECT_EQ(ZylGetFlashModuleSize(o.handle, c.module, &size), 0u) << c.module;
    EXPECT_EQ(offset, c.offset) << c.module;
    EXPECT_EQ(size, c.size) << c.module;
  }
  EXPECT_FALSE(ZylIsFlashModuleSupported(o.handle, 10));
  // The controller serves the second bank.
  o.f().SetBits(kEecd, 1u << 25);
  uint32_t offset = 0;
  EXPECT_EQ(_ZylSabroGetModuleOffset(o.handle, 0, &offset), 0u);
  EXPECT_EQ(offset, 0x1000u);
  // A corrupted pointer or size.
  ASSERT_EQ(ZylWriteEeprom16(o.handle, 0x10, 0xFFFF), 0u);
  EXPECT_EQ(_ZylSabroGetModuleOffset(o.handle, 9, &offset), 0xC86A2038u);
  ASSERT_EQ(ZylWriteEeprom16(o.handle, 0x41, 0), 0u);
  EXPECT_EQ(ZylGetFlashModuleSize(o.handle, 13, &offset), 0xC86A2038u);
}

TEST(GigSabroModules, EachViewGetsItsWriters) {
  struct Case {
    bool flashPresent, protectedView;
    ZylWriteFlashImageOp image;
    ZylVerifyFlashOp verify;
    bool modules;
  } cases[] = {
      {true, true, _ZylSabroWriteFlashImageByModules, _ZylSabroVerifyFlash, true},
      {true, false, _ZylSabroWriteFlashImage, _ZylGenericVerifyFlash, true},
      {false, false, nullptr, nullptr, false},
  };
  for (const Case &c : cases) {
    giglink::Open o(kSabro, kFlashLevel, "gigabit.nvm_flash = 0xC22415\n");
    ASSERT_EQ(o.status, 0u);
    if (!c.flashPresent) o.f().ClearBits(kEecd, 1u << 19);
    if (c.protectedView) o.f().SetBits(kFla, 1u << 6);
    ASSERT_EQ(_ZylSabroSetFlashFunctions(o.handle), 0u);
    const ZylAdapterFunctionTable &t = o.handle->Operations;
    EXPECT_EQ(t.WriteFlashImage, c.image);
    EXPECT_EQ(t.VerifyFlash, c.verify);
    EXPECT_EQ(t.ReadFlashModule != nullptr, c.modules);
    EXPECT_EQ(t.UpdateFlashModule != nullptr, c.modules);
    EXPECT_EQ(t.WriteSharedFlashImage != nullptr, c.flashPresent);
    EXPECT_EQ(t.GetModuleOffsetInImage, _ZylSabroGetModuleSizeInImage);
    EXPECT_EQ(t.GetModuleFromComboImage, _ZylSabroGetModuleFromComboImage);
  }
}

TEST(GigSabroModules, NoOptionRomOnAOneMegabyteFlash) {
  giglink::Open o(kSabro, kFlashLevel, "gigabit.nvm_flash = 0xC22414\ngigabit.flash_protected_view = 1\n"
                                   "gigabit.sabro_modules = 2,40,10\n");
  ASSERT_EQ(o.status, 0u);
  EXPECT_FALSE(ZylIsFlashModuleSupported(o.handle, 7));
  uint32_t offset = 0;
  EXPECT_EQ(_ZylSabroGetModuleOffset(o.handle, 7, &offset), 0xC86A2036u);
  EXPECT_TRUE(ZylIsFlashModuleSupported(o.handle, 9));
}

TEST(GigSabroModules, ReadsTheRunningFirmware) {
  Sabro o;
  ASSERT_EQ(o.status, 0u);
  std::vector<uint8_t> bytes(8);
  ASSERT_EQ(ZylReadFlashModule(o.handle, 9, 0x10, bytes.data(), 8), 0u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], (uint8_t)((0x10 + i) * 7 + 0x5A)) << i;
  // Shortened to the module's end, the rest 0xFF.
  ASSERT_EQ(ZylReadFlashModule(o.handle, 9, kAreaSize - 2, bytes.data(), 8), 0u);
  EXPECT_EQ(bytes[1], (uint8_t)((kAreaSize - 1) * 7 + 0x5A));
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(ZylReadFlashModule(o.handle, 9, kAreaSize, bytes.data(), 8), 1u);
}

TEST(GigSabroModules, ModulesInACombinedImage) {
  Sabro o;
  ASSERT_EQ(o.status, 0u);
  std::vector<uint8_t> image = Image();
  void *at = nullptr;
  uint32_t length = 0;
  struct Case {
    uint32_t module, offset, length;
  } cases[] = {{0, 0, 0x1000}, {7, 0x2000, 0xE000}, {9, kFirmware, kAreaSize}, {13, kFreeArea, kAreaSize}};
  for (const Case &c : cases) {
    EXPECT_EQ(ZylGetModuleFromComboImage(o.handle, c.module, image.data(), (uint32_t)image.size(), &at, &length), 0u);
    EXPECT_EQ((uint8_t *)at - image.data(), (ptrdiff_t)c.offset) << c.module;
    EXPECT_EQ(length, c.length) << c.module;
  }
  // The second bank when the first carries no signature.
  image[0x25] = 0x80;
  image[0x1025] = 0x40;
  EXPECT_EQ(ZylGetModuleFromComboImage(o.handle, 0, image.data(), (uint32_t)image.size(), &at, &length), 0u);
  EXPECT_EQ((uint8_t *)at - image.data(), 0x1000);
  image[0x1025] = 0x80;
  EXPECT_EQ(ZylGetModuleFromComboImage(o.handle, 0, image.data(), (uint32_t)image.size(), &at, &length), 0xC86A2010u);
  // The firmware right behind the banks leaves no option ROM; a module
  // running past the image is refused; so is an image without the banks.
  std::vector<uint8_t> noRom = Image(0x8002, 0x8030);
  EXPECT_EQ(ZylGetModuleFromComboImage(o.handle, 7, noRom.data(), (uint32_t)noRom.size(), &at, &length), 0xC86A2036u);
  std::vector<uint8_t> cut = Image(0x8010, 0x8030, 0x10, 0x3F000);
  EXPECT_EQ(ZylGetModuleFromComboImage(o.handle, 13, cut.data(), (uint32_t)cut.size(), &at, &length), 0xC86A2010u);
  EXPECT_EQ(ZylGetModuleFromComboImage(o.handle, 0, image.data(), 0x1FFF, &at, &length), 0xC86A2010u);
  std::vector<uint8_t> empty = Image(0x8010, 0);
  EXPECT_EQ(ZylGetModuleFromComboImage(o.handle, 13, empty.data(), (uint32_t)empty.size(), &at, &length), 0xC86A2036u);
}

// The image's firmware area overlaps the running one, so the new firmware
// goes behind it; once authenticated it runs there and the old place is
// the free area.
TEST(GigSabroModules, FirmwareUpdateIsAuthenticatedAndMovesTheFreeArea) {
  Sabro o;
  ASSERT_EQ(o.status, 0u);
  std::vector<uint8_t> image = Image();
  uint8_t mac[6] = {};
  ASSERT_EQ(ZylReadMacAddressFromEeprom(o.handle, 0, mac), 0u);
  uint64_t before = sim::NowNanoseconds();
  ASSERT_EQ(ZylUpdateFlashModule(o.handle, 9, image.data(), (uint32_t)image.size()), 0u);
  EXPECT_GE(sim::NowNanoseconds() - before, 1'000'000'000u);
  for (uint32_t i : {0u, 1u, kAreaSize - 1}) EXPECT_EQ(o.flash().array[0x20000 + i], image[kFirmware + i]) << i;
  EXPECT_EQ(o.flash().array[kFirmware], (uint8_t)0x5A);  // the old firmware is left alone
  EXPECT_EQ(o.word(0x10), 0x8020);
  EXPECT_EQ(o.word(0x40), 0x8010);
  EXPECT_EQ(o.word(0x41), 0x10);
  uint8_t after[6] = {};
  ASSERT_EQ(ZylReadMacAddressFromEeprom(o.handle, 0, after), 0u);
  EXPECT_EQ(memcmp(mac, after, 6), 0);
  // The next update goes to the new free area, below the running firmware.
  ASSERT_EQ(ZylUpdateFlashModule(o.handle, 9, image.data(), (uint32_t)image.size()), 0u);
  EXPECT_EQ(o.word(0x10), 0x8010);
  EXPECT_EQ(o.word(0x40), 0x8020);
}

TEST(GigSabroModules, FirmwareUpdateFailures) {
  struct Case {
    const char *board;
    bool dumpPending;
    uint32_t status;
    bool written;
    uint16_t freeArea;
  } cases[] = {
      // Word 0x40 keeps pointing where the new firmware was to go.
      {"fault.gigabit.firmware_authentication = bad\n", false, 0xC86A2039, true, 0x8020},
      {"fault.gigabit.firmware_authentication = timeout\n", false, 0xC86A203B, true, 0x8020},
      {"fault.gigabit.previous_update_failed = 1\n", false, 0xC86A203A, false, 0x8020},
      // The controller still dumping its EEPROM: nothing happens, no error.
      {"", true, 0, false, 0x8030},
  };
  for (const Case &c : cases) {
    Sabro o(c.board);
    ASSERT_EQ(o.status, 0u);
    if (c.dumpPending) o.f().ClearBits(kEecd, 1u << 26);
    std::vector<uint8_t> image = Image();
    uint64_t before = sim::NowNanoseconds();
    EXPECT_EQ(ZylUpdateFlashModule(o.handle, 9, image.data(), (uint32_t)image.size()), c.status) << c.board;
    EXPECT_EQ(o.flash().array[0x20000] != 0xFF, c.written) << c.board;
    EXPECT_EQ(o.word(0x10), 0x8010) << c.board;  // the old firmware still runs
    if (c.status == 0xC86A203B) {
      EXPECT_GE(sim::NowNanoseconds() - before, 5'200'000'000u);
    }
    EXPECT_EQ(o.word(0x40), c.freeArea) << c.board;
  }
}

// Word 0x40 as it was before the update is only wanted back when the write
// is put off: a failed read of it stops neither an update nor a put-off one.
decltype(ZylAdapterFunctionTable::ReadEeprom16) gRead;
ZYL_STATUS FreeAreaUnreadable(ZYL_ADAPTER *adapter, uint32_t word, uint16_t *value) {
  return word == 0x40 ? 0xC86A2011u : gRead(adapter, word, value);
}

TEST(GigSabroModules, AnUnreadableFreeAreaPointerDoesNotStopTheUpdate) {
  for (bool dumpPending : {false, true}) {
    SCOPED_TRACE(dumpPending);
    Sabro o;
    ASSERT_EQ(o.status, 0u);
    if (dumpPending) o.f().ClearBits(kEecd, 1u << 26);
    gRead = o.handle->Operations.ReadEeprom16;
    o.handle->Operations.ReadEeprom16 = FreeAreaUnreadable;
    std::vector<uint8_t> image = Image();
    EXPECT_EQ(ZylUpdateFlashModule(o.handle, 9, image.data(), (uint32_t)image.size()), 0u);
    o.handle->Operations.ReadEeprom16 = gRead;
    EXPECT_EQ(o.flash().array[0x20000] != 0xFF, !dumpPending);
    EXPECT_EQ(o.word(0x10), dumpPending ? 0x8010 : 0x8020);
    EXPECT_EQ(o.word(0x40), dumpPending ? 0x8020 : 0x8010) << "put off: still where the firmware was to go";
  }
}

TEST(GigSabroModules, FirmwareWithoutAPlaceIsRefused) {
  Sabro o;
  ASSERT_EQ(o.status, 0u);
  // A firmware area of 0x1F0 sectors behind the running one needs more
  // than the 2 MB flash.
  std::vector<uint8_t> image = Image(0x8010, 0x8030, 0x1F0, 0x210000);
  EXPECT_EQ(ZylUpdateFlashModule(o.handle, 9, image.data(), (uint32_t)image.size()), 0xC86A203Fu);
  EXPECT_EQ(o.word(0x40), 0x8030);
  // Nor may an image put it into the banks.
  std::vector<uint8_t> banks = Image(0x8010, 0x8001);
  EXPECT_EQ(ZylUpdateFlashModule(o.handle, 9, banks.data(), (uint32_t)banks.size()), 0xC86A2010u);
  EXPECT_EQ(o.word(0x40), 0x8030);
}

// Away from the running firmware, the new one goes where the image puts
// it: only the region write itself keeps it inside the flash, and word
// 0x40 keeps pointing there.
TEST(GigSabroModules, AFirmwareClearOfTheRunningOneIsBoundByTheRegionWrite) {
  Sabro o;
  ASSERT_EQ(o.status, 0u);
  std::vector<uint8_t> image = Image(0x81F8, 0x81F8, 0x10, 0x208000);  // ends 32 KB past the 2 MB flash
  EXPECT_EQ(ZylUpdateFlashModule(o.handle, 9, image.data(), (uint32_t)image.size()), 0xC86A2010u);
  EXPECT_EQ(o.word(0x40), 0x81F8);
  EXPECT_EQ(o.word(0x10), 0x8010);
  EXPECT_EQ(o.flash().array[0x1F8000], 0xFF);
}

// An option ROM the image leaves no room (its free area right behind the
// banks) is a write of nothing, which the module write refuses.
TEST(GigSabroModules, AnEmptyLocatedModuleIsRefused) {
  Sabro o;
  ASSERT_EQ(o.status, 0u);
  std::vector<uint8_t> image = Image(0x8010, 0x8002);
  void *at = nullptr;
  uint32_t length = 1;
  ASSERT_EQ(ZylGetModuleFromComboImage(o.handle, 7, image.data(), (uint32_t)image.size(), &at, &length), 0u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(ZylUpdateFlashModule(o.handle, 7, image.data(), (uint32_t)image.size()), 1u);
}

// Moved behind a running firmware that ends 64 KB before the end of a
// 1 MB flash, a new firmware fills the flash exactly: the mDNS area its
// word 0x29 asks for is one byte too many.
TEST(GigSabroModules, TheMdnsAreaMustFitToo) {
  for (auto [mdns, status] : {std::pair<uint16_t, uint32_t>{0x0001, 0xC86A203F}, {0xFFFF, 0}}) {
    giglink::Open o(kSabro, kFlashLevel,
                    "gigabit.nvm_flash = 0xC22414\ngigabit.flash_protected_view = 1\ngigabit.sabro_modules = E0,2,10\n");
    ASSERT_EQ(o.status, 0u);
    std::vector<uint8_t> image = Image(0x80D8, 0x80F0, 0x10, 0x100000);
    PutWord(image, 0xD8000 / 2 + 0x29, mdns);
    EXPECT_EQ(ZylUpdateFlashModule(o.handle, 9, image.data(), (uint32_t)image.size()), status) << mdns;
    EXPECT_EQ(gb::EepromWord(gb::StateOf(o.f()).eeprom, 0x10), status == 0 ? 0x80F0 : 0x80E0) << mdns;
  }
}

// A merged update puts the image's module at an offset into the device's;
// the whole write must stay inside the module, never reaching the next.
TEST(GigSabroModules, MergedUpdateStaysInsideItsModule) {
  Sabro o;
  ASSERT_EQ(o.status, 0u);
  o.flash().array[kFreeArea + kAreaSize] = 0x42;  // the next module's first byte
  o.flash().array[kFreeArea] = 0x11;
  std::vector<uint8_t> whole = Image();  // its free area: 64 KB, as large as the device's
  for (uint32_t i = 0; i < kAreaSize; ++i) whole[kFreeArea + i] = 0x00;
  EXPECT_EQ(_ZylSabroUpdateFlashModule(o.handle, 13, 0x100, whole.data(), (uint32_t)whole.size()), 1u);
  EXPECT_EQ(o.flash().array[kFreeArea + kAreaSize], 0x42);
  EXPECT_EQ(o.flash().array[kFreeArea + 0x100], 0xFF);
  // An offset at or past the image module's length.
  std::vector<uint8_t> small = Image(0x8010, 0x8030, 0x1);
  EXPECT_EQ(_ZylSabroUpdateFlashModule(o.handle, 13, 0x1000, small.data(), (uint32_t)small.size()), 1u);
  // One that fits keeps the device's bytes around it.
  for (uint32_t i = 0; i < 0x1000; ++i) small[kFreeArea + i] = 0x00;
  ASSERT_EQ(_ZylSabroUpdateFlashModule(o.handle, 13, 0x800, small.data(), (uint32_t)small.size()), 0u);
  EXPECT_EQ(o.flash().array[kFreeArea], 0x11);
  EXPECT_EQ(o.flash().array[kFreeArea + 0x7FF], 0xFF);
  EXPECT_EQ(o.flash().array[kFreeArea + 0x800], 0x00);
  EXPECT_EQ(o.flash().array[kFreeArea + 0x17FF], 0x00);
  EXPECT_EQ(o.flash().array[kFreeArea + 0x1800], 0xFF);
}

TEST(GigSabroModules, ProtectedViewRefusesTheBanksAndTheRunningFirmware) {
  Sabro o;
  ASSERT_EQ(o.status, 0u);
  ASSERT_EQ(o.handle->Operations.WriteFlashRegion, _ZylSabroWriteFlashRegion);
  const uint8_t data[0x1000] = {};
  struct Case {
    uint32_t offset, length, status;
  } cases[] = {
      {0x1000, 16, 0xC86A2035},                    // the second bank
      {kFirmware - 0x1000, 0x1000, 0},             // ends one byte before the firmware
      {kFirmware - 0x10, 0x11, 0xC86A2035},        // its last byte is the firmware's first
      {kFirmware + kAreaSize - 1, 1, 0xC86A2035},  // the firmware's last byte
      {kFirmware + kAreaSize, 16, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ZylWriteFlashRegion(o.handle, data, c.length, c.offset, nullptr), c.status) << std::hex << c.offset;
  EXPECT_EQ(o.flash().array[kFirmware - 1], 0x00);
  EXPECT_EQ(o.flash().array[kFirmware], 0x5A);
}

}  // namespace

namespace {

using namespace gigsabro;

// One device of the family keeps no modules the layer may reach, in either
// view; its image writers and the image's module sizes stay.
TEST(GigSabroModules, OneDeviceHasNoModuleSlots) {
  for (bool protectedView : {false, true}) {
    giglink::Open o(kSabro, kFlashLevel, "gigabit.nvm_flash = 0xC22415\n");
    ASSERT_EQ(o.status, 0u);
    if (protectedView) o.f().SetBits(kFla, 1u << 6);
    o.handle->DeviceId = 0x1531;
    ASSERT_EQ(_ZylSabroSetFlashFunctions(o.handle), 0u);
    const ZylAdapterFunctionTable &t = o.handle->Operations;
    EXPECT_EQ(t.IsFlashModuleSupported, nullptr) << protectedView;
    EXPECT_EQ(t.GetFlashModuleSize, nullptr);
    EXPECT_EQ(t.ReadFlashModule, nullptr);
    EXPECT_EQ(t.UpdateFlashModule, nullptr);
    EXPECT_NE(t.WriteFlashImage, nullptr);
    EXPECT_EQ(t.GetModuleOffsetInImage, _ZylSabroGetModuleSizeInImage);
  }
}

}  // namespace
