// Table rows for the engine commands end to end: board settings, files in
// the working directory, command line and stdin in; exit code, output and
// board events out.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace enginee2e {

struct Scenario {
  const char *name;
  std::string boardIni;
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> out;          // printed, in this order
  std::vector<std::string> events = {};  // in events.log
  std::vector<std::string> noEvents = {};
  std::map<std::string, std::string> files = {};
  std::string stdinText = "";
  std::vector<std::string> notOut = {};
};

inline void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

// Error report of a code as main and the commands print it.
inline std::string Error(int code) { return "\nError " + std::to_string(code) + ": "; }

constexpr const char *kSuccess = "\nVexa Operation Successful.\n";
constexpr const char *kFailed = "\nVexa Operation Failed.\n";

inline void RunScenario(const Scenario &s) {
  e2e::TempBoard board(s.boardIni);
  for (const auto &[name, content] : s.files) e2e::WriteFile(board.WorkFile(name), content);
  e2e::RunResult r = board.Run(s.args, s.stdinText);
  EXPECT_EQ(r.exitCode, s.exitCode) << r.out << r.err;
  size_t at = 0;
  for (const std::string &text : s.out) {
    size_t found = r.out.find(text, at);
    EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\n--- output:\n" << r.out;
    if (found != std::string::npos) at = found + text.size();
  }
  for (const std::string &text : s.notOut) EXPECT_EQ(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  std::string events = e2e::ReadFile(board.BoardFile("events.log"));
  for (const std::string &e : s.events) EXPECT_NE(events.find(e), std::string::npos) << e << "\n" << events;
  for (const std::string &e : s.noEvents) EXPECT_EQ(events.find(e), std::string::npos) << e << "\n" << events;
  EXPECT_EQ(events.find("engine violation"), std::string::npos) << events;
}

}  // namespace enginee2e
