// The 10-gigabit flash as initialisation maps it. The flash layer (bit-bang
// pins, the flash software interface, part detection) is not part of the
// module yet: the description stays as initialisation zeroed it, and the
// flash slots stay empty.
#include "adapters/module3/zorb_i.h"

ZYL_STATUS _ZylZorbSetupFlashBitBang(ZYL_ADAPTER *) { return 0; }
ZYL_STATUS _ZylZorbSetupFlswRegisters(ZYL_ADAPTER *) { return 0; }
ZYL_STATUS _ZylZorbDetectFlash(ZYL_ADAPTER *) { return 0; }
