#include "jobs/crc_job.hpp"

#include <fmt/format.h>
#include <isa-l/crc.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "jobs/job_runner.hpp"
#include "platform/file_facts.hpp"

namespace kvr {
namespace {

// Each reader reads and checksums in turns through its own 256 KiB block, which stays in the
// processor's cache while it is checksummed. A second thread reading ahead into a shared ring
// was measured and dropped: the blocks crossing between the cores' caches slowed the kernel's
// copy as much as the overlap gained. Two readers that each take every other block of a large
// file, checksum it on their own core and join their checksums at the end do gain: the
// kernel's copy out of the page cache, which is all of `cat`'s time, then runs on both cores.
constexpr std::size_t k_block_size = 256 * 1024;
// Below this a second thread costs more than it saves.
constexpr std::uint64_t k_two_readers_from = 8 << 20;
constexpr const char* k_unreadable = "--------";
constexpr JobEventNames k_crc_events{"crc:begin", "crc:current", "crc:progress", "crc:done"};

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

std::string crc_text(std::optional<std::uint32_t> crc) {
    return crc ? fmt::format("{:08X}", *crc) : std::string(k_unreadable);
}

std::optional<std::uint32_t> parse_crc_text(std::string_view text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, 16);
    if (text.size() != 8 || error != std::errc{} || at != end) return std::nullopt;
    return value;
}

Json to_json(const CrcResult& result) {
    Json j = Json::object();
    j["path"] = result.path;
    j["crc"] = crc_text(result.crc);
    j["size"] = result.size;
    j["mtime"] = result.crc ? platform::mtime_text(result.mtime_ns) : "";
    return j;
}

namespace {

// Reads the blocks `first`, `first + 2`, ... of a regular file of `size` bytes, each with its
// own buffer, and folds their checksums into one as if the blocks between them were zeros of
// the same length: `crc32_combine` then shifts and joins the two readers' sums at the end.
// A reader keeps within a few blocks of the other, so a disk sees one near-sequential stream.
class BlockReaders {
  public:
    BlockReaders(const platform::ReadOnlyFile& file, std::uint64_t size,
                 const std::stop_token& stop, std::atomic<std::uint64_t>* bytes_read)
        : m_file(file),
          m_size(size),
          m_blocks((size + k_block_size - 1) / k_block_size),
          m_stop(stop),
          m_bytes_read(bytes_read) {}

    // None when the second thread cannot be started (nothing has been read then).
    std::optional<std::expected<std::uint32_t, CrcStop>> run() {
        std::thread second;
        try {
            second = std::thread([this] { read_lane(1); });
        } catch (const std::system_error&) {
            return std::nullopt;
        }
        read_lane(0);
        second.join();
        for (const auto& lane : m_lanes)
            if (lane.stop) return std::unexpected(*lane.stop);
        // The lane holding the last block ends the file; the other's last block is followed
        // by it alone.
        const Lane& last = m_lanes[(m_blocks - 1) % 2];
        const Lane& other = m_lanes[m_blocks % 2];
        if (m_blocks < 2) return last.crc;
        return static_cast<std::uint32_t>(
            crc32_combine64(other.crc, last.crc, static_cast<z_off64_t>(length_of(m_blocks - 1))));
    }

  private:
    static constexpr std::uint64_t k_done = ~std::uint64_t{0};
    static constexpr std::uint64_t k_lead = 8;  // blocks one reader may run ahead

    struct Lane {
        std::atomic<std::uint64_t> next{0};  // the next block it reads; k_done when it stopped
        std::uint32_t crc = 0;
        std::optional<CrcStop> stop;
    };

    std::uint64_t length_of(std::uint64_t block) const {
        return std::min<std::uint64_t>(k_block_size, m_size - block * k_block_size);
    }

    void read_lane(unsigned index) {
        Lane& lane = m_lanes[index];
        Lane& other = m_lanes[1 - index];
        const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(k_block_size);
        const uLong skip_and_block = crc32_combine_gen64(2 * k_block_size);
        for (std::uint64_t block = index; block < m_blocks; block += 2) {
            lane.next.store(block, std::memory_order_release);
            lane.next.notify_one();
            for (std::uint64_t seen = other.next.load(std::memory_order_acquire);
                 seen != k_done && seen + k_lead < block;
                 seen = other.next.load(std::memory_order_acquire))
                other.next.wait(seen, std::memory_order_acquire);
            if (m_stop.stop_requested()) {
                lane.stop = CrcStop::Cancelled;
                break;
            }
            const std::uint64_t length = length_of(block);
            if (!read_block(buffer.get(), block * k_block_size, length)) {
                lane.stop = CrcStop::Unreadable;  // cut short: truncated while it was read
                break;
            }
            const std::uint32_t crc = crc32_gzip_refl(0, buffer.get(), length);
            if (block == index)
                lane.crc = crc;
            else if (length == k_block_size)
                lane.crc =
                    static_cast<std::uint32_t>(crc32_combine_op(lane.crc, crc, skip_and_block));
            else
                lane.crc = static_cast<std::uint32_t>(
                    crc32_combine64(lane.crc, crc, static_cast<z_off64_t>(k_block_size + length)));
            if (m_bytes_read) m_bytes_read->fetch_add(length);
            // The file position follows the reading, as with one reader, for whoever watches
            // it (`progress`, `pv -d`).
            if (index == 0) m_file.seek(block * k_block_size + length);
        }
        lane.next.store(k_done, std::memory_order_release);
        lane.next.notify_one();
    }

    bool read_block(unsigned char* buffer, std::uint64_t offset, std::uint64_t length) const {
        std::uint64_t done = 0;
        while (done < length) {
            const auto got = m_file.read_at(buffer + done, length - done, offset + done);
            if (!got || *got == 0) return false;
            done += *got;
        }
        return true;
    }

    const platform::ReadOnlyFile& m_file;
    std::uint64_t m_size;
    std::uint64_t m_blocks;
    const std::stop_token& m_stop;
    std::atomic<std::uint64_t>* m_bytes_read;
    std::array<Lane, 2> m_lanes;
};

// A file truncated, grown or rewritten while it was read has a CRC of neither content.
bool unchanged_since(const platform::ReadOnlyFile& file, const platform::FileFacts& before,
                     std::uint64_t read_total) {
    const auto after = file.facts();
    return after && after->size == before.size && after->mtime_ns == before.mtime_ns &&
           read_total == before.size;
}

// A file open for hashing with its facts at the start.
struct OpenedFile {
    platform::ReadOnlyFile file;
    platform::FileFacts facts;
};

std::expected<OpenedFile, CrcStop> open_for_hashing(const std::string& path) {
    auto file = platform::ReadOnlyFile::open(path);
    if (!file) return std::unexpected(CrcStop::Unreadable);
    const auto facts = file->facts();
    // Regular files only: a block device (a whole disk), a folder or anything else has no
    // content to compare, and a disk would be read to its end.
    if (!facts || !facts->regular) return std::unexpected(CrcStop::Unreadable);
    return OpenedFile{std::move(*file), *facts};
}

std::expected<std::uint32_t, CrcStop> crc_of(const OpenedFile& opened, const std::stop_token& stop,
                                             std::atomic<std::uint64_t>* bytes_read,
                                             CrcReaders readers) {
    const auto& file = opened.file;
    const auto& info = opened.facts;
    file.expect_sequential();
    const std::uint64_t size = info.size;
    if (readers == CrcReaders::Two && size > k_block_size) {
        // Without a second thread the file is read by one, below.
        if (const auto crc = BlockReaders(file, size, stop, bytes_read).run()) {
            if (!*crc) return *crc;
            // Nothing may follow the size read at the start.
            unsigned char more = 0;
            const auto beyond = file.read_at(&more, 1, size);
            if (!beyond || *beyond != 0 || !unchanged_since(file, info, size))
                return std::unexpected(CrcStop::Unreadable);
            return *crc;
        }
    }
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(k_block_size);
    std::uint32_t crc = 0;
    std::uint64_t read_total = 0;
    for (;;) {
        if (stop.stop_requested()) return std::unexpected(CrcStop::Cancelled);
        const auto got = file.read(buffer.get(), k_block_size);
        if (!got) return std::unexpected(CrcStop::Unreadable);  // EISDIR for a folder, EIO, ...
        if (*got == 0) {
            if (!unchanged_since(file, info, read_total))
                return std::unexpected(CrcStop::Unreadable);
            return crc;
        }
        read_total += *got;
        crc = crc32_gzip_refl(crc, buffer.get(), *got);
        if (bytes_read) bytes_read->fetch_add(*got);
    }
}

}  // namespace

std::expected<std::uint32_t, CrcStop> crc_file(const std::string& path, const std::stop_token& stop,
                                               std::atomic<std::uint64_t>* bytes_read,
                                               CrcReaders readers) {
    const auto opened = open_for_hashing(path);
    if (!opened) return std::unexpected(opened.error());
    return crc_of(*opened, stop, bytes_read, readers);
}

std::expected<std::vector<CrcResult>, std::string> run_crc_job(
    const std::vector<std::string>& paths, std::size_t workers, const std::stop_token& stop,
    EventSink& events, SlowFileNotice notice) {
    FilesInProgress in_progress;
    // A large file hashed while fewer files than half the cores are being hashed takes two
    // readers (the last big file of a job, or a job of one).
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::size_t> hashing{0};
    const FileWork<CrcResult> hash_one_file =
        [&stop, &in_progress, &hashing, cores](
            const std::string& path, const std::string& name) -> std::optional<CrcResult> {
        // Size and time are read from the open file before its content: a file written while
        // it is read then no longer matches them when it is checked before an action.
        const auto opened = open_for_hashing(path);
        if (!opened) return CrcResult{path, std::nullopt, 0, 0};
        const std::uint64_t size = opened->facts.size;
        const auto entry = in_progress.add(name, size);
        const std::size_t now_hashing = hashing.fetch_add(1) + 1;
        const auto readers = size >= k_two_readers_from && 2 * now_hashing <= cores
                                 ? CrcReaders::Two
                                 : CrcReaders::One;
        const auto crc = crc_of(*opened, stop, &entry->read, readers);
        hashing.fetch_sub(1);
        in_progress.remove(entry);
        if (!crc && crc.error() == CrcStop::Cancelled) return std::nullopt;
        if (!crc) return CrcResult{path, std::nullopt, 0, 0};
        return CrcResult{path, *crc, size, opened->facts.mtime_ns};
    };
    SlowFileWatcher watcher(in_progress, events, notice);
    return run_file_job(paths, workers, stop, events, k_crc_events, hash_one_file);
}

std::expected<std::vector<CrcResult>, std::string> compute_crcs(
    const std::vector<std::string>& paths, std::size_t workers, std::stop_token stop,
    EventSink& events) {
    return guard_job<std::vector<CrcResult>>(
        [&] { return run_crc_job(paths, workers, stop, events); }, "crc task failed: {}");
}

}  // namespace kvr
