// The MAC operations every 10-gigabit generation shares: start, statistics
// clear, permanent address, bus and LAN function, stop with the PCI Express
// master shut-down, receive security path, MAC link state, MSI-X count,
// relaxed ordering, packet-buffer sizing and the priority map.
#include "adapters/tengig/shared/zorb_api.h"

namespace {

// With the 100 microsecond step below, 800 polls give the master about 80 ms to go idle.
constexpr uint32_t kMasterDisablePolls = 800;
constexpr uint32_t kMasterDisablePollUs = 100;
// 40 polls of 1000 microseconds bound the wait for the receive security path at about 40 ms.
constexpr uint32_t kSecurityPathPolls = 40;
constexpr uint32_t kSecurityPathPollUs = 1000;
// 90 polls of 100 ms let a waiting link check block for about 9 seconds.
constexpr uint32_t kLinkPolls = 90;
constexpr uint32_t kLinkPollMs = 100;
// 0x28000 is 163840 bytes, or 160 KB, shared equally by the transmit buffers in use.
constexpr uint32_t kTransmitPacketBufferBytes = 0x28000;
// This is subtracted from a buffer's size in KB using unsigned arithmetic, so each buffer must
// hold at least 10 KB. That holds for up to 16 buffers; more would wrap the threshold to a huge
// value.
constexpr uint32_t kTransmitThresholdHeadroomKb = 10;
constexpr uint32_t kStopSettleMs = 2;
constexpr uint32_t kPendingFlushUs = 20;

// The read is wanted for its side effect on the register, so the value is discarded on purpose.
void ReadAndDrop(zorb_hw *hw, uint32_t reg) { (void)ZORB_READ_REG(hw, reg); }

// The array is taken by reference so that its length is deduced, and adding a register to a list
// needs no separate count.
template <uint32_t N>
void ReadAndDrop(zorb_hw *hw, const uint32_t (&regs)[N]) {
  for (uint32_t reg : regs) ReadAndDrop(hw, reg);
}

// The lists are split by their place in the read sequence, because loops and generation-dependent
// reads fall between them.
constexpr uint32_t kCountersFirst[] = {ZORB_STAT_RX_GOOD, ZORB_ILLERRC, ZORB_ERRBC, ZORB_MSPDC};
constexpr uint32_t kCountersSecond[] = {ZORB_MLFC, ZORB_MRFC, ZORB_RLEC, ZORB_LXONTXC, ZORB_LXOFFTXC};
constexpr uint32_t kCountersThird[] = {ZORB_GORCL, ZORB_GORCH, ZORB_GOTCL, ZORB_GOTCH};
constexpr uint32_t kCountersFourth[] = {ZORB_MNGPTC, ZORB_TORL, ZORB_TORH};
constexpr uint32_t kPhyCounters[] = {ZORB_MDIO_BOLSK_COUNTER1_LOW, ZORB_MDIO_BOLSK_COUNTER1_HIGH,
                                     ZORB_MDIO_BOLSK_COUNTER2_LOW, ZORB_MDIO_BOLSK_COUNTER2_HIGH};

}  // namespace

int32_t zorb_init_hw_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_hw_generic");
  int32_t status = zorb_reset_hw(hw);
  // A failed reset ends the initialization here, so the start operation does not run on hardware
  // in an unknown state.
  if (status != ZORB_SUCCESS) return status;
  return zorb_start_hw(hw);
}

int32_t zorb_start_hw_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_start_hw_generic");
  hw->phy.media_type = zorb_get_media_type(hw);
  (void)zorb_clear_vfta(hw);
  (void)zorb_clear_hw_cntrs(hw);
  ZORB_WRITE_REG(hw, ZORB_CTRL_EXT, ZORB_READ_REG(hw, ZORB_CTRL_EXT) | ZORB_CTRL_EXT_NS_DIS);
  ZORB_WRITE_FLUSH(hw);
  int32_t status = zorb_setup_fc(hw);
  // The flag set by zorb_stop_adapter_generic is cleared last, so if flow control setup fails a
  // stopped adapter stays marked as stopped.
  if (status == ZORB_SUCCESS) hw->adapter_stopped = false;
  return status;
}

int32_t zorb_start_hw_queue_defaults(zorb_hw *hw) {
  ZORB_ENTER("zorb_start_hw_queue_defaults");
  for (uint32_t i = 0; i < hw->mac.max_tx_queues; ++i) {
    // The select register chooses which queue the next write applies to, so it must be written
    // before the rate register on each pass.
    ZORB_WRITE_REG(hw, ZORB_RTTDQSEL, i);
    ZORB_WRITE_REG(hw, ZORB_RTTBCNRC, 0);
  }
  ZORB_WRITE_FLUSH(hw);
  for (uint32_t i = 0; i < hw->mac.max_tx_queues; ++i)
    ZORB_WRITE_REG(hw, ZORB_DCA_TXCTRL(i), ZORB_READ_REG(hw, ZORB_DCA_TXCTRL(i)) & ~ZORB_DCA_TXCTRL_RO);
  for (uint32_t i = 0; i < hw->mac.max_rx_queues; ++i)
    ZORB_WRITE_REG(hw, ZORB_DCA_RXCTRL(i), ZORB_READ_REG(hw, ZORB_DCA_RXCTRL(i)) & ~ZORB_DCA_RXCTRL_RO);
  return ZORB_SUCCESS;
}

void zorb_enable_relaxed_ordering_gen2(zorb_hw *hw) {
  // This sets the same bits that zorb_start_hw_queue_defaults clears, so it has to run after that
  // function to have a lasting effect.
  ZORB_ENTER("zorb_enable_relaxed_ordering_gen2");
  for (uint32_t i = 0; i < hw->mac.max_tx_queues; ++i)
    ZORB_WRITE_REG(hw, ZORB_DCA_TXCTRL(i), ZORB_READ_REG(hw, ZORB_DCA_TXCTRL(i)) | ZORB_DCA_TXCTRL_RO);
  for (uint32_t i = 0; i < hw->mac.max_rx_queues; ++i)
    ZORB_WRITE_REG(hw, ZORB_DCA_RXCTRL(i), ZORB_READ_REG(hw, ZORB_DCA_RXCTRL(i)) | ZORB_DCA_RXCTRL_RO);
}

// The statistics registers clear on read: each is read once, in this order.
int32_t zorb_clear_hw_cntrs_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_clear_hw_cntrs_generic");
  const uint32_t type = hw->mac.type;
  // This relies on the order of the MAC type values: a type numbered at or above zorb_mac_hamli
  // takes the newer register set. Keep that in mind when adding a type.
  const bool gen2 = type >= zorb_mac_hamli;
  ReadAndDrop(hw, kCountersFirst);
  for (uint32_t n = 0; n < ZORB_MAX_PACKET_BUFFERS; ++n) ReadAndDrop(hw, ZORB_MPC(n));
  ReadAndDrop(hw, kCountersSecond);
  // The received pause counters sit at different registers in the two register sets, so just the
  // matching pair is read.
  if (gen2) {
    ReadAndDrop(hw, ZORB_LXONRXCNT);
    ReadAndDrop(hw, ZORB_LXOFFRXCNT);
  } else {
    ReadAndDrop(hw, ZORB_LXONRXC_GORSI);
    ReadAndDrop(hw, ZORB_LXOFFRXC_GORSI);
  }
  for (uint32_t n = 0; n < ZORB_MAX_TRAFFIC_CLASS; ++n) {
    ReadAndDrop(hw, ZORB_PXONTXC(n));
    ReadAndDrop(hw, ZORB_PXOFFTXC(n));
    ReadAndDrop(hw, gen2 ? ZORB_PXONRXCNT(n) : ZORB_PXONRXC_GORSI(n));
    ReadAndDrop(hw, gen2 ? ZORB_PXOFFRXCNT(n) : ZORB_PXOFFRXC_GORSI(n));
  }
  if (gen2)
    for (uint32_t n = 0; n < ZORB_MAX_TRAFFIC_CLASS; ++n) ReadAndDrop(hw, ZORB_PXON2OFFCNT(n));
  // The frame-size counters, then the good, broadcast and multicast received
  // and the good sent.
  for (uint32_t n = 0; n < ZORB_PRC64_TO_GPTC_COUNTERS; ++n) ReadAndDrop(hw, ZORB_PRC64 + 4 * n);
  ReadAndDrop(hw, kCountersThird);
  if (type == zorb_mac_gorsi)
    for (uint32_t n = 0; n < ZORB_MAX_PACKET_BUFFERS; ++n) ReadAndDrop(hw, ZORB_RNBC_GORSI(n));
  // Counters in this run are adjacent 32-bit registers, hence the step of 4 bytes from the first.
  for (uint32_t n = 0; n < ZORB_RUC_MNG_COUNTERS; ++n) ReadAndDrop(hw, ZORB_RUC + 4 * n);
  ReadAndDrop(hw, kCountersFourth);
  for (uint32_t n = 0; n < ZORB_STAT_BYTES_PTC_COUNTERS; ++n) ReadAndDrop(hw, ZORB_STAT_RX_BYTES + 4 * n);
  for (uint32_t n = 0; n < ZORB_STAT_QUEUES; ++n) {
    ReadAndDrop(hw, ZORB_QPRC(n));
    ReadAndDrop(hw, ZORB_QPTC(n));
    // The newer set splits both byte counters into low and high halves, and both halves are read;
    // the older branch reads one register for each direction.
    if (gen2) {
      ReadAndDrop(hw, ZORB_QBRC_L(n));
      ReadAndDrop(hw, ZORB_QBRC_H(n));
      ReadAndDrop(hw, ZORB_QBTC_L(n));
      ReadAndDrop(hw, ZORB_QBTC_H(n));
      ReadAndDrop(hw, ZORB_QPRDC(n));
    } else {
      ReadAndDrop(hw, ZORB_QBRC_L(n));
      ReadAndDrop(hw, ZORB_QBTC_GORSI(n));
    }
  }
  // These counters live in the PHY and are reached through its read operation, so the PHY is
  // identified first if its id is still 0. Results are ignored: a PHY that cannot be read does not
  // make the clear fail.
  if ((type == zorb_mac_bolsk || type == zorb_mac_cundo) && !hw->mac.no_phy) {
    if (hw->phy.id == 0) (void)zorb_identify_phy(hw);
    uint16_t ignored = 0;
    for (uint32_t reg : kPhyCounters)
      if (hw->phy.ops.read_reg != nullptr) (void)hw->phy.ops.read_reg(hw, reg, ZORB_MDIO_PCS_DEV_TYPE, &ignored);
  }
  return ZORB_SUCCESS;
}

// The permanent address sits in receive-address entry 0.
int32_t zorb_get_mac_addr_generic(zorb_hw *hw, uint8_t *addr) {
  ZORB_ENTER("zorb_get_mac_addr_generic");
  uint32_t low = ZORB_READ_REG(hw, ZORB_RAL(0));
  uint32_t high = ZORB_READ_REG(hw, ZORB_RAH(0));
  // Bytes come out lowest first: a low word of 0x44332211 and a high word ending in 0x6655 give
  // 11:22:33:44:55:66. The caller's array must hold 6 bytes.
  for (uint32_t i = 0; i < 4; ++i) addr[i] = (uint8_t)(low >> (8 * i));
  for (uint32_t i = 0; i < 2; ++i) addr[4 + i] = (uint8_t)(high >> (8 * i));
  return ZORB_SUCCESS;
}

void zorb_decode_pcie_link_status(zorb_hw *hw, uint16_t link_status) {
  ZORB_ENTER("zorb_decode_pcie_link_status");
  hw->bus.type = zorb_bus_type_pci_express;
  switch (link_status & ZORB_PCIE_LINK_WIDTH_MASK) {
    case ZORB_PCIE_LINK_WIDTH_1: hw->bus.width = 1; break;
    case ZORB_PCIE_LINK_WIDTH_2: hw->bus.width = 2; break;
    case ZORB_PCIE_LINK_WIDTH_4: hw->bus.width = 4; break;
    case ZORB_PCIE_LINK_WIDTH_8: hw->bus.width = 8; break;
    // An unrecognized width is recorded as 0, meaning unknown, rather than leaving an earlier
    // value in place. The speed below does the same.
    default: hw->bus.width = 0; break;
  }
  switch (link_status & ZORB_PCIE_LINK_SPEED_MASK) {
    // Speeds are in megatransfers per second per lane, so code 3 is stored as 8000 for 8 GT/s.
    case 1: hw->bus.speed = 2500; break;
    case 2: hw->bus.speed = 5000; break;
    case 3: hw->bus.speed = 8000; break;
    default: hw->bus.speed = 0; break;
  }
}

int32_t zorb_get_bus_info_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_bus_info_generic");
  zorb_decode_pcie_link_status(hw, ZylReadAdapterPciConfig16(hw->back, ZORB_PCIE_LINK_STATUS));
  // The operation is optional; without it the LAN id and function number keep their previous
  // values.
  if (hw->mac.ops.set_lan_id != nullptr) hw->mac.ops.set_lan_id(hw);
  return ZORB_SUCCESS;
}

// With the ports swapped, the function number's low bit is inverted.
void zorb_set_lan_id_multi_port_pcie(zorb_hw *hw) {
  ZORB_ENTER("zorb_set_lan_id_multi_port_pcie");
  uint32_t status = ZORB_READ_REG(hw, ZORB_STATUS);
  hw->bus.lan_id = (uint16_t)((status & ZORB_STATUS_LAN_ID_MASK) >> ZORB_STATUS_LAN_ID_SHIFT);
  hw->bus.func = hw->bus.lan_id;
  // Just func is flipped and lan_id keeps the value from the status register: with the ports
  // swapped, lan_id 1 gives func 0.
  if ((ZORB_READ_REG(hw, ZORB_FACTPS) & ZORB_FACTPS_LFS) != 0) hw->bus.func ^= 1;
}

int32_t zorb_stop_adapter_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_stop_adapter_generic");
  // The flag is raised before any register is touched, so it stays set even when the master
  // shut-down below fails.
  hw->adapter_stopped = true;
  ZORB_WRITE_REG(hw, ZORB_RXCTRL, 0);
  // Interrupts are masked before the cause register is read, so that read discards pending causes
  // without new interrupts being delivered.
  ZORB_WRITE_REG(hw, ZORB_EIMC, ZORB_EIMS_ALL);
  (void)ZORB_READ_REG(hw, ZORB_EICR);
  // The whole transmit control register is replaced by the flush bit, which also drops the enable
  // bit. The receive loop below keeps the other fields and changes just these two bits.
  for (uint32_t i = 0; i < hw->mac.max_tx_queues; ++i) ZORB_WRITE_REG(hw, ZORB_TXDCTL(i), ZORB_XDCTL_SWFLSH);
  for (uint32_t i = 0; i < hw->mac.max_rx_queues; ++i) {
    uint32_t rxdctl = ZORB_READ_REG(hw, ZORB_RXDCTL(i));
    ZORB_WRITE_REG(hw, ZORB_RXDCTL(i), (rxdctl & ~ZORB_XDCTL_ENABLE) | ZORB_XDCTL_SWFLSH);
  }
  ZORB_WRITE_FLUSH(hw);
  // The flush pushes the queue writes out to the device, and this delay then gives the queues time
  // to drain before bus mastering is turned off.
  ZylDelayMilliseconds(kStopSettleMs);
  return zorb_disable_pcie_master(hw);
}

uint32_t zorb_pcie_pending_poll_count(zorb_hw *hw) {
  ZORB_ENTER("zorb_pcie_pending_poll_count");
  // The completion timeout chosen in PCI configuration space decides how long a pending
  // transaction may take. Counts are in steps of 100 microseconds: 1430 is 143 ms, 22000 is 2.2
  // seconds and the default 880 is 88 ms.
  switch (ZylReadAdapterPciConfig16(hw->back, ZORB_PCIE_DEVICE_CONTROL2) & ZORB_PCIE_DEVICE_CONTROL2_CMPL_TMOUT_MASK) {
    case 6: return 1430;
    case 9: return 5720;
    case 10: return 22000;
    case 13: return 88000;
    case 14: return 37400;
    default: return 880;
  }
}

int32_t zorb_disable_pcie_master(zorb_hw *hw) {
  ZORB_ENTER("zorb_disable_pcie_master");
  ZORB_WRITE_REG(hw, ZORB_CTRL, ZORB_CTRL_GIO_DIS);
  // If the master is already idle, return without any delay.
  if ((ZORB_READ_REG(hw, ZORB_STATUS) & ZORB_STATUS_GIO) == 0) return ZORB_SUCCESS;
  for (uint32_t i = 0; i < kMasterDisablePolls; ++i) {
    ZylDelayMicroseconds(kMasterDisablePollUs);
    if ((ZORB_READ_REG(hw, ZORB_STATUS) & ZORB_STATUS_GIO) == 0) return ZORB_SUCCESS;
  }
  ZORB_NOTE("GIO Master Disable bit didn't clear - requesting resets\n");
  // From here the flag stays set even if the pending bit clears and success is returned, so the
  // return value alone does not tell whether a second reset is needed.
  hw->mac.flags |= ZORB_FLAGS_DOUBLE_RESET_REQUIRED;
  uint32_t polls = zorb_pcie_pending_poll_count(hw);
  for (uint32_t i = 0; i < polls; ++i) {
    ZylDelayMicroseconds(kMasterDisablePollUs);
    uint16_t status = ZylReadAdapterPciConfig16(hw->back, ZORB_PCIE_DEVICE_STATUS);
    if ((status & ZORB_PCIE_DEVICE_STATUS_TRANSACTION_PENDING) == 0) return ZORB_SUCCESS;
  }
  ZORB_NOTE("PCIe transaction pending bit also did not clear.\n");
  return ZORB_ERR_MASTER_REQUESTS_PENDING;
}

void zorb_flush_pcie_pending(zorb_hw *hw) {
  ZORB_ENTER("zorb_flush_pcie_pending");
  // This does work just when zorb_disable_pcie_master gave up on the first wait. The flag is read
  // here but not cleared.
  if ((hw->mac.flags & ZORB_FLAGS_DOUBLE_RESET_REQUIRED) == 0) return;
  uint32_t hlreg0 = ZORB_READ_REG(hw, ZORB_HLREG0);
  // Loopback is turned on before the buffers are cleared. The saved values are then written back
  // in reverse order, so loopback ends last.
  ZORB_WRITE_REG(hw, ZORB_HLREG0, hlreg0 | ZORB_HLREG0_LPBK);
  uint32_t gcr_ext = ZORB_READ_REG(hw, ZORB_GCR_EXT);
  ZORB_WRITE_REG(hw, ZORB_GCR_EXT, gcr_ext | ZORB_GCR_EXT_BUFFERS_CLEAR);
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMicroseconds(kPendingFlushUs);
  ZORB_WRITE_REG(hw, ZORB_GCR_EXT, gcr_ext);
  ZORB_WRITE_REG(hw, ZORB_HLREG0, hlreg0);
}

int32_t zorb_disable_sec_rx_path_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_disable_sec_rx_path_generic");
  ZORB_WRITE_REG(hw, ZORB_SECRXCTRL, ZORB_READ_REG(hw, ZORB_SECRXCTRL) | ZORB_SECRXCTRL_RX_DIS);
  for (uint32_t i = 0; i < kSecurityPathPolls; ++i) {
    if ((ZORB_READ_REG(hw, ZORB_SECRXSTAT) & ZORB_SECRXSTAT_RDY) != 0) return ZORB_SUCCESS;
    ZylDelayMicroseconds(kSecurityPathPollUs);
  }
  // Running out of polls is noted but still returns success, so a caller cannot take success as
  // proof that the path became ready.
  ZORB_NOTE("Rx unit being enabled before security path fully disabled.  Continuing with init.\n");
  return ZORB_SUCCESS;
}

int32_t zorb_enable_sec_rx_path_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_enable_sec_rx_path_generic");
  ZORB_WRITE_REG(hw, ZORB_SECRXCTRL, ZORB_READ_REG(hw, ZORB_SECRXCTRL) & ~ZORB_SECRXCTRL_RX_DIS);
  ZORB_WRITE_FLUSH(hw);
  return ZORB_SUCCESS;
}

int32_t zorb_enable_rx_dma_generic(zorb_hw *hw, uint32_t rxctrl) {
  ZORB_ENTER("zorb_enable_rx_dma_generic");
  // The value replaces the whole register, so the caller must pass every bit it wants kept, not
  // just the enable bit.
  ZORB_WRITE_REG(hw, ZORB_RXCTRL, rxctrl);
  return ZORB_SUCCESS;
}

int32_t zorb_check_mac_link_generic(zorb_hw *hw, zorb_link_speed *speed, bool *up, bool wait) {
  ZORB_ENTER("zorb_check_mac_link_generic");
  // The register is read twice and the second value is used, because the first read may return a
  // latched, older link state.
  uint32_t first = ZORB_READ_REG(hw, ZORB_LINKS);
  uint32_t links = ZORB_READ_REG(hw, ZORB_LINKS);
  if (first != links) ZORB_NOTE("LINKS changed from %08X to %08X\n", first, links);
  if (!wait) {
    *up = (links & ZORB_LINKS_UP) != 0;
  } else {
    *up = false;
    // The value already read is tested before the first delay, so a link that is up returns at
    // once.
    for (uint32_t i = 0; i < kLinkPolls; ++i) {
      if ((links & ZORB_LINKS_UP) != 0) {
        *up = true;
        break;
      }
      ZylDelayMilliseconds(kLinkPollMs);
      links = ZORB_READ_REG(hw, ZORB_LINKS);
    }
  }
  // The table is indexed by the two-bit speed field: 1 is 100 Mb/s, 2 is 1 Gb/s and 3 is 10 Gb/s.
  // Speed is decoded even when the link is down, and the function returns success either way, so
  // check *up first.
  static constexpr zorb_link_speed kSpeeds[4] = {ZORB_LINK_SPEED_UNKNOWN, ZORB_LINK_SPEED_100_FULL,
                                                 ZORB_LINK_SPEED_1GB_FULL, ZORB_LINK_SPEED_10GB_FULL};
  *speed = kSpeeds[(links & ZORB_LINKS_SPEED_MASK) >> ZORB_LINKS_SPEED_SHIFT];
  return ZORB_SUCCESS;
}

uint16_t zorb_get_pcie_msix_count_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_pcie_msix_count_generic");
  uint32_t offset = 0;
  uint16_t maximum = 0;
  switch (hw->mac.type) {
    case zorb_mac_gorsi:
      offset = ZORB_PCIE_MSIX_GORSI;
      maximum = 19;
      break;
    case zorb_mac_hamli:
    case zorb_mac_bolsk:
    case zorb_mac_cundo:
      offset = ZORB_PCIE_MSIX_GEN2;
      maximum = 64;
      break;
    default:
      // Unknown types report a single vector without reading configuration space.
      return 1;
  }
  // The field holds the table size minus one, so a raw 63 means 64 vectors. The limit below then
  // caps the result, so a gorsi device reports at most 19.
  uint16_t count = (uint16_t)((ZylReadAdapterPciConfig16(hw->back, offset) & ZORB_PCIE_MSIX_TBL_SZ_MASK) + 1);
  return count > maximum ? maximum : count;
}

void zorb_size_packet_buffers(zorb_hw *hw, int32_t num_pb, uint32_t headroom, int32_t strategy) {
  ZORB_ENTER("zorb_size_packet_buffers");
  // Zero or a negative count is treated as one buffer, which also keeps the divisions below from
  // dividing by zero.
  uint32_t count = num_pb <= 0 ? 1 : (uint32_t)num_pb;
  if (count > ZORB_MAX_PACKET_BUFFERS) count = ZORB_MAX_PACKET_BUFFERS;
  // The subtraction is unsigned, so headroom must not exceed the receive buffer size.
  uint32_t available = hw->mac.rx_pb_size - headroom;
  uint32_t first = 0;
  if (strategy == ZORB_PBA_STRATEGY_WEIGHTED) {
    // The first half gets five quarters of an equal share.
    uint32_t size = available * 5 / (count * 4);
    for (; first < count / 2; ++first) ZORB_WRITE_REG(hw, ZORB_RXPBSIZE(first), size << ZORB_PBSIZE_SHIFT);
    // What remains is shared by the second half. With 512 available and 8 buffers, the first four
    // get 512 * 5 / 32 = 80 each, leaving 192, or 48 for each of the others.
    available -= size * (count / 2);
  }
  // A single weighted buffer skips the first loop and receives everything here. Any other strategy
  // leaves the receive sizes of the buffers in use untouched.
  if (strategy == ZORB_PBA_STRATEGY_WEIGHTED || strategy == ZORB_PBA_STRATEGY_EQUAL) {
    uint32_t size = available / (count - first);
    for (uint32_t i = first; i < count; ++i) ZORB_WRITE_REG(hw, ZORB_RXPBSIZE(i), size << ZORB_PBSIZE_SHIFT);
  }
  uint32_t txsize = kTransmitPacketBufferBytes / count;
  // The size is in bytes and the threshold in KB: with 8 buffers each is 20480 bytes, so the
  // threshold is 20 - 10 = 10.
  uint32_t threshold = txsize / 1024 - kTransmitThresholdHeadroomKb;
  for (uint32_t i = 0; i < count; ++i) {
    ZORB_WRITE_REG(hw, ZORB_TXPBSIZE(i), txsize);
    ZORB_WRITE_REG(hw, ZORB_TXPBTHRESH(i), threshold);
  }
  // Buffers beyond the count are set to zero so that sizes from an earlier, larger configuration
  // do not linger.
  for (uint32_t i = count; i < ZORB_MAX_PACKET_BUFFERS; ++i) {
    ZORB_WRITE_REG(hw, ZORB_RXPBSIZE(i), 0);
    ZORB_WRITE_REG(hw, ZORB_TXPBSIZE(i), 0);
    ZORB_WRITE_REG(hw, ZORB_TXPBTHRESH(i), 0);
  }
}

void zorb_get_rx_up_to_tc_map_generic(zorb_hw *hw, uint8_t *map) {
  ZORB_ENTER("zorb_get_rx_up_to_tc_map_generic");
  uint32_t reg = ZORB_READ_REG(hw, ZORB_RTRUP2TC);
  // Each priority has its own field of ZORB_UP2TC_BITS bits, starting from the lowest bits with
  // priority 0. The caller's map must hold ZORB_MAX_TRAFFIC_CLASS entries.
  for (uint32_t n = 0; n < ZORB_MAX_TRAFFIC_CLASS; ++n) map[n] = (uint8_t)((reg >> (ZORB_UP2TC_BITS * n)) & ZORB_UP2TC_TC_MASK);
}
