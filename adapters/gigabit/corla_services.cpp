// The gigabit module's service slots: the register window, the PHY
// access slots, the station address, interrupts, media type, the packet
// buffer split and the maximum frame size that follows from it.
#include <string.h>

#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "src/device_i.h"

namespace {

// Share in KB with two uses in ZylCorlaGetFifoSize: type 1 gives receive exactly this much, while
// type 2 leaves this much to transmit and gives receive the rest.
constexpr uint32_t kPbaRxMinKb = 8;
constexpr uint32_t kMediaUnknown = 0xFFFF;
// The oldest generations drive pin 4 and set the pins' directions before a PHY access.
constexpr uint32_t kOldestPhyPins = QUON_CTRL_EXT_SDP4_DATA | 0xFu << QUON_CTRL_EXT_SWDPIO_SHIFT;
// The limit is 16 KB less the same overhead: 16384 - 17 = 16367. If one of the two changes, the
// other has to follow, or a 16 KB share and the fixed limit no longer give the same maximum.
constexpr uint32_t kMaxFrameLimit = 16367, kFrameOverhead = 17;
constexpr uint32_t kChipsetFrameCap = 9216, kOzmFrameCap = 1500;

ZYL_STATUS HardwareFailure() { return ZylStatus(kZylWordHardwareFailure); }

// The default split's message for each receive share.
const char *PbaMessage(uint32_t rxKb) {
  // The text is picked by the receive share alone, and a share without a case of its own gets the
  // 18k/14k text. A new fifoRxKb value in the MAC rows therefore needs a case here, or the log
  // names the wrong split.
  switch (rxKb) {
    case 40: return "Setting PBA to 40k Rx, 24k TX.\n";
    case 24: return "Setting PBA to 24k Rx, 16k TX.\n";
    case 32: return "Setting PBA to 32k Rx, 16k TX.\n";
    case 16: return "Setting PBA to 16k Rx, 16k TX.\n";
    case 20: return "Setting PBA to 20k Rx, 20k TX.\n";
    case 10: return "Setting PBA to 10k Rx, 10k TX - enabling ERT @ 2k segments\n";
    case 6: return "Setting PBA to 6k Rx, 18k TX - enabling ERT @ 2k segments\n";
    default: return "Setting PBA to 18k Rx, 14k TX.\n";
  }
}

}  // namespace

uint64_t _ZylCorlaGetRegisterWindow(ZYL_ADAPTER *adapter, uint64_t *physical) {
  // An invalid adapter clears the caller's physical address too, so no stale value is left beside
  // the returned 0.
  if (!ZYL_VALID(adapter)) {
    if (physical != nullptr) *physical = 0;
    return 0;
  }
  if (physical != nullptr) *physical = adapter->RegisterPhysical;
  return adapter->RegisterBase;
}

uint16_t _ZylCorlaGetIoPortBase(ZYL_ADAPTER *adapter) { return ZYL_VALID(adapter) ? adapter->IoPortBase : 0; }

// Turns the access type and flash kind into init flags and refills the slots from them. Flash kind
// 2 replaces the whole flag word with 6 or 4; the other kinds combine the module flash flag and
// the I/O BAR flag independently. Both address checks run before the refill, so a refusal leaves
// the adapter working as it did.
ZYL_STATUS _ZylCorlaSetRegisterAccessMode(ZYL_ADAPTER *adapter, uint32_t accessType, uint32_t flashKind) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint32_t flags;
  if (flashKind == 2)
    flags = accessType == 1 ? 6 : 4;
  else
    flags = (flashKind == 1 ? kZylCorlaFlagModuleFlash : 0) | (accessType == 1 ? kZylCorlaFlagIoBar : 0);
  // A pair whose address the open never set (an open through the
  // configuration window, an I/O BAR left unassigned) would reach host
  // memory or ports at the register's offset: the slots stay as they are.
  uint32_t access = flags & kZylCorlaFlagAccessMask;
  if (access == kZylCorlaFlagIoBar && adapter->IoPortBase == 0) return ZylStatus(kZylWordIoFailure);
  if (access == 0 && adapter->RegisterBase == 0) return ZylStatusMemoryMappingFailed();
  // This assigns the module's slots anew, not only the register pair, so a slot that was replaced
  // after the last fill goes back to the module's own function.
  _ZylCorlaSetFunctionTable(adapter, flags);
  return 0;
}

// Detection runs on demand and is repeated as long as the id or the type is still 0. Its result is
// dropped here, so callers judge success by looking at those two fields afterwards, and a later
// call can still find a PHY that did not answer the first time.
void _ZylCorlaEnsurePhyParams(ZYL_ADAPTER *adapter) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  if (hw->phy.id == 0 || hw->phy.type == 0) quon_init_phy_params(hw);
}

int32_t _ZylCorlaGetPhyAddress(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return -1;
  _ZylCorlaEnsurePhyParams(adapter);
  quon_hw *hw = _ZylCorlaHw(adapter);
  // 0 is a usable PHY address, so the absence of a PHY is told by -1 and is decided by the id, not
  // by the address.
  return hw->phy.id != 0 ? (int32_t)hw->phy.addr : -1;
}

ZYL_STATUS _ZylCorlaSetPhyAddress(ZYL_ADAPTER *adapter, uint32_t address) {
  // PHY addresses have five bits: 0 to 31 are stored, and 32 or more leaves the present address in
  // place.
  if (ZYL_VALID(adapter) && address < 32) _ZylCorlaHw(adapter)->phy.addr = address;
  return 1;
}

ZYL_STATUS _ZylCorlaGetPhyId(ZYL_ADAPTER *adapter, uint32_t *id) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (id == nullptr) return 1;
  _ZylCorlaEnsurePhyParams(adapter);
  *id = _ZylCorlaHw(adapter)->phy.id;
  // Success says only that the arguments were good. When detection finds no PHY the caller
  // receives id 0, which it has to test for itself.
  return 0;
}

ZYL_STATUS _ZylCorlaReadPhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return 1;
  quon_hw *hw = _ZylCorlaHw(adapter);
  // The pins are set before _ZylCorlaEnsurePhyParams as well as before the register read, because
  // detection may itself have to reach the PHY. The OR keeps the other bits of the register as
  // they were.
  if (adapter->MacType < 6) quon_write_reg(hw, QUON_CTRL_EXT, quon_read_reg(hw, QUON_CTRL_EXT) | kOldestPhyPins);
  _ZylCorlaEnsurePhyParams(adapter);
  return quon_read_phy_reg(hw, reg, value) == QUON_SUCCESS ? 0 : HardwareFailure();
}

ZYL_STATUS _ZylCorlaWritePhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  quon_hw *hw = _ZylCorlaHw(adapter);
  if (adapter->MacType < 6) quon_write_reg(hw, QUON_CTRL_EXT, quon_read_reg(hw, QUON_CTRL_EXT) | kOldestPhyPins);
  _ZylCorlaEnsurePhyParams(adapter);
  // Whatever error the shared code gives is folded into the one hardware failure status, so the
  // cause is not visible to the caller.
  return quon_write_phy_reg(hw, reg, value) == QUON_SUCCESS ? 0 : HardwareFailure();
}

ZYL_STATUS _ZylCorlaReadAdapterMacAddress(ZYL_ADAPTER *adapter, uint8_t *address) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (address == nullptr) return 1;
  quon_hw *hw = _ZylCorlaHw(adapter);
  // The pair is an array element: the oldest map moves its base only.
  uint32_t low = quon_read_reg(hw, QUON_RAL_LOW), high = quon_read_reg_array(hw, QUON_RAL_LOW, 1);
  // The first address byte sits in the lowest bits: low 0x44332211 with 0x6655 in the bottom half
  // of high gives 11:22:33:44:55:66. The upper half of high is not part of the address and is
  // dropped.
  for (int i = 0; i < 4; ++i) address[i] = (uint8_t)(low >> (8 * i));
  address[4] = (uint8_t)high;
  address[5] = (uint8_t)(high >> 8);
  // Both copies held for the shared code take what the receive-address entry contains at this
  // moment, so after the entry is changed a new call changes the permanent address as well.
  memcpy(hw->mac.addr, address, 6);
  memcpy(hw->mac.permanent_addr, address, 6);
  return 0;
}

// Mode 1 enables and mode 0 masks. The adapter is used without a validity check, so the caller
// must pass a good one.
ZYL_STATUS _ZylCorlaSetInterrupts(ZYL_ADAPTER *adapter, uint8_t mode) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  if (mode == 1) {
    quon_write_reg(hw, QUON_IMS, QUON_IMC_ALL);
    return 0;
  }
  // Any other mode is accepted as a request to do nothing and still reports success.
  if (mode != 0) return 0;
  const ZylCorlaMacRow &row = ZylCorlaMacRowOf(adapter->MacType);
  quon_write_reg(hw, QUON_IMC, row.interruptMaskOldest ? QUON_IMC_ALL_DUNSA : QUON_IMC_ALL);
  // On some generations masking takes more than IMC, and the row tells which of EIMC and GPIE are
  // written and with which GPIE value. Mode 1 writes IMS alone.
  switch (row.interruptExtras) {
    case ZylCorlaInterruptExtras::kExtendedFirst:
      quon_write_reg(hw, QUON_EIMC, QUON_IMC_ALL);
      quon_write_reg(hw, QUON_GPIE, QUON_GPIE_ALL_YAMSI_A);
      break;
    case ZylCorlaInterruptExtras::kGpieOnly: quon_write_reg(hw, QUON_GPIE, QUON_GPIE_ALL_WEXLO); break;
    case ZylCorlaInterruptExtras::kExtended:
      quon_write_reg(hw, QUON_EIMC, QUON_IMC_ALL);
      quon_write_reg(hw, QUON_GPIE, QUON_GPIE_ALL_LATER);
      break;
    case ZylCorlaInterruptExtras::kNone: break;
  }
  return 0;
}

uint32_t _ZylCorlaGetMediaType(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return kMediaUnknown;
  // Only these three kinds have a number. Anything else shares 0xFFFF with an invalid adapter, so
  // a caller testing for "not 0" counts unknown media as not copper.
  switch (_ZylCorlaHw(adapter)->phy.media_type) {
    case quon_media_type_copper: return 0;
    case quon_media_type_fiber: return 1;
    case quon_media_type_internal_serdes: return 3;
    default: return kMediaUnknown;
  }
}

void _ZylCorlaSetDriverLoadedBit(ZYL_ADAPTER *adapter, bool set) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  // CTRL_EXT bit 28 is the starting choice, kept by kCtrlExt; the other rows move the flag to
  // another register and bit, or return before any register is touched.
  uint32_t reg = QUON_CTRL_EXT, bit = 1u << 28;
  switch (ZylCorlaMacRowOf(adapter->MacType).driverLoaded) {
    case ZylCorlaDriverLoaded::kManc:
      reg = QUON_MANC;
      bit = 1u << 27;
      break;
    case ZylCorlaDriverLoaded::kSwsm:
      reg = QUON_SWSM;
      bit = 1u << 3;
      break;
    case ZylCorlaDriverLoaded::kNone: return;
    case ZylCorlaDriverLoaded::kCtrlExt: break;
  }
  // The register holds other settings too, so only the one bit is changed in the value read back.
  uint32_t value = quon_read_reg(hw, reg);
  quon_write_reg(hw, reg, set ? value | bit : value & ~bit);
}

// Programs the packet buffer split rather than returning a size: type 1 is the smallest receive
// share, type 2 the largest, and any other type the row's default. Each path ends by recomputing
// the maximum frame size, since that depends on the split now in the register.
ZYL_STATUS ZylCorlaGetFifoSize(ZYL_ADAPTER *adapter, uint32_t type) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  const ZylCorlaMacRow &row = ZylCorlaMacRowOf(adapter->MacType);
  // These parts keep PBA as it is; only the frame size is brought up to date.
  if (hw->mac.special_device_id || row.noPbaSplit) {
    (void)_ZylCorlaUpdateMaxFrameSize(adapter);
    return 0;
  }
  if (type == 1) {
    ZylMaskedDebugPrint(kZylDebugInit, "Setting PBA to 0x%08x RX Min\n", kPbaRxMinKb);
    quon_write_reg(hw, QUON_PBA, kPbaRxMinKb);
  } else if (type == 2) {
    uint32_t size = ZylGetPacketBufferMemorySize(adapter);
    ZylMaskedDebugPrint(kZylDebugInit, "Part has a 0x%08x sized FIFO\n", size);
    if (size != 0) {
      ZylMaskedDebugPrint(kZylDebugInit, "Setting PBA to 0x%08x RX Max\n", size / 1024 - kPbaRxMinKb);
      // The register counts in KB: a 65536-byte buffer gives 64 - 8 = 56 for receive.
      quon_write_reg(hw, QUON_PBA, size / 1024 - kPbaRxMinKb);
    } else {
      ZylMaskedDebugPrint(kZylDebugInit, "ERROR: FIFO Size not set in ZylCorlaGetFifoSize, not changing PBA\n");
    }
  } else if (row.fifoRxKb != 0) {
    // Without an I/O port the split stays, though the message is printed all the same.
    if (!row.fifoNeedsIoPort || adapter->IoPortBase != 0) {
      // ERT must be set before the frame size is recomputed below, because
      // _ZylCorlaUpdateMaxFrameSize reads it back on chipset parts to decide whether the receive
      // share limits a frame.
      if (row.fifoErt) quon_write_reg(hw, QUON_ERT, QUON_ERT_2K);
      quon_write_reg(hw, QUON_PBA, row.fifoRxKb);
    }
    ZylMaskedDebugPrint(kZylDebugInit, "%s", PbaMessage(row.fifoRxKb));
  } else {
    ZylMaskedDebugPrint(kZylDebugInit, "PBA no match for mactype, leaving at default.\n");
  }
  (void)_ZylCorlaUpdateMaxFrameSize(adapter);
  return 0;
}

// The shares are kept in 32 bits: a 64 KB share no longer wraps to 0, and
// a share too small for any frame is refused rather than wrapping the
// maximum below zero.
ZYL_STATUS _ZylCorlaUpdateMaxFrameSize(ZYL_ADAPTER *adapter) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  const ZylCorlaMacRow &row = ZylCorlaMacRowOf(adapter->MacType);
  uint32_t maximum = kMaxFrameLimit < ZylGetMaxDmaBufferSize() ? kMaxFrameLimit : ZylGetMaxDmaBufferSize();
  // ERT is read only on chipset parts; the row test comes first and stops the register access
  // elsewhere.
  bool earlyReceive = row.chipsetLan && (quon_read_reg(hw, QUON_ERT) & QUON_ERT_MASK) != 0;
  if (!row.noPbaSplit) {
    uint32_t pba = quon_read_reg(hw, QUON_PBA);
    uint32_t rx = (pba & QUON_PBA_RX_KB_MASK) * 1024, tx = (pba >> QUON_PBA_TX_SHIFT) * 1024;
    ZylMaskedDebugPrint(kZylDebugInit, "RxPba is 0x%x, TxPba is 0x%x\n", rx, tx);
    // A frame normally has to fit both shares, so the smaller one counts. With early receive the
    // transmit share alone does: a 6k/18k split is then judged by 18432 bytes instead of 6144.
    uint32_t limit = earlyReceive ? tx : (rx < tx ? rx : tx);
    if (limit < maximum) {
      // Leaving here changes neither max_frame_size nor PacketBufferSize, so the earlier maximum
      // stays in force.
      if (limit <= kFrameOverhead) return ZylStatus(kZylWordAllocationFailed);
      // A 10 KB share gives 10240 - 17 = 10223. A 16 KB share is not below 16367 and so never gets
      // here.
      maximum = limit - kFrameOverhead;
    }
  }
  if (row.frameCap9216 && maximum > kChipsetFrameCap) maximum = kChipsetFrameCap;
  // The cap depends on phy.type, which must have been detected before this runs; with the type
  // still 0 the larger maximum is kept.
  if (row.chipsetLan && hw->phy.type == quon_phy_ozm && maximum > kOzmFrameCap) maximum = kOzmFrameCap;
  hw->mac.max_frame_size = maximum;
  // The layer's packet loading measures frames against this.
  adapter->PacketBufferSize = maximum;
  return 0;
}

// ------------------------------------------------------------ link settings
void _ZylCorlaInitLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *s) {
  memset(s, 0, sizeof(*s));
  s->Size = sizeof(ZylLinkSettings);
  s->AutoNegEnabled = 1;
  s->AutoNegAdvertisedFlowControl = 0;
  s->LoopbackMode = kZylLinkNone;
  // Not copper, which includes unknown media: a single speed is both advertised and forced. The
  // capability word starts at 0, so a query that fills in nothing ends in 100 Mb full duplex.
  // Copper advertises five modes and forces none.
  if (ZylGetMediaType(adapter) != 0) {
    uint32_t caps = 0;
    ZylGetLinkCapabilities(adapter, &caps);
    s->AutoNegAdvertisedSpeedDuplex = s->ForcedSpeedDuplex =
        (caps & QUON_ADVERTISE_1000_FULL) ? kZylSpeed1GFull : kZylSpeed100Full;
  } else {
    s->AutoNegAdvertisedSpeedDuplex =
        kZylSpeed10Half | kZylSpeed10Full | kZylSpeed100Half | kZylSpeed100Full | kZylSpeed1GFull;
    s->ForcedSpeedDuplex = kZylLinkNone;
  }
}

// Copies the settings into the shared code's structure only; no register is written here.
// Advertised speeds are cut to 16 bits and the forced speed to 8, and the loopback mode is not
// carried over.
void _ZylCorlaApplyLinkSettings(const ZylLinkSettings *s, quon_hw *hw) {
  hw->mac.autoneg = s->AutoNegEnabled != 0;
  hw->fc.current_mode = (quon_fc_mode)s->AutoNegAdvertisedFlowControl;
  hw->phy.autoneg_advertised = (uint16_t)s->AutoNegAdvertisedSpeedDuplex;
  hw->phy.wait_for_autoneg = s->WaitForLink != 0;
  _ZylCorlaSetForcedSpeedDuplex(hw, s->ForcedSpeedDuplex);
}

void _ZylCorlaSetForcedSpeedDuplex(quon_hw *hw, uint32_t speedDuplex) { hw->mac.forced_link_mode = (uint8_t)speedDuplex; }
uint32_t _ZylCorlaGetForcedSpeedDuplex(const quon_hw *hw) { return hw->mac.forced_link_mode; }

// The reverse of _ZylCorlaApplyLinkSettings, read from the same fields. Loopback has no field
// there, so it is reported as none.
void _ZylCorlaGetLinkSettingsFromHw(const quon_hw *hw, ZylLinkSettings *s) {
  memset(s, 0, sizeof(*s));
  s->Size = sizeof(ZylLinkSettings);
  s->AutoNegEnabled = hw->mac.autoneg ? 1 : 0;
  s->AutoNegAdvertisedFlowControl = hw->fc.current_mode;
  s->AutoNegAdvertisedSpeedDuplex = hw->phy.autoneg_advertised;
  s->WaitForLink = hw->phy.wait_for_autoneg ? 1 : 0;
  s->ForcedSpeedDuplex = _ZylCorlaGetForcedSpeedDuplex(hw);
  s->LoopbackMode = kZylLinkNone;
}

ZYL_STATUS _ZylCorlaGetLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  // The answer is the adapter record's copy of the settings, not the state of the hardware.
  if (settings == nullptr) return 1;
  *settings = adapter->LinkSettings;
  return 0;
}

ZYL_STATUS _ZylCorlaGetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return 1;
  *value = quon_read_reg(_ZylCorlaHw(adapter), QUON_FCTTV);
  return 0;
}

ZYL_STATUS _ZylCorlaSetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  // The low 16 bits are kept for the shared code, while the getter reads the FCTTV register
  // itself.
  _ZylCorlaHw(adapter)->fc.pause_quanta = (uint16_t)value;
  return 0;
}
