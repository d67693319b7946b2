/*
 * Turns the command line into the Options of a run. ParseOptions first lets CLI11 fill the plain
 * fields and a few local strings, then converts and checks those strings, and last fills what is
 * still open from a --replay file. That order matters: the merge can tell what the person gave
 * only once the command line's own values are in place. Errors found here are printed as one line
 * on standard error and end in kExitUsage.
 */
#include "host/options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/command_line.h"
#include "host/key_script.h"
#include "host/run_file.h"

namespace host {

// Takes HH:MM:SS with or without hundredths; without them cs stays 0. nullopt for a field out of
// range or for anything left over at the end.
std::optional<platform::TimeOfDay> ParseTimeOfDay(const std::string& text) {
  unsigned h = 0, m = 0, s = 0, cs = 0;
  int used = 0;
  // Each %n stores how far the scan has come and is not counted in n. "12:34:56" gives n = 3 and
  // used = 8; "12:34:56.78" gives n = 4 and used = 11. In "12:34:56.7x" used stops at 10 of 11
  // characters, which the length test below refuses.
  const int n = std::sscanf(text.c_str(), "%2u:%2u:%2u%n.%2u%n", &h, &m, &s, &used, &cs, &used);
  if (n < 3 || used != static_cast<int>(text.size()) || h > 23 || m > 59 || s > 59 || cs > 99) {
    return std::nullopt;
  }
  return platform::TimeOfDay{static_cast<uint8_t>(h), static_cast<uint8_t>(m),
                             static_cast<uint8_t>(s), static_cast<uint8_t>(cs)};
}

namespace {

// "" on success, else "PATH: reason".
std::string ReadWholeFile(const std::string& path, std::string* text) {
  // The content is appended to text, so the caller passes an empty string.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return path + ": " + std::strerror(errno);
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text->append(buffer, n);
    // The limit is 16 MiB, tested after each block, so that an endless input such as a device
    // cannot fill the memory; text exceeds it by at most one buffer.
    if (text->size() > (16u << 20)) {
      std::fclose(f);
      return path + ": too large for a run file";
    }
  }
  // fread returns 0 at the end and on an error alike; only ferror tells them apart. Both it and
  // errno are taken before fclose, which may change errno.
  const bool failed = std::ferror(f) != 0;
  const int error = errno;
  std::fclose(f);
  if (failed) return path + ": " + std::strerror(error);
  return "";
}

}  // namespace

// Returns -1 when the run can go on, otherwise the status to exit with. o must come in with its
// defaults and a profile that is not null. After an error it may be partly filled, and its profile
// may be null, so it is not to be used then.
int ParseOptions(int argc, const char* const* argv, Options* o) {
  CLI::App app{
      "quadshow plays the 1996 VGA show from the four picture files in the current\n"
      "directory, on an emulated PC."};
  app.get_formatter()->column_width(28);

  // The default machine goes through the same lookup by name as one that was given, so FindProfile
  // below needs no special case.
  std::string time, keys, machine = std::string(o->profile->name);
  std::string until;
  int64_t seed = 0;
  app.add_option("--dir", o->dir, "read the pictures from DIR")->type_name("DIR");
  app.add_option("--frontend", o->frontend,
                 "auto, window or headless (auto: the window where there is a display)")
      ->type_name("NAME")
      ->check(CLI::IsMember({"auto", "window", "terminal", "headless"}));
  // The names joined by ", ", for the help text and for both messages about an unknown machine.
  std::string machines;
  for (const platform::Profile& p : platform::Profiles()) {
    machines += (machines.empty() ? "" : ", ") + std::string(p.name);
  }
  app.add_option("--machine", machine, "the emulated PC: " + machines + " (default 486)")
      ->type_name("NAME");
  app.add_option("--time", time, "the time of day at start (default: now)")
      ->type_name("HH:MM:SS.hh");
  // The option itself is kept, because a seed of 0 is valid and the number alone cannot show
  // whether it was given. The range leaves out negative numbers, so the later cast to uint64_t
  // changes no value.
  auto* seed_opt = app.add_option("--seed", seed, "seed the random source with N, not the clock")
                       ->type_name("N")
                       ->check(CLI::Range(int64_t{0}, int64_t{INT64_MAX}));
  app.add_option("--open", o->open_slot, "play opening slot SLOT (the draw is still made)")
      ->type_name("SLOT")
      ->check(CLI::Range(1, 10));
  app.add_option("--close", o->close_slot, "play closing slot SLOT (the draw is still made)")
      ->type_name("SLOT")
      ->check(CLI::Range(1, 4));
  auto* keys_opt = app.add_option("--keys", keys,
                                  "keystrokes at virtual times, e.g. \"@14+1:B 30:x\" "
                                  "(headless default: @14+1:Esc)")
                       ->type_name("SCRIPT");
  auto* until_opt = app.add_option("--until", until,
                                   "end the run at this virtual time (up to 10000000000 s)")
                        ->type_name("SECONDS");
  app.add_option("--trace", o->trace, "write every event as a JSON line to FILE")->type_name("FILE");
  app.add_option("--dump", o->dump, "write the virtual screen as PNG at each stage end into DIR")
      ->type_name("DIR");
  std::string start_at;
  app.add_option("--start-at", start_at,
                 "play headless up to this virtual time, then in real time (e.g. 30, @14)")
      ->type_name("WHEN");
  app.add_option("--save-keys", o->save_keys,
                 "at the end, write the run (start time, seed, machine, slots, keys) to FILE")
      ->type_name("FILE");
  app.add_option("--replay", o->replay,
                 "play the run written by --save-keys again; options given beside it win")
      ->type_name("FILE");
  app.add_option("--scale", o->scale,
                 "window: each picture row N rows tall at start (default: the largest that fits)")
      ->type_name("N")
      ->check(CLI::Range(1, 32));
  // The flag says the opposite of the field it sets, so it is read into a local and inverted after
  // parsing.
  bool no_aspect = false;
  app.add_flag("--no-aspect", no_aspect, "window: square pixels instead of the 4:3 screen's");
  app.add_flag("--fullscreen", o->fullscreen, "window: start in full screen (Alt+Enter toggles)");
  app.add_flag("--overview", o->overview,
               "window: show the whole virtual screen beside the view (Ctrl+F2 toggles)");
  app.add_flag("--mute", o->mute, "no sound (Ctrl+F8 toggles)");
  std::string filter = "on";
  app.add_option("--speaker-filter", filter, "on: the small speaker's sound (default); off: the raw wave")
      ->type_name("on|off")
      ->check(CLI::IsMember({"on", "off"}));
  app.footer(
      "Exit status: 0 after the show, the DOS error code after a run-time error stop,\n"
      "255 after Ctrl+Break or an early end, 64 for a bad option.");

  // A status of 0 or more ends the program here; a negative one means that parsing succeeded and
  // the locals hold their values.
  if (const int status = ParseCommandLine(app, argc, argv, "quadshow", kExitWriteFailed); status >= 0) return status;

  o->aspect = !no_aspect;
  o->speaker_filter = filter == "on";
  o->profile = platform::FindProfile(machine);
  if (o->profile == nullptr) {
    std::fprintf(stderr, "quadshow: --machine: no machine '%s' (choose %s)\n", machine.c_str(),
                 machines.c_str());
    return kExitUsage;
  }
  if (!time.empty()) {
    o->time = ParseTimeOfDay(time);
    if (!o->time) {
      std::fprintf(stderr, "quadshow: --time: '%s' is not a time of day HH:MM:SS.hh\n", time.c_str());
      return kExitUsage;
    }
  }
  if (*seed_opt) o->seed = static_cast<uint64_t>(seed);
  if (*keys_opt) {
    // Parsed here only to report a malformed script before the run starts. The options keep the
    // text, not the parsed keys.
    const KeyScriptResult r = ParseKeyScript(keys);
    if (!r.error.empty()) {
      std::fprintf(stderr, "quadshow: --keys: %s\n", r.error.c_str());
      return kExitUsage;
    }
    o->keys = keys;
  }
  if (*until_opt) {
    o->until_ns = ParseVirtualSeconds(until);
    if (!o->until_ns) {
      std::fprintf(stderr, "quadshow: --until: '%s' is not a number of seconds from 0 to %llu\n",
                   until.c_str(), static_cast<unsigned long long>(kLongestVirtualSeconds));
      return kExitUsage;
    }
  }
  if (!start_at.empty()) {
    // The time is written as in a key script, so it may count from the start or from a step
    // ("@14").
    std::string error;
    o->start_at = ParseScriptTime(start_at, &error);
    if (!o->start_at) {
      std::fprintf(stderr, "quadshow: --start-at: '%s': %s\n", start_at.c_str(), error.c_str());
      return kExitUsage;
    }
  }
  if (!o->replay.empty()) {
    // The file gives the run; what the command line says beside it wins, as it would over
    // any settings file, so that the same keys can be tried on another machine or folder.
    std::string text;
    // This message already begins with the path. The one from ParseRunFile does not, so the path
    // is printed with it below.
    if (const std::string error = ReadWholeFile(o->replay, &text); !error.empty()) {
      std::fprintf(stderr, "quadshow: --replay: %s\n", error.c_str());
      return kExitUsage;
    }
    RunFile run;
    const std::string error = ParseRunFile(text, &run);
    if (!error.empty()) {
      std::fprintf(stderr, "quadshow: --replay: %s: %s\n", o->replay.c_str(), error.c_str());
      return kExitUsage;
    }
    // The profile is set whether or not --machine was given, so the value cannot show who chose
    // it; the option's count can. The folder and the two slots are decided the same way.
    if (!run.machine.empty() && app.count("--machine") == 0) {
      o->profile = platform::FindProfile(run.machine);
      if (o->profile == nullptr) {
        std::fprintf(stderr, "quadshow: --replay: %s: no machine '%s' (choose %s)\n",
                     o->replay.c_str(), run.machine.c_str(), machines.c_str());
        return kExitUsage;
      }
    }
    if (!run.dir.empty() && app.count("--dir") == 0) o->dir = run.dir;
    // For the optional fields, being empty is the test, which is why they had to be set from the
    // command line first. With --seed 0 and a file that says 7, o->seed already holds 0 and the 7
    // is passed over.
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
