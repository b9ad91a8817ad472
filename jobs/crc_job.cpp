#include "jobs/crc_job.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <isa-l/crc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/cancel_flags.hpp"
#include "jobs/job_runner.hpp"

namespace kvr {
namespace {

// Read and checksummed in turns through one buffer. 256 KiB blocks cut the system calls and
// still stay in the processor's cache while they are checksummed: measured against 64 KiB
// blocks and against a second thread reading a ring of blocks ahead (which used more CPU for
// no gain on two cores, and competes with the other hashing workers).
constexpr std::size_t k_block_size = 256 * 1024;
constexpr const char* k_unreadable = "--------";
constexpr JobEventNames k_crc_events{"crc:begin", "crc:current", "crc:progress", "crc:done"};

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

  private:
    int m_fd;
};

// The files being hashed right now, for the slow-file notice.
class FilesInProgress {
  public:
    struct Entry {
        std::string name;
        std::uint64_t size = 0;
        std::chrono::steady_clock::time_point start;
        std::atomic<std::uint64_t> read{0};
    };

    std::shared_ptr<Entry> add(std::string name, std::uint64_t size) {
        auto entry = std::make_shared<Entry>();
        entry->name = std::move(name);
        entry->size = size;
        entry->start = std::chrono::steady_clock::now();
        std::lock_guard lock(m_mutex);
        m_entries.push_back(entry);
        return entry;
    }

    void remove(const std::shared_ptr<Entry>& entry) {
        std::lock_guard lock(m_mutex);
        m_entries.remove(entry);
    }

    // {name, percent} of the file hashed longest, when that is at least `after`.
    std::optional<Json> slowest(std::chrono::milliseconds after) const {
        std::lock_guard lock(m_mutex);
        if (m_entries.empty()) return std::nullopt;
        const auto& first = *m_entries.front();  // entries are added in start order
        if (std::chrono::steady_clock::now() - first.start < after) return std::nullopt;
        const std::uint64_t read = first.read.load(std::memory_order_relaxed);
        const auto percent =
            first.size == 0
                ? 0
                : static_cast<std::uint64_t>(std::min(
                      100.0, static_cast<double>(read) * 100.0 / static_cast<double>(first.size)));
        Json payload = Json::object();
        payload["name"] = first.name;
        payload["percent"] = percent;
        return payload;
    }

  private:
    mutable std::mutex m_mutex;
    std::list<std::shared_ptr<Entry>> m_entries;
};

// Sends the slow-file notice every `notice.every` until stopped; joined on destruction. A
// watcher whose thread cannot be started stays silent: hashing goes on without it.
class SlowFileWatcher {
  public:
    SlowFileWatcher(const FilesInProgress& files, EventSink& events, SlowFileNotice notice) {
        try {
            m_thread = std::thread([this, &files, &events, notice] {
                std::unique_lock lock(m_mutex);
                while (!m_wake.wait_for(lock, notice.every, [this] { return m_stopped; })) {
                    if (auto payload = files.slowest(notice.after))
                        emit_quietly(events, "crc:file", std::move(*payload));
                }
            });
        } catch (const std::system_error&) {
        }
    }
    ~SlowFileWatcher() {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    SlowFileWatcher(const SlowFileWatcher&) = delete;
    SlowFileWatcher& operator=(const SlowFileWatcher&) = delete;

  private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::thread m_thread;
};

}  // namespace

std::string mtime_text(const struct timespec& mtime) {
    const auto ns = static_cast<__int128>(mtime.tv_sec) * 1'000'000'000 + mtime.tv_nsec;
    if (ns < 0) return fmt::format("-{}", static_cast<std::uint64_t>(-ns));
    return fmt::format("{}", static_cast<std::uint64_t>(ns));
}

Json to_json(const CrcResult& result) {
    Json j = Json::object();
    j["path"] = result.path;
    j["crc"] = result.crc;
    j["size"] = result.size;
    j["mtime"] = result.mtime;
    return j;
}

std::expected<std::uint32_t, CrcStop> crc_file(const std::string& path,
                                               const std::atomic<bool>& cancel,
                                               std::atomic<std::uint64_t>* bytes_read) {
    // O_NONBLOCK: opening a pipe without a writer must not hang; it is refused below.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return std::unexpected(CrcStop::Unreadable);
    struct stat info {};
    if (fstat(file.get(), &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ||
        S_ISCHR(info.st_mode))
        return std::unexpected(CrcStop::Unreadable);
    if (fcntl(file.get(), F_SETFL, 0) != 0) return std::unexpected(CrcStop::Unreadable);
    posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(k_block_size);
    std::uint32_t crc = 0;
    std::uint64_t read_total = 0;
    for (;;) {
        if (cancel.load(std::memory_order_seq_cst)) return std::unexpected(CrcStop::Cancelled);
        const ssize_t got = read(file.get(), buffer.get(), k_block_size);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(CrcStop::Unreadable);  // EISDIR for a folder, EIO, ...
        }
        if (got == 0) {
            // A file truncated, grown or rewritten while it was read has a CRC of neither
            // content: it counts as unreadable.
            struct stat after {};
            if (fstat(file.get(), &after) != 0 || after.st_size != info.st_size ||
                after.st_mtim.tv_sec != info.st_mtim.tv_sec ||
                after.st_mtim.tv_nsec != info.st_mtim.tv_nsec ||
                (S_ISREG(info.st_mode) && read_total != static_cast<std::uint64_t>(info.st_size)))
                return std::unexpected(CrcStop::Unreadable);
            return crc;
        }
        read_total += static_cast<std::uint64_t>(got);
        crc = crc32_gzip_refl(crc, buffer.get(), static_cast<std::uint64_t>(got));
        if (bytes_read) bytes_read->fetch_add(static_cast<std::uint64_t>(got));
    }
}

std::expected<std::vector<CrcResult>, std::string> run_crc_job(
    const std::vector<std::string>& paths, std::size_t workers, const std::atomic<bool>& cancel,
    EventSink& events, SlowFileNotice notice) {
    FilesInProgress in_progress;
    const FileWork<CrcResult> hash_one_file =
        [&cancel, &in_progress](const std::string& path,
                                const std::string& name) -> std::optional<CrcResult> {
        // Size and time are read before the content: a file written while it is read then
        // no longer matches them when it is checked before an action.
        struct stat info {};
        const bool known = stat(path.c_str(), &info) == 0;
        const std::uint64_t size = known ? static_cast<std::uint64_t>(info.st_size) : 0;
        const auto entry = in_progress.add(name, size);
        const auto crc = crc_file(path, cancel, &entry->read);
        in_progress.remove(entry);
        if (!crc && crc.error() == CrcStop::Cancelled) return std::nullopt;
        if (!crc || !known) return CrcResult{path, k_unreadable, 0, ""};
        return CrcResult{path, fmt::format("{:08X}", *crc), size, mtime_text(info.st_mtim)};
    };
    SlowFileWatcher watcher(in_progress, events, notice);
    return run_file_job(paths, workers, cancel, events, k_crc_events, hash_one_file);
}

std::expected<std::vector<CrcResult>, std::string> compute_crcs(
    const std::vector<std::string>& paths, std::size_t workers, EventSink& events) {
    auto& cancel = crc_cancel_flag();
    cancel.store(false, std::memory_order_seq_cst);
    return guard_job<std::vector<CrcResult>>(
        [&] { return run_crc_job(paths, workers, cancel, events); }, "crc task failed: {}");
}

}  // namespace kvr
