// Receive filtering: the receive-address table with its pools, the unicast
// and multicast hash tables, the VLAN filter table with its per-VLAN pool
// filter, and the per-pool anti-spoofing bits.
#include "adapters/tengig/shared/zorb_api.h"

namespace {

// VLAN ids are 12 bits wide, so 4095 is the last one with a place in the tables. Both VLAN setters
// check this before they derive a register index from the id.
constexpr uint32_t kMaxVlanId = 4095;
// Pool bits lie in a low and a high register: pools 0-31 use the low one, pools 32-63 the high one
// at bit pool % 32. Pool 37, for example, is bit 5 of the high register.
constexpr uint32_t kPoolsPerRegister = 32;
constexpr uint32_t kPoolsPerSpoofRegister = 8;
constexpr uint32_t kHashBits = 0xFFF;

// The valid range is 0 to num_rar_entries - 1. Callers must test before they form a register
// address from the index; on false they return ZORB_ERR_INVALID_ARGUMENT with no register touched.
bool RarIndexValid(zorb_hw *hw, uint32_t index, const char *caller) {
  if (index < hw->mac.num_rar_entries) return true;
  ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: RAR index %d is out of range.\n", caller, (int)index);
  return false;
}

// The first address byte lands in the lowest bits: 00:1B:21:AA:BB:CC gives 0xAA211B00 here and
// 0xCCBB from AddressHigh. Each byte is widened before its shift, because a plain int could
// overflow into its sign bit at << 24.
uint32_t AddressLow(const uint8_t *addr) {
  return (uint32_t)addr[0] | (uint32_t)addr[1] << 8 | (uint32_t)addr[2] << 16 | (uint32_t)addr[3] << 24;
}
// The upper 16 bits of the result are zero, so it can be ORed with the flag bits of the RAH
// register.
uint32_t AddressHigh(const uint8_t *addr) { return (uint32_t)addr[4] | (uint32_t)addr[5] << 8; }

// Both bounds are inclusive. The whole high register is zeroed, including the ZORB_RAH_KEEP bits
// that zorb_clear_rar_generic would preserve, and the pool registers are not touched.
void ClearEntryRegisters(zorb_hw *hw, uint32_t first, uint32_t last) {
  for (uint32_t i = first; i <= last; ++i) {
    ZORB_WRITE_REG(hw, ZORB_RAL(i), 0);
    ZORB_WRITE_REG(hw, ZORB_RAH(i), 0);
  }
}

// The format in first must take one string and three byte values. It carries no line end, since
// the second print completes the address.
void TraceAddress(const char *caller, const char *first, const uint8_t *a) {
  ZylMaskedDebugPrint(ZORB_TRACE_NOTE, first, caller, a[0], a[1], a[2]);
  ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: %.2X %.2X %.2X\n", caller, a[3], a[4], a[5]);
}

}  // namespace

// Bit 0 of the first byte marks a group address, so this test also rejects broadcast
// (FF:FF:FF:FF:FF:FF). The pointer is read unchecked and must cover six bytes.
int32_t zorb_validate_mac_addr(const uint8_t *addr) {
  ZORB_ENTER("zorb_validate_mac_addr");
  if ((addr[0] & 1) != 0) {
    ZORB_NOTE("MAC address is multicast\n");
    return ZORB_ERR_INVALID_MAC_ADDR;
  }
  if ((addr[0] | addr[1] | addr[2] | addr[3] | addr[4] | addr[5]) == 0) {
    ZORB_NOTE("MAC address is all zeros\n");
    return ZORB_ERR_INVALID_MAC_ADDR;
  }
  return ZORB_SUCCESS;
}

int32_t zorb_set_rar_generic(zorb_hw *hw, uint32_t index, uint8_t *addr, uint32_t pool, uint32_t enable) {
  ZORB_ENTER("zorb_set_rar_generic");
  // The pool comes first and the high register is read only afterwards, because on the gorsi
  // generation the pool is stored in that same register. The valid bit is set in the final write,
  // so an entry that was unused does not become active with half an address.
  if (!RarIndexValid(hw, index, __func__)) return ZORB_ERR_INVALID_ARGUMENT;
  (void)zorb_set_tresk(hw, index, pool);
  ZORB_WRITE_REG(hw, ZORB_RAL(index), AddressLow(addr));
  uint32_t high = (ZORB_READ_REG(hw, ZORB_RAH(index)) & ZORB_RAH_KEEP) | AddressHigh(addr);
  if (enable != 0) high |= ZORB_RAH_AV;
  ZORB_WRITE_REG(hw, ZORB_RAH(index), high);
  return ZORB_SUCCESS;
}

int32_t zorb_clear_rar_generic(zorb_hw *hw, uint32_t index) {
  ZORB_ENTER("zorb_clear_rar_generic");
  if (!RarIndexValid(hw, index, __func__)) return ZORB_ERR_INVALID_ARGUMENT;
  // Pools are released last, through zorb_clear_tresk. The generic version of that call comes back
  // here once an entry has no pools left; the nested call then finds both pool registers zero and
  // returns, which ends the recursion.
  ZORB_WRITE_REG(hw, ZORB_RAL(index), 0);
  ZORB_WRITE_REG(hw, ZORB_RAH(index), ZORB_READ_REG(hw, ZORB_RAH(index)) & ZORB_RAH_KEEP);
  (void)zorb_clear_tresk(hw, index, ZORB_CLEAR_ALL_POOLS);
  return ZORB_SUCCESS;
}

int32_t zorb_init_rx_addrs_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_rx_addrs_generic");
  const char *me = "zorb_init_rx_addrs_generic";
  // A valid hw->mac.addr is an override and is written to entry 0. Otherwise the field is filled
  // from the hardware and entry 0 is left as it is.
  if (zorb_validate_mac_addr(hw->mac.addr) != ZORB_SUCCESS) {
    (void)zorb_get_mac_addr(hw, hw->mac.addr);
    TraceAddress(me, "%s:  Keeping Current RAR0 Addr =%.2X %.2X %.2X ", hw->mac.addr);
  } else {
    // Writing entry 0 also assigns it to pool 0, so its pools are cleared straight afterwards.
    ZORB_NOTE("Overriding MAC Address in RAR[0]\n");
    TraceAddress(me, "%s:  New MAC Addr =%.2X %.2X %.2X ", hw->mac.addr);
    (void)zorb_set_rar(hw, 0, hw->mac.addr, 0, 1);
    (void)zorb_clear_tresk(hw, 0, ZORB_CLEAR_ALL_POOLS);
  }
  hw->addr_ctrl.overflow_promisc = 0;
  // Entry 0 holds the station address and counts as used, so secondary addresses start at entry 1.
  hw->addr_ctrl.rar_used_count = 1;
  ZORB_NOTE("Clearing RAR[1-%d]\n", (int)hw->mac.num_rar_entries - 1);
  // The guard matters for a count of zero, where the unsigned subtraction would wrap and the loop
  // would run far past the table.
  if (hw->mac.num_rar_entries > 1) ClearEntryRegisters(hw, 1, hw->mac.num_rar_entries - 1);
  hw->addr_ctrl.mta_in_use = 0;
  // The filter type is written without the enable bit, so multicast hashing stays off until an
  // address list is loaded. Only the registers are cleared below; mta_shadow keeps its contents.
  ZORB_WRITE_REG(hw, ZORB_MCSTCTRL, (uint32_t)hw->mac.mc_filter_type);
  ZORB_NOTE(" Clearing MTA\n");
  for (uint32_t i = 0; i < hw->mac.mcft_size; ++i) ZORB_WRITE_REG(hw, ZORB_MTA(i), 0);
  (void)zorb_init_uta_tables(hw);
  return ZORB_SUCCESS;
}

void zorb_add_uc_addr(zorb_hw *hw, uint8_t *addr, uint32_t pool) {
  ZORB_ENTER("zorb_add_uc_addr");
  ZORB_NOTE(" UC Addr = %.2X %.2X %.2X %.2X %.2X %.2X\n", addr[0], addr[1], addr[2], addr[3], addr[4], addr[5]);
  // rar_used_count doubles as the index of the next free entry. With 16 entries and a count of 16
  // nothing is stored and only overflow_promisc grows, which zorb_update_uc_addr_list_generic
  // later turns into promiscuous mode.
  if (hw->addr_ctrl.rar_used_count < hw->mac.num_rar_entries) {
    uint32_t entry = hw->addr_ctrl.rar_used_count;
    (void)zorb_set_rar(hw, entry, addr, pool, 1);
    ZORB_NOTE("Added a secondary address to RAR[%d]\n", (int)entry);
    ++hw->addr_ctrl.rar_used_count;
  } else {
    ++hw->addr_ctrl.overflow_promisc;
  }
  ZORB_NOTE("zorb_add_uc_addr Complete\n");
}

int32_t zorb_update_uc_addr_list_generic(zorb_hw *hw, uint8_t *list, uint32_t count, zorb_mc_addr_itr next) {
  ZORB_ENTER("zorb_update_uc_addr_list_generic");
  // The old overflow count must be saved before the reset below, because the end of the method
  // acts only on a change between overflow and no overflow.
  uint32_t old_overflow = hw->addr_ctrl.overflow_promisc;
  // Number of secondary entries in use, without entry 0: a count of 5 gives 4, so entries 1-4 are
  // cleared. The zero case is separate to avoid an unsigned wrap.
  uint32_t used = hw->addr_ctrl.rar_used_count == 0 ? 0 : hw->addr_ctrl.rar_used_count - 1;
  hw->addr_ctrl.rar_used_count = 1;
  hw->addr_ctrl.overflow_promisc = 0;
  ZORB_NOTE("Clearing RAR[1-%d]\n", (int)used + 1);
  if (used > 0) ClearEntryRegisters(hw, 1, used < hw->mac.num_rar_entries ? used : hw->mac.num_rar_entries - 1);
  uint8_t *cursor = list;
  for (uint32_t i = 0; i < count; ++i) {
    ZORB_NOTE(" Adding the secondary addresses:\n");
    uint32_t pool = 0;
    // The iterator returns one address, moves the cursor on and may set the pool; a pool it leaves
    // alone stays 0.
    uint8_t *addr = next(hw, &cursor, &pool);
    zorb_add_uc_addr(hw, addr, pool);
  }
  // Example: 20 addresses with 16 entries store 15 and overflow by 5, so UPE is switched on. A
  // later list that fits switches it off again. If the user asked for promiscuous mode, the bit is
  // left alone in both directions.
  if (hw->addr_ctrl.overflow_promisc != 0 && old_overflow == 0 && !hw->addr_ctrl.user_set_promisc) {
    ZORB_NOTE(" Entering address overflow promisc mode\n");
    ZORB_WRITE_REG(hw, ZORB_FCTRL, ZORB_READ_REG(hw, ZORB_FCTRL) | ZORB_FCTRL_UPE);
  } else if (hw->addr_ctrl.overflow_promisc == 0 && old_overflow != 0 && !hw->addr_ctrl.user_set_promisc) {
    ZORB_NOTE(" Leaving address overflow promisc mode\n");
    ZORB_WRITE_REG(hw, ZORB_FCTRL, ZORB_READ_REG(hw, ZORB_FCTRL) & ~ZORB_FCTRL_UPE);
  }
  ZORB_NOTE("zorb_update_uc_addr_list_generic Complete\n");
  return ZORB_SUCCESS;
}

uint32_t zorb_mta_vector(zorb_hw *hw, const uint8_t *addr) {
  ZORB_ENTER("zorb_mta_vector");
  uint32_t vector = 0;
  // The filter type selects which 12 bits of the last two address bytes form the hash. With
  // addr[4] = 0x12 and addr[5] = 0x34, types 0 to 3 give 0x341, 0x682, 0xD04 and 0x412. An unknown
  // type hashes every address to 0.
  switch (hw->mac.mc_filter_type) {
    case 0: vector = (uint32_t)addr[4] >> 4 | (uint32_t)addr[5] << 4; break;
    case 1: vector = (uint32_t)addr[4] >> 3 | (uint32_t)addr[5] << 5; break;
    case 2: vector = (uint32_t)addr[4] >> 2 | (uint32_t)addr[5] << 6; break;
    case 3: vector = (uint32_t)addr[4] | (uint32_t)addr[5] << 8; break;
    default: ZORB_NOTE("MC filter type param set incorrectly\n"); break;
  }
  return vector & kHashBits;
}

void zorb_set_mta(zorb_hw *hw, const uint8_t *addr) {
  ZORB_ENTER("zorb_set_mta");
  // This counts addresses, not distinct bits: two addresses with the same hash raise it twice.
  // Only the shadow is changed here, and the caller has to write it to the hardware.
  ++hw->addr_ctrl.mta_in_use;
  uint32_t vector = zorb_mta_vector(hw, addr);
  ZORB_NOTE(" bit-vector = 0x%03X\n", vector);
  hw->mac.mta_shadow[vector >> ZORB_TABLE_REG_SHIFT & ZORB_TABLE_REG_MASK] |= 1u << (vector & ZORB_TABLE_BIT_MASK);
}

int32_t zorb_update_mc_addr_list_generic(zorb_hw *hw, uint8_t *list, uint32_t count, zorb_mc_addr_itr next,
                                         bool clear) {
  ZORB_ENTER("zorb_update_mc_addr_list_generic");
  hw->addr_ctrl.num_mc_addrs = count;
  hw->addr_ctrl.mta_in_use = 0;
  // Without clear, the new addresses are merged into the bits left by earlier calls. The table is
  // built in memory first, so the hardware registers are not emptied while the list is being
  // walked.
  if (clear) {
    ZORB_NOTE(" Clearing MTA\n");
    for (uint32_t &word : hw->mac.mta_shadow) word = 0;
  }
  uint8_t *cursor = list;
  for (uint32_t i = 0; i < count; ++i) {
    ZORB_NOTE(" Adding the multicast addresses:\n");
    uint32_t pool = 0;
    zorb_set_mta(hw, next(hw, &cursor, &pool));
  }
  uint32_t registers = hw->mac.mcft_size < ZORB_MTA_REGISTERS ? hw->mac.mcft_size : ZORB_MTA_REGISTERS;
  for (uint32_t i = 0; i < registers; ++i) ZORB_WRITE_REG(hw, ZORB_MTA(i), hw->mac.mta_shadow[i]);
  // An empty list leaves the control register as it was; with clear set, the table written above
  // is then all zeros.
  if (hw->addr_ctrl.mta_in_use != 0)
    ZORB_WRITE_REG(hw, ZORB_MCSTCTRL, ZORB_MCSTCTRL_MFE | (uint32_t)hw->mac.mc_filter_type);
  ZORB_NOTE("zorb_update_mc_addr_list_generic Complete\n");
  return ZORB_SUCCESS;
}

int32_t zorb_enable_mc_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_enable_mc_generic");
  if (hw->addr_ctrl.mta_in_use != 0)
    ZORB_WRITE_REG(hw, ZORB_MCSTCTRL, ZORB_MCSTCTRL_MFE | (uint32_t)hw->mac.mc_filter_type);
  return ZORB_SUCCESS;
}

int32_t zorb_disable_mc_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_disable_mc_generic");
  // Only the enable bit is dropped. The hash table stays loaded, so zorb_enable_mc_generic can
  // resume filtering without the address list.
  if (hw->addr_ctrl.mta_in_use != 0) ZORB_WRITE_REG(hw, ZORB_MCSTCTRL, (uint32_t)hw->mac.mc_filter_type);
  return ZORB_SUCCESS;
}

int32_t zorb_insert_mac_addr_generic(zorb_hw *hw, uint8_t *addr, uint32_t pool) {
  ZORB_ENTER("zorb_insert_mac_addr_generic");
  const uint32_t low = AddressLow(addr), high = AddressHigh(addr);
  // num_rar_entries serves as "none found" for both variables, as it is one past the last valid
  // index.
  uint32_t first_empty = hw->mac.num_rar_entries;
  uint32_t entry = hw->mac.num_rar_entries;
  for (uint32_t i = 0; i < hw->mac.rar_highwater && i < hw->mac.num_rar_entries; ++i) {
    uint32_t rah = ZORB_READ_REG(hw, ZORB_RAH(i));
    if ((rah & ZORB_RAH_AV) == 0 && first_empty == hw->mac.num_rar_entries) first_empty = i;
    if ((rah & ZORB_RAH_ADDR_MASK) == high && ZORB_READ_REG(hw, ZORB_RAL(i)) == low) {
      entry = i;
      break;
    }
  }
  // A known address only gains another pool. A new one takes the first hole below rar_highwater,
  // and the mark rises only when there is no hole. Success returns the entry index, so 0 means
  // entry 0. rar_used_count is neither read nor updated here.
  if (entry < hw->mac.num_rar_entries) {
    (void)zorb_set_tresk(hw, entry, pool);
  } else if (first_empty < hw->mac.num_rar_entries) {
    entry = first_empty;
    (void)zorb_set_rar(hw, entry, addr, pool, 1);
  } else if (hw->mac.rar_highwater < hw->mac.num_rar_entries) {
    entry = hw->mac.rar_highwater++;
    (void)zorb_set_rar(hw, entry, addr, pool, 1);
  } else {
    return ZORB_ERR_INVALID_MAC_ADDR;
  }
  if (entry == 0) (void)zorb_clear_tresk(hw, 0, 0);
  return (int32_t)entry;
}

int32_t zorb_set_tresk_generic(zorb_hw *hw, uint32_t index, uint32_t pool) {
  ZORB_ENTER("zorb_set_tresk_generic");
  if (!RarIndexValid(hw, index, __func__)) return ZORB_ERR_INVALID_ARGUMENT;
  uint32_t reg = pool < kPoolsPerRegister ? ZORB_MPSAR_LO(index) : ZORB_MPSAR_HI(index);
  // The other pools of the entry are kept. The pool must be below 64, since 64 would fall on the
  // bit of pool 32.
  ZORB_WRITE_REG(hw, reg, ZORB_READ_REG(hw, reg) | 1u << (pool % kPoolsPerRegister));
  return ZORB_SUCCESS;
}

int32_t zorb_clear_tresk_generic(zorb_hw *hw, uint32_t index, uint32_t pool) {
  ZORB_ENTER("zorb_clear_tresk_generic");
  if (!RarIndexValid(hw, index, __func__)) return ZORB_ERR_INVALID_ARGUMENT;
  uint32_t lo = ZORB_READ_REG(hw, ZORB_MPSAR_LO(index));
  uint32_t hi = ZORB_READ_REG(hw, ZORB_MPSAR_HI(index));
  // Leaving early here also stops the mutual recursion with zorb_clear_rar_generic.
  if (lo == 0 && hi == 0) return ZORB_SUCCESS;
  if (pool == ZORB_CLEAR_ALL_POOLS) {
    if (lo != 0) ZORB_WRITE_REG(hw, ZORB_MPSAR_LO(index), 0);
    if (hi != 0) ZORB_WRITE_REG(hw, ZORB_MPSAR_HI(index), 0);
    lo = hi = 0;
  } else if (pool < kPoolsPerRegister) {
    lo &= ~(1u << pool);
    ZORB_WRITE_REG(hw, ZORB_MPSAR_LO(index), lo);
  } else {
    hi &= ~(1u << (pool % kPoolsPerRegister));
    ZORB_WRITE_REG(hw, ZORB_MPSAR_HI(index), hi);
  }
  // An entry without pools is dropped, except entry 0 which stays valid.
  if (lo == 0 && hi == 0 && index != 0) (void)zorb_clear_rar(hw, index);
  return ZORB_SUCCESS;
}

int32_t zorb_set_tresk_san_mac_generic(zorb_hw *hw, uint32_t pool) {
  ZORB_ENTER("zorb_set_tresk_san_mac_generic");
  uint32_t index = hw->mac.san_mac_rar_index;
  uint32_t bit = 1u << (pool % kPoolsPerRegister);
  // Both registers are overwritten, so the entry ends up with exactly one pool. Pool 40 writes 0
  // to the low register and bit 8 to the high one.
  ZORB_WRITE_REG(hw, ZORB_MPSAR_LO(index), pool < kPoolsPerRegister ? bit : 0);
  ZORB_WRITE_REG(hw, ZORB_MPSAR_HI(index), pool < kPoolsPerRegister ? 0 : bit);
  return ZORB_SUCCESS;
}

int32_t zorb_init_uta_tables_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_uta_tables_generic");
  ZORB_NOTE(" Clearing UTA\n");
  for (uint32_t i = 0; i < ZORB_UTA_COUNT; ++i) ZORB_WRITE_REG(hw, ZORB_UTA(i), 0);
  return ZORB_SUCCESS;
}

int32_t zorb_find_vlvf_slot(zorb_hw *hw, uint32_t vlan) {
  ZORB_ENTER("zorb_find_vlvf_slot");
  if (vlan == 0) return 0;
  int32_t first_empty = -1;
  // Slot 0 is reserved for VLAN 0. The scan does not stop at a hole, because the VLAN may sit in a
  // later slot and a second entry for it would split its pools.
  for (uint32_t i = 1; i < ZORB_VLVF_ENTRIES; ++i) {
    uint32_t vlvf = ZORB_READ_REG(hw, ZORB_VLVF(i));
    if (vlvf == 0) {
      if (first_empty < 0) first_empty = (int32_t)i;
    } else if ((vlvf & ZORB_VLVF_VLANID_MASK) == vlan) {
      return (int32_t)i;
    }
  }
  if (first_empty >= 0) return first_empty;
  ZORB_NOTE("No space in VLVF.\n");
  return ZORB_ERR_NO_SPACE;
}

int32_t zorb_set_vfta_generic(zorb_hw *hw, uint32_t vlan, uint32_t pool, bool on) {
  ZORB_ENTER("zorb_set_vfta_generic");
  if (vlan > kMaxVlanId) return ZORB_ERR_PARAM;
  uint32_t index = vlan >> ZORB_TABLE_REG_SHIFT, bit = 1u << (vlan & ZORB_TABLE_BIT_MASK);
  uint32_t vfta = ZORB_READ_REG(hw, ZORB_VFTA(index));
  uint32_t updated = on ? vfta | bit : vfta & ~bit;
  bool changed = updated != vfta;
  // The pool table goes first because it can fail or veto the change. If pool 3 leaves a VLAN that
  // pool 5 still uses, changed comes back false and the shared filter bit stays set.
  int32_t status = zorb_set_vlvf_generic(hw, vlan, pool, on, &changed);
  if (status != ZORB_SUCCESS) return status;
  if (changed) ZORB_WRITE_REG(hw, ZORB_VFTA(index), updated);
  return ZORB_SUCCESS;
}

int32_t zorb_set_vlvf_generic(zorb_hw *hw, uint32_t vlan, uint32_t pool, bool on, bool *changed) {
  ZORB_ENTER("zorb_set_vlvf_generic");
  if (vlan > kMaxVlanId) return ZORB_ERR_PARAM;
  // With virtualization off there are no pools to track. Success with changed untouched lets the
  // caller update the plain VLAN filter.
  if ((ZORB_READ_REG(hw, ZORB_VT_CTL) & ZORB_VT_CTL_VT_ENABLE) == 0) return ZORB_SUCCESS;
  int32_t slot = zorb_find_vlvf_slot(hw, vlan);
  if (slot < 0) return slot;
  uint32_t entry = (uint32_t)slot;
  uint32_t own = pool < kPoolsPerRegister ? ZORB_VLVFB_LO(entry) : ZORB_VLVFB_HI(entry);
  uint32_t other = pool < kPoolsPerRegister ? ZORB_VLVFB_HI(entry) : ZORB_VLVFB_LO(entry);
  uint32_t bits = ZORB_READ_REG(hw, own);
  uint32_t bit = 1u << (pool % kPoolsPerRegister);
  bits = on ? bits | bit : bits & ~bit;
  ZORB_WRITE_REG(hw, own, bits);
  // Both halves count: pool 3 may be gone from the low register while pool 40 still holds the VLAN
  // in the high one. Only when both are zero is the slot freed.
  uint32_t remaining = bits | ZORB_READ_REG(hw, other);
  if (remaining != 0) {
    ZORB_WRITE_REG(hw, ZORB_VLVF(entry), ZORB_VLVF_VIEN | vlan);
    // Other pools still use the VLAN, so its table bit stays.
    if (!on && changed != nullptr) *changed = false;
  } else {
    ZORB_WRITE_REG(hw, ZORB_VLVF(entry), 0);
  }
  return ZORB_SUCCESS;
}

int32_t zorb_clear_vfta_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_clear_vfta_generic");
  for (uint32_t i = 0; i < hw->mac.vft_size; ++i) ZORB_WRITE_REG(hw, ZORB_VFTA(i), 0);
  // Pool bits are cleared along with the entries, because zorb_set_vlvf_generic adds to what it
  // reads and a reused slot would inherit old pools.
  for (uint32_t i = 0; i < ZORB_VLVF_ENTRIES; ++i) {
    ZORB_WRITE_REG(hw, ZORB_VLVF(i), 0);
    ZORB_WRITE_REG(hw, ZORB_VLVFB_LO(i), 0);
    ZORB_WRITE_REG(hw, ZORB_VLVFB_HI(i), 0);
  }
  return ZORB_SUCCESS;
}

void zorb_set_pool_mac_anti_spoofing(zorb_hw *hw, bool enable, int32_t pf) {
  ZORB_ENTER("zorb_set_pool_mac_anti_spoofing");
  if (hw->mac.type == zorb_mac_gorsi) return;
  // Pools below pf are checked; pf itself and those above are not. For pf = 10, register 0 gets
  // all its MAC bits, register 1 gets (1 << 2) - 1 = 3 for pools 8 and 9, and the rest get 0.
  // Registers are written whole, so VLAN bits must be set after this call.
  uint32_t pf_register = (uint32_t)pf / kPoolsPerSpoofRegister;
  for (uint32_t i = 0; i < ZORB_SPOOF_REGISTERS; ++i) {
    uint32_t value = 0;
    if (enable && i < pf_register) value = ZORB_SPOOF_MAC_ALL;
    if (enable && i == pf_register) value = (1u << ((uint32_t)pf % kPoolsPerSpoofRegister)) - 1;
    ZORB_WRITE_REG(hw, ZORB_SPOOF(i), value);
  }
}

void zorb_set_pool_vlan_anti_spoofing(zorb_hw *hw, bool enable, int32_t vf) {
  ZORB_ENTER("zorb_set_pool_vlan_anti_spoofing");
  if (hw->mac.type == zorb_mac_gorsi) return;
  uint32_t index = (uint32_t)vf / kPoolsPerSpoofRegister;
  // A negative vf becomes a huge unsigned index and is ignored here as well.
  if (index >= ZORB_SPOOF_REGISTERS) return;
  uint32_t bit = 1u << ((uint32_t)vf % kPoolsPerSpoofRegister + ZORB_SPOOF_VLAN_SHIFT);
  uint32_t value = ZORB_READ_REG(hw, ZORB_SPOOF(index));
  ZORB_WRITE_REG(hw, ZORB_SPOOF(index), enable ? value | bit : value & ~bit);
}
