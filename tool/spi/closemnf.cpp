// Close manufacturing, region locks and the end-of-manufacturing checks.
#include "tool/spi/closemnf.h"

#include <stdlib.h>
#include <string.h>

#include "tool/commands.h"
#include "tool/console.h"
#include "tool/engine/fwstatus.h"
#include "tool/engine/vars/cvars.h"
#include "tool/engine/vars/mnfdone.h"
#include "tool/engine/vars/nvarfile.h"
#include "tool/state.h"
#include "tool/spi/write.h"
#include "tool/util.h"
#include "tool/status.h"

namespace {

// Closes manufacturing by setting the manufacturing-mode-done bit and writing the flash regions'
// access permissions, then requests a global reset if something changed. CloseManufacturing drives
// the sequence: it handles the bit, compares the permissions through VerifyRegionLocks, and calls
// LockFlashRegions when they differ. Both lock routines take the wanted words from WantedWords and
// find the place in flash through ReadMasterSection, so what is written and what is checked come
// from the same source. Settings in GlobalContext select the words, the prompting and the reset.
constexpr char kVarn[] = "Varn";

constexpr uint32_t kDescriptorCopySize = 4096;
constexpr uint32_t kFlmap0Offset = 4;
constexpr uint32_t kFlmap1Offset = 8;
constexpr uint32_t kRegionWordSize = 4;
constexpr uint32_t kVarnRegionIndex = 2;
constexpr uint32_t kRegionBaseMask = 0x7FFF;
constexpr uint32_t kRegionLimitShift = 16;
constexpr uint32_t kMapUnit = 16;
// A master word holds 12 read bits at 8 to 19 and 12 write bits at 20 to 31. Bits 0 to 7 belong to
// neither field.
constexpr uint32_t kReadShift = 8;
constexpr uint32_t kWriteShift = 20;
constexpr uint32_t kGrantMask = 0xFFF;

// Generations 15 and 16.
constexpr uint32_t kHostWord = 0x00200300;
// Read mask 0x013 and write mask 0x012, which is bit 4 added to both masks of kHostWord.
constexpr uint32_t kHostWordPdr = 0x01201300;
constexpr uint32_t kVarnWord = 0x02402700;
// Compared with kVarnWord, the read mask grows from 0x027 to 0x037 and the write mask from 0x024
// to 0x036.
constexpr uint32_t kVarnWordOverride = 0x03603700;
constexpr int32_t kGenerationWithTable = 17;

// One combination of options and the masks it grants, indexed by master number.
// GetLockMasterValues shifts the masks into place.
struct RegionLockRow {
  uint32_t key;
  uint16_t read[kLockMasterCount];
  uint16_t write[kLockMasterCount];
};
// Row 0 must stay first, because it is also the fallback for a key that has no row.
constexpr RegionLockRow kRegionLockRows[] = {
    {0, {0x003, 0x027, 0, 0, 0x101}, {0x002, 0x024, 0, 0, 0x100}},
    {1, {0x003, 0x027, 0, 0, 0x103}, {0x002, 0x024, 0, 0, 0x100}},
    {2, {0x013, 0x027, 0, 0, 0x101}, {0x012, 0x024, 0, 0, 0x100}},
    {4, {0x103, 0x027, 0, 0, 0x103}, {0x102, 0x024, 0, 0, 0x100}},
    {6, {0x113, 0x027, 0, 0, 0x103}, {0x112, 0x024, 0, 0, 0x100}},
};

// Indexed by master number. The unnamed masters 2 and 3 do not occur in the lists that WantedWords
// builds.
const char *const kMasterNames[kLockMasterCount] = {"Host", "Jov", "", "", "EC"};

uint32_t Le32(const uint8_t *p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// A failed allocation or read counts as not set, which selects the word with the narrower access.
// The low byte of the number alone decides.
bool OverrideSet() {
  NvarValue *value = (NvarValue *)calloc(1, sizeof(NvarValue));
  if (value == nullptr) return false;
  bool set = ReadNvar("Orvane(R) Varn Write Access Override", value, kNvarDecode, 0) == 0 && (value->number & 0xFF) != 0;
  free(value);
  return set;
}

// The wanted master words and the masters the verification compares.
void WantedWords(uint32_t words[kLockMasterCount], uint32_t masters[4]) {
  // LockFlashRegions writes all five words, so those not assigned below must have a defined value,
  // here 0.
  memset(words, 0, kLockMasterCount * sizeof(uint32_t));
  if (GlobalContext.Generation == kGenerationWithTable) {
    GetLockMasterValues(words);
    masters[0] = 0;
    masters[1] = 1;
    masters[2] = 4;
    // The comparison stops at this end mark. Three masters and the mark fill the four places of
    // the array exactly.
    masters[3] = kLockListEnd;
    return;
  }
  words[0] = GlobalContext.RegionSelector == kRegionPdr ? kHostWordPdr : kHostWord;
  words[1] = OverrideSet() ? kVarnWordOverride : kVarnWord;
  masters[0] = 0;
  masters[1] = 1;
  masters[2] = kLockListEnd;
}

// The first 4 KB of flash and its master section.
int32_t ReadMasterSection(uint8_t **copy, uint32_t *masterBase) {
  *copy = nullptr;
  uint32_t length = 0;
  // Reading starts at flash address 0, so an offset within the copy is also a flash address. On
  // success the caller owns the copy and must free it.
  int32_t status = ReadFlashToBuffer(copy, 0, &length, (int64_t)kDescriptorCopySize);
  if (status != 0) return status;
  if (*copy == nullptr) return kStatusNoMasterBase;
  // Passes the length actually read, capped at 4096, so that the bounds checks cover no more than
  // that.
  status = GetMasterSectionAddress(*copy, length < kDescriptorCopySize ? length : kDescriptorCopySize, masterBase,
                                   (uint32_t)GlobalContext.DescriptorOffset);
  if (status != 0) {
    free(*copy);
    *copy = nullptr;
  }
  return status;
}

}  // namespace

// Adds the options up to a key and looks for its row: the PDR selector with CloseMnfEc gives 2 + 4
// = 6. A key without a row, such as 8, uses row 0.
void GetLockMasterValues(uint32_t words[kLockMasterCount]) {
  uint32_t key = 0;
  if (GlobalContext.RegionSelector == kRegionBios) key += 1;
  if (GlobalContext.RegionSelector == kRegionPdr) key += 2;
  if (GlobalContext.CloseMnfEc != 0) key += 4;
  if (GlobalContext.CloseMnfLegacy != 0) key += 8;
  const RegionLockRow *row = &kRegionLockRows[0];
  for (uint32_t i = 1; i < sizeof kRegionLockRows / sizeof kRegionLockRows[0]; ++i) {
    if (kRegionLockRows[i].key != key) continue;
    row = &kRegionLockRows[i];
    break;
  }
  // Row 0 gives the host 0x003 << 8 | 0x002 << 20 = 0x00200300, the same value as kHostWord.
  for (uint32_t m = 0; m < kLockMasterCount; ++m)
    words[m] = ((uint32_t)(row->read[m] & kGrantMask) << kReadShift) | ((uint32_t)(row->write[m] & kGrantMask) << kWriteShift);
}

// Returns 0 if the listed masters match, otherwise kStatusLocksDiffer. It goes on after a mismatch
// so that verbose output shows each differing master.
int32_t CompareRegionLockSettings(const uint32_t *flashWords, const uint32_t *wanted, const uint32_t *masters) {
  // The combined mask is 0xFFFFFF00, so a difference in the low 8 bits of a word does not count.
  const uint32_t fields = (kGrantMask << kReadShift) | (kGrantMask << kWriteShift);
  int32_t result = 0;
  for (const uint32_t *m = masters; *m != kLockListEnd && *m < kLockMasterCount; ++m) {
    if ((flashWords[*m] & fields) == (wanted[*m] & fields)) continue;
    result = kStatusLocksDiffer;
    if (VerboseMode == 0) continue;
    uint32_t word = flashWords[*m];
    ConsolePrint(kLevelWarning, "\n%s Region Lock settings found: ", kMasterNames[*m]);
    for (uint32_t i = 0; i < 4; ++i) ConsolePrint(kLevelWarning, "%02X", (unsigned)((word >> (8 * i)) & 0xFF));
    ConsolePrint(kLevelWarning, "    Expected: %08X\n", (unsigned)wanted[*m]);
  }
  return result;
}

// Follows the descriptor's maps to the master section and writes address on success alone. copy
// must start at flash address 0, because the map values are used as offsets from its start.
int32_t GetMasterSectionAddress(const uint8_t *copy, uint32_t copySize, uint32_t *address, uint32_t descriptorOffset) {
  if (copy == nullptr || address == nullptr) return kStatusNoMasterBase;
  // The maps are trusted only behind the descriptor's signature, and only
  // where they point inside the copy.
  if (descriptorOffset > copySize || copySize - descriptorOffset < kFlmap1Offset + 4 ||
      Le32(copy + descriptorOffset) != kDescriptorSignature)
    return kStatusNoMasterBase;
  // The map stores the address in units of 16 bytes: 0x04 means 0x40, which puts the region word
  // for index 2 at 0x48.
  const uint32_t regionBase = copy[descriptorOffset + kFlmap0Offset + 2] * kMapUnit;
  const uint32_t varnWord = regionBase + kVarnRegionIndex * kRegionWordSize;
  if (varnWord + kRegionWordSize > copySize) return kStatusNoMasterBase;
  const uint32_t region = Le32(copy + varnWord);
  // A limit below the base marks an unused region. The word 0x00007FFF, for example, has base
  // 0x7FFF and limit 0.
  if (((region >> kRegionLimitShift) & kRegionBaseMask) < (region & kRegionBaseMask)) {
    ConsolePrint(kLevelVerbose1, "Varn Region does not exist.");
    return kStatusRegionMissing;
  }
  const uint32_t masterBase = copy[descriptorOffset + kFlmap1Offset] * kMapUnit;
  // All five master words must lie inside the copy, since VerifyRegionLocks reads them without a
  // further check.
  if (masterBase == 0 || masterBase + kLockMasterCount * 4 > copySize) return kStatusNoMasterBase;
  *address = masterBase;
  return 0;
}

// Reads the permissions back from flash and changes nothing. A missing region is reported as
// kStatusNoMasterBase, so the caller sees a failure rather than a difference it would try to
// repair.
int32_t VerifyRegionLocks(void) {
  uint32_t wanted[kLockMasterCount];
  uint32_t masters[4];
  WantedWords(wanted, masters);
  uint8_t *copy = nullptr;
  uint32_t base = 0;
  int32_t status = ReadMasterSection(&copy, &base);
  if (status == kStatusRegionMissing) return kStatusNoMasterBase;
  if (status != 0) return status;
  uint32_t words[kLockMasterCount];
  for (uint32_t m = 0; m < kLockMasterCount; ++m) words[m] = Le32(copy + base + 4 * m);
  free(copy);
  return CompareRegionLockSettings(words, wanted, masters);
}

// Writes the wanted words after confirmation; checking the result and resetting are left to
// CloseManufacturing. Any answer other than kAnswerYes returns kStatusDeclined before flash is
// read or written.
int32_t LockFlashRegions(void) {
  GlobalContext.FruloPrepared = 1;
  uint32_t wanted[kLockMasterCount];
  uint32_t masters[4];
  WantedWords(wanted, masters);
  uint8_t answer = 0;
  PromptYesNo("Locking the flash regions will result in a global reset. Are you sure you want to lock the flash regions?",
              &answer, GlobalContext.Prompt == 0);
  if (answer != kAnswerYes) return kStatusDeclined;
  ConsolePrint(kLevelVerbose1, "Reading base offset of descriptor region from flash..\n");
  uint8_t *copy = nullptr;
  uint32_t base = 0;
  int32_t status = ReadMasterSection(&copy, &base);
  if (status != 0) return status;
  // The address is all that is needed from the copy; the new words do not depend on the old ones.
  free(copy);
  // The words go to flash little-endian: 0x00200300 becomes 00 03 20 00.
  uint8_t bytes[kLockMasterCount * 4];
  for (uint32_t m = 0; m < kLockMasterCount; ++m)
    for (uint32_t i = 0; i < 4; ++i) bytes[4 * m + i] = (uint8_t)(wanted[m] >> (8 * i));
  ConsolePrint(kLevelVerbose1, "Updating flash..\n");
  status = WriteBufferToFlash(bytes, base, sizeof bytes, 0);
  ConsolePrint(kLevelVerbose1, "Updated the Region Access Permissions.\n");
  return status;
}

// Returns 0 when everything was already set or was set now. After a change with resetting enabled,
// it returns the status of the global reset instead.
int32_t CloseManufacturing(void) {
  int32_t status = CheckVarnFunctionalState();
  if (status != 0) {
    ConsolePrint(kLevelNormal, "The %s is not in a functional state.  Cannot execute Close Manufacturing.\n", kVarn);
    return status;
  }
  if (VerboseMode != 0) ConsolePrint(kLevelVerbose1, "Verifying End of Manufacturing settings...\n");

  // The manufacturing-mode-done bit.
  uint8_t value = 0x55;
  bool bitChanged = false;
  bool good = true;
  int32_t result = ProcessJovManufacturingModeDone(kMnfDoneRead, &value);
  // Remembers what was read before the set call can overwrite value. The report below uses it to
  // tell a refused set from a bit that simply read as 0.
  bool readNonzero = false;
  if (result == 0 || result == kStatusAlreadyLocked) {
    readNonzero = value != 0;
    if (value == kMnfDoneLocked || result == kStatusAlreadyLocked) {
      ConsolePrint(kLevelVerbose1, "%s Manufacturing Mode Done Bit already locked.\n", kVarn);
      // Already locked is a success here, and the lock step below runs only with result 0.
      result = 0;
    } else {
      ConsolePrint(kLevelVerbose1, "%s Manufacturing Mode Done Bit is not Locked.\n", kVarn);
      int32_t set = ProcessJovManufacturingModeDone(kMnfDoneSet, &value);
      if (set == 0 && value == kMnfDoneLocked) {
        ConsolePrint(kLevelVerbose1, "Locking the %s Manufacturing Mode Done Bit...\n", kVarn);
        bitChanged = true;
      } else if (set == 0) {
        ConsolePrint(kLevelVerbose1, "Unable to update %s Manufacturing Mode Done in flash.\n", kVarn);
        result = kStatusManufacturingModeSet;
      } else {
        ConsolePrint(kLevelVerbose1, "%s Manufacturing Mode Done Bit cannot be Locked.\n", kVarn);
        // Forces the value into the failure messages below. result stays 0, so the region locks
        // are still processed.
        value = 0;
      }
    }
  } else {
    // Nonzero, so a failed read does not end up in the messages for a bit that could not be set.
    value = 2;
  }

  if (bitChanged) {
    ConsolePrint(kLevelNormal, "Setting the %s Manufacturing Mode Done bit was successful.\n", kVarn);
  } else if (value == kMnfDoneLocked || value == kMnfDoneUpdated) {
    ConsolePrint(kLevelNormal, "The %s Manufacturing Mode Done bit had already been set.  No updated needed.\n", kVarn);
  } else if (readNonzero && value == 0) {
    ConsolePrint(kLevelWarning,
                 "\nThe %s Manufacturing Mode Done Bit could not be set successfully.\nThe CPU does not having access "
                 "to the %s Region                    \ndue to the access permissions previously being set.        "
                 "      \n\n",
                 kVarn, kVarn);
    good = false;
  } else if (value == 0) {
    ConsolePrint(kLevelWarning, "\nThe %s Manufacturing Mode Done Bit was not set successfully.\n\n", kVarn);
    good = false;
  } else if (result != 0) {
    ConsolePrint(kLevelWarning, "\nUnable to read %s Manufacturing Mode Done Bit.\n", kVarn);
    good = false;
  } else {
    ConsolePrint(kLevelWarning, "\nUnknown %s Manufacturing Mode Done Bit condition.\n", kVarn);
    good = false;
  }

  // The region locks, on a platform that boots from the SPI flash.
  bool locksChanged = false;
  // Reached with good false as well when the bit could not be set: the locks are still tried, and
  // good carries the failure to the end.
  if (result == 0 && BootMedium == kBootMediumSpi) {
    int32_t locks = VerifyRegionLocks();
    if (locks == 0) {
      ConsolePrint(kLevelVerbose1, "Region Access permissions already set. \n");
      ConsolePrint(kLevelNormal, "Region Access Permissions were already set.  No update needed. \n");
    } else {
      if (locks == kStatusLocksDiffer) {
        // A real difference alone leads to a write; other errors go straight to the failure
        // message. The second verification reads flash again, so success means the new words were
        // found there.
        locks = LockFlashRegions();
        if (locks == 0) locks = VerifyRegionLocks();
      }
      if (locks == 0) {
        locksChanged = true;
        ConsolePrint(kLevelNormal, "Region Access Permissions were set successfully.\n");
      } else if (locks == kStatusDeclined) {
        ConsolePrint(kLevelWarning, "\nThe user declined to set the Region Access Permissions!\n\n");
        good = false;
      } else {
        ConsolePrint(kLevelWarning, "\nSetting the Regional Access permissions failed.\n\n");
        good = false;
      }
    }
  }

  // A failure in either step outranks the other results and skips the reset, even if the other
  // step changed something.
  if (!good) {
    result = kStatusCloseFailed;
  } else if (result == kStatusManufacturingModeSet) {
    // A set that did not stick left the locks unchecked: nothing is closed.
  } else {
    result = 0;
    // Without a change no reset is requested, so a repeated run on a closed platform ends with 0.
    // A nonzero CloseMnfNo leaves the reset to the user.
    if (bitChanged || locksChanged) {
      if (GlobalContext.CloseMnfNo == 0) {
        ConsolePrint(kLevelVerbose1, "\nChanges were made to the %s Manufacturing Mode Bit\n", kVarn);
        ConsolePrint(kLevelVerbose1, "and/or the Region Access Permissions.   Resetting in progress \n\n");
        result = PerformGlobalReset();
      } else {
        ConsolePrint(kLevelVerbose1, "\nChanges were made to the %s Manufacturing Mode Done Bit \n", kVarn);
        ConsolePrint(kLevelVerbose1, "and/or the Region Access Permissions.  \n");
        ConsolePrint(kLevelVerbose1, "No reset was done, but is needed.\n");
      }
    }
  }
  FreeVariableNameList();
  return result;
}
