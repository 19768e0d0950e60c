// The part number, the port LEDs and the external thermal sensors.
#pragma once

#include "adapters/tengig/shared/zorb_api.h"

// Words 0x15 and 0x16 of an EEPROM, and the string block they point to
// (its first word is its length).
struct zorb_pba_info {
  uint16_t word[2];
  uint16_t *pba_block;
};

int32_t zorb_read_pba_string_generic(zorb_hw *hw, uint8_t *pba, uint32_t size);
int32_t zorb_read_pba_num_generic(zorb_hw *hw, uint32_t *pba_num);
int32_t zorb_get_pba_block_size(zorb_hw *hw, uint16_t *image, uint32_t size, uint16_t *length);
int32_t zorb_read_pba_block_image(zorb_hw *hw, uint16_t *image, uint32_t size, uint32_t max_words,
                                  zorb_pba_info *info);
int32_t zorb_write_pba_block_image(zorb_hw *hw, uint16_t *image, uint32_t size, zorb_pba_info *info);
int32_t zorb_led_on_generic(zorb_hw *hw, uint32_t index);
int32_t zorb_led_off_generic(zorb_hw *hw, uint32_t index);
int32_t zorb_blink_led_start_generic(zorb_hw *hw, uint32_t index);
int32_t zorb_blink_led_stop_generic(zorb_hw *hw, uint32_t index);
int32_t zorb_get_thermal_sensor_data_generic(zorb_hw *hw);
int32_t zorb_init_thermal_sensor_thresh_generic(zorb_hw *hw);
