#include "platform/process.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// The spawn attributes and file actions, released on every path out.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Reads both pipes until each reports end of output.
void drain(Fd& out_fd, Fd& err_fd, std::string& out, std::string& err) {
    char chunk[65536];
    pollfd polls[2] = {{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(polls, 2, -1) < 0) {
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
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process(const std::string& program,
                                                      std::span<const std::string> args) {
    Pipe out_pipe, err_pipe;
    if (auto r = open_pipe(out_pipe); !r) return std::unexpected(system_error_text(r.error()));
    if (auto r = open_pipe(err_pipe); !r) return std::unexpected(system_error_text(r.error()));

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out_pipe.write.get(), 1);
    posix_spawn_file_actions_adddup2(&setup.actions, err_pipe.write.get(), 2);
    // The child starts with default signal handling and an empty signal mask, whatever the
    // host has set up for its own threads.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv_text;
    argv_text.reserve(args.size() + 1);
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                  argv.data(), environ);
    if (rc != 0) return std::unexpected(system_error_text(rc));
    out_pipe.write.reset();
    err_pipe.write.reset();

    ProcessOutput output;
    drain(out_pipe.read, err_pipe.read, output.out, output.err);
    // Closed before waiting: should reading have stopped early, a child still writing gets a
    // broken pipe instead of blocking forever.
    out_pipe.read.reset();
    err_pipe.read.reset();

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

}  // namespace kvr::platform
