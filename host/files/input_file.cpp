#include "host/files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace host {

std::string SizeText(uint64_t bytes) {
  if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

namespace {

// The first `count` bytes of path, or all of it when it is no longer.
std::string ReadUpTo(const std::string& path, uint64_t limit, uint64_t count, std::string* bytes,
                     InputProblem* problem) {
  bytes->clear();
  InputProblem ignored;
  InputProblem& kind = problem != nullptr ? *problem : ignored;
  kind = InputProblem::kCannotOpen;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return path + ": " + std::strerror(errno);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat status {};
  if (fstat(fd, &status) != 0) return path + ": " + std::strerror(errno);
  kind = InputProblem::kNotAFile;
  if (S_ISDIR(status.st_mode)) return path + ": is a folder, not a file";
  if (!S_ISREG(status.st_mode)) return path + ": not a regular file (a device, a pipe or a socket)";
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  auto too_large = [&](uint64_t seen) {
    return path + ": " + std::to_string(seen) + " bytes, larger than the limit of " + SizeText(limit);
  };
  kind = InputProblem::kTooLarge;
  if (size > limit) return too_large(size);
  kind = InputProblem::kReadFailed;
  // Where the whole file is wanted, one byte more than its size shows a file that grew
  // meanwhile.
  const bool whole = count > size;
  try {
    bytes->resize(static_cast<size_t>(whole ? size + 1 : count));
  } catch (const std::bad_alloc&) {
    return path + ": not enough memory for its " + std::to_string(size) + " bytes";
  }
  size_t got = 0;
  while (got < bytes->size()) {
    const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      bytes->clear();
      return path + ": " + std::strerror(error);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (whole && got > size) {
    kind = InputProblem::kTooLarge;
    bytes->clear();
    return too_large(got) + " (it grows while it is read)";
  }
  bytes->resize(got);
  kind = InputProblem::kNone;
  return "";
}

}  // namespace

std::string ReadInputFile(const std::string& path, uint64_t limit, std::string* bytes,
                          InputProblem* problem) {
  return ReadUpTo(path, limit, UINT64_MAX, bytes, problem);
}

std::string ReadInputFileStart(const std::string& path, uint64_t limit, size_t count, std::string* bytes,
                               InputProblem* problem) {
  return ReadUpTo(path, limit, count, bytes, problem);
}

}  // namespace host
