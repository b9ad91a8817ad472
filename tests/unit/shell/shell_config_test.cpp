/*
 * Pins what shell_config() gives the shell: the product name, the main window, and a version and
 * description equal to the core constants.
 */
#include "shell/gtk/shell_config.hpp"

#include <gtest/gtest.h>

#include "core/version.hpp"

namespace kvr {
namespace {

TEST(ShellConfig, IdentifiesTheProgram) {
    const auto& c = shell_config();
    EXPECT_EQ(c.product_name, "Kestrova");
    EXPECT_EQ(c.version, k_version);
    // Digits and dots only, so a suffix such as "-beta" fails.
    EXPECT_TRUE(c.version.find_first_not_of("0123456789.") == std::string_view::npos) << c.version;
    EXPECT_EQ(c.description, k_description);
    EXPECT_EQ(c.main_window.width, 1000);
    EXPECT_EQ(c.main_window.height, 680);
    EXPECT_EQ(c.main_window.document, "/index.html");
}

}  // namespace
}  // namespace kvr
