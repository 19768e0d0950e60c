// The adapter test driver: reads commands, one per line, runs each through
// the adapter layer's public API and prints one result line for it,
// "ok ..." or "error 0x%08X text". Built for the simulated board and as a
// UEFI image from the same sources, so it is freestanding C++ like the
// product.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "platform/uefi/uefi.h"
#include "src/zyl.h"

// Input limits: a longer line is refused whole.
constexpr uint32_t kZyltestMaxLine = 4096;
constexpr uint32_t kZyltestMaxWords = kZyltestMaxLine / 2 + 1;
// Largest file a command reads or writes (the largest adapter flash).
constexpr uint32_t kZyltestMaxFileBytes = 16u * 1024 * 1024;
// Largest EEPROM the layer knows, in words.
constexpr uint32_t kZyltestMaxEepromWords = 0x8000;

// Status words of the driver's own failures (the layer's layout, a module
// number of their own so they never meet a layer or family word).
constexpr uint32_t kZyltestModule = 0xF;
ZYL_STATUS ZyltestStatusNoFrame(void);
ZYL_STATUS ZyltestStatusFrameChanged(void);
ZYL_STATUS ZyltestStatusFile(void);
ZYL_STATUS ZyltestStatusOutstanding(void);

// Handle places: a script holds up to this many handles at once (two opens
// of one function, a refused open's record beside an open adapter).
constexpr uint32_t kZyltestPlaces = 4;

struct ZyltestSession {
  FILE *Out;
  ZYL_ADAPTER *Adapter;  // the handle of the current place, null when none
  // The other places' handles; the current place's is Adapter.
  ZYL_ADAPTER *Places[kZyltestPlaces];
  uint32_t Place;
  bool Quit;             // set by a command that ends the run
  char Detail[256];      // the failing command's own text, when it has one
  char Line[kZyltestMaxLine + 1];
  char *Words[kZyltestMaxWords];
};

// The words after a command's name.
struct ZyltestArgs {
  uint32_t Count;
  char *const *Words;
};

// One command: its name (one or two words), the syntax of its arguments
// for the usage text, how many arguments it takes (kZyltestAnyCount: no
// upper bound), whether it needs an open adapter, and the function that
// runs it. The function prints its "ok" line through ZyltestOk and friends
// and returns 0, or returns the failing status word (with a detail text in
// the session where the word's own text says too little).
constexpr uint8_t kZyltestAnyCount = 0xFF;
typedef ZYL_STATUS (*ZyltestRun)(ZyltestSession *session, const ZyltestArgs *args);
struct ZyltestCommand {
  const char *Name;
  const char *Syntax;
  uint8_t MinArgs;
  uint8_t MaxArgs;
  bool NeedsAdapter;
  ZyltestRun Run;
};
extern const ZyltestCommand ZyltestCommands[];
extern const uint32_t ZyltestCommandCount;

// Runs the commands of input until its end; returns 0 when every command
// succeeded, else 1. The layer must be started. At the end an adapter left
// open is released and the modules' reset hooks run; whatever the layer
// then still holds from the run is reported as an error line.
int ZyltestRunScript(FILE *input, FILE *output);
// Gives back every handle the session holds, in every place.
void ZyltestReleaseAll(ZyltestSession *session);
// Runs one line in the session as the script loop does (a blank line or a
// comment gives 0); a failure's own text is left in the session's Detail.
ZYL_STATUS ZyltestRunLine(ZyltestSession *session, const char *line);
// The image's main: "zyltest [FILE]" runs FILE or standard input.
int ZyltestMain(int argc, CHAR16 **argv);

// ------------------------------------------------------------ helpers for commands
// The "ok" line: ZyltestOk prints it whole; Begin, Add and End build it.
void ZyltestOk(ZyltestSession *session, const char *format, ...) __attribute__((format(printf, 2, 3)));
void ZyltestBegin(ZyltestSession *session);
void ZyltestAdd(ZyltestSession *session, const char *format, ...) __attribute__((format(printf, 2, 3)));
void ZyltestEnd(ZyltestSession *session);
// A bare "ok" line when status is 0; returns status.
ZYL_STATUS ZyltestPlain(ZyltestSession *session, ZYL_STATUS status);
// Fails with a status word and a detail text.
ZYL_STATUS ZyltestFail(ZyltestSession *session, ZYL_STATUS status, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Numbers: decimal, or hexadecimal after 0x. False (with the detail text
// set) for anything else or a value above max.
bool ZyltestNumber(ZyltestSession *session, const char *word, uint64_t max, uint64_t *value);
bool ZyltestNumber32(ZyltestSession *session, const char *word, uint32_t max, uint32_t *value);
// A PCI location "[segment:]bus:device.function" in hexadecimal.
bool ZyltestLocation(ZyltestSession *session, const char *word, ZylDeviceLocation *location);
// Prints a location in the form ZyltestLocation reads.
void ZyltestFormatLocation(const ZylDeviceLocation *location, char *buffer, uint32_t size);

// Whole files: Read allocates (free it with free); Write replaces the file
// only once all its bytes are in hand. Failures set the detail text.
ZYL_STATUS ZyltestReadFile(ZyltestSession *session, const char *name, uint32_t maxBytes, uint8_t **data,
                           uint32_t *size);
ZYL_STATUS ZyltestWriteFile(ZyltestSession *session, const char *name, const uint8_t *data, uint32_t size);
