// Pictures of one's own played directly: made in memory as lostool encode makes each place's
// picture, they give the run that the same pictures encoded into a folder give, byte for byte.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "host/files/own_pictures.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::RunProgram;
using testing_support::RunQuadshow;

const std::string kPictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
const std::string kLostool = "tools/lostool/lostool";

// The shell's status is 0 only when it finds convert on the PATH; a shell that cannot be started
// also counts as not found.
bool HaveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// Plays the show headless from the pictures the options give; the trace and the five dumps.
std::vector<std::string> PlayHeadless(const std::string& dir, std::vector<std::string> options) {
  // The trace and the dumps have fixed names, so each run needs a directory of its own or it would
  // overwrite the files of another.
  std::filesystem::create_directories(dir);
  // Time of day, machine and keys are the same for every run, which leaves the pictures as the
  // only thing that the callers vary.
  std::vector<std::string> args = {"--frontend", "headless", "--machine", "fast", "--time", "12:00:00.00", "--open", "3", "--keys", "@14+1:B @14+2:Esc",
                                   "--trace", dir + "/trace.jsonl", "--dump", dir};
  args.insert(args.end(), options.begin(), options.end());
  const auto r = RunQuadshow(args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> files = {ReadFileText(dir + "/trace.jsonl")};
  // The trace is element 0 and the dumps follow in this order, so "dump 2" in a failure message
  // means opening.png.
  for (const char* png : {"pictures.png", "opening.png", "loop.png", "closing.png", "cleared.png"}) {
    files.push_back(ReadFileText(dir + "/" + png));
    // Two empty files would compare equal, so the size is checked here before the caller compares
    // runs.
    EXPECT_GT(files.back().size(), 1000u) << png;
  }
  return files;
}

TEST(OwnPictures, PlayAsTheSamePicturesEncodedIntoAFolder) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::string dir = MakeTempDir("own-pictures");
  // Four kinds and shapes of image.
  ASSERT_EQ(std::system(("cd " + dir + " && convert -size 640x480 plasma:fractal -seed 5 a.png && "
                         "convert -size 800x450 gradient:navy-gold -quality 90 b.jpg && "
                         "convert -size 300x300 plasma:fractal -seed 7 c.gif && "
                         "convert -size 400x300 plasma:fractal -seed 9 bmp3:d.bmp")
                            .c_str()),
            0);
  // Both runs of a case start from these same files, so the comparison does not depend on convert
  // drawing the same image twice.
  const std::string a = dir + "/a.png", b = dir + "/b.jpg", c = dir + "/c.gif", d = dir + "/d.bmp";
  struct Encode {
    std::string image, file;
    std::vector<std::string> options;
  };
  struct Case {
    const char* name;
    std::vector<std::string> pictures;  // what --pictures is given
    std::vector<Encode> encoded;        // the same made with lostool encode; the rest bundled
  };
  // The folder's path is known only inside the loop below, so the table holds this marker and the
  // loop puts the real path in its place.
  const std::string wirkungs = "WIRKUNGS";  // stands for the folder's own wirkungs.los
  for (const Case& k : {
           Case{"four",
                {a, b, c, d},
                {{a, "schutz.los", {"--format", "text", "--packed"}},
                 {b, "wirkungs.los", {"--format", "pcx"}},
                 {c, "sinn.los", {"--format", "text", "--palette-from", wirkungs}},
                 {d, "nutz.los", {"--format", "pcx", "--palette-from", wirkungs}}}},
           // A name takes its place; the others fill the free places in order.
           Case{"named", {dir + "/nutz.png", c}, {{c, "schutz.los", {"--format", "text", "--packed"}},
                                                  {dir + "/nutz.png", "nutz.los", {"--format", "pcx", "--palette-from", wirkungs}}}},
       }) {
    // The copy has to exist before either run. Its name gives it the place of nutz.los although it
    // is listed first, and c.gif then takes the first free place, schutz.los.
    if (std::string(k.name) == "named") std::filesystem::copy_file(a, dir + "/nutz.png");
    const std::string folder = dir + "/" + k.name + "-set";
    std::filesystem::create_directories(folder);
    // The folder starts as the bundled set and the encoded files then replace some of it, so a
    // place without a picture of one's own is the same in both runs.
    for (const char* f : {"schutz.los", "wirkungs.los", "sinn.los", "nutz.los"}) {
      std::filesystem::copy_file(kPictures + "/" + f, folder + "/" + f);
    }
    // The order of the entries matters where a palette is borrowed. In "four", wirkungs.los is
    // encoded from b.jpg before sinn.los and nutz.los take its palette; in "named" it is still the
    // bundled file.
    for (const Encode& e : k.encoded) {
      std::vector<std::string> args = {"encode", e.image, "-o", folder + "/" + e.file};
      for (const std::string& o : e.options) args.push_back(o == wirkungs ? folder + "/wirkungs.los" : o);
      ASSERT_EQ(RunProgram(kLostool, args).status, 0) << k.name << " " << e.file;
    }
    std::vector<std::string> direct = {"--pictures"};
    direct.insert(direct.end(), k.pictures.begin(), k.pictures.end());
    // The direct run gets the bundled set as well, for the places that --pictures leaves open.
    direct.insert(direct.end(), {"--dir", kPictures});
    const auto played = PlayHeadless(dir + "/" + k.name + "-direct", direct);
    const auto encoded = PlayHeadless(dir + "/" + k.name + "-encoded", {"--dir", folder});
    ASSERT_EQ(played.size(), encoded.size());
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both files in full when they
    // differ.
    EXPECT_TRUE(played[0] == encoded[0]) << k.name << ": the traces differ";
    for (size_t i = 1; i < played.size(); ++i) EXPECT_TRUE(played[i] == encoded[i]) << k.name << ": dump " << i;
  }
}

TEST(OwnPictures, ChecksThemAndRefusesWhatCannotBeMade) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::string dir = MakeTempDir("own-pictures-check");
  ASSERT_EQ(std::system(("cd " + dir + " && convert -size 64x40 xc:gray50 flat.png && printf 'GIF89a' > cut.gif")
                            .c_str()),
            0);
  // Flat pictures: the check's problems on standard error, and the show plays all the same.
  // The opening is named: the column blend, drawn at random, may wait for a key over such
  // pictures until the headless run gives up with 255.
  const auto flat = RunQuadshow({"--frontend", "headless", "--machine", "fast", "--open", "3", "--dir", kPictures, "--pictures",
                                 dir + "/flat.png", dir + "/flat.png", dir + "/flat.png"});
  EXPECT_EQ(flat.status, 0);
  EXPECT_EQ(flat.out, "\n  Grebenfloh 1996 - danke schoen!\n");
  EXPECT_NE(flat.err.find("problem: schutz.los (made from " + dir + "/flat.png) is one flat colour"), std::string::npos)
      << flat.err;
  EXPECT_NE(flat.err.find("to mend: lostool make-set --schutz IMAGE --wirkungs " + dir + "/flat.png"), std::string::npos)
      << flat.err;
  // A flat second picture among good ones: its mend, run with another image, makes a set that
  // works.
  ASSERT_EQ(std::system(("cd " + dir + " && convert -size 640x480 plasma:fractal -seed 1 a.jpg && " +
                         "convert -size 400x300 plasma:fractal -seed 2 c.png && " +
                         "convert -size 400x300 plasma:fractal -seed 3 bmp3:d.bmp && " +
                         "convert -size 400x300 plasma:fractal -seed 9 good.png")
                            .c_str()),
            0);
  const auto grey = RunQuadshow({"--frontend", "headless", "--machine", "fast", "--open", "3", "--pictures", "a.jpg", "flat.png",
                                 "c.png", "d.bmp"},
                                dir);
  EXPECT_EQ(grey.status, 0) << grey.err;
  const std::string mend_line = "problem: wirkungs.los (made from flat.png) is one flat colour";
  const size_t at = grey.err.find(mend_line);
  ASSERT_NE(at, std::string::npos) << grey.err;
  const std::string line = grey.err.substr(at, grey.err.find('\n', at) - at);
  std::string mend = line.substr(line.find("; to mend: ") + 11);
  EXPECT_EQ(mend, "lostool make-set --schutz a.jpg --wirkungs IMAGE --sinn c.png --nutz d.bmp -o mine");
  mend.replace(mend.find("IMAGE"), 5, "good.png");
  EXPECT_EQ(RunProgram("/bin/sh", {"-c", "cd " + dir + " && PATH=" + std::string(QUADSHOW_BINARY_DIR) +
                                             "/tools/lostool:$PATH && " + mend + " && lostool check mine"})
                .status,
            0);
  struct Case {
    std::vector<std::string> pictures;
    std::string line;
  };
  for (const Case& c : {Case{{dir + "/cut.gif"}, "quadshow: --pictures: " + dir + "/cut.gif: "},
                        Case{{dir + "/none.png"}, "quadshow: --pictures: " + dir + "/none.png: No such file"},
                        Case{{"a", "b", "c", "d", "e"}, "quadshow: --pictures: 5 pictures given"},
                        Case{{dir + "/sinn.png", dir + "/Sinn.GIF"}, "quadshow: --pictures: " + dir +
                                 "/sinn.png and " + dir + "/Sinn.GIF both name the place of sinn.los"}}) {
    std::vector<std::string> args = {"--frontend", "headless", "--pictures"};
    args.insert(args.end(), c.pictures.begin(), c.pictures.end());
    const auto r = RunQuadshow(args);
    EXPECT_EQ(r.status, 64) << c.line;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// The places without an image are read by the show itself from the folder, as it reads any:
// a name in another case is the same file, and a missing one ends the show at its picture
// point with error 2.
TEST(OwnPictures, OtherPlacesAreReadAsTheShowReadsThem) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::string dir = MakeTempDir("own-pictures-others");
  ASSERT_EQ(std::system(("cd " + dir + " && convert -size 320x200 plasma:fractal -seed 5 a.png").c_str()), 0);
  struct Case {
    const char* name;
    std::vector<std::string> files;  // the folder's, copied from the bundled set under these names
    int status;
    std::string out;
  };
  const std::string credit = "\n  Grebenfloh 1996 - danke schoen!\n";
  for (const Case& c : {Case{"lower", {"schutz.los", "wirkungs.los", "sinn.los", "nutz.los"}, 0, credit},
                        Case{"upper", {"schutz.los", "WIRKUNGS.LOS", "SINN.LOS", "Nutz.Los"}, 0, credit},
                        Case{"no-nutz", {"schutz.los", "wirkungs.los", "sinn.los"}, 2, "Runtime error 002 at "}}) {
    const std::string folder = dir + "/" + c.name;
    std::filesystem::create_directories(folder);
    for (const std::string& f : c.files) {
      std::string lower = f;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      std::filesystem::copy_file(kPictures + "/" + lower, folder + "/" + f);
    }
    const auto r = RunQuadshow({"--frontend", "headless", "--machine", "fast", "--time", "12:00:00.00", "--dir", folder,
                                "--pictures", dir + "/a.png", "--trace", folder + ".jsonl"});
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.name << ": " << r.out;
  }
  EXPECT_EQ(ReadFileText(dir + "/upper.jsonl"), ReadFileText(dir + "/lower.jsonl"));
}

// A run of one's own pictures saved and replayed is the same run: its file names the images
// with their digests, finds them beside itself once moved, and refuses, naming it, an image
// that changed. A run of the bundled pictures names them as such, not by a folder.
TEST(OwnPictures, RunFilesReplayThePicturesTheyPlayed) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::string dir = MakeTempDir("own-pictures-replay");
  ASSERT_EQ(std::system(("cd " + dir + " && convert -size 320x200 plasma:fractal -seed 5 a.png && "
                         "convert -size 300x300 plasma:fractal -seed 7 b.gif")
                            .c_str()),
            0);
  const std::vector<std::string> run = {"--frontend", "headless", "--machine", "fast", "--keys", "@14+1:B @14+2:Esc"};
  auto with = [&run](std::vector<std::string> more) {
    std::vector<std::string> args = run;
    args.insert(args.end(), more.begin(), more.end());
    return RunQuadshow(args);
  };
  ASSERT_EQ(with({"--pictures", dir + "/a.png", dir + "/b.gif", "--trace", dir + "/played.jsonl", "--save-keys",
                  dir + "/run.keys"})
                .status,
            0);
  const std::string saved = ReadFileText(dir + "/run.keys");
  EXPECT_NE(saved.find("pictures bundled\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("image sha256:"), std::string::npos) << saved;
  EXPECT_NE(saved.find(" " + dir + "/a.png\nimage sha256:"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("\ndir "), std::string::npos) << saved;
  const std::string played = ReadFileText(dir + "/played.jsonl");
  const auto again = with({"--replay", dir + "/run.keys", "--trace", dir + "/again.jsonl"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadFileText(dir + "/again.jsonl"), played);

  // Moved with its images into another folder, it finds them beside itself.
  const std::string moved = dir + "/moved";
  std::filesystem::create_directories(moved);
  for (const char* f : {"run.keys", "a.png", "b.gif"}) std::filesystem::rename(dir + "/" + f, moved + "/" + f);
  const auto found = with({"--replay", moved + "/run.keys", "--trace", dir + "/moved.jsonl"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(ReadFileText(dir + "/moved.jsonl"), played);
  // So does one made on Windows, which names them by Windows paths.
  std::string windows = ReadFileText(moved + "/run.keys");
  for (const char* f : {"/a.png", "/b.gif"}) {
    const size_t at = windows.find(" " + dir + f);
    ASSERT_NE(at, std::string::npos) << windows;
    windows.replace(at + 1, dir.size() + 1, "C:\\Users\\me\\Pictures\\");
  }
  testing_support::WriteFileBytes(moved + "/windows.keys", windows);
  const auto from_windows = with({"--replay", moved + "/windows.keys", "--trace", dir + "/windows.jsonl"});
  EXPECT_EQ(from_windows.status, 0) << from_windows.err;
  EXPECT_EQ(ReadFileText(dir + "/windows.jsonl"), played);
  std::filesystem::remove(moved + "/windows.keys");

  // A changed image is named, and the run refused before anything is made.
  ASSERT_EQ(std::system(("cd " + moved + " && convert -size 320x200 plasma:fractal -seed 6 a.png").c_str()), 0);
  const auto changed = with({"--replay", moved + "/run.keys", "--trace", dir + "/changed.jsonl"});
  EXPECT_EQ(changed.status, 64);
  EXPECT_EQ(changed.err, "quadshow: --replay: " + moved +
                             "/a.png has changed since the run was saved (its bytes differ): give --pictures to play "
                             "these keys with other images\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/changed.jsonl"));
  // --pictures beside --replay wins, as any option beside it.
  EXPECT_EQ(with({"--replay", moved + "/run.keys", "--pictures", moved + "/a.png"}).status, 0);

  // The bundled pictures, played from a folder that holds none, are named as such.
  ASSERT_EQ(RunQuadshow({"--frontend", "headless", "--machine", "fast", "--save-keys", dir + "/bundled.keys", "--trace",
                         dir + "/bundled.jsonl"},
                        dir)
                .status,
            0);
  const std::string bundled = ReadFileText(dir + "/bundled.keys");
  EXPECT_NE(bundled.find("\npictures bundled\n"), std::string::npos) << bundled;
  EXPECT_EQ(bundled.find("\ndir "), std::string::npos) << bundled;
  EXPECT_EQ(RunQuadshow({"--frontend", "headless", "--replay", dir + "/bundled.keys", "--trace", dir + "/b2.jsonl"}, moved).status, 0);
  EXPECT_EQ(ReadFileText(dir + "/b2.jsonl"), ReadFileText(dir + "/bundled.jsonl"));
}

TEST(OwnPictures, StreamOfFilesIsReadStrictly) {
  platform::MemoryFiles set;
  // An entry is a name, a space, a length and a line end, then exactly that many bytes. The next
  // name follows at once: after "a.los 3" come abc and then directly b.los.
  EXPECT_EQ(host::ParsePictureStream("a.los 3\nabcb.los 0\n", &set), "");
  EXPECT_EQ(set, (platform::MemoryFiles{{"a.los", "abc"}, {"b.los", ""}}));
  // In turn: fewer bytes than announced, no length, a length that is not a number, a header
  // without its line end, no name, and a length far beyond the data.
  for (const char* bad : {"a.los 4\nabc", "a.los\nabc", "a.los x\n", "a.los 3", " 3\nabc", "a.los 99999999999999\n"}) {
    EXPECT_NE(host::ParsePictureStream(bad, &set), "") << bad;
  }
}

}  // namespace
