// Where the bundled pictures of an installed program are, found from the running program's
// own location so that an installed tree can be moved as a whole (a package, a DESTDIR, a
// prefix under the home folder).
//
// Invariant: nothing here depends on the current directory; the show's own file reads stay
// as they are.
#pragma once

#include <string>

namespace host {

// The folder of the bundled pictures of an installed program, "" when there is none.
std::string BundledPicturesDirectory();

// The one line for standard error after the show ended because a picture was missing in
// dir: where the bundled pictures are and how to play them. "" when there are none.
std::string MissingPicturesHint(const std::string& dir);

}  // namespace host
