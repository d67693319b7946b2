// The timeline bar: the stages a run passes through, kept once however often the run is
// made again, and the bar's columns and times.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/realtime/timeline_bar.h"
#include "host/realtime/transport.h"
#include "host/session.h"

namespace {

const std::string kPictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";

// A frontend that owns the session it listens to: the session gets this object as its frontend,
// and the events of Run go straight to marks_. The marks belong to the caller and must outlive the
// session, which lets one StageMarks follow several runs.
class MarkingSession : public host::Frontend {
 public:
  // session_ is declared first and so built first, while marks_ is still unset; events may
  // therefore come only once the constructor is done.
  MarkingSession(host::Options o, host::StageMarks* marks) : session_(std::move(o), this), marks_(marks) {}
  int Run() { return session_.Run(); }
  // The marks need events alone, so pictures are declined and Frame does nothing.
  bool WantsPictures() const override { return false; }
  void Frame(uint64_t, const platform::FrameSource*) override {}
  void Event(const platform::Event& e) override { marks_->OnEvent(e); }

 private:
  host::Session session_;
  host::StageMarks* marks_;
};

// Keeps the marks' own order, so comparing with a list checks order and count as well as names.
std::vector<std::string> Labels(const host::StageMarks& marks) {
  std::vector<std::string> out;
  for (const auto& m : marks.marks()) out.push_back(m.label);
  return out;
}

TEST(TimelineBar, MarksTheStagesOnceAndDropsThemAfterABranch) {
  if (!std::filesystem::exists(kPictures + "/nutz.los")) GTEST_SKIP() << "no bundled pictures";
  host::Options o;
  o.dir = kPictures;
  o.time = platform::TimeOfDay{12, 0, 0, 0};
  o.seed = 1;
  o.open_slot = 3;
  o.close_slot = 3;
  o.keys = "@14+1:B @14+20:Esc";  // the B is handled after pass 1, the Esc after pass 3
  host::StageMarks marks;
  // Both runs feed the same marks, rewound before each; a stage recorded again by the second run
  // would show as a repeated label.
  for (int making = 0; making < 2; ++making) {
    marks.Rewind();
    MarkingSession s(o, &marks);
    ASSERT_EQ(s.Run(), 0);
  }
  const std::vector<std::string> want = {"schutz.los", "wirkungs.los", "sinn.los", "nutz.los",
                                         "OpenSpiralOutward", "attract loop, pass 1",
                                         "attract loop, pass 2", "attract loop, pass 3",
                                         "CloseDiagonals"};
  EXPECT_EQ(Labels(marks), want);
  const auto& m = marks.marks();
  ASSERT_EQ(m.size(), want.size());
  EXPECT_TRUE(std::is_sorted(m.begin(), m.end(), [](auto& a, auto& b) { return a.t_ns < b.t_ns; }));
  // Each pass lasts its 161 ticks and a little drawing.
  EXPECT_NEAR((m[6].t_ns - m[5].t_ns) / 1e9, 8.84, 0.05);
  EXPECT_EQ(marks.Describe(m[6].t_ns + 1), "attract loop, pass 2");
  EXPECT_EQ(marks.Describe(0), "start-up");

  // One nanosecond into pass 2: entries 0 to 6 stay, pass 3 and the closing go, and the time
  // reached falls back to the branch. m[6] is then the last mark.
  marks.Branch(m[6].t_ns + 1);
  EXPECT_EQ(Labels(marks), std::vector<std::string>(want.begin(), want.begin() + 7));
  EXPECT_EQ(marks.reached_ns(), m[6].t_ns + 1);
  // A seek's target beyond the time reached may lie in a pass not yet begun: no stage named.
  EXPECT_NE(host::TimeText(m[6].t_ns + 1, marks).find("(attract loop, pass 2)"), std::string::npos);
  // 9 s is longer than a pass of about 8.84 s, so this time lies past pass 2's end as well as past
  // the time reached.
  const uint64_t beyond = m[6].t_ns + 9'000'000'000;
  EXPECT_EQ(host::TimeText(beyond, marks).find('('), std::string::npos) << host::TimeText(beyond, marks);
}

TEST(TimelineBar, ColumnsAndTimesAgreeAndTheBarShowsNowAndTheMarks) {
  constexpr int kWidth = 320, kHeight = 200;
  const uint64_t end = 60000000000;
  // The outermost four columns on each side are left out: times are held to 0 and the end there,
  // so several columns can share one time.
  for (int x = 4; x < kWidth - 4; ++x) {
    EXPECT_EQ(host::BarColumnOf(host::BarTimeAt(x, kWidth, end), kWidth, end), x);
  }
  EXPECT_EQ(host::BarTimeAt(0, kWidth, end), 0u) << "the margin seeks to the ends";
  EXPECT_EQ(host::BarTimeAt(kWidth - 1, kWidth, end), end);
  EXPECT_TRUE(host::OnBar(10, kHeight - 1, kWidth, kHeight));
  EXPECT_FALSE(host::OnBar(10, kHeight - host::kBarRows - 1, kWidth, kHeight));

  host::StageMarks marks;
  marks.OnEvent({.kind = platform::Event::Kind::kOpen, .t_ns = 2000000000, .text = "OpenCrossInward"});
  marks.Reached(40000000000);
  // The furthest time is the 40 s reached, not the 30 s passed as now: 40 + 10 = 50 s.
  const uint64_t bar_end = host::BarEndNs(marks, 30000000000);
  EXPECT_EQ(bar_end, 50000000000u) << "ten seconds beyond the furthest time reached";
  std::vector<uint32_t> pixels(kWidth * kHeight, 0x00123456);
  host::DrawTimelineBar(pixels.data(), kWidth, kHeight, marks, {.now_ns = 30000000000});
  // Five rows into the bar, where the track is drawn. Now stands at 30 of 50 s and the mark at 2
  // of 50 s, far enough apart that neither covers the other.
  const int row = kHeight - host::kBarRows + 5;
  EXPECT_EQ(pixels[row * kWidth + host::BarColumnOf(30000000000, kWidth, bar_end)], 0x00FFFFFFu);
  EXPECT_EQ(pixels[row * kWidth + host::BarColumnOf(2000000000, kWidth, bar_end)], 0x00FFD040u);
  EXPECT_EQ(pixels[(kHeight - host::kBarRows - 1) * kWidth + 100], 0x00123456u) << "above the bar";

  // The strip beside the track dims the picture under it: another picture shows through
  // as another colour, each darker than the picture.
  std::vector<uint32_t> white(kWidth * kHeight, 0x00FFFFFF);
  host::DrawTimelineBar(white.data(), kWidth, kHeight, marks, {.now_ns = 30000000000});
  // The bar's top row, outside the track.
  const int strip = (kHeight - host::kBarRows) * kWidth + 100;
  EXPECT_NE(pixels[strip], white[strip]) << "the picture shows through";
  for (const uint32_t c : {pixels[strip], white[strip]}) {
    EXPECT_LT(c & 0xFF, 0x60u) << std::hex << c;
    EXPECT_LT(c >> 16 & 0xFF, 0x60u) << std::hex << c;
  }
}

}  // namespace
