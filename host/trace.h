// The trace: one JSON object a line for each event of a run, with its virtual time.
#pragma once

#include <cstdio>
#include <string>

#include "platform/host.h"

namespace host {

// Formats one event as a JSON line (without the line end).
std::string TraceLine(const platform::Event& event);

class TraceWriter {
 public:
  TraceWriter() = default;
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;
  ~TraceWriter() { Close(); }
  // Returns an error message, or "".
  std::string Open(const std::string& path);
  void Write(const platform::Event& event);
  // Returns an error message, or "".
  std::string Close();
  bool IsOpen() const { return file_ != nullptr; }

 private:
  FILE* file_ = nullptr;
  std::string path_;
  bool failed_ = false;
};

}  // namespace host
