/*
 * Creates a new folder with a random suffix under the given parent, or under the user's temporary
 * folder when the parent is empty, and returns its path or the system's error text.
 */
#include "platform/temp_folder.hpp"

#include <windows.h>

#include <random>

#include "platform/windows/wide.hpp"

namespace kvr::platform {

std::expected<std::filesystem::path, std::string> make_private_temp_folder(
    std::string_view prefix, const std::filesystem::path& parent) {
    // The user's temporary folder is the user's own: a folder made in it inherits that.
    wchar_t base[MAX_PATH + 1];
    DWORD length = 0;
    if (parent.empty()) {
        length = GetTempPathW(MAX_PATH + 1, base);
        if (length == 0 || length > MAX_PATH)
            return std::unexpected(windows::error_text(GetLastError()));
    }
    std::random_device random;
    constexpr std::wstring_view letters = L"abcdefghijklmnopqrstuvwxyz0123456789";
    // Eight characters from 36 give about 2.8 trillion names, so a second attempt is rare.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = windows::to_wide(prefix);
        for (int k = 0; k < 8; ++k) name += letters[random() % letters.size()];
        // `base` is filled only when `parent` is empty, so it must not be read otherwise.
        const auto folder =
            (parent.empty() ? std::filesystem::path(std::wstring(base, length)) : parent) / name;
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        // Only a name clash is worth another random name.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return std::unexpected(windows::error_text(GetLastError()));
    }
    return std::unexpected(windows::error_text(ERROR_ALREADY_EXISTS));
}

}  // namespace kvr::platform
