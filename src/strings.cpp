// Adapter and flash names for display and logs; nothing in the layer
// branches on them.
#include "src/strings.h"

#include <string.h>

#include "src/device_i.h"
#include "src/registry.h"
#include "src/zylflash.h"
#include "src/zylpci.h"

// Turns PCI ids or a flash id into a display name in the caller's buffer. For an adapter, the
// registry looks for a module that accepts the location and lets it answer; otherwise the default
// table is used. The table lookup gathers the ids, picks a row and copies its name. Flash names
// come from the adapter's own operation first, then from the identified part, then from the flash
// id. Throughout, *length is the buffer's capacity on entry and the text's length afterwards, so
// code that copies twice must save the capacity.
const ZylAdapterNameEntry ZylDefaultNameTable[] = {
    ZYL_UNKNOWN_DEVICE_ROW,
};
const uint32_t ZylDefaultNameTableRows = sizeof(ZylDefaultNameTable) / sizeof(ZylDefaultNameTable[0]);

const ZylAdapterNameEntry ZylEmptyNameTable[] = {
    ZYL_UNKNOWN_DEVICE_ROW,
};
const uint32_t ZylEmptyNameTableRows = sizeof(ZylEmptyNameTable) / sizeof(ZylEmptyNameTable[0]);

// Vendor and device must be equal; only the revision and subsystem fields have wildcards. A device
// 0x8086/0x107B therefore does not match the 0xFFFF/0xFFFF unknown row, which is reached as the
// last-row fallback instead.
static bool RowMatches(const ZylAdapterNameEntry &row, const ZylDeviceIds &ids) {
  return row.VendorId == ids.VendorId && row.DeviceId == ids.DeviceId &&
         (row.RevisionId == kZylAnyRevision || row.RevisionId == ids.RevisionId) &&
         (row.SubsystemVendorId == kZylAnyId || row.SubsystemVendorId == ids.SubsystemVendorId) &&
         (row.SubsystemId == kZylAnyId || row.SubsystemId == ids.SubsystemId);
}

// Returns null only for bad arguments, and then leaves *length alone. The text belongs to the
// table or is a literal, so the caller must not free it.
const char *_ZylMatchAdapterName(const ZylDeviceIds *ids, uint32_t *length, const ZylAdapterNameEntry *table,
                                 uint32_t rows) {
  if (ids == nullptr || table == nullptr || rows == 0) return nullptr;
  // Relies on rows being nonzero, or the subtraction would wrap. Since the loop stops at the first
  // match, specific rows must stand before wildcard rows for the same device.
  const ZylAdapterNameEntry *found = &table[rows - 1];
  for (uint32_t i = 0; i < rows; ++i) {
    if (RowMatches(table[i], *ids)) {
      found = &table[i];
      break;
    }
  }
  const char *name = found->Name != nullptr ? found->Name : "";
  if (length != nullptr) *length = (uint32_t)strlen(name);
  return name;
}

// A short buffer still receives a cut, terminated text along with the error. For "ABCDE" and 4
// bytes it holds "ABC", *length becomes 5 and the status is not enough space; 6 bytes would
// succeed. A retry needs *length + 1 bytes.
ZYL_STATUS _ZylCopyName(const char *text, char *buffer, uint32_t *length) {
  ZYL_STATUS tooSmall = ZylStatusNotEnoughSpace();
  if (text == nullptr || buffer == nullptr || length == nullptr) return kZylInvalidParameter;
  uint32_t size = *length;
  uint32_t textLength = (uint32_t)strlen(text);
  *length = textLength;
  // With no room even for the terminator, size - 1 would wrap and let the whole text be copied.
  if (size == 0) return tooSmall;
  uint32_t copied = textLength < size - 1 ? textLength : size - 1;
  memcpy(buffer, text, copied);
  buffer[copied] = '\0';
  // The terminator needs its own byte.
  return textLength < size ? 0 : tooSmall;
}

// Reports no failure: when memory or the read fails, the ids stay zero and the caller goes on to
// look up a name with them.
static void GatherIds(const ZylDeviceLocation *location, ZylDeviceIds *ids) {
  memset(ids, 0, sizeof(*ids));
  if (ZylIsPciIoLocation(location)) {
    ZYL_DEVICE *device = static_cast<ZYL_DEVICE *>(ZylAllocateMemory(sizeof(ZYL_DEVICE), __FILE__, __LINE__));
    if (device == nullptr) return;
    if (ZylGetDeviceInformation(location, device) == 0) {
      ids->VendorId = device->VendorId;
      ids->DeviceId = device->DeviceId;
      ids->SubsystemVendorId = device->SubsystemVendorId;
      ids->SubsystemId = device->SubsystemId;
      ids->RevisionId = device->RevisionId;
    }
    ZylFreeMemory(device, __FILE__, __LINE__);
    return;
  }
  uint8_t *config = static_cast<uint8_t *>(ZylAllocateMemory(256, __FILE__, __LINE__));
  if (config == nullptr) return;
  // The buffer must hold kZylPciHeaderDwords four-byte words and cover each offset read below.
  memset(config, 0, 256);
  if (ZylReadPciConfigSpace(location, reinterpret_cast<uint32_t *>(config), kZylPciHeaderDwords) == 0) {
    // Two-byte copies take the fields as stored, which suits PCI's little-endian layout on a
    // little-endian processor.
    memcpy(&ids->VendorId, config + kZylPciVendorId, 2);
    memcpy(&ids->DeviceId, config + kZylPciDeviceId, 2);
    ids->RevisionId = config[kZylPciRevisionId];
    memcpy(&ids->SubsystemVendorId, config + kZylPciSubsystemVendorId, 2);
    memcpy(&ids->SubsystemId, config + kZylPciSubsystemId, 2);
  }
  ZylFreeMemory(config, __FILE__, __LINE__);
}

ZYL_STATUS _ZylLookupAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length,
                                 const ZylAdapterNameEntry *table, uint32_t rows) {
  if (location == nullptr || buffer == nullptr || length == nullptr || table == nullptr || rows == 0)
    return kZylInvalidParameter;
  ZylDeviceIds ids;
  GatherIds(location, &ids);
  // The matcher gets null for its length because *length still holds the buffer's capacity, which
  // the copy needs to read.
  return _ZylCopyName(_ZylMatchAdapterName(&ids, nullptr, table, rows), buffer, length);
}

ZYL_STATUS ZylGetAdapterNameFromLocation(const ZylDeviceLocation *location, char *buffer, uint32_t *length) {
  if (location == nullptr || buffer == nullptr || length == nullptr) return kZylInvalidParameter;
  uint32_t index = 0;
  if (_ZylFindModuleForDevice(location, &index)) return _ZylModuleGetAdapterName(location, buffer, length, index);
  // A device that no module accepts still succeeds here, as "Unknown Device": 14 characters, so 15
  // bytes are needed.
  return _ZylLookupAdapterName(location, buffer, length, ZylDefaultNameTable, ZylDefaultNameTableRows);
}

// One board names its LAN-on-motherboard port differently when the port's
// EEPROM says so.
constexpr uint16_t kOverrideVendor = 0x8086;
constexpr uint16_t kOverrideDevice = 0x107B;
constexpr uint16_t kOverrideSubsystemVendor = 0x1028;
constexpr uint16_t kOverrideSubsystem = 0x018A;
constexpr uint32_t kOverrideInitFlag = 0x20000000u;
constexpr uint32_t kOverrideEepromWord = 3;
constexpr uint16_t kOverrideKeepTableName = 0x800;
static const char kOverrideName[] = "Gigabit Ethernet Controller (Copper) LOM";

ZYL_STATUS ZylGetAdapterName(ZYL_ADAPTER *handle, char *buffer, uint32_t *length) {
  if (!ZYL_OPEN(handle) || buffer == nullptr || length == nullptr) return ZylNotOpen(handle);
  // The lookup below replaces *length with the name's length, so the capacity is saved for the
  // second copy into the same buffer.
  uint32_t size = *length;
  ZYL_STATUS status = ZylGetAdapterNameFromLocation(&handle->Location, buffer, length);
  if (status != 0) return status;
  // The EEPROM is read only after all four ids and the init flag match, so other adapters are
  // named without touching it.
  if (handle->VendorId == kOverrideVendor && handle->DeviceId == kOverrideDevice &&
      handle->SubsystemVendorId == kOverrideSubsystemVendor && handle->SubsystemId == kOverrideSubsystem &&
      (handle->InitFlags & kOverrideInitFlag) != 0) {
    uint16_t word = 0;
    // A failed read counts as 0. Bit 0x800 is then clear and the override name is used, whereas a
    // word of 0x0800 keeps the table name.
    if (ZylReadEeprom16(handle, kOverrideEepromWord, &word) != 0) word = 0;
    if ((word & kOverrideKeepTableName) == 0) _ZylCopyName(kOverrideName, buffer, &size);
  }
  return 0;
}

// Finds a location for the header's ids first, so that naming goes through the registry as it does
// for any other location.
ZYL_STATUS ZylGetAdapterNameFromPciDevice(const PCI_DEVICE *header, char *buffer, uint32_t *length) {
  if (header == nullptr || buffer == nullptr || length == nullptr) return kZylInvalidParameter;
  ZylDeviceLocation location;
  memset(&location, 0, sizeof(location));
  ZYL_STATUS status = ZylFindDeviceLocationByIds(header, &location);
  if (status != 0) return status;
  return ZylGetAdapterNameFromLocation(&location, buffer, length);
}

// Ids that a flash answers with when there is none.
static bool IsAbsentFlashId(uint16_t id) {
  return id == 0 || id == 0x9090 || id == 0x9292 || id == 0xE700 || id == 0xFFFF;
}

// Success does not promise a name: an id that yields no part returns 0 with *name null, and the
// caller must allow for that. Ids that mean an absent flash return the missing status instead.
ZYL_STATUS _ZylGetFlashNameFromId(uint16_t flashId, const char **name) {
  if (name != nullptr) *name = nullptr;
  if (IsAbsentFlashId(flashId)) return ZylStatusFlashMissing();
  const ZylFlashPart *part = nullptr;
  uint16_t id = flashId;
  _ZylLookupFlashPart(&id, &part);
  if (name != nullptr && part != nullptr) *name = part->Name;
  return 0;
}

ZYL_STATUS ZylGetFlashName(ZYL_ADAPTER *handle, char *buffer, uint32_t *length) {
  ZYL_STATUS status = ZylStatusAdapterHandleInvalid();
  if (!ZYL_OPEN(handle)) return status;
  if (buffer == nullptr || length == nullptr) return kZylInvalidParameter;
  status = ZylCallSlot<kZylSlotGetFlashName>(handle, buffer, length);
  // Only a not-implemented answer leads to the generic lookup; success or any other error from the
  // operation is final.
  if (!ZylIsNotImplemented(status)) return status;

  const char *name = nullptr;
  uint16_t flashId = 0;
  status = ZylGetFlashId(handle, &flashId);
  if (status == 0) {
    // The identified part's name takes precedence over the id. Here a null name means a missing
    // flash, while in the id branch it becomes an empty text with success.
    if (handle->FlashInfo.PartIdentified == 1) {
      name = handle->FlashInfo.Part.Name;
      if (name == nullptr) status = ZylStatusFlashMissing();
    } else {
      status = _ZylGetFlashNameFromId(flashId, &name);
    }
  }
  if (status == 0) return _ZylCopyName(name != nullptr ? name : "", buffer, length);
  // The caller gets both the text and the missing status. The copy's own result is dropped so that
  // it cannot hide that status.
  if (status == ZylStatusFlashMissing()) _ZylCopyName("No FLASH", buffer, length);
  return status;
}
