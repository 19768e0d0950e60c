// The image entry of Vexa.efi, the environment for getenv, and the platform
// primitives of the firmware build.
#include <stdlib.h>
#include <string.h>

#include "internal.h"

namespace {

constexpr size_t kMaxEnvironment = 512;
constexpr size_t kMaxVariableName = 256;
constexpr size_t kMaxTextVariable = 1024;

char *Environment[kMaxEnvironment];
size_t EnvironmentCount;

char ToUpper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

// Environment names compare without regard to case, as the shell's do.
bool NameMatches(const char *entry, const char *name) {
  size_t i = 0;
  for (; name[i] != '\0'; ++i)
    if (ToUpper(entry[i]) != ToUpper(name[i])) return false;
  return entry[i] == '=';
}

void AddVariable(const CHAR16 *name, size_t nameLength, const CHAR16 *value, size_t valueLength) {
  if (EnvironmentCount >= kMaxEnvironment || nameLength == 0) return;
  char *entry = (char *)malloc(nameLength + valueLength + 2);
  if (entry == nullptr) return;
  size_t k = 0;
  for (size_t i = 0; i < nameLength; ++i) entry[k++] = name[i] < 0x80 ? (char)name[i] : '?';
  entry[k] = '\0';
  if (getenv(entry) != nullptr) {  // the first of two equal names wins
    free(entry);
    return;
  }
  entry[k++] = '=';
  for (size_t i = 0; i < valueLength; ++i) entry[k++] = value[i] < 0x80 ? (char)value[i] : '?';
  entry[k] = '\0';
  Environment[EnvironmentCount++] = entry;
}

size_t WideLength(const CHAR16 *text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

bool LoadShellEnvironment(void) {
  EFI_SHELL_PROTOCOL *shell = nullptr;
  if (gBS->LocateProtocol(&gEfiShellProtocolGuid, nullptr, (void **)&shell) != EFI_SUCCESS || shell == nullptr)
    return false;
  // With no name the shell lists every name, each ended by a null, the list
  // by a second null.
  const CHAR16 *names = shell->GetEnv(nullptr);
  if (names == nullptr) return true;
  for (const CHAR16 *name = names; *name != 0; name += WideLength(name) + 1) {
    const CHAR16 *value = shell->GetEnv(name);
    if (value != nullptr) AddVariable(name, WideLength(name), value, WideLength(value));
  }
  return true;
}

// A variable counts as text when all of it is printable, as UCS-2 or as
// ASCII, with at most a terminating null.
bool DecodeText(const uint8_t *data, size_t size, CHAR16 *out, size_t *outLength) {
  if (size >= 2 && size % 2 == 0) {
    size_t units = size / 2;
    if (data[size - 2] == 0 && data[size - 1] == 0) --units;
    bool wide = units > 0;
    for (size_t i = 0; i < units && wide; ++i) {
      CHAR16 c = (CHAR16)(data[2 * i] | (data[2 * i + 1] << 8));
      if (c < 0x20 || c > 0x7E) wide = false;
      out[i] = c;
    }
    if (wide) {
      *outLength = units;
      return true;
    }
  }
  size_t chars = size;
  if (chars > 0 && data[chars - 1] == 0) --chars;
  if (chars == 0) return false;
  for (size_t i = 0; i < chars; ++i) {
    if (data[i] < 0x20 || data[i] > 0x7E) return false;
    out[i] = data[i];
  }
  *outLength = chars;
  return true;
}

void LoadFirmwareTextVariables(void) {
  if (gRT == nullptr) return;
  CHAR16 name[kMaxVariableName];
  EFI_GUID vendor = {};
  name[0] = 0;
  static uint8_t data[kMaxTextVariable];
  static CHAR16 text[kMaxTextVariable];
  // Bounded walk: a firmware that never reports the end stops here too.
  for (int guard = 0; guard < 4096; ++guard) {
    UINTN nameSize = sizeof(name);
    EFI_STATUS status = gRT->GetNextVariableName(&nameSize, name, &vendor);
    if (status == EFI_BUFFER_TOO_SMALL) {
      // A name longer than we keep: the walk cannot go on from a cut name.
      break;
    }
    if (status != EFI_SUCCESS) break;
    UINTN size = sizeof(data);
    UINT32 attributes = 0;
    if (gRT->GetVariable(name, &vendor, &attributes, &size, data) != EFI_SUCCESS) continue;
    size_t length = 0;
    if (DecodeText(data, size, text, &length)) AddVariable(name, WideLength(name), text, length);
  }
}

}  // namespace

void RuntimeLoadEnvironment(void) {
  if (!LoadShellEnvironment()) LoadFirmwareTextVariables();
}

extern "C" char *getenv(const char *name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  for (size_t i = 0; i < EnvironmentCount; ++i)
    if (NameMatches(Environment[i], name)) return Environment[i] + strlen(name) + 1;
  return nullptr;
}

extern "C" EFI_STATUS EFIAPI efi_main(EFI_HANDLE image, EFI_SYSTEM_TABLE *systemTable) {
  EFI_STATUS status = RuntimeStartImage(image, systemTable);
  if (gBS != nullptr) {
    efirt::RunExitHandlers();
    efirt::CloseAllStreams();
    efirt::FreeAllAllocations();
  }
  return status;
}

// Physical memory through the identity map that boot services keep.
uint8_t PhysRead8(uint64_t address) { return *(volatile uint8_t *)(uintptr_t)address; }
uint16_t PhysRead16(uint64_t address) { return *(volatile uint16_t *)(uintptr_t)address; }
uint32_t PhysRead32(uint64_t address) { return *(volatile uint32_t *)(uintptr_t)address; }
void PhysWrite8(uint64_t address, uint8_t value) { *(volatile uint8_t *)(uintptr_t)address = value; }
void PhysWrite16(uint64_t address, uint16_t value) { *(volatile uint16_t *)(uintptr_t)address = value; }
void PhysWrite32(uint64_t address, uint32_t value) { *(volatile uint32_t *)(uintptr_t)address = value; }

uint64_t ReadTimeStamp(void) {
  uint32_t low, high;
  __asm__ __volatile__("rdtsc" : "=a"(low), "=d"(high));
  return ((uint64_t)high << 32) | low;
}

// The compiler's marker that floating point is in use.
extern "C" int _fltused = 0;
