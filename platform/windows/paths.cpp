/*
 * Answers where the program and the user's settings and cache live, asking the shell and the
 * module loader; a failed lookup gives an empty path.
 */
#include "platform/paths.hpp"

#include <shlobj.h>
#include <windows.h>

#include "platform/windows/wide.hpp"

namespace kvr::platform {
namespace {

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    std::filesystem::path out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path != nullptr)
        out = std::filesystem::path(path);
    // Needed after a failed call too; a null pointer is accepted.
    CoTaskMemFree(path);
    return out;
}

}  // namespace

std::filesystem::path resource_dir() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A truncated name returns the full buffer size, so only a smaller length is complete: 260
        // of 260 retries with 520.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::filesystem::path user_config_dir() { return known_folder(FOLDERID_RoamingAppData); }

std::filesystem::path user_cache_dir() { return known_folder(FOLDERID_LocalAppData); }

std::string_view path_separators() { return "\\/"; }

std::string system_error_text(int error_number) {
    return windows::error_text(static_cast<DWORD>(error_number));
}

}  // namespace kvr::platform
