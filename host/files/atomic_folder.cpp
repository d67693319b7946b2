/*
 * Prepares a folder beside its target for the caller to fill, then renames it into place.
 * temporary_ carries the state: empty means nothing is pending, otherwise it names the folder that
 * Abandon deletes. Once the old folder has been moved out of the way, the same field names that
 * one, so a single cleanup serves success and failure. The contents of an existing target are
 * tested in Open and again in Commit, since they can change in between.
 */
#include "host/files/atomic_folder.h"

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/host_files.h"

namespace host {
namespace {

namespace fs = std::filesystem;

using platform::host_files::PathOf;
using platform::host_files::Utf8Of;

std::string Reason(const std::string& target, const std::error_code& error) { return target + ": " + error.message(); }

// The multiplier is odd, so numbers within one process do not repeat until the 32-bit counter
// wraps; the random seed makes a clash between processes unlikely. With a seed of 0 the first
// three results are 0, 2654435761 and 1013904226.
uint32_t UniqueNumber() {
  static std::atomic<uint32_t> counter{0};
  static const uint32_t seed = [] {
    std::random_device device;
    return device();
  }();
  return seed ^ (counter++ * 2654435761u);
}

}  // namespace

std::string AtomicFolder::CheckReplaceable(const std::string& path) const {
  std::error_code error;
  // A folder that cannot be listed yields no entries, so the loop is skipped and the error is
  // reported after it. An empty folder passes.
  for (const auto& entry : fs::directory_iterator(PathOf(path), error)) {
    const std::string name = Utf8Of(entry.path().filename());
    if (!entry.is_regular_file(error) || !replaceable_(name)) {
      return target_ + ": holds other files than a recording of frames ('" + name + "'): give a new or empty folder";
    }
  }
  if (error) return Reason(target_, error);
  return "";
}

std::string AtomicFolder::Open(const std::string& target, Replaceable replaceable) {
  Abandon();
  target_ = target;
  replaceable_ = std::move(replaceable);
  if (target.empty()) return "an empty folder name";
  // Trailing separators would make filename() empty: "shots//" becomes "shots", while a lone "/"
  // stays as it is.
  std::string path = target;
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  std::error_code error;
  const fs::file_status status = fs::status(PathOf(path), error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) return target + ": not a folder";
    if (std::string why = CheckReplaceable(path); !why.empty()) return why;
    // The folder a link names is replaced, and the link stays a link.
    if (fs::is_symlink(fs::symlink_status(PathOf(path), error))) {
      // The parent is taken from the resolved path, so the temporary lies beside the real folder
      // and not beside the link, where a rename could cross file systems.
      const fs::path resolved = fs::canonical(PathOf(path), error);
      if (error) return Reason(target, error);
      path = Utf8Of(resolved);
    }
  } else if (error && error != std::errc::no_such_file_or_directory) {
    return Reason(target, error);
  }
  const fs::path full = PathOf(path);
  const std::string name = Utf8Of(full.filename());
  if (name.empty() || name == "." || name == "..") return target + ": give the folder by its name";
  const fs::path folder = full.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x~", UniqueNumber());
    // The cut to 200 bytes leaves room for the 11 added ones under the usual limit of 255 for a
    // name. "shots" with the number 0x1f gives ".shots.0000001f~".
    const fs::path candidate = folder / PathOf("." + name.substr(0, 200) + suffix);
    // False without an error means that the folder already exists, so the loop goes on to another
    // number.
    if (fs::create_directory(candidate, error)) {
      temporary_ = Utf8Of(candidate);
      break;
    }
    if (error) return Reason(target, error);
  }
  if (temporary_.empty()) return target + ": no free temporary name beside it";
  // The new folder takes over the old one's permissions; a failure here is ignored.
  if (fs::exists(status)) fs::permissions(PathOf(temporary_), status.permissions(), error);
  rename_to_ = path;
  return "";
}

std::string AtomicFolder::Commit() {
  if (temporary_.empty()) return target_ + ": not open for writing";
  std::error_code error;
  const fs::path temporary = PathOf(temporary_), target = PathOf(rename_to_);
  const fs::file_status status = fs::status(target, error);
  if (!fs::exists(status)) {
    fs::rename(temporary, target, error);
    if (error) {
      Abandon();
      return Reason(target_, error);
    }
    temporary_.clear();
    return "";
  }
  // Whatever came into the folder meanwhile is not taken away either.
  if (std::string why = fs::is_directory(status) ? CheckReplaceable(rename_to_) : target_ + ": not a folder";
      !why.empty()) {
    Abandon();
    return why;
  }
#ifdef RENAME_EXCHANGE
  // The two folders change places at once; the old one, now under the temporary name, goes.
  if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, rename_to_.c_str(), RENAME_EXCHANGE) != 0) {
    const std::string reason = Reason(target_, std::error_code(errno, std::generic_category()));
    Abandon();
    return reason;
  }
#else
  // The old folder aside, the new one in its place; the old one then goes.
  const fs::path aside = PathOf(temporary_ + "old");
  fs::rename(target, aside, error);
  if (!error) fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    // If the second rename failed, the old folder goes back to its name. If the first one failed,
    // the target is still there and nothing is moved.
    if (!fs::exists(target, ignored)) fs::rename(aside, target, ignored);
    Abandon();
    return Reason(target_, error);
  }
  temporary_ = Utf8Of(aside);
#endif
  // On both routes temporary_ now names the old folder, so this removes the replaced contents and
  // not the new ones.
  Abandon();
  return "";
}

void AtomicFolder::Abandon() {
  if (temporary_.empty()) return;
  std::error_code ignored;
  fs::remove_all(PathOf(temporary_), ignored);
  temporary_.clear();
}

}  // namespace host
