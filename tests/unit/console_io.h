// Test helpers around the console: captured stdout, scripted stdin, a
// console output protocol that records attribute changes, and temporary
// files. Header-only so that every test file can use it.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/uefi/uefi.h"
#include "tool/console.h"
#include "tool/state.h"

namespace testio {

// Attributes set through the fake console, in order.
inline std::vector<UINTN> &Attributes() {
  static std::vector<UINTN> attributes;
  return attributes;
}

inline EFI_STATUS EFIAPI RecordAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN attribute) {
  Attributes().push_back(attribute);
  return EFI_SUCCESS;
}

inline EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *FakeConsole() {
  static EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL console{};
  console.SetAttribute = RecordAttribute;
  return &console;
}

// A file in a fresh temporary directory, removed with the object.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/vexa-unit-XXXXXX";
    const char *made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "/tmp";
  }
  ~TempDir() {
    std::string command = "rm -rf '" + path_ + "'";
    if (system(command.c_str()) != 0) {
    }
  }
  std::string File(const std::string &name) const { return path_ + "/" + name; }
  const std::string &Path() const { return path_; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string &path, const std::string &content) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
}

inline std::string ReadFile(const std::string &path) {
  std::string content;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return "<missing>";
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) content.append(chunk, n);
  fclose(f);
  return content;
}

// Makes stdin read the given text; end of input follows it.
class ScriptedStdin {
 public:
  explicit ScriptedStdin(const std::string &text) {
    path_ = dir_.File("stdin");
    WriteFile(path_, text);
    EXPECT_NE(freopen(path_.c_str(), "r", stdin), nullptr);
  }
  ~ScriptedStdin() {
    if (freopen("/dev/null", "r", stdin) == nullptr) {
    }
  }
  // What stdin still holds.
  std::string Rest() {
    std::string rest;
    int c;
    while ((c = getchar()) != EOF) rest.push_back((char)c);
    return rest;
  }

 private:
  TempDir dir_;
  std::string path_;
};

// Console state of a fresh run before and after each test.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ConsoleResetState();
    ResetGlobalContext();
    VerboseMode = 0;
    Attributes().clear();
  }
  static void StartCapture() { ::testing::internal::CaptureStdout(); }
  static std::string Captured() { return ::testing::internal::GetCapturedStdout(); }
};

}  // namespace testio
