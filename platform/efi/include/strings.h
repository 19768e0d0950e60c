/* Case-insensitive comparisons, also declared by string.h. */
#ifndef VEXA_EFI_STRINGS_H
#define VEXA_EFI_STRINGS_H

#include <string.h>

#endif
