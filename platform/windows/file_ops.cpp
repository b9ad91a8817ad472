#include "platform/file_ops.hpp"

#include <windows.h>

#include <algorithm>
#include <random>

#include "platform/windows/wide.hpp"

namespace kvr::platform {
namespace {

using windows::Handle;

constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::unexpected<std::string> failure(DWORD code) {
    return std::unexpected(windows::error_text(code));
}

// Writes all the bytes; the error code of the first failure.
DWORD write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return GetLastError();
        bytes.remove_prefix(written);
    }
    return ERROR_SUCCESS;
}

// True when the open handle is a regular file (not a pipe, a console or another device).
bool is_disk_file(HANDLE file) { return GetFileType(file) == FILE_TYPE_DISK; }

// True when something other than a file or folder answers at the path (a device name such
// as "NUL" or "CON", a pipe): a folder is left to the open, which fails with the system's text.
bool something_else_at(const std::filesystem::path& path) {
    Handle file(CreateFileW(path.c_str(), 0, k_share_all, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() && !is_disk_file(file.get());
}

}  // namespace

std::optional<std::string> read_file(const std::filesystem::path& path) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, k_share_all, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || !is_disk_file(file.get())) return std::nullopt;
    std::string content;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        content.append(buffer, got);
    }
    return content;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes) {
    if (something_else_at(path)) return std::unexpected(std::string(k_not_a_regular_file));
    // OPEN_ALWAYS without truncation: whatever took the name meanwhile is emptied only once it
    // proves to be a file.
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return failure(GetLastError());
    if (!is_disk_file(file.get())) return std::unexpected(std::string(k_not_a_regular_file));
    if (!SetEndOfFile(file.get())) return failure(GetLastError());
    if (const DWORD error = write_all(file.get(), bytes); error != ERROR_SUCCESS)
        return failure(error);
    if (!CloseHandle(file.release())) return failure(GetLastError());
    return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::string_view bytes) {
    if (something_else_at(path)) return std::unexpected(std::string(k_not_a_regular_file));
    // Through a link to its target, so that a linked settings file stays linked.
    std::filesystem::path target = path;
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        const auto resolved = std::filesystem::canonical(path, error);
        if (error) return failure(static_cast<DWORD>(error.value()));
        target = resolved;
    }
    auto folder = target.parent_path();
    if (folder.empty()) folder = L".";
    std::random_device random;
    std::filesystem::path temp;
    Handle file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temp = folder / (L"." + target.filename().wstring() + L"." + std::to_wstring(random()));
        file = Handle(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() && GetLastError() != ERROR_FILE_EXISTS) return failure(GetLastError());
    }
    if (!file.valid()) return failure(ERROR_FILE_EXISTS);
    const auto fail = [&](DWORD code) {
        file.reset();
        DeleteFileW(temp.c_str());
        return failure(code);
    };
    if (const DWORD code = write_all(file.get(), bytes); code != ERROR_SUCCESS) return fail(code);
    if (!FlushFileBuffers(file.get())) return fail(GetLastError());
    file.reset();
    // ReplaceFileW keeps the old file's attributes and security; a new file is moved in.
    const bool existed = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    const bool replaced =
        existed ? ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                : MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (!replaced) return fail(GetLastError());
    return {};
}

std::expected<void, RenameFailure> rename_no_replace(const std::filesystem::path& from,
                                                     const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING an existing destination is never replaced.
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return {};
    const DWORD code = GetLastError();
    return std::unexpected(RenameFailure{code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS,
                                         windows::error_text(code)});
}

}  // namespace kvr::platform
