// kestrova-bridge round trips: replies, errors, ordering of background work, end of input.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/bridge_client.hpp"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// A temporary folder holding one media file and an analyser that answers after a pause.
struct SlowScanFolder {
    // The process id keeps test processes running at the same time apart. `root` must stay the
    // first member, since the two below are initialised from it.
    fs::path root = fs::temp_directory_path() / fmt::format("kvr-bridge-{}", getpid());
    fs::path media = root / "media";
    fs::path analyser = root / "slow-mediainfo";

    // The clip's content does not matter, as the script prints the same report whatever it is
    // given.
    SlowScanFolder() {
        fs::create_directories(media);
        std::ofstream(media / "clip.mp4") << "not really a video";
        // The one-second sleep keeps a scan outstanding long enough for a test to act meanwhile.
        // The temporary stream closes at the end of the statement, so the script is complete
        // before anything runs it.
        std::ofstream(analyser)
            << "#!/bin/sh\nsleep 1\n"
               "echo '{\"media\":{\"track\":[{\"@type\":\"General\",\"Format\":\"MPEG-4\"}]}}'\n";
        // A newly written file is not executable, and the bridge could not start it.
        fs::permissions(analyser, fs::perms::owner_all);
    }
    // The tests declare the folder before the bridge, so the bridge is gone before its files are
    // removed.
    ~SlowScanFolder() { fs::remove_all(root); }
};

TEST(Bridge, AnswersEveryRequestWithItsId) {
    BridgeClient bridge;
    const auto unknown = bridge.call("nope");
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.error, "Command nope not found");

    // `new_name` does not stand in for `newName`; the key counts as missing.
    const auto bad = bridge.call("rename_file", {{"from", "/tmp/x"}, {"new_name", "y"}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error,
              "invalid args `newName` for command `rename_file`: command rename_file missing "
              "required key newName");

    const auto cancel = bridge.call("cancel_scan");
    EXPECT_TRUE(cancel.ok);
    EXPECT_TRUE(cancel.value.is_null());

    // A request without args, and ids of any JSON type, come back unchanged.
    bridge.send_raw(R"({"id":"text-id","cmd":"cancel_crc"})");
    EXPECT_TRUE(bridge.wait_reply("text-id").ok);
    bridge.send_raw(R"({"id":{"n":[1,2]},"cmd":"cancel_crc","args":null})");
    // Ids are compared as whole JSON values, here the object `{"n":[1,2]}`.
    EXPECT_TRUE(bridge.wait_reply(Json{{"n", {1, 2}}}).ok);
}

TEST(Bridge, ALineThatIsNotARequestGetsANullIdError) {
    BridgeClient bridge;
    for (const char* line : {"garbage", "[1,2]", R"({"id":5})", R"({"id":6,"cmd":7})"}) {
        bridge.send_raw(line);
        // Reads the next line directly, as there is no id to wait for.
        const auto reply =
            bridge.next_line(std::chrono::steady_clock::now() + std::chrono::seconds(10));
        ASSERT_TRUE(reply) << line;
        EXPECT_FALSE(reply->json["ok"].get<bool>()) << line;
        EXPECT_FALSE(reply->json["error"].get<std::string>().empty()) << line;
    }
    // The bridge keeps serving after bad lines.
    EXPECT_TRUE(bridge.call("cancel_scan").ok);
}

TEST(Bridge, BackgroundAnswerComesAfterALaterInlineOne) {
    SlowScanFolder folder;
    BridgeClient bridge({{"KVR_MEDIAINFO", folder.analyser.string()}});
    const int scan =
        bridge.send("scan_paths",
                    {{"paths", {folder.media.string()}}, {"recursive", true}, {"concurrency", 1}});
    const int inline_call = bridge.send("cancel_crc");
    const auto first = bridge.wait_reply(inline_call);
    EXPECT_TRUE(first.ok);
    // `wait_reply` sets aside replies to other ids, so a scan that answered first would show up
    // here.
    EXPECT_TRUE(bridge.other_replies().empty()) << "the scan answered before the inline call";
    const auto scan_reply = bridge.wait_reply(scan);
    ASSERT_TRUE(scan_reply.ok) << scan_reply.error;
    EXPECT_EQ(scan_reply.value.size(), 1u);
    // Every event of the scan came before its reply.
    EXPECT_FALSE(scan_reply.named("scan:done").empty());
}

TEST(Bridge, EndOfInputWaitsForOutstandingWork) {
    SlowScanFolder folder;
    BridgeClient bridge({{"KVR_MEDIAINFO", folder.analyser.string()}});
    const int scan =
        bridge.send("scan_paths", {{"paths", {folder.media.string()}}, {"recursive", true}});
    // The analyser is still sleeping when input ends; the output pipe stays open for the reply.
    bridge.close_input();
    const auto reply = bridge.wait_reply(scan);
    EXPECT_TRUE(reply.ok) << reply.error;
    // A signal or a timeout would give -1.
    EXPECT_EQ(bridge.wait_exit(), 0);
}

}  // namespace
}  // namespace kvr::test
