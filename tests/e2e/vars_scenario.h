// Table rows for the variable and fuse commands end to end: board settings,
// files and stdin in; exit code, output, files, board events and the
// engine's file store in state.ini out.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace varse2e {

// Error report of a code as main and the commands print it.
inline std::string Error(int code) { return "\nError " + std::to_string(code) + ": "; }

constexpr const char *kSuccess = "\nVexa Operation Successful.\n";
constexpr const char *kFailed = "\nVexa Operation Failed.\n";
constexpr const char *kRules = "/home/policy/cfgmgr/cfg_rules";

inline std::map<std::string, std::string> ReadState(const e2e::TempBoard &board) {
  std::map<std::string, std::string> state;
  std::istringstream lines(e2e::ReadFile(board.BoardFile("state.ini")));
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find(" = ");
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    state[line.substr(0, eq)] = line.substr(eq + 3);
  }
  return state;
}

// The engine's file store only.
inline std::map<std::string, std::string> Store(const e2e::TempBoard &board) {
  std::map<std::string, std::string> store;
  for (const auto &[key, value] : ReadState(board))
    if (key.rfind("engine.mgmt.", 0) == 0) store[key] = value;
  return store;
}

// Bytes of a file (committed, or pending) from a byte offset, as hex; empty
// when the file or the bytes are not there.
inline std::string FileBytes(const std::map<std::string, std::string> &state, const std::string &path,
                             bool pending, size_t offset, size_t count) {
  auto it = state.find(std::string(pending ? "engine.mgmt.pending." : "engine.mgmt.file.") + path);
  if (it == state.end() || it->second.size() < 2 * (offset + count)) return "";
  return it->second.substr(2 * offset, 2 * count);
}

// What a file of the store holds after the run: pending or committed bytes
// at an offset; an empty hex means no such (pending) file.
struct StoreCheck {
  std::string path;
  bool pending;
  size_t offset;
  std::string hex;
};

struct Scenario {
  const char *name;
  std::string boardIni;
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> out;  // printed, in this order
  std::vector<std::string> notOut = {};
  std::vector<std::string> events = {};
  std::vector<std::string> noEvents = {};
  std::vector<StoreCheck> store = {};
  std::map<std::string, std::string> files = {};        // written before the run
  std::map<std::string, std::string> filesAfter = {};   // whole content after the run
  std::string stdinText = "";
};

inline void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

inline void CheckOutput(const e2e::RunResult &r, const std::vector<std::string> &out,
                        const std::vector<std::string> &notOut) {
  size_t at = 0;
  for (const std::string &text : out) {
    size_t found = r.out.find(text, at);
    EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\n--- output:\n" << r.out;
    if (found != std::string::npos) at = found + text.size();
  }
  for (const std::string &text : notOut) EXPECT_EQ(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

inline void CheckStore(const e2e::TempBoard &board, const std::vector<StoreCheck> &checks) {
  auto state = ReadState(board);
  for (const StoreCheck &c : checks) {
    if (c.hex.empty()) {
      EXPECT_EQ(state.count(std::string(c.pending ? "engine.mgmt.pending." : "engine.mgmt.file.") + c.path), 0u)
          << c.path;
      continue;
    }
    EXPECT_EQ(FileBytes(state, c.path, c.pending, c.offset, c.hex.size() / 2), c.hex)
        << c.path << (c.pending ? " pending" : " committed") << " at " << c.offset;
  }
}

inline void RunScenario(const Scenario &s) {
  e2e::TempBoard board(s.boardIni);
  for (const auto &[name, content] : s.files) e2e::WriteFile(board.WorkFile(name), content);
  e2e::RunResult r = board.Run(s.args, s.stdinText);
  EXPECT_EQ(r.exitCode, s.exitCode) << r.out << r.err;
  CheckOutput(r, s.out, s.notOut);
  std::string events = e2e::ReadFile(board.BoardFile("events.log"));
  for (const std::string &e : s.events) EXPECT_NE(events.find(e), std::string::npos) << e << "\n" << events;
  for (const std::string &e : s.noEvents) EXPECT_EQ(events.find(e), std::string::npos) << e << "\n" << events;
  EXPECT_EQ(events.find("engine violation"), std::string::npos) << events;
  CheckStore(board, s.store);
  for (const auto &[name, content] : s.filesAfter) EXPECT_EQ(e2e::ReadFile(board.WorkFile(name)), content) << name;
}

}  // namespace varse2e
