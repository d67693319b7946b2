/*
 * Writes and reads 8-bit indexed PNG files through libpng, one row at a time. libpng reports an
 * error by calling KeepError, which saves the message and jumps back to the setjmp of the function
 * at work; there the libpng structs are freed and the error text is returned. WritePng writes into
 * an AtomicFile and commits it only after the last chunk, so an earlier return leaves the old file
 * in place.
 */
#include "host/png.h"

#include "host/atomic_file.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace host {
namespace {

// Lets a unique_ptr close the stream on each return from ReadIndexedPng.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// libpng's messages are kept for the one line the caller prints, not written to stderr.
void KeepError(png_structp png, png_const_charp message) {
  // The pointer is the std::string given to the png_create call. The first message is kept, as a
  // later one may only follow from it. libpng does not allow an error handler to return, hence the
  // jump.
  auto* kept = static_cast<std::string*>(png_get_error_ptr(png));
  if (kept->empty()) *kept = message;
  png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

std::string WritePng(const std::string& path, const IndexedImage& image, int zlib_level) {
  AtomicFile file;
  if (std::string error = file.Open(path); !error.empty()) return error;
  std::string message;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, KeepError, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // info is also null when png could not be made, so one test covers both failures.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return path + ": out of memory";
  }
  // Errors in the libpng calls below come back here as a second, non-zero return. png and info are
  // set before this point and not changed after it, so their values still hold after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    // A short write is the usual cause; the stream's own error says which.
    if (std::ferror(file.stream()) && errno != 0) return path + ": " + std::strerror(errno);
    return path + ": " + (message.empty() ? "cannot write the PNG" : message);
  }
  png_init_io(png, file.stream());
  // A plain array: nothing here needs a destructor that a longjmp out of libpng would skip.
  png_color colours[256];
  // A PNG palette holds at most 256 colours, and so does the array; further entries are left out.
  const size_t count = std::min<size_t>(image.palette.size(), 256);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = image.palette[i];
    // The casts keep the low byte: 0x00FF8040 gives 0xFF, then 0x80 out of 0xFF80, then 0x40.
    colours[i] = {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                  static_cast<png_byte>(c)};
  }
  png_set_compression_level(png, zlib_level);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, static_cast<int>(count));
  if (image.pixels_per_unit_x != 0 && image.pixels_per_unit_y != 0) {
    png_set_pHYs(png, info, image.pixels_per_unit_x, image.pixels_per_unit_y, PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    // One byte is one pixel, so row 2 of an image 320 wide starts at byte 640. pixels must hold
    // width x height bytes.
    png_write_row(png, image.pixels.data() + static_cast<size_t>(y) * image.width);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file.Commit();
}

std::string ReadIndexedPng(const std::string& path, IndexedImage* image) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return path + ": " + std::strerror(errno);
  std::string message;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, KeepError, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return path + ": out of memory";
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return path + ": not a readable PNG";
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  // Other kinds are refused, not converted: the rows are read below as one palette index a byte.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    return path + ": not an 8-bit indexed PNG";
  }
  image->width = static_cast<int>(png_get_image_width(png, info));
  image->height = static_cast<int>(png_get_image_height(png, info));
  png_colorp colours = nullptr;
  int count = 0;
  // colours points into memory that belongs to info, so the entries are copied before the structs
  // are destroyed.
  png_get_PLTE(png, info, &colours, &count);
  image->palette.resize(count);
  for (int i = 0; i < count; ++i) {
    image->palette[i] = uint32_t{colours[i].red} << 16 | uint32_t{colours[i].green} << 8 | colours[i].blue;
  }
  png_uint_32 per_x = 0, per_y = 0;
  int unit = 0;
  // Without a pHYs chunk the two fields keep what the caller had in them. The unit is read but not
  // passed on.
  if (png_get_pHYs(png, info, &per_x, &per_y, &unit) != 0) {
    image->pixels_per_unit_x = per_x;
    image->pixels_per_unit_y = per_y;
  }
  // The rows are decoded straight into this buffer, so it needs its full size first. If a row
  // fails, image is left partly filled.
  image->pixels.resize(static_cast<size_t>(image->width) * image->height);
  for (int y = 0; y < image->height; ++y) {
    png_read_row(png, image->pixels.data() + static_cast<size_t>(y) * image->width, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return "";
}

}  // namespace host
