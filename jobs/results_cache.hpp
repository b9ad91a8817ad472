#pragma once
// Remembered analysis results: a SQLite file that maps a file's identity (path, size,
// modification and change time, device and inode) and the analyser's identity (program
// version, MediaInfo's path and version, quick or thorough) to the record it produced.
// Every failure of the cache only makes it forget: a corrupt or unopenable file is set aside
// and a new one started, a busy or unwritable one is skipped; a scan never fails because of
// it. Several processes may use one file at once (write-ahead log): a file another process is
// writing never holds a scan back (its entries are written with a later batch, or skipped).
// A record is trusted only for a file last written well before it was analysed (time stamps
// of FAT and some network mounts step by one or two seconds).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/media_record.hpp"

struct sqlite3;

namespace kvr {

// What identifies a file's contents without reading them.
struct FileIdentity {
    std::string path;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // When these facts were read (nanoseconds since the epoch), before the file was analysed.
    std::int64_t identified_ns = 0;
};

// The identity of `path` by stat (links followed) and the time it was taken; none when it cannot
// be read.
std::optional<FileIdentity> identify_file(const std::string& path);

// What produced a record: a record is reused only by the same analyser.
struct AnalyserIdentity {
    std::string program_version;
    std::string mediainfo_path;
    std::string mediainfo_version;
    bool thorough = false;

    // One text of all four parts, as stored.
    std::string key() const;
};

// Entries kept at most; beyond it the least recently seen go first.
inline constexpr std::size_t k_results_cache_limit = 200'000;

// The cache file in the per-user cache folder ($XDG_CACHE_HOME/app.kestrova.Kestrova/);
// empty when there is no such folder.
std::filesystem::path default_results_cache_file();

class ResultsCache {
  public:
    // Opens or creates the file (and its folder); a file that cannot be used is set aside
    // (renamed with a ".broken" suffix) and a new one created. None when even that fails, or
    // when the file is a symbolic link or another user's: then `refused` gets the reason.
    static std::unique_ptr<ResultsCache> open(const std::filesystem::path& file,
                                              std::size_t limit = k_results_cache_limit,
                                              std::string* refused = nullptr);
    ~ResultsCache();  // stores what is pending and trims to the limit
    ResultsCache(const ResultsCache&) = delete;
    ResultsCache& operator=(const ResultsCache&) = delete;

    // The record stored for exactly this file and analyser; any thread.
    std::optional<MediaRecord> find(const FileIdentity& file, const AnalyserIdentity& analyser);
    // Remembers a record (written in batches); any thread.
    void store(const FileIdentity& file, const AnalyserIdentity& analyser,
               const MediaRecord& record);
    // Writes what is pending and drops the least recently seen entries beyond the limit.
    void flush();
    // The number of entries stored.
    std::size_t size();

  private:
    ResultsCache(sqlite3* db, std::filesystem::path file, std::size_t limit);
    // The stored record's text when the entry matches the file and the analyser.
    std::optional<std::string> stored_record(const FileIdentity& file,
                                             const AnalyserIdentity& analyser);
    void write_pending();  // m_mutex held
    void recover();        // m_mutex held: sets the file aside and starts again

    struct Pending {
        FileIdentity file;
        std::string analyser;
        std::string record;  // empty: only seen again
    };
    std::mutex m_mutex;
    sqlite3* m_db;
    std::filesystem::path m_file;
    std::size_t m_limit;
    std::vector<Pending> m_pending;
    std::size_t m_next_write;  // the number of pending entries that makes the next batch
    std::int64_t m_seen;       // the stamp of this session's finds and stores
};

// Removes every remembered result; fails with a text when the cache cannot be emptied or is
// a symbolic link or another user's file.
std::expected<void, std::string> forget_results(const std::filesystem::path& file);

}  // namespace kvr
