// kestrova-analyser against the mediainfo command-line tool on every media fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// One helper answers every fixture quick, thorough, then quick again (a later answer must not
// depend on an earlier file), each byte for byte what the command-line tool prints.
TEST(Analyser, ReportsEqualTheCommandLineToolForEveryFixture) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(KVR_FIXTURES_DIR "/media"))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 20u);
    std::string requests;
    const bool modes[] = {false, true, false};
    for (const bool thorough : modes) {
        for (const auto& file : files)
            requests += Json{{"path", file}, {"thorough", thorough}}.dump() + "\n";
    }
    const std::string script = "printf '%s' \"$1\" | \"$0\"";
    std::string answers = run("sh", {"-c", script, KVR_ANALYSER_PATH, requests});
    for (const bool thorough : modes) {
        for (const auto& file : files) {
            std::string kind;
            const std::string body = next_answer(answers, kind);
            EXPECT_EQ(kind, "report") << file;
            std::vector<std::string> args;
            if (!thorough) args.emplace_back("--ParseSpeed=0");
            args.insert(args.end(), {"--Output=JSON", file});
            EXPECT_EQ(body, run("mediainfo", args)) << file << (thorough ? " thorough" : " quick");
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
    EXPECT_TRUE(next_answer(answers, kind).starts_with("Not a request"));
    EXPECT_EQ(kind, "error");
    next_answer(answers, kind);
    EXPECT_EQ(kind, "error");
    EXPECT_NE(next_answer(answers, kind).find("\"FLAC\""), std::string::npos);
    EXPECT_EQ(kind, "report");
}

}  // namespace
}  // namespace kvr::test
