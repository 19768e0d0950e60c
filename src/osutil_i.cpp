// The rest of the adapter layer's operating-system interface: console and
// reset services, argument narrowing, the layer's version text, bit
// reversal and paged PHY access.
#include <stdio.h>
#include <string.h>

#include "platform/runtime/runtime.h"
#include "src/device_i.h"

EFI_STATUS ZylClearConsole(void) { return gST->ConOut->ClearScreen(gST->ConOut); }

void ZylResetSystem(void) { gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr); }

int ZylPromptAndWaitForKey(const char *text) {
  printf("%s\n", text != nullptr ? text : "");
  fflush(stdout);
  return getchar();
}

void ZylNarrowArguments(uint8_t count, CHAR16 **arguments) {
  if (arguments == nullptr) return;
  for (uint8_t i = 0; i < count; ++i) {
    CHAR16 *wide = arguments[i];
    if (wide == nullptr) continue;
    // In place: the narrow string is never longer than the wide one.
    char *narrow = reinterpret_cast<char *>(wide);
    uint32_t n = 0;
    for (; wide[n] != 0; ++n) narrow[n] = (char)(wide[n] & 0xFF);
    narrow[n] = '\0';
  }
}

uint32_t ZylReverseBits(uint32_t value, uint32_t count) {
  uint32_t result = 0;
  if (count > 32) count = 32;
  for (uint32_t i = 0; i < count; ++i)
    if ((value >> i) & 1) result |= 1u << (count - 1 - i);
  return result;
}

// The year of the layer's source-control date keyword.
static const char kDateKeyword[] = "$Date: 2013/03/13 13:47:09 $";
static char gVersionRecord[5];

const char *ZylGetVersionRecord(void) {
  for (int i = 0; i < 4; ++i) gVersionRecord[i] = kDateKeyword[7 + i];
  gVersionRecord[4] = '\0';
  return gVersionRecord;
}

// A paged PHY address packs an 11-bit page above a 5-bit register.
static uint32_t PagedPhyAddress(uint32_t page, uint32_t reg) { return ((page % 2048) << 5) | (reg % 32); }

ZYL_STATUS ZylReadPagedPhyRegister(ZYL_ADAPTER *handle, uint32_t page, uint32_t reg, uint16_t *value) {
  return ZylReadPhyRegister16(handle, PagedPhyAddress(page, reg), value);
}

ZYL_STATUS ZylWritePagedPhyRegister(ZYL_ADAPTER *handle, uint32_t page, uint32_t reg, uint16_t value) {
  return ZylWritePhyRegister16(handle, PagedPhyAddress(page, reg), value);
}

bool ZylQueryOsValue18(uint32_t *value) {
  if (value != nullptr) *value = 18;
  return true;
}

bool ZylQueryOsValue9(uint32_t *value) {
  if (value != nullptr) *value = 9;
  return false;
}

uint32_t ZylReadDwordAfterHeader(const void *record) {
  uint32_t value = 0;
  if (record != nullptr) memcpy(&value, static_cast<const uint8_t *>(record) + 4, sizeof(value));
  return value;
}

uint32_t ZylReadDwordBeforeBlock(const void *block) {
  uint32_t value = 0;
  if (block != nullptr) memcpy(&value, static_cast<const uint8_t *>(block) - 4, sizeof(value));
  return value;
}

// The interface's constant entries, which nothing calls on this platform.
void ZylOsNoOperation(void) {}
uint32_t ZylOsAnswerOne(void) { return 1; }
uint32_t ZylOsAnswerZero(void *) { return 0; }
bool ZylOsAnswerFalse(void *) { return false; }
