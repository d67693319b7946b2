// Is a folder a working picture set for the show? The four files are loaded as the show
// loads them, each at its picture point, with the counter's first text painted after them,
// and the result is judged as the show will use it.
//
// Invariants:
// - A problem is something that breaks the show or what it is meant to show: a file missing
//   or unreadable, a loader's run-time error, a picture that is not 320 x 200 (a text header
//   of 320/200 included), a flat source strip for the attract loop, a column blend that
//   cannot finish without a key, two identical PCX pictures. Everything else is a note.
// - The column blend's finish count is computed with the blend's own rules on the two left
//   quadrants as the transition finds them, against its limit of 62000.
#pragma once

#include <cstdint>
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
  std::string mend;  // the command that mends it ("lostool encode IMAGE -o ..."), or ""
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
// in memory are checked in place of the directory's files of the same names.
CheckReport CheckPictureSet(platform::Machine& machine, const std::string& directory,
                            const platform::MemoryFiles* memory = nullptr);

// The command that makes picture i (0 to 3, in the show's order) of the set in directory
// from an image, as it needs to be: "lostool encode IMAGE -o DIR/sinn.los --format text
// --palette-from DIR/wirkungs.los".
std::string EncodeCommand(int i, const std::string& directory);

}  // namespace lostool
