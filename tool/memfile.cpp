// In-memory file streams.
#include "tool/memfile.h"

#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Gives callers stdio-like streams whose content sits in heap blocks. MemFileOpen looks up the
// mode, opens the real file, loads its content when the mode asks for it and links the stream into
// a list of open ones. Reads and writes then go byte by byte through GetByte and PutByte, which
// share the stream's position and size. Changes reach the disk only in MemFileClose, and streams
// still open at normal program exit are closed by an atexit handler.
struct ModeEntry {
  const char *mode;
  // The mode for the real fopen. Append modes use "r+" because the old content must be readable
  // for loading, and because closing rewrites everything from offset 0, which a true append stream
  // would put after the old bytes.
  const char *fileMode;
  uint32_t flags;
};

constexpr uint32_t R = kMemFileRead;
constexpr uint32_t W = kMemFileWrite;
constexpr uint32_t A = kMemFileAppend;
constexpr uint32_t B = kMemFileBinary;
constexpr uint32_t L = kMemFileLoad;

constexpr ModeEntry kModeTable[] = {
    {"r", "r", R | L},
    {"rb", "rb", R | B | L},
    {"w", "w", W},
    {"wb", "wb", W | B},
    {"a", "r+", W | A | L},
    {"ab", "rb+", W | A | B | L},
    {"r+", "r+", R | W | L},
    {"r+b", "rb+", R | W | B | L},
    {"rb+", "rb+", R | W | B | L},
    {"w+", "w+", R | W},
    {"w+b", "wb+", R | W | B},
    {"wb+", "wb+", R | W | B},
    {"a+", "r+", R | W | A | L},
    {"a+b", "rb+", R | W | A | B | L},
    {"ab+", "rb+", R | W | A | B | L},
};

constexpr int32_t kSeekStart = 0;
constexpr int32_t kSeekCurrent = 1;
constexpr int32_t kSeekEnd = 2;

constexpr int kPrintfBufferSize = 256;
constexpr int kLoadPieceSize = 256;

// Doubly linked list of open streams, in opening order; it lets MemFileCloseAll find those the
// caller left open.
MemFile *OpenHead;
MemFile *OpenTail;
bool CloseAllRegistered;

bool IsValid(const MemFile *stream) { return stream != nullptr && stream->Magic == kMemFileMagic; }

// Checks the stream and the access it needs; sets errno (and the error flag
// for a wrong access mode) when the operation may not go on.
bool CanAccess(MemFile *stream, uint32_t access) {
  if (!IsValid(stream)) {
    errno = EBADF;
    return false;
  }
  // A wrong access mode also leaves the error flag set until MemFileRewind or MemFileClearError
  // clears it.
  if ((stream->Flags & access) == 0) {
    errno = EACCES;
    stream->Flags |= kMemFileError;
    return false;
  }
  return true;
}

// Writes one byte at the position, whatever the access mode (loading fills
// read-only streams through here too).
int32_t PutByte(MemFile *stream, uint8_t byte) {
  // Append streams move to the end before each write, so a seek affects only where they read.
  if (stream->Flags & kMemFileAppend) stream->Position = stream->Size;
  uint32_t position = stream->Position;
  // Positions run from 0 to 1048575; a write at 1048576 fails with ENOSPC.
  if (position >= kMemFileCapacity) {
    errno = ENOSPC;
    stream->Flags |= kMemFileError;
    return -1;
  }
  // A reference to the slot, so a block allocated below is kept in the stream. Position 40000, for
  // example, falls in block 1 at offset 7232.
  uint8_t *&block = stream->Blocks[position / kMemFileBlockSize];
  if (block == nullptr) {
    block = (uint8_t *)calloc(1, kMemFileBlockSize);
    if (block == nullptr) {
      errno = ENOMEM;
      stream->Flags |= kMemFileError;
      return -1;
    }
  }
  block[position % kMemFileBlockSize] = byte;
  stream->Position = position + 1;
  // Overwriting inside the content leaves the size alone; only a write at the end makes it grow.
  if (stream->Position > stream->Size) stream->Size = stream->Position;
  stream->Flags |= kMemFileDirty;
  return byte;
}

// Returns 0 to 255, or -1 at the end of the content; reaching the end sets neither errno nor the
// error flag.
int32_t GetByte(MemFile *stream) {
  if (stream->Position >= stream->Size) return -1;
  uint32_t position = stream->Position++;
  const uint8_t *block = stream->Blocks[position / kMemFileBlockSize];
  return block != nullptr ? block[position % kMemFileBlockSize] : 0;
}

void FreeBlocks(MemFile *stream) {
  for (uint8_t *&block : stream->Blocks) {
    free(block);
    block = nullptr;
  }
}

// Modes must match a table entry exactly; a spelling such as "rt" finds nothing and makes the open
// fail with EINVAL.
const ModeEntry *FindMode(const char *mode) {
  if (mode == nullptr) return nullptr;
  for (const ModeEntry &entry : kModeTable) {
    if (strcmp(entry.mode, mode) == 0) return &entry;
  }
  return nullptr;
}

}  // namespace

MemFile *MemFileOpen(const char *name, const char *mode) {
  const ModeEntry *entry = FindMode(mode);
  if (name == nullptr || name[0] == '\0' || entry == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  uint32_t flags = entry->flags;
  // The "w" modes empty the file on disk right here, not at close.
  FILE *file = fopen(name, entry->fileMode);
  if (file == nullptr && (flags & kMemFileAppend)) {
    // Appending to a file that is not there starts a new, empty one.
    file = fopen(name, (flags & kMemFileBinary) ? "wb+" : "w+");
    flags &= ~kMemFileLoad;
  }
  if (file == nullptr) return nullptr;

  MemFile *stream = (MemFile *)calloc(1, sizeof(MemFile));
  if (stream == nullptr) {
    fclose(file);
    errno = ENOMEM;
    return nullptr;
  }
  stream->Magic = kMemFileMagic;
  stream->File = file;
  stream->Flags = flags;
  // Loading comes before linking, so a failed load can be undone without touching the list.
  if ((flags & kMemFileLoad) && MemFileLoad(stream, file) == 0) {
    // The cleanup calls may change errno, so the cause of the load failure is kept and restored.
    int saved = errno;
    fclose(file);
    FreeBlocks(stream);
    stream->Magic = 0;
    free(stream);
    errno = saved;
    return nullptr;
  }

  stream->Previous = OpenTail;
  if (OpenTail != nullptr) OpenTail->Next = stream;
  else OpenHead = stream;
  OpenTail = stream;
  if (!CloseAllRegistered) {
    atexit(MemFileCloseAll);
    CloseAllRegistered = true;
  }
  return stream;
}

// Returns 1 on success and 0 on failure, the reverse of MemFileClose.
int32_t MemFileLoad(MemFile *stream, FILE *file) {
  if (!IsValid(stream) || file == nullptr) {
    errno = EBADF;
    return 0;
  }
  stream->Position = 0;
  // Text lines: a zero byte ends the piece of line that holds it.
  char piece[kLoadPieceSize];
  while (fgets(piece, sizeof piece, file) != nullptr) {
    size_t count = strlen(piece);
    for (size_t i = 0; i < count; ++i) {
      if (PutByte(stream, (uint8_t)piece[i]) < 0) return 0;
    }
  }
  // fgets returns null both at the end of the file and on a read error; only ferror tells them
  // apart.
  if (ferror(file)) {
    errno = EIO;
    return 0;
  }
  // PutByte marked the stream as changed while loading; without this reset, closing would rewrite
  // a file nobody modified.
  stream->Flags &= ~kMemFileDirty;
  stream->Position = 0;
  return 1;
}

// The stream is unlinked and freed even when writing back fails, so the pointer must not be used
// again after a return of 1 caused by a write error.
int32_t MemFileClose(MemFile *stream) {
  if (!IsValid(stream)) {
    errno = EBADF;
    return 1;
  }
  int error = 0;
  if (stream->Flags & kMemFileDirty) {
    // Loading left the real file at its end; the content has to go back from offset 0.
    if (fseek(stream->File, 0, SEEK_SET) != 0) error = errno != 0 ? errno : EIO;
    uint32_t remaining = stream->Size;
    for (uint32_t i = 0; i < kMemFileBlockCount && remaining != 0 && error == 0; ++i) {
      // The last block is written only up to the size: 40000 bytes go out as 32768 and then 7232.
      uint32_t piece = remaining < kMemFileBlockSize ? remaining : kMemFileBlockSize;
      if (stream->Blocks[i] == nullptr) {
        // Never written: its bytes read as zero.
        stream->Blocks[i] = (uint8_t *)calloc(1, kMemFileBlockSize);
        if (stream->Blocks[i] == nullptr) {
          error = ENOMEM;
          break;
        }
      }
      if (fwrite(stream->Blocks[i], 1, piece, stream->File) != piece) error = errno != 0 ? errno : EIO;
      free(stream->Blocks[i]);
      stream->Blocks[i] = nullptr;
      remaining -= piece;
    }
  }
  // Releases what the loop did not: all blocks of an unchanged stream, or those left after an
  // error.
  FreeBlocks(stream);

  if (stream->Previous != nullptr) stream->Previous->Next = stream->Next;
  else OpenHead = stream->Next;
  if (stream->Next != nullptr) stream->Next->Previous = stream->Previous;
  else OpenTail = stream->Previous;
  stream->Magic = 0;
  // fclose flushes buffered data and can fail too, but an earlier error takes precedence.
  if (fclose(stream->File) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  free(stream);
  if (error != 0) {
    errno = error;
    return 1;
  }
  return 0;
}

void MemFileCloseAll(void) {
  while (OpenHead != nullptr) MemFileClose(OpenHead);
}

int32_t MemFileGetc(MemFile *stream) {
  if (!CanAccess(stream, kMemFileRead)) return -1;
  return GetByte(stream);
}

// At the end of the content this returns a line holding just a line feed, not null, so a reading
// loop must test MemFileEof.
char *MemFileGets(char *buffer, int32_t length, MemFile *stream) {
  if (!CanAccess(stream, kMemFileRead)) return nullptr;
  // The smallest usable buffer holds one character and the terminator.
  if (buffer == nullptr || length < 2) {
    errno = EINVAL;
    return nullptr;
  }
  int32_t kept = 0;
  while (kept < length - 1) {
    int32_t c = GetByte(stream);
    if (c < 0) {
      // The content's end ends the line as a line feed would.
      buffer[kept++] = '\n';
      break;
    }
    buffer[kept++] = (char)c;
    if (c == '\n') break;
  }
  buffer[kept] = '\0';
  return buffer;
}

uint32_t MemFileRead(void *buffer, uint32_t size, uint32_t count, MemFile *stream) {
  if (!CanAccess(stream, kMemFileRead)) return 0;
  if (buffer == nullptr || size == 0 || count == 0) return 0;
  uint8_t *out = (uint8_t *)buffer;
  // The product is taken in 64 bits so that large sizes and counts do not wrap.
  uint64_t total = (uint64_t)size * count;
  uint64_t done = 0;
  for (; done < total; ++done) {
    int32_t c = GetByte(stream);
    if (c < 0) break;
    out[done] = (uint8_t)c;
  }
  // Only whole elements count: with size 4 and 10 bytes left the result is 2, though all 10 bytes
  // were copied and the position moved past them.
  return (uint32_t)(done / size);
}

int32_t MemFilePutc(int32_t byte, MemFile *stream) {
  if (!IsValid(stream)) {
    errno = EBADF;
    return -1;
  }
  if (!CanAccess(stream, kMemFileWrite)) return 0;
  return PutByte(stream, (uint8_t)byte);
}

uint32_t MemFileWrite(const void *data, uint32_t size, uint32_t count, MemFile *stream) {
  if (!CanAccess(stream, kMemFileWrite)) return 0;
  if (data == nullptr || size == 0 || count == 0) return 0;
  const uint8_t *in = (const uint8_t *)data;
  uint64_t total = (uint64_t)size * count;
  uint64_t done = 0;
  for (; done < total; ++done) {
    if (PutByte(stream, in[done]) < 0) break;
  }
  return (uint32_t)(done / size);
}

// Returns the number of bytes written, which is short if a write fails midway; -1 means nothing
// was written because of an error.
int32_t MemFilePuts(const char *text, MemFile *stream) {
  if (!CanAccess(stream, kMemFileWrite)) return -1;
  if (text == nullptr) {
    errno = EINVAL;
    return -1;
  }
  int32_t written = 0;
  for (const char *c = text; *c != '\0'; ++c, ++written) {
    if (PutByte(stream, (uint8_t)*c) < 0) return written == 0 ? -1 : written;
  }
  return written;
}

int32_t MemFilePrintf(MemFile *stream, const char *format, ...) {
  if (!CanAccess(stream, kMemFileWrite)) return 0;
  if (format == nullptr) {
    errno = EINVAL;
    return 0;
  }
  // At most 255 characters of formatted text fit beside the terminator.
  char text[kPrintfBufferSize];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length <= 0) return 0;
  // Longer output is cut to the buffer.
  uint32_t count = (uint32_t)strlen(text);
  return (int32_t)MemFileWrite(text, 1, count, stream);
}

int32_t MemFileSeek(MemFile *stream, int64_t offset, int32_t whence) {
  if (!IsValid(stream)) {
    errno = EBADF;
    return 0;
  }
  int64_t base;
  switch (whence) {
    case kSeekStart:
      base = 0;
      break;
    case kSeekCurrent:
      base = stream->Position;
      break;
    case kSeekEnd:
      base = stream->Size;
      break;
    default:
      errno = EINVAL;
      return 1;
  }
  int64_t target = base + offset;
  // The target is clamped to the content, so seeking never leaves a gap: with size 100, offset -10
  // from the end gives 90 and offset 50 gives 100.
  if (target < 0) target = 0;
  if (target > (int64_t)stream->Size) target = stream->Size;
  stream->Position = (uint32_t)target;
  return 0;
}

int64_t MemFileTell(MemFile *stream) {
  if (!IsValid(stream)) {
    errno = EBADF;
    return -1;
  }
  return stream->Position;
}

void MemFileRewind(MemFile *stream) {
  if (!IsValid(stream)) {
    errno = EBADF;
    return;
  }
  stream->Position = 0;
  stream->Flags &= ~kMemFileError;
}

bool MemFileEof(MemFile *stream) {
  // An invalid stream counts as ended, so a loop that waits for the end stops.
  if (!IsValid(stream)) return true;
  return stream->Position >= stream->Size;
}

int32_t MemFileError(MemFile *stream) {
  if (!IsValid(stream)) return 1;
  return (stream->Flags & kMemFileError) ? 1 : 0;
}

void MemFileClearError(MemFile *stream) {
  if (IsValid(stream)) stream->Flags &= ~kMemFileError;
}
