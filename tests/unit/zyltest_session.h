// The adapter test driver's session run in-process one line at a time, so
// that a test can reach the open adapter through the API between two lines;
// and every unit in every state (unit_states.h) as a family runs it with
// the driver.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "pal_board.h"
#include "platform/sim/board.h"
#include "src/zyl.h"
#include "testbed_accounting.h"
#include "tests/tools/zyltest/zyltest.h"
#include "unit_states.h"

namespace zyltest_run {

// Each line runs as the driver's loop runs it: its command found by its
// name words, the words after them its arguments. An adapter left open is
// released at the end.
class Session {
 public:
  Session() : session_(new ZyltestSession()) { session_->Out = open_memstream(&text_, &size_); }
  ~Session() {
    ZyltestReleaseAll(session_);
    fclose(session_->Out);
    free(text_);
    delete session_;
  }
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // The command's status; a line no command takes is the test's mistake.
  // A refused line's error goes to the transcript after the result lines.
  ZYL_STATUS Run(const std::string &line) {
    ZYL_STATUS status = ZyltestRunLine(session_, line.c_str());
    const std::string detail = session_->Detail;
    if (detail.rfind("unknown command", 0) == 0 || detail.rfind("usage:", 0) == 0)
      ADD_FAILURE() << "no command takes `" << line << "`";
    if (status != 0) {
      const char *text = !detail.empty() ? detail.c_str() : ZylGetStatusText(status);
      fprintf(session_->Out, "error %s %s\n", unitstates::Hex(status).c_str(), text != nullptr ? text : "(no text)");
    }
    return status;
  }
  ZYL_ADAPTER *Adapter() const { return session_->Adapter; }
  // What the lines printed so far.
  std::string Transcript() {
    fflush(session_->Out);
    return std::string(text_ != nullptr ? text_ : "", size_);
  }

 private:
  ZyltestSession *session_;
  char *text_ = nullptr;
  size_t size_ = 0;
};

// A board with the devices its board.ini lines place (on the smallest
// platform flash), the driver's session on it, and the driver's lines run
// first, each of which must succeed.
class DriverBoard {
 public:
  DriverBoard(const std::string &ini, const std::vector<std::string> &lines) {
    board_.Start(unitstates::kSmallFlash + ini);
    for (const std::string &line : lines) EXPECT_EQ(Run(line), 0u) << line;
  }
  ZYL_STATUS Run(const std::string &line) { return session_.Run(line); }
  ZYL_ADAPTER *Adapter() const { return session_.Adapter(); }
  std::string Transcript() { return session_.Transcript(); }

 private:
  paltest::Board board_;  // goes after the session
  Session session_;
};

// One device of a family and how the table drives it.
struct UnitFamily {
  std::string board;             // board.ini lines that place the device
  std::string location;          // its location for `open`
  std::vector<uint32_t> levels;  // every init-flag level the family honours
  uint32_t full;                 // the level the other states open at
  std::string loopback;          // the family's loopback line
  unitstates::Expect expect;     // what the start scripts' traffic gets through
  bool startLeavesUnitsOff;      // both units are switched on after a start too
};

// An adapter's life as the driver's lines make it: `open`, `start`,
// `stop`, `reset`, the unit switches, `send 2 60`, the family's loopback
// and `release`; the frees, which the driver has no command for, through
// the layer.
class DriverLife : public unitstates::Life {
 public:
  explicit DriverLife(const UnitFamily &f) : family_(f), driver_(f.board, {}) {}
  ZYL_ADAPTER *Adapter() const override { return driver_.Adapter(); }
  ZYL_STATUS Open(uint32_t flags) override {
    return driver_.Run("open " + family_.location + " " + unitstates::Hex(flags));
  }
  ZYL_STATUS Release() override { return driver_.Run("release"); }
  void Take(unitstates::Step step) override {
    switch (step) {
      case unitstates::Step::Start: (void)driver_.Run("start"); break;
      case unitstates::Step::Stop: (void)driver_.Run("stop"); break;
      case unitstates::Step::Reset: (void)driver_.Run("reset"); break;
      default: Life::Take(step);
    }
  }
  void Switch(const unitstates::Unit &unit) override { (void)driver_.Run(unit.name); }
  ZYL_STATUS Send() override { return driver_.Run("send 2 60"); }
  ZYL_STATUS Loopback() override { return driver_.Run(family_.loopback); }

 private:
  const UnitFamily &family_;
  DriverBoard driver_;
};

// Every unit in the states under the board, as the driver runs them: the
// open alone at every level, every state at the full one.
inline void EveryUnitInEveryState(const UnitFamily &f,
                                  const std::vector<unitstates::State> &states = unitstates::kEveryState) {
  using namespace unitstates;
  std::vector<uint32_t> openOnly;
  for (uint32_t level : f.levels)
    if (level != f.full) openOnly.push_back(level);
  EveryUnitInEveryState(openOnly, {f.full}, states,
                        Join({EachUnit(), EachUnitThenStart(), BothUnitsThenStart(),
                              f.startLeavesUnitsOff ? StartThenBothUnits() : std::vector<Script>{}}),
                        [&f] { return std::unique_ptr<Life>(new DriverLife(f)); }, f.expect);
}

}  // namespace zyltest_run
