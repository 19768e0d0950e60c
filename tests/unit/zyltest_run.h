// Runs a script of the adapter test driver in-process: the script's text
// in, the driver's output and its exit code out.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/zyltest/zyltest.h"

namespace zyltest_run {

// The output text, with *exit the driver's result.
inline std::string RunScript(const std::string &script, int *exit = nullptr) {
  FILE *in = fmemopen((void *)script.data(), script.size(), "r");
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  int result = ZyltestRunScript(in, out);
  fclose(in);
  fclose(out);
  std::string output(text, size);
  free(text);
  if (exit != nullptr) *exit = result;
  return output;
}

// The text's lines without their newlines; a last line may lack one.
inline std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace zyltest_run
