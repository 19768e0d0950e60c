// The token file and the HDCP provisioning files as the commands read them.
// Input: byte 0 splits the rest into two files (its value times 4 is the
// first file's size); the engine is absent, so every path ends after the
// files were read.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/runtime/runtime.h"
#include "tool/engine/hdcp.h"
#include "tool/engine/tokens.h"
#include "tool/state.h"
#include "fuzz_quiet.h"

namespace {

std::string gFirst, gSecond;

EFI_STATUS EFIAPI NoProtocol(const EFI_GUID *, VOID *, VOID **) { return EFI_NOT_FOUND; }
EFI_BOOT_SERVICES gBootServices;

void Write(const std::string &path, const uint8_t *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  if (size != 0) fwrite(data, 1, size, f);
  fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FuzzQuietStdout();
  // In memory where the system has it: every input is written twice.
  std::string base = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vexa-fuzz-files-" +
                     std::to_string(getpid());
  gFirst = base + "-a";
  gSecond = base + "-b";
  gBootServices.LocateProtocol = NoProtocol;
  gBS = &gBootServices;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  size_t split = (size_t)data[0] * 4;
  if (split > size - 1) split = size - 1;
  Write(gFirst, data + 1, split);
  Write(gSecond, data + 1 + split, size - 1 - split);
  ResetGlobalContext();

  std::vector<uint8_t> message(kHdcpProvisionMessageLength, 0);
  ReadHdcpProvisioningFile(gFirst.c_str(), gSecond.c_str(), message.data());
  ProvisionHdcpRx(gFirst.c_str(), gSecond.c_str());
  WriteToken(gFirst.c_str());
  return 0;
}
