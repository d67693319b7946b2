// Helpers for the transition tests: pictures drawn straight into the planes, the pixel
// work of a transition read back from a log of the bus, and machines whose profile makes
// one service so dear that the elapsed time counts its calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine.h"
#include "platform/vga/registers.h"
#include "tests/support/test_machine.h"

namespace effects_testing {

constexpr uint16_t kRowBytes = 160;              // 640 pixels, four planes
constexpr uint32_t kVirtualBytes = 409u * 160u;  // offsets beyond lie past the virtual screen

// A single-pixel access as the bus shows it: which plane and offset it landed on.
struct PixelOp {
  bool write = false;
  uint8_t plane = 0;
  uint16_t offset = 0;
  uint8_t colour = 0;

  int x() const { return (offset % kRowBytes) * 4 + plane; }
  int y() const { return offset / kRowBytes; }
};

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
  bool operator<(const Point& o) const { return y != o.y ? y < o.y : x < o.x; }
};

inline std::ostream& operator<<(std::ostream& os, const Point& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}

// Reads go through Read Map Select, writes through a Map Mask of one plane; anything else
// on the bus (retrace polling, the CRTC) is left out.
inline std::vector<PixelOp> DecodePixels(const std::vector<platform::BusOp>& log) {
  using platform::BusOp;
  namespace vga = platform::vga;
  std::vector<PixelOp> ops;
  uint8_t sequencer_index = 0, graphics_index = 0, map_mask = 0, read_map = 0;
  for (const BusOp& op : log) {
    switch (op.kind) {
      case BusOp::Kind::kOut:
        if (op.address == vga::kSequencerIndex) sequencer_index = op.value;
        if (op.address == vga::kGraphicsIndex) graphics_index = op.value;
        if (op.address == vga::kSequencerData && sequencer_index == vga::kMapMask) map_mask = op.value;
        if (op.address == vga::kGraphicsData && graphics_index == vga::kReadMapSelect) read_map = op.value;
        break;
      case BusOp::Kind::kRead:
        ops.push_back({false, static_cast<uint8_t>(read_map & 3), op.address, op.value});
        break;
      case BusOp::Kind::kWrite: {
        uint8_t plane = 0;
        while (plane < 4 && map_mask != (1u << plane)) ++plane;
        EXPECT_LT(plane, 4) << "a write to more than one plane";
        ops.push_back({true, plane, op.address, op.value});
        break;
      }
      case BusOp::Kind::kIn:
        break;
    }
  }
  return ops;
}

inline std::vector<PixelOp> Writes(const std::vector<PixelOp>& ops) {
  std::vector<PixelOp> out;
  for (const PixelOp& op : ops) {
    if (op.write) out.push_back(op);
  }
  return out;
}

// The destinations of a run made of copies only: each a read of the pixel 200 rows below
// and a write of its colour. A broken pair fails the test and ends the list.
inline std::vector<Point> Copies(const std::vector<PixelOp>& ops) {
  std::vector<Point> out;
  for (size_t i = 0; i < ops.size(); i += 2) {
    if (i + 1 >= ops.size() || ops[i].write || !ops[i + 1].write) {
      ADD_FAILURE() << "not a read followed by a write at access " << i;
      break;
    }
    const PixelOp& read = ops[i];
    const PixelOp& write = ops[i + 1];
    if (read.plane != write.plane || static_cast<uint16_t>(write.offset + 200 * kRowBytes) != read.offset ||
        read.colour != write.colour) {
      ADD_FAILURE() << "access " << i << " is no copy from 200 rows below";
      break;
    }
    out.push_back({write.x(), write.y()});
  }
  return out;
}

// Runs `transition` with the bus logged and returns its pixel accesses.
inline std::vector<PixelOp> LogPixels(const std::function<void()>& transition) {
  std::vector<platform::BusOp> log;
  platform::pc.LogBus(&log);
  transition();
  platform::pc.LogBus(nullptr);
  return DecodePixels(log);
}

inline void SetPixel(int x, int y, uint8_t colour) {
  platform::pc.vga.SetPlaneByte(x & 3, static_cast<uint16_t>(y * kRowBytes + x / 4), colour);
}

// The whole of video memory, plane by plane.
inline std::vector<uint8_t> Planes() {
  std::vector<uint8_t> out(4u * 65536u);
  for (unsigned plane = 0; plane < 4; ++plane) {
    for (uint32_t offset = 0; offset < 65536; ++offset) {
      out[plane * 65536u + offset] = platform::pc.vga.PlaneByte(plane, static_cast<uint16_t>(offset));
    }
  }
  return out;
}

inline uint8_t PlanesPixel(const std::vector<uint8_t>& planes, int x, int y) {
  return planes[(x & 3) * 65536u + static_cast<uint16_t>(y * kRowBytes + x / 4)];
}

// The "fast" profile with one service made to cost a whole virtual second: after a run,
// the elapsed seconds, rounded down, count the calls of that service.
inline const platform::Profile& CountingProfile(uint32_t platform::Profile::*service) {
  static platform::Profile profile;
  profile = *platform::FindProfile("fast");
  profile.name = "counting";
  profile.*service = 1'000'000'000u;
  return profile;
}

inline void ResetWithProfile(testing_support::RecordingHost* host, const platform::Profile& profile) {
  platform::Machine::Settings s;
  s.profile = &profile;
  s.start = {12, 0, 0, 0};
  platform::pc.Reset(s);
  platform::pc.Attach(host);
  show::ResetGlobals();
  screen::Screen.Init(640);
}

}  // namespace effects_testing
