// The generations' fillers. Each stores its generation's parameter set-up
// into slot 0 of the tables; a generation whose own operations are not in
// this build keeps the generic defaults there, which succeed and leave the
// record's parameters as they were.
#include "adapters/module0/shared/quon_api.h"

void quon_init_function_pointers_vf(quon_hw *) {}
