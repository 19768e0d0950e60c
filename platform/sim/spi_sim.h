// What the simulated SPI controller and the flash chips behind it share:
// the chips' contents (backed by flash.bin) and the default board image.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace sim {
namespace spi {

struct Chip {
  uint32_t size = 0;
  uint32_t id = 0;  // manufacturer << 16 | memory type << 8 | capacity
};

// The chips' life, driven by the controller's device hooks so that the
// flash is there before the controller latches its descriptor.
void FlashDeclare();
void FlashPowerOn();
void FlashPowerOff();

// The installed chips (one or two) and their contents, first chip first.
int ChipCount();
const Chip &ChipAt(int index);
uint32_t FlashSize();
uint8_t *FlashData();

// The chips' modelled time, whoever drives them.
constexpr uint64_t kReadNsPer64 = 30 * 1000;
constexpr uint64_t kProgramNsPer64 = 300 * 1000;
constexpr uint64_t kEraseNsPer4K = 45 * 1000 * 1000;

// Chip operations; programming keeps old AND new, erasing sets 0xFF.
void FlashProgram(uint32_t address, const uint8_t *data, uint32_t count);
void FlashErase(uint32_t address, uint32_t size);

// The default board's layout: region n spans [base, limit] (limit < base:
// absent). Region order: descriptor, BIOS, engine, GbE, PDR, device
// expansion.
struct Region {
  uint32_t base;
  uint32_t limit;
};
constexpr int kRegionSlots = 10;

// The whole default image for the configured chips.
std::vector<uint8_t> DefaultImage();

// The descriptor fields the controller latches at power-on.
constexpr uint32_t kSignatureOffset = 0x10;
constexpr uint32_t kSignature = 0x0FF0A55Au;

// A reset of the controller alone, as if the board powered on again with
// the flash as it is now: the descriptor latched anew, the registers as the
// firmware leaves them. Far cheaper than a power cycle, for a test or fuzz
// target that changes the descriptor many times.
void Relatch();

// The controller's counts of this power-on (also logged at power-off).
struct CycleCounts {
  uint64_t read, write, erase, id, other;
  uint64_t bytesRead, bytesProgrammed, erasedBlocks, flashTimeNs;
};
CycleCounts Counts();

// The controller's register file (4 KiB at the BAR, one word per 4 bytes),
// for the models of further registers to set what the firmware leaves in
// them at power-on; they power on at a later stage than the controller.
uint32_t *ControllerRegisters();

uint32_t Le32(const uint8_t *p);
void PutLe32(uint8_t *p, uint32_t v);

}  // namespace spi
}  // namespace sim
