// The two-wire bus to the pluggable module, driven bit by bit through the
// I2C control register; the module EEPROM accessors; the classification of
// the plugged module; and the lookup of its init sequence in the EEPROM.
#include "adapters/tengig/shared/zorb_api.h"
#include "adapters/tengig/shared/zorb_phy.h"

namespace {

// With a 1 us pause in each try, a stretched clock is waited for about 0.5 ms.
constexpr uint32_t kClockTries = 500;
constexpr uint32_t kAckSamples = 10;
constexpr uint32_t kReadAttempts = 10;
constexpr uint32_t kRetryWaitMs = 100;
// Eight data bits and the acknowledge make nine clocks, enough for a slave to finish any byte it
// is in the middle of.
constexpr uint32_t kClearPulses = 9;

// Bus timing, microseconds.
constexpr uint32_t kDataSettleUs = 3;
constexpr uint32_t kClockSettleUs = 1;
constexpr uint32_t kStartHoldUs = 5;
constexpr uint32_t kSetupUs = 4;
// An outgoing bit takes at least 3 us for data, 1 + 4 us for the high clock and 1 + 5 us for the
// low clock, 14 us in all, which keeps the bus below 100 kHz.
constexpr uint32_t kClockHighUs = 4;
constexpr uint32_t kClockLowUs = 5;
constexpr uint32_t kStopHoldUs = 5;

// The three vendor bytes sit in the upper 24 bits and the lowest byte is 0, the same packing the
// identification code uses before it compares.
constexpr uint32_t kOuiVendorA = 0x00176A00;
constexpr uint32_t kOuiOwn = 0x001B2100;
constexpr uint32_t kOuiPassiveVendor = 0x00407600;
constexpr uint32_t kOuiVendorB = 0x00906500;

constexpr uint16_t kListEnd = ZORB_EEPROM_BLANK_WORD;
constexpr uint16_t kNoSequenceDevice = 0x10E1;

// Each bus step starts from the register's present value, so its writes change only the data and
// clock bits.
uint32_t Fresh(zorb_hw *hw) { return ZORB_READ_REG(hw, ZORB_I2CCTL); }

// The data line must already hold its value, because the slave samples it while the clock is high.
void ClockPulse(zorb_hw *hw, uint32_t *i2cctl) {
  zorb_raise_i2c_clk(hw, i2cctl);
  ZylDelayMicroseconds(kClockHighUs);
  zorb_lower_i2c_clk(hw, i2cctl);
  ZylDelayMicroseconds(kClockLowUs);
}

bool Present(uint16_t word) { return word != 0 && word != ZORB_EEPROM_BLANK_WORD; }

// The port-0 and port-1 classes sit next to each other.
uint32_t ForPort(zorb_hw *hw, uint32_t port0) { return hw->bus.lan_id == 0 ? port0 : port0 + 1; }

// Step of the byte transfers: the first failing step ends the attempt.
#define ZORB_I2C_STEP(call)          \
  do {                               \
    status = (call);                 \
    if (status != ZORB_SUCCESS) goto fail; \
  } while (0)

}  // namespace

// ------------------------------------------------------------ bit level
int32_t zorb_set_i2c_data(zorb_hw *hw, uint32_t *i2cctl, bool data) {
  // Changes the data line, then reads the pin back to see that the bus followed. On return *i2cctl
  // holds the fresh register value, which the caller passes on to the clock functions.
  ZORB_ENTER("zorb_set_i2c_data");
  if (data)
    *i2cctl |= ZORB_I2C_DATA_OUT;
  else
    *i2cctl &= ~ZORB_I2C_DATA_OUT;
  ZORB_WRITE_REG(hw, ZORB_I2CCTL, *i2cctl);
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMicroseconds(kDataSettleUs);
  *i2cctl = ZORB_READ_REG(hw, ZORB_I2CCTL);
  // If a slave holds the line low, a driven 1 reads back as 0 and the call fails.
  if (zorb_get_i2c_data(i2cctl) != data) {
    ZORB_NOTE("Error - I2C data was not set to %X.\n", (unsigned)data);
    return ZORB_ERR_I2C;
  }
  return ZORB_SUCCESS;
}

// Looks only at the snapshot it is given, so the caller must have read the register at the moment
// it wants to sample.
bool zorb_get_i2c_data(uint32_t *i2cctl) {
  ZORB_ENTER("zorb_get_i2c_data");
  return (*i2cctl & ZORB_I2C_DATA_IN) != 0;
}

// A slave that stretches the clock holds it low; we wait for it a while.
void zorb_raise_i2c_clk(zorb_hw *hw, uint32_t *i2cctl) {
  ZORB_ENTER("zorb_raise_i2c_clk");
  // Writes the clock high again on each try and stops once the input pin confirms it. When the
  // tries run out it returns without an error, so the caller is not told that the clock stayed
  // low.
  for (uint32_t i = 0; i < kClockTries; ++i) {
    *i2cctl |= ZORB_I2C_CLK_OUT;
    ZORB_WRITE_REG(hw, ZORB_I2CCTL, *i2cctl);
    ZORB_WRITE_FLUSH(hw);
    ZylDelayMicroseconds(kClockSettleUs);
    *i2cctl = ZORB_READ_REG(hw, ZORB_I2CCTL);
    if ((*i2cctl & ZORB_I2C_CLK_IN) != 0) break;
  }
}

void zorb_lower_i2c_clk(zorb_hw *hw, uint32_t *i2cctl) {
  ZORB_ENTER("zorb_lower_i2c_clk");
  *i2cctl &= ~ZORB_I2C_CLK_OUT;
  ZORB_WRITE_REG(hw, ZORB_I2CCTL, *i2cctl);
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMicroseconds(kClockSettleUs);
}

// A start is the data line falling while the clock is high. Data is therefore raised first, and
// the clock ends low so that the first bit can be set. It also serves as the repeated start in the
// middle of a read.
void zorb_i2c_start(zorb_hw *hw) {
  ZORB_ENTER("zorb_i2c_start");
  uint32_t i2cctl = Fresh(hw);
  (void)zorb_set_i2c_data(hw, &i2cctl, true);
  zorb_raise_i2c_clk(hw, &i2cctl);
  ZylDelayMicroseconds(kStartHoldUs);
  (void)zorb_set_i2c_data(hw, &i2cctl, false);
  ZylDelayMicroseconds(kSetupUs);
  zorb_lower_i2c_clk(hw, &i2cctl);
  ZylDelayMicroseconds(kClockLowUs);
}

// A stop is the data line rising while the clock is high, so data is pulled low first. Both lines
// are left high, which is the idle bus.
void zorb_i2c_stop(zorb_hw *hw) {
  ZORB_ENTER("zorb_i2c_stop");
  uint32_t i2cctl = Fresh(hw);
  (void)zorb_set_i2c_data(hw, &i2cctl, false);
  zorb_raise_i2c_clk(hw, &i2cctl);
  ZylDelayMicroseconds(kSetupUs);
  (void)zorb_set_i2c_data(hw, &i2cctl, true);
  ZylDelayMicroseconds(kStopHoldUs);
}

int32_t zorb_clock_out_i2c_bit(zorb_hw *hw, bool data) {
  ZORB_ENTER("zorb_clock_out_i2c_bit");
  uint32_t i2cctl = Fresh(hw);
  // Data changes while the clock is still low, since a change during the high phase would look
  // like a start or a stop. On failure no clock pulse is sent.
  if (zorb_set_i2c_data(hw, &i2cctl, data) != ZORB_SUCCESS) {
    ZORB_NOTE("I2C data was not set to %X\n", (unsigned)data);
    return ZORB_ERR_I2C;
  }
  ClockPulse(hw, &i2cctl);
  return ZORB_SUCCESS;
}

int32_t zorb_clock_in_i2c_bit(zorb_hw *hw, bool *data) {
  ZORB_ENTER("zorb_clock_in_i2c_bit");
  uint32_t i2cctl = Fresh(hw);
  zorb_raise_i2c_clk(hw, &i2cctl);
  ZylDelayMicroseconds(kClockHighUs);
  // Sampled 4 us after the clock went high, when the slave has had time to put its bit on the
  // line. The line must have been released beforehand, otherwise the sample shows our own level.
  i2cctl = ZORB_READ_REG(hw, ZORB_I2CCTL);
  *data = zorb_get_i2c_data(&i2cctl);
  zorb_lower_i2c_clk(hw, &i2cctl);
  ZylDelayMicroseconds(kClockLowUs);
  return ZORB_SUCCESS;
}

int32_t zorb_clock_out_i2c_byte(zorb_hw *hw, uint8_t data) {
  ZORB_ENTER("zorb_clock_out_i2c_byte");
  int32_t status = ZORB_SUCCESS;
  // The highest bit goes first: 0xA0 is sent as 1, 0, 1, 0, 0, 0, 0, 0.
  for (int bit = 7; bit >= 0; --bit) {
    status = zorb_clock_out_i2c_bit(hw, ((data >> bit) & 1) != 0);
    // Leaves the loop instead of returning, so the data line is released after a failed bit as
    // well.
    if (status != ZORB_SUCCESS) break;
  }
  // Release the data line for the slave's acknowledge.
  ZORB_WRITE_REG(hw, ZORB_I2CCTL, ZORB_READ_REG(hw, ZORB_I2CCTL) | ZORB_I2C_DATA_OUT);
  ZORB_WRITE_FLUSH(hw);
  return status;
}

int32_t zorb_clock_in_i2c_byte(zorb_hw *hw, uint8_t *data) {
  ZORB_ENTER("zorb_clock_in_i2c_byte");
  *data = 0;
  // The first bit received lands in bit 7. The sequence 1, 0, 1, 0, 0, 0, 0, 1 gives 0xA1.
  for (int bit = 7; bit >= 0; --bit) {
    bool value = false;
    (void)zorb_clock_in_i2c_bit(hw, &value);
    *data = (uint8_t)(*data | (value ? 1u : 0u) << bit);
  }
  return ZORB_SUCCESS;
}

// The slave acknowledges by pulling the data line low during the ninth clock, so a high reading
// means no acknowledge. The line must have been released, which zorb_clock_out_i2c_byte does at
// its end.
int32_t zorb_get_i2c_ack(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_i2c_ack");
  uint32_t i2cctl = Fresh(hw);
  zorb_raise_i2c_clk(hw, &i2cctl);
  ZylDelayMicroseconds(kClockHighUs);
  bool nack = true;
  // Takes up to ten samples about 1 us apart and accepts the first low one, so a slightly late
  // acknowledge still counts.
  for (uint32_t i = 0; i < kAckSamples; ++i) {
    i2cctl = ZORB_READ_REG(hw, ZORB_I2CCTL);
    nack = zorb_get_i2c_data(&i2cctl);
    ZylDelayMicroseconds(1);
    if (!nack) break;
  }
  int32_t status = ZORB_SUCCESS;
  if (nack) {
    ZORB_NOTE("I2C ack was not received.\n");
    status = ZORB_ERR_I2C;
  }
  // The clock goes low in both outcomes, so the next bit, or the bus clear after a failure, begins
  // from a known state.
  zorb_lower_i2c_clk(hw, &i2cctl);
  ZylDelayMicroseconds(kClockLowUs);
  return status;
}

// Frees a slave stuck in the middle of a byte: nine clocks with data high.
void zorb_i2c_bus_clear(zorb_hw *hw) {
  ZORB_ENTER("zorb_i2c_bus_clear");
  zorb_i2c_start(hw);
  uint32_t i2cctl = Fresh(hw);
  (void)zorb_set_i2c_data(hw, &i2cctl, true);
  for (uint32_t i = 0; i < kClearPulses; ++i) ClockPulse(hw, &i2cctl);
  // The start and stop pair resets the slaves' view of the transfer and leaves both lines high.
  zorb_i2c_start(hw);
  zorb_i2c_stop(hw);
}

// ------------------------------------------------------------ byte transfers
int32_t zorb_read_i2c_byte_generic(zorb_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data) {
  ZORB_ENTER("zorb_read_i2c_byte_generic");
  *data = 0;
  const uint16_t mask = zorb_phy_semaphore_mask(hw);
  int32_t status = ZORB_SUCCESS;
  // Each attempt takes the semaphore anew and sends the whole transfer from the start. If all ten
  // fail, the 100 ms waits alone add up to 1 second, and the last attempt's status is returned.
  for (uint32_t attempt = 1; attempt <= kReadAttempts; ++attempt) {
    // A refused semaphore ends the call at once and is not retried.
    if (zorb_acquire_swfw_semaphore(hw, mask) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
    zorb_i2c_start(hw);
    // ZORB_I2C_STEP stores the result in status and jumps to fail on an error, so both the
    // variable and the label must exist where it is used.
    ZORB_I2C_STEP(zorb_clock_out_i2c_byte(hw, dev_addr));
    ZORB_I2C_STEP(zorb_get_i2c_ack(hw));
    ZORB_I2C_STEP(zorb_clock_out_i2c_byte(hw, byte_offset));
    ZORB_I2C_STEP(zorb_get_i2c_ack(hw));
    // A repeated start turns the transfer around without a stop, so the slave keeps the byte
    // offset it was just given.
    zorb_i2c_start(hw);
    // Bit 0 of the address byte selects a read: device address 0xA0 becomes 0xA1.
    ZORB_I2C_STEP(zorb_clock_out_i2c_byte(hw, (uint8_t)(dev_addr | 1)));
    ZORB_I2C_STEP(zorb_get_i2c_ack(hw));
    ZORB_I2C_STEP(zorb_clock_in_i2c_byte(hw, data));
    ZORB_I2C_STEP(zorb_clock_out_i2c_bit(hw, true));  // no acknowledge: one byte only
    zorb_i2c_stop(hw);
    zorb_release_swfw_semaphore(hw, mask);
    return ZORB_SUCCESS;
  fail:
    // The semaphore is never held across the wait between attempts.
    zorb_i2c_bus_clear(hw);
    zorb_release_swfw_semaphore(hw, mask);
    ZylDelayMilliseconds(kRetryWaitMs);
    if (attempt < kReadAttempts)
      ZORB_NOTE("I2C byte read error - Retrying.\n");
    else
      ZORB_NOTE("I2C byte read error.\n");
  }
  return status;
}

// Makes a single attempt, unlike the read; a caller that wants a retry must repeat the call.
int32_t zorb_write_i2c_byte_generic(zorb_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data) {
  ZORB_ENTER("zorb_write_i2c_byte_generic");
  const uint16_t mask = zorb_phy_semaphore_mask(hw);
  if (zorb_acquire_swfw_semaphore(hw, mask) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  int32_t status = ZORB_SUCCESS;
  zorb_i2c_start(hw);
  ZORB_I2C_STEP(zorb_clock_out_i2c_byte(hw, dev_addr));
  ZORB_I2C_STEP(zorb_get_i2c_ack(hw));
  ZORB_I2C_STEP(zorb_clock_out_i2c_byte(hw, byte_offset));
  ZORB_I2C_STEP(zorb_get_i2c_ack(hw));
  ZORB_I2C_STEP(zorb_clock_out_i2c_byte(hw, data));
  ZORB_I2C_STEP(zorb_get_i2c_ack(hw));
  zorb_i2c_stop(hw);
  zorb_release_swfw_semaphore(hw, mask);
  return ZORB_SUCCESS;
fail:
  // The bus is freed while the semaphore is still held, so the next holder does not meet a slave
  // stuck in a transfer.
  zorb_i2c_bus_clear(hw);
  ZORB_NOTE("I2C byte write error.\n");
  zorb_release_swfw_semaphore(hw, mask);
  return status;
}

int32_t zorb_read_i2c_eeprom_generic(zorb_hw *hw, uint8_t byte_offset, uint8_t *eeprom_data) {
  ZORB_ENTER("zorb_read_i2c_eeprom_generic");
  return zorb_read_i2c_byte(hw, byte_offset, ZORB_I2C_EEPROM_DEV_ADDR, eeprom_data);
}

int32_t zorb_read_i2c_sff8472_generic(zorb_hw *hw, uint8_t byte_offset, uint8_t *sff8472_data) {
  return zorb_read_i2c_byte(hw, byte_offset, ZORB_I2C_EEPROM_DEV_ADDR2, sff8472_data);
}

int32_t zorb_write_i2c_eeprom_generic(zorb_hw *hw, uint8_t byte_offset, uint8_t eeprom_data) {
  ZORB_ENTER("zorb_write_i2c_eeprom_generic");
  return zorb_write_i2c_byte(hw, byte_offset, ZORB_I2C_EEPROM_DEV_ADDR, eeprom_data);
}

// ------------------------------------------------------------ module identification
int32_t zorb_identify_module_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_identify_module_generic");
  // Only the fiber and QSFP media look for a module. Any other medium is recorded as having none.
  switch (zorb_get_media_type(hw)) {
    case zorb_media_type_fiber:
      return zorb_identify_sfp_module_generic(hw);
    case zorb_media_type_fiber_qsfp:
      return zorb_identify_qsfp_module_generic(hw);
    default:
      hw->phy.sfp_type = zorb_sfp_type_not_present;
      return ZORB_ERR_SFP_NOT_PRESENT;
  }
}

int32_t zorb_identify_qsfp_module_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_identify_qsfp_module_generic");
  if (zorb_get_media_type(hw) == zorb_media_type_fiber_qsfp) return ZORB_SUCCESS;
  hw->phy.sfp_type = zorb_sfp_type_not_present;
  return ZORB_ERR_SFP_NOT_PRESENT;
}

// Reads the module's identity bytes, derives its class, multispeed ability and vendor type, and
// then decides whether it may be used. A failed read of a byte the result depends on is treated as
// no module at all.
int32_t zorb_identify_sfp_module_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_identify_sfp_module_generic");
  // Kept so that a change of class can be detected further down, after sfp_type has been
  // overwritten.
  const uint32_t stored = hw->phy.sfp_type;
  if (zorb_get_media_type(hw) != zorb_media_type_fiber) {
    hw->phy.sfp_type = zorb_sfp_type_not_present;
    return ZORB_ERR_SFP_NOT_PRESENT;
  }
  // Declared ahead of the first goto, because C++ does not let a jump to not_present bypass an
  // initialised variable in the same scope. The vendor and caps variables sit in inner blocks for
  // the same reason.
  uint8_t identifier = 0, comp1g = 0, comp10g = 0, cable = 0, cable_spec = 0, oui[3] = {};
  bool passive = false, active = false;
  if (zorb_read_i2c_eeprom(hw, ZORB_SFF_IDENTIFIER, &identifier) != ZORB_SUCCESS) goto not_present;
  // Comes before the classification, where ForPort picks the class by hw->bus.lan_id.
  if (hw->mac.ops.set_lan_id != nullptr) hw->mac.ops.set_lan_id(hw);
  if (identifier != ZORB_SFF_IDENTIFIER_SFP) {
    hw->phy.type = zorb_phy_sfp_unsupported;
    return ZORB_ERR_SFP_NOT_SUPPORTED;
  }
  if (zorb_read_i2c_eeprom(hw, ZORB_SFF_1GBE_COMP_CODES, &comp1g) != ZORB_SUCCESS ||
      zorb_read_i2c_eeprom(hw, ZORB_SFF_10GBE_COMP_CODES, &comp10g) != ZORB_SUCCESS ||
      zorb_read_i2c_eeprom(hw, ZORB_SFF_CABLE_TECHNOLOGY, &cable) != ZORB_SUCCESS)
    goto not_present;
  passive = (cable & ZORB_SFF_DA_PASSIVE_CABLE) != 0;
  active = (cable & ZORB_SFF_DA_ACTIVE_CABLE) != 0;

  if (hw->mac.type == zorb_mac_gorsi) {
    // This generation has one class for both ports, so ForPort is not used.
    hw->phy.sfp_type = passive                                       ? zorb_sfp_type_da_cu
                       : (comp10g & ZORB_SFF_10GBASESR_CAPABLE) != 0 ? zorb_sfp_type_sr
                       : (comp10g & ZORB_SFF_10GBASELR_CAPABLE) != 0 ? zorb_sfp_type_lr
                                                                     : zorb_sfp_type_unknown;
  } else if (hw->mac.type == zorb_mac_hamli) {
    // The order of the tests decides the class. Cables come before optics, and 10 Gb/s codes
    // before 1 Gb/s codes, so a dual-rate SR and SX module is classed as srlr.
    if (passive) {
      hw->phy.sfp_type = ForPort(hw, zorb_sfp_type_da_cu_core0);
    } else if (active) {
      (void)zorb_read_i2c_eeprom(hw, ZORB_SFF_CABLE_SPEC_COMP, &cable_spec);
      // An active cable is known only if its specification byte says limiting. If that byte stays
      // 0, the cable is classed as unknown.
      hw->phy.sfp_type = (cable_spec & ZORB_SFF_DA_SPEC_ACTIVE_LIMITING) != 0
                             ? ForPort(hw, zorb_sfp_type_da_act_lmt_core0)
                             : zorb_sfp_type_unknown;
    } else if ((comp10g & (ZORB_SFF_10GBASESR_CAPABLE | ZORB_SFF_10GBASELR_CAPABLE)) != 0) {
      hw->phy.sfp_type = ForPort(hw, zorb_sfp_type_srlr_core0);
    } else if ((comp10g & ZORB_SFF_10GBASEER_CAPABLE) != 0) {
      hw->phy.sfp_type = ForPort(hw, zorb_sfp_type_er_core0);
    } else if ((comp1g & ZORB_SFF_1GBASET_CAPABLE) != 0) {
      hw->phy.sfp_type = ForPort(hw, zorb_sfp_type_1g_cu_core0);
    } else if ((comp1g & ZORB_SFF_1GBASESX_CAPABLE) != 0) {
      hw->phy.sfp_type = ForPort(hw, zorb_sfp_type_1g_sx_core0);
    } else if ((comp1g & ZORB_SFF_1GBASELX_CAPABLE) != 0) {
      hw->phy.sfp_type = ForPort(hw, zorb_sfp_type_1g_lx_core0);
    } else {
      hw->phy.sfp_type = zorb_sfp_type_unknown;
    }
  }
  // Only raises the flag and does not clear it, so a pending set-up survives a second
  // identification of the same module.
  if (hw->phy.sfp_type != stored) hw->phy.sfp_setup_needed = true;
  // Both rates must use the same kind of optics: SX with SR, or LX with LR. A module with SX and
  // LR codes alone does not qualify.
  hw->phy.multispeed_fiber =
      ((comp1g & ZORB_SFF_1GBASESX_CAPABLE) != 0 && (comp10g & ZORB_SFF_10GBASESR_CAPABLE) != 0) ||
      ((comp1g & ZORB_SFF_1GBASELX_CAPABLE) != 0 && (comp10g & ZORB_SFF_10GBASELR_CAPABLE) != 0);

  // A PHY of type zorb_phy_nl keeps its type and id, here and on the not_present path.
  if (hw->phy.type != zorb_phy_nl) {
    hw->phy.id = identifier;
    if (zorb_read_i2c_eeprom(hw, ZORB_SFF_VENDOR_OUI_BYTE0, &oui[0]) != ZORB_SUCCESS ||
        zorb_read_i2c_eeprom(hw, ZORB_SFF_VENDOR_OUI_BYTE1, &oui[1]) != ZORB_SUCCESS ||
        zorb_read_i2c_eeprom(hw, ZORB_SFF_VENDOR_OUI_BYTE2, &oui[2]) != ZORB_SUCCESS)
      goto not_present;
    // Bytes 0x00, 0x1B, 0x21 become 0x001B2100, which equals kOuiOwn.
    const uint32_t vendor = (uint32_t)oui[0] << 24 | (uint32_t)oui[1] << 16 | (uint32_t)oui[2] << 8;
    if (vendor == kOuiVendorA) {
      hw->phy.type = zorb_phy_sfp_vendor_a;
    } else if (vendor == kOuiOwn) {
      hw->phy.type = zorb_phy_sfp_own;
    } else if (vendor == kOuiPassiveVendor) {
      if (passive) hw->phy.type = zorb_phy_sfp_passive_vendor;
    } else if (vendor == kOuiVendorB) {
      hw->phy.type = active ? zorb_phy_sfp_vendor_b_active : zorb_phy_sfp_vendor_b;
    } else {
      hw->phy.type = passive  ? zorb_phy_sfp_passive_unknown
                     : active ? zorb_phy_sfp_active_unknown
                              : zorb_phy_sfp_unknown;
    }
  }

  // Direct-attach cables and the gorsi generation are accepted here, before the vendor rules for
  // optics below.
  if (passive || active || hw->mac.type == zorb_mac_gorsi) return ZORB_SUCCESS;
  {
    // Starts at 0, so if the capability word cannot be read and stays 0, it grants no exception.
    uint16_t caps = 0;
    (void)zorb_get_device_caps(hw, &caps);
    // One condition is enough: the EEPROM allows any module, the class lies in the range from 1
    // Gb/s copper to the ER modules, or the vendor is kOuiOwn. SR and LR optics of other vendors
    // depend on the EEPROM bit or on allow_unsupported_sfp.
    const bool accepted = (caps & ZORB_EEPROM_DEVICE_CAPS_ALLOW_ANY_SFP) != 0 ||
                          (hw->phy.sfp_type >= zorb_sfp_type_1g_cu_core0 && hw->phy.sfp_type <= zorb_sfp_type_er_core1) ||
                          hw->phy.type == zorb_phy_sfp_own;
    if (accepted) return ZORB_SUCCESS;
  }
  if (hw->allow_unsupported_sfp) {
    ZORB_NOTE(
        "WARNING: Orvane (R) Network Connections are quality tested using Orvane (R) Ethernet Optics. Using untested "
        "modules is not supported and may cause unstable operation or damage to the module or the adapter. Orvane "
        "Corporation is not responsible for any harm caused by using untested modules.\n");
    return ZORB_SUCCESS;
  }
  ZORB_NOTE("SFP+ module not supported\n");
  // The type is marked unsupported, but sfp_type keeps the class found above.
  hw->phy.type = zorb_phy_sfp_unsupported;
  return ZORB_ERR_SFP_NOT_SUPPORTED;

not_present:
  hw->phy.sfp_type = zorb_sfp_type_not_present;
  if (hw->phy.type != zorb_phy_nl) {
    hw->phy.id = 0;
    hw->phy.type = zorb_phy_unknown;
  }
  return ZORB_ERR_SFP_NOT_PRESENT;
}

// Finds the script for the current module class in an EEPROM list of pairs, each a class id
// followed by a data offset. *list_offset doubles as the search cursor, so on success it points at
// the matching pair's second word and *data_offset holds the script's offset.
int32_t zorb_get_sfp_init_sequence_offsets(zorb_hw *hw, uint16_t *list_offset, uint16_t *data_offset) {
  ZORB_ENTER("zorb_get_sfp_init_sequence_offsets");
  uint32_t sfp = hw->phy.sfp_type;
  if (sfp == zorb_sfp_type_unknown) return ZORB_ERR_SFP_NOT_SUPPORTED;
  if (sfp == zorb_sfp_type_not_present) return ZORB_ERR_SFP_NOT_PRESENT;
  if (hw->device_id == kNoSequenceDevice && sfp == zorb_sfp_type_da_cu) return ZORB_ERR_SFP_NOT_SUPPORTED;
  // The active cables, 1 Gb/s modules and the long-reach class share the
  // optics' sequence of their port.
  if (sfp >= zorb_sfp_type_da_act_lmt_core0 && sfp <= zorb_sfp_type_er_core1)
    sfp = (sfp & 1) != 0 ? zorb_sfp_type_srlr_core0 : zorb_sfp_type_srlr_core1;

  // A failed read of the pointer is reported as no sequence, which the SFP set-up accepts as
  // nothing to do. Failed reads further on are real errors.
  if (zorb_read_eeprom(hw, ZORB_EEPROM_SFP_INIT_PTR, list_offset) != ZORB_SUCCESS) {
    ZORB_NOTE("eeprom read at offset %d failed", (int)ZORB_EEPROM_SFP_INIT_PTR);
    return ZORB_ERR_SFP_NO_INIT_SEQ_PRESENT;
  }
  if (!Present(*list_offset)) return ZORB_ERR_SFP_NO_INIT_SEQ_PRESENT;
  // The word the pointer names is not a pair. With a pointer of 0x40 the ids are at 0x41, 0x43 and
  // so on, and a match at 0x43 takes its data offset from 0x44.
  ++*list_offset;
  uint16_t id = 0;
  if (zorb_read_eeprom(hw, *list_offset, &id) != ZORB_SUCCESS) {
    ZORB_NOTE("eeprom read at offset %d failed", (int)*list_offset);
    return ZORB_ERR_PHY;
  }
  // A list without its end marker ends at the first read past the EEPROM.
  while (id != kListEnd) {
    if (id == sfp) {
      ++*list_offset;
      if (zorb_read_eeprom(hw, *list_offset, data_offset) != ZORB_SUCCESS) {
        ZORB_NOTE("eeprom read at offset %d failed", (int)*list_offset);
        return ZORB_ERR_PHY;
      }
      // A listed class without a data offset is refused as unsupported, which differs from an
      // EEPROM that has no list at all.
      if (!Present(*data_offset)) {
        ZORB_NOTE("SFP+ module not supported\n");
        return ZORB_ERR_SFP_NOT_SUPPORTED;
      }
      return ZORB_SUCCESS;
    }
    *list_offset = (uint16_t)(*list_offset + 2);
    // The cursor moved by two, past the id and its data offset, so this reads the next pair's id.
    if (zorb_read_eeprom(hw, *list_offset, &id) != ZORB_SUCCESS) {
      ZORB_NOTE("eeprom read at offset %d failed", (int)*list_offset);
      return ZORB_ERR_PHY;
    }
  }
  // Reached when the end marker comes before a match: the EEPROM has a list, but this class is not
  // in it.
  ZORB_NOTE("No matching SFP+ module found\n");
  return ZORB_ERR_SFP_NOT_SUPPORTED;
}
