// What the fuzz targets that read their input as a file share: a private folder for it, and
// the way a target reports a broken promise (a message, then abort, which libFuzzer keeps as
// a finding).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

// A private folder for the input file, removed when the fuzzer exits normally.
class InputFolder {
 public:
  InputFolder() {
    char pattern[] = "/tmp/quadshow-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) Fail("no folder for the input");
    path_ = pattern;
  }
  ~InputFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace fuzz
