// A server controller's physical function (10C9 at 3:0.0) with its virtual
// functions enabled by hand, and VF adapters opened with just their register
// window and the shared code's VF generation; the PF's adapter comes from
// the gigabit fixture.
#pragma once

#include <vector>

#include "adapters/gigabit/shared/quon_mbx.h"
#include "adapters/gigabit/shared/quon_vf.h"
#include "gig_fixture.h"
#include "src/pciexp_i.h"

namespace gigmbx {

constexpr uint64_t kVfWindows = 0xB0000000;
constexpr uint32_t kSriovControl = 0x168 / 4, kNumVfs = 0x170 / 4, kPageSize = 0x180 / 4, kVfBar0 = 0x184 / 4;

inline uint32_t VfNumberOf(const ZylDeviceLocation &location) {
  return ((ZylLocationDevice(&location) - 16u) * 8 + ZylLocationFunction(&location)) / 2;
}

inline ZYL_STATUS OpenVfForTest(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle, uint32_t flags) {
  uint32_t id = 0;
  ZylReadPciConfig32(&location, 0, &id);
  if ((id >> 16) != 0x10CA) return gigtest::OpenForTest(location, device, handle, flags);
  ZYL_ADAPTER *adapter = *handle;
  auto *module = (ZylCorlaAdapterInterface *)ZylAllocateMemory(sizeof(ZylCorlaAdapterInterface), __FILE__, __LINE__);
  if (module == nullptr) return ZylStatusAdapterInitFailed();
  adapter->ModuleHardware = module;
  adapter->RegisterBase = adapter->RegisterPhysical = kVfWindows + 0x4000ull * VfNumberOf(location);
  adapter->Operations.ReadMacRegister32 = _ZylCorlaReadMacRegister32;
  adapter->Operations.WriteMacRegister32 = _ZylCorlaWriteMacRegister32;
  adapter->Operations.ReleaseAdapter = gigtest::ReleaseRecord;
  module->hw.adapter = adapter;
  module->hw.reg_base = (uint8_t *)(uintptr_t)adapter->RegisterBase;
  module->hw.device_id = 0x10CA;
  return quon_setup_init_funcs(&module->hw, true) == QUON_SUCCESS ? 0 : ZylStatusAdapterInitFailed();
}

inline const ZylModuleEntries kVfEntries = {
    _ZylCorlaModuleIsDeviceSupported, OpenVfForTest,       _ZylCorlaModuleGetAdapterName, _ZylCorlaModuleIsEnabled,
    _ZylCorlaModuleGetSignature,      _ZylCorlaModuleHook, _ZylCorlaModuleGetVirtualDeviceInfo,
};

class Board {
 public:
  explicit Board(const std::string &ini = "") : pf_(ini, 0x10C9) {
    ZylReplaceModuleEntries(0, &kVfEntries);
    if (pf_.hw() != nullptr) quon_init_mbx_params(pf_.hw());
  }
  ~Board() {
    for (ZYL_ADAPTER *vf : vfs_) ZylReleaseAdapter(vf);
  }
  gigtest::Adapter &pf() { return pf_; }
  quon_hw *pfHw() { return pf_.hw(); }

  // VF Enable with `count` VFs whose windows start at kVfWindows.
  void EnableVfs(uint32_t count) {
    ZylDeviceLocation at = adaptertest::PciIo(3, 0, 0);
    ZylWritePciExConfigDword(&at, kNumVfs, count);
    ZylWritePciExConfigDword(&at, kPageSize, 1);
    ZylWritePciExConfigDword(&at, kVfBar0, (uint32_t)kVfWindows);
    ZylWritePciExConfigDword(&at, kSriovControl, 0x18);
    ZylWritePciExConfigDword(&at, kSriovControl, 0x19);
  }
  // The adapter of VF n, with the VF generation set up (null on failure).
  quon_hw *OpenVf(uint32_t n) {
    ZylDeviceLocation at = adaptertest::PciIo(3, (uint8_t)(16 + 2 * n / 8), (uint8_t)(2 * n % 8));
    ZYL_ADAPTER *handle = nullptr;
    if (ZylInitializeAdapter(&at, nullptr, &handle, 0) != 0) return nullptr;
    vfs_.push_back(handle);
    return &((ZylCorlaAdapterInterface *)handle->ModuleHardware)->hw;
  }
  sim::nic::Function &vfModel(uint32_t n) { return *pf_.f().Vfs().at(n); }
  // The PF gives VF n this address in its receive-address entry n.
  void GiveAddress(uint32_t n, const uint8_t (&mac)[6]) {
    pf_.f().Poke(0x05400 + 8 * n, mac[0] | mac[1] << 8 | mac[2] << 16 | (uint32_t)mac[3] << 24);
    pf_.f().Poke(0x05404 + 8 * n, mac[4] | mac[5] << 8 | 0x80000000u);
  }

 private:
  gigtest::Adapter pf_;
  std::vector<ZYL_ADAPTER *> vfs_;
};

}  // namespace gigmbx
