#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace kvr::platform {

// The folder that holds the program's executable.
std::filesystem::path resource_dir();
// The per-user configuration folder (before the application identifier is added); empty
// when none can be found.
std::filesystem::path user_config_dir();
// The per-user cache folder (before the application identifier is added); empty when none
// can be found.
std::filesystem::path user_cache_dir();
// The characters that separate path components ("/" here; a backslash is part of a name).
std::string_view path_separators();
// The system's text for an errno value followed by " (os error N)".
std::string system_error_text(int error_number);

}  // namespace kvr::platform
