#include "platform/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/paths.hpp"

namespace kvr::platform {

std::optional<std::string> read_file(const std::filesystem::path& path) {
    // Non-blocking open, so that a FIFO in the file's place cannot hold the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);  // a folder, an I/O error: nothing readable
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

namespace {

// Writes all the bytes; the errno of the first failure.
std::expected<void, int> write_all(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

// True when a FIFO, a socket or a device is at the path (links followed). A folder is left
// to the open or the rename, which fail on it with the system's own text.
bool something_else_at(const std::filesystem::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes) {
    if (something_else_at(path)) return std::unexpected(std::string(k_not_a_regular_file));
    // Without O_TRUNC and non-blocking: whatever took the name since the look above is only
    // opened, never emptied or waited on, until it proves to be a regular file.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(std::string(k_not_a_regular_file));
    }
    if (::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(system_error_text(error));
    }
    if (auto written = write_all(fd, bytes); !written) {
        ::close(fd);
        return std::unexpected(system_error_text(written.error()));
    }
    // A full disk or a network file system may only report the failure on close.
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(system_error_text(errno));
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
        if (error) return std::unexpected(system_error_text(error.value()));
        target = resolved;
    }
    struct stat old_info;
    const bool existed = ::stat(target.c_str(), &old_info) == 0;

    auto folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    const auto fail = [&](int error_number) {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(system_error_text(error_number));
    };
    if (existed && ::fchmod(fd, old_info.st_mode & 07777) != 0) return fail(errno);
    if (auto written = write_all(fd, bytes); !written) return fail(written.error());
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0 && errno != EINTR) {
        const int close_error = errno;
        ::unlink(temp.c_str());
        return std::unexpected(system_error_text(close_error));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int rename_error = errno;
        ::unlink(temp.c_str());
        return std::unexpected(system_error_text(rename_error));
    }
    // The rename itself reaches the disk with the folder's entry.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::expected<void, RenameFailure> rename_no_replace(const std::filesystem::path& from,
                                                     const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        // A file system without the no-replace flag: plain rename, after one more look so
        // that a name taken since the caller's check is still not overwritten.
        struct stat info;
        if (::lstat(to.c_str(), &info) == 0)
            error = EEXIST;
        else if (::rename(from.c_str(), to.c_str()) == 0)
            return {};
        else
            error = errno;
    }
    return std::unexpected(RenameFailure{error == EEXIST, system_error_text(error)});
}

}  // namespace kvr::platform
