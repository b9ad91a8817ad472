// kestrova-analyser against the mediainfo command-line tool on every media fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/process.hpp"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// The body of the next framed answer ("KIND LENGTH\n" then the bytes), consumed from `text`.
std::string next_answer(std::string& text, std::string& kind) {
    const auto line_end = text.find('\n');
    EXPECT_NE(line_end, std::string::npos) << text.substr(0, 200);
    const std::string header = text.substr(0, line_end);
    const auto space = header.find(' ');
    kind = header.substr(0, space);
    const auto length = std::stoul(header.substr(space + 1));
    std::string body = text.substr(line_end + 1, length);
    text.erase(0, line_end + 1 + length);
    return body;
}

std::string run(const std::string& program, const std::vector<std::string>& args) {
    const auto result = platform::run_process(
        program, args, {.time_limit = std::nullopt, .stop = {}, .environment = {"LC_ALL=C.UTF-8"}});
    EXPECT_TRUE(result && result->status.success());
    return result ? result->out : "";
}

// One helper answers every fixture quick, thorough, then quick again in a random order (a later
// answer must not depend on an earlier file), each byte for byte what the command-line tool
// prints for that file alone.
TEST(Analyser, ReportsEqualTheCommandLineToolForEveryFixtureInAnyOrder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(KVR_FIXTURES_DIR "/media"))
        files.push_back(entry.path().string());
    files.push_back(KVR_FIXTURES_DIR "/playlist/manifest.mpd");
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 30u);
    std::vector<std::string> shuffled = files;
    const auto seed = std::random_device{}();
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    SCOPED_TRACE("order seed " + std::to_string(seed));
    const std::pair<bool, const std::vector<std::string>*> passes[] = {
        {false, &files}, {true, &files}, {false, &shuffled}};
    std::string requests;
    for (const auto& [thorough, list] : passes) {
        for (const auto& file : *list)
            requests += Json{{"path", file}, {"thorough", thorough}}.dump() + "\n";
    }
    const std::string script = "printf '%s' \"$1\" | \"$0\"";
    std::string answers = run("sh", {"-c", script, KVR_ANALYSER_PATH, requests});
    std::string kind;
    // First the library's version, as the command-line tool's last line of --Version has it.
    const std::string version = next_answer(answers, kind);
    EXPECT_EQ(kind, "ready");
    EXPECT_TRUE(version.starts_with("MediaInfoLib - v")) << version;
    EXPECT_NE(run("mediainfo", {"--Version"}).find(version), std::string::npos) << version;
    std::map<std::pair<std::string, bool>, std::string> alone;
    for (const auto& [thorough, list] : passes) {
        for (const auto& file : *list) {
            const std::string body = next_answer(answers, kind);
            EXPECT_EQ(kind, "report") << file;
            auto& expected = alone[{file, thorough}];
            if (expected.empty()) {
                expected = run("mediainfo", {thorough ? "--ParseSpeed=1" : "--ParseSpeed=0",
                                             "--Output=JSON", file});
            }
            EXPECT_EQ(body, expected) << file << (thorough ? " thorough" : " quick");
        }
    }
    EXPECT_EQ(answers, "");
}

TEST(Analyser, AnswersABadRequestWithAnErrorAndGoesOn) {
    const std::string requests =
        "not json\n{\"thorough\": true}\n{\"path\": \"" KVR_FIXTURES_DIR "/media/tone.flac\"}\n";
    std::string answers =
        run("sh", {"-c", "printf '%s' \"$1\" | \"$0\"", KVR_ANALYSER_PATH, requests});
    std::string kind;
    next_answer(answers, kind);
    EXPECT_EQ(kind, "ready");
    EXPECT_TRUE(next_answer(answers, kind).starts_with("Not a request"));
    EXPECT_EQ(kind, "error");
    next_answer(answers, kind);
    EXPECT_EQ(kind, "error");
    EXPECT_NE(next_answer(answers, kind).find("\"FLAC\""), std::string::npos);
    EXPECT_EQ(kind, "report");
}

}  // namespace
}  // namespace kvr::test
