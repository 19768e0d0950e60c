// File helpers over the runtime's streams.
#include "tool/files.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/messages.h"
#include "tool/state.h"
#include "tool/util.h"
#include "tool/status.h"

namespace {

constexpr uint32_t kPathWorkSize = 8192;

// Reports a failure of the whole-file reader once on its way up.
int32_t ReportOnce(int32_t code, const char *name) {
  if (code != GlobalContext.LastErrorCode) {
    ErrorReport(code, name);
    GlobalContext.LastErrorCode = code;
  }
  return code;
}

// Only a stream that really ends where its size says is an empty file: a
// directory or a device that reports no size is not.
bool IsAtEnd(FILE *file) {
  uint8_t probe = 0;
  return fread(&probe, 1, 1, file) == 0 && !ferror(file);
}

}  // namespace

FILE *FileOpen(const char *name, const char *mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  return fopen(name, mode);
}

void FileClose(FILE *file) {
  if (file != nullptr) fclose(file);
}

int32_t FileAppend(FILE *file, const void *data, uint32_t length) {
  if (file == nullptr || (data == nullptr && length != 0)) return kStatusInternal;
  if (fseek(file, 0, SEEK_END) < 0) return kStatusFileAccess;
  if (length != 0 && fwrite(data, 1, length, file) != length) return kStatusFileWrite;
  return 0;
}

int32_t FileWriteAtStart(FILE *file, const void *data, uint32_t length) {
  if (file == nullptr || (data == nullptr && length != 0)) return kStatusInternal;
  if (fseek(file, 0, SEEK_SET) != 0) return kStatusFileAccess;
  if (length != 0 && fwrite(data, 1, length, file) != length) return kStatusFileWrite;
  return 0;
}

int32_t FileRead(FILE *file, void *buffer, uint32_t count, uint32_t *read) {
  if (file == nullptr || buffer == nullptr || read == nullptr) return kStatusInternal;
  *read = (uint32_t)fread(buffer, 1, count, file);
  // Fewer bytes than asked is the end of the file; a stream error is not.
  if (ferror(file)) return kStatusFileRead;
  return 0;
}

int32_t FileGetSize(FILE *file, uint32_t *size) {
  if (file == nullptr || size == nullptr) return kStatusInternal;
  if (fseek(file, 0, SEEK_END) != 0) return kStatusFileAccess;
  long end = ftell(file);
  if (fseek(file, 0, SEEK_SET) != 0) return kStatusFileAccess;
  if (end < 0 || (uint64_t)end > UINT32_MAX) return kStatusFileAccess;
  *size = (uint32_t)end;
  return 0;
}

int32_t FileGetReadableSize(FILE *file, uint32_t *size) {
  int32_t status = FileGetSize(file, size);
  if (status == 0 && *size == 0 && !IsAtEnd(file)) status = kStatusFileAccess;
  return status;
}

int32_t WriteBufferToFile(const char *name, const uint8_t *data, uint32_t size, int32_t binary) {
  if (name == nullptr || data == nullptr) return kStatusInternal;
  FILE *file = fopen(name, binary == 1 ? "wb" : "w");
  if (file == nullptr) return kStatusOpenFailed;
  int32_t status = FileWriteAtStart(file, data, size);
  // Buffered bytes that cannot be written out surface at the close.
  if (fclose(file) != 0 && status == 0) status = kStatusFileWrite;
  return status;
}

int32_t ReadRecordFromFile(const char *name, void *buffer, uint32_t count, int32_t binary) {
  if (name == nullptr || buffer == nullptr) return kStatusInternal;
  FILE *file = fopen(name, binary == 1 ? "rb" : "r");
  if (file == nullptr) return kStatusOpenFailed;
  uint32_t read = 0;
  int32_t status = FileRead(file, buffer, count, &read);
  fclose(file);
  // A file shorter than the record fills what it holds.
  return status;
}

uint8_t *ReadFileToBuffer(const char *name, uint32_t *size, int32_t binary) {
  if (name == nullptr || size == nullptr) return nullptr;
  *size = 0;
  FILE *file = fopen(name, binary == 1 ? "rb" : "r");
  if (file == nullptr) return nullptr;
  uint32_t length = 0;
  if (FileGetReadableSize(file, &length) != 0) {
    fclose(file);
    return nullptr;
  }
  // One spare byte, so that an empty file still gives a buffer.
  uint8_t *buffer = (uint8_t *)malloc((size_t)length + 1);
  if (buffer == nullptr) {
    fclose(file);
    return nullptr;
  }
  uint32_t read = 0;
  int32_t status = FileRead(file, buffer, length, &read);
  fclose(file);
  // A text-mode read may legitimately deliver fewer bytes (line ends); a
  // binary one must deliver them all.
  if (status != 0 || (binary == 1 && read != length)) {
    free(buffer);
    return nullptr;
  }
  buffer[read] = 0;
  *size = read;
  return buffer;
}

int32_t ReadFileToMemory(const char *path, uint8_t **buffer, uint32_t *size) {
  if (path == nullptr) return kStatusInvalidFileName;
  if (buffer == nullptr || size == nullptr) return kStatusInternal;
  *buffer = nullptr;
  *size = 0;

  static char work[kPathWorkSize];
  int32_t status = SafeMemcpy(work, sizeof work, path, (uint32_t)strlen(path) + 1);
  if (status != 0) return status;
  const char *name = TrimCharacter(work, '"');

  errno = 0;
  FILE *file = fopen(name, "rb");
  if (file == nullptr) {
    int32_t code = errno == ENOENT ? kStatusImageNotFound : errno == EACCES ? kStatusAccessDenied : kStatusOpenUnknown;
    return ReportOnce(code, name);
  }

  uint32_t length = 0;
  if (FileGetReadableSize(file, &length) != 0) {
    fclose(file);
    return ReportOnce(kStatusFileAccess, name);
  }
  if (length == 0) {
    fclose(file);
    return 0;
  }

  uint8_t *data = (uint8_t *)malloc(length);
  if (data == nullptr) {
    fclose(file);
    return ReportOnce(kStatusNoMemory, name);
  }
  memset(data, 0xFF, length);
  ConsolePrint(kLevelVerbose1, "Reading file \"%s\" into memory...\n", name);
  size_t read = fread(data, 1, length, file);
  fclose(file);
  if (read != length) {
    free(data);
    return ReportOnce(kStatusShortRead, name);
  }
  *buffer = data;
  *size = length;
  return 0;
}

int32_t CheckFileExists(const char *path) {
  if (path == nullptr) {
    if (VerboseMode) ConsolePrint(kLevelError, "filename not specified.\n");
    return kStatusUnexpected;
  }
  FILE *file = fopen(path, "r");
  if (file == nullptr) return kStatusFileMissing;
  fclose(file);
  return kStatusFileExists;
}
