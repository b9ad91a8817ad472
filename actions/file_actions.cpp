#include "actions/file_actions.hpp"

namespace kvr {

std::expected<void, std::string> open_file(const std::string&) {
    return std::unexpected("open_file is not available yet");
}
std::expected<void, std::string> reveal_file(const std::string&) {
    return std::unexpected("reveal_file is not available yet");
}
std::expected<std::string, std::string> rename_file(const std::string&, const std::string&) {
    return std::unexpected("rename_file is not available yet");
}
std::expected<void, std::string> trash_file(const std::string&) {
    return std::unexpected("trash_file is not available yet");
}
std::expected<void, std::string> save_text(const std::string&, const std::string&) {
    return std::unexpected("save_text is not available yet");
}
std::expected<void, std::string> open_notices() {
    return std::unexpected("open_notices is not available yet");
}

}  // namespace kvr
