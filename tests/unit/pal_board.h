// Fixtures for the platform access layer's tests: a temporary simulated
// board with the layer started on it, and a bare firmware whose few services
// a test fills in to reach the layer's failure paths.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

// How often `what` occurs in text.
inline size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What the masked debug print wrote while body ran; body does not run when
// the log cannot be opened, as what it printed could not be seen.
// The log is named by the process: tests without a board of their own run
// in one directory, side by side with other shards of the suite.
inline std::string Logged(uint32_t mask, const std::function<void()> &body) {
  std::string name = "logged-" + std::to_string(getpid()) + ".log";
  ZylSetDebugMask(mask);
  [&] {
    ASSERT_EQ(ZylOpenDebugLogFile(name.c_str()), 0u);
    body();
    ZylCloseDebugLogFile();
  }();
  ZylSetDebugMask(0);
  std::string text = ReadText(name);
  remove(name.c_str());
  return text;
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
