// End-to-end harness: runs the real vexa binary (or another image of the
// board) on a temporary board.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct RunResult {
  int exitCode = -1;
  std::string out;  // what the tool printed on stdout
  std::string err;  // what the board printed on stderr
};

// A temporary board directory (VEXA_BOARD) and a working directory for the
// tool (where error.log, dumps and part lists land). Both are removed when
// the fixture goes away, unless VEXA_KEEP_BOARDS is set.
class TempBoard {
 public:
  explicit TempBoard(const std::string &boardIni = "");
  ~TempBoard();
  TempBoard(const TempBoard &) = delete;
  TempBoard &operator=(const TempBoard &) = delete;

  const std::string &BoardDir() const { return board_; }
  const std::string &WorkDir() const { return work_; }
  // Files in the board directory (board.ini, flash.bin, state.ini, events.log).
  std::string BoardFile(const std::string &name) const { return board_ + "/" + name; }
  // Files in the working directory.
  std::string WorkFile(const std::string &name) const { return work_ + "/" + name; }

  // Runs vexa with the arguments (argument 0 is added) and stdin text.
  RunResult Run(const std::vector<std::string> &args, const std::string &stdinText = "") const;
  // The same for another image of the board (the adapter test driver).
  RunResult RunProgram(const std::string &binary, const std::vector<std::string> &args,
                       const std::string &stdinText = "") const;

  // The software faults (DMA memory given back under an enabled unit, a
  // register access past its set) that events.log gained since the last
  // call. The board fails its test at the end on any left unclaimed.
  std::vector<std::string> TakeSoftwareFaults() const;
  // Only the unclaimed ones that contain content; the rest stay unclaimed,
  // so a test claims just the line it expects.
  std::vector<std::string> ClaimSoftwareFaults(const std::string &content) const;

 private:
  std::string root_, board_, work_;
  mutable std::vector<bool> faultsClaimed_;
};

std::string ReadFile(const std::string &path, bool *exists = nullptr);
void WriteFile(const std::string &path, const std::string &content);
bool FileExists(const std::string &path);
// Number of occurrences of needle in haystack.
int CountOf(const std::string &haystack, const std::string &needle);

}  // namespace e2e
