// The flashless generations' part of the gigabit model: the shadow RAM
// write register over the NVM words, the flash update cycle that copies
// the shadow RAM into the external flash, and the one-time-programmable
// dwords of parts without flash.
#include <stdio.h>

#include <string>

#include "platform/sim/nic/gigabit/generations.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/nvm_flash.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint64_t kShadowWriteNs = 10'000;    // a shadow-RAM word lands in 10 us
constexpr uint64_t kFlashUpdateNs = 20'000'000;  // copying it into the flash takes 20 ms

bool ParseInvm(const std::string &text, std::vector<uint32_t> *out) {
  out->clear();
  size_t at = 0;
  while (at < text.size()) {
    size_t comma = text.find(',', at);
    std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    unsigned long value = 0;
    char tail = 0;
    if (sscanf(item.c_str(), " %lx %c", &value, &tail) != 1 || value > 0xFFFFFFFFul) return false;
    out->push_back((uint32_t)value);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out->size() <= kInvmDwords;
}

bool Flashless(const Function &f) {
  return MacTypeIn(f, kTypeFlashlessFirst, kTypeFlashlessLast);
}

}  // namespace

void DeclareFlashlessKeys() {
  DeclareKey("gigabit.flash", KeyType::Flag, "1",
             "flashless generations (1533, 1532): an external flash behind the shadow RAM; 0: only the "
             "one-time-programmable words");
  DeclareKey("gigabit.invm", KeyType::Text, "",
             "flashless generations: the one-time-programmable dwords, hexadecimal, comma-separated (at most 64; "
             "the rest read 0)");
  DeclareOtpKeys();
  CheckKey("gigabit.invm", [](const std::string &value) -> const char * {
    std::vector<uint32_t> dwords;
    return ParseInvm(value, &dwords) ? nullptr : "is not a list of at most 64 hexadecimal dwords";
  });
}

void AttachFlashless(Function &f) {
  if (!Flashless(f)) return;
  State &s = StateOf(f);
  s.flash = KeyFlag("gigabit.flash");
  ParseInvm(KeyText("gigabit.invm"), &s.invm);
  s.flashImage = s.eeprom.bytes;
  AttachOtp(f);
  f.Declare({
      // Start writes bits 31:16 into the shadow-RAM word addressed in bits
      // 15:2, then sets done; the flash keeps its old word until an update.
      {.offset = kSrwr,
       .name = "SRWR",
       .readOnly = kNvmDone,
       .selfClearing = kNvmStart,
       .onWrite =
           [](Function &fn, const Access &a) {
             if ((a.value & kNvmStart) == 0) return;
             fn.ClearBits(kSrwr, kNvmDone);
             uint32_t word = (a.value >> kNvmAddressShift) & kNvmAddressMask;
             uint16_t data = (uint16_t)(a.value >> kNvmDataShift);
             if (FailsWord(StateOf(fn).eeprom, word)) return;  // never done, nothing written
             fn.After(kShadowWriteNs, [&fn, word, data] {
               SetEepromWord(StateOf(fn).eeprom, word, data);
               fn.SetBits(kSrwr, kNvmDone);
             });
           }},
      {.offset = kInvmData, .name = "INVM_DATA", .readOnly = 0xFFFFFFFFu, .onWrite = OtpDataWritten, .count = kInvmDwords},
  });
}

void PowerUpFlashless(Function &f) {
  if (!Flashless(f)) return;
  State &s = StateOf(f);
  if (s.flash) f.SetBits(kEecd, kEecdFlashPresent | kEecdFlashUpdateDone);
  for (uint32_t i = 0; i < kInvmDwords; ++i) f.Poke(kInvmData + 4 * i, i < s.invm.size() ? s.invm[i] : 0);
}

// Setting the update bit copies the shadow RAM into the flash; done clears
// while the copy runs.
void FlashlessEecdWrite(Function &f, uint32_t value) {
  State &s = StateOf(f);
  if (!Flashless(f) || !s.flash || (value & kEecdFlashUpdate) == 0) return;
  if ((f.Peek(kEecd) & kEecdFlashUpdateDone) == 0) return;
  f.ClearBits(kEecd, kEecdFlashUpdateDone);
  f.After(kFlashUpdateNs, [&f] {
    StateOf(f).flashImage = StateOf(f).eeprom.bytes;
    SabroShadowRamDumped(f);
    StateOf(f).flashUpdates++;
    f.SetBits(kEecd, kEecdFlashUpdateDone);
  });
}

}  // namespace sim::nic::gigabit
