#include "platform/file_facts.hpp"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/windows/wide.hpp"

namespace kvr::platform {
namespace {

// FILETIME counts 100 ns from 1601; the program counts nanoseconds from 1970.
constexpr std::int64_t k_epoch_offset = 116444736000000000;

std::int64_t nanoseconds(std::int64_t filetime) { return (filetime - k_epoch_offset) * 100; }

// The program compares a missing file with one code: a missing folder on the way is one too.
int error_code(DWORD code) {
    return static_cast<int>(code == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : code);
}

// Full sharing: reading a file never stops others from writing, renaming or deleting it.
constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::expected<FileFacts, int> facts_of(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return std::unexpected(error_code(GetLastError()));
    FileFacts facts;
    facts.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    facts.mtime_ns = nanoseconds(static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime));
    facts.ctime_ns = facts.mtime_ns;
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
        facts.ctime_ns = nanoseconds(basic.ChangeTime.QuadPart);
    // The identity: the volume's serial number and the file's index on it.
    facts.device = info.dwVolumeSerialNumber;
    facts.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id)) {
        facts.device = id.VolumeSerialNumber;
        std::uint64_t low = 0, high = 0;
        static_assert(sizeof id.FileId.Identifier == 16);
        std::memcpy(&low, id.FileId.Identifier, 8);
        std::memcpy(&high, id.FileId.Identifier + 8, 8);
        if (low != 0 || high != 0) facts.inode = low ^ (high * 0x9E3779B97F4A7C15ull);
    }
    facts.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.regular = !facts.folder && GetFileType(file) == FILE_TYPE_DISK;
    facts.links = info.nNumberOfLinks;
    return facts;
}

windows::Handle open_handle(const std::string& path, DWORD access) {
    return windows::Handle(CreateFileW(windows::to_wide(path).c_str(), access, k_share_all, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

std::expected<FileFacts, int> file_facts(const std::string& path) {
    const auto file = open_handle(path, FILE_READ_ATTRIBUTES);
    if (!file.valid()) return std::unexpected(error_code(GetLastError()));
    return facts_of(file.get());
}

EntryOwner entry_owner(const std::string& path) {
    // The user's own folders hold the files a program writes into; a reparse point there
    // (a symbolic link or a junction) is the one thing refused.
    const DWORD attributes = GetFileAttributesW(windows::to_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return EntryOwner::Missing;
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryOwner::Link : EntryOwner::Own;
}

std::optional<int> open_for_reading_failure(const std::string& path) {
    const auto file = open_handle(path, GENERIC_READ);
    if (!file.valid()) return error_code(GetLastError());
    return std::nullopt;
}

std::expected<ReadOnlyFile, int> ReadOnlyFile::open(const std::string& path) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open (access denied).
    HANDLE handle = CreateFileW(windows::to_wide(path).c_str(), GENERIC_READ, k_share_all, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(error_code(GetLastError()));
    if (GetFileType(handle) != FILE_TYPE_DISK) {  // a pipe or a device may never end
        CloseHandle(handle);
        return std::unexpected(static_cast<int>(ERROR_INVALID_PARAMETER));
    }
    // Kept as a C runtime descriptor, which owns the handle from here on.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    if (fd < 0) {
        CloseHandle(handle);
        return std::unexpected(static_cast<int>(ERROR_TOO_MANY_OPEN_FILES));
    }
    return ReadOnlyFile(fd);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) _close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (m_fd >= 0) _close(m_fd);
}

std::expected<FileFacts, int> ReadOnlyFile::facts() const { return facts_of(handle_of(m_fd)); }

std::expected<std::size_t, int> ReadOnlyFile::read(void* buffer, std::size_t length) const {
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
    if (!ReadFile(handle_of(m_fd), buffer, asked, &got, nullptr)) {
        const DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return 0;
        return std::unexpected(static_cast<int>(code));
    }
    return static_cast<std::size_t>(got);
}

std::expected<std::size_t, int> ReadOnlyFile::read_full(void* buffer, std::size_t length) const {
    std::size_t done = 0;
    while (done < length) {
        const auto got = read(static_cast<unsigned char*>(buffer) + done, length - done);
        if (!got) return got;
        if (*got == 0) break;
        done += *got;
    }
    return done;
}

std::expected<std::size_t, int> ReadOnlyFile::read_at(void* buffer, std::size_t length,
                                                      std::uint64_t offset) const {
    // A positioned read on a synchronous handle moves the file position: put it back.
    const HANDLE handle = handle_of(m_fd);
    LARGE_INTEGER zero{}, position{};
    SetFilePointerEx(handle, zero, &position, FILE_CURRENT);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
    const bool ok = ReadFile(handle, buffer, asked, &got, &at);
    const DWORD code = GetLastError();
    SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    if (!ok) {
        if (code == ERROR_HANDLE_EOF) return 0;
        return std::unexpected(static_cast<int>(code));
    }
    return static_cast<std::size_t>(got);
}

void ReadOnlyFile::seek(std::uint64_t offset) const {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    SetFilePointerEx(handle_of(m_fd), to, nullptr, FILE_BEGIN);
}

// Windows reads ahead on its own; the hint is given when a file is opened, not later.
void ReadOnlyFile::expect_sequential() const {}

}  // namespace kvr::platform
