// The lowest layer of PHY access: management frames through the MDI
// control register, SGMII PHY registers and module bytes through the I2C
// command register, the PHY id and its type, the address scan, and the
// register accessors of the m88 (no pages) and vrek (page register 31)
// families.
#include "adapters/gigabit/shared/quon_phy.h"
#include "adapters/gigabit/shared/quon_phy_ids.h"

#include "adapters/gigabit/shared/quon_osdep.h"

namespace {

// Each poll waits first, so a frame that never completes holds the caller for at least 1920 x 50
// us = 96 ms before it is reported.
constexpr uint32_t kMdiPolls = 1920, kMdiPollUs = 50;
// The same scheme for I2C gives up after 200 x 50 us = 10 ms.
constexpr uint32_t kI2cPolls = 200, kI2cPollUs = 50;
constexpr uint32_t kSlowPhyRevision = 2, kSlowPhyWaitMs = 10;
constexpr uint32_t kPostReadWaitUs = 100;
constexpr uint32_t kIdTries = 2, kIdWaitUs = 20;
// What an absent device's all-ones reads become once the revision bits are masked off: 0xFFFF0000
// | 0xFFF0.
constexpr uint32_t kIdAllOnes = 0xFFFFFFF0u;
// A scan that finds nothing waits at least 8 x 10 x 1 ms = 80 ms, on top of the register reads.
constexpr uint32_t kScanAddresses = 8, kScanTries = 10;
constexpr uint32_t kI2cMinAddr = 1, kI2cMaxAddr = 7;
// Offsets 0 to 15 are reached without writing the page register; from 16 up the page is written
// first.
constexpr uint32_t kVrekPlainLast = 15;
constexpr uint32_t kIlvrWaitUs = 2;
constexpr uint32_t kMdicRegisterLast = QUON_MDIC_REG_MASK >> QUON_MDIC_REG_SHIFT;


// Sends one management frame and waits for its completion; what the read
// and the write share.
int32_t MdiFrame(quon_hw *hw, uint32_t offset, uint32_t command, uint32_t *mdic, const char *caller, bool read) {
  // This write starts the frame. Nothing here serializes use of the register, so the caller must
  // already hold the PHY lock.
  quon_write_reg(hw, QUON_MDIC, command);
  if (hw->phy.type == quon_phy_abrun_a && hw->revision_id <= kSlowPhyRevision) ZylDelayMilliseconds(kSlowPhyWaitMs);
  uint32_t value = 0;
  for (uint32_t i = 0; i < kMdiPolls; ++i) {
    ZylDelayMicroseconds(kMdiPollUs);
    value = quon_read_reg(hw, QUON_MDIC);
    if (value & QUON_MDIC_READY) break;
  }
  const char *what = read ? "Read" : "Write";
  // Ready is tested before the error bit and the register number, which are judged only on a
  // completed frame.
  if (!(value & QUON_MDIC_READY)) {
    ZylMaskedDebugPrint(kQuonDebugError, "%s: MDI %s did not complete\n", caller, what);
    return QUON_ERR_PHY;
  }
  if (value & QUON_MDIC_ERROR) {
    ZylMaskedDebugPrint(kQuonDebugError, "%s: MDI Error\n", caller);
    return QUON_ERR_PHY;
  }
  // The completed frame carries its register number back. A mismatch means the data belongs to
  // another register, so it is refused and *mdic stays unwritten.
  uint32_t returned = (value & QUON_MDIC_REG_MASK) >> QUON_MDIC_REG_SHIFT;
  if (returned != offset) {
    ZylMaskedDebugPrint(kQuonDebugError, "%s: MDI %s offset error - requested %d, returned %d\n", caller, what,
                        offset, returned);
    return QUON_ERR_PHY;
  }
  *mdic = value;
  return QUON_SUCCESS;
}

// Polls I2CCMD until ready; the last value seen goes out.
uint32_t I2cWait(quon_hw *hw) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < kI2cPolls; ++i) {
    ZylDelayMicroseconds(kI2cPollUs);
    value = quon_read_reg(hw, QUON_I2CCMD);
    if (value & QUON_I2CCMD_READY) break;
  }
  // On a timeout this value lacks the ready bit, which I2cResult turns into an error.
  return value;
}

// Kept apart from the wait so that the module byte write, which polls in a loop of its own, can
// judge its last value the same way.
int32_t I2cResult(uint32_t value, const char *caller, bool read) {
  if (!(value & QUON_I2CCMD_READY)) {
    ZylMaskedDebugPrint(kQuonDebugError, "%s: I2CCMD %s did not complete\n", caller, read ? "Read" : "Write");
    return QUON_ERR_PHY;
  }
  if (value & QUON_I2CCMD_ERROR) {
    ZylMaskedDebugPrint(kQuonDebugError, "%s: I2CCMD Error bit set\n", caller);
    return QUON_ERR_PHY;
  }
  return QUON_SUCCESS;
}

// Exchanges the two bytes: 0x1234 gives 0x3412, the cast dropping what the left shift pushed above
// bit 15.
uint16_t Swap16(uint16_t v) { return (uint16_t)(v << 8 | v >> 8); }

// The lock convention of the unlocked accessors: an empty acquire slot
// means there is no PHY to reach.
enum class Lock { Taken, Failed, Absent };
// Absent leaves *status alone, so a caller that preset QUON_SUCCESS returns success without
// touching the hardware or its output data. Only Taken obliges the caller to call DropLock.
Lock TakeLock(quon_hw *hw, int32_t *status) {
  if (hw->phy.ops.acquire == nullptr) return Lock::Absent;
  *status = hw->phy.ops.acquire(hw);
  return *status == QUON_SUCCESS ? Lock::Taken : Lock::Failed;
}
void DropLock(quon_hw *hw) {
  if (hw->phy.ops.release != nullptr) hw->phy.ops.release(hw);
}

}  // namespace

uint32_t quon_phy_type_from_id(uint32_t id) {
  return quon_phy_id_properties(id).type;
}

int32_t quon_check_reset_block_generic(quon_hw *hw) {
  QUON_TRACE();
  return (quon_read_reg(hw, QUON_MANC) & QUON_MANC_BLK_PHY_RST_ON_IDE) ? QUON_BLK_PHY_RESET : QUON_SUCCESS;
}

int32_t quon_get_phy_id(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.ops.read_reg == nullptr) return QUON_SUCCESS;
  for (uint32_t attempt = 0; attempt < kIdTries; ++attempt) {
    uint16_t high = 0, low = 0;
    int32_t status = hw->phy.ops.read_reg(hw, QUON_PHY_ID1, &high);
    if (status != QUON_SUCCESS) return status;
    // The upper half is stored before the lower one is read; if that second read fails, phy.id
    // holds only this half.
    hw->phy.id = (uint32_t)high << 16;
    ZylDelayMicroseconds(kIdWaitUs);
    status = hw->phy.ops.read_reg(hw, QUON_PHY_ID2, &low);
    if (status != QUON_SUCCESS) return status;
    hw->phy.id |= (uint32_t)low & QUON_PHY_ID2_MODEL_MASK;
    hw->phy.revision = (uint32_t)low & QUON_PHY_ID2_REVISION_MASK;
    if (hw->phy.id != 0 && hw->phy.id != kIdAllOnes) break;
  }
  return QUON_SUCCESS;
}

// Writes only the data register of the extended pair. The page register is not set here, so the
// caller must have selected the page beforehand.
int32_t quon_phy_reset_dsp_generic(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.ops.write_reg == nullptr) return QUON_SUCCESS;
  int32_t status = hw->phy.ops.write_reg(hw, QUON_M88_EXT_DATA, QUON_M88_EXT_DSP_RESET);
  if (status != QUON_SUCCESS) return status;
  return hw->phy.ops.write_reg(hw, QUON_M88_EXT_DATA, QUON_M88_EXT_DSP_RELEASE);
}

// Bits in both masks end up set, since set is applied last: 0x1A40 with clear 0x0F00 and set
// 0x0100 becomes 0x1140. Both accessors must be filled in.
int32_t quon_modify_phy_reg(quon_hw *hw, uint32_t reg, uint16_t clear, uint16_t set) {
  uint16_t value = 0;
  int32_t status = hw->phy.ops.read_reg(hw, reg, &value);
  if (status != QUON_SUCCESS) return status;
  return hw->phy.ops.write_reg(hw, reg, (uint16_t)((value & ~clear) | set));
}

// Takes no lock itself; the m88 and vrek accessors call it while holding theirs. *data is written
// only on success.
int32_t quon_read_phy_reg_mdic(quon_hw *hw, uint32_t offset, uint16_t *data) {
  QUON_TRACE();
  // A register past the command's 5-bit field would spill into the PHY
  // address and reach another device on the bus.
  if (offset > kMdicRegisterLast) {
    QUON_DEBUG("PHY register %u is out of range\n", offset);
    return QUON_ERR_PARAM;
  }
  uint32_t command = offset << QUON_MDIC_REG_SHIFT | hw->phy.addr << QUON_MDIC_PHY_SHIFT | QUON_MDIC_OP_READ;
  uint32_t mdic = 0;
  int32_t status = MdiFrame(hw, offset, command, &mdic, __func__, true);
  if (status != QUON_SUCCESS) return status;
  *data = (uint16_t)(mdic & QUON_MDIC_DATA_MASK);
  if (hw->mac.type == quon_pelk8lan_e) ZylDelayMicroseconds(kPostReadWaitUs);
  return QUON_SUCCESS;
}

// The counterpart of the read, under the same rule: the caller holds the lock.
int32_t quon_write_phy_reg_mdic(quon_hw *hw, uint32_t offset, uint16_t data) {
  QUON_TRACE();
  // A register past the command's 5-bit field would spill into the PHY
  // address and reach another device on the bus.
  if (offset > kMdicRegisterLast) {
    QUON_DEBUG("PHY register %u is out of range\n", offset);
    return QUON_ERR_PARAM;
  }
  // The data is widened before it joins the command and fills the low 16 bits, below the register
  // and address fields.
  uint32_t command =
      (uint32_t)data | offset << QUON_MDIC_REG_SHIFT | hw->phy.addr << QUON_MDIC_PHY_SHIFT | QUON_MDIC_OP_WRITE;
  uint32_t mdic = 0;
  int32_t status = MdiFrame(hw, offset, command, &mdic, __func__, false);
  if (status != QUON_SUCCESS) return status;
  if (hw->mac.type == quon_pelk8lan_e) ZylDelayMicroseconds(kPostReadWaitUs);
  return QUON_SUCCESS;
}

int32_t quon_read_phy_reg_i2c(quon_hw *hw, uint32_t offset, uint16_t *data) {
  QUON_TRACE();
  quon_write_reg(hw, QUON_I2CCMD,
                 offset << QUON_I2CCMD_REG_SHIFT | hw->phy.addr << QUON_I2CCMD_PHY_SHIFT | QUON_I2CCMD_OP_READ);
  uint32_t value = I2cWait(hw);
  int32_t status = I2cResult(value, __func__, true);
  if (status != QUON_SUCCESS) return status;
  *data = Swap16((uint16_t)value);
  return QUON_SUCCESS;
}

int32_t quon_write_phy_reg_i2c(quon_hw *hw, uint32_t offset, uint16_t data) {
  QUON_TRACE();
  // Addresses 1 to 7 pass; 0 or 8 is refused before any command is issued.
  if (hw->phy.addr < kI2cMinAddr || hw->phy.addr > kI2cMaxAddr) {
    QUON_DEBUG("PHY I2C Address %d is out of range.\n", hw->phy.addr);
    return QUON_ERR_CONFIG;
  }
  // The data travels with its bytes exchanged, mirroring the swap the read applies to its result.
  quon_write_reg(hw, QUON_I2CCMD,
                 offset << QUON_I2CCMD_REG_SHIFT | hw->phy.addr << QUON_I2CCMD_PHY_SHIFT | Swap16(data));
  return I2cResult(I2cWait(hw), __func__, false);
}

int32_t quon_read_sfp_data_byte(quon_hw *hw, uint16_t offset, uint8_t *data) {
  QUON_TRACE();
  if (offset > QUON_I2CCMD_SFP_DATA_ADDR_MAX) {
    QUON_DEBUG("I2CCMD command address exceeds upper limit\n");
    return QUON_ERR_PHY;
  }
  // No PHY address goes into the command, and the result is the low byte as it stands, without the
  // swap of the PHY register read.
  quon_write_reg(hw, QUON_I2CCMD, (uint32_t)offset << QUON_I2CCMD_REG_SHIFT | QUON_I2CCMD_OP_READ);
  uint32_t value = I2cWait(hw);
  int32_t status = I2cResult(value, __func__, true);
  if (status != QUON_SUCCESS) return status;
  *data = (uint8_t)value;
  return QUON_SUCCESS;
}

int32_t quon_write_sfp_data_byte(quon_hw *hw, uint16_t offset, uint8_t data) {
  QUON_TRACE();
  if (offset > QUON_I2CCMD_SFP_DATA_ADDR_MAX) {
    QUON_DEBUG("I2CCMD command address exceeds upper limit\n");
    return QUON_ERR_PHY;
  }
  // A read-modify-write of the 16-bit word: the read and the write share
  // the polling rounds.
  uint32_t command = (uint32_t)offset << QUON_I2CCMD_REG_SHIFT | QUON_I2CCMD_OP_READ;
  quon_write_reg(hw, QUON_I2CCMD, command);
  uint32_t value = command;
  for (uint32_t i = 0; i < kI2cPolls; ++i) {
    ZylDelayMicroseconds(kI2cPollUs);
    value = quon_read_reg(hw, QUON_I2CCMD);
    // Until the current command is ready, keep polling; both commands together get the 200 rounds.
    if (!(value & QUON_I2CCMD_READY)) continue;
    // The operation bit tells which command has completed. Still set, it is the read: its high
    // data byte is kept, the low one replaced, and the word sent back without the read bit. The
    // next completion therefore takes the other branch and ends the loop.
    if (value & QUON_I2CCMD_OP_READ) {
      value = (value & QUON_I2CCMD_DATA_HIGH) | data | (uint32_t)offset << QUON_I2CCMD_REG_SHIFT;
      quon_write_reg(hw, QUON_I2CCMD, value);
    } else {
      break;
    }
  }
  // If the rounds run out, even just after the write was issued, value has no ready bit and the
  // call fails.
  return I2cResult(value, __func__, false);
}

// Drops everything above the 5-bit register number, so an offset of 0x55 reaches register 21 with
// no page selected. The mask also keeps the range check of the frame function from tripping.
int32_t quon_read_phy_reg_m88(quon_hw *hw, uint32_t offset, uint16_t *data) {
  QUON_TRACE();
  int32_t status = QUON_SUCCESS;
  if (TakeLock(hw, &status) != Lock::Taken) return status;
  status = quon_read_phy_reg_mdic(hw, offset & QUON_PHY_REG_MASK, data);
  DropLock(hw);
  return status;
}

int32_t quon_write_phy_reg_m88(quon_hw *hw, uint32_t offset, uint16_t data) {
  QUON_TRACE();
  int32_t status = QUON_SUCCESS;
  if (TakeLock(hw, &status) != Lock::Taken) return status;
  status = quon_write_phy_reg_mdic(hw, offset & QUON_PHY_REG_MASK, data);
  DropLock(hw);
  return status;
}

// Also leaves phy.addr at 1 for later accesses. It writes the page as given and takes no lock, so
// the caller must hold it.
int32_t quon_set_page_vrek(quon_hw *hw, uint16_t page) {
  QUON_TRACE();
  hw->phy.addr = 1;
  QUON_DEBUG("Setting page 0x%x\n", page);
  return quon_write_phy_reg_mdic(hw, QUON_PHY_PAGE_SELECT, page);
}

namespace {

// Shared by the vrek reads and writes. The whole offset goes to the page register and its low five
// bits pick the register: 0x11B1 writes page value 0x11B1, then accesses register 17. Both frames
// run under one lock hold, otherwise another user could change the page between them.
int32_t VrekAccess(quon_hw *hw, uint32_t offset, uint16_t *data, bool locked, bool read) {
  int32_t status = QUON_SUCCESS;
  if (!locked && TakeLock(hw, &status) != Lock::Taken) return status;
  if (offset > kVrekPlainLast) status = quon_write_phy_reg_mdic(hw, QUON_PHY_PAGE_SELECT, (uint16_t)offset);
  // A failed page write skips the access, which would land on the wrong page, but still falls
  // through to release the lock.
  if (status == QUON_SUCCESS)
    status = read ? quon_read_phy_reg_mdic(hw, offset & QUON_PHY_REG_MASK, data)
                  : quon_write_phy_reg_mdic(hw, offset & QUON_PHY_REG_MASK, *data);
  if (!locked) DropLock(hw);
  return status;
}

// Works through a MAC register instead of management frames. There is no completion bit to poll,
// only a fixed wait, so once the lock is held the result is success.
int32_t IlvrAccess(quon_hw *hw, uint32_t offset, uint16_t *data, bool locked, bool read) {
  int32_t status = QUON_SUCCESS;
  if (!locked && TakeLock(hw, &status) != Lock::Taken) return status;
  uint32_t address = (offset << QUON_ILVR_ADDR_SHIFT) & QUON_ILVR_ADDR_MASK;
  if (read) {
    quon_write_reg(hw, QUON_ILVR_CTRL, address | QUON_ILVR_READ_ENABLE);
    // Pushes the posted write out to the device, so that the wait counts from its arrival there.
    quon_write_flush(hw);
    ZylDelayMicroseconds(kIlvrWaitUs);
    *data = (uint16_t)quon_read_reg(hw, QUON_ILVR_CTRL);
  } else {
    quon_write_reg(hw, QUON_ILVR_CTRL, address | *data);
    quon_write_flush(hw);
    // The lock is kept through this wait, so the next access cannot start before the write has had
    // its time.
    ZylDelayMicroseconds(kIlvrWaitUs);
  }
  if (!locked) DropLock(hw);
  return QUON_SUCCESS;
}

}  // namespace

// With locked true the caller already holds the PHY lock, and it is neither taken nor released
// here.
int32_t __quon_read_phy_reg_vrek(quon_hw *hw, uint32_t offset, uint16_t *data, bool locked) {
  QUON_TRACE();
  return VrekAccess(hw, offset, data, locked, true);
}
// The helper takes a pointer for both directions; on a write it only reads this local copy.
int32_t __quon_write_phy_reg_vrek(quon_hw *hw, uint32_t offset, uint16_t data, bool locked) {
  QUON_TRACE();
  return VrekAccess(hw, offset, &data, locked, false);
}
int32_t quon_read_phy_reg_vrek(quon_hw *hw, uint32_t offset, uint16_t *data) {
  return __quon_read_phy_reg_vrek(hw, offset, data, false);
}
int32_t quon_write_phy_reg_vrek(quon_hw *hw, uint32_t offset, uint16_t data) {
  return __quon_write_phy_reg_vrek(hw, offset, data, false);
}
// For sequences that hold the lock across several accesses; the plain variant would try to acquire
// it again.
int32_t quon_read_phy_reg_vrek_locked(quon_hw *hw, uint32_t offset, uint16_t *data) {
  return __quon_read_phy_reg_vrek(hw, offset, data, true);
}
int32_t quon_write_phy_reg_vrek_locked(quon_hw *hw, uint32_t offset, uint16_t data) {
  return __quon_write_phy_reg_vrek(hw, offset, data, true);
}

// The locked flag has the same meaning as for the vrek accessors.
int32_t __quon_read_ilvr_reg(quon_hw *hw, uint32_t offset, uint16_t *data, bool locked) {
  QUON_TRACE();
  return IlvrAccess(hw, offset, data, locked, true);
}
int32_t __quon_write_ilvr_reg(quon_hw *hw, uint32_t offset, uint16_t data, bool locked) {
  QUON_TRACE();
  return IlvrAccess(hw, offset, &data, locked, false);
}
int32_t quon_read_ilvr_reg_generic(quon_hw *hw, uint32_t offset, uint16_t *data) {
  return __quon_read_ilvr_reg(hw, offset, data, false);
}
int32_t quon_write_ilvr_reg_generic(quon_hw *hw, uint32_t offset, uint16_t data) {
  return __quon_write_ilvr_reg(hw, offset, data, false);
}
int32_t quon_read_ilvr_reg_locked(quon_hw *hw, uint32_t offset, uint16_t *data) {
  return __quon_read_ilvr_reg(hw, offset, data, true);
}
int32_t quon_write_ilvr_reg_locked(quon_hw *hw, uint32_t offset, uint16_t data) {
  return __quon_write_ilvr_reg(hw, offset, data, true);
}

// Tries addresses 0 to 7 and stops at the first whose id maps to a known type, leaving phy.addr,
// phy.id and phy.revision set for it. After a failed scan phy.addr stays at 7.
int32_t quon_scan_phy_address(quon_hw *hw) {
  // Clears an earlier id, which would otherwise match at address 0 if the reads fail or no read
  // accessor is set.
  hw->phy.id = 0;
  for (uint32_t addr = 0; addr < kScanAddresses; ++addr) {
    hw->phy.addr = addr;
    for (uint32_t attempt = 0; attempt < kScanTries; ++attempt) {
      (void)quon_get_phy_id(hw);
      // The id decides, not the read's status, because that call reports success for an empty
      // address too.
      if (quon_phy_type_from_id(hw->phy.id) != quon_phy_unknown) return QUON_SUCCESS;
      ZylDelayMilliseconds(1);
    }
  }
  return QUON_ERR_PHY_TYPE;
}
