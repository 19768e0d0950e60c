// Small platform queries: the platform bridge and engine generation, the
// graphics, wireless and integrated network functions, and cached firmware values.
#pragma once

#include <stdint.h>

struct PlatformTableRow {
  uint16_t DeviceId;
  const char *Name;
  int32_t Generation;
  int32_t Value;
};

// The i32 at byte 64 says whether the product is one of the maker's
// remote-management capable wireless parts.
struct WirelessDeviceRow {
  uint16_t DeviceId;
  char ProductName[40];
  char CodeName[22];
  int32_t RemoteManaged;
};
static_assert(__builtin_offsetof(WirelessDeviceRow, RemoteManaged) == 64, "flag at byte 64");

struct LanguageRow {
  uint32_t Id;
  const char *Name;
};

constexpr int32_t kPlatformTableRows = 84;
constexpr int32_t kLanguageTableRows = 28;
constexpr int32_t kUnknownGeneration = 18;

extern const PlatformTableRow PlatformTable[kPlatformTableRows];
extern const WirelessDeviceRow WirelessDeviceTable[];
extern const LanguageRow LanguageTable[kLanguageTableRows];

int32_t FindPlatformBridge(int32_t *generation, int32_t *flag, int32_t *value);
uint32_t FindLpcBridgeByDeviceId(uint16_t vendor, uint16_t device);
int32_t PlatformQueryStub(void);
int32_t IsFwCapabilityBit2Clear(int32_t *out);
int32_t LookupLanguageById(uint32_t id, LanguageRow *row);
int32_t FetchFwPlatformInfo(void);
// The row goes out as the bytes of a WirelessDeviceRow: the buffer holds at
// least sizeof(WirelessDeviceRow) bytes.
int32_t FindInstalledWirelessDevice(uint8_t *row);
int32_t FindWirelessDeviceById(uint16_t id, uint8_t *row);
int32_t GetGbeRegionWord10(uint16_t *out);
int32_t ReadGbeMmioFirstDword(uint32_t *out);
int32_t IsValueInList(const uint32_t *values, uint32_t count, uint32_t value);
int32_t DetectPlatformGeneration(void);
int32_t MapVoskDeviceIdToGeneration(uint32_t id);
int32_t GetPlatformGeneration(void);
int32_t IsGraphicsDevicePresent(int32_t *flag);

// Forget the run's cached generation and firmware values.
void ResetPlatformCaches(void);
