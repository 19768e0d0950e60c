// Table-driven runs of the adapter test driver: every file
// tests/e2e/cases/zyltest*.txt holds cases in the format described at the
// top of cases/zyltest.txt; each case runs its script on a board of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

// Turns text tables into tests: LoadCases collects the zyltest*.txt files, LoadFile splits each
// into cases, and every well-formed case becomes one run of the driver. Loading happens while
// tests are registered, before any of them runs, so a mistake in a table cannot be asserted on the
// spot. It travels instead as a Case with error set, which the Run test then fails.
struct FileCheck {
  std::string name;
  std::string bytes;
};

struct Case {
  std::string name;   // file stem / case name
  std::string where;  // file:line of the case
  std::string boardIni;
  std::vector<FileCheck> inputs, outputs;
  std::string script;
  std::string expected;
  int status = 0;
  std::string error;  // a fault of the table itself
};

// "0a 1B ..." or "0a1b..." to bytes; false for anything else.
bool HexBytes(const std::string &text, std::string *bytes) {
  // Blanks are dropped before pairing, so only the total number of digits must be even. Empty text
  // succeeds with no bytes, which describes an empty file.
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != '\t') digits += c;
  if (digits.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    if (!isxdigit((unsigned char)digits[i]) || !isxdigit((unsigned char)digits[i + 1])) return false;
    bytes->push_back((char)std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  return true;
}

// Stops at the first fault but keeps the cases read before it, so a file adds at most one fault
// entry.
void LoadFile(const std::filesystem::path &path, std::vector<Case> *cases) {
  std::ifstream in(path);
  std::string line;
  int number = 0;
  std::string stem = path.stem().string();
  auto fault = [&](const std::string &what) {
    Case c;
    c.name = stem + "_table";
    c.error = path.string() + ":" + std::to_string(number) + ": " + what;
    cases->push_back(c);
  };
  // Points into the vector, where a push_back may move the elements; it is therefore set anew
  // after each case is added.
  Case *current = nullptr;
  size_t first = cases->size();
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // An empty line of expected output has to be written as a lone "<", since blank lines are
    // skipped here.
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']' || line.size() < 3) return fault("bad case name");
      Case c;
      c.name = stem + "_" + line.substr(1, line.size() - 2);
      // Test names allow no hyphen: [bad-hex] in zyltest.txt becomes zyltest_bad_hex.
      std::replace(c.name.begin(), c.name.end(), '-', '_');
      c.where = path.filename().string() + ":" + std::to_string(number);
      cases->push_back(c);
      current = &cases->back();
      continue;
    }
    if (current == nullptr) return fault("a line before the first [name]");
    if (line.rfind("> ", 0) == 0 || line == ">") {
      current->script += line.substr(line.size() > 1 ? 2 : 1) + "\n";
    } else if (line.rfind("< ", 0) == 0 || line == "<") {
      current->expected += line.substr(line.size() > 1 ? 2 : 1) + "\n";
    } else if (line.rfind("board:", 0) == 0) {
      current->boardIni += line.substr(6) + "\n";
    } else if (line.rfind("status:", 0) == 0) {
      current->status = std::stoi(line.substr(7));
    } else if (line.rfind("file ", 0) == 0 && line.find(':') != std::string::npos) {
      std::string head = line.substr(5, line.find(':') - 5), bytes;
      if (!HexBytes(line.substr(line.find(':') + 1), &bytes)) return fault("bad hex bytes");
      // "file out.bin is: 0a" is checked after the run, "file in.bin: 0a" is written before it.
      bool after = head.size() > 3 && head.compare(head.size() - 3, 3, " is") == 0;
      std::string name = after ? head.substr(0, head.size() - 3) : head;
      (after ? current->outputs : current->inputs).push_back({name, bytes});
    } else {
      return fault("unknown line: " + line);
    }
  }
  // Counts from first, so cases of earlier files do not hide an empty one.
  if (cases->size() == first) fault("no cases");
}

std::vector<Case> LoadCases() {
  std::vector<Case> cases;
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(std::string(VEXA_SOURCE_DIR) + "/tests/e2e/cases")) {
    std::string name = entry.path().filename().string();
    if (name.rfind("zyltest", 0) == 0 && entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps the order of the tests stable.
  std::sort(files.begin(), files.end());
  for (const auto &f : files) LoadFile(f, &cases);
  return cases;
}

// GoogleTest calls this to show a parameter, giving file and line instead of raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.where; }

class ZyltestCases : public ::testing::TestWithParam<Case> {};

TEST_P(ZyltestCases, Run) {
  const Case &c = GetParam();
  ASSERT_TRUE(c.error.empty()) << c.error;
  e2e::TempBoard board(c.boardIni);
  for (const FileCheck &f : c.inputs) e2e::WriteFile(board.WorkFile(f.name), f.bytes);
  e2e::RunResult r = board.RunProgram(ZYLTEST_BINARY, {}, c.script);
  EXPECT_EQ(r.out, c.expected) << c.where;
  EXPECT_EQ(r.exitCode, c.status) << c.where;
  EXPECT_EQ(r.err, "") << c.where;
  for (const FileCheck &f : c.outputs) {
    // Tells a missing file from one that is there but empty.
    bool exists = false;
    std::string bytes = e2e::ReadFile(board.WorkFile(f.name), &exists);
    EXPECT_TRUE(exists) << c.where << ": no file " << f.name;
    EXPECT_EQ(bytes, f.bytes) << c.where << ": file " << f.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ZyltestCases, ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<Case> &param) { return param.param.name; });

}  // namespace
