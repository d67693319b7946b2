// A folder made under a temporary name beside its target and put in its place when it is
// complete, so that a reader sees either the old folder or the whole new one.
//
// Invariants:
// - The temporary folder lies beside the target (".NAME.XXXXXXXX~"); until Commit succeeds
//   the target is untouched, and on any failure, on Abandon and on destruction without
//   Commit the temporary goes with everything in it.
// - A target that exists is replaced only when it is a folder holding nothing but what the
//   caller's test accepts (the files of an earlier folder of the same kind): a folder of
//   anything else is never taken away. The replaced folder's contents go once the new one
//   stands in its place. Where the system exchanges two names at once (Linux) the target is
//   never missing; elsewhere it is missing between two renames.
#pragma once

#include <functional>
#include <string>

namespace host {

class AtomicFolder {
 public:
  using Replaceable = std::function<bool(const std::string& name)>;

  AtomicFolder() = default;
  AtomicFolder(const AtomicFolder&) = delete;
  AtomicFolder& operator=(const AtomicFolder&) = delete;
  ~AtomicFolder() { Abandon(); }

  // Makes the temporary folder for target: "" on success, else a one-line reason naming it.
  std::string Open(const std::string& target, Replaceable replaceable);
  // Where the files go until Commit.
  const std::string& temporary_path() const { return temporary_; }
  const std::string& target() const { return target_; }
  // Puts the folder in the target's place: "" or the reason; the temporary is gone either way.
  std::string Commit();
  void Abandon();

 private:
  // "" when the folder at path may be replaced, else why not.
  std::string CheckReplaceable(const std::string& path) const;

  std::string target_;
  std::string temporary_;
  std::string rename_to_;
  Replaceable replaceable_;
};

}  // namespace host
