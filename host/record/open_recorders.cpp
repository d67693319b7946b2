/*
 * Turns a run's recording settings into opened recorders. The target's ending, or its being a
 * folder, picks the kind of picture recording; the subtitle and sound recorders are added where
 * asked. Opened recorders wait in a local list and reach the caller's list only once each check
 * and each Open has succeeded, so an early return destroys those already made. A refusal returns a
 * reason that begins with the option's name.
 */
#include "host/record/open_recorders.h"

#include <cctype>
#include <filesystem>

#include "host/record/frame_folder.h"
#include "host/record/gif_recorder.h"
#include "host/record/subtitle_recorder.h"
#include "host/record/video_recorder.h"
#include "host/record/wav_recorder.h"

namespace host {
namespace {

// The part after the last dot, in lower case: "Show.GIF" gives "gif". A dot before the last slash
// belongs to a folder's name, so "runs.d/show" gives "", as does a name that ends in a dot.
std::string Extension(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const size_t dot = target.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = target.substr(dot + 1);
  // The cast matters: tolower is undefined for a negative value other than EOF, which a signed
  // char can hold.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

RecordKind KindOfTarget(const std::string& target) {
  if (target.empty()) return RecordKind::kUnknown;
  std::error_code error;
  // Tested before the extension, so an existing folder named "a.gif" takes frames. With the error
  // code, a failed lookup counts as no folder instead of throwing.
  if (target.back() == '/' || std::filesystem::is_directory(target, error)) return RecordKind::kFrames;
  const std::string ext = Extension(target);
  if (ext == "gif") return RecordKind::kGif;
  if (ext == "mp4" || ext == "mkv" || ext == "webm") return RecordKind::kVideo;
  // A bare name such as "out" means a folder even when nothing of that name exists.
  if (ext.empty()) return RecordKind::kFrames;
  return RecordKind::kUnknown;
}

std::string OpenRecorders(const RecordSettings& s, std::vector<std::unique_ptr<Recorder>>* recorders) {
  std::vector<std::unique_ptr<Recorder>> opened;
  // A video and the frames have the display's 4:3 through their sample aspect and pHYs
  // chunk: square pixels there would be a wish dropped without a word.
  if (s.aspect == RecordAspect::kSquare && KindOfTarget(s.record) != RecordKind::kGif) {
    return "--record-aspect square: only a GIF has a shape of its own; a video and the frames are shown at 4:3 "
           "by their pixel shape";
  }
  if (!s.record.empty()) {
    std::string error;
    switch (KindOfTarget(s.record)) {
      case RecordKind::kGif: {
        if (s.look == Look::kCrt) {
          // The look's picture has thousands of colours a frame, and a grille that would
          // come out of a palette of 256 as dithered noise.
          error = "--look crt: a GIF holds 256 colours a frame, too few for the look: record a video "
                  "(.mp4, .mkv, .webm) or a folder of PNG frames";
          break;
        }
        auto gif = std::make_unique<GifRecorder>();
        // At scale 2 this asks for 640 x 400 with square pixels, 3200 x 2400 otherwise.
        error = s.aspect == RecordAspect::kSquare ? gif->Open(s.record, kFrameWidth * s.scale, kFrameHeight * s.scale)
                                                   : gif->Open(s.record, kGifWidth * s.scale, kGifHeight * s.scale);
        opened.push_back(std::move(gif));
        break;
      }
      case RecordKind::kVideo: {
        auto video = std::make_unique<VideoRecorder>(s.sound);
        error = video->Open(s.record, s.scale, s.rate, s.look);
        opened.push_back(std::move(video));
        break;
      }
      case RecordKind::kFrames: {
        auto frames = std::make_unique<FrameFolderRecorder>();
        error = frames->Open(s.record, s.look, s.scale);
        opened.push_back(std::move(frames));
        break;
      }
      case RecordKind::kUnknown:
        error = "'" + s.record + "' is neither .gif, .mp4, .mkv, .webm nor a folder";
        break;
    }
    // A recorder whose Open failed may already be in the list; returning here destroys it too.
    if (!error.empty()) return "--record: " + error;
  }
  // An empty target is kUnknown, so a constant rate without a recording is refused as well.
  if (s.rate.constant() && KindOfTarget(s.record) != RecordKind::kVideo) {
    return "--record-fps: only a video (.mp4, .mkv, .webm) has a frame rate";
  }
  if (!s.subtitles.empty()) {
    if (Extension(s.subtitles) != "vtt") {
      return "--record-subtitles: '" + s.subtitles + "' is not a .vtt name (the words are written as WebVTT)";
    }
    auto vtt = std::make_unique<SubtitleRecorder>();
    if (std::string error = vtt->Open(s.subtitles); !error.empty()) return "--record-subtitles: " + error;
    opened.push_back(std::move(vtt));
  }
  if (!s.audio.empty()) {
    // Only WAV is written: another name would hold what it does not say.
    if (const std::string ext = Extension(s.audio); !ext.empty() && ext != "wav") {
      return "--audio: '" + s.audio + "' is not a .wav name (the sound is written as WAV)";
    }
    auto wav = std::make_unique<WavRecorder>(s.sound);
    if (std::string error = wav->Open(s.audio); !error.empty()) return "--audio: " + error;
    opened.push_back(std::move(wav));
  }
  for (auto& r : opened) recorders->push_back(std::move(r));
  return "";
}

}  // namespace host
