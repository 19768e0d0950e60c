#include "tool/spi/platform.h"

#include <string.h>

#include "platform/runtime/runtime.h"
#include "src/efi/zylos.h"
#include "tool/console.h"
#include "tool/engine/fwstatus.h"
#include "tool/engine/queries.h"
#include "tool/messages.h"
#include "tool/spi/descriptor.h"
#include "tool/state.h"

// Platform bridges by generation; the generations the tool supports are 15
// to 17.
const PlatformRow PlatformTable[kPlatformRowCount] = {
    {0x7200, "Generation 12 platform 1", 12, 0},
    {0x7201, "Generation 12 platform 2", 12, 1},
    {0x7202, "Generation 12 platform 3", 12, 2},
    {0x7203, "Generation 12 platform 4", 12, 3},
    {0x7204, "Generation 12 platform 5", 12, 4},
    {0x7205, "Generation 12 platform 6", 12, 5},
    {0x7206, "Generation 12 platform 7", 12, 6},
    {0x7207, "Generation 12 platform 8", 12, 7},
    {0x7208, "Generation 12 platform 9", 12, 8},
    {0x7209, "Generation 12 platform 10", 12, 9},
    {0x720A, "Generation 12 platform 11", 12, 10},
    {0x720B, "Generation 12 platform 12", 12, 11},
    {0x7300, "Generation 13 platform 1", 13, 0},
    {0x7301, "Generation 13 platform 2", 13, 1},
    {0x7302, "Generation 13 platform 3", 13, 2},
    {0x7303, "Generation 13 platform 4", 13, 3},
    {0x7304, "Generation 13 platform 5", 13, 4},
    {0x7305, "Generation 13 platform 6", 13, 5},
    {0x7306, "Generation 13 platform 7", 13, 6},
    {0x7307, "Generation 13 platform 8", 13, 7},
    {0x7308, "Generation 13 platform 9", 13, 8},
    {0x7309, "Generation 13 platform 10", 13, 9},
    {0x730A, "Generation 13 platform 11", 13, 10},
    {0x730B, "Generation 13 platform 12", 13, 11},
    {0x730C, "Generation 13 platform 13", 13, 12},
    {0x730D, "Generation 13 platform 14", 13, 13},
    {0x7400, "Generation 14 platform 1", 14, 0},
    {0x7401, "Generation 14 platform 2", 14, 1},
    {0x7402, "Generation 14 platform 3", 14, 2},
    {0x7403, "Generation 14 platform 4", 14, 3},
    {0x7404, "Generation 14 platform 5", 14, 4},
    {0x7405, "Generation 14 platform 6", 14, 5},
    {0x7406, "Generation 14 platform 7", 14, 6},
    {0x7407, "Generation 14 platform 8", 14, 7},
    {0x7408, "Generation 14 platform 9", 14, 8},
    {0x7409, "Generation 14 platform 10", 14, 9},
    {0x740A, "Generation 14 platform 11", 14, 10},
    {0x740B, "Generation 14 platform 12", 14, 11},
    {0x740C, "Generation 14 platform 13", 14, 12},
    {0x740D, "Generation 14 platform 14", 14, 13},
    {0x7500, "Generation 15 platform 1", 15, 0},
    {0x7501, "Generation 15 platform 2", 15, 1},
    {0x7502, "Generation 15 platform 3", 15, 2},
    {0x7503, "Generation 15 platform 4", 15, 3},
    {0x7504, "Generation 15 platform 5", 15, 4},
    {0x7505, "Generation 15 platform 6", 15, 5},
    {0x7506, "Generation 15 platform 7", 15, 6},
    {0x7507, "Generation 15 platform 8", 15, 7},
    {0x7508, "Generation 15 platform 9", 15, 8},
    {0x7509, "Generation 15 platform 10", 15, 9},
    {0x750A, "Generation 15 platform 11", 15, 10},
    {0x750B, "Generation 15 platform 12", 15, 11},
    {0x750C, "Generation 15 platform 13", 15, 12},
    {0x750D, "Generation 15 platform 14", 15, 13},
    {0x7600, "Generation 16 platform 1", 16, 0},
    {0x7601, "Generation 16 platform 2", 16, 1},
    {0x7602, "Generation 16 platform 3", 16, 2},
    {0x7603, "Generation 16 platform 4", 16, 3},
    {0x7604, "Generation 16 platform 5", 16, 4},
    {0x7605, "Generation 16 platform 6", 16, 5},
    {0x7606, "Generation 16 platform 7", 16, 6},
    {0x7607, "Generation 16 platform 8", 16, 7},
    {0x7608, "Generation 16 platform 9", 16, 8},
    {0x7609, "Generation 16 platform 10", 16, 9},
    {0x760A, "Generation 16 platform 11", 16, 10},
    {0x760B, "Generation 16 platform 12", 16, 11},
    {0x760C, "Generation 16 platform 13", 16, 12},
    {0x760D, "Generation 16 platform 14", 16, 13},
    {0x7700, "Generation 17 platform 1", 17, 0},
    {0x7701, "Generation 17 platform 2", 17, 1},
    {0x7702, "Generation 17 platform 3", 17, 2},
    {0x7703, "Generation 17 platform 4", 17, 3},
    {0x7704, "Generation 17 platform 5", 17, 4},
    {0x7705, "Generation 17 platform 6", 17, 5},
    {0x7706, "Generation 17 platform 7", 17, 6},
    {0x7707, "Generation 17 platform 8", 17, 7},
    {0x7708, "Generation 17 platform 9", 17, 8},
    {0x7709, "Generation 17 platform 10", 17, 9},
    {0x770A, "Generation 17 platform 11", 17, 10},
    {0x770B, "Generation 17 platform 12", 17, 11},
    {0x770C, "Generation 17 platform 13", 17, 12},
    {0x770D, "Generation 17 platform 14", 17, 13},
    {0x770E, "Generation 17 platform 15", 17, 14},
    {0xFFFF, "Unknown platform", -1, 0},
};

const LanguageRow LanguageTable[kLanguageCount] = {
    {0, "Unknown"},     {1, "English"},        {2, "French"},    {3, "German"},
    {4, "Chinese Traditional"}, {5, "Japanese"}, {6, "Russian"}, {7, "Italian"},
    {8, "Spanish"},     {9, "Brazilian Portuguese"}, {10, "Korean"}, {11, "Chinese Simplified"},
    {12, "Arabic"},     {13, "Czech"},         {14, "Danish"},   {15, "Greek"},
    {16, "Finnish"},    {17, "Hebrew"},        {18, "Hungarian"}, {19, "Dutch"},
    {20, "Norwegian"},  {21, "Polish"},        {22, "Portuguese"}, {23, "Slovak"},
    {24, "Slovenian"},  {25, "Swedish"},       {26, "Thai"},     {27, "Turkish"},
};

namespace {

constexpr uint16_t kMakerVendor = 0x8086;
constexpr int32_t kStatusInternal = 3;
constexpr int32_t kStatusUnknownLanguage = 59;
constexpr int32_t kStatusNoGbeDevice = 60;
constexpr int32_t kStatusUnsupportedPlatform = 48;
constexpr int32_t kUnknownGeneration = 18;
constexpr int32_t kPlatformFlag = 16;

constexpr uint32_t kLpcDevice = 31;
constexpr uint32_t kGraphicsDevice = 2;
constexpr uint32_t kGbeDevice = 25;
constexpr uint32_t kGbeMmioBar = 0x14;
constexpr uint32_t kMmioBarMask = ~0xFFFu;
constexpr uint32_t kCapabilityBit2 = 1u << 2;

const WirelessRow kWirelessTable[] = {
    {0x7A70, "Wireless-AC Adapter 1", "Larch", 1},
    {0x7A71, "Wireless-AC Adapter 1 LP", "Larch", 0},
    {0x7A72, "Wireless-AX Adapter 2", "Spruce", 1},
    {0x7A73, "Wireless-AX Adapter 2 SB", "Spruce", 0},
    {0x7A74, "Wireless-BE Adapter 3", "Cedar", 1},
    {0, "", "", 0},
};

struct GenerationIds {
  int32_t generation;
  uint32_t ids[6];
  uint32_t count;
};
const GenerationIds kEngineIds[] = {
    {15, {0x0A9A, 0x0A9C, 0x0A9E, 0x1A9A, 0x1A9C, 0x1A9E}, 6},
    {16, {0x5A9A, 0x5A9C, 0x5A9E}, 3},
    {17, {0x319A, 0x319C, 0x319E}, 3},
};

int32_t CachedGeneration;
bool GenerationCached;
bool PlatformValuesFetched;
uint32_t CapabilitiesWord, FeatureWord, PlatformTypeValue;

uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

bool VendorAt(uint32_t device, uint32_t *dword) {
  return PciConfigRead32(0, device, 0, 0, dword) == 0 && (*dword & 0xFFFF) == kMakerVendor;
}

}  // namespace

uint32_t FindLpcBridgeByDeviceId(uint16_t vendor, uint16_t device) {
  uint32_t buses = GetPciBusCount();
  uint32_t wanted = (uint32_t)device << 16 | vendor;
  for (uint32_t bus = 0; bus < buses; bus++) {
    uint32_t dword = 0;
    if (PciConfigRead32(bus, kLpcDevice, 0, 0, &dword) == 0 && dword == wanted)
      return kPciClassicEnable | bus << 16 | kLpcDevice << 11;
  }
  return 0;
}

int32_t FindPlatformBridge(int32_t *generation, int32_t *flag, int32_t *value) {
  if (generation == nullptr || flag == nullptr || value == nullptr) return kStatusInternal;
  *generation = -1;
  *flag = 0;
  ConsolePrint(kLevelVerbose1, GetUiText(19), (int)kPlatformRowCount);
  for (const PlatformRow &row : PlatformTable) {
    if (FindLpcBridgeByDeviceId(kMakerVendor, row.DeviceId) == 0) continue;
    *generation = row.Generation;
    *value = row.Value;
    ConsolePrint(kLevelVerbose1, GetUiText(20), row.DeviceId);
    if (row.Generation >= 15 && row.Generation <= 17) {
      *flag = kPlatformFlag;
      ConsolePrint(kLevelVerbose1, GetUiText(21), row.Name);
      return 0;
    }
    if (row.DeviceId == 0xFFFF)
      ConsolePrint(kLevelVerbose1, "%s", GetUiText(22));
    else
      ConsolePrint(kLevelVerbose1, GetUiText(23), row.Name);
    return kStatusUnsupportedPlatform;
  }
  return 1;
}

int32_t PlatformQueryStub(void) { return 1; }

int32_t IsFwCapabilityBit2Clear(int32_t *out) {
  if (out == nullptr) return kStatusInternal;
  *out = (CapabilitiesWord & kCapabilityBit2) ? 0 : 1;
  return 0;
}

int32_t LookupLanguageById(uint32_t id, LanguageRow *row) {
  if (row == nullptr) return kStatusInternal;
  for (const LanguageRow &l : LanguageTable) {
    if (l.Id == id) {
      *row = l;
      return 0;
    }
  }
  return kStatusUnknownLanguage;
}

int32_t FetchFwPlatformInfo(void) {
  if (PlatformValuesFetched) return 0;
  int32_t status = GetFeatureEnablement();
  if (status == 0) status = GetFwCapabilities();
  if (status == 0) status = GetFwVersion();
  if (status != 0) return status;
  status = GetPlatformType(&PlatformTypeValue);
  if (status != 0) return status;
  CapabilitiesWord = Le32(FwCapabilities);
  FeatureWord = Le32(FeatureEnablement);
  PlatformValuesFetched = true;
  ConsolePrint(kLevelVerbose1, GetUiText(99), CapabilitiesWord);
  ConsolePrint(kLevelVerbose1, GetUiText(100), FeatureWord);
  ConsolePrint(kLevelVerbose1, GetUiText(101), PlatformTypeValue);
  return status;
}

int32_t FindInstalledWirelessDevice(WirelessRow *row) {
  if (row == nullptr) return 0;
  for (const WirelessRow &w : kWirelessTable) {
    if (w.DeviceId == 0) break;
    if (FindPciDeviceByIds(kMakerVendor, w.DeviceId) != 0) {
      *row = w;
      return 1;
    }
  }
  return 0;
}

int32_t FindWirelessDeviceById(uint16_t id, WirelessRow *row) {
  if (row == nullptr) return kStatusInternal;
  for (const WirelessRow &w : kWirelessTable) {
    if (w.DeviceId == 0) break;
    if (w.DeviceId == id) {
      *row = w;
      return 1;
    }
  }
  return 0;
}

int32_t GetGbeRegionWord10(uint16_t *out) {
  uint16_t word = 0;
  int32_t status = SpiReadRegionWord(kRegionGbe, 10, &word);
  if (status == 0 && out != nullptr) *out = (uint16_t)(word << 8 | word >> 8);
  return status;
}

int32_t ReadGbeMmioFirstDword(uint32_t *out) {
  if (out == nullptr) return kStatusInternal;
  uint32_t dword = 0, bar = 0;
  if (!VendorAt(kGbeDevice, &dword) || PciConfigRead32(0, kGbeDevice, 0, kGbeMmioBar, &bar) != 0) {
    *out = 0;
    return kStatusNoGbeDevice;
  }
  *out = PhysRead32(bar & kMmioBarMask);
  return 0;
}

int32_t IsValueInList(const uint32_t *values, uint32_t count, uint32_t value) {
  for (uint32_t i = 0; values != nullptr && i < count; i++)
    if (values[i] == value) return 1;
  return 0;
}

int32_t MapVoskDeviceIdToGeneration(uint32_t id) {
  for (const GenerationIds &g : kEngineIds) {
    if (IsValueInList(g.ids, g.count, id)) {
      CachedGeneration = g.generation;
      GenerationCached = true;
      return 1;
    }
  }
  return 0;
}

int32_t DetectPlatformGeneration(void) {
  uint32_t id = 0;
  if (GetVoskDeviceId(&id) != 0 || id == 0) return 0;
  return MapVoskDeviceIdToGeneration(id);
}

int32_t GetPlatformGeneration(void) {
  if (GenerationCached || DetectPlatformGeneration()) return CachedGeneration;
  return kUnknownGeneration;
}

int32_t IsGraphicsDevicePresent(int32_t *flag) {
  if (flag == nullptr) return kStatusInternal;
  uint32_t dword = 0;
  *flag = VendorAt(kGraphicsDevice, &dword) ? 1 : 0;
  return 0;
}
