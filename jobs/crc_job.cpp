#include "jobs/crc_job.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <isa-l/crc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/cancel_flags.hpp"
#include "jobs/job_runner.hpp"

namespace kvr {
namespace {

constexpr std::size_t k_block_size = 65536;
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
    }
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
