#include "host/run/key_timeline.h"

namespace host {

std::vector<TimedKey> KeyTimeline::TakeDue(uint64_t t_ns) {
  std::vector<TimedKey> due;
  while (next_ < keys_.size() && keys_[next_].t_ns <= t_ns) due.push_back(keys_[next_++]);
  return due;
}

void KeyTimeline::Add(const TimedKey& key) {
  keys_.resize(next_);
  keys_.push_back(key);
  next_ = keys_.size();
}

}  // namespace host
