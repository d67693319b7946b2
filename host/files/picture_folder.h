// Where the pictures come from: the folder given, else the current directory, else the
// bundled pictures found from the running program's own location, so that an installed tree
// can be moved as a whole (a package, a DESTDIR, a prefix under the home folder) and a
// program unpacked anywhere finds them beside it.
//
// Invariant: the bundled pictures stand in only for a current directory that holds none of
// the four files; a folder given, or one that holds some of them, is played as the show
// plays it, failing as the show fails.
#pragma once

#include <string>

namespace host {

// The four picture files, in the order the show loads them.
constexpr const char* kPictureFiles[4] = {"schutz.los", "wirkungs.los", "sinn.los", "nutz.los"};

// The folder of the bundled pictures: "pictures" beside the program, else
// share/quadshow/pictures of its installation, else (a tool in the build tree) the build
// tree's pictures two folders up; "" when there is none.
std::string BundledPicturesDirectory();

// The folder to play: dir when it was given; else the current directory, or the bundled
// pictures when it holds none of the four, with the line saying so in *note.
std::string PictureFolder(const std::string& dir, bool given, std::string* note);

// The one line for standard error after the show ended because a picture or the folder was
// missing in dir (status 2 or 3) or could not be read (5): the file, the folder, whether it
// exists, why it cannot be read, and where the bundled pictures are.
std::string PictureFailureLine(const std::string& dir, int status);

}  // namespace host
