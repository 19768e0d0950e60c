// Transmit and receive resources. Rings and buffers are made by the
// resource slots, which the module does not fill yet; release then has
// nothing of theirs to free.
#include "adapters/module3/zorb_i.h"

ZYL_STATUS _ZylZorbFreeTransmitResources(ZYL_ADAPTER *) { return 0; }
ZYL_STATUS _ZylZorbFreeReceiveResources(ZYL_ADAPTER *) { return 0; }
