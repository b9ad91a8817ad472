#include "jobs/results_cache.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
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

namespace kvr {
namespace {

const AnalyserIdentity k_analyser{"1.0.2", "/usr/bin/mediainfo", "MediaInfoLib - v23.04", false};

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

FileIdentity identity_of(const std::string& path) {
    return FileIdentity{path,  12345, 1'700'000'000'123'456'789, 1'700'000'001'000'000'000,
                        64769, 424242};
}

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
    for (const auto& c : cases) {
        FileIdentity f = file;
        AnalyserIdentity a = k_analyser;
        c.change(f, a);
        EXPECT_FALSE(cache->find(f, a)) << c.changed;
    }
    // A new analysis of a changed file replaces the old entry.
    FileIdentity grown = file;
    ++grown.size;
    cache->store(grown, k_analyser, full_record(path));
    cache->flush();
    EXPECT_TRUE(cache->find(grown, k_analyser));
    EXPECT_FALSE(cache->find(file, k_analyser));
    EXPECT_EQ(cache->size(), 1u);
}

TEST(ResultsCache, RealChangesToAFileChangeItsIdentity) {
    test::TempDir dir;
    const auto path = dir.write("a.mkv", "0123456789");
    const auto before = identify_file(path);
    ASSERT_TRUE(before);
    const auto same = identify_file(path);
    EXPECT_EQ(same->mtime_ns, before->mtime_ns);
    EXPECT_EQ(same->ctime_ns, before->ctime_ns);

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Permissions only: the change time moves, nothing else.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const auto chmodded = identify_file(path);
    EXPECT_NE(chmodded->ctime_ns, before->ctime_ns);
    EXPECT_EQ(chmodded->mtime_ns, before->mtime_ns);
    EXPECT_EQ(chmodded->size, before->size);

    // The modification time set back by hand (as a copy tool would) still shows in ctime.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(identify_file(path)->mtime_ns, 1'000'000'000ll * 1'000'000'000);

    // Same contents and times under a new inode.
    const auto copy = dir.write("b.mkv", "0123456789");
    std::filesystem::rename(copy, path);
    EXPECT_NE(identify_file(path)->inode, before->inode);
    EXPECT_FALSE(identify_file(dir / "missing.mkv"));
}

TEST(ResultsCache, ACorruptFileIsSetAsideAndRebuilt) {
    test::TempDir dir;
    const auto file = dir / "results.sqlite";
    dir.write("results.sqlite", std::string(8192, 'x'));
    auto cache = ResultsCache::open(file);
    ASSERT_TRUE(cache);
    EXPECT_TRUE(std::filesystem::exists(dir / "results.sqlite.broken"));
    const auto id = identity_of("/m/a.mkv");
    cache->store(id, k_analyser, full_record("/m/a.mkv"));
    cache->flush();
    EXPECT_TRUE(cache->find(id, k_analyser));
    cache.reset();

    // Damaged while in use (another program wrote over it): forgotten, never a failure.
    auto again = ResultsCache::open(file);
    ASSERT_TRUE(again);
    {
        std::FILE* out = std::fopen(file.c_str(), "r+b");
        ASSERT_NE(out, nullptr);
        const std::string junk(65536, '\x5a');
        std::fwrite(junk.data(), 1, junk.size(), out);
        std::fclose(out);
    }
    EXPECT_FALSE(again->find(id, k_analyser));
    again->store(id, k_analyser, full_record("/m/a.mkv"));
    again->flush();
    EXPECT_TRUE(again->find(id, k_analyser));
}

TEST(ResultsCache, KeepsTheMostRecentlySeenWithinItsLimit) {
    test::TempDir dir;
    const auto file = dir / "results.sqlite";
    {
        auto cache = ResultsCache::open(file, 3);
        for (const char* name : {"/a", "/b", "/c"})
            cache->store(identity_of(name), k_analyser, full_record(name));
    }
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

TEST(ResultsCache, TwoProcessesWriteAtOnce) {
    test::TempDir dir;
    const auto file = dir / "results.sqlite";
    ResultsCache::open(file).reset();  // created before the two start
    constexpr int k_each = 2000;
    const auto fill = [&](const std::string& prefix) {
        auto cache = ResultsCache::open(file);
        if (!cache) return false;
        for (int i = 0; i < k_each; ++i) {
            const auto path = prefix + std::to_string(i);
            cache->store(identity_of(path), k_analyser, full_record(path));
            if (i % 100 == 0) cache->find(identity_of(prefix + "0"), k_analyser);
        }
        return true;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(fill("/child/") ? 0 : 1);
    EXPECT_TRUE(fill("/parent/"));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto cache = ResultsCache::open(file);
    EXPECT_EQ(cache->size(), 2u * k_each);
    EXPECT_TRUE(cache->find(identity_of("/child/1999"), k_analyser));
    EXPECT_TRUE(cache->find(identity_of("/parent/1999"), k_analyser));
}

TEST(ResultsCache, ForgetEmptiesIt) {
    test::TempDir dir;
    const auto file = dir / "results.sqlite";
    EXPECT_TRUE(forget_results(file));  // nothing there yet: nothing to do
    EXPECT_FALSE(std::filesystem::exists(file));
    ResultsCache::open(file)->store(identity_of("/a"), k_analyser, full_record("/a"));
    ASSERT_EQ(ResultsCache::open(file)->size(), 1u);
    EXPECT_TRUE(forget_results(file));
    EXPECT_EQ(ResultsCache::open(file)->size(), 0u);
    dir.write("results.sqlite", "not a database at all");
    EXPECT_TRUE(forget_results(file));
}

// A scan through the cache: the analyser counts its calls.
struct CountingScan {
    test::TempDir& dir;
    std::atomic<int> analysed{0};
    bool remember = true;
    AnalyserIdentity analyser = k_analyser;

    std::vector<MediaRecord> run() {
        ScanSetup setup;
        setup.paths = {dir / "m"};
        setup.workers = 2;
        setup.remember = remember;
        setup.cache_file = dir / "cache/results.sqlite";
        setup.analyser_identity = analyser;
        setup.analyse = [this](const std::string& path) -> std::expected<MediaRecord, std::string> {
            ++analysed;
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
    int analysed_by(const std::function<void()>& step) {
        step();
        analysed = 0;
        const auto records = run();
        EXPECT_EQ(records.size(), 5u);
        return analysed;
    }
};

TEST(ScanWithResultsCache, AnalysesOnlyWhatChanged) {
    test::TempDir dir;
    for (const char* name : {"a", "b", "c", "d", "bad"}) dir.write(fmt::format("m/{}.mkv", name));
    CountingScan scan{dir};
    const auto first = scan.run();
    EXPECT_EQ(scan.analysed, 5);
    EXPECT_EQ(scan.analysed_by([] {}), 1);  // only the failure again
    const auto again = scan.run();
    ASSERT_EQ(again.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(to_json(again[i]), to_json(first[i]));

    EXPECT_EQ(scan.analysed_by([&] { dir.write("m/a.mkv", "longer"); }), 2);
    EXPECT_EQ(scan.analysed_by([&] { chmod((dir / "m/b.mkv").c_str(), 0600); }), 2);
    EXPECT_EQ(scan.analysed_by([&] { scan.analyser.thorough = true; }), 5);
    EXPECT_EQ(scan.analysed_by([] {}), 1);
    EXPECT_EQ(scan.analysed_by([&] { scan.remember = false; }), 5);
    EXPECT_EQ(scan.analysed_by([] {}), 5);
}

TEST(ScanWithResultsCache, AnUnusableCacheNeverFailsTheScan) {
    test::TempDir dir;
    for (const char* name : {"a", "b", "c", "d", "bad"}) dir.write(fmt::format("m/{}.mkv", name));
    dir.write("cache/results.sqlite", std::string(5000, '\x01'));
    CountingScan scan{dir};
    EXPECT_EQ(scan.analysed_by([] {}), 5);
    EXPECT_EQ(scan.analysed_by([] {}), 1);  // rebuilt and used
    // The cache's place is taken by a folder that cannot be moved away.
    std::filesystem::remove_all(dir / "cache");
    dir.write("cache", "a file where the folder should be");
    EXPECT_EQ(scan.analysed_by([] {}), 5);
    EXPECT_EQ(scan.analysed_by([] {}), 5);
}

}  // namespace
}  // namespace kvr
