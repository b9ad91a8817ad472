/*
 * Holds the shell's fixed settings, the product's texts and its main window, in one static
 * constexpr object, so the returned reference stays valid for the whole run.
 */
#include "host/shell_config.hpp"

#include "core/version.hpp"

namespace kvr {

const ShellConfig& shell_config() {
    static constexpr ShellConfig config{
        .product_name = "Kestrova",
        .version = k_version,
        .identifier = k_app_id,
        .description = k_description,
        .main_window =
            {
                .label = "main",
                .title = "Kestrova",
                .document = "/index.html",
                .width = 1000,
                .height = 680,
                .resizable = true,
            },
    };
    return config;
}

}  // namespace kvr
