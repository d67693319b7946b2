// Test support: file permissions checked as for an ordinary user, also when the tests run
// as root.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

namespace testing_support {

// File permissions are checked as for a user without root's override while this lives.
class WithoutFileOverride {
 public:
  WithoutFileOverride() {
    if (geteuid() == 0) {
      setfsuid(65534);
      active_ = true;
    }
  }
  ~WithoutFileOverride() {
    if (active_) setfsuid(0);
  }
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

 private:
  bool active_ = false;
};

}  // namespace testing_support
