// The flash commands besides write and verify: dump, erase of all flash,
// blank check, part list, image information and the SPI BAR display.
#pragma once

#include <stdint.h>

int32_t DumpFlashToFile(const char *filePath, uint32_t address, uint32_t length);
int32_t EraseAllFlash(void);
int32_t BlankCheckFlash(void);
int32_t ListSupportedDevices(void);
void PrintDeviceList(char *buffer, int32_t width);
int32_t DisplayFlashImageInfo(void);
int32_t DisplaySpiBar(void);

// One line of the console dump: the address, up to 16 bytes in hexadecimal
// and as characters. out must hold kDumpLineSize bytes.
constexpr uint32_t kDumpLineSize = 96;
void FormatDumpLine(char *out, uint32_t address, const uint8_t *bytes, uint32_t count);
