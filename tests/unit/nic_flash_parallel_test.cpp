// Flash in a memory window: window accesses, the parallel parts' software
// identification, erase and the three writers, with a part that never
// finishes and one whose writes do not stick.
#include "nic_flash_fixture.h"

namespace {

using namespace flashtest;

// Gives bare upper-case digits, so callers put the 0x in front themselves: 0x8000 becomes "8000".
// The largest 64-bit value takes 16 digits and a terminator, which fits the 24 bytes.
std::string Hex(uint64_t value) {
  char text[24];
  snprintf(text, sizeof text, "%llX", (unsigned long long)value);
  return text;
}

// The text in more goes in last and must bring its own line ends. snprintf cuts the result at 255
// characters, so a long addition would lose its tail without notice.
std::string ParallelIni(const char *set, uint16_t id, uint32_t size, const char *more = "") {
  char text[256];
  snprintf(text, sizeof text,
           "nicflash.parallel.command_set = %s\nnicflash.parallel.id = 0x%04X\nnicflash.parallel.size = 0x%X\n%s", set,
           id, size, more);
  return text;
}

TEST(MappedFlash, AccessesWhollyInsideTheWindow) {
  Adapter t("nicflash.window = serial\nnicflash.spi.size = 0x10000\n");
  t.Parallel();
  const uint32_t size = 0x10000;
  t.a->FlashInfo.FlashSize = size;
  SerialArray() = Pattern(size);
  // A reference, not a copy: the loop below also writes zeros through the window, and whatever
  // they change in the array must show in the next expected value.
  const std::vector<uint8_t> &f = SerialArray();
  // Every width at every offset from the start, near the end, at and past
  // the end, and where offset + width wraps 32 bits: an access is taken
  // only when all its bytes lie below the flash size.
  std::vector<uint32_t> offsets = {0, 1, 2, 3, 0x100};
  for (uint32_t o = size - 8; o <= size + 4; ++o) offsets.push_back(o);
  // The last four offsets reach the wrap: 0xFFFFFFFC + 4 is 0 in 32 bits, so a check that adds in
  // 32 bits would take the access as inside.
  for (uint32_t o : {0x7FFFFFFFu, 0xFFFFFFFCu, 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu}) offsets.push_back(o);
  for (uint32_t width : {1u, 2u, 4u}) {
    for (uint32_t offset : offsets) {
      // The sum is made in 64 bits so that the expectation itself cannot wrap. With a size of
      // 0x10000, a 2-byte access at 0xFFFE ends at 0x10000 and is inside, while a 4-byte one ends
      // at 0x10002 and is refused.
      bool inside = (uint64_t)offset + width <= size;
      uint8_t b = 0;
      uint16_t w = 0;
      uint32_t d = 0;
      ZYL_STATUS r = width == 1 ? _ZylReadMappedFlash8(t.a, offset, &b)
                     : width == 2 ? _ZylReadMappedFlash16(t.a, offset, &w)
                                  : _ZylReadMappedFlash32(t.a, offset, &d);
      EXPECT_EQ(r, inside ? 0u : 1u) << std::hex << offset << " width " << width;
      if (inside) {
        uint32_t want = 0;
        // The window is little-endian: the byte at the lowest offset is the lowest byte of the
        // value.
        for (uint32_t k = 0; k < width; ++k) want |= (uint32_t)f[offset + k] << (8 * k);
        EXPECT_EQ(width == 1 ? b : width == 2 ? w : d, want) << std::hex << offset << " width " << width;
      }
      // The write comes after the read's comparison, so that the zeros cannot spoil the bytes just
      // compared.
      ZYL_STATUS wr = width == 1 ? _ZylWriteMappedFlash8(t.a, offset, 0)
                      : width == 2 ? _ZylWriteMappedFlash16(t.a, offset, 0)
                                   : _ZylWriteMappedFlash32(t.a, offset, 0);
      EXPECT_EQ(wr, inside ? 0u : 1u) << std::hex << offset << " width " << width;
    }
  }
  uint8_t b = 0;
  EXPECT_EQ(_ZylReadMappedFlash8(t.a, 0, nullptr), 1u);
  EXPECT_EQ(_ZylReadMappedFlash8(nullptr, 0, &b), kHandleInvalid);
  // Offset 0 was accepted in the loop, so with Mapped cleared only the missing window can be the
  // cause of the refusal.
  t.a->FlashInfo.Mapped = 0;
  EXPECT_EQ(_ZylReadMappedFlash8(t.a, 0, &b), 1u) << "no window";
}

// The flash window, on every part it shows (the serial flash at each size,
// the parallel flash of each command set at each size): every width, read
// and write, at each offset class of its end. An access that runs past the
// part is noted, once; one that ends with it is not. The writes give all
// ones, which no command set takes as a command.
TEST(MappedFlash, AnAccessRunningPastTheWindowIsSeen) {
  std::vector<std::pair<std::string, uint64_t>> parts;
  // Doubling from 0x1000 to 0x1000000 gives 13 serial sizes. The parallel sizes start at 0x8000,
  // which gives 10 for each command set.
  for (uint64_t size = 0x1000; size <= 0x1000000; size <<= 1)
    parts.push_back({"nicflash.window = serial\nnicflash.spi.size = 0x" + Hex(size) + "\n", size});
  for (const char *set : {"jedec-byte", "jedec-page", "program-setup"})
    for (uint64_t size = 0x8000; size <= 0x1000000; size <<= 1)
      parts.push_back({std::string("nicflash.parallel.command_set = ") + set + "\nnicflash.parallel.size = 0x" +
                           Hex(size) + "\n",
                       size});
  for (const auto &[ini, size] : parts) {
    // A fresh board for each part. The accesses go straight to the simulated memory, without an
    // adapter, so it is the model's own check that is tested here and not the driver's.
    paltest::Board board;
    board.PowerOn("flash.size = 0x80000\nnicflash.present = 1\n" + ini);
    const uint64_t base = WindowBase();
    for (int width : {1, 2, 4})
      for (bool write : {false, true})
        for (uint64_t back = 1; back <= 8; ++back) {
          SCOPED_TRACE(ini + (write ? "write" : "read") + " width " + std::to_string(width) + " back " +
                       std::to_string(back));
          if (write) {
            sim::MemoryWrite(base + size - back, width, 0xFFFFFFFFu);
          } else {
            (void)sim::MemoryRead(base + size - back, width);
          }
          char line[128];
          // The offset in the line counts from the window's start, not from the bus address: 4
          // bytes read 1 byte before the end of a 0x1000 part are reported at 0xfff.
          snprintf(line, sizeof line, "nicflash: a %d-byte access at 0x%llx runs past the flash window's 0x%llx bytes",
                   width, (unsigned long long)(size - back), (unsigned long long)size);
          // An access starting back bytes before the end overruns when it is wider than that:
          // width 4 with back 3 passes the end by one byte, with back 4 it ends exactly there. The
          // expected line is claimed first, so that the check after it sees only the lines nobody
          // expected.
          EXPECT_EQ(sim::ClaimSoftwareFaults(line).size(), back < (uint64_t)width ? 1u : 0u);
          EXPECT_EQ(sim::TakeSoftwareFaults().size(), 0u) << "no other line";
        }
  }
}

// An id without a known size is still a successful identification: the status is 0 and the size is
// 0. A caller has to look at the size to learn whether the part is known.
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
    // Starts at 1 so that an expected size of 0 shows that the call really stored it.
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
    // The page size line is added only for ids that have one, so the model and the driver agree on
    // the page. The temporary string behind c_str() lives until the whole declaration is done, and
    // ParallelIni has copied it by then.
    Adapter t(ParallelIni(c.set, c.id, c.size,
                          page != 0 ? ("nicflash.parallel.page_size = " + std::to_string(page) + "\n").c_str() : ""));
    t.Parallel();
    uint32_t size = 0;
    // The id goes straight into the adapter's record, where the image write finds it. The checks
    // are ASSERTs because the write means nothing with a wrong id or size.
    ASSERT_EQ(_ZylGetFlashIdAndSize(t.a, &size, &t.a->FlashInfo.FlashId), 0u);
    ASSERT_EQ(size, c.size);
    // Programming can only turn ones into zeros, so from all zeros the image can appear only if
    // the erase really ran.
    for (uint8_t &b : ParallelArray()) b = 0x00;
    std::vector<uint8_t> image = Pattern(c.length);
    EXPECT_EQ(ZylWriteFlashImage(t.a, image.data(), c.length, nullptr), 0u) << c.set << " " << std::hex << c.id;
    EXPECT_EQ(Slice(ParallelArray(), 0, c.length), image) << c.set << " " << std::hex << c.id;
    // The erase covers the whole part and not just the image: for 0x1001 bytes in a 0x8000 part,
    // everything from 0x1001 to 0x7FFF must read 0xFF. It also shows that a partly filled last
    // page leaves its remainder blank.
    for (uint32_t i = c.length; i < c.size; ++i) {
      ASSERT_EQ(ParallelArray()[i], 0xFF) << "erased " << std::hex << i;
    }
  }
}

TEST(ParallelFlash, EraseOnlyWhatIsNotBlank) {
  Adapter t;
  t.Parallel();
  // The id is set by hand so that no identification cycles are involved.
  t.a->FlashInfo.FlashId = 0xBFD6;
  ResetCounters();
  EXPECT_FALSE(_ZylFlashNeedsErase(t.a));
  EXPECT_EQ(_ZylEraseParallelFlash(t.a), 0u);
  EXPECT_EQ(Count().parallelWrites, 0u) << "no command cycle for a blank part";
  // The very last byte of the 0x40000 part, so a blank check that stops early would miss it.
  ParallelArray()[0x3FFFF] = 0;
  EXPECT_TRUE(_ZylFlashNeedsErase(t.a));
  EXPECT_EQ(_ZylEraseParallelFlash(t.a), 0u);
  EXPECT_EQ(ParallelArray()[0x3FFFF], 0xFF);
  // Without an adapter the question is answered with yes, but the erase itself refuses.
  EXPECT_TRUE(_ZylFlashNeedsErase(nullptr));
  EXPECT_EQ(_ZylEraseParallelFlash(nullptr), kHandleInvalid);
}

TEST(ParallelFlash, ErasedBytesAreNotProgrammed) {
  Adapter t;
  t.Parallel();
  t.a->FlashInfo.FlashId = 0xBFD6;
  std::vector<uint8_t> image = {0x01, 0xFF, 0xFF, 0x02, 0xFF};
  // The callback is a plain function pointer, so its lambda can capture nothing. It reaches last
  // only because that is static, and for the same reason last is set again by hand.
  static uint32_t last;
  last = 0;
  ResetCounters();
  EXPECT_EQ(_ZylJedecParallelFlashWriteImage(t.a, image.data(), 5, [](uint32_t p, uint32_t) { last = p; }), 0u);
  // Of the five bytes only 0x01 and 0x02 differ from the erased state. Progress must still reach
  // 100 although the final byte is skipped.
  EXPECT_EQ(Count().programmedBytes, 2u);
  EXPECT_EQ(last, 100u);
  EXPECT_EQ(Slice(ParallelArray(), 0, 5), image);
}

// The three writers share one signature, so each row can name the one to call. A program that
// never ends and one that is lost give the same status, kWriteFailed.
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
    // 64 bytes are exactly one page of the page-written row, so its whole image is a single page
    // that fails to verify.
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
  // Only the last byte of the 0x8000 part is dirty, so the erase has to go through to the end to
  // reach it.
  ParallelArray()[0x7FFF] = 0;
  EXPECT_EQ(_ZylEraseParallelFlash(t.a), 0u);
  EXPECT_EQ(ParallelArray()[0x7FFF], 0xFF);
}

}  // namespace
