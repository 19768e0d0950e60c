// A temporary board for unit tests of the board and of code that runs on it:
// a fresh directory with the given board.ini, powered on.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"

namespace simtest {

inline std::string ReadText(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteText(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

class Board {
 public:
  Board() {
    char pattern[] = "/tmp/vexa-unit-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~Board() {
    sim::PowerOff();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string &Dir() const { return dir_; }
  std::string File(const char *name) const { return dir_ + "/" + name; }

  // Writes board.ini and powers on; false with the board's message otherwise.
  bool PowerOn(const std::string &ini, std::string *error = nullptr) {
    WriteText(File("board.ini"), ini);
    std::string e;
    bool ok = sim::PowerOn(dir_, &e);
    if (error) *error = e;
    if (ok) {
      // What the image start-up does, for code that reaches the globals.
      gST = sim::SystemTable();
      gBS = gST->BootServices;
      gRT = gST->RuntimeServices;
      gImageHandle = sim::ImageHandle();
    }
    return ok;
  }
  // Powers off and on again with the same board.ini and the saved state.
  void Cycle() {
    sim::PowerOff();
    std::string e;
    ASSERT_TRUE(sim::PowerOn(dir_, &e)) << e;
    gST = sim::SystemTable();
    gBS = gST->BootServices;
    gRT = gST->RuntimeServices;
  }

 private:
  std::string dir_;
};

}  // namespace simtest
