/*
 * Records a run as an animated GIF that stores only what changes between pictures. Frame expands
 * each input to the screen's size and passes it through two held pictures: pending_, whose end is
 * not known yet, and ready_, whose delay is known but can still be altered by Finish. WritePicture
 * compares a picture with canvas_, the last one written, and has Encode or EncodeWait produce the
 * bytes. giflib hands its output to whichever buffer sink_ points at, so sink_ must be set before
 * each call that writes; Flush moves out_ to the file.
 */
#include "host/record/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>

#include "host/driver/shared_library.h"
#include "host/render/pixel_rows.h"

namespace host {
namespace {

// The functions of giflib used here, called through the library opened at the first
// recording.
#define QUADSHOW_GIFLIB_FUNCTIONS(X)                                                             \
  X(EGifOpen) X(EGifCloseFile) X(EGifSetGifVersion) X(EGifPutScreenDesc) X(EGifPutImageDesc)     \
  X(EGifPutLine) X(EGifPutExtension) X(EGifPutExtensionLeader) X(EGifPutExtensionBlock)          \
  X(EGifPutExtensionTrailer) X(EGifGCBToExtension) X(GifMakeMapObject) X(GifFreeMapObject)       \
  X(GifErrorString)

// One pointer for each listed function, typed from giflib's own declaration so that the signatures
// cannot drift apart.
struct Giflib {
#define QUADSHOW_MEMBER(name) decltype(&::name) name = nullptr;
  QUADSHOW_GIFLIB_FUNCTIONS(QUADSHOW_MEMBER)
#undef QUADSHOW_MEMBER
  std::string error;  // why the library cannot be used, "" when it can
};

// The static local runs the lookup once, at first use, and its result is kept: a failure then
// stays in error for later recordings too.
const Giflib& Gif() {
  static const Giflib lib = [] {
    Giflib l;
    void* library = OpenSharedLibrary(QUADSHOW_GIFLIB_SONAME, &l.error);
// The first failure stops the remaining lookups, so error keeps its first message.
#define QUADSHOW_RESOLVE(name)                                                                     \
  if (library != nullptr && l.error.empty()) {                                                     \
    l.name = reinterpret_cast<decltype(&::name)>(                                                  \
        SharedLibrarySymbol(library, QUADSHOW_GIFLIB_SONAME, #name, &l.error));                    \
  }
    QUADSHOW_GIFLIB_FUNCTIONS(QUADSHOW_RESOLVE)
#undef QUADSHOW_RESOLVE
    return l;
  }();
  return lib;
}

constexpr int64_t kNsPerCs = 10'000'000;
constexpr int64_t kMinDelayCs = 2;     // players stretch shorter delays, each its own way
constexpr int64_t kMaxDelayCs = 65535;  // the control extension's 16 bits

// Rounds half up: 14 ms gives 1, 15 ms gives 2. Points in time are rounded and delays taken as
// their differences, so rounding errors do not add up over a long run.
int64_t RoundToCs(uint64_t t_ns) { return static_cast<int64_t>((t_ns + kNsPerCs / 2) / kNsPerCs); }

// Splits 0x00RRGGBB into bytes, the casts dropping the higher bits. The caller frees the map.
ColorMapObject* MakeMap(const std::array<uint32_t, 256>& palette) {
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = {static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>(palette[i] >> 8),
                  static_cast<GifByteType>(palette[i])};
  }
  return Gif().GifMakeMapObject(256, colours);
}

}  // namespace

GifRecorder::~GifRecorder() {
  if (gif_ != nullptr) {
    // A recording that was not finished is still open here, and closing it makes giflib write the
    // trailer. That goes to a scratch buffer and not to the file.
    sink_ = &trial_;
    int error = 0;
    Gif().EGifCloseFile(gif_, &error);
  }
}

// giflib's write callback. UserData is the recorder passed to EGifOpen, and returning the full
// size tells giflib that all bytes were taken.
int GifRecorder::Output(GifFileType* gif, const unsigned char* data, int size) {
  auto* self = static_cast<GifRecorder*>(gif->UserData);
  self->sink_->insert(self->sink_->end(), data, data + size);
  return size;
}

std::string GifRecorder::Open(const std::string& target, int width, int height) {
  width_ = width;
  height_ = height;
  columns_ = NearestIndices(kScreenWidth, width);
  rows_ = NearestIndices(kScreenHeight, height);
  // The library is checked before the file is opened, so a missing giflib leaves no output begun.
  if (!Gif().error.empty()) return target + ": " + Gif().error;
  if (std::string error = file_.Open(target); !error.empty()) return error;
  int error = 0;
  gif_ = Gif().EGifOpen(this, &GifRecorder::Output, &error);
  if (gif_ == nullptr) return target + ": " + Gif().GifErrorString(error);
  // Selects GIF89a, the version that has the control and application extensions used below.
  Gif().EGifSetGifVersion(gif_, true);
  row_.resize(static_cast<size_t>(width_));
  changed_.resize(kPixels);
  return "";
}

std::string GifRecorder::Frame(uint64_t t_ns, const FrameImage* frame_image) {
  const FrameImage& frame = *frame_image;
  const size_t size = static_cast<size_t>(frame.width) * frame.height;
  // Compares the raw input first, which spares the expansion and colour conversion for a repeated
  // frame.
  if (have_pending_ && raw_width_ == frame.width && std::memcmp(raw_.data(), frame.pixels, size) == 0 &&
      std::memcmp(raw_palette_.data(), frame.palette, sizeof raw_palette_) == 0) {
    return "";
  }
  raw_.assign(frame.pixels, frame.pixels + size);
  std::memcpy(raw_palette_.data(), frame.palette, sizeof raw_palette_);
  raw_width_ = frame.width;
  Picture& in = incoming_;
  std::memcpy(in.palette.data(), frame.palette, sizeof in.palette);
  if (frame.text()) {
    std::memcpy(in.pixels.data(), frame.pixels, kPixels);
  } else {
    // Each graphics pixel 2 x 2, as the adapter scans it out.
    for (int y = 0; y < kFrameHeight; ++y) {
      const uint8_t* src = frame.pixels + y * kFrameWidth;
      uint8_t* out = in.pixels.data() + 2 * y * kScreenWidth;
      for (int x = 0; x < kFrameWidth; ++x) out[2 * x] = out[2 * x + 1] = src[x];
      // The doubled row is copied to the screen row below it.
      std::memcpy(out + kScreenWidth, out, kScreenWidth);
    }
  }
  ConvertPixels(in.pixels.data(), in.palette.data(), in.rgb.data(), kPixels);
  if (!have_pending_) {
    // The first frame stands for the display from the start of the run.
    std::swap(pending_, in);
    pending_.start_cs = 0;
    have_pending_ = true;
    return "";
  }
  // Different indices or palettes can still give the same colours; then the pending picture simply
  // lasts longer.
  if (in.rgb == pending_.rgb) return "";
  const int64_t at = RoundToCs(t_ns);
  // With a pending picture begun at 10, a change at 11 replaces it and keeps the start 10, so no
  // time is lost.
  if (at - pending_.start_cs < kMinDelayCs) {
    // Too short to be shown on its own: the newer picture takes the place.
    const int64_t start = pending_.start_cs;
    std::swap(pending_, in);
    pending_.start_cs = start;
    return "";
  }
  // The older picture is written before its slot is reused. The pending one can now become ready,
  // since the new picture's start fixes its delay: begun at 10 and followed at 17, it gets 7.
  if (std::string error = WriteReady(); !error.empty()) return error;
  std::swap(ready_, pending_);
  ready_.delay_cs = at - ready_.start_cs;
  have_ready_ = true;
  std::swap(pending_, in);
  pending_.start_cs = at;
  return "";
}

std::string GifRecorder::Finish(uint64_t end_ns) {
  if (gif_ == nullptr) return file_.target() + ": not open";
  if (have_pending_) {
    const int64_t left = std::max<int64_t>(RoundToCs(end_ns) - pending_.start_cs, 0);
    if (have_ready_ && left < kMinDelayCs) {
      // The last picture came too late to be shown for 2 hundredths: it takes time from the
      // one before when that can spare it, else takes that one's place, as in a merge.
      if (ready_.delay_cs + left - kMinDelayCs >= kMinDelayCs) {
        ready_.delay_cs += left - kMinDelayCs;
        if (std::string error = WriteReady(); !error.empty()) return error;
        pending_.delay_cs = kMinDelayCs;
      } else {
        pending_.start_cs = ready_.start_cs;
        pending_.delay_cs = ready_.delay_cs + left;
        have_ready_ = false;
      }
    } else {
      pending_.delay_cs = left;
    }
    if (std::string error = WriteReady(); !error.empty()) return error;
    if (have_pending_) {
      if (std::string error = WritePicture(pending_, pending_.delay_cs); !error.empty()) return error;
      have_pending_ = false;
    }
  }
  if (!started_) {
    // Nothing was shown: one black image, so that the file is still a GIF.
    Picture black;
    black.rgb.assign(kPixels, 1);  // differs from the canvas, so the whole frame is written
    if (std::string error = WritePicture(black, RoundToCs(end_ns)); !error.empty()) return error;
  }
  // Closing adds the trailer to out_, so the last Flush comes after it and before the commit.
  sink_ = &out_;
  int error = 0;
  const int status = Gif().EGifCloseFile(gif_, &error);
  // Cleared before the status is looked at, so that the destructor does not close the GIF again.
  gif_ = nullptr;
  if (status != GIF_OK) return file_.target() + ": " + Gif().GifErrorString(error);
  if (std::string e = Flush(); !e.empty()) return e;
  return file_.Commit();
}

std::string GifRecorder::WriteReady() {
  if (!have_ready_) return "";
  have_ready_ = false;
  return WritePicture(ready_, ready_.delay_cs);
}

// Writes p as its difference from canvas_, shown for delay_cs. The first call also writes the
// header, whose global colour table is that picture's palette.
std::string GifRecorder::WritePicture(const Picture& p, int64_t delay_cs) {
  sink_ = &out_;
  if (!started_) {
    global_ = p.palette;
    ColorMapObject* map = MakeMap(global_);
    Gif().EGifPutScreenDesc(gif_, width_, height_, 8, 0, map);
    Gif().GifFreeMapObject(map);
    // Loop for ever, as viewers of an animation expect.
    const GifByteType loop[3] = {1, 0, 0};
    // The block must precede the first image. Its data is the sub-block id 1 and a 16-bit loop
    // count of 0, which means endless.
    Gif().EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE);
    Gif().EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0");
    Gif().EGifPutExtensionBlock(gif_, 3, loop);
    Gif().EGifPutExtensionTrailer(gif_);
    for (int i = 0; i < kPixels; ++i) canvas_[i] = ~p.rgb[i];  // every pixel counts as changed
    started_ = true;
  }

  // The rectangle of changed colours, and the indices the changed pixels use.
  Rect r{kScreenWidth, kScreenHeight, 0, 0};
  // x1 and y1 are the last changed column and row, inclusive, hence the + 1 when the far edges are
  // mapped below.
  int x1 = -1, y1 = -1;
  int changed_count = 0;
  std::bitset<256> used;
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint32_t* now = p.rgb.data() + y * kScreenWidth;
    const uint32_t* was = canvas_.data() + y * kScreenWidth;
    uint8_t* mark = changed_.data() + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) {
      mark[x] = now[x] != was[x];
      if (!mark[x]) continue;
      ++changed_count;
      used.set(p.pixels[y * kScreenWidth + x]);
      r.x = std::min(r.x, x);
      r.y = std::min(r.y, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  const int64_t first_delay = std::min(delay_cs, kMaxDelayCs);
  if (changed_count > 0) {
    // The GIF's pixels that show the screen's rectangle (none when the GIF, smaller than
    // the screen, shows none of its columns or rows).
    const auto first = [](const std::vector<int>& map, int v) {
      // Finds the first GIF position that shows screen position v or a later one; the binary
      // search relies on the map being in ascending order. At half width the map is 0, 2, 4, 6, 8,
      // so screen columns 3 to 6 become GIF columns 2 and 3: first(3) is 2 and first(7) is 4.
      return static_cast<int>(std::lower_bound(map.begin(), map.end(), v) - map.begin());
    };
    const int ox = first(columns_, r.x), oy = first(rows_, r.y);
    const int ox1 = first(columns_, x1 + 1), oy1 = first(rows_, y1 + 1);
    r = {ox, oy, ox1 - ox, oy1 - oy};
    if (r.w <= 0 || r.h <= 0) {
      // The change falls between the sampled pixels. The canvas still moves on, and the picture's
      // time is carried by a wait image.
      changed_count = 0;
      canvas_ = p.rgb;
    }
  }
  if (changed_count == 0) {
    EncodeWait(static_cast<int>(first_delay), &out_);
  } else {
    image_.clear();
    Encode(p, r, -1, static_cast<int>(first_delay), &image_);
    // Tries a second encoding in which unchanged pixels are transparent, and keeps the shorter
    // one, as longer runs of one index often compress better. It needs an index that no changed
    // pixel uses: with 0, 1 and 3 in use, 2 is taken.
    if (changed_count < r.w * r.h && !used.all()) {
      int transparent = 0;
      while (used.test(transparent)) ++transparent;
      trial_.clear();
      Encode(p, r, transparent, static_cast<int>(first_delay), &trial_);
      if (trial_.size() < image_.size()) std::swap(image_, trial_);
    }
    out_.insert(out_.end(), image_.begin(), image_.end());
    canvas_ = p.rgb;
  }
  // A delay beyond 16 bits goes on in wait images: 70000 becomes 65535 on the picture and 4465 on
  // one wait.
  for (int64_t rest = delay_cs - first_delay; rest > 0;) {
    const int64_t d = std::min(rest, kMaxDelayCs);
    EncodeWait(static_cast<int>(d), &out_);
    rest -= d;
  }
  return Flush();
}

// Appends one image, with its control extension, to out. r is in GIF pixels, while p and changed_
// are in screen pixels, so columns_ and rows_ translate between them. A transparent of -1 writes
// every pixel of r as it is.
void GifRecorder::Encode(const Picture& p, const Rect& r, int transparent, int delay_cs,
                         std::vector<uint8_t>* out) {
  sink_ = out;
  // A local table only when a colour that this image encodes is not the global one.
  bool local = false;
  for (int y = rows_[r.y]; y <= rows_[r.y + r.h - 1] && !local; ++y) {
    for (int x = columns_[r.x]; x <= columns_[r.x + r.w - 1]; ++x) {
      const int i = y * kScreenWidth + x;
      if (transparent >= 0 && !changed_[i]) continue;
      if (p.palette[p.pixels[i]] != global_[p.pixels[i]]) {
        local = true;
        break;
      }
    }
  }
  GraphicsControlBlock control{};
  // The image stays on the display, which is what lets the next one hold only the changes.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay_cs;
  control.TransparentColor = transparent >= 0 ? transparent : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  Gif().EGifGCBToExtension(&control, extension);
  Gif().EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension);
  ColorMapObject* map = local ? MakeMap(p.palette) : nullptr;
  if (map == nullptr && gif_->Image.ColorMap != nullptr) {
    // giflib drops the previous image's local table without freeing it when the next image
    // has none.
    Gif().GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  Gif().EGifPutImageDesc(gif_, r.x, r.y, r.w, r.h, false, map);
  // giflib keeps its own copy of the table, so this one can go at once.
  if (map != nullptr) Gif().GifFreeMapObject(map);
  int made = -1;  // the screen's row that row_ holds
  for (int y = r.y; y < r.y + r.h; ++y) {
    // An enlarged GIF shows a screen row several times; row_ is then built once and written again.
    if (rows_[y] != made) {
      made = rows_[y];
      const uint8_t* src = p.pixels.data() + made * kScreenWidth;
      const uint8_t* mark = changed_.data() + made * kScreenWidth;
      uint8_t* dst = row_.data();
      for (int x = r.x; x < r.x + r.w; ++x) {
        const int c = columns_[x];
        *dst++ = transparent >= 0 && !mark[c] ? static_cast<uint8_t>(transparent) : src[c];
      }
    }
    Gif().EGifPutLine(gif_, row_.data(), r.w);
  }
}

// Prolongs the picture on display without altering it: a single pixel of index 0, which the
// control extension declares transparent.
void GifRecorder::EncodeWait(int delay_cs, std::vector<uint8_t>* out) {
  sink_ = out;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay_cs;
  control.TransparentColor = 0;
  GifByteType extension[4];
  Gif().EGifGCBToExtension(&control, extension);
  Gif().EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension);
  Gif().EGifPutImageDesc(gif_, 0, 0, 1, 1, false, nullptr);
  GifPixelType pixel = 0;
  Gif().EGifPutLine(gif_, &pixel, 1);
}

std::string GifRecorder::Flush() {
  if (out_.empty()) return "";
  // Cleared so that a failure without an error code is not reported with an older one.
  errno = 0;
  const size_t size = out_.size();
  const size_t written = std::fwrite(out_.data(), 1, size, file_.stream());
  // Emptied whether or not the write succeeded, so the same bytes are not written twice.
  out_.clear();
  if (written != size || std::ferror(file_.stream())) {
    return file_.target() + ": " + (errno != 0 ? std::strerror(errno) : "write error");
  }
  return "";
}

}  // namespace host
