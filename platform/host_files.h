// The host's side of the DOS file layer: what it asks of the host's files, by UTF-8 path, in
// one small set of calls with one implementation per host system (host_files_posix.cpp,
// host_files_windows.cpp). Failures come back as errno values, which the file layer turns
// into DOS error codes; a file is the host's small integer for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::host_files {

enum class Kind { kMissing, kRegular, kDirectory, kOther };

// What path names, following links; *error says why it is missing.
Kind KindOf(const std::string& path, int* error);
// Whether an entry of that name exists at all (a dangling link too).
bool EntryExists(const std::string& path);
// The names of the entries of a folder, none when it cannot be read.
std::vector<std::string> EntryNames(const std::string& dir);
// Opens a regular file without waiting (a pipe put in its place meanwhile must not block) and
// not inherited by child processes; -1 with *error when it fails or what was opened is not a
// regular file (EACCES).
int OpenRegular(const std::string& path, bool read_only, int* error);
// Up to count bytes; 0 at the end; -1 with *error.
int64_t ReadSome(int file, uint8_t* into, uint32_t count, int* error);
bool SizeOf(int file, uint64_t* size, int* error);
bool SeekTo(int file, uint32_t position, int* error);
bool Close(int file);

// Names are UTF-8 throughout; std::filesystem reads a path of char8_t as UTF-8 on every
// system (a plain string it reads in the ANSI code page on Windows).
inline std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}
inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace platform::host_files
