// Small platform queries: the platform bridge and engine generation, the
// presence of graphics, wireless and LAN devices, and cached firmware
// values.
#pragma once

#include <stdint.h>

struct PlatformRow {
  uint16_t DeviceId;
  const char *Name;
  int32_t Generation;
  int32_t Value;
};
constexpr uint32_t kPlatformRowCount = 84;
extern const PlatformRow PlatformTable[kPlatformRowCount];

// A wireless adapter; the flag at byte 64 tells that it serves the remote
// management feature.
struct WirelessRow {
  uint16_t DeviceId;
  char ProductName[30];
  char CodeName[32];
  int32_t RemoteManagement;
};
static_assert(__builtin_offsetof(WirelessRow, RemoteManagement) == 64, "the flag sits at byte 64");

struct LanguageRow {
  uint32_t Id;
  const char *Name;
};
constexpr uint32_t kLanguageCount = 28;
extern const LanguageRow LanguageTable[kLanguageCount];

int32_t FindPlatformBridge(int32_t *generation, int32_t *flag, int32_t *value);
uint32_t FindLpcBridgeByDeviceId(uint16_t vendor, uint16_t device);
int32_t PlatformQueryStub(void);
int32_t IsFwCapabilityBit2Clear(int32_t *out);
int32_t LookupLanguageById(uint32_t id, LanguageRow *row);
int32_t FetchFwPlatformInfo(void);
int32_t FindInstalledWirelessDevice(WirelessRow *row);
int32_t FindWirelessDeviceById(uint16_t id, WirelessRow *row);
int32_t GetGbeRegionWord10(uint16_t *out);
int32_t ReadGbeMmioFirstDword(uint32_t *out);
int32_t IsValueInList(const uint32_t *values, uint32_t count, uint32_t value);
int32_t DetectPlatformGeneration(void);
int32_t MapVoskDeviceIdToGeneration(uint32_t id);
int32_t GetPlatformGeneration(void);
int32_t IsGraphicsDevicePresent(int32_t *flag);
