#include "jobs/crc_job.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stop_token>
#include <thread>

#include "jobs/job_runner.hpp"
#include "platform/file_facts.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr {
namespace {

std::string crc_text(const std::string& path, CrcReaders readers = CrcReaders::One) {
    std::stop_source stop;
    const auto crc = crc_file(path, stop.get_token(), nullptr, readers);
    if (!crc) return crc.error() == CrcStop::Cancelled ? "cancelled" : "--------";
    return fmt::format("{:08X}", *crc);
}

TEST(CrcFile, AFileThatChangesWhileItIsReadHasNoCrc) {
    for (const auto readers : {CrcReaders::One, CrcReaders::Two}) {
        test::TempDir dir;
        const std::string path = dir.write("growing.bin", std::string(64 << 20, 'g'));
        std::atomic<bool> hashing{true};
        std::thread writer([&] {
            // Appends until the hash is done: every read of the file overlaps a change.
            const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
            while (hashing) {
                if (::write(fd, "x", 1) != 1) break;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ::close(fd);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto text = crc_text(path, readers);
        hashing = false;
        writer.join();
        EXPECT_EQ(text, "--------");
        // At rest, the same file hashes.
        EXPECT_NE(crc_text(path, readers), "--------");
    }
}

TEST(CrcFile, TwoReadersStopAtAFileCutShort) {
    test::TempDir dir;
    const std::string path = dir.write("cut.bin", std::string(256 << 20, 'c'));
    std::thread cutter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::filesystem::resize_file(path, 1 << 20);
    });
    const auto text = crc_text(path, CrcReaders::Two);
    cutter.join();
    EXPECT_EQ(text, "--------");
}

TEST(CrcFile, StandardCrc32) {
    test::TempDir dir;
    const auto pattern_of = [](std::size_t size) {
        std::string pattern;
        for (std::size_t i = 0; i < size; ++i) pattern.push_back(static_cast<char>((i * 7) % 251));
        return pattern;
    };
    struct Case {
        std::string contents;
        std::string crc;
    } cases[] = {
        {"123456789", "CBF43926"},
        {"", "00000000"},
        {pattern_of(200000), "20EEFA01"},  // less than one block
        // Many blocks and a partial one.
        {pattern_of(9 * 1024 * 1024 + 12345), "8A83D688"},
    };
    for (const auto readers : {CrcReaders::One, CrcReaders::Two})
        for (const auto& c : cases) EXPECT_EQ(crc_text(dir.write("f", c.contents), readers), c.crc);
    // Two readers share the blocks by turns: an odd and an even count of blocks, whole or
    // with a partial last one, give zlib's CRC of the whole.
    constexpr std::size_t k_block = 256 * 1024;
    for (const std::size_t size : {k_block, k_block + 1, 2 * k_block, 2 * k_block + 7, 3 * k_block,
                                   3 * k_block + k_block / 2, 10 * k_block - 1}) {
        const auto contents = pattern_of(size);
        const auto expected =
            fmt::format("{:08X}", crc32(0, reinterpret_cast<const Bytef*>(contents.data()),
                                        static_cast<uInt>(contents.size())));
        EXPECT_EQ(crc_text(dir.write("f", contents), CrcReaders::Two), expected) << size;
    }
}

TEST(CrcFile, UnreadableThingsFail) {
    test::TempDir dir;
    const auto fifo = dir / "pipe.mkv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(crc_text(dir / "missing.mkv"), "--------");
    EXPECT_EQ(crc_text(dir.mkdir("folder.mkv")), "--------");
    EXPECT_EQ(crc_text(fifo), "--------");         // no writer: must not wait for one
    EXPECT_EQ(crc_text("/dev/zero"), "--------");  // would never end
    EXPECT_EQ(crc_text(dir.write("f") + "/x"), "--------");
}

TEST(CrcFile, CancelStopsAHugeFileWithinABlock) {
    for (const auto readers : {CrcReaders::One, CrcReaders::Two}) {
        test::TempDir dir;
        const auto huge = dir.write("huge.mkv", "");
        // A sparse terabyte: far more than could be read before the cancel arrives.
        constexpr std::uintmax_t k_size = 1ull << 40;
        std::filesystem::resize_file(huge, k_size);
        std::stop_source stop;
        std::atomic<std::uint64_t> read{0};
        std::expected<std::uint32_t, CrcStop> outcome = 0u;
        std::thread reader([&] { outcome = crc_file(huge, stop.get_token(), &read, readers); });
        // Wait until reading has begun, then cancel.
        for (int i = 0; i < 6000 && read.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto before = std::chrono::steady_clock::now();
        stop.request_stop();
        reader.join();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
        EXPECT_GT(read.load(), 0u);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), CrcStop::Cancelled);
    }
}

TEST(CrcJob, ResultsInTheOrderAndSpellingGiven) {
    test::TempDir dir;
    const auto digits = dir.write("a/digits.bin", "123456789");
    const auto empty = dir.write("a/empty.bin", "");
    const std::vector<std::string> paths = {digits, dir / "a//./empty.bin", dir / "missing.bin",
                                            dir / "a", digits};
    test::RecordingSink sink;
    std::stop_source stop;
    const auto results = run_crc_job(paths, 2, stop.get_token(), sink);
    ASSERT_TRUE(results);
    Json answer = Json::array();
    for (const auto& r : *results) answer.push_back(to_json(r));
    // Each hashed file carries its size and modification time from the file system; an
    // unreadable one neither.
    const auto stamp = [](const std::string& path) {
        return platform::mtime_text(platform::file_facts(path)->mtime_ns);
    };
    EXPECT_EQ(answer, Json::parse(fmt::format(
                          R"([{{"path":"{0}","crc":"CBF43926","size":9,"mtime":"{4}"}},)"
                          R"({{"path":"{1}","crc":"00000000","size":0,"mtime":"{5}"}},)"
                          R"({{"path":"{2}","crc":"--------","size":0,"mtime":""}},)"
                          R"({{"path":"{3}","crc":"--------","size":0,"mtime":""}},)"
                          R"({{"path":"{0}","crc":"CBF43926","size":9,"mtime":"{4}"}}])",
                          digits, paths[1], paths[2], paths[3], stamp(digits), stamp(empty))));
    EXPECT_EQ(stamp(digits).size(), 19u);  // nanoseconds, not seconds
    EXPECT_EQ(sink.names().front(), "crc:begin");
    EXPECT_EQ(sink.named("crc:begin"), std::vector<Json>{Json(5)});
    EXPECT_EQ(sink.named("crc:progress").size(), 5u);
    EXPECT_EQ(sink.names().back(), "crc:done");
    EXPECT_EQ(sink.named("crc:done"), std::vector<Json>{Json(5)});
}

TEST(CrcJob, AFileStillBeingHashedIsAnnouncedWithItsPercentage) {
    test::TempDir dir;
    const auto small = dir.write("small.bin", "123456789");
    const auto big = dir.write("big.mkv", "");
    std::filesystem::resize_file(big, 256ull << 20);  // sparse: costs no disk
    test::RecordingSink sink;
    std::stop_source stop;
    // Announced at once and every millisecond, so a fast machine still sees some.
    const auto results =
        run_crc_job({small, big}, 1, stop.get_token(), sink,
                    SlowFileNotice{std::chrono::milliseconds(0), std::chrono::milliseconds(1)});
    ASSERT_TRUE(results);
    const auto notices = sink.named("crc:file");
    ASSERT_FALSE(notices.empty());
    int last = -1;
    for (const auto& n : notices) {
        if (n["name"] != "big.mkv") continue;
        const int percent = n["percent"].get<int>();
        EXPECT_GE(percent, last);  // never goes back
        EXPECT_LE(percent, 100);
        last = percent;
    }
    EXPECT_GE(last, 0) << "the big file was never announced";
    // Nothing after the job's end.
    EXPECT_EQ(sink.names().back(), "crc:done");
}

TEST(CrcJob, QuickFilesAreNotAnnouncedAsSlow) {
    test::TempDir dir;
    const auto file = dir.write("a.bin", "123456789");
    test::RecordingSink sink;
    std::stop_source stop;
    ASSERT_TRUE(run_crc_job({file, file, file}, 2, stop.get_token(), sink));
    EXPECT_TRUE(sink.named("crc:file").empty());
}

// A stop that came before the job began (a cancel sent right behind its request) is kept:
// nothing is read, and the job still ends with its done event.
TEST(CrcJob, AStopFromBeforeTheStartIsKept) {
    test::TempDir dir;
    const auto file = dir.write("a.bin", "123456789");
    std::stop_source stop;
    stop.request_stop();
    test::RecordingSink sink;
    const auto results = compute_crcs({file, file}, clamp_workers(0), stop.get_token(), sink);
    ASSERT_TRUE(results) << results.error();
    EXPECT_TRUE(results->empty());
    EXPECT_EQ(sink.named("crc:begin"), std::vector<Json>{Json(2)});
    EXPECT_EQ(sink.named("crc:done"), std::vector<Json>{Json(0)});
}

}  // namespace
}  // namespace kvr
