#include "host/files/own_pictures.h"

#include <cstring>

#include "host/driver/module.h"
#include "host/files/child_output.h"
#include "platform/host_files.h"

namespace host {
namespace {

// lostool beside the program, as installed, else in the build tree's tools/lostool/ from the
// program's folder (quadshow) or its parent (the test programs in tests/). *unusable: the
// first file of that name found that cannot be run.
std::string Lostool(std::string* dir, std::string* unusable) {
  std::string why;
  *dir = ProgramFolder(&why);
  if (dir->empty()) return "";
  const std::string& folder = *dir;
  const std::string file = ProgramFile("lostool");
  for (const std::string& candidate :
       {folder + "/" + file, folder + "/tools/lostool/" + file, folder + "/../tools/lostool/" + file}) {
    if (IsProgram(candidate)) return candidate;
    int error = 0;
    if (unusable->empty() && platform::host_files::KindOf(candidate, &error) != platform::host_files::Kind::kMissing) {
      *unusable = candidate;
    }
  }
  return "";
}

}  // namespace

std::string ParsePictureStream(const std::string& stream, platform::MemoryFiles* set) {
  set->clear();
  size_t at = 0;
  while (at < stream.size()) {
    const size_t end = stream.find('\n', at);
    if (end == std::string::npos) return "a file's line has no end";
    const std::string line = stream.substr(at, end - at);
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 == line.size() ||
        line.find_first_not_of("0123456789", blank + 1) != std::string::npos || line.size() - blank > 12) {
      return "not a line NAME SIZE: '" + line.substr(0, 40) + "'";
    }
    const size_t size = std::stoull(line.substr(blank + 1));
    at = end + 1;
    if (stream.size() - at < size) return line.substr(0, blank) + ": " + std::to_string(size) + " bytes announced, fewer sent";
    set->emplace_back(line.substr(0, blank), stream.substr(at, size));
    at += size;
  }
  return "";
}

std::string MakeOwnPictures(const std::vector<std::string>& images, const std::string& others,
                            platform::MemoryFiles* set, std::string* report,
                            const std::function<bool()>& go_on) {
  set->clear();
  report->clear();
  std::string folder, unusable;
  const std::string lostool = Lostool(&folder, &unusable);
  if (lostool.empty() && !unusable.empty()) {
    return "lostool, which makes the pictures, cannot be run: " + unusable + " is not an executable program";
  }
  if (lostool.empty()) {
    return "lostool, which makes the pictures, is not installed beside quadshow (in " +
           (folder.empty() ? std::string("a folder that cannot be told") : folder) + ")";
  }
  std::vector<std::string> args = {"make-set"};
  // Each image an argument of its own, after "--": a name beginning with "-" stays a name.
  if (!others.empty()) args.insert(args.end(), {"--others", others});
  args.insert(args.end(), {"-o", "-", "--"});
  args.insert(args.end(), images.begin(), images.end());
  std::string out, err, error;
  const int status = Collect(lostool, args, &out, &err, &error, go_on);
  if (status < 0) return error;
  // 0: a working set, 1 with files: a set with problems, which plays as the show plays it.
  if ((status == 0 || status == 1) && !out.empty()) {
    if (std::string bad = ParsePictureStream(out, set); !bad.empty()) return lostool + ": " + bad;
    *report = err;
    return "";
  }
  // lostool's own line says why: "lostool: a.png: not a readable GIF".
  std::string why = err.substr(0, err.find('\n'));
  for (const char* prefix : {"lostool: ", "make-set: "}) {
    if (why.rfind(prefix, 0) == 0) why = why.substr(std::strlen(prefix));
  }
  return why.empty() ? lostool + " ended with status " + std::to_string(status) : why;
}

}  // namespace host
