/*
 * Checks a folder's four picture files against what the show needs, and gives a command that makes
 * a picture again where that helps. CheckPictureSet first reads the raw bytes, then has
 * LoadPictureSet put the pictures on the machine's virtual screen, and compares the file headers
 * with the resulting screen and DAC. The four pictures share one screen and one palette, so the
 * later checks judge the loaded set as a whole. Findings are appended in order, and a mend command
 * belongs to the last one, so it must be set right after its finding. BlendFinishCount works out
 * in advance whether the column blend can finish.
 */
#include "tools/lostool/check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/dos.h"
#include "tools/lostool/inspect.h"
#include "tools/lostool/render.h"

namespace lostool {
namespace {

// What the show expects of one file: its format and the top left corner of its quadrant on the
// virtual screen. A file's index in kSet is used throughout: 0 schutz, 1 wirkungs, 2 sinn, 3 nutz.
struct Expected {
  const char* file;
  Format format;
  int x, y;
};
// The picture points in the show's order.
constexpr Expected kSet[4] = {{"schutz.los", Format::kText, 320, 200},
                              {"wirkungs.los", Format::kPcx, 0, 0},
                              {"sinn.los", Format::kText, 320, 0},
                              {"nutz.los", Format::kPcx, 0, 200}};

// The attract loop's source strip on the virtual screen, and where its texts stand.
constexpr int kStripX = 320, kStripY = 94, kStripWidth = 120, kStripHeight = 67;
constexpr int kCounterColour = 120, kUnlitColour = 220;

// Formats like printf, so arguments must be plain C types, and callers pass c_str() for strings.
// Text beyond 511 characters is cut off.
std::string Say(const char* fmt, auto... args) {
  char line[512];
  std::snprintf(line, sizeof line, fmt, args...);
  return line;
}

const char* ErrorMeaning(int status) {
  switch (status) {
    case platform::kFileNotFound: return "file not found";
    case platform::kPathNotFound: return "path not found";
    case platform::kTooManyOpenFiles: return "too many open files";
    case platform::kAccessDenied: return "access denied";
    case platform::kReadPastEnd: return "read error: the file is too short";
    case platform::kInvalidNumericFormat: return "a malformed number in the header";
    default: return "a failed file operation";
  }
}

// There is no bounds check; x and y must lie on the screen.
uint8_t PixelOf(const host::IndexedImage& s, int x, int y) {
  return s.pixels[static_cast<size_t>(y) * s.width + x];
}

// Brightness as the eye weighs it, 0 to 255, of a 6-bit palette entry.
int Luma(const Palette6& p, int i) {
  // Masking with 63 matters for palettes taken straight from a file, whose bytes may have higher
  // bits set. The weights add up to 1000, so the result stays in the range of one 8-bit component.
  return (299 * Dac6To8(p[i * 3] & 63) + 587 * Dac6To8(p[i * 3 + 1] & 63) + 114 * Dac6To8(p[i * 3 + 2] & 63)) /
         1000;
}

// The mean brightness of a rectangle of the screen under the palette.
int MeanLuma(const host::IndexedImage& s, const Palette6& p, int x0, int y0, int x1, int y1) {
  // Both corners belong to the rectangle. An empty rectangle gives 0 instead of a division by
  // zero.
  long sum = 0, n = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x, ++n) sum += Luma(p, PixelOf(s, x, y));
  }
  return static_cast<int>(sum / std::max(n, 1L));
}

}  // namespace

// Predicts the blend's finish count for two quadrants of 320 x 200 bytes. A pixel adds at most 1,
// and one that is already equal adds nothing, so the result cannot pass 64000.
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
        // From 14 to 10 this gives 14 - 2 = 12, so the second sweep counts the pixel. From 10 to
        // 11 it gives 11 - 0 = 11, the target itself: counted in an odd column, lost in an even
        // one. From 11 to 10 it stays at 11 and is counted later. A rise of one index in an even
        // column is therefore the case that differs yet does not count.
        c = std::max(t, c) - std::abs(t - c) / 2;
        if (odd && c == t) ++count;
      }
      // Second sweep: every pixel still off is set and counted.
      if (c != t) ++count;
    }
  }
  return count;
}

// Gives the command line that makes picture i again, i being 0 to 3. For i = 2 and the folder "my
// pics" it is: lostool encode IMAGE -o 'my pics/sinn.los' --format text --palette-from 'my
// pics/wirkungs.los'.
std::string EncodeCommand(int i, const std::string& directory) {
  // Shell words: a folder with blanks or quotes in its name is quoted as the shell needs.
  auto word = [](const std::string& text) {
    if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
                             std::string::npos) {
      return text;
    }
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote in the name closes the word, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  };
  const std::string in = directory == "." ? "" : directory + "/";
  std::string command = "lostool encode IMAGE -o " + word(in + kSet[i].file) + " --format " +
                        (kSet[i].format == Format::kPcx ? "pcx" : "text");
  if (i == 0) command += " --packed";
  // sinn.los and nutz.los are shown under the palette of wirkungs.los, so they are encoded to that
  // palette. wirkungs.los has to be right before either is made.
  if (i >= 2) command += " --palette-from " + word(in + kSet[1].file);
  return command;
}

// Pictures found in `memory`, which may be null, take the place of files of the same name in the
// directory. blend_count is filled in only when both left quadrants have loaded.
CheckReport CheckPictureSet(platform::Machine& machine, const std::string& directory,
                            const platform::MemoryFiles* memory) {
  CheckReport report;
  auto problem = [&report](std::string text) { report.findings.push_back({true, std::move(text), ""}); };
  // The first member of a finding tells a problem (true) from a note (false).
  auto note = [&report](std::string text) { report.findings.push_back({false, std::move(text), ""}); };
  // The last finding is mended by making picture i again.
  auto mend_with = [&report, &directory](int i) { report.findings.back().mend = EncodeCommand(i, directory); };

  platform::FileSystem files;
  files.SetDirectory(directory);
  std::string bytes[4];
  bool present[4] = {};
  bool too_large[4] = {};
  for (int i = 0; i < 4; ++i) {
    const std::string* held = nullptr;
    if (memory != nullptr) {
      for (const auto& [file, contents] : *memory) {
        if (file == kSet[i].file) held = &contents;
      }
    }
    if (held != nullptr) {
      bytes[i] = *held;
      present[i] = true;
      continue;
    }
    const std::string path = files.Resolve(kSet[i].file);
    // A missing file is no finding yet: present stays false, and the loader's status reports it
    // below.
    if (path.empty()) continue;
    host::InputProblem kind = host::InputProblem::kNone;
    const std::string reason = ReadPictureFile(path, &bytes[i], &kind);
    present[i] = reason.empty();
    // What cannot be opened or is no file is left to the show's loader, which says what
    // the show makes of it; a file too large to read here is not loaded at all.
    too_large[i] = kind == host::InputProblem::kTooLarge || kind == host::InputProblem::kReadFailed;
    if (too_large[i]) {
      // The reason is expected to start with the path and two more characters; they are cut off
      // because the message names the file already.
      problem(Say("%s: not checked: %s", kSet[i].file, reason.substr(path.size() + 2).c_str()));
      mend_with(i);
    }
  }

  // The loader is told which files to leave out, so a file refused above is not read again here.
  const LoadedSet set = LoadPictureSet(machine, directory, too_large, memory);
  for (int i = 0; i < 4; ++i) {
    const Expected& e = kSet[i];
    const auto& point = set.points[i];
    // A failed load does not end the checks for this file: if its bytes were read, the header is
    // still examined and may explain the failure.
    if (point.status != 0) {
      problem(Say("%s: the show ends at its picture point with \"%s\" (%s)", e.file, point.error_line.c_str(),
                  ErrorMeaning(point.status)));
      mend_with(i);
    }
    if (!present[i]) continue;
    std::vector<std::string> reported;
    // The show picks the reader by position, not by content, so a valid picture of the other kind
    // is still wrong here.
    if (DetectFormat(bytes[i]) != e.format) {
      problem(Say("%s: the show reads it as a %s picture, but it looks like %s", e.file,
                  e.format == Format::kPcx ? "PCX" : "text-header",
                  e.format == Format::kPcx ? "a text-header image" : "a PCX file"));
      mend_with(i);
    } else if (e.format == Format::kPcx) {
      const PcxInfo p = ReadPcxInfo(bytes[i]);
      if (!p.header_ok) {
        for (const std::string& w : PictureWarnings(bytes[i])) {
          if (w.find("header test") != std::string::npos) {
            problem(Say("%s: %s; its quadrant stays colour 0", e.file, w.c_str()));
            mend_with(i);
            // Remembered so that the loop over the warnings below does not repeat as a note what
            // has been reported as a problem.
            reported.push_back(w);
          }
        }
      } else if (p.width != kQuadrantWidth || p.height != kQuadrantHeight) {
        problem(Say("%s: %u x %u pixels, not the 320 x 200 of a quadrant", e.file, unsigned{p.width},
                    unsigned{p.height}));
        mend_with(i);
      }
    } else {
      const TextImageInfo t = ReadTextImageInfo(bytes[i]);
      // The header holds the last column and row, not the size: 319 and 199 mean 320 x 200, and
      // 320 and 200 cover 321 x 201. For sinn.los at (320, 0) the extra row is screen row 200,
      // where schutz.los, loaded before it, begins.
      if (!t.number_error && (t.width_value != kQuadrantWidth - 1 || t.height_value != kQuadrantHeight - 1)) {
        const bool one_more = t.width_value == kQuadrantWidth && t.height_value == kQuadrantHeight;
        problem(Say("%s: the header gives %d and %d, not 319 and 199: %s", e.file, t.width_value, t.height_value,
                    one_more ? (i == 2 ? "it covers 321 x 201 positions, and its extra row falls on the first "
                                         "row of schutz.los"
                                       : "it covers 321 x 201 positions, one column and one row more than a "
                                         "quadrant")
                             : "it does not fill its quadrant exactly"));
        mend_with(i);
        for (const std::string& w : PictureWarnings(bytes[i])) {
          if (w.find("320 and 200") != std::string::npos) reported.push_back(w);
        }
      }
    }
    for (const std::string& w : PictureWarnings(bytes[i])) {
      // Two kinds of warning are dropped: those already reported, and run-time errors when the
      // loader's status has told of the failure.
      if (std::find(reported.begin(), reported.end(), w) == reported.end() &&
          (point.status == 0 || w.find("run-time error") == std::string::npos)) {
        note(Say("%s: %s", e.file, w.c_str()));
      }
    }
  }

  // The palette in force from picture point 2 on is whatever wirkungs.los left in the DAC.
  const Palette6& in_force = set.dac;
  if (present[1] && set.points[1].status == 0 && DetectFormat(bytes[1]) == Format::kPcx) {
    const PcxInfo p = ReadPcxInfo(bytes[1]);
    // In a PCX file the byte 12 announces the 256-colour palette at the end; without it the DAC
    // keeps what the previous picture loaded.
    if (p.header_ok && p.palette_marker != 12) {
      note("wirkungs.los: it loads no palette, so the palette of schutz.los stays in force for the rest of the show");
      mend_with(1);
    }
  }
  for (int i : {2, 3}) {
    if (!present[i] || set.points[i].status != 0) continue;
    const Expected& e = kSet[i];
    Palette6 own{};
    if (DetectFormat(bytes[i]) == Format::kPcx) {
      own = ReadPcxInfo(bytes[i]).palette;
    } else {
      own = ReadTextImageInfo(bytes[i]).palette;
    }
    // Colours are collected from the screen, so a difference in an entry the picture never uses is
    // not counted.
    std::set<int> used;
    for (int y = 0; y < kQuadrantHeight; ++y) {
      for (int x = 0; x < kQuadrantWidth; ++x) used.insert(PixelOf(set.screen, e.x + x, e.y + y));
    }
    int differ = 0;
    for (int c : used) {
      for (int k = 0; k < 3; ++k) {
        if ((own[c * 3 + k] & 63) != in_force[c * 3 + k]) {
          ++differ;
          // One differing component is enough; leaving the loop keeps a colour from being counted
          // up to three times.
          break;
        }
      }
    }
    if (differ > 0) {
      note(Say("%s: it is shown with the palette of wirkungs.los, which differs from its own in %d of the %zu "
               "colours it uses", e.file, differ, used.size()));
      mend_with(i);
    }
  }

  // The checks on the counter and the blend need both left quadrants, wirkungs.los above and
  // nutz.los below, for the palette as well as the pixels.
  const bool left_loaded = present[1] && present[3] && set.points[1].status == 0 && set.points[3].status == 0;
  // The counter: "888" in colour 220 under the digits in 120, at (172, 367) to (186, 374).
  if (left_loaded) {
    // The rectangle is the counter with a margin of 3 to 5 pixels on each side.
    const int background = MeanLuma(set.screen, in_force, 168, 364, 191, 377);
    const int lit = Luma(in_force, kCounterColour), unlit = Luma(in_force, kUnlitColour);
    if (std::abs(lit - unlit) < 48) {
      note(Say("colours 120 and 220 are nearly as bright as each other (%d and %d of 255): the counter's digits "
               "hardly stand out from its unlit segments", lit, unlit));
    }
    if (std::abs(lit - background) < 64) {
      note(Say("colour 120 (the counter's digits, brightness %d) hardly stands out from nutz.los around the "
               "counter (brightness %d)", lit, background));
    }
    // The messages stand at (103, 300) over copies of the strip's top row.
    const int row94 = MeanLuma(set.screen, in_force, kStripX + 3, kStripY, kStripX + 117, kStripY);
    // The strip belongs to sinn.los, so its brightness means something only if that picture has
    // loaded.
    if (present[2] && set.points[2].status == 0 && std::abs(unlit - row94) < 64) {
      note(Say("colour 220 (the messages, brightness %d) hardly stands out from the strip's top row that they "
               "are drawn over (brightness %d)", unlit, row94));
    }
  }

  if (present[2] && set.points[2].status == 0) {
    std::set<int> colours;
    bool rows_differ = false, bands_differ = false;
    for (int y = 0; y < kStripHeight; ++y) {
      for (int x = 0; x < kStripWidth; ++x) {
        const uint8_t v = PixelOf(set.screen, kStripX + x, kStripY + y);
        colours.insert(v);
        // Each row is compared with the one above it; row 0 has none.
        if (y > 0 && v != PixelOf(set.screen, kStripX + x, kStripY + y - 1)) rows_differ = true;
        // Strip rows 0 to 16 are screen rows 94 to 110, and 26 further down are rows 120 to 136.
        if (y <= 16 && v != PixelOf(set.screen, kStripX + x, kStripY + 26 + y)) bands_differ = true;
      }
    }
    // A flat strip also has equal rows and equal bands, so the tests run from the worst case down
    // and one finding is given.
    if (colours.size() == 1) {
      problem(Say("sinn.los: the attract loop's source strip (x 0 to 119, y 94 to 160) is one flat colour (%d): "
                  "its animation shows nothing", *colours.begin()));
      mend_with(2);
    } else if (!rows_differ) {
      note("sinn.los: every row of the attract loop's source strip is the same: its scroll and sweep show no movement");
    } else if (!bands_differ) {
      note("sinn.los: rows 94 to 110 and 120 to 136 of the strip are the same: the beat alternates two equal pictures");
    }
  }

  // This compares whole files. Identical pictures that load also give a blend count of 0 further
  // down, and so a second problem.
  if (present[1] && present[3] && bytes[1] == bytes[3]) {
    problem("wirkungs.los and nutz.los are identical: the opening transitions change nothing in view");
    mend_with(3);
  }
  if (!left_loaded) return report;
  // The blend goes from wirkungs.los in the top left quadrant to nutz.los, 200 rows below it. Both
  // are copied out because the screen's rows are longer than the 320 bytes that BlendFinishCount
  // steps by.
  std::vector<uint8_t> current(kQuadrantWidth * kQuadrantHeight), target(current.size());
  for (int y = 0; y < kQuadrantHeight; ++y) {
    for (int x = 0; x < kQuadrantWidth; ++x) {
      current[y * kQuadrantWidth + x] = PixelOf(set.screen, x, y);
      target[y * kQuadrantWidth + x] = PixelOf(set.screen, x, y + kQuadrantHeight);
    }
  }
  report.blend_count = BlendFinishCount(current.data(), target.data());
  if (report.blend_count < kBlendFinishCount) {
    problem(Say("the column blend cannot finish without a key: its finish count reaches %d, below %d (nearly every pixel of "
                "wirkungs.los must differ from nutz.los, by 2 colour indices or more in the even columns)",
                report.blend_count, kBlendFinishCount));
    // The remedy offered is a new nutz.los, the blend's target; wirkungs.los also sets the palette
    // for the others and is left as it is.
    mend_with(3);
  } else {
    note(Say("the column blend finishes without a key: its finish count reaches %d of the %d needed",
             report.blend_count, kBlendFinishCount));
  }
  return report;
}

}  // namespace lostool
