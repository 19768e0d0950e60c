// The default contents of the 40-gigabit model's flash: the Shadow RAM
// (pointer words, MAC address blocks, VPD block, NVM version, checksum)
// and the flash modules it points at, each filled with its own pattern.
#include "platform/sim/nic/fortygig/fortygig.h"

namespace sim {
namespace nic {
namespace fortygig {
namespace {

constexpr uint16_t kInSectors = 0x8000;
constexpr uint32_t kVpdPointer = 0x2F, kVpdAt = 0x200, kVpdWords = 0x400;
constexpr uint32_t kChecksumWord = 0x3F;
constexpr uint32_t kNvmVersionWord = 0x18;

struct Pointer {
  uint32_t word;
  uint16_t sector;  // the module's first 4 KB sector
  uint32_t sectors;
};
// Modules of 4 KB in sectors 0x10-0x16 (the area of pointer 70), three of
// 512 KB from sector 0x40 (the area of pointer 64).
constexpr Pointer kPointers[] = {
    {3, 0x10, 1}, {4, 0x11, 1}, {9, 0x12, 1}, {7, 0x13, 1}, {14, 0x14, 1}, {15, 0x15, 1}, {61, 0x16, 1},
    {5, 0x40, 128}, {12, 0xC0, 128}, {11, 0x140, 128},
};

}  // namespace

void BuildDefaultFlash(State &s) {
  uint32_t words = s.SrWords();
  if (s.flash.size() < 2ull * words) s.flash.resize(2ull * words, 0xFF);
  for (uint32_t w = 0; w < words; ++w) s.SetSrWord(w, (uint16_t)(0x1000 + w));
  // The control word's bits 7-6 read 01 in a valid image.
  s.SetSrWord(0, 0x1040);
  for (const Pointer &p : kPointers) {
    if (p.word >= words) continue;
    s.SetSrWord(p.word, (uint16_t)(kInSectors | p.sector));
    for (uint32_t i = 0; i < p.sectors * kSectorSize; ++i) {
      uint64_t at = (uint64_t)p.sector * kSectorSize + i;
      if (at < s.flash.size()) s.flash[at] = (uint8_t)(p.word * 16 + i * 7 + i / 251);
    }
  }
  // Pointer 64 and 70: the two erase areas, with their sizes in 4 KB units.
  s.SetSrWord(64, kInSectors | 0x40);
  s.SetSrWord(65, 0x180);
  s.SetSrWord(70, kInSectors | 0x10);
  s.SetSrWord(71, 7);
  s.SetSrWord(66, 0xFFFF);
  s.SetSrWord(67, 1);
  s.SetSrWord(68, 0xFFFF);
  s.SetSrWord(69, 1);
  // The three MAC address blocks.
  const uint32_t macBlocks[][2] = {{55, 0x100}, {39, 0x110}, {40, 0x120}};
  for (const auto &b : macBlocks) {
    s.SetSrWord(b[0], (uint16_t)b[1]);
    for (uint32_t i = 0; i < 3; ++i) s.SetSrWord(b[1] + i, (uint16_t)(s.mac[2 * i] | s.mac[2 * i + 1] << 8));
  }
  s.SetSrWord(kVpdPointer, (uint16_t)kVpdAt);
  s.SetSrWord(kNvmVersionWord, (uint16_t)(s.fwMajor << 8 | s.fwMinor));
  s.SetSrWord(kChecksumWord, ExpectedChecksum(s));
}

uint16_t ExpectedChecksum(const State &s) {
  uint32_t words = s.SrWords();
  uint16_t vpd = s.SrWord(kVpdPointer);
  uint16_t sum = 0;
  // The walk steps over the checksum word first and skips the VPD block only
  // where it lands on the block's pointer.
  for (uint32_t w = 0; w < words; ++w) {
    if (w == kChecksumWord) w = kChecksumWord + 1;
    if (w == vpd) {
      w += kVpdWords;
      if (w >= words) break;
    }
    sum = (uint16_t)(sum + s.SrWord(w));
  }
  return (uint16_t)(0xBABA - sum);
}

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
