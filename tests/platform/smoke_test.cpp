/*
 * Passes whenever the machine header compiles and the test program links.
 */
#include <gtest/gtest.h>

#include "platform/machine.h"

TEST(Smoke, Builds) { SUCCEED(); }
