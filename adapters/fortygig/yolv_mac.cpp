// Port settings through the firmware: promiscuous bits of the default
// element and the main VSI's VLAN filter list.
#include <string.h>

#include "adapters/fortygig/shared/yolv_prototype.h"
#include "adapters/fortygig/yolv_mac.h"
#include "adapters/fortygig/yolv_osdep.h"

namespace {

// Sends promiscuous and VLAN settings to the firmware as admin commands and maps a refusal to the
// admin-queue status. Promiscuous mode takes two commands that together cover three flag bits.
// VLAN tagging removes the filter for id 0, then adds ids 1 to 127 in one list if switched on,
// with vlan_flag recording the outcome.
constexpr uint32_t kPromiscuousBit2 = 0x4, kPromiscuousFirst = 0x2, kPromiscuousSecond = 0x1;
constexpr uint8_t kVlanElementFlags = 1;
constexpr uint8_t kTaggedVlans = 127;  // ids 1 to 127

// The id is stored low byte first, so 0x0123 becomes 0x23, 0x01.
void PutVlan(uint8_t *element, uint16_t id) {
  memset(element, 0, kYolvVlanElementSize);
  element[0] = (uint8_t)id;
  element[1] = (uint8_t)(id >> 8);
  element[2] = kVlanElementFlags;
}

}  // namespace

ZYL_STATUS ZylYolvSetPromiscuousMode(ZYL_ADAPTER *adapter, uint32_t flags) {
  yolv_hw *hw = ZylYolvHw(adapter);
  // Both commands are sent before either result is judged, so an error may leave one of them
  // applied.
  yolv_status first = yolv_aq_set_promiscuous_bit2(hw, 0, (flags & kPromiscuousBit2) != 0, nullptr);
  yolv_status second = yolv_aq_set_promiscuous_bits01(hw, 0, (flags & kPromiscuousFirst) != 0,
                                                      (flags & kPromiscuousSecond) != 0, nullptr);
  if (first != kYolvSuccess || second != kYolvSuccess) return ZylYolvStatusAdminQueueFailed();
  return 0;
}

ZYL_STATUS ZylYolvSetVlanTagging(ZYL_ADAPTER *adapter, uint8_t on) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  uint16_t element = (uint16_t)ai->main_vsi_seid;
  uint8_t removed[kYolvVlanElementSize];
  PutVlan(removed, 0);  // id 0: the one id tagging never adds
  if (yolv_aq_remove_vlan_filters(&ai->hw, element, removed, 1, nullptr) != kYolvSuccess) {
    ZylMaskedDebugPrint(kYolvDebugErrors, "Unable to disable VLAN tagging\n");
    return ZylYolvStatusAdminQueueFailed();
  }
  // Cleared before the add, so a refused add leaves the flag at 0.
  ai->vlan_flag = 0;
  if (!on) return 0;
  uint8_t elements[kTaggedVlans * kYolvVlanElementSize];
  // Ids start at 1 and the array at 0: id 127 fills the last element.
  for (uint16_t id = 1; id <= kTaggedVlans; ++id) PutVlan(elements + (id - 1) * kYolvVlanElementSize, id);
  if (yolv_aq_add_vlan_filters(&ai->hw, element, elements, kTaggedVlans, nullptr) != kYolvSuccess) {
    ZylMaskedDebugPrint(kYolvDebugErrors, "Unable to enable VLAN tagging\n");
    return ZylYolvStatusAdminQueueFailed();
  }
  ai->vlan_flag = 1;
  return 0;
}

bool ZylYolvSetVlanFilter(ZYL_ADAPTER *, uint32_t) { return false; }
