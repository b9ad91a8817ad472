#include "analysis/tool_runner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/fixtures/fake/failure_texts.hpp"

namespace kvr {
namespace {

const std::string k_fakes = KVR_FIXTURES_DIR "/fake/";

std::vector<std::string> echoed_args(const std::string& path, bool thorough) {
    const auto report = run_mediainfo(k_fakes + "echo_args", path, thorough);
    if (!report) throw std::runtime_error(report.error());
    return Json::parse((*report)["media"]["track"][0]["Comment"].get<std::string>());
}

TEST(ToolRunner, CommandLineIsExactlyTheDocumentedArguments) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(echoed_args("/m/a b.mkv", false),
              (Args{"--ParseSpeed=0", "--Output=JSON", "/m/a b.mkv"}));
    EXPECT_EQ(echoed_args("/m/a b.mkv", true), (Args{"--Output=JSON", "/m/a b.mkv"}));
    // A leading dash would make MediaInfo read the name as an option ("-f" is one).
    EXPECT_EQ(echoed_args("-f", true), (Args{"--Output=JSON", "./-f"}));
    EXPECT_EQ(echoed_args("--Output=XML", false),
              (Args{"--ParseSpeed=0", "--Output=JSON", "./--Output=XML"}));
    EXPECT_EQ(echoed_args("", true), (Args{"--Output=JSON", ""}));
}

TEST(ToolRunner, FailureTexts) {
    for (const auto& [fake, text] : test::k_fake_failure_texts) {
        const auto report = run_mediainfo(k_fakes + fake, "/m/a.mkv", false);
        ASSERT_FALSE(report) << fake;
        EXPECT_EQ(report.error(), text) << fake;
    }
}

TEST(ToolRunner, ToolThatCannotStart) {
    EXPECT_EQ(run_mediainfo("/nonexistent/mediainfo", "a.mkv", false).error(),
              "Could not run MediaInfo (/nonexistent/mediainfo): No such file or directory (os "
              "error 2). Is the MediaInfo CLI available?");
    EXPECT_EQ(run_mediainfo(KVR_FIXTURES_DIR, "a.mkv", false).error(),
              "Could not run MediaInfo (" KVR_FIXTURES_DIR
              "): Permission denied (os error 13). Is the MediaInfo CLI available?");
}

TEST(ToolRunner, MegabytesOnBothStreamsAreReadInFull) {
    const auto report = run_mediainfo(k_fakes + "huge_output", "a.mkv", false);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ((*report)["media"]["track"][0]["Comment"].get<std::string>().size(), 4000000u);
}

TEST(ToolRunner, ParseReportAllowsWhiteSpaceOnly) {
    EXPECT_TRUE(parse_report(" \n\t{\"media\": null}\r\n "));
    EXPECT_TRUE(parse_report("[]"));
    EXPECT_FALSE(parse_report("{} {}"));
    EXPECT_FALSE(parse_report("\xEF\xBB\xBF{}x"));
    EXPECT_FALSE(parse_report("{\"a\": \"\xFF\"}"));
}

// Restores an environment variable when the test ends.
class EnvGuard {
  public:
    explicit EnvGuard(const char* name) : m_name(name) {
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
    env.set(k_fakes + "empty");
    EXPECT_EQ(locate_mediainfo(), k_fakes + "empty");
    env.set(KVR_FIXTURES_DIR);  // an existing folder is taken as it is; running it fails later
    EXPECT_EQ(locate_mediainfo(), KVR_FIXTURES_DIR);

    const auto dir = std::filesystem::temp_directory_path() / "kvr-locate-test";
    std::filesystem::create_directories(dir);
    // A bare name that exists in the current folder is that file, not a PATH search.
    const auto old_folder = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::ofstream("sh") << "#!/bin/sh\n";
    env.set("sh");
    EXPECT_EQ(locate_mediainfo(), "./sh");
    std::filesystem::current_path(old_folder);

    const std::string invalid = (dir / "mi\xFF").string();
    std::ofstream(invalid) << "#!/bin/sh\n";
    env.set(invalid);
    EXPECT_EQ(locate_mediainfo(), "mediainfo");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kvr
