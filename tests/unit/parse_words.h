// Runs the tool's parser on a command line and keeps the words alive for the
// pointers that the rules store in the state block.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tool/options.h"
#include "tool/state.h"

namespace parse_test {

struct Parsed {
  uint64_t result = 0;
  std::string out;
  bool accepted() const { return (result & kParseOk) != 0 && (result >> 32) != 0xFFFFFFFFu; }
  uint32_t id() const { return (uint32_t)(result >> 32); }
};

// Clears everything the rules write, as main does before it parses.
inline void ResetParserState() {
  ResetGlobalContext();
  VerboseMode = 0;
  VerboseLogFileName[0] = '\0';
  PagingRequested = 0;
  HashedDisplay = 0;
  SkipDataClear = 0;
  InstallToolParserTables();
}

class CommandLine {
 public:
  // Parses "Vexa.efi" followed by the words; stdout is captured.
  Parsed Parse(const std::vector<std::string> &words) {
    ResetParserState();
    storage_.clear();
    argv_.clear();
    storage_.push_back("Vexa.efi");
    for (const std::string &w : words) storage_.push_back(w);
    for (std::string &s : storage_) argv_.push_back(s.data());
    Parsed p;
    testing::internal::CaptureStdout();
    p.result = ParseToolCommandLine((uint32_t)argv_.size(), argv_.data());
    p.out = testing::internal::GetCapturedStdout();
    return p;
  }

 private:
  std::deque<std::string> storage_;
  std::vector<char *> argv_;
};

}  // namespace parse_test
