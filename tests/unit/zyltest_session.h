// The adapter test driver's session run in-process one line at a time, so
// that a test can reach the open adapter through the API between two lines;
// and the table of every unit in every state that a family runs under the
// board with it.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "pal_board.h"
#include "platform/sim/board.h"
#include "src/zyl.h"
#include "testbed_accounting.h"
#include "tests/tools/zyltest/zyltest.h"

namespace zyltest_run {

// Each line runs as the driver's loop runs it: its command found by its
// name words, the words after them its arguments. An adapter left open is
// released at the end.
class Session {
 public:
  Session() : session_(new ZyltestSession()) { session_->Out = open_memstream(&text_, &size_); }
  ~Session() {
    if (session_->Adapter != nullptr) (void)ZylReleaseAdapter(session_->Adapter);
    fclose(session_->Out);
    free(text_);
    delete session_;
  }
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // The command's status; a line no command takes is the test's mistake.
  ZYL_STATUS Run(const std::string &line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    for (uint32_t i = 0; i < ZyltestCommandCount; ++i) {
      const ZyltestCommand &c = ZyltestCommands[i];
      std::istringstream name(c.Name);
      size_t taken = 0;
      bool match = true;
      for (std::string w; match && name >> w; ++taken) match = taken < words.size() && words[taken] == w;
      if (!match) continue;
      std::vector<char *> args;
      for (size_t k = taken; k < words.size(); ++k) args.push_back(words[k].data());
      if (args.size() < c.MinArgs || (c.MaxArgs != kZyltestAnyCount && args.size() > c.MaxArgs)) break;
      if (c.NeedsAdapter && session_->Adapter == nullptr) return ZylStatusAdapterHandleInvalid();
      ZyltestArgs a = {(uint32_t)args.size(), args.data()};
      return c.Run(session_, &a);
    }
    ADD_FAILURE() << "no command takes `" << line << "`";
    return kZylInvalidParameter;
  }
  ZYL_ADAPTER *Adapter() const { return session_->Adapter; }

 private:
  ZyltestSession *session_;
  char *text_ = nullptr;
  size_t size_ = 0;
};

// One device of a family and how the table drives it.
struct UnitFamily {
  std::string board;             // board.ini lines that place the device
  std::string location;          // its location for `open`
  std::vector<uint32_t> levels;  // every init-flag level the family honours
  uint32_t full;                 // the level the other states open at
  std::string loopback;          // the family's loopback line
};

// The states a unit is switched in, each from a fresh board: driver lines,
// and the frees the driver has no command for ("free tx", "free rx",
// "free both", through the API).
inline std::vector<std::vector<std::string>> UnitStates(const UnitFamily &f) {
  auto open = [&f](uint32_t flags) {
    char line[64];
    snprintf(line, sizeof line, "open %s 0x%08X", f.location.c_str(), flags);
    return std::string(line);
  };
  std::vector<std::vector<std::string>> states;
  for (uint32_t level : f.levels) states.push_back({open(level)});
  const std::string full = open(f.full);
  states.insert(states.end(), {{full, "start"},
                               {full, "start", "stop"},
                               {full, "start", "reset"},
                               {full, "reset"},
                               {full, "start", "free tx"},
                               {full, "start", "free rx"},
                               {full, "start", "free both"},
                               {full, "free tx"},
                               {full, "free rx"},
                               {full, "free both"},
                               {full, "start", "release", open(0)},
                               {full, "start", "release", full}});
  return states;
}

// Every unit in every state under the board: each unit switch in each
// state, then `send` and the family's loopback as the driver runs them,
// then `release`. Whatever each line answers, the board notes nothing and
// nothing is left with the layer; the sanitizers the tests run under see
// every step.
inline void EveryUnitInEveryState(const UnitFamily &f) {
  for (const std::vector<std::string> &state : UnitStates(f))
    for (const char *unit : {"unit rx on", "unit tx on", "unit rx off", "unit tx off"}) {
      std::string name;
      for (const std::string &step : state) name += step + ", ";
      SCOPED_TRACE(name + unit);
      testbed::NoLeaks leaks;
      ZylRunResetHooks();
      paltest::Board board;
      // The platform flash at its smallest: no case reads it.
      board.Start("flash.size = 0x80000\n" + f.board);
      {
        Session session;
        std::vector<std::string> lines = state;
        lines.insert(lines.end(), {unit, "send 2 60", f.loopback, "release"});
        for (const std::string &line : lines) {
          if (line.rfind("free ", 0) == 0) {
            if (line != "free rx") (void)ZylFreeTransmitResources(session.Adapter());
            if (line != "free tx") (void)ZylFreeReceiveResources(session.Adapter());
          } else {
            (void)session.Run(line);
          }
          for (const std::string &fault : sim::TakeSoftwareFaults())
            ADD_FAILURE() << "at `" << line << "` the board saw " << fault;
        }
      }
    }
}

}  // namespace zyltest_run
