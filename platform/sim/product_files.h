// Included ahead of every product source of the host build: the product's
// fopen goes through the board, which keeps the product from writing over
// the board's own files (SimProductFopen, board.cpp).
#pragma once

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif
// fopen, except that an open for writing of one of the board's files fails
// with EACCES, as a file the platform will not let the tool write.
FILE *SimProductFopen(const char *name, const char *mode);
#ifdef __cplusplus
}
#endif

#define fopen(name, mode) SimProductFopen(name, mode)
