// The PHYs whose register space is reached through pages or side doors:
// the ozm PHY (page register 31 or 22, wakeup registers behind the
// port-control page), the svt PHY (pages, a debug port pair), the abrun
// PHYs, the zelp internal PHY and the serial mPHY behind two MAC registers.
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"

namespace {

// Offsets up to 15 go out without a page write. OzmAccess tests the whole offset, while SvtAccess
// tests only the register number from FullRegister.
constexpr uint32_t kPlainLast = 15;
// A busy mPHY is polled twice with 20 us after each try, so quon_is_mphy_ready gives up after
// about 40 us.
constexpr uint32_t kMphyReadyPolls = 2, kMphyReadyUs = 20;
// 20 polls of 100000 us make one link wait last up to about 2 s.
constexpr uint32_t kForcedPolls = 20, kForcedPollUs = 100000;
constexpr uint32_t kStallWaitMs = 200;

uint32_t Page(uint32_t offset) { return (offset >> QUON_PHY_PAGE_SHIFT) & QUON_PHY_PAGE_MASK; }
// Joins the two halves of a register number too wide for the low field: the bits from 21 up are
// its upper part. With 2 in those bits and 5 in the masked low bits, the result is (2 << 5) | 5 =
// 69.
uint32_t FullRegister(uint32_t offset) { return ((offset >> 21) << 5) | (offset & QUON_PHY_REG_MASK); }

int32_t Access(quon_hw *hw, uint32_t reg, uint16_t *data, bool read) {
  return read ? quon_read_phy_reg_mdic(hw, reg, data) : quon_write_phy_reg_mdic(hw, reg, *data);
}

// Holds the PHY lock from the page write to the data access, so no other access can change the
// page in between. When acquire fails it returns without a release; every later path ends at the
// one release below. With second set, address 1 is used whatever the page.
int32_t OzmAccess(quon_hw *hw, uint32_t offset, uint16_t *data, bool read, bool second) {
  int32_t status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  uint32_t page = Page(offset);
  if (page == QUON_WAKEUP_PAGE) {
    // The false makes the wakeup routine open and close wakeup access itself, under the lock taken
    // above.
    status = quon_access_phy_wakeup_reg_ozm(hw, offset, data, read, false);
  } else {
    // hw->phy.addr is shared state that the MDIC routines work with, so it must be set before the
    // page write as well as before the access.
    hw->phy.addr = second ? 1 : quon_ozm_page_address(page, offset);
    if (offset > kPlainLast) {
      // Address 1 takes the page number shifted into place, while address 2 takes it plain in
      // another select register. The second variant uses address 1 but keeps the plain form.
      if (!second && hw->phy.addr == 1)
        status = quon_write_phy_reg_mdic(hw, QUON_PHY_PAGE_SELECT, (uint16_t)(page << QUON_PHY_PAGE_SHIFT));
      else
        status = quon_write_phy_reg_mdic(hw, QUON_OZM_PAGE_SELECT, (uint16_t)page);
    }
    // After a failed page write the access is skipped, since it would reach the same register
    // number on whatever page was left selected.
    if (status == QUON_SUCCESS) status = Access(hw, offset & QUON_PHY_REG_MASK, data, read);
  }
  hw->phy.ops.release(hw);
  return status;
}

// Picks one of three routes by page: the wakeup page, the debug port pair for pages above 0 and
// below QUON_PHY_PORT_PAGE_FIRST, or a direct paged access. Pass locked when the caller already
// holds the PHY lock, and page_set when it has also selected the page. Only a lock taken here is
// released here.
int32_t SvtAccess(quon_hw *hw, uint32_t offset, uint16_t *data, bool locked, bool page_set, bool read,
                  const char *caller) {
  uint32_t page = Page(offset);
  uint32_t reg = FullRegister(offset);
  hw->phy.addr = quon_svt_page_address(page);
  int32_t status = QUON_SUCCESS;
  if (!locked) {
    status = hw->phy.ops.acquire(hw);
    if (status != QUON_SUCCESS) return status;
  }
  if (page == QUON_WAKEUP_PAGE) {
    // page_set is handed on, so a caller that opened wakeup access for a run of registers keeps it
    // open between them.
    status = quon_access_phy_wakeup_reg_ozm(hw, offset, data, read, page_set);
  } else if (page > 0 && page < QUON_PHY_PORT_PAGE_FIRST) {
    status = quon_access_phy_debug_regs_svt(hw, offset, data, read);
  } else {
    if (!page_set) {
      // Applies to a write that sets the power-down bit in register 0 at address 2, on svt parts
      // of revision 1 or later. A debug register has to be written first, and if that fails the
      // power-down write is not sent.
      if (!read && hw->phy.type == quon_phy_svt && hw->phy.revision >= 1 && hw->phy.addr == 2 &&
          (reg & QUON_PHY_REG_MASK) == 0 && (*data & QUON_MII_CR_POWER_DOWN)) {
        uint16_t value = QUON_SVT_DEBUG_POWER_WORKAROUND_VALUE;
        status = quon_access_phy_debug_regs_svt(hw, QUON_SVT_DEBUG_POWER_WORKAROUND, &value, false);
      }
      // The first port page is selected as page 0. The address was worked out from the original
      // page, so it stays 1 and page 0 at address 2 is not touched.
      if (page == QUON_PHY_PORT_PAGE_FIRST) page = 0;
      if (status == QUON_SUCCESS && reg > kPlainLast) {
        // The address is kept and put back around the page write, because the access below must go
        // to the one chosen for this page.
        uint32_t addr = hw->phy.addr;
        status = quon_set_page_vrek(hw, (uint16_t)(page << QUON_PHY_PAGE_SHIFT));
        hw->phy.addr = addr;
      }
      if (status != QUON_SUCCESS) {
        if (!locked) hw->phy.ops.release(hw);
        return status;
      }
    }
    ZylMaskedDebugPrint(kQuonDebugError, read ? "%s: reading PHY page %d (or 0x%x shifted) reg 0x%x\n"
                                              : "%s: writing PHY page %d (or 0x%x shifted) reg 0x%x\n",
                        caller, page, page << QUON_PHY_PAGE_SHIFT, reg);
    status = Access(hw, offset & QUON_PHY_REG_MASK, data, read);
  }
  if (!locked) hw->phy.ops.release(hw);
  return status;
}

// Runs one access as a fixed sequence: wait until ready, write the address, wait again, move the
// data. It takes no lock, so the caller must keep other mPHY accesses out between the address and
// data steps. A PHY that stays busy at a wait ends the call with QUON_ERR_PHY.
int32_t MphyAccess(quon_hw *hw, uint32_t address, uint32_t *data, bool read) {
  if (!quon_is_mphy_ready(hw)) return QUON_ERR_PHY;
  uint32_t control = quon_read_reg(hw, QUON_MPHY_ADDR_CTRL);
  bool overridden = false;
  // If the enable bit is found set, the disable bit is written first. It stays in control, so the
  // address write below carries it too.
  if (control & QUON_MPHY_ENA_ACCESS) {
    if (!quon_is_mphy_ready(hw)) return QUON_ERR_PHY;
    control |= QUON_MPHY_DIS_ACCESS;
    quon_write_reg(hw, QUON_MPHY_ADDR_CTRL, control);
    overridden = true;
  }
  if (!quon_is_mphy_ready(hw)) return QUON_ERR_PHY;
  quon_write_reg(hw, QUON_MPHY_ADDR_CTRL, (address & QUON_MPHY_ADDR_MASK) | control);
  if (!quon_is_mphy_ready(hw)) return QUON_ERR_PHY;
  if (read)
    *data = quon_read_reg(hw, QUON_MPHY_DATA);
  else
    quon_write_reg(hw, QUON_MPHY_DATA, *data);
  // The extra wait is needed only after an override; the control register is then left holding the
  // enable bit alone.
  if (overridden && !quon_is_mphy_ready(hw)) return QUON_ERR_PHY;
  quon_write_reg(hw, QUON_MPHY_ADDR_CTRL, QUON_MPHY_ENA_ACCESS);
  return QUON_SUCCESS;
}

}  // namespace

// Page-0 registers 25 and 31 and the pages from 768 up answer at address 1.
uint32_t quon_ozm_page_address(uint32_t page, uint32_t offset) {
  // The whole offset is compared, so 25 and 31 match on page 0 only. Page 769 gives address 1,
  // page 0 register 25 gives 1, and page 0 register 2 gives 2.
  return (page >= QUON_PHY_PORT_PAGE_FIRST || offset == 25 || offset == 31) ? 1 : 2;
}
// Unlike the ozm rule, this one has no exceptions by register: page 0 register 25 gives 2 here.
uint32_t quon_svt_page_address(uint32_t page) { return page < QUON_PHY_PORT_PAGE_FIRST ? 2 : 1; }

int32_t quon_read_phy_reg_ozm(quon_hw *hw, uint32_t offset, uint16_t *data) {
  QUON_TRACE();
  return OzmAccess(hw, offset, data, true, false);
}
int32_t quon_write_phy_reg_ozm(quon_hw *hw, uint32_t offset, uint16_t data) {
  QUON_TRACE();
  return OzmAccess(hw, offset, &data, false, false);
}
// The ozm2 pair passes second, which fixes the address at 1 for pages other than the wakeup page.
int32_t quon_read_phy_reg_ozm2(quon_hw *hw, uint32_t offset, uint16_t *data) {
  QUON_TRACE();
  return OzmAccess(hw, offset, data, true, true);
}
int32_t quon_write_phy_reg_ozm2(quon_hw *hw, uint32_t offset, uint16_t data) {
  QUON_TRACE();
  return OzmAccess(hw, offset, &data, false, true);
}

// Opens wakeup access and leaves the wakeup page selected. The caller must hold the PHY lock and
// later pass the same saved value to quon_disable_phy_wakeup_reg_access_ozm, which puts it back.
int32_t quon_enable_phy_wakeup_reg_access_ozm(quon_hw *hw, uint16_t *saved) {
  QUON_TRACE();
  if (saved == nullptr) return QUON_ERR_PARAM;
  hw->phy.addr = 1;
  int32_t status = quon_set_page_vrek(hw, (uint16_t)(QUON_PORT_CONTROL_PAGE << QUON_PHY_PAGE_SHIFT));
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Could not set Port Control page\n");
    return status;
  }
  status = quon_read_phy_reg_mdic(hw, QUON_PORT_CONTROL_WAKEUP_ACCESS, saved);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Could not read PHY register %d.%d\n", QUON_PORT_CONTROL_PAGE, QUON_PORT_CONTROL_WAKEUP_ACCESS);
    return status;
  }
  // The new value is built apart from *saved, so the restore writes back exactly what was read.
  uint16_t value = (uint16_t)((*saved | QUON_WAKEUP_ACCESS_ENABLE) & ~QUON_WAKEUP_ACCESS_HOST_CLEAR);
  status = quon_write_phy_reg_mdic(hw, QUON_PORT_CONTROL_WAKEUP_ACCESS, value);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Could not write PHY register %d.%d\n", QUON_PORT_CONTROL_PAGE, QUON_PORT_CONTROL_WAKEUP_ACCESS);
    return status;
  }
  return quon_set_page_vrek(hw, (uint16_t)(QUON_WAKEUP_PAGE << QUON_PHY_PAGE_SHIFT));
}

// Closes what the enable call opened. It must get the value that call stored, since it writes it
// back unchanged.
int32_t quon_disable_phy_wakeup_reg_access_ozm(quon_hw *hw, uint16_t *saved) {
  QUON_TRACE();
  if (saved == nullptr) return QUON_ERR_PARAM;
  // The wakeup page is still selected at this point, so the port-control page has to be chosen
  // again before its register can be restored.
  int32_t status = quon_set_page_vrek(hw, (uint16_t)(QUON_PORT_CONTROL_PAGE << QUON_PHY_PAGE_SHIFT));
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Could not set Port Control page\n");
    return status;
  }
  status = quon_write_phy_reg_mdic(hw, QUON_PORT_CONTROL_WAKEUP_ACCESS, *saved);
  if (status != QUON_SUCCESS)
    QUON_DEBUG("Could not restore PHY register %d.%d\n", QUON_PORT_CONTROL_PAGE, QUON_PORT_CONTROL_WAKEUP_ACCESS);
  return status;
}

// Reaches a wakeup register in two steps: its number goes to the address opcode, then the data
// moves through the data opcode. The caller must hold the PHY lock. With page_set it must also
// have called the enable routine, and must call the disable routine after its last access.
int32_t quon_access_phy_wakeup_reg_ozm(quon_hw *hw, uint32_t offset, uint16_t *data, bool read, bool page_set) {
  QUON_TRACE();
  uint32_t page = Page(offset), reg = FullRegister(offset);
  // This only logs a message; the access goes ahead.
  if (hw->mac.type == quon_pelk8lan_d && !(quon_read_reg(hw, QUON_PHY_CTRL) & QUON_PHY_CTRL_GBE_DISABLE))
    QUON_DEBUG("Attempting to access page %d while gig enabled.\n", page);
  uint16_t saved = 0;
  int32_t status;
  if (!page_set) {
    status = quon_enable_phy_wakeup_reg_access_ozm(hw, &saved);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Could not enable PHY wakeup reg access\n");
      return status;
    }
  }
  QUON_DEBUG("Accessing PHY page %d reg 0x%x\n", page, reg);
  // The register number travels as data here, not as the MDIC register, so it may be larger than
  // 31.
  status = quon_write_phy_reg_mdic(hw, QUON_WAKEUP_ADDRESS_OPCODE, (uint16_t)reg);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Could not write address opcode to page %d\n", page);
    return status;
  }
  status = Access(hw, QUON_WAKEUP_DATA_OPCODE, data, read);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Could not access PHY reg %d.%d\n", page, reg);
    return status;
  }
  // The result of the restore becomes the result of the call, so a read can report failure
  // although *data was filled.
  if (!page_set) status = quon_disable_phy_wakeup_reg_access_ozm(hw, &saved);
  return status;
}

int32_t __quon_read_phy_reg_svt(quon_hw *hw, uint32_t offset, uint16_t *data, bool locked, bool page_set) {
  QUON_TRACE();
  return SvtAccess(hw, offset, data, locked, page_set, true, __func__);
}
int32_t __quon_write_phy_reg_svt(quon_hw *hw, uint32_t offset, uint16_t data, bool locked, bool page_set) {
  QUON_TRACE();
  return SvtAccess(hw, offset, &data, locked, page_set, false, __func__);
}
// The plain pair is for callers that do not hold the PHY lock; it is taken and released around
// each access.
int32_t quon_read_phy_reg_svt(quon_hw *hw, uint32_t offset, uint16_t *data) {
  return __quon_read_phy_reg_svt(hw, offset, data, false, false);
}
int32_t quon_write_phy_reg_svt(quon_hw *hw, uint32_t offset, uint16_t data) {
  return __quon_write_phy_reg_svt(hw, offset, data, false, false);
}
// The locked pair is for callers already between acquire and release; the page is still selected
// on each call.
int32_t quon_read_phy_reg_svt_locked(quon_hw *hw, uint32_t offset, uint16_t *data) {
  return __quon_read_phy_reg_svt(hw, offset, data, true, false);
}
int32_t quon_write_phy_reg_svt_locked(quon_hw *hw, uint32_t offset, uint16_t data) {
  return __quon_write_phy_reg_svt(hw, offset, data, true, false);
}
// The page pair skips both the lock and the page write, so one selection serves several registers.
// The offset must still carry the page, because the route and PHY address are worked out from it.
int32_t quon_read_phy_reg_page_svt(quon_hw *hw, uint32_t offset, uint16_t *data) {
  return __quon_read_phy_reg_svt(hw, offset, data, true, true);
}
int32_t quon_write_phy_reg_page_svt(quon_hw *hw, uint32_t offset, uint16_t data) {
  return __quon_write_phy_reg_svt(hw, offset, data, true, true);
}

// Writes the offset to an address port, then moves the data through a data port. The caller must
// hold the PHY lock, or another access could change the address between the two steps.
int32_t quon_access_phy_debug_regs_svt(quon_hw *hw, uint32_t offset, uint16_t *data, bool read) {
  QUON_TRACE();
  hw->phy.addr = 2;
  bool svt = hw->phy.type == quon_phy_svt;
  // Types other than svt use the abrun port pair.
  uint32_t address = svt ? QUON_SVT_DEBUG_ADDR : QUON_ABRUN_EMI_ADDR,
           port = svt ? QUON_SVT_DEBUG_DATA : QUON_ABRUN_EMI_DATA;
  int32_t status = quon_write_phy_reg_mdic(hw, address, (uint16_t)(offset & QUON_PHY_DEBUG_OFFSET_MASK));
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Could not write the Address Offset port register\n");
    return status;
  }
  status = Access(hw, port, data, read);
  if (status != QUON_SUCCESS) QUON_DEBUG("Could not access the Data port register\n");
  return status;
}

// Acts only on an svt PHY that is out of loopback and linked at 1000; in other cases it returns
// success without writing. When it does act, the caller is held up for 200 ms.
int32_t quon_link_stall_workaround_svt(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.type != quon_phy_svt) return QUON_SUCCESS;
  // Starts at zero because the result of the next read is ignored.
  uint16_t value = 0;
  (void)hw->phy.ops.read_reg(hw, QUON_PHY_CONTROL, &value);
  if (value & QUON_MII_CR_LOOPBACK) return QUON_SUCCESS;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_PHY_SPEC_STATUS, &value);
  if (status != QUON_SUCCESS) return status;
  // The whole masked field must match, so a link at another speed leaves here.
  if ((value & QUON_SVT_PSSR_LINK_SPEED_MASK) != QUON_SVT_PSSR_LINK_1000) return QUON_SUCCESS;
  ZylDelayMilliseconds(kStallWaitMs);
  // Both values go to the same register in this order, and the second is sent only if the first
  // write succeeded.
  status = hw->phy.ops.write_reg(hw, QUON_SVT_LINK_STALL, QUON_SVT_LINK_STALL_FIRST);
  if (status != QUON_SUCCESS) return status;
  return hw->phy.ops.write_reg(hw, QUON_SVT_LINK_STALL, QUON_SVT_LINK_STALL_SECOND);
}

int32_t quon_check_polarity_abrun(quon_hw *hw) {
  QUON_TRACE();
  uint16_t value = 0;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_ABRUN_STATUS2, &value);
  if (status == QUON_SUCCESS) hw->phy.polarity_found = (value & QUON_ABRUN_STATUS2_REV_POLARITY) ? 1 : 0;
  return status;
}

// The setup helper writes the MAC side itself but only edits control, so the PHY register must be
// written here afterwards.
int32_t quon_phy_force_speed_duplex_abrun(quon_hw *hw) {
  QUON_TRACE();
  uint16_t control = 0;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_PHY_CONTROL, &control);
  if (status != QUON_SUCCESS) return status;
  quon_phy_force_speed_duplex_setup(hw, &control);
  status = hw->phy.ops.write_reg(hw, QUON_PHY_CONTROL, control);
  if (status != QUON_SUCCESS) return status;
  ZylDelayMicroseconds(1);
  // Without a wait, success means only that the settings were written, not that a link came up.
  if (!hw->phy.wait_for_autoneg) return status;
  QUON_DEBUG("Waiting for forced speed/duplex link on abrun phy\n");
  bool link = false;
  // Running out of polls is not an error; it is logged and a second wait follows.
  status = quon_phy_has_link_generic(hw, kForcedPolls, kForcedPollUs, &link);
  if (status != QUON_SUCCESS) return status;
  if (!link) QUON_DEBUG("Link taking longer than expected.\n");
  // Returns at once if the link is already up. The status covers the register reads only, so a
  // link still down after both waits, about 4 s, gives QUON_SUCCESS.
  return quon_phy_has_link_generic(hw, kForcedPolls, kForcedPollUs, &link);
}

int32_t quon_get_phy_info_abrun(quon_hw *hw) {
  QUON_TRACE();
  bool link = false;
  // One poll with no delay asks for the present link state without waiting.
  int32_t status = quon_phy_has_link_generic(hw, 1, 0, &link);
  if (status != QUON_SUCCESS) return status;
  if (!link) {
    QUON_DEBUG("Phy info is only valid if link is up\n");
    return QUON_ERR_CONFIG;
  }
  hw->phy.polarity_fix_on = true;
  status = quon_check_polarity_abrun(hw);
  if (status != QUON_SUCCESS) return status;
  uint16_t value = 0;
  status = hw->phy.ops.read_reg(hw, QUON_ABRUN_STATUS2, &value);
  if (status != QUON_SUCCESS) return status;
  hw->phy.crossover_found = (value & QUON_ABRUN_STATUS2_MDIX) != 0;
  if ((value & QUON_ABRUN_STATUS2_SPEED_MASK) == QUON_ABRUN_STATUS2_SPEED_1000) {
    // With quon_get_cable_length_abrun behind this op, an unknown length fails the whole call
    // before the receiver fields are updated.
    status = hw->phy.ops.get_cable_length(hw);
    if (status != QUON_SUCCESS) return status;
    status = hw->phy.ops.read_reg(hw, QUON_PHY_1000T_STATUS, &value);
    if (status != QUON_SUCCESS) return status;
    hw->phy.local_receiver_ok = (value & QUON_SR_1000T_LOCAL_RX) ? 1 : 0;
    hw->phy.remote_receiver_ok = (value & QUON_SR_1000T_REMOTE_RX) ? 1 : 0;
  } else {
    // At other speeds 255 marks the three values as not measured; the receiver fields otherwise
    // hold 0 or 1.
    hw->phy.cable_length = 255;
    hw->phy.local_receiver_ok = 255;
    hw->phy.remote_receiver_ok = 255;
  }
  return QUON_SUCCESS;
}

int32_t quon_get_cable_length_abrun(quon_hw *hw) {
  QUON_TRACE();
  uint16_t value = 0;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_ABRUN_CABLE_DIAG, &value);
  if (status != QUON_SUCCESS) return status;
  uint16_t length = (uint16_t)((value & QUON_ABRUN_CABLE_LENGTH_MASK) >> QUON_ABRUN_CABLE_LENGTH_SHIFT);
  // The code for an unknown length becomes an error, and cable_length keeps its earlier value.
  if (length == QUON_ABRUN_CABLE_LENGTH_UNKNOWN) return QUON_ERR_PHY;
  hw->phy.cable_length = length;
  return QUON_SUCCESS;
}

// The page select is written on each access, even for page 0, and hw->phy.addr is used as it
// stands. The lock covers both steps, and a failed page write skips the read.
int32_t quon_read_phy_reg_zelp(quon_hw *hw, uint32_t offset, uint16_t *data) {
  QUON_TRACE();
  int32_t status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  status = quon_write_phy_reg_mdic(hw, QUON_OZM_PAGE_SELECT, (uint16_t)(offset >> QUON_ZELP_PAGE_SHIFT));
  if (status == QUON_SUCCESS) status = quon_read_phy_reg_mdic(hw, offset & QUON_ZELP_REG_MASK, data);
  hw->phy.ops.release(hw);
  return status;
}

int32_t quon_write_phy_reg_zelp(quon_hw *hw, uint32_t offset, uint16_t data) {
  QUON_TRACE();
  int32_t status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  status = quon_write_phy_reg_mdic(hw, QUON_OZM_PAGE_SELECT, (uint16_t)(offset >> QUON_ZELP_PAGE_SHIFT));
  if (status == QUON_SUCCESS) status = quon_write_phy_reg_mdic(hw, offset & QUON_ZELP_REG_MASK, data);
  hw->phy.ops.release(hw);
  return status;
}

// Returns true at the first poll that finds the busy bit clear, and logs an error once the polls
// run out.
bool quon_is_mphy_ready(quon_hw *hw) {
  for (uint32_t i = 0; i < kMphyReadyPolls; ++i) {
    if (!(quon_read_reg(hw, QUON_MPHY_ADDR_CTRL) & QUON_MPHY_BUSY)) return true;
    ZylDelayMicroseconds(kMphyReadyUs);
  }
  ZylMaskedDebugPrint(kQuonDebugError, "%s: ERROR READING mPHY control register, phy is busy.\n",
                      "quon_is_mphy_ready");
  return false;
}

int32_t quon_read_phy_reg_mphy(quon_hw *hw, uint32_t address, uint32_t *data) {
  QUON_TRACE();
  return MphyAccess(hw, address, data, true);
}

int32_t quon_write_phy_reg_mphy(quon_hw *hw, uint32_t address, uint32_t data) {
  QUON_TRACE();
  return MphyAccess(hw, address, &data, false);
}
