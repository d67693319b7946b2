/*
 * Gives the caller a binary stream to fill and settles its fate afterwards. Open picks one of two
 * routes and records it in in_place_, which Commit and Abandon consult to tell a temporary from
 * the target itself. Open has to succeed before Commit can, and it first drops whatever an earlier
 * Open left unfinished. Results come back as text, empty for success.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "host/files/atomic_file.h"
#include "host/files/temporary_name.h"
#include "platform/wide_path.h"

// Windows: the temporary is made beside the target and moved into its place with MoveFileEx,
// replacing the old file; a device name (NUL, CON) is written in place.
namespace host {

FILE* AtomicFile::StreamOver(int fd) {
  sink_ = {fd, 0};
  return _fdopen(fd, "wb");
}

std::string AtomicFile::Fail(const std::string& reason) {
  Abandon();
  return reason;
}

std::string AtomicFile::Open(const std::string& target) {
  // Must run before in_place_ is reset: an unfinished in-place target stands in temporary_ and
  // would otherwise be deleted as if it were a temporary.
  Abandon();
  target_ = target;
  in_place_ = false;
  if (target.empty()) return "an empty file name";

  struct _stat64 status {};
  const bool exists = _wstat64(platform::WidePath(target).c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return FileReason(target, errno);
  if (exists && (status.st_mode & _S_IFMT) == _S_IFDIR) return target + ": is a folder";
  if (exists && (status.st_mode & _S_IFMT) != _S_IFREG) {
    const int fd = _wopen(platform::WidePath(target).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return FileReason(target, errno);
    stream_ = StreamOver(fd);
    if (stream_ == nullptr) {
      const int error = errno;
      _close(fd);
      return FileReason(target, error);
    }
    in_place_ = true;
    temporary_ = target;
    return "";
  }

  // The colon counts as a separator, so "C:a.png" splits into the folder "C:" and the name
  // "a.png".
  const size_t slash = target.find_last_of("/\\:");
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) return target + ": is a folder";

  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = TemporaryName(folder, name);
    fd = _wopen(platform::WidePath(temporary_).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
    // Only a name already taken leads to another try; any other error ends the loop with errno
    // still describing it.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    // No file was made under this name, so it is forgotten; a later Abandon would otherwise delete
    // somebody else's file.
    temporary_.clear();
    return FileReason(target, error);
  }
  stream_ = StreamOver(fd);
  if (stream_ == nullptr) {
    const int error = errno;
    _close(fd);
    return Fail(FileReason(target, error));
  }
  rename_to_ = target;
  return "";
}

std::string AtomicFile::Commit() {
  if (stream_ == nullptr) return target_ + ": not open for writing";
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  // Kept before fclose can overwrite errno; fclose runs even after a failed flush, so the stream
  // is released.
  const int error = ok ? 0 : errno;
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  if (!ok) return Fail(FileReason(target_, error != 0 ? error : errno));
  if (in_place_) {
    temporary_.clear();
    return "";
  }
  if (!MoveFileExW(platform::WidePath(temporary_).c_str(), platform::WidePath(rename_to_).c_str(),
                   MOVEFILE_REPLACE_EXISTING)) {
    return Fail(target_ + ": " + platform::SystemMessage(GetLastError()));
  }
  temporary_.clear();
  return "";
}

// The stream is closed before the delete, because Windows refuses to delete a file that is open
// this way.
void AtomicFile::Abandon() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!in_place_ && !temporary_.empty()) _wunlink(platform::WidePath(temporary_).c_str());
  temporary_.clear();
}

}  // namespace host
