#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace kvr {

// Finds a file shipped with the program: the resource folder's resources/, the resource
// folder itself, then the build-time project folder's resources/. The first candidate that
// exists (a file or a folder) wins; nothing when none exists.
std::optional<std::filesystem::path> find_resource(std::string_view name);

// The same lookup with an explicit resource folder (empty: unknown, skipped) and project folder.
std::optional<std::filesystem::path> find_resource_in(const std::filesystem::path& resource_dir,
                                                      const std::filesystem::path& project_dir,
                                                      std::string_view name);

}  // namespace kvr
