#include "analysis/find_resource.hpp"

#include <vector>

#include "platform/paths.hpp"

namespace kvr {

std::optional<std::filesystem::path> find_resource_in(const std::filesystem::path& resource_dir,
                                                      std::string_view name) {
    std::vector<std::filesystem::path> candidates;
    // An unknown resource folder is skipped: joined to an empty path the name would turn
    // into a lookup relative to whatever the current folder happens to be.
    if (!resource_dir.empty()) {
        candidates.push_back(resource_dir / "resources" / name);
        candidates.push_back(resource_dir / name);
    }
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::exists(candidate, error)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_resource(std::string_view name) {
    return find_resource_in(platform::resource_dir(), name);
}

}  // namespace kvr
