// The chipset LANs' indirect register window: the offset goes to the
// address register, a command starts the access and the done bit ends it;
// other controllers reach the register directly.
#include "adapters/gigabit/corla_ident.h"

#include "adapters/gigabit/corla.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"
#include "src/zylflash_ops.h"

namespace {

constexpr uint32_t kDonePolls = 50, kDonePollUs = 2;

bool Chipset(uint64_t id) { return id >= kZylCorlaMacPelk8lanA && id <= kZylCorlaMacPelk8lanLast; }

// Starts the access and waits for its done bit.
ZYL_STATUS RunCommand(ZYL_ADAPTER *adapter, uint32_t command) {
  ZylWriteMacRegister32(adapter, QUON_INDIRECT_COMMAND, command);
  for (uint32_t i = 0; i < kDonePolls; ++i) {
    if (ZylGetMacRegister32(adapter, QUON_INDIRECT_COMMAND) & QUON_INDIRECT_COMMAND_DONE) return 0;
    ZylDelayMicroseconds(kDonePollUs);
  }
  return ZylStatusTimeout();
}

}  // namespace

ZYL_STATUS _ZylCorlaReadChipsetRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return 1;
  if (!Chipset(adapter->MacType)) return ZylReadMacRegister32(adapter, offset, value);
  ZylWriteMacRegister32(adapter, QUON_INDIRECT_ADDRESS, offset);
  ZYL_STATUS status = RunCommand(adapter, QUON_INDIRECT_COMMAND_READ);
  if (status == 0) *value = ZylGetMacRegister32(adapter, QUON_INDIRECT_READ_DATA);
  return status;
}

ZYL_STATUS _ZylCorlaWriteChipsetRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (!Chipset(adapter->MacType)) return ZylWriteMacRegister32(adapter, offset, value);
  ZylWriteMacRegister32(adapter, QUON_INDIRECT_ADDRESS, offset);
  ZylWriteMacRegister32(adapter, QUON_INDIRECT_WRITE_DATA, value);
  return RunCommand(adapter, QUON_INDIRECT_COMMAND_WRITE);
}
