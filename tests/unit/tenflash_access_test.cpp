// The 10-gigabit flash through the layer: detection and identification on
// each generation, the size the NVM settings allow, writing and reading
// the part, the whole-flash erase and cundo's firmware version.
#include <string.h>

#include <vector>

#include "platform/sim/nic/tengig/flash.h"
#include "adapters/tengig/zorb_flash.h"
#include "src/zylflash_module.h"
#include "ten_fixture.h"

namespace {

using sim::nic::tengig::FlashByte;
using sim::nic::tengig::FlashOf;
using sim::nic::tengig::SetFlashByte;
using tentest::kEepromAccess;
using tentest::kFlashAccess;
using tentest::kGenerations;

// Opens adapters on modelled boards and compares what the layer reports or does to the flash with
// the state of the model itself. TenFlash hands extra board settings to the board, and the
// fixtures derived from it each add lines that cut the size, change how the part is written, add
// firmware modules or cause a fault. Tests set bytes and registers in the model and read them
// through the layer, or the other way round, so the side that made a change is not the only one to
// confirm it. What opening should find is put in the model before Open; the rest is changed
// afterwards.
constexpr uint32_t kBoth = kEepromAccess | kFlashAccess;
// Returned when the part cannot be used, and also by single calls on a working part: a generation
// without a window answers its address request with this while its id and size still read well.
constexpr ZYL_STATUS kFlashMissing = 0xC86A200D;

class TenFlash : public tentest::Board {
 protected:
  explicit TenFlash(const std::string &extra = "") : tentest::Board(extra) {}
};

TEST_F(TenFlash, EachGenerationFindsItsPart) {
  struct Row {
    int generation;
    uint16_t id;
    uint32_t mode;  // slot 141
    bool window;
  };
  // Cundo reaches its flash through the software interface only: no
  // window, and the protected part sized from FLA.
  const Row rows[] = {{0, 0xC224, 3, true}, {1, 0xC224, 3, true}, {2, 0xC224, 3, true}, {3, 0xFAFA, 0, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(kGenerations[r.generation].name);
    ZYL_ADAPTER *adapter = Open(kGenerations[r.generation], kBoth);
    uint16_t id = 0;
    uint32_t size = 0;
    EXPECT_EQ(ZylGetFlashId(adapter, &id), 0u);
    EXPECT_EQ(id, r.id);
    EXPECT_EQ(ZylGetFlashSize(adapter, &size), 0u);
    EXPECT_EQ(size, 0x200000u);
    EXPECT_EQ(ZylGetFlashAccessMode(adapter), r.mode);
    uint64_t mapped = 0, physical = 0;
    EXPECT_EQ(ZylGetFlashAddress(adapter, &mapped, &physical), r.window ? 0u : kFlashMissing);
    ZylFlashInfo info;
    memset(&info, 0, sizeof(info));
    EXPECT_EQ(ZylGetFlashInfo(adapter, &info), 0u);
    EXPECT_EQ(info.PartSize, 0x200000u);
    EXPECT_EQ(info.Part.Id, r.id);
    if (r.window) {
      // The window reads the part's bytes.
      SetFlashByte(Model(kGenerations[r.generation]), 0x1234, 0x5A);
      uint8_t byte = 0;
      EXPECT_EQ(ZylReadFlash8(adapter, 0x1234, &byte), 0u);
      EXPECT_EQ(byte, 0x5A);
    }
    // Each row releases its adapter, so one generation at a time is open.
    Release(adapter);
  }
}

TEST_F(TenFlash, WithoutTheFlashLevelThereIsNoFlash) {
  ZYL_ADAPTER *adapter = Open(kGenerations[0], kEepromAccess);
  uint16_t id = 0;
  // A value other than zero at the start shows that the failing call writes the size itself; the
  // id likewise becomes 0xFFFF.
  uint32_t size = 7;
  uint64_t mapped = 0;
  EXPECT_EQ(ZylGetFlashId(adapter, &id), kFlashMissing);
  EXPECT_EQ(id, 0xFFFF);
  EXPECT_EQ(ZylGetFlashSize(adapter, &size), kFlashMissing);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ZylGetFlashAddress(adapter, &mapped, nullptr), kFlashMissing);
}

class TenFlashCut : public TenFlash {
 protected:
  TenFlashCut() : TenFlash("tengig.flash_nvm_size = 4\ntengig.flash_nvm_whole = no\n") {}
};

TEST_F(TenFlashCut, TheNvmSettingCutsTheUsableSize) {
  ZYL_ADAPTER *adapter = Open(kGenerations[2], kBoth);
  uint32_t size = 0;
  EXPECT_EQ(ZylGetFlashSize(adapter, &size), 0u);
  // A setting of 4 stands for 64 KB shifted left by 4, which is 0x100000. With 0x20000 taken off,
  // 0xE0000 is usable, while the information call below still reports the whole part.
  EXPECT_EQ(size, 0x100000u - 0x20000u);
  ZylFlashInfo info;
  EXPECT_EQ(ZylGetFlashInfo(adapter, &info), 0u);
  EXPECT_EQ(info.PartSize, 0x200000u);
}

TEST_F(TenFlash, ARegionWrittenThroughTheLayerReadsBack) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kBoth);
  sim::nic::Function &f = Model(kGenerations[1]);
  // The region ends at 0x110FF, so it runs over a 4 KB boundary and stops part way through the
  // next 4 KB.
  std::vector<uint8_t> data(0x1100);
  // As 13 is odd, the pattern takes all 256 byte values before it repeats, so data shifted by
  // fewer than 256 bytes would not match.
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 13 + 1);
  // Bytes of the sector next to the region stay.
  SetFlashByte(f, 0x12200, 0x00);
  EXPECT_EQ(ZylWriteFlashRegion(adapter, data.data(), (uint32_t)data.size(), 0x10000, nullptr), 0u);
  for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(FlashByte(f, 0x10000 + (uint32_t)i), data[i]) << i;
  // Erased flash reads 0xFF, so a zero here would be lost if an erase reached this byte without
  // its old content being put back.
  EXPECT_EQ(FlashByte(f, 0x12200), 0x00);
  uint32_t dword = 0;
  EXPECT_EQ(ZylReadFlash32(adapter, 0x10000, &dword), 0u);
  // The lowest address gives the lowest byte: 0x01, 0x0E, 0x1B and 0x28 make 0x281B0E01.
  EXPECT_EQ(dword, (uint32_t)data[0] | data[1] << 8 | data[2] << 16 | (uint32_t)data[3] << 24);
  // Writes are switched off again.
  uint32_t eec = 0;
  ZylReadMacRegister32(adapter, 0x10010, &eec);
  EXPECT_EQ(eec & 0x30, 0x10u);
}

TEST_F(TenFlash, TheOpcodesGoToTheFlopRegister) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kBoth);
  uint32_t flop = 0;
  ZylReadMacRegister32(adapter, 0x1013C, &flop);
  EXPECT_EQ(flop, 0xC7D8u);  // hamli erases large sectors
  adapter = Open(kGenerations[2], kBoth);
  ZylReadMacRegister32(adapter, 0x1013C, &flop);
  // The upper byte is 0xC7 on both generations; only the low byte changes with the sector size.
  EXPECT_EQ(flop, 0xC720u);  // bolsk small ones
}

class TenFlashDirectCundo : public TenFlash {
 protected:
  // Each setting ends with its own newline, so a derived fixture can append further lines.
  explicit TenFlashDirectCundo(const std::string &extra = "")
      : TenFlash("tengig.flash_software_writes = no\n" + extra) {}
};

TEST_F(TenFlashDirectCundo, WholeFlashEraseRestoresTheControlRegister) {
  ZYL_ADAPTER *adapter = Open(kGenerations[3], kBoth);
  sim::nic::Function &f = Model(kGenerations[3]);
  // With software writes off, this generation reports mode 1 and the id 0xC224, where the table of
  // generations above has 0 and 0xFAFA.
  EXPECT_EQ(ZylGetFlashAccessMode(adapter), 1u);
  uint16_t id = 0;
  EXPECT_EQ(ZylGetFlashId(adapter, &id), 0u);
  EXPECT_EQ(id, 0xC224);
  // Bits 5:4 are set to 0x10 first so that the value to restore differs from the cleared one the
  // erase writes; otherwise the trace could not show the restoring.
  ZylWriteMacRegister32(adapter, 0x10010, (f.Peek(0x10010) & ~0x30u) | 0x10);
  const uint32_t before = f.Peek(0x10010);
  SetFlashByte(f, 0x100000, 0x12);
  f.StartRecording();
  EXPECT_EQ(ZylEraseFlashImage(adapter), 0u);
  using testbed::W;
  // The order matters: the write field is cleared, bit 31 starts the erase, and the old control
  // value returns last.
  EXPECT_TRUE(testbed::SameTrace({W(0x10010, before & ~0x30u), W(0x1001C, 0x80000000u), W(0x10010, before)},
                                 testbed::Writes(f.StopRecording()), &f));
  EXPECT_EQ(FlashByte(f, 0x100000), 0xFF);
  EXPECT_EQ(FlashOf(f).chipErases, 1u);
  EXPECT_EQ(f.Peek(0x10010), before);
}

class TenFlashStuckErase : public TenFlashDirectCundo {
 protected:
  TenFlashStuckErase() : TenFlashDirectCundo("fault.tengig.flash_busy = yes\n") {}
};

TEST_F(TenFlashStuckErase, AnEraseThatNeverEndsFailsAndRestoresTheControlRegister) {
  ZYL_ADAPTER *adapter = Open(kGenerations[3], kBoth);
  sim::nic::Function &f = Model(kGenerations[3]);
  const uint32_t before = f.Peek(0x10010);
  const uint64_t start = sim::NowNanoseconds();
  EXPECT_EQ(ZylEraseFlashImage(adapter), 0xC86A2011u);
  // This is 100 seconds on the simulated clock, the least time the erase is waited for before it
  // fails.
  EXPECT_GE(sim::NowNanoseconds() - start, 100'000'000'000ull);
  EXPECT_EQ(f.Peek(0x10010), before);
}

class TenFlashModules : public TenFlash {
 protected:
  TenFlashModules() : TenFlash("tengig.flash_modules = yes\n") {}
};

TEST_F(TenFlashModules, CundoFirmwareVersionComesFromTheFirmwareModule) {
  sim::nic::Function &f = Model(kGenerations[3]);
  ZYL_ADAPTER *adapter = Open(kGenerations[3], kBoth);
  // The firmware module is at 0x85000; its version word at 0x290.
  SetFlashByte(f, 0x85290, 0x12);
  SetFlashByte(f, 0x85291, 0x03);
  char text[32] = {};
  EXPECT_EQ(ZylGetFirmwareVersion(adapter, text), 0u);
  // The two bytes form the word 0x0312: the high byte gives 3 and the low byte 0x12 is printed in
  // decimal as 18. They are set after Open, so the version is read at the time of the call.
  EXPECT_STREQ(text, "REV:3.18");
}

TEST_F(TenFlashModules, CundoWithoutNvmHasNoFirmwareVersion) {
  sim::nic::Function &f = Model(kGenerations[3]);
  ZYL_ADAPTER *adapter = Open(kGenerations[3], kBoth);
  // The bit is cleared once the adapter is open, so the failure comes from the version call and
  // not from opening.
  f.ClearBits(0x10010, 1u << 8);
  char text[32] = {};
  EXPECT_EQ(ZylGetFirmwareVersion(adapter, text), kFlashMissing);
}

class TenFlashNoGrant : public TenFlash {
 protected:
  TenFlashNoGrant() : TenFlash("fault.tengig.flash_grant = yes\n") {}
};

TEST_F(TenFlashNoGrant, APartThatNeverGetsThePinsIsNotThere) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kBoth);
  uint16_t id = 0;
  uint32_t size = 9;
  EXPECT_EQ(ZylGetFlashId(adapter, &id), kFlashMissing);
  EXPECT_EQ(id, 0xFFFF);
  EXPECT_EQ(ZylGetFlashSize(adapter, &size), kFlashMissing);
  EXPECT_EQ(size, 0u);
}

}  // namespace

namespace {

TEST_F(TenFlash, GorsiTakesItsNvmSizeFromTheEeprom) {
  sim::nic::Function &f = Model(kGenerations[0]);
  // Word 6 points at a section whose word 7 holds n = 4 in bits 10:8.
  sim::nic::tengig::SetEepromWord(f, 6, 0x0040);
  // Word 0x47 is word 7 of the section at 0x40.
  sim::nic::tengig::SetEepromWord(f, 0x47, 4u << 8);
  // This has to follow the edits above: with a checksum that does not match, the size falls back
  // to 64 KB, as the second half shows.
  sim::nic::tengig::MakeImageValid(f);
  ZYL_ADAPTER *adapter = Open(kGenerations[0], kBoth);
  uint32_t size = 0;
  EXPECT_EQ(ZylGetFlashSize(adapter, &size), 0u);
  // 64 KB shifted left by 4 is 0x100000.
  EXPECT_EQ(size, 0x100000u);
  Release(adapter);
  // A bad checksum leaves 64 KB.
  sim::nic::tengig::SetEepromWord(f, 0x3F, (uint16_t)(sim::nic::tengig::EepromWord(f, 0x3F) + 1));
  adapter = Open(kGenerations[0], kBoth);
  EXPECT_EQ(ZylGetFlashSize(adapter, &size), 0u);
  EXPECT_EQ(size, 0x10000u);
}

}  // namespace

namespace {

TEST_F(TenFlash, PinRequestGoldenTrace) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kBoth);
  sim::nic::Function &f = Model(kGenerations[1]);
  // Recording starts after Open so that the flash accesses made while opening stay out of the
  // trace.
  f.StartRecording();
  _ZylZorbAcquireFlashBitBang(adapter);
  _ZylZorbReleaseFlashBitBang(adapter);
  // Request over the idle pins (chip select high, data from the part high);
  // then the pins set idle one by one with the grant as read; release.
  using testbed::W;
  // The idle pins are 0x0A. The request adds 0x10 and the grant reads back as 0x20, giving 0x3A;
  // the three writes of it are equal because the pins are idle already. The release drops only the
  // request, leaving 0x2A.
  EXPECT_TRUE(testbed::SameTrace({W(0x1001C, 0x1A), W(0x1001C, 0x3A), W(0x1001C, 0x3A), W(0x1001C, 0x3A),
                                  W(0x1001C, 0x2A)},
                                 testbed::Writes(f.StopRecording()), &f));
}

}  // namespace
