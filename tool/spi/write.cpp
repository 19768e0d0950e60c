/*
 * Writes, erases, reads and verifies flash ranges in units of component 0's erase block. Flash can
 * only be erased in whole blocks, so a range is split into a partial head, whole blocks and a
 * partial tail, and the partial blocks are read, merged with the new data and rewritten.
 * WriteFileToFlash drives the longest path: pick the region from the image, settle the length, ask
 * about the PDR region, write, then compare. Blocks that already match are left alone unless
 * GlobalContext.Rewrite is set. GlobalContext also carries the prompt, erase and region choices
 * and the last error code.
 */
#include "tool/spi/write.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/files.h"
#include "tool/messages.h"
#include "tool/spi/controller.h"
#include "tool/spi/dataclear.h"
#include "tool/spi/descriptor.h"
#include "tool/state.h"
#include "tool/util.h"
#include "tool/status.h"

// Filled with 0xFF, the value of erased flash, so bytes that a later read does not reach look
// blank. A zero length still allocates one byte, which keeps null as a sign of failure only. The
// caller frees the buffer.
uint8_t *AllocErased(uint32_t length) {
  uint8_t *buffer = (uint8_t *)malloc(length ? length : 1);
  if (buffer != nullptr) memset(buffer, 0xFF, length);
  return buffer;
}

namespace {

constexpr int kEraseAttempts = 3;
constexpr uint32_t kReadStep = 64;

// Reports a code once (see LastErrorCode) and hands it back.
int32_t Fail(int32_t code) {
  ErrorReportOnce(code);
  return code;
}

// An empty range counts as blank.
bool IsBlank(const uint8_t *data, uint32_t length) {
  for (uint32_t i = 0; i < length; i++)
    if (data[i] != 0xFF) return false;
  return true;
}

// The unit of component 0 serves for the whole address range, also for addresses on a second chip.
int32_t EraseUnitOfComponent0(uint32_t *blockSize) {
  FlashPartRecord part;
  if (SpiGetFlashDeviceInfo(0, &part) != 0) return kStatusNoDeviceInfo;
  *blockSize = SpiEraseUnit(part);
  return 0;
}

// The layout of a range in erase blocks of size B.
struct Geometry {
  uint32_t first;       // F: the block that holds the first byte
  uint32_t end;         // E: the block that holds the byte after the range
  uint32_t head;        // h: offset of the first byte in its block
  uint32_t tail;        // t: bytes of the range in block E
  uint32_t wholeBlocks; // N
};

// With b = 0x1000, address 0x1800 and length 0x2900, the range ends at 0x4100. That gives first
// 0x1000, end 0x4000, head 0x800, tail 0x100 and two whole blocks, 0x2000 and 0x3000. b must not
// be 0.
Geometry Layout(uint32_t address, uint32_t length, uint32_t b) {
  // Computed in 64 bits because address plus length can pass 4 GB.
  uint64_t endAddress = (uint64_t)address + length;
  Geometry g;
  g.first = address - address % b;
  g.end = (uint32_t)(endAddress - endAddress % b);
  g.head = address % b;
  g.tail = (uint32_t)(endAddress % b);
  // The block at first counts as whole only if the range starts on its boundary. When first and
  // end are the same block, the range never fills it.
  g.wholeBlocks = g.end == g.first ? 0 : (g.end - g.first - b) / b + (g.head == 0 ? 1 : 0);
  return g;
}

// Erases one block in up to three attempts.
int32_t EraseBlockWithRetries(uint32_t address) {
  int32_t status = 0;
  for (int attempt = 1; attempt <= kEraseAttempts; attempt++) {
    status = SpiErase(address);
    if (status == 0) return 0;
    // Each failed attempt is reported and stored, so LastErrorCode stays set even if a later
    // attempt succeeds.
    ErrorReport(status);
    GlobalContext.LastErrorCode = status;
    if (attempt == kEraseAttempts) {
      ConsolePrint(kLevelWarning, "Failed to erase this block %d times!!\n", attempt);
      return status;
    }
    ConsolePrint(kLevelNormal, "Trying to erase the same block (iteration: %d)\n", attempt);
  }
  return status;
}

// What the flash holds of one block, as far as a rewrite needs to know.
enum BlockState : uint8_t { kBlockUnknown, kBlockSame, kBlockDiffers, kBlockDiffersBlank };

void EraseProgressLine(uint32_t nextAddress, uint32_t blocksDone, uint32_t blockCount) {
  ConsolePrint(kLevelNormal, "- Erasing Flash Block [0x%06X] - %3.0f percent complete.\r", nextAddress,
               (double)((float)blocksDone / (float)blockCount * 100.0f));
  fflush(stdout);
}

// Erases (unless blank, or -E was given) and programs one run of blocks with
// the run's erase and programming progress. Erase and program go block by
// block, so that a failure never leaves blocks erased whose data were not
// written yet. Without states every block is read to learn whether it is
// blank; with them the compare already told.
int32_t RewriteRun(uint32_t address, uint32_t count, const uint8_t *data, uint32_t blockSize,
                   const BlockState *states, uint8_t *scratch, int32_t progress) {
  const bool erase = GlobalContext.EraseBeforeWrite != 0;
  if (progress && !erase) ConsolePrint(kLevelWarning, "\n- Erase Skipped\n");
  // One progress record serves all the blocks of the run, so the programming percentage does not
  // restart with each block.
  SpiProgress programming = {count * blockSize, 0, -1};
  for (uint32_t i = 0; i < count; i++) {
    uint32_t at = address + i * blockSize;
    if (erase) {
      bool blank;
      if (states == nullptr) {
        // Refilled for each block: CheckReadRange may shorten a read at the end of flash, and old
        // bytes from the previous block would then spoil the blank test.
        memset(scratch, 0xFF, blockSize);
        int32_t status = CheckReadRange(at, scratch, blockSize, 0);
        if (status != 0) return status;
        blank = IsBlank(scratch, blockSize);
      } else {
        // A block whose state is not kBlockDiffersBlank is erased, including an unknown one.
        blank = states[i] == kBlockDiffersBlank;
      }
      if (!blank) {
        int32_t status = EraseBlockWithRetries(at);
        if (status != 0) return status;
      }
      if (progress) EraseProgressLine(at + blockSize, i + 1, count);
    }
    if (progress) fflush(stdout);
    int32_t status = SpiWriteShared(at, data + (size_t)i * blockSize, blockSize, progress ? &programming : nullptr);
    if (status != 0) return Fail(status);
  }
  if (progress && erase) ConsolePrint(kLevelNormal, "\n");
  if (progress) ConsolePrint(kLevelNormal, "\n");
  return 0;
}

// Rewrites the blocks in order: all of them as one run without states, else
// each run of blocks that differ.
int32_t RewriteBlocks(uint32_t address, uint32_t count, const uint8_t *data, uint32_t blockSize,
                      const BlockState *states, int32_t progress) {
  if (states == nullptr) {
    uint8_t *scratch = AllocErased(blockSize);
    if (scratch == nullptr) return kStatusNoMemory;
    int32_t status = RewriteRun(address, count, data, blockSize, nullptr, scratch, progress);
    free(scratch);
    return status;
  }
  // For the states same, differs, differs, same, differs, the first pass finds no run and moves to
  // 1, the second rewrites blocks 1 and 2 and moves to 4, and the third rewrites block 4. Stepping
  // over the block behind a run is correct because the run ended there on an identical block or at
  // the end.
  for (uint32_t i = 0; i < count;) {
    uint32_t run = 0;
    while (i + run < count && states[i + run] != kBlockSame) run++;
    if (run != 0) {
      size_t offset = (size_t)i * blockSize;
      int32_t status =
          RewriteRun(address + (uint32_t)offset, run, data + offset, blockSize, states + i, nullptr, progress);
      if (status != 0) return status;
    }
    // The run and the identical block behind it.
    i += run + 1;
  }
  return 0;
}

// Reads [address, address + length) once, in pieces, with one progress
// sweep over all of it; each piece goes to the visitor.
constexpr uint32_t kReadPiece = 64 * 1024;

// The visitor gets the offset from the start of the range, the piece and its length, and must not
// keep the pointer, because the buffer is reused and then freed. A failed read ends the loop
// without a visit for that piece. A zero length reads nothing and returns 0.
template <typename Visit>
int32_t ReadInPieces(uint32_t address, uint32_t length, int32_t progress, int32_t verifying, Visit visit) {
  uint8_t *piece = AllocErased(length < kReadPiece ? length : kReadPiece);
  if (piece == nullptr) return kStatusNoMemory;
  SpiProgress p = {length, 0, -1};
  int32_t status = 0;
  for (uint32_t done = 0; done < length && status == 0;) {
    uint32_t n = length - done < kReadPiece ? length - done : kReadPiece;
    memset(piece, 0xFF, n);
    status = SpiReadShared(address + done, piece, n, progress ? &p : nullptr, verifying);
    if (status == 0) visit(done, piece, n);
    done += n;
  }
  free(piece);
  return status;
}

}  // namespace

// A failed prompt counts as a refusal, so callers go on only after an explicit yes.
bool AskOperator(const char *question) {
  uint8_t answer = 0;
  if (PromptYesNo(question, &answer, GlobalContext.Prompt ? 0 : 1) != 0) return false;
  return answer == 1;
}

// Gives the part of the image to write. Without a selected region, or for an image without a
// descriptor, that is the whole file. On failure the offset is still 0 and the length the file
// size.
int32_t SelectImageRegion(const char *filePath, const uint8_t *image, uint32_t size, int32_t regionSelector,
                          uint32_t *offset, uint32_t *length) {
  *offset = 0;
  *length = size;
  uint32_t d = (uint32_t)GlobalContext.DescriptorOffset;
  if (regionSelector == 0 || !ImageHasDescriptor(image, size, d)) return 0;
  int32_t n = SpiRegionIndex(regionSelector);
  if (n < 0) return kStatusUnexpected;
  const char *name = SpiRegionNames[n].Write;
  uint32_t word = 0;
  bool present = ImageRegionWord(image, size, d, (uint32_t)n, &word) && RegionWordPresent(word);
  // Base and limit are page numbers and the limit is inclusive: base 3 and limit 5 cover three
  // pages. The arithmetic is in 64 bits so that a high limit does not wrap.
  uint64_t base = (uint64_t)RegionWordBase(word) * kSpiPageSize;
  uint64_t last = (uint64_t)RegionWordLimit(word) * kSpiPageSize + kSpiPageSize - 1;
  uint64_t regionLength = present ? last - base + 1 : 0;
  ConsolePrint(kLevelVerbose1, "The Region selected is:  %s \n", name);
  ConsolePrint(kLevelVerbose1, "      FREGx Register  : 0x%08X \n", word);
  ConsolePrint(kLevelVerbose1, "      Base Address    : 0x%08X \n", (uint32_t)base);
  ConsolePrint(kLevelVerbose1, "      Ending Address  : 0x%08X \n", (uint32_t)last);
  ConsolePrint(kLevelVerbose1, "      Region Size     : 0x%08X \n", (uint32_t)regionLength);
  // A region-sized file is the region itself; a longer one must hold the
  // whole region where its own descriptor places it.
  bool holdsRegion = present && (size == regionLength || (size > regionLength && base + regionLength <= size));
  // An absent region has length 0 and also ends here.
  if (!holdsRegion) {
    ConsolePrint(kLevelError, GetUiText(84), kStatusNoRegionInImage);
    ConsolePrint(kLevelError, "File \"%s\" %s %s.\n", filePath, GetStatusText(kStatusNoRegionInImage), name);
    GlobalContext.LastErrorCode = kStatusNoRegionInImage;
    return kStatusNoRegionInImage;
  }
  // A file of exactly the region's size keeps offset 0, since its first byte is already the
  // region's first byte.
  if (size > regionLength) *offset = (uint32_t)base;
  *length = (uint32_t)regionLength;
  return 0;
}

// A length of 0 means as much as the file or the selected region provides. Later steps run only
// while status is 0, so the image is freed in one place at the end.
int32_t WriteFileToFlash(const char *filePath, uint32_t address, uint32_t length) {
  ConsolePrint(kLevelVerbose1, "WriteFileToFlash( %s, 0x%X, 0x%X )...\n", filePath, address, length);
  uint32_t blockSize;
  if (EraseUnitOfComponent0(&blockSize) != 0) return kStatusNoDeviceInfo;
  uint8_t *image = nullptr;
  uint32_t size = 0;
  int32_t status = ReadFileToMemory(filePath, &image, &size);
  if (status != 0) return status;
  // An empty file has nothing to write.
  if (image == nullptr || size == 0) {
    free(image);
    return 0;
  }
  uint32_t offset = 0, dataLength = size;
  status = SelectImageRegion(filePath, image, size, GlobalContext.RegionSelector, &offset, &dataLength);
  // Valid even after a failed selection, because the offset is then still 0.
  const uint8_t *data = image + offset;
  // The cut to the available size applies only at address 0. The shortened length then falls below
  // the data length, so CheckWriteSizeMismatch warns and asks before anything is written.
  if (status == 0 && length == 0)
    length = dataLength > g_AvailableSpiMemory && address == 0 ? g_AvailableSpiMemory : dataLength;
  if (status == 0) status = CheckWriteSizeMismatch(address, &length, dataLength, filePath);
  if (status == 0) status = CheckPdrOverlap(address, length);
  if (status == 0) status = WriteBufferToFlash(data, address, length, 1);
  if (status == 0) {
    bool verify = true;
    if (GlobalContext.NoVerify) {
      ConsolePrint(kLevelWarning,
                   "\nWarning: Skipping the verify step after a flash write will fail \n"
                   "         to detect any corruption in programming the SPI part   \n"
                   "         which may result in a system which will not boot.      \n\n");
      // Refusing to go on without the check means that the verify step runs after all, even with
      // NoVerify set.
      verify = !AskOperator("Do you wish to proceed without verifying the flash write process?");
      if (verify) ConsolePrint(kLevelNormal, "\n");
    }
    if (verify) status = CompareFlashWithBuffer(data, address, length);
  }
  free(image);
  return status;
}

// Settles *length in order: first against the file, then against the end of flash. On success it
// exceeds neither, which the later steps need because they read that many bytes from the data.
// Each cut needs the operator's consent.
int32_t CheckWriteSizeMismatch(uint32_t address, uint32_t *length, uint32_t fileLength, const char *filePath) {
  if (address >= g_AvailableSpiMemory) return Fail(kStatusOutsideFlash);
  if (*length < fileLength) {
    ConsolePrint(kLevelWarning,
                 "\nWarning: Not all of the file data will be written to flash because \n"
                 "         the file is longer than the flash area to be written to!  \n"
                 "              File: \"%s\"\n              File Length: %i \n              Write Length: %i\n\n",
                 filePath, (int)fileLength, (int)*length);
    if (!AskOperator("Do you want to continue?")) return Fail(kStatusDeclined);
  }
  if (fileLength < *length) {
    ConsolePrint(kLevelWarning,
                 "\nWarning: The file does not contain enough data to completely fill \n"
                 "         the target write area! Continuing will truncate the Write \n"
                 "         Length to the File Length!\n"
                 "            File: \"%s\"\n            File Length: %i \n            Write Length: %i\n\n",
                 filePath, (int)fileLength, (int)*length);
    if (!AskOperator("Do you want to continue?")) return Fail(kStatusDeclined);
    *length = fileLength;
  }
  // With 16 MB of flash, address 0xF00000 and length 0x200000 end at 0x1100000, so the length is
  // cut to 0x100000. The 64-bit sum keeps a large length from wrapping past the test.
  if ((uint64_t)address + *length > g_TotalFlashMemorySize) {
    if (address > g_TotalFlashMemorySize) return kStatusWriteBeyondEnd;
    ConsolePrint(kLevelWarning,
                 "\nWarning: The length of data to write to flash extends past the \n"
                 "          end of flash memory!\n             Start Address: 0x%08X\n"
                 "             Write Length : %i \n             Total Flash Size: %dKB\n\n",
                 address, (int)*length, (int)(g_TotalFlashMemorySize / 1024));
    if (!AskOperator("Do you want to truncate the data and continue?")) return Fail(kStatusDeclined);
    *length = g_TotalFlashMemorySize - address;
  }
  return 0;
}

// Returns 0 when there is no PDR region, no overlap or the operator agrees. It is called before
// both writing and erasing.
int32_t CheckPdrOverlap(uint32_t address, uint32_t length) {
  uint32_t pdrBase = 0, pdrSize = 0;
  if (SpiGetRegionLocation(kRegionPdr, &pdrBase, &pdrSize, 0) != 0) return 0;
  // Signed and wide: an empty range ends one byte before it starts, also at
  // address 0.
  int64_t first = address, last = (int64_t)address + length - 1;
  int64_t pdrFirst = pdrBase, pdrLast = (int64_t)pdrBase + pdrSize - 1;
  ConsolePrint(kLevelVerbose1,
               "Checking on affecting the PDR Region: \n    Erase Start Address       : 0x%08X \n"
               "    Erase Ending Address      : 0x%08X \n    PDR Region Start Address  : 0x%08X \n"
               "    PDR Region Ending Address : 0x%08X \n",
               address, (uint32_t)last, pdrBase, (uint32_t)pdrLast);
  bool firstInside = first >= pdrFirst && first <= pdrLast;
  bool lastInside = last >= pdrFirst && last <= pdrLast;
  // Needed for a range that covers the region with neither end inside it: a PDR region at 0x1000
  // to 0x1FFF and a range from 0 to 0x2FFF.
  bool encloses = first < pdrFirst && last > pdrLast;
  if (!firstInside && !lastInside && !encloses) return 0;
  ConsolePrint(kLevelWarning,
               "\nThe PDR region exists in flash. \nContinuing will cause the loss of any pre-existing data.\n");
  return AskOperator("Do you wish to continue?") ? 0 : kStatusDeclined;
}

// Writes head, whole blocks and tail in that order, with done counting the data bytes already
// dealt with. For address 0x1800, length 0x2900 and 0x1000-byte blocks, the head takes 0x800
// bytes, two blocks bring done to 0x2800 and the tail takes the last 0x100 at 0x4000. A failure
// stops the sequence and leaves earlier blocks as written.
int32_t WriteBufferToFlash(const uint8_t *data, uint32_t address, uint32_t length, int32_t progress) {
  ConsolePrint(kLevelVerbose1, "WriteBufferToFlash. Address = 0x%x, Length = 0x%x\n", address, length);
  uint32_t b;
  if (EraseUnitOfComponent0(&b) != 0) return kStatusNoDeviceInfo;
  Geometry g = Layout(address, length, b);
  int32_t access = SpiRangeAccessStatus(SpiCheckRangeAccess(address, length, 1), kStatusNoWriteAccess);
  if (access != 0) return access;
  // RunDataClear has to succeed before the first block is touched, unless the flag says it is not
  // needed or the PDR or descriptor region is selected.
  if (!GlobalContext.FruloPrepared && GlobalContext.RegionSelector != kRegionPdr &&
      GlobalContext.RegionSelector != kRegionDescriptor) {
    ConsolePrint(kLevelVerbose1, "Need to Prepare Frulo ...\n");
    int32_t status = RunDataClear();
    if (status != 0) return status;
  }
  uint32_t done = 0;
  if (g.head != 0 || length < b) {
    // A range that crosses into the next block takes the rest of this one, b - head. One that
    // stays inside takes tail - head: bytes 0x100 to 0x180 give 0x80.
    uint32_t count = (g.end != g.first ? b : g.tail) - g.head;
    if (WritePartialBlock(address, data, count, b, &done, progress) != 0) {
      ErrorReportOnce(kStatusPartialBlock, address);
      return kStatusPartialBlock;
    }
  }
  if (g.wholeBlocks > 0) {
    if (progress) ConsolePrint(kLevelNormal, "\n");
    // Block-aligned from here on, because a partial head has used up the rest of its block.
    uint32_t at = address + done;
    uint32_t span = g.wholeBlocks * b;
    int32_t status;
    if (GlobalContext.Rewrite) {
      status = RewriteBlocks(at, g.wholeBlocks, data + done, b, nullptr, progress);
    } else {
      // Read the rest of the range once and touch only the blocks that
      // differ from the data.
      uint32_t rest = length - done;
      BlockState *states = (BlockState *)calloc(g.wholeBlocks, sizeof(BlockState));
      if (states == nullptr) return kStatusNoMemory;
      const uint8_t *expected = data + done;
      status = ReadInPieces(at, rest, progress, 0, [&](uint32_t offset, const uint8_t *piece, uint32_t n) {
        // Block numbers and the full-block compare hold only if b divides kReadPiece, so that each
        // piece starts on a block boundary.
        for (uint32_t i = 0; i < n; i += b) {
          uint32_t block = (offset + i) / b;
          // The pieces also cover the tail, which is shorter than a block. Leaving here keeps the
          // compare from running past its bytes.
          if (block >= g.wholeBlocks) break;
          bool differs = memcmp(piece + i, expected + offset + i, b) != 0;
          // Noting that a differing block is blank spares RewriteRun a second read and an erase.
          states[block] = !differs ? kBlockSame : IsBlank(piece + i, b) ? kBlockDiffersBlank : kBlockDiffers;
        }
      });
      if (status == 0) {
        if (progress) ConsolePrint(kLevelNormal, "\n");
        status = RewriteBlocks(at, g.wholeBlocks, expected, b, states, progress);
      }
      free(states);
    }
    if (status != 0) return status;
    // The tail follows the whole blocks in the data as in the flash.
    done += span;
  }
  // If first and end are the same block, the partial write above has already covered the tail.
  if (g.end != g.first && g.tail != 0) {
    uint32_t handled = 0;
    if (WritePartialBlock(g.end, data + done, g.tail, b, &handled, progress) != 0) {
      ErrorReportOnce(kStatusPartialBlock, g.end);
      return kStatusPartialBlock;
    }
  }
  return 0;
}

// Changes count bytes within one block and keeps the rest by reading the block, merging and
// rewriting it. Until the write is finished the surrounding bytes exist only in the buffer, so an
// interruption after the erase loses them. *handled tells the caller how far the data has advanced
// and is set before the result is known.
int32_t WritePartialBlock(uint32_t address, const uint8_t *data, uint32_t count, uint32_t blockSize,
                          uint32_t *handled, int32_t progress) {
  *handled = 0;
  uint32_t block = address - address % blockSize;
  uint8_t *buffer = AllocErased(blockSize);
  if (buffer == nullptr) return kStatusNoMemory;
  int32_t status = CheckReadRange(block, buffer, blockSize, 0);
  if (status != 0) {
    free(buffer);
    return status;
  }
  uint32_t offset = address - block;
  uint32_t n = count < blockSize ? count : blockSize - offset;
  // Keeps the copy inside the block buffer: offset 0xF00 and count 0x200 in a 0x1000-byte block
  // leave 0x100 bytes.
  if (offset + n > blockSize) n = blockSize - offset;
  *handled = n;
  // Matching data costs neither an erase nor a write.
  if (memcmp(buffer + offset, data, n) != 0) {
    memcpy(buffer + offset, data, n);
    status = EraseFlashBlocks(block, 1, blockSize, progress);
    if (status == 0) status = WriteFlashBlock(block, 1, buffer, blockSize, progress);
  }
  free(buffer);
  return status;
}

int32_t WriteFlashBlock(uint32_t address, uint32_t blockCount, const uint8_t *data, uint32_t blockSize,
                        int32_t progress) {
  if (progress) fflush(stdout);
  int32_t status = SpiWrite(address, data, blockCount * blockSize, progress);
  if (status != 0) return Fail(status);
  if (progress) ConsolePrint(kLevelNormal, "\n");
  return 0;
}

// Blocks that already read as blank are skipped, which saves time and wear. With erasing switched
// off it returns 0 without touching flash, so success does not prove that the blocks are blank.
// The loop stops at the first failure.
int32_t EraseFlashBlocks(uint32_t address, uint32_t blockCount, uint32_t blockSize, int32_t progress) {
  if (!GlobalContext.EraseBeforeWrite) {
    if (progress) ConsolePrint(kLevelWarning, "\n- Erase Skipped\n");
    return 0;
  }
  uint8_t *buffer = AllocErased(blockSize);
  if (buffer == nullptr) return kStatusNoMemory;
  int32_t status = 0;
  for (uint32_t i = 0; i < blockCount && status == 0; i++) {
    uint32_t at = address + i * blockSize;
    memset(buffer, 0xFF, blockSize);
    status = CheckReadRange(at, buffer, blockSize, 0);
    if (status == 0 && !IsBlank(buffer, blockSize)) status = EraseBlockWithRetries(at);
    if (status == 0 && progress) EraseProgressLine(at + blockSize, i + 1, blockCount);
  }
  free(buffer);
  if (status == 0 && progress) ConsolePrint(kLevelNormal, "\n");
  return status;
}

// Blanks the bytes from offset from up to but not including to, and keeps the rest of the block.
// It does so by writing the edited block back through WriteBufferToFlash, so blockAddress must be
// the start of a block.
int32_t ErasePartialBlock(uint32_t blockAddress, uint32_t from, uint32_t to) {
  uint32_t b;
  if (EraseUnitOfComponent0(&b) != 0) return kStatusNoDeviceInfo;
  if (from > to || to > b) return kStatusUnexpected;
  uint8_t *buffer = AllocErased(b);
  if (buffer == nullptr) return kStatusNoMemory;
  int32_t status = CheckReadRange(blockAddress, buffer, b, 0);
  if (status == 0) {
    memset(buffer + from, 0xFF, to - from);
    // Makes WriteBufferToFlash skip RunDataClear. The flag stays set after this call and so
    // affects later writes too.
    GlobalContext.FruloPrepared = 1;
    status = WriteBufferToFlash(buffer, blockAddress, b, 0);
  }
  free(buffer);
  return status;
}

// Clears exactly the given range. The partial edges go first, through a rewrite of their blocks,
// and the whole blocks between them are erased afterwards. For address 0x1800 and length 0x2900
// with 0x1000-byte blocks, it blanks the upper half of block 0x1000, the first 0x100 bytes at
// 0x4000, and then erases 0x2000 and 0x3000.
int32_t EraseAddress(uint32_t address, uint32_t length) {
  ConsolePrint(kLevelVerbose1, "EraseAddress. Address = 0x%x, Length = 0x%x\n", address, length);
  uint32_t b;
  if (EraseUnitOfComponent0(&b) != 0) return kStatusNoDeviceInfo;
  int32_t status = CheckPdrOverlap(address, length);
  if (status != 0) return status;
  if ((uint64_t)address + length > g_AvailableSpiMemory) return Fail(kStatusOutsideFlash);
  int32_t access = SpiRangeAccessStatus(SpiCheckRangeAccess(address, length, 1), kStatusNoWriteAccess);
  if (access != 0) return access;
  Geometry g = Layout(address, length, b);
  // Start and end share one block, so a single rewrite from head to tail is enough.
  if (g.head != 0 && g.end == g.first) {
    status = ErasePartialBlock(g.first, g.head, g.tail);
  } else if (g.head != 0) {
    status = ErasePartialBlock(g.first, g.head, b);
    if (status == 0 && g.tail != 0) status = ErasePartialBlock(g.end, 0, g.tail);
  } else if (g.tail != 0) {
    status = ErasePartialBlock(g.end, 0, g.tail);
  }
  if (status != 0) return status;
  // With a partial head the whole blocks begin one block after first.
  if (g.wholeBlocks > 0) return EraseFlashBlocks(g.head != 0 ? g.first + b : g.first, g.wholeBlocks, b, 1);
  ConsolePrint(kLevelNormal, "\nErase Successful\n");
  return 0;
}

// Reads at most up to the end of flash. When the operator accepts a shorter read, the rest of the
// buffer is left as it was and the caller is not told, which is why callers in this file fill it
// with 0xFF first.
int32_t CheckReadRange(uint32_t address, uint8_t *buffer, uint32_t length, int32_t progress) {
  if (buffer == nullptr) return kStatusUnexpected;
  if ((uint64_t)address + length > g_TotalFlashMemorySize) {
    ConsolePrint(kLevelWarning,
                 "\nWarning: The length of data to read from flash extends past the end \n"
                 "         of flash memory!  \n            Start Address: 0x%08X \n"
                 "            Read Length: %i \n            Total Flash Size: %dKB\n\n",
                 address, (int)length, (int)(g_TotalFlashMemorySize / 1024));
    if (!AskOperator("Do you want to truncate the data and continue?")) return Fail(kStatusDeclined);
    // An address at or past the end leaves nothing to read, and the test prevents the subtraction
    // from wrapping.
    length = address < g_TotalFlashMemorySize ? g_TotalFlashMemorySize - address : 0;
  }
  if (progress) ConsolePrint(kLevelNormal, "\n");
  int32_t status = SpiRead(address, buffer, length, progress, 0);
  if (status != 0) return Fail(status);
  if (progress) ConsolePrint(kLevelNormal, "\n");
  return 0;
}

int32_t VerifyFlash(const char *filePath, uint32_t address, uint32_t length) {
  ConsolePrint(kLevelVerbose1, "VerifyFlash(%s, 0x%x, 0x%x)...\n", filePath, address, length);
  uint8_t *image = nullptr;
  uint32_t size = 0;
  int32_t status = ReadFileToMemory(filePath, &image, &size);
  if (status != 0) return status;
  if (image == nullptr || size == 0) {
    free(image);
    return kStatusInternal;
  }
  // The file is compared from its first byte, also with a region selected.
  const uint32_t fileLength = size;
  if (address > g_TotalFlashMemorySize) status = Fail(kStatusOutsideFlash);
  // Length 0 stands for the whole file. The checks below only ever shorten the length, to at most
  // the file length, so the compare cannot run past the image.
  if (status == 0 && length == 0) length = fileLength;
  if (status == 0 && length < fileLength) {
    ConsolePrint(kLevelWarning,
                 "\nWarning: Not all of the file data will be compared to flash because \n"
                 "         the file is longer than the flash area to verify!          \n"
                 "            File: \"%s\" \n            File Length: %i \n            Verify Length: %i\n\n",
                 filePath, (int)fileLength, (int)length);
    if (!AskOperator("Do you want to continue?")) status = Fail(kStatusDeclined);
  }
  if (status == 0 && fileLength < length) {
    ConsolePrint(kLevelWarning,
                 "\nWarning: The file does not contain enough data to completely compare \n"
                 "         with the target flash area!                                 \n"
                 "            File: \"%s\" \n            File Length: %i \n            Verify Length: %i\n\n",
                 filePath, (int)fileLength, (int)length);
    ConsolePrint(kLevelWarning, "The verify range will be truncated.");
    length = fileLength;
  }
  if (status == 0 && (uint64_t)address + length > g_AvailableSpiMemory) {
    ConsolePrint(kLevelWarning,
                 "\nWarning: The length of data to compare with flash extends past the \n"
                 "         end of flash memory!  \n            Start Address: 0x%08X \n"
                 "            Write Length : %i  \n            Total Flash Size: %dKB\n\n",
                 address, (int)length, (int)(g_TotalFlashMemorySize / 1024));
    if (!AskOperator("Do you want to truncate the data and continue?"))
      status = Fail(kStatusDeclined);
    else
      length = address < g_AvailableSpiMemory ? g_AvailableSpiMemory - address : 0;
  }
  if (status == 0) {
    ConsolePrint(kLevelNormal, "\n");
    status = CompareFlashWithBuffer(image, address, length);
  }
  free(image);
  return status;
}

// Reads the range with the verifying flag set and reports only whether it matches, not where it
// differs.
int32_t CompareFlashWithBuffer(const uint8_t *data, uint32_t address, uint32_t length) {
  bool same = true;
  int32_t status = ReadInPieces(address, length, 1, 1, [&](uint32_t offset, const uint8_t *piece, uint32_t n) {
    // After the first mismatch the remaining pieces are still read, but no longer compared, so the
    // progress sweep reaches its end.
    if (same && memcmp(piece, data + offset, n) != 0) same = false;
  });
  if (status != 0) return status;
  if (!same) return Fail(kStatusMismatch);
  ConsolePrint(kLevelNormal, "\nRESULT: The data is identical.\n");
  return 0;
}

// On success the caller owns *buffer and has to free it. On failure neither output is written. A
// negative length asks for g_AvailableSpiMemory bytes.
int32_t ReadFlashToBuffer(uint8_t **buffer, uint32_t address, uint32_t *lengthOut, int32_t length) {
  if (buffer == nullptr || lengthOut == nullptr) return kStatusUnexpected;
  uint32_t n = length < 0 ? g_AvailableSpiMemory : (uint32_t)length;
  int32_t access = SpiRangeAccessStatus(SpiCheckRangeAccess(address, n, 0), kStatusNoReadAccess);
  if (access != 0) return access;
  uint8_t *out = AllocErased(n);
  if (out == nullptr) return kStatusNoMemory;
  for (uint32_t done = 0; done < n; done += kReadStep) {
    // The last step takes what is left: 100 bytes are read as 64 and 36.
    uint32_t step = n - done < kReadStep ? n - done : kReadStep;
    int32_t status = SpiRead(address + done, out + done, step, 0, 0);
    if (status != 0) {
      free(out);
      // Low-level cycle errors are merged into one read error for the caller; other codes pass
      // through unchanged.
      if (status == kStatusCycleFailed || status == kStatusNoSequencing) return kStatusReadFailed;
      if (status == kStatusNoReadAccess || status == kStatusReadBeyondEnd) return status;
      return status;
    }
  }
  *buffer = out;
  *lengthOut = n;
  return 0;
}
