// Process entry of the host images: powers the simulated board on, starts the
// image's main as the firmware would start an image (its command line in the
// loaded image's load options), and powers the board off when the run ends.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "platform/sim/internal.h"

namespace {

// The shell's command line: words joined by blanks, a word with blanks (or
// an empty word) in quotes, and a quote or caret taken literally with a
// caret in front, as the shell's own escape.
std::string CommandLine(int argc, char **argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    std::string word;
    for (const char *c = argv[i]; *c != '\0'; ++c) {
      if (*c == '"' || *c == '^') word += '^';
      word += *c;
    }
    if (i) line += ' ';
    if (word.empty() || word.find_first_of(" \t") != std::string::npos)
      line += '"' + word + '"';
    else
      line += word;
  }
  return line;
}

// A run whose state is lost has not succeeded, however the tool ended.
void PowerOffAtExit() {
  if (sim::PowerOff()) return;
  fflush(nullptr);
  _exit(1);
}

}  // namespace

int sim::RunImage(int argc, char **argv, const char *program, int (*entry)(int argc, CHAR16 **argv),
                  int boardFailure) {
  std::string error;
  if (!sim::PowerOn(sim::DefaultBoardDir(), &error)) {
    fprintf(stderr, "%s: %s\n", program, error.c_str());
    return boardFailure;
  }
  // However the run ends (a return, exit() in the tool, a reset), the
  // devices save their state.
  atexit(PowerOffAtExit);

  static std::u16string options;
  options = sim::Utf8ToUtf16(CommandLine(argc, argv));
  static EFI_LOADED_IMAGE_PROTOCOL loaded;
  loaded.Revision = 0x1000;
  loaded.SystemTable = sim::SystemTable();
  loaded.LoadOptions = (VOID *)options.c_str();
  loaded.LoadOptionsSize = (UINT32)((options.size() + 1) * sizeof(CHAR16));
  loaded.ImageCodeType = EfiLoaderCode;
  loaded.ImageDataType = EfiLoaderData;
  EFI_HANDLE image = sim::ImageHandle();
  sim::InstallProtocol(&image, gEfiLoadedImageProtocolGuid, &loaded);

  EFI_STATUS status = RuntimeStartImageWith(image, sim::SystemTable(), entry);
  fflush(stdout);
  bool saved = sim::PowerOff();
  // The tool's own result is its exit code; a start-up refusal (an error
  // status of the firmware's kind) is a failure.
  if (EFI_ERROR(status)) return 1;
  int code = (int)(status & 0xFF);
  return saved || code != 0 ? code : 1;
}
