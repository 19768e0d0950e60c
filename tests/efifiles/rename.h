// The firmware runtime's C functions under names of their own, so that they
// can live in a host test beside the host's C library.
#pragma once

#define errno EfiRt_errno
#define stdin EfiRt_stdin
#define stdout EfiRt_stdout
#define stderr EfiRt_stderr
#define fopen EfiRt_fopen
#define fclose EfiRt_fclose
#define fflush EfiRt_fflush
#define fread EfiRt_fread
#define fwrite EfiRt_fwrite
#define fseek EfiRt_fseek
#define ftell EfiRt_ftell
#define rewind EfiRt_rewind
#define fgetpos EfiRt_fgetpos
#define fsetpos EfiRt_fsetpos
#define feof EfiRt_feof
#define ferror EfiRt_ferror
#define clearerr EfiRt_clearerr
#define setvbuf EfiRt_setvbuf
#define setbuf EfiRt_setbuf
#define remove EfiRt_remove
#define rename EfiRt_rename
#define fgetc EfiRt_fgetc
#define getc EfiRt_getc
#define getchar EfiRt_getchar
#define fgets EfiRt_fgets
#define ungetc EfiRt_ungetc
#define fputc EfiRt_fputc
#define putc EfiRt_putc
#define putchar EfiRt_putchar
#define fputs EfiRt_fputs
#define puts EfiRt_puts
#define perror EfiRt_perror
#define printf EfiRt_printf
#define fprintf EfiRt_fprintf
#define sprintf EfiRt_sprintf
#define snprintf EfiRt_snprintf
#define vprintf EfiRt_vprintf
#define vfprintf EfiRt_vfprintf
#define vsprintf EfiRt_vsprintf
#define vsnprintf EfiRt_vsnprintf
#define sscanf EfiRt_sscanf
#define vsscanf EfiRt_vsscanf
