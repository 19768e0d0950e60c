// The gigabit tests' fixture: a board with one gigabit function at 3:0.0
// and the layer started, an adapter opened on it through the registry with
// the module's memory-window register access in its register slots, and
// the shared-code record set up for the device. NVM geometry and the NVM
// operations a generation would install are set by the tests themselves.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "adapter_fixture.h"
#include "adapters/gigabit/corla.h"
#include "adapters/gigabit/corla_regs.h"
#include "adapters/gigabit/module0.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_mng.h"
#include "adapters/gigabit/shared/quon_nvm.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"
#include "testbed_trace.h"

namespace gigtest {

namespace gb = sim::nic::gigabit;

// Opens adapters of the gigabit module the way its initialisation will:
// record, register window, register slots, MAC id and shared-code set-up.
inline ZYL_STATUS ReleaseRecord(ZYL_ADAPTER *adapter) {
  ZylFreeMemory(adapter->ModuleHardware, __FILE__, __LINE__);
  adapter->ModuleHardware = nullptr;
  return 0;
}

inline ZYL_STATUS OpenForTest(ZylDeviceLocation location, ZYL_DEVICE *, ZYL_ADAPTER **handle, uint32_t) {
  ZYL_ADAPTER *adapter = *handle;
  uint32_t bar = 0;
  if (ZylReadPciConfig32(&location, 4, &bar) != 0) return ZylStatusAdapterInitFailed();
  auto *module = (ZylCorlaAdapterInterface *)ZylAllocateMemory(sizeof(ZylCorlaAdapterInterface), __FILE__, __LINE__);
  if (module == nullptr) return ZylStatusAdapterInitFailed();
  adapter->ModuleHardware = module;
  adapter->RegisterBase = adapter->RegisterPhysical = bar & ~0xFu;
  uint32_t ioBar = 0;
  if (ZylReadPciConfig32(&location, 6, &ioBar) == 0 && (ioBar & 1) != 0) adapter->IoPortBase = (uint16_t)(ioBar & ~3u);
  adapter->Operations.ReadMacRegister32 = _ZylCorlaReadMacRegister32;
  adapter->Operations.WriteMacRegister32 = _ZylCorlaWriteMacRegister32;
  adapter->Operations.ReleaseAdapter = ReleaseRecord;
  if (!_ZylCorlaSetMacId(adapter)) return ZylStatusAdapterInitFailed();
  module->hw.adapter = adapter;
  module->hw.reg_base = (uint8_t *)(uintptr_t)adapter->RegisterBase;
  return quon_setup_init_funcs(&module->hw, false) == QUON_SUCCESS ? 0 : ZylStatusAdapterInitFailed();
}

inline const ZylModuleEntries kTestEntries = {
    _ZylCorlaModuleIsDeviceSupported, OpenForTest,         _ZylCorlaModuleGetAdapterName, _ZylCorlaModuleIsEnabled,
    _ZylCorlaModuleGetSignature,      _ZylCorlaModuleHook, _ZylCorlaModuleGetVirtualDeviceInfo,
};

class Adapter {
 public:
  // `ini` adds board keys; the function is 8086:`device` at 3:0.0.
  explicit Adapter(const std::string &ini = "", uint16_t device = 0x10C9) {
    char line[64];
    snprintf(line, sizeof(line), "nic.0 = 3:0.0 8086 %04x\n", device);
    board_.Start(line + ini);
    ZylReplaceModuleEntries(0, &kTestEntries);
    ZylDeviceLocation location = adaptertest::Plain(3, 0, 0);
    status_ = ZylInitializeAdapter(&location, nullptr, &handle_, 0);
    if (status_ == 0) hw_ = &((ZylCorlaAdapterInterface *)handle_->ModuleHardware)->hw;
    f_ = sim::nic::FunctionOf(0);
  }
  ~Adapter() {
    if (handle_ != nullptr) ZylReleaseAdapter(handle_);
    ZylReplaceModuleEntries(0, nullptr);
  }
  ZYL_STATUS status() const { return status_; }
  ZYL_ADAPTER *handle() const { return handle_; }
  quon_hw *hw() const { return hw_; }
  sim::nic::Function &f() const { return *f_; }
  gb::State &model() const { return gb::StateOf(*f_); }

  // The geometry and operations of a bit-banged EEPROM of the model's kind.
  void UseSerialEeprom(gb::EepromKind kind) {
    quon_nvm_info &nvm = hw_->nvm;
    bool spi = kind == gb::EepromKind::Spi8 || kind == gb::EepromKind::Spi16;
    nvm.type = spi ? quon_nvm_eeprom_spi : quon_nvm_eeprom_microwire;
    nvm.word_size = (uint16_t)gb::EepromWords(model().eeprom);
    nvm.bit_delay_us = spi ? 1 : 50;
    nvm.opcode_bits = spi ? 8 : 3;
    nvm.address_bits = kind == gb::EepromKind::Spi16 ? 16 : kind == gb::EepromKind::Microwire6 ? 6 : 8;
    nvm.page_size = kind == gb::EepromKind::Spi8 ? 8 : 32;
    nvm.ops.acquire = quon_acquire_nvm_generic;
    nvm.ops.release = quon_release_nvm_generic;
    nvm.ops.read = spi ? quon_read_nvm_spi : quon_read_nvm_microwire;
    nvm.ops.write = spi ? quon_write_nvm_spi : quon_write_nvm_microwire;
    nvm.ops.validate = quon_validate_nvm_checksum_generic;
    nvm.ops.update = quon_update_nvm_checksum_generic;
  }
  // The register-driven read of the same EEPROM.
  void UseRegisterRead() {
    hw_->nvm.type = quon_nvm_flash_hw;
    hw_->nvm.word_size = (uint16_t)gb::EepromWords(model().eeprom);
    hw_->nvm.ops.read = quon_read_nvm_eerd;
    hw_->nvm.ops.validate = quon_validate_nvm_checksum_generic;
  }

 private:
  paltest::Board board_;
  ZYL_ADAPTER *handle_ = nullptr;
  quon_hw *hw_ = nullptr;
  sim::nic::Function *f_ = nullptr;
  ZYL_STATUS status_ = 1;
};

// The virtual clock's microseconds, for bounded waits.
inline uint64_t NowUs() { return sim::NowNanoseconds() / 1000; }

}  // namespace gigtest
