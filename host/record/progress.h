// One line of progress on standard error while a headless run records: the virtual time
// recorded, the frames, and the speed against real time. It appears only when standard
// error is a terminal and the recording has taken more than a second, and is overwritten in
// place; the finished line stays.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace host {

class ProgressLine {
 public:
  // what: the recordings' names, as the line shows them.
  void Start(const std::string& what);
  void Update(uint64_t t_ns);
  void Finish(uint64_t t_ns);

 private:
  void Print(uint64_t t_ns, const char* end);

  bool enabled_ = false;
  bool shown_ = false;
  std::string what_;
  uint64_t frames_ = 0;
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::time_point next_{};
};

}  // namespace host
