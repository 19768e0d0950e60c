// What the platform runtime gives every build: the image start-up, the
// firmware globals, and the primitives for physical memory and the
// time-stamp counter. Product code reaches hardware only through these.
#pragma once

#include <stdint.h>

#include "platform/uefi/uefi.h"

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE *gST;
extern EFI_BOOT_SERVICES *gBS;
extern EFI_RUNTIME_SERVICES *gRT;

// The tool's own entry; the start-up calls it with the words of the load
// options and makes its result the image's exit status.
namespace vexa {
int main(int argc, CHAR16 **argv);
}

// Image start-up shared by the firmware and the simulated build: checks the
// firmware revision, switches the watchdog off, loads the environment, splits
// the load options into words and runs the tool.
EFI_STATUS RuntimeStartImage(EFI_HANDLE image, EFI_SYSTEM_TABLE *systemTable);
// The same start-up for an image whose main is another function (the test
// images built beside the tool).
typedef int (*RuntimeMainFunction)(int argc, CHAR16 **argv);
EFI_STATUS RuntimeStartImageWith(EFI_HANDLE image, EFI_SYSTEM_TABLE *systemTable, RuntimeMainFunction entry);

// Splits a shell command line into words as the UEFI shell does: blanks
// (space, tab) separate words, double quotes group blanks into a word and
// are dropped, and a caret takes the next character literally (^" is a
// quote, ^^ a caret). Returns the word count (at most maxWords); the words
// are allocated with malloc and must be freed with RuntimeFreeArgs.
int RuntimeSplitCommandLine(const CHAR16 *line, uint32_t lengthInBytes, CHAR16 **words, int maxWords);
// The reverse, for a host that has its words already: joins them into a
// command line that RuntimeSplitCommandLine splits back into the same
// words. Writes at most capacity units with the terminator (line may be
// null to measure) and returns the length without the terminator.
size_t RuntimeBuildCommandLine(int argc, const char *const *argv, CHAR16 *line, size_t capacity);
void RuntimeFreeArgs(CHAR16 **words, int count);

// Physical memory through the identity map of firmware (or the simulated
// board's memory map).
uint8_t PhysRead8(uint64_t address);
uint16_t PhysRead16(uint64_t address);
uint32_t PhysRead32(uint64_t address);
void PhysWrite8(uint64_t address, uint8_t value);
void PhysWrite16(uint64_t address, uint16_t value);
void PhysWrite32(uint64_t address, uint32_t value);

// Time-stamp counter.
uint64_t ReadTimeStamp(void);
