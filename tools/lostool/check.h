// Is a folder a working picture set for the show? The four files are loaded as the show
// loads them, each at its picture point, with the counter's first text painted after them,
// and the result is judged as the show will use it.
//
// Invariants:
// - A problem is something that breaks the show or what it is meant to show: a file missing
//   or unreadable, a loader's run-time error, a picture that is not 320 x 200 (a text header
//   of 320/200 included), a picture of one flat colour, four pictures alike, a flat source
//   strip for the attract loop, a column blend that cannot finish without a key, two
//   identical PCX pictures. Everything else is a note.
// - Each finding says in plain words what a viewer will see and which picture (and image,
//   when the set was made of images) causes it; each problem names a shell command that
//   mends it, making the pictures at fault again with `lostool make-set` from an image the
//   user chooses (the word IMAGE) and, where the pictures after them take their palette,
//   those again from their images.
// - The column blend's finish count is computed with the blend's own rules on the two left
//   quadrants as the transition finds them, against its limit of 62000.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/dos.h"
namespace platform {
class Machine;
}

namespace lostool {

// The finish count the column blend must reach to end without a key.
constexpr int32_t kBlendFinishCount = 62000;

// The finish count after the blend's two sweeps over 320 x 200 current pixels (upper-left)
// toward the targets (lower-left), both given row by row.
int32_t BlendFinishCount(const uint8_t* current, const uint8_t* target);

struct Finding {
  bool problem = false;
  std::string text;
  std::string mend;  // the shell command that mends it ("lostool make-set --sinn IMAGE -o DIR"), or ""
};

// How the mends are written: the folder their command writes, and what the set was made of.
struct MendAdvice {
  std::string folder;                 // the set's folder as the commands name it
  std::array<std::string, 4> images;  // each place's image, "" for a place that kept a file
  std::string others;                 // the --others the set was made with, or ""
};

struct CheckReport {
  std::vector<Finding> findings;
  int32_t blend_count = 0;
  bool Works() const {
    for (const Finding& f : findings) {
      if (f.problem) return false;
    }
    return true;
  }
};

// Loads the set on the machine given (resetting it), which need not be the show's PC. Files
// in memory are checked in place of the directory's files of the same names. The mends
// write into directory unless advice says otherwise.
CheckReport CheckPictureSet(platform::Machine& machine, const std::string& directory,
                            const platform::MemoryFiles* memory = nullptr, const MendAdvice* advice = nullptr);

// The command that makes the pictures of the places given (0 to 3, in the show's order)
// again from IMAGE, with the set's other images given again: "lostool make-set --sinn IMAGE
// -o DIR".
std::string MendCommand(const MendAdvice& advice, std::initializer_list<int> places);

// The place's name as a make-set option: "--sinn".
std::string PlaceOption(int place);

}  // namespace lostool
