#include "jobs/scan_job.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <stop_token>

#include "tests/support/recording_sink.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr {
namespace {

using ::testing::ElementsAre;

// Collects what the job writes to its diagnostics stream.
class CapturedStream {
  public:
    // The buffer and size are declared before the stream, so their initialisers run first. In the
    // other order they would run after open_memstream had been given their addresses and could
    // wipe what it stored there.
    CapturedStream() : m_stream(open_memstream(&m_buffer, &m_size)) {}
    ~CapturedStream() {
        // The stream has to be closed first, since closing may still update the buffer pointer.
        // The buffer belongs to the caller and is freed separately.
        std::fclose(m_stream);
        std::free(m_buffer);
    }
    std::FILE* get() { return m_stream; }
    std::string text() {
        // The buffer pointer and size are only up to date after a flush. Later writes may move the
        // buffer, hence the copy.
        std::fflush(m_stream);
        return std::string(m_buffer, m_size);
    }

  private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_stream;
};

TEST(ScanJob, FailedAnalysisKeepsItsPlaceWithItsText) {
    test::TempDir dir;
    dir.write("m/a.mkv");
    dir.write("m/bad.mkv");
    dir.write("m/c.mkv");
    ScanSetup setup;
    setup.paths = {dir / "m"};
    // Two workers can finish in any order, yet the records must come back in path order, with the
    // failed file in the middle.
    setup.workers = 2;
    setup.analyse = [](const std::string& path) -> std::expected<MediaRecord, std::string> {
        if (path.ends_with("bad.mkv"))
            return std::unexpected("MediaInfo exited with exit code: 3: broken");
        MediaRecord record;
        record.path = path;
        record.file_name = "analysed";
        return record;
    };
    test::RecordingSink sink;
    std::stop_source stop;
    const auto records = run_scan_job(setup, stop.get_token(), sink);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 3u);
    EXPECT_EQ((*records)[0].file_name, "analysed");
    const auto& failed = (*records)[1];
    // The job fills in the path and file name itself, as the analyser returned only a text, and
    // that text becomes the sole warning. Members that only an analysis could supply stay empty or
    // zero.
    EXPECT_EQ(failed.path, dir / "m/bad.mkv");
    EXPECT_EQ(failed.file_name, "bad.mkv");
    EXPECT_THAT(failed.warnings, ElementsAre("MediaInfo exited with exit code: 3: broken"));
    EXPECT_EQ(failed.size_bytes, 0u);
    EXPECT_FALSE(failed.video.has_value());
    EXPECT_EQ((*records)[2].path, dir / "m/c.mkv");

    const auto names = sink.names();
    EXPECT_EQ(names.front(), "scan:counting");
    EXPECT_EQ(names[1], "scan:begin");
    EXPECT_EQ(names.back(), "scan:done");
    EXPECT_EQ(sink.named("scan:counting"), std::vector<Json>{Json(nullptr)});
    EXPECT_EQ(sink.named("scan:begin"), std::vector<Json>{Json(3)});
    // A failed file also counts as progress, so the three steps add up to the total announced in
    // scan:begin.
    EXPECT_EQ(sink.named("scan:progress").size(), 3u);
    EXPECT_EQ(sink.named("scan:done"), std::vector<Json>{Json(3)});
}

TEST(ScanJob, NothingFound) {
    test::TempDir dir;
    ScanSetup setup;
    // Neither a missing folder nor a text file counts as an error: the scan succeeds with a total
    // of 0 and sends no progress event.
    setup.paths = {dir / "missing", dir.write("notes.txt")};
    setup.analyse = [](const std::string&) -> std::expected<MediaRecord, std::string> {
        throw std::logic_error("no file should be analysed");
    };
    test::RecordingSink sink;
    std::stop_source stop;
    const auto records = run_scan_job(setup, stop.get_token(), sink);
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());
    EXPECT_THAT(sink.names(), ElementsAre("scan:counting", "scan:begin", "scan:done"));
    EXPECT_EQ(sink.named("scan:begin"), std::vector<Json>{Json(0)});
    EXPECT_EQ(sink.named("scan:done"), std::vector<Json>{Json(0)});
}

TEST(ScanJob, SlowAnalysisLineAbove400Ms) {
    struct Case {
        int file_ms;
        std::string line;
    } cases[] = {{400, ""}, {401, "[kvr] slow analyze 401ms: clip.mkv\n"}};
    for (const auto& c : cases) {
        test::TempDir dir;
        std::atomic<std::int64_t> now_ms{0};
        CapturedStream diagnostics;
        ScanSetup setup;
        setup.paths = {dir.write("clip.mkv")};
        setup.workers = 1;
        // The job reads this clock instead of the real one. The analyser moves it on by 400 or 401
        // ms, so the measured time is exact: 400 stays silent and 401 prints the line. A single
        // worker makes sure that nothing else moves the clock meanwhile.
        setup.clock = [&] {
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now_ms.load()));
        };
        setup.diagnostics = diagnostics.get();
        setup.analyse = [&](const std::string& path) -> std::expected<MediaRecord, std::string> {
            now_ms += c.file_ms;
            return failure_record(path, "x");
        };
        NullEventSink sink;
        std::stop_source stop;
        ASSERT_TRUE(run_scan_job(setup, stop.get_token(), sink));
        EXPECT_EQ(diagnostics.text(), c.line);
    }
}

}  // namespace
}  // namespace kvr
