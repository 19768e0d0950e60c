// The 40-gigabit shared code's entry points: MAC type, admin queue, the
// admin-queue command set, capabilities and filter control, switch and VSI
// commands, and the NVM.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/shared/yolv_type.h"

// Opcodes of the admin-queue commands the module and its shared code send.
enum yolv_opcode : uint16_t {
  // The high byte groups the commands: 0x02 holds the switch and filter commands, 0x06 the link,
  // 0x07 the NVM and 0x09 the alternate structure. These numbers are what the firmware is sent
  // through yolv_prepare_admin_desc, so a name may change but its value may not.
  kYolvOpGetVersion = 0x0001,
  kYolvOpCmd0002 = 0x0002,
  kYolvOpRequestResource = 0x0008,
  kYolvOpReleaseResource = 0x0009,
  // This opcode and the next are also arguments: yolv_aq_discover_capabilities takes one to choose
  // the list, and yolv_parse_capabilities must get the same one, or device-wide numbers would be
  // stored as the function's own or the reverse.
  kYolvOpListFunctionCaps = 0x000A,
  kYolvOpListDeviceCaps = 0x000B,
  // One opcode serves both directions; the write flag of yolv_aq_mac_address_read_write selects
  // which.
  kYolvOpMacAddress = 0x0106,
  kYolvOpGetSwitchConfig = 0x0200,
  kYolvOpCmd0201 = 0x0201,
  kYolvOpCmd0202 = 0x0202,
  kYolvOpCmd0203 = 0x0203,
  kYolvOpCmd0204 = 0x0204,
  kYolvOpCmd0210 = 0x0210,
  kYolvOpCmd0211 = 0x0211,
  kYolvOpReadVsiParameters = 0x0212,
  kYolvOpCmd0220 = 0x0220,
  kYolvOpCmd0230 = 0x0230,
  kYolvOpCmd0232 = 0x0232,
  kYolvOpCmd0243 = 0x0243,
  kYolvOpAddMacVlan = 0x0250,
  kYolvOpRemoveMacVlan = 0x0251,
  kYolvOpAddVlan = 0x0252,
  kYolvOpRemoveVlan = 0x0253,
  // Three functions share this opcode, split by the flag bits they deal with: bit 3, bits 0 and 1,
  // and bit 2.
  kYolvOpSetPromiscuous = 0x0254,
  kYolvOpCmd0255 = 0x0255,
  kYolvOpCmd0256 = 0x0256,
  kYolvOpCmd0257 = 0x0257,
  kYolvOpCmd0258 = 0x0258,
  kYolvOpCmd0259 = 0x0259,
  kYolvOpCmd025a = 0x025A,
  kYolvOpCmd025b = 0x025B,
  kYolvOpCmd025c = 0x025C,
  kYolvOpCmd025d = 0x025D,
  kYolvOpCmd0301 = 0x0301,
  kYolvOpCmd0302 = 0x0302,
  kYolvOpCmd0400 = 0x0400,
  kYolvOpCmd0406 = 0x0406,
  kYolvOpCmd0407 = 0x0407,
  kYolvOpCmd0408 = 0x0408,
  kYolvOpCmd040a = 0x040A,
  kYolvOpCmd0410 = 0x0410,
  // 0x0413 to 0x0415 have no wrapper named after them; yolv_aq_element_record_command takes its
  // opcode as an argument and can carry them.
  kYolvOpCmd0413 = 0x0413,
  kYolvOpCmd0414 = 0x0414,
  kYolvOpCmd0415 = 0x0415,
  kYolvOpCmd0416 = 0x0416,
  kYolvOpCmd0417 = 0x0417,
  kYolvOpCmd0418 = 0x0418,
  kYolvOpCmd0419 = 0x0419,
  kYolvOpCmd041a = 0x041A,
  kYolvOpCmd041b = 0x041B,
  kYolvOpCmd041c = 0x041C,
  kYolvOpCmd0500 = 0x0500,
  kYolvOpCmd0501 = 0x0501,
  kYolvOpGetPhyCapabilities = 0x0600,
  kYolvOpSetLinkSettings = 0x0601,
  kYolvOpCmd0603 = 0x0603,
  kYolvOpResetLink = 0x0605,
  kYolvOpGetLinkStatus = 0x0607,
  kYolvOpCmd0613 = 0x0613,
  // Shared by yolv_aq_read_0614, which returns the value through a pointer, and
  // yolv_aq_write_0614, which takes it by value.
  kYolvOpCmd0614 = 0x0614,
  kYolvOpCmd0616 = 0x0616,
  kYolvOpCmd0618 = 0x0618,
  kYolvOpCmd0622 = 0x0622,
  kYolvOpReadNvm = 0x0701,
  kYolvOpEraseNvm = 0x0702,
  kYolvOpUpdateNvm = 0x0703,
  kYolvOpCmd0802 = 0x0802,
  kYolvOpAlternateWrite = 0x0900,
  kYolvOpAlternateWriteIndirect = 0x0901,
  kYolvOpAlternateRead = 0x0902,
  kYolvOpAlternateReadIndirect = 0x0903,
  kYolvOpAlternateWriteDone = 0x0904,
  kYolvOpCmd0a00 = 0x0A00,
  kYolvOpCmd0a01 = 0x0A01,
  kYolvOpCmd0a02 = 0x0A02,
  kYolvOpCmd0a03 = 0x0A03,
  kYolvOpCmd0a04 = 0x0A04,
  kYolvOpCmd0a05 = 0x0A05,
  kYolvOpCmd0a06 = 0x0A06,
  kYolvOpCmdff03 = 0xFF03,
  kYolvOpCmdff04 = 0xFF04,
  kYolvOpCmdff05 = 0xFF05,
  kYolvOpCmdff06 = 0xFF06,
  kYolvOpCmdff07 = 0xFF07,
  kYolvOpCmdff08 = 0xFF08,
};

// The firmware's resources and access types.
enum yolv_resource : uint16_t { kYolvResourceNvm = 1 };
// These are plain codes, not flags to combine: 1 | 2 gives 3, which names no access type. They are
// the access argument of yolv_acquire_nvm and yolv_aq_request_resource.
enum yolv_access : uint16_t { kYolvAccessRead = 1, kYolvAccessWrite = 2 };

// Firmware return code that says another owner holds the resource.
constexpr uint32_t kYolvFwBusy = 12;
// The NVM offset field holds 24 bits.
constexpr uint32_t kYolvNvmOffsetLimit = 0x1000000;

// ------------------------------------------------------------ MAC type
yolv_status yolv_set_mac_type(yolv_hw *hw);

// ------------------------------------------------------------ admin queue
yolv_status yolv_setup_admin_queue(yolv_hw *hw);
yolv_status yolv_shutdown_admin_queue(yolv_hw *hw);
// The descriptor is not const, unlike in yolv_debug_admin_desc, so it can come back changed with
// the firmware's answer. Build it anew with yolv_prepare_admin_desc before another send instead of
// reusing the old one. The size is 16 bits wide, which caps an attached buffer at 65535 bytes.
yolv_status yolv_send_admin_command(yolv_hw *hw, yolv_admin_desc *desc, void *buffer, uint16_t size,
                                    const yolv_admin_cmd_details *details);
yolv_status yolv_receive_admin_event(yolv_hw *hw, yolv_admin_event *event, uint16_t *pending);
uint16_t yolv_clean_send_ring(yolv_hw *hw);
void yolv_prepare_admin_desc(yolv_admin_desc *desc, uint16_t opcode);
void yolv_disable_admin_queue(yolv_hw *hw);
void yolv_reenable_admin_queue(yolv_hw *hw);
void yolv_debug_admin_desc(yolv_hw *hw, uint32_t mask, const yolv_admin_desc *desc, const void *buffer);

// Ring primitives (the PF-side virtual-function queue uses them too).
void yolv_set_admin_registers(yolv_hw *hw);
// Bringing a ring up has an order: descriptors first, then the buffers they point at, then the
// registers. Programming comes last because the enable bit in LEN (kYolvAdminLenEnable) lets the
// controller use the memory at once. The head register's mask, 0x3FF, leaves room for indices 0 to
// 1023.
yolv_status yolv_alloc_send_ring(yolv_hw *hw);
yolv_status yolv_alloc_receive_ring(yolv_hw *hw);
// Freeing is for a ring the controller has stopped using. yolv_shutdown_admin_ring therefore
// clears the way through LEN first; calling this on a live ring would leave the controller working
// on released memory.
void yolv_free_send_ring(yolv_hw *hw);
void yolv_free_receive_ring(yolv_hw *hw);
yolv_status yolv_alloc_send_buffers(yolv_hw *hw);
yolv_status yolv_alloc_receive_buffers(yolv_hw *hw);
void yolv_program_send_ring(yolv_hw *hw);
void yolv_program_receive_ring(yolv_hw *hw);
yolv_status yolv_init_send_ring(yolv_hw *hw);
yolv_status yolv_init_receive_ring(yolv_hw *hw);
// Disables the ring by its LEN register, then frees its buffers and
// descriptors; kYolvErrInUse when it is not set up.
yolv_status yolv_shutdown_admin_ring(yolv_hw *hw, yolv_admin_ring *ring, uint32_t len_register);
yolv_status yolv_shutdown_send_ring(yolv_hw *hw);
yolv_status yolv_shutdown_receive_ring(yolv_hw *hw);
// The send and receive LEN registers of the set in use.
uint32_t yolv_send_len_register(const yolv_hw *hw);
// The LEN register given to yolv_shutdown_admin_ring must belong to the same ring and the same
// register set. In the PF set send is 0x80200 and receive 0x80280, in the tools set 0x80240 and
// 0x802C0, and in the VF set 0x6800 and 0x8000, so there is no fixed distance to compute one from
// the other.
uint32_t yolv_receive_len_register(const yolv_hw *hw);

// ------------------------------------------------------------ command set
yolv_status yolv_aq_get_firmware_version(yolv_hw *hw, uint16_t *fw_major, uint16_t *fw_minor, uint16_t *api_major,
                                         uint16_t *api_minor, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0002(yolv_hw *hw, const uint8_t *bytes, const yolv_admin_cmd_details *details);
// The resource argument is a yolv_resource code and access a yolv_access code. The timeout is 8
// bits wide, so a period such as kYolvNvmSemaphoreMs (18000) cannot be passed here; the 64-bit
// time comes back through the pointer. A successful request has to be paired with
// yolv_aq_release_resource.
yolv_status yolv_aq_request_resource(yolv_hw *hw, uint16_t resource, uint16_t access, uint8_t timeout,
                                     uint64_t *time, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_release_resource(yolv_hw *hw, uint16_t resource, uint8_t number,
                                     const yolv_admin_cmd_details *details);
// The same six-byte buffer is the source when write is true and the destination when it is false,
// so it must be writable for a read.
yolv_status yolv_aq_mac_address_read_write(yolv_hw *hw, bool write, uint8_t *address,
                                           const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0500(yolv_hw *hw, uint32_t *first, uint8_t *second, const yolv_admin_cmd_details *details);
// Both arguments are 8 bits wide, while yolv_aq_cmd_0500 has a 32-bit first value; handing that
// value over here would drop its upper 24 bits without a warning.
yolv_status yolv_aq_cmd_0501(yolv_hw *hw, uint8_t first, uint8_t second, const yolv_admin_cmd_details *details);
// Equals 532 bytes. yolv_aq_get_phy_capabilities takes no length, so the record passed to it needs
// this much room.
constexpr uint32_t kYolvPhyCapabilitiesSize = 0x214;
yolv_status yolv_aq_get_phy_capabilities(yolv_hw *hw, void *record, const yolv_admin_cmd_details *details);
// The record is 16 bytes, as its name says; no length is passed, so a shorter array would not be
// noticed.
yolv_status yolv_aq_set_link_settings(yolv_hw *hw, const uint8_t *record16, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0603(yolv_hw *hw, uint16_t word, uint8_t value, bool flag,
                             const yolv_admin_cmd_details *details);
yolv_status yolv_aq_reset_link(yolv_hw *hw, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_get_link_status(yolv_hw *hw, bool enable_events, yolv_link_status *out,
                                    const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0613(yolv_hw *hw, uint16_t word, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_read_0614(yolv_hw *hw, uint64_t *value, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_write_0614(yolv_hw *hw, uint64_t value, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_read_0616(yolv_hw *hw, uint64_t *value, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0618(yolv_hw *hw, uint16_t word, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0622(yolv_hw *hw, const yolv_admin_cmd_details *details);
// The offset is passed as 32 bits but the command holds 24, so the highest usable value is
// 0xFFFFFF, just below kYolvNvmOffsetLimit. A transfer that is split over several commands needs
// last_command chosen for each piece by the caller.
yolv_status yolv_aq_read_nvm(yolv_hw *hw, uint8_t module_pointer, uint32_t offset, uint16_t length, void *data,
                             bool last_command, const yolv_admin_cmd_details *details);
// Takes the same address arguments as the read and the update but no data, since an erase carries
// none.
yolv_status yolv_aq_erase_nvm(yolv_hw *hw, uint8_t module_pointer, uint32_t offset, uint16_t length,
                              bool last_command, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_update_nvm(yolv_hw *hw, uint8_t module_pointer, uint32_t offset, uint16_t length, void *data,
                               bool last_command, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0802(yolv_hw *hw, uint16_t target, uint32_t word0, uint32_t word1, void *buffer,
                             uint16_t length, const yolv_admin_cmd_details *details);
// Carries two address and value pairs in one command; the indirect form below moves a run of
// values through a buffer instead.
yolv_status yolv_aq_alternate_write(yolv_hw *hw, uint32_t address0, uint32_t value0, uint32_t address1,
                                    uint32_t value1);
yolv_status yolv_aq_alternate_write_indirect(yolv_hw *hw, uint32_t address, uint32_t count, void *buffer);
yolv_status yolv_aq_alternate_read(yolv_hw *hw, uint32_t address0, uint32_t address1, uint32_t *value0,
                                   uint32_t *value1);
yolv_status yolv_aq_alternate_read_indirect(yolv_hw *hw, uint32_t address, uint32_t count, void *buffer);
yolv_status yolv_aq_cmd_0a00(yolv_hw *hw, uint8_t first, uint8_t second, void *buffer, uint16_t length,
                             uint16_t *out1, uint16_t *out2, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0a01(yolv_hw *hw, bool flag, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0a02(yolv_hw *hw, uint8_t value, uint16_t word, void *buffer, uint16_t length,
                             uint16_t *out_length, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0a03(yolv_hw *hw, uint8_t value, uint16_t first, uint16_t second, uint16_t third,
                             void *buffer, uint16_t length, uint16_t *out_length,
                             const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0a04(yolv_hw *hw, uint8_t value, uint16_t word, void *buffer, uint16_t length,
                             uint16_t *out_length, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0a05(yolv_hw *hw, bool flag, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0a06(yolv_hw *hw, const yolv_admin_cmd_details *details);
// The value is 64 bits and comes back through the pointer; yolv_aq_cmd_ff04 takes the same address
// with the value passed in.
yolv_status yolv_aq_cmd_ff03(yolv_hw *hw, uint32_t address, uint64_t *value, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_ff04(yolv_hw *hw, uint32_t address, uint64_t value, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_ff05(yolv_hw *hw, void *buffer, uint16_t count, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_ff06(yolv_hw *hw, void *buffer, uint16_t count, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_ff07(yolv_hw *hw, uint32_t first, uint32_t second, uint32_t third, uint32_t *out,
                             const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_ff08(yolv_hw *hw, uint8_t first, uint8_t second, uint32_t word, void *buffer,
                             uint16_t length, uint16_t *out_length, uint8_t *out_byte, uint32_t *out_word,
                             const yolv_admin_cmd_details *details);
uint8_t yolv_link_is_up(yolv_hw *hw);
uint32_t yolv_get_media_type(yolv_hw *hw);

// ------------------------------------------------------------ capabilities and filter control
yolv_status yolv_aq_discover_capabilities(yolv_hw *hw, void *buffer, uint16_t length, uint16_t *data_length,
                                          uint16_t opcode, const yolv_admin_cmd_details *details);
// The count is in elements, not bytes: a 1280-byte list holds 1280 / kYolvCapabilityElementSize =
// 40 elements. Passing the byte length would run the parser past the end of the buffer.
void yolv_parse_capabilities(yolv_hw *hw, const void *elements, uint32_t count, uint16_t opcode);
// Takes the same settings as yolv_set_filter_control, so they can be checked without being
// applied.
yolv_status yolv_validate_filter_control(yolv_hw *hw, const yolv_filter_control_settings *settings);
// The sizes go into kYolvPfqfCtl0 as codes in narrow fields: A in bits 4-0, B in bits 9-5, C in
// bits 13-10 and D in bits 15-14. Codes 1, 2, 3 and 1 would pack to 0x0001 + 0x0040 + 0x0C00 +
// 0x4000 = 0x4C41. A code too wide for its field would spill into the next one, which is why
// validation matters.
yolv_status yolv_set_filter_control(yolv_hw *hw, const yolv_filter_control_settings *settings);
constexpr uint32_t kYolvCapabilityElementSize = 32;

// ------------------------------------------------------------ switch, VSI and filters
yolv_status yolv_aq_get_switch_config(yolv_hw *hw, void *buffer, uint16_t length,
                                      const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0201(yolv_hw *hw, uint16_t a, uint16_t b, uint16_t *out,
                             const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0202(yolv_hw *hw, uint16_t a, uint16_t b, uint16_t c, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0203(yolv_hw *hw, uint16_t word, bool bit0, bool bit1, bool bit2,
                             const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0204(yolv_hw *hw, void *buffer, uint16_t count, uint8_t *out,
                             const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0210(yolv_hw *hw, yolv_vsi_record *record, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0211(yolv_hw *hw, yolv_vsi_record *record, const yolv_admin_cmd_details *details);
// The record is both input and output: it has to name the VSI to read before the call, as no other
// argument does.
yolv_status yolv_aq_read_vsi_parameters(yolv_hw *hw, yolv_vsi_record *record);
yolv_status yolv_aq_cmd_0220(yolv_hw *hw, uint16_t a, uint16_t b, uint16_t c, uint16_t *out);
yolv_status yolv_aq_cmd_0230(yolv_hw *hw, uint16_t a, uint16_t b, uint8_t c, bool d, uint16_t *out,
                             const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0232(yolv_hw *hw, uint16_t a, uint16_t *out1, uint8_t *out2, uint16_t *out3, uint16_t *out4,
                             uint16_t *out5, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0243(yolv_hw *hw, uint16_t a, const yolv_admin_cmd_details *details);
// The add and remove calls count elements, so their buffer is 16 x count bytes.
// yolv_send_admin_command takes a 16-bit size: 4095 elements make 65520 bytes and fit, 4096 make
// 65536 and do not.
constexpr uint32_t kYolvMacVlanElementSize = 16;
// The VLAN calls take an 8-bit count, so one call covers at most 255 elements, or 2040 bytes; a
// longer list has to be split by the caller.
constexpr uint32_t kYolvVlanElementSize = 8;
yolv_status yolv_aq_add_mac_vlan_filters(yolv_hw *hw, uint16_t element_id, void *elements, uint16_t count,
                                         const yolv_admin_cmd_details *details);
yolv_status yolv_aq_remove_mac_vlan_filters(yolv_hw *hw, uint16_t element_id, void *elements, uint16_t count,
                                            const yolv_admin_cmd_details *details);
yolv_status yolv_aq_add_vlan_filters(yolv_hw *hw, uint16_t element_id, void *elements, uint8_t count,
                                     const yolv_admin_cmd_details *details);
yolv_status yolv_aq_remove_vlan_filters(yolv_hw *hw, uint16_t element_id, void *elements, uint8_t count,
                                        const yolv_admin_cmd_details *details);
// Has no on flag, unlike the functions for bits 0 to 2, so a caller cannot ask it to turn bit 3
// off.
yolv_status yolv_aq_set_promiscuous_bit3(yolv_hw *hw, uint16_t element_id, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_set_promiscuous_bits01(yolv_hw *hw, uint16_t element_id, bool first, bool second,
                                           const yolv_admin_cmd_details *details);
yolv_status yolv_aq_set_promiscuous_bit2(yolv_hw *hw, uint16_t element_id, bool on,
                                         const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0255(yolv_hw *hw, uint16_t a, uint16_t b, bool flag, uint16_t c, uint16_t *out1,
                             uint16_t *out2, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0256(yolv_hw *hw, uint16_t a, uint16_t b, uint16_t *out1, uint16_t *out2,
                             const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0257(yolv_hw *hw, uint16_t a, uint16_t b, void *buffer, uint8_t count, uint16_t *out1,
                             uint16_t *out2, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0258(yolv_hw *hw, uint16_t a, uint16_t b, uint16_t *out1, uint16_t *out2,
                             const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0259(yolv_hw *hw, uint16_t a, uint16_t b, uint16_t c, uint16_t *out1, uint16_t *out2,
                             const yolv_admin_cmd_details *details);
// Groups the four result words of yolv_aq_cmd_025a, so that one pointer stands for a fixed 8 bytes
// of output.
struct yolv_words4 {
  uint16_t word[4];
};
yolv_status yolv_aq_cmd_025a(yolv_hw *hw, bool add, const uint8_t *address, uint16_t a, uint16_t b, uint16_t c,
                             uint16_t d, yolv_words4 *out, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_025c(yolv_hw *hw, uint16_t element_id, void *buffer, uint8_t count);
yolv_status yolv_aq_cmd_025d(yolv_hw *hw, uint16_t element_id, void *buffer, uint8_t count);
yolv_status yolv_aq_cmd_0301(yolv_hw *hw, uint8_t value, bool flag, uint8_t *out,
                             const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0302(yolv_hw *hw, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0400(yolv_hw *hw, uint16_t a, uint16_t b, uint8_t c, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0410(yolv_hw *hw, uint16_t a, uint16_t b, uint8_t c, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_041b(yolv_hw *hw, uint16_t a, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_041c(yolv_hw *hw, const yolv_admin_cmd_details *details);
// The general form behind the element commands: the caller supplies the opcode and the buffer
// length.
yolv_status yolv_aq_element_record_command(yolv_hw *hw, uint16_t element_id, void *buffer, uint16_t length,
                                           uint16_t opcode, const yolv_admin_cmd_details *details);
// This wrapper and those after it take neither opcode nor length. The buffer must be as large as
// the record that the command uses, because a short one cannot be detected here.
yolv_status yolv_aq_cmd_0406(yolv_hw *hw, uint16_t element_id, void *buffer, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0407(yolv_hw *hw, uint16_t element_id, void *buffer, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0416(yolv_hw *hw, uint16_t element_id, void *buffer, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0417(yolv_hw *hw, uint16_t element_id, void *buffer, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0408(yolv_hw *hw, uint16_t element_id, void *buffer, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_040a(yolv_hw *hw, uint16_t element_id, void *buffer, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0418(yolv_hw *hw, uint16_t element_id, void *buffer, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_0419(yolv_hw *hw, uint16_t element_id, void *buffer, const yolv_admin_cmd_details *details);
yolv_status yolv_aq_cmd_041a(yolv_hw *hw, uint16_t element_id, void *buffer, const yolv_admin_cmd_details *details);

// ------------------------------------------------------------ NVM
// Shadow RAM words with a fixed role.
constexpr uint16_t kYolvSrNvmVersion = 0x18;
// The word at this offset is a pointer, to be decoded with the rules below, and not the VPD data
// itself.
constexpr uint16_t kYolvSrVpdPointer = 0x2F;
constexpr uint16_t kYolvSrChecksum = 0x3F;
// A pointer word: bit 15 counts the offset in 4 KB sectors, else in words;
// all ones (or 0) is no pointer.
constexpr uint16_t kYolvSrPointerInSectors = 1u << 15;
// Strips the unit bit. The word 0x8003 has bit 15 set and masks to 3 sectors, so it points at word
// 3 x kYolvSectorWords = 0x1800; the word 0x0003 points at word 3.
constexpr uint16_t kYolvSrPointerValueMask = 0x7FFF;
// Test for this before decoding: 0xFFFF also has bit 15 set and would otherwise be taken for
// sector 0x7FFF.
constexpr uint16_t kYolvSrNoPointer = 0xFFFF;
// Counted in 16-bit words: 0x400 words are 2048 bytes, half of a 4 KB sector.
constexpr uint16_t kYolvSrVpdWords = 0x400;
constexpr uint16_t kYolvChecksumBase = 0xBABA;
constexpr uint32_t kYolvSectorWords = 0x800;  // 4 KB
// In milliseconds; yolv_ms_to_timer turns it into 9,000,000 timer units for comparing with
// yolv_read_timer.
constexpr uint32_t kYolvNvmSemaphoreMs = 18000;

yolv_status yolv_init_nvm(yolv_hw *hw);
// The NVM is shared with other owners, and the firmware can answer kYolvFwBusy, so check the
// status before touching it. Pair a successful call with yolv_release_nvm on the error paths too,
// or other owners are kept waiting.
yolv_status yolv_acquire_nvm(yolv_hw *hw, uint16_t access);
void yolv_release_nvm(yolv_hw *hw);
// Reads through the Shadow RAM control register, whose address field is 15 bits (28-14), so
// offsets above 0x7FFF do not fit although the argument is 16 bits wide. Word 0x3F becomes 0x3F <<
// 14 = 0xFC000, and with the start bit 0x400FC000. The word read appears in bits 31-16 of
// kYolvGlnvmSrdata.
yolv_status yolv_read_nvm_srctl(yolv_hw *hw, uint16_t offset, uint16_t *word);
// The done flag is bit 31 of the control register. The data register holds the wanted word once
// that flag is set, so a read must not go on when this returns an error.
yolv_status yolv_poll_sr_srctl_done_bit(yolv_hw *hw);
yolv_status yolv_read_nvm_word(yolv_hw *hw, uint16_t offset, uint16_t *word);
// The count is passed by pointer and can be changed by the call, so read it again afterwards
// instead of relying on the number asked for.
yolv_status yolv_read_nvm_buffer(yolv_hw *hw, uint16_t offset, uint16_t *count, uint16_t *words);
yolv_status yolv_write_nvm_aq(yolv_hw *hw, uint8_t module_pointer, uint32_t offset, uint16_t count, void *data,
                              bool last_command);
yolv_status yolv_write_nvm_word(yolv_hw *hw, uint32_t offset, void *word);
// Offers no last_command argument, unlike yolv_write_nvm_aq, so a caller that needs to spread one
// update over several calls has to use that function.
yolv_status yolv_write_nvm_buffer(yolv_hw *hw, uint8_t module_pointer, uint32_t offset, uint16_t count, void *data);
yolv_status yolv_calc_nvm_checksum(yolv_hw *hw, uint16_t *checksum);
yolv_status yolv_validate_nvm_checksum(yolv_hw *hw, uint16_t *checksum);
// After a change to words that the checksum covers, the word stored at kYolvSrChecksum is out of
// date until this has run, and yolv_validate_nvm_checksum would compare against the old value.
yolv_status yolv_update_nvm_checksum(yolv_hw *hw);
// The free-running timer, in 2-microsecond units.
uint64_t yolv_read_timer(yolv_hw *hw);
// One millisecond is 500 units of 2 microseconds. Multiplying before dividing loses nothing, since
// ms x 1000 is even. The product wraps in 64 bits only for periods beyond about 1.8 x 10^16 ms.
constexpr uint64_t yolv_ms_to_timer(uint64_t ms) { return ms * 1000 / 2; }

// ------------------------------------------------------------ hardware configuration
yolv_status yolv_configure_hw(yolv_hw *hw);
yolv_status yolv_configure_alternate_structure(yolv_hw *hw, uint32_t count);
yolv_status yolv_init_mfp_altram(yolv_hw *hw, uint32_t mode);

// ------------------------------------------------------------ diagnostics
constexpr uint32_t kYolvPtypeRows = 256;
yolv_status yolv_diag_reg_pattern_test(yolv_hw *hw, uint32_t offset, uint32_t mask);
yolv_status yolv_diag_reg_test(yolv_hw *hw);
yolv_status yolv_diag_eeprom_test(yolv_hw *hw);
yolv_status yolv_diag_null_test(yolv_hw *hw);
uint32_t yolv_internally_validate_ptype_table(void);
// The table has kYolvPtypeRows = 256 rows, so a packet type held in 8 bits stays within it; a
// wider value needs a range check first.
const uint32_t *yolv_ptype_table(void);
// Takes no hardware structure: the verdict rests on the six address bytes alone, so it can be used
// before the controller is set up.
yolv_status yolv_validate_mac_addr(const uint8_t *address);
uint32_t yolv_get_port_field(yolv_hw *hw);
// The field is 4 bits wide, so its range is 0 to 15. It sits in bits 15-12 of the per-port
// registers, where 0xA is stored as 0xA000; bits 1-0 of the same register hold the port number and
// have to survive the write. There are 30 such registers, from 0x88100 to 0x88174.
void yolv_set_port_field(yolv_hw *hw, uint32_t field);
