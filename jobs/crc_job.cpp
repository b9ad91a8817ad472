#include "jobs/crc_job.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <isa-l/crc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/cancel_flags.hpp"
#include "jobs/job_runner.hpp"

namespace kvr {
namespace {

// Small files are read and checksummed in turns through one buffer: starting a reader
// thread would cost more than it saves. Larger files are read by a second thread into a
// ring of blocks while this one checksums the block before, so the copy out of the page
// cache and the checksum overlap (about 0.6 of cat's throughput in turns, close to cat's
// overlapped). Memory per file: k_ring_blocks * k_block_size.
constexpr std::size_t k_small_block_size = 65536;
constexpr std::size_t k_block_size = 1024 * 1024;
constexpr std::size_t k_ring_blocks = 4;
constexpr off_t k_overlap_from_size = 4 * 1024 * 1024;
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

}  // namespace

Json to_json(const CrcResult& result) {
    Json j = Json::object();
    j["path"] = result.path;
    j["crc"] = result.crc;
    return j;
}

namespace {

// Reads `fd` to its end in turns with the checksum, the cancel flag checked before every block.
std::expected<std::uint32_t, CrcStop> crc_in_turns(int fd, const std::atomic<bool>& cancel) {
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(k_small_block_size);
    std::uint32_t crc = 0;
    for (;;) {
        if (cancel.load(std::memory_order_seq_cst)) return std::unexpected(CrcStop::Cancelled);
        const ssize_t got = read(fd, buffer.get(), k_small_block_size);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(CrcStop::Unreadable);  // EISDIR for a folder, EIO, ...
        }
        if (got == 0) return crc;
        crc = crc32_gzip_refl(crc, buffer.get(), static_cast<std::uint64_t>(got));
    }
}

// A ring of blocks filled by one reader thread and drained by one checksumming thread.
class BlockRing {
  public:
    BlockRing()
        : m_storage(std::make_unique_for_overwrite<unsigned char[]>(k_ring_blocks * k_block_size)) {
    }

    unsigned char* block(std::size_t index) {
        return m_storage.get() + (index % k_ring_blocks) * k_block_size;
    }

    // Reader: waits for a free block; false when the checksum side has stopped.
    bool wait_free(std::size_t index) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || index < m_drained + k_ring_blocks; });
        return !m_stopped;
    }
    // Reader: block `index` holds `length` bytes; 0 marks the end, a negative length a failure.
    void filled(std::size_t index, ssize_t length) {
        {
            std::lock_guard lock(m_mutex);
            m_lengths[index % k_ring_blocks] = length;
            m_filled = index + 1;
        }
        m_changed.notify_all();
    }
    // Checksum side: waits for block `index` and answers its length.
    ssize_t wait_filled(std::size_t index) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return index < m_filled; });
        return m_lengths[index % k_ring_blocks];
    }
    // Checksum side: block `index` may be filled again.
    void drained(std::size_t index) {
        {
            std::lock_guard lock(m_mutex);
            m_drained = index + 1;
        }
        m_changed.notify_all();
    }
    // Checksum side: the reader is to stop at its next block.
    void stop() {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
    }

  private:
    std::unique_ptr<unsigned char[]> m_storage;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    ssize_t m_lengths[k_ring_blocks] = {};
    std::size_t m_filled = 0;   // blocks handed to the checksum side
    std::size_t m_drained = 0;  // blocks the checksum side is done with
    bool m_stopped = false;
};

constexpr ssize_t k_read_failed = -1;
constexpr ssize_t k_read_cancelled = -2;

// Reads `fd` on a second thread while this one checksums. Both sides check the cancel flag
// before every block, so a cancel takes effect within one block's time.
std::expected<std::uint32_t, CrcStop> crc_overlapped(int fd, const std::atomic<bool>& cancel) {
    BlockRing ring;
    std::jthread reader;
    try {
        reader = std::jthread([&ring, &cancel, fd] {
            for (std::size_t index = 0;; ++index) {
                if (!ring.wait_free(index)) return;
                if (cancel.load(std::memory_order_seq_cst)) {
                    ring.filled(index, k_read_cancelled);
                    return;
                }
                ssize_t got = 0;
                do {
                    got = read(fd, ring.block(index), k_block_size);
                } while (got < 0 && errno == EINTR);
                ring.filled(index, got < 0 ? k_read_failed : got);
                if (got <= 0) return;
            }
        });
    } catch (const std::system_error&) {
        return crc_in_turns(fd, cancel);  // no thread to be had: read in turns
    }
    std::uint32_t crc = 0;
    for (std::size_t index = 0;; ++index) {
        const ssize_t got =
            cancel.load(std::memory_order_seq_cst) ? k_read_cancelled : ring.wait_filled(index);
        if (got <= 0) {
            ring.stop();
            if (got == 0) return crc;
            return std::unexpected(got == k_read_failed ? CrcStop::Unreadable : CrcStop::Cancelled);
        }
        crc = crc32_gzip_refl(crc, ring.block(index), static_cast<std::uint64_t>(got));
        ring.drained(index);
    }
}

}  // namespace

std::expected<std::uint32_t, CrcStop> crc_file(const std::string& path,
                                               const std::atomic<bool>& cancel) {
    // O_NONBLOCK: opening a pipe without a writer must not hang; it is refused below.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return std::unexpected(CrcStop::Unreadable);
    struct stat info {};
    if (fstat(file.get(), &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ||
        S_ISCHR(info.st_mode))
        return std::unexpected(CrcStop::Unreadable);
    if (fcntl(file.get(), F_SETFL, 0) != 0) return std::unexpected(CrcStop::Unreadable);
    posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (S_ISREG(info.st_mode) && info.st_size >= k_overlap_from_size)
        return crc_overlapped(file.get(), cancel);
    return crc_in_turns(file.get(), cancel);
}

std::expected<std::vector<CrcResult>, std::string> run_crc_job(
    const std::vector<std::string>& paths, std::size_t workers, const std::atomic<bool>& cancel,
    EventSink& events) {
    const FileWork<CrcResult> hash_one_file =
        [&cancel](const std::string& path, const std::string&) -> std::optional<CrcResult> {
        const auto crc = crc_file(path, cancel);
        if (!crc && crc.error() == CrcStop::Cancelled) return std::nullopt;
        return CrcResult{path, crc ? fmt::format("{:08X}", *crc) : k_unreadable};
    };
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
