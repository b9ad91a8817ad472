// Processes on Windows: the command line every argument survives, both output streams, the
// exit code, the time limit and a stop that kills the job.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.hpp"

namespace kvr::platform {
namespace {

std::string helper() { return (resource_dir() / KVR_PRINT_ARGS_PATH).string(); }

// Windows hands a process one command line, which the child's C runtime splits again, so
// run_process has to quote and escape. For example, two backslashes before a quote must be sent as
// five: each one doubled, and one more for the quote. The last two arguments would change if a
// command shell stood in between.
TEST(WindowsProcess, EveryArgumentArrivesAsItWasGiven) {
    const std::vector<std::string> args{"plain",
                                        "",
                                        "two words",
                                        "quote\"inside",
                                        "ends with backslash\\",
                                        "\\\\server\\share",
                                        "a\\\\\"b",
                                        "tab\there",
                                        "Ärger \xF0\x9F\x98\x80",
                                        "%PATH%",
                                        "^&|<>"};
    const auto run = run_process(helper(), args);
    ASSERT_TRUE(run.has_value()) << run.error();
    std::string expected;
    // The helper prints one bracketed line per argument, so the empty one must show as "[]" and a
    // lost or split one changes the text.
    for (const auto& arg : args) expected += "[" + arg + "]\n";
    EXPECT_EQ(run->out, expected);
    EXPECT_TRUE(run->status.success());
    EXPECT_EQ(run->stopped, RunStop::None);
}

TEST(WindowsProcess, CapturesBothStreamsAndTheExitCode) {
    // The helper turns on the second stream before it prints "--stderr", so that line is in both
    // outputs. It returns at "--exit" before printing, so neither that nor "3" appears.
    const std::vector<std::string> args{"--stderr", "one", "two", "--exit", "3"};
    const auto run = run_process(helper(), args);
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->out, "[--stderr]\n[one]\n[two]\n");
    EXPECT_EQ(run->err, "{--stderr}\n{one}\n{two}\n");
    // A nonzero exit code is still a completed run: it shows in the status, not as an error.
    EXPECT_FALSE(run->status.success());
    EXPECT_EQ(run->status.describe(), "exit code: 3");
}

TEST(WindowsProcess, TimeLimitAndStopEndTheRunAtOnce) {
    const std::vector<std::string> args{"--sleep"};
    RunOptions limited;
    limited.time_limit = std::chrono::milliseconds(300);
    auto started = std::chrono::steady_clock::now();
    const auto timed = run_process(helper(), args, limited);
    ASSERT_TRUE(timed.has_value()) << timed.error();
    EXPECT_EQ(timed->stopped, RunStop::TimedOut);
    // The child would sleep for 60 seconds, so ending within 20 shows that the limit cut it short,
    // with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

    std::stop_source stop;
    RunOptions stoppable;
    stoppable.stop = stop.get_token();
    // run_process blocks this thread, so the stop has to come from another. The thread is declared
    // after the stop source it refers to, so it is joined before that source is destroyed.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    started = std::chrono::steady_clock::now();
    const auto cancelled = run_process(helper(), args, stoppable);
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_EQ(cancelled->stopped, RunStop::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(WindowsProcess, AMissingProgramFailsWithTheSystemText) {
    const auto run = run_process("Z:\\no\\such\\program.exe", std::vector<std::string>{});
    ASSERT_FALSE(run.has_value());
    // Windows uses 2 for a file not found and 3 for a path not found.
    EXPECT_TRUE(run.error().ends_with("(os error 2)") || run.error().ends_with("(os error 3)"))
        << run.error();
}

TEST(WindowsProcess, AResidentProgramAnswersAndIsKilledWithItsJob) {
    // The order matters: "[hello]" is printed and flushed before the child sleeps, and "[--sleep]"
    // would follow only a minute later. The buffer therefore holds exactly one line while the
    // process is alive.
    const std::vector<std::string> args{"hello", "--sleep"};
    auto process = ResidentProcess::start(helper(), args);
    ASSERT_TRUE(process.has_value()) << process.error();
    std::string buffer;
    const auto wait = (*process)->read_answer(
        buffer, [](std::string_view text) { return text.find('\n') != std::string_view::npos; },
        std::chrono::seconds(20), {});
    EXPECT_EQ(wait, ResidentProcess::Wait::Answered);
    EXPECT_EQ(buffer, "[hello]\n");
    EXPECT_TRUE((*process)->running());
    (*process)->finish(true);
    // The minute is not over yet, so the process can be gone only because finish(true) ended it.
    EXPECT_FALSE((*process)->running());
}

}  // namespace
}  // namespace kvr::platform
