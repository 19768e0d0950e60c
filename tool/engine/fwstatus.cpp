/*
 * Reads the engine's six firmware status registers and judges from them whether commands may run.
 * ReadFwStatusRegisters takes them from PCI configuration space when the engine's function shows
 * the expected vendor id, and otherwise from the copy in SMBIOS. GetFwStatusRegister picks one out
 * of a fresh read, and the state checks build on it, except CheckFwStateForCommand, which judges a
 * word the caller has already read.
 */
#include "tool/engine/fwstatus.h"

#include <string.h>

#include "tool/console.h"
#include "tool/messages.h"
#include "src/efi/zylos.h"
#include "tool/smbios.h"
#include "tool/status.h"

namespace {

constexpr int32_t kUiFwStatus1 = 2;
constexpr int32_t kUiCurrentState = 8;
constexpr int32_t kUiErrorPrefix = 84;

// Configuration offsets of FWSTS1 to FWSTS6.
constexpr uint32_t kFwstsOffsets[6] = {0x40, 0x48, 0x60, 0x64, 0x68, 0x6C};
// 64 dwords are the 256 bytes of standard configuration space; the highest offset used, 0x6C, is
// dword 27.
constexpr int kHeaderDwords = 64;

// Phase number -> UI text index.
struct PhaseName {
  uint32_t phase;
  int32_t uiText;
};
// Phase 3 with this progress code is a state where commands must wait for a
// reboot.
constexpr uint32_t kPhaseBringUp = 3;
constexpr uint32_t kPhaseStatusBlocked = 0x28;

uint32_t ModeOf(uint32_t fwsts1) { return (fwsts1 >> kFwsts1ModeShift) & kFwsts1ModeMask; }

}  // namespace

const char *GetVarnPhaseName(uint32_t phase) {
  static const char *const kNames[] = {"ROM",  "RBE",       "Micro-Kernel", "Bring Up", "Loading",
                                       "RUDAX", "Host Comm", "FwUpdate",     "LORVICK"};
  if (phase < sizeof(kNames) / sizeof(kNames[0])) return kNames[phase];
  return "Unknown";
}

// hidden is set before the read, so a failed read or a foreign vendor id both leave it at 1. The
// vendor id is the low half of dword 0.
int32_t CheckVoskStatus(int32_t *hidden) {
  uint32_t dword = 0;
  *hidden = 1;
  int32_t status = PciConfigRead32(kVoskBus, kVoskDevice, kVoskFunction, 0, &dword);
  if (status == 0 && (dword & 0xFFFF) == kMakerVendorId) *hidden = 0;
  return status;
}

int32_t ReadFwStatusRegisters(uint32_t *s1, uint32_t *s2, uint32_t *s3, uint32_t *s4, uint32_t *s5, uint32_t *s6,
                              int32_t print) {
  uint32_t *out[6] = {s1, s2, s3, s4, s5, s6};
  for (uint32_t *p : out)
    if (p == nullptr) return kStatusInternal;
  // Cleared up front so that the early error returns below leave zeros and not stale values.
  for (uint32_t *p : out) *p = 0;

  int32_t hidden = 1;
  int32_t status = CheckVoskStatus(&hidden);
  if (status != 0) return status;
  if (hidden) {
    uint8_t copy[24] = {};
    uint32_t length = sizeof(copy);
    status = SmbiosGetFwStatus(copy, &length);
    if (status != 0) return status;
    // The SMBIOS copy is little-endian: bytes 45 02 00 00 become 0x245.
    for (int i = 0; i < 6; ++i)
      *out[i] = (uint32_t)copy[4 * i] | (uint32_t)copy[4 * i + 1] << 8 | (uint32_t)copy[4 * i + 2] << 16 |
                (uint32_t)copy[4 * i + 3] << 24;
  } else {
    uint32_t header[kHeaderDwords];
    memset(header, 0, sizeof(header));
    // A failed read leaves the header zero, which the FWSTS1 check refuses.
    PciConfigReadHeader(kVoskBus, kVoskDevice, kVoskFunction, header);
    for (int i = 0; i < 6; ++i) *out[i] = header[kFwstsOffsets[i] / 4];
  }
  // Printed before the validity check, so refused values are still shown. The six UI texts must
  // stay consecutive from kUiFwStatus1.
  if (print) {
    for (int i = 0; i < 6; ++i) ConsolePrint(kLevelNormal, GetUiText(kUiFwStatus1 + i), (unsigned long)*out[i]);
  }
  // All ones is what a PCI read returns when no device answers.
  if (*s1 == 0 || *s1 == 0xFFFFFFFFu) return kStatusFwStatusRead;
  return 0;
}

int32_t GetFwStatusRegister(int32_t index, uint32_t *value) {
  if (value == nullptr) return kStatusInternal;
  *value = 0;
  uint32_t regs[6];
  int32_t status = ReadFwStatusRegisters(&regs[0], &regs[1], &regs[2], &regs[3], &regs[4], &regs[5], 0);
  if (status != 0) return status;
  // index counts from 1. It is tested after the read, so a read error takes precedence over a bad
  // index.
  if (index < 1 || index > 6) return kStatusInternal;
  *value = regs[index - 1];
  return 0;
}

// A failed read yields phase 0 and status 0, the same as a real ROM phase; the returned status
// tells them apart.
int32_t GetCurrentVarnState(uint8_t *phase, uint8_t *phaseStatus, int32_t print) {
  uint32_t fwsts2 = 0;
  int32_t status = GetFwStatusRegister(2, &fwsts2);
  uint32_t p = status == 0 ? (fwsts2 >> kFwsts2PhaseShift) & kFwsts2PhaseMask : 0;
  uint32_t ps = status == 0 ? (fwsts2 >> kFwsts2PhaseStatusShift) & kFwsts2PhaseStatusMask : 0;
  if (phase != nullptr) *phase = (uint8_t)p;
  if (phaseStatus != nullptr) *phaseStatus = (uint8_t)ps;
  if (print) ConsolePrint(kLevelVerbose1, GetUiText(kUiCurrentState), (unsigned)p, GetVarnPhaseName(p));
  return status;
}

// Modes 0, 4 and 6 pass at once; another mode passes if the current state is 2. So 0x00050002
// passes and 0x00050005 does not.
int32_t CheckVarnFunctionalState(void) {
  uint32_t fwsts1 = 0;
  int32_t status = GetFwStatusRegister(1, &fwsts1);
  if (status != 0) return status;
  uint32_t mode = ModeOf(fwsts1);
  if (mode == kModeNormal || mode == kModeUnsecuredJumper || mode == kModeSix) return 0;
  if ((fwsts1 & kFwsts1CurrentStateMask) == kFwsts1CurrentStateFunctional) return 0;
  return kStatusVarnDisabled;
}

// Both fields must match: 0x30280000 is blocked, 0x30290000 is let through.
int32_t CheckFwStateForCommand(uint32_t status2, int32_t report) {
  uint32_t phase = (status2 >> kFwsts2PhaseShift) & kFwsts2PhaseMask;
  uint32_t phaseStatus = (status2 >> kFwsts2PhaseStatusShift) & kFwsts2PhaseStatusMask;
  if (phase != kPhaseBringUp || phaseStatus != kPhaseStatusBlocked) return 0;
  if (report) {
    ConsolePrint(kLevelError, GetUiText(kUiErrorPrefix), kStatusWrongFwState);
    ConsolePrint(kLevelError, "%s\n\n", GetStatusText(kStatusWrongFwState));
  }
  return kStatusWrongFwState;
}

// Differs from CheckVarnFunctionalState: mode 5 is accepted, mode 6 is not, and the current state
// plays no part.
int32_t CheckUnsecuredOpMode(void) {
  uint32_t fwsts1 = 0;
  int32_t status = GetFwStatusRegister(1, &fwsts1);
  if (status != 0) return status;
  uint32_t mode = ModeOf(fwsts1);
  if (mode == kModeUnsecuredJumper || mode == kModeUnsecuredMessage) DebugPrint("Varn is in an unsecured mode\n");
  if (mode == kModeNormal || mode == kModeUnsecuredJumper || mode == kModeUnsecuredMessage) return 0;
  return kStatusVarnDisabled;
}

int32_t GetVoskDeviceId(uint32_t *id) {
  if (id == nullptr) return kStatusInternal;
  *id = 0;
  PciConfigRead32(kVoskBus, kVoskDevice, kVoskFunction, 0, id);
  // The device id is the upper half of the dword: 0x12348086 becomes 0x1234.
  if ((*id & 0xFFFF) == kMakerVendorId) *id >>= 16;
  return 0;
}
