// The gigabit link tests' fixture: an adapter of the gigabit fixture with
// the PHY and link operations a copper generation with an m88 PHY installs.
#pragma once

#include "adapters/gigabit/shared/quon_phy.h"
#include "gig_fixture.h"

namespace giglink {

// A frame of the MDI control register: register, PHY address, operation
// and the data of a write.
constexpr uint32_t kMdic = 0x20;
constexpr uint32_t kRead = 0x08000000, kWrite = 0x04000000;
inline uint32_t Command(uint32_t reg, uint32_t addr, uint32_t op, uint32_t data = 0) {
  return data | reg << 16 | addr << 21 | op;
}

// A copper generation's media set-up: the PHY's options, then the link.
inline int32_t SetupCopperM88(quon_hw *hw) {
  int32_t status = quon_copper_link_setup_m88(hw);
  return status != QUON_SUCCESS ? status : quon_setup_copper_link_generic(hw);
}

inline void UseCopperM88(quon_hw *hw) {
  quon_phy_info &phy = hw->phy;
  phy.addr = 1;
  phy.media_type = quon_media_type_copper;
  phy.ops.read_reg = quon_read_phy_reg_m88;
  phy.ops.write_reg = quon_write_phy_reg_m88;
  phy.ops.phy_sw_reset = quon_phy_sw_reset_generic;
  phy.ops.force_speed_duplex = quon_phy_force_speed_duplex_m88;
  phy.ops.get_cfg_done = quon_get_cfg_done_generic;
  phy.ops.check_polarity = quon_check_polarity_m88;
  phy.advertise_allowed = 0x2F;
  phy.autoneg_advertised = 0x2F;
  phy.wait_for_autoneg = true;
  hw->mac.autoneg = true;
  hw->mac.ops.setup_link = quon_setup_link_generic;
  hw->mac.ops.setup_media_link = SetupCopperM88;
  hw->mac.ops.check_for_link = quon_check_for_copper_link_generic;
  hw->mac.ops.get_link_up_info = quon_get_speed_and_duplex_copper_generic;
  (void)quon_get_phy_id(hw);
  phy.type = quon_phy_type_from_id(phy.id);
}

}  // namespace giglink
