#include "platform/interrupt.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/paths.hpp"

namespace kvr::platform {
namespace {

constexpr char k_interrupt = 1;
constexpr char k_quit = 0;

std::atomic<bool> g_interrupted{false};
// The write end of the pipe the handler wakes the watcher through; -1 while nobody watches.
std::atomic<int> g_wake{-1};

// Only async-signal-safe calls: note it, wake the watcher, and let a second interrupt take
// the default action (the program ends).
extern "C" void on_interrupt(int) {
    const int saved = errno;
    g_interrupted.store(true);
    if (const int fd = g_wake.load(); fd >= 0) {
        const char byte = k_interrupt;
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(SIGINT, &plain, nullptr);
    errno = saved;
}

// The pipe is made once and kept for the life of the process: a handler that already read its
// write end must never write into a descriptor that was closed and reused meanwhile.
std::expected<const int*, int> wake_pipe() {
    static int fds[2] = {-1, -1};
    static const int error = ::pipe2(fds, O_CLOEXEC) == 0 ? 0 : errno;
    if (error != 0) return std::unexpected(error);
    return fds;
}

class LinuxInterruptWatch final : public InterruptWatch {
  public:
    LinuxInterruptWatch(const int* pipe, std::function<void()> on_first)
        : m_pipe(pipe), m_on_first(std::move(on_first)) {}

    // Installs the handler and starts the watcher with SIGINT blocked in it, so the signal is
    // taken by another thread and interrupts what that thread waits for.
    std::expected<void, std::string> begin() {
        g_interrupted.store(false);
        g_wake.store(m_pipe[1]);
        sigset_t blocked, previous_mask;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask);
        try {
            m_watcher = std::thread([this] { watch(); });
        } catch (const std::system_error& e) {
            ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
            g_wake.store(-1);
            return std::unexpected(system_error_text(e.code().value()));
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &m_previous);
        m_installed = true;
        return {};
    }

    ~LinuxInterruptWatch() override {
        if (m_installed) ::sigaction(SIGINT, &m_previous, nullptr);
        g_wake.store(-1);
        if (m_watcher.joinable()) {
            const char byte = k_quit;
            while (::write(m_pipe[1], &byte, 1) < 0 && errno == EINTR) {
            }
            m_watcher.join();
        }
    }

    bool interrupted() const override { return g_interrupted.load(); }

  private:
    void watch() {
        bool called = false;
        for (;;) {
            char byte = k_quit;
            const ssize_t n = ::read(m_pipe[0], &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || byte == k_quit) return;
            if (!called) {
                called = true;
                m_on_first();
            }
        }
    }

    const int* m_pipe;
    std::function<void()> m_on_first;
    std::thread m_watcher;
    struct sigaction m_previous {};
    bool m_installed = false;
};

}  // namespace

std::expected<std::unique_ptr<InterruptWatch>, std::string> InterruptWatch::start(
    std::function<void()> on_first) {
    const auto pipe = wake_pipe();
    if (!pipe) return std::unexpected(system_error_text(pipe.error()));
    auto watch = std::make_unique<LinuxInterruptWatch>(*pipe, std::move(on_first));
    if (auto begun = watch->begin(); !begun) return std::unexpected(std::move(begun.error()));
    return watch;
}

}  // namespace kvr::platform
