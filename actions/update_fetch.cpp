#include "actions/update_fetch.hpp"

namespace kvr {

std::expected<std::string, std::string> check_for_update(const std::string&) {
    return std::unexpected("check_for_update is not available yet");
}

}  // namespace kvr
