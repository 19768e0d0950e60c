// Small shared routines: bounds-checked string and memory wrappers that turn
// a failure into a status code, hex text and bytes, the yes/no prompt, text
// trimming, time stamps and delays, and environment stubs.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// Answers of PromptYesNo.
constexpr uint8_t kAnswerYes = 1;
constexpr uint8_t kAnswerNo = 2;

// ConvertCase kinds.
constexpr int32_t kCaseUpper = 1;
constexpr int32_t kCaseLower = 2;

// Bounds-checked wrappers: a null pointer gives 3, a zero size or count 49.
int32_t SafeVsprintf(char *buffer, uint32_t size, uint32_t count, const char *format, va_list args);
int32_t SafeSprintf(char *buffer, uint32_t size, uint32_t count, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t SafeMemcpy(void *destination, uint32_t destinationSize, const void *source, uint32_t count);
int32_t SafeStrcpy(char *destination, uint32_t size, const char *source);
int32_t SafeStrncpy(char *destination, uint32_t size, const char *source, uint32_t count);
int32_t SafeStrcat(char *destination, uint32_t size, const char *source);
int32_t SafeStrncat(char *destination, uint32_t size, const char *source, uint32_t count);
int32_t SafeStrtok(char **token, char *text, const char *delimiters, char **context);
int32_t SafeStrcmp(const char *a, const char *b);
int32_t SafeStrncmp(const char *a, const char *b, uint32_t count);
int32_t SafeSscanf(const char *text, const char *format, ...) __attribute__((format(scanf, 2, 3)));

// Hex text and bytes.
int32_t HexStringToBytes(const char *text, uint8_t *out, uint32_t count);
int32_t IsHexStringOfLength(const char *text, uint32_t count);
void GetHexStringByteCount(const char *text, uint32_t *count, int32_t *odd);
int32_t BytesToCharString(const uint8_t *bytes, char *out, uint32_t length);
int32_t BytesToHexString(const uint8_t *bytes, char *out, uint32_t length);
int32_t BytesToHexStringReversed(const uint8_t *bytes, char *out, uint32_t length);
int32_t TextToBytes(const char *text, uint8_t *out, uint32_t length);
int32_t ReverseBytes(const uint8_t *source, uint8_t *destination, uint32_t length);
void PrintHexDump(const uint8_t *data, uint32_t length, uint32_t limit);

// Prompt, text and time.
int32_t PromptYesNo(const char *message, uint8_t *answer, int32_t skip);
char *TrimCharacter(char *text, char character);
int32_t ConvertCase(char *text, int32_t kind);
void ReadConsoleLine(char *buffer, uint32_t length);

struct TIME_STAMP {
  uint32_t Seconds;
  uint32_t Fraction;
};
int32_t GetTimeStamp(TIME_STAMP *stamp);
int32_t GetElapsedMilliseconds(const TIME_STAMP *start, const TIME_STAMP *end, uint64_t *milliseconds);
int32_t GetElapsedSeconds(const TIME_STAMP *start, const TIME_STAMP *end, uint32_t *seconds);
void SleepMilliseconds(uint32_t count);
void SleepSeconds(uint32_t count);

// Environment stubs: fixed answers in the firmware environment.
int32_t GetOsType(void);
int32_t GetGpioPinRecordSize(void);
int32_t PrepareHardwareAccess(void);
int32_t DisableVarnRegion(int32_t region, uint32_t flags);
int32_t ReleaseHardwareAccess(int32_t value);
int32_t OsServiceOpen(void);
int32_t OsServiceClose(void);
int32_t OsServiceSelect(int32_t value);
int32_t OsServiceReset(int32_t value);
int32_t OsServiceRead(void *buffer);
int32_t OsServiceWrite(const void *buffer, uint32_t length);
int32_t OsServiceQuery(void *buffer);
int32_t OsServiceControl(void *buffer, uint32_t length, uint64_t value, int32_t flags);
