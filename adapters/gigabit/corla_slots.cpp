// The gigabit module's slot filler: which of the module's functions each
// operation slot of the adapter record gets, by MAC id and init flags.
#include <string.h>

#include "adapters/gigabit/corla_txrx.h"
#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_flash.h"
#include "adapters/gigabit/corla_ident.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/corla_regs.h"
#include "adapters/gigabit/module0.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"
// The service and configuration-window slots.
#include "adapters/gigabit/corla_counters.h"
#include "adapters/gigabit/corla_csr.h"
#include "adapters/gigabit/corla_virt.h"

namespace {


// Adds the validity check that _ZylCorlaUpdateMaxFrameSize leaves to its callers. The sizes are
// not returned: they are found in the adapter's PacketBufferSize and the shared code's
// max_frame_size.
ZYL_STATUS GetPacketBufferSizes(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  return _ZylCorlaUpdateMaxFrameSize(adapter);
}

}  // namespace

// Fills the slots in layers: common functions first, then replacements by access flags, MAC id and
// device id. Order matters, since a later assignment to the same slot wins. It can run again on an
// open adapter, as _ZylCorlaSetRegisterAccessMode does, and takes the adapter as valid.
void _ZylCorlaSetFunctionTable(ZYL_ADAPTER *adapter, uint32_t flags) {
  ZylAdapterFunctionTable &op = adapter->Operations;
  uint64_t id = adapter->MacType;
  op.InitializeAdapter = ZylCorlaInitializeAdapter;
  op.ReleaseAdapter = ZylCorlaReleaseAdapter;
  op.StartAdapter = ZylCorlaStartAdapter;
  op.StopAdapter = _ZylCorlaStopAdapter;
  op.ResetAdapter = ResetAdapter;
  op.ResetPhy = _ZylCorlaResetPhy;
  op.SetRegisterAccessMode = _ZylCorlaSetRegisterAccessMode;
  op.GetRegisterWindow = _ZylCorlaGetRegisterWindow;

  // Register access: memory window, I/O BAR, or the configuration window.
  op.ReadMacRegister32 = _ZylCorlaReadMacRegister32;
  op.WriteMacRegister32 = _ZylCorlaWriteMacRegister32;
  // The memory window pair set above is the fallback. It also stays when the configuration window
  // is asked for on a MAC id that the test below does not admit.
  uint32_t access = flags & kZylCorlaFlagAccessMask;
  if (access == kZylCorlaFlagIoBar) {
    op.ReadMacRegister32 = _ZylCorlaReadMacRegisterIo32;
    op.WriteMacRegister32 = _ZylCorlaWriteMacRegisterIo32;
  } else if (access == kZylCorlaFlagConfigSpace &&
             (id == kZylCorlaMacPelk8lanE || id == kZylCorlaMacPelk8lanF || id >= kZylCorlaMacYamsiC)) {
    ZylMaskedDebugPrint(kZylDebugInit, "Access to the CSR via PCI I/O Configuration Space - enabled\n");
    op.ReadMacRegister32 = _ZylReadMacRegisterViaConfigSpace;
    op.WriteMacRegister32 = _ZylWriteMacRegisterViaConfigSpace;
    op.CheckCsrConfigSpaceAccess = _ZylCorlaCheckCsrConfigSpaceAccess;
  }
  // The module offers 32-bit register access only; the null also clears a narrower function left
  // by an earlier fill.
  op.ReadMacRegister16 = nullptr;
  op.ReadMacRegister8 = nullptr;
  op.WriteMacRegister16 = nullptr;
  op.WriteMacRegister8 = nullptr;
  op.GetIoPortBase = _ZylCorlaGetIoPortBase;

  // The slot's answer is the PHY's address, or -1 when none is found, not a type number.
  op.GetPhyType = _ZylCorlaGetPhyAddress;
  op.GetPhyId = _ZylCorlaGetPhyId;
  op.ReadPhyRegister16 = _ZylCorlaReadPhyRegister16;
  op.WritePhyRegister16 = _ZylCorlaWritePhyRegister16;
  op.SetPhyAddress = _ZylCorlaSetPhyAddress;
  op.SetInterrupts = _ZylCorlaSetInterrupts;
  // Slots assigned after this call override what it sets, whereas those assigned before it can be
  // replaced by it.
  CorlaFillServiceSlots(adapter);

  op.ResetLink = ZylCorlaResetLink;
  op.GetLinkState = ZylCorlaGetLinkState;
  op.GetLinkSettings = _ZylCorlaGetLinkSettings;
  op.GetFlowControlPauseTime = _ZylCorlaGetFlowControlPauseTime;
  op.SetFlowControlPauseTime = _ZylCorlaSetFlowControlPauseTime;
  op.GetLinkCapabilities = _ZylCorlaGetLinkCapabilities;
  op.CheckLinkStatusChange = _ZylCorlaCheckLinkStatusChange;
  op.ReadAdapterMacAddress = _ZylCorlaReadAdapterMacAddress;
  op.GetMediaType = _ZylCorlaGetMediaType;
  op.SetFunctionTable = _ZylCorlaSetFunctionTable;
  op.GetPacketBufferSizes = GetPacketBufferSizes;
  _ZylCorlaFillDataSlots(adapter, flags);

  // The layer finds the interrupt capabilities in configuration space.
  if (id == kZylCorlaMacTobriC || id >= kZylCorlaMacYamsiA) op.GetMsixCapability = _ZylGenericGetMsixCapability;
  // The range tests rely on the numeric order of the MAC ids. MSI starts at TobriA; MSI-X starts
  // at YamsiA, with TobriC as the one earlier exception.
  if (id >= kZylCorlaMacTobriA) op.GetMsiCapability = _ZylGenericGetMsiCapability;

  // Only this MAC id gets the virtual function slots; for other ids they are left as they were.
  if (id == kZylCorlaMacYamsiB) {
    op.EnableVirtualDevices = _ZylCorlaEnableVirtualDevices;
    op.GetVirtualFunctionList = _ZylCorlaGetVirtualDeviceLocations;
  }
  _ZylCorlaFillServerSlots(adapter);
  _ZylCorlaFillQuerySlots(adapter);
  _ZylCorlaFillOffloadSlots(adapter);
  _ZylCorlaFillPacketBufferSlots(adapter);
  _ZylCorlaFillLedSlots(adapter);
  _ZylCorlaFillAccessSlots(adapter);
  _ZylCorlaFillFeatureSlots(adapter);
  _ZylCorlaFillIdentSlots(adapter);
  // The flags go along because the flash functions depend on them too, not only the register pair.
  _ZylCorlaFillFlashSlots(adapter, flags);
  // This has to stay behind the general ResetAdapter assignment and the fillers, or a virtual
  // function would end up with the full reset again.
  if (_ZylCorlaIsVfDeviceId(adapter->DeviceId)) op.ResetAdapter = _ZylCorlaResetAdapterNoop;
  ZylSetModuleNvmIdHooks(adapter, _ZylCorlaGetNvmId32, _ZylCorlaSetNvmId32);
}
