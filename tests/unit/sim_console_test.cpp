// The firmware consoles: keys from stdin, text to stdout. Each case runs in
// a child process (a death test) whose stdin or stdout it may replace; the
// child's exit code tells which check failed.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include "sim_board.h"

using simtest::Board;

namespace {

int ReadKeys() {
  int fds[2];
  const std::string text = "y\r\nn\n\x7F\x1b\xC3\xA9";
  if (pipe(fds) != 0 || write(fds[1], text.data(), text.size()) != (ssize_t)text.size()) return 3;
  close(fds[1]);
  dup2(fds[0], 0);
  clearerr(stdin);
  struct {
    UINT16 scan;
    CHAR16 ch;
  } expected[] = {{0, u'y'}, {0, 0x0D}, {0, u'n'}, {0, 0x0D}, {0, 0x08}, {0x17, 0}, {0, u'\u00E9'}};
  EFI_INPUT_KEY key;
  for (const auto &e : expected) {
    UINTN index = 9;
    if (gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index) != EFI_SUCCESS || index != 0) return 10;
    if (gST->ConIn->ReadKeyStroke(gST->ConIn, &key) != EFI_SUCCESS) return 11;
    if (key.ScanCode != e.scan || key.UnicodeChar != e.ch) return 12;
  }
  // The end of input: never a key again, and never a hang.
  for (int i = 0; i < 3; ++i)
    if (gST->ConIn->ReadKeyStroke(gST->ConIn, &key) != EFI_NOT_READY) return 13;
  UINTN index;
  if (gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index) != EFI_NOT_READY) return 14;
  return 0;
}

int WriteText(const Board &board) {
  std::string path = board.File("out.txt");
  if (freopen(path.c_str(), "w", stdout) == nullptr) return 2;
  std::string error;
  if (!sim::PowerOn(board.Dir(), &error)) return 3;  // the console looks at the new stdout
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = sim::SystemTable()->ConOut;
  out->SetAttribute(out, 0x0C);
  out->OutputString(out, u"caf\u00E9 \U0001F600\r\n");
  out->SetAttribute(out, 0x07);
  fflush(stdout);
  return simtest::ReadText(path) == "caf\xC3\xA9 \xF0\x9F\x98\x80\r\n" ? 0 : 1;
}

}  // namespace

TEST(SimConsole, KeysFromStdinThenNotReadyForever) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  EXPECT_EXIT(_exit(ReadKeys()), testing::ExitedWithCode(0), "");
}

TEST(SimConsole, TextAsUtf8AndNoColoursOffATerminal) {
  Board board;
  ASSERT_TRUE(board.PowerOn(""));
  sim::PowerOff();  // the child powers the board on again: one holder at a time
  EXPECT_EXIT(_exit(WriteText(board)), testing::ExitedWithCode(0), "");
}
