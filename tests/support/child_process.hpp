#pragma once
// Test helper: a child process with its standard output (and, if asked, its standard input)
// on pipes, ended by its PID when dropped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kvr::test {

struct ChildOptions {
    // Variables set for the child; an empty value removes the variable.
    std::map<std::string, std::string> env = {};
    bool input = false;        // standard input on a pipe (otherwise /dev/null)
    bool quiet = false;        // standard error to /dev/null
    int end_signal = SIGTERM;  // sent when dropped while still running
};

class ChildProcess {
  public:
    // Starts argv[0] (a full path).
    explicit ChildProcess(std::vector<std::string> argv, ChildOptions options = {})
        : m_end_signal(options.end_signal) {
        int out[2], in[2] = {-1, -1};
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        if (options.input && pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry(*e);
            if (!options.env.contains(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
        }
        for (const auto& [key, value] : options.env)
            if (!value.empty()) env_text.push_back(key + "=" + value);
        std::vector<char*> envp, args;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (options.input)
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (options.quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int failed =
            posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
        if (options.input) {
            close(in[0]);
            m_in = in[1];
        }
        if (failed != 0) {
            m_pid = -1;
            throw std::runtime_error("cannot start " + argv[0]);
        }
    }
    ~ChildProcess() {
        close_input();
        if (m_out >= 0) close(m_out);
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, m_end_signal);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Writes bytes to the child's standard input.
    void write_input(const std::string& text) {
        if (m_in < 0 || write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("write to the child failed");
    }

    // Ends the child's standard input.
    void close_input() {
        if (m_in >= 0) close(m_in);
        m_in = -1;
    }

    // The next line the child prints, or nothing at the end of its output or the deadline.
    std::optional<std::string> next_line(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            if (const auto nl = m_buffer.find('\n'); nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[65536];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // The next line the child prints; throws when none comes in time.
    std::string read_line(std::chrono::seconds timeout = std::chrono::seconds(20)) {
        auto line = next_line(std::chrono::steady_clock::now() + timeout);
        if (!line) throw std::runtime_error("the child printed no line in time");
        return *line;
    }

    // Waits for the child to exit and gives its exit status (-1 on a signal or timeout).
    int wait_exit(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            usleep(10000);
        }
        m_exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid() const { return m_pid; }

  private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_end_signal;
    bool m_exited = false;
    std::string m_buffer;
};

}  // namespace kvr::test
