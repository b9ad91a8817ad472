// Failures of the analyser as the interface sees them: probe_file through kestrova-bridge with
// fake analysers, and the KVR_MEDIAINFO rules. The tool path is resolved once per process, so
// every case runs its own bridge.
#include <gtest/gtest.h>

#include "analysis/track_mapping.hpp"
#include "tests/fixtures/fake/failure_texts.hpp"
#include "tests/support/bridge_client.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr::test {
namespace {

const std::string k_fakes = KVR_FIXTURES_DIR "/fake/";
const std::string k_clip = KVR_FIXTURES_DIR "/media/tone_pcm.wav";

BridgeReply probe_with(const std::map<std::string, std::string>& env,
                       const std::string& path = k_clip) {
    BridgeClient bridge(env);
    return bridge.call("probe_file", {{"path", path}});
}

TEST(AnalysisFailures, EveryFailureTextReachesTheCaller) {
    for (const auto& [fake, text] : k_fake_failure_texts) {
        const auto reply = probe_with({{"KVR_MEDIAINFO", k_fakes + fake}});
        EXPECT_FALSE(reply.ok) << fake;
        EXPECT_EQ(reply.error, text) << fake;
    }
}

TEST(AnalysisFailures, MegabytesOnBothStreamsStillGiveARecord) {
    const auto reply = probe_with({{"KVR_MEDIAINFO", k_fakes + "huge_output"}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value["fileType"], "Fake");
    EXPECT_EQ(reply.value["comment"].get<std::string>().size(), 4000000u);
}

TEST(AnalysisFailures, MediainfoVariableRules) {
    // Empty or naming nothing: ignored, the real mediainfo on PATH answers.
    for (const std::string value : {"", "/nonexistent/mediainfo"}) {
        const auto reply = probe_with({{"KVR_MEDIAINFO", value}});
        ASSERT_TRUE(reply.ok) << value << ": " << reply.error;
        EXPECT_EQ(reply.value["fileType"], "Wave") << value;
    }
    // An existing folder is taken, and every run fails to start.
    const auto folder = probe_with({{"KVR_MEDIAINFO", KVR_FIXTURES_DIR}});
    EXPECT_FALSE(folder.ok);
    EXPECT_EQ(folder.error, "Could not run MediaInfo (" KVR_FIXTURES_DIR
                            "): Permission denied (os error 13). Is the MediaInfo CLI available?");
    // Set but naming nothing, and nothing on PATH: the command-line path still (the helper
    // beside the program is not used once the variable is set), the bare name is searched on
    // PATH and not found.
    const auto none =
        probe_with({{"KVR_MEDIAINFO", "/nonexistent/mediainfo"}, {"PATH", "/nonexistent"}});
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error,
              "Could not run MediaInfo (mediainfo): No such file or directory (os error 2). Is the "
              "MediaInfo CLI available?");
}

// A file above the full-parse size is parsed quickly; a smaller one in full at once.
TEST(AnalysisFailures, ProbeParsesQuicklyAndPassesThePathAsOneArgument) {
    TempDir dir;
    const auto large = dir.write("a b.mkv", std::string(k_full_parse_bytes + 1, 'x'));
    const auto small = dir.write("c d.mkv", std::string(k_full_parse_bytes, 'x'));
    BridgeClient bridge({{"KVR_MEDIAINFO", k_fakes + "echo_args"}});
    for (const auto& [file, speed] :
         {std::pair{large, "--ParseSpeed=0"}, {small, "--ParseSpeed=1"}}) {
        const auto first = bridge.call("probe_file", {{"path", file}});
        ASSERT_TRUE(first.ok) << first.error;
        EXPECT_EQ(first.value["comment"], Json::array({speed, "--Output=JSON", file}).dump());
        EXPECT_EQ(first.value["path"], file);
    }
}

}  // namespace
}  // namespace kvr::test
