// Writing an image into the flash and comparing a file with it, and the
// block layer beneath: erase and program whole erase blocks, merge partial
// blocks, skip blocks that already hold the right data.
#pragma once

#include <stdint.h>

int32_t WriteFileToFlash(const char *filePath, uint32_t address, uint32_t length);
int32_t VerifyFlash(const char *filePath, uint32_t address, uint32_t length);
int32_t WriteBufferToFlash(const uint8_t *data, uint32_t address, uint32_t length, int32_t progress);
int32_t CompareFlashWithBuffer(const uint8_t *data, uint32_t address, uint32_t length);
int32_t CheckWriteSizeMismatch(uint32_t address, uint32_t *length, uint32_t fileLength, const char *filePath);
int32_t CheckPdrOverlap(uint32_t address, uint32_t length);
int32_t CheckReadRange(uint32_t address, uint8_t *buffer, uint32_t length, int32_t progress);
int32_t WritePartialBlock(uint32_t address, const uint8_t *data, uint32_t count, uint32_t blockSize,
                          uint32_t *handled, int32_t progress);
int32_t WriteFlashBlock(uint32_t address, uint32_t blockCount, const uint8_t *data, uint32_t blockSize,
                        int32_t progress);
int32_t EraseFlashBlocks(uint32_t address, uint32_t blockCount, uint32_t blockSize, int32_t progress);
int32_t ErasePartialBlock(uint32_t blockAddress, uint32_t from, uint32_t to);
int32_t EraseAddress(uint32_t address, uint32_t length);
// A negative length reads all of the flash the regions describe.
int32_t ReadFlashToBuffer(uint8_t **buffer, uint32_t address, uint32_t *lengthOut, int32_t length);

// The bytes of an image file that a write or verify with the selected
// region covers: a whole-flash image (one holding the descriptor) gives the
// region's bytes, any other file is taken whole. Reports 554 when the image
// does not hold the region.
int32_t SelectImageRegion(const char *filePath, const uint8_t *image, uint32_t size, int32_t regionSelector,
                          uint32_t *offset, uint32_t *length);

// A buffer of length bytes (at least one allocated) reading as erased
// flash (0xFF), or null.
uint8_t *AllocErased(uint32_t length);

// Asks the operator unless -Y was given; true for yes.
bool AskOperator(const char *question);
