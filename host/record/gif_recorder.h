// The GIF recorder: the frames shown, as an animated GIF that plays at the show's speed.
//
// Invariants:
// - Each emulated frame's colours are its indices through that frame's DAC. The first
//   image's DAC is the global colour table; an image carries a local table only when some
//   colour it encodes differs from the global one.
// - Images are placed on a canvas that is never cleared (disposal "do not dispose"); each
//   holds the rectangle whose colours changed since the last one, with unchanged pixels
//   transparent when that encodes smaller.
// - Delays are whole hundredths, none under 2: the image on screen at each hundredth
//   boundary b starts there, and a change that would last under 2 hundredths gives way to
//   the next one. The delays add up to the end time rounded to a hundredth, so the GIF
//   lasts as long as the run within half a hundredth.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/files/atomic_file.h"
#include "host/record/recorder.h"

struct GifFileType;

namespace host {

// A GIF in the display's 4:3 shape: each graphics pixel 5 x 6 (of the text screen, 2.5 x 3:
// its columns 3 and 2 wide by turns), as a screen of the time showed them.
constexpr int kGifWidth = 1600;
constexpr int kGifHeight = 1200;

class GifRecorder final : public Recorder {
 public:
  GifRecorder() = default;
  ~GifRecorder() override;
  // A GIF of width x height pixels, onto which the 640 x 400 screen (text pixels, or
  // graphics pixels 2 x 2) is stretched, each pixel of the GIF the nearest one's colour.
  std::string Open(const std::string& target, int width, int height);
  std::string Frame(uint64_t t_ns, const FrameImage* frame) override;
  std::string Finish(uint64_t end_ns) override;
  std::string Name() const override { return file_.target(); }

 private:
  static constexpr int kPixels = kScreenWidth * kScreenHeight;
  // A frame on the 640 x 400 screen.
  struct Picture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kPixels);
    std::vector<uint32_t> rgb = std::vector<uint32_t>(kPixels);
    std::array<uint32_t, 256> palette{};
    int64_t start_cs = 0;
    int64_t delay_cs = 0;
  };
  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
  };

  // Writes the picture that waits to be written, if any, with its delay.
  std::string WriteReady();
  std::string WritePicture(const Picture& p, int64_t delay_cs);
  // One image (with its control extension) into out; transparent < 0 for none.
  void Encode(const Picture& p, const Rect& r, int transparent, int delay_cs, std::vector<uint8_t>* out);
  // A 1 x 1 transparent image that only adds time.
  void EncodeWait(int delay_cs, std::vector<uint8_t>* out);
  std::string Flush();
  static int Output(GifFileType* gif, const unsigned char* data, int size);

  AtomicFile file_;
  GifFileType* gif_ = nullptr;
  int width_ = kFrameWidth, height_ = kFrameHeight;
  std::vector<int> columns_, rows_;  // the screen's column (row) that each of the GIF's shows
  std::vector<uint8_t> raw_;         // the last frame as it came, to pass over its repeats
  std::array<uint32_t, 256> raw_palette_{};
  int raw_width_ = 0;
  std::vector<uint8_t>* sink_ = nullptr;
  std::vector<uint8_t> out_, image_, trial_;
  std::vector<uint8_t> row_;
  std::vector<uint8_t> changed_;

  Picture incoming_, pending_, ready_;
  bool have_pending_ = false, have_ready_ = false;
  bool started_ = false;  // the screen and the global table are written
  std::array<uint32_t, 256> global_{};
  std::vector<uint32_t> canvas_ = std::vector<uint32_t>(kPixels);
};

}  // namespace host
