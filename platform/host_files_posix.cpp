/*
 * Carries out the host file calls with POSIX system calls, handing out the file descriptor itself
 * as the file number. Failures are passed back through errno, except that OpenRegular reports
 * EACCES for whatever is opened but not confirmed as a regular file.
 */
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::host_files {

Kind KindOf(const std::string& path, int* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *error = errno;
    return Kind::kMissing;
  }
  if (S_ISREG(st.st_mode)) return Kind::kRegular;
  return S_ISDIR(st.st_mode) ? Kind::kDirectory : Kind::kOther;
}

bool EntryExists(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a link whose target is gone still counts as an entry.
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> EntryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  return names;
}

int OpenRegular(const std::string& path, bool read_only, int* error) {
  // O_NONBLOCK keeps the open of a pipe from waiting for its other end, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  const int fd = open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = EACCES;
    return -1;
  }
  // Once the file is known to be regular, non-blocking mode is cleared for the reads that follow.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int64_t ReadSome(int file, uint8_t* into, uint32_t count, int* error) {
  for (;;) {
    const ssize_t n = read(file, into, count);
    if (n >= 0) return n;
    // A signal that interrupts the read before any byte arrives is no failure; the read is tried
    // again.
    if (errno != EINTR) {
      *error = errno;
      return -1;
    }
  }
}

bool SizeOf(int file, uint64_t* size, int* error) {
  struct stat st;
  if (fstat(file, &st) != 0) {
    *error = errno;
    return false;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool SeekTo(int file, uint32_t position, int* error) {
  if (lseek(file, static_cast<off_t>(position), SEEK_SET) < 0) {
    *error = errno;
    return false;
  }
  return true;
}

bool Close(int file) { return close(file) == 0; }

}  // namespace platform::host_files
