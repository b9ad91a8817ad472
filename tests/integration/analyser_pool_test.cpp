// The pool of kestrova-analyser helpers against the per-file command-line path, and its faults.
#include "analysis/analyser_pool.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "analysis/codec_catalogue.hpp"
#include "analysis/track_mapping.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> media_fixtures() {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(KVR_FIXTURES_DIR "/media"))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

Json record_or_text(const std::expected<MediaRecord, std::string>& result) {
    return result ? to_json(*result) : Json(result.error());
}

TEST(AnalyserPool, GivesTheSameRecordsAsTheCommandLinePath) {
    AnalyserPool pool(KVR_ANALYSER_PATH, 7);  // replaced several times on the way
    const auto& catalogue = codec_catalogue();
    TempDir dir;
    auto files = media_fixtures();
    files.push_back((dir / "missing.mp4").string());
    const std::string odd_name = (dir / "caf\xe9.wav").string();  // not UTF-8
    fs::copy_file(KVR_FIXTURES_DIR "/media/tone_pcm.wav", odd_name);
    files.push_back(odd_name);
    for (const bool thorough : {false, true}) {
        for (const auto& file : files) {
            EXPECT_EQ(record_or_text(analyze_file(pool, file, catalogue, thorough)),
                      record_or_text(analyze_file("mediainfo", file, catalogue, thorough)))
                << file << (thorough ? " thorough" : " quick");
        }
    }
}

// A helper fault injected through the helper's test switch: set before the pool starts one.
class FaultyHelpers : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("KVR_ANALYSER_TEST_FAULT", fault().c_str(), 1); }
    void TearDown() override { ::unsetenv("KVR_ANALYSER_TEST_FAULT"); }
    virtual std::string fault() const = 0;
};

class CrashingHelpers : public FaultyHelpers {
    std::string fault() const override { return "crash:crash-here"; }
};
class HangingHelpers : public FaultyHelpers {
    std::string fault() const override { return "hang:hang-here"; }
};

TEST_F(CrashingHelpers, ACrashFailsItsFileAndTheNextFileIsAnalysed) {
    TempDir dir;
    const auto crashing = dir.write("crash-here.wav", "RIFF");
    AnalyserPool pool(KVR_ANALYSER_PATH);
    const auto& catalogue = codec_catalogue();
    const auto failed = analyze_file(pool, crashing, catalogue, false);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("MediaInfo exited with signal: 6 (SIGABRT)"))
        << failed.error();
    const auto next = analyze_file(pool, KVR_FIXTURES_DIR "/media/tone.flac", catalogue, false);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->file_name, "tone.flac");
}

TEST_F(HangingHelpers, AHangEndsAtTheTimeLimitAndTheHelperGoes) {
    TempDir dir;
    const auto hanging = dir.write("hang-here.wav", "RIFF");
    AnalyserPool pool(KVR_ANALYSER_PATH);
    ASSERT_TRUE(pool.analyse(KVR_FIXTURES_DIR "/media/tone.flac", false));
    const auto helpers = pool.idle_helpers();
    ASSERT_EQ(helpers.size(), 1u);
    const auto started = std::chrono::steady_clock::now();
    const auto failed = pool.analyse(hanging, false, {.time_limit = std::chrono::seconds(1)});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "MediaInfo did not finish within 1 s.");
    EXPECT_TRUE(pool.idle_helpers().empty());
    EXPECT_NE(::kill(helpers[0], 0), 0);  // killed and reaped
    EXPECT_TRUE(pool.analyse(KVR_FIXTURES_DIR "/media/tone.flac", false));
}

TEST_F(HangingHelpers, CancelEndsTheFileWithinASecond) {
    TempDir dir;
    const auto hanging = dir.write("hang-here.wav", "RIFF");
    AnalyserPool pool(KVR_ANALYSER_PATH);
    std::atomic<bool> cancel{false};
    std::jthread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    const auto started = std::chrono::steady_clock::now();
    const auto failed =
        pool.analyse(hanging, false, {.time_limit = std::nullopt, .cancel = &cancel});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), k_analysis_cancelled);
    EXPECT_TRUE(pool.idle_helpers().empty());
}

TEST(AnalyserPool, ReplacesAHelperAfterItsNumberOfFiles) {
    AnalyserPool pool(KVR_ANALYSER_PATH, 2);
    ASSERT_TRUE(pool.analyse(KVR_FIXTURES_DIR "/media/tone.flac", false));
    const auto first = pool.idle_helpers();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(pool.analyse(KVR_FIXTURES_DIR "/media/tone.flac", false));
    EXPECT_TRUE(pool.idle_helpers().empty());  // its second file was its last
    EXPECT_NE(::kill(first[0], 0), 0);
    ASSERT_TRUE(pool.analyse(KVR_FIXTURES_DIR "/media/tone.flac", false));
    ASSERT_EQ(pool.idle_helpers().size(), 1u);
    EXPECT_NE(pool.idle_helpers()[0], first[0]);
}

TEST(AnalyserPool, AMissingHelperProgramFailsWithTheRunText) {
    AnalyserPool pool("/nonexistent/kestrova-analyser");
    const auto failed = pool.analyse(KVR_FIXTURES_DIR "/media/tone.flac", false);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(
        failed.error().starts_with("Could not run MediaInfo (/nonexistent/kestrova-analyser)"))
        << failed.error();
}

TEST(AnalyserPool, IsFoundBesideTheProgramUnlessMediaInfoIsChosen) {
    ::unsetenv("KVR_MEDIAINFO");
    const auto found = locate_analyser();
    ASSERT_TRUE(found);
    EXPECT_EQ(fs::path(*found).filename(), "kestrova-analyser");
    ::setenv("KVR_MEDIAINFO", KVR_FIXTURES_DIR "/fake/exit_3", 1);
    EXPECT_FALSE(locate_analyser());
    ::unsetenv("KVR_MEDIAINFO");
}

}  // namespace
}  // namespace kvr::test
