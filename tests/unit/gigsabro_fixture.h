// Sabro with a 2 MB flash in its protected view and its modules laid out:
// the firmware at 0x10000, the free area at 0x30000, 64 KB each, so the
// option ROM runs from 0x2000 to 0x10000. Combined images are built to
// the same layout unless a test moves their pointers.
#pragma once

#include <string>
#include <vector>

#include "adapters/gigabit/corla_sabro.h"
#include "giglink_open.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/nvm_flash.h"

namespace gigsabro {

namespace gb = sim::nic::gigabit;
constexpr uint16_t kSabro = 0x1533;
constexpr uint32_t kFlashLevel = 0x60000000;
constexpr uint32_t kEecd = 0x10, kFla = 0x1C, kFwUpdate = 0x12108;
constexpr uint32_t kFirmware = 0x10000, kFreeArea = 0x30000, kAreaSize = 0x10000;
inline const std::string kBoard =
    "gigabit.nvm_flash = 0xC22415\ngigabit.flash_protected_view = 1\ngigabit.sabro_modules = 10,30,10\n";

struct Sabro : giglink::Open {
  explicit Sabro(const std::string &extra = "") : giglink::Open(kSabro, kFlashLevel, kBoard + extra) {}
  gb::NvmFlash &flash() const { return *gb::NvmFlashOf(f()); }
  uint16_t word(uint32_t w) const { return gb::EepromWord(gb::StateOf(f()).eeprom, w); }
};

inline void PutWord(std::vector<uint8_t> &image, uint32_t w, uint16_t value) {
  image[2 * w] = (uint8_t)value;
  image[2 * w + 1] = (uint8_t)(value >> 8);
}

// A combined image: a valid first bank with the module pointers, an option
// ROM, and a firmware whose bytes differ from the running one's.
inline std::vector<uint8_t> Image(uint16_t firmware = 0x8010, uint16_t freeArea = 0x8030, uint16_t sectors = 0x10,
                                  uint32_t length = 0x50000) {
  std::vector<uint8_t> image(length, 0xFF);
  for (uint32_t w = 0; w < 0x40; ++w) PutWord(image, w, 0);
  PutWord(image, 0x12, 0x4000);
  PutWord(image, 0x10, firmware);
  PutWord(image, 0x40, freeArea);
  PutWord(image, 0x41, sectors);
  PutWord(image, 0x20, 0x1234);
  for (uint32_t i = 0x2000; i < 0x10000 && i < length; ++i) image[i] = (uint8_t)(i >> 4);
  uint32_t at = (firmware & 0x7FFF) * 4096u;
  for (uint32_t i = 0; i < sectors * 4096u && at + i < length; ++i) image[at + i] = (uint8_t)(i * 3 + 1);
  return image;
}

}  // namespace gigsabro
