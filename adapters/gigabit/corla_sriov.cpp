// SR-IOV on the server controller's physical function: the capability
// gives the VFs their windows (taken from the PF's second BAR while they
// live), and each VF gets a receive-address entry with its pool bit.
#include "adapters/gigabit/corla_virt.h"

#include <string.h>

#include "adapters/gigabit/shared/quon_regs.h"
#include "src/devicegen_i.h"
#include "src/hwbus_i.h"
#include "src/pciexp_i.h"
#include "src/registry.h"
#include "src/zylpci.h"

namespace {

// Dword indices of the PF's extended configuration space.
constexpr uint32_t kPfBar1 = kZylPciBar1 / 4;
constexpr uint32_t kSriovHeader = QUON_PCI_SRIOV_CAP / 4, kSriovControl = QUON_PCI_SRIOV_CTRL / 4,
                   kTotalVfs = QUON_PCI_SRIOV_TOTAL_VFS / 4, kNumVfs = QUON_PCI_SRIOV_NUM_VFS / 4,
                   kOffsetStride = QUON_PCI_SRIOV_VF_OFFSET_STRIDE / 4, kPageSize = QUON_PCI_SRIOV_PAGE_SIZE / 4,
                   kVfBar0 = QUON_PCI_SRIOV_VF_BAR0 / 4, kVfBar3 = QUON_PCI_SRIOV_VF_BAR3 / 4;
constexpr uint32_t kConfigBytes = 4096;
constexpr uint32_t kMinPage = 0x4000;
// A VF's routing number in the packed location (bits 14:8), its bus byte.
constexpr uint32_t kNumberMask = 0x7F, kNumberShift = 8, kNumberField = 0xFFu << kNumberShift;
constexpr uint32_t kAddressEntries = 16, kPools = 8;

void SetBits(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits) {
  ZylWriteMacRegister32(adapter, offset, ZylGetMacRegister32(adapter, offset) | bits);
}

void Write(ZYL_ADAPTER *adapter, uint32_t index, uint32_t value) {
  (void)ZylWritePciExConfigDword(&adapter->Location, index, value);
}

uint32_t PageOf(const uint32_t *config) { return _ZylCorlaVirtPageSize(config[kPageSize]); }

// Give the VFs their windows out of the PF's second BAR and switch them on.
// Without an address in that BAR there is nothing to give: writing it
// would leave the VFs no window at all, so they keep the ones the
// firmware put in their BARs.
void CreateVfs(ZYL_ADAPTER *adapter, const uint32_t *config, uint32_t count) {
  uint32_t page = PageOf(config);
  // With VFs already on, the PF's BAR was given up to VF BAR 0 and reads 0:
  // taking that 0 would lose the PF's window for good.
  uint32_t bar1 = (config[kSriovControl] & QUON_PCI_SRIOV_CTRL_VF_ENABLE) != 0 ? config[kVfBar0] : config[kPfBar1];
  if (bar1 != 0) {
    Write(adapter, kVfBar0, bar1);
    Write(adapter, kVfBar3, bar1 + count * page);
    Write(adapter, kPfBar1, 0);
  }
  Write(adapter, kNumVfs, (config[kNumVfs] & ~QUON_PCI_SRIOV_NUM_VFS_MASK) | count);
  Write(adapter, kSriovControl, config[kSriovControl] | QUON_PCI_SRIOV_CTRL_MEMORY_AND_ARI);
  ZylDelayMilliseconds(5);
  Write(adapter, kSriovControl, config[kSriovControl] | QUON_PCI_SRIOV_CTRL_MEMORY_AND_ARI | QUON_PCI_SRIOV_CTRL_VF_ENABLE);
}

// Whether the VFs hold the PF's second BAR: it reads 0 and their BARs lie
// as the enable laid them out of it.
bool VfsHoldPfBar(const uint32_t *config) {
  uint32_t count = config[kNumVfs] & QUON_PCI_SRIOV_NUM_VFS_MASK;
  return config[kPfBar1] == 0 && config[kVfBar0] != 0 && config[kVfBar3] == config[kVfBar0] + count * PageOf(config);
}

// A count the capability cannot hold, or a new count while VFs are on:
// NumVFs holds while VF Enable is set, so the VFs in force would not be
// the ones asked for. A new count needs the VFs disabled first.
ZYL_STATUS NewCountRefused(const uint32_t *config, uint32_t count) {
  uint32_t current = config[kNumVfs] & QUON_PCI_SRIOV_NUM_VFS_MASK;
  if (count == current) return 0;
  if (count > QUON_PCI_SRIOV_NUM_VFS_MASK || count > config[kTotalVfs] >> QUON_PCI_SRIOV_TOTAL_VFS_SHIFT) return kZylInvalidParameter;
  if ((config[kSriovControl] & QUON_PCI_SRIOV_CTRL_VF_ENABLE) != 0) return ZylStatusResourceUnavailable();
  return 0;
}

// Each VF's address in its entry, twice over the sixteen entries, with the
// VF's pool bit so its frames reach it.
void GiveAddresses(ZYL_ADAPTER *adapter) {
  uint8_t pf[6] = {};
  (void)ZylReadAdapterMacAddress(adapter, pf);
  for (uint32_t i = 0; i < kAddressEntries; ++i) {
    uint8_t vf[6];
    (void)_ZylDeriveVirtualFunctionMacAddress(pf, i % kPools, vf);
    (void)ZylSetReceiveAddress(adapter, vf, i);
    SetBits(adapter, QUON_RAH(i), 1u << (QUON_RAH_POOL_SHIFT + i % kPools));
  }
}

}  // namespace

uint32_t _ZylCorlaVirtPageSize(uint32_t systemPageSize) {
  uint32_t page = systemPageSize * 4096;
  return page < kMinPage ? kMinPage : page;
}

uint32_t _ZylCorlaVirtGetVirtualFunctionNumber(const ZylDeviceLocation *location) {
  return (((location->Packed >> kNumberShift) & kNumberMask) - 16) >> 1;
}

ZYL_STATUS _ZylCorlaEnableVirtualDevices(ZYL_ADAPTER *adapter, uint32_t count, uint8_t enable) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  auto *config = (uint32_t *)ZylAllocateMemory(kConfigBytes, "..\\adapters\\module0\\corla_virt", __LINE__);
  // Without the space read the header is not seen and nothing changes.
  if (config == nullptr) return 0;
  if (ZylReadPciExConfigBlock(&adapter->Location, 0, kConfigBytes, config) != 0) memset(config, 0, kConfigBytes);
  ZylMaskedDebugPrint(kZylDebugPci, "_ZylCorlaEnableVirtualDevices: Extended PCIe IOV Capability ID: 0x%8.8x\n",
                      config[kSriovHeader]);
  ZYL_STATUS status = 0;
  if ((config[kSriovHeader] & QUON_PCI_SRIOV_CAP_ID_MASK) == QUON_PCI_SRIOV_CAP_ID) {
    if (enable == 1) status = NewCountRefused(config, count);
    if (status != 0) {
      ZylMaskedDebugPrint(kZylDebugPci, "_ZylCorlaEnableVirtualDevices: %u virtual functions refused, %u in force\n",
                          count, config[kNumVfs] & QUON_PCI_SRIOV_NUM_VFS_MASK);
    } else if (enable == 1) {
      if (count != (config[kNumVfs] & QUON_PCI_SRIOV_NUM_VFS_MASK)) CreateVfs(adapter, config, count);
      ZylWriteMacRegister32(adapter, QUON_MRQC, (ZylGetMacRegister32(adapter, QUON_MRQC) & 7) | 3);
      GiveAddresses(adapter);
      SetBits(adapter, QUON_GCR, QUON_GCR_VF_SWITCH_OSTRIN);
      SetBits(adapter, QUON_CTRL_EXT, QUON_CTRL_EXT_PFRSTD);
    } else {
      Write(adapter, kSriovControl, config[kSriovControl] & ~QUON_PCI_SRIOV_CTRL_VF_ENABLE);
      Write(adapter, kNumVfs, config[kNumVfs] & ~QUON_PCI_SRIOV_NUM_VFS_MASK);
      if (VfsHoldPfBar(config)) Write(adapter, kPfBar1, config[kVfBar0]);
    }
  }
  ZylFreeMemory(config, __FILE__, __LINE__);
  return status;
}

ZYL_STATUS _ZylCorlaGetVirtualDeviceLocations(ZYL_ADAPTER *adapter, ZylDeviceLocation *locations, uint32_t *count) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (count == nullptr) return kZylInvalidParameter;
  uint32_t numVfs = 0;
  (void)ZylReadPciExConfigDword(&adapter->Location, kNumVfs, &numVfs);
  // The count coming in is the room of the caller's array: an array too
  // short for every enabled function is answered as the query without one.
  const uint32_t room = *count;
  *count = numVfs & QUON_PCI_SRIOV_NUM_VFS_MASK;
  if (locations == nullptr || room < *count) return ZylStatus(kZylWordNotEnoughSpace);
  uint32_t offsetStride = 0;
  (void)ZylReadPciExConfigDword(&adapter->Location, kOffsetStride, &offsetStride);
  uint32_t first = offsetStride & QUON_PCI_SRIOV_FIRST_VF_MASK, stride = offsetStride >> QUON_PCI_SRIOV_STRIDE_SHIFT;
  uint32_t parent = ZylLocationPacked(&adapter->Location);
  for (uint32_t i = 0; i < *count; ++i) {
    ZylDeviceLocation &l = locations[i];
    l = {};
    uint32_t number = ((first >> 3) + i * stride) & kNumberMask;
    l.Packed = (parent & ~kNumberField) | number << kNumberShift | ((parent >> 13) & 1u) << 15;
    l.Signature = kZylLocationSignature;
    l.Virtual.ParentPacked = parent;
    l.Virtual.ModuleIndex = 0;
    l.Virtual.Kind = 1;
  }
  return 0;
}
