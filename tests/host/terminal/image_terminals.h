// What a kitty terminal and a sixel terminal make of the terminal's output: the image each
// keeps, decoded from the graphics commands as the terminal reads them, for the tests of
// the images and of the looks drawn in them.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "host/terminal/kitty_image.h"

namespace testing_support {

// The image as a kitty terminal keeps it, from the graphics commands of the output.
struct KittyTerminal {
  std::vector<uint32_t> image;  // 0x00RRGGBB, empty before the first transmission
  int width = 0, height = 0;    // its size, from the last whole transmission
  std::map<std::string, std::string> placed;  // the keys of the last whole transmission
  std::vector<std::string> edits;             // the keys of each edit of the last output
  int wholes = 0;                             // whole transmissions in the last output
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
    wholes = 0;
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
      ASSERT_LE(chunk.size(), host::terminal::KittyImage::kChunk);
      if (payload.empty()) first = keys;
      payload += chunk;
      if (keys.at("m") == "1") {
        ASSERT_EQ(chunk.size() % 4, 0u) << "a chunk before the last in whole quads";
        ASSERT_EQ(keys.size(), payload.size() == chunk.size() ? first.size() : 1u) << "keys on the first chunk only";
        // Kitty 0.26 takes an edit's later chunks for a new image.
        ASSERT_NE(first.at("a"), "f") << "an edit in more than one chunk";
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
        width = w;
        height = h;
        image.assign(static_cast<size_t>(w) * h, 0);
        ++wholes;
      } else {
        ASSERT_EQ(first.at("a"), "f");
        ASSERT_EQ(first.at("r"), "1") << "the frame shown is edited, no frame added";
        ASSERT_FALSE(image.empty()) << "an edit before the image";
        edits.push_back(body.substr(0, semicolon));
      }
      ASSERT_LE(x + w, width);
      ASSERT_LE(y + h, height);
      for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
          const uint8_t* p = &rgb[(static_cast<size_t>(r) * w + c) * 3];
          image[static_cast<size_t>(y + r) * width + x + c] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        }
      }
      payload.clear();
    }
    ASSERT_TRUE(payload.empty()) << "a transmission left open";
  }
};

// A sixel terminal's screen of pixels, cells of cell_w x cell_h.
struct SixelTerminal {
  int cell_w, cell_h, width, height;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(width) * height, 0xDEADBE);
  std::vector<int> image_rows;  // the cell row of each image of the last output
  std::vector<int> image_cols;  // and its first cell column
  size_t most_registers = 0;
  int highest_register = -1;   // the highest register number any image used
  int widest = 0, tallest = 0;  // the largest image's raster size

  void Take(const std::string& out) {
    image_rows.clear();
    image_cols.clear();
    const std::regex image(R"(\x1b\[([0-9]+);([0-9]+)H\x1bP0;1;0q"1;1;([0-9]+);([0-9]+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), image); it != std::sregex_iterator(); ++it) {
      const int row = std::stoi((*it)[1]) - 1, col = std::stoi((*it)[2]) - 1;
      const int w = std::stoi((*it)[3]), h = std::stoi((*it)[4]);
      image_rows.push_back(row);
      image_cols.push_back(col);
      widest = std::max(widest, w);
      tallest = std::max(tallest, h);
      const size_t start = it->position() + it->length();
      const size_t end = out.find("\x1b\\", start);
      ASSERT_NE(end, std::string::npos);
      Draw(out.substr(start, end - start), col * cell_w, row * cell_h, w, h);
    }
  }

  void Draw(const std::string& data, int x0, int y0, int w, int h) {
    std::map<int, uint32_t> registers;
    uint32_t colour = 0;
    int x = 0, band = 0;
    for (size_t i = 0; i < data.size();) {
      const char c = data[i];
      auto number = [&] {
        int v = 0;
        while (i < data.size() && std::isdigit(static_cast<unsigned char>(data[i]))) v = v * 10 + (data[i++] - '0');
        return v;
      };
      if (c == '#') {
        ++i;
        const int reg = number();
        if (i < data.size() && data[i] == ';') {
          std::vector<int> p;
          while (i < data.size() && data[i] == ';') {
            ++i;
            p.push_back(number());
          }
          ASSERT_EQ(p.size(), 4u);
          ASSERT_EQ(p[0], 2) << "RGB";
          auto channel = [](int percent) { return static_cast<uint32_t>(std::lround(percent * 255 / 100.0)); };
          registers[reg] = channel(p[1]) << 16 | channel(p[2]) << 8 | channel(p[3]);
        }
        ASSERT_TRUE(registers.count(reg)) << "register " << reg << " used before it is defined";
        highest_register = std::max(highest_register, reg);
        colour = registers[reg];
        continue;
      }
      int count = 1;
      if (c == '!') {
        ++i;
        count = number();
      }
      const char s = data[i++];
      if (s == '$') {
        x = 0;
      } else if (s == '-') {
        x = 0;
        ++band;
      } else {
        ASSERT_GE(s, '?');
        ASSERT_LE(s, '~');
        for (int k = 0; k < count; ++k, ++x) {
          for (int bit = 0; bit < 6; ++bit) {
            if (((s - '?') >> bit & 1) == 0) continue;
            const int y = band * 6 + bit;
            ASSERT_LT(x, w);
            ASSERT_LT(y, h) << "a pixel below the image";
            pixels[static_cast<size_t>(y0 + y) * width + x0 + x] = colour;
          }
        }
      }
    }
    most_registers = std::max(most_registers, registers.size());
  }
};

// A colour as a sixel terminal shows it: its channels as sixel's percentages carry them.
inline uint32_t AsShown(uint32_t rgb) {
  auto c = [](uint32_t v) {
    const int percent = static_cast<int>((v * 100 + 127) / 255);
    return static_cast<uint32_t>(std::lround(percent * 255 / 100.0));
  };
  return c(rgb >> 16 & 0xFF) << 16 | c(rgb >> 8 & 0xFF) << 8 | c(rgb & 0xFF);
}

}  // namespace testing_support
