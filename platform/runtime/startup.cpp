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

// One word more than main takes, so that main sees an over-long line.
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

namespace {

// Walks one word of a command line: blanks end it, double quotes group and
// are dropped, a caret takes the next character as it stands (so ^" is a
// quote and ^^ a caret). Returns the position after the word; out, when
// given, receives the word's characters.
size_t ScanWord(const CHAR16 *line, size_t i, size_t length, CHAR16 *out, size_t *count) {
  bool quoted = false;
  size_t n = 0;
  for (; i < length && line[i] != 0; ++i) {
    CHAR16 c = line[i];
    if (c == u'^') {
      if (i + 1 >= length || line[i + 1] == 0) continue;
      c = line[++i];
    } else if (c == u'"') {
      quoted = !quoted;
      continue;
    } else if (!quoted && IsBlank(c)) {
      break;
    }
    if (out != nullptr) out[n] = c;
    ++n;
  }
  *count = n;
  return i;
}

}  // namespace

int RuntimeSplitCommandLine(const CHAR16 *line, uint32_t lengthInBytes, CHAR16 **words, int maxWords) {
  int count = 0;
  if (line == nullptr) return 0;
  size_t length = lengthInBytes / sizeof(CHAR16);
  size_t i = 0;
  while (count < maxWords) {
    while (i < length && IsBlank(line[i])) ++i;
    if (i >= length || line[i] == 0) break;
    // Measure the word first, then copy it.
    size_t chars = 0;
    ScanWord(line, i, length, nullptr, &chars);
    CHAR16 *word = (CHAR16 *)malloc((chars + 1) * sizeof(CHAR16));
    if (word == nullptr) break;
    i = ScanWord(line, i, length, word, &chars);
    word[chars] = 0;
    words[count++] = word;
  }
  return count;
}

size_t RuntimeBuildCommandLine(int argc, const char *const *argv, CHAR16 *line, size_t capacity) {
  size_t n = 0;
  auto put = [&](char c) {
    if (line != nullptr && n + 1 < capacity) line[n] = (CHAR16)(unsigned char)c;
    ++n;
  };
  for (int a = 0; a < argc; ++a) {
    if (a > 0) put(' ');
    const char *word = argv[a];
    bool group = word[0] == '\0';
    for (const char *p = word; *p != '\0'; ++p)
      if (*p == ' ' || *p == '\t') group = true;
    if (group) put('"');
    for (const char *p = word; *p != '\0'; ++p) {
      if (*p == '"' || *p == '^') put('^');
      put(*p);
    }
    if (group) put('"');
  }
  if (line != nullptr && capacity > 0) line[n < capacity ? n : capacity - 1] = 0;
  return n;
}

void RuntimeFreeArgs(CHAR16 **words, int count) {
  for (int i = 0; i < count; ++i) free(words[i]);
}

EFI_STATUS RuntimeStartImage(EFI_HANDLE image, EFI_SYSTEM_TABLE *systemTable) {
  return RuntimeStartImageWith(image, systemTable, vexa::main);
}

EFI_STATUS RuntimeStartImageWith(EFI_HANDLE image, EFI_SYSTEM_TABLE *systemTable, RuntimeMainFunction entry) {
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
  int result = entry(count, words);
  RuntimeFreeArgs(words, count);
  fflush(stdout);
  return (EFI_STATUS)(uint32_t)result;
}
