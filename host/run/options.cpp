/*
 * Turns the command line into a checked Options. ParseOptions declares the options to CLI11, which
 * writes some values straight into the Options and leaves others in local strings; after the parse
 * those strings are converted, and names, output places and the key script are checked. A run file
 * given with --replay is read last and fills only what the command line left open. A check made
 * here that fails ends the call through Refuse, with one line on standard error and status 64, and
 * the Options may then be half filled.
 */
#include "host/run/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "host/run/build_parts.h"
#include "host/run/command_line.h"
#include "host/run/file_digest.h"
#include "host/text/cp437.h"
#include "host/run/key_help.h"
#include "host/run/key_script.h"
#include "host/run/message.h"
#include "host/run/output_places.h"
#include "host/run/run_file.h"
#include "platform/host_files.h"
#include "main/program.h"

namespace host {

namespace {

// Seconds as digits with an optional fraction of up to nine digits; nothing else.
std::optional<uint64_t> ParseSecondsText(const std::string& text, uint64_t max_seconds) {
  // Whole seconds and fraction are kept apart as integers, so nothing is rounded: "1.5" gives
  // whole 1 and fraction_ns 500000000, together 1500000000.
  uint64_t whole = 0, fraction_ns = 0;
  size_t i = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
    // Tested after every digit, so whole never grows far past max_seconds and the multiplication
    // cannot wrap, however long the text is.
    if (whole > max_seconds) return std::nullopt;
  }
  // At least one digit must stand before the point, so ".5", a sign and an empty text are all
  // refused.
  if (i == 0) return std::nullopt;
  if (i < text.size() && text[i] == '.') {
    const size_t first = ++i;
    // The first digit after the point is worth 10^8 ns and each further one a tenth of that:
    // "0.25" adds 2 x 100000000 and 5 x 10000000, which is 250000000 ns.
    uint64_t scale = 100000000;
    // A tenth digit is not consumed; i then stops short of the end, and the text is refused below
    // instead of being rounded.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - first < 9; ++i) {
      fraction_ns += static_cast<uint64_t>(text[i] - '0') * scale;
      scale /= 10;
    }
    // A point needs a digit after it: "5." is refused.
    if (i == first) return std::nullopt;
  }
  // Refuses anything left over, and lets the maximum itself pass only without a fraction: with a
  // limit of 10, "10.0" is taken and "10.1" is not.
  if (i != text.size() || (whole == max_seconds && fraction_ns > 0)) return std::nullopt;
  // With kLongestVirtualSeconds as the limit the result is at most 10^19, which still fits in 64
  // bits.
  return whole * 1000000000ull + fraction_ns;
}

// A whole number of the full unsigned 64-bit range, digits only.
std::optional<uint64_t> ParseSeed(const std::string& text) {
  // UINT64_MAX has 20 digits, so a longer text is refused at once, even when it is longer only
  // through leading zeros.
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before the multiplication, which would otherwise wrap unnoticed. With v at
    // 1844674407370955161 a digit 5 gives exactly UINT64_MAX and passes; a digit 6 lowers the
    // quotient by one and is refused.
    if (v > (UINT64_MAX - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

// "" on success, else "PATH: reason". Only a regular file: the open does not wait for a
// pipe's writer, and a pipe, device or folder is refused before anything is read.
}  // namespace

// num and den are written only when the result is true. The NTSC rates are matched as text, so
// "29.970" is refused.
bool ParseFrameRate(const std::string& text, int* num, int* den) {
  // The rates of NTSC video, n x 1000 / 1001 frames a second, by the names they go by.
  for (const auto& [name, n] : {std::pair{"23.976", 24000}, std::pair{"29.97", 30000}, std::pair{"59.94", 60000}}) {
    if (text == name) {
      *num = n;
      *den = 1001;
      return true;
    }
  }
  // At most three characters, all digits: std::stoi can then neither throw nor overflow. Leading
  // zeros pass, so "030" means 30.
  if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const int n = std::stoi(text);
  if (n < 10 || n > 240) return false;
  *num = n;
  *den = 1;
  return true;
}

namespace {

// Appends the file's bytes to *text and returns "", or one line with the printable path and the
// reason. After a failure partway, *text still holds what was read until then.
std::string ReadWholeFile(const std::string& path, std::string* text) {
  namespace files = platform::host_files;
  const std::string name = PrintableText(path);
  int error = 0;
  // The kind is asked first so that a folder or a pipe gets a reason of its own. The result of the
  // open is checked all the same, since the path can change between the two calls.
  const files::Kind kind = files::KindOf(path, &error);
  if (kind == files::Kind::kMissing) return name + ": " + std::strerror(error);
  if (kind == files::Kind::kDirectory) return name + ": is a folder, not a file";
  if (kind == files::Kind::kOther) return name + ": not a regular file (a device, a pipe or a socket)";
  const int file = files::OpenRegular(path, true, &error);
  if (file < 0) return name + ": " + std::strerror(error);
  uint8_t buffer[4096];
  for (;;) {
    const int64_t n = files::ReadSome(file, buffer, sizeof buffer, &error);
    if (n < 0) {
      // Each return after a successful open has to close the file first, as nothing else here does
      // it.
      files::Close(file);
      return name + ": " + std::strerror(error);
    }
    if (n == 0) break;
    text->append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    // Tested after each block, so the text passes the limit by at most 4096 bytes before reading
    // stops. A file of exactly 16 MiB is still taken.
    if (text->size() > (16u << 20)) {
      files::Close(file);
      return name + ": too large for a run file";
    }
  }
  files::Close(file);
  return "";
}

// The run file's images into o->pictures with their digests: each at its path, else (the
// run file and its images given to someone else) beside the run file under its name. "" or
// the one line saying which image is missing or has changed.
std::string ReplayImages(const std::string& run_file, const std::vector<RunFile::Image>& images, Options* o) {
  namespace fs = std::filesystem;
  // A run file given by its bare name has an empty parent path; the names tried below are then
  // relative to the current folder.
  const fs::path beside = platform::host_files::PathOf(run_file).parent_path();
  // Path and digest are added together, so pictures and picture_digests stay in step, index for
  // index. A failure leaves the images before it in both lists, and the caller then refuses the
  // run.
  for (const RunFile::Image& image : images) {
    std::string path = image.path;
    std::error_code error;
    // The overload with an error code does not throw: a path that cannot be examined counts as not
    // there, and the place beside the run file is tried.
    if (!fs::exists(platform::host_files::PathOf(path), error)) {
      // Its name as this system reads the path, else after a backslash: a run file made on
      // Windows names its images so.
      for (const fs::path& name : {platform::host_files::PathOf(path).filename(),
                                   platform::host_files::PathOf(path.substr(path.find_last_of("/\\") + 1))}) {
        // Where a backslash is no separator, "C:\set\a.png" gives itself as the first name and
        // "a.png" as the second. In a path without any separator find_last_of returns npos, and
        // npos + 1 is 0, so the second name is the whole path.
        const fs::path there = beside / name;
        if (fs::exists(there, error)) {
          path = platform::host_files::Utf8Of(there);
          break;
        }
      }
    }
    std::string digest;
    // When no file was found beside the run file either, path is still the recorded one, so the
    // reason is about the path the run file gives.
    if (const std::string why = FileDigest(path, &digest); !why.empty()) {
      return "an image the run played: " + why;
    }
    // Also compared for an image found beside the run file, so that another file that merely
    // shares its name is not played in its place.
    if (digest != image.digest) {
      return PrintableText(path) +
             " has changed since the run was saved (its bytes differ): give --pictures to play these keys with "
             "other images";
    }
    o->pictures.push_back(path);
    o->picture_digests.push_back(digest);
  }
  return "";
}

// The one line of a bad option; the status of the run.
int Refuse(const std::string& line) {
  // WriteMessage makes the line printable, so callers may put the user's text into it as it was
  // typed.
  WriteMessage("quadshow: " + line);
  return kExitUsage;
}

}  // namespace

// The Options must come in with their defaults: what is not given keeps them, and profile must not
// be null, since its name is read before the parse.
int ParseOptions(int argc, const char* const* argv, Options* o) {
  CLI::App app{
      "quadshow plays the 1996 VGA show from the four picture files in the current\n"
      "directory, on an emulated PC."};
  app.get_formatter()->column_width(28);

  // These hold the text of options that are converted only after the parse. machine starts as the
  // default profile's name, so the lookup further down works whether or not --machine was given.
  std::string time, keys, machine = std::string(o->profile->name);
  std::string until, seed;
  app.add_option("--dir", o->dir, "read the pictures from DIR")->type_name("DIR");
  app.add_option("--pictures", o->pictures,
                 "play up to four images (PNG, JPEG, GIF, BMP, PPM) or picture files, made into the\n"
                 "pictures as lostool make-set makes them; the show reads the other places from --dir\n"
                 "or the bundled folder")
      ->type_name("IMAGE...");
  app.add_option("--frontend", o->frontend,
                 "auto, window, terminal or headless (default auto: the window where there is a\n"
                 "display, the terminal where standard input and output are terminals)")
      ->type_name("NAME")
      ->check(CLI::IsMember({"auto", "window", "terminal", "headless"}));
  // The names joined as "a, b": one string for the help text and for both refusals of an unknown
  // machine.
  std::string machines;
  for (const platform::Profile& p : platform::Profiles()) {
    machines += (machines.empty() ? "" : ", ") + std::string(p.name);
  }
  std::vector<std::string> machine_names;
  for (const platform::Profile& p : platform::Profiles()) machine_names.emplace_back(p.name);
  app.add_option("--machine", machine, "the emulated PC: " + machines + " (default 486)")
      ->type_name("NAME")
      ->check(Offers(machine_names));
  // The returned option is kept because, tested as a bool after the parse, it tells whether --time
  // was given. The same goes for the other options kept in a variable and tested below.
  auto* time_opt = app.add_option("--time", time, "the time of day at start (default: now)")
      ->type_name("HH:MM:SS.hh");
  auto* seed_opt = app.add_option("--seed", seed,
                                  "seed the random source with N (0 to 2^64-1), not the clock")
                       ->type_name("N");
  // The range starts at 1, so the field's default of 0 stays free to mean that the command line
  // chose no slot.
  app.add_option("--open", o->open_slot, "play opening slot SLOT (the draw is still made)")
      ->type_name("SLOT")
      ->check(CLI::Range(1, static_cast<int>(show::kOpeningSlotCount)));
  app.add_option("--close", o->close_slot, "play closing slot SLOT (the draw is still made)")
      ->type_name("SLOT")
      ->check(CLI::Range(1, static_cast<int>(show::kClosingSlotCount)));
  auto* keys_opt = app.add_option("--keys", keys,
                                  "keystrokes at virtual times, e.g. \"@14+1:B 30:x\" "
                                  "(headless default: @14+1:Esc)")
                       ->type_name("SCRIPT");
  auto* until_opt = app.add_option("--until", until,
                                   "end the run at this virtual time, up to 10000000000 s (headless\n"
                                   "without it: after 10 virtual minutes without a scripted key, none\n"
                                   "still due)")
                        ->type_name("SECONDS");
  app.add_option("--trace", o->trace, "write every event as a JSON line to FILE")->type_name("FILE");
  app.add_option("--dump", o->dump, "write the virtual screen as PNG at each stage end into DIR")
      ->type_name("DIR");
  std::string start_at;
  app.add_option("--start-at", start_at,
                 "window and terminal: play unseen up to this virtual time, then in real time (e.g.\n"
                 "30, @14); headless, which is unpaced throughout, it changes nothing")
      ->type_name("WHEN");
  app.add_option("--save-keys", o->save_keys,
                 "at the end, write the run (start time, seed, machine, slots, keys) to FILE")
      ->type_name("FILE");
  app.add_option("--replay", o->replay,
                 "play the run written by --save-keys again; options given beside it win")
      ->type_name("FILE");
  Presentation& p = o->presentation;
  app.add_option("--scale", p.scale,
                 "window: each picture row N rows tall at start (default: the largest that fits)")
      ->type_name("N")
      ->check(CLI::Range(1, 32));
  // The flag is the reverse of the field it sets; p.aspect gets its negation after the parse.
  bool no_aspect = false;
  app.add_flag("--no-aspect", no_aspect, "window: square pixels instead of the 4:3 screen's");
  app.add_flag("--fullscreen", p.fullscreen, "window: start in full screen (Alt+Enter toggles)");
  app.add_flag("--overview", o->overview,
               "window: show the whole virtual screen beside the view (Ctrl+F2 toggles)");
  std::string scaling = "auto", look = "plain";
  app.add_option("--scaling", scaling,
                 "window: integer (every row the same whole number of rows), sharp (the largest "
                 "whole number, then smoothly to fill the window at 4:3), or auto: whole rows where "
                 "they fill 85 % of the height, sharp otherwise (default: auto)")
      ->type_name("auto|integer|sharp")
      ->check(CLI::IsMember({"auto", "integer", "sharp"}));
  app.add_option("--look", look,
                 "plain (the frame's pixels) or crt (as the 70 Hz VGA monitor showed them: lines with "
                 "darker gaps, a phosphor grille, a little glow) in the window, screenshots as the "
                 "screen looked, and videos and PNG frames at 5N x 6N (default: plain)")
      ->type_name("plain|crt")
      ->check(CLI::IsMember({"plain", "crt"}));
  app.add_flag("--desktop", o->desktop,
               "started from the desktop: screenshots into quadshow/ in the pictures folder "
               "(XDG_PICTURES_DIR) instead of the current folder");
  app.add_flag("--mute", o->mute, "no sound (in the window Ctrl+F8 toggles it)");
  std::string filter = "on";
  app.add_option("--speaker-filter", filter, "on: the small speaker's sound (default); off: the raw wave")
      ->type_name("on|off")
      ->check(CLI::IsMember({"on", "off"}));
  app.add_option("--terminal-colors", o->terminal_colors,
                 "terminal: the symbols' colours, truecolor, 256 or 16 (default auto: from COLORTERM "
                 "and TERM; images always in full colour)")
      ->type_name("N")
      ->check(CLI::IsMember({"auto", "truecolor", "256", "16"}));
  app.add_option("--terminal-graphics", o->terminal_graphics,
                 "terminal: draw with symbols, sixel or kitty images (default auto: the best the "
                 "terminal says it shows)")
      ->type_name("KIND")
      ->check(CLI::IsMember({"auto", "symbols", "sixel", "kitty"}));
  auto* record_opt =
      app.add_option("--record", o->record,
                     "record what is shown: FILE.gif (1600 x 1200, 4:3), FILE.mkv (the lossless master, with "
                     "the sound), FILE.mp4 or .webm (to share, with the sound), or a folder DIR for every "
                     "frame as PNG")
          ->type_name("FILE|DIR");
  // needs() makes CLI11 refuse this option when --record is not given with it.
  app.add_option("--record-scale", o->record_scale,
                 "the picture N times its size (default 1): an MKV or a folder of frames\n"
                 "640N x 400N, an MP4 or WebM 1920N x 1200N (N up to 3), a GIF 1600N x 1200N\n"
                 "(320N x 200N with --record-aspect square); N up to 8")
      ->type_name("N")
      ->check(CLI::Range(1, 8))
      ->needs(record_opt);
  std::string aspect = "4:3";
  app.add_option("--record-aspect", aspect, "a GIF in the display's shape, 4:3 (default), or of square pixels (a GIF only)")
      ->type_name("4:3|square")
      ->check(CLI::IsMember({"4:3", "square"}))
      ->needs(record_opt);
  std::string fps;
  auto* fps_opt = app.add_option("--record-fps", fps,
                                 "a video at a constant N frames a second (10 to 240, or 23.976, 29.97,\n"
                                 "59.94) that keeps every picture the rate can hold (default: each at its time)")
                      ->type_name("N")
                      ->needs(record_opt);
  app.add_option("--record-subtitles", o->record_subtitles,
                 "write the show's words (its messages, the counter's, the closing lines) as WebVTT")
      ->type_name("FILE.vtt");
  app.add_option("--audio", o->audio, "record the speaker as 48 kHz 16-bit mono WAV")->type_name("FILE.wav");
  app.footer(KeyHelpFooter() + MissingPartsNote() +
             "\nExit status: 0 after the show, the DOS error code after a run-time error stop,\n"
             "255 after Ctrl+Break or an early end, 64 for a bad option.");

  // Until this call the bound variables hold only defaults, so no check of a value may move above
  // it. A status of 0 or more is final, as after --help or a bad option; a negative one lets the
  // checks below go on.
  if (const int status = ParseCommandLine(app, argc, argv, "quadshow", kExitWriteFailed); status >= 0) return status;

  if (const std::string missing = MissingPart(o->frontend, o->record); !missing.empty()) {
    return Refuse(missing);
  }
  // Counted, not compared with the default: "--dir ." is a folder given, although it equals the
  // default.
  o->dir_given = app.count("--dir") > 0;
  p.aspect = !no_aspect;
  // Dereferenced without a test, because IsMember has let only its listed names through. A name
  // added to either list must therefore be known to ScalingNamed or LookNamed as well.
  p.scaling = *ScalingNamed(scaling);
  p.look = *LookNamed(look);
  o->record_square = aspect == "square";
  // Without the option record_fps_num stays 0, which keeps "no constant rate" apart from any rate
  // that ParseFrameRate can give.
  if (*fps_opt) {
    if (!ParseFrameRate(fps, &o->record_fps_num, &o->record_fps_den)) {
      return Refuse("--record-fps: '" + fps + "' is not a whole number from 10 to 240, 23.976, 29.97 or 59.94");
    }
  }
  o->sound.speaker_filter = filter == "on";
  // An unknown name leaves o->profile null, so the Options are not to be used after this refusal.
  o->profile = platform::FindProfile(machine);
  if (o->profile == nullptr) {
    return Refuse("--machine: no machine '" + machine + "' (choose " + machines + ")");
  }
  if (*time_opt) {
    o->time = ParseTimeOfDay(time);
    if (!o->time) {
      return Refuse("--time: '" + time + "' is not a time of day HH:MM:SS.hh");
    }
  }
  if (*seed_opt) {
    o->seed = ParseSeed(seed);
    if (!o->seed) {
      return Refuse("--seed: '" + seed + "' is not a whole number from 0 to " + std::to_string(UINT64_MAX));
    }
  }
  // In Options an empty string means that the option was not given. An empty name from the command
  // line would look just like that and be dropped without a word, so it is refused here while the
  // count still tells the two apart.
  for (const auto& [name, value] :
       {std::pair{"--trace", &o->trace}, std::pair{"--dump", &o->dump}, std::pair{"--save-keys", &o->save_keys},
        std::pair{"--replay", &o->replay}, std::pair{"--record", &o->record}, std::pair{"--audio", &o->audio},
        std::pair{"--record-subtitles", &o->record_subtitles}}) {
    if (app.count(name) > 0 && value->empty()) {
      return Refuse(std::string(name) + ": an empty name (leave the option out for none)");
    }
  }
  // An empty name is no image, though CLI11 takes --pictures "" as no images at all.
  if (app.count("--pictures") > 0 && (o->pictures.empty() || std::any_of(o->pictures.begin(), o->pictures.end(),
                                                                          [](const std::string& p) { return p.empty(); }))) {
    return Refuse("--pictures: an empty name (leave the option out for none)");
  }
  // Outputs that were not given go in with empty paths, which SharedOutputPlace skips. The kinds
  // matter: a recording and a dump folder clash with more than their own path.
  if (const std::string shared = SharedOutputPlace({{"--trace", o->trace},
                                                    {"--dump", o->dump, Output::Kind::kDumpFolder},
                                                    {"--save-keys", o->save_keys},
                                                    {"--record", o->record, Output::Kind::kRecording},
                                                    {"--audio", o->audio},
                                                    {"--record-subtitles", o->record_subtitles}});
      !shared.empty()) {
    return Refuse(shared);
  }
  if (*keys_opt) {
    // The parse serves only as a check here: o->keys keeps the text, not the parsed keys.
    const KeyScriptResult r = ParseKeyScript(keys);
    if (!r.error.empty()) {
      return Refuse("--keys: " + r.error);
    }
    o->keys = keys;
  }
  if (*until_opt) {
    // "0" is a valid limit and leaves until_ns set to 0, which is not the same as no limit.
    // "10000000000" is accepted and "10000000000.5" is refused.
    o->until_ns = ParseSecondsText(until, kLongestVirtualSeconds);
    if (!o->until_ns) {
      return Refuse("--until: '" + until + "' is not a number of seconds from 0 to " +
                    std::to_string(kLongestVirtualSeconds));
    }
  }
  if (app.count("--start-at") > 0) {
    std::string error;
    o->start_at = ParseScriptTime(start_at, &error);
    if (!o->start_at) {
      return Refuse("--start-at: '" + start_at + "': " + error);
    }
  }
  if (!o->replay.empty()) {
    // The file gives the run; what the command line says beside it wins, as it would over
    // any settings file, so that the same keys can be tried on another machine or folder.
    std::string text;
    // The reason from ReadWholeFile already begins with the path; the one from ParseRunFile gets
    // it added below.
    if (const std::string error = ReadWholeFile(o->replay, &text); !error.empty()) {
      return Refuse("--replay: " + error);
    }
    RunFile run;
    const std::string error = ParseRunFile(text, &run);
    if (!error.empty()) {
      return Refuse("--replay: " + o->replay + ": " + error);
    }
    // A run file that names no machine leaves the profile as it is.
    if (!run.machine.empty() && app.count("--machine") == 0) {
      o->profile = platform::FindProfile(run.machine);
      if (o->profile == nullptr) {
        return Refuse("--replay: " + o->replay + ": no machine '" + run.machine + "' (choose " + machines + ")");
      }
    }
    if (!run.dir.empty() && app.count("--dir") == 0) {
      o->dir = run.dir;
      o->dir_given = true;
    }
    // One --dir overrides either source a run file can name, its folder or the bundled pictures.
    if (run.bundled && app.count("--dir") == 0) {
      o->bundled_pictures = true;
      o->dir_given = true;
    }
    // With --pictures given, the recorded images are neither looked for nor compared, so a missing
    // or changed one does not stop the run, and picture_digests stays empty.
    if (!run.images.empty() && app.count("--pictures") == 0) {
      if (const std::string error = ReplayImages(o->replay, run.images, o); !error.empty()) {
        return Refuse("--replay: " + error);
      }
    }
    // Time, seed, keys and limit are optionals, still empty unless the command line set them
    // above. The slots are plain numbers, so for them the count decides.
    if (!o->time) o->time = run.time;
    if (!o->seed) o->seed = run.seed;
    if (app.count("--open") == 0) o->open_slot = run.open_slot;
    if (app.count("--close") == 0) o->close_slot = run.close_slot;
    if (!o->keys) o->keys = run.keys;
    if (!o->until_ns) o->until_ns = run.until_ns;
  }
  return -1;
}

}  // namespace host
