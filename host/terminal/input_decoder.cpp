#include "host/terminal/input_decoder.h"

#include <array>
#include <cstdlib>

#include "host/realtime/key_map.h"
#include "host/run/key_script.h"
#include "host/text/cp437.h"

namespace host::terminal {
namespace {

constexpr char kEsc = 0x1B;

// Keys of "ESC [ n ~" by n.
std::string_view TildeKey(int n) {
  switch (n) {
    case 1: case 7: return "Home";  // 7: rxvt
    case 2: return "Ins";
    case 3: return "Del";
    case 4: case 8: return "End";   // 8: rxvt
    case 5: return "PgUp";
    case 6: return "PgDn";
    case 11: return "F1";  // rxvt, PuTTY and the old xterm
    case 12: return "F2";
    case 13: return "F3";
    case 14: return "F4";
    case 15: return "F5";
    case 17: return "F6";
    case 18: return "F7";
    case 19: return "F8";
    case 20: return "F9";
    case 21: return "F10";
    default: return {};
  }
}

// Keys of "ESC [ x" and "ESC O x" by their final byte.
std::string_view LetterKey(char c) {
  switch (c) {
    case 'A': return "Up";
    case 'B': return "Down";
    case 'C': return "Right";
    case 'D': return "Left";
    case 'H': return "Home";
    case 'F': return "End";
    case 'P': return "F1";
    case 'Q': return "F2";
    case 'R': return "F3";
    case 'S': return "F4";
    default: return {};
  }
}

// The numbers of a parameter string "a;b;c" (missing ones are 0).
std::array<int, 3> Numbers(std::string_view params) {
  std::array<int, 3> n{};
  size_t i = 0;
  for (int& value : n) {
    while (i < params.size() && params[i] >= '0' && params[i] <= '9') {
      value = value * 10 + (params[i] - '0');
      if (value > 100000) value = 100000;
      ++i;
    }
    if (i >= params.size() || params[i] != ';') break;
    ++i;
  }
  return n;
}

size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

void InputDecoder::Feed(std::string_view bytes, uint64_t now_ns, std::vector<std::string>* keys) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  pending_since_ns_ = now_ns;
  while (!pending_.empty()) {
    const size_t used = DecodeOne(false, keys);
    if (used == 0) break;
    pending_.erase(0, used);
  }
}

void InputDecoder::Poll(uint64_t now_ns, std::vector<std::string>* keys) {
  if (!Pending() || now_ns - pending_since_ns_ < kEscapeWaitNs) return;
  if (in_string_) {  // a string that never ended is dropped whole, with what came after it
    in_string_ = false;
    pending_.clear();
    return;
  }
  while (!pending_.empty()) pending_.erase(0, DecodeOne(true, keys));
}

size_t InputDecoder::DecodeOne(bool final, std::vector<std::string>* keys) {
  if (in_string_) return SkipString(0);
  const unsigned char b = static_cast<unsigned char>(pending_[0]);
  if (b == kEsc) return DecodeEscape(final, keys);
  if (b < 0x20 || b == 0x7F) {
    switch (b) {
      case 0x03: keys->push_back("Ctrl+Break"); break;
      case 0x08: case 0x7F: keys->push_back("Backspace"); break;
      case 0x09: keys->push_back("Tab"); break;
      case 0x0D: keys->push_back("Enter"); break;
      default:
        if (b >= 0x01 && b <= 0x1A) keys->push_back(std::string("Ctrl+") + static_cast<char>('A' + b - 1));
        // 1Dh is the terminal's own prefix; 00h and 1Ch to 1Fh are no key of the show's keyboard.
        if (b == 0x1D) keys->push_back("Ctrl+]");
        break;
    }
    return 1;
  }
  if (b == ' ') {
    keys->push_back("Space");
    return 1;
  }
  const size_t length = Utf8Length(b);
  if (length == 0) return 1;  // a stray continuation byte
  if (pending_.size() < length) return final ? pending_.size() : 0;
  char32_t code_point = 0;
  const size_t used = DecodeUtf8(std::string_view(pending_).substr(0, length), &code_point);
  if (used == 0) return 1;
  keys->push_back(pending_.substr(0, used));
  return used;
}

size_t InputDecoder::DecodeEscape(bool final, std::vector<std::string>* keys) {
  const std::string_view p = pending_;
  // Too little to tell a sequence from Esc and a key: wait, unless the wait is over.
  auto incomplete = [&]() -> size_t {
    if (!final) return 0;
    keys->push_back("Esc");
    return 1;
  };
  if (p.size() < 2) return incomplete();
  if (p[1] == '[') {
    if (p.size() < 3) return incomplete();
    if (p[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
      if (p.size() < 4) return incomplete();
      if (p[3] >= 'A' && p[3] <= 'E') keys->push_back(std::string("F") + static_cast<char>('1' + p[3] - 'A'));
      return 4;
    }
    size_t i = 2;
    while (i < p.size() && p[i] >= 0x30 && p[i] <= 0x3F) ++i;  // parameters
    const size_t params_end = i;
    while (i < p.size() && p[i] >= 0x20 && p[i] <= 0x2F) ++i;  // intermediates
    if (i >= p.size()) return incomplete();
    if (p[i] < 0x40 || p[i] > 0x7E) return i;  // broken off: drop what came
    Report(p.substr(2, params_end - 2), p[i], keys);
    return i + 1;
  }
  if (p[1] == 'P' || p[1] == '_' || p[1] == ']' || p[1] == '^' || p[1] == 'X') {
    // A string (DCS, APC, OSC, PM, SOS): a terminal's answer, up to ST or, for OSC, BEL.
    const size_t used = SkipString(2);
    if (final && in_string_) {  // the wait is over and it never ended: dropped whole
      in_string_ = false;
      return p.size();
    }
    return used;
  }
  if (p[1] == 'O') {
    size_t i = 2;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') ++i;  // a modifier, as some send it
    if (i >= p.size()) return incomplete();
    if (p[i] == 'M') {
      keys->push_back("Enter");  // the keypad's Enter in application mode
    } else if (const std::string_view key = LetterKey(p[i]); !key.empty()) {
      keys->push_back(std::string(key));
    }
    return i + 1;
  }
  // Esc followed by anything else (another Esc, or a key typed with Alt): Esc, then that.
  keys->push_back("Esc");
  return 1;
}

size_t InputDecoder::SkipString(size_t from) {
  const std::string_view p = pending_;
  for (size_t i = from; i < p.size(); ++i) {
    if (p[i] == '\x07' || (p[i] == kEsc && i + 1 < p.size() && p[i + 1] == '\\')) {
      in_string_ = false;
      return i + (p[i] == kEsc ? 2 : 1);
    }
  }
  // No end yet: all that came is used but a last Esc, which may begin the ST to come.
  in_string_ = true;
  return p.size() - (p.back() == kEsc ? 1 : 0);
}

void InputDecoder::Report(std::string_view params, char final_byte, std::vector<std::string>* keys) {
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return;  // private: mouse, replies
  const std::array<int, 3> n = Numbers(params);
  if (final_byte == '~') {
    if (const std::string_view key = TildeKey(n[0]); !key.empty()) keys->push_back(std::string(key));
    return;
  }
  if (final_byte == 't') {
    if (n[1] <= 0 || n[2] <= 0) return;
    if (n[0] == 6) cell_size_ = PixelSize{n[2], n[1]};
    if (n[0] == 4) window_size_ = PixelSize{n[2], n[1]};
    return;
  }
  if (const std::string_view key = LetterKey(final_byte); !key.empty()) keys->push_back(std::string(key));
}

std::vector<KeyAction> MapTerminalKey(std::string_view key) {
  // The decoder's names are the key scripts', whose table gives their codes. The window's
  // hotkeys (Ctrl+P, Ctrl+Left, ...) are none here: the show gets those keys as DOS would.
  const std::optional<ScriptKey> script_key = ParseKeyName(key);
  if (!script_key) return {};
  KeyAction action;
  action.kind = script_key->is_break ? KeyAction::Kind::kBreak : KeyAction::Kind::kStroke;
  action.stroke = script_key->stroke;
  return {action};
}

}  // namespace host::terminal
