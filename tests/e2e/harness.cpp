/*
 * Gives each test a throwaway board directory and runs a program against it as a child process,
 * returning its output and exit code. The constructor lays out the board and working directories,
 * the child finds the board through an environment variable, and tests then read the files left
 * there. Runs on one TempBoard share its state. Software faults logged by the board fail the test
 * at destruction unless the test has claimed them first.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

TempBoard::TempBoard(const std::string &boardIni) {
  // Has to be a writable array, because mkdtemp puts the chosen name over the X characters.
  char pattern[] = "/tmp/vexa-e2e-XXXXXX";
  char *made = mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = made;
  board_ = root_ + "/board";
  work_ = root_ + "/work";
  std::filesystem::create_directories(board_);
  std::filesystem::create_directories(work_);
  WriteFile(board_ + "/board.ini", boardIni);
}

// Remembers claims by a fault's position among the fault lines, so the log may grow between calls
// but must not be reordered or cut. If a test claims the first of two faults, the destructor
// reports only the second.
std::vector<std::string> TempBoard::ClaimSoftwareFaults(const std::string &content) const {
  std::vector<std::string> faults;
  std::string events = ReadFile(BoardFile("events.log"));
  // The board's own prefix of such a line.
  const std::string marker = "software fault: ";
  size_t seen = 0;
  for (size_t at = 0; at < events.size();) {
    size_t end = events.find('\n', at);
    if (end == std::string::npos) end = events.size();
    std::string line = events.substr(at, end - at);
    if (line.compare(0, marker.size(), marker) == 0) {
      if (seen >= faultsClaimed_.size()) faultsClaimed_.push_back(false);
      if (!faultsClaimed_[seen] && line.find(content) != std::string::npos) {
        faultsClaimed_[seen] = true;
        faults.push_back(line);
      }
      ++seen;
    }
    at = end + 1;
  }
  return faults;
}

std::vector<std::string> TempBoard::TakeSoftwareFaults() const { return ClaimSoftwareFaults(""); }

TempBoard::~TempBoard() {
  for (const std::string &fault : TakeSoftwareFaults()) ADD_FAILURE() << "the board saw " << fault;
  if (getenv("VEXA_KEEP_BOARDS") == nullptr) {
    // The overload with an error code does not throw, and an exception leaving a destructor would
    // end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
}

RunResult TempBoard::Run(const std::vector<std::string> &args, const std::string &stdinText) const {
  return RunProgram(VEXA_BINARY, args, stdinText);
}

// The child changes to the working directory before execv, so a relative binary path would be
// resolved from there.
RunResult TempBoard::RunProgram(const std::string &binary, const std::vector<std::string> &args,
                                const std::string &stdinText) const {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(in[0]); close(in[1]); close(out[0]); close(out[1]); close(err[0]); close(err[1]);
    if (chdir(work_.c_str()) != 0) _exit(127);
    setenv("VEXA_BOARD", board_.c_str(), 1);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(binary.c_str()));
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and buffered output copied from
    // the test process.
    _exit(127);
  }
  // The parent must drop its copies of the write ends, or the reads below would never see end of
  // file.
  close(in[0]); close(out[1]); close(err[1]);
  // Writing to a child that has closed its stdin then returns an error instead of killing the test
  // process.
  signal(SIGPIPE, SIG_IGN);
  // Feed stdin and collect both outputs without deadlocking.
  size_t written = 0;
  if (stdinText.empty()) { close(in[1]); in[1] = -1; }
  RunResult result;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    struct pollfd fds[3];
    int n = 0;
    int outIdx = -1, errIdx = -1, inIdx = -1;
    if (outOpen) { fds[n] = {out[0], POLLIN, 0}; outIdx = n++; }
    if (errOpen) { fds[n] = {err[0], POLLIN, 0}; errIdx = n++; }
    if (in[1] >= 0) { fds[n] = {in[1], POLLOUT, 0}; inIdx = n++; }
    // The minute starts anew with each event, so it limits silence and not total run time. A child
    // killed here reports 128 + 9 = 137.
    if (poll(fds, n, 60000) <= 0) { kill(pid, SIGKILL); break; }
    char buf[65536];
    if (outIdx >= 0 && (fds[outIdx].revents & (POLLIN | POLLHUP))) {
      ssize_t r = read(out[0], buf, sizeof buf);
      if (r > 0) result.out.append(buf, r); else outOpen = false;
    }
    if (errIdx >= 0 && (fds[errIdx].revents & (POLLIN | POLLHUP))) {
      ssize_t r = read(err[0], buf, sizeof buf);
      if (r > 0) result.err.append(buf, r); else errOpen = false;
    }
    if (inIdx >= 0 && (fds[inIdx].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(in[1], stdinText.data() + written, stdinText.size() - written);
      // A write may take only part of the text; the rest goes out in later rounds.
      if (w > 0) written += w;
      if (w <= 0 || written == stdinText.size()) { close(in[1]); in[1] = -1; }
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]); close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// A file that cannot be opened raises no error; callers who need to know pass exists.
std::string ReadFile(const std::string &path, bool *exists) {
  std::ifstream f(path, std::ios::binary);
  if (exists) *exists = static_cast<bool>(f);
  if (!f) return "";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFile(const std::string &path, const std::string &content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
}

bool FileExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

int CountOf(const std::string &haystack, const std::string &needle) {
  // An empty needle would match without moving forward and loop forever. Matches do not overlap:
  // "aa" counts twice in "aaaa".
  if (needle.empty()) return 0;
  int n = 0;
  for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + needle.size())) ++n;
  return n;
}

}  // namespace e2e
