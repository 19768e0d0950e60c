// Thin wrappers over the runtime's streams that turn failures into status
// codes, and the whole-file readers the commands load their input with.
#pragma once

#include <stdint.h>
#include <stdio.h>

FILE *FileOpen(const char *name, const char *mode);
void FileClose(FILE *file);
int32_t FileAppend(FILE *file, const void *data, uint32_t length);
int32_t FileWriteAtStart(FILE *file, const void *data, uint32_t length);
int32_t FileRead(FILE *file, void *buffer, uint32_t count, uint32_t *read);
int32_t FileGetSize(FILE *file, uint32_t *size);
// FileGetSize for a stream about to be read whole: one without a size (a
// directory, a device) gives 14 rather than a size to allocate or an empty file.
int32_t FileGetReadableSize(FILE *file, uint32_t *size);
int32_t WriteBufferToFile(const char *name, const uint8_t *data, uint32_t size, int32_t binary);
int32_t ReadRecordFromFile(const char *name, void *buffer, uint32_t count, int32_t binary);
uint8_t *ReadFileToBuffer(const char *name, uint32_t *size, int32_t binary);
int32_t ReadFileToMemory(const char *path, uint8_t **buffer, uint32_t *size);
int32_t CheckFileExists(const char *path);
