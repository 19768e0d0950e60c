// The image's main on firmware: the runtime's start-up calls vexa::main,
// which in this image is the driver.
#include "platform/runtime/runtime.h"
#include "tests/tools/zyltest/zyltest.h"

namespace vexa {
int main(int argc, CHAR16 **argv) { return ZyltestMain(argc, argv); }
}  // namespace vexa
