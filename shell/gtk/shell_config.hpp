#pragma once
#include <string_view>

#include "core/version.hpp"

namespace kvr {

// The main window's build-time properties.
struct MainWindowConfig {
    std::string_view label;
    std::string_view title;
    std::string_view document;  // path in the embedded document table
    int width;                  // inner size, logical pixels
    int height;
    bool resizable;
};

// Build-time configuration that identifies the application; only the window uses it.
struct ShellConfig {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;  // reverse domain; names the per-user folder
    std::string_view description;
    MainWindowConfig main_window;
};

// The one configuration compiled into the program.
inline const ShellConfig& shell_config() {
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
