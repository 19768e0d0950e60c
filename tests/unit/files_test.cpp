/*
 * Runs the file helpers against real files in a temporary directory and pins the exact status code
 * of each outcome. Content is put in place and checked through the test library's own WriteFile
 * and ReadFile, so a helper is not judged by its own reading or writing. Where console output
 * matters, the text printed between StartCapture and Captured is compared whole. Output pointers
 * and sizes are often preset to wrong values, so that a null or zero afterwards shows that the
 * helper stored it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/unit/console_io.h"
#include "tool/files.h"

namespace {

using testio::ReadFile;
using testio::TempDir;
using testio::WriteFile;

class Files : public testio::ConsoleTest {
 protected:
  // The test framework builds a new fixture for each test, so names such as "empty" or "plain"
  // cannot meet files of another test.
  TempDir dir;
};

TEST_F(Files, StreamWrappers) {
  std::string path = dir.File("data.bin");
  FILE *file = FileOpen(path.c_str(), "wb+");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(FileWriteAtStart(file, "abcdef", 6), 0);
  // Overwrites in place without truncating: "abcdef" becomes "XYcdef", and the append then makes
  // it eight bytes long.
  EXPECT_EQ(FileWriteAtStart(file, "XY", 2), 0);
  EXPECT_EQ(FileAppend(file, "gh", 2), 0);
  uint32_t size = 0;
  EXPECT_EQ(FileGetSize(file, &size), 0);
  EXPECT_EQ(size, 8u);
  char buffer[16] = {};
  uint32_t read = 0;
  // The append left the stream at its end and nothing here seeks, yet all eight bytes are read, so
  // the helpers must do the rewinding. The zeroed buffer supplies the terminator that the string
  // comparison needs.
  EXPECT_EQ(FileRead(file, buffer, sizeof buffer, &read), 0) << "a short read is the end of the file";
  EXPECT_EQ(read, 8u);
  EXPECT_STREQ(buffer, "XYcdefgh");
  FileClose(file);
  FileClose(nullptr);

  EXPECT_EQ(FileOpen(nullptr, "rb"), nullptr);
  EXPECT_EQ(FileOpen(path.c_str(), nullptr), nullptr);
  EXPECT_EQ(FileOpen(dir.File("missing").c_str(), "rb"), nullptr);
  EXPECT_EQ(FileAppend(nullptr, "x", 1), 3);
  EXPECT_EQ(FileWriteAtStart(nullptr, "x", 1), 3);
  EXPECT_EQ(FileRead(nullptr, buffer, 1, &read), 3);
  EXPECT_EQ(FileGetSize(nullptr, &size), 3);

  // Writing to a stream opened for reading only is a short write.
  file = FileOpen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(FileAppend(file, "x", 1), 15);
  FileClose(file);
}

TEST_F(Files, WriteBufferToFileReplacesTheContent) {
  std::string path = dir.File("error.log");
  WriteFile(path, std::string(100, 'z'));
  // The zero byte would end the data after three bytes if it were handled as text. The expected
  // string is given its length of 5 for the same reason.
  const uint8_t data[] = {'n', 'e', 'w', 0, 0xFF};
  EXPECT_EQ(WriteBufferToFile(path.c_str(), data, sizeof data, 1), 0);
  EXPECT_EQ(ReadFile(path), std::string("new\0\xFF", 5));
  EXPECT_EQ(WriteBufferToFile(path.c_str(), data, 3, 0), 0);
  EXPECT_EQ(ReadFile(path), "new");

  EXPECT_EQ(WriteBufferToFile(nullptr, data, 3, 1), 3);
  EXPECT_EQ(WriteBufferToFile(path.c_str(), nullptr, 3, 1), 3);
  // Missing parent directories are not created; the failed open gives 13.
  EXPECT_EQ(WriteBufferToFile(dir.File("no/such/dir").c_str(), data, 3, 1), 13);
}

TEST_F(Files, RecordAndBufferReaders) {
  std::string path = dir.File("record.bin");
  WriteFile(path, "0123456789");
  char record[4] = {};
  EXPECT_EQ(ReadRecordFromFile(path.c_str(), record, 4, 1), 0);
  EXPECT_EQ(std::string(record, 4), "0123");
  char big[16] = {};
  EXPECT_EQ(ReadRecordFromFile(path.c_str(), big, 16, 1), 0) << "a file shorter than the record fills what it holds";
  EXPECT_EQ(std::string(big), "0123456789");
  EXPECT_EQ(ReadRecordFromFile(dir.File("missing").c_str(), record, 4, 1), 13);
  EXPECT_EQ(ReadRecordFromFile(nullptr, record, 4, 1), 3);
  EXPECT_EQ(ReadRecordFromFile(dir.Path().c_str(), record, 4, 1), 10) << "a directory opens but fails its read";

  uint32_t size = 99;
  uint8_t *buffer = ReadFileToBuffer(path.c_str(), &size, 1);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(std::string((char *)buffer, size), "0123456789");
  free(buffer);

  EXPECT_EQ(ReadFileToBuffer(dir.File("missing").c_str(), &size, 1), nullptr);
  // The size was 10 from the read before, so this zero shows that a failure clears it.
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ReadFileToBuffer(dir.Path().c_str(), &size, 1), nullptr) << "a directory is not an empty file";
  WriteFile(dir.File("empty"), "");
  buffer = ReadFileToBuffer(dir.File("empty").c_str(), &size, 1);
  // An empty file gives a non-null buffer that must be freed, which keeps it apart from a failure.
  // ReadFileToMemory differs: it succeeds with a null buffer.
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 0u);
  free(buffer);
}

TEST_F(Files, ReadFileToMemory) {
  WriteFile(dir.File("image.bin"), "\x01\x02\x03");
  uint8_t *buffer = nullptr;
  uint32_t size = 0;
  // The quotes belong to the argument and not to the file name, so the read succeeds only if they
  // are stripped.
  std::string quoted = "\"" + dir.File("image.bin") + "\"";
  StartCapture();
  EXPECT_EQ(ReadFileToMemory(quoted.c_str(), &buffer, &size), 0);
  EXPECT_EQ(Captured(), "");
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(buffer[2], 3);
  free(buffer);

  WriteFile(dir.File("empty.bin"), "");
  buffer = (uint8_t *)&size;
  EXPECT_EQ(ReadFileToMemory(dir.File("empty.bin").c_str(), &buffer, &size), 0);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0u);

  EXPECT_EQ(ReadFileToMemory(nullptr, &buffer, &size), 375);
  EXPECT_EQ(ReadFileToMemory(std::string(9000, 'a').c_str(), &buffer, &size), 52);
}

TEST_F(Files, ReadFileToMemoryVerboseTrace) {
  WriteFile(dir.File("image.bin"), "abc");
  VerboseMode = 1;
  SetVerboseMode(1);
  uint8_t *buffer = nullptr;
  uint32_t size = 0;
  std::string path = dir.File("image.bin");
  StartCapture();
  EXPECT_EQ(ReadFileToMemory(path.c_str(), &buffer, &size), 0);
  EXPECT_EQ(Captured(), "Reading file \"" + path + "\" into memory...\n");
  free(buffer);
}

TEST_F(Files, ReadFileToMemoryFailuresAreReportedOnce) {
  // The text leaves out the "Error" prefix with the status and the closing newline, which the loop
  // adds.
  struct Case {
    std::string path;
    int32_t status;
    std::string text;
  };
  // A regular file used as a directory fails with another system error than a missing name, which
  // leads to 359 instead of 376.
  WriteFile(dir.File("plain"), "x");
  const Case cases[] = {
      {dir.File("missing.bin"), 376, "Image file \"" + dir.File("missing.bin") + "\" not found."},
      {dir.File("plain/below"), 359,
       "An unknown error occurred while opening the file \"" + dir.File("plain/below") + "\".\n"},
      {dir.Path(), 14, "An unknown error occured while working with the file \"" + dir.Path() + "\".\n"},
  };
  for (const Case &c : cases) {
    uint8_t *buffer = (uint8_t *)&c;
    uint32_t size = 5;
    StartCapture();
    EXPECT_EQ(ReadFileToMemory(c.path.c_str(), &buffer, &size), c.status) << c.path;
    // Two failing calls and the caller's own report must print one message together. The next case
    // has a different status and prints again.
    EXPECT_EQ(ReadFileToMemory(c.path.c_str(), &buffer, &size), c.status) << c.path;
    ErrorReportOnce(c.status, c.path.c_str());  // a caller passing it on
    EXPECT_EQ(Captured(), "\nError " + std::to_string(c.status) + ": " + c.text + "\n") << c.path;
    EXPECT_EQ(GlobalContext.LastErrorCode, c.status);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
  }
}

TEST_F(Files, ReadFileToMemoryAccessDenied) {
  std::string path = dir.File("secret.bin");
  WriteFile(path, "secret");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // Permissions bind root only after it gives up its identity.
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The group has to go first, because a process that has given up root can no longer change it.
    // The child leaves through _exit everywhere, so it runs no destructors or test teardown of the
    // parent's. Exit codes 2 and 3 mean the preparation failed, 1 a wrong result.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(3);
    ConsoleResetState();
    ResetGlobalContext();
    uint8_t *buffer = nullptr;
    uint32_t size = 0;
    int32_t status = ReadFileToMemory(path.c_str(), &buffer, &size);
    _exit(status == 377 && buffer == nullptr && GlobalContext.LastErrorCode == 377 ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  // The exit status has a meaning only if the child was not ended by a signal.
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
}

TEST_F(Files, CheckFileExists) {
  std::string path = dir.File("present.txt");
  WriteFile(path, "keep me");
  // Success is 349 here, not zero. Reading the content back shows that the check did not truncate
  // the file.
  EXPECT_EQ(CheckFileExists(path.c_str()), 349);
  EXPECT_EQ(ReadFile(path), "keep me");
  EXPECT_EQ(CheckFileExists(dir.File("absent.txt").c_str()), 350);

  StartCapture();
  // Both calls return 2, but only the one made with VerboseMode set prints, hence a single line.
  EXPECT_EQ(CheckFileExists(nullptr), 2);
  VerboseMode = 1;
  EXPECT_EQ(CheckFileExists(nullptr), 2);
  EXPECT_EQ(Captured(), "filename not specified.\n");
}

}  // namespace
