// Memory, string and character functions of the firmware build. The
// compiler also calls memcpy, memset, memmove and memcmp by itself.
#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

extern "C" {

// Supplies the memory, string and character functions on which the rest of the firmware build
// rests. Block copies and fills use the processor's string instructions; the other functions are
// byte loops that build on one another, as strtok_r does on strspn and strcspn, and those on
// strchr. Characters are treated as plain ASCII bytes with no locale. Apart from the context kept
// by strtok, nothing here holds state between calls, and only strdup and strndup allocate.
void *memcpy(void *destination, const void *source, size_t count) {
  void *d = destination;
  // The instruction advances both pointers and counts down, hence the read-write operands and the
  // separate copy d; the memory clobber tells the compiler that bytes behind the pointers change.
  __asm__ __volatile__("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
  return destination;
}

void *memset(void *destination, int value, size_t count) {
  void *d = destination;
  // Stores the low byte of value, so 0x1FF fills with 0xFF.
  __asm__ __volatile__("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return destination;
}

void *memmove(void *destination, const void *source, size_t count) {
  unsigned char *d = (unsigned char *)destination;
  const unsigned char *s = (const unsigned char *)source;
  // memcpy runs upward, so a destination below the source is written only after those bytes were
  // read. With source 100 and count 8, destination 108 goes this way, while 104 needs the loop
  // below.
  if (d <= s || d >= s + count) return memcpy(destination, source, count);
  // Overlap with the destination above the source: copy from the end.
  while (count > 0) {
    --count;
    d[count] = s[count];
  }
  return destination;
}

int memcmp(const void *a, const void *b, size_t count) {
  const unsigned char *x = (const unsigned char *)a;
  const unsigned char *y = (const unsigned char *)b;
  // Bytes compare as unsigned, so 0x80 ranks above 0x7F; a count of 0 means equal.
  for (size_t i = 0; i < count; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

void *memchr(const void *block, int value, size_t count) {
  const unsigned char *p = (const unsigned char *)block;
  for (size_t i = 0; i < count; ++i)
    if (p[i] == (unsigned char)value) return (void *)(p + i);
  return nullptr;
}

size_t strlen(const char *text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// The limit is tested before the byte is read, so text needs no terminator within limit bytes.
size_t strnlen(const char *text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

char *strcpy(char *destination, const char *source) {
  size_t i = 0;
  for (; source[i] != '\0'; ++i) destination[i] = source[i];
  destination[i] = '\0';
  return destination;
}

char *strncpy(char *destination, const char *source, size_t count) {
  size_t i = 0;
  for (; i < count && source[i] != '\0'; ++i) destination[i] = source[i];
  // Pads the rest with zeros: "abc" with count 5 gets two. With count 3 there is no room left and
  // the result has no terminator.
  for (; i < count; ++i) destination[i] = '\0';
  return destination;
}

char *strcat(char *destination, const char *source) {
  strcpy(destination + strlen(destination), source);
  return destination;
}

// count limits only the characters taken from source; the terminator comes on top, so destination
// needs its old length plus count plus 1 bytes.
char *strncat(char *destination, const char *source, size_t count) {
  char *d = destination + strlen(destination);
  size_t i = 0;
  for (; i < count && source[i] != '\0'; ++i) d[i] = source[i];
  d[i] = '\0';
  return destination;
}

int strcmp(const char *a, const char *b) {
  // The end of b needs no test of its own: its terminator differs from any nonzero *a.
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return (unsigned char)*a - (unsigned char)*b;
}

int strncmp(const char *a, const char *b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i] || a[i] == '\0') return (unsigned char)a[i] - (unsigned char)b[i];
  }
  return 0;
}

int strcasecmp(const char *a, const char *b) {
  for (;; ++a, ++b) {
    // The casts keep bytes above 0x7F positive; tolower changes only A to Z.
    int x = tolower((unsigned char)*a), y = tolower((unsigned char)*b);
    if (x != y || x == '\0') return x - y;
  }
}

int strncasecmp(const char *a, const char *b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    int x = tolower((unsigned char)a[i]), y = tolower((unsigned char)b[i]);
    if (x != y || x == '\0') return x - y;
  }
  return 0;
}

// With no locale, collation order is byte order.
int strcoll(const char *a, const char *b) { return strcmp(a, b); }

char *strchr(const char *text, int c) {
  for (;; ++text) {
    // Matching comes before the end test, so searching for '\0' returns the terminator's position.
    if (*text == (char)c) return (char *)text;
    if (*text == '\0') return nullptr;
  }
}

char *strrchr(const char *text, int c) {
  const char *found = nullptr;
  for (;; ++text) {
    if (*text == (char)c) found = text;
    if (*text == '\0') return (char *)found;
  }
}

char *strstr(const char *text, const char *pattern) {
  size_t n = strlen(pattern);
  if (n == 0) return (char *)text;
  // strncmp stops at the end of text, so a pattern longer than the remainder does not read past
  // it.
  for (; *text != '\0'; ++text)
    if (*text == *pattern && strncmp(text, pattern, n) == 0) return (char *)text;
  return nullptr;
}

// The loop needs its own end test because strchr also finds the terminator of accept, which would
// carry the scan past the end of text.
size_t strspn(const char *text, const char *accept) {
  size_t n = 0;
  while (text[n] != '\0' && strchr(accept, text[n]) != nullptr) ++n;
  return n;
}

size_t strcspn(const char *text, const char *reject) {
  size_t n = 0;
  while (text[n] != '\0' && strchr(reject, text[n]) == nullptr) ++n;
  return n;
}

char *strpbrk(const char *text, const char *accept) {
  text += strcspn(text, accept);
  return *text != '\0' ? (char *)text : nullptr;
}

// Cuts text in place, so it must be writable. For "a,,b" split at commas, the calls return "a",
// then "b", then null.
char *strtok_r(char *text, const char *delimiters, char **context) {
  if (text == nullptr) text = *context;
  // A null context means the previous call reached the end of the string.
  if (text == nullptr) return nullptr;
  // Skipping the whole run of delimiters means that no empty word is ever returned.
  text += strspn(text, delimiters);
  if (*text == '\0') {
    *context = nullptr;
    return nullptr;
  }
  char *end = text + strcspn(text, delimiters);
  if (*end != '\0') {
    *end = '\0';
    *context = end + 1;
  } else {
    *context = nullptr;
  }
  return text;
}

char *strtok(char *text, const char *delimiters) {
  // One context serves all callers: starting on a second string loses the place in the first.
  static char *context;
  return strtok_r(text, delimiters, &context);
}

char *strdup(const char *text) {
  // Counts the terminator too, so memcpy brings it along. The caller frees the copy.
  size_t n = strlen(text) + 1;
  char *copy = (char *)malloc(n);
  if (copy != nullptr) memcpy(copy, text, n);
  return copy;
}

char *strndup(const char *text, size_t limit) {
  size_t n = strnlen(text, limit);
  char *copy = (char *)malloc(n + 1);
  if (copy == nullptr) return nullptr;
  memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

// Returns string literals, which callers must neither change nor free.
char *strerror(int code) {
  switch (code) {
    case 0: return (char *)"Success";
    case ENOENT: return (char *)"No such file or directory";
    case EIO: return (char *)"Input/output error";
    case EBADF: return (char *)"Bad file descriptor";
    case ENOMEM: return (char *)"Cannot allocate memory";
    case EACCES: return (char *)"Permission denied";
    case EEXIST: return (char *)"File exists";
    case ENOTDIR: return (char *)"Not a directory";
    case EISDIR: return (char *)"Is a directory";
    case EINVAL: return (char *)"Invalid argument";
    case EMFILE: return (char *)"Too many open files";
    case ENOSPC: return (char *)"No space left on device";
    case ESPIPE: return (char *)"Illegal seek";
    case EROFS: return (char *)"Read-only file system";
    case ERANGE: return (char *)"Numerical result out of range";
    case ENAMETOOLONG: return (char *)"File name too long";
    default: return (char *)"Unknown error";
  }
}

// ------------------------------------------------------------ ctype
int isdigit(int c) { return c >= '0' && c <= '9'; }
// These tests compare ranges instead of indexing a table, so EOF and other negative values simply
// yield 0.
int isupper(int c) { return c >= 'A' && c <= 'Z'; }
int islower(int c) { return c >= 'a' && c <= 'z'; }
int isalpha(int c) { return isupper(c) || islower(c); }
int isalnum(int c) { return isalpha(c) || isdigit(c); }
int isxdigit(int c) { return isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
int isspace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
int isblank(int c) { return c == ' ' || c == '\t'; }
int iscntrl(int c) { return (c >= 0 && c < 0x20) || c == 0x7F; }
int isprint(int c) { return c >= 0x20 && c < 0x7F; }
int isgraph(int c) { return c > 0x20 && c < 0x7F; }
int ispunct(int c) { return isgraph(c) && !isalnum(c); }
// Anything but a capital letter comes back unchanged, EOF included.
int tolower(int c) { return isupper(c) ? c - 'A' + 'a' : c; }
int toupper(int c) { return islower(c) ? c - 'a' + 'A' : c; }

}  // extern "C"
