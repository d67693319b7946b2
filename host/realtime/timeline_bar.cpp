/*
 * Keeps a time-ordered list of marks for the stages of a run, derived from its events, and draws
 * them on a strip along the bottom of a picture. OnEvent adds marks, and a mark met again is not
 * added twice; Branch cuts off what lies after a point. BarTimeAt and BarColumnOf use the same
 * margins and span, so with the same end_ns they convert between columns and times in both
 * directions.
 */
#include "host/realtime/timeline_bar.h"

#include <algorithm>

#include "main/program.h"

namespace host {
namespace {

using Kind = platform::Event::Kind;
constexpr int kMargin = 4;
constexpr uint64_t kSecondNs = 1000000000;
constexpr uint64_t kAheadNs = 10 * kSecondNs;

uint32_t MarkColour(StageMark::Kind kind) {
  switch (kind) {
    case StageMark::Kind::kPicture: return 0x00C0C0C0;
    case StageMark::Kind::kOpening: return 0x00FFD040;
    case StageMark::Kind::kPass: return 0x0040D060;
    case StageMark::Kind::kClosing: return 0x00FF5040;
  }
  return 0x00FFFFFF;
}

}  // namespace

// Inserts behind marks of the same time, which keeps the list sorted; Describe relies on that. A
// mark with the same time and kind stays, with its old label.
void StageMarks::Add(uint64_t t_ns, StageMark::Kind kind, std::string label) {
  const auto at = std::upper_bound(marks_.begin(), marks_.end(), t_ns,
                                   [](uint64_t t, const StageMark& m) { return t < m.t_ns; });
  for (auto it = marks_.begin(); it != at; ++it) {
    if (it->t_ns == t_ns && it->kind == kind) return;  // known from an earlier making
  }
  marks_.insert(at, {t_ns, kind, std::move(label)});
}

void StageMarks::OnEvent(const platform::Event& e) {
  Reached(e.t_ns);
  switch (e.kind) {
    case Kind::kPicture:
      Add(e.t_ns, StageMark::Kind::kPicture, e.text);
      break;
    case Kind::kOpen:
      Add(e.t_ns, StageMark::Kind::kOpening, e.text);
      break;
    case Kind::kClose:
      in_loop_ = false;
      // The pass begun by the last counter never ran: a key outside the table ended the loop.
      std::erase_if(marks_, [&](const StageMark& m) {
        // The order of the tests matters: the subtraction is unsigned and would wrap for a mark
        // later than the event.
        return m.kind == StageMark::Kind::kPass && m.t_ns <= e.t_ns && e.t_ns - m.t_ns < kSecondNs;
      });
      Add(e.t_ns, StageMark::Kind::kClosing, e.text);
      break;
    case Kind::kStage:
      if (e.a == show::kStepAttractLoop) {
        in_loop_ = true;
        since_counter_tone_ = false;
        Add(e.t_ns, StageMark::Kind::kPass, "attract loop, pass 1");
      }
      break;
    case Kind::kTone:
      // A counter starts a new pass if a tone has come since the last pass began; further counters
      // without a tone between them add nothing.
      if (in_loop_) since_counter_tone_ = true;
      break;
    case Kind::kCounter:
      // The counter drawn after a pass's beat ends the pass; the next one begins at once
      // (a key handled in between takes microseconds).
      if (in_loop_ && since_counter_tone_) {
        since_counter_tone_ = false;
        int pass = 1;
        // Counts marks strictly before the event, so a repeat gets the same number: with passes at
        // 10 s and 40 s, a counter at 70 s is pass 3, also when its own mark is already there.
        for (const StageMark& m : marks_) {
          if (m.kind == StageMark::Kind::kPass && m.t_ns < e.t_ns) ++pass;
        }
        Add(e.t_ns, StageMark::Kind::kPass, "attract loop, pass " + std::to_string(pass));
      }
      break;
    default:
      break;
  }
}

void StageMarks::Reached(uint64_t t_ns) { reached_ns_ = std::max(reached_ns_, t_ns); }

// A mark at exactly t_ns stays. Unlike Reached, this can move reached_ns_ back.
void StageMarks::Branch(uint64_t t_ns) {
  std::erase_if(marks_, [&](const StageMark& m) { return m.t_ns > t_ns; });
  reached_ns_ = t_ns;
}

std::string StageMarks::Describe(uint64_t t_ns) const {
  std::string label = "start-up";
  for (const StageMark& m : marks_) {
    // The marks are in time order, so the last match is the latest stage begun by t_ns.
    if (m.t_ns <= t_ns) label = m.label;
  }
  return label;
}

uint64_t BarEndNs(const StageMarks& marks, uint64_t now_ns) {
  const uint64_t furthest = std::max(marks.reached_ns(), now_ns) + kAheadNs;
  // Rounds up to a whole second, so the scale moves in steps instead of at each call: a furthest
  // time of 22.3 s gives 23 s, and 22 s stays 22 s.
  return (furthest + kSecondNs - 1) / kSecondNs * kSecondNs;
}

bool OnBar(int x, int y, int width, int height) {
  return x >= 0 && x < width && y >= height - kBarRows && y < height;
}

uint64_t BarTimeAt(int x, int width, uint64_t end_ns) {
  // A width of 640 gives a span of 631: column 4 is time 0 and column 635 is end_ns. Columns in
  // the margins clamp to these ends.
  const int span = std::max(1, width - 2 * kMargin - 1);
  const int col = std::clamp(x - kMargin, 0, span);
  return static_cast<uint64_t>(static_cast<long double>(end_ns) * col / span);
}

int BarColumnOf(uint64_t t_ns, int width, uint64_t end_ns) {
  const int span = std::max(1, width - 2 * kMargin - 1);
  if (end_ns == 0) return kMargin;
  const uint64_t t = std::min(t_ns, end_ns);
  // Adding a half rounds to the nearest column: at width 640, half of end_ns is 315.5 columns in
  // and lands on column 320.
  return kMargin + static_cast<int>(static_cast<long double>(t) * span / end_ns + 0.5L);
}

void DrawTimelineBar(uint32_t* pixels, int width, int height, const StageMarks& marks,
                     const BarView& view) {
  if (width <= 2 * kMargin || height < kBarRows) return;
  const uint64_t end = BarEndNs(marks, view.now_ns);
  const int top = height - kBarRows;
  // Clips to the strip, so callers need not check: a hover column past the right edge draws
  // nothing. Rows are width pixels apart.
  auto put = [&](int x, int y, uint32_t c) {
    if (x >= 0 && x < width && y >= top && y < height) pixels[y * width + x] = c;
  };
  // A translucent dark strip: the picture shows through at a quarter of its brightness, so
  // that the bar reads over any picture without hiding its bottom rows; then the track,
  // filled up to now.
  for (int y = top; y < height; ++y) {
    uint32_t* row = pixels + y * width;
    // The mask clears the bits that the shift brings in from the neighbouring channel. The
    // brightest result is 0x3F + 0x10 = 0x4F, so no channel carries into the next.
    for (int x = 0; x < width; ++x) row[x] = ((row[x] >> 2) & 0x003F3F3F) + 0x00101010;
  }
  const int now_col = BarColumnOf(view.now_ns, width, end);
  const int reached_col = BarColumnOf(marks.reached_ns(), width, end);
  for (int x = kMargin; x < width - kMargin; ++x) {
    const uint32_t c = x <= now_col ? 0x005080FF : x <= reached_col ? 0x00506070 : 0x00383838;
    for (int y = top + 4; y < top + 7; ++y) put(x, y, c);
  }
  for (const StageMark& m : marks.marks()) {
    const int x = BarColumnOf(m.t_ns, width, end);
    for (int y = top + 2; y < top + 9; ++y) put(x, y, MarkColour(m.kind));
  }
  // A negative hover_x draws no hover line.
  if (view.hover_x >= 0) {
    for (int y = top + 1; y < height; ++y) put(view.hover_x, y, 0x00A0A0A0);
  }
  // Drawn last, two columns wide, so that the present position covers marks and the hover line.
  for (int y = top + 1; y < height; ++y) {
    put(now_col, y, 0x00FFFFFF);
    put(now_col + 1, y, 0x00FFFFFF);
  }
}

}  // namespace host
