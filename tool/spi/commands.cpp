/*
 * Implements the operator's flash commands other than write and verify, each as one function that
 * returns 0 or a status code. The commands read through SpiRead, so they need SpiControllerInit to
 * have run: it sets the flash sizes, the component records and the sequencing flag they depend on.
 * DumpFlashToFile collects its data first and then either writes the file or hands the bytes to
 * the pager, which formats them line by line. The image display decodes the descriptor straight
 * from flash, word by word. Errors the operator should see go through one helper, which shares the
 * last reported code with the rest of the tool through GlobalContext.
 */
#include "tool/spi/commands.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/engine/fwstatus.h"
#include "tool/spi/controller.h"
#include "tool/spi/descriptor.h"
#include "tool/spi/parts.h"
#include "tool/spi/startup.h"
#include "tool/spi/write.h"
#include "tool/state.h"
#include "tool/status.h"

namespace {

constexpr uint32_t kDumpBytesPerLine = 16;
constexpr uint32_t kDumpLinesPerPage = 16;
constexpr uint32_t kPartsPerPage = 15;
constexpr int32_t kMinimumNameWidth = 12;
constexpr uint32_t kFirstBlankCheck = 64;

// When the upper 16 bits of master 1 are all ones, DisplayFlashImageInfo leaves out its table of
// host grants.
constexpr uint32_t kMasterUpperOpen = 0xFFFF0000u;
constexpr int32_t kGenerationWithEcMaster = 17;

// Reports a code only if it differs from the last one reported, so the same failure passing
// through several levels prints once. The code comes back unchanged, which lets callers report and
// return in one expression.
int32_t Fail(int32_t code, const char *text = nullptr) {
  if (code != GlobalContext.LastErrorCode) {
    if (text != nullptr)
      ErrorReport(code, text);
    else
      ErrorReport(code);
    GlobalContext.LastErrorCode = code;
  }
  return code;
}

// One key from the operator: the first character of a line.
int ReadKey(void) {
  // The rest of the line is swallowed so that it cannot answer the next prompt: "quit" yields 'q'
  // and leaves nothing behind. An empty line yields '\n' and end of input yields EOF; the pagers
  // here take both as "go on".
  int c = getchar();
  if (c != '\n' && c != EOF) {
    int rest;
    while ((rest = getchar()) != '\n' && rest != EOF) {
    }
  }
  return c;
}

// Leaves *value untouched when the read fails, so callers must test the status before using it.
int32_t ReadDescriptorDword(uint32_t address, uint32_t *value) {
  uint8_t b[4];
  int32_t status = SpiRead(address, b, 4, 0, 0);
  if (status == 0) *value = ReadLe32(b);
  return status;
}

// Pages after 16 lines, that is 256 bytes, and prompts only if data remain: 256 bytes print
// without a prompt, 257 bytes prompt once before the last line.
void PrintDump(const uint8_t *data, uint32_t address, uint32_t length) {
  char line[kDumpLineSize];
  uint32_t lines = 0;
  for (uint32_t at = 0; at < length; at += kDumpBytesPerLine) {
    uint32_t n = length - at < kDumpBytesPerLine ? length - at : kDumpBytesPerLine;
    FormatDumpLine(line, address + at, data + at, n);
    ConsolePrint(kLevelNormal, "%s", line);
    if (++lines % kDumpLinesPerPage == 0 && at + n < length) {
      ConsolePrint(kLevelNormal, "\nPress ENTER to view next page (or 'q' to exit): ");
      if (ReadKey() == 'q') return;
    }
  }
}

}  // namespace

// The character loop writes without a bounds check and relies on the worst case fitting: 13
// characters for the newline and an eight-digit address, 48 for the hexadecimal bytes, 3 for the
// separator, 16 characters and the terminator make 81 of the 96 bytes. Recompute this before
// widening the line.
void FormatDumpLine(char *out, uint32_t address, const uint8_t *bytes, uint32_t count) {
  int n = snprintf(out, kDumpLineSize, "\n0x%06X |", address);
  for (uint32_t i = 0; i < count && i < kDumpBytesPerLine; i++)
    n += snprintf(out + n, kDumpLineSize - (size_t)n, "%s%02X", i == 8 ? "-" : " ", bytes[i]);
  n += snprintf(out + n, kDumpLineSize - (size_t)n, " | ");
  // Only 0x30 to 0x7E appear as themselves; the other values, the space included, become a dot.
  for (uint32_t i = 0; i < count && i < kDumpBytesPerLine; i++)
    out[n++] = bytes[i] >= 0x30 && bytes[i] <= 0x7E ? (char)bytes[i] : '.';
  out[n] = '\0';
}

// Every step tests status instead of returning early, because the single exit must free the buffer
// and put back the paging setting that is switched off for the duration of the dump.
int32_t DumpFlashToFile(const char *filePath, uint32_t address, uint32_t length) {
  ConsolePrint(kLevelVerbose1, "DumpFlashToFile (%s, 0x%x, 0x%x)...\n", filePath, address, length);
  int32_t paging = PagingRequested;
  PagingRequested = 0;
  bool toConsole = strcmp(filePath, "STDOUT") == 0;
  int32_t status = 0;
  FILE *existing = fopen(filePath, "rb");
  if (existing != nullptr) {
    fclose(existing);
    ConsolePrint(kLevelWarning, "[%s] file already exists\n", filePath);
    if (!AskOperator("Do you want to overwrite file?")) status = Fail(kStatusDeclined);
  }
  if (status == 0 && address >= g_AvailableSpiMemory) status = Fail(kStatusOutsideFlash);
  // A length of 0 means "to the end of the flash". The address check just before keeps the
  // subtraction from wrapping: with 0x800000 bytes available, address 0x700000 gives 0x100000.
  if (status == 0 && length == 0) length = g_AvailableSpiMemory - address;
  // The sum is taken in 64 bits. Address 0x1000 with length 0xFFFFFFFF gives 0x100000FFF and is
  // caught, where a 32-bit sum would wrap to 0xFFF and pass.
  if (status == 0 && (uint64_t)address + length > g_AvailableSpiMemory) {
    ConsolePrint(kLevelWarning,
                 "\nWarning: The length of data to read from flash extends past the end \n"
                 "         of flash memory!           \n            Start Address: 0x%08X   \n"
                 "            Read Length: %i         \n            Total Flash Size: %dKB\n\n",
                 address, (int)length, (int)(g_AvailableSpiMemory / 1024));
    if (AskOperator("Do you want to truncate the data and continue?")) {
      length = g_AvailableSpiMemory - address;
    } else {
      ConsolePrint(kLevelNormal, "\n");
      status = Fail(kStatusDeclined);
    }
  }
  uint8_t *data = nullptr;
  if (status == 0) {
    fflush(stdout);
    data = (uint8_t *)malloc(length ? length : 1);
    if (data == nullptr) status = kStatusNoMemory;
  }
  if (status == 0) {
    memset(data, 0xFF, length);
    ConsolePrint(kLevelNormal, "\n");
    status = SpiRead(address, data, length, 1, 0);
  }
  // The file is created only once its data are in hand, so that a failed
  // read never costs an existing file its content.
  if (status == 0 && !toConsole) {
    ConsolePrint(kLevelNormal, "\nWriting flash contents to file \"%s\"...\n", filePath);
    // Cleared so that an EACCES left by an earlier call is not taken for the reason this open
    // failed.
    errno = 0;
    FILE *file = fopen(filePath, "wb");
    if (file == nullptr) {
      status = Fail(errno == EACCES ? kStatusCreateDenied : kStatusCreateFailed, filePath);
    } else {
      size_t written = fwrite(data, 1, length, file);
      // Closing flushes what is still buffered, so a full disk may show up only here. The close
      // stands first in the condition so that it also runs after a short write.
      if (fclose(file) != 0 || written != length) status = Fail(kStatusWriteIncomplete);
    }
  } else if (status == 0) {
    PrintDump(data, address, length);
  }
  free(data);
  if (status == 0) ConsolePrint(kLevelNormal, "\nMemory Dump Complete");
  PagingRequested = paging;
  return status;
}

// The first component's erase unit serves for the whole flash, since SpiControllerInit refuses two
// parts with different erase sizes. SpiEraseUnit never returns less than a page, so the division
// cannot be by zero.
int32_t EraseAllFlash(void) {
  FlashPartRecord part;
  if (SpiGetFlashDeviceInfo(0, &part) != 0) return kStatusNoDeviceInfo;
  uint32_t block = SpiEraseUnit(part);
  return EraseFlashBlocks(0, g_AvailableSpiMemory / block, block, 1);
}

int32_t BlankCheckFlash(void) {
  uint32_t total = g_AvailableSpiMemory;
  uint8_t *data = AllocErased(total);
  uint8_t *blank = AllocErased(total);
  // Freeing a null pointer does nothing, so one branch covers the failure of either allocation.
  if (data == nullptr || blank == nullptr) {
    free(data);
    free(blank);
    return kStatusNoMemory;
  }
  ConsolePrint(kLevelNormal, "\n");
  // The first bytes decide most flashes at once; the rest in one read.
  uint32_t first = total < kFirstBlankCheck ? total : kFirstBlankCheck;
  int32_t status = SpiRead(0, data, first, 0, 0);
  bool isBlank = status == 0 && memcmp(data, blank, first) == 0;
  // Skipped when the first read failed or already found data, and when the whole flash fits in the
  // first read.
  if (isBlank && total > first) {
    status = SpiRead(first, data + first, total - first, 0, 0);
    isBlank = status == 0 && memcmp(data + first, blank + first, total - first) == 0;
  }
  free(data);
  free(blank);
  // Tested before the verdict, so that a failed read is not reported as a flash that holds data.
  if (status != 0) return status;
  if (!isBlank) return Fail(kStatusNotBlank);
  ConsolePrint(kLevelNormal, "\nRESULT: The flash is blank.\n");
  return 0;
}

// Prints only the table heading. The buffer must hold width + 1 bytes and width must be at least
// 11, because the title and its terminator take 12; kMinimumNameWidth ensures this for
// ListSupportedDevices.
void PrintDeviceList(char *buffer, int32_t width) {
  memset(buffer, ' ', (size_t)width);
  buffer[width] = '\0';
  memcpy(buffer, "Device Name", strlen("Device Name") + 1);
  ConsolePrint(kLevelNormal, " %-*s", width + 1, buffer);
  ConsolePrint(kLevelNormal, "%*s\n", 10, "JEDEC Id");
  ConsolePrint(kLevelNormal, " ===============================\n");
}

int32_t ListSupportedDevices(void) {
  int32_t width = kMinimumNameWidth;
  for (uint32_t i = 0; i < FlashPartsCount; i++) {
    int32_t n = (int32_t)strlen(FlashPartsList[i].Name);
    if (n > width) width = n;
  }
  char *buffer = (char *)malloc((size_t)width + 1);
  if (buffer == nullptr) return kStatusNoMemory;
  PrintDeviceList(buffer, width);
  for (uint32_t i = 0; i < FlashPartsCount; i++) {
    // The padding matches the heading: for a width of 12, a row puts 1 + 15 characters before the
    // id, and the heading puts 1 + 13 plus the 2 blanks that right-align "JEDEC Id" in 10.
    ConsolePrint(kLevelNormal, " %-*s", width + 3, FlashPartsList[i].Name);
    ConsolePrint(kLevelNormal, "%X\n", FlashPartsList[i].JedecId);
    if ((i + 1) % kPartsPerPage == 0 && FlashPartsCount > kPartsPerPage) {
      ConsolePrint(kLevelNormal, "Press ENTER key to continue.. Type 'Q' to quit..\n");
      int c = ReadKey();
      // Leaves the loop rather than the function, so that the buffer is still freed.
      if (c == 'Q' || c == 'q') break;
      ConsolePrint(kLevelNormal, "\n");
      PrintDeviceList(buffer, width);
    }
  }
  free(buffer);
  return 0;
}

int32_t DisplayFlashImageInfo(void) {
  uint32_t d = (uint32_t)GlobalContext.DescriptorOffset;
  ConsolePrint(kLevelNormal, "\t--- Flash Image Information --\n");
  // The whole descriptor area is checked once up front, so that a refused or protected range
  // returns its own status and not a failed signature read.
  int32_t access = SpiRangeAccessStatus(SpiCheckRangeAccess(0, kDescriptorCopySize, 0), kStatusNoReadAccess);
  if (access != 0) return access;
  uint32_t signature;
  if (ReadDescriptorDword(d, &signature) != 0) return kStatusSignatureRead;
  if (signature != kDescriptorSignature) {
    ConsolePrint(kLevelWarning, "\tSignature: INVALID! No more information can be displayed.\n\n");
    return kStatusBadSignature;
  }
  ConsolePrint(kLevelNormal, "\tSignature: VALID\n");
  // The signature in flash and the controller's own valid flag are separate conditions. The flag
  // was taken at initialization, and the map is decoded only when both hold.
  if (!SpiController.DescriptorValid) return kStatusNonDescriptorMode;

  uint32_t flmap0, flmap1, flmap2, components;
  if (ReadDescriptorDword(d + 4, &flmap0) != 0 || ReadDescriptorDword(d + 8, &flmap1) != 0 ||
      ReadDescriptorDword(d + 12, &flmap2) != 0)
    return kStatusMapRead;
  if (ReadDescriptorDword(FlmapComponentBase(flmap0), &components) != 0) return kStatusComponentRead;
  uint32_t regions[kDescriptorRegionCount], masters[kDescriptorMasterCount];
  // All region and master words are read before the first of them is printed, so a failing read
  // does not leave a half-finished table.
  for (uint32_t n = 0; n < kDescriptorRegionCount; n++)
    if (ReadDescriptorDword(FlmapRegionBase(flmap0) + 4 * n, &regions[n]) != 0) return kStatusRegionRead;
  for (uint32_t m = 0; m < kDescriptorMasterCount; m++)
    if (ReadDescriptorDword(FlmapMasterBase(flmap1) + 4 * m, &masters[m]) != 0) return kStatusMasterRead;

  uint32_t count = FlmapComponentCount(flmap0);
  ConsolePrint(kLevelNormal, "\tNumber of Flash Components: %d\n", (int)count);
  for (uint32_t i = 0; i < count; i++) {
    // Each component has a four-bit density code: a low byte of 0x54 means code 4 for the first
    // component and 5 for the second.
    uint32_t density = i == 0 ? components & 0xF : (components >> 4) & 0xF;
    if (density <= 7) {
      uint32_t size = ComponentDensitySize(density);
      ConsolePrint(kLevelNormal, "\t\tComponent %i - %dKB (%dKb)\n", (int)i + 1, (int)(size / 1024),
                   (int)((uint64_t)size * 8 / 1024));
    } else {
      ConsolePrint(kLevelNormal, "\t\tComponent %i - unknown density %d\n", (int)i + 1, (int)density);
    }
  }
  ConsolePrint(kLevelNormal, "\tRegions:\n");
  for (uint32_t n = 0; n < kDescriptorRegionCount && (int32_t)n < FlashRegionCount && n <= 5; n++) {
    if (n == 3) continue;
    uint32_t w = regions[n];
    ConsolePrint(kLevelNormal, "\t\t%-17s - ", SpiRegionNames[n].Info);
    // A limit below the base marks an absent region; equal values mean a region of one page. Both
    // count 4 KB pages and the limit is inclusive, so base 3 and limit 0x1FF print as 0x003000 and
    // 0x1FFFFF.
    if (RegionWordLimit13(w) < RegionWordBase13(w))
      ConsolePrint(kLevelWarning, "Not present\n");
    else
      ConsolePrint(kLevelNormal, "Base: 0x%06X, Limit: 0x%06X\n", RegionWordBase13(w) * kSpiPageSize,
                   RegionWordLimit13(w) * kSpiPageSize | 0xFFF);
  }
  ConsolePrint(kLevelNormal, "\tMaster Region Access:\n");
  struct {
    uint32_t index;
    const char *name;
  } shown[] = {{0, "CPU/BIOS"}, {1, "Varn"}, {4, "EC"}};
  for (const auto &m : shown) {
    if (m.index == 4 && GlobalContext.Generation != kGenerationWithEcMaster) continue;
    uint32_t w = masters[m.index];
    ConsolePrint(kLevelNormal, "\t\t%-8s - ID: ", m.name);
    // Bits 0 to 7 hold the id, 8 to 19 the read mask and 20 to 31 the write mask: 0x00A00F00
    // prints as ID 0x00, Read 0x00F, Write 0x00A.
    ConsolePrint(kLevelNormal, "0x%02X, Read: 0x%03X, Write: 0x%03X\n", w & 0xFF, (w >> 8) & 0xFFF, (w >> 20) & 0xFFF);
  }
  uint32_t m1 = 0, m2, m3, m5, fracc = 0;
  // This part is extra detail: if the maps cannot be read it is left out and the command still
  // succeeds.
  if (SpiReadDescriptorMaps(&m1, &m2, &m3, &m5, &fracc, d) == 0 && (m1 & kMasterUpperOpen) != kMasterUpperOpen) {
    // Region n has its read grant in bit n and its write grant in bit n + 8, the layout
    // SpiCheckRangeAccess also relies on.
    auto yes = [fracc](uint32_t bit) { return (fracc & (1u << bit)) ? "Yes" : "No"; };
    ConsolePrint(kLevelVerbose1, " Based on the Host Region FRACC the Host/CPU/BIOS has ( 0x%08X ) : \n", fracc);
    ConsolePrint(kLevelVerbose1, "             Read    Write  \n");
    ConsolePrint(kLevelVerbose1, "    Desc  : %4s    %4s \n", yes(0), yes(8));
    ConsolePrint(kLevelVerbose1, "    Host  : %4s    %4s \n", yes(1), yes(9));
    ConsolePrint(kLevelVerbose1, "    Varn   : %4s    %4s \n", yes(2), yes(10));
    ConsolePrint(kLevelVerbose1, "    PDR   : %4s    %4s \n", yes(4), yes(12));
  }
  ConsolePrint(kLevelNormal, "\nTotal Accessable SPI Memory: %dKB, Total Installed SPI Memory : %dKB\n",
               (int)(g_AvailableSpiMemory / 1024), (int)(g_TotalFlashMemorySize / 1024));
  if (VerboseMode) {
    uint8_t phase, phaseStatus;
    GetCurrentVarnState(&phase, &phaseStatus, 1);
  }
  return 0;
}

// Only kStatusPciAccess suppresses the output. After another failure the BAR held in GlobalContext
// is still printed, and the failure is returned to the caller.
int32_t DisplaySpiBar(void) {
  uint32_t window = 0;
  int32_t status = ReadPciExpressBase(&window);
  if (status == kStatusPciAccess) return status;
  if (status == 0) {
    status = GetSpiBaseAddress(&GlobalContext.SpiBar);
    if (status == kStatusPciAccess) return status;
  }
  ConsolePrint(kLevelNormal, "SPI BAR: %08X\n", GlobalContext.SpiBar);
  return status;
}
