// Leveled console output, the verbose log, colours by level, the pager and
// the error and warning reports.
#include "tool/console.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tool/files.h"
#include "tool/messages.h"
#include "tool/state.h"
#include "tool/util.h"
#include "tool/status.h"

namespace {

constexpr int32_t kNoColor = -1;
constexpr int32_t kDefaultAttribute = 7;  // light grey on black
// Indexed by print level, so the order must follow the kLevel constants: an error, level 3, takes
// attribute 4, while levels 0 and 1 leave the colour alone.
constexpr int32_t ConsoleColorTable[] = {kNoColor, kNoColor, 14, 4, 14, 2};
constexpr int32_t kLevelCount = sizeof(ConsoleColorTable) / sizeof(ConsoleColorTable[0]);
constexpr int32_t kUiBinaryDataCaption = 31;
constexpr int32_t kUiPressAnyKey = 32;
constexpr int32_t kUiErrorPrefix = 84;
constexpr int32_t kUiWarningPrefix = 85;
constexpr int kReportTextSize = 256;  // 255 characters and the terminator

constexpr int32_t kScreenRows = 24;
constexpr int32_t kScreenColumns = 80;

char PrintBuffer[kPrintBufferSize];
// Points into PrintBuffer and owns nothing, so the text lasts only until the next ConsolePrintV
// call, which clears that buffer.
const char *LastErrorText;

int32_t VerboseGate;
FILE *VerboseLog;
bool CloseRegistered;

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConsoleOut;

int32_t PagingGate;
bool ScreenSizeKnown;
int32_t ScreenCapacity;
int32_t ScreenWidth;
int32_t ScreenPosition;
int32_t SavedPosition;

int32_t LevelAttribute(int32_t level) {
  if (level < 0 || level >= kLevelCount) return kNoColor;
  return ConsoleColorTable[level];
}

// Start of the row that holds position n, where a position exactly on a row
// boundary counts as the end of the row before.
int32_t RowStart(int32_t n, int32_t width) {
  // At width 80, 100 gives 80, 160 also gives 80, and 0 stays 0.
  if (n % width != 0) return n - n % width;
  if (n >= width) return n - width;
  return 0;
}

}  // namespace

// CloseRegistered is kept, since the exit handler stays registered for the life of the process.
// PageOutput reads the screen size again once ScreenSizeKnown is false.
void ConsoleResetState(void) {
  CloseVerboseLog();
  PrintBuffer[0] = '\0';
  LastErrorText = nullptr;
  VerboseGate = 0;
  ConsoleOut = nullptr;
  PagingGate = 0;
  ScreenSizeKnown = false;
  ScreenPosition = 0;
  SavedPosition = 0;
}

int32_t ConsolePrintV(int32_t level, const char *format, va_list args) {
  int32_t attribute = LevelAttribute(level);
  memset(PrintBuffer, 0, sizeof PrintBuffer);
  // Only a gate of exactly 1 lets verbose text through. Suppressed text counts as success and
  // misses the log file too.
  if ((level == kLevelVerbose1 || level == kLevelVerbose2) && VerboseGate != 1) return 0;

  int32_t status = SafeVsprintf(PrintBuffer, sizeof PrintBuffer, sizeof PrintBuffer, format, args);
  if (status != 0) return status;

  if (VerboseLog != nullptr) EchoToVerboseLog(PrintBuffer);
  if (level == kLevelError) LastErrorText = PrintBuffer;

  if (ConsoleOut != nullptr) {
    // Paging comes before the colour change, so the key prompt is not drawn in this level's
    // colour.
    PageOutput(PrintBuffer);
    SetTextColor(attribute);
    printf("%s", PrintBuffer);
    // The attribute goes to the console directly: what stdio holds must be
    // out before it changes.
    fflush(stdout);
    ResetTextColor();
  } else {
    printf("%s", PrintBuffer);
  }
  fflush(nullptr);
  return 0;
}

int32_t ConsolePrint(int32_t level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int32_t status = ConsolePrintV(level, format, args);
  va_end(args);
  return status;
}

void SetVerboseMode(int32_t flag) { VerboseGate = flag; }

void SetPagingMode(int32_t flag) { PagingGate = flag; }

// A missing or empty name returns 0 and leaves an open log in place. Otherwise the old log is
// closed first, and a failed open leaves no log at all.
int32_t OpenVerboseLog(const char *name) {
  if (name == nullptr || name[0] == '\0') return 0;
  CloseVerboseLog();
  VerboseLog = fopen(name, "w");
  if (VerboseLog == nullptr) return kStatusOpenFailed;
  if (!CloseRegistered) {
    atexit(CloseVerboseLog);
    CloseRegistered = true;
  }
  return 0;
}

void CloseVerboseLog(void) {
  if (VerboseLog == nullptr) return;
  fclose(VerboseLog);
  // Clearing the pointer lets the exit handler run after an explicit close without closing the
  // stream twice.
  VerboseLog = nullptr;
}

int32_t EchoToVerboseLog(const char *text) {
  if (VerboseLog == nullptr || text == nullptr) return 0;
  return FileAppend(VerboseLog, text, (uint32_t)strlen(text));
}

const char *GetLastErrorText(void) { return LastErrorText; }

void SetConsoleOutput(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *protocol) { ConsoleOut = protocol; }

void SetTextColor(int32_t attribute) {
  if (attribute == kNoColor || ConsoleOut == nullptr || ConsoleOut->SetAttribute == nullptr) return;
  ConsoleOut->SetAttribute(ConsoleOut, (UINTN)attribute);
}

void ResetTextColor(void) { SetTextColor(kDefaultAttribute); }

void GetScreenSize(int32_t *rows, int32_t *columns) {
  if (rows != nullptr) *rows = kScreenRows;
  if (columns != nullptr) *columns = kScreenColumns;
}

// Runs before the text is printed: it works out where the text would end and, if that is past the
// last cell, waits for a key and starts a new page.
void PageOutput(const char *text) {
  if (PagingGate == 0 || text == nullptr || text[0] == '\0') return;
  if (!ScreenSizeKnown) {
    int32_t rows = 0;
    int32_t columns = 0;
    GetScreenSize(&rows, &columns);
    ScreenWidth = columns;
    ScreenCapacity = rows * columns;
    ScreenSizeKnown = true;
  }
  const int32_t width = ScreenWidth;
  const int32_t previous = ScreenPosition;
  int32_t next = previous;

  if (strchr(text, '\r') != nullptr) {
    int32_t piece = 0;
    for (const char *c = text; *c != '\0'; ++c) {
      if (*c == '\r') {
        next = RowStart(next + piece, width);
        piece = 0;
      } else {
        ++piece;
      }
    }
    next += piece;
  }
  if (strchr(text, '\n') != nullptr) {
    int32_t piece = 0;
    for (const char *c = text; *c != '\0'; ++c) {
      if (*c == '\n') {
        // At width 80, five characters from position 10 end at 15 and the line feed goes to 80; a
        // row filled to exactly 80 goes on to 160.
        next = ((next + piece) / width + 1) * width;
        piece = 0;
      } else {
        ++piece;
      }
    }
    next += piece;
  }
  if (strchr(text, '\r') == nullptr && strchr(text, '\n') == nullptr) next = previous + (int32_t)strlen(text);

  if (next <= ScreenCapacity) {
    ScreenPosition = next;
    return;
  }
  // Rounds up to a row boundary and feeds lines to the page's end: from 1700 of 1920 cells it
  // starts at 1760 and prints two.
  for (int32_t position = (previous + width - 1) / width * width; position < ScreenCapacity; position += width) {
    printf("\n");
  }
  printf("%s", GetUiText(kUiPressAnyKey));
  fflush(stdout);
  getchar();
  printf("\n");
  // The pending text opens the new page, so only the cells it adds are counted: going from 1900 to
  // 1960 leaves 60.
  ScreenPosition = next - previous;
}

int32_t SaveColumn(int32_t position) {
  SavedPosition = ScreenPosition;
  ScreenPosition = position;
  return ScreenPosition;
}

int32_t RestoreColumn(void) {
  ScreenPosition = SavedPosition;
  return ScreenPosition;
}

void PrintBinaryData(uint32_t total, const uint8_t *data, int32_t count) {
  // Null data or a negative count is treated as no bytes; the caption and the rule are still
  // printed.
  if (data == nullptr || count < 0) count = 0;
  ConsolePrint(kLevelNormal, GetUiText(kUiBinaryDataCaption), total, (uint32_t)count);
  ConsolePrint(kLevelNormal, "  ------------------------------------------------------------\n");
  char column[17] = {0};
  for (int32_t i = 0; i < count; ++i) {
    if (i % 16 == 0) {
      if (i > 0) ConsolePrint(kLevelNormal, "%s ", column);
      ConsolePrint(kLevelNormal, "\n  0x%02X : ", (uint32_t)i);
      memset(column, 0, sizeof column);
    }
    uint8_t byte = data[i];
    ConsolePrint(kLevelNormal, "%02X ", byte);
    // The 0x80 test keeps the text column to ASCII: 0x41 shows as A, a space or 0xE9 as a dot.
    column[i % 16] = (byte < 0x80 && (isalnum(byte) || byte == '_')) ? (char)byte : '.';
  }
  ConsolePrint(kLevelNormal, "\n");
}

void DebugPrint(const char *, ...) {}

void DebugHexDump(const void *, uint32_t) {}

void ParserTrace(const char *) {}

namespace {

// Cuts the formatted status text at 255 characters. Passing it on through %s keeps a percent sign
// in an argument from being read as a conversion. The arguments must match the conversions in the
// code's status text.
void Report(int32_t level, int32_t prefix, int32_t code, va_list args) {
  ConsolePrint(level, GetUiText(prefix), code);
  char text[kReportTextSize];
  text[0] = '\0';
  vsnprintf(text, sizeof text, GetStatusText(code), args);
  ConsolePrint(level, "%s\n", text);
}

}  // namespace

void ErrorReport(int32_t code, ...) {
  va_list args;
  va_start(args, code);
  Report(kLevelError, kUiErrorPrefix, code, args);
  va_end(args);
}

void ErrorReportOnce(int32_t code, ...) {
  // Only a repeat of the stored code is dropped, so reporting 5, 7, 5 through here prints all
  // three.
  if (code == GlobalContext.LastErrorCode) return;
  va_list args;
  va_start(args, code);
  Report(kLevelError, kUiErrorPrefix, code, args);
  va_end(args);
  GlobalContext.LastErrorCode = code;
}

// Leaves LastErrorCode alone, so a warning does not silence a later ErrorReportOnce.
void WarningReport(int32_t code, ...) {
  va_list args;
  va_start(args, code);
  Report(kLevelWarning, kUiWarningPrefix, code, args);
  va_end(args);
}
