// Process entry of the driver on the simulated board (VEXA_BOARD names the
// board, as for the tool).
#include "platform/sim/board.h"
#include "tests/tools/zyltest/zyltest.h"

int main(int argc, char **argv) { return sim::RunImage(argc, argv, "zyltest", ZyltestMain); }
