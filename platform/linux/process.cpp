#include "platform/process.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/paths.hpp"

extern char** environ;

namespace kvr::platform {

std::string ExitStatus::describe() const {
    if (!signalled) return fmt::format("exit code: {}", code);
    const char* abbrev = sigabbrev_np(signal);
    std::string text = abbrev != nullptr ? fmt::format("signal: {} (SIG{})", signal, abbrev)
                                         : fmt::format("signal: {}", signal);
    if (core_dumped) text += " (core dumped)";
    return text;
}

namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
  public:
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    // Gives up ownership: the descriptor stays open for whoever took it.
    int release_for_owner() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

  private:
    int m_fd = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

std::expected<void, int> open_pipe(Pipe& pipe) {
    int fds[2];
    // Close-on-exec, so processes started by other threads at the same time never hold our
    // write ends open (which would keep us waiting for an end of output that never comes).
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return {};
}

// What a child's standard streams are: descriptors of ours, made 0, 1 and 2 in the child.
struct ChildStreams {
    int input;
    int output;
    int errors;
};

// How often a run with a limit or a stop token looks at them while the program is quiet.
constexpr int k_check_interval_ms = 50;

// Kills a child's whole process group the moment a stop is requested, on the thread that asks,
// so a stop never waits for the child's current work. The child must not be reaped while this
// lives: its id could then name another process. Ending this waits for a kill in progress.
class KillOnStop {
  public:
    KillOnStop(std::stop_token stop, pid_t group, std::atomic<bool>& killed)
        : m_callback(std::move(stop), Kill{group, &killed}) {}

  private:
    struct Kill {
        pid_t group;
        std::atomic<bool>* killed;
        void operator()() const noexcept {
            killed->store(true);
            ::kill(-group, SIGKILL);
        }
    };
    std::stop_callback<Kill> m_callback;
};

// Reads both pipes until each reports end of output, or until `stop_reason` (asked whenever
// output arrives and at least every k_check_interval_ms) gives a reason to stop.
template <typename StopReason>
RunStop drain(Fd& out_fd, Fd& err_fd, std::string& out, std::string& err,
              const StopReason& stop_reason, bool watched) {
    char chunk[65536];
    pollfd polls[2] = {{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    while (open_count > 0) {
        if (const RunStop stop = stop_reason(); stop != RunStop::None) return stop;
        const int ready = ::poll(polls, 2, watched ? k_check_interval_ms : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (polls[i].fd < 0 || polls[i].revents == 0) continue;
            for (;;) {
                const ssize_t n = ::read(polls[i].fd, chunk, sizeof chunk);
                if (n > 0) {
                    sinks[i]->append(chunk, static_cast<std::size_t>(n));
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                polls[i].fd = -1;  // end of output (or a read error: nothing more to get)
                --open_count;
                break;
            }
        }
    }
    return RunStop::None;
}

// This process's environment with the entries set on top (an entry replaces the variable of
// the same name).
std::vector<std::string> merged_environment(const std::vector<std::string>& entries) {
    std::vector<std::string> merged;
    const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const auto& extra : entries) replaced = replaced || name_of(extra) == name_of(entry);
        if (!replaced) merged.emplace_back(entry);
    }
    merged.insert(merged.end(), entries.begin(), entries.end());
    return merged;
}

// Runs `start` on one thread that lives as long as this process, with every signal blocked,
// and gives its result. The kernel sends a child's parent-death signal when the thread that
// started it ends, not the process: started from here, a child gets it only when this whole
// process ends, however it ends (a signal, a crash, the window closed).
int on_starter_thread(const std::function<int()>& start) {
    struct Starter {
        std::mutex mutex;
        std::condition_variable changed;
        const std::function<int()>* job = nullptr;
        std::optional<int> result;
    };
    // Never destroyed: the thread may still wait on it while the process ends.
    static Starter* const starter = [] {
        auto* made = new Starter();
        std::thread([made] {
            sigset_t all;
            sigfillset(&all);
            ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
            std::unique_lock lock(made->mutex);
            for (;;) {
                made->changed.wait(lock, [made] { return made->job != nullptr; });
                made->result = (*made->job)();
                made->job = nullptr;
                made->changed.notify_all();
            }
        }).detach();
        return made;
    }();
    static std::mutex one_at_a_time;
    std::lock_guard turn(one_at_a_time);
    std::unique_lock lock(starter->mutex);
    starter->result.reset();
    starter->job = &start;
    starter->changed.notify_all();
    starter->changed.wait(lock, [] { return starter->result.has_value(); });
    return *starter->result;
}

// In a forked child: makes `from` descriptor `to`, without close-on-exec.
bool move_descriptor(int from, int to) {
    if (from == to) return ::fcntl(to, F_SETFD, 0) == 0;
    return ::dup2(from, to) == to;
}

// Starts the program with the given standard streams: default signal handling and an empty
// signal mask in the child, whatever the host has set up for its own threads, and a process
// group of its own (its id is the child's), so that a stop reaches whatever the program
// started as well. The child is killed when this process ends. The environment entries go on
// top of this process's. 0 or the error number.
int spawn_in_own_group(const ChildStreams& streams, const std::string& program,
                       std::span<const std::string> args,
                       const std::vector<std::string>& environment, pid_t& pid) {
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    std::vector<char*> envp;
    if (!environment.empty()) {
        env_text = merged_environment(environment);
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    char* const* const env = envp.empty() ? environ : envp.data();
    // The child reports a failure to start through this pipe; it closes on a good start.
    Pipe report;
    if (auto r = open_pipe(report); !r) return r.error();
    ::fcntl(report.read.get(), F_SETFL, ::fcntl(report.read.get(), F_GETFL) & ~O_NONBLOCK);
    const pid_t parent = ::getpid();
    const std::function<int()> start = [&]() -> int {
        const pid_t child = ::fork();
        if (child != 0) {
            // Set here as well, so a kill of the group never comes before the child's own.
            if (child > 0) ::setpgid(child, child);
            return child > 0 ? child : -errno;
        }
        // Only async-signal-safe calls from here on. Signals stay blocked (the starter thread's
        // mask) until every handler is back to its default.
        int error = 0;
        ::setpgid(0, 0);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) error = errno;
        if (::getppid() != parent) ::_exit(127);  // ended before the signal was asked for
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
        if (error == 0 &&
            !(move_descriptor(streams.input, 0) && move_descriptor(streams.output, 1) &&
              move_descriptor(streams.errors, 2)))
            error = errno;
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (error == 0) {
            ::execvpe(program.c_str(), argv.data(), env);
            error = errno;
        }
        [[maybe_unused]] const auto written = ::write(report.write.get(), &error, sizeof error);
        ::_exit(127);
    };
    const int started = on_starter_thread(start);
    if (started < 0) return -started;
    pid = started;
    report.write.reset();
    int error = 0;
    ssize_t n;
    while ((n = ::read(report.read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof error)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return error;
    }
    return 0;
}

bool is_utf8_locale(const char* name) {
    const locale_t locale = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return false;  // not installed
    const std::string_view codeset = ::nl_langinfo_l(CODESET, locale);
    const bool utf8 = codeset == "UTF-8";
    ::freelocale(locale);
    return utf8;
}

}  // namespace

std::optional<std::string> utf8_locale_entry(const char* lc_all, const char* lc_ctype,
                                             const char* lang) {
    const char* chosen = nullptr;
    for (const char* value : {lc_all, lc_ctype, lang}) {
        if (value != nullptr && *value != '\0') {
            chosen = value;
            break;
        }
    }
    if (chosen != nullptr && is_utf8_locale(chosen)) return std::nullopt;
    return "LC_ALL=C.UTF-8";
}

std::optional<std::string> utf8_locale_entry() {
    return utf8_locale_entry(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

std::expected<ProcessOutput, std::string> run_process(const std::string& program,
                                                      std::span<const std::string> args,
                                                      const RunOptions& options) {
    Pipe out_pipe, err_pipe;
    if (auto r = open_pipe(out_pipe); !r) return std::unexpected(system_error_text(r.error()));
    if (auto r = open_pipe(err_pipe); !r) return std::unexpected(system_error_text(r.error()));

    Fd nothing;
    nothing.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (nothing.get() < 0) return std::unexpected(system_error_text(errno));
    pid_t pid = -1;
    const auto started = std::chrono::steady_clock::now();
    const int rc = spawn_in_own_group({nothing.get(), out_pipe.write.get(), err_pipe.write.get()},
                                      program, args, options.environment, pid);
    if (rc != 0) return std::unexpected(system_error_text(rc));
    out_pipe.write.reset();
    err_pipe.write.reset();

    std::atomic<bool> killed{false};
    std::optional<KillOnStop> kill_on_stop;
    if (options.stop.stop_possible()) kill_on_stop.emplace(options.stop, pid, killed);
    const auto stop_reason = [&] {
        if (killed.load()) return RunStop::Cancelled;
        if (options.time_limit && std::chrono::steady_clock::now() - started >= *options.time_limit)
            return RunStop::TimedOut;
        return RunStop::None;
    };
    // A stopped run's output ends with the kill; the checks stay as a backstop for a program
    // that handed its output to something outside its group.
    bool watched = kill_on_stop.has_value() || options.time_limit.has_value();
    ProcessOutput output;
    output.stopped =
        drain(out_pipe.read, err_pipe.read, output.out, output.err, stop_reason, watched);
    // The whole group goes: a program that started helpers leaves none behind holding files.
    if (output.stopped != RunStop::None) ::kill(-pid, SIGKILL);
    // Closed before waiting: should reading have stopped early, a child still writing gets a
    // broken pipe instead of blocking forever.
    out_pipe.read.reset();
    err_pipe.read.reset();

    // A program that closed its output but goes on running is still held to the limits. The
    // wait leaves the ended child unreaped (its id stays ours) until no stop can kill it.
    for (;;) {
        siginfo_t info{};
        const int waited = ::waitid(P_PID, static_cast<id_t>(pid), &info,
                                    WEXITED | WNOWAIT | (watched ? WNOHANG : 0));
        if (waited == 0 && info.si_pid == pid) break;
        if (waited < 0 && errno != EINTR) return std::unexpected(system_error_text(errno));
        if (const RunStop stop = stop_reason(); stop != RunStop::None) {
            if (output.stopped == RunStop::None) output.stopped = stop;
            ::kill(-pid, SIGKILL);
            watched = false;  // from now on a plain wait: the kill ends it
            continue;
        }
        if (waited == 0) ::poll(nullptr, 0, 10);
    }
    kill_on_stop.reset();
    // Killed by a stop after its output was read: the run did not end by itself.
    if (output.stopped == RunStop::None && killed.load()) output.stopped = RunStop::Cancelled;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(system_error_text(errno));
    }
    if (WIFSIGNALED(status)) {
        output.status.signalled = true;
        output.status.signal = WTERMSIG(status);
        output.status.core_dumped = WCOREDUMP(status);
    } else {
        output.status.code = WEXITSTATUS(status);
    }
    return output;
}

namespace {

ExitStatus exit_status_of(int status) {
    ExitStatus result;
    if (WIFSIGNALED(status)) {
        result.signalled = true;
        result.signal = WTERMSIG(status);
        result.core_dumped = WCOREDUMP(status);
    } else {
        result.code = WEXITSTATUS(status);
    }
    return result;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

std::expected<std::unique_ptr<ResidentProcess>, std::string> ResidentProcess::start(
    const std::string& program, std::span<const std::string> args,
    const std::vector<std::string>& environment) {
    // Standard input is one end of a socket pair: a write to a program that has died fails
    // with an error (MSG_NOSIGNAL) instead of a SIGPIPE to this whole process.
    int input[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
        return std::unexpected(system_error_text(errno));
    Fd input_ours, input_theirs;
    input_ours.reset(input[0]);
    input_theirs.reset(input[1]);
    Pipe out_pipe, err_pipe;
    if (auto r = open_pipe(out_pipe); !r) return std::unexpected(system_error_text(r.error()));
    if (auto r = open_pipe(err_pipe); !r) return std::unexpected(system_error_text(r.error()));

    pid_t pid = -1;
    const int rc =
        spawn_in_own_group({input_theirs.get(), out_pipe.write.get(), err_pipe.write.get()},
                           program, args, environment, pid);
    if (rc != 0) return std::unexpected(system_error_text(rc));
    std::unique_ptr<ResidentProcess> process(new ResidentProcess());
    process->m_pid = pid;
    process->m_input = input_ours.release_for_owner();
    process->m_output = out_pipe.read.release_for_owner();
    process->m_errors = err_pipe.read.release_for_owner();
    return process;
}

ResidentProcess::~ResidentProcess() {
    if (!m_finished) finish(true);
}

bool ResidentProcess::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(m_input, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

ResidentProcess::Wait ResidentProcess::read_answer(
    std::string& buffer, const std::function<bool(std::string_view)>& answered,
    std::chrono::milliseconds time_limit, std::stop_token stop) {
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    // The process is reaped only by finish(), on this thread, so its id stays ours meanwhile.
    std::atomic<bool> killed{false};
    const KillOnStop kill_on_stop(std::move(stop), m_pid, killed);
    char chunk[65536];
    for (;;) {
        if (answered(buffer)) return Wait::Answered;
        if (killed.load()) return Wait::Cancelled;
        if (std::chrono::steady_clock::now() >= deadline) return Wait::TimedOut;
        if (m_output < 0) return Wait::Ended;
        pollfd polls[2] = {{m_output, POLLIN, 0}, {m_errors, POLLIN, 0}};
        const int ready = ::poll(polls, m_errors >= 0 ? 2 : 1, k_check_interval_ms);
        if (ready < 0 && errno != EINTR) return Wait::Ended;
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? m_output : m_errors;
            if (fd < 0 || polls[i].revents == 0) continue;
            std::string& sink = i == 0 ? buffer : m_error_text;
            const std::size_t limit = i == 0 ? k_answer_limit : k_errors_limit;
            for (;;) {
                const ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n > 0) {
                    sink.append(chunk, static_cast<std::size_t>(n));
                    if (sink.size() > limit) {
                        sink.resize(limit);
                        return i == 0 ? Wait::AnswerTooLong : Wait::ErrorsTooLong;
                    }
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                close_fd(fd);  // end of output
                break;
            }
        }
    }
}

std::string ResidentProcess::take_errors() {
    // Whatever is already waiting in the pipe belongs to the text as well, up to the limit.
    char chunk[65536];
    while (m_errors >= 0) {
        const ssize_t n = ::read(m_errors, chunk, sizeof chunk);
        if (n > 0) {
            m_error_text.append(chunk, static_cast<std::size_t>(n));
            if (m_error_text.size() >= k_errors_limit) {
                m_error_text.resize(k_errors_limit);
                break;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) close_fd(m_errors);
        break;
    }
    return std::exchange(m_error_text, {});
}

bool ResidentProcess::running() const {
    if (m_finished) return false;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid != m_pid;
}

ExitStatus ResidentProcess::finish(bool kill) {
    if (m_finished) return {};
    m_finished = true;
    if (kill) ::kill(-m_pid, SIGKILL);
    close_fd(m_input);  // a program that reads to the end of its input ends by itself
    close_fd(m_output);
    close_fd(m_errors);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0) {
        if (errno != EINTR) return {};
    }
    return exit_status_of(status);
}

std::string replace_process(const std::string& program, std::span<const std::string> args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Anything written so far must not be lost with this process image.
    std::fflush(nullptr);
    ::execv(program.c_str(), argv.data());
    return system_error_text(errno);
}

}  // namespace kvr::platform
