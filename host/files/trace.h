// The trace: one JSON object a line for each event of a run, with its virtual time.
#pragma once

#include <cstdio>
#include <string>

#include "host/files/atomic_file.h"
#include "platform/host.h"

namespace host {

// Formats one event as a JSON line (without the line end).
std::string TraceLine(const platform::Event& event);

class TraceWriter {
 public:
  TraceWriter() = default;
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;
  ~TraceWriter() = default;  // a trace never closed is not put in place
  // Returns an error message, or "". The trace appears under its name when closed.
  std::string Open(const std::string& path);
  void Write(const platform::Event& event);
  // Returns an error message, or "".
  std::string Close();
  // Leaves the trace unmade (a run refused after all).
  void Abandon() {
    file_.Abandon();
    open_ = false;
  }
  bool IsOpen() const { return open_; }

 private:
  AtomicFile file_;
  bool open_ = false;
};

}  // namespace host
