/*
 * Reads or sets a one-byte engine variable by name through the variable-file read, write and
 * commit operations. The public function picks one of two helpers by operation code. The set path
 * decides from the *state the caller passes in, not from a fresh read, so the caller must fill it
 * first. Setting takes a write and then a commit, and *state turns to locked only when both
 * succeed.
 */
#include "tool/engine/vars/mnfdone.h"

#include <string.h>

#include "tool/console.h"
#include "tool/engine/vars/nvarfile.h"
#include "tool/state.h"
#include "tool/status.h"

namespace {

constexpr char kVariable[] = "JovManufacturingModeDone";

int32_t ReadState(uint8_t *state) {
  NvarValue value;
  memset(&value, 0, sizeof value);
  int32_t status = ReadNvar(kVariable, &value, kNvarDecode, 0);
  if (status != 0) return status;
  uint8_t byte = (uint8_t)value.number;
  const bool valid = byte == kMnfDoneUnlocked || byte == kMnfDoneLocked || byte == kMnfDoneUpdated;
  if (VerboseMode != 0) {
    const char *word = byte == kMnfDoneUnlocked  ? "Unlocked"
                       : byte == kMnfDoneLocked  ? "Locked"
                       : byte == kMnfDoneUpdated ? "Already Updated"
                                                 : "Invalid value : ";
    ConsolePrint(kLevelNormal, "Reading \"%s\" bit ... %s ", kVariable, word);
    if (valid)
      ConsolePrint(kLevelWarning, "\n");
    else
      ConsolePrint(kLevelWarning, "0x%02X \n", byte);
  }
  *state = byte;
  // The byte is already in *state, so the caller has it even when the status is not 0; a locked
  // variable answers kStatusAlreadyLocked.
  if (!valid) return kStatusManufacturingModeSet;
  return byte == kMnfDoneLocked ? kStatusAlreadyLocked : 0;
}

int32_t SetState(uint8_t *state) {
  if (*state == kMnfDoneLocked) return kStatusAlreadyLocked;
  // Values other than 0 and 1, such as 255, end here as success with nothing written.
  if (*state != kMnfDoneUnlocked) return 0;
  ConsolePrint(kLevelVerbose1, "Updating %s bit..\n", kVariable);
  const uint8_t locked = kMnfDoneLocked;
  int32_t status = WriteNvar(kVariable, &locked, 1, 1);
  int32_t resetRequired = 0;
  if (status == 0) status = CommitNvarFiles(&resetRequired);
  if (status != 0) return status;
  *state = kMnfDoneLocked;
  return 0;
}

}  // namespace

int32_t ProcessJovManufacturingModeDone(uint8_t operation, uint8_t *state) {
  if (state == nullptr) return 2;
  switch (operation) {
    case kMnfDoneRead: return ReadState(state);
    case kMnfDoneSet: return SetState(state);
    default:
      ConsolePrint(kLevelError, "Invalid Operation Request value in %s ... 0x%02X", kVariable, operation);
      return kStatusBadValue;
  }
}
