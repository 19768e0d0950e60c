// RtSmoke.efi: exercises the firmware C runtime on real firmware, in the
// same boot as the tool's cases (tests/uefi/run.py). Each check prints "ok"
// or "FAIL" with what it saw; the run ends with "smoke: all passed" and
// status 0 when nothing failed.
//
// The runner starts it in \work\smoke, where ro.txt is read-only and sub\
// holds inner.txt, with arguments alpha "two words" ^"quoted x^^y, standard
// input from a file holding "yes" and "second line", and SMOKEVAR set.
#include <ctype.h>
#include <stdarg.h>
#include <errno.h>
#include <inttypes.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "platform/runtime/runtime.h"

namespace {

int Failures;

void Check(bool ok, const char *what, const char *format, ...) __attribute__((format(printf, 3, 4)));

void Check(bool ok, const char *what, const char *format, ...) {
  if (ok) {
    printf("ok   %s\n", what);
    return;
  }
  ++Failures;
  printf("FAIL %s: ", what);
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  printf("\n");
}

void Check(bool ok, const char *what) { Check(ok, what, "%s", "failed"); }

bool WriteText(const char *name, const char *mode, const char *text) {
  FILE *f = fopen(name, mode);
  if (f == nullptr) return false;
  size_t n = strlen(text);
  bool ok = fwrite(text, 1, n, f) == n;
  return fclose(f) == 0 && ok;
}

// The whole file, or "<missing>".
const char *ReadText(const char *name) {
  static char buffer[256];
  FILE *f = fopen(name, "rb");
  if (f == nullptr) return "<missing>";
  size_t n = fread(buffer, 1, sizeof(buffer) - 1, f);
  buffer[n] = '\0';
  fclose(f);
  return buffer;
}

void CheckArguments(int argc, CHAR16 **argv) {
  const char *expected[] = {"alpha", "two words", "\"quoted", "x^y"};
  bool ok = argc == 5;
  for (int i = 1; ok && i < argc; ++i) {
    const char *e = expected[i - 1];
    size_t k = 0;
    for (; argv[i][k] != 0 && e[k] != '\0'; ++k)
      if (argv[i][k] != (CHAR16)e[k]) ok = false;
    if (argv[i][k] != 0 || e[k] != '\0') ok = false;
  }
  Check(ok, "arguments split as the shell gives them", "argc %d", argc);
}

void CheckFormatting(void) {
  char text[128];
  snprintf(text, sizeof text, "%ld|%lu|%lX|%lld|%llX|%zu|%d|%5.1f%%|%3.0f", (long)-5, (unsigned long)0xFFFFFFFFu,
           (unsigned long)0xABCDu, (long long)INT64_MIN, 0x123456789ABCDEFull, sizeof(long), INT_MIN, 45.25, 99.5);
  Check(strcmp(text, "-5|4294967295|ABCD|-9223372036854775808|123456789ABCDEF|4|-2147483648| 45.2%|100") == 0,
        "printf with LLP64 lengths and fixed point", "%s", text);
  Check(sizeof(long) == 4 && sizeof(long long) == 8 && sizeof(void *) == 8, "LLP64 sizes");
  char small[6];
  int n = snprintf(small, sizeof small, "%s", "truncated");
  Check(n == 9 && strcmp(small, "trunc") == 0, "snprintf cuts and counts", "%d %s", n, small);
}

void CheckConversions(void) {
  char *end = nullptr;
  errno = 0;
  unsigned long v = strtoul("0x1000zz", &end, 0);
  Check(v == 0x1000 && strcmp(end, "zz") == 0 && errno == 0, "strtoul with a prefix", "%lu", v);
  errno = 0;
  v = strtoul("4294967296", nullptr, 10);
  Check(v == ULONG_MAX && errno == ERANGE, "strtoul saturates at the 32-bit long", "%lu %d", v, errno);
  errno = 0;
  long l = strtol("-2147483649", nullptr, 10);
  Check(l == LONG_MIN && errno == ERANGE, "strtol saturates", "%ld", l);
  Check(strtoull("18446744073709551615", nullptr, 10) == UINT64_MAX && atoi(" -42x") == -42, "strtoull and atoi");
  unsigned a = 0, b = 0;
  char word[16];
  int got = sscanf("0x1A, 77 name", "%x, %u %15s", &a, &b, word);
  Check(got == 3 && a == 0x1A && b == 77 && strcmp(word, "name") == 0, "sscanf", "%d", got);
  Check(toupper('q') == 'Q' && isxdigit('F') && !isdigit('a') && strcasecmp("NoVerify", "NOVERIFY") == 0,
        "character functions");
}

void CheckMemory(void) {
  char *p = (char *)malloc(16);
  bool ok = p != nullptr;
  if (ok) {
    strcpy(p, "grow me");
    p = (char *)realloc(p, 1 << 20);
    ok = p != nullptr && strcmp(p, "grow me") == 0;
    p[(1 << 20) - 1] = 'x';
  }
  free(p);
  int *z = (int *)calloc(1000, sizeof(int));
  bool zeroed = z != nullptr;
  for (int i = 0; zeroed && i < 1000; ++i) zeroed = z[i] == 0;
  free(z);
  void *huge = calloc((size_t)-1 / 2, 4);
  Check(ok && zeroed && huge == nullptr, "malloc, realloc, calloc and an overflowing calloc");
  free(nullptr);
  // memmove with overlap in both directions.
  char m[] = "abcdefgh";
  memmove(m + 2, m, 5);
  bool up = strcmp(m, "ababcdeh") == 0;
  memmove(m, m + 3, 5);
  Check(up && strcmp(m, "bcdehdeh") == 0, "memmove with overlap", "%s", m);
}

void CheckFiles(void) {
  errno = 0;
  FILE *f = fopen("missing.bin", "rb");
  Check(f == nullptr && errno == ENOENT, "a missing file gives errno 2", "errno %d", errno);
  errno = 0;
  f = fopen("ro.txt", "r+");
  Check(f == nullptr && errno == EACCES, "a read-only file opened for writing gives errno 13", "errno %d", errno);
  Check(strcmp(ReadText("ro.txt"), "read only\n") == 0, "a read-only file still reads", "%s", ReadText("ro.txt"));
  errno = 0;
  f = fopen("sub", "rb");
  Check(f == nullptr && errno == EISDIR, "a directory is no file", "errno %d", errno);
  Check(fopen("x.bin", "rq") == nullptr && errno == EINVAL, "a bad mode is refused");

  Check(WriteText("a.txt", "w", "first line\nsecond\n"), "w writes");
  Check(strcmp(ReadText("a.txt"), "first line\nsecond\n") == 0, "r reads back", "%s", ReadText("a.txt"));
  Check(WriteText("a.txt", "w", "short\n") && strcmp(ReadText("a.txt"), "short\n") == 0, "w truncates");
  Check(WriteText("a.txt", "a", "more\n") && strcmp(ReadText("a.txt"), "short\nmore\n") == 0, "a appends",
        "%s", ReadText("a.txt"));

  // a+ reads from anywhere and writes at the end.
  f = fopen("a.txt", "a+");
  char line[32] = "";
  bool ok = f != nullptr && fgets(line, sizeof line, f) != nullptr && strcmp(line, "short\n") == 0;
  ok = ok && fseek(f, 0, SEEK_SET) == 0 && fputs("end\n", f) >= 0;
  if (f != nullptr) fclose(f);
  Check(ok && strcmp(ReadText("a.txt"), "short\nmore\nend\n") == 0, "a+ reads anywhere, writes at the end", "%s",
        ReadText("a.txt"));

  // r+ overwrites in place; ftell and fseek agree with what was written.
  f = fopen("a.txt", "r+");
  ok = f != nullptr && fseek(f, 2, SEEK_SET) == 0 && fputc('O', f) == 'O' && ftell(f) == 3;
  ok = ok && fseek(f, 0, SEEK_END) == 0 && ftell(f) == 15 && fgetc(f) == EOF && feof(f);
  ok = ok && fseek(f, -4, SEEK_END) == 0 && fgetc(f) == 'e';
  if (f != nullptr) fclose(f);
  Check(ok && strcmp(ReadText("a.txt"), "shOrt\nmore\nend\n") == 0, "r+ overwrites; fseek and ftell", "%s",
        ReadText("a.txt"));

  // w+ and wb+: write, go back, read.
  f = fopen("b.bin", "wb+");
  ok = f != nullptr && fwrite("0123456789", 1, 10, f) == 10 && fseek(f, 4, SEEK_SET) == 0;
  char four[5] = "";
  ok = ok && fread(four, 1, 4, f) == 4 && memcmp(four, "4567", 4) == 0 && ftell(f) == 8;
  ok = ok && fseek(f, -1, SEEK_CUR) == 0 && fgetc(f) == '7' && fseek(f, -1, SEEK_SET) != 0;
  if (f != nullptr) fclose(f);
  Check(ok, "wb+ writes and reads back");
  f = fopen("a.txt", "w+");
  ok = f != nullptr && fgetc(f) == EOF && fputs("x", f) >= 0 && fseek(f, 0, SEEK_SET) == 0 && fgetc(f) == 'x';
  if (f != nullptr) fclose(f);
  Check(ok, "w+ truncates and reads back");

  // feof turns true only once a read comes up short.
  f = fopen("lines.txt", "w+");
  ok = f != nullptr && fputs("one\ntwo\n", f) >= 0 && fseek(f, 0, SEEK_SET) == 0;
  ok = ok && fgets(line, sizeof line, f) != nullptr && !feof(f) && fgets(line, sizeof line, f) != nullptr &&
       strcmp(line, "two\n") == 0 && !feof(f) && fgets(line, sizeof line, f) == nullptr && feof(f);
  ok = ok && fseek(f, 0, SEEK_SET) == 0 && !feof(f) && fread(line, 1, 8, f) == 8 && !feof(f) &&
       fread(line, 1, 1, f) == 0 && feof(f) && !ferror(f);
  if (f != nullptr) fclose(f);
  Check(ok, "feof only after a short read");

  // A file larger than the stream buffer, written in pieces, read in one.
  const size_t size = 3u << 20;
  unsigned char *data = (unsigned char *)malloc(size);
  unsigned char *back = (unsigned char *)malloc(size);
  ok = data != nullptr && back != nullptr;
  if (ok) {
    for (size_t i = 0; i < size; ++i) data[i] = (unsigned char)(i * 7 + (i >> 11));
    f = fopen("big.bin", "wb");
    for (size_t i = 0; ok && i < size; i += 1000) {
      size_t n = size - i < 1000 ? size - i : 1000;
      ok = fwrite(data + i, 1, n, f) == n;
    }
    ok = ok && fclose(f) == 0;
    f = fopen("big.bin", "rb");
    ok = ok && f != nullptr && fseek(f, 0, SEEK_END) == 0 && ftell(f) == (long)size && fseek(f, 0, SEEK_SET) == 0;
    ok = ok && fread(back, 1, size, f) == size && memcmp(data, back, size) == 0 && fread(back, 1, 1, f) == 0;
    if (f != nullptr) fclose(f);
  }
  free(data);
  free(back);
  Check(ok, "a 3 MiB file round trip");

  Check(rename("b.bin", "c.bin") == 0 && strcmp(ReadText("c.bin"), "0123456789") == 0 &&
            fopen("b.bin", "rb") == nullptr,
        "rename");
  Check(WriteText("d.bin", "wb", "old") && rename("c.bin", "d.bin") == 0 &&
            strcmp(ReadText("d.bin"), "0123456789") == 0,
        "rename replaces an existing file");
  Check(remove("d.bin") == 0 && fopen("d.bin", "rb") == nullptr && remove("d.bin") != 0 && errno == ENOENT,
        "remove");
  Check(strcmp(ReadText("sub/inner.txt"), "inner file\n") == 0 &&
            strcmp(ReadText("sub\\inner.txt"), "inner file\n") == 0,
        "names with a directory, either slash");
  Check(strcmp(ReadText("\\work\\smoke\\ro.txt"), "read only\n") == 0, "a name from the volume's root");
  Check(strcmp(ReadText("fs0:\\work\\smoke\\ro.txt"), "read only\n") == 0, "a name with the shell's mapping");
}

void CheckInput(void) {
  char line[16];
  Check(fgets(line, sizeof line, stdin) != nullptr && strcmp(line, "yes\n") == 0, "standard input turns CR into LF",
        "%s", line);
  int c = getchar();
  Check(c == 's' && ungetc(c, stdin) == 's' && getchar() == 's', "getchar and ungetc on standard input");
  Check(fgets(line, sizeof line, stdin) != nullptr && strcmp(line, "econd line\n") == 0, "the next line");
  Check(fgets(line, sizeof line, stdin) == nullptr && feof(stdin), "the end of standard input");
}

void CheckEnvironmentAndTime(void) {
  const char *v = getenv("SMOKEVAR");
  Check(v != nullptr && strcmp(v, "Hello-Env") == 0, "getenv of a shell variable", "%s", v ? v : "(null)");
  v = getenv("smokevar");
  Check(v != nullptr, "environment names ignore case");
  Check(getenv("NO_SUCH_VARIABLE_HERE") == nullptr, "getenv of an absent name");
  time_t now = time(nullptr);
  struct tm *t = gmtime(&now);
  Check(now > 1577836800 && t != nullptr && t->tm_year >= 120, "time from the firmware clock", "%lld",
        (long long)now);
}

void AtExitHandler(void) { printf("atexit handler ran\n"); }

}  // namespace

namespace vexa {

int main(int argc, CHAR16 **argv) {
  CheckArguments(argc, argv);
  CheckFormatting();
  CheckConversions();
  CheckMemory();
  CheckFiles();
  CheckInput();
  CheckEnvironmentAndTime();
  // Left open on purpose: the runtime flushes and closes it at exit.
  FILE *left = fopen("left.txt", "w");
  if (left != nullptr) fputs("kept after exit\n", left);
  atexit(AtExitHandler);
  if (Failures == 0) printf("smoke: all passed\n");
  return Failures == 0 ? 0 : 1;
}

}  // namespace vexa
