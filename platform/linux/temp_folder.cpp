/*
 * Creates a uniquely named folder under the given parent, or under the system's temporary folder
 * if that is empty.
 */
#include "platform/temp_folder.hpp"

#include <stdlib.h>

#include <cerrno>

#include "platform/paths.hpp"

namespace kvr::platform {

std::expected<std::filesystem::path, std::string> make_private_temp_folder(
    std::string_view prefix, const std::filesystem::path& parent) {
    std::error_code error;
    const auto base = parent.empty() ? std::filesystem::temp_directory_path(error) : parent;
    if (error) return std::unexpected(system_error_text(error.value()));
    // mkdtemp makes the folder with mode 0700.
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    // The six X's are replaced in place, so pattern then holds the created name; the parent must
    // already exist.
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(system_error_text(errno));
    return std::filesystem::path(pattern);
}

}  // namespace kvr::platform
