/*
 * Checks a store of analysis records that outlives the process, first directly and then through
 * whole scans. A record goes in under a file identity and an analyser identity, may wait in memory
 * for a batch, and comes back from a lookup only while both identities still match. The direct
 * tests fix the matching, trust, trimming, locking and rebuild rules with made-up identities;
 * CountingScan then runs real files through run_scan_job and counts how many had to be analysed.
 * Since entries can wait, a test must flush or close the cache before it relies on what the file
 * holds.
 */
#include "jobs/results_cache.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <thread>

#include "jobs/scan_job.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_desktop.hpp"

namespace kvr {
namespace {

// The baseline for stores and lookups. Tests that need a different analyser change a copy, so a
// miss can be put down to the one part they altered.
const AnalyserIdentity k_analyser{"1.0.2", "/usr/bin/mediainfo", "MediaInfoLib - v23.04", false};

// Fills the record with values that are easy to lose on the way through storage: non-ASCII text
// with quotes, a frame count of zero, a second audio track with nothing set, and lists with more
// than one entry. Tests compare the JSON of what comes back with the JSON of a fresh call, so the
// result must depend on the path alone.
MediaRecord full_record(const std::string& path) {
    MediaRecord record;
    record.path = path;
    record.file_name = "a.mkv";
    record.file_type = "Matroska";
    record.size_bytes = 12345;
    record.modified = "2024-01-02 03:04:05";
    record.duration_ms = 60000;
    record.overall_bitrate = 5000000;
    record.comment = "Grüße \"quoted\"";
    VideoTrack video;
    video.codec = "HEVC";
    video.width = 3840;
    video.height = 2160;
    video.frame_count = 0;
    video.bit_depth = 10;
    video.hdr_format = "HDR10";
    record.video = video;
    AudioTrack audio;
    audio.codec = "AAC";
    audio.language = "de";
    audio.channels = 6;
    audio.sample_rate = 48000;
    record.audio = {audio, AudioTrack{}};
    record.subtitles.emplace_back().codec = "UTF-8";
    record.subtitles.back().language = "en";
    record.subtitles.back().title = "Forced";
    record.warnings = {"one", "two"};
    return record;
}

// A file last written an hour before it was identified.
FileIdentity identity_of(const std::string& path) {
    // The modification time is about 1,700,000,000.12 s and the moment of identification
    // 1,700,003,600 s, some 3,599.9 s later. That is far beyond the two-second margin, so records
    // stored under this identity are trusted unless a test changes the times.
    return FileIdentity{path,  12345,  1'700'000'000'123'456'789, 1'700'000'001'000'000'000,
                        64769, 424242, 1'700'003'600'000'000'000};
}

// Sets the modification time of a file, or of the files in a folder, a minute back: written
// well before any scan of them.
void written_long_ago(const std::filesystem::path& path) {
    // A minute exceeds the two-second margin the cache asks for. Without it, files a test has just
    // created would be analysed again on the next scan, and the counts would say nothing about
    // matching. Only the modification time goes back; the change time moves to now.
    const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
    if (std::filesystem::is_regular_file(path)) {
        std::filesystem::last_write_time(path, then);
        return;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        if (entry.is_regular_file()) std::filesystem::last_write_time(entry.path(), then);
}

// Stores one record, reopens the cache and looks it up, first with the same key and then with one
// part changed at a time. The first cache goes out of scope without a flush, so the hit also shows
// that closing it leaves the entry in the file.
TEST(ResultsCache, ReusesOnlyWhenEveryPartOfTheKeyMatches) {
    test::TempDir dir;
    const auto path = (dir / "media/a.mkv").string();
    const auto file = identity_of(path);
    {
        auto cache = ResultsCache::open(dir / "cache/results.sqlite");
        ASSERT_TRUE(cache);
        cache->store(file, k_analyser, full_record(path));
    }
    auto cache = ResultsCache::open(dir / "cache/results.sqlite");
    ASSERT_TRUE(cache);
    const auto hit = cache->find(file, k_analyser);
    ASSERT_TRUE(hit);
    EXPECT_EQ(to_json(*hit), to_json(full_record(path)));  // every member back as stored

    struct Case {
        const char* changed;
        std::function<void(FileIdentity&, AnalyserIdentity&)> change;
    } cases[] = {
        {"path", [](FileIdentity& f, AnalyserIdentity&) { f.path += "x"; }},
        {"size", [](FileIdentity& f, AnalyserIdentity&) { ++f.size; }},
        {"mtime", [](FileIdentity& f, AnalyserIdentity&) { ++f.mtime_ns; }},
        {"ctime", [](FileIdentity& f, AnalyserIdentity&) { ++f.ctime_ns; }},
        {"inode", [](FileIdentity& f, AnalyserIdentity&) { ++f.inode; }},
        {"device", [](FileIdentity& f, AnalyserIdentity&) { ++f.device; }},
        {"mode", [](FileIdentity&, AnalyserIdentity& a) { a.thorough = true; }},
        {"program version",
         [](FileIdentity&, AnalyserIdentity& a) { a.program_version = "1.0.3"; }},
        {"MediaInfo path",
         [](FileIdentity&, AnalyserIdentity& a) { a.mediainfo_path = "/opt/mediainfo"; }},
        {"MediaInfo version",
         [](FileIdentity&, AnalyserIdentity& a) { a.mediainfo_version = "MediaInfoLib - v24.01"; }},
        // Parts run together must not match another split of the same characters.
        {"split",
         [](FileIdentity&, AnalyserIdentity& a) {
             a.program_version = "1.0.2|/usr/bin";
             a.mediainfo_path = "/mediainfo";
         }},
    };
    // Each case starts from fresh copies of the stored key, so exactly one change is in play and a
    // hit names the part that the lookup ignored.
    for (const auto& c : cases) {
        FileIdentity f = file;
        AnalyserIdentity a = k_analyser;
        c.change(f, a);
        EXPECT_FALSE(cache->find(f, a)) << c.changed;
    }
    // A new analysis of a changed file replaces the old entry.
    FileIdentity grown = file;
    // Same path, one byte larger. The new entry takes the place of the old one instead of standing
    // beside it: the old identity misses afterwards and the size stays 1.
    ++grown.size;
    cache->store(grown, k_analyser, full_record(path));
    cache->flush();
    EXPECT_TRUE(cache->find(grown, k_analyser));
    EXPECT_FALSE(cache->find(file, k_analyser));
    EXPECT_EQ(cache->size(), 1u);
}

// With time stamps of one or two seconds (FAT, exFAT, some network mounts) a file written
// again just after its analysis can keep its time and size: only a file last written well
// before its analysis is trusted; the next analysis of the others is.
TEST(ResultsCache, TrustsARecordOnlyForAFileWrittenWellBeforeItsAnalysis) {
    test::TempDir dir;
    auto cache = ResultsCache::open(dir / "results.sqlite");
    ASSERT_TRUE(cache);
    constexpr std::int64_t k_second = 1'000'000'000;
    // The gap runs from the file's last write to its identification, so a negative gap is a
    // modification time that lies in the future when the file is analysed.
    struct Case {
        const char* written;
        std::int64_t before_analysis_ns;
        bool trusted;
    };
    // The margin is strict: 2,000,000,000 ns is refused and 2,000,000,001 ns is accepted. A change
    // from "more than" to "at least" two seconds would break the third case.
    for (const auto& c : std::vector<Case>{
             {"a minute before", 60 * k_second, true},
             {"just over two seconds before", 2 * k_second + 1, true},
             {"two seconds before", 2 * k_second, false},
             {"in the same second", k_second / 3, false},
             {"at the moment", 0, false},
             {"in the future", -5 * k_second, false},
         }) {
        const std::string path = std::string("/m/") + c.written;
        FileIdentity file = identity_of(path);
        // Only the identification time moves; the change time stays about 0.877 s after the
        // modification time. In the "just over two seconds" case the file is thus identified
        // 2.000000001 s after its modification time but about 1.123 s after its change time, and a
        // hit is expected, so the margin has to be measured from the modification time.
        file.identified_ns = file.mtime_ns + c.before_analysis_ns;
        cache->store(file, k_analyser, full_record(path));
        // A stored entry may still be waiting for its batch. Writing it out first means that a
        // miss below comes from the trust rule and not from an entry that has yet to reach the
        // file.
        cache->flush();
        FileIdentity next_scan = file;
        // A later scan sees the same file at a later moment. The identification time must
        // therefore stay out of the comparison of keys, or the trusted cases could never hit.
        next_scan.identified_ns += 60 * k_second;
        EXPECT_EQ(cache->find(next_scan, k_analyser).has_value(), c.trusted) << c.written;
        // The rest is for files refused because they were analysed too soon. For "two seconds
        // before", the second analysis comes 62 s after the write, which is past the margin, so
        // storing the record again makes it usable.
        if (c.trusted || c.before_analysis_ns < 0) continue;
        // Analysed again on that scan, well after the write: trusted from then on.
        cache->store(next_scan, k_analyser, full_record(path));
        cache->flush();
        EXPECT_TRUE(cache->find(next_scan, k_analyser)) << c.written;
    }
}

// Works on real files to show which parts of an identity the system moves for which kind of
// change. The cache relies on this: a change that left all parts alone would bring back an
// outdated record.
TEST(ResultsCache, RealChangesToAFileChangeItsIdentity) {
    test::TempDir dir;
    const auto path = dir.write("a.mkv", "0123456789");
    const auto before = identify_file(path);
    ASSERT_TRUE(before);
    const auto same = identify_file(path);
    EXPECT_EQ(same->mtime_ns, before->mtime_ns);
    EXPECT_EQ(same->ctime_ns, before->ctime_ns);

    // File systems stamp changes with a clock that advances in ticks of some milliseconds. Without
    // the pause, the chmod could fall into the same tick as the write and leave the change time
    // equal.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Permissions only: the change time moves, nothing else.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const auto chmodded = identify_file(path);
    EXPECT_NE(chmodded->ctime_ns, before->ctime_ns);
    EXPECT_EQ(chmodded->mtime_ns, before->mtime_ns);
    EXPECT_EQ(chmodded->size, before->size);

    // The modification time set back by hand (as a copy tool would) still shows in ctime.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    // UTIME_OMIT leaves the access time alone, and the second entry sets the modification time to
    // 1,000,000,000 s, which the identity reports in nanoseconds as 10^18.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(identify_file(path)->mtime_ns, 1'000'000'000ll * 1'000'000'000);

    // Same contents and times under a new inode.
    const auto copy = dir.write("b.mkv", "0123456789");
    // Both files exist up to this point, so their inode numbers must differ. The rename puts the
    // second inode under the first path, which a comparison of path and size alone would not
    // notice.
    std::filesystem::rename(copy, path);
    EXPECT_NE(identify_file(path)->inode, before->inode);
    // A file that cannot be found yields an empty result, so callers have to check it before they
    // read a member.
    EXPECT_FALSE(identify_file(dir / "missing.mkv"));
}

// Covers damage found on opening and damage that happens under an open cache. In both cases the
// remembered results are given up, and the same path must then accept and return new entries.
TEST(ResultsCache, ACorruptFileIsSetAsideAndRebuilt) {
    test::TempDir dir;
    const auto file = dir / "results.sqlite";
    // A run of 'x' has no SQLite header, so the file cannot be used as a database. Opening it
    // still succeeds: the old file is kept under the added suffix ".broken" and an empty one takes
    // its place.
    dir.write("results.sqlite", std::string(8192, 'x'));
    auto cache = ResultsCache::open(file);
    ASSERT_TRUE(cache);
    EXPECT_TRUE(std::filesystem::exists(dir / "results.sqlite.broken"));
    const auto id = identity_of("/m/a.mkv");
    cache->store(id, k_analyser, full_record("/m/a.mkv"));
    cache->flush();
    EXPECT_TRUE(cache->find(id, k_analyser));
    // Closes the first connection, so the second one below is the only one open when the file is
    // damaged.
    cache.reset();

    // Damaged while in use (another program wrote over it): forgotten, never a failure.
    auto again = ResultsCache::open(file);
    ASSERT_TRUE(again);
    {
        // "r+b" overwrites the existing file in place. The open connection therefore meets the
        // damage in the very file it holds; deleting and creating the file anew would leave it
        // with the intact old one.
        std::FILE* out = std::fopen(file.c_str(), "r+b");
        ASSERT_NE(out, nullptr);
        const std::string junk(65536, '\x5a');
        std::fwrite(junk.data(), 1, junk.size(), out);
        std::fclose(out);
    }
    // The lookup reports a plain miss. The store and flush that follow use the same cache object,
    // so it has to recover by itself, without being opened again by its owner.
    EXPECT_FALSE(again->find(id, k_analyser));
    again->store(id, k_analyser, full_record("/m/a.mkv"));
    again->flush();
    EXPECT_TRUE(again->find(id, k_analyser));
}

// The limit of three is reached with /a, /b and /c. Looking up /a renews it, and /d and /e then
// bring the total to five, so two have to go: /b and /c, which were not seen since the first
// opening.
TEST(ResultsCache, KeepsTheMostRecentlySeenWithinItsLimit) {
    test::TempDir dir;
    const auto file = dir / "results.sqlite";
    {
        auto cache = ResultsCache::open(file, 3);
        for (const char* name : {"/a", "/b", "/c"})
            cache->store(identity_of(name), k_analyser, full_record(name));
    }
    // Keeps the times at which entries were last seen apart. If both openings fell into the same
    // moment, /a would be no newer than /b and /c, and which of them is dropped would be left to
    // chance.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        auto cache = ResultsCache::open(file, 3);
        EXPECT_TRUE(cache->find(identity_of("/a"), k_analyser));  // seen again
        for (const char* name : {"/d", "/e"})
            cache->store(identity_of(name), k_analyser, full_record(name));
    }
    auto cache = ResultsCache::open(file, 3);
    EXPECT_EQ(cache->size(), 3u);
    for (const char* kept : {"/a", "/d", "/e"})
        EXPECT_TRUE(cache->find(identity_of(kept), k_analyser)) << kept;
    for (const char* gone : {"/b", "/c"})
        EXPECT_FALSE(cache->find(identity_of(gone), k_analyser)) << gone;
}

// A child and its parent each write 2,000 entries to one file at the same time. None may be lost
// to the other's locks, which the exact total of 4,000 proves.
TEST(ResultsCache, TwoProcessesWriteAtOnce) {
    test::TempDir dir;
    const auto file = dir / "results.sqlite";
    ResultsCache::open(file).reset();  // created before the two start
    constexpr int k_each = 2000;
    // Opens its own cache, so each process gets its connection after the fork; an SQLite
    // connection must not be carried across one. The prefix keeps the paths of the two apart, as
    // equal paths would replace each other and lower the total. The cache closes on return, which
    // writes the entries still waiting.
    const auto fill = [&](const std::string& prefix) {
        auto cache = ResultsCache::open(file);
        if (!cache) return false;
        for (int i = 0; i < k_each; ++i) {
            const auto path = prefix + std::to_string(i);
            cache->store(identity_of(path), k_analyser, full_record(path));
            // Mixes lookups into the writes, so that reading is also tried while the other process
            // may be writing. The result does not matter here.
            if (i % 100 == 0) cache->find(identity_of(prefix + "0"), k_analyser);
        }
        return true;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child at once. A normal return would let it run on through the remaining
    // tests and destroy its copy of the temporary folder object while the parent still uses the
    // folder.
    if (child == 0) _exit(fill("/child/") ? 0 : 1);
    EXPECT_TRUE(fill("/parent/"));
    int status = 0;
    // The total is only final once the child has ended and its cache has closed, so the wait has
    // to come before the file is opened for counting.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto cache = ResultsCache::open(file);
    EXPECT_EQ(cache->size(), 2u * k_each);
    EXPECT_TRUE(cache->find(identity_of("/child/1999"), k_analyser));
    EXPECT_TRUE(cache->find(identity_of("/parent/1999"), k_analyser));
}

// Another process holds the file's write lock (a scan of its own, a backup copying it): the
// entries wait for a later batch instead of the workers waiting for the lock, and are all
// written once it is free; past a limit the oldest are not remembered.
TEST(ResultsCache, AFileAnotherConnectionWritesKeepsTheEntriesForLater) {
    test::TempDir dir;
    const auto file = dir / "results.sqlite";
    auto cache = ResultsCache::open(file);
    ASSERT_TRUE(cache);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock straight away, without a change to the data. A
    // plain BEGIN would take no lock until the first statement, and the cache could go on writing.
    const auto lock = [other] {
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    const auto unlock = [other] {
        ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    const auto path = [](int i) { return fmt::format("/m/{}", i); };

    lock();
    for (int i = 0; i < 300; ++i)
        cache->store(identity_of(path(i)), k_analyser, full_record(path(i)));
    EXPECT_EQ(cache->size(), 0u);  // a batch was due: still waiting
    unlock();
    // With the lock gone, one flush must write all 300 waiting entries, not just a single batch of
    // them.
    cache->flush();
    EXPECT_EQ(cache->size(), 300u);

    lock();
    constexpr int k_many = 6000;
    // Another 5,700 entries, numbers 300 to 5999, are stored while the file is locked, which is
    // more than the cache is willing to keep waiting.
    for (int i = 300; i < k_many; ++i)
        cache->store(identity_of(path(i)), k_analyser, full_record(path(i)));
    unlock();
    cache->flush();
    // Had nothing been dropped, the total would be exactly 6,000, so the upper bound proves that
    // the waiting list is limited. The lower bound asks that more than 1,000 of the waiting
    // entries survive on top of the 300 already written. The two lookups show which end is
    // dropped: the newest, 5999, is there, and the oldest waiting one, 300, is not.
    EXPECT_GT(cache->size(), 300u + 1000u);
    EXPECT_LT(cache->size(), static_cast<std::size_t>(k_many));
    EXPECT_TRUE(cache->find(identity_of(path(k_many - 1)), k_analyser));
    EXPECT_FALSE(cache->find(identity_of(path(300)), k_analyser));
    sqlite3_close(other);
}

TEST(ResultsCache, ForgetEmptiesIt) {
    test::TempDir dir;
    const auto file = dir / "results.sqlite";
    EXPECT_TRUE(forget_results(file));  // nothing there yet: nothing to do
    EXPECT_FALSE(std::filesystem::exists(file));
    // The temporary cache is destroyed at the end of the statement, which writes its entry. The
    // next line opens the file anew and counts 1, so the later count of 0 is the work of
    // forget_results.
    ResultsCache::open(file)->store(identity_of("/a"), k_analyser, full_record("/a"));
    ASSERT_EQ(ResultsCache::open(file)->size(), 1u);
    EXPECT_TRUE(forget_results(file));
    EXPECT_EQ(ResultsCache::open(file)->size(), 0u);
    // Forgetting must also work when the file is no database, since nothing in it needs to be
    // read.
    dir.write("results.sqlite", "not a database at all");
    EXPECT_TRUE(forget_results(file));
}

// A scan through the cache: the analyser counts its calls.
struct CountingScan {
    test::TempDir& dir;
    // Atomic because the two workers of a scan can call the analyser at the same time.
    std::atomic<int> analysed{0};
    bool remember = true;
    AnalyserIdentity analyser = k_analyser;
    std::FILE* diagnostics = stderr;

    // Builds the setup anew from the current members, so a test changes the next scan by assigning
    // to them. What one run hands to the next is in the cache file alone.
    std::vector<MediaRecord> run() {
        ScanSetup setup;
        setup.paths = {dir / "m"};
        setup.workers = 2;
        setup.remember = remember;
        setup.cache_file = dir / "cache/results.sqlite";
        setup.analyser_identity = analyser;
        setup.diagnostics = diagnostics;
        setup.analyse = [this](const std::string& path) -> std::expected<MediaRecord, std::string> {
            ++analysed;
            // A failure is not remembered, so this file is analysed again on each scan. That is
            // why a scan with nothing changed still counts 1.
            if (path.ends_with("bad.mkv")) return std::unexpected("MediaInfo failed");
            auto record = full_record(path);
            record.file_name = display_name(path);
            return record;
        };
        test::RecordingSink sink;
        std::stop_source stop;
        auto records = run_scan_job(setup, stop.get_token(), sink);
        EXPECT_TRUE(records);
        EXPECT_EQ(sink.named("scan:done").size(), 1u);
        return records ? *records : std::vector<MediaRecord>{};
    }
    // Applies a change, then scans and returns the number of analyses. The counter is cleared
    // right before the scan, so earlier runs do not add to it. Five records are expected whichever
    // way they were obtained, from the cache or by analysis.
    int analysed_by(const std::function<void()>& step) {
        step();
        analysed = 0;
        const auto records = run();
        EXPECT_EQ(records.size(), 5u);
        return analysed;
    }
};

// The cache file's place holds a link (it would write into whatever it points at) or another
// user's file: nothing of it is read or written, the reason is given, and a scan goes on
// without it.
TEST(ResultsCache, RefusesASymbolicLinkOrAnotherUsersFile) {
    test::TempDir dir;
    const auto other = dir / "other.sqlite";
    // Gives the link a valid database with one entry to point at. Without the check for links it
    // would open normally, so the refusal cannot be blamed on its contents, and the saved bytes
    // reveal any write through the link.
    ResultsCache::open(other)->store(identity_of("/a"), k_analyser, full_record("/a"));
    const auto before = test::read_bytes(other);
    const auto file = dir / "cache/results.sqlite";
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::create_symlink(other, file);
    std::string refused;
    EXPECT_FALSE(ResultsCache::open(file, k_results_cache_limit, &refused));
    EXPECT_EQ(refused, fmt::format("The remembered results are not used: {} is a symbolic link.",
                                   file.string()));
    EXPECT_FALSE(forget_results(file));
    EXPECT_EQ(test::read_bytes(other), before);

    // Through a scan: every file analysed each time, the reason on the diagnostics stream.
    for (const char* name : {"a", "b", "c", "d", "bad"}) dir.write(fmt::format("m/{}.mkv", name));
    // Makes the files old enough to be remembered. Otherwise the second scan would analyse all
    // five even with a working cache, and the count would prove nothing about the refusal.
    written_long_ago(dir / "m");
    CountingScan scan{dir};
    std::FILE* notes = std::tmpfile();
    ASSERT_NE(notes, nullptr);
    scan.diagnostics = notes;
    EXPECT_EQ(scan.analysed_by([] {}), 5);
    EXPECT_EQ(scan.analysed_by([] {}), 5);
    std::rewind(notes);
    std::string written(4096, '\0');
    // Reads at most 4096 bytes and cuts the string to what was really there, so no filler zeros
    // remain in the text that is searched.
    written.resize(std::fread(written.data(), 1, written.size(), notes));
    std::fclose(notes);
    EXPECT_THAT(written, ::testing::HasSubstr("is a symbolic link."));
    EXPECT_EQ(test::read_bytes(other), before);

    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    // Removes the link itself, not its target. The copy then becomes a regular file with valid
    // contents, so its owner is the one remaining reason to refuse it.
    std::filesystem::remove(file);
    std::filesystem::copy_file(other, file);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(ResultsCache::open(file, k_results_cache_limit, &refused));
    EXPECT_EQ(refused,
              fmt::format("The remembered results are not used: {} belongs to another user.",
                          file.string()));
    EXPECT_FALSE(forget_results(file));
    EXPECT_EQ(test::read_bytes(file), before);
}

TEST(ScanWithResultsCache, AnalysesOnlyWhatChanged) {
    test::TempDir dir;
    for (const char* name : {"a", "b", "c", "d", "bad"}) dir.write(fmt::format("m/{}.mkv", name));
    written_long_ago(dir / "m");
    CountingScan scan{dir};
    const auto first = scan.run();
    EXPECT_EQ(scan.analysed, 5);
    EXPECT_EQ(scan.analysed_by([] {}), 1);  // only the failure again
    const auto again = scan.run();
    ASSERT_EQ(again.size(), first.size());
    // Cached records must also keep their place: the repeated scan returns them in the same order
    // as the first, the failed one included.
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(to_json(again[i]), to_json(first[i]));

    // Two analyses: the changed a.mkv and the failing file. Setting the new contents' time back
    // matters for the next step, where a.mkv has to come from the cache; otherwise that count
    // would be 3.
    EXPECT_EQ(scan.analysed_by([&] {
        dir.write("m/a.mkv", "longer");
        written_long_ago(dir / "m/a.mkv");
    }),
              2);
    // Changing the permissions moves the change time only, which is enough to analyse b.mkv again,
    // along with the failing file.
    EXPECT_EQ(scan.analysed_by([&] { chmod((dir / "m/b.mkv").c_str(), 0600); }), 2);
    // The mode is part of the key, so no earlier record fits and all five are analysed. Their new
    // records serve the next scan, which is back to 1.
    EXPECT_EQ(scan.analysed_by([&] { scan.analyser.thorough = true; }), 5);
    EXPECT_EQ(scan.analysed_by([] {}), 1);
    // With remembering off, the filled cache is left unused, so both this scan and the next
    // analyse all five files.
    EXPECT_EQ(scan.analysed_by([&] { scan.remember = false; }), 5);
    EXPECT_EQ(scan.analysed_by([] {}), 5);
}

TEST(ScanWithResultsCache, AnUnusableCacheNeverFailsTheScan) {
    test::TempDir dir;
    for (const char* name : {"a", "b", "c", "d", "bad"}) dir.write(fmt::format("m/{}.mkv", name));
    written_long_ago(dir / "m");
    dir.write("cache/results.sqlite", std::string(5000, '\x01'));
    CountingScan scan{dir};
    EXPECT_EQ(scan.analysed_by([] {}), 5);
    EXPECT_EQ(scan.analysed_by([] {}), 1);  // rebuilt and used
    // The cache's place is taken by a folder that cannot be moved away.
    std::filesystem::remove_all(dir / "cache");
    // A regular file named "cache" stands where the parent folder belongs, so the results file
    // cannot be created below it. Both scans must finish without a cache and analyse everything.
    dir.write("cache", "a file where the folder should be");
    EXPECT_EQ(scan.analysed_by([] {}), 5);
    EXPECT_EQ(scan.analysed_by([] {}), 5);
}

}  // namespace
}  // namespace kvr
