// Leveled console output: every print of the tool goes through ConsolePrint.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "platform/uefi/uefi.h"

// Print levels.
constexpr int32_t kLevelNormal = 0;
constexpr int32_t kLevelVerbose1 = 1;
constexpr int32_t kLevelVerbose2 = 2;
constexpr int32_t kLevelError = 3;
constexpr int32_t kLevelWarning = 4;
constexpr int32_t kLevelSuccess = 5;

constexpr int kPrintBufferSize = 4096;

int32_t ConsolePrint(int32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Same as ConsolePrint for a format that comes from a table (status and UI
// texts): the caller's arguments must match the text's conversions.
int32_t ConsolePrintV(int32_t level, const char *format, va_list args);
void SetVerboseMode(int32_t flag);
void SetPagingMode(int32_t flag);
int32_t OpenVerboseLog(const char *name);
void CloseVerboseLog(void);
int32_t EchoToVerboseLog(const char *text);
const char *GetLastErrorText(void);
void SetConsoleOutput(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *protocol);
void SetTextColor(int32_t attribute);
void ResetTextColor(void);
void GetScreenSize(int32_t *rows, int32_t *columns);
void PageOutput(const char *text);
int32_t SaveColumn(int32_t position);
int32_t RestoreColumn(void);
void PrintBinaryData(uint32_t total, const uint8_t *data, int32_t count);
void DebugPrint(const char *format, ...);
void DebugHexDump(const void *data, uint32_t length);
void ParserTrace(const char *text);
// Back to the state of a new run: no log, no console protocol, gates off,
// no last error text.
void ConsoleResetState(void);

// Error and warning reports (the tool's ErrorReport convention): UI text 84
// with the code, then the code's status text formatted with the arguments,
// then a line feed, all at level 3. The Once forms skip a code equal to
// LastErrorCode and store the code there afterwards.
void ErrorReport(int32_t code, ...);
void ErrorReportOnce(int32_t code, ...);
void WarningReport(int32_t code, ...);
