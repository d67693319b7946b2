/*
 * Serves DOS file calls from two sources behind one set of handles: byte strings held in memory
 * and regular files in one host directory. Open picks a free slot, tries memory first and then the
 * directory, and the slot number becomes the handle. The later calls check the memory entry of
 * that slot before its host file, so a slot holds one or the other, not both. Host failures arrive
 * as errno values and leave as DOS codes, with 0 for success.
 */
#include "platform/dos.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host_files.h"

namespace platform {
namespace {

// An errno without a case of its own, such as EIO or EACCES, comes out as access denied.
uint16_t DosError(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kInvalidHandle;
    default:
      return kAccessDenied;
  }
}

}  // namespace

std::string FileSystem::Resolve(std::string_view name) const {
  if (name.empty() || name.find('/') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
      name == "." || name == "..") {
    return "";
  }
  std::string exact = dir_ + "/" + std::string(name);
  // An exact match wins before the folder is listed, even if another entry would sort lower.
  if (host_files::EntryExists(exact)) return exact;
  // DOS names know no case. Where several entries match regardless of it, the smallest in
  // byte order is taken, so the folder's order decides nothing.
  const std::string wanted(name);
  std::string best;
  for (const std::string& entry : host_files::EntryNames(dir_)) {
    // With "Pic.dat" and "PIC.dat" in the folder, "pic.dat" finds "PIC.dat", because 'I' (0x49)
    // sorts before 'i' (0x69).
    if (strcasecmp(entry.c_str(), wanted.c_str()) == 0 && (best.empty() || entry < best)) best = entry;
  }
  // Without a match the exact path goes back, so that the caller's KindOf fails on it and supplies
  // the error to report.
  return best.empty() ? exact : dir_ + "/" + best;
}

const std::string* FileSystem::InMemory(std::string_view name) const {
  if (memory_ == nullptr) return nullptr;
  const std::string* best = nullptr;
  const std::string* best_name = nullptr;
  for (const auto& [file, bytes] : *memory_) {
    // The lengths are compared first because a string_view need not end in a null; strncasecmp
    // then stays within both names.
    if (file.size() != name.size() || strncasecmp(file.data(), name.data(), name.size()) != 0) continue;
    if (file == name) return &bytes;
    if (best_name == nullptr || file < *best_name) {
      best = &bytes;
      best_name = &file;
    }
  }
  return best;
}

uint16_t FileSystem::Open(std::string_view name, OpenMode mode, int* handle) {
  *handle = -1;
  // A slot is free when it has neither a descriptor nor bytes in memory. The search comes before
  // the name is looked up, so a full table is reported even for a missing file.
  int slot = 0;
  while (slot < kMaxOpen && (fd_[slot] >= 0 || in_memory_[slot] != nullptr)) ++slot;
  if (slot == kMaxOpen) return kTooManyOpenFiles;
  if (const std::string* bytes = InMemory(name)) {
    if (mode != OpenMode::kReadOnly) return kAccessDenied;
    in_memory_[slot] = bytes;
    position_[slot] = 0;
    *handle = slot;
    return 0;
  }
  int error = 0;
  // Checked ahead of the name, so a missing directory gives path not found instead of file not
  // found.
  if (host_files::KindOf(dir_, &error) != host_files::Kind::kDirectory) return kPathNotFound;
  const std::string path = Resolve(name);
  if (path.empty()) return kFileNotFound;
  const host_files::Kind kind = host_files::KindOf(path, &error);
  if (kind == host_files::Kind::kMissing) return DosError(error);
  if (kind != host_files::Kind::kRegular) return kAccessDenied;  // DOS opens no directory or device here
  // The type is checked again on what was opened.
  const int fd = host_files::OpenRegular(path, mode == OpenMode::kReadOnly, &error);
  if (fd < 0) return DosError(error);
  fd_[slot] = fd;
  *handle = slot;
  return 0;
}

uint16_t FileSystem::Read(int handle, uint8_t* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  if (handle >= 0 && handle < kMaxOpen && in_memory_[handle] != nullptr) {
    const std::string& bytes = *in_memory_[handle];
    const uint32_t at = position_[handle];
    *got = at < bytes.size() ? static_cast<uint32_t>(std::min<size_t>(count, bytes.size() - at)) : 0;
    // A seek may have put the position past the end. Then *got is 0 and the source pointer is held
    // at the end of the bytes.
    std::memcpy(buffer, bytes.data() + std::min<size_t>(at, bytes.size()), *got);
    position_[handle] += *got;
    return 0;
  }
  if (handle < 0 || handle >= kMaxOpen || fd_[handle] < 0) return kInvalidHandle;
  Ahead& ahead = ahead_[handle];
  // Buffered bytes go out first, then the host is asked again until count is met or the file ends.
  // With 100 bytes buffered and 40000 wanted, 100 are copied and the remaining 39900 are read
  // directly. A short read from the host just means another round.
  while (*got < count) {
    if (ahead.begin != ahead.end) {
      const uint32_t n = std::min(count - *got, ahead.end - ahead.begin);
      std::memcpy(buffer + *got, ahead.bytes.get() + ahead.begin, n);
      ahead.begin += n;
      *got += n;
      continue;
    }
    // What is left to read goes straight into the caller's buffer when it would fill the
    // read-ahead buffer anyway.
    const bool direct = count - *got >= kReadAhead;
    // Close keeps this buffer, so the next host file in the slot reuses it.
    if (!direct && ahead.bytes == nullptr) ahead.bytes = std::make_unique<uint8_t[]>(kReadAhead);
    uint8_t* into = direct ? buffer + *got : ahead.bytes.get();
    int error = 0;
    const int64_t n = host_files::ReadSome(fd_[handle], into, direct ? count - *got : kReadAhead, &error);
    if (n < 0) return kAccessDenied;  // DOS reports a failed read as access denied
    // The end of the file is no error: the caller sees it as *got smaller than count.
    if (n == 0) break;
    if (direct) {
      *got += static_cast<uint32_t>(n);
    } else {
      ahead.begin = 0;
      ahead.end = static_cast<uint32_t>(n);
    }
  }
  return 0;
}

uint16_t FileSystem::Size(int handle, uint32_t* size) {
  *size = 0;
  if (handle >= 0 && handle < kMaxOpen && in_memory_[handle] != nullptr) {
    *size = static_cast<uint32_t>(std::min<size_t>(in_memory_[handle]->size(), 0xFFFFFFFFu));
    return 0;
  }
  if (handle < 0 || handle >= kMaxOpen || fd_[handle] < 0) return kInvalidHandle;
  uint64_t bytes = 0;
  int error = 0;
  if (!host_files::SizeOf(fd_[handle], &bytes, &error)) return DosError(error);
  // DOS sizes are 32-bit.
  *size = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
  return 0;
}

uint16_t FileSystem::Seek(int handle, uint32_t position) {
  if (handle >= 0 && handle < kMaxOpen && in_memory_[handle] != nullptr) {
    position_[handle] = position;
    return 0;
  }
  if (handle < 0 || handle >= kMaxOpen || fd_[handle] < 0) return kInvalidHandle;
  // The host's position is ahead of the caller's by the bytes still buffered. They belong to the
  // old position, so they must go before the next Read.
  ahead_[handle].begin = ahead_[handle].end = 0;
  int error = 0;
  if (!host_files::SeekTo(fd_[handle], position, &error)) return DosError(error);
  return 0;
}

uint16_t FileSystem::Close(int handle) {
  if (handle >= 0 && handle < kMaxOpen && in_memory_[handle] != nullptr) {
    in_memory_[handle] = nullptr;
    return 0;
  }
  if (handle < 0 || handle >= kMaxOpen || fd_[handle] < 0) return kInvalidHandle;
  const int fd = fd_[handle];
  // The slot is given up before the host closes the file, so it is free again even when that close
  // fails.
  fd_[handle] = -1;
  ahead_[handle].begin = ahead_[handle].end = 0;
  return host_files::Close(fd) ? 0 : kAccessDenied;
}

void FileSystem::CloseAll() {
  for (int& fd : fd_) {
    if (fd >= 0) host_files::Close(fd);
    fd = -1;
  }
  // Emptied so that a file opened later in the same slot cannot be served bytes of the earlier
  // one.
  for (Ahead& ahead : ahead_) ahead.begin = ahead.end = 0;
  in_memory_.fill(nullptr);
}

int FileSystem::OpenCount() const {
  int n = 0;
  for (int slot = 0; slot < kMaxOpen; ++slot) n += fd_[slot] >= 0 || in_memory_[slot] != nullptr;
  return n;
}

}  // namespace platform
