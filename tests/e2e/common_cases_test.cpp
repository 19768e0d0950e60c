// The end-to-end cases that the host build shares with the boot test of
// Vexa.efi in QEMU (tests/uefi/run.py): one table, cases/common.txt, whose
// format is described at its top. Each case runs on a temporary board.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

// One expectation of a case, checked after the run. kind picks the comparison and value is already
// decoded; for same-as-output the value is not used.
struct Check {
  std::string kind;  // has, lacks, output, is, same-as-output
  std::string file;  // empty for the console output
  std::string value;
};

struct Case {
  std::string name;
  std::string only;
  std::string boardIni;
  std::string args;
  // -1 marks a case without a status line; LoadCases turns it into a table error.
  int status = -1;
  std::vector<Check> checks;
  std::string error;  // a fault of the table itself
};

std::string Trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Trims first and removes the quotes afterwards, so a quoted value can keep blanks at its ends. An
// escape other than n, r or t gives the character itself, which is how a quote or a backslash is
// written. A backslash at the very end stays as it is.
std::string Decode(std::string v) {
  v = Trim(v);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '\\' && i + 1 < v.size()) {
      c = v[++i];
      if (c == 'n') c = '\n';
      else if (c == 'r') c = '\r';
      else if (c == 't') c = '\t';
    }
    out += c;
  }
  return out;
}

// The words of a command line as the UEFI shell splits it.
std::vector<std::string> SplitArgs(const std::string &line) {
  // The line -D "a b" ^"x gives the three words -D, a b and "x. A pair of quotes with nothing
  // between them still gives an empty word.
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < line.size(); ++i) {
      char c = line[i];
      // The caret takes the next character literally, inside quotes too; a caret that ends the
      // line is dropped.
      if (c == '^') {
        if (i + 1 < line.size()) word += line[++i];
      } else if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && (c == ' ' || c == '\t')) {
        break;
      } else {
        word += c;
      }
    }
    words.push_back(word);
  }
  return words;
}

// Reads the table while the tests are being registered, when no assertion can report a fault. A
// fault therefore becomes a case of its own whose error text fails the test. Syntax faults end the
// reading at once and return before the filter for host cases.
std::vector<Case> LoadCases() {
  const std::string path = std::string(VEXA_SOURCE_DIR) + "/tests/e2e/cases/common.txt";
  std::ifstream in(path);
  std::vector<Case> cases;
  if (!in) {
    cases.push_back(Case{.name = "CasesFile", .error = "cannot read " + path});
    return cases;
  }
  std::string line;
  int number = 0;
  auto fail = [&](const std::string &what) {
    cases.push_back(Case{.name = "CasesFile", .error = path + ":" + std::to_string(number) + ": " + what});
  };
  while (std::getline(in, line)) {
    ++number;
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    if (t[0] == '[') {
      if (t.back() != ']') {
        fail("bad case name");
        return cases;
      }
      Case c;
      c.name = t.substr(1, t.size() - 2);
      cases.push_back(c);
      continue;
    }
    // The first colon splits the line, so values may hold colons themselves.
    size_t colon = line.find(':');
    if (cases.empty() || colon == std::string::npos) {
      fail("expected [name] or key: value");
        return cases;
      }
    Case &c = cases.back();
    std::string key = Trim(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    std::istringstream keyWords(key);
    std::vector<std::string> k;
    for (std::string w; keyWords >> w;) k.push_back(w);
    if (key == "only") {
      c.only = Trim(value);
    } else if (key == "board") {
      // Board lines add up in the order of the table, whereas a repeated only, args or status
      // replaces the earlier one.
      c.boardIni += Trim(value) + "\n";
    } else if (key == "args") {
      c.args = Trim(value);
    } else if (key == "status") {
      c.status = std::stoi(Trim(value));
    } else if (key == "has" || key == "lacks" || key == "output") {
      c.checks.push_back({key, "", Decode(value)});
    } else if (k.size() == 3 && k[0] == "file" && (k[2] == "is" || k[2] == "has" || k[2] == "same-as-output")) {
      // The key has three words, as in "file out.bin is", so a file name in the table cannot
      // contain blanks.
      c.checks.push_back({k[2], k[1], Decode(value)});
    } else {
      {
        fail("unknown key " + key);
        return cases;
      }
    }
  }
  std::vector<Case> host;
  for (Case &c : cases) {
    if (c.status < 0 && c.error.empty()) c.error = "case " + c.name + " has no status";
    // Cases meant for another environment are dropped here, together with an error for their
    // missing status.
    if (c.only.empty() || c.only == "host") host.push_back(c);
  }
  return host;
}

// Test names and messages show the case by its name.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class CommonCases : public ::testing::TestWithParam<Case> {};

TEST_P(CommonCases, RunsAsTheTableSays) {
  const Case &c = GetParam();
  // A table fault stops the test before a board is made or a command runs.
  ASSERT_TRUE(c.error.empty()) << c.error;
  e2e::TempBoard board(c.boardIni);
  e2e::RunResult r = board.Run(SplitArgs(c.args));
  EXPECT_EQ(r.exitCode, c.status) << r.out << r.err;
  for (const Check &check : c.checks) {
    bool exists = true;
    // Only standard output is compared; r.err appears just in failure messages.
    const std::string text = check.file.empty() ? r.out : e2e::ReadFile(board.WorkFile(check.file), &exists);
    const std::string what = check.file.empty() ? "the output" : check.file;
    if (!exists) {
      ADD_FAILURE() << check.file << " is missing";
      // A missing file fails its own check, and the remaining checks still run.
      continue;
    }
    if (check.kind == "has") {
      EXPECT_NE(text.find(check.value), std::string::npos) << what << " lacks: " << check.value;
    } else if (check.kind == "lacks") {
      EXPECT_EQ(text.find(check.value), std::string::npos) << what << " has: " << check.value;
    } else if (check.kind == "output" || check.kind == "is") {
      EXPECT_EQ(text, check.value) << what;
    } else if (check.kind == "same-as-output") {
      EXPECT_EQ(text, r.out) << what;
    }
  }
  if (HasFailure()) ADD_FAILURE() << "output was:\n" << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Table, CommonCases, ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<Case> &param) {
                           std::string name = param.param.name;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, and they must be unique: "a b" and "a-b" would both become
                           // a_b. The cast is needed because isalnum is undefined for negative
                           // char values.
                           for (char &ch : name)
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           return name;
                         });

}  // namespace
