#include "actions/duplicates.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "actions/file_actions.hpp"
#include "jobs/crc_job.hpp"
#include "jobs/job_runner.hpp"
#include "platform/paths.hpp"

namespace kvr {
namespace {

constexpr std::size_t k_compare_block = 1 << 20;

class OpenFile {
  public:
    explicit OpenFile(const std::string& path)
        : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        if (m_fd < 0) m_error = errno;
    }
    ~OpenFile() {
        if (m_fd >= 0) close(m_fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return m_fd; }
    int error() const { return m_error; }
    // Regular files only (a pipe or device may never end), then reads block as usual.
    bool regular(struct stat& info) {
        if (m_fd < 0) return false;
        if (fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(m_fd, F_SETFL, 0) != 0) {
            m_error = errno != 0 ? errno : EINVAL;
            return false;
        }
        return true;
    }

  private:
    int m_fd;
    int m_error = 0;
};

// Fills the buffer up to `want` bytes; fewer only at the end of the file. -1 on an error.
ssize_t read_full(int fd, unsigned char* buffer, std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = read(fd, buffer + got, want - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool same_stamp(const struct stat& info, const DuplicateCopy& copy) {
    return static_cast<std::uint64_t>(info.st_size) == copy.size &&
           mtime_text(info.st_mtim) == copy.mtime;
}

}  // namespace

std::vector<std::optional<std::uint64_t>> file_sizes(const std::vector<std::string>& paths) {
    std::vector<std::optional<std::uint64_t>> sizes;
    sizes.reserve(paths.size());
    for (const auto& path : paths) {
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            sizes.emplace_back(static_cast<std::uint64_t>(info.st_size));
        else
            sizes.emplace_back(std::nullopt);
    }
    return sizes;
}

std::expected<void, std::string> verify_duplicate(const DuplicateCopy& copy,
                                                  const std::stop_token& stop, EventSink& events,
                                                  VerifyNotice notice) {
    OpenFile file(copy.path);
    struct stat info {};
    if (!file.regular(info)) {
        if (file.error() == ENOENT || file.error() == 0)
            return std::unexpected(k_changed_since_hashed);
        return std::unexpected(platform::system_error_text(file.error()));
    }
    if (!same_stamp(info, copy)) return std::unexpected(k_changed_since_hashed);

    OpenFile kept(copy.kept_path);
    struct stat kept_info {};
    if (!kept.regular(kept_info)) return std::unexpected(k_kept_missing);
    // One file under two names (a link, the same path): trashing one would lose the other.
    if (kept_info.st_dev == info.st_dev && kept_info.st_ino == info.st_ino)
        return std::unexpected(k_kept_is_same_file);
    if (static_cast<std::uint64_t>(kept_info.st_size) != copy.size)
        return std::unexpected(k_differs_from_kept);
    if (!copy.compare_bytes) return {};

    posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    posix_fadvise(kept.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto ours = std::make_unique_for_overwrite<unsigned char[]>(k_compare_block);
    const auto theirs = std::make_unique_for_overwrite<unsigned char[]>(k_compare_block);
    const std::string name = display_name(copy.path);
    const auto start = std::chrono::steady_clock::now();
    auto next_notice = start + notice.after;
    std::uint64_t compared = 0;
    for (;;) {
        if (stop.stop_requested()) return std::unexpected(k_verify_cancelled);
        const ssize_t a = read_full(file.fd(), ours.get(), k_compare_block);
        const ssize_t b = read_full(kept.fd(), theirs.get(), k_compare_block);
        if (a < 0) return std::unexpected(platform::system_error_text(errno));
        if (b < 0) return std::unexpected(platform::system_error_text(errno));
        if (a != b || std::memcmp(ours.get(), theirs.get(), static_cast<std::size_t>(a)) != 0)
            return std::unexpected(k_differs_from_kept);
        if (a == 0) break;
        compared += static_cast<std::uint64_t>(a);
        if (const auto now = std::chrono::steady_clock::now(); now >= next_notice) {
            next_notice = now + notice.every;
            Json payload = Json::object();
            payload["name"] = name;
            payload["percent"] =
                copy.size == 0
                    ? 0
                    : std::min<std::uint64_t>(
                          100, static_cast<std::uint64_t>(static_cast<double>(compared) * 100.0 /
                                                          static_cast<double>(copy.size)));
            emit_quietly(events, "verify:file", std::move(payload));
        }
    }
    // Written to while it was compared: what was compared is no longer what would go.
    struct stat after {};
    if (fstat(file.fd(), &after) != 0 || !same_stamp(after, copy))
        return std::unexpected(k_changed_since_hashed);
    return {};
}

std::expected<void, std::string> trash_duplicate(const DuplicateCopy& copy, std::stop_token stop,
                                                 EventSink& events) {
    if (auto verified = verify_duplicate(copy, stop, events); !verified) return verified;
    return trash_file(copy.path);
}

}  // namespace kvr
