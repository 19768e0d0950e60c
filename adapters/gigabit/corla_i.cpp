// Device identification of the gigabit module: the registry's device
// check, the module MAC id of a PCI header, and the id kept in the
// adapter record.
#include <string.h>

#include "adapters/gigabit/corla.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "src/hwbus_i.h"

namespace {

// The PCI header's fields.
constexpr uint32_t kHeaderVendor = offsetof(PCI_DEVICE, VendorId), kHeaderDevice = offsetof(PCI_DEVICE, DeviceId);
constexpr uint32_t kHeaderRevision = offsetof(PCI_DEVICE, RevisionId);
constexpr uint32_t kHeaderSubsystemVendor = offsetof(PCI_DEVICE, SubsystemVendorId);
constexpr uint32_t kHeaderSubsystem = offsetof(PCI_DEVICE, SubsystemId);
constexpr uint32_t kHeaderBytes = sizeof(PCI_DEVICE);

// Two ids that the shared code knows under another id.
struct Substitution {
  uint16_t from, to;
};
// The lookup walks the whole table, but no new id appears as an old one, so a device is replaced
// at most once: 0x10BE becomes 0x10F5 and stays that.
constexpr Substitution kSubstitutions[] = {{0x10BE, 0x10F5}, {0xFF20, 0xF0E0}};

constexpr uint16_t kVfDeviceIds[] = {0x10CA, 0x1520, 0x152D, 0x152F};

// Module MAC id of each shared-code MAC type, indexed by the type.
constexpr ZylCorlaMacId kMacIdOfType[quon_num_macs] = {
    kZylCorlaMacNone,      kZylCorlaMacDunsa,     kZylCorlaMacFelkoA,    kZylCorlaMacFelkoB,    kZylCorlaMacTirvoA,
    kZylCorlaMacTirvoB,    kZylCorlaMacTirvoB,    kZylCorlaMacTirvoB,    kZylCorlaMacTirvoB,    kZylCorlaMacBemlaA,
    kZylCorlaMacBemlaA,    kZylCorlaMacBemlaB,    kZylCorlaMacBemlaB,    kZylCorlaMacTobriA,    kZylCorlaMacTobriA,
    kZylCorlaMacTobriB,    kZylCorlaMacTobriC,    kZylCorlaMacTobriC,    kZylCorlaMacIvtor,     kZylCorlaMacPelk8lanA,
    kZylCorlaMacPelk8lanB, kZylCorlaMacPelk8lanC, kZylCorlaMacPelk8lanD, kZylCorlaMacPelk8lanE, kZylCorlaMacPelk8lanF,
    kZylCorlaMacYamsiA,    kZylCorlaMacYamsiB,    kZylCorlaMacYamsiC,    kZylCorlaMacYamsiD,    kZylCorlaMacYamsiE,
    kZylCorlaMacSabroA,    kZylCorlaMacSabroB,    kZylCorlaMacVfA,       kZylCorlaMacVfB,
};

// Joins two bytes with the low one first, so it works for any alignment and host byte order: bytes
// 0x34, 0x12 give 0x1234. Put16 is its inverse.
uint16_t Get16(const uint8_t *header, uint32_t offset) { return (uint16_t)(header[offset] | header[offset + 1] << 8); }
void Put16(uint8_t *header, uint32_t offset, uint16_t value) {
  header[offset] = (uint8_t)value;
  header[offset + 1] = (uint8_t)(value >> 8);
}

}  // namespace

// The bound check keeps a type past the table's end from indexing it; such a type counts as no
// supported MAC.
ZylCorlaMacId _ZylCorlaMacIdOfType(quon_mac_type type) {
  return type < quon_num_macs ? kMacIdOfType[type] : kZylCorlaMacNone;
}

// With a record, the ids and the MAC type stay in it for the shared code to use later. Without
// one, a temporary record serves the lookup and is freed before the return, so only the id
// survives.
ZylCorlaMacId _ZylCorlaGetMacIdFromPci(const uint8_t *header, quon_hw *hw) {
  ZylMaskedDebugPrint(kQuonDebugEntry, "Entering _ZylCorlaGetMacIdFromPci\n");
  quon_hw *record = hw;
  if (record == nullptr) {
    record = (quon_hw *)ZylAllocateMemory(sizeof(quon_hw), __FILE__, __LINE__);
    if (record == nullptr) return kZylCorlaMacNone;
    memset(record, 0, sizeof(*record));
    record->mac.type = quon_undefined;
  }
  record->device_id = Get16(header, kHeaderDevice);
  record->revision_id = header[kHeaderRevision];
  record->vendor_id = Get16(header, kHeaderVendor);
  record->subsystem_device_id = Get16(header, kHeaderSubsystem);
  record->subsystem_vendor_id = Get16(header, kHeaderSubsystemVendor);
  // The replacement must come before quon_set_mac_type, which works from the record. Only the
  // record's device id changes; the header keeps the real one.
  for (const Substitution &s : kSubstitutions)
    if (record->device_id == s.from) record->device_id = s.to;
  (void)quon_set_mac_type(record);
  ZylCorlaMacId id = _ZylCorlaMacIdOfType(record->mac.type);
  if (hw == nullptr) ZylFreeMemory(record, __FILE__, __LINE__);
  return id;
}

// The vendor is compared first, so foreign devices cost no allocation. A failed allocation in the
// lookup also answers false.
bool _ZylCorlaIsDeviceSupported(const uint8_t *header, void *) {
  if (header == nullptr || Get16(header, kHeaderVendor) != kZylCorlaVendor) return false;
  return _ZylCorlaGetMacIdFromPci(header, nullptr) != kZylCorlaMacNone;
}

// Rebuilds the five id fields of a PCI header from the adapter record, so that the open and the
// registry's check share one lookup. With the module's interface already attached, its shared-code
// record is filled as a side effect.
bool _ZylCorlaSetMacId(ZYL_ADAPTER *adapter) {
  uint8_t header[kHeaderBytes];
  memset(header, 0, sizeof(header));
  Put16(header, kHeaderVendor, adapter->VendorId);
  Put16(header, kHeaderDevice, adapter->DeviceId);
  Put16(header, kHeaderSubsystemVendor, adapter->SubsystemVendorId);
  Put16(header, kHeaderSubsystem, adapter->SubsystemId);
  header[kHeaderRevision] = adapter->RevisionId;
  ZylCorlaAdapterInterface *module = (ZylCorlaAdapterInterface *)adapter->ModuleHardware;
  adapter->MacType = _ZylCorlaGetMacIdFromPci(header, module != nullptr ? &module->hw : nullptr);
  return adapter->MacType != kZylCorlaMacNone;
}

// The open uses this to cut a virtual function's init flags down to the permitted ones.
bool _ZylCorlaIsVfDeviceId(uint16_t deviceId) {
  for (uint16_t id : kVfDeviceIds)
    if (id == deviceId) return true;
  return false;
}
