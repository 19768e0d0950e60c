// Process entry of the host build: the tool as an image on the simulated
// board.
#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"

int main(int argc, char **argv) { return sim::RunImage(argc, argv, "vexa", vexa::main); }
