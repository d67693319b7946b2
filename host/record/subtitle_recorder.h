// The subtitle recorder: the show's words (its messages, the words that take the counter's
// place, the closing lines) as a WebVTT file, each cue while it is on the screen
// (show_marks.h), beside any recording or alone.
#pragma once

#include <string>

#include "host/files/atomic_file.h"
#include "host/record/recorder.h"
#include "host/record/show_marks.h"

namespace host {

class SubtitleRecorder final : public Recorder {
 public:
  std::string Open(const std::string& target) { return file_.Open(target); }
  bool WantsFrames() const override { return false; }
  void Event(const platform::Event& event) override { marks_.OnEvent(event); }
  std::string Finish(uint64_t end_ns) override;
  std::string Name() const override { return file_.target(); }

 private:
  AtomicFile file_;
  ShowMarks marks_;
};

}  // namespace host
