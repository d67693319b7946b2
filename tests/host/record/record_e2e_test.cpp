// Recordings of whole headless runs: the GIF, the WAV, the frame folder and the videos
// against the run's trace and against each other, decoded by programs of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "host/record/video_recorder.h"
#include "host/run/build_parts.h"
#include "host/render/look.h"
#include "tests/host/record/record_support.h"
#include "tests/support/speaker_sound.h"
#include "tests/support/test_machine.h"

namespace {

using namespace record_testing;


using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::RunProgram;
using testing_support::RunQuadshow;

const std::string kPictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
const std::string kQuadshow = std::string(QUADSHOW_BINARY_DIR) + "/quadshow";

bool HavePictures() { return std::filesystem::exists(kPictures + "/nutz.los"); }

// The bundled show on the fast machine with a message key before the end: the pictures, an
// opening transition, one pass of the attract loop with its tones, the message, a closing.
std::vector<std::string> ShowArgs(std::vector<std::string> more) {
  std::vector<std::string> args = {"--frontend", "headless", "--machine", "fast", "--time", "12:00:00.00",
                                   "--dir",      kPictures,  "--keys",    "@14+1:B @14+1:Esc"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return to > from ? std::sqrt(sum / (to - from)) : 0;
}

// The text screen the show ends on: black and the BIOS's light grey only, and a line of
// text (the credit line) among the first rows.
bool IsTextScreen(const std::vector<uint32_t>& colours) {
  if (colours.size() != 640u * 400u) return false;
  size_t grey = 0;
  for (uint32_t c : colours) {
    if (c != 0 && c != 0xAAAAAA) return false;
    grey += c != 0;
  }
  return grey > 200;
}

TEST(Recording, GifAndWavLastAsLongAsTheRunAndShowWhatTheFramesShow) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  if (PythonWithPillow().empty()) GTEST_SKIP() << "no Python with Pillow";
  const std::string dir = MakeTempDir("gif-e2e");
  // A GIF of 640 x 400 square pixels, pixel for pixel the folder's frames.
  const auto a = RunQuadshow(ShowArgs({"--record", dir + "/show.gif", "--record-aspect", "square", "--record-scale",
                                       "2", "--audio", dir + "/show.wav", "--trace", dir + "/t.jsonl"}));
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.err, "");
  const auto b = RunQuadshow(ShowArgs({"--record", dir + "/frames"}));
  ASSERT_EQ(b.status, 0) << b.err;
  const TraceTimes trace = ReadTraceTimes(dir + "/t.jsonl");
  ASSERT_GT(trace.end_s, 5);
  // The show ended by itself: every recording holds the text screen for 3 s after its end.
  const double end_s = trace.end_s + 3;
  const std::vector<double> frame_times = ReadFrameTimes(dir + "/frames");
  ASSERT_FALSE(frame_times.empty());
  EXPECT_NEAR(frame_times.size(), end_s * 70.086, 1.5) << "every frame of the run is in the folder";

  // The GIF: no delay under 2 hundredths, all of them adding up to the run's time.
  GifDecoded gif = DecodeGif(dir + "/show.gif", {});
  ASSERT_EQ(gif.error, "");
  ASSERT_GT(gif.durations_ms.size(), 20u);
  int total_ms = 0;
  for (int d : gif.durations_ms) {
    EXPECT_GE(d, 20);
    total_ms += d;
  }
  EXPECT_NEAR(total_ms / 1000.0, end_s, 0.01);

  // Each GIF image shows the frame on screen just before the next image begins (the next
  // image starts at the hundredth nearest to its frame's time).
  std::vector<int> chosen;
  for (size_t k = 0; k + 1 < gif.durations_ms.size(); k += gif.durations_ms.size() / 25 + 1) chosen.push_back(static_cast<int>(k));
  chosen.push_back(static_cast<int>(gif.durations_ms.size()) - 1);  // the last: the text screen
  gif = DecodeGif(dir + "/show.gif", chosen);
  ASSERT_EQ(gif.error, "");
  ASSERT_EQ(gif.frames.size(), chosen.size());
  std::vector<int> ends(gif.durations_ms.size());
  for (size_t k = 0, sum = 0; k < ends.size(); ++k) ends[k] = static_cast<int>(sum += gif.durations_ms[k]);
  for (size_t i = 0; i < chosen.size(); ++i) {
    const double before = ends[chosen[i]] / 1000.0 - 0.005;
    size_t shown = 0;
    while (shown + 1 < frame_times.size() && frame_times[shown + 1] < before - 1e-9) ++shown;
    char name[32];
    std::snprintf(name, sizeof name, "/frames/frame-%06d.png", static_cast<int>(shown));
    const std::vector<uint32_t> png = PngColours(dir + name);
    ASSERT_EQ(png.size(), 640u * 400u);
    if (i + 1 == chosen.size()) {
      EXPECT_EQ(shown + 1, frame_times.size());
      EXPECT_TRUE(IsTextScreen(png)) << name;
    }
    EXPECT_TRUE(gif.frames[i] == png) << "GIF image " << chosen[i] << " against " << name;
  }

  // The WAV: 48 kHz 16-bit mono, as long as the run, sounding exactly while a tone is on.
  const Wav wav = ReadWav(dir + "/show.wav");
  ASSERT_TRUE(wav.valid);
  EXPECT_EQ(wav.rate, 48000);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.bits, 16);
  EXPECT_NEAR(static_cast<double>(wav.samples.size()), end_s * 48000, end_s + 1);
  ASSERT_GE(trace.tones.size(), 10u);
  auto sample = [&](double t) { return std::min(static_cast<size_t>(t * 48000), wav.samples.size()); };
  double off_since = 0;
  for (const auto& [t, hz] : trace.tones) {
    if (hz > 0) {
      // Silent from the last tone's end (and the filter's ring) up to this tone.
      EXPECT_LT(Rms(wav.samples, sample(off_since + 0.05), sample(t)), 1.0) << "before the tone at " << t;
    } else {
      off_since = t;
    }
  }
  for (size_t i = 0; i + 1 < trace.tones.size(); ++i) {
    if (trace.tones[i].second == 0) continue;
    EXPECT_GT(Rms(wav.samples, sample(trace.tones[i].first), sample(trace.tones[i + 1].first)), 300.0)
        << "the tone of " << trace.tones[i].second << " Hz at " << trace.tones[i].first;
  }
  EXPECT_LT(Rms(wav.samples, sample(off_since + 0.05), wav.samples.size()), 1.0) << "after the last tone";
}

TEST(Recording, SameInputsGiveByteIdenticalFiles) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  std::string dirs[2];
  for (std::string& dir : dirs) {
    dir = MakeTempDir("identical");
    const auto r = RunQuadshow(ShowArgs({"--record", dir + "/show.gif", "--audio", dir + "/show.wav"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto f = RunQuadshow(ShowArgs({"--record", dir + "/frames", "--until", "2.5"}));
    ASSERT_EQ(f.status, 255) << f.err;
    // The videos too: the same run makes the same master and the same copies to share.
    for (const char* video : {"show.mkv", "show.mp4", "show.webm"}) {
      if (!host::kHasVideo) break;
      const auto v = RunQuadshow(ShowArgs({"--record", dir + "/" + video, "--until", "2.5"}));
      ASSERT_EQ(v.status, 255) << video << ": " << v.err;
    }
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dirs[0])) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = entry.path().string().substr(dirs[0].size());
    const std::string a = ReadFileText(entry.path()), b = ReadFileText(dirs[1] + relative);
    EXPECT_FALSE(a.empty()) << relative;
    EXPECT_TRUE(a == b) << relative;
    ++files;
  }
  EXPECT_GT(files, 150u);
}

// The PNG frames of a run, and the names frames.txt lists, in a folder.
std::pair<std::vector<std::string>, std::vector<std::string>> FramesIn(const std::string& folder) {
  std::vector<std::string> files, listed;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "frames.txt") files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  const std::string list = ReadFileText(folder + "/frames.txt");
  for (size_t at = 0; at < list.size();) {
    const size_t end = list.find('\n', at);
    listed.push_back(list.substr(at, list.find(' ', at) - at));
    at = end == std::string::npos ? list.size() : end + 1;
  }
  return {files, listed};
}

// A folder of frames is made whole or not at all: a second run into it leaves its frames
// alone (none of the first run's), a folder of other files is refused and left as it was,
// and a disk that fills up midway leaves no folder and no temporary.
TEST(Recording, AFrameFolderIsMadeWholeOrNotAtAll) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  const std::string dir = MakeTempDir("frames-whole");
  ASSERT_EQ(RunQuadshow(ShowArgs({"--record", dir + "/frames", "--until", "2.5"})).status, 255);
  const size_t first = FramesIn(dir + "/frames").first.size();
  ASSERT_EQ(RunQuadshow(ShowArgs({"--record", dir + "/frames/", "--until", "1"})).status, 255);
  const auto [files, listed] = FramesIn(dir + "/frames");
  EXPECT_EQ(files, listed) << "every file is a frame of the second run";
  EXPECT_LT(files.size(), first);
  EXPECT_EQ(files.size(), 70u) << "the frames begun in 1 s";

  std::filesystem::create_directories(dir + "/mine");
  testing_support::WriteFileBytes(dir + "/mine/notes.txt", "keep");
  const auto refused = RunQuadshow(ShowArgs({"--record", dir + "/mine", "--until", "1"}));
  EXPECT_EQ(refused.status, 64);
  EXPECT_EQ(refused.err, "quadshow: --record: " + dir + "/mine: holds other files than a recording of frames "
                         "('notes.txt'): give a new or empty folder\n");
  EXPECT_EQ(ReadFileText(dir + "/mine/notes.txt"), "keep");

  const std::string mount = dir + "/mnt";
  std::filesystem::create_directories(mount);
  const std::string run = kQuadshow + " --frontend headless --machine fast --time 12:00:00.00 --keys @14+1:Esc --dir " +
                          kPictures + " --record " + mount + "/frames";
  // Room for some frames, not all of them.
  const std::string script = "mount -t tmpfs -o size=256k tmpfs " + mount + " && " + run + " 2>" + dir +
                             "/err; echo $? >" + dir + "/status; ls -A " + mount + " >" + dir + "/listing";
  if (RunProgram("/usr/bin/unshare", {"-rm", "sh", "-c", script}).status != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (unshare -rm)";
  }
  EXPECT_EQ(ReadFileText(dir + "/status"), "101\n") << ReadFileText(dir + "/err");
  EXPECT_NE(ReadFileText(dir + "/err").find(mount + "/frames/frame-"), std::string::npos) << ReadFileText(dir + "/err");
  EXPECT_EQ(ReadFileText(dir + "/listing"), "") << "no frames and no temporary stay";
}

// --speaker-filter applies to every sound a run makes: the WAV without the filter holds the
// raw square wave (each tone's level flipping at its half periods, as the live sound without
// it does), and a video's sound changes with the option too.
TEST(Recording, TheSpeakerFilterOptionAppliesToTheRecordedSound) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  const std::string dir = MakeTempDir("filter");
  for (const char* filter : {"on", "off"}) {
    const std::string f = filter;
    const auto r = RunQuadshow(ShowArgs({"--speaker-filter", filter, "--audio", dir + "/" + f + ".wav", "--record",
                                         dir + "/" + f + ".mkv", "--trace", dir + "/" + f + ".jsonl"}));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::string on = ReadFileText(dir + "/on.wav"), off = ReadFileText(dir + "/off.wav");
  ASSERT_EQ(on.size(), off.size());
  EXPECT_NE(on, off) << "the WAV is the same with the filter off";
  EXPECT_NE(ReadFileText(dir + "/on.mkv"), ReadFileText(dir + "/off.mkv")) << "the video's sound is the same";
  const auto tones = testing_support::TracedTones(ReadFileText(dir + "/off.jsonl"));
  ASSERT_FALSE(tones.empty());
  testing_support::ExpectTonesInSound(off.substr(44), tones);
}

struct VideoCase {
  const char* extension;
  const char* video_codec;
  const char* audio_codec;
  int width, height;
};

class VideoRecording : public testing::TestWithParam<VideoCase> {};

// ffprobe's "key=value" lines for the streams' codecs and sizes and the file's duration.
std::string Probe(const std::string& file, const std::string& entries = "stream=codec_type,codec_name,width,height:format=duration") {
  const auto r = RunProgram("/usr/bin/env", {"ffprobe", "-v", "error", "-show_entries", entries, "-of",
                                             "default=noprint_wrappers=1", file});
  return r.status == 0 ? r.out : "";
}

double ProbedDuration(const std::string& probe) {
  const size_t at = probe.find("duration=");
  return at == std::string::npos ? -1 : std::strtod(probe.c_str() + at + 9, nullptr);
}

// ffprobe's CSV lines of entries for one kind of stream (v, a, s), each split at commas.
std::vector<std::vector<std::string>> ProbeRows(const std::string& file, const std::string& streams,
                                                const std::string& entries) {
  const auto r = RunProgram("/usr/bin/env", {"ffprobe", "-v", "error", "-select_streams", streams, "-show_entries",
                                             entries, "-of", "csv=p=0", file});
  std::vector<std::vector<std::string>> rows;
  for (size_t at = 0; at < r.out.size();) {
    const size_t end = std::min(r.out.find('\n', at), r.out.size());
    std::vector<std::string> row;
    for (size_t field = at; field <= end;) {
      const size_t comma = std::min(r.out.find(',', field), end);
      row.push_back(r.out.substr(field, comma - field));
      field = comma + 1;
    }
    if (end > at) rows.push_back(row);
    at = end + 1;
  }
  return rows;
}

TEST_P(VideoRecording, HasTheRunsDurationTheSizeTheAspectAndTheSound) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  if (!HaveProgram("ffprobe")) GTEST_SKIP() << "no ffprobe";
  const VideoCase& c = GetParam();
  const std::string dir = MakeTempDir("video");
  const std::string file = dir + "/show." + c.extension;
  // The pictures, the opening transition and the first moments of the attract loop.
  const auto r = RunQuadshow(ShowArgs({"--open", "2", "--until", "2.5", "--record", file, "--trace", dir + "/t.jsonl"}));
  ASSERT_EQ(r.status, 255) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string probe = Probe(file, "stream=codec_type,codec_name,width,height,display_aspect_ratio:format=duration");
  EXPECT_NE(probe.find(std::string("codec_name=") + c.video_codec + "\ncodec_type=video\nwidth=" +
                       std::to_string(c.width) + "\nheight=" + std::to_string(c.height) + "\ndisplay_aspect_ratio=4:3"),
            std::string::npos)
      << probe;
  EXPECT_NE(probe.find(std::string("codec_name=") + c.audio_codec + "\ncodec_type=audio"), std::string::npos) << probe;
  // --until ends the run before the text screen: the recording ends with it.
  EXPECT_NEAR(ProbedDuration(probe), ReadTraceTimes(dir + "/t.jsonl").end_s, 1 / 70.086) << probe;
  // The first frame at the start, in every container (no codec's delay moves it).
  const auto video = ProbeRows(file, "v", "packet=pts_time");
  ASSERT_FALSE(video.empty());
  EXPECT_EQ(video[0][0], "0.000000");
  // The sound's first sample played at 0 too, as the decoder gives it after the codec's
  // priming: a codec delay counted twice would play every sound 6.5 ms early.
  const auto sound = ProbeRows(file, "a", "frame=pts_time");
  ASSERT_FALSE(sound.empty());
  EXPECT_NEAR(std::strtod(sound[0][0].c_str(), nullptr), 0, 0.0005) << sound[0][0];
  // The picture and the sound are the tracks a player is to choose.
  for (const char* kind : {"v", "a"}) {
    const auto flags = ProbeRows(file, kind, "stream_disposition=default");
    ASSERT_EQ(flags.size(), 1u) << kind;
    EXPECT_EQ(flags[0][0], "1") << kind << " is not a default track";
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/frames")) << "nothing else is written";
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoRecording,
                         testing::Values(VideoCase{"mp4", "h264", "aac", 1920, 1200},
                                         VideoCase{"mkv", "ffv1", "flac", 640, 400},
                                         VideoCase{"webm", "vp9", "opus", 1920, 1200}),
                         [](const auto& info) { return std::string(info.param.extension); });

// The MD5 of each frame's pixels as rgb24 (`ffmpeg -f framemd5`), the frames as the input
// stores them.
std::vector<std::string> FrameHashes(const std::vector<std::string>& input) {
  std::vector<std::string> args = {"ffmpeg", "-v", "error"};
  args.insert(args.end(), input.begin(), input.end());
  args.insert(args.end(), {"-map", "0:v", "-vsync", "passthrough", "-pix_fmt", "rgb24", "-f", "framemd5", "-"});
  const auto r = RunProgram("/usr/bin/env", args);
  std::vector<std::string> hashes;
  for (size_t at = 0; at < r.out.size();) {
    const size_t end = std::min(r.out.find('\n', at), r.out.size());
    const std::string line = r.out.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    hashes.push_back(line.substr(line.find_last_of(' ') + 1));
  }
  return hashes;
}

// The master: every picture of the frame recording, pixel for pixel, at its time (to the
// millisecond of Matroska's clock), shown at 4:3, the last one the text screen held 3 s;
// and the sound the WAV's, sample for sample.
TEST(Recording, TheMasterIsTheFrameRecordingAndTheWavExactly) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "no ffmpeg";
  const std::string dir = MakeTempDir("master");
  const auto a = RunQuadshow(ShowArgs({"--record", dir + "/show.mkv", "--audio", dir + "/show.wav", "--trace",
                                       dir + "/t.jsonl"}));
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(RunQuadshow(ShowArgs({"--record", dir + "/frames"})).status, 0);
  const double end_s = ReadTraceTimes(dir + "/t.jsonl").end_s + 3;

  const std::string probe = Probe(dir + "/show.mkv", "stream=codec_name,width,height,sample_aspect_ratio,"
                                                     "display_aspect_ratio,pix_fmt:format=duration");
  EXPECT_NE(probe.find("codec_name=ffv1\nwidth=640\nheight=400\nsample_aspect_ratio=5:6\ndisplay_aspect_ratio=4:3"),
            std::string::npos)
      << probe;
  EXPECT_NE(probe.find("codec_name=flac"), std::string::npos) << probe;
  EXPECT_NEAR(ProbedDuration(probe), end_s, 0.002) << probe;

  // Every frame of the folder is the master's frame shown at its time, and each of the
  // master's frames begins at a frame of the folder.
  const std::vector<double> times = ReadFrameTimes(dir + "/frames");
  const auto folder = FrameHashes({"-framerate", "70", "-i", dir + "/frames/frame-%06d.png"});
  ASSERT_EQ(folder.size(), times.size());
  const auto master = FrameHashes({"-i", dir + "/show.mkv"});
  const auto starts = ProbeRows(dir + "/show.mkv", "v", "packet=pts_time");
  ASSERT_GT(master.size(), 100u);
  ASSERT_EQ(starts.size(), master.size());
  EXPECT_EQ(starts[0][0], "0.000000");
  auto start = [&](size_t i) { return std::strtod(starts[i][0].c_str(), nullptr); };
  size_t shown = 0;
  for (size_t k = 0; k < folder.size(); ++k) {
    while (shown + 1 < master.size() && start(shown + 1) < times[k] + 0.0006) {
      ++shown;
      EXPECT_NEAR(start(shown), times[k], 0.0006) << "the master's frame " << shown << " begins between frames";
    }
    ASSERT_EQ(master[shown], folder[k]) << "frame " << k << " at " << times[k] << " s";
  }
  EXPECT_EQ(shown + 1, master.size());
  char last[32];
  std::snprintf(last, sizeof last, "/frames/frame-%06d.png", static_cast<int>(times.size() - 1));
  EXPECT_TRUE(IsTextScreen(PngColours(dir + last)));

  const auto sound = RunProgram("/usr/bin/env", {"ffmpeg", "-v", "error", "-i", dir + "/show.mkv", "-map", "0:a",
                                                 "-f", "s16le", "-"});
  ASSERT_EQ(sound.status, 0) << sound.err;
  const std::string wav = ReadFileText(dir + "/show.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(sound.out.size(), wav.size() - 44);
  EXPECT_TRUE(sound.out == wav.substr(44)) << "the master's sound is not the WAV's";
}

// The copies to share: decoded by ffmpeg as 4:2:0 players do, no channel of any pixel more
// than 40 off the frame recording at the same size (each of its pixels 3 x 3), at the
// pictures of the pictures stage, the transition, the attract loop and the text screen.
class SharedCopy : public testing::TestWithParam<const char*> {};

TEST_P(SharedCopy, HoldsTheColoursAtEveryPixelEdge) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  const std::string dir = MakeTempDir("shared");
  const std::string file = dir + "/show." + GetParam();
  ASSERT_EQ(RunQuadshow(ShowArgs({"--record", file})).status, 0);
  ASSERT_EQ(RunQuadshow(ShowArgs({"--record", dir + "/frames"})).status, 0);
  EXPECT_NE(Probe(file, "stream=pix_fmt").find("pix_fmt=yuv420p"), std::string::npos);
  const std::vector<double> times = ReadFrameTimes(dir + "/frames");
  ASSERT_GT(times.size(), 100u);
  auto frame_png = [&](size_t k) {
    char name[32];
    std::snprintf(name, sizeof name, "/frames/frame-%06d.png", static_cast<int>(k));
    return dir + name;
  };
  // Frames that change the picture (ffmpeg's -ss gives the first frame at or after the time
  // asked for), and the last.
  std::vector<size_t> chosen;
  for (double after : {0.5, 2.0, 2.4, 5.0}) {
    size_t k = 0;
    while (k + 1 < times.size() && times[k] < after) ++k;
    while (k + 1 < times.size() && PngColours(frame_png(k)) == PngColours(frame_png(k - 1))) ++k;
    chosen.push_back(k);
  }
  size_t last = times.size() - 1;
  while (last > 0 && PngColours(frame_png(last)) == PngColours(frame_png(last - 1))) --last;
  chosen.push_back(last);
  EXPECT_TRUE(IsTextScreen(PngColours(frame_png(last))));
  for (size_t shown : chosen) {
    char seek[32];
    std::snprintf(seek, sizeof seek, "%.6f", times[shown] - 0.001);
    const auto r = RunProgram("/usr/bin/env", {"ffmpeg", "-v", "error", "-ss", seek, "-i", file, "-frames:v", "1",
                                               "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 1920u * 1200u * 3u);
    const std::vector<uint32_t> png = PngColours(frame_png(shown));
    ASSERT_EQ(png.size(), 640u * 400u);
    int worst = 0;
    for (int y = 0; y < 1200; ++y) {
      for (int x = 0; x < 1920; ++x) {
        const uint32_t c = png[(y / 3) * 640 + x / 3];
        const auto* p = reinterpret_cast<const uint8_t*>(r.out.data()) + (static_cast<size_t>(y) * 1920 + x) * 3;
        worst = std::max({worst, std::abs(p[0] - int(c >> 16 & 0xFF)), std::abs(p[1] - int(c >> 8 & 0xFF)),
                          std::abs(p[2] - int(c & 0xFF))});
      }
    }
    EXPECT_LE(worst, 40) << "at " << times[shown] << " s against " << frame_png(shown);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SharedCopy, testing::Values("mp4", "webm"),
                         [](const auto& info) { return std::string(info.param); });
// Pixels of a picture file (PNG frame, a video's frame) as 0x00RRGGBB through ffmpeg, which
// reads both; empty when it cannot.
std::vector<uint32_t> DecodedPixels(const std::string& file, const std::string& dir, const std::string& seek = "") {
  std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-i", file};
  if (!seek.empty()) args.insert(args.end(), {"-ss", seek});
  args.insert(args.end(), {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", dir + "/decoded.rgb"});
  if (RunProgram("/usr/bin/env", args).status != 0) return {};
  const std::string bytes = ReadFileText(dir + "/decoded.rgb");
  std::vector<uint32_t> pixels(bytes.size() / 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + 3 * i;
    pixels[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  return pixels;
}

// In the crt look a recording of frames holds, for each frame the plain one holds, the look's
// picture of it at 1600 x 1200, pixel for pixel; and a video shows that picture within what
// its 4:2:0 colour leaves of the grille.
TEST(Recording, InTheCrtLookFramesAndVideoAreTheLooksPictureAtTheOutputSize) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  const std::string dir = MakeTempDir("crt-frames");
  const std::vector<std::string> stretch = {"--open", "2", "--until", "0.9"};
  for (const auto& [target, look] : {std::pair{"/plain", "plain"}, std::pair{"/crt", "crt"},
                                     std::pair{"/crt.mkv", "crt"}}) {
    auto args = ShowArgs(stretch);
    args.insert(args.end(), {"--look", look, "--record", dir + target});
    const auto r = RunQuadshow(args);
    ASSERT_EQ(r.status, 255) << r.err;
  }
  const std::vector<double> times = ReadFrameTimes(dir + "/plain");
  ASSERT_EQ(ReadFrameTimes(dir + "/crt"), times);
  const auto frame_name = [](size_t k) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", static_cast<int>(k));
    return std::string(name);
  };
  // A frame that changes the picture (the video holds those alone, and ffmpeg's -ss gives
  // the first frame at or after the time): the second picture's first.
  for (double after : {0.5}) {
    size_t k = 1;
    while (k + 1 < times.size() && times[k] < after) ++k;
    while (k + 1 < times.size() && PngColours(dir + "/plain" + frame_name(k)) == PngColours(dir + "/plain" + frame_name(k - 1))) ++k;
    const std::string name = frame_name(k);
    // The plain frames are 640 x 400, each graphics pixel 2 x 2: the look takes the 320 x 200.
    const std::vector<uint32_t> plain_frame = PngColours(dir + "/plain" + name);
    ASSERT_EQ(plain_frame.size(), 640u * 400u) << name;
    std::vector<uint32_t> plain(320 * 200);
    for (int i = 0; i < 320 * 200; ++i) plain[i] = plain_frame[(i / 320) * 2 * 640 + (i % 320) * 2];
    std::vector<uint32_t> want(1600 * 1200);
    host::RenderCrt(plain.data(), 320, 200, 1600, 1200, want.data());
    const std::vector<uint32_t> got = DecodedPixels(dir + "/crt" + name, dir);
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << name << ", pixel " << i;
    char seek[32];
    std::snprintf(seek, sizeof seek, "%.6f", times[k] - 0.001);
    const std::vector<uint32_t> video = DecodedPixels(dir + "/crt.mkv", dir, seek);
    ASSERT_EQ(video.size(), want.size()) << seek;
    double luma_error = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      const auto luma = [](uint32_t c) { return 0.2126 * (c >> 16 & 0xFF) + 0.7152 * (c >> 8 & 0xFF) + 0.0722 * (c & 0xFF); };
      luma_error += std::abs(luma(video[i]) - luma(want[i]));
    }
    EXPECT_LT(luma_error / want.size(), 4.0) << "mean luma error at " << seek << " s";
  }
}

// At a constant rate every picture of the frame recording is in a frame of the master that
// begins within one frame of it, pixel for pixel, where the rate allows it: at 120 frames a
// second all of them; at 60 all but those of the stretches where the opening transition
// changes the picture at every display frame, 70 a second (no rule can fit 70 into 60), and
// fewer than sampling at each frame's start loses. The streams say their rate.
TEST(Recording, AConstantRateKeepsEveryPictureTheRateCanHold) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "no ffmpeg";
  const std::string dir = MakeTempDir("fps");
  // The default run of seed 7, in which 38 of the pictures last under 1/60 s.
  auto run = [&](const std::string& name, const char* fps) {
    std::vector<std::string> args = {"--frontend", "headless", "--seed", "7", "--time", "12:00:00.00", "--dir",
                                     kPictures, "--record", dir + "/" + name, "--trace", dir + "/t.jsonl"};
    if (fps != nullptr) args.insert(args.end(), {"--record-fps", fps});
    return RunQuadshow(args).status;
  };
  ASSERT_EQ(run("frames", nullptr), 0);
  ASSERT_EQ(run("60.mkv", "60"), 0);
  ASSERT_EQ(run("60.mp4", "60"), 0);
  ASSERT_EQ(run("120.mkv", "120"), 0);
  for (const char* name : {"60.mkv", "60.mp4"}) {
    EXPECT_EQ(Probe(dir + "/" + name, "stream=r_frame_rate,avg_frame_rate").substr(0, 42),
              "r_frame_rate=60/1\navg_frame_rate=60/1\nr_fr")
        << name;
  }
  const double end_s = ReadTraceTimes(dir + "/t.jsonl").end_s + 3;
  const std::vector<double> times = ReadFrameTimes(dir + "/frames");
  const auto folder = FrameHashes({"-framerate", "70", "-i", dir + "/frames/frame-%06d.png"});
  ASSERT_EQ(folder.size(), times.size());
  for (const int rate : {60, 120}) {
    const auto frames = FrameHashes({"-i", dir + "/" + std::to_string(rate) + ".mkv"});
    EXPECT_EQ(frames.size(), static_cast<size_t>(std::ceil(end_s * rate)));
    size_t pictures = 0, short_ones = 0, lost = 0, sampled_lost = 0;
    for (size_t k = 0; k < folder.size(); ++k) {
      if (k > 0 && folder[k] == folder[k - 1]) continue;
      ++pictures;
      const double start = k == 0 ? 0 : times[k];
      size_t next = k + 1;
      while (next < folder.size() && folder[next] == folder[k]) ++next;
      const double end = next < folder.size() ? times[next] : end_s;
      short_ones += end - start < 1.0 / rate;
      bool found = false;
      for (size_t f = 0; f < frames.size() && !found; ++f) {
        found = frames[f] == folder[k] && std::abs(static_cast<double>(f) / rate - start) <= 1.0 / rate + 1e-6;
      }
      lost += !found;
      // Sampling the picture on screen at each frame's start loses those between two starts.
      sampled_lost += std::ceil(start * rate - 1e-9) >= end * rate - 1e-9;
    }
    EXPECT_GT(pictures, 150u);
    if (rate == 120) {
      EXPECT_EQ(lost, 0u);
    } else {
      EXPECT_GT(short_ones, 30u) << "no picture shorter than a frame: the test shows nothing";
      EXPECT_LT(lost, sampled_lost);
      EXPECT_LE(lost, 3u);
    }
  }
}

// ffprobe's chapters as (start in seconds, title).
std::vector<std::pair<double, std::string>> Chapters(const std::string& file) {
  std::vector<std::pair<double, std::string>> out;
  for (const auto& row : ProbeRows(file, "v", "chapter=start_time,end_time:chapter_tags=title")) {
    if (row.size() >= 3) out.emplace_back(std::strtod(row[0].c_str(), nullptr), row[2]);
  }
  return out;
}

// Chapters at the stages' events, and the subtitle cues at the words' (the message, the
// closing line) in every container that has them and in --record-subtitles' WebVTT.
TEST(Recording, ChaptersAndSubtitlesAreAtTheShowsEvents) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  if (!HaveProgram("ffprobe")) GTEST_SKIP() << "no ffprobe";
  const std::string dir = MakeTempDir("marks");
  for (const char* ext : {"mkv", "mp4", "webm"}) {
    const std::string e = ext;
    const auto r = RunQuadshow(ShowArgs({"--record", dir + "/show." + e, "--record-subtitles", dir + "/" + e + ".vtt",
                                         "--trace", dir + "/" + e + ".jsonl"}));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const TraceTimes trace = ReadTraceTimes(dir + "/mkv.jsonl");
  ASSERT_EQ(trace.opens.size(), 1u);
  ASSERT_EQ(trace.closes.size(), 1u);
  ASSERT_EQ(trace.messages.size(), 1u);
  ASSERT_EQ(trace.console_lines.size(), 1u);
  double loop = -1;
  for (const auto& [t, step] : trace.stages) loop = step == 14 && loop < 0 ? t : loop;
  const std::vector<double> starts = {0, trace.opens[0], loop, trace.closes[0], trace.end_s};
  for (const char* ext : {"mkv", "mp4", "webm"}) {
    const auto chapters = Chapters(dir + "/show." + ext);
    ASSERT_EQ(chapters.size(), starts.size()) << ext;
    // To the millisecond, a chapter of less than one (the fast machine's closing) one later.
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(chapters[i].first, starts[i], 0.0016) << ext << " " << i;
    EXPECT_EQ(chapters[0].second, "Pictures");
    EXPECT_EQ(chapters[1].second.rfind("Opening: Open", 0), 0u) << chapters[1].second;
    EXPECT_EQ(chapters[2].second, "Attract loop");
    EXPECT_EQ(chapters[3].second.rfind("Closing: Close", 0), 0u) << chapters[3].second;
    EXPECT_EQ(chapters[4].second, "End");
    EXPECT_EQ(ReadFileText(dir + "/" + ext + ".vtt"), ReadFileText(dir + "/mkv.vtt")) << "the same words beside any";
  }
  auto stamp = [](double t) {
    const long ms = std::lround(t * 1000);
    char text[16];
    std::snprintf(text, sizeof text, "00:00:%02ld.%03ld", ms / 1000, ms % 1000);
    return std::string(text);
  };
  const std::string vtt = ReadFileText(dir + "/mkv.vtt");
  EXPECT_EQ(vtt.rfind("WEBVTT\n", 0), 0u) << vtt;
  EXPECT_NE(vtt.find("\n" + stamp(trace.messages[0]) + " --> "), std::string::npos) << vtt;
  EXPECT_NE(vtt.find(" --> ") , std::string::npos);
  EXPECT_NE(vtt.find("\nBerausch dich am Leben.\n"), std::string::npos) << vtt;
  EXPECT_NE(vtt.find("\n" + stamp(trace.console_lines[0]) + " --> " + stamp(trace.end_s + 3) +
                     "\nGrebenfloh 1996 - danke schoen!\n"),
            std::string::npos)
      << vtt;
  for (const char* ext : {"mkv", "mp4"}) {
    // MP4 fills the time between cues with empty samples (of 2 bytes: no text).
    std::vector<std::vector<std::string>> cues;
    for (const auto& row : ProbeRows(dir + "/show." + ext, "s", "packet=pts_time,size")) {
      if (row.size() == 2 && std::atoi(row[1].c_str()) > 2) cues.push_back(row);
    }
    ASSERT_EQ(cues.size(), 2u) << ext;
    EXPECT_NEAR(std::strtod(cues[0][0].c_str(), nullptr), trace.messages[0], 0.0006) << ext;
    EXPECT_NEAR(std::strtod(cues[1][0].c_str(), nullptr), trace.console_lines[0], 0.0006) << ext;
  }
}

}  // namespace

namespace {

// A picture set on which the column blend never finishes (its two pictures differ only in
// the counter's text), so that a run stays in its opening transition until it is stopped.
std::string EndlessBlendPictures() {
  const std::string dir = MakeTempDir("endless-blend");
  for (const char* name : {"schutz.los", "wirkungs.los", "sinn.los"}) {
    std::filesystem::copy_file(kPictures + "/" + name, dir + "/" + name);
  }
  std::filesystem::copy_file(kPictures + "/wirkungs.los", dir + "/nutz.los");
  return dir;
}

TEST(Recording, SigtermDuringATransitionLeavesValidFilesOfWhatWasShown) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  if (PythonWithPillow().empty() || !HaveProgram("ffprobe")) GTEST_SKIP() << "no Pillow or ffprobe";
  // The blend never ends, so the runs wait in it for the signal, however slow the machine.
  const std::string pictures = EndlessBlendPictures();
  const std::string dir = MakeTempDir("sigterm");
  const std::string run = kQuadshow + " --frontend headless --machine fast --time 12:00:00.00 --open 1 --keys '' --dir " +
                          pictures + " --record " + dir;
  const std::string command = run + "/show.gif --trace " + dir + "/gif.jsonl & g=$!; " + run + "/show.mp4 --trace " + dir +
                              "/mp4.jsonl & m=$!; sleep 3; kill -TERM $g $m; wait $g; echo $?; wait $m; echo $?";
  const auto r = RunProgram("/bin/sh", {"-c", command});
  EXPECT_EQ(r.out, "255\n255\n") << r.err;
  for (const char* name : {"gif", "mp4"}) {
    const TraceTimes trace = ReadTraceTimes(dir + "/" + name + ".jsonl");
    ASSERT_EQ(trace.opens.size(), 1u) << name;
    ASSERT_FALSE(trace.stages.empty());
    EXPECT_EQ(trace.stages.back().second, 13) << name << ": stopped in the opening transition";
    EXPECT_GT(trace.end_s, trace.opens[0]);
  }
  const GifDecoded gif = DecodeGif(dir + "/show.gif", {});
  ASSERT_EQ(gif.error, "");
  int total_ms = 0;
  for (int d : gif.durations_ms) total_ms += d;
  EXPECT_NEAR(total_ms / 1000.0, ReadTraceTimes(dir + "/gif.jsonl").end_s, 0.01);
  const std::string probe = Probe(dir + "/show.mp4");
  EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
  EXPECT_NEAR(ProbedDuration(probe), ReadTraceTimes(dir + "/mp4.jsonl").end_s, 1 / 70.086) << probe;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary was left: " << entry.path();
  }
}

// Every file that a run writes, into a file system that is full: one line that says so, a
// status that is not 0, and neither the file nor a temporary left behind.
TEST(Recording, FullFileSystemGivesOneLineAndLeavesNoFile) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  const std::string out = MakeTempDir("full");
  const std::string mount = out + "/mnt";
  std::filesystem::create_directories(mount);
  // A private mount namespace: the small file system is gone when the shell ends.
  const std::string probe = "unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs " + mount + "'";
  if (RunProgram("/bin/sh", {"-c", probe + " 2>/dev/null"}).status != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (unshare -rm)";
  }
  const std::vector<std::vector<std::string>> cases = {{"--record", mount + "/show.gif"},
                                                       {"--record", mount + "/frames"},
                                                       {"--record", mount + "/frames/"},
                                                       {"--audio", mount + "/show.wav"},
                                                       {"--trace", mount + "/t.jsonl"},
                                                       {"--dump", mount + "/dumps"}};
  for (const auto& option : cases) {
    std::string run = kQuadshow + " --frontend headless --machine fast --time 12:00:00.00 --dir " + kPictures;
    for (const auto& a : option) run += " " + a;
    const std::string script = "mount -t tmpfs -o size=64k tmpfs " + mount + " && cat /dev/zero > " + mount +
                               "/filler 2>/dev/null; " + run + " >" + out + "/stdout 2>" + out + "/stderr; echo $? >" +
                               out + "/status; cd " + mount + " && find . -mindepth 1 | sort >" + out + "/listing";
    const auto r = RunProgram("/usr/bin/unshare", {"-rm", "sh", "-c", script});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string err = ReadFileText(out + "/stderr");
    EXPECT_NE(ReadFileText(out + "/status"), "0\n") << option[0];
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << option[0] << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find("//"), std::string::npos) << "the file named as the user would write it: " << err;
    const std::string listing = ReadFileText(out + "/listing");
    for (const std::string bad : {"show.gif", "frames.txt", "show.wav", "t.jsonl", ".png", "/."}) {
      EXPECT_EQ(listing.find(bad), std::string::npos) << option[0] << " left " << bad << " in\n" << listing;
    }
  }
  // A device that is always full is written in place, and its error reported the same way.
  const auto r = RunQuadshow({"--frontend", "headless", "--machine", "fast", "--time", "12:00:00.00", "--dir", kPictures,
                              "--audio", "/dev/full"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("/dev/full: No space left on device"), std::string::npos) << r.err;
}

// A headless recording that takes more than a second shows one line of progress, rewritten in
// place, where standard error is a terminal (here a pseudo-terminal from script(1)), and
// nothing where it is not.
TEST(Recording, ProgressIsOneLineOnATerminalAndNothingElsewhere) {
  const std::string dir = MakeTempDir("progress");
  // Every frame of 30 s as a PNG: a few seconds of work.
  const std::string run = kQuadshow + " --frontend headless --time 12:00:00.00 --keys '' --until 30 --dir " +
                          kPictures + " --record " + dir + "/frames";
  const auto tty = RunProgram("/usr/bin/script", {"-qefc", run + " >/dev/null", "/dev/null"});
  EXPECT_EQ(tty.status, 255) << tty.err;  // --until ends a run as an interruption does
  const std::string& line = tty.out;
  EXPECT_NE(line.find("\rquadshow: recording " + dir + "/frames: "), std::string::npos) << line;
  EXPECT_NE(line.find(" frames, "), std::string::npos) << line;
  EXPECT_NE(line.find("x real time"), std::string::npos) << line;
  // The finished line says where the run ended, and it is the only line.
  EXPECT_NE(line.find("30.0 s of show"), std::string::npos) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;

  std::filesystem::remove_all(dir + "/frames");
  const auto pipe = RunProgram("/bin/sh", {"-c", run + " >/dev/null"});
  EXPECT_EQ(pipe.status, 255);
  EXPECT_EQ(pipe.err, "");
}

TEST(Recording, BadTargetsAndScalesAreBadOptions) {
  const std::string dir = MakeTempDir("bad-record");
  testing_support::WriteFileBytes(dir + "/file", "x");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--record", dir + "/show.avi"},
        {"--record", dir + "/missing/show.gif"},
        {"--record", dir + "/file/frames"},
        {"--audio", dir + "/missing/show.wav"},
        {"--record", dir + "/show.gif", "--record-scale", "0"},
        {"--record", dir + "/show.gif", "--record-scale", "9"},
        {"--record-scale", "2"},
        {"--record-aspect", "4:3"},
        {"--record", dir + "/show.gif", "--record-aspect", "16:10"},
        // Square pixels are a GIF's alone: a video or the frames would keep their 4:3.
        {"--record", dir + "/show.mp4", "--record-aspect", "square"},
        {"--record", dir + "/frames", "--record-aspect", "square"},
        {"--record", dir + "/show.gif", "--record-fps", "60"},
        {"--record", dir + "/frames", "--record-fps", "60"},
        {"--record", dir + "/show.mp4", "--record-fps", "9"},
        {"--record", dir + "/show.mp4", "--record-fps", "59.9"},
        {"--record", dir + "/show.mp4", "--record-fps", "60fps"},
        {"--record-fps", "60"},
        {"--record-subtitles", dir + "/words.srt"},
        {"--record-subtitles", dir + "/missing/words.vtt"},
        // Larger than the codecs' levels hold.
        {"--record", dir + "/show.mp4", "--record-scale", "4"},
        {"--record", dir + "/show.webm", "--record-scale", "4"}}) {
    std::vector<std::string> full = {"--frontend", "headless", "--dir", kPictures};
    full.insert(full.end(), args.begin(), args.end());
    const auto r = RunQuadshow(full);
    EXPECT_EQ(r.status, 64) << args[0] << " " << args[1 % args.size()];
    EXPECT_EQ(r.err.rfind("quadshow: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  const auto large = RunQuadshow({"--frontend", "headless", "--dir", kPictures, "--record", dir + "/show.mp4",
                                   "--record-scale", "4"});
  EXPECT_EQ(large.err, "quadshow: --record: " + dir + "/show.mp4: 7680 x 4800 is larger than H.264 allows (at most "
                       "139264 blocks of 16 x 16 pixels): --record-scale 3 at most for an MP4 or WebM\n");
  size_t left = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) left += entry.path().filename() != "file";
  EXPECT_EQ(left, 0u) << "a bad option writes nothing";
}

// The largest video scale is the largest whose picture every codec's levels hold.
TEST(Recording, TheLargestVideoScaleIsTheLargestTheCodecsHold) {
  for (const char* format : {"mp4", "webm"}) {
    for (int scale = 1; scale <= 8; ++scale) {
      EXPECT_EQ(host::VideoWidth(format, scale), 1920 * scale);
      EXPECT_EQ(host::VideoSizeError(format, host::VideoWidth(format, scale), host::VideoHeight(format, scale)).empty(),
                scale <= host::kLargestVideoScale)
          << format << " at scale " << scale;
    }
  }
  // The master has no levels: every scale of the options.
  EXPECT_EQ(host::VideoSizeError("matroska", host::VideoWidth("matroska", 8), host::VideoHeight("matroska", 8)), "");
  // A long thin picture breaks the rule of a side even where the area would fit.
  EXPECT_NE(host::VideoSizeError("mp4", 16896, 16), "");
  EXPECT_NE(host::VideoSizeError("webm", 16400, 16), "");
}

// quadshow itself never links FFmpeg's libraries; only a video recording loads them.
TEST(Recording, FfmpegIsLoadedOnlyForAVideo) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  // What ldd prints, asked of the program's own dynamic loader, so that a cross build's
  // program run through its emulator answers too.
  const auto ldd = RunProgram("/usr/bin/env", {"LD_TRACE_LOADED_OBJECTS=1", kQuadshow});
  ASSERT_EQ(ldd.status, 0);
  EXPECT_EQ(ldd.out.find("libav"), std::string::npos) << ldd.out;
  const std::string dir = MakeTempDir("loaded");
  for (const char* target : {"show.gif", "show.mp4"}) {
    const auto r = RunProgram("/bin/sh", {"-c", "LD_DEBUG=files " + kQuadshow +
                                                    " --frontend headless --machine fast --until 1 --dir " + kPictures +
                                                    " --record " + dir + "/" + target + " 2>&1 >/dev/null | grep -q 'file=.*libavcodec' && echo loaded || echo not"});
    EXPECT_EQ(r.out, std::string(target) == "show.mp4" ? "loaded\n" : "not\n") << target;
  }
  // A quadshow without its module says so and records nothing.
  const std::string alone = MakeTempDir("alone");
  std::filesystem::copy_file(kQuadshow, alone + "/quadshow");
  const auto r = RunProgram(alone + "/quadshow", {"--frontend", "headless", "--dir", kPictures, "--record", alone + "/x.mp4"});
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("quadshow-video.so"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(alone + "/x.mp4"));
}

}  // namespace
