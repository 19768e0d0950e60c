// Erasing and writing serial flash over bit-banged lines: sector, range and
// chip erase with their time-outs, the page, auto-address-increment and
// read-back writers, whole images, regions and shared images.
#include <algorithm>

#include "nic_flash_fixture.h"

namespace {

using namespace flashtest;

// The range is half open, and an empty one counts as erased, so a case that starts at offset 0
// passes its "before" check without a special case.
bool AllErased(size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (SerialArray()[i] != 0xFF) return false;
  return true;
}

// Not the opposite of AllErased: a range with both kinds of bytes fails both. It is meaningful
// only over content without any 0xFF, such as Fill leaves.
bool NoneErased(size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (SerialArray()[i] == 0xFF) return false;
  return true;
}

// Flash full of non-erased bytes.
void Fill() {
  for (uint8_t &b : SerialArray()) b = 0x5A;
}

TEST(SerialFlashErase, SectorsRangesAndChip) {
  struct Case {
    const char *what;
    uint16_t part;  // the model's large sector is the part's
    uint32_t largeSector;
    ZYL_STATUS (*erase)(ZYL_ADAPTER *);
    // Half open. A sector erase rounds its start down and counts the length from there: 0x1800 for
    // 0x2000 becomes 0x1000 to 0x3000. A range erase starts at 0 and rounds its length up: 0x1001
    // in sectors of 0x1000 takes two, up to 0x2000.
    uint32_t from, to;  // what ends up erased
  } cases[] = {
      {"sectors from an unaligned offset", 0x1F45, 0x10000,
       [](ZYL_ADAPTER *a) { return _ZylSerialFlashEraseSector(a, 0x1800, 0x2000); }, 0x1000, 0x3000},
      {"large sectors when the part has no small", 0x20FD, 0x8000,
       [](ZYL_ADAPTER *a) { return _ZylSerialFlashEraseSector(a, 0x8000, 0x8000); }, 0x8000, 0x10000},
      {"a range with the given opcode", 0x1F45, 0x10000,
       [](ZYL_ADAPTER *a) { return _ZylSerialFlashEraseRange(a, 0x1001, 0x20, 0x1000); }, 0, 0x2000},
      {"an image larger than a small sector in large sectors", 0x1F45, 0x10000,
       [](ZYL_ADAPTER *a) { return _ZylSerialFlashEraseForImage(a, 0x1001); }, 0, 0x10000},
      {"an image within a small sector", 0x1F45, 0x10000,
       [](ZYL_ADAPTER *a) { return _ZylSerialFlashEraseForImage(a, 0x1000); }, 0, 0x1000},
      {"a part that erases only whole, for an image", 0x2020, 0x10000,
       [](ZYL_ADAPTER *a) { return _ZylSerialFlashEraseForImage(a, 0x100); }, 0, 0x20000},
      {"the chip", 0x1F45, 0x10000, [](ZYL_ADAPTER *a) { return _ZylSerialFlashEraseChip(a); }, 0, 0x20000},
      {"the chip of a part without a chip erase", 0x9D7C, 0x8000,
       [](ZYL_ADAPTER *a) { return _ZylSerialFlashEraseChip(a); }, 0, 0x20000},
  };
  for (const Case &c : cases) {
    // The model has to use the same large sector as the part's row. Otherwise one erase command
    // would clear a different span than the driver steps over.
    Adapter t("nicflash.spi.size = 0x20000\nnicflash.spi.large_sector = " + std::to_string(c.largeSector) + "\n");
    t.BitBanged();
    t.Identified(c.part, 0x20000);
    Fill();
    EXPECT_EQ(c.erase(t.a), 0u) << c.what;
    // The three ranges together cover the whole 0x20000 bytes, so an erase that does too little
    // and one that does too much both show.
    EXPECT_TRUE(AllErased(c.from, c.to)) << c.what;
    EXPECT_TRUE(NoneErased(0, c.from)) << c.what;
    EXPECT_TRUE(NoneErased(c.to, 0x20000)) << c.what;
    EXPECT_EQ(gBeforeHooks, gAfterHooks) << c.what;
  }
}

TEST(SerialFlashErase, AChipWithoutItsOpcodeIsErasedInsideTheChipSequence) {
  Adapter t("nicflash.spi.size = 0x20000\nnicflash.spi.large_sector = 0x8000\n");
  t.BitBanged();
  t.Identified(0x9D7C, 0x20000);
  // The test depends on this row having no chip erase opcode; if the table changed, the nested
  // path below would not be taken.
  ASSERT_EQ(t.a->FlashInfo.Part.ChipErase, 0);
  Fill();
  uint64_t start = sim::NowNanoseconds();
  EXPECT_EQ(_ZylSerialFlashEraseChip(t.a), 0u);
  EXPECT_TRUE(AllErased(0, 0x20000));
  EXPECT_EQ(gBeforeHooks, 2) << "the chip erase's hooks around the sector erase's own";
  EXPECT_EQ(gAfterHooks, 2);
  // 100000000 ns is 100 ms of simulated time, which must pass even though the sector erases are
  // already finished.
  EXPECT_GE(sim::NowNanoseconds() - start, 100000000u) << "the busy poll after the erase";
  // The sector erase's status is the answer.
  t.a->FlashInfo.Part.SmallSector = t.a->FlashInfo.Part.LargeSector = 0;
  // The first half of the test left the flash blank, so it is filled again to show that the
  // refused erase touches nothing.
  Fill();
  EXPECT_EQ(_ZylSerialFlashEraseChip(t.a), kNotErased);
  EXPECT_TRUE(NoneErased(0, 0x20000));
  EXPECT_EQ(gBeforeHooks, gAfterHooks);
}

TEST(SerialFlashErase, RefusalsAndTimeOuts) {
  {
    // A part without sector sizes is refused at once instead of looping.
    Adapter t;
    t.BitBanged();
    t.Identified(0x2020, 0x100000);
    Fill();
    EXPECT_EQ(_ZylSerialFlashEraseSector(t.a, 0, 0x1000), kNotErased);
    // With a sector size of 0 the address would never advance, so this has to be refused before
    // the loop starts.
    EXPECT_EQ(_ZylSerialFlashEraseRange(t.a, 0x1000, 0x20, 0), kNotErased);
    // The missing sector size is found before the empty length is looked at: this gives
    // kNotErased, while the same empty length on a part with sectors gives kTimeout below.
    EXPECT_EQ(_ZylSerialFlashEraseSector(t.a, 0, 0), kNotErased);
    EXPECT_TRUE(NoneErased(0, 0x1000));
    t.Identified(0x1F45);
    EXPECT_EQ(_ZylSerialFlashEraseSector(t.a, 0x100, 0), kTimeout) << "an empty range erased nothing";
    // The sector erase reports a null adapter as kTimeout, unlike the chip erase, which gives
    // kHandleInvalid.
    EXPECT_EQ(_ZylSerialFlashEraseSector(nullptr, 0, 0x1000), kTimeout);
    EXPECT_EQ(_ZylEraseFlashSectorUnsupported(t.a, 0, 0x1000), kTimeout);
  }
  {
    // No identified part: the chip erase answers without coming back to
    // itself through the adapter's erase slot.
    Adapter t;
    t.BitBanged();
    // Both the chip erase and the erase for an image need a recorded part, and without one they
    // give the same status.
    EXPECT_EQ(_ZylSerialFlashEraseChip(t.a), kIdUnknown);
    EXPECT_EQ(_ZylSerialFlashEraseForImage(t.a, 0x1000), kIdUnknown);
    EXPECT_EQ(_ZylSerialFlashEraseChip(nullptr), kHandleInvalid);
  }
  {
    // A busy bit that never clears: every erase gives up after 100 polls of
    // 100 ms, and the chip erase says so too.
    Adapter t("fault.nicflash.spi.stuck_busy = 1\n");
    t.BitBanged();
    t.Identified(0x1F45);
    uint64_t start = sim::NowNanoseconds();
    EXPECT_EQ(_ZylSerialFlashEraseSector(t.a, 0, 0x2000), kTimeout);
    uint64_t took = sim::NowNanoseconds() - start;
    // 100 polls of 100 ms are 10 s, or 10000000000 ns of simulated time. The erase asks for two
    // sectors, so going on to the second after the first time-out would take about 20 s and break
    // the upper bound.
    EXPECT_GE(took, 10000000000ull);
    EXPECT_LT(took, 11000000000ull) << "the first sector's time-out ends the erase";
    EXPECT_EQ(_ZylSerialFlashEraseChip(t.a), kTimeout);
    // The hooks must also pair up when an erase gives up, or the access would be left open.
    EXPECT_EQ(gBeforeHooks, gAfterHooks);
  }
}

TEST(SerialFlashWrite, PageAndAutoIncrementWritersReadBackEqual) {
  struct Case {
    const char *what;
    const char *ini;
    uint16_t part;
    uint32_t offset, length;
  } cases[] = {
      {"pages from the start", "", 0x1F45, 0, 0x1100},
      {"pages from inside a page", "", 0x1F45, 0x80, 600},
      {"auto-address increment", "nicflash.spi.aai = 1\n", 0xBF49, 0x10, 700},
  };
  for (const Case &c : cases) {
    Adapter t(c.ini);
    t.BitBanged();
    t.Identified(c.part);
    std::vector<uint8_t> data = Pattern(c.length);
    std::vector<uint32_t> seen;
    // The progress callback carries no context and its lambda cannot capture, so it finds the list
    // through this static pointer. The pointer must be set again for each case, because seen is a
    // new local every time and the old one is gone.
    static std::vector<uint32_t> *progress;
    progress = &seen;
    ZylProgressCallback record = [](uint32_t percent, uint32_t) { progress->push_back(percent); };
    // The auto-increment writer is used for the one row whose model has that mode switched on; the
    // other rows use the page writer.
    ZYL_STATUS status = c.part == 0xBF49 ? _ZylSstSerialFlashWriteImage(t.a, data.data(), c.length, c.offset, record)
                                         : _ZylAtmelSerialFlashWriteImage(t.a, data.data(), c.length, c.offset, record);
    EXPECT_EQ(status, 0u) << c.what;
    // The second case begins at 0x80, in the middle of a page, so its first program has to be a
    // short one: a page program that runs past its page's end wraps to the page's start.
    EXPECT_EQ(Slice(SerialArray(), c.offset, c.length), data) << c.what;
    EXPECT_TRUE(AllErased(0, c.offset)) << c.what;
    // Nothing was filled beforehand, so all bytes outside the written range must still be blank.
    // The longest case ends at 0x1100, well below the 0x2000 checked.
    EXPECT_TRUE(AllErased(c.offset + c.length, 0x2000)) << c.what;
    EXPECT_FALSE(seen.empty()) << c.what;
    EXPECT_EQ(gBeforeHooks, gAfterHooks) << c.what;
  }
}

TEST(SerialFlashWrite, ByteWriterAndItsFallbacks) {
  std::vector<uint8_t> data = Pattern(300);
  {
    // The module reports a flash that holds the data: byte by byte with
    // read-back.
    Adapter t;
    t.BitBanged();
    t.Identified(0x1F45);
    // Counts only the writer's own commands, not those of the setup.
    ResetCounters();
    EXPECT_EQ(_ZylSerialFlashWriteImage(t.a, data.data(), 300, 0x40, nullptr), 0u);
    EXPECT_EQ(Slice(SerialArray(), 0x40, 300), data);
    // 900 commands at the least; status polls may come on top, so the check is a lower bound.
    EXPECT_GE(Count().spiCommands, 3u * 300) << "enable, program and read back for every byte";
  }
  {
    // Without a byte write the read-back fails: the part's own writer takes over.
    Adapter t("nicflash.spi.aai = 1\n");
    t.BitBanged();
    t.Identified(0xBF49);
    // The byte writer goes through this slot, so clearing it makes the first attempt fail while
    // the adapter still reports a flash size.
    t.a->Operations.WriteFlash8 = nullptr;
    EXPECT_EQ(_ZylSerialFlashWriteImage(t.a, data.data(), 300, 0, nullptr), 0u);
    EXPECT_EQ(Slice(SerialArray(), 0, 300), data);
  }
  {
    // A write that does not stick is reported by the read-back writer.
    Adapter t("fault.nicflash.spi.write_lost = 1\n");
    t.BitBanged();
    t.Identified(0x1F45);
    // The lost write is found by reading back, since the program command itself gives no sign of
    // failure.
    EXPECT_EQ(_ZylSerialFlashUsingBarsWriteImage(t.a, data.data(), 300, 0, nullptr), kWriteFailed);
  }
  {
    // Programs that never finish.
    Adapter t("fault.nicflash.spi.stuck_busy = 1\n");
    t.BitBanged();
    t.Identified(0x1F45);
    // A program that stays busy comes back as kWriteFailed, where an erase in the same state gives
    // kTimeout.
    EXPECT_EQ(_ZylAtmelSerialFlashWriteImage(t.a, data.data(), 300, 0, nullptr), kWriteFailed);
    EXPECT_EQ(gBeforeHooks, gAfterHooks);
  }
  {
    Adapter t;
    t.BitBanged();
    t.a->FlashInfo.FlashSize = 0;
    EXPECT_EQ(_ZylSerialFlashWriteImage(t.a, data.data(), 300, 0, nullptr), kIdUnknown) << "no part";
    // This id has a row in the part table, yet the writer answers as it does without any part.
    t.Identified(0xBF86);
    EXPECT_EQ(_ZylSerialFlashWriteImage(t.a, data.data(), 300, 0, nullptr), kIdUnknown) << "protected part";
  }
}

TEST(SerialFlashWrite, WholeImage) {
  // Large-sector erase, then the part's own writer when the module reports
  // no flash size; the flash after the image's last sector keeps its bytes.
  Adapter t("nicflash.spi.size = 0x20000\nnicflash.spi.aai = 1\nnicflash.spi.large_sector = 0x8000\n");
  t.BitBanged();
  t.Identified(0xBF49);
  t.a->FlashInfo.FlashSize = 0;
  Fill();
  // 0x9000 bytes fill the first 0x8000 sector and 0x1000 of the second. Both are erased whole, so
  // 0x9000 to 0xFFFF ends up blank and the old bytes start again at 0x10000.
  std::vector<uint8_t> image = Pattern(0x9000);
  ResetCounters();
  EXPECT_EQ(_ZylGenericWriteFlashImage(t.a, image.data(), 0x9000, nullptr), 0u);
  EXPECT_EQ(Slice(SerialArray(), 0, 0x9000), image);
  EXPECT_TRUE(AllErased(0x9000, 0x10000));
  EXPECT_TRUE(NoneErased(0x10000, 0x20000));
  EXPECT_EQ(Count().erases, 2u) << "two 32 KiB sectors";

  EXPECT_EQ(_ZylGenericWriteFlashImage(t.a, nullptr, 1, nullptr), kImageBad);
  // One byte more than the 0x20000 part holds. The vector has only 0x9000 bytes, so the length
  // must be refused before any of the image is read.
  EXPECT_EQ(_ZylGenericWriteFlashImage(t.a, image.data(), 0x20001, nullptr), kImageBad);
  EXPECT_EQ(_ZylGenericWriteFlashImage(nullptr, image.data(), 1, nullptr), kHandleInvalid);
}

// A module whose size query identifies its part: the image is erased as
// an identified part's is, in sectors, not through the chip erase.
TEST(SerialFlashWrite, WholeImageErasesAsThePartIdentifiedBySizeQuery) {
  Adapter t("nicflash.spi.size = 0x20000\n");
  t.BitBanged();
  // Nothing is identified until this slot runs and records the part as a side effect. The image
  // write must therefore ask for the size before it decides how to erase.
  t.a->Operations.GetFlashSize = [](ZYL_ADAPTER *a, uint32_t *size) -> ZYL_STATUS {
    uint16_t id = 0x1F45;
    const ZylFlashPart *part = nullptr;
    if (!_ZylLookupFlashPart(&id, &part)) return kIdUnknown;
    _ZylSetFlashPart(a, part, 0x20000);
    *size = 0x20000;
    return 0;
  };
  Fill();
  // Exactly one small sector of 0x1000, so an erase of any other extent shows in the untouched
  // rest.
  std::vector<uint8_t> image = Pattern(0x1000);
  ASSERT_EQ(_ZylGenericWriteFlashImage(t.a, image.data(), 0x1000, nullptr), 0u);
  EXPECT_EQ(Slice(SerialArray(), 0, 0x1000), image);
  EXPECT_TRUE(NoneErased(0x1000, 0x20000)) << "one small sector, not the chip";
}

TEST(SerialFlashWrite, WholeImageGivesUpWhenTheEraseFails) {
  Adapter t("fault.nicflash.spi.stuck_busy = 1\n");
  t.BitBanged();
  // The slot fails with a status of its own, so the result tells whether it was called at all:
  // kTimeout means it was reached, anything else that the write ended earlier.
  t.a->Operations.EraseFlashImage = [](ZYL_ADAPTER *) -> ZYL_STATUS { return kTimeout; };
  std::vector<uint8_t> image(16, 0);
  // An unidentified part is erased through the slot only when a parallel
  // writer can follow; a serial one is refused before any erase.
  EXPECT_EQ(_ZylGenericWriteFlashImage(t.a, image.data(), 16, nullptr), 0x086A200Eu);
  // The same call with this id does reach the slot, and the slot's status is handed back
  // unchanged.
  t.a->FlashInfo.FlashId = 0xBFB4;
  EXPECT_EQ(_ZylGenericWriteFlashImage(t.a, image.data(), 16, nullptr), kTimeout);
}

TEST(SerialFlashWrite, Regions) {
  // Whole sectors are erased: the rest of the last one must come back, and
  // nothing outside the region may change, with either writer.
  struct Case {
    const char *what;
    uint16_t part;
    uint32_t largeSector;
    // The first row, 0x1100 bytes at 0x2000, ends at 0x3100 but erases up to 0x4000, so 0x3100 to
    // 0x3FFF must be saved and written back. The row with 0xFFF bytes has just one byte to
    // restore, at 0x2FFF.
    uint32_t offset, length;
    // An offset that starts no sector or lies past the part gives kIndexBad. A good offset with
    // too much data gives kImageBad: 0x1F000 + 0x1001 is 0x20001, one byte over.
    ZYL_STATUS status;
  } cases[] = {
      {"a region ending inside a sector", 0x1F45, 0x10000, 0x2000, 0x1100, 0},
      {"a region ending one byte into a sector", 0x1F45, 0x10000, 0x2000, 0x1001, 0},
      {"a region ending one byte before a sector's end", 0x1F45, 0x10000, 0x2000, 0xFFF, 0},
      {"a region of whole sectors", 0x1F45, 0x10000, 0x3000, 0x2000, 0},
      {"a one-byte region", 0x1F45, 0x10000, 0x5000, 1, 0},
      {"a region up to the part's end", 0x1F45, 0x10000, 0x1E000, 0x2000, 0},
      {"a region in large sectors", 0x20FD, 0x8000, 0x8000, 0x1234, 0},
      {"offset inside a sector", 0x1F45, 0x10000, 0x1800, 0x100, kIndexBad},
      {"offset past the part", 0x1F45, 0x10000, 0x20001, 1, kIndexBad},
      {"region past the part", 0x1F45, 0x10000, 0x1F000, 0x1001, kImageBad},
      {"no sector erase at an offset", 0x2020, 0x10000, 0x1000, 0x100, kIndexBad},
      {"no sector erase at the start", 0x2020, 0x10000, 0, 0x100, kNotErased},
  };
  for (const Case &c : cases) {
    for (uint32_t moduleSize : {0u, 0x20000u}) {  // the part's own writer, then the byte writer
      std::string what = std::string(c.what) + (moduleSize == 0 ? ", page writer" : ", byte writer");
      Adapter t("nicflash.spi.size = 0x20000\nnicflash.spi.large_sector = " + std::to_string(c.largeSector) + "\n");
      t.BitBanged();
      t.Identified(c.part, 0x20000);
      // Has to come after the part is recorded and before the write, since this size decides which
      // writer the region goes through.
      t.a->FlashInfo.FlashSize = moduleSize;
      // The flash holds old data everywhere, so a sector remainder that is erased and not restored
      // cannot go unnoticed.
      SerialArray() = Pattern(0x20000, 7);
      std::vector<uint8_t> expected = SerialArray();
      ResetCounters();
      std::vector<uint8_t> data = Pattern(c.length);
      EXPECT_EQ(_ZylGenericWriteFlashRegion(t.a, data.data(), c.length, c.offset, nullptr), c.status) << what;
      if (c.status == 0) {
        // The expected flash is the old content with only the region replaced. Comparing all of it
        // covers the region, the restored remainder and the untouched sectors at once.
        std::copy(data.begin(), data.end(), expected.begin() + c.offset);
        EXPECT_TRUE(SerialArray() == expected) << what;
        EXPECT_GT(Count().erases, 0u) << what;
      } else {
        // A refusal has to come before the first erase, because the erase alone would already
        // destroy the old bytes.
        EXPECT_EQ(Count().erases, 0u) << what;
        EXPECT_EQ(Count().programmedBytes, 0u) << what;
      }
      EXPECT_EQ(gBeforeHooks, gAfterHooks) << what;
    }
  }
  Adapter t;
  t.BitBanged();
  std::vector<uint8_t> data(4);
  EXPECT_EQ(_ZylGenericWriteFlashRegion(t.a, data.data(), 4, 0, nullptr), kNotImplemented) << "no part";
  t.Identified(0x1F45);
  EXPECT_EQ(_ZylGenericWriteFlashRegion(t.a, nullptr, 4, 0, nullptr), kImageBad);
}

// ------------------------------------------------------------ shared image
struct SharedRecord {
  std::vector<uint16_t> eeprom;
  uint32_t regionOffset = 0, regionLength = 0;
  std::vector<uint8_t> regionStart;
};
// The replaced slots are plain functions, so what they receive is left here for the test to read.
// Tests that look at it set it back first, or a record from an earlier case could pass for a new
// one.
SharedRecord gShared;

// Stands in for the walk that corrects checksums and changes one word in each area of the image.
// The indexes count 16-bit words, so word 0x801 is at byte 0x1002 and word 0x1001 at byte 0x2002.
ZYL_STATUS CorrectWordOne(ZYL_ADAPTER *, uint16_t *image, uint32_t words, bool) {
  if (image == nullptr || words < 0x802) return 1;
  image[1] = 0xC0DE;       // an EEPROM part at 0
  image[0x801] = 0xBEEF;   // an EEPROM part at 0x1000
  image[0x1001] = 0xF1A5;  // inside the flash part
  return 0;
}
// Corrects as CorrectWordOne does, then fails the walk.
ZYL_STATUS CorrectWordOneThenFail(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool update) {
  // The buffer is already changed when the failure is returned, so the caller has to throw the
  // changed copy away.
  CorrectWordOne(adapter, image, words, update);
  return kCalculateFailed;
}
// Keeps only the first four bytes of the region. That is enough for the marker in byte 0 and the
// corrected word in bytes 2 and 3.
ZYL_STATUS RecordRegion(ZYL_ADAPTER *, const void *data, uint32_t length, uint32_t offset, ZylProgressCallback) {
  gShared.regionOffset = offset;
  gShared.regionLength = length;
  gShared.regionStart.assign((const uint8_t *)data, (const uint8_t *)data + 4);
  return 0;
}
// The words are copied, so the test can compare them after the write has returned and its buffers
// may be gone.
ZYL_STATUS RecordEeprom(ZYL_ADAPTER *, uint16_t *image, uint32_t words, uint8_t, uint8_t, void *) {
  gShared.eeprom.assign(image, image + words);
  return 0;
}

// The flash and the caller's image get the corrected words, the EEPROM its
// part as it was before the correction.
TEST(SharedFlashImage, FindsTheEepromPartAndWritesItsWordsBeforeCorrection) {
  struct Case {
    uint8_t first, atEepromOffset;
    ZYL_STATUS status;
    // Counted in words: the EEPROM part at byte 0x1000 starts at word 0x800. With 0xFF at both
    // places no EEPROM part is found and the image is refused.
    uint32_t eepromWord;  // where the EEPROM part starts
  } cases[] = {
      {0x45, 0xFF, 0, 0},
      {0xFF, 0x5A, 0, 0x800},
      {0xFF, 0xFF, kEepromImageBad, 0},
  };
  for (const Case &c : cases) {
    Adapter t;
    t.a->EepromInfo.Type = kZylEepromTypeFlash;
    t.a->FlashInfo.FlashSize = 0x200000;
    t.a->Operations.EvaluateManageabilityCrcs = CorrectWordOne;
    t.a->Operations.WriteFlashRegion = RecordRegion;
    t.a->Operations.WriteSharedEepromImage = RecordEeprom;
    gShared = SharedRecord{};
    std::vector<uint8_t> image = Pattern(0x100000);
    image[0] = c.first;
    image[0x1000] = c.atEepromOffset;
    image[0x2000] = 0x11;
    // Taken after the marker bytes are set, so it is exactly the image the call receives.
    const std::vector<uint8_t> before = image;
    EXPECT_EQ(ZylGenericWriteSharedFlashImage(t.a, image.data(), (uint32_t)image.size(), nullptr), c.status);
    if (c.status != 0) {
      EXPECT_TRUE(gShared.eeprom.empty());
      continue;
    }
    // The flash part starts behind both places where an EEPROM part can be, whichever of them is
    // in use.
    EXPECT_EQ(gShared.regionOffset, 0x2000u);
    EXPECT_EQ(gShared.regionLength, 0x100000u - 0x2000);
    EXPECT_EQ(gShared.regionStart[0], 0x11);
    // The region starts at byte 0x2000, so its bytes 2 and 3 are image word 0x1001, low byte
    // first.
    EXPECT_EQ(gShared.regionStart[2] | gShared.regionStart[3] << 8, 0xF1A5) << "the flash gets the corrections";
    ASSERT_EQ(gShared.eeprom.size(), 2048u);
    // Word 1 is corrected in both possible EEPROM parts and word 2 in neither. For the part at
    // word 0x800 the first comparison reads the old bytes 0x1002 and 0x1003, where the corrected
    // image has 0xBEEF.
    for (uint32_t w : {1u, 2u})
      EXPECT_EQ(gShared.eeprom[w], before[(c.eepromWord + w) * 2] | before[(c.eepromWord + w) * 2 + 1] << 8)
          << "the EEPROM gets its words before correction";
    std::vector<uint8_t> corrected = before;
    // All three corrections are expected in the caller's image, also the one in the EEPROM area
    // that this case does not use.
    for (auto [word, value] : {std::pair<uint32_t, uint16_t>{1, 0xC0DE}, {0x801, 0xBEEF}, {0x1001, 0xF1A5}}) {
      corrected[word * 2] = (uint8_t)value;
      corrected[word * 2 + 1] = (uint8_t)(value >> 8);
    }
    EXPECT_EQ(image, corrected) << "the corrections go back into the caller's image";
  }
}

TEST(SharedFlashImage, Refusals) {
  Adapter t;
  t.a->FlashInfo.FlashSize = 0x200000;
  t.a->EepromInfo.Type = kZylEepromTypeFlash;
  t.a->Operations.EvaluateManageabilityCrcs = CorrectWordOne;
  t.a->Operations.WriteFlashRegion = RecordRegion;
  t.a->Operations.WriteSharedEepromImage = RecordEeprom;
  // One byte longer than the flash, so the "past the flash" length below is backed by real memory.
  // Filled with 0x45, the image has its EEPROM part at the start, so the marker check is not what
  // refuses it.
  std::vector<uint8_t> image(0x200001, 0x45);
  EXPECT_EQ(ZylGenericWriteSharedFlashImage(t.a, image.data(), 0xFFFFF, nullptr), kImageBad) << "below 1 MiB";
  EXPECT_EQ(ZylGenericWriteSharedFlashImage(t.a, image.data(), 0x200001, nullptr), kImageBad) << "past the flash";
  // A null image gives 1 here, not the kImageBad that the whole-image and region writers give.
  EXPECT_EQ(ZylGenericWriteSharedFlashImage(t.a, nullptr, 0x100000, nullptr), 1u);
  EXPECT_EQ(ZylGenericWriteSharedFlashImage(nullptr, image.data(), 0x100000, nullptr), kHandleInvalid);
  t.a->Operations.EvaluateManageabilityCrcs = [](ZYL_ADAPTER *, uint16_t *, uint32_t, bool) -> ZYL_STATUS {
    return kCalculateFailed;
  };
  EXPECT_EQ(ZylGenericWriteSharedFlashImage(t.a, image.data(), 0x100000, nullptr), kCalculateFailed);
  // The failing walk is still installed, so getting kNotImplemented shows that the EEPROM type is
  // checked before the walk runs.
  t.a->EepromInfo.Type = 1;
  EXPECT_EQ(ZylGenericWriteSharedFlashImage(t.a, image.data(), 0x100000, nullptr), kNotImplemented)
      << "the EEPROM is not kept in the flash";
}

// The walk runs on a copy whose corrections reach the caller's image, at any
// address, only when the walk succeeds.
TEST(SharedFlashImage, TheCallersImageGetsTheCorrectionsOfASuccessfulWalk) {
  // The odd address matters because the walk works on 16-bit words and the caller's image need not
  // be aligned for them.
  for (bool odd : {false, true}) {
    for (bool fails : {false, true}) {
      Adapter t;
      t.a->EepromInfo.Type = kZylEepromTypeFlash;
      t.a->FlashInfo.FlashSize = 0x200000;
      // Both walks make the same changes and differ only in the status, so a difference in the
      // caller's image can come only from how that status is handled.
      t.a->Operations.EvaluateManageabilityCrcs = fails ? CorrectWordOneThenFail : CorrectWordOne;
      t.a->Operations.WriteFlashRegion = RecordRegion;
      t.a->Operations.WriteSharedEepromImage = RecordEeprom;
      gShared = SharedRecord{};
      // One byte more than the image, so that 0x100000 bytes remain when it starts at offset 1.
      std::vector<uint8_t> buffer = Pattern(0x100001);
      uint8_t *image = buffer.data() + (odd ? 1 : 0);
      image[0] = 0x45;
      image[0x2000] = 0x11;
      const std::vector<uint8_t> before = buffer;
      EXPECT_EQ(ZylGenericWriteSharedFlashImage(t.a, image, 0x100000, nullptr), fails ? kCalculateFailed : 0u)
          << odd;
      if (fails) {
        // Compares the whole buffer, including the spare byte outside the image.
        EXPECT_EQ(buffer, before) << odd;
        EXPECT_TRUE(gShared.eeprom.empty());
        EXPECT_TRUE(gShared.regionStart.empty());
        continue;
      }
      EXPECT_EQ(gShared.regionStart[0], 0x11) << odd;
      EXPECT_EQ(gShared.regionStart[2] | gShared.regionStart[3] << 8, 0xF1A5) << odd;
      ASSERT_EQ(gShared.eeprom.size(), 2048u);
      EXPECT_EQ(image[0x2002] | image[0x2003] << 8, 0xF1A5) << odd << " the caller's image is corrected";
      // The copy was taken of the buffer, not of the image, so its index needs the same shift: for
      // the odd case, word 1 is at bytes 3 and 4.
      EXPECT_EQ(gShared.eeprom[1], before[(odd ? 1 : 0) + 2] | before[(odd ? 1 : 0) + 3] << 8)
          << odd << " the EEPROM's word before correction";
    }
  }
}

}  // namespace
