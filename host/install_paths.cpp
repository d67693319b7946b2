#include "host/install_paths.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

// Set by the build from the install folders it was configured with, relative to the binary
// folder; these defaults are the usual layout.
#ifndef QUADSHOW_BIN_TO_DATA
#define QUADSHOW_BIN_TO_DATA "../share/quadshow"
#endif
#ifndef QUADSHOW_BIN_TO_MODULES
#define QUADSHOW_BIN_TO_MODULES "../lib/quadshow"
#endif

namespace host {

namespace fs = std::filesystem;

namespace {

// The normal form of an existing path, without ".." steps; "" when it does not exist.
std::string Existing(const fs::path& path, bool want_directory) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || (want_directory ? !fs::is_directory(status) : !fs::is_regular_file(status))) return "";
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

}  // namespace

std::string ProgramDirectory() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return "";
  return fs::path(std::string(buffer, static_cast<size_t>(n))).parent_path().string();
}

std::string BundledPicturesDirectory() {
  const std::string bin = ProgramDirectory();
  if (bin.empty()) return "";
  return Existing(fs::path(bin) / QUADSHOW_BIN_TO_DATA / "pictures", true);
}

std::string FindModule(const std::string& file_name) {
  const std::string bin = ProgramDirectory();
  if (bin.empty()) return "";
  for (const fs::path& candidate :
       {fs::path(bin) / file_name, fs::path(bin) / QUADSHOW_BIN_TO_MODULES / file_name}) {
    const std::string found = Existing(candidate, false);
    if (!found.empty()) return found;
  }
  return "";
}

std::string MissingPicturesHint(const std::string& dir) {
  const std::string bundled = BundledPicturesDirectory();
  if (bundled.empty()) return "";
  const std::string where = dir == "." ? "the current directory" : dir;
  return "quadshow: a picture is missing in " + where + "; the bundled pictures are in " +
         bundled + ": quadshow --dir " + ShellWord(bundled);
}

}  // namespace host
