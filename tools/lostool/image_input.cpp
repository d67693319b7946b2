/*
 * Decodes an image file held in memory into rows of 8-bit red, green and blue from the top down.
 * DecodeByContent picks the reader by the leading bytes, and the readers return "" on success or a
 * message that begins with the path. They check the sides against one common limit before they
 * allocate the output pixels. Transparent parts of PNG and GIF images come out over black.
 * DecodeImage wraps all this and turns running out of memory into an ordinary message.
 */
#include "tools/lostool/image_input.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/files/input_file.h"
#include "tools/lostool/picture.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace lostool {
namespace {

// Also keeps the buffer sizes within 32 bits: 16384 x 16384 pixels of four bytes are 2^30 bytes.
constexpr int kMaxSide = 16384;

// Takes 64 bits so that header values reach the test unwrapped, including a negative or very large
// side.
bool SizeOk(int64_t w, int64_t h) { return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide; }

// Why an image of w x h pixels is not read.
std::string SizeError(const std::string& path, int64_t w, int64_t h) {
  const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
  if (w <= 0 || h <= 0) return path + ": " + size + ": no picture";
  return path + ": " + size + ": lostool reads images of at most " + std::to_string(kMaxSide) + " pixels a side";
}

// Blends a sample over black, rounding to the nearest value: 200 at alpha 128 gives (25600 + 127)
// / 255 = 100. Alpha 255 returns the sample unchanged and alpha 0 gives 0.
uint8_t Over(uint8_t v, uint8_t alpha) { return static_cast<uint8_t>((v * alpha + 127) / 255); }

// Uses libpng's simplified interface, which reads the header first and the pixels in a second
// call; the size is judged between the two.
std::string ReadPng(const std::string& path, const std::string& b, RgbImage* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, b.data(), b.size())) return path + ": " + image.message;
  // Asks libpng to deliver any PNG, be it palette, grey or 16-bit, as four bytes a pixel, so that
  // one loop serves them all.
  image.format = PNG_FORMAT_RGBA;
  if (!SizeOk(static_cast<int>(image.width), static_cast<int>(image.height))) {
    png_image_free(&image);
    return SizeError(path, image.width, image.height);
  }
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without gaps, which the index i * 4 below depends on.
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    return path + ": " + message;
  }
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
  for (size_t i = 0, n = static_cast<size_t>(out->width) * out->height; i < n; ++i) {
    for (int c = 0; c < 3; ++c) out->rgb[i * 3 + c] = Over(rgba[i * 4 + c], rgba[i * 4 + 3]);
  }
  return "";
}

// Carries the jump target and the message along with libjpeg's error manager. mgr has to stay the
// first member, because JpegFail casts the pointer to it back to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect error_exit to return, and its default handler ends the process. This one
// stores the text and jumps back into ReadJpeg, which returns it as a message.
void JpegFail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// A warning is corrupt or missing data (a file cut short decodes as grey below the cut):
// such an image fails rather than being converted with a part made up.
void JpegMessage(j_common_ptr cinfo, int level) {
  // Levels of 0 and above are trace messages and are dropped.
  if (level < 0) JpegFail(cinfo);
}

std::string ReadJpeg(const std::string& path, const std::string& b, RgbImage* out) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  // The error manager is set up before jpeg_create_decompress, as that call can already fail.
  // jpeg_std_error fills in all the handlers, so the two replacements must come after it.
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegMessage;
  // The pixels gather in a local and move to *out only at the end, so a JPEG that fails half way
  // leaves *out as it was.
  std::vector<uint8_t> rgb;
  // setjmp returns 0 the first time and execution goes on below; after an error in a libjpeg call
  // it returns again with 1, and the decompressor is released here.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return path + ": " + err.message;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(b.data()), b.size());
  jpeg_read_header(&cinfo, TRUE);
  // libjpeg converts no CMYK to RGB: it is taken as CMYK and converted here, as image viewers
  // do without a colour profile (Adobe's files store the inks inverted).
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  const bool inverted = cinfo.saw_Adobe_marker;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // The header alone gives the sides, so an image that is too large is turned down before
  // decompression starts.
  if (!SizeOk(cinfo.image_width, cinfo.image_height)) {
    const std::string error = SizeError(path, cinfo.image_width, cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return error;
  }
  jpeg_start_decompress(&cinfo);
  const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
  const int components = cmyk ? 4 : 3;
  if (!SizeOk(w, h) || cinfo.output_components != components) {
    jpeg_destroy_decompress(&cinfo);
    return path + ": unsupported JPEG";
  }
  rgb.resize(static_cast<size_t>(w) * h * 3);
  // One row of inks is enough, as each row is converted before the next is read; it stays empty
  // for RGB output, which is decoded straight into place.
  std::vector<uint8_t> inks(cmyk ? static_cast<size_t>(w) * 4 : 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Computed before the read, because jpeg_read_scanlines moves output_scanline on.
    uint8_t* out_row = rgb.data() + static_cast<size_t>(cinfo.output_scanline) * w * 3;
    JSAMPROW row = cmyk ? inks.data() : out_row;
    jpeg_read_scanlines(&cinfo, &row, 1);
    if (!cmyk) continue;
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &inks[static_cast<size_t>(x) * 4];
      // k and ink are the light let through, not the amount of ink: inverted files store that
      // already, the others need 255 minus the value. The light left is their product, so an ink
      // value of 200 under a k of 128 gives 100.
      const int k = inverted ? p[3] : 255 - p[3];
      for (int c = 0; c < 3; ++c) {
        const int ink = inverted ? p[c] : 255 - p[c];
        out_row[x * 3 + c] = static_cast<uint8_t>((ink * k + 127) / 255);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  out->width = w;
  out->height = h;
  out->rgb = std::move(rgb);
  return "";
}

// giflib can fail without an error code, and then has no string for it.
std::string GifReason(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "not a readable GIF";
}

// The read position in bytes it does not own; "at" never passes their end.
struct GifInput {
  const std::string* bytes;
  size_t at = 0;
};

// Hands giflib the next bytes, like fread. At the end of the data it returns fewer than asked for,
// down to 0, which is how giflib learns that the file is cut short.
int ReadGifBytes(GifFileType* gif, GifByteType* to, int count) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), in->bytes->size() - in->at);
  std::memcpy(to, in->bytes->data() + in->at, n);
  in->at += n;
  return static_cast<int>(n);
}

// Takes the first frame only and paints it onto a canvas the size of the GIF's screen.
std::string ReadGif(const std::string& path, const std::string& b, RgbImage* out) {
  int error = 0;
  GifInput input{&b};
  GifFileType* gif = DGifOpen(&input, ReadGifBytes, &error);
  if (gif == nullptr) return path + ": " + GifReason(error);
  // Closes the GIF on whichever return is taken; an error in closing is of no use to the caller
  // and is dropped.
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(gif, [](GifFileType* g) {
    int e = 0;
    DGifCloseFile(g, &e);
  });
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) return path + ": " + GifReason(gif->Error);
  const SavedImage& frame = gif->SavedImages[0];
  // A frame's own colour table takes precedence over the one for the whole file.
  const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
  const int w = gif->SWidth, h = gif->SHeight;
  if (!SizeOk(w, h)) return SizeError(path, w, h);
  if (map == nullptr) return path + ": unsupported GIF";
  GraphicsControlBlock gcb{};
  // Set beforehand because a frame without a graphics control extension leaves gcb as it is, and a
  // zeroed one would make colour 0 transparent.
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif, 0, &gcb);
  out->width = w;
  out->height = h;
  // Black to begin with, so whatever the frame does not cover or leaves transparent stays black.
  out->rgb.assign(static_cast<size_t>(w) * h * 3, 0);
  const auto& d = frame.ImageDesc;
  // Only the part of the frame that lies on the screen is visited (a frame may claim far
  // more than its screen).
  const int y_end = std::min(d.Height, h - d.Top), x_end = std::min(d.Width, w - d.Left);
  // x and y count within the frame, sx and sy on the screen. A frame 50 wide at Left 90 on a
  // screen 100 wide gives x_end = 10, so sx runs from 90 to 99.
  for (int y = std::max(0, -d.Top); y < y_end; ++y) {
    for (int x = std::max(0, -d.Left); x < x_end; ++x) {
      const int sx = d.Left + x, sy = d.Top + y;
      // The raster is laid out by the frame's full width, even where part of it falls off the
      // screen.
      const int index = frame.RasterBits[static_cast<size_t>(y) * d.Width + x];
      if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
      uint8_t* p = &out->rgb[(static_cast<size_t>(sy) * w + sx) * 3];
      p[0] = map->Colors[index].Red;
      p[1] = map->Colors[index].Green;
      p[2] = map->Colors[index].Blue;
    }
  }
  return "";
}

// Reads n bytes, at most 4, with the lowest first: 36 01 in hex gives 0x0136. It does not check
// the length, so the caller must have made sure that the bytes exist.
uint32_t Le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

std::string ReadBmp(const std::string& path, const std::string& b, RgbImage* out) {
  // 26 is the file header of 14 bytes plus the shortest header handled, of 12; the longer kind
  // needs 14 + 40 = 54, tested once the kind is known.
  if (b.size() < 26) return path + ": truncated BMP";
  const uint32_t offset = Le(b, 10, 4);
  const uint32_t header = Le(b, 14, 4);
  // OS/2's header of 12 bytes has sides of 16 bits and colours of three bytes, not four.
  const bool os2 = header == 12;
  if (!os2 && b.size() < 54) return path + ": truncated BMP";
  const int w = os2 ? static_cast<int>(Le(b, 18, 2)) : static_cast<int32_t>(Le(b, 18, 4));
  // A negative height means rows from the top; -2^31 has no positive counterpart in 32 bits.
  const int64_t raw_h = os2 ? static_cast<int64_t>(Le(b, 20, 2)) : static_cast<int32_t>(Le(b, 22, 4));
  const int bits = static_cast<int>(Le(b, os2 ? 24 : 28, 2));
  const uint32_t compression = os2 ? 0 : Le(b, 30, 4);
  const size_t colour_size = os2 ? 3 : 4;
  const bool top_down = raw_h < 0;
  // The height is kept in 64 bits until here. For -2^31 the clamp gives INT32_MAX, which SizeOk
  // then refuses, while the message still shows the true figure.
  const int h = static_cast<int>(std::min<int64_t>(top_down ? -raw_h : raw_h, INT32_MAX));
  if (!SizeOk(w, h)) return SizeError(path, w, top_down ? -raw_h : raw_h);
  if ((compression != 0 && !(compression == 3 && bits == 32)) ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
    return path + ": only uncompressed BMP files of 1, 4, 8, 24 or 32 bits are read";
  }
  // Rows are padded to whole groups of four bytes: 10 pixels of 24 bits take 30 bytes and a stride
  // of (240 + 31) / 32 * 4 = 32.
  const size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  // The offset is compared first, so that the subtraction cannot wrap. After this test the row
  // reads below stay within the file.
  if (offset > b.size() || b.size() - offset < stride * h) return path + ": truncated BMP";
  const size_t colours_at = 14 + header;
  out->width = w;
  out->height = h;
  out->rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    // Rows usually run from the bottom up, so with 200 rows the top one, y = 0, is the file's row
    // 199.
    const size_t row = offset + stride * (top_down ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &out->rgb[(static_cast<size_t>(y) * w + x) * 3];
      size_t at;
      if (bits <= 8) {
        const int per_byte = 8 / bits;
        const auto packed = static_cast<uint8_t>(b[row + x / per_byte]);
        // The leftmost pixel sits in the highest bits. With 4 bits and x = 3, the byte is the
        // row's second and the shift is 8 - 4 * 2 = 0, which takes its low half.
        const int index = packed >> (8 - bits * (x % per_byte + 1)) & ((1 << bits) - 1);
        at = colours_at + colour_size * static_cast<size_t>(index);
        if (at + 3 > b.size()) return path + ": truncated BMP palette";
      } else {
        at = row + static_cast<size_t>(x) * (bits / 8);
      }
      // BMP stores blue, green, red, both in its colour table and in its pixels. With 32 bits the
      // fourth byte is passed over.
      p[0] = static_cast<uint8_t>(b[at + 2]);
      p[1] = static_cast<uint8_t>(b[at + 1]);
      p[2] = static_cast<uint8_t>(b[at]);
    }
  }
  return "";
}

// Starts behind the two magic bytes, which DecodeByContent has already matched, and reads width,
// height and the largest sample value as text.
std::string ReadPnm(const std::string& path, const std::string& b, RgbImage* out) {
  size_t pos = 2;
  // Skips blanks and comments up to the next number. The loop goes round again after a comment,
  // since more blanks or another comment may follow it.
  auto number = [&](int64_t* v) {
    for (;;) {
      while (pos < b.size() && std::isspace(static_cast<unsigned char>(b[pos]))) ++pos;
      if (pos < b.size() && b[pos] == '#') {
        while (pos < b.size() && b[pos] != '\n') ++pos;
        continue;
      }
      break;
    }
    if (pos >= b.size() || !std::isdigit(static_cast<unsigned char>(b[pos]))) return false;
    // The whole number is taken, held at most 10^9: a larger one is still too large.
    *v = 0;
    while (pos < b.size() && std::isdigit(static_cast<unsigned char>(b[pos]))) {
      *v = std::min<int64_t>(*v * 10 + (b[pos++] - '0'), 1'000'000'000);
    }
    return true;
  };
  int64_t w = 0, h = 0, max = 0;
  const std::string only = path + ": only binary PPM and PGM files with 8-bit samples are read";
  if (!number(&w) || !number(&h)) return only;
  if (!SizeOk(w, h)) return SizeError(path, w, h);
  if (!number(&max) || max != 255) return only;
  // Just one blank ends the header. Skipping more would eat pixels whose bytes happen to look like
  // blanks.
  ++pos;
  const int channels = b[1] == '6' ? 3 : 1;
  // A file that ends right after "255" leaves pos one past its size, so the first comparison is
  // needed to keep the subtraction from wrapping.
  if (b.size() < pos || b.size() - pos < static_cast<size_t>(w) * h * channels) return path + ": truncated";
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  out->rgb.resize(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
    // A grey file has one sample a pixel, which is copied into all three channels.
    for (int c = 0; c < 3; ++c) out->rgb[i * 3 + c] = static_cast<uint8_t>(b[pos + i * channels + (channels == 3 ? c : 0)]);
  }
  return "";
}

}  // namespace

std::string ReadImage(const std::string& path, RgbImage* image) {
  std::string bytes;
  if (std::string error = host::ReadInputFile(path, kImageLimit, &bytes); !error.empty()) return error;
  return DecodeImage(path, bytes, image);
}

// Looks at the leading bytes only, so true does not promise that the image decodes. The list must
// match the one in DecodeByContent, or Encode would turn away a format that could be read, or
// accept one that could not.
bool IsImage(const std::string& bytes) {
  auto starts = [&bytes](const char* magic, size_t n) { return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0; };
  return starts("\x89PNG", 4) || starts("\xFF\xD8\xFF", 3) || starts("GIF8", 4) || starts("BM", 2) || starts("P6", 2) ||
         starts("P5", 2);
}

namespace {

std::string DecodeByContent(const std::string& path, const std::string& bytes, RgbImage* image) {
  auto starts = [&bytes](const char* magic, size_t n) { return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0; };
  if (starts("\x89PNG", 4)) return ReadPng(path, bytes, image);
  if (starts("\xFF\xD8\xFF", 3)) return ReadJpeg(path, bytes, image);
  // These four bytes are common to GIF87a and GIF89a.
  if (starts("GIF8", 4)) return ReadGif(path, bytes, image);
  if (starts("BM", 2)) return ReadBmp(path, bytes, image);
  if (starts("P6", 2) || starts("P5", 2)) return ReadPnm(path, bytes, image);
  return path + ": not a PNG, JPEG, GIF, BMP or PPM image";
}

}  // namespace

// The pixels count only when "" is returned: a reader may have set the size and some rows before
// it found the fault, as ReadBmp does with a palette cut short.
std::string DecodeImage(const std::string& path, const std::string& bytes, RgbImage* image) {
  try {
    return DecodeByContent(path, bytes, image);
  } catch (const std::bad_alloc&) {
    *image = {};
    return path + ": not enough memory to decode it";
  }
}

}  // namespace lostool
