/* Memory and string functions of the firmware build. */
#ifndef VEXA_EFI_STRING_H
#define VEXA_EFI_STRING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the raw memory and string functions with their standard C and POSIX signatures; none of
   the copying functions here learns the destination's capacity. The two regions must not overlap;
   memmove is for those that do. */
void *memcpy(void *destination, const void *source, size_t count);
void *memmove(void *destination, const void *source, size_t count);
void *memset(void *destination, int value, size_t count);
int memcmp(const void *a, const void *b, size_t count);
void *memchr(const void *block, int value, size_t count);

size_t strlen(const char *text);
size_t strnlen(const char *text, size_t limit);
char *strcpy(char *destination, const char *source);
/* Writes no terminator when the source has count or more characters. */
char *strncpy(char *destination, const char *source, size_t count);
char *strcat(char *destination, const char *source);
char *strncat(char *destination, const char *source, size_t count);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t count);
int strcasecmp(const char *a, const char *b);
int strncasecmp(const char *a, const char *b, size_t count);
int strcoll(const char *a, const char *b);
char *strchr(const char *text, int c);
char *strrchr(const char *text, int c);
char *strstr(const char *text, const char *pattern);
size_t strspn(const char *text, const char *accept);
size_t strcspn(const char *text, const char *reject);
char *strpbrk(const char *text, const char *accept);
/* Keeps its place between calls in hidden state, so two scans cannot be interleaved; strtok_r
   keeps it in context instead. */
char *strtok(char *text, const char *delimiters);
char *strtok_r(char *text, const char *delimiters, char **context);
/* The copy comes from malloc, and the caller frees it. */
char *strdup(const char *text);
char *strndup(const char *text, size_t limit);
char *strerror(int code);

#ifdef __cplusplus
}
#endif

#endif
