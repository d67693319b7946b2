// The DOS file layer over one host directory, with DOS error codes, and the text-file
// reading of the run time (a 128-byte buffer, Ctrl+Z after the end of the file).
//
// Names are looked up as DOS does, without regard to case: the name as given first, else the
// smallest of the entries that match it regardless of case, in byte order. A name holding a
// path separator is not found. Up to 15 files may be open at once.
// Reads are served from a read-ahead buffer of each open file, so that the show's reads of
// 128 bytes cost the host one system call per kReadAhead bytes, not one each; a seek empties it.
// Files held in memory (pictures the host made itself) stand in the directory beside its own
// entries and before them: a name that one of them matches, regardless of case, opens it,
// read-only as a DOS file whose bytes nobody else can change.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// DOS and run-time error codes.
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kReadPastEnd = 100;
constexpr uint16_t kDiskWriteError = 101;
constexpr uint16_t kInvalidNumericFormat = 106;

enum class OpenMode { kReadOnly, kReadWrite };

// Files served from memory: each a DOS name and its bytes.
using MemoryFiles = std::vector<std::pair<std::string, std::string>>;

class FileSystem {
 public:
  static constexpr int kMaxOpen = 15;

  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  ~FileSystem() { CloseAll(); }

  void SetDirectory(std::string dir) { dir_ = std::move(dir); }
  const std::string& Directory() const { return dir_; }
  // The files to serve from memory (null: none); they must outlive their use here.
  void SetMemoryFiles(const MemoryFiles* files) { memory_ = files; }

  // Each returns 0 or a DOS error code.
  uint16_t Open(std::string_view name, OpenMode mode, int* handle);
  uint16_t Read(int handle, uint8_t* buffer, uint32_t count, uint32_t* got);
  uint16_t Size(int handle, uint32_t* size);
  uint16_t Seek(int handle, uint32_t position);
  uint16_t Close(int handle);
  void CloseAll();
  int OpenCount() const;

  // The host path that a DOS name stands for ("" when the name can name no file here).
  std::string Resolve(std::string_view name) const;

 private:
  static constexpr uint32_t kReadAhead = 32768;
  struct Ahead {
    std::unique_ptr<uint8_t[]> bytes;  // kReadAhead of them, allocated at the first read
    uint32_t begin = 0, end = 0;       // the bytes read from the file and not yet taken
  };

  // The file in memory that a DOS name stands for, or null.
  const std::string* InMemory(std::string_view name) const;

  std::string dir_ = ".";
  const MemoryFiles* memory_ = nullptr;
  std::array<int, kMaxOpen> fd_{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::array<Ahead, kMaxOpen> ahead_{};
  // An open file in memory: its bytes (null for a host file) and the read position.
  std::array<const std::string*, kMaxOpen> in_memory_{};
  std::array<uint32_t, kMaxOpen> position_{};
};

}  // namespace platform
