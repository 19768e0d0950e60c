// Reaching the registers through the PCI configuration window: which
// controllers have the address/data pair, and the check that a register
// really answers through it before the adapter relies on it.
#include "adapters/gigabit/corla_csr.h"

#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"

namespace {

constexpr uint32_t kNoDevice = 0xFFFFFFFFu;  // what a read from an absent function gives
constexpr uint32_t kAddressDword = QUON_PCI_CSR_ADDRESS / 4, kDataDword = QUON_PCI_CSR_DATA / 4;

ZYL_STATUS ResourceUnavailable() { return ZylStatus(kZylWordResourceUnavailable); }

}  // namespace

bool _ZylCorlaHasCsrConfigWindow(uint64_t macId) {
  return macId == kZylCorlaMacPelk8lanE || macId == kZylCorlaMacPelk8lanF || macId == kZylCorlaMacPelk8lanLast ||
         macId >= kZylCorlaMacYamsiC;
}

ZYL_STATUS _ZylCorlaConfigureCsrConfigAccess(ZYL_ADAPTER *adapter) {
  if (!_ZylCorlaHasCsrConfigWindow(adapter->MacType)) return ResourceUnavailable();
  ZylMaskedDebugPrint(kZylDebugInit, "Registers for access to the CSR via PCI I/O Configuration Space - configured\n");
  adapter->CsrWindow.AddressIndex = kAddressDword;
  adapter->CsrWindow.DataIndex = kDataDword;
  adapter->CsrWindow.AccessBits = QUON_PCI_CSR_ADDRESS_ENABLE;
  ZylInitializeSpinLock(&adapter->CsrWindow.Lock);
  return 0;
}

// A device that is absent or asleep answers all ones; 0 is no status a
// running controller reports.
bool _ZylCorlaCheckCsrConfigSpaceAccess(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return false;
  ZylMaskedDebugPrint(kZylDebugInit, "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
  if (_ZylCorlaConfigureCsrConfigAccess(adapter) != 0) {
    ZylMaskedDebugPrint(kZylDebugInit, "Access to CSR via I/O PCI is not supported for this device\n");
    return false;
  }
  uint32_t value = 0;
  ZYL_STATUS status = ZylReadMacRegister32(adapter, QUON_STATUS, &value);
  ZylMaskedDebugPrint(kZylDebugInit, "CSR via PCI I/O: STATUS #%08X\n", value);
  if (status == 0 && value != 0 && value != kNoDevice) return true;
  ZylMaskedDebugPrint(kZylDebugInit, "CSR via PCI I/O: STATUS RD error (#%08x)\n", status);
  return false;
}
