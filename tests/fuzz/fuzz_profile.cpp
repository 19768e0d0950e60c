// Key = value profiles and the variable input file from arbitrary bytes:
// every lookup must end cleanly, within its buffers.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "tool/memfile.h"
#include "tool/profile.h"
#include "fuzz_quiet.h"

namespace {

// In memory where the system has it: every input is written.
std::string ProfilePath() {
  return std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vexa-fuzz-profile-" +
         std::to_string(getpid()) + ".txt";
}

bool AnyName(const char *name) { return name[0] == 'A'; }
bool NoName(const char *) { return false; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The getters print their errors; keep the fuzzer's output readable.
  FuzzQuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = ProfilePath();
  FILE *file = fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  fwrite(data, 1, size, file);
  fclose(file);

  // A key taken from the input itself, so that lookups also hit.
  size_t keyLength = 0;
  while (keyLength < size && keyLength < 70 && data[keyLength] != '=' && data[keyLength] != '\n') ++keyLength;
  std::string key((const char *)data, keyLength);

  char value[kProfileValueSize];
  int32_t number = 0;
  uint8_t byte = 0;
  // One key per input, picked by the size: each lookup costs file reads.
  const char *keys[] = {key.c_str(), "Key", "a"};
  const char *k = keys[size % 3];
  GetProfileValue(path.c_str(), k, value, sizeof value);
  ProfileKeyExists(path.c_str(), k);
  GetProfileNumber(path.c_str(), k, &number);
  GetProfileByte(path.c_str(), k, &byte);
  CloseProfileFile(1);

  char name[16];
  ValidateCvarInputFileWith(path.c_str(), name, sizeof name, CvarNameChecks{AnyName, NoName});
  static char line[kProfileLineSize + 1];
  GetCvarInputFileValue(path.c_str(), size & 1 ? key.c_str() : "Key", line);

  MemFile *stream = MemFileOpen(path.c_str(), "r+b");
  if (stream != nullptr) {
    char buffer[64];
    while (!MemFileEof(stream) && MemFileGets(buffer, sizeof buffer, stream) != nullptr) {
    }
    MemFileSeek(stream, (int64_t)size / 2, 0);
    MemFilePutc('x', stream);
    MemFileClose(stream);
  }
  unlink(path.c_str());
  return 0;
}
