/*
 * Runs one lostool subcommand and turns its outcome into the process's exit status. Main binds the
 * options to its locals, lets CLI11 parse into them and then calls the function of the chosen
 * subcommand, which writes its own messages and returns a status. Render and Encode both go
 * through RenderFile, so a loader's run-time error code can become the exit status. Check and
 * MakeSet share Report for the findings and the verdict, and MakeSet ends by having the set it
 * made checked. A failed write to standard output is looked for once, after the subcommand has
 * returned.
 */
#include "tools/lostool/commands.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "host/run/command_line.h"
#include "host/text/cp437.h"
#include "host/run/message.h"
#include "host/files/atomic_file.h"
#include "host/files/png.h"
#include "host/files/picture_folder.h"
#include "platform/host_files.h"
#include "tools/lostool/check.h"
#include "tools/lostool/convert.h"
#include "tools/lostool/image_input.h"
#include "tools/lostool/inspect.h"
#include "tools/lostool/picture_set.h"
#include "tools/lostool/render.h"
#include "tools/lostool/writers.h"

namespace lostool {
namespace {

// Also the verdict of a picture set that does not work, so a caller cannot tell that from a job
// that failed by the status alone.
constexpr int kExitFailure = 1;
// The value of EX_USAGE in sysexits.h. Render and Encode may return other values than these two,
// since a loader's run-time error code is passed on unchanged.
constexpr int kExitUsage = 64;

// Reads "X,Y" in decimal with nothing before, between or after: "12,34" stops the first stoul at
// used = 2, where the comma must stand, and the rest "34" must be used up whole. x and y are
// written only on success, so a refused text leaves the request's corner as it was.
bool ParsePoint(const std::string& text, uint16_t* x, uint16_t* y) {
  unsigned long a = 0, b = 0;
  size_t used = 0;
  try {
    a = std::stoul(text, &used);
    // stoul itself accepts leading blanks and a sign, and would turn "-1" into a huge number;
    // asking for a digit first refuses these. An empty text never gets here, because stoul throws
    // on it.
    if (used >= text.size() || text[used] != ',' || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    const std::string rest = text.substr(used + 1);
    // The same test for Y, so "5, 6" and "5,+6" are refused as "5," is.
    if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0]))) return false;
    b = std::stoul(rest, &used);
    // Anything left after the second number, as in "1,2,3" or "1,2x", makes the whole text
    // invalid.
    if (used != rest.size()) return false;
  } catch (const std::exception&) {
    // stoul throws invalid_argument when there is no number and out_of_range when it does not fit
    // an unsigned long; both simply mean "not a point".
    return false;
  }
  // Checked before the casts, which would otherwise wrap: 65536 would become 0.
  if (a > 65535 || b > 65535) return false;
  *x = static_cast<uint16_t>(a);
  *y = static_cast<uint16_t>(b);
  return true;
}

// No value means that no loader was asked for, which is what an omitted --format gives; the
// option's own check lets no other name through.
std::optional<Format> FormatNamed(const std::string& name) {
  if (name == "pcx") return Format::kPcx;
  if (name == "text") return Format::kText;
  return std::nullopt;
}

// A render is looked at, not kept: the fastest compression, which costs a tenth more bytes.
constexpr int kRenderZlibLevel = 1;

// Bad options are turned down before the file is opened. An empty "at" means that --at was not
// given, and the corner then keeps RenderRequest's default.
int Render(const std::string& file, const std::string& at, const std::string& format, bool no_palette,
           const std::string& out) {
  RenderRequest request;
  request.path = file;
  request.format = FormatNamed(format);
  request.with_palette = !no_palette;
  if (!at.empty() && !ParsePoint(at, &request.x, &request.y)) {
    host::WriteMessage("lostool: --at: '" + at + "' is not X,Y (0 to 65535 each)");
    return kExitUsage;
  }
  if (out == "-") {
    std::fprintf(stderr, "lostool: render: -o -: a PNG is written to a file only; name one\n");
    return kExitUsage;
  }
  const RenderResult result = RenderFile(platform::pc, request);
  // A refusal means that there is no screen to keep, so this returns before the PNG is written; a
  // run-time error stop, by contrast, comes with a screen and is handled after the write.
  if (!result.refused.empty()) {
    host::WriteMessage("lostool: " + result.refused);
    return kExitFailure;
  }
  // What was drawn before a run-time error stop is written all the same, as the screen shows it.
  const std::string error = host::WritePng(out, result.screen, kRenderZlibLevel);
  // The loader's status wins over a failed PNG write: both messages are shown, but the exit status
  // stays the run-time error's code.
  if (result.status != 0) {
    std::fprintf(stderr, "%s\n", result.error_line.c_str());
    if (!error.empty()) host::WriteMessage("lostool: " + error);
    return result.status;
  }
  if (!error.empty()) {
    host::WriteMessage("lostool: " + error);
    return kExitFailure;
  }
  return 0;
}

// Prints the description first and the palette after it, both to standard output. The bytes are
// read once and shared by the description, the format test and the header reader.
int Info(const std::string& file) {
  std::string bytes;
  if (const std::string error = ReadPictureFile(file, &bytes); !error.empty()) {
    host::WriteMessage("lostool: " + error);
    return kExitFailure;
  }
  for (const std::string& line : DescribePicture(file, bytes)) host::WriteMessage(stdout, line);
  Palette6 palette{};
  bool has_palette = false;
  // The two formats keep their palette differently, so each has its own test of whether there is
  // one to print. A PCX needs the palette block with 12 as its marker; a text-header picture needs
  // a header whose numbers could all be read.
  if (DetectFormat(bytes) == Format::kPcx) {
    const PcxInfo p = ReadPcxInfo(bytes);
    has_palette = p.has_palette_block && p.palette_marker == 12;
    palette = p.palette;
  } else {
    const TextImageInfo t = ReadTextImageInfo(bytes);
    has_palette = !t.number_error;
    palette = t.palette;
  }
  if (has_palette) {
    std::printf("  palette (red, green, blue in 6 bits, 8 colours a line):\n");
    // Makes 32 lines, labelled 0, 8, 16 up to 248. Colour k has its three values at k * 3, so
    // colour 9 is at 27, 28 and 29, and the last one, 255, ends at 767.
    for (int i = 0; i < 256; i += 8) {
      std::printf("  %3d:", i);
      for (int k = i; k < i + 8; ++k) {
        std::printf(" %2u,%2u,%2u", unsigned{palette[k * 3]}, unsigned{palette[k * 3 + 1]},
                    unsigned{palette[k * 3 + 2]});
      }
      std::printf("\n");
    }
  }
  return 0;
}

// Converts one image into one picture file. The output is touched only at the very end, once the
// input is decoded, the palette found and the picture encoded in memory, so a failure on the way
// leaves an existing file as it was.
int Encode(const std::string& in, const std::string& out, const std::string& format, bool packed,
           const std::string& palette_from, bool dither, const std::string& resize,
           const std::string& pixel_aspect) {
  if (packed && format != "text") {
    std::fprintf(stderr, "lostool: --packed: only the text-header format has packed data\n");
    return kExitUsage;
  }
  // The calls below that take an error_code do not throw. If the comparison fails, for instance
  // because the input does not exist, it counts as "not the same file" and the read that follows
  // reports the real trouble.
  std::error_code same_error;
  const auto in_path = platform::host_files::PathOf(in), out_path = platform::host_files::PathOf(out);
  // equivalent compares the files themselves and not their names, so "a.png" and "./a.png", or a
  // link to it, are found to be the same. It needs both to exist, hence the exists test first.
  if (out != "-" && std::filesystem::exists(out_path, same_error) &&
      std::filesystem::equivalent(in_path, out_path, same_error)) {
    host::WriteMessage("lostool: encode: -o " + out + " is the image being converted, which it would overwrite");
    return kExitUsage;
  }
  RgbImage image;
  std::string in_bytes;
  if (const std::string error = host::ReadInputFile(in, kImageLimit, &in_bytes); !error.empty()) {
    host::WriteMessage("lostool: " + error);
    return kExitFailure;
  }
  // Runs before the image test, so that a more specific reason for turning the input down is the
  // one the user sees.
  if (std::string refused = RefusedInput(in, in_bytes); !refused.empty()) {
    host::WriteMessage("lostool: " + refused);
    return kExitFailure;
  }
  // Goes by the leading bytes, not the file name. DecodeImage would only say that the format is
  // unknown, where this message tells the user that there is nothing to convert.
  if (!IsImage(in_bytes)) {
    host::WriteMessage("lostool: " + in + ": a picture file of the show already, not an image to convert");
    return kExitFailure;
  }
  if (const std::string error = DecodeImage(host::PrintableText(in), in_bytes, &image); !error.empty()) {
    host::WriteMessage("lostool: " + error);
    return kExitFailure;
  }
  // The file's bytes have done their work; from here on only the decoded pixels are used.
  in_bytes = {};
  EncodeRequest request;
  // The option's check admits only "pcx" and "text", so whatever is not "pcx" is "text". The
  // choices below work the same way, with fit and display as what remains.
  request.format = format == "pcx" ? Format::kPcx : Format::kText;
  request.packed = packed;
  request.dither = dither;
  request.resize = resize == "fill" ? ResizeMode::kFill
                   : resize == "stretch" ? ResizeMode::kStretch
                                         : ResizeMode::kFit;
  // Decides which images fill the quadrant without bars: with "display" those of 4:3, since 200
  // rows at 6/5 stand as tall as 240, and with "square" those of 320:200.
  request.pixel_aspect = pixel_aspect == "square" ? 1.0 : kDisplayPixelAspect;
  // Declared outside the block because request.palette points into source.dac; it has to live
  // until EncodeImage has returned.
  RenderResult source;
  if (!palette_from.empty()) {
    // A palette comes from a picture file of the show; an image or anything else would only
    // end in a loader's error that names nothing of the user's.
    std::string start;
    // Only a file that could be read is judged here. When the read fails, the test is skipped and
    // RenderFile is left to deal with the file.
    if (host::ReadInputFile(palette_from, kPictureLimit, &start).empty() && !IsPictureFile(start)) {
      host::WriteMessage("lostool: --palette-from: " + palette_from + ": " +
                         (IsImage(start) ? "an image, not a picture file of the show (make one first with lostool encode)"
                                         : "not a picture file of the show"));
      return kExitUsage;
    }
    RenderRequest render;
    render.path = palette_from;
    // The palette is taken by drawing the picture and keeping the DAC it leaves behind, so the
    // colours are those the loader really sets and not a separate reading of the file. The drawn
    // screen is not used.
    source = RenderFile(platform::pc, render);
    if (!source.refused.empty()) {
      host::WriteMessage("lostool: --palette-from: " + source.refused);
      return kExitFailure;
    }
    // A loader that stopped half way may not have set its whole palette, so nothing is encoded
    // against it; its error line and code are passed on as Render does.
    if (source.status != 0) {
      std::fprintf(stderr, "%s\n", source.error_line.c_str());
      return source.status;
    }
    // A non-null palette is what switches EncodeImage from choosing colours of its own to
    // remapping onto these.
    request.palette = &source.dac;
  }
  std::string bytes;
  if (const std::string error = EncodeImage(image, request, &bytes); !error.empty()) {
    host::WriteMessage("lostool: " + error);
    return kExitFailure;
  }
  if (out == "-") {
    // Standard output, as make-set's -o - (a failed write is found at the end).
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
  }
  if (const std::string error = WriteWholeFile(out, bytes); !error.empty()) {
    host::WriteMessage("lostool: " + error);
    return kExitFailure;
  }
  return 0;
}

// The problems one a line, each with the command that mends it, the notes too when asked
// for, then the verdict: 0 for a working set, else 1.
int Report(FILE* to, const std::string& directory, const CheckReport& report, bool verbose, bool hint = true) {
  // Both kinds are counted even when notes are not shown, since the verdict line needs the number
  // of hidden ones. f.problem is a bool and adds 0 or 1.
  int problems = 0, notes = 0;
  for (const Finding& f : report.findings) {
    problems += f.problem;
    notes += !f.problem;
    if (!f.problem && !verbose) continue;
    host::WriteMessage(to, std::string(f.problem ? "problem" : "note") + ": " + f.text +
                               (f.mend.empty() ? "" : "; to mend: " + f.mend));
  }
  // With two notes and no --verbose this is " (2 notes: --verbose shows them)". It stays empty
  // when there is nothing hidden, or when the caller says through "hint" that the reader has no
  // such option.
  const std::string hidden =
      verbose || notes == 0 || !hint ? "" : " (" + std::to_string(notes) + (notes == 1 ? " note" : " notes") + ": --verbose shows them)";
  // Notes alone do not spoil a set: only problems decide the status.
  if (problems == 0) {
    host::WriteMessage(to, directory + ": a working picture set" + hidden);
    return 0;
  }
  host::WriteMessage(to, directory + ": not a working picture set (" + std::to_string(problems) + " problem" +
                             (problems == 1 ? "" : "s") + ")" + hidden);
  return kExitFailure;
}

// Checks a folder as it stands on disk. MakeSet passes an advice that describes the command just
// run, for the mends to build on; the check subcommand has none and passes null.
int Check(const std::string& directory, bool verbose, const MendAdvice* advice = nullptr) {
  std::error_code error;
  const auto status = std::filesystem::status(platform::host_files::PathOf(directory), error);
  // A folder whose status cannot be read ends here too, as exists is false for an unknown status.
  if (!std::filesystem::exists(status)) {
    host::WriteMessage("lostool: check: " + directory + ": no such folder");
    return kExitFailure;
  }
  if (!std::filesystem::is_directory(status)) {
    host::WriteMessage("lostool: check: " + directory + " is a file, not a folder of pictures");
    return kExitFailure;
  }
  return Report(stdout, directory, CheckPictureSet(platform::pc, directory, nullptr, advice), verbose);
}

// Writes the set made of the images into out, or with out "-" to standard output (only the
// pictures made of images, each as a line "NAME SIZE" and its bytes, the report on standard
// error). Places without an image keep, place by place, the picture of others, else that
// already in out, else the bundled one.
int MakeSet(const std::vector<std::string>& images, std::array<std::string, 4> placed, const std::string& out,
            const std::string& others, bool verbose) {
  // Without this, a call with no image at all would go on to build a set from nothing but kept and
  // bundled pictures.
  if (images.empty() && std::all_of(placed.begin(), placed.end(), [](const std::string& p) { return p.empty(); })) {
    host::WriteMessage("lostool: make-set: no image given (IMAGE..., or --schutz, --wirkungs, --sinn, --nutz)");
    return kExitUsage;
  }
  // Moves the unnamed images into "placed", which is this function's own copy; from here on only
  // "placed" is used, and an empty entry means a place without an image.
  if (const std::string error = PlaceInputs(images, &placed); !error.empty()) {
    host::WriteMessage("lostool: make-set: " + error);
    return kExitUsage;
  }
  const bool to_stdout = out == "-";
  const std::string bundled = host::BundledPicturesDirectory();
  std::vector<std::string> folders;
  // The order is the order of preference. --others replaces both the folder being written and the
  // bundled one, so a place it cannot fill is not quietly taken from elsewhere.
  if (!others.empty()) {
    folders = {others};
  } else {
    if (!to_stdout) folders.push_back(out);
    if (!bundled.empty()) folders.push_back(bundled);
  }
  std::error_code error_code;
  // Caught before the pictures are made, which may take a while. A path that does not exist yet is
  // fine, as the folder is created later.
  if (!to_stdout && std::filesystem::exists(platform::host_files::PathOf(out), error_code) &&
      !std::filesystem::is_directory(platform::host_files::PathOf(out), error_code)) {
    host::WriteMessage("lostool: make-set: " + out + " is not a folder");
    return kExitFailure;
  }
  MadeSet set;
  if (const std::string error = MakePictureSet(placed, folders, !to_stdout, &set); !error.empty()) {
    host::WriteMessage("lostool: " + error);
    return kExitFailure;
  }
  // Standard output carries the pictures when they are streamed, and a line of report among them
  // would break the stream for its reader.
  FILE* report = to_stdout ? stderr : stdout;
  if (to_stdout) {
    for (const auto& [name, bytes] : set.files) {
      // The size lets a reader take exactly that many bytes and find the next "NAME SIZE" line
      // right behind them; there is no separator after the data.
      std::printf("%s %zu\n", name.c_str(), bytes.size());
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    }
    for (const std::string& line : DescribeSources(set, bundled)) host::WriteMessage(report, line);
    // The folder handed to the check along with the pictures in memory: that of --others, else the
    // bundled one, else the current folder when there is no bundled one.
    const std::string read_from = folders.empty() ? "." : folders[0];
    // The mends make the set as a folder, to play with --dir; the reader of the stream (such
    // as quadshow --pictures) may have no --verbose to offer.
    MendAdvice advice{"mine", placed, others == bundled ? "" : others};
    // The status is the check's verdict, so a stream can be complete and the command still end
    // with 1. The last argument leaves out the hint at --verbose.
    return Report(report, "the pictures", CheckPictureSet(platform::pc, read_from, &set.files, &advice), verbose,
                  false);
  }
  // The whole set or nothing: every file is written beside its target first, and put in
  // place only when all are.
  std::filesystem::create_directories(platform::host_files::PathOf(out), error_code);
  // Used only to look up, for a picture's name, the file that already stands for it in the folder.
  platform::FileSystem names;
  names.SetDirectory(out);
  std::vector<std::unique_ptr<host::AtomicFile>> files;
  for (int i = 0; i < 4; ++i) {
    // A place is left untouched only if it got no image, its picture came from this very folder
    // and its colours were not changed. A recoloured picture has to be written even though no
    // image was given for it.
    if (placed[i].empty() && set.folder[i] == out && !set.recoloured[i]) continue;  // kept as it is
    for (const auto& [name, bytes] : set.files) {
      if (name != host::kPictureFiles[i]) continue;
      // Over the folder's own file of that name in any case, so that no second one stands beside it.
      std::string target = names.Resolve(name);
      // No such file yet, so the picture gets the plain name inside the folder.
      if (!std::filesystem::is_regular_file(platform::host_files::PathOf(target), error_code)) target = out + "/" + name;
      auto file = std::make_unique<host::AtomicFile>();
      std::string error = file->Open(target);
      if (error.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file->stream());
        // Flushing here brings a full disk to light while no file has been put in place yet;
        // fwrite alone may leave the bytes in the buffer and report nothing.
        if (std::fflush(file->stream()) != 0 || std::ferror(file->stream())) error = host::PrintableText(target) + ": " + std::strerror(errno);
      }
      if (!error.empty()) {
        host::WriteMessage("lostool: " + error);
        // Nothing has been committed at this point, so the pictures already in the folder keep
        // their contents.
        return kExitFailure;
      }
      // Kept open in the list until the loop over all four places is through; committing here
      // would put the first picture in place before the last one is known to be written.
      files.push_back(std::move(file));
    }
  }
  for (auto& file : files) {
    if (const std::string error = file->Commit(); !error.empty()) {
      host::WriteMessage("lostool: " + error);
      return kExitFailure;
    }
  }
  for (const std::string& line : DescribeSources(set, bundled)) host::WriteMessage(report, line);
  MendAdvice advice{out, placed, others == bundled ? "" : others};
  // Reads the folder back from disk rather than trusting the pictures in memory, and its verdict
  // is the command's status.
  return Check(out, verbose, &advice);
}

}  // namespace

// CLI11 keeps references to the variables the options are bound to, so they are locals that
// outlive both the parse and the dispatch. An option that is not given leaves its variable alone,
// which is why the initial values below serve as the defaults.
int Main(int argc, char** argv) {
  CLI::App app{"lostool: the show's pictures, drawn, described, made and checked with the show's own loaders"};
  // Exactly one subcommand must be named; the last line of the dispatch relies on it.
  app.require_subcommand(1);
  const auto formats = CLI::IsMember({"pcx", "text"});

  std::string render_file, render_at, render_format, render_out;
  bool render_no_palette = false;
  CLI::App* render = app.add_subcommand("render", "draw FILE with the show's loader; write the 640 x 409 virtual screen as PNG");
  render->add_option("FILE", render_file, "the picture file")->required();
  render->add_option("--at", render_at, "the top-left corner on the virtual screen (default 0,0)")->type_name("X,Y");
  render->add_option("--format", render_format, "the loader to use (default: by content)")->check(formats);
  render->add_flag("--no-palette", render_no_palette, "use the loader that leaves the DAC as it is");
  render->add_option("-o", render_out, "the PNG to write (8-bit indexed, the DAC as palette, zlib's fastest level)")->required()->type_name("OUT.png");

  std::string info_file;
  CLI::App* info = app.add_subcommand("info", "header fields, sizes, palette and warnings of FILE");
  info->add_option("FILE", info_file, "the picture file")->required();

  std::string encode_in, encode_out, encode_format, encode_palette_from, encode_resize = "fit";
  std::string encode_pixel_aspect = "display";
  bool encode_packed = false, encode_dither = false;
  CLI::App* encode = app.add_subcommand("encode", "make a 320 x 200 picture for the show from a PNG, JPEG, GIF, BMP or PPM image");
  encode->add_option("IN", encode_in, "the image to convert")->required();
  encode->add_option("-o", encode_out, "the picture file to write (- for standard output)")->required()->type_name("OUT");
  encode->add_option("--format", encode_format, "PCX or the text-header format")->required()->check(formats);
  encode->add_flag("--packed", encode_packed, "text-header format: colour and count pairs");
  encode->add_option("--palette-from", encode_palette_from, "remap onto the palette this picture loads")->type_name("FILE");
  encode->add_flag("--dither", encode_dither, "dither (error diffusion)");
  encode->add_option("--resize", encode_resize, "fit (whole image, bars), fill (cover, crop) or stretch (default fit)")
      ->check(CLI::IsMember({"fit", "fill", "stretch"}));
  encode->add_option("--pixel-aspect", encode_pixel_aspect,
                     "the pixels that fit and fill keep the image's shape on: display (6/5 as tall as wide, "
                     "so a 4:3 image fills the quadrant; the default) or square")
      ->check(CLI::IsMember({"display", "square"}));

  std::string check_dir;
  bool check_verbose = false;
  CLI::App* check = app.add_subcommand("check", "is DIR a working picture set for the show?");
  check->add_option("DIR", check_dir, "the folder of the four pictures")->required();
  check->add_flag("--verbose", check_verbose, "the notes too, on what works but may look wrong");

  std::vector<std::string> make_images;
  std::array<std::string, 4> make_places;
  std::string make_out, make_others;
  bool make_verbose = false;
  CLI::App* make = app.add_subcommand(
      "make-set", "make a picture set of up to four images or picture files, as encode makes each, and check it");
  make->add_option("IMAGES", make_images,
                   "images (or picture files), one a place: a name such as sinn.png takes its place, the others\n"
                   "the free places in the show's order (schutz, wirkungs, sinn, nutz)");
  // The index i ties the option, the entry of make_places and the file name in host::kPictureFiles
  // together; MakeSet walks the places by the same index, so the orders must agree.
  for (int i = 0; i < 4; ++i) {
    make->add_option(PlaceOption(i), make_places[i], "the image (or picture file) for " + std::string(host::kPictureFiles[i]))
        ->type_name("IMAGE");
  }
  make->add_flag("--verbose", make_verbose, "the check's notes too");
  make->add_option("-o", make_out,
                   "the folder to write the set into (places without an image keep its pictures, else the\n"
                   "bundled ones), whole or not at all; - writes the pictures made of images to standard output,\n"
                   "the report to standard error")
      ->required()
      ->type_name("DIR");
  make->add_option("--others", make_others, "the places without an image take the pictures of this folder")
      ->type_name("DIR");

  app.footer("Exit status: 0 on success, the DOS error code after a loader's run-time error stop, 1 when the job\n"
             "cannot be done or the picture set does not work, 64 for a bad option.");
  // The empty filter makes get_subcommands list all that are defined; without an argument it would
  // list those already parsed, and nothing has been parsed yet.
  const auto is_command = [&app](const std::string& word) {
    for (const CLI::App* sub : app.get_subcommands({})) {
      if (sub->check_name(word)) return true;
    }
    return false;
  };
  // Names a mistyped command and the right ones before CLI11 sees the line. Words that begin with
  // a dash, such as --help, are left to the parser.
  if (argc > 1 && argv[1][0] != '-' && !is_command(argv[1])) {
    host::WriteMessage("lostool: '" + std::string(argv[1]) + "' is not a command (render, info, encode, check or make-set)");
    return kExitUsage;
  }
  // A status of 0 or more means that the run is over, after a bad option for example; a negative
  // one means go on.
  if (const int status = host::ParseCommandLine(app, argc, argv, "lostool"); status >= 0) return status;
  int status = 0;
  // Whatever runs short (a decode, a remap, a set made in memory), the job ends with one line.
  const auto dispatch = [&]() {
    // An App converts to true when its subcommand was given on the command line.
    if (*render) return Render(render_file, render_at, render_format, render_no_palette, render_out);
    if (*info) return Info(info_file);
    if (*encode) {
      return Encode(encode_in, encode_out, encode_format, encode_packed, encode_palette_from, encode_dither,
                    encode_resize, encode_pixel_aspect);
    }
    if (*make) return MakeSet(make_images, make_places, make_out, make_others, make_verbose);
    // No test is needed: one subcommand is required, and the other four have been ruled out.
    return Check(check_dir, check_verbose);
  };
  try {
    status = dispatch();
  } catch (const std::bad_alloc&) {
    // Sends out what was already printed first, so that the error line comes after it when both
    // streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "lostool: not enough memory\n");
    status = kExitFailure;
  }
  // A report that did not arrive is a job not done; check's own status 1 says the same.
  return host::FinishStandardOutput("lostool", status, kExitFailure);
}

}  // namespace lostool
