#pragma once
#include <atomic>
#include <chrono>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvr::platform {

// How a finished child process ended.
struct ExitStatus {
    bool signalled = false;    // ended by a signal instead of exiting
    int code = 0;              // exit code when it exited
    int signal = 0;            // signal number when it was signalled
    bool core_dumped = false;  // the signal left a core dump

    // True when the process exited with code 0.
    bool success() const { return !signalled && code == 0; }
    // "exit code: 3", or "signal: 9 (SIGKILL)" for a run ended by a signal.
    std::string describe() const;
};

// Why a run was ended before the program finished on its own.
enum class RunStop {
    None,       // the program ended by itself
    TimedOut,   // the time limit passed
    Cancelled,  // the cancel flag was set
};

// Limits and additions for one run.
struct RunOptions {
    // The longest the program may run; none: no limit.
    std::optional<std::chrono::milliseconds> time_limit;
    // Checked several times a second; once set, the run ends.
    const std::atomic<bool>* cancel = nullptr;
    // "NAME=value" entries set in the child's environment on top of this process's.
    std::vector<std::string> environment;
};

// Everything a finished process printed, with how it ended.
struct ProcessOutput {
    ExitStatus status;
    RunStop stopped = RunStop::None;  // set when the run was ended from here
    std::string out;                  // standard output, in full
    std::string err;                  // standard error, in full
};

// Runs a program with an argument vector (no shell, no quoting) and waits for it to end.
// A program name without a slash is searched on PATH. Standard input reads /dev/null; both
// output streams are captured in full and read together, so a large output on either never
// blocks the child. The child gets this process's environment (plus the options' entries) and
// current folder, and runs in a process group of its own: when the time limit passes or the
// cancel flag is set, the whole group (the program and whatever it started) is killed at once
// and the run answers with `stopped` set. Fails with the system error text when the program
// cannot be started.
std::expected<ProcessOutput, std::string> run_process(const std::string& program,
                                                      std::span<const std::string> args,
                                                      const RunOptions& options = {});

// The environment entry that gives a child a UTF-8 character locale ("LC_ALL=C.UTF-8") when
// the locale that LC_ALL, LC_CTYPE and LANG select (in that order; nullptr or empty: unset)
// is not a UTF-8 one: none set, "C", "POSIX", another character set, or a locale that is not
// installed. None when it already is.
std::optional<std::string> utf8_locale_entry(const char* lc_all, const char* lc_ctype,
                                             const char* lang);
// The same for this process's environment.
std::optional<std::string> utf8_locale_entry();

}  // namespace kvr::platform
