// Platform queries against the simulated board: the functions they look
// for are added through board.ini.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "src/efi/zylos.h"
#include "tests/unit/spi_board.h"
#include "tool/engine/hostif.h"
#include "tool/engine/queries.h"
#include "tool/spi/platform.h"

namespace {

// The queries under test keep their answers in process-wide caches. These are cleared before and
// after each test, or a result found under one board.ini could be returned under the next. SetUp
// does not start the platform layer: a test that needs it calls Boot or Reboot, and TableLookups
// runs without it.
class Platform : public spitest::SpiBoard {
 protected:
  void SetUp() override {
    spitest::SpiBoard::SetUp();
    ResetPlatformCaches();
    memset(FwCapabilities, 0, sizeof FwCapabilities);
    memset(FeatureEnablement, 0, sizeof FeatureEnablement);
  }
  void TearDown() override {
    StopLayer();
    ResetPlatformCaches();
    spitest::SpiBoard::TearDown();
  }
  // The board with the platform access layer started on it.
  void Boot(const std::string &ini = "") {
    Start(ini);
    gImageHandle = sim::ImageHandle();
    // A failed ASSERT returns from Boot but does not end the calling test. layer_ then stays
    // false, so StopLayer will not release a layer that did not start.
    ASSERT_EQ(ZylInitializeOsLayer(gImageHandle, gST), 0u);
    layer_ = true;
  }
  // Serves as a first start too, since StopLayer does nothing while layer_ is false. The caches
  // must be cleared before Boot, or the queries would answer for the previous board.
  void Reboot(const std::string &ini) {
    StopLayer();
    sim::PowerOff();
    ResetPlatformCaches();
    Boot(ini);
  }
  void StopLayer() {
    if (layer_) ZylReleaseOsLayer();
    layer_ = false;
  }
  bool layer_ = false;
};

TEST_F(Platform, BridgeNamesThePlatform) {
  struct Case {
    const char *what;
    std::string ini;
    int32_t status, generation, flag, value;
    const char *line;
  } cases[] = {
      {"a supported platform", "pci.device.0 = 0:1f.0 8086 5a84 060100\n", 0, 16, 16, 4,
       "LPC Device Id: 5A84.\nPlatform: Orvane Dunmar Embedded \n"},
      {"a bridge on another bus", "pci.device.0 = 7:1f.0 8086 0a81 060100\n", 0, 15, 16, 1,
       "Platform: Orvane Corvel Mobile \n"},
      {"an older platform", "pci.device.0 = 0:1f.0 8086 2a80 060100\n", 48, 12, 0, 0,
       "Platform: \"Orvane Quillan Desktop\" is not supported in version of program.\n"},
      {"another maker's bridge", "pci.device.0 = 0:1f.0 1234 5a84 060100\n", 1, -1, 0, -7, ""},
      {"no bridge", "", 1, -1, 0, -7, ""},
  };
  for (const Case &c : cases) {
    Reboot(c.ini);
    SetVerboseMode(1);
    // The presets show which outputs get written. Without a bridge, generation and flag change
    // from 99 to -1 and 0, while value must still be -7.
    int32_t generation = 99, flag = 99, value = -7;
    StartCapture();
    EXPECT_EQ(FindPlatformBridge(&generation, &flag, &value), c.status) << c.what;
    std::string out = Captured();
    EXPECT_EQ(generation, c.generation) << c.what;
    EXPECT_EQ(flag, c.flag) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
    // rfind from position 0 can match at the very start alone, so the count has to be the first
    // line printed, even when no bridge is found.
    EXPECT_EQ(out.rfind("Number of LPC Devices supported: 84\n", 0), 0u) << c.what << out;
    // An empty string is found at position 0, so the cases that expect no message pass here.
    EXPECT_NE(out.find(c.line), std::string::npos) << c.what << out;
  }
  EXPECT_EQ(PlatformTable[kPlatformTableRows - 1].DeviceId, 0xFFFF);
  EXPECT_EQ(PlatformTable[kPlatformTableRows - 1].Generation, -1);
}

TEST_F(Platform, DevicesOnTheBus) {
  Boot("pci.device.0 = 0:2.0 8086 5a40 030000\n"
       "pci.device.1 = 3:0.0 8086 5a72 028000\n"
       "lan.device_id = 0x5a60\nlan.first_register = 0x00420007\n");
  int32_t graphics = 0;
  // The return value is a status and the answer goes to the output: with no graphics device the
  // call still returns 0 and sets graphics to 0.
  EXPECT_EQ(IsGraphicsDevicePresent(&graphics), 0);
  EXPECT_EQ(graphics, 1);
  EXPECT_EQ(IsGraphicsDevicePresent(nullptr), 3);

  uint8_t row[128];
  memset(row, 0, sizeof row);
  // Here the return value is the answer itself, 1 for found and 0 for not found, and a null row
  // gives 0 rather than 3.
  ASSERT_EQ(FindInstalledWirelessDevice(row), 1);
  WirelessDeviceRow found;
  memcpy(&found, row, sizeof found);
  EXPECT_EQ(found.DeviceId, 0x5A72);
  EXPECT_STREQ(found.ProductName, "Orvane Tuvo Wireless-AC 4420");
  EXPECT_EQ(GetLe32(row + 64), 1u) << "the flag the capability code reads at byte 64";
  EXPECT_EQ(FindInstalledWirelessDevice(nullptr), 0);

  uint32_t first = 0;
  EXPECT_EQ(ReadGbeMmioFirstDword(&first), 0);
  EXPECT_EQ(first, 0x00420007u);

  Reboot("pci.device.0 = 0:2.0 1234 5a40 030000\n"
         "pci.device.1 = 3:0.1 8086 5a72 028000\n");  // not function 0: not looked at
  EXPECT_EQ(IsGraphicsDevicePresent(&graphics), 0);
  EXPECT_EQ(graphics, 0);
  EXPECT_EQ(FindInstalledWirelessDevice(row), 0);
  // The preset shows that a failed read clears the output instead of leaving it alone.
  first = 0x55;
  EXPECT_EQ(ReadGbeMmioFirstDword(&first), 60);
  EXPECT_EQ(first, 0u);
}

TEST_F(Platform, TableLookups) {
  uint8_t row[sizeof(WirelessDeviceRow)];
  EXPECT_EQ(FindWirelessDeviceById(0x3170, row), 1);
  EXPECT_EQ(FindWirelessDeviceById(0x1234, row), 0);
  EXPECT_EQ(FindWirelessDeviceById(0x3170, nullptr), 3);

  LanguageRow language{};
  EXPECT_EQ(LookupLanguageById(11, &language), 0);
  EXPECT_STREQ(language.Name, "Chinese Simplified");
  EXPECT_EQ(LookupLanguageById(27, &language), 0);
  EXPECT_STREQ(language.Name, "Turkish");
  EXPECT_EQ(LookupLanguageById(28, &language), 59);
  EXPECT_EQ(LookupLanguageById(1, nullptr), 3);
}

TEST_F(Platform, GenerationFromTheEngineId) {
  // The return value tells whether the id is known; the generation goes into the cache. Id 0x1A9C
  // leaves 15 there, which GetPlatformGeneration returns although this test has not booted a board
  // yet.
  EXPECT_EQ(MapVoskDeviceIdToGeneration(0x1234), 0);
  EXPECT_EQ(MapVoskDeviceIdToGeneration(0x1A9C), 1);
  EXPECT_EQ(GetPlatformGeneration(), 15) << "cached, whatever the engine says";

  struct Case {
    const char *ini;
    int32_t generation;
  } cases[] = {
      {"", 16},  // the default engine id 0x5A9A
      {"engine.device_id = 0x319E\n", 17},
      {"engine.device_id = 0x1234\n", 18},
      {"engine.present = 0\n", 18},
  };
  for (const Case &c : cases) {
    // Rebooting clears the cached 15, so each case has to ask its own engine.
    Reboot(c.ini);
    EXPECT_EQ(GetPlatformGeneration(), c.generation) << c.ini;
    EXPECT_EQ(GetPlatformGeneration(), c.generation) << c.ini;
  }
}

TEST_F(Platform, FirmwareValuesAreFetchedOnce) {
  Boot();
  SetVerboseMode(1);
  StartCapture();
  ASSERT_EQ(FetchFwPlatformInfo(), 0);
  EXPECT_EQ(Captured(),
            "FW Capabilities value is 0x1F2E7\nFeature enablement is 0x1F2C7\nPlatform type is 0x102\n");
  EXPECT_EQ(PlatformInfoFetched, 1);
  int32_t clear = 7;
  EXPECT_EQ(IsFwCapabilityBit2Clear(&clear), 0);
  // 0x1F2E7 ends in the hex digit 7, binary 0111, so bit 2 is set and the answer to "is it clear"
  // is 0.
  EXPECT_EQ(clear, 0);
  EXPECT_EQ(IsFwCapabilityBit2Clear(nullptr), 3);
  StartCapture();
  EXPECT_EQ(FetchFwPlatformInfo(), 0);
  EXPECT_EQ(Captured(), "");

  // A failed fetch is not taken for fetched values.
  Reboot("fault.engine.absent = management\n");
  EXPECT_NE(FetchFwPlatformInfo(), 0);
  EXPECT_EQ(PlatformInfoFetched, 0);
}

TEST_F(Platform, GbeWordTenIsSwapped) {
  Boot();
  sim::spi::FlashData()[0x1000 + 10] = 0x12;
  sim::spi::FlashData()[0x1000 + 11] = 0x34;
  uint16_t word = 0;
  ASSERT_EQ(GetGbeRegionWord10(&word), 0);
  // The byte at offset 10 becomes the high half; a plain little-endian read would give 0x3412.
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(GetGbeRegionWord10(nullptr), 3);
}

}  // namespace
