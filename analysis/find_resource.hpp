#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace kvr {

// Finds a file shipped with the program: the resource folder's resources/, then the resource
// folder itself. The first candidate that exists (a file or a folder) wins; nothing when none
// exists. Only the program's own folder is searched, never a source or build folder of the
// machine it was built on (the build tree has its resources/ beside its programs as well).
std::optional<std::filesystem::path> find_resource(std::string_view name);

// The same lookup with an explicit resource folder (empty: unknown, nothing found).
std::optional<std::filesystem::path> find_resource_in(const std::filesystem::path& resource_dir,
                                                      std::string_view name);

}  // namespace kvr
