#include <stdio.h>
#include "platform/runtime/runtime.h"
namespace vexa {
int main(int argc, CHAR16 **argv) {
  for (int i = 0; i < argc; ++i) printf("[%ls]", (const wchar_t *)argv[i]);
  printf("\n");
  return 0;
}
}  // namespace vexa
