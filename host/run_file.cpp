/*
 * Turns a run's settings into lines of name and value, and reads such text back. Formatting leaves
 * out settings that are absent, empty or zero, and parsing starts from a cleared RunFile, so a
 * missing line stands for the default. Keys are one blank-separated script in memory and one key a
 * line in the text. The first faulty line ends the reading with its number and the reason, the
 * settings of earlier lines being stored already.
 */
#include "host/run_file.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "host/key_script.h"
#include "host/options.h"

namespace host {
namespace {

template <typename T>
bool ParseNumber(std::string_view s, T* value) {
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), *value);
  // The number must fill the whole text: "12x" stops before the x and fails, as does a value too
  // large for T.
  return error == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::string FormatTimeOfDay(const platform::TimeOfDay& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", t.hours, t.minutes, t.seconds,
                t.hundredths);
  return text;
}

std::string FormatRunFile(const RunFile& run) {
  std::string out = "# quadshow run: play it again with  quadshow --replay FILE\n";
  if (run.time) out += "time " + FormatTimeOfDay(*run.time) + "\n";
  if (run.seed) out += "seed " + std::to_string(*run.seed) + "\n";
  if (!run.machine.empty()) out += "machine " + run.machine + "\n";
  if (!run.dir.empty()) out += "dir " + run.dir + "\n";
  if (run.open_slot != 0) out += "open " + std::to_string(run.open_slot) + "\n";
  if (run.close_slot != 0) out += "close " + std::to_string(run.close_slot) + "\n";
  // One key a line, so that a person can find, move and delete keys.
  size_t pos = 0;
  while (pos < run.keys.size()) {
    const size_t end = std::min(run.keys.find_first_of(" \t\n", pos), run.keys.size());
    // Two blanks in a row give end == pos, an empty piece that must not become a keys line without
    // a value.
    if (end > pos) out += "keys " + run.keys.substr(pos, end - pos) + "\n";
    pos = end + 1;
  }
  // Step 0 counts from the start of the run, the only form the parser takes for until.
  if (run.until_ns) out += "until " + FormatScriptTime({0, *run.until_ns}) + "\n";
  return out;
}

std::string ParseRunFile(std::string_view text, RunFile* run) {
  *run = {};
  int number = 0;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // A last line without a line break has end == text.size(), so the prefix is clamped to stay
    // within the text.
    text.remove_prefix(std::min(end + 1, text.size()));
    // Counted before blank and comment lines are skipped, so that the number matches the one an
    // editor shows.
    ++number;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = std::min(line.find_first_of(" \t"), line.size());
    const std::string_view name = line.substr(0, blank);
    // Only the first blanks separate, so a folder such as "/home/me/my pictures" stays whole.
    std::string_view value = line.substr(blank);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
    const std::string where = "line " + std::to_string(number) + ": ";
    if (value.empty()) return where + "'" + std::string(name) + "' without a value";
    if (name == "time") {
      run->time = ParseTimeOfDay(std::string(value));
      if (!run->time) return where + "'" + std::string(value) + "' is not a time of day HH:MM:SS.hh";
    } else if (name == "seed") {
      uint64_t seed = 0;
      if (!ParseNumber(value, &seed) || seed > INT64_MAX) return where + "the seed must be a whole number";
      run->seed = seed;
    } else if (name == "machine") {
      run->machine = value;
    } else if (name == "dir") {
      run->dir = value;
    } else if (name == "open" || name == "close") {
      const uint16_t last = name == "open" ? 10 : 4;
      uint16_t slot = 0;
      // 0 is refused because it means a drawn slot in RunFile; leaving the line out says that.
      if (!ParseNumber(value, &slot) || slot < 1 || slot > last) {
        return where + "the " + std::string(name) + " slot must be 1 to " + std::to_string(last);
      }
      (name == "open" ? run->open_slot : run->close_slot) = slot;
    } else if (name == "keys") {
      // Each line is parsed by itself, so that an error names the line it is on.
      const KeyScriptResult keys = ParseKeyScript(value);
      if (!keys.error.empty()) return where + keys.error;
      run->keys += (run->keys.empty() ? "" : " ") + std::string(value);
    } else if (name == "until") {
      std::string error;
      const std::optional<ScriptTime> t = ParseScriptTime(value, &error);
      if (!t || t->step != 0) return where + "until takes seconds since the start";
      run->until_ns = t->offset_ns;
    } else {
      return where + "unknown setting '" + std::string(name) +
             "' (time, seed, machine, dir, open, close, keys, until)";
    }
  }
  return "";
}

}  // namespace host
