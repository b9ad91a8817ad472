#include "actions/settings_store.hpp"

#include <system_error>

#include "core/text_utils.hpp"
#include "core/version.hpp"
#include "platform/file_ops.hpp"
#include "platform/paths.hpp"

namespace kvr {

std::filesystem::path settings_path() {
    const auto user_dir = platform::user_config_dir();
    const auto folder = user_dir.empty() ? std::filesystem::path(".") : user_dir / k_app_id;
    return folder / "settings.json";
}

std::string load_settings() {
    // The interface falls back to its defaults on "{}"; anything readable is its business.
    auto text = platform::read_file(settings_path());
    if (!text || !is_valid_utf8(*text)) return "{}";
    return std::move(*text);
}

std::expected<void, std::string> save_settings(const std::string& json) {
    const auto path = settings_path();
    std::error_code ignored;  // a folder that cannot be made shows in the write's failure
    std::filesystem::create_directories(path.parent_path(), ignored);
    return platform::replace_file(path, json);
}

}  // namespace kvr
