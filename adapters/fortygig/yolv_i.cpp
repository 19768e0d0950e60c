// The 40-gigabit module: device check, adapter initialisation and release,
// the slot filler and the small operations of the slots.
#include "adapters/fortygig/yolv_i.h"
#include "adapters/fortygig/yolv_iwarp.h"
#include "adapters/fortygig/yolv_link.h"
#include "adapters/fortygig/yolv_mac.h"
#include "adapters/fortygig/yolv_ops.h"
#include "adapters/fortygig/yolv_queue.h"
#include "adapters/fortygig/yolv_stats.h"
#include "adapters/fortygig/yolv_time.h"
#include "adapters/fortygig/yolv_txrx.h"
#include "adapters/fortygig/yolv_vf.h"
#include "adapters/fortygig/shared/yolv_hmc.h"

#include <stdio.h>
#include <string.h>

#include "adapters/fortygig/module5.h"
#include "adapters/fortygig/shared/yolv_aq_cmd.h"
#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "src/devicegen_i.h"
#include "src/hwbus_i.h"
#include "src/zylflash_ops.h"
#include "src/zylpci.h"

// Passed with __LINE__ to each allocation and free in this module, so a report from the memory
// layer can name the place.
static const char kSource[] = "..\\adapters\\module5\\yolv_i";

// The limit constant is the last offset that belongs to the register set, so the length to map is
// one more. Mapping, unmapping and the bounds check in InWindow share this value and must keep
// agreeing.
constexpr uint32_t kRegisterWindowLength = kYolvRegisterLimit + 1;
// Used as the mapped length, as the size the slot reports and as the bound of the indexed
// accessors. Changing it moves all three together.
constexpr uint32_t kMsixWindowLength = 0x8000;
// The MSI-X table's BAR register. The device record skips a register that
// reads 0, so its second memory entry may be a later BAR.
constexpr uint32_t kMsixBar = 3;
// Ring length for both directions when the open itself brings up the admin queue;
// _ZylYolvInitializeAdminQueue can later rebuild the queue with another length.
constexpr uint16_t kAdminEntries = 32;
constexpr uint16_t kAdminBufferSize = 4096;
// First guess for a capability listing. DiscoverCapabilities replaces the buffer if the firmware
// asks for another size.
constexpr uint16_t kCapabilityBufferSize = 0x600;
constexpr uint16_t kSwitchConfigSize = 512;
constexpr uint32_t kAltRamWords = 2048;

ZYL_STATUS ZylYolvStatus(uint32_t code, const char *text) { return ZylMakeStatus(kZylSeverityError, kZylModuleLayer, code, text); }
ZYL_STATUS ZylYolvStatusAdminQueueFailed(void) {
  return ZylStatus(kZylWordAdminQueueFailed);
}
static ZYL_STATUS StatusInitFailed(void) { return ZylStatus(kZylWordAdapterInitFailed); }

// ------------------------------------------------------------ device check
static uint16_t Header16(const uint8_t *config, uint32_t at) { return (uint16_t)(config[at] | config[at + 1] << 8); }

// Classifies a device from its PCI configuration bytes alone. A zeroed yolv_hw on the stack
// carries the IDs into the shared code's own classification, so no BAR has to be mapped and no
// adapter has to exist yet. The pointer is not checked here; _ZylYolvIsDeviceSupported does that
// for its callers. Types other than PF and VF come back as kZylYolvLayerNone.
ZylYolvLayerMacType _ZylYolvGetMacTypeFromPci(const uint8_t *config) {
  yolv_hw hw;
  memset(&hw, 0, sizeof(hw));
  hw.vendor_id = Header16(config, kZylPciVendorId);
  hw.device_id = Header16(config, kZylPciDeviceId);
  hw.revision = config[kZylPciRevisionId];
  hw.subsystem_vendor_id = Header16(config, kZylPciSubsystemVendorId);
  hw.subsystem_device_id = Header16(config, kZylPciSubsystemId);
  if (yolv_set_mac_type(&hw) != kYolvSuccess) return kZylYolvLayerNone;
  if (hw.mac_type == kYolvMacPf) return kZylYolvLayerPf;
  if (hw.mac_type == kYolvMacVf) return kZylYolvLayerVf;
  return kZylYolvLayerNone;
}

// Accepts physical and virtual functions alike. The later open is narrower: yolv_init_shared_code
// turns down everything but a PF.
bool _ZylYolvIsDeviceSupported(const uint8_t *config) {
  return config != nullptr && _ZylYolvGetMacTypeFromPci(config) != kZylYolvLayerNone;
}

// ------------------------------------------------------------ small operations
int32_t _ZylYolvGetAdapterModule(ZYL_ADAPTER *) { return 5; }

// The physical address is optional and the mapped one is the return value. Since UnmapWindows
// zeroes RegisterBase, a result of 0 means that no window is mapped.
uint64_t _ZylYolvGetRegisterWindow(ZYL_ADAPTER *adapter, uint64_t *physical) {
  if (physical != nullptr) *physical = adapter->RegisterPhysical;
  return adapter->RegisterBase;
}

static ZYL_STATUS InvalidMacRegister(void) {
  return ZylStatus(kZylWordInvalidMacRegister);
}

// A mapped access must lie wholly inside the window the module mapped.
static bool InWindow(uint32_t offset) { return (uint64_t)offset + sizeof(uint32_t) <= kRegisterWindowLength; }

// Checks the pointer before the offset, and leaves *value untouched on either failure.
ZYL_STATUS _ZylYolvReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  if (!InWindow(offset)) return InvalidMacRegister();
  *value = ZylReadAdapterMemory32(adapter, adapter->RegisterBase + offset);
  return 0;
}

ZYL_STATUS _ZylYolvWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  if (!InWindow(offset)) return InvalidMacRegister();
  ZylWriteAdapterMemory32(adapter, adapter->RegisterBase + offset, value);
  return 0;
}

// Answers the constant length whether or not the MSI-X window was mapped; the two accessors below
// are what report a missing window.
static uint32_t _ZylYolvGetSecondaryWindowSize(ZYL_ADAPTER *) { return kMsixWindowLength; }

static ZYL_STATUS FeatureNotEnabled(void) {
  return ZylStatus(kZylWordFeatureNotEnabled);
}

// Takes an index of 32-bit words, not a byte offset. A SecondaryBase of 0 means the open found no
// MSI-X BAR or could not map it, and that is reported as a feature that is not enabled rather than
// as a bad parameter.
static ZYL_STATUS _ZylYolvReadSecondaryWindow32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t *value) {
  if (adapter->SecondaryBase == 0) return FeatureNotEnabled();
  if (value == nullptr) return kZylInvalidParameter;
  // Widening before the multiplication keeps a large index from wrapping: 0x40000000 * 4 would be
  // 0 in 32 bits. The highest index accepted is 8191, at byte offset 0x7FFC, whose four bytes end
  // exactly at the window's end.
  if ((uint64_t)index * 4 >= kMsixWindowLength) return kZylInvalidParameter;
  *value = ZylReadAdapterMemory32(adapter, adapter->SecondaryBase + 4ull * index);
  return 0;
}

static ZYL_STATUS _ZylYolvWriteSecondaryWindow32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t value) {
  if (adapter->SecondaryBase == 0) return FeatureNotEnabled();
  if ((uint64_t)index * 4 >= kMsixWindowLength) return kZylInvalidParameter;
  ZylWriteAdapterMemory32(adapter, adapter->SecondaryBase + 4ull * index, value);
  return 0;
}

// The caller's text buffer: the layer's firmware-version record.
ZYL_STATUS _ZylYolvGetFirmwareVersion(ZYL_ADAPTER *adapter, void *text) {
  // The size of the caller's buffer is not passed in: it must hold kZylFirmwareVersionBytes, the
  // bound given to snprintf below.
  if (text == nullptr) return kZylInvalidParameter;
  yolv_hw *hw = ZylYolvHw(adapter);
  uint16_t fw_major = 0, fw_minor = 0, api_major = 0, api_minor = 0;
  char *out = static_cast<char *>(text);
  if (yolv_aq_get_firmware_version(hw, &fw_major, &fw_minor, &api_major, &api_minor, nullptr) != kYolvSuccess) {
    // Leaves an empty string behind, so a caller that prints the text despite the error status
    // does not read stale bytes.
    out[0] = 0;
    ZylMaskedDebugPrint(kYolvDebugInit, "Failed to fetch firmware version\n");
    return ZylYolvStatusAdminQueueFailed();
  }
  // The numbers are decimal and unpadded: firmware 4.2 with interface 1.1 becomes "FW:4.2
  // API:1.1". A longer text is cut at the bound and still terminated.
  snprintf(out, kZylFirmwareVersionBytes, "FW:%d.%d API:%d.%d", fw_major, fw_minor, api_major, api_minor);
  return 0;
}

// Returns the identifier held in the hw record and does not ask the device. After the open has
// zeroed that record the answer is 0 until link code stores a value.
ZYL_STATUS _ZylYolvGetPhyId(ZYL_ADAPTER *adapter, uint32_t *id) {
  if (id == nullptr) return kZylInvalidParameter;
  *id = ZylYolvHw(adapter)->link.phy_id;
  return 0;
}

static ZYL_STATUS _ZylYolvGetAltRamSize(ZYL_ADAPTER *, uint32_t *size) {
  if (size == nullptr) return kZylInvalidParameter;
  *size = kAltRamWords;
  return 0;
}

static ZYL_STATUS AltRamFailed(bool read) {
  return read ? ZylStatus(kZylWordAltRamReadFailed) : ZylStatus(kZylWordAltRamWriteFailed);
}

// Single-word access through the direct admin command, which has room for two addresses;
// kYolvAlternateNoAddress marks the second as unused. Like the other alternate RAM operations it
// goes through the admin queue, not through a mapped register.
static ZYL_STATUS ReadAltRam32(ZYL_ADAPTER *adapter, uint32_t address, uint32_t *value) {
  if (yolv_aq_alternate_read(ZylYolvHw(adapter), address, kYolvAlternateNoAddress, value, nullptr) == kYolvSuccess)
    return 0;
  ZylMaskedDebugPrint(0x800000, "_ZylYolvReadAltRam32: read failed at address: %x", address);
  return AltRamFailed(true);
}

static ZYL_STATUS WriteAltRam32(ZYL_ADAPTER *adapter, uint32_t address, uint32_t value) {
  if (yolv_aq_alternate_write(ZylYolvHw(adapter), address, value, kYolvAlternateNoAddress, 0) == kYolvSuccess) return 0;
  ZylMaskedDebugPrint(0x800000, "_ZylYolvWriteAltRam32: read failed at address: %x", address);
  return AltRamFailed(false);
}

// Block variant: the data travels through a buffer attached to the admin command instead of inside
// the descriptor, which is why it takes a count.
static ZYL_STATUS ReadAltRam(ZYL_ADAPTER *adapter, uint32_t address, uint32_t count, void *buffer) {
  if (yolv_aq_alternate_read_indirect(ZylYolvHw(adapter), address, count, buffer) == kYolvSuccess) return 0;
  ZylMaskedDebugPrint(0x800000, "_ZylYolvReadAltRam: read failed at address: %x", address);
  return AltRamFailed(true);
}

static ZYL_STATUS WriteAltRam(ZYL_ADAPTER *adapter, uint32_t address, uint32_t count, void *buffer) {
  if (yolv_aq_alternate_write_indirect(ZylYolvHw(adapter), address, count, buffer) == kYolvSuccess) return 0;
  ZylMaskedDebugPrint(0x800000, "_ZylYolvWriteAltRam: read failed at address: %x", address);
  return AltRamFailed(true);
}

// The false argument selects the read direction of a command that serves both. The address comes
// from the firmware by way of the admin queue, unlike the slot that reads it from the EEPROM
// image.
static ZYL_STATUS ReadAdapterMacAddress(ZYL_ADAPTER *adapter, uint8_t *address) {
  if (address == nullptr) return kZylInvalidParameter;
  if (yolv_aq_mac_address_read_write(ZylYolvHw(adapter), false, address, nullptr) == kYolvSuccess) return 0;
  return ZylStatus(kZylWordHardwareFailure);
}

// Takes the function number from bits 13 to 15 of the packed bus location, so the result is 0 to
// 7. A packed value of 0x4000 gives 2. If the location cannot be had the result is -1, which
// callers must tell apart from function 0.
int32_t _ZylYolvGetPfNumber(ZYL_ADAPTER *adapter) {
  ZylDeviceLocation location;
  if (ZylGetAdapterLocation(adapter, &location) != 0) return -1;
  return (int32_t)((location.Packed >> 13) & 7);
}

// ------------------------------------------------------------ admin queue slots
ZYL_STATUS _ZylYolvInitializeAdminQueue(ZYL_ADAPTER *adapter, uint32_t entries) {
  // Prepared up front because every refusal below returns the same status.
  ZYL_STATUS status = ZylStatus(kZylWordAdminQueueInitFailed);
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  yolv_hw *hw = &ai->hw;
  // A running queue is torn down only when another length is asked for. The call goes through the
  // layer, and its success is judged afterwards by aq_ready and not by its return value.
  if (ai->aq_ready == 1 && entries != hw->send_entries) ZylShutdownAdminQueue(adapter);
  // Reached with the queue still up in two cases: the length asked for equals the present one, or
  // the shutdown did not take effect. Both answer with the failure status and leave the running
  // queue alone.
  if (ai->aq_ready == 1) return status;
  // The ring length field and the head's position field hold no more.
  if (entries > kYolvAdminHeadMask + 1) return status;
  // Both rings get the same length. The fields are set before the setup call, which receives
  // nothing but hw; the range check above makes the narrowing to 16 bits lossless.
  hw->receive_entries = hw->send_entries = (uint16_t)entries;
  if (yolv_setup_admin_queue(hw) != kYolvSuccess) {
    ZylMaskedDebugPrint(kYolvDebugInit, "Failed to initialize Admin Queue\n");
    return status;
  }
  // Set only after the setup succeeded. The send, receive, shutdown and release paths all go by
  // this flag.
  ai->aq_ready = 1;
  return 0;
}

ZYL_STATUS _ZylYolvShutdownAdminQueue(ZYL_ADAPTER *adapter) {
  // Shutting down a queue that is not up is reported as an error, so a second call in a row fails
  // without touching the hardware.
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  if (ai->aq_ready != 1) return ZylYolvStatusAdminQueueFailed();
  yolv_shutdown_admin_queue(&ai->hw);
  ai->aq_ready = 0;
  return 0;
}

ZYL_STATUS _ZylYolvSendAdminQueueCommand(ZYL_ADAPTER *adapter, void *desc, uint32_t desc_size, void *buffer,
                                         uint32_t size, uint8_t asynchronous) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  yolv_hw *hw = &ai->hw;
  // Two things must agree before a command goes out: the software flag aq_ready and the enable bit
  // the hardware shows in this register. The second catches a queue that was disabled behind the
  // driver's back, for instance by a reset.
  uint32_t len = yolv_rd32(hw, yolv_send_len_register(hw));
  // The size must match exactly here, while the receive operation accepts a larger descriptor
  // buffer.
  if (desc == nullptr || desc_size != sizeof(yolv_admin_desc)) return kZylInvalidParameter;
  if (ai->aq_ready != 1 || (len & kYolvAdminLenEnable) == 0) return FeatureNotEnabled();
  yolv_admin_desc *d = static_cast<yolv_admin_desc *>(desc);
  yolv_admin_cmd_details details = {};
  // Only the value 1 selects the asynchronous path; any other value sends synchronously, with no
  // details record.
  if (asynchronous == 1) {
    details.asynchronous = details.postpone = 1;
    // Joins the two 32-bit cookie halves of the caller's descriptor, so the caller can match the
    // later completion to its command. A high half of 1 and a low half of 2 give 0x100000002. The
    // cast comes first because shifting a 32-bit value by 32 is undefined.
    details.cookie = (uint64_t)yolv_desc_get32(d, kYolvDescCookieHigh) << 32 | yolv_desc_get32(d, kYolvDescCookieLow);
  }
  // The transport takes a 16-bit size; a larger one is refused as too big.
  uint16_t size16 = size > 0xFFFF ? 0xFFFF : (uint16_t)size;
  yolv_status status = yolv_send_admin_command(hw, d, buffer, size16, asynchronous == 1 ? &details : nullptr);
  if (status == kYolvSuccess) return 0;
  ZylMaskedDebugPrint(kYolvDebugInit, "Failed to send Admin Queue command\n");
  // A timeout keeps its own status so that the caller can tell a silent firmware from a command
  // that was refused.
  if (status == kYolvErrWritebackTimeout)
    return ZylStatus(kZylWordAdminQueueTimeout);
  return ZylYolvStatusAdminQueueFailed();
}

ZYL_STATUS _ZylYolvCleanAdminQueue(ZYL_ADAPTER *adapter) {
  yolv_hw *hw = ZylYolvHw(adapter);
  // A ring with a count of 0 has not been set up, so there is nothing to reclaim and the call
  // still succeeds.
  if (hw->send_ring.count != 0) yolv_clean_send_ring(hw);
  return 0;
}

ZYL_STATUS _ZylYolvReceiveAdminQueueEvent(ZYL_ADAPTER *adapter, void *desc, uint32_t desc_size, void *buffer,
                                          uint32_t length, void *pending) {
  // Takes one event off the receive ring per call: checks that the hardware head has moved past
  // next_to_clean, copies descriptor and data out, re-arms the slot and hands it back through the
  // tail register. The caller repeats the call while *pending is above 0.
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  yolv_hw *hw = &ai->hw;
  if (ai->aq_ready != 1) return ZylYolvStatusAdminQueueFailed();
  if (desc == nullptr || desc_size < sizeof(yolv_admin_desc)) return kZylInvalidParameter;
  yolv_admin_ring *ring = &hw->receive_ring;
  // The head is where the firmware will write next, so a head equal to next_to_clean means that
  // nothing new has arrived. A head outside the ring is treated the same way, because the
  // arithmetic below relies on head < count.
  uint16_t head = (uint16_t)(yolv_rd32(hw, ring->head_register) & kYolvAdminHeadMask);
  if (head == ring->next_to_clean || head >= ring->count) {
    ZylMaskedDebugPrint(kYolvDebugInit, "Receive Admin Queue empty\n");
    return ZylYolvStatusAdminQueueFailed();
  }
  uint16_t slot = ring->next_to_clean;
  yolv_admin_desc *d = &ring->desc[slot];
  // Copied before the error check and before the slot is re-armed, so the caller also gets the
  // descriptor of a failed event.
  memcpy(desc, d, sizeof(*d));
  ZYL_STATUS status = 0;
  // An error event sets the status but does not return early: its slot must still go back to the
  // firmware, or the ring would stall on it.
  if (yolv_desc_get16(d, kYolvDescFlags) & kYolvFlagError) {
    ZylMaskedDebugPrint(kYolvDebugInit, "Receive Admin Queue command error\n");
    status = ZylYolvStatusAdminQueueFailed();
  } else if (buffer != nullptr) {
    uint32_t n = yolv_desc_get16(d, kYolvDescDataLength);
    // The copy is the smallest of three lengths. With 6000 reported, a caller buffer of 5000 and
    // slots of 4096, 4096 bytes are copied. The caller still sees the reported length in the
    // copied descriptor.
    if (n > length) n = length;
    // The firmware's length is not trusted beyond the slot's buffer.
    if (n > hw->receive_buffer_size) n = hw->receive_buffer_size;
    memcpy(buffer, ring->buffers[slot].va, n);
  }
  // The event overwrote these fields, so the buffer's size and address are written again. This has
  // to happen before the tail write, after which the firmware may use the slot.
  yolv_desc_put16(d, kYolvDescDataLength, hw->receive_buffer_size);
  yolv_desc_put32(d, kYolvDescAddressHigh, (uint32_t)(ring->buffers[slot].pa >> 32));
  yolv_desc_put32(d, kYolvDescAddressLow, (uint32_t)ring->buffers[slot].pa);
  // Moving the tail to this slot returns it to the firmware. From here on neither the descriptor
  // nor its buffer may be read.
  yolv_wr32(hw, ring->tail_register, slot);
  if (++ring->next_to_clean == hw->receive_entries) ring->next_to_clean = 0;
  ring->next_to_use = head;
  // The caller's object must be a uint16_t. The count is the distance from the advanced
  // next_to_clean to the head, with one ring length added when the head has wrapped: in a ring of
  // 32, head 2 and next_to_clean 30 give 2 + 32 - 30 = 4.
  if (pending != nullptr)
    *static_cast<uint16_t *>(pending) =
        (uint16_t)(head + (head < ring->next_to_clean ? ring->count : 0) - ring->next_to_clean);
  return status;
}

// ------------------------------------------------------------ shared code bring-up
yolv_status yolv_init_shared_code(yolv_hw *hw) {
  yolv_debug(hw, kYolvDebugEntry, "Entering %s\n", "yolv_init_shared_code");
  // Marks the stored link data as outdated, so it is not taken for current before it has been
  // read.
  hw->link_stale = 1;
  yolv_set_mac_type(hw);
  // Virtual functions stop here too, with the one error code that Initialize treats as fatal.
  if (hw->mac_type != kYolvMacPf) return kYolvErrDeviceNotSupported;
  return yolv_init_nvm(hw);
}

// ------------------------------------------------------------ switch configuration
constexpr uint32_t kSwitchElementsAt = 16;
// A response is a 16-byte header followed by 16-byte elements, so element 2 starts at 16 + 2 * 16
// = 48.
constexpr uint32_t kSwitchElementSize = 16;
// Per-element size of the saved copy, larger than the 16 bytes on the wire. For one or more
// elements 32 * n is at least 16 + 16 * n, so the copy also takes in the header: 3 elements need
// 64 bytes and 96 are kept.
constexpr uint32_t kSwitchCopyElementSize = 32;

// Asks the firmware for the switch elements and keeps two results in the interface: a raw copy of
// the response, and the SEIDs (the switch's element identifiers) that other operations address.
// The admin queue must be up. If the request fails, the earlier copy and SEIDs stay as they were.
ZYL_STATUS _ZylYolvGetSwitchConfiguration(ZYL_ADAPTER *adapter) {
  static const char kName[] = "_ZylYolvGetSwitchConfiguration";
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  yolv_hw *hw = &ai->hw;
  uint8_t response[kSwitchConfigSize];
  // Cleared first, so that parts the firmware does not fill read as zero when the elements are
  // walked or copied.
  memset(response, 0, sizeof response);
  yolv_status status = yolv_aq_get_switch_config(hw, response, sizeof response, nullptr);
  if (status != kYolvSuccess) {
    ZylMaskedDebugPrint(kYolvDebugInit, "%s: get switch config failed %d aq_err=%x\n", kName, status,
                        hw->last_send_error);
    return ZylYolvStatusAdminQueueFailed();
  }
  // The header's first word counts the elements in this response and bounds the walk; the second
  // is only printed.
  uint16_t reported = Header16(response, 0), total = Header16(response, 2);
  ZylMaskedDebugPrint(kYolvDebugInit, "%s: header: %d reported %d total\n", kName, reported, total);
  // Drops the copy of an earlier call, and the pointer is cleared at once so that an empty
  // response or a failed allocation leaves no dangling pointer.
  ZylFreeMemory(ai->switch_config, kSource, __LINE__);
  ai->switch_config = nullptr;
  if (reported != 0) {
    uint32_t bytes = (uint32_t)reported * kSwitchCopyElementSize;
    // Keeps memcpy inside the response: a reported count above 16 would ask for more than 512
    // bytes.
    if (bytes > sizeof response) bytes = sizeof response;
    ai->switch_config = ZylAllocateMemory(bytes, kSource, __LINE__);
    // The copy is optional. Without memory for it the SEIDs are still taken from the response on
    // the stack.
    if (ai->switch_config != nullptr) memcpy(ai->switch_config, response, bytes);
  }
  // Only the elements the response buffer holds.
  uint32_t count = reported;
  // At most (512 - 16) / 16 = 31 elements fit, whatever count the firmware reports.
  if (count > (sizeof response - kSwitchElementsAt) / kSwitchElementSize)
    count = (sizeof response - kSwitchElementsAt) / kSwitchElementSize;
  ZYL_STATUS result = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *e = response + kSwitchElementsAt + i * kSwitchElementSize;
    uint8_t type = e[0];
    uint16_t seid = Header16(e, 2), uplink = Header16(e, 4), downlink = Header16(e, 6);
    ZylMaskedDebugPrint(kYolvDebugInit, "%s type=%d seid=%d uplink=%d downlink=%d\n", kName, type, seid, uplink,
                        downlink);
    switch (type) {
      case 1:
        ai->mac_seid = seid;
        break;
      case 2:
        ai->pf_seid = seid;
        // The PF element's uplink gives a first value for the main VSI. An element of type 19
        // names the VSI directly, and whichever comes later in the list decides.
        ai->main_vsi_seid = uplink;
        ZylMaskedDebugPrint(kYolvDebugInit, "%s pf_seid=%d main_vsi_seid=%d\n", kName, seid, uplink);
        break;
      // Known types that carry nothing this module stores. They are listed so that they do not
      // reach the message for unknown types.
      case 3: case 4: case 6: case 16: case 18:
        break;
      case 19:
        ai->main_vsi_seid = seid;
        // The element ID is the input of the query that follows: it selects the VSI whose
        // parameters are read into the same context.
        ai->vsi_context.element_id = seid;
        status = yolv_aq_read_vsi_parameters(hw, &ai->vsi_context);
        if (status != kYolvSuccess) {
          ZylMaskedDebugPrint(kYolvDebugInit, "%s: get switch config failed %d aq_err=%x\n", kName, status,
                              hw->last_send_error);
          // The failure is remembered but the walk goes on, so the SEIDs of later elements are
          // still recorded.
          result = ZylYolvStatusAdminQueueFailed();
        }
        break;
      default:
        ZylMaskedDebugPrint(kYolvDebugInit, "%s unknown element type=%d seid=%d\n", kName, type, seid);
        break;
    }
  }
  return result;
}

// Lists one kind of capabilities, retrying once with the size the firmware
// asks for.
static void DiscoverCapabilities(yolv_hw *hw, yolv_host_block *buffer, uint16_t opcode, const char *failure) {
  // Two listings share one buffer, so the second call can arrive without memory if the first
  // attempt could not allocate it. It then does nothing.
  if (buffer->ptr == nullptr) return;
  uint16_t needed = 0;
  if (yolv_aq_discover_capabilities(hw, buffer->ptr, (uint16_t)buffer->size, &needed, opcode, nullptr) ==
      kYolvSuccess)
    return;
  // The old memory goes before the new allocation because both use the same block record. The
  // caller frees whatever the record holds at the end.
  yolv_free_virtual_memory(hw, &buffer->ptr);
  // A needed size of 0 means the firmware asked for no other size, so a retry would fail the same
  // way. Failure here is only logged; the open goes on without these capabilities.
  if (needed == 0 || yolv_alloc_virtual_memory(hw, buffer, needed) != kYolvSuccess ||
      yolv_aq_discover_capabilities(hw, buffer->ptr, (uint16_t)buffer->size, &needed, opcode, nullptr) !=
          kYolvSuccess)
    ZylMaskedDebugPrint(kYolvDebugInit, "%s", failure);
}

// ------------------------------------------------------------ initialisation
static bool SetUpQueues(ZYL_ADAPTER *adapter) {
  // Determines how many queues the function owns, allocates a zeroed record for each, then enables
  // queues and filters in the hardware. False is returned only for missing memory. The arrays then
  // stay in the interface, where FreeInterface finds them.
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  yolv_hw *hw = &ai->hw;
  uint32_t qalloc = yolv_rd32(hw, kYolvPflanQalloc);
  ZylMaskedDebugPrint(kYolvDebugInit, "Read YOLV_PFLAN_QALLOC 0x%x\n", qalloc);
  ai->first_queue = qalloc & kYolvQallocFirstMask;
  // The transmit count decides for both directions: if it is 0, the receive count from the
  // capabilities is passed over as well.
  if (hw->func_caps.num_tx_qp != 0) {
    ai->tx_queue_count = hw->func_caps.num_tx_qp;
    ai->rx_queue_count = hw->func_caps.num_rx_qp;
  } else {
    uint32_t last = (qalloc >> kYolvQallocLastShift) & kYolvQallocLastMask;
    // Both ends of the range are included: first 16 and last 31 give 16 queues. The comparison
    // keeps a last below first from wrapping to a huge count and yields 0.
    uint32_t count = last >= ai->first_queue ? last - ai->first_queue + 1 : 0;
    ai->tx_queue_count = ai->rx_queue_count = count;
  }
  ZylMaskedDebugPrint(kYolvDebugInit, "Queue Counts: Tx = %d, Rx = %d\n", ai->tx_queue_count, ai->rx_queue_count);
  // A count of 0 leaves its pointer unset here and is no error, which is why the check below looks
  // at count and pointer together.
  if (ai->tx_queue_count != 0)
    ai->tx_queues = static_cast<ZylYolvQueue *>(
        ZylAllocateMemory(ai->tx_queue_count * (uint32_t)sizeof(ZylYolvQueue), kSource, __LINE__));
  if (ai->rx_queue_count != 0)
    ai->rx_queues = static_cast<ZylYolvQueue *>(
        ZylAllocateMemory(ai->rx_queue_count * (uint32_t)sizeof(ZylYolvQueue), kSource, __LINE__));
  // Without its queue arrays the adapter could not start: fail the open
  // here rather than run on with counts that promise queues.
  if ((ai->tx_queue_count != 0 && ai->tx_queues == nullptr) || (ai->rx_queue_count != 0 && ai->rx_queues == nullptr)) {
    ZylMaskedDebugPrint(kYolvDebugInit, "Failed to allocate the queue arrays\n");
    return false;
  }
  // Zeroed so that every queue starts out without descriptor memory or positions of its own.
  if (ai->tx_queues != nullptr) memset(ai->tx_queues, 0, ai->tx_queue_count * sizeof(ZylYolvQueue));
  if (ai->rx_queues != nullptr) memset(ai->rx_queues, 0, ai->rx_queue_count * sizeof(ZylYolvQueue));
  yolv_wr32(hw, kYolvQueueEnable, kYolvQueueEnableOn);
  memset(&ai->filter_control, 0, sizeof(ai->filter_control));
  ai->filter_control.enable_18 = ai->filter_control.enable_19 = 1;
  // A refusal is logged and tolerated; the adapter still opens.
  if (yolv_set_filter_control(hw, &ai->filter_control) != kYolvSuccess)
    ZylMaskedDebugPrint(kYolvDebugInit, "Error setting up filter control\n");
  return true;
}

// The windows the open mapped: registers, MSI-X table, flash.
static void UnmapWindows(ZYL_ADAPTER *adapter) {
  // Each window is recognised by its nonzero base, which is cleared after unmapping. The function
  // can therefore run after a partial open and more than once.
  if (adapter->RegisterBase != 0) {
    ZylMaskedDebugPrint(kYolvDebugRelease, "Unmapping register set\n");
    ZylUnmapPhysicalMemory(adapter->RegisterBase, adapter->RegisterPhysical, kRegisterWindowLength);
    adapter->RegisterBase = 0;
  }
  if (adapter->SecondaryBase != 0) {
    ZylMaskedDebugPrint(kYolvDebugRelease, "Unmapping Msi-x BAR\n");
    ZylUnmapPhysicalMemory(adapter->SecondaryBase, adapter->SecondaryPhysical, kMsixWindowLength);
    adapter->SecondaryBase = 0;
  }
  if (adapter->FlashInfo.Mapped != 0) {
    ZylMaskedDebugPrint(kYolvDebugRelease, "Unmapping flash BAR\n");
    // The length is the stored flash size, so FlashInfo must still be as the mapping left it.
    ZylUnmapPhysicalMemory(adapter->FlashInfo.Mapped, adapter->FlashInfo.Physical, adapter->FlashInfo.FlashSize);
    adapter->FlashInfo.Mapped = 0;
  }
}

static void FreeInterface(ZYL_ADAPTER *adapter) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  // Nothing was allocated or it has already been freed. Clearing ModuleHardware at the end is what
  // makes a repeated call end here.
  if (ai == nullptr) return;
  ZylFreeMemory(ai->tx_queues, kSource, __LINE__);
  ZylFreeMemory(ai->rx_queues, kSource, __LINE__);
  ZylFreeMemory(ai->switch_config, kSource, __LINE__);
  // The interface goes last, since the pointers to the other three blocks live inside it.
  ZylFreeMemory(ai, kSource, __LINE__);
  adapter->ModuleHardware = nullptr;
}

// Brings the adapter up in an order where each step needs the one before: map the registers, fill
// the slots, prepare hw, start the admin queue, ask for capabilities, then size the queues. It
// returns at the first fatal error without undoing anything; _ZylYolvInitializeAdapter cleans up.
static ZYL_STATUS Initialize(ZYL_ADAPTER *adapter, ZylYolvAdapterInterface *ai, ZylDeviceLocation location,
                             ZYL_DEVICE *device, uint32_t flags) {
  if (flags & kZylYolvInitRefused) return kZylInvalidParameter;
  if (flags & kZylYolvInitPciCommand) ZylSetPciCommandRegister(&location, 1);
  if (flags & kZylYolvInitTools) {
    flags |= kZylYolvInitTools;
    adapter->InitFlags = flags;
  }
  adapter->MacType = kZylYolvLayerPf;

  // The device record skips a BAR the firmware left unassigned, and would
  // give the MSI-X BAR as the first memory BAR: that is no register set.
  uint64_t bar = ZylGetRegisterBarAddress(&location, device);
  if (bar == 0) return StatusInitFailed();
  adapter->RegisterPhysical = bar;
  // A window that is already mapped is reused. It still counts as this open's window: a later
  // failure unmaps it as well.
  if (adapter->RegisterBase == 0) {
    uint32_t length = kRegisterWindowLength;
    uint64_t va = 0;
    if (ZylMapPhysicalMemory(&va, bar, &length) != 0) return StatusInitFailed();
    adapter->RegisterBase = va;
  }
  uint64_t msix = ZylGetMemoryBarAddress(&location, device, kMsixBar);
  adapter->SecondaryPhysical = msix;
  // The MSI-X window is optional. Without an address or a mapping the base stays unset and the
  // open goes on; the secondary window slots then answer that the feature is not enabled.
  if (msix != 0 && adapter->SecondaryBase == 0) {
    uint32_t length = kMsixWindowLength;
    uint64_t va = 0;
    if (ZylMapPhysicalMemory(&va, msix, &length) == 0) adapter->SecondaryBase = va;
  }

  // Must follow the register mapping, because the filler reads a register to pick the slots for
  // blank flash. It must not depend on hw, which is cleared just below.
  _ZylYolvSetupFunctionTable(adapter, flags);
  ZylYolvFillVfTable(adapter);

  yolv_hw *hw = &ai->hw;
  // Discards everything hw held before, so fields that must survive the open have to be set after
  // this line.
  memset(hw, 0, sizeof(*hw));
  ai->pf_number = _ZylYolvGetPfNumber(adapter);
  hw->pf_id = (uint8_t)ai->pf_number;
  hw->regs = reinterpret_cast<uint8_t *>(adapter->RegisterBase);
  hw->adapter = adapter;
  // The adapter opens in the stopped state; otherwise ZylYolvStartAdapter would return at once
  // without doing its work.
  hw->stopped = 1;
  hw->device_id = adapter->DeviceId;
  hw->vendor_id = adapter->VendorId;
  hw->subsystem_device_id = adapter->SubsystemId;
  hw->subsystem_vendor_id = adapter->SubsystemVendorId;
  hw->revision = adapter->RevisionId;
  hw->bus_device = ZylLocationDevice(&location);
  hw->bus_function = ZylLocationFunction(&location);
  hw->link_stale = 1;
  hw->debug_mask = 0xFFFFFFFFu;

  // True when no flag other than the tools ones is set, including flags of 0. Such an open uses
  // the separate tools admin queue registers, so it can run beside a driver that owns the normal
  // queue.
  if ((flags & ~kZylYolvInitTools) == 0) {
    hw->tools_registers = 1;
    // An enabled length register means someone already runs the tools queue. Setting it up again
    // would pull the rings from under that user, so the open is refused.
    if (yolv_rd32(hw, kYolvAdminToolsRegisters.send_len) & kYolvAdminLenEnable) {
      ZylMaskedDebugPrint(kYolvDebugInit, "ERROR: Tools AQ is in use by other ZUPT instance\n");
      return StatusInitFailed();
    }
  }
  // Ring lengths and buffer sizes must be in place before yolv_setup_admin_queue runs further
  // down.
  hw->receive_entries = hw->send_entries = kAdminEntries;
  hw->receive_buffer_size = hw->send_buffer_size = kAdminBufferSize;
  ai->aq_ready = 0;

  // Only this error ends the open. Others, such as a failed NVM initialisation, let it continue,
  // so that a device with blank flash can still be opened and programmed.
  if (yolv_init_shared_code(hw) == kYolvErrDeviceNotSupported) {
    ZylMaskedDebugPrint(kYolvDebugInit, "Device not supported by SharedCode.\n");
    return StatusInitFailed();
  }
  ai->aq_usable = 1;
  // Records the same register bit that the slot filler read for itself, so the recorded mode and
  // the filled slots agree.
  ai->flash_mode = (yolv_rd32(hw, kYolvGlnvmFla) & kYolvFlaValidImage) ? kZylYolvFlashNormal : kZylYolvFlashBlank;

  if (flags & kZylYolvInitFlash) {
    // Cleared so that a Mapped value from earlier use is not taken for a mapping of this open.
    memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
    _ZylYolvSetFlashPhysicalAddress(adapter);
    if (adapter->FlashInfo.Physical != 0) {
      _ZylYolvSetupFlashBitBang(adapter);
      ZylMaskedDebugPrint(kYolvDebugInit, "Mapping the flash\n");
      _ZylYolvMapFlash(adapter);
    }
  }

  // With flags of 0 the queue is left alone here. A setup failure is not fatal either: aq_usable
  // drops to 0 and the open continues without capabilities or switch data.
  if (flags != 0 && ai->aq_ready == 0 && ai->aq_usable == 1) {
    if (yolv_setup_admin_queue(hw) != kYolvSuccess) {
      ai->aq_usable = 0;
      ZylMaskedDebugPrint(kYolvDebugInit, "ERROR: Failed to initialize Admin Queue\n");
    } else {
      ai->aq_ready = 1;
      // One buffer serves both listings and is freed here, whether it is still the first one or a
      // replacement of the size the firmware asked for.
      yolv_host_block caps = {};
      yolv_alloc_virtual_memory(hw, &caps, kCapabilityBufferSize);
      DiscoverCapabilities(hw, &caps, kYolvOpListFunctionCaps, "PF Capability discovery failed\n");
      DiscoverCapabilities(hw, &caps, kYolvOpListDeviceCaps, "Device Capability discovery failed\n");
      yolv_free_virtual_memory(hw, &caps.ptr);
      if (_ZylYolvGetSwitchConfiguration(adapter) != 0)
        ZylMaskedDebugPrint(kYolvDebugInit, "PHY Capability discovery failed\n");
    }
  }
  // Comes after the capability listing because SetUpQueues prefers the queue counts in func_caps
  // and falls back to the allocation register when the transmit count is 0.
  if (flags & kZylYolvInitHardware) {
    if (flags & kZylYolvInitConfigureHw) {
      ZylMaskedDebugPrint(kYolvDebugInit, "Configure HW and MFP\n");
      yolv_configure_hw(hw);
      yolv_init_mfp_altram(hw, 1);
    }
    if (!SetUpQueues(adapter)) return StatusInitFailed();
    _ZylYolvInitializeOffloadCapabilities(adapter);
    _ZylYolvApplyOffloadDefaults(adapter);
  }
  return 0;
}

ZYL_STATUS _ZylYolvInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                     uint32_t flags) {
  ZylMaskedDebugPrint(0x10200, "Entering _ZylYolvInitializeAdapter\n");
  // The handle is read, not created: *handle must already point to an adapter record. This
  // function allocates only the module's interface and attaches it to that record, which stays the
  // caller's on failure.
  if (handle == nullptr || device == nullptr) return kZylInvalidParameter;
  ZYL_ADAPTER *adapter = *handle;
  if (adapter == nullptr) return ZylStatusAdapterHandleInvalid();
  ZylYolvAdapterInterface *ai =
      static_cast<ZylYolvAdapterInterface *>(ZylAllocateMemory(sizeof(ZylYolvAdapterInterface), kSource, __LINE__));
  if (ai == nullptr) return ZylStatusAllocationFailed();
  // Attached before Initialize runs, because the functions it calls reach the interface through
  // the adapter.
  adapter->ModuleHardware = ai;
  ZYL_STATUS status = Initialize(adapter, ai, location, device, flags);
  if (status != 0) {
    // What the failed open set up goes again.
    if (ai->aq_ready) yolv_shutdown_admin_queue(&ai->hw);
    UnmapWindows(adapter);
    FreeInterface(adapter);
  }
  return status;
}

// ------------------------------------------------------------ life cycle
ZYL_STATUS ZylYolvStartAdapter(ZYL_ADAPTER *adapter) {
  // Allocates descriptor resources, builds the host memory cache, programs the queues and then
  // opens the station filters. Calling it on a started adapter does nothing and succeeds.
  yolv_hw *hw = ZylYolvHw(adapter);
  if (hw->stopped != 1) return 0;
  // Opened without the hardware flag, the adapter has no queues of its own to program, so starting
  // only changes the state.
  if ((adapter->InitFlags & kZylYolvInitHardware) == 0) {
    hw->stopped = 0;
    return 0;
  }
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  if (adapter->InitFlags & kZylYolvInitConfigureHw) yolv_configure_hw(hw);
  ZYL_STATUS status = ZylYolvAllocateTransmitResources(adapter, -1);
  if (status != 0) {
    ZylMaskedDebugPrint(0x800, "ZylYolvStartAdapter failed to allocate TX resources\n");
    return status;
  }
  status = ZylYolvAllocateReceiveResources(adapter, -1);
  if (status != 0) {
    ZylMaskedDebugPrint(0x800, "ZylYolvStartAdapter failed to allocate RX resources\n");
    return status;
  }
  // The cache is sized from the two queue counts and has to exist and be configured before the
  // queues are set up, because the hardware keeps each queue's context in it.
  if (yolv_init_lan_hmc(hw, ai->tx_queue_count, ai->rx_queue_count, 0, 0) != kYolvSuccess) {
    ZylMaskedDebugPrint(kYolvDebugInit, "Failed to initialize LAN HMC\n");
    return StatusInitFailed();
  }
  if (yolv_configure_lan_hmc(hw, kYolvHmcModelDirectOnly) != kYolvSuccess) {
    ZylMaskedDebugPrint(kYolvDebugInit, "Failed to configure LAN HMC\n");
    return StatusInitFailed();
  }
  ZylMaskedDebugPrint(0x800, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
  status = _ZylYolvSetupQueues(adapter);
  if (status != 0) {
    ZylMaskedDebugPrint(0x800, "ZylYolvStartAdapter setup TX and RX resources failed\n");
    return status;
  }
  // Filters are added last, when the rings are ready to take the packets they let in.
  _ZylYolvSetStationFilters(adapter, true);
  // Cleared only after every step above has succeeded, so after a failed start the adapter still
  // counts as stopped and a new start goes through all steps again.
  hw->stopped = 0;
  return 0;
}

ZYL_STATUS _ZylYolvStopAdapter(ZYL_ADAPTER *adapter) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  yolv_hw *hw = &ai->hw;
  // Filters go first so that no new packets are steered to queues about to be disabled. A failure
  // here is logged and does not hold up the stop.
  if (_ZylYolvSetStationFilters(adapter, false) != kYolvSuccess)
    ZylMaskedDebugPrint(kYolvDebugInit, "Failed to remove MAC/VLAN fillters\n");
  ZYL_STATUS status = 0;
  // Each direction to its own count: the firmware may report more receive
  // queues than transmit queues, or fewer (past them the receive registers
  // are another function's).
  for (uint32_t i = 0; i < ai->tx_queue_count || i < ai->rx_queue_count; ++i) {
    if (i < ai->rx_queue_count && _ZylYolvDisableQueue(adapter, i, 0) != 0)
      status = ZylStatus(kZylWordQueueDisableFailed);
    if (i < ai->tx_queue_count && _ZylYolvDisableQueue(adapter, i, 1) != 0)
      status = ZylStatus(kZylWordQueueDisableFailed);
  }
  // A queue still enabled goes on reading its context from the host memory
  // cache: the cache stays, and the adapter stays started.
  if (status != 0) return status;
  // Releasing the cache comes after all queues are off. A failure is returned, yet the adapter is
  // marked stopped, unlike the early return above.
  if ((adapter->InitFlags & kZylYolvInitHardware) && yolv_release_lan_hmc(hw) != kYolvSuccess) {
    ZylMaskedDebugPrint(kYolvDebugInit, "Failed to shutdown HMC\n");
    status = ZylStatus(kZylWordHardwareFailure);
  }
  hw->stopped = 1;
  return status;
}

ZYL_STATUS _ZylYolvReleaseAdapter(ZYL_ADAPTER *adapter) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  // No interface means the adapter was not opened or has already been released, so a repeated
  // release succeeds.
  if (ai == nullptr) return 0;
  // An engine whose bring-up stopped before its control queue pair still
  // holds its buffers and cache description: those go too.
  if (_ZylYolvProtocolEngineHeld(adapter)) _ZylYolvDestroyPeControlQueuePair(adapter);
  // The result is not used: the release goes on regardless, and queues that could not be disabled
  // show up again when their resources are freed below.
  _ZylYolvStopAdapter(adapter);
  if (ai->aq_ready == 1) {
    yolv_shutdown_admin_queue(&ai->hw);
    ai->aq_ready = 0;
  }
  ZylMaskedDebugPrint(kYolvDebugRelease, "Freeing tx/rx resources\n");
  // A queue that stays on keeps the memory it may still reach (its free
  // refuses it); the release answers so instead of success.
  ZYL_STATUS kept = 0;
  // Without queue records the per-queue free has nothing to walk, so the generic transmit buffers
  // are freed directly.
  if (ai->tx_queues != nullptr) kept = _ZylYolvFreeTransmitResources(adapter);
  else _ZylFreeTransmitBuffers(adapter);
  if (ai->rx_queues != nullptr) {
    ZYL_STATUS receive = _ZylYolvFreeReceiveResources(adapter);
    if (receive != 0) kept = receive;
  }
  // Waits until the stop, the admin queue shutdown and the resource frees are done, since those
  // steps still reach the registers through this mapping.
  UnmapWindows(adapter);
  ZylMaskedDebugPrint(kYolvDebugRelease, "Freeing Adapter Interface\n");
  FreeInterface(adapter);
  // Only a queue that could not be disabled is passed on, because its memory is still held. Any
  // other status from the frees becomes success.
  return kept == ZylStatus(kZylWordQueueDisableFailed) ? kept : 0;
}

// ------------------------------------------------------------ slot filler
void _ZylYolvSetupFunctionTable(ZYL_ADAPTER *adapter, uint32_t flags) {
  // Chooses the operations by three inputs: the flag bits for each feature group, the high flag
  // for write access, and whether the flash holds a valid image. Slots outside the chosen groups
  // are not cleared, so a second call with fewer flags leaves the earlier entries in place.
  bool high = (flags & kZylYolvInitHigh) != 0;
  // The filler runs before the access mode is recorded: the mode comes from
  // the register the recorded mode is taken from, so that the blank-mode
  // slots can be filled at all.
  bool blank = (ZylReadAdapterMemory32(adapter, adapter->RegisterBase + kYolvGlnvmFla) & kYolvFlaValidImage) == 0;
  ZylAdapterFunctionTable &ops = adapter->Operations;
  ops.SetFunctionTable = _ZylYolvSetupFunctionTable;
  ops.InitializeAdapter = _ZylYolvInitializeAdapter;
  ops.ReleaseAdapter = _ZylYolvReleaseAdapter;
  ops.StartAdapter = ZylYolvStartAdapter;
  ops.StopAdapter = _ZylYolvStopAdapter;
  ops.GetAdapterModule = _ZylYolvGetAdapterModule;
  ops.GetRegisterWindow = _ZylYolvGetRegisterWindow;
  ops.ReadMacRegister32 = _ZylYolvReadMacRegister32;
  ops.WriteMacRegister32 = _ZylYolvWriteMacRegister32;
  ops.GetFirmwareVersion = _ZylYolvGetFirmwareVersion;
  ops.GetSecondaryWindowSize = _ZylYolvGetSecondaryWindowSize;
  ops.ReadSecondaryWindow32 = _ZylYolvReadSecondaryWindow32;
  ops.WriteSecondaryWindow32 = _ZylYolvWriteSecondaryWindow32;
  ops.GetFlashAccessMode = _ZylYolvGetFlashAccessMode;
  ops.GetPhyId = _ZylYolvGetPhyId;
  ops.ReadAltRam32 = ReadAltRam32;
  ops.WriteAltRam32 = WriteAltRam32;
  ops.ReadAltRam = ReadAltRam;
  ops.WriteAltRam = WriteAltRam;
  ops.GetAltRamSize = _ZylYolvGetAltRamSize;
  ops.GetMsiCapability = _ZylGenericGetMsiCapability;
  ops.GetMsixCapability = _ZylGenericGetMsixCapability;
  ops.TransmitData = ZylYolvTransmitDataOnQueue;
  ops.AllocateTransmitResources = ZylYolvAllocateTransmitResourcesSlot;
  ops.AllocateReceiveResources = ZylYolvAllocateReceiveResourcesSlot;
  ops.FreeTransmitResources = _ZylYolvFreeTransmitResources;
  ops.FreeReceiveResources = _ZylYolvFreeReceiveResources;
  ops.FreeReceiveResourcesPerQueue = _ZylYolvFreeReceiveResourcesPerQueue;
  // Despite the slot's general name, this entry disables receive queues.
  ops.DisableQueue = ZylYolvDisableReceiveQueue;
  ops.IsQueueEnabled = ZylYolvIsQueueEnabled;
  ops.GetTransmitQueueInfo = ZylYolvGetTransmitQueueInfo;
  ops.GetReceiveQueueInfo = ZylYolvGetReceiveQueueInfo;
  ops.GetTransmitQueueInfoOnQueue = ZylYolvGetTransmitQueueInfoOnQueue;
  ops.GetReceiveQueueInfoOnQueue = ZylYolvGetReceiveQueueInfoOnQueue;
  ops.SetCurrentTransmitQueue = ZylYolvSetCurrentTransmitQueue;
  ops.SetCurrentReceiveQueue = ZylYolvSetCurrentReceiveQueue;
  ops.SetRxDescriptorType = ZylYolvSetRxDescriptorType;
  ops.GetRxDescriptorType = ZylYolvGetRxDescriptorType;
  ops.SetStoreBadPackets = ZylYolvSetStoreBadPackets;
  ops.SetResourceCalculationMethod = ZylYolvSetResourceCalculationMethod;
  ops.GetSupportedResourceCalculationMethods = ZylYolvGetSupportedResourceCalculationMethods;
  ops.GetStatistics = ZylYolvGetStatistics;
  ops.UpdateStatistics = ZylYolvUpdateStatistics;
  ops.ClearStatistics = ZylYolvClearStatistics;
  ops.ReadStatisticsCounters = ZylYolvReadStatisticsCounters;
  ops.TransmitDataAndDescriptor = ZylYolvTransmitDataAndDescriptorOnQueue;
  ops.ReceiveData = ZylYolvReceiveDataOnQueue;
  ops.ReceiveDataAndDescriptor = ZylYolvReceiveDataAndDescriptorOnQueue;
  ops.CheckCompletions = ZylYolvCheckCompletionsOnQueue;
  ops.GetTransmitResourceCount = _ZylGetTransmitResourceCountOnQueue;
  ops.GetTransmitDescriptorCountOnQueue = ZylYolvGetTransmitDescriptorCountOnQueue;
  ops.GetCurrentTransmitQueue = ZylYolvGetCurrentTransmitQueue;
  ops.GetCurrentReceiveQueue = ZylYolvGetCurrentReceiveQueue;
  ops.GetTransmitQueueCount = ZylYolvGetTransmitQueueCount;
  ops.GetReceiveQueueCount = ZylYolvGetReceiveQueueCount;
  // Runs in the middle of the filler: where it fills a slot that is also assigned below, the later
  // assignment wins.
  _ZylYolvSetupMoreSlots(adapter, flags);

  ops.SetPromiscuousMode = ZylYolvSetPromiscuousMode;
  ops.SetVlanTagging = ZylYolvSetVlanTagging;
  ops.SetVlanFilter = ZylYolvSetVlanFilter;
  ops.ResetLink = _ZylYolvResetLink;
  ops.GetLinkState = _ZylYolvGetLinkState;
  ops.GetLinkSettings = _ZylYolvGetLinkSettings;
  ops.CheckLinkStatusChange = _ZylYolvCheckLinkStatusChange;
  ops.GetMediaType = _ZylYolvGetMediaType;
  // Any flag at all brings in the admin queue slots, matching the condition under which Initialize
  // sets the queue up.
  if (flags != 0) {
    ops.InitializeAdminQueue = _ZylYolvInitializeAdminQueue;
    ops.ShutdownAdminQueue = _ZylYolvShutdownAdminQueue;
    ops.SendAdminQueueCommand = _ZylYolvSendAdminQueueCommand;
    // Reclaims finished entries of the send ring; it does not fetch events.
    ops.ProcessAdminQueueEvents = _ZylYolvCleanAdminQueue;
    // This slot holds the receive operation: its caller gets one firmware event back and sends
    // nothing.
    ops.SendAdminQueueCommandEx = _ZylYolvReceiveAdminQueueEvent;
  }
  if (flags & kZylYolvInitEeprom) {
    ops.GetEepromSize = _ZylYolvGetShadowRamSize;
    ops.ReadEeprom16 = _ZylYolvReadShadowRam16;
    ops.ReadEepromBuffer16 = _ZylYolvReadShadowRamBuffer16;
    ops.UpdateEepromChecksum = _ZylYolvUpdateShadowRamSwChecksum;
    ops.CalculateEepromChecksum = _ZylYolvCalculateShadowRamSwChecksum;
    ops.IsEepromWordAPointer = _ZylYolvIsShadowRamWordAPointer;
    ops.EvaluateManageabilityCrcs = _ZylYolvEvaluateShadowRamManageabilityCrcs;
    ops.ReadAdapterMacAddress = ReadAdapterMacAddress;
    // Below the Shadow RAM level these stay empty, and the layer answers
    // them as it does every other EEPROM call there.
    ops.ReadMacAddressFromEeprom = _ZylYolvReadMacAddressFromEeprom;
    ops.WriteMacAddressToEeprom = _ZylYolvWriteMacAddressToEeprom;
    ops.ReadPbaNumber = _ZylYolvReadPbaNumber;
    // Shadow RAM writes need the high flag, except on blank flash, where they are offered without
    // it so that a first image can be written.
    if (blank || high) {
      ops.WriteEeprom16 = _ZylYolvWriteShadowRam16;
      ops.WriteEepromImage = _ZylYolvWriteShadowRamImage;
      ops.WriteSharedEepromImage = _ZylYolvWriteSharedShadowRamImage;
      ops.WriteEepromImageToBuffer = _ZylYolvWriteShadowRamImageToBuffer;
    }
  }
  if (flags & kZylYolvInitFlash) {
    ops.ReadFlash32 = _ZylYolvReadFlash32;
    ops.ReadFlash16 = _ZylYolvReadFlash16;
    ops.ReadFlash8 = _ZylYolvReadFlash8;
    ops.ReadFlashImage = _ZylYolvReadFlashImage;
    ops.GetFlashSize = _ZylYolvGetFlashSize;
    ops.GetFlashId = _ZylYolvGetFlashId;
    ops.AcquireFlashOwnership = _ZylYolvAcquireFlashOwnership;
    ops.ReleaseFlashOwnership = _ZylYolvReleaseFlashOwnership;
    // Cleared explicitly, so an entry left by earlier code does not remain for a module that
    // provides no flash name.
    ops.GetFlashName = nullptr;
    ops.EnableFlashWrites = _ZylFlswEnableFlashWrites;
    ops.DisableFlashWrites = _ZylFlswDisableFlashWrites;
    ops.VerifyFlash = _ZylGenericVerifyFlash;
    // Module operations need a valid image, since they locate the modules inside it. With such an
    // image, erasing and writing also require the high flag.
    if (!blank) {
      ops.IsFlashModuleSupported = _ZylYolvIsFlashModuleSupported;
      ops.GetFlashModuleSize = _ZylYolvGetFlashModuleSize;
      ops.ReadFlashModule = _ZylYolvReadFlashModule;
      ops.GetModuleFromComboImage = _ZylYolvGetModuleFromComboImage;
      if (high) {
        ops.EraseFlashImage = _ZylYolvEraseFlashImage;
        ops.WriteFlashImage = _ZylYolvWriteFlashImage;
        ops.UpdateFlashModule = _ZylYolvUpdateFlashModule;
      }
    } else {
      // On blank flash the whole-image operations come without the high flag, and the direct 32-,
      // 16- and 8-bit writes are filled in this branch alone.
      ops.EraseFlashImage = _ZylYolvEraseFlashImage;
      ops.WriteFlashImage = _ZylYolvWriteFlashImage;
      ops.WriteFlash32 = _ZylYolvWriteFlash32;
      ops.WriteFlash16 = _ZylYolvWriteFlash16;
      ops.WriteFlash8 = _ZylYolvWriteFlash8;
    }
  }
}
