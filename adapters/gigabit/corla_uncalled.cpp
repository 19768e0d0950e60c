// Routines of the module that no slot or step calls: the host interface's
// reset pulse, the transmit-path settings of the PCI Express generations
// and the check for an identified pluggable module. Diagnostics reach them
// directly.
#include "adapters/gigabit/corla_ident.h"

#include "adapters/gigabit/corla.h"
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "adapters/gigabit/shared/quon_yamsi.h"
#include "src/device_i.h"

namespace {

constexpr uint32_t kHostInterfaceControl = 0x8F00, kHostResetStart = 0x40, kHostResetEnd = 0x80;
constexpr uint32_t kHostResetMs = 2;

constexpr uint32_t kTransmitControl = 0x0400, kTxArbitration = 1u << 28;
constexpr uint32_t kTxDescControl0 = 0x3828, kTxDescControl1 = 0x3928;
constexpr uint32_t kTxArbiter0 = 0x3840, kTxArbiter1 = 0x3940;
constexpr uint32_t kTxDescGranularity = 0x400000, kTxDescExtra = 0x4000;
constexpr uint32_t kTxArbiterKeep = 0x87FFFFFF;
constexpr uint32_t kCtrlExtModeLow = 0x400000, kCtrlExtModeHigh = 0x800000;
constexpr uint32_t kCtrlBit29 = 0x20000000;

uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) { return ZylGetMacRegister32(adapter, offset); }
void Write(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) { ZylWriteMacRegister32(adapter, offset, value); }
void Set(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits) { Write(adapter, offset, Read(adapter, offset) | bits); }

// The second arbiter's bit 28 is the opposite of the transmit control's.
uint32_t WithArbitration(ZYL_ADAPTER *adapter, uint32_t value) {
  bool on = (Read(adapter, kTransmitControl) & kTxArbitration) == 0;
  return on ? value | kTxArbitration : value & ~kTxArbitration;
}

}  // namespace

void _ZylCorlaPulseHostInterface(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter) || !_ZylCorlaHw(adapter)->mac.mng_subsystem_present) return;
  Write(adapter, kHostInterfaceControl, kHostResetStart);
  ZylDelayMilliseconds(kHostResetMs);
  Write(adapter, kHostInterfaceControl, kHostResetEnd);
  ZylDelayMilliseconds(kHostResetMs);
}

void _ZylCorlaAdjustTransmitRegisters(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return;
  uint64_t id = adapter->MacType;
  if (id < kZylCorlaMacTobriA || id >= kZylCorlaMacYamsiA) return;
  bool chipset = id >= kZylCorlaMacPelk8lanA && id <= kZylCorlaMacPelk8lanC;
  uint32_t arbiter = 0;
  if (id == kZylCorlaMacTobriA) arbiter = 0x3A00000;
  if (id == kZylCorlaMacIvtor && ZylGetMediaType(adapter) != 0) arbiter = 0x100000;
  if (chipset) arbiter = 0x5800000;
  Set(adapter, kTxDescControl0, kTxDescGranularity | (id == kZylCorlaMacIvtor ? kTxDescExtra : 0));
  Write(adapter, kTxArbiter0, (Read(adapter, kTxArbiter0) & kTxArbiterKeep) | arbiter);
  if (id == kZylCorlaMacTobriA || id == kZylCorlaMacIvtor || chipset) Set(adapter, kTxDescControl1, kTxDescGranularity);
  if (id == kZylCorlaMacTobriA)
    Write(adapter, kTxArbiter1, WithArbitration(adapter, (Read(adapter, kTxArbiter1) & ~0x06000000u) | 0x07000000u));
  if (id == kZylCorlaMacIvtor) Write(adapter, kTxArbiter1, WithArbitration(adapter, Read(adapter, kTxArbiter1)));
  if (chipset) {
    Set(adapter, QUON_CTRL_EXT, kCtrlExtModeLow);
    Write(adapter, kTxArbiter1, WithArbitration(adapter, Read(adapter, kTxArbiter1)) | 0x5000000u);
  }
  if (id == kZylCorlaMacTobriB || id == kZylCorlaMacTobriC) {
    Write(adapter, QUON_CTRL_EXT, (Read(adapter, QUON_CTRL_EXT) & ~kCtrlExtModeHigh) | kCtrlExtModeLow);
    Write(adapter, QUON_CTRL, Read(adapter, QUON_CTRL) & ~kCtrlBit29);
  }
}

bool _ZylCorlaIsSfpModuleIdentified(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter) || adapter->MacType < kZylCorlaMacYamsiA) return false;
  return quon_yamsi_of(_ZylCorlaHw(adapter))->sfp_present;
}
