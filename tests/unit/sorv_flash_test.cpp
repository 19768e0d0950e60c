// The queue-pair 10-gigabit serial flash: part description, word reads,
// whole-image read, write and erase through the model's flash controller.
#include "sorv_fixture.h"

namespace {

using namespace sorvtest;
using testbed::R;
using testbed::SameTrace;

// The progress callback is a plain function with nowhere of its own to keep state, so the
// percentages collect in this file-wide list. SetUp empties it before each test, which lets a test
// read its size as the number of reports from its own calls.
std::vector<uint32_t> gProgress;
void Progress(uint32_t percent, uint32_t) { gProgress.push_back(percent); }

class SorvFlash : public Sorv {
 protected:
  void SetUp() override { gProgress.clear(); }
  // The low byte of i * 13 alone would repeat every 256 bytes; adding i >> 8 shifts each 256-byte
  // block by one more. Offset 0 holds 0 and offset 256 holds 1, so data written to a neighbouring
  // block shows up. The whole pattern repeats after 65536 bytes.
  static std::vector<uint8_t> Image(uint32_t size) {
    std::vector<uint8_t> image(size);
    for (uint32_t i = 0; i < size; ++i) image[i] = (uint8_t)(i * 13 + (i >> 8));
    return image;
  }
  std::vector<uint8_t> &Flash() { return State().flash; }
};

TEST_F(SorvFlash, TheModuleDescribesItsOnePart) {
  ASSERT_EQ(Open(), 0u);
  uint32_t size = 0;
  uint16_t id = 0;
  EXPECT_EQ(ZylGetFlashSize(adapter_, &size), 0u);
  EXPECT_EQ(size, 0x100000u);
  EXPECT_EQ(ZylGetFlashId(adapter_, &id), 0u);
  EXPECT_EQ(id, 0x2020);
  // The name has 15 characters. A length of 16 leaves room for the terminator, 15 takes the
  // characters alone, and 14 is refused with the length set to the 15 needed.
  struct Case {
    uint32_t length;
    ZYL_STATUS status;
    uint32_t after;
    bool terminated;
  } cases[] = {{16, 0, 16, true}, {15, 0, 15, false}, {14, kNotEnoughSpace, 15, false}};
  for (const Case &c : cases) {
    char name[32];
    // The filler shows whether byte 15 was written: it becomes zero only when the terminator went
    // in.
    memset(name, '#', sizeof(name));
    uint32_t length = c.length;
    EXPECT_EQ(ZylGetFlashName(adapter_, name, &length), c.status) << c.length;
    EXPECT_EQ(length, c.after) << c.length;
    if (c.status == 0) {
      EXPECT_EQ(memcmp(name, "Numonyx M25P080", 15), 0);
    }
    EXPECT_EQ(name[15], c.terminated ? '\0' : '#') << c.length;
  }
}

TEST_F(SorvFlash, NarrowReadsPickTheirHalfAndByte) {
  ASSERT_EQ(Open(), 0u);
  const uint8_t bytes[] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98};
  // The bytes go straight into the model's flash, so the reads below are checked against data that
  // no driver write has touched.
  memcpy(Flash().data(), bytes, sizeof(bytes));
  uint32_t word = 0;
  uint16_t half = 0;
  uint8_t byte = 0;
  EXPECT_EQ(ZylReadFlash32(adapter_, 5, &word), 0u);
  // Offset 5 lies in the word that starts at 4. Its bytes 54 65 76 87, lowest first, make
  // 0x87766554; the 16-bit reads below return its halves 0x8776 and 0x6554.
  EXPECT_EQ(word, 0x87766554u) << "the word holding offset 5";
  EXPECT_EQ(ZylReadFlash16(adapter_, 5, &half), 0u);
  EXPECT_EQ(half, 0x8776) << "odd offset: the high half";
  EXPECT_EQ(ZylReadFlash16(adapter_, 4, &half), 0u);
  EXPECT_EQ(half, 0x6554);
  // Every byte of the part reads back as itself.
  for (uint32_t offset = 0; offset < sizeof(bytes); ++offset) {
    EXPECT_EQ(ZylReadFlash8(adapter_, offset, &byte), 0u);
    EXPECT_EQ(byte, bytes[offset]) << offset;
  }
}

TEST_F(SorvFlash, AnUnknownOpcodeIsRefusedWithoutACommand) {
  ASSERT_EQ(Open(), 0u);
  sim::nic::Function &f = Model();
  // Recording starts after the open, so the register accesses of the open stay out of the compared
  // trace.
  f.StartRecording();
  EXPECT_EQ(_ZylSorvIssueFlashCommand(adapter_, 0x9F, 0), (ZYL_STATUS)-24);
  EXPECT_TRUE(SameTrace({R(0x28, 0x2)}, f.StopRecording())) << "one idle look, no write";
}

TEST_F(SorvFlash, AWholeImageIsErasedBySectorAndProgrammedInAHundredSteps) {
  ASSERT_EQ(Open(), 0u);
  auto image = Image(0x100000);
  ASSERT_EQ(ZylWriteFlashImage(adapter_, image.data(), 0x100000, Progress), 0u);
  // The 1 MiB part divides into sixteen sectors of 64 KiB, and programming goes four bytes at a
  // time.
  EXPECT_EQ(State().sectorErases, 16u);
  EXPECT_EQ(State().programs, 0x100000u / 4);
  ASSERT_EQ(gProgress.size(), 100u);
  EXPECT_EQ(gProgress.front(), 0u);
  EXPECT_EQ(gProgress.back(), 99u);
  EXPECT_TRUE(Flash() == image);
  uint32_t mismatch = 0;
  // The line above compares the model's memory directly; this one has the driver read the part
  // back and compare.
  EXPECT_EQ(ZylVerifyFlash(adapter_, 0, image.data(), 0x100000, &mismatch, nullptr), 0u);

  std::vector<uint8_t> back(0x100000);
  // One byte short is refused, but the call stores the needed size in the variable, which the next
  // read then passes on unchanged.
  uint32_t size = 0x100000 - 1;
  EXPECT_EQ(ZylReadFlashImage(adapter_, back.data(), &size, nullptr), kNotEnoughSpace);
  EXPECT_EQ(size, 0x100000u);
  ASSERT_EQ(ZylReadFlashImage(adapter_, back.data(), &size, reinterpret_cast<void *>(Progress)), 0u);
  EXPECT_TRUE(back == image);
}

TEST_F(SorvFlash, ASmallImageTakesOneWordAStep) {
  ASSERT_EQ(Open(), 0u);
  auto image = Image(300);
  ASSERT_EQ(ZylWriteFlashImage(adapter_, image.data(), 300, Progress), 0u);
  EXPECT_EQ(State().sectorErases, 1u);
  // 300 bytes are 75 words, fewer than a hundred steps, so each word gets its own report. The
  // reports still end at 99 and therefore start at 100 - 75 = 25.
  ASSERT_EQ(gProgress.size(), 75u);
  EXPECT_EQ(gProgress.front(), 25u);
  EXPECT_EQ(gProgress.back(), 99u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), Flash().begin()));
  EXPECT_EQ(Flash()[300], 0xFF) << "the rest of the sector is erased";
}

TEST_F(SorvFlash, BadImagesAndAnUndescribedPart) {
  ASSERT_EQ(Open(), 0u);
  auto image = Image(16);
  // The size is one byte past the part while the buffer holds only 16, so the refusal has to come
  // before any image data is read.
  EXPECT_EQ(ZylWriteFlashImage(adapter_, image.data(), 0x100001, nullptr), 0xC86A2010u);
  EXPECT_EQ(_ZylSorvWriteFlashImage(adapter_, nullptr, 16, nullptr), 0xC86A2010u);
  ZylReleaseAdapter(adapter_);
  // Opened without kSorvInitFlash, the adapter has no description of the part, and even the name
  // lookup below fails. The new handle replaces the released one, so TearDown releases only this
  // one.
  ASSERT_EQ(Open(0, kSorvInitHardware), 0u);
  // The top bits are clear, unlike in the other error codes here, yet the value is not zero and a
  // comparison with 0 still sees it.
  EXPECT_EQ(_ZylSorvWriteFlashImage(adapter_, image.data(), 0, nullptr), 0x086A200Eu) << "severity 0";
  char name[32];
  uint32_t length = sizeof(name);
  EXPECT_NE(ZylGetFlashName(adapter_, name, &length), 0u);
}

TEST_F(SorvFlash, ChipEraseBlanksThePart) {
  ASSERT_EQ(Open(), 0u);
  // Shows that the part is not blank beforehand, so the count of 0xFF bytes below is the work of
  // the erase.
  EXPECT_NE(Flash()[0], 0xFF);
  EXPECT_EQ(ZylEraseFlashImage(adapter_), 0u);
  EXPECT_EQ(State().chipErases, 1u);
  EXPECT_EQ(std::count(Flash().begin(), Flash().end(), 0xFF), 0x100000);
}

TEST_F(SorvFlash, AProtectedPartIsUnlockedWhenTheFifoHeldAWord) {
  Board("qp10g.flash_protected = true\nfault.qp10g.flash = fifo_once\n");
  ASSERT_EQ(Open(), 0u);
  auto image = Image(64);
  // The erase goes first, while the part is still protected; programming
  // clears the protection on its way and lands on unerased flash.
  ASSERT_EQ(ZylWriteFlashImage(adapter_, image.data(), 64, nullptr), 0u);
  // The protected part ignores the sector erase, so the count stays at 0, while the 64 bytes still
  // go in as 16 word programs.
  EXPECT_EQ(State().sectorErases, 0u);
  EXPECT_EQ(State().flashStatus & 0x1C, 0) << "protection cleared";
  EXPECT_EQ(State().programs, 16u);
}

TEST_F(SorvFlash, AControllerThatStaysBusyTimesOut) {
  ASSERT_EQ(Open(0, kSorvInitFlash), 0u);
  State().flashFault = "busy";  // from now on: one wait of ten million looks, not two
  uint32_t word = 0;
  EXPECT_EQ(ZylReadFlash32(adapter_, 0, &word), kTimeout);
  // The end-of-write wait gives up with the first status read that found
  // the controller stuck: one idle wait of about ten seconds in all.
  const uint64_t start = Model().NowNs();
  EXPECT_EQ(_ZylSorvWaitFlashWriteComplete(adapter_), kTimeout);
  // The time is the model's, not the wall clock's. The bound leaves room for one wait of about ten
  // seconds but not for a loop that keeps polling after the first timeout.
  EXPECT_LT(Model().NowNs() - start, 30'000'000'000ull);
}

}  // namespace
