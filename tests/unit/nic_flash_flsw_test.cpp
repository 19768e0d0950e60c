// Flash behind the software-sequencing registers: single values, block
// transfers of several commands, region erase and write, and commands that
// are rejected or never complete.
#include "nic_flash_fixture.h"

namespace {

using namespace flashtest;

TEST(SoftwareSequencing, SingleValues) {
  Adapter t("nicflash.spi.size = 0x10000\n");
  t.SoftwareSequenced();
  EXPECT_EQ(_ZylFlswWriteFlash32(t.a, 0x100, 0x44332211), 0u);
  EXPECT_EQ(_ZylFlswWriteFlash16(t.a, 0x104, 0x6655), 0u);
  EXPECT_EQ(_ZylFlswWriteFlash8(t.a, 0xFFFF, 0x77), 0u);
  EXPECT_EQ(Slice(SerialArray(), 0x100, 6), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
  uint32_t d = 0;
  uint16_t w = 0;
  uint8_t b = 0;
  EXPECT_EQ(_ZylFlswReadFlash32(t.a, 0x100, &d), 0u);
  EXPECT_EQ(d, 0x44332211u);
  EXPECT_EQ(_ZylFlswReadFlash16(t.a, 0x103, &w), 0u);
  EXPECT_EQ(w, 0x5544);
  EXPECT_EQ(_ZylFlswReadFlash8(t.a, 0xFFFF, &b), 0u);
  EXPECT_EQ(b, 0x77);

  // The size bound comes first and says so; a count over four is refused
  // quietly once the size allows it.
  struct Case {
    uint32_t offset, count;
    bool message;
  } refused[] = {{0xFFFD, 4, true}, {0x10000, 1, true}, {0xFFFFFFFF, 4, true},
                 {0xFFFE, 5, true}, {0, 5, false},      {0xFFFB, 5, false}};
  for (const Case &c : refused) {
    ZylSetDebugMask(kZylDebugPrint);
    ASSERT_EQ(ZylOpenDebugLogFile("flsw.log"), 0u);  // in the board's directory, the working one
    EXPECT_EQ(_ZylFlswWriteData(t.a, c.offset, c.count, 0), 1u) << c.offset << "+" << c.count;
    EXPECT_EQ(_ZylFlswReadData(t.a, c.offset, c.count, &d), 1u) << c.offset << "+" << c.count;
    ZylCloseDebugLogFile();
    ZylSetDebugMask(0);
    std::string log = paltest::ReadText("flsw.log");
    remove("flsw.log");
    EXPECT_EQ(paltest::Count(log, "Error: Trying to write beyond Flash Size"), c.message ? 2u : 0u)
        << c.offset << "+" << c.count << ": " << log;
  }
  // A count of 0 goes to the hardware as it stands, and moves no byte.
  std::vector<uint8_t> before = SerialArray();
  ResetCounters();
  EXPECT_EQ(_ZylFlswWriteData(t.a, 0x200, 0, 0xA5A5A5A5u), 0u);
  EXPECT_EQ(_ZylFlswReadData(t.a, 0x200, 0, &d), 0u);
  EXPECT_GT(Count().flswWrites, 0u);
  EXPECT_TRUE(SerialArray() == before);
  EXPECT_EQ(_ZylFlswReadFlash8(t.a, 0x10000, &b), 1u);
  EXPECT_EQ(b, 0) << "nothing read";
  EXPECT_EQ(_ZylFlswWriteData(nullptr, 0, 1, 0), kHandleInvalid);
  EXPECT_EQ(_ZylFlswIssueCommand(t.a, 0x10000000, 0), 1u);
  EXPECT_EQ(_ZylFlswIssueCommand(t.a, kZylFlswCommandRead, 0x1000000), 1u);
  EXPECT_EQ(_ZylFlswSetByteCount(t.a, 4096), 1u);
}

TEST(SoftwareSequencing, BlocksOfSeveralCommands) {
  Adapter t("nicflash.spi.size = 0x10000\n");
  t.SoftwareSequenced();
  std::vector<uint8_t> data = Pattern(0x4000 + 2);
  ResetCounters();
  static std::vector<uint32_t> *seen;
  std::vector<uint32_t> progress;
  seen = &progress;
  ZylProgressCallback record = [](uint32_t p, uint32_t) { seen->push_back(p); };
  EXPECT_EQ(_ZylFlswWriteFlashData(t.a, 0x1000, (uint32_t)data.size(), data.data(), record), 0u);
  EXPECT_EQ(Slice(SerialArray(), 0x1000, data.size()), data) << "64-dword commands, then two single bytes";
  // The last command counts as still to go; the single bytes then reach 100.
  ASSERT_EQ(progress.size(), 65u);
  EXPECT_EQ(progress[63], 98u);
  EXPECT_EQ(progress.back(), 100u);

  std::vector<uint32_t> dwords(4096);
  progress.clear();
  EXPECT_EQ(_ZylFlswReadFlashData(t.a, 0x1000, 0x4000, dwords.data(), record), 0u);
  EXPECT_EQ(memcmp(dwords.data(), data.data(), 0x4000), 0);
  EXPECT_EQ(progress, (std::vector<uint32_t>{24, 49, 74, 99, 99})) << "1,023 dwords per command; the last counts as still to go";

  EXPECT_EQ(_ZylFlswReadFlashData(t.a, 0, 6, dwords.data(), nullptr), 1u);
  EXPECT_EQ(_ZylFlswReadFlashData(t.a, 0xFFFC, 8, dwords.data(), nullptr), 1u);

  std::vector<uint8_t> image(0x10000);
  uint32_t length = 0x8000;
  EXPECT_EQ(_ZylFlswReadFlashImage(t.a, image.data(), &length, nullptr), kNotEnoughSpace);
  EXPECT_EQ(length, 0x10000u);
  EXPECT_EQ(_ZylFlswReadFlashImage(t.a, image.data(), &length, nullptr), 0u);
  EXPECT_EQ(image, SerialArray());
}

TEST(SoftwareSequencing, RegionEraseCoversTheWholeRange) {
  struct Case {
    uint32_t offset, length, from, to;
    ZYL_STATUS status;
  } cases[] = {
      {0x800, 0x1000, 0x0000, 0x2000, 0},  // crosses into a second sector
      {0x0000, 0x5000, 0x0000, 0x5000, 0},  // a group of four sectors and one more
      {0xF800, 0x900, 0, 0, 1},              // ends past the flash
  };
  for (const Case &c : cases) {
    Adapter t("nicflash.spi.size = 0x10000\nnicflash.spi.erase_ms = 1\n");
    t.SoftwareSequenced();
    for (uint8_t &b : SerialArray()) b = 0;
    uint64_t start = sim::NowNanoseconds();
    EXPECT_EQ(ZylFlswEraseFlashRegion(t.a, c.offset, c.length), c.status) << c.offset;
    for (uint32_t i = 0; i < 0x10000; ++i) {
      ASSERT_EQ(SerialArray()[i], i >= c.from && i < c.to ? 0xFF : 0x00) << std::hex << c.offset << " byte " << i;
    }
    if (c.length == 0x5000) {
      EXPECT_GE(sim::NowNanoseconds() - start, 10000000u) << "a pause between groups";
    }
  }
}

TEST(SoftwareSequencing, RegionWrite) {
  Adapter t("nicflash.spi.size = 0x10000\n");
  t.SoftwareSequenced();
  for (uint8_t &b : SerialArray()) b = 0;
  std::vector<uint8_t> data = Pattern(0x1003);
  EXPECT_EQ(_ZylFlswWriteFlashRegion(t.a, data.data(), (uint32_t)data.size(), 0x3000, nullptr), 0u);
  EXPECT_EQ(Slice(SerialArray(), 0x3000, data.size()), data);
  EXPECT_EQ(SerialArray()[0x2FFF], 0);
  EXPECT_EQ(SerialArray()[0x4003], 0xFF);
  EXPECT_EQ(_ZylFlswWriteFlashRegion(t.a, data.data(), (uint32_t)data.size(), 0xF000, nullptr), kImageBad);
  EXPECT_EQ(_ZylFlswWriteFlashRegion(t.a, data.data(), 0, 0, nullptr), kImageBad);
  EXPECT_EQ(_ZylFlswWriteFlashRegion(t.a, nullptr, 4, 0, nullptr), kImageBad);
}

// A failed size query does not end a single transfer: the size it left
// bounds it, the stored one for an unidentified part, else none.
TEST(SoftwareSequencing, SingleValuesWhenTheSizeQueryFails) {
  Adapter t("nicflash.spi.size = 0x10000\n");
  t.SoftwareSequenced();
  t.a->FlashInfo.FlashId = 0;  // not identified: the query fails, the stored size stays
  uint32_t d = 0;
  EXPECT_EQ(_ZylFlswWriteData(t.a, 0x100, 2, 0x2211), 0u);
  EXPECT_EQ(_ZylFlswReadData(t.a, 0x100, 2, &d), 0u);
  EXPECT_EQ(d & 0xFFFF, 0x2211u);
  EXPECT_EQ(_ZylFlswWriteData(t.a, 0xFFFF, 2, 0), 1u);
  t.a->Operations.GetFlashSize = [](ZYL_ADAPTER *, uint32_t *) -> ZYL_STATUS { return 0x200D; };
  std::vector<uint8_t> before = SerialArray();
  EXPECT_EQ(_ZylFlswWriteData(t.a, 0x100, 1, 0x33), 1u) << "no size: nothing fits";
  EXPECT_EQ(_ZylFlswReadData(t.a, 0, 1, &d), 1u);
  EXPECT_TRUE(SerialArray() == before);
}

// A command that fails ends the whole transfer: nothing after it is taken
// for data.
TEST(SoftwareSequencing, FailuresEndTheTransfer) {
  {
    Adapter t("nicflash.spi.size = 0x10000\nfault.nicflash.flsw.stall_command = 1\n");
    t.SoftwareSequenced();
    std::vector<uint32_t> dwords(2046);
    EXPECT_EQ(_ZylFlswReadFlashData(t.a, 0, 2046 * 4, dwords.data(), nullptr), kTimeout);
  }
  {
    Adapter t("nicflash.spi.size = 0x10000\nfault.nicflash.flsw.reject = 1\n");
    t.SoftwareSequenced();
    std::vector<uint8_t> data = Pattern(0x200);
    EXPECT_EQ(_ZylFlswWriteFlashData(t.a, 0, 0x200, data.data(), nullptr), 1u);
    EXPECT_EQ(_ZylFlswWriteFlash8(t.a, 0, 0), 1u);
    EXPECT_EQ(ZylFlswEraseFlashRegion(t.a, 0, 0x1000), 1u);
    EXPECT_EQ(SerialArray()[0], 0xFF);
  }
}

}  // namespace
