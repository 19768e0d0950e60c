// Flash commands end to end: a temporary board with the shipped parts list
// in the working directory, its flash.bin, and the SPI counts that the
// board logs for each run.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace spie2e {

// A 1 MiB flash keeps the runs short. Its default layout: descriptor
// 0x0-0xFFF, GbE 0x1000-0x2FFF, PDR 0x3000-0x7FFF, engine 0x8000-0x6FFFF,
// BIOS 0x70000-0xFFFFF.
constexpr const char *kSmallBoard = "flash.size = 0x100000\nflash.jedec_id = 0x5A4014\n";
constexpr uint32_t kFlashSize = 0x100000;
constexpr uint32_t kEngineBase = 0x8000;
constexpr uint32_t kPdrBase = 0x3000;
constexpr uint32_t kBiosBase = 0x70000;

constexpr const char *kSuccess = "\nVexa Operation Successful.\n";
constexpr const char *kFailed = "\nVexa Operation Failed.\n";
constexpr const char *kIdentical = "\nRESULT: The data is identical.\n";

inline std::string Error(int code) { return "\nError " + std::to_string(code) + ": "; }

using Counts = std::map<std::string, uint64_t>;

class Board : public e2e::TempBoard {
 public:
  explicit Board(const std::string &ini = kSmallBoard, bool withParts = true) : e2e::TempBoard(ini) {
    if (withParts)
      e2e::WriteFile(WorkFile("fparts.txt"), e2e::ReadFile(std::string(VEXA_SOURCE_DIR) + "/data/fparts.txt"));
    // Any run powers the board on, which creates flash.bin.
    Run({"-?"});
  }
  std::string Flash() const { return e2e::ReadFile(BoardFile("flash.bin")); }
  void SetFlash(const std::string &image) const { e2e::WriteFile(BoardFile("flash.bin"), image); }
  void SetIni(const std::string &ini) const { e2e::WriteFile(BoardFile("board.ini"), ini); }
  std::string Events() const { return e2e::ReadFile(BoardFile("events.log")); }

  // The SPI counts of the last run that ran cycles.
  Counts LastCounts() const {
    std::string events = Events();
    size_t at = events.rfind("spi cycles ");
    Counts counts;
    if (at == std::string::npos) return counts;
    std::istringstream line(events.substr(at + 11, events.find('\n', at) - at - 11));
    std::string field;
    while (line >> field) {
      size_t eq = field.find('=');
      if (eq != std::string::npos) counts[field.substr(0, eq)] = std::stoull(field.substr(eq + 1));
    }
    return counts;
  }

  // Writes an image file into the working directory.
  void PutFile(const std::string &name, const std::string &content) const { e2e::WriteFile(WorkFile(name), content); }
};

// Copy of an image with one byte changed in each of the given 4 KiB blocks.
inline std::string ChangeBlocks(std::string image, const std::vector<uint32_t> &blocks, uint8_t mask = 0x24) {
  for (uint32_t b : blocks) image[b * 4096 + 100] = (char)(image[b * 4096 + 100] ^ mask);
  return image;
}

inline std::string Fill(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 7;
  for (size_t i = 0; i < n; i++) {
    x = x * 1664525u + 1013904223u;
    s[i] = (char)(x >> 24);
  }
  return s;
}

}  // namespace spie2e
