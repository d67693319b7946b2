/*
 * Moves only the filesystem user ID off root, then puts it back to 0 on destruction.
 */
#include <sys/fsuid.h>
#include <unistd.h>

#include "tests/support/file_override.h"

namespace testing_support {

WithoutFileOverride::WithoutFileOverride() {
  if (geteuid() == 0) {
    setfsuid(65534);
    active_ = true;
  }
}

WithoutFileOverride::~WithoutFileOverride() {
  if (active_) setfsuid(0);
}

}  // namespace testing_support
