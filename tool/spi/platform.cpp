/*
 * Answers small questions about the machine by matching ids from PCI configuration space or the
 * engine against fixed tables, and by reading a few firmware values. Two results are kept between
 * calls, the engine generation and the firmware values, each with a mark that ResetPlatformCaches
 * clears. Return values follow two habits, so check each method: some return a status, 0 for
 * success, with the answer behind a pointer, while others return 1 for found and 0 for not found.
 */
#include "tool/spi/platform.h"

#include <string.h>

#include "src/efi/zylos.h"
#include "tool/console.h"
#include "tool/engine/fwstatus.h"
#include "tool/engine/hostif.h"
#include "tool/engine/queries.h"
#include "tool/messages.h"
#include "tool/spi/descriptor.h"
#include "tool/state.h"
#include "tool/status.h"

namespace {

constexpr uint16_t kMakerVendor = 0x8086;
constexpr uint16_t kEndOfTable = 0xFFFF;
constexpr int32_t kFirstSupportedGeneration = 15;
constexpr int32_t kLastSupportedGeneration = 17;
constexpr int32_t kSupportedFlag = 16;

// Where the platform's fixed functions sit on bus 0.
constexpr uint32_t kLpcDevice = 31;
constexpr uint32_t kGraphicsDevice = 2;
constexpr uint32_t kLanDevice = 25;
constexpr uint32_t kLanBarRegister = 0x14;
// Drops the low 12 bits, among them the flag bits of a PCI base address register: 0xFE501008
// becomes 0xFE501000.
constexpr uint32_t kBarAddressMask = ~0xFFFu;
constexpr uint32_t kGbeWord10Offset = 10;

constexpr uint32_t kCapabilityBit2 = 1u << 2;

// UI texts.
constexpr int32_t kUiLpcCount = 19;
constexpr int32_t kUiLpcId = 20;
constexpr int32_t kUiPlatform = 21;
constexpr int32_t kUiPlatformUnknown = 22;
constexpr int32_t kUiPlatformUnsupported = 23;
constexpr int32_t kUiCapabilities = 99;
constexpr int32_t kUiFeatures = 100;
constexpr int32_t kUiPlatformType = 101;

// Count says how many of the six slots are in use; the rest are zero and must not take part in a
// match.
struct GenerationIds {
  int32_t Generation;
  uint32_t Ids[6];
  uint32_t Count;
};
constexpr GenerationIds kEngineIds[] = {
    {15, {0x0A9A, 0x0A9C, 0x0A9E, 0x1A9A, 0x1A9C, 0x1A9E}, 6},
    {16, {0x5A9A, 0x5A9C, 0x5A9E}, 3},
    {17, {0x319A, 0x319C, 0x319E}, 3},
};

int32_t CachedGeneration;
int32_t GenerationCached;
uint32_t CachedPlatformType;

// Register 0 holds the vendor in its low half and the device in its high half. An empty PCI slot
// commonly reads as all ones, so its vendor 0xFFFF fails the test; a failed read counts as absent
// too.
bool ReadsAsMaker(uint32_t bus, uint32_t device) {
  uint32_t dword = 0;
  return PciConfigRead32(bus, device, 0, 0, &dword) == 0 && (dword & 0xFFFF) == kMakerVendor;
}

// Copies a row out as bytes, so that callers holding a plain buffer read
// the same layout.
void CopyWirelessRow(const WirelessDeviceRow &row, uint8_t *out) { memcpy(out, &row, sizeof row); }

}  // namespace

// FindPlatformBridge searches from the top, so the first row whose bridge is installed wins. The
// row count is fixed in the header and has to grow with the table; if it were too large, the spare
// rows would be zeros with a null name.
const PlatformTableRow PlatformTable[kPlatformTableRows] = {
    {0x2980, "Orvane Varo Desktop", 11, 0},
    {0x2981, "Orvane Varo Mobile", 11, 1},
    {0x2982, "Orvane Varo Workstation", 11, 2},
    {0x2983, "Orvane Varo Server", 11, 3},
    {0x2984, "Orvane Varo Embedded", 11, 4},
    {0x2985, "Orvane Varo Premium Mobile", 11, 5},
    {0x2A80, "Orvane Quillan Desktop", 12, 0},
    {0x2A81, "Orvane Quillan Mobile", 12, 1},
    {0x2A82, "Orvane Quillan Workstation", 12, 2},
    {0x2A83, "Orvane Quillan Server", 12, 3},
    {0x2A84, "Orvane Quillan Embedded", 12, 4},
    {0x2A85, "Orvane Quillan Premium Mobile", 12, 5},
    {0x2A86, "Orvane Quillan Value Desktop", 12, 6},
    {0x2A87, "Orvane Quillan Value Mobile", 12, 7},
    {0x2A88, "Orvane Quillan Ultra Mobile", 12, 8},
    {0x2A89, "Orvane Quillan Small Business", 12, 9},
    {0x2A8A, "Orvane Quillan Corporate Desktop", 12, 10},
    {0x2A8B, "Orvane Quillan Corporate Mobile", 12, 11},
    {0x3A80, "Orvane Tessar Desktop", 13, 0},
    {0x3A81, "Orvane Tessar Mobile", 13, 1},
    {0x3A82, "Orvane Tessar Workstation", 13, 2},
    {0x3A83, "Orvane Tessar Server", 13, 3},
    {0x3A84, "Orvane Tessar Embedded", 13, 4},
    {0x3A85, "Orvane Tessar Premium Mobile", 13, 5},
    {0x3A86, "Orvane Tessar Value Desktop", 13, 6},
    {0x3A87, "Orvane Tessar Value Mobile", 13, 7},
    {0x3A88, "Orvane Tessar Ultra Mobile", 13, 8},
    {0x3A89, "Orvane Tessar Small Business", 13, 9},
    {0x3A8A, "Orvane Tessar Corporate Desktop", 13, 10},
    {0x3A8B, "Orvane Tessar Corporate Mobile", 13, 11},
    {0x4A80, "Orvane Brindle Desktop", 14, 0},
    {0x4A81, "Orvane Brindle Mobile", 14, 1},
    {0x4A82, "Orvane Brindle Workstation", 14, 2},
    {0x4A83, "Orvane Brindle Server", 14, 3},
    {0x4A84, "Orvane Brindle Embedded", 14, 4},
    {0x4A85, "Orvane Brindle Premium Mobile", 14, 5},
    {0x4A86, "Orvane Brindle Value Desktop", 14, 6},
    {0x4A87, "Orvane Brindle Value Mobile", 14, 7},
    {0x4A88, "Orvane Brindle Ultra Mobile", 14, 8},
    {0x4A89, "Orvane Brindle Small Business", 14, 9},
    {0x4A8A, "Orvane Brindle Corporate Desktop", 14, 10},
    {0x4A8B, "Orvane Brindle Corporate Mobile", 14, 11},
    {0x0A80, "Orvane Corvel Desktop", 15, 0},
    {0x0A81, "Orvane Corvel Mobile", 15, 1},
    {0x0A82, "Orvane Corvel Workstation", 15, 2},
    {0x0A83, "Orvane Corvel Server", 15, 3},
    {0x0A84, "Orvane Corvel Embedded", 15, 4},
    {0x0A85, "Orvane Corvel Premium Mobile", 15, 5},
    {0x0A86, "Orvane Corvel Value Desktop", 15, 6},
    {0x0A87, "Orvane Corvel Value Mobile", 15, 7},
    {0x0A88, "Orvane Corvel Ultra Mobile", 15, 8},
    {0x0A89, "Orvane Corvel Small Business", 15, 9},
    {0x0A8A, "Orvane Corvel Corporate Desktop", 15, 10},
    {0x0A8B, "Orvane Corvel Corporate Mobile", 15, 11},
    {0x1A80, "Orvane Corvel LP Desktop", 15, 0},
    {0x1A81, "Orvane Corvel LP Mobile", 15, 1},
    {0x1A82, "Orvane Corvel LP Workstation", 15, 2},
    {0x1A83, "Orvane Corvel LP Server", 15, 3},
    {0x1A84, "Orvane Corvel LP Embedded", 15, 4},
    {0x1A85, "Orvane Corvel LP Premium Mobile", 15, 5},
    {0x5A80, "Orvane Dunmar Desktop", 16, 0},
    {0x5A81, "Orvane Dunmar Mobile", 16, 1},
    {0x5A82, "Orvane Dunmar Workstation", 16, 2},
    {0x5A83, "Orvane Dunmar Server", 16, 3},
    {0x5A84, "Orvane Dunmar Embedded", 16, 4},
    {0x5A85, "Orvane Dunmar Premium Mobile", 16, 5},
    {0x5A86, "Orvane Dunmar Value Desktop", 16, 6},
    {0x5A87, "Orvane Dunmar Value Mobile", 16, 7},
    {0x5A88, "Orvane Dunmar Ultra Mobile", 16, 8},
    {0x5A89, "Orvane Dunmar Small Business", 16, 9},
    {0x5A8A, "Orvane Dunmar Corporate Desktop", 16, 10},
    {0x5A8B, "Orvane Dunmar Corporate Mobile", 16, 11},
    {0x3180, "Orvane Elsket Desktop", 17, 0},
    {0x3181, "Orvane Elsket Mobile", 17, 1},
    {0x3182, "Orvane Elsket Workstation", 17, 2},
    {0x3183, "Orvane Elsket Server", 17, 3},
    {0x3184, "Orvane Elsket Embedded", 17, 4},
    {0x3185, "Orvane Elsket Premium Mobile", 17, 5},
    {0x3186, "Orvane Elsket Value Desktop", 17, 6},
    {0x3187, "Orvane Elsket Value Mobile", 17, 7},
    {0x3188, "Orvane Elsket Ultra Mobile", 17, 8},
    {0x3189, "Orvane Elsket Small Business", 17, 9},
    {0x318A, "Orvane Elsket Corporate Desktop", 17, 10},
    {0xFFFF, "Unknown", -1, 0},
};

// The row with id 0 ends both searches, so new rows go before it. The names are stored inside the
// row, so a byte copy of it is complete without pointers.
const WirelessDeviceRow WirelessDeviceTable[] = {
    {0x4A70, "Orvane Dual Band Wireless-N 2210", "Tamsin", 0},
    {0x4A72, "Orvane Tuvo Wireless-AC 3310", "Tamsin", 1},
    {0x5A70, "Orvane Wireless-AC 4410", "Corrib", 0},
    {0x5A72, "Orvane Tuvo Wireless-AC 4420", "Corrib", 1},
    {0x3170, "Orvane Wireless-AX 5510", "Pellow", 0},
    {0x3172, "Orvane Tuvo Wireless-AX 5520", "Pellow", 1},
    {0, "", "", 0},
};

const LanguageRow LanguageTable[kLanguageTableRows] = {
    {0, "Unknown"},   {1, "English"},  {2, "French"},   {3, "German"},   {4, "Chinese Traditional"},
    {5, "Japanese"},  {6, "Russian"},  {7, "Italian"},  {8, "Spanish"},  {9, "Brazilian Portuguese"},
    {10, "Korean"},   {11, "Chinese Simplified"},       {12, "Arabic"},  {13, "Czech"},
    {14, "Danish"},   {15, "Greek"},   {16, "Finnish"}, {17, "Hebrew"},  {18, "Hungarian"},
    {19, "Dutch"},    {20, "Norwegian"}, {21, "Polish"}, {22, "Portuguese"}, {23, "Slovak"},
    {24, "Slovenian"}, {25, "Swedish"}, {26, "Thai"},   {27, "Turkish"},
};

// Looks at device 31, function 0 of each bus and compares both ids at once: device 0x3180 of
// vendor 0x8086 is wanted as 0x31808086. A hit returns the classic PCI configuration address, bus
// from bit 16 and device from bit 11. The device part alone is 0xF800, so a hit is never 0.
uint32_t FindLpcBridgeByDeviceId(uint16_t vendor, uint16_t device) {
  uint32_t wanted = (uint32_t)device << 16 | vendor;
  uint32_t buses = GetPciBusCount();
  for (uint32_t bus = 0; bus < buses; bus++) {
    uint32_t dword = 0;
    if (PciConfigRead32(bus, kLpcDevice, 0, 0, &dword) == 0 && dword == wanted)
      return kPciClassicEnable | bus << 16 | kLpcDevice << 11;
  }
  return 0;
}

// Returns 0 only for a bridge of generations 15 to 17. Another bridge from the table gives
// kStatusNeskoUnsupported but still fills *generation and *value. With no bridge at all,
// *generation is -1, *flag is 0 and *value stays as it was.
int32_t FindPlatformBridge(int32_t *generation, int32_t *flag, int32_t *value) {
  if (generation == nullptr || flag == nullptr || value == nullptr) return kStatusInternal;
  *generation = -1;
  *flag = 0;
  ConsolePrint(kLevelVerbose1, GetUiText(kUiLpcCount), (int)kPlatformTableRows);
  // Each row costs up to one configuration read per bus, and the search ends at the first bridge
  // found, supported or not.
  for (const PlatformTableRow &row : PlatformTable) {
    if (FindLpcBridgeByDeviceId(kMakerVendor, row.DeviceId) == 0) continue;
    *generation = row.Generation;
    *value = row.Value;
    ConsolePrint(kLevelVerbose1, GetUiText(kUiLpcId), (unsigned)row.DeviceId);
    if (row.Generation >= kFirstSupportedGeneration && row.Generation <= kLastSupportedGeneration) {
      *flag = kSupportedFlag;
      ConsolePrint(kLevelVerbose1, GetUiText(kUiPlatform), row.Name);
      return 0;
    }
    if (row.DeviceId == kEndOfTable)
      ConsolePrint(kLevelVerbose1, "%s", GetUiText(kUiPlatformUnknown));
    else
      ConsolePrint(kLevelVerbose1, GetUiText(kUiPlatformUnsupported), row.Name);
    return kStatusNeskoUnsupported;
  }
  return kStatusNotFound;
}

int32_t PlatformQueryStub(void) { return 1; }

// The answer is the inverse of the bit: capabilities 0x4 give 0, 0x3 give 1. Nothing is fetched
// here, so FwCapabilities has to be filled beforehand.
int32_t IsFwCapabilityBit2Clear(int32_t *out) {
  if (out == nullptr) return kStatusInternal;
  *out = (GetLe32(FwCapabilities) & kCapabilityBit2) == 0 ? 1 : 0;
  return 0;
}

// The copied row's Name still points at constant text, so there is nothing to free. An unknown id
// leaves *row unchanged.
int32_t LookupLanguageById(uint32_t id, LanguageRow *row) {
  if (row == nullptr) return kStatusInternal;
  for (const LanguageRow &r : LanguageTable) {
    if (r.Id == id) {
      *row = r;
      return 0;
    }
  }
  return kStatusNoLanguage;
}

// Each step runs only if those before it returned 0, and the first failure is what the caller
// gets. The mark is set after all four, so a call after a failure starts again from the first
// step.
int32_t FetchFwPlatformInfo(void) {
  if (PlatformInfoFetched == 1) return 0;
  int32_t status = GetFeatureEnablement();
  if (status == 0) status = GetFwCapabilities();
  if (status == 0) status = GetFwVersion();
  if (status == 0) status = GetPlatformType(&CachedPlatformType);
  // A failed fetch leaves the cache unmarked, so that the flags read from
  // it report the failure rather than zeros taken for answers.
  if (status != 0) return status;
  PlatformInfoFetched = 1;
  ConsolePrint(kLevelVerbose1, GetUiText(kUiCapabilities), GetLe32(FwCapabilities));
  ConsolePrint(kLevelVerbose1, GetUiText(kUiFeatures), GetLe32(FeatureEnablement));
  ConsolePrint(kLevelVerbose1, GetUiText(kUiPlatformType), CachedPlatformType);
  return 0;
}

// Copies out the first table row whose device is present, so row order decides when two are
// installed. A null row gives 0, the same as nothing found.
int32_t FindInstalledWirelessDevice(uint8_t *row) {
  if (row == nullptr) return 0;
  for (const WirelessDeviceRow *r = WirelessDeviceTable; r->DeviceId != 0; r++) {
    if (FindPciDeviceByIds(kMakerVendor, r->DeviceId) != 0) {
      CopyWirelessRow(*r, row);
      return 1;
    }
  }
  return 0;
}

// Looks in the table alone, without asking whether the device is installed. A null row gives
// kStatusInternal rather than 0, so test for 1 to know that a row was written.
int32_t FindWirelessDeviceById(uint16_t id, uint8_t *row) {
  if (row == nullptr) return kStatusInternal;
  for (const WirelessDeviceRow *r = WirelessDeviceTable; r->DeviceId != 0; r++) {
    if (r->DeviceId == id) {
      CopyWirelessRow(*r, row);
      return 1;
    }
  }
  return 0;
}

// The two bytes are swapped on the way out: a word read as 0x1234 is returned as 0x3412. On a
// failed read *out keeps its old value.
int32_t GetGbeRegionWord10(uint16_t *out) {
  if (out == nullptr) return kStatusInternal;
  uint16_t word = 0;
  int32_t status = SpiReadRegionWord(kRegionGbe, kGbeWord10Offset, &word);
  if (status != 0) return status;
  *out = (uint16_t)(word << 8 | word >> 8);
  return 0;
}

// Each check guards the next step: the device has to answer before its base address register is
// read, and the window has to be assigned before memory is touched. *out is 0 after these
// failures.
int32_t ReadGbeMmioFirstDword(uint32_t *out) {
  if (out == nullptr) return kStatusInternal;
  *out = 0;
  if (!ReadsAsMaker(0, kLanDevice)) return kStatusNoGbe;
  uint32_t bar = 0;
  if (PciConfigRead32(0, kLanDevice, 0, kLanBarRegister, &bar) != 0) return kStatusNoGbe;
  // An unassigned window has no registers behind it.
  if ((bar & kBarAddressMask) == 0) return kStatusNoGbe;
  *out = ZylReadMemory32(bar & kBarAddressMask);
  return 0;
}

int32_t IsValueInList(const uint32_t *values, uint32_t count, uint32_t value) {
  if (values == nullptr) return 0;
  for (uint32_t i = 0; i < count; i++)
    if (values[i] == value) return 1;
  return 0;
}

// More than a lookup, as a match also fills the cache that GetPlatformGeneration reads: 0x5A9C
// caches 16 and returns 1. An unknown id leaves an earlier cached value in place.
int32_t MapVoskDeviceIdToGeneration(uint32_t id) {
  for (const GenerationIds &g : kEngineIds) {
    if (IsValueInList(g.Ids, g.Count, id)) {
      CachedGeneration = g.Generation;
      GenerationCached = 1;
      return 1;
    }
  }
  return 0;
}

// Asks for the device id on each call, cached or not, and takes an id of 0 as no answer.
int32_t DetectPlatformGeneration(void) {
  uint32_t id = 0;
  if (GetVoskDeviceId(&id) != 0 || id == 0) return 0;
  return MapVoskDeviceIdToGeneration(id);
}

// Detection fills the cache for later calls, but a failure is not remembered and the next call
// tries again. The fallback 18 lies above the last supported generation, 17, so a test such as "at
// least 15" has to rule it out.
int32_t GetPlatformGeneration(void) {
  if (GenerationCached || DetectPlatformGeneration()) return CachedGeneration;
  return kUnknownGeneration;
}

int32_t IsGraphicsDevicePresent(int32_t *flag) {
  if (flag == nullptr) return kStatusInternal;
  *flag = ReadsAsMaker(0, kGraphicsDevice) ? 1 : 0;
  return 0;
}

// Clearing the two marks is what makes later calls detect and fetch again. The bytes in
// FwCapabilities and FeatureEnablement are not cleared here.
void ResetPlatformCaches(void) {
  CachedGeneration = 0;
  GenerationCached = 0;
  CachedPlatformType = 0;
  PlatformInfoFetched = 0;
}
