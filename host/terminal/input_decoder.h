// The keys of a terminal in raw mode, from the bytes it sends.
//
// A key comes out as the name the key scripts use ("Esc", "Up", "F1", "Ctrl+A",
// "Ctrl+Break") or as one UTF-8 character ("a", "ä"). Ctrl+C (03h) is Ctrl+Break, as DOS
// took it. Cursor and editing keys and F1 to F10 are recognised in the encodings of xterm
// (normal and application mode), the Linux console, rxvt, tmux and screen; a modifier in a
// sequence ("ESC [ 1 ; 5 A") is dropped. 1Bh is a key of its own only when nothing follows it
// within the wait: a sequence split across two reads is still one key. Sequences that are no
// key (terminal reports, mouse, the strings of image protocols) are dropped whole; the
// reports of the cell and window size in pixels are kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {
struct KeyAction;  // host/realtime/key_map.h
}

namespace host::terminal {

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

class InputDecoder {
 public:
  static constexpr uint64_t kEscapeWaitNs = 60'000'000;

  // Decodes bytes read at now_ns and appends the keys they complete.
  void Feed(std::string_view bytes, uint64_t now_ns, std::vector<std::string>* keys);
  // A lone 1Bh becomes Esc once the wait has passed without more bytes.
  void Poll(uint64_t now_ns, std::vector<std::string>* keys);
  // True while bytes wait for the rest of a sequence or character.
  bool Pending() const { return !pending_.empty() || in_string_; }

  // The terminal's answers to the pixel size queries (CSI 16 t, CSI 14 t), when they came.
  std::optional<PixelSize> cell_size() const { return cell_size_; }
  std::optional<PixelSize> window_size() const { return window_size_; }

 private:
  // Decodes from the start of pending_; returns the bytes used, 0 when more are needed.
  size_t DecodeOne(bool final, std::vector<std::string>* keys);
  size_t DecodeEscape(bool final, std::vector<std::string>* keys);
  // Inside a string, from pending_[from]: up to its end, or what came of it so far.
  size_t SkipString(size_t from);
  void Report(std::string_view params, char final_byte, std::vector<std::string>* keys);

  std::string pending_;
  uint64_t pending_since_ns_ = 0;
  // Inside a string whose end has not come: its bytes so far are dropped as they come, so that
  // a long one costs each byte once.
  bool in_string_ = false;
  std::optional<PixelSize> cell_size_;
  std::optional<PixelSize> window_size_;
};

// What a key from the decoder gives the show: the key scripts' code of its name or
// character, none for a character outside code page 437.
std::vector<KeyAction> MapTerminalKey(std::string_view key);

}  // namespace host::terminal
