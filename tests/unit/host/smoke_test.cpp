/*
 * Checks that the shell configuration reports exactly version 1.0.2.
 */
#include <gtest/gtest.h>
#include "host/shell_config.hpp"
TEST(ShellConfig, Basics) { EXPECT_EQ(kvr::shell_config().version, "1.0.2"); }
