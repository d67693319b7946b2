// Reading a whole input file, or its beginning, with a bound, for the tools: one open, one
// copy in memory.
//
// Invariants:
// - Only a regular file is read; a folder, a device (/dev/zero), a pipe or a socket is refused
//   at once, and opening never blocks (a pipe without a writer is opened without waiting).
// - The type and size are those of the file opened (fstat on the descriptor read), and no
//   more than limit bytes are ever held, also when the file grows while it is read.
#pragma once

#include <cstdint>
#include <string>

namespace host {

enum class InputProblem { kNone, kCannotOpen, kNotAFile, kTooLarge, kReadFailed };

// Reads path into *bytes: "" on success, else a one-line reason beginning with path, and
// the kind of failure in *problem when given.
std::string ReadInputFile(const std::string& path, uint64_t limit, std::string* bytes,
                          InputProblem* problem = nullptr);
// The same for the first `count` bytes of path only (all of it when it is shorter), for a
// caller that needs no more to know the file; the whole file's size is held to the limit.
std::string ReadInputFileStart(const std::string& path, uint64_t limit, size_t count, std::string* bytes,
                               InputProblem* problem = nullptr);

// The size in bytes of a limit, as the reasons give it ("64 MiB").
std::string SizeText(uint64_t bytes);

}  // namespace host
