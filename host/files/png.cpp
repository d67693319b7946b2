/*
 * Writes and reads PNG files through libpng, whose functions are called by way of one table,
 * filled at the first use. Each of the three public functions first checks that the table is
 * usable, then opens its file, creates the libpng structures and sets a jump point. An error
 * inside libpng reaches KeepError, which stores the message and jumps back to that point, where
 * the structures are freed and a one-line reason is returned. The two writers go through
 * AtomicFile and commit only after the last chunk is written.
 */
#include "host/files/png.h"

#include "host/files/atomic_file.h"
#include "host/driver/shared_library.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace host {
namespace {

// The functions of libpng used here, called through the library opened at the first use.
#define QUADSHOW_LIBPNG_FUNCTIONS(X)                                                            \
  X(png_create_write_struct) X(png_create_read_struct) X(png_create_info_struct)                 \
  X(png_destroy_write_struct) X(png_destroy_read_struct) X(png_set_longjmp_fn) X(png_longjmp)    \
  X(png_get_error_ptr) X(png_init_io) X(png_set_compression_level) X(png_set_IHDR)               \
  X(png_set_PLTE) X(png_set_pHYs) X(png_write_info) X(png_write_row) X(png_write_end)            \
  X(png_read_info) X(png_get_color_type) X(png_get_bit_depth) X(png_get_image_width)             \
  X(png_get_image_height) X(png_get_PLTE) X(png_get_pHYs) X(png_read_row) X(png_set_filter)

// One pointer for each function in the list above, with the type taken from png.h. A function has
// to be added to that list before it can be called through this table.
struct Libpng {
#define QUADSHOW_MEMBER(name) decltype(&::name) name = nullptr;
  QUADSHOW_LIBPNG_FUNCTIONS(QUADSHOW_MEMBER)
#undef QUADSHOW_MEMBER
  std::string error;  // why the library cannot be used, "" when it can
};

// The static is initialised once, also when several threads come here first, and does not change
// afterwards. Callers must look at error before using a pointer: after a failure some or all of
// them are still null.
const Libpng& Png() {
  static const Libpng lib = [] {
    Libpng l;
#ifdef QUADSHOW_LIBPNG_SONAME
    // A failure here or at one symbol leaves error set, which skips the lookups that follow, so
    // the first reason is the one kept.
    void* library = OpenSharedLibrary(QUADSHOW_LIBPNG_SONAME, &l.error);
#define QUADSHOW_RESOLVE(name)                                                                     \
  if (library != nullptr && l.error.empty()) {                                                     \
    l.name = reinterpret_cast<decltype(&::name)>(                                                  \
        SharedLibrarySymbol(library, QUADSHOW_LIBPNG_SONAME, #name, &l.error));                    \
  }
#else
    // A build that links libpng into the program (the web page's): its functions as they are.
#define QUADSHOW_RESOLVE(name) l.name = &::name;
#endif
    QUADSHOW_LIBPNG_FUNCTIONS(QUADSHOW_RESOLVE)
#undef QUADSHOW_RESOLVE
    return l;
  }();
  return lib;
}

// libpng's own png_jmpbuf, through the library opened here.
#define QUADSHOW_PNG_JMPBUF(png) (*Png().png_set_longjmp_fn((png), std::longjmp, sizeof(std::jmp_buf)))

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// libpng's messages are kept for the one line the caller prints, not written to stderr.
void KeepError(png_structp png, png_const_charp message) {
  // The error pointer is the std::string handed over when the structure was created. Only the
  // first message is kept. libpng does not expect an error handler to return, hence the jump.
  auto* kept = static_cast<std::string*>(Png().png_get_error_ptr(png));
  if (kept->empty()) *kept = message;
  Png().png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

// Expects image.pixels to hold at least width x height bytes, one palette index each, row after
// row without padding; the size is not checked here.
std::string WritePng(const std::string& path, const IndexedImage& image, int zlib_level) {
  const Libpng& lib = Png();
  if (!lib.error.empty()) return path + ": " + lib.error;
  AtomicFile file;
  if (std::string error = file.Open(path); !error.empty()) return error;
  std::string message;
  png_structp png = lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, KeepError, IgnoreWarning);
  png_infop info = png ? lib.png_create_info_struct(png) : nullptr;
  // info is null when either creation failed, so one test covers both; the destroy call accepts a
  // null png.
  if (info == nullptr) {
    lib.png_destroy_write_struct(&png, nullptr);
    return path + ": out of memory";
  }
  // setjmp returns 0 at first and the writing goes on; an error in a later libpng call comes back
  // here with a nonzero value. png and info were set before this point and are not changed until
  // the final destroy call, so they are still valid for the clean-up. Returning from here leaves
  // the file uncommitted.
  if (setjmp(QUADSHOW_PNG_JMPBUF(png))) {
    lib.png_destroy_write_struct(&png, &info);
    // A short write is the usual cause; the stream's own error says which.
    if (std::ferror(file.stream()) && errno != 0) return path + ": " + std::strerror(errno);
    return path + ": " + (message.empty() ? "cannot write the PNG" : message);
  }
  lib.png_init_io(png, file.stream());
  // A plain array: nothing here needs a destructor that a longjmp out of libpng would skip.
  png_color colours[256];
  // An 8-bit index reaches 256 colours at most; further palette entries are left out.
  const size_t count = std::min<size_t>(image.palette.size(), 256);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = image.palette[i];
    // A palette entry is 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. The casts keep the
    // low byte, so bits above the red are ignored.
    colours[i] = {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                  static_cast<png_byte>(c)};
  }
  lib.png_set_compression_level(png, zlib_level);
  // Comes before the palette, because libpng checks the number of colours against the colour type
  // and bit depth set here.
  lib.png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib.png_set_PLTE(png, info, colours, static_cast<int>(count));
  // With the unit unknown the two numbers give only the shape of a pixel, not its size. A zero in
  // either means that no shape is recorded.
  if (image.pixels_per_unit_x != 0 && image.pixels_per_unit_y != 0) {
    lib.png_set_pHYs(png, info, image.pixels_per_unit_x, image.pixels_per_unit_y, PNG_RESOLUTION_UNKNOWN);
  }
  lib.png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    // The cast makes the product a size_t, so a large picture does not overflow int.
    lib.png_write_row(png, image.pixels.data() + static_cast<size_t>(y) * image.width);
  }
  lib.png_write_end(png, nullptr);
  lib.png_destroy_write_struct(&png, &info);
  return file.Commit();
}

// Takes width x height values of 0xRRGGBB, row after row without padding, and writes them as
// 24-bit colour without a palette.
std::string WriteRgbPng(const std::string& path, const uint32_t* pixels, int width, int height, int zlib_level) {
  const Libpng& lib = Png();
  if (!lib.error.empty()) return path + ": " + lib.error;
  AtomicFile file;
  if (std::string error = file.Open(path); !error.empty()) return error;
  // Allocated before libpng may longjmp past it.
  std::vector<png_byte> row(3 * static_cast<size_t>(width));
  std::string message;
  png_structp png = lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, KeepError, IgnoreWarning);
  png_infop info = png ? lib.png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    lib.png_destroy_write_struct(&png, nullptr);
    return path + ": out of memory";
  }
  // Works as in WritePng; row already has its full size here, so a jump skips no destructor.
  if (setjmp(QUADSHOW_PNG_JMPBUF(png))) {
    lib.png_destroy_write_struct(&png, &info);
    if (std::ferror(file.stream()) && errno != 0) return path + ": " + std::strerror(errno);
    return path + ": " + (message.empty() ? "cannot write the PNG" : message);
  }
  lib.png_init_io(png, file.stream());
  lib.png_set_compression_level(png, zlib_level);
  // The fastest levels: only the filter of the row above, which the lines of a picture
  // shown at a size of its own repeat (libpng's choice among all five costs more than zlib).
  if (zlib_level >= 0 && zlib_level <= 3) lib.png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  lib.png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib.png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      // Each pixel becomes three bytes, red first: 0x102030 at x = 2 fills row[6] to row[8] with
      // 0x10, 0x20, 0x30. The top byte is dropped.
      row[3 * x] = static_cast<png_byte>(src[x] >> 16);
      row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
      row[3 * x + 2] = static_cast<png_byte>(src[x]);
    }
    lib.png_write_row(png, row.data());
  }
  lib.png_write_end(png, nullptr);
  lib.png_destroy_write_struct(&png, &info);
  return file.Commit();
}

// Accepts only 8-bit palette pictures. *image is filled as the reading proceeds, so after a
// failure it may hold a part of the picture.
std::string ReadIndexedPng(const std::string& path, IndexedImage* image) {
  const Libpng& lib = Png();
  if (!lib.error.empty()) return path + ": " + lib.error;
  // Owned from before the jump point, so the file is closed on every return below, also after a
  // jump.
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return path + ": " + std::strerror(errno);
  std::string message;
  png_structp png = lib.png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, KeepError, IgnoreWarning);
  png_infop info = png ? lib.png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    lib.png_destroy_read_struct(&png, nullptr, nullptr);
    return path + ": out of memory";
  }
  if (setjmp(QUADSHOW_PNG_JMPBUF(png))) {
    lib.png_destroy_read_struct(&png, &info, nullptr);
    return path + ": not a readable PNG";
  }
  lib.png_init_io(png, file.get());
  lib.png_read_info(png, info);
  // Checked before anything is stored: the code below counts on one byte for each pixel.
  if (lib.png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || lib.png_get_bit_depth(png, info) != 8) {
    lib.png_destroy_read_struct(&png, &info, nullptr);
    return path + ": not an 8-bit indexed PNG";
  }
  image->width = static_cast<int>(lib.png_get_image_width(png, info));
  image->height = static_cast<int>(lib.png_get_image_height(png, info));
  png_colorp colours = nullptr;
  int count = 0;
  // colours points into memory that libpng owns, so the entries are copied before the structures
  // are destroyed.
  lib.png_get_PLTE(png, info, &colours, &count);
  image->palette.resize(count);
  for (int i = 0; i < count; ++i) {
    // The reverse of the split in WritePng: red 255, green 128, blue 0 become 0xFF8000.
    image->palette[i] = uint32_t{colours[i].red} << 16 | uint32_t{colours[i].green} << 8 | colours[i].blue;
  }
  png_uint_32 per_x = 0, per_y = 0;
  int unit = 0;
  // Without a pHYs chunk the two fields stay as the caller had them.
  if (lib.png_get_pHYs(png, info, &per_x, &per_y, &unit) != 0) {
    image->pixels_per_unit_x = per_x;
    image->pixels_per_unit_y = per_y;
  }
  // Sized before the rows are read, since libpng writes width bytes straight into the vector for
  // each row.
  image->pixels.resize(static_cast<size_t>(image->width) * image->height);
  for (int y = 0; y < image->height; ++y) {
    lib.png_read_row(png, image->pixels.data() + static_cast<size_t>(y) * image->width, nullptr);
  }
  // Reading ends with the last row; chunks after the picture data are not looked at.
  lib.png_destroy_read_struct(&png, &info, nullptr);
  return "";
}

}  // namespace host
