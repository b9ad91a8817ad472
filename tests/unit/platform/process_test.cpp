/*
 * Starts real shell programs through run_process and checks what it hands back: both output
 * streams, the way the program ended, and whether it was stopped by a time limit or a request. A
 * program that cannot be started is an error value, while one that runs and fails is a normal
 * result with its status. The last test covers the choice of a locale entry for a child's
 * environment, which needs no process.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace kvr::platform {
namespace {

// Turns a failed start into an exception, so the tests can use the result directly. A script that
// exits with an error does not throw; its status is in the returned output.
ProcessOutput run_sh(const std::string& script) {
    const std::vector<std::string> args{"-c", script};
    auto run = run_process("sh", args);
    if (!run) throw std::runtime_error(run.error());
    return *run;
}

TEST(Process, CapturesBothStreamsInFullWithoutBlocking) {
    // Several megabytes on each stream, standard error first: reading one stream to its end
    // before the other would leave the child blocked on a full pipe.
    const auto run = run_sh(
        "head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 5000000 /dev/zero | tr '\\0' o;"
        "printf tail >&2");
    EXPECT_TRUE(run.status.success());
    EXPECT_EQ(run.out.size(), 5000000u);
    // 3,000,000 bytes from tr and 4 from "tail". The ending shows that the late write, made after
    // standard output was filled, was also collected and in order.
    EXPECT_EQ(run.err.size(), 3000004u);
    EXPECT_TRUE(run.err.ends_with("eeetail"));
}

TEST(Process, DescribesExitCodesAndSignals) {
    EXPECT_EQ(run_sh("exit 3").status.describe(), "exit code: 3");
    EXPECT_EQ(run_sh("exit 255").status.describe(), "exit code: 255");
    EXPECT_TRUE(run_sh("exit 0").status.success());
    // $$ is the shell's own id, so the started program itself dies from the signal, not a child of
    // it whose end the shell would report as an exit code.
    const auto killed = run_sh("kill -KILL $$");
    EXPECT_FALSE(killed.status.success());
    EXPECT_EQ(killed.status.describe(), "signal: 9 (SIGKILL)");
    EXPECT_EQ(run_sh("kill -TERM $$").status.describe(), "signal: 15 (SIGTERM)");
}

TEST(Process, ChildReadsEndOfInputAndSharesEnvironmentAndFolder) {
    ::setenv("KVR_PROCESS_TEST", "shared value", 1);
    // cat returns at once, and without output, only if its input is already at its end. With the
    // test's own input passed on, it could wait forever.
    const auto run = run_sh("cat; printf '%s|' \"$KVR_PROCESS_TEST\"; pwd");
    ::unsetenv("KVR_PROCESS_TEST");
    EXPECT_EQ(run.out, "shared value|" + std::filesystem::current_path().string() + "\n");
}

TEST(Process, PassesArgumentsVerbatim) {
    // After -c and the script, "sh" becomes $0 and the rest become "$@". printf repeats its format
    // for each argument, so the brackets show where one ends, even the empty one. The quotes,
    // $HOME and * come out unchanged because no further shell reads them on the way.
    const std::vector<std::string> args{"-c", "printf '[%s]' \"$@\"", "sh", "a b", "",
                                        "-x", "\"quoted\" $HOME *"};
    const auto run = run_process("sh", args);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->out, "[a b][][-x][\"quoted\" $HOME *]");
}

TEST(Process, StartFailuresCarryTheSystemErrorText) {
    const std::vector<std::string> none;
    EXPECT_EQ(run_process("/nonexistent/tool", none).error(),
              "No such file or directory (os error 2)");
    EXPECT_EQ(run_process("kvr-no-such-program-on-path", none).error(),
              "No such file or directory (os error 2)");
    // /tmp exists but is a folder, and executing a folder is refused with error 13 rather than 2.
    EXPECT_EQ(run_process("/tmp", none).error(), "Permission denied (os error 13)");
}

// True while the process exists and is not a zombie waiting for whoever adopted it.
bool running(int pid) {
    // Up to 100 looks 10 ms apart give the process about a second to disappear, since a killed
    // process can remain visible for a moment.
    for (int tries = 0; tries < 100; ++tries) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return false;
        // The state letter follows the program name, which stands in brackets: in "123 (sleep) S
        // 1" the search finds the closing bracket and the letter is two characters on.
        const auto state = text.find(") ");
        if (state == std::string::npos || text[state + 2] == 'Z' || text[state + 2] == 'X')
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A program that never ends, and a helper it started that holds its output open: each
// way of stopping ends the whole group promptly, the helper included.
TEST(Process, LimitsEndTheWholeProcessGroup) {
    using namespace std::chrono_literals;
    // Later asks for the stop 300 ms after the start, Before already asks ahead of it. With a
    // limit of 60 s and a later stop, the stop comes first and must be the reason reported.
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> limit;
        enum { Never, Before, Later } stop;
        RunStop expected;
    };
    const Case cases[] = {
        {"time limit", 300ms, Case::Never, RunStop::TimedOut},
        {"stop", std::nullopt, Case::Later, RunStop::Cancelled},
        {"stop before the limit", 60s, Case::Later, RunStop::Cancelled},
        {"stopped before the start", std::nullopt, Case::Before, RunStop::Cancelled},
    };
    for (const auto& c : cases) {
        std::stop_source stop;
        if (c.stop == Case::Before) stop.request_stop();
        RunOptions options{.time_limit = c.limit, .stop = stop.get_token(), .environment = {}};
        std::thread canceller([&] {
            if (c.stop != Case::Later) return;
            std::this_thread::sleep_for(300ms);
            stop.request_stop();
        });
        // The helper's id is printed before anything can stop the program only when the stop
        // comes later; a program killed at its start may print nothing.
        const std::vector<std::string> args{"-c", "sleep 1000 & echo $!; wait"};
        const auto started = std::chrono::steady_clock::now();
        const auto run = run_process("sh", args, options);
        const auto took = std::chrono::steady_clock::now() - started;
        // The thread has to be joined before the first ASSERT, which may leave the test:
        // destroying a thread that is still joinable ends the whole program.
        canceller.join();
        ASSERT_TRUE(run) << c.name;
        EXPECT_EQ(run->stopped, c.expected) << c.name;
        EXPECT_EQ(run->status.describe(), "signal: 9 (SIGKILL)") << c.name;
        // The helper holds the output pipe open for 1,000 s. If just the shell were killed,
        // reading to the end of the output would last that long; 1.5 s leaves room for the 300 ms
        // wait and a slow machine.
        EXPECT_LT(took, 1500ms) << c.name;
        if (run->out.empty()) continue;
        const int helper = std::stoi(run->out);
        EXPECT_FALSE(running(helper)) << c.name << ": the helper outlived the stop";
    }
}

TEST(Process, AProgramThatClosesItsOutputIsStillHeldToTheLimit) {
    using namespace std::chrono_literals;
    // The shell closes both outputs first, so their pipes end at once while the program lives on.
    // The limit must therefore also cover the wait for its exit, not just the reading.
    const std::vector<std::string> args{"-c", "exec >&- 2>&-; sleep 1000"};
    const auto run = run_process("sh", args, {.time_limit = 200ms, .stop = {}, .environment = {}});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->stopped, RunStop::TimedOut);
}

TEST(Process, EnvironmentEntriesGoOnTopOfThisProcesssOwn) {
    ::setenv("KVR_PROCESS_TEST", "old", 1);
    const std::vector<std::string> args{"-c", "printf '%s|%s' \"$KVR_PROCESS_TEST\" \"$HOME\""};
    const auto run = run_process(
        "sh", args,
        {.time_limit = std::nullopt, .stop = {}, .environment = {"KVR_PROCESS_TEST=new"}});
    ::unsetenv("KVR_PROCESS_TEST");
    ASSERT_TRUE(run);
    // The entry replaces the inherited value "old", while HOME, which is not listed, still comes
    // from this process. The test needs HOME to be set.
    EXPECT_EQ(run->out, std::string("new|") + std::getenv("HOME"));
}

TEST(Process, AUtf8LocaleIsAddedOnlyWhenTheSelectedOneIsNot) {
    const std::optional<std::string> add = "LC_ALL=C.UTF-8";
    struct Case {
        const char *lc_all, *lc_ctype, *lang;
        std::optional<std::string> expected;
    };
    // The first of LC_ALL, LC_CTYPE and LANG that is neither null nor empty decides. With "",
    // "C.UTF-8" and "C", LC_ALL is passed over and LC_CTYPE selects UTF-8, so nothing is added.
    // The name alone is not enough: xx_YY.UTF-8 ends like a UTF-8 locale but is not available, so
    // the entry is still needed.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, add},
        {nullptr, nullptr, "C", add},
        {"POSIX", nullptr, "C.UTF-8", add},      // LC_ALL wins
        {nullptr, nullptr, "xx_YY.UTF-8", add},  // not installed
        {nullptr, nullptr, "C.UTF-8", std::nullopt},
        {"", "C.UTF-8", "C", std::nullopt},  // empty is unset
        {"C.utf8", nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_locale_entry(c.lc_all, c.lc_ctype, c.lang), c.expected)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

}  // namespace
}  // namespace kvr::platform
