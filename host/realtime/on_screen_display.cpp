/*
 * Keeps the texts shown over the picture and draws them as boxes of glyphs into a layer of ARGB
 * pixels. The setters store a text and raise version_; nothing is drawn until Render, which gives
 * each text its rows and records the version and the alpha it drew. Changed compares the present
 * state with that record. FollowRun sets the waiting and held lines from the keyboard and the
 * transport at each frame.
 */
#include "host/realtime/on_screen_display.h"

#include <algorithm>

#include "host/run/key_help.h"
#include "platform/vga/font.h"

namespace host {
namespace {

constexpr uint32_t kText = 0xFFFFFF;
constexpr uint32_t kBox = 0x000000;
constexpr uint8_t kTextAlpha = 255;
constexpr uint8_t kBoxAlpha = 208;

uint32_t Argb(uint8_t alpha, uint32_t rgb) { return uint32_t{alpha} << 24 | rgb; }

// A box of lines at cell (column, row), a few pixels of margin around the text, the text
// and box scaled by alpha (0 to 255).
struct Box {
  int column = 0, row = 0;
  std::vector<std::string> lines;
  uint8_t alpha = 255;
};

// The box's ground; then, once every ground is drawn (a margin reaches into the rows of
// the box above or below), its text.
void DrawGround(std::vector<uint32_t>& px, const Box& b) {
  size_t width = 0;
  for (const std::string& l : b.lines) width = std::max(width, l.size());
  const int x0 = b.column * platform::vga::kGlyphWidth - 4, y0 = b.row * platform::vga::kGlyphHeight - 2;
  const int x1 = std::min<int>(OnScreenDisplay::kWidth, (b.column + static_cast<int>(width)) * platform::vga::kGlyphWidth + 4);
  const int y1 = std::min<int>(OnScreenDisplay::kHeight, (b.row + static_cast<int>(b.lines.size())) * platform::vga::kGlyphHeight + 2);
  // The box's alpha scales the ground's own: at alpha 128 it is 208 * 128 / 255 = 104. The pixels
  // are overwritten, not blended, so where two boxes overlap the later ground stands.
  const uint32_t box = Argb(static_cast<uint8_t>(kBoxAlpha * b.alpha / 255), kBox);
  for (int y = std::max(0, y0); y < y1; ++y) {
    for (int x = std::max(0, x0); x < x1; ++x) px[y * OnScreenDisplay::kWidth + x] = box;
  }
}

void DrawText(std::vector<uint32_t>& px, const Box& b) {
  const int column = b.column, row = b.row;
  const std::vector<std::string>& lines = b.lines;
  const uint8_t alpha = b.alpha;
  const uint32_t text = Argb(static_cast<uint8_t>(kTextAlpha * alpha / 255), kText);
  for (size_t r = 0; r < lines.size(); ++r) {
    for (size_t c = 0; c < lines[r].size(); ++c) {
      const int cx = (column + static_cast<int>(c)) * platform::vga::kGlyphWidth;
      const int cy = (row + static_cast<int>(r)) * platform::vga::kGlyphHeight;
      // A glyph that would cross the right or bottom edge is left out whole: column 80 would end
      // at pixel 648, past 640, and its dots would land in the next row.
      if (cx + platform::vga::kGlyphWidth > OnScreenDisplay::kWidth || cy + platform::vga::kGlyphHeight > OnScreenDisplay::kHeight) continue;
      // char may be signed, so without the cast codes from 80h up could index before the font.
      const auto code = static_cast<uint8_t>(lines[r][c]);
      for (int line = 0; line < platform::vga::kGlyphHeight; ++line) {
        const uint8_t dots = platform::vga::kFont8x16[code * platform::vga::kGlyphHeight + line];
        for (int bit = 0; bit < platform::vga::kGlyphWidth; ++bit) {
          // The top bit is the leftmost dot: a row of 0x18 sets the pixels at bit 3 and bit 4.
          if (dots << bit & 0x80) px[(cy + line) * OnScreenDisplay::kWidth + cx + bit] = text;
        }
      }
    }
  }
}

}  // namespace

// The version rises even for the same text, since saying it again starts its time over.
void OnScreenDisplay::Say(std::string text, uint64_t now_ns) {
  said_ = std::move(text);
  said_ns_ = now_ns;
  ++version_;
}

void OnScreenDisplay::Unsay(const std::string& text) {
  if (said_ != text) return;
  said_.clear();
  ++version_;
}

void OnScreenDisplay::Hold(std::string text) {
  // FollowRun calls this at each frame; without the test the version would rise each time and the
  // layer would be rendered again for nothing.
  if (text == held_) return;
  held_ = std::move(text);
  ++version_;
}

void OnScreenDisplay::SetWaiting(std::string text) {
  if (text == waiting_) return;
  waiting_ = std::move(text);
  ++version_;
}

void OnScreenDisplay::SetHelp(std::optional<Front> front, bool held) {
  if (front == help_ && held == help_held_) return;
  help_ = front;
  help_held_ = held;
  ++version_;
}

void OnScreenDisplay::SetNote(std::string text) {
  if (text == note_) return;
  note_ = std::move(text);
  ++version_;
}

void OnScreenDisplay::SetBar(std::string text) {
  if (text == bar_) return;
  bar_ = std::move(text);
  ++version_;
}

uint8_t OnScreenDisplay::SaidAlpha(uint64_t now_ns) const {
  // A time before the message was said counts as age zero, as the unsigned subtraction below would
  // wrap to a huge age and hide it.
  if (said_.empty() || now_ns < said_ns_) return said_.empty() ? 0 : 255;
  const uint64_t age = now_ns - said_ns_;
  if (age < kShowNs) return 255;
  if (age >= kShowNs + kFadeNs) return 0;
  // Halfway through the fade, 250 ms in, this gives 255 - 127 = 128. The division rounds down, so
  // the alpha stays at least 1 until the fade is over.
  return static_cast<uint8_t>(255 - (age - kShowNs) * 255 / kFadeNs);
}

bool OnScreenDisplay::Visible(uint64_t now_ns) const {
  return !held_.empty() || !waiting_.empty() || help_.has_value() || !bar_.empty() || !note_.empty() || SaidAlpha(now_ns) != 0;
}

bool OnScreenDisplay::Changed(uint64_t now_ns) const {
  // The alpha is compared as well because a fade changes the layer without raising the version.
  // The step to 0 asks for one last render, which clears the message away.
  return version_ != drawn_version_ || SaidAlpha(now_ns) != drawn_alpha_;
}

std::vector<std::string> OnScreenDisplay::Lines(uint64_t now_ns) const {
  std::vector<std::string> lines;
  if (!held_.empty()) lines.push_back(held_);
  if (SaidAlpha(now_ns) != 0) lines.push_back(said_);
  if (!waiting_.empty()) lines.push_back(waiting_);
  if (!bar_.empty()) lines.push_back(bar_);
  if (!note_.empty()) lines.push_back(note_);
  return lines;
}

void OnScreenDisplay::Render(uint64_t now_ns, std::vector<uint32_t>* pixels) {
  pixels->assign(static_cast<size_t>(kWidth) * kHeight, 0);
  const uint8_t said_alpha = SaidAlpha(now_ns);
  // The status lines at the top left, each its own box, so that a fading one fades alone;
  // the bar's line and the note above the timeline bar, which takes the picture's bottom rows.
  std::vector<Box> boxes;
  // The next free row for a status line; row 0 stays empty. With a held text and a waiting key
  // they take rows 1 and 2, and first ends at 3.
  int first = 1;
  for (const std::string* text : {&held_, &said_, &waiting_}) {
    const uint8_t alpha = text == &said_ ? said_alpha : 255;
    if (!text->empty() && alpha != 0) boxes.push_back({1, first++, {*text}, alpha});
  }
  if (!bar_.empty()) boxes.push_back({1, kRows - 3, {bar_}, 255});
  if (!note_.empty()) boxes.push_back({1, kRows - 2, {note_}, 255});
  // The row just past the space left for the help: 22 with a bar line, 23 with only a note,
  // otherwise 25.
  const int last = !bar_.empty() ? kRows - 3 : !note_.empty() ? kRows - 2 : kRows;
  // The help between them, shortened where it does not fit whole.
  if (help_) {
    Box help{0, 0, FittedKeyHelp(*help_, kColumns - 2, last - first, help_held_), 255};
    size_t width = 0;
    for (const std::string& l : help.lines) width = std::max(width, l.size());
    help.column = std::max(1, (kColumns - static_cast<int>(width)) / 2);
    // With first 2, last 22 and 10 lines of help, the box starts at row (24 - 10) / 2 = 7. The max
    // keeps it below the status lines.
    help.row = std::max(first, (first + last - static_cast<int>(help.lines.size())) / 2);
    boxes.push_back(std::move(help));
  }
  for (const Box& b : boxes) DrawGround(*pixels, b);
  for (const Box& b : boxes) DrawText(*pixels, b);
  drawn_version_ = version_;
  drawn_alpha_ = said_alpha;
}

std::string WaitingKeyName(uint8_t code, uint8_t scan) {
  // The named keys come before the Ctrl range below, which also holds 08h, 09h and 0Dh: Enter
  // would otherwise read as Ctrl+M.
  if (code == 0x1B) return "Esc";
  if (code == 0x0D) return "Enter";
  if (code == 0x08) return "Backspace";
  if (code == 0x09) return "Tab";
  if (code == ' ') return "Space";
  // Scan code 0x42 gives 0x42 - 0x3B + 1 = 8, so F8.
  if (code == 0 && scan >= 0x3B && scan <= 0x44) return "F" + std::to_string(scan - 0x3B + 1);
  if (code >= 0x21 && code != 0x7F) return std::string(1, static_cast<char>(code));  // code page 437
  if (code >= 1 && code <= 26) return std::string("Ctrl+") + static_cast<char>('A' + code - 1);
  return "a key";
}

void FollowRun(OnScreenDisplay& display, const platform::Keyboard& keyboard,
               const Transport& transport, uint64_t frame_index, const StageMarks& marks) {
  // Count is tested first, so that Front is asked only when a key is there.
  display.SetWaiting(keyboard.Count() > 0 && !keyboard.BreakRaised()
                         ? WaitingKeyName(keyboard.Front().code, keyboard.Front().scan) +
                               " waiting - read at the end of the pass"
                         : "");
  // Paused comes first, so a pause at another speed shows where the run stands, not the speed.
  // Playing at the normal speed gives "", which takes the line away.
  display.Hold(transport.paused()                          ? transport.Status(frame_index, marks)
               : transport.speed() != Transport::kNormal ? "Speed " + SpeedText(transport.speed())
                                                         : "");
}

}  // namespace host
