// Descriptor and data helpers, GbE handling, the quiet controller set-up
// and the platform queries, against the simulated board.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/unit/spi_board.h"
#include "tool/spi/descriptor.h"
#include "tool/spi/gbe.h"
#include "tool/spi/image.h"
#include "tool/spi/platform.h"
#include "tool/spi/queries.h"
#include "tool/spi/write.h"

namespace {

using spitest::kBar;
using spitest::kBiosBase;
using spitest::kFlashSize;

class SpiHelpers : public spitest::SpiBoard {
 protected:
  // Reads a controller register as the simulated hardware holds it, so the tests see what was
  // really programmed and not what the tool remembers.
  uint32_t Register(uint32_t offset) { return (uint32_t)sim::MemoryRead(kBar + offset, 4); }
  void WriteFlash(uint32_t address, const std::vector<uint8_t> &data) {
    GlobalContext.FruloPrepared = 1;
    // An ASSERT that fails here leaves only this helper; the test that called it goes on, with the
    // failure recorded.
    ASSERT_EQ(WriteBufferToFlash(data.data(), address, (uint32_t)data.size(), 0), 0);
  }
  // A board whose flash holds no descriptor.
  void StartWithoutDescriptor(const std::string &ini) {
    // The blank image must be in place, and the saved state gone, before Start brings up the
    // board.
    testio::WriteFile(dir_.File("flash.bin"), std::string(kFlashSize, '\xFF'));
    remove(dir_.File("state.ini").c_str());
    Start(ini);
  }
};

// Without a descriptor and without lockdown the set-up has to fill in the opcode menu itself. Each
// menu slot is one byte, so slot 6 is bits 16 to 23 of the second dword. The opcode types take two
// bits per slot in the upper half of their register: 0xB is binary 1011, which gives slot 0 type 3
// and slot 1 type 2.
TEST_F(SpiHelpers, QuietSetUpOfAnOpenControllerProgramsTheMenu) {
  StartWithoutDescriptor("spi.lockdown = 0\n");
  // Boundary starts at 7 so that the zero expected below proves the call wrote it.
  uint32_t boundary = 7, first = 0;
  EXPECT_EQ(SpiControllerInitQuiet(kBar, &boundary, &first, 16), 1u);
  EXPECT_EQ(SpiController.HardwareSequencing, 0);
  EXPECT_EQ(Register(kSpiOpmenu) & 0xFF, 0x02u);
  EXPECT_EQ((Register(kSpiOpmenu + 4) >> 16) & 0xFF, 0x05u) << "slot 6";
  EXPECT_EQ(Register(kSpiPreopOptype), 0x000B0000u) << "slot 0 writes with an address, slot 1 reads with one";
  EXPECT_EQ(boundary, 0u);
  StartCapture();
  uint8_t b[4];
  // The set-up itself succeeds on a blank flash, but a guarded cycle still has to be refused with
  // 1 and a message.
  EXPECT_EQ(SpiGuardedCycle(0, b, 4, kSpiCycleRead, 0, 0), 1);
  EXPECT_NE(Captured().find("Cannot access the flash!"), std::string::npos);
}

// With a valid descriptor the set-up turns guarded cycles on, and the same read that fails on a
// blank flash returns data, here the signature at 0x10.
TEST_F(SpiHelpers, QuietSetUpWithADescriptor) {
  ASSERT_EQ(Start(), 0);
  uint32_t boundary = 7, first = 0;
  EXPECT_EQ(SpiControllerInitQuiet(kBar, &boundary, &first, 16), 1u);
  EXPECT_EQ(first, kFlashSize);
  EXPECT_EQ(SpiController.GuardedCycles, 1);
  uint8_t b[4];
  EXPECT_EQ(SpiGuardedCycle(0x10, b, 4, kSpiCycleRead, 0, 0), 0);
  EXPECT_EQ(ReadLe32(b), kDescriptorSignature);

  // The component cursor walks the one component and starts over.
  uint32_t id = 0, size = 0, vscc = 0;
  // Index 0 means the next component and depends on the calls before it: the first call returns 1,
  // the second returns 0 for the end. Other indexes name a component directly, so 1 is found again
  // and 2 does not exist.
  EXPECT_EQ(SpiGetComponentInfo(0, &id, &size, &vscc), 1u);
  EXPECT_EQ(id, 0x5A4014u);
  EXPECT_EQ(size, kFlashSize);
  EXPECT_EQ(vscc, 0x20052005u) << "from the descriptor's VSCC table";
  EXPECT_EQ(SpiGetComponentInfo(0, &id, &size, &vscc), 0u);
  EXPECT_EQ(SpiGetComponentInfo(1, &id, &size, &vscc), 1u);
  EXPECT_EQ(SpiGetComponentInfo(2, &id, &size, &vscc), 0u);

  EXPECT_EQ(SpiGetVsccRegisters(nullptr), 0x20052005u);
  EXPECT_EQ(SpiIsDescriptorOverrideSet(kBar), 0);
  EXPECT_EQ(SpiIsLockedDown(kBar), 1);
}

// With index 0 the query steps on at each call, returning 2 to 6 and then 0 for the end. A nonzero
// index picks a range directly and comes back unchanged, or as 0 if there is no such range.
TEST_F(SpiHelpers, ProtectedRangeQueries) {
  ASSERT_EQ(Start("spi.protected_range2 = 0x80120011\n"), 0);
  uint32_t base = 0, limit = 0;
  std::vector<uint32_t> cursor;
  for (int i = 0; i < 6; i++) cursor.push_back(SpiGetProtectedRange(0, &base, &limit));
  EXPECT_EQ(cursor, (std::vector<uint32_t>{2, 3, 4, 5, 6, 0}));
  // The call counts ranges from 1 and the ini key from 0, so range 3 is protected_range2. Its
  // value 0x80120011 has the base 0x11 in the low half and the limit 0x12 from bit 16 up; both are
  // returned as stored, not as byte addresses.
  EXPECT_EQ(SpiGetProtectedRange(3, &base, &limit), 3u);
  EXPECT_EQ(base, 0x11u);
  EXPECT_EQ(limit, 0x12u);
  EXPECT_EQ(SpiGetProtectedRange(6, &base, &limit), 0u);
  EXPECT_EQ(SpiGetProtectedRange(1, nullptr, &limit), 0u);
}

// A value is taken as bytes only if its pieces are short hex numbers, so 0x12 comes back as text.
// A line that fails adds exactly one to the error counter, and its other outputs are not looked
// at.
TEST_F(SpiHelpers, DataBlockLines) {
  struct Case {
    const char *line;
    int32_t result, kind;
    std::vector<uint8_t> bytes;
    const char *text;
  } cases[] = {
      {"Name = 01 02 ff", 1, kDataBlockBytes, {0x01, 0x02, 0xFF}, nullptr},
      {"Name = 1 2 // two bytes", 1, kDataBlockBytes, {0x01, 0x02}, nullptr},
      {"Name = \"abc\"", 1, kDataBlockText, {}, "abc"},
      {"Name = 0x12", 1, kDataBlockText, {}, "0x12"},
      {"Name = plain words", 1, kDataBlockText, {}, "plain words"},
      {"no equals sign", 0, 0, {}, nullptr},
      {"Name = \"open", 0, 0, {}, nullptr},
  };
  for (const Case &c : cases) {
    char name[32];
    uint8_t value[600];
    int32_t errors = 0, kind = 0;
    uint32_t count = 0;
    EXPECT_EQ(ParseDataBlockLine(c.line, name, sizeof name, value, sizeof value, &errors, &kind, &count), c.result)
        << c.line;
    EXPECT_EQ(errors, c.result ? 0 : 1) << c.line;
    if (!c.result) continue;
    EXPECT_STREQ(name, "Name");
    EXPECT_EQ(kind, c.kind) << c.line;
    if (c.kind == kDataBlockBytes) {
      // Bytes carry their own count and are compared by it; text is compared as a terminated
      // string.
      EXPECT_EQ(std::vector<uint8_t>(value, value + count), c.bytes) << c.line;
    } else {
      EXPECT_STREQ((const char *)value, c.text) << c.line;
    }
  }
  // A quoted name, and the limits of the outputs.
  char name[8];
  uint8_t value[4];
  int32_t errors = 0, kind = 0;
  uint32_t count = 0;
  // The small buffers set the limits: five bytes do not fit into value[4], nor the 13 characters
  // of AVeryLongName into name[8]. The errors add up over the calls, so the two refusals make 2
  // and the good line adds nothing.
  EXPECT_EQ(ParseDataBlockLine(" \"Key\" = 7", name, sizeof name, value, sizeof value, &errors, &kind, &count), 1);
  EXPECT_STREQ(name, "Key");
  EXPECT_EQ(ParseDataBlockLine("Key = 1 2 3 4 5", name, sizeof name, value, sizeof value, &errors, &kind, &count), 0);
  EXPECT_EQ(ParseDataBlockLine("AVeryLongName = 1", name, sizeof name, value, sizeof value, &errors, &kind, &count),
            0);
  EXPECT_EQ(errors, 2);
}

// The bit is cleared first and then set again, so both directions are really written. The mask
// 0x80 picks it out of its byte, and the signature bytes at 0x10 show that the rest of the block
// is put back after the erase.
TEST_F(SpiHelpers, AltDisableBitAndImageSize) {
  ASSERT_EQ(Start(), 0);
  GlobalContext.FruloPrepared = 1;
  GlobalContext.AltDisableValue = 0;
  StartCapture();
  EXPECT_EQ(UpdateAltDisableBit(), 0);
  EXPECT_EQ(Flash(kAltDisableOffset, 1)[0] & 0x80, 0);
  GlobalContext.AltDisableValue = 1;
  EXPECT_EQ(UpdateAltDisableBit(), 0);
  EXPECT_NE(Captured().find("Jov ALT DISABLE update verified. \n"), std::string::npos);
  EXPECT_EQ(Flash(kAltDisableOffset, 1)[0] & 0x80, 0x80);
  EXPECT_EQ(Flash(0x10, 4), (std::vector<uint8_t>{0x5A, 0xA5, 0xF0, 0x0F})) << "the rest of the block stays";

  uint32_t size = 0;
  EXPECT_EQ(GetImageSize(&size), 0);
  // The last region ends at 0xFFFFF, and rounding that down to a 0x1000-byte page gives 0xFF000.
  EXPECT_EQ(size, 0xFF000u) << "the start of the last region's last page";
  EXPECT_EQ(GetImageSize(nullptr), 2);
}

// Record 7 takes 8 + 4 bytes and record 9 takes 8 + 2, so they start at offsets 0 and 12 and the
// free end is at 22. The call overwrites the address it is given, so the address has to be set to
// the start of the chain again before each search.
TEST_F(SpiHelpers, FlashRecordChains) {
  ASSERT_EQ(Start(), 0);
  uint32_t chain = kBiosBase + 0x4000;
  // The block is erased first because the search takes blank flash behind the last record as the
  // end of the chain.
  ASSERT_EQ(EraseAddress(chain, 0x1000), 0);
  // Records 7 (4 bytes) and 9 (2 bytes), then the free end.
  WriteFlash(chain, {0x01, 0xFF, 0xFF, 0xFF, 7, 0, 4, 0, 0xA1, 0xA2, 0xA3, 0xA4,
                     0x01, 0xFF, 0xFF, 0xFF, 9, 0, 2, 0, 0xB1, 0xB2});
  uint32_t at = chain;
  EXPECT_EQ(UpdateFlashRecordById(&at, 9, 2), 0);
  EXPECT_EQ(at, chain + 12) << "the record of the id";
  at = chain;
  EXPECT_EQ(UpdateFlashRecordById(&at, 5, 2), 0);
  EXPECT_EQ(at, chain + 22) << "no record of the id: the free end";

  // Record 7 grows to 8 bytes: record 9 moves behind it.
  at = chain;
  // The growth from 4 to 8 bytes shifts record 9 from offset 12 to 16. Record 7 itself keeps its
  // place, so the address does not change.
  EXPECT_EQ(UpdateFlashRecordById(&at, 7, 8), 0);
  EXPECT_EQ(at, chain);
  EXPECT_EQ(Flash(chain + 16, 10),
            (std::vector<uint8_t>{0x01, 0xFF, 0xFF, 0xFF, 9, 0, 2, 0, 0xB1, 0xB2}));

  // No record at the start: the address stays.
  at = kBiosBase + 0x5000;
  EXPECT_EQ(UpdateFlashRecordById(&at, 7, 8), 0);
  EXPECT_EQ(at, kBiosBase + 0x5000u);

  // A chain whose lengths run to the end of flash ends there.
  ASSERT_EQ(EraseAddress(kFlashSize - 0x1000, 0x1000), 0);
  // The length field 0xFFF0 reaches far past the flash. The free end then comes out as 0xFFFF0 + 8
  // + 0xFFF0 = 0x10FFE8, so a status of 0 does not mean that the returned address lies inside the
  // flash.
  WriteFlash(kFlashSize - 0x10, {0x01, 0xFF, 0xFF, 0xFF, 3, 0, 0xF0, 0xFF});
  at = kFlashSize - 0x10;
  EXPECT_EQ(UpdateFlashRecordById(&at, 4, 1), 0);
  EXPECT_EQ(at, kFlashSize - 0x10 + 8 + 0xFFF0);
  at = kFlashSize - 0x10;
  EXPECT_EQ(UpdateFlashRecordById(&at, 3, 1), 0) << "nothing behind it to move";
}

// The first part needs no board, since GbeChecksumWord works on the words alone: 63 words that add
// up to 0x1234 need 0xA886 to reach 0xBABA. The rest runs whole images through
// RecalculateGbeChecksums.
TEST_F(SpiHelpers, GbeChecksums) {
  uint16_t words[64] = {0x1234};
  uint16_t result = 0;
  EXPECT_EQ(GbeChecksumWord(words, 63, 0xBABA, &result), 0);
  EXPECT_EQ(result, 0xA886);

  ASSERT_EQ(Start(), 0);
  // An image of the GbE region (0x1000-0x2FFF) whose bank 1 changed and
  // whose bank 2 is blank.
  std::vector<uint8_t> image = Flash(0x1000, 0x2000);
  image[10] = 0x42;
  GlobalContext.RegionSelector = kRegionGbe;
  SetVerboseMode(1);
  uint8_t *data = image.data();
  uint32_t start = 0x1000, length = 0x2000;
  StartCapture();
  // The three arguments go by address because the call may replace the buffer and change the range
  // to be written. The buffer it hands back is released with free.
  ASSERT_EQ(RecalculateGbeChecksums(&data, &start, &length), 0);
  std::string out = Captured();
  EXPECT_NE(out.find("Need to update the GbE NVM Bank 1 checksum"), std::string::npos);
  EXPECT_EQ(out.find("Bank 2 checksum"), std::string::npos);
  uint16_t sum = 0;
  // Words are stored low byte first, and the cast keeps the sum to 16 bits at each step.
  for (int w = 0; w < 64; w++) sum = (uint16_t)(sum + (data[2 * w] | data[2 * w + 1] << 8));
  EXPECT_EQ(sum, 0xBABA);
  free(data);

  // A write that ends inside bank 1 is extended to its checksum word.
  GlobalContext.RegionSelector = 0;
  // Only bytes 0 to 5 are to be written, but they change the sum of the bank, so the range grows
  // to the full 128 bytes while its start stays.
  std::vector<uint8_t> head = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  data = head.data();
  start = 0x1000;
  length = 6;
  ASSERT_EQ(RecalculateGbeChecksums(&data, &start, &length), 0);
  EXPECT_EQ(start, 0x1000u);
  EXPECT_EQ(length, 128u);
  sum = 0;
  for (int w = 0; w < 64; w++) sum = (uint16_t)(sum + (data[2 * w] | data[2 * w + 1] << 8));
  EXPECT_EQ(sum, 0xBABA);
  free(data);
}

// The image is given six foreign bytes at its start, and PreserveGbeIdentity must put back those
// of the flash. A 32-byte image is too short for a bank to be recognized and gives 398.
TEST_F(SpiHelpers, GbeIdentityAndRegionPreparation) {
  ASSERT_EQ(Start(), 0);
  GlobalContext.SaveGbeMacAddress = 1;
  GlobalContext.RegionSelector = kRegionGbe;
  std::vector<uint8_t> image = Flash(0x1000, 0x2000);
  std::vector<uint8_t> flashMac(image.begin(), image.begin() + 6);
  for (int i = 0; i < 6; i++) image[i] = (uint8_t)(0x10 + i);
  EXPECT_EQ(PreserveGbeIdentity(image.data(), 0x1000, 0x2000), 0);
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 6), flashMac);

  // An image that stops before the bank's signature byte has no bank.
  std::vector<uint8_t> shortImage(image.begin(), image.begin() + 32);
  StartCapture();
  EXPECT_EQ(PreserveGbeIdentity(shortImage.data(), 0x1000, 32), 398);
  EXPECT_NE(Captured().find("does not contain an Active GbE Region"), std::string::npos);

  GlobalContext.RegionSelector = 0;
  SetVerboseMode(1);
  StartCapture();
  EXPECT_EQ(PrepareRegionsForWrite(0x10000, 0x1000), 0);
  EXPECT_NE(Captured().find("Disabling the Varn Region is not necessary. \n"), std::string::npos);
  StartCapture();
  // Half of this write lies below the BIOS base and half above it, which is enough for the overlap
  // message; the write at 0x10000 above stays clear of it.
  EXPECT_EQ(PrepareRegionsForWrite(kBiosBase - 0x800, 0x1000), 0);
  EXPECT_NE(Captured().find("Need to disable BIOS and DEV_EXP based on Address overlap"), std::string::npos);
}

// The ini lines give each device as bus:device.function, vendor, device and class code: 028000 is
// a network controller and 060100 an ISA bridge. The calls differ in what they return: the
// wireless searches give 1 for a hit, while FindPlatformBridge and LookupLanguageById give 0 for
// success.
TEST_F(SpiHelpers, PlatformQueries) {
  ASSERT_EQ(Start("pci.device.0 = 2:0.0 8086 7A72 028000\npci.device.1 = 0:1F.0 8086 7603 060100\n"), 0);
  WirelessRow row;
  ASSERT_EQ(FindInstalledWirelessDevice(&row), 1);
  EXPECT_STREQ(row.ProductName, "Wireless-AX Adapter 2");
  EXPECT_EQ(row.RemoteManagement, 1);
  // The search by id needs no such device on the board, which has only 7A72.
  EXPECT_EQ(FindWirelessDeviceById(0x7A71, &row), 1);
  EXPECT_EQ(FindWirelessDeviceById(0x1234, &row), 0);

  int32_t generation = 0, flag = 0, value = 0;
  EXPECT_EQ(FindPlatformBridge(&generation, &flag, &value), 0);
  EXPECT_EQ(generation, 16);
  EXPECT_EQ(flag, 16);

  // Graphics starts at 1 so that the 0 expected below must come from the call.
  int32_t graphics = 1;
  EXPECT_EQ(IsGraphicsDevicePresent(&graphics), 0);
  EXPECT_EQ(graphics, 0);

  EXPECT_EQ(MapVoskDeviceIdToGeneration(0x7777), 0);
  EXPECT_EQ(MapVoskDeviceIdToGeneration(0x1A9C), 1);
  EXPECT_EQ(GetPlatformGeneration(), 15);

  LanguageRow language;
  // An id that is not in the table gives 59.
  EXPECT_EQ(LookupLanguageById(28, &language), 59);
  ASSERT_EQ(LookupLanguageById(11, &language), 0);
  EXPECT_STREQ(language.Name, "Chinese Simplified");

  uint16_t word = 0;
  EXPECT_EQ(GetGbeRegionWord10(&word), 0);
  std::vector<uint8_t> gbe = Flash(0x1000 + 10, 2);
  // The word is put together with the byte at 0x100A as its high half and the one at 0x100B as its
  // low half. Bytes 12 34 in flash would give 0x1234.
  EXPECT_EQ(word, (uint16_t)(gbe[0] << 8 | gbe[1]));
}

}  // namespace
