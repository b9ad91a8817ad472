#include "analysis/tool_runner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/fixtures/fake/failure_texts.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr {
namespace {

// The closing slash matters, since the tests append the program name directly.
const std::string k_fakes = KVR_FIXTURES_DIR "/fake/";

const std::string k_clip = KVR_FIXTURES_DIR "/media/tone_pcm.wav";

// The fake returns its own arguments as a JSON array stored as text in the Comment of its first
// track, hence the second parse. A failed run throws, which the test framework reports with the
// error text.
std::vector<std::string> echoed_args(const std::string& path, bool thorough) {
    const auto report = run_mediainfo(k_fakes + "echo_args", path, thorough);
    if (!report) throw std::runtime_error(report.error());
    return Json::parse((*report)["media"]["track"][0]["Comment"].get<std::string>());
}

TEST(ToolRunner, CommandLineIsExactlyTheDocumentedArguments) {
    using Args = std::vector<std::string>;
    test::TempDir dir;
    // The space in the name shows that the path arrives as one argument and is not split.
    const auto spaced = dir.write("a b.mkv");
    EXPECT_EQ(echoed_args(spaced, false), (Args{"--ParseSpeed=0", "--Output=JSON", spaced}));
    EXPECT_EQ(echoed_args(spaced, true), (Args{"--ParseSpeed=1", "--Output=JSON", spaced}));
    // A leading dash would make MediaInfo read the name as an option ("-f" is one).
    EXPECT_EQ(mediainfo_arguments("-f", true), (Args{"--ParseSpeed=1", "--Output=JSON", "./-f"}));
    EXPECT_EQ(mediainfo_arguments("--Output=XML", false),
              (Args{"--ParseSpeed=0", "--Output=JSON", "./--Output=XML"}));
}

TEST(ToolRunner, FailureTexts) {
    for (const auto& [fake, text] : test::k_fake_failure_texts) {
        const auto report = run_mediainfo(k_fakes + fake, k_clip, false);
        // This has to stop the test, because error() is read next and belongs to a failed run
        // only.
        ASSERT_FALSE(report) << fake;
        EXPECT_EQ(report.error(), text) << fake;
    }
}

// Faults of the file or the run that MediaInfo itself would hide or never end on.
TEST(ToolRunner, FaultsOfTheFileAndTheRunHaveTheirOwnTexts) {
    using namespace std::chrono_literals;
    test::TempDir dir;
    // The file really exists, so the two hanging cases get past the checks for a missing path and
    // reach the fake.
    const auto hang = dir.write("hang.mkv");
    struct Case {
        const char* what;
        std::string tool, path;
        std::optional<std::chrono::seconds> time_limit;
        bool stopped;
        std::string error;
    };
    // Error 2 stands for a path that does not exist, and the empty path gets the same text. Error
    // 20 arises because "f" is a regular file, so nothing can lie beneath it.
    const Case cases[] = {
        {"missing",
         "mediainfo",
         (dir / "gone.mkv").string(),
         {},
         false,
         "No such file or directory (os error 2)"},
        {"empty path", "mediainfo", "", {}, false, "No such file or directory (os error 2)"},
        {"in a file",
         "mediainfo",
         dir.write("f") + "/x.mkv",
         {},
         false,
         "Not a directory (os error 20)"},
        {"time limit", k_fakes + "hang", hang, 1s, false, "MediaInfo did not finish within 1 s."},
        {"stopped", k_fakes + "hang", hang, {}, true, std::string(k_analysis_cancelled)},
    };
    for (const auto& c : cases) {
        std::stop_source stop;
        // The stop is requested before the run begins, so a token that is already set must end it
        // too.
        if (c.stopped) stop.request_stop();
        const auto started = std::chrono::steady_clock::now();
        const auto report = run_mediainfo(c.tool, c.path, false,
                                          {.time_limit = c.time_limit, .stop = stop.get_token()});
        ASSERT_FALSE(report) << c.what;
        EXPECT_EQ(report.error(), c.error) << c.what;
        // The longest case may use its limit of 1 s; the rest of the 3 s is room for starting and
        // ending the process.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << c.what;
    }
}

TEST(ToolRunner, ANameThatIsNotUtf8IsAnalysedAndItsLinkRemoved) {
    test::TempDir dir;
    // The byte 0xFF cannot occur in UTF-8. The escape ends at the dot, which is no hex digit.
    const auto file = dir / "clip\xff.wav";
    std::filesystem::copy_file(k_clip, file);
    const auto report = run_mediainfo("mediainfo", file.string(), false);
    ASSERT_TRUE(report) << report.error();
    // A file MediaInfo cannot find gives a null media member and no failure, so a successful run
    // alone would prove little.
    ASSERT_TRUE((*report)["media"].is_object()) << report->dump();
    EXPECT_EQ((*report)["media"]["track"][0]["Format"], "Wave");
}

TEST(ToolRunner, ToolThatCannotStart) {
    EXPECT_EQ(run_mediainfo("/nonexistent/mediainfo", k_clip, false).error(),
              "Could not run MediaInfo (/nonexistent/mediainfo): No such file or directory (os "
              "error 2). Is the MediaInfo CLI available?");
    // A folder exists but cannot be executed, so the system answers with error 13 where the
    // missing path above gave error 2.
    EXPECT_EQ(run_mediainfo(KVR_FIXTURES_DIR, k_clip, false).error(),
              "Could not run MediaInfo (" KVR_FIXTURES_DIR
              "): Permission denied (os error 13). Is the MediaInfo CLI available?");
}

TEST(ToolRunner, MegabytesOnBothStreamsAreReadInFull) {
    // A reader that drained one stream to its end before the other could block forever once the
    // second pipe was full.
    const auto report = run_mediainfo(k_fakes + "huge_output", k_clip, false);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ((*report)["media"]["track"][0]["Comment"].get<std::string>().size(), 4000000u);
}

TEST(ToolRunner, ParseReportAllowsWhiteSpaceOnly) {
    EXPECT_TRUE(parse_report(" \n\t{\"media\": null}\r\n "));
    // Any complete JSON value passes here; whether it has the shape of a report is for map_report
    // to judge.
    EXPECT_TRUE(parse_report("[]"));
    EXPECT_FALSE(parse_report("{} {}"));
    // A number the reader cannot hold fails as a report fault, never as an exception.
    EXPECT_EQ(parse_report(R"({"media":{"track":[{"Duration":1e400}]}})").error(),
              "Could not parse MediaInfo JSON: number overflow parsing '1e400'");
    // The text starts with a UTF-8 byte order mark; the x after the object is what makes it
    // trailing garbage.
    EXPECT_FALSE(parse_report("\xEF\xBB\xBF{}x"));
    EXPECT_FALSE(parse_report("{\"a\": \"\xFF\"}"));
}

// Restores an environment variable when the test ends.
class EnvGuard {
  public:
    // Only the pointer to the name is kept, so the name must outlive the guard, as a literal does.
    explicit EnvGuard(const char* name) : m_name(name) {
        // The value is copied because a later setenv may invalidate the pointer. An unset variable
        // leaves m_old empty, which the destructor tells apart from one set to an empty string.
        if (const char* v = std::getenv(name)) m_old = v;
    }
    ~EnvGuard() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    void set(const std::string& value) const { ::setenv(m_name, value.c_str(), 1); }
    void unset() const { ::unsetenv(m_name); }

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(ToolRunner, LocateMediainfoHonoursOnlyAUsableVariable) {
    const EnvGuard env("KVR_MEDIAINFO");
    env.unset();
    EXPECT_EQ(locate_mediainfo(), "mediainfo");
    env.set("");
    EXPECT_EQ(locate_mediainfo(), "mediainfo");
    env.set("/nonexistent/mediainfo");
    EXPECT_EQ(locate_mediainfo(), "mediainfo");
    // This path exists, so it is returned unchanged.
    env.set(k_fakes + "empty");
    EXPECT_EQ(locate_mediainfo(), k_fakes + "empty");
    env.set(KVR_FIXTURES_DIR);  // an existing folder is taken as it is; running it fails later
    EXPECT_EQ(locate_mediainfo(), KVR_FIXTURES_DIR);

    const auto dir = std::filesystem::temp_directory_path() / "kvr-locate-test";
    std::filesystem::create_directories(dir);
    // A bare name that exists in the current folder is that file, not a PATH search.
    const auto old_folder = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is restored below before the
    // temporary folder is removed.
    std::filesystem::current_path(dir);
    std::ofstream("sh") << "#!/bin/sh\n";
    env.set("sh");
    EXPECT_EQ(locate_mediainfo(), "./sh");
    std::filesystem::current_path(old_folder);

    // The file is created, so the fallback to the plain name comes from the invalid UTF-8 in the
    // path and not from a missing file.
    const std::string invalid = (dir / "mi\xFF").string();
    std::ofstream(invalid) << "#!/bin/sh\n";
    env.set(invalid);
    EXPECT_EQ(locate_mediainfo(), "mediainfo");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kvr
