#include "host/files/picture_folder.h"

#include <unistd.h>

#include <cstring>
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

// Why the picture at path (which the file layer could not open with error 5) cannot be read.
std::string WhyUnreadable(const std::string& path) {
  namespace files = platform::host_files;
  int error = 0;
  switch (files::KindOf(path, &error)) {
    case files::Kind::kMissing: return std::strerror(error);
    case files::Kind::kDirectory: return "a folder, not a file";
    case files::Kind::kOther: return "not a regular file: a device, a pipe or a socket";
    case files::Kind::kRegular: break;
  }
  const int file = files::OpenRegular(path, true, &error);
  if (file < 0) return std::strerror(error);
  files::Close(file);
  return "it could be opened, but not read";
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
  std::error_code unreadable;
  fs::directory_iterator(platform::host_files::PathOf(dir), unreadable);
  *note = unreadable ? "quadshow: the current directory cannot be read (" + unreadable.message() +
                           "): playing the bundled pictures in " + bundled
                     : "quadshow: no pictures in the current directory: playing the bundled ones in " + bundled;
  return bundled;
}

std::string PictureFailureLine(const std::string& dir, int status) {
  const std::string where = dir == "." ? "the current directory" : dir;
  int error = 0;
  const platform::host_files::Kind kind = platform::host_files::KindOf(dir, &error);
  std::string line;
  bool missing_here = true;  // a picture or the folder is missing: the bundled ones may help
  if (kind == platform::host_files::Kind::kMissing) {
    line = "quadshow: " + std::string(kPictureFiles[0]) + " is missing: the folder " + where + " does not exist";
  } else if (kind != platform::host_files::Kind::kDirectory) {
    line = "quadshow: " + std::string(kPictureFiles[0]) + " is missing: " + where + " is a file, not a folder";
  } else {
    // The first picture that the show's file layer cannot open, as the show met it.
    platform::FileSystem files;
    files.SetDirectory(dir);
    const char* failing = kPictureFiles[0];
    uint16_t code = static_cast<uint16_t>(status);
    for (const char* name : kPictureFiles) {
      int handle = -1;
      if (const uint16_t failed = files.Open(name, platform::OpenMode::kReadOnly, &handle); failed != 0) {
        failing = name;
        code = failed;
        break;
      }
      files.Close(handle);
    }
    switch (code) {
      case platform::kFileNotFound: line = "quadshow: " + std::string(failing) + " is missing in " + where; break;
      case platform::kPathNotFound:
        line = "quadshow: " + std::string(failing) + " cannot be opened in " + where + " (path not found)";
        break;
      default:
        line = "quadshow: " + std::string(failing) + " cannot be read in " + where + " (" +
               WhyUnreadable(files.Resolve(failing)) + ")";
        missing_here = false;
    }
  }
  const std::string bundled = BundledPicturesDirectory();
  if (missing_here && !bundled.empty() && ExistingDirectory(platform::host_files::PathOf(dir)) != bundled) {
    line += "; the bundled pictures are in " + bundled + ": quadshow --dir " + ShellWord(bundled);
  }
  return line;
}

}  // namespace host
