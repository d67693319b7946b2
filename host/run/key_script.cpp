/*
 * Reads key scripts, blank-separated items of the form WHEN:KEY, into timed keystrokes, and writes
 * times and keys back as text. ParseKeyScript splits the text and hands the part before the first
 * colon to ParseScriptTime and the rest to ParseKeyName. Times are whole nanoseconds, counted on
 * their own or from a numbered step; a keystroke is a character code with a scan code. The parsers
 * report bad input through an empty optional or an error text, and the first bad item ends the
 * script.
 */
#include "host/run/key_script.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "host/text/cp437.h"

namespace host {
namespace {

struct NamedKey {
  std::string_view name;
  uint8_t code;
  uint8_t scan;
};

// Code 0 marks a key that has no character and is known by its scan code alone.
constexpr std::array<NamedKey, 15> kNamedKeys = {{
    {"Esc", 0x1B, 0x01},   {"Enter", 0x0D, 0x1C}, {"Space", 0x20, 0x39},
    {"Tab", 0x09, 0x0F},   {"Backspace", 0x08, 0x0E}, {"Up", 0, 0x48},
    {"Down", 0, 0x50},     {"Left", 0, 0x4B},    {"Right", 0, 0x4D},
    {"Home", 0, 0x47},     {"End", 0, 0x4F},     {"PgUp", 0, 0x49},
    {"PgDn", 0, 0x51},     {"Ins", 0, 0x52},     {"Del", 0, 0x53},
}};

// Scan codes of the US layout for the printable ASCII characters 20h to 7Eh.
constexpr std::array<uint8_t, 95> kScanOfAscii = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29};

// Scripts written in a file may have any line ends: CR and LF separate items as blanks do.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because string views need not end in a zero byte; strncasecmp
  // then stays within both.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::optional<uint64_t> ParseVirtualSeconds(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t whole = 0, frac_ns = 0;
  size_t i = 0;
  bool digits = false;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    whole = whole * 10 + (s[i] - '0');
    digits = true;
    // Tested after each digit, so a long run of digits is refused early instead of growing on.
    if (whole > kLongestVirtualSeconds) return std::nullopt;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    // The first digit after the point is worth 100000000 ns, so "1.5" gives 1500000000. After nine
    // digits the scale is 0, and further digits are accepted but add nothing.
    uint64_t scale = 100000000;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
      frac_ns += (s[i] - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  // At least one digit is needed on either side of the point: ".5" and "5." pass, "." does not.
  // The limit itself is allowed, but not with a fraction on top.
  if (!digits || i != s.size() || (whole == kLongestVirtualSeconds && frac_ns != 0)) {
    return std::nullopt;
  }
  return whole * 1000000000ull + frac_ns;
}

// The forms are tried in turn: four hex digits after 0x, a named key, F1 to F10, a Ctrl+ name, and
// last a single character. An empty name matches none of them.
std::optional<ScriptKey> ParseKeyName(std::string_view name) {
  ScriptKey k;
  if (name.size() == 6 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    unsigned value = 0;
    for (char c : name.substr(2)) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      // Setting bit 20h folds capitals to small letters, so 'E' and 'e' both give 14.
      value = value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    // The high byte is the character code and the low byte the scan code: "0x011E" is code 01h
    // with scan 1Eh, the same stroke as "Ctrl+A".
    k.stroke = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return k;
  }
  // A single letter skips this block, so "F" is the letter and not an unfinished function key.
  if (name.size() > 1) {
    for (const NamedKey& n : kNamedKeys) {
      if (EqualNoCase(name, n.name)) {
        k.stroke = {n.code, n.scan};
        return k;
      }
    }
    if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
      int n = 0;
      for (char c : name.substr(1)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        n = n * 10 + (c - '0');
      }
      if (n < 1 || n > 10) return std::nullopt;
      // F1 gets scan code 3Bh and F10 gets 44h; FormatKeyName undoes the same sum.
      k.stroke = {0, static_cast<uint8_t>(0x3A + n)};
      return k;
    }
    if (name.size() > 5 && EqualNoCase(name.substr(0, 5), "Ctrl+")) {
      const std::string_view rest = name.substr(5);
      if (EqualNoCase(rest, "Break")) {
        k.is_break = true;
        return k;
      }
      if (rest.size() == 1 && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        // Ctrl with a letter gives codes 1 to 26, while the scan code is that of the letter's own
        // key.
        k.stroke = {static_cast<uint8_t>(upper - 'A' + 1), kScanOfAscii[upper - 0x20]};
        return k;
      }
      return std::nullopt;
    }
  }
  char32_t c = 0;
  const size_t used = DecodeUtf8(name, &c);
  if (used == 0 || used != name.size()) return std::nullopt;
  const std::optional<uint8_t> code = Cp437FromCodePoint(c);
  // Code 0 is refused because in a stroke it means a key without a character.
  if (!code || *code == 0) return std::nullopt;
  // The bounds keep the index inside the table's 95 entries. Other characters get scan code 0,
  // while "a" gives code 61h with scan 1Eh.
  const uint8_t scan = *code >= 0x20 && *code < 0x7F ? kScanOfAscii[*code - 0x20] : 0;
  k.stroke = {*code, scan};
  return k;
}

// Writes *error only on failure, and error must not be null. "@3+1.5" gives step 3 and an offset
// of 1500000000 ns; "@3" alone is valid, but "@3+" is not.
std::optional<ScriptTime> ParseScriptTime(std::string_view when, std::string* error) {
  ScriptTime t;
  if (when.empty() || when[0] != '@') {
    const std::optional<uint64_t> s = ParseVirtualSeconds(when);
    if (!s) {
      *error = "malformed time (seconds, or @STEP+SECONDS)";
      return std::nullopt;
    }
    t.offset_ns = *s;
    return t;
  }
  when.remove_prefix(1);
  const size_t plus = when.find('+');
  const std::string_view step = when.substr(0, plus);
  int n = 0;
  for (char c : step) {
    // Checking n before it is multiplied keeps it below 200, however many digits follow.
    if (!std::isdigit(static_cast<unsigned char>(c)) || n > 19) {
      n = -1;
      break;
    }
    n = n * 10 + (c - '0');
  }
  if (step.empty() || n < 1 || n > 19) {
    *error = "the step after '@' must be 1 to 19";
    return std::nullopt;
  }
  t.step = n;
  if (plus != std::string_view::npos) {
    const std::optional<uint64_t> s = ParseVirtualSeconds(when.substr(plus + 1));
    if (!s) {
      *error = "malformed seconds after '+'";
      return std::nullopt;
    }
    t.offset_ns = *s;
  }
  return t;
}

std::string FormatScriptTime(const ScriptTime& time) {
  char seconds[40];
  std::snprintf(seconds, sizeof seconds, "%llu.%09llu",
                static_cast<unsigned long long>(time.offset_ns / 1000000000),
                static_cast<unsigned long long>(time.offset_ns % 1000000000));
  // The nine decimals are trimmed from the right, and the point stops the trimming, so 10 s ends
  // as "10" and not "1".
  std::string s = seconds;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (time.step == 0) return s;
  const std::string anchor = "@" + std::to_string(time.step);
  return time.offset_ns == 0 ? anchor : anchor + "+" + s;
}

// Strokes with code 0 are named by scan code, the others by character code. What has no name or
// visible character falls through to the hex form, which ParseKeyName reads back.
std::string FormatKeyName(bool is_break, platform::Keystroke stroke) {
  if (is_break) return "Ctrl+Break";
  const uint8_t code = stroke.code;
  if (code == 0) {
    for (const NamedKey& n : kNamedKeys) {
      if (n.code == 0 && n.scan == stroke.scan) return std::string(n.name);
    }
    if (stroke.scan >= 0x3B && stroke.scan <= 0x44) return "F" + std::to_string(stroke.scan - 0x3A);
  } else if (code == ' ') {
    return "Space";
  } else if (code < 0x20) {
    // Named keys come before the Ctrl+ letters, so code 09h is "Tab" and not "Ctrl+I".
    for (const NamedKey& n : kNamedKeys) {
      if (n.code == code) return std::string(n.name);
    }
    if (code <= 26) return std::string("Ctrl+") + static_cast<char>('A' + code - 1);
  } else if (code != 0x7F && code != 0xFF) {
    // 7Fh and FFh read back, but as a control character and a no-break space nobody sees.
    return Cp437ToUtf8(std::string(1, static_cast<char>(code)));
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X%02X", code, stroke.scan);
  return hex;
}

// On an error the result still holds the keys read before it. Keys stay in the order written, not
// sorted by time, and a text with only blanks gives no keys and no error.
KeyScriptResult ParseKeyScript(std::string_view text) {
  KeyScriptResult result;
  size_t pos = 0;
  int item = 0;
  while (pos < text.size()) {
    if (IsBlank(text[pos])) {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    const std::string_view token = text.substr(pos, end - pos);
    pos = end;
    ++item;
    // Made only for an error: a script may hold a million items.
    const auto where = [&] { return "item " + std::to_string(item) + " '" + PrintableText(token) + "'"; };
    // The first colon splits the item, so "1::" is the colon key at 1 s. A blank ends an item, so
    // that key has to be written as "Space".
    const size_t colon = token.find(':');
    if (colon == std::string_view::npos || colon + 1 == token.size()) {
      result.error = where() + ": expected WHEN:KEY";
      return result;
    }
    const std::string_view key = token.substr(colon + 1);
    std::string error;
    const std::optional<ScriptTime> when = ParseScriptTime(token.substr(0, colon), &error);
    if (!when) {
      result.error = where() + ": " + error;
      return result;
    }
    ScriptKey k;
    k.step = when->step;
    k.offset_ns = when->offset_ns;
    const std::optional<ScriptKey> named = ParseKeyName(key);
    if (!named) {
      result.error = where() + ": unknown key '" + PrintableText(key) + "'";
      return result;
    }
    k.is_break = named->is_break;
    k.stroke = named->stroke;
    result.script.keys.push_back(k);
  }
  return result;
}

}  // namespace host
