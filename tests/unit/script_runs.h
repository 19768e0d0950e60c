// The adapter test driver's scripts, each run in a child process of its own
// on a fresh board, so that a crash ends that run alone and is gathered,
// with the line it happened on and the sanitizer's lines, beside every
// other finding of a table. After each line the run keeps its answer, the
// software faults the board noted, and the memory and I/O ports the layer
// reached below every function's BARs; at the end, what the layer still
// holds. The cross-family tables that hold each line to another run's
// answer run their scripts here.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "low_memory.h"
#include "pal_board.h"
#include "platform/sim/nic/model.h"
#include "src/efi/zylos.h"
#include "src/zyl.h"
#include "testbed_accounting.h"
#include "tests/tools/zyltest/zyltest.h"
#include "unit_states.h"

namespace scriptruns {

inline void WriteBytes(const std::string &name, const std::vector<uint8_t> &bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// The input files the scripts name, in the working directory: image.bin
// (64 EEPROM words), ones.bin (64 bytes of 0xFF), flash.bin (4 KB).
inline void WriteInputs() {
  std::vector<uint8_t> image;
  for (uint32_t word = 0; word < 64; ++word) {
    image.push_back((uint8_t)word);
    image.push_back(0x11);
  }
  WriteBytes("image.bin", image);
  WriteBytes("ones.bin", std::vector<uint8_t>(64, 0xFF));
  std::vector<uint8_t> flash(4096);
  for (size_t i = 0; i < flash.size(); ++i) flash[i] = (uint8_t)(i * 7 + 3);
  WriteBytes("flash.bin", flash);
}

inline std::string ReadFileText(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The output file a line writes, or "".
inline std::string OutputFile(const std::string &line) {
  if (line.rfind("flash read ", 0) != 0 && line.rfind("module read ", 0) != 0) return "";
  return line.substr(line.rfind(' ') + 1);
}

inline std::string Escape(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += ' ';
    else
      out += c;
  }
  return out;
}

inline void Put(int fd, const std::string &record) {
  size_t done = 0;
  while (done < record.size()) {
    ssize_t n = write(fd, record.data() + done, record.size() - done);
    if (n <= 0) return;
    done += (size_t)n;
  }
}

// A line the layer runs for the driver, which has no command for it
// (starting with "@"): its answer line, as the driver prints it.
inline std::string Direct(ZyltestSession *session, const std::string &line) {
  ZYL_STATUS status = 0;
  ZYL_ADAPTER *a = session->Adapter;
  if (a == nullptr) return "error no adapter is open";
  std::string value;  // what a call that reads gives, after "ok"
  char got[64];
  if (line == "@blink") {
    status = ZylBlinkLeds(a, 1, 100);
  } else if (line == "@nvmid") {  // the NVM id set, then read back
    ZylModuleNvmIdHooks *hooks = ZylModuleNvmIdHooksOf(a);
    uint32_t id = 0;
    if (hooks == nullptr || hooks->SetNvmId32 == nullptr || hooks->GetNvmId32 == nullptr) {
      value = " none";
    } else if ((status = hooks->SetNvmId32(a, 0x80011234)) == 0 && (status = hooks->GetNvmId32(a, &id)) == 0) {
      snprintf(got, sizeof got, " 0x%08X", id);
      value = got;
    }
  } else if (line == "@mac0" || line == "@mac1") {  // an address written into the EEPROM, then read back
    uint32_t index = line == "@mac1" ? 1 : 0;
    uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, (uint8_t)(0x55 + index)}, back[6] = {};
    if ((status = ZylWriteMacAddressToEeprom(a, index, address)) == 0 &&
        (status = ZylReadMacAddressFromEeprom(a, index, back)) == 0) {
      snprintf(got, sizeof got, " %02X:%02X:%02X:%02X:%02X:%02X", back[0], back[1], back[2], back[3], back[4],
               back[5]);
      value = got;
    }
  } else if (line == "@keepconfig") {  // the image written keeping the adapter's configuration
    std::vector<uint16_t> image(64);
    for (uint32_t w = 0; w < 64; ++w) image[w] = (uint16_t)(0x2200 + w);
    status = ZylWriteEepromImageKeepConfig(a, image.data(), 64, 1, nullptr, 0, nullptr, 0);
  } else if (line == "@update") {
    status = ZylUpdateEepromChecksum(a);
  } else if (line == "@erase") {
    status = ZylEraseEeprom(a);
  } else {
    return "error unknown line " + line;  // a line no call stands behind
  }
  if (status == 0) return "ok" + value;
  const char *text = ZylGetStatusText(status);
  char head[32];
  snprintf(head, sizeof head, "error 0x%08X ", status);
  return head + std::string(text != nullptr ? text : "(no text for this status)");
}

// What the layer reached below the BARs, each kind with its lowest and
// highest address: "" for nothing.
inline std::string LowAccesses(const std::vector<lowmemory::BusReach> &reached) {
  static const char *const kNames[] = {"memory reads", "memory writes", "port reads", "port writes"};
  std::string text;
  for (size_t kind = 0; kind < reached.size() && kind < 4; ++kind) {
    const lowmemory::BusReach &r = reached[kind];
    if (r.count == 0) continue;
    char line[128];
    snprintf(line, sizeof line, "%s%s 0x%llX-0x%llX", text.empty() ? "" : "; ", kNames[kind],
             (unsigned long long)r.low, (unsigned long long)r.high);
    text += line;
  }
  return text;
}

// A run that takes longer is ended (SIGALRM) and gathered as a crash.
constexpr unsigned kChildSeconds = 300;

// The child's side: the board with the function lines of ini, the script
// line by line as the driver runs it, and after each line a record of its
// answer, the board's notes and what was reached below the BARs, written at
// once so that a crash keeps what came before it. Ends with the driver's
// own end: the release, the modules' reset hooks and what the layer still
// holds.
[[noreturn]] inline void RunChild(const std::string &ini, const std::vector<std::string> &lines, int records,
                                  int errors) {
  dup2(errors, 2);
  alarm(kChildSeconds);  // a hang ends the run, as a crash does
  {
    paltest::Board board;
    Put(records, "D\t" + std::filesystem::current_path().string() + "\n");
    board.Start(unitstates::kSmallFlash + ini);
    if (::testing::Test::HasFatalFailure()) {
      Put(records, "X\tthe board did not start\n");
      _exit(3);
    }
    lowmemory::BusRecorder below(sim::nic::kFunctionMemoryBase, sim::nic::kFunctionIoBase);
    WriteInputs();
    ZyltestSession *session = (ZyltestSession *)calloc(1, sizeof(ZyltestSession));
    char *text = nullptr;
    size_t size = 0;
    const testbed::Outstanding before = testbed::Outstanding::Now();
    Put(records, "F\t" + Escape(unitstates::Faults()) + "\n");
    for (const std::string &line : lines) {
      std::string answer;
      if (line[0] == '@') {
        answer = Direct(session, line);
      } else {
        session->Out = open_memstream(&text, &size);
        session->Detail[0] = '\0';
        ZYL_STATUS status = ZyltestRunLine(session, line.c_str());
        if (status != 0) {
          const char *word = session->Detail[0] != '\0' ? session->Detail : ZylGetStatusText(status);
          fprintf(session->Out, "error 0x%08X %s\n", status, word != nullptr ? word : "(no text for this status)");
        }
        fclose(session->Out);
        answer.assign(text, size);
        free(text);
        text = nullptr;
        while (!answer.empty() && answer.back() == '\n') answer.pop_back();
        const std::string file = OutputFile(line);
        if (status == 0 && !file.empty()) {
          const std::string bytes = ReadFileText(file);
          std::string shown = " [" + file + ":";
          char hex[4];
          for (unsigned char c : bytes) {
            snprintf(hex, sizeof hex, " %02X", c);
            shown += hex;
          }
          answer += shown + "]";
        }
      }
      Put(records, "L\t" + Escape(answer) + "\t" + Escape(unitstates::Faults()) + "\t" +
                       LowAccesses(lowmemory::TakeBusReached()) + "\n");
    }
    ZyltestReleaseAll(session);  // every place's handle, as the driver's end does
    ZylRunResetHooks();
    // The layer's counts, and what the firmware gave: a DMA buffer the
    // layer counts as freed may still hold its pages.
    const std::string end = testbed::LeakReport(before, testbed::Outstanding::Now());
    free(session);
    Put(records, "E\t" + Escape(end) + "\t" + Escape(unitstates::Faults()) + "\t" +
                     LowAccesses(lowmemory::TakeBusReached()) + "\n");
  }
  Put(records, "P\t" + Escape(unitstates::Faults()) + "\n");
  _exit(0);
}

// What a run of a script gave.
struct Run {
  std::vector<std::string> answers;  // one per line that ended
  std::vector<std::string> notes;    // the board's notes during each of them
  std::vector<std::string> low;      // what each reached below the BARs
  std::string notesAround;           // the board's notes at the power-on, the end and the power-off
  std::string lowAtEnd;              // what the release and the reset hooks reached below the BARs
  bool ended = false;                // the child reached its end
  std::string end;                   // what the layer still held after the run
  std::string crash;                 // how the child ended, where it did not reach its end
};

// The sanitizer's or the runtime's own lines in the child's error output:
// what went wrong and the first frames, without the addresses.
inline std::string CrashLines(const std::string &errors) {
  std::istringstream in(errors);
  std::vector<std::string> kept;
  int frames = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("ERROR: ") != std::string::npos || line.find("runtime error:") != std::string::npos ||
        line.find("SUMMARY: ") != std::string::npos) {
      size_t pc = line.find(" (pc ");
      if (pc != std::string::npos) line = line.substr(0, pc);
      // The process id, which differs from run to run.
      if (line.rfind("==", 0) == 0 && line.find("==", 2) != std::string::npos) line = line.substr(line.find("==", 2) + 2);
      kept.push_back(line);
    } else if (frames < 5 && line.find("    #") == 0) {
      size_t in = line.find(" in ");
      if (in != std::string::npos) {
        kept.push_back("    " + line.substr(4, line.find(' ', 4) - 4) + line.substr(in));
        ++frames;
      }
    }
  }
  std::string text;
  for (const std::string &line : kept) text += "\n      " + line;
  return text;
}

inline std::vector<std::string> Fields(const std::string &record) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    size_t tab = record.find('\t', from);
    fields.push_back(record.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

// The script on a fresh board with the function lines of ini ("nic.0 =
// ..." and further keys), in a child process.
inline Run RunScript(const std::string &ini, const std::vector<std::string> &lines) {
  char recordsName[] = "/tmp/vexa-script-records-XXXXXX";
  char errorsName[] = "/tmp/vexa-script-errors-XXXXXX";
  int records = mkstemp(recordsName);
  int errors = mkstemp(errorsName);
  Run run;
  if (records < 0 || errors < 0) {
    run.crash = "no temporary file";
    return run;
  }
  fflush(stdout);
  fflush(stderr);
  pid_t child = fork();
  if (child == 0) RunChild(ini, lines, records, errors);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) status = -1;
  close(records);
  close(errors);
  std::istringstream in(ReadFileText(recordsName));
  std::string dir;
  for (std::string record; std::getline(in, record);) {
    std::vector<std::string> fields = Fields(record);
    if (fields[0] == "D" && fields.size() > 1) dir = fields[1];
    if (fields[0] == "F" && fields.size() > 1) run.notesAround += fields[1];
    if (fields[0] == "X") run.crash = fields[1];
    if (fields[0] == "L" && fields.size() > 3) {
      run.answers.push_back(fields[1]);
      run.notes.push_back(fields[2]);
      run.low.push_back(fields[3]);
    }
    if (fields[0] == "E" && fields.size() > 3) {
      run.end = fields[1];
      run.notesAround += fields[2];
      run.lowAtEnd = fields[3];
    }
    if (fields[0] == "P" && fields.size() > 1) {
      run.notesAround += fields[1];
      run.ended = true;
    }
  }
  if (!run.ended || status != 0) {
    char how[64];
    if (status == -1)
      snprintf(how, sizeof how, "no child");
    else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
      snprintf(how, sizeof how, "still running after %u s", kChildSeconds);
    else if (WIFSIGNALED(status))
      snprintf(how, sizeof how, "killed by signal %d", WTERMSIG(status));
    else
      snprintf(how, sizeof how, "exit %d", WEXITSTATUS(status));
    run.ended = false;
    run.crash += how + CrashLines(ReadFileText(errorsName));
  }
  remove(recordsName);
  remove(errorsName);
  // A child that crashed leaves its board's directory behind.
  std::error_code ec;
  if (!dir.empty() && dir.rfind("/tmp/", 0) == 0) std::filesystem::remove_all(dir, ec);
  return run;
}

inline bool IsError(const std::string &answer) { return answer.rfind("error ", 0) == 0; }

// An error line with a text of its own: "error 0xXXXXXXXX text".
inline bool ErrorWithText(const std::string &answer) {
  if (!IsError(answer) || answer.size() <= 17) return false;
  const std::string text = answer.substr(17);
  return !text.empty() && text != "(no text for this status)";
}

// Findings gathered per place (a script line), each kind with the cases
// that show it, in the order the places were first met.
class Findings {
 public:
  void Note(const std::string &place, const std::string &kind, const std::string &where) {
    if (found_.find(place) == found_.end()) order_.push_back(place);
    std::string &cases = found_[place][kind];
    cases += (cases.empty() ? "" : ", ") + where;
  }
  std::string Text() const {
    std::string text;
    for (const std::string &place : order_) {
      text += "\n" + place + ":";
      for (const auto &[kind, cases] : found_.at(place)) text += "\n  " + kind + "\n    at " + cases;
    }
    return text;
  }

 private:
  std::map<std::string, std::map<std::string, std::string>> found_;  // place, kind: cases
  std::vector<std::string> order_;
};

// The notes of one run that are findings whatever it answered: a crash,
// a software fault the board noted, what it reached below the BARs and what
// the layer still held at its end. place(i) names line i of the script,
// place(lines) the run's end; through starts each kind, where names the
// case.
inline void NoteRun(Findings &found, const Run &run, size_t lines, const std::function<std::string(size_t)> &place,
                    const std::string &through, const std::string &where) {
  if (!run.ended) found.Note(place(std::min(run.answers.size(), lines)), through + "crashes: " + run.crash, where);
  for (size_t i = 0; i < run.notes.size(); ++i)
    if (!run.notes[i].empty()) found.Note(place(i), through + "the board notes: " + run.notes[i], where);
  for (size_t i = 0; i < run.low.size(); ++i)
    if (!run.low[i].empty()) found.Note(place(i), through + "reaches below the BARs: " + run.low[i], where);
  if (!run.lowAtEnd.empty()) found.Note(place(lines), through + "reaches below the BARs: " + run.lowAtEnd, where);
  if (!run.notesAround.empty())
    found.Note("the power-on, the end and the power-off", through + "the board notes: " + run.notesAround, where);
  if (run.ended && !run.end.empty()) found.Note(place(lines), through + run.end, where);
}

// The BAR registers of function (a location) that hold an address on the
// board of ini, by their configuration offset (the upper half of a 64-bit
// one left out); a read that does not answer goes to problem.
inline std::vector<uint32_t> AssignedBars(const std::string &ini, const std::string &function, std::string *problem) {
  std::vector<std::string> reads;
  for (uint32_t offset = 0x10; offset <= 0x24; offset += 4)
    reads.push_back("config read " + function + " " + unitstates::Hex(offset));
  const Run run = RunScript(ini, reads);
  std::vector<uint32_t> bars;
  bool upperHalf = false;
  for (size_t i = 0; i < reads.size(); ++i) {
    const uint32_t offset = 0x10 + 4 * (uint32_t)i;
    if (i >= run.answers.size() || run.answers[i].rfind("ok 0x", 0) != 0) {
      *problem += "\n" + reads[i] + " answers `" + (i < run.answers.size() ? run.answers[i] : "nothing") + "`";
      continue;
    }
    const uint32_t value = (uint32_t)strtoul(run.answers[i].c_str() + 3, nullptr, 16);
    if (upperHalf) {
      upperHalf = false;
      continue;
    }
    if (value == 0) continue;
    bars.push_back(offset);
    upperHalf = (value & 1) == 0 && ((value >> 1) & 3) == 2;
  }
  return bars;
}

// Each row of a table a type, so that a typed suite makes each row a suite
// of its own, named by the row's key (ctest runs each in a process of its
// own: a sanitizer report ends that row alone).
template <auto &Table, int N>
struct TableRow {
  static const auto &Get() { return Table[N]; }
};
template <auto &Table, int... N>
::testing::Types<TableRow<Table, N>...> TableRowTypes(std::integer_sequence<int, N...>);
template <auto &Table>
using TableRows = decltype(TableRowTypes<Table>(std::make_integer_sequence<int, (int)std::size(Table)>{}));
struct TableRowKey {
  template <typename T>
  static std::string GetName(int) {
    return T::Get().key;
  }
};

}  // namespace scriptruns
