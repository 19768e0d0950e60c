// An adapter opened with its registers reached through the PCI
// configuration window (open flag bit 0) serves every call as it does
// through its memory window, or refuses with a status that has a text: no
// call crashes, the board notes no software fault, and none answers
// success having done nothing. Every generation that takes the window runs
// the driver's commands, as scripts a program would run, at each open level
// that matters; the same script on a fresh board with bit 0 cleared gives
// the answer each line is held to.
//
// Each script runs in a child process of its own, so that a crash ends
// that run alone and is gathered, with the line it happened on and the
// sanitizer's lines, beside every other finding of the row. Each row a
// suite of its own (a typed suite named after the row), which ctest runs in
// a process of its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pal_board.h"
#include "src/efi/zylos.h"
#include "src/zyl.h"
#include "tests/tools/zyltest/zyltest.h"
#include "unit_states.h"

namespace {

using unitstates::Hex;

struct WindowRow {
  const char *key;
  const char *ids;         // the device's vendor and device
  const char *lines = "";  // further board lines
};

constexpr char kNoFlash[] = "gigabit.flash = 0\n";

// The gigabit generations that take the window: the server generations from
// the third on (the flashless ones on their one-time-programmable store
// too) and the chipset LANs of the fifth and sixth generation; and the
// 10-gigabit generations whose board model may give it.
constexpr WindowRow kWindowRows[] = {
    {"Gigabit150E", "8086 150e"},
    {"Gigabit1521", "8086 1521"},
    {"Gigabit1F40", "8086 1f40"},
    {"Gigabit1533", "8086 1533"},
    {"Gigabit1532", "8086 1532"},
    {"Gigabit1533NoFlash", "8086 1533", kNoFlash},
    {"Gigabit1532NoFlash", "8086 1532", kNoFlash},
    {"Gigabit1502", "8086 1502"},
    {"Gigabit153A", "8086 153a"},
    {"Gigabit1559", "8086 1559"},
    {"TenGig1528", "8086 1528"},
    {"TenGig1563", "8086 1563"},
};
constexpr int kWindowRowCount = (int)(sizeof kWindowRows / sizeof kWindowRows[0]);

// The window alone and beside the EEPROM, flash and hardware bits, the PHY
// reset (driver stop) bit and the PCI command bit.
const std::vector<uint32_t> kLevels = {0x00000001, 0x20000001, 0x40000001, 0x60000001, 0x80000001,
                                       0xA0000001, 0xE0000001, 0xF0000001, 0xF8000001};
constexpr uint32_t kWindow = 0x00000001;

// The scripts, "%L" the open level. A line the driver has no command for,
// starting with "@", calls the layer directly.
struct Script {
  const char *name;
  std::vector<std::string> lines;
};

const std::vector<Script> &Scripts() {
  static const std::vector<Script> scripts = {
      // What an NVM tool does: reads first, then writes, the destructive
      // ones last.
      {"nvm",
       {"open 3:0.0 %L", "mac", "pba", "phy", "link", "reg read 0x0", "reg read 0x8", "reg write 0x5400 0x12345678",
        "reg read 0x5400", "config read 3:0.0 0x10", "config read 3:0.0 0x100", "eeprom read 0 64",
        "eeprom checksum", "eeprom check", "eeprom write 0x30 0x1234 0x5678", "eeprom read 0x30 2", "eeprom check",
        "flash id", "flash read 0 64 read1.bin", "flash verify ones.bin", "otp read 0 4",
        "otp write 0x10 0x12345678", "otp read 0x10 1", "module read 0 0 64 module.bin", "sfp read 0 4",
        "bypass mode 0", "bypass watchdog", "bypass clear", "vf enable 2", "vf list", "vf enable 0",
        "@nvmid", "@mac0", "@mac1", "eeprom read 0 64", "@keepconfig", "eeprom read 0 64", "@update",
        "eeprom check", "@erase", "eeprom read 0 64", "eeprom image image.bin", "eeprom read 0 64", "flash erase",
        "flash read 0 64 read2.bin", "flash write flash.bin", "flash read 0 64 read3.bin", "flash shared flash.bin",
        "module update 0 flash.bin", "mac", "release"}},
      // An adapter's life: start, traffic, every loopback mode, stop, reset,
      // traffic after the reset, and a second open.
      {"life",
       {"open 3:0.0 %L", "start", "link", "relink 0x2F 3", "offload", "offload 0", "method tx 0", "unit tx on",
        "unit rx on", "send 2 60", "@blink", "loopback 1 2 64", "loopback 0 0 60", "loopback 2 2 64",
        "loopback 0 0 60", "loopback 3 2 64", "loopback 0 0 60", "loopback 4 1 60", "loopback 0 0 60",
        "loopback 5 1 60", "loopback 0 0 60", "loopback 6 1 60", "loopback 0 0 60", "link", "stop", "reset",
        "link", "start", "unit tx on", "unit rx on", "send 1 60", "loopback 1 2 64", "loopback 0 0 60", "stop",
        "release", "open 3:0.0 %L", "start", "send 1 60", "stop", "release"}},
      // The calls without a start: a reset, a loopback and the LEDs straight
      // after the open.
      {"bare",
       {"open 3:0.0 %L", "reset", "link", "loopback 1 2 64", "loopback 0 0 60", "relink 0x2F 3", "@blink",
        "release"}},
  };
  return scripts;
}

std::string WithLevel(const std::string &line, uint32_t level) {
  std::string text = line;
  size_t at = text.find("%L");
  if (at != std::string::npos) text.replace(at, 2, Hex(level));
  return text;
}

void WriteBytes(const std::string &name, const std::vector<uint8_t> &bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// The input files the scripts name, in the working directory.
void WriteInputs() {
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

std::string ReadFileText(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The output file a line writes, or "".
std::string OutputFile(const std::string &line) {
  if (line.rfind("flash read ", 0) != 0 && line.rfind("module read ", 0) != 0) return "";
  return line.substr(line.rfind(' ') + 1);
}

std::string Escape(const std::string &text) {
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

void Put(int fd, const std::string &record) {
  size_t done = 0;
  while (done < record.size()) {
    ssize_t n = write(fd, record.data() + done, record.size() - done);
    if (n <= 0) return;
    done += (size_t)n;
  }
}

// A line the layer runs for the driver: its answer line, as the driver
// prints it.
std::string Direct(ZyltestSession *session, const std::string &line, ZYL_STATUS *status) {
  *status = 0;
  ZYL_ADAPTER *a = session->Adapter;
  if (a == nullptr) {
    *status = 1;
    return "error no adapter is open";
  }
  std::string value;  // what a call that reads gives, after "ok"
  char got[64];
  if (line == "@blink") {
    *status = ZylBlinkLeds(a, 1, 100);
  } else if (line == "@nvmid") {  // the NVM id set, then read back
    ZylModuleNvmIdHooks *hooks = ZylModuleNvmIdHooksOf(a);
    uint32_t id = 0;
    if (hooks == nullptr || hooks->SetNvmId32 == nullptr || hooks->GetNvmId32 == nullptr) {
      value = " none";
    } else if ((*status = hooks->SetNvmId32(a, 0x80011234)) == 0 && (*status = hooks->GetNvmId32(a, &id)) == 0) {
      snprintf(got, sizeof got, " 0x%08X", id);
      value = got;
    }
  } else if (line == "@mac0" || line == "@mac1") {  // an address written into the EEPROM, then read back
    uint32_t index = line == "@mac1" ? 1 : 0;
    uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, (uint8_t)(0x55 + index)}, back[6] = {};
    if ((*status = ZylWriteMacAddressToEeprom(a, index, address)) == 0 &&
        (*status = ZylReadMacAddressFromEeprom(a, index, back)) == 0) {
      snprintf(got, sizeof got, " %02X:%02X:%02X:%02X:%02X:%02X", back[0], back[1], back[2], back[3], back[4],
               back[5]);
      value = got;
    }
  } else if (line == "@keepconfig") {  // the image written keeping the adapter's configuration
    std::vector<uint16_t> image(64);
    for (uint32_t w = 0; w < 64; ++w) image[w] = (uint16_t)(0x2200 + w);
    *status = ZylWriteEepromImageKeepConfig(a, image.data(), 64, 1, nullptr, 0, nullptr, 0);
  } else if (line == "@update") {
    *status = ZylUpdateEepromChecksum(a);
  } else if (line == "@erase") {
    *status = ZylEraseEeprom(a);
  } else {
    *status = 1;  // a line no call stands behind
    return "error unknown line " + line;
  }
  if (*status == 0) return "ok" + value;
  const char *text = ZylGetStatusText(*status);
  char head[32];
  snprintf(head, sizeof head, "error 0x%08X ", *status);
  return head + std::string(text != nullptr ? text : "(no text for this status)");
}

// The child's side: the board, the script line by line as the driver runs
// it, and after each line a record of its answer and the board's notes,
// written at once so that a crash keeps what came before it. Ends with the
// driver's own end: the release, the modules' reset hooks and what the
// layer still holds.
[[noreturn]] void RunChild(const WindowRow &row, const Script &script, uint32_t level, int records, int errors) {
  dup2(errors, 2);
  {
    paltest::Board board;
    Put(records, "D\t" + std::filesystem::current_path().string() + "\n");
    board.Start(unitstates::kSmallFlash + std::string("nic.0 = 3:0.0 ") + row.ids + "\n" + row.lines);
    if (::testing::Test::HasFatalFailure()) {
      Put(records, "X\tthe board did not start\n");
      _exit(3);
    }
    WriteInputs();
    ZyltestSession *session = (ZyltestSession *)calloc(1, sizeof(ZyltestSession));
    char *text = nullptr;
    size_t size = 0;
    ZylResourceCounts before;
    ZylGetResourceCounts(&before);
    Put(records, "F\t" + Escape(unitstates::Faults()) + "\n");
    for (const std::string &pattern : script.lines) {
      const std::string line = WithLevel(pattern, level);
      std::string answer;
      if (line[0] == '@') {
        ZYL_STATUS status = 0;
        answer = Direct(session, line, &status);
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
      Put(records, "L\t" + Escape(answer) + "\t" + Escape(unitstates::Faults()) + "\n");
    }
    if (session->Adapter != nullptr) (void)ZylReleaseAdapter(session->Adapter);
    session->Adapter = nullptr;
    ZylRunResetHooks();
    ZylResourceCounts after;
    ZylGetResourceCounts(&after);
    std::string end;
    if (after.MemoryBlocks != before.MemoryBlocks || after.DmaBuffers != before.DmaBuffers ||
        after.Mappings != before.Mappings)
      end = "outstanding after the run: " + std::to_string(after.MemoryBlocks - before.MemoryBlocks) +
            " memory blocks, " + std::to_string(after.DmaBuffers - before.DmaBuffers) + " DMA buffers, " +
            std::to_string(after.Mappings - before.Mappings) + " physical mappings";
    free(session);
    Put(records, "E\t" + Escape(end) + "\t" + Escape(unitstates::Faults()) + "\n");
  }
  Put(records, "P\t" + Escape(unitstates::Faults()) + "\n");
  _exit(0);
}

// What a run of a script gave.
struct Run {
  std::vector<std::string> answers;  // one per line that ended
  std::vector<std::string> notes;    // the board's notes during each of them
  std::string notesAround;           // the board's notes at the power-on, the end and the power-off
  bool ended = false;                // the child reached its end
  std::string end;                   // what the layer still held after the run
  std::string crash;                 // how the child ended, where it did not reach its end
};

// The sanitizer's or the runtime's own lines in the child's error output:
// what went wrong and the first frames, without the addresses.
std::string CrashLines(const std::string &errors) {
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

std::vector<std::string> Fields(const std::string &record) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    size_t tab = record.find('\t', from);
    fields.push_back(record.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

// The script at the level on a fresh board, in a child process.
Run RunScript(const WindowRow &row, const Script &script, uint32_t level) {
  char recordsName[] = "/tmp/vexa-window-records-XXXXXX";
  char errorsName[] = "/tmp/vexa-window-errors-XXXXXX";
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
  if (child == 0) RunChild(row, script, level, records, errors);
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
    if (fields[0] == "L" && fields.size() > 2) {
      run.answers.push_back(fields[1]);
      run.notes.push_back(fields[2]);
    }
    if (fields[0] == "E" && fields.size() > 2) {
      run.end = fields[1];
      run.notesAround += fields[2];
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

bool IsError(const std::string &answer) { return answer.rfind("error ", 0) == 0; }

// An error line with a text of its own: "error 0xXXXXXXXX text".
bool ErrorWithText(const std::string &answer) {
  if (!IsError(answer) || answer.size() <= 17) return false;
  const std::string text = answer.substr(17);
  return !text.empty() && text != "(no text for this status)";
}

template <int N>
struct WindowRowAt {
  static const WindowRow &Get() { return kWindowRows[N]; }
};
template <typename>
struct WindowRowTypes;
template <int... N>
struct WindowRowTypes<std::integer_sequence<int, N...>> {
  using Types = ::testing::Types<WindowRowAt<N>...>;
};
using WindowRowList = WindowRowTypes<std::make_integer_sequence<int, kWindowRowCount>>::Types;
struct WindowRowName {
  template <typename T>
  static std::string GetName(int) {
    return T::Get().key;
  }
};

template <typename T>
class WindowCalls : public ::testing::Test {};
TYPED_TEST_SUITE(WindowCalls, WindowRowList, WindowRowName);

// Every line of every script at every level: through the window it neither
// crashes nor makes the board note a fault, and it answers what the memory
// window answers at the same level, or an error line with a text. The
// memory window's own runs are held to the same: no crash, no note. The
// findings are gathered per script line, each kind with the levels that
// show it.
TYPED_TEST(WindowCalls, EveryCallAnswersAsTheMemoryWindowOrRefusesWithAText) {
  const WindowRow &row = TypeParam::Get();
  std::map<std::string, std::map<std::string, std::string>> found;  // call, kind: levels
  std::vector<std::string> order;
  auto note = [&](const std::string &call, const std::string &kind, uint32_t level) {
    if (found.find(call) == found.end()) order.push_back(call);
    found[call][kind] += " " + Hex(level);
  };
  for (const Script &script : Scripts()) {
    auto callName = [&script](size_t i) {
      return std::string(script.name) + " line " + std::to_string(i + 1) + " `" + script.lines[i] + "`";
    };
    for (uint32_t level : kLevels) {
      const Run window = RunScript(row, script, level);
      const Run memory = RunScript(row, script, level & ~kWindow);
      auto noteRun = [&](const Run &run, const std::string &through) {
        if (!run.ended) {
          const std::string where =
              run.answers.size() < script.lines.size() ? callName(run.answers.size()) : "the end of the run";
          note(where, "through " + through + " crashes: " + run.crash, level);
        }
        for (size_t i = 0; i < run.notes.size(); ++i)
          if (!run.notes[i].empty()) note(callName(i), "through " + through + " the board notes: " + run.notes[i], level);
        if (!run.notesAround.empty())
          note("the power-on, the end and the power-off", "through " + through + " the board notes: " + run.notesAround,
               level);
        if (run.ended && !run.end.empty()) note(std::string(script.name) + " end", "through " + through + ": " + run.end, level);
      };
      noteRun(window, "the window");
      noteRun(memory, "the memory window");
      for (size_t i = 0; i < window.answers.size(); ++i) {
        const std::string &at = window.answers[i];
        if (IsError(at)) {
          // A word read passes the shared code's status on as it came, with
          // or without a text, through either window alike.
          bool asMemory = i < memory.answers.size() && memory.answers[i] == at;
          if (!ErrorWithText(at) && !asMemory) note(callName(i), "answers an error without a text: " + at, level);
          continue;
        }
        if (i >= memory.answers.size()) continue;  // the memory window's run crashed before it
        const std::string &reference = memory.answers[i];
        if (IsError(reference) || at != reference)
          note(callName(i), "answers `" + at + "` where the memory window answers `" + reference + "`", level);
      }
    }
  }
  std::string findings;
  for (const std::string &call : order) {
    findings += "\n" + call + ":";
    for (const auto &[kind, levels] : found[call]) findings += "\n  " + kind + "\n    at" + levels;
  }
  EXPECT_EQ(findings, "") << row.key;
}

}  // namespace
