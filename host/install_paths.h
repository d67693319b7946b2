// Where the files installed beside a program are: the bundled pictures and the loadable
// modules, found from the running program's own location so that an installed tree can be
// moved as a whole (a package, a DESTDIR, a prefix under the home folder).
//
// Invariants:
// - Nothing here depends on the current directory; the show's own file reads stay as they are.
// - In the build tree, modules lie beside the program; in an installed tree, under the
//   library folder that the build was configured with, relative to the binary folder.
#pragma once

#include <string>

namespace host {

// The folder of the running program, "" when it cannot be told.
std::string ProgramDirectory();

// The folder of the bundled pictures of an installed program, "" when there is none.
std::string BundledPicturesDirectory();

// The path of the module file_name (e.g. "quadshow-window.so"): beside the program, else in
// the installed module folder. "" when neither holds it.
std::string FindModule(const std::string& file_name);

// The one line for standard error after the show ended because a picture was missing in
// dir: where the bundled pictures are and how to play them. "" when there are none.
std::string MissingPicturesHint(const std::string& dir);

}  // namespace host
