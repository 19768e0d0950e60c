// The PHY identifiers the gigabit code knows, with what each one needs, so
// that no list of ids is written twice.
#pragma once

#include "adapters/gigabit/shared/quon_phy.h"

// The m88 PHY whose copper and fibre media can be swapped; several paths
// treat it apart.
constexpr uint32_t kQuonPhyIdM88MediaSwap = 0x01410C90;
// The m88 PHYs that single generations require: the felko and gaspo
// types', the vorda type's and the two of the wexlo types.
constexpr uint32_t kQuonPhyIdFelko = 0x01410C50;
constexpr uint32_t kQuonPhyIdGaspo = 0x01410C30;
constexpr uint32_t kQuonPhyIdVorda = 0x01410CC0;
constexpr uint32_t kQuonPhyIdWexloGen2 = 0x01410CB1;
constexpr uint32_t kQuonPhyIdWexlo = 0x01410CD0;

struct quon_phy_id_row {
  uint32_t id;
  uint32_t type;
  // Copper set-up, link wait and DSP work-arounds of the newer m88 PHYs.
  bool m88_gen2 = false;
  // Registers reached through the page register 0x16 (0x1D for 29-31).
  bool paged_m88 = false;
  // The loopback script sets the speed in register 0 after page 0.
  bool loopback_page0 = false;
};

inline constexpr quon_phy_id_row kQuonPhyIds[] = {
    {0x01410C20, quon_phy_m88},
    {kQuonPhyIdGaspo, quon_phy_m88},
    {kQuonPhyIdFelko, quon_phy_m88},
    {.id = kQuonPhyIdM88MediaSwap, .type = quon_phy_m88, .m88_gen2 = true, .paged_m88 = true},
    {.id = kQuonPhyIdVorda, .type = quon_phy_m88, .paged_m88 = true},
    {kQuonPhyIdWexlo, quon_phy_m88},
    {.id = 0x01410DC0, .type = quon_phy_m88, .m88_gen2 = true, .paged_m88 = true, .loopback_page0 = true},
    {.id = 0x01410DF0, .type = quon_phy_m88, .m88_gen2 = true, .paged_m88 = true, .loopback_page0 = true},
    {.id = 0x01410EA0, .type = quon_phy_m88, .m88_gen2 = true, .paged_m88 = true, .loopback_page0 = true},
    {QUON_VREK2_PHY_ID, quon_phy_vrek_2},
    {0x01410CA0, quon_phy_oxu},
    {0x02A80390, quon_phy_vrek_3},
    {0x001378E0, quon_phy_ozm},
    {0x02A80310, quon_phy_ozm},
    {0x02A80320, quon_phy_ozm},
    {0x02A80330, quon_phy_ozm},
    {0x01410CB0, quon_phy_m88_gen2},
    {kQuonPhyIdWexloGen2, quon_phy_m88_gen2},
    {0x004DD040, quon_phy_svt},
    {0x004DD041, quon_phy_svt},
    {0x004DD042, quon_phy_svt},
    {0x004DD3A0, quon_phy_svt},
    {0x01540050, quon_phy_abrun_a},
    {0x01540051, quon_phy_abrun_a},
    {0x01540052, quon_phy_abrun_a},
    {0x01540053, quon_phy_abrun_a},
    {0x01540090, quon_phy_abrun_b},
    {0x015400A0, quon_phy_abrun_c},
    {0x015403A0, quon_phy_abrun_d},
    {.id = 0x01410C00, .type = quon_phy_zelp, .m88_gen2 = true, .loopback_page0 = true},
};

// The row of an id; ids the table lacks get an empty row of type unknown.
constexpr quon_phy_id_row quon_phy_id_properties(uint32_t id) {
  for (const quon_phy_id_row &row : kQuonPhyIds)
    if (row.id == id) return row;
  return {id, quon_phy_unknown};
}
