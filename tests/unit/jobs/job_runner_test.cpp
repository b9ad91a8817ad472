/*
 * Exercises the runner that spreads per-file work over a pool of threads and reports to an event
 * sink. A job sends its begin event, then current-file and progress events while workers run, and
 * last a done event with the number of results. Results come back in list order, whichever worker
 * finished first. Cancelling ends the job early but normally, with a done event; a thrown fault or
 * a pool that cannot start ends it with an error and none. Recorded events, a hand-moved clock and
 * a forked child make these paths repeatable.
 */
#include "jobs/job_runner.hpp"

#include <fmt/ranges.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <latch>
#include <stdexcept>
#include <stop_token>

#include "tests/support/recording_sink.hpp"

namespace kvr {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr JobEventNames k_names{"t:begin", "t:current", "t:progress", "t:done"};

// Numbers start at 0 and have no padding, so list order differs from byte order: clip-10 sorts
// before clip-2 as text. Tests of result order must compare positions in this list.
std::vector<std::string> make_paths(std::size_t count) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i)
        paths.push_back("/media/dir/clip-" + std::to_string(i) + ".mkv");
    return paths;
}

// Returns the path itself, so a job's results can be compared directly with its input list.
const FileWork<std::string> k_echo = [](const std::string& path, const std::string&) {
    return std::optional<std::string>(path);
};

// A clock that moves only when a test moves it.
struct ManualClock {
    // Atomic because a pool thread may advance the time in its work while the job reads it.
    std::atomic<std::int64_t> ms{0};
    // The returned function holds a pointer to this object, which must outlive every job using it.
    JobClock clock() {
        return [this] { return std::chrono::steady_clock::time_point(milliseconds(ms.load())); };
    }
};

TEST(JobRunner, ProgressIsThinnedToStepsAndTheTotal) {
    // The totals surround the point where thinning starts. Up to 399 the step is 1, giving 399
    // events; 400 has step 2 and gives 200; 401 also has step 2 but adds the odd final count,
    // giving 201.
    for (const std::size_t total : {0u, 1u, 150u, 399u, 400u, 401u, 1000u, 100000u}) {
        test::RecordingSink sink;
        std::stop_source stop;
        const auto paths = make_paths(total);
        const auto results = run_file_job(paths, 4, stop.get_token(), sink, k_names, k_echo);
        ASSERT_TRUE(results) << results.error();
        EXPECT_EQ(*results, paths);  // list order, whatever order the workers finished in

        const auto names = sink.names();
        // Even an empty list yields begin and done, which also makes front and back valid below.
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names.front(), "t:begin");
        EXPECT_EQ(names.back(), "t:done");
        EXPECT_EQ(sink.named("t:begin"), std::vector<Json>{Json(total)});
        EXPECT_EQ(sink.named("t:done"), std::vector<Json>{Json(total)});

        const std::size_t step = std::max<std::size_t>(total / 200, 1);
        std::vector<std::size_t> expected, seen;
        for (std::size_t d = 1; d <= total; ++d)
            if (d % step == 0 || d == total) expected.push_back(d);
        for (const auto& p : sink.named("t:progress")) {
            // Comparing the whole dump also rejects extra fields or a wrong total.
            EXPECT_EQ(p.dump(), fmt::format(R"({{"done":{},"total":{}}})",
                                            p["done"].get<std::size_t>(), total));
            seen.push_back(p["done"].get<std::size_t>());
        }
        // Four workers may deliver their events out of order. Duplicates survive the sort, so a
        // count reported twice still fails.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, expected) << total;
        EXPECT_LT(seen.size(), 400u);
    }
}

TEST(JobRunner, FilesWithoutResultLeaveNoGapAndAreNotCounted) {
    test::RecordingSink sink;
    std::stop_source stop;
    const auto paths = make_paths(10);
    // Each name holds a single digit from 0 to 9, so exactly five of the ten files give a result.
    const FileWork<std::string> odd_only = [](const std::string& path, const std::string& name) {
        return name.find_first_of("13579") != std::string::npos ? std::optional(path)
                                                                : std::nullopt;
    };
    const auto results = run_file_job(paths, 3, stop.get_token(), sink, k_names, odd_only);
    ASSERT_TRUE(results);
    EXPECT_THAT(*results, ElementsAre(paths[1], paths[3], paths[5], paths[7], paths[9]));
    EXPECT_EQ(sink.named("t:done"), std::vector<Json>{Json(5)});
    EXPECT_EQ(sink.named("t:progress").size(), 5u);  // step 1: one per counted file
}

TEST(JobRunner, CancelStopsFilesNotYetStarted) {
    test::RecordingSink sink;
    std::stop_source stop;
    const auto paths = make_paths(100);
    // The file in progress when the cancel comes runs to its end and is kept.
    const FileWork<std::string> cancel_at_50 = [&](const std::string& path,
                                                   const std::string& name) {
        // The 50th file, as numbering starts at 0. With one worker, exactly the files 0 to 49 are
        // finished.
        if (name == "clip-49.mkv") stop.request_stop();
        return std::optional(path);
    };
    const auto results = run_file_job(paths, 1, stop.get_token(), sink, k_names, cancel_at_50);
    ASSERT_TRUE(results);
    EXPECT_THAT(*results, ElementsAreArray(paths.begin(), paths.begin() + 50));
    EXPECT_EQ(sink.named("t:done"), std::vector<Json>{Json(50)});
    for (const auto& p : sink.named("t:progress")) EXPECT_LE(p["done"].get<int>(), 50);

    // With several workers the answer is still in list order and matches the done event.
    test::RecordingSink sink4;
    // The work captures the stop source by reference, so it will cancel this new one. With the old
    // source the second job would start already stopped.
    stop = std::stop_source();
    const auto results4 = run_file_job(paths, 4, stop.get_token(), sink4, k_names, cancel_at_50);
    ASSERT_TRUE(results4);
    // Orders by position in the input, since the names themselves do not sort in list order.
    EXPECT_TRUE(std::is_sorted(results4->begin(), results4->end(), [&](auto& a, auto& b) {
        return std::find(paths.begin(), paths.end(), a) < std::find(paths.begin(), paths.end(), b);
    }));
    EXPECT_LT(results4->size(), 100u);
    EXPECT_EQ(sink4.named("t:done"), std::vector<Json>{Json(results4->size())});
}

// No value means 4 workers, and others are held within 1 to 32. The largest 64-bit value shows
// that nothing wraps on the way.
TEST(JobRunner, WorkerCountIsClamped) {
    struct Case {
        std::optional<std::uint64_t> concurrency;
        std::size_t workers;
    } cases[] = {{std::nullopt, 4}, {0, 1},   {1, 1},    {16, 16},
                 {32, 32},          {33, 32}, {100, 32}, {UINT64_MAX, 32}};
    for (const auto& c : cases) EXPECT_EQ(clamp_workers(c.concurrency), c.workers);
}

TEST(JobRunner, RunsExactlyNFilesAtOnce) {
    for (const std::size_t workers : {1u, 3u, 32u}) {
        std::atomic<int> running{0}, most{0};
        // The first N files meet: that needs N threads at once; the count shows no more ran.
        std::latch all_started(static_cast<std::ptrdiff_t>(workers));
        auto ran = run_on_pool(workers, workers * 4, [&](std::size_t i) {
            const int now = ++running;
            int seen = most.load();
            // A failed exchange reloads the highest count seen, so the loop ends once this thread
            // has stored its count or another has stored one at least as high.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Nobody passes until all N have arrived, so a smaller pool would hang here. Later
            // indexes skip the latch, whose count is used up by then.
            if (i < workers) all_started.arrive_and_wait();
            --running;
        });
        ASSERT_TRUE(ran);
        EXPECT_EQ(most.load(), static_cast<int>(workers));
    }
}

// One worker and a clock moved only by the work make the times exact. At 60 ms per file, clip-1
// starts at 60, which is not more than 60, so clip-2 at 120 is the first announced and the wait
// restarts from there. At 61 ms every file but the first qualifies.
TEST(JobRunner, CurrentFileIsAnnouncedAfterMoreThan60Ms) {
    struct Case {
        int file_ms;
        std::vector<std::string> announced;
    } cases[] = {
        {0, {}},
        {60, {"clip-2.mkv", "clip-4.mkv", "clip-6.mkv"}},  // at 120, 240, 360 ms
        {61,
         {"clip-1.mkv", "clip-2.mkv", "clip-3.mkv", "clip-4.mkv", "clip-5.mkv", "clip-6.mkv",
          "clip-7.mkv"}},
    };
    for (const auto& c : cases) {
        test::RecordingSink sink;
        ManualClock time;
        std::stop_source stop;
        const FileWork<std::string> timed = [&](const std::string& path, const std::string&) {
            time.ms += c.file_ms;
            return std::optional(path);
        };
        ASSERT_TRUE(
            run_file_job(make_paths(8), 1, stop.get_token(), sink, k_names, timed, time.clock()));
        std::vector<std::string> announced;
        for (const auto& p : sink.named("t:current")) announced.push_back(p.get<std::string>());
        EXPECT_EQ(announced, c.announced) << c.file_ms;
    }
}

TEST(JobRunner, FaultEndsTheJobAndBecomesTheFaultText) {
    test::RecordingSink sink;
    std::stop_source stop;
    const FileWork<std::string> faulty = [](const std::string& path, const std::string& name) {
        if (name == "clip-3.mkv") throw std::runtime_error("boom");
        return std::optional(path);
    };
    // The message of the exception thrown on a pool thread must reach this caller and fill the
    // braces in the template.
    const auto outcome = guard_job<std::vector<std::string>>(
        [&] { return run_file_job(make_paths(20), 2, stop.get_token(), sink, k_names, faulty); },
        "crc task failed: {}");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "crc task failed: boom");
    EXPECT_TRUE(sink.named("t:done").empty());
}

// With a process limit of one, no thread can be made: the job fails with the system's
// text after its begin event and sends no done event. Root ignores the limit, so the child
// gives up root first.
TEST(JobRunner, PoolThatCannotBeCreatedFailsWithTheSystemText) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // The limit cannot be raised again without privilege, so it is set in a child. The child's
    // sink is its own copy of memory, hence the outcome returns as text through the pipe.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is changed, the process no longer has the right to
        // change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const rlimit one{1, 1};
        if (setrlimit(RLIMIT_NPROC, &one) != 0) _exit(4);
        test::RecordingSink sink;
        std::stop_source stop;
        const auto outcome =
            run_file_job(make_paths(3), 4, stop.get_token(), sink, k_names, k_echo);
        const std::string text =
            fmt::format("{}|{}", outcome ? "ok" : outcome.error(), fmt::join(sink.names(), ","));
        if (write(out[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(5);
        // Leaves at once, without running the test framework's remaining code or exit handlers a
        // second time in the child.
        _exit(0);
    }
    // While the parent holds a write end open, the read loop below would never see the end of the
    // data.
    close(out[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Exit codes 3, 4 and 5 tell which step failed in the child: giving up root, setting the limit
    // or writing the text.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(text, "Resource temporarily unavailable (os error 11)|t:begin");
}

// A trailing slash is ignored, an invalid byte becomes the UTF-8 replacement character, and a path
// ending in the root or in two dots has no name to show.
TEST(JobRunner, DisplayNameIsTheLastComponent) {
    EXPECT_EQ(display_name("/media/clip.mkv"), "clip.mkv");
    EXPECT_EQ(display_name("/media/dir/"), "dir");
    EXPECT_EQ(display_name("/media/\xff.mkv"), "\xef\xbf\xbd.mkv");
    EXPECT_EQ(display_name("/"), "");
    EXPECT_EQ(display_name("/media/.."), "");
}

}  // namespace
}  // namespace kvr
