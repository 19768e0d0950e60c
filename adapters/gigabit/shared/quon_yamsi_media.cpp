// The server generations' media detection: the link mode the board
// straps in CTRL_EXT, and a pluggable module's identification bytes read
// over the I2C command register.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_yamsi.h"

namespace {

constexpr uint32_t kIdentifierAttempts = 3;
constexpr uint32_t kIdentifierRetryMs = 100;
constexpr uint16_t kSfpIdentifier = 0x00;
constexpr uint16_t kSfpCompliance = 0x06;
constexpr uint8_t kIdentifierSff = 0x02;
constexpr uint8_t kIdentifierSfp = 0x03;
// Ethernet compliance codes of the module's identification EEPROM.
constexpr uint8_t kCompliance1000BaseSx = 1u << 0;
constexpr uint8_t kCompliance1000BaseLx = 1u << 1;
constexpr uint8_t kCompliance1000BaseT = 1u << 3;
constexpr uint8_t kCompliance100BaseFx = 1u << 5;

// The old mode bits are masked out before the new value is shifted in; a plain OR would blend the
// two modes.
uint32_t WithLinkMode(uint32_t ctrl_ext, quon_yamsi_link_mode mode) {
  return (ctrl_ext & ~QUON_CTRL_EXT_LINK_MODE_MASK) | (uint32_t)mode << QUON_CTRL_EXT_LINK_MODE_SHIFT;
}

}  // namespace

int32_t quon_set_sfp_media_type_yamsi(quon_hw *hw) {
  QUON_TRACE();
  quon_yamsi_family *family = quon_yamsi_of(hw);
  uint32_t ctrl_ext = quon_read_reg(hw, QUON_CTRL_EXT);
  // The module has to be powered and the I2C interface enabled before its EEPROM can answer, hence
  // the flush before the first read.
  quon_write_reg(hw, QUON_CTRL_EXT, (ctrl_ext & ~QUON_CTRL_EXT_SDP3_DATA) | QUON_CTRL_EXT_I2C_ENA);
  quon_write_flush(hw);
  uint8_t identifier = 0;
  int32_t status = QUON_ERR_PHY;
  // A module may need time after power-up, so the identifier is tried three times. The delay
  // follows each failure, including the last, so an empty cage costs at least 300 ms.
  for (uint32_t attempt = 0; attempt < kIdentifierAttempts; ++attempt) {
    status = quon_read_sfp_data_byte(hw, kSfpIdentifier, &identifier);
    if (status == QUON_SUCCESS) break;
    ZylDelayMilliseconds(kIdentifierRetryMs);
  }
  if (status == QUON_SUCCESS) status = quon_read_sfp_data_byte(hw, kSfpCompliance, &family->sfp_compliance);
  if (status == QUON_SUCCESS && (identifier == kIdentifierSfp || identifier == kIdentifierSff)) {
    uint8_t codes = family->sfp_compliance;
    family->sfp_present = true;
    // The gigabit optical codes are tested first. Codes of 0x01 give SerDes without SGMII, 0x08
    // gives copper over SGMII, and 0x20 gives SerDes media with SGMII in use.
    if (codes & (kCompliance1000BaseSx | kCompliance1000BaseLx)) {
      hw->phy.media_type = quon_media_type_internal_serdes;
    } else if (codes & (kCompliance1000BaseT | kCompliance100BaseFx)) {
      family->sgmii_in_use = true;
      hw->phy.media_type = (codes & kCompliance100BaseFx) ? quon_media_type_internal_serdes : quon_media_type_copper;
    } else {
      hw->phy.media_type = quon_media_type_unknown;
      QUON_DEBUG("PHY module has not been recognized\n");
    }
  } else if (status == QUON_SUCCESS) {
    // The module answered but is of another kind. The status stays success, so callers must check
    // for the unknown media type as well.
    hw->phy.media_type = quon_media_type_unknown;
  }
  // This runs on failure too. It puts the I2C enable bit back as it was on entry, but keeps SDP3
  // clear so the module stays powered.
  quon_write_reg(hw, QUON_CTRL_EXT, ctrl_ext & ~QUON_CTRL_EXT_SDP3_DATA);
  return status;
}

int32_t quon_get_media_type_yamsi(quon_hw *hw) {
  QUON_TRACE();
  quon_yamsi_family *family = quon_yamsi_of(hw);
  // Both flags are cleared up front so that a repeated detection does not inherit the result of a
  // module since removed.
  family->sgmii_in_use = false;
  family->sfp_present = false;
  uint32_t ctrl_ext = quon_read_reg(hw, QUON_CTRL_EXT);
  uint32_t mode = (ctrl_ext & QUON_CTRL_EXT_LINK_MODE_MASK) >> QUON_CTRL_EXT_LINK_MODE_SHIFT;
  if (mode == quon_link_mode_phy) {
    hw->phy.media_type = quon_media_type_copper;
    return QUON_SUCCESS;
  }
  if (mode == quon_link_mode_1000basekx) {
    hw->phy.media_type = quon_media_type_internal_serdes;
    return QUON_SUCCESS;
  }
  // A PHY reached over MDIO is soldered-down copper as far as this code goes, so no module is
  // probed.
  if (mode == quon_link_mode_sgmii && quon_sgmii_uses_mdio_yamsi(hw)) {
    hw->phy.media_type = quon_media_type_copper;
    family->sgmii_in_use = true;
    return QUON_SUCCESS;
  }
  int32_t status = quon_set_sfp_media_type_yamsi(hw);
  // When the module cannot be read or recognised, the strapped mode decides: SGMII means copper,
  // anything else SerDes. A read error is still returned, although the media type has been filled
  // in.
  if (status != QUON_SUCCESS || hw->phy.media_type == quon_media_type_unknown) {
    hw->phy.media_type = quon_media_type_internal_serdes;
    if (mode == quon_link_mode_sgmii) {
      hw->phy.media_type = quon_media_type_copper;
      family->sgmii_in_use = true;
    }
    return status;
  }
  // A 100BASE-FX module keeps the strapped link mode. For others the mode follows the module: a
  // 1000BASE-T one in a port strapped for SerDes switches CTRL_EXT to SGMII.
  if ((family->sfp_compliance & kCompliance100BaseFx) == 0) {
    quon_yamsi_link_mode found =
        hw->phy.media_type == quon_media_type_copper ? quon_link_mode_sgmii : quon_link_mode_pcie_serdes;
    quon_write_reg(hw, QUON_CTRL_EXT, WithLinkMode(ctrl_ext, found));
  }
  return QUON_SUCCESS;
}
