// Image start-up shared by the firmware build and the simulated board.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/runtime/runtime.h"

EFI_HANDLE gImageHandle;
EFI_SYSTEM_TABLE *gST;
EFI_BOOT_SERVICES *gBS;
EFI_RUNTIME_SERVICES *gRT;

// Loads the environment for getenv; each platform provides its own.
void RuntimeLoadEnvironment(void);

namespace {

constexpr int kMaxWords = 256 + 1;

bool IsBlank(CHAR16 c) { return c == u' ' || c == u'\t'; }

void PrintToConsole(const char *text) {
  // The C runtime may not be usable this early on old firmware: write
  // through the console protocol directly.
  if (gST == nullptr || gST->ConOut == nullptr) return;
  CHAR16 wide[160];
  size_t n = 0;
  for (; text[n] != '\0' && n + 1 < sizeof(wide) / sizeof(wide[0]); ++n) wide[n] = (CHAR16)(unsigned char)text[n];
  wide[n] = 0;
  gST->ConOut->OutputString(gST->ConOut, wide);
}

}  // namespace

int RuntimeSplitCommandLine(const CHAR16 *line, uint32_t lengthInBytes, CHAR16 **words, int maxWords) {
  int count = 0;
  if (line == nullptr) return 0;
  size_t length = lengthInBytes / sizeof(CHAR16);
  size_t i = 0;
  while (i < length && line[i] != 0 && count < maxWords) {
    while (i < length && IsBlank(line[i])) ++i;
    if (i >= length || line[i] == 0) break;
    // Measure the word first, then copy it without its quotes.
    size_t start = i;
    bool quoted = false;
    size_t chars = 0;
    for (size_t j = start; j < length && line[j] != 0; ++j) {
      if (line[j] == u'"') {
        quoted = !quoted;
        continue;
      }
      if (!quoted && IsBlank(line[j])) break;
      ++chars;
    }
    CHAR16 *word = (CHAR16 *)malloc((chars + 1) * sizeof(CHAR16));
    if (word == nullptr) break;
    size_t k = 0;
    quoted = false;
    for (; i < length && line[i] != 0; ++i) {
      if (line[i] == u'"') {
        quoted = !quoted;
        continue;
      }
      if (!quoted && IsBlank(line[i])) break;
      word[k++] = line[i];
    }
    word[k] = 0;
    words[count++] = word;
  }
  return count;
}

void RuntimeFreeArgs(CHAR16 **words, int count) {
  for (int i = 0; i < count; ++i) free(words[i]);
}

EFI_STATUS RuntimeStartImage(EFI_HANDLE image, EFI_SYSTEM_TABLE *systemTable) {
  gImageHandle = image;
  gST = systemTable;
  gBS = systemTable ? systemTable->BootServices : nullptr;
  gRT = systemTable ? systemTable->RuntimeServices : nullptr;
  if (systemTable == nullptr || gBS == nullptr) return EFI_INVALID_PARAMETER;
  if (systemTable->Hdr.Revision < EFI_1_10_SYSTEM_TABLE_REVISION) {
    PrintToConsole("This application requires UEFI firmware of revision 1.10 or later.\r\n");
    return EFI_INCOMPATIBLE_VERSION;
  }
  gBS->SetWatchdogTimer(0, 0, 0, nullptr);
  RuntimeLoadEnvironment();

  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  CHAR16 *words[kMaxWords + 1];  // and the terminating null
  int count = 0;
  if (gBS->HandleProtocol(image, &gEfiLoadedImageProtocolGuid, (void **)&loaded) == EFI_SUCCESS && loaded != nullptr)
    count = RuntimeSplitCommandLine((const CHAR16 *)loaded->LoadOptions, loaded->LoadOptionsSize, words, kMaxWords);
  words[count] = nullptr;
  int result = vexa::main(count, words);
  RuntimeFreeArgs(words, count);
  fflush(stdout);
  return (EFI_STATUS)(uint32_t)result;
}
