#include "host/driver/install_paths.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "host/driver/module.h"
#include "platform/dos.h"
#include "platform/host_files.h"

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
  return platform::host_files::Utf8Of(error ? path.lexically_normal() : canonical);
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

std::string BundledPicturesDirectory() {
  // A program whose folder cannot be told has no bundled pictures to offer.
  std::string why;
  const std::string bin = ProgramFolder(&why);
  if (bin.empty()) return "";
  const fs::path folder = platform::host_files::PathOf(bin);
  for (const fs::path& place : {folder / "pictures", folder / QUADSHOW_BIN_TO_DATA / "pictures"}) {
    if (std::string dir = ExistingDirectory(place); !dir.empty()) return dir;
  }
  // A tool run in the build tree (tools/lostool/lostool) has them two folders up, beside
  // quadshow; taken only when all four are there, so that no stray "pictures" folder of an
  // installation's parent stands in.
  if (std::string dir = ExistingDirectory(folder / ".." / ".." / "pictures"); !dir.empty()) {
    std::error_code error;
    bool whole = true;
    for (const char* name : kPictureFiles) whole = whole && fs::is_regular_file(fs::path(dir) / name, error);
    if (whole) return dir;
  }
  return "";
}

std::string PictureFolder(const std::string& dir, bool given, std::string* note) {
  note->clear();
  if (given) return dir;
  // Names as the show's file layer finds them, regardless of case.
  platform::FileSystem files;
  files.SetDirectory(dir);
  for (const char* name : kPictureFiles) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(platform::host_files::PathOf(files.Resolve(name)), error))) return dir;
  }
  const std::string bundled = BundledPicturesDirectory();
  if (bundled.empty()) return dir;
  *note = "quadshow: no pictures in the current directory: playing the bundled ones in " + bundled;
  return bundled;
}

std::string MissingPictureLine(const std::string& dir, int status) {
  const std::string where = dir == "." ? "the current directory" : dir;
  std::error_code error;
  std::string line;
  if (!fs::is_directory(platform::host_files::PathOf(dir), error)) {
    line = "quadshow: " + std::string(kPictureFiles[0]) + " is missing: the folder " + where + " does not exist";
  } else {
    // The first picture that the show's file layer cannot open, as the show met it.
    platform::FileSystem files;
    files.SetDirectory(dir);
    const char* missing = kPictureFiles[0];
    uint16_t code = static_cast<uint16_t>(status);
    for (const char* name : kPictureFiles) {
      int handle = -1;
      if (const uint16_t failed = files.Open(name, platform::OpenMode::kReadOnly, &handle); failed != 0) {
        missing = name;
        code = failed;
        break;
      }
      files.Close(handle);
    }
    line = "quadshow: " + std::string(missing) +
           (code == platform::kFileNotFound ? " is missing in " + where
                                            : " cannot be opened in " + where + " (path not found)");
  }
  const std::string bundled = BundledPicturesDirectory();
  if (!bundled.empty() && ExistingDirectory(platform::host_files::PathOf(dir)) != bundled) {
    line += "; the bundled pictures are in " + bundled + ": quadshow --dir " + ShellWord(bundled);
  }
  return line;
}

}  // namespace host
