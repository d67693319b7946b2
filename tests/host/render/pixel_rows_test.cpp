#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "host/realtime/live_picture.h"
#include "host/render/pixel_rows.h"

namespace {

// The conversion picks one converter by the host CPU; every one it can run must give the
// same pixels, or pictures would differ from machine to machine. Counts that are not whole
// steps and every alignment of the indices are met.
TEST(PixelRowConverters, EachGivesEveryPixelItsTableEntryAndWritesOnlyItsCount) {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) table[i] = i * 0x010305u ^ 0xA5A5A5u;  // all distinct
  std::vector<uint8_t> indices(640 + 16);
  uint32_t seed = 1;
  for (auto& v : indices) v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  for (int i = 0; i < 256; ++i) indices[i] = static_cast<uint8_t>(255 - i);  // every value
  constexpr uint32_t kGuard = 0xDEADBEEF;
  for (const host::PixelRowConverter& c : host::PixelRowConverters()) {
    for (size_t count : {size_t{0}, size_t{7}, size_t{23}, size_t{320}, size_t{640}}) {
      for (int shift = 0; shift < 16; ++shift) {
        const uint8_t* row = indices.data() + shift;
        std::vector<uint32_t> out(count + 2, kGuard);
        c.convert(row, table.data(), out.data() + 1, count);
        EXPECT_EQ(out.front(), kGuard) << c.name;
        EXPECT_EQ(out.back(), kGuard) << c.name << ", count " << count;
        for (size_t x = 0; x < count; ++x) {
          ASSERT_EQ(out[x + 1], table[row[x]]) << c.name << ", pixel " << x << ", row start " << shift;
        }
      }
    }
  }
  EXPECT_EQ(std::string(host::PixelRowConverters().front().name), "one by one");
}

// A frame whose picture is set by the test, with a generation of its own.
class TestFrame : public platform::FrameSource {
 public:
  bool Blank() const override { return blank; }
  void Indexed(uint8_t* pixels, uint32_t* palette) const override {
    std::memcpy(pixels, indices.data(), indices.size());
    std::memcpy(palette, colours.data(), sizeof colours);
    ++composed;
  }
  uint64_t Generation() const override { return generation; }

  bool blank = false;
  uint64_t generation = 1;
  std::vector<uint8_t> indices = std::vector<uint8_t>(320 * 200, 0);
  std::array<uint32_t, 256> colours{};
  mutable int composed = 0;
};

// The live picture composes a frame only when its generation moved, says a change only when
// the picture differs (indices, palette, display on or off), and its pixels are the palette's
// colours of the indices row for row after any sequence of changes.
TEST(LivePicture, TakesChangesOnlyAndItsPixelsFollowThePicture) {
  TestFrame frame;
  for (uint32_t i = 0; i < 256; ++i) frame.colours[i] = i * 0x010101u;
  host::LivePicture picture;
  auto expect_pixels = [&](const char* what) {
    const uint32_t* xrgb = picture.Xrgb();
    for (size_t i = 0; i < frame.indices.size(); ++i) {
      const uint32_t want = frame.blank ? 0 : frame.colours[frame.indices[i]];
      ASSERT_EQ(xrgb[i], want) << what << ", pixel " << i;
    }
  };
  const struct Step {
    const char* what;
    void (*change)(TestFrame&);
    bool changed, composed;
  } steps[] = {
      {"the first frame", [](TestFrame&) {}, true, true},
      {"the same generation", [](TestFrame&) {}, false, false},
      {"a new generation, the same picture", [](TestFrame& f) { ++f.generation; }, false, true},
      {"one pixel of the last row", [](TestFrame& f) { ++f.generation; f.indices.back() = 9; }, true, true},
      {"one pixel of the first row", [](TestFrame& f) { ++f.generation; f.indices[5] = 200; }, true, true},
      {"a colour", [](TestFrame& f) { ++f.generation; f.colours[0] = 0x123456; }, true, true},
      {"the display off", [](TestFrame& f) { ++f.generation; f.blank = true; }, true, false},
      {"still off", [](TestFrame& f) { ++f.generation; }, false, false},
      {"on again", [](TestFrame& f) { ++f.generation; f.blank = false; }, true, true},
  };
  for (const Step& s : steps) {
    s.change(frame);
    const int composed = frame.composed;
    EXPECT_EQ(picture.Take(frame), s.changed) << s.what;
    EXPECT_EQ(frame.composed > composed, s.composed) << s.what;
    expect_pixels(s.what);
  }
}

}  // namespace
