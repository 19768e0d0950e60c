// SR-IOV on the 10-gigabit physical function: switching the virtual
// functions on (configuration space, their addresses and pools, the
// switch) and off, and listing their locations for opening.
#include <string.h>

#include "adapters/tengig/zorb_i.h"
#include "src/devicegen_i.h"
#include "src/pciexp_i.h"
#include "src/registry.h"
#include "src/zylpci.h"

namespace {

constexpr uint32_t kConfigBytes = 4096;
constexpr uint32_t kControlDword = ZORB_PCIE_SRIOV_CONTROL / 4;
constexpr uint32_t kNumVfsDword = ZORB_PCIE_SRIOV_NUM_VFS / 4;
constexpr uint32_t kOffsetStrideDword = ZORB_PCIE_SRIOV_OFFSET_STRIDE / 4;
constexpr uint32_t kVfModule = 3;

// Functions enabled on the module's physical functions (one count for all).
uint32_t gEnabledVfs = 0;

void ResetModuleState() { gEnabledVfs = 0; }

uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) { return ZORB_READ_REG(ZylZorbHw(adapter), offset); }
void Write(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) { ZORB_WRITE_REG(ZylZorbHw(adapter), offset, value); }
void SetBits(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits) { Write(adapter, offset, Read(adapter, offset) | bits); }
void ClearBits(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits) {
  Write(adapter, offset, Read(adapter, offset) & ~bits);
}

void SetUpSwitch(ZYL_ADAPTER *adapter, uint32_t count) {
  uint8_t base[6] = {};
  (void)ZylReadAdapterMacAddress(adapter, base);
  SetBits(adapter, ZORB_MPSAR_LO(0), ZORB_MPSAR_POOL(0));  // the physical function's own pool
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t address[6] = {};
    (void)_ZylDeriveVirtualFunctionMacAddress(base, i + 1, address);
    (void)ZylSetReceiveAddress(adapter, address, i + 1);
    // The pool bit of functions 32 and up lies in the pool register's
    // upper half, the next register.
    Write(adapter, i >= 32 ? ZORB_MPSAR_HI(i + 1) : ZORB_MPSAR_LO(i + 1), ZORB_MPSAR_POOL(i));
    // The function's PCI command register: bus mastering on.
    Write(adapter, ZORB_INDIRECT_ADDR,
          ZORB_INDIRECT_ADDR_EN | i << ZORB_INDIRECT_ADDR_VF_SHIFT | kZylPciCommandDword << ZORB_INDIRECT_ADDR_REG_SHIFT);
    SetBits(adapter, ZORB_INDIRECT_DATA, kZylPciCommandBusMaster);
  }
  SetBits(adapter, ZORB_GCR, ZORB_GCR_VF_MODE);
  SetBits(adapter, ZORB_GCR_EXT, ZORB_GCR_EXT_VF_SET);
  Write(adapter, ZORB_DROP_CTL, (Read(adapter, ZORB_DROP_CTL) & ~ZORB_DROP_CTL_MODE_MASK) | ZORB_DROP_CTL_MODE_VF);
  SetBits(adapter, ZORB_VT_CTL, ZORB_VT_CTL_VT_ENABLE);
  uint32_t saved = Read(adapter, ZORB_RTTDCS);
  Write(adapter, ZORB_RTTDCS, saved | ZORB_RTTDCS_ARBDIS);
  Write(adapter, ZORB_MTQC, (Read(adapter, ZORB_MTQC) & ZORB_MTQC_MODE_MASK) | ZORB_MTQC_VF_MODE);
  Write(adapter, ZORB_RTTDCS, saved);
}

}  // namespace

ZYL_STATUS _ZylZorbEnableVirtualDevices(ZYL_ADAPTER *adapter, uint32_t count, uint8_t enable) {
  ZylRegisterResetHook(ResetModuleState);
  uint32_t *config = static_cast<uint32_t *>(ZylAllocateMemory(kConfigBytes, __FILE__, __LINE__));
  if (config == nullptr) return ZylStatusAllocationFailed();
  memset(config, 0, kConfigBytes);
  (void)ZylReadPciExConfigBlock(&adapter->Location, 0, kConfigBytes, config);
  if (enable) {
    if (count > kZylZorbMaxVfs) count = kZylZorbMaxVfs;
    // NumVFs holds while VF Enable is set: a new count then would not be
    // the one in force, so it needs the functions switched off first.
    const uint32_t current = config[kNumVfsDword] & ZORB_PCIE_SRIOV_NUM_VFS_MASK;
    const bool on = (config[kControlDword] & ZORB_PCIE_SRIOV_CONTROL_VFE) != 0;
    if (on && count != current) {
      ZylFreeMemory(config, __FILE__, __LINE__);
      return ZylStatusResourceUnavailable();
    }
    if (!on) {
      (void)ZylWritePciExConfigDword(&adapter->Location, kNumVfsDword,
                                     (config[kNumVfsDword] & ~ZORB_PCIE_SRIOV_NUM_VFS_MASK) | count);
      ZylDelayMilliseconds(5);
      (void)ZylWritePciExConfigDword(&adapter->Location, kControlDword,
                                     config[kControlDword] | ZORB_PCIE_SRIOV_CONTROL_MSE);
      ZylDelayMilliseconds(5);
      (void)ZylWritePciExConfigDword(&adapter->Location, kControlDword,
                                     config[kControlDword] | ZORB_PCIE_SRIOV_CONTROL_MSE | ZORB_PCIE_SRIOV_CONTROL_VFE);
    }
    uint32_t mrqc = Read(adapter, ZORB_MRQC);
    if ((mrqc & ZORB_MRQC_VMDQ_RSS_32P) != ZORB_MRQC_VMDQ_RSS_32P) {
      Write(adapter, ZORB_MRQC, mrqc | ZORB_MRQC_VMDQ_RSS_32P);
      SetUpSwitch(adapter, count);
    }
    gEnabledVfs = count;
  } else {
    Write(adapter, ZORB_GCR_EXT, Read(adapter, ZORB_GCR_EXT) & ZORB_GCR_EXT_VF_KEEP);
    ClearBits(adapter, ZORB_DROP_CTL, ZORB_DROP_CTL_MODE_MASK);
    ClearBits(adapter, ZORB_VT_CTL, ZORB_VT_CTL_VT_ENABLE);
    ClearBits(adapter, ZORB_MTQC, ZORB_MTQC_VT_ENA);
    (void)ZylWritePciExConfigDword(
        &adapter->Location, kControlDword,
        config[kControlDword] & ~(ZORB_PCIE_SRIOV_CONTROL_VFE | ZORB_PCIE_SRIOV_CONTROL_MSE));
    (void)ZylWritePciExConfigDword(&adapter->Location, kNumVfsDword,
                                   config[kNumVfsDword] & ~ZORB_PCIE_SRIOV_NUM_VFS_MASK);
    ClearBits(adapter, ZORB_GCR, ZORB_GCR_VF_MODE);
    gEnabledVfs = 0;
  }
  ZylFreeMemory(config, __FILE__, __LINE__);
  return 0;
}

ZYL_STATUS _ZylZorbGetVirtualDeviceLocations(ZYL_ADAPTER *adapter, ZylDeviceLocation *locations, uint32_t *count) {
  if (count == nullptr) return kZylInvalidParameter;
  // The count coming in is the room of the caller's array: an array too
  // short for every enabled function is answered as the query without one.
  const uint32_t room = *count;
  *count = gEnabledVfs;
  if (locations == nullptr || room < gEnabledVfs) return ZylStatus(kZylWordNotEnoughSpace);
  const uint32_t parent = ZylLocationPacked(&adapter->Location);
  for (uint32_t i = 0; i < gEnabledVfs; ++i) {
    uint32_t dword = 0;
    (void)ZylReadPciExConfigDword(&adapter->Location, kOffsetStrideDword, &dword);
    uint32_t offset = dword & ZORB_PCIE_SRIOV_FIRST_VF_MASK, stride = dword >> ZORB_PCIE_SRIOV_STRIDE_SHIFT;
    uint32_t number = (offset / 8 + i * stride) & 0x7F;
    ZylDeviceLocation &l = locations[i];
    l = {};
    l.Packed = (parent & ~0xFF00u) | number << 8 | ((parent >> 13) & 1u) << 15;
    l.Signature = kZylLocationSignature;
    l.Virtual.ParentPacked = parent;
    l.Virtual.ModuleIndex = kVfModule;
    l.Virtual.Kind = 1;
  }
  return 0;
}

void _ZylZorbSetVirtualDeviceSlots(ZYL_ADAPTER *adapter) {
  if (adapter->MacType <= kZylZorbMacGorsi) return;
  adapter->Operations.EnableVirtualDevices = _ZylZorbEnableVirtualDevices;
  adapter->Operations.GetVirtualFunctionList = _ZylZorbGetVirtualDeviceLocations;
}
