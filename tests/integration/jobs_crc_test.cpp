// The hashing job through the real kestrova-bridge.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "tests/support/bridge_client.hpp"
#include "tests/support/read_position.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr {
namespace {

using test::BridgeClient;

// A sparse terabyte: no job reads it to the end while a test waits.
std::string make_huge_file(const test::TempDir& dir) {
    const auto path = dir.write("huge.bin", "");
    // Growing the empty file writes no data, so the terabyte is a hole that reads back as zeros.
    // The `ull` is needed: shifting a 32-bit int by 40 is undefined.
    std::filesystem::resize_file(path, 1ull << 40);
    return path;
}

// The answer with only the path and CRC of each result (sizes and times are checked apart).
Json path_and_crc(const Json& answer) {
    Json out = Json::array();
    for (const auto& r : answer) out.push_back({{"path", r["path"]}, {"crc", r["crc"]}});
    return out;
}

// Waits (at most 60 s) until some process has read past `beyond` bytes of the file.
long long wait_for_reading(const std::string& path, long long beyond = 0) {
    // 6000 rounds of 10 ms make up the 60 s. A timeout gives -1, which fails the callers'
    // greater-than checks.
    for (int i = 0; i < 6000; ++i) {
        // The comparison is strict, so with the default `beyond` of 0 a file that is open but
        // still unread does not count.
        if (const auto pos = test::read_position(path); pos && *pos > beyond) return *pos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

TEST(JobsCrc, ResultsAndEvents) {
    test::TempDir dir;
    // These nine digits are the customary CRC-32 check input, with the known result CBF43926; an
    // empty file gives 00000000.
    const auto digits = dir.write("a/digits.bin", "123456789");
    dir.write("a/empty.bin", "");
    // A blocking open of a pipe with no writer would hang, so the job has to answer this path
    // without waiting on it.
    const auto fifo = dir / "a/pipe.bin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The doubled slash must come back as it was sent, and the repeated path must get a result of
    // its own.
    const Json paths = {digits, dir / "a//empty.bin", dir / "a/missing.bin", dir / "a", fifo,
                        digits};
    BridgeClient bridge;
    const auto reply = bridge.call("compute_crcs", {{"paths", paths}, {"concurrency", 2}});
    ASSERT_TRUE(reply.ok) << reply.error;
    Json expected = Json::array();
    // Results are expected in request order, although two workers may finish in another. Paths
    // that cannot be hashed keep their place with dashes.
    for (const auto& [i, crc] : std::vector<std::pair<int, const char*>>{{0, "CBF43926"},
                                                                         {1, "00000000"},
                                                                         {2, "--------"},
                                                                         {3, "--------"},
                                                                         {4, "--------"},
                                                                         {5, "CBF43926"}})
        expected.push_back({{"path", paths[i]}, {"crc", crc}});
    EXPECT_EQ(path_and_crc(reply.value), expected);
    EXPECT_EQ(reply.value[0]["size"], 9);
    EXPECT_EQ(reply.value[2]["size"], 0);
    EXPECT_EQ(reply.events.front()["event"], "crc:begin");
    EXPECT_EQ(reply.named("crc:begin"), std::vector<Json>{Json(6)});
    // Paths without a CRC count as progress too: six paths, six notices.
    EXPECT_EQ(reply.named("crc:progress").size(), 6u);
    EXPECT_EQ(reply.events.back()["event"], "crc:done");
    EXPECT_EQ(reply.named("crc:done"), std::vector<Json>{Json(6)});

    const auto none = bridge.call("compute_crcs", {{"paths", Json::array()}});
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(none.value, Json::array());
    EXPECT_EQ(none.named("crc:begin"), std::vector<Json>{Json(0)});
    EXPECT_EQ(none.named("crc:done"), std::vector<Json>{Json(0)});
}

TEST(JobsCrc, CancelStopsTheFileBeingRead) {
    test::TempDir dir;
    const auto before = dir.write("before.bin", "123456789");
    const auto huge = make_huge_file(dir);
    const auto after = dir.write("after.bin", "123456789");
    BridgeClient bridge;
    // One worker fixes the order: once `huge` is being read, `before` is finished and `after` has
    // not started.
    const int job =
        bridge.send("compute_crcs", {{"paths", {before, huge, after}}, {"concurrency", 1}});
    ASSERT_GT(wait_for_reading(huge), 0);
    ASSERT_TRUE(bridge.call("cancel_crc").ok);
    const auto reply = bridge.wait_reply(job);
    ASSERT_TRUE(reply.ok) << reply.error;
    // A cancelled job still answers ok, with finished files only: no partial CRC for `huge` and no
    // entry for `after`.
    EXPECT_EQ(path_and_crc(reply.value),
              Json::parse(fmt::format(R"([{{"path":"{}","crc":"CBF43926"}}])", before)));
    EXPECT_EQ(reply.named("crc:done"), std::vector<Json>{Json(1)});
    EXPECT_FALSE(test::read_position(huge).has_value());  // closed
}

TEST(JobsCrc, ACancelStopsOnlyJobsOfItsKind) {
    test::TempDir dir;
    BridgeClient bridge(std::map<std::string, std::string>{
        {"KVR_MEDIAINFO", KVR_FIXTURES_DIR "/fake-jobs/named-mediainfo"}});

    // cancel_crc during a scan: the scan finishes every file.
    for (int i = 0; i < 3; ++i) dir.write(fmt::format("scan/{}-gate.mkv", i), "");
    const int scan = bridge.send(
        "scan_paths", {{"paths", {dir / "scan"}}, {"recursive", true}, {"concurrency", 1}});
    for (int i = 0; i < 6000 && !std::filesystem::exists(dir / "scan/0-gate.mkv.waiting"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The first file is still held at its gate and the other two wait behind it, so a scan stopped
    // by this cancel would return fewer than three records.
    ASSERT_TRUE(bridge.call("cancel_crc").ok);
    dir.write("scan/release");
    const auto scanned = bridge.wait_reply(scan);
    ASSERT_TRUE(scanned.ok) << scanned.error;
    EXPECT_EQ(scanned.value.size(), 3u);

    // cancel_scan during hashing: the file goes on being read.
    const auto huge = make_huge_file(dir);
    const int job = bridge.send("compute_crcs", {{"paths", {huge}}, {"concurrency", 1}});
    const long long at_cancel = wait_for_reading(huge);
    ASSERT_GT(at_cancel, 0);
    ASSERT_TRUE(bridge.call("cancel_scan").ok);
    // Reading must go 16 MiB past the position noted before the cancel, since a smaller advance
    // could come from a read already under way. From 5 MiB, for example, it must pass 21 MiB.
    EXPECT_GT(wait_for_reading(huge, at_cancel + (16ll << 20)), at_cancel);
    // Without this cancel the job would go on through the terabyte and the wait below would not
    // get its reply in time.
    ASSERT_TRUE(bridge.call("cancel_crc").ok);
    const auto hashed = bridge.wait_reply(job);
    ASSERT_TRUE(hashed.ok) << hashed.error;
    EXPECT_EQ(hashed.value, Json::array());
}

}  // namespace
}  // namespace kvr
