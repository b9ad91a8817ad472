#include "analysis/find_resource.hpp"

#include "platform/paths.hpp"

namespace kvr {

std::optional<std::filesystem::path> find_resource(std::string_view name) {
    const auto dir = platform::resource_dir();
    for (const auto& candidate : {dir / "resources" / name, dir / name,
                                  std::filesystem::path(KVR_PROJECT_DIR) / "resources" / name}) {
        std::error_code error;
        if (std::filesystem::exists(candidate, error)) return candidate;
    }
    return std::nullopt;
}

}  // namespace kvr
