// What the pieces of the firmware C runtime share among themselves.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/runtime/runtime.h"

namespace efirt {

// errno for a failed firmware call.
int ErrnoFromStatus(EFI_STATUS status);

// The directory the shell is working in (or the image's own directory when
// no shell is there), opened on first use; null when there is no volume.
EFI_FILE_PROTOCOL *WorkingDirectory(void);
// Converts a relative or volume-absolute name to the firmware's form ('/'
// becomes '\'); false (errno set) for an empty or over-long name.
bool WideFileName(const char *name, CHAR16 *wide, size_t capacity);
// Opens a file by a relative name, a volume path ("\dir\name") or a shell
// mapping ("fs1:\name"); sets errno when it fails.
EFI_STATUS OpenPath(const char *name, EFI_FILE_PROTOCOL **file, UINT64 mode);
void CloseWorkingDirectory(void);
// The working directory as a volume path ("\" or "\dir\sub\"), for services
// that take paths from the root.
const CHAR16 *WorkingDirectoryPath(void);

// Writes narrow text to a console output protocol, turning line feeds into
// CR LF.
void ConsoleWrite(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *console, const char *text, size_t length);

// Run once when the image ends, by efi_main or exit(): the atexit handlers,
// then every open stream is flushed and closed, then what is left of the
// pool allocations is freed.
void RunExitHandlers(void);
void CloseAllStreams(void);
void FreeAllAllocations(void);

}  // namespace efirt
