// Admin-queue commands of the controller's internal switch: switch
// configuration, VSI parameters, MAC/VLAN and VLAN filters, promiscuous
// bits and the element-record commands.
#include <string.h>

#include "adapters/fortygig/shared/yolv_aq_cmd.h"

// Builds, sends and decodes the admin commands that drive the controller's internal switch and its
// elements. A command function typically fills a 32-byte descriptor on its own stack, with
// parameters from byte 16 on, and sends it either bare through Direct or with a data buffer
// through yolv_send_admin_command; commands of the same shape share a static helper. Answers are
// read back from that same descriptor after a successful send, so they may sit where request
// parameters were. Argument checks, where a command has them, return before the send. No state is
// kept here between calls.
static yolv_status Direct(yolv_hw *hw, yolv_admin_desc *d, const yolv_admin_cmd_details *details) {
  return yolv_aq_direct(hw, d, details);
}

// Two 16-bit answers at the given offsets.
static void Answer2(const yolv_admin_desc *d, uint32_t at1, uint16_t *out1, uint32_t at2, uint16_t *out2) {
  // Either pointer may be null, and that answer is then dropped. The offsets are parameters
  // because some commands answer at 28 and 30 and others at 20 and 22.
  if (out1) *out1 = yolv_desc_get16(d, at1);
  if (out2) *out2 = yolv_desc_get16(d, at2);
}

yolv_status yolv_aq_get_switch_config(yolv_hw *hw, void *buffer, uint16_t length,
                                      const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpGetSwitchConfig);
  // False marks a buffer that the firmware fills; commands that send data pass true. The same
  // length goes into the descriptor and to the send.
  yolv_attach_buffer(&d, length, false);
  return yolv_send_admin_command(hw, &d, buffer, length, details);
}

yolv_status yolv_aq_cmd_0201(yolv_hw *hw, uint16_t a, uint16_t b, uint16_t *out,
                             const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0201);
  // Here out is mandatory, unlike the optional out pointers of the commands further down. It is
  // written only on success.
  if (a == 0 || out == nullptr) return kYolvErrParam;
  yolv_desc_put16(&d, 16, a);
  yolv_desc_put16(&d, 18, b);
  yolv_status status = Direct(hw, &d, details);
  if (status == kYolvSuccess) *out = yolv_desc_get16(&d, 20);
  return status;
}

yolv_status yolv_aq_cmd_0202(yolv_hw *hw, uint16_t a, uint16_t b, uint16_t c, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0202);
  // Only a is checked; b and c go out as given, zero included.
  if (a == 0) return kYolvErrParam;
  yolv_desc_put16(&d, 16, a);
  yolv_desc_put16(&d, 18, b);
  yolv_desc_put16(&d, 20, c);
  return Direct(hw, &d, details);
}

yolv_status yolv_aq_cmd_0203(yolv_hw *hw, uint16_t word, bool bit0, bool bit1, bool bit2,
                             const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0203);
  yolv_desc_put16(&d, 18, word);
  // Packs the three switches into one word: bit0 and bit2 on with bit1 off gives 1 | 4 = 5. With
  // all three off the command is still sent, with 0.
  yolv_desc_put16(&d, 16, (uint16_t)((bit0 ? 1 : 0) | (bit1 ? 2 : 0) | (bit2 ? 4 : 0)));
  return Direct(hw, &d, details);
}

yolv_status yolv_aq_cmd_0204(yolv_hw *hw, void *buffer, uint16_t count, uint8_t *out,
                             const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0204);
  // The buffer length field holds 16 bits.
  if (count > 0xFFFF / 16) return kYolvErrSize;
  // The limit above admits 4095 records, so the largest length is 65520 and the cast loses
  // nothing; 4096 records would make 65536 and wrap to 0.
  uint16_t length = (uint16_t)(count * 16);
  yolv_attach_buffer(&d, length, false);
  yolv_status status = yolv_send_admin_command(hw, &d, buffer, length, details);
  // The answer byte at 16 lies below bytes 24 to 31, which hold the buffer address in a command
  // that carries a buffer.
  if (status == kYolvSuccess && out != nullptr) *out = yolv_desc_get8(&d, 16);
  return status;
}

// Copies the four answer words into the record, overwriting element_id but leaving the uplink and
// request fields alone. Callers run it only after success, so a failed command keeps the record's
// earlier ids and results.
static void VsiAnswer(const yolv_admin_desc *d, yolv_vsi_record *record) {
  record->element_id = yolv_desc_get16(d, 16);
  record->result_1 = yolv_desc_get16(d, 18);
  record->result_2 = yolv_desc_get16(d, 20);
  record->result_3 = yolv_desc_get16(d, 22);
}

yolv_status yolv_aq_cmd_0210(yolv_hw *hw, yolv_vsi_record *record, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0210);
  if (record == nullptr) return kYolvErrParam;
  // Byte 16 has two meanings in this command: the uplink id on the way out, and in the answer the
  // element id that VsiAnswer stores.
  yolv_desc_put16(&d, 16, record->uplink_id);
  // The record declares request_byte_2 before request_byte_1, but the descriptor takes byte 1 at
  // 18 and byte 2 at 20, so copying by declaration order would swap them.
  yolv_desc_put8(&d, 18, record->request_byte_1);
  yolv_desc_put8(&d, 20, record->request_byte_2);
  yolv_desc_put16(&d, 22, record->request_word);
  yolv_attach_buffer(&d, kYolvVsiBlockSize, true);
  yolv_status status = yolv_send_admin_command(hw, &d, record->block, kYolvVsiBlockSize, details);
  if (status == kYolvSuccess) VsiAnswer(&d, record);
  return status;
}

// Sends the record's block for the element named by element_id, which must be set beforehand. The
// answer words are not read, so result_1 to result_3 keep their earlier values.
yolv_status yolv_aq_cmd_0211(yolv_hw *hw, yolv_vsi_record *record, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0211);
  if (record == nullptr) return kYolvErrParam;
  yolv_desc_put16(&d, 16, record->element_id);
  yolv_attach_buffer(&d, kYolvVsiBlockSize, true);
  return yolv_send_admin_command(hw, &d, record->block, kYolvVsiBlockSize, details);
}

// The caller sets element_id to choose the VSI. The record's block serves as the receive buffer,
// so its former contents are not kept, and on success VsiAnswer refreshes the id and results.
yolv_status yolv_aq_read_vsi_parameters(yolv_hw *hw, yolv_vsi_record *record) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpReadVsiParameters);
  if (record == nullptr) return kYolvErrParam;
  yolv_desc_put16(&d, 16, record->element_id);
  yolv_attach_buffer(&d, kYolvVsiBlockSize, false);
  yolv_status status = yolv_send_admin_command(hw, &d, record->block, kYolvVsiBlockSize, nullptr);
  if (status == kYolvSuccess) VsiAnswer(&d, record);
  return status;
}

yolv_status yolv_aq_cmd_0220(yolv_hw *hw, uint16_t a, uint16_t b, uint16_t c, uint16_t *out) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0220);
  // Of the three inputs only c must be nonzero; a and b may both be 0.
  if (c == 0) return kYolvErrParam;
  yolv_desc_put16(&d, 16, a);
  yolv_desc_put16(&d, 18, b);
  yolv_desc_put16(&d, 20, c);
  yolv_status status = Direct(hw, &d, nullptr);
  // The answer comes back at byte 16, where the request carried a.
  if (status == kYolvSuccess && out != nullptr) *out = yolv_desc_get16(&d, 16);
  return status;
}

yolv_status yolv_aq_cmd_0230(yolv_hw *hw, uint16_t a, uint16_t b, uint8_t c, bool d_flag, uint16_t *out,
                             const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0230);
  // The two ids go together: both zero or both nonzero. For example, 5 with 0 is refused, while 0
  // with 0 passes and is marked by the NoFirst flag below.
  if ((a == 0) != (b == 0)) return kYolvErrParam;
  yolv_desc_put16(&d, 16, a);
  yolv_desc_put16(&d, 18, b);
  yolv_desc_put8(&d, 22, c);
  // Exactly one of FlagSet and FlagClear is chosen, so d_flag being false is also stated to the
  // firmware. After the check above, a == 0 implies b == 0, which is why testing a alone is
  // enough.
  uint16_t flags =
      (uint16_t)((a == 0 ? kYolvCmd0230NoFirst : 0) | (d_flag ? kYolvCmd0230FlagSet : kYolvCmd0230FlagClear));
  yolv_desc_put16(&d, 20, flags);
  yolv_status status = Direct(hw, &d, details);
  if (status == kYolvSuccess && out != nullptr) *out = yolv_desc_get16(&d, 24);
  return status;
}

yolv_status yolv_aq_cmd_0232(yolv_hw *hw, uint16_t a, uint16_t *out1, uint8_t *out2, uint16_t *out3, uint16_t *out4,
                             uint16_t *out5, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0232);
  if (a == 0) return kYolvErrParam;
  yolv_desc_put16(&d, 16, a);
  yolv_status status = Direct(hw, &d, details);
  // On failure none of the five outputs is touched; on success each null pointer is skipped.
  if (status != kYolvSuccess) return status;
  if (out1) *out1 = yolv_desc_get16(&d, 18);
  // Only bit 0 of the word is reported, as 0 or 1: a word of 0x0103 gives 1 and 0x0102 gives 0.
  // The remaining bits are dropped.
  if (out2) *out2 = (yolv_desc_get16(&d, 20) & 1) != 0;
  if (out3) *out3 = yolv_desc_get16(&d, 22);
  if (out4) *out4 = yolv_desc_get16(&d, 24);
  if (out5) *out5 = yolv_desc_get16(&d, 26);
  return status;
}

yolv_status yolv_aq_cmd_0243(yolv_hw *hw, uint16_t a, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0243);
  if (a == 0) return kYolvErrParam;
  yolv_desc_put16(&d, 16, a);
  return Direct(hw, &d, details);
}

// The four filter-list commands: elements sent to the firmware.
static yolv_status FilterList(yolv_hw *hw, uint16_t opcode, uint16_t element_id, void *elements, uint16_t count,
                              uint32_t element_size, const yolv_admin_cmd_details *details) {
  // An empty list is refused here and not sent as a command without elements.
  if (hw == nullptr || count == 0 || elements == nullptr) return kYolvErrParam;
  // Computed in 32 bits so that the limit below sees the true size. With a 16-byte element, 4095
  // entries make 65520 and pass, while 4096 make 65536 and are refused; a 16-bit product would
  // already have wrapped to 0.
  uint32_t length = (uint32_t)count * element_size;
  // The buffer length field holds 16 bits: a longer list would go out cut.
  if (length > 0xFFFF) return kYolvErrSize;
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, opcode);
  yolv_desc_put16(&d, 16, count);
  // The id shares its word with a flag that marks it as valid, so callers pass the plain id.
  yolv_desc_put16(&d, 18, (uint16_t)(element_id | kYolvFilterElementIdValid));
  yolv_attach_buffer(&d, (uint16_t)length, true);
  return yolv_send_admin_command(hw, &d, elements, (uint16_t)length, details);
}

yolv_status yolv_aq_add_mac_vlan_filters(yolv_hw *hw, uint16_t element_id, void *elements, uint16_t count,
                                         const yolv_admin_cmd_details *details) {
  return FilterList(hw, kYolvOpAddMacVlan, element_id, elements, count, kYolvMacVlanElementSize, details);
}
yolv_status yolv_aq_remove_mac_vlan_filters(yolv_hw *hw, uint16_t element_id, void *elements, uint16_t count,
                                            const yolv_admin_cmd_details *details) {
  return FilterList(hw, kYolvOpRemoveMacVlan, element_id, elements, count, kYolvMacVlanElementSize, details);
}
// The count is 8 bits wide for the VLAN lists, so one call takes at most 255 elements; the
// MAC/VLAN lists take a 16-bit count.
yolv_status yolv_aq_add_vlan_filters(yolv_hw *hw, uint16_t element_id, void *elements, uint8_t count,
                                     const yolv_admin_cmd_details *details) {
  return FilterList(hw, kYolvOpAddVlan, element_id, elements, count, kYolvVlanElementSize, details);
}
yolv_status yolv_aq_remove_vlan_filters(yolv_hw *hw, uint16_t element_id, void *elements, uint8_t count,
                                        const yolv_admin_cmd_details *details) {
  return FilterList(hw, kYolvOpRemoveVlan, element_id, elements, count, kYolvVlanElementSize, details);
}

// Sends two words over the same bit positions: bits holds the wanted values and valid holds the
// mask of the bits this call is about. A bit that is in the mask but 0 in the values is thus told
// apart from one the call does not mention.
static yolv_status Promiscuous(yolv_hw *hw, uint16_t bits, uint16_t valid, uint16_t element_id,
                               const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpSetPromiscuous);
  yolv_desc_put16(&d, 16, bits);
  yolv_desc_put16(&d, 18, valid);
  yolv_desc_put16(&d, 20, element_id);
  return Direct(hw, &d, details);
}

// Value and mask are the same constant, so this function can only switch the bit on.
yolv_status yolv_aq_set_promiscuous_bit3(yolv_hw *hw, uint16_t element_id, const yolv_admin_cmd_details *details) {
  return Promiscuous(hw, kYolvPromiscuousBit3, kYolvPromiscuousBit3, element_id, details);
}
yolv_status yolv_aq_set_promiscuous_bits01(yolv_hw *hw, uint16_t element_id, bool first, bool second,
                                           const yolv_admin_cmd_details *details) {
  // The mask names both bits whatever the arguments are, so each call states both settings. With
  // first false and second true, the value is kYolvPromiscuousSecond alone, and a caller changing
  // one must pass the current state of the other.
  return Promiscuous(hw, (uint16_t)((first ? kYolvPromiscuousFirst : 0) | (second ? kYolvPromiscuousSecond : 0)),
                     kYolvPromiscuousBits01, element_id, details);
}
yolv_status yolv_aq_set_promiscuous_bit2(yolv_hw *hw, uint16_t element_id, bool on,
                                         const yolv_admin_cmd_details *details) {
  return Promiscuous(hw, on ? kYolvPromiscuousBit2 : 0, kYolvPromiscuousBit2, element_id, details);
}

yolv_status yolv_aq_cmd_0255(yolv_hw *hw, uint16_t a, uint16_t b, bool flag, uint16_t c, uint16_t *out1,
                             uint16_t *out2, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0255);
  if (a == 0) return kYolvErrParam;
  yolv_desc_put16(&d, 18, a);
  yolv_desc_put16(&d, 20, b);
  // c is used only together with the flag; without it neither word 16 nor word 22 is written and c
  // is ignored.
  if (flag) {
    yolv_desc_put16(&d, 16, 1);
    yolv_desc_put16(&d, 22, c);
  }
  yolv_status status = Direct(hw, &d, details);
  if (status == kYolvSuccess) Answer2(&d, 28, out1, 30, out2);
  return status;
}

yolv_status yolv_aq_cmd_0256(yolv_hw *hw, uint16_t a, uint16_t b, uint16_t *out1, uint16_t *out2,
                             const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0256);
  if (a == 0) return kYolvErrParam;
  yolv_desc_put16(&d, 16, a);
  yolv_desc_put16(&d, 18, b);
  yolv_status status = Direct(hw, &d, details);
  // Nothing is attached to this command, so bytes 28 to 31 are free for answers and do not hold a
  // buffer address.
  if (status == kYolvSuccess) Answer2(&d, 28, out1, 30, out2);
  return status;
}

yolv_status yolv_aq_cmd_0257(yolv_hw *hw, uint16_t a, uint16_t b, void *buffer, uint8_t count, uint16_t *out1,
                             uint16_t *out2, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0257);
  if (a == 0 || count == 0 || buffer == nullptr) return kYolvErrParam;
  yolv_desc_put16(&d, 16, a);
  yolv_desc_put16(&d, 18, b);
  yolv_desc_put8(&d, 20, count);
  // The 8-bit count keeps this within range: 255 two-byte entries make 510 bytes.
  uint16_t length = (uint16_t)(count * 2);
  yolv_attach_buffer(&d, length, true);
  yolv_status status = yolv_send_admin_command(hw, &d, buffer, length, details);
  // With a buffer attached the address takes bytes 24 to 31, so this pair is read at 20 and 22.
  // The first answer overlays the count sent at byte 20.
  if (status == kYolvSuccess) Answer2(&d, 20, out1, 22, out2);
  return status;
}

yolv_status yolv_aq_cmd_0258(yolv_hw *hw, uint16_t a, uint16_t b, uint16_t *out1, uint16_t *out2,
                             const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0258);
  if (a == 0) return kYolvErrParam;
  yolv_desc_put16(&d, 16, a);
  yolv_desc_put16(&d, 18, b);
  yolv_status status = Direct(hw, &d, details);
  // The request has the layout of 0x0256, but the answers are at 20 and 22, so the two functions
  // cannot share their offsets.
  if (status == kYolvSuccess) Answer2(&d, 20, out1, 22, out2);
  return status;
}

yolv_status yolv_aq_cmd_0259(yolv_hw *hw, uint16_t a, uint16_t b, uint16_t c, uint16_t *out1, uint16_t *out2,
                             const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0259);
  if (a == 0) return kYolvErrParam;
  yolv_desc_put16(&d, 16, a);
  yolv_desc_put16(&d, 18, b);
  yolv_desc_put16(&d, 20, c);
  yolv_status status = Direct(hw, &d, details);
  if (status == kYolvSuccess) Answer2(&d, 28, out1, 30, out2);
  return status;
}

// One function serves two opcodes, 0x025A when add is true and 0x025B otherwise. The request packs
// bytes 16 to 27 without gaps: six address bytes, then a, b and c.
yolv_status yolv_aq_cmd_025a(yolv_hw *hw, bool add, const uint8_t *address, uint16_t a, uint16_t b, uint16_t c,
                             uint16_t d_word, yolv_words4 *out, const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, add ? kYolvOpCmd025a : kYolvOpCmd025b);
  if (c == 0) return kYolvErrParam;
  // The extra word belongs to the add form alone; for the other opcode d_word is ignored.
  if (add) yolv_desc_put16(&d, 28, d_word);
  // The six bytes are copied in the order given, filling 16 to 21 just below a at 22. A null
  // address leaves those bytes as the preparation set them.
  if (address != nullptr) memcpy(d.raw + 16, address, 6);
  yolv_desc_put16(&d, 22, a);
  yolv_desc_put16(&d, 24, b);
  yolv_desc_put16(&d, 26, c);
  yolv_status status = Direct(hw, &d, details);
  // The four answer words come from bytes 16, 18, 20 and 22, over the address and a, so they must
  // not be taken for the request values.
  if (status == kYolvSuccess && out != nullptr)
    for (uint32_t i = 0; i < 4; ++i) out->word[i] = yolv_desc_get16(&d, 16 + 2 * i);
  return status;
}

// 0x025C/0x025D carry their buffer with only the default flags.
static yolv_status ElementBlock(yolv_hw *hw, uint16_t opcode, uint16_t element_id, void *buffer, uint8_t count) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, opcode);
  // At most 255 * 16 = 4080, so the cast cannot cut it.
  uint16_t length = (uint16_t)(count * 16);
  yolv_desc_put8(&d, 16, count);
  yolv_desc_put16(&d, 18, element_id);
  yolv_desc_put16(&d, kYolvDescDataLength, length);
  // Pointer and length are matched for the send: a count of 0 drops the buffer, and a null buffer
  // drops the length, so either case passes null with 0.
  return yolv_send_admin_command(hw, &d, length != 0 ? buffer : nullptr, buffer != nullptr ? length : 0, nullptr);
}

yolv_status yolv_aq_cmd_025c(yolv_hw *hw, uint16_t element_id, void *buffer, uint8_t count) {
  return ElementBlock(hw, kYolvOpCmd025c, element_id, buffer, count);
}
yolv_status yolv_aq_cmd_025d(yolv_hw *hw, uint16_t element_id, void *buffer, uint8_t count) {
  return ElementBlock(hw, kYolvOpCmd025d, element_id, buffer, count);
}

yolv_status yolv_aq_cmd_0301(yolv_hw *hw, uint8_t value, bool flag, uint8_t *out,
                             const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, kYolvOpCmd0301);
  yolv_desc_put8(&d, 16, value);
  // Byte 17 is written only when the flag is wanted; otherwise it keeps its prepared value.
  if (flag) yolv_desc_put8(&d, 17, kYolvCmd0301Flag);
  yolv_status status = Direct(hw, &d, details);
  // The answer replaces the value sent in the same byte.
  if (status == kYolvSuccess && out != nullptr) *out = yolv_desc_get8(&d, 16);
  return status;
}

yolv_status yolv_aq_cmd_0302(yolv_hw *hw, const yolv_admin_cmd_details *details) {
  return yolv_aq_word(hw, kYolvOpCmd0302, 0, 0, 0, details);
}

// Common layout of 0x0400 and 0x0410, which differ only in opcode. The parameters are not
// contiguous: they start at 16, 20 and 24, and the bytes between them stay as prepared.
static yolv_status Three(yolv_hw *hw, uint16_t opcode, uint16_t a, uint16_t b, uint8_t c,
                         const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, opcode);
  yolv_desc_put16(&d, 16, a);
  yolv_desc_put16(&d, 20, b);
  yolv_desc_put8(&d, 24, c);
  return Direct(hw, &d, details);
}

yolv_status yolv_aq_cmd_0400(yolv_hw *hw, uint16_t a, uint16_t b, uint8_t c, const yolv_admin_cmd_details *details) {
  return Three(hw, kYolvOpCmd0400, a, b, c, details);
}
yolv_status yolv_aq_cmd_0410(yolv_hw *hw, uint16_t a, uint16_t b, uint8_t c, const yolv_admin_cmd_details *details) {
  return Three(hw, kYolvOpCmd0410, a, b, c, details);
}

yolv_status yolv_aq_cmd_041b(yolv_hw *hw, uint16_t a, const yolv_admin_cmd_details *details) {
  return yolv_aq_word(hw, kYolvOpCmd041b, 16, a, 2, details);
}

yolv_status yolv_aq_cmd_041c(yolv_hw *hw, const yolv_admin_cmd_details *details) {
  return yolv_aq_word(hw, kYolvOpCmd041c, 0, 0, 0, details);
}

// ------------------------------------------------------------ element records
struct ElementRecordCommand {
  uint16_t opcode;
  // True when the caller's buffer is data for the firmware, false when the firmware fills it.
  bool to_firmware;
};
// Both the list of opcodes the element-record function accepts and the source of each one's buffer
// direction. A new command needs an entry here, or it is refused as a bad parameter; a wrong
// direction would mislabel the buffer.
constexpr ElementRecordCommand kElementRecordCommands[] = {
    {kYolvOpCmd0406, true},  {kYolvOpCmd0407, true},  {kYolvOpCmd0413, true},  {kYolvOpCmd0414, true},
    {kYolvOpCmd0415, true},  {kYolvOpCmd0416, true},  {kYolvOpCmd0417, true},  {kYolvOpCmd0408, false},
    {kYolvOpCmd040a, false}, {kYolvOpCmd0418, false}, {kYolvOpCmd0419, false}, {kYolvOpCmd041a, false},
};

yolv_status yolv_aq_element_record_command(yolv_hw *hw, uint16_t element_id, void *buffer, uint16_t length,
                                           uint16_t opcode, const yolv_admin_cmd_details *details) {
  const ElementRecordCommand *command = nullptr;
  for (const ElementRecordCommand &c : kElementRecordCommands)
    if (c.opcode == opcode) command = &c;
  // An opcode outside the table is refused, because its buffer direction would be unknown.
  if (command == nullptr || buffer == nullptr) return kYolvErrParam;
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, opcode);
  yolv_desc_put16(&d, 16, element_id);
  yolv_desc_put16(&d, kYolvDescDataLength, length);
  // The direction comes from the table, so callers cannot choose one that conflicts with the
  // opcode.
  yolv_attach_buffer(&d, length, command->to_firmware);
  return yolv_send_admin_command(hw, &d, buffer, length, details);
}

// Generates one function per opcode with the buffer length fixed. No length is passed in, so the
// caller's buffer must hold at least the size given in the list.
#define YOLV_ELEMENT_WRAPPER(name, opcode, length)                                                        \
  yolv_status name(yolv_hw *hw, uint16_t element_id, void *buffer, const yolv_admin_cmd_details *details) { \
    return yolv_aq_element_record_command(hw, element_id, buffer, length, opcode, details);              \
  }
// Sizes are in bytes and not uniform: 0x0419 uses 68 where its neighbours use 64 or 32. The
// table's 0x0413, 0x0414 and 0x0415 get no wrapper here, so their callers give the length to
// yolv_aq_element_record_command themselves.
YOLV_ELEMENT_WRAPPER(yolv_aq_cmd_0406, kYolvOpCmd0406, 64)
YOLV_ELEMENT_WRAPPER(yolv_aq_cmd_0407, kYolvOpCmd0407, 32)
YOLV_ELEMENT_WRAPPER(yolv_aq_cmd_0416, kYolvOpCmd0416, 64)
YOLV_ELEMENT_WRAPPER(yolv_aq_cmd_0417, kYolvOpCmd0417, 32)
YOLV_ELEMENT_WRAPPER(yolv_aq_cmd_0408, kYolvOpCmd0408, 64)
YOLV_ELEMENT_WRAPPER(yolv_aq_cmd_040a, kYolvOpCmd040a, 32)
YOLV_ELEMENT_WRAPPER(yolv_aq_cmd_0418, kYolvOpCmd0418, 64)
YOLV_ELEMENT_WRAPPER(yolv_aq_cmd_0419, kYolvOpCmd0419, 68)
YOLV_ELEMENT_WRAPPER(yolv_aq_cmd_041a, kYolvOpCmd041a, 32)
#undef YOLV_ELEMENT_WRAPPER
