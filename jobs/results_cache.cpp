#include "jobs/results_cache.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <chrono>
#include <system_error>

#include "core/version.hpp"
#include "platform/file_facts.hpp"
#include "platform/paths.hpp"

namespace kvr {
namespace {

// Bump when the table or the stored record's form changes: an older file is then emptied.
// 2: records gained declared rates and the MP4 brand; 3: the file's title apart from its comment;
// 4: when each file was analysed; profile, chroma, scan type, colour and standard of every video
// track, audio bit depth, layout, titles and flags, subtitle names and flags, chapters, timecode
// and cover art.
constexpr int k_schema_version = 4;
constexpr std::size_t k_batch = 256;

// Waiting for another process's lock: opening (once per scan) may wait a little; the workers'
// batches never wait (a busy file keeps them for later), the last write of a scan briefly.
constexpr int k_open_wait_ms = 200;
constexpr int k_flush_wait_ms = 200;
// Forgetting is the user's own request: it may wait as long as a scan's batch takes.
constexpr int k_forget_wait_ms = 3000;
// Entries kept for a later batch while the file stays busy; beyond it the oldest go unremembered.
constexpr std::size_t k_pending_limit = 16 * k_batch;

// The coarsest modification times in use: FAT's two seconds (exFAT, SMB and some network mounts
// round to one or two). A file whose time is this close to the moment it was identified may be
// written again within the same stamp: its record is not trusted next time.
constexpr std::int64_t k_stamp_resolution_ns = 2'000'000'000;

constexpr const char* k_schema = R"sql(
CREATE TABLE IF NOT EXISTS results (
    path BLOB PRIMARY KEY,
    size INTEGER NOT NULL,
    mtime INTEGER NOT NULL,
    ctime INTEGER NOT NULL,
    device INTEGER NOT NULL,
    inode INTEGER NOT NULL,
    analysed INTEGER NOT NULL,
    analyser TEXT NOT NULL,
    record TEXT NOT NULL,
    seen INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS results_seen ON results(seen);
)sql";

// One prepared statement, finalised on every path out.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }

  private:
    sqlite3_stmt* m_stmt = nullptr;
};

bool execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// True when the file itself is unusable (as opposed to busy for a while).
bool is_broken(int code) {
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_PERM:
        case SQLITE_SCHEMA:
            return true;
        default:
            return false;
    }
}

std::int64_t as_stored(std::uint64_t value) { return static_cast<std::int64_t>(value); }

void bind_text(sqlite3_stmt* stmt, int index, const std::string& text, bool blob) {
    if (blob)
        sqlite3_bind_blob(stmt, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    else
        sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
}

// Why `file` must not be used: a symbolic link (it would write into whatever it points at) or
// a file of another user. None when it is the user's own file or not there yet.
std::optional<std::string> refusal(const std::filesystem::path& file) {
    switch (platform::entry_owner(file.string())) {
        case platform::EntryOwner::Link:
            return fmt::format("The remembered results are not used: {} is a symbolic link.",
                               file.string());
        case platform::EntryOwner::OtherUser:
            return fmt::format("The remembered results are not used: {} belongs to another user.",
                               file.string());
        case platform::EntryOwner::Missing:
        case platform::EntryOwner::Own:
            break;
    }
    return std::nullopt;
}

// A usable connection to `file`, schema in place; the SQLite code of the failure otherwise.
std::expected<sqlite3*, int> connect(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    // No following a link put in place after the check.
    int code = sqlite3_open_v2(
        file.c_str(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
        nullptr);
    const auto fail = [&](int failure) -> std::expected<sqlite3*, int> {
        sqlite3_close_v2(db);
        return std::unexpected(failure == SQLITE_OK ? SQLITE_ERROR : failure);
    };
    if (code != SQLITE_OK) return fail(code);
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, k_open_wait_ms);
    // Reading the header here finds a file that is not a database at once.
    if (!execute(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"))
        return fail(sqlite3_errcode(db));
    int version = 0;
    {
        Statement read(db, "PRAGMA user_version");
        if (!read || sqlite3_step(read.get()) != SQLITE_ROW) return fail(sqlite3_errcode(db));
        version = sqlite3_column_int(read.get(), 0);
    }
    if (version != k_schema_version) {
        const std::string reset = fmt::format(
            "BEGIN IMMEDIATE; DROP TABLE IF EXISTS results; {} PRAGMA user_version={}; "
            "COMMIT;",
            k_schema, k_schema_version);
        if (!execute(db, reset.c_str())) {
            code = sqlite3_errcode(db);
            execute(db, "ROLLBACK");
            return fail(code);
        }
    }
    {
        Statement check(db, "SELECT count(*) FROM results");
        if (!check || sqlite3_step(check.get()) != SQLITE_ROW) return fail(sqlite3_errcode(db));
    }
    sqlite3_busy_timeout(db, 0);
    return db;
}

// Moves an unusable file (and its log) out of the way; true when nothing is left in its place.
bool set_aside(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path broken = file;
    broken += ".broken";
    std::filesystem::rename(file, broken, error);
    if (error && std::filesystem::exists(file)) return false;
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path part = file;
        part += suffix;
        std::filesystem::remove(part, error);
    }
    return true;
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::optional<FileIdentity> identify_file(const std::string& path) {
    // The clock first: whatever is written after it gets this time or a later one.
    const std::int64_t now = now_ns();
    const auto facts = platform::file_facts(path);
    if (!facts) return std::nullopt;
    return FileIdentity{path,         facts->size, facts->mtime_ns, facts->ctime_ns, facts->device,
                        facts->inode, now};
}

std::string AnalyserIdentity::key() const {
    // Lengths first, so no choice of texts can make two identities look alike.
    return fmt::format("{}:{}|{}:{}|{}:{}|{}", program_version.size(), program_version,
                       mediainfo_path.size(), mediainfo_path, mediainfo_version.size(),
                       mediainfo_version, thorough ? "thorough" : "quick");
}

std::filesystem::path default_results_cache_file() {
    const auto dir = platform::user_cache_dir();
    if (dir.empty()) return {};
    return dir / std::string(k_app_id) / "results.sqlite";
}

std::unique_ptr<ResultsCache> ResultsCache::open(const std::filesystem::path& file,
                                                 std::size_t limit, std::string* refused) {
    if (file.empty()) return nullptr;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (auto why = refusal(file)) {
        if (refused != nullptr) *refused = std::move(*why);
        return nullptr;
    }
    auto db = connect(file);
    if (!db && is_broken(db.error()) && set_aside(file)) db = connect(file);
    if (!db) return nullptr;
    return std::unique_ptr<ResultsCache>(new ResultsCache(*db, file, limit));
}

ResultsCache::ResultsCache(sqlite3* db, std::filesystem::path file, std::size_t limit)
    : m_db(db), m_file(std::move(file)), m_limit(limit), m_next_write(k_batch), m_seen(now_ms()) {}

ResultsCache::~ResultsCache() {
    flush();
    sqlite3_close_v2(m_db);
}

std::optional<MediaRecord> ResultsCache::find(const FileIdentity& file,
                                              const AnalyserIdentity& analyser) {
    // Only the look-up holds the lock: the workers read their records back side by side.
    const auto stored = stored_record(file, analyser);
    if (!stored) return std::nullopt;
    const Json value = Json::parse(*stored, nullptr, false);
    auto record = value.is_discarded() ? std::nullopt : record_from_json(value);
    if (!record || record->path != file.path) return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (m_db == nullptr) return record;
    m_pending.push_back({file, {}, {}});
    if (m_pending.size() >= m_next_write) write_pending();
    return record;
}

std::optional<std::string> ResultsCache::stored_record(const FileIdentity& file,
                                                       const AnalyserIdentity& analyser) {
    std::lock_guard lock(m_mutex);
    if (m_db == nullptr) return std::nullopt;
    Statement select(m_db,
                     "SELECT size, mtime, ctime, device, inode, analyser, record, analysed FROM "
                     "results WHERE path = ?1");
    if (!select) return std::nullopt;
    bind_text(select.get(), 1, file.path, true);
    const int code = sqlite3_step(select.get());
    if (code != SQLITE_ROW) {
        if (code != SQLITE_DONE && is_broken(code)) recover();
        return std::nullopt;
    }
    sqlite3_stmt* row = select.get();
    const auto text = [row](int column) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
        return std::string(bytes ? bytes : "",
                           static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
    };
    if (sqlite3_column_int64(row, 0) != as_stored(file.size) ||
        sqlite3_column_int64(row, 1) != file.mtime_ns ||
        sqlite3_column_int64(row, 2) != file.ctime_ns ||
        sqlite3_column_int64(row, 3) != as_stored(file.device) ||
        sqlite3_column_int64(row, 4) != as_stored(file.inode) || text(5) != analyser.key())
        return std::nullopt;
    // Written within its time stamp's resolution of the analysis: a later write in the same
    // stamp would look unchanged, so the file is analysed again (and then trusted).
    if (file.mtime_ns >= sqlite3_column_int64(row, 7) - k_stamp_resolution_ns) return std::nullopt;
    return text(6);
}

void ResultsCache::store(const FileIdentity& file, const AnalyserIdentity& analyser,
                         const MediaRecord& record) {
    std::string text;
    try {
        text = to_json(record).dump();
    } catch (const std::exception&) {
        return;  // a text that is not UTF-8 could not be given back unchanged: not kept
    }
    std::lock_guard lock(m_mutex);
    if (m_db == nullptr) return;
    m_pending.push_back({file, analyser.key(), std::move(text)});
    if (m_pending.size() >= m_next_write) write_pending();
}

void ResultsCache::flush() {
    std::lock_guard lock(m_mutex);
    if (m_db == nullptr) return;
    // The last batch may wait a moment for another process's write; the trim never does.
    sqlite3_busy_timeout(m_db, k_flush_wait_ms);
    write_pending();
    if (m_db == nullptr) return;
    sqlite3_busy_timeout(m_db, 0);
    Statement trim(m_db,
                   "DELETE FROM results WHERE path IN (SELECT path FROM results ORDER BY seen "
                   "DESC LIMIT -1 OFFSET ?1)");
    if (!trim) return;
    sqlite3_bind_int64(trim.get(), 1, static_cast<std::int64_t>(m_limit));
    if (const int code = sqlite3_step(trim.get()); code != SQLITE_DONE && is_broken(code))
        recover();
}

std::size_t ResultsCache::size() {
    std::lock_guard lock(m_mutex);
    if (m_db == nullptr) return 0;
    Statement count(m_db, "SELECT count(*) FROM results");
    if (!count || sqlite3_step(count.get()) != SQLITE_ROW) return 0;
    return static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0));
}

void ResultsCache::write_pending() {
    if (m_pending.empty()) return;
    if (!execute(m_db, "BEGIN IMMEDIATE")) {
        if (is_broken(sqlite3_errcode(m_db))) {
            recover();
            return;
        }
        // Another process writes: the entries wait for the next batch, the workers do not.
        // Past the limit the oldest are not remembered (those files are analysed next time).
        if (m_pending.size() > k_pending_limit)
            m_pending.erase(m_pending.begin(),
                            m_pending.begin() +
                                static_cast<std::ptrdiff_t>(m_pending.size() - k_pending_limit));
        m_next_write = m_pending.size() + k_batch;  // tried again a batch later
        return;
    }
    m_next_write = k_batch;
    std::vector<Pending> batch;
    batch.swap(m_pending);  // on failure the batch is dropped: the files are analysed again
    Statement insert(m_db,
                     "INSERT OR REPLACE INTO results (path, size, mtime, ctime, device, inode, "
                     "analyser, record, seen, analysed) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                     "?9, ?10)");
    Statement touch(m_db, "UPDATE results SET seen = ?2 WHERE path = ?1");
    int failure = (!insert || !touch) ? sqlite3_errcode(m_db) : SQLITE_OK;
    for (const auto& item : batch) {
        if (failure != SQLITE_OK) break;
        sqlite3_stmt* stmt = item.record.empty() ? touch.get() : insert.get();
        sqlite3_reset(stmt);
        bind_text(stmt, 1, item.file.path, true);
        if (item.record.empty()) {
            sqlite3_bind_int64(stmt, 2, m_seen);
        } else {
            sqlite3_bind_int64(stmt, 2, as_stored(item.file.size));
            sqlite3_bind_int64(stmt, 3, item.file.mtime_ns);
            sqlite3_bind_int64(stmt, 4, item.file.ctime_ns);
            sqlite3_bind_int64(stmt, 5, as_stored(item.file.device));
            sqlite3_bind_int64(stmt, 6, as_stored(item.file.inode));
            bind_text(stmt, 7, item.analyser, false);
            bind_text(stmt, 8, item.record, false);
            sqlite3_bind_int64(stmt, 9, m_seen);
            sqlite3_bind_int64(stmt, 10, item.file.identified_ns);
        }
        if (const int code = sqlite3_step(stmt); code != SQLITE_DONE) failure = code;
    }
    if (failure == SQLITE_OK && execute(m_db, "COMMIT")) return;
    if (failure == SQLITE_OK) failure = sqlite3_errcode(m_db);
    execute(m_db, "ROLLBACK");
    if (is_broken(failure)) recover();
}

void ResultsCache::recover() {
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_pending.clear();
    if (!set_aside(m_file)) return;
    if (auto db = connect(m_file)) m_db = *db;
}

std::expected<void, std::string> forget_results(const std::filesystem::path& file) {
    std::error_code error;
    if (file.empty()) return {};
    if (auto why = refusal(file)) return std::unexpected(std::move(*why));
    if (!std::filesystem::exists(file, error)) return {};
    auto db = connect(file);
    if (!db) {
        // An unusable file holds nothing worth keeping: set it aside like a scan would.
        if (set_aside(file)) return {};
        return std::unexpected(
            fmt::format("Could not forget the remembered results: {}", sqlite3_errstr(db.error())));
    }
    sqlite3_busy_timeout(*db, k_forget_wait_ms);
    const bool emptied = execute(*db, "DELETE FROM results");
    const std::string failure = emptied ? "" : sqlite3_errmsg(*db);
    sqlite3_close_v2(*db);
    if (emptied) return {};
    return std::unexpected(fmt::format("Could not forget the remembered results: {}", failure));
}

}  // namespace kvr
