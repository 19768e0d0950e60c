// Raw flash access against the model: finding and mapping the flash
// window, the part's id, reads through the window and the register
// interface, whole-flash erase and image writes, and the busy flash.
#include "forty_fixture.h"

namespace {

using fortytest::Forty;
using fortytest::Status;

// The adapter keeps two ids side by side: FlashId, which ZylGetFlashId reports with firmware
// present, and Part.Id, which names the actual part. The window starts 0x400000 into BAR 0 and is
// 0x200000 bytes long here, so 0x1FFFFF is the last readable byte. A read outside it returns plain
// 1, not a module status word.
TEST_F(Forty, FlashIsFoundMappedAndIdentified) {
  ASSERT_EQ(Open(), 0u);
  EXPECT_EQ(adapter->FlashInfo.Physical, Fn().BarBase(0) + 0x400000);
  uint32_t size = 0;
  ASSERT_EQ(ZylGetFlashSize(adapter, &size), 0u);
  EXPECT_EQ(size, 0x200000u);
  uint16_t id = 0;
  ASSERT_EQ(ZylGetFlashId(adapter, &id), 0u);
  EXPECT_EQ(id, 0xFEFE) << "the family's protected part, whatever the chip";
  EXPECT_EQ(adapter->FlashInfo.Part.Id, 0x20FB);
  uint32_t dword = 0;
  ASSERT_EQ(ZylReadFlash32(adapter, 0x10000, &dword), 0u);
  // The dword is expected lowest byte first. The top byte is cast before its shift because a
  // uint8_t promotes to int, where a value of 0x80 or more shifted by 24 would reach the sign bit.
  EXPECT_EQ(dword, (uint32_t)Model().flash[0x10000] | Model().flash[0x10001] << 8 | Model().flash[0x10002] << 16 |
                       (uint32_t)Model().flash[0x10003] << 24);
  uint8_t byte = 0;
  ASSERT_EQ(ZylReadFlash8(adapter, 0x1FFFFF, &byte), 0u);
  EXPECT_EQ(ZylReadFlash8(adapter, 0x200000, &byte), 1u) << "the flash size itself lies past the mapped flash";
  ASSERT_EQ(ZylReadFlash32(adapter, 0x1FFFFC, &dword), 0u);
  // The bound covers the whole access, not just its first byte: 0x1FFFFC + 4 ends exactly at
  // 0x200000 and passes, while 0x1FFFFE + 4 = 0x200002 does not.
  EXPECT_EQ(ZylReadFlash32(adapter, 0x1FFFFE, &dword), 1u) << "a dword reaching past the mapped flash";
}

TEST(FortyFlash, WindowAndPartSizes) {
  struct Case {
    const char *keys;
    uint32_t size;
    uint16_t partId;
  } cases[] = {
      {"fortygig.window_size_code = 4\n", 0x100000, 0x20FB},  // the window is smaller than the part
      {"fortygig.jedec_id = 0x1234\n", 0x200000, 0xFDFD},      // an unknown part: the window's size
  };
  for (const Case &c : cases) {
    // The keys are read when the board starts, so each case needs a rig of its own. Its destructor
    // releases the adapter before the board member goes away.
    fortytest::Rig rig;
    ASSERT_EQ(rig.Open(fortytest::kToolsFlags, c.keys), 0u);
    uint32_t size = 0;
    ASSERT_EQ(ZylGetFlashSize(rig.adapter, &size), 0u);
    EXPECT_EQ(size, c.size) << c.keys;
    EXPECT_EQ(rig.adapter->FlashInfo.Part.Id, c.partId);
    EXPECT_EQ(rig.adapter->FlashInfo.FlashId, 0xFEFE);
  }
}

TEST_F(Forty, NoWindowNoFlash) {
  // A missing window does not fail the open. It leaves Physical at 0, and the flash calls then
  // report the lack themselves, each with its own status.
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fortygig.window_present = 0\n"), 0u);
  EXPECT_EQ(adapter->FlashInfo.Physical, 0u);
  uint32_t size;
  EXPECT_EQ(ZylGetFlashSize(adapter, &size), Status(0x200D));
  uint16_t id;
  EXPECT_EQ(ZylGetFlashId(adapter, &id), Status(0x2031));
  EXPECT_EQ(_ZylYolvMapFlash(adapter), Status(0x200D));
  uint8_t byte;
  EXPECT_EQ(ZylReadFlash8(adapter, 0, &byte), Status(3)) << "no window, and the firmware serves no bytes";
}

TEST_F(Forty, WholeImageReadThroughTheRegisterInterface) {
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fortygig.window_size_code = 1\n"), 0u);
  // The length goes in as the buffer's size and comes back as the size needed. One byte short is
  // refused with Status(2) and sets length to 0x20000, which the second call passes on unchanged.
  uint32_t length = 0x20000 - 1;
  std::vector<uint8_t> buffer(0x20000, 0);
  EXPECT_EQ(ZylReadFlashImage(adapter, buffer.data(), &length, nullptr), Status(2));
  EXPECT_EQ(length, 0x20000u);
  ASSERT_EQ(ZylReadFlashImage(adapter, buffer.data(), &length, nullptr), 0u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), Model().flash.begin()));
}

TEST_F(Forty, ImageWriteErasesThenProgramsWhatIsNotBlank) {
  ASSERT_EQ(Open(), 0u);
  std::vector<uint8_t> image(0x1000, 0xFF);
  // Recording starts after the open, so the trace holds only the register accesses of this one
  // image write.
  Fn().StartRecording();
  ASSERT_EQ(ZylWriteFlashImage(adapter, image.data(), (uint32_t)image.size(), nullptr), 0u);
  std::vector<sim::nic::Traced> trace = Fn().StopRecording();
  EXPECT_EQ(Model().flashErases, 1u);
  // Offset 0x10000 lies far beyond the 0x1000-byte image, so a blank byte there shows that the
  // erase takes the whole flash and not just the range to be written.
  EXPECT_EQ(Model().flash[0x10000], 0xFF);
  for (const auto &t : trace) EXPECT_FALSE(t.write && t.offset == kYolvGlnvmFlctl) << "an all-blank image only erases";
  // Only the first and last bytes differ from 0xFF, which checks the offsets at both ends of the
  // image.
  image[0] = 0x12;
  image[0xFFF] = 0x34;
  ASSERT_EQ(ZylWriteFlashImage(adapter, image.data(), (uint32_t)image.size(), nullptr), 0u);
  EXPECT_EQ(Model().flashErases, 2u);
  EXPECT_EQ(Model().flash[0], 0x12);
  EXPECT_EQ(Model().flash[0xFFF], 0x34);
  EXPECT_EQ(Model().flash[1], 0xFF);
}

// The byte address wraps at the part's end: an image longer than the part
// is refused with the flash left as it was, in both access modes; an image
// of the part's size is written whatever window the BAR maps of it.
TEST(FortyFlash, ImagesAreBoundedByThePartNotTheWindow) {
  constexpr uint32_t kPart = 0x200000;
  for (int code = 0; code <= 7; ++code) {
    for (const char *mode : {"", "fortygig.blank = 1\n"}) {
      std::string keys = "fortygig.window_size_code = " + std::to_string(code) + "\n" + mode;
      SCOPED_TRACE(keys);
      fortytest::Rig rig;
      ASSERT_EQ(rig.Open(fortytest::kToolsFlags, keys), 0u);
      std::vector<uint8_t> before = rig.Model().flash;
      std::vector<uint8_t> image(kPart + 1, 0xFF);
      // The last byte that fits and the first one too many both carry 0x42. If the address
      // wrapped, byte 0x200000 would land on offset 0, where the image itself holds 0xFF. The same
      // buffer serves both writes, only the length differs.
      image[kPart - 1] = 0x42;
      image[kPart] = 0x42;
      EXPECT_EQ(ZylWriteFlashImage(rig.adapter, image.data(), kPart + 1, nullptr), Status(0x203F));
      EXPECT_EQ(rig.Model().flashErases, 0u);
      EXPECT_TRUE(rig.Model().flash == before);
      ASSERT_EQ(ZylWriteFlashImage(rig.adapter, image.data(), kPart, nullptr), 0u);
      EXPECT_EQ(rig.Model().flashErases, 1u);
      EXPECT_EQ(rig.Model().flash[kPart - 1], 0x42);
      EXPECT_EQ(rig.Model().flash[0], 0xFF) << "nothing wrapped onto the start";
    }
  }
}

TEST_F(Forty, BusyFlashInBlankMode) {
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fortygig.blank = 1\n"), 0u);
  Fn().SetBits(kYolvGlnvmFla, kYolvFlaBusy | kYolvFlaRequest | kYolvFlaGrant);
  uint64_t start = Fn().NowNs();
  uint8_t byte;
  EXPECT_EQ(ZylReadFlash8(adapter, 0, &byte), Status(0x2011));
  // The read keeps polling for at least 300 ms (300 * 1000000 ns) on the function's clock before
  // it gives up.
  EXPECT_GE(Fn().NowNs() - start, 300 * 1000000ull);
  EXPECT_EQ(ZylEraseFlashImage(adapter), Status(0x2011));
  // Clearing the busy bit alone lets the same read through, so that bit was what held it up.
  Fn().ClearBits(kYolvGlnvmFla, kYolvFlaBusy);
  EXPECT_EQ(ZylReadFlash8(adapter, 0, &byte), 0u);
  EXPECT_EQ(byte, Model().flash[0]);
  // Ownership means nothing without firmware: granted at once.
  Taken();
  // The command list was emptied just before, so finding it still empty afterwards means neither
  // call went to the firmware.
  EXPECT_EQ(ZylAcquireFlashOwnership(adapter, 1), 0u);
  EXPECT_EQ(ZylReleaseFlashOwnership(adapter), 0u);
  EXPECT_TRUE(Taken().empty());
}

TEST_F(Forty, OwnershipIsTheNvmResource) {
  ASSERT_EQ(Open(), 0u);
  Taken();
  // The second argument picks the access: 1 asks for write access, as the model's record confirms.
  ASSERT_EQ(ZylAcquireFlashOwnership(adapter, 1), 0u);
  EXPECT_TRUE(Model().nvm.ours);
  EXPECT_EQ(Model().nvm.access, kYolvAccessWrite);
  ASSERT_EQ(ZylReleaseFlashOwnership(adapter), 0u);
  EXPECT_FALSE(Model().nvm.ours);
  // Another owner holds the resource for 100000 ms from now, long enough for the acquire to give
  // up with Status(7) before it comes free.
  Model().nvm.otherUntilNs = Fn().NowNs() + 100000 * 1000000ull;
  EXPECT_EQ(ZylAcquireFlashOwnership(adapter, 0), Status(7));
}

}  // namespace

namespace {

// A blank NVM: the part is identified and programmed over the bit-banged
// lines, under the grant.
TEST_F(Forty, BlankModeSerialFlash) {
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fortygig.blank = 1\n"), 0u);
  uint16_t id = 0;
  ASSERT_EQ(ZylGetFlashId(adapter, &id), 0u);
  EXPECT_EQ(id, 0x20FB) << "the part as it answered on the lines";
  uint32_t size = 0;
  ASSERT_EQ(ZylGetFlashSize(adapter, &size), 0u);
  EXPECT_EQ(size, 0x200000u);
  // Programming flash only turns ones into zeros, so the erase has to come before the writes.
  ASSERT_EQ(ZylEraseFlashImage(adapter), 0u);
  ASSERT_EQ(ZylWriteFlash16(adapter, 0x10, 0x1234), 0u);
  ASSERT_EQ(ZylWriteFlash32(adapter, 0x20, 0xA1B2C3D4u), 0u);
  // Values land lowest byte first: 0x1234 at 0x10 gives 0x34 then 0x12, and the top byte of
  // 0xA1B2C3D4 at 0x20 ends up at 0x23.
  EXPECT_EQ(Model().flash[0x10], 0x34);
  EXPECT_EQ(Model().flash[0x11], 0x12);
  EXPECT_EQ(Model().flash[0x23], 0xA1);
  EXPECT_EQ(Fn().Peek(kYolvGlnvmFla) & kYolvFlaRequest, 0u) << "the grant goes back after a write";
  // Unmapped, reads go over the lines too.
  uint64_t mapped = adapter->FlashInfo.Mapped;
  // With Mapped at 0 the read cannot use the window. The address is saved and put back right
  // after, so that the release finds what the open stored.
  adapter->FlashInfo.Mapped = 0;
  uint32_t dword = 0;
  EXPECT_EQ(ZylReadFlash32(adapter, 0x20, &dword), 0u);
  adapter->FlashInfo.Mapped = mapped;
  EXPECT_EQ(dword, 0xA1B2C3D4u);
}

}  // namespace
