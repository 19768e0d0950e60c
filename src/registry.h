// The module registry: the ten module positions of the adapter layer, the
// entry points each module offers, and the dispatch by module index.
#pragma once

#include "src/zyl.h"

constexpr uint32_t kZylModuleCount = 10;

// The seven entry points of a module, in registry order.
struct ZylModuleEntries {
  bool (*IsDeviceSupported)(const ZylDeviceLocation *location);
  ZYL_STATUS (*InitializeAdapter)(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                  uint32_t flags);
  ZYL_STATUS (*GetAdapterName)(const ZylDeviceLocation *location, char *buffer, uint32_t *length);
  bool (*IsEnabled)(void);
  uint32_t (*GetSignature)(void);
  uint32_t (*Hook)(void *opaque, uint64_t value);
  ZYL_STATUS (*GetVirtualDeviceInfo)(ZylDeviceLocation location, ZYL_DEVICE *device);
};

// The signature each module must report before it may open an adapter.
extern const uint32_t ZylModuleSignatureTable[kZylModuleCount];

// The built-in modules.
extern const ZylModuleEntries ZylCorlaModuleEntries;  // 0 gigabit
extern const ZylModuleEntries ZylDembyModuleEntries;  // 1 10/100
extern const ZylModuleEntries ZylFeskoModuleEntries;  // 2 first 10-gigabit
extern const ZylModuleEntries ZylZorbModuleEntries;   // 3 10-gigabit
extern const ZylModuleEntries ZylSorvModuleEntries;   // 4 queue-pair 10-gigabit
extern const ZylModuleEntries ZylYolvModuleEntries;   // 5 40-gigabit
extern const ZylModuleEntries ZylTesskModuleEntries;  // 6 switch interface
extern const ZylModuleEntries ZylEmptyModuleEntries;  // 7, 8, 9

// Puts other entries at a position (tests install their own modules this
// way) and returns the ones that were there; null restores the built-in.
const ZylModuleEntries *ZylReplaceModuleEntries(uint32_t index, const ZylModuleEntries *entries);

bool _ZylFindModuleForDevice(const ZylDeviceLocation *location, uint32_t *index);
bool _ZylModuleIsDeviceSupported(const ZylDeviceLocation *location, uint32_t index);
ZYL_STATUS _ZylModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                       uint32_t flags, uint32_t index);
ZYL_STATUS _ZylModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length,
                                    uint32_t index);
bool _ZylModuleIsEnabled(uint32_t index);
uint32_t _ZylModuleGetSignature(uint32_t index);
bool _ZylIsDeviceSupportedByValidModule(const ZylDeviceLocation *location);
ZYL_STATUS _ZylGetVirtualDeviceInfo(const ZylDeviceLocation *location, ZYL_DEVICE *device);
uint32_t _ZylCallModuleHooks(void *opaque, uint64_t value);

// ------------------------------------------------------------ for the modules
// Reads the device's configuration header into a scratch buffer and asks
// the family's device check about it; false when the scratch memory cannot
// be had.
typedef bool (*ZylFamilyDeviceCheck)(const uint8_t *config);
bool _ZylModuleCheckDevice(const ZylDeviceLocation *location, ZylFamilyDeviceCheck check, const char *file,
                           uint32_t line);

// Fields of a location that the registry reads.
uint8_t ZylLocationKind(const ZylDeviceLocation *location);
uint16_t ZylLocationOwner(const ZylDeviceLocation *location);
// The packed bus/device/function word.
uint32_t ZylLocationPacked(const ZylDeviceLocation *location);
