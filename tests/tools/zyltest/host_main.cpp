// Process entry of the driver on the simulated board (VEXA_BOARD names the
// board, as for the tool). A board that cannot be powered on is a run that
// could not start: exit code 2, as for a script that cannot be opened.
#include "platform/sim/board.h"
#include "tests/tools/zyltest/zyltest.h"

int main(int argc, char **argv) { return sim::RunImage(argc, argv, "zyltest", ZyltestMain, 2); }
