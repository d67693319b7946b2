/*
 * Writes a run as text and reads it back, in two forms: a file of one setting a line, and a link's
 * fragment of settings joined by "&". Each form has its own writer and its own reader, which
 * splits the text, decodes %XX and refuses a repeated setting. Both readers then hand the name and
 * the decoded value to one function, which checks the value and stores it in the RunFile. What
 * depends on several settings together, or is allowed in one form only, is checked by the readers.
 * Errors come back as a line of text, "" meaning success.
 */
#include "host/run/run_file.h"

#include <cctype>
#include <charconv>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/text/cp437.h"
#include "host/run/key_script.h"
#include "platform/profile.h"
#include "main/program.h"

namespace host {
namespace {

// The whole text must be the number: from_chars stops at the first character that does not fit, so
// "12x" fails on the end pointer, and a blank or "+" in front fails at once. A number too large
// for T is an error and does not wrap.
template <typename T>
bool ParseNumber(std::string_view s, T* value) {
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), *value);
  return error == std::errc() && end == s.data() + s.size();
}

// A field of one or two digits at text[*at] (two when `two`), up to max; the position
// moves past it.
bool Field(const std::string& text, size_t* at, unsigned max, unsigned* value, bool two = false) {
  // Reads on a copy of the position, so that a refused field leaves *at and *value as they were.
  size_t i = *at;
  unsigned v = 0;
  while (i < text.size() && i - *at < 2 && std::isdigit(static_cast<unsigned char>(text[i]))) {
    v = v * 10 + static_cast<unsigned>(text[i++] - '0');
  }
  // At most two digits were read, so v is 99 at most and cannot overflow. A third digit stays in
  // the text for the caller to refuse.
  if (i == *at || (two && i - *at != 2) || v > max) return false;
  *at = i;
  *value = v;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr char kHex[] = "0123456789ABCDEF";

// The byte must come in unsigned: with a negative char, c >> 4 would index outside kHex. "%"
// (0x25) becomes "%25".
void AddEscaped(std::string* out, unsigned char c) {
  *out += '%';
  *out += kHex[c >> 4];
  *out += kHex[c & 15];
}

// A run file's value as written: "%", controls and a blank at either end as %XX (as the
// page's link writes them), so that every value comes back as it was, on one line.
std::string EscapedValue(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    // ParseRunFile trims blanks from both ends of a line before it decodes, so a plain blank there
    // would be lost; blanks inside survive as they are. " a b" is written "%20a b".
    const bool edge_blank = std::isspace(c) != 0 && (i == 0 || i + 1 == value.size());
    if (c == '%' || c < 0x20 || c == 0x7F || edge_blank) {
      AddEscaped(&out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The value as it was: %XX decoded. "" or the reason.
std::string UnescapedValue(std::string_view text, std::string* value) {
  value->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *value += text[i];
      continue;
    }
    // Both digits must lie inside the text before either is read: in "a%4", i is 1 and i + 2 is 3,
    // the size, so the value is refused.
    const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
    if (low < 0) return "'%' not followed by two hex digits (write a '%' as %25)";
    *value += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return "";
}

}  // namespace

std::optional<platform::TimeOfDay> ParseTimeOfDay(const std::string& text) {
  // H:MM:SS with an optional fraction of a second in one or two digits (".5" is 50
  // hundredths): the hours in one or two digits, the minutes and seconds in two, nothing else.
  unsigned h = 0, m = 0, sec = 0, cs = 0;
  size_t at = 0;
  // Each separator is read only after the size check before it, and && stops at the first failure,
  // so the position never runs past the text. "9:05:07.5" passes here with the position on the
  // ".".
  if (!Field(text, &at, 23, &h) || at >= text.size() || text[at++] != ':' ||
      !Field(text, &at, 59, &m, true) || at >= text.size() || text[at++] != ':' ||
      !Field(text, &at, 59, &sec, true)) {
    return std::nullopt;
  }
  if (at < text.size()) {
    if (text[at++] != '.') return std::nullopt;
    const size_t first = at;
    if (!Field(text, &at, 99, &cs)) return std::nullopt;
    // A single digit counts tenths: ".5" gives 50, while ".05" has two digits and stays 5.
    if (at - first == 1) cs *= 10;
  }
  // Anything left over refuses the text: "12:00:00.123" stops before the "3".
  if (at != text.size()) return std::nullopt;
  return platform::TimeOfDay{static_cast<uint8_t>(h), static_cast<uint8_t>(m),
                             static_cast<uint8_t>(sec), static_cast<uint8_t>(cs)};
}

std::string FormatTimeOfDay(const platform::TimeOfDay& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", t.hours, t.minutes, t.seconds,
                t.hundredths);
  return text;
}

std::string FormatRunFile(const RunFile& run) {
  // The first line starts with "#", so ParseRunFile skips it as a comment.
  std::string out = "# quadshow run: play it again with  quadshow --replay FILE\n";
  if (run.time) out += "time " + FormatTimeOfDay(*run.time) + "\n";
  if (run.seed) out += "seed " + std::to_string(*run.seed) + "\n";
  if (!run.machine.empty()) out += "machine " + EscapedValue(run.machine) + "\n";
  if (run.bundled) out += "pictures bundled\n";
  if (!run.dir.empty()) out += "dir " + EscapedValue(run.dir) + "\n";
  // Digest and path are escaped as one value. The digest holds no blank, so the first blank
  // separates them on reading, and later blanks belong to the path.
  for (const RunFile::Image& image : run.images) out += "image " + EscapedValue(image.digest + " " + image.path) + "\n";
  if (run.open_slot != 0) out += "open " + std::to_string(run.open_slot) + "\n";
  if (run.close_slot != 0) out += "close " + std::to_string(run.close_slot) + "\n";
  // One key a line, so that a person can find, move and delete keys.
  size_t pos = 0;
  while (pos < run.keys.size()) {
    // Without a further blank find_first_of gives npos, which min turns into the end of the text.
    // Blanks in a row give end == pos and write nothing.
    const size_t end = std::min(run.keys.find_first_of(" \t\n", pos), run.keys.size());
    if (end > pos) out += "keys " + EscapedValue(std::string_view(run.keys).substr(pos, end - pos)) + "\n";
    pos = end + 1;
  }
  // Step 0 makes it a time since the start, the only kind that ParseRunSetting takes for "until".
  if (run.until_ns) out += "until " + FormatScriptTime({0, *run.until_ns}) + "\n";
  return out;
}

// Takes the value already decoded. A second call with the same name replaces the value, except
// that keys and images are added to, so refusing repeats is left to the callers. After an error
// *run may be partly filled and is not to be used.
std::string ParseRunSetting(std::string_view name, std::string_view value, RunFile* run) {
  if (value.empty()) return "'" + PrintableText(name) + "' without a value";
  // No folder, machine or key holds one, and the system's calls would end the value there.
  if (value.find('\0') != std::string_view::npos) return PrintableText(name) + ": a NUL byte (%00) in its value";
  if (name == "time") {
    run->time = ParseTimeOfDay(std::string(value));
    if (!run->time) return "'" + PrintableText(value) + "' is not a time of day HH:MM:SS.hh";
  } else if (name == "seed") {
    // The seeds --seed takes: 0 to 2^64-1.
    uint64_t seed = 0;
    if (!ParseNumber(value, &seed)) return "the seed must be a whole number from 0 to 18446744073709551615";
    run->seed = seed;
  } else if (name == "machine") {
    run->machine = value;
  } else if (name == "dir") {
    run->dir = value;
  } else if (name == "pictures") {
    if (value == "bundled") {
      run->bundled = true;
    } else if (value == "own") {
      // Both words are taken here because both forms come through; ParseRunFile then refuses "own"
      // and ParseRunLink refuses "bundled".
      run->own_pictures = true;
    } else {
      return "pictures takes bundled (or, in a link, own)";
    }
  } else if (name == "image") {
    const size_t blank = value.find(' ');
    const std::string_view digest = value.substr(0, blank);
    // 71 characters are the 7 of "sha256:" and 64 hex digits, in lower case only. Without a blank
    // the digest is the whole value, which the next test refuses too.
    const bool hex = digest.size() == 71 && digest.substr(0, 7) == "sha256:" &&
                     digest.find_first_not_of("0123456789abcdef", 7) == std::string_view::npos;
    if (!hex || blank == std::string_view::npos || blank + 1 == value.size()) {
      return "image takes sha256: and 64 hex digits, a blank and the image's path";
    }
    run->images.push_back({std::string(digest), std::string(value.substr(blank + 1))});
  } else if (name == "open" || name == "close") {
    const uint16_t last = name == "open" ? show::kOpeningSlotCount : show::kClosingSlotCount;
    uint16_t slot = 0;
    // The number is read into 16 bits, so 65536 is refused as out of range and does not come round
    // to 0.
    if (!ParseNumber(value, &slot) || slot < 1 || slot > last) {
      return "the " + std::string(name) + " slot must be 1 to " + std::to_string(last);
    }
    (name == "open" ? run->open_slot : run->close_slot) = slot;
  } else if (name == "keys") {
    // Parsed only to check it; the text itself is kept, joined by a blank to the keys before it,
    // so that several settings make one script in their order.
    const KeyScriptResult keys = ParseKeyScript(value);
    if (!keys.error.empty()) return keys.error;
    run->keys += (run->keys.empty() ? "" : " ") + std::string(value);
  } else if (name == "until") {
    std::string error;
    const std::optional<ScriptTime> t = ParseScriptTime(value, &error);
    // A time counted from a step is refused: until_ns has no place for the step.
    if (!t || t->step != 0) return "until takes seconds since the start";
    run->until_ns = t->offset_ns;
  } else {
    return "unknown setting '" + PrintableText(name) +
           "' (time, seed, machine, pictures, dir, image, open, close, keys, until)";
  }
  return "";
}

std::string ParseRunFile(std::string_view text, RunFile* run) {
  *run = {};
  int number = 0;
  std::vector<std::string> seen;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Counts blank and comment lines too, so that the number in a message is the line's place in
    // the file.
    ++number;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    if (line.empty() || line[0] == '#') continue;
    // A name alone on its line leaves the value empty, which ParseRunSetting refuses.
    const size_t blank = std::min(line.find_first_of(" \t"), line.size());
    const std::string_view name = line.substr(0, blank);
    std::string_view value = line.substr(blank);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
    const std::string where = "line " + std::to_string(number) + ": ";
    // Each setting once, as in a link: a second one is a mistake, not a change of mind.
    if (name != "keys" && name != "image" && std::find(seen.begin(), seen.end(), name) != seen.end()) {
      return where + "'" + PrintableText(name) + "' given twice";
    }
    seen.emplace_back(name);
    std::string unescaped;
    // Decoded only after the line was trimmed and split, so that a %20 at either end, or a %0A,
    // stays part of the value.
    if (std::string error = UnescapedValue(value, &unescaped); !error.empty()) {
      return where + PrintableText(name) + ": " + error;
    }
    if (std::string error = ParseRunSetting(name, unescaped, run); !error.empty()) return where + error;
  }
  // A file that is empty or holds only comments would otherwise pass as a run with nothing set.
  if (seen.empty()) return "no settings in it: not a run file of --save-keys";
  if (run->bundled && !run->dir.empty()) return "pictures bundled and a dir: the other places come from one";
  if (run->own_pictures) return "pictures own is a link's: a run file names its images";
  return "";
}

namespace {

// Characters a fragment may hold as they are (RFC 3986's pchar, "/" and "?"), but for the
// "&" and "=" that separate the settings.
bool KeptInLink(unsigned char c) {
  return std::isalnum(c) != 0 || std::string_view("-._~!$'()*+,;:@/?").find(static_cast<char>(c)) != std::string_view::npos;
}

// The name goes out unescaped, so it must hold only characters that KeptInLink takes, as the names
// passed below do.
void AddLinkSetting(std::string* out, std::string_view name, std::string_view value) {
  if (!out->empty()) *out += '&';
  *out += name;
  *out += '=';
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (KeptInLink(c)) {
      *out += ch;
    } else {
      AddEscaped(out, c);
    }
  }
}

}  // namespace

std::string FormatRunLink(const RunFile& run) {
  std::string out;
  if (run.time) AddLinkSetting(&out, "time", FormatTimeOfDay(*run.time));
  if (run.seed) AddLinkSetting(&out, "seed", std::to_string(*run.seed));
  if (!run.machine.empty()) AddLinkSetting(&out, "machine", run.machine);
  // Images are reduced to this one word. A run of the bundled pictures writes nothing, since
  // ParseRunLink refuses "bundled", and a folder is left out.
  if (run.own_pictures || !run.images.empty()) AddLinkSetting(&out, "pictures", "own");
  if (run.open_slot != 0) AddLinkSetting(&out, "open", std::to_string(run.open_slot));
  if (run.close_slot != 0) AddLinkSetting(&out, "close", std::to_string(run.close_slot));
  size_t pos = 0;
  while (pos < run.keys.size()) {
    const size_t end = std::min(run.keys.find_first_of(" \t\n", pos), run.keys.size());
    if (end > pos) AddLinkSetting(&out, "keys", std::string_view(run.keys).substr(pos, end - pos));
    pos = end + 1;
  }
  if (run.until_ns) AddLinkSetting(&out, "until", FormatScriptTime({0, *run.until_ns}));
  // A link too long is given up whole: cut short, it would lose keys and describe another run.
  return out.size() <= kRunLinkLength ? out : std::string();
}

std::string ParseRunLink(std::string_view text, RunFile* run) {
  *run = {};
  // Measured as written, with each %XX counting three characters, as FormatRunLink measures it.
  if (text.size() > kRunLinkLength) {
    return "longer than the " + std::to_string(kRunLinkLength) + " characters a link may have";
  }
  // These views point into the caller's text, which stays in place: remove_prefix moves only the
  // view.
  std::vector<std::string_view> seen;
  while (!text.empty()) {
    const size_t end = std::min(text.find('&'), text.size());
    const std::string_view item = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const size_t equals = item.find('=');
    // An empty item, as between two "&" in a row, has no "=" and is refused here.
    if (equals == std::string_view::npos || equals == 0) {
      return "'" + PrintableText(item) + "' is not a setting NAME=VALUE";
    }
    const std::string_view name = item.substr(0, equals);
    // Asked before the list of names, so that these two settings, good in a run file, get a reason
    // of their own.
    if (name == "dir" || name == "image") return "a link names no folder and no images: the page plays its own pictures";
    static constexpr std::string_view kNames[] = {"time", "seed", "machine", "pictures", "open", "close", "keys", "until"};
    if (std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames)) {
      return "unknown setting '" + PrintableText(name) + "' (time, seed, machine, pictures, open, close, keys, until)";
    }
    if (name != "keys" && std::find(seen.begin(), seen.end(), name) != seen.end()) {
      return "'" + PrintableText(name) + "' given twice";
    }
    seen.push_back(name);
    std::string value;
    // Stricter than UnescapedValue: a character that KeptInLink does not take must come as %XX, a
    // second "=" included. "+" stands for itself and not for a blank, so "@14+1.2:B" is read as it
    // is.
    for (size_t i = equals + 1; i < item.size(); ++i) {
      const auto c = static_cast<unsigned char>(item[i]);
      if (c == '%') {
        const int high = i + 2 < item.size() ? HexDigit(item[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(item[i + 2]) : -1;
        if (low < 0) return PrintableText(name) + ": '%' not followed by two hex digits";
        value += static_cast<char>(high * 16 + low);
        i += 2;
      } else if (KeptInLink(c)) {
        value += static_cast<char>(c);
      } else {
        return PrintableText(name) + ": the character '" + PrintableText(item.substr(i, 1)) + "' must be written %XX";
      }
    }
    if (std::string error = ParseRunSetting(name, value, run); !error.empty()) {
      return std::string(name) + ": " + error;
    }
  }
  // These checks need the whole link, as its settings may come in any order.
  if (!run->time) return "no time (time=HH:MM:SS.hh): without it the run cannot be made again";
  if (run->bundled) return "pictures: a link plays the bundled pictures without saying so (pictures=own or nothing)";
  // Only a link's machine is looked up here; ParseRunFile stores the name unchecked.
  if (!run->machine.empty() && platform::FindProfile(run->machine) == nullptr) {
    std::string machines;
    for (const platform::Profile& p : platform::Profiles()) machines += (machines.empty() ? "" : ", ") + std::string(p.name);
    return "machine: no machine '" + PrintableText(run->machine) + "' (choose " + machines + ")";
  }
  return "";
}

}  // namespace host
