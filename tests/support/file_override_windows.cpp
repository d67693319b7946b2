#include "tests/support/file_override.h"

namespace testing_support {

// Windows honours a read-only file for every user.
WithoutFileOverride::WithoutFileOverride() = default;
WithoutFileOverride::~WithoutFileOverride() = default;

}  // namespace testing_support
