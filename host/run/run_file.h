// The run file: what makes a run of the show again, written so that a person can read and
// edit it. A run is a pure function of its pictures, machine, start time, seed, slots and
// keys, so these and the time it was ended from outside (if it was) are all it holds.
//
//   # quadshow run: play it again with  quadshow --replay FILE
//   time 14:03:27.35
//   seed 235078435
//   machine 486
//   dir /home/me/pictures
//   image sha256:9f86d081884c7d65... /home/me/b.png
//   open 3
//   close 2
//   keys @14+1.2:B
//   keys @14+10.5:Esc
//   until 31.5
//
// One setting a line, its name, blanks and its value; "#" starts a comment line. `keys`
// lines hold items of a key script (--keys), as many lines as wanted; `until` is the virtual
// time at which the run was ended from outside (a closed window, --until, a signal). In a
// value "%", controls and a blank at either end are written %XX, as in the link, so that
// every value (a folder with a line break or a trailing blank) comes back as it was. Read as
// strictly as the link: each setting but keys and image once, and at least one.
//
// The pictures: `pictures bundled` for the bundled set, wherever the replaying program has
// it installed (in place of `dir`, which names a folder of one machine); `image DIGEST PATH`
// for each image or picture file of one's own (--pictures, or dropped on the window), in the
// order given, with the SHA-256 digest of its bytes by which a replay notices a changed
// image; the other places then come from `dir` or the bundled set. Older run files, which
// name only a `dir`, read as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time_of_day.h"

namespace host {

struct RunFile {
  std::optional<platform::TimeOfDay> time;
  std::optional<uint64_t> seed;
  std::string machine;  // "" when the file names none
  std::string dir;      // "" when the file names none
  bool bundled = false;  // the bundled pictures, wherever they are installed
  // Pictures of one's own: each image's digest ("sha256:HEX") and path, in the order given.
  struct Image {
    std::string digest;
    std::string path;
    bool operator==(const Image&) const = default;
  };
  std::vector<Image> images;
  // A link's run played pictures of one's own, which the link cannot carry.
  bool own_pictures = false;
  uint16_t open_slot = 0;   // 0: drawn
  uint16_t close_slot = 0;  // 0: drawn
  std::string keys;         // a key script
  std::optional<uint64_t> until_ns;
};

std::string FormatRunFile(const RunFile& run);
// "" on success, else one line naming the line of the text at fault.
std::string ParseRunFile(std::string_view text, RunFile* run);
// One setting of a run file (a line's name and value) into *run: "" or the reason.
std::string ParseRunSetting(std::string_view name, std::string_view value, RunFile* run);

// A run as a link's fragment (what follows "#" in the page's URL): the run file's settings,
// its lines joined by "&", each name and value joined by "=", one `keys=` a key:
//
//   time=14:03:27.35&seed=235078435&machine=486&open=3&close=2&keys=@14+1.2:B&keys=@14+10.5:Esc
//
// Values keep the characters a fragment allows as they are; "%", "&", "=", "#", blanks,
// controls and bytes beyond ASCII are written %XX. A link holds no folder and no images:
// the page plays its own pictures, and `pictures=own` says that the run played pictures of
// one's own, which the link cannot carry. At most kRunLinkLength characters, so that a link stays one that mail
// and chat programs pass on whole.
constexpr size_t kRunLinkLength = 4096;
// The fragment, or "" when the run needs more than kRunLinkLength characters.
std::string FormatRunLink(const RunFile& run);
// Reads a fragment strictly (no "#"): every setting known, each once but keys, the time of
// day given, the machine one there is. "" on success, else one line saying what is wrong.
std::string ParseRunLink(std::string_view text, RunFile* run);

// "HH:MM:SS.hh".
std::string FormatTimeOfDay(const platform::TimeOfDay& t);
// "HH:MM:SS.hh" (the fraction may be left out; ".5" is 50 hundredths); nullopt when
// malformed.
std::optional<platform::TimeOfDay> ParseTimeOfDay(const std::string& text);

}  // namespace host
