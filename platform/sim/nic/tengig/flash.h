// The 10-gigabit controllers' NVM flash as tests reach it: the serial part
// behind the bit-banged pins of FLA (0x1001C), the window onto it behind
// the register BAR (gorsi: its own BAR), the flash software interface of
// cundo, and cundo's firmware that authenticates a new flash module.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/sim/nic/model.h"

namespace sim::nic::tengig {

constexpr uint32_t kFla = 0x1001C;
constexpr uint32_t kFlaClock = 1u << 0;
constexpr uint32_t kFlaSelect = 1u << 1;  // line level: 0 selects the part
constexpr uint32_t kFlaDataIn = 1u << 2;  // to the part
constexpr uint32_t kFlaDataOut = 1u << 3;  // from the part
constexpr uint32_t kFlaRequest = 1u << 4;
constexpr uint32_t kFlaGrant = 1u << 5;
constexpr uint32_t kFlaSizeShift = 17;  // cundo: flash size exponent, bits 19:17
constexpr uint32_t kFlaBusy = 1u << 30;
constexpr uint32_t kFlaErase = 1u << 31;
constexpr uint32_t kFlup = 0x15F54;  // cundo firmware update
constexpr uint32_t kFlupDone = 1u << 29;
constexpr uint32_t kFlupBad = 1u << 30;
constexpr uint32_t kFlupStart = 1u << 31;
constexpr uint32_t kFlupCodeMask = 0xFFFF;
// The part's own times.
constexpr uint32_t kPageBytes = 256;
constexpr uint64_t kPageProgramNs = 700'000;
constexpr uint64_t kSectorEraseNs = 50'000'000;
constexpr uint64_t kChipEraseNs = 1'000'000'000;

struct FlashState {
  std::vector<uint8_t> array;  // the part's bytes past the shadow RAM
  uint32_t jedecId = 0;        // manufacturer, type and capacity bytes
  bool shadowInFront = false;  // bolsk and cundo: flash offset 0 is the shadow RAM
  // The serial bus as the part sees it.
  bool selected = false, clock = false, line = true, wel = false, answering = false;
  uint32_t bits = 0;
  uint8_t shift = 0, outByte = 0;
  int outBit = -1;
  std::vector<uint8_t> command;
  uint32_t address = 0;
  uint64_t answerIndex = 0;
  uint64_t busyUntilNs = 0;
  // Counts a test can read.
  uint32_t chipErases = 0, sectorErases = 0;
  uint64_t programmedBytes = 0;
  // The flash software interface's transfer in flight.
  enum class Transfer { None, Read, Write } transfer = Transfer::None;
  uint32_t transferAt = 0, transferLeft = 0;
  // The firmware's authentication of a new module.
  std::string authFault;  // "", "timeout" or "bad"
  std::vector<uint32_t> authCodes;  // module codes of the updates started
  uint64_t authStartedNs = 0;       // when the last one started
};

FlashState &FlashOf(Function &f);
uint8_t FlashByte(Function &f, uint32_t offset);
void SetFlashByte(Function &f, uint32_t offset, uint8_t value);
uint32_t FlashSize(Function &f);

void DeclareFlashKeys();
// The register BAR (and gorsi's flash BAR) with the flash window behind it.
void AddRegisterBars(Function &f);
void AttachFlash(Function &f);

}  // namespace sim::nic::tengig
