// Streams of the firmware build: the console of the system table (standard
// input, output and error) and buffered files on the Simple File System.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "convert.h"
#include "format.h"
#include "internal.h"

namespace {

// Implements the C streams over firmware protocols: console output, console input taken as edited
// lines, and files with one buffer each that serves either reading or writing. Reading and writing
// calls funnel into ReadFrom and WriteTo, which use FileRead and FileWrite when a file's buffer
// cannot serve them. Settle must run before a file changes direction, seeks, flushes or closes,
// since it makes the firmware's position agree with the stream's. The printf family hands FormatV
// a sink that ends in WriteTo or in the caller's memory. Files stay linked in OpenFiles until
// fclose, which lets CloseAllStreams find them.
constexpr size_t kBufferSize = 8192;
// Large transfers bypass the buffer, in pieces the firmware handles well.
constexpr size_t kMaxTransfer = 1u << 20;
// SetPosition takes this value as a request to go to the end of the file; GetPosition then yields
// the file's size.
constexpr UINT64 kEndOfFile = ~0ull;
// A line keeps at most 255 characters plus its line feed.
constexpr size_t kMaxLine = 256;

// Only kFile streams have a firmware handle and a buffer, so the shared functions branch off for
// the console kinds before touching either.
enum Kind { kConsoleIn, kConsoleOut, kConsoleError, kFile };
// In kIdle the buffer is empty and position is exactly where the stream stands.
enum State { kIdle, kReading, kWriting };

}  // namespace

struct VexaStream {
  Kind kind;
  EFI_FILE_PROTOCOL *file;
  bool canRead, canWrite, append;
  bool eof, error;  // what feof and ferror report
  bool atEnd;       // the firmware's position reached the end of the file
  int pushedBack;  // one ungetc character, or EOF
  State state;
  // Reading: the buffer holds the bytes just before position. Writing: it
  // holds bytes still to be written at position. position is where the
  // firmware's file position stands.
  unsigned char *buffer;
  // While reading, the bytes from next up to length are still unread; while writing, length bytes
  // are pending and next stays 0.
  size_t length, next;
  UINT64 position;
  VexaStream *link;  // the list of open files
};

namespace {

// The three standard streams are static and never enter OpenFiles, so fclose neither unlinks nor
// frees them.
VexaStream StandardInput = {kConsoleIn, nullptr, true, false, false, false, false, false, EOF, kIdle, nullptr, 0, 0, 0,
                            nullptr};
VexaStream StandardOutput = {kConsoleOut, nullptr, false, true, false, false, false, false, EOF, kIdle, nullptr, 0, 0, 0,
                             nullptr};
VexaStream StandardError = {kConsoleError, nullptr, false, true, false, false, false, false, EOF, kIdle, nullptr, 0, 0, 0,
                            nullptr};
VexaStream *OpenFiles;

// The console's cooked line: keys are collected with echo and backspace
// editing until Enter, then handed out one by one.
char InputLine[kMaxLine + 1];
// Characters from InputNext up to InputLength are not handed out yet; they wait here for the next
// read.
size_t InputLength, InputNext;
// Outlives a single line, because the LF of a CR LF pair arrives as the first key of the next
// FillInputLine call.
bool InputAfterCarriageReturn;

// Kept between ConsoleWrite calls, so a CR that ends one piece and an LF that starts the next
// still count as a pair.
bool LastWasCarriageReturn;

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConsoleOf(VexaStream *stream) {
  if (gST == nullptr) return nullptr;
  if (stream->kind == kConsoleError && gST->StdErr != nullptr) return gST->StdErr;
  return gST->ConOut;
}

// Reads one key; false at the end of input or on a console failure.
bool ReadKey(EFI_INPUT_KEY *key) {
  if (gST == nullptr || gST->ConIn == nullptr) return false;
  // Counts empty answers within this call: the first three lead to a wait, the fourth ends the
  // input.
  int idle = 0;
  for (;;) {
    EFI_STATUS status = gST->ConIn->ReadKeyStroke(gST->ConIn, key);
    if (status == EFI_SUCCESS) return true;
    if (status != EFI_NOT_READY) return false;
    // A redirected input that has ended signals the key event but gives
    // no key; stop instead of waiting forever.
    if (++idle > 3) return false;
    UINTN index = 0;
    if (gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index) != EFI_SUCCESS) return false;
  }
}

void Echo(const char *text, size_t length) { efirt::ConsoleWrite(gST->ConOut, text, length); }

// Collects one line into InputLine and returns true at Enter. It runs only when the previous line
// is used up, since it discards what InputLine held.
bool FillInputLine(void) {
  InputLength = InputNext = 0;
  EFI_INPUT_KEY key;
  while (ReadKey(&key)) {
    CHAR16 c = key.UnicodeChar;
    if (c == 0) continue;  // a key without a character (arrows, function keys)
    // Input redirected from a file ends its lines with CR LF: one line end.
    bool afterCarriageReturn = InputAfterCarriageReturn;
    // Updated before the LF test, so only one LF is swallowed: CR LF LF gives a line end and then
    // an empty line.
    InputAfterCarriageReturn = c == u'\r';
    if (c == u'\n' && afterCarriageReturn) continue;
    if (c == u'\r' || c == u'\n') {
      InputLine[InputLength++] = '\n';
      Echo("\n", 1);
      return true;
    }
    if (c == 0x08) {
      if (InputLength > 0) {
        --InputLength;
        // Backspace only moves the cursor, so a space must wipe the character before the cursor
        // moves back again.
        Echo("\b \b", 3);
      }
      continue;
    }
    // Excess characters are dropped without echo, which leaves a place for the line feed.
    if (InputLength >= kMaxLine - 1) continue;
    char ch = c < 0x80 ? (char)c : '?';
    InputLine[InputLength++] = ch;
    Echo(&ch, 1);
  }
  return InputLength > 0;  // input ended: what was typed still counts
}

// ------------------------------------------------------------ file level

bool FileWrite(VexaStream *s, const void *data, size_t size) {
  const unsigned char *p = (const unsigned char *)data;
  // The write may move or extend the end of the file, so a later read has to ask the firmware
  // again.
  s->atEnd = false;
  // In append mode each write goes to the current end, wherever a seek or read left the position.
  // Reading the position back keeps s->position correct.
  if (s->append) {
    if (s->file->SetPosition(s->file, kEndOfFile) != EFI_SUCCESS ||
        s->file->GetPosition(s->file, &s->position) != EFI_SUCCESS) {
      s->error = true;
      errno = EIO;
      return false;
    }
  }
  while (size > 0) {
    // Write takes the requested size in n and returns the written size there. A request of 2.5 MiB
    // goes out as 1, 1 and 0.5 MiB.
    UINTN n = size < kMaxTransfer ? size : kMaxTransfer;
    EFI_STATUS status = s->file->Write(s->file, &n, p);
    // Added before the status check, so the position also counts the bytes of a write that failed
    // partway.
    s->position += n;
    if (status != EFI_SUCCESS) {
      s->error = true;
      errno = efirt::ErrnoFromStatus(status);
      return false;
    }
    p += n;
    size -= n;
  }
  return true;
}

// Reads up to size bytes; returns the count, 0 at the end of the file.
size_t FileRead(VexaStream *s, void *data, size_t size) {
  unsigned char *p = (unsigned char *)data;
  size_t total = 0;
  while (total < size) {
    UINTN n = size - total < kMaxTransfer ? size - total : kMaxTransfer;
    EFI_STATUS status = s->file->Read(s->file, &n, p + total);
    if (status != EFI_SUCCESS) {
      s->error = true;
      errno = efirt::ErrnoFromStatus(status);
      // Bytes read before the failure are still returned; the error flag tells the caller why the
      // count is short.
      break;
    }
    s->position += n;
    total += n;
    // Success with no bytes is how the firmware reports the end of the file.
    if (n == 0) {
      s->atEnd = true;
      break;
    }
  }
  return total;
}

// Does not look at the buffer, so callers must have settled or be settling the stream. On failure
// position keeps its old value.
bool Seek(VexaStream *s, UINT64 position) {
  EFI_STATUS status = s->file->SetPosition(s->file, position);
  if (status != EFI_SUCCESS) {
    errno = efirt::ErrnoFromStatus(status);
    return false;
  }
  s->position = position;
  s->atEnd = false;
  return true;
}

// Brings the firmware's position to the stream's position and empties the
// buffer: pending bytes are written, read-ahead is given back.
bool Settle(VexaStream *s) {
  if (s->kind != kFile) return true;
  bool ok = true;
  if (s->state == kWriting && s->length > 0) {
    ok = FileWrite(s, s->buffer, s->length);
  } else if (s->state == kReading && s->next < s->length) {
    // With position 8192 after a full buffer and 100 bytes used, 8092 are unread, so the firmware
    // goes back to 100.
    ok = Seek(s, s->position - (s->length - s->next));
  }
  // The buffer is emptied even when the write or seek failed; the caller learns of that only
  // through the result.
  s->state = kIdle;
  s->length = s->next = 0;
  return ok;
}

// Where the caller believes the stream to be, leaving out a pushed-back character. With position
// 100 and 20 bytes pending for writing, the answer is 120.
UINT64 LogicalPosition(const VexaStream *s) {
  if (s->state == kReading) return s->position - (s->length - s->next);
  if (s->state == kWriting) return s->position + s->length;
  return s->position;
}

// Returns a malloc block that the caller frees, or null. The first size has room for a name of
// about 256 units.
EFI_FILE_INFO *GetInfo(EFI_FILE_PROTOCOL *file) {
  UINTN size = sizeof(EFI_FILE_INFO) + 256 * sizeof(CHAR16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EFI_FILE_INFO *info = (EFI_FILE_INFO *)malloc(size);
    if (info == nullptr) return nullptr;
    EFI_STATUS status = file->GetInfo(file, &gEfiFileInfoGuid, &size, info);
    if (status == EFI_SUCCESS) return info;
    free(info);
    // The failed call stored the needed size in size, so the second attempt allocates enough.
    if (status != EFI_BUFFER_TOO_SMALL) return nullptr;
  }
  return nullptr;
}

// Returns size on success and 0 on failure, not a partial count. File data may only have reached
// the buffer, so a device error can surface at a later write, flush or close.
size_t WriteTo(VexaStream *s, const void *data, size_t size) {
  if (size == 0) return 0;
  if (!s->canWrite) {
    s->error = true;
    errno = EBADF;
    return 0;
  }
  if (s->kind != kFile) {
    efirt::ConsoleWrite(ConsoleOf(s), (const char *)data, size);
    return size;
  }
  // Read-ahead has moved the firmware past the stream's position; without settling, the data would
  // land too far on.
  if (s->state == kReading && !Settle(s)) return 0;
  s->state = kWriting;
  // Writing discards an ungetc character.
  s->pushedBack = EOF;
  // With 8000 bytes pending, 300 more do not fit: the 8000 are written first and the 300 start a
  // new buffer.
  if (s->length + size > kBufferSize) {
    if (!Settle(s)) return 0;
    s->state = kWriting;
    // Pending bytes have just gone out, so writing directly keeps the order.
    if (size >= kBufferSize) return FileWrite(s, data, size) ? size : 0;
  }
  memcpy(s->buffer + s->length, data, size);
  s->length += size;
  return size;
}

// Returns the number of bytes delivered; a short count goes with the eof or error flag, or with a
// failed Settle.
size_t ReadFrom(VexaStream *s, void *data, size_t size) {
  if (size == 0) return 0;
  if (!s->canRead) {
    s->error = true;
    errno = EBADF;
    return 0;
  }
  unsigned char *out = (unsigned char *)data;
  size_t done = 0;
  // The pushed-back character comes before anything buffered and counts toward size.
  if (s->pushedBack != EOF) {
    out[done++] = (unsigned char)s->pushedBack;
    s->pushedBack = EOF;
  }
  if (s->kind == kConsoleIn) {
    while (done < size) {
      // Each round may wait for another typed line, so a large fread on the console returns only
      // when filled or when input ends.
      if (InputNext >= InputLength && !FillInputLine()) {
        s->eof = true;
        break;
      }
      out[done++] = (unsigned char)InputLine[InputNext++];
    }
    return done;
  }
  // Pending output must reach the file before the same buffer can take input.
  if (s->state == kWriting && !Settle(s)) return done;
  while (done < size) {
    if (s->state == kReading && s->next < s->length) {
      size_t n = s->length - s->next;
      if (n > size - done) n = size - done;
      memcpy(out + done, s->buffer + s->next, n);
      s->next += n;
      done += n;
      continue;
    }
    s->state = kIdle;
    s->length = s->next = 0;
    // FileRead may have delivered bytes and still hit the end or an error. Those bytes are used up
    // first, then reading stops here without asking the firmware again.
    if (s->atEnd || s->error) break;
    // FileRead fills the whole request unless it meets the end or an error, so one direct call is
    // enough.
    if (size - done >= kBufferSize) {
      done += FileRead(s, out + done, size - done);
      break;
    }
    size_t n = FileRead(s, s->buffer, kBufferSize);
    if (n == 0) break;
    s->state = kReading;
    s->length = n;
  }
  // The end counts once a read comes up short, not while buffered bytes
  // remain.
  if (done < size && !s->error) s->eof = true;
  return done;
}

// Walks the link fields themselves rather than the streams, so removing the first file needs no
// special case. The stream is not freed here.
void Unlink(VexaStream *s) {
  for (VexaStream **p = &OpenFiles; *p != nullptr; p = &(*p)->link) {
    if (*p == s) {
      *p = s->link;
      return;
    }
  }
}

// printf into a stream through a small staging buffer, so that the
// console sees whole pieces of text instead of single characters.
struct StreamSink {
  VexaStream *stream;
  char staged[512];
  size_t length;
  // FormatV's sink returns nothing, so a failure is remembered here until vfprintf can report it.
  bool failed;
};

// Empties the staging buffer even after a failure, so ToStream always has room to go on.
void FlushSink(StreamSink *sink) {
  if (sink->length > 0 && WriteTo(sink->stream, sink->staged, sink->length) != sink->length) sink->failed = true;
  sink->length = 0;
}

// A piece of 1200 characters into an empty sink goes out as 512 and 512; the last 176 stay staged
// until more text or the final FlushSink.
void ToStream(void *context, const char *text, size_t length) {
  StreamSink *sink = (StreamSink *)context;
  while (length > 0) {
    size_t n = sizeof(sink->staged) - sink->length;
    if (n > length) n = length;
    memcpy(sink->staged + sink->length, text, n);
    sink->length += n;
    text += n;
    length -= n;
    if (sink->length == sizeof(sink->staged)) FlushSink(sink);
  }
}

struct BufferSink {
  char *buffer;
  size_t size;  // capacity including the terminator; 0 writes nothing
  size_t length;
};

// length also counts characters that do not fit. With size 5, "abcdef" stores "abcd" and leaves
// length at 6.
void ToBuffer(void *context, const char *text, size_t length) {
  BufferSink *sink = (BufferSink *)context;
  for (size_t i = 0; i < length; ++i, ++sink->length)
    if (sink->length + 1 < sink->size) sink->buffer[sink->length] = text[i];
}

}  // namespace

FILE *stdin = &StandardInput;
FILE *stdout = &StandardOutput;
FILE *stderr = &StandardError;

namespace efirt {

void ConsoleWrite(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *console, const char *text, size_t length) {
  if (console == nullptr) return;
  CHAR16 wide[256];
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    // OutputString stops at a null character, so one inside the text would cut off the rest.
    if (c == '\0') continue;
    // One round may add a CR and the character, and the terminator needs a place too, so the
    // buffer is sent once 254 units are used.
    if (n + 3 > sizeof(wide) / sizeof(wide[0])) {
      wide[n] = 0;
      console->OutputString(console, wide);
      n = 0;
    }
    // The console wants CR LF; a CR LF already in the text stays as it is.
    if (c == '\n' && !LastWasCarriageReturn) wide[n++] = u'\r';
    // The cast through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    wide[n++] = (CHAR16)(unsigned char)c;
    LastWasCarriageReturn = c == '\r';
  }
  if (n > 0) {
    wide[n] = 0;
    console->OutputString(console, wide);
  }
}

void CloseAllStreams(void) {
  while (OpenFiles != nullptr) fclose(OpenFiles);
  // fclose always unlinks its stream, even on failure, so the loop above ends and this is reached.
  CloseWorkingDirectory();
}

}  // namespace efirt

extern "C" {

// Opens the file, checks that it is no directory, truncates it if asked, and only then builds the
// stream. Each failure path closes the handle and releases what was allocated.
FILE *fopen(const char *name, const char *mode) {
  if (name == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  bool read = false, write = false, append = false, create = false, truncate = false;
  switch (mode[0]) {
    case 'r': read = true; break;
    case 'w': write = create = truncate = true; break;
    case 'a': write = create = append = true; break;
    default: errno = EINVAL; return nullptr;
  }
  for (const char *m = mode + 1; *m != '\0'; ++m) {
    if (*m == '+') {
      read = write = true;
    } else if (*m != 'b' && *m != 't') {
      errno = EINVAL;
      return nullptr;
    }
  }
  // The firmware accepts only read, read-write and read-write-create, so even mode "w" asks for
  // read; canRead still refuses reads on that stream.
  UINT64 openMode = EFI_FILE_MODE_READ;
  if (write) openMode |= EFI_FILE_MODE_WRITE;
  if (create) openMode |= EFI_FILE_MODE_CREATE;

  EFI_FILE_PROTOCOL *file = nullptr;
  if (efirt::OpenPath(name, &file, openMode) != EFI_SUCCESS) return nullptr;

  EFI_FILE_INFO *info = GetInfo(file);
  // The firmware opens directories through the same call as files, so the attribute has to be
  // checked.
  if (info == nullptr || (info->Attribute & EFI_FILE_DIRECTORY) != 0) {
    errno = info == nullptr ? EIO : EISDIR;
    free(info);
    file->Close(file);
    return nullptr;
  }
  // Opening with the create flag keeps the contents of an existing file, so "w" has to set the
  // size to 0 itself.
  if (truncate && info->FileSize != 0) {
    info->FileSize = 0;
    EFI_STATUS status = file->SetInfo(file, &gEfiFileInfoGuid, (UINTN)info->Size, info);
    if (status != EFI_SUCCESS) {
      errno = efirt::ErrnoFromStatus(status);
      free(info);
      file->Close(file);
      return nullptr;
    }
  }
  free(info);

  VexaStream *s = (VexaStream *)calloc(1, sizeof(VexaStream));
  unsigned char *buffer = (unsigned char *)malloc(kBufferSize);
  if (s == nullptr || buffer == nullptr) {
    free(s);
    free(buffer);
    file->Close(file);
    errno = ENOMEM;
    return nullptr;
  }
  s->kind = kFile;
  s->file = file;
  s->canRead = read;
  s->canWrite = write;
  s->append = append;
  s->pushedBack = EOF;
  s->state = kIdle;
  s->buffer = buffer;
  s->position = 0;
  // Append streams start at 0 as well, so "a+" reads from the beginning; FileWrite moves to the
  // end for each write.
  file->SetPosition(file, 0);
  s->link = OpenFiles;
  OpenFiles = s;
  return s;
}

int fclose(FILE *stream) {
  if (stream == nullptr) {
    errno = EINVAL;
    return EOF;
  }
  if (stream->kind != kFile) return fflush(stream);
  // An error flag left by an earlier operation also makes fclose report failure, though the stream
  // is released in every case.
  bool ok = Settle(stream) && !stream->error;
  EFI_STATUS status = stream->file->Close(stream->file);
  if (status != EFI_SUCCESS) ok = false;
  Unlink(stream);
  free(stream->buffer);
  free(stream);
  return ok ? 0 : EOF;
}

// Null flushes every open file and goes on after a failure, returning EOF if one of them failed.
int fflush(FILE *stream) {
  if (stream == nullptr) {
    int result = 0;
    for (VexaStream *s = OpenFiles; s != nullptr; s = s->link)
      if (fflush(s) != 0) result = EOF;
    return result;
  }
  if (stream->kind != kFile) return 0;
  bool ok = Settle(stream);
  if (ok) {
    EFI_STATUS status = stream->file->Flush(stream->file);
    // A driver without a flush operation does not count as a failure, since Settle has already
    // handed over the bytes.
    ok = status == EFI_SUCCESS || status == EFI_UNSUPPORTED;
  }
  if (!ok) stream->error = true;
  return ok ? 0 : EOF;
}

size_t fwrite(const void *buffer, size_t size, size_t count, FILE *stream) {
  if (stream == nullptr || buffer == nullptr || size == 0 || count == 0) return 0;
  // Rejects a product that would wrap around, which would transfer far less than was asked.
  if (count > (size_t)-1 / size) {
    errno = EINVAL;
    return 0;
  }
  return WriteTo(stream, buffer, size * count) / size;
}

size_t fread(void *buffer, size_t size, size_t count, FILE *stream) {
  if (stream == nullptr || buffer == nullptr || size == 0 || count == 0) return 0;
  if (count > (size_t)-1 / size) {
    errno = EINVAL;
    return 0;
  }
  // Only whole items count: 38 bytes read with size 4 give 9, although the last 2 bytes are
  // consumed too.
  return ReadFrom(stream, buffer, size * count) / size;
}

int fseek(FILE *stream, long offset, int origin) {
  if (stream == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (stream->kind != kFile) {
    errno = ESPIPE;
    return -1;
  }
  long long base;
  if (origin == SEEK_SET) {
    base = 0;
  } else if (origin == SEEK_CUR) {
    // A pushed-back character has not been consumed, so the stream stands one byte earlier than
    // the buffer says.
    base = (long long)LogicalPosition(stream) - (stream->pushedBack != EOF ? 1 : 0);
  } else if (origin == SEEK_END) {
    if (!Settle(stream)) return -1;
    UINT64 end = 0;
    if (stream->file->SetPosition(stream->file, kEndOfFile) != EFI_SUCCESS ||
        stream->file->GetPosition(stream->file, &end) != EFI_SUCCESS) {
      errno = EIO;
      return -1;
    }
    // The firmware has been moved without Seek, so position must follow in case a check below
    // returns early.
    stream->position = end;
    base = (long long)end;
  } else {
    errno = EINVAL;
    return -1;
  }
  long long target = base + offset;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  // Pending bytes must be written at their old place before the position moves. The end-of-file
  // flag and the pushed-back character go only once the seek has succeeded.
  if (!Settle(stream) || !Seek(stream, (UINT64)target)) return -1;
  stream->eof = false;
  stream->pushedBack = EOF;
  return 0;
}

long ftell(FILE *stream) {
  if (stream == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (stream->kind != kFile) {
    errno = ESPIPE;
    return -1;
  }
  UINT64 position = LogicalPosition(stream) - (stream->pushedBack != EOF ? 1 : 0);
  // long is narrower than the 64-bit file position, so a position above LONG_MAX is an error
  // rather than a truncated number.
  if (position > (UINT64)LONG_MAX) {
    errno = EOVERFLOW;
    return -1;
  }
  return (long)position;
}

void rewind(FILE *stream) {
  if (fseek(stream, 0, SEEK_SET) == 0) stream->error = false;
}

int fgetpos(FILE *stream, fpos_t *position) {
  long p = ftell(stream);
  if (p < 0) return -1;
  *position = p;
  return 0;
}

int fsetpos(FILE *stream, const fpos_t *position) {
  // fseek takes a long, so a larger position is refused before the cast could cut it.
  if (*position > LONG_MAX) {
    errno = EINVAL;
    return -1;
  }
  return fseek(stream, (long)*position, SEEK_SET);
}

int feof(FILE *stream) { return stream != nullptr && stream->eof ? 1 : 0; }
int ferror(FILE *stream) { return stream != nullptr && stream->error ? 1 : 0; }
void clearerr(FILE *stream) {
  if (stream == nullptr) return;
  stream->eof = false;
  stream->error = false;
}

// Buffering is fixed: a file keeps the buffer from fopen, and a buffer passed here is never used.
int setvbuf(FILE *, char *, int, size_t) { return 0; }
void setbuf(FILE *, char *) {}

int remove(const char *name) {
  if (name == nullptr) {
    errno = EINVAL;
    return -1;
  }
  EFI_FILE_PROTOCOL *file = nullptr;
  if (efirt::OpenPath(name, &file, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE) != EFI_SUCCESS) return -1;
  // Delete closes the handle whatever it answers; a warning means the file
  // stayed.
  if (file->Delete(file) != EFI_SUCCESS) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

int rename(const char *oldName, const char *newName) {
  if (oldName == nullptr || newName == nullptr || newName[0] == '\0') {
    errno = oldName == nullptr || newName == nullptr ? EINVAL : ENOENT;
    return -1;
  }
  if (strchr(newName, ':') != nullptr) {
    errno = EINVAL;  // a mapping names another volume; moves stay on one
    return -1;
  }
  EFI_FILE_PROTOCOL *file = nullptr;
  if (efirt::OpenPath(oldName, &file, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE) != EFI_SUCCESS) return -1;
  // The new name as a path from the volume's root.
  CHAR16 target[FILENAME_MAX * 2];
  size_t k = 0;
  // A relative name gets the working directory in front, since the firmware would otherwise take
  // it relative to the file's own directory.
  if (newName[0] != '/' && newName[0] != '\\')
    for (const CHAR16 *d = efirt::WorkingDirectoryPath(); *d != 0 && k + 1 < FILENAME_MAX; ++d) target[k++] = *d;
  if (!efirt::WideFileName(newName, target + k, sizeof(target) / sizeof(target[0]) - k)) {
    file->Close(file);
    return -1;
  }
  // An existing file of the new name is replaced, as rename does on Linux,
  // unless it is the same file under another letter case.
  if (strcasecmp(oldName, newName) != 0) {
    EFI_FILE_PROTOCOL *existing = nullptr;
    if (efirt::OpenPath(newName, &existing, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE) == EFI_SUCCESS)
      existing->Delete(existing);
  }
  EFI_FILE_INFO *info = GetInfo(file);
  int result = -1;
  if (info == nullptr) {
    errno = EIO;
  } else {
    size_t nameUnits = 0;
    while (target[nameUnits] != 0) ++nameUnits;
    // FileName is the variable-length tail of the structure, so the size is the fixed part plus
    // the name and its terminator.
    UINTN size = offsetof(EFI_FILE_INFO, FileName) + (nameUnits + 1) * sizeof(CHAR16);
    EFI_FILE_INFO *renamed = (EFI_FILE_INFO *)malloc(size);
    if (renamed == nullptr) {
      errno = ENOMEM;
    } else {
      // Copies size, times and attributes unchanged, because SetInfo applies the whole structure;
      // only the name is to differ.
      memcpy(renamed, info, offsetof(EFI_FILE_INFO, FileName));
      memcpy(renamed->FileName, target, (nameUnits + 1) * sizeof(CHAR16));
      renamed->Size = size;
      EFI_STATUS status = file->SetInfo(file, &gEfiFileInfoGuid, size, renamed);
      if (status == EFI_SUCCESS)
        result = 0;
      else
        errno = efirt::ErrnoFromStatus(status);
      free(renamed);
    }
    free(info);
  }
  file->Close(file);
  return result;
}

int fgetc(FILE *stream) {
  unsigned char c;
  // The unsigned char widens to 0 to 255, so a byte 0xFF comes back as 255 and not as EOF.
  return ReadFrom(stream, &c, 1) == 1 ? c : EOF;
}
int getc(FILE *stream) { return fgetc(stream); }
int getchar(void) { return fgetc(stdin); }

char *fgets(char *buffer, int size, FILE *stream) {
  if (buffer == nullptr || size <= 0 || stream == nullptr) return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = fgetc(stream);
    if (c == EOF) break;
    buffer[n++] = (char)c;
    if (c == '\n') break;
  }
  // No bytes means the end or an error. A last line without a line feed has n above 0 and is still
  // returned.
  if (n == 0) return nullptr;
  buffer[n] = '\0';
  return buffer;
}

int ungetc(int c, FILE *stream) {
  // There is room for one character: a second ungetc fails until a read, write or seek has cleared
  // the first.
  if (c == EOF || stream == nullptr || stream->pushedBack != EOF) return EOF;
  stream->pushedBack = (unsigned char)c;
  stream->eof = false;
  return (unsigned char)c;
}

int fputc(int c, FILE *stream) {
  unsigned char b = (unsigned char)c;
  return stream != nullptr && WriteTo(stream, &b, 1) == 1 ? b : EOF;
}
int putc(int c, FILE *stream) { return fputc(c, stream); }
int putchar(int c) { return fputc(c, stdout); }

int fputs(const char *text, FILE *stream) {
  if (text == nullptr || stream == nullptr) return EOF;
  size_t n = strlen(text);
  return WriteTo(stream, text, n) == n ? 0 : EOF;
}

int puts(const char *text) {
  if (fputs(text, stdout) == EOF) return EOF;
  return fputc('\n', stdout) == EOF ? EOF : 0;
}

void perror(const char *text) {
  // errno is read while the arguments are evaluated, before the output itself can change it.
  if (text != nullptr && text[0] != '\0') fprintf(stderr, "%s: %s\n", text, strerror(errno));
  else fprintf(stderr, "%s\n", strerror(errno));
}

int vfprintf(FILE *stream, const char *format, va_list args) {
  if (stream == nullptr || format == nullptr) {
    errno = EINVAL;
    return -1;
  }
  StreamSink sink;
  sink.stream = stream;
  sink.length = 0;
  sink.failed = false;
  int count = efirt::FormatV(ToStream, &sink, format, args);
  // Text shorter than the staging buffer has not reached the stream yet, so this must come before
  // failed is tested.
  FlushSink(&sink);
  return sink.failed ? -1 : count;
}

int fprintf(FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(stream, format, args);
  va_end(args);
  return n;
}

int vprintf(const char *format, va_list args) { return vfprintf(stdout, format, args); }

int printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(stdout, format, args);
  va_end(args);
  return n;
}

int vsnprintf(char *buffer, size_t size, const char *format, va_list args) {
  if (format == nullptr || (buffer == nullptr && size != 0)) {
    errno = EINVAL;
    return -1;
  }
  BufferSink sink = {buffer, size, 0};
  int count = efirt::FormatV(ToBuffer, &sink, format, args);
  // Terminates after the text, or in the last place when it was cut: size 5 with 6 characters puts
  // the zero at index 4, while the result is still 6.
  if (size > 0) buffer[sink.length < size ? sink.length : size - 1] = '\0';
  return count;
}

int snprintf(char *buffer, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

int vsprintf(char *buffer, const char *format, va_list args) {
  // The capacity is unknown here, so the limit is set just above the largest count an int can
  // return; the caller must provide enough room.
  return vsnprintf(buffer, (size_t)INT_MAX + 1, format, args);
}

int sprintf(char *buffer, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsprintf(buffer, format, args);
  va_end(args);
  return n;
}

int vsscanf(const char *text, const char *format, va_list args) {
  if (text == nullptr || format == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return efirt::ScanV(text, format, args);
}

int sscanf(const char *text, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsscanf(text, format, args);
  va_end(args);
  return n;
}

}  // extern "C"
