#include "host/files/atomic_file.h"
#include "host/files/temporary_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace host {

// The stream writes through these, so that the reason of the first failed write is kept
// for Commit however long ago the caller's fwrite saw it.
FILE* AtomicFile::StreamOver(int fd) {
  sink_ = {fd, 0};
  static const cookie_io_functions_t kFunctions = {
      .read = nullptr,
      .write = [](void* cookie, const char* data, size_t size) -> ssize_t {
        auto* sink = static_cast<Sink*>(cookie);
        size_t done = 0;
        while (done < size) {
          const ssize_t n = write(sink->fd, data + done, size - done);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            if (sink->error == 0) sink->error = n < 0 ? errno : ENOSPC;
            return 0;
          }
          done += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(done);
      },
      // Writers that fix a header at the end (WAV) seek back; a pipe or device refuses.
      .seek = [](void* cookie, off64_t* offset, int whence) -> int {
        auto* sink = static_cast<Sink*>(cookie);
        const off64_t at = lseek64(sink->fd, *offset, whence);
        if (at < 0) return -1;
        *offset = at;
        return 0;
      },
      .close = [](void* cookie) -> int {
        auto* sink = static_cast<Sink*>(cookie);
        if (close(sink->fd) == 0) return 0;
        if (sink->error == 0) sink->error = errno;
        return -1;
      },
  };
  return fopencookie(&sink_, "w", kFunctions);
}

std::string AtomicFile::Fail(const std::string& reason) {
  Abandon();
  return reason;
}

std::string AtomicFile::Open(const std::string& target) {
  Abandon();
  target_ = target;
  in_place_ = false;
  if (target.empty()) return "an empty file name";

  std::string path = target;
  struct stat link_status {};
  struct stat status {};
  const bool exists = stat(target.c_str(), &status) == 0;
  if (!exists) {
    const int error = errno;
    // A name that does not exist yet is made; any other failure (a loop of links, a name
    // too long, a folder that cannot be searched) is the reason.
    if (error != ENOENT || lstat(target.c_str(), &link_status) == 0) return FileReason(target, error);
  } else if (S_ISDIR(status.st_mode)) {
    return target + ": is a folder";
  } else if (!S_ISREG(status.st_mode)) {
    // A device or a pipe: written in place. A pipe that nobody reads would block the open.
    const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      return errno == ENXIO ? target + ": nothing reads from this pipe" : FileReason(target, errno);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    stream_ = StreamOver(fd);
    if (stream_ == nullptr) {
      const int error = errno;
      close(fd);
      return FileReason(target, error);
    }
    in_place_ = true;
    temporary_ = target;
    return "";
  } else if (lstat(target.c_str(), &link_status) == 0 && S_ISLNK(link_status.st_mode)) {
    // The rename replaces the file the link names, and the link stays a link.
    char resolved[PATH_MAX];
    if (realpath(target.c_str(), resolved) == nullptr) return FileReason(target, errno);
    path = resolved;
  }

  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return target + ": is a folder";

  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = TemporaryName(folder, name);
    fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    temporary_.clear();
    return FileReason(target, error);
  }
  if (exists) {
    // The replacement keeps the old file's permissions (not its set-id bits) and, where
    // this process may give it away, its owner.
    if (geteuid() == 0 && fchown(fd, status.st_uid, status.st_gid) != 0) {
      // Ownership is kept where possible; the file is still written.
    }
    fchmod(fd, status.st_mode & 0777);
  }
  stream_ = StreamOver(fd);
  if (stream_ == nullptr) {
    const int error = errno;
    close(fd);
    return Fail(FileReason(target, error));
  }
  target_ = target;
  rename_to_ = path;
  return "";
}

std::string AtomicFile::Commit() {
  if (stream_ == nullptr) return target_ + ": not open for writing";
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  const int error = sink_.error;
  if (!ok) return Fail(FileReason(target_, error));
  if (in_place_) {
    temporary_.clear();
    return "";
  }
  if (std::rename(temporary_.c_str(), rename_to_.c_str()) != 0) return Fail(FileReason(target_, errno));
  temporary_.clear();
  return "";
}

void AtomicFile::Abandon() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!in_place_ && !temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace host
