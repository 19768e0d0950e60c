/* Standard streams and files of the firmware build: the console of the
   system table and the files of the volume the shell is working in. */
#ifndef VEXA_EFI_STDIO_H
#define VEXA_EFI_STDIO_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the stream interface that stdio.cpp implements. Callers hold only pointers to an
   incomplete FILE type, so the stream's fields can change without touching them. */
typedef struct VexaStream FILE;
typedef long long fpos_t;

extern FILE *stdin;
extern FILE *stdout;
extern FILE *stderr;

/* Lies outside 0 to 255, so functions that return a character as int can tell it from the byte
   0xFF. */
#define EOF (-1)
#define BUFSIZ 4096
#define FILENAME_MAX 260
#define FOPEN_MAX 32
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
/* setvbuf accepts these modes, but they have no effect on how a stream is buffered. */
#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2

/* The mode starts with r, w or a; after it +, b and t may follow in any order, and anything else
   fails with EINVAL. */
FILE *fopen(const char *name, const char *mode);
int fclose(FILE *stream);
int fflush(FILE *stream);
size_t fread(void *buffer, size_t size, size_t count, FILE *stream);
size_t fwrite(const void *buffer, size_t size, size_t count, FILE *stream);
int fseek(FILE *stream, long offset, int origin);
long ftell(FILE *stream);
void rewind(FILE *stream);
int fgetpos(FILE *stream, fpos_t *position);
int fsetpos(FILE *stream, const fpos_t *position);
int feof(FILE *stream);
int ferror(FILE *stream);
void clearerr(FILE *stream);
int setvbuf(FILE *stream, char *buffer, int mode, size_t size);
void setbuf(FILE *stream, char *buffer);
int remove(const char *name);
int rename(const char *oldName, const char *newName);

int fgetc(FILE *stream);
int getc(FILE *stream);
int getchar(void);
char *fgets(char *buffer, int size, FILE *stream);
int ungetc(int c, FILE *stream);
int fputc(int c, FILE *stream);
int putc(int c, FILE *stream);
int putchar(int c);
int fputs(const char *text, FILE *stream);
int puts(const char *text);
void perror(const char *text);

/* The attribute numbers the format and the first variable argument, so the compiler checks each
   argument against its conversion. */
int printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int fprintf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
int sprintf(char *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
int snprintf(char *buffer, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
/* A 0 as the second number marks a va_list: only the format string itself can be checked. */
int vprintf(const char *format, va_list args) __attribute__((format(printf, 1, 0)));
int vfprintf(FILE *stream, const char *format, va_list args) __attribute__((format(printf, 2, 0)));
int vsprintf(char *buffer, const char *format, va_list args) __attribute__((format(printf, 2, 0)));
int vsnprintf(char *buffer, size_t size, const char *format, va_list args) __attribute__((format(printf, 3, 0)));

int sscanf(const char *text, const char *format, ...) __attribute__((format(scanf, 2, 3)));
int vsscanf(const char *text, const char *format, va_list args) __attribute__((format(scanf, 2, 0)));

#ifdef __cplusplus
}
#endif

#endif
