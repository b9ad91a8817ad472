#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace kvr {

// Finds a file shipped with the program: the resource folder's resources/, the resource
// folder itself, then the build-time project folder's resources/.
std::optional<std::filesystem::path> find_resource(std::string_view name);

}  // namespace kvr
