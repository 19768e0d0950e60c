// The offload switch: turns the controller's offloads and the test
// features behind them on and off as the layer's offload word changes.
#include "adapters/module3/zorb_i_offload.h"

void _ZylZorbSetOffloadSlots(ZYL_ADAPTER *adapter) {
  _ZylZorbSetSecuritySlots(adapter);
  _ZylZorbSetRssSlots(adapter);
}
