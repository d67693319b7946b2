/*
 * Loads a regular file, or just its start, into a string under a size limit. Both public readers
 * go through ReadUpTo and differ only in the count they pass. The kind of problem is set ahead of
 * each step, so an early return already carries the right one, and kNone is set only at the very
 * end.
 */
#include "host/files/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/host_files.h"

namespace host {

std::string SizeText(uint64_t bytes) {
  // Only whole multiples are shortened: 67108864 gives "64 MiB", 67108865 gives "67108865 bytes"
  // and 0 gives "0 bytes".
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
  int error = 0;
  const platform::host_files::Kind type = platform::host_files::KindOf(path, &error);
  if (type == platform::host_files::Kind::kMissing) return path + ": " + std::strerror(error);
  kind = InputProblem::kNotAFile;
  if (type == platform::host_files::Kind::kDirectory) return path + ": is a folder, not a file";
  if (type != platform::host_files::Kind::kRegular) {
    return path + ": not a regular file (a device, a pipe or a socket)";
  }
  kind = InputProblem::kCannotOpen;
  const int fd = platform::host_files::OpenRegular(path, true, &error);
  if (fd < 0) return path + ": " + std::strerror(error);
  // Closes the descriptor on every return below, early or not.
  struct Closer {
    int fd;
    ~Closer() { platform::host_files::Close(fd); }
  } closer{fd};
  uint64_t size = 0;
  if (!platform::host_files::SizeOf(fd, &size, &error)) return path + ": " + std::strerror(error);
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
    // For a file of 10 bytes, a count of 4 makes a buffer of 4 and a count of 10 one of 10, while
    // UINT64_MAX makes 11; an 11th byte read then proves growth.
    bytes->resize(static_cast<size_t>(whole ? size + 1 : count));
  } catch (const std::bad_alloc&) {
    return path + ": not enough memory for its " + std::to_string(size) + " bytes";
  }
  size_t got = 0;
  while (got < bytes->size()) {
    // Each request is capped at 1 GiB so that the length fits the 32-bit parameter.
    const int64_t n = platform::host_files::ReadSome(
        fd, reinterpret_cast<uint8_t*>(bytes->data()) + got,
        static_cast<uint32_t>(std::min<size_t>(bytes->size() - got, size_t{1} << 30)), &error);
    if (n < 0) {
      bytes->clear();
      return path + ": " + std::strerror(error);
    }
    // The normal end of a whole read, as the spare byte finds nothing. A file that shrank also
    // stops here and succeeds with what it had; the resize below cuts the rest.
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
  // The largest count exceeds any real size, which selects the check for growth.
  return ReadUpTo(path, limit, UINT64_MAX, bytes, problem);
}

std::string ReadInputFileStart(const std::string& path, uint64_t limit, size_t count, std::string* bytes,
                               InputProblem* problem) {
  return ReadUpTo(path, limit, count, bytes, problem);
}

}  // namespace host
