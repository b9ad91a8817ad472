// The scan job through the real kestrova-bridge, with stand-in analysers for the timing
// and failure cases and the real mediainfo on the media fixtures.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "jobs/discovery.hpp"
#include "tests/support/bridge_client.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr {
namespace {

using test::BridgeClient;
using test::BridgeReply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string k_fake_dir = KVR_FIXTURES_DIR "/fake-jobs";

std::map<std::string, std::string> fake(const std::string& name) {
    return {{"KVR_MEDIAINFO", k_fake_dir + "/" + name}};
}

// Makes `count` empty media files named 000.mkv, 001.mkv, ... in a folder.
std::vector<std::string> make_files(const test::TempDir& dir, const std::string& folder,
                                    std::size_t count) {
    std::vector<std::string> paths;
    dir.mkdir(folder);
    for (std::size_t i = 0; i < count; ++i)
        paths.push_back(dir.write(fmt::format("{}/{:03}.mkv", folder, i), ""));
    return paths;
}

std::vector<std::string> record_paths(const Json& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r["path"].get<std::string>());
    return out;
}

std::vector<std::string> event_names(const std::vector<Json>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e["event"].get<std::string>());
    return out;
}

// Waits (at most 60 s) until `count` files of the folder carry a .waiting marker.
std::size_t wait_for_markers(const std::string& folder, std::size_t count) {
    std::size_t found = 0;
    for (int i = 0; i < 6000; ++i) {
        found = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            found += e.path().extension() == ".waiting";
        if (found >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return found;
}

TEST(JobsScan, EventCountsAndOrder) {
    test::TempDir dir;
    BridgeClient bridge(fake("fast-mediainfo"));
    // A cancel while nothing runs is no standing order: the scans after it run to the end.
    ASSERT_TRUE(bridge.call("cancel_scan").ok);
    for (const std::size_t total : {0u, 150u, 401u, 1000u}) {
        const auto folder = fmt::format("n{}", total);
        auto paths = make_files(dir, folder, total);
        dir.write(folder + "/notes.txt");
        const auto reply =
            bridge.call("scan_paths", {{"paths", {dir / folder}}, {"recursive", false}},
                        std::chrono::seconds(300));
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(record_paths(reply.value), paths);

        const auto names = event_names(reply.events);
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(names[0], "scan:counting");
        EXPECT_EQ(names[1], "scan:begin");
        EXPECT_EQ(names.back(), "scan:done");
        EXPECT_EQ(reply.named("scan:begin"), std::vector<Json>{Json(total)});
        EXPECT_EQ(reply.named("scan:done"), std::vector<Json>{Json(total)});

        const std::size_t step = std::max<std::size_t>(total / 200, 1);
        std::vector<std::size_t> expected, seen;
        for (std::size_t d = step; d <= total; d += step) expected.push_back(d);
        if (total % step != 0) expected.push_back(total);  // 401: 2, 4, ..., 400, 401
        for (const auto& p : reply.named("scan:progress")) {
            EXPECT_EQ(p["total"], total);
            seen.push_back(p["done"].get<std::size_t>());
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, expected) << total;
    }
}

TEST(JobsScan, CancelHalfwayAnswersTheFinishedRecords) {
    test::TempDir dir;
    auto paths = make_files(dir, "m", 100);
    // The 50th file holds its analysis open until the test lets it go.
    const auto gate = dir / "m/049-gate.mkv";
    std::filesystem::rename(paths[49], gate);
    paths[49] = gate;
    BridgeClient bridge(fake("named-mediainfo"));
    const int scan = bridge.send("scan_paths",
                                 {{"paths", {dir / "m"}}, {"recursive", true}, {"concurrency", 1}});
    ASSERT_EQ(wait_for_markers(dir / "m", 1), 1u);
    const auto cancel = bridge.call("cancel_scan");
    ASSERT_TRUE(cancel.ok);
    EXPECT_TRUE(cancel.value.is_null());
    dir.write("m/release");
    auto reply = bridge.wait_reply(scan);
    ASSERT_TRUE(reply.ok) << reply.error;
    // The analysis in progress was stopped at once and its file left out; nothing after it
    // was started.
    EXPECT_EQ(record_paths(reply.value),
              std::vector<std::string>(paths.begin(), paths.begin() + 49));
    EXPECT_EQ(reply.named("scan:done"), std::vector<Json>{Json(49)});
    auto events = cancel.events;
    events.insert(events.end(), reply.events.begin(), reply.events.end());
    for (const auto& e : events)
        if (e["event"] == "scan:progress") {
            EXPECT_LE(e["payload"]["done"].get<int>(), 50);
        }
}

// A cancel sent right behind its scan reaches it even when the scan's task has not started
// yet: the scan's stop is registered when its request is dispatched. Every file waits on a gate
// that is never opened, so a scan that missed its cancel would hang until the gates give up.
TEST(JobsScan, ACancelRightBehindItsScanIsNeverLost) {
    test::TempDir dir;
    dir.mkdir("g");
    for (int i = 0; i < 20; ++i) dir.write(fmt::format("g/{:02}-gate.mkv", i), "");
    BridgeClient bridge(fake("named-mediainfo"));
    for (int run = 0; run < 50; ++run) {
        const int scan = bridge.send(
            "scan_paths", {{"paths", {dir / "g"}}, {"recursive", false}, {"concurrency", 4}});
        const int cancel = bridge.send("cancel_scan");
        const auto reply = bridge.wait_reply(scan, std::chrono::seconds(20));
        ASSERT_TRUE(reply.ok) << "run " << run << ": " << reply.error;
        EXPECT_LT(reply.value.size(), 20u) << "run " << run;
        EXPECT_EQ(reply.value, Json::array()) << "run " << run;  // no gate ever opened
        EXPECT_TRUE(bridge.wait_reply(cancel).ok);
    }
}

// The rows of every `scan:records` batch, by their index in the listing.
std::map<std::size_t, Json> streamed_rows(const BridgeReply& reply) {
    std::map<std::size_t, Json> rows;
    for (const auto& batch : reply.named("scan:records")) {
        EXPECT_EQ(batch["rows"].size(), batch["at"].size());
        for (std::size_t k = 0; k < batch["rows"].size(); ++k)
            EXPECT_TRUE(rows.emplace(batch["at"][k].get<std::size_t>(), batch["rows"][k]).second);
    }
    return rows;
}

TEST(JobsScan, StreamedRecordsAreTheAnswersRecords) {
    test::TempDir dir;
    make_files(dir, "s", 2345);
    BridgeClient bridge(fake("fast-mediainfo"));
    const Json args = {{"paths", {dir / "s"}}, {"recursive", false}};
    Json streamed_args = args;
    streamed_args["stream"] = true;
    const auto streamed = bridge.call("scan_paths", streamed_args, std::chrono::seconds(300));
    ASSERT_TRUE(streamed.ok) << streamed.error;
    EXPECT_EQ(streamed.value, Json({{"streamed", 2345}}));
    EXPECT_EQ(streamed.named("scan:done"), std::vector<Json>{Json(2345)});
    // In batches of at most a thousand, every record once, the same rows as the answer.
    const auto batches = streamed.named("scan:records");
    EXPECT_GE(batches.size(), 3u);
    for (const auto& batch : batches) EXPECT_LE(batch["rows"].size(), 1000u);
    Json positional_args = args;
    positional_args["positional"] = true;
    const auto whole = bridge.call("scan_paths", positional_args, std::chrono::seconds(300));
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(batches.front()["layout"], whole.value["layout"]);
    Json rows = Json::array();
    for (const auto& [index, row] : streamed_rows(streamed)) rows.push_back(row);
    EXPECT_EQ(rows, whole.value["rows"]);

    // Cancelled: exactly the finished records were sent.
    auto paths = make_files(dir, "c", 100);
    std::filesystem::rename(paths[49], dir / "c/049-gate.mkv");
    BridgeClient gated(fake("named-mediainfo"));
    const int scan = gated.send(
        "scan_paths",
        {{"paths", {dir / "c"}}, {"recursive", true}, {"concurrency", 1}, {"stream", true}});
    ASSERT_EQ(wait_for_markers(dir / "c", 1), 1u);
    const auto cancel = gated.call("cancel_scan");
    ASSERT_TRUE(cancel.ok);
    dir.write("c/release");
    auto cancelled = gated.wait_reply(scan);
    ASSERT_TRUE(cancelled.ok) << cancelled.error;
    cancelled.events.insert(cancelled.events.begin(), cancel.events.begin(), cancel.events.end());
    EXPECT_EQ(cancelled.value, Json({{"streamed", 49}}));
    EXPECT_EQ(cancelled.named("scan:done"), std::vector<Json>{Json(49)});
    const auto sent = streamed_rows(cancelled);
    ASSERT_EQ(sent.size(), 49u);
    EXPECT_EQ(sent.rbegin()->first, 48u);
}

TEST(JobsScan, FailedFileKeepsItsPlaceWithItsWarning) {
    test::TempDir dir;
    dir.write("m/a.mkv");
    dir.write("m/b-fail.mkv");
    dir.write("m/c.mkv");
    BridgeClient bridge(fake("named-mediainfo"));
    const auto reply = bridge.call("scan_paths", {{"paths", {dir / "m"}}, {"recursive", true}});
    ASSERT_TRUE(reply.ok) << reply.error;
    ASSERT_EQ(reply.value.size(), 3u);
    const auto& failed = reply.value[1];
    EXPECT_EQ(failed["path"], (dir / "m/b-fail.mkv").string());
    EXPECT_EQ(failed["fileName"], "b-fail.mkv");
    EXPECT_EQ(failed["warnings"],
              Json::array({"MediaInfo exited with exit code: 3: cannot read b-fail.mkv"}));
    EXPECT_EQ(failed["sizeBytes"], 0);
    EXPECT_TRUE(failed["video"].is_null());
    EXPECT_EQ(reply.value[0]["warnings"], Json::array());
    EXPECT_EQ(reply.named("scan:done"), std::vector<Json>{Json(3)});
}

TEST(JobsScan, ConcurrencyIsClamped) {
    test::TempDir dir;
    BridgeClient bridge(fake("named-mediainfo"));
    struct Case {
        Json concurrency;
        std::size_t workers;
    } cases[] = {{Json(0), 1}, {Json(nullptr), 4}, {Json(100), 32}};
    int run = 0;
    for (const auto& c : cases) {
        const auto folder = fmt::format("run{}", run++);
        for (int i = 0; i < 40; ++i) dir.write(fmt::format("{}/{:02}-gate.mkv", folder, i), "");
        const int scan = bridge.send(
            "scan_paths",
            {{"paths", {dir / folder}}, {"recursive", true}, {"concurrency", c.concurrency}});
        EXPECT_EQ(wait_for_markers(dir / folder, c.workers), c.workers);
        // Give a worker too many the chance to show itself before letting them all go.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(wait_for_markers(dir / folder, 0), c.workers) << c.concurrency;
        dir.write(folder + "/release");
        const auto reply = bridge.wait_reply(scan);
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(reply.value.size(), 40u);
    }
    const auto negative = bridge.call(
        "scan_paths", {{"paths", {dir / "run0"}}, {"recursive", true}, {"concurrency", -1}});
    EXPECT_FALSE(negative.ok);
    EXPECT_THAT(negative.error, HasSubstr("invalid args `concurrency` for command `scan_paths`"));
    EXPECT_TRUE(negative.events.empty());
}

TEST(JobsScan, CurrentFileNamesAndSlowAnalysisLine) {
    test::TempDir dir;
    const auto errors = (dir / "stderr.txt").string();
    // The bridge's standard error goes to a file, through a small wrapper.
    const auto wrapper = dir.write(
        "bridge.sh", fmt::format("#!/bin/sh\nexec '{}' 2>>'{}'\n", KVR_BRIDGE_PATH, errors));
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    dir.write("m/a-sleep-450.mkv");
    dir.write("m/b-sleep-100.mkv");
    dir.write("m/c.mkv");
    {
        BridgeClient bridge(fake("named-mediainfo"), wrapper);
        const auto reply = bridge.call(
            "scan_paths", {{"paths", {dir / "m"}}, {"recursive", true}, {"concurrency", 1}});
        ASSERT_TRUE(reply.ok) << reply.error;
        // Files b and c start more than 60 ms into the job, after a; each name alone.
        const auto current = reply.named("scan:current");
        ASSERT_FALSE(current.empty());
        for (const auto& name : current)
            EXPECT_THAT(name.get<std::string>(), ::testing::AnyOf("b-sleep-100.mkv", "c.mkv"));
        bridge.close_input();
        EXPECT_EQ(bridge.wait_exit(), 0);
    }
    // Only a's line is certain: on a busy machine even a quick run may pass 400 ms (the
    // exact threshold is shown with a hand-driven clock in the unit tests).
    std::ifstream in(errors);
    int slow_a = 0;
    for (std::string line; std::getline(in, line);) {
        EXPECT_THAT(line, ::testing::MatchesRegex(R"(\[kvr\] slow analyze [0-9]+ms: [a-z0-9.-]+)"));
        if (line.ends_with("ms: a-sleep-450.mkv")) {
            ++slow_a;
            EXPECT_GE(std::stoi(line.substr(std::string("[kvr] slow analyze ").size())), 450);
        }
    }
    EXPECT_EQ(slow_a, 1);
}

TEST(JobsScan, RealMediaInfoOnTheFixtures) {
    BridgeClient bridge(std::map<std::string, std::string>{{"KVR_MEDIAINFO", ""}});
    const std::string media = KVR_FIXTURES_DIR "/media";
    const auto reply =
        bridge.call("scan_paths", {{"paths", {media}}, {"recursive", true}, {"concurrency", 2}});
    ASSERT_TRUE(reply.ok) << reply.error;
    std::vector<std::string> expected;
    for (const auto& e : std::filesystem::directory_iterator(media))
        if (const auto ext = extension_of(e.path().string());
            e.is_regular_file() && ext && has_media_extension(*ext, std::nullopt))
            expected.push_back(e.path().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(record_paths(reply.value), expected);
    EXPECT_EQ(reply.named("scan:done"), std::vector<Json>{Json(expected.size())});
    for (const auto& record : reply.value) {
        if (record["fileName"] == "h264_aac.mp4") {
            EXPECT_EQ(record["video"]["codec"], "AVC");
            EXPECT_EQ(record["video"]["width"], 320);
            EXPECT_EQ(record["audio"].size(), 1u);
            EXPECT_EQ(record["warnings"], Json::array());
        }
    }
}

}  // namespace
}  // namespace kvr
