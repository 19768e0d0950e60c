// The gigabit module's flash: where it is found, its identification and
// the sizes the NVM settings allow, write enable, the erases, the image
// write that keeps the NVM banks and the I/O BAR's flash window, against
// the model's serial flash on FLA and behind BAR 1.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "adapters/gigabit/corla_flash.h"
#include "giglink_open.h"
#include "platform/sim/nic/gigabit/nvm_flash.h"

namespace {

namespace gb = sim::nic::gigabit;
// Bits 30 and 29 together. With 0x20000000 alone the fitted part is not found, as
// NoFlashWithoutTheFlashLevelOrAPart checks.
constexpr uint32_t kFlashLevel = 0x60000000;
constexpr uint32_t kIoWindowFlag = 0x8;
constexpr uint16_t kDiscrete = 0x105E;  // a serial-flash generation with a flash BAR
constexpr uint16_t kChipsetLan = 0x10F5;
constexpr uint16_t kSabro = 0x1533;
// The upper two bytes come back as the flash id 0xC224. The low byte is the size as a power of
// two: 1 << 0x15 is 0x200000 bytes, and the 0xC22413 used further down gives 0x80000.
constexpr char kFlash[] = "gigabit.nvm_flash = 0xC22415\n";
constexpr uint32_t kEecd = 0x10, kFla = 0x1C;

// The read's status is dropped, so a read that stores nothing shows up as 0.
uint32_t Reg(ZYL_ADAPTER *a, uint32_t offset) {
  uint32_t v = 0;
  ZylReadMacRegister32(a, offset, &v);
  return v;
}

// NVM words as the factory would leave them: the checksum word follows.
void SetNvmWords(sim::nic::Function &f, std::initializer_list<std::pair<uint32_t, uint16_t>> words,
                 bool goodChecksum = true) {
  // The words go straight into the model's EEPROM, not through the adapter, so the function must
  // already be open and the driver sees them only when it next reads the NVM.
  gb::Eeprom &e = gb::StateOf(f).eeprom;
  for (auto [w, v] : words) gb::SetEepromWord(e, w, v);
  // Words 0 to 0x3E are summed modulo 2^16 after the new values are in. Word 0x3F then brings the
  // total to 0xBABA: a sum of 0x0300 stores 0xB7BA. A bad checksum is one too high, so the total
  // becomes 0xBABB.
  uint16_t sum = 0;
  for (uint32_t w = 0; w < 0x3F; ++w) sum = (uint16_t)(sum + gb::EepromWord(e, w));
  gb::SetEepromWord(e, 0x3F, (uint16_t)(0xBABA - sum + (goodChecksum ? 0 : 1)));
}

std::vector<uint8_t> &Array(sim::nic::Function &f) { return gb::NvmFlashOf(f)->array; }

TEST(GigFlashIdentify, DiscreteFlashIsIdentifiedOnFirstUseAndCutToTheNvmSetting) {
  giglink::Open o(kDiscrete, kFlashLevel, kFlash);
  ASSERT_EQ(o.status, 0u);
  // Set after the open but before the first flash call, because that call identifies the part and
  // settles the size.
  SetNvmWords(o.f(), {{0x0F, 3u << 8}});  // 2^3 x 64 KB allowed
  uint16_t id = 0;
  uint32_t size = 0;
  uint64_t mapped = 0, physical = 0;
  EXPECT_EQ(ZylGetFlashId(o.handle, &id), 0u);
  EXPECT_EQ(id, 0xC224);
  EXPECT_EQ(ZylGetFlashSize(o.handle, &size), 0u);
  // The reported size is the smaller of the two limits, the 8 x 0x10000 allowed by the NVM, while
  // PartSize keeps the part's full 0x200000.
  EXPECT_EQ(size, 0x80000u);
  EXPECT_EQ(o.handle->FlashInfo.PartSize, 0x200000u);
  EXPECT_EQ(ZylGetFlashAddress(o.handle, &mapped, &physical), 0u);
  EXPECT_EQ(physical, o.f().BarBase(1));
  // Settled once: a later call does not identify again.
  uint32_t commands = (uint32_t)gb::NvmFlashOf(o.f())->command.size();
  EXPECT_EQ(ZylGetFlashId(o.handle, &id), 0u);
  EXPECT_EQ(gb::NvmFlashOf(o.f())->command.size(), commands);
}

TEST(GigFlashIdentify, AllowedSizeFollowsTheNvmWords) {
  struct Case {
    uint16_t device;
    std::pair<uint32_t, uint16_t> word;
    bool checksumGood;
    // For the last case, setting 4 gives 0x10000 << 4 = 0x100000, and holding back 0x20000 leaves
    // 0xE0000.
    uint32_t allowed;
  } cases[] = {
      {kDiscrete, {0x0F, 2u << 8}, true, 0x40000},
      {kDiscrete, {0x0F, 7u << 8}, true, 0x800000},
      {kDiscrete, {0x0F, 7u << 8}, false, 0x10000},  // a bad checksum allows 64 KB
      {0x1076, {0x0F, 3u << 9}, true, 0x80000},      // older generations: bits 10:9
      {kSabro, {0x11, 1}, true, 0x10000},            // settings below 3 count as 32, shifted as 0
      {kSabro, {0x11, 4}, true, 0xE0000},  // without the full-size bit 128 KB are held back
  };
  for (const Case &c : cases) {
    // No part is configured here: the allowance is worked out from the EEPROM words alone, so
    // 0x800000 can be expected without a flash of that size.
    giglink::Open o(c.device, kFlashLevel);
    ASSERT_EQ(o.status, 0u);
    SetNvmWords(o.f(), {c.word}, c.checksumGood);
    EXPECT_EQ(_ZylCorlaGetFlashSizeFromEeprom(o.handle), c.allowed) << std::hex << c.device << " " << c.word.second;
  }
}

TEST(GigFlashIdentify, NoFlashWithoutTheFlashLevelOrAPart) {
  // One condition is dropped at a time: first a fitted part without bit 30, then the flash level
  // with no part configured.
  for (auto [flags, ini] : {std::pair{0x20000000u, kFlash}, std::pair{kFlashLevel, ""}}) {
    giglink::Open o(kDiscrete, flags, ini);
    ASSERT_EQ(o.status, 0u);
    // Starts at 1 so that the 0 expected below must have been written by the call.
    uint32_t size = 1;
    uint16_t id = 0;
    (void)ZylGetFlashSize(o.handle, &size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(ZylGetFlashId(o.handle, &id), 0xC86A200Du);
    EXPECT_EQ(o.handle->FlashInfo.Mapped, 0u);
  }
}

TEST(GigFlashIdentify, ChipsetLanSizesItsGbeRegionFromTheControllerBlock) {
  // The high half is the region's last 4 KiB block and the low half its first, both inclusive:
  // (0x10 - 0 + 1) x 0x1000 = 0x11000.
  giglink::Open o(kChipsetLan, kFlashLevel, "gigabit.gbe_region = 0x00100000\n");
  ASSERT_EQ(o.status, 0u);
  uint32_t size = 0;
  uint16_t id = 0;
  (void)ZylGetFlashSize(o.handle, &size);
  (void)ZylGetFlashId(o.handle, &id);
  EXPECT_EQ(size, 0x11000u);
  EXPECT_EQ(id, 0xA086);
  EXPECT_EQ((uint64_t)(uintptr_t)o.hw()->flash_reg_base, o.handle->FlashInfo.Mapped);
}

TEST(GigFlashIdentify, NewestGenerationsTakeTheIdTheControllerRead) {
  struct Case {
    // The id is normally bits 15:8 followed by bits 23:16, so 0x001640EF gives 0x4016. For
    // 0x2541BF00 the second byte comes from bits 31:24 instead, giving 0xBF25 and not 0xBF41. The
    // last two values name no part: the id becomes 0xFFFF and no address is set.
    uint32_t jedec;
    uint16_t id;
    bool address;
  } cases[] = {
      {0x001640EF, 0x4016, true},
      {0x2541BF00, 0xBF25, true},  // this maker's device byte is at the top
      {0x000000FF, 0xFFFF, false},
      {0xFFFFFF10, 0xFFFF, false},
  };
  for (const Case &c : cases) {
    giglink::Open o(kSabro, 0);
    ASSERT_EQ(o.status, 0u);
    o.f().Poke(0x12068, c.jedec);
    o.f().Poke(0x5BFC, 1u << 13);
    ZYL_STATUS status = _ZylCorlaGetFlashBar(o.handle, nullptr);
    EXPECT_EQ(o.handle->FlashInfo.FlashId, c.id) << std::hex << c.jedec;
    EXPECT_EQ(status == 0, c.address);
    // On this generation the flash is reached inside the register BAR, 0x20000 above its start,
    // rather than through a BAR of its own.
    EXPECT_EQ(o.handle->FlashInfo.Physical, c.address ? o.handle->RegisterPhysical + 0x20000 : 0u);
  }
}

TEST(GigFlashOps, WriteEnableFieldAndTheFlaErase) {
  giglink::Open o(kDiscrete, kFlashLevel, kFlash);
  ASSERT_EQ(o.status, 0u);
  EXPECT_EQ(ZylEnableFlashWrites(o.handle), 0u);
  // Bits 5:4 form one field, in which 2 means writes enabled and 1 means disabled. Both bits are
  // compared, since setting one without clearing the other would leave 3.
  EXPECT_EQ(Reg(o.handle, kEecd) & 0x30, 0x20u);
  EXPECT_EQ(ZylDisableFlashWrites(o.handle), 0u);
  EXPECT_EQ(Reg(o.handle, kEecd) & 0x30, 0x10u);
  // Erased flash reads 0xFF, so a planted 0 shows whether the erase reached the array. Writes are
  // disabled at this point and the erase must still succeed.
  Array(o.f())[0x1234] = 0;
  EXPECT_EQ(_ZylCorlaEraseFlashImage(o.handle), 0u);
  EXPECT_EQ(Array(o.f())[0x1234], 0xFF);
  EXPECT_EQ(Reg(o.handle, kEecd) & 0x30, 0x10u);  // restored
}

TEST(GigFlashOps, FlaEraseThatNeverEndsFailsAndRestoresTheControl) {
  // kFlash ends in a newline, which lets a second setting be appended.
  giglink::Open o(kDiscrete, kFlashLevel, std::string(kFlash) + "fault.gigabit.flash_busy = 1\n");
  ASSERT_EQ(o.status, 0u);
  (void)ZylEnableFlashWrites(o.handle);
  EXPECT_EQ(_ZylCorlaEraseFlashImage(o.handle), 0xC86A2011u);
  // Writes were enabled before the erase, so 0x20 must come back here where the previous test
  // expects 0x10. Restoring a fixed value would fail one of the two.
  EXPECT_EQ(Reg(o.handle, kEecd) & 0x30, 0x20u);
  // Bit 30 is still set, so the call returned on giving up and not because the erase had finished.
  EXPECT_NE(Reg(o.handle, kFla) & (1u << 30), 0u);
}

TEST(GigFlashOps, ImageWriteKeepsTheNvmBanks) {
  giglink::Open o(kDiscrete, kFlashLevel, "gigabit.nvm_flash = 0xC22413\n");
  ASSERT_EQ(o.status, 0u);
  SetNvmWords(o.f(), {{0x0F, 3u << 8}});
  std::vector<uint8_t> &flash = Array(o.f());
  // Since 7 is odd, the pattern runs through 256 different byte values before repeating, so
  // shifted or erased bank contents do not match it.
  for (uint32_t i = 0; i < 8192; ++i) flash[i] = (uint8_t)(i * 7);
  std::vector<uint8_t> image(100, 0x5A);
  // Image byte 0 lands at flash offset 8192, just above the two banks, and not at offset 0.
  EXPECT_EQ(_ZylCorlaWriteFlashImageKeepHeader(o.handle, image.data(), (uint32_t)image.size(), nullptr), 0u);
  for (uint32_t i = 0; i < 8192; ++i) ASSERT_EQ(flash[i], (uint8_t)(i * 7)) << i;
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(flash[8192 + i], 0x5A) << i;
  EXPECT_EQ(flash[8192 + 100], 0xFF);
}

TEST(GigFlashOps, ImageWriteKeepingTheBanksChecksTheWholeSize) {
  giglink::Open o(kDiscrete, kFlashLevel, kFlash);
  ASSERT_EQ(o.status, 0u);
  (void)ZylCorlaMapAndIdFlash(o.handle);
  // Overrides the 2 MB part only after identification, which would otherwise fill in PartSize
  // itself.
  o.handle->FlashInfo.PartSize = 0x80000;  // a 512 KB part
  // 0x80000 - 8192 = 516096 bytes remain above the banks, so this image is one byte too long.
  std::vector<uint8_t> image(516096 + 1, 0);
  EXPECT_EQ(_ZylCorlaWriteFlashImageKeepHeader(o.handle, image.data(), (uint32_t)image.size(), nullptr), 0xC86A2010u);
  // In 32 bits 8192 + 0xFFFFFFFF wraps to 8191, which would pass a plain end-of-part comparison.
  // The refusal must also come before the image is read, as the buffer is far shorter than the
  // size given.
  EXPECT_EQ(_ZylCorlaWriteFlashImageKeepHeader(o.handle, image.data(), 0xFFFFFFFFu, nullptr), 0xC86A2010u);
  EXPECT_EQ(_ZylCorlaWriteFlashImageKeepHeader(o.handle, nullptr, 10, nullptr), 0xC86A2010u);
}

TEST(GigFlashOps, EraseAboveTheNvmBanks) {
  giglink::Open o(kDiscrete, kFlashLevel, "gigabit.nvm_flash = 0xC22413\n");
  ASSERT_EQ(o.status, 0u);
  (void)ZylCorlaMapAndIdFlash(o.handle);
  o.handle->FlashInfo.PartSize = 0x80000;
  std::vector<uint8_t> &flash = Array(o.f());
  // Zeros everywhere make erased bytes stand out, so the three checks pin both ends: 8191 is the
  // last byte kept, 8192 the first erased and 0x7FFFF the part's last.
  std::fill(flash.begin(), flash.end(), 0);
  EXPECT_EQ(_ZylCorlaEraseFlashAbove8K(o.handle), 0u);
  EXPECT_EQ(flash[8191], 0);
  EXPECT_EQ(flash[8192], 0xFF);
  EXPECT_EQ(flash[0x7FFFF], 0xFF);
}

TEST(GigFlashOps, ProtectedEraseOfAnUnknownPartFailsWithoutTouchingTheFlash) {
  giglink::Open o(kDiscrete, kFlashLevel, kFlash);
  ASSERT_EQ(o.status, 0u);
  (void)ZylCorlaMapAndIdFlash(o.handle);
  // Replaces the identified part's id, so it has to follow the mapping call.
  o.handle->FlashInfo.FlashId = 0x8086;
  o.f().SetBits(kEecd, 1u << 25);
  Array(o.f())[0] = 0;
  EXPECT_EQ(_ZylCorlaEraseProtectedFlashImage(o.handle), 0xC86A2011u);
  EXPECT_EQ(Array(o.f())[0], 0);
}

TEST(GigFlashOps, IoWindowSelectsTheByteLanes) {
  giglink::Open o(kDiscrete, kFlashLevel | kIoWindowFlag, kFlash);
  ASSERT_EQ(o.status, 0u);
  std::vector<uint8_t> &flash = Array(o.f());
  for (uint32_t i = 0x100; i < 0x108; ++i) flash[i] = (uint8_t)i;
  uint16_t word = 0;
  uint8_t byte = 0;
  uint32_t dword = 0;
  // An odd offset is served as it stands: bytes 0x101 and 0x102 hold 01 and 02, which read
  // little-endian as 0x0201.
  EXPECT_EQ(ZylReadFlash16(o.handle, 0x101, &word), 0u);
  EXPECT_EQ(word, 0x0201);
  EXPECT_EQ(ZylReadFlash8(o.handle, 0x103, &byte), 0u);
  EXPECT_EQ(byte, 0x03);
  EXPECT_EQ(ZylReadFlash32(o.handle, 0x104, &dword), 0u);
  EXPECT_EQ(dword, 0x07060504u);
  (void)ZylEnableFlashWrites(o.handle);
  EXPECT_EQ(ZylWriteFlash8(o.handle, 0x202, 0x42), 0u);
  EXPECT_EQ(flash[0x202], 0x42);
  EXPECT_EQ(ZylReadFlash8(o.handle, 0, nullptr), 1u);
}

// The I/O window's address is the flash offset above 0x80000: only an
// offset whose address would run past 32 bits (and wrap onto the registers
// below the flash) is refused, at every width across the boundary.
TEST(GigFlashOps, IoWindowRefusesOnlyAnOffsetThatWrapsOntoTheRegisters) {
  giglink::Open o(kDiscrete, kFlashLevel | kIoWindowFlag, kFlash);
  ASSERT_EQ(o.status, 0u);
  (void)ZylEnableFlashWrites(o.handle);
  const uint32_t kLastAddressable = 0xFFF7FFFFu;  // 0x80000 + this = 0xFFFFFFFF
  for (uint32_t back = 0; back <= 4; ++back) {
    uint32_t offset = kLastAddressable - back;
    SCOPED_TRACE(testing::Message() << std::hex << offset);
    uint8_t byte = 0;
    uint16_t word = 0;
    uint32_t dword = 0;
    EXPECT_EQ(ZylReadFlash8(o.handle, offset, &byte), 0u);
    // The access's last byte decides, not its first. With back = 1 a word ends exactly at address
    // 0xFFFFFFFF and is accepted, while a dword needs three more bytes after its first and so is
    // accepted from back = 3.
    EXPECT_EQ(ZylReadFlash16(o.handle, offset, &word), back >= 1 ? 0u : 1u);
    EXPECT_EQ(ZylReadFlash32(o.handle, offset, &dword), back >= 3 ? 0u : 1u);
    // Programming only clears bits, so writing all ones exercises the accepted path without
    // altering flash contents.
    EXPECT_EQ(ZylWriteFlash8(o.handle, offset, 0xFF), 0u);
    EXPECT_EQ(ZylWriteFlash16(o.handle, offset, 0xFFFF), back >= 1 ? 0u : 1u);
    EXPECT_EQ(ZylWriteFlash32(o.handle, offset, 0xFFFFFFFF), back >= 3 ? 0u : 1u);
  }
  // 0x80000 + 0xFFF80100 wraps to 0x100, the register whose value is saved next and compared after
  // the refused writes.
  const uint32_t kWrapsOntoReceiveControl = 0xFFF80100u;
  uint32_t rctl = o.f().Peek(0x100), dword = 0;
  // These wrap to 0, 0x100 and 0x7FFFF: the first address below the flash, a register in between
  // and the last address before the flash begins.
  for (uint32_t offset : {kLastAddressable + 1, kWrapsOntoReceiveControl, 0xFFFFFFFFu}) {
    uint8_t byte = 0;
    EXPECT_EQ(ZylWriteFlash32(o.handle, offset, 0x12345678), 1u) << std::hex << offset;
    EXPECT_EQ(ZylWriteFlash8(o.handle, offset, 0x12), 1u) << std::hex << offset;
    EXPECT_EQ(ZylReadFlash32(o.handle, offset, &dword), 1u) << std::hex << offset;
    EXPECT_EQ(ZylReadFlash8(o.handle, offset, &byte), 1u) << std::hex << offset;
  }
  EXPECT_EQ(o.f().Peek(0x100), rctl) << "no register written through the flash window";
}

// Bytes the window reaches without the flash being sized for them: with
// init flag 0x8 alone (no flash identification, a flash size of 0), and
// past the 64 KB the EEPROM's size field allows on a larger part, up to the
// part's last byte.
TEST(GigFlashOps, IoWindowReachesThePartWhateverTheFlashSizeSays) {
  struct Case {
    uint32_t flags;
    uint32_t offset;
  } cases[] = {
      {kIoWindowFlag, 0x100},
      {kIoWindowFlag, 0x10000},
      {kFlashLevel | kIoWindowFlag, 0x10000},
      {kFlashLevel | kIoWindowFlag, 0x1FFFFC},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.offset);
    giglink::Open o(kDiscrete, c.flags, kFlash);
    ASSERT_EQ(o.status, 0u);
    std::vector<uint8_t> &flash = Array(o.f());
    ASSERT_EQ(flash.size(), 0x200000u);
    uint32_t size = 0;
    (void)ZylGetFlashSize(o.handle, &size);
    // Equality is allowed because an offset equal to the size is already the first byte beyond it,
    // as with 0x10000 on a 64 KB allowance.
    ASSERT_LE(size, c.offset) << "the access lies past the size the layer reports";
    for (uint32_t i = 0; i < 4; ++i) flash[c.offset + i] = (uint8_t)(0xA0 + i);
    uint32_t dword = 0;
    uint8_t byte = 0;
    EXPECT_EQ(ZylReadFlash32(o.handle, c.offset, &dword), 0u);
    EXPECT_EQ(dword, 0xA3A2A1A0u);
    (void)ZylEnableFlashWrites(o.handle);
    // The byte there is 0xA2, and 0x02 only clears bits in it, so the write takes effect without
    // an erase.
    EXPECT_EQ(ZylWriteFlash8(o.handle, c.offset + 2, 0x02), 0u);
    EXPECT_EQ(ZylReadFlash8(o.handle, c.offset + 2, &byte), 0u);
    EXPECT_EQ(byte, 0x02);
  }
}

}  // namespace

namespace {

// The shared-flash generation whose NVM is no hardware-reached flash has
// no flash of its own: id 0 and size 0, and that is no error.
TEST(GigFlashIdentify, SharedFlashGenerationWithoutHardwareFlashAccess) {
  giglink::Open o(0x108C, kFlashLevel, kFlash);
  ASSERT_EQ(o.status, 0u);
  // Guards the premise: if this device reached its flash through hardware, the zeros below would
  // be testing another path.
  ASSERT_FALSE(_ZylCorlaIsFlashThroughHardware(o.handle));
  EXPECT_EQ(ZylCorlaMapAndIdFlash(o.handle), 0u);
  EXPECT_EQ(o.handle->FlashInfo.FlashId, 0);
  EXPECT_EQ(o.handle->FlashInfo.FlashSize, 0u);
}

}  // namespace

namespace {

// Protected flash names its part only through the opcodes the NVM put in
// FLOP: the sector-erase opcode, or the chip-erase one with EECD's size.
TEST(GigFlashIdentify, ProtectedPartsFromTheOpcodeRegister) {
  struct Case {
    uint32_t flop;
    // The sector-erase opcode is FLOP's high byte and the chip-erase one its low byte. 0x0062 has
    // no sector opcode, so fromSector is 0 and the first lookup must report that it found no part.
    uint16_t fromSector, fromChip;
  } cases[] = {
      {0x2060, 0xBF00, 0xBF86},
      {0xD7C7, 0x9D00, 0x9D86},
      {0xDB00, 0x2000, 0x2086},
      {0x0062, 0, 0x1F86},
  };
  for (const Case &c : cases) {
    giglink::Open o(0x108C, kFlashLevel);
    ASSERT_EQ(o.status, 0u);
    o.f().Poke(0x103C, c.flop);
    // Replaces only the four size bits 14:11 with 5, from which the chip-erase lookup derives 128
    // << 5 = 4096.
    o.f().Poke(kEecd, (o.f().Peek(kEecd) & ~(0xFu << 11)) | 5u << 11);
    ZYL_STATUS status = _ZylCorlaIdFlashFromRegisterSet(o.handle);
    if (c.fromSector == 0) {
      EXPECT_EQ(status, 0x086A200Eu);
    } else {
      EXPECT_EQ(status, 0u);
      EXPECT_EQ(o.handle->FlashInfo.FlashId, c.fromSector) << std::hex << c.flop;
      EXPECT_EQ(o.handle->FlashInfo.PartSize, 0x80000u);
    }
    // Runs on the same handle after the sector lookup. The two ids differ in their low byte, 0x00
    // against 0x86, so a leftover from the first cannot satisfy the check.
    EXPECT_EQ(_ZylCorlaGetConfiguredXandroFlashIdAndSize(o.handle), 0u);
    EXPECT_EQ(o.handle->FlashInfo.FlashId, c.fromChip) << std::hex << c.flop;
    EXPECT_EQ(o.handle->FlashInfo.PartSize, 128u << 5);
  }
}

}  // namespace
