// The gigabit module's media answers: the link capabilities and the
// media type of the PHY, which on the server generations follow the
// pluggable module.
#include "adapters/gigabit/corla_counters.h"
#include "adapters/gigabit/shared/quon_yamsi.h"
#include "src/device_i.h"

namespace {

constexpr uint32_t kCapsGigabitFull = kZylSpeed1GFull, kCapsFastFull = kZylSpeed100Full;
constexpr uint32_t kCapsCopper = kZylSpeed10Half | kZylSpeed10Full | kZylSpeed100Half | kZylSpeed100Full | kZylSpeed1GFull;
constexpr uint8_t kComplianceFastOnly = 1u << 5;  // 100BASE-FX/LX module
constexpr uint32_t kOzmPhyType = 7;
constexpr uint16_t kFibreDevice = 0x1F40, kBackplaneDevice = 0x1F45;
constexpr uint32_t kCapsBackplane = 0x1000;

// The family area holds the server generations' record only on those
// generations; on the others its bytes belong to another family's record.
const quon_yamsi_family *ServerFamily(ZYL_ADAPTER *adapter) {
  uint64_t id = adapter->MacType;
  if (id < kZylCorlaMacYamsiA || id == kZylCorlaMacVfA || id == kZylCorlaMacVfB) return nullptr;
  return quon_yamsi_of(_ZylCorlaHw(adapter));
}

}  // namespace

ZYL_STATUS _ZylCorlaGetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *capabilities) {
  if (capabilities == nullptr) return 1;
  quon_hw *hw = _ZylCorlaHw(adapter);
  const quon_yamsi_family *family = ServerFamily(adapter);
  bool sgmii = adapter->MacType >= kZylCorlaMacYamsiC && family != nullptr && family->sgmii_in_use;
  bool fastOnly = family != nullptr && (family->sfp_compliance & kComplianceFastOnly);
  uint32_t caps = kCapsGigabitFull;
  if (_ZylCorlaGetMediaType(adapter) == 0 || sgmii) caps = fastOnly ? kCapsFastFull : kCapsCopper;
  if (hw->phy.type == kOzmPhyType) caps &= ~kCapsGigabitFull;
  if (adapter->MacType == kZylCorlaMacYamsiE && adapter->VendorId == kZylCorlaVendor) {
    if (adapter->DeviceId == kFibreDevice) caps = kCapsGigabitFull;
    if (adapter->DeviceId == kBackplaneDevice) caps = kCapsBackplane;
  }
  *capabilities = caps;
  return 0;
}

uint32_t _ZylCorlaGetPhyMediaType(ZYL_ADAPTER *adapter) {
  const quon_yamsi_family *family = ServerFamily(adapter);
  if (family == nullptr || !family->sfp_present) return 2;
  switch (_ZylCorlaHw(adapter)->phy.media_type) {
    case quon_media_type_copper: return 0;
    case quon_media_type_fiber:
    case quon_media_type_internal_serdes: return 1;
    default: return 3;
  }
}
