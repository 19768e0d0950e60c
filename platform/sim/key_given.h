// Whether board.ini set a key: a device may then put a default of its own
// (one per device kind) in place of the declared one.
#pragma once

namespace sim {

bool KeyGiven(const char *key);

}  // namespace sim
