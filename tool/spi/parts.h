// The flash parts the tool can program: the text parts list ("fparts.txt")
// or the binary VSCC table ("vsccommn.bin"), loaded once per run.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr int kFlashPartNameSize = 33;  // 32 characters and the terminator

// Marks an id that was read from a chip or from the text list.
constexpr uint32_t kJedecIdMark = 0xE0000000u;
constexpr uint32_t kJedecIdMask = 0x00FFFFFFu;

// The erase opcode of a component whose part is not known (the descriptor
// names none).
constexpr uint8_t kUnknownEraseOpcode = 0xFF;

struct FlashPartRecord {
  char Name[kFlashPartNameSize];
  uint32_t JedecId;
  uint32_t Size;            // bytes
  uint32_t EraseBlockSize;  // 256, 4096 or 65536
  uint8_t EraseOpcode;
  uint8_t WriteGranularity;   // 1 or 64
  uint8_t WriteStatusEnable;  // 0 or 1
  uint32_t Vscc;
};

// The loaded lists (read by the controller and the part list command).
extern FlashPartRecord *FlashPartsList;
extern uint32_t FlashPartsCount;
extern FlashPartRecord *FlashVendorList;
extern uint32_t FlashVendorCount;

int32_t LoadFlashPartsFile(const char *fileName);
// Loads the text form from memory; the file name only names the list in
// messages. Used by LoadFlashPartsFile and the fuzz target.
int32_t LoadFlashPartsText(const uint8_t *text, uint32_t length);
// Cleans a parts text: comment lines, blanks, control bytes and empty lines
// go, every line ends with ','. The result is a new NUL-terminated buffer
// (the caller frees it) that may be longer than the input; its length goes to
// cleanedLength. Null when memory runs out.
char *PreProcessFileBuffer(const uint8_t *text, uint32_t length, uint32_t *cleanedLength);

int32_t SpiVsccCheckKnownTableCreate(const uint8_t *image, uint32_t length);
int32_t SpiVsccGetKnownValues(uint8_t manufacturer, uint8_t capacity, uint8_t type, uint32_t *values, uint32_t room,
                              uint32_t *count);
int32_t SpiVsccCheckKnown(uint32_t id, uint16_t value, uint32_t *out);
int32_t SpiGetVsccTableName(char *buffer, uint32_t size);

void FreeFlashPartsList(void);
void SpiResetState(void);
