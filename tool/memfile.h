// Streams that hold a whole file in memory: opening loads the content into
// 32 KB blocks, reads and writes work on the blocks, closing writes the
// content back when it changed. Failures set errno the way the runtime's
// stream functions do.
#pragma once

#include <stdint.h>
#include <stdio.h>

constexpr uint32_t kMemFileMagic = 0xBF10;
constexpr uint32_t kMemFileBlockSize = 32768;
constexpr uint32_t kMemFileBlockCount = 32;
constexpr uint32_t kMemFileCapacity = kMemFileBlockSize * kMemFileBlockCount;  // 1 MB

// Stream flags.
constexpr uint32_t kMemFileRead = 0x01;
constexpr uint32_t kMemFileWrite = 0x02;
constexpr uint32_t kMemFileAppend = 0x04;
constexpr uint32_t kMemFileBinary = 0x08;
constexpr uint32_t kMemFileLoad = 0x10;
constexpr uint32_t kMemFileError = 0x20;
constexpr uint32_t kMemFileDirty = 0x40;

struct MemFile {
  uint32_t Magic;
  MemFile *Next;
  MemFile *Previous;
  FILE *File;
  uint32_t Flags;
  uint32_t Size;
  uint32_t Position;
  uint8_t *Blocks[kMemFileBlockCount];
};

MemFile *MemFileOpen(const char *name, const char *mode);
int32_t MemFileClose(MemFile *stream);
void MemFileCloseAll(void);
int32_t MemFileGetc(MemFile *stream);
char *MemFileGets(char *buffer, int32_t length, MemFile *stream);
uint32_t MemFileRead(void *buffer, uint32_t size, uint32_t count, MemFile *stream);
int32_t MemFilePutc(int32_t byte, MemFile *stream);
uint32_t MemFileWrite(const void *data, uint32_t size, uint32_t count, MemFile *stream);
int32_t MemFilePuts(const char *text, MemFile *stream);
int32_t MemFilePrintf(MemFile *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
int32_t MemFileSeek(MemFile *stream, int64_t offset, int32_t whence);
int64_t MemFileTell(MemFile *stream);
void MemFileRewind(MemFile *stream);
bool MemFileEof(MemFile *stream);
int32_t MemFileError(MemFile *stream);
void MemFileClearError(MemFile *stream);
int32_t MemFileLoad(MemFile *stream, FILE *file);
