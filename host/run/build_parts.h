// What this build of quadshow holds. The Windows build leaves out the terminal front end
// (libchafa, GLib and a POSIX terminal) and the video recorder (FFmpeg); a run that asks for
// either is refused at once with one line, as a bad option is.
#pragma once

#include <string>

namespace host {

#ifdef QUADSHOW_WITHOUT_TERMINAL
constexpr bool kHasTerminal = false;
#else
constexpr bool kHasTerminal = true;
#endif
#ifdef QUADSHOW_WITHOUT_VIDEO
constexpr bool kHasVideo = false;
#else
constexpr bool kHasVideo = true;
#endif

// Windows programs keep what the user makes in the user's own folders: there a run's
// screenshots go to the Pictures folder, however the program was started.
#ifdef _WIN32
constexpr bool kScreenshotsInPicturesFolder = true;
#else
constexpr bool kScreenshotsInPicturesFolder = false;
#endif

// "" when this build can play that front end and make that recording, else the line that
// says which part it lacks.
std::string MissingPart(const std::string& frontend, const std::string& record);

// For --help: the parts this build lacks, one line; "" when it has them all.
std::string MissingPartsNote();

}  // namespace host
