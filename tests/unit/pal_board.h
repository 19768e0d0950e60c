// Fixtures for the platform access layer's tests: a temporary simulated
// board with the layer started on it, and a bare firmware whose few services
// a test fills in to reach the layer's failure paths.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "src/efi/zylos.h"

namespace paltest {

inline std::string ReadText(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A powered-on board held in memory; the test's working directory moves to a
// temporary directory (the debug log lands in the current directory).
class Board {
 public:
  Board() {
    char pattern[] = "/tmp/vexa-pal-XXXXXX";
    dir_ = mkdtemp(pattern);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  ~Board() {
    ZylReleaseOsLayer();
    sim::PowerOff();
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string File(const char *name) const { return dir_ + "/" + name; }

  // Powers the board on with this board.ini.
  void PowerOn(const std::string &ini = "") {
    memory_.ini = ini;
    std::string error;
    ASSERT_TRUE(sim::PowerOn(&memory_, &error)) << error;
    gST = sim::SystemTable();
    gBS = gST->BootServices;
    gRT = gST->RuntimeServices;
    gImageHandle = sim::ImageHandle();
  }
  // Powers on and starts the layer.
  void Start(const std::string &ini = "") {
    PowerOn(ini);
    ASSERT_EQ(ZylInitializeOsLayer(gImageHandle, gST), 0u);
  }

 private:
  std::string dir_;
  std::filesystem::path old_;
  sim::MemoryBoard memory_;
};

// Writes bytes into the board's physical memory.
inline void PokeBytes(uint64_t address, const void *data, size_t length) {
  const uint8_t *p = (const uint8_t *)data;
  for (size_t i = 0; i < length; ++i) PhysWrite8(address + i, p[i]);
}

}  // namespace paltest
