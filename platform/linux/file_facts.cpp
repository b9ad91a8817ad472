/*
 * Answers questions about files by path or through an open descriptor, with failures mostly handed
 * back as the raw errno. Both ways of asking for facts fill the same record through one helper, so
 * their results can be compared field by field. The reader class owns a single descriptor: opening
 * filters out what cannot be read like a file, moving passes the descriptor on, and the destructor
 * closes it.
 */
#include "platform/file_facts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kvr::platform {
namespace {

// Widened before the multiplication, so the product is computed in 64 bits: 2 s and 5 ns give
// 2'000'000'005.
std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The values are matched by position, so their order must follow the declaration of FileFacts.
FileFacts facts_of(const struct stat& info) {
    return FileFacts{static_cast<std::uint64_t>(info.st_size),
                     nanoseconds(info.st_mtim),
                     nanoseconds(info.st_ctim),
                     static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino),
                     S_ISREG(info.st_mode),
                     static_cast<std::uint64_t>(info.st_nlink),
                     S_ISDIR(info.st_mode)};
}

}  // namespace

std::expected<FileFacts, int> file_facts(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::unexpected(errno);
    return facts_of(info);
}

// Uses lstat, so a link is reported as Link whoever owns it. Any lstat failure gives Missing, and
// ownership is judged by the effective user.
EntryOwner entry_owner(const std::string& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) return EntryOwner::Missing;
    if (S_ISLNK(facts.st_mode)) return EntryOwner::Link;
    return facts.st_uid == ::geteuid() ? EntryOwner::Own : EntryOwner::OtherUser;
}

// Tries a real open and closes it at once; no value means it succeeded. O_NONBLOCK keeps a pipe
// without a writer from blocking the call.
std::optional<int> open_for_reading_failure(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno;
    ::close(fd);
    return std::nullopt;
}

std::expected<ReadOnlyFile, int> ReadOnlyFile::open(const std::string& path) {
    // O_NONBLOCK: opening a pipe without a writer must not hang; it is refused below.
    ReadOnlyFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.m_fd < 0) return std::unexpected(errno);
    struct stat info {};
    // Asks the descriptor, not the path, so the check applies to exactly what was opened. Early
    // returns close it through the destructor.
    if (fstat(file.m_fd, &info) != 0) return std::unexpected(errno);
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode))
        return std::unexpected(EINVAL);
    // Clears O_NONBLOCK, which was wanted only for the open.
    if (fcntl(file.m_fd, F_SETFL, 0) != 0) return std::unexpected(errno);
    return file;
}

// Leaves -1 behind, so the moved-from object closes nothing.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (m_fd >= 0) close(m_fd);
}

std::expected<FileFacts, int> ReadOnlyFile::facts() const {
    struct stat info {};
    if (fstat(m_fd, &info) != 0) return std::unexpected(errno);
    return facts_of(info);
}

// May return fewer bytes than asked; 0 means the end. A signal before any data restarts the read.
std::expected<std::size_t, int> ReadOnlyFile::read(void* buffer, std::size_t length) const {
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, length);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(errno);
    }
}

// Repeats read until the buffer is full or the file ends, so a short count means the end was
// reached. An error discards the count so far.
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

// Leaves the position used by read and seek unchanged.
std::expected<std::size_t, int> ReadOnlyFile::read_at(void* buffer, std::size_t length,
                                                      std::uint64_t offset) const {
    for (;;) {
        const ssize_t got = pread(m_fd, buffer, length, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(errno);
    }
}

void ReadOnlyFile::seek(std::uint64_t offset) const {
    lseek(m_fd, static_cast<off_t>(offset), SEEK_SET);
}

void ReadOnlyFile::expect_sequential() const { posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

void ReadOnlyFile::expect_random() const { posix_fadvise(m_fd, 0, 0, POSIX_FADV_RANDOM); }

}  // namespace kvr::platform
