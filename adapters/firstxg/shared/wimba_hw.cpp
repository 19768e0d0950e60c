// The first 10-gigabit controller: reset and initialisation, optics
// identification, receive addresses, multicast and VLAN tables, flow
// control, the clause-45 management bus, link checks and retraining, bus
// mode, statistics clearing, LEDs and MAC loopback. Every access goes
// through the adapter's register slots, so memory or I/O-port access is the
// module's choice.
#include "adapters/firstxg/shared/wimba_hw.h"

using namespace wimba;

namespace {

// These waits, poll counts and limits pace the reset, management-bus and link code below.
// kRetrainPolls covers only the first reset's budget, so changing it does not change the later
// ones.
constexpr uint32_t kGlobalResetWaitMs = 1;
constexpr uint32_t kEepromReloadWaitMs = 10;
constexpr uint32_t kStopWaitMs = 10;
constexpr uint32_t kMdioPolls = 10;
constexpr uint32_t kMdioPollUs = 10;
constexpr uint32_t kRetrainPollUs = 13;
constexpr uint8_t kRetrainResets = 8;
constexpr uint8_t kRetrainPolls = 8;
constexpr uint32_t kBadLinkMargin = 250;
// The maker's own name, as the optics module's vendor registers spell it.
constexpr char kMakerName[kOpticsVendorLength + 1] = "WIMBA";

// Read-modify-write that keeps the register's other bits. The two accesses are separate and
// nothing here locks, so a concurrent change to the same register between them would be lost.
void SetBits(wimba_hw *hw, uint32_t offset, uint32_t bits) {
  wimba_write_reg(hw, offset, wimba_read_reg(hw, offset) | bits);
}
void ClearBits(wimba_hw *hw, uint32_t offset, uint32_t bits) {
  wimba_write_reg(hw, offset, wimba_read_reg(hw, offset) & ~bits);
}

// Starts at entry 1 so the station address in entry 0 survives. With three entries in the table,
// this zeroes entries 1 and 2, and zeroing the high register also drops the valid bit.
void ClearReceiveAddresses(wimba_hw *hw) {
  for (uint32_t entry = 1; entry < kRarEntries; ++entry) {
    wimba_write_reg(hw, kRal0 + kRarStride * entry, 0);
    wimba_write_reg(hw, kRah0 + kRarStride * entry, 0);
  }
}

// 128 registers of 32 bits give 4096 filter bits, one for each value of the 12-bit hash.
void ClearMulticastTable(wimba_hw *hw) {
  for (uint32_t i = 0; i < kMtaEntries; ++i) wimba_write_reg(hw, kMta + 4 * i, 0);
}

// The caller's format in first must take the name and three bytes, in that order. The last three
// bytes go out in a second message.
void PrintAddress(const char *name, const char *first, const uint8_t *a) {
  ZylMaskedDebugPrint(wimba_trace, first, name, a[0], a[1], a[2]);
  ZylMaskedDebugPrint(wimba_trace, "%s: %.2X %.2X %.2X\n", name, a[3], a[4], a[5]);
}

// Waits for the controller to drop the go bit, at most 10 polls of 10 microseconds, about 100 in
// all. It returns the same way when the bit never clears, so callers get no sign of a timeout.
void MdioWait(wimba_hw *hw) {
  for (uint32_t i = 0; i < kMdioPolls; ++i) {
    ZylDelayMicroseconds(kMdioPollUs);
    if ((wimba_read_reg(hw, kMdioCommand) & kMdioGo) == 0) break;
  }
}

// Packs the fields both phases of a bus access share; the go bit and opcode are added by the
// caller. Register 0x803A on device 1, PHY 0 gives 0x0001803A, and the read phase then writes
// 0x4801803A.
uint32_t MdioCommand(uint32_t reg, uint32_t phy, uint32_t device) {
  return (reg & kMdioRegisterMask) | device << kMdioDeviceShift | phy << kMdioPhyShift;
}

bool LinkAndAligned(wimba_hw *hw) {
  return (wimba_read_reg(hw, kStatus) & kStatusLinkUp) != 0 && (wimba_read_reg(hw, kXpcss) & kXpcssAligned) != 0;
}

}  // namespace

// wimba_clear_hw_cntrs walks this whole table, so a register left out of it keeps its count. The
// offsets are not evenly spaced, which is why they are listed and not computed.
const uint32_t wimba_statistics_registers[wimba_statistics_count] = {
    0x2000, 0x2004, 0x2008, 0x200C, 0x2010, 0x2014, 0x2018, 0x201C, 0x2020, 0x2024, 0x2028, 0x202C,
    0x2030, 0x2034, 0x2038, 0x203C, 0x2040, 0x2044, 0x2048, 0x2050, 0x2058, 0x2060, 0x2068, 0x2070,
    0x2078, 0x2080, 0x2100, 0x2104, 0x2108, 0x210C, 0x2110, 0x2114, 0x2118, 0x211C, 0x2120, 0x2124,
    0x2128, 0x212C, 0x2130, 0x2134, 0x2138, 0x213C, 0x2140, 0x2144, 0x2148, 0x2150, 0x2170, 0x2178,
    0x2180, 0x2188, 0x2190, 0x2198, 0x21A0, 0x21A8, 0x21B0, 0x21B8, 0x21C0, 0x21C8, 0x21D0, 0x21D8,
};

uint32_t wimba_read_reg(wimba_hw *hw, uint32_t offset) { return ZylGetMacRegister32(hw->adapter, offset); }
void wimba_write_reg(wimba_hw *hw, uint32_t offset, uint32_t value) {
  ZylWriteMacRegister32(hw->adapter, offset, value);
}

// Brings the controller up in a fixed order: reset, EEPROM, optics, addresses, tables, flow
// control, link. It returns false when the EEPROM data cannot be had or no valid address results,
// and in both cases stopped keeps its earlier value. A link that stays down is not a failure;
// callers find that in link_is_up.
bool wimba_init_hw(wimba_hw *hw) {
  static const char name[] = "wimba_init_hw";
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", name);
  ZylMaskedDebugPrint(wimba_trace, "%s: Issuing a global reset to MAC\n", name);
  wimba_global_reset(hw);
  ZylMaskedDebugPrint(wimba_trace, "%s: Issuing an EE reset to MAC\n", name);
  wimba_write_reg(hw, kCtrl2, kCtrl2EepromReload);
  // The reload needs time to finish before the EEPROM is read below.
  ZylDelayMilliseconds(kEepromReloadWaitMs);
  if (!wimba_get_eeprom_data(hw)) return false;
  // The device id must be in the record before wimba_identify_phy, which chooses the optics kind
  // from it.
  hw->eeprom_device_id = wimba_cached_word13(hw);
  hw->optics_kind = wimba_identify_phy(hw);
  wimba_init_rx_addrs(hw);
  // Covers both sources of the address: the one already in the record and the one just fetched
  // from the EEPROM.
  if (!mac_addr_valid(hw->mac_address)) {
    ZylMaskedDebugPrint(wimba_trace, "%s: MAC address invalid after wimba_init_rx_addrs\n", name);
    return false;
  }
  // Must come before wimba_clear_hw_cntrs, which returns without touching a counter while stopped
  // is set.
  hw->stopped = 0;
  wimba_read_bus_info(hw);
  ZylMaskedDebugPrint(wimba_trace, "%s: Zeroing the MTA\n", name);
  ClearMulticastTable(hw);
  wimba_clear_vlan_filter(hw);
  wimba_clear_hw_cntrs(hw);
  bool result = wimba_setup_fc(hw);
  wimba_check_for_link(hw);
  return result;
}

// Returns the control register as read 1 ms after the reset was written, so that
// wimba_adapter_stop can test it.
uint32_t wimba_global_reset(wimba_hw *hw) {
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", "wimba_global_reset");
  // Replaces the whole register instead of setting bits, so the flow-control and loopback bits are
  // written as zero and have to be set up again afterwards.
  wimba_write_reg(hw, kCtrl, kCtrlGlobalReset);
  ZylDelayMilliseconds(kGlobalResetWaitMs);
  uint32_t control = wimba_read_reg(hw, kCtrl);
  // Uses the kind already in the record. wimba_init_hw identifies the optics only after its reset,
  // so there this test sees the value from before the call.
  if (hw->optics_kind == wimba_optics_gantrix) wimba_reset_optics(hw);
  return control;
}

// Sets the reset bit in the module's control register over the management bus, then reads that
// register once and drops the value. It does not poll for the reset to end.
void wimba_reset_optics(wimba_hw *hw) {
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", "wimba_reset_optics");
  wimba_mdio_write(hw, kOpticsControl, 0, kOpticsDevice, kOpticsReset);
  wimba_mdio_read(hw, kOpticsControl, 0, kOpticsDevice);
}

// Quiesces the controller and resets it. False means either that it was already stopped or that
// the reset-done bit was clear when the control register was read back; true means that bit was
// set.
bool wimba_adapter_stop(wimba_hw *hw) {
  static const char name[] = "wimba_adapter_stop";
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", name);
  if (hw->stopped) {
    ZylMaskedDebugPrint(wimba_trace, "%s: Exiting because the adapter is already stopped!!!\n", name);
    return false;
  }
  hw->stopped = 1;
  ZylMaskedDebugPrint(wimba_trace, "%s: Masking off all interrupts\n", name);
  wimba_write_reg(hw, kImc, kAllCauses);
  // Receive and transmit are switched off and given 10 ms to drain before the reset, so that it
  // does not land in the middle of traffic.
  ClearBits(hw, kRctl, kRctlEnable);
  ClearBits(hw, kTctl, kTctlEnable);
  ZylDelayMilliseconds(kStopWaitMs);
  ZylMaskedDebugPrint(wimba_trace, "%s: Issuing a global reset to MAC\n", name);
  uint32_t control = wimba_global_reset(hw);
  ZylMaskedDebugPrint(wimba_trace, "%s: Masking off all interrupts\n", name);
  // The mask is written again because the reset may have changed the interrupt state. The cause
  // register is then read and its value dropped.
  wimba_write_reg(hw, kImc, kAllCauses);
  wimba_read_reg(hw, kIcr);
  return (control & kCtrlResetDone) != 0;
}

// Relies on eeprom_device_id being loaded already. One id is shared by two modules, so for that
// one the vendor name is read from the module itself.
uint32_t wimba_identify_phy(wimba_hw *hw) {
  static const char name[] = "wimba_identify_phy";
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", name);
  switch (hw->eeprom_device_id) {
    case kEepromDeviceGantrix:
      ZylMaskedDebugPrint(wimba_trace, "%s: Identified Gantrix optics\n", name);
      return wimba_optics_gantrix;
    case kEepromDeviceXpak:
      if (wimba_identify_xpak_vendor(hw) == 0) {
        ZylMaskedDebugPrint(wimba_trace, "%s: Identified Gantrel optics\n", name);
        return wimba_optics_gantrel;
      }
      ZylMaskedDebugPrint(wimba_trace, "%s: Identified Halvek optics\n", name);
      return wimba_optics_halvek;
    case kEepromDeviceDormis:
      ZylMaskedDebugPrint(wimba_trace, "%s: Identified Dormis optics\n", name);
      return wimba_optics_dormis;
    default:
      ZylMaskedDebugPrint(wimba_trace, "%s: Unknown physical layer module\n", name);
      return wimba_optics_none;
  }
}

// Returns 0 when the name matches and 1 when it does not. The full 16-bit register value is
// compared with one character, so a nonzero upper byte also counts as a mismatch.
uint32_t wimba_identify_xpak_vendor(wimba_hw *hw) {
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", "wimba_identify_xpak_vendor");
  // All five name registers are read, whatever the first mismatch.
  uint32_t result = 0;
  for (uint32_t i = 0; i < kOpticsVendorLength; ++i)
    if (wimba_mdio_read(hw, kOpticsVendorName + i, 0, kOpticsDevice) != (uint8_t)kMakerName[i]) result = 1;
  return result;
}

// An address already in the record wins and is written to entry 0. Otherwise the record is filled
// from the EEPROM and entry 0 is not written here. If the EEPROM image does not load, the record
// keeps its invalid address, which wimba_init_hw then rejects.
void wimba_init_rx_addrs(wimba_hw *hw) {
  static const char name[] = "wimba_init_rx_addrs";
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", name);
  if (mac_addr_valid(hw->mac_address)) {
    ZylMaskedDebugPrint(wimba_trace, "%s: Overriding MAC Address in RAR[0]\n", name);
    PrintAddress(name, "%s:  New MAC Addr =%.2X %.2X %.2X ", hw->mac_address);
    wimba_rar_set(hw, hw->mac_address, 0);
  } else {
    wimba_get_ee_mac_addr(hw, hw->mac_address);
    PrintAddress(name, "%s:  Keeping Permanent MAC Addr =%.2X %.2X %.2X ", hw->mac_address);
  }
  ZylMaskedDebugPrint(wimba_trace, "%s: Clearing RAR[1-15]\n", name);
  ClearReceiveAddresses(hw);
}

// Replaces the whole multicast filter. The first two addresses get exact matches in entries 1 and
// 2, and the rest fall back to hash bits. A null list leaves the filters empty, though count is
// still recorded.
void wimba_mc_addr_list_update(wimba_hw *hw, const uint8_t *list, uint32_t count, uint32_t gap) {
  static const char name[] = "wimba_mc_addr_list_update";
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", name);
  hw->multicast_count = count;
  ZylMaskedDebugPrint(wimba_trace, "%s:  Clearing RAR[1-15]\n", name);
  ClearReceiveAddresses(hw);
  ZylMaskedDebugPrint(wimba_trace, "%s:  Clearing MTA\n", name);
  ClearMulticastTable(hw);
  uint32_t entry = 1;
  for (uint32_t j = 0; list != nullptr && j < count; ++j) {
    // Each address takes 6 bytes followed by gap bytes of padding: with a gap of 2, address 3
    // starts at byte 24.
    const uint8_t *a = list + j * (6 + gap);
    ZylMaskedDebugPrint(wimba_trace, "%s:  Adding the multicast addresses:\n", name);
    ZylMaskedDebugPrint(wimba_trace, "%s:  MC Addr #%d =%.2X %.2X %.2X %.2X %.2X %.2X\n", name, (int)j, a[0], a[1],
                        a[2], a[3], a[4], a[5]);
    if (entry < kRarEntries) {
      wimba_rar_set(hw, a, entry);
      ZylMaskedDebugPrint(wimba_trace, "%s: Added a multicast address to RAR[%d]\n", name, (int)j);
      ++entry;
    } else {
      uint32_t hash = wimba_hash_mc_addr(hw, a);
      ZylMaskedDebugPrint(wimba_trace, "%s:  Hash value = 0x%03X\n", name, hash);
      wimba_set_multicast_bit(hw, hash);
    }
  }
  ZylMaskedDebugPrint(wimba_trace, "%s: MC Update Complete\n", name);
}

// Picks 12 bits from the last two address bytes; the filter kind sets which ones. For bytes 0x34
// and 0x12, kinds 0 to 3 give 0x123, 0x246, 0x48D and 0x234. The kind must match the controller's
// own setting, or the bit set is not the one it looks up. An unknown kind yields 0.
uint32_t wimba_hash_mc_addr(wimba_hw *hw, const uint8_t *a) {
  static const char name[] = "wimba_hash_mc_addr";
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", name);
  uint32_t index = 0;
  switch (hw->multicast_filter_kind) {
    case 0: index = (uint32_t)a[4] >> 4 | (uint32_t)a[5] << 4; break;
    case 1: index = (uint32_t)a[4] >> 3 | (uint32_t)a[5] << 5; break;
    case 2: index = (uint32_t)a[4] >> 2 | (uint32_t)a[5] << 6; break;
    case 3: index = (uint32_t)a[4] | (uint32_t)a[5] << 8; break;
    default: ZylMaskedDebugPrint(wimba_trace, "%s: MC filter type param set incorrectly\n", name); break;
  }
  return index & kMtaHashMask;
}

void wimba_set_multicast_bit(wimba_hw *hw, uint32_t index) {
  // Hash 0x123 selects register 9, at offset 0x224, and bit 3. The bit is added to those already
  // set, since several addresses can share a register or even a bit.
  SetBits(hw, kMta + 4 * ((index >> kMtaRegisterShift) & kMtaRegisterMask), 1u << (index & kMtaBitMask));
}

// Bytes are packed with the first one lowest: 00:11:22:33:44:55 becomes low 0x33221100 and high
// 0x80005544, where bit 31 marks the entry valid. The high register goes last, so a previously
// cleared entry becomes valid only once its low half is in place. The caller keeps entry below
// kRarEntries.
void wimba_rar_set(wimba_hw *hw, const uint8_t *a, uint32_t entry) {
  uint32_t low = (uint32_t)a[0] | (uint32_t)a[1] << 8 | (uint32_t)a[2] << 16 | (uint32_t)a[3] << 24;
  uint32_t high = (uint32_t)a[4] | (uint32_t)a[5] << 8 | kRahValid;
  wimba_write_reg(hw, kRal0 + kRarStride * entry, low);
  wimba_write_reg(hw, kRah0 + kRarStride * entry, high);
}

void wimba_write_vlan_filter(wimba_hw *hw, uint32_t index, uint32_t value) {
  wimba_write_reg(hw, kVfta + 4 * index, value);
}

void wimba_clear_vlan_filter(wimba_hw *hw) {
  for (uint32_t i = 0; i < kVftaEntries; ++i) wimba_write_vlan_filter(hw, i, 0);
}

// Programs the flow bits in the control register first, then the pause time and thresholds. It
// returns true even for an unknown mode, which is only traced.
bool wimba_setup_fc(wimba_hw *hw) {
  static const char name[] = "wimba_setup_fc";
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", name);
  // Both flow bits are cleared first so that a mode set earlier cannot linger.
  uint32_t control = wimba_read_reg(hw, kCtrl) & ~(kCtrlFlowReceive | kCtrlFlowTransmit);
  uint16_t pause = 0;
  switch (hw->flow_mode) {
    case wimba_fc_none: control |= kCtrlFlowMode0; break;
    case wimba_fc_rx_pause: control |= kCtrlFlowReceive; break;
    case wimba_fc_tx_pause:
      control |= kCtrlFlowTransmit;
      pause = hw->flow_pause_time;
      break;
    case wimba_fc_full:
      control |= kCtrlFlowReceive | kCtrlFlowTransmit;
      pause = hw->flow_pause_time;
      break;
    default: ZylMaskedDebugPrint(wimba_trace, "%s: Flow control param set incorrectly\n", name); break;
  }
  wimba_write_reg(hw, kCtrl, control);
  // A pause time of zero is not written, so the register keeps what it held.
  if (pause != 0) wimba_write_reg(hw, kPauseTime, pause);
  // Thresholds matter only when this side sends pause frames, modes 2 and 3; otherwise both are
  // zeroed.
  if (hw->flow_mode & wimba_fc_sends_pause) {
    wimba_write_reg(hw, kFcrtl, hw->flow_low_threshold | (hw->flow_low_flag ? kFcrtlEnable : 0));
    wimba_write_reg(hw, kFcrth, hw->flow_high_threshold);
  } else {
    wimba_write_reg(hw, kFcrtl, 0);
    wimba_write_reg(hw, kFcrth, 0);
  }
  return true;
}

// Clause-45 access takes two bus cycles: the first latches the register address, the second moves
// the data. The result sits in the upper half of the data register, hence the shift.
uint16_t wimba_mdio_read(wimba_hw *hw, uint32_t reg, uint32_t phy, uint32_t device) {
  uint32_t command = MdioCommand(reg, phy, device);
  wimba_write_reg(hw, kMdioCommand, command | kMdioGo | kMdioOpAddress);
  MdioWait(hw);
  wimba_write_reg(hw, kMdioCommand, command | kMdioGo | kMdioOpRead);
  MdioWait(hw);
  return (uint16_t)(wimba_read_reg(hw, kMdioData) >> kMdioReadShift);
}

void wimba_mdio_write(wimba_hw *hw, uint32_t reg, uint32_t phy, uint32_t device, uint16_t value) {
  uint32_t command = MdioCommand(reg, phy, device);
  // The data register is loaded before either command, so the value is in place when the write
  // cycle starts.
  wimba_write_reg(hw, kMdioData, value);
  wimba_write_reg(hw, kMdioCommand, command | kMdioGo | kMdioOpAddress);
  MdioWait(hw);
  wimba_write_reg(hw, kMdioCommand, command | kMdioGo | kMdioOpWrite);
  MdioWait(hw);
}

// Updates link_is_up from two conditions, link up and lanes aligned. If either is missing it
// retrains at once, so a call with no link partner can block for over 23 ms.
void wimba_check_for_link(wimba_hw *hw) {
  static const char name[] = "wimba_check_for_link";
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", name);
  uint32_t xpcs = wimba_read_reg(hw, kXpcss);
  uint32_t status = wimba_read_reg(hw, kStatus);
  if ((xpcs & kXpcssAligned) && (status & kStatusLinkUp)) {
    hw->link_is_up = 1;
    return;
  }
  if (status & kStatusLinkUp) ZylMaskedDebugPrint(wimba_trace, "%s: XPCSS Not Aligned while Status:LU is set.\n", name);
  hw->link_is_up = wimba_retrain_link(hw) ? 1 : 0;
}

// Resets the link up to 8 times and stops at the first poll that finds it up and aligned. The
// worst case is 8 + 7 * 256 = 1800 polls of 13 microseconds, about 23.4 ms.
bool wimba_retrain_link(wimba_hw *hw) {
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", "wimba_retrain_link");
  uint8_t resets = kRetrainResets, polls = kRetrainPolls;
  bool link = false;
  do {
    SetBits(hw, kCtrl, kCtrlLinkReset);
    // The poll budget is shared by every reset: after the first it runs
    // on from zero and wraps, so each later reset gets 256 polls.
    do {
      ZylDelayMicroseconds(kRetrainPollUs);
      link = LinkAndAligned(hw);
    } while (!link && --polls != 0);
  } while (!link && --resets != 0);
  return link;
}

// Reports a jump in local or remote faults since the previous call, for one optics kind only. With
// 100 saved, a reading of 350 passes and 351 is bad. The saved values are updated on either
// outcome.
bool wimba_check_for_bad_link(wimba_hw *hw) {
  static const char name[] = "wimba_check_for_bad_link";
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", name);
  if (hw->optics_kind != wimba_optics_gantrix) return false;
  uint32_t lfc = wimba_read_reg(hw, kStatLinkFaults);
  // The sums below are made in 64 bits because a saved count near the 32-bit limit would wrap:
  // 0xFFFFFFF0 + 250 would become 0xEA and make ordinary readings look bad.
  uint32_t rfc = wimba_read_reg(hw, kStatRemoteFaults);
  bool bad = (uint64_t)hw->lfc_at_last_check + kBadLinkMargin < lfc ||
             (uint64_t)hw->rfc_at_last_check + kBadLinkMargin < rfc;
  if (bad) ZylMaskedDebugPrint(wimba_trace, "%s: BAD LINK! too many LFC/RFC since last check\n", name);
  hw->lfc_at_last_check = lfc;
  hw->rfc_at_last_check = rfc;
  return bad;
}

void wimba_clear_hw_cntrs(wimba_hw *hw) {
  static const char name[] = "wimba_clear_hw_cntrs";
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", name);
  if (hw->stopped) {
    ZylMaskedDebugPrint(wimba_trace, "%s: Exiting because the adapter is stopped!!!\n", name);
    return;
  }
  // The registers clear when read, so reading each one and dropping the value is what zeroes it.
  for (uint32_t offset : wimba_statistics_registers) wimba_read_reg(hw, offset);
}

// The bit turns the LED off, so active means clearing it.
void wimba_set_led_active(wimba_hw *hw) { ClearBits(hw, kCtrl, kCtrlLedOff); }
void wimba_set_led_inactive(wimba_hw *hw) { SetBits(hw, kCtrl, kCtrlLedOff); }

void wimba_read_bus_info(wimba_hw *hw) {
  uint32_t status = wimba_read_reg(hw, kStatus);
  if (status & kStatusPciX) {
    hw->bus_kind = wimba_bus_pcix;
    // The two-bit field is offset by 2 so that PCI-X codes run from 2 to 5. A status of 0x6000 has
    // the PCI-X bit and field value 1, giving speed 3.
    hw->bus_speed = ((status & kStatusPciXSpeedMask) >> kStatusPciXSpeedShift) + 2;
  } else {
    hw->bus_kind = wimba_bus_pci;
    hw->bus_speed = (status & kStatusBusSpeed) ? 2 : 1;
  }
  hw->bus_width = (status & kStatusBusWidth) ? 2 : 1;
}

// Accepts only a nonzero unicast address. The low bit of the first byte marks a group address, so
// broadcast fails the same test.
bool mac_addr_valid(const uint8_t *a) {
  static const char name[] = "mac_addr_valid";
  if (a[0] & 1) {
    ZylMaskedDebugPrint(wimba_trace, "%s: MAC address is multicast\n", name);
    return false;
  }
  if ((a[0] | a[1] | a[2] | a[3] | a[4] | a[5]) == 0) {
    ZylMaskedDebugPrint(wimba_trace, "%s: MAC address is all zeros\n", name);
    return false;
  }
  return true;
}

// Loopback takes a bit in each of two registers, the loopback control first and then the main
// control register.
bool wimba_set_mac_loopback(wimba_hw *hw) {
  SetBits(hw, kLoopbackControl, kLoopbackControlMac);
  SetBits(hw, kCtrl, kCtrlMacLoopback);
  return true;
}

// True means the requested mode was applied; the invalid marker and unknown values change no
// register and return false.
bool wimba_set_loopback_mode(wimba_hw *hw, uint32_t mode) {
  static const char name[] = "wimba_set_loopback_mode";
  switch (mode) {
    case wimba_lbm_none:
      ZylMaskedDebugPrint(wimba_trace, "%s: Removing loopback mode.\n", name);
      ClearBits(hw, kCtrl, kCtrlMacLoopback);
      return true;
    case wimba_lbm_mac:
      ZylMaskedDebugPrint(wimba_trace, "%s: Setting mac loopback mode.\n", name);
      return wimba_set_mac_loopback(hw);
    case wimba_lbm_invalid:
      ZylMaskedDebugPrint(wimba_trace,
                          "%s: Loopback mode \"wimba_lbm_invalid\" specified - not setting loopback.\n", name);
      return false;
    default:
      ZylMaskedDebugPrint(wimba_trace, "%s: Invalid loopback mode 0x%x specified.\n", name, mode);
      return false;
  }
}
