#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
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
    Cancelled,  // a stop was requested
};

// Limits and additions for one run.
struct RunOptions {
    // The longest the program may run; none: no limit.
    std::optional<std::chrono::milliseconds> time_limit;
    // Once a stop is requested, the run's process group is killed at once (by the thread
    // that asks) and the run answers `RunStop::Cancelled`.
    std::stop_token stop = {};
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
// current folder, and runs in a process group of its own: when the time limit passes or a
// stop is requested, the whole group (the program and whatever it started) is killed at once
// and the run answers with `stopped` set. The program is killed when this process ends,
// however it ends. Fails with the system error text when the program cannot be started.
std::expected<ProcessOutput, std::string> run_process(const std::string& program,
                                                      std::span<const std::string> args,
                                                      const RunOptions& options = {});

// A program kept running and spoken to through its standard input and output, in a process
// group of its own (its id is the child's). Its standard error is gathered as it comes. Ending
// the object kills the whole group and waits for it; the program is killed as well when this
// process ends, however it ends. Used by one thread at a time.
class ResidentProcess {
  public:
    // Starts the program (searched on PATH when the name has no slash) with the environment
    // entries on top of this process's. Fails with the system error text.
    static std::expected<std::unique_ptr<ResidentProcess>, std::string> start(
        const std::string& program, std::span<const std::string> args,
        const std::vector<std::string>& environment = {});
    ~ResidentProcess();
    ResidentProcess(const ResidentProcess&) = delete;
    ResidentProcess& operator=(const ResidentProcess&) = delete;

    // Writes all of `bytes` to the program's standard input; false when the program no
    // longer reads it (it ended or closed it).
    bool send(std::string_view bytes);

    // How much one answer, and the standard error written meanwhile, may hold.
    static constexpr std::size_t k_answer_limit = 64ull << 20;
    static constexpr std::size_t k_errors_limit = 64ull << 10;

    // How one wait for an answer ended.
    enum class Wait { Answered, Ended, TimedOut, Cancelled, AnswerTooLong, ErrorsTooLong };
    // Reads standard output into `buffer` until `answered(buffer)` is true, the program closes
    // its output, the time limit passes or a stop is requested on `stop` (which kills the whole
    // group at once: the caller then drops this process). Standard error read meanwhile is
    // added to errors(). An answer beyond k_answer_limit bytes, or standard error beyond
    // k_errors_limit, ends the wait too (the caller then drops this process); neither is read
    // further.
    Wait read_answer(std::string& buffer, const std::function<bool(std::string_view)>& answered,
                     std::chrono::milliseconds time_limit, std::stop_token stop);

    // False once the program has ended (it is not reaped here: finish() still answers how).
    bool running() const;

    // Kills the whole group (when `kill`) and waits for the program to end; how it ended.
    ExitStatus finish(bool kill);
    // What the program wrote on standard error and nobody took yet.
    std::string take_errors();
    int pid() const { return m_pid; }

  private:
    ResidentProcess() = default;
    int m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_errors = -1;
    bool m_finished = false;
    std::string m_error_text;
    std::shared_ptr<void> m_system;  // what else the system needs (Windows: the job object)
};

// The environment entry that gives a child a UTF-8 character locale ("LC_ALL=C.UTF-8") when
// the locale that LC_ALL, LC_CTYPE and LANG select (in that order; nullptr or empty: unset)
// is not a UTF-8 one: none set, "C", "POSIX", another character set, or a locale that is not
// installed. None when it already is.
std::optional<std::string> utf8_locale_entry(const char* lc_all, const char* lc_ctype,
                                             const char* lang);
// The same for this process's environment.
std::optional<std::string> utf8_locale_entry();

// Replaces this process with `program` (a path), given `args` as its whole argument vector
// (the first is the name it sees itself by) and this process's environment; the process id
// stays. Returns only when that fails, with the system error text.
std::string replace_process(const std::string& program, std::span<const std::string> args);

}  // namespace kvr::platform
