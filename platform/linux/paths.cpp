/*
 * Locates the executable's folder and the user's config and cache folders, giving an empty path
 * when one is unknown, and turns error numbers into text.
 */
#include "platform/paths.hpp"

#include <fmt/format.h>
#include <glib.h>

#include <cstring>
#include <system_error>

namespace kvr::platform {

std::filesystem::path resource_dir() {
    std::error_code error;
    // The link names the running executable, so /opt/app/tool gives /opt/app whatever the working
    // directory is.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path user_config_dir() {
    const char* dir = g_get_user_config_dir();  // $XDG_CONFIG_HOME, else ~/.config
    return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : std::filesystem::path();
}

std::filesystem::path user_cache_dir() {
    const char* dir = g_get_user_cache_dir();  // $XDG_CACHE_HOME, else ~/.cache
    return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : std::filesystem::path();
}

std::string_view path_separators() { return "/"; }

std::string system_error_text(int error_number) {
    // In an English locale, 2 gives "No such file or directory (os error 2)".
    return fmt::format("{} (os error {})", std::generic_category().message(error_number),
                       error_number);
}

}  // namespace kvr::platform
