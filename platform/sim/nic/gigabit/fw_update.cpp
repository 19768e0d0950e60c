// Sabro's flash modules and its firmware's update handshake: the module
// layout its Shadow RAM points to (the firmware and the free area, as
// large as word 0x41 says, and the option ROM between the banks and the
// lower of them), the first bank mirrored at the flash's start, and the
// update register, through which the firmware authenticates a new image
// written to the free area and then runs it from there.
//
// Hosted C++: the standard library is fine here.
#include <stdio.h>

#include <string>

#include "platform/sim/board.h"
#include "platform/sim/nic/gigabit/generations.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/nvm_flash.h"
#include "platform/sim/nic/gigabit/registers.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint32_t kFwUpdate = 0x12108;
constexpr uint32_t kFwUpdateDone = 1u << 29, kFwUpdateBad = 1u << 30, kFwUpdateStart = 1u << 31;
constexpr uint64_t kAuthenticationNs = 1'000'000'000;  // the firmware checks an image in 1 s
constexpr uint32_t kFirmwareWord = 0x10, kFreeAreaWord = 0x40, kAreaSizeWord = 0x41;
constexpr uint32_t kBankWord = 0x12, kChecksumWord = 0x3F;
constexpr uint16_t kValidBank = 0x4000;  // bits 15:14 = 01b
constexpr uint16_t kChecksumSum = 0xBABA;
constexpr uint16_t kInSectors = 0x8000;
constexpr uint32_t kSector = 4096, kBankBytes = 4096, kBanksEnd = 2 * kBankBytes;

bool IsSabro(const Function &f) {
  return MacTypeIn(f, kTypeFlashlessFirst, kTypeFlashlessLast);
}

struct Layout {
  uint32_t firmware = 0, freeArea = 0, sectors = 0;  // in 4 KB sectors
};

bool ParseLayout(const std::string &text, Layout *out) {
  unsigned long a = 0, b = 0, c = 0;
  char tail = 0;
  if (sscanf(text.c_str(), " %lx , %lx , %lx %c", &a, &b, &c, &tail) != 3) return false;
  // Both areas behind the banks, each a non-empty run of sectors.
  if (a < 2 || b < 2 || c == 0 || a > 0x7FFF || b > 0x7FFF || c > 0x7FFF) return false;
  *out = {(uint32_t)a, (uint32_t)b, (uint32_t)c};
  return true;
}

// A byte pattern that tells the running firmware from blank flash.
uint8_t FirmwareByte(uint32_t i) { return (uint8_t)(i * 7 + 0x5A); }

void MirrorShadowRam(Function &f, NvmFlash &p) {
  const Eeprom &e = StateOf(f).eeprom;
  for (uint32_t i = 0; i < kBankBytes && i < p.array.size(); ++i) p.array[i] = i < e.bytes.size() ? e.bytes[i] : 0xFF;
}

void LayOutModules(Function &f, NvmFlash &p, const Layout &l) {
  Eeprom &e = StateOf(f).eeprom;
  SetEepromWord(e, kFirmwareWord, (uint16_t)(kInSectors | l.firmware));
  SetEepromWord(e, kFreeAreaWord, (uint16_t)(kInSectors | l.freeArea));
  SetEepromWord(e, kAreaSizeWord, (uint16_t)l.sectors);
  SetEepromWord(e, kBankWord, (uint16_t)(EepromWord(e, kBankWord) | kValidBank));
  uint16_t sum = 0;
  for (uint32_t w = 0; w < kChecksumWord; ++w) sum = (uint16_t)(sum + EepromWord(e, w));
  SetEepromWord(e, kChecksumWord, (uint16_t)(kChecksumSum - sum));
  // The first bank holds what the Shadow RAM serves.
  MirrorShadowRam(f, p);
  const uint64_t start = (uint64_t)l.firmware * kSector, size = (uint64_t)l.sectors * kSector;
  for (uint64_t i = 0; i < size && start + i < p.array.size(); ++i) p.array[start + i] = FirmwareByte((uint32_t)i);
}

// The running firmware's place, as the Shadow RAM says it now.
bool InRunningFirmware(Function &f, uint64_t from, uint64_t to) {
  const Eeprom &e = StateOf(f).eeprom;
  const uint16_t pointer = EepromWord(e, kFirmwareWord), sectors = EepromWord(e, kAreaSizeWord);
  if ((pointer & kInSectors) == 0 || sectors == 0 || sectors == 0xFFFF) return false;
  const uint64_t start = (uint64_t)(pointer & ~kInSectors) * kSector, end = start + (uint64_t)sectors * kSector;
  return from < end && start < to;
}

}  // namespace

void DeclareFirmwareUpdateKeys() {
  DeclareKey("gigabit.sabro_modules", KeyType::Text, "",
             "sabro with gigabit.nvm_flash: the module layout as F,A,S in 4 KB sectors (hexadecimal): the firmware "
             "at sector F, the free area at sector A, each S sectors; empty: no modules laid out");
  CheckKey("gigabit.sabro_modules", [](const std::string &value) -> const char * {
    Layout l;
    return value.empty() || ParseLayout(value, &l) ? nullptr
                                                   : "is not F,A,S: three hexadecimal sector counts, F and A 2 or more";
  });
  DeclareKey("fault.gigabit.firmware_authentication", KeyType::Text, "",
             "sabro's firmware update: timeout (never done) or bad (the image is refused)");
  CheckKey("fault.gigabit.firmware_authentication", [](const std::string &value) -> const char * {
    return value.empty() || value == "timeout" || value == "bad" ? nullptr : "is not timeout or bad";
  });
  DeclareKey("fault.gigabit.previous_update_failed", KeyType::Flag, "0",
             "sabro's firmware update register starts without its done bit (29)");
}

void AttachFirmwareUpdate(Function &f) {
  if (!IsSabro(f)) return;
  const std::string fault = KeyText("fault.gigabit.firmware_authentication");
  f.Declare({
      // Start asks the firmware to authenticate the image where the free
      // area pointer points: done and bad clear until it has; a good image
      // becomes the running firmware.
      {.offset = kFwUpdate,
       .name = "FWUPD",
       .reset = KeyFlag("fault.gigabit.previous_update_failed") ? 0u : kFwUpdateDone,
       .readOnly = kFwUpdateDone | kFwUpdateBad,
       .onWrite =
           [fault](Function &fn, const Access &a) {
             if ((a.value & kFwUpdateStart) == 0) return;
             fn.ClearBits(kFwUpdate, kFwUpdateDone | kFwUpdateBad | kFwUpdateStart);
             if (fault == "timeout") return;
             fn.After(kAuthenticationNs, [&fn, fault] {
               if (fault == "bad") return fn.SetBits(kFwUpdate, kFwUpdateDone | kFwUpdateBad);
               Eeprom &e = StateOf(fn).eeprom;
               SetEepromWord(e, kFirmwareWord, EepromWord(e, kFreeAreaWord));
               fn.SetBits(kFwUpdate, kFwUpdateDone);
             });
           }},
  });
  NvmFlash *p = NvmFlashOf(f);
  Layout l;
  if (p != nullptr && ParseLayout(KeyText("gigabit.sabro_modules"), &l)) LayOutModules(f, *p, l);
}

void SabroShadowRamDumped(Function &f) {
  NvmFlash *p = IsSabro(f) ? NvmFlashOf(f) : nullptr;
  if (p != nullptr) MirrorShadowRam(f, *p);
}

// The protected view keeps the banks and the running firmware from the
// flash software interface's writes and erases.
bool SabroRefusesFlashChange(Function &f, uint64_t from, uint64_t to) {
  if (!IsSabro(f) || (f.Peek(kFla) & (1u << 6)) == 0) return false;
  return from < kBanksEnd || InRunningFirmware(f, from, to);
}

}  // namespace sim::nic::gigabit
