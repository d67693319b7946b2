/*
 * Judges a set of four picture files by loading them onto a machine's virtual screen and examining
 * three things together: the loader's status for each file, the header in its raw bytes, and the
 * pixels and palette left on the screen. CheckPictureSet runs the stages in order, and flags set
 * for each picture early on (present, loaded, flat) decide which later checks apply. Findings
 * gather in one report, and a repair command is attached to the newest finding, so it has to be
 * added straight after it. The small helpers above it turn palette indices into colours or
 * brightness, because pictures with different indices can still look the same.
 */
#include "tools/lostool/check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "host/text/cp437.h"
#include "platform/dos.h"
#include "platform/host_files.h"
#include "tools/lostool/inspect.h"
#include "tools/lostool/render.h"

namespace lostool {
namespace {

// One place in the set. Its position in kSet is the place number that MendCommand, PlaceOption and
// the checks below use, so reordering the table changes the meaning of every literal index. x and
// y are the top left corner of the picture's quadrant on the virtual screen.
struct Expected {
  const char* file;
  const char* option;
  Format format;
  int x, y;
  // What the viewer sees of it, for the findings.
  const char* role;
};
// The picture points in the show's order.
constexpr Expected kSet[4] = {
    {"schutz.los", "--schutz", Format::kText, 320, 200, "the first picture the show opens with"},
    {"wirkungs.los", "--wirkungs", Format::kPcx, 0, 0, "the second picture"},
    {"sinn.los", "--sinn", Format::kText, 320, 0, "the picture whose strip the attract loop animates"},
    {"nutz.los", "--nutz", Format::kPcx, 0, 200, "the picture the attract loop plays on"}};

// The attract loop's source strip on the virtual screen, and where its texts stand.
constexpr int kStripX = 320, kStripY = 94, kStripWidth = 120, kStripHeight = 67;
// These are palette indices, not brightnesses: how light they look depends on the palette in
// force.
constexpr int kCounterColour = 120, kUnlitColour = 220;
// Fewer colours than this in wirkungs.los, and the pictures remapped onto its palette can
// hardly differ from it.
constexpr size_t kFewColours = 16;

// Text beyond 1023 characters is cut off, which a very long image path can cause. Strings must be
// passed as c_str(), since the arguments go straight to snprintf. The mend commands are built by
// concatenation instead, so they are not shortened.
std::string Say(const char* fmt, auto... args) {
  char line[1024];
  std::snprintf(line, sizeof line, fmt, args...);
  return line;
}

// The path as a shell word.
std::string ShellWord(const std::string& text) {
  // An empty text fails this test on purpose and comes out as '', which keeps it an argument of
  // its own in the command.
  if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+=:,") ==
                           std::string::npos) {
    return text;
  }
  std::string quoted = "'";
  // A quote cannot be escaped inside single quotes, so the word is closed, an escaped quote added
  // and the word opened again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Pixels lie row by row with no gap between rows. There is no bounds check, so callers keep x and
// y on the screen.
uint8_t PixelOf(const host::IndexedImage& s, int x, int y) {
  return s.pixels[static_cast<size_t>(y) * s.width + x];
}

// Brightness as the eye weighs it, 0 to 255, of a 6-bit palette entry.
int Luma(const Palette6& p, int i) {
  // The weights add up to 1000, hence the division. The mask drops the two high bits of an entry
  // before it is widened to 8 bits.
  return (299 * Dac6To8(p[i * 3] & 63) + 587 * Dac6To8(p[i * 3 + 1] & 63) + 114 * Dac6To8(p[i * 3 + 2] & 63)) /
         1000;
}

// The colour of an index as the DAC shows it.
uint32_t Shown(const Palette6& p, int i) {
  // Each channel keeps its low six bits, one channel to a byte, so entries that differ in the high
  // bits alone compare equal: 64 counts as 0. Black is exactly 0, which ShowsNothing relies on.
  return uint32_t{static_cast<uint8_t>(p[i * 3] & 63)} << 16 | uint32_t{static_cast<uint8_t>(p[i * 3 + 1] & 63)} << 8 |
         static_cast<uint8_t>(p[i * 3 + 2] & 63);
}

// The mean brightness of a rectangle of the screen under the palette.
int MeanLuma(const host::IndexedImage& s, const Palette6& p, int x0, int y0, int x1, int y1) {
  // Both corners belong to the rectangle: 168 to 191 by 364 to 377 is 24 x 14 = 336 pixels. An
  // empty rectangle gives 0 instead of a division by zero.
  long sum = 0, n = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x, ++n) sum += Luma(p, PixelOf(s, x, y));
  }
  return static_cast<int>(sum / std::max(n, 1L));
}

// The colours a quadrant shows under a palette, as the DAC shows them.
std::set<uint32_t> ShownColours(const host::IndexedImage& s, const Palette6& p, int x0, int y0) {
  // Collecting colours and not indices makes two palette entries of the same colour count once.
  std::set<uint32_t> colours;
  for (int y = y0; y < y0 + kQuadrantHeight; ++y) {
    for (int x = x0; x < x0 + kQuadrantWidth; ++x) colours.insert(Shown(p, PixelOf(s, x, y)));
  }
  return colours;
}

// Whether a quadrant shows nothing: one colour throughout, or one colour between the black
// bars of an image fitted into it (whole rows at the top and bottom, or whole columns at the
// sides).
bool ShowsNothing(const host::IndexedImage& s, const Palette6& p, int x0, int y0) {
  const std::set<uint32_t> colours = ShownColours(s, p, x0, y0);
  if (colours.size() == 1) return true;
  // Bars need black plus exactly one other colour; with more colours, or two that are both not
  // black, there is something to see.
  if (colours.size() != 2 || colours.count(0) == 0) return false;
  // Each row and column counts as black until a pixel of another colour is found in it, so the
  // arrays are complete only after the whole quadrant has been scanned. That is why the black
  // pixels are judged in a second pass.
  std::vector<bool> black_row(kQuadrantHeight, true), black_column(kQuadrantWidth, true);
  for (int y = 0; y < kQuadrantHeight; ++y) {
    for (int x = 0; x < kQuadrantWidth; ++x) {
      if (Shown(p, PixelOf(s, x0 + x, y0 + y)) == 0) continue;
      black_row[y] = false;
      black_column[x] = false;
    }
  }
  for (int y = 0; y < kQuadrantHeight; ++y) {
    for (int x = 0; x < kQuadrantWidth; ++x) {
      // A black pixel whose row and column both hold the other colour cannot belong to a bar, so
      // it is part of a drawing. Twenty black rows at the top and bottom pass; a black square in
      // the middle of a coloured field does not.
      if (Shown(p, PixelOf(s, x0 + x, y0 + y)) == 0 && !black_row[y] && !black_column[x]) return false;
    }
  }
  return true;
}

}  // namespace

// A pixel adds at most 1, so the highest count is 64000 and no more than 2000 pixels may go
// uncounted if 62000 is to be reached. Going from 10 to 20, a pixel stops at 15 and is counted in
// the second sweep. Going from 19 to 20, it arrives in the first sweep and counts in an odd column
// only. A pixel already at its target adds nothing, which is why similar pictures fall short.
int32_t BlendFinishCount(const uint8_t* current, const uint8_t* target) {
  int32_t count = 0;
  for (int y = 0; y < kQuadrantHeight; ++y) {
    for (int x = 0; x < kQuadrantWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * kQuadrantWidth + x;
      const int t = target[i];
      int c = current[i];
      const bool odd = (x & 1) != 0;
      // First sweep: the midpoint, rounded up; odd steps count a pixel that reaches its target.
      if (c != t) {
        c = std::max(t, c) - std::abs(t - c) / 2;
        if (odd && c == t) ++count;
      }
      // Second sweep: every pixel still off is set and counted.
      if (c != t) ++count;
    }
  }
  return count;
}

// The place must be 0 to 3; it is used as an index unchecked.
std::string PlaceOption(int place) { return kSet[place].option; }

// Options come out in the show's order, whatever the order of places. A place to be mended gets
// the word IMAGE even if its old image is known; another place is named only if it has an image.
// With images[1] "a.png", places {2} and folder DIR the result is "lostool make-set --wirkungs
// a.png --sinn IMAGE -o DIR".
std::string MendCommand(const MendAdvice& advice, std::initializer_list<int> places) {
  std::string command = "lostool make-set";
  for (int i = 0; i < 4; ++i) {
    if (std::find(places.begin(), places.end(), i) != places.end()) {
      command += std::string(" ") + kSet[i].option + " IMAGE";
    } else if (!advice.images[i].empty()) {
      command += std::string(" ") + kSet[i].option + " " + ShellWord(advice.images[i]);
    }
  }
  if (!advice.others.empty()) command += " --others " + ShellWord(advice.others);
  return command + " -o " + ShellWord(advice.folder);
}

CheckReport CheckPictureSet(platform::Machine& machine, const std::string& directory,
                            const platform::MemoryFiles* memory, const MendAdvice* given_advice) {
  // A copy is taken so that the lambdas below have one object to refer to, whether or not the
  // caller gave advice.
  MendAdvice advice;
  if (given_advice != nullptr) {
    advice = *given_advice;
  } else {
    advice.folder = directory;
  }
  CheckReport report;
  auto problem = [&report](std::string text) { report.findings.push_back({true, std::move(text), ""}); };
  auto note = [&report](std::string text) { report.findings.push_back({false, std::move(text), ""}); };
  // The last finding is mended by making these pictures again (make-set makes the pictures
  // after wirkungs.los again with it, from their images or their own colours).
  auto mend_with = [&report, &advice](std::initializer_list<int> places) {
    report.findings.back().mend = MendCommand(advice, places);
  };
  // A picture's name, with the image it was made of.
  auto name = [&advice](int i) {
    std::string text = kSet[i].file;
    if (!advice.images[i].empty()) text += " (made from " + host::PrintableText(advice.images[i]) + ")";
    return text;
  };

  platform::FileSystem files;
  files.SetDirectory(directory);
  // The raw bytes are kept beside the loaded screen because the header, the file's own palette and
  // a byte for byte comparison cannot be recovered from the pixels.
  std::string bytes[4];
  bool present[4] = {};
  bool too_large[4] = {};
  std::string paths[4];
  for (int i = 0; i < 4; ++i) {
    const std::string* held = nullptr;
    if (memory != nullptr) {
      // Names are compared exactly as spelt in kSet. A file found in memory leaves paths[i] empty
      // and the disk is not consulted for it.
      for (const auto& [file, contents] : *memory) {
        if (file == kSet[i].file) held = &contents;
      }
    }
    if (held != nullptr) {
      bytes[i] = *held;
      present[i] = true;
      continue;
    }
    paths[i] = files.Resolve(kSet[i].file);
    // A file that does not resolve is no finding yet: the loader's status reports it below, with
    // the message the show stops with.
    if (paths[i].empty()) continue;
    host::InputProblem kind = host::InputProblem::kNone;
    const std::string reason = ReadPictureFile(paths[i], &bytes[i], &kind);
    present[i] = reason.empty();
    // What cannot be opened or is no file is left to the show's loader, which says what
    // the show makes of it; a file too large to read here is not loaded at all.
    too_large[i] = kind == host::InputProblem::kTooLarge || kind == host::InputProblem::kReadFailed;
    if (too_large[i]) {
      // The reason is expected to begin with the path and two more characters, which are cut off
      // because the finding already names the picture.
      problem(Say("%s could not be read here (%s), so it is not checked", name(i).c_str(),
                  reason.substr(paths[i].size() + 2).c_str()));
      mend_with({i});
    }
  }

  // The too_large flags go along so that the loader leaves those files out.
  const LoadedSet set = LoadPictureSet(machine, directory, too_large, memory);
  // The palette in force from picture point 2 on is whatever wirkungs.los left in the DAC.
  const Palette6& in_force = set.dac;
  bool loaded[4] = {};
  for (int i = 0; i < 4; ++i) {
    const Expected& e = kSet[i];
    const auto& point = set.points[i];
    if (point.status != 0) {
      std::error_code error;
      // The error_code overload keeps a failed query from throwing. The path is empty for a file
      // held in memory, which is therefore never taken for a folder.
      const bool folder = !paths[i].empty() && std::filesystem::is_directory(platform::host_files::PathOf(paths[i]), error);
      const std::string stops = Say("the show stops with \"%s\" where %s should be", point.error_line.c_str(), e.role);
      switch (point.status) {
        case platform::kFileNotFound:
        case platform::kPathNotFound: problem(Say("%s is missing: %s", e.file, stops.c_str())); break;
        case platform::kAccessDenied:
          problem(folder ? Say("%s is a folder, not a picture: %s", e.file, stops.c_str())
                         : Say("%s cannot be read (access denied): %s", e.file, stops.c_str()));
          break;
        case platform::kReadPastEnd:
          problem(Say("%s is too short for a PCX picture (its palette is cut off): %s", name(i).c_str(), stops.c_str()));
          break;
        case platform::kInvalidNumericFormat:
          problem(Say("%s is no text-header picture (its first lines hold no width and height): %s", name(i).c_str(),
                      stops.c_str()));
          break;
        default: problem(Say("%s cannot be read: %s", e.file, stops.c_str()));
      }
      mend_with({i});
      // A folder in its place must go before a picture can take it.
      if (folder) {
        // The && lets make-set run only if the move worked, for example "mv DIR/sinn.los
        // DIR/sinn.los.folder && lostool make-set --sinn IMAGE -o DIR".
        report.findings.back().mend = "mv " + ShellWord(paths[i]) + " " + ShellWord(paths[i] + ".folder") + " && " +
                                      report.findings.back().mend;
      }
    }
    if (!present[i]) continue;
    // Warnings that a problem below already covers are collected here, so the loop over all
    // warnings does not repeat them as notes.
    std::vector<std::string> reported;
    // The wrong format ends the checks of this picture: its header would be read by the wrong
    // rules. loaded[i] stays false, which also keeps it out of the comparisons further down.
    if (DetectFormat(bytes[i]) != e.format) {
      problem(e.format == Format::kPcx
                  ? Say("%s is a text-header picture where the show reads a PCX one: %s stays blank", name(i).c_str(),
                        e.role)
                  : Say("%s is a PCX picture where the show reads a text-header one: %s shows as garbage, if at all",
                        name(i).c_str(), e.role));
      mend_with({i});
      continue;
    }
    if (e.format == Format::kPcx) {
      const PcxInfo p = ReadPcxInfo(bytes[i]);
      if (!p.header_ok) {
        // The warning is recognised by its wording, so a change to that text in PictureWarnings
        // must be made here as well. The part before its first colon goes into the problem.
        for (const std::string& w : PictureWarnings(bytes[i])) {
          if (w.find("header test") != std::string::npos) reported.push_back(w);
        }
        problem(Say("%s is not a PCX picture of 256 colours that the show reads (%s): %s stays blank", name(i).c_str(),
                    reported.empty() ? "its header" : reported[0].substr(0, reported[0].find(':')).c_str(), e.role));
        mend_with({i});
      } else if (p.width != kQuadrantWidth || p.height != kQuadrantHeight) {
        // Both sides must fit for the milder wording: 320 x 100 leaves part of the quarter
        // unfilled, while 400 x 100 runs into its neighbour although it is low.
        const bool smaller = p.width <= kQuadrantWidth && p.height <= kQuadrantHeight;
        problem(Say("%s is %u x %u pixels, not 320 x 200: %s %s", name(i).c_str(), unsigned{p.width},
                    unsigned{p.height}, e.role,
                    smaller ? "fills only part of its quarter of the screen"
                            : "runs over its quarter of the screen onto the pictures beside it"));
        mend_with({i});
      }
    } else {
      const TextImageInfo t = ReadTextImageInfo(bytes[i]);
      // The header holds the last column and row, not the size, so 319 and 199 are right and 320
      // and 200 mean 321 x 201.
      if (!t.number_error && (t.width_value != kQuadrantWidth - 1 || t.height_value != kQuadrantHeight - 1)) {
        const bool one_more = t.width_value == kQuadrantWidth && t.height_value == kQuadrantHeight;
        // For sinn.los at (320, 0) the extra row is screen row 200, where schutz.los begins. For
        // schutz.los at (320, 200) the extra column and row would be 640 and 400, past the end of
        // the screen.
        problem(Say("%s says %d x %d pixels in its header (the lines %d and %d), not 320 x 200 (319 and 199): %s", name(i).c_str(),
                    t.width_value + 1, t.height_value + 1, t.width_value, t.height_value,
                    one_more ? (i == 2 ? "its extra row is drawn over the first row of schutz.los"
                                       : "its extra column and row fall outside its quarter of the screen")
                             : "it does not fill its quarter of the screen exactly"));
        mend_with({i});
        for (const std::string& w : PictureWarnings(bytes[i])) {
          if (w.find("320 and 200") != std::string::npos) reported.push_back(w);
        }
      }
    }
    for (const std::string& w : PictureWarnings(bytes[i])) {
      // When the loader has failed, a warning that predicts a run-time error would only repeat the
      // problem already reported.
      if (std::find(reported.begin(), reported.end(), w) == reported.end() &&
          (point.status == 0 || w.find("run-time error") == std::string::npos)) {
        note(Say("%s: %s", e.file, w.c_str()));
      }
    }
    loaded[i] = point.status == 0;
  }

  // What each picture shows: schutz.los in its own colours, the rest in those of wirkungs.los.
  Palette6 first{};
  // schutz.los is seen before wirkungs.los changes the DAC, so its palette comes from its own
  // bytes. If it did not load, the palette stays black and is not used, since the checks that read
  // it require loaded[0].
  if (loaded[0]) first = DetectFormat(bytes[0]) == Format::kPcx ? ReadPcxInfo(bytes[0]).palette : ReadTextImageInfo(bytes[0]).palette;
  bool flat[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (!loaded[i] || !ShowsNothing(set.screen, i == 0 ? first : in_force, kSet[i].x, kSet[i].y)) continue;
    // Set before the test that may suppress the finding, so that later checks still know the
    // picture is flat.
    flat[i] = true;
    // A flat wirkungs.los leaves the pictures after it next to no colours: it is the cause.
    if (i >= 2 && flat[1]) continue;
    problem(Say("%s is one flat colour: %s shows nothing", name(i).c_str(), kSet[i].role));
    if (i == 1) report.findings.back().text += " (and the pictures after it, shown in its colours, hardly more)";
    mend_with({i});
  }
  bool all_alike = false;
  if (std::all_of(std::begin(loaded), std::end(loaded), [](bool b) { return b; }) &&
      std::none_of(std::begin(flat), std::end(flat), [](bool b) { return b; })) {
    // Alike as the eye sees them: nearly every pixel within a few DAC steps of schutz.los's
    // (the counter's digits drawn on nutz.los, and a remap's nearest colours, aside).
    bool alike = true;
    // Stops at the first picture that differs from schutz.los, as one is enough.
    for (int i = 1; i < 4 && alike; ++i) {
      long same = 0;
      for (int y = 0; y < kQuadrantHeight; ++y) {
        for (int x = 0; x < kQuadrantWidth; ++x) {
          const uint32_t a = Shown(first, PixelOf(set.screen, kSet[0].x + x, kSet[0].y + y));
          const uint32_t b = Shown(in_force, PixelOf(set.screen, kSet[i].x + x, kSet[i].y + y));
          bool near = true;
          // The three channels are compared one by one on the 0 to 63 scale, each allowed to be 3
          // steps off.
          for (int shift : {0, 8, 16}) near = near && std::abs(static_cast<int>(a >> shift & 63) - static_cast<int>(b >> shift & 63)) <= 3;
          same += near;
        }
      }
      // The limit is 98 percent of 64000, that is 62720 pixels. Multiplying before comparing
      // avoids rounding.
      alike = same * 100 >= 98L * kQuadrantWidth * kQuadrantHeight;
    }
    all_alike = alike;
    if (alike) {
      problem("all four pictures look the same: the show's openings and the attract loop change nothing you can see");
      mend_with({3});
    }
  }

  if (loaded[1] && DetectFormat(bytes[1]) == Format::kPcx) {
    const PcxInfo p = ReadPcxInfo(bytes[1]);
    // A PCX file marks its 256-colour palette with a byte of 12 in front of it; any other value
    // means there is none to load.
    if (p.header_ok && p.palette_marker != 12) {
      note(Say("%s carries no palette, so the rest of the show keeps the colours of schutz.los", name(1).c_str()));
      mend_with({1});
    }
  }
  for (int i : {2, 3}) {
    if (!loaded[i]) continue;
    const Expected& e = kSet[i];
    const Palette6 own = DetectFormat(bytes[i]) == Format::kPcx ? ReadPcxInfo(bytes[i]).palette
                                                                 : ReadTextImageInfo(bytes[i]).palette;
    // Only indices that occur in the quadrant are compared, so differences in unused palette
    // entries raise no note.
    std::set<int> used;
    for (int y = 0; y < kQuadrantHeight; ++y) {
      for (int x = 0; x < kQuadrantWidth; ++x) used.insert(PixelOf(set.screen, e.x + x, e.y + y));
    }
    int differ = 0;
    for (int c : used) differ += Shown(own, c) != Shown(in_force, c);
    if (differ > 0) {
      note(Say("%s is shown in the colours of wirkungs.los, which differ from its own in %d of the %zu it uses: it "
               "looks otherwise than in an image viewer", name(i).c_str(), differ, used.size()));
      mend_with({i});
    }
  }

  // The counter: "888" in colour 220 under the digits in 120, at (172, 367) to (186, 374).
  if (loaded[1] && loaded[3]) {
    // The rectangle is the counter's box with a few pixels around it.
    const int background = MeanLuma(set.screen, in_force, 168, 364, 191, 377);
    const int lit = Luma(in_force, kCounterColour), unlit = Luma(in_force, kUnlitColour);
    // Brightness decides here, not hue: levels of 150 and 110 are 40 apart and bring the note,
    // even if the colours are different.
    if (std::abs(lit - unlit) < 48) {
      note(Say("the attract loop's counter will be hard to read: its lit and unlit segments are about as bright "
               "(%d and %d of 255) in the colours of %s; an image for wirkungs.los with more contrast mends it",
               lit, unlit, name(1).c_str()));
    }
    if (std::abs(lit - background) < 64) {
      note(Say("the attract loop's counter will be hard to see against %s below it: both are about as bright (%d "
               "and %d of 255)", name(3).c_str(), lit, background));
    }
    // The messages stand at (103, 300) over copies of the strip's top row.
    const int row94 = MeanLuma(set.screen, in_force, kStripX + 3, kStripY, kStripX + 117, kStripY);
    if (loaded[2] && std::abs(unlit - row94) < 64) {
      note(Say("the messages that keys show will be hard to read: they are drawn about as bright (%d of 255) as "
               "the strip of %s they stand on (%d)", unlit, name(2).c_str(), row94));
    }
  }

  // A flat picture was dealt with above, so a second finding about its strip is avoided.
  if (loaded[2] && !flat[2]) {
    std::set<int> colours;
    bool rows_differ = false, bands_differ = false;
    for (int y = 0; y < kStripHeight; ++y) {
      for (int x = 0; x < kStripWidth; ++x) {
        const uint8_t v = PixelOf(set.screen, kStripX + x, kStripY + y);
        colours.insert(v);
        // Each row is compared with the one above it, so the first row has no partner and is
        // skipped.
        if (y > 0 && v != PixelOf(set.screen, kStripX + x, kStripY + y - 1)) rows_differ = true;
        // Rows 0 to 16 of the strip are set against rows 26 to 42, which are screen rows 94 to 110
        // and 120 to 136.
        if (y <= 16 && v != PixelOf(set.screen, kStripX + x, kStripY + 26 + y)) bands_differ = true;
      }
    }
    // The cases run from worst to mildest and exclude one another: a single colour also has equal
    // rows and equal bands, but gets one finding.
    if (colours.size() == 1) {
      problem(Say("the attract loop's animation will show nothing: the part of %s it animates (its left 120 columns, "
                  "rows 94 to 160) is one flat colour", name(2).c_str()));
      mend_with({2});
    } else if (!rows_differ) {
      note(Say("the attract loop's animation will hardly move: every row of the part of %s it animates (its left "
               "120 columns, rows 94 to 160) is the same", name(2).c_str()));
    } else if (!bands_differ) {
      note(Say("the attract loop's beat will show the same picture twice: rows 94 to 110 and 120 to 136 of %s are "
               "the same", name(2).c_str()));
    }
  }

  const bool identical = present[1] && present[3] && bytes[1] == bytes[3];
  // Four pictures that look alike were reported already, and that finding covers this pair.
  if (identical && !all_alike) {
    problem(Say("%s and %s are the same picture: the opening changes nothing you can see", name(1).c_str(),
                name(3).c_str()));
    mend_with({3});
  }
  // The blend needs both left quadrants; without them blend_count keeps its 0, which then means
  // not computed.
  if (!loaded[1] || !loaded[3]) return report;
  // The quadrants are copied out because BlendFinishCount expects rows of 320 pixels, while the
  // screen's rows are wider. The target starts one quadrant height lower, where nutz.los stands.
  std::vector<uint8_t> current(kQuadrantWidth * kQuadrantHeight), target(current.size());
  std::set<uint8_t> wirkungs_colours;
  for (int y = 0; y < kQuadrantHeight; ++y) {
    for (int x = 0; x < kQuadrantWidth; ++x) {
      current[y * kQuadrantWidth + x] = PixelOf(set.screen, x, y);
      target[y * kQuadrantWidth + x] = PixelOf(set.screen, x, y + kQuadrantHeight);
      wirkungs_colours.insert(PixelOf(set.screen, x, y));
    }
  }
  report.blend_count = BlendFinishCount(current.data(), target.data());
  // A low count is reported only if nothing above has named its cause: identical files, a flat
  // second picture or four alike.
  if (report.blend_count < kBlendFinishCount && !identical && !flat[1] && !all_alike) {
    const std::string opening =
        "when the show opens with its blend of the second picture into the fourth (one run in ten), that opening never "
        "ends by itself but waits for a key: ";
    // The number of colours decides which picture to blame. With fewer than 16 in wirkungs.los, a
    // new nutz.los would be squeezed into the same few, so the second picture has to change.
    if (wirkungs_colours.size() < kFewColours) {
      problem(opening + Say("%s is almost one flat colour (%zu colours), and the fourth picture, shown in its colours, "
                            "hardly differs from it", name(1).c_str(), wirkungs_colours.size()));
      mend_with({1});
    } else {
      problem(opening + Say("%s is too like %s (the two must differ nearly everywhere)", name(3).c_str(),
                            name(1).c_str()));
      mend_with({3});
    }
  } else if (report.blend_count >= kBlendFinishCount) {
    note(Say("the blend of the second picture into the fourth ends by itself: %d of the %d pixel steps it needs",
             report.blend_count, kBlendFinishCount));
  }
  return report;
}

}  // namespace lostool
