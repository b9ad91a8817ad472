#pragma once
#include <expected>
#include <span>
#include <string>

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

// Everything a finished process printed, with how it ended.
struct ProcessOutput {
    ExitStatus status;
    std::string out;  // standard output, in full
    std::string err;  // standard error, in full
};

// Runs a program with an argument vector (no shell, no quoting) and waits for it to end.
// A program name without a slash is searched on PATH. Standard input reads /dev/null; both
// output streams are captured in full and read together, so a large output on either never
// blocks the child. The child gets this process's environment and current folder. Fails with
// the system error text when the program cannot be started.
std::expected<ProcessOutput, std::string> run_process(const std::string& program,
                                                      std::span<const std::string> args);

}  // namespace kvr::platform
