// The family's device classification and the admin-queue command layer:
// one wrapper per firmware command, plus the two link queries.
#include <string.h>

#include "adapters/fortygig/shared/yolv_aq_cmd.h"
#include "adapters/fortygig/yolv_osdep.h"

// Classifies the adapter by its PCI ids and turns firmware commands into admin-queue calls. A
// wrapper prepares a descriptor on its stack, writes the parameters at the byte offsets its opcode
// expects, sends it, and reads any answer back from the same descriptor, which the completion
// overwrites. Static helpers carry the layouts that several opcodes share. The link status command
// also maintains the cached link state in the hardware structure, and the two queries at the end
// answer from that cache, asking the firmware again only when it is marked stale.
constexpr uint16_t kMakerVendor = 0x8086;

// One row covers an inclusive range of device ids; a single id is written with first equal to
// last.
struct DeviceClass {
  uint16_t first, last;
  yolv_mac_type type;
};
constexpr DeviceClass kDeviceClasses[] = {
    {kYolvDeviceNoFirmwareLink, kYolvDeviceNoFirmwareLink, kYolvMacPf},
    {0x1572, 0x1574, kYolvMacPf},
    {0x157F, 0x1585, kYolvMacPf},
    {kYolvDevicePrototypePf, kYolvDevicePrototypePf, kYolvMacPf},
    {kYolvDeviceVf, kYolvDeviceVf, kYolvMacVf},
    {0x1571, 0x1571, kYolvMacVf},
    {kYolvDevicePrototypeVf, kYolvDevicePrototypeVf, kYolvMacVf},
};

// A known vendor with an id outside the table succeeds with the generic type, so success alone
// does not mean the device was recognised. With another vendor the call fails and mac_type keeps
// its earlier value, which the closing trace then prints.
yolv_status yolv_set_mac_type(yolv_hw *hw) {
  yolv_debug(hw, kYolvDebugEntry, "Entering %s\n", "yolv_set_mac_type");
  yolv_status status = kYolvSuccess;
  if (hw->vendor_id != kMakerVendor) {
    status = kYolvErrDeviceNotSupported;
  } else {
    hw->mac_type = kYolvMacGeneric;
    // The scan does not stop at a match, so if rows ever overlapped the last one would win. Id
    // 0x1573, for example, matches the row 0x1572 to 0x1574.
    for (const DeviceClass &c : kDeviceClasses)
      if (hw->device_id >= c.first && hw->device_id <= c.last) hw->mac_type = c.type;
  }
  yolv_debug(hw, kYolvDebugShared, "%s: yolv_set_mac_type found mac: %d, returns: %d\n", "yolv_set_mac_type",
             hw->mac_type, status);
  return status;
}

// ------------------------------------------------------------ helpers
static yolv_status Send(yolv_hw *hw, yolv_admin_desc *d, void *buffer, uint16_t length,
                        const yolv_admin_cmd_details *details) {
  return yolv_send_admin_command(hw, d, buffer, length, details);
}

static yolv_status Direct(yolv_hw *hw, yolv_admin_desc *d, const yolv_admin_cmd_details *details) {
  return yolv_aq_direct(hw, d, details);
}

static void EntryTrace(yolv_hw *hw, const char *name) { yolv_debug(hw, kYolvDebugEntry, "Entering %s\n", name); }

// ------------------------------------------------------------ commands
yolv_status yolv_aq_get_firmware_version(yolv_hw *hw, uint16_t *fw_major, uint16_t *fw_minor, uint16_t *api_major,
                                         uint16_t *api_minor, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpGetVersion);
  yolv_status status = Direct(hw, &d, details);
  if (status != kYolvSuccess) return status;
  // Each result is optional; a null pointer skips it. On failure the return above leaves the
  // caller's variables untouched.
  if (fw_major) *fw_major = yolv_desc_get16(&d, 24);
  if (fw_minor) *fw_minor = yolv_desc_get16(&d, 26);
  if (api_major) *api_major = yolv_desc_get16(&d, 28);
  if (api_minor) *api_minor = yolv_desc_get16(&d, 30);
  return status;
}

yolv_status yolv_aq_cmd_0002(yolv_hw *hw, const uint8_t *bytes, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0002);
  if (bytes == nullptr) return kYolvErrParam;
  for (uint32_t i = 0; i < 4; ++i) yolv_desc_put8(&d, 16 + i, bytes[i]);
  return Direct(hw, &d, details);
}

// The timeout is 8 bits wide but fills a 32-bit parameter. If the command fails for a reason other
// than a busy resource, *time is not written, so the caller should set it beforehand if it reads
// it regardless.
yolv_status yolv_aq_request_resource(yolv_hw *hw, uint16_t resource, uint16_t access, uint8_t timeout,
                                     uint64_t *time, const yolv_admin_cmd_details *details) {
  EntryTrace(hw, "yolv_aq_request_resource");
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpRequestResource);
  yolv_desc_put16(&d, 16, resource);
  yolv_desc_put16(&d, 18, access);
  yolv_desc_put32(&d, 24, timeout);
  yolv_status status = Direct(hw, &d, details);
  // The time is also wanted when another owner holds the resource: it says
  // how long the resource stays taken.
  if (time != nullptr && (status == kYolvSuccess || hw->last_send_error == kYolvFwBusy))
    *time = yolv_desc_get32(&d, 20);
  return status;
}

yolv_status yolv_aq_release_resource(yolv_hw *hw, uint16_t resource, uint8_t number,
                                     const yolv_admin_cmd_details *details) {
  EntryTrace(hw, "yolv_aq_release_resource");
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpReleaseResource);
  yolv_desc_put16(&d, 16, resource);
  yolv_desc_put32(&d, 24, number);
  return Direct(hw, &d, details);
}

// One opcode serves both directions, and the write bit tells them apart. The six address bytes sit
// at 20 to 25 either way. A write needs an address, while a read accepts null and then only
// returns the status.
yolv_status yolv_aq_mac_address_read_write(yolv_hw *hw, bool write, uint8_t *address,
                                           const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpMacAddress);
  if (write) {
    if (address == nullptr) return kYolvErrParam;
    yolv_desc_put16(&d, 16, kYolvMacAddressWrite);
    for (uint32_t i = 0; i < 6; ++i) yolv_desc_put8(&d, 20 + i, address[i]);
  }
  yolv_status status = Direct(hw, &d, details);
  if (!write && address != nullptr) {
    // Copied whatever the status: an uncompleted command left zeros there.
    for (uint32_t i = 0; i < 6; ++i) address[i] = yolv_desc_get8(&d, 20 + i);
  }
  return status;
}

yolv_status yolv_aq_cmd_0500(yolv_hw *hw, uint32_t *first, uint8_t *second, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0500);
  yolv_status status = Direct(hw, &d, details);
  // Both answers are stored whatever the status, so the caller must check the status before using
  // them. The masks drop the neighbouring bits: a byte 16 of 0xA7 gives 7.
  if (first) *first = yolv_desc_get8(&d, 16) & kYolvCmd0500FirstMask;
  if (second) *second = yolv_desc_get8(&d, 17) & kYolvCmd0500SecondMask;
  return status;
}

yolv_status yolv_aq_cmd_0501(yolv_hw *hw, uint8_t first, uint8_t second, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0501);
  yolv_desc_put8(&d, 16, first);
  yolv_desc_put8(&d, 17, second);
  return Direct(hw, &d, details);
}

// The caller's record must have room for kYolvPhyCapabilitiesSize bytes, as no length is passed
// in. A null record is refused before anything is sent.
yolv_status yolv_aq_get_phy_capabilities(yolv_hw *hw, void *record, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpGetPhyCapabilities);
  if (record == nullptr) return kYolvErrParam;
  yolv_attach_buffer(&d, kYolvPhyCapabilitiesSize, false);
  return Send(hw, &d, record, kYolvPhyCapabilitiesSize, details);
}

yolv_status yolv_aq_set_link_settings(yolv_hw *hw, const uint8_t *record16, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpSetLinkSettings);
  if (record16 == nullptr) return kYolvErrParam;
  // The 16 bytes fill the whole parameter area, descriptor bytes 16 to 31, so the caller's record
  // must already be in the command's layout.
  memcpy(d.raw + kYolvDescParams, record16, 16);
  return Direct(hw, &d, details);
}

yolv_status yolv_aq_cmd_0603(yolv_hw *hw, uint16_t word, uint8_t value, bool flag,
                             const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0603);
  // A zero word is refused here and never reaches the firmware.
  if (word == 0) return kYolvErrParam;
  yolv_desc_put16(&d, 16, word);
  // The mask keeps a large value from spilling into bit 7: value 5 with the flag set gives 5 << 3
  // | 4 = 0x2C, and value 0x15 gives the same byte.
  yolv_desc_put8(
      &d, 18, (uint8_t)(((value & kYolvCmd0603ValueMask) << kYolvCmd0603ValueShift) | (flag ? kYolvCmd0603Flag : 0)));
  return Direct(hw, &d, details);
}

yolv_status yolv_aq_reset_link(yolv_hw *hw, const yolv_admin_cmd_details *details) {
  return yolv_aq_word(hw, kYolvOpResetLink, 16, kYolvResetLinkRequest, 1, details);
}

// Sending the command also switches link events on or off, so it is more than a query. On failure
// the cached status, the previous status and the stale mark all stay as they were.
yolv_status yolv_aq_get_link_status(yolv_hw *hw, bool enable_events, yolv_link_status *out,
                                    const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpGetLinkStatus);
  yolv_desc_put16(&d, 16, enable_events ? kYolvLinkEventsOn : kYolvLinkEventsOff);
  yolv_status status = Direct(hw, &d, details);
  if (status != kYolvSuccess) return status;
  yolv_link_status *current = &hw->link.current;
  // The old status must be saved before the fields below are overwritten, or a change could not be
  // found by comparing the two.
  hw->link.previous = *current;
  current->phy_type = yolv_desc_get8(&d, 18);
  current->speed = yolv_desc_get8(&d, 19);
  current->link_info = yolv_desc_get8(&d, 20);
  current->an_info = yolv_desc_get8(&d, 21);
  current->ext_info = yolv_desc_get8(&d, 22);
  // Word 16 held the request on the way out and holds the answer now; either of its two low bits
  // counts as events being on.
  current->lse_enable = (yolv_desc_get16(&d, 16) & kYolvLinkEventsMask) != 0;
  if (out != nullptr) *out = *current;
  // Cleared only after the cache is complete; from here RefreshLink answers from the cache until
  // something sets the mark again.
  hw->link_stale = 0;
  return status;
}

yolv_status yolv_aq_cmd_0613(yolv_hw *hw, uint16_t word, const yolv_admin_cmd_details *details) {
  return yolv_aq_word(hw, kYolvOpCmd0613, 24, word, 2, details);
}

// Joins a 48-bit value from two fields: the low 32 bits at byte 16 and the high 16 bits at byte
// 20. With 0x3456789A at 16 and 0x0012 at 20 the result is 0x00123456789A. *value changes only on
// success.
static yolv_status Read48(yolv_hw *hw, uint16_t opcode, uint64_t *value, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, opcode);
  yolv_status status = Direct(hw, &d, details);
  if (status == kYolvSuccess && value != nullptr)
    *value = (uint64_t)yolv_desc_get16(&d, 20) << 32 | yolv_desc_get32(&d, 16);
  return status;
}

yolv_status yolv_aq_read_0614(yolv_hw *hw, uint64_t *value, const yolv_admin_cmd_details *details) {
  return Read48(hw, kYolvOpCmd0614, value, details);
}

// Splits the value in the layout Read48 joins. Bits 48 to 63 do not fit and are dropped without an
// error.
yolv_status yolv_aq_write_0614(yolv_hw *hw, uint64_t value, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0614);
  yolv_desc_put32(&d, 16, (uint32_t)value);
  yolv_desc_put16(&d, 20, (uint16_t)(value >> 32));
  return Direct(hw, &d, details);
}

yolv_status yolv_aq_read_0616(yolv_hw *hw, uint64_t *value, const yolv_admin_cmd_details *details) {
  return Read48(hw, kYolvOpCmd0616, value, details);
}

yolv_status yolv_aq_cmd_0618(yolv_hw *hw, uint16_t word, const yolv_admin_cmd_details *details) {
  return yolv_aq_word(hw, kYolvOpCmd0618, 16, word, 2, details);
}

yolv_status yolv_aq_cmd_0622(yolv_hw *hw, const yolv_admin_cmd_details *details) {
  // Width 0 makes yolv_aq_word send the bare opcode; the offset and the value are then ignored.
  return yolv_aq_word(hw, kYolvOpCmd0622, 0, 0, 0, details);
}

// The three NVM commands share their parameter layout.
static yolv_status NvmCommand(yolv_hw *hw, uint16_t opcode, uint8_t module_pointer, uint32_t offset,
                              uint16_t length, void *data, bool last_command, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, opcode);
  // The offset must lie strictly below the limit; one equal to it is already refused, and no
  // command goes out.
  if (offset >= kYolvNvmOffsetLimit) return kYolvErrParam;
  yolv_desc_put8(&d, 16, last_command ? 1 : 0);
  yolv_desc_put8(&d, 17, module_pointer);
  yolv_desc_put16(&d, 18, length);
  yolv_desc_put32(&d, 20, offset);
  // An erase has no data to transfer, so it leaves before a buffer is marked as attached; the
  // number of bytes to erase travels in word 18.
  if (opcode == kYolvOpEraseNvm) return Send(hw, &d, nullptr, length, details);
  // The direction follows the opcode: the firmware reads the buffer for an update and fills it for
  // a read.
  yolv_attach_buffer(&d, length, opcode == kYolvOpUpdateNvm);
  return Send(hw, &d, data, length, details);
}

yolv_status yolv_aq_read_nvm(yolv_hw *hw, uint8_t module_pointer, uint32_t offset, uint16_t length, void *data,
                             bool last_command, const yolv_admin_cmd_details *details) {
  EntryTrace(hw, "yolv_aq_read_nvm");
  return NvmCommand(hw, kYolvOpReadNvm, module_pointer, offset, length, data, last_command, details);
}

yolv_status yolv_aq_erase_nvm(yolv_hw *hw, uint8_t module_pointer, uint32_t offset, uint16_t length,
                              bool last_command, const yolv_admin_cmd_details *details) {
  EntryTrace(hw, "yolv_aq_erase_nvm");
  return NvmCommand(hw, kYolvOpEraseNvm, module_pointer, offset, length, nullptr, last_command, details);
}

yolv_status yolv_aq_update_nvm(yolv_hw *hw, uint8_t module_pointer, uint32_t offset, uint16_t length, void *data,
                               bool last_command, const yolv_admin_cmd_details *details) {
  EntryTrace(hw, "yolv_aq_update_nvm");
  return NvmCommand(hw, kYolvOpUpdateNvm, module_pointer, offset, length, data, last_command, details);
}

// Besides the target, two words travel in the descriptor's cookie fields, outside the parameter
// bytes. With length 0 the command goes out without a buffer, even if one was passed; a null
// buffer is an error only when the length is not 0.
yolv_status yolv_aq_cmd_0802(yolv_hw *hw, uint16_t target, uint32_t word0, uint32_t word1, void *buffer,
                             uint16_t length, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0802);
  yolv_desc_put32(&d, 16, target);
  yolv_desc_put32(&d, kYolvDescCookieHigh, word0);
  yolv_desc_put32(&d, kYolvDescCookieLow, word1);
  if (length == 0) return Direct(hw, &d, details);
  if (buffer == nullptr) return kYolvErrParam;
  yolv_attach_buffer(&d, length, true);
  yolv_desc_put16(&d, kYolvDescDataLength, length);
  return Send(hw, &d, buffer, length, details);
}

// Writes two address and value pairs with one command. It takes no command details and sends none.
yolv_status yolv_aq_alternate_write(yolv_hw *hw, uint32_t address0, uint32_t value0, uint32_t address1,
                                    uint32_t value1) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpAlternateWrite);
  yolv_desc_put32(&d, 16, address0);
  yolv_desc_put32(&d, 20, value0);
  yolv_desc_put32(&d, 24, address1);
  yolv_desc_put32(&d, 28, value1);
  return Direct(hw, &d, nullptr);
}

static yolv_status AlternateIndirect(yolv_hw *hw, uint16_t opcode, uint32_t address, uint32_t count, void *buffer) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, opcode);
  if (buffer == nullptr) return kYolvErrParam;
  // The buffer length field holds 16 bits.
  if (count > 0xFFFF / 4) return kYolvErrSize;
  // The largest count accepted above is 16383, giving 65532 bytes. One more would make 65536,
  // which the 16-bit length would wrap to 0.
  uint16_t length = (uint16_t)(count * 4);
  yolv_desc_put32(&d, 16, address);
  yolv_desc_put32(&d, 20, count);
  yolv_attach_buffer(&d, length, true);
  return Send(hw, &d, buffer, length, nullptr);
}

yolv_status yolv_aq_alternate_write_indirect(yolv_hw *hw, uint32_t address, uint32_t count, void *buffer) {
  return AlternateIndirect(hw, kYolvOpAlternateWriteIndirect, address, count, buffer);
}

// The first result is required and the second optional. If the command fails, neither is written.
yolv_status yolv_aq_alternate_read(yolv_hw *hw, uint32_t address0, uint32_t address1, uint32_t *value0,
                                   uint32_t *value1) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpAlternateRead);
  if (value0 == nullptr) return kYolvErrParam;
  yolv_desc_put32(&d, 16, address0);
  yolv_desc_put32(&d, 24, address1);
  yolv_status status = Direct(hw, &d, nullptr);
  if (status != kYolvSuccess) return status;
  *value0 = yolv_desc_get32(&d, 20);
  // With an all-ones second address there is no second answer to take, so *value1 keeps what the
  // caller had in it.
  if (value1 != nullptr && address1 != kYolvAlternateNoAddress) *value1 = yolv_desc_get32(&d, 28);
  return status;
}

yolv_status yolv_aq_alternate_read_indirect(yolv_hw *hw, uint32_t address, uint32_t count, void *buffer) {
  return AlternateIndirect(hw, kYolvOpAlternateReadIndirect, address, count, buffer);
}

yolv_status yolv_aq_cmd_0a00(yolv_hw *hw, uint8_t first, uint8_t second, void *buffer, uint16_t length,
                             uint16_t *out1, uint16_t *out2, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0a00);
  if (length == 0 || buffer == nullptr) return kYolvErrParam;
  // Packs two 2-bit values, with first in bits 3-2 and second in bits 1-0: first 2 and second 1
  // give 9. Higher bits of either argument are dropped.
  yolv_desc_put8(&d, 16, (uint8_t)((second & 3) | ((first & 3) << 2)));
  yolv_attach_buffer(&d, length, false);
  yolv_desc_put16(&d, kYolvDescDataLength, length);
  yolv_status status = Send(hw, &d, buffer, length, details);
  if (status != kYolvSuccess) return status;
  if (out1) *out1 = yolv_desc_get16(&d, 18);
  if (out2) *out2 = yolv_desc_get16(&d, 20);
  return status;
}

yolv_status yolv_aq_cmd_0a01(yolv_hw *hw, bool flag, const yolv_admin_cmd_details *details) {
  // The byte is the inverse of the flag: true sends 0 and false sends 1. Command 0x0A05 below
  // sends its flag uninverted, so the two must not be merged.
  return yolv_aq_word(hw, kYolvOpCmd0a01, 16, flag ? 0 : 1, 1, details);
}

// 0x0A02-0x0A04: a buffer the firmware reads, its used length back.
static yolv_status BufferToFirmware(yolv_hw *hw, yolv_admin_desc *d, void *buffer, uint16_t length,
                                    uint16_t *out_length, const yolv_admin_cmd_details *details) {
  yolv_attach_buffer(d, length, true);
  // The length field works both ways: it tells the firmware how much to read, and after success it
  // holds the length reported back. The callers must have written their parameters before this
  // point, since the descriptor is sent here.
  yolv_desc_put16(d, kYolvDescDataLength, length);
  yolv_status status = Send(hw, d, buffer, length, details);
  if (status == kYolvSuccess && out_length != nullptr) *out_length = yolv_desc_get16(d, kYolvDescDataLength);
  return status;
}

yolv_status yolv_aq_cmd_0a02(yolv_hw *hw, uint8_t value, uint16_t word, void *buffer, uint16_t length,
                             uint16_t *out_length, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0a02);
  if (word == 0 || length == 0 || buffer == nullptr) return kYolvErrParam;
  // Only the two low bits of the value are used, placed in bits 3-2: value 3 gives 12.
  yolv_desc_put8(&d, 16, (uint8_t)((value & 3) << 2));
  yolv_desc_put16(&d, 18, word);
  return BufferToFirmware(hw, &d, buffer, length, out_length, details);
}

yolv_status yolv_aq_cmd_0a03(yolv_hw *hw, uint8_t value, uint16_t first, uint16_t second, uint16_t third,
                             void *buffer, uint16_t length, uint16_t *out_length,
                             const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0a03);
  if (first == 0 || second == 0 || third == 0 || length == 0 || buffer == nullptr) return kYolvErrParam;
  yolv_desc_put8(&d, 16, (uint8_t)((value & 3) << 2));
  yolv_desc_put16(&d, 18, first);
  // The second and third words are not stored in argument order: second goes to byte 22 and third
  // to byte 20.
  yolv_desc_put16(&d, 22, second);
  yolv_desc_put16(&d, 20, third);
  return BufferToFirmware(hw, &d, buffer, length, out_length, details);
}

yolv_status yolv_aq_cmd_0a04(yolv_hw *hw, uint8_t value, uint16_t word, void *buffer, uint16_t length,
                             uint16_t *out_length, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0a04);
  // A zero word is accepted here, unlike in command 0x0A02, which refuses it.
  if (length == 0 || buffer == nullptr) return kYolvErrParam;
  yolv_desc_put8(&d, 16, (uint8_t)((value & 3) << 2));
  yolv_desc_put16(&d, 18, word);
  return BufferToFirmware(hw, &d, buffer, length, out_length, details);
}

yolv_status yolv_aq_cmd_0a05(yolv_hw *hw, bool flag, const yolv_admin_cmd_details *details) {
  return yolv_aq_word(hw, kYolvOpCmd0a05, 16, flag ? 1 : 0, 1, details);
}

yolv_status yolv_aq_cmd_0a06(yolv_hw *hw, const yolv_admin_cmd_details *details) {
  return yolv_aq_word(hw, kYolvOpCmd0a06, 16, 1, 1, details);
}

yolv_status yolv_aq_cmd_ff03(yolv_hw *hw, uint32_t address, uint64_t *value, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmdff03);
  if (value == nullptr) return kYolvErrParam;
  yolv_desc_put32(&d, 20, address);
  yolv_status status = Direct(hw, &d, details);
  // The high half comes first, at byte 24, and the low half at byte 28. This is the reverse of the
  // order in Read48, so the two layouts cannot share a helper as they stand.
  if (status == kYolvSuccess) *value = (uint64_t)yolv_desc_get32(&d, 24) << 32 | yolv_desc_get32(&d, 28);
  return status;
}

yolv_status yolv_aq_cmd_ff04(yolv_hw *hw, uint32_t address, uint64_t value, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmdff04);
  yolv_desc_put32(&d, 20, address);
  // Uses the same order as the read in 0xFF03: 0x1122334455667788 puts 0x11223344 at byte 24 and
  // 0x55667788 at byte 28.
  yolv_desc_put32(&d, 24, (uint32_t)(value >> 32));
  yolv_desc_put32(&d, 28, (uint32_t)value);
  return Direct(hw, &d, details);
}

static yolv_status EightByteBlock(yolv_hw *hw, uint16_t opcode, void *buffer, uint16_t count, bool to_firmware,
                                  const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, opcode);
  // The buffer length field holds 16 bits: a longer block would go out cut.
  if (count > 0xFFFF / 8) return kYolvErrSize;
  // The count is in units of eight bytes. The largest one accepted, 8191, gives 65528 bytes and
  // still fits 16 bits.
  uint16_t length = (uint16_t)(count * 8);
  yolv_desc_put16(&d, kYolvDescDataLength, length);
  if (to_firmware) yolv_attach_buffer(&d, length, true);
  return Send(hw, &d, buffer, length, details);
}

yolv_status yolv_aq_cmd_ff05(yolv_hw *hw, void *buffer, uint16_t count, const yolv_admin_cmd_details *details) {
  return EightByteBlock(hw, kYolvOpCmdff05, buffer, count, false, details);
}

yolv_status yolv_aq_cmd_ff06(yolv_hw *hw, void *buffer, uint16_t count, const yolv_admin_cmd_details *details) {
  return EightByteBlock(hw, kYolvOpCmdff06, buffer, count, true, details);
}

yolv_status yolv_aq_cmd_ff07(yolv_hw *hw, uint32_t first, uint32_t second, uint32_t third, uint32_t *out,
                             const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmdff07);
  yolv_desc_put32(&d, 16, first);
  yolv_desc_put32(&d, 24, second);
  yolv_desc_put32(&d, 28, third);
  yolv_status status = Direct(hw, &d, details);
  // The answer arrives at byte 20, the one parameter word the request left unset between its
  // inputs.
  if (status == kYolvSuccess && out != nullptr) *out = yolv_desc_get32(&d, 20);
  return status;
}

yolv_status yolv_aq_cmd_ff08(yolv_hw *hw, uint8_t first, uint8_t second, uint32_t word, void *buffer,
                             uint16_t length, uint16_t *out_length, uint8_t *out_byte, uint32_t *out_word,
                             const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmdff08);
  if (length == 0 || buffer == nullptr) return kYolvErrParam;
  yolv_desc_put8(&d, 16, first);
  yolv_desc_put8(&d, 17, second);
  yolv_desc_put32(&d, 20, word);
  yolv_desc_put16(&d, kYolvDescDataLength, length);
  yolv_attach_buffer(&d, length, false);
  yolv_status status = Send(hw, &d, buffer, length, details);
  if (status != kYolvSuccess) return status;
  // The length, byte 17 and the field at byte 20 carried inputs on the way out and now hold
  // answers, so they can be read only after the send. Each output is optional and stays untouched
  // on failure.
  if (out_length) *out_length = yolv_desc_get16(&d, kYolvDescDataLength);
  if (out_byte) *out_byte = yolv_desc_get8(&d, 17);
  if (out_word) *out_word = yolv_desc_get16(&d, 20);
  return status;
}

// ------------------------------------------------------------ link queries
static bool RefreshLink(yolv_hw *hw) {
  // A fresh cache costs no command. A stale one sends the link status command, which also turns
  // link events on. If that fails the stale mark stays, so the next query tries again.
  return !hw->link_stale || yolv_aq_get_link_status(hw, true, nullptr, nullptr) == kYolvSuccess;
}

// Returns bit 0 of the link information. A failed refresh also gives 0, so the caller cannot tell
// a link that is down from one whose state could not be read.
uint8_t yolv_link_is_up(yolv_hw *hw) {
  if (!RefreshLink(hw)) return 0;
  return hw->link.current.link_info & 1;
}

// Sorts the cached PHY type code into a small class number. The result 0 covers a failed refresh
// as well as the codes listed for it, so it does not prove that a type was read.
uint32_t yolv_get_media_type(yolv_hw *hw) {
  if (!RefreshLink(hw)) return 0;
  uint32_t type = hw->link.current.phy_type;
  switch (type) {
    case 0: case 1: case 18:
      return 2;
    case 4: case 8: case 9: case 10: case 24: case 25: case 26:
      return 4;
    case 17:
      return 1;
    case 7: case 12: case 13: case 14: case 15: case 16:
      return 0;
    default:
      // Codes up to 26 that no case lists fall into class 3, such as 5 or 20; anything above, such
      // as 30, gives 0. A new code therefore needs its own case or a higher bound here.
      return type <= 26 ? 3 : 0;
  }
}
