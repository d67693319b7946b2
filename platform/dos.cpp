#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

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
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return exact;
  // DOS names know no case. Where several entries match regardless of it, the smallest in
  // byte order is taken, so the folder's order decides nothing.
  DIR* d = opendir(dir_.c_str());
  if (d == nullptr) return exact;
  const std::string wanted(name);
  std::string best;
  while (const dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, wanted.c_str()) == 0 && (best.empty() || std::string_view(e->d_name) < best)) {
      best = e->d_name;
    }
  }
  closedir(d);
  return best.empty() ? exact : dir_ + "/" + best;
}

uint16_t FileSystem::Open(std::string_view name, OpenMode mode, int* handle) {
  *handle = -1;
  int slot = 0;
  while (slot < kMaxOpen && fd_[slot] >= 0) ++slot;
  if (slot == kMaxOpen) return kTooManyOpenFiles;
  struct stat st;
  if (stat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  const std::string path = Resolve(name);
  if (path.empty()) return kFileNotFound;
  if (stat(path.c_str(), &st) != 0) return DosError(errno);
  if (!S_ISREG(st.st_mode)) return kAccessDenied;  // DOS opens no directory or device here
  // Without waiting: a pipe put in the file's place meanwhile must not block the open. The
  // type is checked again on what was opened.
  const int fd = open(path.c_str(),
                      (mode == OpenMode::kReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return DosError(errno);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_[slot] = fd;
  *handle = slot;
  return 0;
}

uint16_t FileSystem::Read(int handle, uint8_t* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  if (handle < 0 || handle >= kMaxOpen || fd_[handle] < 0) return kInvalidHandle;
  Ahead& ahead = ahead_[handle];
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
    if (!direct && ahead.bytes == nullptr) ahead.bytes = std::make_unique<uint8_t[]>(kReadAhead);
    uint8_t* into = direct ? buffer + *got : ahead.bytes.get();
    const ssize_t n = read(fd_[handle], into, direct ? count - *got : kReadAhead);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kAccessDenied;  // DOS reports a failed read as access denied
    }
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
  if (handle < 0 || handle >= kMaxOpen || fd_[handle] < 0) return kInvalidHandle;
  struct stat st;
  if (fstat(fd_[handle], &st) != 0) return DosError(errno);
  // DOS sizes are 32-bit.
  *size = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  return 0;
}

uint16_t FileSystem::Seek(int handle, uint32_t position) {
  if (handle < 0 || handle >= kMaxOpen || fd_[handle] < 0) return kInvalidHandle;
  ahead_[handle].begin = ahead_[handle].end = 0;
  if (lseek(fd_[handle], static_cast<off_t>(position), SEEK_SET) < 0) return DosError(errno);
  return 0;
}

uint16_t FileSystem::Close(int handle) {
  if (handle < 0 || handle >= kMaxOpen || fd_[handle] < 0) return kInvalidHandle;
  const int fd = fd_[handle];
  fd_[handle] = -1;
  ahead_[handle].begin = ahead_[handle].end = 0;
  return close(fd) == 0 ? 0 : kAccessDenied;
}

void FileSystem::CloseAll() {
  for (int& fd : fd_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  for (Ahead& ahead : ahead_) ahead.begin = ahead.end = 0;
}

int FileSystem::OpenCount() const {
  int n = 0;
  for (int fd : fd_) n += fd >= 0;
  return n;
}

}  // namespace platform
