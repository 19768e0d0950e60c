// The variable input file from arbitrary bytes, read and applied against
// the simulated engine: the reader, the bit-wise entries and every value
// conversion and check must end cleanly, within their buffers.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "tool/engine/vars/cvars.h"
#include "tool/engine/vars/update.h"
#include "tool/state.h"
#include "fuzz_quiet.h"

namespace {

// In memory where the system has it: every input is written.
std::string InputPath() {
  return std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vexa-fuzz-fovfile-" +
         std::to_string(getpid()) + ".cfg";
}

sim::MemoryBoard gBoard;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The reader and the update print; keep the fuzzer's output readable.
  FuzzQuietStdout();
  std::string error;
  if (!sim::PowerOn(&gBoard, &error)) abort();
  gST = sim::SystemTable();
  gBS = gST->BootServices;
  gRT = gST->RuntimeServices;
  gImageHandle = sim::ImageHandle();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = InputPath();
  FILE *file = fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  fwrite(data, 1, size, file);
  fclose(file);

  ResetGlobalContext();
  GlobalContext.Prompt = 0;
  if (ApplyFovFile(path.c_str()) == 0)
    ApplyVariableUpdate();
  else
    FreeVariableNameList();
  // Each input is a run of its own: the freed list is not the next one's.
  VariableNameList = nullptr;
  unlink(path.c_str());
  return 0;
}
