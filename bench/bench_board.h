// What the benches on the simulated board share: a temporary board powered
// on with the firmware tables and the adapter layer's platform access, and
// the CPU clock.
#pragma once

#include <string>

double BenchCpuSeconds();
// Creates a temporary board with this board.ini and powers it on; the
// directory, or empty (with the reason on stderr) when it failed.
std::string BenchPowerOn(const char *name, const char *boardIni);
// Powers the board off and removes its directory.
void BenchPowerOff(const std::string &dir);
