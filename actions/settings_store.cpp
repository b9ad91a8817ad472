#include "actions/settings_store.hpp"

namespace kvr {

std::string load_settings() { return "{}"; }

std::expected<void, std::string> save_settings(const std::string&) {
    return std::unexpected("save_settings is not available yet");
}

}  // namespace kvr
