// SR-IOV on the 10-gigabit physical function: switching the virtual
// functions on (configuration space, their addresses and pools, the
// switch) and off, and listing their locations for opening.
#include <string.h>

#include "adapters/tengig/zorb_i.h"
#include "src/devicegen_i.h"
#include "src/pciexp_i.h"
#include "src/registry.h"

namespace {

constexpr uint32_t kMaxVfs = 64;
constexpr uint32_t kConfigBytes = 4096;
constexpr uint32_t kControlDword = 0x168 / 4;   // VF enable, VF memory space enable
constexpr uint32_t kNumVfsDword = 0x170 / 4;
constexpr uint32_t kOffsetStrideDword = 0x174 / 4;
constexpr uint32_t kVfEnable = 0x1, kVfMemorySpace = 0x8;
constexpr uint32_t kNumVfsMask = 0xF;
constexpr uint32_t kMrqc = 0x5818;
constexpr uint32_t kMrqcVirtualization = 0xA;
constexpr uint32_t kPoolControl = 0xA600;
constexpr uint32_t kPoolBits = 0xA608;  // + 8i
constexpr uint32_t kIndirectIndex = 0x11088;
constexpr uint32_t kIndirectData = 0x1108C;
constexpr uint32_t kIndirectEnable = 0x80000000;
constexpr uint32_t kSwitchControl = 0x11000;
constexpr uint32_t kSwitchFeatures = 0x11050;
constexpr uint32_t kDropControl = 0x898;
constexpr uint32_t kTimeControl = 0x51B0;
constexpr uint32_t kMacControl = 0x4900;
constexpr uint32_t kTxDescriptorControl = 0x8120;
constexpr uint32_t kVfModule = 3;
constexpr uint32_t kCodeNotEnoughSpace = 0x0002;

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
  SetBits(adapter, kPoolControl, 1);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t address[6] = {};
    (void)_ZylDeriveVirtualFunctionMacAddress(base, i + 1, address);
    (void)ZylSetReceiveAddress(adapter, address, i + 1);
    // The pool bit of functions 32 and up lies in the pool register's
    // upper half, the next register.
    Write(adapter, kPoolBits + 8 * i + (i >= 32 ? 4 : 0), 1u << (i % 32));
    Write(adapter, kIndirectIndex, kIndirectEnable | i << 16 | 1u << 2);
    SetBits(adapter, kIndirectData, 1u << 2);
  }
  SetBits(adapter, kSwitchControl, 0x3);
  SetBits(adapter, kSwitchFeatures, 0x4C4B402);
  Write(adapter, kDropControl, (Read(adapter, kDropControl) & ~0xC000u) | 0x8000);
  SetBits(adapter, kTimeControl, 1);
  uint32_t saved = Read(adapter, kMacControl);
  Write(adapter, kMacControl, saved | 1u << 6);
  Write(adapter, kTxDescriptorControl, (Read(adapter, kTxDescriptorControl) & 0xF) | 0xA);
  Write(adapter, kMacControl, saved);
}

}  // namespace

ZYL_STATUS _ZylZorbEnableVirtualDevices(ZYL_ADAPTER *adapter, uint32_t count, uint8_t enable) {
  ZylRegisterResetHook(ResetModuleState);
  uint32_t *config = static_cast<uint32_t *>(ZylAllocateMemory(kConfigBytes, __FILE__, __LINE__));
  if (config == nullptr) return ZylStatusAllocationFailed();
  memset(config, 0, kConfigBytes);
  (void)ZylReadPciExConfigBlock(&adapter->Location, 0, kConfigBytes, config);
  if (enable) {
    if (count > kMaxVfs) count = kMaxVfs;
    if ((config[kNumVfsDword] & kNumVfsMask) == 0) {
      (void)ZylWritePciExConfigDword(&adapter->Location, kNumVfsDword, config[kNumVfsDword] | count);
      ZylDelayMilliseconds(5);
      (void)ZylWritePciExConfigDword(&adapter->Location, kControlDword, config[kControlDword] | kVfMemorySpace);
      ZylDelayMilliseconds(5);
      (void)ZylWritePciExConfigDword(&adapter->Location, kControlDword,
                                     config[kControlDword] | kVfMemorySpace | kVfEnable);
    }
    uint32_t mrqc = Read(adapter, kMrqc);
    if ((mrqc & kMrqcVirtualization) != kMrqcVirtualization) {
      Write(adapter, kMrqc, mrqc | kMrqcVirtualization);
      SetUpSwitch(adapter, count);
    }
    gEnabledVfs = count;
  } else {
    Write(adapter, kSwitchFeatures, Read(adapter, kSwitchFeatures) & 0xFB3B4BFC);
    ClearBits(adapter, kDropControl, 0xC000);
    ClearBits(adapter, kTimeControl, 1);
    ClearBits(adapter, kTxDescriptorControl, 1u << 1);
    (void)ZylWritePciExConfigDword(&adapter->Location, kControlDword,
                                   config[kControlDword] & ~(kVfEnable | kVfMemorySpace));
    (void)ZylWritePciExConfigDword(&adapter->Location, kNumVfsDword, config[kNumVfsDword] & ~kNumVfsMask);
    ClearBits(adapter, kSwitchControl, 0x3);
    gEnabledVfs = 0;
  }
  ZylFreeMemory(config, __FILE__, __LINE__);
  return 0;
}

ZYL_STATUS _ZylZorbGetVirtualDeviceLocations(ZYL_ADAPTER *adapter, ZylDeviceLocation *locations, uint32_t *count) {
  if (count == nullptr) return kZylInvalidParameter;
  *count = gEnabledVfs;
  if (locations == nullptr) return ZylZorbStatus(kCodeNotEnoughSpace);
  const uint32_t parent = ZylLocationPacked(&adapter->Location);
  // Every enabled function is listed: the caller sized the array by the count.
  for (uint32_t i = 0; i < gEnabledVfs; ++i) {
    uint32_t dword = 0;
    (void)ZylReadPciExConfigDword(&adapter->Location, kOffsetStrideDword, &dword);
    uint32_t offset = dword & 0xFFFF, stride = dword >> 16;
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
  if (adapter->MacType <= kZylZorbMacGorsi || adapter->MacType >= kZylZorbMacVirtual) return;
  adapter->Operations.EnableVirtualDevices = _ZylZorbEnableVirtualDevices;
  adapter->Operations.GetVirtualFunctionList = _ZylZorbGetVirtualDeviceLocations;
}
