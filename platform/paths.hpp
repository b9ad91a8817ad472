#pragma once
#include <filesystem>
#include <string>

namespace kvr::platform {

// The folder that holds the program's executable.
std::filesystem::path resource_dir();
// The per-user configuration folder (before the application identifier is added); empty
// when none can be found.
std::filesystem::path user_config_dir();
// The system's text for an errno value followed by " (os error N)".
std::string system_error_text(int error_number);

}  // namespace kvr::platform
