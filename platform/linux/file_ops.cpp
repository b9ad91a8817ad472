#include "platform/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return std::unexpected(system_error_text(error));
        }
        written += static_cast<std::size_t>(n);
    }
    // A full disk or a network file system may only report the failure on close.
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(system_error_text(errno));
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
