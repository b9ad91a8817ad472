#include "platform/terminal.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace kvr::platform {
namespace {

int descriptor(StdStream stream) {
    switch (stream) {
        case StdStream::Input:
            return STDIN_FILENO;
        case StdStream::Output:
            return STDOUT_FILENO;
        case StdStream::Error:
            return STDERR_FILENO;
    }
    return -1;
}

}  // namespace

bool is_terminal(StdStream stream) { return isatty(descriptor(stream)) != 0; }

std::optional<std::size_t> terminal_width(StdStream stream) {
    if (!is_terminal(stream)) return std::nullopt;
    winsize size{};
    if (ioctl(descriptor(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::optional<std::string> read_input_line(const std::stop_token& stop) {
    // The stop wakes the wait through an event descriptor: a stop requested before the wait
    // began has already written to it, so none can slip in between a check and the wait.
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{wake};
    std::stop_callback on_stop(stop, [wake] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
    });
    std::string line;
    for (;;) {
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;  // a signal: the stop, if it was one, follows
            return std::nullopt;
        }
        if (waits[1].revents != 0 || stop.stop_requested()) return std::nullopt;
        if (waits[0].revents == 0) continue;
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return std::nullopt;
        if (c == '\n') return line;
        if (line.size() < 4096) line += c;  // an answer needs its first letter only
    }
}

}  // namespace kvr::platform
