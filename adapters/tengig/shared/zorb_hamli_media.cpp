// The hamli generation's medium: a copper PHY decides it, otherwise the
// PCI device id does.
#include "adapters/tengig/shared/zorb_api.h"
#include "adapters/tengig/shared/zorb_phy.h"

namespace {

struct MediaRow {
  uint16_t device_id;
  zorb_media_type media;
};
// The lookup takes the first row that matches, so a device id belongs in one row only. An id
// without a row ends up as the unknown medium.
constexpr MediaRow kMedia[] = {
    {.device_id = 0x10D8, .media = zorb_media_type_backplane}, {.device_id = 0x10F7, .media = zorb_media_type_backplane},
    {.device_id = 0x10F8, .media = zorb_media_type_backplane}, {.device_id = 0x10FC, .media = zorb_media_type_backplane},
    {.device_id = 0x1514, .media = zorb_media_type_backplane}, {.device_id = 0x1517, .media = zorb_media_type_backplane},
    {.device_id = 0x152A, .media = zorb_media_type_backplane}, {.device_id = 0x10F9, .media = zorb_media_type_cx4},
    {.device_id = 0x10FA, .media = zorb_media_type_copper},    {.device_id = 0x151C, .media = zorb_media_type_copper},
    {.device_id = 0x10FB, .media = zorb_media_type_fiber},     {.device_id = 0x1507, .media = zorb_media_type_fiber},
    {.device_id = 0x1529, .media = zorb_media_type_fiber},     {.device_id = 0x154A, .media = zorb_media_type_fiber},
    {.device_id = 0x154D, .media = zorb_media_type_fiber},     {.device_id = 0x1557, .media = zorb_media_type_fiber},
    {.device_id = 0xF0C4, .media = zorb_media_type_fiber},     {.device_id = 0x154F, .media = zorb_media_type_fiber_lco},
    {.device_id = 0x1558, .media = zorb_media_type_fiber_qsfp}, {.device_id = 0x155D, .media = zorb_media_type_fiber_fixed},
};
constexpr uint16_t kFixedSpeedFiber = 0x155D;

}  // namespace

// The answer depends on hw->phy.type, so it can change once the PHY has been identified. Device
// 0x10FB is fiber by its row, but reports copper while the PHY type lies in the copper range.
uint32_t zorb_get_media_type_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_media_type_hamli");
  // The range test relies on the enum keeping the copper PHY types next to each other, from
  // zorb_phy_tnx to zorb_phy_copper_unknown.
  if (hw->phy.type >= zorb_phy_tnx && hw->phy.type <= zorb_phy_copper_unknown) return zorb_media_type_copper;
  // A fixed-speed fiber port runs both speeds through its module's rate select.
  if (hw->device_id == kFixedSpeedFiber) hw->phy.multispeed_fiber = true;
  for (const MediaRow &row : kMedia)
    if (row.device_id == hw->device_id) return row.media;
  return zorb_media_type_unknown;
}
