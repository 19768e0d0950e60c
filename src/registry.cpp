// The module registry. Every search walks the positions from 0 upward, so
// a device that two modules accept goes to the lower position.
#include "src/registry.h"

#include <string.h>

#include "src/device_i.h"
#include "src/strings.h"
#include "src/zylpci.h"

// Routes adapter-layer calls to one of ten modules through a shared table of entry-point records,
// gModules. A caller first finds a position, by asking the modules in turn whether they accept a
// location, then passes that position to the dispatchers, which check its range and call through
// the table. Replacing a record redirects later calls for that position. Opening an adapter also
// requires the module's signature to equal the value listed here. The rest serves the modules: a
// shared device check, and the record that fills unused positions.
const uint32_t ZylModuleSignatureTable[kZylModuleCount] = {
    0x5A300C0Au, 0x5A310D1Bu, 0x5A320E2Cu, 0x5A330F3Du, 0x5A34104Eu,
    0x5A35115Fu, 0x5A361260u, 0x5A371371u, 0x5A381482u, 0x5A391593u,
};

// No position is ever null: a null replacement is turned into the built-in record, so the
// dispatchers call through these pointers without a test.
static const ZylModuleEntries *gModules[kZylModuleCount] = {
    &ZylCorlaModuleEntries, &ZylDembyModuleEntries, &ZylFeskoModuleEntries, &ZylZorbModuleEntries,
    &ZylSorvModuleEntries,  &ZylYolvModuleEntries,  &ZylTesskModuleEntries, &ZylEmptyModuleEntries,
    &ZylEmptyModuleEntries, &ZylEmptyModuleEntries,
};

// Keeps its own constant list because gModules may already have been overwritten. The order must
// match the initial gModules, and the caller must have checked the index.
static const ZylModuleEntries *BuiltIn(uint32_t index) {
  static const ZylModuleEntries *const builtIn[kZylModuleCount] = {
      &ZylCorlaModuleEntries, &ZylDembyModuleEntries, &ZylFeskoModuleEntries, &ZylZorbModuleEntries,
      &ZylSorvModuleEntries,  &ZylYolvModuleEntries,  &ZylTesskModuleEntries, &ZylEmptyModuleEntries,
      &ZylEmptyModuleEntries, &ZylEmptyModuleEntries,
  };
  return builtIn[index];
}

// The pointer itself is stored, so the record must stay alive while it is installed. Passing the
// returned pointer back undoes the change; a null return means the index was out of range.
const ZylModuleEntries *ZylReplaceModuleEntries(uint32_t index, const ZylModuleEntries *entries) {
  if (index >= kZylModuleCount) return nullptr;
  const ZylModuleEntries *previous = gModules[index];
  gModules[index] = entries != nullptr ? entries : BuiltIn(index);
  return previous;
}

bool _ZylModuleIsDeviceSupported(const ZylDeviceLocation *location, uint32_t index) {
  if (index >= kZylModuleCount) return false;
  return gModules[index]->IsDeviceSupported(location);
}

// Leaves *index untouched when no module accepts the device. Pass null when only the yes or no
// matters. Neither the signature nor the enabled state is consulted here.
bool _ZylFindModuleForDevice(const ZylDeviceLocation *location, uint32_t *index) {
  for (uint32_t i = 0; i < kZylModuleCount; ++i) {
    if (!_ZylModuleIsDeviceSupported(location, i)) continue;
    if (index != nullptr) *index = i;
    return true;
  }
  return false;
}

uint32_t _ZylModuleGetSignature(uint32_t index) {
  if (index >= kZylModuleCount) return 0;
  return gModules[index]->GetSignature();
}

ZYL_STATUS _ZylModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                       uint32_t flags, uint32_t index) {
  if (index >= kZylModuleCount) return ZylStatusWrongModule();
  ZYL_STATUS status = ZylStatus(kZylWordNoSignature);
  // The signature is compared before the module sees the device or handle. Position 7 with its
  // built-in record reports 0 against 0x5A371371, so it ends here with the no-signature status.
  if (_ZylModuleGetSignature(index) != ZylModuleSignatureTable[index]) return status;
  return gModules[index]->InitializeAdapter(location, device, handle, flags);
}

ZYL_STATUS _ZylModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length,
                                    uint32_t index) {
  if (index >= kZylModuleCount) return ZylStatusWrongModule();
  return gModules[index]->GetAdapterName(location, buffer, length);
}

bool _ZylModuleIsEnabled(uint32_t index) {
  if (index >= kZylModuleCount) return false;
  return gModules[index]->IsEnabled();
}

// Does not stop at the first module that accepts the device: if that one's signature differs, a
// later position can still make the answer true.
bool _ZylIsDeviceSupportedByValidModule(const ZylDeviceLocation *location) {
  for (uint32_t i = 0; i < kZylModuleCount; ++i)
    if (_ZylModuleIsDeviceSupported(location, i) && _ZylModuleGetSignature(i) == ZylModuleSignatureTable[i])
      return true;
  return false;
}

ZYL_STATUS _ZylGetVirtualDeviceInfo(const ZylDeviceLocation *location, ZYL_DEVICE *device) {
  uint32_t index = 0;
  // The null test must come first, because the location is dereferenced below to pass it by value.
  if (location == nullptr || !_ZylFindModuleForDevice(location, &index)) return ZylStatusWrongModule();
  return gModules[index]->GetVirtualDeviceInfo(*location, device);
}

uint32_t _ZylCallModuleHooks(void *opaque, uint64_t value) {
  // Hooks run in position order whether or not a module is enabled, and their results are dropped.
  for (uint32_t i = 0; i < kZylModuleCount; ++i) gModules[i]->Hook(opaque, value);
  return 0;
}

// ------------------------------------------------------------ module helpers
uint8_t ZylLocationKind(const ZylDeviceLocation *location) {
  // Keeps the low byte of the kind, so 0x0103 gives 3. A null location reads as kind 0.
  return location != nullptr ? (uint8_t)(location->Virtual.Kind & 0xFF) : 0;
}

uint16_t ZylLocationOwner(const ZylDeviceLocation *location) {
  return location != nullptr ? location->Virtual.ModuleIndex : 0;
}

uint32_t ZylLocationPacked(const ZylDeviceLocation *location) { return location != nullptr ? location->Packed : 0; }

constexpr uint32_t kConfigBufferSize = 256;

// The check sees header bytes only, never the location, so one family check serves both ways of
// reading them. It runs before the buffers are freed and must not keep the pointer.
bool _ZylModuleCheckDevice(const ZylDeviceLocation *location, ZylFamilyDeviceCheck check, const char *file,
                           uint32_t line) {
  ZYL_DEVICE *device = static_cast<ZYL_DEVICE *>(ZylAllocateMemory(sizeof(ZYL_DEVICE), file, line));
  uint8_t *config = static_cast<uint8_t *>(ZylAllocateMemory(kConfigBufferSize, file, line));
  bool supported = false;
  if (location != nullptr && device != nullptr && config != nullptr) {
    // The statuses of the reads below are not tested, so bytes they leave unwritten must reach the
    // check as zeros.
    memset(config, 0, kConfigBufferSize);
    if (ZylIsPciIoLocation(location)) {
      ZylGetDeviceInformation(location, device);
      ZylReadDeviceConfigHeader(device, reinterpret_cast<PCI_DEVICE *>(config));
      // A virtual function's own header reads no ids: the record built for it
      // carries them.
      if (ZylLocationKind(location) == kZylVirtualKind && ZylIsValidDeviceInformation(device)) {
        const ZylDeviceIds ids = {device->VendorId, device->DeviceId, device->SubsystemVendorId,
                                  device->SubsystemId, device->RevisionId};
        (void)ZylApplyDeviceIdOverride(reinterpret_cast<PCI_DEVICE *>(config), &ids);
      }
    } else {
      ZylReadPciConfigSpace(location, reinterpret_cast<uint32_t *>(config), kZylPciHeaderDwords);
    }
    supported = check(config);
  }
  // Each buffer is released on its own, since one allocation may have succeeded when the other
  // failed.
  if (device != nullptr) ZylFreeMemory(device, file, line);
  if (config != nullptr) ZylFreeMemory(config, file, line);
  return supported;
}

// ------------------------------------------------------------ empty positions
static bool EmptyIsDeviceSupported(const ZylDeviceLocation *) { return false; }
static ZYL_STATUS EmptyInitializeAdapter(ZylDeviceLocation, ZYL_DEVICE *, ZYL_ADAPTER **, uint32_t) {
  return ZylStatusWrongModule();
}
static ZYL_STATUS EmptyGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (EmptyIsDeviceSupported(location))
    status = _ZylLookupAdapterName(location, buffer, length, ZylEmptyNameTable, ZylEmptyNameTableRows);
  return status;
}
static bool EmptyIsEnabled(void) { return false; }
// No entry of the signature table is 0, so an empty position cannot pass the signature comparison.
static uint32_t EmptyGetSignature(void) { return 0; }
static uint32_t EmptyHook(void *, uint64_t) { return 0; }
static ZYL_STATUS EmptyGetVirtualDeviceInfo(ZylDeviceLocation, ZYL_DEVICE *) { return 0; }

// Every entry is a real function, which lets the searches and the hook loop visit unused positions
// without a special case.
const ZylModuleEntries ZylEmptyModuleEntries = {
    EmptyIsDeviceSupported, EmptyInitializeAdapter, EmptyGetAdapterName, EmptyIsEnabled,
    EmptyGetSignature,      EmptyHook,              EmptyGetVirtualDeviceInfo,
};
