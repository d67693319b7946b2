// A file written under a temporary name beside its target and renamed into place once it is
// complete, so that a reader sees either the old file or the whole new one, never a part.
//
// Invariants:
// - The temporary lies in the target's own folder (rename is atomic only within one file
//   system); it is created exclusively, with the mode of any new file (0666 less the umask),
//   or with the permission bits of the file it replaces.
// - Until Commit succeeds the target is untouched; on any failure, on Abandon and on
//   destruction without Commit the temporary is removed.
// - A target that exists and is not a regular file (a terminal, /dev/null, a pipe) cannot be
//   replaced by a rename: it is written in place, and Commit reports its write errors.
// - Commit does not fsync: it protects against this program's own failures (a full disk, an
//   error, a signal), which a checked close and a rename cover; a disk flush per file would
//   cost a recording of frames thousands of flushes for a guarantee against power loss.
#pragma once

#include <cstdio>
#include <string>

namespace host {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { Abandon(); }

  // Creates the temporary for target: "" on success, else a one-line reason naming target.
  std::string Open(const std::string& target);
  // The open temporary, for fwrite, libpng or giflib (through an output function; giflib's
  // own file-handle calls close the descriptor). Null when not open.
  FILE* stream() { return stream_; }
  // The temporary's name, for libraries that open a file by name.
  const std::string& temporary_path() const { return temporary_; }
  const std::string& target() const { return target_; }
  // Flushes, checks, closes and renames into place: "" on success, else the reason. The
  // temporary is gone afterwards either way.
  std::string Commit();
  // Removes the temporary now; the target stays as it was.
  void Abandon();

 private:
  std::string Fail(const std::string& reason);
  FILE* StreamOver(int fd);

  struct Sink {
    int fd = -1;
    int error = 0;  // of the first write or close that failed
  };
  Sink sink_;

  FILE* stream_ = nullptr;
  std::string target_;
  std::string temporary_;
  std::string rename_to_;  // the target, or the file a link target names
  bool in_place_ = false;
};

}  // namespace host
