// The switch-interface family: its two devices are recognised and an
// adapter is accepted, but nothing drives it, so every operation slot stays
// empty and the generic API answers for it.
#include <string.h>

#include "adapters/switch/module6.h"
#include "adapters/switch/shared/tessk.h"
#include "src/device_i.h"
#include "src/zylpci.h"

namespace {

// Recognises the family's two devices from a copy of their PCI configuration space and supplies
// the small operations that answer for an adapter. Recognition runs one way: the support check
// calls the MAC type lookup, which copies the ids into a temporary shared-code record and
// translates the resulting kind into the layer's own MAC type numbers. Zero means no match
// throughout, which is what lets the support check be a plain comparison with 0. The remaining
// functions read an adapter's fields or give fixed answers, and none of them touches the hardware.
enum ZylTesskMacType : uint32_t {
  kTesskMacTypeNone = 0,
  kTesskMacTypePhysical = 0x60001,
  kTesskMacTypeVirtual = 0x60002,
};
// The layer's receive-offload capability flag.
constexpr uint32_t kOffloadReceive = 0x20000;

// memcpy allows any offset, aligned or not, where a cast to uint16_t * would not. The bytes are
// taken in host order, which matches PCI's little-endian layout on a little-endian processor. The
// caller must supply a config buffer that reaches at least offset + 2 bytes.
uint16_t ConfigWord(const uint8_t *config, uint32_t offset) {
  uint16_t value = 0;
  memcpy(&value, config + offset, sizeof(value));
  return value;
}

}  // namespace

// Builds a throwaway record, so nothing is kept between calls. Vendor 0x8086 with device 0x15A4
// becomes tessk_mac_pf and then 0x60001; a null config or an unknown id gives 0. The revision and
// subsystem ids are copied too but do not affect the choice.
uint32_t _ZylTesskGetMacTypeFromPci(const uint8_t *config) {
  if (config == nullptr) return kTesskMacTypeNone;
  // Zeroing matters: tessk_set_mac_type does not write mac_kind when it fails.
  tessk_hw hw = {};
  hw.pci_vendor_id = ConfigWord(config, kZylPciVendorId);
  hw.pci_device_id = ConfigWord(config, kZylPciDeviceId);
  hw.pci_revision_id = config[kZylPciRevisionId];
  hw.pci_subsystem_id = ConfigWord(config, kZylPciSubsystemId);
  hw.pci_subsystem_vendor_id = ConfigWord(config, kZylPciSubsystemVendorId);
  if (tessk_set_mac_type(&hw) != 0) return kTesskMacTypeNone;
  if (hw.mac_kind == tessk_mac_pf) return kTesskMacTypePhysical;
  if (hw.mac_kind == tessk_mac_vf) return kTesskMacTypeVirtual;
  return kTesskMacTypeNone;
}

bool _ZylTesskIsDeviceSupported(const uint8_t *config) { return _ZylTesskGetMacTypeFromPci(config) != 0; }

// Returns 0 without writing the device or *handle, so the status alone does not tell a caller that
// a handle was filled in.
ZYL_STATUS _ZylTesskInitializeAdapter(ZylDeviceLocation, ZYL_DEVICE *, ZYL_ADAPTER **, uint32_t) { return 0; }

// Operations of the family that no slot filler installs.
int32_t _ZylTesskGetAdapterModule(ZYL_ADAPTER *) { return kTesskModuleNumber; }

// The handle is checked before any field is read. physical is optional, and on a bad handle it is
// set to 0 along with the returned base, so the caller never sees a stale address.
uint64_t _ZylTesskGetRegisterWindow(ZYL_ADAPTER *adapter, uint64_t *physical) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) {
    if (physical != nullptr) *physical = 0;
    return 0;
  }
  if (physical != nullptr) *physical = adapter->RegisterPhysical;
  return adapter->RegisterBase;
}

uint32_t _ZylTesskGetDefaultStatusText(void) { return ZylRegisterCustomStatusText(0, "Unknown"); }

// Null counts as not set. The mask 0x20000 is 1 << 17, the bit in the name.
bool _ZylTesskIsOffloadBit17Set(ZYL_ADAPTER *adapter) {
  return adapter != nullptr && (adapter->OffloadCapabilities & kOffloadReceive) != 0;
}

namespace {
// One distinct body per operation, so that each has an address of its own.
template <int N> void Nothing(ZYL_ADAPTER *) {}
// The unused argument N makes each instance a separate function even though the bodies are the
// same.
template <int N> ZYL_STATUS Zero(ZYL_ADAPTER *) { return 0; }
template <int N> bool False(ZYL_ADAPTER *) { return false; }
}  // namespace

void (*const ZylTesskUnusedNothing[kTesskUnusedNothingCount])(ZYL_ADAPTER *) = {Nothing<0>, Nothing<1>, Nothing<2>};
// The indexes run from 0 to 33, matching the declared 34. A shorter list would still compile and
// leave null pointers at the end, so the count in the header and this list must change together.
ZYL_STATUS (*const ZylTesskUnusedZero[kTesskUnusedZeroCount])(ZYL_ADAPTER *) = {
    Zero<0>,  Zero<1>,  Zero<2>,  Zero<3>,  Zero<4>,  Zero<5>,  Zero<6>,  Zero<7>,  Zero<8>,  Zero<9>,  Zero<10>, Zero<11>,
    Zero<12>, Zero<13>, Zero<14>, Zero<15>, Zero<16>, Zero<17>, Zero<18>, Zero<19>, Zero<20>, Zero<21>, Zero<22>, Zero<23>,
    Zero<24>, Zero<25>, Zero<26>, Zero<27>, Zero<28>, Zero<29>, Zero<30>, Zero<31>, Zero<32>, Zero<33>};
bool (*const ZylTesskUnusedFalse[kTesskUnusedFalseCount])(ZYL_ADAPTER *) = {False<0>, False<1>, False<2>, False<3>,
                                                                           False<4>};

// output may be null; the answer is 0 either way.
ZYL_STATUS _ZylTesskClearOutput(ZYL_ADAPTER *, uint32_t *output) {
  if (output != nullptr) *output = 0;
  return 0;
}

uint32_t _ZylTesskAnswer8000(ZYL_ADAPTER *) { return 0x8000; }

uint32_t _ZylTesskAnswerAllOnes(ZYL_ADAPTER *) { return 0xFFFFFFFF; }
