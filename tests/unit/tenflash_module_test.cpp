// Flash modules of the 10-gigabit bolsk and cundo generations: pointer
// words, module sizes and places, modules in combined images, reads, and
// writes into the free area with bolsk's pointer swap and cundo's firmware
// authentication.
#include <string.h>

#include <string>
#include <vector>

#include "adapters/tengig/zorb_flash.h"
#include "platform/sim/nic/tengig/flash.h"
#include "src/efi/zylos.h"
#include "ten_fixture.h"

namespace {

using sim::nic::tengig::EepromWord;
using sim::nic::tengig::FlashByte;
using sim::nic::tengig::FlashOf;
using sim::nic::tengig::SetEepromWord;
using sim::nic::tengig::SetFlashByte;
using tentest::kEepromAccess;
using tentest::kFlashAccess;
using tentest::kGenerations;

// Both rights are asked for together, because the module functions read pointer words from the
// shadow RAM and module bytes from the flash.
constexpr uint32_t kBoth = kEepromAccess | kFlashAccess;
const tentest::Generation &kBolskGen = kGenerations[2];
const tentest::Generation &kCundoGen = kGenerations[3];

// A set bit 15 makes the low 15 bits a count of 4 KB sectors: 0x8012 is 0x12 * 0x1000 = 0x12000.
// With bit 15 clear the word is the offset itself. All ones decodes like the rest, to 0x7FFF *
// 0x1000, so callers have to reject a corrupted word themselves.
TEST(TenFlashPointers, DecodeSectorsAndBytes) {
  const struct {
    uint16_t word;
    uint32_t offset;
  } rows[] = {{0x8012, 0x12000}, {0x1234, 0x1234}, {0xFFFF, 0x7FFF000}, {0x8000, 0}, {0, 0}};
  for (const auto &r : rows) EXPECT_EQ(ZylDecodeModulePointer(r.word), r.offset) << std::hex << r.word;
}

class TenModules : public tentest::Board {
 protected:
  // Derived fixtures pass further board settings here as whole lines, each ending in a newline.
  explicit TenModules(const std::string &extra = "") : tentest::Board("tengig.flash_modules = yes\n" + extra) {
    // Port sections, so that the MAC addresses have a place.
    for (const tentest::Generation *g : {&kBolskGen, &kCundoGen}) {
      SetEepromWord(Model(*g), 9, 0x100);
      SetEepromWord(Model(*g), 10, 0x110);
    }
  }
  // i * 31 alone repeats every 256 bytes; i / 977 shifts later blocks, so data landing in the
  // wrong sector is noticed. With seed 5, byte 0 is 5 and byte 4096 is 9, since 4096 * 31 is 0
  // modulo 256 and 4096 / 977 is 4.
  static std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = (uint8_t)(seed + i * 31 + i / 977);
    return v;
  }
};

TEST_F(TenModules, OffsetsAndSizesFromTheShadowRam) {
  ZYL_ADAPTER *bolsk = Open(kBolskGen, kBoth);
  ZYL_ADAPTER *cundo = Open(kCundoGen, kBoth);
  // The default places lie end to end. On cundo 512000 is 0x7D000, so module 9 at 0x85000 ends
  // where module 7 starts, 0x102000, and that one ends at 0x17F000, where the free area, module
  // 13, starts. On bolsk modules 10, 9, 13 and 7 follow one another from 0x40000 to 0x180000.
  const struct {
    ZYL_ADAPTER *adapter;
    uint32_t module;
    uint32_t offset, size;
  } rows[] = {
      {bolsk, 0, 0, 4096},          {bolsk, 9, 0x80000, 0x40000},  {bolsk, 10, 0x40000, 0x40000},
      {bolsk, 13, 0xC0000, 0x40000}, {bolsk, 7, 0x100000, 0x80000}, {cundo, 0, 0, 0x4000},
      {cundo, 9, 0x85000, 512000},  {cundo, 7, 0x102000, 512000}, {cundo, 13, 0x17F000, 0x7D000},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.module);
    // Both start at 1, so that module 0's offset of 0 has to be written by the call.
    uint32_t offset = 1, size = 1;
    if (r.adapter == bolsk)
      EXPECT_EQ(_ZylBolskGetModuleOffset(r.adapter, r.module, &offset), 0u);
    else
      EXPECT_EQ(_ZylCundoGetModuleOffset(r.adapter, r.module, &offset), 0u);
    EXPECT_EQ(offset, r.offset);
    EXPECT_EQ(ZylGetFlashModuleSize(r.adapter, r.module, &size), 0u);
    EXPECT_EQ(size, r.size);
    EXPECT_TRUE(ZylIsFlashModuleSupported(r.adapter, r.module));
  }
  uint32_t size = 0;
  // Module 8 is unknown: the support check says false, and the size and pointer word lookups
  // return 1, not the corrupted-pointer status.
  EXPECT_FALSE(ZylIsFlashModuleSupported(bolsk, 8));
  EXPECT_EQ(ZylGetFlashModuleSize(cundo, 8, &size), 1u);
  uint8_t word = 0;
  EXPECT_EQ(_ZylBolskGetModulePointerWord(bolsk, 8, &word), 1u);
}

TEST_F(TenModules, CorruptedPointers) {
  ZYL_ADAPTER *bolsk = Open(kBolskGen, kBoth);
  ZYL_ADAPTER *cundo = Open(kCundoGen, kBoth);
  // Zero is corrupted on bolsk only; all ones on both.
  SetEepromWord(Model(kBolskGen), 0x0F, 0);
  // The words change after Open and the calls below already see it, so an offset is looked up
  // afresh and not kept from opening.
  SetEepromWord(Model(kCundoGen), 0x3A, 0);
  uint32_t offset = 1;
  EXPECT_EQ(_ZylBolskGetModuleOffset(bolsk, 9, &offset), 0xC86A2038u);
  EXPECT_EQ(_ZylCundoGetModuleOffset(cundo, 9, &offset), 0u);
  EXPECT_EQ(offset, 0u);
  SetEepromWord(Model(kCundoGen), 0x3A, 0xFFFF);
  EXPECT_EQ(_ZylCundoGetModuleOffset(cundo, 9, &offset), 0xC86A2038u);
  // The free area's size word.
  uint32_t size = 0;
  SetEepromWord(Model(kCundoGen), 0x41, 0);
  // A size of zero gets the same status as a corrupted pointer.
  EXPECT_EQ(ZylGetFlashModuleSize(cundo, 13, &size), 0xC86A2038u);
}

class TenModulesFourMb : public TenModules {
 protected:
  TenModulesFourMb() : TenModules("tengig.flash_jedec = 0xEF4016\ntengig.flash_nvm_size = 6\n") {}
};

TEST_F(TenModulesFourMb, CundoModulesGrowOnALargerFlashAndBolskCutsItsOptionRom) {
  ZYL_ADAPTER *cundo = Open(kCundoGen, kBoth);
  uint32_t size = 0;
  EXPECT_EQ(ZylGetFlashModuleSize(cundo, 9, &size), 0u);
  // That is 524288 bytes, against 512000 on the default flash.
  EXPECT_EQ(size, 0x80000u);
  // An option ROM whose 512 KB would pass the end keeps what is left.
  SetEepromWord(Model(kBolskGen), 0x05, 0x83C0);
  ZYL_ADAPTER *bolsk = Open(kBolskGen, kBoth);
  EXPECT_EQ(ZylGetFlashModuleSize(bolsk, 7, &size), 0u);
  // 0x83C0 puts the module at 0x3C0 * 0x1000 = 0x3C0000. Another 0x80000 bytes would end at
  // 0x440000, past the 4 MB, so the size is cut to 0x40000.
  EXPECT_EQ(size, 0x400000u - 0x3C0000u);
}

TEST_F(TenModules, ModulesInACombinedImage) {
  ZYL_ADAPTER *bolsk = Open(kBolskGen, kBoth);
  ZYL_ADAPTER *cundo = Open(kCundoGen, kBoth);
  // All 0xFF means no valid bank and only empty pointers; each step below adds just the bytes it
  // needs.
  std::vector<uint8_t> image(0x200000, 0xFF);
  void *at = nullptr;
  uint32_t length = 0;
  // Too small for two banks; then a valid second bank.
  EXPECT_EQ(ZylGetModuleFromComboImage(bolsk, 0, image.data(), 0x1FFF, &at, &length), 0xC86A2010u);
  // 0x2000 bytes hold both 4 KB banks, but both still begin with 0xFF, and the answer is the same
  // refusal.
  EXPECT_EQ(ZylGetModuleFromComboImage(bolsk, 0, image.data(), 0x2000, &at, &length), 0xC86A2010u);
  image[0] = 0x80;
  // 0x40 in a bank's first byte marks it valid and 0x80 does not, so module 0 is the second bank.
  image[0x1000] = 0x40;
  EXPECT_EQ(ZylGetModuleFromComboImage(bolsk, 0, image.data(), (uint32_t)image.size(), &at, &length), 0u);
  // The result points into the caller's image, so it lasts only as long as that buffer.
  EXPECT_EQ(at, image.data() + 0x1000);
  EXPECT_EQ(length, 4096u);
  // Pointer words come from the image's start.
  image[2 * 0x0F] = 0x12;
  // Words are little-endian: 0x12 and 0x80 at byte 0x1E make 0x8012, hence 0x12000. The first
  // bank's word is used although only the second bank is valid.
  image[2 * 0x0F + 1] = 0x80;
  EXPECT_EQ(ZylGetModuleFromComboImage(bolsk, 9, image.data(), (uint32_t)image.size(), &at, &length), 0u);
  EXPECT_EQ(at, image.data() + 0x12000);
  EXPECT_EQ(length, 0x40000u);
  // Empty pointer; a module that runs past the image.
  EXPECT_EQ(ZylGetModuleFromComboImage(bolsk, 10, image.data(), (uint32_t)image.size(), &at, &length), 0xC86A2036u);
  // A failure clears the length, which still held 0x40000 from the call before.
  EXPECT_EQ(length, 0u);
  // Module 9 would end at 0x12000 + 0x40000 = 0x52000, beyond the 0x50000 bytes given.
  EXPECT_EQ(ZylGetModuleFromComboImage(bolsk, 9, image.data(), 0x50000, &at, &length), 0xC86A2010u);
  EXPECT_EQ(length, 0u);
  // An image too short to hold the pointer word.
  EXPECT_EQ(ZylGetModuleFromComboImage(bolsk, 9, image.data(), 0x10, &at, &length), 0xC86A2010u);
  // Cundo's option ROM keeps the device's place; the image's word 0x10
  // bit 11 says it carries none.
  EXPECT_EQ(ZylGetModuleFromComboImage(cundo, 7, image.data(), (uint32_t)image.size(), &at, &length), 0xC86A2036u);
  // The place is filled in even with the empty-module status, so a caller has to go by the status
  // and not by the pointer.
  EXPECT_EQ(at, image.data() + 0x102000);
  // This byte is the high half of word 0x10, where bit 11 is 0x08; clearing it says that the
  // option ROM is there.
  image[2 * 0x10 + 1] = 0x00;
  EXPECT_EQ(ZylGetModuleFromComboImage(cundo, 7, image.data(), (uint32_t)image.size(), &at, &length), 0u);
  EXPECT_EQ(ZylGetModuleFromComboImage(cundo, 7, nullptr, 16, &at, &length), 1u);
}

TEST_F(TenModules, ReadingAModule) {
  sim::nic::Function &bf = Model(kBolskGen);
  ZYL_ADAPTER *bolsk = Open(kBolskGen, kBoth);
  ZYL_ADAPTER *cundo = Open(kCundoGen, kBoth);
  // Offsets are relative to the module: 0x10 in module 9 is 0x80010 in the flash. Seven bytes also
  // make the read end off a four-byte boundary.
  for (uint32_t i = 0; i < 7; ++i) SetFlashByte(bf, 0x80010 + i, (uint8_t)(0xA0 + i));
  std::vector<uint8_t> buffer(16, 0);
  EXPECT_EQ(ZylReadFlashModule(bolsk, 9, 0x10, buffer.data(), 7), 0u);
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(buffer[i], 0xA0 + i);
  // Shortened at the module's end; the rest of the buffer is 0xFF.
  std::fill(buffer.begin(), buffer.end(), 0);
  // Only 4 of the 16 bytes lie in the module. The call still returns 0, so the caller is not told
  // that the read was shortened.
  EXPECT_EQ(ZylReadFlashModule(bolsk, 9, 0x40000 - 4, buffer.data(), 16), 0u);
  EXPECT_EQ(buffer[4], 0xFF);
  // An offset equal to the module's size is already outside and gives 1, with no shortening to
  // zero bytes.
  EXPECT_EQ(ZylReadFlashModule(bolsk, 9, 0x40000, buffer.data(), 4), 1u);
  // Through cundo's software interface.
  sim::nic::Function &cf = Model(kCundoGen);
  for (uint32_t i = 0; i < 6; ++i) SetFlashByte(cf, 0x85100 + i, (uint8_t)(0x30 + i));
  EXPECT_EQ(ZylReadFlashModule(cundo, 9, 0x100, buffer.data(), 6), 0u);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(buffer[i], 0x30 + i);
  // A module that reaches exactly to the flash's end is refused.
  SetEepromWord(bf, 0x0F, 0x81C0);
  // 0x81C0 moves module 9 to 0x1C0000, so it ends at 0x200000, the flash's end. Four bytes from
  // its start still read; the refusal comes below, when the read itself reaches that end.
  EXPECT_EQ(ZylReadFlashModule(bolsk, 9, 0, buffer.data(), 4), 0u);
  std::vector<uint8_t> whole(0x40000);
  EXPECT_EQ(ZylReadFlashModule(bolsk, 9, 0, whole.data(), (uint32_t)whole.size()), 1u);
}

// New data goes to the free area at 0xC0000, not over the module in use at 0x80000. Exchanging the
// two pointer words then makes the new copy module 9 and the old place the free area for the next
// update.
TEST_F(TenModules, BolskWritesIntoTheFreeAreaAndSwapsThePointers) {
  sim::nic::Function &f = Model(kBolskGen);
  ZYL_ADAPTER *bolsk = Open(kBolskGen, kBoth);
  std::vector<uint8_t> data = Pattern(0x3000, 5);
  EXPECT_EQ(_ZylBolskUpdateFlashModule(bolsk, 9, 0, data.data(), (uint32_t)data.size()), 0u);
  for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(FlashByte(f, 0xC0000 + (uint32_t)i), data[i]) << i;
  // 0x80C0 decodes to 0xC0000, the former free area, and word 0x3E takes over module 9's old
  // 0x80000.
  EXPECT_EQ(EepromWord(f, 0x0F), 0x80C0);
  EXPECT_EQ(EepromWord(f, 0x3E), 0x8080);
  // The swap changes shadow RAM words, so the checksum has to be brought up to date with it.
  EXPECT_TRUE(tentest::ChecksumHolds(bolsk));
  // The option ROM is rewritten in place.
  EXPECT_EQ(_ZylBolskUpdateFlashModule(bolsk, 7, 0x10, data.data(), 0x20), 0u);
  for (uint32_t i = 0; i < 0x20; ++i) ASSERT_EQ(FlashByte(f, 0x100010 + i), data[i]);
  // The pointer keeps 0x8100, that is 0x100000: no free area and no swap are involved for this
  // module.
  EXPECT_EQ(EepromWord(f, 0x05), 0x8100);
  // Larger than the free area; past the module's end.
  std::vector<uint8_t> big(0x40001, 0);
  // One byte more than the free area's 0x40000 is enough for the refusal.
  EXPECT_EQ(_ZylBolskWriteFlashModule(bolsk, 10, big.data(), (uint32_t)big.size()), 0xC86A203Fu);
  // Every failed update says so, and only a failed write calls itself one.
  std::string log = tentest::Logged(
      kZylDebugFlash, [&] { EXPECT_EQ(_ZylBolskUpdateFlashModule(bolsk, 10, 0x3FFF0, data.data(), 0x20), 1u); });
  // 0x3FFF0 + 0x20 is 0x40010, past the module's 0x40000 bytes, so the update stops with 1 before
  // it gets to a write.
  EXPECT_NE(log.find("Error: _ZylBolskUpdateFlashModule returned 1\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Error writing module"), std::string::npos) << log;
}

TEST_F(TenModules, BolskImageWriteGoesModuleByModule) {
  sim::nic::Function &f = Model(kBolskGen);
  ZYL_ADAPTER *bolsk = Open(kBolskGen, kBoth);
  std::vector<uint8_t> image(0x200000, 0xFF);
  // This makes the first bank the valid one.
  image[0] = 0x40;
  // Only the firmware: option ROM and module 10 are empty in the image.
  image[2 * 0x0F] = 0x00;
  image[2 * 0x0F + 1] = 0x81;
  std::vector<uint8_t> firmware = Pattern(0x40000, 9);
  memcpy(image.data() + 0x100000, firmware.data(), firmware.size());
  // Static, because the callback is a plain function pointer and its lambda can capture nothing;
  // hence also the clear before use.
  static std::vector<uint32_t> progress;
  progress.clear();
  auto record = [](uint32_t percent, uint32_t) { progress.push_back(percent); };
  EXPECT_EQ(ZylWriteFlashImage(bolsk, image.data(), (uint32_t)image.size(), record), 0u);
  // The list is exact: two calls, at 0 and 75, and none at 100.
  EXPECT_EQ(progress, (std::vector<uint32_t>{0, 75}));
  EXPECT_EQ(EepromWord(f, 0x0F), 0x80C0);
  // A step of 0x1001 looks at one byte in each of the module's 64 sectors, at a different offset
  // each time. The data came from 0x100000 in the image; its place there does not decide where it
  // lands in the device.
  for (uint32_t i = 0; i < firmware.size(); i += 0x1001) ASSERT_EQ(FlashByte(f, 0xC0000 + i), firmware[i]) << i;
}

class TenCundoUpdate : public TenModules {
 protected:
  explicit TenCundoUpdate(const std::string &fault = "") : TenModules(fault) {}
  std::vector<uint8_t> module_ = Pattern(0x2000, 3);
};

// Cundo's driver writes the free area at 0x17F000 and then asks the firmware to authenticate it.
// Once accepted, word 0x3A names the new place and word 0x40 the old one, 0x85000. The MAC address
// written beforehand has to survive the whole update.
TEST_F(TenCundoUpdate, TheFirmwareTakesOverAnAuthenticatedModule) {
  sim::nic::Function &f = Model(kCundoGen);
  ZYL_ADAPTER *cundo = Open(kCundoGen, kBoth);
  uint8_t mac[6] = {0x00, 0x1B, 0x21, 0x01, 0x02, 0x03};
  ASSERT_EQ(ZylWriteMacAddressToEeprom(cundo, 0, mac), 0u);
  EXPECT_EQ(_ZylCundoUpdateFlashModule(cundo, 9, 0, module_.data(), (uint32_t)module_.size()), 0u);
  for (size_t i = 0; i < module_.size(); i += 97) ASSERT_EQ(FlashByte(f, 0x17F000 + (uint32_t)i), module_[i]);
  // Exactly one request is made, with code 0x01 for module 9; module 10 uses 0x05 in a later test.
  EXPECT_EQ(FlashOf(f).authCodes, std::vector<uint32_t>{0x01});
  EXPECT_EQ(EepromWord(f, 0x3A), 0x817F);
  EXPECT_EQ(EepromWord(f, 0x40), 0x8085);
  uint8_t back[6] = {};
  EXPECT_EQ(ZylReadMacAddressFromEeprom(cundo, 0, back), 0u);
  EXPECT_EQ(memcmp(back, mac, 6), 0);
  EXPECT_TRUE(tentest::ChecksumHolds(cundo));
}

class TenCundoTimeout : public TenCundoUpdate {
 protected:
  TenCundoTimeout() : TenCundoUpdate("fault.tengig.firmware_authentication = timeout\n") {}
};

TEST_F(TenCundoTimeout, NoVerdictIsATimeoutAfterFiveSecondsAndTwoHundredMilliseconds) {
  sim::nic::Function &f = Model(kCundoGen);
  ZYL_ADAPTER *cundo = Open(kCundoGen, kBoth);
  EXPECT_EQ(_ZylCundoWriteFlashModule(cundo, 9, module_.data(), (uint32_t)module_.size()), 0xC86A203Bu);
  // Measured on the simulation's clock from the start of authentication, so the time spent writing
  // the flash does not count.
  const uint64_t waited = sim::NowNanoseconds() - FlashOf(f).authStartedNs;
  EXPECT_GE(waited, 5'200'000'000ull);
  EXPECT_LT(waited, 5'300'000'000ull);
  // Without a verdict the pointer still decodes to 0x85000, so the old module stays in use.
  EXPECT_EQ(EepromWord(f, 0x3A), 0x8085);
}

class TenCundoBad : public TenCundoUpdate {
 protected:
  TenCundoBad() : TenCundoUpdate("fault.tengig.firmware_authentication = bad\n") {}
};

TEST_F(TenCundoBad, ABadImageFailsAndModuleTenStillGetsItsVersionWord) {
  sim::nic::Function &f = Model(kCundoGen);
  ZYL_ADAPTER *cundo = Open(kCundoGen, kBoth);
  std::vector<uint8_t> phy = Pattern(0x800, 1);
  // The version word is stored high byte first, unlike the image's pointer words: 0x12, 0x34 at
  // 0x5FE becomes 0x1234 in word 0x19.
  phy[0x5FE] = 0x12;
  phy[0x5FF] = 0x34;
  EXPECT_EQ(_ZylCundoWriteFlashModule(cundo, 10, phy.data(), (uint32_t)phy.size()), 0xC86A2039u);
  EXPECT_EQ(FlashOf(f).authCodes, std::vector<uint32_t>{0x05});
  EXPECT_EQ(EepromWord(f, 0x19), 0x1234);
  // The bad verdict moves no pointer, although word 0x19 has already changed.
  EXPECT_EQ(EepromWord(f, 0x04), 0x8008);
  // A module too short to carry the word leaves it alone.
  SetEepromWord(f, 0x19, 0xABCD);
  // 0x100 bytes end well before 0x5FE. The preset 0xABCD tells an untouched word from one written
  // again with 0x1234.
  EXPECT_EQ(_ZylCundoWriteFlashModule(cundo, 10, phy.data(), 0x100), 0xC86A2039u);
  EXPECT_EQ(EepromWord(f, 0x19), 0xABCD);
}

class TenCundoPrevious : public TenCundoUpdate {
 protected:
  TenCundoPrevious() : TenCundoUpdate("fault.tengig.previous_update_failed = yes\n") {}
};

TEST_F(TenCundoPrevious, AFailedPreviousUpdateWritesNothing) {
  sim::nic::Function &f = Model(kCundoGen);
  ZYL_ADAPTER *cundo = Open(kCundoGen, kBoth);
  // The counter is taken after opening, so the comparison below covers the update alone.
  const uint64_t programmed = FlashOf(f).programmedBytes;
  EXPECT_EQ(_ZylCundoWriteFlashModule(cundo, 10, module_.data(), (uint32_t)module_.size()), 0xC86A203Au);
  EXPECT_EQ(FlashOf(f).programmedBytes, programmed);
  // The earlier failure is found before anything is programmed, and no new authentication is asked
  // for.
  EXPECT_TRUE(FlashOf(f).authCodes.empty());
}

}  // namespace

namespace {

class TenModulesShared : public TenModules {
 protected:
  // 2048 words of two bytes are 4096 bytes, the size of one bank in the image.
  TenModulesShared() : TenModules("tengig.eeprom_words = 2048\n") {}
};

TEST_F(TenModulesShared, BolskSharedImageWritesTheModulesThenTheShadowRam) {
  sim::nic::Function &f = Model(kBolskGen);
  ZYL_ADAPTER *bolsk = Open(kBolskGen, kBoth);
  std::vector<uint8_t> image(0x200000, 0xFF);
  // The bank: valid signature, the firmware behind word 0x0F, a marker word.
  image[0] = 0x40;
  image[1] = 0x00;
  image[2 * 0x0F] = 0x00;
  image[2 * 0x0F + 1] = 0x81;
  image[2 * 0x30] = 0x34;
  image[2 * 0x30 + 1] = 0x12;
  EXPECT_EQ(ZylWriteSharedFlashImage(bolsk, image.data(), (uint32_t)image.size(), nullptr), 0u);
  EXPECT_EQ(EepromWord(f, 0x30), 0x1234);
  // The image was put together without working out a checksum, yet the device's holds afterwards,
  // so the writer supplies it.
  EXPECT_TRUE(tentest::ChecksumHolds(bolsk));
}

TEST_F(TenModules, BolskSharedImageFallsBackWhenThePointersAreCorrupted) {
  // All ones is a corrupted pointer; it is set before the adapter opens.
  SetEepromWord(Model(kBolskGen), 0x0F, 0xFFFF);
  ZYL_ADAPTER *bolsk = Open(kBolskGen, kBoth);
  // The generic writer's own refusal of a short image shows it was taken.
  std::vector<uint8_t> image(0x1000, 0xFF);
  EXPECT_EQ(ZylWriteSharedFlashImage(bolsk, image.data(), (uint32_t)image.size(), nullptr), 0xC86A2010u);
}

}  // namespace
