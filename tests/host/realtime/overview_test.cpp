// The overview's quadrant labels follow what each quadrant shows through the show.
#include "host/realtime/overview.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

using Kind = platform::Event::Kind;

platform::Event Picture(const char* file, int x, int y) { return {Kind::kPicture, 0, x, y, 0, 0, file}; }

TEST(OverviewState, TheLabelsFollowWhatEachQuadrantShows) {
  using Labels = std::array<std::string, 4>;
  const platform::Event start[] = {
      Picture("schutz.los", 320, 200), Picture("wirkungs.los", 0, 0),
      Picture("sinn.los", 320, 0),     Picture("nutz.los", 0, 200),
      Picture("outside.los", 0, 400),  // below the quadrants: no label
  };
  const struct {
    const char* what;
    platform::Event event;
    Labels after;
  } cases[] = {
      {"the pictures drawn", {Kind::kCounter, 0, 0, 0, 0, 0, "000"},
       {"wirkungs.los", "sinn.los", "nutz.los", "schutz.los"}},
      // The opening transition copies the lower-left quadrant over the upper-left one.
      {"opened", {Kind::kOpen, 0, 6, 0, 0, 0, "OpenFallingDiagonals"},
       {"nutz.los", "sinn.los", "nutz.los", "schutz.los"}},
      // A closing transition wipes the lower-left quadrant; CloseDiagonals the upper-left too.
      {"closed", {Kind::kClose, 0, 1, 0, 0, 0, "CloseVerticalStrips"}, {"nutz.los", "sinn.los", "", "schutz.los"}},
      {"closed diagonally", {Kind::kClose, 0, 3, 0, 0, 0, "CloseDiagonals"}, {"", "sinn.los", "", "schutz.los"}},
      {"cleared", {Kind::kStage, 0, 16}, {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    host::OverviewState state;
    for (const platform::Event& e : start) state.OnEvent(e);
    // Each case after the opening, except the first two.
    if (i >= 2) state.OnEvent({Kind::kOpen, 0, 6, 0, 0, 0, "OpenFallingDiagonals"});
    state.OnEvent({Kind::kStage, 0, 15});  // a stage of its own changes no label
    state.OnEvent(cases[i].event);
    EXPECT_EQ(state.pictures, cases[i].after);
  }
}

}  // namespace

namespace {

// Over the overview the on-screen display keeps its own shape: a layer pixel covers as many
// canvas pixels across as down, as it covers view pixels over the view.
TEST(OverviewLayer, TheDisplaysTextKeepsItsShapeOverTheOverview) {
  constexpr int kW = 640, kH = 400;
  const int wide = host::OverviewLayerWidth(kW);
  const double over_view = (320.0 / kW) / (200.0 / kH);
  const double over_overview = (double{host::Overview::kWidth} / wide) / (double{host::Overview::kHeight} / kH);
  EXPECT_NEAR(over_overview, over_view, 0.002) << wide;

  std::vector<uint32_t> layer(kW * kH);
  for (size_t i = 0; i < layer.size(); ++i) layer[i] = 0xFF000000u | static_cast<uint32_t>(i);
  std::vector<uint32_t> widened;
  host::WidenLayerForOverview(layer.data(), kW, kH, &widened);
  ASSERT_EQ(widened.size(), static_cast<size_t>(wide) * kH);
  for (const auto& [x, y] : {std::pair{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}, {123, 45}}) {
    EXPECT_EQ(widened[static_cast<size_t>(y) * wide + x], layer[static_cast<size_t>(y) * kW + x]) << x << "," << y;
  }
  // The rest is clear.
  for (const auto& [x, y] : {std::pair{kW, 0}, {wide - 1, kH - 1}, {kW + 10, 200}}) {
    EXPECT_EQ(widened[static_cast<size_t>(y) * wide + x], 0u) << x << "," << y;
  }
}

}  // namespace
