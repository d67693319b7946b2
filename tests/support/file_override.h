// Test support: file permissions checked as for an ordinary user, also when the tests run
// as root (where the system has no such override, this does nothing).
#pragma once

namespace testing_support {

// File permissions are checked as for a user without root's override while this lives.
class WithoutFileOverride {
 public:
  WithoutFileOverride();
  ~WithoutFileOverride();
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

 private:
  bool active_ = false;
};

}  // namespace testing_support
