// The driver's loop: lines in, one command each, one result line out; and
// the helpers the commands share (numbers, locations, files, result lines).
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "platform/runtime/runtime.h"
#include "tests/tools/zyltest/zyltest.h"

ZYL_STATUS ZyltestStatusNoFrame(void) {
  return ZylMakeStatus(kZylSeverityError, kZyltestModule, 0x0001, "Frame did not come back");
}
ZYL_STATUS ZyltestStatusFrameChanged(void) {
  return ZylMakeStatus(kZylSeverityError, kZyltestModule, 0x0002, "Frame came back changed");
}
ZYL_STATUS ZyltestStatusFile(void) {
  return ZylMakeStatus(kZylSeverityError, kZyltestModule, 0x0003, "File cannot be used");
}
ZYL_STATUS ZyltestStatusOutstanding(void) {
  return ZylMakeStatus(kZylSeverityError, kZyltestModule, 0x0004, "Resources outstanding after the run");
}

// ------------------------------------------------------------ result lines
void ZyltestBegin(ZyltestSession *session) { fputs("ok", session->Out); }

void ZyltestAdd(ZyltestSession *session, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(session->Out, format, args);
  va_end(args);
}

void ZyltestEnd(ZyltestSession *session) { fputc('\n', session->Out); }

void ZyltestOk(ZyltestSession *session, const char *format, ...) {
  ZyltestBegin(session);
  va_list args;
  va_start(args, format);
  vfprintf(session->Out, format, args);
  va_end(args);
  ZyltestEnd(session);
}

ZYL_STATUS ZyltestPlain(ZyltestSession *session, ZYL_STATUS status) {
  if (status == 0) {
    ZyltestBegin(session);
    ZyltestEnd(session);
  }
  return status;
}

ZYL_STATUS ZyltestFail(ZyltestSession *session, ZYL_STATUS status, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(session->Detail, sizeof(session->Detail), format, args);
  va_end(args);
  return status;
}

static void PrintError(ZyltestSession *session, ZYL_STATUS status) {
  const char *text = session->Detail[0] != '\0' ? session->Detail : ZylGetStatusText(status);
  fprintf(session->Out, "error 0x%08X %s\n", status, text != nullptr ? text : "(no text for this status)");
}

// ------------------------------------------------------------ numbers and locations
static int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits of one base up to the end of the text or the stop character;
// false for no digit, a foreign character or a value above max.
static bool Digits(const char *text, uint32_t base, char stop, uint64_t max, uint64_t *value, const char **end) {
  uint64_t v = 0;
  const char *p = text;
  for (; *p != '\0' && *p != stop; ++p) {
    int d = DigitValue(*p);
    if (d < 0 || (uint32_t)d >= base) return false;
    if ((uint64_t)d > max || v > (max - (uint64_t)d) / base) return false;
    v = v * base + (uint64_t)d;
  }
  if (p == text) return false;
  *value = v;
  if (end != nullptr) *end = p;
  return true;
}

bool ZyltestNumber(ZyltestSession *session, const char *word, uint64_t max, uint64_t *value) {
  bool hex = word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  if (Digits(hex ? word + 2 : word, hex ? 16 : 10, '\0', max, value, nullptr)) return true;
  ZyltestFail(session, kZylInvalidParameter, "bad number \"%.64s\" (decimal or 0x hexadecimal, at most 0x%llX)", word,
              (unsigned long long)max);
  return false;
}

bool ZyltestNumber32(ZyltestSession *session, const char *word, uint32_t max, uint32_t *value) {
  uint64_t v = 0;
  if (!ZyltestNumber(session, word, max, &v)) return false;
  *value = (uint32_t)v;
  return true;
}

bool ZyltestLocation(ZyltestSession *session, const char *word, ZylDeviceLocation *location) {
  // Fields from the right: function after the dot, then device, bus and
  // the optional segment between colons.
  uint64_t segment = 0, bus = 0, device = 0, function = 0;
  const char *p = word;
  bool good = Digits(p, 16, ':', 0xFF, &bus, &p) && *p == ':';
  if (good) {
    ++p;
    const char *colon = strchr(p, ':');
    if (colon != nullptr) {
      segment = bus;
      good = Digits(p, 16, ':', 0xFF, &bus, &p) && *p == ':';
      ++p;
    }
  }
  good = good && Digits(p, 16, '.', 0x1F, &device, &p) && *p == '.';
  good = good && Digits(p + 1, 16, '\0', 0x7, &function, nullptr);
  if (!good) {
    ZyltestFail(session, kZylInvalidParameter, "bad location \"%.64s\" (bus:device.function in hexadecimal)", word);
    return false;
  }
  *location = ZylMakePlainLocation((uint32_t)segment, (uint32_t)bus, (uint32_t)device, (uint32_t)function);
  return true;
}

void ZyltestFormatLocation(const ZylDeviceLocation *location, char *buffer, uint32_t size) {
  if (ZylLocationSegment(location) != 0)
    snprintf(buffer, size, "%02X:%02X:%02X.%X", ZylLocationSegment(location), ZylLocationBus(location),
             ZylLocationDevice(location), ZylLocationFunction(location));
  else
    snprintf(buffer, size, "%02X:%02X.%X", ZylLocationBus(location), ZylLocationDevice(location),
             ZylLocationFunction(location));
}

// ------------------------------------------------------------ files
ZYL_STATUS ZyltestReadFile(ZyltestSession *session, const char *name, uint32_t maxBytes, uint8_t **data,
                           uint32_t *size) {
  *data = nullptr;
  *size = 0;
  FILE *file = fopen(name, "rb");
  if (file == nullptr) return ZyltestFail(session, ZyltestStatusFile(), "cannot open \"%.128s\"", name);
  // Read in pieces up to one byte past the limit: the size is known only
  // at the end on every platform's streams.
  uint8_t *buffer = nullptr;
  uint32_t used = 0, capacity = 0;
  ZYL_STATUS status = 0;
  for (;;) {
    if (used == capacity) {
      uint32_t grown = capacity == 0 ? 4096 : capacity * 2;
      if (grown > maxBytes + 1) grown = maxBytes + 1;
      uint8_t *bigger = (uint8_t *)realloc(buffer, grown);
      if (bigger == nullptr) {
        status = ZyltestFail(session, ZylStatusAllocationFailed(), "no memory for \"%.128s\"", name);
        break;
      }
      buffer = bigger;
      capacity = grown;
    }
    size_t got = fread(buffer + used, 1, capacity - used, file);
    used += (uint32_t)got;
    if (used > maxBytes) {
      status = ZyltestFail(session, ZyltestStatusFile(), "\"%.128s\" is larger than %u bytes", name, maxBytes);
      break;
    }
    if (got == 0) {
      if (ferror(file)) status = ZyltestFail(session, ZyltestStatusFile(), "cannot read \"%.128s\"", name);
      break;
    }
  }
  fclose(file);
  if (status == 0 && used == 0) status = ZyltestFail(session, ZyltestStatusFile(), "\"%.128s\" is empty", name);
  if (status != 0) {
    free(buffer);
    return status;
  }
  *data = buffer;
  *size = used;
  return 0;
}

ZYL_STATUS ZyltestWriteFile(ZyltestSession *session, const char *name, const uint8_t *data, uint32_t size) {
  FILE *file = fopen(name, "wb");
  if (file == nullptr) return ZyltestFail(session, ZyltestStatusFile(), "cannot create \"%.128s\"", name);
  bool good = fwrite(data, 1, size, file) == size;
  good = fclose(file) == 0 && good;
  if (!good) return ZyltestFail(session, ZyltestStatusFile(), "cannot write \"%.128s\"", name);
  return 0;
}

// ------------------------------------------------------------ the loop
static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

static uint32_t SplitWords(ZyltestSession *session) {
  uint32_t count = 0;
  char *p = session->Line;
  while (*p != '\0') {
    while (IsBlank(*p)) *p++ = '\0';
    if (*p == '\0') break;
    if (count < kZyltestMaxWords) session->Words[count++] = p;
    while (*p != '\0' && !IsBlank(*p)) ++p;
  }
  return count;
}

// The command whose name words begin the line, and how many words it took.
static const ZyltestCommand *FindCommand(char *const *words, uint32_t count, uint32_t *taken) {
  for (uint32_t i = 0; i < ZyltestCommandCount; ++i) {
    const char *name = ZyltestCommands[i].Name;
    uint32_t w = 0;
    const char *p = name;
    for (; w < count; ++w) {
      size_t length = strcspn(p, " ");
      if (strlen(words[w]) != length || strncasecmp(words[w], p, length) != 0) break;
      p += length;
      if (*p == '\0') break;
      ++p;
    }
    if (w < count && *p == '\0') {
      *taken = w + 1;
      return &ZyltestCommands[i];
    }
  }
  return nullptr;
}

static ZYL_STATUS RunLine(ZyltestSession *session, uint32_t count) {
  uint32_t taken = 0;
  const ZyltestCommand *command = FindCommand(session->Words, count, &taken);
  if (command == nullptr)
    return ZyltestFail(session, kZylInvalidParameter, "unknown command \"%.64s%s%.64s\"", session->Words[0],
                       count > 1 ? " " : "", count > 1 ? session->Words[1] : "");
  ZyltestArgs args = {count - taken, session->Words + taken};
  if (args.Count < command->MinArgs || (command->MaxArgs != kZyltestAnyCount && args.Count > command->MaxArgs))
    return ZyltestFail(session, kZylInvalidParameter, "usage: %s%s%s", command->Name,
                       command->Syntax[0] != '\0' ? " " : "", command->Syntax);
  if (command->NeedsAdapter && session->Adapter == nullptr)
    return ZyltestFail(session, ZylStatusAdapterHandleInvalid(), "no adapter is open (open LOC first)");
  return command->Run(session, &args);
}

ZYL_STATUS ZyltestRunLine(ZyltestSession *session, const char *line) {
  session->Detail[0] = '\0';
  if (strlen(line) > kZyltestMaxLine)
    return ZyltestFail(session, kZylInvalidParameter, "line longer than %u characters", kZyltestMaxLine);
  strcpy(session->Line, line);
  uint32_t count = SplitWords(session);
  if (count == 0 || session->Words[0][0] == '#') return 0;
  return RunLine(session, count);
}

// The input as characters: bytes, or the 16-bit units of a file that starts
// with the UCS-2 byte-order mark (what the UEFI shell's redirections and
// editor write); a UTF-8 byte-order mark is dropped. Characters beyond
// ASCII become '?': commands and file names are ASCII.
struct Input {
  FILE *File;
  bool Wide;
  bool Started;
  uint8_t Pending[3];
  uint32_t PendingCount, PendingAt;
  int Back;  // a byte read ahead and given back, or EOF
};

static int NextByte(Input *in) {
  if (in->Back != EOF) {
    int c = in->Back;
    in->Back = EOF;
    return c;
  }
  if (in->PendingAt < in->PendingCount) return in->Pending[in->PendingAt++];
  return fgetc(in->File);
}

static void StartInput(Input *in) {
  in->Started = true;
  int c = 0;
  while (in->PendingCount < 3 && (c = fgetc(in->File)) != EOF) {
    in->Pending[in->PendingCount++] = (uint8_t)c;
    if (in->PendingCount == 2 && in->Pending[0] == 0xFF && in->Pending[1] == 0xFE) {
      in->Wide = true;
      in->PendingAt = 2;
      return;
    }
    if (in->Pending[0] != 0xEF && in->Pending[0] != 0xFF) return;
  }
  if (in->PendingCount == 3 && in->Pending[0] == 0xEF && in->Pending[1] == 0xBB && in->Pending[2] == 0xBF)
    in->PendingAt = 3;
}

static int NextChar(Input *in) {
  if (!in->Started) StartInput(in);
  int low = NextByte(in);
  if (low == EOF) return low;
  if (!in->Wide) {
    if (low < 0x80) return low;
    // A UTF-8 sequence is one character: its lead byte tells how many
    // continuation bytes follow.
    int follow = low >= 0xF0 ? 3 : low >= 0xE0 ? 2 : low >= 0xC0 ? 1 : 0;
    for (; follow > 0; --follow) {
      int next = NextByte(in);
      if (next == EOF) break;
      if ((next & 0xC0) != 0x80) {
        in->Back = next;
        break;
      }
    }
    return '?';
  }
  int high = NextByte(in);
  // A dangling last byte is no character.
  if (high == EOF) return EOF;
  uint32_t unit = (uint32_t)low | (uint32_t)high << 8;
  return unit < 0x80 ? (int)unit : '?';
}

enum class LineRead { kEnd, kLine, kTooLong, kNulByte };

// Reads one line (up to a line feed or the end) into the session. A line
// that does not fit, or that holds a NUL byte, is read to its end and
// refused whole.
static LineRead ReadLine(Input *in, ZyltestSession *session) {
  uint32_t length = 0;
  bool any = false, nul = false;
  for (int c; (c = NextChar(in)) != EOF;) {
    any = true;
    if (c == '\n') break;
    if (c == '\0') nul = true;
    if (length < kZyltestMaxLine) session->Line[length] = (char)c;
    if (length <= kZyltestMaxLine) ++length;
  }
  if (!any) return LineRead::kEnd;
  if (length > kZyltestMaxLine) return LineRead::kTooLong;
  session->Line[length] = '\0';
  return nul ? LineRead::kNulByte : LineRead::kLine;
}

// What the layer handed out during the run and did not get back: one error
// line naming it. True when there was any.
static bool ReportOutstanding(ZyltestSession *session, const ZylResourceCounts *before) {
  ZylResourceCounts after;
  ZylGetResourceCounts(&after);
  const struct {
    int64_t Change;
    const char *What;
  } items[] = {
      {after.MemoryBlocks - before->MemoryBlocks, "memory blocks"},
      {after.DmaBuffers - before->DmaBuffers, "DMA buffers"},
      {after.Mappings - before->Mappings, "physical mappings"},
  };
  bool any = false;
  for (const auto &item : items) {
    if (item.Change == 0) continue;
    if (!any) fprintf(session->Out, "error 0x%08X outstanding after the run:", ZyltestStatusOutstanding());
    fprintf(session->Out, "%s %lld %s", any ? "," : "", (long long)item.Change, item.What);
    any = true;
  }
  if (any) fputc('\n', session->Out);
  return any;
}

int ZyltestRunScript(FILE *input, FILE *output) {
  ZyltestSession *session = (ZyltestSession *)calloc(1, sizeof(ZyltestSession));
  if (session == nullptr) {
    fprintf(output, "error 0x%08X no memory for the driver\n", ZylStatusAllocationFailed());
    return 1;
  }
  session->Out = output;
  ZylResourceCounts before;
  ZylGetResourceCounts(&before);
  Input in = {};
  in.Back = EOF;
  in.File = input;
  int result = 0;
  for (LineRead read; (read = ReadLine(&in, session)) != LineRead::kEnd;) {
    session->Detail[0] = '\0';
    ZYL_STATUS status;
    if (read == LineRead::kTooLong) {
      status = ZyltestFail(session, kZylInvalidParameter, "line longer than %u characters", kZyltestMaxLine);
    } else if (read == LineRead::kNulByte) {
      status = ZyltestFail(session, kZylInvalidParameter, "line holds a NUL byte");
    } else {
      uint32_t count = SplitWords(session);
      // Blank lines and comments give no result.
      if (count == 0 || session->Words[0][0] == '#') continue;
      status = RunLine(session, count);
    }
    if (status != 0) {
      PrintError(session, status);
      result = 1;
    }
    fflush(output);
    if (session->Quit) break;
  }
  // An adapter left open is released, so that the run ends clean; module
  // state kept across adapters goes back to its start.
  ZyltestReleaseAll(session);
  ZylRunResetHooks();
  if (ReportOutstanding(session, &before)) result = 1;
  free(session);
  return result;
}

// ------------------------------------------------------------ the image's main
static char *NarrowWord(const CHAR16 *word) {
  size_t n = 0;
  while (word[n] != 0) ++n;
  char *text = (char *)malloc(n + 1);
  if (text == nullptr) return nullptr;
  for (size_t i = 0; i < n; ++i) text[i] = word[i] < 0x80 ? (char)word[i] : '?';
  text[n] = '\0';
  return text;
}

int ZyltestMain(int argc, CHAR16 **argv) {
  if (argc > 2) {
    printf("usage: zyltest [FILE]  (commands from FILE or standard input)\n");
    return 2;
  }
  FILE *input = stdin;
  if (argc == 2) {
    char *name = NarrowWord(argv[1]);
    input = name != nullptr ? fopen(name, "r") : nullptr;
    // A directory opens on some platforms and fails on its first read: it
    // is no script either.
    if (input != nullptr) {
      int first = fgetc(input);
      if (first == EOF && ferror(input)) {
        fclose(input);
        input = nullptr;
      } else if (first != EOF) {
        ungetc(first, input);
      }
    }
    if (input == nullptr) printf("error 0x%08X cannot open \"%.128s\"\n", ZyltestStatusFile(), name ? name : "");
    free(name);
    if (input == nullptr) return 2;
  }
  ZYL_STATUS status = ZylInitializeOsLayer(gImageHandle, gST);
  int result = 2;
  if (status != 0) {
    const char *text = ZylGetStatusText(status);
    printf("error 0x%08X %s\n", status, text != nullptr ? text : "the adapter layer did not start");
  } else {
    result = ZyltestRunScript(input, stdout);
    ZylReleaseOsLayer();
  }
  if (input != stdin) fclose(input);
  fflush(stdout);
  return result;
}
