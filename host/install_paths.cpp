#include "host/install_paths.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

// Set by the build from the install folders it was configured with, relative to the binary
// folder; this default is the usual layout.
#ifndef QUADSHOW_BIN_TO_DATA
#define QUADSHOW_BIN_TO_DATA "../share/quadshow"
#endif

namespace host {

namespace fs = std::filesystem;

namespace {

// The normal form of an existing directory, without ".." steps; "" when there is none.
std::string ExistingDirectory(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::is_directory(status)) return "";
  const fs::path canonical = fs::canonical(path, error);
  return error ? path.lexically_normal().string() : canonical.string();
}

// The path as a shell word.
std::string ShellWord(const std::string& path) {
  if (path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
      std::string::npos) {
    return path;
  }
  std::string word = "'";
  for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The folder of the running program, "" when it cannot be told.
std::string ProgramDirectory() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return "";
  return fs::path(std::string(buffer, static_cast<size_t>(n))).parent_path().string();
}

}  // namespace

std::string BundledPicturesDirectory() {
  const std::string bin = ProgramDirectory();
  if (bin.empty()) return "";
  return ExistingDirectory(fs::path(bin) / QUADSHOW_BIN_TO_DATA / "pictures");
}

std::string MissingPicturesHint(const std::string& dir) {
  const std::string bundled = BundledPicturesDirectory();
  if (bundled.empty()) return "";
  const std::string where = dir == "." ? "the current directory" : dir;
  return "quadshow: a picture is missing in " + where + "; the bundled pictures are in " +
         bundled + ": quadshow --dir " + ShellWord(bundled);
}

}  // namespace host
