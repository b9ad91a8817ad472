#pragma once
// Test helper: runs the real kestrova program's terminal commands without a display, standard
// output and error captured in files, or standard input and error on a pseudo-terminal where
// the command must meet a terminal; and waits on what the running program has open.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_desktop.hpp"

namespace kvr::test {

// A pseudo-terminal of the test's own: the command opens its terminal side by path; the test
// reads what it writes there and types to it on the other side.
class Pty {
  public:
    Pty() : m_master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        m_path = ptsname(m_master);
        winsize size{};
        size.ws_row = 40;
        size.ws_col = 120;
        ioctl(m_master, TIOCSWINSZ, &size);
    }
    ~Pty() { close(m_master); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& path() const { return m_path; }

    // Types the text, as keys pressed on the terminal.
    void type(std::string_view text) {
        if (write(m_master, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("cannot type on the pseudo-terminal");
    }

    // Everything written to the terminal so far (what was there to read now, and before).
    const std::string& output() {
        char chunk[4096];
        for (;;) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
            const ssize_t n = read(m_master, chunk, sizeof chunk);
            if (n <= 0) break;
            m_seen.append(chunk, static_cast<std::size_t>(n));
        }
        return m_seen;
    }

    // Holds back everything written to the terminal, as Ctrl+S does: a write to it then waits
    // until release_output(). Returns once the terminal takes no more.
    void hold_output() {
        type("\x13");
        const int probe = open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) throw std::runtime_error("cannot open the pseudo-terminal");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (write(probe, ".", 1) == 1 && std::chrono::steady_clock::now() < deadline) {
            output();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        close(probe);
        output();
        m_seen.clear();  // the probes
    }
    void release_output() { type("\x11"); }

  private:
    int m_master;
    std::string m_path;
    std::string m_seen;
};

struct Run {
    int status = -1;
    std::string out;
    std::string err;  // empty when standard error was a terminal
};

// Runs `program` with the arguments, without a display, standard output and error captured
// in files, or with standard input and error on `terminal` when one is given; `during` is
// called with its process id while it runs.
inline Run run_program(const TempDir& temp, const std::string& program,
                       const std::vector<std::string>& args,
                       std::map<std::string, std::string> env = {},
                       const std::function<void(pid_t)>& during = {},
                       const Pty* terminal = nullptr) {
    static int count = 0;
    const auto out = temp / ("run" + std::to_string(count) + ".out");
    const auto err = temp / ("run" + std::to_string(count++) + ".err");
    std::vector<std::string> argv{
        "/bin/sh", "-c",
        terminal ? "exec \"$0\" \"$@\" <\"$KVR_TTY\" >\"$KVR_OUT\" 2>\"$KVR_TTY\""
                 : "exec \"$0\" \"$@\" >\"$KVR_OUT\" 2>\"$KVR_ERR\"",
        program};
    argv.insert(argv.end(), args.begin(), args.end());
    // Remembered results of this run only, never the user's.
    env.try_emplace("XDG_CACHE_HOME", (temp / "cache").string());
    env["KVR_OUT"] = out.string();
    env["KVR_ERR"] = err.string();
    if (terminal) env["KVR_TTY"] = terminal->path();
    env["DISPLAY"] = "";
    env["WAYLAND_DISPLAY"] = "";
    ChildProcess child(argv, {.env = env});
    if (during) during(child.pid());
    Run run;
    run.status = child.wait_exit(std::chrono::seconds(180));
    run.out = read_bytes(out).value_or("");
    run.err = read_bytes(err).value_or("");
    return run;
}

// The same for the kestrova program of this build.
inline Run run_kestrova(const TempDir& temp, const std::vector<std::string>& args,
                        std::map<std::string, std::string> env = {},
                        const std::function<void(pid_t)>& during = {},
                        const Pty* terminal = nullptr) {
    return run_program(temp, KVR_GUI_PATH, args, std::move(env), during, terminal);
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The files the process has open now.
inline std::vector<std::filesystem::path> open_files(pid_t pid) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code unreadable;
        auto target = std::filesystem::read_symlink(it->path(), unreadable);
        if (!unreadable) files.push_back(std::move(target));
    }
    return files;
}

// Waits until the process has every one of the files open at once; false when it never does
// within the time (or has ended).
inline bool wait_until_open(pid_t pid, const std::vector<std::filesystem::path>& wanted,
                            std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto open = open_files(pid);
        bool all = true;
        for (const auto& w : wanted)
            all = all && std::find(open.begin(), open.end(), w) != open.end();
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

}  // namespace kvr::test
