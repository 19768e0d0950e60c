// PHY registers of the 40-gigabit module through the MAC's MDIO interface
// (clause 22 or clause 45 framing by the PHY type), and the link
// capabilities and PHY capability flags the firmware reports.
#include <string.h>

#include "adapters/fortygig/shared/yolv_aq_cmd.h"
#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_link.h"
#include "adapters/fortygig/yolv_ops.h"
#include "adapters/fortygig/yolv_osdep.h"

namespace {

// Reaches PHY registers by writing a command word for the port, waiting until the hardware drops
// the busy bit, and moving the value through a separate data register. The Ex functions pick the
// framing from the PHY type of the current link, so link.current must be filled in before they are
// called. The capability functions take another path: they fetch a record over the admin queue and
// translate its bits into the layer's flags.
constexpr uint32_t kMdioLastPort = 3;
constexpr uint32_t kMdioLimit = 32;        // clause 45 device and register, clause 22 register
// Ten waits are the budget of a whole access, not of one command.
constexpr uint32_t kMdioWaits = 10;

// Takes the low byte of the capability word. It can exceed the four ports that have MDIO
// registers, so the callers compare it with kMdioLastPort before computing an address from it.
uint32_t Port(yolv_hw *hw) { return hw->func_caps.physical_0063 & 0xFF; }

// Waits for the command register's busy bit to clear, out of the access's
// budget of 1-ms waits.
bool Wait(yolv_hw *hw, uint32_t command, uint32_t *budget) {
  // The register is read before the budget is looked at, so a command already finished costs no
  // delay, and a budget of 10 allows up to 11 reads. The caller's counter is decremented in place,
  // so a second call goes on with what the first left.
  for (;;) {
    if ((yolv_rd32(hw, command) & kYolvMdioBusy) == 0) return true;
    if (*budget == 0) return false;
    --*budget;
    ZylDelayMilliseconds(1);
  }
}

enum class Framing { Clause22, Clause45, Unknown };

// Reads use clause 22 for the first group of PHY types and clause 45 for
// the second; writes the other way round.
Framing ReadFraming(uint32_t type) {
  // Type 17 gives clause 22 and type 19 clause 45; types 12 to 16 and those from 28 up belong to
  // neither group and end as Unknown, which the callers refuse.
  if (type == 0 || type == 1 || type == 17 || type == 18) return Framing::Clause22;
  if ((type >= 2 && type <= 11) || (type >= 19 && type <= 27)) return Framing::Clause45;
  return Framing::Unknown;
}

// The record must have room for kYolvPhyCapabilitiesSize bytes. Whatever the admin queue reports
// as an error, the caller sees one single status.
ZYL_STATUS CapabilityRecord(ZYL_ADAPTER *adapter, uint8_t *record) {
  if (yolv_aq_get_phy_capabilities(ZylYolvHw(adapter), record, nullptr) != kYolvSuccess)
    return ZylYolvStatusAdminQueueFailed();
  return 0;
}

}  // namespace

ZYL_STATUS _ZylYolvReadPhyRegisterClause22(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *out) {
  yolv_hw *hw = ZylYolvHw(adapter);
  uint32_t p = Port(hw);
  if (p > kMdioLastPort) {
    ZylMaskedDebugPrint(kZylDebugPhyRead, "_ZylYolvReadPhyRegisterClause22: Port number out of boundaries <0;3>");
    return 1;
  }
  // The register field has five bits: more would reach the port and
  // operation fields, another port's register.
  if (reg >= kMdioLimit) {
    ZylMaskedDebugPrint(kZylDebugPhyRead, "_ZylYolvReadPhyRegisterClause22: Register out of boundaries\n");
    return 1;
  }
  // Command and data registers are 4 bytes apart per port: port 2 uses the base plus 8.
  uint32_t command = kYolvMdioCommand + 4 * p, budget = kMdioWaits;
  // This one write fills in the frame and starts it through the busy bit. A clause 22 frame
  // carries its register number in the field that holds the device number in clause 45, hence the
  // device shift.
  yolv_wr32(hw, command,
            (reg & kYolvMdioRegisterMask) << kYolvMdioDeviceShift | p << kYolvMdioPortShift | kYolvMdioOpRead22 |
                kYolvMdioClause22 | kYolvMdioBusy);
  // On a timeout the function leaves before *out is written, so the caller's variable keeps its
  // old value.
  if (!Wait(hw, command, &budget)) {
    ZylMaskedDebugPrint(kZylDebugMacRead, "_ZylYolvReadPhyRegisterClause22: failed to read MAC register");
    return 1;
  }
  *out = (uint16_t)(yolv_rd32(hw, kYolvMdioData + 4 * p) >> kYolvMdioReadShift);
  return 0;
}

ZYL_STATUS _ZylYolvWritePhyRegisterClause22(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value) {
  yolv_hw *hw = ZylYolvHw(adapter);
  uint32_t p = Port(hw);
  if (p > kMdioLastPort) {
    ZylMaskedDebugPrint(kZylDebugPhyWrite, "_ZylYolvWritePhyRegisterClause22: Port number out of boundaries <0;3>");
    return 1;
  }
  if (reg >= kMdioLimit) {
    ZylMaskedDebugPrint(kZylDebugPhyWrite, "_ZylYolvWritePhyRegisterClause22: Register out of boundaries\n");
    return 1;
  }
  uint32_t command = kYolvMdioCommand + 4 * p, budget = kMdioWaits;
  // The data has to be in place first, because the command write below starts the transfer.
  yolv_wr32(hw, kYolvMdioData + 4 * p, value);
  yolv_wr32(hw, command,
            (reg & kYolvMdioRegisterMask) << kYolvMdioDeviceShift | p << kYolvMdioPortShift | kYolvMdioOpWrite22 |
                kYolvMdioClause22 | kYolvMdioBusy);
  if (!Wait(hw, command, &budget)) {
    ZylMaskedDebugPrint(kZylDebugMacRead, "_ZylYolvWritePhyRegisterClause22: failed to read MAC register");
    return 1;
  }
  return 0;
}

ZYL_STATUS _ZylYolvReadPhyRegisterClause45(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t *out) {
  yolv_hw *hw = ZylYolvHw(adapter);
  uint32_t p = Port(hw);
  // The command and data registers of ports beyond 3 would be other
  // ports' registers.
  if (reg >= kMdioLimit || device >= kMdioLimit || p > kMdioLastPort) {
    ZylMaskedDebugPrint(kZylDebugPhyRead, "_ZylYolvReadPhyRegisterClause45: Register out of boundaries\n");
    return 1;
  }
  // Both phases draw on this one budget: if the address phase uses 7 waits, 3 remain for the read.
  uint32_t command = kYolvMdioCommand + 4 * p, budget = kMdioWaits;
  // A clause 45 access takes two frames. This first one only sends the register address to the
  // device.
  yolv_wr32(hw, command,
            (reg & kYolvMdioRegisterMask) | device << kYolvMdioDeviceShift | p << kYolvMdioPortShift | kYolvMdioBusy);
  if (!Wait(hw, command, &budget)) {
    ZylMaskedDebugPrint(kZylDebugPhyRead, "Failed to execute clause 45 'address' command");
    return 1;
  }
  // The second frame names the device and port again but not the register, which the address frame
  // has already set. It must not be written before the first has finished, since both use the same
  // command register.
  yolv_wr32(hw, command, device << kYolvMdioDeviceShift | p << kYolvMdioPortShift | kYolvMdioOpRead45 | kYolvMdioBusy);
  // A timeout here does not return at once: *out is still written, so the caller must go by the
  // status before using the value.
  ZYL_STATUS status = Wait(hw, command, &budget) ? 0 : 1;
  *out = (uint16_t)(yolv_rd32(hw, kYolvMdioData + 4 * p) >> kYolvMdioReadShift);
  ZylMaskedDebugPrint(kZylDebugPhyRead, "_ZylYolvReadPhyRegisterClause45 returned value %d.\n", *out);
  return status;
}

ZYL_STATUS _ZylYolvWritePhyRegisterClause45(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t value) {
  yolv_hw *hw = ZylYolvHw(adapter);
  uint32_t p = Port(hw);
  if (reg >= kMdioLimit || device >= kMdioLimit || p > kMdioLastPort) {
    ZylMaskedDebugPrint(kZylDebugPhyWrite, "_ZylYolvWritePhyRegisterClause45: Register out of boundaries\n");
    return 1;
  }
  uint32_t command = kYolvMdioCommand + 4 * p, budget = kMdioWaits;
  yolv_wr32(hw, command,
            (reg & kYolvMdioRegisterMask) | device << kYolvMdioDeviceShift | p << kYolvMdioPortShift | kYolvMdioBusy);
  if (!Wait(hw, command, &budget)) {
    ZylMaskedDebugPrint(kZylDebugPhyWrite, "Failed to execute clause 45 'address' command");
    return 1;
  }
  // The value is loaded between the two frames, after the address phase and before the command
  // that sends it.
  yolv_wr32(hw, kYolvMdioData + 4 * p, value);
  yolv_wr32(hw, command, device << kYolvMdioDeviceShift | p << kYolvMdioPortShift | kYolvMdioOpWrite45 | kYolvMdioBusy);
  return Wait(hw, command, &budget) ? 0 : 1;
}

ZYL_STATUS _ZylYolvReadPhyRegister16Ex(ZYL_ADAPTER *adapter, uint32_t page, uint32_t reg, uint16_t *out) {
  if (out == nullptr) return 1;
  switch (ReadFraming(ZylYolvHw(adapter)->link.current.phy_type)) {
    case Framing::Clause22:
      // Clause 22 has no device number, so page is ignored on this path.
      return _ZylYolvReadPhyRegisterClause22(adapter, reg, out);
    case Framing::Clause45:
      return _ZylYolvReadPhyRegisterClause45(adapter, page, reg, out);
    default:
      ZylMaskedDebugPrint(kZylDebugPhyType, "_ZylYolvReadPhyRegister16Ex: unidentified phy type.\n");
      return 1;
  }
}

ZYL_STATUS _ZylYolvWritePhyRegister16Ex(ZYL_ADAPTER *adapter, uint32_t page, uint32_t reg, uint16_t value) {
  switch (ReadFraming(ZylYolvHw(adapter)->link.current.phy_type)) {
    case Framing::Clause22:
      return _ZylYolvWritePhyRegisterClause45(adapter, page, reg, value);
    case Framing::Clause45:
      return _ZylYolvWritePhyRegisterClause22(adapter, reg, value);
    default:
      ZylMaskedDebugPrint(kZylDebugPhyType, "_ZylYolvWritePhyRegister16Ex: unidentified phy type.\n");
      return 1;
  }
}

ZYL_STATUS _ZylYolvReadPhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *out) {
  // Device 1 is fixed here; it matters only where the PHY type leads to clause 45 framing.
  return _ZylYolvReadPhyRegister16Ex(adapter, 1, reg, out);
}

ZYL_STATUS _ZylYolvWritePhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value) {
  return _ZylYolvWritePhyRegister16Ex(adapter, 1, reg, value);
}

ZYL_STATUS _ZylYolvGetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *out) {
  if (out == nullptr) return 1;
  // The firmware is not asked for this device. The caller gets the fixed value 2 together with a
  // not-implemented status.
  if (ZylYolvHw(adapter)->device_id == kYolvDeviceNoFirmwareLink) {
    *out = 2;
    return ZylStatus(kZylWordNotImplemented);
  }
  uint8_t record[kYolvPhyCapabilitiesSize];
  ZYL_STATUS status = CapabilityRecord(adapter, record);
  // On a failed query *out is left as it was.
  if (status != 0) return status;
  static const struct {
    uint8_t speed;
    uint32_t layer;
  } kSpeeds[] = {{kYolvLinkSpeed100M, kZylSpeed100Full},
                 {kYolvLinkSpeed1G, kZylSpeed1GFull},
                 {kYolvLinkSpeed10G, kZylSpeed10GFull},
                 {kYolvLinkSpeed40G, kZylSpeed40GFull}};
  uint32_t flags = 0;
  // Speeds add up: a record with the 1G and 10G bits gives kZylSpeed1GFull | kZylSpeed10GFull.
  // Bits without a table row are dropped.
  for (const auto &s : kSpeeds)
    if (record[kYolvPhyCapsSpeeds] & s.speed) flags |= s.layer;
  *out = flags;
  return 0;
}

ZYL_STATUS _ZylYolvGetPhyCapabilityFlags(ZYL_ADAPTER *adapter, uint32_t *out) {
  if (out == nullptr) return 1;
  *out = 0;
  if (ZylYolvHw(adapter)->device_id == kYolvDeviceNoFirmwareLink) return ZylStatus(kZylWordNotImplemented);
  uint8_t record[kYolvPhyCapabilitiesSize];
  ZYL_STATUS status = CapabilityRecord(adapter, record);
  if (status != 0) return status;
  const uint8_t *word = record + kYolvPhyCapsTypes;
  // The word is put together byte by byte, lowest first, so neither the alignment of the record
  // nor the host's byte order matters.
  uint32_t types = (uint32_t)word[0] | (uint32_t)word[1] << 8 | (uint32_t)word[2] << 16 | (uint32_t)word[3] << 24;
  // PHY type codes the layer has a capability flag for, with that flag.
  struct TypeFlag {
    uint32_t bit, flag;
  };
  static const TypeFlag kMap[] = {
      {1u << 1, 0x200},
      {1u << 2, 0x80},
      {1u << 3, 0x800},
      {1u << 17, 0x4},
  };
  // A PHY type code is a bit position in the word. Bytes 02 00 02 00 give 0x00020002, bits 1 and
  // 17, and so the flags 0x200 | 0x4 = 0x204.
  for (const auto &m : kMap)
    if (types & m.bit) *out |= m.flag;
  return 0;
}

yolv_status yolv_set_loopback_mode(yolv_hw *hw, uint32_t mode) {
  // The mode is a bit number of the firmware's loopback word.
  if (mode >= 16) return kYolvErrDiagnostic;
  // Mode 3 is sent as 1 << 3 = 8. The limit of 16 keeps the bit inside the 16-bit argument; a
  // larger mode would be cut to 0.
  return yolv_aq_cmd_0618(hw, (uint16_t)(1u << mode), nullptr) == kYolvSuccess ? kYolvSuccess : kYolvErrDiagnostic;
}
