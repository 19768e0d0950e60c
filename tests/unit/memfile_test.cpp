/*
 * Exercises the in-memory stream functions against real files in a temporary directory. Opening
 * loads the file's text into a stream, reads and writes then work on that copy at a shared
 * position, and closing writes changed content back, so the tests compare the disk only after a
 * close. Failures show in three places, the return value, errno and the stream's error flag, and
 * the tests check which of them each call sets. Because errno keeps its old value on success, it
 * is zeroed before a call whose code matters.
 */
#include <errno.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/console_io.h"
#include "tool/memfile.h"

namespace {

using testio::ReadFile;
using testio::TempDir;
using testio::WriteFile;

class MemFiles : public ::testing::Test {
 protected:
  // Closes what a failed ASSERT left open, so no stream leaks into the next test. It runs before
  // the members are destroyed, while dir is still there for any late write-back.
  void TearDown() override { MemFileCloseAll(); }
  std::string Path(const char *name) { return dir.File(name); }
  TempDir dir;
};

TEST_F(MemFiles, OpenRules) {
  errno = 0;
  EXPECT_EQ(MemFileOpen(Path("missing").c_str(), "r"), nullptr);
  EXPECT_EQ(MemFileOpen(Path("x").c_str(), "rw"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  // Cleared so that the EINVAL from the "rw" mode above cannot satisfy the next check.
  errno = 0;
  EXPECT_EQ(MemFileOpen("", "w"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(MemFileOpen(nullptr, "w"), nullptr);
  EXPECT_EQ(MemFileOpen(Path("x").c_str(), nullptr), nullptr);

  // Appending to a missing file creates it: empty and writable.
  for (const char *mode : {"a", "ab+"}) {
    // The mode string doubles as the file name, so each mode starts from its own missing file.
    std::string path = Path(mode);
    MemFile *stream = MemFileOpen(path.c_str(), mode);
    ASSERT_NE(stream, nullptr) << mode;
    EXPECT_TRUE(MemFileEof(stream));
    EXPECT_EQ(MemFilePuts("new", stream), 3);
    EXPECT_EQ(MemFileClose(stream), 0);
    EXPECT_EQ(ReadFile(path), "new");
  }
}

TEST_F(MemFiles, LoadsTextLines) {
  // The length is given because the text holds a zero byte: 4 + 1 + 3 + 1 + 5 + 4 = 18. Loading
  // drops that byte and the rest of its line, "zero" and the newline included, which leaves 12
  // bytes with "last" directly after "two".
  WriteFile(Path("data"), std::string("one\n\xFFtwo\0zero\nlast", 18));
  MemFile *stream = MemFileOpen(Path("data").c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  const std::string expected("one\n\xFFtwolast");
  EXPECT_EQ(stream->Size, expected.size()) << "a zero byte ends its piece of line";
  std::string read;
  // Wider than a char, so that byte 0xFF (255) stays distinct from the end marker -1.
  int32_t c;
  while ((c = MemFileGetc(stream)) != -1) read.push_back((char)c);
  EXPECT_EQ(read, expected);
  MemFileSeek(stream, 4, 0);
  EXPECT_EQ(MemFileGetc(stream), 255) << "0xFF is a byte, not the end";
  EXPECT_EQ(MemFileClose(stream), 0);

  // Lines longer than one read piece are loaded whole.
  const std::string longLine = std::string(600, 'k') + "\nend";
  WriteFile(Path("long"), longLine);
  stream = MemFileOpen(Path("long").c_str(), "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Size, longLine.size());
  EXPECT_EQ(MemFileClose(stream), 0);
}

TEST_F(MemFiles, LinesAndEnd) {
  WriteFile(Path("lines"), "first line\nsecond");
  MemFile *stream = MemFileOpen(Path("lines").c_str(), "r");
  ASSERT_NE(stream, nullptr);
  char line[8];
  // Eight bytes hold seven characters and the terminator, so the 11-character first line comes
  // back in two pieces, "first l" and "ine\n".
  EXPECT_STREQ(MemFileGets(line, sizeof line, stream), "first l");
  EXPECT_STREQ(MemFileGets(line, sizeof line, stream), "ine\n");
  EXPECT_FALSE(MemFileEof(stream));
  EXPECT_STREQ(MemFileGets(line, sizeof line, stream), "second\n") << "the end ends the line";
  EXPECT_TRUE(MemFileEof(stream));
  // At the end the call still returns a line, a bare newline, and not null. A reading loop must
  // therefore test MemFileEof; waiting for null would not stop it.
  EXPECT_STREQ(MemFileGets(line, sizeof line, stream), "\n");
  // A size of 1 has room for the terminator alone and is refused.
  EXPECT_EQ(MemFileGets(line, 1, stream), nullptr);

  MemFileRewind(stream);
  char items[20] = {};
  EXPECT_EQ(MemFileRead(items, 4, 5, stream), 4u) << "17 bytes make 4 whole items of 4";
  // The position moves past the 17th byte too, although it completes no item.
  EXPECT_EQ(MemFileTell(stream), 17);
  EXPECT_EQ(MemFileClose(stream), 0);
}

TEST_F(MemFiles, AccessModes) {
  WriteFile(Path("ro"), "abc");
  MemFile *stream = MemFileOpen(Path("ro").c_str(), "r");
  ASSERT_NE(stream, nullptr);
  errno = 0;
  // A write refused by the mode returns 0, while a full or invalid stream returns -1, so callers
  // cannot test for one value alone.
  EXPECT_EQ(MemFilePutc('x', stream), 0);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(MemFileError(stream), 1);
  // Rewinding clears the error flag as well as the position, so the next failure is seen afresh.
  MemFileRewind(stream);
  EXPECT_EQ(MemFileError(stream), 0);
  EXPECT_EQ(MemFileWrite("xy", 1, 2, stream), 0u);
  EXPECT_EQ(MemFileError(stream), 1);
  MemFileClearError(stream);
  EXPECT_EQ(MemFilePrintf(stream, "%d", 1), 0);
  EXPECT_EQ(MemFileClose(stream), 0);
  EXPECT_EQ(ReadFile(Path("ro")), "abc");

  stream = MemFileOpen(Path("wo").c_str(), "w");
  ASSERT_NE(stream, nullptr);
  errno = 0;
  EXPECT_EQ(MemFileGetc(stream), -1);
  EXPECT_EQ(errno, EACCES);
  char line[4];
  EXPECT_EQ(MemFileGets(line, sizeof line, stream), nullptr);
  EXPECT_EQ(MemFileError(stream), 1);
  EXPECT_EQ(MemFileClose(stream), 0);
}

TEST_F(MemFiles, WritesGoBackAtClose) {
  // The literal is split because \0 followed by 56 would be read as the single octal escape \056.
  WriteFile(Path("rw"), std::string("0123\0" "56789", 10));
  MemFile *stream = MemFileOpen(Path("rw").c_str(), "r+b");
  ASSERT_NE(stream, nullptr);
  MemFileSeek(stream, 2, 0);
  EXPECT_EQ(MemFilePutc('X', stream), 'X');
  EXPECT_EQ(MemFileClose(stream), 0);
  // Only "0123" was loaded, yet the close must not cut the file down to those four bytes.
  EXPECT_EQ(ReadFile(Path("rw")), std::string("01X3\0" "56789", 10)) << "the zero byte and what follows stay";

  // Append mode writes at the end wherever the position is.
  stream = MemFileOpen(Path("rw").c_str(), "a+");
  ASSERT_NE(stream, nullptr);
  MemFileSeek(stream, 0, 0);
  EXPECT_EQ(MemFilePrintf(stream, "<%s-%d>", "end", 7), 7);
  EXPECT_EQ(MemFileClose(stream), 0);
  // Four loaded bytes and seven appended make 11, which covers all 10 bytes of the old file, so
  // nothing of its tail shows.
  EXPECT_EQ(ReadFile(Path("rw")), "01X3<end-7>") << "the content loaded stopped at the zero byte";
}

TEST_F(MemFiles, UnchangedStreamDoesNotWrite) {
  WriteFile(Path("keep"), "original");
  MemFile *stream = MemFileOpen(Path("keep").c_str(), "r+");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(MemFileGetc(stream), 'o');
  // Changing the file behind the open stream makes any write-back visible: a close after reads
  // alone must leave the new text.
  WriteFile(Path("keep"), "changed on disk");
  EXPECT_EQ(MemFileClose(stream), 0);
  EXPECT_EQ(ReadFile(Path("keep")), "changed on disk");
}

TEST_F(MemFiles, HoldsOneMegabyte) {
  MemFile *stream = MemFileOpen(Path("big").c_str(), "wb+");
  ASSERT_NE(stream, nullptr);
  std::string chunk(4096, 'm');
  for (uint32_t i = 0; i < kMemFileCapacity / chunk.size(); ++i) {
    ASSERT_EQ(MemFileWrite(chunk.data(), 1, (uint32_t)chunk.size(), stream), chunk.size());
  }
  EXPECT_EQ(MemFileError(stream), 0);
  errno = 0;
  // The loop filled the stream to its exact capacity, so one more byte must fail.
  EXPECT_EQ(MemFilePutc('!', stream), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(MemFileError(stream), 1);
  EXPECT_EQ(MemFileWrite("ab", 1, 2, stream), 0u);
  EXPECT_EQ(MemFileClose(stream), 0);
  EXPECT_EQ(ReadFile(Path("big")).size(), kMemFileCapacity);

  // A file beyond the capacity cannot be loaded.
  WriteFile(Path("huge"), std::string(kMemFileCapacity + 1, 'h'));
  errno = 0;
  // One byte too many fails the whole open; the file is not loaded in part.
  EXPECT_EQ(MemFileOpen(Path("huge").c_str(), "rb"), nullptr);
  EXPECT_EQ(errno, ENOSPC);
}

TEST_F(MemFiles, Seek) {
  WriteFile(Path("seek"), "0123456789");
  MemFile *stream = MemFileOpen(Path("seek").c_str(), "r");
  ASSERT_NE(stream, nullptr);
  struct Case {
    int64_t offset;
    int32_t whence;
    int32_t result;
    int64_t position;
  };
  // The cases run in order on one stream, each from the position the last one left. Whence 0
  // counts from the start, 1 from the position and 2 from the end: 4, then 4 + 2 = 6, then 10 - 3
  // = 7. Results outside the file are clamped, 7 - 20 to 0 and 50 to 10, and still report success;
  // an unknown whence returns 1 and moves nothing.
  const Case cases[] = {
      {4, 0, 0, 4}, {2, 1, 0, 6}, {-3, 2, 0, 7}, {-20, 1, 0, 0}, {50, 0, 0, 10}, {1, 3, 1, 10},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(MemFileSeek(stream, c.offset, c.whence), c.result) << c.offset << "/" << c.whence;
    EXPECT_EQ(MemFileTell(stream), c.position) << c.offset << "/" << c.whence;
  }
  EXPECT_TRUE(MemFileEof(stream));
  EXPECT_EQ(MemFileClose(stream), 0);
}

TEST_F(MemFiles, InvalidStreams) {
  MemFile stale{};  // never opened: no magic
  for (MemFile *stream : {(MemFile *)nullptr, &stale}) {
    errno = 0;
    EXPECT_EQ(MemFileGetc(stream), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(MemFilePutc('a', stream), -1);
    EXPECT_EQ(MemFileTell(stream), -1);
    // Seek reports 0 even here, so its result does not reveal a bad stream; MemFileError does.
    EXPECT_EQ(MemFileSeek(stream, 0, 0), 0);
    // Counting as ended lets a loop that runs until the end stop on a bad stream.
    EXPECT_TRUE(MemFileEof(stream));
    EXPECT_EQ(MemFileError(stream), 1);
    errno = 0;
    EXPECT_EQ(MemFileClose(stream), 1);
    EXPECT_EQ(errno, EBADF);
  }
}

TEST_F(MemFiles, PrintfIsBoundedAndCloseAllWrites) {
  MemFile *first = MemFileOpen(Path("one").c_str(), "w");
  MemFile *second = MemFileOpen(Path("two").c_str(), "w");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::string longText(400, 'L');
  // The result is the number of characters stored, not the 400 the full text would need as
  // snprintf would report.
  EXPECT_EQ(MemFilePrintf(first, "%s", longText.c_str()), 255);
  errno = 0;
  EXPECT_EQ(MemFilePrintf(second, nullptr), 0);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(MemFilePrintf(second, "%s", ""), 0);
  EXPECT_EQ(MemFilePuts("second", second), 6);
  // TearDown calls this again, so it must also work with no stream left open.
  MemFileCloseAll();
  EXPECT_EQ(ReadFile(Path("one")), std::string(255, 'L'));
  EXPECT_EQ(ReadFile(Path("two")), "second");
}

}  // namespace
