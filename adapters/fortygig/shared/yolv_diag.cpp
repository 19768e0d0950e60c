// Diagnostics of the 40-gigabit shared code: the register and NVM tests,
// the packet-type table's self-check, the MAC address check and the 4-bit
// field of this port's per-port registers.
#include "adapters/fortygig/shared/yolv_prototype.h"
#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_osdep.h"

namespace {

// A run of count registers starting at offset and lying stride bytes apart. Only the bits set in
// mask are compared while the patterns are being written.
struct RegisterRow {
  uint32_t offset, mask, count, stride;
};

// The row {0x38000, 0xFFF, 3, 0x80} covers 0x38000, 0x38080 and 0x38100. The row with offset 0
// ends the walk, so new rows go before it.
constexpr RegisterRow kRegisterRows[] = {
    {0x104000, 0xFFBF, 64, 4},  {0x38000, 0xFFF, 3, 0x80},   {0x30000, 0xFFF, 64, 4},
    {0x30800, 0xFFF, 64, 4},    {0x31000, 0xFFF, 64, 4},     {0x38400, 0xC, 1, 0},
    {0x38500, 0x1FFF, 1, 0},    {0x35000, 0x7FF, 511, 4},    {0x3C000, 0xFF, 1536, 4},
    {0x3A000, 0xFF, 1536, 4},   {0x38800, 0xF7F20000, 1, 0}, {0, 0, 0, 0},
};

// The values form complementary pairs, so each bit under the mask is checked both as 0 and as 1.
constexpr uint32_t kPatterns[] = {0x5A5A5A5A, 0xA5A5A5A5, 0x00000000, 0xFFFFFFFF};

constexpr uint16_t kControlWordMask = 0xC0, kControlWordValid = 0x40;

// The decoded packet types: bits 0-7 the type itself; the upper bits
// describe the packet for the rows that decode to one.
struct PtypeTable {
  uint32_t rows[kYolvPtypeRows];
};
constexpr uint32_t kPtypeMask = 0xFF;
// The rows the table describes beyond their type, in the order set.
constexpr struct {
  uint32_t row, entry;
} kDescribedPtypes[] = {
    {1, 0x00400101}, {2, 0x00540102}, {22, 0x00800B16}, {24, 0x00C40318}, {11, 0x0000010B},
};
constexpr PtypeTable MakePtypeTable() {
  PtypeTable t{};
  for (uint32_t i = 0; i < kYolvPtypeRows; ++i) t.rows[i] = i;
  // An entry's low byte must repeat its row number, as the self-check compares the two: row 22 is
  // 0x16, the low byte of 0x00800B16.
  for (const auto &d : kDescribedPtypes) t.rows[d.row] = d.entry;
  return t;
}
constexpr PtypeTable kPtypes = MakePtypeTable();

}  // namespace

const uint32_t *yolv_ptype_table(void) { return kPtypes.rows; }

// Needs a register that holds still during the test: the patterns are compared under the mask, but
// the restored value must match in full.
yolv_status yolv_diag_reg_pattern_test(yolv_hw *hw, uint32_t offset, uint32_t mask) {
  uint32_t found = yolv_rd32(hw, offset);
  for (uint32_t pattern : kPatterns) {
    yolv_wr32(hw, offset, pattern & mask);
    if ((yolv_rd32(hw, offset) & mask) != (pattern & mask)) return kYolvErrDiagnostic;
  }
  yolv_wr32(hw, offset, found);
  return yolv_rd32(hw, offset) == found ? kYolvSuccess : kYolvErrDiagnostic;
}

yolv_status yolv_diag_reg_test(yolv_hw *hw) {
  for (const RegisterRow *row = kRegisterRows; row->offset != 0; ++row)
    for (uint32_t j = 0; j < row->count; ++j) {
      yolv_status status = yolv_diag_reg_pattern_test(hw, row->offset + j * row->stride, row->mask);
      if (status != kYolvSuccess) return status;
    }
  return kYolvSuccess;
}

yolv_status yolv_diag_eeprom_test(yolv_hw *hw) {
  uint16_t word = 0;
  // The control word is checked first, so the checksum is not attempted on an NVM that cannot be
  // read or lacks the 01 in bits 7 and 6.
  if (yolv_read_nvm_word(hw, 0, &word) != kYolvSuccess || (word & kControlWordMask) != kControlWordValid)
    return kYolvErrDiagnostic;
  return yolv_validate_nvm_checksum(hw, nullptr);
}

yolv_status yolv_diag_null_test(yolv_hw *) { return kYolvSuccess; }

// Mismatches are only logged; the return value is the number of rows, not a verdict. The
// comparison sees just the low byte, so a row numbered above 255 could not match.
uint32_t yolv_internally_validate_ptype_table(void) {
  static const char kName[] = "yolv_internally_validate_ptype_table";
  yolv_debug(nullptr, kYolvDebugShared, "%s: internally_validate_ptype_table\n", kName);
  yolv_debug(nullptr, kYolvDebugShared, "%s: Table size:  0x%lx\n", kName, (unsigned long)kYolvPtypeRows);
  for (uint32_t i = 0; i < kYolvPtypeRows; ++i)
    if ((kPtypes.rows[i] & kPtypeMask) != i)
      yolv_debug(nullptr, kYolvDebugShared, "%s: Row 0x%X contains ptype 0x%X\n", kName, i,
                 kPtypes.rows[i] & kPtypeMask);
  return kYolvPtypeRows;
}

yolv_status yolv_validate_mac_addr(const uint8_t *address) {
  static const char kName[] = "yolv_validate_mac_addr";
  yolv_debug(nullptr, kYolvDebugEntry, "Entering %s\n", kName);
  if (address == nullptr) return kYolvErrBadMac;
  // Bit 0 of the first byte marks an Ethernet group address, so broadcast, which starts with 0xFF,
  // is turned down here too.
  if (address[0] & 1) {
    yolv_debug(nullptr, kYolvDebugShared, "%s: MAC address is multicast\n", kName);
    return kYolvErrBadMac;
  }
  for (int i = 0; i < 6; ++i)
    if (address[i] != 0) return kYolvSuccess;
  yolv_debug(nullptr, kYolvDebugShared, "%s: MAC address is all zeros\n", kName);
  return kYolvErrBadMac;
}

// Looks through the flagged slots for the first register whose port bits equal hw->port. A result
// of 0 can mean either that no slot matched or that the field itself is 0.
uint32_t yolv_get_port_field(yolv_hw *hw) {
  for (uint32_t i = 0; i < kYolvCapFlagSlots; ++i) {
    if (!hw->func_caps.flags_0061[i]) continue;
    uint32_t value = yolv_rd32(hw, kYolvPortRegisters + 4 * i);
    if ((value & kYolvPortRegisterPort) == hw->port) return (value >> kYolvPortFieldShift) & kYolvPortFieldMask;
  }
  return 0;
}

// Unlike the getter, this does not stop at the first match: each flagged slot that belongs to the
// port is updated.
void yolv_set_port_field(yolv_hw *hw, uint32_t field) {
  for (uint32_t i = 0; i < kYolvCapFlagSlots; ++i) {
    if (!hw->func_caps.flags_0061[i]) continue;
    uint32_t value = yolv_rd32(hw, kYolvPortRegisters + 4 * i);
    if ((value & kYolvPortRegisterPort) != hw->port) continue;
    // The register also carries the port bits used for matching, so the field is replaced by read,
    // modify and write.
    uint32_t kept = value & ~(kYolvPortFieldMask << kYolvPortFieldShift);
    yolv_wr32(hw, kYolvPortRegisters + 4 * i, kept | (field & kYolvPortFieldMask) << kYolvPortFieldShift);
  }
}
