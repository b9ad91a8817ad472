/*
 * Lists one folder level at a time through the Win32 find functions and turns a path into its
 * final form by opening it. Names arrive as UTF-8, are widened for the system and converted back
 * on the way out. The listing labels links as Other, so a caller that descends only into Folder
 * entries stays out of them.
 */
#include "platform/folder_walk.hpp"

#include <windows.h>

#include "platform/windows/wide.hpp"

namespace kvr::platform {
namespace {

// A reparse point that names another place (a symbolic link, a junction, a mount point):
// a walk does not follow it.
bool is_name_surrogate(const WIN32_FIND_DATAW& data) {
    // dwReserved0 holds the reparse tag only when the attribute is set, so the attribute is tested
    // first.
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(data.dwReserved0);
}

bool is_link(const std::wstring& path) {
    WIN32_FIND_DATAW data{};
    HANDLE find =
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return is_name_surrogate(data);
}

}  // namespace

std::optional<std::vector<FolderEntry>> read_folder(const std::string& path, bool may_be_link,
                                                    const std::stop_token& stop) {
    std::wstring folder = windows::to_wide(path);
    if (!may_be_link && is_link(folder)) return std::nullopt;
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileExW((folder + L'*').c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<FolderEntry> entries;
    do {
        const std::wstring_view name = data.cFileName;
        // In a do-while, continue still runs the loop condition, so the search moves on.
        if (name == L"." || name == L"..") continue;
        EntryKind kind = EntryKind::File;
        // Tested before the folder attribute because a junction carries both and would otherwise
        // be listed as a folder.
        if (is_name_surrogate(data))
            kind = EntryKind::Other;
        else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            kind = EntryKind::Folder;
        else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0)
            kind = EntryKind::Other;
        entries.push_back({windows::to_utf8(name), kind});
    } while (!stop.stop_requested() && FindNextFileW(find, &data));
    // A requested stop also lands here: the entries gathered so far are returned as a normal
    // result, possibly incomplete.
    FindClose(find);
    return entries;
}

std::string resolved_path(const std::string& path) {
    windows::Handle file(CreateFileW(windows::to_wide(path).c_str(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return path;
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (length == 0) return path;
        // On success the length excludes the final zero; when the buffer is too small it includes
        // it. A 300-character path first answers 301, then 300 in the buffer of 301.
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(length);
    }
    // "\\?\C:\..." for a drive path; "\\?\UNC\server\share" stays as it is.
    if (buffer.starts_with(L"\\\\?\\") && buffer.size() > 6 && buffer[5] == L':')
        buffer.erase(0, 4);
    return windows::to_utf8(buffer);
}

char walk_separator() { return '\\'; }

bool ends_with_separator(const std::string& path) {
    return path.ends_with('\\') || path.ends_with('/');
}

}  // namespace kvr::platform
