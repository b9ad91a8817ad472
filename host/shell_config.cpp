#include "host/shell_config.hpp"

namespace kvr {

const ShellConfig& shell_config() {
    static constexpr ShellConfig config{
        .product_name = "Kestrova",
        .version = "1.0.2",
        .identifier = "app.kestrova.Kestrova",
        .description = "Kestrova - modern media codec analyzer",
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
