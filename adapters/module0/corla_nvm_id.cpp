// The module block's NVM-id hooks: they read and write the image's NVM id
// through the gigabit word map (words 0x42 and 0x43).
#include "adapters/module0/corla_eeprom.h"
#include "src/zyl.h"

void _ZylCorlaInstallNvmIdHooks(ZYL_ADAPTER *adapter) {
  ZylModuleNvmIdHooks *hooks = ZylModuleNvmIdHooksOf(adapter);
  if (hooks == nullptr) return;  // no module block: nowhere to keep them
  hooks->GetNvmId32 = _ZylCorlaGetNvmId32;
  hooks->SetNvmId32 = _ZylCorlaSetNvmId32;
}
