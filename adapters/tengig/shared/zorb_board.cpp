// Board-level services of the shared code: the part number in the EEPROM,
// the port LEDs and the hamli boards' external thermal sensors.
#include "adapters/tengig/shared/zorb_board.h"

#include "adapters/tengig/shared/zorb_phy.h"

namespace {

// PbaWords reads up to word 0x16, index 22, so an image of fewer than 23 words is refused. Image
// sizes are counted in 16-bit words.
constexpr uint32_t kPbaImageWords = 23;
// Ten visible characters and the terminator. This must stay equal to the size of the text array in
// zorb_read_pba_string_generic, because the copy there has no bound of its own.
constexpr uint32_t kPbaNumberChars = 11;

// Wait between forcing the link up and switching the LED to blink.
constexpr uint32_t kBlinkSettleMs = 10;

// Bounds the slot index into hw->mac.thermal_sensors to 0..2. The count in the EEPROM can be
// larger.
constexpr uint32_t kSensorEntries = 3;

// Masks to the low nibble itself, so callers pass a shifted word as it is: 0xE48A >> 8 is 0xE4,
// which gives '4'.
char HexDigit(uint32_t value) {
  value &= 0xF;
  return (char)(value < 10 ? '0' + value : 'A' + value - 10);
}

// Four LEDs: a larger index would shift past the 32-bit register.
uint32_t LedShift(uint32_t index) { return 8 * (index & 3); }

// Used for pointers and for lengths: a zero word and a blank word both mean that nothing is stored
// there.
bool Absent(uint16_t word) { return word == 0 || word == ZORB_EEPROM_BLANK_WORD; }

// The words 0x15 and 0x16, from the image or the EEPROM.
int32_t PbaWords(zorb_hw *hw, const uint16_t *image, uint32_t size, uint16_t words[2]) {
  // With an image the hardware is not touched, and hw is not used.
  if (image != nullptr) {
    if (size < kPbaImageWords) return ZORB_ERR_PARAM;
    words[0] = image[ZORB_EEPROM_PBA_0];
    words[1] = image[ZORB_EEPROM_PBA_1];
    return ZORB_SUCCESS;
  }
  return zorb_read_eeprom_buffer(hw, ZORB_EEPROM_PBA_0, 2, words);
}

// Resource 8 around the link control, when the link firmware shares it.
bool TakeLinkControl(zorb_hw *hw, bool *taken) {
  *taken = false;
  // Returns true with taken still false when no semaphore is needed. False means it was needed and
  // not granted. Callers release only if taken is set, which keeps acquire and release paired.
  if (hw->mac.type != zorb_mac_hamli || !zorb_verify_lesm_fw_enabled_hamli(hw)) return true;
  if (zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM) != ZORB_SUCCESS) return false;
  *taken = true;
  return true;
}

// The LAN ID bit limits sensor work to the ports that read it clear. The others get
// ZORB_NOT_IMPLEMENTED from both thermal functions.
bool ThermalSupported(zorb_hw *hw) {
  return hw->mac.type == zorb_mac_hamli && (ZORB_READ_REG(hw, ZORB_STATUS) & ZORB_STATUS_LAN_ID_1) == 0;
}

}  // namespace

// ------------------------------------------------------------ part number
int32_t zorb_read_pba_string_generic(zorb_hw *hw, uint8_t *pba, uint32_t size) {
  ZORB_ENTER("zorb_read_pba_string_generic");
  if (pba == nullptr) {
    ZORB_NOTE("PBA string buffer was null\n");
    return ZORB_ERR_INVALID_ARGUMENT;
  }
  // The two words come in two formats: either the guard value followed by a pointer to a string
  // block, or the part number itself as hexadecimal digits.
  uint16_t word0 = 0, word1 = 0;
  int32_t status = zorb_read_eeprom(hw, ZORB_EEPROM_PBA_0, &word0);
  if (status == ZORB_SUCCESS) status = zorb_read_eeprom(hw, ZORB_EEPROM_PBA_1, &word1);
  if (status != ZORB_SUCCESS) {
    ZORB_NOTE("NVM Read Error\n");
    return status;
  }
  if (word0 != ZORB_EEPROM_PBA_PTR_GUARD) {
    ZORB_NOTE("NVM PBA number is not stored as string\n");
    if (size < kPbaNumberChars) {
      ZORB_NOTE("PBA string buffer too small\n");
      return ZORB_ERR_NO_SPACE;
    }
    // The digits are spread around a fixed "-0": words 0xE123 and 0x4567 become "E12345-067".
    const char text[] = {HexDigit(word0 >> 12), HexDigit(word0 >> 8), HexDigit(word0 >> 4), HexDigit(word0),
                         HexDigit(word1 >> 12), HexDigit(word1 >> 8), '-',                  '0',
                         HexDigit(word1 >> 4),  HexDigit(word1),      '\0'};
    // sizeof(text) counts the '\0', so the terminator is copied along with the ten characters.
    for (uint32_t i = 0; i < sizeof(text); ++i) pba[i] = (uint8_t)text[i];
    return ZORB_SUCCESS;
  }
  // Here word1 is the address of the string block. The block's first word is its length in words,
  // that word included.
  uint16_t length = 0;
  status = zorb_read_eeprom(hw, word1, &length);
  if (status != ZORB_SUCCESS) {
    ZORB_NOTE("NVM Read Error\n");
    return status;
  }
  if (Absent(length)) {
    ZORB_NOTE("NVM PBA number section invalid length\n");
    return ZORB_ERR_PBA_SECTION;
  }
  // The length word carries no text, so the block holds 2 * (length - 1) characters, and one byte
  // more is needed for the terminator. A length of 6 gives 10 characters and needs 11 bytes.
  // Absent has already excluded length 0, which would make the subtraction wrap.
  if (size < (uint32_t)length * 2 - 1) {
    ZORB_NOTE("PBA string buffer too small\n");
    return ZORB_ERR_NO_SPACE;
  }
  for (uint32_t i = 1; i < length; ++i) {
    uint16_t word = 0;
    status = zorb_read_eeprom(hw, (uint16_t)(word1 + i), &word);
    // After a failure here pba is partly filled and has no terminator, so its content is valid
    // only on ZORB_SUCCESS.
    if (status != ZORB_SUCCESS) {
      ZORB_NOTE("NVM Read Error\n");
      return status;
    }
    // The high byte holds the earlier character: 0x4531 is stored as 'E', then '1'.
    pba[2 * (i - 1)] = (uint8_t)(word >> 8);
    pba[2 * (i - 1) + 1] = (uint8_t)word;
  }
  // For length 6 this is index 10, the last byte the size check allowed for. A length of 1 yields
  // an empty string.
  pba[2 * (length - 1)] = 0;
  return ZORB_SUCCESS;
}

// Packs the two words into one number, word0 in the upper half: 0xE123 and 0x4567 give 0xE1234567.
// It is written only on success.
int32_t zorb_read_pba_num_generic(zorb_hw *hw, uint32_t *pba_num) {
  ZORB_ENTER("zorb_read_pba_num_generic");
  uint16_t word0 = 0, word1 = 0;
  int32_t status = zorb_read_eeprom(hw, ZORB_EEPROM_PBA_0, &word0);
  if (status != ZORB_SUCCESS) {
    ZORB_NOTE("NVM Read Error\n");
    return status;
  }
  // In the string format the words are a guard and an address, which make no number, so callers
  // have to use zorb_read_pba_string_generic instead.
  if (word0 == ZORB_EEPROM_PBA_PTR_GUARD) {
    ZORB_NOTE("NVM Not supported\n");
    return ZORB_NOT_IMPLEMENTED;
  }
  status = zorb_read_eeprom(hw, ZORB_EEPROM_PBA_1, &word1);
  if (status != ZORB_SUCCESS) {
    ZORB_NOTE("NVM Read Error\n");
    return status;
  }
  *pba_num = (uint32_t)word0 << 16 | word1;
  return ZORB_SUCCESS;
}

// Gives the length of the string block in words, its own length word included. A part number held
// directly in the two words has no block and gives length 0 with ZORB_SUCCESS, so callers must not
// take 0 for a failure.
int32_t zorb_get_pba_block_size(zorb_hw *hw, uint16_t *image, uint32_t size, uint16_t *length) {
  ZORB_ENTER("zorb_get_pba_block_size");
  uint16_t words[2] = {};
  int32_t status = PbaWords(hw, image, size, words);
  if (status != ZORB_SUCCESS) return status;
  uint16_t block = 0;
  if (words[0] == ZORB_EEPROM_PBA_PTR_GUARD) {
    if (image != nullptr) {
      // The pointer comes from the image's own data, so it is checked against the size before it
      // is used as an index.
      if (words[1] >= size) return ZORB_ERR_PARAM;
      block = image[words[1]];
    } else {
      status = zorb_read_eeprom(hw, words[1], &block);
      if (status != ZORB_SUCCESS) return status;
    }
    if (Absent(block)) return ZORB_ERR_PBA_SECTION;
  }
  // length may be null when the caller only wants to know whether the block is present.
  if (length != nullptr) *length = block;
  return ZORB_SUCCESS;
}

// Fills info->word and, for the string format, the caller's pba_block, which must have room for
// max_words words. A null image means reading from the EEPROM.
int32_t zorb_read_pba_block_image(zorb_hw *hw, uint16_t *image, uint32_t size, uint32_t max_words,
                                  zorb_pba_info *info) {
  ZORB_ENTER("zorb_read_pba_block_image");
  if (info == nullptr) return ZORB_ERR_PARAM;
  int32_t status = PbaWords(hw, image, size, info->word);
  if (status != ZORB_SUCCESS) return status;
  // Without the guard the two words are the whole part number, so pba_block is left alone and may
  // be null.
  if (info->word[0] != ZORB_EEPROM_PBA_PTR_GUARD) return ZORB_SUCCESS;
  if (info->pba_block == nullptr) return ZORB_ERR_PARAM;
  uint16_t length = 0;
  // The length is fetched first so that it can be compared with max_words before anything is
  // copied.
  status = zorb_get_pba_block_size(hw, image, size, &length);
  if (status != ZORB_SUCCESS) return status;
  if (length > max_words) return ZORB_ERR_PARAM;
  const uint16_t pointer = info->word[1];
  // The copy starts at the length word, so pba_block[0] is the length, which is the layout
  // zorb_write_pba_block_image expects.
  if (image == nullptr) return zorb_read_eeprom_buffer(hw, pointer, length, info->pba_block);
  // The sum is taken in 32 bits: pointer 0xFFF0 and length 0x20 compare as 0x10010, not as 0x10.
  if ((uint32_t)pointer + length >= size) return ZORB_ERR_PARAM;
  for (uint32_t i = 0; i < length; ++i) info->pba_block[i] = image[pointer + i];
  return ZORB_SUCCESS;
}

// Counterpart of zorb_read_pba_block_image: takes info as that function fills it and stores it in
// the image, or in the EEPROM if image is null.
int32_t zorb_write_pba_block_image(zorb_hw *hw, uint16_t *image, uint32_t size, zorb_pba_info *info) {
  ZORB_ENTER("zorb_write_pba_block_image");
  if (info == nullptr) return ZORB_ERR_PARAM;
  if (image != nullptr) {
    if (size < kPbaImageWords) return ZORB_ERR_PARAM;
    image[ZORB_EEPROM_PBA_0] = info->word[0];
    image[ZORB_EEPROM_PBA_1] = info->word[1];
  } else {
    int32_t status = zorb_write_eeprom_buffer(hw, ZORB_EEPROM_PBA_0, 2, info->word);
    if (status != ZORB_SUCCESS) return status;
  }
  // The two words are stored by now, and an error return from here on leaves them in place.
  if (info->word[0] != ZORB_EEPROM_PBA_PTR_GUARD) return ZORB_SUCCESS;
  if (info->pba_block == nullptr) return ZORB_ERR_PARAM;
  const uint16_t pointer = info->word[1];
  // The block states its own length in its first word, and pba_block must really hold that many
  // words, since no capacity is passed in.
  const uint16_t length = info->pba_block[0];
  if (image == nullptr) return zorb_write_eeprom_buffer(hw, pointer, length, info->pba_block);
  if ((uint32_t)pointer + length >= size) return ZORB_ERR_PARAM;
  for (uint32_t i = 0; i < length; ++i) image[pointer + i] = info->pba_block[i];
  return ZORB_SUCCESS;
}

// ------------------------------------------------------------ LEDs
int32_t zorb_led_on_generic(zorb_hw *hw, uint32_t index) {
  ZORB_ENTER("zorb_led_on_generic");
  // The LEDs share one register, one byte each, so the others are kept by read-modify-write. LED 2
  // sits at shift 16.
  uint32_t led = ZORB_READ_REG(hw, ZORB_LEDCTL);
  led = (led & ~(ZORB_LEDCTL_MODE_MASK << LedShift(index))) | ZORB_LEDCTL_MODE_ON << LedShift(index);
  ZORB_WRITE_REG(hw, ZORB_LEDCTL, led);
  ZORB_WRITE_FLUSH(hw);
  return ZORB_SUCCESS;
}

int32_t zorb_led_off_generic(zorb_hw *hw, uint32_t index) {
  ZORB_ENTER("zorb_led_off_generic");
  ZORB_WRITE_REG(hw, ZORB_LEDCTL, ZORB_READ_REG(hw, ZORB_LEDCTL) | ZORB_LEDCTL_MODE_OFF << LedShift(index));
  ZORB_WRITE_FLUSH(hw);
  return ZORB_SUCCESS;
}

int32_t zorb_blink_led_start_generic(zorb_hw *hw, uint32_t index) {
  ZORB_ENTER("zorb_blink_led_start_generic");
  // AUTOC is read before the link is forced, so the value written below adds only the two bits to
  // the current setting.
  uint32_t autoc = ZORB_READ_REG(hw, ZORB_AUTOC);
  uint32_t led = ZORB_READ_REG(hw, ZORB_LEDCTL);
  zorb_link_speed speed = 0;
  bool up = false;
  (void)zorb_check_link(hw, &speed, &up, false);
  if (!up) {
    // Without link the LED blinks only while the link is forced up.
    bool taken = false;
    // Leaves before either register has been written, so the LED keeps its state.
    if (!TakeLinkControl(hw, &taken)) return ZORB_ERR_SWFW_SYNC;
    ZORB_WRITE_REG(hw, ZORB_AUTOC, autoc | ZORB_AUTOC_AN_RESTART | ZORB_AUTOC_FLU);
    ZORB_WRITE_FLUSH(hw);
    // Released before the delay, so that the link firmware is not kept out while this code only
    // waits.
    if (taken) zorb_release_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM);
    ZylDelayMilliseconds(kBlinkSettleMs);
  }
  // The mode field is cleared first, since leftover mode bits would combine with the blink bit.
  led &= ~(ZORB_LEDCTL_MODE_MASK << LedShift(index));
  led |= ZORB_LEDCTL_BLINK << LedShift(index);
  ZORB_WRITE_REG(hw, ZORB_LEDCTL, led);
  ZORB_WRITE_FLUSH(hw);
  return ZORB_SUCCESS;
}

// Withdraws the forced link and gives the LED back to link and activity display. It does not
// restore the mode the LED had before blinking started.
int32_t zorb_blink_led_stop_generic(zorb_hw *hw, uint32_t index) {
  ZORB_ENTER("zorb_blink_led_stop_generic");
  uint32_t autoc = ZORB_READ_REG(hw, ZORB_AUTOC);
  uint32_t led = ZORB_READ_REG(hw, ZORB_LEDCTL);
  bool taken = false;
  if (!TakeLinkControl(hw, &taken)) return ZORB_ERR_SWFW_SYNC;
  // The forced link is cleared whether or not the start call had set it, and negotiation restarts
  // so that the link comes up by itself.
  autoc = (autoc & ~ZORB_AUTOC_FLU) | ZORB_AUTOC_AN_RESTART;
  ZORB_WRITE_REG(hw, ZORB_AUTOC, autoc);
  // Has to run while the semaphore is still held, because it belongs to the same change of the
  // link control.
  if (hw->mac.type == zorb_mac_hamli) (void)zorb_reset_pipeline_hamli(hw);
  if (taken) zorb_release_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM);
  // Blink is a separate bit from the mode field. Clearing only the mode would leave the LED
  // blinking.
  led &= ~((ZORB_LEDCTL_MODE_MASK | ZORB_LEDCTL_BLINK) << LedShift(index));
  led |= ZORB_LEDCTL_MODE_LINK_ACTIVE << LedShift(index);
  ZORB_WRITE_REG(hw, ZORB_LEDCTL, led);
  ZORB_WRITE_FLUSH(hw);
  return ZORB_SUCCESS;
}

// ------------------------------------------------------------ thermal sensors
int32_t zorb_get_thermal_sensor_data_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_thermal_sensor_data_generic");
  if (!ThermalSupported(hw)) return ZORB_NOT_IMPLEMENTED;
  uint16_t pointer = 0, config = 0;
  // A fixed word points to the sensor block: one configuration word, then one word for each
  // sensor.
  int32_t status = zorb_read_eeprom(hw, ZORB_EEPROM_SENSOR_PTR, &pointer);
  if (status != ZORB_SUCCESS) return status;
  if (Absent(pointer)) return ZORB_NOT_IMPLEMENTED;
  status = zorb_read_eeprom(hw, pointer, &config);
  if (status != ZORB_SUCCESS) return status;
  // Only sensor type 0 is handled here.
  if (((config >> ZORB_EEPROM_SENSOR_TYPE_SHIFT) & ZORB_EEPROM_SENSOR_TYPE_MASK) != 0) return ZORB_NOT_IMPLEMENTED;
  uint32_t count = config & ZORB_EEPROM_SENSOR_COUNT_MASK;
  // Each entry read below writes slot i, so the count is cut to the slots available.
  if (count > kSensorEntries) count = kSensorEntries;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t word = 0;
    status = zorb_read_eeprom(hw, (uint16_t)(pointer + 1 + i), &word);
    if (status != ZORB_SUCCESS) return status;
    // An entry without a location is not in use. The init function leaves its slot zeroed by the
    // same test.
    if (((word >> ZORB_EEPROM_SENSOR_LOCATION_SHIFT) & ZORB_EEPROM_SENSOR_LOCATION_MASK) == 0) continue;
    // index picks the sensor's register, while i picks the slot. The two can differ, and the slot
    // has to match the one the init function filled.
    const uint32_t index = (word >> ZORB_EEPROM_SENSOR_INDEX_SHIFT) & ZORB_EEPROM_SENSOR_INDEX_MASK;
    status = zorb_read_i2c_byte(hw, ZORB_SENSOR_TEMP_REG[index], ZORB_SENSOR_I2C_ADDR, &hw->mac.thermal_sensors[i].temp);
    if (status != ZORB_SUCCESS) return status;
  }
  return ZORB_SUCCESS;
}

// Programs the limits from the EEPROM into the sensors and records location and thresholds for
// zorb_get_thermal_sensor_data_generic. EEPROM failures are reported as ZORB_NOT_IMPLEMENTED, not
// with their own status.
int32_t zorb_init_thermal_sensor_thresh_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_thermal_sensor_thresh_generic");
  // Cleared before any early return, so an unsupported board shows no values from an earlier call.
  for (zorb_thermal_sensor &s : hw->mac.thermal_sensors) s = {};
  if (!ThermalSupported(hw)) return ZORB_NOT_IMPLEMENTED;
  uint16_t pointer = 0, config = 0;
  if (zorb_read_eeprom(hw, ZORB_EEPROM_SENSOR_PTR, &pointer) != ZORB_SUCCESS) {
    ZORB_NOTE("eeprom read at offset %d failed", (int)ZORB_EEPROM_SENSOR_PTR);
    return ZORB_NOT_IMPLEMENTED;
  }
  if (Absent(pointer)) return ZORB_NOT_IMPLEMENTED;
  if (zorb_read_eeprom(hw, pointer, &config) != ZORB_SUCCESS) {
    ZORB_NOTE("eeprom read at offset %d failed", (int)pointer);
    return ZORB_NOT_IMPLEMENTED;
  }
  if (((config >> ZORB_EEPROM_SENSOR_TYPE_SHIFT) & ZORB_EEPROM_SENSOR_TYPE_MASK) != 0) return ZORB_NOT_IMPLEMENTED;
  // Not cut to three as in the read function: entries past the third still get their limit
  // programmed, but are not recorded.
  const uint32_t count = config & ZORB_EEPROM_SENSOR_COUNT_MASK;
  // One delta from the configuration word applies to all the sensors.
  const uint8_t delta = (uint8_t)((config >> ZORB_EEPROM_SENSOR_DELTA_SHIFT) & ZORB_EEPROM_SENSOR_DELTA_MASK);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t at = (uint16_t)(pointer + 1 + i);
    uint16_t word = 0;
    if (zorb_read_eeprom(hw, at, &word) != ZORB_SUCCESS) {
      ZORB_NOTE("eeprom read at offset %d failed", (int)at);
      // An unreadable entry is skipped and its slot stays zero. The remaining sensors are still
      // set up.
      continue;
    }
    const uint32_t index = (word >> ZORB_EEPROM_SENSOR_INDEX_SHIFT) & ZORB_EEPROM_SENSOR_INDEX_MASK;
    const uint8_t limit = (uint8_t)(word & ZORB_EEPROM_SENSOR_LIMIT_MASK);
    const uint8_t location = (uint8_t)((word >> ZORB_EEPROM_SENSOR_LOCATION_SHIFT) & ZORB_EEPROM_SENSOR_LOCATION_MASK);
    (void)zorb_write_i2c_byte(hw, ZORB_SENSOR_LIMIT_REG[index], ZORB_SENSOR_I2C_ADDR, limit);
    if (i < kSensorEntries && location != 0) {
      hw->mac.thermal_sensors[i].location = location;
      hw->mac.thermal_sensors[i].caution_thresh = limit;
      // With a limit of 100 and a delta of 5, the caution threshold is 100 and this one 95.
      hw->mac.thermal_sensors[i].max_op_thresh = (uint8_t)(limit - delta);
    }
  }
  return ZORB_SUCCESS;
}
