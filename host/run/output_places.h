// The files and folders a run writes, each of its own: two outputs on one place would have one
// replace the other at the end (every output is written under a temporary name and put in
// place when whole), so a run that names one place twice is refused before anything is made.
//
// One place: the same path after ".", "..", links and the current folder are resolved, or,
// for what exists, the same file (a hard link too). A folder of frames (--record DIR) is
// replaced whole, so nothing else may lie in it; the dump folder (--dump DIR) takes other
// files beside its own. A device or a pipe (/dev/null, a terminal) is written in place and
// may take several outputs.
#pragma once

#include <string>
#include <vector>

namespace host {

// The files that --dump writes into its folder, one as each stage ends.
constexpr const char* kDumpFiles[5] = {"pictures.png", "opening.png", "loop.png", "closing.png", "cleared.png"};

struct Output {
  const char* option;  // "--trace"
  std::string path;    // as given; "" for none
  enum class Kind { kFile, kDumpFolder, kRecording } kind = Kind::kFile;
};

// "" when every output has a place of its own, else the one line that says which two share
// one (names in their printable form).
std::string SharedOutputPlace(const std::vector<Output>& outputs);

}  // namespace host
