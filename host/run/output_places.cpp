/*
 * Finds outputs of one run that would get in each other's way. Each path given is first resolved
 * to the place where it would be written; the places are then compared in pairs, for being the
 * same, for lying inside a recording's folder and for being a file that the dump writes. The first
 * clash comes back as one line, or "" when there is none.
 */
#include "host/run/output_places.h"

#include <filesystem>
#include <system_error>

#include "host/text/cp437.h"
#include "platform/host_files.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// The path with links, "." and ".." resolved as far as it exists, and a link that names
// nothing yet followed to what it names: where the file will be written.
fs::path Place(const std::string& given) {
  std::error_code error;
  fs::path path = fs::absolute(platform::host_files::PathOf(given), error);
  if (error) return fs::path(platform::host_files::PathOf(given)).lexically_normal();
  // Only a link whose target does not exist is followed by hand. The limit of 40 ends a ring of
  // links.
  for (int hops = 0; hops < 40; ++hops) {
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::is_symlink(status) || fs::exists(path, error)) break;
    const fs::path to = fs::read_symlink(path, error);
    if (error) break;
    // A relative target counts from the link's own folder: "out/x" naming "y" leads to "out/y".
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  fs::path place = fs::weakly_canonical(path, error);
  if (error) place = path.lexically_normal();
  // "frames/" and "frames" are one folder.
  while (place.has_parent_path() && !place.has_filename() && place != place.root_path()) {
    place = place.parent_path();
  }
  return place;
}

// Whether inner lies inside the folder outer.
bool Within(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  // Whole parts are compared, so "ab" is not within "a", and a folder is not within itself.
  return i != inner.end();
}

// Written in place, never replaced: a device, a pipe, a socket.
bool InPlace(const fs::path& place) {
  std::error_code error;
  const fs::file_status status = fs::status(place, error);
  return !error && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

std::string Named(const Output& o) { return o.option + std::string(" ") + PrintableText(o.path); }

}  // namespace

std::string SharedOutputPlace(const std::vector<Output>& outputs) {
  std::vector<std::pair<const Output*, fs::path>> given;
  for (const Output& o : outputs) {
    if (!o.path.empty()) given.emplace_back(&o, Place(o.path));
  }
  for (size_t a = 0; a < given.size(); ++a) {
    // Both orders are visited because the two folder checks treat first and second differently.
    for (size_t b = 0; b < given.size(); ++b) {
      if (a == b) continue;
      const auto& [first, first_place] = given[a];
      const auto& [second, second_place] = given[b];
      std::error_code error;
      // equivalent also finds one existing file under two names, such as hard links; an error
      // counts as different.
      const bool same = first_place == second_place || fs::equivalent(first_place, second_place, error);
      // a < b avoids testing a pair twice, and two outputs may share a device such as /dev/null.
      if (same && a < b && !InPlace(first_place)) {
        return Named(*first) + " and " + Named(*second) + " are one place: give each output its own";
      }
      if (first->kind == Output::Kind::kRecording && Within(second_place, first_place)) {
        return Named(*second) + " lies in the folder of " + Named(*first) +
               ", which the recording replaces whole: give each output its own place";
      }
      if (first->kind == Output::Kind::kDumpFolder && second_place.has_parent_path() &&
          second_place.parent_path() == first_place) {
        for (const char* dump : kDumpFiles) {
          if (second_place.filename() == dump) {
            return Named(*second) + " is a file that " + Named(*first) + " writes: give each output its own place";
          }
        }
      }
    }
  }
  return "";
}

}  // namespace host
