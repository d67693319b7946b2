// The digest of a file's bytes, by which a run file notices that an image it played has
// changed since: SHA-256, written "sha256:" and 64 lower-case hex digits.
//
// Invariant: the file is read in blocks, never held whole, and only a regular file is read.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The digest of bytes held in memory.
std::string DigestOf(std::string_view bytes);

// The digest of the file at path into *digest: "" or why it cannot be read ("PATH: reason").
std::string FileDigest(const std::string& path, std::string* digest);

}  // namespace host
