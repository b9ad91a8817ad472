#pragma once
// Private temporary folders.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kvr::platform {

// Makes a new folder that only this user may enter, in the system's temporary folder, its name
// `prefix` followed by a few random characters (in `parent` instead when one is given); fails
// with the system error text. The caller removes it.
std::expected<std::filesystem::path, std::string> make_private_temp_folder(
    std::string_view prefix, const std::filesystem::path& parent = {});

}  // namespace kvr::platform
