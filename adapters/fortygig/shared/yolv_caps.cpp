// Capability discovery (the firmware's lists of what the device and this
// function have) and the receive filter control register.
#include "adapters/fortygig/shared/yolv_aq_cmd.h"
#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_osdep.h"

// Asks the firmware which capabilities the device or this function has, and sets up the receive
// filter control register. Discovery sends a list command, then hands the returned elements to the
// parser, which files them in the device or the function record of the hardware structure. The
// filter half checks the requested sizes against capacity registers before it changes the control
// register. The two halves meet in that register's mode bit: the parser reads it to choose a table
// size, so a later mode change does not alter a size already recorded.
constexpr uint32_t kCountAt = 20;         // element count in the completed descriptor
constexpr uint32_t kDefaultSize0040 = 128;

// The opcode selects both the command sent and the record filled. On a failed send nothing is
// parsed, but the data length is still reported, so a caller can learn the size it needs and call
// again with a larger buffer.
yolv_status yolv_aq_discover_capabilities(yolv_hw *hw, void *buffer, uint16_t length, uint16_t *data_length,
                                          uint16_t opcode, const yolv_admin_cmd_details *details) {
  if (opcode != kYolvOpListFunctionCaps && opcode != kYolvOpListDeviceCaps) return kYolvErrParam;
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, opcode);
  yolv_attach_buffer(&d, length, false);
  yolv_status status = yolv_send_admin_command(hw, &d, buffer, length, details);
  // After a completion: the length used, or the length needed when the
  // buffer was too small.
  if (data_length != nullptr) *data_length = yolv_desc_get16(&d, kYolvDescDataLength);
  if (status == kYolvSuccess) {
    uint32_t count = yolv_desc_get32(&d, kCountAt);
    // Never more elements than the buffer holds.
    if (count > length / kYolvCapabilityElementSize) count = length / kYolvCapabilityElementSize;
    yolv_parse_capabilities(hw, buffer, count, opcode);
  }
  return status;
}

// Builds the value byte by byte, so neither the host's byte order nor the alignment of the element
// matters: bytes 78 56 34 12 give 0x12345678.
static uint32_t Le32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Only the number 1 raises a flag; any other number leaves it as it stood, so parsing a second
// list does not clear it.
static void SetFlag(uint8_t *flag, uint32_t number) {
  if (number == 1) *flag = 1;
}

void yolv_parse_capabilities(yolv_hw *hw, const void *elements, uint32_t count, uint16_t opcode) {
  yolv_hw_capabilities *caps;
  if (opcode == kYolvOpListDeviceCaps)
    caps = &hw->dev_caps;
  else if (opcode == kYolvOpListFunctionCaps)
    caps = &hw->func_caps;
  else
    return;
  const uint8_t *e = static_cast<const uint8_t *>(elements);
  for (uint32_t i = 0; i < count; ++i, e += kYolvCapabilityElementSize) {
    uint16_t id = (uint16_t)(e[kYolvCapElementId] | e[kYolvCapElementId + 1] << 8);
    uint32_t number = Le32(e + kYolvCapElementNumber), logical = Le32(e + kYolvCapElementLogical),
             physical = Le32(e + kYolvCapElementPhysical);
    switch (id) {
      case kYolvCap0001: caps->value_0001 = number; break;
      case kYolvCap0002: caps->value_0002 = number; break;
      case kYolvCap0003: caps->value_0003 = number; break;
      case kYolvCap0004: caps->value_0004 = number; break;
      case kYolvCap0005: caps->value_0005 = number; break;
      case kYolvCap0012: SetFlag(&caps->flag_0012, number); break;
      case kYolvCap0014: SetFlag(&caps->flag_0014, number); break;
      case kYolvCap0015: SetFlag(&caps->flag_0015, number); break;
      case kYolvCap0016: SetFlag(&caps->flag_0016, number); break;
      case kYolvCap0018:
        SetFlag(&caps->flag_0018, number);
        if (number == 1) {
          caps->logical_0018 = logical;
          caps->physical_0018 = physical;
        }
        break;
      case kYolvCap0021: SetFlag(&caps->flag_0021, number); break;
      case kYolvCap00F1: SetFlag(&caps->flag_00f1, number); break;
      case kYolvCap00F2: SetFlag(&caps->flag_00f2, number); break;
      case kYolvCap0046: SetFlag(&caps->flag_0046, number); break;
      case kYolvCap0051: SetFlag(&caps->flag_0051, number); break;
      case kYolvCap0045:
        caps->present_0045 = 1;
        caps->value_0045 = number;
        caps->logical_0045 = logical;
        break;
      case kYolvCapFilterTable:
        caps->present_0040 = 1;
        // Outside the filter mode the firmware's number is ignored: a reported 512 is recorded as
        // 128, and as 512 once the mode bit is set.
        caps->size_0040 = (yolv_rd32(hw, kYolvPfqfCtl0) & kYolvFilterMode) ? number : kDefaultSize0040;
        caps->logical_0040 = logical;
        break;
      case kYolvCapPortRegisters:
        // The physical id comes from the firmware and serves as an array index, so ids beyond the
        // slots are dropped.
        if (physical < kYolvCapFlagSlots) caps->flags_0061[physical] = 1;
        break;
      case kYolvCap0062:
        if (physical < kYolvCapFlagSlots) caps->flags_0062[physical] = 1;
        break;
      case kYolvCap0013:
        caps->value_0013 = number;
        caps->logical_0013 = logical;
        break;
      case kYolvCap0017: caps->value_0017 = number; break;
      case kYolvCapRxQueues:
        caps->num_rx_qp = number;
        // Receive and transmit elements write the same first-queue field, so the later element in
        // the list decides it.
        caps->base_queue = physical;
        break;
      case kYolvCapTxQueues:
        caps->num_tx_qp = number;
        caps->base_queue = physical;
        break;
      case kYolvCap0043: caps->value_0043 = number; break;
      case kYolvCap0044: caps->value_0044 = number; break;
      case kYolvCapPhyPort:
        if (number == 1) {
          caps->physical_0063 = physical;
          caps->logical_0063 = logical;
        }
        break;
      default:
        break;
    }
  }
  caps->parse_mark = 5;
}

// Each size is an exponent: size_a 2 and size_b 1 need (1024 << 2) + (512 << 1) = 5120 entries. An
// exponent out of range gives a parameter error, a sum above the capacity register a size error.
// The settings must not be null here; the setter checks that first.
yolv_status yolv_validate_filter_control(yolv_hw *hw, const yolv_filter_control_settings *s) {
  if (s->size_c > 5 || s->size_d > 3 || s->size_a > 10 || s->size_b > 9) return kYolvErrParam;
  uint32_t cd = (1024u << s->size_c) + (512u << s->size_d);
  if (cd > (yolv_rd32(hw, kYolvCapacityCd) & kYolvCapacityCdMask)) return kYolvErrSize;
  uint32_t ab = (1024u << s->size_a) + (512u << s->size_b);
  if (ab > (yolv_rd32(hw, kYolvCapacityAb) & kYolvCapacityAbMask)) return kYolvErrSize;
  return kYolvSuccess;
}

yolv_status yolv_set_filter_control(yolv_hw *hw, const yolv_filter_control_settings *s) {
  if (s == nullptr) return kYolvErrParam;
  yolv_status status = yolv_validate_filter_control(hw, s);
  if (status != kYolvSuccess) return status;
  uint32_t v = yolv_rd32(hw, kYolvPfqfCtl0);
  // The size fields and the mode bit are cleared first, because the new values are ORed in and old
  // bits would otherwise mix with them. The other bits keep the value read above.
  v &= ~(kYolvFilterSizeAMask << kYolvFilterSizeAShift | kYolvFilterSizeBMask << kYolvFilterSizeBShift |
         kYolvFilterSizeCMask << kYolvFilterSizeCShift | kYolvFilterSizeDMask << kYolvFilterSizeDShift |
         kYolvFilterMode);
  v |= s->size_a << kYolvFilterSizeAShift | s->size_b << kYolvFilterSizeBShift | s->size_c << kYolvFilterSizeCShift |
       s->size_d << kYolvFilterSizeDShift;
  if (s->mode == 1) v |= kYolvFilterMode;
  if (s->enable_17) v |= kYolvFilterEnable17;
  if (s->enable_18) v |= kYolvFilterEnable18;
  if (s->enable_19) v |= kYolvFilterEnable19;
  yolv_wr32(hw, kYolvPfqfCtl0, v);
  return kYolvSuccess;
}
