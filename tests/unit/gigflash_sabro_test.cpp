// The sabro controller's flash: the access mode the controller reports and
// the slot set of each mode, identification of the protected part through
// the software interface, flash ownership, the MAC address an image keeps,
// and the size check of a whole image write.
#include <gtest/gtest.h>

#include <vector>

#include "adapters/gigabit/corla_flash.h"
#include "giglink_open.h"
#include "platform/sim/nic/gigabit/nvm_flash.h"

namespace {

namespace gb = sim::nic::gigabit;
constexpr uint16_t kSabro = 0x1533;
constexpr uint32_t kFlashLevel = 0x60000000;
constexpr uint32_t kEecd = 0x10, kFla = 0x1C;

TEST(GigSabroFlash, AccessModeChoosesTheSlots) {
  struct Case {
    bool flashPresent, protectedView;
    uint32_t mode;
    bool reads, erase, imageWrite;
  } cases[] = {
      {false, false, 2, false, false, false},
      {true, false, 1, true, true, true},
      {true, true, 0, true, false, false},  // the protected view: no whole erase or raw image
  };
  for (const Case &c : cases) {
    giglink::Open o(kSabro, 0);
    ASSERT_EQ(o.status, 0u);
    if (!c.flashPresent) o.f().ClearBits(kEecd, 1u << 19);
    if (c.protectedView) o.f().SetBits(kFla, 1u << 6);
    EXPECT_EQ(ZylGetFlashAccessMode(o.handle), c.mode);
    o.handle->InitFlags |= 0x40000000;
    ASSERT_EQ(_ZylSabroSetFlashFunctions(o.handle), 0u);
    const ZylAdapterFunctionTable &t = o.handle->Operations;
    EXPECT_EQ(t.ReadFlash8 == _ZylFlswReadFlash8, c.reads) << c.mode;
    EXPECT_EQ(t.EraseFlashImage == _ZylSabroEraseFlashmage, c.erase) << c.mode;
    EXPECT_EQ(t.WriteFlashImage == _ZylSabroWriteFlashImage, c.imageWrite) << c.mode;
    EXPECT_NE(t.ReadFlashImage, nullptr);
  }
}

TEST(GigSabroFlash, ProtectedViewIsSizedFromFlaAndNeedsNoWindow) {
  giglink::Open o(kSabro, kFlashLevel);
  ASSERT_EQ(o.status, 0u);
  o.f().SetBits(kFla, 1u << 6 | 3u << 17);
  uint16_t id = 0;
  uint32_t size = 0;
  (void)ZylGetFlashId(o.handle, &id);
  (void)ZylGetFlashSize(o.handle, &size);
  EXPECT_EQ(id, 0xFAFA);
  EXPECT_EQ(size, 0x80000u);
  EXPECT_EQ(o.handle->FlashInfo.Mapped, 0u);
  EXPECT_EQ(o.handle->Operations.ReadFlash8, _ZylFlswReadFlash8);
  // No flash at all: the fields say so, and that is no error.
  o.f().ClearBits(kEecd, 1u << 19);
  EXPECT_EQ(ZylCorlaMapAndIdFlash(o.handle), 0u);
  EXPECT_EQ(o.handle->FlashInfo.FlashId, 0xFFFF);
  EXPECT_EQ(o.handle->FlashInfo.FlashSize, 0u);
}

TEST(GigSabroFlash, OwnershipForWritesOnlyAndItsTimeout) {
  {
    giglink::Open o(kSabro, kFlashLevel);
    ASSERT_EQ(o.status, 0u);
    EXPECT_EQ(_ZylSabroAcquireFlashOwnership(o.handle, 1), 0u);
    EXPECT_EQ(_ZylSabroReleaseFlashOwnership(o.handle), 0u);
  }
  // An NVM semaphore that another agent never gives up.
  giglink::Open o(kSabro, kFlashLevel);
  ASSERT_EQ(o.status, 0u);
  static int tries;
  tries = 0;
  o.hw()->nvm.ops.acquire = [](quon_hw *) -> int32_t { return ++tries, -1; };
  EXPECT_EQ(_ZylSabroAcquireFlashOwnership(o.handle, 0), 0u);
  uint64_t before = sim::NowNanoseconds();
  EXPECT_EQ(_ZylSabroAcquireFlashOwnership(o.handle, 1), 0xC86A0004u);
  EXPECT_GE(sim::NowNanoseconds() - before, 8'000'000'000u);
  EXPECT_EQ(tries, 10);
}

TEST(GigSabroFlash, ImageKeepsTheAdaptersMacAddressUnlessItIsBlank) {
  for (auto [mac, kept] : {std::pair{"02:00:00:00:00:01", true}, std::pair{"ff:ff:ff:ff:ff:ff", false}}) {
    giglink::Open o(kSabro, kFlashLevel, std::string("gigabit.mac = ") + mac + "\n");
    ASSERT_EQ(o.status, 0u);
    std::vector<uint8_t> image(16, 0xAB);
    EXPECT_EQ(_ZylSabroKeepMacAddressInImage(o.handle, image.data(), (uint32_t)image.size()), 0u);
    EXPECT_EQ(image[0], kept ? 0x02 : 0xAB) << mac;
    EXPECT_EQ(image[5], kept ? 0x01 : 0xAB) << mac;
    EXPECT_EQ(image[6], 0xAB);
  }
}

TEST(GigSabroFlash, WholeImageMustFitTheFlash) {
  giglink::Open o(kSabro, kFlashLevel);
  ASSERT_EQ(o.status, 0u);
  o.f().SetBits(kFla, 1u << 6 | 1u << 17);  // the protected view of 128 KB
  uint32_t size = 0;
  (void)ZylGetFlashSize(o.handle, &size);
  ASSERT_EQ(size, 0x20000u);
  std::vector<uint8_t> image(size + 1, 0);
  EXPECT_EQ(_ZylSabroWriteFlashImage(o.handle, image.data(), size + 1, nullptr), 0xC86A2010u);
  EXPECT_EQ(_ZylSabroWriteFlashImage(o.handle, image.data(), 0, nullptr), 0xC86A2010u);
  EXPECT_EQ(_ZylSabroWriteFlashImage(o.handle, nullptr, 16, nullptr), 0xC86A2010u);
}

}  // namespace

namespace {

// A controller whose firmware is not valid still gets its flash erased by
// the retry through the interface.
TEST(GigSabroFlash, EraseRetriesWhenTheFirmwareIsNotValid) {
  giglink::Open o(kSabro, kFlashLevel, "gigabit.nvm_flash = 0xC22415\n");
  ASSERT_EQ(o.status, 0u);
  o.f().ClearBits(0x5B54, 1u << 15);
  o.f().Poke(0x12044, 1u << 19);
  auto *flash = gb::NvmFlashOf(o.f());
  flash->array[0x100] = 0;
  EXPECT_EQ(ZylEraseFlashImage(o.handle), 0u);
  EXPECT_EQ(flash->array[0x100], 0xFF);
  EXPECT_EQ(o.f().Peek(0x12044) & (1u << 19), 0u);
}

}  // namespace

namespace {

// An interface erase that never ends is tried once more, then the part is
// erased on the pins; an interface still busy with it is not tried again.
// The pins use the part as it was last identified: none yet, no erase.
TEST(GigSabroFlash, EraseFallsBackToThePins) {
  const char *ini = "gigabit.nvm_flash = 0xC22415\nfault.gigabit.flsw_erase_stuck = 1\n";
  {
    giglink::Open o(kSabro, kFlashLevel, ini);
    ASSERT_EQ(o.status, 0u);
    ASSERT_NE(o.handle->FlashInfo.PartIdentified, 1);
    auto *flash = gb::NvmFlashOf(o.f());
    flash->array[0x100] = 0;
    EXPECT_EQ(ZylEraseFlashImage(o.handle), ZylStatusFlashIdUnknown());
    EXPECT_EQ(flash->array[0x100], 0);
  }
  giglink::Open o(kSabro, kFlashLevel, ini);
  ASSERT_EQ(o.status, 0u);
  uint16_t id = 0;
  ASSERT_EQ(ZylGetFlashId(o.handle, &id), 0u);
  o.f().SetBits(0x5B54, 1u << 15);  // the firmware is valid: the interface is tried first
  auto *flash = gb::NvmFlashOf(o.f());
  for (bool busyBefore : {false, true}) {
    o.f().Poke(0x12044, 1u << 19);
    flash->array[0x100] = 0;
    EXPECT_EQ(ZylEraseFlashImage(o.handle), 0u) << busyBefore;
    EXPECT_EQ(flash->array[0x100], 0xFF) << busyBefore;
    // The retry clears this bit first; a busy interface gets no retry.
    EXPECT_EQ((o.f().Peek(0x12044) & (1u << 19)) != 0, busyBefore);
  }
}

// On the whole flash an image of exactly the part's size is written whole,
// with the adapter's MAC address in its first six bytes; the caller's image,
// which the layer takes as constant, is left as it was.
TEST(GigSabroFlash, WholeImageOfExactlyTheFlashSize) {
  giglink::Open o(kSabro, kFlashLevel, "gigabit.nvm_flash = 0x1F4312\ngigabit.mac = 02:00:00:00:00:07\n");
  ASSERT_EQ(o.status, 0u);
  uint32_t size = 0;
  ASSERT_EQ(ZylGetFlashSize(o.handle, &size), 0u);
  ASSERT_EQ(size, 0x40000u);
  const std::vector<uint8_t> image(size, 0x5A);
  EXPECT_EQ(ZylWriteFlashImage(o.handle, image.data(), size, nullptr), 0u);
  const std::vector<uint8_t> &flash = gb::NvmFlashOf(o.f())->array;
  EXPECT_EQ(std::vector<uint8_t>(flash.begin(), flash.begin() + 6), (std::vector<uint8_t>{2, 0, 0, 0, 0, 7}));
  EXPECT_EQ(flash[6], 0x5A);
  EXPECT_EQ(flash[size - 1], 0x5A);
  EXPECT_EQ(image, std::vector<uint8_t>(size, 0x5A));
}

}  // namespace
