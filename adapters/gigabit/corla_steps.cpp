// Per-controller steps of the gigabit lifecycle: the secondary register
// window, the saved extended control of MAC id 40 and its PHY settings,
// and the work-arounds a reset applies by MAC id.
#include "adapters/gigabit/corla_steps.h"

#include "adapters/gigabit/corla_macids.h"

#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "src/device_i.h"
#include "src/hwbus_i.h"

namespace {

constexpr const char *kFile = "corla_steps.cpp";
// Mapping and unmapping both use this length, so the two must change together.
constexpr uint32_t kSecondaryBytes = 0x4000;
// Counted in dwords: 0x2000 of them are 8192 * 4 = 32768 bytes.
constexpr uint32_t kFifoDwords = 0x2000;
constexpr uint32_t kIvtorPhyType = 6;
constexpr uint32_t kQueueControls[] = {QUON_TXDCTL0_LATER, QUON_RXDCTL0_LATER};
// With the 1 ms pause after each try, a PHY that never answers holds up the reset for at least a
// second.
constexpr uint32_t kPhyDetectTries = 1000;

struct PhyWrite {
  uint16_t reg, value;
};
// MAC id 40's PHY settings, in the order the PHY takes them.
constexpr PhyWrite kIvtorPhyWrites[] = {
    {0x0000, 0x8000}, {0x2F5B, 0x9018}, {0x2F52, 0x0000}, {0x2FB1, 0x8B24}, {0x2FB2, 0xF8F0}, {0x2010, 0x10B0},
    {0x2011, 0x0000}, {0x20DD, 0x249A}, {0x20DE, 0x00D3}, {0x28B4, 0x04CE}, {0x2F70, 0x29E4}, {0x001F, 0x0000},
    {0x0000, 0x0140}, {0x1F30, 0x1606}, {0x1F31, 0xB814}, {0x1F35, 0x012A}, {0x1F3E, 0x0067}, {0x1F54, 0x0065},
    {0x1F55, 0x002A}, {0x1F56, 0x002A}, {0x1F72, 0x3FB0}, {0x1F76, 0xC0FF}, {0x1F78, 0xF9EF}, {0x1F79, 0x0210},
    {0x1895, 0x0003}, {0x1796, 0x0008}, {0x1F98, 0xD008}, {0x187A, 0x0800}, {0x001F, 0x0000}, {0x0000, 0x1340},
};
// Guards against a lost or doubled entry; a deliberate change to the table has to change the count
// as well.
static_assert(sizeof(kIvtorPhyWrites) / sizeof(kIvtorPhyWrites[0]) == 30, "thirty PHY writes");

const ZylCorlaMacRow &Row(const ZYL_ADAPTER *adapter) { return ZylCorlaMacRowOf(adapter->MacType); }

}  // namespace

void _ZylCorlaMapSecondaryBar(ZYL_ADAPTER *adapter, ZYL_DEVICE *device) {
  // An open without a register window goes on through the configuration
  // window, which maps no BAR.
  if (!Row(adapter).secondaryWindow || adapter->RegisterBase == 0) return;
  // The third memory BAR, or the second (the flash BAR) on a generation
  // without a third; where the generation has one, a third that reads 0
  // gives none.
  uint64_t physical = ZylGetMemoryBarAddress(&adapter->Location, device, kZylCorlaThirdBar);
  if (physical == 0 && !Row(adapter).thirdMemoryBar)
    physical = ZylGetMemoryBarAddress(&adapter->Location, device, kZylCorlaFlashBar);
  // No address, or a mapping that fails below, is not an error: the function reports nothing and
  // SecondaryBase is simply not set, so users of the window must test it first.
  if (physical == 0) return;
  uint64_t mapped = 0;
  uint32_t length = kSecondaryBytes;
  if (ZylMapPhysicalMemory(&mapped, physical, &length) != 0) return;
  // Stored only once the mapping has succeeded, because a nonzero base is what tells
  // CorlaUnmapSecondaryWindow that there is something to undo.
  adapter->SecondaryBase = mapped;
  adapter->SecondaryPhysical = physical;
}

void CorlaUnmapSecondaryWindow(ZYL_ADAPTER *adapter) {
  if (adapter->SecondaryBase == 0) return;
  ZylUnmapPhysicalMemory(adapter->SecondaryBase, adapter->SecondaryPhysical, kSecondaryBytes);
  // Clearing the base makes a second call return at once instead of unmapping the same window
  // twice.
  adapter->SecondaryBase = 0;
}

// Other MAC ids report success without saving anything, so the pointer alone shows whether a value
// exists.
ZYL_STATUS CorlaSaveIvtorCtrlExt(ZYL_ADAPTER *adapter) {
  if (!Row(adapter).savesCtrlExt) return 0;
  ZylCorlaAdapterInterface *module = _ZylCorlaModule(adapter);
  ZylMaskedDebugPrint(kZylDebugInit, "Storing EXT Status register for Ilvar loopback restoration\n");
  // The memory is taken once and reused; each later call overwrites the saved value with the
  // register's present content.
  if (module->saved_ctrl_ext == nullptr)
    module->saved_ctrl_ext = (uint64_t *)ZylAllocateMemory(sizeof(uint64_t), kFile, __LINE__);
  if (module->saved_ctrl_ext == nullptr) return ZylStatusAllocationFailed();
  *module->saved_ctrl_ext = quon_read_reg(&module->hw, QUON_CTRL_EXT);
  return 0;
}

void CorlaFreeIvtorCtrlExt(ZYL_ADAPTER *adapter) {
  ZylCorlaAdapterInterface *module = _ZylCorlaModule(adapter);
  ZylFreeMemory(module->saved_ctrl_ext, kFile, __LINE__);
  // The null lets the next save allocate afresh instead of writing into freed memory.
  module->saved_ctrl_ext = nullptr;
}

void _ZylCorlaConfigureIvtorPhy(ZYL_ADAPTER *adapter) {
  // Both the row and the detected PHY type must match. The type has to be known by now, since an
  // undetected PHY has type 0 and the settings are skipped silently.
  if (!Row(adapter).ivtorPhySettings || _ZylCorlaHw(adapter)->phy.type != kIvtorPhyType) return;
  // A failed write is ignored and the remaining ones still follow, in table order.
  for (const PhyWrite &w : kIvtorPhyWrites) (void)ZylWritePhyRegister16(adapter, w.reg, w.value);
}

void CorlaDetectPhyBeforeReset(ZYL_ADAPTER *adapter) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  const ZylCorlaMacRow &row = Row(adapter);
  if (row.phyDetectBeforeReset) {
    // One attempt only, and none if an earlier step already found the type.
    if (hw->phy.type == 0) {
      ZylMaskedDebugPrint(kZylDebugHardware, "Entering gusk2-fazzo PHY detection.\n");
      _ZylCorlaEnsurePhyParams(adapter);
    }
    ZylMaskedDebugPrint(kZylDebugHardware, "Ending gusk2-fazzo PHY detection, phy type = %d.\n", (int)hw->phy.type);
  }
  if (row.phyDetectRetries) {
    // The loop ends at the first nonzero type. Running out of tries is not reported, so the caller
    // goes on with type 0.
    for (uint32_t attempt = 0; attempt < kPhyDetectTries && hw->phy.type == 0; ++attempt) {
      ZylMaskedDebugPrint(kZylDebugHardware, "NESKO Phy not detected, detect try #%d\n", attempt);
      _ZylCorlaEnsurePhyParams(adapter);
      ZylDelayMilliseconds(1);
    }
  }
}

void CorlaResetPhyOrMedia(ZYL_ADAPTER *adapter) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  // Only a controller without a detected PHY goes further, and then only when its media is not
  // copper; unknown media counts as not copper here.
  if (hw->phy.id != 0) return;
  if (Row(adapter).resetDisablesSerdesLoopback && _ZylCorlaGetMediaType(adapter) != 0)
    quon_write_reg(hw, QUON_SCTL, QUON_SCTL_DISABLE_SERDES_LOOPBACK);
}

void CorlaAfterResetStart(ZYL_ADAPTER *adapter) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  const ZylCorlaMacRow &row = Row(adapter);
  if (row.fifoZeroedAfterReset) {
    ZylMaskedDebugPrint(kZylDebugInit, "Zeroing Gusk-2 FIFO by writing zeroes through all of it\n");
    // The index counts dwords and the offset bytes, so the last write goes to 4 * 8191 = 32764
    // past the window's start.
    for (uint32_t i = 0; i < kFifoDwords; ++i) quon_write_reg(hw, QUON_PBMEM_WINDOW + 4 * i, 0);
  }
  if (row.sgmiiAutonegAfterReset && (quon_read_reg(hw, QUON_CTRL_EXT) & QUON_CTRL_EXT_LINK_MODE_SGMII)) {
    uint32_t value = quon_read_reg(hw, QUON_PCS_LCTL);
    // Turns autonegotiation on and its timeout off in one write, keeping the other bits read just
    // before.
    quon_write_reg(hw, QUON_PCS_LCTL, (value | QUON_PCS_LCTL_AN_ENABLE) & ~QUON_PCS_LCTL_AN_TIMEOUT);
  }
  if (row.revisionZeroWorkaround && adapter->RevisionId == 0) {
    quon_write_reg(hw, QUON_REVISION_WORKAROUND,
                   quon_read_reg(hw, QUON_REVISION_WORKAROUND) | QUON_REVISION_WORKAROUND_ENABLE);
    // These three checks only log a vector register that is not 0; nothing is corrected and the
    // steps below run either way.
    if (quon_read_reg(hw, QUON_IVAR0) != 0) ZylMaskedDebugPrint(kZylDebugInit, "[KRVN WO]  IVAR0 not set to 0\n");
    if (quon_read_reg(hw, QUON_IVAR1) != 0) ZylMaskedDebugPrint(kZylDebugInit, "[KRVN WO]  IVAR1 not set to 0\n");
    if (quon_read_reg(hw, QUON_IVAR_MISC) != 0)
      ZylMaskedDebugPrint(kZylDebugInit, "[KRVN WO]  MISC IVAR_MISC not set to 0\n");
    // The threshold field is cleared before 2 is put in. An OR alone would mix with the old value:
    // 5 | 2 would leave 7.
    for (uint32_t reg : kQueueControls)
      quon_write_reg(hw, reg, (quon_read_reg(hw, reg) & ~QUON_DCTL_LATER_WTHRESH_MASK) | QUON_DCTL_LATER_WTHRESH_2);
  }
}
