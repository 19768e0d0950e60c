// The SMBIOS structure walk over arbitrary bytes: every reader must stay
// inside the table.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "tool/smbios.h"
#include "fuzz_quiet.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FuzzQuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFF) return 0;
  // An exact-size copy, so that any read past the end is caught.
  std::vector<uint8_t> table(data, data + size);
  SmbiosUseTable(table.data(), (uint16_t)size);
  uint8_t status[24];
  uint32_t length = sizeof status;
  SmbiosGetFwStatus(status, &length);
  char text[64];
  for (int which = 0; which < 3; ++which) SmbiosFindByType(0, which, text, sizeof text);
  SmbiosFindByType(131, 0, text, sizeof text);
  SmbiosFindByType(4, 0, text, sizeof text);
  SmbiosForgetTable();
  return 0;
}
