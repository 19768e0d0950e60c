// The masked debug print, the mask stack and the debug log files.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "src/efi/zylaccess.h"
#include "src/efi/zylos.h"

namespace {

// Formats trace lines and sends them to the console sink, a named log file or a default log file.
// Two masks decide what the masked print lets through: the current mask, which follows a stack
// that callers push and pop, and the log file mask, which is set apart from it. An open named log
// takes the console's place, while the default log receives masked lines in addition. Masks, files
// and time base are shared by the whole module, and the masked print holds a lock while it formats
// and writes.
constexpr size_t kLineSize = 560;
constexpr size_t kPlainLineSize = 512;
// Highest index of MaskStack. Level 0 is the base, so this is also the number of pushes that fit.
constexpr uint32_t kMaxLevel = kZylDebugStackCells - 1;
constexpr uint32_t kTimeWrap = 65536;
const char kDefaultLogName[] = "ZUPTSDK.LOG";
const char kOpeningLine[] = "-------------Opening debuglog file-------------\n";
const char kClosingLine[] = "-------------Closing debuglog file-------------\n";
const char kMaskVariable[] = "ZUPT_DEBUG_LOG";

uint32_t CurrentMask;
uint32_t LogFileMask;
uint32_t MaskStack[kZylDebugStackCells];
uint32_t StackLevel;
uint8_t DefaultLogOn;
FILE *DefaultLog;
uint8_t NamedLogOn;
FILE *NamedLog;
uint64_t FirstTimeStamp;
ZYL_LOCK PrintLock;

void WriteLine(FILE *file, const char *text) {
  if (file == nullptr) return;
  fputs(text, file);
  // Flushed at each line, so text written before a hang or reset is not left in the C library's
  // buffer.
  fflush(file);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ZYL_STATUS ZylMaskedDebugPrint(uint32_t mask, const char *format, ...) {
  // One bit in common with either mask is enough. The outputs below do not look at which mask
  // matched.
  if ((mask & CurrentMask) == 0 && (mask & LogFileMask) == 0) return 0;
  uint64_t ticksPerMs = ZylGetTicksPerMillisecond();
  ZylAcquireSpinLock(&PrintLock);
  char line[kLineSize];
  int prefix;
  // Without a tick rate there is nothing to divide by, so the prefix carries the mask only.
  if (ticksPerMs != 0) {
    uint64_t now = ZylReadTimeStampCounter();
    if (FirstTimeStamp == 0) FirstTimeStamp = now;
    // The wrap keeps the time to five digits: 70000 ms after the first timed line prints as 04464.
    uint32_t ms = (uint32_t)(((now - FirstTimeStamp) / ticksPerMs) % kTimeWrap);
    prefix = snprintf(line, sizeof line, "%08x:%05d: ", (unsigned)mask, (int)ms);
  } else {
    prefix = snprintf(line, sizeof line, "%08x: ", (unsigned)mask);
  }
  // A negative result means snprintf failed, and would place the message in front of the buffer.
  if (prefix < 0) prefix = 0;
  va_list args;
  va_start(args, format);
  // A longer message is cut at the buffer's end.
  vsnprintf(line + prefix, sizeof line - (size_t)prefix, format, args);
  va_end(args);
  if (NamedLogOn == 1)
    WriteLine(NamedLog, line);
  else
    ZylDebugConsoleOutput(line);
  if (DefaultLogOn == 1) WriteLine(DefaultLog, line);
  ZylReleaseSpinLock(&PrintLock);
  return 0;
}

ZYL_STATUS ZylDebugPrint(const char *format, ...) {
  // Only the current mask counts here, and the default log does not get these lines.
  if ((CurrentMask & kZylDebugPrint) == 0) return 0;
  char line[kPlainLineSize];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (NamedLogOn == 1 && NamedLog != nullptr)
    WriteLine(NamedLog, line);
  else
    ZylDebugConsoleOutput(line);
  return 0;
}

ZYL_STATUS ZylPushDebugMask(uint32_t mask) {
  // A full stack leaves mask and level as they were. Otherwise the level moves before the store,
  // so a push does not overwrite the base in cell 0.
  if (StackLevel >= kMaxLevel) return ZylStatusDebugStackFull();
  ++StackLevel;
  MaskStack[StackLevel] = mask;
  CurrentMask = mask;
  return 0;
}

ZYL_STATUS ZylPushDebugMaskIfSet(uint32_t testMask, uint32_t mask, uint32_t *level, uint8_t merge) {
  if (level == nullptr) return kZylInvalidParameter;
  // All bits of testMask must be set in the top mask. If not, the result is still 0 and *level is
  // untouched, so 0 alone does not mean that a mask was pushed.
  if ((MaskStack[StackLevel] & testMask) != testMask) return 0;
  if (merge == 1) mask |= CurrentMask;
  ZYL_STATUS status = ZylPushDebugMask(mask);
  *level = StackLevel;
  return status;
}

uint32_t ZylPopDebugMask(void) {
  // The caller gets the mask in force before the call. At level 0 nothing is popped.
  uint32_t previous = CurrentMask;
  if (StackLevel > 0) {
    --StackLevel;
    CurrentMask = MaskStack[StackLevel];
  }
  return previous;
}

uint32_t ZylPopDebugMaskIfSet(uint32_t testMask, uint32_t level) {
  // Bounds level before it serves as an index. The test then reads the mask stored at level, while
  // the pop removes only the top one.
  if (StackLevel < level || level > kMaxLevel) return 0;
  if ((MaskStack[level] & testMask) != testMask) return 0;
  return ZylPopDebugMask();
}

uint32_t ZylGetDebugMask(void) { return CurrentMask; }

void ZylSetDebugMask(uint32_t mask) {
  CurrentMask = mask;
  MaskStack[StackLevel] = mask;
  StackLevel = 0;
  if (mask & kZylDebugHook) _ZylDebugFlagHookOs(1);
  ZylInitializeSpinLock(&PrintLock);
}

bool ZylGetDebugMaskFromEnvironment(uint32_t *mask) {
  const char *value = getenv(kMaskVariable);
  if (value == nullptr) return false;
  uint32_t result = 0;
  // Takes exactly 0x and eight digits. The first digit lands in bits 28 to 31; 0x0000001F gives 1
  // << 4 | 15 = 31.
  if (strlen(value) == 10 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    // A character that is not a digit adds nothing but keeps its place.
    for (int i = 0; i < 8; ++i) {
      int digit = HexDigit(value[2 + i]);
      if (digit >= 0) result |= (uint32_t)digit << (4 * (7 - i));
    }
  }
  // Zero stands for a malformed value, so 0x00000000 is refused too.
  if (result == 0) {
    ZylDebugConsoleOutput("Env. variable debug mask incorrect, '0xXXXXXXXX' hexadecimal format should be used!\n");
    return false;
  }
  if (mask != nullptr) *mask = result;
  return true;
}

ZYL_STATUS ZylOpenDebugLogFile(const char *fileName) {
  ZYL_STATUS unavailable = ZylStatusResourceUnavailable();
  if (fileName == nullptr || NamedLog != nullptr) return unavailable;
  // The default log makes way before the new file is opened, and stays closed if that open fails.
  if (DefaultLogOn) {
    ZylCloseDefaultDebugLogFile();
    // Closing leaves this mask alone; without the reset, lines it selects would go on into the
    // named log.
    LogFileMask = 0;
    DefaultLogOn = 0;
  }
  NamedLog = fopen(fileName, "a");
  if (NamedLog == nullptr) return unavailable;
  NamedLogOn = 1;
  WriteLine(NamedLog, kOpeningLine);
  return 0;
}

ZYL_STATUS ZylCloseDebugLogFile(void) {
  if (NamedLog != nullptr) {
    WriteLine(NamedLog, kClosingLine);
    fclose(NamedLog);
    NamedLog = nullptr;
  }
  NamedLogOn = 0;
  return 0;
}

bool ZylIsDebugLogFileOpen(void) { return NamedLog != nullptr; }

ZYL_STATUS ZylOpenDefaultDebugLogFile(void) {
  ZYL_STATUS unavailable = ZylStatusResourceUnavailable();
  // Opening does not switch the log on; ZylSetDebugLogMask does that afterwards.
  if (DefaultLog != nullptr) return unavailable;
  DefaultLog = fopen(kDefaultLogName, "a");
  if (DefaultLog == nullptr) return unavailable;
  WriteLine(DefaultLog, kOpeningLine);
  return 0;
}

ZYL_STATUS ZylCloseDefaultDebugLogFile(void) {
  if (DefaultLog != nullptr) {
    WriteLine(DefaultLog, kClosingLine);
    fclose(DefaultLog);
    DefaultLog = nullptr;
  }
  DefaultLogOn = 0;
  return 0;
}

void ZylSetDebugLogMask(uint32_t mask) {
  LogFileMask = mask;
  if (mask & kZylDebugHook) _ZylDebugFlagHookOs(1);
  DefaultLogOn = 1;
  ZylInitializeSpinLock(&PrintLock);
}

// The console sink: trace lines are not shown on the firmware console.
ZYL_STATUS ZylDebugConsoleOutput(const char *) { return 0; }

void _ZylDebugFlagHookOs(int32_t) {}

// Zero marks the base as not taken: the next timed line stores its own counter reading and prints
// 00000.
void ZylResetDebugTimeBase(void) { FirstTimeStamp = 0; }
