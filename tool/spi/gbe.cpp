/*
 * Readies an image in memory for being written to flash at a given start address.
 * PrepareRegionsForWrite decides from the selected region, or from address overlap when none is
 * selected, whether the Varn region has to be disabled first. PreserveGbeIdentity patches the
 * caller's image in place with identity bytes read from flash, while RecalculateGbeChecksums
 * builds a new buffer. The checksums cover the identity bytes, so they have to be recalculated
 * after the patching, not before. A RegionSelector of 0 means that the address range decides what
 * applies.
 */
#include "tool/spi/gbe.h"

#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/spi/descriptor.h"
#include "tool/spi/write.h"
#include "tool/state.h"
#include "tool/util.h"
#include "tool/status.h"

namespace {
// A region bit, 1 << 5, so it can be compared with RegionSelector and passed to
// SpiGetRegionLocation.
constexpr int32_t kRegionDeviceExpansion = 32;

// Both ends are inclusive, and 64 bits wide so that a range ending at the top of the 32-bit space
// does not wrap. The ends mean nothing unless present is set.
struct Span {
  uint64_t first, last;
  bool present;
};

// A failed lookup and an empty region both count as absent. Size 0 has to be caught first, because
// size - 1 would put the last byte before the first.
Span RegionSpan(int32_t bit) {
  uint32_t base = 0, size = 0;
  if (SpiGetRegionLocation(bit, &base, &size, 0) != 0 || size == 0) return {0, 0, false};
  return {base, (uint64_t)base + size - 1, true};
}

// The write [first, last] touches the span: an end inside it, or it inside
// the write.
bool Touches(uint64_t first, uint64_t last, uint64_t spanFirst, uint64_t spanLast) {
  bool firstIn = first >= spanFirst && first <= spanLast;
  bool lastIn = last >= spanFirst && last <= spanLast;
  // The third test catches a write that swallows the span: 0x0000-0x4FFF over 0x1000-0x2FFF has
  // neither end inside.
  return firstIn || lastIn || (first < spanFirst && last > spanLast);
}

// Image bytes [at, at + n) of flash addresses, when the image holds all of
// them.
uint8_t *InImage(uint8_t *image, uint32_t start, uint32_t length, uint64_t at, uint32_t n) {
  // A range held only in part gives null, so callers never patch half a field. With start 0x1000
  // and length 0x80, two bytes at 0x107E fit, but two at 0x107F would end at 0x1081 and do not.
  if (at < start || at + n > (uint64_t)start + length) return nullptr;
  return image + (at - start);
}

// Turns the outcome of the disable step into a go-ahead for the write, where 0 means proceed. A
// communication failure is the one case left to the operator; the other failures come back
// unchanged and stop the write.
int32_t MapDisableResult(int32_t result) {
  switch (result) {
    case kStatusNotNeeded:
      ConsolePrint(kLevelVerbose1, "Disabling the Varn Region is not necessary. \n");
      return 0;
    case kStatusAlreadyDisabled:
      ConsolePrint(kLevelVerbose1, "Varn Region was already disabled. \n");
      return 0;
    case 0:
    case kStatusVarnDisabled:
      ConsolePrint(kLevelVerbose1, "Varn Region disabled successfully ! \n");
      return 0;
    case kStatusDisableFailed:
      ConsolePrint(kLevelVerbose1, "Varn Region failure to disable. \n");
      return result;
    case kStatusVarnNoComm:
      ConsolePrint(kLevelWarning, "Qor Communication Failure, assuming %s is not functioning.\n", "Varn");
      return AskOperator("Do you wish to proceed with the flash write operation?") ? 0 : result;
    case kStatusRecoveryAbort:
      ConsolePrint(kLevelVerbose1, "User aborted flash write operation due to %s recovery mode.\n", "Varn");
      return result;
    default:
      ConsolePrint(kLevelVerbose1, "Unknown error. \n");
      return result;
  }
}

uint16_t Word(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

}  // namespace

// The top two bits must be 10, so 0x80 to 0xBF pass. Erased flash reads 0xFF and is refused.
bool GbeBankValid(uint8_t signatureByte) { return signatureByte != 0xFF && (signatureByte & 0xC0) == 0x80; }

int32_t PrepareRegionsForWrite(uint32_t start, uint32_t length) {
  int32_t selector = GlobalContext.RegionSelector;
  bool disable = false;
  if (selector == kRegionBios) {
    ConsolePrint(kLevelVerbose1, "Need to disable BIOS based on access to the BIOS Region ...\n");
    disable = true;
  } else if (selector == kRegionDeviceExpansion) {
    ConsolePrint(kLevelVerbose1, "Need to disable DEV EXP based on access to the DEV EXP Region ...\n");
    disable = true;
  } else if (selector == 0) {
    uint64_t first = start, last = (uint64_t)start + length - 1;
    Span bios = RegionSpan(kRegionBios), devexp = RegionSpan(kRegionDeviceExpansion);
    ConsolePrint(kLevelVerbose1,
                 "    WriteStartAddress  :  0x%08X \n    WriteEndAddress    :  0x%08X \n"
                 "    BiosStartAddress   :  0x%08X \n    BiosEndAddress     :  0x%08X \n"
                 "    DevExpStartAddress :  0x%08X \n    DevExpEndAddress   :  0x%08X \n",
                 start, (uint32_t)last, (uint32_t)bios.first, (uint32_t)bios.last, (uint32_t)devexp.first,
                 (uint32_t)devexp.last);
    // With length 0 the last address falls one below the first, or wraps when start is 0, so the
    // length is tested before any overlap.
    if (length != 0 && ((bios.present && Touches(first, last, bios.first, bios.last)) ||
                        (devexp.present && Touches(first, last, devexp.first, devexp.last)))) {
      ConsolePrint(kLevelVerbose1, "Need to disable BIOS and DEV_EXP based on Address overlap ...\n");
      disable = true;
    }
  }
  // The unneeded case takes the same path, so it is logged as well and comes back as 0.
  int32_t result = disable ? DisableVarnRegion(VerboseMode, (uint32_t)GlobalContext.Prompt) : kStatusNotNeeded;
  return MapDisableResult(result);
}

int32_t PreserveGbeIdentity(uint8_t *image, uint32_t start, uint32_t length) {
  uint32_t base = 0, size = 0;
  int32_t status = SpiGetRegionLocation(kRegionGbe, &base, &size, 1);
  if (status != 0) return status;
  // The write's and the region's last bytes, not the bytes after them: a
  // write just below or just above the region must not be refused for
  // lacking a GbE bank.
  uint64_t first = start, last = (uint64_t)start + length - 1;
  // Selecting the GbE region applies the step whatever the addresses; selecting another region
  // skips it.
  bool applies = GlobalContext.RegionSelector == kRegionGbe ||
                 (GlobalContext.RegionSelector == 0 && length != 0 &&
                  Touches(first, last, base, (uint64_t)base + size - 1));
  if (!applies) return 0;
  // The banks are the two halves of the region: base 0x1000 and size 0x2000 put them at 0x1000 and
  // 0x2000.
  uint64_t banks[2] = {base, (uint64_t)base + size / 2};
  uint8_t flash[2][kGbeBankHeader];
  bool flashValid[2];
  for (int b = 0; b < 2; b++) {
    memset(flash[b], 0xFF, kGbeBankHeader);
    int32_t read = CheckReadRange((uint32_t)banks[b], flash[b], kGbeBankHeader, 0);
    // Only a failed read of the first bank ends the call. A failed read of the second merely marks
    // it invalid, and the first can still supply the identity.
    if (read != 0 && b == 0) return read;
    flashValid[b] = read == 0 && GbeBankValid(flash[b][kGbeSignatureByte]);
  }
  if (!flashValid[0] && !flashValid[1]) {
    ConsolePrint(kLevelWarning, "Warning: The system does not contain an active GbE region that the \n");
    ConsolePrint(kLevelWarning, "        MAC Address and/or SSID/SVID can be saved from.\n");
    return kStatusGbeUnusable;
  }
  bool imageValid[2];
  for (int b = 0; b < 2; b++) {
    // A bank whose signature byte lies outside the image counts as invalid and is not patched.
    const uint8_t *signature = InImage(image, start, length, banks[b] + kGbeSignatureByte, 1);
    imageValid[b] = signature != nullptr && GbeBankValid(*signature);
  }
  if (!imageValid[0] && !imageValid[1]) {
    ConsolePrint(kLevelWarning, "Warning: The input file does not contain an Active GbE Region to \n");
    ConsolePrint(kLevelWarning, "        save the MAC Address and/or SSID/SVID to. \n");
    return kStatusGbeUnusable;
  }
  // Each bank takes its identity from its own counterpart when both flash banks are valid. When
  // just one is valid, it supplies both.
  const uint8_t *firstSet = flashValid[0] ? flash[0] : flash[1];
  const uint8_t *secondSet = flashValid[0] && flashValid[1] ? flash[1] : firstSet;
  const char *const bankNames[2] = {"first", "second"};
  for (int b = 0; b < 2; b++) {
    if (!imageValid[b]) continue;
    const uint8_t *from = b == 0 ? firstSet : secondSet;
    if (GlobalContext.SaveGbeMacAddress) {
      // A field that the write does not cover whole is skipped. An image starting 20 bytes into
      // the bank misses the MAC address but still holds the subsystem bytes at 22 to 25.
      uint8_t *to = InImage(image, start, length, banks[b] + kGbeMacOffset, kGbeMacSize);
      if (to != nullptr) {
        memcpy(to, from + kGbeMacOffset, kGbeMacSize);
        ConsolePrint(kLevelVerbose1, "Saving the MAC Address to the %s GbE Bank. \n", bankNames[b]);
      }
    }
    if (GlobalContext.SaveGbeSubsystemIds) {
      uint8_t *to = InImage(image, start, length, banks[b] + kGbeSubsystemOffset, kGbeSubsystemSize);
      if (to != nullptr) {
        memcpy(to, from + kGbeSubsystemOffset, kGbeSubsystemSize);
        ConsolePrint(kLevelVerbose1, "Saving the SSID/SVID to the %s GbE Bank. \n", bankNames[b]);
      }
    }
  }
  return 0;
}

// Finds the word that brings the 16-bit sum to the target, with carries dropped. If the words add
// up to 0xC000 and the target is 0xBABA, the result is 0xFABA, since 0xC000 + 0xFABA = 0x1BABA.
int32_t GbeChecksumWord(const uint16_t *words, uint32_t count, uint16_t target, uint16_t *result) {
  uint16_t sum = 0;
  for (uint32_t i = 0; i < count; i++) sum = (uint16_t)(sum + words[i]);
  *result = (uint16_t)(target - sum);
  return 0;
}

// The caller's pointer, start and length change only on success; each error path frees the copy
// and leaves them alone. With another region selected, the result is a plain copy.
int32_t RecalculateGbeChecksums(uint8_t **image, uint32_t *start, uint32_t *length) {
  // malloc(0) may return null, which would be mistaken for lack of memory.
  uint8_t *copy = (uint8_t *)malloc(*length ? *length : 1);
  if (copy == nullptr) return kStatusNoMemory;
  memcpy(copy, *image, *length);
  uint32_t base = 0, size = 0;
  int32_t status = SpiGetRegionLocation(kRegionGbe, &base, &size, 1);
  if (status != 0) {
    free(copy);
    return status;
  }
  uint64_t first = *start, last = (uint64_t)*start + *length - 1;
  uint64_t banks[2] = {base, (uint64_t)base + size / 2};
  bool needs[2] = {false, false};
  if (GlobalContext.RegionSelector == kRegionGbe) {
    ConsolePrint(kLevelVerbose1, "Need to recalculate the GbE region checksum(s)...\n");
    needs[0] = needs[1] = true;
  } else if (GlobalContext.RegionSelector == 0) {
    ConsolePrint(kLevelVerbose1,
                 "    WriteStartAddress  :  0x%08X \n    WriteEndAddress    :  0x%08X \n"
                 "    GbEStartAddress    :  0x%08X \n    GbEEndAddress      :  0x%08X \n",
                 *start, (uint32_t)last, base, base + size - 1);
    // Only the first 128 bytes of a bank matter, as the checksum covers nothing behind them. A
    // write at bank offset 0x200 needs no new checksum.
    for (int b = 0; b < 2; b++)
      needs[b] = *length != 0 && Touches(first, last, banks[b], banks[b] + kGbeBankHeader - 1);
  }
  uint32_t newStart = *start, newLength = *length;
  uint8_t flash[2][kGbeBankHeader];
  bool valid[2] = {false, false};
  for (int b = 0; b < 2; b++) {
    if (!needs[b]) continue;
    memset(flash[b], 0xFF, kGbeBankHeader);
    // The read stops before the checksum word, which is computed afresh, so its two bytes stay
    // 0xFF here.
    status = CheckReadRange((uint32_t)banks[b], flash[b], kGbeChecksumOffset, 0);
    if (status != 0) {
      free(copy);
      return status;
    }
    // The image's signature byte wins over the flash's, because it is what the bank will hold
    // after the write.
    const uint8_t *inImage = InImage(copy, newStart, newLength, banks[b] + kGbeSignatureByte, 1);
    valid[b] = GbeBankValid(inImage != nullptr ? *inImage : flash[b][kGbeSignatureByte]);
  }
  for (int b = 0; b < 2; b++) {
    if (!valid[b]) continue;
    // The image must reach the bank's checksum word; the bytes added come
    // from the flash.
    uint64_t wordEnd = banks[b] + kGbeBankHeader;
    // For a bank at 0x1000 and an image of 0x40 bytes starting there, wordEnd is 0x1080, so the
    // image grows to 0x80 bytes.
    if (wordEnd > (uint64_t)newStart + newLength) {
      // Bytes are added only at the end, so an image starting past the checksum word cannot be
      // grown to include it.
      if (banks[b] + kGbeChecksumOffset < newStart) continue;
      uint32_t grown = (uint32_t)(wordEnd - newStart);
      uint8_t *longer = (uint8_t *)realloc(copy, grown);
      // A failed realloc leaves the old block allocated, so it still has to be freed.
      if (longer == nullptr) {
        free(copy);
        return kStatusNoMemory;
      }
      copy = longer;
      for (uint64_t a = (uint64_t)newStart + newLength; a < wordEnd; a++)
        copy[a - newStart] = a >= banks[b] && a - banks[b] < kGbeBankHeader ? flash[b][a - banks[b]] : 0xFF;
      // InImage and the pass for the second bank must see the grown length.
      newLength = grown;
    }
    uint8_t *checksum = InImage(copy, newStart, newLength, banks[b] + kGbeChecksumOffset, 2);
    if (checksum == nullptr) continue;
    ConsolePrint(kLevelVerbose1, "Need to update the GbE NVM Bank %d checksum . . .\n", b + 1);
    uint16_t words[kGbeChecksumWords];
    // Collects the 63 words before the checksum as they will stand after the write: from the image
    // where it covers them, otherwise from flash. This keeps the sum right for an image that
    // starts partway into the header.
    for (uint32_t w = 0; w < kGbeChecksumWords - 1; w++) {
      uint8_t bytes[2];
      for (uint32_t i = 0; i < 2; i++) {
        uint64_t a = banks[b] + 2 * w + i;
        const uint8_t *inImage = InImage(copy, newStart, newLength, a, 1);
        bytes[i] = inImage != nullptr ? *inImage : flash[b][2 * w + i];
      }
      words[w] = Word(bytes);
    }
    // A zero in the checksum's own place leaves the sum to the other 63 words.
    words[kGbeChecksumWords - 1] = 0;
    uint16_t sum;
    GbeChecksumWord(words, kGbeChecksumWords, kGbeChecksumTarget, &sum);
    // Stored low byte first, so 0xFABA becomes BA FA.
    checksum[0] = (uint8_t)sum;
    checksum[1] = (uint8_t)(sum >> 8);
    ConsolePrint(kLevelVerbose1, "    GbE Bank %d checksum = %02X%02X \n", b + 1, sum >> 8, sum & 0xFF);
  }
  *image = copy;
  *start = newStart;
  *length = newLength;
  return 0;
}
