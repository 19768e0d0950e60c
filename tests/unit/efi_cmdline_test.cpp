// Splitting of the image's load options into words, as the UEFI shell
// splits a command line, and the host's joining of its argv into one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/runtime.h"

namespace {

// Each byte becomes one 16-bit unit of the same value, which holds for ASCII text such as the
// cases here.
std::u16string Wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// The length goes over in bytes and includes the terminator, so "a b" is passed as 8. The array
// has one entry more than the limit the splitter is told, so it is not empty even for a limit of
// 0.
std::vector<std::string> Split(const std::u16string &line, int maxWords = 300) {
  std::vector<CHAR16 *> words(maxWords + 1);
  int n = RuntimeSplitCommandLine(line.c_str(), (uint32_t)((line.size() + 1) * sizeof(CHAR16)), words.data(), maxWords);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    std::string w;
    for (const CHAR16 *p = words[i]; *p != 0; ++p) w += (char)*p;
    out.push_back(w);
  }
  // The words are copied into strings first, since they must not be read once they are released.
  RuntimeFreeArgs(words.data(), n);
  return out;
}

using Words = std::vector<std::string>;

// A caret makes the next character literal and quotes may open inside a word: ^"d gives "d, x^^y
// gives x^y, and "e"f joins to ef. An empty pair of quotes still counts as a word.
TEST(EfiCommandLine, SplitsAsTheShellDoes) {
  struct Case {
    const char *line;
    Words words;
  } cases[] = {
      {"Vexa.efi -F image.bin", {"Vexa.efi", "-F", "image.bin"}},
      {"  Vexa.efi   -B  ", {"Vexa.efi", "-B"}},
      {"Vexa.efi\t-I", {"Vexa.efi", "-I"}},
      // As the shell gave them to an image under QEMU.
      {"RtSmoke.efi a \"b c\" ^\"d x^^y \"e\"f", {"RtSmoke.efi", "a", "b c", "\"d", "x^y", "ef"}},
      {"Vexa.efi -F \"my image.bin\" NoVerify", {"Vexa.efi", "-F", "my image.bin", "NoVerify"}},
      {"Vexa.efi \"\" x", {"Vexa.efi", "", "x"}},
      {"Vexa.efi \"unclosed quote runs to the end", {"Vexa.efi", "unclosed quote runs to the end"}},
      {"Vexa.efi trailing^", {"Vexa.efi", "trailing"}},
      {"Vexa.efi a^ b", {"Vexa.efi", "a b"}},
      {"", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(Split(Wide(c.line)), c.words) << c.line;
}

TEST(EfiCommandLine, StopsAtTheGivenLengthAndWordCount) {
  std::u16string line = u"Vexa.efi -B -Y";
  std::vector<CHAR16 *> words(4);
  // Only "Vexa.efi -B" lies inside the length given.
  int n = RuntimeSplitCommandLine(line.c_str(), 11 * sizeof(CHAR16), words.data(), 3);
  // Eight units for the name, one space and two for -B make 11, so the length alone must end the
  // scan: no terminator follows there.
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::u16string(words[1]), u"-B");
  RuntimeFreeArgs(words.data(), n);
  // Words past the limit are dropped, not folded into the last one.
  EXPECT_EQ(Split(u"a b c d e", 3), (Words{"a", "b", "c"}));
  EXPECT_EQ(Split(u"a b c d e", 0), Words{});
}

TEST(EfiCommandLine, JoinedWordsSplitBackUnchanged) {
  const Words sets[] = {
      {"vexa", "-F", "image.bin"},
      {"vexa", "a b", "", "quote\"inside", "caret^here", "\"", "^", "tab\there", "-VERBOSE", "v.log"},
  };
  for (const Words &argv : sets) {
    std::vector<const char *> ptrs;
    for (const auto &w : argv) ptrs.push_back(w.c_str());
    // A null buffer of size 0 only measures. The result leaves out the terminator, hence the extra
    // unit allocated below.
    size_t need = RuntimeBuildCommandLine((int)ptrs.size(), ptrs.data(), nullptr, 0);
    std::u16string line(need + 1, u'x');
    EXPECT_EQ(RuntimeBuildCommandLine((int)ptrs.size(), ptrs.data(), line.data(), line.size()), need);
    line.resize(need);
    EXPECT_EQ(Split(line), argv);
  }
  // A short buffer is cut and still terminated.
  const char *argv[] = {"vexa", "-B"};
  CHAR16 small[5];
  // The return value is the full length, 7 for "vexa -B", though five units hold only four
  // characters and the terminator.
  EXPECT_EQ(RuntimeBuildCommandLine(2, argv, small, 5), 7u);
  EXPECT_EQ(std::u16string(small), u"vexa");
}

}  // namespace
