// Stopping the adapter: the shared code's stop, whatever it answers.
#include "adapters/module3/zorb_i.h"

ZYL_STATUS _ZylZorbStopAdapter(ZYL_ADAPTER *adapter) {
  (void)zorb_stop_adapter(ZylZorbHw(adapter));
  return 0;
}
