// Kitty's image of the frames: what a kitty terminal makes of the output is the frame, sent
// whole first and then only where it changed, in chunks the protocol takes.
#include "host/terminal/kitty_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

namespace {

using host::terminal::KittyImage;

constexpr int kW = KittyImage::kWidth, kH = KittyImage::kHeight;

// The image as a kitty terminal keeps it, from the graphics commands of the output.
struct KittyTerminal {
  std::vector<uint32_t> image;  // 0x00RRGGBB, empty before the first transmission
  std::map<std::string, std::string> placed;  // the keys of the last whole transmission
  std::vector<std::string> edits;             // the keys of each edit of the last output
  int deletes = 0;

  static std::map<std::string, std::string> Keys(const std::string& text) {
    std::map<std::string, std::string> keys;
    for (size_t at = 0; at < text.size();) {
      const size_t comma = std::min(text.find(',', at), text.size());
      const std::string kv = text.substr(at, comma - at);
      keys[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
      at = comma + 1;
    }
    return keys;
  }
  static std::vector<uint8_t> Base64(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
      if (c == '=') break;
      const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      bits = bits << 6 | static_cast<uint32_t>(std::string_view(table).find(c));
      if ((count += 6) >= 8) out.push_back(static_cast<uint8_t>(bits >> (count -= 8)));
    }
    return out;
  }

  void Take(const std::string& out) {
    edits.clear();
    std::map<std::string, std::string> first;
    std::string payload;
    for (size_t at = out.find("\x1b_G"); at != std::string::npos; at = out.find("\x1b_G", at + 1)) {
      const size_t end = out.find("\x1b\\", at);
      ASSERT_NE(end, std::string::npos);
      const std::string body = out.substr(at + 3, end - at - 3);
      const size_t semicolon = body.find(';');
      const auto keys = Keys(body.substr(0, semicolon));
      if (keys.count("a") && keys.at("a") == "d") {
        ++deletes;
        image.clear();
        continue;
      }
      const std::string chunk = semicolon == std::string::npos ? "" : body.substr(semicolon + 1);
      ASSERT_LE(chunk.size(), KittyImage::kChunk);
      if (payload.empty()) first = keys;
      payload += chunk;
      if (keys.at("m") == "1") {
        ASSERT_EQ(chunk.size() % 4, 0u) << "a chunk before the last in whole quads";
        ASSERT_EQ(keys.size(), payload.size() == chunk.size() ? first.size() : 1u) << "keys on the first chunk only";
        continue;
      }
      ASSERT_EQ(first.at("f"), "24");
      ASSERT_EQ(first.at("o"), "z");
      ASSERT_EQ(first.at("q"), "2");
      const int x = first.count("x") ? std::stoi(first.at("x")) : 0;
      const int y = first.count("y") ? std::stoi(first.at("y")) : 0;
      const int w = std::stoi(first.at("s")), h = std::stoi(first.at("v"));
      std::vector<uint8_t> packed = Base64(payload);
      std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
      uLongf size = rgb.size();
      ASSERT_EQ(uncompress(rgb.data(), &size, packed.data(), packed.size()), Z_OK);
      ASSERT_EQ(size, rgb.size());
      if (first.at("a") == "T") {
        placed = first;
        image.assign(static_cast<size_t>(kW) * kH, 0);
      } else {
        ASSERT_EQ(first.at("a"), "f");
        ASSERT_EQ(first.at("r"), "1") << "the frame shown is edited, no frame added";
        ASSERT_FALSE(image.empty()) << "an edit before the image";
        edits.push_back(body.substr(0, semicolon));
      }
      ASSERT_LE(x + w, kW);
      ASSERT_LE(y + h, kH);
      for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
          const uint8_t* p = &rgb[(static_cast<size_t>(r) * w + c) * 3];
          image[(y + r) * kW + x + c] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        }
      }
      payload.clear();
    }
    ASSERT_TRUE(payload.empty()) << "a transmission left open";
  }
};

std::vector<uint32_t> Noise(uint32_t seed) {
  std::vector<uint32_t> frame(kW * kH);
  for (auto& p : frame) {
    seed = seed * 1664525u + 1013904223u;
    p = seed >> 8;
  }
  return frame;
}

TEST(KittyImage, SendsTheWholeFrameFirstThenOnlyTheBandsThatChanged) {
  KittyImage image;
  KittyTerminal terminal;
  image.Place(6, 1, 107, 40);
  std::vector<uint32_t> frame = Noise(1);  // incompressible: many chunks
  std::string out;
  image.Draw(frame.data(), &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  EXPECT_EQ(terminal.image, frame);
  EXPECT_EQ(terminal.placed.at("c"), "107");
  EXPECT_EQ(terminal.placed.at("r"), "40");
  EXPECT_EQ(terminal.placed.at("z"), "-1") << "under the status lines";
  EXPECT_EQ(terminal.placed.at("C"), "1") << "the cursor stays";
  EXPECT_NE(out.find("\x1b[2;7H\x1b_G"), std::string::npos) << "placed at the picture's first cell";

  // Two bands: rows 50 to 59 in columns 100 to 149, and row 199 at its last pixel.
  for (int y = 50; y < 60; ++y) {
    for (int x = 100; x < 150; ++x) frame[y * kW + x] ^= 0x808080;
  }
  frame[kW * kH - 1] ^= 1;
  out.clear();
  image.Draw(frame.data(), &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  EXPECT_EQ(terminal.image, frame);
  ASSERT_EQ(terminal.edits.size(), 2u);
  EXPECT_NE(terminal.edits[0].find("x=100,y=50,s=50,v=10"), std::string::npos) << terminal.edits[0];
  EXPECT_NE(terminal.edits[1].find("x=319,y=199,s=1,v=1"), std::string::npos) << terminal.edits[1];
  EXPECT_EQ(terminal.deletes, 1);

  out.clear();
  image.Draw(frame.data(), &out);
  EXPECT_EQ(out, "") << "nothing for a frame that did not change";

  // A new place: deleted and sent whole again.
  image.Place(0, 0, 80, 30);
  image.Draw(frame.data(), &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  EXPECT_EQ(terminal.deletes, 2);
  EXPECT_EQ(terminal.placed.at("c"), "80");
  EXPECT_EQ(terminal.image, frame);
  EXPECT_TRUE(terminal.edits.empty());
}

}  // namespace
