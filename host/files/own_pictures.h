// Pictures of one's own: images (or picture files) made into the show's four pictures in
// memory by `lostool make-set`, the picture tool installed beside quadshow, so that quadshow
// itself links none of the image libraries.
//
// Invariants:
// - Nothing is written to disk: lostool hands the four files over a pipe and quadshow serves
//   them to the emulated PC from memory.
// - lostool is run from the program's own folder (or the build tree's tools/lostool/) with
//   the images as arguments of its own, never through a shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace host {

// Makes the set: the images in their places, the other places from the folder others (""
// for none). *report gets lostool's findings on the set, one a line, as `lostool check`
// gives them. Returns "" or why the set could not be made (one line). go_on, when given, is
// asked now and then while lostool works; once it says false lostool is stopped and the
// set is not made.
std::string MakeOwnPictures(const std::vector<std::string>& images, const std::string& others,
                            platform::MemoryFiles* set, std::string* report,
                            const std::function<bool()>& go_on = {});

// Reads the files that `lostool make-set -o -` writes: each a line "NAME SIZE" and SIZE
// bytes. "" or what is wrong with the stream.
std::string ParsePictureStream(const std::string& stream, platform::MemoryFiles* set);

}  // namespace host
