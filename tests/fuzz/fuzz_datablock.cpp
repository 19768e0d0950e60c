// Lines of a data-block file from arbitrary bytes: name = value, text or up
// to 512 hexadecimal bytes; outputs stay within their sizes.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "tool/spi/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the room of the outputs.
  uint32_t nameSize = 1 + data[0] % 40, valueSize = 1 + (uint32_t)data[0] * 3;
  std::string line((const char *)data + 1, size - 1);
  line = line.substr(0, strlen(line.c_str()));
  std::string name(nameSize, '\xAA');
  std::string value(valueSize, '\xAA');
  int32_t errors = 0, kind = 0;
  uint32_t count = 0;
  if (ParseDataBlockLine(line.c_str(), name.data(), nameSize, (uint8_t *)value.data(), valueSize, &errors, &kind,
                         &count) == 1) {
    if (memchr(name.data(), '\0', nameSize) == nullptr) __builtin_trap();
    if (kind == kDataBlockBytes && count > valueSize) __builtin_trap();
  }
  return 0;
}
