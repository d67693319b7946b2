// The show's chapters and words, from the events of its trace, for the recordings.
//
// - Chapters: "Pictures" from the start, "Opening: NAME" at the opening transition, "Attract
//   loop" as it begins, "Closing: NAME" at the closing transition, and "End" from the run's
//   end for the text screen held after it; each lasts until the next.
// - Cues: each message and each word that takes the counter's place, from the moment it is
//   drawn until another takes its place, the loop's next pass begins (its first tone: its
//   block copies paint over the words), or the closing transition has wiped the picture;
//   the closing lines of the text screen from their writing to the end of the recording.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace host {

struct TimedText {
  uint64_t start_ns = 0;
  uint64_t end_ns = 0;
  std::string text;  // UTF-8
  bool operator==(const TimedText&) const = default;
};

class ShowMarks {
 public:
  void OnEvent(const platform::Event& event);
  // Everything up to end_ns, the end of the recording (a cue or chapter still open ends
  // there). Chapters, and cues that end by end_ns, in the order of their starts.
  std::vector<TimedText> Chapters(uint64_t end_ns) const;
  // The cues that ended since the last call (all of them once end_ns is given), in the order
  // of their starts.
  std::vector<TimedText> TakeCues(uint64_t end_ns = UINT64_MAX);

 private:
  void EndWords(uint64_t t_ns);

  std::vector<TimedText> chapters_;  // end_ns 0 until the next begins
  std::vector<TimedText> ended_;
  std::vector<TimedText> open_lines_;  // the closing lines, until the end
  TimedText words_;                    // the message or word on screen, if text is not empty
  uint64_t exit_ns_ = 0;
  bool exited_ = false;
};

// The cues as a WebVTT file's text.
std::string WebVtt(const std::vector<TimedText>& cues);

}  // namespace host
