// The firmware consoles: text output to stdout (and standard error to
// stderr), colours as ANSI sequences only on a terminal, and keys from stdin.
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/sim/board.h"
#include "platform/sim/internal.h"

namespace sim {
namespace {

// Backs the UEFI text output and input protocols with the process's stdio streams. ConsolePowerOn
// fills the one global Console and points the system table at its protocols, and callers then come
// in through the function pointers stored there. The output functions cast the protocol pointer
// back to its TextOut, update the mode record, and send ANSI sequences if the stream is a
// terminal. Input passes through a single look-ahead key shared by the ready event and
// ReadKeyStroke, so checking for a key does not consume it. The converters at the end translate
// between UTF-8 and UTF-16.
constexpr int32_t kDefaultAttribute = 0x07;  // light grey on black
constexpr UINT16 kScanNull = 0x00;
constexpr UINT16 kScanEsc = 0x17;
constexpr CHAR16 kCharCarriageReturn = 0x0D;
constexpr CHAR16 kCharBackspace = 0x08;
constexpr UINTN kColumns = 80, kRows = 25;

struct TextOut {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL protocol;  // first: This points here
  // The protocol's last member points at this field, so a TextOut must stay where MakeOut filled
  // it; a copy would still refer to the old mode.
  SIMPLE_TEXT_OUTPUT_MODE mode;
  FILE *stream;
  bool terminal;
};

struct Console {
  TextOut out, err;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL in;
  // True while key holds a character that was read but not yet delivered; key has no meaning
  // otherwise.
  bool haveKey = false;
  EFI_INPUT_KEY key;
  // Sticky: once stdin reports its end, FetchKey stops reading until ConsoleClear resets this.
  bool endOfInput = false;
};

Console gConsole;

TextOut *AsOut(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *p) { return (TextOut *)p; }

void Emit(TextOut *t, const char *text) { fputs(text, t->stream); }

EFI_STATUS EFIAPI OutReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN) {
  AsOut(This)->mode.Attribute = kDefaultAttribute;
  if (AsOut(This)->terminal) Emit(AsOut(This), "\x1b[0m");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *text) {
  if (text == nullptr) return EFI_INVALID_PARAMETER;
  // The converter takes a length, so the CHAR16 units before the terminator are counted first; a
  // surrogate pair counts as two.
  size_t n = 0;
  while (text[n] != 0) ++n;
  std::string utf8 = Utf16ToUtf8(text, n);
  fwrite(utf8.data(), 1, utf8.size(), AsOut(This)->stream);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, const CHAR16 *text) {
  return text == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN mode, UINTN *columns, UINTN *rows) {
  // Mode 0 is the one mode, in step with MaxMode = 1 in MakeOut.
  if (mode != 0) return EFI_UNSUPPORTED;
  if (columns == nullptr || rows == nullptr) return EFI_INVALID_PARAMETER;
  *columns = kColumns;
  *rows = kRows;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN mode) {
  return mode == 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// UEFI colour numbers (blue, green, cyan, red, magenta, brown, grey) to the
// ANSI order (red, green, yellow, blue, magenta, cyan, white).
const int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN attribute) {
  // Bits 0 to 3 are the foreground and bits 4 to 6 the background, so anything above 0x7F does not
  // fit.
  if (attribute > 0x7F) return EFI_UNSUPPORTED;
  TextOut *t = AsOut(This);
  t->mode.Attribute = (INT32)attribute;
  if (!t->terminal) return EFI_SUCCESS;
  // The default goes out as a plain reset, which gives the terminal's own colours instead of an
  // explicit grey.
  if (attribute == (UINTN)kDefaultAttribute) {
    Emit(t, "\x1b[0m");
    return EFI_SUCCESS;
  }
  unsigned fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  char seq[32];
  // Bright colours use the 90 range. Attribute 0x1E has fg 14 and bg 1: 90 + kAnsiColour[6] = 93
  // and 40 + kAnsiColour[1] = 44, giving "0;93;44". The leading 0 drops a background left by an
  // earlier call.
  int fgCode = (fg & 8 ? 90 : 30) + kAnsiColour[fg & 7];
  // Black background stays the terminal's own.
  if (bg == 0)
    snprintf(seq, sizeof seq, "\x1b[0;%dm", fgCode);
  else
    snprintf(seq, sizeof seq, "\x1b[0;%d;%dm", fgCode, 40 + kAnsiColour[bg]);
  Emit(t, seq);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  TextOut *t = AsOut(This);
  t->mode.CursorColumn = t->mode.CursorRow = 0;
  // The erase sequence leaves the cursor where it was, so the home sequence must follow to match
  // the zeroed mode fields.
  if (t->terminal) Emit(t, "\x1b[2J\x1b[H");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN column, UINTN row) {
  if (column >= kColumns || row >= kRows) return EFI_UNSUPPORTED;
  TextOut *t = AsOut(This);
  t->mode.CursorColumn = (INT32)column;
  t->mode.CursorRow = (INT32)row;
  if (t->terminal) {
    char seq[32];
    // ANSI positions are one-based with the row first: column 79, row 24 becomes "25;80".
    snprintf(seq, sizeof seq, "\x1b[%u;%uH", (unsigned)row + 1, (unsigned)column + 1);
    Emit(t, seq);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN visible) {
  AsOut(This)->mode.CursorVisible = visible;
  return EFI_SUCCESS;
}

void MakeOut(TextOut *t, FILE *stream) {
  memset(t, 0, sizeof *t);
  // The initialisers are positional and must keep the order in which the protocol declares its
  // members.
  t->protocol = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL{OutReset,    OutputString, TestString,        QueryMode,
                                                SetMode,     SetAttribute, ClearScreen,       SetCursorPosition,
                                                EnableCursor, &t->mode};
  t->mode.MaxMode = 1;
  t->mode.Attribute = kDefaultAttribute;
  t->mode.CursorVisible = 1;
  t->stream = stream;
  // Decided per stream, so redirecting stdout still leaves colours on a standard error that is a
  // terminal.
  t->terminal = isatty(fileno(stream)) == 1;
}

// ------------------------------------------------------------ input
// Decodes one character of UTF-8 from stdin; false at the end of input.
bool ReadChar(char32_t *c) {
  int b = fgetc(stdin);
  if (b == EOF) return false;
  // The lead byte gives the number of continuation bytes; -1 marks a stray continuation byte or a
  // value from 0xF8 up.
  int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0) {
    *c = 0xFFFD;
    return true;
  }
  // The mask keeps the payload bits of the lead byte. For E2 82 AC, extra is 2 and E2 & 0x0F is 2;
  // adding 02 and then 2C, six bits each, gives 0x20AC.
  char32_t value = extra == 0 ? (char32_t)b : (char32_t)(b & (0x3F >> extra));
  for (int i = 0; i < extra; ++i) {
    int next = fgetc(stdin);
    if (next == EOF || (next & 0xC0) != 0x80) {
      // The byte that broke the sequence may start the next character, so it goes back: C3 41
      // yields U+FFFD and then "A".
      if (next != EOF) ungetc(next, stdin);
      *c = 0xFFFD;
      return true;
    }
    value = value << 6 | (char32_t)(next & 0x3F);
  }
  *c = value > 0xFFFF ? 0xFFFD : value;
  return true;
}

// On a terminal a key is there only when the user typed one; a pipe or a
// file always has the next key or its end, so reading never waits long.
bool KeyWaiting() {
  if (!isatty(0)) return true;
  // Bytes that stdio has already buffered are invisible to poll. After a typed line is read in one
  // go, its remaining characters are found only by this test, which relies on glibc's FILE fields.
  if (stdin->_IO_read_ptr < stdin->_IO_read_end) return true;
  struct pollfd fd = {0, POLLIN, 0};
  return poll(&fd, 1, 0) == 1;
}

// Reads the next key into the look-ahead; false at the end of input, or
// when no key waits and the caller would not wait for one.
bool FetchKey(bool wait = false) {
  Console &c = gConsole;
  if (c.haveKey) return true;
  // With wait set, the KeyWaiting test is skipped and ReadChar may block in fgetc.
  if (c.endOfInput || (!wait && !KeyWaiting())) return false;
  char32_t ch;
  if (!ReadChar(&ch)) {
    c.endOfInput = true;
    return false;
  }
  EFI_INPUT_KEY key{kScanNull, (CHAR16)ch};
  if (ch == '\r' || ch == '\n') {
    // Enter, whatever the line ending of the input.
    if (ch == '\r') {
      // CR LF counts as one Enter; any other byte after the CR is put back for the next key.
      int next = fgetc(stdin);
      if (next != '\n' && next != EOF) ungetc(next, stdin);
    }
    key.UnicodeChar = kCharCarriageReturn;
  } else if (ch == 0x7F) {
    key.UnicodeChar = kCharBackspace;
  } else if (ch == 0x1B) {
    // Escape is reported by scan code with a zero character. A terminal's multi-byte key sequence
    // therefore arrives as Esc followed by its remaining characters as separate keys.
    key = EFI_INPUT_KEY{kScanEsc, 0};
  }
  c.key = key;
  c.haveKey = true;
  return true;
}

EFI_STATUS EFIAPI InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, BOOLEAN) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, EFI_INPUT_KEY *key) {
  if (key == nullptr) return EFI_INVALID_PARAMETER;
  // After the end of input no key ever comes again: not ready, every time.
  if (!FetchKey()) return EFI_NOT_READY;
  *key = gConsole.key;
  // Delivery empties the look-ahead; the ready event merely fills it.
  gConsole.haveKey = false;
  return EFI_SUCCESS;
}

}  // namespace

// Forgets the look-ahead key and the end mark, but bytes still buffered in stdin remain for the
// next read.
void ConsoleClear() {
  gConsole.haveKey = false;
  gConsole.endOfInput = false;
}

void ConsolePowerOn(EFI_SYSTEM_TABLE *st, bool withInput, bool withOutput) {
  Console &c = gConsole;
  MakeOut(&c.out, stdout);
  MakeOut(&c.err, stderr);
  if (withOutput) {
    EFI_HANDLE h = nullptr;
    InstallProtocol(&h, gEfiSimpleTextOutProtocolGuid, &c.out.protocol);
    st->ConsoleOutHandle = h;
    st->ConOut = &c.out.protocol;
  }
  EFI_HANDLE errHandle = nullptr;
  // Standard error gets its own handle under the same GUID as the main output, and is installed
  // even when withOutput is false.
  InstallProtocol(&errHandle, gEfiSimpleTextOutProtocolGuid, &c.err.protocol);
  st->StandardErrorHandle = errHandle;
  st->StdErr = &c.err.protocol;
  if (withInput) {
    c.in.Reset = InReset;
    c.in.ReadKeyStroke = ReadKeyStroke;
    // The event and ReadKeyStroke share FetchKey, so a key found by the event is the one delivered
    // next.
    c.in.WaitForKey = CreateReadyEvent([](bool wait) { return FetchKey(wait); });
    EFI_HANDLE h = nullptr;
    InstallProtocol(&h, gEfiSimpleTextInProtocolGuid, &c.in);
    st->ConsoleInHandle = h;
    st->ConIn = &c.in;
  }
}

std::u16string Utf8ToUtf16(const std::string &text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = (unsigned char)text[i];
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The last continuation byte must lie inside the text, or the loop below would read past the
    // end. A lone C3 at the end gives U+FFFD.
    if (extra < 0 || i + (size_t)extra >= text.size()) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    char32_t value = extra == 0 ? b : (char32_t)(b & (0x3F >> extra));
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char n = (unsigned char)text[i + (size_t)k];
      if ((n & 0xC0) != 0x80) ok = false;
      value = value << 6 | (n & 0x3F);
    }
    if (!ok) {
      out += u'\uFFFD';
      // Only the lead byte is skipped, so the bytes after it are decoded afresh.
      ++i;
      continue;
    }
    i += (size_t)extra + 1;
    if (value >= 0x10000) {
      // Splits the value into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose top bits
      // 0x3D give D83D and whose low ten bits 0x200 give DE00.
      value -= 0x10000;
      out += (char16_t)(0xD800 + (value >> 10));
      out += (char16_t)(0xDC00 + (value & 0x3FF));
    } else {
      out += (char16_t)value;
    }
  }
  return out;
}

std::string Utf16ToUtf8(const char16_t *text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // A surrogate without its partner has no valid UTF-8 form and becomes U+FFFD.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      out += (char)(0xC0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += (char)(0xE0 | (c >> 12));
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xF0 | (c >> 18));
      out += (char)(0x80 | ((c >> 12) & 0x3F));
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace sim
