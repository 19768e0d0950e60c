// Flash in a memory window: window accesses, the parallel parts' software
// identification, erase and the three writers, with a part that never
// finishes and one whose writes do not stick.
#include "nic_flash_fixture.h"

namespace {

using namespace flashtest;

std::string ParallelIni(const char *set, uint16_t id, uint32_t size, const char *more = "") {
  char text[256];
  snprintf(text, sizeof text,
           "nicflash.parallel.command_set = %s\nnicflash.parallel.id = 0x%04X\nnicflash.parallel.size = 0x%X\n%s", set,
           id, size, more);
  return text;
}

TEST(MappedFlash, AccessesUpToTheFlashSize) {
  Adapter t("nicflash.window = serial\nnicflash.spi.size = 0x10000\n");
  t.Parallel();
  t.a->FlashInfo.FlashSize = 0x10000;
  SerialArray() = Pattern(0x10000);
  const std::vector<uint8_t> &f = SerialArray();
  uint8_t b = 0;
  uint16_t w = 0;
  uint32_t d = 0;
  EXPECT_EQ(_ZylReadMappedFlash8(t.a, 0xFFFF, &b), 0u);
  EXPECT_EQ(b, f[0xFFFF]);
  EXPECT_EQ(_ZylReadMappedFlash16(t.a, 0xFFFE, &w), 0u);
  EXPECT_EQ(w, f[0xFFFE] | f[0xFFFF] << 8);
  EXPECT_EQ(_ZylReadMappedFlash32(t.a, 0x100, &d), 0u);
  EXPECT_EQ(d, (uint32_t)(f[0x100] | f[0x101] << 8 | f[0x102] << 16 | (uint32_t)f[0x103] << 24));
  // Only the offset is weighed, and the flash size itself is still an offset.
  struct Case {
    uint32_t offset, width;
    ZYL_STATUS status;
  } cases[] = {{0x10000, 1, 0}, {0xFFFF, 2, 0}, {0xFFFD, 4, 0}, {0x10000, 4, 0},
               {0x10001, 1, 1}, {0x10001, 2, 1}, {0xFFFFFFFF, 4, 1}};
  for (const Case &c : cases) {
    ZYL_STATUS r = c.width == 1 ? _ZylReadMappedFlash8(t.a, c.offset, &b)
                   : c.width == 2 ? _ZylReadMappedFlash16(t.a, c.offset, &w)
                                  : _ZylReadMappedFlash32(t.a, c.offset, &d);
    EXPECT_EQ(r, c.status) << std::hex << c.offset << " width " << c.width;
    ZYL_STATUS wr = c.width == 1 ? _ZylWriteMappedFlash8(t.a, c.offset, 0)
                    : c.width == 2 ? _ZylWriteMappedFlash16(t.a, c.offset, 0)
                                   : _ZylWriteMappedFlash32(t.a, c.offset, 0);
    EXPECT_EQ(wr, c.status) << std::hex << c.offset << " width " << c.width;
  }
  EXPECT_EQ(_ZylReadMappedFlash8(t.a, 0, nullptr), 1u);
  EXPECT_EQ(_ZylReadMappedFlash8(nullptr, 0, &b), kHandleInvalid);
  t.a->FlashInfo.Mapped = 0;
  EXPECT_EQ(_ZylReadMappedFlash8(t.a, 0, &b), 1u) << "no window";
}

TEST(ParallelFlash, Identification) {
  struct Case {
    const char *ini;
    uint16_t id;
    uint32_t size;
  } cases[] = {
      {"", 0xBFD6, 0x40000},
      {"nicflash.parallel.id = 0x1FDC\nnicflash.parallel.command_set = jedec-page\n", 0x1FDC, 0x8000},
      {"nicflash.parallel.id = 0x31B9\nnicflash.parallel.command_set = program-setup\n", 0x31B9, 0x8000},
      {"nicflash.parallel.id = 0x1234\n", 0x1234, 0},
      {"fault.nicflash.parallel.id_all_ones = 1\n", 0xFFFF, 0},
  };
  for (const Case &c : cases) {
    Adapter t(c.ini);
    t.Parallel();
    uint32_t size = 1;
    uint16_t id = 0;
    EXPECT_EQ(_ZylGetFlashIdAndSize(t.a, &size, &id), 0u);
    EXPECT_EQ(id, c.id) << c.ini;
    EXPECT_EQ(size, c.size) << c.ini;
    // The part is back in its read mode.
    ParallelArray()[0] = 0x12;
    uint8_t b = 0;
    ZylReadFlash8(t.a, 0, &b);
    EXPECT_EQ(b, 0x12) << c.ini;
  }
  Adapter t;
  uint16_t id = 0;
  EXPECT_EQ(_ZylGetFlashIdAndSize(t.a, nullptr, &id), 1u);
}

// Identify, erase and write each family through the whole-image write.
TEST(ParallelFlash, EveryFamilyErasesAndWrites) {
  struct Case {
    const char *set;
    uint16_t id;
    uint32_t size, length;
  } cases[] = {
      {"jedec-byte", 0xBFD6, 0x40000, 0x3000},
      {"jedec-page", 0x1FDC, 0x8000, 0x1001},
      {"jedec-page", 0x1FBA, 0x40000, 0x1001},
      {"program-setup", 0x31B9, 0x8000, 0x800},
  };
  for (const Case &c : cases) {
    uint32_t page = ZylParallelFlashPageSize(c.id);
    Adapter t(ParallelIni(c.set, c.id, c.size,
                          page != 0 ? ("nicflash.parallel.page_size = " + std::to_string(page) + "\n").c_str() : ""));
    t.Parallel();
    uint32_t size = 0;
    ASSERT_EQ(_ZylGetFlashIdAndSize(t.a, &size, &t.a->FlashInfo.FlashId), 0u);
    ASSERT_EQ(size, c.size);
    for (uint8_t &b : ParallelArray()) b = 0x00;
    std::vector<uint8_t> image = Pattern(c.length);
    EXPECT_EQ(ZylWriteFlashImage(t.a, image.data(), c.length, nullptr), 0u) << c.set << " " << std::hex << c.id;
    EXPECT_EQ(Slice(ParallelArray(), 0, c.length), image) << c.set << " " << std::hex << c.id;
    for (uint32_t i = c.length; i < c.size; ++i) {
      ASSERT_EQ(ParallelArray()[i], 0xFF) << "erased " << std::hex << i;
    }
  }
}

TEST(ParallelFlash, EraseOnlyWhatIsNotBlank) {
  Adapter t;
  t.Parallel();
  t.a->FlashInfo.FlashId = 0xBFD6;
  ResetCounters();
  EXPECT_FALSE(_ZylFlashNeedsErase(t.a));
  EXPECT_EQ(_ZylEraseParallelFlash(t.a), 0u);
  EXPECT_EQ(Count().parallelWrites, 0u) << "no command cycle for a blank part";
  ParallelArray()[0x3FFFF] = 0;
  EXPECT_TRUE(_ZylFlashNeedsErase(t.a));
  EXPECT_EQ(_ZylEraseParallelFlash(t.a), 0u);
  EXPECT_EQ(ParallelArray()[0x3FFFF], 0xFF);
  EXPECT_TRUE(_ZylFlashNeedsErase(nullptr));
  EXPECT_EQ(_ZylEraseParallelFlash(nullptr), kHandleInvalid);
}

TEST(ParallelFlash, ErasedBytesAreNotProgrammed) {
  Adapter t;
  t.Parallel();
  t.a->FlashInfo.FlashId = 0xBFD6;
  std::vector<uint8_t> image = {0x01, 0xFF, 0xFF, 0x02, 0xFF};
  static uint32_t last;
  last = 0;
  ResetCounters();
  EXPECT_EQ(_ZylJedecParallelFlashWriteImage(t.a, image.data(), 5, [](uint32_t p, uint32_t) { last = p; }), 0u);
  EXPECT_EQ(Count().programmedBytes, 2u);
  EXPECT_EQ(last, 100u);
  EXPECT_EQ(Slice(ParallelArray(), 0, 5), image);
}

TEST(ParallelFlash, WritersReportWhatDoesNotStick) {
  struct Case {
    const char *what, *ini;
    uint16_t id;
    ZYL_STATUS (*write)(ZYL_ADAPTER *, const void *, uint32_t, ZylProgressCallback);
  } cases[] = {
      {"byte program never finishes", "fault.nicflash.parallel.stuck_toggle = 1\n", 0xBFD6,
       _ZylJedecParallelFlashWriteImage},
      {"byte program lost", "fault.nicflash.parallel.write_lost = 1\n", 0xBFD6, _ZylJedecParallelFlashWriteImage},
      {"page never verifies",
       "fault.nicflash.parallel.write_lost = 1\nnicflash.parallel.command_set = jedec-page\n"
       "nicflash.parallel.page_size = 64\nnicflash.parallel.id = 0x1FDC\nnicflash.parallel.size = 0x8000\n",
       0x1FDC, _ZylParallelFlashPageWriteImage},
      {"program-setup byte lost",
       "fault.nicflash.parallel.write_lost = 1\nnicflash.parallel.command_set = program-setup\n", 0x31B9,
       _ZylParallelFlashCommandWriteImage},
  };
  for (const Case &c : cases) {
    Adapter t(c.ini);
    t.Parallel();
    t.a->FlashInfo.FlashId = c.id;
    std::vector<uint8_t> image = Pattern(64);
    ResetCounters();
    EXPECT_EQ(c.write(t.a, image.data(), 64, nullptr), kWriteFailed) << c.what;
    EXPECT_LE(Count().programmedBytes, 64u) << c.what << ": the writing stops";
  }
}

TEST(ParallelFlash, BytewiseEraseVerifiesEveryByte) {
  Adapter t("nicflash.parallel.command_set = program-setup\nnicflash.parallel.id = 0x31B9\nnicflash.parallel.size = 0x8000\n");
  t.Parallel();
  t.a->FlashInfo.FlashId = 0x31B9;
  ParallelArray()[0x7FFF] = 0;
  EXPECT_EQ(_ZylEraseParallelFlash(t.a), 0u);
  EXPECT_EQ(ParallelArray()[0x7FFF], 0xFF);
}

}  // namespace
