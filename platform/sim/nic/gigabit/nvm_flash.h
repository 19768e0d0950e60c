// The discrete gigabit controllers' own NVM flash as tests reach it: a
// serial part on the bit-banged pins of FLA (0x1C), the window onto it
// behind the flash BAR, the whole-part erase of FLA bit 31 and the
// flash data window of the I/O BAR.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/sim/nic/model.h"
#include "platform/sim/nic/fla_pins.h"
#include "platform/sim/nic/serial_flash_part.h"

namespace sim::nic::gigabit {

constexpr uint32_t kFla = 0x1C;
using sim::nic::kFlaBusy, sim::nic::kFlaClock, sim::nic::kFlaDataIn, sim::nic::kFlaDataOut,
    sim::nic::kFlaErase, sim::nic::kFlaGrant, sim::nic::kFlaRequest, sim::nic::kFlaSelect;
constexpr uint32_t kEecdFlashWriteMask = 3u << 4;
constexpr uint32_t kEecdFlashWriteEnable = 2u << 4;
constexpr uint32_t kIoFlashBase = 0x80000;  // I/O addresses from here reach the flash
constexpr int kFlashBar = 1;

struct NvmFlash : SerialFlashPart {
  std::vector<uint8_t> array;
  bool stuckBusy = false;  // an injected fault: a whole-part erase never ends
  bool flswEraseStuck = false;  // an injected fault: the interface's whole-part erase never ends
  // Sabro's flash software interface: the transfer in flight.
  enum class Transfer { None, Read, Write } transfer = Transfer::None;
  uint32_t transferAt = 0, transferLeft = 0;
};

// Null when the board gives the function no such flash.
NvmFlash *NvmFlashOf(Function &f);
void DeclareNvmFlashKeys();
// Adds the flash BAR and FLA when gigabit.nvm_flash names a part.
void AttachNvmFlash(Function &f);
// A byte-wide parallel flash behind BAR 1 when gigabit.parallel_flash
// names one (and no serial part is on the board).
void DeclareParallelFlashKeys();
void AttachParallelFlash(Function &f);
// The I/O BAR: the register address/data pair, and the flash from 0x80000.
void AddIoBar(Function &f);
// BAR 0: the register file, and, with gigabit.flash_in_bar on the
// generations that have one, the flash behind it from 0x20000.
void AddRegisterBar(Function &f);
// Sabro's module layout and firmware update register.
void DeclareFirmwareUpdateKeys();
void AttachFirmwareUpdate(Function &f);
// The Shadow RAM's dump into the flash lands in the first bank of the
// part, when there is one.
void SabroShadowRamDumped(Function &f);
// True when sabro's protected view keeps [from, to) from being changed.
bool SabroRefusesFlashChange(Function &f, uint64_t from, uint64_t to);

}  // namespace sim::nic::gigabit
