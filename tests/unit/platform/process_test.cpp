#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace kvr::platform {
namespace {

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
    EXPECT_EQ(run.err.size(), 3000004u);
    EXPECT_TRUE(run.err.ends_with("eeetail"));
}

TEST(Process, DescribesExitCodesAndSignals) {
    EXPECT_EQ(run_sh("exit 3").status.describe(), "exit code: 3");
    EXPECT_EQ(run_sh("exit 255").status.describe(), "exit code: 255");
    EXPECT_TRUE(run_sh("exit 0").status.success());
    const auto killed = run_sh("kill -KILL $$");
    EXPECT_FALSE(killed.status.success());
    EXPECT_EQ(killed.status.describe(), "signal: 9 (SIGKILL)");
    EXPECT_EQ(run_sh("kill -TERM $$").status.describe(), "signal: 15 (SIGTERM)");
}

TEST(Process, ChildReadsEndOfInputAndSharesEnvironmentAndFolder) {
    ::setenv("KVR_PROCESS_TEST", "shared value", 1);
    const auto run = run_sh("cat; printf '%s|' \"$KVR_PROCESS_TEST\"; pwd");
    ::unsetenv("KVR_PROCESS_TEST");
    EXPECT_EQ(run.out, "shared value|" + std::filesystem::current_path().string() + "\n");
}

TEST(Process, PassesArgumentsVerbatim) {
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
    EXPECT_EQ(run_process("/tmp", none).error(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace kvr::platform
