/*
 * Adds a key at the cursor and moves the cursor past it.
 */
#include "host/run/key_timeline.h"

namespace host {

void KeyTimeline::Add(const TimedKey& key) {
  keys_.resize(next_);
  keys_.push_back(key);
  next_ = keys_.size();
}

}  // namespace host
