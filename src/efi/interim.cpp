// Stand-ins for adapter-core pieces that the layer refers to and that have
// not landed yet. Each definition goes away when its owner's lands.
#include "src/efi/zylos.h"
#include "src/hwbus_i.h"


