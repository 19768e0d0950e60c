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
#include "platform/sim/nic/fla_pins.h"
#include "platform/sim/nic/serial_flash_part.h"

namespace sim::nic::tengig {

constexpr uint32_t kFla = 0x1001C;
using sim::nic::kFlaBusy, sim::nic::kFlaClock, sim::nic::kFlaDataIn, sim::nic::kFlaDataOut,
    sim::nic::kFlaErase, sim::nic::kFlaGrant, sim::nic::kFlaRequest, sim::nic::kFlaSelect;
constexpr uint32_t kFlaSizeShift = 17;  // cundo: flash size exponent, bits 19:17
constexpr uint32_t kFlup = 0x15F54;  // cundo firmware update
constexpr uint32_t kFlupDone = 1u << 29;
constexpr uint32_t kFlupBad = 1u << 30;
constexpr uint32_t kFlupStart = 1u << 31;
constexpr uint32_t kFlupCodeMask = 0xFFFF;

struct FlashState : SerialFlashPart {
  std::vector<uint8_t> array;  // the part's bytes past the shadow RAM
  bool shadowInFront = false;  // bolsk and cundo: flash offset 0 is the shadow RAM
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
